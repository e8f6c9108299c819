/*
 * Keeps what a host configures for an export and, on Start, builds the playback exporter that
 * serves the stored source type, configures it and relays its events. The path runs from
 * SetMediaSource, SetMediaFileInfo and SetValue into members guarded by the object lock, then
 * through Start and ConfigureAndStart into the inner exporter, whose events come back through
 * OnEvent. A source record must be stored before Start or before the token can be set. Inner
 * exporters come from a table of function pointers filled by registrar objects. Stopping an inner
 * exporter and calling the host's sink happen outside the lock, because either can lead back into
 * this object.
 */
#include "export/mediaexporter.h"

#include "core/classtable.h"
#include "playbackclient/mediatexts.h"

#include <zplayer/zplayer_ids.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace zplayer {

// ------------------------------------------------------------ output-file record

bool IsValidMediaFileInfo(const MediaFileInfo& info) noexcept
{
    const int32_t video = info.videoFormat;
    const bool watermark = info.watermark != 0;
    switch (info.fileFormat) {
    case MFF_AUTO:
    case MFF_OVX:
        // These two formats take no choices: video format and size must be automatic, audio none
        // or automatic, and the watermark off. An OVX record asking for H264, for example, is
        // refused.
        if (video != MFVF_AUTO || (info.audioFormat != MFAF_NONE && info.audioFormat != MFAF_AUTO) ||
            info.videoSize != MFVS_AUTO || watermark)
            return false;
        break;
    case MFF_AVI:
        if (video == MFVF_NONE || video == MFVF_AUTO || video == MFVF_H265 || video == MFVF_AV1)
            return false;
        // The codecs that can carry a watermark depend on the container. H264 with a watermark is
        // refused here for AVI but accepted below for MP4, while MJPEG is the one codec that
        // passes here.
        if (watermark && video != MFVF_MJPEG)
            return false;
        break;
    case MFF_MP4:
        // This compares by enumerator order, so every video format numbered below MFVF_MPEG4 is
        // refused for MP4. Inserting or renumbering a format changes what passes here.
        if (video < MFVF_MPEG4)
            return false;
        if (watermark && video != MFVF_H264 && video != MFVF_H265 && video != MFVF_AV1)
            return false;
        break;
    default: return false;
    }
    // Every file format needs both a folder and a base name; only emptiness is tested, not whether
    // the path exists.
    return info.folder[0] != '\0' && info.baseName[0] != '\0';
}

std::string FormatMediaFileInfoText(const MediaFileInfo& info)
{
    // The bytes are copied straight across, so both records must have the same layout. The assert
    // compares sizes only: a field moved in one record must be moved in the other as well.
    static_assert(sizeof(zplay::MediaFileInfoRecord) == sizeof(MediaFileInfo));
    zplay::MediaFileInfoRecord record;
    std::memcpy(&record, &info, sizeof record);
    return zplay::FormatMediaFileInfo(record);
}

// ------------------------------------------------------------ export settings

namespace {

// The returned pointer refers to the caller's own object, so it is valid only as long as that
// ExportSettings lives and shows later changes to it.
template <class V> const void* Value(const V& v, uint32_t* size) noexcept
{
    *size = sizeof(V);
    return &v;
}

// Copying the bytes instead of casting the pointer lets the caller's data have any alignment. The
// caller must already have checked that sizeof(V) bytes are there.
template <class V> V Read(const void* data) noexcept
{
    V v;
    std::memcpy(&v, data, sizeof v);
    return v;
}

} // namespace

