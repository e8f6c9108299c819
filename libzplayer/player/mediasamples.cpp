/*
 * Wraps compressed packets, PCM audio and decoded pictures in reference-counted samples that
 * expose plane pointers, a description record and a set of values read by id. A creation function
 * makes an object holding one reference, Attach fills it, and QueryInterface gives the caller a
 * reference of its own. The plane and stride pointers lead into the sample's own packet or frame,
 * so they last until the next Attach or the final Release. Scale and TransferTo bring hardware
 * pictures into system memory and pass the stored values on to the new sample. Nothing here locks,
 * so a sample must not be attached while another thread uses it.
 */
#include "mediasamples.h"

#include "codec/ffmpeg_codec.h"
#include "mediaformats.h"

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <cstring>
#include <new>

namespace zplayer {

namespace {

// Result for pixel formats outside the switch in CreateHardwareVideoSample, which keeps them apart
// from the hardware formats that are known there but refused with ZCOM_E_NOTSUPPORTED.
constexpr ZRESULT kNoSampleClass = ZCOM_E_NOTIMPL;

// On success the caller owns one reference. On failure *out is null and nothing is left to
// release.
template <class T> ZRESULT CreateSample(T** out)
{
    if (!out)
        return ZCOM_E_POINTER;
    *out = nullptr;
    // The nothrow form turns exhausted memory into a result code in place of an exception crossing
    // the interface.
    auto* object = new (std::nothrow) zcom_ext::CComObject<T>();
    if (!object)
        return ZCOM_E_OUTOFMEMORY;
    // The reference is taken before FinalConstruct, so the Release on failure brings the count to
    // zero and destroys the object.
    object->InternalAddRef();
    const ZRESULT rc = object->FinalConstruct();
    if (ZFAILED(rc)) {
        object->Release();
        return rc;
    }
    *out = object;
    return ZCOM_S_OK;
}

// Size without row padding (alignment 1): 1920 x 1080 in YUV420P gives 1920 * 1080 * 3 / 2 =
// 3110400. The rows in the frame may be padded, so readers must step by the strides and not derive
// them from this size. An FFmpeg error counts as 0.
int32_t PackedImageSize(const AVFrame* frame)
{
    const int size =
        av_image_get_buffer_size(static_cast<AVPixelFormat>(frame->format), frame->width, frame->height, 1);
    return size < 0 ? 0 : size;
}

// FFmpeg returns null for a format it does not know, and the result goes straight into %s
// arguments.
const char* PixelFormatName(int format)
{
    const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(format));
    return name ? name : "unknown";
}

// Takes the pointer by reference and clears it, so a second call does nothing. Null is accepted,
// which the error paths below rely on.
template <class T> void ReleaseSample(T*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}

} // namespace

// ------------------------------------------------------------ base state

CMediaSampleBase::CMediaSampleBase(const char* loggerName, int32_t sampleType)
    : CLogger(loggerName), m_sampleType(sampleType)
{
    ResetSampleState();
}

// Resets plain values only and frees nothing. The destructors call it before freeing their packet
// or frame, so m_data does not point at released memory.
void CMediaSampleBase::ResetSampleState()
{
    m_info = VideoSampleInfo();
    m_info.fisheyeType = -1;
    m_data = MediaSampleData{nullptr, nullptr};
    // -1 marks the time range as unset, since 0 is a possible time. CopyValuesFrom uses the same
    // defaults, and the two have to stay in step.
    m_timeRange[0] = m_timeRange[1] = -1;
    m_schedule[0] = m_schedule[1] = m_schedule[2] = 0;
    m_fisheye[0] = -1;
    m_fisheye[1] = 0;
    m_frameFlags = 0;
    // Set by name because zero would be wrong: in FFmpeg the colour space value 0 means RGB, not
    // unspecified.
    m_colorSpace = AVCOL_SPC_UNSPECIFIED;
    m_colorRange = AVCOL_RANGE_UNSPECIFIED;
    std::memset(static_cast<void*>(&m_frameRecord), 0, sizeof m_frameRecord);
}

namespace {
struct StoredValue {
    int32_t id;
    uint32_t size;
};
constexpr StoredValue kStoredValues[] = {
    {SAMPLE_VALUE_TIME_RANGE, 16},   {SAMPLE_VALUE_SCHEDULE, 24},   {SAMPLE_VALUE_FISHEYE, 8},
    {SAMPLE_VALUE_FRAME_FLAGS, 4},   {SAMPLE_VALUE_COLOR_SPACE, 4}, {SAMPLE_VALUE_COLOR_RANGE, 4},
    {SAMPLE_VALUE_FRAME_RECORD, 68},
};
} // namespace

// The one mapping from value id to member and byte width, used for both reading and writing. The
// widths must equal the member sizes, for example three 64-bit integers for the schedule make 24.
// For an unknown id the result is null and *width is untouched.
void* CMediaSampleBase::StoredField(int32_t id, uint32_t* width)
{
    switch (id) {
    case SAMPLE_VALUE_TIME_RANGE: *width = 16; return m_timeRange;
    case SAMPLE_VALUE_SCHEDULE: *width = 24; return m_schedule;
    case SAMPLE_VALUE_FISHEYE: *width = 8; return m_fisheye;
    case SAMPLE_VALUE_FRAME_FLAGS: *width = 4; return &m_frameFlags;
    case SAMPLE_VALUE_COLOR_SPACE: *width = 4; return &m_colorSpace;
    case SAMPLE_VALUE_COLOR_RANGE: *width = 4; return &m_colorRange;
    case SAMPLE_VALUE_FRAME_RECORD: *width = 68; return &m_frameRecord;
    default: return nullptr;
    }
}

// The return value says whether the id is a stored one, and *result is set only in that case. A
// larger buffer is accepted: for the 24-byte schedule a size of 16 is refused, while 32 copies the
// first 24 bytes.
bool CMediaSampleBase::SetStoredValue(int32_t id, const void* data, uint32_t size, ZRESULT* result)
{
    uint32_t width = 0;
    void* field = StoredField(id, &width);
    if (!field)
        return false;
    // A short buffer would be read past its end.
    if (!data || size < width) {
        *result = ZCOM_E_INVALIDARG;
        return true;
    }
    std::memcpy(field, data, width);
    *result = ZCOM_S_OK;
    return true;
}

