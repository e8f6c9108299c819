#include "export/serverplaybackexporters.h"

#include "core/mediaservice/mediaservicemanager.h"
#include "player/mediasourcerecords.h"
#include "playback/centercontrolplaybackstreamthread.h"
#include "playback/controlplaybackstreamthread.h"
#include "playback/gopmediaframe.h"
#include "playback/orvcontrolplaybackstreamthread.h"
#include "playbackclient/mediatexts.h"

#include <zcom/result_codes.h>

#include <fmt/format.h>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

namespace zplayer {
namespace {

constexpr uint32_t kRecordSize = sizeof(PlaybackMediaSourceInfo);             // 2408
constexpr uint32_t kCenterRecordSize = sizeof(CenterPlaybackMediaSourceInfo); // 2736
static_assert(kRecordSize == 2408 && kCenterRecordSize == 2736);
// The bytes of an export record that its playback record takes over.
constexpr size_t kCopiedHead = 2392; // the start time's offset (asserted with the record)

constexpr int kControlThreadPriority = 2;
constexpr int64_t kDiskCheckIntervalNs = 999999999;
constexpr int64_t kFirstDiskCheckNs = 1000000000;
constexpr int32_t kControlPlaying = 1;

int64_t SteadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const char* KindName(int32_t kind)
{
    return kind == MEDIA_KIND_VIDEO ? "Video" : kind == MEDIA_KIND_AUDIO ? "Audio" : "Unknown";
}

const char* YesNo(bool b)
{
    return b ? "Yes" : "No";
}

// The frame failures that end the export.
bool IsFatalFrameCode(ZRESULT rc)
{
    switch (static_cast<uint32_t>(rc)) {
    case 0xD1040001u:
    case 0xD1040004u:
    case 0xD1040005u:
    case 0xD1040006u:
    case 0xD1040007u:
    case 0xD1040300u:
    case 0xD1040301u: return true;
    default: return false;
    }
}

// Steps 1 to 4 of the source check, common to the three classes (the type
// test is the caller's). A logger of the class's name reports the refusal.
ZRESULT CheckRecordFields(const CLogger& log, const PlaybackMediaSourceInfo& r)
{
    if (!IsValidMediaSourceInfo(reinterpret_cast<const MediaSourceInfo*>(&r))) {
        log.Error("ValidateMediaSource: invalid auth info.");
        return ZCOM_E_INVALIDARG;
    }
    if (r.dataType != 1 && r.dataType != 3) {
        log.Error("ValidateMediaSource: invalid data type: %d.", r.dataType);
        return ZCOM_E_INVALIDARG;
    }
    const int64_t start = r.beginTime;
    const int64_t end = r.endTime;
    if (start <= 0 || end <= 0 || start >= end || !IsValidTimeMs(start) || !IsValidTimeMs(end)) {
        log.Error("ValidateMediaSource: invalid start, end time: %lld ~ %lld", static_cast<long long>(start),
                  static_cast<long long>(end));
        return ZCOM_E_INVALIDARG;
    }
    return ZCOM_S_OK;
}

// Step 5: the control thread's own validator.
ZRESULT ReportControlCheck(const CLogger& log, int32_t rc)
{
    if (rc != 0) {
        log.Error("ValidateMediaSource: invalid source info: 0x%08x", static_cast<uint32_t>(rc));
        return rc;
    }
    return ZCOM_S_OK;
}

int32_t ProPlaybackType(int32_t exportType)
{
    switch (exportType) {
    case 205: return 202;
    case 305: return 302;
    case 405: return 402;
    default: return 0;
    }
}

ZRESULT CreateORVPlaybackExporter(IQMediaExporter** out)
{
    return CreatePlaybackExporter<CORVPlaybackExporter>(out);
}
ZRESULT CreateORVProPlaybackExporter(IQMediaExporter** out)
{
    return CreatePlaybackExporter<CORVProPlaybackExporter>(out);
}
ZRESULT CreateCenterAutonomyPlaybackExporter(IQMediaExporter** out)
{
    return CreatePlaybackExporter<CCenterAutonomyPlaybackExporter>(out);
}

} // namespace

ZPLAYER_REGISTER_PLAYBACK_EXPORTER(PlaybackExporterKind::Orv, &CreateORVPlaybackExporter,
                                   &CORVPlaybackExporter::ValidateMediaSource);
ZPLAYER_REGISTER_PLAYBACK_EXPORTER(PlaybackExporterKind::OrvPro, &CreateORVProPlaybackExporter,
                                   &CORVProPlaybackExporter::ValidateMediaSource);
ZPLAYER_REGISTER_PLAYBACK_EXPORTER(PlaybackExporterKind::CenterAutonomy, &CreateCenterAutonomyPlaybackExporter,
                                   &CCenterAutonomyPlaybackExporter::ValidateMediaSource);

// ------------------------------------------------------------ playback records

PlaybackMediaSourceInfo MakeServerPlaybackRecord(const PlaybackMediaSourceInfo& exportRecord, int32_t playbackType)
{
    PlaybackMediaSourceInfo r{};
    std::memcpy(&r, &exportRecord, kCopiedHead);
    r.type = playbackType;
    r.beginTime = exportRecord.beginTime;
    r.endTime = 0;
    return r;
}

CenterPlaybackMediaSourceInfo MakeCenterPlaybackRecord(const CenterPlaybackMediaSourceInfo& exportRecord)
{
    CenterPlaybackMediaSourceInfo r{};
    std::memcpy(&r, &exportRecord, kCopiedHead);
    r.type = exportRecord.type == 232 ? 231 : exportRecord.type == 332 ? 331 : exportRecord.type;
    r.beginTime = exportRecord.beginTime;
    r.endTime = 0;
    std::memcpy(r.center.autonomyId, exportRecord.center.autonomyId, sizeof r.center.autonomyId);
    r.center.autonomyId[sizeof r.center.autonomyId - 1] = '\0';
    std::memcpy(r.center.host2, exportRecord.center.host2, sizeof r.center.host2);
    r.center.host2[sizeof r.center.host2 - 1] = '\0';
    r.center.port2 = exportRecord.center.port2;
    std::memcpy(&r.center.useSsl2, &exportRecord.center.useSsl2, 4);
    return r;
}

// ------------------------------------------------------------ shared part

CServerPlaybackExporter::CServerPlaybackExporter(const char* loggerName, const ServerExportTraits& traits,
                                                 uint32_t recordSize)
    : CPlaybackExporterBase(loggerName), traits_(traits), record_size_(recordSize)
{
}

CServerPlaybackExporter::~CServerPlaybackExporter() = default;

void CServerPlaybackExporter::NormaliseHosts(uint8_t* record) const
{
    auto* r = reinterpret_cast<PlaybackMediaSourceInfo*>(record);
    TrimHostField(r->host, sizeof r->host);
}

std::string CServerPlaybackExporter::RecordText(const uint8_t* record) const
{
    PlaybackMediaSourceInfo r;
    std::memcpy(&r, record, sizeof r);
    return zplay::FormatExportSourceInfo(r);
}

ZRESULT CServerPlaybackExporter::SetMediaSource(const void* record, size_t size)
{
    Debug("SetMediaSource(0x%p, %zu)", record, size);
    if (!record || size < record_size_) {
        Error("SetMediaSource: invalid source info: 0x%p %zu", record, size);
        return ZCOM_E_INVALIDARG;
    }
    int32_t type = 0;
    std::memcpy(&type, record, sizeof type);
    if (TestsTypeFirst() && !IsMediaSourceTypeSupported(type)) {
        Error("SetMediaSource: unsupported source type: %d", type);
        return ZCOM_E_INVALIDARG;
    }
    alignas(8) uint8_t copy[sizeof record_] = {};
    std::memcpy(copy, record, record_size_);
    NormaliseHosts(copy);
    const ZRESULT rc = Validate(copy);
    if (rc != ZCOM_S_OK) {
        Error("SetMediaSource: invalid source info: 0x%08x", static_cast<uint32_t>(rc));
        return rc;
    }
    const auto& r = *reinterpret_cast<const PlaybackMediaSourceInfo*>(copy);
    std::lock_guard lock(ObjectMutex());
    std::memcpy(record_, copy, record_size_);
    SetExportRange(r.beginTime, r.endTime, r.type);
    Info("SetMediaSource: set source info to \n%s", RecordText(record_));
    return ZCOM_S_OK;
}

ZRESULT CServerPlaybackExporter::GetMediaSource(void* buffer, size_t* size)
{
    std::lock_guard lock(ObjectMutex());
    if (!size)
        return ZCOM_E_POINTER;
    if (!buffer) {
        *size = record_size_;
        return ZCOM_S_OK;
    }
    if (*size < record_size_)
        return ZCOM_E_BUFFER_TOO_SMALL;
    std::memcpy(buffer, record_, record_size_);
    *size = record_size_;
    return ZCOM_S_OK;
}

ZRESULT CServerPlaybackExporter::create_export_thread()
{
    {
        std::lock_guard lock(ObjectMutex());
        if (std::all_of(record_, record_ + record_size_, [](uint8_t b) { return b == 0; })) {
            Error("create_export_thread: unexpected empty source info");
            return ZCOM_E_FAIL;
        }
    }
    return CPlaybackExporterBase::create_export_thread();
}

void CServerPlaybackExporter::ExportLoop()
{
    // The record is copied under the lock: the Center exporter's token
    // (property 5) may be rewritten while a run goes on.
    alignas(8) uint8_t record[sizeof record_] = {};
    {
        std::lock_guard lock(ObjectMutex());
        std::memcpy(record, record_, record_size_);
    }
    const ExportSettings& settings = RunSettings();
    const MediaFileInfo& fileInfo = RunFileInfo();

    // ---- set-up
    const uint32_t instance = LoggerId();
    const std::string threadName = fmt::format("ctrl stream ({})", instance);
    int32_t error = 0;
    std::shared_ptr<zplay::CORVProControlPlaybackStreamThread> control;
    try {
        control = CreateControlThread(instance);
    } catch (...) {
    }
    if (!control) {
        Error("failed to create the control stream thread");
        error = ZCOM_E_OUTOFMEMORY;
    } else {
        int32_t rc = control->StartThread(threadName.c_str(), kControlThreadPriority);
        if (rc >= 0)
            rc = control->SendRequest(MSR_INITIALIZE);
        if (rc < 0) {
            // Without a worker no data would ever come: end the run with the
            // reason instead of waiting for a stop.
            Error("failed to start the control stream thread: 0x%08x", static_cast<uint32_t>(rc));
            error = rc;
        }
        GiveControlThreadSource(*control, record);
        control->SetEvent(this);
        control->SetTimeout(settings.getStreamTimeoutMs, settings.playbackTimeouts.connectMs,
                            settings.playbackTimeouts.readMs);
    }

    const int32_t form = fileInfo.fileFormat == MFF_OVX ? GOP_READ_MAKER_FRAME : GOP_READ_DECODER;
    const bool withAudio = fileInfo.audioFormat != MFAF_NONE;
    const int64_t rangeStart = RangeStartMs();
    const int64_t rangeEnd = RangeEndMs();
    int64_t span = rangeEnd - rangeStart;
    bool baseSet = false;
    int64_t base = 0;
    int64_t offset = 0;
    uint64_t videoCount = 0;
    uint64_t audioCount = 0;
    bool allRequested = false;
    bool done = false;
    bool lastFrame = false;
    const auto service = CMediaServiceManager::Current();
    const bool hevcAllowed = service && service->IsHevcEnabled();
    const bool forcedSize =
        settings.forceTranscode != 0 && settings.forceTranscodeWidth != 0 && settings.forceTranscodeHeight != 0;

    int64_t lastDiskCheck = 0;
    if (error < 0) {
        RequestStop();
    } else {
        const int64_t now = SteadyNowNs();
        if (now >= kFirstDiskCheckNs) {
            if (IsDiskSpaceLow()) {
                RequestStop();
                error = ZPLAYER_E_DISK_RESERVE;
            }
        }
        lastDiskCheck = now;
    }

    // ---- passes
    MediaFrame frame;
    while (!StopRequested() && !done) {
        bool nearEmpty = false;
        const bool got = FrameBuffer().ReadNextFrame(frame, form, nearEmpty, StopFlag());
        if (StopRequested())
            break;
        if (!got) {
            if (error < 0) {
                RequestStop();
                break;
            }
            const int32_t status = SessionResult();
            if (status == ZPLAYER_E_PB_END) {
                Info("server returns eos, set done to true.");
                done = true;
                break;
            }
            if (status < 0) {
                error = status;
                RequestStop();
                break;
            }
            // Everything up to the range end was asked for and has arrived,
            // and nothing more is readable (groups the buffer cannot read are
            // passed over): no frame will come, so waiting would never end.
            if (allRequested && control->GetStatus() != kControlPlaying) {
                Info("all requested data is read, set done to true.");
                done = true;
                break;
            }
        }
        if (!allRequested && nearEmpty && control->GetStatus() != kControlPlaying) {
            int64_t resume = rangeStart;
            const int64_t newest = FrameBuffer().NewestEndTime();
            if (newest != 0)
                resume = newest + 1;
            if (resume < rangeEnd) {
                Debug("buffer is near empty, keep buffering from %llu (%s).", static_cast<unsigned long long>(resume),
                      FormatTime(resume));
                control->SendRequest(MSR_RUN, &resume, sizeof resume);
            } else {
                allRequested = true;
            }
        }
        if (!got)
            continue;

        const MediaFrameInfo& info = frame.info;
        const int64_t t = info.timestamp;
        const std::string tText = FormatTime(t);
        if (traits_.skipBeforeRangeStart && t < rangeStart)
            continue;
        if (t > rangeEnd) {
            Info("completed. set done to true.");
            done = true;
            break;
        }
        if (t == rangeEnd) {
            Info("last frame to complete, set done to true.");
            lastFrame = true;
        }
        const bool isVideo = info.kind == MEDIA_KIND_VIDEO;
        const bool isAudio = info.kind == MEDIA_KIND_AUDIO;
        if (isAudio && !withAudio) {
            if (lastFrame) {
                done = true;
                break;
            }
            continue;
        }
        Trace("process %s frame: %lld (%s).", KindName(info.kind), static_cast<long long>(t), tText);

        ZRESULT rc = ZCOM_S_OK;
        bool handled = false; // written or dropped: progress, size and disk steps follow
        if (isAudio) {
            rc = mux_audio_func_ ? mux_audio_func_(frame) : ZCOM_E_FAIL;
            if (ZSUCCEEDED(rc)) {
                // Only what reached a file counts for the no-data decision:
                // sound before the first file is accepted and left out (1).
                if (rc == ZCOM_S_OK)
                    ++audioCount;
                handled = true;
            }
        } else if (isVideo) {
            if (!baseSet && info.IsKey()) {
                base = t;
                baseSet = true;
                if (t != rangeEnd)
                    span = rangeEnd - base;
            }
            if (info.codecId == AV_CODEC_ID_HEVC && !hevcAllowed) {
                Error("unsupported format: %s", zplay::GetMediaFormatName(info.mediaType));
                rc = ZPLAYER_E_UNSUPPORTED_VIDEO;
            } else {
                if (media_file_muxer_ && IsVideoFormatChanged(info)) {
                    Info("video format is changed");
                    if (traits_.keepFileOnFormatChangeWhenForcedSize && forcedSize)
                        media_file_muxer_->SetSourceVideoSize(info.width, info.height);
                    else
                        CloseMediaFileMuxer();
                }
                if (media_file_muxer_) {
                    if (info.IsKey()) {
                        const int64_t last = last_frame_.timestamp;
                        if (last != 0 && t - last >= traits_.gapThresholdMs)
                            offset += t - last;
                    }
                    rc = mux_video_func_(frame, t - offset);
                    if (ZSUCCEEDED(rc)) {
                        ++videoCount;
                        handled = true;
                    }
                } else if (!info.IsKey()) {
                    Debug("drop none key frame: %lld (%s)", static_cast<long long>(t), tText);
                    handled = true;
                } else {
                    rc = create_media_file_muxer_func_ ? create_media_file_muxer_func_(frame) : ZCOM_E_FAIL;
                    if (ZSUCCEEDED(rc) && !media_file_muxer_) {
                        Error("create_media_file_muxer_func_ returned S_OK but media_file_muxer_ is null");
                        rc = ZPLAYER_E_WRITER;
                    }
                    if (ZSUCCEEDED(rc)) {
                        ++split_index_;
                        current_output_path_ = media_file_muxer_->GetFilePath();
                        Info("export file path is: %s", current_output_path_);
                        Info("have to transcode video: %s", YesNo(transcode_video_));
                        Info("have to transcode audio: %s", YesNo(transcode_audio_));
                        FireCreateFile(transcode_video_, transcode_audio_);
                        offset = 0;
                        rc = mux_video_func_(frame, t - offset);
                        if (ZSUCCEEDED(rc)) {
                            ++videoCount;
                            handled = true;
                        }
                    }
                }
            }
        } else {
            // A frame of neither kind is not written and not counted.
            handled = true;
        }

        if (ZFAILED(rc)) {
            Error("failed to mux %s:%s:%d:%lld:%u sample: 0x%08x", KindName(info.kind),
                  zplay::GetMediaFormatName(info.mediaType), info.IsKey() ? 1 : 0, static_cast<long long>(t),
                  static_cast<uint32_t>(info.payloadSize), static_cast<uint32_t>(rc));
            if (IsFatalFrameCode(rc)) {
                RequestStop();
                error = rc;
                if (rc == ZPLAYER_E_UNSUPPORTED_VIDEO || rc == ZPLAYER_E_UNSUPPORTED_AUDIO)
                    FireUnsupportedFormat(info);
            }
        } else if (handled) {
            // Progress.
            if (baseSet && (!traits_.progressNeedsSink || HasEventSink()) && span > 0) {
                const int64_t percent = std::min<int64_t>(99, (t - base) * 100 / span);
                if (percent != last_progress_percent_) {
                    UpdateExportStatus(info);
                    last_progress_percent_ = static_cast<int32_t>(percent);
                    FireProgress(static_cast<int32_t>(percent), t);
                }
            }
            // File size.
            if (media_file_muxer_ && media_file_muxer_->GetFileSize() > 0 &&
                static_cast<uint64_t>(media_file_muxer_->GetFileSize()) > settings.maximumFileSize) {
                Debug("close muxer cuz the file size is too large.");
                media_file_muxer_.reset();
            }
            // Disk.
            const int64_t now = SteadyNowNs();
            if (now - lastDiskCheck > kDiskCheckIntervalNs) {
                lastDiskCheck = now;
                if (IsDiskSpaceLow()) {
                    RequestStop();
                    error = ZPLAYER_E_DISK_RESERVE;
                }
            }
        }
        if (StopRequested())
            break;
        if (lastFrame) {
            done = true;
            break;
        }
    }

    // ---- the end
    Info("export video / audio count: %llu / %llu", static_cast<unsigned long long>(videoCount),
         static_cast<unsigned long long>(audioCount));
    if (control) {
        // Frames still on their way go to the null sink.
        control->SetEvent(nullptr);
        control->SendRequest(MSR_STOP);
        control->StopThread();
        control.reset();
    }
    FrameBuffer().Clear();
    const MediaFrameInfo lastWritten = last_frame_;
    CloseMediaFileMuxer();

    if (done && videoCount == 0 && audioCount == 0) {
        Error("got no a/v frame of the specified range. set no data error.");
        FireError(ZPLAYER_E_NO_FRAMES);
    } else if (done) {
        UpdateExportStatus(lastWritten);
        FireComplete(lastWritten.timestamp);
    } else if (error < 0) {
        FireError(error);
    }
}

// ------------------------------------------------------------ CORVPlaybackExporter

namespace {
constexpr ServerExportTraits kOrvTraits{true, false, 10000, false};
constexpr ServerExportTraits kOrvProTraits{false, true, 10000, false};
constexpr ServerExportTraits kCenterTraits{true, false, 1000, true};
} // namespace

CORVPlaybackExporter::CORVPlaybackExporter() : CServerPlaybackExporter("exp.orv", kOrvTraits, kRecordSize) {}

CORVPlaybackExporter::~CORVPlaybackExporter()
{
    Trace("Destruct(0x%p)", static_cast<void*>(this));
}

bool CORVPlaybackExporter::IsMediaSourceTypeSupported(int32_t type)
{
    return type == 105;
}

ZRESULT CORVPlaybackExporter::ValidateMediaSource(const void* record)
{
    static const CLogger log("exp.orv");
    if (!record)
        return ZCOM_E_INVALIDARG;
    PlaybackMediaSourceInfo r;
    std::memcpy(&r, record, sizeof r);
    if (r.type != 105) {
        log.Error("ValidateMediaSource: unsupported source type: %d.", r.type);
        return ZCOM_E_INVALIDARG;
    }
    ZRESULT rc = CheckRecordFields(log, r);
    if (rc != ZCOM_S_OK)
        return rc;
    const PlaybackMediaSourceInfo playback = MakeServerPlaybackRecord(r, 102);
    const auto thread = zplay::CORVControlPlaybackStreamThread::Create(0);
    return ReportControlCheck(log, thread->ValidateMediaSource(&playback));
}

int32_t CORVPlaybackExporter::OnGOPFrame(const wendix::GOPHeaderInfo& header, const uint8_t* payload)
{
    if (!payload && header.bufferSize == 0 && header.videoCount == 0 && header.status == wendix::GHS_DEFAULT)
        return 0;
    return CServerPlaybackExporter::OnGOPFrame(header, payload);
}

std::shared_ptr<zplay::CORVProControlPlaybackStreamThread> CORVPlaybackExporter::CreateControlThread(uint32_t instance)
{
    return zplay::CORVControlPlaybackStreamThread::Create(instance);
}

void CORVPlaybackExporter::GiveControlThreadSource(zplay::CORVProControlPlaybackStreamThread& thread,
                                                   const uint8_t* record)
{
    PlaybackMediaSourceInfo r;
    std::memcpy(&r, record, sizeof r);
    const PlaybackMediaSourceInfo playback = MakeServerPlaybackRecord(r, 102);
    static_cast<zplay::CORVControlPlaybackStreamThread&>(thread).SetMediaSource(&playback);
}

// ------------------------------------------------------------ CORVProPlaybackExporter

CORVProPlaybackExporter::CORVProPlaybackExporter() : CServerPlaybackExporter("exp.pro", kOrvProTraits, kRecordSize)
{
}

CORVProPlaybackExporter::~CORVProPlaybackExporter()
{
    Trace("Destruct(0x%p)", static_cast<void*>(this));
}

bool CORVProPlaybackExporter::IsMediaSourceTypeSupported(int32_t type)
{
    return type == 205 || type == 305 || type == 405;
}

ZRESULT CORVProPlaybackExporter::ValidateMediaSource(const void* record)
{
    static const CLogger log("exp.pro");
    if (!record)
        return ZCOM_E_INVALIDARG;
    PlaybackMediaSourceInfo r;
    std::memcpy(&r, record, sizeof r);
    const int32_t playbackType = ProPlaybackType(r.type);
    if (playbackType == 0) {
        log.Error("ValidateMediaSource: unsupported source type: %d.", r.type);
        return ZCOM_E_INVALIDARG;
    }
    ZRESULT rc = CheckRecordFields(log, r);
    if (rc != ZCOM_S_OK)
        return rc;
    const PlaybackMediaSourceInfo playback = MakeServerPlaybackRecord(r, playbackType);
    const auto thread = zplay::CORVProControlPlaybackStreamThread::Create(0, 1);
    return ReportControlCheck(log, thread->ValidateMediaSource(&playback));
}

std::shared_ptr<zplay::CORVProControlPlaybackStreamThread>
CORVProPlaybackExporter::CreateControlThread(uint32_t instance)
{
    return zplay::CORVProControlPlaybackStreamThread::Create(instance, 1);
}

void CORVProPlaybackExporter::GiveControlThreadSource(zplay::CORVProControlPlaybackStreamThread& thread,
                                                      const uint8_t* record)
{
    PlaybackMediaSourceInfo r;
    std::memcpy(&r, record, sizeof r);
    const PlaybackMediaSourceInfo playback = MakeServerPlaybackRecord(r, ProPlaybackType(r.type));
    thread.SetMediaSource(&playback);
}

// ------------------------------------------------------------ CCenterAutonomyPlaybackExporter

CCenterAutonomyPlaybackExporter::CCenterAutonomyPlaybackExporter()
    : CServerPlaybackExporter("exp.auto", kCenterTraits, kCenterRecordSize)
{
}

CCenterAutonomyPlaybackExporter::~CCenterAutonomyPlaybackExporter()
{
    Trace("Destruct(0x%p)", static_cast<void*>(this));
}

bool CCenterAutonomyPlaybackExporter::IsMediaSourceTypeSupported(int32_t type)
{
    return type == 232 || type == 332;
}

ZRESULT CCenterAutonomyPlaybackExporter::ValidateMediaSource(const void* record)
{
    static const CLogger log("exp.auto");
    if (!record)
        return ZCOM_E_INVALIDARG;
    CenterPlaybackMediaSourceInfo r;
    std::memcpy(&r, record, sizeof r);
    if (r.type != 232 && r.type != 332) {
        log.Error("ValidateMediaSource: unsupported source type: %d.", r.type);
        return ZCOM_E_INVALIDARG;
    }
    ZRESULT rc = CheckRecordFields(log, r);
    if (rc != ZCOM_S_OK)
        return rc;
    const CenterPlaybackMediaSourceInfo playback = MakeCenterPlaybackRecord(r);
    const auto thread = zplay::CCenterControlPlaybackStreamThread::Create(0, 1);
    return ReportControlCheck(log, thread->ValidateMediaSource(&playback));
}

void CCenterAutonomyPlaybackExporter::NormaliseHosts(uint8_t* record) const
{
    auto* r = reinterpret_cast<CenterPlaybackMediaSourceInfo*>(record);
    TrimHostField(r->host, sizeof r->host);
    TrimHostField(r->center.host2, sizeof r->center.host2);
}

std::string CCenterAutonomyPlaybackExporter::RecordText(const uint8_t* record) const
{
    CenterPlaybackMediaSourceInfo r;
    std::memcpy(&r, record, sizeof r);
    return zplay::FormatAutoExportSourceInfo(r);
}

std::shared_ptr<zplay::CORVProControlPlaybackStreamThread>
CCenterAutonomyPlaybackExporter::CreateControlThread(uint32_t instance)
{
    return zplay::CCenterControlPlaybackStreamThread::Create(instance, 1);
}

void CCenterAutonomyPlaybackExporter::GiveControlThreadSource(zplay::CORVProControlPlaybackStreamThread& thread,
                                                              const uint8_t* record)
{
    CenterPlaybackMediaSourceInfo r;
    std::memcpy(&r, record, sizeof r);
    const CenterPlaybackMediaSourceInfo playback = MakeCenterPlaybackRecord(r);
    static_cast<zplay::CCenterControlPlaybackStreamThread&>(thread).SetMediaSource(&playback);
}

ZRESULT CCenterAutonomyPlaybackExporter::SetValue(int32_t id, const void* data, uint32_t size)
{
    if (id != MP_PROP_EXPORT_AUTH_TOKEN)
        return CServerPlaybackExporter::SetValue(id, data, size);
    if (!data || size < 512)
        return ZCOM_E_INVALIDARG;
    const auto* text = static_cast<const char*>(data);
    Info("set_auth_token(length=%u)", static_cast<uint32_t>(::strnlen(text, 512)));
    std::lock_guard lock(ObjectMutex());
    auto* r = reinterpret_cast<CenterPlaybackMediaSourceInfo*>(StoredRecord());
    std::memcpy(r->authToken, text, sizeof r->authToken);
    r->authToken[sizeof r->authToken - 1] = '\0';
    return ZCOM_S_OK;
}

ZRESULT CCenterAutonomyPlaybackExporter::GetValue(int32_t id, void* data, uint32_t size)
{
    if (id != MP_PROP_EXPORT_AUTH_TOKEN)
        return CServerPlaybackExporter::GetValue(id, data, size);
    if (!data || size < 512)
        return ZCOM_E_INVALIDARG;
    auto* out = static_cast<char*>(data);
    std::memset(out, 0, 512);
    std::lock_guard lock(ObjectMutex());
    const auto* r = reinterpret_cast<const CenterPlaybackMediaSourceInfo*>(StoredRecord());
    std::memcpy(out, r->authToken, 511);
    return ZCOM_S_OK;
}

} // namespace zplayer
