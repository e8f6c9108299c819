/*
 * Runs one export at a time on a thread of its own, between a stream that delivers groups of
 * pictures and a sink that receives events. The stream's thread puts checked groups into the frame
 * buffer, while the export thread binds the writer operations for the file format, runs the
 * derived loop and then closes the file and resets the per-export state. Start copies the settings
 * and the file record, so the running export does not see later changes. Stop raises a flag, wakes
 * the buffer's readers and joins. Where both locks are needed, the join mutex is taken before the
 * object lock.
 */
#include "export/playbackexporterbase.h"

#include "core/config/globalresourcemanager.h"
#include "core/media/fourcc.h"
#include "core/media/media_stream_connection_interfaces.h"
#include "core/threads/threadutils.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace zplayer {

// UpdateExportStatus copies sizeof lastFrameInfo bytes out of a MediaFrameInfo; a smaller frame
// type would make that copy read past its end.
static_assert(sizeof(MediaFrameInfo) >= sizeof(ExportStatusInfo::lastFrameInfo),
              "the status record takes the first 68 bytes of a frame description");

namespace {

std::atomic<uint32_t> g_playbackExporterNumber{0};

// The length is bounded by the field size, so a field filled to its last byte without a terminator
// is still read correctly.
std::string FixedText(const char* text, size_t size)
{
    return std::string(text, ::strnlen(text, size));
}

// At most size - 1 bytes of text, zero-terminated.
void CopyCut(char* out, size_t size, const std::string& text)
{
    // The size must be at least 1, since size - 1 would wrap at 0. With size 4 and the text
    // "abcdef", n is 3 and out holds "abc" and the terminator.
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// A fourcc as four characters, zero bytes shown as blanks.
std::string FourccText(uint32_t code)
{
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) {
        // The lowest byte is the first character: 0x34363248 gives 0x48, 0x32, 0x36, 0x34, which
        // reads "H264".
        const char c = static_cast<char>((code >> (8 * i)) & 0xFFu);
        s[i] = c ? c : ' ';
    }
    return s;
}

const char* MediaKindText(int32_t kind)
{
    switch (kind) {
    case 1: return "Video";
    case 2: return "Audio";
    default: return "Unknown";
    }
}

// Word i of a session event record; 0 for a record that was not given.
uint32_t EventWord(const void* data, int i)
{
    if (!data)
        return 0;
    uint32_t w;
    // Copied bytewise because the record comes as an untyped pointer with no promise of alignment.
    // Its length is not known here: word 2 needs a record of at least 12 bytes.
    std::memcpy(&w, static_cast<const uint8_t*>(data) + 4 * i, sizeof w);
    return w;
}

} // namespace

// ------------------------------------------------------------ names

const char* ExportFileExtension(int32_t fileFormat) noexcept
{
    switch (fileFormat) {
    case MFF_AVI: return ".avi";
    case MFF_MP4: return ".mp4";
    case MFF_OVX: return ".ovx";
    default: return "";
    }
}

std::string MakeSplitFileName(const std::string& baseName, uint32_t splitIndex, const std::string& extension)
{
    // Three digits are a minimum width, not a limit: "cam" with index 7 and ".avi" gives
    // "cam_007.avi", and index 1000 gives "cam_1000.avi".
    return fmt::format("{}_{:03d}{}", baseName, splitIndex, extension);
}

// Folder "/out" and base name "cam" give "/out/cam.mp4" for split index 0 and "/out/cam_002.mp4"
// for index 2. An unknown file format gives a name without extension.
std::string MakeExportOutputPath(const MediaFileInfo& info, uint32_t splitIndex, int32_t fileFormat)
{
    const std::string ext = ExportFileExtension(fileFormat);
    const std::string base = FixedText(info.baseName, sizeof info.baseName);
    std::string path = FixedText(info.folder, sizeof info.folder);
    // The empty test must come first, as back() on an empty string is undefined. An empty folder
    // also gets no slash, which would turn a relative name into one at the root.
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    path += splitIndex == 0 ? base + ext : MakeSplitFileName(base, splitIndex, ext);
    return path;
}

// ------------------------------------------------------------ object

