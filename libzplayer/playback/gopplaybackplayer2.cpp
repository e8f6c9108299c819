// CPlaybackGOPMediaStreamPlayer2: the second-generation GOP playback player.
// Its decoder thread is in gopv2decoderthread.cpp.
#include "playback/gopplaybackplayer2.h"
#include "playback/playbackcodes.h"

#include "core/config/globalresourcemanager.h"
#include "player/mediaplayerbase.h"
#include "playbackclient/mediatexts.h"

#include <zcom/result_codes.h>

#include <fmt/format.h>

#include <chrono>
#include <cstring>

namespace zplayer {

namespace {

constexpr ZRESULT kNullPointer = static_cast<ZRESULT>(0xD1000005u);
constexpr ZRESULT kBufferTooSmall = static_cast<ZRESULT>(0xD100000Bu);

// Counts the players built by the public constructor. It is raised before use, so the first player
// gets instance number 1; atomic, so players created on different threads never share a number.
std::atomic<uint32_t> g_gop2Instances{0};

// The registration is a side effect of initialising this constant, so it happens during static
// initialisation with no explicit call. The bool exists only to have something to initialise.
const bool g_gop2Registered = [] {
    SetStreamPlayerCreator(StreamPlayerKind::OrvProPlayback2, &CreatePlaybackGOPMediaStreamPlayer2);
    return true;
}();

// Steady clock, so a change of the system time cannot move it. Play uses it as the start time when
// the caller gives none, which fixes the unit of m_startTime to nanoseconds.
int64_t SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Tells a record that was never filled in from one that was. A length of 0 counts as all zero.
bool AllZero(const void* p, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i])
            return false;
    return true;
}

} // namespace

std::shared_ptr<IMediaStreamPlayer> CreatePlaybackGOPMediaStreamPlayer2(uint32_t ownerInstance, uint32_t bufferLimit)
{
    (void)g_gop2Registered;
    return CPlaybackGOPMediaStreamPlayer2::Create(ownerInstance, bufferLimit);
}

// The object must be owned by a shared_ptr, because CreateDecoderThreadLocked hands
// shared_from_this() to the decoder thread.
std::shared_ptr<CPlaybackGOPMediaStreamPlayer2> CPlaybackGOPMediaStreamPlayer2::Create(uint32_t parentId,
                                                                                       uint32_t bufferLimit)
{
    return std::make_shared<CPlaybackGOPMediaStreamPlayer2>(parentId, bufferLimit);
}

// Passes no GOP version and no dump key, so both take the defaults given in the class declaration.
CPlaybackGOPMediaStreamPlayer2::CPlaybackGOPMediaStreamPlayer2(uint32_t parentId, uint32_t bufferLimit)
    : CPlaybackGOPMediaStreamPlayer2(parentId, bufferLimit, "msp.gpb2", ++g_gop2Instances, false)
{
}

CPlaybackGOPMediaStreamPlayer2::CPlaybackGOPMediaStreamPlayer2(uint32_t parentId, uint32_t bufferLimit,
                                                               const char* loggerName, uint32_t instance, bool failover,
                                                               uint32_t gopVersion, const char* dumpKey)
    : CPlaybackMediaStreamPlayerBase(loggerName, parentId, instance, bufferLimit), m_failover(failover),
      m_gopVersion(gopVersion)
{
    // m_source points into this object, so copying a new source into m_record changes what
    // m_source shows without another assignment. The beginning of the record must therefore keep
    // the layout of MediaSourceInfo.
    m_source = reinterpret_cast<MediaSourceInfo*>(&m_record);
    Trace("Construct(0x%p)", static_cast<void*>(this));
    // A caller's key wins; without one the key follows the failover flag. Dumping stays off unless
    // the configuration holds a non-zero value.
    if (!dumpKey)
        dumpKey = failover ? "fpb2.dump_frame" : "gpb2.dump_frame";
    if (auto config = CGlobalResourceManager::GetInstance())
        m_dumpFrames = config->GetIntValue(dumpKey, 0) != 0;
}

