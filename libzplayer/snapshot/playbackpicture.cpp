/*
 * Turns what a snapshot connection delivers into one bitmap. OnFrame and OnGOPFrame check the data
 * and hand it to a single-picture or a group decode; both open the shared decoder through
 * OpenDecoder, pick one picture and pass it to Output, where the derived class provides the buffer
 * and has WritePicture fill it. Two results travel apart: the return value tells the connection
 * whether the data was taken, StoreResult tells the request how decoding went. The decoder
 * outlives a request, so both decodes flush it before use and close it when it yields no picture,
 * which makes the next EnsureDecoder open it afresh.
 */
#include "snapshot/playbackpicture.h"

#include "core/media/fourcc.h"
#include "core/utils/ffmpeg_log.h"
#include "playback/gopframeinfo.h"
#include "player/framedescription.h"
#include "core/media/groupfourcc.h"

#include <zcom/result_codes.h>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace zplayer {
namespace {

// The size of a packed record on the wire. It must not be replaced by sizeof(IndexEntry), which
// may include padding.
constexpr size_t kIndexEntry = 12; // int64 time, uint32 size

using ffmpeg::FramePtr;
using ffmpeg::PacketPtr;

// Gives the next multiple of 32 and keeps exact multiples: 33 becomes 64, 64 stays 64, 0 stays 0.
uint32_t RoundUp32(uint32_t v)
{
    return (v + 31u) & ~31u;
}

// JPEG fourccs have no engine media type of their own ("QIVG" and the
// JPEG connections' "qIVG"): the picture is described here.
MediaFrameInfo JpegFrameInfo(int64_t time, uint32_t size, uint32_t width, uint32_t height)
{
    MediaFrameInfo info;
    info.kind = MEDIA_KIND_VIDEO;
    info.keyFrame = 1;
    info.timestamp = time;
    info.payloadSize = static_cast<int32_t>(size);
    info.width = static_cast<int32_t>(width);
    info.height = static_cast<int32_t>(height);
    info.codecId = AV_CODEC_ID_MJPEG;
    return info;
}

struct IndexEntry {
    int64_t time = 0;
    uint32_t size = 0;
};

// Copies field by field because the records are 12 bytes apart and start at any offset, so the
// 64-bit time need not be aligned for a direct read.
IndexEntry ReadEntry(const uint8_t* p)
{
    IndexEntry e;
    std::memcpy(&e.time, p, 8);
    std::memcpy(&e.size, p + 8, 4);
    return e;
}

// Where the index of a first-generation group starts and where its frames
// start, when both lie inside the payload (server values, checked in 64 bits).
bool IndexSpan(const wendix::GOPHeaderInfo& h, uint64_t* index, uint64_t* frames)
{
    // The frame area begins after the entries of both kinds, although only the video ones are read
    // here. With 40 codec bytes, 10 video and 5 audio frames, the index starts at 40 and the
    // frames at 40 + 15 x 12 = 220.
    const uint64_t entries = uint64_t(h.videoCount) + uint64_t(h.audioCount);
    const uint64_t start = h.codecDataSize;
    const uint64_t end = start + entries * kIndexEntry;
    // An index that ends exactly at the end of the payload passes, so the frame area may be empty.
    // Callers still have to check each frame's size against bufferSize.
    if (start > h.bufferSize || end > h.bufferSize)
        return false;
    *index = start;
    *frames = end;
    return true;
}

int64_t PictureTime(const AVFrame* f)
{
    // Pictures decoded from a group carry the index time as pts; the decoder's own estimate stands
    // in when a picture comes out without one.
    return f->pts != AV_NOPTS_VALUE ? f->pts : f->best_effort_timestamp;
}

} // namespace

// ---- PlaybackPictureDecoder ----

PlaybackPictureDecoder::PlaybackPictureDecoder() : m_conversion(av_frame_alloc()) {}

