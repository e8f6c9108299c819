/*
 * Turns recorded media packets into an export file. For a first video frame it chooses a writer
 * (plain or watermarked, flat or dewarped fisheye) and decides whether packets are copied or
 * decoded and encoded again. That choice is kept in the muxer and the transcode, drawing and
 * fisheye flags, which the muxing calls then read for every packet. On the decoding path a packet
 * passes through the decoder, gets its picture time back, is dewarped or converted if needed, and
 * goes to the writer. The file has to be closed through CloseMediaFileMuxer, because decoders may
 * still hold pictures and audio that belong to it.
 */
#include "export/exportmediapath.h"
#include "export/exportcodes.h"

#include "player/mediaformats.h"
#include "zcom/result_codes.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <zfisheye/zfisheye.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace zplayer {
namespace {

constexpr int32_t kUnsupportedVideo = static_cast<int32_t>(0xD1040004u);
// Despite its name, this is what MuxStdVideo returns when the video decoder cannot be opened.
constexpr int32_t kEncoder = static_cast<int32_t>(0xD1040301u);

// Packet times are in milliseconds; both decoders get this as their packet time base, so the times
// they hand back are milliseconds too.
constexpr AVRational kMilliseconds{1, 1000};

// Atomic, so a creator may be registered on one thread while another creates a file. Null means no
// watermark writer was registered, and CreateWatermarkMuxer then ends with kNotSupported.
std::atomic<WatermarkMuxerCreateFunc> g_watermarkMjpegAvi{nullptr};
std::atomic<WatermarkMuxerCreateFunc> g_watermarkH26xMp4{nullptr};

const char* CodecName(int32_t codecId)
{
    // libavcodec returns a string for unknown ids as well, so the result can go straight into a
    // %s.
    return avcodec_get_name(static_cast<AVCodecID>(codecId));
}

char KeyLetter(const MediaFrameInfo& frame)
{
    return frame.IsKey() ? 'I' : 'P';
}

// Next multiple of 32 for a non-negative value: 3000 becomes 3031 / 32 * 32 = 3008, while 3008
// stays as it is.
int32_t RoundUp32(int32_t v)
{
    return (v + 31) / 32 * 32;
}

// Finds the codec data behind the extension bytes. The smaller of the described and the real size
// counts, so a wrong payloadSize cannot lead past the packet: payloadSize 1000, packet size 900
// and extension 20 give 880 bytes. The pointer leads into the frame's own packet and is valid no
// longer than that. With nothing left it returns null and size 0.
const uint8_t* Payload(const MediaFrame& frame, int32_t* size)
{
    const int32_t skip = std::max(frame.info.extensionSize, 0);
    const int32_t total = std::min(frame.info.payloadSize, frame.packet.size);
    if (!frame.packet.data || total <= skip) {
        *size = 0;
        return nullptr;
    }
    *size = total - skip;
    return frame.packet.data + skip;
}

// The time a decoded picture or block carries (the packet's, in ms), or the
// fallback when the decoder gave it none.
int64_t OwnTime(const AVFrame* frame, int64_t fallback)
{
    if (frame->pts != AV_NOPTS_VALUE)
        return frame->pts;
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
        return frame->best_effort_timestamp;
    return fallback;
}

// The thread setting as the encoder's count (0: libavcodec's choice).
int32_t EncoderThreads(uint32_t threads)
{
    // Limited before the cast, since a setting above INT32_MAX would otherwise turn into a
    // negative thread count.
    return int32_t(std::min<uint32_t>(threads, uint32_t(INT32_MAX)));
}

} // namespace

// With MFF_AUTO the container and codec follow the recorded codec; with AVI or MP4 asked for, the
// caller's formats are taken over. Other formats or codecs leave the container and codecs at their
// defaults, so callers must check the result before creating a writer. The path and the encoder
// threads are also left for the caller to fill in.
MuxerFileSettings BuildExportMuxerSettings(const MediaFileInfo& info, int32_t codecId)
{
    MuxerFileSettings s;
    if (info.fileFormat == MFF_AUTO) {
        // In automatic mode the audio format works just as an on/off switch: AVI then gets G.711u
        // and MP4 gets AAC, whatever format was asked for.
        const bool audio = info.audioFormat != MFAF_NONE;
        switch (codecId) {
        case AV_CODEC_ID_MJPEG:
        case AV_CODEC_ID_MXPEG:
            s.container = MUXER_CONTAINER_AVI;
            s.videoCodec = MUXER_VIDEO_MJPEG;
            s.audio = audio ? MUXER_AUDIO_G711U : MUXER_AUDIO_NONE;
            break;
        case AV_CODEC_ID_MPEG4:
        case AV_CODEC_ID_H264:
        case AV_CODEC_ID_HEVC:
        case AV_CODEC_ID_AV1:
            s.container = MUXER_CONTAINER_MP4;
            s.videoCodec = codecId == AV_CODEC_ID_MPEG4  ? MUXER_VIDEO_MPEG4
                           : codecId == AV_CODEC_ID_H264 ? MUXER_VIDEO_H264
                           : codecId == AV_CODEC_ID_HEVC ? MUXER_VIDEO_HEVC
                                                         : MUXER_VIDEO_AV1;
            s.audio = audio ? MUXER_AUDIO_AAC : MUXER_AUDIO_NONE;
            break;
        default:
            break;
        }
    } else if (info.fileFormat == MFF_AVI || info.fileFormat == MFF_MP4) {
        // The media file values are assigned without translation, so their numbers must stay in
        // step with the MUXER_ constants that the result is compared with.
        s.container = info.fileFormat;
        s.videoCodec = info.videoFormat;
        s.audio = info.audioFormat;
    }
    s.resolutionPreset = info.videoSize;
    s.keepAspectRatio = info.keepAspectRatio != 0;
    s.reserved = 0;
    return s;
}

// Scales the suggested size up or down until its longer side is 3000, then rounds both sides up to
// multiples of 32. For 1600 x 1200 the factor is min(2.5, 1.875) = 1.875, giving 3000 x 2250 and
// finally 3008 x 2272. A missing size counts as 200 x 200 and ends as 3008 x 3008.
VideoSize FisheyeExportOutputSize(uint32_t suggestedWidth, uint32_t suggestedHeight)
{
    if (suggestedWidth == 0 || suggestedHeight == 0)
        suggestedWidth = suggestedHeight = 200;
    const float w = float(suggestedWidth);
    const float h = float(suggestedHeight);
    const float s = std::min(3000.0f / h, 3000.0f / w);
    // The float product can miss 3000 by a hair. Above it, the limit holds; below it, truncation
    // gives 2999, which RoundUp32 still brings to 3008.
    const int32_t ow = std::min(int32_t(std::trunc(w * s)), 3000);
    const int32_t oh = std::min(int32_t(std::trunc(h * s)), 3000);
    return {RoundUp32(ow), RoundUp32(oh)};
}

// Tells the writer how many samples per channel a copied packet holds. An AAC packet counts as
// 1024 whatever its size; otherwise it follows from the bits: 640 bytes of 16-bit stereo are 640 *
// 8 / 32 = 160 samples. The 64-bit product keeps large byte counts from overflowing.
int32_t ExportAudioPacketSamples(int32_t codecId, int32_t bytes, int32_t bitsPerSample, int32_t channels)
{
    if (codecId == AV_CODEC_ID_AAC)
        return 1024;
    // A server may describe its audio with zero bits or channels: such a
    // packet has no countable samples and is not written.
    const int64_t bitsPerFrame = int64_t(bitsPerSample) * channels;
    if (bytes <= 0 || bitsPerFrame <= 0)
        return 0;
    return static_cast<int32_t>(int64_t(bytes) * 8 / bitsPerFrame);
}

