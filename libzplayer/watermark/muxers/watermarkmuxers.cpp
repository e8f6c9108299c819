/*
 * Writes AVI and MP4 files whose video frames carry a watermark record. Create checks the
 * settings, loads the key and runs OpenWatermark, which must succeed before frames are written.
 * Pictures go through WriteVideoFrame, the own encoder and WriteEncoded, while ready-made packets
 * enter at WriteVideoPacket; both paths copy their bytes into m_buffer and meet in WriteSigned,
 * which adds the record in place and writes the result. The buffer is shared and no lock is taken
 * here, so a writer handles one frame at a time. m_written numbers the records, and m_pending
 * leads a packet back to its picture's time.
 */
#include "watermark/muxers/watermarkmuxers.h"

#include "encoder/outputmuxer.h"
#include "export/exportmediapath.h"
#include "encoder/videoencoder.h"
#include "player/codec/ffmpeg_codec.h"
#include "watermark/watermarkkey.h"
#include "zcom/result_codes.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstring>
#include <new>

namespace zplayer {
namespace {

constexpr int32_t kOk = 0;
// The 0xD... codes turn negative as int32_t, which keeps them apart from the positive 1 that
// WriteVideoFrame returns when no packet is out yet.
constexpr int32_t kOutOfMemory = static_cast<int32_t>(0xD1000002u);
constexpr int32_t kInvalidArg = static_cast<int32_t>(0xD1000003u);
constexpr int32_t kFailed = static_cast<int32_t>(0xD1000008u);

// The own encoder keeps pictures in order: no B-frames. libavcodec's default
// AV1 encoder (libaom) would otherwise run at its slowest setting and hold
// pictures back as hidden frames.
const char* OwnEncoderOptions(int codecId)
{
    return codecId == AV_CODEC_ID_AV1 ? "bf=0;cpu-used=8;lag-in-frames=0" : "bf=0";
}

// OBUs the MP4 writer leaves out of a sample (temporal delimiters,
// redundant frame headers, tile lists, padding): taken out before signing,
// so the digest covers what the file keeps.
size_t DropUnstoredObus(uint8_t* data, size_t length)
{
    watermark::UnitList units;
    // A frame that cannot be split is left as it is, at its full length.
    if (watermark::SplitObuUnits(data, length, units) != 0)
        return length;
    // kept is the write position and covered the read position. With units of 2 (type 2), 10 and
    // 500 bytes, the first is skipped and the others move down by 2, so 512 bytes become 510.
    size_t kept = 0;
    size_t covered = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        const watermark::MediaUnit& u = units[i];
        covered += u.size;
        const uint8_t t = u.obuType;
        if (t == 2 || t == 7 || t == 8 || t == 15)
            continue;
        // Source and target may overlap, hence memmove. kept never passes the start of the unit
        // being read, so no unit is overwritten before it has been moved.
        std::memmove(data + kept, u.data, u.size);
        kept += u.size;
    }
    // Bytes the split could not read stay behind the kept OBUs.
    if (covered < length) {
        std::memmove(data + kept, data + covered, length - covered);
        kept += length - covered;
    }
    return kept;
}

// WriteVideoFrame passes both sides of its format comparison through this, so two formats with the
// same plain form count as equal and cause no conversion.
AVPixelFormat Normalised(int format)
{
    return ffmpeg::PlainPixelFormat(static_cast<AVPixelFormat>(format));
}

bool ValidPath(const MuxerFileSettings& s)
{
    return !s.path.empty();
}

} // namespace

// The record kind given here is a starting value: OpenWatermark turns H26x into Av1 once the
// stream's codec is known.
CWatermarkMuxerBase::CWatermarkMuxerBase(const log4cplus::Logger& logger, uint32_t instance, Record record)
    : CStdMediaFileMuxer(logger, instance), m_record(record)
{
}

CWatermarkMuxerBase::~CWatermarkMuxerBase()
{
    // Whatever the own encoder still holds (look-ahead, threads) is signed
    // and written before the standard writer's close writes the trailer.
    if (m_encoder && m_encoder->IsInited() && m_muxer) {
        // The drain has to come before Release, because WriteEncoded copies each packet into
        // m_buffer and looks up its time in m_pending. A destructor has no result to return, so a
        // failed packet is logged.
        m_encoder->Flush([this](const AVPacket* packet) {
            if (const int32_t r = WriteEncoded(packet); r != kOk)
                m_log.Error("write drained packet: 0x%08x", static_cast<uint32_t>(r));
        });
    }
    Release();
}

void CWatermarkMuxerBase::Release()
{
    if (m_encoder) {
        m_encoder->Uninit();
        m_encoder.reset();
    }
    // Pairs with av_malloc in OpenWatermark. It also sets the pointer to null, the state the write
    // methods test for.
    av_freep(&m_buffer);
    m_bufferSize = 0;
    m_pending.clear();
}

