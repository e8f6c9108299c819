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

std::atomic<uint32_t> g_stdFilePlayerSerial{0};

// Which player and run the calling thread decodes for (decoder threads only).
thread_local const void* t_outputPlayer = nullptr;
thread_local uint64_t t_outputRun = 0;

const bool g_registered = [] {
    SetStreamPlayerCreator(StreamPlayerKind::StdFile, &CreateStdFileMediaStreamPlayer);
    return true;
}();

int64_t Now(int64_t start)
{
    return start > 0 ? start : SteadyClockNs();
}

const char* ModeName(uint32_t mode)
{
    return mode == 1 ? "key" : "all";
}

} // namespace

std::shared_ptr<IMediaStreamPlayer> CreateStdFileMediaStreamPlayer(uint32_t ownerInstance, uint32_t)
{
    (void)g_registered;
    return std::make_shared<CStdFileMediaStreamPlayer>(ownerInstance);
}

CStdFileMediaStreamPlayer::CStdFileMediaStreamPlayer(uint32_t ownerInstance)
    : CMediaStreamPlayerBase("msp.stdfile", ownerInstance, ++g_stdFilePlayerSerial), m_fileHevcAllowed([] {
          const auto service = CMediaServiceManager::Current();
          return service && service->IsHevcEnabled();
      }())
{
    m_source.type = MEDIA_SOURCE_STD_FILE;
    m_timeToText = zplay::GetTimeFormatter(MEDIA_SOURCE_STD_FILE);
    Trace("Construct(0x%p)", static_cast<void*>(this));
}

CStdFileMediaStreamPlayer::~CStdFileMediaStreamPlayer()
{
    Trace("Destruct(0x%p)", static_cast<void*>(this));
}

// ------------------------------------------------------------ output gate

void CStdFileMediaStreamPlayer::MarkOutputThread(uint64_t run)
{
    t_outputPlayer = run ? this : nullptr;
    t_outputRun = run;
}

uint64_t CStdFileMediaStreamPlayer::CurrentRun()
{
    std::lock_guard lock(m_outputLock);
    return m_run;
}

bool CStdFileMediaStreamPlayer::OutputOpen() const
{
    // Only a decoder thread of a stopped run is shut out.
    return t_outputPlayer != this || t_outputRun == m_run;
}

void CStdFileMediaStreamPlayer::FireVideoFormat(uint8_t track, uint32_t inputType, uint32_t type,
                                                const VideoFormatSize* size)
{
    Emit([&] { CMediaStreamPlayerBase::FireVideoFormat(track, inputType, type, size); });
}
void CStdFileMediaStreamPlayer::FireAudioFormat(uint8_t track, uint32_t inputType, uint32_t type,
                                                const AudioFormatParams* p)
{
    Emit([&] { CMediaStreamPlayerBase::FireAudioFormat(track, inputType, type, p); });
}
void CStdFileMediaStreamPlayer::FireFrameDropped(uint32_t kind, uint32_t count)
{
    Emit([&] { CMediaStreamPlayerBase::FireFrameDropped(kind, count); });
}
void CStdFileMediaStreamPlayer::FireHwaccelActivated(uint32_t id)
{
    Emit([&] { CMediaStreamPlayerBase::FireHwaccelActivated(id); });
}
void CStdFileMediaStreamPlayer::FireVideoDecoderReset()
{
    Emit([&] { CMediaStreamPlayerBase::FireVideoDecoderReset(); });
}
void CStdFileMediaStreamPlayer::FireUnsupportedFormat(const MediaFrameInfo* info)
{
    Emit([&] { CMediaStreamPlayerBase::FireUnsupportedFormat(info); });
}
void CStdFileMediaStreamPlayer::FireUnavailableCodec(uint32_t kind, uint32_t mediaType)
{
    Emit([&] { CMediaStreamPlayerBase::FireUnavailableCodec(kind, mediaType); });
}
void CStdFileMediaStreamPlayer::FireReachEndOfFile()
{
    Emit([&] { CMediaStreamPlayerBase::FireReachEndOfFile(); });
}
void CStdFileMediaStreamPlayer::FireReachBeginOfFile()
{
    Emit([&] { CMediaStreamPlayerBase::FireReachBeginOfFile(); });
}
void CStdFileMediaStreamPlayer::DeliverFileVideoSample(IQMediaSample* sample)
{
    Emit([&] { DeliverVideoSample(sample); });
}
void CStdFileMediaStreamPlayer::DeliverFileAudioSample(IQMediaSample* sample)
{
    Emit([&] { DeliverAudioSample(sample); });
}