// This switch decides which ids count as settings and how many bytes each one takes; the setter,
// the getter and ConfigureAndStart all rely on it. A new setting needs a case here, one in
// SetExportSetting and an entry in kForwardedExportSettings, or it is refused or never reaches the
// inner exporter.
const void* ExportSettingData(const ExportSettings& s, int32_t id, uint32_t* size) noexcept
{
    switch (id) {
    case MP_PROP_EXPORT_PLAYBACK_CONNECTION_TIMEOUT: return Value(s.playbackTimeouts, size);
    case MP_PROP_EXPORT_TRANSCODE_THREAD_COUNT: return Value(s.transcodeThreadCount, size);
    case MP_PROP_EXPORT_PROCESS_VIDEO_FRAME_NOTIFY: return Value(s.processVideoFrameNotify, size);
    case MP_PROP_EXPORT_MAXIMUM_FILE_SIZE: return Value(s.maximumFileSize, size);
    case MP_PROP_EXPORT_GET_STREAM_TIMEOUT: return Value(s.getStreamTimeoutMs, size);
    case MP_PROP_EXPORT_MINIMUM_DISK_SPACE: return Value(s.minimumDiskSpace, size);
    case MP_PROP_EXPORT_FORCE_TRANSCODE: return Value(s.forceTranscode, size);
    case MP_PROP_EXPORT_FORCE_TRANSCODE_WIDTH: return Value(s.forceTranscodeWidth, size);
    case MP_PROP_EXPORT_FORCE_TRANSCODE_HEIGHT: return Value(s.forceTranscodeHeight, size);
    case MP_PROP_EXPORT_KEEP_ORIGINAL_AUDIO: return Value(s.keepOriginalAudio, size);
    case MP_PROP_EXPORT_ORIGINAL_AUDIO_INFO: return Value(s.originalAudio, size);
    case MP_PROP_EXPORT_KEY_FRAME_ONLY: return Value(s.keyFrameOnly, size);
    case MP_PROP_EXPORT_KEY_FRAME_SKIP_NUMBER: return Value(s.keyFrameSkipNumber, size);
    case MP_PROP_EXPORT_AUDIO_ONLY: return Value(s.audioOnly, size);
    default: *size = 0; return nullptr;
    }
}