// The conversion frame merely points into callers' bitmaps and owns no pixels, so freeing it
// leaves those alone. Both scalers may still be null, which sws_freeContext accepts.
PlaybackPictureDecoder::~PlaybackPictureDecoder()
{
    av_frame_free(&m_conversion);
    sws_freeContext(m_pointScaler);
    sws_freeContext(m_filterScaler);
}

void PlaybackPictureDecoder::Close()
{
    av_log(nullptr, AV_LOG_VERBOSE, "(%u) %s\n", m_decoder.instanceNumber(), "uninit");
    m_decoder.Uninit();
}

int32_t PlaybackPictureDecoder::EnsureDecoder(int32_t codecId, const CLogger1& log)
{
    // Reopening is costly, so a decoder left open by an earlier request for the same codec is
    // reused with its output format. It may still hold that request's state; the decode methods
    // flush it.
    if (m_decoder.initialized() && m_decoder.codecId() == codecId)
        return ZCOM_S_OK;
    Close();
    const char* name = avcodec_get_name(static_cast<AVCodecID>(codecId));
    int32_t rc = m_decoder.Init(codecId, std::string());
    if (rc < 0) {
        // The general "not supported" answer is turned into the player's own code, so that the
        // request's result names the missing codec.
        if (rc == ZCOM_E_NOTSUPPORTED)
            rc = ZPLAYER_E_NO_VIDEO_CODEC;
        log.Error("create %s snapshooter decoder: 0x%08x", name, static_cast<uint32_t>(rc));
        return rc;
    }
    log.Debug("create %s snapshooter decoder: OK", name);
    m_decoder.SetOutputFormat(AV_PIX_FMT_YUV420P);
    return ZCOM_S_OK;
}

// Scales by the smaller of the two ratios to keep the proportions, then rounds up. For 1920x1080
// and a limit of 640 the scale is 1/3, giving 640x360 and, after rounding, 640x384. Rounding comes
// last, so a side can pass the limit: a limit of 100 can yield 128.
void PlaybackPictureDecoder::OutputSize(int w, int h, uint32_t maxSize, int* outW, int* outH)
{
    // A side equal to the limit also takes this branch and gets its height rounded: 640x360 comes
    // out as 640x384 with a limit of 640, but stays 640x360 with a limit of 641.
    if (maxSize != 0 && (uint32_t(w) >= maxSize || uint32_t(h) >= maxSize)) {
        const float m = static_cast<float>(maxSize);
        const float s = std::min(m / static_cast<float>(h), m / static_cast<float>(w));
        const uint32_t fw = std::min(maxSize, static_cast<uint32_t>(std::trunc(s * static_cast<float>(w))));
        // Truncation can reach 0 for a very flat picture: 10000x10 with a limit of 100 gives a
        // height of 0.1, cut to 0. The lower bound of 1 below then makes it 32 instead of an empty
        // bitmap.
        const uint32_t fh = std::min(maxSize, static_cast<uint32_t>(std::trunc(s * static_cast<float>(h))));
        *outW = static_cast<int>(RoundUp32(std::max(fw, 1u)));
        *outH = static_cast<int>(RoundUp32(std::max(fh, 1u)));
        return;
    }
    *outW = static_cast<int>(RoundUp32(static_cast<uint32_t>(w)));
    *outH = h;
}