void CStdFileMediaStreamPlayer::FireFrameStepCompleted(uint32_t count)
{
    Debug("get frame step is completed notify: %u", count);
    std::shared_ptr<CVideoStreamDecoderThread> video;
    std::shared_ptr<CAudioStreamDecoderThread> audio;
    {
        std::lock_guard lock(m_stateLock);
        video = m_videoThread;
        audio = m_audioThread;
    }
    // Audio resumes where the picture stands.
    if (audio && video) {
        const int64_t position = video->PositionMs();
        if (position != -1)
            audio->Seek(position, m_startTime);
    }
    Emit([&] { CMediaStreamPlayerBase::FireFrameStepCompleted(count); });
}

void CStdFileMediaStreamPlayer::UpdateFileVideoFormat(const AVStream* stream)
{
    if (!stream)
        return;
    const int32_t codec = MediaTypeFromAVCodecId(stream->codecpar->codec_id);
    const int32_t format[3] = {codec, stream->codecpar->width, stream->codecpar->height};
    {
        std::lock_guard lock(m_recordLock);
        if (std::memcmp(format, m_reportedVideo, sizeof format) == 0)
            return;
        std::memcpy(m_reportedVideo, format, sizeof format);
    }
    const VideoFormatSize size{format[1], format[2], -1};
    FireVideoFormat(0, static_cast<uint32_t>(codec), static_cast<uint32_t>(codec), &size);
}

void CStdFileMediaStreamPlayer::UpdateFileAudioFormat(const AVStream* stream)
{
    if (!stream)
        return;
    const AVCodecParameters* par = stream->codecpar;
    int32_t codec = MediaTypeFromAVCodecId(par->codec_id);
    if (codec == 0)
        codec = par->codec_id;
    const int32_t format[4] = {codec, par->sample_rate, par->bits_per_coded_sample, par->ch_layout.nb_channels};
    {
        std::lock_guard lock(m_recordLock);
        if (std::memcmp(format, m_reportedAudio, sizeof format) == 0)
            return;
        std::memcpy(m_reportedAudio, format, sizeof format);
    }
    const AudioFormatParams params{static_cast<uint32_t>(format[1]), static_cast<uint16_t>(format[2]),
                                   static_cast<uint16_t>(format[3])};
    FireAudioFormat(0, static_cast<uint32_t>(codec), static_cast<uint32_t>(codec), &params);
}

// ------------------------------------------------------------ source

