// The recording-file (".ovx") side of the export media path: frames go into
// the file as the server sent them, 56-byte frame header included; only the
// audio is decoded (the file's audio track is always G.711 mu-law).
#include "export/exportmediapath.h"
#include "export/exportcodes.h"
#include "export/zoltavifilemuxer.h"

#include "player/framedescription.h"
#include "player/mediaformats.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstring>

namespace zplayer {
namespace {

// Creates the recording-file writer and feeds it video packets directly and audio through the
// shared decoder. The writer lives in the exporter's state, so creation has to succeed before
// either write method can put anything in the file. Both write methods also update the last-frame
// records there, and report through result codes whether a frame was written, skipped or refused.
const char* TypeName(int32_t mediaType)
{
    return avcodec_get_name(static_cast<AVCodecID>(AVCodecIdFromMediaType(mediaType)));
}

} // namespace

int32_t CExportMediaPath::CreateOvxMuxerForVideoFrame(const MediaFrame& f)
{
    const MediaFrameInfo& frame = f.info;
    const char* name = TypeName(frame.inputMediaType);
    m_log.Info("create ovx muxer (%s, %d, %d) ...", name, frame.width, frame.height);
    // Stays 0 when the packet is shorter than a frame header; otherwise it takes the header's
    // first four bytes, copied with memcpy so that alignment does not matter.
    uint32_t fourcc = 0;
    if (f.packet.data && f.packet.size >= int(sizeof(wendix::FrameHeader)))
        std::memcpy(&fourcc, f.packet.data, sizeof fourcc);
    const int32_t r = CreateOvxMuxer(fourcc, frame.width, frame.height);
    if (r != kOk) {
        m_log.Error("create ovx muxer (%s, %d, %d): 0x%08x", name, frame.width, frame.height, Hex(r));
        // Only a failure to open the file keeps its own code; other failures reach the caller as
        // kWriter, with the real code in the log.
        return r == kOpenFile ? r : kWriter;
    }
    m_log.Info("create ovx muxer (%s, %d, %d): ok", name, frame.width, frame.height);
    return kOk;
}

int32_t CExportMediaPath::CreateOvxMuxer(uint32_t fourcc, int32_t width, int32_t height)
{
    // Cleared before the writer exists, so both flags stay false even when creation fails.
    m_transcodeVideo = false;
    m_transcodeAudio = false;
    ZoltAVIMuxerSettings settings;
    settings.fourcc = fourcc;
    settings.width = width;
    settings.height = height;
    settings.audio = m_host.MediaPathFileInfo().audioFormat == MFAF_AUTO ? 2 : 0;
    settings.path = m_host.MediaPathOutputPath(MFF_OVX);
    std::shared_ptr<CZoltAVIFileMuxer> muxer;
    const int32_t r =
        CZoltAVIFileMuxer::Create(m_log.GetLogger(), m_log.LoggerId(), settings, m_host.MediaPathAudioSampleInfo(), muxer);
    if (r != kOk)
        return r;
    if (!muxer) {
        m_log.Error("create zolt avi muxer: hr is S_OK but file_muxer is null");
        return kWriter;
    }
    // Replaced only on success: after a failure the exporter's state still holds whatever writer
    // it had.
    m_muxer = std::move(muxer);
    return kOk;
}

int32_t CExportMediaPath::MuxOvxVideo(const MediaFrame& f, int64_t outputTimeMs)
{
    const MediaFrameInfo& frame = f.info;
    // Recorded before the writer check, so the last-frame state advances even when the write
    // fails.
    m_lastVideo = frame;
    m_lastFrame = frame;
    if (!m_muxer)
        return kUnexpected;
    const int32_t r = m_muxer->WriteVideoPacket(frame, f.packet.data, outputTimeMs);
    if (r != kOk)
        m_log.Error("mxu (ovx) %c video packet %lld (%s): 0x%08x", frame.IsKey() ? 'I' : 'P',
                    (long long)frame.timestamp, m_host.MediaPathTimeText(frame.timestamp), Hex(r));
    return r;
}

int32_t CExportMediaPath::MuxOvxAudio(const MediaFrame& f)
{
    if (m_host.MediaPathFileInfo().audioFormat == MFAF_NONE || !m_muxer)
        return kNothing;
    constexpr int32_t kHeader = int32_t(sizeof(wendix::FrameHeader));
    if (!f.packet.data || f.packet.size < kHeader)
        return kFailed;
    const wendix::FrameHeader header = ReadFrameHeader(f.packet.data);
    MediaFrameInfo info;
    // The frame is written to the file as it came: its fix-up (an audio box
    // made an ADTS frame) runs on a copy.
    const uint8_t* data = f.packet.data + kHeader;
    std::vector<uint8_t> fixed;
    // The size test comes first, so parsing never starts on a payload longer than the packet: with
    // 200 bytes, a payloadSize of 144 passes and 145 fails. The 64-bit widening keeps a huge size
    // from wrapping.
    if (int64_t(header.payloadSize) > int64_t(f.packet.size) - kHeader ||
        !ParseAudioFrameInfo(header, data, fixed, &info))
        return kFailed;
    if (info.codecId == 0) {
        m_log.Error("not supported: no codec for audio type 0x%08x.", Hex(info.mediaType));
        return kUnsupportedAudio;
    }
    // Reached only by frames that parsed and have a codec; refused ones leave the last-frame state
    // alone.
    m_lastAudio = info;
    m_lastFrame = info;
    // payloadSize includes the extension: with 172 and 12, decoding starts 12 bytes in and covers
    // 160.
    const uint8_t* payload = data + info.extensionSize;
    const int32_t size = info.payloadSize - info.extensionSize;
    return DecodeAudio(info, payload, size, "initialize audio decoder (%s, %u, %u, %u): 0x%08x", "ovx");
}

} // namespace zplayer
