// The player contract: the player interfaces a host drives, the callback
// interfaces the host implements, event ids and property ids.
#pragma once

#include <zcom/iqunknown.h>
#include <zplayer/playerframeinfo.h>
#include <zplayer/propertystore.h>
#include <zplayer/sampleinterfaces.h>

#include <cstdint>

namespace zplayer {

enum HardwareAccelerationID : int32_t {
    HWACCEL_SW = 0,
    HWACCEL_DXVA2 = 1,
    HWACCEL_VA = 2,
    HWACCEL_VDPAU = 3,
    HWACCEL_VDA = 4,
    HWACCEL_VIDEOTOOLBOX = 5,
    HWACCEL_QSV = 6,
    HWACCEL_D3D11VA = 7,
    HWACCEL_CUDA = 8,
    HWACCEL_RKMPP = 9,
};

enum ThreadPriorityLevel : int32_t {
    THREAD_PRIORITY_LEVEL_IDLE = 0,
    THREAD_PRIORITY_LEVEL_LOWEST = 1,
    THREAD_PRIORITY_LEVEL_BELOW_NORMAL = 2,
    THREAD_PRIORITY_LEVEL_NORMAL = 3,
    THREAD_PRIORITY_LEVEL_ABOVE_NORMAL = 4,
    THREAD_PRIORITY_LEVEL_HIGHEST = 5,
    THREAD_PRIORITY_LEVEL_TIME_CRITICAL = 6,
};

enum VideoCodecImpl : uint32_t { VIDEO_CODEC_IMPL_FFMPEG = 1 };
enum AudioCodecImpl : uint32_t { AUDIO_CODEC_IMPL_FFMPEG = 1 };

enum MediaStreamStatus : int32_t {
    MEDIA_STREAM_IDLE = 0,
    MEDIA_STREAM_ERROR = 1,
    MEDIA_STREAM_CONNECTING = 2,
    MEDIA_STREAM_CONNECTED = 3,
    MEDIA_STREAM_DISCONNECTED = 4,
};

enum PlayState : uint32_t { PLAY_STATE_STOPPED = 0, PLAY_STATE_PAUSED = 1, PLAY_STATE_PLAYING = 2 };
enum PlayDirection : uint32_t { PLAY_FORWARD = 0, PLAY_BACKWARD = 1 };
enum FramePlaybackMode : uint32_t { FRAME_PLAYBACK_ALL = 0, FRAME_PLAYBACK_KEY = 1 };

// Event ids of IQMediaEvent::OnEvent; the record layouts follow each id.
enum MediaEventId : uint32_t {
    MEDIA_EVENT_VIDEO_FORMAT_CHANGED = 1, // VideoFormatEventData
    MEDIA_EVENT_AUDIO_FORMAT_CHANGED = 2, // AudioFormatEventData
    MEDIA_EVENT_HWACCEL_ACTIVATED = 3,    // uint32 id
    MEDIA_EVENT_FRAME_DROPPED = 4,        // uint32 kind, uint32 count
    MEDIA_EVENT_REACH_END_OF_FILE = 5,
    MEDIA_EVENT_REACH_BEGIN_OF_FILE = 6,
    MEDIA_EVENT_STREAM_STATUS_CHANGED = 7,  // StreamStatusEventData
    MEDIA_EVENT_FRAME_STEP_COMPLETED = 8,   // uint32 count
    MEDIA_EVENT_START_BUFFERING = 9,        // int64 time
    MEDIA_EVENT_STOP_BUFFERING = 10,        // int64, int64, uint32
    MEDIA_EVENT_SCHEDULE_FRAME = 11,        // int64 time, int64 wait
    MEDIA_EVENT_READY_TO_PLAY = 12,         // int64 time
    MEDIA_EVENT_END_OF_STREAM = 13,         // int64 time
    MEDIA_EVENT_FISHEYE_INFO_CHANGED = 14,  // uint32 value, uint32 mount type
    MEDIA_EVENT_PANORAMA_INFO_CHANGED = 15, // uint32
    MEDIA_EVENT_VIDEO_DECODER_RESET = 16,
    MEDIA_EVENT_MTS_ACTIVATED = 17,      // one byte
    MEDIA_EVENT_MTS_ERROR = 18,          // uint32 code
    MEDIA_EVENT_UNSUPPORTED_FORMAT = 19, // uint32 kind, uint32 input type, uint32 type
    MEDIA_EVENT_UNAVAILABLE_CODEC = 20,  // uint32 kind, uint32 type
};

#pragma pack(push, 1)
struct VideoFormatEventData {
    uint32_t inputMediaType;
    uint32_t mediaType;
    int32_t width;
    int32_t height;
    int32_t fisheyeValue;
    uint8_t trackIndex;
    uint8_t padding[3];
};
struct AudioFormatEventData {
    uint32_t inputMediaType;
    uint32_t mediaType;
    uint32_t sampleRate;
    uint16_t bitsPerSample;
    uint16_t channels;
    uint8_t trackIndex;
    uint8_t padding[3];
};
struct StreamStatusEventData {
    int32_t status;
    int32_t hresult;
    uint32_t statusCode;
    int32_t returnCode;
    uint8_t statusBlock[260];
};
#pragma pack(pop)
static_assert(sizeof(VideoFormatEventData) == 24);
static_assert(sizeof(AudioFormatEventData) == 20);
static_assert(sizeof(StreamStatusEventData) == 276);

// Property ids of the players' IQPropertyStore.
enum MediaPlayerPropertyId : int32_t {
    MP_PROP_ENABLE_VIDEO = 1,
    MP_PROP_ENABLE_AUDIO = 2,
    MP_PROP_SUPPRESS_VIDEO_DECODE = 3,
    MP_PROP_SUPPRESS_AUDIO_DECODE = 4,
    MP_PROP_AUTH_TOKEN = 5,
    MP_PROP_ENABLE_AUDIO2 = 6,
    MP_PROP_SUPPRESS_AUDIO2_DECODE = 7,
    MP_PROP_VIDEO_CODEC_IMPL = 1001,
    MP_PROP_AUDIO_CODEC_IMPL = 1002,
    MP_PROP_VIDEO_DECODE_THREAD_COUNT = 1003,
    MP_PROP_VIDEO_DECODE_HWACCEL_ID = 1004,
    MP_PROP_NEGOTIATE_CALLBACK = 1005,
    MP_PROP_VIDEO_DECODE_HWACCEL_DEVICE = 1006,
    MP_PROP_INSTANCE_NUMBER = 20001,
    MP_PROP_STATUS_BLOCK = 20002,
    MP_PROP_SEAMLESS_LIVE = 20003,
    MP_PROP_SOURCE_FRAME_RATE = 20004,
    MP_PROP_VIDEO_RENDER_RATE = 20005,
    MP_PROP_ACTIVATED_HWACCEL_ID = 20006,
    MP_PROP_START_TIME = 20007,
    MP_PROP_BANDWIDTH = 20008,
    MP_PROP_BANDWIDTH_INTERVAL = 20009,
    MP_PROP_GOP_LENGTH = 20010,
    MP_PROP_VIDEO_DECODE_PRIORITY = 20011,
    MP_PROP_AUDIO_DECODE_PRIORITY = 20012,
    MP_PROP_STEP_FRAME_COUNT = 20016,
    MP_PROP_LIVE_CONNECTION_TIMEOUT = 20101,
    MP_PROP_LIVE_FRAME_PLAYBACK_MODE = 20102,
    MP_PROP_LIVE_MAX_CACHE_BUFFER = 20103,
    MP_PROP_LIVE_MAX_BUFFER = 20104,
    MP_PROP_LIVE_MAX_SEEKBACK = 20105,
    MP_PROP_LIVE_CONNECTION_RETRY = 20106,
    MP_PROP_PLAYBACK_CONNECTION_TIMEOUT = 20201,
    MP_PROP_PLAYBACK_GET_STREAM_TIMEOUT = 20202,
    MP_PROP_PLAYBACK_FRAME_PLAYBACK_MODE = 20203,
    MP_PROP_PLAYBACK_BUFFER_STATE = 20204,
    MP_PROP_PLAYBACK_SCHEDULE_TIMEOUT = 20205,
    MP_PROP_PLAYBACK_SCHEDULE_NOTIFY_THRESHOLD = 20206,
    MP_PROP_PLAYBACK_QUEUE_VALUE = 20207,
    MP_PROP_FILE_DURATION = 20301,       // int64 ms, file players
    MP_PROP_FILE_VIDEO_DURATION = 20302, // int64 ms
    MP_PROP_FILE_AUDIO_DURATION = 20303, // int64 ms
    MP_PROP_MTS_ENABLE = 40001,
    MP_PROP_MTS_SERVER = 40002,
    MP_PROP_MTS_HWDEVICE = 40003,
    MP_PROP_MTS_ENCODER = 40004,
    MP_PROP_MTS_CROP = 40005,
    MP_PROP_MTS_FPS = 40006,
    MP_PROP_MTS_CONNECTION_TIMEOUT = 40007,
    MP_PROP_MTS_GET_READY_TIMEOUT = 40008,
    MP_PROP_MTS_STATUS = 40009,
};

#pragma pack(push, 1)
struct HwDeviceValue { // property 1006
    char device[64];
    uint64_t handle;
};
struct MtsServerValue { // property 40002
    char host[256];
    uint8_t flag;
    uint8_t padding;
    uint16_t port1;
    uint16_t port2;
};
struct MtsHwDeviceValue { // property 40003
    char type[32];
    char device[64];
};
struct MtsEncoderValue { // property 40004
    char codec[16];
    int32_t width;
    int32_t height;
    char parameters[512];
};
#pragma pack(pop)
static_assert(sizeof(HwDeviceValue) == 72);
static_assert(sizeof(MtsServerValue) == 262);
static_assert(sizeof(MtsHwDeviceValue) == 96);
static_assert(sizeof(MtsEncoderValue) == 536);

struct MediaSourceInfo;

// Negotiation callback of property 1005 (first-generation player only).
using NegotiateVideoDecodeConfigFn = void (*)(void* context, const MediaSourceInfo* source, uint64_t sourceSize,
                                              int32_t inputMediaType, const VideoSampleInfo& frame,
                                              int32_t proposedHwaccel, uint32_t proposedThreads, int32_t& hwaccel,
                                              uint32_t& threads);
#pragma pack(push, 1)
struct NegotiateCallbackValue {
    void* context;
    NegotiateVideoDecodeConfigFn function;
};
#pragma pack(pop)
static_assert(sizeof(NegotiateCallbackValue) == 16);

// ------------------------------------------------------------ callbacks

struct IQMediaEvent : IQUnknown {
    ZCOM_INTERFACE_ID("B6DD1698-F944-4579-9885-81B50CA221A8");
    // sender: the player (no reference added). size is always 0: the record
    // layout is fixed by the id.
    virtual ZRESULT OnEvent(IQUnknown* sender, uint32_t id, const void* data, uint64_t size) = 0;

protected:
    ~IQMediaEvent() = default;
};

struct IQMediaPlayerStreamSink : IQUnknown {
    ZCOM_INTERFACE_ID("EC55044A-A679-4CBA-8BBB-68366A8F8FFF");
    virtual ZRESULT OnVideoSample(IQMediaSample* sample) = 0;
    virtual ZRESULT OnAudioSample(IQMediaSample* sample) = 0;

protected:
    ~IQMediaPlayerStreamSink() = default;
};

struct IQMediaPlayerStreamSink2 : IQUnknown {
    ZCOM_INTERFACE_ID("285D49D5-7310-488A-8F32-4E83D1473444");
    virtual ZRESULT OnVideoSample(IQMediaSample* sample) = 0;
    virtual ZRESULT OnAudioSample(IQMediaSample* sample) = 0;
    // Called before a video decoder is opened; may change both values.
    virtual ZRESULT NegotiateVideoDecodeConfig(const MediaFrameInfo* frame, int32_t* hwaccelId,
                                               uint32_t* threadCount) = 0;

protected:
    ~IQMediaPlayerStreamSink2() = default;
};

struct IQVideoDecoderTrafficControl : IQUnknown {
    ZCOM_INTERFACE_ID("8F19A751-D4A9-4536-A236-034DD1C3FE36");
    virtual bool AllowVideoDecode(int32_t hwaccelId, const MediaFrameInfo* frame) = 0;

protected:
    ~IQVideoDecoderTrafficControl() = default;
};

// ------------------------------------------------------------ players

struct IQMediaPlayer : IQUnknown {
    ZCOM_INTERFACE_ID("3F957AFC-971D-462B-81AC-5A0E3FBB2EFC");

