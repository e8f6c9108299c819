// Decoder of the Vivotek camera frame format: a vendor header names the
// payload codec; the payload goes to one of the library's own decoders.
#pragma once

#include "codecbase.h"

namespace zcodec::vivotek {

class CVideoDecoder : public zcom::CObjectRoot<zcom::CSingleThreadModel>, public CQVideoDecoderImpl {
public:
    CVideoDecoder();
    ~CVideoDecoder() override;
    ZRESULT Init(const void* info, uint64_t size) override;
    void Uninit() override;
    ZRESULT GetFormat(void* out, uint64_t* size) override { return CopyFormat(m_info, out, size); }
    // The payload kind of the current inner decoder: 9 JPEG, 2 MPEG-4, 4 H.264,
    // -1 before the first unit.
    int32_t GetCodecType() override { return m_kind; }
    ZRESULT Decode(const void* input, uint64_t size) override;
    const VideoOutputFrame* GetOutput() override { return &m_output; }
    ZRESULT Flush(CodecOutputCallback callback, void* context) override;
    void FinalRelease() { Uninit(); }
    ZCODEC_INTERFACE_MAP(CVideoDecoder, IQVideoDecoder)

private:
    void DropInner();

    int32_t m_kind = -1;
    VideoDecoderInfo m_info;
    IQVideoDecoder* m_inner = nullptr; // owned reference
    VideoOutputFrame m_output{};
};

} // namespace zcodec::vivotek
