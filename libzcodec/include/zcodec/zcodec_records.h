// Records that cross the libzcodec boundary as raw memory: little-endian,
// fixed offsets, pad bytes written as zero and ignored on input. Every record
// passed in starts with its 32-bit tag and is passed with its exact size (the
// colour converter also takes a larger size and reads the first 28 bytes).
//
// Ownership of outputs: what an output record points to belongs to the codec
// object and stays valid until the next Decode, Encode, Init, Uninit or Flush on
// that object, or its final Release. A record handed to a Flush callback is
// valid only during the callback. A failed Decode/Encode clears the output
// record to zero.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zcodec {

// Record tags.
inline constexpr int32_t kTagAudioDecoder = 100; // AudioDecoderInfo, audio CodecInputData
inline constexpr int32_t kTagAudioEncoder = 150; // AudioEncoderInfo, audio CodecInputFrame
inline constexpr int32_t kTagVideoDecoder = 200; // VideoDecoderInfo, video CodecInputData
inline constexpr int32_t kTagVideoEncoder = 250; // VideoEncoderInfo, video CodecInputFrame
inline constexpr int32_t kTagJPEGEncoder = 251;  // JPEGEncoderInfo, JPEGInputFrame
inline constexpr int32_t kTagColorConverter = 300;

// Pixel format codes of the colour converter; 3 and 4 also name the plane
// order in the codec info records.
enum PixelFormatCode : int32_t {
    kPixelBGR24 = 1, // packed bytes B, G, R
    kPixelBGRA = 2,  // packed bytes B, G, R, A
    kPixelI420 = 3,  // planar 4:2:0, planes Y, U, V
    kPixelYV12 = 4,  // planar 4:2:0; the converter still reads plane 1 as U: callers reorder
    kPixelNV12 = 5,  // Y plane, interleaved U,V plane
    kPixelNV21 = 6,  // Y plane, interleaved V,U plane
    kPixelRGB24 = 7, // packed bytes R, G, B
    kPixelRGBA = 8,  // packed bytes R, G, B, A
    kPixelGray8 = 9, // 8-bit grey
};

// IQAudioDecoder::Init.
struct AudioDecoderInfo {
    int32_t tag;                 // 100
    uint16_t channels;           // of the coded stream; non-zero
    uint16_t reserved;           // stored and compared only
    int32_t sampleRate;          // Hz; non-zero
    uint16_t bitsPerCodedSample; // G.726: 2 to 5; 0 where a codec needs none
    uint16_t outChannels;        // 0 = as decoded
    int32_t outSampleRate;       // Hz, 0 = as decoded
};

// IQAudioEncoder::Init.
struct AudioEncoderInfo {
    int32_t tag;        // 150
    uint16_t channels;  // non-zero
    uint16_t reserved;  // stored and compared only
    int32_t sampleRate; // Hz; non-zero
    int32_t bitRate;    // bits per second; non-zero (G.726: code word width = bitRate / sampleRate)
};

// IQVideoDecoder::Init.
struct VideoDecoderInfo {
    int32_t tag;        // 200
    int32_t outWidth;   // 0 = as decoded
    int32_t outHeight;  // 0 = as decoded
    int32_t planeOrder; // 3: planes Y, U, V; 4: planes Y, V, U
    int32_t threads;    // decoder threads, 0 = libavcodec's choice
};

// IQVideoEncoder::Init of the FFmpeg encoders.
struct VideoEncoderInfo {
    int32_t tag; // 250
    int32_t width;
    int32_t height;
    int32_t planeOrder; // 3 or 4
    int32_t timeBaseNum;
    int32_t timeBaseDen;
    int32_t bitRate;   // bits per second
    uint16_t gopSize;  // frames from one key frame to the next
    uint16_t reserved; // stored and compared
    int32_t threads;
};

// IQVideoEncoder::Init of the JPEG encoder.
struct JPEGEncoderInfo {
    int32_t tag; // 251
    int32_t width;
    int32_t height;
    int32_t planeOrder; // 3 or 4
    uint16_t quality;   // 1-100
    uint16_t reserved;
};

// IQColorConverter::Init.
struct ColorConverterInfo {
    int32_t tag;       // 300
    int32_t srcFormat; // PixelFormatCode
    int32_t srcWidth;
    int32_t srcHeight;
    int32_t dstFormat; // PixelFormatCode
    int32_t dstWidth;
    int32_t dstHeight;
};

// Decode input: one compressed unit, read during the call only.
struct CodecInputData {
    int32_t tag; // 100 audio, 200 video
    uint32_t pad;
    const uint8_t* data;
    int32_t size;
    int32_t flags; // video: bit 0 = key frame
};

