/*
 * Plays an RTSP source through one shared buffer that holds video and audio entries in order of
 * arrival. ReceiveVideo and ReceiveAudio fill it, and the decoder threads empty it through
 * HasEntry, DequeueVideo and DequeueAudio once enough has been cached. The first entry taken after
 * a schedule reset ties media time to the steady clock for both kinds. Play, Pause and Stop
 * create, steer and give up the threads, and need a source to be set first. Play state is guarded
 * by m_stateLock and the buffer by m_bufferLock; removed entries, schedule changes and wakes are
 * dealt with after both are released.
 */
#include "rtsp/rtspmediastreamplayer.h"

#include "core/clock/steadyclock.h"
#include "core/mediaservice/mediaservicemanager.h"
#include "mediaformats.h"
#include "mediaplayerbase.h"
#include "playbackclient/mediatexts.h"

#include <zcom/result_codes.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <fmt/format.h>

#include <cstring>
#include <thread>

namespace zplayer {

namespace {

// Numbers the players from 1 upwards; atomic because players may be created on several threads at
// once.
std::atomic<uint32_t> g_rtspPlayerSerial{0};

// The lambda runs while the program's globals are being set up, and that is what registers the
// creator; the bool only gives it something to initialise.
const bool g_registered = [] {
    SetStreamPlayerCreator(StreamPlayerKind::Rtsp, &CreateRTSPMediaStreamPlayer);
    return true;
}();

const char* TransportName(int32_t transport)
{
    switch (transport) {
    case RTSP_TCP: return "TCP";
    case RTSP_UDP: return "UDP";
    case RTSP_UDP_MULTICAST: return "UDP MULTICAST";
    case RTSP_HTTP: return "HTTP";
    default: return "UNKNOWN";
    }
}

const char* StatusName(uint32_t status)
{
    switch (status) {
    case RTSP_STATUS_IDLE: return "Idle";
    case RTSP_STATUS_ERROR: return "Error";
    case RTSP_STATUS_CONNECTING: return "Connecting";
    case RTSP_STATUS_CONNECTED: return "Connected";
    case RTSP_STATUS_DISCONNECTED: return "Disconnected.";
    default: return "Unknown";
    }
}

} // namespace

std::shared_ptr<IMediaStreamPlayer> CreateRTSPMediaStreamPlayer(uint32_t ownerInstance, uint32_t)
{
    (void)g_registered;
    return std::make_shared<CRTSPMediaStreamPlayer>(ownerInstance);
}

// Replaces the password in a URL so that it can be logged: user:pw@host/a@b becomes
// user:***@host/a@b. Text without user information comes back unchanged, and null gives an empty
// string.
std::string MaskRtspUrl(const char* url)
{
    std::string text(url ? url : "");
    const size_t scheme = text.find("://");
    const size_t from = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t end = text.find_first_of("/?#", from);
    // The last '@' is taken, so a password that contains one is masked whole: u:a@b@h becomes
    // u:***@h. The search stops where the path, query or fragment begins, which keeps a later '@'
    // out of it.
    const size_t at = text.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at == std::string::npos || at < from)
        return text;
    const size_t colon = text.find(':', from);
    // Without a colon before the '@' there is a user name but no password. A colon after it
    // belongs to the port and stays.
    if (colon != std::string::npos && colon < at)
        text.replace(colon + 1, at - colon - 1, "***");
    return text;
}

// An audio codec without a mapped media type falls back to its raw codec id, while for video the 0
// is returned as it is. Streams of other kinds get the codec id.
int32_t RtspMediaType(const AVCodecParameters* parameters, int kind)
{
    if (!parameters)
        return 0;
    const int32_t type = MediaTypeFromAVCodecId(parameters->codec_id);
    if (kind == 0)
        return type;
    if (kind == 1)
        return type != 0 ? type : parameters->codec_id;
    return parameters->codec_id;
}

// ------------------------------------------------------------ entries

RtspConnection::~RtspConnection()
{
    if (format) {
        // Nothing may call back into a reader that is gone by now.
        format->interrupt_callback.callback = nullptr;
        format->interrupt_callback.opaque = nullptr;
        avformat_close_input(&format);
    }
    // Entries read these parameters through their connection, so they have to live exactly as long
    // as it does.
    for (RtspStreamFacts& stream : streams)
        avcodec_parameters_free(&stream.parameters);
    // Written last, so the time includes however long closing the input took.
    if (closeTime)
        *closeTime = SteadyClockNs();
}

RtspPacketEntry::~RtspPacketEntry()
{
    av_packet_free(&packet);
}

// The pts is handed on as nanoseconds without conversion, so a packet must carry that unit by the
// time it is in an entry. An entry without a packet reports 0.
int64_t RtspPacketEntry::TimeNs() const
{
    return packet ? packet->pts : 0;
}

int64_t RtspPacketEntry::DurationNs() const
{
    return packet ? packet->duration : 0;
}

bool RtspPacketEntry::IsKey() const
{
    return packet && (packet->flags & AV_PKT_FLAG_KEY) != 0;
}

int32_t RtspPacketEntry::Size() const
{
    return packet ? packet->size : 0;
}

// Unlike the getters above, this needs a packet and a connection, and a stream index within the
// connection's list.
const RtspStreamFacts& RtspPacketEntry::Stream() const
{
    return connection->streams[static_cast<size_t>(packet->stream_index)];
}

// ------------------------------------------------------------ player

