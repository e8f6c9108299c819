/*
 * Samples the frame a video item is showing and turns the faces detected in it into a list of
 * rectangles for its listeners. A timer tick grabs an image and hands it to the detector; the
 * later answer is normalised, merged with the recently seen faces and emitted. The frame size and
 * the held faces are the state carried between those steps. Switching off stops the ticks, forgets
 * the held faces and reports an empty list.
 */
#include "ondeviceai/livefaceblurcontroller.h"

#include "ondeviceai/qfacedetector.h"

#include <QDebug>
#include <QImage>
#include <QMetaObject>

LiveFaceBlurController::LiveFaceBlurController(QObject* parent) : QObject(parent)
{
    m_grabTimer.setObjectName(QStringLiteral("grabTimer"));
    // As a child the timer moves along if the controller is moved to another thread; a plain
    // member would stay behind.
    m_grabTimer.setParent(this);
    m_grabTimer.setInterval(kGrabIntervalMs);
    m_grabTimer.setSingleShot(false);
    connect(&m_grabTimer, &QTimer::timeout, this, &LiveFaceBlurController::grabAndDetect);
    m_elapsed.start();
}

LiveFaceBlurController::~LiveFaceBlurController()
{
    m_grabTimer.stop();
    // The timer is a member: take it out of the children before they go.
    m_grabTimer.setParent(nullptr);
}

void LiveFaceBlurController::setVideoInput(QQuickItem* input)
{
    if (m_videoInput == input)
        return;
    m_videoInput = input;
    emit videoInputChanged();
}

void LiveFaceBlurController::setEnabled(bool on)
{
    if (m_enabled == on)
        return;
    m_enabled = on;
    emit enabledChanged();
    emit highLatencyModeChanged();
    if (on) {
        // Created on the first switch-on and kept through later ones, so the connection is made
        // only once.
        if (!m_detector) {
            m_detector = new QFaceDetector(this);
            m_detector->setScoreThreshold(m_scoreThreshold);
            connect(m_detector, &QFaceDetector::facesDetected, this, &LiveFaceBlurController::onFaces);
        }
        m_grabTimer.start();
        qInfo().noquote() << "[LiveFaceBlur] detection started, threshold:" << m_scoreThreshold;
    } else {
        m_grabTimer.stop();
        // Forgotten here so that a quick switch-on does not bring back faces from before; the
        // empty list makes listeners drop theirs.
        m_held.clear();
        emit facesDetected({});
    }
}

void LiveFaceBlurController::setScoreThreshold(double threshold)
{
    if (qFuzzyCompare(m_scoreThreshold, threshold))
        return;
    m_scoreThreshold = threshold;
    if (m_detector)
        m_detector->setScoreThreshold(threshold);
    emit scoreThresholdChanged();
}

void LiveFaceBlurController::grabAndDetect()
{
    if (!m_detector || m_detector->busy())
        return;
    QQuickItem* surface = m_videoInput;
    if (!surface)
        return;
    QImage image;
    if (!QMetaObject::invokeMethod(surface, "getCurrentImage", Qt::DirectConnection, Q_RETURN_ARG(QImage, image)) ||
        image.isNull())
        return;
    // Kept for onFaces(), which needs the size of the very frame that was examined. The busy()
    // check above keeps a later tick from overwriting it during a detection.
    m_frameWidth = image.width();
    m_frameHeight = image.height();
    m_detector->detectFacesAsync(image);
}

void LiveFaceBlurController::onFaces(const QList<DetectedFace>& faces)
{
    // An answer to a detection begun before the switch-off can still arrive; it must not bring
    // rectangles back.
    if (!m_enabled)
        return;
    const QList<QRectF> rects = m_detector->normalizeRects(faces, m_frameWidth, m_frameHeight, kMargin);
    m_held = mergeHeldFaces(m_held, rects, now());
    QList<QRectF> out;
    out.reserve(m_held.size());
    for (const HeldFace& h : std::as_const(m_held))
        out << h.rect;
    emit facesDetected(out);
}

QList<LiveFaceBlurController::HeldFace> LiveFaceBlurController::mergeHeldFaces(const QList<HeldFace>& held,
                                                                               const QList<QRectF>& fresh, qint64 now)
{
    QList<HeldFace> out;
    out.reserve(fresh.size() + held.size());
    for (const QRectF& r : fresh)
        out << HeldFace{r, now};
    for (const HeldFace& h : held) {
        // A held face keeps its old time when carried over, so it expires 800 ms after its last
        // real detection.
        if (now - h.seen >= kHoldMs)
            continue;
        bool seenAgain = false;
        const double areaH = h.rect.width() * h.rect.height();
        for (const QRectF& r : fresh) {
            const QRectF cut = r.intersected(h.rect);
            const double inter = cut.isValid() ? cut.width() * cut.height() : 0.0;
            const double uni = r.width() * r.height() + areaH - inter;
            // Two 0.2 x 0.2 boxes shifted sideways by 0.1 share 0.02 of a union of 0.06: 0.33 is
            // above 0.3, so the fresh one replaces the held one.
            if (uni > 0 && inter / uni > kSameFaceIoU) {
                seenAgain = true;
                break;
            }
        }
        if (!seenAgain)
            out << h;
    }
    return out;
}
