/*
 * Keeps live settings until a source is built from them, answers property requests and turns
 * received frames into statistics. A property id is looked up in one table first and goes to the
 * stream-player base when the table does not take it. Setters store raw values under m_stateLock,
 * and CreateConfiguredSource later bounds some of them for a new source. CountFrame feeds counters
 * that two self-rearming timers convert into rates in m_statistics. Where m_stateLock and
 * m_recordLock are both held, m_stateLock is taken first. ResetStatistics belongs before
 * StartStatisticsTimers, since a zero stamp makes arming take a fresh start time.
 */
#include "live/livemediastreamplayerbase.h"

#include "core/clock/steadyclock.h"
#include "playbackclient/mediatexts.h"
#include "core/ioservice/ioservicemanager.h"
#include "core/media/fourcc.h"
#include "player/framedescription.h"
#include "live/livemediasource.h"
#include "live/livestreamformat.h"
#include "mediaformats.h"

#include <zcom/result_codes.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

namespace zplayer {

// The ids are literal numbers, so they must agree with the enum of the libavcodec in use. Kinds
// outside 2 to 6 give 0, which is libavcodec's "no codec" id, so a caller can test the result
// before looking for a decoder.
int32_t VideoCodecKindToAVCodecId(int32_t kind)
{
    switch (kind) {
    case 2: return 7;   // MJPEG
    case 3: return 12;  // MPEG-4 part 2
    case 4: return 27;  // H.264
    case 5: return 173; // HEVC
    case 6: return 225; // AV1
    default: return 0;
    }
}

CLiveMediaStreamPlayerBase::CLiveMediaStreamPlayerBase(const char* loggerName, uint32_t ownerInstance,
                                                       uint32_t ownInstance)
    : CMediaStreamPlayerBase(loggerName, ownerInstance, ownInstance),
      m_ioService(CIoServiceManager::GetInstance().GetIoService(IO_SERVICE_BG))
{
    // Without a background I/O service both timers stay null. ArmStatisticsTimer and
    // StopStatisticsTimers test for that, so the player still works but its rates are not updated
    // by ticks.
    if (m_ioService) {
        m_frameRateTimer = std::make_shared<boost::asio::steady_timer>(*m_ioService);
        m_byteRateTimer = std::make_shared<boost::asio::steady_timer>(*m_ioService);
    }
    m_scheduleParams.enabled = m_timeControlEnabled;
}

CLiveMediaStreamPlayerBase::~CLiveMediaStreamPlayerBase()
{
    // Destroying a timer cancels its pending wait. The handler holds the player weakly, so one
    // that still runs afterwards finds no player and returns.
    m_frameRateTimer.reset();
    m_byteRateTimer.reset();
}

// Time control can be switched on here but not off: a request for the current state gives S_FALSE,
// and a disable while it is on is refused and leaves the flag as it was.
ZRESULT CLiveMediaStreamPlayerBase::EnableTimeControl(bool enable, int64_t reserved)
{
    std::lock_guard lock(m_stateLock);
    Trace("EnableTimeControl(%d, %lld)", enable ? 1 : 0, static_cast<long long>(reserved));
    if (enable == m_timeControlEnabled) {
        Trace("EnableTimeControl: return S_FALSE cuz not changed.");
        return ZCOM_S_FALSE;
    }
    if (enable) {
        m_timeControlEnabled = true;
        return ZCOM_S_OK;
    }
    Error("EnableTimeControl(%d, %lld): not supported.", 0, static_cast<long long>(reserved));
    return ZCOM_E_NOTSUPPORTED;
}

ZRESULT CLiveMediaStreamPlayerBase::SetRate(float rate, int64_t reserved)
{
    std::lock_guard lock(m_stateLock);
    // The tolerance is float epsilon, about 0.00000012, so in effect normal speed is accepted: 1.0
    // succeeds, while 1.01 or 2.0 is refused.
    if (std::fabs(1.0f - rate) > std::numeric_limits<float>::epsilon()) {
        Error("SetRate(%.2f, %lld): not supported.", static_cast<double>(rate), static_cast<long long>(reserved));
        return ZCOM_E_NOTSUPPORTED;
    }
    return ZCOM_S_OK;
}

ZRESULT CLiveMediaStreamPlayerBase::Seek(int64_t time, int64_t reserved)
{
    const std::string text = FormatDuration(time);
    Trace("Seek(%lld (%s), %lld)", static_cast<long long>(time), text, static_cast<long long>(reserved));
    // Zero and negative times succeed without moving anything, so a caller that starts by seeking
    // to the beginning gets no error. A positive time is refused.
    if (time <= 0)
        return ZCOM_S_OK;
    Error("Seek(%lld (%s), %lld): not supported.", static_cast<long long>(time), text,
          static_cast<long long>(reserved));
    return ZCOM_E_NOTSUPPORTED;
}

ZRESULT CLiveMediaStreamPlayerBase::SetDirection(int32_t direction, int64_t reserved)
{
    const char* name = direction == 0 ? "forward" : direction == 1 ? "backward" : "Unknown";
    Trace("SetDirection(%s, %lld)", name, static_cast<long long>(reserved));
    // Forward is how a live stream runs anyway, so it succeeds with nothing to do; 1 and unknown
    // values are refused.
    if (direction == 0)
        return ZCOM_S_OK;
    Error("SetDirection(%s, %lld): not supported.", name, static_cast<long long>(reserved));
    return ZCOM_E_NOTSUPPORTED;
}

ZRESULT CLiveMediaStreamPlayerBase::Step(uint32_t)
{
    return ZCOM_E_NOTSUPPORTED;
}

// The buffer must have room for a whole ResponseStatus, as no size is passed to check against.
// OnStatusChanged writes the block under the same m_recordLock, so a copy does not mix two
// statuses.
ZRESULT CLiveMediaStreamPlayerBase::CopyStatusBlock(void* block260)
{
    if (!block260)
        return ZCOM_E_POINTER;
    std::lock_guard lock(m_recordLock);
    std::memcpy(block260, &m_responseStatus, sizeof m_responseStatus);
    return ZCOM_S_OK;
}

// Applies the priority to the running thread first and stores it afterwards. If the thread
// refuses, the old value stays, so a repeated request is tried again instead of being taken as
// unchanged.
ZRESULT CLiveMediaStreamPlayerBase::SetDecodePriority(bool video, const PropertyRow<CLiveMediaStreamPlayerBase>& row,
                                                      const void* value)
{
    const auto priority = ReadPropertyValue<int32_t>(value);
    std::lock_guard lock(m_stateLock);
    Debug("%s(%d)", row.logName, priority);
    std::atomic<int32_t>& current = video ? m_videoDecodePriority : m_audioDecodePriority;
    if (priority == current)
        return ZCOM_S_OK;
    // A thread made later takes the stored priority when it starts.
    if (!ChangeDecoderPriority(video, priority))
        return ZCOM_E_FAILED;
    current = priority;
    return ZCOM_S_OK;
}

// Holds the lock just long enough to copy the pointer. The shared pointer then keeps the
// transcoder alive while the caller uses it without the player lock, even if the player drops its
// thread meanwhile.
std::shared_ptr<mts::CZFrameTranscodeImpl> CLiveMediaStreamPlayerBase::LockedVideoTranscoder()
{
    std::lock_guard lock(m_stateLock);
    return VideoTranscoder();
}

// Builds the table that SetValue and GetValue search. A row gives the id, value size, log name,
// source kinds, getter and setter, with null where there is no handler for that direction. The
// handlers capture nothing and receive the player as an argument, so one static table serves all
// players.
std::span<const PropertyRow<CLiveMediaStreamPlayerBase>> CLiveMediaStreamPlayerBase::LiveProperties()
{
    using P = CLiveMediaStreamPlayerBase;
    using Row = PropertyRow<P>;
    // The transcoding records are stored by the stream-player base and then
    // handed to the running video thread; a thread made later loads them at
    // its Init. The thread takes its worker mutex, so no player lock is held.
    static constexpr auto routeTranscode = [](P& p, const Row& r, const void* v, uint64_t) {
        // The qualified call bypasses virtual dispatch. A plain SetValue would find this same row
        // again and recurse without end.
        const ZRESULT rc = p.CMediaStreamPlayerBase::SetValue(r.id, v, r.size);
        if (rc < 0)
            return rc;
        // Reached after the value was stored, so a refused value does not get to the running
        // transcoder. With no video thread there is nothing to hand over, and the stored result is
        // returned.
        if (const auto video = p.LockedVideoTranscoder())
            mts::ApplyTranscodeValue(*video, r.id, v);
        return rc;
    };
    static const Row rows[] = {
        {MP_PROP_VIDEO_DECODE_PRIORITY, sizeof(int32_t), "set_video_decode_thread_priority", PROP_KINDS_LIVE, nullptr,
         [](P& p, const Row& r, const void* v, uint64_t) { return p.SetDecodePriority(true, r, v); }},
        {MP_PROP_AUDIO_DECODE_PRIORITY, sizeof(int32_t), "set_audio_decode_thread_priority", PROP_KINDS_LIVE, nullptr,
         [](P& p, const Row& r, const void* v, uint64_t) { return p.SetDecodePriority(false, r, v); }},
        {MP_PROP_LIVE_CONNECTION_TIMEOUT, sizeof(uint32_t[2]), "set_connection_timeout", PROP_KINDS_LIVE,
         [](P& p, const Row&, void* out) {
             // The value is a pair: connection timeout first, stream timeout second, both in
             // milliseconds. The setter below reads the same order.
             const uint32_t v[2] = {p.m_connectTimeoutMs, p.m_streamTimeoutMs};
             std::memcpy(out, v, sizeof v);
             return ZCOM_S_OK;
         },
         [](P& p, const Row& r, const void* v, uint64_t) {
             uint32_t u[2];
             std::memcpy(u, v, sizeof u);
             std::lock_guard lock(p.m_stateLock);
             p.Debug("%s(%u, %u)", r.logName, u[0], u[1]);
             // Stored as given; the one-second minimum is applied when a source is created.
             // Setting 200 therefore reads back as 200, while the next source gets 1000. Nothing
             // here changes a source that already exists.
             p.m_connectTimeoutMs = u[0];
             p.m_streamTimeoutMs = u[1];
             return ZCOM_S_OK;
         }},
        {MP_PROP_LIVE_FRAME_PLAYBACK_MODE, sizeof(int32_t), "set_playback_frame_mode_", PROP_KINDS_LIVE,
         [](P& p, const Row&, void* out) {
             return WritePropertyValue(out, static_cast<int32_t>(p.m_framePlaybackMode.load()));
         },
         [](P& p, const Row& r, const void* v, uint64_t) {
             const auto mode = ReadPropertyValue<int32_t>(v);
             std::lock_guard lock(p.m_stateLock);
             p.Debug("%s(%s)", r.logName, mode ? "key" : "all");
             // Any nonzero value selects key frames, so setting 7 reads back as the number of
             // FRAME_PLAYBACK_KEY and not as 7.
             p.m_framePlaybackMode = mode ? FRAME_PLAYBACK_KEY : FRAME_PLAYBACK_ALL;
             return ZCOM_S_OK;
         }},
        {MP_PROP_LIVE_MAX_CACHE_BUFFER, sizeof(int64_t), "set_max_cache_buffer_length", PROP_KINDS_LIVE,
         [](P& p, const Row&, void* out) { return WritePropertyValue(out, p.m_maxCacheBufferLength); },
         [](P& p, const Row& r, const void* v, uint64_t) {
             std::lock_guard lock(p.m_stateLock);
             p.m_maxCacheBufferLength = ReadPropertyValue<int64_t>(v);
             p.Debug("%s(%lld)", r.logName, static_cast<long long>(p.m_maxCacheBufferLength));
             return ZCOM_S_OK;
         }},
        {MP_PROP_LIVE_MAX_BUFFER, sizeof(int64_t), "set_max_buffer_length", PROP_KINDS_LIVE,
         [](P& p, const Row&, void* out) { return WritePropertyValue(out, p.m_maxBufferLength); },
         [](P& p, const Row& r, const void* v, uint64_t) {
             std::lock_guard lock(p.m_stateLock);
             p.m_maxBufferLength = ReadPropertyValue<int64_t>(v);
             p.Debug("%s(%lld)", r.logName, static_cast<long long>(p.m_maxBufferLength));
             return ZCOM_S_OK;
         }},
        {MP_PROP_LIVE_MAX_SEEKBACK, sizeof(int32_t), "set_max_seekback_time", PROP_KINDS_LIVE,
         [](P& p, const Row&, void* out) { return WritePropertyValue(out, p.m_maxSeekbackTime); },
         [](P& p, const Row& r, const void* v, uint64_t) {
             std::lock_guard lock(p.m_stateLock);
             // Kept unbounded here and limited to 0 to 3000 when a source is created: 5000 reads
             // back as 5000, but the source buffers 3000 ms.
             p.m_maxSeekbackTime = ReadPropertyValue<int32_t>(v);
             p.Debug("%s(%d)", r.logName, p.m_maxSeekbackTime);
             return ZCOM_S_OK;
         }},
        {MP_PROP_LIVE_CONNECTION_RETRY, sizeof(uint32_t[2]), "set_connection_retry_config", PROP_KINDS_LIVE,
         [](P& p, const Row&, void* out) {
             const uint32_t v[2] = {p.m_maxRetryCount, p.m_retryIntervalMs};
             std::memcpy(out, v, sizeof v);
             return ZCOM_S_OK;
         },
         [](P& p, const Row& r, const void* v, uint64_t) {
             uint32_t u[2];
             std::memcpy(u, v, sizeof u);
             std::lock_guard lock(p.m_stateLock);
             p.Debug("%s(%u, %u)", r.logName, u[0], u[1]);
             // The pair is retry count, then interval in milliseconds. The count reaches the
             // source unchanged, while an interval below 1000 is raised to 1000 there.
             p.m_maxRetryCount = u[0];
             p.m_retryIntervalMs = u[1];
             return ZCOM_S_OK;
         }},
        // The running video thread answers whether transcoding is on: it
        // clears its flag after a session failure.
        {MP_PROP_MTS_ENABLE, 1, "enable_mts", PROP_KINDS_LIVE,
         [](P& p, const Row&, void* out) {
             const auto video = p.LockedVideoTranscoder();
             // With no video thread the stored setting is the answer. The base is named explicitly
             // so that the request does not come back to this row.
             if (!video)
                 return p.CMediaStreamPlayerBase::GetValue(MP_PROP_MTS_ENABLE, out, 1);
             return WritePropertyValue<uint8_t>(out, video->IsTranscodeEnabled() ? 1 : 0);
         },
         routeTranscode},
        {MP_PROP_MTS_SERVER, sizeof(MtsServerValue), "set_mts_server_info", PROP_KINDS_LIVE, nullptr, routeTranscode},
        {MP_PROP_MTS_HWDEVICE, sizeof(MtsHwDeviceValue), "set_mts_video_hwdevice", PROP_KINDS_LIVE, nullptr,
         routeTranscode},
        {MP_PROP_MTS_ENCODER, sizeof(MtsEncoderValue), "set_mts_video_encoder", PROP_KINDS_LIVE, nullptr,
         routeTranscode},
        {MP_PROP_MTS_CROP, sizeof(float[4]), "set_mts_video_crop", PROP_KINDS_LIVE, nullptr, routeTranscode},
        {MP_PROP_MTS_FPS, sizeof(int32_t), "set_mts_video_fps", PROP_KINDS_LIVE, nullptr, routeTranscode},
        {MP_PROP_MTS_STATUS, sizeof(uint32_t), "mts_status", PROP_KINDS_LIVE,
         [](P& p, const Row&, void* out) {
             const auto video = p.LockedVideoTranscoder();
             // Reports the running transcoder's GOP length, or 0 when there is no video thread.
             // The row has no setter.
             return WritePropertyValue<uint32_t>(out, video ? video->GopLength() : 0);
         },
         nullptr},
    };
    return rows;
}

ZRESULT CLiveMediaStreamPlayerBase::SetValue(int32_t id, const void* data, uint64_t size)
{
    ZRESULT rc = ZCOM_S_OK;
    // A false result means the table did not handle the id, and the base's answer is returned as
    // it is. The failure log below therefore covers table rows alone, unlike GetValue, which also
    // logs failures from the base.
    if (!SetPropertyByTable(LiveProperties(), *this, id, data, size, &rc))
        return CMediaStreamPlayerBase::SetValue(id, data, size);
    if (rc < 0)
        Error("SetValue (%d): return 0x%08x cuz failed.", id, static_cast<uint32_t>(rc));
    return rc;
}

ZRESULT CLiveMediaStreamPlayerBase::GetValue(int32_t id, void* data, uint64_t size)
{
    ZRESULT rc = ZCOM_S_OK;
    // The base fills rc here instead of returning directly, so a failure from either place reaches
    // the log below.
    if (!GetPropertyByTable(LiveProperties(), *this, id, data, size, &rc))
        rc = CMediaStreamPlayerBase::GetValue(id, data, size);
    if (rc < 0)
        Error("GetValue (%d): return 0x%08x cuz failed.", id, static_cast<uint32_t>(rc));
    return rc;
}

// Returns the counters to their starting state. Zero has a meaning in several of them: a zero
// stamp is set at the next arming, and a zero m_firstFrameTime is taken from the next counted
// frame. Clearing the stamps after the timers were armed would make the first tick measure from
// the clock's own zero and report a rate far too low.
void CLiveMediaStreamPlayerBase::ResetStatistics()
{
    ResetStreamState();
    // Allows one more unsupported-format event, which RefuseVideoFrame limits with this flag.
    m_unsupportedReported = false;
    m_frameCounter.exchange(0);
    m_frameRateStamp = 0;
    m_framesSinceKeyFrame = 0;
    m_byteRateStamp = 0;
    m_firstFrameTime = 0;
    m_totalBytes = 0;
    m_videoBytes = 0;
    m_audioBytes = 0;
    m_videoFrames = m_audioFrames = 0;
    m_lastGopFrames = m_currentGopFrames = 0;
}

int32_t CLiveMediaStreamPlayerBase::RefuseVideoFrame(const wendix::FrameHeader& header)
{
    // The exchange stands last on purpose: it runs only for a known video code that has no
    // decoder, so a damaged header does not use up the single event. Later refused frames skip the
    // report but still get the same error code.
    if (IsZoltVideoFourcc(header.fourcc) && !HasFrameCodec(header.fourcc) &&
        !m_unsupportedReported.exchange(true)) {
        Error("rec v: unsupported video format: %s", FourccToText(header.fourcc));
        MediaFrameInfo info;
        info.kind = MEDIA_KIND_VIDEO;
        info.inputMediaType = info.mediaType = static_cast<int32_t>(header.fourcc);
        FireUnsupportedFormat(&info);
    }
    return ZPLAYER_E_UNKNOWN_MEDIA_FRAME;
}

void CLiveMediaStreamPlayerBase::CountFrame(bool video, const MediaFrameInfo& info)
{
    // Zero means that no time has been taken yet, so a frame stamped 0 leaves the field open for
    // the next one.
    if (m_firstFrameTime == 0)
        m_firstFrameTime = info.timestamp;
    m_totalBytes += static_cast<uint32_t>(info.payloadSize);
    if (!video) {
        m_audioBytes += static_cast<uint32_t>(info.payloadSize);
        ++m_audioFrames;
        return;
    }
    m_videoBytes += static_cast<uint32_t>(info.payloadSize);
    ++m_videoFrames;
    // A key frame closes the previous group and is then counted as the first frame of its own. For
    // key, delta, delta, delta, key, the second key frame publishes 4, resets the count to 0, and
    // the increment below makes it 1.
    if (info.IsKey()) {
        m_lastGopFrames = m_currentGopFrames;
        m_currentGopFrames = 0;
        std::lock_guard lock(m_recordLock);
        // The GOP length fills bytes 0 to 3 of the statistics record. The frame rate follows at 4,
        // the video byte rate at 8 and the audio byte rate at 16; the writers of these fields must
        // keep to the offsets.
        std::memcpy(m_statistics, &m_lastGopFrames, 4);
    }
    ++m_currentGopFrames;
    ++m_frameCounter;
}

void CLiveMediaStreamPlayerBase::UpdateFrameRate()
{
    const int64_t now = SteadyClockNs();
    const int64_t elapsed = (now - m_frameRateStamp) / 1000000;
    // Less than a full millisecond would divide by zero. Returning before the stamp and counter
    // change leaves these frames to be counted in the next, longer interval.
    if (elapsed <= 0)
        return;
    const uint32_t frames = m_frameCounter.load();
    m_frameRateStamp = now;
    // Uses the measured time and not the nominal second, so a late tick does not inflate the rate:
    // 25 frames in 1000 ms give 25.0, and 25 frames in 1250 ms give 20.0.
    const float rate = static_cast<float>(frames) * 1000.0f / static_cast<float>(elapsed);
    {
        std::lock_guard lock(m_recordLock);
        std::memcpy(m_statistics + 4, &rate, 4);
    }
    m_frameCounter.exchange(0);
}

void CLiveMediaStreamPlayerBase::UpdateByteRates()
{
    const int64_t now = SteadyClockNs();
    const int64_t elapsed = (now - m_byteRateStamp) / 1000000;
    if (elapsed <= 0)
        return;
    m_byteRateStamp = now;
    // The exchange reads and clears in one step, so bytes added meanwhile fall into the next
    // interval. Multiplying before the integer division keeps small amounts: 500 bytes in 2000 ms
    // give 250 bytes per second, where dividing first would give 0.
    const int64_t video = static_cast<int64_t>(m_videoBytes.exchange(0)) * 1000 / elapsed;
    const int64_t audio = static_cast<int64_t>(m_audioBytes.exchange(0)) * 1000 / elapsed;
    std::lock_guard lock(m_recordLock);
    std::memcpy(m_statistics + 8, &video, 8);
    std::memcpy(m_statistics + 16, &audio, 8);
}

std::shared_ptr<CLiveMediaSourceStreamEx> CLiveMediaStreamPlayerBase::CreateConfiguredSource(ZRESULT* rc)
{
    auto source = std::make_shared<CLiveMediaSourceStreamEx>();
    // A new source has no connection yet, so SetEvent cannot wait here for a
    // frame call that needs the player's locks.
    source->SetEvent(this);
    // The lower bounds keep a zero or tiny setting from making the source time out or retry almost
    // at once. The stored settings are not changed, so GetValue still returns what was set.
    source->connectTimeoutMs = std::max<uint32_t>(m_connectTimeoutMs, 1000);
    source->streamTimeoutMs = std::max<uint32_t>(m_streamTimeoutMs, 1000);
    source->maxRetryCount = m_maxRetryCount;
    source->retryIntervalMs = std::max<uint32_t>(m_retryIntervalMs, 1000);
    source->bufferMs = std::clamp(m_maxSeekbackTime, 0, 3000);
    source->EnableAudio(m_audioEnabled[0]);
    // A positive result such as S_FALSE still means success and is passed on as 0. The source is
    // returned even when the record was refused, so the caller must look at *rc, which may not be
    // null, before using it.
    const ZRESULT set = source->SetMediaSource(&m_sourceInfo, sizeof m_sourceInfo);
    *rc = set > 0 ? 0 : set;
    return source;
}

void CLiveMediaStreamPlayerBase::OnStatusChanged(IMediaSourceStream* source, uint32_t status, int32_t code)
{
    // Kept alive through the report: its owner may drop the last reference
    // from inside it. A player already being destroyed reports nothing.
    const auto self = weak_from_this().lock();
    if (!self)
        return;
    {
        // This scope ends before the report, so both locks are released by then. Reporting under
        // them could deadlock if the owner waits for another thread that needs the player.
        std::lock_guard lock(m_stateLock);
        Debug("status changed (%s => %s, 0x%08x)", LiveStreamStatusName(m_streamStatus), LiveStreamStatusName(status),
              static_cast<uint32_t>(code));
        m_streamStatus = status;
        m_lastStatusCode = code;
        // A status without a source updates the status and code but keeps the response and return
        // code of the last one that had a source.
        if (source) {
            std::lock_guard records(m_recordLock);
            std::memcpy(&m_responseStatus, source->GetResponseStatus(), sizeof m_responseStatus);
            m_serverReturnCode = source->GetServerReturnCode();
        }
    }
    ReportStatus(static_cast<int32_t>(status), code);
}

void CLiveMediaStreamPlayerBase::StartStatisticsTimers()
{
    // The captureless lambda converts to the plain function pointer that the period parameter
    // takes; null in the second call selects the bandwidth interval.
    ArmStatisticsTimer(&CLiveMediaStreamPlayerBase::m_frameRateTimer, &CLiveMediaStreamPlayerBase::m_frameRateStamp,
                       &CLiveMediaStreamPlayerBase::UpdateFrameRate, [] { return std::chrono::milliseconds(1000); });
    ArmStatisticsTimer(&CLiveMediaStreamPlayerBase::m_byteRateTimer, &CLiveMediaStreamPlayerBase::m_byteRateStamp,
                       &CLiveMediaStreamPlayerBase::UpdateByteRates, nullptr);
}

// Cancelling does not recall a handler that is already queued with success. Such a tick is caught
// by the play state check in the handler, so the player must also be marked stopped for the
// ticking to end.
void CLiveMediaStreamPlayerBase::StopStatisticsTimers()
{
    if (m_frameRateTimer)
        m_frameRateTimer->cancel();
    if (m_byteRateTimer)
        m_byteRateTimer->cancel();
}

void CLiveMediaStreamPlayerBase::ArmStatisticsTimer(
    std::shared_ptr<boost::asio::steady_timer> CLiveMediaStreamPlayerBase::*timer,
    int64_t CLiveMediaStreamPlayerBase::*stamp, void (CLiveMediaStreamPlayerBase::*update)(),
    std::chrono::milliseconds (*period)())
{
    const auto& t = this->*timer;
    // The play state must have left STREAM_STOPPED before the timers are started, otherwise
    // nothing is armed.
    if (!t || m_streamPlayState == STREAM_STOPPED)
        return;
    // Applies to the first arming after a reset. On later rounds the stamp is the time of the last
    // update and must stay, as the next rate is measured from it.
    if (this->*stamp == 0)
        this->*stamp = SteadyClockNs();
    // Drops a wait that is still pending, so starting twice does not leave two chains of ticks on
    // one timer.
    t->cancel();
    // The byte rates follow the bandwidth interval as it is at each tick.
    t->expires_after(period ? period() : std::chrono::milliseconds(m_bandwidthInterval.load()));
    // The member pointers travel with the handler, so the same code serves both timers. Holding
    // the player strongly here would keep it alive for as long as it keeps rearming.
    t->async_wait([weak = weak_from_this(), timer, stamp, update, period](const boost::system::error_code& ec) {
        const auto self = weak.lock();
        if (ec || !self)
            return;
        std::lock_guard lock(self->m_stateLock);
        // Checked again under the lock, because the player may have been stopped between the
        // expiry and this point.
        if (self->m_streamPlayState == STREAM_STOPPED)
            return;
        ((*self).*update)();
        // Rearmed after the update, so the period counts from here and ticks drift slightly. The
        // rates stay right because they divide by measured time.
        self->ArmStatisticsTimer(timer, stamp, update, period);
    });
}

ZRESULT CLiveMediaStreamPlayerBase::AssignLiveSource(const void* info, uint64_t size)
{
    Trace("SetMediaSource(0x%p, %zu)", info, static_cast<size_t>(size));
    // This check has to come first: the compare and copy below read a whole record from info
    // without looking at size again.
    const int32_t rc = ValidateLiveMediaSourceInfo(info, static_cast<size_t>(size));
    if (rc < 0) {
        Error("SetMediaSource: return 0x%08x cuz media source info is invalid.", static_cast<uint32_t>(rc));
        return rc;
    }
    // Tested before the play state, so setting the same source again while playing gives S_FALSE
    // and not an error. The compare is bytewise, so a difference in unused bytes of a text field
    // also counts as a new source.
    if (std::memcmp(info, &m_sourceInfo, sizeof m_sourceInfo) == 0) {
        Trace("SetMediaSource: return S_FALSE cuz source is unchanged.");
        return ZCOM_S_FALSE;
    }
    if (m_streamPlayState != STREAM_STOPPED) {
        Error("SetMediaSource: return E_FAIL cuz status is not stopped.");
        return ZCOM_E_FAIL;
    }
    std::memcpy(&m_sourceInfo, info, sizeof m_sourceInfo);
    // The formatter depends on the source type, so it has to be chosen again whenever the record
    // changes.
    m_timeToText = zplay::GetTimeFormatter(m_sourceInfo.type);
    Debug("SetMediaSource: set source to %d %s:%u ch %s stream %u", m_sourceInfo.type, m_sourceInfo.host,
          static_cast<unsigned>(m_sourceInfo.port), m_sourceInfo.channelId,
          static_cast<unsigned>(m_sourceInfo.streamId));
    return ZCOM_S_OK;
}

// Works in two steps: a call with a null buffer returns the needed size, and a second call with
// the buffer copies the record. On input *size is the buffer's capacity, on success the bytes
// written.
ZRESULT CLiveMediaStreamPlayerBase::CopyLiveSource(char* buffer, uint64_t* size) const
{
    if (!size)
        return ZCOM_E_POINTER;
    if (!buffer) {
        *size = sizeof m_sourceInfo;
        return ZCOM_S_OK;
    }
    // Nothing is copied and *size keeps the caller's value, so the needed size has to be asked for
    // with a null buffer.
    if (*size < sizeof m_sourceInfo)
        return ZCOM_E_BUFFER_TOO_SMALL;
    std::memcpy(buffer, &m_sourceInfo, sizeof m_sourceInfo);
    *size = sizeof m_sourceInfo;
    return ZCOM_S_OK;
}

} // namespace zplayer
