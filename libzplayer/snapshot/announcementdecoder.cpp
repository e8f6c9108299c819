#include "snapshot/announcementdecoder.h"

#include "playback/gopframeinfo.h"
#include "player/mediaformats.h"
#include "player/mediastreamplayerbase.h"

#include <zcom/result_codes.h>
#include <zplayer/bitmapinfoheader.h>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <memory>

namespace zplayer {
namespace {

constexpr size_t kHeaderBytes = sizeof(BITMAPINFOHEADER);
constexpr size_t kIndexEntryBytes = 12;
constexpr int kPictureSends = 5;

int32_t RoundUpTo32(int32_t v)
{
    return (v + 31) / 32 * 32;
}

std::string ErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

using ffmpeg::FramePtr;
using ffmpeg::PacketPtr;

int64_t BestEffortPictureTime(const AVFrame* f)
{
    return f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
}

bool FullRange(const AVFrame* f)
{
    const auto format = static_cast<AVPixelFormat>(f->format);
    return f->color_range == AVCOL_RANGE_JPEG || ffmpeg::PlainPixelFormat(format) != format;
}

// The latest picture shown at or before the instant, among those the group
// decoder hands out now: decoders with B-frames give pictures back later
// than their packets, and not in the order sent.
class PictureKeeper {
public:
    explicit PictureKeeper(int64_t instantMs) : m_instant(instantMs), m_kept(av_frame_alloc()) {}
    bool Ready() const { return m_kept != nullptr; }
    void Offer(const AVFrame* f)
    {
        const int64_t t = BestEffortPictureTime(f);
        if (t != AV_NOPTS_VALUE && t > m_instant)
            return;
        if (m_have && t != AV_NOPTS_VALUE && m_time != AV_NOPTS_VALUE && t < m_time)
            return;
        av_frame_unref(m_kept.get());
        if (av_frame_ref(m_kept.get(), f) < 0)
            return;
        m_have = true;
        m_time = t;
    }
    void Drop()
    {
        av_frame_unref(m_kept.get());
        m_have = false;
    }
    AVFrame* Picture() { return m_have ? m_kept.get() : nullptr; }

private:
    int64_t m_instant;
    FramePtr m_kept;
    bool m_have = false;
    int64_t m_time = AV_NOPTS_VALUE;
};

} // namespace

void AnnouncementThumbnailSize(int32_t width, int32_t height, int32_t* outWidth, int32_t* outHeight)
{
    int32_t w = width, h = height;
    if (w >= 256 || h >= 256) {
        const float s = std::min(256.0f / static_cast<float>(h), 256.0f / static_cast<float>(w));
        h = std::min<int32_t>(static_cast<int32_t>(s * static_cast<float>(h)), 256);
        w = std::min<int32_t>(static_cast<int32_t>(s * static_cast<float>(w)), 256);
        h = RoundUpTo32(h);
    }
    *outWidth = RoundUpTo32(w);
    *outHeight = h;
}

// ------------------------------------------------------------ decode thread

CAnnouncementDecodeQueue::CAnnouncementDecodeQueue(const CLogger1& log) : m_log(log), m_state(std::make_shared<State>())
{
}

bool CAnnouncementDecodeQueue::Start()
{
    try {
        m_thread = std::thread([state = m_state] { Run(state); });
    } catch (const std::system_error&) {
        return false;
    }
    std::lock_guard lock(m_state->mutex);
    m_state->running = true;
    return true;
}

void CAnnouncementDecodeQueue::Run(const std::shared_ptr<State>& state)
{
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->wake.wait(lock, [&] { return state->stopped || !state->tasks.empty(); });
        const bool stopping = state->stopped;
        if (stopping && state->tasks.empty())
            return;
        Task task = std::move(state->tasks.front());
        state->tasks.pop_front();
        lock.unlock();
        task(stopping ? ZCOM_E_ABORT : 0);
        task = nullptr; // may drop the owner's last reference: outside the lock
        lock.lock();
    }
}

int32_t CAnnouncementDecodeQueue::Enqueue(Task task)
{
    std::lock_guard lock(m_state->mutex);
    if (m_state->stopped || !m_state->running) {
        m_log.Error("enqueue decode task: abort cuz %s", m_state->stopped ? "stopped" : "no decode thread");
        return ZCOM_E_ABORT;
    }
    m_state->tasks.push_back(std::move(task));
    m_state->wake.notify_one();
    return 0;
}

