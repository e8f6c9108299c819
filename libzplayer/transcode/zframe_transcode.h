// Transcoding mix-in of the video decoder threads: while transcoding is on,
// the thread hands its compressed frames to a control-stream thread (one
// transcoding job on the service) and decodes the re-encoded frames that come
// back instead, one frame at the service at a time; it switches at
// group-of-pictures boundaries.
//
// The host (CRTP) is a decoder thread that derives from this mix-in and keeps
// it alive in a shared pointer. It provides:
//   std::recursive_mutex& TranscodeMutex();          its worker mutex
//   std::condition_variable_any& TranscodeCv();      its wake-up
//   zplayer::CMediaStreamPlayerBase& TranscodePlayer();
//   ffmpeg::VideoDecoderContext* TranscodeDecoder();
//   std::deque<zplayer::MediaFrame>& TranscodeQueue();     queued frames
//   std::vector<zplayer::MediaFrame>& TranscodeKeptGop();  kept group of pictures
//   bool& TranscodeWaitKeyFrame();
//   const CLogger2& TranscodeLog();
//   void TranscodeDecodeDirect(zplayer::MediaFrame&);      decode and deliver
//   std::shared_ptr<mts::IZFrameControlStreamThreadEvent> TranscodeSink();
// Optional: void TranscodeWake(), called instead of notifying TranscodeCv().
// Its run loop asks ChooseTranscodeEvent() under the worker mutex: -1 leaves
// the choice to the host (transcoding off), 0 waits, anything else goes to
// HandleTranscodeEvent(). Leaving the running state calls LeaveTranscoding().
#pragma once

#include "core/config/globalresourcemanager.h"
#include "player/framedescription.h"
#include "mediaframe.h"
#include "mediastreamplayerbase.h"
#include "transcode/zframe_ctrl_thread.h"

#include <zcom/result_codes.h>
#include <zplayer/playerinterfaces.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mts {

inline constexpr uint32_t kMaxTranscodeFrame = 0x400000; // frames of 4 MiB or more stay home

// Transcoding fourcc of an FFmpeg codec id; 0 for a codec the service takes not.
inline uint32_t TranscodeFourcc(int32_t codecId)
{
    auto code = [](const char* t) {
        return static_cast<uint32_t>(static_cast<uint8_t>(t[0])) |
               static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(t[3])) << 24;
    };
    switch (codecId) {
    case AV_CODEC_ID_MJPEG: return code("QIVG");
    case AV_CODEC_ID_MPEG4: return code("QMP4");
    case AV_CODEC_ID_H264: return code("Q264");
    case AV_CODEC_ID_MXPEG: return code("QXPG");
    case AV_CODEC_ID_HEVC: return code("Q265");
    default: return 0;
    }
}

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

