// The first live stream player ("zlive"): one reconnecting live source and two
// decoder threads that decode frames as they arrive.
#pragma once

#include "live/livemediasource.h"
#include "live/livemediastreamplayerbase.h"
#include "core/threads/workerthreadimpl.h"
#include "mediaframe.h"
#include "transcode/zframe_transcode.h"

#include <zplayer/mediasourceinfo.h>

#include <deque>
#include <memory>
#include <vector>

namespace zplayer {

class CLiveMediaStreamPlayer : public CLiveMediaStreamPlayerBase {
public:
    static constexpr size_t kQueueLimit = 60;

    class CVideoStreamDecoderThread;
    class CAudioStreamDecoderThread;

    explicit CLiveMediaStreamPlayer(uint32_t ownerInstance);
    ~CLiveMediaStreamPlayer() override;

    const char* GetName() override { return "zlive"; }
    bool IsSourceTypeSupported(int32_t type) override { return type == 101 || type == 201 || type == 301; }
    ZRESULT SetMediaSource(const void* info, uint64_t size) override;
    const void* GetMediaSource() override { return &m_sourceInfo; }
    ZRESULT CopyMediaSource(char* buffer, uint64_t* size) override;
    uint32_t GetMediaSourceSize() override { return sizeof(LiveMediaSourceInfo); }
    int32_t GetMediaSourceType() override { return m_sourceInfo.type; }
    ZRESULT Play(int64_t start) override;
    ZRESULT Pause() override;
    ZRESULT Stop() override;
    ZRESULT Flush() override;
    ZRESULT SetFramePlaybackMode(uint32_t mode, int64_t time) override;
    int32_t OnVideoFrame(IMediaSourceStream* source, const uint8_t* header, const uint8_t* payload) override;
    int32_t OnAudioFrame(IMediaSourceStream* source, const uint8_t* header, const uint8_t* payload) override;

    int32_t GetPlayState() const { return m_streamPlayState; }
    std::shared_ptr<CLiveMediaSourceStreamEx> GetSource();

private:
    ZRESULT StartFromStopped(bool play, int64_t start);
    bool ChangeDecoderPriority(bool video, int priority) override;
    std::shared_ptr<mts::CZFrameTranscodeImpl> VideoTranscoder() override;

    std::shared_ptr<CLiveMediaSourceStreamEx> m_source;
    std::shared_ptr<CVideoStreamDecoderThread> m_videoThread;
    std::shared_ptr<CAudioStreamDecoderThread> m_audioThread;
    // The source's connection that the last video frame came over (m_stateLock).
    uint32_t m_lastConnectionSerial = 0;
};

// Events of the video decoder thread's run loop, in the order they are
// chosen: requests first, then the kept group of pictures, then the
// transcoding events (mts::TranscodeEvent, 300 and up), then the queue.
enum VideoThreadEvent : int {
    VTHD_EVENT_NONE = 0,
    VTHD_EVENT_RUN = 100,
    VTHD_EVENT_PAUSE = 101,
    VTHD_EVENT_STOP = 102,
    VTHD_EVENT_DROP_KEPT_GOP = 200, // a key frame waits: the kept GOP is stale
    VTHD_EVENT_PLAY_KEPT_GOP = 201, // decode the kept GOP, show its last picture
    VTHD_EVENT_DECODE = 202,        // decode the oldest queued frame
};

class CLiveMediaStreamPlayer::CVideoStreamDecoderThread
    : public CMediaStreamThreadImpl<CLiveMediaStreamPlayer::CVideoStreamDecoderThread>,
      public mts::CZFrameTranscodeImpl,
      public mts::IZFrameTranscodeHost,
      public std::enable_shared_from_this<CVideoStreamDecoderThread> {
public:
    explicit CVideoStreamDecoderThread(std::shared_ptr<CLiveMediaStreamPlayer> player);
    ~CVideoStreamDecoderThread() override;
    int32_t Start(const std::string& name, int priority);
    // Number of frames an overflow dropped.
    size_t PushVideoFrame(const MediaFrameInfo& info, const uint8_t* payload);
    // Drops the queued frames, the kept GOP and, before the next decode, the
    // pictures the decoder holds.
    void Flush();

    // Host side of the transcoding mix-in.
    void TranscodeWake() override { m_wakeUp.notify_all(); }
    void TranscodeDecodeDirect(MediaFrame& frame) override { Decode(frame, true); }
    const CLogger2& TranscodeLog() override { return m_log; }
    std::shared_ptr<mts::IZFrameControlStreamThreadEvent> TranscodeSink() override { return shared_from_this(); }

    // The thread body.
    void Run();

private:
    void RunLoop();
    void PauseLoop();
    int ChooseEvent();
    void Decode(MediaFrame& frame, bool output);
    // Run loop left for Pause or Stop: an existing transcoder goes.
    void LeaveRunning();
    // The thread's own frames, for the mix-in (worker mutex held).
    mts::TranscodeFrames Frames() { return {m_queue, m_lastGop, m_waitKeyFrame}; }

    std::shared_ptr<CLiveMediaStreamPlayer> m_player;
    CLogger2 m_log;
    std::deque<MediaFrame> m_queue;
    bool m_waitKeyFrame = true;
    std::vector<MediaFrame> m_lastGop;
    ffmpeg::VideoDecoderContext m_decoder;
    std::atomic<bool> m_flushDecoder{false};
};

class CLiveMediaStreamPlayer::CAudioStreamDecoderThread
    : public CMediaStreamThreadImpl<CLiveMediaStreamPlayer::CAudioStreamDecoderThread>,
      public std::enable_shared_from_this<CAudioStreamDecoderThread> {
public:
    explicit CAudioStreamDecoderThread(std::shared_ptr<CLiveMediaStreamPlayer> player);
    ~CAudioStreamDecoderThread();
    int32_t Start(const std::string& name, int priority);
    // True when the oldest queued frame was dropped to make room.
    bool PushAudioFrame(const MediaFrameInfo& info, const uint8_t* payload);
    void Flush();

    // The thread body.
    void Run();

private:
    void RunLoop();

    std::shared_ptr<CLiveMediaStreamPlayer> m_player;
    CLogger2 m_log;
    // The status as the frame pushes read it before they take the state lock.
    std::atomic<int32_t> m_mode{0};
    std::deque<MediaFrame> m_queue;
    ffmpeg::AudioDecoderContext m_decoder;
};

std::shared_ptr<IMediaStreamPlayer> CreateLiveMediaStreamPlayer(uint32_t ownerInstance, uint32_t decoderValue);

} // namespace zplayer
