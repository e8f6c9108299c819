#include "videoplayer/zoltvideosurface.h"

#include "appstate/globaldata.h"
#include "settings/zoltsetting.h"

#include <zplayer/sampleinterfaces.h>

#include <QDebug>
#include <QEventLoop>
#include <QPainter>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QTimer>

#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

using zplayer::IQMediaSample;

namespace {

// Frame kinds the surface draws (the media type of a decoded sample).
constexpr int kKindBgr24 = 1;
constexpr int kKindBgr32 = 2;
constexpr int kKindYuv420p = 3;
constexpr int kKindNv12 = 5;

// One rule for every colour conversion: BT.709 for space 1, else BT.601; full
// range for range 2, else studio range.
int colourSpaceOf(IQMediaSample* sample)
{
    int32_t space = 0;
    if (sample->GetValue(zplayer::SAMPLE_VALUE_COLOR_SPACE, &space, sizeof space) != 0)
        space = 0;
    return space == 1 ? SWS_CS_ITU709 : SWS_CS_ITU601;
}

bool fullRangeOf(IQMediaSample* sample)
{
    int32_t range = 0;
    if (sample->GetValue(zplayer::SAMPLE_VALUE_COLOR_RANGE, &range, sizeof range) != 0)
        range = 0;
    return range == 2;
}

} // namespace

ZoltVideoSurface::ZoltVideoSurface(QQuickItem* parent) : QQuickItem(parent), m_gate(std::make_shared<SurfaceGate>())
{
    m_gate->surface = this;
    setFlag(ItemHasContents, true);
    connect(this, &ZoltVideoSurface::imageUpdated, this, &ZoltVideoSurface::onImageUpdated);
    connect(this, &ZoltVideoSurface::cropEnabledChanged, this, &QQuickItem::update);
    connect(this, &ZoltVideoSurface::cropRectChanged, this, &QQuickItem::update);
    connect(this, &ZoltVideoSurface::imageChanged, this, &ZoltVideoSurface::hasVideoChanged);
    connect(this, &ZoltVideoSurface::imageChanged, this, &ZoltVideoSurface::onImageUpdated);
    connect(this, &ZoltVideoSurface::hasVideoChanged, this, &ZoltVideoSurface::framePresentedChanged);
    connect(this, &ZoltVideoSurface::contentVisibleChanged, this, &ZoltVideoSurface::framePresentedChanged);
    for (auto signal : {&ZoltVideoSurface::imageChanged, &ZoltVideoSurface::fillModeChanged,
                        &ZoltVideoSurface::ratioChanged, &ZoltVideoSurface::cropRectChanged})
        connect(this, signal, this, &ZoltVideoSurface::calcDstRect);
    connect(this, &QQuickItem::widthChanged, this, &ZoltVideoSurface::calcDstRect);
    connect(this, &QQuickItem::heightChanged, this, &ZoltVideoSurface::calcDstRect);
}

ZoltVideoSurface::~ZoltVideoSurface()
{
    {
        // A decoder thread inside uploadSample holds the gate: it finishes first.
        QMutexLocker gateLock(&m_gate->mutex);
        m_gate->surface = nullptr;
    }
    QMutexLocker lock(&m_frameMutex);
    if (m_sample)
        m_sample->Release();
    m_sample = nullptr;
    sws_freeContext(m_sws);
}

void ZoltVideoSurface::setChannelID(const QString& id)
{
    if (id == m_channelID)
        return;
    m_channelID = id;
    emit channelIDChanged();
}

bool ZoltVideoSurface::hasVideo() const
{
    QMutexLocker lock(&m_frameMutex);
    return m_sample != nullptr;
}

bool ZoltVideoSurface::framePresented() const
{
    return hasVideo() && (m_firstFramePresented.load() || !m_contentVisible);
}

void ZoltVideoSurface::setContentVisible(bool visible)
{
    if (visible == m_contentVisible)
        return;
    m_contentVisible = visible;
    if (visible && hasVideo()) {
        QMutexLocker lock(&m_frameMutex);
        m_imageFresh = true;
    }
    update();
    emit contentVisibleChanged();
}