ZRESULT SetExportSetting(ExportSettings& s, const CLogger1& log, int32_t id, const void* data, size_t size)
{
    uint32_t need = 0;
    // Called only for the id check and the size; the returned pointer is not needed. Testing the
    // id first means an unknown id gives ZCOM_E_NOTSUPPORTED even when data is null.
    if (!ExportSettingData(s, id, &need))
        return ZCOM_E_NOTSUPPORTED;
    // A larger buffer is accepted and its extra bytes are ignored. For a one-byte switch passed as
    // a 4-byte integer only the first byte counts, so on a little-endian machine 1 reads as 1 but
    // 256 reads as 0.
    if (!data || size < need)
        return ZCOM_E_INVALIDARG;
    switch (id) {
    case MP_PROP_EXPORT_PLAYBACK_CONNECTION_TIMEOUT:
        s.playbackTimeouts = Read<ExportConnectionTimeouts>(data);
        log.Info("set_playback_connection_timeout(%u, %u)", s.playbackTimeouts.connectMs, s.playbackTimeouts.readMs);
        break;
    case MP_PROP_EXPORT_TRANSCODE_THREAD_COUNT:
        s.transcodeThreadCount = Read<uint32_t>(data);
        log.Info("set_transcode_thread_count(%u)", s.transcodeThreadCount);
        break;
    case MP_PROP_EXPORT_PROCESS_VIDEO_FRAME_NOTIFY:
        s.processVideoFrameNotify = Read<uint8_t>(data);
        log.Info("enable_process_video_frame_notify(%d)", int(s.processVideoFrameNotify));
        break;
    case MP_PROP_EXPORT_MAXIMUM_FILE_SIZE: {
        const uint64_t v = Read<uint64_t>(data);
        log.Info("set_maximum_file_size(%llu)", static_cast<unsigned long long>(v));
        // The cap keeps the limit representable as a signed 64-bit number, the type in which
        // IMediaFileMuxer reports file sizes. A request of 0xFFFFFFFFFFFFFFFF is stored as
        // 0x7FFFFFFFFFFFFFFF, while the log line above shows the value as requested.
        s.maximumFileSize = std::min<uint64_t>(v, 0x7FFFFFFFFFFFFFFFull);
        break;
    }
    case MP_PROP_EXPORT_GET_STREAM_TIMEOUT:
        s.getStreamTimeoutMs = Read<uint32_t>(data);
        log.Info("set_get_stream_timeout(%u)", s.getStreamTimeoutMs);
        break;
    case MP_PROP_EXPORT_MINIMUM_DISK_SPACE:
        s.minimumDiskSpace = Read<uint64_t>(data);
        log.Info("set_minimum_disk_available_space_size(%llu)", static_cast<unsigned long long>(s.minimumDiskSpace));
        break;
    case MP_PROP_EXPORT_FORCE_TRANSCODE:
        s.forceTranscode = Read<uint8_t>(data);
        log.Info("enable_force_transcode(%d)", int(s.forceTranscode));
        break;
    case MP_PROP_EXPORT_FORCE_TRANSCODE_WIDTH:
        s.forceTranscodeWidth = Read<uint32_t>(data);
        log.Info("set_force_transcode_width(%u)", s.forceTranscodeWidth);
        break;
    case MP_PROP_EXPORT_FORCE_TRANSCODE_HEIGHT:
        s.forceTranscodeHeight = Read<uint32_t>(data);
        log.Info("set_force_transcode_height(%u)", s.forceTranscodeHeight);
        break;
    case MP_PROP_EXPORT_KEEP_ORIGINAL_AUDIO:
        s.keepOriginalAudio = Read<uint8_t>(data);
        log.Info("enable_keep_original_audio(%d)", int(s.keepOriginalAudio));
        break;
    case MP_PROP_EXPORT_ORIGINAL_AUDIO_INFO:
        s.originalAudio = Read<ExportOriginalAudioInfo>(data);
        log.Info("set_original_audio_Info(%d)", static_cast<int>(s.originalAudio.mediaSubType));
        break;
    case MP_PROP_EXPORT_KEY_FRAME_ONLY:
        s.keyFrameOnly = Read<uint8_t>(data);
        log.Info("enable_key_frame_only(%d)", int(s.keyFrameOnly));
        break;
    case MP_PROP_EXPORT_KEY_FRAME_SKIP_NUMBER:
        s.keyFrameSkipNumber = Read<uint32_t>(data);
        log.Info("set_key_frame_skip_number(%u)", s.keyFrameSkipNumber);
        break;
    case MP_PROP_EXPORT_AUDIO_ONLY:
        s.audioOnly = Read<uint8_t>(data);
        log.Info("enable_export_audio_only(%d)", int(s.audioOnly));
        break;
    default: return ZCOM_E_NOTSUPPORTED;
    }
    return ZCOM_S_OK;
}

ZRESULT GetExportSetting(const ExportSettings& s, int32_t id, void* data, size_t size)
{
    uint32_t need = 0;
    const void* value = ExportSettingData(s, id, &need);
    // The original audio info is barred here and not in ExportSettingData, because
    // ConfigureAndStart still has to fetch it from there to pass it on.
    if (!value || id == MP_PROP_EXPORT_ORIGINAL_AUDIO_INFO)
        return ZCOM_E_NOTSUPPORTED;
    if (!data || size < need)
        return ZCOM_E_INVALIDARG;
    std::memcpy(data, value, need);
    return ZCOM_S_OK;
}

// ------------------------------------------------------------ playback exporters

namespace {

// Function pointers only, zero-initialised before any registration runs.
std::atomic<PlaybackExporterCreateFn> g_create[kPlaybackExporterKinds];
std::atomic<PlaybackExporterValidateFn> g_validate[kPlaybackExporterKinds];

// Incremented before use, so the first exporter object gets number 1. GetValue hands the number
// out as the instance number.
std::atomic<uint32_t> g_exporterNumber{0};

} // namespace