// Fills the header first and the pixels after it, so after a failure the buffer may hold a header
// without a picture. The caller must have sized the buffer with BitmapBytes for the same outW and
// outH.
int32_t PlaybackPictureDecoder::WritePicture(const AVFrame* picture, int outW, int outH, bool point,
                                             uint8_t* buffer)
{
    const int w = picture->width, h = picture->height;
    const bool sameSize = outW == w && outH == h;
    int flags = SWS_POINT;
    // Enlarging or shrinking is judged by area, in 64 bits. 1910x1080 to 1920x1080 counts as
    // enlarging, 1920x1080 to 640x384 as shrinking.
    if (!sameSize && !point)
        flags = int64_t(w) * h < int64_t(outW) * outH ? SWS_BICUBIC : SWS_LANCZOS;
    // One cached scaler for each kind, so that switching between point-sampled and filtered
    // pictures does not rebuild a context each time. It is a reference because
    // sws_getCachedContext may free the old context and return another, which the member must then
    // hold.
    SwsContext*& scaler = flags == SWS_POINT ? m_pointScaler : m_filterScaler;
    scaler = sws_getCachedContext(scaler, w, h, static_cast<AVPixelFormat>(picture->format), outW, outH,
                                  AV_PIX_FMT_BGR0, flags, nullptr, nullptr, nullptr);
    if (!scaler)
        return ZCOM_E_NOTSUPPORTED;
    // A full-range picture (JPEG) keeps its contrast.
    int* inv = nullptr;
    int* table = nullptr;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    const int fullRange = picture->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    // A cached scaler keeps the range set for the picture before, so the range is compared in both
    // directions: a limited-range picture after a JPEG has to switch it back. When libswscale has
    // no details to give, the range is left as it is.
    if (sws_getColorspaceDetails(scaler, &inv, &srcRange, &table, &dstRange, &brightness, &contrast,
                                 &saturation) >= 0 &&
        srcRange != fullRange)
        sws_setColorspaceDetails(scaler, inv, fullRange, table, dstRange, brightness, contrast, saturation);

    // Clears the header so that the fields not written below, bytes 24 to 39, are zero.
    std::memset(buffer, 0, 40);
    const auto put32 = [&](size_t at, uint32_t v) { std::memcpy(buffer + at, &v, 4); };
    const auto put16 = [&](size_t at, uint16_t v) { std::memcpy(buffer + at, &v, 2); };
    put32(0, 40);
    put32(4, static_cast<uint32_t>(outW));
    // A negative height marks the rows as running from top to bottom, the order in which sws_scale
    // writes them. 1080 is stored as 0xFFFFFBC8.
    put32(8, static_cast<uint32_t>(-outH));
    put16(12, 1);
    put16(14, 32);
    put32(16, 0);
    put32(20, static_cast<uint32_t>(outW) * static_cast<uint32_t>(outH) * 4u);

    // The frame serves as a set of plane pointers into the caller's buffer, just past the header.
    // Alignment 1 gives rows of exactly outW x 4 bytes, which matches the image size stored above.
    av_frame_unref(m_conversion);
    if (av_image_fill_arrays(m_conversion->data, m_conversion->linesize, buffer + 40, AV_PIX_FMT_BGR0, outW, outH,
                             1) < 0)
        return ZCOM_E_NOTSUPPORTED;
    if (sws_scale(scaler, picture->data, picture->linesize, 0, h, m_conversion->data, m_conversion->linesize) < 0)
        return ZCOM_E_NOTSUPPORTED;
    return ZCOM_S_OK;
}

// ---- CPlaybackPictureStreamEvent ----

CPlaybackPictureStreamEvent::CPlaybackPictureStreamEvent(const char* logger, uint32_t number, bool oneOff,
                                                         PlaybackPictureDecoder* decoder, Settings settings)
    : CLogger1(logger, number), m_oneOff(oneOff), m_decoder(decoder), m_settings(std::move(settings))
{
}

// Runs before any picture is there; the derived class files the status under its current request
// so that the completion event can report it, whatever the decoding brings.
void CPlaybackPictureStreamEvent::OnResponse(IGetMediaStreamConnection*, uint32_t status, const std::string& reason)
{
    Trace("rec response (%u, %s)", status, reason);
    StoreResponseStatus(status);
}

void CPlaybackPictureStreamEvent::OnReturnCode(IGetMediaStreamConnection*, int32_t code)
{
    Trace("rec return code (0x%08x)", static_cast<uint32_t>(code));
    StoreReturnCode(static_cast<uint32_t>(code));
}

