/*
 * Registers the stream player for the std file kind, creates such players and probes their files.
 * ProbeFile works on a temporary demuxer: it completes the index, copies durations, frame counts,
 * byte totals and decoder availability into members, then closes the demuxer again. The decoder
 * threads made at the end open the file for themselves and rely on the copied facts. A file
 * without indexed video frames is refused, while a missing decoder is only recorded.
 */
#include "stdfile/stdfilemediastreamplayer.h"

#include "core/clock/steadyclock.h"
#include "core/mediaservice/mediaservicemanager.h"
#include "mediaformats.h"
#include "mediaplayerbase.h"
#include "playbackclient/mediatexts.h"

#include <zcom/result_codes.h>

#include <cfloat>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace zplayer {

namespace {

// Incremented before use, so the first player gets serial 1; atomic, so players created on several
// threads at once get different serials.
std::atomic<uint32_t> g_stdFilePlayerSerial{0};

// The lambda runs during static initialization, which registers the creator without an explicit
// call; the bool only gives the initializer a value to store.
const bool g_registered = [] {
    SetStreamPlayerCreator(StreamPlayerKind::StdFile, &CreateStdFileMediaStreamPlayer);
    return true;
}();

} // namespace

// The player must be owned by a shared_ptr, because the thread makers below call
// shared_from_this().
std::shared_ptr<IMediaStreamPlayer> CreateStdFileMediaStreamPlayer(uint32_t ownerInstance, uint32_t)
{
    (void)g_registered;
    return std::make_shared<CStdFileMediaStreamPlayer>(ownerInstance);
}

CStdFileMediaStreamPlayer::CStdFileMediaStreamPlayer(uint32_t ownerInstance)
    : CFileMediaStreamPlayerBase("msp.stdfile", ownerInstance, ++g_stdFilePlayerSerial, MEDIA_SOURCE_STD_FILE,
                                 "std file", "sfile", false),
      m_fileHevcAllowed([] {
          // Without a current media service this yields false, and DecodeFileVideo then refuses
          // HEVC streams.
          const auto service = CMediaServiceManager::Current();
          return service && service->IsHevcEnabled();
      }())
{
    Trace("Construct(0x%p)", static_cast<void*>(this));
}

CStdFileMediaStreamPlayer::~CStdFileMediaStreamPlayer()
{
    Trace("Destruct(0x%p)", static_cast<void*>(this));
}

