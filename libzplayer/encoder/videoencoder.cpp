/*
 * Turns raw video frames into encoded packets with a libavcodec encoder. An Init call picks and
 * configures the codec context and ends in Finish, which readies the shared frame and packet.
 * Encode then passes each frame through Prepare, which downloads, converts or scales it as needed
 * into send_, and hands it to the codec. Packets are collected with ReceivePacket or
 * ReceivePackets between Encode calls, and Flush drains what the codec still holds. Each failed
 * Init ends in Reset or leaves the object untouched, so send_ and the helper frames are null
 * whenever initialized_ is false.
 */
#include "encoder/videoencoder.h"

#include "core/utils/ffmpeg_log.h"
#include "player/codec/ffmpeg_codec.h"
#include "player/codec/ffmpeg_compat.h"

#include <zcom/result_codes.h>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/hwcontext.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <atomic>
#include <vector>

namespace ffmpeg {
namespace {

const AVClass kEncoderClass = MakeLogClass("v enc");
std::atomic<uint32_t> g_instances{0};

const AVPixelFormat* PixelFormats(const AVCodec* encoder)
{
    return static_cast<const AVPixelFormat*>(SupportedEncoderList(encoder, EncoderList::PixelFormats));
}

// The list ends at AV_PIX_FMT_NONE; a null list counts as empty and gives false.
bool Lists(const AVPixelFormat* list, AVPixelFormat f)
{
    for (; list && *list != AV_PIX_FMT_NONE; ++list)
        if (*list == f)
            return true;
    return false;
}

// The order of names is the order of preference, and InitCandidates tries them in turn. Names this
// libavcodec build lacks are skipped, so the result may be empty. Only a codec without a case here
// falls back to libavcodec's default encoder; for H.264, if neither listed encoder is built in,
// nothing else is tried.
std::vector<const AVCodec*> Candidates(int32_t codecId)
{
    std::vector<const char*> names;
    switch (codecId) {
    case AV_CODEC_ID_MJPEG: names = {"mjpeg"}; break;
    case AV_CODEC_ID_H264: names = {"libopenh264", "libx264"}; break;
    case AV_CODEC_ID_HEVC: names = {"libkvazaar", "libx265"}; break;
    case AV_CODEC_ID_MPEG4: names = {"mpeg4"}; break;
    default: break;
    }
    std::vector<const AVCodec*> list;
    if (names.empty()) {
        if (const AVCodec* c = avcodec_find_encoder(static_cast<AVCodecID>(codecId)))
            list.push_back(c);
    }
    for (const char* n : names)
        if (const AVCodec* c = avcodec_find_encoder_by_name(n))
            list.push_back(c);
    return list;
}

// Compares the formats after PlainPixelFormat, so two that map to the same plain format count as
// equal and Prepare sends the frame without conversion.
bool SameFormat(int a, int b)
{
    return PlainPixelFormat(static_cast<AVPixelFormat>(a)) == PlainPixelFormat(static_cast<AVPixelFormat>(b));
}

// Returns null on failure: when no buffer can be had, av_frame_free also clears f. The caller owns
// the frame.
AVFrame* AllocFrame(int width, int height, int format)
{
    AVFrame* f = av_frame_alloc();
    if (!f)
        return nullptr;
    f->width = width;
    f->height = height;
    f->format = format;
    if (av_frame_get_buffer(f, 64) < 0)
        av_frame_free(&f);
    return f;
}

} // namespace

CVideoEncoder::CVideoEncoder() : class_(&kEncoderClass), instance_(++g_instances) {}

// Reset only empties packet_ and keeps it for the next Init, so it has to be freed here.
CVideoEncoder::~CVideoEncoder()
{
    Reset();
    av_packet_free(&packet_);
}

// Codec and size come from the parameters. Passing the pointer on also makes Configure keep the
// values copied from them instead of applying its own rate and profile settings. A null pointer is
// refused before a running encoder is touched.
int32_t CVideoEncoder::Init(const AVCodecParameters* parameters, const std::string& options)
{
    if (!parameters)
        return ZCOM_E_POINTER;
    return InitCandidates(parameters->codec_id, parameters->width, parameters->height, parameters, options);
}

int32_t CVideoEncoder::Init(int32_t codecId, int32_t width, int32_t height, const std::string& options)
{
    return InitCandidates(codecId, width, height, nullptr, options);
}

// The first candidate that opens wins. OpenEncoder drops its context on failure, so each attempt
// starts afresh, and if all fail the caller gets the code of the last one.
int32_t CVideoEncoder::InitCandidates(int32_t codecId, int32_t width, int32_t height,
                                      const AVCodecParameters* parameters, const std::string& options)
{
    const char* codecName = avcodec_get_name(static_cast<AVCodecID>(codecId));
    av_log(&class_, AV_LOG_VERBOSE, "(%u) init %s %d x %d %s: ...\n", instance_, codecName, width, height,
           options.c_str());
    if (initialized_) {
        av_log(&class_, AV_LOG_WARNING, "(%u) uninit before reinit.\n", instance_);
        Reset();
    }
    const std::vector<const AVCodec*> candidates = Candidates(codecId);
    if (candidates.empty()) {
        av_log(&class_, AV_LOG_ERROR, "(%u) no available encoder for codec %s\n", instance_, codecName);
        Reset();
        return ZCOM_E_NOTSUPPORTED;
    }
    int32_t rc = ZCOM_E_FAILED;
    for (const AVCodec* c : candidates) {
        av_log(&class_, AV_LOG_VERBOSE, "(%u) try to init %s (%s) encoder.\n", instance_, c->name, c->long_name);
        rc = OpenEncoder(c, width, height, parameters, options);
        if (rc == 0) {
            av_log(&class_, AV_LOG_VERBOSE, "(%u) init %s (%s) encoder: success\n", instance_, c->name,
                   c->long_name);
            return Finish();
        }
        av_log(&class_, AV_LOG_ERROR, "(%u) init %s (%s) encoder: 0x%08x\n", instance_, c->name, c->long_name,
               static_cast<uint32_t>(rc));
    }
    av_log(&class_, AV_LOG_ERROR, "(%u) no encoder for %s\n", instance_, codecName);
    Reset();
    return rc;
}

// Uses exactly the given encoder: unlike InitCandidates there is no second choice if it fails to
// open.
int32_t CVideoEncoder::Init(const AVCodec* encoder, int32_t width, int32_t height, const std::string& options)
{
    if (!encoder)
        return ZCOM_E_POINTER;
    av_log(&class_, AV_LOG_VERBOSE, "(%u) init %s (%s): %d x %d %s\n", instance_, encoder->name, encoder->long_name,
           width, height, options.c_str());
    if (initialized_) {
        av_log(&class_, AV_LOG_WARNING, "(%u) uninit before reinit.\n", instance_);
        Reset();
    }
    av_log(&class_, AV_LOG_VERBOSE, "(%u) init %s (%s) encoder.\n", instance_, encoder->name, encoder->long_name);
    const int32_t rc = OpenEncoder(encoder, width, height, nullptr, options);
    if (rc != 0) {
        av_log(&class_, AV_LOG_ERROR, "(%u) init %s (%s) encoder: 0x%08x\n", instance_, encoder->name,
               encoder->long_name, static_cast<uint32_t>(rc));
        Reset();
        return rc;
    }
    return Finish();
}

// Last step of each successful Init, with the codec already open. send_ was freed by Reset and is
// allocated anew, while packet_ may survive from an earlier run. Zeroing accepted_ restarts both
// the substitute time stamps and the key frame count.
int32_t CVideoEncoder::Finish()
{
    send_ = av_frame_alloc();
    if (!packet_)
        packet_ = av_packet_alloc();
    if (!send_ || !packet_) {
        av_log(&class_, AV_LOG_ERROR, "(%u) create frame: oom\n", instance_);
        Reset();
        return ZCOM_E_OUTOFMEMORY;
    }
    av_packet_unref(packet_);
    accepted_ = 0;
    initialized_ = true;
    return 0;
}

int32_t CVideoEncoder::OpenEncoder(const AVCodec* encoder, int32_t width, int32_t height,
                                   const AVCodecParameters* parameters, const std::string& options)
{
    const int32_t rc = Configure(encoder, width, height, parameters, options);
    if (rc < 0) {
        av_log(&class_, AV_LOG_ERROR, "(%u) create codec ctx: 0x%08x\n", instance_, static_cast<uint32_t>(rc));
        context_.reset();
        return rc;
    }
    char description[256] = {};
    avcodec_string(description, sizeof description, context_.get(), 1);
    av_log(&class_, AV_LOG_INFO, "(%u) %s\n", instance_, description);
    // No dictionary is passed because Configure has already applied the options to the context.
    const int open = avcodec_open2(context_.get(), encoder, nullptr);
    const char* codecName = avcodec_get_name(encoder->id);
    if (open < 0) {
        av_log(&class_, AV_LOG_ERROR, "(%u) open %s for %s encoder: (%d) %s\n", instance_, encoder->name, codecName,
               open, AvErrorText(open).c_str());
        context_.reset();
        return ZCOM_E_FAILED;
    }
    av_log(&class_, AV_LOG_VERBOSE, "(%u) open %s for %s encoder: OK.\n", instance_, encoder->name, codecName);
    return 0;
}

// Builds an unopened context in context_. The order matters: defaults first, then the caller's
// options, which can override them, then the thread count, which has the last word.
int32_t CVideoEncoder::Configure(const AVCodec* encoder, int32_t width, int32_t height,
                                 const AVCodecParameters* parameters, const std::string& options)
{
    const AVPixelFormat* formats = PixelFormats(encoder);
    std::string names;
    for (const AVPixelFormat* p = formats; p && *p != AV_PIX_FMT_NONE; ++p)
        names += std::string(PixelFormatName(*p)) + " ";
    av_log(&class_, AV_LOG_VERBOSE, "(%u) %s (%s) encoder supported pix fmt list: %s\n", instance_, encoder->name,
           encoder->long_name, names.c_str());
    AVCodecContext* raw = avcodec_alloc_context3(encoder);
    if (!raw || (parameters && avcodec_parameters_to_context(raw, parameters) < 0)) {
        avcodec_free_context(&raw);
        av_log(&class_, AV_LOG_ERROR, "(%u) create codec ctx: oom\n", instance_);
        return ZCOM_E_OUTOFMEMORY;
    }
    // From here context_ owns the context, so later failures only need context_.reset().
    context_.reset(raw, [](AVCodecContext* c) { avcodec_free_context(&c); });
    // avcodec_parameters_to_context overwrites type and id with those of the parameters; they must
    // match the encoder or avcodec_open2 refuses the context.
    raw->codec_type = AVMEDIA_TYPE_VIDEO;
    raw->codec_id = encoder->id;
    const bool sized = parameters == nullptr;
    if (sized) {
        raw->width = width;
        raw->height = height;
        raw->pix_fmt = AV_PIX_FMT_NONE;
    }
    // Keeps a format the encoder accepts, else prefers NV12, YUV420P, YUVJ420P, then the first
    // listed. A list of YUVJ422P and YUVJ420P thus gives YUVJ420P. Without a list YUV420P stands.
    // Frames in another format are converted later by ScaleInto.
    if (!IsPixelFormatSupported(encoder, raw->pix_fmt)) {
        AVPixelFormat chosen = AV_PIX_FMT_YUV420P;
        if (Lists(formats, AV_PIX_FMT_NV12))
            chosen = AV_PIX_FMT_NV12;
        else if (Lists(formats, AV_PIX_FMT_YUV420P))
            chosen = AV_PIX_FMT_YUV420P;
        else if (Lists(formats, AV_PIX_FMT_YUVJ420P))
            chosen = AV_PIX_FMT_YUVJ420P;
        else if (formats && *formats != AV_PIX_FMT_NONE)
            chosen = *formats;
        av_log(&class_, AV_LOG_VERBOSE, "(%u) pix fmt %s is not supported, set to %s\n", instance_,
               PixelFormatName(raw->pix_fmt), PixelFormatName(chosen));
        raw->pix_fmt = chosen;
    }
    // Encode stamps frames that have no time with their count, one tick each, so with these
    // defaults frame 60 lies at 1 second when a size was given and at 2 seconds when parameters
    // were.
    raw->time_base = sized ? AVRational{1, 60} : AVRational{1, 30};
    // Applied only when there are no stream parameters to take values from. With no B-frames
    // packets come out in presentation order, unless the options ask otherwise.
    if (sized) {
        raw->me_range = 16;
        raw->qcompress = 1.0f;
        raw->qmin = 30;
        raw->qmax = 36;
        raw->max_qdiff = 4;
        switch (encoder->id) {
        case AV_CODEC_ID_MJPEG:
            raw->global_quality = 80;
            raw->max_b_frames = 0;
            raw->color_range = AVCOL_RANGE_JPEG;
            break;
        case AV_CODEC_ID_MPEG4:
            raw->profile = 3;
            raw->level = 51;
            raw->max_b_frames = 0;
            raw->color_range = AVCOL_RANGE_MPEG;
            break;
        case AV_CODEC_ID_H264:
            raw->profile = 77;
            raw->level = 51;
            raw->max_b_frames = 0;
            raw->color_range = AVCOL_RANGE_MPEG;
            break;
        case AV_CODEC_ID_HEVC:
            raw->profile = 1;
            raw->level = 51;
            raw->max_b_frames = 0;
            raw->color_range = AVCOL_RANGE_MPEG;
            break;
        default: break;
        }
    }
    AVDictionary* dict = nullptr;
    if (!options.empty())
        av_dict_parse_string(&dict, options.c_str(), "=", ";", 0); // what parsed is used
    // Searching the children reaches the encoder's private options as well as the generic ones, so
    // "g=30;preset=fast" can set both kinds. Names nobody knows stay in dict and are logged below
    // without failing the Init.
    av_opt_set_dict2(raw, &dict, AV_OPT_SEARCH_CHILDREN);
    char* rest = nullptr;
    if (av_dict_count(dict) > 0 && av_dict_get_string(dict, &rest, '=', ';') >= 0 && rest)
        av_log(&class_, AV_LOG_WARNING, "(%u) remain options (unaccepted): %s\n", instance_, rest);
    av_freep(&rest);
    av_dict_free(&dict);
    // MJPEG set up from parameters runs on one thread whatever the options say. Elsewhere a count
    // of 0, meaning automatic, becomes 1, except for encoders that manage their own threads and
    // can choose for themselves.
    if (!sized && encoder->id == AV_CODEC_ID_MJPEG)
        raw->thread_count = 1;
    else if (raw->thread_count == 0 && !(encoder->capabilities & AV_CODEC_CAP_OTHER_THREADS))
        raw->thread_count = 1;
    return 0;
}

// Converts source to the codec's size and format and leaves a reference to the result in send_,
// which must be empty on entry. scaled_ and scaler_ are kept between frames until Reset.
bool CVideoEncoder::ScaleInto(const AVFrame* source)
{
    AVCodecContext* c = context_.get();
    if (!scaled_ && !(scaled_ = AllocFrame(c->width, c->height, c->pix_fmt)))
        return false;
    // The encoder may still hold a reference to the previous picture in this buffer. Writing over
    // it would change a frame waiting to be encoded, so a shared buffer is replaced first.
    if (av_frame_make_writable(scaled_) < 0)
        return false;
    const int32_t rc = ScaleAVFrame(source, scaled_, &scaler_);
    if (rc < 0) {
        av_log(&class_, AV_LOG_ERROR, "(%u) scale frame: 0x%08x\n", instance_, static_cast<uint32_t>(rc));
        return false;
    }
    // Carries the time stamp over; without it Encode would number the frame itself.
    av_frame_copy_props(scaled_, source);
    return av_frame_ref(send_, scaled_) >= 0;
}

bool CVideoEncoder::Prepare(const AVFrame* frame)
{
    AVCodecContext* c = context_.get();
    if (frame->hw_frames_ctx) {
        const auto* frames = reinterpret_cast<const AVHWFramesContext*>(frame->hw_frames_ctx->data);
        // The download frame is reused until the size or the software format of the hardware
        // frames changes.
        if (!transfer_ || transfer_->width != frame->width || transfer_->height != frame->height ||
            transfer_->format != frames->sw_format) {
            av_frame_free(&transfer_);
            transfer_ = AllocFrame(frame->width, frame->height, frames->sw_format);
            if (!transfer_)
                return false;
        }
        const int rc = av_hwframe_transfer_data(transfer_, frame, 0);
        if (rc < 0) {
            av_log(&class_, AV_LOG_ERROR, "(%u) transfer from hw frame: (%d) %s\n", instance_, rc,
                   AvErrorText(rc).c_str());
            return false;
        }
        // The transfer moves only picture data, so the time stamp and other properties are copied
        // separately.
        av_frame_copy_props(transfer_, frame);
        // Goes through ScaleInto even if size and format already match. send_ therefore never
        // refers to transfer_, and the next download can overwrite it.
        return ScaleInto(transfer_);
    }
    // A matching frame is only referenced, not copied.
    if (frame->width == c->width && frame->height == c->height && SameFormat(frame->format, c->pix_fmt))
        return av_frame_ref(send_, frame) >= 0;
    return ScaleInto(frame);
}

// Sends one frame; its packets are fetched separately and may come several frames later. A codec
// whose output is full refuses input with EAGAIN, which is reported here as a failure and the
// frame is not kept, so packets need collecting between calls.
int32_t CVideoEncoder::Encode(const AVFrame* frame)
{
    if (!initialized_) {
        av_log(&class_, AV_LOG_ERROR, "(%u) encode: not inited.\n", instance_);
        return ZCOM_E_FAIL;
    }
    if (!frame)
        return ZCOM_E_POINTER;
    av_frame_unref(send_);
    if (!Prepare(frame)) {
        av_log(&class_, AV_LOG_ERROR, "(%u) transform %s frame: fail\n", instance_, PixelFormatName(frame->format));
        av_frame_unref(send_);
        return ZCOM_E_FAILED;
    }
    AVCodecContext* c = context_.get();
    if (send_->pts == AV_NOPTS_VALUE)
        send_->pts = accepted_;
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(c->codec_id);
    const bool intraOnly = descriptor && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY);
    // With a gop_size of 12, accepted frames 0, 12 and 24 are marked. A refused frame does not
    // raise accepted_, so the next one takes over its mark and its substitute time stamp.
    const bool key = intraOnly || c->gop_size < 1 || accepted_ % c->gop_size == 0;
    SetKeyAVFrame(send_, key);
    // The properties copied from a decoded source include its picture type, which an encoder could
    // take as a request; NONE leaves the choice to the encoder.
    send_->pict_type = AV_PICTURE_TYPE_NONE;
    const int rc = avcodec_send_frame(c, send_);
    int32_t result = 0;
    if (rc < 0) {
        av_log(&class_, AV_LOG_ERROR, "(%u) encode %s frame: (%d) %s\n", instance_, PixelFormatName(send_->format), rc,
               AvErrorText(rc).c_str());
        result = ZCOM_E_FAILED;
    } else {
        ++accepted_;
    }
    av_frame_unref(send_);
    return result;
}