void ZoltVideoSurface::setCropRect(const QRectF& rect)
{
    if (qFuzzyCompare(rect.x(), m_cropRect.x()) && qFuzzyCompare(rect.y(), m_cropRect.y()) &&
        qFuzzyCompare(rect.width(), m_cropRect.width()) && qFuzzyCompare(rect.height(), m_cropRect.height()))
        return;
    m_cropRect = rect;
    emit cropRectChanged();
}

void ZoltVideoSurface::setRatio(double ratio)
{
    const bool changed = ratio != m_ratio || std::isnan(ratio) || std::isnan(m_ratio);
    m_ratio = ratio;
    if (changed)
        emit ratioChanged();
}

void ZoltVideoSurface::setOutputSize(const QSize& size)
{
    const QSize rounded((size.width() + 15) / 16 * 16, (size.height() + 15) / 16 * 16);
    if (rounded == m_outputSize)
        return;
    m_outputSize = rounded;
    emit outputSizeChanged();
}

QRectF ZoltVideoSurface::sourceRect() const
{
    QMutexLocker lock(&m_frameMutex);
    return m_sourceRect;
}

QRectF ZoltVideoSurface::pixelCropRect() const
{
    const QRectF src = sourceRect();
    return QRectF(m_cropRect.x() * src.width(), m_cropRect.y() * src.height(), m_cropRect.width() * src.width(),
                  m_cropRect.height() * src.height());
}

QImage ZoltVideoSurface::convertToImage(IQMediaSample* sample, int kind, int width, int height)
{
    const zplayer::MediaSampleData* data = sample->GetSampleData();
    if (!data || !data->planes || !data->strides || !data->planes[0] || width <= 0 || height <= 0)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    if (kind == kKindBgr32) {
        // BGR0 in memory is what QImage::Format_RGB32 holds on little-endian machines.
        for (int y = 0; y < height; ++y)
            std::memcpy(image.scanLine(y), data->planes[0] + qsizetype(y) * data->strides[0], size_t(width) * 4);
        return image;
    }
    AVPixelFormat source = AV_PIX_FMT_NONE;
    switch (kind) {
    case kKindBgr24: source = AV_PIX_FMT_BGR24; break;
    case kKindYuv420p: source = AV_PIX_FMT_YUV420P; break;
    case kKindNv12: source = AV_PIX_FMT_NV12; break;
    default: return {};
    }
    m_sws = sws_getCachedContext(m_sws, width, height, source, width, height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                 nullptr, nullptr);
    if (!m_sws)
        return {};
    if (kind != kKindBgr24) {
        const int* coefficients = sws_getCoefficients(colourSpaceOf(sample));
        sws_setColorspaceDetails(m_sws, coefficients, fullRangeOf(sample) ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT),
                                 1, 0, 1 << 16, 1 << 16);
    }
    uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    int dstStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(m_sws, data->planes, data->strides, 0, height, dst, dstStride);
    return image;
}

bool ZoltVideoSurface::uploadSample(IQMediaSample* sample)
{
    QMutexLocker lock(&m_frameMutex);
    const qint64 previousTimestamp = m_timestamp.load();
    if (!sample) {
        if (m_sample)
            m_sample->Release();
        m_sample = nullptr;
        m_timestamp = 0;
        m_isHwDecode = false;
        m_image = QImage();
        m_imageFresh = false;
        if (previousTimestamp != 0)
            emit timestampChanged();
        emit imageChanged();
        return false;
    }
    const zplayer::VideoSampleInfo* info = sample->GetFrameInfo();
    if (!info)
        return false;
    const int kind = info->mediaType;
    const int width = info->width;
    const int height = std::abs(info->height);
    const bool sizeChanged = !m_sample || kind != m_sampleKind || QSize(width, height) != m_videoSize;
    if (sizeChanged) {
        m_sourceRect = QRectF(0, 0, width, height);
        m_sizeChanged = true;
        m_videoSize = QSize(width, height);
    }
    const int sampleType = sample->GetSampleType();
    if (sampleType == zplayer::MEDIA_SAMPLE_SOFTWARE) {
        QImage image = convertToImage(sample, kind, width, height);
        if (!image.isNull()) {
            m_image = std::move(image);
            m_imageFresh = true;
        }
    }
    if (sample != m_sample) {
        sample->AddRef();
        if (m_sample)
            m_sample->Release();
        m_sample = sample;
    }
    m_sampleKind = kind;
    m_timestamp = info->timestamp;
    m_isHwDecode = sampleType != zplayer::MEDIA_SAMPLE_SOFTWARE;
    if (m_timestamp.load() != previousTimestamp)
        emit timestampChanged();
    if (sizeChanged)
        emit imageChanged();
    else
        emit imageUpdated();
    return true;
}

