// The standard export writer: one MP4 or AVI file through the encoder
// folder's OutputMuxerContext. Compressed frames whose codec and size
// already match the settings are copied; everything else is encoded from
// decoded pictures with an encoder picked from a fixed preference list per
// codec (libavcodec's default for the codec as the last resort).
//
// One export thread uses a writer at a time; it takes no locks.
#pragma once

#include "export/mediafilemuxer.h"

#include "core/utils/log_utils.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern "C" {
struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct SwsContext;
}

namespace ffmpeg {
struct OutputMuxerContext;
}

namespace zplayer {

// Called with each decoded picture before it is encoded (only for pictures
// already of the output size and pixel format).
using MuxerFrameCallback = std::function<void(AVFrame*)>;

// True when frame times in the order the frames come (decoding order) go
// back: a stream with B-frames.
bool VideoTimesGoBack(const std::vector<int64_t>& timestampsMs);
// True when a GOP's presentation times, in decoding order, can be copied:
// none repeats and none lies before the first (the key frame), so decoding
// times can be made for them (B-frames included). Empty: true. The exporter
// re-encodes a stream whose buffered first GOP fails this.
bool CopyTimesUsable(const std::vector<int64_t>& timestampsMs);

// Settings a standard writer accepts: AVI with MJPEG, MPEG-4 or H.264 and
// any audio; MP4 with MPEG-4, H.264, HEVC or AV1 and audio 0, 1, 4 or 5; a
// path.
bool IsValidStdMuxerSettings(const MuxerFileSettings& settings);
// libavcodec codec id of a video selection (0 for none).
int32_t MuxerVideoCodecId(int32_t videoCodec);
// The audio selection after the automatic choice (1 becomes 2 for AVI, 4
// for MP4), and its libavcodec codec id (0: no audio track).
int32_t MuxerEffectiveAudio(int32_t container, int32_t audio);
int32_t MuxerAudioCodecId(int32_t audio);
// Output picture size for a requested size: the preset's size, the
// requested size fitted into it when the aspect ratio is kept (multiples of
// 4; a zero or negative requested side fits to 0 x 0), sides rounded up to
// multiples of 8 for HEVC. Unknown presets give 0 x 0.
VideoSize MuxerOutputSize(const MuxerFileSettings& settings, int32_t requestedWidth, int32_t requestedHeight);
// libswscale flag: SWS_POINT at equal size, SWS_BICUBIC when the source area
// is smaller, SWS_LANCZOS otherwise.
int32_t MuxerScalerFlag(int32_t sourceWidth, int32_t sourceHeight, VideoSize output);
// Encoder names tried in order for a libavcodec codec id (empty: only the
// codec's default encoder).
const std::vector<const char*>& MuxerEncoderPreference(int32_t codecId);

struct MuxerRateFigures {
    const char* bitrate;
    const char* maxrate;
};
// Target and maximum rate by output height.
MuxerRateFigures MuxerRatesForHeight(int32_t height);

// The encoder options text ("k=v;k=v") for a codec and encoder; sets the
// codec context fields the codec asks for (profile, level, B-frames).
std::string BuildMuxerVideoOptions(AVCodecContext* context, int32_t codecId, const char* encoderName);

class CStdMediaFileMuxer : public IMediaFileMuxer {
public:
    // Builds and opens a writer. Invalid settings give 0xD1000003 and touch
    // no file. encode: the exporter hands over decoded pictures (the video
    // encoder is opened); otherwise packets are copied and the encoder is
    // only described. config: codec configuration bytes (may be null).
    static int32_t Create(const log4cplus::Logger& logger, uint32_t instance, int32_t sourceWidth,
                          int32_t sourceHeight, int32_t requestedWidth, int32_t requestedHeight,
                          const MuxerFileSettings& settings, MuxerFrameCallback callback, bool encode,
                          const uint8_t* config, int32_t configSize, const AudioSampleInfo& audio,
                          std::shared_ptr<CStdMediaFileMuxer>& muxer);

