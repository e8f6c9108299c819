#include "mediastreamplayerbase.h"

#include "mediaformats.h"

#include <zcom/result_codes.h>

#include <cstring>
#include <thread>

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

// Temporary: the media service's HEVC switch is not wired yet, and HEVC
// decoders exist in this FFmpeg build, so HEVC is allowed.
bool IsHevcDecodingAllowed()
{
    return true;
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

void CMediaStreamPlayerBase::SetEvent(IMediaStreamPlayerEvent* event)
{
    std::lock_guard lock(m_eventLock);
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

ZRESULT CMediaStreamPlayerBase::SetValue(int32_t id, const void* data, uint64_t size)
{
    std::lock_guard lock(m_stateLock);
    ZRESULT rc = ZCOM_S_OK;
    auto need = [&](uint64_t width) { return data && size >= width; };
    auto u8 = [&]() { return *static_cast<const uint8_t*>(data) != 0; };
    uint32_t u32 = 0;
    int32_t i32 = 0;
    int64_t i64 = 0;
    switch (id) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
        if (!need(1)) {
            rc = ZCOM_E_INVALIDARG;
            break;
        }
        {
            static const char* const texts[] = {nullptr,
                                                "enable_video(%d)",
                                                "enable_audio(%d)",
                                                "suppress_video_decode(%d)",
                                                "suppress_audio_decode(%d)",
                                                nullptr,
                                                "enable_audio2(%d)",
                                                "suppress_audio2_decode(%d)"};
            const bool v = u8();
            Debug(texts[id], v);
            switch (id) {
            case 1: EnableVideo(0, v); break;
            case 2: EnableAudio(0, v); break;
            case 3: SuppressVideoDecode(0, v); break;
            case 4: SuppressAudioDecode(0, v); break;
            case 6: EnableAudio(1, v); break;
            case 7: SuppressAudioDecode(1, v); break;
            }
        }
        break;
    case 1003:
        if (!need(4)) {
            rc = ZCOM_E_INVALIDARG;
            break;
        }
        std::memcpy(&u32, data, 4);
        Debug("set_decode_thread_count(%u)", u32);
        SetDecodeThreadCount(u32);
        break;
    case 1004:
        if (!need(4)) {
            rc = ZCOM_E_INVALIDARG;
            break;
        }
        std::memcpy(&i32, data, 4);
        Debug("set_video_decode_hwaccel_id(%d)", i32);
        SetVideoDecodeHwaccelId(i32);
        break;
    case 1006: {
        if (!need(sizeof(HwDeviceValue))) {
            rc = ZCOM_E_INVALIDARG;
            break;
        }
        HwDeviceValue value;
        std::memcpy(&value, data, sizeof value);
        value.device[sizeof value.device - 1] = '\0';
        Debug("set_video_decode_hwaccel_device(%s, 0x%p)", value.device, reinterpret_cast<void*>(value.handle));
        std::lock_guard recordLock(m_recordLock);
        m_hwDevice = value;
        break;
    }
    case 20009:
        if (!need(8)) {
            rc = ZCOM_E_INVALIDARG;
            break;
        }
        std::memcpy(&i64, data, 8);
        Debug("set_stream_bandwidth_interval(%lld)", static_cast<long long>(i64));
        m_bandwidthInterval = i64;
        break;
    case 20011:
    case 20012:
        if (!need(4)) {
            rc = ZCOM_E_INVALIDARG;
            break;
        }
        std::memcpy(&i32, data, 4);
        if (id == 20011) {
            Debug("set_video_decode_thread_priority(%d (%s))", i32, GetThreadPriorityName(i32));
            m_videoDecodePriority = i32;
        } else {
            Debug("set_audio_decode_thread_priority(%d (%s))", i32, GetThreadPriorityName(i32));
            m_audioDecodePriority = i32;
        }
        break;
    case 20016:
        if (!need(4)) {
            rc = ZCOM_E_INVALIDARG;
            break;
        }
        std::memcpy(&u32, data, 4);
        Debug("set_next_video_frame_step_num(%u)", u32);
        if (u32 == 0)
            rc = ZCOM_E_INVALIDARG;
        else
            m_nextStepCount = u32;
        break;
    case 40001:
        if (!need(1)) {
            rc = ZCOM_E_INVALIDARG;
            break;
        }
        Debug("enable_mts(%d)", u8());
        m_mtsEnabled = u8();
        break;
    case 40002: {
        if (!need(sizeof(MtsServerValue))) {
            rc = ZCOM_E_INVALIDARG;
            break;
        }
        MtsServerValue v;
        std::memcpy(&v, data, sizeof v);
        v.host[sizeof v.host - 1] = '\0';
        Debug("set_mts_server_info(%s, %d, %u, %u)", v.host, v.flag, v.port1, v.port2);
        std::lock_guard recordLock(m_recordLock);
        m_mtsServer = v;
        break;
    }
    case 40003: {
        if (!need(sizeof(MtsHwDeviceValue))) {
            rc = ZCOM_E_INVALIDARG;
            break;
        }
        MtsHwDeviceValue v;
        std::memcpy(&v, data, sizeof v);
        v.type[sizeof v.type - 1] = '\0';
        v.device[sizeof v.device - 1] = '\0';
        Debug("set_mts_video_hwdevice(%s, %s)", v.type, v.device);
        std::lock_guard recordLock(m_recordLock);
        m_mtsHwDevice = v;
        break;
    }
    case 40004: {
        if (!need(sizeof(MtsEncoderValue))) {
            rc = ZCOM_E_INVALIDARG;
            break;
        }
        MtsEncoderValue v;
        std::memcpy(&v, data, sizeof v);
        v.codec[sizeof v.codec - 1] = '\0';
        v.parameters[sizeof v.parameters - 1] = '\0';
        Debug("set_mts_video_encoder(%s, %d x %d, %s)", v.codec, v.width, v.height, v.parameters);
        std::lock_guard recordLock(m_recordLock);
        m_mtsEncoder = v;
        break;
    }
    case 40005: {
        if (!need(16)) {
            rc = ZCOM_E_INVALIDARG;
            break;
        }
        float crop[4];
        std::memcpy(crop, data, 16);
        Debug("set_mts_video_crop(%.2f, %.2f, %.2f, %.2f)", crop[0], crop[1], crop[2], crop[3]);
        std::lock_guard recordLock(m_recordLock);
        std::memcpy(m_mtsCrop, crop, 16);
        break;
    }
    case 40006:
        if (!need(4)) {
            rc = ZCOM_E_INVALIDARG;
            break;
        }
        std::memcpy(&i32, data, 4);
        Debug("set_mts_video_fps(%d)", i32);
        m_mtsFps = i32;
        break;
    case 40007: {
        if (!need(8)) {
            rc = ZCOM_E_INVALIDARG;
            break;
        }
        uint32_t t[2];
        std::memcpy(t, data, 8);
        Debug("set_mts_connection_timeout(%u, %u)", t[0], t[1]);
        std::lock_guard recordLock(m_recordLock);
        std::memcpy(m_mtsConnectionTimeouts, t, 8);
        break;
    }
    case 40008:
        if (!need(4)) {
            rc = ZCOM_E_INVALIDARG;
            break;
        }
        std::memcpy(&u32, data, 4);
        Debug("set_mts_get_ready_timeout(%u)", u32);
        m_mtsGetReadyTimeout = u32;
        break;
    default: rc = ZCOM_E_NOTSUPPORTED; break;
    }
    if (ZFAILED(rc))
        Error("SetValue (%d): return 0x%08x cuz failed.", id, static_cast<uint32_t>(rc));
    return rc;
}

ZRESULT CMediaStreamPlayerBase::GetValue(int32_t id, void* data, uint64_t size)
{
    auto put = [&](const void* value, uint64_t width) -> ZRESULT {
        if (!data || size < width)
            return ZCOM_E_INVALIDARG;
        std::memcpy(data, value, width);
        return ZCOM_S_OK;
    };
    std::lock_guard recordLock(m_recordLock);
    uint8_t b;
    uint32_t u32;
    int32_t i32;
    int64_t i64;
    switch (id) {
    case 1: b = m_videoEnabled; return put(&b, 1);
    case 2: b = m_audioEnabled[0]; return put(&b, 1);
    case 3: b = m_videoDecodeSuppressed; return put(&b, 1);
    case 4: b = m_audioDecodeSuppressed[0]; return put(&b, 1);
    case 6: b = m_audioEnabled[1]; return put(&b, 1);
    case 7: b = m_audioDecodeSuppressed[1]; return put(&b, 1);
    case 1003: u32 = m_decodeThreadCount; return put(&u32, 4);
    case 1004: i32 = m_hwaccelId; return put(&i32, 4);
    case 1006: return put(&m_hwDevice, sizeof m_hwDevice);
    case 20004: return put(m_statistics + 4, 4);
    case 20007: i64 = m_startTime; return put(&i64, 8);
    case 20008: return put(m_statistics + 8, 16);
    case 20009: i64 = m_bandwidthInterval; return put(&i64, 8);
    case 20010: return put(m_statistics, 4);
    case 20011: i32 = m_videoDecodePriority; return put(&i32, 4);
    case 20012: i32 = m_audioDecodePriority; return put(&i32, 4);
    case 20016: u32 = m_nextStepCount; return put(&u32, 4);
    case 40001: b = m_mtsEnabled; return put(&b, 1);
    case 40002: return put(&m_mtsServer, sizeof m_mtsServer);
    case 40003: return put(&m_mtsHwDevice, sizeof m_mtsHwDevice);
    case 40004: return put(&m_mtsEncoder, sizeof m_mtsEncoder);
    case 40005: return put(m_mtsCrop, 16);
    case 40006: return put(&m_mtsFps, 4);
    case 40007: return put(m_mtsConnectionTimeouts, 8);
    case 40008: return put(&m_mtsGetReadyTimeout, 4);
    default:
        if (!data)
            return ZCOM_E_INVALIDARG;
        return ZCOM_E_NOTSUPPORTED;
    }
}

// ------------------------------------------------------------ notifications

void CMediaStreamPlayerBase::Notify(uint32_t id, const void* data)
{
    std::lock_guard lock(m_eventLock);
    m_event->OnNotify(this, id, data, 0);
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