// Collects the parameter sets of a key frame so that a copied stream's writer can be given them
// when it is created. It walks the units between start codes and keeps SPS and PPS for H.264, or
// VPS, SPS and PPS for HEVC, in stream order and with repeats, each behind a four-byte start code.
// Other codecs, and data without start codes, give an empty result.
std::vector<uint8_t> ExportParameterSets(int32_t codecId, const uint8_t* data, int32_t size)
{
    std::vector<uint8_t> out;
    if (!data || size < 4 || (codecId != AV_CODEC_ID_H264 && codecId != AV_CODEC_ID_HEVC))
        return out;
    const uint8_t* end = data + size;
    const auto nextStart = [&](const uint8_t* p) {
        // Comparing the distance left, not p + 2 with end, keeps the three reads inside the
        // buffer. When no start code follows, the result is end, which both finishes the last unit
        // and stops the outer loop.
        for (; end - p >= 3; ++p)
            if (p[0] == 0 && p[1] == 0 && p[2] == 1)
                return p;
        return end;
    };
    const uint8_t* code = nextStart(data);
    while (code < end) {
        const uint8_t* unit = code + 3;
        const uint8_t* next = nextStart(unit);
        // In 00 00 01 67 AA 00 00 00 01 68 the next start code is found at offset 6, so the unit
        // first seems to end with a zero; stepping back once leaves 67 AA. The last unit has no
        // start code after it and keeps its trailing zeros.
        const uint8_t* unitEnd = next;
        // The zero in front of a four-byte start code belongs to it.
        while (unitEnd > unit && next < end && unitEnd[-1] == 0)
            --unitEnd;
        if (unitEnd > unit) {
            // H.264 keeps the unit type in the low five bits (0x67 gives 7, an SPS); HEVC keeps it
            // in the six bits above the lowest one (0x40 gives 32, a VPS).
            const int type = codecId == AV_CODEC_ID_H264 ? (unit[0] & 0x1f) : ((unit[0] >> 1) & 0x3f);
            const bool wanted = codecId == AV_CODEC_ID_H264 ? (type == 7 || type == 8) : (type >= 32 && type <= 34);
            if (wanted) {
                static constexpr uint8_t kStart[4] = {0, 0, 0, 1};
                out.insert(out.end(), kStart, kStart + 4);
                out.insert(out.end(), unit, unitEnd);
            }
        }
        code = next;
    }
    return out;
}

void RegisterWatermarkMuxerCreator(WatermarkMuxerKind kind, WatermarkMuxerCreateFunc create)
{
    (kind == WatermarkMuxerKind::MjpegAvi ? g_watermarkMjpegAvi : g_watermarkH26xMp4).store(create);
}

WatermarkMuxerCreateFunc GetWatermarkMuxerCreator(WatermarkMuxerKind kind)
{
    return (kind == WatermarkMuxerKind::MjpegAvi ? g_watermarkMjpegAvi : g_watermarkH26xMp4).load();
}

// ---------------------------------------------------------------------------

CExportMediaPath::CExportMediaPath(IExportMediaPathHost& host, const CLogger1& log, const ExportMediaPathState& state)
    : m_host(host),
      m_log(log),
      m_muxer(state.muxer),
      m_transcodeVideo(state.transcodeVideo),
      m_transcodeAudio(state.transcodeAudio),
      m_fisheyeActive(state.fisheyeActive),
      m_lastVideo(state.lastVideo),
      m_lastAudio(state.lastAudio),
      m_lastFrame(state.lastFrame),
      m_renderer(state.renderer)
{
    // One packet serves video and audio in turn; PreparePacket and DecodeAudio release its old
    // contents before filling it.
    m_packet = av_packet_alloc();
}

CExportMediaPath::~CExportMediaPath()
{
    // The owner finishes its file with CloseMediaFileMuxer; by now the state
    // and the renderer this path works on may be gone already.
    av_packet_free(&m_packet);
    sws_freeContext(m_drawScaler);
}

ZRESULT CExportMediaPath::FisheyeRendererInitResult() const
{
    return m_renderer ? m_renderer->InitResult() : ZCOM_E_OUTOFMEMORY;
}

void CExportMediaPath::ForgetFrames()
{
    m_lastVideo = MediaFrameInfo{};
    m_lastAudio = MediaFrameInfo{};
    m_lastFrame = MediaFrameInfo{};
}

// Compares with the last frame MuxStdVideo was given, so it has to be asked before the new frame
// is muxed; afterwards the frame would be compared with itself. A changed mount type counts just
// while dewarping is enabled, because a flat picture does not depend on it.
bool CExportMediaPath::IsVideoFormatChanged(const MediaFrameInfo& frame)
{
    if (m_lastVideo.kind != MEDIA_KIND_VIDEO)
        return false;
    if (frame.mediaType != m_lastVideo.mediaType || frame.width != m_lastVideo.width ||
        frame.height != m_lastVideo.height || frame.fisheyeValue != m_lastVideo.fisheyeValue)
        return true;
    IZFisheyeCtrl* ctrl = m_host.MediaPathFisheyeCtrl();
    return ctrl && ctrl->GetDewarpEnabled() && frame.fisheyeMountType != m_lastVideo.fisheyeMountType;
}

void CExportMediaPath::CloseVideoDecoder()
{
    // The time bookkeeping is cleared even if no decoder was opened. INT64_MIN makes sure that the
    // first packet of the next file cannot look like a step back in time.
    m_pendingVideoTimes.clear();
    m_videoTimesGoBack = false;
    m_lastSentVideoTime = INT64_MIN;
    if (!m_videoDecoder.initialized)
        return;
    av_log(&m_videoDecoder.logClass, AV_LOG_INFO, "(%u) %s\n",
           m_videoDecoder.instanceNumber, "uninit");
    m_videoDecoder.Uninit();
}

void CExportMediaPath::CloseAudioDecoder()
{
    if (!m_audioDecoder.initialized)
        return;
    av_log(&m_audioDecoder.logClass, AV_LOG_VERBOSE, "(%u) %s\n",
           m_audioDecoder.instanceNumber, "uninit");
    m_audioDecoder.Uninit();
}

