// What the two file players (standard files, recording files) share: the
// source record of a local file, the facts of its probe, the control of the
// video and audio decoder threads (play, pause, stop, seek, rate, direction,
// steps, time control), the end and begin of the file, and the output gate
// that keeps a stopped run's threads from reaching the owner.
#pragma once

#include "mediastreamplayerbase.h"
#include "outputgate.h"
#include "stdfile/filestreamthread.h"

#include <zplayer/mediasourceinfo.h>

#include <functional>
#include <memory>
#include <string>
#include <mutex>
#include <span>

struct AVStream;
struct AVFormatContext;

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

class CFileMediaStreamPlayerBase : public COutputGated<CMediaStreamPlayerBase> {
public:
    // `fileWord` names the file kind in the log ("std file"), `threadWord`
    // the decoder threads ("sfile": "dec sfile video (%u:%u)").
    CFileMediaStreamPlayerBase(const char* loggerName, uint32_t ownerInstance, uint32_t ownInstance, int32_t sourceType,
                               const char* fileWord, const char* threadWord, bool joinOnStop);

    bool IsSourceTypeSupported(int32_t type) override { return type == m_sourceType; }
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
    // The values the file players answer themselves; the others go to the
    // stream-player base.
    static std::span<const PropertyRow<CFileMediaStreamPlayerBase>> FileProperties();

    // Events of the decoder threads pass the output gate (the others are
    // the gate's own): a thread of a stopped run reaches the owner no more.
    void FireFrameStepCompleted(uint32_t count) override;
    void FireReachEndOfFile() override;
    void FireReachBeginOfFile() override;

    // Reports of the decoder threads: the end (forward) or the beginning
    // (backward) of their stream.
    void OnVideoEdge(bool end);
    void OnAudioEdge(bool end);
    void OnVideoEnd() { OnVideoEdge(true); }
    void OnAudioEnd() { OnAudioEdge(true); }
    void OnVideoBegin() { OnVideoEdge(false); }
    void OnAudioBegin() { OnAudioEdge(false); }

    // Fire the format events when the stream's format differs from the one
    // last reported.
    void UpdateFileVideoFormat(int32_t codec, int32_t width, int32_t height);
    void UpdateFileAudioFormat(int32_t codec, int32_t sampleRate, int32_t bits, int32_t channels);

    const StdFileInfo& FileInfo() const { return m_info; }

protected:
    // Learns the facts of the file into m_info (player mutex held).
    virtual ZRESULT ProbeFile(const std::string& path) = 0;
    virtual std::shared_ptr<IFileStreamThread> MakeVideoThread(uint64_t run) = 0;
    virtual std::shared_ptr<IFileStreamThread> MakeAudioThread(uint64_t run) = 0;

    // The owner's last traffic-control answer (m_eventLock).
    bool LastDecodeAllowed();
    // The start of a probe: facts cleared, the file opened, its streams (the
    // last video and the last audio stream) chosen; 0xD1040001 when the file
    // cannot be opened, 0xD1000008 (file closed) when it has neither stream.
    ZRESULT OpenForProbe(const std::string& path, AVFormatContext** format, AVStream** video, AVStream** audio);
    // Clears what a probe fills (the stream facts and the reported formats).
    void ResetProbeFacts();
    void ResetEndFlags();

    StdFileInfo m_info;
    // Stream facts of the probe.
    int64_t m_videoFrames = 0;
    int64_t m_audioFrames = 0;
    uint64_t m_totalBytes = 0;

private:
    // Stores a decode-thread priority, changing a running thread's first.
    ZRESULT SetDecodePriority(bool video, const PropertyRow<CFileMediaStreamPlayerBase>& row, const void* value);
    struct Threads {
        std::shared_ptr<IFileStreamThread> video;
        std::shared_ptr<IFileStreamThread> audio;
    };
    // After a change (player mutex held by `lock`, released here): a start
    // time of 0 or less becomes now and, while playing, the player's start
    // time (logged with `what`); the threads to tell.
    Threads Anchor(std::unique_lock<std::recursive_mutex>& lock, int64_t* start, const std::string& what);
    // Applies a change to the video thread, then re-syncs the audio thread to
    // the video position and applies it there too.
    static void WithAudioFollowing(const Threads& threads, int64_t start,
                                   const std::function<void(IFileStreamThread&)>& change);
    ZRESULT CreateDecoderThreads();
    // False while the stored record is all zero (after a failed source).
    bool HasSource() const;
    static int64_t VideoPosition(const std::shared_ptr<IFileStreamThread>& video);

    const int32_t m_sourceType;
    const char* const m_fileWord;
    const char* const m_threadWord;
    const bool m_joinOnStop;
    FileMediaSourceInfo m_source{};
    std::shared_ptr<IFileStreamThread> m_videoThread;
    std::shared_ptr<IFileStreamThread> m_audioThread;

    std::mutex m_flagLock;
    bool m_videoReachedEnd = true;
    bool m_audioReachedEnd = true;
    bool m_videoReachedBegin = true;
    bool m_audioReachedBegin = true;

    // The formats last reported (m_recordLock).
    int32_t m_reportedVideo[3] = {};
    int32_t m_reportedAudio[4] = {};
};

} // namespace zplayer
