// Shared bases of the libzcodec classes: the per-kind implementation bases
// that hold the codec number and type, record checks, GetFormat, and the
// interface-map line every class repeats.
#pragma once

#include <zcodec/zcodec.h>
#include <zcom/zcom_object.h>

#include <cstring>
#include <type_traits>
#include <utility>

namespace zcodec {

// Codec number and type of a class; the destructor follows the interface's
// last slot.
template <class I> class CQCodecImpl : public I {
public:
    int32_t GetCodecId() override { return m_codecNumber; }
    int32_t GetCodecType() override { return m_codecType; }
    virtual ~CQCodecImpl() = default;

protected:
    CQCodecImpl(int32_t number, int32_t type) noexcept : m_codecNumber(number), m_codecType(type) {}
    int32_t m_codecNumber;
    int32_t m_codecType;
};

class CQAudioDecoderImpl : public CQCodecImpl<IQAudioDecoder> {
protected:
    using CQCodecImpl::CQCodecImpl;
};
class CQAudioEncoderImpl : public CQCodecImpl<IQAudioEncoder> {
protected:
    using CQCodecImpl::CQCodecImpl;
};
class CQVideoDecoderImpl : public CQCodecImpl<IQVideoDecoder> {
public:
    ZRESULT GetImageSize(const uint8_t*, uint64_t, int32_t*, int32_t*) override { return ZCOM_E_NOTSUPPORTED; }

protected:
    using CQCodecImpl::CQCodecImpl;
};
class CQVideoEncoderImpl : public CQCodecImpl<IQVideoEncoder> {
protected:
    using CQCodecImpl::CQCodecImpl;
};

// Checks a record passed in: null, then tag and exact size.
template <class R> ZRESULT CheckRecord(const void* record, uint64_t size, int32_t tag) noexcept
{
    if (!record)
        return ZCOM_E_POINTER;
    if (size != sizeof(R))
        return ZCOM_E_INVALIDARG;
    int32_t t;
    std::memcpy(&t, record, sizeof t);
    return t == tag ? ZCOM_S_OK : ZCOM_E_INVALIDARG;
}

// A checked copy of a record passed in.
template <class R> ZRESULT ReadRecord(const void* record, uint64_t size, int32_t tag, R* out) noexcept
{
    if (ZRESULT r = CheckRecord<R>(record, size, tag); ZFAILED(r))
        return r;
    std::memcpy(out, record, sizeof(R));
    return ZCOM_S_OK;
}

// A Decode input: the record, then its bytes (non-null, non-empty).
inline ZRESULT ReadUnit(const void* input, uint64_t size, int32_t tag, CodecInputData* out) noexcept
{
    if (ZRESULT r = ReadRecord(input, size, tag, out); ZFAILED(r))
        return r;
    if (!out->data)
        return ZCOM_E_POINTER;
    return out->size > 0 ? ZCOM_S_OK : ZCOM_E_INVALIDARG;
}

// Plane order 4: planes and line sizes 1 and 2 trade places.
inline void SwapChroma(VideoOutputFrame& f) noexcept
{
    std::swap(f.planes[1], f.planes[2]);
    std::swap(f.lineSizes[1], f.lineSizes[2]);
}

// A record reset to its tag with all other bytes zero.
template <class R> R EmptyRecord(int32_t tag) noexcept
{
    static_assert(std::is_trivially_copyable_v<R>);
    R r;
    std::memset(&r, 0, sizeof r);
    r.tag = tag;
    return r;
}

template <class R> bool SameRecord(const R& a, const R& b) noexcept
{
    return std::memcmp(&a, &b, sizeof(R)) == 0;
}

// GetFormat: out null reports the size only.
template <class R> ZRESULT CopyFormat(const R& stored, void* out, uint64_t* size) noexcept
{
    if (!size)
        return ZCOM_E_POINTER;
    if (!out) {
        *size = sizeof(R);
        return ZCOM_S_OK;
    }
    if (*size < sizeof(R))
        return ZCOM_E_BUFFER_TOO_SMALL;
    std::memcpy(out, &stored, sizeof(R));
    *size = sizeof(R);
    return ZCOM_S_OK;
}

template <class R> void ClearRecord(R& r) noexcept
{
    std::memset(&r, 0, sizeof r);
}

} // namespace zcodec

// The single interface map of a libzcodec class.
#define ZCODEC_INTERFACE_MAP(Class, Interface)                                                                         \
    ZCOM_BEGIN_INTERFACE_MAP(Class)                                                                                    \
    ZCOM_INTERFACE_ENTRY(Interface)                                                                                    \
    ZCOM_END_INTERFACE_MAP()