// The order matters: the drain needs the muxer, and WritePicture still reads the drawing and
// fisheye flags, so these are reset after it. The decoders are closed next, which also drops
// leftover picture times. Without a muxer nothing is drained and the call simply resets the state.
void CExportMediaPath::CloseMediaFileMuxer()
{
    m_log.Info("close media file muxer and reset decoder.");
    if (m_muxer) {
        // Pictures and audio still inside the decoders belong to this file:
        // they go in before the writer finishes it.
        if (m_videoDecoder.initialized) {
            // After the first failed write the remaining pictures are still taken out of the
            // decoder but no longer written. A dropped picture reports kNothing, which is positive
            // and does not count as a failure.
            int32_t failure = kOk;
            m_videoDecoder.Drain([&](AVFrame* picture) {
                if (failure == kOk) {
                    const int32_t r = WritePicture(picture);
                    if (r < 0)
                        failure = r;
                }
            });
        }
        if (m_audioDecoder.initialized) {
            int32_t failure = kOk;
            m_audioDecoder.Drain([&](AVFrame* block) {
                if (failure == kOk) {
                    // A block without its own time falls back to that of the last audio packet.
                    // The "ovx" or "std" text is used for the log message alone.
                    const int32_t r = WriteAudioBlock(
                        block, m_lastAudio.timestamp,
                        m_muxer->GetFileType() == MUXER_FILE_TYPE_RECORDING ? "ovx" : "std");
                    if (r < 0)
                        failure = r;
                }
            });
        }
        m_log.Info("close muxer.");
        m_muxer.reset();
    }
    CloseVideoDecoder();
    CloseAudioDecoder();
    m_drawing = false;
    m_drawPicture.reset();
    m_transcodeVideo = true;
    m_transcodeAudio = true;
    m_fisheyeActive = false;
    ForgetFrames();
}

// ---------------------------------------------------------------- creation

int32_t CExportMediaPath::CreateMuxerForVideoFrame(const MediaFrame& f)
{
    // Works in three stages: decide whether this can be a fisheye export, set up the dewarp
    // renderer if so, then call one of six creators by watermark and file format. Problems in the
    // first stage fall back to a flat export; from the renderer setup on, a failure fails the
    // whole call. The creators set the muxer and the flags themselves, once they have succeeded.
    const MediaFrameInfo& frame = f.info;
    const int32_t codecId = frame.codecId;
    const char* codecName = CodecName(codecId);
    if (codecId == 0) {
        m_log.Error("create std muxer: not supported cuz no codec for video type 0x%08x (%s).",
                    Hex(frame.mediaType), codecName);
        return kUnsupportedVideo;
    }
    const MediaFileInfo& info = m_host.MediaPathFileInfo();
    const bool watermark = info.watermark != 0;
    IZFisheyeCtrl* ctrl = m_host.MediaPathFisheyeCtrl();
    IQZoltFisheyeCtrl* lens = m_host.MediaPathFisheyeLens();

    // A fisheye value of -1 marks a frame without lens information, which is exported flat even
    // when dewarping is enabled.
    bool fisheye = ctrl && lens && ctrl->GetDewarpEnabled() && frame.fisheyeValue != -1;
    int32_t mountType = 0;
    int32_t viewType = 0;
    if (fisheye) {
        // What the recording says about its mounting wins over the client's setting; zero means
        // the frame does not know.
        if (frame.fisheyeMountType != 0) {
            mountType = frame.fisheyeMountType;
            m_log.Info("use the mount type provided by frame: %d", mountType);
        } else {
            mountType = ctrl->GetMountType();
            m_log.Info("use the mount type provided by client: %d", mountType);
        }
        viewType = ctrl->GetViewType();
        if (ZFAILED(ctrl->IsMountViewSupported(mountType, viewType))) {
            m_log.Warn("disable fisheye export cuz the mount and view type (%d, %d) is unsupported: ", mountType,
                       viewType);
            fisheye = false;
        }
    }
    if (fisheye) {
        m_log.Info("fire query fisheye config notify for %u x %u, 0x%08x ...", uint32_t(frame.width),
                   uint32_t(frame.height), Hex(frame.fisheyeValue));
        // The event carries the question and the answer in one structure on this stack, and it is
        // read as soon as the event returns, so a handler must fill it in before returning.
        // Without a sink there is no answer and the export goes on flat.
        ExportQueryFisheyeConfigEventData query{};
        query.frameWidth = uint32_t(frame.width);
        query.frameHeight = uint32_t(frame.height);
        query.lensType = uint32_t(frame.fisheyeValue);
        if (m_host.MediaPathHasSink())
            m_host.MediaPathFireEvent(MEDIA_EVENT_EXPORT_QUERY_FISHEYE_CONFIG, &query);
        if (query.answered) {
            m_log.Info("available fisheye config for %u x %u, 0x%08x: %.2f, %.2f, %.2f, %.2f", query.frameWidth,
                       query.frameHeight, query.lensType, query.lens[0], query.lens[1], query.lens[2], query.lens[3]);
            if (ZFAILED(lens->SetLensParameters(query.lens)))
                fisheye = false;
        } else {
            m_log.Info("unavailable fisheye config for %u x %u, 0x%08x", query.frameWidth, query.frameHeight,
                       query.lensType);
            fisheye = false;
        }
    }

    int32_t r = kOk;
    if (fisheye) {
        // A loop that runs once, so that each failed step can break out to the common cleanup
        // below.
        do {
            if (frame.width != m_dewarpInput.width || frame.height != m_dewarpInput.height) {
                // The dewarp object only needs the size to suggest an output.
                const zfisheye::FisheyeImage image{uint32_t(frame.width), uint32_t(frame.height),
                                                   uint32_t(frame.width) * 4u, nullptr};
                r = lens->SetInputImage(&image, zfisheye::PixelFormat32);
                if (ZFAILED(r)) {
                    m_log.Error("set fisheye renderer input size %d x %d: 0x%08x", frame.width, frame.height, Hex(r));
                    break;
                }
                // Remembered after success and not before, so a size that was refused is set again
                // on the next attempt.
                m_dewarpInput = {frame.width, frame.height};
            }
            // Zeros make FisheyeExportOutputSize use its own fallback size, so a failed query does
            // not stop the export.
            uint32_t sw = 0, sh = 0;
            if (ZFAILED(m_host.MediaPathDewarpedSize(&sw, &sh)))
                sw = sh = 0;
            const VideoSize out = FisheyeExportOutputSize(sw, sh);
            r = SetupFisheyeRenderer(mountType, viewType, out.width, out.height);
            if (ZFAILED(r))
                break;
            if (!watermark) {
                m_log.Info("creating std fisheye muxer (%s, %d, %d), mount type (%d) ...", codecName, out.width,
                           out.height, mountType);
                r = CreateStdFisheyeMuxer(codecId, out.width, out.height);
            } else if (info.fileFormat == MFF_MP4) {
                m_log.Info("creating watermark std fisheye h26x mp4 muxer (%s, %d, %d), mount type (%d) ...",
                           codecName, out.width, out.height, mountType);
                r = CreateWatermarkFisheyeH26xMP4Muxer(codecId, out.width, out.height);
            } else {
                m_log.Info("creating watermark std fisheye mjpeg avi muxer (%s, %d, %d), mount type (%d) ...",
                           codecName, out.width, out.height, mountType);
                r = CreateWatermarkFisheyeMJPEGAVIMuxer(codecId, out.width, out.height);
            }
            if (r != kOk)
                break;
            if (!m_muxer) {
                m_log.Error("create std fisheye muxer: media_file_muxer_ is null after successful create call");
                r = kWriter;
                break;
            }
            m_fisheyeActive = true;
            const VideoSize written = m_muxer->GetVideoSize();
            if (!(written == out)) {
                // The writer fitted the picture into its preset: dewarp
                // straight to that size.
                const ZRESULT s = m_renderer->SetOutputPictureSize(uint32_t(written.width), uint32_t(written.height));
                // m_rendererOutput must keep telling the size the renderer really has, since
                // SetupFisheyeRenderer skips setting a size that equals it. A failure here is
                // logged and the export continues with the earlier size.
                if (ZSUCCEEDED(s))
                    m_rendererOutput = written;
                else
                    m_log.Warn("set fisheye renderer output size %u x %u: 0x%08x", uint32_t(written.width),
                               uint32_t(written.height), Hex(s));
            }
        } while (false);
    } else {
        if (!watermark) {
            m_log.Info("creating std muxer (%s, %d, %d) ...", codecName, frame.width, frame.height);
            r = CreateStdMuxer(f, codecId);
        } else if (info.fileFormat == MFF_MP4) {
            m_log.Info("creating watermark std h26x mp4 muxer (%s, %d, %d) ...", codecName, frame.width,
                       frame.height);
            r = CreateWatermarkH26xMP4Muxer(f, codecId);
        } else {
            m_log.Info("creating watermark std mjpeg avi muxer (%s, %d, %d) ...", codecName, frame.width,
                       frame.height);
            r = CreateWatermarkMJPEGAVIMuxer(f, codecId);
        }
        if (r == kOk) {
            const char* what = !watermark                      ? "create std muxer"
                               : info.fileFormat == MFF_MP4 ? "create watermark std h26x mp4 muxer"
                                                            : "create watermark std mjpeg avi muxer";
            if (!m_muxer) {
                m_log.Error(!watermark ? "create std muxer: media_file_muxer_ is null after successful create call"
                                       : "%s: media_file_muxer_ is null",
                            what);
                r = kWriter;
            } else {
                const VideoSize size = m_muxer->GetVideoSize();
                m_log.Info("%s (%s, %d, %d): ok", what, codecName, size.width, size.height);
            }
        }
    }
    // A failed creation leaves no half-made state: no muxer, no fisheye, and both transcode flags
    // back at the values CloseMediaFileMuxer also sets.
    if (r != kOk) {
        m_muxer.reset();
        m_fisheyeActive = false;
        m_transcodeVideo = true;
        m_transcodeAudio = true;
        m_log.Error("create std muxer (%s): 0x%08x", codecName, Hex(r));
        // The caller learns just whether the file could not be opened or something else went
        // wrong; the detailed code is in the log line above.
        return r == kOpenFile ? r : kWriter;
    }
    return kOk;
}