uint32_t CPlaybackExporterBase::NextInstanceNumber() noexcept
{
    // The atomic increment gives exporters created on different threads different numbers; the
    // first one is 1.
    return ++g_playbackExporterNumber;
}

CPlaybackExporterBase::CPlaybackExporterBase(const char* loggerName)
    : CLogger1(loggerName, NextInstanceNumber()), frame_buffer_(GetLogger(), LoggerId())
{
    Info("Construct(0x%p)", static_cast<void*>(this));
    frame_buffer_.SetByteLimit(kExportBufferByteLimit);
    // The renderer logs its own failure ("initialize zolt fisheye", "allocate
    // fisheye frame error: oom"); FinalConstruct refuses the object then.
    renderer_result_ = renderer_.InitResult();
    // Read once per object, so a change of the switch reaches only exporters created later.
    dump_frame_ = CGlobalResourceManager::GetInstance()->GetIntValue(kExportDumpFrameKey, 0) != 0;
}

CPlaybackExporterBase::~CPlaybackExporterBase()
{
    // Destroying a std::thread that is still joinable ends the process, so the handle is either
    // detached or joined here. The running thread holds a reference, so this point is reached with
    // a joinable handle only once that reference is being dropped or is gone. The handle's id is
    // compared because export_thread_id_ is already cleared by then.
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) {
            // The export thread dropped the last reference as it ended.
            thread_.detach();
        } else {
            stop_.store(true);
            frame_buffer_.WakeReaders();
            thread_.join();
        }
    }
}

ZRESULT CPlaybackExporterBase::FinalConstruct()
{
    Info("FinalConstruct()");
    // The renderer's result counts only if the interfaces were set up, so the caller gets the
    // first failure. Either failure releases the fisheye state again before returning.
    ZRESULT r = InitializeFisheye();
    if (ZSUCCEEDED(r))
        r = renderer_result_;
    if (ZFAILED(r)) {
        Error("Failed to initialize zolt fisheye: 0x%08x", static_cast<uint32_t>(r));
        ReleaseFisheye();
    }
    return r;
}

void CPlaybackExporterBase::FinalRelease()
{
    Info("FinalRelease()");
    // The sink is moved out under the lock and released after it: its last Release may run the
    // sink's own code, which should not run while this object is locked.
    zcom::ComPtr<IQMediaEvent> sink;
    {
        std::lock_guard lock(ObjectMutex());
        sink = std::move(sink_);
    }
    sink.Reset();
    ReleaseFisheye();
}

// ------------------------------------------------------------ IQMediaExporter

ZRESULT CPlaybackExporterBase::SetEvent(IQUnknown* sink)
{
    return ReplaceEventSink(*this, ObjectMutex(), sink_, sink);
}

ZRESULT CPlaybackExporterBase::SetMediaFileInfo(const MediaFileInfo* info)
{
    return StoreMediaFileInfo(*this, ObjectMutex(), file_info_, info);
}

const MediaFileInfo* CPlaybackExporterBase::GetMediaFileInfo()
{
    // Points at the stored record itself, not at a copy and not at the running export's record, so
    // a later SetMediaFileInfo shows through it.
    return &file_info_;
}

bool CPlaybackExporterBase::OnExportThread() const noexcept
{
    // Outside an export the stored id is the default one, which equals no running thread, so the
    // answer is then false for every caller.
    return export_thread_id_.load() == std::this_thread::get_id();
}

ZRESULT CPlaybackExporterBase::Start()
{
    Info("Start()");
    if (OnExportThread()) {
        // From an event callback: the export runs, and waiting for a Stop that
        // may be joining this very thread would never end.
        Info("Start: return S_FALSE cuz already started.");
        return ZCOM_S_FALSE;
    }
    // A Stop that is still joining the previous export finishes first, so
    // two exports never share the per-export state.
    std::lock_guard join(join_mutex_);
    // Taken after join_mutex_, in the same order as in Stop; the reverse order in one of them
    // could deadlock. create_export_thread locks it again, which works because the object lock is
    // recursive.
    std::lock_guard lock(ObjectMutex());
    return create_export_thread();
}