    virtual ZRESULT SetEvent(IQUnknown* sink) = 0;
    virtual ZRESULT SetStreamSink(IQUnknown* sink) = 0;
    virtual bool IsMediaSourceTypeSupported(int32_t type) = 0;
    virtual ZRESULT SetMediaSourceInfo(const MediaSourceInfo* info, uint64_t size) = 0;
    virtual ZRESULT GetMediaSourceInfo(MediaSourceInfo* buffer, uint64_t* size) = 0;
    virtual uint32_t GetMediaStreamStatus() = 0;
    virtual uint32_t GetPlayState() = 0;
    virtual ZRESULT Play(int64_t startTime) = 0;
    virtual ZRESULT Pause() = 0;
    virtual ZRESULT Stop() = 0;
    virtual ZRESULT EnableTimeControl(bool enable, int64_t startTime) = 0;
    virtual bool IsTimeControlEnabled() = 0;
    virtual ZRESULT SetRate(float rate, int64_t startTime) = 0;
    virtual float GetRate() = 0;
    virtual ZRESULT Seek(int64_t position, int64_t startTime) = 0;
    virtual ZRESULT Step(uint32_t frames) = 0;
    virtual ZRESULT SetDirection(uint32_t direction, int64_t startTime) = 0;
    virtual uint32_t GetDirection() = 0;
    virtual ZRESULT Flush() = 0;

protected:
    ~IQMediaPlayer() = default;
};

struct IQMediaPlayer2 : IQMediaPlayer {
    ZCOM_INTERFACE_ID("97667E9A-25D2-4463-A432-D4304B9E4800");
    virtual ZRESULT SetFramePlaybackMode(uint32_t mode, int64_t startTime) = 0;
    virtual uint32_t GetFramePlaybackMode() = 0;

protected:
    ~IQMediaPlayer2() = default;
};

struct IQMediaPlayerStreamControl : IQUnknown {
    ZCOM_INTERFACE_ID("7E187E3C-5023-4D40-AB5B-8979D9101438");
    virtual ZRESULT SetVideoDecoderTrafficControl(IQUnknown* control) = 0;

protected:
    ~IQMediaPlayerStreamControl() = default;
};

} // namespace zplayer