// A null result means nobody wants to see the pictures. A real callback has wider effects:
// DecideVideo then always encodes, and WritePicture converts pictures for drawing. The lambda
// holds a bare this pointer, so the writer must not call it once this object is gone.
MuxerFrameCallback CExportMediaPath::FrameCallback(const ExportMediaPathSettings& s)
{
    if (!s.processVideoFrameNotify || !m_host.MediaPathHasSink())
        return nullptr;
    return [this](AVFrame* picture) { NotifyProcessVideoFrame(picture); };
}

// A forced size counts when it is switched on and both sides are given; 1280 x 0 is ignored and
// the frame's own size is used.
VideoSize CExportMediaPath::RequestedSize(const MediaFrameInfo& frame, const ExportMediaPathSettings& s) const
{
    if (s.forceTranscode && s.forceWidth != 0 && s.forceHeight != 0)
        return {int32_t(s.forceWidth), int32_t(s.forceHeight)};
    return {frame.width, frame.height};
}

// Copying needs four things: no callback, a writer that takes this frame's packets, no forced
// output size, and usable times. If the writer cannot take the packets, the decision keeps its
// default transcode value together with the configured thread count. The answer is found once per
// file, so it rests on the first GOP and is not revisited for later ones.
CExportMediaPath::VideoDecision CExportMediaPath::DecideVideo(const MuxerFileSettings& settings,
                                                              const MediaFrameInfo& frame,
                                                              const ExportMediaPathSettings& s,
                                                              bool haveCallback) const
{
    VideoDecision d;
    d.threads = s.transcodeThreads;
    if (haveCallback) {
        d.transcode = true;
    } else if (settings.CanWriteVideoPacket(frame)) {
        d.transcode = false;
        d.threads = 1;
        // A forced output size cannot be had by copying: every writer that
        // is given it encodes. Neither can a stream whose pictures share a
        // time or come before their key frame: no decoding times fit them.
        // B-frames are copied into MP4, the writer makes their decoding
        // times; AVI keeps no presentation times, and its fixed 1/60 s
        // frame grid padded with empty chunks loses pictures of a reordered
        // stream in decoders.
        const bool forcedSize = s.forceTranscode && s.forceWidth != 0 && s.forceHeight != 0;
        const std::vector<int64_t> times = m_host.MediaPathFirstGopVideoTimes();
        const bool unusable = !CopyTimesUsable(times) ||
                              (settings.container == MUXER_CONTAINER_AVI && VideoTimesGoBack(times));
        if (forcedSize || unusable) {
            if (unusable && !forcedSize)
                m_log.Info("video times of the first GOP cannot be copied (repeated, before its key frame, or "
                           "B-frames into AVI): re-encode instead of copy");
            d.transcode = true;
            d.threads = s.transcodeThreads;
        }
    }
    return d;
}

// Members are changed after the writer exists, so an early return leaves them as they were. The
// settings come first because the output path depends on the container they choose.
int32_t CExportMediaPath::CreateStdMuxer(const MediaFrame& f, int32_t codecId)
{
    const MediaFrameInfo& frame = f.info;
    const MediaFileInfo& info = m_host.MediaPathFileInfo();
    const ExportMediaPathSettings s = m_host.MediaPathSettings();
    MuxerFileSettings ms = BuildExportMuxerSettings(info, codecId);
    ms.path = m_host.MediaPathOutputPath(ms.container);
    if (!IsValidStdMuxerSettings(ms)) {
        m_log.Error("invalid file info setting for creating std file muxer.");
        return kInvalidArg;
    }
    MuxerFrameCallback callback = FrameCallback(s);
    // Has to be read here: the callback is moved into the writer below and says nothing reliable
    // afterwards.
    const bool drawing = bool(callback);
    const VideoDecision d = DecideVideo(ms, frame, s, drawing);
    ms.encoderThreads = EncoderThreads(d.threads);

    bool transcodeAudio = true;
    AudioSampleInfo audio;
    // Here the track may keep the recorded audio, so its original format is described and copying
    // is considered. In the other branch, which also covers a file without audio, the host's
    // sample format is used and existing audio is always decoded.
    if ((info.fileFormat == MFF_AUTO || s.keepOriginalAudio) && ms.audio != MUXER_AUDIO_NONE) {
        audio.sampleRate = int32_t(s.originalAudio.sampleRate);
        audio.bitsPerSample = s.originalAudio.bitsPerSample;
        audio.channels = s.originalAudio.channels;
        // The caller's description is its guess (a client without the
        // camera's audio facts sends 8 kHz mono); packets copied as they are
        // must be described as what they are, or the file plays them at the
        // wrong speed, so the recording's own description wins.
        AudioSampleInfo recorded;
        // For example, 8000 Hz mono asked for and 48000 Hz stereo recorded gives the recorded
        // description, bits per sample included. A recording without a valid rate or channel count
        // is ignored, and a difference in bits alone does not replace the caller's values.
        if (m_host.MediaPathRecordedAudio(&recorded) && recorded.sampleRate > 0 && recorded.channels > 0 &&
            (recorded.sampleRate != audio.sampleRate || recorded.channels != audio.channels)) {
            m_log.Info("original audio %d Hz x %u channels as the recording carries it (asked %d Hz x %u)",
                       recorded.sampleRate, unsigned(recorded.channels), audio.sampleRate, unsigned(audio.channels));
            audio = recorded;
        }
        const int32_t effective = MuxerEffectiveAudio(ms.container, ms.audio);
        const int32_t original = AVCodecIdFromMediaType(int32_t(s.originalAudio.mediaSubType));
        // Two pairs can be copied: AAC into an AAC track and PCM mu-law into a G.711u track.
        // Anything else, A-law into G.711u for instance, leaves transcodeAudio true.
        if ((effective == MUXER_AUDIO_AAC && original == AV_CODEC_ID_AAC) ||
            (effective == MUXER_AUDIO_G711U && original == AV_CODEC_ID_PCM_MULAW))
            transcodeAudio = false;
    } else {
        transcodeAudio = info.audioFormat != MFAF_NONE;
        audio = m_host.MediaPathAudioSampleInfo();
    }

    std::vector<uint8_t> config;
    // Parameter sets are needed just for copied packets and are looked for in a key frame. In the
    // other cases the configuration stays empty and the writer gets a null pointer with size 0.
    if (!d.transcode && frame.IsKey()) {
        int32_t size = 0;
        const uint8_t* payload = Payload(f, &size);
        config = ExportParameterSets(codecId, payload, size);
    }
    const VideoSize requested = RequestedSize(frame, s);
    const char* state = d.transcode ? "opened" : "unopened";
    std::shared_ptr<CStdMediaFileMuxer> muxer;
    const int32_t r = CStdMediaFileMuxer::Create(
        m_log.GetLogger(), m_log.LoggerId(), frame.width, frame.height, requested.width, requested.height, ms,
        std::move(callback), d.transcode, config.empty() ? nullptr : config.data(), int32_t(config.size()), audio,
        muxer);
    if (r != kOk) {
        m_log.Error("create a std muxer with video codec %s, extradata size %zu error: 0x%08x", state, config.size(),
                    Hex(r));
        return r;
    }
    if (!muxer) {
        m_log.Error("create a std muxer: hr is S_OK but file_muxer is null (inconsistent)");
        return kWriter;
    }
    m_log.Info("create a std muxer with video codec %s, extradata size %zu: ok", state, config.size());
    m_muxer = std::move(muxer);
    m_drawing = drawing;
    m_transcodeVideo = d.transcode;
    m_transcodeAudio = transcodeAudio;
    return kOk;
}

