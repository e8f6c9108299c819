/*
 * Strips the vendor header from each camera unit and passes the payload to an inner decoder chosen
 * by the header's fourcc. Init only stores the settings; the inner decoder is created by the first
 * unit and replaced when a later unit names another payload kind. The output record is a copy of
 * the inner decoder's, and its planes still belong to that decoder.
 */
#include "vivotek.h"

namespace zcodec::vivotek {

namespace {
constexpr uint32_t kHeaderBytes = 20;

struct Kind {
    int32_t kind;
    int32_t codecNumber;
};

// The fourcc is text of at most four characters, case-sensitive.
Kind KindOf(const uint8_t* fourcc) noexcept
{
    // The fifth byte stays zero and ends the string, as the fourcc in the unit has no terminator.
    char text[5] = {};
    std::memcpy(text, fourcc, 4);
    if (std::strcmp(text, "jpeg") == 0)
        return {9, 103};
    if (std::strcmp(text, "mp4v") == 0)
        return {2, 102};
    // Any other text is taken as H.264 rather than refused.
    return {4, 101};
}
} // namespace

CVideoDecoder::CVideoDecoder() : CQVideoDecoderImpl(301, -1), m_info(EmptyRecord<VideoDecoderInfo>(kTagVideoDecoder)) {}

CVideoDecoder::~CVideoDecoder()
{
    DropInner();
}

// Setting the kind to -1, which KindOf never returns, makes the next unit create a new decoder.
void CVideoDecoder::DropInner()
{
    if (m_inner) {
        m_inner->Uninit();
        m_inner->Release();
        m_inner = nullptr;
    }
    m_kind = -1;
}

ZRESULT CVideoDecoder::Init(const void* info, uint64_t size)
{
    VideoDecoderInfo in;
    if (ZRESULT r = ReadRecord(info, size, kTagVideoDecoder, &in); ZFAILED(r))
        return r;
    if (in.planeOrder != kPixelI420 && in.planeOrder != kPixelYV12)
        return ZCOM_E_INVALIDARG;
    // The same settings again keep the inner decoder with its reference pictures.
    if (SameRecord(in, m_info))
        return ZCOM_S_FALSE;
    Uninit();
    m_info = in;
    return ZCOM_S_OK;
}

void CVideoDecoder::Uninit()
{
    DropInner();
    m_info = EmptyRecord<VideoDecoderInfo>(kTagVideoDecoder);
    ClearRecord(m_output);
}

ZRESULT CVideoDecoder::Decode(const void* input, uint64_t size)
{
    CodecInputData in;
    if (ZRESULT r = ReadUnit(input, size, kTagVideoDecoder, &in); ZFAILED(r))
        return r;
    // The header and its extension words must lie inside the unit, and the
    // length field must cover them, before anything past the header is read.
    const uint32_t unitSize = uint32_t(std::max(in.size, 0));
    if (unitSize < kHeaderBytes)
        return ZCOM_E_INVALIDARG;
    const uint8_t* unit = in.data;
    // Big-endian, and counted from after these four bytes: the 20-byte header contributes only 16
    // to it.
    const uint32_t length = uint32_t(unit[0]) << 24 | uint32_t(unit[1]) << 16 | uint32_t(unit[2]) << 8 | unit[3];
    const uint32_t extension = 4u * unit[19];
    if (unitSize < kHeaderBytes + extension || length < 16u + extension)
        return ZCOM_E_INVALIDARG;
    const Kind kind = KindOf(unit + 4);
    // The checks above keep both subtractions from wrapping. With a 1000-byte unit, 8 extension
    // bytes and a length of 900, the payload is min(972, 876) = 876 bytes and the rest is ignored.
    const uint32_t payloadSize = std::min(unitSize - kHeaderBytes - extension, length - 16u - extension);

    if (kind.kind != m_kind) {
        DropInner();
        IQVideoDecoder* inner = nullptr;
        ZRESULT r = ZCodecCreateVideoCodec(kind.codecNumber, &IID_IQVideoDecoder, reinterpret_cast<void**>(&inner));
        if (ZSUCCEEDED(r))
            r = inner->Init(&m_info, sizeof m_info);
        if (ZFAILED(r)) {
            if (inner) {
                inner->Uninit();
                inner->Release();
            }
            return r;
        }
        // Stored only after Init succeeded, so after a failure the next unit tries again.
        m_inner = inner;
        m_kind = kind.kind;
    }
    CodecInputData payload{};
    payload.tag = kTagVideoDecoder;
    payload.data = unit + kHeaderBytes + extension;
    payload.size = int32_t(payloadSize);
    const ZRESULT r = m_inner->Decode(&payload, sizeof payload);
    if (r == ZCOM_S_OK)
        std::memcpy(&m_output, m_inner->GetOutput(), sizeof m_output);
    else if (r == ZCOM_S_FALSE)
        ClearRecord(m_output);
    return r;
}

ZRESULT CVideoDecoder::Flush(CodecOutputCallback callback, void* context)
{
    if (!m_inner)
        return ZCOM_E_FAIL;
    return m_inner->Flush(callback, context);
}

} // namespace zcodec::vivotek