ZRESULT CStdFileMediaStreamPlayer::SetMediaSource(const void* info, uint64_t size)
{
    std::lock_guard lock(m_stateLock);
    Debug("SetMediaSource(0x%p, %zu)", info, static_cast<size_t>(size));
    if (!info)
        return ZCOM_E_POINTER;
    if (size < sizeof(FileMediaSourceInfo) || !IsSourceTypeSupported(*static_cast<const int32_t*>(info)))
        return ZCOM_E_INVALIDARG;
    if (std::memcmp(info, &m_source, sizeof m_source) == 0) {
        Debug("SetMediaSource: return S_FALSE cuz source is unchanged.");
        return ZCOM_S_FALSE;
    }
    FileMediaSourceInfo record;
    std::memcpy(&record, info, sizeof record);
    record.path[sizeof record.path - 1] = '\0';
    const std::string path(record.path);
    std::error_code error;
    if (path.empty() || !std::filesystem::exists(std::filesystem::u8path(path), error)) {
        Error("SetMediaSource: return unexpected cuz file is not existed.");
        return ZCOM_E_FAIL;
    }
    if (m_streamPlayState != STREAM_STOPPED) {
        Error("SetMediaSource: return unexpected cuz status is not stopped.");
        return ZCOM_E_FAIL;
    }
    std::memset(&m_source, 0, sizeof m_source);
    const ZRESULT rc = Probe(path);
    if (ZFAILED(rc)) {
        Error("SetMediaSource: return 0x%08x cuz failed to probe the file.", static_cast<uint32_t>(rc));
        return rc;
    }
    m_source = record;
    m_timeToText = zplay::GetTimeFormatter(record.type);
    Info("SetMediaSource: set source to %s", ("std file " + path).c_str());
    m_seekPosition = 0;
    return ZCOM_S_OK;
}

ZRESULT CStdFileMediaStreamPlayer::CopyMediaSource(char* buffer, uint64_t* size)
{
    if (!size)
        return ZCOM_E_POINTER;
    if (!buffer) {
        *size = sizeof m_source;
        return ZCOM_S_OK;
    }
    if (*size < sizeof m_source)
        return ZCOM_E_BUFFER_TOO_SMALL;
    std::lock_guard lock(m_stateLock);
    std::memcpy(buffer, &m_source, sizeof m_source);
    *size = sizeof m_source;
    return ZCOM_S_OK;
}

ZRESULT CStdFileMediaStreamPlayer::CopyStatusBlock(void* block260)
{
    if (!block260)
        return ZCOM_E_POINTER;
    std::memset(block260, 0, 260);
    return ZCOM_S_OK;
}

ZRESULT CStdFileMediaStreamPlayer::Probe(const std::string& path)
{
    ResetStreamState();
    {
        std::lock_guard lock(m_recordLock);
        std::memset(m_reportedVideo, 0, sizeof m_reportedVideo);
        std::memset(m_reportedAudio, 0, sizeof m_reportedAudio);
    }
    m_info = StdFileInfo();
    Debug("probe the std file: %s", path.c_str());
    AVFormatContext* format = nullptr;
    const int opened = OpenLocalMediaFile(&format, path);
    if (opened < 0) {
        Error("failed to open the std file: %s", AVErrorText(opened).substr(0, 64).c_str());
        return ZPLAYER_E_OPEN_FILE_FAILED;
    }
    auto fail = [&](ZRESULT rc) {
        ResetStreamState();
        m_info = StdFileInfo();
        avformat_close_input(&format);
        return rc;
    };
    if (avformat_find_stream_info(format, nullptr) < 0)
        Warn("can't find stream info of the std file: %s", path.c_str());
    AVStream* video = LastStreamOfType(format, AVMEDIA_TYPE_VIDEO);
    AVStream* audio = LastStreamOfType(format, AVMEDIA_TYPE_AUDIO);
    CompleteStreamIndex(format, video, audio);
    if (!video && !audio) {
        Error("no video or audio stream in the std file.");
        return fail(ZCOM_E_FAILED);
    }
    const int64_t duration = FileDurationMs(format);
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

    uint64_t totalBytes = 0;
    for (int32_t i = 0; i < videoEntries; ++i)
        totalBytes += static_cast<uint64_t>(avformat_index_get_entry(video, i)->size);
    m_info.videoDecodable = avcodec_find_decoder(video->codecpar->codec_id) != nullptr;
    if (!m_info.videoDecodable)
        Warn("no decoder for the video codec: %s", avcodec_get_name(video->codecpar->codec_id));
    int32_t audioEntries = 0;
    if (audio) {
        m_info.audioDuration = StreamDurationMs(audio);
        audioEntries = StdFileContext::EntryCount(audio);
        for (int32_t i = 0; i < audioEntries; ++i)
            totalBytes += static_cast<uint64_t>(avformat_index_get_entry(audio, i)->size);
        m_info.hasAudio = audioEntries > 0;
        m_info.audioDecodable = avcodec_find_decoder(audio->codecpar->codec_id) != nullptr;
        if (!m_info.audioDecodable)
            Warn("no decoder for the audio codec: %s", avcodec_get_name(audio->codecpar->codec_id));
    }
    {
        // Stream facts the owner reads: frame counts, frame rate, bytes.
        std::lock_guard lock(m_recordLock);
        const uint32_t gop = 30;
        const float fps = video->avg_frame_rate.den != 0 ? static_cast<float>(av_q2d(video->avg_frame_rate)) : 0.0f;
        std::memcpy(m_statistics, &gop, sizeof gop);
        std::memcpy(m_statistics + 4, &fps, sizeof fps);
    }
    m_videoFrames = videoEntries;
    m_audioFrames = audioEntries;
    m_totalBytes = totalBytes;
    m_videoDecodable = m_info.videoDecodable;
    m_audioDecodable = m_info.audioDecodable;
    ResetEndFlags();
    Info("succeeded to probe the std file: %s", path.c_str());
    avformat_close_input(&format);
    return ZCOM_S_OK;
}