// Common body of the four watermark creators. For fisheye, f is null and width and height give the
// dewarped size; otherwise the sizes come from the frame and the two arguments are not used.
// Anything that reads f therefore has to stay in the branch without fisheye.
int32_t CExportMediaPath::CreateWatermarkMuxer(WatermarkMuxerKind kind, const char* what, const char* invalidText,
                                               const MediaFrame* f, int32_t codecId, int32_t width, int32_t height,
                                               bool fisheye)
{
    const MediaFileInfo& info = m_host.MediaPathFileInfo();
    const ExportMediaPathSettings s = m_host.MediaPathSettings();
    MuxerFileSettings ms = BuildExportMuxerSettings(info, codecId);
    ms.path = m_host.MediaPathOutputPath(ms.container);
    // Narrower than the formats BuildExportMuxerSettings can produce: AVI must hold MJPEG, and MP4
    // must hold H.264, HEVC or AV1, so an MPEG-4 recording is refused here.
    const bool valid = kind == WatermarkMuxerKind::MjpegAvi
                           ? ms.container == MUXER_CONTAINER_AVI && ms.videoCodec == MUXER_VIDEO_MJPEG
                           : ms.container == MUXER_CONTAINER_MP4 &&
                                 (ms.videoCodec == MUXER_VIDEO_H264 || ms.videoCodec == MUXER_VIDEO_HEVC ||
                                  ms.videoCodec == MUXER_VIDEO_AV1);
    if (!valid || ms.path.empty()) {
        m_log.Error(invalidText);
        return kInvalidArg;
    }
    MuxerFrameCallback callback = FrameCallback(s);
    const bool drawing = bool(callback);
    VideoDecision d;
    int32_t sw = width, sh = height, rw = width, rh = height;
    if (fisheye) {
        // A dewarped picture exists just as a picture, with no packet that could be copied in its
        // place.
        d.transcode = true;
        d.threads = s.transcodeThreads;
    } else {
        d = DecideVideo(ms, f->info, s, bool(callback));
        sw = f->info.width;
        sh = f->info.height;
        const VideoSize requested = RequestedSize(f->info, s);
        rw = requested.width;
        rh = requested.height;
    }
    ms.encoderThreads = EncoderThreads(d.threads);
    // Watermarked files do not try to copy audio: whenever audio is wanted it is decoded and
    // written as blocks, even if the recorded codec would fit.
    const bool transcodeAudio = info.audioFormat != MFAF_NONE;
    const AudioSampleInfo audio = m_host.MediaPathAudioSampleInfo();
    const char* state = d.transcode ? "opened" : "unopened";
    std::shared_ptr<IMediaFileMuxer> muxer;
    // Stays the result when no creator was registered for this kind.
    int32_t r = kNotSupported;
    if (WatermarkMuxerCreateFunc create = GetWatermarkMuxerCreator(kind))
        r = create(m_log.GetLogger(), m_log.LoggerId(), sw, sh, rw, rh, ms, std::move(callback), d.transcode, audio,
                   muxer);
    else
        m_log.Error("%s: no watermark writer in this build", what);
    if (r != kOk) {
        if (fisheye)
            m_log.Error("create a %s with video codec opened error: 0x%08x", what, Hex(r));
        else
            m_log.Error("create a %s with video codec %s, error: 0x%08x", what, state, Hex(r));
        return r;
    }
    if (!muxer) {
        m_log.Error("create a %s: hr is S_OK but file_muxer is null", what);
        return kWriter;
    }
    if (fisheye)
        m_log.Info("create a %s with video codec opened: ok", what);
    else
        m_log.Info("create a %s with video codec %s: ok", what, state);
    m_muxer = std::move(muxer);
    m_drawing = drawing;
    m_transcodeVideo = d.transcode;
    m_transcodeAudio = transcodeAudio;
    return kOk;
}

int32_t CExportMediaPath::CreateWatermarkMJPEGAVIMuxer(const MediaFrame& frame, int32_t codecId)
{
    return CreateWatermarkMuxer(WatermarkMuxerKind::MjpegAvi, "watermark std mjpeg avi muxer",
                                "invalid file info setting for creating watermark std mjpeg avi muxer.", &frame,
                                codecId, 0, 0, false);
}

int32_t CExportMediaPath::CreateWatermarkH26xMP4Muxer(const MediaFrame& frame, int32_t codecId)
{
    return CreateWatermarkMuxer(WatermarkMuxerKind::H26xMp4, "watermark std h26x mp4 muxer",
                                "invalid file info setting for creating watermark std h26x mp4 muxer.", &frame,
                                codecId, 0, 0, false);
}

int32_t CExportMediaPath::CreateWatermarkFisheyeMJPEGAVIMuxer(int32_t codecId, int32_t width, int32_t height)
{
    return CreateWatermarkMuxer(WatermarkMuxerKind::MjpegAvi, "watermark std fisheye mjpeg avi muxer",
                                "invalid file info setting for creating watermark std mjpeg avi muxer.", nullptr,
                                codecId, width, height, true);
}

