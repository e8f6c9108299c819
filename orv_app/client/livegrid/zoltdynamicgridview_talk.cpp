// Grid-wide operations on the tiles' players: two-way talk from a camera tile
// (at most one talk in the whole grid) with its status dialog, the ducking of
// live audio while push-to-talk is held, synchronised playback of every
// tile, seeking the active tile and leaving exclusive mode.
//
// A talk object the grid started belongs to it until the object reports its
// end or a failure: the grid releases it then, also after the operator
// stopped it (it is kept in m_stoppingTalks meanwhile), so no microphone or
// upload outlives its talk.
#include "livegrid/zoltdynamicgridview.h"

#include "livegrid/livegridhost.h"

#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"
#include "serverautonomy/qardunsipinfo.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunchannelinfo.h"
#include "sessionbox/ifederatebox.h"
#include "timeline/snapshot/mediasourcehelpers.h"
#include "videoplayer/zoltplayer.h"

#include <QDateTime>
#include <QDebug>
#include <QPointer>
#include <QTime>

namespace {

constexpr qint64 kTalkClickCooldownMs = 1500;
constexpr qint64 kRecentSeekMs = 60000;

bool isFailure(ITwoWayAudioInterface::eTwoWayAudioNotify code)
{
    return code != ITwoWayAudioInterface::eNotifyStreaming && code != ITwoWayAudioInterface::eNotifyUploadEnded &&
           code != ITwoWayAudioInterface::eNotifyVerifyOK && code != ITwoWayAudioInterface::eNotifyInputLevel;
}

std::string latin1(const QString& text)
{
    return text.toLatin1().toStdString();
}

} // namespace

void ZoltDynamicGridView::connectSipInfo()
{
    if (!m_pDataService)
        return;
    if (auto* sip = qobject_cast<QArdunSIPInfo*>(m_pDataService->getSIPInfo()))
        connect(sip, &QArdunSIPInfo::closeAnoterTwoWayAudio, this, &ZoltDynamicGridView::onCloseAnotherTwoWayAudio,
                Qt::UniqueConnection);
}

void ZoltDynamicGridView::onVideoItemTalkingProcess(const QString& id)
{
    qDebug() << "onVideoItemTalkingProcess" << id;
    ZoltDataService* ds = m_pDataService;
    if (!ds)
        return;
    if (m_talkClickTimer.isValid() && m_talkClickTimer.elapsed() < kTalkClickCooldownMs) {
        qDebug().nospace() << "onVideoItemTalkingProcess: ignored, within click cooldown ("
                           << m_talkClickTimer.elapsed() << "ms).";
        return;
    }
    m_talkClickTimer.restart();
    if (m_bTalking || m_pTwoWayAudio) {
        qDebug() << "onVideoItemTalkingProcess: a two-way audio session is already active, stopping it instead of "
                    "starting a new one.";
        invokeDocument("closeTwoWayAudioMsgDialog");
        restoreDuckedLiveAudio();
        stopRunningTalk();
        m_strTalkingChannelID.clear();
        return;
    }
    QArdunChannel* channel = ds->getChannel(id);
    QArdunManufacturerInfo* maker = channel ? channel->manufacturerInfo() : nullptr;
    if (!maker)
        return;
    AutonomyConnectInfo server;
    if (!ds->getAutonomyInfoByChannelID(id, server))
        return;
    const std::string credential = mediaSessionToken(server, ds->getSessionId());
    ITwoWayAudioInterface* talk = CreateTwoWayAudio(credential);
    if (!talk)
        return;
    // The grid may notice the intercom only now (it signs in after the grid).
    connectSipInfo();
    invokeDocument("showTwoWayAudioDialog", id);
    QPointer<ZoltDynamicGridView> self(this);
    talk->SetNotifyCallback(
        [self, talk](ITwoWayAudioInterface::eTwoWayAudioNotify code, int value, ITwoWayAudioInterface*) {
            // The level comes without its sender: the session is named here.
            if (self)
                self->onTwoWayAudioNotify(code, value, talk);
        });
    talk->SetVerbose(GlobalData::instance()->enableDebug());

    std::string host = server.host;
    int port = server.port;
    bool tls = server.useSSL;
    QString prefix = QString::fromStdString(server.webPrefix);
    const QString lid = ds->getAutonomyLidByChannelID(id);
    if (!lid.isEmpty() && ds->shouldRouteAutonomyViaProxy(lid)) {
        host = latin1(ds->ip());
        port = int(ds->port());
        tls = ds->useSSL();
        prefix = ds->formatAutonomyProxyPrefix(lid, prefix);
        qInfo().noquote() << QStringLiteral("[AutonomyProxy] Two-way audio via Center proxy lid=%1 host=%2:%3 prefix=%4")
                                 .arg(lid, ds->ip())
                                 .arg(port)
                                 .arg(prefix);
    }
    talk->Init(latin1(maker->cameraBrand()), latin1(maker->cameraModel()), host, port, server.userName,
               server.password, id.toStdString(), tls, channel->audioOutFormat(), false, std::string(),
               prefix.toStdString(), server.nasOSType == "daros" ? 3 : 0, ds->supportsUrlTokenAuth(),
               ds->proxyConfig());
    LiveGridHost* gridHost = LiveGridHost::instance();
    const bool noise = gridHost->setting("enableNoiseReduction", false).toBool();
    talk->SetNoiseReductionEnabled(noise);
    qInfo() << "Two Way Audio: Noise reduction" << (noise ? "enabled" : "disabled") << "by user setting";
    if (gridHost->setting("enableWalkieTalkie", false).toBool()) {
        // Silence goes out until push-to-talk opens the microphone.
        talk->SetMicTransmitting(false);
        talk->SetPeakLevelMeterEnabled(true);
    }
    m_pTwoWayAudio = talk;
    m_bTalking = true;
    m_strTalkingChannelID = id;
}

