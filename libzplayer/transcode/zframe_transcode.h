// Transcoding mix-in of the video decoder threads: while transcoding is on,
// the thread hands its compressed frames to a control-stream thread (one
// transcoding job on the service) and decodes the re-encoded frames that come
// back instead, one frame at the service at a time; it switches at
// group-of-pictures boundaries.
//
// The decoder thread derives from CZFrameTranscodeImpl, keeps itself in a
// shared pointer, implements the small host interface below and hands the
// mix-in its worker mutex and player at construction. What the thread's own
// frames look like is passed per call: ChooseTranscodeEvent(hasKeptGop,
// hasFrame, frontIsKey) under the worker mutex answers -1 (transcoding off:
// the host decodes itself), 0 (wait) or an event for HandleTranscodeEvent().
// A host that queues its frames itself passes them as TranscodeFrames; a host
// whose frames wait elsewhere (a player's cache) passes none and handles
// TC_EVENT_SEND / TC_EVENT_DECODE with SendTranscodeFrame() /
// TakeTranscodedFrame(). Leaving the running state calls LeaveTranscoding().
#pragma once

#include "core/utils/log_utils.h"
#include "mediaframe.h"
#include "transcode/zframe_ctrl_thread.h"

#include <zplayer/playerinterfaces.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zplayer {
class CMediaStreamPlayerBase;
}

namespace mts {

inline constexpr uint32_t kMaxTranscodeFrame = 0x400000; // frames of 4 MiB or more stay home

// Transcoding fourcc of an FFmpeg codec id; 0 for a codec the service takes not.
uint32_t TranscodeFourcc(int32_t codecId);

enum TranscodeEvent : int {
    TC_EVENT_SESSION = 300,
    TC_EVENT_CREATE = 301,
    TC_EVENT_SERVER_CHANGED = 302,
    TC_EVENT_OPTIONS_CHANGED = 303,
    TC_EVENT_DESTROY = 304,
    TC_EVENT_KEPT_GOP = 400,
    TC_EVENT_SEND = 401,
    TC_EVENT_DECODE = 402,
};

// What the mix-in needs of its decoder thread.
class IZFrameTranscodeHost {
public:
    virtual ~IZFrameTranscodeHost() = default;
    // Wakes the thread's run loop; called with and without the worker mutex.
    virtual void TranscodeWake() = 0;
    // Decodes and delivers a frame on the thread (worker mutex not held).
    virtual void TranscodeDecodeDirect(zplayer::MediaFrame& frame) = 0;
    virtual const CLogger2& TranscodeLog() = 0;
    // The sink of the control-stream thread: the thread itself, shared.
    virtual std::shared_ptr<IZFrameControlStreamThreadEvent> TranscodeSink() = 0;
};

// The frames of a host that queues them itself, for one call (worker mutex
// held): the queue, the kept group of pictures and the key-frame wait.
struct TranscodeFrames {
    std::deque<zplayer::MediaFrame>& queue;
    std::vector<zplayer::MediaFrame>& keptGop;
    bool& waitKeyFrame;
};

class CZFrameTranscodeImpl : public IZFrameControlStreamThreadEvent {
public:
    static constexpr uint32_t kChangeServer = 0x1, kChangeInput = 0x2, kChangeHwDevice = 0x4, kChangeEncoder = 0x8,
                              kChangeCrop = 0x10, kChangeFps = 0x20;

    // Shortest and longest pause after a failed CreateTranscoder.
    static constexpr int64_t kRetryFirstMs = 1000;
    static constexpr int64_t kRetryMaxMs = 30000;

    // mutex: the host's worker mutex; both outlive the mix-in.
    CZFrameTranscodeImpl(IZFrameTranscodeHost& host, std::recursive_mutex& mutex,
                         zplayer::CMediaStreamPlayerBase& player);
    ~CZFrameTranscodeImpl() override;

    void SetEnabled(bool enabled);
    bool IsTranscodeEnabled();
    uint32_t GopLength();
    int32_t SetServer(const zplayer::MtsServerValue& v);
    int32_t SetHwDevice(const zplayer::MtsHwDeviceValue& v);
    int32_t SetEncoder(const zplayer::MtsEncoderValue& v);
    int32_t SetCrop(const float crop[4]);
    int32_t SetFps(int32_t fps);

    // Init of the decoder thread: takes the player's transcoding settings.
    void InitTranscodeOptions();

