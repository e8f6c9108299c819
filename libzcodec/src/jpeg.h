// Still JPEG decoder and encoder over TurboJPEG; scaling and chroma layout
// changes through libswscale.
#pragma once

#include "codecbase.h"
#include "ffcommon.h"

#include <turbojpeg.h>

namespace zcodec::libjpegturbo {

// No reallocation of the output buffer, fast DCT.
inline constexpr int kTurboFlags = TJFLAG_NOREALLOC | TJFLAG_FASTDCT;

// Decode fills m_output from m_frame. m_intermediate and m_scaler come into use only when a
// picture's size or chroma layout differs from the output.
class CJPEGDecoder : public zcom::CObjectRoot<zcom::CSingleThreadModel>, public CQVideoDecoderImpl {
public:
    CJPEGDecoder();
    ~CJPEGDecoder() override;
    ZRESULT Init(const void* info, uint64_t size) override;
    void Uninit() override;
    ZRESULT GetFormat(void* out, uint64_t* size) override { return CopyFormat(m_info, out, size); }
    ZRESULT GetImageSize(const uint8_t* data, uint64_t size, int32_t* width, int32_t* height) override;
    ZRESULT Decode(const void* input, uint64_t size) override;
    const VideoOutputFrame* GetOutput() override { return &m_output; }
    // Each Decode call finishes its own picture, so nothing is held back and the callback is not
    // called.
    ZRESULT Flush(CodecOutputCallback, void*) override { return ZCOM_S_OK; }
    void FinalRelease() { Uninit(); }
    ZCODEC_INTERFACE_MAP(CJPEGDecoder, IQVideoDecoder)

private:
    ZRESULT DecodePicture(const uint8_t* data, unsigned long size);

    // Holds the empty record while the decoder is not initialised, and GetFormat copies from it in
    // that state too.
    VideoDecoderInfo m_info;
    // Null means not initialised; Decode checks this rather than a separate flag.
    tjhandle m_handle = nullptr;
    int m_flags = kTurboFlags;
    ff::FramePtr m_frame;
    VideoOutputFrame m_output{};
    ff::FramePtr m_intermediate;
    SwsContext* m_scaler = nullptr;
};

// The handle lasts from Init to Uninit, but the buffer is kept across sessions and reused.
class CJPEGEncoder : public zcom::CObjectRoot<zcom::CSingleThreadModel>, public CQVideoEncoderImpl {
public:
    CJPEGEncoder();
    ~CJPEGEncoder() override;
    ZRESULT Init(const void* info, uint64_t size) override;
    void Uninit() override;
    ZRESULT GetFormat(void* out, uint64_t* size) override { return CopyFormat(m_info, out, size); }
    ZRESULT Encode(const void* input, uint64_t size) override;
    const CodecOutputData* GetOutput() override { return &m_output; }
    ZRESULT Flush(CodecOutputCallback, void*) override { return ZCOM_S_OK; }
    void FinalRelease() { Uninit(); }
    ZCODEC_INTERFACE_MAP(CJPEGEncoder, IQVideoEncoder)

private:
    JPEGEncoderInfo m_info;
    tjhandle m_handle = nullptr;
    int m_flags = kTurboFlags;
    uint8_t* m_buffer = nullptr; // 64-byte aligned, width x height bytes, kept until the object dies
    // Bytes allocated at m_buffer; Uninit leaves it unchanged.
    size_t m_bufferCapacity = 0;
    // Largest JPEG that Encode accepts, at most m_bufferCapacity and 0 after Uninit.
    size_t m_bufferSize = 0;
    CodecOutputData m_output{};
};

} // namespace zcodec::libjpegturbo
