/*
 * Keeps one counted reference to the newest decoded picture and turns it into a textured
 * scene-graph node. uploadSample stores the picture, marks it pending and emits a signal; the
 * connections made in the constructor turn that into update(), and Qt then calls updatePaintNode,
 * which creates the texture if needed, hands it the sample and clears the mark. The drawing
 * rectangle is worked out beforehand in calcDstRect, so the render step only copies it. Where both
 * locks are needed, the item's mutex is taken before the link's mutex, and new code must keep that
 * order.
 */
#include "wmvideooutput.h"

#include "wmtexture.h"

#include <zplayer/mediatoolkit.h>
#include <zplayer/sampleinterfaces.h>
#include <zplayer/zplayer_ids.h>

#include <QDebug>
#include <QFont>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSet>
#include <QThread>

#include <cstdlib>
#include <cstring>

namespace {

// Shared by every item in the process; getCurrentImage treats null as a failed conversion.
std::atomic<PFN_ZPlayerCreateInstance> g_mediaFactory{nullptr};

} // namespace

WMVideoOutput::WMVideoOutput(QQuickItem* parent) : QQuickItem(parent), m_link(std::make_shared<TextureLink>())
{
    // Without this flag the scene graph does not call updatePaintNode for the item.
    setFlag(ItemHasContents, true);
    // A picture of unchanged geometry only needs a repaint, whereas imageChanged also leads to
    // calcDstRect, which ends in update() itself.
    connect(this, &WMVideoOutput::imageUpdated, this, &WMVideoOutput::onImageUpdated);
    connect(this, &WMVideoOutput::cropEnabledChanged, this, &QQuickItem::update);
    connect(this, &WMVideoOutput::cropRectChanged, this, &QQuickItem::update);
    connect(this, &WMVideoOutput::imageChanged, this, &WMVideoOutput::hasVideoChanged);
    for (auto signal : {&WMVideoOutput::imageChanged, &WMVideoOutput::fillModeChanged, &WMVideoOutput::ratioChanged,
                        &WMVideoOutput::cropRectChanged, &WMVideoOutput::dewarpTypeChanged})
        connect(this, signal, this, &WMVideoOutput::calcDstRect);
    connect(this, &QQuickItem::heightChanged, this, &WMVideoOutput::calcDstRect);
    connect(this, &QQuickItem::widthChanged, this, &WMVideoOutput::calcDstRect);
    connect(this, &WMVideoOutput::dewarpTypeChanged, this, &WMVideoOutput::redrawTexture);
    connect(this, &WMVideoOutput::mouseMoved, this, &WMVideoOutput::redrawTexture);
    connect(this, &WMVideoOutput::mouseZoomed, this, &WMVideoOutput::redrawTexture);
}

WMVideoOutput::~WMVideoOutput()
{
    std::lock_guard lock(m_mutex);
    // Only the sample is released here. The texture belongs to the scene-graph node, and its
    // destroy hook holds its own share of the link, so either side may go first.
    holdSample(m_sample, nullptr);
}

void WMVideoOutput::setMediaFactory(PFN_ZPlayerCreateInstance factory)
{
    g_mediaFactory.store(factory);
}

void WMVideoOutput::setChannelID(const QString& id)
{
    if (id == m_channelID)
        return;
    m_channelID = id;
    emit channelIDChanged();
}

bool WMVideoOutput::hasVideo() const
{
    std::lock_guard lock(m_mutex);
    return m_sample != nullptr;
}

bool WMVideoOutput::hasTexture() const
{
    return linkedTexture() != nullptr;
}

WMTexture* WMVideoOutput::linkedTexture() const
{
    // The lock covers only the read of the pointer. updatePaintNode can go on using the result
    // because the texture is destroyed on that same render thread; a caller on another thread must
    // hold the link's mutex for as long as it uses the texture.
    std::lock_guard lock(m_link->mutex);
    return m_link->texture;
}

