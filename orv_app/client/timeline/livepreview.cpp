/*
 * Shows a channel's still picture and keeps it fresh through a loop of request, reply and timer.
 * Setting a channel registers the item with the shared controller and asks for a snapshot; either
 * reply restarts the single-shot timer, whose timeout asks again. The picture and its outdated
 * flag change together under the mutex, because updatePaintNode reads them while rendering and
 * makes the texture from them.
 */
#include "timeline/livepreview.h"

#include "dataservice/zoltdataservice.h"
#include "timeline/livesnapshotctrl.h"

#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QSGTexture>

ZoltLivePreview::ZoltLivePreview(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    m_timer.setSingleShot(true);
    m_timer.setInterval(kRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &ZoltLivePreview::onPreviewUpdate);
}

ZoltLivePreview::~ZoltLivePreview()
{
    // Deregistering here is what stops the controller from posting replies to a destroyed item,
    // since it keeps only the item's address.
    m_timer.stop();
    ZoltLiveSnapshotCtrl::instance().deregisterClient(this);
}

void ZoltLivePreview::setChannelId(const QString& id)
{
    if (m_channelId == id)
        return;
    m_timer.stop();
    m_channelId = id;
    if (!m_channelId.isEmpty())
        downloadSnapshot();
    update();
    emit channelIdChanged();
}

bool ZoltLivePreview::ready() const
{
    QMutexLocker lock(&m_mutex);
    return !m_image.isNull();
}

int ZoltLivePreview::getImageWidth() const
{
    QMutexLocker lock(&m_mutex);
    return m_image.width();
}

int ZoltLivePreview::getImageHeight() const
{
    QMutexLocker lock(&m_mutex);
    return m_image.height();
}

QImage ZoltLivePreview::image() const
{
    QMutexLocker lock(&m_mutex);
    return m_image;
}

void ZoltLivePreview::downloadSnapshot()
{
    m_failed = false;
    m_errorCode = 0;
    ZoltLiveSnapshotCtrl& controller = ZoltLiveSnapshotCtrl::instance();
    // Hidden or without a channel, the item drops its picture and its registration, so a late
    // reply is discarded.
    if (m_channelId.isEmpty() || !isVisible()) {
        {
            QMutexLocker lock(&m_mutex);
            m_image = QImage();
        }
        controller.deregisterClient(this);
    } else {
        if (!controller.initialised())
            controller.Init();
        // Registration must come before the request: the controller discards replies for unknown
        // clients, and a refused request may report at once.
        controller.registerClient(this);
        controller.requestSnapshot(this, m_channelId);
    }
    emit readyChanged();
}

void ZoltLivePreview::onPreviewUpdate()
{
    // Returning without a restart ends the refresh loop; a later downloadSnapshot gets it going
    // again.
    if (!isVisible())
        return;
    if (ZoltDataService::instance()->connectStatus() == ZoltDataService::Connected)
        ZoltLiveSnapshotCtrl::instance().requestSnapshot(this, m_channelId);
    // Restarted even when disconnected, so refreshing resumes after a reconnect. A reply starts
    // the interval afresh.
    m_timer.start(kRefreshMs);
}

void ZoltLivePreview::onSaveSnapshotFinished(QImage img)
{
    {
        QMutexLocker lock(&m_mutex);
        m_image = std::move(img);
        m_textureOutdated = true;
    }
    m_failed = false;
    m_errorCode = 0;
    emit readyChanged();
    update();
    m_timer.start(kRefreshMs);
}

void ZoltLivePreview::onSaveSnapshotFailed(uint errorCode)
{
    m_failed = true;
    m_errorCode = int(errorCode);
    emit readyChanged();
    m_timer.start(kRefreshMs);
}

void ZoltLivePreview::deregisterClient()
{
    m_timer.stop();
    ZoltLiveSnapshotCtrl::instance().deregisterClient(this);
}

QSGNode* ZoltLivePreview::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<QSGSimpleTextureNode*>(old);
    QMutexLocker lock(&m_mutex);
    // With no picture an existing node keeps its texture and only follows the item's size; without
    // a node nothing is drawn.
    if (m_image.isNull()) {
        if (node && node->texture())
            node->setRect(boundingRect());
        return node;
    }
    if (!node) {
        node = new QSGSimpleTextureNode;
        node->setFiltering(QSGTexture::Linear);
        // The node deletes the old texture when a new one is set, so refreshes do not pile up
        // textures.
        node->setOwnsTexture(true);
    }
    // Uploads only for a new picture or a node without a texture; other repaints just update the
    // rectangle.
    if (m_textureOutdated || !node->texture()) {
        node->setTexture(window()->createTextureFromImage(m_image, QQuickWindow::TextureIsOpaque));
        m_textureOutdated = false;
    }
    node->setRect(boundingRect());
    return node;
}