// The output is optional and is left untouched when the type is not served, so a caller must test
// the result before using it. Type 332, for example, gives CenterAutonomy, and 106 gives false.
bool PlaybackExporterKindOfType(int32_t type, PlaybackExporterKind* kind) noexcept
{
    PlaybackExporterKind k;
    switch (type) {
    case 105: k = PlaybackExporterKind::Orv; break;
    case 205:
    case 305:
    case 405: k = PlaybackExporterKind::OrvPro; break;
    case 232:
    case 332: k = PlaybackExporterKind::CenterAutonomy; break;
    default: return false;
    }
    if (kind)
        *kind = k;
    return true;
}

uint32_t ExportSourceRecordSize(int32_t type) noexcept
{
    PlaybackExporterKind kind;
    if (!PlaybackExporterKindOfType(type, &kind))
        return 0;
    return kind == PlaybackExporterKind::CenterAutonomy ? sizeof(CenterPlaybackMediaSourceInfo)
                                                        : sizeof(PlaybackMediaSourceInfo);
}

PlaybackExporterEntry GetPlaybackExporter(PlaybackExporterKind kind) noexcept
{
    const int i = static_cast<int>(kind);
    // The enum has a fixed underlying type and can hold any int32_t, so a cast value such as 3 is
    // turned away before it indexes the arrays.
    if (i < 0 || i >= kPlaybackExporterKinds)
        return {};
    return {g_create[i].load(), g_validate[i].load()};
}

PlaybackExporterEntry SetPlaybackExporter(PlaybackExporterKind kind, PlaybackExporterEntry entry) noexcept
{
    const int i = static_cast<int>(kind);
    if (i < 0 || i >= kPlaybackExporterKinds)
        return {};
    // Each pointer is exchanged atomically, but the two are not exchanged as a pair. A reader
    // running in between could see the new create with the old validate, so a swap must not
    // overlap use of the table.
    return {g_create[i].exchange(entry.create), g_validate[i].exchange(entry.validate)};
}

PlaybackExporterRegistrar::PlaybackExporterRegistrar(PlaybackExporterKind kind, PlaybackExporterCreateFn create,
                                                     PlaybackExporterValidateFn validate) noexcept
{
    // The previous entry is dropped, so if two registrars name the same kind, the one constructed
    // last wins.
    SetPlaybackExporter(kind, {create, validate});
}

// ------------------------------------------------------------ the object

CMediaExporter::CMediaExporter() : CLogger1("exp", ++g_exporterNumber)
{
    Info("Construct(0x%p)", static_cast<void*>(this));
}

CMediaExporter::~CMediaExporter()
{
    Info("Destruct(0x%p)", static_cast<void*>(this));
}

ZRESULT CMediaExporter::FinalConstruct()
{
    // The exporter carries the dewarp settings the caller makes before Start,
    // so it cannot exist without the fisheye library.
    const ZRESULT r = InitializeFisheye();
    if (ZFAILED(r))
        Error("Failed to initialize zolt fisheye: 0x%08x", static_cast<uint32_t>(r));
    return r;
}

// Both pointers leave the members under the lock and are released outside it. The host's sink goes
// first and the inner exporter is detached before Stop, so nothing raised while stopping reaches
// the host. The fisheye library is released last, after the inner exporter has been let go.
void CMediaExporter::FinalRelease()
{
    zcom::ComPtr<IQMediaExporter> inner;
    zcom::ComPtr<IQMediaEvent> sink;
    {
        std::lock_guard lock(ObjectMutex());
        sink = std::move(m_sink);
        inner = std::move(m_inner);
    }
    sink.Reset();
    if (inner) {
        inner->SetEvent(nullptr);
        inner->Stop();
        inner.Reset();
    }
    ReleaseFisheye();
}

ZRESULT CMediaExporter::SetEvent(IQUnknown* sink)
{
    // Null disconnects the host. An object without IQMediaEvent fails the call and leaves the
    // current sink connected.
    return ReplaceEventSink(*this, ObjectMutex(), m_sink, sink);
}