// Turns the crop, given as fractions of the picture, into pixels: (0.25, 0, 0.5, 1) on 1920x1080
// gives (480, 0, 960, 1080). It must run whenever the crop or the frame size changes, with m_mutex
// held by the caller.
void WMVideoOutput::recomputeCropPixels()
{
    const double fw = m_frameRect.width();
    const double fh = m_frameRect.height();
    m_cropPixels = QRectF(m_cropRect.x() * fw, m_cropRect.y() * fh, m_cropRect.width() * fw, m_cropRect.height() * fh);
}

void WMVideoOutput::setCropRect(const QRectF& rect)
{
    if (rect == m_cropRect) // QRectF's equality is fuzzy
        return;
    {
        std::lock_guard lock(m_mutex);
        m_cropRect = rect;
        recomputeCropPixels();
    }
    emit cropRectChanged();
}

void WMVideoOutput::setCropEnabled(bool enabled)
{
    if (enabled == m_cropEnabled)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_cropEnabled = enabled;
    }
    emit cropEnabledChanged();
}

void WMVideoOutput::setFillMode(FillMode mode)
{
    if (mode == m_fillMode)
        return;
    // Written without the mutex, as is the ratio below: updatePaintNode reads neither, and
    // calcDstRect runs on the item's own thread.
    m_fillMode = mode;
    emit fillModeChanged();
}

void WMVideoOutput::setRatio(double ratio)
{
    if (ratio == m_ratio)
        return;
    m_ratio = ratio;
    emit ratioChanged();
}

void WMVideoOutput::setDownScale(int scale)
{
    if (scale == m_downScale)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_downScale = scale;
    }
    emit downScaleChanged();
}

void WMVideoOutput::setOutputSize(const QSize& size)
{
    // Rounds each side up to a multiple of 16, so 1920x1080 becomes 1920x1088 while 640x480 stays.
    // The comparison uses the rounded size, so a request that rounds to the present one emits
    // nothing.
    const QSize raised((size.width() + 15) & ~15, (size.height() + 15) & ~15);
    if (raised == m_outputSize)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_outputSize = raised;
    }
    emit outputSizeChanged();
}

void WMVideoOutput::setVideoSrc(WMVideoOutput* source)
{
    if (source == m_videoSrc.data())
        return;
    m_videoSrc = source;
    emit videoSrcChanged();
}

qint64 WMVideoOutput::timestamp() const
{
    // A chain that comes back to an item already visited ends there.
    const WMVideoOutput* item = this;
    // With A reading from B and B from A, the walk from A stops at B and returns B's timestamp; an
    // item that is its own source returns its own.
    QSet<const WMVideoOutput*> visited{item};
    while (const WMVideoOutput* next = item->m_videoSrc.data()) {
        if (visited.contains(next))
            break;
        visited.insert(next);
        item = next;
    }
    return item->m_timestamp.load();
}

bool WMVideoOutput::uploadSample(zplayer::IQMediaSample2* sample)
{
    // The signals below are emitted with this lock held. When the caller is on the item's own
    // thread, as in updateFromSrc, calcDstRect runs inside the emit and locks again, which is why
    // the mutex is recursive. From a decoder thread the slots are queued instead.
    std::lock_guard lock(m_mutex);
    if (!sample) {
        holdSample(m_sample, nullptr);
        m_timestamp.exchange(0);
        m_hardware.exchange(false);
        emit imageChanged();
        return false;
    }
    const zplayer::VideoSampleInfo* info = sample->GetFrameInfo();
    const int w = info->width;
    // The height may be negative; only its size matters for the layout.
    const int h = std::abs(info->height);
    // Must be evaluated before holdSample replaces m_sample, since it compares the new picture
    // with the held one. The first picture after a release counts as a change too.
    const bool geometryChanged = !m_sample || m_sample->GetFrameInfo()->mediaType != info->mediaType ||
                                 m_frameRect.width() != w || m_frameRect.height() != h;
    if (geometryChanged) {
        m_frameSize = QSize(w, h);
        m_frameRect = QRectF(0, 0, w, h);
        recomputeCropPixels();
        m_geometryChanged = true;
    }
    holdSample(m_sample, sample);
    m_timestamp.exchange(info->timestamp);
    m_hardware.exchange(sample->GetSampleType() != 0);
    m_uploadPending = true;
    if (geometryChanged)
        emit imageChanged();
    else
        emit imageUpdated();
    return true;
}