bool CStdFileMediaStreamPlayer::HasSource() const
{
    static const FileMediaSourceInfo empty{};
    return std::memcmp(&m_source, &empty, sizeof empty) != 0;
}

void CStdFileMediaStreamPlayer::ResetEndFlags()
{
    std::lock_guard lock(m_flagLock);
    m_videoReachedEnd = m_videoReachedBegin = !m_info.hasVideo;
    m_audioReachedEnd = m_audioReachedBegin = !m_info.hasAudio;
}

// ------------------------------------------------------------ threads

ZRESULT CStdFileMediaStreamPlayer::CreateDecoderThreads()
{
    ZRESULT rc = ZCOM_S_OK;
    const std::string path(m_source.path, strnlen(m_source.path, sizeof m_source.path));
    const uint64_t run = CurrentRun();
    if (!HasSource()) {
        rc = ZCOM_E_FAIL;
    } else {
        if (m_info.hasVideo) {
            const std::string name = fmt::format("dec sfile video ({}:{})", LoggerId1(), LoggerId2());
            auto thread = std::make_shared<CVideoStreamDecoderThread>(shared_from_this(), run);
            m_videoThread = thread;
            rc = thread->Start(name, m_videoDecodePriority);
            if (ZSUCCEEDED(rc))
                rc = thread->Init(path);
            if (ZSUCCEEDED(rc)) {
                thread->SetTimeControl(m_timeControlEnabled, 0);
                thread->SetDirection(m_direction, 0);
                thread->SetFramePlaybackMode(m_framePlaybackMode, 0);
                thread->SetRate(m_rate, 0);
                if (m_seekPosition != 0)
                    thread->Seek(m_seekPosition, 0);
            }
        }
        if (ZSUCCEEDED(rc) && m_info.hasAudio) {
            const std::string name = fmt::format("dec sfile audio ({}:{})", LoggerId1(), LoggerId2());
            auto thread = std::make_shared<CAudioStreamDecoderThread>(shared_from_this(), run);
            m_audioThread = thread;
            rc = thread->Start(name, m_audioDecodePriority);
            if (ZSUCCEEDED(rc))
                rc = thread->Init(path);
            if (ZSUCCEEDED(rc)) {
                thread->SetTimeControl(m_timeControlEnabled, 0);
                thread->SetDirection(m_direction, 0);
                thread->ReAnchor(0);
                thread->SetRate(m_rate, 0);
                if (m_seekPosition != 0)
                    thread->Seek(m_seekPosition, 0);
            }
        }
    }
    ResetEndFlags();
    Debug("create_media_stream_decoder_threads return 0x%08x.", static_cast<uint32_t>(rc));
    return rc;
}