CRTSPMediaStreamPlayer::CRTSPMediaStreamPlayer(uint32_t ownerInstance)
    : COutputGated("msp.rtsp", ownerInstance, ++g_rtspPlayerSerial),
      m_frameDump(ReadPlayerConfigInt("rtsp.dump_frame", 0, false) != 0), m_rtspHevcAllowed([] {
          // Settled once, at construction; without a media service, HEVC counts as not allowed.
          const auto service = CMediaServiceManager::Current();
          return service && service->IsHevcEnabled();
      }())
{
    m_source.type = MEDIA_SOURCE_RTSP;
    m_timeToText = zplay::GetTimeFormatter(MEDIA_SOURCE_RTSP);
    Trace("Construct(0x%p)", static_cast<void*>(this));
}

CRTSPMediaStreamPlayer::~CRTSPMediaStreamPlayer()
{
    Trace("Destruct(0x%p)", static_cast<void*>(this));
    // Entries go while the other members still exist, since the last one of a connection closes
    // its input.
    m_buffer.clear();
}

// Takes a new source only while stopped. The order of the checks matters: the unchanged test comes
// before the state test, so setting the same source again during playback gives ZCOM_S_FALSE and
// not an error.
ZRESULT CRTSPMediaStreamPlayer::SetMediaSource(const void* info, uint64_t size)
{
    std::lock_guard lock(m_stateLock);
    Trace("SetMediaSource(0x%p, %zu)", info, static_cast<size_t>(size));
    if (!info) {
        Error("SetMediaSource: return 0x%08x cuz media source info is null.", static_cast<uint32_t>(ZCOM_E_POINTER));
        return ZCOM_E_POINTER;
    }
    // A longer record is accepted; only the leading part that fits RtspMediaSourceInfo is read.
    if (size < sizeof(RtspMediaSourceInfo)) {
        Error("SetMediaSource: return 0x%08x cuz media source size is unexpected.",
              static_cast<uint32_t>(ZCOM_E_INVALIDARG));
        return ZCOM_E_INVALIDARG;
    }
    if (std::memcmp(info, &m_source, sizeof m_source) == 0) {
        Trace("SetMediaSource: return S_FALSE cuz source is unchanged.");
        return ZCOM_S_FALSE;
    }
    RtspMediaSourceInfo record;
    std::memcpy(&record, info, sizeof record);
    // The URL and user agent are used as C strings: keep them terminated.
    record.url[sizeof record.url - 1] = '\0';
    record.userAgent[sizeof record.userAgent - 1] = '\0';
    if (record.url[0] == '\0') {
        Error("SetMediaSource: return 0x%08x cuz media source is invalid.", static_cast<uint32_t>(ZCOM_E_INVALIDARG));
        return ZCOM_E_INVALIDARG;
    }
    if (m_streamPlayState != STREAM_STOPPED) {
        Error("SetMediaSource: return E_FAIL cuz status is not stopped.");
        return ZCOM_E_FAIL;
    }
    m_source = record;
    m_timeToText = zplay::GetTimeFormatter(m_source.type);
    Debug("SetMediaSource: set source to %s",
          fmt::format("rtsp {}:{}", MaskRtspUrl(m_source.url), TransportName(m_source.transport)));
    return ZCOM_S_OK;
}

// With a null buffer it reports the size needed, so a caller can ask first and copy second. A
// buffer that is too small gets nothing, and size then keeps the caller's value.
ZRESULT CRTSPMediaStreamPlayer::CopyMediaSource(char* buffer, uint64_t* size)
{
    if (!size)
        return ZCOM_E_POINTER;
    if (!buffer) {
        *size = sizeof m_source;
        return ZCOM_S_OK;
    }
    if (*size < sizeof m_source)
        return ZCOM_E_BUFFER_TOO_SMALL;
    std::lock_guard lock(m_stateLock);
    std::memcpy(buffer, &m_source, sizeof m_source);
    *size = sizeof m_source;
    return ZCOM_S_OK;
}

// Returns a copy, so the caller can go on using it without the lock, even after the source has
// been replaced.
RtspMediaSourceInfo CRTSPMediaStreamPlayer::SourceCopy()
{
    std::lock_guard lock(m_stateLock);
    return m_source;
}

// The four values are read under one lock, so they belong together.
CRTSPMediaStreamPlayer::ConnectionSettings CRTSPMediaStreamPlayer::Settings()
{
    std::lock_guard lock(m_stateLock);
    return {m_connectTimeoutMs, m_streamTimeoutMs, m_maxRetryCount, m_retryIntervalMs};
}

// Drops the time bases but keeps the time control switch, so that DequeueLocked fixes new bases on
// the next entry it hands out. Callers hold both m_stateLock and m_bufferLock. The decoder threads
// learn of the change through Propagate or with their next entry.
void CRTSPMediaStreamPlayer::ResetScheduleParams(const char* what)
{
    Debug("%s: reset schedule params.", what);
    m_scheduleParams = ScheduleParams{};
    m_scheduleParams.enabled = m_timeControlEnabled;
}

// The shared pointers keep the thread objects alive for the caller even if Stop empties the
// members meanwhile.
CRTSPMediaStreamPlayer::Threads CRTSPMediaStreamPlayer::CurrentThreads()
{
    std::lock_guard lock(m_stateLock);
    return {m_videoThread, m_audioThread, m_readerThread};
}

// Returns true when there is no such thread, as nothing has to be changed then.
bool CRTSPMediaStreamPlayer::ChangeDecoderPriority(bool video, int priority)
{
    if (video)
        return !m_videoThread || m_videoThread->ChangePriority(priority);
    return !m_audioThread || m_audioThread->ChangePriority(priority);
}

