// Face pictures of recognition results: each is fetched from the service
// through the server's AI command CGI, checked and decoded, cropped to the
// face and kept as JPEG in the service's face cache folder, with up to three
// attempts. Decoding, cropping, writing and folder cleanups run on one
// worker thread, never on the GUI thread.
#include "qaiservice.h"

#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"
#include "videoplayer/threadhandoff.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QMutex>
#include <QNetworkReply>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

int g_retryDelayMs = 1000;

// Store, crop and cleanup tasks of all services run one at a time, in the
// order queued, on a pool that lives as long as the application.
QThreadPool* facePool()
{
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(1);
        return p;
    }();
    return pool;
}

// Images stored per folder since its last cleanup, and the folders whose
// cleanup is queued.
struct CleanupBook {
    QMutex mutex;
    QHash<QString, int> storedSinceCleanup;
    QSet<QString> queued;
};
// Never destroyed: the worker may still touch it while the process exits.
CleanupBook& cleanupBook()
{
    static CleanupBook* const book = new CleanupBook;
    return *book;
}

// The oldest detection time a face search still lists (ms since the epoch);
// written on the GUI thread, read by the cleanups.
std::atomic<qint64> g_earliestMs{0};
int g_earliestCalls = 0; // GUI thread only

// Work for the face worker, and its results back to the GUI thread, carried
// with an order of our own (see threadhandoff.h).
template <class F> void runOnFaceWorker(F&& f)
{
    facePool()->start(new videoplayer::PoolJob<std::decay_t<F>>(std::forward<F>(f)));
}

template <class F> void toGuiThread(F&& f)
{
    videoplayer::postTo(QCoreApplication::instance(), std::forward<F>(f));
}

// A text that can name a file or folder of the cache: no separators, not
// "." or "..". Result ids and subjects come from the server.
bool plainName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           name != QLatin1String(".") && name != QLatin1String("..");
}

struct Payload {
    bool valid = false;
    QImage image;
    QString message;
};

Payload decodePayload(const QByteArray& bytes)
{
    Payload p;
    if (bytes.size() < 4) {
        p.message = QStringLiteral("payload too small");
        return p;
    }
    const bool soi = quint8(bytes[0]) == 0xFF && quint8(bytes[1]) == 0xD8;
    const bool eoi = quint8(bytes[bytes.size() - 2]) == 0xFF && quint8(bytes[bytes.size() - 1]) == 0xD9;
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) {
        p.message = QStringLiteral("buffer open failed");
        return p;
    }
    QImageReader reader(&buffer); // the format from the content
    p.image = reader.read();
    if (p.image.isNull()) {
        p.message = reader.errorString().isEmpty() ? QStringLiteral("decode failed (unknown error)")
                                                   : reader.errorString();
        return p;
    }
    p.valid = true;
    if (!soi || !eoi)
        p.message = QStringLiteral("decoded but suspicious header/format (SOI:%1 EOI:%2)").arg(soi ? 1 : 0).arg(eoi ? 1 : 0);
    return p;
}

QString cachedPath(const QString& dirPath, const QString& resultID)
{
    return QStringLiteral("%1/%2.jpg").arg(dirPath, resultID);
}

} // namespace

void QAiService::scheduleFaceCacheCleanup(const QString& dirPath)
{
    {
        CleanupBook& book = cleanupBook();
        QMutexLocker lock(&book.mutex);
        int& count = book.storedSinceCleanup[dirPath];
        ++count;
        if (count < 20 || book.queued.contains(dirPath))
            return;
        count = 0;
        book.queued.insert(dirPath);
    }
    runOnFaceWorker([dirPath] {
        {
            QMutexLocker lock(&cleanupBook().mutex);
            cleanupBook().queued.remove(dirPath);
        }
        cleanFaceCacheDir(dirPath, g_earliestMs.load());
    });
}

void QAiService::waitForFaceWork()
{
    facePool()->waitForDone();
}