// The context still belongs to the encoder, so the pointer must not be used after the writer is
// destroyed.
const AVCodecContext* CWatermarkMuxerBase::GetOwnEncoderContext() const
{
    return m_encoder ? m_encoder->GetCodecContext() : nullptr;
}

int32_t CWatermarkMuxerBase::OpenWatermark(int32_t sourceWidth, int32_t sourceHeight, int32_t requestedWidth,
                                           int32_t requestedHeight, const MuxerFileSettings& settings,
                                           MuxerFrameCallback callback, const AudioSampleInfo& audio,
                                           const watermark::WatermarkKey& key)
{
    // Stored before anything can be written, since AddRecord signs with this copy.
    m_key = key;
    // The file's stream is a copy stream: packets come from the own encoder
    // or the caller, signed here.
    int32_t ret = Open(sourceWidth, sourceHeight, requestedWidth, requestedHeight, settings, std::move(callback),
                       false, nullptr, 0, audio);
    if (ret != kOk)
        return ret;
    if (!m_muxer || m_muxer->videoStreams.empty() || !m_muxer->videoStreams.front().stream)
        return kFailed;
    // The own encoder is set up from the parameters of the stream just opened, so Open has to come
    // first and its packets match what the file declares.
    const AVCodecParameters* parameters = m_muxer->videoStreams.front().stream->codecpar;
    auto encoder = std::make_shared<ffmpeg::CVideoEncoder>();
    if ((ret = encoder->Init(parameters, OwnEncoderOptions(parameters->codec_id))) != 0)
        return ret;
    m_encoder = std::move(encoder);
    // Sized from the output picture, not the source: 1920 x 1080 gives 4,147,200 bytes. The room
    // must hold the encoded frame and its record together; a frame that does not fit is refused.
    // The cast comes before the multiplication so that it is done in size_t.
    const size_t size = 2 * static_cast<size_t>(m_outputSize.width) * static_cast<size_t>(m_outputSize.height);
    m_buffer = static_cast<uint8_t*>(av_malloc(size)); // av_malloc aligns to 64 bytes where AVX-512 is built
    if (!m_buffer)
        return kOutOfMemory;
    m_bufferSize = size;
    // An avcC or hvcC configuration record starts with version byte 1, and its samples carry
    // length-prefixed NAL units. Annex B extradata starts with the zero bytes of a start code, so
    // it gives false here.
    m_lengthPrefixed = parameters->extradata && parameters->extradata_size > 0 && parameters->extradata[0] == 1;
    m_isH264 = parameters->codec_id == AV_CODEC_ID_H264;
    // The MP4 writer is constructed as H26x for its three codecs, but AV1 needs OBU records
    // instead of SEI ones.
    if (m_record == Record::H26x && parameters->codec_id == AV_CODEC_ID_AV1)
        m_record = Record::Av1;
    return kOk;
}

// Works in place on m_buffer. Each call gets the full capacity as well as the used length, because
// the record makes the frame longer. The index is the count of frames written so far, so the first
// record carries 0.
int64_t CWatermarkMuxerBase::AddRecord(size_t length)
{
    const auto index = static_cast<uint64_t>(m_written);
    switch (m_record) {
    case Record::Jpeg: return watermark::AddJpegWatermark(index, m_buffer, m_bufferSize, length);
    case Record::Av1:
        // The shortened length must be the one passed on; the bytes behind it are leftovers of the
        // move.
        length = DropUnstoredObus(m_buffer, length);
        return watermark::AddAv1Watermark(index, m_buffer, m_bufferSize, length, m_key);
    case Record::H26x:
        return watermark::AddH26xWatermark(index, m_buffer, m_bufferSize, length, m_lengthPrefixed, m_isH264, m_key);
    }
    // Reached only if m_record holds none of the enumerators; WriteSigned takes 0 as a failure.
    return 0;
}

// Expects the frame's bytes at the start of m_buffer. Nothing is written unless the record was
// added and the result fits the buffer.
int32_t CWatermarkMuxerBase::WriteSigned(size_t length, bool key, int64_t relativeTime)
{
    const int64_t signedLength = AddRecord(length);
    if (signedLength <= 0 || signedLength > static_cast<int64_t>(m_bufferSize))
        return kFailed;
    if (m_muxer->WriteVideoPacket(m_buffer, static_cast<int>(signedLength), key, relativeTime) < 0)
        return kFailed;
    // Counted only after a successful write, so a frame that fails leaves no gap: if frame 7
    // fails, the next one written gets index 7.
    ++m_written;
    return kOk;
}