CPlaybackGOPMediaStreamPlayer2::~CPlaybackGOPMediaStreamPlayer2()
{
    Trace("Destruct(0x%p)", static_cast<void*>(this));
}

bool CPlaybackGOPMediaStreamPlayer2::IsSourceTypeSupported(int32_t type)
{
    return type == 202 || type == 302 || type == 402;
}

// The first broken rule decides the result: kNullPointer, then kNotSupported for the type, then
// kInvalidArg for everything else. Nothing is stored here, so the same checks serve a caller's
// record in SetMediaSource and the stored one before a thread is created.
int32_t CPlaybackGOPMediaStreamPlayer2::CheckSource(const void* info, uint64_t size)
{
    if (!info)
        return kNullPointer;
    const auto* r = static_cast<const PlaybackMediaSourceInfo*>(info);
    if (!IsSourceTypeSupported(r->type))
        return kNotSupported;
    // A larger size is accepted; SetMediaSource still compares and copies only RecordSize() bytes.
    if (size < RecordSize())
        return kInvalidArg;
    if (!IsValidMediaSourceInfo(static_cast<const MediaSourceInfo*>(info))) {
        Error("invalid auth info.");
        return kInvalidArg;
    }
    if (r->dataType != 1 && r->dataType != 3) {
        Error("invalid data type: %d", r->dataType);
        return kInvalidArg;
    }
    // A first-generation server has a main and a sub stream only.
    if (r->type == 102 && r->streamId != 0 && r->streamId != 1) {
        Error("invalid stream id: %d", static_cast<int>(r->streamId));
        return kInvalidArg;
    }
    if (r->beginTime == 0) {
        Error("invalid start time: can't be zero");
        return kInvalidArg;
    }
    if (!IsValidTimeMs(r->beginTime)) {
        Error("invalid start time: %lld", static_cast<long long>(r->beginTime));
        return kInvalidArg;
    }
    // An end time of 0 passes as "no end given". It has to leave before the order check, which a
    // positive begin time would fail against 0.
    if (r->endTime == 0)
        return 0;
    // An empty range is refused too: begin 5000 with end 5000 fails, begin 5000 with end 5001 goes
    // on to the validity check.
    if (r->beginTime >= r->endTime) {
        Error("invalid start, end time: %lld ~ %lld", static_cast<long long>(r->beginTime),
              static_cast<long long>(r->endTime));
        return kInvalidArg;
    }
    if (!IsValidTimeMs(r->endTime)) {
        Error("invalid end time: %lld", static_cast<long long>(r->endTime));
        return kInvalidArg;
    }
    return 0;
}

// Returns 0 when the source was stored, 1 when it equals the stored one, or an error that leaves
// the stored source as it was.
ZRESULT CPlaybackGOPMediaStreamPlayer2::SetMediaSource(const void* info, uint64_t size)
{
    std::lock_guard lock(m_stateLock);
    Trace("SetMediaSource(0x%p, %zu)", info, static_cast<size_t>(size));
    const int32_t rc = CheckSource(info, size);
    if (rc != 0)
        return rc;
    // Compared before the state check, so setting the same source again during playback gives 1
    // and not an error. The comparison is bytewise over the whole record, so a difference in any
    // field or padding byte counts as a new source.
    if (std::memcmp(info, &m_record, RecordSize()) == 0) {
        Trace("SetMediaSource: return S_FALSE cuz source is unchanged.");
        return 1;
    }
    if (m_streamPlayState != STREAM_STOPPED) {
        Trace("SetMediaSource: return E_FAIL cuz status is not stopped.");
        return kUnexpected;
    }
    {
        // Lock order is m_stateLock, then m_tokenMutex, as in the token property. SourceRecord,
        // FailoverRecord and CurrentToken take only the second, so they never wait for a long
        // state change, yet see record and token change together.
        std::lock_guard tokenLock(m_tokenMutex);
        std::memcpy(&m_record, info, RecordSize());
        // The caller's token may fill the whole field. The forced terminator keeps the string
        // assignment on the next line from reading past it.
        m_record.authToken[sizeof m_record.authToken - 1] = 0;
        m_token = m_record.authToken;
    }
    m_timeToText = zplay::GetTimeFormatter(m_record.type);
    Trace("SetMediaSource: set source to %s",
          m_failover ? zplay::FormatAutoPlaybackSourceInfo(m_record) : zplay::FormatPlaybackSourceInfo(m_record));
    // A stored seek position belongs to the previous source. 0 means "none", so the next thread
    // starts without a seek.
    m_seekPosition = 0;
    return 0;
}