int64_t CStdFileMediaStreamPlayer::VideoPosition(const std::shared_ptr<CVideoStreamDecoderThread>& video)
{
    return video ? video->PositionMs() : -1;
}

ZRESULT CStdFileMediaStreamPlayer::Play(int64_t start)
{
    std::unique_lock lock(m_stateLock);
    Debug("Play(%lld)", static_cast<long long>(start));
    if (m_streamPlayState == STREAM_PLAYING) {
        Debug("Play: return S_FALSE cuz already in playing status.");
        return ZCOM_S_FALSE;
    }
    start = Now(start);
    if (m_streamPlayState == STREAM_PAUSED) {
        m_startTime = start;
        Debug("Play: set start time to %lld", static_cast<long long>(start));
        m_streamPlayState = STREAM_PLAYING;
        auto video = m_videoThread;
        auto audio = m_audioThread;
        lock.unlock();
        const int64_t position = VideoPosition(video);
        if (video)
            video->Run(start);
        if (audio) {
            if (position != -1)
                audio->Seek(position, start);
            audio->Run(start);
        }
        Info("Play: (Paused => Playing) return S_OK.");
        return ZCOM_S_OK;
    }
    const ZRESULT rc = CreateDecoderThreads();
    if (ZFAILED(rc)) {
        lock.unlock();
        Error("Play: invoke Stop cuz failed to Play: 0x%08x", static_cast<uint32_t>(rc));
        Stop();
        return rc;
    }
    m_startTime = start;
    Debug("Play: set start time to %lld", static_cast<long long>(start));
    m_streamPlayState = STREAM_PLAYING;
    auto video = m_videoThread;
    auto audio = m_audioThread;
    lock.unlock();
    if (video)
        video->Run(start);
    if (audio)
        audio->Run(start);
    Info("Play: (Stopped => Playing). return 0x%08x.", 0u);
    return ZCOM_S_OK;
}

ZRESULT CStdFileMediaStreamPlayer::Pause()
{
    std::unique_lock lock(m_stateLock);
    Debug("Pause()");
    if (m_streamPlayState == STREAM_PAUSED) {
        Debug("Pause: return S_FALSE cuz already in paused status.");
        return ZCOM_S_FALSE;
    }
    const bool fromStopped = m_streamPlayState == STREAM_STOPPED;
    if (fromStopped) {
        const ZRESULT rc = CreateDecoderThreads();
        if (ZFAILED(rc)) {
            lock.unlock();
            Error("Pause: invoke Stop cuz failed to Pause: 0x%08x", static_cast<uint32_t>(rc));
            Stop();
            return rc;
        }
    }
    m_streamPlayState = STREAM_PAUSED;
    auto video = m_videoThread;
    auto audio = m_audioThread;
    lock.unlock();
    if (video)
        video->Pause();
    if (audio)
        audio->Pause();
    if (fromStopped)
        Info("Pause: (Stopped => Paused). return 0x%08x.", 0u);
    else
        Info("Pause: (Playing => Paused) return S_OK.");
    return ZCOM_S_OK;
}

ZRESULT CStdFileMediaStreamPlayer::Stop()
{
    std::shared_ptr<CVideoStreamDecoderThread> video;
    std::shared_ptr<CAudioStreamDecoderThread> audio;
    {
        std::lock_guard lock(m_stateLock);
        Debug("Stop()");
        m_streamPlayState = STREAM_STOPPED;
        video = std::move(m_videoThread);
        audio = std::move(m_audioThread);
    }
    if (video)
        FireVideoDecoderReset();
    {
        // From here no delivery or event of this run reaches the owner; one
        // under way is waited for.
        std::lock_guard lock(m_outputLock);
        ++m_run;
    }
    if (video)
        video->PostStop();
    if (audio)
        audio->PostStop();
    return ZCOM_S_OK;
}

