#include "mediastreamplayerbase.h"

#include "mediaformats.h"
#include "core/mediaservice/mediaservicemanager.h"

#include <zcom/result_codes.h>

#include <cstring>
#include <thread>
#include <utility>

#if __has_include("core/config/globalresourcemanager.h")
#include "core/config/globalresourcemanager.h"
#define ZPLAYER_HAVE_CONFIG 1
#endif

extern "C" {
#include <libswscale/swscale.h>
}

namespace zplayer {

int32_t ReadPlayerConfigInt(const char* key, int32_t def, bool reload)
{
#ifdef ZPLAYER_HAVE_CONFIG
    try {
        if (auto config = CGlobalResourceManager::GetInstance())
            return config->GetIntValue(key, def, reload);
    } catch (...) {
    }
#else
    (void)key;
    (void)reload;
#endif
    return def;
}

// The media service's HEVC switch (property 10002), as the host set it; no
// live media service means no host allowed it.
bool IsHevcDecodingAllowed()
{
    const auto manager = CMediaServiceManager::Current();
    return manager && manager->IsHevcEnabled();
}

namespace {

class CNullMediaStreamPlayerEvent final : public IMediaStreamPlayerEvent {
public:
    void OnStatusChanged(IMediaStreamPlayer*, int32_t, int32_t) override {}
    void OnNotify(IMediaStreamPlayer*, uint32_t, const void*, uint64_t) override {}
    void NegotiateVideoDecode(IMediaStreamPlayer*, const MediaFrameInfo*, int32_t*, uint32_t*) override {}
    bool AllowVideoDecode(IMediaStreamPlayer*, int32_t, const MediaFrameInfo*) override { return true; }
};

const char* KindName(uint32_t kind)
{
    return kind == 1 ? "Video" : kind == 2 ? "Audio" : "Unknown";
}

} // namespace

IMediaStreamPlayerEvent* GetNullMediaStreamPlayerEvent()
{
    static CNullMediaStreamPlayerEvent event;
    return &event;
}

CMediaStreamPlayerBase::CMediaStreamPlayerBase(const char* loggerName, uint32_t ownerInstance, uint32_t ownInstance)
    : CLogger2(loggerName, ownerInstance, ownInstance), m_event(GetNullMediaStreamPlayerEvent()),
      m_timeToText(&FormatLocalTime), m_hevcAllowed(IsHevcDecodingAllowed())
{
    m_audioEnabled[0] = m_audioEnabled[1] = true;
    m_audioDecodeSuppressed[0] = m_audioDecodeSuppressed[1] = false;
}

CMediaStreamPlayerBase::~CMediaStreamPlayerBase()
{
    if (m_scaler)
        sws_freeContext(m_scaler);
}

namespace {
// The player whose reports this thread is making, if any, and how many of
// them are open (an owner acting from inside one can cause another).
thread_local const CMediaStreamPlayerBase* t_reportingPlayer = nullptr;
thread_local int t_reportingDepth = 0;
} // namespace

void CMediaStreamPlayerBase::SetEvent(IMediaStreamPlayerEvent* event)
{
    std::unique_lock lock(m_eventLock);
    // A report on another thread ends before its owner may go; the ones this
    // thread is making (the owner detaching from inside them) are not waited for.
    const int own = t_reportingPlayer == this ? t_reportingDepth : 0;
    m_statusReportEnded.wait(lock, [&] { return m_statusReports <= own; });
    if (event) {
        m_event = event;
    } else {
        m_event = GetNullMediaStreamPlayerEvent();
        m_decodeAllowed = true;
    }
}

void CMediaStreamPlayerBase::EnableVideo(uint32_t track, bool enable)
{
    if (track == 0)
        m_videoEnabled = enable;
}
bool CMediaStreamPlayerBase::IsVideoEnabled(uint32_t track)
{
    return track == 0 && m_videoEnabled;
}
void CMediaStreamPlayerBase::EnableAudio(uint32_t track, bool enable)
{
    if (track <= 1)
        m_audioEnabled[track] = enable;
}
bool CMediaStreamPlayerBase::IsAudioEnabled(uint32_t track)
{
    return track <= 1 && m_audioEnabled[track];
}
void CMediaStreamPlayerBase::SuppressVideoDecode(uint32_t track, bool suppress)
{
    if (track == 0)
        m_videoDecodeSuppressed = suppress;
}
bool CMediaStreamPlayerBase::IsVideoDecodeSuppressed(uint32_t track)
{
    return track == 0 && m_videoDecodeSuppressed;
}
void CMediaStreamPlayerBase::SuppressAudioDecode(uint32_t track, bool suppress)
{
    if (track <= 1)
        m_audioDecodeSuppressed[track] = suppress;
}
bool CMediaStreamPlayerBase::IsAudioDecodeSuppressed(uint32_t track)
{
    return track <= 1 && m_audioDecodeSuppressed[track];
}

void CMediaStreamPlayerBase::SetSampleCallbacks(MediaSampleCallback audio, MediaSampleCallback video)
{
    MediaSampleCallback oldAudio, oldVideo;
    {
        // Both locks together without a fixed order against other takers.
        std::unique_lock videoLock(m_videoCallbackLock, std::defer_lock);
        std::unique_lock audioLock(m_audioCallbackLock, std::defer_lock);
        std::lock(videoLock, audioLock);
        oldVideo = std::move(m_videoCallback);
        oldAudio = std::move(m_audioCallback);
        m_videoCallback = std::move(video);
        m_audioCallback = std::move(audio);
    }
    // The previous callbacks die outside the locks.
}

void CMediaStreamPlayerBase::DeliverVideoSample(IQMediaSample* sample)
{
    if (!sample)
        return;
    const VideoSampleInfo* info = sample->GetFrameInfo();
    if (!info || info->trackIndex != 0 || !m_videoEnabled)
        return;
    MediaSampleCallback callback;
    {
        std::lock_guard lock(m_videoCallbackLock);
        callback = m_videoCallback;
    }
    if (callback)
        callback(sample);
}

void CMediaStreamPlayerBase::DeliverAudioSample(IQMediaSample* sample)
{
    if (!sample)
        return;
    const VideoSampleInfo* info = sample->GetFrameInfo();
    if (!info || info->trackIndex > 1 || !m_audioEnabled[info->trackIndex])
        return;
    MediaSampleCallback callback;
    {
        std::lock_guard lock(m_audioCallbackLock);
        callback = m_audioCallback;
    }
    if (callback)
        callback(sample);
}

void CMediaStreamPlayerBase::ResetStreamState()
{
    std::lock_guard lock(m_recordLock);
    std::memset(m_statistics, 0, sizeof m_statistics);
    m_videoFormat = MediaFrameInfo();
    std::memset(m_audioFormat, 0, sizeof m_audioFormat);
}

// ------------------------------------------------------------ properties

namespace {

using Row = PropertyRow<CMediaStreamPlayerBase>;

} // namespace

std::span<const PropertyRow<CMediaStreamPlayerBase>> CMediaStreamPlayerBase::Properties()
{
    using P = CMediaStreamPlayerBase;
    // Switches are one byte, non-zero for on.
    static const Row rows[] = {
        {MP_PROP_ENABLE_VIDEO, 1, "enable_video", PROP_KINDS_ANY,
         [](P& p, const Row&, void* out) { return WritePropertyValue<uint8_t>(out, p.m_videoEnabled ? 1 : 0); },
         [](P& p, const Row& r, const void* v, uint64_t) { return p.ApplySwitch(r, v); }},
        {MP_PROP_ENABLE_AUDIO, 1, "enable_audio", PROP_KINDS_ANY,
         [](P& p, const Row&, void* out) { return WritePropertyValue<uint8_t>(out, p.m_audioEnabled[0] ? 1 : 0); },
         [](P& p, const Row& r, const void* v, uint64_t) { return p.ApplySwitch(r, v); }},
        {MP_PROP_SUPPRESS_VIDEO_DECODE, 1, "suppress_video_decode", PROP_KINDS_ANY,
         [](P& p, const Row&, void* out) {
             return WritePropertyValue<uint8_t>(out, p.m_videoDecodeSuppressed ? 1 : 0);
         },
         [](P& p, const Row& r, const void* v, uint64_t) { return p.ApplySwitch(r, v); }},
        {MP_PROP_SUPPRESS_AUDIO_DECODE, 1, "suppress_audio_decode", PROP_KINDS_ANY,
         [](P& p, const Row&, void* out) {
             return WritePropertyValue<uint8_t>(out, p.m_audioDecodeSuppressed[0] ? 1 : 0);
         },
         [](P& p, const Row& r, const void* v, uint64_t) { return p.ApplySwitch(r, v); }},
        {MP_PROP_ENABLE_AUDIO2, 1, "enable_audio2", PROP_KINDS_ANY,
         [](P& p, const Row&, void* out) { return WritePropertyValue<uint8_t>(out, p.m_audioEnabled[1] ? 1 : 0); },
         [](P& p, const Row& r, const void* v, uint64_t) { return p.ApplySwitch(r, v); }},
        {MP_PROP_SUPPRESS_AUDIO2_DECODE, 1, "suppress_audio2_decode", PROP_KINDS_ANY,
         [](P& p, const Row&, void* out) {
             return WritePropertyValue<uint8_t>(out, p.m_audioDecodeSuppressed[1] ? 1 : 0);
         },
         [](P& p, const Row& r, const void* v, uint64_t) { return p.ApplySwitch(r, v); }},
        {MP_PROP_VIDEO_DECODE_THREAD_COUNT, sizeof(uint32_t), "set_decode_thread_count", PROP_KINDS_ANY,
         [](P& p, const Row&, void* out) { return WritePropertyValue<uint32_t>(out, p.m_decodeThreadCount); },
         [](P& p, const Row& r, const void* v, uint64_t) {
             const auto n = ReadPropertyValue<uint32_t>(v);
             p.Debug("%s(%u)", r.logName, n);
             p.SetDecodeThreadCount(n);
             return ZCOM_S_OK;
         }},
        {MP_PROP_VIDEO_DECODE_HWACCEL_ID, sizeof(int32_t), "set_video_decode_hwaccel_id", PROP_KINDS_ANY,
         [](P& p, const Row&, void* out) { return WritePropertyValue<int32_t>(out, p.m_hwaccelId); },
         [](P& p, const Row& r, const void* v, uint64_t) {
             const auto id = ReadPropertyValue<int32_t>(v);
             p.Debug("%s(%d)", r.logName, id);
             p.SetVideoDecodeHwaccelId(id);
             return ZCOM_S_OK;
         }},
        {MP_PROP_VIDEO_DECODE_HWACCEL_DEVICE, sizeof(HwDeviceValue), "set_video_decode_hwaccel_device", PROP_KINDS_ANY,
         [](P& p, const Row&, void* out) { return WritePropertyValue(out, p.m_hwDevice); },
         [](P& p, const Row& r, const void* v, uint64_t) {
             auto value = ReadPropertyValue<HwDeviceValue>(v);
             value.device[sizeof value.device - 1] = '\0';
             p.Debug("%s(%s, 0x%p)", r.logName, value.device, reinterpret_cast<void*>(value.handle));
             std::lock_guard recordLock(p.m_recordLock);
             p.m_hwDevice = value;
             return ZCOM_S_OK;
         }},
        {MP_PROP_SOURCE_FRAME_RATE, sizeof(float), "source_frame_rate", PROP_KINDS_ANY,
         [](P& p, const Row&, void* out) {
             std::memcpy(out, p.m_statistics + 4, sizeof(float));
             return ZCOM_S_OK;
         },
         nullptr},
        {MP_PROP_START_TIME, sizeof(int64_t), "start_time", PROP_KINDS_ANY,
         [](P& p, const Row&, void* out) { return WritePropertyValue<int64_t>(out, p.m_startTime); }, nullptr},
        {MP_PROP_BANDWIDTH, 2 * sizeof(int64_t), "bandwidth", PROP_KINDS_ANY,
         [](P& p, const Row&, void* out) {
             std::memcpy(out, p.m_statistics + 8, 2 * sizeof(int64_t));
             return ZCOM_S_OK;
         },
         nullptr},
        {MP_PROP_BANDWIDTH_INTERVAL, sizeof(int64_t), "set_stream_bandwidth_interval", PROP_KINDS_ANY,
         [](P& p, const Row&, void* out) { return WritePropertyValue<int64_t>(out, p.m_bandwidthInterval); },
         [](P& p, const Row& r, const void* v, uint64_t) {
             const auto ms = ReadPropertyValue<int64_t>(v);
             p.Debug("%s(%lld)", r.logName, static_cast<long long>(ms));
             p.m_bandwidthInterval = ms;
             return ZCOM_S_OK;
         }},
        {MP_PROP_GOP_LENGTH, sizeof(uint32_t), "gop_length", PROP_KINDS_ANY,
         [](P& p, const Row&, void* out) {
             std::memcpy(out, p.m_statistics, sizeof(uint32_t));
             return ZCOM_S_OK;
         },
         nullptr},
        {MP_PROP_VIDEO_DECODE_PRIORITY, sizeof(int32_t), "set_video_decode_thread_priority", PROP_KINDS_ANY,
         [](P& p, const Row&, void* out) { return WritePropertyValue<int32_t>(out, p.m_videoDecodePriority); },
         [](P& p, const Row& r, const void* v, uint64_t) {
             const auto level = ReadPropertyValue<int32_t>(v);
             p.Debug("%s(%d (%s))", r.logName, level, GetThreadPriorityName(level));
             p.m_videoDecodePriority = level;
             return ZCOM_S_OK;
         }},
        {MP_PROP_AUDIO_DECODE_PRIORITY, sizeof(int32_t), "set_audio_decode_thread_priority", PROP_KINDS_ANY,
         [](P& p, const Row&, void* out) { return WritePropertyValue<int32_t>(out, p.m_audioDecodePriority); },
         [](P& p, const Row& r, const void* v, uint64_t) {
             const auto level = ReadPropertyValue<int32_t>(v);
             p.Debug("%s(%d (%s))", r.logName, level, GetThreadPriorityName(level));
             p.m_audioDecodePriority = level;
             return ZCOM_S_OK;
         }},
        {MP_PROP_STEP_FRAME_COUNT, sizeof(uint32_t), "set_next_video_frame_step_num", PROP_KINDS_ANY,
         [](P& p, const Row&, void* out) { return WritePropertyValue<uint32_t>(out, p.m_nextStepCount); },
         [](P& p, const Row& r, const void* v, uint64_t) {
             const auto n = ReadPropertyValue<uint32_t>(v);
             p.Debug("%s(%u)", r.logName, n);
             if (n == 0)
                 return ZCOM_E_INVALIDARG;
             p.m_nextStepCount = n;
             return ZCOM_S_OK;
         }},
        {MP_PROP_MTS_ENABLE, 1, "enable_mts", PROP_KINDS_ANY,
         [](P& p, const Row&, void* out) { return WritePropertyValue<uint8_t>(out, p.m_mtsEnabled ? 1 : 0); },
         [](P& p, const Row& r, const void* v, uint64_t) {
             const bool on = ReadPropertyValue<uint8_t>(v) != 0;
             p.Debug("%s(%d)", r.logName, on ? 1 : 0);
             p.m_mtsEnabled = on;
             return ZCOM_S_OK;
         }},
        {MP_PROP_MTS_SERVER, sizeof(MtsServerValue), "set_mts_server_info", PROP_KINDS_ANY,
         [](P& p, const Row&, void* out) { return WritePropertyValue(out, p.m_mtsServer); },
         [](P& p, const Row& r, const void* v, uint64_t) {
             auto value = ReadPropertyValue<MtsServerValue>(v);
             value.host[sizeof value.host - 1] = '\0';
             p.Debug("%s(%s, %d, %u, %u)", r.logName, value.host, value.flag, value.port1, value.port2);
             std::lock_guard recordLock(p.m_recordLock);
             p.m_mtsServer = value;
             return ZCOM_S_OK;
         }},
        {MP_PROP_MTS_HWDEVICE, sizeof(MtsHwDeviceValue), "set_mts_video_hwdevice", PROP_KINDS_ANY,
         [](P& p, const Row&, void* out) { return WritePropertyValue(out, p.m_mtsHwDevice); },
         [](P& p, const Row& r, const void* v, uint64_t) {
             auto value = ReadPropertyValue<MtsHwDeviceValue>(v);
             value.type[sizeof value.type - 1] = '\0';
             value.device[sizeof value.device - 1] = '\0';
             p.Debug("%s(%s, %s)", r.logName, value.type, value.device);
             std::lock_guard recordLock(p.m_recordLock);
             p.m_mtsHwDevice = value;
             return ZCOM_S_OK;
         }},
        {MP_PROP_MTS_ENCODER, sizeof(MtsEncoderValue), "set_mts_video_encoder", PROP_KINDS_ANY,
         [](P& p, const Row&, void* out) { return WritePropertyValue(out, p.m_mtsEncoder); },
         [](P& p, const Row& r, const void* v, uint64_t) {
             auto value = ReadPropertyValue<MtsEncoderValue>(v);
             value.codec[sizeof value.codec - 1] = '\0';
             value.parameters[sizeof value.parameters - 1] = '\0';
             p.Debug("%s(%s, %d x %d, %s)", r.logName, value.codec, value.width, value.height, value.parameters);
             std::lock_guard recordLock(p.m_recordLock);
             p.m_mtsEncoder = value;
             return ZCOM_S_OK;
         }},
        {MP_PROP_MTS_CROP, sizeof(float[4]), "set_mts_video_crop", PROP_KINDS_ANY,
         [](P& p, const Row&, void* out) {
             std::memcpy(out, p.m_mtsCrop, sizeof p.m_mtsCrop);
             return ZCOM_S_OK;
         },
         [](P& p, const Row& r, const void* v, uint64_t) {
             float crop[4];
             std::memcpy(crop, v, sizeof crop);
             p.Debug("%s(%.2f, %.2f, %.2f, %.2f)", r.logName, crop[0], crop[1], crop[2], crop[3]);
             std::lock_guard recordLock(p.m_recordLock);
             std::memcpy(p.m_mtsCrop, crop, sizeof crop);
             return ZCOM_S_OK;
         }},
        {MP_PROP_MTS_FPS, sizeof(int32_t), "set_mts_video_fps", PROP_KINDS_ANY,
         [](P& p, const Row&, void* out) { return WritePropertyValue(out, p.m_mtsFps); },
         [](P& p, const Row& r, const void* v, uint64_t) {
             const auto fps = ReadPropertyValue<int32_t>(v);
             p.Debug("%s(%d)", r.logName, fps);
             p.m_mtsFps = fps;
             return ZCOM_S_OK;
         }},
        {MP_PROP_MTS_CONNECTION_TIMEOUT, sizeof(uint32_t[2]), "set_mts_connection_timeout", PROP_KINDS_ANY,
         [](P& p, const Row&, void* out) {
             std::memcpy(out, p.m_mtsConnectionTimeouts, sizeof p.m_mtsConnectionTimeouts);
             return ZCOM_S_OK;
         },
         [](P& p, const Row& r, const void* v, uint64_t) {
             uint32_t t[2];
             std::memcpy(t, v, sizeof t);
             p.Debug("%s(%u, %u)", r.logName, t[0], t[1]);
             std::lock_guard recordLock(p.m_recordLock);
             std::memcpy(p.m_mtsConnectionTimeouts, t, sizeof t);
             return ZCOM_S_OK;
         }},
        {MP_PROP_MTS_GET_READY_TIMEOUT, sizeof(uint32_t), "set_mts_get_ready_timeout", PROP_KINDS_ANY,
         [](P& p, const Row&, void* out) { return WritePropertyValue(out, p.m_mtsGetReadyTimeout); },
         [](P& p, const Row& r, const void* v, uint64_t) {
             const auto ms = ReadPropertyValue<uint32_t>(v);
             p.Debug("%s(%u)", r.logName, ms);
             p.m_mtsGetReadyTimeout = ms;
             return ZCOM_S_OK;
         }},
    };
    return rows;
}

ZRESULT CMediaStreamPlayerBase::ApplySwitch(const PropertyRow<CMediaStreamPlayerBase>& row, const void* value)
{
    const bool on = ReadPropertyValue<uint8_t>(value) != 0;
    Debug("%s(%d)", row.logName, on ? 1 : 0);
    switch (row.id) {
    case MP_PROP_ENABLE_VIDEO: EnableVideo(0, on); break;
    case MP_PROP_ENABLE_AUDIO: EnableAudio(0, on); break;
    case MP_PROP_SUPPRESS_VIDEO_DECODE: SuppressVideoDecode(0, on); break;
    case MP_PROP_SUPPRESS_AUDIO_DECODE: SuppressAudioDecode(0, on); break;
    case MP_PROP_ENABLE_AUDIO2: EnableAudio(1, on); break;
    case MP_PROP_SUPPRESS_AUDIO2_DECODE: SuppressAudioDecode(1, on); break;
    default: return ZCOM_E_NOTSUPPORTED;
    }
    return ZCOM_S_OK;
}

ZRESULT CMediaStreamPlayerBase::SetValue(int32_t id, const void* data, uint64_t size)
{
    std::lock_guard lock(m_stateLock);
    ZRESULT rc = ZCOM_E_NOTSUPPORTED;
    SetPropertyByTable(Properties(), *this, id, data, size, &rc);
    if (ZFAILED(rc))
        Error("SetValue (%d): return 0x%08x cuz failed.", id, static_cast<uint32_t>(rc));
    return rc;
}

ZRESULT CMediaStreamPlayerBase::GetValue(int32_t id, void* data, uint64_t size)
{
    std::lock_guard recordLock(m_recordLock);
    ZRESULT rc = data ? ZCOM_E_NOTSUPPORTED : ZCOM_E_INVALIDARG;
    GetPropertyByTable(Properties(), *this, id, data, size, &rc);
    return rc;
}

// ------------------------------------------------------------ notifications

template <class Call> void CMediaStreamPlayerBase::CallOwner(Call&& call)
{
    IMediaStreamPlayerEvent* event;
    {
        std::lock_guard lock(m_eventLock);
        event = m_event;
        ++m_statusReports;
    }
    const CMediaStreamPlayerBase* outer = std::exchange(t_reportingPlayer, this);
    const int outerDepth = std::exchange(t_reportingDepth, outer == this ? t_reportingDepth + 1 : 1);
    call(event);
    t_reportingPlayer = outer;
    t_reportingDepth = outerDepth;
    {
        std::lock_guard lock(m_eventLock);
        --m_statusReports;
    }
    m_statusReportEnded.notify_all();
}

void CMediaStreamPlayerBase::ReportStatus(int32_t status, int32_t code)
{
    CallOwner([&](IMediaStreamPlayerEvent* event) { event->OnStatusChanged(this, status, code); });
}

void CMediaStreamPlayerBase::Notify(uint32_t id, const void* data)
{
    CallOwner([&](IMediaStreamPlayerEvent* event) { event->OnNotify(this, id, data, 0); });
}

void CMediaStreamPlayerBase::FireVideoFormat(uint8_t track, uint32_t inputType, uint32_t type,
                                             const VideoFormatSize* size)
{
    VideoFormatEventData record{};
    record.inputMediaType = inputType;
    record.mediaType = type;
    if (size) {
        record.width = size->width;
        record.height = size->height;
        record.fisheyeValue = size->fisheyeValue;
    }
    record.trackIndex = track;
    Notify(MEDIA_EVENT_VIDEO_FORMAT_CHANGED, &record);
}

void CMediaStreamPlayerBase::FireAudioFormat(uint8_t track, uint32_t inputType, uint32_t type,
                                             const AudioFormatParams* p)
{
    AudioFormatEventData record{};
    record.inputMediaType = inputType;
    record.mediaType = type;
    if (p) {
        record.sampleRate = p->sampleRate;
        record.bitsPerSample = p->bitsPerSample;
        record.channels = p->channels;
    }
    record.trackIndex = track;
    Notify(MEDIA_EVENT_AUDIO_FORMAT_CHANGED, &record);
}

void CMediaStreamPlayerBase::FireFrameDropped(uint32_t kind, uint32_t count)
{
    const uint32_t record[2] = {kind, count};
    Notify(MEDIA_EVENT_FRAME_DROPPED, record);
}

void CMediaStreamPlayerBase::FireHwaccelActivated(uint32_t id)
{
    Debug("fire %s hwaccel activated notify.", GetHwaccelName(static_cast<int32_t>(id)));
    Notify(MEDIA_EVENT_HWACCEL_ACTIVATED, &id);
}

void CMediaStreamPlayerBase::FireVideoDecoderReset()
{
    Notify(MEDIA_EVENT_VIDEO_DECODER_RESET, nullptr);
}

void CMediaStreamPlayerBase::FireReadyToPlay(int64_t time)
{
    Info("fire ready to play notify: %lld (%s)", static_cast<long long>(time), m_timeToText(time).c_str());
    Notify(MEDIA_EVENT_READY_TO_PLAY, &time);
}

void CMediaStreamPlayerBase::FireScheduleFrame(int64_t frameTime, int64_t wait)
{
    Trace("fire schedule frame notify: %lld (%s) %lld (%s)", static_cast<long long>(frameTime),
          m_timeToText(frameTime).c_str(), static_cast<long long>(wait), FormatDuration(wait).c_str());
    const int64_t record[2] = {frameTime, wait};
    Notify(MEDIA_EVENT_SCHEDULE_FRAME, record);
}

void CMediaStreamPlayerBase::FireStartBuffering(int64_t time)
{
    Trace("fire start buffering notify: %lld (%s)", static_cast<long long>(time), m_timeToText(time).c_str());
    Notify(MEDIA_EVENT_START_BUFFERING, &time);
}

void CMediaStreamPlayerBase::FireStopBuffering(const StopBufferingInfo* info)
{
    StopBufferingInfo record{};
    if (info)
        record = *info;
    Trace(fmt::format("fire stop buffering notify: {} ~ {} ({} ~ {})", record.firstTime, record.lastTime,
                      m_timeToText(record.firstTime), m_timeToText(record.lastTime)));
    // Padded to a multiple of four bytes.
    uint8_t padded[20] = {};
    std::memcpy(padded, &record, sizeof record);
    Notify(MEDIA_EVENT_STOP_BUFFERING, padded);
}

void CMediaStreamPlayerBase::FireEndOfStream(int64_t time)
{
    Info("fire end of stream notify: %lld", static_cast<long long>(time));
    Notify(MEDIA_EVENT_END_OF_STREAM, &time);
}

void CMediaStreamPlayerBase::FireFrameStepCompleted(uint32_t count)
{
    Trace("fire frame step completed notify: %u", count);
    Notify(MEDIA_EVENT_FRAME_STEP_COMPLETED, &count);
}

void CMediaStreamPlayerBase::FireUnsupportedFormat(const MediaFrameInfo* info)
{
    const uint32_t record[3] = {static_cast<uint32_t>(info ? info->kind : 0),
                                static_cast<uint32_t>(info ? info->inputMediaType : 0),
                                static_cast<uint32_t>(info ? info->mediaType : 0)};
    Trace("fire unsupported media format notify: %s %s %s", KindName(record[0]),
          GetMediaFormatName(static_cast<int32_t>(record[1])), GetMediaFormatName(static_cast<int32_t>(record[2])));
    Notify(MEDIA_EVENT_UNSUPPORTED_FORMAT, record);
}

void CMediaStreamPlayerBase::FireUnavailableCodec(uint32_t kind, uint32_t mediaType)
{
    Trace("fire unavailable media codec notify: %s %s", KindName(kind),
          GetMediaFormatName(static_cast<int32_t>(mediaType)));
    const uint32_t record[2] = {kind, mediaType};
    Notify(MEDIA_EVENT_UNAVAILABLE_CODEC, record);
}

void CMediaStreamPlayerBase::FireReachEndOfFile()
{
    Trace("fire reach end of file notification.");
    const uint32_t zero = 0;
    Notify(MEDIA_EVENT_REACH_END_OF_FILE, &zero);
}

void CMediaStreamPlayerBase::FireReachBeginOfFile()
{
    Trace("fire reach begin of file notification.");
    const uint32_t zero = 0;
    Notify(MEDIA_EVENT_REACH_BEGIN_OF_FILE, &zero);
}

void CMediaStreamPlayerBase::FireMtsActivated(bool activated)
{
    Trace("fire mts activated notify: %s", activated ? "YES" : "NO");
    const uint32_t cell = activated ? 1 : 0;
    Notify(MEDIA_EVENT_MTS_ACTIVATED, &cell);
}

void CMediaStreamPlayerBase::FireMtsError(uint32_t code)
{
    Trace("fire mts error notify: 0x%08x", code);
    Notify(MEDIA_EVENT_MTS_ERROR, &code);
}

// ------------------------------------------------------------ formats

void CMediaStreamPlayerBase::UpdateAudioFormat(const MediaFrameInfo* frame)
{
    if (!frame || frame->trackIndex > 1)
        return;
    const uint8_t track = frame->trackIndex;
    bool changed;
    {
        std::lock_guard lock(m_recordLock);
        MediaFrameInfo stored;
        std::memcpy(static_cast<void*>(&stored), m_audioFormat[track], 68);
        changed = stored.mediaType != frame->mediaType || stored.sampleRate != frame->sampleRate ||
                  stored.height != frame->height; // bits per sample and channels
        std::memcpy(m_audioFormat[track], frame, 68);
    }
    if (changed) {
        const AudioFormatParams p{static_cast<uint32_t>(frame->sampleRate), frame->bitsPerSample, frame->channels};
        FireAudioFormat(track, static_cast<uint32_t>(frame->inputMediaType), static_cast<uint32_t>(frame->mediaType),
                        &p);
    }
}

void CMediaStreamPlayerBase::UpdateVideoFormat(const MediaFrameInfo* frame)
{
    if (!frame || frame->trackIndex != 0)
        return;
    bool formatChanged, fisheyeChanged, panoramaChanged;
    {
        std::lock_guard lock(m_recordLock);
        formatChanged = m_videoFormat.mediaType != frame->mediaType || m_videoFormat.width != frame->width ||
                        m_videoFormat.height != frame->height;
        fisheyeChanged = m_videoFormat.fisheyeValue != frame->fisheyeValue ||
                         m_videoFormat.fisheyeMountType != frame->fisheyeMountType;
        panoramaChanged = m_videoFormat.panoramaValue != frame->panoramaValue;
        m_videoFormat = *frame;
    }
    if (!formatChanged && !fisheyeChanged && !panoramaChanged)
        return;
    std::lock_guard lock(m_eventLock);
    if (formatChanged) {
        VideoFormatEventData record{};
        record.inputMediaType = static_cast<uint32_t>(frame->inputMediaType);
        record.mediaType = static_cast<uint32_t>(frame->mediaType);
        record.width = frame->width;
        record.height = frame->height;
        record.fisheyeValue = frame->fisheyeValue;
        record.trackIndex = frame->trackIndex;
        m_event->OnNotify(this, MEDIA_EVENT_VIDEO_FORMAT_CHANGED, &record, 0);
    }
    if (fisheyeChanged) {
        const uint32_t record[2] = {static_cast<uint32_t>(frame->fisheyeValue),
                                    static_cast<uint32_t>(frame->fisheyeMountType)};
        m_event->OnNotify(this, MEDIA_EVENT_FISHEYE_INFO_CHANGED, record, 0);
    }
    if (panoramaChanged) {
        const uint32_t record = static_cast<uint32_t>(frame->panoramaValue);
        m_event->OnNotify(this, MEDIA_EVENT_PANORAMA_INFO_CHANGED, &record, 0);
    }
}

} // namespace zplayer
