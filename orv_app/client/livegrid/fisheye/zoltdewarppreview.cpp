/*
 * Fetches a camera snapshot, stores it as a JPEG, dewarps it into a panorama and stores that too,
 * announcing each result by signal. Download and decoding run on the object's own thread, the
 * dewarp and its save on a pool thread. The two sides meet in a shared block whose mutex guards
 * the owner pointer, the count of running jobs and the current pair of files. The destructor
 * clears the owner pointer before it waits, so a job that finishes late deletes its own file
 * instead of emitting.
 */
#include "livegrid/fisheye/zoltdewarppreview.h"

#include "appstate/zolthttp1nam.h"

#include <zfisheye/zfisheye.h>

#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>
#include <QUuid>
#include <QWaitCondition>

#include <cstdlib>
#include <cstring>

namespace {

// Longest wait of the destructor for dewarps still running.
constexpr int kDestroyWaitMs = 5000;

// Zeroed pixel memory on a 16-byte boundary, freed with its scope. The size is rounded up because
// aligned_alloc wants a multiple of the alignment: 100 bytes become 112. When the allocation
// fails, data is null, which callers must test before use.
struct AlignedBuffer {
    explicit AlignedBuffer(size_t bytes)
        : data(static_cast<uchar*>(std::aligned_alloc(16, (bytes + 15) / 16 * 16)))
    {
        if (data)
            std::memset(data, 0, bytes);
    }
    ~AlignedBuffer() { std::free(data); }
    // A copy would free the same memory twice.
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    uchar* data;
};

// Releases the camera on whichever return path dewarpPanorama takes; p stays null if the library
// made none.
struct CameraRef {
    zfisheye::IZFisheyeCamera* p = nullptr;
    ~CameraRef()
    {
        if (p)
            p->Release();
    }
};

// The random UUID keeps overlapping requests from writing to the same file. The three values go
// into one arg() call, so a percent sign in the folder name is not taken for a placeholder.
QString newFileName(const QString& folder, const char* kind)
{
    return QStringLiteral("%1/dewarp_%2_%3.jpg")
        .arg(folder, QLatin1String(kind), QUuid::createUuid().toString(QUuid::WithoutBraces));
}

} // namespace

// Shared by the object and its running work: the work emits only while the
// object is alive (under the lock), and the object waits for the work.
struct ZoltDewarpPreview::Shared {
    // Guards every field below; idle is waited on with it.
    QMutex mutex;
    QWaitCondition idle;
    ZoltDewarpPreview* owner = nullptr; // null once the object goes
    int running = 0;
    QString original, preview; // the newest pair of files

    // A newer file replaces the one of its kind (the popup shows the newest
    // anyway). Called under the lock.
    void keep(const QString& path, bool isOriginal)
    {
        QString& slot = isOriginal ? original : preview;
        // Without the second test, keeping the same path twice would delete the file just written.
        if (!slot.isEmpty() && slot != path)
            QFile::remove(slot);
        slot = path;
    }
};

ZoltDewarpPreview::ZoltDewarpPreview(QObject* parent)
    : QObject(parent), m_folder(QStandardPaths::writableLocation(QStandardPaths::TempLocation)),
      m_shared(std::make_shared<Shared>())
{
    m_shared->owner = this;
}

// With the owner cleared under the mutex, a job not yet at its emit finds null and removes its
// file. After the time limit destruction goes on with a warning; a job still running holds its own
// reference to the shared block, so the block stays valid for it.
ZoltDewarpPreview::~ZoltDewarpPreview()
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->owner = nullptr;
    QDeadlineTimer deadline(kDestroyWaitMs);
    // The wait gives up the mutex while it sleeps, which lets jobs take it to finish. The count is
    // tested again after each wake, since one of several jobs may have ended or the wake may be
    // spurious.
    while (m_shared->running > 0 && !deadline.hasExpired())
        m_shared->idle.wait(&m_shared->mutex, deadline);
    if (m_shared->running > 0)
        qWarning() << "[DewarpPreview] dewarps still running at destruction:" << m_shared->running;
    for (QString* path : {&m_shared->original, &m_shared->preview}) {
        if (!path->isEmpty())
            QFile::remove(*path);
        path->clear();
    }
}

// Locked because a pool thread may be replacing the preview path. Gives none, one or two paths,
// the original first.
QStringList ZoltDewarpPreview::heldFiles() const
{
    QMutexLocker lock(&m_shared->mutex);
    QStringList out;
    for (const QString& path : {m_shared->original, m_shared->preview})
        if (!path.isEmpty())
            out << path;
    return out;
}