ZRESULT CStdFileMediaStreamPlayer::Flush()
{
    Debug("Flush");
    return ZCOM_S_FALSE;
}

ZRESULT CStdFileMediaStreamPlayer::EnableTimeControl(bool enable, int64_t start)
{
    std::unique_lock lock(m_stateLock);
    Debug("EnableTimeControl(%d, %lld)", enable ? 1 : 0, static_cast<long long>(start));
    if (m_timeControlEnabled == enable) {
        Debug("EnableTimeControl: return S_FALSE cuz not changed.");
        return ZCOM_S_FALSE;
    }
    m_timeControlEnabled = enable;
    start = Now(start);
    if (m_streamPlayState == STREAM_PLAYING) {
        m_startTime = start;
        Debug("EnableTimeControl: set start time to %lld", static_cast<long long>(start));
    }
    auto video = m_videoThread;
    auto audio = m_audioThread;
    lock.unlock();
    if (video)
        video->SetTimeControl(enable, start);
    if (audio)
        audio->SetTimeControl(enable, start);
    return ZCOM_S_OK;
}

ZRESULT CStdFileMediaStreamPlayer::SetRate(float rate, int64_t start)
{
    Debug("SetRate(%.2f, %lld)", rate, static_cast<long long>(start));
    if (!(rate > FLT_EPSILON)) {
        Error("SetRate(%.2f, %lld): return invalid arg.", rate, static_cast<long long>(start));
        return ZCOM_E_INVALIDARG;
    }
    std::unique_lock lock(m_stateLock);
    if (m_rate == rate) {
        Debug("SetRate: return S_FALSE cuz not changed.");
        return ZCOM_S_FALSE;
    }
    m_rate = rate;
    start = Now(start);
    if (m_streamPlayState == STREAM_PLAYING) {
        m_startTime = start;
        Debug("SetRate(%.2f): set start time to %lld", rate, static_cast<long long>(start));
    }
    auto video = m_videoThread;
    auto audio = m_audioThread;
    lock.unlock();
    const int64_t position = VideoPosition(video);
    if (video)
        video->SetRate(rate, start);
    if (audio) {
        if (position != -1)
            audio->Seek(position, start);
        audio->SetRate(rate, start);
    }
    return ZCOM_S_OK;
}

ZRESULT CStdFileMediaStreamPlayer::SetDirection(int32_t direction, int64_t start)
{
    std::unique_lock lock(m_stateLock);
    Debug("SetDirection(%s, %lld)", DirectionName(direction), static_cast<long long>(start));
    if (m_direction == direction) {
        Debug("SetDirection: return S_FALSE cuz not changed.");
        return ZCOM_S_FALSE;
    }
    m_direction = direction;
    start = Now(start);
    if (m_streamPlayState == STREAM_PLAYING) {
        m_startTime = start;
        Debug("SetDirection: set start time to %lld", static_cast<long long>(start));
    }
    auto video = m_videoThread;
    auto audio = m_audioThread;
    lock.unlock();
    const int64_t position = VideoPosition(video);
    if (video)
        video->SetDirection(direction, start);
    if (audio) {
        if (position != -1)
            audio->Seek(position, start);
        audio->SetDirection(direction, start);
    }
    return ZCOM_S_OK;
}

ZRESULT CStdFileMediaStreamPlayer::SetFramePlaybackMode(uint32_t mode, int64_t start)
{
    std::unique_lock lock(m_stateLock);
    Debug("SetFramePlaybackMode(%s, %lld)", ModeName(mode), static_cast<long long>(start));
    if (m_framePlaybackMode == mode) {
        Debug("SetFramePlaybackMode: return S_FALSE cuz not changed.");
        return ZCOM_S_FALSE;
    }
    m_framePlaybackMode = mode;
    start = Now(start);
    if (m_streamPlayState == STREAM_PLAYING) {
        m_startTime = start;
        Debug("SetFramePlaybackMode: set start time to %lld", static_cast<long long>(start));
    }
    auto video = m_videoThread;
    auto audio = m_audioThread;
    lock.unlock();
    if (video)
        video->SetFramePlaybackMode(mode, start);
    if (audio)
        audio->ReAnchor(start);
    return ZCOM_S_OK;
}

