// The writer of the system's own recording files (".ovx"): an AVI file whose
// video chunks are whole frames of the system's frame format (the 56-byte
// frame header, then the camera's picture, unchanged) under the system's
// four-character codes, and whose audio track is always G.711 mu-law. A
// gap between two video frames is filled with header-only entries, one per
// tick of 1/60 s, so that the file's frame count follows time; at most
// kMaxFillerTicks of them, after which the file's time jumps to the next
// frame (and the frames after it keep their spacing from it).
//
// One export thread uses a writer at a time; only the instance counter of
// the AVI contexts is shared.
#pragma once

#include "export/mediafilemuxer.h"

#include "core/utils/log_utils.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

extern "C" {
struct AVClass;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;
}

namespace zplayer {

// Header-only entries written into one gap at most: 10 s of 1/60-s ticks.
constexpr int64_t kMaxFillerTicks = 600;

struct ZoltAVIMuxerSettings {
    uint32_t fourcc = 0; // the system's video code of the source stream
    int32_t width = 0;
    int32_t height = 0;
    int32_t audio = 0; // 0 no audio frames are written, 2 audio frames are written
    std::string path;
};

// libavcodec codec id of one of the system's video codes (0 for none).
int32_t ZoltVideoCodecIdFromFourcc(uint32_t fourcc);

// One open AVI file ("ovx muxer" in the libav log).
class CZoltAVIFFmpegMuxer {
public:
    CZoltAVIFFmpegMuxer();
    ~CZoltAVIFFmpegMuxer();
    CZoltAVIFFmpegMuxer(const CZoltAVIFFmpegMuxer&) = delete;
    CZoltAVIFFmpegMuxer& operator=(const CZoltAVIFFmpegMuxer&) = delete;

    // Opens the file and creates the video track and the mu-law track.
    // libav-style results (negative: failure).
    int Open(const char* path, uint32_t fourcc, int32_t width, int32_t height, const AudioSampleInfo& audio);
    int WriteHeader(const char* options);
    // One whole frame: times unset in the packet are given from relativeMs
    // (-1: the packet count); 1 written.
    int WriteVideoPacket(AVPacket* packet, int64_t relativeMs);
    // Resampled to the track's format, encoded and written; 1 written, 0
    // when the encoder holds the samples back.
    int WriteAudioFrame(const AVFrame* frame);
    // Trailer, file closed, everything freed.
    void Close();

    int64_t FileSize() const;
    // Video packets written, the fillers included.
    int64_t VideoPacketCount() const { return m_videoPackets; }
    int32_t VideoCodecId() const { return m_videoCodecId; }

    const void* LogContext() const { return &m_class; }

private:
    int CreateVideoStream(uint32_t fourcc, int32_t width, int32_t height);
    int CreateAudioStream(const AudioSampleInfo& audio);
    int WriteFillers(int64_t from, int64_t to);

    const AVClass* m_class;
    uint32_t m_instance;
    AVFormatContext* m_format = nullptr;
    bool m_headerWritten = false;
    int m_videoIndex = -1;
    int32_t m_videoCodecId = 0;
    uint32_t m_fourcc = 0;
    int m_audioIndex = -1;
    int32_t m_audioCodecId = 0;
    std::shared_ptr<AVCodecContext> m_audioEncoder;
    int64_t m_videoPackets = 0;
    std::optional<int64_t> m_lastVideoDts;
    // Ticks of long gaps left out of the file: later frames come that much
    // earlier.
    int64_t m_droppedTicks = 0;
    std::optional<int64_t> m_lastAudioPts;
    int64_t m_lastAudioSamples = 0;
    std::shared_ptr<SwrContext> m_resampler;
    std::shared_ptr<AVFrame> m_resampled;
    int m_resampledCapacity = 0;
};

class CZoltAVIFileMuxer : public IMediaFileMuxer {
public:
    // Invalid settings give 0xD1000003 and touch no file; then 0xD1000002,
    // 0xD1040001 (file or tracks) or 0xD1000008 (header).
    static int32_t Create(const log4cplus::Logger& logger, uint32_t instance, const ZoltAVIMuxerSettings& settings,
                          const AudioSampleInfo& audio, std::shared_ptr<CZoltAVIFileMuxer>& muxer);

    ~CZoltAVIFileMuxer() override;
    CZoltAVIFileMuxer(const CZoltAVIFileMuxer&) = delete;
    CZoltAVIFileMuxer& operator=(const CZoltAVIFileMuxer&) = delete;

    const std::string& GetFilePath() const override { return m_settings.path; }
    int32_t GetFileType() const override { return MUXER_FILE_TYPE_RECORDING; }
    VideoSize GetVideoSize() const override { return {m_settings.width, m_settings.height}; }
    void SetSourceVideoSize(int32_t, int32_t) override {}
    bool CanWriteVideoPacket(const MediaFrameInfo& frame) const override;
    // The frame's data holds its 56-byte frame header in front of the
    // picture; the whole frame becomes one video chunk.
    int32_t WriteVideoPacket(const MediaFrameInfo& frame, const uint8_t* data, int64_t timestampMs) override;
    int32_t WriteAudioPacket(const uint8_t* data, int32_t size, int32_t sampleCount) override;
    int32_t WriteVideoFrame(AVFrame* picture, int64_t timestampMs) override;
    int32_t WriteAudioFrame(AVFrame* samples, int64_t timestampMs) override;
    int64_t GetFileSize() const override;

    // Video packets written, the fillers included.
    int64_t GetWrittenVideoCount() const { return m_writer ? m_writer->VideoPacketCount() : 0; }

private:
    CZoltAVIFileMuxer(const log4cplus::Logger& logger, uint32_t instance);
    void Close();

    CLogger1 m_log;
    ZoltAVIMuxerSettings m_settings;
    int64_t m_baseTimestamp = -1;
    std::shared_ptr<CZoltAVIFFmpegMuxer> m_writer;
};

} // namespace zplayer