// Fills in only the threads that do not exist yet. After a failure the ones already started stay
// in the members, and StartFromStopped calls Stop to take them down.
ZRESULT CRTSPMediaStreamPlayer::CreateThreads()
{
    // The run number lets the player tell a thread of the current run from one left over from a
    // run that Stop has closed.
    const uint64_t run = CurrentRun();
    // The threads are given a shared pointer to the player, which in turn holds them. Stop breaks
    // that circle by moving the threads out of the members.
    const auto self = SharedSelf<CRTSPMediaStreamPlayer>();
    const std::string ids = fmt::format("({}:{})", LoggerId1(), LoggerId2());
    try {
        if (!m_videoThread) {
            m_videoThread = std::make_shared<CVideoStreamDecoderThread>(self, run);
            const int32_t rc = m_videoThread->Start("dec rtsp video " + ids, m_videoDecodePriority);
            if (rc < 0)
                return rc;
        }
        if (!m_audioThread) {
            m_audioThread = std::make_shared<CAudioStreamDecoderThread>(self, run);
            const int32_t rc = m_audioThread->Start("dec rtsp audio " + ids, m_audioDecodePriority);
            if (rc < 0)
                return rc;
        }
        if (!m_readerThread) {
            m_readerThread = std::make_shared<CGetMediaStreamThread>(self, run);
            const int32_t rc = m_readerThread->Start("get rtsp " + ids, 3);
            if (rc < 0)
                return rc;
        }
    } catch (const std::bad_alloc&) {
        return ZCOM_E_OUTOFMEMORY;
    }
    return ZCOM_S_OK;
}

// On success it returns with both locks held, and the caller sets the new play state. On failure
// both locks are released and Stop has already run, so the caller may only return the code. The
// failure text is a format string that takes the result code.
ZRESULT CRTSPMediaStreamPlayer::StartFromStopped(std::unique_lock<std::recursive_mutex>& state,
                                                 std::unique_lock<std::mutex>& buffer, const char* failure)
{
    ZRESULT rc = m_source.url[0] ? ZCOM_S_OK : ZCOM_E_INVALIDARG;
    if (ZSUCCEEDED(rc)) {
        // The threads' Init runs under the player mutex only: a decoder
        // thread looks at the buffer under its own lock.
        buffer.unlock();
        rc = CreateThreads();
        buffer.lock();
    }
    if (ZSUCCEEDED(rc))
        return rc;
    // Stop takes both locks itself and m_bufferLock is not recursive, so they are opened first.
    buffer.unlock();
    state.unlock();
    Error(failure, static_cast<uint32_t>(rc));
    Stop();
    return rc;
}

// From Stopped it creates the threads and starts all three. From Paused the reader is still
// receiving, so only the decoders get a Run request. A start below 1 is replaced by the current
// steady clock time.
ZRESULT CRTSPMediaStreamPlayer::Play(int64_t start)
{
    Debug("Play(%lld)", static_cast<long long>(start));
    if (start < 1)
        start = SteadyClockNs();
    std::unique_lock state(m_stateLock, std::defer_lock);
    std::unique_lock buffer(m_bufferLock, std::defer_lock);
    // std::lock takes the pair without deadlocking against another thread that takes the same two.
    std::lock(state, buffer);
    if (m_streamPlayState == STREAM_PLAYING) {
        Debug("Play: return S_FALSE cuz already in playing status.");
        return ZCOM_S_FALSE;
    }
    if (m_streamPlayState == STREAM_PAUSED) {
        // Time spent paused must not count: against the old clock base the buffered frames would
        // already be late.
        ResetScheduleParams("Play");
        Debug("Play: set start time to %lld", static_cast<long long>(start));
        m_startTime = start;
        m_streamPlayState = STREAM_PLAYING;
        const Threads threads{m_videoThread, m_audioThread, m_readerThread};
        const ScheduleParams params = m_scheduleParams;
        buffer.unlock();
        state.unlock();
        Propagate(threads, params);
        if (threads.video)
            threads.video->SendRequest(MSR_RUN, &start, sizeof start);
        if (threads.audio)
            threads.audio->SendRequest(MSR_RUN, &start, sizeof start);
        Info("Play: (Paused => Playing) return S_OK.");
        return ZCOM_S_OK;
    }
    const ZRESULT rc =
        StartFromStopped(state, buffer, "Play: (Stopped => Playing). failed to Play: 0x%08x, Go stop now.");
    if (ZFAILED(rc))
        return rc;
    Debug("Play: set start time to %lld", static_cast<long long>(start));
    m_startTime = start;
    // Set before the reader is told to run, because ReceiveVideo and ReceiveAudio turn entries
    // away while the state is Stopped.
    m_streamPlayState = STREAM_PLAYING;
    StartStatisticsTimers();
    ResetScheduleParams("Play");
    const Threads threads{m_videoThread, m_audioThread, m_readerThread};
    buffer.unlock();
    state.unlock();
    threads.reader->SendRequest(MSR_RUN, &start, sizeof start);
    threads.video->SendRequest(MSR_RUN, &start, sizeof start);
    threads.audio->SendRequest(MSR_RUN, &start, sizeof start);
    Info("Play: (Stopped => Playing). return 0x%08x.", static_cast<uint32_t>(rc));
    return rc;
}