void CPlaybackExporterBase::Stop()
{
    Info("Stop()");
    if (OnExportThread()) {
        // Setting the flag alone is not enough: a reader waiting in the frame buffer has to be
        // woken to notice it.
        stop_.store(true);
        frame_buffer_.WakeReaders();
        Error("Stop: refused on the export thread (called from an event callback): the export ends at its next "
              "stop test and the owner's Stop joins it.");
        return;
    }
    std::lock_guard join(join_mutex_);
    std::thread thread;
    {
        // Set with the thread taken, so that a Start racing this Stop cannot
        // clear the flag of the thread about to be joined.
        std::lock_guard lock(ObjectMutex());
        stop_.store(true);
        // The handle is moved to a local so that the join runs without the object lock. The export
        // thread takes that lock in UpdateExportStatus, FireEvent and FinishExport, so joining
        // while holding it would deadlock.
        thread = std::move(thread_);
    }
    // Woken after the flag is set, so that a reader which returns from its wait finds the stop
    // request.
    frame_buffer_.WakeReaders();
    // Not joinable when no export was started or an earlier Stop has already taken the handle; a
    // repeated Stop then simply returns.
    if (thread.joinable())
        thread.join();
}

ZRESULT CPlaybackExporterBase::GetExportStatus(ExportStatusInfo* status)
{
    if (!status)
        return ZCOM_E_POINTER;
    // The copy is made under the lock that UpdateExportStatus writes under, so the caller gets one
    // whole record rather than parts of two. After FinishExport it is an empty one.
    std::lock_guard lock(ObjectMutex());
    *status = status_;
    return ZCOM_S_OK;
}

// ------------------------------------------------------------ export thread

ZRESULT CPlaybackExporterBase::create_export_thread()
{
    std::lock_guard lock(ObjectMutex());
    // A thread that has ended by itself stays joinable until it is joined. After a completed
    // export, Start therefore returns S_FALSE until the owner has called Stop.
    if (thread_.joinable()) {
        Info("Start: return S_FALSE cuz already started.");
        return ZCOM_S_FALSE;
    }
    Info("create playback export thread");
    // The export works on copies: settings and the file record are read once
    // per export.
    run_settings_ = settings_;
    run_file_info_ = file_info_;
    // Cleared before the thread exists, so the new loop cannot see the previous export's stop
    // request. Each failure path below sets it back to true.
    stop_.store(false);
    try {
        // The thread holds a reference, so the object outlives it even when
        // its owner lets go without Stop.
        zcom::ComPtr<IQMediaExporter> self(static_cast<IQMediaExporter*>(this));
        // The lambda is mutable because it resets its captured reference itself. If the thread
        // cannot be created, the closure is destroyed and gives the reference back.
        thread_ = std::thread([this, self = std::move(self)]() mutable {
            // Stored by the thread before RunExport, so that Start and Stop recognise calls made
            // from the very first event callback.
            export_thread_id_.store(std::this_thread::get_id());
            // An exception that left the thread function would end the process; here it is logged
            // and reported to the sink as ZCOM_E_FAIL.
            try {
                RunExport();
            } catch (const std::exception& e) {
                Error("export thread: caught exception: %s", e.what());
                FireError(ZCOM_E_FAIL);
            } catch (...) {
                Error("export thread: caught exception: ...");
                FireError(ZCOM_E_FAIL);
            }
            stop_.store(true);
            // Both stores must precede the Reset below, which may destroy the members they write
            // to.
            export_thread_id_.store(std::thread::id());
            self.Reset(); // may destroy this object; nothing of it is used after
        });
    } catch (const std::system_error& e) {
        stop_.store(true);
        Error("Start: failed cuz catch system_error exception (%s: %s (%u))", e.code().category().name(), e.what(),
              static_cast<unsigned>(e.code().value()));
        return ZCOM_E_FAILED;
    } catch (const std::exception& e) {
        stop_.store(true);
        Error("Start: failed cuz catch exception: %s", e.what());
        return ZCOM_E_FAILED;
    } catch (...) {
        stop_.store(true);
        Error("Start: failed cuz catch exception: ...");
        return ZCOM_E_FAILED;
    }
    // The handle is valid even if the thread has already finished: it has not been joined, and
    // Stop cannot take it while the object lock is held.
    threadutil::SetThreadName(thread_.native_handle(), fmt::format(kExportThreadNameFormat, LoggerId()));
    return ZCOM_S_OK;
}

