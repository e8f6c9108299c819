/*
 * Applies play-out changes to a recording being played and answers the settings and state queries
 * for it. Each change is checked and recorded in the player's fields under m_stateLock, then
 * passed to the decoder thread after the lock is released, through a shared pointer taken while it
 * was held. Changes that carry a start time go through one helper, so player and decoder work from
 * the same value. Properties are served from a static table first and by the stream-player base
 * when the table does not handle the id.
 */
#include "playback/playbackmediastreamplayerbase.h"
#include "playback/playbackcodes.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace zplayer {
namespace {

// A start of zero or less means now, taken from the steady clock in nanoseconds, so adjusting the
// system time does not shift it.
int64_t StartOrNow(int64_t start)
{
    if (start > 0)
        return start;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Guards the fixed-offset access in TokenField. A type may be listed only if its record begins
// with ServerSourceHead; for another layout the offset would land in unrelated data.
bool HasToken(int32_t type)
{
    switch (type) {
    case 101:
    case 102:
    case 201:
    case 202:
    case 231:
    case 301:
    case 302:
    case 331:
    case 402: return true;
    default: return false;
    }
}

// The token field of every record that has one (the server records' common head).
constexpr size_t kTokenOffset = offsetof(ServerSourceHead, authToken);
// Taken from the field itself, so the property size and the copy bounds below follow the record if
// the array changes.
constexpr size_t kTokenSize = sizeof(ServerSourceHead::authToken);

} // namespace

// The source record and the decoder thread are still null after construction, which is why the
// methods below test both before use.
CPlaybackMediaStreamPlayerBase::CPlaybackMediaStreamPlayerBase(const char* loggerName, uint32_t ownerInstance,
                                                               uint32_t ownInstance, uint32_t bufferLimit)
    : CMediaStreamPlayerBase(loggerName, ownerInstance, ownInstance), m_bufferLimit(bufferLimit)
{
}

CPlaybackMediaStreamPlayerBase::~CPlaybackMediaStreamPlayerBase() = default;

uint32_t CPlaybackMediaStreamPlayerBase::GetMediaSourceSize()
{
    return m_source ? GetMediaSourceInfoSize(m_source->type) : 0;
}

int32_t CPlaybackMediaStreamPlayerBase::GetMediaSourceType()
{
    return m_source ? m_source->type : 0;
}

// Returns a counted reference, so the thread object outlives the lock even if the player drops its
// own. It takes the lock itself; code already holding it, such as AnchorStartLocked, reads the
// member directly.
std::shared_ptr<CPlaybackMediaStreamPlayerBase::IMediaStreamDecoderThread>
CPlaybackMediaStreamPlayerBase::DecoderThread()
{
    std::lock_guard lock(m_stateLock);
    return m_decoderThread;
}

// Points into the source record itself, not a copy. The caller holds m_stateLock for as long as it
// uses the pointer, as both token handlers do.
char* CPlaybackMediaStreamPlayerBase::TokenField()
{
    if (!m_source || !HasToken(m_source->type))
        return nullptr;
    return reinterpret_cast<char*>(m_source) + kTokenOffset;
}

// Under the player lock: a change while playing takes its start time (now
// when none is given) as the play-out anchor; the decoder thread gets the same.
auto CPlaybackMediaStreamPlayerBase::AnchorStartLocked(const char* operation, int64_t& startTime)
    -> std::shared_ptr<IMediaStreamDecoderThread>
{
    // Written back through the reference before the state is tested, so the caller forwards a
    // resolved time even when nothing is playing. Left at 0, it would give the decoder no common
    // start.
    startTime = StartOrNow(startTime);
    // In other states m_startTime stays as it was, yet the thread is still returned and receives
    // the change.
    if (m_streamPlayState == STREAM_PLAYING) {
        Trace("%s: set start time to %lld", operation, static_cast<long long>(startTime));
        m_startTime = startTime;
    }
    return m_decoderThread;
}

ZRESULT CPlaybackMediaStreamPlayerBase::EnableTimeControl(bool enable, int64_t startTime)
{
    std::shared_ptr<IMediaStreamDecoderThread> thread;
    {
        std::lock_guard lock(m_stateLock);
        Trace("EnableTimeControl(%d, %lld)", static_cast<int>(enable), static_cast<long long>(startTime));
        // An unchanged setting ends here, and a new start time alone has no effect: with time
        // control already on, a call with (true, 500) returns 1 and drops the 500. Rate, direction
        // and frame mode follow the same rule.
        if (m_timeControlEnabled == enable) {
            Trace("EnableTimeControl: return S_FALSE cuz not changed.");
            return 1;
        }
        m_timeControlEnabled = enable;
        thread = AnchorStartLocked("EnableTimeControl", startTime);
    }
    // Called after the lock's scope has closed, so a decoder thread waiting for the player lock
    // cannot deadlock with this call. Without a thread the setting is only kept in the member.
    if (thread)
        thread->EnableTimeControl(enable, startTime);
    return 0;
}

ZRESULT CPlaybackMediaStreamPlayerBase::SetRate(float rate, int64_t startTime)
{
    std::shared_ptr<IMediaStreamDecoderThread> thread;
    {
        std::lock_guard lock(m_stateLock);
        Trace("SetRate(%.2f, %lld)", static_cast<double>(rate), static_cast<long long>(startTime));
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // rates; rate <= 0 would let NaN through.
        if (!(rate > 0)) {
            Trace("SetRate(%.2f, %lld): return invalid arg.", static_cast<double>(rate),
                  static_cast<long long>(startTime));
            return kInvalidArg;
        }
        if (m_rate == rate) {
            Trace("SetRate: return S_FALSE cuz not changed.");
            return 1;
        }
        m_rate = rate;
        thread = AnchorStartLocked("SetRate", startTime);
    }
    if (thread)
        thread->SetRate(rate, startTime);
    return 0;
}

// Unlike the other changes, a seek has no unchanged test: seeking again to the same position is
// recorded and forwarded, since play-out may have moved on since. Position 0 is valid, negative
// ones are refused.
ZRESULT CPlaybackMediaStreamPlayerBase::Seek(int64_t time, int64_t startTime)
{
    std::shared_ptr<IMediaStreamDecoderThread> thread;
    {
        std::lock_guard lock(m_stateLock);
        // The formatter is optional; without one the log shows the plain number.
        const std::string text = m_timeToText ? m_timeToText(time) : std::to_string(time);
        Trace("Seek(%lld (%s), %lld)", static_cast<long long>(time), text, static_cast<long long>(startTime));
        if (time < 0) {
            Trace("Seek(%lld (%s), %lld): return invalid arg cuz invalid seek time.", static_cast<long long>(time),
                  text, static_cast<long long>(startTime));
            return kInvalidArg;
        }
        m_seekPosition = time;
        thread = AnchorStartLocked("Seek", startTime);
    }
    if (thread)
        thread->Seek(time, startTime);
    return 0;
}

ZRESULT CPlaybackMediaStreamPlayerBase::SetDirection(int32_t direction, int64_t startTime)
{
    std::shared_ptr<IMediaStreamDecoderThread> thread;
    {
        std::lock_guard lock(m_stateLock);
        Trace("SetDirection(%s %lld)", DirectionText(direction), static_cast<long long>(startTime));
        if (m_direction == direction) {
            Trace("SetDirection: return S_FALSE cuz not changed.");
            return 1;
        }
        m_direction = direction;
        thread = AnchorStartLocked("SetDirection", startTime);
    }
    if (thread)
        thread->SetDirection(direction, startTime);
    return 0;
}

ZRESULT CPlaybackMediaStreamPlayerBase::SetFramePlaybackMode(uint32_t mode, int64_t startTime)
{
    std::shared_ptr<IMediaStreamDecoderThread> thread;
    {
        std::lock_guard lock(m_stateLock);
        Trace("SetFramePlaybackMode(%s, %lld)", mode ? "key" : "all", static_cast<long long>(startTime));
        // Compared by exact value, although the log calls every non-zero mode key.
        if (m_framePlaybackMode == mode) {
            Trace("SetFramePlaybackMode: return S_FALSE cuz not changed.");
            return 1;
        }
        m_framePlaybackMode = mode;
        thread = AnchorStartLocked("SetFramePlaybackMode", startTime);
    }
    if (thread)
        thread->SetFramePlaybackMode(static_cast<int32_t>(mode), startTime);
    return 0;
}

// The state is checked before the count: Step(0) gives kUnexpected while playing but 1 when
// paused, and Step(2) when paused gives kNotSupported. The result of a real step is the decoder
// thread's own, and the start anchor is not touched.
ZRESULT CPlaybackMediaStreamPlayerBase::Step(uint32_t frames)
{
    std::shared_ptr<IMediaStreamDecoderThread> thread;
    {
        std::lock_guard lock(m_stateLock);
        Trace("Step(%u)", frames);
        if (m_streamPlayState != STREAM_PAUSED) {
            Trace("Step: return unexpected cuz not in paused status.");
            return kUnexpected;
        }
        if (frames == 0)
            return 1;
        if (frames > 1) {
            Trace("Step(%u): return not supported cuz frames is not 1.", frames);
            return kNotSupported;
        }
        thread = m_decoderThread;
    }
    if (!thread)
        return 1;
    return thread->Step(1);
}

// The size is not passed in, so the caller must provide room for all 260 bytes. The lock keeps the
// copy from mixing two states.
ZRESULT CPlaybackMediaStreamPlayerBase::CopyStatusBlock(void* block260)
{
    if (!block260)
        return kInvalidArg;
    std::lock_guard lock(m_stateLock);
    std::memcpy(block260, m_streamFormats, sizeof m_streamFormats);
    return 0;
}

// The rows are built once, on the first call, and shared by all players; the handlers therefore
// hold no state and receive the player as p. A null handler means this layer does not read, or
// does not write, that value.
std::span<const PropertyRow<CPlaybackMediaStreamPlayerBase>> CPlaybackMediaStreamPlayerBase::PlaybackProperties()
{
    using P = CPlaybackMediaStreamPlayerBase;
    using Row = PropertyRow<P>;
    static const Row rows[] = {
        // A text of any length; the field keeps at most 511 characters and
        // its terminator. Only the record types with a token field have it.
        {MP_PROP_AUTH_TOKEN, kTokenSize, "set_auth_token", PROP_KINDS_PLAYBACK | PROP_ANY_LENGTH,
         [](P& p, const Row&, void* out) {
             std::lock_guard lock(p.m_stateLock);
             const char* field = p.TokenField();
             if (!field)
                 return kNotSupported;
             std::memcpy(out, field, kTokenSize);
             // Ends the text even if the record's field is filled to its last byte.
             static_cast<char*>(out)[kTokenSize - 1] = 0;
             return ZCOM_S_OK;
         },
         [](P& p, const Row& r, const void* v, uint64_t given) {
             std::lock_guard lock(p.m_stateLock);
             const char* text = static_cast<const char*>(v);
             // The input need not be terminated: the scan stops at the given size or the field
             // size, whichever is smaller. Five bytes without a zero give length 5; 600 give 512,
             // which is cut to 511 below.
             const size_t length = strnlen(text, std::min<uint64_t>(given, kTokenSize));
             // Logs the length only, which keeps the token out of the log.
             p.Trace("%s(length=%u)", r.logName, static_cast<uint32_t>(length));
             char* field = p.TokenField();
             if (!field)
                 return kNotSupported;
             const size_t n = std::min(length, kTokenSize - 1);
             std::memcpy(field, text, n);
             // Terminates the text and wipes the rest of a longer earlier token. Since n is at
             // most kTokenSize - 1, at least one zero byte is written.
             std::memset(field + n, 0, kTokenSize - n);
             return ZCOM_S_OK;
         }},
        // Read by the stream-player base's row; a step number of 0 is kept here.
        {MP_PROP_STEP_FRAME_COUNT, sizeof(uint32_t), "set_next_video_frame_step_num", PROP_KINDS_PLAYBACK, nullptr,
         [](P& p, const Row& r, const void* v, uint64_t) {
             const auto n = ReadPropertyValue<uint32_t>(v);
             p.Trace("%s(%u)", r.logName, n);
             p.m_nextStepCount = n;
             // DecoderThread takes the player lock, so this handler does not hold it here.
             if (auto thread = p.DecoderThread())
                 thread->SetNextVideoFrameStepNum(n);
             return ZCOM_S_OK;
         }},
        {MP_PROP_PLAYBACK_CONNECTION_TIMEOUT, sizeof(uint32_t[2]), "set_connection_timeout", PROP_KINDS_PLAYBACK,
         [](P& p, const Row&, void* out) {
             std::lock_guard lock(p.m_stateLock);
             // The connection time-out comes first, then the stream time-out; one lock covers
             // both, so a reader never sees half of an update.
             const uint32_t v[2] = {p.m_connectTimeoutMs, p.m_streamTimeoutMs};
             std::memcpy(out, v, sizeof v);
             return ZCOM_S_OK;
         },
         [](P& p, const Row& r, const void* v, uint64_t) {
             uint32_t t[2];
             std::memcpy(t, v, sizeof t);
             std::lock_guard lock(p.m_stateLock);
             p.Trace("%s(%u, %u)", r.logName, t[0], t[1]);
             // Stored only; a decoder thread that already exists is not told.
             p.m_connectTimeoutMs = t[0];
             p.m_streamTimeoutMs = t[1];
             return ZCOM_S_OK;
         }},
        {MP_PROP_PLAYBACK_GET_STREAM_TIMEOUT, sizeof(uint32_t), "set_get_stream_timeout", PROP_KINDS_PLAYBACK,
         [](P& p, const Row&, void* out) {
             std::lock_guard lock(p.m_stateLock);
             return WritePropertyValue<uint32_t>(out, p.m_getStreamTimeoutMs);
         },
         [](P& p, const Row& r, const void* v, uint64_t) {
             const auto ms = ReadPropertyValue<uint32_t>(v);
             std::lock_guard lock(p.m_stateLock);
             p.Trace("%s(%u)", r.logName, ms);
             p.m_getStreamTimeoutMs = ms;
             return ZCOM_S_OK;
         }},
        {MP_PROP_PLAYBACK_FRAME_PLAYBACK_MODE, sizeof(uint32_t), "set_frame_playback_mode", PROP_KINDS_PLAYBACK,
         [](P& p, const Row&, void* out) {
             std::lock_guard lock(p.m_stateLock);
             return WritePropertyValue<uint32_t>(out, p.m_framePlaybackMode.load());
         },
         [](P& p, const Row& r, const void* v, uint64_t) {
             const auto mode = ReadPropertyValue<int32_t>(v);
             p.Trace("%s(%d)", r.logName, mode);
             // Start time 0 makes the change count from now. The lock is left to
             // SetFramePlaybackMode, and an unchanged mode comes back as 1.
             return p.SetFramePlaybackMode(static_cast<uint32_t>(mode), 0);
         }},
        {MP_PROP_PLAYBACK_BUFFER_STATE, sizeof(PlaybackBufferInfo), "buffer_info", PROP_KINDS_PLAYBACK,
         [](P& p, const Row&, void* out) {
             auto thread = p.DecoderThread();
             // Without a thread there is no range to report, so this fails, whereas the active
             // rate below reads as 0.
             if (!thread)
                 return kUnexpected;
             return WritePropertyValue(out, thread->GetBufferInfo());
         },
         nullptr},
        {MP_PROP_PLAYBACK_SCHEDULE_TIMEOUT, sizeof(int64_t), "set_schedule_frame_timeout", PROP_KINDS_PLAYBACK,
         [](P& p, const Row&, void* out) {
             std::lock_guard lock(p.m_stateLock);
             return WritePropertyValue<int64_t>(out, p.m_scheduleFrameTimeout);
         },
         [](P& p, const Row& r, const void* v, uint64_t) {
             const auto ms = ReadPropertyValue<int64_t>(v);
             std::lock_guard lock(p.m_stateLock);
             p.Trace("%s(%lld)", r.logName, static_cast<long long>(ms));
             p.m_scheduleFrameTimeout = ms;
             return ZCOM_S_OK;
         }},
        {MP_PROP_PLAYBACK_SCHEDULE_NOTIFY_THRESHOLD, sizeof(int64_t), "set_schedule_frame_notify_threshold",
         PROP_KINDS_PLAYBACK,
         [](P& p, const Row&, void* out) {
             std::lock_guard lock(p.m_stateLock);
             return WritePropertyValue<int64_t>(out, p.m_scheduleFrameNotifyThreshold);
         },
         [](P& p, const Row& r, const void* v, uint64_t) {
             const auto ms = ReadPropertyValue<int64_t>(v);
             std::lock_guard lock(p.m_stateLock);
             p.Trace("%s(%lld)", r.logName, static_cast<long long>(ms));
             p.m_scheduleFrameNotifyThreshold = ms;
             return ZCOM_S_OK;
         }},
        {MP_PROP_PLAYBACK_QUEUE_VALUE, sizeof(float), "active_rate", PROP_KINDS_PLAYBACK,
         [](P& p, const Row&, void* out) {
             auto thread = p.DecoderThread();
             return WritePropertyValue<float>(out, thread ? thread->GetActiveRate() : 0.0f);
         },
         nullptr},
    };
    return rows;
}

ZRESULT CPlaybackMediaStreamPlayerBase::SetValue(int32_t id, const void* data, uint64_t size)
{
    ZRESULT rc = 0;
    if (!SetPropertyByTable(PlaybackProperties(), *this, id, data, size, &rc))
        return CMediaStreamPlayerBase::SetValue(id, data, size);
    // The failure codes have the top bit set and are negative as signed values, so this logs
    // failures but passes 1, for unchanged, through silently.
    if (rc < 0)
        Trace("SetValue (%d): return 0x%08x cuz failed.", id, static_cast<uint32_t>(rc));
    return rc;
}

ZRESULT CPlaybackMediaStreamPlayerBase::GetValue(int32_t id, void* data, uint64_t size)
{
    ZRESULT rc = 0;
    if (!GetPropertyByTable(PlaybackProperties(), *this, id, data, size, &rc))
        return CMediaStreamPlayerBase::GetValue(id, data, size);
    if (rc < 0)
        Trace("GetValue (%d): return 0x%08x cuz failed.", id, static_cast<uint32_t>(rc));
    return rc;
}

void CPlaybackMediaStreamPlayerBase::FirePlaybackError(int32_t code)
{
    Trace("fire playback error notify: 0x%08x", static_cast<uint32_t>(code));
    ReportStatus(1, code);
}

} // namespace zplayer