// Meant to be called twice: with a null buffer it only reports the size needed, then it copies. A
// buffer that is too small gets kBufferTooSmall and leaves *size unchanged.
ZRESULT CPlaybackGOPMediaStreamPlayer2::CopyMediaSource(char* buffer, uint64_t* size)
{
    std::lock_guard lock(m_stateLock);
    if (!size)
        return kNullPointer;
    if (!buffer) {
        *size = RecordSize();
        return 0;
    }
    if (*size < RecordSize())
        return kBufferTooSmall;
    std::memcpy(buffer, &m_record, RecordSize());
    *size = RecordSize();
    return 0;
}

// Returned by value, so the caller can go on using the copy after the lock is released, even if
// the source or token changes meanwhile.
PlaybackMediaSourceInfo CPlaybackGOPMediaStreamPlayer2::SourceRecord()
{
    std::lock_guard tokenLock(m_tokenMutex);
    return m_record;
}

CenterPlaybackMediaSourceInfo CPlaybackGOPMediaStreamPlayer2::FailoverRecord()
{
    std::lock_guard tokenLock(m_tokenMutex);
    return m_record;
}

std::string CPlaybackGOPMediaStreamPlayer2::CurrentToken()
{
    std::lock_guard tokenLock(m_tokenMutex);
    return m_token;
}

// Adds one received group to the running totals. The wall-clock time of the first group is kept
// once and not overwritten by later ones.
void CPlaybackGOPMediaStreamPlayer2::CountReceivedGop(uint64_t bytes, uint32_t videoFrames, uint32_t audioFrames)
{
    std::lock_guard lock(m_recordLock);
    if (m_firstReceivedMs == 0)
        m_firstReceivedMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
    m_receivedBytes += bytes;
    // Bytes, then video and audio frames received, after the GOP length and rate.
    uint64_t counts[2] = {0, 0};
    // The frame counts have no members of their own: they are read back from the statistics bytes,
    // raised and written again, so clearing those bytes restarts them. Two groups of 50 video and
    // 80 audio frames leave 100 at offset 24 and 160 at offset 32. The byte total comes from
    // m_receivedBytes instead.
    std::memcpy(counts, m_statistics + 24, sizeof counts);
    counts[0] += videoFrames;
    counts[1] += audioFrames;
    std::memcpy(m_statistics + 8, &m_receivedBytes, 8);
    std::memcpy(m_statistics + 24, counts, sizeof counts);
}

// Fills the first 8 bytes, ahead of the totals of CountReceivedGop and under the same lock. Each
// call replaces the values; nothing is accumulated.
void CPlaybackGOPMediaStreamPlayer2::SetGopStatistics(uint32_t gopLength, float frameRate)
{
    std::lock_guard lock(m_recordLock);
    std::memcpy(m_statistics, &gopLength, 4);
    std::memcpy(m_statistics + 4, &frameRate, 4);
}

