/*
 * Turns an AVI or OVX recording into a file in a common container: the video packets are copied as
 * they are, while the audio is decoded and encoded again. The two path setters must have succeeded
 * before Convert, which probes the input, picks container and audio codec from the video codec,
 * and has WriteOutput fill a temporary file that is then renamed. WriteOutput walks the input up
 * to twice, first over the opening group of pictures to learn the stream's configuration and
 * display delay, then over the whole file to copy. GetOutputFilePath has a result only after a
 * conversion that succeeded.
 */
#include "toolkit/zoltmediafileconverter.h"

#include "core/classtable.h"
#include "core/media/fourcc.h"
#include "core/utils/ffmpeg_log.h"
#include "encoder/outputmuxer.h"
#include "player/codec/ffmpeg_codec.h"
#include "player/codec/ffmpeg_compat.h"
#include "player/framedescription.h"
#include "player/mediaformats.h"
#include "player/mediaframe.h"
#include "players/zoltfilecontext.h"

#include <zcom/zcom_ext.h>
#include <zplayer/zplayer_ids.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace zplayer {

namespace {

using ffmpeg::AvErrorText;

CInstanceCounter g_converters;
// Shared by all converters of the process, so two running at once draw different numbers; the
// process id in the name separates processes.
std::atomic<uint32_t> g_temporaryNames{0};

// The array reference of five takes exactly four letters plus the terminator, so a code of another
// length does not compile.
constexpr uint32_t F(const char (&s)[5])
{
    return MakeFourcc(s[0], s[1], s[2], s[3]);
}

// PASS_MINMAX hands INT64_MIN and INT64_MAX through a rescale unchanged. AV_NOPTS_VALUE is
// INT64_MIN, so a packet without a time still has none after conversion to milliseconds.
constexpr AVRounding kNearest = AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX);

// Compares byte by byte. The casts to unsigned char matter because std::tolower is undefined for
// negative values, which a plain char can hold for bytes above 127.
bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The first unused name "<name>.converting-<n><ext>" beside the output,
// created empty so that no other writer takes it; empty when none can be made.
std::string ReserveTemporaryPath(const fs::path& folder, const std::string& name, const std::string& extension)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Gives names such as "clip.converting-1234-1.mp4". The extension stays last because the
        // muxer is later opened with nothing but this path.
        const std::string candidate =
            (folder / (name + ".converting-" + std::to_string(::getpid()) + "-" +
                       std::to_string(g_temporaryNames.fetch_add(1) + 1) + extension))
                .string();
        // The "x" mode makes creation fail when the file exists, so checking and claiming the name
        // are one step. With a separate existence test another writer could slip in between.
        if (FILE* f = std::fopen(candidate.c_str(), "wbx")) {
            std::fclose(f);
            return candidate;
        }
        // Only a taken name is worth another try; an error such as a missing write permission
        // would repeat for each candidate.
        if (errno != EEXIST)
            return {};
    }
    return {};
}

// A frame description of the input's audio from its stream parameters, the
// record every audio packet starts from.
MediaFrameInfo AudioTemplate(uint32_t code, const AVCodecParameters* par)
{
    MediaFrameInfo info;
    info.kind = MEDIA_KIND_AUDIO;
    // Both type fields start out equal; a packet's own description is made from a copy of this
    // record, so the template itself never changes.
    info.mediaType = info.inputMediaType = MediaTypeFromFourcc(code);
    info.keyFrame = 1;
    info.sampleRate = par->sample_rate;
    info.bitsPerSample = static_cast<uint16_t>(par->bits_per_coded_sample);
    info.channels = static_cast<uint16_t>(par->ch_layout.nb_channels);
    info.fisheyeValue = -1;
    return info;
}

// One audio packet described and fixed up as its code asks (an audio box
// made an ADTS frame, for one); false when the packet is empty or its
// fix-up refuses it.
bool PrepareAudioFrame(uint32_t code, const MediaFrameInfo& tmpl, const AVPacket* packet, MediaFrame& frame)
{
    if (!packet->data || packet->size <= 0)
        return false;
    // Works on a copy of the template, so what one packet changes in its description does not leak
    // into the next.
    MediaFrameInfo info = tmpl;
    info.payloadSize = packet->size;
    // The fix-up works in place: on the frame's own copy of the packet.
    if (frame.Assign(info, packet->data) != 0 || !ApplyFramePayloadFixup(code, frame.info, frame.packet.data))
        return false;
    // The sizes are checked again after the fix-up because it may have changed them. Callers read
    // from extensionSize up to payloadSize, so this order of extension, payload and buffer keeps
    // that range inside the buffer and its length from going negative.
    return frame.info.extensionSize >= 0 && frame.info.extensionSize <= frame.info.payloadSize &&
           frame.info.payloadSize <= frame.packet.size;
}

// The H.264 (types 7, 8) or HEVC (32, 33, 34) parameter sets of one coded
// picture, each with its 4-byte start code.
std::vector<uint8_t> ParameterSets(const uint8_t* data, size_t size, bool hevc)
{
    std::vector<uint8_t> out;
    std::vector<size_t> starts;
    // Writing the bound as i + 4 <= size avoids the unsigned wrap that size - 4 would give for a
    // picture shorter than four bytes, where the loop simply does not run.
    for (size_t i = 0; i + 4 <= size; ++i)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 1)
            starts.push_back(i);
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t begin = starts[k];
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : size;
        // A start code with nothing behind it has no header byte to read.
        if (begin + 4 >= end)
            continue;
        const uint8_t head = data[begin + 4];
        // H.264 keeps the type in the low five bits, HEVC in the six bits below the top one. For
        // example 0x67 & 0x1F is 7, an H.264 sequence parameter set, and (0x42 >> 1) & 0x3F is 33,
        // its HEVC counterpart.
        const int type = hevc ? (head >> 1) & 0x3F : head & 0x1F;
        const bool wanted = hevc ? (type == 32 || type == 33 || type == 34) : (type == 7 || type == 8);
        if (wanted)
            out.insert(out.end(), data + begin, data + end);
    }
    return out;
}