// The packet stays owned by this object and is valid until the next receive, Flush or Reset. Null
// means either that more input is needed or that an error occurred; only the latter is logged.
const AVPacket* CVideoEncoder::ReceivePacket()
{
    if (!initialized_)
        return nullptr;
    const int rc = avcodec_receive_packet(context_.get(), packet_);
    if (rc >= 0)
        return packet_;
    if (rc != AVERROR(EAGAIN))
        av_log(&class_, AV_LOG_ERROR, "(%u) receive packet: (%d) %s\n", instance_, rc, AvErrorText(rc).c_str());
    return nullptr;
}

// Hands over each packet that is ready. The callback must take its own reference to keep one, as
// packet_ is reused on the next turn; with an empty callback the packets are dropped.
void CVideoEncoder::ReceivePackets(const PacketCallback& callback)
{
    if (!initialized_)
        return;
    int rc = 0;
    while ((rc = avcodec_receive_packet(context_.get(), packet_)) >= 0) {
        if (callback)
            callback(packet_);
    }
    if (rc != AVERROR(EAGAIN))
        av_log(&class_, AV_LOG_ERROR, "(%u) receive packet: (%d) %s\n", instance_, rc, AvErrorText(rc).c_str());
}

void CVideoEncoder::Flush(const PacketCallback& callback)
{
    if (!initialized_)
        return;
    // A null frame marks the end of the stream, so the codec releases the packets it held back. It
    // accepts no more frames afterwards; encoding again takes a new Init.
    avcodec_send_frame(context_.get(), nullptr);
    int rc = 0;
    while ((rc = avcodec_receive_packet(context_.get(), packet_)) >= 0) {
        if (callback)
            callback(packet_);
    }
}

void CVideoEncoder::Uninit()
{
    av_log(&class_, AV_LOG_VERBOSE, "(%u) uninit\n", instance_);
    Reset();
}

// Can be called repeatedly and on a partly built state: the free calls accept null and clear their
// pointers, except sws_freeContext, after which scaler_ is cleared by hand.
void CVideoEncoder::Reset()
{
    if (packet_)
        av_packet_unref(packet_);
    context_.reset();
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    av_frame_free(&scaled_);
    av_frame_free(&transfer_);
    av_frame_free(&send_);
    initialized_ = false;
}

} // namespace ffmpeg