// The caller holds m_stateLock. A failure after the thread was stored leaves m_thread set, so the
// caller has to run Stop on an error, as Play and Pause do.
int32_t CPlaybackGOPMediaStreamPlayer2::CreateDecoderThreadLocked()
{
    int32_t rc = 0;
    // Without this test a source that was never set would be reported by CheckSource as an
    // unsupported type (0) instead of a call made in the wrong state.
    if (AllZero(&m_record, RecordSize()))
        rc = kUnexpected;
    if (rc == 0)
        rc = CheckSource(&m_record, RecordSize());
    std::shared_ptr<CGOPv2PlaybackDecoderThread> thread;
    if (rc == 0) {
        try {
            thread = std::make_shared<CGOPv2PlaybackDecoderThread>(shared_from_this(), m_bufferLimit);
        } catch (...) {
            // Any exception from the construction ends up as this code, not only a failed
            // allocation.
            rc = kNoMemory;
        }
    }
    if (rc == 0) {
        // No route is a valid answer and leaves the thread without one. A route is initialised and
        // attached before StartThread, so the running thread finds it from its first step.
        if (auto route = MakeVideoRoute(*thread)) {
            route->Init();
            thread->SetVideoRoute(std::move(route));
        }
        m_thread = thread;
        m_decoderThread = thread;
        // The format string is picked at run time, which fmt accepts only through fmt::runtime;
        // its placeholders are then checked when formatting, not by the compiler.
        const std::string name =
            fmt::format(fmt::runtime(m_failover ? "dec pb ({}:{})" : "dec pb gop ({}:{})"), LoggerId1(), LoggerId2());
        rc = thread->StartThread(name.c_str(), m_videoDecodePriority);
    }
    if (rc == 0) {
        // The player's members keep settings across threads, while each Play or Pause from the
        // stopped state builds a new thread. They are passed on here, before MSR_INITIALIZE, so a
        // rate or direction chosen while stopped takes effect. A new setting of this kind needs a
        // line here as well.
        thread->EnableTimeControl(m_timeControlEnabled, 0);
        thread->SetDirection(m_direction, 0);
        thread->SetFramePlaybackMode(static_cast<int32_t>(m_framePlaybackMode.load()), 0);
        thread->SetNextVideoFrameStepNum(m_nextStepCount);
        thread->SetRate(m_rate, 0);
        if (m_seekPosition != 0)
            thread->Seek(m_seekPosition, 0);
        // A positive answer is still a success, but Play and Pause test for exactly 0, so it is
        // folded to 0.
        rc = thread->SendRequest(MSR_INITIALIZE);
        if (rc > 0)
            rc = 0;
    }
    Trace("create_media_stream_decoder_threads return 0x%08x.", static_cast<uint32_t>(rc));
    return rc;
}

// Start is in steady-clock nanoseconds; 0 or less means now. A paused player resumes its existing
// thread, a stopped one gets a new thread, and a playing one returns 1 with its start time
// untouched.
ZRESULT CPlaybackGOPMediaStreamPlayer2::Play(int64_t start)
{
    if (start <= 0)
        start = SteadyNs();
    std::unique_lock lock(m_stateLock);
    Trace("Play(%lld)", static_cast<long long>(start));
    if (m_streamPlayState == STREAM_PLAYING) {
        Trace("Play: return S_FALSE cuz already in playing status.");
        return 1;
    }
    if (m_streamPlayState == STREAM_PAUSED) {
        Trace("Play: set start time to %lld", static_cast<long long>(start));
        m_startTime = start;
        m_streamPlayState = STREAM_PLAYING;
        // The copy keeps the thread object alive if Stop clears m_thread once the lock is
        // released. The request is sent unlocked so that other calls on the player are not held up
        // by it.
        auto thread = m_thread;
        lock.unlock();
        if (thread)
            thread->SendRequest(MSR_RUN, &start, sizeof start);
        Trace("Play: (Paused => Playing) return S_OK.");
        return 0;
    }
    // Every source error becomes kUnexpected here. Pause has no such step and returns the specific
    // code, for instance kNotSupported.
    int32_t rc = CheckSource(&m_record, RecordSize()) != 0 ? kUnexpected : 0;
    if (rc == 0)
        rc = CreateDecoderThreadLocked();
    if (rc == 0) {
        Trace("Play: set start time to %lld", static_cast<long long>(start));
        m_startTime = start;
        // Playing before the thread runs: it decodes and delivers only while
        // the player is not stopped, and a short record can be fetched and
        // played out before this caller gets the lock back (every picture
        // dropped, then the end of stream). A refused Run stops the player.
        m_streamPlayState = STREAM_PLAYING;
        auto thread = m_thread;
        lock.unlock();
        rc = thread->SendRequest(MSR_RUN, &start, sizeof start);
        if (rc >= 0) {
            Trace("Play: (Stopped => Playing). return S_OK");
            return 0;
        }
    } else {
        lock.unlock();
    }
    Trace("Play: invoke Stop cuz failed to Play: 0x%08x", static_cast<uint32_t>(rc));
    // Stop takes m_stateLock itself, so both branches above have released it. It also removes a
    // thread that was created but refused the request; the caller gets the first error, not the
    // result of Stop.
    Stop();
    return rc;
}

