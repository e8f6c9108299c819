// The stream player of standard media files (source type 1002): the file is
// probed once when the source is set and played through a video and an audio
// decoder thread, each with the file open for itself.
#pragma once

#include "mediastreamplayerbase.h"
#include "stdfile/filestreamthread.h"
#include "stdfile/stdfilecontext.h"

#include <zplayer/mediasourceinfo.h>

#include <deque>
#include <memory>
#include <mutex>

namespace zplayer {

// What the probe learnt of the file.
struct StdFileInfo {
    int64_t duration = 0;
    int64_t videoDuration = 0;
    int64_t audioDuration = 0;
    bool seekable = false;
    bool hasVideo = false;
    bool videoDecodable = false;
    bool hasAudio = false;
    bool audioDecodable = false;
};

class CStdFileMediaStreamPlayer : public CMediaStreamPlayerBase,
                                  public std::enable_shared_from_this<CStdFileMediaStreamPlayer> {
public:
    class CVideoStreamDecoderThread;
    class CAudioStreamDecoderThread;

    explicit CStdFileMediaStreamPlayer(uint32_t ownerInstance);
    ~CStdFileMediaStreamPlayer() override;

    const char* GetName() override { return "sfile"; }
    bool IsSourceTypeSupported(int32_t type) override { return type == MEDIA_SOURCE_STD_FILE; }
    ZRESULT SetMediaSource(const void* info, uint64_t size) override;
    const void* GetMediaSource() override { return &m_source; }
    ZRESULT CopyMediaSource(char* buffer, uint64_t* size) override;
    uint32_t GetMediaSourceSize() override { return sizeof(FileMediaSourceInfo); }
    int32_t GetMediaSourceType() override { return m_source.type; }
    ZRESULT Play(int64_t start) override;
    ZRESULT Pause() override;
    ZRESULT Stop() override;
    ZRESULT Flush() override;
    ZRESULT EnableTimeControl(bool enable, int64_t start) override;
    ZRESULT SetRate(float rate, int64_t start) override;
    ZRESULT Seek(int64_t position, int64_t start) override;
    ZRESULT SetDirection(int32_t direction, int64_t start) override;
    ZRESULT Step(uint32_t frames) override;
    int32_t GetStatus() override { return 0; }
    ZRESULT CopyStatusBlock(void* block260) override;
    int32_t GetReturnCode() override { return 0; }
    ZRESULT SetFramePlaybackMode(uint32_t mode, int64_t start) override;
    ZRESULT SetValue(int32_t id, const void* data, uint64_t size) override;
    ZRESULT GetValue(int32_t id, void* data, uint64_t size) override;

    // Events and deliveries of the decoder threads pass the output gate: a
    // thread of a stopped run reaches the owner no more.
    void FireVideoFormat(uint8_t track, uint32_t inputType, uint32_t type, const VideoFormatSize* size) override;
    void FireAudioFormat(uint8_t track, uint32_t inputType, uint32_t type, const AudioFormatParams* p) override;
    void FireFrameDropped(uint32_t kind, uint32_t count) override;
    void FireHwaccelActivated(uint32_t id) override;
    void FireVideoDecoderReset() override;
    void FireFrameStepCompleted(uint32_t count) override;
    void FireUnsupportedFormat(const MediaFrameInfo* info) override;
    void FireUnavailableCodec(uint32_t kind, uint32_t mediaType) override;
    void FireReachEndOfFile() override;
    void FireReachBeginOfFile() override;
    void DeliverFileVideoSample(IQMediaSample* sample);
    void DeliverFileAudioSample(IQMediaSample* sample);

    // Packet decoders: 0 done (a sample when one was asked for), 1 nothing
    // produced, negative an error. `alone` decodes a key frame by itself
    // (backward play, backward steps): the decoder is drained for its picture.
    // `scaler` is the calling thread's cached converter (a stopped run's
    // thread may still decode beside the next run's).
    ZRESULT DecodeFileVideo(ffmpeg::VideoDecoderContext* context, SwsContext** scaler, const AVStream* stream,
                            const AVPacket* packet, IQMediaSample** out, bool alone = false);
    ZRESULT DecodeFileAudio(ffmpeg::AudioDecoderContext* context, const AVStream* stream, const AVPacket* packet,
                            IQMediaSample** out);
    ZRESULT MakeFilePacketSample(const AVStream* stream, const AVPacket* packet, IQMediaSample** out);

    // Reports of the decoder threads.
    void OnVideoEnd();
    void OnAudioEnd();
    void OnVideoBegin();
    void OnAudioBegin();

    // Fire the format events when the stream's format differs from the one
    // last reported.
    void UpdateFileVideoFormat(const AVStream* stream);
    void UpdateFileAudioFormat(const AVStream* stream);

    const StdFileInfo& FileInfo() const { return m_info; }
    // Marks the calling thread as one of this player's decoder threads of
    // the given run (0 leaves it unmarked).
    void MarkOutputThread(uint64_t run);
    uint64_t CurrentRun();

private:
    ZRESULT Probe(const std::string& path);
    ZRESULT CreateDecoderThreads();
    void ResetEndFlags();
    // False while the stored record is all zero (after a failed source).
    bool HasSource() const;
    // Runs `emit` unless the calling thread belongs to a stopped run.
    template <class F> void Emit(F&& emit)
    {
        std::lock_guard lock(m_outputLock);
        if (OutputOpen())
            emit();
    }
    // m_outputLock held.
    bool OutputOpen() const;
    // The owner's last traffic-control answer (m_eventLock).
    bool LastDecodeAllowed();
    // Video position for re-syncing the audio thread.
    static int64_t VideoPosition(const std::shared_ptr<CVideoStreamDecoderThread>& video);

    FileMediaSourceInfo m_source{};
    StdFileInfo m_info;
    // The media service's HEVC switch, as it was when the player was made.
    const bool m_fileHevcAllowed;
    // Read by the decoder threads, which may outlive a run.
    std::atomic<bool> m_videoDecodable{false};
    std::atomic<bool> m_audioDecodable{false};
    std::shared_ptr<CVideoStreamDecoderThread> m_videoThread;
    std::shared_ptr<CAudioStreamDecoderThread> m_audioThread;

    std::mutex m_flagLock;
    bool m_videoReachedEnd = true;
    bool m_audioReachedEnd = true;
    bool m_videoReachedBegin = true;
    bool m_audioReachedBegin = true;

    // Held across every delivery and event of the decoder threads; Stop
    // moves the run on under it.
    std::recursive_mutex m_outputLock;
    uint64_t m_run = 1;

    // Stream facts of the probe.
    int64_t m_videoFrames = 0;
    int64_t m_audioFrames = 0;
    uint64_t m_totalBytes = 0;

    // The formats last reported (m_recordLock).
    int32_t m_reportedVideo[3] = {};
    int32_t m_reportedAudio[4] = {};
};

class CStdFileMediaStreamPlayer::CVideoStreamDecoderThread
    : public CFileMediaStreamThreadImpl<CStdFileMediaStreamPlayer::CVideoStreamDecoderThread,
                                        CStdFileMediaStreamPlayer> {
public:
    CVideoStreamDecoderThread(std::shared_ptr<CStdFileMediaStreamPlayer> player, uint64_t run);
    ~CVideoStreamDecoderThread();

    void SetFramePlaybackMode(uint32_t mode, int64_t start);
    void EnqueueSteps(uint32_t count);

    // Hooks of the thread shape.
    int32_t OpenSource(const std::string& path);
    void CloseSource() { m_file.Close(); }
    int32_t EntryCount() { return StdFileContext::EntryCount(m_file.video); }
    int64_t EntryTimeNs(int32_t i);
    int32_t EntryForTimeMs(int64_t ms)
    {
        return StdFileContext::EntryForTime(m_file.video, ms, SeekBoundMs(m_file.videoDuration, m_file.duration));
    }
    void RunLoop(Lock& lock);
    void PauseLoop(Lock& lock);
    bool HasPauseLoop() { return true; }
    void ReleaseDecoder();
    void OnDirectionSet() { m_steps.clear(); }
    void OnThreadStart() { m_player->MarkOutputThread(m_run); }
    void OnThreadEnd() { m_player->MarkOutputThread(0); }

private:
    void CheckFormat();
    // Reads the frame at i as the run loop does; the result entry or negative.
    int32_t ReadForward(int32_t i, bool logPrevious);
    void DecodeForward(Lock& lock, int32_t i);
    void DecodeBackward(Lock& lock, int32_t i);
    void ReportEnd(Lock& lock);
    void ReportBegin(Lock& lock);
    void StepForward(Lock& lock);
    void StepBackward(Lock& lock);
    // Decodes, values and (when due) delivers the frame in m_packets.Back().
    void PlayFrame(Lock& lock, bool alone);

    uint64_t m_run;
    StdFileContext m_file;
    ffmpeg::VideoDecoderContext m_decoder;
    SwsContext* m_scaler = nullptr;
    PacketList m_packets;
    uint32_t m_mode = 0;
    std::deque<uint32_t> m_steps;
};

class CStdFileMediaStreamPlayer::CAudioStreamDecoderThread
    : public CFileMediaStreamThreadImpl<CStdFileMediaStreamPlayer::CAudioStreamDecoderThread,
                                        CStdFileMediaStreamPlayer> {
public:
    CAudioStreamDecoderThread(std::shared_ptr<CStdFileMediaStreamPlayer> player, uint64_t run);

    int32_t OpenSource(const std::string& path);
    void CloseSource() { m_file.Close(); }
    int32_t EntryCount() { return StdFileContext::EntryCount(m_file.audio); }
    int64_t EntryTimeNs(int32_t i);
    int32_t EntryForTimeMs(int64_t ms)
    {
        return StdFileContext::EntryForTime(m_file.audio, ms, SeekBoundMs(m_file.audioDuration, m_file.duration));
    }
    void RunLoop(Lock& lock);
    void PauseLoop(Lock&) {}
    bool HasPauseLoop() { return false; }
    void ReleaseDecoder();
    void OnDirectionSet() {}
    void OnThreadStart() { m_player->MarkOutputThread(m_run); }
    void OnThreadEnd() { m_player->MarkOutputThread(0); }

private:
    void CheckFormat();
    void PlayForward(Lock& lock, int32_t i);
    void PaceBackward(Lock& lock, int32_t i);

    uint64_t m_run;
    StdFileContext m_file;
    ffmpeg::AudioDecoderContext m_decoder;
    PacketList m_packets;
};

std::shared_ptr<IMediaStreamPlayer> CreateStdFileMediaStreamPlayer(uint32_t ownerInstance, uint32_t decoderValue);

} // namespace zplayer