bool CMediaSampleBase::GetStoredValue(int32_t id, void* data, uint32_t size, ZRESULT* result) const
{
    uint32_t width = 0;
    // The cast lets the getter share StoredField with the setter. The field is only read here.
    const void* field = const_cast<CMediaSampleBase*>(this)->StoredField(id, &width);
    if (!field)
        return false;
    if (!data || size < width) {
        *result = ZCOM_E_INVALIDARG;
        return true;
    }
    // Writes exactly the width of the value, so the rest of a larger buffer keeps its old content.
    std::memcpy(data, field, width);
    *result = ZCOM_S_OK;
    return true;
}

// ------------------------------------------------------------ common slots

template <class Interface> ZRESULT CMediaSampleImpl<Interface>::SetValue(int32_t id, const void* data, uint32_t size)
{
    ZRESULT rc;
    // rc needs no initial value, because SetStoredValue fills it whenever it returns true.
    if (SetStoredValue(id, data, size, &rc))
        return rc;
    return ZCOM_E_NOTSUPPORTED; // unknown and read-only ids
}

// Default for classes without extra values. Audio and video samples override it to answer ids that
// have no stored field, such as the AVFrame pointer.
template <class Interface> ZRESULT CMediaSampleImpl<Interface>::GetExtraValue(int32_t, void*, uint32_t)
{
    return ZCOM_E_NOTSUPPORTED;
}

template <class Interface> ZRESULT CMediaSampleImpl<Interface>::GetValue(int32_t id, void* data, uint32_t size)
{
    ZRESULT rc;
    // A stored id ends here even when the buffer is too small, so such a refusal is returned
    // without being logged.
    if (GetStoredValue(id, data, size, &rc))
        return rc;
    rc = GetExtraValue(id, data, size);
    // Logs refusals that come from GetExtraValue. The id SAMPLE_VALUE_NONE can be exempted through
    // QuietAboutNone.
    if (ZFAILED(rc) && LogsRefusals() && !(id == SAMPLE_VALUE_NONE && QuietAboutNone()))
        Error("GetValue (%d): return 0x%08x.", id, static_cast<uint32_t>(rc));
    return rc;
}

// Reads through the interface, so the source may be any sample class. m_info and m_data are not
// copied: they describe this sample's own buffers and are set by Attach.
template <class Interface> ZRESULT CMediaSampleImpl<Interface>::CopyValuesFrom(IQMediaSample* source)
{
    if (!source)
        return ZCOM_E_POINTER;
    // Defaults stand in for values the source does not have.
    int64_t timeRange[2] = {-1, -1};
    int64_t schedule[3] = {0, 0, 0};
    int32_t fisheye[2] = {-1, 0};
    uint32_t flags = 0;
    int32_t colorSpace = AVCOL_SPC_UNSPECIFIED;
    int32_t colorRange = AVCOL_RANGE_UNSPECIFIED;
    VideoSampleInfo record;
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    // The results are not checked, as an id the source refuses simply keeps its default. Members
    // are written after the last read, so passing the sample itself as source also works.
    source->GetValue(SAMPLE_VALUE_TIME_RANGE, timeRange, 16);
    source->GetValue(SAMPLE_VALUE_SCHEDULE, schedule, 24);
    source->GetValue(SAMPLE_VALUE_FISHEYE, fisheye, 8);
    source->GetValue(SAMPLE_VALUE_FRAME_FLAGS, &flags, 4);
    source->GetValue(SAMPLE_VALUE_COLOR_SPACE, &colorSpace, 4);
    source->GetValue(SAMPLE_VALUE_COLOR_RANGE, &colorRange, 4);
    source->GetValue(SAMPLE_VALUE_FRAME_RECORD, &record, 68);
    std::memcpy(m_timeRange, timeRange, 16);
    std::memcpy(m_schedule, schedule, 24);
    std::memcpy(m_fisheye, fisheye, 8);
    m_frameFlags = flags;
    m_colorSpace = colorSpace;
    m_colorRange = colorRange;
    std::memcpy(&m_frameRecord, &record, 68);
    return ZCOM_S_OK;
}

template <class Interface> void CMediaSampleImpl<Interface>::SetFrameInfo(const VideoSampleInfo* info)
{
    if (!info)
        return;
    std::memcpy(&m_info, info, sizeof m_info);
    // Mirrors the type into the stored pair, so that SAMPLE_VALUE_FISHEYE reports it. The second
    // element keeps its value.
    m_fisheye[0] = info->fisheyeType;
}

// Copies the two pointers and not the pixels, so the arrays behind them must outlive their use
// through this sample.
template <class Interface> void CMediaSampleImpl<Interface>::SetSampleData(const MediaSampleData* data)
{
    if (data)
        m_data = *data;
}

// The template bodies live in this source file, so other units can link only against the
// instantiations named here. A further interface type needs its own line.
template class CMediaSampleImpl<IQMediaSample>;
template class CMediaSampleImpl<IQMediaSample2>;

// ------------------------------------------------------------ packet sample

CMediaPacketSample::CMediaPacketSample() : CMediaSampleImpl("rms", MEDIA_SAMPLE_PACKET) {}

CMediaPacketSample::~CMediaPacketSample()
{
    // Clears m_data before the packet it points into is freed. m_packet may still be null if its
    // allocation failed, which av_packet_free accepts.
    ResetSampleState();
    av_packet_free(&m_packet);
}

// The packet is allocated here and not in FinalConstruct, so a failure has to release the finished
// sample. ReleaseSample also sets the caller's pointer back to null.
ZRESULT CMediaPacketSample::CreateInstance(CMediaPacketSample** out)
{
    ZRESULT rc = CreateSample(out);
    if (ZFAILED(rc))
        return rc;
    (*out)->m_packet = av_packet_alloc(); // timestamps unset, position -1
    if (!(*out)->m_packet) {
        ReleaseSample(*out);
        return ZCOM_E_OUTOFMEMORY;
    }
    return ZCOM_S_OK;
}