void QAiService::setFaceRetryDelayMs(int ms)
{
    g_retryDelayMs = ms;
}

QString QAiService::getFaceCacheDirPath() const
{
    // Only face-recognition services have a folder.
    if (m_type != QLatin1String("FaceRecognition"))
        return QString();
    return faceCacheDirPathOf(m_subject);
}

QString QAiService::faceCacheDirPathOf(const QString& subject)
{
    // A subject that is no plain name gets none.
    if (!plainName(subject))
        return QString();
    return QDir(GlobalData::instance()->cacheDirPath() + QStringLiteral("/face/") + subject).absolutePath();
}

QRect QAiService::faceCropRect(const QRectF& box, const QSize& image)
{
    const double x = box.x(), y = box.y(), w = box.width(), h = box.height();
    const double W = image.width(), H = image.height();
    // The longer side grows less.
    const double widthFactor = h < w ? 1.2 : 1.5;
    const double heightFactor = h < w ? 1.5 : 1.2;
    auto grow = [](double pos, double size, double factor) {
        if (size <= 0)
            return 0.0;
        const double room = pos + size * 0.5 > 0.5 ? (1 - pos) / size : (pos + size) / size;
        return (std::min(room, factor) - 1) * size;
    };
    const double gx = grow(x, w, widthFactor), gy = grow(y, h, heightFactor);
    // The box comes from the server: a value no int holds (or no number)
    // must not reach the conversion.
    auto toInt = [](double v) {
        if (!std::isfinite(v))
            return 0;
        return int(std::clamp(v, -1.0e9, 1.0e9));
    };
    const QRect rect(toInt((x - gx * 0.5) * W), toInt((y - gy * 0.5) * H), toInt((gx + w) * W), toInt((gy + h) * H));
    return rect.intersected(QRect(0, 0, image.width(), image.height()));
}

int QAiService::cleanFaceCacheDir(const QString& dirPath, qint64 earliestMs)
{
    QDir dir(dirPath);
    QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Time); // newest first
    int deleted = 0;
    if (earliestMs > 0) {
        for (qsizetype i = files.size() - 1; i >= 0; --i) {
            if (files[i].lastModified().toMSecsSinceEpoch() < earliestMs - 60000 && QFile::remove(files[i].filePath())) {
                files.removeAt(i);
                ++deleted;
            }
        }
    }
    while (files.size() > 100) {
        if (QFile::remove(files.last().filePath()))
            ++deleted;
        files.removeLast();
    }
    if (deleted > 0)
        qDebug().noquote() << "face cache cleanup" << dir.dirName() << "removed" << deleted << "kept"
                           << std::min<qsizetype>(files.size(), 100);
    return deleted;
}