void WMVideoOutput::releaseMediaSample()
{
    std::lock_guard lock(m_mutex);
    holdSample(m_sample, nullptr);
    m_timestamp.exchange(0);
    m_hardware.exchange(false);
    m_uploadPending = false;
    {
        // Held across reset() so that the texture cannot vanish meanwhile: its destroy hook needs
        // this same mutex, so a destructor starting on the render thread waits here.
        std::lock_guard linkLock(m_link->mutex);
        if (m_link->texture)
            m_link->texture->reset();
    }
    // The texture lets its reference go at the next synchronisation.
    if (QThread::currentThread() == thread())
        update();
    else
        QMetaObject::invokeMethod(this, &QQuickItem::update, Qt::QueuedConnection);
}

void WMVideoOutput::onImageUpdated()
{
    update();
}

void WMVideoOutput::redrawTexture()
{
    update();
    std::lock_guard lock(m_mutex);
    // Marks the held picture as pending again, so the next synchronisation has it uploaded and
    // drawn anew although no new picture came.
    m_uploadPending = true;
}

void WMVideoOutput::onSharedImageChanged() {}

void WMVideoOutput::calcDstRect()
{
    const QRectF bounds = boundingRect();
    const double W = bounds.width();
    const double H = bounds.height();
    QRectF dst;
    {
        std::lock_guard lock(m_mutex);
        const QRectF F = m_frameRect;
        // OriginalSize shrinks like KeepAspectRatio once the frame exceeds the item in either
        // direction.
        const bool fit = m_fillMode == KeepAspectRatio ||
                         (m_fillMode == OriginalSize && (F.width() > W || F.height() > H));
        if (m_fillMode == Stretch) {
            m_dstRect = bounds;
        } else if (fit) {
            const QRectF& source = m_cropEnabled ? m_cropPixels : F;
            const double sw = source.width() * m_ratio;
            const double sh = source.height();
            const double s = sw / sh;
            // Before the first picture the frame is empty and s is not a number, so the whole item
            // is used. The negated comparisons also catch a NaN or non-positive ratio.
            if (W <= 0 || H <= 0 || !(sw > 0) || !(sh > 0))
                m_dstRect = bounds;
            else if (W / H >= s)
                m_dstRect = QRectF((W - s * H) * 0.5, 0, s * H, H);
            else
                m_dstRect = QRectF(0, (H - W / s) * 0.5, W, W / s);
        } else {
            // Centres the frame unscaled: 640x480 in an 800x600 item starts at (80, 60).
            m_dstRect = F.translated((W - F.width()) * 0.5, (H - F.height()) * 0.5);
        }
        dst = m_dstRect;
    }
    update();
    emit dstRectChanged(dst);
}

QRectF WMVideoOutput::nodeSourceRect() const
{
    std::lock_guard lock(m_mutex);
    return m_nodeSourceRect;
}

