/*
 * Finds faces through a backend created on first need, either on the thread pool or directly on
 * the caller's thread. An asynchronous request copies what it needs into a job, and the result
 * returns through deliver, which clears the busy state and emits the faces. The alive flag and its
 * mutex decide whether a finished job may still post to the detector. Two process-wide factories,
 * empty by default, can replace the detector or its backend.
 */
#include "ondeviceai/qfacedetector.h"

#include "ondeviceai/cascadefacedetector.h"
#include "ondeviceai/ncnnfacedetector.h"
#include "videoplayer/threadhandoff.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>

namespace {
QFaceDetector::Factory& detectorFactory()
{
    static QFaceDetector::Factory f;
    return f;
}

QFaceDetector::BackendFactory& backendFactory()
{
    static QFaceDetector::BackendFactory f;
    return f;
}
} // namespace

// Tries the neural network first and the cascade second. Only a backend whose init succeeded is
// returned, so callers need no further setup, just a null check.
std::unique_ptr<IFaceDetector> FaceDetectorFactory()
{
    auto neural = std::make_unique<NcnnFaceDetector>(NcnnFaceDetector::Cpu);
    if (neural->init()) {
        qInfo().noquote() << "FaceDetectorFactory: selected" << neural->name();
        return neural;
    }
    neural.reset();
    auto cascade = std::make_unique<CascadeFaceDetector>();
    qInfo().noquote() << "FaceDetectorFactory: selected" << cascade->name() << "(fallback)";
    if (cascade->init())
        return cascade;
    qWarning().noquote() << "FaceDetectorFactory:" << cascade->name() << "init failed";
    return nullptr;
}

QFaceDetector::QFaceDetector(QObject* parent) : QObject(parent)
{
    registerDetectedFaceTypes();
}

QFaceDetector::~QFaceDetector()
{
    {
        // Blocks only while a job is posting its result, not while it detects, since jobs take
        // this mutex after detection.
        std::lock_guard lock(m_alive->mutex);
        m_alive->alive = false;
    }
    // A job still running keeps its own shares of the flag and the backend.
    m_alive.reset();
    m_backend.reset();
}

QString QFaceDetector::backendName() const
{
    return m_backend ? m_backend->name() : QString();
}

void QFaceDetector::setScoreThreshold(double threshold)
{
    // The comparison is relative, so a change within rounding error counts as none and emits
    // nothing.
    if (qFuzzyCompare(threshold, m_scoreThreshold))
        return;
    m_scoreThreshold = threshold;
    emit scoreThresholdChanged();
}

// Success is permanent, but failure is not remembered: each later request tries to create a
// backend again, and only the warning is held back.
void QFaceDetector::ensureBackend()
{
    if (m_backend)
        return;
    const BackendFactory& injected = backendFactory();
    std::unique_ptr<IFaceDetector> made = injected ? injected() : FaceDetectorFactory();
    if (made) {
        m_backend = std::move(made);
        m_warnedNoBackend = false;
        qInfo().noquote() << "[QFaceDetector] initialized, backend:" << m_backend->name();
        emit initializedChanged();
        return;
    }
    if (!m_warnedNoBackend) {
        m_warnedNoBackend = true;
        qWarning() << "[QFaceDetector] failed to initialize any backend";
    }
}

void QFaceDetector::detectFacesAsync(const QImage& image)
{
    ensureBackend();
    // A frame offered during a detection is dropped rather than queued, so live video never builds
    // up a backlog.
    if (!m_backend || m_busy)
        return;
    m_busy = true;
    emit busyChanged();
    const std::shared_ptr<IFaceDetector> backend = m_backend;
    const std::shared_ptr<AliveFlag> alive = m_alive;
    // Read here, on the object's thread, so a later setScoreThreshold affects the next request and
    // not the one in flight.
    const float threshold = float(m_scoreThreshold);
    QPointer<QFaceDetector> self(this);
    // Carried and returned through our own hand-offs (the thread checker
    // cannot see the ordering inside Qt's pool and queued calls).
    videoplayer::startOnPool([self, image, backend, alive, threshold] {
        const QList<DetectedFace> faces = backend->detect(image, threshold);
        std::lock_guard lock(alive->mutex);
        if (!alive->alive)
            return;
        // The detector cannot go away while its flag is alive and held, so
        // the pointer is valid; the call runs on the detector's thread.
        videoplayer::postTo(self.data(), [self, faces] {
            if (self)
                self->deliver(faces);
        });
    });
}

void QFaceDetector::deliver(const QList<DetectedFace>& faces)
{
    // Cleared before the signals, so a slot on either of them can already request the next
    // detection.
    m_busy = false;
    emit busyChanged();
    emit facesDetected(faces);
}

// Uses the threshold it is given instead of m_scoreThreshold and leaves the busy state alone.
QList<DetectedFace> QFaceDetector::detectFaces(const QImage& image, double scoreThreshold)
{
    ensureBackend();
    if (!m_backend)
        return {};
    return m_backend->detect(image, float(scoreThreshold));
}

// Converts pixel rectangles to fractions of the picture; a picture without area gives an empty
// list.
QList<QRectF> QFaceDetector::normalizeRects(const QList<DetectedFace>& faces, int imageWidth, int imageHeight,
                                            double expandMargin) const
{
    QList<QRectF> out;
    if (imageWidth <= 0 || imageHeight <= 0)
        return out;
    out.reserve(faces.size());
    for (const DetectedFace& face : faces) {
        double x = face.rect.x() / imageWidth;
        double w = face.rect.width() / imageWidth;
        double y = face.rect.y() / imageHeight;
        double h = face.rect.height() / imageHeight;
        // The margin is a share of the face's own size, added on both sides. With x 0.4, w 0.2 and
        // margin 0.25, o is 0.05, giving x 0.35 and w 0.3. At the right edge, x 0.8 and w 0.2
        // become x 0.75 and w 0.25, because the width is capped at 1 - nx.
        if (expandMargin > 0) {
            const double o = w * expandMargin;
            const double nx = std::max(x - o, 0.0);
            w = std::min(1.0 - nx, w + 2 * o);
            x = nx;
            const double p = h * expandMargin;
            const double ny = std::max(y - p, 0.0);
            h = std::min(1.0 - ny, h + 2 * p);
            y = ny;
        }
        out << QRectF(x, y, w, h);
    }
    return out;
}

std::unique_ptr<QFaceDetector> QFaceDetector::create()
{
    if (const Factory& f = detectorFactory())
        return f();
    return std::make_unique<QFaceDetector>();
}

void QFaceDetector::setFactory(Factory f)
{
    detectorFactory() = std::move(f);
}

void QFaceDetector::setBackendFactory(BackendFactory f)
{
    backendFactory() = std::move(f);
}