// Encode input of the FFmpeg encoders.
struct CodecInputFrame {
    int32_t tag; // 150 audio, 250 video
    uint32_t pad;
    uint8_t* planes[8];   // video: Y and chroma in the configured order; audio: plane 0 interleaved s16
    int32_t lineSizes[8]; // video: bytes per row; audio: lineSizes[0] = bytes in plane 0
};

// Encode input of the JPEG encoder.
struct JPEGInputFrame {
    int32_t tag; // 251
    uint32_t pad;
    uint8_t* planes[3];
    int32_t strides[3];
    uint32_t pad2;
};

// Output of the video decoders: always planar 4:2:0, plane 1 U for plane
// order 3, V for plane order 4.
struct VideoOutputFrame {
    int32_t width;
    int32_t height;
    uint8_t* planes[8];
    int32_t lineSizes[8];
    int32_t fullRange; // 1 = full (JPEG) range, 0 = limited
    uint32_t pad;
};

// Output of the audio decoders: interleaved samples in plane 0.
struct AudioOutputFrame {
    uint16_t channels;
    uint16_t pad;
    int32_t sampleRate;
    uint16_t bitsPerSample;
    uint16_t pad2[3];
    uint8_t* planes[8];
    int32_t lineSizes[8]; // lineSizes[0] = valid bytes in plane 0
};

// Output of the encoders: one packet (a JPEG file for the JPEG encoder).
struct CodecOutputData {
    uint8_t* data;
    int32_t size;
    uint32_t pad;
};

// Flush callback: once per drained unit, in output order, on the calling
// thread; record points to the output record of the object's kind.
using CodecOutputCallback = void (*)(void* context, const void* record);

static_assert(sizeof(AudioDecoderInfo) == 20 && offsetof(AudioDecoderInfo, channels) == 4 &&
              offsetof(AudioDecoderInfo, sampleRate) == 8 && offsetof(AudioDecoderInfo, bitsPerCodedSample) == 12 &&
              offsetof(AudioDecoderInfo, outChannels) == 14 && offsetof(AudioDecoderInfo, outSampleRate) == 16);
static_assert(sizeof(AudioEncoderInfo) == 16 && offsetof(AudioEncoderInfo, channels) == 4 &&
              offsetof(AudioEncoderInfo, sampleRate) == 8 && offsetof(AudioEncoderInfo, bitRate) == 12);
static_assert(sizeof(VideoDecoderInfo) == 20 && offsetof(VideoDecoderInfo, planeOrder) == 12 &&
              offsetof(VideoDecoderInfo, threads) == 16);
static_assert(sizeof(VideoEncoderInfo) == 36 && offsetof(VideoEncoderInfo, timeBaseNum) == 16 &&
              offsetof(VideoEncoderInfo, bitRate) == 24 && offsetof(VideoEncoderInfo, gopSize) == 28 &&
              offsetof(VideoEncoderInfo, reserved) == 30 && offsetof(VideoEncoderInfo, threads) == 32);
static_assert(sizeof(JPEGEncoderInfo) == 20 && offsetof(JPEGEncoderInfo, quality) == 16 &&
              offsetof(JPEGEncoderInfo, reserved) == 18);
static_assert(sizeof(ColorConverterInfo) == 28 && offsetof(ColorConverterInfo, dstFormat) == 16 &&
              offsetof(ColorConverterInfo, dstHeight) == 24);
static_assert(sizeof(CodecInputData) == 24 && offsetof(CodecInputData, data) == 8 &&
              offsetof(CodecInputData, size) == 16 && offsetof(CodecInputData, flags) == 20);
static_assert(sizeof(CodecInputFrame) == 104 && offsetof(CodecInputFrame, planes) == 8 &&
              offsetof(CodecInputFrame, lineSizes) == 72);
static_assert(sizeof(JPEGInputFrame) == 48 && offsetof(JPEGInputFrame, planes) == 8 &&
              offsetof(JPEGInputFrame, strides) == 32);
static_assert(sizeof(VideoOutputFrame) == 112 && offsetof(VideoOutputFrame, planes) == 8 &&
              offsetof(VideoOutputFrame, lineSizes) == 72 && offsetof(VideoOutputFrame, fullRange) == 104);
static_assert(sizeof(AudioOutputFrame) == 112 && offsetof(AudioOutputFrame, sampleRate) == 4 &&
              offsetof(AudioOutputFrame, bitsPerSample) == 8 && offsetof(AudioOutputFrame, planes) == 16 &&
              offsetof(AudioOutputFrame, lineSizes) == 80);
static_assert(sizeof(CodecOutputData) == 16 && offsetof(CodecOutputData, size) == 8);

} // namespace zcodec