QSGNode* WMVideoOutput::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    std::lock_guard lock(m_mutex);
    // Pictures are GL textures: another scene graph (offscreen, software)
    // gets no node and draws nothing.
    if (!WMTexture::openGLUsable(window())) {
        // Deleting the node also deletes the texture it owns, whose hook then clears the link.
        delete oldNode;
        return nullptr;
    }
    auto* node = static_cast<QSGImageNode*>(oldNode);
    WMTexture* texture = linkedTexture();
    // With no sample held, an existing node is kept and merely follows the drawing rectangle.
    if (!m_sample) {
        if (node && texture)
            node->setRect(m_dstRect);
        return node;
    }
    auto makeNode = [this](WMTexture* texture) {
        QSGImageNode* made = window()->createImageNode();
        made->setFiltering(QSGTexture::Linear);
        // The node deletes the texture with itself, so the item keeps only the linked pointer and
        // must not delete it.
        made->setOwnsTexture(true);
        made->setTexture(texture);
        return made;
    };
    if (!texture) {
        texture = new WMTexture(window());
        std::shared_ptr<TextureLink> link = m_link;
        // Captures the link rather than the item, because the texture may be destroyed after the
        // item is gone.
        texture->setDestroyHook([link] {
            std::lock_guard linkLock(link->mutex);
            link->texture = nullptr;
        });
        {
            std::lock_guard linkLock(m_link->mutex);
            m_link->texture = texture;
        }
        // A direct connection runs the upload inside the beforeRendering emission, ahead of the
        // drawing; a queued call could come too late for the frame.
        connect(window(), &QQuickWindow::beforeRendering, texture, &WMTexture::onBeforeRendering,
                Qt::DirectConnection);
        // Between the item (GUI thread) and the texture (render thread) by
        // name, not by member pointer: the texture goes on the render thread
        // while its last notices are delivered here, and a member-pointer
        // connection's slot object would be freed by either thread, ordered
        // only by a reference count inside Qt Core that the thread checker
        // does not see.
        connect(texture, SIGNAL(destroyed()), this, SIGNAL(textureUploaded()));
        connect(texture, SIGNAL(textureUploaded()), this, SIGNAL(textureUploaded()));
        connect(texture, SIGNAL(yawChanged(double)), this, SIGNAL(yawChanged(double)));
        connect(texture, SIGNAL(zoomChanged(double)), this, SIGNAL(zoomChanged(double)));
        connect(texture, SIGNAL(hwErrorOccured()), this, SIGNAL(hwErrorOccured()));
        connect(this, SIGNAL(mouseMoved(double,double)), texture, SLOT(onMouseMoved(double,double)));
        connect(this, SIGNAL(mouseZoomed(double)), texture, SLOT(onMouseZoomed(double)));
        if (node)
            node->setTexture(texture);
        else
            node = makeNode(texture);
    } else if (!node) {
        node = makeNode(texture);
    }
    texture->setSample(m_sample, m_frameSize);
    if (m_geometryChanged) {
        m_geometryChanged = false;
        // Clearing the rectangle first makes the one set below count as a change even when it
        // equals the old one, for example when only the media type differs.
        node->setSourceRect(QRectF(0, 0, 0, 0));
    }
    QRectF source;
    if (m_cropEnabled)
        source = m_cropPixels;
    else if (m_downScale <= 1)
        source = m_frameRect;
    else
        source = QRectF(0, 0, m_outputSize.width(),
                        m_frameRect.height() * m_outputSize.height() / double(m_frameSize.height()));
    node->setSourceRect(source);
    m_nodeSourceRect = source;
    node->setRect(m_dstRect);
    if (m_uploadPending) {
        // Several pictures arriving between two synchronisations share this one mark, so only the
        // latest is uploaded and timestampChanged is emitted once.
        m_uploadPending = false;
        texture->setUploadPending(true);
        node->markDirty(QSGNode::DirtyMaterial);
        emit timestampChanged();
    }
    return node;
}

// Returns the sample with an added reference, which the caller must release, or null. The caller
// can then read it without the mutex while newer pictures replace it.
zplayer::IQMediaSample2* WMVideoOutput::takeSample() const
{
    std::lock_guard lock(m_mutex);
    if (m_sample)
        m_sample->AddRef();
    return m_sample;
}

