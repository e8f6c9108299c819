// The colour converter and the ten resizers.
#pragma once

#include "codecbase.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace zcodec::ffmpeg {

// Pixel layout and size conversion through libswscale with point sampling.
class CColorConverter : public zcom::CObjectRoot<zcom::CSingleThreadModel>, public IQColorConverter {
public:
    ZRESULT Init(const void* info, uint64_t size) override;
    void Uninit() override;
    // Needs a scaler from Init and returns ZCOM_E_FAIL without one.
    ZRESULT SetColorspace(int32_t colorspace, int32_t srcRange, int32_t dstRange, int32_t brightness, int32_t contrast,
                          int32_t saturation) override;
    ZRESULT Convert(const uint8_t* const srcPlanes[], const int32_t srcStrides[], uint8_t* const dstPlanes[],
                    const int32_t dstStrides[]) override;
    virtual ~CColorConverter() = default;
    // The destructor is defaulted and frees nothing, so the scaler is released through Uninit
    // alone: by the caller or by this hook. Uninit tolerates a second run, so both may happen.
    void FinalRelease() { Uninit(); }
    ZCODEC_INTERFACE_MAP(CColorConverter, IQColorConverter)

private:
    // The value -1 equals AV_PIX_FMT_NONE, so an unset format can't match one that Init has
    // accepted. Kept as int and cast back to AVPixelFormat in Convert.
    int m_srcFormat = -1;
    int m_srcWidth = 0, m_srcHeight = 0;
    int m_dstFormat = -1;
    int m_dstWidth = 0, m_dstHeight = 0;
    // Owned by this object. Non-null means that Init succeeded and that the formats and sizes
    // above describe this scaler.
    SwsContext* m_scaler = nullptr;
    // No method changes it, which is why Init can leave it out when it compares the old set-up
    // with the new one.
    int m_scaleFlags = SWS_POINT;
};

// libswscale resizer of one-buffer pictures (planar 4:2:0 or NV12).
class CVideoResizerImpl : public IQVideoResizer {
public:
    int32_t GetType() override { return m_type; }
    // Works from its arguments alone, so it can be called before Init to size the buffers.
    uint32_t GetBufferSize(int32_t width, int32_t height) override;
    ZRESULT Init(int32_t srcWidth, int32_t srcHeight, int32_t srcStride, int32_t dstWidth, int32_t dstHeight,
                 int32_t dstStride) override;
    ZRESULT Resize(const uint8_t* src, uint8_t* dst) override;
    // Frees the scaler here, unlike the converter, so the classes derived from this one need no
    // release hook of their own.
    virtual ~CVideoResizerImpl();

protected:
    // Protected because the format has to come from a concrete class. It is fixed for the object's
    // life and decides between the two-plane and the three-plane layout in Init and Resize.
    CVideoResizerImpl(int32_t type, AVPixelFormat format) noexcept : m_type(type), m_format(format) {}

private:
    // Reported by GetType and not used in the scaling. Across the resizers, 0, 1 and 2 stand for
    // the libswscale YUV420, YV12 and NV12 kinds, and 3 and 4 for the libyuv YUV420 and YV12
    // kinds.
    int32_t m_type;
    AVPixelFormat m_format;
    // Written together by Init: all set on success, all zero when no scaler could be made. Resize
    // reads the pitches and heights to find the planes.
    int32_t m_srcWidth = 0, m_srcHeight = 0, m_srcStride = 0;
    int32_t m_dstWidth = 0, m_dstHeight = 0, m_dstStride = 0;
    SwsContext* m_scaler = nullptr;
    int m_scaleFlags = SWS_FAST_BILINEAR;
};

