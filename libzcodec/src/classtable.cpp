// The four factories: the class table searched in row order and the two
// codec-number maps (constant, so callable from any thread).
#include "classtable.h"

namespace zcodec {

namespace {

using Creator = ZRESULT (*)(const ZIID* iid, void** out);

// Wraps the typed object creation in a plain function, so that classes of unrelated types share
// the one Creator signature and can sit in a single table.
template <class T> ZRESULT Create(const ZIID* iid, void** out)
{
    return zcom::CreateComObject<T>(iid, out);
}

// Pairs the address of a class id with the function that builds the class. The search compares ids
// by value, so a caller may pass its own copy of an id.
struct ClassRow {
    const ZCLSID* classId;
    Creator create;
};

// The search stops at the first equal id, so an id entered twice would be served by its upper row.
// The number maps below lead back into this table and do not replace a row in it.
const ClassRow kClassTable[] = {
    {&CLSID_AACAudioDecoder, &Create<ffmpeg::CAACAudioDecoder>},
    {&CLSID_G711MulawAudioDecoder, &Create<ffmpeg::CG711MulawAudioDecoder>},
    {&CLSID_G711AlawAudioDecoder, &Create<ffmpeg::CG711AlawAudioDecoder>},
    {&CLSID_G726LEAudioDecoder, &Create<ffmpeg::CG726LEAudioDecoder>},
    {&CLSID_G726BEAudioDecoder, &Create<ffmpeg::CG726BEAudioDecoder>},
    {&CLSID_AACAudioEncoder, &Create<ffmpeg::CAACAudioEncoder>},
    {&CLSID_G711MulawAudioEncoder, &Create<ffmpeg::CG711MulawAudioEncoder>},
    {&CLSID_G711AlawAudioEncoder, &Create<ffmpeg::CG711AlawAudioEncoder>},
    {&CLSID_G726BEAudioEncoder, &Create<ffmpeg::CG726BEAudioEncoder>},
    {&CLSID_PCMS16LEAudioDecoder, &Create<CPCMS16LEAudioDecoder>},
    {&CLSID_PCMS16BEAudioDecoder, &Create<ffmpeg::CPCMS16BEAudioDecoder>},
    {&CLSID_H264VideoDecoder, &Create<ffmpeg::CH264VideoDecoder>},
    {&CLSID_MPEG4VideoDecoder, &Create<ffmpeg::CMPEG4VideoDecoder>},
    {&CLSID_MJPEGVideoDecoder, &Create<ffmpeg::CMJPEGVideoDecoder>},
    {&CLSID_H265VideoDecoder, &Create<ffmpeg::CH265VideoDecoder>},
    {&CLSID_MXPEGVideoDecoder, &Create<ffmpeg::CMXPEGVideoDecoder>},
    {&CLSID_MJPEGVideoEncoder, &Create<ffmpeg::CMJPEGVideoEncoder>},
    {&CLSID_MPEG4VideoEncoder, &Create<ffmpeg::CMPEG4VideoEncoder>},
    {&CLSID_H264VideoEncoder, &Create<ffmpeg::CH264VideoEncoder>},
    {&CLSID_H265VideoEncoder, &Create<ffmpeg::CH265VideoEncoder>},
    {&CLSID_JPEGDecoder, &Create<libjpegturbo::CJPEGDecoder>},
    {&CLSID_JPEGEncoder, &Create<libjpegturbo::CJPEGEncoder>},
    {&CLSID_VivotekVideoDecoder, &Create<vivotek::CVideoDecoder>},
    {&CLSID_FFYUV420VideoResizer, &Create<ffmpeg::CYUV420VideoResizer>},
    {&CLSID_FFYV12VideoResizer, &Create<ffmpeg::CYV12VideoResizer>},
    {&CLSID_FFNV12VideoResizer, &Create<ffmpeg::CNV12VideoResizer>},
    {&CLSID_YUVYUV420VideoResizer, &Create<libyuv::CYUV420VideoResizer>},
    {&CLSID_YUVYV12VideoResizer, &Create<libyuv::CYV12VideoResizer>},
    {&CLSID_FFYUV420VideoResizer2, &Create<ffmpeg::CYUV420VideoResizer2>},
    {&CLSID_FFYV12VideoResizer2, &Create<ffmpeg::CYV12VideoResizer2>},
    {&CLSID_FFNV12VideoResizer2, &Create<ffmpeg::CNV12VideoResizer2>},
    {&CLSID_YUVYUV420VideoResizer2, &Create<libyuv::CYUV420VideoResizer2>},
    {&CLSID_YUVYV12VideoResizer2, &Create<libyuv::CYV12VideoResizer2>},
    {&CLSID_ColorConverter, &Create<ffmpeg::CColorConverter>},
};

// Names a class id and not a creator, so a number is resolved in two steps. The class needs a row
// in kClassTable as well, or a known number still ends in ZCOM_E_CLASS_NOT_AVAILABLE.
struct NumberRow {
    int32_t number;
    const ZCLSID* classId;
};

// Audio and video need separate maps because their numbers overlap: 101 is the AAC decoder here
// and the H.264 decoder in the video map.
const NumberRow kAudioNumbers[] = {
    {101, &CLSID_AACAudioDecoder},       {102, &CLSID_G711MulawAudioDecoder}, {103, &CLSID_G711AlawAudioDecoder},
    {104, &CLSID_G726LEAudioDecoder},    {105, &CLSID_G726BEAudioDecoder},    {151, &CLSID_AACAudioEncoder},
    {152, &CLSID_G711MulawAudioEncoder}, {153, &CLSID_G711AlawAudioEncoder},  {154, &CLSID_G726BEAudioEncoder},
    {201, &CLSID_PCMS16LEAudioDecoder},  {202, &CLSID_PCMS16BEAudioDecoder},
};

const NumberRow kVideoNumbers[] = {
    {101, &CLSID_H264VideoDecoder},  {102, &CLSID_MPEG4VideoDecoder}, {103, &CLSID_MJPEGVideoDecoder},
    {104, &CLSID_H265VideoDecoder},  {105, &CLSID_MXPEGVideoDecoder}, {151, &CLSID_MJPEGVideoEncoder},
    {152, &CLSID_MPEG4VideoEncoder}, {153, &CLSID_H264VideoEncoder},  {154, &CLSID_H265VideoEncoder},
    {201, &CLSID_JPEGDecoder},       {202, &CLSID_JPEGEncoder},       {301, &CLSID_VivotekVideoDecoder},
};

// Taking the array by reference keeps its length, so one function serves both maps although they
// differ in size. Audio number 151, for example, gives CLSID_AACAudioEncoder, and
// ZCodecCreateInstance then finds the creator for that id.
template <size_t N>
ZRESULT CreateByNumber(const NumberRow (&map)[N], int32_t number, const ZIID* interfaceId, void** object)
{
    // Tested before the search, so a null object is reported even for an unknown number. A null
    // interfaceId is noticed only after a number has matched, inside ZCodecCreateInstance.
    if (!object)
        return ZCOM_E_POINTER;
    for (const NumberRow& row : map)
        if (row.number == number)
            return ZCodecCreateInstance(row.classId, interfaceId, object);
    return ZCOM_E_CLASS_NOT_AVAILABLE;
}

} // namespace

} // namespace zcodec