    int32_t CreateTranscoder();
    void DestroyTranscoder();
    void ApplyChangedOptions();
    // 0 sent; ZCOM_E_FAIL refused; ZCOM_E_NOTSUPPORTED for a codec the service has no
    // code for (the caller decodes such a frame itself).
    int32_t SendFrame(const zplayer::MediaFrame& frame);

    int32_t OnTranscodedFrame(CZFrameControlStreamThread*, int32_t result, AVPacket* packet) override;
    int32_t OnSessionEvent(CZFrameControlStreamThread*, int32_t code, const void* data) override;

    // Under the worker mutex: the next transcoding event, from whether a kept
    // GOP exists, whether a frame waits and whether the oldest waiting frame
    // is a key frame.
    int ChooseTranscodeEvent(bool hasKeptGop, bool hasFrame, bool frontIsKey);
    int ChooseTranscodeEvent(const TranscodeFrames& frames);

    // Handles an event of ChooseTranscodeEvent; `lock` holds the worker mutex
    // on entry and may be released and taken again. frames: the host's own
    // frames, or null for a host that keeps none (see the top).
    void HandleTranscodeEvent(int event, std::unique_lock<std::recursive_mutex>& lock,
                              TranscodeFrames* frames = nullptr);

    // Under the worker mutex (held by `lock`, released while sending): hands
    // one frame to the service; the reply is awaited as TC_EVENT_DECODE.
    void SendTranscodeFrame(zplayer::MediaFrame& frame, std::unique_lock<std::recursive_mutex>& lock);
    // Under the worker mutex: the transcoded frame that TC_EVENT_DECODE
    // announced; the thread may send the next frame afterwards.
    zplayer::MediaFrame TakeTranscodedFrame();
    bool HasTranscoder();

    // Pause or Stop of the decoder thread (worker mutex not held).
    void LeaveTranscoding();

private:
    // The stream options as one snapshot, taken under the worker mutex and
    // sent to a control-stream thread without it (flags: kChange* to send).
    struct StreamOptions {
        InputOption input;
        VideoHWDeviceOption hw;
        VideoEncoderOption encoder;
        VideoCropOption crop;
        VideoFPSOption fps;
    };
    StreamOptions OptionsLocked() const;
    static void SendOptions(CZFrameControlStreamThread& thread, const StreamOptions& options, uint32_t flags);

    std::string FrameTimeText(int64_t ms);
    int32_t Changed(uint32_t flag);
    // Sends a frame to the service with the worker mutex released. A codec
    // the service has no code for is decoded here directly, so the picture
    // does not stop while the thread would wait for a reply that never comes.
    void SendOrDecode(zplayer::MediaFrame& frame, std::unique_lock<std::recursive_mutex>& lock);

    IZFrameTranscodeHost& m_tcHost;
    std::recursive_mutex& m_tcMutex;
    zplayer::CMediaStreamPlayerBase& m_tcPlayer;

    std::shared_ptr<CZFrameControlStreamThread> m_transcoder;
    bool m_enabled = false;
    uint32_t m_timeouts[2] = {1000, 1000};
    uint32_t m_readyTimeout = 3000;
    uint32_t m_changeFlags = 0;
    zplayer::MtsServerValue m_server{};
    InputOption m_input;
    VideoHWDeviceOption m_hwDevice;
    VideoEncoderOption m_encoder;
    VideoCropOption m_crop;
    VideoFPSOption m_fps;
    uint32_t m_gopCounter = 0;
    uint32_t m_gopLength = 0;

    bool m_sessionEventPending = false;
    int32_t m_sessionEventCode = 0;
    int32_t m_sessionEventResult = 0;
    bool m_sessionReady = false;
    int32_t m_transcodeState = 0;
    // When the frame in state 1 went out: one the service never answers is
    // given up after the get-ready time-out, so playback never stalls.
    std::chrono::steady_clock::time_point m_sentAt{};
    // The time of that frame: the service answers each frame with its time,
    // so a reply of another time is one given up on before (it came after
    // the time-out, behind the next frame) and is not this frame's picture.
    int64_t m_sentFrameTime = 0;
    zplayer::MediaFrame m_transcodedFrame;

    int64_t m_retryDelayMs = 0;
    std::chrono::steady_clock::time_point m_nextCreate{};
};

// Hands a player value 40001 to 40006, already accepted (and size-checked)
// by the player's property store, to a decoder thread with the mix-in.
void ApplyTranscodeValue(CZFrameTranscodeImpl& thread, int32_t id, const void* data);

} // namespace mts
