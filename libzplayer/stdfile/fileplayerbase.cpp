/*
 * Controls the playback of one local media file: probes it, makes a video and an audio decoder
 * thread for the streams found, and passes play, pause, seek, rate, direction and step orders on
 * to them. SetMediaSource must succeed first; Play or Pause then makes the threads from the stored
 * settings, and Stop lets go of them. m_stateLock guards the source, the settings and the thread
 * pointers; the usual pattern is to change state under it, copy the pointers, unlock, and only
 * then call the threads. Reports from the threads come back through the edge, format and step
 * methods, which pass them to the owner through an output gate that Stop closes.
 */
#include "stdfile/fileplayerbase.h"

#include "stdfile/stdfilecontext.h"

#include "core/clock/steadyclock.h"
#include "playbackclient/mediatexts.h"

#include <zcom/result_codes.h>

#include <cfloat>
#include <functional>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace zplayer {

namespace {

// Which player and run the calling thread decodes for (decoder threads only).

int64_t Now(int64_t start)
{
    // Zero or a negative start means "from now": Now(0) and Now(-5) read the steady clock, Now(7)
    // gives 7. Callers resolve the start once and hand the result to both threads, so that picture
    // and sound count from the same instant.
    return start > 0 ? start : SteadyClockNs();
}

const char* ModeName(uint32_t mode)
{
    return mode == 1 ? "key" : "all";
}

} // namespace

CFileMediaStreamPlayerBase::CFileMediaStreamPlayerBase(const char* loggerName, uint32_t ownerInstance,
                                                       uint32_t ownInstance, int32_t sourceType, const char* fileWord,
                                                       const char* threadWord, bool joinOnStop)
    : COutputGated(loggerName, ownerInstance, ownInstance), m_sourceType(sourceType), m_fileWord(fileWord),
      m_threadWord(threadWord), m_joinOnStop(joinOnStop)
{
    m_source.type = sourceType;
    m_timeToText = zplay::GetTimeFormatter(sourceType);
}

// On ZCOM_S_OK the format context is open and the caller has to close it; either stream pointer,
// but not both, may be null. With no usable stream the context is closed here and `*format` is
// null again.
ZRESULT CFileMediaStreamPlayerBase::OpenForProbe(const std::string& path, AVFormatContext** format, AVStream** video,
                                                 AVStream** audio)
{
    // Clears the facts of the previous file first, so a failed open can't leave its duration or
    // stream flags behind.
    ResetProbeFacts();
    Debug("probe the %s: %s", m_fileWord, path.c_str());
    const int opened = OpenLocalMediaFile(format, path);
    if (opened < 0) {
        Error("failed to open the %s: %s", m_fileWord, AVErrorText(opened).substr(0, 64).c_str());
        return ZPLAYER_E_OPEN_FILE_FAILED;
    }
    // Failure here is only a warning, since the container header may already have named the
    // streams; the test for a video or audio stream below decides.
    if (avformat_find_stream_info(*format, nullptr) < 0)
        Warn("can't find stream info of the %s: %s", m_fileWord, path.c_str());
    *video = LastStreamOfType(*format, AVMEDIA_TYPE_VIDEO);
    *audio = LastStreamOfType(*format, AVMEDIA_TYPE_AUDIO);
    if (!*video && !*audio) {
        Error("no video or audio stream in the %s.", m_fileWord);
        avformat_close_input(format);
        ResetProbeFacts();
        return ZCOM_E_FAILED;
    }
    return ZCOM_S_OK;
}

bool CFileMediaStreamPlayerBase::LastDecodeAllowed()
{
    std::lock_guard lock(m_eventLock);
    return m_decodeAllowed;
}

// Common middle part of the setting changes. It must be entered with m_stateLock held and returns
// with it released, so nothing after the call may touch guarded members. `*start` is replaced by
// the resolved time, which the caller then gives to the threads.
CFileMediaStreamPlayerBase::Threads CFileMediaStreamPlayerBase::Anchor(std::unique_lock<std::recursive_mutex>& lock,
                                                                       int64_t* start, const std::string& what)
{
    *start = Now(*start);
    // Only a playing stream moves its start time here; a paused one gets a new start when Play
    // resumes it.
    if (m_streamPlayState == STREAM_PLAYING) {
        m_startTime = *start;
        Debug("%s %lld", what.c_str(), static_cast<long long>(*start));
    }
    // The copied shared pointers keep the threads alive even if Stop empties the members right
    // after the unlock.
    Threads threads{m_videoThread, m_audioThread};
    lock.unlock();
    return threads;
}