void ZoltDynamicGridView::onTwoWayAudioNotify(ITwoWayAudioInterface::eTwoWayAudioNotify code, int value,
                                              ITwoWayAudioInterface* talk)
{
    const bool running = talk && talk == m_pTwoWayAudio;
    if (code == ITwoWayAudioInterface::eNotifyInputLevel) {
        if (running)
            invokeDocument("setTwoWayAudioVolume", value);
        return;
    }
    qDebug() << "onTwoWayAudioNotify:" << int(code) << value
             << " Time:" << QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"));
    const bool ended = code == ITwoWayAudioInterface::eNotifyUploadEnded;
    if (!running) {
        // A talk the grid stopped: gone at its end or failure (no upload ran
        // after a failure, so no end follows). The dialog is another talk's
        // while one runs.
        if (!m_stoppingTalks.contains(talk) || (!ended && !isFailure(code)))
            return;
        m_stoppingTalks.removeAll(talk);
        ReleaseTwoWayAudio(talk);
        if (!m_pTwoWayAudio) {
            restoreDuckedLiveAudio();
            invokeDocument("closeTwoWayAudioMsgDialog");
        }
        return;
    }
    if (code == ITwoWayAudioInterface::eNotifyStreaming) {
        invokeDocument("setTwoWayAudioDialogState", true, 1);
        return;
    }
    if (code == ITwoWayAudioInterface::eNotifyVerifyOK) {
        invokeDocument("setTwoWayAudioDialogState", true, 0);
        return;
    }
    restoreDuckedLiveAudio();
    if (ended)
        invokeDocument("closeTwoWayAudioMsgDialog");
    else
        invokeDocument("setTwoWayAudioDialogState", false, value);
    // Released on a failure too: the capture would stay open, and after an
    // encoder failure a verified upload would run empty for ever.
    m_pTwoWayAudio = nullptr;
    m_bTalking = false;
    ReleaseTwoWayAudio(talk);
}

void ZoltDynamicGridView::stopRunningTalk()
{
    if (ITwoWayAudioInterface* talk = m_pTwoWayAudio) {
        m_pTwoWayAudio = nullptr;
        m_stoppingTalks.append(talk);
        talk->Stop();
    }
    m_bTalking = false;
}