bool CMediaExporter::IsMediaSourceTypeSupported(int32_t type)
{
    // The answer comes from the type table alone, not from the registrations. A type can be
    // supported here and Start can still return kPlaybackExporterUnavailable.
    return PlaybackExporterKindOfType(type, nullptr);
}

// The stored size doubles as the tag that tells which record is in use: 2408 selects m_source,
// 2736 selects m_centerSource and 0 gives null. This works only while the two record types differ
// in size. Callers hold the object lock.
uint8_t* CMediaExporter::StoredSource() noexcept
{
    if (m_sourceSize == sizeof m_source)
        return reinterpret_cast<uint8_t*>(&m_source);
    if (m_sourceSize == sizeof m_centerSource)
        return reinterpret_cast<uint8_t*>(&m_centerSource);
    return nullptr;
}

size_t CMediaExporter::StoredSourceSize() const noexcept
{
    return m_sourceSize;
}

ZRESULT CMediaExporter::SetMediaSource(const void* record, size_t size)
{
    Info("SetMediaSource(0x%p, %zu)", record, size);
    if (!record) {
        Error("SetMediaSource: invalid source info: 0x%p %zu", record, size);
        return ZCOM_E_INVALIDARG;
    }
    // The type code itself must lie inside the caller's record.
    int32_t type = 0;
    if (size >= sizeof type)
        std::memcpy(&type, record, sizeof type);
    // The order of the two tests matters: with fewer than four bytes the type was never read and
    // is still 0, so it must not be used for the size lookup.
    if (size < sizeof type || size < GetMediaSourceInfoSize(type)) {
        Error("ValidateMediaSource: invalid arg cuz source size is incorrect.");
        Error("SetMediaSource: invalid source info: 0x%08x", static_cast<uint32_t>(ZCOM_E_INVALIDARG));
        return ZCOM_E_INVALIDARG;
    }
    PlaybackExporterKind kind;
    if (!PlaybackExporterKindOfType(type, &kind)) {
        // No playback exporter serves it: refused here rather than accepted and
        // dropped, so the caller learns it now and not at Start.
        Error("ValidateMediaSource: unsupported source type: %d.", type);
        Error("SetMediaSource: invalid source info: 0x%08x", static_cast<uint32_t>(ZCOM_E_INVALIDARG));
        return ZCOM_E_INVALIDARG;
    }
    const uint32_t formSize = ExportSourceRecordSize(type);
    if (size < formSize) {
        Error("ValidateMediaSource: invalid arg cuz source size is incorrect.");
        Error("SetMediaSource: invalid source info: 0x%08x", static_cast<uint32_t>(ZCOM_E_INVALIDARG));
        return ZCOM_E_INVALIDARG;
    }
    // The check belongs to the exporter that serves the type; one that has not
    // joined this build cannot be checked against, and Start then fails.
    if (const PlaybackExporterValidateFn validate = GetPlaybackExporter(kind).validate) {
        const ZRESULT r = validate(record);
        if (ZFAILED(r)) {
            Error("SetMediaSource: invalid source info: 0x%08x", static_cast<uint32_t>(r));
            return r;
        }
    }
    // The lock covers only the storing; all checks ran on the caller's record beforehand, so a
    // refused record leaves the earlier one in place. Both members are cleared so that nothing of
    // the previous source remains in the one not chosen. Bytes beyond formSize are dropped: 3000
    // bytes of type 232 are stored as 2736.
    std::lock_guard lock(ObjectMutex());
    std::memset(&m_source, 0, sizeof m_source);
    std::memset(&m_centerSource, 0, sizeof m_centerSource);
    if (formSize == sizeof m_centerSource)
        std::memcpy(&m_centerSource, record, sizeof m_centerSource);
    else
        std::memcpy(&m_source, record, sizeof m_source);
    m_sourceSize = formSize;
    return ZCOM_S_OK;
}