void CAnnouncementDecodeQueue::Stop()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopped = true;
        m_state->wake.notify_all();
    }
    if (!m_thread.joinable())
        return;
    if (std::this_thread::get_id() == m_thread.get_id())
        m_thread.detach();
    else
        m_thread.join();
}

// ------------------------------------------------------------ decoding

CAnnouncementDecoder::CAnnouncementDecoder(const CLogger1& log, bool hevcAllowed, std::mutex& bufferMutex)
    : m_log(log), m_hevcAllowed(hevcAllowed), m_bufferMutex(bufferMutex), m_destination(av_frame_alloc())
{
}

CAnnouncementDecoder::~CAnnouncementDecoder()
{
    sws_freeContext(m_scaler);
    m_group.Uninit();
    av_frame_free(&m_destination);
    m_picture.Uninit();
}

int32_t CAnnouncementDecoder::ConvertToBitmap(const AVFrame* src)
{
    int32_t w = 0, h = 0;
    AnnouncementThumbnailSize(src->width, src->height, &w, &h);
    const size_t need = kHeaderBytes + size_t(w) * size_t(h) * 4;
    if (!m_destination)
        return ZCOM_E_OUTOFMEMORY;
    if (m_buffer.size() < need) {
        std::lock_guard lock(m_bufferMutex);
        try {
            m_buffer.resize(need);
        } catch (const std::bad_alloc&) {
            return ZCOM_E_OUTOFMEMORY;
        }
    }
    const auto format = static_cast<AVPixelFormat>(src->format);
    m_scaler = sws_getCachedContext(m_scaler, src->width, src->height, ffmpeg::PlainPixelFormat(format), w, h,
                                    AV_PIX_FMT_BGRA, (w == src->width && h == src->height) ? SWS_POINT : SWS_BILINEAR,
                                    nullptr, nullptr, nullptr);
    if (!m_scaler)
        return ZCOM_E_NOTSUPPORTED;
    // JPEG pictures are full range; a cached scaler keeps the last choice.
    int* inTable = nullptr;
    int* outTable = nullptr;
    int inRange = 0, outRange = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(m_scaler, &inTable, &inRange, &outTable, &outRange, &brightness, &contrast,
                                 &saturation) >= 0) {
        const int* table = sws_getCoefficients(src->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
        sws_setColorspaceDetails(m_scaler, table, FullRange(src) ? 1 : 0, outTable, 1, brightness, contrast,
                                 saturation);
    }

    BITMAPINFOHEADER header{};
    header.biSize = kHeaderBytes;
    header.biWidth = w;
    header.biHeight = -h;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = 0;
    header.biSizeImage = static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 4;
    std::memcpy(m_buffer.data(), &header, kHeaderBytes);
    av_frame_unref(m_destination);
    av_image_fill_arrays(m_destination->data, m_destination->linesize, m_buffer.data() + kHeaderBytes, AV_PIX_FMT_BGRA,
                         w, h, 1);
    m_destination->format = AV_PIX_FMT_BGRA;
    m_destination->width = w;
    m_destination->height = h;
    sws_scale(m_scaler, src->data, src->linesize, 0, src->height, m_destination->data, m_destination->linesize);
    return 0;
}

