// Result codes of libzcodec. The generic 0xD100xxxx codes come from
// <zcom/result_codes.h>; what each one means for a codec object:
//   0 ZCOM_S_OK                   success
//   1 ZCOM_S_FALSE                Init with the info already in force; Decode/Encode
//                                 took the input but has no output yet
//   0xD1000001 ZCODEC_E_UNSUPPORTED_PICTURE  JPEG colour space or chroma layout refused
//   0xD1000002 ZCOM_E_OUTOFMEMORY object, frame or buffer allocation failed
//   0xD1000003 ZCOM_E_INVALIDARG  wrong tag or size, required field zero or out of
//                                 range, unknown format code, input not matching the
//                                 configured format
//   0xD1000004 ZCOM_E_NOINTERFACE QueryInterface: not offered
//   0xD1000005 ZCOM_E_POINTER     null pointer argument
//   0xD1000008 ZCOM_E_FAILED      a codec, scaler or resampler call failed, or a
//                                 scaler gave another number of rows than asked
//   0xD100000A ZCOM_E_NOTSUPPORTED  no decoder/encoder in the FFmpeg build, no scaler
//                                 or resampler context, or not offered by this class
//   0xD100000B ZCOM_E_BUFFER_TOO_SMALL  GetFormat buffer too small
//   0xD100000C ZCOM_E_CLASS_NOT_AVAILABLE  unknown class id or codec number
//   0xD100FFFF ZCOM_E_FAIL        wrong state (not initialised)
// plus the three codes below. Success rule: a result is a success when it is
// not negative.
#pragma once

#include <zcom/result_codes.h>

inline constexpr ZRESULT ZCODEC_E_UNSUPPORTED_PICTURE = ZCOM_CODE(0xD1000001); // JPEG colour space or subsampling
inline constexpr ZRESULT ZCODEC_E_CODEC_NOT_AVAILABLE =
    ZCOM_CODE(0xD1010001);                                               // decoder/encoder or handle missing at Init
inline constexpr ZRESULT ZCODEC_E_DECODE_FAILED = ZCOM_CODE(0xD1010002); // decoding failed
inline constexpr ZRESULT ZCODEC_E_ENCODE_FAILED =
    ZCOM_CODE(0xD1010003); // encoding failed; video encoder missing at Init

namespace zcodec {
// Short name of a libzcodec code for logs, or nullptr (then log "0x%08x").
inline const char* ResultName(ZRESULT r) noexcept
{
    switch (static_cast<uint32_t>(r)) {
    case 0xD1000001u: return "E_UNSUPPORTED_PICTURE";
    case 0xD1010001u: return "E_CODEC_NOT_AVAILABLE";
    case 0xD1010002u: return "E_DECODE_FAILED";
    case 0xD1010003u: return "E_ENCODE_FAILED";
    default: return zcom::ResultName(r);
    }
}
} // namespace zcodec