void ZoltVideoSurface::releaseMediaSample()
{
    QMutexLocker lock(&m_frameMutex);
    const qint64 previousTimestamp = m_timestamp.exchange(0);
    if (m_sample)
        m_sample->Release();
    m_sample = nullptr;
    m_isHwDecode = false;
    m_image = QImage();
    m_imageFresh = false;
    m_firstFramePresented = false;
    m_firstFrameUploaded = false;
    QMetaObject::invokeMethod(this, &ZoltVideoSurface::framePresentedChanged, Qt::QueuedConnection);
    if (previousTimestamp != 0)
        emit timestampChanged();
}

void ZoltVideoSurface::onImageUpdated()
{
    update();
}

void ZoltVideoSurface::onFirstFrameUploaded()
{
    if (m_firstFramePresented.exchange(true))
        return;
    qDebug() << "first frame presented" << m_channelID;
    emit framePresentedChanged();
}

QSGNode* ZoltVideoSurface::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    auto* node = static_cast<QSGImageNode*>(oldNode);
    if (!m_contentVisible) {
        delete node;
        m_hasTexture = false;
        return nullptr;
    }
    if (!hasVideo()) {
        if (node)
            node->setRect(m_dstRect);
        return node;
    }
    if (!window())
        return node;
    QImage image;
    bool sizeChanged = false;
    {
        QMutexLocker lock(&m_frameMutex);
        if (m_imageFresh || !node || !node->texture()) {
            image = m_image;
            m_imageFresh = false;
        }
        sizeChanged = std::exchange(m_sizeChanged, false);
    }
    if (!node) {
        if (image.isNull())
            return nullptr;
        node = window()->createImageNode();
        if (!node)
            return nullptr;
        node->setFiltering(QSGTexture::Linear);
        node->setOwnsTexture(true);
    }
    if (!image.isNull()) {
        node->setTexture(window()->createTextureFromImage(image, QQuickWindow::TextureIsOpaque));
        m_hasTexture = true;
        if (!m_firstFrameUploaded.exchange(true))
            QMetaObject::invokeMethod(this, &ZoltVideoSurface::onFirstFrameUploaded, Qt::QueuedConnection);
        QMetaObject::invokeMethod(this, &ZoltVideoSurface::textureUploaded, Qt::QueuedConnection);
    }
    if (sizeChanged)
        node->setSourceRect(QRectF());
    node->setSourceRect(m_cropEnabled ? pixelCropRect() : sourceRect());
    node->setRect(m_dstRect);
    return node;
}

void ZoltVideoSurface::releaseResources()
{
    // The image node owns its texture and goes with the scene graph.
    m_hasTexture = false;
}

void ZoltVideoSurface::calcDstRect()
{
    if (m_dstRectQueued)
        return;
    m_dstRectQueued = true;
    QMetaObject::invokeMethod(this, &ZoltVideoSurface::doCalcDstRect, Qt::QueuedConnection);
}

QRectF ZoltVideoSurface::aspectFitRect() const
{
    const QRectF bounds = boundingRect();
    const QRectF src = sourceRect();
    const double w = bounds.width();
    const double h = bounds.height();
    if (w <= 0 || h <= 0 || src.width() <= 0 || src.height() <= 0)
        return bounds;
    const QRectF content = m_cropEnabled ? pixelCropRect() : src;
    const double aspect = content.width() * m_ratio / content.height();
    if (aspect <= w / h)
        return QRectF((w - aspect * h) / 2, 0, aspect * h, h);
    return QRectF(0, (h - w / aspect) / 2, w, w / aspect);
}