ZRESULT CStdFileMediaStreamPlayer::ProbeFile(const std::string& path)
{
    AVFormatContext* format = nullptr;
    AVStream* video = nullptr;
    AVStream* audio = nullptr;
    const ZRESULT opened = OpenForProbe(path, &format, &video, &audio);
    if (ZFAILED(opened))
        return opened;
    // Every failure after the open leaves through here: facts already written to m_info are reset
    // and the demuxer is closed, which also frees the streams that video and audio point to.
    auto fail = [&](ZRESULT rc) {
        ResetProbeFacts();
        avformat_close_input(&format);
        return rc;
    };
    // Must come before any entry count or size is read: with an index of key frames only, the
    // frame and byte totals below would come out too small.
    CompleteStreamIndex(format, video, audio);
    const int64_t duration = FileDurationMs(format);
    // A demuxer may have no I/O context at all; that counts as not seekable.
    const bool seekable = format->pb && (format->pb->seekable & AVIO_SEEKABLE_NORMAL) != 0;
    Info("file info: %u streams, file duration: %lld ms, seekable: %d", format->nb_streams,
         static_cast<long long>(duration), seekable ? 1 : 0);
    if (video) {
        const AVCodecParameters* par = video->codecpar;
        const char* profile = avcodec_profile_name(par->codec_id, par->profile);
        Info("video stream (%d) info: %s (%s) %d x %d, fps: %.2f, duration: %lld ms, index entries: %d, frames: %lld, "
             "time base: %d/%d",
             video->index, avcodec_get_name(par->codec_id), profile ? profile : "None", par->width, par->height,
             av_q2d(video->avg_frame_rate), static_cast<long long>(StreamDurationMs(video)),
             StdFileContext::EntryCount(video), static_cast<long long>(video->nb_frames), video->time_base.num,
             video->time_base.den);
    }
    if (audio) {
        const AVCodecParameters* par = audio->codecpar;
        const char* profile = avcodec_profile_name(par->codec_id, par->profile);
        Info("audio stream (%d) info: %s (%s) %d CH %.2f K %d bps, duration: %lld ms, index entries: %d, frames: "
             "%lld, time base: %d/%d",
             audio->index, avcodec_get_name(par->codec_id), profile ? profile : "None", par->ch_layout.nb_channels,
             par->sample_rate / 1000.0, par->bits_per_coded_sample, static_cast<long long>(StreamDurationMs(audio)),
             StdFileContext::EntryCount(audio), static_cast<long long>(audio->nb_frames), audio->time_base.num,
             audio->time_base.den);
    }
    if (!video) {
        Error("no video stream in the std file.");
        return fail(ZCOM_E_FAILED);
    }
    m_info.duration = duration;
    m_info.seekable = seekable;
    m_info.videoDuration = StreamDurationMs(video);
    const int32_t videoEntries = StdFileContext::EntryCount(video);
    if (videoEntries < 1) {
        Error("no video sample in the video stream.");
        return fail(ZCOM_E_FAILED);
    }
    m_info.hasVideo = true;

    // Sums the indexed packet sizes, without container overhead: video entries of 1000 and 500
    // bytes plus one audio entry of 200 give 1700.
    uint64_t totalBytes = 0;
    for (int32_t i = 0; i < videoEntries; ++i)
        totalBytes += static_cast<uint64_t>(avformat_index_get_entry(video, i)->size);
    // A missing decoder does not fail the probe, since packets can still be handed out undecoded
    // while decoding is suppressed.
    m_info.videoDecodable = avcodec_find_decoder(video->codecpar->codec_id) != nullptr;
    if (!m_info.videoDecodable)
        Warn("no decoder for the video codec: %s", avcodec_get_name(video->codecpar->codec_id));
    int32_t audioEntries = 0;
    if (audio) {
        m_info.audioDuration = StreamDurationMs(audio);
        audioEntries = StdFileContext::EntryCount(audio);
        for (int32_t i = 0; i < audioEntries; ++i)
            totalBytes += static_cast<uint64_t>(avformat_index_get_entry(audio, i)->size);
        // An audio stream without index entries counts as no audio, as the threads walk a stream
        // by its entries.
        m_info.hasAudio = audioEntries > 0;
        m_info.audioDecodable = avcodec_find_decoder(audio->codecpar->codec_id) != nullptr;
        if (!m_info.audioDecodable)
            Warn("no decoder for the audio codec: %s", avcodec_get_name(audio->codecpar->codec_id));
    }
    {
        // Stream facts the owner reads: frame counts, frame rate, bytes.
        std::lock_guard lock(m_recordLock);
        const uint32_t gop = 30;
        // A zero denominator would divide by zero in av_q2d, so it gives 0 fps; 30000/1001 gives
        // about 29.97. The float takes bytes 4 to 7 of the statistics, after the 32-bit gop.
        const float fps = video->avg_frame_rate.den != 0 ? static_cast<float>(av_q2d(video->avg_frame_rate)) : 0.0f;
        std::memcpy(m_statistics, &gop, sizeof gop);
        std::memcpy(m_statistics + 4, &fps, sizeof fps);
    }
    m_videoFrames = videoEntries;
    m_audioFrames = audioEntries;
    m_totalBytes = totalBytes;
    // Copied into atomics because decoder threads read them without a lock.
    m_videoDecodable = m_info.videoDecodable;
    m_audioDecodable = m_info.audioDecodable;
    ResetEndFlags();
    Info("succeeded to probe the std file: %s", path.c_str());
    avformat_close_input(&format);
    return ZCOM_S_OK;
}

// ------------------------------------------------------------ threads

// ------------------------------------------------------------ end and begin

// ------------------------------------------------------------ values

std::shared_ptr<IFileStreamThread> CStdFileMediaStreamPlayer::MakeVideoThread(uint64_t run)
{
    // Passes the thread a shared reference to the player, so the player cannot be destroyed while
    // the thread still holds it.
    return std::make_shared<CVideoStreamDecoderThread>(shared_from_this(), run);
}

std::shared_ptr<IFileStreamThread> CStdFileMediaStreamPlayer::MakeAudioThread(uint64_t run)
{
    return std::make_shared<CAudioStreamDecoderThread>(shared_from_this(), run);
}

} // namespace zplayer
