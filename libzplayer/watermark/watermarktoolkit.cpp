/*
 * Tells whether JPEG pictures, AVI files and MP4 files carry watermark records, verifies those
 * records, and writes one into a JPEG buffer. A file call picks its path by extension: a JPEG is
 * read whole into memory, while AVI and MP4 are opened through libavformat and their video packets
 * go one by one to a callback. The packet loop reports the end as 1, which the file calls turn
 * into success if at least one packet passed. The check calls ask for a record's presence; the
 * verify calls also pass the frame number and, for MP4, a key.
 */
#include "watermark/watermarktoolkit.h"

#include "core/classtable.h"
#include "watermark/watermarkkey.h"
#include "watermark/watermarkrecords.h"

#include <zcom/zcom_ext.h>
#include <zplayer/zplayer_ids.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace zplayer {
namespace {

namespace wm = watermark;

enum class FileKind { Jpeg, Avi, Mp4 };

// The file's kind by extension, after the path checks.
ZRESULT FileKindOf(const char* utf8Path, FileKind& kind)
{
    // Must come before u8path, which cannot take a null pointer.
    if (!utf8Path)
        return ZCOM_E_POINTER;
    std::filesystem::path path;
    try {
        path = std::filesystem::u8path(utf8Path);
    } catch (const std::exception&) {
        return ZCOM_E_INVALIDARG;
    }
    std::error_code ec;
    // The error_code overload does not throw: a failed lookup yields false and is reported like a
    // missing file.
    if (!std::filesystem::exists(path, ec) || !path.has_extension())
        return ZCOM_E_INVALIDARG;
    std::string ext = path.extension().string();
    // Taking unsigned char keeps bytes above 0x7F from reaching tolower as negative values, which
    // is undefined. ".JPG" becomes ".jpg".
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".jpg" || ext == ".jpeg")
        kind = FileKind::Jpeg;
    else if (ext == ".avi")
        kind = FileKind::Avi;
    else if (ext == ".mp4")
        kind = FileKind::Mp4;
    else
        return ZCOM_E_NOTSUPPORTED;
    return 0;
}

ZRESULT ReadWholeFile(const char* utf8Path, std::vector<uint8_t>& out)
{
    // Opening at the end lets tellg give the size without a separate seek.
    std::ifstream in(std::filesystem::u8path(utf8Path), std::ios::binary | std::ios::ate);
    if (!in)
        return ZPLAYER_E_OPEN_FILE_FAILED;
    const std::streamoff size = in.tellg();
    // Covers an empty file and the -1 of a failed tellg, so on success the vector holds at least
    // one byte.
    if (size <= 0)
        return ZCOM_E_FAIL;
    try {
        out.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return ZCOM_E_OUTOFMEMORY;
    } catch (const std::length_error&) {
        return ZCOM_E_OUTOFMEMORY;
    }
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(out.data()), size))
        return ZPLAYER_E_OPEN_FILE_FAILED;
    return 0;
}