void ZoltVideoSurface::doCalcDstRect()
{
    m_dstRectQueued = false;
    const QRectF bounds = boundingRect();
    const QRectF src = sourceRect();
    const QRectF centred = src.translated((bounds.width() - src.width()) / 2, (bounds.height() - src.height()) / 2);
    switch (m_fillMode) {
    case Stretch: m_dstRect = bounds; break;
    case KeepAspectRatio: m_dstRect = aspectFitRect(); break;
    case OriginalSize:
        m_dstRect = (src.width() > bounds.width() || src.height() > bounds.height()) ? aspectFitRect() : centred;
        break;
    default: m_dstRect = centred; break;
    }
    update();
    emit dstRectChanged(m_dstRect);
}

QImage ZoltVideoSurface::getCurrentImage()
{
    if (!hasVideo())
        return {};
    QImage image;
    {
        QMutexLocker lock(&m_frameMutex);
        image = m_image;
    }
    if (!image.isNull()) {
        const QRectF src = sourceRect();
        if (m_cropEnabled && image.width() == int(src.width()))
            image = image.copy(pixelCropRect().toRect());
        return image;
    }
    // No picture of our own (a hardware frame): read back what the item shows.
    // A call while a grab runs gets a null image rather than a second nested loop.
    if (m_grabbing || !window())
        return {};
    QSharedPointer<QQuickItemGrabResult> grab = grabToImage(boundingRect().size().toSize());
    if (!grab)
        return {};
    m_grabbing = true;
    QPointer<ZoltVideoSurface> self(this);
    QEventLoop loop;
    connect(grab.data(), &QQuickItemGrabResult::ready, &loop, &QEventLoop::quit, Qt::UniqueConnection);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    // The item may have been deleted while the loop ran.
    if (!self)
        return {};
    m_grabbing = false;
    QImage grabbed = grab->image();
    if (grabbed.isNull())
        return {};
    const QSize size = sourceRect().size().toSize();
    if (m_fillMode == KeepAspectRatio)
        grabbed = grabbed.copy(m_dstRect.toRect());
    return grabbed.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation).convertToFormat(QImage::Format_RGB32);
}

QImage ZoltVideoSurface::saveSnapshotImage(const QString& serverAlias, const QString& cameraName, QImage image,
                                           const QString& timestamp)
{
    if (image.isNull()) {
        qWarning() << "no img for snapshot";
        return image;
    }
    ZoltSetting* settings = ZoltSetting::instance();
    QString caption;
    auto append = [&caption](const QString& part) {
        if (!caption.isEmpty())
            caption += QLatin1Char(' ');
        caption += part;
    };
    if (settings->property("snapshotWithServerName").toBool())
        caption += serverAlias;
    if (settings->property("snapshotWithChannelName").toBool())
        append(cameraName);
    if (settings->property("snapshotWithTimestamp").toBool())
        append(timestamp);
    if (!caption.isEmpty()) {
        QPainter painter(&image);
        QFont font(QStringLiteral("Roboto"));
        font.setPointSize(15);
        painter.setFont(font);
        painter.setPen(QColor(255, 255, 0, 150));
        painter.drawText(image.rect(), Qt::AlignLeft | Qt::AlignTop, caption);
    }
    return image;
}

bool ZoltVideoSurface::doSnapshot(const QString& serverAliasName, const QString& cameraName, const QString& filePath,
                                  QImage img, const QString& timestamp)
{
    const QString format = ZoltSetting::instance()->property("snapshotFormat").toString().toLower();
    QString path = filePath;
    if (!path.endsWith(QLatin1Char('.') + format))
        path += QLatin1Char('.') + format;
    if (filePath.isEmpty()) {
        qWarning() << "empty snapshot path";
        return false;
    }
    qDebug() << "snapshot" << path;
    const QImage captioned = saveSnapshotImage(serverAliasName, cameraName, img, timestamp);
    return captioned.save(path, format.toLatin1().constData());
}