int32_t CExportMediaPath::CreateWatermarkFisheyeH26xMP4Muxer(int32_t codecId, int32_t width, int32_t height)
{
    return CreateWatermarkMuxer(WatermarkMuxerKind::H26xMp4, "watermark std fisheye h26x mp4 muxer",
                                "invalid file info setting for creating watermark std h26x mp4 muxer.", nullptr,
                                codecId, width, height, true);
}

// The dewarped size is passed both as source and as requested size, so a forced output size has no
// effect here. Pictures are always encoded, which is why no parameter sets are passed, and audio
// is decoded whenever the file has any.
int32_t CExportMediaPath::CreateStdFisheyeMuxer(int32_t codecId, int32_t width, int32_t height)
{
    const MediaFileInfo& info = m_host.MediaPathFileInfo();
    const ExportMediaPathSettings s = m_host.MediaPathSettings();
    MuxerFileSettings ms = BuildExportMuxerSettings(info, codecId);
    ms.path = m_host.MediaPathOutputPath(ms.container);
    if (!IsValidStdMuxerSettings(ms)) {
        m_log.Error("invalid file info setting for creating std file muxer.");
        return kInvalidArg;
    }
    ms.encoderThreads = EncoderThreads(s.transcodeThreads);
    std::shared_ptr<CStdMediaFileMuxer> muxer;
    MuxerFrameCallback callback = FrameCallback(s);
    const bool drawing = bool(callback);
    const int32_t r =
        CStdMediaFileMuxer::Create(m_log.GetLogger(), m_log.LoggerId(), width, height, width, height, ms,
                                   std::move(callback), true, nullptr, 0, m_host.MediaPathAudioSampleInfo(), muxer);
    if (r != kOk) {
        m_log.Error("create a std fisheye muxer with video codec opened error: 0x%08x", Hex(r));
        return r;
    }
    if (!muxer) {
        m_log.Error("create a std fisheye muxer: hr is S_OK but file_muxer is null");
        return kWriter;
    }
    m_log.Info("create a std fisheye muxer with video codec opened: ok");
    m_muxer = std::move(muxer);
    m_drawing = drawing;
    m_transcodeVideo = true;
    m_transcodeAudio = info.audioFormat != MFAF_NONE;
    return kOk;
}

// Copies the lens, mount, view and camera positions from the host's controls into the renderer
// used for the export. The lens parameters must already be set on the lens control, which
// CreateMuxerForVideoFrame does just before.
ZRESULT CExportMediaPath::SetupFisheyeRenderer(int32_t mountType, int32_t viewType, int32_t width, int32_t height)
{
    IZFisheyeCtrl* ctrl = m_host.MediaPathFisheyeCtrl();
    IQZoltFisheyeCtrl* lens = m_host.MediaPathFisheyeLens();
    if (!m_renderer || ZFAILED(m_renderer->InitResult()) || !ctrl || !lens)
        return kFisheyeNoState;
    float params[4] = {};
    ZRESULT r = lens->GetLensParameters(params);
    if (ZSUCCEEDED(r))
        r = m_renderer->SetLensParameters(params);
    if (ZFAILED(r)) {
        m_log.Error("set fisheye renderer lens: 0x%08x", Hex(r));
        return r;
    }
    // Mount and view are checked as a pair: when the new mount does not go
    // with the renderer's current view, the view goes first.
    r = m_renderer->SetMountType(mountType);
    // Set even if the mount was refused, since the old view may have been the reason; the mount
    // then gets its second try. The view has a single try, so its own refusal fails the setup.
    ZRESULT v = m_renderer->SetViewType(viewType);
    if (ZFAILED(r))
        r = m_renderer->SetMountType(mountType);
    if (ZFAILED(r) || ZFAILED(v)) {
        m_log.Error("set fisheye renderer mount and view type (%d, %d): 0x%08x", mountType, viewType,
                    Hex(ZFAILED(r) ? r : v));
        return ZFAILED(r) ? r : v;
    }
    if (width != m_rendererOutput.width || height != m_rendererOutput.height) {
        r = m_renderer->SetOutputPictureSize(uint32_t(width), uint32_t(height));
        if (ZFAILED(r)) {
            m_log.Error("set fisheye renderer output size %u x %u: 0x%08x", uint32_t(width), uint32_t(height),
                        Hex(r));
            return r;
        }
        m_rendererOutput = {width, height};
    }
    // A view whose position cannot be read is skipped, and the renderer keeps what it had for it.
    for (int32_t view = 0; view < 4; ++view) {
        float pan = 0, tilt = 0, zoom = 1;
        if (ZSUCCEEDED(ctrl->GetViewPTZ(&pan, &tilt, &zoom, view)))
            m_renderer->SetViewPTZ(pan, tilt, zoom, view);
    }
    m_renderer->SetDewarpEnabled(ctrl->GetDewarpEnabled());
    m_log.Info("setup fisheye renderer: ok");
    return ZCOM_S_OK;
}

// ---------------------------------------------------------------- writing

bool CExportMediaPath::PreparePacket(const MediaFrame& frame, int32_t skip, int64_t timeMs)
{
    // Fills m_packet with the frame's data behind the first skip bytes and gives it the output
    // time. False means there was no data or no memory, and the packet must not be sent.
    av_packet_unref(m_packet);
    const int32_t total = std::min(frame.info.payloadSize, frame.packet.size);
    skip = std::max(skip, 0);
    if (!frame.packet.data || total <= skip)
        return false;
    // A reference-counted packet is shared, not copied; moving data and size changes this
    // reference alone: skipping 16 of 1000 bytes leaves 984. Data without a buffer reference is
    // copied, and av_new_packet adds the padding libavcodec's decoders expect behind the input.
    if (frame.packet.buf) {
        if (av_packet_ref(m_packet, &frame.packet) < 0)
            return false;
        m_packet->data += skip;
        m_packet->size = total - skip;
    } else {
        if (av_new_packet(m_packet, total - skip) < 0)
            return false;
        std::memcpy(m_packet->data, frame.packet.data + skip, size_t(total - skip));
    }
    // The decoder hands each picture out with its own packet's time.
    m_packet->pts = timeMs;
    // Decoding times are not known here, so the field is left unset and does not keep a value
    // taken over from the source packet.
    m_packet->dts = AV_NOPTS_VALUE;
    m_packet->duration = 0;
    m_packet->flags = frame.info.IsKey() ? AV_PKT_FLAG_KEY : 0;
    return true;
}

// Chooses between two ways of timing a picture. If times went back, they are real presentation
// times and the picture's own is right. If they just rose, they follow decoding order and are
// dealt out smallest first: I, P, B sent at 0, 40, 80 come out as I, B, P, whose own times would
// be 0, 80, 40, but they are written at 0, 40, 80.
int64_t CExportMediaPath::TakePictureTime(const AVFrame* picture)
{
    const int64_t own = OwnTime(picture, AV_NOPTS_VALUE);
    if (m_videoTimesGoBack && own != AV_NOPTS_VALUE) {
        // Real presentation times: the picture's own. Times of pictures the
        // decoder dropped (all before it) go with it.
        m_pendingVideoTimes.erase(m_pendingVideoTimes.begin(), m_pendingVideoTimes.upper_bound(own));
        // With 0, 40, 80 and 120 pending and a picture of time 80, the first three are removed and
        // 120 stays for a later picture.
        return own;
    }
    if (!m_pendingVideoTimes.empty()) {
        const int64_t t = *m_pendingVideoTimes.begin();
        m_pendingVideoTimes.erase(m_pendingVideoTimes.begin());
        return t;
    }
    // Reached when no sent time is left to hand out, for example when one packet gives several
    // pictures.
    return own != AV_NOPTS_VALUE ? own : m_lastVideoTime;
}

