// The watermarking export writers: the standard writer's files with a
// watermark record in every video frame. Frame index of each record: the
// number of video frames written to the same file before it.
// - CWatermarkStdMJPEGAVIMuxer: MJPEG in AVI, a JPEG comment record per frame.
// - CWatermarkStdH26xMP4Muxer: H.264, HEVC or AV1 in MP4, an SEI or metadata
//   OBU record per frame (key frames and the frames between them alike, so
//   no frame can be altered unseen).
//
// Both encode decoded pictures with an encoder of their own (B-frames off,
// so packets come out in picture order), each packet written with the time
// of its own picture; destroying the writer drains that encoder, signs and
// writes what it still held, and only then writes the trailer. The stream
// never takes codec configuration bytes from the caller.
//
// The digest key is read once at creation (watermarkkey.h); a malformed
// setting refuses creation with 0xD1000003 before any file is touched.
#pragma once

#include "export/stdmediafilemuxer.h"
#include "watermark/watermarkrecords.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <utility>

namespace ffmpeg {
class IVideoEncoder;
}

struct AVPacket;

namespace zplayer {

// What the two watermarking writers share: the own encoder, the frame
// buffer (2 x output width x output height bytes) and the signing write.
class CWatermarkMuxerBase : public CStdMediaFileMuxer {
public:
    ~CWatermarkMuxerBase() override;

    int32_t WriteVideoPacket(const MediaFrameInfo& frame, const uint8_t* data, int64_t timestampMs) override;
    int32_t WriteVideoFrame(AVFrame* picture, int64_t timestampMs) override;

    // The own encoder's context (tests), or null.
    const AVCodecContext* GetOwnEncoderContext() const;

protected:
    enum class Record { Jpeg, H26x, Av1 };

    CWatermarkMuxerBase(const log4cplus::Logger& logger, uint32_t instance, Record record);

    int32_t OpenWatermark(int32_t sourceWidth, int32_t sourceHeight, int32_t requestedWidth, int32_t requestedHeight,
                          const MuxerFileSettings& settings, MuxerFrameCallback callback,
                          const AudioSampleInfo& audio, const watermark::WatermarkKey& key);

private:
    // Adds the record to the `length` bytes in the buffer: the new length,
    // or 0 or less when the frame cannot be watermarked.
    int64_t AddRecord(size_t length);
    // Signs the buffer's `length` bytes and writes them; counts the frame.
    int32_t WriteSigned(size_t length, bool key, int64_t relativeTime);
    int32_t WriteEncoded(const AVPacket* packet);
    void Release();

    Record m_record;
    watermark::WatermarkKey m_key{};
    std::shared_ptr<ffmpeg::IVideoEncoder> m_encoder;
    uint8_t* m_buffer = nullptr;
    size_t m_bufferSize = 0;
    bool m_lengthPrefixed = false;
    bool m_isH264 = false;
    // Pictures handed to the own encoder and not yet out of it: their
    // number there (the encoder's time stamp) and their relative time.
    std::deque<std::pair<int64_t, int64_t>> m_pending;
    int64_t m_nextPicture = 0;
};

class CWatermarkStdMJPEGAVIMuxer final : public CWatermarkMuxerBase {
public:
    // AVI (container 2) with MJPEG (video 2) and a path, else 0xD1000003.
    static int32_t Create(const log4cplus::Logger& logger, uint32_t instance, int32_t sourceWidth,
                          int32_t sourceHeight, int32_t requestedWidth, int32_t requestedHeight,
                          const MuxerFileSettings& settings, MuxerFrameCallback callback, bool encode,
                          const AudioSampleInfo& audio, std::shared_ptr<CWatermarkStdMJPEGAVIMuxer>& muxer);
    ~CWatermarkStdMJPEGAVIMuxer() override;

private:
    CWatermarkStdMJPEGAVIMuxer(const log4cplus::Logger& logger, uint32_t instance);
};

class CWatermarkStdH26xMP4Muxer final : public CWatermarkMuxerBase {
public:
    // MP4 (container 3) with H.264, HEVC or AV1 (video 4, 5, 6) and a path,
    // else 0xD1000003.
    static int32_t Create(const log4cplus::Logger& logger, uint32_t instance, int32_t sourceWidth,
                          int32_t sourceHeight, int32_t requestedWidth, int32_t requestedHeight,
                          const MuxerFileSettings& settings, MuxerFrameCallback callback, bool encode,
                          const AudioSampleInfo& audio, std::shared_ptr<CWatermarkStdH26xMP4Muxer>& muxer);
    ~CWatermarkStdH26xMP4Muxer() override;

private:
    CWatermarkStdH26xMP4Muxer(const log4cplus::Logger& logger, uint32_t instance);
};

} // namespace zplayer