// libswscale resizer of plane arrays.
class CVideoResizer2Impl : public IQVideoResizer2 {
public:
    int32_t GetType() override { return m_type; }
    ZRESULT Init(int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight) override;
    ZRESULT Resize(const uint8_t* const srcPlanes[], const int32_t srcStrides[], uint8_t* const dstPlanes[],
                   const int32_t dstStrides[]) override;
    // Releases the scaler that Init created; sws_freeContext accepts null, so an object that was
    // never initialised is fine too.
    virtual ~CVideoResizer2Impl();

protected:
    CVideoResizer2Impl(int32_t type, AVPixelFormat format) noexcept : m_type(type), m_format(format) {}

private:
    int32_t m_type;
    AVPixelFormat m_format;
    // There are no pitches among the stored values because Resize receives them with the planes.
    // Resize itself needs only the heights, as the scaler already knows the widths.
    int32_t m_srcWidth = 0, m_srcHeight = 0, m_dstWidth = 0, m_dstHeight = 0;
    SwsContext* m_scaler = nullptr;
    int m_scaleFlags = SWS_FAST_BILINEAR;
};

// Only binds a type number and a pixel format to the shared implementation. The libyuv namespace
// below has a class of the same name, so code that uses both must qualify it.
class CYUV420VideoResizer : public zcom::CObjectRoot<zcom::CSingleThreadModel>, public CVideoResizerImpl {
public:
    CYUV420VideoResizer() noexcept : CVideoResizerImpl(0, AV_PIX_FMT_YUV420P) {}
    ZCODEC_INTERFACE_MAP(CYUV420VideoResizer, IQVideoResizer)
};
class CNV12VideoResizer : public zcom::CObjectRoot<zcom::CSingleThreadModel>, public CVideoResizerImpl {
public:
    // The format given here is what makes the shared code use two planes and the NV12 layout
    // rules.
    CNV12VideoResizer() noexcept : CVideoResizerImpl(2, AV_PIX_FMT_NV12) {}
    ZCODEC_INTERFACE_MAP(CNV12VideoResizer, IQVideoResizer)
};
class CYUV420VideoResizer2 : public zcom::CObjectRoot<zcom::CSingleThreadModel>, public CVideoResizer2Impl {
public:
    CYUV420VideoResizer2() noexcept : CVideoResizer2Impl(0, AV_PIX_FMT_YUV420P) {}
    ZCODEC_INTERFACE_MAP(CYUV420VideoResizer2, IQVideoResizer2)
};
class CNV12VideoResizer2 : public zcom::CObjectRoot<zcom::CSingleThreadModel>, public CVideoResizer2Impl {
public:
    CNV12VideoResizer2() noexcept : CVideoResizer2Impl(2, AV_PIX_FMT_NV12) {}
    ZCODEC_INTERFACE_MAP(CNV12VideoResizer2, IQVideoResizer2)
};

// YV12 pictures scale exactly as 4:2:0 ones (both chroma planes are treated
// alike), so these forward to an embedded 4:2:0 resizer.
class CYV12VideoResizer : public zcom::CObjectRoot<zcom::CSingleThreadModel>, public IQVideoResizer {
public:
    // Answered here and not forwarded, because the embedded resizer would report its own type, 0.
    int32_t GetType() override { return 1; }
    uint32_t GetBufferSize(int32_t w, int32_t h) override { return m_inner.GetBufferSize(w, h); }
    ZRESULT Init(int32_t sw, int32_t sh, int32_t ss, int32_t dw, int32_t dh, int32_t ds) override
    {
        // The size and pitch checks and their error codes are those of the embedded resizer, which
        // also holds all the state.
        return m_inner.Init(sw, sh, ss, dw, dh, ds);
    }
    ZRESULT Resize(const uint8_t* src, uint8_t* dst) override { return m_inner.Resize(src, dst); }
    virtual ~CYV12VideoResizer() = default;
    ZCODEC_INTERFACE_MAP(CYV12VideoResizer, IQVideoResizer)

private:
    // A direct member, so it lives exactly as long as this object and its destructor frees the
    // scaler.
    zcom::CComObjectStack<CYUV420VideoResizer> m_inner;
};
class CYV12VideoResizer2 : public zcom::CObjectRoot<zcom::CSingleThreadModel>, public IQVideoResizer2 {
public:
    int32_t GetType() override { return 1; }
    ZRESULT Init(int32_t sw, int32_t sh, int32_t dw, int32_t dh) override { return m_inner.Init(sw, sh, dw, dh); }
    ZRESULT Resize(const uint8_t* const sp[], const int32_t ss[], uint8_t* const dp[], const int32_t ds[]) override
    {
        // Plane order does not matter as long as source and destination agree: entry 1 is scaled
        // into entry 1 and entry 2 into entry 2.
        return m_inner.Resize(sp, ss, dp, ds);
    }
    virtual ~CYV12VideoResizer2() = default;
    ZCODEC_INTERFACE_MAP(CYV12VideoResizer2, IQVideoResizer2)

private:
    zcom::CComObjectStack<CYUV420VideoResizer2> m_inner;
};

} // namespace zcodec::ffmpeg