// Supports the usual two calls: a null buffer returns the needed size, then a second call copies.
// A missing record is reported before the arguments are looked at. When the buffer is too small,
// *size keeps the caller's value, so the needed size has to come from a call with a null buffer.
ZRESULT CMediaExporter::GetMediaSource(void* buffer, size_t* size)
{
    std::lock_guard lock(ObjectMutex());
    const uint8_t* stored = StoredSource();
    if (!stored)
        return ZCOM_E_FAIL;
    if (!size)
        return ZCOM_E_POINTER;
    if (!buffer) {
        *size = m_sourceSize;
        return ZCOM_S_OK;
    }
    if (*size < m_sourceSize)
        return ZCOM_E_BUFFER_TOO_SMALL;
    std::memcpy(buffer, stored, m_sourceSize);
    *size = m_sourceSize;
    return ZCOM_S_OK;
}

ZRESULT CMediaExporter::SetMediaFileInfo(const MediaFileInfo* info)
{
    return StoreMediaFileInfo(*this, ObjectMutex(), m_fileInfo, info);
}

const MediaFileInfo* CMediaExporter::GetMediaFileInfo()
{
    return &m_fileInfo;
}

// Runs with the object lock held by Start, which is why it reads the members directly. On failure
// it returns without undoing anything; Start then releases the inner exporter.
ZRESULT CMediaExporter::ConfigureAndStart(IQMediaExporter* inner)
{
    ZRESULT r = inner->SetMediaSource(StoredSource(), m_sourceSize);
    if (ZFAILED(r)) {
        Error("set media source: 0x%08x", static_cast<uint32_t>(r));
        return r;
    }
    // Connected before Start so that the earliest events are not lost. An inner exporter that
    // keeps its sink through ReplaceEventSink holds a reference to this object until ReleaseInner
    // passes it null.
    inner->SetEvent(static_cast<IQMediaEvent*>(this));
    r = inner->SetMediaFileInfo(&m_fileInfo);
    if (ZFAILED(r)) {
        Error("set media file info: 0x%08x", static_cast<uint32_t>(r));
        return r;
    }

    zcom::ComPtr<IQPropertyStore> store;
    // Settings are passed on without checking the results: an exporter without a property store,
    // or one that refuses an id, is still started.
    if (ZSUCCEEDED(inner->QueryInterface(&IQPropertyStore::kIid, store.PutVoid()))) {
        for (const int32_t id : kForwardedExportSettings) {
            uint32_t size = 0;
            const void* value = ExportSettingData(m_settings, id, &size);
            store->SetValue(id, value, size);
        }
    }

    zcom::ComPtr<IQZoltFisheyeCtrl> lensCtrl;
    zcom::ComPtr<IZFisheyeCtrl> ctrl;
    inner->QueryInterface(&IQZoltFisheyeCtrl::kIid, lensCtrl.PutVoid());
    inner->QueryInterface(&IZFisheyeCtrl::kIid, ctrl.PutVoid());
    // Dewarp state is copied only when both interfaces are there, since the lens parameters go
    // through one and the views through the other.
    if (lensCtrl && ctrl) {
        float lens[4];
        GetLensParameters(lens);
        lensCtrl->SetLensParameters(lens);
        ctrl->SetMountType(GetMountType());
        ctrl->SetViewType(GetViewType());
        for (int32_t view = 0; view < 4; ++view) {
            float pan = 0.0f, tilt = 0.0f, zoom = 1.0f;
            // A view whose position cannot be read is skipped, so the inner exporter keeps its own
            // value for that view.
            if (ZSUCCEEDED(GetViewPTZ(&pan, &tilt, &zoom, view)))
                ctrl->SetViewPTZ(pan, tilt, zoom, view);
        }
        ctrl->SetDewarpEnabled(GetDewarpEnabled());
    }

    return inner->Start();
}

// Takes over the caller's reference; null is allowed and does nothing. Stop comes before the sink
// is removed, so events raised while stopping still reach the host, unlike in FinalRelease. It
// must be called without the object lock, because OnEvent takes that lock.
void CMediaExporter::ReleaseInner(zcom::ComPtr<IQMediaExporter> inner)
{
    if (!inner)
        return;
    inner->Stop();
    inner->SetEvent(nullptr);
    inner.Reset();
}