// A frame refused here never reaches StoreResult, so the request keeps the result it had; the
// error travels through the connection's closing code instead.
int32_t CPlaybackPictureStreamEvent::OnFrame(IGetMediaStreamConnection*, const uint8_t* headerBytes,
                                             const uint8_t* payload)
{
    const wendix::FrameHeader header = ReadFrameHeader(headerBytes);
    const std::string text = FormatMediaFrameHeader(m_settings.sourceType, header);
    if (m_settings.dumpFrames)
        Info("rec frame: %s", text);
    if (header.payloadSize == 0) {
        Error("rec frame: empty frame. no data. return ZPLAYER_E_EMPTY_MEDIA_FRAME.");
        return ZPLAYER_E_EMPTY_MEDIA_FRAME;
    }
    // The decoder is flushed before each picture and has nothing to refer to, so a lone frame can
    // be decoded only if it is a key frame.
    if (header.keyFrame == 0) {
        Error("rec frame (%s): not key frame. return ZPLAYER_E_UNEXPECTED_MEDIA_FRAME.", text);
        return ZPLAYER_E_UNEXPECTED_MEDIA_FRAME;
    }
    if (!IsZoltVideoFourcc(header.fourcc)) {
        Error("rec frame (%s): unknown fourcc. return ZPLAYER_E_UNKNOWN_MEDIA_FRAME.", text);
        return ZPLAYER_E_UNKNOWN_MEDIA_FRAME;
    }
    MediaFrameInfo info;
    // Declared outside the branch that fills it, so that the copy lives until the decode below has
    // finished.
    std::vector<uint8_t> fixed; // the fixed-up copy, for codes that need one
    // A JPEG frame without extension bytes is described directly from the header; with extension
    // bytes it goes through the parser like the coded formats.
    if (IsGroupJpegFourcc(header.fourcc) && header.extensionSize == 0) {
        info = JpegFrameInfo(header.timestamp, header.payloadSize, header.width, header.height);
    } else if (!ParseCodedFrameInfo(header, payload, fixed, &info)) {
        Error("rec frame (%s): failed to transform video frame. return ZPLAYER_E_UNKNOWN_MEDIA_FRAME.", text);
        return ZPLAYER_E_UNKNOWN_MEDIA_FRAME;
    }
    // The configuration bytes lie inside the payload (checked by the parser).
    StoreResult(DecodeSinglePicture(info, payload + info.extensionSize,
                                    size_t(info.payloadSize) - size_t(info.extensionSize), text));
    // The frame counts as taken even if decoding failed; that failure is already in StoreResult.
    return 0;
}

int32_t CPlaybackPictureStreamEvent::OnGOPFrame(IGetMediaStreamConnection*, const wendix::GOPHeaderInfo& header,
                                                const uint8_t* payload)
{
    if (header.bufferSize == 0) {
        Error("thd: rec empty frame. no data.");
        return ZPLAYER_E_EMPTY_MEDIA_FRAME;
    }
    if (!IsZoltVideoFourcc(header.videoFourcc)) {
        Error("thd: rec gop frame: unknown video fourcc: %s", FourccToText(header.videoFourcc));
        return ZPLAYER_E_UNKNOWN_MEDIA_FRAME;
    }
    // A faulty H.26x group is still answered with 0 and its error goes to StoreResult, whereas
    // DecodeJpegGop can refuse the data and have its error returned to the connection.
    if (IsGroupH26xFourcc(header.videoFourcc)) {
        StoreResult(DecodeGopPicture(header, payload));
        return 0;
    }
    if (IsGroupJpegFourcc(header.videoFourcc))
        return DecodeJpegGop(header, payload);
    Error("thd: unsupported video data.");
    return ZPLAYER_E_UNEXPECTED_MEDIA_FRAME;
}

