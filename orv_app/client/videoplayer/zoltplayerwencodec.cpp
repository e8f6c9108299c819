/*
 * Drives one engine player for a camera: it builds the source record for a live, RTSP or recorded
 * stream, gives it to the engine and turns play, pause and sound requests into engine calls.
 * createStream() makes the engine objects and applies the first source; DestroyStream() cuts the
 * callbacks and leaves the blocking stop to a thread pool. Source changes also stop the engine on
 * the pool, then a continuation on the GUI thread applies the new source if the player still has
 * the same engine. Flags such as m_stopRunning and m_reopenRunning keep these jobs from
 * overlapping. Server records, rights and tokens come through PlayerDirectory, which can be
 * replaced.
 */
#include "videoplayer/zoltplayerwencodec.h"

#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"
#include "serverdata/failover.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunstreaminfo.h"
#include "sessionbox/ifederatebox.h"
#include "sessionbox/supporttables.h"
#include "settings/zoltsetting.h"
#include "timeline/snapshot/mediasourcehelpers.h"
#include "videoplayer/audioplayer.h"
#include "videoplayer/starttrace.h"
#include "videoplayer/threadhandoff.h"
#include "videoplayer/zoltchannelcontroller.h"
#include "videoplayer/zoltsynccontroller.h"
#include "videoplayer/zoltvideosurface.h"

#include <zplayer/mediaservice.h>
#include <zplayer/mediasourceinfo.h>
#include <zplayer/playerinterfaces.h>
#include <zplayer/zplayer_ids.h>

#include <QCoreApplication>
#include <QDebug>
#include <QMetaMethod>
#include <QQmlEngine>
#include <QQuickWindow>

#include <utility>

#include <cstring>
#include <limits>

using namespace zplayer;

namespace {

// Results used where the engine itself gave none. The top bit is set, so as a signed 32-bit result
// they are negative, and a negative value is how a failed call is recognised here.
constexpr uint kErrPointer = 0xD1000005;
constexpr uint kErrSource = 0xD1000008;
constexpr uint kErrNotSupported = 0xD100000A;

// Raised when an engine player has been created and lowered by the pool job that releases it, so
// it can stay above zero for a while after DestroyStream() has returned. The two sides run on
// different threads, hence the atomic.
std::atomic<int> g_liveEnginePlayers{0};

// Copies text into a fixed record field, cut to fit and zero-terminated.
void setField(char* field, size_t size, const QByteArray& text)
{
    // Clearing the whole field supplies the terminator and leaves no old bytes in a record that is
    // passed on by size. A 512-byte field keeps at most 511 bytes of text. The size must be at
    // least 1, because size - 1 would wrap around for 0.
    std::memset(field, 0, size);
    std::memcpy(field, text.constData(), std::min(size - 1, size_t(text.size())));
}

// The data service's answers.
class DataServiceDirectory final : public PlayerDirectory {
public:
    bool autonomyInfoByChannelID(const QString& channelId, AutonomyConnectInfo* info) override
    {
        IFederateBox* box = ZoltDataService::instance()->federateBox();
        // The box reports success as 0, so the comparison turns its answer into a bool. Having no
        // box counts as having no record.
        return box && box->GetAutonomyInfoByChannelID(channelId.toStdString(), info) == 0;
    }
    QArdunChannel* channel(const QString& channelId) override
    {
        return ZoltDataService::instance()->channelTable().value(channelId);
    }
    // The lid by which the Center knows the server that serves the channel
    // (its spare's while taken over): the key of its route and proxy path.
    QString autonomyNameByChannelID(const QString& channelId) override
    {
        return ZoltDataService::instance()->getAutonomyLidByChannelID(channelId);
    }
    bool shouldRouteAutonomyViaProxy(const QString& routeKey) override
    {
        return ZoltDataService::instance()->shouldRouteAutonomyViaProxy(routeKey);
    }
    // One answer for the whole session, so the channel id is ignored here; another directory may
    // decide per channel.
    bool isChannelInVodiz(const QString&) override { return ZoltDataService::instance()->isVodiz(); }
    QString centerHost() override { return ZoltDataService::instance()->ip(); }
    uint16_t centerPort() override { return uint16_t(ZoltDataService::instance()->port()); }
    bool centerUseSsl() override { return ZoltDataService::instance()->useSSL(); }
    bool channelRights(const QString& channelId, bool* live, bool* playback) override
    {
        // With no right known for the channel this returns false and leaves both outputs as they
        // were, so a caller must not read them in that case.
        QArdunAccessRight* rights = ZoltDataService::instance()->accessright();
        QArdunChannelRight* right = rights ? rights->getArdunChannelRight(channelId) : nullptr;
        if (!right)
            return false;
        *live = right->videoRight();
        *playback = right->playbackRight();
        return true;
    }
    bool isArchiveEdition() override { return ZoltDataService::instance()->isKeldrum(); }
    bool spareServingChannelAt(const QString& channelId, qint64 timeMs,
                               ArdunAgentData::FailoverHistoryEntry* out) override
    {
        return ZoltDataService::instance()->getSpareInfoByChannelID(channelId, timeMs, *out);
    }
    bool spareServerRecord(const QString& spareId, AutonomyConnectInfo* out) override
    {
        // Spares are listed by their guid; a direct record by its key.
        IFederateBox* box = ZoltDataService::instance()->federateBox();
        // The lookup by guid goes first and the one by key runs only if it fails. An empty id or a
        // missing box ends the search before either of them.
        return !spareId.isEmpty() && box &&
               (box->GetAutonomyInfoByGuid(spareId.toStdString(), out) == 0 ||
                ZoltDataService::instance()->getAutonomyInfo(spareId, *out));
    }
    void watchFisheyeSupportTable(ZoltPlayerWenCodec* player) override
    {
        // Queued, so the update runs from the player's event loop and not inside the service's
        // emit. With the player as receiver, Qt drops the connection when the player is deleted.
        QObject::connect(ZoltDataService::instance(), &ZoltDataService::fisheyeSupportTableChanged, player,
                         &ZoltPlayerWenCodec::updateFisheyeConfig, Qt::QueuedConnection);
    }
    QString sessionToken() override { return ZoltDataService::instance()->getSessionId(); }
    bool isCenterSession() override { return ZoltDataService::instance()->isFederate(); }
    int nasOSType() override { return ZoltDataService::instance()->nasOSType(); }
    void watchSessionToken(ZoltPlayerWenCodec* player) override
    {
        QObject::connect(ZoltDataService::instance(), &ZoltDataService::sidChanged, player,
                         &ZoltPlayerWenCodec::onSidChangeNotify, Qt::QueuedConnection);
    }
    void watchSipInfo(ZoltPlayerWenCodec* player) override
    {
        ZoltDataService* ds = ZoltDataService::instance();
        QObject::connect(ds, &ZoltDataService::sipInfoCahnged, player, [player, ds] { player->followSipInfo(ds->sipInfo()); });
        // The connection above reports later changes only; this call gives a new player the state
        // as it is now.
        player->followSipInfo(ds->sipInfo());
    }
    bool fisheyeParam(const QString& channelId, const QSize& size, FisheyeDewarpParam* out) override
    {
        return ZoltDataService::instance()->getFisheyeParam(channelId, uint(size.width()), uint(size.height()), out);
    }
    bool projectionParam(const QString& channelId, uint mode, const QSize& size, ProjectionParam* inOut) override
    {
        return ZoltDataService::instance()->getProjectionParam(channelId, mode, uint(size.width()), size.height(),
                                                               inOut);
    }
};

std::atomic<PlayerDirectory*> g_directory{nullptr};

mediasource::CenterEndpoint centerOf(PlayerDirectory* directory)
{
    return {directory->centerHost(), directory->centerPort(), directory->centerUseSsl()};
}

} // namespace

// The default for a directory without failover data: no spare served the channel, so playback
// stays with the channel's own server.
bool PlayerDirectory::spareServingChannelAt(const QString&, qint64, ArdunAgentData::FailoverHistoryEntry*)
{
    return false;
}

bool PlayerDirectory::spareServerRecord(const QString&, AutonomyConnectInfo*)
{
    return false;
}

// A directory that does not know about rights permits both live and playback; one that does know
// them has to override this.
bool PlayerDirectory::channelRights(const QString&, bool* live, bool* playback)
{
    *live = true;
    *playback = true;
    return true;
}

PlayerDirectory* PlayerDirectory::current()
{
    // Built on the first call, and C++ guarantees that this happens once even if two threads
    // arrive together.
    static DataServiceDirectory dataService;
    // Read once into a local, so that a setCurrent() on another thread cannot change the pointer
    // between the test and the return.
    PlayerDirectory* set = g_directory.load();
    return set ? set : &dataService;
}

// Null goes back to the data service. The pointer is not owned, so the directory must stay alive
// until it has been replaced and nobody is still using what current() returned.
void PlayerDirectory::setCurrent(PlayerDirectory* directory)
{
    g_directory = directory;
}