ZRESULT CMediaExporter::Start()
{
    Info("Start()");
    zcom::ComPtr<IQMediaExporter> failed;
    ZRESULT r;
    {
        std::lock_guard lock(ObjectMutex());
        if (!StoredSource()) {
            Error("did not set media source info!");
            return ZCOM_E_FAIL;
        }
        // m_inner stays set until Stop, even if the export has ended by itself, so a host must
        // call Stop before it can start another export.
        if (m_inner)
            return ZCOM_S_FALSE;

        int32_t type = 0;
        std::memcpy(&type, StoredSource(), sizeof type);
        PlaybackExporterKind kind = PlaybackExporterKind::Orv;
        // The result needs no check: SetMediaSource stores only records whose type has a kind.
        PlaybackExporterKindOfType(type, &kind);
        zcom::ComPtr<IQMediaExporter> inner;
        const PlaybackExporterCreateFn create = GetPlaybackExporter(kind).create;
        r = create ? create(inner.Put()) : kPlaybackExporterUnavailable;
        // A creation function that reports success but delivers no object is treated as a failure,
        // so ConfigureAndStart always gets a real pointer.
        if (ZSUCCEEDED(r) && !inner)
            r = ZCOM_E_POINTER;
        if (ZFAILED(r)) {
            Error("create exporter object: 0x%08x", static_cast<uint32_t>(r));
        } else {
            r = ConfigureAndStart(inner.Get());
            // The member is set only once the inner exporter has started. GetExportStatus and
            // SetValue therefore never see one that is half configured.
            if (ZSUCCEEDED(r))
                m_inner = inner;
            else
                failed = std::move(inner);
        }
    }
    if (ZFAILED(r)) {
        // Cleared outside the lock: stopping waits for an export thread, which
        // may be delivering an event that needs the lock.
        ReleaseInner(std::move(failed));
        Error("Start: 0x%08x", static_cast<uint32_t>(r));
    }
    return r;
}

void CMediaExporter::Stop()
{
    Info("Stop()");
    zcom::ComPtr<IQMediaExporter> inner;
    {
        std::lock_guard lock(ObjectMutex());
        // Moving the pointer out under the lock means that of two simultaneous Stop calls only one
        // gets the inner exporter; the other finds null and does nothing. The stored source and
        // settings remain, so Start can be called again.
        inner = std::move(m_inner);
    }
    ReleaseInner(std::move(inner));
}

ZRESULT CMediaExporter::GetExportStatus(ExportStatusInfo* status)
{
    zcom::ComPtr<IQMediaExporter> inner;
    {
        std::lock_guard lock(ObjectMutex());
        // The local reference keeps the inner exporter alive through the query even if another
        // thread calls Stop meanwhile.
        inner = m_inner;
    }
    if (!inner)
        return ZCOM_E_FAIL;
    if (!status)
        return ZCOM_E_POINTER;
    return inner->GetExportStatus(status);
}