ZRESULT CPlaybackGOPMediaStreamPlayer2::Pause()
{
    std::unique_lock lock(m_stateLock);
    Trace("Pause()");
    if (m_streamPlayState == STREAM_PAUSED) {
        Trace("Pause: return S_FALSE cuz already in paused status.");
        return 1;
    }
    if (m_streamPlayState == STREAM_PLAYING) {
        auto thread = m_thread;
        lock.unlock();
        if (thread)
            thread->SendRequest(MSR_PAUSE);
        lock.lock();
        m_streamPlayState = STREAM_PAUSED;
        Trace("Pause: (Playing => Paused) return S_OK.");
        return 0;
    }
    // Pausing a stopped player builds the thread just as Play does, but m_startTime stays unset
    // until the later Play, which then takes the paused branch.
    int32_t rc = CreateDecoderThreadLocked();
    if (rc == 0) {
        // Paused before the thread starts, as for Play: its first picture
        // is shown at once and would be dropped while still stopped.
        m_streamPlayState = STREAM_PAUSED;
        auto thread = m_thread;
        lock.unlock();
        rc = thread->SendRequest(MSR_PAUSE);
        if (rc >= 0) {
            Trace("Pause: (Stopped => Paused). return S_OK");
            return 0;
        }
    } else {
        lock.unlock();
    }
    Trace("Pause: invoke Stop cuz failed to Pause: 0x%08x", static_cast<uint32_t>(rc));
    Stop();
    return rc;
}

// May be called in any state and always returns 0; with no thread it only resets the state. The
// state is changed under the locks, the thread is ended after they are released.
ZRESULT CPlaybackGOPMediaStreamPlayer2::Stop()
{
    std::shared_ptr<CGOPv2PlaybackDecoderThread> thread;
    {
        std::lock_guard lock(m_stateLock);
        Trace("Stop()");
        m_seekPosition = 0;
        {
            // Waits for a delivery in progress; none starts after this.
            std::lock_guard gate(m_deliveryMutex);
            m_streamPlayState = STREAM_STOPPED;
        }
        ResetStreamState();
        ResetStatisticsTime();
        // Moving the pointer out lets exactly one of several concurrent Stop calls end the thread,
        // and keeps the wait for its end outside m_stateLock.
        thread = std::move(m_thread);
        m_decoderThread.reset();
    }
    if (thread) {
        FireVideoDecoderReset();
        thread->PostRequest(MSR_STOP);
        // First-generation players return with the thread (and its control
        // thread and session) ended; the others let the thread manager join it.
        if (m_gopVersion == 1)
            thread->StopThread();
        else
            thread->ReleaseThread();
    }
    return 0;
}

void CPlaybackGOPMediaStreamPlayer2::DeliverPicture(IQMediaSample* sample)
{
    // State test and delivery share one hold of the gate; with the test outside, Stop could return
    // between the two and a picture would still arrive. Stop waits for this gate while holding
    // m_stateLock, so code reached from a delivery must not wait for m_stateLock.
    std::lock_guard gate(m_deliveryMutex);
    if (m_streamPlayState != STREAM_STOPPED)
        DeliverVideoSample(sample);
}