ZRESULT CRTSPMediaStreamPlayer::Pause()
{
    Debug("Pause()");
    std::unique_lock state(m_stateLock, std::defer_lock);
    std::unique_lock buffer(m_bufferLock, std::defer_lock);
    std::lock(state, buffer);
    if (m_streamPlayState == STREAM_PAUSED) {
        Debug("Pause: return S_FALSE cuz already in paused status.");
        return ZCOM_S_FALSE;
    }
    // The reader gets no request and goes on receiving; the paused branch of ReceiveVideo trims
    // the buffer meanwhile.
    if (m_streamPlayState == STREAM_PLAYING) {
        m_streamPlayState = STREAM_PAUSED;
        ResetScheduleParams("Pause");
        const Threads threads{m_videoThread, m_audioThread, m_readerThread};
        buffer.unlock();
        state.unlock();
        if (threads.video)
            threads.video->SendRequest(MSR_PAUSE);
        if (threads.audio)
            threads.audio->SendRequest(MSR_PAUSE);
        Info("Pause: (Playing => Pause) return S_OK.");
        return ZCOM_S_OK;
    }
    const ZRESULT rc =
        StartFromStopped(state, buffer, "Pause: (Stopped => Paused). failed to Pause: 0x%08x, Go stop now.");
    if (ZFAILED(rc))
        return rc;
    m_streamPlayState = STREAM_PAUSED;
    StartStatisticsTimers();
    ResetScheduleParams("Pause");
    const Threads threads{m_videoThread, m_audioThread, m_readerThread};
    buffer.unlock();
    state.unlock();
    // The reader connects and fills the buffer; nothing is shown until Play.
    const int64_t now = SteadyClockNs();
    threads.reader->SendRequest(MSR_RUN, &now, sizeof now);
    threads.video->SendRequest(MSR_PAUSE);
    threads.audio->SendRequest(MSR_PAUSE);
    Info("Pause: (Stopped => Paused). return 0x%08x.", 0u);
    return ZCOM_S_OK;
}

// Works from any state. The player's own state is put back to idle under the locks, and only then
// are the threads told to stop, so they find an empty buffer from that moment on.
ZRESULT CRTSPMediaStreamPlayer::Stop()
{
    Debug("Stop()");
    Threads threads;
    // Declared outside the locked block, so the entries are destroyed on return, after the locks
    // are open and the stop requests are posted.
    std::list<RtspEntry> released;
    {
        std::unique_lock state(m_stateLock, std::defer_lock);
        std::unique_lock buffer(m_bufferLock, std::defer_lock);
        std::lock(state, buffer);
        m_streamPlayState = STREAM_STOPPED;
        // Moving the pointers out lets a following Play create new threads while the old ones are
        // still finishing.
        threads = {std::move(m_videoThread), std::move(m_audioThread), std::move(m_readerThread)};
        StopStatisticsTimers();
        ResetStatistics();
        m_streamStatus = RTSP_STATUS_IDLE;
        m_lastStatusCode = 0;
        ClearBuffer(released);
        ResetScheduleParams("Stop");
    }
    // Without a video thread there was no decoder to reset, so stopping a player that is already
    // stopped does not report one.
    if (threads.video)
        FireVideoDecoderReset();
    // From here on the threads of this run are shut out: a frame being
    // decoded now is not delivered, and no event of theirs gets through.
    CloseRun();
    if (threads.video)
        threads.video->PostStop();
    if (threads.audio)
        threads.audio->PostStop();
    if (threads.reader)
        threads.reader->PostStop();
    return ZCOM_S_OK;
}

// The caller holds both locks. Flags and counters have to change together with the list: with
// m_cacheReady false the decoders find nothing until the cache has filled again, and with
// m_waitKeyFrame true video is taken up only from the next key frame.
void CRTSPMediaStreamPlayer::ClearBuffer(std::list<RtspEntry>& released)
{
    m_cacheReady = false;
    m_waitKeyFrame = true;
    // The entries go once the locks are let go: the last one of a connection
    // closes its input, which may talk to the server.
    released.splice(released.end(), m_buffer);
    m_entryCount = 0;
    m_bufferedAudioEntries = 0;
    m_bufferedAudioBytes = 0;
}

// Empties the buffer but leaves the play state and the threads as they are. Handing on the reset
// schedule also makes a decoder give up a frame it took earlier and is still holding for its time.
ZRESULT CRTSPMediaStreamPlayer::Flush()
{
    Threads threads;
    ScheduleParams params;
    std::list<RtspEntry> released;
    {
        std::unique_lock state(m_stateLock, std::defer_lock);
        std::unique_lock buffer(m_bufferLock, std::defer_lock);
        std::lock(state, buffer);
        Debug("Flush");
        ClearBuffer(released);
        ResetScheduleParams("Flush");
        threads = {m_videoThread, m_audioThread, m_readerThread};
        params = m_scheduleParams;
    }
    Propagate(threads, params);
    return ZCOM_S_OK;
}

// Call with m_bufferLock released. A decoder thread holds its own lock while HasEntry takes
// m_bufferLock, and TakeParams takes that thread's lock, so calling it under m_bufferLock could
// deadlock.
void CRTSPMediaStreamPlayer::Propagate(const Threads& threads, const ScheduleParams& params)
{
    if (threads.video)
        threads.video->TakeParams(params);
    if (threads.audio)
        threads.audio->TakeParams(params);
}

void CRTSPMediaStreamPlayer::Wake(const Threads& threads, bool video, bool audio)
{
    if (video && threads.video)
        threads.video->Wake();
    if (audio && threads.audio)
        threads.audio->Wake();
}