void ZoltDynamicGridView::onVideoItemCloseTalking()
{
    restoreDuckedLiveAudio();
    stopRunningTalk();
    m_strTalkingChannelID.clear();
}

void ZoltDynamicGridView::onCloseAnotherTwoWayAudio()
{
    if (m_strTalkingChannelID.isEmpty() || !m_bTalking)
        return;
    restoreDuckedLiveAudio();
    invokeDocument("closeTwoWayAudioMsgDialog");
    stopRunningTalk();
}

// Only the grid's own talks: the intercom's session and other grids' talks
// stay (releasing every session of the process would leave their owners
// holding freed objects).
void ZoltDynamicGridView::releaseOwnTalks()
{
    if (m_pTwoWayAudio) {
        m_pTwoWayAudio->Stop();
        m_stoppingTalks.append(m_pTwoWayAudio);
    }
    m_pTwoWayAudio = nullptr;
    m_bTalking = false;
    for (ITwoWayAudioInterface* talk : std::as_const(m_stoppingTalks))
        ReleaseTwoWayAudio(talk);
    m_stoppingTalks.clear();
}

void ZoltDynamicGridView::onTwoWayAudioTransmit(bool transmitting, bool suppressSpeakers)
{
    if (m_pTwoWayAudio)
        m_pTwoWayAudio->SetMicTransmitting(transmitting);
    if (!suppressSpeakers)
        return;
    if (!transmitting) {
        restoreDuckedLiveAudio();
        return;
    }
    if (m_bLiveAudioDucked)
        return;
    GlobalData* global = GlobalData::instance();
    m_dSavedAudioVolume = global->audioVolume();
    global->setAudioVolume(0.0);
    m_bLiveAudioDucked = true;
    qInfo() << "Two Way Audio: ducked live-audio playback for push-to-talk (saved volume" << m_dSavedAudioVolume << ")";
}

void ZoltDynamicGridView::restoreDuckedLiveAudio()
{
    if (!m_bLiveAudioDucked)
        return;
    GlobalData::instance()->setAudioVolume(m_dSavedAudioVolume);
    m_bLiveAudioDucked = false;
    qInfo() << "Two Way Audio: restored live-audio playback after push-to-talk (volume" << m_dSavedAudioVolume << ")";
}

// ---------------------------------------------------------------- sync, seek, exclusive

void ZoltDynamicGridView::setAllVideoItemSync(bool isSync)
{
    for (const VideoItemData& entry : std::as_const(m_mapVideoItemData)) {
        if (!entry.pVideoItem)
            continue;
        if (auto* player = qobject_cast<ZoltPlayer*>(entry.pVideoItem->property("player").value<QObject*>()))
            player->setIsSync(isSync);
    }
}

void ZoltDynamicGridView::seekActiveVideoItem(qlonglong seekms, const QString& queryCmdID)
{
    const VideoItemData* entry = findVideoItemData(m_activeVideoItemID);
    QQuickItem* item = entry ? entry->pVideoItem : nullptr;
    if (!item)
        return;
    item->setProperty("seekTimestamp", double(seekms));
    item->setProperty("seekQueryCmdID", queryCmdID);
    QArdunChannel* channel = LiveGridHost::instance()->channel(entry->channelID);
    if (QDateTime::currentMSecsSinceEpoch() - seekms <= kRecentSeekMs && channel) {
        // So close to now the recording may not exist yet.
        const QArdunRecordingStatus* status = channel->recordingStatus();
        const bool recording = status && status->isRecording();
        item->setProperty("noRecording", !recording);
        qDebug() << "seek active video item less than 60 secs. noRecording:" << !recording << recording
                 << entry->channelID;
    }
    qDebug() << "seek to"
             << QDateTime::fromMSecsSinceEpoch(seekms).toString(QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz"))
             << entry->channelID;
    if (auto* player = qobject_cast<ZoltPlayer*>(item->property("player").value<QObject*>()))
        player->seek(seekms);
}

void ZoltDynamicGridView::disableExclusiveMode()
{
    if (!m_exclusiveID.isEmpty())
        setItemExclusive(m_exclusiveID, false, true);
}
