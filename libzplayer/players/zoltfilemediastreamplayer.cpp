/*
 * Registers the creator of the recording-file player and probes a file before it is played.
 * ProbeFile opens the file for the probe alone, measures both tracks, writes what it found to the
 * members m_info, m_statistics and the frame and byte totals, and closes the file again. The
 * decoder threads open the path themselves through their own ZoltFileContext, so no libavformat
 * state passes from the probe to them. Both Make methods hand their thread a shared pointer to the
 * player and the run number it belongs to.
 */
#include "players/zoltfilemediastreamplayer.h"

#include "core/media/fourcc.h"
#include "framedescription.h"
#include "mediaformats.h"
#include "mediaplayerbase.h"

#include <zcom/result_codes.h>

#include <algorithm>
#include <cstring>

namespace zplayer {

namespace {

// Raised before use, so the first player gets 1; atomic, so players made on several threads at
// once still get different numbers.
std::atomic<uint32_t> g_zoltFilePlayerSerial{0};

// Kept for the side effect of its initialiser, which enters the creator for this player kind; the
// value itself carries nothing.
const bool g_registered = [] {
    SetStreamPlayerCreator(StreamPlayerKind::ZoltFile, &CreateZoltFileMediaStreamPlayer);
    return true;
}();

} // namespace

std::shared_ptr<IMediaStreamPlayer> CreateZoltFileMediaStreamPlayer(uint32_t ownerInstance, uint32_t)
{
    (void)g_registered;
    // The player must be owned by a shared_ptr: the Make methods call shared_from_this, which
    // throws without one.
    return std::make_shared<CZoltFileMediaStreamPlayer>(ownerInstance);
}

// The recording-file player joins its threads on Stop: when Stop returns the
// file is closed.
CZoltFileMediaStreamPlayer::CZoltFileMediaStreamPlayer(uint32_t ownerInstance)
    : CFileMediaStreamPlayerBase("msp.zfile", ownerInstance, ++g_zoltFilePlayerSerial, MEDIA_SOURCE_ZOLT_FILE,
                                 "zolt file", "zfile", true)
{
    Trace("Construct(0x%p)", static_cast<void*>(this));
}

CZoltFileMediaStreamPlayer::~CZoltFileMediaStreamPlayer()
{
    Trace("Destruct(0x%p)", static_cast<void*>(this));
}

ZRESULT CZoltFileMediaStreamPlayer::ProbeFile(const std::string& path)
{
    AVFormatContext* format = nullptr;
    AVStream* video = nullptr;
    AVStream* audio = nullptr;
    const ZRESULT opened = OpenForProbe(path, &format, &video, &audio);
    if (ZFAILED(opened))
        return opened;
    // m_info is filled in stages, so both failures after the open leave through here, which resets
    // the facts and closes the file.
    auto fail = [&](ZRESULT rc) {
        ResetProbeFacts();
        avformat_close_input(&format);
        return rc;
    };
    const int64_t videoMs = ZoltVideoDurationMs(format, video);
    const int64_t audioMs = ZoltAudioDurationMs(audio);
    // An unknown duration is -1, so a known one wins: max(-1, 5000) = 5000. The result is -1 when
    // both are unknown.
    const int64_t duration = std::max(videoMs, audioMs);
    const bool seekable = format->pb && (format->pb->seekable & AVIO_SEEKABLE_NORMAL) != 0;
    Info("file info: %u streams, file duration: %lld ms, seekable: %d", format->nb_streams,
         static_cast<long long>(duration), seekable ? 1 : 0);
    if (video)
        Info("video stream (%d) info: %s %d x %d, fps: %.2f, duration: %lld ms, index entries: %d, frames: %lld, time "
             "base: %d/%d",
             video->index, FourccToText(video->codecpar->codec_tag).c_str(), video->codecpar->width,
             video->codecpar->height, av_q2d(video->avg_frame_rate), static_cast<long long>(videoMs),
             StdFileContext::EntryCount(video), static_cast<long long>(video->nb_frames), video->time_base.num,
             video->time_base.den);
    if (audio)
        Info("audio stream (%d) info: %s, %d CH %.2f K %d bps, duration: %lld ms, index entries: %d, frames: %lld, "
             "time base: %d/%d",
             audio->index, FourccToText(WaveFormatTagToFourcc(audio->codecpar->codec_tag)).c_str(),
             audio->codecpar->ch_layout.nb_channels, audio->codecpar->sample_rate / 1000.0,
             audio->codecpar->bits_per_coded_sample, static_cast<long long>(audioMs), StdFileContext::EntryCount(audio),
             static_cast<long long>(audio->nb_frames), audio->time_base.num, audio->time_base.den);
    // A file with sound alone is refused here, after its audio facts were logged.
    if (!video) {
        Error("no video stream in the zolt file.");
        return fail(ZCOM_E_FAILED);
    }
    m_info.duration = duration;
    m_info.seekable = seekable;
    m_info.videoDuration = videoMs;
    const int32_t videoEntries = StdFileContext::EntryCount(video);
    if (videoEntries < 1) {
        Error("no video sample in the video stream.");
        return fail(ZCOM_E_FAILED);
    }
    // Summed from the index without reading a packet, so the frame headers count along with the
    // pictures.
    uint64_t totalBytes = 0;
    for (int32_t i = 0; i < videoEntries; ++i)
        totalBytes += static_cast<uint64_t>(avformat_index_get_entry(video, i)->size);
    m_info.hasVideo = m_info.videoDecodable = true;
    int32_t audioEntries = 0;
    if (audio) {
        m_info.audioDuration = audioMs;
        audioEntries = StdFileContext::EntryCount(audio);
        // An audio stream without entries leaves the audio flags as they were, though its duration
        // is already noted.
        if (audioEntries > 0) {
            for (int32_t i = 0; i < audioEntries; ++i)
                totalBytes += static_cast<uint64_t>(avformat_index_get_entry(audio, i)->size);
            m_info.hasAudio = m_info.audioDecodable = true;
        }
    }
    {
        std::lock_guard lock(m_recordLock);
        const bool mjpeg = AVCodecIdFromFourcc(video->codecpar->codec_tag) == AV_CODEC_ID_MJPEG;
        // MJPEG pictures stand alone, hence groups of 1; for other codecs 30 is assumed, not
        // measured.
        const uint32_t gop = mjpeg ? 1 : 30;
        const float fps = video->avg_frame_rate.den != 0 ? static_cast<float>(av_q2d(video->avg_frame_rate)) : 0.0f;
        std::memcpy(m_statistics, &gop, sizeof gop);
        std::memcpy(m_statistics + 4, &fps, sizeof fps);
    }
    m_videoFrames = videoEntries;
    m_audioFrames = audioEntries;
    m_totalBytes = totalBytes;
    Debug("file, video, audio stream duration: (%lld, %lld, %lld)", static_cast<long long>(duration),
          static_cast<long long>(videoMs), static_cast<long long>(m_info.audioDuration));
    ResetEndFlags();
    Info("succeeded to probe the zolt file: %s", path.c_str());
    // Frees the streams as well: `video` and `audio` dangle from here on.
    avformat_close_input(&format);
    return ZCOM_S_OK;
}

std::shared_ptr<IFileStreamThread> CZoltFileMediaStreamPlayer::MakeVideoThread(uint64_t run)
{
    return std::make_shared<CVideoStreamDecoderThread>(shared_from_this(), run);
}

std::shared_ptr<IFileStreamThread> CZoltFileMediaStreamPlayer::MakeAudioThread(uint64_t run)
{
    return std::make_shared<CAudioStreamDecoderThread>(shared_from_this(), run);
}

} // namespace zplayer