// Uses just the first picture of the group, whatever the requested instant is.
int32_t CPlaybackPictureStreamEvent::DecodeJpegGop(const wendix::GOPHeaderInfo& header, const uint8_t* payload)
{
    uint64_t index = 0, frames = 0;
    IndexEntry first;
    bool complete = header.videoCount > 0 && IndexSpan(header, &index, &frames);
    if (complete) {
        first = ReadEntry(payload + index);
        // Four bytes are the least that can hold a start and an end marker without overlap, as the
        // checks below read two bytes at either end.
        complete = first.size >= 4 && frames + first.size <= header.bufferSize;
    }
    const uint8_t* jpeg = complete ? payload + frames : nullptr;
    // The test for completeness must come first: jpeg is null when it fails. The bytes are the
    // JPEG start marker FF D8 and end marker FF D9; a picture cut short fails on the second.
    if (!complete || jpeg[0] != 0xFF || jpeg[1] != 0xD8 || jpeg[first.size - 2] != 0xFF ||
        jpeg[first.size - 1] != 0xD9) {
        Error("thd: incomplete MJPEG video data.");
        return ZPLAYER_E_INVALID_FRAME_DATA;
    }
    const MediaFrameInfo info = JpegFrameInfo(first.time, first.size, header.width, header.height);
    // Built only to produce the frame text for the log; the decoder gets its description from
    // info.
    wendix::FrameHeader h{};
    h.fourcc = header.videoFourcc;
    h.keyFrame = 1;
    h.width = header.width;
    h.height = header.height;
    h.timestamp = first.time;
    h.payloadSize = first.size;
    StoreResult(DecodeSinglePicture(info, jpeg, first.size, FormatMediaFrameHeader(m_settings.sourceType, h)));
    return 0;
}

// The format in failureText must match the arguments: the frame text and then the code when a text
// is given, the code alone otherwise.
int32_t CPlaybackPictureStreamEvent::Output(const AVFrame* picture, const char* failureText,
                                            const std::string& frameText)
{
    const int32_t rc = OutputPicture(picture);
    if (rc < 0) {
        if (frameText.empty())
            Error(failureText, static_cast<uint32_t>(rc));
        else
            Error(failureText, frameText, static_cast<uint32_t>(rc));
    }
    return rc;
}

// A refused HEVC picture does not touch the decoder, so one open for another codec stays ready for
// the next request.
int32_t CPlaybackPictureStreamEvent::OpenDecoder(int32_t codecId)
{
    if (codecId == AV_CODEC_ID_HEVC && !m_settings.hevcAllowed) {
        Error("supported video format (hevc): 0x%08x", static_cast<uint32_t>(ZPLAYER_E_UNSUPPORTED_VIDEO));
        return ZPLAYER_E_UNSUPPORTED_VIDEO;
    }
    return m_decoder->EnsureDecoder(codecId, *this);
}

// Gives 0 when a bitmap was written, a negative code on failure and 1 when the decoder accepted
// the data but yielded no picture. The 1 is not negative, so a caller that tests only for failure
// would take it for success.
int32_t CPlaybackPictureStreamEvent::DecodeSinglePicture(const MediaFrameInfo& info, const uint8_t* data,
                                                         size_t size, const std::string& frameText)
{
    int32_t rc = OpenDecoder(info.codecId);
    if (rc < 0)
        return rc;
    ffmpeg::SwVideoDecoderContext& dec = m_decoder->decoder();
    // A decoder used before starts clean: no picture of an earlier request.
    dec.Flush();
    const PacketPtr packet = ffmpeg::PicturePacket(data, size, info.IsKey());
    if (!packet)
        return ZCOM_E_OUTOFMEMORY;
    if (dec.SendPacket(packet.get()) != 0) {
        Error(m_oneOff ? "decode video packet (%s): 0x%08x" : "decode fail (%s): 0x%08x", frameText,
              static_cast<uint32_t>(ZPLAYER_E_DECODE_FAILED));
        dec.Flush();
        return ZPLAYER_E_DECODE_FAILED;
    }
    int32_t answer = 0;
    AVFrame* picture = dec.ReceiveFrame(&answer);
    if (!picture && (answer == AVERROR(EAGAIN) || answer == AVERROR_EOF)) {
        // A decoder set up for reordering holds the only picture back until
        // the end of the stream.
        dec.SendEndOfStream();
        picture = dec.ReceiveFrame(&answer);
    }
    if (!picture) {
        Error("no frame for video %lld %u: %s", static_cast<long long>(info.timestamp), static_cast<uint32_t>(size),
              ffmpeg::AvErrorText(answer));
        // A decoder that swallowed a key frame without output or an error is not reused.
        m_decoder->Close();
        return 1;
    }
    // The picture came from the decoder, so it has to be converted before the flush that follows.
    rc = Output(picture, "cvt frame (%s) to bgr32 dib: 0x%08x.", frameText);
    // Whatever else the decoder holds is dropped.
    dec.Flush();
    return rc;
}