ZRESULT CStdFileMediaStreamPlayer::Seek(int64_t position, int64_t start)
{
    std::unique_lock lock(m_stateLock);
    const std::string text = zplay::FormatDuration(position);
    Debug("Seek(%lld (%s), %lld)", static_cast<long long>(position), text.c_str(), static_cast<long long>(start));
    if (!HasSource()) {
        Error("Seek(%lld (%s), %lld): return unexpected cuz no media source.", static_cast<long long>(position),
              text.c_str(), static_cast<long long>(start));
        return ZCOM_E_FAIL;
    }
    if (!m_info.seekable) {
        Error("Seek(%lld (%s), %lld): return not supported cuz not seekable.", static_cast<long long>(position),
              text.c_str(), static_cast<long long>(start));
        return ZCOM_E_NOTSUPPORTED;
    }
    if (position < 0 || position >= m_info.duration) {
        Error("Seek(%lld (%s), %lld): return invalid arg cuz invalid seek time.", static_cast<long long>(position),
              text.c_str(), static_cast<long long>(start));
        return ZCOM_E_INVALIDARG;
    }
    ResetEndFlags();
    m_seekPosition = position;
    start = Now(start);
    if (m_streamPlayState == STREAM_PLAYING) {
        m_startTime = start;
        Debug("Seek: set start time to %lld", static_cast<long long>(start));
    }
    auto video = m_videoThread;
    auto audio = m_audioThread;
    lock.unlock();
    if (video)
        video->Seek(position, start);
    if (audio)
        audio->Seek(position, start);
    return ZCOM_S_OK;
}

ZRESULT CStdFileMediaStreamPlayer::Step(uint32_t frames)
{
    std::unique_lock lock(m_stateLock);
    Debug("Step(%u)", frames);
    if (m_streamPlayState != STREAM_PAUSED) {
        Error("Step(%u): return unexpected cuz not in paused status.", frames);
        return ZCOM_E_FAIL;
    }
    if (frames == 0)
        return ZCOM_S_FALSE;
    auto video = m_videoThread;
    lock.unlock();
    if (!video)
        return ZCOM_S_FALSE;
    video->EnqueueSteps(frames);
    return ZCOM_S_OK;
}

// ------------------------------------------------------------ end and begin

void CStdFileMediaStreamPlayer::OnVideoEnd()
{
    Debug("get reach end of video stream notify.");
    const int32_t state = m_streamPlayState;
    if (state == STREAM_PAUSED) {
        FireReachEndOfFile();
        return;
    }
    if (state != STREAM_PLAYING)
        return;
    bool fire;
    {
        std::lock_guard lock(m_flagLock);
        m_videoReachedEnd = true;
        fire = m_audioReachedEnd;
    }
    if (fire)
        FireReachEndOfFile();
}

void CStdFileMediaStreamPlayer::OnAudioEnd()
{
    Debug("get reach end of audio stream notify.");
    bool fire;
    {
        std::lock_guard lock(m_flagLock);
        m_audioReachedEnd = true;
        fire = m_videoReachedEnd;
    }
    if (fire)
        FireReachEndOfFile();
}

void CStdFileMediaStreamPlayer::OnVideoBegin()
{
    Debug("get reach begin of video stream notify.");
    const int32_t state = m_streamPlayState;
    if (state == STREAM_PAUSED) {
        FireReachBeginOfFile();
        return;
    }
    if (state != STREAM_PLAYING)
        return;
    bool fire;
    {
        std::lock_guard lock(m_flagLock);
        m_videoReachedBegin = true;
        fire = m_audioReachedBegin;
    }
    if (fire)
        FireReachBeginOfFile();
}

