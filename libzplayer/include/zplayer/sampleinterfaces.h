// Media samples: the reference-counted objects in which the engine hands one
// unit of media (a compressed packet, a decoded audio frame, or a decoded
// video frame in system memory or on a hardware surface) to its client.
#pragma once

#include <zcom/iqunknown.h>
#include <zplayer/playerframeinfo.h>

#include <cstdint>

namespace zplayer {

// Sample types (GetSampleType).
enum MediaSampleType : int32_t {
    MEDIA_SAMPLE_SOFTWARE = 0,
    MEDIA_SAMPLE_DXVA2 = 1,
    MEDIA_SAMPLE_QSV = 7,
    MEDIA_SAMPLE_D3D11 = 8,
    MEDIA_SAMPLE_CUDA = 9,
    MEDIA_SAMPLE_DRM = 10,
    MEDIA_SAMPLE_PACKET = 11,
};

// Numbered values of a sample.
enum MediaSampleValueId : int32_t {
    SAMPLE_VALUE_NONE = 25000,               // not a value
    SAMPLE_VALUE_TIME_RANGE = 25001,         // 16 bytes: int64 begin, int64 end (ms)
    SAMPLE_VALUE_SCHEDULE = 25002,           // 24 bytes: three int64
    SAMPLE_VALUE_FISHEYE = 25003,            // 8 bytes: int32 fisheye type, uint32 mount type
    SAMPLE_VALUE_FRAME_FLAGS = 25004,        // 4 bytes
    SAMPLE_VALUE_COLOR_SPACE = 25005,        // 4 bytes (AVColorSpace numbering)
    SAMPLE_VALUE_COLOR_RANGE = 25006,        // 4 bytes (AVColorRange numbering)
    SAMPLE_VALUE_AVFRAME = 25007,            // 8 bytes, read only: AVFrame*
    SAMPLE_VALUE_DXVA2_SURFACE_DESC = 25008, // 12 bytes, read only, DXVA2 samples
    SAMPLE_VALUE_D3D11_TEXTURE_DESC = 25009, // 12 bytes, read only, Direct3D 11 samples
    SAMPLE_VALUE_FRAME_RECORD = 25010,       // 68 bytes: a second VideoSampleInfo slot
};

#pragma pack(push, 1)
// Plane pointers and 32-bit strides of a sample (for packets: the data
// pointer and the byte count).
struct MediaSampleData {
    uint8_t** planes;
    int32_t* strides;
};

struct SurfaceDescRef {
    uint32_t size;
    void* desc;
};
#pragma pack(pop)
static_assert(sizeof(MediaSampleData) == 16);
static_assert(sizeof(SurfaceDescRef) == 12);

struct IQMediaSample : IQUnknown {
    ZCOM_INTERFACE_ID("80FD2625-4D46-4630-A9B8-3A9554DF04B0");

    virtual ZRESULT SetValue(int32_t id, const void* data, uint32_t size) = 0;
    virtual ZRESULT GetValue(int32_t id, void* data, uint32_t size) = 0;
    // Copies values 25001-25006 and 25010 of another sample (its missing
    // values arrive as defaults). Null source ZCOM_E_POINTER.
    virtual ZRESULT CopyValuesFrom(IQMediaSample* source) = 0;
    virtual void SetSampleType(int32_t type) = 0;
    virtual int32_t GetSampleType() = 0;
    virtual void SetFrameInfo(const VideoSampleInfo* info) = 0;
    // Valid while the caller holds the sample.
    virtual const VideoSampleInfo* GetFrameInfo() = 0;
    virtual void SetSampleData(const MediaSampleData* data) = 0;
    virtual const MediaSampleData* GetSampleData() = 0;

protected:
    ~IQMediaSample() = default;
};

struct IQMediaSample2 : IQMediaSample {
    ZCOM_INTERFACE_ID("4C5C6E77-2C41-4529-B77C-0DB52FE2041E");

    // A new system-memory sample of the given size and format (0 keeps the
    // frame's), or this sample itself when nothing would change.
    virtual ZRESULT Scale(uint32_t width, uint32_t height, int32_t format, const ZIID* iid, void** out) = 0;
    virtual ZRESULT Scale(uint32_t width, uint32_t height, const ZIID* iid, void** out) = 0;
    virtual ZRESULT Scale(uint32_t width, uint32_t height, IQMediaSample** out) = 0;
    // A system-memory copy of the sample.
    virtual ZRESULT TransferTo(const ZIID* iid, void** out) = 0;
    virtual ZRESULT TransferTo(IQMediaSample** out) = 0;

protected:
    ~IQMediaSample2() = default;
};

// Marker interfaces: only the IQUnknown operations, acting on the whole
// sample, so a reader can ask a sample for its hardware kind.
struct IQDXVA2DX9MediaSample : IQUnknown {
    ZCOM_INTERFACE_ID("66C35F81-227F-4FAD-8AE3-9A6BC3FDDF1D");

protected:
    ~IQDXVA2DX9MediaSample() = default;
};
struct IQDRMMediaSample : IQUnknown {
    ZCOM_INTERFACE_ID("1B73DDA5-0EB5-458E-945B-5714C06A31A5");

protected:
    ~IQDRMMediaSample() = default;
};
struct IQQSVMediaSample : IQUnknown {
    ZCOM_INTERFACE_ID("0F9E51ED-8B33-42E5-AE07-70B7C85BF432");

protected:
    ~IQQSVMediaSample() = default;
};

inline constexpr ZIID IID_IQMediaSample = IQMediaSample::kIid;
inline constexpr ZIID IID_IQMediaSample2 = IQMediaSample2::kIid;

} // namespace zplayer