void CPlaybackExporterBase::RunExport()
{
    PrepareExport();
    ExportLoop();
    FinishExport();
}

void CPlaybackExporterBase::PrepareExport()
{
    // Without this reset, the end of stream recorded for the previous export would still be
    // visible to the new loop.
    session_result_.store(0);
    frame_buffer_.Clear();
    // The loop calls these three bindings without knowing the file format. They capture this and
    // call virtual members, so overrides in a derived class take effect.
    if (run_file_info_.fileFormat == MFF_OVX) {
        create_media_file_muxer_func_ = [this](const MediaFrame& f) { return CreateOvxMuxerForVideoFrame(f); };
        mux_video_func_ = [this](const MediaFrame& f, int64_t t) { return MuxOvxVideo(f, t); };
        mux_audio_func_ = [this](const MediaFrame& f) { return MuxOvxAudio(f); };
    } else {
        create_media_file_muxer_func_ = [this](const MediaFrame& f) { return CreateMuxerForVideoFrame(f); };
        mux_video_func_ = [this](const MediaFrame& f, int64_t t) { return MuxStdVideo(f, t); };
        mux_audio_func_ = [this](const MediaFrame& f) { return MuxStdAudio(f); };
    }
}

void CPlaybackExporterBase::FinishExport()
{
    // The file is finished first: the pictures its decoders still hold are
    // written (and shown to the sink) with the last frames' descriptions.
    CloseMediaFileMuxer();
    ForgetFrameDescriptions();
    frame_buffer_.Clear();
    // Index 0 makes the next export's first file carry the plain base name again.
    split_index_ = 0;
    current_output_path_.clear();
    last_progress_percent_ = -1;
    {
        // Only the status record needs the lock, because GetExportStatus reads it on the caller's
        // thread; the naming and progress members belong to the export thread.
        std::lock_guard lock(ObjectMutex());
        status_ = ExportStatusInfo{};
    }
    // Calling an empty std::function throws, so the bindings are usable only between PrepareExport
    // and this point.
    create_media_file_muxer_func_ = nullptr;
    mux_video_func_ = nullptr;
    mux_audio_func_ = nullptr;
}

void CPlaybackExporterBase::ForgetFrameDescriptions()
{
    last_video_frame_ = MediaFrameInfo();
    last_audio_frame_ = MediaFrameInfo();
    last_frame_ = MediaFrameInfo();
}

// ------------------------------------------------------------ status and names

void CPlaybackExporterBase::UpdateExportStatus(const MediaFrameInfo& frame)
{
    // Filled in a local record, so the object lock is held just for the final assignment and not
    // while the writer is asked. Without a writer, size and byte count stay 0.
    ExportStatusInfo s{};
    CopyCut(s.path, sizeof s.path, current_output_path_);
    if (media_file_muxer_) {
        const VideoSize size = media_file_muxer_->GetVideoSize();
        s.videoWidth = size.width;
        s.videoHeight = size.height;
        // A negative file size from the writer is reported as 0.
        s.bytesWritten = std::max<int64_t>(0, media_file_muxer_->GetFileSize());
    }
    std::memcpy(s.lastFrameInfo, &frame, sizeof s.lastFrameInfo);
    s.videoTranscoded = transcode_video_ ? 1 : 0;
    s.audioTranscoded = transcode_audio_ ? 1 : 0;
    std::lock_guard lock(ObjectMutex());
    status_ = s;
}

std::string CPlaybackExporterBase::MakeOutputFilePath(int32_t fileFormat)
{
    // Remembered for UpdateExportStatus. The name depends on split_index_, so a call after the
    // loop has raised the index already gives the next file's path.
    current_output_path_ = MakeExportOutputPath(run_file_info_, split_index_, fileFormat);
    return current_output_path_;
}

// ------------------------------------------------------------ property store