template <class Host> class CZFrameTranscodeImpl : public IZFrameControlStreamThreadEvent {
public:
    static constexpr uint32_t kChangeServer = 0x1, kChangeInput = 0x2, kChangeHwDevice = 0x4, kChangeEncoder = 0x8,
                              kChangeCrop = 0x10, kChangeFps = 0x20;

    // Shortest and longest pause after a failed CreateTranscoder.
    static constexpr int64_t kRetryFirstMs = 1000;
    static constexpr int64_t kRetryMaxMs = 30000;

    void SetEnabled(bool enabled)
    {
        std::lock_guard lock(Self().TranscodeMutex());
        if (m_enabled == enabled)
            return;
        m_enabled = enabled;
        if (enabled) { // the client asked anew: try at once
            m_retryDelayMs = 0;
            m_nextCreate = {};
        }
        WakeHost();
    }
    bool IsTranscodeEnabled()
    {
        std::lock_guard lock(Self().TranscodeMutex());
        return m_enabled;
    }
    uint32_t GopLength()
    {
        std::lock_guard lock(Self().TranscodeMutex());
        return m_gopLength;
    }
    int32_t SetServer(const zplayer::MtsServerValue& v)
    {
        std::lock_guard lock(Self().TranscodeMutex());
        if (std::memcmp(&v, &m_server, sizeof v) == 0)
            return ZCOM_S_FALSE;
        m_server = v;
        return Changed(kChangeServer);
    }
    int32_t SetHwDevice(const zplayer::MtsHwDeviceValue& v)
    {
        VideoHWDeviceOption o{Text(v.type, sizeof v.type), Text(v.device, sizeof v.device)};
        std::lock_guard lock(Self().TranscodeMutex());
        if (o == m_hwDevice)
            return ZCOM_S_FALSE;
        m_hwDevice = o;
        return Changed(kChangeHwDevice);
    }
    int32_t SetEncoder(const zplayer::MtsEncoderValue& v)
    {
        VideoEncoderOption o{Text(v.codec, sizeof v.codec), v.width, v.height, Text(v.parameters, sizeof v.parameters)};
        auto cfg = zplayer::CGlobalResourceManager::GetInstance();
        if (cfg && cfg->GetIntValue("mtsc.override", 0) != 0) {
            o.codec = cfg->GetStringValue("mtsc.video_encoder_codec", o.codec);
            o.params = cfg->GetStringValue("mtsc.video_encoder_params", o.params);
        }
        std::lock_guard lock(Self().TranscodeMutex());
        if (o == m_encoder)
            return ZCOM_S_FALSE;
        m_encoder = o;
        return Changed(kChangeEncoder);
    }
    int32_t SetCrop(const float crop[4])
    {
        VideoCropOption o{crop[0], crop[1], crop[2], crop[3]};
        std::lock_guard lock(Self().TranscodeMutex());
        if (o == m_crop)
            return ZCOM_S_FALSE;
        m_crop = o;
        return Changed(kChangeCrop);
    }
    int32_t SetFps(int32_t fps)
    {
        std::lock_guard lock(Self().TranscodeMutex());
        if (fps == m_fps.denominator)
            return ZCOM_S_FALSE;
        m_fps.denominator = fps;
        return Changed(kChangeFps);
    }

    // Init of the decoder thread: takes the player's transcoding settings.
    void InitTranscodeOptions()
    {
        auto& p = Self().TranscodePlayer();
        uint8_t enabled = 0;
        zplayer::MtsServerValue server{};
        zplayer::MtsHwDeviceValue hw{};
        zplayer::MtsEncoderValue enc{};
        float crop[4] = {0, 0, 1, 1};
        int32_t fps = 1;
        uint32_t timeouts[2] = {1000, 1000};
        uint32_t ready = 3000;
        // The stored settings themselves: a player answers 40001 from its
        // running video thread, which is this one and not loaded yet.
        p.zplayer::CMediaStreamPlayerBase::GetValue(40001, &enabled, 1);
        p.zplayer::CMediaStreamPlayerBase::GetValue(40002, &server, sizeof server);
        p.zplayer::CMediaStreamPlayerBase::GetValue(40003, &hw, sizeof hw);
        p.zplayer::CMediaStreamPlayerBase::GetValue(40004, &enc, sizeof enc);
        p.zplayer::CMediaStreamPlayerBase::GetValue(40005, crop, sizeof crop);
        p.zplayer::CMediaStreamPlayerBase::GetValue(40006, &fps, sizeof fps);
        p.zplayer::CMediaStreamPlayerBase::GetValue(40007, timeouts, sizeof timeouts);
        p.zplayer::CMediaStreamPlayerBase::GetValue(40008, &ready, sizeof ready);
        SetServer(server);
        SetHwDevice(hw);
        SetEncoder(enc);
        SetCrop(crop);
        SetFps(fps);
        std::lock_guard lock(Self().TranscodeMutex());
        if (m_input.type != "zframe") {
            m_input.type = "zframe";
            m_changeFlags |= kChangeInput;
        }
        m_timeouts[0] = timeouts[0];
        m_timeouts[1] = timeouts[1];
        m_readyTimeout = ready;
        m_enabled = enabled != 0;
    }

    int32_t CreateTranscoder()
    {
        std::shared_ptr<CZFrameControlStreamThread> t;
        zplayer::MtsServerValue server;
        uint32_t timeouts[2], ready;
        InputOption input;
        VideoHWDeviceOption hw;
        VideoEncoderOption enc;
        VideoCropOption crop;
        VideoFPSOption fps;
        {
            std::lock_guard lock(Self().TranscodeMutex());
            if (!m_enabled)
                return ZCOM_E_FAIL;
            if (m_transcoder)
                return ZCOM_S_FALSE;
            server = m_server;
            std::memcpy(timeouts, m_timeouts, sizeof timeouts);
            ready = m_readyTimeout;
            input = m_input;
            hw = m_hwDevice;
            enc = m_encoder;
            crop = m_crop;
            fps = m_fps;
        }
        const std::string host = Text(server.host, sizeof server.host);
        const auto& log = Self().TranscodeLog();
        log.Info("create mts client for (%s, %u, %u).", host, static_cast<unsigned>(server.port1),
                 static_cast<unsigned>(server.port2));
        t = std::make_shared<CZFrameControlStreamThread>(log.LoggerId2(), Self().TranscodeSink());
        t->Log().Info("set timeout: %u, %u %u", timeouts[0], timeouts[1], ready);
        t->SetTimeouts(timeouts[0], timeouts[1], ready);
        t->SetServer(host, server.port1, server.port2);
        t->SetInput(input);
        t->SetVideoHWDevice(hw);
        t->SetVideoEncoder(enc);
        t->SetVideoCrop(crop);
        t->SetVideoFPS(fps);
        char name[64];
        std::snprintf(name, sizeof name, "mts ctrl stream (%u:%u)", log.LoggerId1(), log.LoggerId2());
        const int32_t started = t->StartThread(name, 3);
        if (started < 0)
            return started;
        t->SendRequest(CTRL_REQ_INIT);
        {
            std::lock_guard lock(Self().TranscodeMutex());
            m_transcoder = t;
            m_gopCounter = m_gopLength = 0;
            m_changeFlags = 0;
            m_sessionEventPending = false;
            m_sessionEventCode = 0;
            m_sessionEventResult = 0;
        }
        const int64_t zero = 0;
        t->SendRequest(CTRL_REQ_RUN, &zero, 8);
        return started;
    }

    void DestroyTranscoder()
    {
        std::shared_ptr<CZFrameControlStreamThread> t;
        {
            std::lock_guard lock(Self().TranscodeMutex());
            t = std::move(m_transcoder);
        }
        if (t) {
            // The worker mutex is free: the control-stream thread may call
            // back into this thread while it closes.
            t->SendRequest(CTRL_REQ_STOP);
            t->StopThread();
            t.reset();
        }
        std::lock_guard lock(Self().TranscodeMutex());
        m_gopLength = m_gopCounter = 0;
        m_sessionReady = false;
        m_transcodeState = 0;
        m_transcodedFrame.Reset();
    }

    void ApplyChangedOptions()
    {
        std::shared_ptr<CZFrameControlStreamThread> t;
        uint32_t flags;
        InputOption input;
        VideoHWDeviceOption hw;
        VideoEncoderOption enc;
        VideoCropOption crop;
        VideoFPSOption fps;
        {
            std::lock_guard lock(Self().TranscodeMutex());
            t = m_transcoder;
            if (!t)
                return;
            flags = m_changeFlags & ~kChangeServer;
            m_changeFlags &= kChangeServer;
            input = m_input;
            hw = m_hwDevice;
            enc = m_encoder;
            crop = m_crop;
            fps = m_fps;
        }
        if (flags & kChangeInput)
            t->SetInput(input);
        if (flags & kChangeHwDevice)
            t->SetVideoHWDevice(hw);
        if (flags & kChangeEncoder)
            t->SetVideoEncoder(enc);
        if (flags & kChangeCrop)
            t->SetVideoCrop(crop);
        if (flags & kChangeFps)
            t->SetVideoFPS(fps);
    }

    // 0 sent; 0xD100FFFF refused; 0xD100000A for a codec the service has no
    // code for (the caller decodes such a frame itself).
    int32_t SendFrame(const zplayer::MediaFrame& frame)
    {
        std::shared_ptr<CZFrameControlStreamThread> t;
        {
            std::lock_guard lock(Self().TranscodeMutex());
            t = m_transcoder;
        }
        if (!t)
            return ZCOM_E_FAIL;
        const uint32_t fourcc = TranscodeFourcc(frame.info.codecId);
        if (fourcc == 0)
            return ZCOM_E_NOTSUPPORTED;
        const uint32_t size = static_cast<uint32_t>(std::max(0, frame.info.payloadSize));
        if (size >= kMaxTranscodeFrame) {
            Self().TranscodeLog().Error("Transcode Unexpected, the frame size is too large: %d x %d, %u, %s",
                                        frame.info.width, frame.info.height, size, FrameTimeText(frame.info.timestamp));
            return ZCOM_E_FAIL;
        }
        if (static_cast<size_t>(frame.packet.size) < size || (size > 0 && !frame.packet.data))
            return ZCOM_E_FAIL;
        wendix::FrameHeader h{};
        h.fourcc = fourcc;
        h.keyFrame = frame.info.keyFrame;
        h.width = static_cast<uint32_t>(frame.info.width);
        h.height = static_cast<uint32_t>(frame.info.height);
        h.timestamp = frame.info.timestamp;
        h.extensionSize = static_cast<uint32_t>(std::max(0, frame.info.extensionSize));
        h.payloadSize = size;
        return t->PushFrame(reinterpret_cast<const uint8_t*>(&h), frame.packet.data);
    }

    int32_t OnTranscodedFrame(CZFrameControlStreamThread*, int32_t result, AVPacket* packet) override
    {
        std::lock_guard lock(Self().TranscodeMutex());
        if (m_transcodeState != 1)
            return 0;
        int32_t answer = 0;
        if (result == 0 && packet && packet->size >= 56) {
            const wendix::FrameHeader h = zplayer::ReadFrameHeader(packet->data);
            if (h.keyFrame != 0) {
                m_gopLength = m_gopCounter;
                m_gopCounter = 0;
            }
            ++m_gopCounter;
            zplayer::MediaFrameInfo info;
            if (h.payloadSize <= static_cast<uint32_t>(packet->size - 56) &&
                zplayer::ParseFrameInfo(h, packet->data + 56, &info)) {
                m_transcodedFrame.Reset();
                m_transcodedFrame.info = info;
                av_packet_ref(&m_transcodedFrame.packet, packet);
                m_transcodedFrame.packet.data += 56;
                m_transcodedFrame.packet.size = info.payloadSize;
                m_transcodedFrame.packet.flags = info.IsKey() ? AV_PKT_FLAG_KEY : 0;
                m_transcodeState = 2;
            } else {
                m_transcodeState = 0;
            }
        } else if (result == ZCOM_E_NOTSUPPORTED) {
            Self().TranscodeLog().Error("vthd: mts transcode error: not supported");
            m_transcodeState = 0;
            answer = ZCOM_E_NOTSUPPORTED;
        } else {
            m_transcodeState = 0;
        }
        WakeHost();
        return answer;
    }

    int32_t OnSessionEvent(CZFrameControlStreamThread*, int32_t code, const void* data) override
    {
        int32_t value = 0;
        if (code >= EVENT_READY_TIMEOUT && code <= EVENT_STREAM_ERROR && data)
            std::memcpy(&value, data, sizeof value);
        const auto& log = Self().TranscodeLog();
        std::lock_guard lock(Self().TranscodeMutex());
        int32_t answer = 0;
        switch (code) {
        case EVENT_READY:
            log.Info("vthd: get mts session ready event");
            value = 0;
            break;
        case EVENT_READY_TIMEOUT:
            log.Warn("vthd: get mts session ready timeout event: 0x%08x", value);
            value = kSessionNotReady;
            answer = ZCOM_E_ABORT;
            break;
        case EVENT_USER_ABORT: log.Warn("vthd: get mts session user abort event: 0x%08x", value); break;
        case EVENT_STREAM_ERROR: log.Warn("vthd: get mts session stream error event: (0x%08x)", value); break;
        default: return 0;
        }
        m_sessionEventPending = true;
        m_sessionEventCode = code;
        m_sessionEventResult = value;
        WakeHost();
        return answer;
    }

    // Under the worker mutex: the next transcoding event.
    int ChooseTranscodeEvent()
    {
        auto& queue = Self().TranscodeQueue();
        return ChooseTranscodeEvent(!Self().TranscodeKeptGop().empty(), !queue.empty(),
                                    !queue.empty() && queue.front().info.IsKey());
    }
    // The same for a host whose frames wait elsewhere (a player's frame
    // cache): whether a kept GOP exists, whether a frame waits and whether the
    // oldest waiting frame is a key frame. Such a host handles TC_EVENT_SEND
    // and TC_EVENT_DECODE itself with SendTranscodeFrame and
    // TakeTranscodedFrame.
    int ChooseTranscodeEvent(bool hasKeptGop, bool hasFrame, bool frontIsKey)
    {
        if (!m_enabled && !m_transcoder)
            return -1;
        if (m_sessionEventPending)
            return TC_EVENT_SESSION;
        const bool gopStart = hasKeptGop || (hasFrame && frontIsKey);
        if (!m_transcoder) {
            if (!gopStart || std::chrono::steady_clock::now() < m_nextCreate)
                return -1; // decode directly meanwhile
            return TC_EVENT_CREATE;
        }
        // Off again: switch back at the next group of pictures, or at once
        // when the session is not streaming anyway.
        if (!m_enabled && (gopStart || !m_sessionReady))
            return TC_EVENT_DESTROY;
        if (m_changeFlags & kChangeServer)
            return TC_EVENT_SERVER_CHANGED;
        if (m_changeFlags)
            return TC_EVENT_OPTIONS_CHANGED;
        if (!m_sessionReady)
            return 0;
        if (hasKeptGop)
            return TC_EVENT_KEPT_GOP;
        if (m_transcodeState == 0 && hasFrame)
            return TC_EVENT_SEND;
        if (m_transcodeState == 2)
            return TC_EVENT_DECODE;
        return 0;
    }

    // Handles an event of ChooseTranscodeEvent; `lock` holds the worker mutex
    // on entry and may be released and taken again.
    void HandleTranscodeEvent(int event, std::unique_lock<std::recursive_mutex>& lock)
    {
        auto& log = Self().TranscodeLog();
        auto& player = Self().TranscodePlayer();
        switch (event) {
        case TC_EVENT_SESSION: {
            const int32_t code = m_sessionEventCode, result = m_sessionEventResult;
            log.Info("vthd (run): handle session event signaled: %d 0x%08x", code, result);
            m_sessionEventPending = false;
            m_sessionReady = false;
            bool activated = false;
            switch (code) {
            case EVENT_READY:
                log.Info("vthd (run): mts session event: ready (0x%08x)", result);
                m_sessionReady = true;
                activated = true;
                break;
            case EVENT_READY_TIMEOUT: log.Warn("vthd (run): mts session event: ready timeout (0x%08x)", result); break;
            case EVENT_USER_ABORT: log.Warn("vthd (run): mts session event: user abort (0x%08x)", result); break;
            case EVENT_STREAM_ERROR: log.Warn("vthd (run): mts session stream event: error (0x%08x)", result); break;
            default: log.Warn("vthd (run): mts session event: misc (0x%08x)", result); break;
            }
            if (code != EVENT_READY)
                m_enabled = false;
            m_transcodeState = 0;
            m_transcodedFrame.Reset();
            lock.unlock();
            if (activated)
                player.FireMtsActivated(true);
            else
                player.FireMtsError(static_cast<uint32_t>(result));
            lock.lock();
            break;
        }
        case TC_EVENT_CREATE: {
            log.Info("vthd (run): handle create mts transcoder");
            lock.unlock();
            log.Info("vthd (run): create mts transcoder");
            const int32_t r = CreateTranscoder();
            lock.lock();
            if (r < 0) {
                // Paced retries: every pass of the loop would otherwise start
                // a thread and a connection.
                m_retryDelayMs = m_retryDelayMs == 0 ? kRetryFirstMs : std::min(m_retryDelayMs * 2, kRetryMaxMs);
                m_nextCreate = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_retryDelayMs);
                log.Warn("vthd (run): create mts transcoder failed (0x%08x); next try in %lld ms", r,
                         static_cast<long long>(m_retryDelayMs));
                lock.unlock();
                player.FireMtsError(static_cast<uint32_t>(r));
                player.FireMtsActivated(false);
                lock.lock();
            } else {
                m_retryDelayMs = 0;
            }
            break;
        }
        case TC_EVENT_SERVER_CHANGED:
            log.Info("vthd (run): handle mts server changed");
            m_changeFlags &= ~kChangeServer;
            lock.unlock();
            log.Info("vthd (run): destroy mts transcoder");
            DestroyTranscoder();
            lock.lock();
            break;
        case TC_EVENT_OPTIONS_CHANGED:
            log.Info("vthd (run): handle mts opt changed");
            lock.unlock();
            ApplyChangedOptions();
            lock.lock();
            break;
        case TC_EVENT_DESTROY:
            log.Info("vthd (run): handle destroy mts transcoder");
            if (Self().TranscodeKeptGop().empty() &&
                (Self().TranscodeQueue().empty() || !Self().TranscodeQueue().front().info.IsKey()))
                Self().TranscodeWaitKeyFrame() = true;
            lock.unlock();
            log.Info("vthd (run): destroy mts transcoder");
            DestroyTranscoder();
            player.FireMtsActivated(false);
            lock.lock();
            break;
        case TC_EVENT_KEPT_GOP: {
            auto& kept = Self().TranscodeKeptGop();
            std::vector<zplayer::MediaFrame> gop = std::move(kept);
            kept.clear();
            log.Trace("vthd (run): mts transcode last gop (%zu)", gop.size());
            Self().TranscodeWaitKeyFrame() = true;
            m_transcodeState = 1;
            m_transcodedFrame.Reset();
            if (!gop.empty())
                SendOrDecode(gop.front(), lock);
            log.Trace("vthd (run): mts transcode last gop (%zu): only decode key frame.", gop.size());
            break;
        }
        case TC_EVENT_SEND: {
            auto& queue = Self().TranscodeQueue();
            zplayer::MediaFrame frame = std::move(queue.front());
            queue.pop_front();
            bool& waitKey = Self().TranscodeWaitKeyFrame();
            if (waitKey || player.GetFramePlaybackMode() != 0) {
                if (!frame.info.IsKey())
                    break;
                waitKey = false;
            }
            m_transcodeState = 1;
            m_transcodedFrame.Reset();
            SendOrDecode(frame, lock);
            break;
        }
        case TC_EVENT_DECODE: {
            m_transcodeState = 0;
            zplayer::MediaFrame frame = std::move(m_transcodedFrame);
            m_transcodedFrame.Reset();
            lock.unlock();
            if (frame.info.kind != 0 && frame.info.payloadSize != 0)
                Self().TranscodeDecodeDirect(frame);
            lock.lock();
            break;
        }
        default: break;
        }
    }

    // Under the worker mutex (held by `lock`, released while sending): hands
    // one frame to the service; the reply is awaited as TC_EVENT_DECODE.
    void SendTranscodeFrame(zplayer::MediaFrame& frame, std::unique_lock<std::recursive_mutex>& lock)
    {
        m_transcodeState = 1;
        m_transcodedFrame.Reset();
        SendOrDecode(frame, lock);
    }
    // Under the worker mutex: the transcoded frame that TC_EVENT_DECODE
    // announced; the thread may send the next frame afterwards.
    zplayer::MediaFrame TakeTranscodedFrame()
    {
        m_transcodeState = 0;
        zplayer::MediaFrame frame = std::move(m_transcodedFrame);
        m_transcodedFrame.Reset();
        return frame;
    }
    bool HasTranscoder()
    {
        std::lock_guard lock(Self().TranscodeMutex());
        return m_transcoder != nullptr;
    }

    // Pause or Stop of the decoder thread (worker mutex not held).
    void LeaveTranscoding()
    {
        bool had;
        {
            std::lock_guard lock(Self().TranscodeMutex());
            had = m_transcoder != nullptr;
        }
        if (had) {
            DestroyTranscoder();
            Self().TranscodePlayer().FireMtsActivated(false);
        }
    }