// The engine's view of a player: one counted object that the engine holds
// (event sink and stream sink). Callbacks run under a shared lock; detach()
// takes it exclusively, so it returns only after every callback in flight has
// left the player, and later callbacks find no player.
class EngineCallbackForwarder final : public IQMediaEvent, public IQMediaPlayerStreamSink2 {
public:
    explicit EngineCallbackForwarder(ZoltPlayerWenCodec* player) : m_player(player) {}

    void detach()
    {
        // Blocks until the callbacks that hold the shared lock have returned. It must not be
        // called from inside such a callback: the mutex is not recursive, and the thread would
        // wait for itself.
        std::unique_lock lock(m_mutex);
        m_player = nullptr;
    }

    ZRESULT QueryInterface(const ZIID* iid, void** out) override
    {
        if (!iid || !out)
            return ZRESULT(kErrPointer);
        // A request for IQUnknown gets the IQMediaEvent base, so the same pointer comes back each
        // time. COM-style code compares that pointer to find out whether two interfaces belong to
        // one object.
        if (*iid == IQMediaEvent::kIid || *iid == IQUnknown::kIid)
            *out = static_cast<IQMediaEvent*>(this);
        else if (*iid == IQMediaPlayerStreamSink2::kIid)
            *out = static_cast<IQMediaPlayerStreamSink2*>(this);
        else {
            *out = nullptr;
            return ZRESULT(0xD1000004);
        }
        // The caller receives a reference of its own and has to give it back with Release().
        AddRef();
        return 0;
    }
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override
    {
        // The new count is kept in a local because the object may be gone after the delete below,
        // and because another thread could change the counter between the decrement and a second
        // read.
        const uint32_t left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

    ZRESULT OnEvent(IQUnknown*, uint32_t id, const void* data, uint64_t) override
    {
        // The lock is shared, so events, pictures and sound can be delivered at the same time from
        // different threads; only detach() shuts them out.
        std::shared_lock lock(m_mutex);
        if (m_player)
            m_player->onEngineEvent(id, data);
        // A detached player is no error for the engine: the event is dropped and success is
        // returned.
        return 0;
    }
    ZRESULT OnVideoSample(IQMediaSample* sample) override
    {
        std::shared_lock lock(m_mutex);
        if (m_player)
            m_player->onEngineVideoSample(sample);
        return 0;
    }
    ZRESULT OnAudioSample(IQMediaSample* sample) override
    {
        std::shared_lock lock(m_mutex);
        if (m_player)
            m_player->onEngineAudioSample(sample);
        return 0;
    }
    ZRESULT NegotiateVideoDecodeConfig(const MediaFrameInfo* info, int32_t* hwaccelId, uint32_t* singleThread) override
    {
        if (!info || !hwaccelId || !singleThread)
            return ZRESULT(kErrPointer);
        std::shared_lock lock(m_mutex);
        // The sign of the height is dropped, so -1080 is passed on as 1080. With no player
        // attached, the two outputs keep the values the engine put there.
        if (m_player)
            m_player->onNegotiateVideoDecodeConfig(info->inputMediaType, uint32_t(std::abs(info->height)), hwaccelId,
                                                   singleThread);
        return 0;
    }

private:
    // Private, so the object can be destroyed through Release() only, when the last holder has let
    // go.
    ~EngineCallbackForwarder() = default;
    // Starts at 1 for the reference of its creator, which DestroyStream() gives back. References
    // taken by the engine keep the object alive beyond that.
    std::atomic<uint32_t> m_refs{1};
    std::shared_mutex m_mutex;
    ZoltPlayerWenCodec* m_player;
};

ZoltPlayerWenCodec::ZoltPlayerWenCodec(QObject* parent) : ZoltPlayer(parent)
{
    m_clock.start();
    ZoltChannelController::instance();
    // Created without a parent because Qt refuses to move an object that has one to another
    // thread. The destructor therefore has to delete it explicitly.
    m_audioPlayer = new AudioPlayer;
    // Without an audio thread the audio player stays on this one. Calls to it are posted, so the
    // same code works in both cases.
    if (QThread* audioThread = GlobalData::instance()->audioThread())
        m_audioPlayer->moveToThread(audioThread);
    // The sink cannot play the stream's format: stop decoding audio. The
    // output device changed: decode again, the next sample opens a new sink.
    connect(m_audioPlayer, &AudioPlayer::audioError, this, &ZoltPlayerWenCodec::onAudioError);
    connect(m_audioPlayer, &AudioPlayer::audioOutputDeviceChanged, this,
            &ZoltPlayerWenCodec::onAudioOutputDeviceChanged);
    connect(this, &ZoltPlayer::hasAudioChanged, this, &ZoltPlayerWenCodec::onHasAudioChanged);
    connect(ZoltSetting::instance(), &ZoltSetting::enableAntiAliasingChanged, this,
            &ZoltPlayerWenCodec::onEnableAntiAliasingChanged);
    m_enableHwAccel = ZoltSetting::instance()->property("defaultUseHwaccel").toBool();
    // Read by the decoder thread for every sound sample: kept here as a copy.
    m_cameraNoiseReduction = ZoltSetting::instance()->enableCameraNoiseReduction();
    connect(ZoltSetting::instance(), &ZoltSetting::enableCameraNoiseReductionChanged, this,
            [this] { m_cameraNoiseReduction = ZoltSetting::instance()->enableCameraNoiseReduction(); });
    m_statisticsTimer.setInterval(1000);
    connect(&m_statisticsTimer, &QTimer::timeout, this, &ZoltPlayerWenCodec::statisticsStep);
    // The dropping state ends 2 s after the last start of this timer, since starting a running
    // single-shot timer begins its interval again.
    m_droppingTimer.setSingleShot(true);
    m_droppingTimer.setInterval(2000);
    connect(&m_droppingTimer, &QTimer::timeout, this, [this] { setIsDroppingFrame(false); });
    m_eosRetryTimer.setSingleShot(true);
    connect(&m_eosRetryTimer, &QTimer::timeout, this, &ZoltPlayerWenCodec::onEosRetryTimerFired);
    m_overSpeedTimer.setSingleShot(true);
    m_overSpeedTimer.setInterval(4000);
    connect(&m_overSpeedTimer, &QTimer::timeout, this, [this] {
        // Tested again when the timer fires, because the player may have left its sync group
        // during the 4 s.
        if (m_isSync && syncController())
            syncController()->seekToSlowestPlayer();
    });
    // Shared by the two signals below. A stopped player and one in playback need no action: they
    // read the current values when they next open a live source.
    auto relive = [this] {
        if (running() && streamMode() == Live)
            updateSourceInfo(false);
    };
    connect(this, &ZoltPlayer::streamIdChanged, this, relive);
    // The direct connection runs the update before the emit returns, on the emitting thread. The
    // update touches GUI state, so the signal has to come from the GUI thread.
    connect(this, &ZoltPlayer::networkSettingChanged, this, relive, Qt::DirectConnection);
    connect(this, &ZoltPlayer::streamModeChanged, this, [this] {
        // Only live players are balanced: one that leaves live mode leaves
        // the balancer at once, not at its next video format.
        if (streamMode() != Live)
            ZoltChannelController::instance()->removeChannel(this);
        // A seek that switches to playback re-opens the source itself.
        if (!running() || m_switchingFromSeek)
            return;
        if (streamMode() == Live) {
            updateSourceInfo(true);
            return;
        }
        // The waiting state is set up before the reopen starts, so that the user sees connecting
        // and buffering while the engine's stop is still running on the pool.
        setConnectState(Connecting);
        setIsPlaybackPendingFirstFrame(true);
        setErrorReason(ErrorReasonNone);
        // A recording chosen from live mode starts to play once it is ready, even if the live
        // picture had been paused.
        m_playStateBeforeSeek = Playing;
        m_seekTarget = startTimeMs();
        setIsSeeking(true);
        setSupportGOP(false);
        setGopCount(0);
        m_gopCounter = 0;
        setIsBuffering(true);
        reopenPlaybackSourceAsync();
    });
    // Fisheye: a new size or support table pushes the dewarp values again, a
    // new lens code chooses the dewarp method (queued: the frames' values
    // arrive from the decoder thread through the event loop).
    connect(this, &ZoltPlayer::resolutionChanged, this, &ZoltPlayerWenCodec::updateFisheyeConfig, Qt::QueuedConnection);
    connect(this, &ZoltPlayer::fisheyeTypeChanged, this, &ZoltPlayerWenCodec::onFisheyeTypeChanged,
            Qt::QueuedConnection);
    PlayerDirectory::current()->watchFisheyeSupportTable(this);
    PlayerDirectory::current()->watchSessionToken(this);
    // The SIP intercom's talk gates the sound; the hardware-decoding setting
    // switches decoding off at once, on after a spread-out delay.
    PlayerDirectory::current()->watchSipInfo(this);
    connect(this, &ZoltPlayer::isSipPlayerChanged, this, &ZoltPlayerWenCodec::onSipTalkingTargetChanged);
    m_hwDecodeTimer.setSingleShot(true);
    connect(&m_hwDecodeTimer, &QTimer::timeout, this, &ZoltPlayerWenCodec::delayedHwDecodeChange);
    connect(ZoltSetting::instance(), &ZoltSetting::defaultUseHwaccelChanged, this,
            &ZoltPlayerWenCodec::onDefaultUseHwaccelChanged);
    // A new limit on hardware decoders can change the decision for this player just as the setting
    // itself can, so both lead to the same slot.
    connect(ZoltSetting::instance(), &ZoltSetting::maxHwAccelCountChanged, this,
            &ZoltPlayerWenCodec::onDefaultUseHwaccelChanged);
    // Live streams use neither the recorded stream id nor the recording type, so this and the next
    // handler act in playback only. The recording is opened again at startTimeMs().
    connect(this, &ZoltPlayer::playbackStreamIdChanged, this, [this] {
        if (running() && streamMode() == Playback)
            updateSourceInfo(false);
    });
    connect(this, &ZoltPlayer::recordingTypeChanged, this, [this] {
        if (running() && streamMode() == Playback)
            updateSourceInfo(false);
    });
    connectMtsTriggers();
}

ZoltPlayerWenCodec::~ZoltPlayerWenCodec()
{
    // Done first, so that the balancer does not go on working with a player that is being taken
    // apart.
    ZoltChannelController::instance()->removeChannel(this);
    // Returns at once if no stream is running. Otherwise the engine's stop outlives this object:
    // the pool job holds the engine pointers itself, and its continuation finds the player gone
    // through a QPointer.
    DestroyStream();
    // The audio player may live in the audio thread, so that thread's event loop deletes it and
    // not this destructor.
    m_audioPlayer->deleteLater();
}

void ZoltPlayerWenCodec::setOutput(ZoltVideoSurface* surface)
{
    // Setting the same surface again keeps its connections, and the unique connections below then
    // add no second set.
    if (ZoltVideoSurface* previous = output(); previous && previous != surface) {
        disconnect(previous, &QObject::destroyed, this, &ZoltPlayerWenCodec::onOutputDestroyed);
        disconnect(previous, &ZoltVideoSurface::textureUploaded, this, &ZoltPlayerWenCodec::onFrameUploaded);
    }
    // A decoder thread may be waiting for the old surface to report an upload. Its signal has just
    // been disconnected, so the waiter is woken here.
    releaseUploadWaiters();
    ZoltPlayer::setOutput(surface);
    if (surface) {
        // UniqueConnection works for member functions only, so these slots cannot be turned into
        // lambdas without losing the protection against double connections.
        connect(surface, &QObject::destroyed, this, &ZoltPlayerWenCodec::onOutputDestroyed, Qt::UniqueConnection);
        // Thread-safe: wherever the surface reports from, the waiter goes on.
        connect(surface, &ZoltVideoSurface::textureUploaded, this, &ZoltPlayerWenCodec::onFrameUploaded,
                Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
    }
    // The gate is shared with code that takes the same mutex, so it is replaced under the lock,
    // after the surface itself has been changed.
    QMutexLocker lock(&m_gateMutex);
    m_outputGate = surface ? surface->gate() : nullptr;
}

void ZoltPlayerWenCodec::onOutputDestroyed()
{
    // The signal comes from the QObject destructor, when the surface's own part is already gone.
    // Nothing may be called on it here; waking the waiters and dropping the references is all that
    // is left to do.
    releaseUploadWaiters();
    ZoltPlayer::setOutput(nullptr);
    QMutexLocker lock(&m_gateMutex);
    m_outputGate.reset();
}

void ZoltPlayerWenCodec::onAudioError()
{
    // The engine goes on without decoding sound until something asks again: a change of output
    // device, of the enabled or analyze state, or a new source.
    enableSDKAudio(false);
}

void ZoltPlayerWenCodec::onAudioOutputDeviceChanged()
{
    if (!running())
        return;
    qInfo().noquote() << m_channelID << "audio output device changed, re-enabling SDK audio";
    // Either reason is enough to decode: the sound is enabled for this player, or analyzeWanted()
    // is true although the player is silent.
    enableSDKAudio(audioEnabled() || analyzeWanted());
}

void ZoltPlayerWenCodec::onHasAudioChanged()
{
    // Nobody listens: the engine need not decode the sound.
    if (hasAudio() && !audioEnabled() && !analyzeWanted())
        enableSDKAudio(false);
}

void ZoltPlayerWenCodec::onEnableAntiAliasingChanged()
{
    // A picture decoded at a reduced size is drawn again with the new
    // smoothing from the next frame on.
    ZoltVideoSurface* surface = output();
    // A surface without the downScale property yields an invalid value, which converts to 0, so
    // its picture is left alone.
    if (surface && surface->property("downScale").toInt() > 1)
        surface->releaseMediaSample();
}

// Call this on each change of source. hasAudio() then turns true again with the new source's first
// sound, which gives onHasAudioChanged() another chance to switch off decoding that nobody needs.
void ZoltPlayerWenCodec::forgetStreamAudio()
{
    // Until its first sound a new source is not known to carry any.
    m_audioSource.fetch_add(1);
    setHasAudio(false);
}

void ZoltPlayerWenCodec::setAnalyzeWanted(bool wanted)
{
    if (m_analyzeWanted.load() == wanted)
        return;
    // Stored before setAudioDecoding() is called, because that method reads it to decide.
    m_analyzeWanted.store(wanted);
    qDebug().noquote() << m_channelID << "setAnalyzeWanted" << wanted << "audioEnabled" << audioEnabled();
    // Off again: the engine keeps decoding only for the cell's own sound.
    setAudioDecoding();
}

// ------------------------------------------------------------ life cycle

int ZoltPlayerWenCodec::liveEnginePlayers()
{
    return g_liveEnginePlayers.load();
}

// A failure is logged and not returned, so this suits settings a stream can do without. Where a
// failure must end the creation, createStream() calls SetValue() itself and tests the result.
void ZoltPlayerWenCodec::setEngineValue(int32_t id, const void* data, uint32_t size, const char* what)
{
    // Without an engine player the value is dropped and not remembered, so createStream() and
    // applyMediaSource() have to send the current values again.
    if (!m_store)
        return;
    const ZRESULT hr = m_store->SetValue(id, data, size);
    if (ZFAILED(hr))
        qWarning().noquote() << m_channelID << "engine property" << id << what
                             << QStringLiteral("failed: 0x%1").arg(uint(hr), 8, 16, QLatin1Char('0'));
}

void ZoltPlayerWenCodec::onSidChangeNotify()
{
    if (!running() || !m_store)
        return;
    PlayerDirectory* directory = PlayerDirectory::current();
    const char* kind = nullptr;
    if (directory->isCenterSession()) {
        AutonomyConnectInfo info;
        // In a Center session the token is renewed for server types 1, 3 and 5. A channel on a
        // server of type 2, for example, leaves here and keeps the token from its source record.
        if (!directory->autonomyInfoByChannelID(m_channelID, &info) ||
            (info.serverType != 1 && info.serverType != 3 && info.serverType != 5))
            return;
        kind = "center";
    } else if (directory->nasOSType() == 3) {
        kind = "daros";
    } else {
        return;
    }
    // The engine percent-encodes the token into the request itself (a space
    // goes out as "%20"), as it does with the token of the first request;
    // encoding it here as well would send "%2520", a token the server does
    // not know.
    char token[512] = {};
    setField(token, sizeof token, directory->sessionToken().toLocal8Bit());
    // Called directly and not through setEngineValue(), because the result is logged after a
    // success too.
    const ZRESULT hr = m_store->SetValue(MP_PROP_AUTH_TOKEN, token, sizeof token);
    qInfo().noquote() << QStringLiteral("%1 update wencodec token result:").arg(QLatin1String(kind))
                      << QStringLiteral("%1").arg(uint(hr), 8, 16, QLatin1Char('0')) << m_channelID;
}

// Works through the steps with one result code: a failure skips the later steps, and
// DestroyStream() then takes down whatever had been made. Asking again while a stream is running
// has no effect.
void ZoltPlayerWenCodec::createStream()
{
    if (running())
        return;
    // The previous engine player is still stopping on the pool. The request is only noted, and the
    // continuation of that stop calls this method again.
    if (m_stopRunning) {
        m_createQueued = true;
        return;
    }
    PlayerDirectory* directory = PlayerDirectory::current();
    if (m_rtspURL.isEmpty()) {
        AutonomyConnectInfo info;
        if (!directory->autonomyInfoByChannelID(m_channelID, &info)) {
            qWarning().noquote() << "no autonomy info for" << m_channelID;
            return;
        }
        // Without a session id no stream is opened. The Error state keeps the display from staying
        // on Connecting, and the reason is reset so that an earlier timeout is not shown as the
        // cause.
        if (info.sid.empty()) {
            qWarning().noquote() << QStringLiteral("Cannot create stream: autonomy credential is empty channel=%1 "
                                                   "autonomy=%2 server_type=%3 os_type=%4 prefix=%5 "
                                                   "credential_source=%6 token_len=0")
                                        .arg(m_channelID, QString::fromStdString(info.serverKey))
                                        .arg(info.serverType)
                                        .arg(QString::fromStdString(info.nasOSType),
                                             QString::fromStdString(info.webPrefix),
                                             QString::fromStdString(info.loginKind));
            setErrorReason(ErrorReasonNone);
            setConnectState(Error);
            return;
        }
    }
    setIsTookover(false);
    // Set before the engine exists, because DestroyStream() returns at once while this is false
    // and would then leave a half-made engine player behind after a failure below.
    m_running = true;
    // The marks are per stream: clearing them lets each start stage be traced once more.
    m_startTraceMarks = 0;
    traceStart(1u, "player");

    uint result = 0;
    IQMediaService* service = GlobalData::instance()->mediaService();
    void* out = nullptr;
    const ZRESULT created =
        service ? service->CreateInstance(&CLSID_MediaPlayer2, &IQMediaPlayer2::kIid, &out) : ZRESULT(kErrPointer);
    if (ZFAILED(created) || !out) {
        qWarning() << "Create QMediaPlayer instance fail";
        result = uint(created);
    } else {
        m_engine = static_cast<IQMediaPlayer2*>(out);
        // Counted as soon as it exists. The pool job of DestroyStream() takes it off again, on the
        // failure path as well.
        ++g_liveEnginePlayers;
        void* store = nullptr;
        void* control = nullptr;
        if (ZFAILED(m_engine->QueryInterface(&IQPropertyStore::kIid, &store)) ||
            ZFAILED(m_engine->QueryInterface(&IQMediaPlayerStreamControl::kIid, &control)))
            result = kErrPointer;
        // Stored even if one of the two queries failed, so that DestroyStream() can release the
        // reference the other one returned.
        m_store = static_cast<IQPropertyStore*>(store);
        m_streamControl = static_cast<IQMediaPlayerStreamControl*>(control);
    }
    if (result == 0) {
        uint32_t serial = 0;
        const ZRESULT hr = m_store->GetValue(MP_PROP_INSTANCE_NUMBER, &serial, sizeof serial);
        qInfo().noquote() << m_channelID << QStringLiteral("with player serial id: 0x%1").arg(serial, 0, 16)
                          << QStringLiteral("hr:%1").arg(uint(hr), 0, 16);
        m_forwarder = new EngineCallbackForwarder(this);
        // One forwarder serves as both sinks and is passed by its IQMediaEvent base; the stream
        // sink interface can be had from it through QueryInterface().
        m_engine->SetEvent(static_cast<IQMediaEvent*>(m_forwarder));
        m_engine->SetStreamSink(static_cast<IQMediaEvent*>(m_forwarder));

        // No hardware-acceleration checker yet: software decoding.
        setEnableHwAccel(false);
        m_hwAccelId = HWACCEL_SW;
        setEngineValue(MP_PROP_VIDEO_DECODE_HWACCEL_ID, &m_hwAccelId, sizeof m_hwAccelId, "hwaccel");

        // Zero-initialised, so the handle stays 0 when there is no surface or the surface is not
        // in a window yet.
        HwDeviceValue device{};
        setField(device.device, sizeof device.device,
                 GlobalData::instance()->getHwDeviceIndex(m_screenName).toLatin1());
        if (ZoltVideoSurface* surface = output(); surface && surface->window())
            device.handle = uint64_t(surface->window()->winId());
        setEngineValue(MP_PROP_VIDEO_DECODE_HWACCEL_DEVICE, &device, sizeof device, "hwdevice");
        // Unlike the settings before it, this one must succeed: a failure here ends the creation
        // of the stream.
        const int32_t priority = THREAD_PRIORITY_LEVEL_NORMAL;
        if (ZFAILED(m_store->SetValue(MP_PROP_VIDEO_DECODE_PRIORITY, &priority, sizeof priority)))
            result = kErrSource;
    }
    if (result == 0) {
        const QVariant buffer = ZoltSetting::instance()->property("liveBufferLength");
        if (buffer.isValid()) {
            int64_t cache = buffer.toLongLong();
            // With a setting of 300 the cache is 300 and the upper limit 3300. High-latency mode
            // raises the cache to 1000 and the limit to 4000; a setting of 2000 is already above
            // that floor and stays as it is.
            if (m_highLatencyMode)
                cache = std::max<int64_t>(cache, 1000);
            const int64_t max = cache + 3000;
            setEngineValue(MP_PROP_LIVE_MAX_CACHE_BUFFER, &cache, sizeof cache, "live cache");
            setEngineValue(MP_PROP_LIVE_MAX_BUFFER, &max, sizeof max, "live buffer");
        }
        updateMtsInfo();
        // A brand-new engine player: its Stop returns at once.
        m_engine->Stop();
        // The second flag matters for recordings only: they are opened and paused while they
        // buffer. A live source is started inside applyMediaSource() itself.
        result = applyMediaSource(false, true);
    }
    if (result != 0) {
        qWarning().noquote() << "fail to create stream" << QStringLiteral("0x%1").arg(result, 8, 16, QLatin1Char('0'));
        DestroyStream();
        return;
    }
    GlobalData::instance()->recordPlayer(this, false);
    // Remembers that the player was entered in the record, so that DestroyStream() after a failed
    // creation does not try to remove an entry that was never made.
    m_inPlayerRecord = true;
    // Through the player's own setter: the engine decodes audio from now on.
    setAudioEnabled(true);
    if (m_isSync && syncController())
        syncController()->registerPlayer(this);
    m_statisticsTimer.start();
}

void ZoltPlayerWenCodec::traceStart(unsigned bit, const char* stage)
{
    // fetch_or() returns the bits from before, so a stage is marked once even if two threads reach
    // it together. With marks 1 and bit 2, the old value 1 has no bit 2: the stage is traced and
    // the marks become 3. While tracing is off no bit is set.
    if (videoplayer::starttrace::enabled() && !(m_startTraceMarks.fetch_or(bit) & bit))
        videoplayer::starttrace::mark(m_channelID, stage);
}

// Resets the GUI side and cuts the callbacks here, then leaves the blocking stop to the pool.
// Until that has ended m_stopRunning is true, createStream() queues its request and
// detachAndDeleteLater() waits.
void ZoltPlayerWenCodec::DestroyStream()
{
    if (!running())
        return;
    // Cleared first, so that handlers of the signals emitted below see a stopped player and do not
    // open a source again.
    m_running = false;
    if (std::exchange(m_inPlayerRecord, false))
        GlobalData::instance()->recordPlayer(this, true);
    m_createQueued = false;
    // A reopen job still on the pool finds this false, or finds another engine, and then does no
    // more than release its reference.
    m_reopenRunning = false;
    m_reopenQueued = false;
    m_pauseAfterReopen = false;
    m_switchingFromSeek = false;
    setIsPlaybackPendingFirstFrame(false);
    setIsSeeking(false);
    forgetStreamAudio();
    m_statisticsTimer.stop();
    if (syncController())
        syncController()->unregisterPlayer(this);
    requestFisheyeReinit();
    // Posted because the audio player may live in another thread. The lambda copies the pointer,
    // so it needs nothing from this object when it runs.
    videoplayer::postTo(m_audioPlayer, [audio = m_audioPlayer] { audio->releaseAudioOutput(); });
    m_playState = Stop;
    // Creation failed before there was an engine. Nothing has to be stopped on the pool, so
    // m_stopRunning stays false and a new createStream() can start at once.
    if (!m_engine) {
        if (m_forwarder)
            m_forwarder->Release();
        m_forwarder = nullptr;
        return;
    }
    qInfo().noquote() << m_channelID << "DestroyStream SetEvent(nullptr)";
    // A decoder thread waiting for an upload goes on, and waits no more.
    releaseUploadWaiters();
    // A frame callback that waits for an upload holds the shared lock which detach() below needs
    // exclusively. Without this pause a new wait could begin after the wake-up above and hold up
    // the GUI thread.
    UploadWaitPause noUploadWait(this);
    // Callbacks in flight finish here; none reaches the player afterwards.
    if (m_forwarder) {
        // Detached before the reference is given back: the engine still holds the forwarder and
        // may call it until the sinks have been cleared.
        m_forwarder->detach();
        m_forwarder->Release();
        m_forwarder = nullptr;
    }
    // No frame reaches the player any more: none waits for its upload.
    releaseUploadWaiters();
    m_engine->SetEvent(nullptr);
    m_engine->SetStreamSink(nullptr);
    if (m_streamControl)
        m_streamControl->SetVideoDecoderTrafficControl(nullptr);
    // The pointers move to the pool job and the members become null, so GUI code that tests for an
    // engine finds none from here on, while the job alone gives these references back.
    IQMediaPlayer2* engine = std::exchange(m_engine, nullptr);
    IQPropertyStore* store = std::exchange(m_store, nullptr);
    IQMediaPlayerStreamControl* control = std::exchange(m_streamControl, nullptr);
    m_stopRunning = true;
    // The continuation is made here, on the GUI thread: the guard is made,
    // read and dropped there only; the pool job just moves it on.
    QPointer<ZoltPlayerWenCodec> self(this);
    auto done = videoplayer::HandOff([self] {
        if (!self)
            return;
        qInfo().noquote() << self->m_channelID << "DestroyStream async Stop end";
        self->m_stopRunning = false;
        // A pending delete goes before a pending create, so a player that was given away does not
        // start again. The delay is counted from here, after the stop.
        if (self->m_deleteQueued) {
            self->m_deleteQueued = false;
            QTimer::singleShot(self->m_deleteDelayMs, self.data(), &QObject::deleteLater);
        } else if (std::exchange(self->m_createQueued, false)) {
            self->createStream();
        }
    });
    // The job captures the raw interfaces and not the player, which may be deleted while Stop()
    // blocks. The references moved here keep the engine alive until the last Release().
    videoplayer::startOnPool([engine, store, control, done = std::move(done)]() mutable {
        engine->Stop();
        if (store)
            store->Release();
        if (control)
            control->Release();
        engine->Release();
        --g_liveEnginePlayers;
        // Posted to the application object, which outlives the player, so the continuation is
        // delivered on the GUI thread even when the player no longer exists.
        videoplayer::postTo(QCoreApplication::instance(), std::move(done));
    });
    qInfo().noquote() << m_channelID << "DestroyStream async Stop scheduled";
}

void ZoltPlayerWenCodec::detachAndDeleteLater(int delayMs)
{
    // With a parent, the player would be deleted together with that parent and not after the delay
    // asked for.
    setParent(nullptr);
    dropQmlState();
    // Keeps the QML garbage collector from deleting the player before the timer does.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    if (running())
        DestroyStream();
    const int delay = std::max(0, delayMs);
    // Tested after DestroyStream(), which sets this flag. While the stop is still running, its
    // continuation schedules the deletion, so the delay starts later.
    if (m_stopRunning) {
        m_deleteQueued = true;
        m_deleteDelayMs = delay;
        return;
    }
    QTimer::singleShot(delay, this, &QObject::deleteLater);
}

// The operator's or the sync group's play and pause: asked while a seek
// still buffers, they replace the play state the seek's end would resume.
bool ZoltPlayerWenCodec::play()
{
    if (!playEngine())
        return false;
    // Noted only after the engine player accepted the request, so a refused play does not change
    // what the end of a seek resumes.
    keepAskedStateForSeekEnd(Playing);
    return true;
}

bool ZoltPlayerWenCodec::pause()
{
    if (!pauseEngine())
        return false;
    keepAskedStateForSeekEnd(Paused);
    return true;
}

void ZoltPlayerWenCodec::keepAskedStateForSeekEnd(PlayState state)
{
    // Outside buffering no end of a seek is pending that could overwrite the asked state, so there
    // is nothing to keep.
    if (!isBuffering() || m_playStateBeforeSeek == state)
        return;
    qInfo().noquote() << m_channelID << "play state asked while buffering; the seek ends"
                      << (state == Playing ? "playing" : "paused");
    m_playStateBeforeSeek = state;
}

bool ZoltPlayerWenCodec::playEngine()
{
    if (!isModePermitted(streamMode()) || !m_engine)
        return false;
    // The engine is being stopped for a new source. The reopen ends by playing unless a pause was
    // asked for, so clearing that flag fulfils this request without an engine call.
    if (m_reopenRunning) {
        qInfo().noquote() << m_channelID << "play() deferred: playback source reopen in progress";
        m_pauseAfterReopen = false;
        return true;
    }
    if (m_playState == Playing)
        return true;
    // Held until the method returns, so that the decoder thread does not wait for an upload while
    // the engine call is running.
    UploadWaitPause noUploadWait(this);
    const ZRESULT hr = m_engine->Play(0);
    if (ZFAILED(hr))
        return false;
    traceStart(2u, "play");
    m_delayMeter.restart();
    m_statisticsTimer.start();
    // Changed only after the engine accepted the call, so a failed Play() leaves the shown state
    // as it was.
    m_playState = Playing;
    emit playStateChanged();
    setIsSeeking(false);
    return true;
}

bool ZoltPlayerWenCodec::pauseEngine()
{
    if (!isModePermitted(streamMode())) {
        qInfo() << "No permission to pause player.";
        return false;
    }
    if (!m_engine)
        return false;
    // The engine is being stopped on the pool for its new source: paused
    // after that stop it would keep its old stream player and refuse the
    // new source. The reopen ends paused instead.
    if (m_reopenRunning) {
        qInfo().noquote() << m_channelID << "pause() deferred: playback source reopen in progress";
        m_pauseAfterReopen = true;
        return true;
    }
    if (m_playState == Paused) {
        qInfo() << "Player already paused.";
        return true;
    }
    UploadWaitPause noUploadWait(this);
    if (ZFAILED(m_engine->Pause()))
        return false;
    // No statistics are taken while paused; playEngine() starts the timer again.
    m_statisticsTimer.stop();
    m_playState = Paused;
    emit playStateChanged();
    return true;
}

// Stops the engine but keeps it: running() stays true and a later play() can start the same engine
// player. DestroyStream() is the call that gives it up. A second stop() returns true without
// starting another job.
bool ZoltPlayerWenCodec::stop()
{
    if (!m_engine)
        return false;
    if (m_playState == Stop)
        return true;
    // The engine's Stop may block: it runs on the pool with its own reference.
    // Its decoder thread must not wait for an upload meanwhile.
    releaseUploadWaiters();
    IQMediaPlayer2* engine = m_engine;
    // The job's own reference keeps the engine alive if DestroyStream() gives up the player's
    // references before Stop() has returned.
    engine->AddRef();
    videoplayer::startOnPool([engine] {
        engine->Stop();
        engine->Release();
    });
    clearShownState();
    return true;
}

// Also sets the play state to Stop, so it belongs where the engine has stopped or is about to. It
// does not wait for the engine: the display empties at once.
void ZoltPlayerWenCodec::clearShownState()
{
    m_statisticsTimer.stop();
    setResolution(QSize(0, 0));
    setVideoType(QStringLiteral("--"));
    setIsSeeking(false);
    setLastFrameTime(0);
    setChannelName(QString());
    m_playState = Stop;
    emit playStateChanged();
}

int ZoltPlayerWenCodec::getHTTPResponse()
{
    // The engine fills a 260-byte block, and its first bytes are copied out as an int; memcpy
    // avoids reading a char array through an int pointer. The result is -1 when there is no engine
    // or it gives no answer.
    char block[260] = {};
    if (!m_store || ZFAILED(m_store->GetValue(MP_PROP_STATUS_BLOCK, block, sizeof block)))
        return -1;
    int value = 0;
    std::memcpy(&value, block, sizeof value);
    return value;
}

double ZoltPlayerWenCodec::getSourceFPS()
{
    // The engine delivers a float, so the variable must have that type and size although the
    // method returns a double. A result of 0 can also mean that there is no engine or no answer.
    float fps = 0;
    if (!m_store || ZFAILED(m_store->GetValue(MP_PROP_SOURCE_FRAME_RATE, &fps, sizeof fps)))
        return 0;
    return fps;
}

double ZoltPlayerWenCodec::getDecodeFPS()
{
    float fps = 0;
    if (!m_store || ZFAILED(m_store->GetValue(MP_PROP_VIDEO_RENDER_RATE, &fps, sizeof fps)))
        return 0;
    return fps;
}

qulonglong ZoltPlayerWenCodec::getBandWidthInByte()
{
    // The property takes room for two 64-bit values, 16 bytes in all, and the first of them is
    // returned. Passing a single value would give the engine the wrong size.
    uint64_t value[2] = {};
    if (!m_store || ZFAILED(m_store->GetValue(MP_PROP_BANDWIDTH, value, sizeof value)))
        return 0;
    return value[0];
}

void ZoltPlayerWenCodec::setHighLatencyMode(bool value)
{
    m_highLatencyMode = value;
    // Read from the setting again, so that switching the mode off brings back the configured cache
    // and not the raised one. Without an engine only the flag is kept, and createStream() applies
    // it later.
    const QVariant buffer = ZoltSetting::instance()->property("liveBufferLength");
    if (m_store && buffer.isValid()) {
        int64_t cache = buffer.toLongLong();
        if (value)
            cache = std::max<int64_t>(cache, 1000);
        const int64_t max = cache + 3000;
        setEngineValue(MP_PROP_LIVE_MAX_CACHE_BUFFER, &cache, sizeof cache, "live cache");
        setEngineValue(MP_PROP_LIVE_MAX_BUFFER, &max, sizeof max, "live buffer");
    }
    emit highLatencyModeChanged();
}

void ZoltPlayerWenCodec::enableSDKAudio(bool enable)
{
    // The property is one byte with the value 0 or 1. C++ does not fix the size of bool, so a
    // uint8_t is passed.
    const uint8_t on = enable ? 1 : 0;
    setEngineValue(MP_PROP_ENABLE_AUDIO, &on, sizeof on, "audio");
}

void ZoltPlayerWenCodec::setAudioDecoding()
{
    if (running())
        enableSDKAudio(audioEnabled() || analyzeWanted());
}

void ZoltPlayerWenCodec::setAudioEnabled(bool value)
{
    // The base stores the value first, because setAudioDecoding() reads it back through
    // audioEnabled().
    ZoltPlayer::setAudioEnabled(value);
    setAudioDecoding();
    const double volume = audioVolume();
    // Both values are copied into the lambda, since it may run later and in another thread, where
    // the player's members must not be read.
    videoplayer::postTo(m_audioPlayer, [audio = m_audioPlayer, value, volume] { audio->setEnabled(value, volume); });
}

// ------------------------------------------------------------ sources

bool ZoltPlayerWenCodec::fillLiveSource(LiveMediaSourceInfo* record)
{
    PlayerDirectory* directory = PlayerDirectory::current();
    AutonomyConnectInfo info;
    if (!directory->autonomyInfoByChannelID(m_channelID, &info)) {
        qWarning().noquote() << "initial live error! can't find autonomy data:" << m_channelID;
        return false;
    }
    // Types 9 and up are the first-generation servers. They get basic authentication,
    // "user:password" and a decimal channel number, where the others get a path prefix, the full
    // channel id and an authentication kind taken from the record.
    const bool firstGeneration = info.serverType >= 9;
    m_firstGeneration = firstGeneration;
    m_username = QString::fromStdString(info.userName);
    m_password = QString::fromStdString(info.password);
    setIp(QString::fromStdString(info.host));
    record->authType = firstGeneration ? mediasource::kAuthBasic : mediaAuthKind(info);
    setField(record->authToken, sizeof record->authToken, QByteArray::fromStdString(info.sid));
    if (firstGeneration) {
        record->type = MEDIA_SOURCE_ORV_LIVE;
        setField(record->credentials, sizeof record->credentials,
                 QStringLiteral("%1:%2").arg(m_username, m_password).toUtf8());
        // First-generation servers number channels by the last four hex digits of the id.
        bool ok = false;
        // An id ending in 001f gives channel 31. If the last four characters are not hex digits,
        // ok is false and channel 0 is asked for.
        const uint number = m_channelID.right(4).toUInt(&ok, 16);
        setField(record->channelId, sizeof record->channelId, QByteArray::number(ok ? number : 0));
    } else {
        record->type = directory->isChannelInVodiz(m_channelID) ? MEDIA_SOURCE_VODIZ_LIVE : MEDIA_SOURCE_PRO_LIVE;
        setField(record->pathPrefix, sizeof record->pathPrefix, QByteArray::fromStdString(info.webPrefix));
        setField(record->channelId, sizeof record->channelId, m_channelID.toLatin1());
    }
    setField(record->host, sizeof record->host, ip().toLatin1());
    record->port = uint16_t(info.port);
    record->useSsl = info.useSSL ? 1 : 0;
    record->mobile = 0;
    record->streamId = uint16_t(m_streamId);
    if (QArdunChannel* channel = directory->channel(m_channelID)) {
        // Stream 0 counts as present even if the channel does not list it, because it is the
        // stream to fall back to. For an unknown channel nothing is checked and the asked stream
        // goes out as it is.
        bool exists = m_streamId == 0;
        for (const QArdunStreamInfo* stream : channel->streamInfos())
            exists = exists || stream->streamId() == int(m_streamId);
        setUseFallbackStream(!exists);
        if (!exists) {
            // Only the record is changed. m_streamId keeps the asked number, so the next live
            // source tries it again and uses it if the channel has it by then.
            record->streamId = 0;
            qInfo().noquote() << "ch:" << m_channelID << "stream" << m_streamId
                              << "doesn't exist. Change stream id to 0";
        }
    }
    return true;
}

bool ZoltPlayerWenCodec::fillRtspSource(RtspMediaSourceInfo* record)
{
    // An RTSP address has no server record behind it, so the mark left by an earlier source is
    // cleared.
    m_firstGeneration = false;
    record->type = MEDIA_SOURCE_RTSP;
    setField(record->url, sizeof record->url, m_rtspURL.toLatin1());
    record->transport = int32_t(m_rtspProtocolType);
    return true;
}

bool ZoltPlayerWenCodec::fillPlaybackSource(PlaybackMediaSourceInfo* record)
{
    PlayerDirectory* directory = PlayerDirectory::current();
    AutonomyConnectInfo info;
    if (!directory->autonomyInfoByChannelID(m_channelID, &info))
        return false;
    const bool firstGeneration = info.serverType >= 9;
    // Set before overrideWithFailoverSpare() runs, which reads it to rule out spares for these
    // servers.
    m_firstGeneration = firstGeneration;
    const bool archive = directory->isArchiveEdition();
    m_username = QString::fromStdString(info.userName);
    m_password = QString::fromStdString(info.password);
    setIp(QString::fromStdString(info.host));
    if (firstGeneration)
        record->type = MEDIA_SOURCE_ORV_PLAYBACK;
    else if (directory->isChannelInVodiz(m_channelID))
        record->type = MEDIA_SOURCE_VODIZ_PLAYBACK;
    else if (archive)
        record->type = MEDIA_SOURCE_KELDRUM_PLAYBACK;
    else
        record->type = MEDIA_SOURCE_PRO_PLAYBACK;
    // First-generation servers and the archive edition get no path prefix; their field stays
    // zeroed from the memset in applyMediaSource().
    if (!firstGeneration && !archive)
        setField(record->pathPrefix, sizeof record->pathPrefix, QByteArray::fromStdString(info.webPrefix));
    record->authType = firstGeneration ? mediasource::kAuthBasic : mediaAuthKind(info);
    setField(record->authToken, sizeof record->authToken, QByteArray::fromStdString(info.sid));
    if (firstGeneration) {
        setField(record->credentials, sizeof record->credentials,
                 QStringLiteral("%1:%2").arg(m_username, m_password).toUtf8());
        bool ok = false;
        const uint number = m_channelID.right(4).toUInt(&ok, 16);
        setField(record->channelId, sizeof record->channelId, QByteArray::number(ok ? number : 0));
    } else {
        setField(record->channelId, sizeof record->channelId, m_channelID.toLatin1());
    }
    setField(record->host, sizeof record->host, ip().toLatin1());
    record->port = uint16_t(info.port);
    record->useSsl = info.useSSL ? 1 : 0;
    record->mobile = 0;
    // Stream 0 of a recording is asked for as 255.
    record->streamId = firstGeneration ? 0 : uint16_t(m_playbackStreamId == 0 ? 255 : m_playbackStreamId);
    record->recordingType = int32_t(m_recordingType);
    record->dataType = PLAYBACK_DATA_TYPE_1;
    // The offset is added for first-generation servers only. A start time of 10000 with an offset
    // of 500 asks such a server for 10500 and the others for 10000.
    record->beginTime = startTimeMs() + (firstGeneration ? orvTimestampOffset() : 0);
    record->endTime = 0;
    // A synchronised group learns the start time while the source is being built. It gets the
    // plain time without the server's offset, so that members on different servers agree.
    if (m_isSync && syncController())
        syncController()->setSyncTimeStamp(startTimeMs(), true);
    return true;
}

// With ranges 100 to 200 and 300 to 400, second 150 gives 150, second 250 gives 300 and second 450
// gives 0 for "nothing ahead". Both ends of a range belong to it, and the ranges need not be
// sorted.
qint64 ZoltPlayerWenCodec::nearestForwardSecond(const std::vector<std::pair<qint64, qint64>>& ranges, qint64 second)
{
    qint64 nearest = 0;
    for (const auto& [start, end] : ranges) {
        const qint64 at = start <= second && second <= end ? second : (start > second ? start : 0);
        if (at > 0 && (nearest == 0 || at < nearest))
            nearest = at;
    }
    return nearest;
}

// Points a record filled by fillPlaybackSource() at the spare server and returns the spare's route
// key. Each refusal comes before the first write, so after false the record, the key and ip() are
// unchanged and the home server is used.
bool ZoltPlayerWenCodec::overrideWithFailoverSpare(PlaybackMediaSourceInfo* record, QString& routeKey)
{
    PlayerDirectory* directory = PlayerDirectory::current();
    // First-generation servers and the archive edition have no spares.
    if (m_firstGeneration || directory->isArchiveEdition())
        return false;
    const qint64 seekMs = startTimeMs();
    ArdunAgentData::FailoverHistoryEntry spare;
    if (!directory->spareServingChannelAt(m_channelID, seekMs, &spare)) {
        // No spare served the channel at the time itself: the recording the
        // seek lands on is the nearest one forward, on a spare or at home.
        QArdunChannel* channel = directory->channel(m_channelID);
        if (!channel)
            return false;
        auto ranges = [](const QArdunChannel::SegmentMap& map) {
            std::vector<std::pair<qint64, qint64>> out;
            for (const auto& entry : map)
                out.emplace_back(entry.second->start, entry.second->end);
            return out;
        };
        // Segments count in seconds while the start time and the failover lookup use milliseconds,
        // hence the division here and the factor 1000 below.
        const qint64 second = seekMs / 1000;
        const qint64 onSpare = nearestForwardSecond(ranges(channel->spareSegments()), second);
        const qint64 atHome = nearestForwardSecond(ranges(channel->primarySegments()), second);
        // Home wins a tie. With the nearest recording at home at 500 and on the spare at 400 the
        // spare is tried; with both at 500, or with none on the spare, playback stays at home. A
        // value of 0 for home means that it has nothing ahead.
        if (onSpare <= 0 || (atHome != 0 && atHome <= onSpare) ||
            !directory->spareServingChannelAt(m_channelID, onSpare * 1000, &spare))
            return false;
        qInfo().noquote() << "playback failover: nearest forward recording is on spare. ch:" << m_channelID
                          << "seekMs:" << seekMs << "spare segment start(sec):" << onSpare;
    }
    const QString spareId = QString::fromStdString(spare.spare_autonomy_id);
    AutonomyConnectInfo info;
    if (!directory->spareServerRecord(spareId, &info)) {
        qWarning().noquote() << "playback failover spare override error! can't find autonomy data by spare! spareID:"
                             << spareId;
        return false;
    }
    // Types above 5 are refused as spares, because the record built below uses the newer servers'
    // source types, path prefix and token.
    if (info.serverType > 5) {
        qWarning().noquote() << "playback failover spare override error! spare server type error! spareID:" << spareId
                             << "server type:" << info.serverType;
        return false;
    }
    // The source type follows the spare's own server type and not isChannelInVodiz(), since the
    // spare may be of another kind than the channel's home server.
    const bool vodiz = info.serverType == 2 || info.serverType == 3;
    record->type = vodiz ? MEDIA_SOURCE_VODIZ_PLAYBACK : MEDIA_SOURCE_PRO_PLAYBACK;
    // The period names where the spare answered; its record where it is known.
    const QString host =
        spare.spare_server_ipaddr.empty() ? QString::fromStdString(info.host) : QString::fromStdString(spare.spare_server_ipaddr);
    setIp(host);
    setField(record->host, sizeof record->host, host.toLatin1());
    // A port of 0 or less in the failover history counts as not recorded, and the port from the
    // server record is used.
    record->port = uint16_t(spare.spare_server_port > 0 ? spare.spare_server_port : info.port);
    record->useSsl = info.useSSL ? 1 : 0;
    setField(record->pathPrefix, sizeof record->pathPrefix, QByteArray::fromStdString(info.webPrefix));
    record->authType = mediaAuthKind(info);
    setField(record->authToken, sizeof record->authToken,
             QByteArray::fromStdString(mediaSessionToken(info, directory->sessionToken())));
    // The lid is preferred and the server key stands in when it is empty. The caller uses the
    // result to decide about the proxy route.
    routeKey = QString::fromStdString(info.lid.empty() ? info.serverKey : info.lid);
    qInfo().noquote() << "playback failover spare override ch:" << m_channelID << "startTimeMs:" << seekMs
                      << "takeover range:" << spare.start_time << "-" << spare.end_time
                      << "prefix:" << QString::fromStdString(info.webPrefix) << "source type:" << record->type
                      << "spare server type:" << info.serverType << "auth type:" << record->authType;
    return true;
}

// Gives the engine a source for the current mode and resets what belongs to a source: speed,
// direction, key-frame display, buffering and sound. A used engine must have been stopped before,
// which the callers see to. Returns 0 or the error code, and a failure also sets the connect state
// to Error, except for an unsupported mode or a missing engine.
uint ZoltPlayerWenCodec::applyMediaSource(bool playAfter, bool pauseAfter)
{
    if (!m_engine)
        return kErrPointer;
    UploadWaitPause noUploadWait(this);
    PlayerDirectory* directory = PlayerDirectory::current();
    requestFisheyeReinit();
    setSupportGOP(false);
    setGopCount(0);
    m_gopCounter = 0;
    ZRESULT hr = 0;
    // Read once, so that a single mode decides the whole method even if the atomic changes
    // meanwhile.
    const StreamMode mode = streamMode();
    if (mode == Playback) {
        emit currentTimeChanged();
        emit currentTimeSecChanged();
        AutonomyConnectInfo info;
        if (!directory->autonomyInfoByChannelID(m_channelID, &info)) {
            setConnectState(Error);
            return kErrSource;
        }
        PlaybackMediaSourceInfo record;
        // The record goes to the engine as raw memory, so zeroing it also gives the fields that
        // are not filled below a defined value.
        std::memset(&record, 0, sizeof record);
        if (!fillPlaybackSource(&record)) {
            setConnectState(Error);
            return kErrSource;
        }
        // A recording a failover spare holds comes from the spare.
        QString routeKey;
        // Runs after fillPlaybackSource(), whose host, port and token it replaces.
        const bool servedBySpare = overrideWithFailoverSpare(&record, routeKey);
        if (!servedBySpare)
            routeKey = directory->autonomyNameByChannelID(m_channelID);
        // The type tested is that of the home server, also when a spare serves the recording. That
        // is enough, since first-generation servers such as types 9 and 10 get no spare.
        const bool proxy =
            info.serverType != 9 && info.serverType != 10 && directory->shouldRouteAutonomyViaProxy(routeKey);
        qInfo().noquote() << QStringLiteral("[AutonomyProxy] Playback source decision channel=%1 servedBySpare=%2 "
                                            "effectiveLid=%3 useCenterProxy=%4 host=%5:%6")
                                 .arg(m_channelID)
                                 .arg(servedBySpare)
                                 .arg(routeKey)
                                 .arg(proxy)
                                 .arg(QString::fromLatin1(record.host))
                                 .arg(record.port);
        // Applied last, so that the host and port of a spare cannot overwrite the proxy route.
        if (proxy)
            applyCenterProxyRoute(&record, routeKey, "Playback", centerOf(directory));
        // The three record types pass through one pointer type, so the size given here must be
        // that of the real record.
        hr = m_engine->SetMediaSourceInfo(reinterpret_cast<const MediaSourceInfo*>(&record), sizeof record);
        setPlaybackScheduleTimeout();
        setSyncNotifyThreshold();
        const int64_t interval = 3000;
        setEngineValue(MP_PROP_BANDWIDTH_INTERVAL, &interval, sizeof interval, "bandwidth interval");
    } else if (mode != Live) {
        return kErrNotSupported;
    } else if (m_rtspURL.isEmpty()) {
        AutonomyConnectInfo info;
        // Without a server record there is no route key and no proxy; fillLiveSource() then fails
        // below and the connect state becomes Error.
        const bool hasRecord = directory->autonomyInfoByChannelID(m_channelID, &info);
        const QString routeKey = hasRecord ? directory->autonomyNameByChannelID(m_channelID) : QString();
        const bool proxy = hasRecord && info.serverType != 9 && info.serverType != 10 &&
                           directory->shouldRouteAutonomyViaProxy(routeKey);
        qInfo().noquote() << QStringLiteral("[AutonomyProxy] Live source decision channel=%1 lid=%2 zServerType=%3 "
                                            "useCenterProxy=%4")
                                 .arg(m_channelID, routeKey)
                                 .arg(info.serverType)
                                 .arg(proxy);
        LiveMediaSourceInfo record;
        std::memset(&record, 0, sizeof record);
        if (!fillLiveSource(&record)) {
            setConnectState(Error);
            return kErrSource;
        }
        if (proxy)
            applyCenterProxyRoute(&record, routeKey, "Live", centerOf(directory));
        hr = m_engine->SetMediaSourceInfo(reinterpret_cast<const MediaSourceInfo*>(&record), sizeof record);
    } else {
        RtspMediaSourceInfo record;
        std::memset(&record, 0, sizeof record);
        if (!fillRtspSource(&record)) {
            setConnectState(Error);
            return kErrSource;
        }
        hr = m_engine->SetMediaSourceInfo(reinterpret_cast<const MediaSourceInfo*>(&record), sizeof record);
    }
    // A refused source does not end the method here: the state below is reset all the same, while
    // the tests for hr >= 0 keep the engine from being played or paused.
    if (hr < 0) {
        qWarning().noquote() << "SetMediaSourceInfo error"
                             << QStringLiteral("0x%1").arg(uint(hr), 8, 16, QLatin1Char('0'));
        setConnectState(Error);
    }
    m_speed = 1.0;
    m_idealSpeed = 1.0;
    // A recording played backward shows key frames only; otherwise forward, every frame.
    bool keyFrameOnly = false;
    if (mode == Playback && direction() == PD_BACKWARD) {
        setDirection(PD_BACKWARD);
        keyFrameOnly = true;
    } else {
        ZoltPlayer::setDirection(PD_FORWARD);
    }
    // The member is set directly and the signal sent only on a change. The engine is told in
    // either case, so that the new source does not depend on what was set for the one before.
    if (keyFrameOnly != m_isKeyFrameOnly) {
        m_isKeyFrameOnly = keyFrameOnly;
        emit isKeyFrameOnlyChanged();
    }
    setKeyFrameOnly(keyFrameOnly);
    if (mode == Playback) {
        m_playStateBeforeSeek = Playing;
        m_seekTarget = startTimeMs();
        setIsSeeking(true);
        setIsBuffering(true);
        if (pauseAfter && hr >= 0)
            pauseEngine();
    } else {
        setIsBuffering(false);
        // An RTSP address starts at once. A server channel starts unless it is marked as removed,
        // and a channel missing from the table is not started here.
        bool startNow = !m_rtspURL.isEmpty();
        if (QArdunChannel* channel = directory->channel(m_channelID))
            startNow = startNow || !channel->isRemoved();
        if (startNow && hr >= 0)
            playEngine();
    }
    // The new source is first marked as having no known sound, then decoding is switched according
    // to who wants it. This undoes an earlier switch-off caused by an audio error or by a source
    // nobody listened to.
    forgetStreamAudio();
    setAudioDecoding();
    // While hardware decoding is off, 0 is sent in place of the chosen id, and m_hwAccelId keeps
    // that choice.
    const int32_t hwaccel = m_enableHwAccel ? m_hwAccelId : 0;
    setEngineValue(MP_PROP_VIDEO_DECODE_HWACCEL_ID, &hwaccel, sizeof hwaccel, "hwaccel");
    // For a live stream already started above, playEngine() returns at once. The call matters for
    // a recording, or for a channel that was not started because it is marked as removed.
    if (playAfter && hr >= 0)
        playEngine();
    return hr < 0 ? uint(hr) : 0;
}

// The entry for changing the source of an existing player; it picks one of three routes that all
// stop the engine on the pool. A result of 0 means that the work was accepted, and later failures
// show in the connect state.
uint ZoltPlayerWenCodec::updateSourceInfo(bool streamModeChanged)
{
    setConnectState(Connecting);
    setIsSeeking(false);
    // Live streams clear the mark, so a recording that never showed a frame does not leave it set
    // after the switch.
    setIsPlaybackPendingFirstFrame(streamMode() == Playback);
    setErrorReason(ErrorReasonNone);
    if (!m_engine) {
        setConnectState(Error);
        return kErrPointer;
    }
    if (streamModeChanged) {
        updateModeSwitchSourceInfoAsync();
        return 0;
    }
    if (streamMode() == Playback) {
        // The engine's Stop can block: never on the GUI thread for a running
        // stream, so a recording's source is re-opened like a seek does it;
        // it plays once it is ready.
        m_playStateBeforeSeek = Playing;
        setIsBuffering(true);
        reopenPlaybackSourceAsync();
        return 0;
    }
    updateLiveSourceInfoAsync();
    return 0;
}

void ZoltPlayerWenCodec::reopenPlaybackSourceAsync()
{
    if (m_reopenRunning) {
        qInfo().noquote()
            << m_channelID << "playback source reopen in progress; queue latest target"
            << QDateTime::fromMSecsSinceEpoch(startTimeMs()).toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
        m_reopenQueued = true;
        return;
    }
    if (!m_engine)
        return;
    m_reopenRunning = true;
    IQMediaPlayer2* engine = m_engine;
    // The job and its continuation share this reference. The continuation gives it back on the GUI
    // thread, whether or not the player still exists.
    engine->AddRef();
    QPointer<ZoltPlayerWenCodec> self(this);
    auto done = videoplayer::HandOff([engine, self] {
        if (self && self->m_reopenRunning) {
            self->m_reopenRunning = false;
            // A queued request needs no run of its own: the source reads the
            // newest start time.
            self->m_reopenQueued = false;
            // The player may have been stopped, restarted or switched to live while Stop()
            // blocked. Comparing the pointers is reliable because the reference held here keeps a
            // new engine from getting the same address.
            if (self->running() && self->m_engine == engine && self->streamMode() == Playback) {
                // applyMediaSource() sets this state to Playing, so the one asked for is saved
                // around the call and put back afterwards.
                const PlayState before = self->m_playStateBeforeSeek;
                // The engine player stopped: its state starts again from Stop.
                self->m_playState = Stop;
                self->updateMtsInfo();
                const uint result = self->applyMediaSource(false, false);
                self->m_playStateBeforeSeek = before;
                // A pause asked for during the reopen is carried out now. The exchange clears it,
                // so that the next reopen does not end paused as well.
                const bool paused = std::exchange(self->m_pauseAfterReopen, false);
                if (result == 0 && paused)
                    self->pauseEngine();
                else if (result == 0)
                    self->playEngine();
            }
        }
        engine->Release();
    });
    videoplayer::startOnPool([engine, done = std::move(done)]() mutable {
        engine->Stop();
        videoplayer::postTo(QCoreApplication::instance(), std::move(done));
    });
}

void ZoltPlayerWenCodec::updateModeSwitchSourceInfoAsync()
{
    // A switch asked while one runs is not dropped: the mode may have
    // changed again since the running one read it, so one more run follows.
    if (m_modeSwitchRunning.exchange(true)) {
        qInfo().noquote() << m_channelID << "mode switch in progress; queue another";
        m_modeSwitchQueued = true;
        return;
    }
    // Nothing of the stream that ends stays on show (size, codec, times,
    // name) while the other mode's stream starts.
    clearShownState();
    // There is no test for null here because updateSourceInfo() has already made it; another
    // caller would have to do the same.
    IQMediaPlayer2* engine = m_engine;
    engine->AddRef();
    QPointer<ZoltPlayerWenCodec> self(this);
    auto done = videoplayer::HandOff([engine, self] {
        if (self) {
            if (self->running() && self->m_engine == engine) {
                // The engine player stopped: its state starts again from Stop.
                self->m_playState = Stop;
                self->updateMtsInfo();
                // The mode is read inside this call, so a change made while Stop() was running is
                // taken into account. With both flags set, a recording is paused first and then
                // played.
                self->applyMediaSource(true, true);
            }
            // Cleared before the queued switch starts, which would otherwise find the flag set and
            // only queue itself again.
            self->m_modeSwitchRunning = false;
            // The exchange drops the queued mark even for a player that has stopped, so no
            // leftover request reaches its next stream.
            if (self->m_modeSwitchQueued.exchange(false) && self->running())
                self->updateSourceInfo(true);
        }
        engine->Release();
    });
    videoplayer::startOnPool([engine, done = std::move(done)]() mutable {
        engine->Stop();
        videoplayer::postTo(QCoreApplication::instance(), std::move(done));
    });
}

void ZoltPlayerWenCodec::updateLiveSourceInfoAsync()
{
    // One update at a time; a request during one is dropped (the running one
    // reads the newest properties when it applies).
    if (m_liveUpdateRunning.exchange(true))
        return;
    IQMediaPlayer2* engine = m_engine;
    engine->AddRef();
    QPointer<ZoltPlayerWenCodec> self(this);
    auto done = videoplayer::HandOff([engine, self] {
        if (self) {
            // Cleared before the source is applied, so a change that arrives through a signal
            // during that call starts a new update and is not dropped.
            self->m_liveUpdateRunning = false;
            if (self->running() && self->m_engine == engine) {
                // The engine player stopped: play() must start it again.
                self->m_playState = Stop;
                self->updateMtsInfo();
                // In live mode the stream is started inside this call. The pause flag counts only
                // if the mode became playback while Stop() was running.
                self->applyMediaSource(false, true);
            }
        }
        engine->Release();
    });
    videoplayer::startOnPool([engine, done = std::move(done)]() mutable {
        // Runs on a pool thread because it can block; the source is applied only after it has
        // returned, since the posted continuation comes after it.
        engine->Stop();
        videoplayer::postTo(QCoreApplication::instance(), std::move(done));
    });
}
