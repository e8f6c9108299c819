// Packets of standard files turned into engine samples: decoder (re)creation,
// the owner's negotiation and traffic control, YUV 4:2:0 pictures and the
// decoder events.
#include "mediaformats.h"
#include "mediasamples.h"
#include "stdfile/stdfilemediastreamplayer.h"

#include <zcom/result_codes.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstring>

namespace zplayer {

namespace {

// Uses the decoding time, so it rises in packet order even where B-frames reorder presentation. A
// dts of 9000 in a 1/90000 time base gives 100 ms; with neither timestamp set, AV_NOPTS_VALUE
// passes through unchanged.
int64_t PacketTimeMs(const AVPacket* packet, const AVStream* stream)
{
    return RescaleToMs(PacketDecodeTime(packet), stream->time_base);
}

// The frame description handed to negotiation and traffic control.
MediaFrameInfo DescribeVideoPacket(const AVStream* stream, const AVPacket* packet)
{
    MediaFrameInfo info;
    info.kind = MEDIA_KIND_VIDEO;
    // Input and output type are the same here because the packet is still compressed.
    info.mediaType = info.inputMediaType = MediaTypeFromAVCodecId(stream->codecpar->codec_id);
    info.keyFrame = (packet->flags & AV_PKT_FLAG_KEY) ? 1u : 0u;
    info.timestamp = PacketTimeMs(packet, stream);
    info.payloadSize = packet->size;
    info.width = stream->codecpar->width;
    info.height = stream->codecpar->height;
    info.fisheyeValue = -1;
    info.codecId = stream->codecpar->codec_id;
    return info;
}

// Ends the creator's hold on a new sample. On success QueryInterface has added the reference the
// caller receives; on failure the query is skipped. The Release runs either way, so callers must
// not touch sample afterwards.
template <class Sample> ZRESULT HandOut(Sample* sample, ZRESULT rc, IQMediaSample** out)
{
    if (ZSUCCEEDED(rc))
        rc = sample->QueryInterface(&IID_IQMediaSample, reinterpret_cast<void**>(out));
    sample->Release();
    return rc;
}

} // namespace

// Wraps the compressed packet as a sample without copying its bytes. Used by both decode methods
// when decoding is suppressed, and by the video one also when the owner refuses a frame.
ZRESULT CStdFileMediaStreamPlayer::MakeFilePacketSample(const AVStream* stream, const AVPacket* packet,
                                                        IQMediaSample** out)
{
    if (!stream || !packet || !out)
        return ZCOM_E_POINTER;
    *out = nullptr;
    // A packet without a reference-counted buffer has nothing the sample could share, so it is
    // refused.
    if (!packet->buf)
        return ZCOM_E_FAILED;
    // This is a separate AVBufferRef to the same memory, so narrowing its data and size below
    // leaves the packet's own reference as it was.
    AVBufferRef* buffer = av_buffer_ref(packet->buf);
    if (!buffer)
        return ZCOM_E_FAILED;
    const AVCodecParameters* par = stream->codecpar;
    VideoSampleInfo record;
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    int32_t type = MediaTypeFromAVCodecId(par->codec_id);
    switch (par->codec_type) {
    case AVMEDIA_TYPE_VIDEO: record.kind = MEDIA_KIND_VIDEO; break;
    case AVMEDIA_TYPE_AUDIO:
        record.kind = MEDIA_KIND_AUDIO;
        // Audio codecs without an engine type are passed on under their libavcodec id; a video
        // codec without one keeps type 0.
        if (type == 0)
            type = par->codec_id;
        break;
    default:
        record.kind = 0;
        type = par->codec_id;
        break;
    }
    record.mediaType = record.inputMediaType = type;
    record.flags = (packet->flags & AV_PKT_FLAG_KEY) ? 1u : 0u;
    // Presentation time here, unlike the decoding time in DescribeVideoPacket; a packet without
    // one keeps the 0 set by memset.
    if (packet->pts != AV_NOPTS_VALUE)
        record.timestamp = RescaleToMs(packet->pts, stream->time_base);
    record.payloadSize = packet->size;
    if (record.kind == MEDIA_KIND_VIDEO) {
        record.width = par->width;
        record.height = par->height;
        record.fisheyeType = -1;
    } else if (record.kind == MEDIA_KIND_AUDIO) {
        record.sampleRate = par->sample_rate;
        record.bitsPerSample = static_cast<uint16_t>(par->bits_per_coded_sample);
        record.channels = static_cast<uint16_t>(par->ch_layout.nb_channels);
    }
    // The packet's data may start inside its buffer: the sample keeps a
    // reference to the buffer and a view of the packet's bytes.
    buffer->data = packet->data;
    buffer->size = static_cast<size_t>(packet->size);
    CMediaPacketSample* sample = nullptr;
    ZRESULT rc = CMediaPacketSample::CreateInstance(&sample);
    if (ZFAILED(rc)) {
        av_buffer_unref(&buffer);
        return ZCOM_E_FAILED;
    }
    rc = sample->AttachBuffer(record, buffer, packet->size);
    // The local reference is dropped whether or not the attach worked, and HandOut then deals with
    // the sample according to rc.
    av_buffer_unref(&buffer);
    return HandOut(sample, rc, out);
}

// Decodes one packet into at most one 16-bit sample. The checks run in a fixed order: disabled
// audio yields nothing, suppressed decoding hands out the raw packet, and only then does a missing
// decoder count as an error. With a null out the packet is still decoded, but no sample is built.
ZRESULT CStdFileMediaStreamPlayer::DecodeFileAudio(ffmpeg::AudioDecoderContext* context, const AVStream* stream,
                                                   const AVPacket* packet, IQMediaSample** out)
{
    if (!context || !stream || !packet)
        return ZCOM_E_POINTER;
    if (out)
        *out = nullptr;
    if (!m_audioEnabled[0])
        return ZCOM_S_FALSE;
    if (m_audioDecodeSuppressed[0])
        return out ? MakeFilePacketSample(stream, packet, out) : ZCOM_S_OK;
    if (!m_audioDecodable)
        return ZCOM_E_NOTSUPPORTED;
    const AVCodecParameters* par = stream->codecpar;
    int32_t engineCodec = MediaTypeFromAVCodecId(par->codec_id);
    if (engineCodec == 0)
        engineCodec = par->codec_id;
    const char* codecName = avcodec_get_name(par->codec_id);
    // The decoder is created on the first packet that gets this far and then kept; later packets
    // are not compared with its parameters.
    if (!context->initialized) {
        Debug("create audio decoder (%s, %d, %d, %d).", codecName, par->ch_layout.nb_channels, par->sample_rate,
              par->bits_per_coded_sample);
        const ZRESULT rc = context->Init(par->codec_id, par->ch_layout.nb_channels, par->sample_rate,
                                         par->bits_per_coded_sample, std::string(), par);
        if (ZFAILED(rc)) {
            Error("create audio decoder (%s, %d, %d, %d): 0x%08x", codecName, par->ch_layout.nb_channels,
                  par->sample_rate, par->bits_per_coded_sample, static_cast<uint32_t>(rc));
            if (rc == ZCOM_E_NOTSUPPORTED)
                FireUnavailableCodec(MEDIA_KIND_AUDIO, static_cast<uint32_t>(engineCodec));
            return rc;
        }
        // Fixes the output format that the sample description below relies on with its 16 bits and
        // PCM type.
        context->UseS16Output();
    }
    ZRESULT rc = context->SendPacket(packet);
    if (ZFAILED(rc)) {
        Debug("failed to decode audio %d: 0x%08x", packet->size, static_cast<uint32_t>(rc));
        return rc;
    }
    AVFrame* frame = context->ReceiveFrame();
    if (!frame) {
        Trace("no frame for audio %d: 0x%08x", packet->size, 1u);
        return ZCOM_S_FALSE;
    }
    // Lets the sample fall back on the packet's presentation time when the decoder gave the frame
    // none.
    if (frame->pts == AV_NOPTS_VALUE)
        frame->pts = packet->pts;
    // Further frames of the same packet are not kept: one packet, one sample.
    struct Drain {
        ffmpeg::AudioDecoderContext* c;
        // Runs on every return from here on, after CreateAudioSample has finished with frame.
        // Emptying the decoder also keeps leftover output from blocking the next send.
        ~Drain()
        {
            while (c->ReceiveFrame()) {
            }
        }
    } drain{context};
    if (!out)
        return ZCOM_S_OK;
    MediaFrameInfo info;
    info.kind = MEDIA_KIND_AUDIO;
    info.inputMediaType = engineCodec;
    info.mediaType = frame->format == AV_SAMPLE_FMT_S16 ? MEDIASUBTYPE_PCM : 0;
    // A frame still without a timestamp is reported at 0 rather than as the large negative
    // AV_NOPTS_VALUE.
    info.timestamp = frame->pts != AV_NOPTS_VALUE ? RescaleToMs(frame->pts, stream->time_base) : 0;
    info.sampleRate = frame->sample_rate;
    info.bitsPerSample = 16;
    info.channels = static_cast<uint16_t>(frame->ch_layout.nb_channels);
    info.fisheyeValue = -1;
    info.codecId = par->codec_id;
    rc = CreateAudioSample(&info, frame, out);
    if (ZFAILED(rc)) {
        Error("generate audio sample: 0x%08x", static_cast<uint32_t>(rc));
        return rc;
    }
    return ZCOM_S_OK;
}

// Takes one packet through the checks, decoder (re)creation, the owner's permission, decoding and
// PictureSample. A decoder is only ever created on a key frame, because later frames need the
// pictures before them. Where the owner refuses a frame, or decoding is suppressed, the caller
// gets the compressed packet instead of a picture.
ZRESULT CStdFileMediaStreamPlayer::DecodeFileVideo(ffmpeg::VideoDecoderContext* context, SwsContext** scaler,
                                                   const AVStream* stream, const AVPacket* packet, IQMediaSample** out,
                                                   bool alone)
{
    if (!context || !scaler || !stream || !packet)
        return ZCOM_E_POINTER;
    if (out)
        *out = nullptr;
    if (!m_videoEnabled)
        return ZCOM_S_FALSE;
    // Comes before the decoder check, so a stream with no decoder can still deliver its packets.
    if (m_videoDecodeSuppressed)
        return out ? MakeFilePacketSample(stream, packet, out) : ZCOM_S_OK;
    if (!m_videoDecodable)
        return ZCOM_E_NOTSUPPORTED;
    const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
    // Returns before negotiation, so the owner is not asked again for each frame that could not
    // start a decoder anyway.
    if (!context->initialized && !key) {
        Trace("ignore P-frame cuz video decoder is uninitialized.");
        return ZCOM_S_FALSE;
    }
    MediaFrameInfo info = DescribeVideoPacket(stream, packet);
    const AVCodecParameters* par = stream->codecpar;
    const char* codecName = avcodec_get_name(par->codec_id);
    // Checked for every packet, so a changed thread count or acceleration setting takes effect
    // during play by replacing the decoder.
    const bool compatible = context->initialized && context->codecId == par->codec_id &&
                            context->threadCount == m_decodeThreadCount &&
                            context->activeKind() == MapHwaccelIdToDecoderKind(m_hwaccelId);
    bool created = false;
    if (!compatible) {
        int32_t id = m_hwaccelId;
        uint32_t device = m_decodeThreadCount;
        // The owner may change the acceleration id and the thread count through the pointers; both
        // start from the current settings.
        Emit([&] {
            std::lock_guard lock(m_eventLock);
            m_event->NegotiateVideoDecode(this, &info, &id, &device);
        });
        // Stored for the compatibility check of later packets, which compares the decoder with
        // these members.
        m_hwaccelId = id;
        m_decodeThreadCount = device;
        const int32_t kind = MapHwaccelIdToDecoderKind(id);
        // Only a decoder that was in use is reported as reset; a first creation is not.
        if (context->initialized)
            FireVideoDecoderReset();
        Debug("reset video decoder cuz incompatible with (%s, %s, %u).", ffmpeg::GetHwAccelName(kind), codecName,
              device);
        av_log(context->codecContext(), AV_LOG_VERBOSE, "(%u) %s\n", context->instanceNumber, "uninit");
        context->Uninit();
        if (!key) {
            Debug("ignore P-frame cuz video decoder is just reset.");
            return ZCOM_S_FALSE;
        }
        if (par->codec_id == AV_CODEC_ID_HEVC && !m_fileHevcAllowed) {
            FireUnsupportedFormat(&info);
            return ZCOM_E_NOTSUPPORTED;
        }
        Debug("create video decoder (%s, %s, %u).", ffmpeg::GetHwAccelName(kind), codecName, device);
        ffmpeg::HwDeviceSpec config;
        {
            // The device record is copied under its lock, and strnlen bounds the read in case the
            // name fills the whole array without a terminator.
            std::lock_guard lock(m_recordLock);
            config.deviceName = std::string(m_hwDevice.device, strnlen(m_hwDevice.device, sizeof m_hwDevice.device));
            config.deviceValue = static_cast<uint64_t>(m_hwDevice.handle);
        }
        const ZRESULT rc = context->Init(kind, config, par, device, BuildHwAccelDecoderOptions(kind));
        if (ZFAILED(rc)) {
            Error("create video decoder (%s, %s, %u): 0x%08x", ffmpeg::GetHwAccelName(kind), codecName, device,
                  static_cast<uint32_t>(rc));
            if (rc == ZCOM_E_NOTSUPPORTED)
                FireUnavailableCodec(MEDIA_KIND_VIDEO, static_cast<uint32_t>(info.mediaType));
            return rc;
        }
        // Defers the activation event until the first packet has been sent, so it reports the kind
        // active at that point. It is fired even if that send fails.
        created = true;
    } else if (!key && !LastDecodeAllowed()) {
        // Refused earlier: nothing before the next key frame is admitted.
        return out ? MakeFilePacketSample(stream, packet, out) : ZCOM_S_OK;
    }
    // Asked for each key frame and for each frame that follows an allowed one. A refusal is
    // remembered in m_decodeAllowed, since the decoder lacks the refused picture and the frames
    // after it could not be decoded correctly.
    bool allowed = true;
    Emit([&] {
        std::lock_guard lock(m_eventLock);
        allowed = m_event->AllowVideoDecode(this, m_hwaccelId, &info);
        m_decodeAllowed = allowed;
    });
    if (!allowed)
        return out ? MakeFilePacketSample(stream, packet, out) : ZCOM_S_OK;

    int error = 0;
    ZRESULT rc = context->SendPacket(packet, &error);
    if (created)
        FireHwaccelActivated(static_cast<uint32_t>(context->activeKind()));
    if (ZFAILED(rc)) {
        Debug("failed to decode video %c %d: 0x%08x", key ? 'I' : 'P', packet->size, static_cast<uint32_t>(rc));
        return rc;
    }
    AVFrame* picture = context->ReceiveFrame(&error);
    if (!picture && alone && context->codecContext()) {
        // A decoder that reorders holds its pictures back; a key frame
        // decoded by itself is drained out, and the decoder starts afresh.
        avcodec_send_packet(context->codecContext(), nullptr);
        // The null packet put the decoder into draining mode, in which it accepts no more input
        // until it is flushed.
        picture = context->ReceiveFrame(&error);
        // Finish is not created without a picture, so the flush has to happen here.
        if (!picture)
            avcodec_flush_buffers(context->codecContext());
    }
    struct Finish {
        ffmpeg::VideoDecoderContext* c;
        bool flush;
        // Runs when the method returns, after PictureSample has used the picture. With alone set
        // it flushes even if the picture came without draining, so every key frame decoded by
        // itself starts from an empty decoder.
        ~Finish()
        {
            // One packet, one picture: later pictures of the call are dropped.
            int e = 0;
            while (c->ReceiveFrame(&e)) {
            }
            if (flush && c->codecContext())
                avcodec_flush_buffers(c->codecContext());
        }
    };
    if (!picture) {
        Trace("no frame for video %c %d: 0x%08x", key ? 'I' : 'P', packet->size, 1u);
        return ZCOM_S_FALSE;
    }
    Finish finish{context, alone};
    // The packet has been decoded all the same, which keeps the reference pictures current for the
    // packets after it.
    if (!out)
        return ZCOM_S_OK;

    return PictureSample(stream, picture, scaler, out);
}

// Turns a decoded picture into a sample, trying a hardware sample first and otherwise building a
// YUV 4:2:0 one. The picture may be changed on the way: a hardware frame can be replaced in place
// by its system-memory copy.
ZRESULT CStdFileMediaStreamPlayer::PictureSample(const AVStream* stream, AVFrame* picture, SwsContext** scaler,
                                                 IQMediaSample** out)
{
    ZRESULT rc;
    if (ffmpeg::IsHardwareAVFrame(picture)) {
        rc = CreateHardwareVideoSample(stream, picture, out);
        // Only "not supported" leads on to the system-memory path; success and any other error are
        // final.
        if (rc != ZCOM_E_NOTSUPPORTED) {
            if (ZFAILED(rc))
                Error("generate video sample: 0x%08x", static_cast<uint32_t>(rc));
            return rc;
        }
        // Surfaces without a sample class of their own come in system memory.
        ffmpeg::SharedAVFrame soft = ffmpeg::AllocSharedAVFrame(0, 0, AV_PIX_FMT_NONE, false);
        rc = soft ? ffmpeg::TransferHardwareAVFrame(picture, soft.get()) : ZCOM_E_OUTOFMEMORY;
        if (ZFAILED(rc)) {
            Error("generate video sample: 0x%08x", static_cast<uint32_t>(rc));
            return rc;
        }
        // av_frame_move_ref overwrites its destination without freeing it, so the hardware surface
        // must be released first. Afterwards picture is an ordinary software frame for the code
        // below.
        av_frame_unref(picture);
        av_frame_move_ref(picture, soft.get());
    }
    CVideoMediaSample* sample = nullptr;
    rc = CVideoMediaSample::CreateInstance(&sample);
    if (ZFAILED(rc)) {
        Error("generate video sample: 0x%08x", static_cast<uint32_t>(rc));
        return rc;
    }
    // Both formats have the same plane layout and differ only in colour range, so the frame is
    // attached without conversion.
    if (picture->format == AV_PIX_FMT_YUV420P || picture->format == AV_PIX_FMT_YUVJ420P) {
        rc = sample->AttachStreamFrame(stream, picture);
    } else {
        const AVPixelFormat source = ffmpeg::PlainPixelFormat(static_cast<AVPixelFormat>(picture->format));
        *scaler = sws_getCachedContext(*scaler, picture->width, picture->height, source, picture->width,
                                       picture->height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
        // Source and target size are equal, so the converter changes only the pixel format. It is
        // reused while size and formats stay the same and replaced when they change; a null result
        // means the format cannot be converted.
        rc = *scaler ? sample->AttachStreamFrameConverted(stream, picture, *scaler) : ZCOM_E_NOTSUPPORTED;
    }
    // Called even after a failed attach, because it also releases the sample.
    rc = HandOut(sample, rc, out);
    if (ZFAILED(rc)) {
        Error("generate video sample: 0x%08x", static_cast<uint32_t>(rc));
        return rc;
    }
    return ZCOM_S_OK;
}

// Appends the pictures still held in the decoder to out, each with a reference that passes to the
// caller. Does nothing while video is disabled or decoding is suppressed.
void CStdFileMediaStreamPlayer::DrainFileVideo(ffmpeg::VideoDecoderContext* context, SwsContext** scaler,
                                               const AVStream* stream, std::vector<IQMediaSample*>& out)
{
    if (!context || !context->initialized || !context->codecContext() || !m_videoEnabled || m_videoDecodeSuppressed)
        return;
    context->Drain([&](AVFrame* picture) {
        IQMediaSample* sample = nullptr;
        // A picture that cannot become a sample is left out, and draining goes on with the next
        // one.
        if (ZSUCCEEDED(PictureSample(stream, picture, scaler, &sample)) && sample)
            out.push_back(sample);
    });
}

} // namespace zplayer