ZRESULT CMediaExporter::SetValue(int32_t id, const void* data, uint32_t size)
{
    if (id == MP_PROP_EXPORT_AUTH_TOKEN) {
        if (!data || size < kExportAuthTokenSize)
            return ZCOM_E_INVALIDARG;
        char token[kExportAuthTokenSize];
        std::memcpy(token, data, sizeof token);
        // The last byte is always the terminator, so a token that fills the whole field loses its
        // final character.
        token[sizeof token - 1] = '\0';
        // Only the length is logged, which keeps the token itself out of the log. strnlen bounds
        // the scan for data that has no terminator.
        Info("set_auth_token(length=%u)",
             static_cast<unsigned>(::strnlen(static_cast<const char*>(data), kExportAuthTokenSize)));
        zcom::ComPtr<IQMediaExporter> inner;
        {
            std::lock_guard lock(ObjectMutex());
            uint8_t* stored = StoredSource();
            if (!stored)
                return ZCOM_S_FALSE;
            // One offset serves both record kinds, so each must begin with ServerSourceHead. The
            // token lives inside the record: without a source it is not kept and ZCOM_S_FALSE is
            // returned, and a later SetMediaSource replaces it with the token in the new record.
            std::memcpy(stored + offsetof(ServerSourceHead, authToken), token, sizeof token);
            inner = m_inner;
        }
        // The one setting a running export takes over (a renewed session).
        zcom::ComPtr<IQPropertyStore> store;
        if (inner && ZSUCCEEDED(inner->QueryInterface(&IQPropertyStore::kIid, store.PutVoid())))
            store->SetValue(MP_PROP_EXPORT_AUTH_TOKEN, token, sizeof token);
        return ZCOM_S_OK;
    }
    ZRESULT r;
    {
        std::lock_guard lock(ObjectMutex());
        // Only m_settings changes here. An export already running received its values in
        // ConfigureAndStart, so a new value takes effect at the next successful Start after a
        // Stop.
        r = SetExportSetting(m_settings, *this, id, data, size);
    }
    // Only an unknown id is logged; bad data or a short size fails silently. GetValue, by
    // contrast, logs either failure for a setting.
    if (r == ZCOM_E_NOTSUPPORTED)
        Error("SetValue (%d): return 0x%08x cuz failed.", id, static_cast<uint32_t>(r));
    return r;
}

ZRESULT CMediaExporter::GetValue(int32_t id, void* data, uint32_t size)
{
    if (id == MP_PROP_EXPORT_AUTH_TOKEN) {
        if (!data || size < kExportAuthTokenSize)
            return ZCOM_E_INVALIDARG;
        // Cleared before the lookup, so a caller that gets ZCOM_S_FALSE because no source is
        // stored still holds an empty string.
        std::memset(data, 0, kExportAuthTokenSize);
        std::lock_guard lock(ObjectMutex());
        const uint8_t* stored = StoredSource();
        if (!stored)
            return ZCOM_S_FALSE;
        std::memcpy(data, stored + offsetof(ServerSourceHead, authToken), kExportAuthTokenSize);
        // A token that arrived inside a source record was copied as it was and may lack a
        // terminator, so one is forced here.
        static_cast<char*>(data)[kExportAuthTokenSize - 1] = '\0';
        return ZCOM_S_OK;
    }
    // Read only: SetValue has no case for this id and answers ZCOM_E_NOTSUPPORTED.
    if (id == MP_PROP_EXPORT_INSTANCE_NUMBER) {
        if (!data || size < sizeof(int32_t))
            return ZCOM_E_INVALIDARG;
        const int32_t number = static_cast<int32_t>(LoggerId());
        std::memcpy(data, &number, sizeof number);
        return ZCOM_S_OK;
    }
    ZRESULT r;
    {
        std::lock_guard lock(ObjectMutex());
        r = GetExportSetting(m_settings, id, data, size);
    }
    if (ZFAILED(r))
        Error("GetValue (%d): return 0x%08x cuz failed.", id, static_cast<uint32_t>(r));
    return r;
}

// The sink is copied under the lock and called outside it, so the host's handler may call methods
// that take the lock, and a sink replaced meanwhile stays alive until the call returns. The
// original sender is ignored and this object is passed instead, so the host sees the exporter it
// created and not the inner one. Without a sink the event is dropped and counts as handled.
ZRESULT CMediaExporter::OnEvent(IQUnknown*, uint32_t id, const void* data, uint64_t size)
{
    zcom::ComPtr<IQMediaEvent> sink;
    {
        std::lock_guard lock(ObjectMutex());
        sink = m_sink;
    }
    if (!sink)
        return ZCOM_S_OK;
    return sink->OnEvent(static_cast<IQMediaExporter*>(this), id, data, size);
}

ZPLAYER_REGISTER_CLASS(CLSID_MediaExporter, &zcom_ext::CreateComObject<CMediaExporter>);

} // namespace zplayer
