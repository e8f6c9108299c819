// Video decoders over libavcodec (software, default decoder of each codec):
// pictures out in planar 4:2:0, optionally rescaled.
#pragma once

#include "codecbase.h"
#include "ffcommon.h"

namespace zcodec::ffmpeg {

// Holds one decoder from Open to Close; a second Open without a Close is refused. There is no
// destructor to free the raw m_scaler, so the owner has to call Close before letting the core go.
class FFVideoDecoderCore {
public:
    ZRESULT Open(AVCodecID codecId, int threads);
    // Sizes below 1 = as decoded.
    void SetOutputSize(int width, int height);
    void Close();
    bool IsOpen() const noexcept { return m_open; }
    // 0 with *out set, 1 when no picture came out, or a failure code.
    ZRESULT Decode(const AVPacket* packet, const AVFrame** out);
    // Defined in the .cpp file, so it can be called from there alone.
    template <class Sink> void Drain(Sink&& sink);

private:
    ZRESULT Rescale(AVFrame* decoded, const AVFrame** out);

    bool m_open = false;
    AVCodecID m_codecId = AV_CODEC_ID_NONE;
    ff::ContextPtr m_context;
    ff::FramePtr m_decoded;
    // Borrowed: points at m_decoded or m_rescaled, or is null when the last Decode gave no
    // picture.
    const AVFrame* m_output = nullptr;
    int m_outFormat = -1;
    // 0 means as decoded, for each side on its own.
    int m_outWidth = 0, m_outHeight = 0;
    SwsContext* m_scaler = nullptr;
    ff::FramePtr m_rescaled;
    ff::ErrorText m_lastError;
};

// Adds the record interface to the core. The constructor is protected, so objects come from the
// classes that the macro below defines.
class CFFVideoDecoderImpl : public CQVideoDecoderImpl {
public:
    ZRESULT Init(const void* info, uint64_t size) override;
    void Uninit() override;
    ZRESULT GetFormat(void* out, uint64_t* size) override { return CopyFormat(m_info, out, size); }
    ZRESULT Decode(const void* input, uint64_t size) override;
    const VideoOutputFrame* GetOutput() override { return &m_output; }
    ZRESULT Flush(CodecOutputCallback callback, void* context) override;

    CFFVideoDecoderImpl(const CFFVideoDecoderImpl&) = delete;
    CFFVideoDecoderImpl& operator=(const CFFVideoDecoderImpl&) = delete;

protected:
    CFFVideoDecoderImpl(int32_t number, int32_t type, AVCodecID id);
    ~CFFVideoDecoderImpl() override;

private:
    ZRESULT Fill(const AVFrame* frame);

    AVCodecID m_avCodecId;
    // The settings in force, or the empty record while closed; Init compares new settings against
    // it.
    VideoDecoderInfo m_info;
    FFVideoDecoderCore m_core;
    // Created by the first Init and kept through Uninit for reuse.
    ff::PacketPtr m_packet;
    // Its planes point into m_core's frames or m_yuvFrame, so it must be cleared when those go.
    VideoOutputFrame m_output{};
    SwsContext* m_yuvScaler = nullptr; // to planar 4:2:0 only
    ff::FramePtr m_yuvFrame;
};

// Defines one concrete decoder class. FinalRelease calls Uninit, which closes the core and so
// frees the scaler that the core's own destruction would leave behind.
#define ZCODEC_FF_VIDEO_DECODER(Name, number, type, id)                                                                \
    class Name : public zcom::CObjectRoot<zcom::CSingleThreadModel>, public CFFVideoDecoderImpl {                      \
    public:                                                                                                            \
        Name() : CFFVideoDecoderImpl(number, type, id) {}                                                              \
        void FinalRelease() { Uninit(); }                                                                              \
        ZCODEC_INTERFACE_MAP(Name, IQVideoDecoder)                                                                     \
    };

ZCODEC_FF_VIDEO_DECODER(CH264VideoDecoder, 101, 4, AV_CODEC_ID_H264)
ZCODEC_FF_VIDEO_DECODER(CMPEG4VideoDecoder, 102, 2, AV_CODEC_ID_MPEG4)
ZCODEC_FF_VIDEO_DECODER(CMJPEGVideoDecoder, 103, 1, AV_CODEC_ID_MJPEG)
ZCODEC_FF_VIDEO_DECODER(CH265VideoDecoder, 104, 5, AV_CODEC_ID_HEVC)
ZCODEC_FF_VIDEO_DECODER(CMXPEGVideoDecoder, 105, 3, AV_CODEC_ID_MXPEG)

} // namespace zcodec::ffmpeg