    ~CStdMediaFileMuxer() override;
    CStdMediaFileMuxer(const CStdMediaFileMuxer&) = delete;
    CStdMediaFileMuxer& operator=(const CStdMediaFileMuxer&) = delete;

    const std::string& GetFilePath() const override { return m_settings.path; }
    int32_t GetFileType() const override { return m_settings.container; }
    VideoSize GetVideoSize() const override { return m_outputSize; }
    void SetSourceVideoSize(int32_t width, int32_t height) override;
    bool CanWriteVideoPacket(const MediaFrameInfo& frame) const override;
    int32_t WriteVideoPacket(const MediaFrameInfo& frame, const uint8_t* data, int64_t timestampMs) override;
    int32_t WriteAudioPacket(const uint8_t* data, int32_t size, int32_t sampleCount) override;
    int32_t WriteVideoFrame(AVFrame* picture, int64_t timestampMs) override;
    int32_t WriteAudioFrame(AVFrame* samples, int64_t timestampMs) override;
    int64_t GetFileSize() const override;

    // Encoder name the video stream was created with.
    const std::string& GetVideoEncoderName() const { return m_encoderName; }
    // The encoder options text the video stream was created with.
    const std::string& GetVideoOptions() const { return m_videoOptions; }
    int64_t GetWrittenVideoCount() const { return m_written; }

protected:
    CStdMediaFileMuxer(const log4cplus::Logger& logger, uint32_t instance);

    // The open sequence: settings, sizes, callback, the encoder walk and the
    // streams, the header. A failure leaves no output context.
    int32_t Open(int32_t sourceWidth, int32_t sourceHeight, int32_t requestedWidth, int32_t requestedHeight,
                 const MuxerFileSettings& settings, MuxerFrameCallback callback, bool encode, const uint8_t* config,
                 int32_t configSize, const AudioSampleInfo& audio);
    // Trailer (the encoders drained first) and the reset of every field.
    void Close();
    // The copy-mode checks: 0xD1000005 for null data, 0xD100FFFF for a frame
    // of another size or codec, or while a frame callback is set.
    int32_t CheckVideoPacket(const MediaFrameInfo& frame, const uint8_t* data) const;
    // Sets the base on the first call; the time relative to it (-1 while
    // there is no base).
    int64_t RelativeTime(int64_t timestampMs);
    // Scales a picture into the reusable output picture (output size, the
    // encoder's pixel format); 0xD100000A, 0xD1000002 or 0xD1000008.
    int32_t ScaleToOutput(const AVFrame* picture, AVFrame** scaled);
    // Pixel format of the video encoder context.
    int32_t EncoderPixelFormat() const;

    CLogger1 m_log;
    MuxerFileSettings m_settings;
    int32_t m_videoCodecId = 0;
    int32_t m_audioCodecId = 0;
    int32_t m_sourceWidth = 0;
    int32_t m_sourceHeight = 0;
    VideoSize m_outputSize;
    std::unique_ptr<ffmpeg::OutputMuxerContext> m_muxer;
    int64_t m_baseTimestamp = -1;
    // Video packets and frames written.
    int64_t m_written = 0;
    MuxerFrameCallback m_callback;
    int32_t m_scalerFlag = 0;
    SwsContext* m_scaler = nullptr;
    std::shared_ptr<AVFrame> m_outputPicture;
    std::string m_encoderName;
    std::string m_videoOptions;

private:
    int32_t CreateStreams(const AVCodec* encoder, bool encode, const uint8_t* config, int32_t configSize,
                          const AudioSampleInfo& audio);
    int32_t BuildVideoContext(const AVCodec* encoder, bool encode, const uint8_t* config, int32_t configSize,
                              AVCodecContext** context);
    int32_t AddAudio(const AudioSampleInfo& audio);
};

} // namespace zplayer