int32_t CExportMediaPath::WritePicture(AVFrame* picture)
{
    if (!m_muxer)
        return kUnexpected;
    // Taken before anything can drop the picture, so a failed dewarp still uses up its pending
    // time and later pictures do not inherit it. A dropped picture ends in kNothing, which callers
    // must tell from a negative failure.
    const int64_t time = TakePictureTime(picture);
    picture->pts = time;
    AVFrame* out = picture;
    if (m_fisheyeActive) {
        AVFrame* dewarped = nullptr;
        if (!m_renderer || ZFAILED(m_renderer->Render(picture, &dewarped)) || !dewarped)
            return kNothing;
        dewarped->pts = time;
        out = dewarped;
    }
    if (m_drawing) {
        // The drawing callback describes its picture as 4:2:0 in the size of the file, so anything
        // else is converted first. A picture that already fits is passed on directly. If the
        // conversion fails, or the writer has no size, the unconverted picture is still written.
        const VideoSize size = m_muxer->GetVideoSize();
        const bool planar420 = ffmpeg::PlainPixelFormat(static_cast<AVPixelFormat>(out->format)) == AV_PIX_FMT_YUV420P;
        if ((out->width != size.width || out->height != size.height || !planar420) && size.width > 0 &&
            size.height > 0) {
            if (!m_drawPicture || m_drawPicture->width != size.width || m_drawPicture->height != size.height)
                m_drawPicture = ffmpeg::AllocSharedAVFrame(size.width, size.height, AV_PIX_FMT_YUV420P, true);
            // The encoder may still hold the last converted picture.
            if (m_drawPicture && av_frame_make_writable(m_drawPicture.get()) >= 0 &&
                ffmpeg::ScaleAVFrame(out, m_drawPicture.get(), &m_drawScaler) == 0) {
                m_drawPicture->pts = time;
                out = m_drawPicture.get();
            } else {
                m_log.Warn("convert %d x %d picture for drawing to %d x %d failed", out->width, out->height,
                           size.width, size.height);
            }
        }
    }
    const int32_t r = m_muxer->WriteVideoFrame(out, time);
    if (r < 0) {
        m_log.Error("mux (std) %c video frame %lld (%s): 0x%08x", picture->key_frame ? 'I' : 'P', (long long)time,
                    m_host.MediaPathTimeText(time), Hex(r));
        return r;
    }
    return kOk;
}

// Takes one packet along the path chosen at creation: copied as it is, or decoded and written as
// pictures. The result is kOk when something was written, kNothing when the decoder had no picture
// to give, and otherwise an error. The frame is remembered first, because the format check and the
// drawing event read it.
int32_t CExportMediaPath::MuxStdVideo(const MediaFrame& f, int64_t outputTimeMs)
{
    const MediaFrameInfo& frame = f.info;
    m_lastVideo = frame;
    m_lastFrame = frame;
    if (!m_muxer)
        return kUnexpected;
    if (!m_transcodeVideo) {
        // A packet that carries the picture's own time (the buffer's evened
        // times rise in decoding order) is copied at that time, moved by the
        // caller's gap shift like the frame's.
        const int64_t shown =
            f.packet.pts != AV_NOPTS_VALUE ? f.packet.pts + (outputTimeMs - frame.timestamp) : outputTimeMs;
        // With a packet time of 1040, a frame timestamp of 1000 and an output time of 700, the
        // packet is written at 1040 + (700 - 1000) = 740. Unlike the decoding path, the data is
        // passed with its extension bytes still in front.
        const int32_t r = m_muxer->WriteVideoPacket(frame, f.packet.data, shown);
        if (r != kOk)
            m_log.Error("mux (std) %c video packet %lld (%s): 0x%08x", KeyLetter(frame), (long long)frame.timestamp,
                        m_host.MediaPathTimeText(frame.timestamp), Hex(r));
        return r;
    }
    // Opened with the first packet that needs it and kept until CloseVideoDecoder, so decoder
    // state carries over from packet to packet.
    if (!m_videoDecoder.initialized) {
        const uint32_t threads = m_host.MediaPathSettings().transcodeThreads;
        const int32_t r = m_videoDecoder.InitSoftwareOnly(frame.codecId, frame.width, frame.height, threads, "");
        if (r != kOk) {
            m_log.Error("init video decoder (%s, %u): 0x%08x", CodecName(frame.codecId), threads,
                        Hex(r == kNotSupported ? kNoVideoCodec : r));
            return kEncoder;
        }
        m_videoDecoder.codecContext()->pkt_timebase = kMilliseconds;
    }
    if (!PreparePacket(f, frame.extensionSize, outputTimeMs)) {
        m_log.Error("decode %c video frame %lld (%s) %u (%d): 0x%08x", KeyLetter(frame), (long long)frame.timestamp,
                    m_host.MediaPathTimeText(frame.timestamp), uint32_t(frame.payloadSize), f.packet.size,
                    Hex(kInvalidArg));
        return kInvalidArg;
    }
    // One step back is enough, and the flag then holds until the decoder is closed: times 0, 120,
    // 40 set it at 40. It must be known before the packet is sent, because TakePictureTime reads
    // it for the pictures that come out.
    if (outputTimeMs < m_lastSentVideoTime)
        m_videoTimesGoBack = true;
    m_lastSentVideoTime = outputTimeMs;
    m_lastVideoTime = outputTimeMs;
    // Bounded: a decoder that swallows packets without pictures (damaged
    // data) must not grow it for ever.
    if (m_pendingVideoTimes.size() >= 256)
        m_pendingVideoTimes.erase(m_pendingVideoTimes.begin());
    m_pendingVideoTimes.insert(outputTimeMs);
    int32_t result = 0;
    int32_t r = m_videoDecoder.SendPacket(m_packet, &result);
    if (r != kOk && result == AVERROR(EAGAIN)) {
        // Pictures waiting to be read first: take them, then send again.
        while (AVFrame* picture = m_videoDecoder.ReceiveFrame(nullptr)) {
            if (const int32_t w = WritePicture(picture); w < 0)
                return w;
        }
        // The refused packet was not consumed, so the same one is sent once more; a second refusal
        // is handled as an ordinary failure.
        r = m_videoDecoder.SendPacket(m_packet, &result);
    }
    if (r != kOk) {
        // No picture will carry this packet's time.
        if (auto it = m_pendingVideoTimes.find(outputTimeMs); it != m_pendingVideoTimes.end())
            m_pendingVideoTimes.erase(it);
        m_log.Error("decode %c video frame %lld (%s) %u (%d): 0x%08x", KeyLetter(frame), (long long)frame.timestamp,
                    m_host.MediaPathTimeText(frame.timestamp), uint32_t(frame.payloadSize), m_packet->size, Hex(r));
        return r;
    }
    // Every picture the decoder has ready now is written, each with its own
    // time: with B-frames or frame threads it is not this packet's picture.
    bool written = false;
    int rc = 0;
    while (AVFrame* picture = m_videoDecoder.ReceiveFrame(&rc)) {
        const int32_t w = WritePicture(picture);
        if (w < 0)
            return w;
        // A picture that could not be dewarped returns kNothing and does not count as written.
        written = written || w == kOk;
    }
    // Not an error: a decoder that reorders or uses frame threads holds pictures back. They come
    // out with later packets or in the drain in CloseMediaFileMuxer.
    if (!written) {
        m_log.Debug("no frame from %c video frame %lld (%s) %u: 0x%08x", KeyLetter(frame), (long long)frame.timestamp,
                    m_host.MediaPathTimeText(frame.timestamp), uint32_t(frame.payloadSize), Hex(rc));
        return kNothing;
    }
    return kOk;
}