// Presentation times of copied pictures for containers that store them
// (Matroska, MP4). A recording's chunks are in decoding order and its file
// times rise with that order; with B-frames a picture is shown at its frame
// header's time, which is taken relative to the key frame that starts its
// group, anchored at that key frame's file time. Decoding times then run
// `reorder` ticks behind the file times, so that none is after its picture's
// presentation. A frame header whose time strays more than a second from the
// file's keeps the file time.
struct PresentationClock {
    AVRational timeBase{1, 1000};
    int64_t keyTick = AV_NOPTS_VALUE;
    int64_t keyHeaderMs = 0;
    int64_t reorder = 0; // stream ticks

    int64_t Presentation(const AVPacket* picture, const MediaFrameInfo& frame)
    {
        const int64_t tick = picture->pts;
        // Returns before the anchor is touched, so a key frame without a file time leaves the
        // previous anchor in force.
        if (tick == AV_NOPTS_VALUE)
            return tick;
        // The second condition lets a walk that begins in the middle of a group anchor on its
        // first timed picture.
        if (frame.IsKey() || keyTick == AV_NOPTS_VALUE) {
            keyTick = tick;
            keyHeaderMs = frame.timestamp;
        }
        // With a time base of 1/25, a key frame at tick 10 whose header says 5000 ms, and a
        // picture whose header says 5080 ms, the 80 ms become 2 ticks and the picture is shown at
        // tick 12.
        const int64_t shown = keyTick + av_rescale_q(frame.timestamp - keyHeaderMs, AVRational{1, 1000}, timeBase);
        const int64_t limit = av_rescale_q(1000, AVRational{1, 1000}, timeBase);
        // In a 1/25 time base the limit is 25 ticks. A header 2000 ms past the key frame's would
        // put the picture of tick 11 at 60, beyond 11 + 25, so 11 is returned.
        return (shown > tick + limit || shown < tick - limit) ? tick : shown;
    }
};

// avformat_close_input takes the address of the pointer in order to null it; here that is the
// local parameter, which suits unique_ptr, as it drops its own copy.
struct InputCloser {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;

// Freeing the context also frees its extradata, so WriteOutput can attach the parameter sets and
// leave them to this deleter.
struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;

} // namespace

CZoltMediaFileConverter::CZoltMediaFileConverter() : m_log("zf_conv", g_converters.Next())
{
    m_log.Trace("Construct(0x%p)", static_cast<const void*>(this));
}

CZoltMediaFileConverter::~CZoltMediaFileConverter()
{
    m_log.Trace("Destruct(0x%p)", static_cast<const void*>(this));
}

ZRESULT CZoltMediaFileConverter::FinalConstruct()
{
    m_log.Trace("FinalConstruct()");
    return ZCOM_S_OK;
}

void CZoltMediaFileConverter::FinalRelease()
{
    m_log.Trace("FinalRelease()");
}

// The path is stored only after every check has passed, so a refused call keeps the earlier one.
// Whether the file exists is not asked until Convert.
ZRESULT CZoltMediaFileConverter::SetInputFilePath(const char* path)
{
    m_log.Debug("SetInputFilePath(%s)", path ? path : "(null)");
    if (!path)
        return ZCOM_E_POINTER;
    if (!*path)
        return ZCOM_E_INVALIDARG;
    const std::string extension = fs::path(path).extension().string();
    // The extension includes its dot, hence the length of 4.
    if (extension.size() != 4 || !(SameIgnoringCase(extension, ".avi") || SameIgnoringCase(extension, ".ovx"))) {
        m_log.Error("SetInputFilePath: return unexpected cuz the extension is not end with avi or ovx.");
        return ZCOM_E_FAIL;
    }
    m_inputPath = path;
    return ZCOM_S_OK;
}

// The name goes in without an extension, since Convert appends the one its container needs:
// "clip.v2" becomes "clip.v2.mp4". Folder and name are stored together or not at all.
ZRESULT CZoltMediaFileConverter::SetOutputFilePath(const char* folder, const char* name)
{
    m_log.Debug("SetOutputFilePath(%s, %s)", folder ? folder : "(null)", name ? name : "(null)");
    if (!folder || !name)
        return ZCOM_E_POINTER;
    if (!*folder || !*name)
        return ZCOM_E_INVALIDARG;
    m_outputFolder = folder;
    m_outputName = name;
    return ZCOM_S_OK;
}

ZRESULT CZoltMediaFileConverter::GetOutputFilePath(char* buffer, int32_t size)
{
    m_log.Debug("GetOutputFilePath(%p, %d)", static_cast<const void*>(buffer), size);
    if (!buffer)
        return ZCOM_E_POINTER;
    if (size <= 0)
        return ZCOM_E_INVALIDARG;
    if (m_outputPath.empty())
        return ZCOM_E_FAIL;
    // The size counts the terminator as well, so a path of 10 characters needs a buffer of at
    // least 11. Nothing is written to a buffer that is too small.
    if (m_outputPath.size() >= static_cast<size_t>(size)) {
        m_log.Error("GetOutputFilePath: return 0x%08x cuz buffer is too small.",
                    static_cast<uint32_t>(ZCOM_E_BUFFER_TOO_SMALL));
        return ZCOM_E_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, m_outputPath.c_str(), m_outputPath.size() + 1);
    return ZCOM_S_OK;
}