ZRESULT CRTSPMediaStreamPlayer::EnableTimeControl(bool enable, int64_t time)
{
    Threads threads;
    ScheduleParams params;
    {
        std::unique_lock state(m_stateLock, std::defer_lock);
        std::unique_lock buffer(m_bufferLock, std::defer_lock);
        std::lock(state, buffer);
        Debug("EnableTimeControl(%d, %lld)", enable ? 1 : 0, static_cast<long long>(time));
        if (enable == m_timeControlEnabled) {
            Debug("EnableTimeControl: return S_FALSE cuz not changed.");
            return ZCOM_S_FALSE;
        }
        m_timeControlEnabled = enable;
        m_scheduleParams.enabled = enable;
        // While not playing, storing the switch is enough: Play builds its schedule from it.
        if (m_streamPlayState != STREAM_PLAYING)
            return ZCOM_S_OK;
        ResetScheduleParams("EnableTimeControl");
        threads = {m_videoThread, m_audioThread, m_readerThread};
        params = m_scheduleParams;
    }
    Propagate(threads, params);
    return ZCOM_S_OK;
}

ZRESULT CRTSPMediaStreamPlayer::SetFramePlaybackMode(uint32_t mode, int64_t time)
{
    Threads threads;
    ScheduleParams params;
    {
        std::unique_lock state(m_stateLock, std::defer_lock);
        std::unique_lock buffer(m_bufferLock, std::defer_lock);
        std::lock(state, buffer);
        Debug("SetFramePlaybackMode(%s, %lld)", mode == 1 ? "key" : "all", static_cast<long long>(time));
        // Any value other than 1 counts as playing all frames.
        const uint32_t stored = mode == 1 ? FRAME_PLAYBACK_KEY : FRAME_PLAYBACK_ALL;
        if (stored == m_framePlaybackMode) {
            Debug("SetFramePlaybackMode: return S_FALSE cuz not changed.");
            return ZCOM_S_FALSE;
        }
        m_framePlaybackMode = stored;
        if (m_streamPlayState != STREAM_PLAYING)
            return ZCOM_S_OK;
        // The waiting time worked out for the old mode no longer fits once frames are left out or
        // come back, so the next entry sets a new base.
        ResetScheduleParams("set_frame_playback_mode");
        threads = {m_videoThread, m_audioThread, m_readerThread};
        params = m_scheduleParams;
    }
    Propagate(threads, params);
    return ZCOM_S_OK;
}

std::span<const PropertyRow<CRTSPMediaStreamPlayer>> CRTSPMediaStreamPlayer::RtspProperties()
{
    using P = CRTSPMediaStreamPlayer;
    using Row = PropertyRow<P>;
    static const Row rows[] = {
        // Read by the live base's row; set through this player's own rule,
        // which resets and propagates the schedule while playing.
        {MP_PROP_LIVE_FRAME_PLAYBACK_MODE, sizeof(int32_t), "set_frame_playback_mode", PROP_KINDS_LIVE, nullptr,
         [](P& p, const Row&, const void* v, uint64_t) {
             // Setting the mode that is already active counts as success for a property, so
             // ZCOM_S_FALSE is not passed on.
             const ZRESULT rc = p.SetFramePlaybackMode(static_cast<uint32_t>(ReadPropertyValue<int32_t>(v)), 0);
             return rc == ZCOM_S_FALSE ? ZCOM_S_OK : rc;
         }},
    };
    return rows;
}

ZRESULT CRTSPMediaStreamPlayer::SetValue(int32_t id, const void* data, uint64_t size)
{
    ZRESULT rc = ZCOM_S_OK;
    // This player's own rows come first; an id they do not contain goes to the base class.
    if (!SetPropertyByTable(RtspProperties(), *this, id, data, size, &rc))
        return CLiveMediaStreamPlayerBase::SetValue(id, data, size);
    if (rc < 0)
        Error("SetValue (%d): return 0x%08x cuz failed.", id, static_cast<uint32_t>(rc));
    return rc;
}

ZRESULT CRTSPMediaStreamPlayer::GetValue(int32_t id, void* data, uint64_t size)
{
    // No value has id 0; it is refused before the buffer is looked at.
    if (id == kNoPropertyId) {
        Error("GetValue (%d): return 0x%08x cuz failed.", id, static_cast<uint32_t>(ZCOM_E_NOTSUPPORTED));
        return ZCOM_E_NOTSUPPORTED;
    }
    return CLiveMediaStreamPlayerBase::GetValue(id, data, size);
}

// ------------------------------------------------------------ status

void CRTSPMediaStreamPlayer::ReportStreamStatus(uint32_t status, int32_t code, uint32_t httpStatus,
                                                int32_t libraryError)
{
    // A reader of a stopped run touches neither the buffer nor the status.
    if (!CallerInCurrentRun())
        return;
    // Entries of a broken connection are dropped before the status event goes out. Flush also sets
    // the wait for a key frame, which video needs when a new connection starts.
    if (status == RTSP_STATUS_ERROR || status == RTSP_STATUS_DISCONNECTED)
        Flush();
    Emit([&] {
        std::lock_guard events(m_eventLock);
        Debug("status changed (%s => %s, 0x%08x)", StatusName(m_streamStatus), StatusName(status),
              static_cast<uint32_t>(code));
        m_streamStatus = status;
        m_lastStatusCode = code;
        {
            std::lock_guard records(m_recordLock);
            m_responseStatus = ResponseStatus{};
            m_responseStatus.statusCode = httpStatus;
        }
        m_serverReturnCode = libraryError;
        m_event->OnStatusChanged(this, static_cast<int32_t>(status), code);
    });
}

void CRTSPMediaStreamPlayer::SetCodecAvailability(bool video, bool audio)
{
    m_videoCodecAvailable = video;
    m_audioCodecAvailable = audio;
}

