// Decoding and sample creation of the stream-player base.
#include "core/clock/steadyclock.h"
#include "player/codec/ffmpeg_compat.h"
#include "mediaformats.h"
#include "mediasamples.h"
#include "mediastreamplayerbase.h"

#include <zcom/result_codes.h>

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cstring>
#include <utility>

namespace zplayer {

namespace {

// On sending, this code means that pictures must be taken out of the decoder first; on receiving,
// that it needs more input. Neither case is a broken stream, so the code below treats it apart
// from other errors.
constexpr int kEAGAIN = AVERROR(EAGAIN);

// Copies the leading bytes of the frame description, so VideoSampleInfo must match the start of
// MediaFrameInfo field for field and must not be larger. A field inserted in one of them has to be
// inserted in the other.
VideoSampleInfo RecordOf(const MediaFrameInfo& info)
{
    VideoSampleInfo record;
    std::memcpy(static_cast<void*>(&record), &info, sizeof record);
    return record;
}

// The coded data of a frame: the payload after its extension. False when
// the description does not fit the packet it travels in.
bool CodedData(const MediaFrame& frame, const uint8_t** data, int* length)
{
    const MediaFrameInfo& info = frame.info;
    // A negative payload size is caught here too, being smaller than an extension size of at least
    // 0. With an extension of 16 and a payload of 116, the result is data + 16 and length 100.
    // Equal sizes pass with length 0, and the outputs stay untouched on failure.
    if (info.extensionSize < 0 || info.payloadSize < info.extensionSize || !frame.packet.data ||
        frame.packet.size < info.payloadSize)
        return false;
    *data = frame.packet.data + info.extensionSize;
    *length = info.payloadSize - info.extensionSize;
    return true;
}

// Declared once the wanted picture or audio frame is in hand. The destructor runs after the return
// value has been computed, so the sample is built before the decoder is asked for anything more.
struct FrameDrain {
    // Further pictures of the same packet are dropped when the call ends, so
    // that one packet yields at most one picture.
    ffmpeg::VideoDecoderContext* video = nullptr;
    ffmpeg::AudioDecoderContext* audio = nullptr;
    ~FrameDrain()
    {
        if (video) {
            int e = 0;
            while (video->ReceiveFrame(&e)) {
            }
        }
        if (audio) {
            while (audio->ReceiveFrame()) {
            }
        }
    }
};

} // namespace

// Ids 1 to 9 are decoder kinds already; the rest, such as 0, -1 or 10, become 0, which DecodeVideo
// opens as a software decoder.
int32_t MapHwaccelIdToDecoderKind(int32_t id)
{
    return (id >= 1 && id <= 9) ? id : 0;
}

// Gives the option text for InitForCodec as name=value, for example "surfaces=25" for CUDA when
// the configuration has no entry. Kinds without an option of their own, software included, get an
// empty string.
std::string BuildHwAccelDecoderOptions(int32_t kind)
{
    switch (kind) {
    case ffmpeg::kDecoderVDPAU:
        return "num_surface=" + std::to_string(ReadPlayerConfigInt("ff.vdpau_num_surface", 15, false));
    case ffmpeg::kDecoderCUDA:
        return "surfaces=" + std::to_string(ReadPlayerConfigInt("ff.cuvid_num_surface", 25, false));
    case ffmpeg::kDecoderRKMPP: {
        const int32_t afbc = ReadPlayerConfigInt("rkmpp.afbc", 0, false);
        // Zero is expressed by leaving the option out, not by "afbc=0".
        return afbc != 0 ? "afbc=" + std::to_string(afbc) : std::string();
    }
    default: return {};
    }
}

void CMediaStreamPlayerBase::ApplyFrameSampleProperties(IQMediaSample* sample, const MediaFrameInfo& info, bool video)
{
    // A frame is a point in time here, so start and end are equal: timestamp 5000 gives the range
    // 5000 to 5000.
    const int64_t range[2] = {info.timestamp, info.timestamp};
    sample->SetValue(SAMPLE_VALUE_TIME_RANGE, range, sizeof range);
    if (!video)
        return;
    const int32_t fisheye[2] = {info.fisheyeValue, info.fisheyeMountType};
    sample->SetValue(SAMPLE_VALUE_FISHEYE, fisheye, sizeof fisheye);
    // The bits are carried over unchanged, so a negative panoramaValue such as -1 arrives as
    // 0xFFFFFFFF.
    const uint32_t flags = static_cast<uint32_t>(info.panoramaValue);
    sample->SetValue(SAMPLE_VALUE_FRAME_FLAGS, &flags, sizeof flags);
}

// Wraps the coded data without decoding it. DecodeVideo and DecodeAudio hand out such samples
// while decoding is suppressed, and DecodeVideo also when the owner has refused it. The data is
// copied, so the sample does not depend on the packet's buffer.
ZRESULT CMediaStreamPlayerBase::CreatePacketSample(const MediaFrame* frame, IQMediaSample** out)
{
    if (!frame || !out)
        return ZCOM_E_POINTER;
    *out = nullptr;
    const uint8_t* data = nullptr;
    int length = 0;
    if (!CodedData(*frame, &data, &length))
        return ZCOM_E_INVALIDARG;
    // A payload made up of nothing but its extension passes CodedData with length 0, but leaves
    // nothing to put in a sample.
    if (length == 0)
        return ZCOM_E_INVALIDARG;
    // FFmpeg's bitstream readers may read past the end of the data, so the buffer has room for the
    // padding they require. The padding is zeroed below and is not counted in the length passed
    // on.
    AVBufferRef* buffer = av_buffer_alloc(static_cast<size_t>(length) + AV_INPUT_BUFFER_PADDING_SIZE);
    if (!buffer)
        return ZCOM_E_OUTOFMEMORY;
    std::memcpy(buffer->data, data, length);
    std::memset(buffer->data + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    CMediaPacketSample* sample = nullptr;
    ZRESULT rc = CMediaPacketSample::CreateInstance(&sample);
    if (ZSUCCEEDED(rc))
        rc = sample->AttachBuffer(RecordOf(frame->info), buffer, length);
    // The local reference is dropped whether or not attaching worked, so no later return has to
    // free the buffer.
    av_buffer_unref(&buffer);
    // On success the caller's reference comes from QueryInterface. The Release below gives up the
    // one from creation, which also destroys the sample if an earlier step failed.
    if (ZSUCCEEDED(rc))
        rc = sample->QueryInterface(&IID_IQMediaSample, reinterpret_cast<void**>(out));
    if (sample)
        sample->Release();
    if (ZFAILED(rc))
        return rc;
    ApplyFrameSampleProperties(*out, frame->info, frame->info.kind == MEDIA_KIND_VIDEO);
    return ZCOM_S_OK;
}

// Unlike the video path there is no conversion step: the decoded frame is attached in the format
// the decoder delivered, which DecodeAudio sets up when it opens the decoder.
ZRESULT CMediaStreamPlayerBase::CreateAudioSample(const MediaFrameInfo* info, AVFrame* frame, IQMediaSample** out)
{
    if (!info || !frame || !out)
        return ZCOM_E_POINTER;
    *out = nullptr;
    CAudioMediaSample* sample = nullptr;
    ZRESULT rc = CAudioMediaSample::CreateInstance(&sample);
    if (ZSUCCEEDED(rc))
        rc = sample->Attach(RecordOf(*info), frame);
    if (ZSUCCEEDED(rc))
        rc = sample->QueryInterface(&IID_IQMediaSample, reinterpret_cast<void**>(out));
    if (sample)
        sample->Release();
    if (ZFAILED(rc))
        return rc;
    ApplyFrameSampleProperties(*out, *info, false);
    return ZCOM_S_OK;
}

// Frames in system memory go straight to CreateSoftwareVideoSample. Hardware surfaces first try a
// sample class of their own, and fall back to a copy in system memory only on ZCOM_E_NOTSUPPORTED;
// other errors go to the caller.
ZRESULT CMediaStreamPlayerBase::CreateVideoSample(const MediaFrameInfo* info, AVFrame* frame, IQMediaSample** out)
{
    if (!info || !frame || !out)
        return ZCOM_E_POINTER;
    *out = nullptr;
    if (!ffmpeg::IsHardwareAVFrame(frame))
        return CreateSoftwareVideoSample(info, frame, out);
    ZRESULT rc = CreateHardwareVideoSample(RecordOf(*info), frame, out);
    if (rc == ZCOM_E_NOTSUPPORTED) {
        // Surfaces without a sample class of their own (VAAPI here) reach the
        // client in system memory rather than not at all.
        ffmpeg::SharedAVFrame soft = ffmpeg::AllocSharedAVFrame(0, 0, AV_PIX_FMT_NONE, false);
        if (!soft)
            return ZCOM_E_OUTOFMEMORY;
        rc = ffmpeg::TransferHardwareAVFrame(frame, soft.get());
        if (ZFAILED(rc))
            return rc;
        // The software path sets the sample properties itself, so this return skips the call at
        // the end. The temporary frame is released on return, after the sample has been made.
        return CreateSoftwareVideoSample(info, soft.get(), out);
    }
    if (ZFAILED(rc))
        return rc;
    ApplyFrameSampleProperties(*out, *info, true);
    return ZCOM_S_OK;
}

// Delivers YUV 4:2:0 planar pictures whatever the source format. Frames already laid out that way
// are attached as they are; others are converted at the same size through m_scaler.
ZRESULT CMediaStreamPlayerBase::CreateSoftwareVideoSample(const MediaFrameInfo* info, AVFrame* frame,
                                                          IQMediaSample** out)
{
    if (!info || !frame || !out)
        return ZCOM_E_POINTER;
    *out = nullptr;
    CVideoMediaSample* sample = nullptr;
    ZRESULT rc = CVideoMediaSample::CreateInstance(&sample);
    if (ZFAILED(rc))
        return rc;
    // YUVJ420P has the same plane layout as YUV420P and differs in its value range, so it needs no
    // conversion of layout.
    if (frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P) {
        rc = sample->AttachYUV420P(RecordOf(*info), frame);
    } else {
        const AVPixelFormat source = ffmpeg::PlainPixelFormat(static_cast<AVPixelFormat>(frame->format));
        // The cached scaler is reused while size and source format stay the same, and is replaced
        // by swscale when they change. It is shared state used here without a lock, so calls on
        // one player must not overlap.
        m_scaler = sws_getCachedContext(m_scaler, frame->width, frame->height, source, frame->width, frame->height,
                                        AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
        if (!m_scaler) {
            rc = ZCOM_E_NOTSUPPORTED;
        } else {
            // The description is corrected in a copy, because the picture is now YUV420P while the
            // caller's info, which is const, still names the source type.
            MediaFrameInfo copy = *info;
            copy.mediaType = MEDIASUBTYPE_YUV420P;
            rc = sample->AttachConverted(RecordOf(copy), frame, m_scaler);
        }
    }
    if (ZSUCCEEDED(rc))
        rc = sample->QueryInterface(&IID_IQMediaSample, reinterpret_cast<void**>(out));
    sample->Release();
    if (ZFAILED(rc))
        return rc;
    ApplyFrameSampleProperties(*out, *info, true);
    return ZCOM_S_OK;
}

// Called when the decoder refused a packet because its output was full. Takes out the waiting
// pictures and sends the same packet again, up to three times. The newest picture taken out is
// left in *spare, which the caller must free on failure as well.
ZRESULT CMediaStreamPlayerBase::SendWithBackPressure(ffmpeg::VideoDecoderContext* context, AVPacket* packet, int* error,
                                                     AVFrame** spare)
{
    ZRESULT rc;
    *spare = av_frame_alloc();
    if (!*spare) {
        rc = ZCOM_E_OUTOFMEMORY;
    } else if (!context->initialized) {
        *error = AVERROR(EINVAL);
        rc = ZCOM_E_FAIL;
    } else {
        rc = ZCOM_E_FAILED;
        for (int round = 0; round < 3; ++round) {
            int e = 0;
            // Older pictures are overwritten: if three are waiting, the first two are dropped and
            // the third stays in *spare.
            while (AVFrame* ready = context->ReceiveFrame(&e)) {
                av_frame_unref(*spare);
                av_frame_move_ref(*spare, ready);
            }
            const int sent = avcodec_send_packet(context->codecContext(), packet);
            *error = sent;
            if (sent == 0) {
                rc = ZCOM_S_OK;
                break;
            }
            // Another error will not go away by emptying the decoder, so it ends the retries.
            // After three refusals with EAGAIN the result stays ZCOM_E_FAILED and *error stays
            // EAGAIN.
            if (sent != kEAGAIN) {
                char text[AV_ERROR_MAX_STRING_SIZE] = {};
                av_strerror(sent, text, sizeof text);
                av_log(context->codecContext(), AV_LOG_ERROR, "(%u) resend packet (%d): (%d) %s\n",
                       context->instanceNumber, packet->size, sent, text);
                break;
            }
        }
    }
    if (ZSUCCEEDED(rc))
        ++m_resentPackets;
    else
        ++m_droppedPackets;
    // The first call logs at once, because no summary has been made yet; later ones wait at least
    // 10000 ms. After a summary at 50000, a call at 59999 only counts and one at 60000 logs and
    // clears both counters.
    const int64_t now = SteadyClockMs();
    if ((m_resentPackets || m_droppedPackets) &&
        (m_lastBackPressureSummary == 0 || now - m_lastBackPressureSummary >= 10000)) {
        Info("video decoder back-pressure (send EAGAIN): resent %u, dropped %u packets since the last summary",
             m_resentPackets, m_droppedPackets);
        m_resentPackets = m_droppedPackets = 0;
        m_lastBackPressureSummary = now;
    }
    return rc;
}

// Runs a packet through format tracking, the suppress and permission checks, the choice of
// decoder, and sending and receiving. Success does not promise a sample: *out stays null when the
// decoder needs more input, so callers must test it. With a null out the packet is decoded without
// making a sample, which keeps the decoder's references current.
ZRESULT CMediaStreamPlayerBase::DecodeVideo(ffmpeg::VideoDecoderContext* context, const MediaFrame* frame,
                                            const VideoSampleInfo* record, IQMediaSample** out)
{
    if (!context || !frame)
        return ZCOM_E_POINTER;
    if (out)
        *out = nullptr;
    const MediaFrameInfo& info = frame->info;
    // One packet's request: read before the decoder may be reopened below.
    const bool drainWanted = std::exchange(context->drainAfterNextPacket, false);
    if (info.trackIndex != 0)
        return ZCOM_E_NOTSUPPORTED;
    int32_t rememberedWidth, rememberedHeight;
    {
        // The size is read before UpdateVideoFormat runs, so that the comparison further down sets
        // this frame against the earlier format and can notice a change of resolution.
        std::lock_guard lock(m_recordLock);
        rememberedWidth = m_videoFormat.width;
        rememberedHeight = m_videoFormat.height;
    }
    UpdateVideoFormat(&info);
    if (!m_videoEnabled)
        return ZCOM_S_FALSE;

    // Must be called with a non-null out, since it writes through *out as soon as rc is a success.
    auto finishPacketSample = [&](ZRESULT rc) {
        if (ZSUCCEEDED(rc) && record)
            (*out)->SetValue(SAMPLE_VALUE_FRAME_RECORD, record, sizeof *record);
        return rc;
    };
    if (m_videoDecodeSuppressed) {
        if (!out)
            return ZCOM_S_OK;
        return finishPacketSample(CreatePacketSample(frame, out));
    }

    const uint8_t* payload = nullptr;
    int length = 0;
    if (!CodedData(*frame, &payload, &length))
        return ZCOM_E_INVALIDARG;
    const int32_t codec = info.codecId;
    const bool unsupported = codec == AV_CODEC_ID_HEVC && !m_hevcAllowed;
    const bool key = info.IsKey();

    // Raw pictures need no decoder and no key frame. An open decoder left from a coded stream is
    // closed, and the owner is told that acceleration is now 0.
    if (codec == AV_CODEC_ID_RAWVIDEO && !unsupported) {
        if (context->initialized) {
            FireVideoDecoderReset();
            Debug("reset video decoder cuz incompatible with (%s, %s, %dx%d, %u).",
                  GetMediaFormatName(info.inputMediaType), GetMediaFormatName(info.mediaType), info.width, info.height,
                  context->threadCount);
            av_log(context->codecContext(), AV_LOG_INFO, "(%u) %s\n", context->instanceNumber, "uninit");
            context->Uninit();
            FireHwaccelActivated(0);
        }
        if (!out)
            return ZCOM_S_OK;
        const AVPixelFormat format = info.mediaType == MEDIASUBTYPE_YUV420P ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_NV12;
        const int needed = av_image_get_buffer_size(format, info.width, info.height, 1);
        // The payload must hold the whole picture with rows packed without gaps: 1920 x 1080 in
        // 4:2:0 takes 3110400 bytes. A reference-counted buffer is required because the picture is
        // not copied into the wrapping frame.
        if (info.width <= 0 || info.height <= 0 || needed < 0 || length < needed || !frame->packet.buf)
            return ZCOM_E_INVALIDARG;
        ffmpeg::SharedAVFrame wrapped = ffmpeg::AllocSharedAVFrame(info.width, info.height, format, false);
        if (!wrapped)
            return ZCOM_E_OUTOFMEMORY;
        // The picture stays in the frame's own buffer; the sample keeps a
        // reference to it.
        wrapped->buf[0] = av_buffer_ref(frame->packet.buf);
        if (!wrapped->buf[0])
            return ZCOM_E_OUTOFMEMORY;
        // Only sets plane pointers and line sizes into the payload; no pixels are copied.
        av_image_fill_arrays(wrapped->data, wrapped->linesize, payload, format, info.width, info.height, 1);
        ZRESULT rc = CreateSoftwareVideoSample(&info, wrapped.get(), out);
        if (ZFAILED(rc)) {
            Debug("failed to generate video media sample: 0x%08x", static_cast<uint32_t>(rc));
            return rc;
        }
        if (record)
            (*out)->SetValue(SAMPLE_VALUE_FRAME_RECORD, record, sizeof *record);
        return ZCOM_S_OK;
    }

    // A predicted frame refers to earlier pictures that a closed decoder does not have, so
    // decoding starts at a key frame.
    if (!context->initialized && !key) {
        Trace("ignore P-frame cuz video decoder is uninitialized.");
        return ZCOM_S_FALSE;
    }
    const char* codecName = avcodec_get_name(static_cast<AVCodecID>(codec));
    int32_t kind = MapHwaccelIdToDecoderKind(m_hwaccelId);
    // Everything that forces a reopen apart from the decoder kind. The kind is compared
    // separately, because the owner may still settle on the one already open.
    const bool compatible = context->initialized && context->codecId == codec &&
                            context->threadCount == m_decodeThreadCount && rememberedWidth == info.width &&
                            rememberedHeight == info.height;
    bool keep = compatible && context->requestedKind() == kind;
    bool created = false;
    if (!keep) {
        if (compatible)
            Debug("the specified hwaccel id is changed from %s to %s", ffmpeg::GetHwAccelName(context->requestedKind()),
                  ffmpeg::GetHwAccelName(kind));
        int32_t id = m_hwaccelId;
        uint32_t threads = m_decodeThreadCount;
        {
            // The owner may change both the id and the thread count. m_eventLock is not recursive
            // and is held during the call, so the owner must not call back into anything that
            // takes it.
            std::lock_guard lock(m_eventLock);
            m_event->NegotiateVideoDecode(this, &info, &id, &threads);
        }
        // Suppose kind 2 is open and m_hwaccelId was set to 5. If the owner answers 2, the open
        // decoder is kept; if it leaves 5, the decoder is reopened as kind 5.
        const bool idChanged = id != m_hwaccelId;
        if (idChanged) {
            m_hwaccelId = id;
            kind = MapHwaccelIdToDecoderKind(id);
        }
        m_decodeThreadCount = threads;
        Debug("the negotiated hwaccel id is %s, thread count = %u", ffmpeg::GetHwAccelName(kind), threads);
        // Only a decoder that still fits the stream (codec, size, threads) may
        // be kept; an incompatible one is always reopened.
        keep = idChanged && compatible && kind == context->requestedKind();
    }

    if (!keep) {
        const uint32_t threads = m_decodeThreadCount;
        if (context->initialized) {
            FireVideoDecoderReset();
            Debug("reset video decoder cuz incompatible with (%s, %s, %s, %s, %u).", ffmpeg::GetHwAccelName(kind),
                  codecName, GetMediaFormatName(info.inputMediaType), GetMediaFormatName(info.mediaType), threads);
        }
        av_log(context->codecContext(), AV_LOG_INFO, "(%u) %s\n", context->instanceNumber, "uninit");
        context->Uninit();
        // The old decoder is gone even when this packet cannot start a new one. Changing the
        // thread count between key frames therefore stops the pictures until the next key frame.
        if (!key) {
            Debug("ignore P-frame cuz video decoder is just reset.");
            return ZCOM_S_FALSE;
        }
        if (unsupported) {
            FireUnsupportedFormat(&info);
            return ZCOM_E_NOTSUPPORTED;
        }
        ffmpeg::HwDeviceSpec device;
        {
            // Copied under the lock because the device record may be changed from another thread.
            // strnlen bounds the read in case the name fills its array without a terminator.
            std::lock_guard lock(m_recordLock);
            device.deviceName = std::string(m_hwDevice.device, strnlen(m_hwDevice.device, sizeof m_hwDevice.device));
            device.deviceValue = static_cast<uint64_t>(m_hwDevice.handle);
        }
        ZRESULT rc;
        if (kind != 0) {
            Debug("create hw video decoder (%s, %s, %s, %s, %d x %d, %u).", ffmpeg::GetHwAccelName(kind), codecName,
                  GetMediaFormatName(info.inputMediaType), GetMediaFormatName(info.mediaType), info.width, info.height,
                  threads);
            rc = context->InitForCodec(kind, device, codec, info.width, info.height, threads,
                                       BuildHwAccelDecoderOptions(kind));
            if (ZFAILED(rc)) {
                Error("create video decoder (%s, %s, %s, %s, %u): 0x%08x", ffmpeg::GetHwAccelName(kind), codecName,
                      GetMediaFormatName(info.inputMediaType), GetMediaFormatName(info.mediaType), threads,
                      static_cast<uint32_t>(rc));
                // No such device here (no render node, say): decode in
                // software instead of showing nothing, and say so through the
                // acceleration now in use.
                m_hwaccelId = 0;
                kind = 0;
            }
        }
        // Not an else: a failed hardware attempt arrives here with kind set to 0. Since
        // m_hwaccelId was cleared too, the next packet asks for software and does not retry the
        // hardware on its own.
        if (kind == 0) {
            Debug("create sw video decoder (%s, %s, %s, %s, %u).", ffmpeg::GetHwAccelName(0), codecName,
                  GetMediaFormatName(info.inputMediaType), GetMediaFormatName(info.mediaType), threads);
            rc = context->InitForCodec(0, device, codec, 0, 0, threads, BuildHwAccelDecoderOptions(0));
            if (ZFAILED(rc)) {
                Error("create video decoder (%s, %s, %s, %s, %u): 0x%08x", ffmpeg::GetHwAccelName(0), codecName,
                      GetMediaFormatName(info.inputMediaType), GetMediaFormatName(info.mediaType), threads,
                      static_cast<uint32_t>(rc));
                if (rc == ZCOM_E_NOTSUPPORTED)
                    FireUnavailableCodec(static_cast<uint32_t>(info.kind), static_cast<uint32_t>(info.mediaType));
                return rc;
            }
        }
        // Read with reload set, unlike the surface counts, so the setting is looked up afresh
        // whenever a decoder is opened.
        context->skipDamagedFrames = ReadPlayerConfigInt("ff.skip_damaged_frame", 1, true) != 0;
        created = true;
    } else if (!key && !m_decodeAllowed) {
        // Refused earlier: no new question before the next key frame.
        if (!out)
            return ZCOM_S_OK;
        return finishPacketSample(CreatePacketSample(frame, out));
    }

    {
        std::lock_guard lock(m_eventLock);
        // With the null sink installed nobody is asked and the previous answer stands. Otherwise
        // the question is put for each packet that gets this far; after a refusal that means from
        // the next key frame, so a decoder that missed packets resumes where it can.
        if (m_event != GetNullMediaStreamPlayerEvent())
            m_decodeAllowed = m_event->AllowVideoDecode(this, m_hwaccelId, &info);
    }
    if (!m_decodeAllowed) {
        if (!out)
            return ZCOM_S_OK;
        return finishPacketSample(CreatePacketSample(frame, out));
    }

    AVPacket* packet = av_packet_alloc();
    if (!packet)
        return ZCOM_E_OUTOFMEMORY;
    // Takes a packet of its own, so the pointer, size and time can be changed below without
    // touching the caller's frame.
    if (av_packet_ref(packet, &frame->packet) < 0) {
        av_packet_free(&packet);
        return ZCOM_E_OUTOFMEMORY;
    }
    packet->data += info.extensionSize;
    packet->size = length;
    // The time travels through the decoder with the picture, which is how a reordered picture can
    // be given its own timestamp further down.
    packet->pts = info.timestamp;
    packet->dts = AV_NOPTS_VALUE;
    packet->pos = -1;
    // Frees the packet on all the returns below. It has to live past the send, because both the
    // resend and the key-frame drain use it again.
    struct PacketHolder {
        AVPacket*& p;
        ~PacketHolder() { av_packet_free(&p); }
    } packetHolder{packet};
    int error = 0;
    AVFrame* spare = nullptr;
    ZRESULT rc = context->SendPacket(packet, &error);
    if (ZFAILED(rc) && error == kEAGAIN && rc != ZCOM_E_FAIL)
        rc = SendWithBackPressure(context, packet, &error, &spare);
    // Reported after the first send and taken from the decoder's active kind, not from the kind
    // asked for. It comes before the error check, so the owner is told even when that packet
    // failed.
    if (created)
        FireHwaccelActivated(static_cast<uint32_t>(MapHwaccelIdToDecoderKind(context->activeKind())));

    // Declared before FrameDrain and destroyed after it. The spare frame may be the picture being
    // shown, so it must outlive the creation of the sample.
    struct SpareHolder {
        AVFrame*& f;
        ~SpareHolder() { av_frame_free(&f); }
    } spareHolder{spare};

    if (ZFAILED(rc)) {
        // A packet dropped because the decoder stayed full is already counted in the back-pressure
        // summary, so it gets no line of its own.
        if (error != kEAGAIN && error < 0) {
            char text[AV_ERROR_MAX_STRING_SIZE] = {};
            av_strerror(error, text, sizeof text);
            Debug("failed to decode video %c %lld (%s) %u: %d (%s)", key ? 'I' : 'P',
                  static_cast<long long>(info.timestamp), m_timeToText(info.timestamp).c_str(),
                  static_cast<uint32_t>(info.payloadSize), error, text);
        }
        return rc;
    }
    AVFrame* picture = context->ReceiveFrame(&error);
    // A picture that comes out after the send is newer and wins over the spare. The spare counts
    // only if it holds data, since it is allocated empty even when no picture was waiting.
    if (!picture && spare && (spare->buf[0] || spare->hw_frames_ctx))
        picture = spare;
    if (!picture && drainWanted && key && error == kEAGAIN) {
        // A key frame held back for reordering: shown now, not when the
        // frames after it have come.
        Debug("drain video decoder for key frame %lld.", static_cast<long long>(info.timestamp));
        picture = context->DrainFirstPicture(packet, &error);
    }
    if (!picture) {
        // Needing more input is normal, for instance at the start of a stream with reordering, so
        // this is a success without a sample.
        if (error == kEAGAIN || error == AVERROR_EOF)
            return ZCOM_S_OK;
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(error, text, sizeof text);
        Debug("no frame for video %c %lld (%s) %u: %d (%s)", key ? 'I' : 'P', static_cast<long long>(info.timestamp),
              m_timeToText(info.timestamp).c_str(), static_cast<uint32_t>(info.payloadSize), error, text);
        // After a key frame that gave an error the decoder is closed, so the following P-frames
        // are ignored until a key frame opens a new one. A failed P-frame leaves the decoder open.
        if (key) {
            av_log(context->codecContext(), AV_LOG_INFO, "(%u) %s\n", context->instanceNumber, "uninit");
            context->Uninit();
        }
        return ZCOM_S_FALSE;
    }
    FrameDrain rest;
    rest.video = context;
    if (!out)
        return ZCOM_S_OK;
    // With B-frames the picture returned is not the frame just sent: its
    // time (the packet's pts) and key flag describe it.
    MediaFrameInfo shown = info;
    // If the packet just sent has time 120 and the picture coming out carries pts 80, the sample
    // is stamped 80 and takes its key flag from that picture.
    if (context->stampFromPicture && picture->pts != AV_NOPTS_VALUE) {
        shown.timestamp = picture->pts;
        shown.keyFrame = ffmpeg::IsKeyAVFrame(picture) ? 1u : 0u;
    }
    rc = CreateVideoSample(&shown, picture, out);
    if (ZFAILED(rc)) {
        Debug("failed to generate video media sample: 0x%08x", static_cast<uint32_t>(rc));
        return rc;
    }
    if (record) {
        // The record describes the picture handed out, as the sample does.
        VideoSampleInfo described = *record;
        described.timestamp = shown.timestamp;
        // Bit 0 is the key flag and the other bits are kept: flags 5 with a picture that is not a
        // key frame become 4.
        described.flags = (described.flags & ~1u) | (shown.keyFrame & 1u);
        (*out)->SetValue(SAMPLE_VALUE_FRAME_RECORD, &described, sizeof described);
    }
    return ZCOM_S_OK;
}

// Same order as DecodeVideo, but without negotiation, permission or resending. Here a packet that
// yields no frame returns ZCOM_S_FALSE, whereas video returns ZCOM_S_OK while the decoder waits
// for input.
ZRESULT CMediaStreamPlayerBase::DecodeAudio(ffmpeg::AudioDecoderContext* context, const MediaFrame* frame,
                                            IQMediaSample** out)
{
    if (!context || !frame)
        return ZCOM_E_POINTER;
    if (out)
        *out = nullptr;
    const MediaFrameInfo& info = frame->info;
    // The per-track arrays have two entries, so this check must come before they are indexed. The
    // format is then recorded before the enabled test, so a disabled track is still tracked.
    if (info.trackIndex > 1)
        return ZCOM_E_NOTSUPPORTED;
    UpdateAudioFormat(&info);
    if (!m_audioEnabled[info.trackIndex])
        return ZCOM_S_FALSE;
    if (m_audioDecodeSuppressed[info.trackIndex])
        return out ? CreatePacketSample(frame, out) : ZCOM_S_OK;
    if (info.codecId == 0)
        return ZCOM_E_NOTSUPPORTED;
    const uint8_t* payload = nullptr;
    int length = 0;
    if (!CodedData(*frame, &payload, &length))
        return ZCOM_E_INVALIDARG;
    // Audio has no key frames to wait for, so a change of codec, channel count or sample rate
    // reopens the decoder at once and this same packet is decoded by the new one.
    if (!context->initialized || context->codecId != info.codecId || context->channels != info.channels ||
        context->sampleRate != info.sampleRate) {
        av_log(nullptr, AV_LOG_VERBOSE, "(%u) %s\n", context->instanceNumber, "uninit");
        context->Uninit();
        Debug("create audio decoder (%u, %s, %s, %s, %u, %u, %u).", info.trackIndex, GetMediaFormatName(info.mediaType),
              GetMediaFormatName(info.inputMediaType), GetMediaFormatName(info.mediaType), info.channels,
              static_cast<uint32_t>(info.sampleRate), info.bitsPerSample);
        const ZRESULT rc =
            context->Init(info.codecId, info.channels, info.sampleRate, info.bitsPerSample, std::string());
        if (ZFAILED(rc)) {
            Error("create audio decoder (%u, %s, %s, %s, %u, %u, %u): 0x%08x", info.trackIndex,
                  GetMediaFormatName(info.mediaType), GetMediaFormatName(info.inputMediaType),
                  GetMediaFormatName(info.mediaType), info.channels, static_cast<uint32_t>(info.sampleRate),
                  info.bitsPerSample, static_cast<uint32_t>(rc));
            if (rc == ZCOM_E_NOTSUPPORTED)
                FireUnavailableCodec(static_cast<uint32_t>(info.kind), static_cast<uint32_t>(info.mediaType));
            return rc;
        }
        // Applied once after opening; a decoder that is kept retains the setting.
        context->UseS16Output();
    }
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        return ZCOM_E_OUTOFMEMORY;
    if (av_packet_ref(packet, &frame->packet) < 0) {
        av_packet_free(&packet);
        return ZCOM_E_OUTOFMEMORY;
    }
    packet->data += info.extensionSize;
    packet->size = length;
    // No times are passed through the audio decoder; the sample gets its time from the packet's
    // own description.
    packet->pts = packet->dts = AV_NOPTS_VALUE;
    ZRESULT rc = context->SendPacket(packet);
    av_packet_free(&packet);
    if (ZFAILED(rc)) {
        Debug("failed to decode audio %lld (%s) %u: 0x%08x", static_cast<long long>(info.timestamp),
              m_timeToText(info.timestamp).c_str(), static_cast<uint32_t>(info.payloadSize), static_cast<uint32_t>(rc));
        return rc;
    }
    AVFrame* decoded = context->ReceiveFrame();
    if (!decoded) {
        Debug("no frame for audio %lld (%s) %u: 0x%08x", static_cast<long long>(info.timestamp),
              m_timeToText(info.timestamp).c_str(), static_cast<uint32_t>(info.payloadSize), 1u);
        return ZCOM_S_FALSE;
    }
    // One packet gives at most one sample, so further frames decoded from it are discarded on
    // return, also when the caller wanted no sample.
    FrameDrain drain;
    drain.audio = context;
    if (!out)
        return ZCOM_S_OK;
    rc = CreateAudioSample(&info, decoded, out);
    if (ZFAILED(rc)) {
        Debug("failed to generate audio media sample: 0x%08x", static_cast<uint32_t>(rc));
        return rc;
    }
    return ZCOM_S_OK;
}

} // namespace zplayer