// Returns at once; results arrive by signal. A failed download or decode ends the request with
// previewError, but a failed save of the original only skips originalImageReady and the dewarp
// still runs. Overlapping calls do not cancel each other: the last to finish supplies the kept
// file.
void ZoltDewarpPreview::generatePanorama(QString sourceImageUrl, int mountType, double radiusX, double radiusY,
                                         double latitude, double excludedRatio)
{
    // Not a child: a receiver of this object's signals may delete it while
    // the reply is still finishing. It goes with the reply, or with this
    // object when the reply never finishes.
    auto* nam = new ZoltHttp1Nam;
    connect(this, &QObject::destroyed, nam, &QObject::deleteLater);
    nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = nam->get(QNetworkRequest(QUrl(sourceImageUrl)));
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, nam, mountType, rx = float(radiusX), ry = float(radiusY), lat = float(latitude),
             ex = float(excludedRatio)] {
                // Deferred, because this code runs inside a signal of the reply itself.
                reply->deleteLater();
                nam->deleteLater();
                if (reply->error() != QNetworkReply::NoError) {
                    emit previewError(reply->errorString());
                    return;
                }
                const QImage image = QImage::fromData(reply->readAll());
                if (image.isNull()) {
                    emit previewError(QStringLiteral("Failed to decode image"));
                    return;
                }
                // A receiver of the first signal may delete this object:
                // from there on only the shared part is used.
                const std::shared_ptr<Shared> shared = m_shared;
                const QString folder = m_folder;
                const QString original = newFileName(folder, "original");
                if (image.save(original, "JPG", 90)) {
                    {
                        // The lock ends before the signal below, so a receiver can call
                        // heldFiles() without blocking on the same mutex.
                        QMutexLocker lock(&shared->mutex);
                        shared->keep(original, true);
                    }
                    const QString url = QUrl::fromLocalFile(original).toString();
                    qDebug() << "[DewarpPreview] originalImageReady URL:" << url;
                    emit originalImageReady(url);
                }
                {
                    // Counted before the job is queued. If the job counted itself, a destructor
                    // could read zero while it still waited in the pool.
                    QMutexLocker lock(&shared->mutex);
                    ++shared->running;
                }
                // Captures the shared block and plain values, not this, so the job never touches
                // an object that may be gone. Copying the QImage only shares its pixels.
                QThreadPool::globalInstance()->start([shared, folder, image, mountType, rx, ry, lat, ex] {
                    const QImage panorama = dewarpPanorama(image, mountType, rx, ry, lat, ex);
                    QString saved, error;
                    if (panorama.isNull()) {
                        error = QStringLiteral("Dewarp processing failed");
                    } else {
                        saved = newFileName(folder, "preview");
                        if (!panorama.save(saved, "JPG", 85)) {
                            error = QStringLiteral("Failed to save preview image");
                            saved.clear();
                        }
                    }
                    // Taken only after the slow dewarp and save. The owner is tested and used
                    // under one lock, so the destructor cannot pass in between.
                    QMutexLocker lock(&shared->mutex);
                    if (ZoltDewarpPreview* owner = shared->owner) {
                        if (!saved.isEmpty()) {
                            shared->keep(saved, false);
                            const QString url = QUrl::fromLocalFile(saved).toString();
                            qDebug() << "[DewarpPreview] previewReady URL:" << url;
                            emit owner->previewReady(url);
                        } else {
                            emit owner->previewError(error);
                        }
                    } else if (!saved.isEmpty()) {
                        QFile::remove(saved); // nobody will show it
                    }
                    --shared->running;
                    shared->idle.wakeAll();
                });
            });
}

// Uses no object state, which lets it run on a pool thread. Each failing step returns a null
// image, and a mount number other than 1, 2 or 3 does so before a camera is created.
QImage ZoltDewarpPreview::dewarpPanorama(const QImage& source, int mountType, float radiusX, float radiusY,
                                         float latitude, float excludedRatio)
{
    int32_t mount = 0;
    switch (mountType) {
    case 1: mount = zfisheye::MountWall; break;
    case 2: mount = zfisheye::MountCeiling; break;
    case 3: mount = zfisheye::MountTable; break;
    default: return {};
    }
    if (source.isNull())
        return {};
    CameraRef camera;
    if (ZFAILED(ZFisheyeCreateInstance(&zfisheye::CLSID_ZFisheyeCamera, &zfisheye::IID_IZFisheyeCamera,
                                                 reinterpret_cast<void**>(&camera.p))) ||
        !camera.p)
        return {};
    if (ZFAILED(camera.p->SetMountAndViewType(mount, zfisheye::ViewFullPanorama)))
        return {};
    // Values outside the library's ranges leave its default lens in force.
    const zfisheye::FisheyeDewarpSetting lens{radiusX, radiusY, latitude, excludedRatio};
    camera.p->SetDewarpSetting(&lens);

    // Gives four bytes per pixel whatever the source format, so a 1920 pixel wide image has a
    // stride of 7680 bytes.
    const QImage rgb = source.convertToFormat(QImage::Format_RGB32);
    const uint32_t width = uint32_t(rgb.width()), height = uint32_t(rgb.height());
    const size_t inStride = size_t(width) * 4;
    AlignedBuffer input(inStride * height);
    if (!input.data)
        return {};
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(input.data + y * inStride, rgb.constScanLine(int(y)), inStride);
    const zfisheye::FisheyeImage in{width, height, uint32_t(inStride), input.data};
    if (ZFAILED(camera.p->SetInputImage(&in, zfisheye::PixelFormat32)))
        return {};

    uint32_t outWidth = 0, outHeight = 0;
    if (ZFAILED(camera.p->GetDewarpedSize(&outWidth, &outHeight)) || outWidth == 0 || outHeight == 0)
        return {};
    // Rounds the width up to a multiple of 8, so 1001 becomes 1008. The stride, the buffer and the
    // returned image all use the rounded width and must stay in step.
    outWidth = (outWidth + 7) / 8 * 8;
    const size_t outStride = size_t(outWidth) * 4;
    AlignedBuffer output(outStride * outHeight);
    if (!output.data)
        return {};
    const zfisheye::FisheyeImage out{outWidth, outHeight, uint32_t(outStride), output.data};
    if (ZFAILED(camera.p->SetOutputImage(&out)) || ZFAILED(camera.p->Dewarp(nullptr)))
        return {};
    // A QImage built on outside memory does not own it. The deep copy is needed because output is
    // freed on return.
    return QImage(output.data, int(outWidth), int(outHeight), int(outStride), QImage::Format_RGB32).copy();
}