// ------------------------------------------------------------ receive buffer

void CRTSPMediaStreamPlayer::SetAudioCacheLimits(size_t maxEntries, uint64_t maxBytes)
{
    // The limits take effect with the next audio entry; what is already buffered is not trimmed
    // here.
    std::lock_guard lock(m_bufferLock);
    m_maxAudioEntries = maxEntries;
    m_maxAudioBytes = maxBytes;
}

size_t CRTSPMediaStreamPlayer::BufferedEntries()
{
    std::lock_guard lock(m_bufferLock);
    return m_entryCount;
}

// Measures from the oldest entry, video or audio, to the newest time, in whole milliseconds:
// 2000000000 to 5500000000 ns gives 3500. The caller holds m_bufferLock.
int64_t CRTSPMediaStreamPlayer::BufferLengthMs(int64_t newestNs) const
{
    if (m_buffer.empty())
        return 0;
    return (newestNs - m_buffer.front()->TimeNs()) / 1000000;
}

// Appends a video entry, decides whether the cache is ready and, when the buffer has grown too
// long, cuts it back to a key frame. All decisions are made under both locks; events, wakes and
// the release of removed entries follow once they are open.
void CRTSPMediaStreamPlayer::ReceiveVideo(RtspEntry entry)
{
    const int64_t p = entry->TimeNs();
    if (m_frameDump) {
        const auto& par = *entry->Stream().parameters;
        const std::string text =
            fmt::format("{} {:4} x {:4} {:7} {:12} ({}) {:7}", entry->packet->flags, par.width, par.height,
                        entry->Size(), p / 1000000, m_timeToText(p / 1000000), entry->DurationNs() / 1000000);
        Debug("rec v: %s", text);
    }
    // An early way out before any lock is taken. The test is repeated under the locks, because
    // Stop may run in between.
    if (m_streamPlayState == STREAM_STOPPED || !CallerInCurrentRun())
        return;
    uint32_t droppedVideo = 0;
    uint32_t droppedAudio = 0;
    bool dropped = false;
    int64_t length = 0;
    bool wakeVideo = false;
    bool wakeAudio = false;
    Threads threads;
    ScheduleParams params;
    std::list<RtspEntry> removed; // let go of outside the locks
    {
        std::unique_lock state(m_stateLock, std::defer_lock);
        std::unique_lock buffer(m_bufferLock, std::defer_lock);
        std::lock(state, buffer);
        if (m_streamPlayState == STREAM_STOPPED || !CallerInCurrentRun())
            return;
        MediaFrameInfo info;
        info.keyFrame = entry->IsKey() ? 1u : 0u;
        info.payloadSize = entry->Size();
        info.timestamp = p / 1000000;
        // Counted before the checks below, so the statistics include frames that are received but
        // not kept.
        CountFrame(true, info);
        if (!m_videoEnabled)
            return;
        // After a flush or a start, frames are turned away until a key frame arrives, since they
        // could not be decoded without it.
        if (entry->IsKey()) {
            m_waitKeyFrame = false;
        } else if (m_waitKeyFrame) {
            return;
        }
        m_buffer.push_back(std::move(entry));
        ++m_entryCount;
        length = BufferLengthMs(p);
        threads = {m_videoThread, m_audioThread, m_readerThread};
        const int64_t window = m_maxCacheBufferLength;
        // True for entries older than the newest time by more than the cache length. With a window
        // of 500 ms and a newest time of 10000 ms, an entry at 9499 ms is outside and one at 9500
        // ms is not.
        const auto outside = [&](const RtspEntry& e) { return e->TimeNs() + window * 1000000 < p; };
        if (m_streamPlayState == STREAM_PLAYING) {
            if (!m_cacheReady) {
                if (length >= m_maxCacheBufferLength) {
                    m_cacheReady = true;
                    Debug("rec v (playing): cache ready, buffer length: %lld", static_cast<long long>(length));
                    wakeVideo = wakeAudio = true;
                } else {
                    Trace("rec v (playing): caching , buffer length: %lld", static_cast<long long>(length));
                }
            } else {
                // Two limits work together: reaching m_maxBufferLength starts a drop, while
                // m_maxCacheBufferLength is the part at the end that the drop leaves alone.
                if (length >= m_maxBufferLength) {
                    // The oldest key frame outside the window that follows
                    // droppable entries ends the drop.
                    auto it = m_buffer.begin();
                    uint32_t audio = 0;
                    uint32_t video = 0;
                    // Say the window starts at 9500 ms and the buffer holds key 7000, audio 7010,
                    // delta 7040, key 8000 and key 9800. The first key has nothing before it and
                    // is counted; the audio and the delta follow, and the loop stops at key 8000
                    // with video 2 and audio 1. If no such key frame is found, nothing is dropped.
                    for (; it != m_buffer.end(); ++it) {
                        if (!outside(*it))
                            continue;
                        if ((*it)->kind == 0 && (*it)->IsKey() && (audio + video) > 0)
                            break;
                        if ((*it)->kind == 1)
                            ++audio;
                        else
                            ++video;
                    }
                    if (it != m_buffer.end() && outside(*it)) {
                        // Every entry before the key frame goes.
                        removed.splice(removed.end(), m_buffer, m_buffer.begin(), it);
                        // removed was empty until now, so it holds just the dropped entries, and
                        // the counters stay in step with the list.
                        for (const RtspEntry& e : removed) {
                            --m_entryCount;
                            if (e->kind == 1) {
                                --m_bufferedAudioEntries;
                                m_bufferedAudioBytes -= static_cast<uint64_t>(e->Size());
                            }
                        }
                        droppedVideo = video;
                        droppedAudio = audio;
                        dropped = true;
                        length = BufferLengthMs(p);
                        Debug("rec v (playing): full, drop to next external key frame and reset schedule params, "
                              "buffer length: %lld",
                              static_cast<long long>(length));
                        // Against the old base, the first frame after the gap would be held back
                        // for as long as the dropped part lasted.
                        ResetScheduleParams("rec v");
                        params = m_scheduleParams;
                    }
                }
                wakeVideo = true;
            }
        } else if (m_streamPlayState == STREAM_PAUSED) {
            // Nothing is taken out while paused, so the cut goes to the newest key frame outside
            // the window instead of the oldest, which keeps the buffer short. Play resets the
            // schedule later, so that is not done here, and no drop event is sent.
            if (length >= m_maxBufferLength) {
                auto newestOutsideKey = m_buffer.end();
                for (auto it = m_buffer.begin(); it != m_buffer.end(); ++it)
                    if ((*it)->kind == 0 && (*it)->IsKey() && outside(*it))
                        newestOutsideKey = it;
                if (newestOutsideKey != m_buffer.end() && newestOutsideKey != m_buffer.begin()) {
                    removed.splice(removed.end(), m_buffer, m_buffer.begin(), newestOutsideKey);
                    length = BufferLengthMs(p);
                    Debug("rec v (paused): drop to nearest external key frame, buffer length: %lld",
                          static_cast<long long>(length));
                } else if (newestOutsideKey == m_buffer.end()) {
                    // With no key frame outside the window, entries ahead of the first key frame
                    // in the buffer are still of no use to video and go.
                    auto firstInsideKey = m_buffer.end();
                    for (auto it = m_buffer.begin(); it != m_buffer.end(); ++it)
                        if ((*it)->kind == 0 && (*it)->IsKey()) {
                            firstInsideKey = it;
                            break;
                        }
                    if (firstInsideKey != m_buffer.end() && firstInsideKey != m_buffer.begin()) {
                        removed.splice(removed.end(), m_buffer, m_buffer.begin(), firstInsideKey);
                        length = BufferLengthMs(p);
                        // The cut may leave less than the cache length, so readiness is worked out
                        // again.
                        m_cacheReady = length >= m_maxCacheBufferLength;
                        Debug("rec v (paused): drop to first internal key frame, buffer length:  %lld: %d",
                              static_cast<long long>(length), m_cacheReady ? 1 : 0);
                    }
                }
                for (const RtspEntry& e : removed) {
                    --m_entryCount;
                    if (e->kind == 1) {
                        --m_bufferedAudioEntries;
                        m_bufferedAudioBytes -= static_cast<uint64_t>(e->Size());
                    }
                }
            } else {
                m_cacheReady = length >= m_maxCacheBufferLength;
            }
        }
    }
    // The new schedule goes out before the wakes, so a decoder does not go on holding a frame
    // timed by the old one.
    if (dropped) {
        Propagate(threads, params);
        Debug("rec v: full, drop v/a %u/%u, buffer length: %lld", droppedVideo, droppedAudio,
              static_cast<long long>(length));
        if (droppedVideo)
            FireFrameDropped(1, droppedVideo);
        if (droppedAudio)
            FireFrameDropped(2, droppedAudio);
    }
    removed.clear();
    Wake(threads, wakeVideo, wakeAudio);
}

