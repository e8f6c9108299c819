// The writer behind every export: one output file, fed compressed packets
// (copy mode) or decoded pictures and audio (encode mode) with millisecond
// time stamps, finished by destroying it. The standard MP4/AVI writer, the
// watermarking writers and the recording-file (".ovx") writer implement it.
//
// Results follow the library's convention: 0 success, 0xD1xxxxxx failures.
#pragma once

#include <zplayer/playerframeinfo.h>

#include <cstdint>
#include <string>

extern "C" {
struct AVFrame;
}

namespace zplayer {

// Output containers of MuxerFileSettings::container.
enum MuxerContainer : int32_t {
    MUXER_CONTAINER_AVI = 2,
    MUXER_CONTAINER_MP4 = 3,
};

// Video codec selections of MuxerFileSettings::videoCodec.
enum MuxerVideoCodec : int32_t {
    MUXER_VIDEO_MJPEG = 2,
    MUXER_VIDEO_MPEG4 = 3,
    MUXER_VIDEO_H264 = 4,
    MUXER_VIDEO_HEVC = 5,
    MUXER_VIDEO_AV1 = 6,
};

// Audio selections of MuxerFileSettings::audio. MUXER_AUDIO_AUTO becomes
// mu-law for AVI and AAC for MP4 when a writer opens; MUXER_AUDIO_NONE_MP4 is
// accepted for MP4 only and writes no audio track.
enum MuxerAudioCodec : int32_t {
    MUXER_AUDIO_NONE = 0,
    MUXER_AUDIO_AUTO = 1,
    MUXER_AUDIO_G711U = 2,
    MUXER_AUDIO_G711A = 3,
    MUXER_AUDIO_AAC = 4,
    MUXER_AUDIO_NONE_MP4 = 5,
};

// File types of IMediaFileMuxer::GetFileType: the container, or the
// system's own recording file.
constexpr int32_t MUXER_FILE_TYPE_RECORDING = 4;

// Export file settings, given to a writer at creation and kept by it.
struct MuxerFileSettings {
    int32_t container = 0;  // MuxerContainer
    int32_t videoCodec = 0; // MuxerVideoCodec
    int32_t audio = 0;      // MuxerAudioCodec
    int32_t reserved = 0;   // not read by the writers
    // Output file path; libavformat picks the file format by its extension.
    std::string path;
    // 0 keeps the requested size; 1 = 192 x 144, 2 = 320 x 240,
    // 3 = 480 x 360, 4 = 640 x 480, 5 = 1280 x 720, 6 = 1920 x 1080.
    int32_t resolutionPreset = 0;
    // Fit the requested size into the preset without distortion.
    bool keepAspectRatio = false;
    // Threads of the video encoder when encoding (0: libavcodec's choice,
    // by the processor count); the exporter's thread setting.
    int32_t encoderThreads = 1;

    // True when a compressed frame may go into a file with these settings
    // unchanged: its codec is the selected one and the output size these
    // settings give for the frame's own size is that size.
    bool CanWriteVideoPacket(const MediaFrameInfo& frame) const;
};

// Audio of an export's source, 8 bytes.
#pragma pack(push, 1)
struct AudioSampleInfo {
    int32_t sampleRate = 0; // Hz
    uint16_t bitsPerSample = 0;
    uint16_t channels = 0;
};
#pragma pack(pop)
static_assert(sizeof(AudioSampleInfo) == 8, "AudioSampleInfo is 8 bytes");

struct VideoSize {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const VideoSize&) const = default;
};

class IMediaFileMuxer {
public:
    // Finishes the file (trailer, after the encoders are drained) and frees
    // everything.
    virtual ~IMediaFileMuxer() = default;

    virtual const std::string& GetFilePath() const = 0;
    // MUXER_CONTAINER_AVI, MUXER_CONTAINER_MP4 or MUXER_FILE_TYPE_RECORDING.
    virtual int32_t GetFileType() const = 0;
    // The output picture size.
    virtual VideoSize GetVideoSize() const = 0;
    // Size of the frames the exporter hands over; picks the scaler.
    virtual void SetSourceVideoSize(int32_t width, int32_t height) = 0;
    // True when the compressed frame may be written unchanged.
    virtual bool CanWriteVideoPacket(const MediaFrameInfo& frame) const = 0;
    // One compressed video frame, unchanged: the payload starts
    // frame.extensionSize bytes into data and runs to frame.payloadSize.
    virtual int32_t WriteVideoPacket(const MediaFrameInfo& frame, const uint8_t* data, int64_t timestampMs) = 0;
    // One compressed audio packet, unchanged, of sampleCount samples.
    virtual int32_t WriteAudioPacket(const uint8_t* data, int32_t size, int32_t sampleCount) = 0;
    // One decoded picture, encoded.
    virtual int32_t WriteVideoFrame(AVFrame* picture, int64_t timestampMs) = 0;
    // One block of decoded audio, encoded.
    virtual int32_t WriteAudioFrame(AVFrame* samples, int64_t timestampMs) = 0;
    // Bytes in the output file so far; -1 when no file is open or the
    // format writes no file of its own.
    virtual int64_t GetFileSize() const = 0;
};

} // namespace zplayer