using namespace zcodec;

ZCODEC_API ZRESULT ZCodecCreateInstance(const ZCLSID* classId, const ZIID* interfaceId, void** object)
{
    if (!object)
        return ZCOM_E_POINTER;
    // Null ids are refused like the engine's factory does, instead of being read.
    if (!classId || !interfaceId)
        return ZCOM_E_POINTER;
    // The creator's result goes back unchanged, so a failure after the id has matched is the
    // creator's own and the search does not go on to later rows.
    for (const ClassRow& row : kClassTable)
        if (zcom::IsEqualGuid(*row.classId, *classId))
            return row.create(interfaceId, object);
    // Like the refusals above, this leaves *object unwritten, so a caller must go by the result
    // and not by the pointer.
    return ZCOM_E_CLASS_NOT_AVAILABLE;
}

ZCODEC_API ZRESULT ZCodecCreateAudioCodec(int32_t codecNumber, const ZIID* interfaceId, void** object)
{
    return CreateByNumber(kAudioNumbers, codecNumber, interfaceId, object);
}

ZCODEC_API ZRESULT ZCodecCreateVideoCodec(int32_t codecNumber, const ZIID* interfaceId, void** object)
{
    return CreateByNumber(kVideoNumbers, codecNumber, interfaceId, object);
}

// Neither number map has an entry for the converter, so this shortcut supplies both its class id
// and its interface id.
ZCODEC_API ZRESULT ZCodecCreateColorConverter(void** object)
{
    if (!object)
        return ZCOM_E_POINTER;
    return ZCodecCreateInstance(&CLSID_ColorConverter, &IID_IQColorConverter, object);
}