// Removes the oldest audio until both limits are met, stepping over video. With a limit of 100
// entries and 101 buffered, one goes. An entry that alone exceeds the byte limit takes all
// buffered audio with it, itself included. The caller holds m_bufferLock and destroys removed
// after releasing it.
uint32_t CRTSPMediaStreamPlayer::CapAudioLocked(std::list<RtspEntry>& removed)
{
    uint32_t dropped = 0;
    auto it = m_buffer.begin();
    while ((m_bufferedAudioEntries > m_maxAudioEntries || m_bufferedAudioBytes > m_maxAudioBytes) &&
           it != m_buffer.end()) {
        if ((*it)->kind != 1) {
            ++it;
            continue;
        }
        m_bufferedAudioBytes -= static_cast<uint64_t>((*it)->Size());
        --m_bufferedAudioEntries;
        --m_entryCount;
        // Fetched before the splice: afterwards the iterator belongs to the other list, and
        // stepping it would walk that one.
        const auto next = std::next(it);
        removed.splice(removed.end(), m_buffer, it);
        it = next;
        ++dropped;
    }
    return dropped;
}

// Follows ReceiveVideo without the wait for a key frame. Buffer growth is limited by entry count
// and bytes here, not by length in time.
void CRTSPMediaStreamPlayer::ReceiveAudio(RtspEntry entry)
{
    const int64_t p = entry->TimeNs();
    if (m_frameDump) {
        const auto& par = *entry->Stream().parameters;
        const std::string text =
            fmt::format("{} {}:{:6}:{:2} {:7} {:12} ({}) {:7}", entry->packet->flags, par.ch_layout.nb_channels,
                        par.sample_rate, par.bits_per_coded_sample, entry->Size(), p / 1000000,
                        m_timeToText(p / 1000000), entry->DurationNs() / 1000000);
        Debug("rec a: %s", text);
    }
    if (m_streamPlayState == STREAM_STOPPED)
        return;
    Threads threads;
    bool wakeVideo = false;
    bool wakeAudio = false;
    uint32_t capped = 0;
    std::list<RtspEntry> removed;
    {
        std::unique_lock state(m_stateLock, std::defer_lock);
        std::unique_lock buffer(m_bufferLock, std::defer_lock);
        std::lock(state, buffer);
        if (m_streamPlayState == STREAM_STOPPED || !CallerInCurrentRun())
            return;
        MediaFrameInfo info;
        info.payloadSize = entry->Size();
        info.timestamp = p / 1000000;
        CountFrame(false, info);
        if (!m_audioEnabled[0])
            return;
        // The size is read before the entry is moved into the list, after which the local pointer
        // is empty.
        m_bufferedAudioBytes += static_cast<uint64_t>(entry->Size());
        ++m_bufferedAudioEntries;
        m_buffer.push_back(std::move(entry));
        ++m_entryCount;
        capped = CapAudioLocked(removed);
        const int64_t length = BufferLengthMs(p);
        threads = {m_videoThread, m_audioThread, m_readerThread};
        if (m_streamPlayState == STREAM_PLAYING) {
            // Once the cache is ready, new audio concerns the audio thread alone. The moment it
            // becomes ready, both threads have entries to look for.
            if (m_cacheReady) {
                wakeAudio = true;
            } else if (length >= m_maxCacheBufferLength) {
                Debug("rec a (playing): cache ready, buffer length: %lld", static_cast<long long>(length));
                m_cacheReady = true;
                wakeVideo = wakeAudio = true;
            }
        } else if (m_streamPlayState == STREAM_PAUSED && !m_cacheReady && length >= m_maxCacheBufferLength) {
            Debug("rec a (paused): cache ready, buffer length: %lld", static_cast<long long>(length));
            m_cacheReady = true;
        }
    }
    if (capped) {
        Debug("rec a: full, drop a %u", capped);
        FireFrameDropped(2, capped);
    }
    Wake(threads, wakeVideo, wakeAudio);
}