private:
    Host& Self() { return static_cast<Host&>(*this); }

    // A host that sleeps on a wake-up mark of its own (so that no wake-up is
    // lost between a look and its wait) supplies TranscodeWake().
    void WakeHost()
    {
        if constexpr (requires(Host & h) { h.TranscodeWake(); })
            Self().TranscodeWake();
        else
            Self().TranscodeCv().notify_all();
    }

    static std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

    std::string FrameTimeText(int64_t ms)
    {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(ms));
        return buf;
    }

    int32_t Changed(uint32_t flag)
    {
        m_changeFlags |= flag;
        WakeHost();
        return 0;
    }

    // Sends a frame to the service with the worker mutex released. A codec
    // the service has no code for is decoded here directly, so the picture
    // does not stop while the thread would wait for a reply that never comes.
    void SendOrDecode(zplayer::MediaFrame& frame, std::unique_lock<std::recursive_mutex>& lock)
    {
        lock.unlock();
        const int32_t r = SendFrame(frame);
        if (r == ZCOM_E_NOTSUPPORTED)
            Self().TranscodeDecodeDirect(frame);
        lock.lock();
        if (r != 0 && m_transcodeState == 1)
            m_transcodeState = 0;
    }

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
    zplayer::MediaFrame m_transcodedFrame;

    int64_t m_retryDelayMs = 0;
    std::chrono::steady_clock::time_point m_nextCreate{};
};

// Hands a player value 40001 to 40006, already accepted (and size-checked)
// by the player's property store, to a decoder thread with the mix-in.
template <class Host> void ApplyTranscodeValue(CZFrameTranscodeImpl<Host>& thread, int32_t id, const void* data)
{
    switch (id) {
    case 40001: thread.SetEnabled(*static_cast<const uint8_t*>(data) != 0); break;
    case 40002: {
        zplayer::MtsServerValue v;
        std::memcpy(&v, data, sizeof v);
        thread.SetServer(v);
        break;
    }
    case 40003: {
        zplayer::MtsHwDeviceValue v;
        std::memcpy(&v, data, sizeof v);
        thread.SetHwDevice(v);
        break;
    }
    case 40004: {
        zplayer::MtsEncoderValue v;
        std::memcpy(&v, data, sizeof v);
        thread.SetEncoder(v);
        break;
    }
    case 40005: {
        float crop[4];
        std::memcpy(crop, data, sizeof crop);
        thread.SetCrop(crop);
        break;
    }
    case 40006: {
        int32_t fps;
        std::memcpy(&fps, data, sizeof fps);
        thread.SetFps(fps);
        break;
    }
    default: break;
    }
}

} // namespace mts