void CStdFileMediaStreamPlayer::OnAudioBegin()
{
    Debug("get reach begin of audio stream notify.");
    bool fire;
    {
        std::lock_guard lock(m_flagLock);
        m_audioReachedBegin = true;
        fire = m_videoReachedBegin;
    }
    if (fire)
        FireReachBeginOfFile();
}

// ------------------------------------------------------------ values

ZRESULT CStdFileMediaStreamPlayer::SetValue(int32_t id, const void* data, uint64_t size)
{
    ZRESULT rc;
    switch (id) {
    case MP_PROP_VIDEO_DECODE_PRIORITY:
    case MP_PROP_AUDIO_DECODE_PRIORITY: {
        if (!data || size < sizeof(int32_t)) {
            rc = ZCOM_E_INVALIDARG;
            break;
        }
        int32_t level;
        std::memcpy(&level, data, sizeof level);
        const bool video = id == MP_PROP_VIDEO_DECODE_PRIORITY;
        Debug(video ? "set_video_decode_thread_priority(%d)" : "set_audio_decode_thread_priority(%d)", level);
        std::lock_guard lock(m_stateLock);
        std::atomic<int32_t>& stored = video ? m_videoDecodePriority : m_audioDecodePriority;
        rc = ZCOM_S_OK;
        if (stored != level) {
            bool applied = true;
            if (video && m_videoThread && m_videoThread->HasThread())
                applied = m_videoThread->SetThreadPriority(level);
            else if (!video && m_audioThread && m_audioThread->HasThread())
                applied = m_audioThread->SetThreadPriority(level);
            if (!applied)
                rc = ZCOM_E_FAILED;
            else
                stored = level;
        }
        break;
    }
    case MP_PROP_PLAYBACK_FRAME_PLAYBACK_MODE: {
        if (!data || size < sizeof(int32_t)) {
            rc = ZCOM_E_INVALIDARG;
            break;
        }
        int32_t mode;
        std::memcpy(&mode, data, sizeof mode);
        rc = SetFramePlaybackMode(static_cast<uint32_t>(mode), 0);
        break;
    }
    default: return CMediaStreamPlayerBase::SetValue(id, data, size);
    }
    if (ZFAILED(rc))
        Error("SetValue (%d): return 0x%08x cuz failed.", id, static_cast<uint32_t>(rc));
    return rc;
}

ZRESULT CStdFileMediaStreamPlayer::GetValue(int32_t id, void* data, uint64_t size)
{
    int64_t value;
    std::unique_lock lock(m_stateLock);
    switch (id) {
    case MP_PROP_PLAYBACK_FRAME_PLAYBACK_MODE: {
        if (!data || size < sizeof(int32_t)) {
            Error("GetValue (%d): return 0x%08x cuz failed.", id, static_cast<uint32_t>(ZCOM_E_INVALIDARG));
            return ZCOM_E_INVALIDARG;
        }
        const int32_t mode = static_cast<int32_t>(m_framePlaybackMode.load());
        std::memcpy(data, &mode, sizeof mode);
        return ZCOM_S_OK;
    }
    case MP_PROP_FILE_DURATION: value = m_info.duration; break;
    case MP_PROP_FILE_VIDEO_DURATION: value = m_info.videoDuration; break;
    case MP_PROP_FILE_AUDIO_DURATION: value = m_info.audioDuration; break;
    default: lock.unlock(); return CMediaStreamPlayerBase::GetValue(id, data, size);
    }
    if (!data || size < sizeof value) {
        Error("GetValue (%d): return 0x%08x cuz failed.", id, static_cast<uint32_t>(ZCOM_E_INVALIDARG));
        return ZCOM_E_INVALIDARG;
    }
    std::memcpy(data, &value, sizeof value);
    return ZCOM_S_OK;
}

} // namespace zplayer