// Reports nothing until the cache is ready, even if entries are there; that is what holds the
// decoders back at the start and after a flush.
bool CRTSPMediaStreamPlayer::HasEntry(int kind)
{
    std::lock_guard lock(m_bufferLock);
    if (!m_cacheReady)
        return false;
    for (const RtspEntry& e : m_buffer)
        if (e->kind == kind)
            return true;
    return false;
}

RtspEntry CRTSPMediaStreamPlayer::DequeueVideo(ScheduleParams* params)
{
    // Declared before the lock guard and therefore destroyed after it, so discarded entries are
    // let go with the lock open.
    std::list<RtspEntry> discarded;
    std::lock_guard lock(m_bufferLock);
    return DequeueLocked(0, params, discarded);
}

RtspEntry CRTSPMediaStreamPlayer::DequeueAudio(ScheduleParams* params)
{
    std::list<RtspEntry> discarded;
    std::lock_guard lock(m_bufferLock);
    return DequeueLocked(1, params, discarded);
}

// Takes the oldest entry of one kind and leaves the other kind in place. In key frame mode, or
// while a key frame is awaited, delta frames in front of the next key frame are moved to
// discarded. The caller holds m_bufferLock, which is enough for m_scheduleParams too, as the
// places that reset it hold both locks.
RtspEntry CRTSPMediaStreamPlayer::DequeueLocked(int kind, ScheduleParams* params, std::list<RtspEntry>& discarded)
{
    RtspEntry taken;
    if (m_buffer.empty() || !m_cacheReady)
        return taken;
    if (kind == 1 || (!m_waitKeyFrame && m_framePlaybackMode == FRAME_PLAYBACK_ALL)) {
        for (auto it = m_buffer.begin(); it != m_buffer.end(); ++it) {
            if ((*it)->kind != kind)
                continue;
            taken = std::move(*it);
            m_buffer.erase(it);
            break;
        }
    } else {
        // If the buffer has no key frame, its video entries are all discarded and the result is
        // empty; audio stays.
        for (auto it = m_buffer.begin(); it != m_buffer.end();) {
            if ((*it)->kind != 0) {
                ++it;
                continue;
            }
            if (!(*it)->IsKey()) {
                const auto next = std::next(it);
                discarded.splice(discarded.end(), m_buffer, it);
                it = next;
                --m_entryCount;
                continue;
            }
            taken = std::move(*it);
            m_buffer.erase(it);
            m_waitKeyFrame = false;
            break;
        }
    }
    // With nothing taken, params is not written and no base is set.
    if (!taken)
        return taken;
    --m_entryCount;
    if (kind == 1) {
        --m_bufferedAudioEntries;
        m_bufferedAudioBytes -= static_cast<uint64_t>(taken->Size());
    }
    // The first entry handed out after a reset, video or audio, fixes the base for both kinds and
    // so keeps them in step. If video at 90000 ms is taken at clock 5000 ms, audio at 90020 ms
    // belongs to clock 5020 ms.
    if (m_scheduleParams.enabled && m_scheduleParams.frameBaseNs == std::numeric_limits<int64_t>::max()) {
        m_scheduleParams.frameBaseNs = taken->TimeNs();
        m_scheduleParams.clockBaseNs = SteadyClockNs();
        const int64_t frameMs = m_scheduleParams.frameBaseNs / 1000000;
        const int64_t clockMs = m_scheduleParams.clockBaseNs / 1000000;
        Debug("set base frame / clock time to %s (%lld) / %s (%lld)", m_timeToText(frameMs),
              static_cast<long long>(frameMs), FormatDuration(clockMs), static_cast<long long>(clockMs));
    }
    *params = m_scheduleParams;
    return taken;
}

} // namespace zplayer