bool QAiService::downloadFaceImage(QString resultID, QRectF box, int attmpt)
{
    const QString dirPath = getFaceCacheDirPath();
    if (!plainName(resultID) || dirPath.isEmpty())
        return false;
    // Under way first: the worker's file may be there, and still being
    // written, before its end reaches this thread.
    if (m_faceDownloads.contains(resultID) && attmpt == 0)
        return false;
    if (QFileInfo::exists(cachedPath(dirPath, resultID))) {
        // A retry that finds the picture there (another path stored it)
        // ends its own download.
        if (attmpt > 0)
            m_faceDownloads.remove(resultID);
        return true;
    }
    m_faceDownloads.insert(resultID);
    QDir().mkpath(dirPath);

    const QString cmd = QStringLiteral("/face/result_image?result_id=") +
                        QString::fromLatin1(QUrl::toPercentEncoding(resultID));
    const QByteArray text = aiEnvelope(cmd, m_subject, QStringLiteral("GET"));
    networkLog(QStringLiteral("[SEND] /open_ai/orv_ai_cgi/iva/cmd /face/result_image?result_id=%1 attempt=%2\r%3")
                   .arg(resultID)
                   .arg(attmpt)
                   .arg(QString::fromUtf8(text)));
    QElapsedTimer clock;
    clock.start();
    QNetworkReply* reply = postAiCommand(text, 8 * 1024 * 1024);
    connect(reply, &QNetworkReply::finished, this, [this, reply, resultID, box, attmpt, dirPath, clock] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError) {
            networkLog(QStringLiteral("[RECV] /open_ai/orv_ai_cgi/iva/cmd /face/result_image?result_id=%1 network "
                                      "error=%2 (%3) HTTP=%4 elapsedMs=%5 attempt=%6")
                           .arg(resultID)
                           .arg(int(reply->error()))
                           .arg(replyErrorText(reply))
                           .arg(status)
                           .arg(clock.elapsed())
                           .arg(attmpt));
            qDebug().noquote() << "downloadFaceImage: network error:" << replyErrorText(reply);
            retryFaceImage(resultID, box, attmpt);
            return;
        }
        const QByteArray body = reply->readAll();
        const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        networkLog(QStringLiteral("[RECV] /open_ai/orv_ai_cgi/iva/cmd /face/result_image?result_id=%1 HTTP=%2 "
                                  "bytes=%3 contentType=%4 elapsedMs=%5 attempt=%6")
                       .arg(resultID)
                       .arg(status)
                       .arg(body.size())
                       .arg(type.isEmpty() ? QStringLiteral("-") : type)
                       .arg(clock.elapsed())
                       .arg(attmpt));
        QPointer<QAiService> self(this);
        runOnFaceWorker([self, body, dirPath, resultID, box, attmpt] {
            const Payload payload = decodePayload(body);
            bool saved = false;
            const QString path = cachedPath(dirPath, resultID);
            if (payload.valid) {
                if (!payload.message.isEmpty())
                    qDebug().noquote() << "downloadFaceImage:" << payload.message;
                saved = payload.image.copy(faceCropRect(box, payload.image.size())).save(path);
                if (!saved)
                    qDebug().noquote() << QStringLiteral("downloadFaceImage: save failed (%1), treating as failure").arg(path);
            } else {
                qDebug().noquote() << "downloadFaceImage: not a valid JPEG payload." << payload.message;
            }
            // The result goes back to the GUI thread, to a service that may
            // be gone by then.
            toGuiThread([self, resultID, box, attmpt, saved] {
                if (!self)
                    return;
                if (saved) {
                    self->m_faceDownloads.remove(resultID);
                    emit self->faceImageDownloaded(resultID);
                } else {
                    self->retryFaceImage(resultID, box, attmpt);
                }
            });
            if (saved)
                scheduleFaceCacheCleanup(dirPath);
        });
    });
    return false;
}

void QAiService::retryFaceImage(const QString& resultID, const QRectF& box, int attempt)
{
    if (attempt < 2) {
        qDebug().noquote() << "downloadFaceImage: retrying in 1s (attempt" << attempt + 1 << "of 2)";
        QTimer::singleShot(g_retryDelayMs, this, [this, resultID, box, attempt] {
            downloadFaceImage(resultID, box, attempt + 1);
        });
        return;
    }
    qDebug().noquote() << "downloadFaceImage: exhausted retries (3 attempts total)";
    networkLog(QStringLiteral("[RECV] /open_ai/orv_ai_cgi/iva/cmd /face/result_image?result_id=%1 FAILED \u2014 "
                              "image not cached after 3 attempts")
                   .arg(resultID));
    m_faceDownloads.remove(resultID);
}

bool QAiService::cropFaceImage(QString resultID, QString resultPath, QRectF box)
{
    const QString dirPath = getFaceCacheDirPath();
    if (!plainName(resultID) || dirPath.isEmpty())
        return false;
    if (m_faceDownloads.contains(resultID))
        return false;
    if (QFileInfo::exists(cachedPath(dirPath, resultID)))
        return true;
    m_faceDownloads.insert(resultID);
    QPointer<QAiService> self(this);
    runOnFaceWorker([self, resultID, resultPath, box, dirPath] {
        const QImage source(resultPath, "JPG");
        if (source.isNull())
            qDebug().noquote() << "cropFaceImage: source image empty" << resultPath;
        QDir().mkpath(dirPath);
        const bool saved = !source.isNull() &&
                           source.copy(faceCropRect(box, source.size())).save(cachedPath(dirPath, resultID));
        if (saved)
            scheduleFaceCacheCleanup(dirPath);
        toGuiThread([self, resultID, saved] {
            if (!self)
                return;
            self->m_faceDownloads.remove(resultID);
            if (saved)
                emit self->faceImageDownloaded(resultID);
        });
    });
    return false;
}