QImage WMVideoOutput::getCurrentImage()
{
    zplayer::IQMediaSample2* sample = takeSample();
    if (!sample)
        return {};
    const zplayer::VideoSampleInfo* info = sample->GetFrameInfo();
    const zplayer::MediaSampleData* data = sample->GetSampleData();
    const int w = info->width;
    const int h = std::abs(info->height);
    const int format = info->mediaType;
    QImage image;
    const bool planesOk = data && data->planes && data->strides && data->planes[0] && w > 0 && h > 0;
    if (planesOk && format == 3) {
        image = QImage(w, h, QImage::Format_RGB32);
        zplayer::IQMediaToolkit* toolkit = nullptr;
        PFN_ZPlayerCreateInstance factory = g_mediaFactory.load();
        // Starts as a failure, so a missing factory or toolkit ends in a null image just like a
        // failed conversion.
        ZRESULT result = ZRESULT(0xD1000005);
        if (factory && factory(&zplayer::CLSID_MediaToolkit, &zplayer::IID_IQMediaToolkit,
                               reinterpret_cast<void**>(&toolkit)) == 0 &&
            toolkit) {
            result = toolkit->ConvertPlanarToBGR(w, h, 3, data->planes, data->strides, 2, image.bits(),
                                                 int32_t(image.bytesPerLine()));
            toolkit->Release();
        }
        // A failed conversion leaves nothing worth showing or saving.
        if (result != 0) {
            qWarning() << "getCurrentImage: picture conversion failed" << Qt::hex << uint32_t(result);
            image = QImage();
        }
    } else if (planesOk && (format == 1 || format == 2)) {
        const int bpp = format == 1 ? 3 : 4;
        // Rows shorter than the picture needs leave the image null; at 1920 pixels and 3 bytes
        // each, the stride must be at least 5760.
        if (data->strides[0] >= w * bpp) {
            // The packed bytes are blue, green, red (then a fourth byte).
            image = QImage(w, h, format == 1 ? QImage::Format_BGR888 : QImage::Format_RGB32);
            // Copied row by row because the strides can differ: QImage pads rows to 4 bytes, so
            // 1918 pixels of 3 bytes take 5756 bytes, not 5754.
            for (int y = 0; y < h; ++y)
                std::memcpy(image.scanLine(y), data->planes[0] + ptrdiff_t(y) * data->strides[0], size_t(w) * bpp);
        }
    }
    if (!image.isNull() && m_cropEnabled && image.width() == w) {
        QRectF crop;
        {
            // The pixel crop is also rewritten by uploadSample on the decoder thread, hence the
            // lock for this copy.
            std::lock_guard lock(m_mutex);
            crop = m_cropPixels;
        }
        image = image.copy(crop.toRect());
    }
    sample->Release();
    return image;
}

bool WMVideoOutput::doSnapshot(QString serverAliasName, QString cameraName, QString filePath, QImage img,
                               QString timestamp)
{
    Q_UNUSED(serverAliasName)
    Q_UNUSED(cameraName)
    QString target = filePath;
    // The match is case-sensitive: "a.jpg" stays, while "a.JPG" becomes "a.JPG.jpg".
    if (!filePath.endsWith(QStringLiteral(".%1").arg(QStringLiteral("jpg")), Qt::CaseSensitive))
        target += QStringLiteral(".") + QStringLiteral("jpg");
    if (filePath.isEmpty()) {
        qWarning() << "empty snapshot path";
        return false;
    }
    qDebug() << target;
    QImage image;
    if (img.isNull()) {
        qWarning() << "no img for snapshot";
    } else {
        image = img.convertToFormat(QImage::Format_RGB32);
        if (!timestamp.isEmpty()) {
            // The painter lives only in this block, so it has finished with the image before save.
            // The caller's picture stays without a caption.
            QPainter painter(&image);
            QFont font(QStringLiteral("Roboto"));
            font.setPointSize(15);
            painter.setFont(font);
            painter.setPen(QColor(255, 255, 0, 150));
            painter.drawText(image.rect(), Qt::AlignLeft | Qt::AlignTop, timestamp);
        }
    }
    if (image.isNull())
        return false;
    return image.save(target, "jpg");
}

void WMVideoOutput::updateFromSrc()
{
    WMVideoOutput* source = m_videoSrc.data();
    if (!source || source == this)
        return;
    // takeSample has unlocked the source's mutex before uploadSample locks this item's, so the two
    // are not held together here. If the source has no picture, this item keeps its own.
    zplayer::IQMediaSample2* sample = source->takeSample();
    if (!sample)
        return;
    uploadSample(sample);
    // Gives back the reference from takeSample; uploadSample has taken its own.
    sample->Release();
}