// Opens the input and finds the index, code and codec of its streams. Only on success does *out
// receive the open context, which the caller must then close; on failure it is left untouched and
// the context is closed here.
ZRESULT CZoltMediaFileConverter::query_file_info(AVFormatContext** out, ConvertFileInfo* info)
{
    *info = ConvertFileInfo();
    AVFormatContext* opened = nullptr;
    int ret = avformat_open_input(&opened, m_inputPath.c_str(), nullptr, nullptr);
    if (ret < 0) {
        m_log.Error("query_file_info: return fail cuz failed to open input file: %s.", AvErrorText(ret).c_str());
        return ZCOM_E_FAILED;
    }
    // Owned from here on, so each early return below closes the input.
    InputPtr input(opened);
    av_dump_format(input.get(), 0, m_inputPath.c_str(), 0);
    if ((ret = avformat_find_stream_info(input.get(), nullptr)) < 0) {
        m_log.Error("query_file_info: return fail cuz failed to find stream info: %s.", AvErrorText(ret).c_str());
        return ZCOM_E_FAILED;
    }
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVMediaType type = input->streams[i]->codecpar->codec_type;
        // There is no break, so with several streams of one kind the last one is used.
        if (type == AVMEDIA_TYPE_VIDEO)
            info->videoStream = static_cast<int32_t>(i);
        else if (type == AVMEDIA_TYPE_AUDIO)
            info->audioStream = static_cast<int32_t>(i);
    }
    if (info->videoStream < 0 && info->audioStream < 0) {
        m_log.Error("query_file_info: return fail cuz no video or audio stream.");
        return ZCOM_E_FAILED;
    }
    // Probing for a codec consumes packets, so the demuxer is asked to go back to the start before
    // anything else reads from it.
    const auto rewind = [&] { av_seek_frame(input.get(), -1, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY); };
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        return ZCOM_E_OUTOFMEMORY;

    if (info->videoStream >= 0) {
        const AVCodecParameters* par = input->streams[info->videoStream]->codecpar;
        info->videoCode = par->codec_tag;
        if (IsZoltVideoFourcc(info->videoCode)) {
            info->videoCodec = static_cast<uint32_t>(AVCodecIdFromFourcc(info->videoCode));
            // Codec id 0 is AV_CODEC_ID_NONE: the code alone does not say which codec the pictures
            // use, so the packets are read until one does.
            if (info->videoCodec == 0) {
                // The pictures tell their codec (a camera's own framing).
                while (av_read_frame(input.get(), packet) >= 0) {
                    // The packet must be longer than its frame header, which keeps the subtraction
                    // in the next check positive and its unsigned cast meaningful. The payload
                    // size claimed by the header is then held against the bytes really present
                    // before they are parsed.
                    if (packet->stream_index == info->videoStream && packet->size > kFrameHeaderOnly) {
                        const wendix::FrameHeader header = ReadFrameHeader(packet->data);
                        MediaFrameInfo frame;
                        if (header.payloadSize <= static_cast<uint32_t>(packet->size - kFrameHeaderOnly) &&
                            ParseCodedFrameInfo(header, packet->data + kFrameHeaderOnly, &frame) &&
                            frame.codecId != 0) {
                            info->videoCodec = static_cast<uint32_t>(frame.codecId);
                            // The break skips the unref at the end of the loop, so the packet's
                            // data has to be released here.
                            av_packet_unref(packet);
                            break;
                        }
                    }
                    av_packet_unref(packet);
                }
                rewind();
            }
        } else {
            info->videoCodec = par->codec_id;
        }
    }

    if (info->audioStream >= 0) {
        const AVCodecParameters* par = input->streams[info->audioStream]->codecpar;
        // The container stores audio as a wave format tag, which is mapped to a four-letter code
        // before it can be tested like the video's.
        const uint32_t mapped = WaveFormatTagToFourcc(par->codec_tag);
        if (IsZoltAudioFourcc(mapped)) {
            info->audioCode = mapped;
            info->audioCodec = static_cast<uint32_t>(AVCodecIdFromFourcc(mapped));
            // As for video, a code that names no codec leaves it to the packets; the first one
            // that can be prepared and reports a codec decides. If none does, the codec stays 0
            // and Convert goes on without the audio.
            if (info->audioCodec == 0) {
                const MediaFrameInfo tmpl = AudioTemplate(mapped, par);
                while (av_read_frame(input.get(), packet) >= 0) {
                    if (packet->stream_index == info->audioStream && packet->size > 0) {
                        MediaFrame frame;
                        if (PrepareAudioFrame(mapped, tmpl, packet, frame) && frame.info.codecId != 0) {
                            info->audioCodec = static_cast<uint32_t>(frame.info.codecId);
                            av_packet_unref(packet);
                            break;
                        }
                    }
                    av_packet_unref(packet);
                }
                rewind();
            }
        } else {
            // The raw tag is kept for Convert to test and to print when it refuses the stream.
            info->audioCode = par->codec_tag;
        }
    }
    av_packet_free(&packet);
    *out = input.release();
    return ZCOM_S_OK;
}