ZRESULT CMediaPacketSample::AttachBuffer(const VideoSampleInfo& record, AVBufferRef* buffer, int32_t size)
{
    // The size is taken as given and must not exceed the size of the buffer. Bad arguments are
    // refused before the old packet is dropped.
    if (!buffer || size <= 0)
        return ZCOM_E_INVALIDARG;
    av_packet_unref(m_packet);
    // Adds a reference to the same bytes without copying them. The caller keeps its own reference
    // and must not change the data while the sample is in use.
    m_packet->buf = av_buffer_ref(buffer);
    if (!m_packet->buf)
        return ZCOM_E_OUTOFMEMORY;
    m_packet->data = m_packet->buf->data;
    m_packet->size = size;
    m_packetSize = size;
    std::memcpy(&m_info, &record, sizeof m_info);
    m_info.payloadSize = size;
    // One "plane" whose "stride" is the byte count.
    m_data.planes = &m_packet->data;
    // Only index 0 is valid for a packet: with 1500 bytes, planes[0] is the data and strides[0] is
    // 1500. Both pointers lead to fields of m_packet and follow it.
    m_data.strides = &m_packet->size;
    return ZCOM_S_OK;
}

// ------------------------------------------------------------ audio sample

CAudioMediaSample::CAudioMediaSample() : CMediaSampleImpl("ams", MEDIA_SAMPLE_SOFTWARE) {}

CAudioMediaSample::~CAudioMediaSample()
{
    ResetSampleState();
    av_frame_free(&m_frame);
}

ZRESULT CAudioMediaSample::FinalConstruct()
{
    // Allocates the empty frame structure without sample buffers. Attach later moves buffers into
    // it, so it has to exist before the first Attach.
    m_frame = av_frame_alloc();
    return m_frame ? ZCOM_S_OK : ZCOM_E_OUTOFMEMORY;
}

ZRESULT CAudioMediaSample::CreateInstance(CAudioMediaSample** out)
{
    return CreateSample(out);
}

ZRESULT CAudioMediaSample::GetExtraValue(int32_t id, void* data, uint32_t size)
{
    if (id != SAMPLE_VALUE_AVFRAME)
        return ZCOM_E_NOTSUPPORTED;
    // Asks for 8 bytes and writes sizeof(void*), which is the same on a 64-bit build.
    if (!data || size < 8)
        return ZCOM_E_INVALIDARG;
    // Hands out the sample's own frame without a new reference. The caller must not free it or
    // keep it beyond the life of the sample.
    std::memcpy(data, &m_frame, sizeof(void*));
    return ZCOM_S_OK;
}

ZRESULT CAudioMediaSample::Attach(const VideoSampleInfo& record, AVFrame* frame)
{
    // Accepts interleaved 16-bit audio only. Planar formats spread the channels over several
    // planes, which the single payload size below would not describe. A refused frame leaves the
    // earlier content in place.
    if (!frame || frame->format != AV_SAMPLE_FMT_S16)
        return ZCOM_E_INVALIDARG;
    av_frame_unref(m_frame);
    std::memcpy(&m_info, &record, sizeof m_info);
    // Read before av_frame_move_ref, which resets the source frame and its channel layout.
    const int channels = frame->ch_layout.nb_channels;
    m_info.mediaType = MEDIASUBTYPE_PCM;
    // Bits to bytes: 1024 samples in 2 channels make 16 * 1024 * 2 / 8 = 4096.
    m_info.payloadSize = 16 * frame->nb_samples * channels / 8;
    m_info.flags = 1;
    m_info.sampleRate = frame->sample_rate;
    m_info.bitsPerSample = 16;
    m_info.channels = static_cast<uint16_t>(channels);
    // Takes over the buffers without copying. The caller's frame comes back empty but still has to
    // be freed by the caller.
    av_frame_move_ref(m_frame, frame);
    m_data.planes = m_frame->data;
    m_data.strides = m_frame->linesize;
    return ZCOM_S_OK;
}

// ------------------------------------------------------------ video sample

CVideoMediaSample::CVideoMediaSample(const char* loggerName, int32_t sampleType)
    : CMediaSampleImpl(loggerName, sampleType)
{
}

CVideoMediaSample::~CVideoMediaSample()
{
    // Drops the plane pointers before the frame that they point into is freed.
    ResetSampleState();
    av_frame_free(&m_frame); // returns a hardware surface to its pool
}

ZRESULT CVideoMediaSample::FinalConstruct()
{
    m_frame = av_frame_alloc();
    return m_frame ? ZCOM_S_OK : ZCOM_E_OUTOFMEMORY;
}

ZRESULT CVideoMediaSample::CreateInstance(CVideoMediaSample** out)
{
    return CreateSample(out);
}

// Also the fallback for the DXVA2 and D3D11 classes, which handle their own id first. The frame
// pointer is borrowed, just as for audio samples.
ZRESULT CVideoMediaSample::GetExtraValue(int32_t id, void* data, uint32_t size)
{
    if (id != SAMPLE_VALUE_AVFRAME)
        return ZCOM_E_NOTSUPPORTED;
    if (!data || size < 8)
        return ZCOM_E_INVALIDARG;
    std::memcpy(data, &m_frame, sizeof(void*));
    return ZCOM_S_OK;
}

