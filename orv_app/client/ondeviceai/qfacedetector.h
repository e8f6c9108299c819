#pragma once

// Finds faces in still pictures on this machine. The backend (the neural
// detector first, the cascade classifier as the fallback) is chosen on the
// first request. detectFacesAsync serves live video: one detection in flight
// on the global thread pool, frames offered meanwhile are dropped, the result
// comes back as facesDetected on this object's thread. detectFaces serves
// callers already on a worker thread (the export's face mosaic).

#include "ondeviceai/detectedface.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

// Chooses and initialises a backend; null when none can run.
std::unique_ptr<IFaceDetector> FaceDetectorFactory();

class QFaceDetector : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString backendName READ backendName NOTIFY initializedChanged)
    Q_PROPERTY(bool initialized READ initialized NOTIFY initializedChanged)
    Q_PROPERTY(double scoreThreshold READ scoreThreshold WRITE setScoreThreshold NOTIFY scoreThresholdChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    struct AliveFlag {
        std::mutex mutex;
        bool alive = true;
    };

    explicit QFaceDetector(QObject* parent = nullptr);
    ~QFaceDetector() override;

    QString backendName() const;
    bool initialized() const { return bool(m_backend); }
    double scoreThreshold() const { return m_scoreThreshold; }
    void setScoreThreshold(double threshold);
    bool busy() const { return m_busy; }

    Q_INVOKABLE void detectFacesAsync(const QImage& image);
    Q_INVOKABLE QList<QRectF> normalizeRects(const QList<DetectedFace>& faces, int imageWidth, int imageHeight,
                                             double expandMargin = 0) const;

    // Synchronous, on the calling thread, with the given threshold; empty
    // without a backend. Virtual so that the export's tests can script faces.
    virtual QList<DetectedFace> detectFaces(const QImage& image, double scoreThreshold);
    void ensureBackend();

    // A detector for the export (the installed factory's, else this class).
    static std::unique_ptr<QFaceDetector> create();
    using Factory = std::function<std::unique_ptr<QFaceDetector>()>;
    // Empty restores the default. Not for use while detectors are created.
    static void setFactory(Factory factory);

    // Replaces FaceDetectorFactory for the detectors' backends (tests);
    // empty restores it. Not for use while backends are created.
    using BackendFactory = std::function<std::unique_ptr<IFaceDetector>()>;
    static void setBackendFactory(BackendFactory factory);

signals:
    void initializedChanged();
    void scoreThresholdChanged();
    void busyChanged();
    void facesDetected(const QList<DetectedFace>& faces);

private:
    void deliver(const QList<DetectedFace>& faces);

    std::shared_ptr<IFaceDetector> m_backend;
    double m_scoreThreshold = 0.5;
    bool m_busy = false;
    // The missing-backend warning is logged once until a backend comes up:
    // a live cell asks ten times a second.
    bool m_warnedNoBackend = false;
    std::shared_ptr<AliveFlag> m_alive = std::make_shared<AliveFlag>();
};