void CPlaybackGOPMediaStreamPlayer2::DeliverSound(IQMediaSample* sample)
{
    // The same gate as for pictures, so a picture and a sound are never delivered at the same
    // moment.
    std::lock_guard gate(m_deliveryMutex);
    if (m_streamPlayState != STREAM_STOPPED)
        DeliverAudioSample(sample);
}

std::shared_ptr<CGOPv2PlaybackDecoderThread> CPlaybackGOPMediaStreamPlayer2::CurrentThread()
{
    // Hands out an owning copy, so the thread object outlives a Stop that follows. Null while the
    // player is stopped.
    std::lock_guard lock(m_stateLock);
    return m_thread;
}

// Each row gives the id, value size, log name, kinds, getter and setter; a null getter or setter
// means this table offers no such access. The rows are static, so the returned span stays valid,
// and the static helper lambdas can be used in the rows without a capture.
std::span<const PropertyRow<CPlaybackGOPMediaStreamPlayer2>> CPlaybackGOPMediaStreamPlayer2::GopProperties()
{
    using P = CPlaybackGOPMediaStreamPlayer2;
    using Row = PropertyRow<P>;
    // The transcoding records are stored by the stream-player base; a
    // player that transcodes also hands them to its running thread's route.
    static constexpr auto storeTranscode = [](P& p, const Row& r, const void* v, uint64_t) {
        // The call names the base class on purpose: the virtual SetValue would find the same row
        // again and recurse without end. The route is told only after the value was stored, and
        // the result is that of the storing.
        const ZRESULT rc = p.CPlaybackMediaStreamPlayerBase::SetValue(r.id, v, r.size);
        if (rc >= 0 && p.Transcodes())
            if (auto thread = p.CurrentThread())
                if (auto route = thread->VideoRoute())
                    route->Apply(r.id, v);
        return rc;
    };
    // The route of a transcoding player's running thread, if any.
    static constexpr auto runningRoute = [](P& p) -> std::shared_ptr<IGOPVideoRoute> {
        // Null in three cases: the player does not transcode, it has no thread, or its thread has
        // no route. Callers then fall back to stored values or 0.
        if (!p.Transcodes())
            return nullptr;
        auto thread = p.CurrentThread();
        return thread ? thread->VideoRoute() : nullptr;
    };
    static const Row rows[] = {
        // Stored by the playback base; the decoder thread reads the copy.
        {MP_PROP_AUTH_TOKEN, sizeof(PlaybackMediaSourceInfo::authToken), "set_auth_token",
         PROP_KINDS_PLAYBACK | PROP_ANY_LENGTH, nullptr,
         [](P& p, const Row& r, const void* v, uint64_t given) {
             // Passes on the length given, not the row size, as a token may be shorter than its
             // field. m_token is refreshed only after a plain success, with the locks in the same
             // order as in SetMediaSource.
             const ZRESULT rc = p.CPlaybackMediaStreamPlayerBase::SetValue(r.id, v, given);
             if (rc == 0) {
                 std::lock_guard lock(p.m_stateLock);
                 std::lock_guard tokenLock(p.m_tokenMutex);
                 p.m_token = p.m_record.authToken;
             }
             return rc;
         }},
        {MP_PROP_VIDEO_DECODE_PRIORITY, sizeof(int32_t), "set_video_decode_thread_priority", PROP_KINDS_PLAYBACK,
         nullptr,
         [](P& p, const Row& r, const void* v, uint64_t) {
             const auto level = ReadPropertyValue<int32_t>(v);
             std::lock_guard lock(p.m_stateLock);
             p.Trace("%s(%d)", r.logName, level);
             // A running thread is changed first; if that fails the old level stays stored. While
             // stopped the level is only stored and is used by the next StartThread.
             if (level != p.m_videoDecodePriority && p.m_thread && !p.m_thread->ChangePriority(level))
                 return kFailure;
             p.m_videoDecodePriority = level;
             return ZCOM_S_OK;
         }},
        {MP_PROP_AUDIO_DECODE_PRIORITY, sizeof(int32_t), "set_audio_decode_thread_priority", PROP_KINDS_PLAYBACK,
         nullptr,
         [](P& p, const Row& r, const void* v, uint64_t) {
             const auto level = ReadPropertyValue<int32_t>(v);
             p.Trace("%s(%d)", r.logName, level);
             p.m_audioDecodePriority = level;
             return ZCOM_S_OK;
         }},
        // A running thread's switch: a failed transcoding session turns it off.
        {MP_PROP_MTS_ENABLE, 1, "enable_mts", PROP_KINDS_PLAYBACK,
         [](P& p, const Row&, void* out) {
             const auto route = runningRoute(p);
             // With a route its own switch is reported, which can be off although the stored one
             // is on. Without a route the result is the stored switch, and false for a player that
             // does not transcode.
             return WritePropertyValue<uint8_t>(out, route ? route->IsEnabled() : p.Transcodes() && p.m_mtsEnabled);
         },
         [](P& p, const Row& r, const void* v, uint64_t given) -> ZRESULT {
             if (p.Transcodes())
                 return storeTranscode(p, r, v, given);
             // This player never transcodes; the failover player reports the
             // switch-off as done.
             p.m_mtsEnabled = false;
             return p.m_failover ? ZCOM_S_OK : ZCOM_S_FALSE;
         }},
        {MP_PROP_MTS_SERVER, sizeof(MtsServerValue), "set_mts_server_info", PROP_KINDS_PLAYBACK, nullptr,
         storeTranscode},
        {MP_PROP_MTS_HWDEVICE, sizeof(MtsHwDeviceValue), "set_mts_video_hwdevice", PROP_KINDS_PLAYBACK, nullptr,
         storeTranscode},
        {MP_PROP_MTS_ENCODER, sizeof(MtsEncoderValue), "set_mts_video_encoder", PROP_KINDS_PLAYBACK, nullptr,
         storeTranscode},
        {MP_PROP_MTS_CROP, sizeof(float[4]), "set_mts_video_crop", PROP_KINDS_PLAYBACK, nullptr, storeTranscode},
        {MP_PROP_MTS_FPS, sizeof(int32_t), "set_mts_video_fps", PROP_KINDS_PLAYBACK, nullptr, storeTranscode},
        {MP_PROP_MTS_STATUS, sizeof(uint32_t), "mts_status", PROP_KINDS_PLAYBACK,
         [](P& p, const Row&, void* out) {
             const auto route = runningRoute(p);
             return WritePropertyValue<uint32_t>(out, route ? route->GopLength() : 0);
         },
         nullptr},
    };
    return rows;
}

ZRESULT CPlaybackGOPMediaStreamPlayer2::SetValue(int32_t id, const void* data, uint64_t size)
{
    ZRESULT rc = 0;
    // False from the table lookup means the id has no row here and goes to the base class;
    // otherwise rc holds the row's result. Positive results such as ZCOM_S_FALSE are passed on
    // without a trace line.
    if (!SetPropertyByTable(GopProperties(), *this, id, data, size, &rc))
        return CPlaybackMediaStreamPlayerBase::SetValue(id, data, size);
    if (rc < 0)
        Trace("SetValue (%d): return 0x%08x cuz failed.", id, static_cast<uint32_t>(rc));
    return rc;
}

ZRESULT CPlaybackGOPMediaStreamPlayer2::GetValue(int32_t id, void* data, uint64_t size)
{
    ZRESULT rc = 0;
    // Same division as in SetValue: ids without a row here are answered by the base class.
    if (!GetPropertyByTable(GopProperties(), *this, id, data, size, &rc))
        return CPlaybackMediaStreamPlayerBase::GetValue(id, data, size);
    if (rc < 0)
        Trace("GetValue (%d): return 0x%08x cuz failed.", id, static_cast<uint32_t>(rc));
    return rc;
}

} // namespace zplayer