// Expects a non-null frame in a fitting format, which the callers have checked. The frame must not
// be this sample's own m_frame, as that is emptied first.
ZRESULT CVideoMediaSample::AttachPacked(const VideoSampleInfo& record, AVFrame* frame, int32_t mediaType,
                                        bool setColour)
{
    av_frame_unref(m_frame);
    std::memcpy(&m_info, &record, sizeof m_info);
    // A pts of 0 counts as not set, so the record's timestamp stays. With a pts of 40 the
    // timestamp becomes 40, whatever the record says.
    if (frame->pts != 0 && frame->pts != AV_NOPTS_VALUE)
        m_info.timestamp = frame->pts;
    m_info.mediaType = mediaType;
    // Size and dimensions are taken before the move, which resets the caller's frame.
    m_info.payloadSize = PackedImageSize(frame);
    m_info.width = frame->width;
    m_info.height = frame->height;
    // The BGR formats pass false and keep the colour values the sample already has, which are
    // "unspecified" on a new one.
    if (setColour) {
        m_colorSpace = frame->colorspace;
        m_colorRange = frame->color_range;
    }
    av_frame_move_ref(m_frame, frame);
    m_data.planes = m_frame->data;
    m_data.strides = m_frame->linesize;
    return ZCOM_S_OK;
}

ZRESULT CVideoMediaSample::AttachYUV420P(const VideoSampleInfo& record, AVFrame* frame)
{
    // YUVJ420P has the same plane layout as YUV420P and differs in value range. Both get one media
    // type, and the range travels separately in m_colorRange.
    if (!frame || (frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_YUVJ420P))
        return ZCOM_E_INVALIDARG;
    return AttachPacked(record, frame, MEDIASUBTYPE_YUV420P, true);
}

ZRESULT CVideoMediaSample::AttachNV12(const VideoSampleInfo& record, AVFrame* frame)
{
    if (!frame || frame->format != AV_PIX_FMT_NV12)
        return ZCOM_E_INVALIDARG;
    return AttachPacked(record, frame, MEDIASUBTYPE_NV12, true);
}

// The listed formats are taken over by moving the buffers, which empties the caller's frame.
// Others are converted into a new buffer and leave the caller's frame as it was.
ZRESULT CVideoMediaSample::Attach(const VideoSampleInfo& record, AVFrame* frame)
{
    if (!frame)
        return ZCOM_E_INVALIDARG;
    switch (frame->format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P: return AttachYUV420P(record, frame);
    case AV_PIX_FMT_NV12: return AttachNV12(record, frame);
    case AV_PIX_FMT_BGR24: return AttachPacked(record, frame, MEDIASUBTYPE_BGR24, false);
    case AV_PIX_FMT_BGRA:
    // Both formats use four bytes per pixel and share one media type, so a reader cannot tell from
    // the type whether the fourth byte holds alpha.
    case AV_PIX_FMT_BGR0: return AttachPacked(record, frame, MEDIASUBTYPE_BGR32, false);
    default: return AttachConverted(record, frame, nullptr);
    }
}

ZRESULT CVideoMediaSample::AttachConverted(const VideoSampleInfo& record, AVFrame* frame, SwsContext* scaler)
{
    // Hardware frames are refused because the scaler reads pixels from system memory. They have to
    // be mapped or transferred first, as Scale and TransferTo do.
    if (!frame || frame->width <= 0 || frame->height <= 0 || ffmpeg::IsHardwareAVFrame(frame))
        return ZCOM_E_INVALIDARG;
    const AVPixelFormat source = ffmpeg::PlainPixelFormat(static_cast<AVPixelFormat>(frame->format));
    SwsContext* own = nullptr;
    // A scaler passed in must already be set up for this frame's size and format with YUV420P
    // output, and it stays the caller's. Without one, a temporary context is made that changes the
    // format and keeps the size.
    if (!scaler) {
        own = sws_getContext(frame->width, frame->height, source, frame->width, frame->height, AV_PIX_FMT_YUV420P,
                             SWS_POINT, nullptr, nullptr, nullptr);
        if (!own)
            return ZCOM_E_NOTSUPPORTED;
        scaler = own;
    }
    av_frame_unref(m_frame);
    // av_frame_get_buffer works out the planes from format, width and height, so the three must be
    // set first.
    m_frame->format = AV_PIX_FMT_YUV420P;
    m_frame->width = frame->width;
    m_frame->height = frame->height;
    ZRESULT rc = ZCOM_S_OK;
    if (av_frame_get_buffer(m_frame, 64) < 0) {
        rc = ZCOM_E_OUTOFMEMORY;
    } else {
        const int lines =
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, m_frame->data, m_frame->linesize);
        // sws_scale returns the number of lines written, so a smaller number means an incomplete
        // picture.
        if (lines != frame->height)
            rc = ZCOM_E_FAILED;
    }
    if (own)
        sws_freeContext(own);
    if (ZFAILED(rc)) {
        // The previous picture is already gone at this point, so the description and plane
        // pointers are cleared too. Otherwise they would describe a frame that no longer exists.
        av_frame_unref(m_frame);
        std::memset(static_cast<void*>(&m_info), 0, sizeof m_info);
        m_info.fisheyeType = -1;
        m_data = MediaSampleData{nullptr, nullptr};
        return rc;
    }
    // Carries over timestamps and other properties but no pixels. The source frame itself is not
    // changed.
    av_frame_copy_props(m_frame, frame);
    std::memcpy(&m_info, &record, sizeof m_info);
    if (frame->pts != 0 && frame->pts != AV_NOPTS_VALUE)
        m_info.timestamp = frame->pts;
    m_info.mediaType = MEDIASUBTYPE_YUV420P;
    m_info.payloadSize = PackedImageSize(m_frame);
    m_info.width = m_frame->width;
    m_info.height = m_frame->height;
    m_colorSpace = frame->colorspace;
    m_colorRange = frame->color_range;
    m_data.planes = m_frame->data;
    m_data.strides = m_frame->linesize;
    return ZCOM_S_OK;
}

