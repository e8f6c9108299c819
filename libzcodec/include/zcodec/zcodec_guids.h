// Class ids of libzcodec, in the order ZCodecCreateInstance searches them.
#pragma once

#include <zcom/zcom_types.h>

namespace zcodec {

// constexpr makes MakeGuid run at compile time, and inline gives each id a single address across
// the program, so callers can pass &CLSID_... to the factory or keep it in a table, as the bench
// does. The value is the contract with callers already built: changing one makes their lookup
// miss.
inline constexpr ZCLSID CLSID_AACAudioDecoder = zcom::MakeGuid("D51AB0A7-9F49-4220-BCAE-A3EC79055E28");
inline constexpr ZCLSID CLSID_G711MulawAudioDecoder = zcom::MakeGuid("EDBDDDE9-9317-48CB-B216-D1F6D374952B");
inline constexpr ZCLSID CLSID_G711AlawAudioDecoder = zcom::MakeGuid("4F6E9F20-230E-4ADF-814F-ED812100BDA3");
// The two G.726 decoders have separate ids for LE and BE, while the encoder ids further down
// include BE alone.
inline constexpr ZCLSID CLSID_G726LEAudioDecoder = zcom::MakeGuid("33136730-46FD-43D3-9DF6-271487DBA0AF");
inline constexpr ZCLSID CLSID_G726BEAudioDecoder = zcom::MakeGuid("71515214-D57A-41FC-A60D-2B5BFE5A5A66");
inline constexpr ZCLSID CLSID_AACAudioEncoder = zcom::MakeGuid("3B10BF82-2D18-4B23-B85A-293806110FBB");
inline constexpr ZCLSID CLSID_G711MulawAudioEncoder = zcom::MakeGuid("3A473EEC-DC67-4AA7-A2C6-28FAE524F574");
inline constexpr ZCLSID CLSID_G711AlawAudioEncoder = zcom::MakeGuid("53C5F52F-7BE8-4624-AEBF-788A0FAD8BED");
inline constexpr ZCLSID CLSID_G726BEAudioEncoder = zcom::MakeGuid("60DA6B46-340A-4723-BAB9-770DBD66DE35");
// These decoder ids come after the audio encoders, so position does not tell the kind of a class.
inline constexpr ZCLSID CLSID_PCMS16LEAudioDecoder = zcom::MakeGuid("116FB4F8-0D8B-428A-A242-320BE96E8A1F");
inline constexpr ZCLSID CLSID_PCMS16BEAudioDecoder = zcom::MakeGuid("22D0050D-44C1-4BD4-8136-DB2CA98F761D");
inline constexpr ZCLSID CLSID_H264VideoDecoder = zcom::MakeGuid("9E1EBEEE-CBC9-4432-91EF-2FCB9FA0201F");
inline constexpr ZCLSID CLSID_MPEG4VideoDecoder = zcom::MakeGuid("AF76F4A9-C5F1-4598-BD78-39FCF2420731");
inline constexpr ZCLSID CLSID_MJPEGVideoDecoder = zcom::MakeGuid("26F5D55F-C12A-4987-B769-1313B27C2637");
inline constexpr ZCLSID CLSID_H265VideoDecoder = zcom::MakeGuid("C039AECD-0223-444A-A775-11EE6149B6FA");
inline constexpr ZCLSID CLSID_MXPEGVideoDecoder = zcom::MakeGuid("102710F2-F714-4B1C-9121-19C373707873");
inline constexpr ZCLSID CLSID_MJPEGVideoEncoder = zcom::MakeGuid("F0AED0E0-2BC4-4DF0-8805-92AA4F29F1FC");
inline constexpr ZCLSID CLSID_MPEG4VideoEncoder = zcom::MakeGuid("6B1809EF-756C-4396-941E-139C4ADE40C8");
inline constexpr ZCLSID CLSID_H264VideoEncoder = zcom::MakeGuid("303D10F0-01D3-420F-A7E4-7222B008485B");
inline constexpr ZCLSID CLSID_H265VideoEncoder = zcom::MakeGuid("FF02E033-87CE-4866-8084-290D130A2E9E");
// JPEG has ids of its own, apart from the MJPEG pair above. The JPEG encoder's Init takes a
// JPEGEncoderInfo with tag 251, where the FFmpeg encoders take a VideoEncoderInfo with tag 250, so
// the ids cannot be swapped without changing the record too.
inline constexpr ZCLSID CLSID_JPEGDecoder = zcom::MakeGuid("55FB864B-7CB6-4712-814D-1F83E5E2AA38");
inline constexpr ZCLSID CLSID_JPEGEncoder = zcom::MakeGuid("BC2F2AA4-470E-4C2D-82AD-BFC0DF8E9681");
inline constexpr ZCLSID CLSID_VivotekVideoDecoder = zcom::MakeGuid("99707872-3AA4-445E-BD58-C72257839D87");
// The bench asks this group for IQVideoResizer, whose pictures lie in one buffer with plane
// positions worked out from pitch and height.
inline constexpr ZCLSID CLSID_FFYUV420VideoResizer = zcom::MakeGuid("440CB065-86D9-49CC-9C20-02299942909D");
inline constexpr ZCLSID CLSID_FFYV12VideoResizer = zcom::MakeGuid("8F897564-5398-4E28-A123-F19E8C94ADB0");
inline constexpr ZCLSID CLSID_FFNV12VideoResizer = zcom::MakeGuid("DFE768CB-FE82-4C48-9DEE-C66DAFDB6347");
inline constexpr ZCLSID CLSID_YUVYUV420VideoResizer = zcom::MakeGuid("E6C36517-8085-45E9-836D-02C0361FB4F7");
inline constexpr ZCLSID CLSID_YUVYV12VideoResizer = zcom::MakeGuid("350DD95A-9361-4AA5-851D-CFA8B6BA392F");
// Separate ids are needed because an object offers one interface besides IQUnknown: a resizer that
// answers to IQVideoResizer cannot also answer to IQVideoResizer2, which takes plane and pitch
// arrays.
inline constexpr ZCLSID CLSID_FFYUV420VideoResizer2 = zcom::MakeGuid("359D802A-C9BA-4A4F-9A5E-E13979794809");
inline constexpr ZCLSID CLSID_FFYV12VideoResizer2 = zcom::MakeGuid("E0BFFE22-257F-4792-8167-054BE4261DA1");
inline constexpr ZCLSID CLSID_FFNV12VideoResizer2 = zcom::MakeGuid("0F71D182-C8E1-4B98-847C-F6480E2281A3");
inline constexpr ZCLSID CLSID_YUVYUV420VideoResizer2 = zcom::MakeGuid("59B265DB-255C-49BB-B360-A12FCD5E0DD2");
inline constexpr ZCLSID CLSID_YUVYV12VideoResizer2 = zcom::MakeGuid("5DEDBDAE-1995-49B0-AEEB-8DB60451107C");
// ZCodecCreateColorConverter hands out a converter without the caller naming an id.
inline constexpr ZCLSID CLSID_ColorConverter = zcom::MakeGuid("B8C4D5E6-F7A8-4901-BC23-DE45FA678901");

} // namespace zcodec