struct CloseInput {
    // The call needs the pointer's address and nulls it; here that is just the parameter's copy.
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct FreePacket {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// An opened AVI or MP4 file and its video stream.
struct MediaFile {
    std::unique_ptr<AVFormatContext, CloseInput> format;
    // Stays -1 until a video stream is found, which OpenMediaFile relies on.
    int stream = -1;
    AVCodecID codec = AV_CODEC_ID_NONE;
    bool lengthPrefixed = false;
};

ZRESULT OpenMediaFile(const char* utf8Path, FileKind kind, MediaFile& file)
{
    AVFormatContext* raw = nullptr;
    // On failure libavformat leaves raw null, so ownership passes to file only after success.
    // Later error returns leave the closing to file's destructor.
    if (avformat_open_input(&raw, utf8Path, nullptr, nullptr) < 0)
        return ZPLAYER_E_OPEN_FILE_FAILED;
    file.format.reset(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0)
        return ZPLAYER_E_OPEN_FILE_FAILED;
    if (raw->nb_streams == 0)
        return ZCOM_E_FAIL;
    // No break, so the last match wins: with video, audio, video the result is 2.
    for (unsigned i = 0; i < raw->nb_streams; ++i)
        if (raw->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            file.stream = static_cast<int>(i);
    if (file.stream < 0)
        return ZCOM_E_FAIL;
    // Lets the demuxer drop the other streams early; ForEachVideoPacket still compares the stream
    // index.
    for (unsigned i = 0; i < raw->nb_streams; ++i)
        if (static_cast<int>(i) != file.stream)
            raw->streams[i]->discard = AVDISCARD_ALL;
    const AVStream* s = raw->streams[file.stream];
    const AVCodecParameters* par = s->codecpar;
    file.codec = par->codec_id;
    // libavformat uses 0 for an unknown frame count, so such files are refused too.
    if (s->nb_frames <= 0)
        return ZCOM_E_FAIL;
    if (kind == FileKind::Avi) {
        if (par->codec_tag != MKTAG('M', 'J', 'P', 'G') || par->codec_id != AV_CODEC_ID_MJPEG)
            return ZCOM_E_FAIL;
    } else {
        if (par->codec_id != AV_CODEC_ID_H264 && par->codec_id != AV_CODEC_ID_HEVC && par->codec_id != AV_CODEC_ID_AV1)
            return ZCOM_E_FAIL;
        // H.264 and HEVC configuration records start with version byte 1 and go with
        // length-prefixed NAL units; start-code extradata begins with 0.
        file.lengthPrefixed = par->extradata && par->extradata_size > 0 && par->extradata[0] == 1;
    }
    return 0;
}

// Hands every packet of the video stream that has data to `visit`, with its
// number from 0, until visit returns something other than 0 (returned) or
// the file ends (1).
template <class Visit> ZRESULT ForEachVideoPacket(MediaFile& file, Visit visit)
{
    std::unique_ptr<AVPacket, FreePacket> packet(av_packet_alloc());
    if (!packet)
        return ZCOM_E_OUTOFMEMORY;
    uint64_t index = 0;
    for (;;) {
        const int rc = av_read_frame(file.format.get(), packet.get());
        // Callers recognise the end by this 1, so a visitor must not return 1 itself.
        if (rc < 0)
            return 1;
        if (packet->stream_index == file.stream && packet->size > 0) {
            // The number advances for visited packets alone: video, audio, empty video, video
            // gives 0 and 1.
            const ZRESULT r = visit(index++, packet->data, static_cast<size_t>(packet->size));
            if (r != 0) {
                av_packet_unref(packet.get());
                return r;
            }
        }
        // Ends the life of the data pointer that visit received, so a visitor must not keep it.
        av_packet_unref(packet.get());
    }
}

// Needs a file that OpenMediaFile accepted: whatever is neither MJPEG nor AV1 is then H.264 or
// HEVC, told apart by the last argument.
bool HasRecord(const MediaFile& file, const uint8_t* data, size_t size)
{
    if (file.codec == AV_CODEC_ID_MJPEG)
        return wm::FindWatermarkComment(data, size).table != nullptr;
    if (file.codec == AV_CODEC_ID_AV1)
        return wm::HasAv1Record(data, size);
    return wm::HasH26xRecord(data, size, file.lengthPrefixed, file.codec == AV_CODEC_ID_H264);
}

} // namespace

ZRESULT CWatermarkToolkit::CheckJpegBuffer(const uint8_t* data, uint32_t length)
{
    if (!data)
        return ZCOM_E_POINTER;
    if (length == 0)
        return ZCOM_E_INVALIDARG;
    return wm::FindWatermarkComment(data, length).table ? 0 : ZCOM_E_FAILED;
}

ZRESULT CWatermarkToolkit::VerifyJpegBuffer(const uint8_t* data, uint32_t length)
{
    if (!data)
        return ZCOM_E_POINTER;
    if (length == 0)
        return ZCOM_E_INVALIDARG;
    // A single picture counts as frame 0, the number WatermarkJpegBuffer also writes with; the two
    // must stay equal.
    return wm::VerifyJpegWatermark(0, data, length) == 1 ? 0 : ZCOM_E_FAILED;
}

// On entry *length is the picture's size, on success the size with the record; on failure it is
// unchanged.
ZRESULT CWatermarkToolkit::WatermarkJpegBuffer(uint8_t* buffer, uint32_t capacity, uint32_t* length)
{
    if (!buffer || !length)
        return ZCOM_E_POINTER;
    if (capacity == 0 || *length >= capacity)
        return ZCOM_E_INVALIDARG;
    // Both size checks before anything is written: the record replaces the
    // last end-of-image marker, or follows the data with a new one.
    const size_t needed = wm::JpegWatermarkedSize(buffer, *length);
    if (capacity < needed)
        return ZCOM_E_BUFFER_TOO_SMALL;
    // Refuses results above 2147483647 bytes even if the buffer could hold them.
    if (needed > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return ZCOM_E_FAILED;
    const int64_t n = wm::AddJpegWatermark(0, buffer, capacity, *length);
    if (n <= 0)
        return ZCOM_E_FAILED;
    *length = static_cast<uint32_t>(n);
    return 0;
}

ZRESULT CWatermarkToolkit::CheckFile(const char* utf8Path)
{
    FileKind kind{};
    if (const ZRESULT r = FileKindOf(utf8Path, kind); r != 0)
        return r;
    if (kind == FileKind::Jpeg) {
        std::vector<uint8_t> bytes;
        if (const ZRESULT r = ReadWholeFile(utf8Path, bytes); r != 0)
            return r;
        return wm::FindWatermarkComment(bytes.data(), bytes.size()).table ? 0 : ZCOM_E_FAILED;
    }
    MediaFile file;
    if (const ZRESULT r = OpenMediaFile(utf8Path, kind, file); r != 0)
        return r;
    uint64_t checked = 0;
    const ZRESULT r = ForEachVideoPacket(file, [&](uint64_t, const uint8_t* data, size_t size) -> ZRESULT {
        // The first packet without a record ends the scan: if the second of three lacks one, the
        // third is never read.
        if (!HasRecord(file, data, size))
            return ZCOM_E_FAILED;
        ++checked;
        return 0;
    });
    if (r != 1)
        return r;
    // Without this count, a stream with no data packets would pass.
    return checked > 0 ? 0 : ZCOM_E_FAILED;
}

ZRESULT CWatermarkToolkit::VerifyFile(const char* utf8Path)
{
    FileKind kind{};
    if (const ZRESULT r = FileKindOf(utf8Path, kind); r != 0)
        return r;
    if (kind == FileKind::Jpeg) {
        std::vector<uint8_t> bytes;
        if (const ZRESULT r = ReadWholeFile(utf8Path, bytes); r != 0)
            return r;
        // The cast below would otherwise cut the size: 4294967306 bytes would become 10.
        if (bytes.size() > std::numeric_limits<uint32_t>::max())
            return ZCOM_E_FAILED;
        return VerifyJpegBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    std::optional<wm::WatermarkKey> key;
    // The key is loaded before the file is opened, and for MP4 alone; the callback dereferences it
    // just in its non-AVI branch.
    if (kind == FileKind::Mp4 && !(key = wm::LoadWatermarkKey()))
        return ZCOM_E_INVALIDARG;
    MediaFile file;
    if (const ZRESULT r = OpenMediaFile(utf8Path, kind, file); r != 0)
        return r;
    uint64_t verified = 0;
    const ZRESULT r = ForEachVideoPacket(file, [&](uint64_t index, const uint8_t* data, size_t size) -> ZRESULT {
        int v = 0;
        if (kind == FileKind::Avi) {
            // Numbers follow file order, so removing frame 4 makes the old frame 5 be verified as
            // 4.
            v = wm::VerifyJpegWatermark(index, data, size);
            if (v != 1)
                return ZCOM_E_FAILED;
        } else {
            v = file.codec == AV_CODEC_ID_AV1
                    ? wm::VerifyAv1Watermark(index, data, size, *key)
                    : wm::VerifyH26xWatermark(index, data, size, file.lengthPrefixed,
                                              file.codec == AV_CODEC_ID_H264, *key);
            // Keeps memory shortage apart from a verdict; 0 and other non-1 results also get
            // separate codes.
            if (v == wm::kOutOfMemory)
                return ZCOM_E_OUTOFMEMORY;
            if (v == 0)
                return ZCOM_E_FAIL;
            if (v != 1)
                return ZCOM_E_FAILED;
        }
        ++verified;
        return 0;
    });
    if (r != 1)
        return r;
    return verified > 0 ? 0 : ZCOM_E_FAIL;
}

// The class leaves QueryInterface, AddRef and Release open; CreateComObject supplies them by
// wrapping it in the heap shell that counts live objects.
ZPLAYER_REGISTER_CLASS(CLSID_WatermarkToolkit, &zcom_ext::CreateComObject<CWatermarkToolkit>);

} // namespace zplayer