void QAiService::removeFaceImage(QString resultID)
{
    const QString dirPath = getFaceCacheDirPath();
    if (!plainName(resultID) || dirPath.isEmpty())
        return;
    QFile::remove(cachedPath(dirPath, resultID));
}

int QAiService::cleanFaceCacheRoot(const QString& rootPath, qint64 earliestMs)
{
    int deleted = 0;
    const QFileInfoList dirs = QDir(rootPath).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& d : dirs) {
        QFileInfoList files = QDir(d.filePath()).entryInfoList(QDir::Files, QDir::Time | QDir::Reversed); // oldest first
        for (const QFileInfo& f : files) {
            if (f.lastModified().toMSecsSinceEpoch() >= earliestMs - 60000)
                break;
            if (QFile::remove(f.filePath()))
                ++deleted;
        }
    }
    qDebug().noquote() << "clean up face image #:" << deleted;
    return deleted;
}

void QAiService::updateEarliestTime(qlonglong t)
{
    g_earliestMs.store(t);
    if (++g_earliestCalls <= 100)
        return;
    g_earliestCalls = 0;
    const QString root = GlobalData::instance()->cacheDirPath() + QStringLiteral("/face/");
    runOnFaceWorker([root] { cleanFaceCacheRoot(root, g_earliestMs.load()); });
}

void QAiService::uploadImage(QString path)
{
    qDebug().noquote() << "uploadImage:" << path;
    const QString type = imageTypeForPath(path);
    const QByteArray boundary = newUploadBoundary();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "uploadImage: cannot open file" << path;
        emit uploadImageFailed(QString());
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    const QString fileName = QFileInfo(path).fileName();
    const QString cmd = QStringLiteral("/face/profiles/upload/local");
    const UploadForm form = uploadForm(cmd, m_subject, fileName, type, bytes, boundary);
    networkLog(QStringLiteral("[SEND] /open_ai/orv_ai_cgi/iva/cmd /face/profiles/upload/local filename=%1 "
                              "contentType=%2 bytes=%3 sub_name=%4")
                   .arg(fileName, type)
                   .arg(bytes.size())
                   .arg(m_subject));
    QElapsedTimer clock;
    clock.start();
    QNetworkReply* reply = postAiCommand(form.body, 1024 * 1024, form.contentType);
    connect(reply, &QNetworkReply::finished, this, [this, reply, clock] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError) {
            networkLog(QStringLiteral("[RECV] /open_ai/orv_ai_cgi/iva/cmd /face/profiles/upload/local network "
                                      "error=%1 (%2) HTTP=%3 elapsedMs=%4")
                           .arg(int(reply->error()))
                           .arg(replyErrorText(reply))
                           .arg(status)
                           .arg(clock.elapsed()));
            qDebug().noquote() << "uploadImage:"
                               << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
            emit uploadImageFailed(QString());
            return;
        }
        const QByteArray body = reply->readAll();
        networkLog(QStringLiteral("[RECV] /open_ai/orv_ai_cgi/iva/cmd /face/profiles/upload/local HTTP=%1 bytes=%2 "
                                  "elapsedMs=%3\r%4")
                       .arg(status)
                       .arg(body.size())
                       .arg(clock.elapsed())
                       .arg(QString::fromUtf8(body.left(2048))));
        // The face-profile dialog reads the server's error_code itself.
        emit uploadImageSuccessed(QString::fromUtf8(body));
    });
}