int32_t CWatermarkMuxerBase::WriteVideoPacket(const MediaFrameInfo& frame, const uint8_t* data, int64_t timestampMs)
{
    if (const int32_t check = CheckVideoPacket(frame, data); check != kOk)
        return check;
    if (!m_muxer || !m_buffer)
        return kFailed;
    const int64_t relative = RelativeTime(timestampMs);
    // The payload may begin with extension bytes that do not belong in the file. With payloadSize
    // 5000 and extensionSize 24, 4976 bytes are copied from data + 24. A negative extensionSize
    // counts as 0, and an extension larger than the payload makes the difference negative and is
    // refused.
    const int32_t header = std::max(frame.extensionSize, 0);
    const int64_t payload = int64_t{frame.payloadSize} - header;
    if (payload < 0 || payload > static_cast<int64_t>(m_bufferSize))
        return kFailed;
    std::memcpy(m_buffer, data + header, static_cast<size_t>(payload));
    return WriteSigned(static_cast<size_t>(payload), frame.IsKey(), relative);
}

// Called for packets from WriteVideoFrame and for those drained in the destructor. It copies the
// packet because the record is added in place, which needs writable memory with room to grow.
int32_t CWatermarkMuxerBase::WriteEncoded(const AVPacket* packet)
{
    if (!packet || packet->size < 0 || static_cast<size_t>(packet->size) > m_bufferSize)
        return kFailed;
    // The packet's own picture gives its time (the encoder may hold several
    // pictures back).
    int64_t relative = -1;
    // Entries older than this packet belong to pictures that gave no packet, and are dropped. With
    // (0, 0), (1, 40), (2, 80) waiting and a packet of pts 1, entry 0 goes, the packet gets time
    // 40 and (2, 80) stays. This relies on packets leaving in picture order, hence bf=0. Without a
    // match the time stays -1.
    while (!m_pending.empty() && m_pending.front().first < packet->pts)
        m_pending.pop_front();
    if (!m_pending.empty() && m_pending.front().first == packet->pts) {
        relative = m_pending.front().second;
        m_pending.pop_front();
    }
    if (packet->size > 0)
        std::memcpy(m_buffer, packet->data, static_cast<size_t>(packet->size));
    return WriteSigned(static_cast<size_t>(packet->size), (packet->flags & AV_PKT_FLAG_KEY) != 0, relative);
}

int32_t CWatermarkMuxerBase::WriteVideoFrame(AVFrame* picture, int64_t timestampMs)
{
    if (!picture)
        return static_cast<int32_t>(0xD1000005u);
    if (!m_muxer || !m_encoder || !m_buffer)
        return kFailed;
    AVFrame* toEncode = picture;
    // Only a callback makes scaling necessary at this point: it is to see the picture in the
    // output size and the encoder's format. Without one the picture goes to the encoder as it
    // came.
    if (m_callback) {
        const AVCodecContext* own = m_encoder->GetCodecContext();
        const bool sameFormat = own && Normalised(picture->format) == Normalised(own->pix_fmt);
        if (picture->width != m_outputSize.width || picture->height != m_outputSize.height || !sameFormat) {
            if (const int32_t r = ScaleToOutput(picture, &toEncode); r != kOk)
                return r;
        }
        m_callback(toEncode);
    }
    const int64_t relative = RelativeTime(timestampMs);

    // A reference of our own carries the picture's number through the
    // encoder; the caller's picture stays untouched.
    AVFrame* numbered = av_frame_clone(toEncode);
    if (!numbered)
        return kOutOfMemory;
    // The time stamp is a plain count, not a time; WriteEncoded finds the real time through
    // m_pending by this number.
    numbered->pts = m_nextPicture;
    const int32_t encoded = m_encoder->Encode(numbered);
    av_frame_free(&numbered);
    if (encoded < 0)
        return encoded;
    // Queued before any packet is fetched, or the packet of this very picture would find no time.
    // A failed Encode returns earlier, so it leaves no entry and its number goes to the next
    // picture.
    m_pending.emplace_back(m_nextPicture++, relative);

    int32_t result = 1; // nothing out of the encoder yet
    // One picture may release no packet, one or several, so the encoder is emptied until it
    // returns null. The result is 0 if at least one packet was written, otherwise 1, which is not
    // an error.
    while (const AVPacket* packet = m_encoder->ReceivePacket()) {
        const int32_t r = WriteEncoded(packet);
        if (r != kOk)
            return r;
        result = kOk;
    }
    return result;
}

// ---- MJPEG in AVI ----

CWatermarkStdMJPEGAVIMuxer::CWatermarkStdMJPEGAVIMuxer(const log4cplus::Logger& logger, uint32_t instance)
    : CWatermarkMuxerBase(logger, instance, Record::Jpeg)
{
}

CWatermarkStdMJPEGAVIMuxer::~CWatermarkStdMJPEGAVIMuxer() = default;

