// The stream player of standard media files (source type 1002): the file is
// probed once when the source is set and played through a video and an audio
// decoder thread, each with the file open for itself.
#pragma once

#include "stdfile/fileplayerbase.h"
#include "stdfile/filestreamthread.h"
#include "stdfile/stdfilecontext.h"

#include <zplayer/mediasourceinfo.h>

#include <deque>
#include <memory>
#include <vector>
#include <mutex>

namespace zplayer {

class CStdFileMediaStreamPlayer : public CFileMediaStreamPlayerBase,
                                  public std::enable_shared_from_this<CStdFileMediaStreamPlayer> {
public:
    class CVideoStreamDecoderThread;
    class CAudioStreamDecoderThread;

    explicit CStdFileMediaStreamPlayer(uint32_t ownerInstance);
    ~CStdFileMediaStreamPlayer() override;

    const char* GetName() override { return "sfile"; }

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
    // At the end of a forward play: the pictures a reordering decoder still
    // holds, as samples (the decoder starts afresh afterwards).
    void DrainFileVideo(ffmpeg::VideoDecoderContext* context, SwsContext** scaler, const AVStream* stream,
                        std::vector<IQMediaSample*>& out);

protected:
    ZRESULT ProbeFile(const std::string& path) override;
    // A decoded picture as a YUV 4:2:0 (or hardware) sample.
    ZRESULT PictureSample(const AVStream* stream, AVFrame* picture, SwsContext** scaler, IQMediaSample** out);
    std::shared_ptr<IFileStreamThread> MakeVideoThread(uint64_t run) override;
    std::shared_ptr<IFileStreamThread> MakeAudioThread(uint64_t run) override;

private:
    // The media service's HEVC switch, as it was when the player was made.
    const bool m_fileHevcAllowed;
    // Read by the decoder threads, which may outlive a run.
    std::atomic<bool> m_videoDecodable{false};
    std::atomic<bool> m_audioDecodable{false};
};

class CStdFileMediaStreamPlayer::CVideoStreamDecoderThread
    : public CFileVideoStreamThreadImpl<CStdFileMediaStreamPlayer::CVideoStreamDecoderThread,
                                        CStdFileMediaStreamPlayer> {
public:
    CVideoStreamDecoderThread(std::shared_ptr<CStdFileMediaStreamPlayer> player, uint64_t run);
    ~CVideoStreamDecoderThread();

    // Hooks of the thread shape.
    int32_t OpenSource(const std::string& path);
    void CloseSource() { m_file.Close(); }
    int32_t EntryCount() { return StdFileContext::EntryCount(m_file.video); }
    int64_t EntryTimeNs(int32_t i);
    int32_t EntryForTimeMs(int64_t ms)
    {
        return StdFileContext::EntryForTime(m_file.video, ms, SeekBoundMs(m_file.videoDuration, m_file.duration));
    }
    void CheckFormat();
    void Forward(Lock& lock, int32_t i);
    void Backward(Lock& lock, int32_t i);
    void OnStreamEnd() { m_player->OnVideoEnd(); }
    void OnStreamBegin() { m_player->OnVideoBegin(); }
    void BeforeEnd(Lock& lock);
    void ReleaseDecoder();
    void StepForward(Lock& lock);
    void StepBackward(Lock& lock);
    void OnThreadStart() { m_player->MarkOutputThread(m_run); }
    void OnThreadEnd() { m_player->MarkOutputThread(0); }

private:
    // Reads the frame at i as the run loop does; the result entry or negative.
    int32_t ReadForward(int32_t i, bool logPrevious);
    // Decodes, values and (when due) delivers the frame in m_packets.Back().
    void PlayFrame(Lock& lock, bool alone);

    uint64_t m_run;
    StdFileContext m_file;
    ffmpeg::VideoDecoderContext m_decoder;
    SwsContext* m_scaler = nullptr;
    PacketList m_packets;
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
    void CheckFormat();
    void Forward(Lock& lock, int32_t i);
    void Backward(Lock& lock, int32_t i);
    void OnStreamEnd() { m_player->OnAudioEnd(); }
    void OnStreamBegin() { m_player->OnAudioBegin(); }
    void PauseLoop(Lock&) {}
    bool HasPauseLoop() { return false; }
    void ReleaseDecoder();
    void OnDirectionSet() {}
    void OnThreadStart() { m_player->MarkOutputThread(m_run); }
    void OnThreadEnd() { m_player->MarkOutputThread(0); }

private:
    uint64_t m_run;
    StdFileContext m_file;
    ffmpeg::AudioDecoderContext m_decoder;
    PacketList m_packets;
};

std::shared_ptr<IMediaStreamPlayer> CreateStdFileMediaStreamPlayer(uint32_t ownerInstance, uint32_t decoderValue);

} // namespace zplayer
