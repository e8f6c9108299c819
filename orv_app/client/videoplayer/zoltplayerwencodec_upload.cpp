// ZoltPlayerWenCodec: the frame-upload handshake with the output surface, the
// delayed switch of hardware decoding, and the SIP intercom's audio gate.
#include "videoplayer/zoltplayerwencodec.h"

#include "appstate/globaldata.h"
#include "machineprobes/hwaccelchecker.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunchannelinfo.h"
#include "settings/zoltsetting.h"

#include <QDebug>
#include <QMetaProperty>
#include <QRandomGenerator>

#include <chrono>

namespace {

// How long a decoder thread waits for the surface to take the previous
// frame. Live frames cannot be held back without the picture falling behind
// the camera: a short wait, well under a frame's time. A recording may be
// held back longer (the engine's clock and the sync group follow).
constexpr int kLiveUploadWaitMs = 25;
constexpr int kPlaybackUploadWaitMs = 100;
std::atomic<int> g_uploadWaitLimitMs{0};

} // namespace

// ------------------------------------------------------------ upload handshake

void ZoltPlayerWenCodec::setUploadWaitLimitMs(int ms)
{
    g_uploadWaitLimitMs = std::max(0, ms);
}

bool ZoltPlayerWenCodec::isFrameWaitingUpload() const
{
    return m_frameWaitingUpload.load();
}

ZoltPlayerWenCodec::UploadWaitPause::UploadWaitPause(ZoltPlayerWenCodec* player) : m_player(player)
{
    {
        std::lock_guard lock(m_player->m_uploadMutex);
        ++m_player->m_uploadWaitPaused;
    }
    m_player->m_uploadCond.notify_all();
}

ZoltPlayerWenCodec::UploadWaitPause::~UploadWaitPause()
{
    std::lock_guard lock(m_player->m_uploadMutex);
    --m_player->m_uploadWaitPaused;
}

void ZoltPlayerWenCodec::onFrameUploaded()
{
    {
        std::lock_guard lock(m_uploadMutex);
        m_frameWaitingUpload = false;
        // The surface draws: from now on a frame waits for its turn.
        m_uploadFollowed = true;
    }
    m_uploadCond.notify_all();
}

// The output changed, went away or the stream ends: nobody waits for it, and
// the next surface is waited for only once it has shown that it draws.
void ZoltPlayerWenCodec::releaseUploadWaiters()
{
    {
        std::lock_guard lock(m_uploadMutex);
        m_frameWaitingUpload = false;
        m_uploadFollowed = false;
    }
    m_uploadCond.notify_all();
}

// Decoder thread, before a frame is handed to the surface: waits until the
// surface took the frame handed before. A frame not taken within the limit
// means the surface does not draw now (hidden, no content, a busy window):
// the frames go on unhindered until it reports an upload again.
void ZoltPlayerWenCodec::waitForFrameUpload()
{
    const int limit = g_uploadWaitLimitMs.load();
    const int waitMs = limit > 0 ? limit : (streamMode() == Live ? kLiveUploadWaitMs : kPlaybackUploadWaitMs);
    std::unique_lock lock(m_uploadMutex);
    const auto released = [this] { return !m_frameWaitingUpload || !m_uploadFollowed || m_uploadWaitPaused > 0; };
    if (!m_uploadCond.wait_for(lock, std::chrono::milliseconds(waitMs), released)) {
        m_uploadFollowed = false;
        lock.unlock();
        qDebug().noquote() << m_channelID << "frame not taken by the surface within" << waitMs
                           << "ms; frames go on without waiting until it draws again";
        lock.lock();
    }
    // The frame about to be handed over is the one waited for next.
    m_frameWaitingUpload = true;
}

// ------------------------------------------------------------ hardware decoding

bool ZoltPlayerWenCodec::isHwDecodeExcluded() const
{
    // The checker's list of cameras whose streams its decoders mishandle;
    // not used in debug mode or without a checker.
    GlobalData* global = GlobalData::instance();
    auto* checker = qobject_cast<HwAccelChecker*>(global->hwAccelChecker());
    if (!checker || global->enableDebug())
        return false;
    QArdunChannel* channel = PlayerDirectory::current()->channel(m_channelID);
    QArdunManufacturerInfo* maker = channel ? channel->manufacturerInfo() : nullptr;
    return maker && checker->cameraExceptionList().contains(maker->umsdID());
}

bool ZoltPlayerWenCodec::hwDecodeWanted() const
{
    return ZoltSetting::instance()->property("defaultUseHwaccel").toBool() && hwAccelSupported() &&
        !isHwDecodeExcluded();
}

void ZoltPlayerWenCodec::onDefaultUseHwaccelChanged()
{
    m_hwDecodeTimer.stop();
    if (!hwDecodeWanted()) {
        setEnableHwAccel(false);
        return;
    }
    m_hwDecodeTimer.start(int(QRandomGenerator::global()->bounded(4)) * 1000);
}

void ZoltPlayerWenCodec::delayedHwDecodeChange()
{
    setEnableHwAccel(hwDecodeWanted());
}

int ZoltPlayerWenCodec::pendingHwDecodeDelayMs() const
{
    return m_hwDecodeTimer.isActive() ? m_hwDecodeTimer.interval() : -1;
}

// ------------------------------------------------------------ SIP intercom

void ZoltPlayerWenCodec::followSipInfo(QObject* sipInfo)
{
    if (m_sipInfo != sipInfo) {
        QObject::disconnect(m_sipConnection);
        m_sipInfo = sipInfo;
        if (sipInfo) {
            const QMetaObject* meta = sipInfo->metaObject();
            const int index = meta->indexOfProperty("talkingChannelID");
            const QMetaProperty property = index >= 0 ? meta->property(index) : QMetaProperty();
            if (property.hasNotifySignal())
                m_sipConnection = connect(sipInfo, property.notifySignal(), this,
                                          metaObject()->method(metaObject()->indexOfSlot("onSipTalkingTargetChanged()")));
        }
    }
    onSipTalkingTargetChanged();
}

void ZoltPlayerWenCodec::onSipTalkingTargetChanged()
{
    const QString target = m_sipInfo ? m_sipInfo->property("talkingChannelID").toString() : QString();
    m_audioGateOpen = isSipPlayer() ? !target.isEmpty() : target.isEmpty();
}
