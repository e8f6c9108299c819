#pragma once

// Live face blur of one video cell: while enabled, ten times a second, the
// frame the cell's surface shows goes to this cell's own face detector (one
// detection in flight; ticks meanwhile are skipped), the faces come back
// normalised to the frame with a 35 % margin, and each is held for 800 ms so
// that one missed detection does not uncover it. The cell passes the
// reported rectangles to its overlay's mosaic.

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QTimer>

#include <functional>

class QFaceDetector;
struct DetectedFace;

class LiveFaceBlurController : public QObject {
    Q_OBJECT
    // The cell's video surface: anything with an invokable getCurrentImage()
    // returning the frame on screen (a null image before the first frame).
    Q_PROPERTY(QQuickItem* videoInput READ videoInput WRITE setVideoInput NOTIFY videoInputChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    // Equal to `enabled`: a cell that blurs asks its player for latency.
    Q_PROPERTY(bool highLatencyMode READ enabled NOTIFY highLatencyModeChanged)
    Q_PROPERTY(double scoreThreshold READ scoreThreshold WRITE setScoreThreshold NOTIFY scoreThresholdChanged)
public:
    struct HeldFace {
        QRectF rect; // normalised
        qint64 seen = 0;
    };
    static constexpr int kGrabIntervalMs = 100;
    static constexpr qint64 kHoldMs = 800;
    static constexpr double kMargin = 0.35;
    static constexpr double kSameFaceIoU = 0.3;

    explicit LiveFaceBlurController(QObject* parent = nullptr);
    ~LiveFaceBlurController() override;

    QQuickItem* videoInput() const { return m_videoInput; }
    void setVideoInput(QQuickItem* input);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool on);
    double scoreThreshold() const { return m_scoreThreshold; }
    void setScoreThreshold(double threshold);

    // Fresh rectangles first (seen now), then the held faces younger than
    // the hold that no fresh rectangle overlaps by IoU above 0.3.
    static QList<HeldFace> mergeHeldFaces(const QList<HeldFace>& held, const QList<QRectF>& fresh, qint64 now);

    // The detector, null before the first switch-on.
    QFaceDetector* detector() const { return m_detector; }
    // Tests: the time base of the held faces (milliseconds).
    using Clock = std::function<qint64()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }

signals:
    void videoInputChanged();
    void enabledChanged();
    void highLatencyModeChanged();
    void scoreThresholdChanged();
    // Face rectangles in fractions of the frame.
    void facesDetected(const QList<QRectF>& faceRects);

private slots:
    void grabAndDetect();

private:
    void onFaces(const QList<DetectedFace>& faces);
    qint64 now() const { return m_clock ? m_clock() : m_elapsed.elapsed(); }

    QPointer<QQuickItem> m_videoInput;
    bool m_enabled = false;
    double m_scoreThreshold = 0.2;
    QTimer m_grabTimer;
    QFaceDetector* m_detector = nullptr;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    QList<HeldFace> m_held;
    QElapsedTimer m_elapsed;
    Clock m_clock;
};