void CFileMediaStreamPlayerBase::WithAudioFollowing(const Threads& threads, int64_t start,
                                                    const std::function<void(IFileStreamThread&)>& change)
{
    // Read before the change reaches the video thread, so the audio is sent to where the picture
    // stood under the old rate or direction. It is -1 when there is no video thread or no position
    // yet; the audio then gets the change without a seek.
    const int64_t position = VideoPosition(threads.video);
    if (threads.video)
        change(*threads.video);
    if (threads.audio) {
        // The sound follows the picture to where it stands.
        if (position != -1)
            threads.audio->Seek(position, start);
        change(*threads.audio);
    }
}

// ------------------------------------------------------------ output gate and events

void CFileMediaStreamPlayerBase::FireReachEndOfFile()
{
    // The qualified name calls the base version; without it the lambda would call this override
    // again, without end. The same holds for the other two events below.
    Emit([&] { CMediaStreamPlayerBase::FireReachEndOfFile(); });
}

void CFileMediaStreamPlayerBase::FireReachBeginOfFile()
{
    Emit([&] { CMediaStreamPlayerBase::FireReachBeginOfFile(); });
}

void CFileMediaStreamPlayerBase::FireFrameStepCompleted(uint32_t count)
{
    Debug("get frame step is completed notify: %u", count);
    std::shared_ptr<IFileStreamThread> video;
    std::shared_ptr<IFileStreamThread> audio;
    {
        // Held only to copy the pointers: the position query, the audio seek and the event itself
        // run without it, so a handler of the owner can call the player from another thread.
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

void CFileMediaStreamPlayerBase::UpdateFileVideoFormat(int32_t codec, int32_t width, int32_t height)
{
    // Reports a format only when it differs from the last one. For example (5, 1920, 1080) sent
    // twice fires once, and (5, 1280, 720) after it fires again. After ResetProbeFacts the
    // remembered values are zeros, so a report of three zeros fires nothing.
    const int32_t format[3] = {codec, width, height};
    {
        std::lock_guard lock(m_recordLock);
        if (std::memcmp(format, m_reportedVideo, sizeof format) == 0)
            return;
        // Remembered before firing and under the same lock as the comparison, so two threads with
        // the same format can't both report it. The event itself goes out after the lock is
        // released.
        std::memcpy(m_reportedVideo, format, sizeof format);
    }
    const VideoFormatSize size{width, height, -1};
    FireVideoFormat(0, static_cast<uint32_t>(codec), static_cast<uint32_t>(codec), &size);
}

void CFileMediaStreamPlayerBase::UpdateFileAudioFormat(int32_t codec, int32_t sampleRate, int32_t bits,
                                                       int32_t channels)
{
    // Compared as full 32-bit values, though the event carries bits and channels as 16-bit ones. A
    // change in any one of the four values is enough to fire again.
    const int32_t format[4] = {codec, sampleRate, bits, channels};
    {
        std::lock_guard lock(m_recordLock);
        if (std::memcmp(format, m_reportedAudio, sizeof format) == 0)
            return;
        std::memcpy(m_reportedAudio, format, sizeof format);
    }
    const AudioFormatParams params{static_cast<uint32_t>(sampleRate), static_cast<uint16_t>(bits),
                                   static_cast<uint16_t>(channels)};
    FireAudioFormat(0, static_cast<uint32_t>(codec), static_cast<uint32_t>(codec), &params);
}

void CFileMediaStreamPlayerBase::ResetProbeFacts()
{
    ResetStreamState();
    {
        // Clearing the remembered formats makes the next file report its format even when it
        // equals that of the file before.
        std::lock_guard lock(m_recordLock);
        std::memset(m_reportedVideo, 0, sizeof m_reportedVideo);
        std::memset(m_reportedAudio, 0, sizeof m_reportedAudio);
    }
    m_info = StdFileInfo();
    m_videoFrames = m_audioFrames = 0;
    m_totalBytes = 0;
}

// The order of the tests decides the answer: an unchanged source gives ZCOM_S_FALSE even while
// playing, whereas a different one needs the stopped state. m_stateLock is held through the probe,
// so Play, Pause or Stop from another thread waits until the file has been examined.
ZRESULT CFileMediaStreamPlayerBase::SetMediaSource(const void* info, uint64_t size)
{
    std::lock_guard lock(m_stateLock);
    Debug("SetMediaSource(0x%p, %zu)", info, static_cast<size_t>(size));
    if (!info)
        return ZCOM_E_POINTER;
    // The size is tested first, because the type is read from the first four bytes of the caller's
    // buffer.
    if (size < sizeof(FileMediaSourceInfo) || !IsSourceTypeSupported(*static_cast<const int32_t*>(info)))
        return ZCOM_E_INVALIDARG;
    if (std::memcmp(info, &m_source, sizeof m_source) == 0) {
        Debug("SetMediaSource: return S_FALSE cuz source is unchanged.");
        return ZCOM_S_FALSE;
    }
    FileMediaSourceInfo record;
    std::memcpy(&record, info, sizeof record);
    // Ends the path inside its array, so building the string can't run past it when the caller
    // filled every byte.
    record.path[sizeof record.path - 1] = '\0';
    const std::string path(record.path);
    std::error_code error;
    // The path is taken as UTF-8. With the error code argument `exists` returns false instead of
    // throwing, so a path that can't be examined counts as missing.
    if (path.empty() || !std::filesystem::exists(std::filesystem::u8path(path), error)) {
        Error("SetMediaSource: return unexpected cuz file is not existed.");
        return ZCOM_E_FAIL;
    }
    if (m_streamPlayState != STREAM_STOPPED) {
        Error("SetMediaSource: return unexpected cuz status is not stopped.");
        return ZCOM_E_FAIL;
    }
    // The old source is dropped before the probe, because the probe overwrites its facts. After a
    // failure the former source is no longer taken as unchanged, and setting it again probes it
    // anew.
    std::memset(&m_source, 0, sizeof m_source);
    const ZRESULT rc = ProbeFile(path);
    if (ZFAILED(rc)) {
        Error("SetMediaSource: return 0x%08x cuz failed to probe the file.", static_cast<uint32_t>(rc));
        return rc;
    }
    m_source = record;
    m_timeToText = zplay::GetTimeFormatter(record.type);
    Info("SetMediaSource: set source to %s", (std::string(m_fileWord) + " " + path).c_str());
    // A position sought in the previous file must not carry over, since CreateDecoderThreads would
    // seek the new threads to it.
    m_seekPosition = 0;
    return ZCOM_S_OK;
}

ZRESULT CFileMediaStreamPlayerBase::CopyMediaSource(char* buffer, uint64_t* size)
{
    // Can be called in two steps: with a null buffer it only gives the size needed, then with a
    // buffer of at least that size it copies the record. When the buffer is too small, `*size` is
    // left as it was.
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

ZRESULT CFileMediaStreamPlayerBase::CopyStatusBlock(void* block260)
{
    if (!block260)
        return ZCOM_E_POINTER;
    // Writes exactly 260 zero bytes whatever the player's state, so the caller's block must be at
    // least that large.
    std::memset(block260, 0, 260);
    return ZCOM_S_OK;
}

bool CFileMediaStreamPlayerBase::HasSource() const
{
    static const FileMediaSourceInfo empty{};
    // A byte comparison with an empty record: one differing byte, in the type or in the path, is
    // enough to count as a source.
    return std::memcmp(&m_source, &empty, sizeof empty) != 0;
}

void CFileMediaStreamPlayerBase::ResetEndFlags()
{
    std::lock_guard lock(m_flagLock);
    // A stream the file lacks starts with its flags true. In a file with video only,
    // m_audioReachedEnd is true from here on, so the video's end alone makes OnVideoEdge fire.
    m_videoReachedEnd = m_videoReachedBegin = !m_info.hasVideo;
    m_audioReachedEnd = m_audioReachedBegin = !m_info.hasAudio;
}

// Called by Play and Pause with m_stateLock held. It stops at the first failure and doesn't undo
// what was made; the callers then unlock and call Stop, which disposes of any thread already
// stored.
ZRESULT CFileMediaStreamPlayerBase::CreateDecoderThreads()
{
    ZRESULT rc = ZCOM_S_OK;
    // The length is bounded by the array, so a path without a terminator isn't read past its end.
    const std::string path(m_source.path, strnlen(m_source.path, sizeof m_source.path));
    // Both threads get the same run number, which ties their output to the run that Stop closes.
    const uint64_t run = CurrentRun();
    if (!HasSource()) {
        rc = ZCOM_E_FAIL;
    } else {
        if (m_info.hasVideo) {
            const std::string name = fmt::format("dec {} video ({}:{})", m_threadWord, LoggerId1(), LoggerId2());
            auto thread = MakeVideoThread(run);
            if (!thread)
                return ZCOM_E_OUTOFMEMORY;
            // Stored before Start and Init, so that Stop finds the thread when one of them fails.
            m_videoThread = thread;
            rc = thread->Start(name, m_videoDecodePriority);
            if (ZSUCCEEDED(rc))
                rc = thread->Init(path);
            if (ZSUCCEEDED(rc)) {
                // Brings the new thread up to the settings made while there was none. The start is
                // given as 0 here; the resolved one comes later with Run.
                thread->SetTimeControl(m_timeControlEnabled, 0);
                thread->SetDirection(m_direction, 0);
                thread->SetFramePlaybackMode(m_framePlaybackMode, 0);
                thread->SetRate(m_rate, 0);
                // Applies a Seek made while stopped. Stop doesn't clear m_seekPosition, so a Play
                // after Stop begins again at the last position sought.
                if (m_seekPosition != 0)
                    thread->Seek(m_seekPosition, 0);
            }
        }
        // Skipped when the video thread failed, so `rc` keeps that first error for the caller.
        if (ZSUCCEEDED(rc) && m_info.hasAudio) {
            const std::string name = fmt::format("dec {} audio ({}:{})", m_threadWord, LoggerId1(), LoggerId2());
            auto thread = MakeAudioThread(run);
            if (!thread)
                return ZCOM_E_OUTOFMEMORY;
            m_audioThread = thread;
            rc = thread->Start(name, m_audioDecodePriority);
            if (ZSUCCEEDED(rc))
                rc = thread->Init(path);
            if (ZSUCCEEDED(rc)) {
                thread->SetTimeControl(m_timeControlEnabled, 0);
                thread->SetDirection(m_direction, 0);
                // The audio thread is given no frame playback mode; it is re-anchored instead,
                // just as in SetFramePlaybackMode.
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

int64_t CFileMediaStreamPlayerBase::VideoPosition(const std::shared_ptr<IFileStreamThread>& video)
{
    return video ? video->PositionMs() : -1;
}

// Resumes the existing threads when paused and makes new ones when stopped; while playing it
// changes nothing, so a new start given then is ignored.
ZRESULT CFileMediaStreamPlayerBase::Play(int64_t start)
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
        // Taken before the video thread runs again, so the audio is sought to the picture that was
        // standing still, not to one already moving on.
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
        // Stop waits for an event under way, and a handler in that event may itself need
        // m_stateLock, so the lock must be given up first.
        lock.unlock();
        Error("Play: invoke Stop cuz failed to Play: 0x%08x", static_cast<uint32_t>(rc));
        Stop();
        return rc;
    }
    m_startTime = start;
    Debug("Play: set start time to %lld", static_cast<long long>(start));
    m_streamPlayState = STREAM_PLAYING;
    // No audio seek is needed on this path: both threads were just made with the same
    // m_seekPosition.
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

// From the stopped state this makes the threads but doesn't run them, which lets Step work without
// a Play before it. A later Play then finds the paused state and runs these same threads.
ZRESULT CFileMediaStreamPlayerBase::Pause()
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

ZRESULT CFileMediaStreamPlayerBase::Stop()
{
    std::shared_ptr<IFileStreamThread> video;
    std::shared_ptr<IFileStreamThread> audio;
    {
        std::lock_guard lock(m_stateLock);
        Debug("Stop()");
        m_streamPlayState = STREAM_STOPPED;
        // Moving the pointers out under the lock makes this call their only taker: a second Stop
        // finds none and posts nothing, and later setting changes only update the stored values.
        video = std::move(m_videoThread);
        audio = std::move(m_audioThread);
    }
    // Has to come before CloseRun, since an event sent after it would no longer reach the owner.
    if (video)
        FireVideoDecoderReset();
    // From here no delivery or event of this run reaches the owner; one
    // under way is waited for.
    CloseRun();
    if (video)
        video->PostStop(m_joinOnStop);
    if (audio)
        audio->PostStop(m_joinOnStop);
    return ZCOM_S_OK;
}

ZRESULT CFileMediaStreamPlayerBase::Flush()
{
    Debug("Flush");
    return ZCOM_S_FALSE;
}

ZRESULT CFileMediaStreamPlayerBase::EnableTimeControl(bool enable, int64_t start)
{
    std::unique_lock lock(m_stateLock);
    Debug("EnableTimeControl(%d, %lld)", enable ? 1 : 0, static_cast<long long>(start));
    // An unchanged value returns before Anchor, so a start passed with it has no effect on the
    // start time or the threads.
    if (m_timeControlEnabled == enable) {
        Debug("EnableTimeControl: return S_FALSE cuz not changed.");
        return ZCOM_S_FALSE;
    }
    m_timeControlEnabled = enable;
    // While stopped both pointers are null, so only the stored flag changes; CreateDecoderThreads
    // hands it to the threads later.
    const Threads threads = Anchor(lock, &start, "EnableTimeControl: set start time to");
    const auto& [video, audio] = threads;
    if (video)
        video->SetTimeControl(enable, start);
    if (audio)
        audio->SetTimeControl(enable, start);
    return ZCOM_S_OK;
}

ZRESULT CFileMediaStreamPlayerBase::SetRate(float rate, int64_t start)
{
    Debug("SetRate(%.2f, %lld)", rate, static_cast<long long>(start));
    // Written as a negated "greater" so that NaN is rejected too: `rate <= FLT_EPSILON` would be
    // false for NaN and let it through. Zero, negative rates and tiny ones such as 1e-8 fail as
    // well.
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
    const Threads threads = Anchor(lock, &start, fmt::format("SetRate({:.2f}): set start time to", rate));
    // Anchor has already put the resolved time in `start`, so the lambda gives both threads the
    // same one. Capturing by reference is fine because the lambda is called before this method
    // returns.
    WithAudioFollowing(threads, start, [&](IFileStreamThread& t) { t.SetRate(rate, start); });
    return ZCOM_S_OK;
}

ZRESULT CFileMediaStreamPlayerBase::SetDirection(int32_t direction, int64_t start)
{
    std::unique_lock lock(m_stateLock);
    Debug("SetDirection(%s, %lld)", DirectionName(direction), static_cast<long long>(start));
    if (m_direction == direction) {
        Debug("SetDirection: return S_FALSE cuz not changed.");
        return ZCOM_S_FALSE;
    }
    m_direction = direction;
    const Threads threads = Anchor(lock, &start, "SetDirection: set start time to");
    WithAudioFollowing(threads, start, [&](IFileStreamThread& t) { t.SetDirection(direction, start); });
    return ZCOM_S_OK;
}

ZRESULT CFileMediaStreamPlayerBase::SetFramePlaybackMode(uint32_t mode, int64_t start)
{
    std::unique_lock lock(m_stateLock);
    Debug("SetFramePlaybackMode(%s, %lld)", ModeName(mode), static_cast<long long>(start));
    if (m_framePlaybackMode == mode) {
        Debug("SetFramePlaybackMode: return S_FALSE cuz not changed.");
        return ZCOM_S_FALSE;
    }
    m_framePlaybackMode = mode;
    const Threads threads = Anchor(lock, &start, "SetFramePlaybackMode: set start time to");
    // The mode itself goes to the video thread only; the audio thread is just re-anchored at the
    // same start.
    const auto& [video, audio] = threads;
    if (video)
        video->SetFramePlaybackMode(mode, start);
    if (audio)
        audio->ReAnchor(start);
    return ZCOM_S_OK;
}

ZRESULT CFileMediaStreamPlayerBase::Seek(int64_t position, int64_t start)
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
    // The duration itself is excluded: with a duration of 10000, position 9999 is accepted and
    // 10000 is not. With a duration of 0 no position is valid.
    if (position < 0 || position >= m_info.duration) {
        Error("Seek(%lld (%s), %lld): return invalid arg cuz invalid seek time.", static_cast<long long>(position),
              text.c_str(), static_cast<long long>(start));
        return ZCOM_E_INVALIDARG;
    }
    // Lets the end or beginning be reported again after the seek. It has to precede the threads'
    // seeks, or an edge reached right after them could be wiped out.
    ResetEndFlags();
    m_seekPosition = position;
    const Threads threads = Anchor(lock, &start, "Seek: set start time to");
    const auto& [video, audio] = threads;
    if (video)
        video->Seek(position, start);
    if (audio)
        audio->Seek(position, start);
    return ZCOM_S_OK;
}

// Works only while paused, and moves only the video thread; the audio catches up in
// FireFrameStepCompleted. Zero frames, or a file without video, give ZCOM_S_FALSE.
ZRESULT CFileMediaStreamPlayerBase::Step(uint32_t frames)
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

// The end (or the beginning) of the file is fired once both streams are
// there; a missing stream counts as there already. While paused the video's
// report fires at once (a step reached it).
void CFileMediaStreamPlayerBase::OnVideoEdge(bool end)
{
    Debug(end ? "get reach end of video stream notify." : "get reach begin of video stream notify.");
    // Copied once, so both tests below judge the same state even if another thread changes it
    // meanwhile. In the stopped state nothing is recorded or fired.
    const int32_t state = m_streamPlayState;
    bool fire = state == STREAM_PAUSED;
    if (state == STREAM_PLAYING) {
        // Setting the own flag and reading the other stream's under one lock means the later
        // stream sees both. With video ending first, `fire` is false here as m_audioReachedEnd is
        // still false; OnAudioEdge(true) then finds m_videoReachedEnd true and fires.
        std::lock_guard lock(m_flagLock);
        (end ? m_videoReachedEnd : m_videoReachedBegin) = true;
        fire = end ? m_audioReachedEnd : m_audioReachedBegin;
    }
    if (fire)
        end ? FireReachEndOfFile() : FireReachBeginOfFile();
}

void CFileMediaStreamPlayerBase::OnAudioEdge(bool end)
{
    Debug(end ? "get reach end of audio stream notify." : "get reach begin of audio stream notify.");
    bool fire;
    {
        // Unlike the video's report, this one is recorded whatever the play state, and it never
        // fires on its own account while the video's flag is unset.
        std::lock_guard lock(m_flagLock);
        (end ? m_audioReachedEnd : m_audioReachedBegin) = true;
        fire = end ? m_videoReachedEnd : m_videoReachedBegin;
    }
    // Fired after m_flagLock is released, because a handler that answers with Seek takes that lock
    // in ResetEndFlags.
    if (fire)
        end ? FireReachEndOfFile() : FireReachBeginOfFile();
}

ZRESULT CFileMediaStreamPlayerBase::SetDecodePriority(bool video, const PropertyRow<CFileMediaStreamPlayerBase>& row,
                                                      const void* value)
{
    const auto level = ReadPropertyValue<int32_t>(value);
    Debug("%s(%d)", row.logName, level);
    std::lock_guard lock(m_stateLock);
    std::atomic<int32_t>& stored = video ? m_videoDecodePriority : m_audioDecodePriority;
    // Answers ZCOM_S_OK for an unchanged level, where the playback setters above answer
    // ZCOM_S_FALSE.
    if (stored == level)
        return ZCOM_S_OK;
    // A thread made later takes the stored priority when it starts.
    bool applied = true;
    if (video && m_videoThread)
        applied = m_videoThread->ChangePriority(level);
    else if (!video && m_audioThread)
        applied = m_audioThread->ChangePriority(level);
    // The level is stored only once the running thread has taken it. After a failure the old one
    // stays, so a repeated request isn't mistaken for an unchanged one.
    if (!applied)
        return ZCOM_E_FAILED;
    stored = level;
    return ZCOM_S_OK;
}

std::span<const PropertyRow<CFileMediaStreamPlayerBase>> CFileMediaStreamPlayerBase::FileProperties()
{
    using P = CFileMediaStreamPlayerBase;
    using Row = PropertyRow<P>;
    static constexpr auto readDuration = [](P& p, const Row& r, void* out) {
        // SetMediaSource rewrites m_info under this lock, so a reader waits for a probe to finish
        // rather than seeing half-filled durations.
        std::lock_guard lock(p.m_stateLock);
        switch (r.id) {
        case MP_PROP_FILE_DURATION: return WritePropertyValue<int64_t>(out, p.m_info.duration);
        case MP_PROP_FILE_VIDEO_DURATION: return WritePropertyValue<int64_t>(out, p.m_info.videoDuration);
        case MP_PROP_FILE_AUDIO_DURATION: return WritePropertyValue<int64_t>(out, p.m_info.audioDuration);
        default: return ZCOM_E_NOTSUPPORTED;
        }
    };
    // One table serves all players, which is why the handlers take the player as an argument and
    // capture nothing. Each row gives its getter and then its setter, with nullptr where it has
    // none: the durations can't be set through these rows.
    static const Row rows[] = {
        // Read by the stream-player base's rows.
        {MP_PROP_VIDEO_DECODE_PRIORITY, sizeof(int32_t), "set_video_decode_thread_priority", PROP_KINDS_FILE, nullptr,
         [](P& p, const Row& r, const void* v, uint64_t) { return p.SetDecodePriority(true, r, v); }},
        {MP_PROP_AUDIO_DECODE_PRIORITY, sizeof(int32_t), "set_audio_decode_thread_priority", PROP_KINDS_FILE, nullptr,
         [](P& p, const Row& r, const void* v, uint64_t) { return p.SetDecodePriority(false, r, v); }},
        {MP_PROP_PLAYBACK_FRAME_PLAYBACK_MODE, sizeof(int32_t), "set_frame_playback_mode", PROP_KINDS_FILE,
         [](P& p, const Row&, void* out) {
             std::lock_guard lock(p.m_stateLock);
             return WritePropertyValue<int32_t>(out, static_cast<int32_t>(p.m_framePlaybackMode.load()));
         },
         [](P& p, const Row&, const void* v, uint64_t) {
             // Start 0 makes Anchor take the current time, as a property value has no room for a
             // start of its own.
             return p.SetFramePlaybackMode(static_cast<uint32_t>(ReadPropertyValue<int32_t>(v)), 0);
         }},
        {MP_PROP_FILE_DURATION, sizeof(int64_t), "file_duration", PROP_KINDS_FILE, readDuration, nullptr},
        {MP_PROP_FILE_VIDEO_DURATION, sizeof(int64_t), "file_video_duration", PROP_KINDS_FILE, readDuration, nullptr},
        {MP_PROP_FILE_AUDIO_DURATION, sizeof(int64_t), "file_audio_duration", PROP_KINDS_FILE, readDuration, nullptr},
    };
    return rows;
}

ZRESULT CFileMediaStreamPlayerBase::SetValue(int32_t id, const void* data, uint64_t size)
{
    ZRESULT rc = ZCOM_S_OK;
    // False means the table didn't handle the id, and the base class gets its turn; true means
    // `rc` holds the outcome, even if that is an error. A new file property therefore needs only a
    // row in FileProperties.
    if (!SetPropertyByTable(FileProperties(), *this, id, data, size, &rc))
        return CMediaStreamPlayerBase::SetValue(id, data, size);
    if (ZFAILED(rc))
        Error("SetValue (%d): return 0x%08x cuz failed.", id, static_cast<uint32_t>(rc));
    return rc;
}

ZRESULT CFileMediaStreamPlayerBase::GetValue(int32_t id, void* data, uint64_t size)
{
    ZRESULT rc = ZCOM_S_OK;
    // The same lookup as in SetValue, so a property the table doesn't answer for reading goes on
    // to the base class.
    if (!GetPropertyByTable(FileProperties(), *this, id, data, size, &rc))
        return CMediaStreamPlayerBase::GetValue(id, data, size);
    if (ZFAILED(rc))
        Error("GetValue (%d): return 0x%08x cuz failed.", id, static_cast<uint32_t>(rc));
    return rc;
}

} // namespace zplayer
