/*
 * Drives one replaceable stream player on behalf of a media player: it keeps the source record and
 * the settings, forwards transport calls, and passes samples and events on to the application's
 * sinks. Settings are stored in m_values even while no stream player exists, and
 * CreateStreamPlayer and ConfigureStreamPlayer push them into the next one. Samples travel through
 * a shared link object that can be cut, events through OnStatusChanged and OnNotify. Separate
 * mutexes guard the stream player and source, the kept values, the sample sinks, the event sink
 * and the cached event data. Calls into the stream player mostly run on a local reference with
 * none of these locks held.
 */
#include "mediaplayerbase.h"

#include "core/clock/steadyclock.h"
#include "mediaformats.h"
#include "mediasourcerecords.h"

#include <zcom/result_codes.h>

#include <chrono>
#include <cstring>

namespace zplayer {

namespace {

// One slot per StreamPlayerKind, null until SetStreamPlayerCreator fills it. The slots are atomic,
// so registering a creator and creating a stream player may happen on different threads without a
// further lock.
std::atomic<StreamPlayerCreator> g_creators[static_cast<int>(StreamPlayerKind::Count)];

// Indexed by the StreamPlayerKind value, so the order must follow that enum and a new kind needs a
// text here as well. Each text takes the result code as its one argument.
const char* const kFactoryFailure[] = {
    "create live stream player: failed (0x%08x).",
    "create live stream player2: failed (0x%08x).",
    "create orv playback stream player: failed (0x%08x).",
    "create orv pro playback stream player: failed (0x%08x).",
    "create orv pro playback stream player2: failed (0x%08x).",
    "create failover playback stream player: failed (0x%08x).",
    "create failover playback stream player2: failed (0x%08x).",
    "create zolt file stream player: failed (0x%08x).",
    "create std file stream player: failed (0x%08x).",
    "create rtsp stream player: failed (0x%08x).",
};

// The three predicates below take the source type of the current stream player and decide whether
// ApplyKept hands it a value. PassTo chooses among them.
bool AnyType(int32_t)
{
    return true;
}
bool LiveType(int32_t type)
{
    // RTSP sources (1001) count as live here, so the live timeouts and buffer limits reach an RTSP
    // stream player too.
    return type == 101 || type == 201 || type == 301 || type == 1001;
}
bool PlaybackType(int32_t type)
{
    return IsPlaybackSourceType(type);
}

} // namespace

// Registers the factory for one kind, replacing an earlier one; null makes the kind unavailable
// again. A kind outside the enum's range is ignored.
void SetStreamPlayerCreator(StreamPlayerKind kind, StreamPlayerCreator creator)
{
    const int index = static_cast<int>(kind);
    if (index >= 0 && index < static_cast<int>(StreamPlayerKind::Count))
        g_creators[index].store(creator);
}

CMediaPlayerBase::CMediaPlayerBase(const char* loggerName, uint32_t instance, const char* notifyPrefix)
    : CLogger1(loggerName, instance), m_link(std::make_shared<RenderTarget>()),
      m_notifyLog((std::string(notifyPrefix) + ".notify").c_str(), instance),
      m_dropLog((std::string(notifyPrefix) + ".notify.drop").c_str(), instance),
      m_bufferingLog((std::string(notifyPrefix) + ".notify.buffering").c_str(), instance)
{
    // The sample callbacks hold the link and not the player itself. This back pointer is their
    // only way here, and DetachSampleLink clears it.
    m_link->player = this;
}

CMediaPlayerBase::~CMediaPlayerBase() = default;

// Tears down in a fixed order. The link is cut first, so no sample can enter this object any more;
// then the stream player is stopped while the sinks still exist; the sinks go last. The destructor
// does none of this itself.
void CMediaPlayerBase::FinalRelease()
{
    DetachSampleLink();
    CloseStreamPlayer();
    ReleaseSinks();
}

// Moves the sinks into locals under their locks and lets the locals release them at the end of the
// function. A release may run the application's destructor code, which must not happen while a
// lock is held here.
void CMediaPlayerBase::ReleaseSinks()
{
    zcom::ComPtr<IQMediaEvent> event;
    {
        std::lock_guard lock(m_eventSinkMutex);
        event = std::move(m_eventSink);
    }
    zcom::ComPtr<IQMediaPlayerStreamSink> s1;
    zcom::ComPtr<IQMediaPlayerStreamSink2> s2;
    zcom::ComPtr<IQVideoDecoderTrafficControl> traffic;
    {
        std::lock_guard lock(m_sinkMutex);
        s1 = std::move(m_sink1);
        s2 = std::move(m_sink2);
        // The raw copy is cleared together with its owner, so the lock-free test in
        // AllowVideoDecode does not go on seeing a control that has been given up.
        m_trafficRaw = nullptr;
        traffic = std::move(m_traffic);
    }
}

// ------------------------------------------------------------ stream players

std::shared_ptr<IMediaStreamPlayer> CMediaPlayerBase::CreateStreamPlayer(StreamPlayerKind kind, ZRESULT* rc)
{
    // The kind indexes both the creator table and the failure texts without a range check, so it
    // must be a real kind below Count.
    const int index = static_cast<int>(kind);
    // The slot is read once, so the creator tested below is the one that gets called even if the
    // table changes meanwhile.
    StreamPlayerCreator creator = g_creators[index].load();
    std::shared_ptr<IMediaStreamPlayer> player;
    // Relies on the playback kinds standing next to each other in the enum, from OrvPlayback to
    // FailoverPlayback2. A playback kind added outside that range would be created with 0 as its
    // second argument.
    const bool playbackKind = kind >= StreamPlayerKind::OrvPlayback && kind <= StreamPlayerKind::FailoverPlayback2;
    if (creator) {
        // A creator that throws is treated like one that returns null: the caller gets
        // ZCOM_E_OUTOFMEMORY and a null pointer, and no exception leaves this function.
        try {
            player = creator(LoggerId(), playbackKind ? 0x01000000u : 0u);
        } catch (...) {
            player.reset();
        }
        *rc = player ? ZCOM_S_OK : ZCOM_E_OUTOFMEMORY;
    } else {
        // This kind of stream player is not part of the library yet.
        *rc = ZCOM_E_NOTIMPL;
    }
    if (!player) {
        Error(kFactoryFailure[index], static_cast<uint32_t>(*rc));
        return nullptr;
    }
    // The settings are copied under the lock and applied from the copy, so m_valueMutex is not
    // held during the calls into the stream player.
    PlayerValues v;
    {
        std::lock_guard lock(m_valueMutex);
        v = m_values;
    }
    // Hands over the settings that matter only for some kinds; ConfigureStreamPlayer covers the
    // common ones. This is where a live timeout set during playback finally reaches a live stream
    // player. The results of these calls are ignored, so a refused setting does not fail the
    // creation.
    switch (kind) {
    case StreamPlayerKind::Live:
        player->SetValue(MP_PROP_LIVE_CONNECTION_TIMEOUT, v.liveTimeouts, sizeof v.liveTimeouts);
        player->SetValue(MP_PROP_LIVE_CONNECTION_RETRY, v.liveRetry, sizeof v.liveRetry);
        break;
    case StreamPlayerKind::Live2:
    case StreamPlayerKind::Rtsp:
        player->SetValue(MP_PROP_LIVE_CONNECTION_TIMEOUT, v.liveTimeouts, sizeof v.liveTimeouts);
        player->SetValue(MP_PROP_LIVE_MAX_CACHE_BUFFER, &v.liveMaxCacheBuffer, sizeof v.liveMaxCacheBuffer);
        player->SetValue(MP_PROP_LIVE_MAX_BUFFER, &v.liveMaxBuffer, sizeof v.liveMaxBuffer);
        player->SetValue(MP_PROP_LIVE_MAX_SEEKBACK, &v.liveMaxSeekback, sizeof v.liveMaxSeekback);
        player->SetValue(MP_PROP_LIVE_CONNECTION_RETRY, v.liveRetry, sizeof v.liveRetry);
        break;
    case StreamPlayerKind::ZoltFile:
    // File players take no connection settings, only the rate last kept in m_rate, so a speed
    // chosen earlier carries over to the next file.
    case StreamPlayerKind::StdFile: player->SetRate(m_rate, 0); break;
    default: // playback kinds
        player->SetValue(MP_PROP_PLAYBACK_CONNECTION_TIMEOUT, v.playbackTimeouts, sizeof v.playbackTimeouts);
        player->SetValue(MP_PROP_PLAYBACK_GET_STREAM_TIMEOUT, &v.playbackGetStreamTimeout,
                         sizeof v.playbackGetStreamTimeout);
        player->SetValue(MP_PROP_PLAYBACK_SCHEDULE_TIMEOUT, &v.playbackScheduleTimeout,
                         sizeof v.playbackScheduleTimeout);
        player->SetValue(MP_PROP_PLAYBACK_SCHEDULE_NOTIFY_THRESHOLD, &v.playbackNotifyThreshold,
                         sizeof v.playbackNotifyThreshold);
        player->SetRate(m_rate, 0);
        break;
    }
    return player;
}

// Returns a second reference and leaves m_streamPlayer in place. The caller's copy keeps the
// object alive even if another thread closes the stream player during the call. With
// resetsPlayState, finding no stream player also puts the play state back to stopped; getters,
// property calls, Stop and EnableTimeControl pass false and leave the state alone.
std::shared_ptr<IMediaStreamPlayer> CMediaPlayerBase::TakeStreamPlayer(bool resetsPlayState)
{
    std::lock_guard lock(m_stateMutex);
    if (!m_streamPlayer && resetsPlayState)
        m_playState = PLAY_STATE_STOPPED;
    return m_streamPlayer;
}

// Measures the delivered video rate over windows of a little more than one second. The window
// closes on the first frame that arrives later than one second after its start. A following window
// with 26 frames in 1040 ms gives 26 * 1000 / 1040 = 25.0.
void CMediaPlayerBase::CountVideoFrame()
{
    const uint32_t count = ++m_frameCount;
    const int64_t now = SteadyClockNs();
    const int64_t start = m_windowStart;
    // Zero marks that no window is open. The frame that opens one only sets the start time, since
    // no time has elapsed to divide by yet.
    if (start == 0) {
        m_windowStart = now;
        return;
    }
    // The test guarantees that ms is at least 1000, so the division below cannot meet a zero.
    if (now - start > 1000000000LL) {
        const int64_t ms = (now - start) / 1000000;
        m_measuredRate = static_cast<float>(count * 1000.0 / static_cast<double>(ms));
        m_windowStart = now;
        m_frameCount = 0;
    }
}

// Forgets the last rate together with the open window, so the next frame starts a new measurement
// with a count of 1.
void CMediaPlayerBase::ResetRateMeasurement()
{
    m_measuredRate = 0.0f;
    m_frameCount = 0;
    m_windowStart = 0;
}

// Connects the stream player's samples to the current sinks. The lambdas capture the shared link
// and not this, so a callback that outlives the player still finds a valid mutex and a null player
// pointer, and returns.
void CMediaPlayerBase::BindSampleCallbacks(const std::shared_ptr<IMediaStreamPlayer>& player)
{
    std::shared_ptr<RenderTarget> link = m_link;
    MediaSampleCallback video = [link](IQMediaSample* sample) {
        // Held for the whole delivery, so DetachSampleLink waits for a running callback and the
        // player cannot be torn down under it. The order is link mutex first, then m_sinkMutex;
        // other code that needs both must keep to it.
        std::lock_guard linkLock(link->mutex);
        CMediaPlayerBase* self = link->player;
        if (!self)
            return;
        // Counted before a sink is looked for, so the measured rate covers frames that nobody
        // receives.
        self->CountVideoFrame();
        // The sink is called with this lock held. A SetStreamSink on another thread therefore
        // waits until the sample call returns, and the old sink gets no sample after that.
        std::lock_guard sinkLock(self->m_sinkMutex);
        // A sink with the newer interface takes precedence. SetStreamSink looks for the older one
        // only when the newer query fails.
        if (self->m_sink2)
            self->m_sink2->OnVideoSample(sample);
        else if (self->m_sink1)
            self->m_sink1->OnVideoSample(sample);
    };
    MediaSampleCallback audio = [link](IQMediaSample* sample) {
        std::lock_guard linkLock(link->mutex);
        CMediaPlayerBase* self = link->player;
        if (!self)
            return;
        std::lock_guard sinkLock(self->m_sinkMutex);
        if (self->m_sink2)
            self->m_sink2->OnAudioSample(sample);
        else if (self->m_sink1)
            self->m_sink1->OnAudioSample(sample);
    };
    // The audio callback comes first in the argument list, in the reverse of the order in which
    // the two are defined above.
    player->SetSampleCallbacks(std::move(audio), std::move(video));
}

// Once this returns, no sample callback reaches this object again: a running one has been waited
// for, and later ones see null. It must not be called from inside a sample callback, which already
// holds the link mutex.
void CMediaPlayerBase::DetachSampleLink()
{
    std::lock_guard lock(m_link->mutex);
    m_link->player = nullptr;
}

// Shuts down a stream player that is no longer reachable through m_streamPlayer. The text in
// `what` is a format that must take the name (%s) and the instance number (%u), in that order. A
// null player is accepted and does nothing.
void CMediaPlayerBase::CloseDetachedStreamPlayer(CLogger1& log, const char* what,
                                                 std::shared_ptr<IMediaStreamPlayer> player)
{
    if (!player)
        return;
    log.Trace(what, player->GetName(), player->GetInstanceNumber());
    // Emptied, stopped and detached in this order, so a closed stream player
    // never calls into the player again.
    player->SetSampleCallbacks(nullptr, nullptr);
    player->Stop();
    player->SetEvent(nullptr);
}

// Takes the stream player out under m_stateMutex, so other threads find none from that moment on,
// and then closes it with the lock released. Despite the word async in the log text, the close
// runs on the calling thread.
void CMediaPlayerBase::CloseStreamPlayer()
{
    std::shared_ptr<IMediaStreamPlayer> player;
    {
        std::lock_guard lock(m_stateMutex);
        player = std::move(m_streamPlayer);
    }
    CloseDetachedStreamPlayer(*this, "async close media stream player (%s, %u)", std::move(player));
}

// Gives a new stream player this object as its event receiver and all the settings that do not
// depend on its kind. Values set while no stream player existed take effect here. secondGeneration
// adds the frame playback mode and the step count, which are not sent to other stream players.
void CMediaPlayerBase::ConfigureStreamPlayer(IMediaStreamPlayer* player, bool secondGeneration)
{
    PlayerValues v;
    {
        std::lock_guard lock(m_valueMutex);
        v = m_values;
    }
    // Registered before anything else, so an event raised by one of the following calls already
    // arrives here.
    player->SetEvent(this);
    player->EnableVideo(0, v.videoEnabled);
    player->SuppressVideoDecode(0, v.videoSuppressed);
    player->EnableAudio(0, v.audioEnabled);
    player->SuppressAudioDecode(0, v.audioSuppressed);
    // Index 1 is the second audio track, set through the audio2 properties; index 0 is the main
    // track.
    player->EnableAudio(1, v.audio2Enabled);
    player->SuppressAudioDecode(1, v.audio2Suppressed);
    player->SetDecodeThreadCount(v.threadCount);
    player->SetVideoDecodeHwaccelId(v.hwaccelId);
    // This may be a flag that EnableTimeControl only stored because no stream player existed at
    // the time.
    player->EnableTimeControl(m_timeControl, 0);
    if (secondGeneration)
        player->SetFramePlaybackMode(m_framePlaybackMode, 0);
    // A configured stream player delivers nothing yet: Play and Pause bind the real callbacks.
    player->SetSampleCallbacks(nullptr, nullptr);
    player->SetValue(MP_PROP_BANDWIDTH_INTERVAL, &v.bandwidthInterval, sizeof v.bandwidthInterval);
    player->SetValue(MP_PROP_VIDEO_DECODE_PRIORITY, &v.videoPriority, sizeof v.videoPriority);
    player->SetValue(MP_PROP_AUDIO_DECODE_PRIORITY, &v.audioPriority, sizeof v.audioPriority);
    player->SetValue(MP_PROP_VIDEO_DECODE_HWACCEL_DEVICE, &v.device, sizeof v.device);
    player->SetValue(MP_PROP_MTS_ENABLE, &v.mtsEnabled, sizeof v.mtsEnabled);
    player->SetValue(MP_PROP_MTS_SERVER, &v.mtsServer, sizeof v.mtsServer);
    player->SetValue(MP_PROP_MTS_HWDEVICE, &v.mtsHwDevice, sizeof v.mtsHwDevice);
    player->SetValue(MP_PROP_MTS_ENCODER, &v.mtsEncoder, sizeof v.mtsEncoder);
    player->SetValue(MP_PROP_MTS_CROP, v.mtsCrop, sizeof v.mtsCrop);
    player->SetValue(MP_PROP_MTS_FPS, &v.mtsFps, sizeof v.mtsFps);
    player->SetValue(MP_PROP_MTS_CONNECTION_TIMEOUT, v.mtsTimeouts, sizeof v.mtsTimeouts);
    player->SetValue(MP_PROP_MTS_GET_READY_TIMEOUT, &v.mtsReadyTimeout, sizeof v.mtsReadyTimeout);
    if (secondGeneration)
        player->SetValue(MP_PROP_STEP_FRAME_COUNT, &v.stepCount, sizeof v.stepCount);
}

// Compares the raw bytes of both records. Bytes behind a string's terminator count too, so two
// records with the same meaning can still differ. It takes no lock itself, while m_current is
// otherwise guarded by m_stateMutex.
bool CMediaPlayerBase::SourceEquals(const void* record, uint32_t size)
{
    return m_current && m_currentSize == size && std::memcmp(m_current, record, size) == 0;
}

// Copies the record into the slot of its form and points m_current at that slot. m_current
// therefore never owns memory and stays valid as long as this object. The record must begin with
// its int32_t type, and `size` must not exceed the slot. An unknown form leaves the earlier source
// in place.
void CMediaPlayerBase::SetCurrentSource(const void* record, uint32_t size)
{
    const int32_t type = *static_cast<const int32_t*>(record);
    void* slot = nullptr;
    switch (GetMediaSourceForm(type)) {
    case MediaSourceForm::Live: slot = &m_liveSlot; break;
    case MediaSourceForm::Playback: slot = &m_playbackSlot; break;
    case MediaSourceForm::Rtsp: slot = &m_rtspSlot; break;
    case MediaSourceForm::File: slot = &m_fileSlot; break;
    case MediaSourceForm::CenterPlayback: slot = &m_centerPlaybackSlot; break;
    case MediaSourceForm::CenterLive: slot = &m_centerLiveSlot; break;
    case MediaSourceForm::CenterSnapshot: slot = &m_centerSnapshotSlot; break;
    case MediaSourceForm::CenterAnnouncement: slot = &m_centerAnnouncementSlot; break;
    default: return;
    }
    std::memcpy(slot, record, size);
    m_current = slot;
    m_currentSize = size;
}

// Only the pointer and the size are reset. The slot keeps its bytes, but without m_current nothing
// in SourceEquals or GetMediaSourceInfo looks at them.
void CMediaPlayerBase::ClearCurrentSource()
{
    std::lock_guard lock(m_stateMutex);
    m_current = nullptr;
    m_currentSize = 0;
}

// Writes one readable line about a new source. The type decides how the record is read, so it must
// match the record's real layout.
void CMediaPlayerBase::LogSourceSet(const void* record)
{
    const int32_t type = *static_cast<const int32_t*>(record);
    std::string text;
    if (type == 104 || type == 1002) {
        const auto* file = static_cast<const FileMediaSourceInfo*>(record);
        // The character arrays in these records may be filled to the last byte without a
        // terminator, so strnlen bounds each read by the length of the field.
        text = std::string(type == 104 ? "orv file " : "std file ") + std::string(file->path, strnlen(file->path, 512));
    } else if (type == 1001) {
        const auto* rtsp = static_cast<const RtspMediaSourceInfo*>(record);
        text = "rtsp " + std::string(rtsp->url, strnlen(rtsp->url, 512));
    } else {
        // Never the credentials or the token.
        const auto* head = static_cast<const ServerSourceHead*>(record);
        text = fmt::format("type {} host {}:{} ssl {} channel {} stream {}", type,
                           std::string(head->host, strnlen(head->host, 256)), head->port, head->useSsl,
                           std::string(head->channelId, strnlen(head->channelId, 65)), head->streamId);
    }
    Info("SetMediaSourceInfo: set source info to \n%s", text);
}

// ------------------------------------------------------------ sinks

ZRESULT CMediaPlayerBase::SetEvent(IQUnknown* sink)
{
    // Replaces the receiver of status changes and notifications. Null removes the current one. The
    // sink is asked for IQMediaEvent before the lock is taken, and the outcome of that query is
    // the return value.
    Debug("SetEvent(0x%p)", static_cast<void*>(sink));
    zcom::ComPtr<IQMediaEvent> obtained;
    ZRESULT rc = ZCOM_S_OK;
    if (sink)
        rc = sink->QueryInterface(&IQMediaEvent::kIid, obtained.PutVoid());
    // Declared outside the locked block, so the previous sink is released only after the mutex has
    // been given up.
    zcom::ComPtr<IQMediaEvent> old;
    {
        std::lock_guard lock(m_eventSinkMutex);
        // Setting the same sink again changes nothing; the extra reference from the query is
        // simply dropped.
        if (obtained.Get() != m_eventSink.Get()) {
            old = std::move(m_eventSink);
            m_eventSink = obtained;
        }
    }
    return rc;
}

ZRESULT CMediaPlayerBase::SetStreamSink(IQUnknown* sink)
{
    // Replaces the sample sink. The newer interface is asked for first and the older one only if
    // that fails, so the result reports the last query made. Null removes both.
    Debug("SetStreamSink(0x%p)", static_cast<void*>(sink));
    zcom::ComPtr<IQMediaPlayerStreamSink2> s2;
    zcom::ComPtr<IQMediaPlayerStreamSink> s1;
    ZRESULT rc = ZCOM_S_OK;
    if (sink) {
        rc = sink->QueryInterface(&IQMediaPlayerStreamSink2::kIid, s2.PutVoid());
        if (ZFAILED(rc))
            rc = sink->QueryInterface(&IQMediaPlayerStreamSink::kIid, s1.PutVoid());
    }
    {
        // Waits for a sample call in progress, because the sample callbacks hold this mutex while
        // they call the sink.
        std::lock_guard lock(m_sinkMutex);
        std::swap(m_sink2, s2);
        std::swap(m_sink1, s1);
    }
    return rc; // the old sinks are released here, outside the lock
}

ZRESULT CMediaPlayerBase::SetVideoDecoderTrafficControl(IQUnknown* control)
{
    // Sets or, with null, removes the object that AllowVideoDecode asks before a frame is decoded.
    Debug("SetVideoDecoderTrafficControl(0x%p)", static_cast<void*>(control));
    zcom::ComPtr<IQVideoDecoderTrafficControl> obtained;
    ZRESULT rc = ZCOM_S_OK;
    if (control)
        rc = control->QueryInterface(&IQVideoDecoderTrafficControl::kIid, obtained.PutVoid());
    {
        std::lock_guard lock(m_sinkMutex);
        std::swap(m_traffic, obtained);
        // The raw pointer mirrors m_traffic and changes under the same lock. AllowVideoDecode only
        // tests it for null and never calls through it.
        m_trafficRaw = m_traffic.Get();
    }
    return rc;
}

// ------------------------------------------------------------ source

ZRESULT CMediaPlayerBase::SetMediaSourceInfo(const MediaSourceInfo* info, uint64_t size)
{
    // Checks the caller's record step by step, copies it and passes the copy to
    // SetMediaSourceInfoInner. The later steps work on the copy, so the caller may change or free
    // its own record once this returns.
    Debug("SetMediaSourceInfo(0x%p, %zu)", static_cast<const void*>(info), static_cast<size_t>(size));
    if (!info) {
        Warn("SetMediaSourceInfo: return invalid pointer cuz source info is null.");
        return ZCOM_E_POINTER;
    }
    // The record must at least hold the type, which is read next and decides how long the rest has
    // to be.
    if (size < sizeof(int32_t)) {
        Warn("SetMediaSourceInfo: return invalid arg cuz source size is incorrect.");
        return ZCOM_E_INVALIDARG;
    }
    const int32_t type = info->type;
    const uint32_t recordSize = GetMediaSourceInfoSize(type);
    // A larger size than the record needs is accepted; just recordSize bytes are passed on.
    if (size < recordSize) {
        Warn("SetMediaSourceInfo: return invalid arg cuz source size is incorrect.");
        return ZCOM_E_INVALIDARG;
    }
    // The buffer has the size of the announcement record, so that record must remain the largest
    // one CopyMediaSourceInfo can write. The alignment lets the bytes be read as a record with
    // 8-byte members.
    alignas(8) uint8_t local[sizeof(CenterAnnouncementMediaSourceInfo)];
    // Type 0 means no source, which is what GetMediaSourceInfo reports when none is set, so it
    // cannot be set as one.
    if (type == 0 || ZFAILED(CopyMediaSourceInfo(local, info, type)))
        return ZCOM_E_NOTSUPPORTED;
    return SetMediaSourceInfoInner(local, recordSize);
}

ZRESULT CMediaPlayerBase::GetMediaSourceInfo(MediaSourceInfo* buffer, uint64_t* size)
{
    // Works in two calls: with a null buffer it only reports the needed size, with a buffer it
    // copies the record. A buffer that is too small yields ZCOM_E_BUFFER_TOO_SMALL and leaves
    // *size unchanged, so the caller has to ask for the size separately.
    if (!size)
        return ZCOM_E_POINTER;
    std::lock_guard lock(m_stateMutex);
    if (m_current) {
        if (!buffer) {
            *size = m_currentSize;
            return ZCOM_S_OK;
        }
        if (*size < m_currentSize)
            return ZCOM_E_BUFFER_TOO_SMALL;
        std::memcpy(buffer, m_current, m_currentSize);
        *size = m_currentSize;
        return ZCOM_S_OK;
    }
    // Without a source the answer is still a success: a bare MediaSourceInfo whose type is 0.
    if (!buffer) {
        *size = sizeof(MediaSourceInfo);
        return ZCOM_S_OK;
    }
    if (*size < sizeof(MediaSourceInfo))
        return ZCOM_E_BUFFER_TOO_SMALL;
    buffer->type = 0;
    *size = sizeof(MediaSourceInfo);
    return ZCOM_S_OK;
}

uint32_t CMediaPlayerBase::GetMediaStreamStatus()
{
    // The status is read only while both a source and a stream player exist; otherwise it is 0.
    // m_stateMutex stays held during GetStatus, unlike in the transport calls.
    std::lock_guard lock(m_stateMutex);
    if (m_current && m_streamPlayer)
        return static_cast<uint32_t>(m_streamPlayer->GetStatus());
    return 0;
}

// ------------------------------------------------------------ transport

ZRESULT CMediaPlayerBase::Play(int64_t startTime)
{
    // Starts the stream player at the given time. Without one, the call fails and TakeStreamPlayer
    // has already set the play state to stopped.
    Debug("Play(%lld)", static_cast<long long>(startTime));
    auto player = TakeStreamPlayer(true);
    if (!player) {
        Warn("Play(%lld): return unexpected cuz no player.", static_cast<long long>(startTime));
        return ZCOM_E_FAIL;
    }
    // Bound before Play, so the first samples find their way to the sink. Stop removes the
    // callbacks, so each start has to bind them again.
    BindSampleCallbacks(player);
    const ZRESULT rc = player->Play(startTime);
    // On failure the play state keeps its earlier value, since only a successful start changes it.
    if (ZFAILED(rc)) {
        Error("Play(%lld): return 0x%08x.", static_cast<long long>(startTime), static_cast<uint32_t>(rc));
        return rc;
    }
    m_playState = PLAY_STATE_PLAYING;
    return rc;
}

ZRESULT CMediaPlayerBase::Pause()
{
    Debug("Pause()");
    // MP_PROP_VIDEO_RENDER_RATE is answered from this value, so a paused player reports 0 and not
    // the last running rate.
    m_measuredRate = 0.0f;
    m_windowStart = 0;
    auto player = TakeStreamPlayer(true);
    if (!player) {
        Warn("Pause(): return unexpected cuz no player.");
        return ZCOM_E_FAIL;
    }
    // Pause can be the first call after configuration or Stop, when no callbacks are set. Binding
    // them here lets samples delivered in the paused state reach the sink.
    BindSampleCallbacks(player);
    player->Pause();
    m_playState = PLAY_STATE_PAUSED;
    return ZCOM_S_OK;
}

ZRESULT CMediaPlayerBase::Stop()
{
    Debug("Stop()");
    m_measuredRate = 0.0f;
    m_windowStart = 0;
    // Having nothing to stop is no error: the result is ZCOM_S_FALSE and the play state is not
    // touched.
    auto player = TakeStreamPlayer(false);
    if (!player)
        return ZCOM_S_FALSE;
    // Removed before Stop, so the sink gets no samples from the shutdown. The stream player itself
    // stays in m_streamPlayer, ready for another Play.
    player->SetSampleCallbacks(nullptr, nullptr);
    player->Stop();
    m_playState = PLAY_STATE_STOPPED;
    return ZCOM_S_OK;
}

ZRESULT CMediaPlayerBase::Flush()
{
    Debug("Flush()");
    // Unlike Play or Seek, a missing stream player gives ZCOM_S_FALSE and not a failure. The play
    // state is still reset to stopped in that case.
    auto player = TakeStreamPlayer(true);
    if (!player)
        return ZCOM_S_FALSE;
    player->Flush();
    return ZCOM_S_OK;
}

ZRESULT CMediaPlayerBase::Step(uint32_t frames)
{
    Debug("Step(%u)", frames);
    // Passes the frame count straight on. Step binds no sample callbacks, so a stepped frame
    // reaches the sink only if Play or Pause has bound them since the last Stop.
    auto player = TakeStreamPlayer(true);
    if (!player) {
        Warn("Step(%u): return unexpected cuz no player.", frames);
        return ZCOM_E_FAIL;
    }
    const ZRESULT rc = player->Step(frames);
    if (ZFAILED(rc))
        Error("Step(%u): return 0x%08x.", frames, static_cast<uint32_t>(rc));
    return rc;
}

ZRESULT CMediaPlayerBase::Seek(int64_t position, int64_t startTime)
{
    // Built once and used by all three log lines. m_current may change on another thread, so the
    // source type is read under the lock.
    std::string text;
    {
        std::lock_guard lock(m_stateMutex);
        const int32_t type = m_current ? *static_cast<const int32_t*>(m_current) : 0;
        // RTSP and standard file sources (1001 and 1002) count positions from their start, so 90
        // seconds is shown as a duration. Other sources use a point in time, shown as local time;
        // that also applies without a source, where the type is 0.
        text = (type == 1001 || type == 1002) ? FormatDuration(position) : FormatLocalTime(position);
        if (m_current)
            Debug("Seek(%lld (%s), %lld)", static_cast<long long>(position), text, static_cast<long long>(startTime));
    }
    auto player = TakeStreamPlayer(true);
    if (!player) {
        Warn("Seek(%lld (%s), %lld): return unexpected cuz no player.", static_cast<long long>(position), text,
             static_cast<long long>(startTime));
        return ZCOM_E_FAIL;
    }
    const ZRESULT rc = player->Seek(position, startTime);
    if (ZFAILED(rc))
        Error("Seek(%lld (%s), %lld): return 0x%08x.", static_cast<long long>(position), text,
              static_cast<long long>(startTime), static_cast<uint32_t>(rc));
    return rc;
}

ZRESULT CMediaPlayerBase::SetDirection(uint32_t direction, int64_t startTime)
{
    // 0 is forward and 1 is backward. Other values are only named Unknown in the log and still go
    // to the stream player, whose result decides.
    const char* name = direction == 0 ? "forward" : direction == 1 ? "backward" : "Unknown";
    Debug("SetDirection(%s, %lld)", name, static_cast<long long>(startTime));
    auto player = TakeStreamPlayer(true);
    if (!player) {
        Warn("SetDirection(%s, %lld): return unexpected cuz no player.", name, static_cast<long long>(startTime));
        return ZCOM_E_FAIL;
    }
    const ZRESULT rc = player->SetDirection(static_cast<int32_t>(direction), startTime);
    if (ZFAILED(rc)) {
        Error("SetDirection(%s, %lld): return 0x%08x.", name, static_cast<long long>(startTime),
              static_cast<uint32_t>(rc));
        return rc;
    }
    // Kept only after success, so GetDirection does not report a refused direction once the stream
    // player is gone.
    m_direction = direction;
    return rc;
}

ZRESULT CMediaPlayerBase::SetRate(float rate, int64_t startTime)
{
    Debug("SetRate(%.2f, %lld)", rate, static_cast<long long>(startTime));
    auto player = TakeStreamPlayer(true);
    if (!player) {
        Warn("SetRate(%.2f, %lld): return unexpected cuz no player.", rate, static_cast<long long>(startTime));
        return ZCOM_E_FAIL;
    }
    const ZRESULT rc = player->SetRate(rate, startTime);
    if (ZFAILED(rc)) {
        Error("SetRate(%.2f, %lld): return 0x%08x.", rate, static_cast<long long>(startTime),
              static_cast<uint32_t>(rc));
        return rc;
    }
    // Remembered only when the stream player accepted it. CreateStreamPlayer then gives this rate
    // to new playback and file stream players.
    m_rate = rate;
    return rc;
}

ZRESULT CMediaPlayerBase::EnableTimeControl(bool enable, int64_t startTime)
{
    Debug("EnableTimeControl(%d, %lld)", enable, static_cast<long long>(startTime));
    // Passes false, because setting the flag ahead of any stream player is a normal use and must
    // not touch the play state.
    auto player = TakeStreamPlayer(false);
    if (!player) {
        // Stored for ConfigureStreamPlayer, which applies it to the next stream player.
        // ZCOM_S_FALSE tells the caller that nothing is affected yet.
        m_timeControl = enable;
        return ZCOM_S_FALSE;
    }
    const ZRESULT rc = player->EnableTimeControl(enable, startTime);
    if (ZFAILED(rc)) {
        Error("EnableTimeControl(%d, %lld): return 0x%08x", enable, static_cast<long long>(startTime),
              static_cast<uint32_t>(rc));
        return rc;
    }
    m_timeControl = enable;
    return rc;
}

ZRESULT CMediaPlayerBase::SetFramePlaybackMode(uint32_t mode, int64_t startTime)
{
    // 0 plays all frames, and any other value is logged as key; the number itself is passed on
    // unchanged.
    const char* name = mode ? "key" : "all";
    Debug("SetFramePlaybackMode(%s, %lld)", name, static_cast<long long>(startTime));
    auto player = TakeStreamPlayer(true);
    if (!player) {
        // Without a stream player the mode waits for ConfigureStreamPlayer, which applies it only
        // to a second-generation one. The result is plain success here, while EnableTimeControl
        // returns ZCOM_S_FALSE in the same situation.
        m_framePlaybackMode = mode;
        return ZCOM_S_OK;
    }
    const ZRESULT rc = player->SetFramePlaybackMode(mode, startTime);
    if (ZFAILED(rc)) {
        Error("SetFramePlaybackMode(%s, %lld): return 0x%08x.", name, static_cast<long long>(startTime),
              static_cast<uint32_t>(rc));
        return rc;
    }
    m_framePlaybackMode = mode;
    return rc;
}

float CMediaPlayerBase::GetRate()
{
    // Without a stream player the answer is 1.0, even if another rate is kept in m_rate.
    auto player = TakeStreamPlayer(false);
    if (!player)
        return 1.0f;
    const float rate = player->GetRate();
    // The stream player's own rate replaces the kept one, so the next one created starts with the
    // rate that was really in use.
    m_rate = rate;
    return rate;
}

uint32_t CMediaPlayerBase::GetDirection()
{
    // Asks the stream player and refreshes the kept direction from its answer; without one, the
    // last kept direction is returned.
    auto player = TakeStreamPlayer(false);
    if (!player)
        return m_direction;
    const uint32_t direction = static_cast<uint32_t>(player->GetDirection());
    m_direction = direction;
    return direction;
}

uint32_t CMediaPlayerBase::GetFramePlaybackMode()
{
    // Follows the same pattern as GetDirection: the live value wins and is kept, and the kept one
    // serves while there is no stream player.
    auto player = TakeStreamPlayer(false);
    if (!player)
        return m_framePlaybackMode;
    const uint32_t mode = player->GetFramePlaybackMode();
    m_framePlaybackMode = mode;
    return mode;
}

// ------------------------------------------------------------ properties

ZRESULT CMediaPlayerBase::ApplySwitch(int32_t id, bool value)
{
    // Indexed directly by the property id, so the ids must match these positions. The null entries
    // have no text to log; only the six switch ids handled below may be passed in.
    static const char* const texts[] = {nullptr,
                                        "enable_video(%d)",
                                        "enable_audio(%d)",
                                        "suppress_video_decode(%d)",
                                        "suppress_audio_decode(%d)",
                                        nullptr,
                                        "enable_audio2(%d)",
                                        "suppress_audio2_decode(%d)"};
    Debug(texts[id], value);
    auto player = TakeStreamPlayer(false);
    if (player) {
        // The stream player is told first and the value is stored afterwards in any case, so
        // ConfigureStreamPlayer can repeat it for the next one. The second audio track is index 1
        // of the same methods.
        switch (id) {
        case MP_PROP_ENABLE_VIDEO: player->EnableVideo(0, value); break;
        case MP_PROP_ENABLE_AUDIO: player->EnableAudio(0, value); break;
        case MP_PROP_SUPPRESS_VIDEO_DECODE: player->SuppressVideoDecode(0, value); break;
        case MP_PROP_SUPPRESS_AUDIO_DECODE: player->SuppressAudioDecode(0, value); break;
        case MP_PROP_ENABLE_AUDIO2: player->EnableAudio(1, value); break;
        case MP_PROP_SUPPRESS_AUDIO2_DECODE: player->SuppressAudioDecode(1, value); break;
        }
    }
    std::lock_guard lock(m_valueMutex);
    switch (id) {
    case MP_PROP_ENABLE_VIDEO: m_values.videoEnabled = value; break;
    case MP_PROP_ENABLE_AUDIO: m_values.audioEnabled = value; break;
    case MP_PROP_SUPPRESS_VIDEO_DECODE: m_values.videoSuppressed = value; break;
    case MP_PROP_SUPPRESS_AUDIO_DECODE: m_values.audioSuppressed = value; break;
    case MP_PROP_ENABLE_AUDIO2: m_values.audio2Enabled = value; break;
    case MP_PROP_SUPPRESS_AUDIO2_DECODE: m_values.audio2Suppressed = value; break;
    }
    return ZCOM_S_OK;
}

// Stores a setting and, where it applies, sends it to the stream player. `kept` points into
// m_values and holds `width` bytes. A value that the stream player refuses is not stored. One that
// does not concern its source type is stored without being sent, such as a live timeout set during
// playback, and waits for CreateStreamPlayer.
ZRESULT CMediaPlayerBase::ApplyKept(int32_t id, const void* value, uint32_t width, void* kept, bool compare,
                                    bool (*passTo)(int32_t))
{
    auto player = TakeStreamPlayer(false);
    {
        std::lock_guard lock(m_valueMutex);
        // With `compare`, an unchanged value ends the call with ZCOM_S_FALSE, and the stream
        // player is not disturbed again.
        if (compare && std::memcmp(kept, value, width) == 0)
            return ZCOM_S_FALSE;
    }
    // A null passTo means that the value is only stored, whatever stream player is present.
    if (player && passTo && passTo(player->GetMediaSourceType())) {
        const ZRESULT rc = player->SetValue(id, value, width);
        if (ZFAILED(rc))
            return rc;
        // The lock is taken again only after SetValue has returned, so it is never held during the
        // call into the stream player.
        std::lock_guard lock(m_valueMutex);
        std::memcpy(kept, value, width);
        return rc;
    }
    std::lock_guard lock(m_valueMutex);
    std::memcpy(kept, value, width);
    return ZCOM_S_OK;
}

// Reads a value from the stream player and falls back to the kept one when there is none. A null
// `kept` marks values that have no stored copy, so without a stream player these fail.
ZRESULT CMediaPlayerBase::GetFromStreamPlayer(int32_t id, void* data, uint32_t width, void* kept)
{
    auto player = TakeStreamPlayer(false);
    if (!kept) { // values only the stream player knows
        if (!player)
            return ZCOM_E_FAIL;
        // The status block has its own copy method, which takes no width; the buffer must be large
        // enough for the whole block.
        if (id == MP_PROP_STATUS_BLOCK)
            return player->CopyStatusBlock(data);
        return player->GetValue(id, data, width);
    }
    if (player) {
        const ZRESULT rc = player->GetValue(id, data, width);
        std::lock_guard lock(m_valueMutex);
        // A successful answer also updates the kept copy, so the value outlasts the stream player.
        // A failed one leaves the copy as it was.
        if (ZSUCCEEDED(rc))
            std::memcpy(kept, data, width);
        // The token is answered from the kept copy, and always with success. If the stream player
        // returned one, the copy has just been updated from it; if it failed, the caller gets the
        // last token set.
        if (id == MP_PROP_AUTH_TOKEN)
            std::memcpy(data, kept, width);
        return id == MP_PROP_AUTH_TOKEN ? ZCOM_S_OK : rc;
    }
    std::lock_guard lock(m_valueMutex);
    std::memcpy(data, kept, width);
    return ZCOM_S_OK;
}

// This version claims no id: leaving *handled false sends SetValue on to the property table. A
// version that sets it to true has its result returned instead.
ZRESULT CMediaPlayerBase::SetOwnValue(int32_t, const void*, uint32_t, bool* handled)
{
    *handled = false;
    return ZCOM_S_OK;
}

// The counterpart for reading; false sends GetValue on to the table.
ZRESULT CMediaPlayerBase::GetOwnValue(int32_t, void*, uint32_t, bool* handled)
{
    *handled = false;
    return ZCOM_S_OK;
}

// Turns a row's kind bits into the predicate ApplyKept uses. The mask drops
// PROP_SECOND_GENERATION, which concerns access and not the source type. Only a row marked purely
// live or purely playback is restricted; other combinations go to any stream player.
bool (*CMediaPlayerBase::PassTo(uint32_t kinds))(int32_t)
{
    if ((kinds & PROP_KINDS_ANY) == PROP_KINDS_LIVE)
        return &LiveType;
    if ((kinds & PROP_KINDS_ANY) == PROP_KINDS_PLAYBACK)
        return &PlaybackType;
    return &AnyType;
}

// Reader for rows without a stored copy: the null last argument makes GetFromStreamPlayer fail
// when no stream player exists.
ZRESULT CMediaPlayerBase::ReadStreamPlayerOnly(CMediaPlayerBase& p, const PlayerRow& r, void* out)
{
    return p.GetFromStreamPlayer(r.id, out, r.size, nullptr);
}

// Builds the table behind SetValue and GetValue. The lambdas capture nothing, so they convert to
// the plain function pointers that the rows hold, and everything they need arrives through the
// player and row arguments. Several ids share one lambda and are told apart by r.id.
std::span<const PropertyRow<CMediaPlayerBase>> CMediaPlayerBase::Properties()
{
    using P = CMediaPlayerBase;
    using Row = PlayerRow;
    using V = PlayerValues;
    // The value is one byte, and any nonzero byte switches on.
    static constexpr auto applySwitch = [](P& p, const Row& r, const void* v, uint64_t) {
        return p.ApplySwitch(r.id, ReadPropertyValue<uint8_t>(v) != 0);
    };
    static constexpr auto applyPair = [](P& p, const Row& r, const void* v, uint64_t) -> ZRESULT {
        // Two 32-bit numbers, copied out because the caller's data need not be aligned.
        uint32_t pair[2];
        std::memcpy(pair, v, sizeof pair);
        p.Debug("%s(%u, %u)", r.logName, pair[0], pair[1]);
        // The member is a template argument of Keep and so must be fixed at compile time; the
        // switch leads from the id known at run time to that member. A new row using this lambda
        // needs its own case, or it is refused as not supported.
        switch (r.id) {
        case MP_PROP_LIVE_CONNECTION_TIMEOUT: return Keep<&V::liveTimeouts>(p, r, pair);
        case MP_PROP_LIVE_CONNECTION_RETRY: return Keep<&V::liveRetry>(p, r, pair);
        case MP_PROP_PLAYBACK_CONNECTION_TIMEOUT: return Keep<&V::playbackTimeouts>(p, r, pair);
        case MP_PROP_MTS_CONNECTION_TIMEOUT: return Keep<&V::mtsTimeouts>(p, r, pair);
        default: return ZCOM_E_NOTSUPPORTED;
        }
    };
    static constexpr auto applyPriority = [](P& p, const Row& r, const void* v, uint64_t) -> ZRESULT {
        const auto level = ReadPropertyValue<int32_t>(v);
        p.Debug("%s(%d (%s))", r.logName, level, GetThreadPriorityName(level));
        // Both ends of the range are allowed. The check comes after the debug line, so a refused
        // level appears in the log twice, the second time as an error.
        if (level < THREAD_PRIORITY_LEVEL_IDLE || level > THREAD_PRIORITY_LEVEL_TIME_CRITICAL) {
            p.Error("%s(%d): invalid", r.logName, level);
            return ZCOM_E_INVALIDARG;
        }
        return r.id == MP_PROP_VIDEO_DECODE_PRIORITY ? Keep<&V::videoPriority>(p, r, &level)
                                                     : Keep<&V::audioPriority>(p, r, &level);
    };
    static constexpr auto applyCodecImpl = [](P& p, const Row& r, const void* v, uint64_t) -> ZRESULT {
        const auto impl = ReadPropertyValue<uint32_t>(v);
        p.Trace("%s(%d)", r.logName, impl);
        // FFmpeg is the only implementation accepted. The choice is kept for reading back and not
        // sent to the stream player.
        if (impl != VIDEO_CODEC_IMPL_FFMPEG) {
            p.Error("%s: return not supported: %d", r.logName, impl);
            return ZCOM_E_NOTSUPPORTED;
        }
        std::lock_guard lock(p.m_valueMutex);
        (r.id == MP_PROP_VIDEO_CODEC_IMPL ? p.m_values.videoCodecImpl : p.m_values.audioCodecImpl) = impl;
        return ZCOM_S_OK;
    };
    static constexpr auto applyInt64 = [](P& p, const Row& r, const void* v, uint64_t) -> ZRESULT {
        const auto ms = ReadPropertyValue<int64_t>(v);
        p.Debug("%s(%lld)", r.logName, static_cast<long long>(ms));
        switch (r.id) {
        case MP_PROP_BANDWIDTH_INTERVAL: return Keep<&V::bandwidthInterval>(p, r, &ms);
        // The lower limits differ: a cache length of 0 is allowed and -1 is refused, while the
        // maximum buffer length below has to be at least 1000, so 999 is refused. Refused values
        // are neither kept nor sent.
        case MP_PROP_LIVE_MAX_CACHE_BUFFER: return ms < 0 ? ZCOM_E_INVALIDARG : Keep<&V::liveMaxCacheBuffer>(p, r, &ms);
        case MP_PROP_LIVE_MAX_BUFFER: return ms < 1000 ? ZCOM_E_INVALIDARG : Keep<&V::liveMaxBuffer>(p, r, &ms);
        case MP_PROP_PLAYBACK_SCHEDULE_TIMEOUT: return Keep<&V::playbackScheduleTimeout>(p, r, &ms);
        case MP_PROP_PLAYBACK_SCHEDULE_NOTIFY_THRESHOLD: return Keep<&V::playbackNotifyThreshold>(p, r, &ms);
        default: return ZCOM_E_NOTSUPPORTED;
        }
    };
    static constexpr auto applyUint32 = [](P& p, const Row& r, const void* v, uint64_t) -> ZRESULT {
        const auto n = ReadPropertyValue<uint32_t>(v);
        p.Debug("%s(%u)", r.logName, n);
        switch (r.id) {
        case MP_PROP_PLAYBACK_GET_STREAM_TIMEOUT: return Keep<&V::playbackGetStreamTimeout>(p, r, &n);
        case MP_PROP_MTS_GET_READY_TIMEOUT: return Keep<&V::mtsReadyTimeout>(p, r, &n);
        case MP_PROP_STEP_FRAME_COUNT:
            // A step of no frames is meaningless, so 0 is refused and the earlier count stays in
            // force.
            if (n == 0) {
                p.Error("%s(%u): invalid", r.logName, n);
                return ZCOM_E_INVALIDARG;
            }
            return Keep<&V::stepCount>(p, r, &n);
        default: return ZCOM_E_NOTSUPPORTED;
        }
    };
    // The columns are the id, the value's width in bytes, the name used in logs, the source kinds
    // with an optional second-generation mark, the reader and the setter. A null setter makes the
    // property read-only. The width must match the member the row names, so it is taken from the
    // member's type where that is possible.
    static const Row rows[] = {
        {MP_PROP_ENABLE_VIDEO, 1, "enable_video", PROP_KINDS_ANY, &ReadKept<&V::videoEnabled>, applySwitch},
        {MP_PROP_ENABLE_AUDIO, 1, "enable_audio", PROP_KINDS_ANY, &ReadKept<&V::audioEnabled>, applySwitch},
        {MP_PROP_SUPPRESS_VIDEO_DECODE, 1, "suppress_video_decode", PROP_KINDS_ANY, &ReadKept<&V::videoSuppressed>,
         applySwitch},
        {MP_PROP_SUPPRESS_AUDIO_DECODE, 1, "suppress_audio_decode", PROP_KINDS_ANY, &ReadKept<&V::audioSuppressed>,
         applySwitch},
        {MP_PROP_ENABLE_AUDIO2, 1, "enable_audio2", PROP_KINDS_ANY, &ReadKept<&V::audio2Enabled>, applySwitch},
        {MP_PROP_SUPPRESS_AUDIO2_DECODE, 1, "suppress_audio2_decode", PROP_KINDS_ANY, &ReadKept<&V::audio2Suppressed>,
         applySwitch},
        {MP_PROP_AUTH_TOKEN, sizeof(V::authToken), "set_auth_token", PROP_KINDS_ANY | PROP_SECOND_GENERATION,
         &ReadKept<&V::authToken>,
         [](P& p, const Row& r, const void* v, uint64_t) {
             char text[sizeof(V::authToken)];
             std::memcpy(text, v, sizeof text);
             // The token is cut to leave room for a terminator, so one that fills the whole field
             // loses its last character.
             text[sizeof text - 1] = '\0';
             // Only the length is logged, because the token itself is a credential.
             p.Debug("%s(length=%u)", r.logName, static_cast<uint32_t>(strnlen(text, sizeof text)));
             return Keep<&V::authToken>(p, r, text);
         }},
        {MP_PROP_STEP_FRAME_COUNT, sizeof(uint32_t), "set_next_video_frame_step_num",
         PROP_KINDS_ANY | PROP_SECOND_GENERATION, &ReadKept<&V::stepCount>, applyUint32},
        {MP_PROP_VIDEO_CODEC_IMPL, sizeof(uint32_t), "set_video_codec_impl", PROP_KINDS_ANY,
         &ReadKept<&V::videoCodecImpl>, applyCodecImpl},
        {MP_PROP_AUDIO_CODEC_IMPL, sizeof(uint32_t), "set_audio_codec_impl", PROP_KINDS_ANY,
         &ReadKept<&V::audioCodecImpl>, applyCodecImpl},
        {MP_PROP_VIDEO_DECODE_THREAD_COUNT, sizeof(uint32_t), "set_video_decode_thread_count", PROP_KINDS_ANY,
         &ReadThrough<&V::threadCount>,
         [](P& p, const Row& r, const void* v, uint64_t) {
             const auto n = ReadPropertyValue<uint32_t>(v);
             p.Debug("%s(%u)", r.logName, n);
             // The thread count has its own method on the stream player, so it does not take the
             // SetValue route of the other numbers. It is stored afterwards for the next stream
             // player.
             if (auto player = p.TakeStreamPlayer(false))
                 player->SetDecodeThreadCount(n);
             std::lock_guard lock(p.m_valueMutex);
             p.m_values.threadCount = n;
             return ZCOM_S_OK;
         }},
        {MP_PROP_VIDEO_DECODE_HWACCEL_ID, sizeof(int32_t), "set_video_decode_hwaccel_id", PROP_KINDS_ANY,
         &ReadKept<&V::hwaccelId>,
         [](P& p, const Row& r, const void* v, uint64_t) {
             const auto id = ReadPropertyValue<int32_t>(v);
             p.Debug("%s(%d)", r.logName, id);
             // Handled like the thread count: a direct call when a stream player exists, then
             // stored for ConfigureStreamPlayer.
             if (auto player = p.TakeStreamPlayer(false))
                 player->SetVideoDecodeHwaccelId(id);
             std::lock_guard lock(p.m_valueMutex);
             p.m_values.hwaccelId = id;
             return ZCOM_S_OK;
         }},
        {MP_PROP_VIDEO_DECODE_HWACCEL_DEVICE, sizeof(HwDeviceValue), "set_video_decode_hwaccel_device", PROP_KINDS_ANY,
         &ReadKept<&V::device>,
         [](P& p, const Row& r, const void* v, uint64_t) {
             auto device = ReadPropertyValue<HwDeviceValue>(v);
             // Terminated before it is printed as text or passed on, since the caller's field may
             // be full to the last byte.
             device.device[sizeof device.device - 1] = '\0';
             p.Debug("%s(%s, 0x%p)", r.logName, device.device, reinterpret_cast<void*>(device.handle));
             // The result is not looked at: the device is kept even if the current stream player
             // refuses it, and the next one is offered it again.
             if (auto player = p.TakeStreamPlayer(false))
                 player->SetValue(MP_PROP_VIDEO_DECODE_HWACCEL_DEVICE, &device, sizeof device);
             std::lock_guard lock(p.m_valueMutex);
             p.m_values.device = device;
             return ZCOM_S_OK;
         }},
        {MP_PROP_INSTANCE_NUMBER, sizeof(uint32_t), "instance_number", PROP_KINDS_ANY,
         [](P& p, const Row&, void* out) { return WritePropertyValue<uint32_t>(out, p.LoggerId()); }, nullptr},
        {MP_PROP_STATUS_BLOCK, sizeof(StreamStatusEventData::statusBlock), "status_block", PROP_KINDS_ANY,
         &ReadStreamPlayerOnly, nullptr},
        {MP_PROP_SOURCE_FRAME_RATE, sizeof(float), "source_frame_rate", PROP_KINDS_ANY, &ReadStreamPlayerOnly, nullptr},
        {MP_PROP_VIDEO_RENDER_RATE, sizeof(float), "video_render_rate", PROP_KINDS_ANY,
         [](P& p, const Row&, void* out) { return WritePropertyValue<float>(out, p.m_measuredRate); }, nullptr},
        {MP_PROP_ACTIVATED_HWACCEL_ID, sizeof(int32_t), "activated_hwaccel_id", PROP_KINDS_ANY,
         [](P& p, const Row&, void* out) { return WritePropertyValue<int32_t>(out, p.m_activatedHwaccel); }, nullptr},
        {MP_PROP_START_TIME, sizeof(int64_t), "start_time", PROP_KINDS_ANY, &ReadStreamPlayerOnly, nullptr},
        {MP_PROP_BANDWIDTH, 2 * sizeof(int64_t), "bandwidth", PROP_KINDS_ANY, &ReadStreamPlayerOnly, nullptr},
        {MP_PROP_BANDWIDTH_INTERVAL, sizeof(int64_t), "set_stream_bandwidth_interval", PROP_KINDS_ANY,
         &ReadThrough<&V::bandwidthInterval>, applyInt64},
        {MP_PROP_GOP_LENGTH, sizeof(uint32_t), "gop_length", PROP_KINDS_ANY, &ReadStreamPlayerOnly, nullptr},
        {MP_PROP_VIDEO_DECODE_PRIORITY, sizeof(int32_t), "set_video_decode_thread_priority", PROP_KINDS_ANY,
         &ReadThrough<&V::videoPriority>, applyPriority},
        {MP_PROP_AUDIO_DECODE_PRIORITY, sizeof(int32_t), "set_audio_decode_thread_priority", PROP_KINDS_ANY,
         &ReadThrough<&V::audioPriority>, applyPriority},
        {MP_PROP_LIVE_CONNECTION_TIMEOUT, sizeof(V::liveTimeouts), "set_live_connection_timeout", PROP_KINDS_LIVE,
         &ReadKept<&V::liveTimeouts>, applyPair},
        {MP_PROP_LIVE_MAX_CACHE_BUFFER, sizeof(int64_t), "set_live_max_cache_buffer_length", PROP_KINDS_LIVE,
         &ReadKept<&V::liveMaxCacheBuffer>, applyInt64},
        {MP_PROP_LIVE_MAX_BUFFER, sizeof(int64_t), "set_live_max_buffer_length", PROP_KINDS_LIVE,
         &ReadKept<&V::liveMaxBuffer>, applyInt64},
        {MP_PROP_LIVE_MAX_SEEKBACK, sizeof(int32_t), "set_live_max_seekback_time", PROP_KINDS_LIVE,
         &ReadKept<&V::liveMaxSeekback>,
         [](P& p, const Row& r, const void* v, uint64_t) {
             const auto ms = ReadPropertyValue<int32_t>(v);
             p.Debug("%s(%d)", r.logName, ms);
             // The unsigned cast checks both ends at once. 0 to 3000 pass, and a negative value
             // becomes huge: -1 turns into 4294967295 and is refused.
             if (static_cast<uint32_t>(ms) > 3000)
                 return ZCOM_E_INVALIDARG;
             return Keep<&V::liveMaxSeekback>(p, r, &ms);
         }},
        {MP_PROP_LIVE_CONNECTION_RETRY, sizeof(V::liveRetry), "set_live_connection_retry_config", PROP_KINDS_LIVE,
         &ReadKept<&V::liveRetry>, applyPair},
        {MP_PROP_PLAYBACK_CONNECTION_TIMEOUT, sizeof(V::playbackTimeouts), "set_playback_connection_timeout",
         PROP_KINDS_PLAYBACK, &ReadKept<&V::playbackTimeouts>, applyPair},
        {MP_PROP_PLAYBACK_GET_STREAM_TIMEOUT, sizeof(uint32_t), "set_playback_get_stream_timeout", PROP_KINDS_PLAYBACK,
         &ReadKept<&V::playbackGetStreamTimeout>, applyUint32},
        {MP_PROP_PLAYBACK_BUFFER_STATE, 20, "playback_buffer_state", PROP_KINDS_PLAYBACK, &ReadStreamPlayerOnly,
         nullptr},
        {MP_PROP_PLAYBACK_SCHEDULE_TIMEOUT, sizeof(int64_t), "set_playback_schedule_frame_timeout", PROP_KINDS_PLAYBACK,
         &ReadKept<&V::playbackScheduleTimeout>, applyInt64},
        {MP_PROP_PLAYBACK_SCHEDULE_NOTIFY_THRESHOLD, sizeof(int64_t), "set_playback_schedule_frame_notify_threshold",
         PROP_KINDS_PLAYBACK, &ReadKept<&V::playbackNotifyThreshold>, applyInt64},
        {MP_PROP_PLAYBACK_QUEUE_VALUE, sizeof(uint32_t), "playback_queue_value", PROP_KINDS_PLAYBACK,
         &ReadStreamPlayerOnly, nullptr},
        {MP_PROP_FILE_DURATION, sizeof(int64_t), "file_duration", PROP_KINDS_FILE, &ReadStreamPlayerOnly, nullptr},
        {MP_PROP_MTS_ENABLE, 1, "enable_mts", PROP_KINDS_ANY, &ReadThrough<&V::mtsEnabled>,
         [](P& p, const Row& r, const void* v, uint64_t) {
             // Reduced to 0 or 1, so every nonzero byte is kept and sent as the same value.
             const uint8_t on = ReadPropertyValue<uint8_t>(v) ? 1 : 0;
             p.Debug("%s(%d)", r.logName, on);
             return Keep<&V::mtsEnabled>(p, r, &on);
         }},
        {MP_PROP_MTS_SERVER, sizeof(MtsServerValue), "set_mts_server_info", PROP_KINDS_ANY, &ReadThrough<&V::mtsServer>,
         [](P& p, const Row& r, const void* v, uint64_t) {
             auto server = ReadPropertyValue<MtsServerValue>(v);
             // Makes the host a proper string even if the caller filled the whole field; the
             // numbers are passed as given.
             server.host[sizeof server.host - 1] = '\0';
             p.Debug("%s(%s, %d, %u, %u)", r.logName, server.host, server.flag, server.port1, server.port2);
             return Keep<&V::mtsServer>(p, r, &server);
         }},
        {MP_PROP_MTS_HWDEVICE, sizeof(MtsHwDeviceValue), "set_mts_video_hwdevice", PROP_KINDS_ANY,
         &ReadThrough<&V::mtsHwDevice>,
         [](P& p, const Row& r, const void* v, uint64_t) {
             auto device = ReadPropertyValue<MtsHwDeviceValue>(v);
             // Both texts are terminated separately, because each is printed with %s below.
             device.type[sizeof device.type - 1] = '\0';
             device.device[sizeof device.device - 1] = '\0';
             p.Debug("%s(%s, %s)", r.logName, device.type, device.device);
             return Keep<&V::mtsHwDevice>(p, r, &device);
         }},
        {MP_PROP_MTS_ENCODER, sizeof(MtsEncoderValue), "set_mts_video_encoder", PROP_KINDS_ANY,
         &ReadThrough<&V::mtsEncoder>,
         [](P& p, const Row& r, const void* v, uint64_t) {
             auto encoder = ReadPropertyValue<MtsEncoderValue>(v);
             // The same care for the codec name and the parameter text, whose arrays have fixed
             // lengths.
             encoder.codec[sizeof encoder.codec - 1] = '\0';
             encoder.parameters[sizeof encoder.parameters - 1] = '\0';
             p.Debug("%s(%s, %d x %d, %s)", r.logName, encoder.codec, encoder.width, encoder.height,
                     encoder.parameters);
             return Keep<&V::mtsEncoder>(p, r, &encoder);
         }},
        {MP_PROP_MTS_CROP, sizeof(V::mtsCrop), "set_mts_video_crop", PROP_KINDS_ANY, &ReadThrough<&V::mtsCrop>,
         [](P& p, const Row& r, const void* v, uint64_t) {
             float crop[4];
             std::memcpy(crop, v, sizeof crop);
             // The log rounds to two decimals, while the kept and sent values retain their full
             // precision.
             p.Debug("%s(%.2f, %.2f, %.2f, %.2f)", r.logName, crop[0], crop[1], crop[2], crop[3]);
             return Keep<&V::mtsCrop>(p, r, crop);
         }},
        {MP_PROP_MTS_FPS, sizeof(int32_t), "set_mts_video_fps", PROP_KINDS_ANY, &ReadThrough<&V::mtsFps>,
         [](P& p, const Row& r, const void* v, uint64_t) {
             const auto fps = ReadPropertyValue<int32_t>(v);
             p.Debug("%s(%d)", r.logName, fps);
             return Keep<&V::mtsFps>(p, r, &fps);
         }},
        {MP_PROP_MTS_CONNECTION_TIMEOUT, sizeof(V::mtsTimeouts), "set_mts_connection_timeout", PROP_KINDS_ANY,
         &ReadThrough<&V::mtsTimeouts>, applyPair},
        {MP_PROP_MTS_GET_READY_TIMEOUT, sizeof(uint32_t), "set_mts_get_ready_timeout", PROP_KINDS_ANY,
         &ReadThrough<&V::mtsReadyTimeout>, applyUint32},
        {MP_PROP_MTS_STATUS, sizeof(uint32_t), "mts_status", PROP_KINDS_ANY, &ReadStreamPlayerOnly, nullptr},
    };
    return rows;
}

// Sets a property in three steps: SetOwnValue may claim the id, then the second-generation mark is
// checked, then the table's setter runs. Every failure is logged here once with its id, whichever
// step it came from.
ZRESULT CMediaPlayerBase::SetValue(int32_t id, const void* data, uint32_t size)
{
    bool handled = false;
    ZRESULT rc = SetOwnValue(id, data, size, &handled);
    if (!handled) {
        const PlayerRow* row = FindPropertyRow(Properties(), id);
        // The rows with this mark are the token and the step count. They are refused before their
        // setter runs, so a player that does not accept them does not keep them either.
        if (row && (row->kinds & PROP_SECOND_GENERATION) && !AcceptsStepAndToken())
            rc = ZCOM_E_NOTSUPPORTED;
        else if (!SetPropertyByTable(Properties(), *this, id, data, size, &rc))
            rc = ZCOM_E_NOTSUPPORTED; // read-only and unknown ids
    }
    if (ZFAILED(rc))
        Error("SetValue (%d): return 0x%08x cuz failed.", id, static_cast<uint32_t>(rc));
    return rc;
}

// Reads a property along the same three steps as SetValue, so an id that may not be set for lack
// of second-generation support cannot be read either.
ZRESULT CMediaPlayerBase::GetValue(int32_t id, void* data, uint32_t size)
{
    bool handled = false;
    ZRESULT rc = GetOwnValue(id, data, size, &handled);
    if (!handled) {
        const PlayerRow* row = FindPropertyRow(Properties(), id);
        if (row && (row->kinds & PROP_SECOND_GENERATION) && !AcceptsStepAndToken())
            rc = ZCOM_E_NOTSUPPORTED;
        else if (!GetPropertyByTable(Properties(), *this, id, data, size, &rc))
            rc = ZCOM_E_NOTSUPPORTED;
    }
    if (ZFAILED(rc))
        Error("GetValue (%d): return 0x%08x cuz failed.", id, static_cast<uint32_t>(rc));
    return rc;
}

// ------------------------------------------------------------ event fan-out

void CMediaPlayerBase::OnStatusChanged(IMediaStreamPlayer* sender, int32_t status, int32_t hresult)
{
    // Zeroed first, so without a sender the status block, status code and return code are all 0.
    StreamStatusEventData record{};
    if (sender) {
        sender->CopyStatusBlock(record.statusBlock);
        record.returnCode = sender->GetReturnCode();
    }
    record.status = status;
    record.hresult = hresult;
    // The status code is the first four bytes of the status block, repeated as a field of its own.
    std::memcpy(&record.statusCode, record.statusBlock, 4);
    int32_t previous;
    {
        // The old status is read and the new one stored under one lock, so the log shows a true
        // transition. The other cached fields change with it, so a reader holding m_cacheMutex
        // sees them all from the same event.
        std::lock_guard lock(m_cacheMutex);
        previous = m_status;
        m_status = status;
        m_hresult = hresult;
        m_returnCode = record.returnCode;
        std::memcpy(m_statusBlock, record.statusBlock, 260);
    }
    Debug("fire media stream status changed (%s => %s, 0x%08x, %u, 0x%08x)", GetStreamStatusName(previous),
          GetStreamStatusName(status), static_cast<uint32_t>(hresult), record.statusCode,
          static_cast<uint32_t>(record.returnCode));
    // A second reference is taken under the lock and used after it is released. The sink stays
    // alive during the call and may itself call SetEvent without blocking on this mutex.
    zcom::ComPtr<IQMediaEvent> event;
    {
        std::lock_guard lock(m_eventSinkMutex);
        event = m_eventSink;
    }
    // The record lives on this stack frame, so the sink has to copy whatever it needs before it
    // returns.
    if (event)
        event->OnEvent(Sender(), MEDIA_EVENT_STREAM_STATUS_CHANGED, &record, 0);
}

void CMediaPlayerBase::OnNotify(IMediaStreamPlayer* sender, uint32_t id, const void* data, uint64_t size)
{
    // Logs an event of the stream player, caches the few that can be asked for later, and passes
    // it on with its data unchanged. The sender's source type only decides how times are written
    // in the log.
    const int32_t type = sender ? sender->GetMediaSourceType() : 0;
    auto timeText = [type](int64_t t) {
        return (type == 1001 || type == 1002) ? FormatDuration(t) : FormatLocalTime(t);
    };
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Reads a 32-bit number at a byte offset through memcpy, because the event data need not be
    // aligned. Null data reads as 0, so events without a payload can still be logged. i64At does
    // the same for 8 bytes.
    auto u32At = [&](size_t offset) {
        uint32_t v = 0;
        if (bytes)
            std::memcpy(&v, bytes + offset, 4);
        return v;
    };
    auto i64At = [&](size_t offset) {
        int64_t v = 0;
        if (bytes)
            std::memcpy(&v, bytes + offset, 8);
        return v;
    };
    switch (id) {
    case MEDIA_EVENT_VIDEO_FORMAT_CHANGED:
        if (bytes) {
            VideoFormatEventData f;
            std::memcpy(&f, bytes, sizeof f);
            m_notifyLog.Debug("video format changed notify (%u, %s, %s, %d x %d 0x%08x)", f.trackIndex,
                              GetMediaFormatName(f.inputMediaType), GetMediaFormatName(f.mediaType), f.width, f.height,
                              static_cast<uint32_t>(f.fisheyeValue));
            // Logged before the lock is taken, which keeps m_cacheMutex held only for the copy.
            std::lock_guard lock(m_cacheMutex);
            m_videoFormat = f;
        }
        break;
    case MEDIA_EVENT_AUDIO_FORMAT_CHANGED:
        if (bytes) {
            AudioFormatEventData f;
            std::memcpy(&f, bytes, sizeof f);
            m_notifyLog.Debug("audio format changed notify (%u, %s, %s, %u x %u x %u)", f.trackIndex,
                              GetMediaFormatName(f.inputMediaType), GetMediaFormatName(f.mediaType), f.channels,
                              f.sampleRate, f.bitsPerSample);
            // Only tracks 0 and 1 have a cache slot. A format for a higher track is logged and
            // passed on but not remembered.
            if (f.trackIndex <= 1) {
                std::lock_guard lock(m_cacheMutex);
                m_audioFormats[f.trackIndex] = f;
            }
        }
        break;
    case MEDIA_EVENT_HWACCEL_ACTIVATED:
        m_notifyLog.Debug("hwaccel activated notify (%s)", GetHwaccelName(static_cast<int32_t>(u32At(0))));
        // Kept as the answer to MP_PROP_ACTIVATED_HWACCEL_ID.
        m_activatedHwaccel = static_cast<int32_t>(u32At(0));
        break;
    case MEDIA_EVENT_FRAME_DROPPED:
        // Dropped frames go to a logger of their own, so they can be filtered apart from other
        // notifications. The first number is 1 for video; anything else is logged as audio.
        m_dropLog.Debug("%s frame dropped notify (%u)", u32At(0) == 1 ? "video" : "audio", u32At(4));
        break;
    case MEDIA_EVENT_REACH_END_OF_FILE: m_notifyLog.Debug("end of file notify"); break;
    case MEDIA_EVENT_REACH_BEGIN_OF_FILE: m_notifyLog.Debug("begin of file notify"); break;
    case MEDIA_EVENT_FRAME_STEP_COMPLETED: m_notifyLog.Debug("frame step completed notify: %u", u32At(0)); break;
    case MEDIA_EVENT_START_BUFFERING:
        // Buffering events also have their own logger. The time is written as a duration for
        // source types 1001 and 1002 and as local time otherwise.
        m_bufferingLog.Debug("start buffering notify: %lld (%s)", static_cast<long long>(i64At(0)), timeText(i64At(0)));
        break;
    case MEDIA_EVENT_STOP_BUFFERING:
        m_bufferingLog.Debug(fmt::format("stop buffering notify: {} ~ {} ({} ~ {})", i64At(0), i64At(8),
                                         timeText(i64At(0)), timeText(i64At(8))));
        break;
    case MEDIA_EVENT_SCHEDULE_FRAME:
        // The first number is a position and follows the source type; the second is always written
        // as a duration.
        m_notifyLog.Debug(fmt::format("schedule frame notify: {} ({}) {} ({})", i64At(0), timeText(i64At(0)), i64At(8),
                                      FormatDuration(i64At(8))));
        break;
    case MEDIA_EVENT_READY_TO_PLAY: m_notifyLog.Debug("ready to play notify."); break;
    case MEDIA_EVENT_END_OF_STREAM:
        m_notifyLog.Debug("end of stream notify: %lld (%s)", static_cast<long long>(i64At(0)), timeText(i64At(0)));
        break;
    case MEDIA_EVENT_FISHEYE_INFO_CHANGED:
        m_notifyLog.Debug("fisheye info changed notify (0x%08x %u)", u32At(0), u32At(4));
        break;
    case MEDIA_EVENT_PANORAMA_INFO_CHANGED: m_notifyLog.Debug("360 info changed notify (0x%08x)", u32At(0)); break;
    case MEDIA_EVENT_VIDEO_DECODER_RESET: m_notifyLog.Debug("video decoder is about to reset notify."); break;
    case MEDIA_EVENT_MTS_ACTIVATED:
        // The payload is a single byte here, so it is read directly; missing data counts as NO.
        m_notifyLog.Debug("mts activated notify: %s", (bytes && bytes[0]) ? "YES" : "NO");
        break;
    case MEDIA_EVENT_MTS_ERROR: m_notifyLog.Debug("mts error notify (0x%08x)", u32At(0)); break;
    case MEDIA_EVENT_UNSUPPORTED_FORMAT: {
        // The media kind comes first, 1 for video and 2 for audio, followed by the two format
        // codes at offsets 4 and 8.
        const uint32_t kind = u32At(0);
        m_notifyLog.Debug("unsupported media format notify (%s, %s, %s)",
                          kind == 1   ? "Video"
                          : kind == 2 ? "Audio"
                                      : "Unknown",
                          GetMediaFormatName(static_cast<int32_t>(u32At(4))),
                          GetMediaFormatName(static_cast<int32_t>(u32At(8))));
        break;
    }
    case MEDIA_EVENT_UNAVAILABLE_CODEC: {
        const uint32_t kind = u32At(0);
        m_notifyLog.Debug("unavailable media codec notify (%s, %s)",
                          kind == 1   ? "Video"
                          : kind == 2 ? "Audio"
                                      : "Unknown",
                          GetMediaFormatName(static_cast<int32_t>(u32At(4))));
        break;
    }
    // An unknown id is only noted in the log; it still reaches the sink below.
    default: m_notifyLog.Debug("unknown notify: %d", static_cast<int32_t>(id)); break;
    }
    // Forwarded last, so a sink that reacts by asking for the format or the activated hwaccel
    // already gets the new value. As in OnStatusChanged, the call runs on a local reference
    // outside the lock.
    zcom::ComPtr<IQMediaEvent> event;
    {
        std::lock_guard lock(m_eventSinkMutex);
        event = m_eventSink;
    }
    if (event)
        event->OnEvent(Sender(), id, data, size);
}

void CMediaPlayerBase::NegotiateVideoDecode(IMediaStreamPlayer*, const MediaFrameInfo* frame, int32_t* hwaccelId,
                                            uint32_t* threadCount)
{
    // Only the newer sink interface can adjust the decoder settings. Without such a sink both
    // values stay as the stream player passed them in. The lock keeps the sink from being replaced
    // during the call.
    std::lock_guard lock(m_sinkMutex);
    if (m_sink2)
        m_sink2->NegotiateVideoDecodeConfig(frame, hwaccelId, threadCount);
}

bool CMediaPlayerBase::AllowVideoDecode(IMediaStreamPlayer*, int32_t hwaccelId, const MediaFrameInfo* frame)
{
    // Without a control, the usual answer needs no lock, so decoding does not have to wait for a
    // sample call that holds m_sinkMutex.
    if (!m_trafficRaw.load())
        return true;
    std::lock_guard lock(m_sinkMutex);
    // Tested again, because the control may have been removed between the first look and taking
    // the lock. No control means that decoding is allowed.
    if (!m_traffic)
        return true;
    return m_traffic->AllowVideoDecode(hwaccelId, frame);
}

} // namespace zplayer