namespace zcodec::libyuv {

// libyuv resizers: no state beyond the stored sizes, bilinear filter.
class CVideoResizerImpl : public IQVideoResizer {
public:
    int32_t GetType() override { return m_type; }
    uint32_t GetBufferSize(int32_t width, int32_t height) override;
    ZRESULT Init(int32_t srcWidth, int32_t srcHeight, int32_t srcStride, int32_t dstWidth, int32_t dstHeight,
                 int32_t dstStride) override;
    ZRESULT Resize(const uint8_t* src, uint8_t* dst) override;
    virtual ~CVideoResizerImpl() = default;

protected:
    // Takes no pixel format, since Resize makes the same three-plane call for both kinds; the type
    // changes only what GetType reports.
    explicit CVideoResizerImpl(int32_t type) noexcept : m_type(type) {}

private:
    int32_t m_type;
    // Zero until Init succeeds. A refused Init leaves the earlier values in force, as they are
    // assigned after the checks.
    int32_t m_srcWidth = 0, m_srcHeight = 0, m_srcStride = 0;
    int32_t m_dstWidth = 0, m_dstHeight = 0, m_dstStride = 0;
};

class CVideoResizer2Impl : public IQVideoResizer2 {
public:
    int32_t GetType() override { return m_type; }
    ZRESULT Init(int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight) override;
    ZRESULT Resize(const uint8_t* const srcPlanes[], const int32_t srcStrides[], uint8_t* const dstPlanes[],
                   const int32_t dstStrides[]) override;
    virtual ~CVideoResizer2Impl() = default;

protected:
    explicit CVideoResizer2Impl(int32_t type) noexcept : m_type(type) {}

private:
    int32_t m_type;
    // All that is kept between calls; planes and pitches belong to the caller and are used only
    // during Resize.
    int32_t m_srcWidth = 0, m_srcHeight = 0, m_dstWidth = 0, m_dstHeight = 0;
};

// Defines a complete class from a name, an implementation base, the interface it exposes and the
// type number. Impl must derive from Interface and have a constructor that takes the type alone.
#define ZCODEC_YUV_RESIZER(Name, Impl, Interface, type)                                                                \
    class Name : public zcom::CObjectRoot<zcom::CSingleThreadModel>, public Impl {                                     \
    public:                                                                                                            \
        Name() noexcept : Impl(type) {}                                                                                \
        ZCODEC_INTERFACE_MAP(Name, Interface)                                                                          \
    };
// Numbering goes on from the libswscale resizers, so GetType also tells which library does the
// work. YUV420 is 3 and YV12 is 4 in both the one-buffer and the plane-array form.
ZCODEC_YUV_RESIZER(CYUV420VideoResizer, CVideoResizerImpl, IQVideoResizer, 3)
ZCODEC_YUV_RESIZER(CYV12VideoResizer, CVideoResizerImpl, IQVideoResizer, 4)
ZCODEC_YUV_RESIZER(CYUV420VideoResizer2, CVideoResizer2Impl, IQVideoResizer2, 3)
ZCODEC_YUV_RESIZER(CYV12VideoResizer2, CVideoResizer2Impl, IQVideoResizer2, 4)

} // namespace zcodec::libyuv