ZRESULT CPlaybackExporterBase::SetValue(int32_t id, const void* data, uint32_t size)
{
    ZRESULT r;
    {
        std::lock_guard lock(ObjectMutex());
        // Changes the stored settings only; the lock keeps create_export_thread from copying them
        // halfway through a change.
        r = SetExportSetting(settings_, *this, id, data, size);
    }
    // As the exporter object: a refused value of a known id is not logged.
    if (r == ZCOM_E_NOTSUPPORTED)
        Error("SetValue (%d): return 0x%08x cuz failed.", id, static_cast<uint32_t>(r));
    return r;
}

ZRESULT CPlaybackExporterBase::GetValue(int32_t id, void* data, uint32_t size)
{
    // The instance number is not a setting, so it is answered before the settings are consulted. A
    // larger buffer is accepted, but only its first four bytes are written.
    if (id == MP_PROP_EXPORT_INSTANCE_NUMBER) {
        if (!data || size < sizeof(int32_t)) {
            Error("GetValue (%d): return 0x%08x cuz failed.", id, static_cast<uint32_t>(ZCOM_E_INVALIDARG));
            return ZCOM_E_INVALIDARG;
        }
        const int32_t number = static_cast<int32_t>(LoggerId());
        std::memcpy(data, &number, sizeof number);
        return ZCOM_S_OK;
    }
    ZRESULT r;
    {
        std::lock_guard lock(ObjectMutex());
        r = GetExportSetting(settings_, id, data, size);
    }
    // Unlike SetValue, which logs unknown ids only, every failed read is logged here.
    if (ZFAILED(r))
        Error("GetValue (%d): return 0x%08x cuz failed.", id, static_cast<uint32_t>(r));
    return r;
}

// ------------------------------------------------------------ stream events

int32_t CPlaybackExporterBase::OnGOPFrame(const wendix::GOPHeaderInfo& header, const uint8_t* payload)
{
    // Loaded once, so this call keeps one formatter even if SetExportRange replaces it meanwhile.
    const zplay::TimeToTextFn timeText = time_formatter_.load();
    // Dumped ahead of the checks, so groups that are refused below appear in the dump too.
    if (dump_frame_)
        DumpGOPMediaFrame(GetLogger(), LoggerId(), timeText, header, payload);
    if (header.bufferSize == 0 || !payload) {
        Error("rec gop frame: empty frame. no data.");
        return ZPLAYER_E_EMPTY_MEDIA_FRAME;
    }
    if (!IsZoltVideoFourcc(header.videoFourcc)) {
        Error("rec gop frame: unknown video fourcc: %s", FourccText(header.videoFourcc).c_str());
        return ZPLAYER_E_UNKNOWN_MEDIA_FRAME;
    }
    // The audio fourcc is tested only if the header says there is audio; a group without audio may
    // carry any value there.
    if (header.noAudio == 0 && !IsZoltAudioFourcc(header.audioFourcc)) {
        Error("rec gop frame: unknown audio fourcc: %s", FourccText(header.audioFourcc).c_str());
        return ZPLAYER_E_UNKNOWN_MEDIA_FRAME;
    }
    bool full = false;
    if (!frame_buffer_.Insert(header, payload, &full)) {
        // The group's tables do not fit its data: nothing of it is buffered.
        Error("rec gop frame: invalid gop frame, not buffered.");
        return ZPLAYER_E_INVALID_FRAME_DATA;
    }
    const int64_t newest = frame_buffer_.NewestEndTime();
    // Full is reported for a group that Insert has accepted, so the 1 returned here asks for a
    // pause and does not mean that this group was lost.
    if (full) {
        Info("buffer is full. last frame %lld (%s). stop buffering.", static_cast<long long>(newest),
             timeText(newest).c_str());
        return 1;
    }
    // Reaching the end exactly is enough: with a range end of 10000, a newest time of 9999 goes on
    // buffering and 10000 stops it.
    if (newest < range_end_ms_.load())
        return 0;
    Info("all data is already downloaded, stop buffering.");
    return 1;
}

int32_t CPlaybackExporterBase::OnMediaFrame(const wendix::FrameHeader&, const uint8_t*)
{
    return 0;
}