// Checks paths and disk space, picks the output format, and runs WriteOutput on a reserved
// temporary file. m_outputPath is cleared first and again on every later failure, so a non-empty
// value means that the last conversion succeeded.
ZRESULT CZoltMediaFileConverter::Convert()
{
    m_log.Debug("Convert()");
    m_outputPath.clear();
    std::error_code ec;
    if (m_inputPath.empty() || !fs::exists(fs::path(m_inputPath), ec)) {
        m_log.Error("Convert: return unexpected cuz input file %s is not existed.", m_inputPath.c_str());
        return ZCOM_E_FAIL;
    }
    if (m_outputFolder.empty() || !fs::is_directory(fs::path(m_outputFolder), ec)) {
        m_log.Error("Convert: return unexpected cuz output folder %s is not existed.", m_outputFolder.c_str());
        return ZCOM_E_FAIL;
    }

    // Copying needs about the input's size; twice that leaves room for the
    // rewritten audio and the container's own overhead.
    const fs::space_info space = fs::space(fs::path(m_outputFolder), ec);
    // The space check is a best effort: if either the free space or the input's size cannot be
    // read, the conversion goes ahead with a warning.
    if (ec) {
        m_log.Warn("Convert: ignore check disk space cuz cuz unable to get space of output folder: %s",
                   ec.message().c_str());
    } else {
        const uintmax_t size = fs::file_size(fs::path(m_inputPath), ec);
        if (ec) {
            // Dividing the available space cannot overflow as doubling the size could. With 1000
            // MB available the limit is 500 MB, so an input of 600 MB is refused.
            m_log.Warn("Convert: ignore check disk space cuz unable to get file size of the input file: %s",
                       ec.message().c_str());
        } else if (size > space.available / 2) { // available < 2 x size, without overflow
            m_log.Error("Convert: return disk out of space cuz available space is not enough.");
            return ZPLAYER_E_DISK_SPACE;
        }
    }

    AVFormatContext* opened = nullptr;
    ConvertFileInfo info;
    ZRESULT rc = query_file_info(&opened, &info);
    if (ZFAILED(rc)) {
        m_log.Error("Convert: return 0x%08x cuz failed to query file info.", static_cast<uint32_t>(rc));
        return rc;
    }
    // Takes over the context that query_file_info released, so the returns below close it.
    InputPtr input(opened);
    const bool hasVideo = info.videoStream >= 0;
    const bool hasAudio = info.audioStream >= 0;
    m_log.Debug("Convert: has video (%d), has audio (%d)", hasVideo ? 1 : 0, hasAudio ? 1 : 0);
    if (hasVideo) {
        // The code is tested before the codec because query_file_info also fills in a codec for
        // codes outside this family, and such files are refused here.
        if (!IsZoltVideoFourcc(info.videoCode)) {
            m_log.Error("Convert: return unexpected cuz video fourcc is not zolt formats: %08x", info.videoCode);
            return ZCOM_E_FAIL;
        }
        if (info.videoCodec == 0) {
            m_log.Error("Convert: return not supported cuz video codec id is none.");
            return ZCOM_E_NOTSUPPORTED;
        }
        m_log.Debug("Convert: input video codec is: %s", avcodec_get_name(static_cast<AVCodecID>(info.videoCodec)));
    }
    if (hasAudio) {
        if (!IsZoltAudioFourcc(info.audioCode)) {
            m_log.Error("Convert: return unexpected cuz audio fourcc is not zolt formats: %08x", info.audioCode);
            return ZCOM_E_FAIL;
        }
        // An audio codec that cannot be determined drops only the audio, while the same gap in the
        // video ends the conversion.
        if (info.audioCodec == 0)
            m_log.Warn("Convert: ignore audio stream cuz audio codec id is none.");
        else
            m_log.Debug("Convert: input audio codec is: %s",
                        avcodec_get_name(static_cast<AVCodecID>(info.audioCodec)));
    }

    // Zero for an input without video, which matches none of the codecs below and so keeps the
    // defaults of MP4 with AAC.
    const uint32_t video = hasVideo ? info.videoCodec : 0;
    std::string extension = ".mp4";
    uint32_t audioCodec = AV_CODEC_ID_AAC;
    // MJPEG and H.264 go into AVI with mu-law audio, HEVC into Matroska with AAC, and any other
    // codec into MP4 with AAC.
    if (video == AV_CODEC_ID_MJPEG || video == AV_CODEC_ID_H264) {
        extension = ".avi";
        audioCodec = AV_CODEC_ID_PCM_MULAW;
    } else if (video == AV_CODEC_ID_HEVC) {
        extension = ".mkv";
    }
    // Zero tells WriteOutput to create no audio stream.
    if (!hasAudio || info.audioCodec == 0)
        audioCodec = 0;

    std::string name = m_outputName;
    std::string path = (fs::path(m_outputFolder) / (name + extension)).string();
    // The final rename would otherwise replace the recording itself. Input /rec/a.avi with folder
    // /rec and name "a" gives /rec/a-std.avi when the video is H.264. Case is ignored since some
    // file systems treat both spellings as one file.
    if (SameIgnoringCase(path, m_inputPath)) {
        name += "-std";
        path = (fs::path(m_outputFolder) / (name + extension)).string();
    }
    m_outputPath = path;
    m_log.Debug("Convert: set output file path to: %s", path.c_str());

    // Written under a name of its own and moved onto the output path only
    // once complete: a failure removes only what this call made, and a file
    // already at the output path stays as it was.
    const std::string temporary = ReserveTemporaryPath(fs::path(m_outputFolder), name, extension);
    if (temporary.empty()) {
        m_log.Error("Convert: return fail cuz failed to open muxer: %s.", std::strerror(errno));
        m_outputPath.clear();
        return ZCOM_E_FAILED;
    }
    rc = WriteOutput(input.get(), info, audioCodec, temporary);
    // The input is closed before the rename, as nothing reads from it any more.
    input.reset();
    if (ZSUCCEEDED(rc)) {
        // The temporary file lies in the output folder itself, so the move stays within a
        // directory and replaces an older file of that name in one step.
        fs::rename(fs::path(temporary), fs::path(path), ec);
        if (ec) {
            m_log.Error("Convert: return fail cuz failed to move %s to the output path: %s.", temporary.c_str(),
                        ec.message().c_str());
            rc = ZCOM_E_FAILED;
        }
    }
    // Reached by a failed write and by a failed rename alike, so the temporary file is removed in
    // both cases.
    if (ZFAILED(rc)) {
        fs::remove(fs::path(temporary), ec);
        m_outputPath.clear();
        return rc;
    }
    m_log.Debug("Convert: succeed.");
    return ZCOM_S_OK;
}

