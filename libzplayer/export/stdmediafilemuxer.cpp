/*
 * Writes one AVI or MP4 file through FFmpeg, from compressed packets copied as they are or from
 * decoded pictures that get encoded. The free functions turn the settings into codec ids, an
 * output size, an encoder order and an option text. Create checks the settings, and Open tries
 * encoders until CreateStreams has a file with its streams and header. The write methods need the
 * m_muxer that this leaves behind. Video must come first: its first time becomes m_baseTimestamp,
 * the zero point that audio frames are measured from. Close writes the trailer and resets the
 * state for writing, and the destructor runs it too.
 */
#include "export/stdmediafilemuxer.h"
#include "export/exportcodes.h"

#include "core/utils/ffmpeg_log.h"
#include "encoder/outputmuxer.h"
#include "player/codec/ffmpeg_codec.h"
#include "player/codec/ffmpeg_compat.h"
#include "player/mediaformats.h"
#include "zcom/result_codes.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/hwcontext.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <utility>

namespace zplayer {
namespace {

// Result for a null packet, picture or sample pointer. The value does not fit a positive int32_t,
// hence the cast, and it comes out negative.
constexpr int32_t kPointer = static_cast<int32_t>(0xD1000005u);

// Indexed directly by resolutionPreset. Entry 0 only keeps the numbering, because MuxerOutputSize
// answers preset 0 with the requested size. All sides are multiples of 8, which the rounding in
// MuxerOutputSize relies on to stay inside the preset.
constexpr VideoSize kPresets[] = {{0, 0},   {192, 144},  {320, 240},  {480, 360},
                                  {640, 480}, {1280, 720}, {1920, 1080}};

// Rounds up to the next multiple of m, which must be positive: 1918 with m = 4 gives 1921 / 4 =
// 480, times 4 = 1920. Zero and negative values come back unchanged, so an invalid size stays
// recognisable as one.
int32_t RoundUp(int32_t v, int32_t m)
{
    return v > 0 ? (v + m - 1) / m * m : v;
}

// yuvj* count as their plain twins for every size and format comparison.
AVPixelFormat Normalised(int format)
{
    return ffmpeg::PlainPixelFormat(static_cast<AVPixelFormat>(format));
}

// Takes the first format of the preference list that the encoder supports, then the first one the
// encoder lists itself, then YUV420P if it lists nothing. That last choice is a guess, which
// BuildVideoContext tests again before it hands the context out.
AVPixelFormat PickPixelFormat(const AVCodec* encoder)
{
    static constexpr AVPixelFormat kPreferred[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_NV12,
                                                   AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_BGR0,
                                                   AV_PIX_FMT_RGB0};
    for (AVPixelFormat f : kPreferred)
        if (ffmpeg::IsPixelFormatSupported(encoder, f))
            return f;
    const auto* list =
        static_cast<const AVPixelFormat*>(ffmpeg::SupportedEncoderList(encoder, ffmpeg::EncoderList::PixelFormats));
    return list && *list != AV_PIX_FMT_NONE ? *list : AV_PIX_FMT_YUV420P;
}

// Builds the "key=value;key=value" text that BuildVideoContext parses with the same two
// separators. Nothing is escaped here, so a key or value must not contain '=' or ';'.
void AddOption(std::string& options, const std::string& key, const std::string& value)
{
    options += options.empty() ? fmt::format("{}={}", key, value) : fmt::format(";{}={}", key, value);
}

// Repeats the context's current rate-control fields as option text, so the values must already be
// in the context when this is called.
void AddNvencOptions(std::string& options, const AVCodecContext* context, const char* profile)
{
    AddOption(options, "preset", "0");
    AddOption(options, "profile", profile);
    AddOption(options, "qmin", std::to_string(context->qmin));
    AddOption(options, "qmax", std::to_string(context->qmax));
    AddOption(options, "qdiff", std::to_string(context->max_qdiff));
    char text[64];
    std::snprintf(text, sizeof text, "%f", context->qblur);
    AddOption(options, "qblur", text);
    std::snprintf(text, sizeof text, "%f", context->qcompress);
    AddOption(options, "qcomp", text);
}

// A null name matches nothing, not even another null.
bool SameName(const char* a, const char* b)
{
    return a && b && std::strcmp(a, b) == 0;
}

// avcodec_free_context wants the address of a pointer and clears it; the by-value parameter gives
// it a local one to clear.
struct FreeCodecContext {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, FreeCodecContext>;

} // namespace

// True if a time is smaller than the one just before it. Equal neighbours do not count: 0, 40, 40
// gives false, 0, 80, 40 gives true. An empty list or a single time gives false.
bool VideoTimesGoBack(const std::vector<int64_t>& timestampsMs)
{
    for (size_t i = 1; i < timestampsMs.size(); ++i)
        if (timestampsMs[i] < timestampsMs[i - 1])
            return true;
    return false;
}

// The times may be out of order, as with B-frames, but the first must be the smallest and none may
// occur twice. 0, 120, 40, 80 passes; 40, 0 fails on the first time and 0, 40, 40 on the
// duplicate. RelativeTime counts from the first time written, so a smaller one after it would come
// out negative.
bool CopyTimesUsable(const std::vector<int64_t>& timestampsMs)
{
    if (timestampsMs.empty())
        return true;
    std::vector<int64_t> sorted = timestampsMs;
    // Sorting brings equal times next to each other, so adjacent_find sees duplicates that were
    // far apart in the input.
    std::sort(sorted.begin(), sorted.end());
    return sorted.front() == timestampsMs.front() && std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

// HEVC and AV1 are accepted in MP4 only, MJPEG in AVI only. The audio choice is tested for MP4 but
// not for AVI. Create calls this before it makes the object, so refused settings touch no file.
bool IsValidStdMuxerSettings(const MuxerFileSettings& s)
{
    if (s.path.empty())
        return false;
    switch (s.container) {
    case MUXER_CONTAINER_AVI:
        return s.videoCodec == MUXER_VIDEO_MJPEG || s.videoCodec == MUXER_VIDEO_MPEG4 ||
               s.videoCodec == MUXER_VIDEO_H264;
    case MUXER_CONTAINER_MP4:
        return (s.videoCodec == MUXER_VIDEO_MPEG4 || s.videoCodec == MUXER_VIDEO_H264 ||
                s.videoCodec == MUXER_VIDEO_HEVC || s.videoCodec == MUXER_VIDEO_AV1) &&
               (s.audio == MUXER_AUDIO_NONE || s.audio == MUXER_AUDIO_AUTO || s.audio == MUXER_AUDIO_AAC ||
                s.audio == MUXER_AUDIO_NONE_MP4);
    default:
        return false;
    }
}

// An unknown value gives AV_CODEC_ID_NONE, which CreateStreams refuses and CanWriteVideoPacket
// answers with false.
int32_t MuxerVideoCodecId(int32_t videoCodec)
{
    switch (videoCodec) {
    case MUXER_VIDEO_MJPEG: return AV_CODEC_ID_MJPEG;
    case MUXER_VIDEO_MPEG4: return AV_CODEC_ID_MPEG4;
    case MUXER_VIDEO_H264: return AV_CODEC_ID_H264;
    case MUXER_VIDEO_HEVC: return AV_CODEC_ID_HEVC;
    case MUXER_VIDEO_AV1: return AV_CODEC_ID_AV1;
    default: return AV_CODEC_ID_NONE;
    }
}

// Only the automatic choice is resolved, by container: mu-law for AVI, AAC for MP4. An explicit
// choice passes through unchanged. Open stores the result, so later code sees the resolved value.
int32_t MuxerEffectiveAudio(int32_t container, int32_t audio)
{
    if (audio != MUXER_AUDIO_AUTO)
        return audio;
    if (container == MUXER_CONTAINER_AVI)
        return MUXER_AUDIO_G711U;
    if (container == MUXER_CONTAINER_MP4)
        return MUXER_AUDIO_AAC;
    return audio;
}

// A value without a case gives AV_CODEC_ID_NONE, and CreateStreams then adds no audio stream.
int32_t MuxerAudioCodecId(int32_t audio)
{
    switch (audio) {
    case MUXER_AUDIO_G711U: return AV_CODEC_ID_PCM_MULAW;
    case MUXER_AUDIO_G711A: return AV_CODEC_ID_PCM_ALAW;
    case MUXER_AUDIO_AAC: return AV_CODEC_ID_AAC;
    default: return AV_CODEC_ID_NONE;
    }
}

// Preset 0 keeps the requested size, 1 to 6 take a table entry, and any other value gives 0 x 0,
// which Open refuses. Without keepAspectRatio the picture is stretched to the exact preset size.
VideoSize MuxerOutputSize(const MuxerFileSettings& s, int32_t rw, int32_t rh)
{
    VideoSize out;
    if (s.resolutionPreset == 0) {
        out = {rw, rh};
    } else if (s.resolutionPreset >= 1 && s.resolutionPreset <= 6) {
        const VideoSize p = kPresets[s.resolutionPreset];
        out = p;
        if (s.keepAspectRatio) {
            // A server may report a zero size; nothing fits then, and the
            // writer refuses the empty picture instead of dividing by zero.
            if (rw <= 0 || rh <= 0)
                return {0, 0};
            // The smaller ratio makes both sides fit. 704 x 576 into 320 x 240 compares 240 / 576
            // = 0.417 with 320 / 704 = 0.455 and takes 0.417: the width becomes 293, rounded up to
            // 296, and the height 240. Smaller pictures are enlarged by the same rule.
            const float scale = std::min(float(p.height) / float(rh), float(p.width) / float(rw));
            out.width = RoundUp(std::min(int32_t(std::trunc(scale * float(rw))), p.width), 4);
            out.height = RoundUp(std::min(int32_t(std::trunc(scale * float(rh))), p.height), 4);
        }
    } else {
        return {0, 0};
    }
    // HEVC output gets sides that are multiples of 8, also for a requested size: 1918 x 1078
    // becomes 1920 x 1080. CanWriteVideoPacket repeats this rounding and has to stay in step with
    // it.
    if (s.videoCodec == MUXER_VIDEO_HEVC) {
        out.width = RoundUp(out.width, 8);
        out.height = RoundUp(out.height, 8);
    }
    return out;
}

// A copied packet keeps its picture size, so copying is possible only if the settings would leave
// that size as it is. An H.264 frame of 1920 x 1080 passes with preset 0 or 6, but with preset 5
// the output would be 1280 x 720 and the answer is false.
bool MuxerFileSettings::CanWriteVideoPacket(const MediaFrameInfo& frame) const
{
    const int32_t codec = MuxerVideoCodecId(videoCodec);
    if (codec == AV_CODEC_ID_NONE || AVCodecIdFromMediaType(frame.mediaType) != codec)
        return false;
    // A frame without a size can never be copied into a file that needs one.
    if (frame.width <= 0 || frame.height <= 0)
        return false;
    VideoSize own{frame.width, frame.height};
    // Rounded like the output size; otherwise an HEVC frame of 1918 x 1078 would be compared with
    // 1920 x 1080 and refused even with preset 0.
    if (videoCodec == MUXER_VIDEO_HEVC)
        own = {RoundUp(own.width, 8), RoundUp(own.height, 8)};
    return MuxerOutputSize(*this, frame.width, frame.height) == own;
}

// Equal sizes need only a format conversion, so the cheapest method does. Fewer source than output
// pixels means enlarging, done bicubic; the rest, including an equal area of another shape, uses
// Lanczos. The products are 64-bit so that large sides cannot overflow.
int32_t MuxerScalerFlag(int32_t sourceWidth, int32_t sourceHeight, VideoSize output)
{
    if (sourceWidth == output.width && sourceHeight == output.height)
        return SWS_POINT;
    if (int64_t(sourceWidth) * sourceHeight < int64_t(output.width) * output.height)
        return SWS_BICUBIC;
    return SWS_LANCZOS;
}

// Open tries the names from left to right, so the order decides which encoder is used. An unknown
// codec id gives an empty list, which sends Open straight to FFmpeg's default encoder. The lists
// are static, so the returned reference stays valid.
const std::vector<const char*>& MuxerEncoderPreference(int32_t codecId)
{
    static const std::vector<const char*> kNone;
    static const std::vector<const char*> kMjpeg{"mjpeg"};
    static const std::vector<const char*> kMpeg4{"mpeg4"};
    static const std::vector<const char*> kH264{"libopenh264", "libx264"};
    static const std::vector<const char*> kHevc{"hevc_nvenc", "libkvazaar", "libx265"};
    static const std::vector<const char*> kAv1{"libsvtav1"};
    switch (codecId) {
    case AV_CODEC_ID_MJPEG: return kMjpeg;
    case AV_CODEC_ID_MPEG4: return kMpeg4;
    case AV_CODEC_ID_H264: return kH264;
    case AV_CODEC_ID_HEVC: return kHevc;
    case AV_CODEC_ID_AV1: return kAv1;
    default: return kNone;
    }
}

// Bitrate and peak rate as FFmpeg number texts, chosen by the output height: 1080 gives 2M and 3M,
// 1079 already falls to 1M and 1.5M.
MuxerRateFigures MuxerRatesForHeight(int32_t height)
{
    if (height >= 2160)
        return {"3M", "6M"};
    if (height >= 1080)
        return {"2M", "3M"};
    return {"1M", "1.5M"};
}

// Works in two ways: some fields are set directly in the context, the rest is returned as text.
// The context's height must be set before the call, as the rates depend on it.
std::string BuildMuxerVideoOptions(AVCodecContext* c, int32_t codecId, const char* encoder)
{
    const MuxerRateFigures rates = MuxerRatesForHeight(c->height);
    std::string o;
    switch (codecId) {
    case AV_CODEC_ID_MJPEG:
        AddOption(o, "color_range", "2");
        break;
    case AV_CODEC_ID_MPEG4:
        c->profile = 3;
        AddOption(o, "b", rates.bitrate);
        AddOption(o, "g", "120");
        AddOption(o, "color_range", "1");
        break;
    case AV_CODEC_ID_H264:
        // libx264 matches none of these names and gets an empty text, so it runs on its own
        // defaults. The qsv and nvenc names are not in MuxerEncoderPreference; they can only
        // arrive through Open's fallback to the default encoder.
        if (SameName(encoder, "libopenh264")) {
            AddOption(o, "g", "900");
        } else if (SameName(encoder, "h264_qsv")) {
            AddOption(o, "global_quality", "31");
        } else if (SameName(encoder, "h264_nvenc")) {
            c->level = 51;
            AddNvencOptions(o, c, "1");
        }
        break;
    case AV_CODEC_ID_HEVC:
        c->profile = 1;
        // Without B-frames the encoder puts out its packets in display order.
        c->max_b_frames = 0;
        c->level = 51;
        AddOption(o, "b", rates.bitrate);
        AddOption(o, "maxrate", rates.maxrate);
        AddOption(o, "g", "120");
        AddOption(o, "color_range", "1");
        if (SameName(encoder, "hevc_nvenc")) {
            // Replaces the level set above for the other HEVC encoders.
            c->level = 153;
            AddNvencOptions(o, c, "0");
        }
        break;
    case AV_CODEC_ID_AV1:
        c->max_b_frames = 0;
        // Quality leads through crf, while maxrate caps the peaks. The buffer equals the peak
        // rate, which is one second of it: 3M and 3M at a height of 1080.
        AddOption(o, "crf", "32");
        AddOption(o, "maxrate", rates.maxrate);
        AddOption(o, "bufsize", rates.maxrate);
        AddOption(o, "g", "120");
        AddOption(o, "color_range", "1");
        if (SameName(encoder, "libsvtav1"))
            AddOption(o, "preset", "8");
        break;
    default:
        break;
    }
    return o;
}

// ---------------------------------------------------------------------------

CStdMediaFileMuxer::CStdMediaFileMuxer(const log4cplus::Logger& logger, uint32_t instance) : m_log(logger, instance)
{
}

// Dropping the last reference is enough to finish the file, since Close writes the trailer.
CStdMediaFileMuxer::~CStdMediaFileMuxer()
{
    Close();
}

// The output pointer is cleared first and set only after Open has succeeded, so the caller gets
// either a muxer ready for writing or an empty pointer with an error code. A half-opened object is
// destroyed on return.
int32_t CStdMediaFileMuxer::Create(const log4cplus::Logger& logger, uint32_t instance, int32_t sourceWidth,
                                   int32_t sourceHeight, int32_t requestedWidth, int32_t requestedHeight,
                                   const MuxerFileSettings& settings, MuxerFrameCallback callback, bool encode,
                                   const uint8_t* config, int32_t configSize, const AudioSampleInfo& audio,
                                   std::shared_ptr<CStdMediaFileMuxer>& muxer)
{
    muxer.reset();
    if (!IsValidStdMuxerSettings(settings))
        return kInvalidArg;
    std::shared_ptr<CStdMediaFileMuxer> m(new (std::nothrow) CStdMediaFileMuxer(logger, instance));
    if (!m)
        return kOutOfMemory;
    const int32_t ret = m->Open(sourceWidth, sourceHeight, requestedWidth, requestedHeight, settings,
                                std::move(callback), encode, config, configSize, audio);
    if (ret != kOk)
        return ret;
    muxer = std::move(m);
    return kOk;
}

// Derives everything from the settings first, then looks for an encoder. One is needed even when
// packets are only copied, because CreateStreams describes the video stream through an encoder's
// context.
int32_t CStdMediaFileMuxer::Open(int32_t sourceWidth, int32_t sourceHeight, int32_t requestedWidth,
                                 int32_t requestedHeight, const MuxerFileSettings& settings,
                                 MuxerFrameCallback callback, bool encode, const uint8_t* config, int32_t configSize,
                                 const AudioSampleInfo& audio)
{
    m_settings = settings;
    m_settings.audio = MuxerEffectiveAudio(settings.container, settings.audio);
    m_videoCodecId = MuxerVideoCodecId(m_settings.videoCodec);
    m_audioCodecId = MuxerAudioCodecId(m_settings.audio);
    m_sourceWidth = sourceWidth;
    m_sourceHeight = sourceHeight;
    m_outputSize = MuxerOutputSize(m_settings, requestedWidth, requestedHeight);
    m_callback = std::move(callback);
    // A server may report no picture size; nothing can be written then, and
    // the refusal comes before any file is touched.
    if (m_outputSize.width <= 0 || m_outputSize.height <= 0) {
        m_log.Error("create muxer: invalid output size %d x %d", m_outputSize.width, m_outputSize.height);
        return kFailed;
    }

    int32_t ret = kNoVideoCodec;
    bool done = false;
    // An encoder that is missing from the FFmpeg build, or that fails in CreateStreams, just
    // passes the turn to the next name. Each attempt opens the output path anew.
    for (const char* name : MuxerEncoderPreference(m_videoCodecId)) {
        const AVCodec* encoder = avcodec_find_encoder_by_name(name);
        if (!encoder) {
            m_log.Warn("DID NOT found video encoder: %s", name);
            continue;
        }
        if ((ret = CreateStreams(encoder, encode, config, configSize, audio)) == kOk) {
            done = true;
            break;
        }
    }
    if (!done) {
        // Last resort: FFmpeg's default encoder for the codec id. It may be one that already
        // failed above; its result is the one returned.
        const AVCodec* encoder = avcodec_find_encoder(static_cast<AVCodecID>(m_videoCodecId));
        if (!encoder) {
            m_log.Error("DID NOT found any video encoder for codec id: %s",
                        avcodec_get_name(static_cast<AVCodecID>(m_videoCodecId)));
            return kNoVideoCodec;
        }
        if ((ret = CreateStreams(encoder, encode, config, configSize, audio)) != kOk)
            return ret;
    }
    m_scalerFlag = MuxerScalerFlag(m_sourceWidth, m_sourceHeight, m_outputSize);
    return kOk;
}

// On kOk the caller owns the context in *out; on failure *out is null and the smart pointer frees
// what was built. The option text stays in m_videoOptions, because CreateStreams passes it on to
// AddVideoStream.
int32_t CStdMediaFileMuxer::BuildVideoContext(const AVCodec* encoder, bool encode, const uint8_t* config,
                                              int32_t configSize, AVCodecContext** out)
{
    *out = nullptr;
    CodecContextPtr c(avcodec_alloc_context3(encoder));
    if (!c)
        return kOutOfMemory;
    c->codec_type = AVMEDIA_TYPE_VIDEO;
    c->codec_id = static_cast<AVCodecID>(m_videoCodecId);
    c->width = m_outputSize.width;
    c->height = m_outputSize.height;
    c->time_base = AVRational{1, 60};
    c->pix_fmt = PickPixelFormat(encoder);
    // A source's configuration describes the copied packets only; an encoder
    // makes its own, and a foreign one would make its packets unreadable.
    if (config && configSize > 0 && !encode) {
        // Allocated with FFmpeg's allocator because avcodec_free_context frees it. FFmpeg's
        // readers may run past the end of the data, so the zeroed padding is required;
        // extradata_size leaves it out.
        c->extradata = static_cast<uint8_t*>(av_mallocz(size_t(configSize) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!c->extradata)
            return kOutOfMemory;
        std::memcpy(c->extradata, config, size_t(configSize));
        c->extradata_size = configSize;
    }
    // A negative setting counts as 0, the automatic choice. That is kept only for encoders that
    // manage their own threads; the others then get one thread.
    c->thread_count = std::max(m_settings.encoderThreads, 0);
    if (c->thread_count == 0 && !(encoder->capabilities & AV_CODEC_CAP_OTHER_THREADS))
        c->thread_count = 1;
    // Has to follow the size assignments above, since the rates are picked by c->height.
    m_videoOptions = BuildMuxerVideoOptions(c.get(), m_videoCodecId, encoder->name);
    if (!m_videoOptions.empty()) {
        AVDictionary* dict = nullptr;
        if (av_dict_parse_string(&dict, m_videoOptions.c_str(), "=", ";", 0) < 0) {
            // A failed parse can leave the entries read so far in the dictionary, so it is freed
            // here too.
            av_dict_free(&dict);
            return kFailed;
        }
        // Options the context does not know are left to the encoder's open,
        // which gets the same text.
        const AVDictionaryEntry* e = nullptr;
        // An empty key with AV_DICT_IGNORE_SUFFIX matches each entry in turn, which is FFmpeg's
        // way to walk a dictionary.
        while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX)))
            if (av_opt_find(c.get(), e->key, nullptr, 0, AV_OPT_SEARCH_CHILDREN))
                av_opt_set(c.get(), e->key, e->value, AV_OPT_SEARCH_CHILDREN);
        av_dict_free(&dict);
    }
    // Final test of the result. It also catches the case where PickPixelFormat fell back to
    // YUV420P and the encoder does not take it.
    const AVCodec* codec = c->codec ? c->codec : avcodec_find_encoder(c->codec_id);
    if (c->codec_id == AV_CODEC_ID_NONE || c->codec_type != AVMEDIA_TYPE_VIDEO || !codec ||
        !ffmpeg::IsPixelFormatSupported(codec, c->pix_fmt))
        return kFailed;
    *out = c.release();
    return kOk;
}

// One complete attempt with one encoder. The new muxer stays in a local variable until the header
// is written, so a failure on the way drops it, leaves m_muxer empty and lets Open try the next
// encoder.
int32_t CStdMediaFileMuxer::CreateStreams(const AVCodec* encoder, bool encode, const uint8_t* config,
                                          int32_t configSize, const AudioSampleInfo& audio)
{
    if (m_videoCodecId == AV_CODEC_ID_NONE) {
        m_log.Error("create muxer: none video codec id");
        return kFail;
    }
    auto muxer = std::unique_ptr<ffmpeg::OutputMuxerContext>(new (std::nothrow) ffmpeg::OutputMuxerContext());
    if (!muxer) {
        m_log.Error("create muxer: oom");
        return kOutOfMemory;
    }
    if (muxer->Open(m_settings.path.c_str()) < 0) {
        m_log.Error("open muxer: ZPLAYER_E_OPEN_FILE_FAILED");
        return kOpenFile;
    }
    m_log.Debug("create video codec context %s %d x %d ...", encoder->name, m_outputSize.width, m_outputSize.height);
    AVCodecContext* raw = nullptr;
    int32_t ret = BuildVideoContext(encoder, encode, config, configSize, &raw);
    // Takes ownership before the result is looked at; raw is null after a failure, which the
    // deleter is not called for.
    CodecContextPtr context(raw);
    if (ret != kOk) {
        m_log.Error("create video codec context (%s): 0x%08x", m_videoOptions, static_cast<uint32_t>(ret));
        return kOutOfMemory;
    }
    int r = muxer->AddVideoStream(context.get(), m_videoOptions.c_str(), encode);
    if (r < 0) {
        m_log.Error("create video stream failed. encoder=%s size=%d x %d options=[%s] open_codec=%d ret=%d "
                    "(0x%08x) %s",
                    encoder->name, m_outputSize.width, m_outputSize.height, m_videoOptions, int(encode), r,
                    static_cast<uint32_t>(r), ffmpeg::AvErrorText(r));
        return kFailed;
    }
    m_encoderName = encoder->name;
    if (m_audioCodecId != AV_CODEC_ID_NONE) {
        // The muxer context is kept while the audio stream is added.
        m_muxer = std::move(muxer);
        ret = AddAudio(audio);
        // Taken back before the result is tested, so that a failed audio stream also leaves
        // m_muxer empty.
        muxer = std::move(m_muxer);
        if (ret != kOk)
            return ret;
    }
    // Comes after both streams, because the header describes them and no stream can be added once
    // it is written.
    if (muxer->WriteHeader("") < 0)
        return kFailed;
    m_muxer = std::move(muxer);
    m_log.Info("create muxer: ok");
    return kOk;
}

// Keeps the source's channel count and sample rate where the encoder supports them and otherwise
// moves to a supported value with a warning. Needs m_muxer to be set, which CreateStreams does
// just for this call.
int32_t CStdMediaFileMuxer::AddAudio(const AudioSampleInfo& info)
{
    const AVCodecID id = static_cast<AVCodecID>(m_audioCodecId);
    const AVCodec* encoder = avcodec_find_encoder(id);
    if (!encoder) {
        m_log.Error("no available audio encoder for %s.", avcodec_get_name(id));
        return kNoAudioCodec;
    }
    int channels = info.channels;
    auto layoutSupported = [&](int count) {
        AVChannelLayout layout{};
        av_channel_layout_default(&layout, count);
        // The mask in the union is valid only for a native-order layout, so the order is tested
        // first. A count without a standard layout is thereby unsupported.
        const bool ok = layout.order == AV_CHANNEL_ORDER_NATIVE &&
                        ffmpeg::IsChannelLayoutSupported(encoder, layout.u.mask);
        av_channel_layout_uninit(&layout);
        return ok;
    };
    if (channels == 0 || !layoutSupported(channels)) {
        int found = 0;
        // Mono is tried before stereo, so an unknown count of 0 becomes 1 if the encoder takes
        // mono.
        for (int candidate : {1, 2})
            if (layoutSupported(candidate)) {
                found = candidate;
                break;
            }
        if (found) {
            m_log.Warn("audio channels %d is unsupported, set to %d", channels, found);
            channels = found;
        } else {
            // The count is left as it was; the configuration check further down decides whether
            // the encoder accepts it.
            m_log.Warn("audio channels %d is unsupported. not found any available one.", channels);
        }
    }
    int rate = info.sampleRate;
    // No list means the encoder names no limits, and the source's rate is kept.
    if (const auto* rates =
            static_cast<const int*>(ffmpeg::SupportedEncoderList(encoder, ffmpeg::EncoderList::SampleRates))) {
        if (!ffmpeg::IsSampleRateSupported(encoder, rate)) {
            int best = 0;
            int64_t bestDistance = -1;
            // Finds the nearest rate in the zero-terminated list. On a tie the first one listed
            // stays: 12000 lies 4000 from both 16000 and 8000 and gets whichever comes first. A
            // source rate of 0 ends at the lowest listed rate.
            for (const int* r = rates; *r != 0; ++r) {
                const int64_t d = std::llabs(int64_t(*r) - rate);
                if (bestDistance < 0 || d < bestDistance) {
                    best = *r;
                    bestDistance = d;
                }
            }
            if (best) {
                m_log.Warn("audio sample rate %d is unsupported, set to %d", rate, best);
                rate = best;
            }
        }
    }
    m_log.Debug("create audio codec context %s %d x %d ...", encoder->name, channels, rate);
    const auto* formats =
        static_cast<const AVSampleFormat*>(ffmpeg::SupportedEncoderList(encoder, ffmpeg::EncoderList::SampleFormats));
    if (encoder->type != AVMEDIA_TYPE_AUDIO || !formats || *formats == AV_SAMPLE_FMT_NONE) {
        m_log.Error("create audio codec context (%s): 0x%08x", "", static_cast<uint32_t>(kFail));
        return kFail;
    }
    CodecContextPtr c(avcodec_alloc_context3(encoder));
    if (!c) {
        m_log.Error("create audio codec context (%s): 0x%08x", "", static_cast<uint32_t>(kOutOfMemory));
        return kOutOfMemory;
    }
    c->codec_type = AVMEDIA_TYPE_AUDIO;
    c->codec_id = id;
    av_channel_layout_uninit(&c->ch_layout);
    av_channel_layout_default(&c->ch_layout, channels);
    c->sample_rate = rate;
    c->sample_fmt = formats[0];
    if (id == AV_CODEC_ID_AAC) {
        c->profile = FF_PROFILE_AAC_LOW;
        // Reached when the encoder lists no rates and the source reports none.
        if (c->sample_rate <= 0)
            c->sample_rate = 8000;
    }
    // One tick per sample. The fallback to 1 avoids a zero denominator when the rate is unknown.
    c->time_base = AVRational{1, c->sample_rate > 0 ? c->sample_rate : 1};
    if (ffmpeg::CheckAudioEncoderConfig(c.get()) < 0) {
        m_log.Error("create audio codec context (%s): 0x%08x", "", static_cast<uint32_t>(kFailed));
        return kFailed;
    }
    if (m_muxer->AddAudioStream(c.get(), "") < 0)
        return kFailed;
    return kOk;
}

// Can be called again without harm: the second call finds no m_muxer and only resets fields. The
// trailer has to be written while the output is still open, so it precedes m_muxer->Close().
void CStdMediaFileMuxer::Close()
{
    m_settings = MuxerFileSettings{};
    if (m_muxer) {
        m_muxer->WriteTrailer();
        if (m_muxer->output)
            av_dump_format(m_muxer->output, 0, m_muxer->output->url, 1);
        m_muxer->Close();
        m_muxer.reset();
    }
    m_written = 0;
    // -1 marks the base as unset, so the next video frame would start a new zero point.
    m_baseTimestamp = -1;
    m_callback = nullptr;
    sws_freeContext(m_scaler);
    m_scaler = nullptr;
    m_outputPicture.reset();
}

// Call this when the source's picture size changes within a file. The output size stays, only the
// scaling method is chosen again, and ScaleToOutput rebuilds its scaler at the next picture.
// CheckVideoPacket compares with the new size from here on.
void CStdMediaFileMuxer::SetSourceVideoSize(int32_t width, int32_t height)
{
    m_sourceWidth = width;
    m_sourceHeight = height;
    m_scalerFlag = MuxerScalerFlag(width, height, m_outputSize);
}

bool CStdMediaFileMuxer::CanWriteVideoPacket(const MediaFrameInfo& frame) const
{
    return m_settings.CanWriteVideoPacket(frame);
}

// A packet can be copied only if it has the current source size and the file's codec. With a
// picture callback set it is refused, since the callback works on decoded pictures and a copied
// packet is not decoded here.
int32_t CStdMediaFileMuxer::CheckVideoPacket(const MediaFrameInfo& frame, const uint8_t* data) const
{
    if (!data)
        return kPointer;
    if (frame.width != m_sourceWidth || frame.height != m_sourceHeight || frame.codecId != m_videoCodecId ||
        m_callback)
        return kFail;
    return kOk;
}

// The first time seen becomes zero: 5000 gives 0, then 5040 gives 40. A time before the base comes
// out negative. Since -1 means unset, a first time of -1 leaves the base unset and is returned as
// -1.
int64_t CStdMediaFileMuxer::RelativeTime(int64_t timestampMs)
{
    if (m_baseTimestamp == -1)
        m_baseTimestamp = timestampMs;
    return m_baseTimestamp == -1 ? -1 : timestampMs - m_baseTimestamp;
}

int32_t CStdMediaFileMuxer::WriteVideoPacket(const MediaFrameInfo& frame, const uint8_t* data, int64_t timestampMs)
{
    if (const int32_t check = CheckVideoPacket(frame, data); check != kOk)
        return check;
    if (!m_muxer)
        return kFail;
    const int64_t relative = RelativeTime(timestampMs);
    // The extension bytes stand before the picture data and are counted in payloadSize: with 1000
    // and 24, 976 bytes are written from offset 24. A negative extension size counts as none, and
    // one larger than the payload is refused below.
    const int32_t header = std::max(frame.extensionSize, 0);
    const int32_t size = frame.payloadSize - header;
    if (size < 0)
        return kInvalidArg;
    const int r = m_muxer->WriteVideoPacket(data + header, size, frame.IsKey(), relative);
    if (r < 0) {
        m_log.Error("CStdMediaFileMuxer::WriteVideoPacket Error: 0x%08x", static_cast<uint32_t>(r));
        return kFailed;
    }
    ++m_written;
    return kOk;
}

// Takes no time stamp, only the number of samples in the packet; a negative count is passed on as
// 0. Unlike WriteAudioFrame it does not wait for the first video frame.
int32_t CStdMediaFileMuxer::WriteAudioPacket(const uint8_t* data, int32_t size, int32_t sampleCount)
{
    if (!m_muxer)
        return kFailed;
    if (m_muxer->WriteAudioPacket(data, size, static_cast<uint32_t>(std::max(sampleCount, 0))) < 0)
        return kFailed;
    return kOk;
}

// The format the open encoder context really uses, or AV_PIX_FMT_NONE while there is no video
// stream with a context.
int32_t CStdMediaFileMuxer::EncoderPixelFormat() const
{
    if (!m_muxer || m_muxer->videoStreams.empty() || !m_muxer->videoStreams.front().codec)
        return AV_PIX_FMT_NONE;
    return m_muxer->videoStreams.front().codec->pix_fmt;
}

// The returned picture belongs to the muxer and is reused by the next call, so the caller must not
// free it.
int32_t CStdMediaFileMuxer::ScaleToOutput(const AVFrame* picture, AVFrame** scaled)
{
    *scaled = nullptr;
    const AVPixelFormat target = Normalised(EncoderPixelFormat());
    // Keeps the scaler while sizes, formats and method are the same, otherwise frees it and makes
    // a new one. The result must replace m_scaler, as the old pointer may be gone.
    m_scaler = sws_getCachedContext(m_scaler, picture->width, picture->height, Normalised(picture->format),
                                    m_outputSize.width, m_outputSize.height, target, m_scalerFlag, nullptr, nullptr,
                                    nullptr);
    if (!m_scaler)
        return kNotSupported;
    // Allocated once per file, because the output size and the encoder's format do not change
    // while it is open.
    if (!m_outputPicture) {
        m_outputPicture = ffmpeg::AllocSharedAVFrame(m_outputSize.width, m_outputSize.height,
                                                     static_cast<AVPixelFormat>(EncoderPixelFormat()), true);
        if (!m_outputPicture)
            return kOutOfMemory;
    }
    // The encoder may still hold a reference to the last scaled picture.
    if (av_frame_make_writable(m_outputPicture.get()) < 0)
        return kOutOfMemory;
    const int lines = sws_scale(m_scaler, picture->data, picture->linesize, 0, picture->height,
                                m_outputPicture->data, m_outputPicture->linesize);
    // sws_scale returns the number of lines written; fewer than the output height means an
    // incomplete picture.
    if (lines != m_outputSize.height)
        return kFailed;
    av_frame_copy_props(m_outputPicture.get(), picture);
    *scaled = m_outputPicture.get();
    return kOk;
}

// Without a callback the picture goes to m_muxer as it is. With one, a picture that already has
// the output size and format is copied and the callback gets the copy, so the caller's picture
// stays untouched; another size or format goes through ScaleToOutput.
int32_t CStdMediaFileMuxer::WriteVideoFrame(AVFrame* picture, int64_t timestampMs)
{
    if (!picture)
        return kPointer;
    if (!m_muxer)
        return kFail;
    AVFrame* toEncode = picture;
    AVFrame* copy = nullptr;
    if (m_callback) {
        const bool sameFormat = Normalised(picture->format) == Normalised(EncoderPixelFormat());
        if (picture->width == m_outputSize.width && picture->height == m_outputSize.height && sameFormat) {
            copy = av_frame_alloc();
            if (!copy) {
                m_log.Error("Allocate copy frame fail!");
                return kOutOfMemory;
            }
            copy->format = picture->format;
            copy->width = picture->width;
            copy->height = picture->height;
            av_channel_layout_copy(&copy->ch_layout, &picture->ch_layout);
            copy->nb_samples = picture->nb_samples;
            // A hardware picture needs a buffer from its own frame pool; an ordinary one gets
            // memory with 32-byte alignment.
            int r = picture->hw_frames_ctx ? av_hwframe_get_buffer(picture->hw_frames_ctx, copy, 0)
                                           : av_frame_get_buffer(copy, 32);
            if (r < 0) {
                m_log.Error("Get export frame buffer fail, ffmpeg errono = %u", static_cast<uint32_t>(r));
                av_frame_free(&copy);
                return kFailed;
            }
            if ((r = av_frame_copy(copy, picture)) < 0) {
                m_log.Error("Copy export frame fail, ffmpeg errono = %u", static_cast<uint32_t>(r));
                av_frame_free(&copy);
                return kFailed;
            }
            // av_frame_copy moves only the picture data; times, colour and other properties need
            // this second call.
            if ((r = av_frame_copy_props(copy, picture)) < 0) {
                m_log.Error("Copy export frame property fail, ffmpeg errono = %u", static_cast<uint32_t>(r));
                av_frame_free(&copy);
                return kFailed;
            }
            m_callback(copy);
            toEncode = copy;
        } else {
            if (const int32_t r = ScaleToOutput(picture, &toEncode); r != kOk)
                return r;
        }
    }
    const int64_t relative = RelativeTime(timestampMs);
    const int r = m_muxer->WriteVideoFrame(toEncode, relative);
    // Frees only the copy made above. In the other cases copy is null and this does nothing, which
    // leaves the caller's picture and m_outputPicture alone.
    av_frame_free(&copy);
    if (r < 0)
        return kFailed;
    ++m_written;
    return kOk;
}

// Audio is placed relative to the first video time. With a base of 5000, samples at 5020 get the
// time 20, while samples at 4980, or any that arrive before the first video frame, are dropped and
// reported as kOk. A file set to no audio answers 1 before looking at the samples.
int32_t CStdMediaFileMuxer::WriteAudioFrame(AVFrame* samples, int64_t timestampMs)
{
    if (m_settings.audio == MUXER_AUDIO_NONE)
        return 1;
    if (!samples)
        return kPointer;
    if (m_baseTimestamp == -1 || timestampMs < m_baseTimestamp)
        return kOk;
    if (!m_muxer)
        return kFailed;
    // Overwrites the time in the caller's frame, in milliseconds since the base.
    samples->pts = timestampMs - m_baseTimestamp;
    if (m_muxer->WriteAudioFrame(samples) < 0)
        return kFailed;
    return kOk;
}

// Gives -1 when there is no open output or the format writes no file through FFmpeg's I/O layer,
// so callers must test for it before comparing sizes. With 4000 bytes on disk and the write
// position at 4500, the answer is 4500.
int64_t CStdMediaFileMuxer::GetFileSize() const
{
    if (!m_muxer || !m_muxer->output || !m_muxer->output->pb || (m_muxer->output->oformat->flags & AVFMT_NOFILE))
        return -1;
    // What is on disk, and what the I/O buffer still holds beyond it.
    return std::max<int64_t>(avio_size(m_muxer->output->pb), avio_tell(m_muxer->output->pb));
}

} // namespace zplayer