int32_t CPlaybackExporterBase::OnGOPv2Frame(const wendix::GOPHeaderInfoV2&, const uint8_t*)
{
    return 0;
}

// Runs on the control session's thread and does not touch the export directly: it leaves a result
// in an atomic that the loop reads through SessionResult. A later event overwrites an earlier
// result.
void CPlaybackExporterBase::OnSessionEvent(void*, uint64_t, int32_t id, const void* data)
{
    switch (id) {
    case zplay::PSE_END_OF_STREAM:
        Info("get session end of stream event: (0x%08x, %u, 0x%08x)", static_cast<uint32_t>(ZPLAYER_E_PB_END),
             EventWord(data, 0), EventWord(data, 1));
        session_result_.store(ZPLAYER_E_PB_END);
        break;
    case zplay::PSE_GET_TIMEOUT: {
        // This event's record is one 64-bit value rather than 32-bit words; a missing record is
        // logged as 0.
        uint64_t value = 0;
        if (data)
            std::memcpy(&value, data, sizeof value);
        Info("get session get stream timeout event: %llu", static_cast<unsigned long long>(value));
        session_result_.store(ZPLAYER_E_PB_GET_STREAM_TIMEOUT);
        break;
    }
    // Only logged, as are the stream error and server-full cases below: session_result_ keeps its
    // value, so the loop does not learn of them from it.
    case zplay::PSE_USER_ABORT:
        Info("get session user abort event: (0x%08x, %u, 0x%08x)", 1u, EventWord(data, 0), EventWord(data, 1));
        break;
    case zplay::PSE_STREAM_ERROR:
        Info("get session error event: (0x%08x, %u, 0x%08x)", EventWord(data, 0), EventWord(data, 1),
             EventWord(data, 2));
        break;
    case zplay::PSE_AUTH_FAILED:
        Info("get session auth failed event: (0x%08x, %u, 0x%08x)", static_cast<uint32_t>(ZPLAYER_E_SESSION_ERROR),
             EventWord(data, 0), 0x93010006u);
        session_result_.store(ZPLAYER_E_PB_SESSION);
        break;
    case zplay::PSE_SERVER_FULL:
        Info("get session full event: (0x%08x, %u, 0x%08x)", static_cast<uint32_t>(ZPLAYER_E_SESSION_ERROR),
             EventWord(data, 0), 0x93010007u);
        break;
    default: break;
    }
}

// ------------------------------------------------------------ services of the loop

bool CPlaybackExporterBase::IsDiskSpaceLow()
{
    const std::string folder = FixedText(run_file_info_.folder, sizeof run_file_info_.folder);
    std::error_code ec;
    // The overload with an error code does not throw. A folder that cannot be examined counts as
    // having enough space, so the export goes on with a warning.
    const std::filesystem::space_info space = std::filesystem::space(folder, ec);
    if (ec) {
        Warn("free disk space of %s unknown: %s", folder.c_str(), ec.message().c_str());
        return false;
    }
    const uint64_t minimum = run_settings_.minimumDiskSpace;
    // Equality counts as low: with a minimum of 100, 100 available bytes return true and 101
    // return false.
    if (space.available > minimum)
        return false;
    Warn("free disk space %llu of %s is at or below the minimum %llu", static_cast<unsigned long long>(space.available),
         folder.c_str(), static_cast<unsigned long long>(minimum));
    return true;
}

AudioSampleInfo CPlaybackExporterBase::get_audio_sample_info()
{
    AudioSampleInfo a;
    if (frame_buffer_.FirstAudioInfo(&a.sampleRate, &a.bitsPerSample, &a.channels)) {
        Info("get_audio_sample_info: %d", a.sampleRate);
        return a;
    }
    Info("get_audio_sample_info failed. set to default");
    return kDefaultExportAudio;
}

bool CPlaybackExporterBase::HasEventSink()
{
    std::lock_guard lock(ObjectMutex());
    // A snapshot only: the sink may be replaced once the lock is released, which is why FireEvent
    // looks again for itself.
    return static_cast<bool>(sink_);
}