int32_t CExportMediaPath::WriteAudioBlock(AVFrame* block, int64_t fallbackMs, const char* what)
{
    if (!m_muxer)
        return kUnexpected;
    const int64_t time = OwnTime(block, fallbackMs);
    const int32_t r = m_muxer->WriteAudioFrame(block, time);
    if (r < 0) {
        m_log.Error("mux (%s) audio frame %lld (%s): 0x%08x", what, (long long)time, m_host.MediaPathTimeText(time),
                    Hex(r));
        return r;
    }
    return kOk;
}

// Decodes one packet and writes each finished block. initText is used as a format string and must
// take a codec name, three integers and a hexadecimal code, in that order; what just names the
// path in the logs.
int32_t CExportMediaPath::DecodeAudio(const MediaFrameInfo& info, const uint8_t* payload, int32_t size,
                                      const char* initText, const char* what)
{
    // A new codec, channel count or sample rate needs a new decoder; a change in bits per sample
    // alone keeps the old one.
    if (m_audioDecoder.initialized &&
        (m_audioDecoder.codecId != info.codecId || m_audioDecoder.channels != int32_t(info.channels) ||
         m_audioDecoder.sampleRate != info.sampleRate)) {
        // The stream's audio changed: what the old decoder holds still
        // belongs to the file.
        m_audioDecoder.Drain([&](AVFrame* block) { WriteAudioBlock(block, info.timestamp, what); });
        CloseAudioDecoder();
    }
    if (!m_audioDecoder.initialized) {
        const int32_t r =
            m_audioDecoder.Init(info.codecId, info.channels, info.sampleRate, info.bitsPerSample, std::string());
        if (r != kOk) {
            const int32_t code = r == kNotSupported ? kNoAudioCodec : r;
            m_log.Error(initText, CodecName(info.codecId), int32_t(info.channels), info.sampleRate,
                        int32_t(info.bitsPerSample), Hex(code));
            return code;
        }
        m_audioDecoder.codecContext()->pkt_timebase = kMilliseconds;
    }
    av_packet_unref(m_packet);
    // The tests run from left to right, so no buffer is allocated for missing data. The bytes are
    // then copied, because the caller passes a bare pointer without a reference to its buffer.
    if (!payload || size <= 0 || av_new_packet(m_packet, size) < 0) {
        m_log.Error("decode audio pkt %lld (%s) %u: 0x%08x", (long long)info.timestamp,
                    m_host.MediaPathTimeText(info.timestamp), uint32_t(std::max(size, 0)), Hex(kInvalidArg));
        return kInvalidArg;
    }
    std::memcpy(m_packet->data, payload, size_t(size));
    m_packet->pts = info.timestamp;
    m_packet->dts = AV_NOPTS_VALUE;
    const int32_t r = m_audioDecoder.SendPacket(m_packet);
    if (r != kOk) {
        m_log.Error("decode audio pkt %lld (%s) %u: 0x%08x", (long long)info.timestamp,
                    m_host.MediaPathTimeText(info.timestamp), uint32_t(size), Hex(r));
        return r;
    }
    // Every block ready is written with its own time.
    bool written = false;
    while (AVFrame* block = m_audioDecoder.ReceiveFrame()) {
        const int32_t w = WriteAudioBlock(block, info.timestamp, what);
        if (w < 0)
            return w;
        written = true;
    }
    // Having no block is normal, since a decoder may need more input before it can give one.
    return written ? kOk : kNothing;
}

int32_t CExportMediaPath::MuxStdAudio(const MediaFrame& f)
{
    const MediaFrameInfo& frame = f.info;
    // Without a wanted audio track or an open file the packet is passed over before it is
    // remembered, so m_lastAudio describes just audio that had a place to go.
    if (m_host.MediaPathFileInfo().audioFormat == MFAF_NONE || !m_muxer)
        return kNothing;
    if (frame.codecId == 0) {
        m_log.Error("not supported: no codec for audio type 0x%08x.", Hex(frame.mediaType));
        return kUnsupportedAudio;
    }
    m_lastAudio = frame;
    m_lastFrame = frame;
    int32_t size = 0;
    const uint8_t* payload = Payload(f, &size);
    if (m_transcodeAudio)
        return DecodeAudio(frame, payload, size, "init audio decoder (%s, %d, %d, %d): 0x%08x", "std");
    const int32_t samples = ExportAudioPacketSamples(frame.codecId, size, frame.bitsPerSample, frame.channels);
    // The payload needs its own test: for AAC the sample count is 1024 even if the packet is
    // empty.
    if (samples == 0 || !payload)
        return kNothing;
    const int32_t r = m_muxer->WriteAudioPacket(payload, size, samples);
    if (r != kOk) {
        m_log.Error("mux (std) %c audio packet %lld (%s): 0x%08x", KeyLetter(frame), (long long)frame.timestamp,
                    m_host.MediaPathTimeText(frame.timestamp), Hex(r));
        return r;
    }
    return kOk;
}

// The writer calls this through FrameCallback when a picture can be drawn on. The planes point
// into the picture itself, so what a handler draws changes that picture. The event data lives on
// this stack and must not be kept after the call.
void CExportMediaPath::NotifyProcessVideoFrame(AVFrame* picture)
{
    if (!picture || !m_host.MediaPathHasSink())
        return;
    ExportProcessVideoFrameEventData data{};
    static_assert(sizeof(VideoSampleInfo) == 68);
    // Copies the first 68 bytes of the last frame's description, so MediaFrameInfo and the event
    // data must both begin with the VideoSampleInfo layout; the assertion notices a changed size
    // but not reordered fields. With a delayed decoder this frame can be newer than the picture,
    // so time and size are then taken from the picture.
    std::memcpy(&data, &m_lastVideo, sizeof(VideoSampleInfo));
    data.pixelFormat = kExportProcessFramePixelFormat;
    data.presentationTimeMs = picture->pts != AV_NOPTS_VALUE ? picture->pts : m_lastVideoTime;
    // Bytes of a 4:2:0 picture without line padding: 1920 x 1080 gives 3110400. Handlers have to
    // step through the rows by lineSizes, which may be larger than the width.
    data.pictureSize = uint32_t(picture->width) * uint32_t(picture->height) * 3u / 2u;
    data.width = picture->width;
    data.height = picture->height;
    for (int i = 0; i < 4; ++i) {
        data.planes[i] = picture->data[i];
        data.lineSizes[i] = picture->linesize[i];
    }
    data.colorSpace = picture->colorspace;
    data.colorRange = picture->color_range;
    m_host.MediaPathFireEvent(MEDIA_EVENT_EXPORT_PROCESS_VIDEO_FRAME, &data);
}

} // namespace zplayer