int32_t CAnnouncementDecoder::DecodePicture(const MediaFrameInfo& info, const uint8_t* payload, size_t size)
{
    if (info.codecId == AV_CODEC_ID_HEVC && !m_hevcAllowed) {
        m_log.Error("supported video format (hevc): 0x%08x", static_cast<uint32_t>(ZPLAYER_E_UNSUPPORTED_VIDEO));
        return ZPLAYER_E_UNSUPPORTED_VIDEO;
    }
    // The frame's description comes from the server: its data must lie
    // inside what was stored.
    if (info.extensionSize < 0 || info.payloadSize < info.extensionSize ||
        static_cast<uint64_t>(info.payloadSize) > size || !payload) {
        m_log.Error("decode fail (%s, %d, %d): 0x%08x", GetMediaFormatName(info.mediaType), info.width, info.height,
                    static_cast<uint32_t>(ZPLAYER_E_INVALID_FRAME_DATA));
        return ZPLAYER_E_INVALID_FRAME_DATA;
    }
    if (!m_picture.initialized() || m_picture.codecId() != info.codecId) {
        av_log(nullptr, AV_LOG_VERBOSE, "(%u) %s\n", m_picture.instanceNumber(), "uninit");
        m_picture.Uninit();
        int32_t rc = m_picture.Init(info.codecId);
        if (rc != 0) {
            if (rc == ZCOM_E_NOTSUPPORTED)
                rc = ZPLAYER_E_NO_VIDEO_CODEC;
            m_log.Error("create decoder (%s, %s): 0x%08x", GetMediaFormatName(info.inputMediaType),
                        GetMediaFormatName(info.mediaType), static_cast<uint32_t>(rc));
            return rc;
        }
        m_log.Trace("create decoder (%s, %s, %s): OK", avcodec_get_name(static_cast<AVCodecID>(info.codecId)),
                    GetMediaFormatName(info.inputMediaType), GetMediaFormatName(info.mediaType));
        if (sws_isSupportedOutput(AV_PIX_FMT_YUV420P))
            m_picture.SetOutputFormat(AV_PIX_FMT_YUV420P);
    }
    const PacketPtr packet = ffmpeg::PicturePacket(
        payload + info.extensionSize, size_t(info.payloadSize - info.extensionSize), info.IsKey());
    if (!packet)
        return ZCOM_E_OUTOFMEMORY;

    const auto decodeFail = [&] {
        m_log.Error("decode fail (%s, %d, %d): 0x%08x", GetMediaFormatName(info.mediaType), info.width, info.height,
                    static_cast<uint32_t>(ZPLAYER_E_DECODE_FAILED));
    };
    AVFrame* picture = nullptr;
    int sends = 0;
    for (; sends < kPictureSends && !picture; ++sends) {
        if (m_picture.SendPacket(packet.get()) != 0) {
            decodeFail();
            if (sends == 0) {
                m_picture.Flush();
                return ZPLAYER_E_DECODE_FAILED;
            }
            continue;
        }
        picture = m_picture.ReceiveFrame();
    }
    // A decoder that holds pictures back for reordering gives the last one
    // only when told that nothing follows.
    if (!picture && m_picture.SendEndOfStream() == 0)
        picture = m_picture.ReceiveFrame();
    if (!picture) {
        m_log.Error("no frame, data is not enough (%s, %d, %d): 0x%08x", GetMediaFormatName(info.mediaType), info.width,
                    info.height, static_cast<uint32_t>(ZPLAYER_E_DECODE_FAILED));
        av_log(nullptr, AV_LOG_VERBOSE, "(%u) %s\n", m_picture.instanceNumber(), "uninit");
        m_picture.Uninit();
        return ZPLAYER_E_DECODE_FAILED;
    }
    const int32_t rc = ConvertToBitmap(picture);
    if (rc == 0 && sends > 1) {
        av_log(nullptr, AV_LOG_VERBOSE, "(%u) %s\n", m_picture.instanceNumber(), "uninit");
        m_picture.Uninit();
    } else {
        // Whatever else it holds belongs to no later request.
        m_picture.Flush();
    }
    return rc;
}

void CAnnouncementDecoder::CloseGroupDecoder()
{
    av_log(nullptr, AV_LOG_INFO, "(%u) %s\n", m_group.instanceNumber, "uninit");
    m_group.Uninit();
}

int32_t CAnnouncementDecoder::GroupPictureToBitmap(AVFrame* picture)
{
    int32_t w = 0, h = 0;
    AnnouncementThumbnailSize(picture->width, picture->height, &w, &h);
    if (ffmpeg::IsHardwareAVFrame(picture)) {
        FramePtr copy(av_frame_alloc());
        const int rc = copy ? av_hwframe_transfer_data(copy.get(), picture, 0) : AVERROR(ENOMEM);
        if (rc < 0) {
            m_log.Error("copy video frame data fail(%d x %d): 0x%08x", w, h, static_cast<uint32_t>(rc));
            CloseGroupDecoder();
            m_groupWidth = m_groupHeight = 0;
            return ZPLAYER_E_DECODE_FAILED;
        }
        m_log.Info("copy video frame to main memory(%d x %d).", w, h);
        return ConvertToBitmap(copy.get());
    }
    m_log.Info("convert sw video frame to DIB(%d x %d).", w, h);
    return ConvertToBitmap(picture);
}

