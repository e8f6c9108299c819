// Video encoders over libavcodec: planar 4:2:0 pictures in, one packet per
// call out (or none while the encoder holds pictures back).
#pragma once

#include "codecbase.h"
#include "ffcommon.h"

namespace zcodec::ffmpeg {

// Encoder of a codec: H.264 and HEVC are looked up by name (the first name
// found wins), the others by codec id.
const AVCodec* FindVideoEncoder(AVCodecID id) noexcept;

// Keeps an open libavcodec context and the packet it fills. Packet() returns a pointer that
// m_packet still owns, so the caller must not free it.
class FFVideoEncoderCore {
public:
    ZRESULT Open(const AVCodecContext* prepared);
    void Close();
    bool IsOpen() const noexcept { return m_open; }
    ZRESULT Encode(AVFrame* frame);
    const AVPacket* Packet() const noexcept { return m_packet.get(); }
    // A template, so the sink can be a capturing lambda passed without a wrapper.
    template <class Sink> void Drain(Sink&& sink);

private:
    bool m_open = false;
    AVCodecID m_codecId = AV_CODEC_ID_NONE;
    ff::ContextPtr m_context;
    ff::PacketPtr m_packet;
    int64_t m_frameCounter = 0;
    // A raw pointer, unlike the smart pointers around it: nothing frees it when the object dies,
    // so it needs an explicit sws_freeContext.
    SwsContext* m_scaler = nullptr;
    ff::FramePtr m_scaled;
    ff::ErrorText m_lastError;
};

// Per-class codec settings.
struct VideoEncoderSettings {
    // The macro below fills these fields by position, so reordering them or inserting one changes
    // the meaning of the argument lists.
    AVCodecID codecId;
    AVPixelFormat pixelFormat;
    int profile;    // FF_PROFILE_UNKNOWN = not set
    int maxBFrames; // -1 = encoder default
    AVColorRange colourRange;
    // False for MJPEG, which codes each picture on its own and so has no group of pictures to
    // size.
    bool gopFromInfo;
    bool threadsFromInfo;
};

// Shared body of the encoder classes made by the macro below. They differ only in their numbers
// and settings, and add the reference counting and the interface map.
class CFFVideoEncoderImpl : public CQVideoEncoderImpl {
public:
    ZRESULT Init(const void* info, uint64_t size) override;
    void Uninit() override;
    ZRESULT GetFormat(void* out, uint64_t* size) override { return CopyFormat(m_info, out, size); }
    ZRESULT Encode(const void* input, uint64_t size) override;
    const CodecOutputData* GetOutput() override { return &m_output; }
    ZRESULT Flush(CodecOutputCallback callback, void* context) override;

    CFFVideoEncoderImpl(const CFFVideoEncoderImpl&) = delete;
    CFFVideoEncoderImpl& operator=(const CFFVideoEncoderImpl&) = delete;

protected:
    CFFVideoEncoderImpl(int32_t number, int32_t type, const VideoEncoderSettings& settings);
    ~CFFVideoEncoderImpl() override;

private:
    // Held by value, because the constructor receives a temporary that is gone once construction
    // ends.
    VideoEncoderSettings m_settings;
    VideoEncoderInfo m_info;
    FFVideoEncoderCore m_core;
    ff::FramePtr m_input;
    CodecOutputData m_output{};
};

// The trailing arguments become the braces of VideoEncoderSettings, so they must follow its field
// order.
#define ZCODEC_FF_VIDEO_ENCODER(Name, number, type, ...)                                                               \
    class Name : public zcom::CObjectRoot<zcom::CSingleThreadModel>, public CFFVideoEncoderImpl {                      \
    public:                                                                                                            \
        Name() : CFFVideoEncoderImpl(number, type, VideoEncoderSettings{__VA_ARGS__}) {}                               \
        void FinalRelease() { Uninit(); }                                                                              \
        ZCODEC_INTERFACE_MAP(Name, IQVideoEncoder)                                                                     \
    };

// Here 151 and 1 go to the base class and the other seven values are settings: no profile, 0
// B-frames, full range, both flags false. MPEG-4 passes -1 and keeps its encoder's default, while
// H.264 and HEVC ask for at most 1 B-frame.
ZCODEC_FF_VIDEO_ENCODER(CMJPEGVideoEncoder, 151, 1, AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P, FF_PROFILE_UNKNOWN, 0,
                        AVCOL_RANGE_JPEG, false, false)
ZCODEC_FF_VIDEO_ENCODER(CMPEG4VideoEncoder, 152, 2, AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P, FF_PROFILE_MPEG4_MAIN, -1,
                        AVCOL_RANGE_MPEG, true, true)
ZCODEC_FF_VIDEO_ENCODER(CH264VideoEncoder, 153, 4, AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P, FF_PROFILE_H264_MAIN, 1,
                        AVCOL_RANGE_MPEG, true, true)
ZCODEC_FF_VIDEO_ENCODER(CH265VideoEncoder, 154, 5, AV_CODEC_ID_HEVC, AV_PIX_FMT_YUV420P, FF_PROFILE_HEVC_MAIN, 1,
                        AVCOL_RANGE_MPEG, true, true)

} // namespace zcodec::ffmpeg