// Decodes the group from its start and keeps one candidate picture. Take decode times 0, 120, 40,
// 80, 160 and instant 50: 0, 120 and 40 are sent, because 40 may refer to 120; at 80 nothing later
// is needed, the loop ends, and picture 40 is written.
int32_t CPlaybackPictureStreamEvent::DecodeGopPicture(const wendix::GOPHeaderInfo& header, const uint8_t* payload)
{
    const int64_t instant = RequestInstant();
    Debug("gop frame data received (size %d, time %lld)", static_cast<int32_t>(header.bufferSize),
          static_cast<long long>(instant));
    MediaFrameInfo info;
    if (!GetGOPVideoFrameInfo(header, payload, &info)) {
        Error("thd: rec gop frame: unknown video fourcc: %s", FourccToText(header.videoFourcc));
        return ZPLAYER_E_UNKNOWN_MEDIA_FRAME;
    }
    int32_t rc = OpenDecoder(info.codecId);
    if (rc < 0)
        return rc;
    uint64_t index = 0, offset = 0;
    if (header.videoCount == 0 || !IndexSpan(header, &index, &offset)) {
        Error("gop incomplete h26x video data (@index %d, video number %d)", 0, static_cast<int32_t>(header.videoCount));
        return ZPLAYER_E_INVALID_FRAME_DATA;
    }
    ffmpeg::SwVideoDecoderContext& dec = m_decoder->decoder();
    dec.Flush();
    // The packet is reused for every frame; best holds a reference of its own to the chosen
    // picture.
    PacketPtr packet(av_packet_alloc());
    FramePtr best(av_frame_alloc());
    if (!packet || !best)
        return ZCOM_E_OUTOFMEMORY;
    bool havePicture = false;
    int64_t bestTime = 0;
    // Keeps the latest picture not after the instant; before the first such
    // picture, the earliest one.
    const auto consider = [&](AVFrame* p) {
        const int64_t t = PictureTime(p);
        bool take = !havePicture;
        // For instant 50 and pictures 80, 40, 45, 60 in that order: 80 is taken as the first, 40
        // replaces it for not being late, 45 replaces 40 for being nearer, and 60 is passed over.
        if (havePicture)
            take = t <= instant ? (bestTime > instant || t >= bestTime) : (bestTime > instant && t < bestTime);
        if (take) {
            av_frame_unref(best.get());
            // Takes a reference instead of copying pixels. The picture then survives the next
            // ReceiveFrame and the flushes.
            if (av_frame_ref(best.get(), p) == 0) {
                havePicture = true;
                bestTime = t;
            }
        }
    };
    // Drains the decoder after a packet, since one packet may release no picture or several.
    // Asking for more input or reaching the end is the normal way out; any other answer gives
    // false, and the caller closes the decoder.
    const auto receiveAll = [&](uint32_t e, const IndexEntry& entry) -> bool {
        for (;;) {
            int32_t answer = 0;
            AVFrame* p = dec.ReceiveFrame(&answer);
            if (p) {
                consider(p);
                continue;
            }
            if (answer == AVERROR(EAGAIN) || answer == AVERROR_EOF)
                return true;
            Error(m_oneOff ? "gop output no frame (@index %d, timestamp %lld, data size %u): %s"
                           : "gop output no frame (@index %d, timestamp %lld, data size %u) : %s",
                  static_cast<int32_t>(e), static_cast<long long>(entry.time), entry.size, ffmpeg::AvErrorText(answer));
            return false;
        }
    };

    // Frames go in index (decode) order stamped with their index times; a
    // frame later than the instant is still needed while a later frame of
    // the group (a B-frame that refers to it) is not.
    std::vector<IndexEntry> entries(header.videoCount);
    for (uint32_t e = 0; e < header.videoCount; ++e)
        entries[e] = ReadEntry(payload + index + uint64_t(e) * kIndexEntry);
    // The extra last element stays false, so that neededLater[e + 1] is valid for the last frame
    // too.
    std::vector<bool> neededLater(header.videoCount + 1, false);
    // Filled from the back: an entry is true when its frame or any later one lies at or before the
    // instant. The loop tests before it decrements, so the unsigned counter ends cleanly at 0.
    for (uint32_t e = header.videoCount; e-- > 0;)
        neededLater[e] = neededLater[e + 1] || entries[e].time <= instant;

    // Cannot still be -1 after the loop: there is at least one frame, and frame 0 is either sent
    // or ends the method.
    int32_t sent = -1;
    for (uint32_t e = 0; e < header.videoCount; ++e) {
        const IndexEntry& entry = entries[e];
        // Frame 0 is exempt, since the rest of the group builds on it and it gives a picture even
        // when the whole group lies after the instant.
        if (e > 0 && entry.time > instant && !neededLater[e + 1])
            break;
        // The size test covers the four start code bytes read below, and the 64-bit sum keeps a
        // huge size from wrapping past the check.
        const bool inside = entry.size >= 4 && offset + entry.size <= header.bufferSize;
        const uint8_t* frame = payload + offset;
        if (!inside || frame[0] != 0 || frame[1] != 0 || frame[2] != 0 || frame[3] != 1) {
            Error("gop incomplete h26x video data (@index %d, video number %d)", static_cast<int32_t>(e),
                  static_cast<int32_t>(header.videoCount));
            // With a bad first frame there is nothing to show. A bad later frame merely ends the
            // group, and the best picture so far is still used.
            if (e == 0) {
                dec.Flush();
                return ZPLAYER_E_INVALID_FRAME_DATA;
            }
            break;
        }
        // The packet borrows the payload bytes and owns no buffer, so this resets its fields and
        // frees nothing of the payload.
        av_packet_unref(packet.get());
        packet->data = const_cast<uint8_t*>(frame);
        packet->size = static_cast<int>(entry.size);
        // The index time travels through the decoder and comes back on the picture, where
        // PictureTime reads it, even when pictures leave in another order than they were sent.
        packet->pts = entry.time;
        packet->dts = AV_NOPTS_VALUE;
        packet->flags = e == 0 ? AV_PKT_FLAG_KEY : 0;
        if (dec.SendPacket(packet.get()) != 0) {
            Error("gop decode fail (@index %d, %d x %d, host %s)", static_cast<int32_t>(e),
                  static_cast<int32_t>(header.width), static_cast<int32_t>(header.height), m_settings.host);
            dec.Flush();
            return ZPLAYER_E_DECODE_FAILED;
        }
        sent = static_cast<int32_t>(e);
        offset += entry.size;
        if (!receiveAll(e, entry)) {
            m_decoder->Close();
            return 1;
        }
    }
    // Pictures still held for reordering come out at the end.
    dec.SendEndOfStream();
    // The last frame sent serves here only to label an error in the log.
    if (!receiveAll(static_cast<uint32_t>(sent), entries[static_cast<size_t>(sent)])) {
        m_decoder->Close();
        return 1;
    }
    // After the end-of-stream signal the decoder takes no more packets until it is flushed, so
    // without this the next request could not reuse it.
    dec.Flush();
    if (!havePicture) {
        m_decoder->Close();
        return 1;
    }
    Debug("gop output frame (@index %d, timestamp %lld)", sent, static_cast<long long>(bestTime));
    return Output(best.get(), "gop cvt frame to bgr32 dib: 0x%08x.", std::string());
}

} // namespace zplayer