int32_t CAnnouncementDecoder::DecodeGroup(const wendix::GOPHeaderInfo& header, const uint8_t* payload, size_t size,
                                          const AnnouncementHwPreference& hw, int64_t instantMs,
                                          const std::string& host)
{
    const uint64_t count = header.videoCount;
    const uint64_t indexOffset = header.codecDataSize;
    const uint64_t dataStart = indexOffset + count * kIndexEntryBytes;
    // The index comes from the server: it must lie inside the payload.
    const bool indexInside = payload && dataStart <= size;
    const auto entryTime = [&](uint64_t i) {
        int64_t t = 0;
        if (indexInside && i < count)
            std::memcpy(&t, payload + indexOffset + i * kIndexEntryBytes, 8);
        return t;
    };
    const auto entrySize = [&](uint64_t i) {
        uint32_t s = 0;
        std::memcpy(&s, payload + indexOffset + i * kIndexEntryBytes + 8, 4);
        return s;
    };
    const int64_t firstTime = count ? entryTime(0) : 0;
    const int64_t lastTime = count ? entryTime(count - 1) : 0;
    m_log.Info("Processing precise announcement frame data(%d), key: %lld", static_cast<int32_t>(size),
               static_cast<long long>(firstTime));

    int32_t result = 0;
    bool converted = false;
    const auto finish = [&] {
        if (result < 0)
            m_log.Error("Send precise announcement fail(%d), key: %lld, event time: %lld(%d)(%s). (0x%08x)",
                        static_cast<int32_t>(size), static_cast<long long>(firstTime), static_cast<long long>(lastTime),
                        static_cast<int32_t>(count), host, static_cast<uint32_t>(result));
        else
            m_log.Info("Send precise announcement(%d), key: %lld, event time: %lld(%d)(%s).",
                       static_cast<int32_t>(size), static_cast<long long>(firstTime), static_cast<long long>(lastTime),
                       static_cast<int32_t>(count), host);
        return result;
    };

    MediaFrameInfo info;
    if (!GetGOPVideoFrameInfo(header, payload, &info)) {
        result = ZPLAYER_E_UNKNOWN_MEDIA_FRAME;
        return finish();
    }
    const int32_t kind = hw.kind >= 1 && hw.kind <= 9 ? hw.kind : 0;
    const std::string options = BuildHwAccelDecoderOptions(kind);
    if (info.codecId == AV_CODEC_ID_HEVC && !m_hevcAllowed) {
        m_log.Error("supported video format (hevc): 0x%08x", static_cast<uint32_t>(ZPLAYER_E_UNSUPPORTED_VIDEO));
        result = ZPLAYER_E_UNSUPPORTED_VIDEO;
        return finish();
    }
    if (!indexInside) {
        m_log.Error("thd: h26x video index outside the data (%llu + %llu x 12 > %zu).",
                    static_cast<unsigned long long>(indexOffset), static_cast<unsigned long long>(count), size);
        result = ZPLAYER_E_INVALID_FRAME_DATA;
        return finish();
    }

    const int32_t width = static_cast<int32_t>(header.width);
    const int32_t height = static_cast<int32_t>(header.height);
    if (m_group.initialized && m_group.codecId == info.codecId && m_group.threadCount == 1 && width == m_groupWidth &&
        height == m_groupHeight) {
        // Pictures of an earlier request must not come out of this one.
        avcodec_flush_buffers(m_group.codecContext());
    } else {
        CloseGroupDecoder();
        ffmpeg::HwDeviceSpec device;
        device.deviceName = hw.deviceName;
        device.deviceValue = static_cast<uint64_t>(hw.device);
        bool hardwareForm = true;
        int32_t rc = m_group.InitForCodec(kind, device, info.codecId, width, height, 1, options);
        if (rc != 0) {
            hardwareForm = false;
            rc = m_group.InitForCodec(0, device, info.codecId, 0, 0, 1, options);
        }
        if (rc != 0) {
            result = rc == ZCOM_E_NOTSUPPORTED ? ZPLAYER_E_NO_VIDEO_CODEC : rc;
            m_log.Error("create decoder (%s, %s): 0x%08x", GetMediaFormatName(info.inputMediaType),
                        GetMediaFormatName(info.mediaType), static_cast<uint32_t>(result));
            return finish();
        }
        m_groupWidth = width;
        m_groupHeight = height;
        const char* codecName = avcodec_get_name(static_cast<AVCodecID>(info.codecId));
        if (hardwareForm)
            m_log.Info("create hw gop decoder (%s, %s, %s,  %d x %d): OK", codecName,
                       GetMediaFormatName(info.inputMediaType), GetMediaFormatName(info.mediaType), width, height);
        else
            m_log.Info("create sw gop decoder (%s, %s, %s,  %d x %d, %d): OK", codecName,
                       GetMediaFormatName(info.inputMediaType), GetMediaFormatName(info.mediaType), width, height,
                       static_cast<int32_t>(count));
    }

    PacketPtr packet(av_packet_alloc());
    PictureKeeper keeper(instantMs);
    if (!packet || !keeper.Ready()) {
        result = ZCOM_E_OUTOFMEMORY;
        return finish();
    }
    static const uint8_t kStartCode[4] = {0, 0, 0, 1};
    uint64_t position = dataStart;
    uint64_t i = 0;
    bool receiveFailed = false;
    // Takes every picture the decoder has ready; false after a decoder error.
    const auto receiveAll = [&](uint64_t frame) {
        for (;;) {
            int code = 0;
            AVFrame* picture = m_group.ReceiveFrame(&code);
            if (picture) {
                keeper.Offer(picture);
                continue;
            }
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
                return true;
            m_log.Error("no frame for video %c %lld %u: %s", frame == 0 ? 'I' : 'P',
                        static_cast<long long>(entryTime(frame)), static_cast<uint32_t>(frame), ErrorText(code));
            CloseGroupDecoder();
            keeper.Drop();
            result = 1;
            return false;
        }
    };
    for (; i < count; ++i) {
        const uint64_t frameSize = entrySize(i);
        // Start code and frame must both lie inside the payload.
        const bool inside = frameSize >= 4 && position + frameSize <= size;
        if (!inside || std::memcmp(payload + position, kStartCode, 4) != 0) {
            if (i == 0)
                result = ZPLAYER_E_INVALID_FRAME_DATA;
            break;
        }
        packet->data = const_cast<uint8_t*>(payload) + position;
        packet->size = static_cast<int>(frameSize);
        packet->flags = i == 0 ? AV_PKT_FLAG_KEY : 0;
        // The index time goes with the picture, to find the event's frame
        // among those handed back out of order.
        packet->pts = entryTime(i);
        packet->dts = AV_NOPTS_VALUE;
        int code = 0;
        if (m_group.SendPacket(packet.get(), &code) != 0) {
            m_log.Error("gop announcement decode fail (%d x %d) (%s) %s", width, height, host, ErrorText(code));
            result = ZPLAYER_E_DECODE_FAILED;
        } else {
            result = 0;
            if (!receiveAll(i)) {
                receiveFailed = true;
                ++i;
                break;
            }
        }
        packet->data = nullptr;
        packet->size = 0;
        position += frameSize;
    }
    if (i < count)
        m_log.Error("thd: incomplete h26x video data index %d, video number = %d.", static_cast<int32_t>(i),
                    static_cast<int32_t>(count));
    if (!receiveFailed && m_group.initialized && i > 0) {
        // The pictures still held back for reordering come out now; the
        // decoder is then made ready for the next request.
        if (m_group.SendPacket(nullptr, nullptr) == 0)
            receiveAll(i - 1);
        if (m_group.initialized)
            avcodec_flush_buffers(m_group.codecContext());
    }
    if (result >= 0) {
        if (AVFrame* picture = keeper.Picture()) {
            result = GroupPictureToBitmap(picture);
            converted = result == 0;
        }
        if (result >= 0 && !converted)
            result = 1;
    }
    return finish();
}

} // namespace zplayer