// Builds the output in a fixed order: describe the video stream, describe the audio stream, write
// the header, copy and re-encode packets, drain the audio decoder, write the trailer. On failure
// it just returns an error; removing the partly written file is left to Convert.
ZRESULT CZoltMediaFileConverter::WriteOutput(AVFormatContext* input, const ConvertFileInfo& info,
                                             uint32_t outputAudioCodec, const std::string& writePath)
{
    std::unique_ptr<ffmpeg::OutputMuxerContext> muxer(new (std::nothrow) ffmpeg::OutputMuxerContext());
    if (!muxer) {
        m_log.Error("Convert: return oom cuz failed to allocate muxer.");
        return ZCOM_E_OUTOFMEMORY;
    }
    int ret = muxer->Open(writePath.c_str());
    if (ret < 0) {
        m_log.Error("Convert: return fail cuz failed to open muxer: %s.", AvErrorText(ret).c_str());
        return ZCOM_E_FAILED;
    }

    const bool hasVideo = info.videoStream >= 0;
    PresentationClock clock;
    int64_t reorderTicks = 0;
    bool reordered = false;
    if (hasVideo) {
        const AVCodecID id = static_cast<AVCodecID>(info.videoCodec);
        // Packets are copied: the encoder only describes the stream. The
        // named encoders are those of the export writers; without them the
        // codec's default one describes it as well.
        const char* named = id == AV_CODEC_ID_H264   ? "libopenh264"
                            : id == AV_CODEC_ID_HEVC ? "libkvazaar"
                            : id == AV_CODEC_ID_AV1  ? "libsvtav1"
                                                     : nullptr;
        // The lookup by name gives null when the library was built without that encoder, which
        // leads to the default encoder below.
        const AVCodec* encoder = named ? avcodec_find_encoder_by_name(named) : nullptr;
        if (!encoder)
            encoder = avcodec_find_encoder(id);
        if (!encoder) {
            m_log.Error("Convert: return not supported cuz no video encoder for %s.", avcodec_get_name(id));
            return ZCOM_E_NOTSUPPORTED;
        }
        CodecContextPtr ctx(avcodec_alloc_context3(encoder));
        if (!ctx) {
            m_log.Error("Convert: return oom cuz failed to create video avcodec context.");
            return ZCOM_E_OUTOFMEMORY;
        }
        const AVStream* stream = input->streams[info.videoStream];
        const AVCodecParameters* par = stream->codecpar;
        ctx->codec_type = AVMEDIA_TYPE_VIDEO;
        ctx->codec_id = id;
        // The recording's own pixel format is kept if the encoder accepts it. Otherwise the first
        // format of the encoder's list is used, or YUV 4:2:0 when there is no list.
        if (ffmpeg::IsPixelFormatSupported(encoder, par->format) && par->format != AV_PIX_FMT_NONE) {
            ctx->pix_fmt = static_cast<AVPixelFormat>(par->format);
        } else {
            const auto* formats = static_cast<const AVPixelFormat*>(
                ffmpeg::SupportedEncoderList(encoder, ffmpeg::EncoderList::PixelFormats));
            ctx->pix_fmt = formats ? formats[0] : AV_PIX_FMT_YUV420P;
        }
        ctx->width = par->width;
        ctx->height = par->height;
        ctx->bit_rate = par->bit_rate;
        // The clock's ticks are counted in this same unit, so the times it yields fit the stream
        // described here.
        ctx->time_base = stream->time_base;
        ctx->thread_count = 1;
        ctx->profile = par->profile;
        ctx->level = par->level;
        ctx->color_range = par->color_range;
        ctx->colorspace = par->color_space;
        ctx->color_primaries = par->color_primaries;
        ctx->color_trc = par->color_trc;
        // The query gives 1 for yes, 0 for no and a negative value when the container cannot tell,
        // so an uncertain answer is refused too.
        if (avformat_query_codec(muxer->output->oformat, id, FF_COMPLIANCE_NORMAL) != 1) {
            m_log.Error("Convert: return not supported cuz video codec (%s) is incompatible with muxer.",
                        avcodec_get_name(id));
            return ZCOM_E_NOTSUPPORTED;
        }
        m_log.Info("Convert: create video stream with codec: %s", avcodec_get_name(id));
        const bool parameterSets = id == AV_CODEC_ID_H264 || id == AV_CODEC_ID_HEVC;
        // AVI keeps no presentation times: the decoder orders the pictures.
        const bool presentation = std::string(muxer->output->oformat->name) != "avi";
        clock.timeBase = stream->time_base;
        std::vector<int64_t> shownTimes; // presentation times over the first group
        int64_t firstTick = AV_NOPTS_VALUE;
        int64_t lastTick = AV_NOPTS_VALUE;
        // MJPEG into AVI needs neither parameter sets nor display times, so it goes without this
        // extra pass.
        if (parameterSets || presentation) {
            // One pass over the first group of pictures: the parameter sets
            // of its key frame become the stream's configuration (MP4 and
            // Matroska want them in the header), and how far its pictures
            // are shown before their file time gives the reordering delay.
            std::vector<uint8_t> sets;
            std::atomic<bool> abort{false};
            // A copy, so that the clock used for copying still has no anchor when the second walk
            // starts.
            PresentationClock probe = clock;
            int keys = 0;
            int pictures = 0;
            WalkZoltFile(
                input, abort,
                [&](const AVStream*, const AVPacket*, const wendix::FrameHeader&, const MediaFrameInfo& frame,
                    const AVPacket* picture) {
                    // Pictures ahead of the first key frame have no anchor for their times and are
                    // passed over.
                    if (keys == 0 && !frame.IsKey())
                        return;
                    // The second key frame marks the end of the first group, which is all this
                    // pass looks at.
                    if (frame.IsKey() && ++keys == 2) {
                        abort = true;
                        return;
                    }
                    // The parameter sets are searched for behind the frame's extension, so the
                    // extension must lie within the packet before its size is used as an offset.
                    if (keys == 1 && frame.IsKey() && parameterSets && frame.extensionSize >= 0 &&
                        frame.extensionSize <= picture->size)
                        sets = ParameterSets(picture->data + frame.extensionSize,
                                             static_cast<size_t>(picture->size - frame.extensionSize),
                                             id == AV_CODEC_ID_HEVC);
                    const int64_t shown = probe.Presentation(picture, frame);
                    if (shown != AV_NOPTS_VALUE) {
                        // Keeps the largest lead of display time over file time. Pictures at file
                        // ticks 0, 1, 2, 3 shown at 0, 3, 1, 2 give the differences 0, -2, 1, 1,
                        // so the delay is 1 tick.
                        reorderTicks = std::max(reorderTicks, picture->pts - shown);
                        shownTimes.push_back(shown);
                        if (firstTick == AV_NOPTS_VALUE)
                            firstTick = picture->pts;
                        lastTick = picture->pts;
                    }
                    // For AVI the key frame alone is enough, since only its parameter sets are
                    // needed. Otherwise the count caps the pass at 300 pictures, for recordings
                    // whose key frames lie far apart or never recur.
                    if (!presentation || ++pictures >= 300)
                        abort = true;
                },
                [](const AVStream*, const AVPacket*) {});
            if (!sets.empty()) {
                // libavcodec requires zeroed padding behind extradata, because its bit readers may
                // run past the end. The memory must come from the av_malloc family as the codec
                // context frees it.
                ctx->extradata = static_cast<uint8_t*>(av_mallocz(sets.size() + AV_INPUT_BUFFER_PADDING_SIZE));
                if (!ctx->extradata) {
                    m_log.Error("Convert: return oom cuz failed to create video avcodec context.");
                    return ZCOM_E_OUTOFMEMORY;
                }
                std::memcpy(ctx->extradata, sets.data(), sets.size());
                ctx->extradata_size = static_cast<int>(sets.size());
            }
        }
        // Without reordering the file times are the presentation times. So
        // they stay when the frame headers' times are no ordering of the
        // pictures: two pictures of the group at one time (a writer that
        // leaves them 0, say), or shown further ahead than 16 pictures.
        std::sort(shownTimes.begin(), shownTimes.end());
        const bool distinct =
            shownTimes.size() > 1 && std::adjacent_find(shownTimes.begin(), shownTimes.end()) == shownTimes.end();
        // The average distance between pictures in file ticks. File times 0, 40, 80 and 120 give
        // 120 / 3 = 40, so a delay of up to 16 * 40 = 640 ticks is accepted below.
        const int64_t step =
            shownTimes.size() > 1 ? (lastTick - firstTick) / static_cast<int64_t>(shownTimes.size() - 1) : 0;
        // When this is false the second walk ignores the clock and passes on the file times. AVI
        // output always ends up there because presentation is false for it.
        reordered = presentation && reorderTicks > 0 && distinct && step > 0 && reorderTicks <= 16 * step;
        clock.reorder = reorderTicks;
        if ((ret = muxer->AddVideoStream(ctx.get(), "", false)) < 0) {
            m_log.Error("Convert: return fail cuz failed to create video stream: %s.", AvErrorText(ret).c_str());
            return ZCOM_E_FAILED;
        }
    }

    const bool hasOutputAudio = outputAudioCodec != 0;
    if (hasOutputAudio) {
        const AVCodecID id = static_cast<AVCodecID>(outputAudioCodec);
        const AVCodec* encoder = avcodec_find_encoder(id);
        if (!encoder) {
            m_log.Error("Convert: return not supported cuz no audio encoder for %s.", avcodec_get_name(id));
            return ZCOM_E_NOTSUPPORTED;
        }
        CodecContextPtr ctx(avcodec_alloc_context3(encoder));
        if (!ctx) {
            m_log.Error("Convert: return oom cuz failed to create audio avcodec context.");
            return ZCOM_E_OUTOFMEMORY;
        }
        const AVCodecParameters* par = input->streams[info.audioStream]->codecpar;
        ctx->codec_type = AVMEDIA_TYPE_AUDIO;
        ctx->codec_id = id;
        av_channel_layout_default(&ctx->ch_layout, par->ch_layout.nb_channels);
        ctx->sample_rate = par->sample_rate;
        // A missing sample rate would make a time base with a zero denominator, hence the 1.
        ctx->time_base = AVRational{1, par->sample_rate > 0 ? par->sample_rate : 1};
        const auto* formats = static_cast<const AVSampleFormat*>(
            ffmpeg::SupportedEncoderList(encoder, ffmpeg::EncoderList::SampleFormats));
        ctx->sample_fmt = formats ? formats[0] : AV_SAMPLE_FMT_S16;
        // Gives 8 for mu-law and 0 for a compressed codec such as AAC. It has to be set before the
        // PCM bit rate below, which is computed from it.
        ctx->bits_per_raw_sample = av_get_bits_per_sample(id);
        if (id == AV_CODEC_ID_AAC) {
            ctx->profile = FF_PROFILE_AAC_LOW;
            ctx->bit_rate = 64000;
            // A source that is already AAC passes on its bit rate and, where known, its profile;
            // other sources get the low-complexity profile at 64 kbit/s.
            if (info.audioCodec == AV_CODEC_ID_AAC) {
                if (par->profile != FF_PROFILE_UNKNOWN)
                    ctx->profile = par->profile;
                ctx->bit_rate = par->bit_rate;
            }
        } else {
            // One mu-law channel at 8000 Hz gives 8 * 1 * 8000 = 64000 bit/s. Widening the first
            // factor makes the whole product 64-bit.
            ctx->bit_rate = int64_t(ctx->bits_per_raw_sample) * par->ch_layout.nb_channels * par->sample_rate;
        }
        if (avformat_query_codec(muxer->output->oformat, id, FF_COMPLIANCE_NORMAL) != 1) {
            m_log.Error("Convert: return not supported cuz audio codec (%s) is incompatible with muxer.",
                        avcodec_get_name(id));
            return ZCOM_E_NOTSUPPORTED;
        }
        m_log.Info("Convert: create audio stream with codec: %s", avcodec_get_name(id));
        if ((ret = muxer->AddAudioStream(ctx.get(), "")) < 0) {
            m_log.Error("Convert: return fail cuz failed to create audio stream: %s.", AvErrorText(ret).c_str());
            return ZCOM_E_FAILED;
        }
    }

    // The header lists the streams, so both must have been added by now.
    if ((ret = muxer->WriteHeader("")) < 0) {
        m_log.Error("Convert: return fail cuz failed to write header: %s.", AvErrorText(ret).c_str());
        return ZCOM_E_FAILED;
    }

    MediaFrameInfo audioTemplate;
    if (hasOutputAudio)
        audioTemplate = AudioTemplate(info.audioCode, input->streams[info.audioStream]->codecpar);
    // Cleared when the decoder cannot start. The audio stream is already in the header then and
    // simply gets no more blocks, while the video goes on.
    bool audioOn = hasOutputAudio;
    // Created at the first audio packet that can be prepared, because the codec, channels and rate
    // come from that packet's description rather than from the stream alone.
    std::unique_ptr<ffmpeg::AudioDecoderContext> decoder;
    int64_t videoWritten = 0;
    // A shell used again for each audio packet: its data pointer only borrows memory from a
    // MediaFrame and carries no reference to it.
    AVPacket* coded = av_packet_alloc();
    if (!coded) {
        m_log.Error("Convert: return oom cuz failed to allocate muxer.");
        return ZCOM_E_OUTOFMEMORY;
    }
    // Every decoded block is written with its own time (ms): its packet's
    // file time, plus the samples the packet gave before it; blocks of a
    // packet without a time, and those drained at the end, follow on.
    int64_t audioNextMs = 0;
    int64_t audioNextSamples = 0; // samples past audioNextMs
    // AAC chunks of the kinds FAAC and QAAC are numbered in file order, as
    // the recording-file reader counts them; FAAC packets last the file's
    // duration shared out over them.
    const bool numberedAudio = info.audioCode == F("FAAC") || info.audioCode == F("QAAC");
    int64_t audioNumber = 0;
    AVRational audioTimeBase{1, 1000};
    if (hasOutputAudio) {
        const AVStream* stream = input->streams[info.audioStream];
        audioTimeBase = stream->time_base;
        const int entries = avformat_index_get_entries_count(stream);
        // The demuxer reports the duration in microseconds, so dividing by 1000 gives
        // milliseconds.
        const int64_t durationMs = input->duration > 0 ? input->duration / 1000 : 0;
        if (info.audioCode == F("FAAC") && entries > 0 && durationMs > 0) {
            // Adding 0.5 before the cast rounds to the nearest whole millisecond. A file of 10000
            // ms with 156 entries gives 64.6, cut to 64, so packet 10 starts at 640 ms.
            const double perPacket = static_cast<double>(durationMs) / entries + 0.5;
            // Keeps the numerator at 1 or more and the cast within the range of int; outside it
            // the stream's own time base stays in use.
            if (perPacket >= 1.0 && perPacket < 2147483648.0)
                audioTimeBase = AVRational{static_cast<int>(perPacket), 1000};
        }
    }
    // The pts argument serves only the log message; the block's real time comes from the two
    // running counters.
    const auto encodeAudio = [&](AVFrame* frame, int64_t pts) {
        const int rate = frame->sample_rate > 0 ? frame->sample_rate : 1;
        // From a base of 1000 ms at 8000 Hz, blocks of 320 samples get 1000, 1040 and 1080.
        // Counting samples and dividing afresh keeps rounding errors from adding up.
        frame->pts = audioNextMs + audioNextSamples * 1000 / rate;
        // Advanced before the write, so a block that fails leaves a gap and does not pull the
        // following ones forward.
        audioNextSamples += frame->nb_samples;
        const int r = muxer->WriteAudioFrame(frame);
        if (r < 0)
            m_log.Error("Convert: failed to add audio frame (%lld): %s.", static_cast<long long>(pts),
                        AvErrorText(r).c_str());
    };

    // Never set, so this second walk is not cut short as the first one is.
    std::atomic<bool> never{false};
    WalkZoltFile(
        input, never,
        [&](const AVStream* stream, const AVPacket*, const wendix::FrameHeader&, const MediaFrameInfo& frame,
            const AVPacket* picture) {
            if (!hasVideo || frame.extensionSize < 0 || frame.extensionSize > picture->size)
                return;
            // The coded data stays in the demuxer's packet (a new reference
            // to it, no copy), past the frame's extension.
            AVPacket* copy = av_packet_clone(picture);
            int r = AVERROR(ENOMEM);
            if (copy) {
                // Only the clone's pointer and size move; the picture handed in by the walk keeps
                // its own.
                copy->data += frame.extensionSize;
                copy->size -= frame.extensionSize;
                // Whether a picture is a key frame is taken from its frame header, and any flag
                // the demuxer set is replaced.
                copy->flags = frame.IsKey() ? AV_PKT_FLAG_KEY : 0;
                // A position of -1 and a duration of 0 mean unknown; the input's byte offset would
                // be wrong in the output.
                copy->pos = -1;
                copy->duration = 0;
                if (reordered) {
                    const int64_t shown = clock.Presentation(picture, frame);
                    // With a delay of 1, file ticks 0, 1, 2, 3 become decoding times -1, 0, 1, 2
                    // beside display times 0, 3, 1, 2, so no picture is shown before it is
                    // decoded.
                    copy->dts = picture->pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : picture->pts - clock.reorder;
                    // The delay was measured on the first group only. A later picture that leads
                    // by more is raised to its decoding time, since muxers reject a presentation
                    // time below it.
                    copy->pts = shown == AV_NOPTS_VALUE ? copy->dts : std::max(shown, copy->dts);
                    r = muxer->WriteVideoPacket(copy, -1);
                } else {
                    // Here the time travels as the millisecond argument and the packet's own
                    // fields are left unset. In a 1/25 time base, file tick 50 is passed as 2000.
                    copy->pts = copy->dts = AV_NOPTS_VALUE;
                    r = muxer->WriteVideoPacket(
                        copy, av_rescale_q_rnd(picture->pts, stream->time_base, AVRational{1, 1000}, kNearest));
                }
                av_packet_free(&copy);
            }
            if (r < 0)
                m_log.Error("Convert: failed to write video packet (%lld): %s.",
                            static_cast<long long>(picture->pts), AvErrorText(r).c_str());
            else if (r > 0)
                ++videoWritten;
        },
        [&](const AVStream* stream, const AVPacket* packet) {
            // Counted before any early return, so a packet that is skipped still takes up its
            // place and later numbered packets keep their times.
            const int64_t number = audioNumber++;
            if (!audioOn)
                return;
            MediaFrame frame;
            // A packet that cannot be prepared costs only itself; the next one is tried afresh.
            if (!PrepareAudioFrame(info.audioCode, audioTemplate, packet, frame)) {
                m_log.Error("Convert: failed to transform audio packet (%lld).", static_cast<long long>(packet->pts));
                return;
            }
            if (!decoder) {
                decoder = std::make_unique<ffmpeg::AudioDecoderContext>();
                const int r = decoder->Init(frame.info.codecId, frame.info.channels, frame.info.sampleRate,
                                            frame.info.bitsPerSample, "");
                if (r < 0) {
                    m_log.Warn("Convert: ignore audio stream cuz failed to initialize audio decoder (%d %d %d)",
                               frame.info.channels, frame.info.sampleRate, frame.info.bitsPerSample);
                    decoder->Uninit();
                    decoder.reset();
                    audioOn = false;
                    return;
                }
            }
            // The decoder is given the payload without the extension in front of it.
            // PrepareAudioFrame has checked that this range lies within the frame's buffer.
            coded->data = frame.packet.data + frame.info.extensionSize;
            coded->size = frame.info.payloadSize - frame.info.extensionSize;
            coded->pts = coded->dts = AV_NOPTS_VALUE;
            // Numbered audio takes its time from the count even if the packet has a file time. A
            // packet of another kind without a time skips this block and continues from the
            // running sample count.
            if (numberedAudio || packet->pts != AV_NOPTS_VALUE) {
                audioNextMs = numberedAudio
                                  ? av_rescale_q_rnd(number, audioTimeBase, AVRational{1, 1000}, kNearest)
                                  : av_rescale_q_rnd(packet->pts, stream->time_base, AVRational{1, 1000}, kNearest);
                // The new base already covers what came before, so samples are counted from zero
                // again.
                audioNextSamples = 0;
            }
            // Every block the packet decodes into is encoded: a decoder with
            // delay gives back more than one now and then.
            if (decoder->SendPacket(coded) >= 0)
                while (AVFrame* decoded = decoder->ReceiveFrame())
                    encodeAudio(decoded, packet->pts);
            // The frame's buffer goes away with this callback, so the shell must not keep pointing
            // at it.
            coded->data = nullptr;
            coded->size = 0;
        });
    av_packet_free(&coded);
    if (decoder) {
        // Blocks the decoder still holds back must be written before the trailer closes the file.
        decoder->Drain([&](AVFrame* decoded) { encodeAudio(decoded, AV_NOPTS_VALUE); });
        av_log(nullptr, AV_LOG_VERBOSE, "(%u) %s\n", decoder->instanceNumber, "uninit");
        decoder->Uninit();
        decoder.reset();
    }
    if (hasVideo && videoWritten == 0) {
        // Single packets may fail and the file is still worth having; a file
        // without a single picture of a recording that has video is not.
        m_log.Error("Convert: return fail cuz no video packet was written.");
        return ZCOM_E_FAILED;
    }
    if ((ret = muxer->WriteTrailer()) < 0) {
        m_log.Error("Convert: return fail cuz failed to write trailer: %s.", AvErrorText(ret).c_str());
        return ZCOM_E_FAILED;
    }
    // Reads the muxer's output context, so it has to come before Close.
    av_dump_format(muxer->output, 0, writePath.c_str(), 1);
    muxer->Close();
    return ZCOM_S_OK;
}

// Registers the function that creates converter objects under their class id, so that callers can
// ask for one by that id.
ZPLAYER_REGISTER_CLASS(CLSID_ZoltMediaFileConverter, &zcom_ext::CreateComObject<CZoltMediaFileConverter>);

} // namespace zplayer
