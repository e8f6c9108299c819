#include "playback/playbackmediastreamplayerbase.h"

#include <chrono>
#include <cstring>

namespace zplayer {
namespace {

constexpr ZRESULT kInvalidArg = static_cast<ZRESULT>(0xD1000003u);
constexpr ZRESULT kUnexpected = static_cast<ZRESULT>(0xD100FFFFu);
constexpr ZRESULT kNotSupported = static_cast<ZRESULT>(0xD100000Au);

int64_t StartOrNow(int64_t start)
{
    if (start > 0)
        return start;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const char* DirectionText(int32_t d)
{
    return d == 0 ? "forward" : d == 1 ? "backward" : "Unknown";
}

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
constexpr size_t kTokenSize = sizeof(ServerSourceHead::authToken);

} // namespace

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

std::shared_ptr<CPlaybackMediaStreamPlayerBase::IMediaStreamDecoderThread>
CPlaybackMediaStreamPlayerBase::DecoderThread()
{
    std::lock_guard lock(m_stateLock);
    return m_decoderThread;
}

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
    startTime = StartOrNow(startTime);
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
        if (m_timeControlEnabled == enable) {
            Trace("EnableTimeControl: return S_FALSE cuz not changed.");
            return 1;
        }
        m_timeControlEnabled = enable;
        thread = AnchorStartLocked("EnableTimeControl", startTime);
    }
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

ZRESULT CPlaybackMediaStreamPlayerBase::Seek(int64_t time, int64_t startTime)
{
    std::shared_ptr<IMediaStreamDecoderThread> thread;
    {
        std::lock_guard lock(m_stateLock);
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

ZRESULT CPlaybackMediaStreamPlayerBase::CopyStatusBlock(void* block260)
{
    if (!block260)
        return kInvalidArg;
    std::lock_guard lock(m_stateLock);
    std::memcpy(block260, m_streamFormats, sizeof m_streamFormats);
    return 0;
}

ZRESULT CPlaybackMediaStreamPlayerBase::SetValue(int32_t id, const void* data, uint64_t size)
{
    ZRESULT rc = 0;
    switch (id) {
    case PBV_AUTH_TOKEN: {
        if (!data)
            return kInvalidArg;
        std::lock_guard lock(m_stateLock);
        const char* text = static_cast<const char*>(data);
        const size_t limit = size > 0 && size < kTokenSize ? static_cast<size_t>(size) : kTokenSize;
        const size_t length = strnlen(text, limit);
        Trace("set_auth_token(length=%u)", static_cast<uint32_t>(length));
        char* field = TokenField();
        if (!field) {
            rc = kNotSupported;
            break;
        }
        // At most 511 characters and the terminator inside the field.
        const size_t n = std::min(length, kTokenSize - 1);
        std::memcpy(field, text, n);
        std::memset(field + n, 0, kTokenSize - n);
        break;
    }
    case PBV_NEXT_VIDEO_FRAME_STEP_NUM: {
        if (!data || size < 4)
            return kInvalidArg;
        uint32_t n = 0;
        std::memcpy(&n, data, 4);
        Trace("set_next_video_frame_step_num(%u)", n);
        m_nextStepCount = n;
        if (auto thread = DecoderThread())
            thread->SetNextVideoFrameStepNum(n);
        break;
    }
    case PBV_CONNECTION_TIMEOUT: {
        if (!data || size < 8)
            return kInvalidArg;
        uint32_t v[2];
        std::memcpy(v, data, 8);
        std::lock_guard lock(m_stateLock);
        Trace("set_connection_timeout(%u, %u)", v[0], v[1]);
        m_connectTimeoutMs = v[0];
        m_streamTimeoutMs = v[1];
        break;
    }
    case PBV_GET_STREAM_TIMEOUT: {
        if (!data || size < 4)
            return kInvalidArg;
        uint32_t v = 0;
        std::memcpy(&v, data, 4);
        std::lock_guard lock(m_stateLock);
        Trace("set_get_stream_timeout(%u)", v);
        m_getStreamTimeoutMs = v;
        break;
    }
    case PBV_FRAME_PLAYBACK_MODE: {
        if (!data || size < 4)
            return kInvalidArg;
        int32_t v = 0;
        std::memcpy(&v, data, 4);
        Trace("set_frame_playback_mode(%d)", v);
        rc = SetFramePlaybackMode(static_cast<uint32_t>(v), 0);
        break;
    }
    case PBV_SCHEDULE_FRAME_TIMEOUT:
    case PBV_SCHEDULE_FRAME_NOTIFY_THRESHOLD: {
        if (!data || size < 8)
            return kInvalidArg;
        int64_t v = 0;
        std::memcpy(&v, data, 8);
        std::lock_guard lock(m_stateLock);
        if (id == PBV_SCHEDULE_FRAME_TIMEOUT) {
            Trace("set_schedule_frame_timeout(%lld)", static_cast<long long>(v));
            m_scheduleFrameTimeout = v;
        } else {
            Trace("set_schedule_frame_notify_threshold(%lld)", static_cast<long long>(v));
            m_scheduleFrameNotifyThreshold = v;
        }
        break;
    }
    default: return CMediaStreamPlayerBase::SetValue(id, data, size);
    }
    if (rc < 0)
        Trace("SetValue (%d): return 0x%08x cuz failed.", id, static_cast<uint32_t>(rc));
    return rc;
}

ZRESULT CPlaybackMediaStreamPlayerBase::GetValue(int32_t id, void* data, uint64_t size)
{
    auto need = [&](uint64_t n) { return data != nullptr && size >= n; };
    ZRESULT rc = 0;
    switch (id) {
    case PBV_AUTH_TOKEN: {
        if (!need(kTokenSize)) {
            rc = kInvalidArg;
            break;
        }
        std::lock_guard lock(m_stateLock);
        const char* field = TokenField();
        if (!field) {
            rc = kNotSupported;
            break;
        }
        std::memcpy(data, field, kTokenSize);
        static_cast<char*>(data)[kTokenSize - 1] = 0;
        break;
    }
    case PBV_CONNECTION_TIMEOUT: {
        if (!need(8)) {
            rc = kInvalidArg;
            break;
        }
        std::lock_guard lock(m_stateLock);
        const uint32_t v[2] = {m_connectTimeoutMs, m_streamTimeoutMs};
        std::memcpy(data, v, 8);
        break;
    }
    case PBV_GET_STREAM_TIMEOUT:
    case PBV_FRAME_PLAYBACK_MODE: {
        if (!need(4)) {
            rc = kInvalidArg;
            break;
        }
        std::lock_guard lock(m_stateLock);
        const uint32_t v = id == PBV_GET_STREAM_TIMEOUT ? m_getStreamTimeoutMs : m_framePlaybackMode.load();
        std::memcpy(data, &v, 4);
        break;
    }
    case PBV_BUFFER_INFO: {
        if (!need(sizeof(PlaybackBufferInfo))) {
            rc = kInvalidArg;
            break;
        }
        auto thread = DecoderThread();
        if (!thread) {
            rc = kUnexpected;
            break;
        }
        const PlaybackBufferInfo info = thread->GetBufferInfo();
        std::memcpy(data, &info, sizeof info);
        break;
    }
    case PBV_SCHEDULE_FRAME_TIMEOUT:
    case PBV_SCHEDULE_FRAME_NOTIFY_THRESHOLD: {
        if (!need(8)) {
            rc = kInvalidArg;
            break;
        }
        std::lock_guard lock(m_stateLock);
        const int64_t v = id == PBV_SCHEDULE_FRAME_TIMEOUT ? m_scheduleFrameTimeout : m_scheduleFrameNotifyThreshold;
        std::memcpy(data, &v, 8);
        break;
    }
    case PBV_ACTIVE_RATE: {
        if (!need(4)) {
            rc = kInvalidArg;
            break;
        }
        auto thread = DecoderThread();
        const float v = thread ? thread->GetActiveRate() : 0.0f;
        std::memcpy(data, &v, 4);
        break;
    }
    default: return CMediaStreamPlayerBase::GetValue(id, data, size);
    }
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