// The stream may be null, in which case input type and timestamp stay 0. The record is zeroed
// first, so a missing pts also reads as timestamp 0.
VideoSampleInfo MakeStreamFrameRecord(const AVStream* stream, const AVFrame* frame, int32_t mediaType)
{
    VideoSampleInfo record;
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    record.kind = MEDIA_KIND_VIDEO;
    record.inputMediaType = stream ? MediaTypeFromAVCodecId(stream->codecpar->codec_id) : 0;
    record.mediaType = mediaType;
    // Converts the pts to milliseconds: with a time base of 1/90000, a pts of 180000 becomes 2000,
    // and 3003 is rounded from 33.37 to 33. The PASS_MINMAX flag leaves the extreme 64-bit values
    // unscaled.
    if (stream && frame && frame->pts != AV_NOPTS_VALUE)
        record.timestamp = av_rescale_q_rnd(frame->pts, stream->time_base, AVRational{1, 1000},
                                            static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    record.fisheyeType = -1;
    return record;
}

// Takes YUV420P and YUVJ420P only, while AttachStreamFrameConverted also accepts other software
// formats.
ZRESULT CVideoMediaSample::AttachStreamFrame(const AVStream* stream, AVFrame* frame)
{
    if (!frame)
        return ZCOM_E_INVALIDARG;
    // Built before attaching, since a successful attach empties the frame along with its format
    // and pts.
    const VideoSampleInfo record =
        MakeStreamFrameRecord(stream, frame, PixelFormatFromAVPixelFormat(static_cast<AVPixelFormat>(frame->format)));
    const ZRESULT rc = AttachYUV420P(record, frame);
    // Has to follow the attach, which replaces the record's timestamp with any non-zero pts of the
    // frame.
    m_info.timestamp = record.timestamp; // ms, not the frame's pts in the stream's time base
    return rc;
}

ZRESULT CVideoMediaSample::AttachStreamFrameConverted(const AVStream* stream, AVFrame* frame, SwsContext* scaler)
{
    if (!frame)
        return ZCOM_E_INVALIDARG;
    const VideoSampleInfo record =
        MakeStreamFrameRecord(stream, frame, PixelFormatFromAVPixelFormat(static_cast<AVPixelFormat>(frame->format)));
    const ZRESULT rc = AttachConverted(record, frame, scaler);
    m_info.timestamp = record.timestamp; // ms, not the frame's pts in the stream's time base
    return rc;
}

// Does not check the pixel format against mediaType, so the caller must pick the class that fits.
// CreateHardwareVideoSample does so by frame format.
ZRESULT CVideoMediaSample::AttachHardware(const VideoSampleInfo& record, AVFrame* frame, int32_t mediaType)
{
    if (!frame)
        return ZCOM_E_INVALIDARG;
    av_frame_unref(m_frame);
    // Here the move comes first, so everything below reads from m_frame, as the caller's frame is
    // empty by then.
    av_frame_move_ref(m_frame, frame);
    std::memcpy(&m_info, &record, sizeof m_info);
    m_info.mediaType = mediaType;
    m_info.width = m_frame->width;
    m_info.height = m_frame->height;
    // The picture lives in a device surface, so there is no byte payload. The plane entries hold
    // handles or device addresses and must not be read as pixels.
    m_info.payloadSize = 0;
    m_data.planes = m_frame->data;
    m_data.strides = m_frame->linesize;
    m_colorSpace = m_frame->colorspace;
    m_colorRange = m_frame->color_range;
    return ZCOM_S_OK;
}

// ------------------------------------------------------------ Scale / TransferTo

namespace {
AVPixelFormat TargetPixelFormat(int32_t format, const AVFrame* frame)
{
    switch (format) {
    case 0:
        // Format 0 means "keep the format". The frame format of a hardware picture only names the
        // kind of surface, so the layout of its pixels is taken from the frames context, for
        // example NV12.
        if (frame->hw_frames_ctx)
            return reinterpret_cast<const AVHWFramesContext*>(frame->hw_frames_ctx->data)->sw_format;
        return static_cast<AVPixelFormat>(frame->format);
    case MEDIASUBTYPE_BGR24: return AV_PIX_FMT_BGR24;
    case MEDIASUBTYPE_BGR32: return AV_PIX_FMT_BGR0;
    case MEDIASUBTYPE_YUV420P: return AV_PIX_FMT_YUV420P;
    case MEDIASUBTYPE_NV12: return AV_PIX_FMT_NV12;
    default: return AV_PIX_FMT_NONE;
    }
}
} // namespace

// The source is either the sample's own frame or a mapped copy of a hardware one. Size and format
// are already resolved, so zero is no longer a placeholder here.
ZRESULT CVideoMediaSample::ScaleSoftware(const AVFrame* source, uint32_t width, uint32_t height,
                                         enum AVPixelFormat target, const ZIID* iid, void** out, bool logOom)
{
    ffmpeg::SharedAVFrame scaled =
        ffmpeg::AllocSharedAVFrame(static_cast<int>(width), static_cast<int>(height), target, true);
    if (!scaled) {
        if (logOom)
            Error("create sw %s %d x %d frame: oom", PixelFormatName(target), width, height);
        return ZCOM_E_OUTOFMEMORY;
    }
    // One scaler per thread, kept between calls: a decoder thread that hands
    // every picture of its stream reduced to a tile's size asks for the same
    // conversion each time, and building a scaler (its filter tables) costs
    // about as much as using it. A new one is made when the sizes or formats
    // differ.
    thread_local ffmpeg::CachedScaler cache;
    ZRESULT rc = ffmpeg::ScaleAVFrame(source, scaled.get(), cache);
    if (ZFAILED(rc)) {
        Error("scale sw frame from %s %d x %d to %s %d x %d: 0x%08x", PixelFormatName(source->format), source->width,
              source->height, PixelFormatName(target), width, height, static_cast<uint32_t>(rc));
        return rc;
    }
    // Starts from this sample's description, so timestamp and kind carry over. The fields that
    // scaling changes are replaced.
    VideoSampleInfo record = m_info;
    record.mediaType = PixelFormatFromAVPixelFormat(target);
    record.width = static_cast<int32_t>(width);
    record.height = static_cast<int32_t>(height);
    record.payloadSize = PackedImageSize(scaled.get());
    CVideoMediaSample* sample = nullptr;
    rc = CVideoMediaSample::CreateInstance(&sample);
    // Attach may convert once more: keeping the format of a YUV422P picture scales it as YUV422P,
    // then ends in AttachConverted and gives a YUV420P sample.
    if (ZSUCCEEDED(rc))
        rc = sample->Attach(record, scaled.get());
    if (ZFAILED(rc)) {
        Error("create sw media sample for scaled frame: 0x%08x", static_cast<uint32_t>(rc));
        // sample is still null when CreateInstance failed, which ReleaseSample accepts.
        ReleaseSample(sample);
        return rc;
    }
    // Comes after Attach, so the colour values of this sample replace those read from the scaled
    // frame.
    sample->CopyValuesFrom(this);
    // The caller gets a reference of its own and the one from creation is dropped. If the
    // interface is refused, that Release destroys the new sample.
    rc = sample->QueryInterface(iid, out);
    sample->Release();
    return rc;
}

ZRESULT CVideoMediaSample::Scale(uint32_t width, uint32_t height, int32_t format, const ZIID* iid, void** out)
{
    // *out must be null on entry, so that a reference the caller still holds is not overwritten
    // and lost.
    if (!out || *out)
        return ZCOM_E_INVALIDARG;
    const char* formatName = GetMediaFormatName(format);
    // A new sample has a frame structure without buffers, so the pointer alone does not prove that
    // a picture is attached.
    if (!m_frame || (!m_frame->buf[0] && !m_frame->hw_frames_ctx)) {
        Error("Scale (%s, %u x %u): unexpected (no frame)", formatName, width, height);
        return ZCOM_E_FAIL;
    }
    const AVPixelFormat target = TargetPixelFormat(format, m_frame);
    if (target == AV_PIX_FMT_NONE) {
        Error("Scale (%s, %u x %u): unsupported (no mapped pixel format)", formatName, width, height);
        return ZCOM_E_NOTSUPPORTED;
    }
    // Zero keeps that dimension as it is, without regard to the aspect ratio: 640 x 0 on a 1920 x
    // 1080 picture gives 640 x 1080.
    const uint32_t w = width ? width : static_cast<uint32_t>(m_frame->width);
    const uint32_t h = height ? height : static_cast<uint32_t>(m_frame->height);
    ZRESULT rc;
    if (m_sampleType == MEDIA_SAMPLE_SOFTWARE) {
        // Nothing to change, so the caller gets another reference to this same sample. It shares
        // the pixels, and writing to them affects both holders.
        if (w == uint32_t(m_frame->width) && h == uint32_t(m_frame->height) && target == m_frame->format)
            return QueryInterface(iid, out);
        rc = ScaleSoftware(m_frame, w, h, target, iid, out, true);
    } else if (m_sampleType >= 1 && m_sampleType <= 10) {
        if (!m_frame->hw_frames_ctx) {
            Error("ScaleHWMediaSample: unexpected (no frame or not hw frame)");
            rc = ZCOM_E_FAIL;
        } else {
            const auto* frames = reinterpret_cast<const AVHWFramesContext*>(m_frame->hw_frames_ctx->data);
            // An unchanged hardware request returns this sample, which is still on the device. A
            // caller that needs system memory has to use TransferTo.
            if (w == uint32_t(m_frame->width) && h == uint32_t(m_frame->height) && target == frames->sw_format)
                return QueryInterface(iid, out);
            // An empty frame without size or buffers, which the mapping or the transfer fills in.
            ffmpeg::SharedAVFrame mapped = ffmpeg::AllocSharedAVFrame(0, 0, AV_PIX_FMT_NONE, false);
            if (!mapped) {
                rc = ZCOM_E_OUTOFMEMORY;
            } else {
                // Mapping is tried first. When it fails, which is only traced, the picture is
                // copied from the device, and just a failure of that copy ends the call.
                rc = ffmpeg::MapHardwareAVFrame(m_frame, mapped.get());
                if (ZFAILED(rc)) {
                    Trace("map hw frame to sw frame: 0x%08x, try transfer ...", static_cast<uint32_t>(rc));
                    rc = ffmpeg::TransferHardwareAVFrame(m_frame, mapped.get());
                    if (ZFAILED(rc))
                        Error("transfer from hw frame to sw frame: 0x%08x", static_cast<uint32_t>(rc));
                }
                if (ZSUCCEEDED(rc))
                    rc = ScaleSoftware(mapped.get(), w, h, target, iid, out, false);
            }
        }
    } else {
        rc = ZCOM_E_NOTSUPPORTED;
    }
    if (ZFAILED(rc))
        Error("Scale (%s, %u x %u): 0x%08x", formatName, width, height, static_cast<uint32_t>(rc));
    return rc;
}

// Format 0 keeps the pixel format of the picture.
ZRESULT CVideoMediaSample::Scale(uint32_t width, uint32_t height, const ZIID* iid, void** out)
{
    return Scale(width, height, 0, iid, out);
}

ZRESULT CVideoMediaSample::Scale(uint32_t width, uint32_t height, IQMediaSample** out)
{
    return Scale(width, height, 0, &IID_IQMediaSample, reinterpret_cast<void**>(out));
}

// Produces a new software sample on success. Unlike Scale, it does not return this same object
// when there is nothing to convert.
ZRESULT CVideoMediaSample::TransferTo(const ZIID* iid, void** out)
{
    if (!out || *out)
        return ZCOM_E_INVALIDARG;
    if (!m_frame || (!m_frame->buf[0] && !m_frame->hw_frames_ctx)) {
        Error("TransferTo: unexpected (no frame)");
        return ZCOM_E_FAIL;
    }
    ZRESULT rc;
    CVideoMediaSample* sample = nullptr;
    if (m_sampleType == MEDIA_SAMPLE_SOFTWARE) {
        // A software sample has to have its pixels in system memory. A frame tied to a hardware
        // context contradicts the sample type and is refused.
        if (m_frame->hw_frames_ctx) {
            Error("CopySWMediaSample: no frame or not sw frame: unexpected");
            rc = ZCOM_E_FAIL;
        } else {
            // The new frame gets buffers of its own, so the result stays valid after this sample
            // is released or attached again.
            ffmpeg::SharedAVFrame copy = ffmpeg::AllocSharedAVFrame(m_frame->width, m_frame->height,
                                                                    static_cast<AVPixelFormat>(m_frame->format), true);
            if (!copy) {
                rc = ZCOM_E_OUTOFMEMORY;
            } else {
                // av_frame_copy transfers pixel data only, so timestamps and colour properties
                // need this separate call.
                av_frame_copy_props(copy.get(), m_frame);
                rc = av_frame_copy(copy.get(), m_frame) < 0 ? ZCOM_E_FAILED : ZCOM_S_OK;
                if (ZSUCCEEDED(rc))
                    rc = CVideoMediaSample::CreateInstance(&sample);
                if (ZSUCCEEDED(rc))
                    rc = sample->Attach(m_info, copy.get());
                if (ZFAILED(rc))
                    Error("copy sw media sample: 0x%08x", static_cast<uint32_t>(rc));
            }
        }
    } else if (m_sampleType >= 1 && m_sampleType <= 10) {
        if (!m_frame->hw_frames_ctx) {
            Error("TransferHWToSWMediaSample: no frame or not hw frame: unexpected");
            rc = ZCOM_E_FAIL;
        } else {
            ffmpeg::SharedAVFrame mapped = ffmpeg::AllocSharedAVFrame(0, 0, AV_PIX_FMT_NONE, false);
            if (!mapped) {
                rc = ZCOM_E_OUTOFMEMORY;
            } else {
                // Same order as in Scale: map first, and copy from the device only when mapping
                // fails.
                rc = ffmpeg::MapHardwareAVFrame(m_frame, mapped.get());
                if (ZFAILED(rc)) {
                    Trace("map hw frame to sw frame: 0x%08x, try transfer ...", static_cast<uint32_t>(rc));
                    rc = ffmpeg::TransferHardwareAVFrame(m_frame, mapped.get());
                    if (ZFAILED(rc))
                        Error("transfer from hw %s %d x %d frame to sw frame: 0x%08x", PixelFormatName(m_frame->format),
                              m_frame->width, m_frame->height, static_cast<uint32_t>(rc));
                }
                if (ZSUCCEEDED(rc)) {
                    rc = CVideoMediaSample::CreateInstance(&sample);
                    if (ZSUCCEEDED(rc))
                        rc = sample->Attach(m_info, mapped.get());
                    if (ZFAILED(rc))
                        Error("create sw media sample for sw frame: 0x%08x", static_cast<uint32_t>(rc));
                }
            }
        }
    } else {
        rc = ZCOM_E_NOTSUPPORTED;
    }
    if (ZSUCCEEDED(rc)) {
        // A success code guarantees a sample here, since each path that keeps rc successful has
        // created one.
        sample->CopyValuesFrom(this);
        rc = sample->QueryInterface(iid, out);
    }
    // Drops the creation reference on every path. After success the caller's reference keeps the
    // sample alive, and after a failure this destroys it or finds null.
    ReleaseSample(sample);
    if (ZFAILED(rc))
        Error("TransferTo: 0x%08x", static_cast<uint32_t>(rc));
    return rc;
}

ZRESULT CVideoMediaSample::TransferTo(IQMediaSample** out)
{
    return TransferTo(&IID_IQMediaSample, reinterpret_cast<void**>(out));
}

// ------------------------------------------------------------ hardware samples

CDXVA2DX9MediaSample::CDXVA2DX9MediaSample() : CVideoMediaSample("vms.dxva2", MEDIA_SAMPLE_DXVA2) {}
CDXVA2DX9MediaSample::~CDXVA2DX9MediaSample()
{
    std::memset(m_surfaceDesc, 0, sizeof m_surfaceDesc);
}
ZRESULT CDXVA2DX9MediaSample::CreateInstance(CDXVA2DX9MediaSample** out)
{
    return CreateSample(out);
}
ZRESULT CDXVA2DX9MediaSample::Attach(const VideoSampleInfo& record, AVFrame* frame)
{
    ZRESULT rc = AttachHardware(record, frame, MEDIASUBTYPE_DXVA2);
    // Cleared on each attach, so the description of an earlier surface is not reported for the new
    // one.
    std::memset(m_surfaceDesc, 0, sizeof m_surfaceDesc);
    return rc;
}
ZRESULT CDXVA2DX9MediaSample::GetExtraValue(int32_t id, void* data, uint32_t size)
{
    if (id != SAMPLE_VALUE_DXVA2_SURFACE_DESC)
        return CVideoMediaSample::GetExtraValue(id, data, size);
    if (!data || size < sizeof(SurfaceDescRef))
        return ZCOM_E_INVALIDARG;
    // Returns a size and a pointer into this sample, not a copy. The pointer ends with the sample,
    // and a later Attach zeroes the bytes behind it.
    SurfaceDescRef ref{sizeof m_surfaceDesc, m_surfaceDesc};
    std::memcpy(data, &ref, sizeof ref);
    return ZCOM_S_OK;
}

CD3D11VAMediaSample::CD3D11VAMediaSample() : CVideoMediaSample("vms.d3d11va", MEDIA_SAMPLE_D3D11) {}
CD3D11VAMediaSample::~CD3D11VAMediaSample()
{
    std::memset(m_textureDesc, 0, sizeof m_textureDesc);
}
ZRESULT CD3D11VAMediaSample::CreateInstance(CD3D11VAMediaSample** out)
{
    return CreateSample(out);
}
ZRESULT CD3D11VAMediaSample::Attach(const VideoSampleInfo& record, AVFrame* frame)
{
    ZRESULT rc = AttachHardware(record, frame, MEDIASUBTYPE_D3D11);
    // Clears the earlier texture description for the same reason as the DXVA2 class does.
    std::memset(m_textureDesc, 0, sizeof m_textureDesc);
    return rc;
}
ZRESULT CD3D11VAMediaSample::GetExtraValue(int32_t id, void* data, uint32_t size)
{
    if (id != SAMPLE_VALUE_D3D11_TEXTURE_DESC)
        return CVideoMediaSample::GetExtraValue(id, data, size);
    if (!data || size < sizeof(SurfaceDescRef))
        return ZCOM_E_INVALIDARG;
    // The reference points at the member itself, so the caller must hold the sample while reading
    // it.
    SurfaceDescRef ref{sizeof m_textureDesc, m_textureDesc};
    std::memcpy(data, &ref, sizeof ref);
    return ZCOM_S_OK;
}

CQSVMediaSample::CQSVMediaSample() : CVideoMediaSample("vms.qsv", MEDIA_SAMPLE_QSV) {}
ZRESULT CQSVMediaSample::CreateInstance(CQSVMediaSample** out)
{
    return CreateSample(out);
}
// The QSV, CUDA and DRM classes differ only in sample type, logger name and media type. They have
// no extra value of their own and use the inherited GetExtraValue.
ZRESULT CQSVMediaSample::Attach(const VideoSampleInfo& record, AVFrame* frame)
{
    return AttachHardware(record, frame, MEDIASUBTYPE_QSV);
}

CCUDAMediaSample::CCUDAMediaSample() : CVideoMediaSample("vms.cuda", MEDIA_SAMPLE_CUDA) {}
ZRESULT CCUDAMediaSample::CreateInstance(CCUDAMediaSample** out)
{
    return CreateSample(out);
}
ZRESULT CCUDAMediaSample::Attach(const VideoSampleInfo& record, AVFrame* frame)
{
    return AttachHardware(record, frame, MEDIASUBTYPE_CUDA);
}

CDRMMediaSample::CDRMMediaSample() : CVideoMediaSample("vms.drm", MEDIA_SAMPLE_DRM) {}
ZRESULT CDRMMediaSample::CreateInstance(CDRMMediaSample** out)
{
    return CreateSample(out);
}
ZRESULT CDRMMediaSample::Attach(const VideoSampleInfo& record, AVFrame* frame)
{
    return AttachHardware(record, frame, MEDIASUBTYPE_DRM_PRIME);
}

namespace {
// T must offer CreateInstance and Attach and derive from IQMediaSample2. Once Attach has moved the
// frame, the caller's frame stays empty even if the interface query then fails.
template <class T> ZRESULT CreateAndAttach(const VideoSampleInfo& record, AVFrame* frame, IQMediaSample** out)
{
    T* sample = nullptr;
    ZRESULT rc = T::CreateInstance(&sample);
    if (ZFAILED(rc))
        return rc;
    rc = sample->Attach(record, frame);
    IQMediaSample2* primary = sample;
    if (ZSUCCEEDED(rc))
        rc = primary->QueryInterface(&IID_IQMediaSample, reinterpret_cast<void**>(out));
    // Gives up the creation reference. After success the one in *out remains, and after a failure
    // the sample is destroyed here.
    primary->Release();
    return rc;
}

// Covers the same formats that CreateHardwareVideoSample has classes for. The 0 for others does
// not reach a sample, because that function refuses them.
int32_t HardwareMediaType(int format)
{
    switch (format) {
    case AV_PIX_FMT_DXVA2_VLD: return MEDIASUBTYPE_DXVA2;
    case AV_PIX_FMT_QSV: return MEDIASUBTYPE_QSV;
    case AV_PIX_FMT_CUDA: return MEDIASUBTYPE_CUDA;
    case AV_PIX_FMT_D3D11: return MEDIASUBTYPE_D3D11;
    case AV_PIX_FMT_DRM_PRIME: return MEDIASUBTYPE_DRM_PRIME;
    default: return 0;
    }
}
} // namespace

ZRESULT CreateHardwareVideoSample(const VideoSampleInfo& record, AVFrame* frame, IQMediaSample** out)
{
    if (!out)
        return ZCOM_E_POINTER;
    *out = nullptr;
    if (!frame)
        return ZCOM_E_INVALIDARG;
    // The frame format selects the class, and therefore the media type as well. A refused format
    // leaves the frame untouched with the caller.
    switch (frame->format) {
    case AV_PIX_FMT_DXVA2_VLD: return CreateAndAttach<CDXVA2DX9MediaSample>(record, frame, out);
    case AV_PIX_FMT_QSV: return CreateAndAttach<CQSVMediaSample>(record, frame, out);
    case AV_PIX_FMT_CUDA: return CreateAndAttach<CCUDAMediaSample>(record, frame, out);
    case AV_PIX_FMT_D3D11: return CreateAndAttach<CD3D11VAMediaSample>(record, frame, out);
    case AV_PIX_FMT_DRM_PRIME: return CreateAndAttach<CDRMMediaSample>(record, frame, out);
    // Known hardware formats without a sample class here. They get a different code from formats
    // that this switch does not list.
    case AV_PIX_FMT_VAAPI:
    case AV_PIX_FMT_VDPAU:
    case AV_PIX_FMT_VIDEOTOOLBOX: return ZCOM_E_NOTSUPPORTED;
    default: return kNoSampleClass;
    }
}

ZRESULT CreateHardwareVideoSample(const AVStream* stream, AVFrame* frame, IQMediaSample** out)
{
    // Checked here as well because frame->format is read below. *out is still cleared, so the
    // caller sees null after this failure too.
    if (!frame) {
        if (out)
            *out = nullptr;
        return ZCOM_E_INVALIDARG;
    }
    // The timestamp is already in milliseconds and survives, as AttachHardware does not replace it
    // with the frame's pts. No correction is needed afterwards, unlike in AttachStreamFrame.
    const VideoSampleInfo record = MakeStreamFrameRecord(stream, frame, HardwareMediaType(frame->format));
    return CreateHardwareVideoSample(record, frame, out);
}

// Goes through CVideoMediaSample::Attach, so it also takes software formats that need a
// conversion. A null frame or a hardware frame is refused there.
ZRESULT CreateSWMediaSample(const VideoSampleInfo& record, AVFrame* frame, IQMediaSample** out)
{
    if (!out)
        return ZCOM_E_POINTER;
    *out = nullptr;
    return CreateAndAttach<CVideoMediaSample>(record, frame, out);
}

} // namespace zplayer
