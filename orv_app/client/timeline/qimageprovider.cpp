/*
 * Serves pictures to QML by id: a QR code drawn from the id's own text, or a picture obtained
 * through one of the callbacks in m_sources. requestImage chooses the route by the id. QR codes
 * are built on the calling thread and the latest is kept under m_qrMutex; objectFinder pictures
 * are read on the calling thread too. The remaining ids go through onGuiThread, which runs the
 * callback on m_gui's thread and waits for a limited time. A picture that can't be had comes back
 * as a null image.
 */
#include "timeline/timelinetypes.h"

#include <qrcodegen.hpp>

#include <QCoreApplication>
#include <QDebug>
#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QPainter>
#include <QThread>
#include <QWaitCondition>

#include <memory>
#include <stdexcept>
#include <vector>

QImageProvider::QImageProvider(Sources sources)
    : QQuickImageProvider(QQuickImageProvider::Image), m_sources(std::move(sources)), m_gui(new QObject)
{
    // Without an application object, m_gui stays on the constructing thread and reads are queued
    // there.
    if (QCoreApplication* app = QCoreApplication::instance())
        m_gui->moveToThread(app->thread());
}

QImageProvider::~QImageProvider()
{
    // Queued reads still waiting for it are dropped with it; their image
    // thread stops waiting by its own deadline.
    if (QThread::currentThread() == m_gui->thread())
        delete m_gui;
    else
        m_gui->deleteLater();
}

QImage QImageProvider::renderQrCode(const QByteArray& text, const QSize& requestedSize)
{
    if (text.isEmpty())
        return QImage();
    std::unique_ptr<qrcodegen::QrCode> code;
    try {
        // encodeText takes a C string and would stop at the first zero byte, so such text is
        // encoded as a byte segment.
        if (text.contains('\0')) {
            const std::vector<std::uint8_t> bytes(text.begin(), text.end());
            code = std::make_unique<qrcodegen::QrCode>(
                qrcodegen::QrCode::encodeSegments({qrcodegen::QrSegment::makeBytes(bytes)}, qrcodegen::QrCode::Ecc::MEDIUM));
        } else {
            code = std::make_unique<qrcodegen::QrCode>(
                qrcodegen::QrCode::encodeText(text.constData(), qrcodegen::QrCode::Ecc::MEDIUM));
        }
    } catch (const std::exception& e) {
        qWarning() << "qProvider: no QR code for a text of" << text.size() << "bytes:" << e.what();
        return QImage();
    }
    const int n = code->getSize();
    int side = qMax(requestedSize.width(), requestedSize.height());
    if (side <= 0)
        side = 256;
    // The 8 extra modules are a quiet border, 4 on each side. Whole-pixel modules keep edges
    // sharp, so the size may miss the request: n = 21 at 256 gives 256 / 29 = 8 and a 232-pixel
    // image.
    const int module = qMax(1, side / (n + 8));
    QImage image((n + 8) * module, (n + 8) * module, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (code->getModule(j, i))
                painter.fillRect((j + 4) * module, (i + 4) * module, module, module, Qt::black);
    return image;
}

QImage QImageProvider::qrCode(const QString& id, const QSize& requestedSize)
{
    QMutexLocker lock(&m_qrMutex);
    if (id == m_qrId && requestedSize == m_qrSize && !m_qrImage.isNull())
        return m_qrImage;
    // Drops the 7 characters of "qrcode/", then decodes: "qrcode/a%20b" encodes "a b".
    const QByteArray text = QByteArray::fromPercentEncoding(id.mid(7).toUtf8());
    QImage image = renderQrCode(text, requestedSize);
    // A failed rendering leaves the cached code in place.
    if (image.isNull())
        return image;
    m_qrId = id;
    m_qrSize = requestedSize;
    m_qrImage = image;
    return image;
}

QImage QImageProvider::onGuiThread(const std::function<QImage()>& read) const
{
    if (!read)
        return QImage();
    // Queuing to the current thread and then waiting would block the very thread that must run the
    // read.
    if (QThread::currentThread() == m_gui->thread())
        return read();
    struct Exchange {
        QMutex mutex;
        QWaitCondition done;
        bool finished = false;
        QImage image;
    };
    // Shared ownership lets a read that finishes after the timeout still write its result
    // somewhere valid.
    auto exchange = std::make_shared<Exchange>();
    QMetaObject::invokeMethod(
        m_gui,
        [exchange, read] {
            QImage image = read();
            QMutexLocker lock(&exchange->mutex);
            exchange->image = std::move(image);
            exchange->finished = true;
            exchange->done.wakeAll();
        },
        Qt::QueuedConnection);
    // One deadline spans the whole loop, so spurious wakeups don't extend the wait.
    QDeadlineTimer deadline(kGuiWaitMs);
    QMutexLocker lock(&exchange->mutex);
    while (!exchange->finished) {
        if (!exchange->done.wait(&exchange->mutex, deadline)) {
            qWarning() << "qProvider: the GUI thread did not hand a picture over within" << kGuiWaitMs << "ms";
            return QImage();
        }
    }
    return exchange->image;
}

QImage QImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    QImage image;
    QSize full;
    if (id.startsWith(QLatin1String("qrcode/"))) {
        image = qrCode(id, requestedSize);
        full = image.size();
    } else if (id.startsWith(QLatin1String("objectFinder/"))) {
        // Keeps the two parts after the prefix: "objectFinder/a/b/c" gives "a/b".
        const QString key = id.section(QLatin1Char('/'), 1, 2);
        if (m_sources.objectFinderPicture)
            image = m_sources.objectFinderPicture(key);
        // Taken before scaling, so the caller learns the source's size.
        full = image.size();
        if (!image.isNull() && requestedSize.isValid() &&
            (requestedSize.width() < image.width() || requestedSize.height() < image.height()))
            image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    } else {
        // Stays empty for an empty id or an unset callback, which onGuiThread turns into a null
        // image.
        std::function<QImage()> read;
        if (id == QLatin1String("userAvatar"))
            read = m_sources.userAvatar;
        else if (id == QLatin1String("faceSearchPhoto"))
            read = m_sources.faceSearchPhoto;
        else if (id == QLatin1String("watermarkImage"))
            read = m_sources.watermarkImage;
        else if (m_sources.facePicture && !id.isEmpty())
            read = [face = m_sources.facePicture, id] { return face(id); };
        // A copy made on the owner's thread: QImage's sharing is thread-safe.
        image = onGuiThread(read);
        full = image.size();
    }
    if (size)
        *size = full;
    return image;
}