bool CPlaybackExporterBase::FireEvent(uint32_t id, const void* payload)
{
    zcom::ComPtr<IQMediaEvent> sink;
    {
        std::lock_guard lock(ObjectMutex());
        // Copying the pointer takes a reference, so the sink survives the call even if SetEvent
        // replaces it meanwhile. Calling it without the lock lets it call back into the exporter
        // without holding up other threads.
        sink = sink_;
    }
    if (!sink)
        return false;
    // The call is synchronous and the Fire functions pass local records, so the payload is valid
    // only until OnEvent returns. The size is given as 0, so the sink must know the layout from
    // the event id.
    sink->OnEvent(static_cast<IQMediaExporter*>(this), id, payload, 0);
    return true;
}

void CPlaybackExporterBase::FireCreateFile(bool videoReencoded, bool audioReencoded)
{
    ExportCreateFileEventData d{};
    if (media_file_muxer_) {
        // Path and size come from the open writer; without one, the zeroed record goes out with an
        // empty path and size 0.
        CopyCut(d.path, sizeof d.path, media_file_muxer_->GetFilePath());
        const VideoSize size = media_file_muxer_->GetVideoSize();
        d.videoWidth = static_cast<uint32_t>(size.width);
        d.videoHeight = static_cast<uint32_t>(size.height);
    }
    d.videoTranscoded = videoReencoded ? 1 : 0;
    d.audioTranscoded = audioReencoded ? 1 : 0;
    Info("fire export create file notify: %s (%u x %u) %d %d", d.path, d.videoWidth, d.videoHeight,
         int(videoReencoded), int(audioReencoded));
    FireEvent(MEDIA_EVENT_EXPORT_CREATE_FILE, &d);
}

void CPlaybackExporterBase::FireUnsupportedFormat(const MediaFrameInfo& frame)
{
    UnsupportedMediaFormatEventData d{};
    d.mediaKind = static_cast<uint32_t>(frame.kind);
    d.inputMediaType = static_cast<uint32_t>(frame.inputMediaType);
    d.mediaSubType = static_cast<uint32_t>(frame.mediaType);
    Info("fire unsupported media format notify: %s %s %s", MediaKindText(frame.kind),
         zplay::GetMediaFormatName(frame.inputMediaType), zplay::GetMediaFormatName(frame.mediaType));
    FireEvent(MEDIA_EVENT_EXPORT_UNSUPPORTED_FORMAT, &d);
}

void CPlaybackExporterBase::FireProgress(int32_t percent, int64_t timeMs)
{
    // The sink gets only the percentage; the time serves the log line.
    const ExportProgressEventData d{percent};
    Info("fire progress notify: %d (%s)", percent, FormatTime(timeMs).c_str());
    FireEvent(MEDIA_EVENT_EXPORT_PROGRESS, &d);
}

void CPlaybackExporterBase::FireComplete(int64_t timeMs)
{
    const ExportCompleteEventData d{0};
    Info("fire complete event notify (%s)", FormatTime(timeMs).c_str());
    FireEvent(MEDIA_EVENT_EXPORT_COMPLETE, &d);
}

// Only notifies the sink: it neither sets the stop flag nor ends the loop, which remains the
// caller's task.
void CPlaybackExporterBase::FireError(int32_t code)
{
    const ExportErrorEventData d{code};
    Info("fire error notify: 0x%08x.", static_cast<uint32_t>(code));
    FireEvent(MEDIA_EVENT_EXPORT_ERROR, &d);
}

void CPlaybackExporterBase::SetExportRange(int64_t startMs, int64_t endMs, int32_t sourceType)
{
    // Three separate stores, not one step. OnGOPFrame compares against the end of the moment, so
    // the range should be set before the stream delivers.
    range_start_ms_.store(startMs);
    range_end_ms_.store(endMs);
    time_formatter_.store(zplay::GetTimeFormatter(sourceType));
}

std::string CPlaybackExporterBase::FormatTime(int64_t ms) const
{
    // Callable before SetExportRange too, because the member starts out with the local-time
    // formatter.
    return time_formatter_.load()(ms);
}

} // namespace zplayer

