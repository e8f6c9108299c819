// The stream player of the maker's recording files (source type 104, ".ovx"):
// AVI files whose video chunks carry the 56-byte frame header. The file is
// probed once when the source is set and played through a video and an audio
// decoder thread; the audio thread holds the whole audio track in memory.
#pragma once

#include "mediaframe.h"
#include "players/zoltfilecontext.h"
#include "stdfile/fileplayerbase.h"
#include "stdfile/filestreamthread.h"

#include <deque>
#include <memory>
#include <set>

namespace zplayer {

class CZoltFileMediaStreamPlayer : public CFileMediaStreamPlayerBase,
                                   public std::enable_shared_from_this<CZoltFileMediaStreamPlayer> {
public:
    class CVideoStreamDecoderThread;
    class CAudioStreamDecoderThread;

    explicit CZoltFileMediaStreamPlayer(uint32_t ownerInstance);
    ~CZoltFileMediaStreamPlayer() override;

    const char* GetName() override { return "zfile"; }

protected:
    ZRESULT ProbeFile(const std::string& path) override;
    std::shared_ptr<IFileStreamThread> MakeVideoThread(uint64_t run) override;
    std::shared_ptr<IFileStreamThread> MakeAudioThread(uint64_t run) override;
};

class CZoltFileMediaStreamPlayer::CVideoStreamDecoderThread
    : public CFileVideoStreamThreadImpl<CZoltFileMediaStreamPlayer::CVideoStreamDecoderThread,
                                        CZoltFileMediaStreamPlayer> {
public:
    CVideoStreamDecoderThread(std::shared_ptr<CZoltFileMediaStreamPlayer> player, uint64_t run);

    // Hooks of the thread shape.
    int32_t OpenSource(const std::string& path) { return m_file.Open(path, *m_player, "vthd"); }
    void CloseSource() { m_file.Close(); }
    int32_t EntryCount() { return m_file.VideoEntries(); }
    int64_t EntryTimeNs(int32_t i);
    int32_t EntryForTimeMs(int64_t ms)
    {
        return StdFileContext::EntryForTime(m_file.video, ms, SeekBoundMs(m_file.videoDuration, m_file.duration));
    }
    // Frames are described from their headers by the base's decoding.
    void CheckFormat() {}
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
    // Decodes a packet read forward; false when it holds no picture to
    // decode. `out`: the sample of the picture given back, timed by
    // TakeTime, or null (none yet, or a picture presented before the entry
    // a jump went to: decoded, not shown).
    bool DecodePacket(const AVPacket* packet, bool logFourcc, IQMediaSample** out);
    // The time (ns) of the picture the decoder gave back: the earliest time
    // slot of the packets sent since the last reset that no picture has
    // taken yet. With B-frames the packets come in decoding order and the
    // pictures in presentation order, so the packet just sent is not the
    // picture's; the file's entries share out the same time slots.
    int64_t TakeTime();
    // Drops what the decoder holds and the time slots sent (a read that
    // starts again at a key frame).
    void ResetDecoding();
    // The frame of a packet: its header turned into the frame description
    // and the picture after it; false (logged) when the packet has none.
    bool Prepare(const AVPacket* packet, MediaFrame& frame, bool logFourcc);
    // Decodes a prepared frame; a sample when `out` is given.
    ZRESULT Decode(MediaFrame& frame, IQMediaSample** out);
    int32_t ReadForward(int32_t i, bool runLoop);
    void PlayFrame(Lock& lock);

    uint64_t m_run;
    ZoltFileContext m_file;
    ffmpeg::VideoDecoderContext m_decoder;
    PacketList m_packets;
    std::multiset<int64_t> m_sentTimes; // ns, of the packets sent that no picture has taken yet
    MediaFrameInfo m_lastSent;          // the description of the last frame sent, for the pictures drained
    int64_t m_frameMs = 0;              // a picture's length
    int64_t m_showFrom = 0;             // ns: pictures presented earlier are decoded but not shown
};

class CZoltFileMediaStreamPlayer::CAudioStreamDecoderThread
    : public CFileMediaStreamThreadImpl<CZoltFileMediaStreamPlayer::CAudioStreamDecoderThread,
                                        CZoltFileMediaStreamPlayer> {
public:
    CAudioStreamDecoderThread(std::shared_ptr<CZoltFileMediaStreamPlayer> player, uint64_t run);

    int32_t OpenSource(const std::string& path);
    void CloseSource();
    int32_t EntryCount() { return static_cast<int32_t>(m_cache.Size()); }
    int64_t EntryTimeNs(int32_t i);
    int32_t EntryForTimeMs(int64_t ms);
    void CheckFormat() {}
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
    ZoltFileContext m_file;
    ffmpeg::AudioDecoderContext m_decoder;
    PacketList m_cache;
    MediaFrameInfo m_frameInfo;
};

std::shared_ptr<IMediaStreamPlayer> CreateZoltFileMediaStreamPlayer(uint32_t ownerInstance, uint32_t decoderValue);

} // namespace zplayer
