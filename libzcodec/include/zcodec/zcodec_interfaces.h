// Interfaces of the libzcodec objects, in slot order. Each object offers
// exactly one of them besides IQUnknown, behind one table of operations, so
// the pointer handed out for IID_IQUnknown may be used as that interface.
// Objects are single-threaded: callers serialise all calls on one object.
//
// Common contract of the codec operations:
// - Init checks null info (0xD1000005), then tag and exact size, then the
//   required fields (0xD1000003). The record already in force gives 1 and
//   changes nothing; a failed Init leaves the object not initialised.
// - Decode/Encode check null input, then tag, size and fields, then the
//   state (0xD100FFFF when not initialised).
// - GetFormat(out, size): *size must hold the room in out; out null only sets
//   *size to the record size; room below the record gives 0xD100000B.
// - GetCodecId/GetCodecType work in every state.
// - Flush(callback, context) drains delayed output through the callback on
//   the calling thread (a null callback discards); 0xD100FFFF when not
//   initialised.
#pragma once

#include "zcodec_records.h"

#include <zcom/iqunknown.h>

namespace zcodec {

struct IQVideoDecoder : IQUnknown {
    ZCOM_INTERFACE_ID("03834022-4488-430B-96E3-6D00860FC8C3");
    virtual ZRESULT Init(const void* info, uint64_t size) = 0; // VideoDecoderInfo
    virtual void Uninit() = 0;
    virtual ZRESULT GetFormat(void* out, uint64_t* size) = 0;
    virtual int32_t GetCodecId() = 0;
    virtual int32_t GetCodecType() = 0;
    // Only the JPEG decoder reads a picture size; the others give 0xD100000A.
    virtual ZRESULT GetImageSize(const uint8_t* data, uint64_t size, int32_t* width, int32_t* height) = 0;
    virtual ZRESULT Decode(const void* input, uint64_t size) = 0; // CodecInputData, tag 200
    virtual const VideoOutputFrame* GetOutput() = 0;
    virtual ZRESULT Flush(CodecOutputCallback callback, void* context) = 0; // VideoOutputFrame records

protected:
    ~IQVideoDecoder() = default;
};

struct IQVideoEncoder : IQUnknown {
    ZCOM_INTERFACE_ID("65C54193-C245-401C-A4FF-6493AF03F45D");
    virtual ZRESULT Init(const void* info, uint64_t size) = 0; // VideoEncoderInfo or JPEGEncoderInfo
    virtual void Uninit() = 0;
    virtual ZRESULT GetFormat(void* out, uint64_t* size) = 0;
    virtual int32_t GetCodecId() = 0;
    virtual int32_t GetCodecType() = 0;
    virtual ZRESULT Encode(const void* input, uint64_t size) = 0; // CodecInputFrame tag 250 or JPEGInputFrame
    virtual const CodecOutputData* GetOutput() = 0;
    virtual ZRESULT Flush(CodecOutputCallback callback, void* context) = 0; // CodecOutputData records

protected:
    ~IQVideoEncoder() = default;
};

struct IQAudioDecoder : IQUnknown {
    ZCOM_INTERFACE_ID("593BC559-E690-40D4-A441-2C0EFF808EC9");
    virtual ZRESULT Init(const void* info, uint64_t size) = 0; // AudioDecoderInfo
    virtual void Uninit() = 0;
    virtual ZRESULT GetFormat(void* out, uint64_t* size) = 0;
    virtual int32_t GetCodecId() = 0;
    virtual int32_t GetCodecType() = 0;
    virtual ZRESULT Decode(const void* input, uint64_t size) = 0; // CodecInputData, tag 100
    virtual const AudioOutputFrame* GetOutput() = 0;
    virtual ZRESULT Flush(CodecOutputCallback callback, void* context) = 0; // AudioOutputFrame records

protected:
    ~IQAudioDecoder() = default;
};

struct IQAudioEncoder : IQUnknown {
    ZCOM_INTERFACE_ID("D9E14160-D112-4FA0-9ECE-E05B867F0376");
    virtual ZRESULT Init(const void* info, uint64_t size) = 0; // AudioEncoderInfo
    virtual void Uninit() = 0;
    virtual ZRESULT GetFormat(void* out, uint64_t* size) = 0;
    virtual int32_t GetCodecId() = 0;
    virtual int32_t GetCodecType() = 0;
    // CodecInputFrame tag 150: plane 0 interleaved s16, lineSizes[0] its bytes.
    // 0 exactly when GetOutput holds a packet for this call.
    virtual ZRESULT Encode(const void* input, uint64_t size) = 0;
    virtual const CodecOutputData* GetOutput() = 0;
    virtual ZRESULT Flush(CodecOutputCallback callback, void* context) = 0; // CodecOutputData records

protected:
    ~IQAudioEncoder() = default;
};

// Pixel layout and size conversion of one picture per call (libswscale, point
// sampling).
struct IQColorConverter : IQUnknown {
    ZCOM_INTERFACE_ID("A7B3C4D5-E6F7-4890-AB12-CD34EF567890");
    virtual ZRESULT Init(const void* info, uint64_t size) = 0; // ColorConverterInfo, size >= 28
    virtual void Uninit() = 0;
    // colorspace: libswscale colour-space number (1 BT.709, 5 BT.601); ranges:
    // 2 = full, anything else limited; brightness, contrast, saturation in
    // libswscale's 16.16 fixed point.
    virtual ZRESULT SetColorspace(int32_t colorspace, int32_t srcRange, int32_t dstRange, int32_t brightness,
                                  int32_t contrast, int32_t saturation) = 0;
    virtual ZRESULT Convert(const uint8_t* const srcPlanes[], const int32_t srcStrides[], uint8_t* const dstPlanes[],
                            const int32_t dstStrides[]) = 0;

protected:
    ~IQColorConverter() = default;
};

// Resizer of 4:2:0 or NV12 pictures held in one buffer: Y plane at 0 with pitch
// s; planar chroma at s*h and s*h + s*h/4 with pitch s/2; NV12 chroma at s*h
// with pitch s.
struct IQVideoResizer : IQUnknown {
    ZCOM_INTERFACE_ID("459AF6D6-F672-48A3-8892-CA5C68927257");
    virtual int32_t GetType() = 0;
    // Bytes of a 4:2:0 picture whose pitch is its width.
    virtual uint32_t GetBufferSize(int32_t width, int32_t height) = 0;
    virtual ZRESULT Init(int32_t srcWidth, int32_t srcHeight, int32_t srcStride, int32_t dstWidth, int32_t dstHeight,
                         int32_t dstStride) = 0;
    virtual ZRESULT Resize(const uint8_t* src, uint8_t* dst) = 0;

protected:
    ~IQVideoResizer() = default;
};

// Resizer with planes and pitches given as arrays (plane 0 luma).
struct IQVideoResizer2 : IQUnknown {
    ZCOM_INTERFACE_ID("3CB9C778-0CCB-4993-BCF4-F4DA684D1166");
    virtual int32_t GetType() = 0;
    virtual ZRESULT Init(int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight) = 0;
    virtual ZRESULT Resize(const uint8_t* const srcPlanes[], const int32_t srcStrides[], uint8_t* const dstPlanes[],
                           const int32_t dstStrides[]) = 0;

protected:
    ~IQVideoResizer2() = default;
};

inline constexpr ZIID IID_IQVideoDecoder = IQVideoDecoder::kIid;
inline constexpr ZIID IID_IQVideoEncoder = IQVideoEncoder::kIid;
inline constexpr ZIID IID_IQAudioDecoder = IQAudioDecoder::kIid;
inline constexpr ZIID IID_IQAudioEncoder = IQAudioEncoder::kIid;
inline constexpr ZIID IID_IQColorConverter = IQColorConverter::kIid;
inline constexpr ZIID IID_IQVideoResizer = IQVideoResizer::kIid;
inline constexpr ZIID IID_IQVideoResizer2 = IQVideoResizer2::kIid;

} // namespace zcodec