// The unnamed bool is the encode flag of the common creator signature; it has no effect, as the
// own encoder is always set up.
int32_t CWatermarkStdMJPEGAVIMuxer::Create(const log4cplus::Logger& logger, uint32_t instance, int32_t sourceWidth,
                                           int32_t sourceHeight, int32_t requestedWidth, int32_t requestedHeight,
                                           const MuxerFileSettings& settings, MuxerFrameCallback callback, bool,
                                           const AudioSampleInfo& audio,
                                           std::shared_ptr<CWatermarkStdMJPEGAVIMuxer>& muxer)
{
    // Cleared first, so every failure below leaves the caller with null.
    muxer.reset();
    if (settings.container != MUXER_CONTAINER_AVI || settings.videoCodec != MUXER_VIDEO_MJPEG || !ValidPath(settings))
        return kInvalidArg;
    const auto key = watermark::LoadWatermarkKey();
    if (!key)
        return kInvalidArg;
    // The constructor is private, which rules out make_shared. The nothrow form lets a failed
    // allocation come back as a result code.
    std::shared_ptr<CWatermarkStdMJPEGAVIMuxer> m(new (std::nothrow) CWatermarkStdMJPEGAVIMuxer(logger, instance));
    if (!m)
        return kOutOfMemory;
    // If this fails, m is the only owner, and returning destroys the half-opened writer.
    const int32_t ret = m->OpenWatermark(sourceWidth, sourceHeight, requestedWidth, requestedHeight, settings,
                                         std::move(callback), audio, *key);
    if (ret != kOk)
        return ret;
    muxer = std::move(m);
    return kOk;
}

// ---- H.264, HEVC, AV1 in MP4 ----

CWatermarkStdH26xMP4Muxer::CWatermarkStdH26xMP4Muxer(const log4cplus::Logger& logger, uint32_t instance)
    : CWatermarkMuxerBase(logger, instance, Record::H26x)
{
}

CWatermarkStdH26xMP4Muxer::~CWatermarkStdH26xMP4Muxer() = default;

int32_t CWatermarkStdH26xMP4Muxer::Create(const log4cplus::Logger& logger, uint32_t instance, int32_t sourceWidth,
                                          int32_t sourceHeight, int32_t requestedWidth, int32_t requestedHeight,
                                          const MuxerFileSettings& settings, MuxerFrameCallback callback, bool,
                                          const AudioSampleInfo& audio,
                                          std::shared_ptr<CWatermarkStdH26xMP4Muxer>& muxer)
{
    muxer.reset();
    const bool video = settings.videoCodec == MUXER_VIDEO_H264 || settings.videoCodec == MUXER_VIDEO_HEVC ||
                       settings.videoCodec == MUXER_VIDEO_AV1;
    if (settings.container != MUXER_CONTAINER_MP4 || !video || !ValidPath(settings))
        return kInvalidArg;
    // Loaded before OpenWatermark, so a missing key ends creation before the output is opened.
    const auto key = watermark::LoadWatermarkKey();
    if (!key)
        return kInvalidArg;
    std::shared_ptr<CWatermarkStdH26xMP4Muxer> m(new (std::nothrow) CWatermarkStdH26xMP4Muxer(logger, instance));
    if (!m)
        return kOutOfMemory;
    const int32_t ret = m->OpenWatermark(sourceWidth, sourceHeight, requestedWidth, requestedHeight, settings,
                                         std::move(callback), audio, *key);
    if (ret != kOk)
        return ret;
    muxer = std::move(m);
    return kOk;
}

// ---- the export path's creation point ----

namespace {

// One adapter for both writers: Muxer::Create wants a pointer of its own type, which is then
// converted to the interface pointer. After a failure m is null, and so is the caller's pointer.
template <class Muxer>
int32_t CreateFor(const log4cplus::Logger& logger, uint32_t instance, int32_t sourceWidth, int32_t sourceHeight,
                  int32_t requestedWidth, int32_t requestedHeight, const MuxerFileSettings& settings,
                  MuxerFrameCallback callback, bool encode, const AudioSampleInfo& audio,
                  std::shared_ptr<IMediaFileMuxer>& muxer)
{
    std::shared_ptr<Muxer> m;
    const int32_t r = Muxer::Create(logger, instance, sourceWidth, sourceHeight, requestedWidth, requestedHeight,
                                    settings, std::move(callback), encode, audio, m);
    muxer = std::move(m);
    return r;
}

// The export path sits below this folder: the writers join it at load time.
const bool g_registered = [] {
    RegisterWatermarkMuxerCreator(WatermarkMuxerKind::MjpegAvi, &CreateFor<CWatermarkStdMJPEGAVIMuxer>);
    RegisterWatermarkMuxerCreator(WatermarkMuxerKind::H26xMp4, &CreateFor<CWatermarkStdH26xMP4Muxer>);
    return true;
}();

} // namespace

} // namespace zplayer
