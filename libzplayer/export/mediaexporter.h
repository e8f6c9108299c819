// CMediaExporter, class-table row 11 (CLSID_MediaExporter): the export object
// a host creates. It keeps one export source record, one output-file record,
// the export settings and its own fisheye state; on Start it creates the
// playback exporter that serves the source type, hands it copies of all of
// them, starts it and relays its events to the host's sink. It does no media
// work itself.
//
// Also here, shared with the playback exporters: the output-file record's
// check and text, the export settings block with its property-store rules,
// and the registration point through which the three playback exporters
// join (their creation function and their source check).
#pragma once

#include "core/utils/log_utils.h"
#include "fisheye/fisheyectrlimpl.h"

#include <zcom/zcom_ext.h>
#include <zcom/zcom_object.h>
#include <zplayer/exporterinterfaces.h>
#include <zplayer/mediasourceinfo.h>
#include <zplayer/playerinterfaces.h>
#include <zplayer/propertystore.h>

#include <array>
#include <mutex>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zplayer {

// ------------------------------------------------------------ output-file record

// The record's rules (see MediaFileInfo).
bool IsValidMediaFileInfo(const MediaFileInfo& info) noexcept;
// "{}:{}:{} {} {} {}:{}:{}": file, video and audio format, folder, base name,
// video size, keep aspect ratio, watermark.
std::string FormatMediaFileInfoText(const MediaFileInfo& info);

// SetMediaFileInfo of the exporter object and of the playback exporters:
// a valid record is stored under the object's lock, each step logged.
template <class Mutex>
ZRESULT StoreMediaFileInfo(const CLogger1& log, Mutex& mutex, MediaFileInfo& stored, const MediaFileInfo* info)
{
    if (!info) {
        log.Info("SetMediaFileInfo(null)");
        log.Error("SetMediaFileInfo: invalid file info.");
        return ZCOM_E_INVALIDARG;
    }
    const std::string text = FormatMediaFileInfoText(*info);
    log.Info("SetMediaFileInfo(%s)", text.c_str());
    if (!IsValidMediaFileInfo(*info)) {
        log.Error("SetMediaFileInfo: invalid file info.");
        return ZCOM_E_INVALIDARG;
    }
    {
        std::lock_guard lock(mutex);
        stored = *info;
    }
    log.Info("SetMediaFileInfo: set file info to %s", text.c_str());
    return ZCOM_S_OK;
}

// SetEvent of both: the sink's IQMediaEvent replaces the stored one under the
// lock; the old sink is released outside it.
template <class Mutex>
ZRESULT ReplaceEventSink(const CLogger1& log, Mutex& mutex, zcom::ComPtr<IQMediaEvent>& stored, IQUnknown* sink)
{
    log.Info("SetEvent(0x%p)", static_cast<void*>(sink));
    zcom::ComPtr<IQMediaEvent> next;
    if (sink) {
        const ZRESULT r = sink->QueryInterface(&IQMediaEvent::kIid, next.PutVoid());
        if (ZFAILED(r))
            return r;
    }
    zcom::ComPtr<IQMediaEvent> old;
    {
        std::lock_guard lock(mutex);
        old = std::move(stored);
        stored = std::move(next);
    }
    return ZCOM_S_OK;
}

// ------------------------------------------------------------ export settings

// The settings of property ids 20201, 30002 to 30006 and 30009 to 30016 with
// their defaults. The token (id 5) lives in the source record and the
// instance number (30001) in the logger, so neither is here.
struct ExportSettings {
    ExportConnectionTimeouts playbackTimeouts{60000, 30000};
    uint32_t transcodeThreadCount = 1;
    uint8_t processVideoFrameNotify = 0;
    uint64_t maximumFileSize = 4000000000ull;
    uint32_t getStreamTimeoutMs = 60000;
    uint64_t minimumDiskSpace = 104857600ull;
    uint8_t forceTranscode = 0;
    uint32_t forceTranscodeWidth = 0;
    uint32_t forceTranscodeHeight = 0;
    uint8_t keepOriginalAudio = 0;
    ExportOriginalAudioInfo originalAudio{};
    uint8_t keyFrameOnly = 0;
    uint32_t keyFrameSkipNumber = 0;
    uint8_t audioOnly = 0;
};

// The ids of ExportSettings in the order Start hands them to a playback
// exporter.
inline constexpr std::array<int32_t, 14> kForwardedExportSettings = {
    MP_PROP_EXPORT_PLAYBACK_CONNECTION_TIMEOUT,
    MP_PROP_EXPORT_TRANSCODE_THREAD_COUNT,
    MP_PROP_EXPORT_PROCESS_VIDEO_FRAME_NOTIFY,
    MP_PROP_EXPORT_MAXIMUM_FILE_SIZE,
    MP_PROP_EXPORT_GET_STREAM_TIMEOUT,
    MP_PROP_EXPORT_MINIMUM_DISK_SPACE,
    MP_PROP_EXPORT_FORCE_TRANSCODE,
    MP_PROP_EXPORT_FORCE_TRANSCODE_WIDTH,
    MP_PROP_EXPORT_FORCE_TRANSCODE_HEIGHT,
    MP_PROP_EXPORT_KEEP_ORIGINAL_AUDIO,
    MP_PROP_EXPORT_ORIGINAL_AUDIO_INFO,
    MP_PROP_EXPORT_KEY_FRAME_ONLY,
    MP_PROP_EXPORT_KEY_FRAME_SKIP_NUMBER,
    MP_PROP_EXPORT_AUDIO_ONLY,
};

// The stored value of an ExportSettings id and its size; null for another id.
const void* ExportSettingData(const ExportSettings& settings, int32_t id, uint32_t* size) noexcept;

// SetValue of an ExportSettings id: ZCOM_E_INVALIDARG for null data or a size
// below the id's (nothing logged); else the setting's text is logged, the
// value stored (30004 at most INT64_MAX) and 0 returned. ZCOM_E_NOTSUPPORTED,
// nothing logged, for any other id: the caller logs its own failure line.
// The caller holds the lock that guards settings.
ZRESULT SetExportSetting(ExportSettings& settings, const CLogger1& log, int32_t id, const void* data, size_t size);
// GetValue of an ExportSettings id: 0 with the value copied; ZCOM_E_INVALIDARG
// for null data or a short buffer; ZCOM_E_NOTSUPPORTED for 30013 (write only)
// and any other id.
ZRESULT GetExportSetting(const ExportSettings& settings, int32_t id, void* data, size_t size);

// ------------------------------------------------------------ playback exporters

// The three playback exporters that serve the export source types.
enum class PlaybackExporterKind : int32_t {
    Orv = 0,            // 105, 2408-byte record, logger "exp.orv"
    OrvPro = 1,         // 205, 305, 405, 2408-byte record, logger "exp.pro"
    CenterAutonomy = 2, // 232, 332, 2736-byte record, logger "exp.auto"
};
inline constexpr int kPlaybackExporterKinds = 3;

// A playback exporter's creation function (0; ZCOM_E_POINTER for a null out;
// ZCOM_E_OUTOFMEMORY, or its fisheye failure) and its static source check
// (the record is at least its type's size; 0 or the failure code).
using PlaybackExporterCreateFn = ZRESULT (*)(IQMediaExporter** out);
using PlaybackExporterValidateFn = ZRESULT (*)(const void* record);

struct PlaybackExporterEntry {
    PlaybackExporterCreateFn create = nullptr;
    PlaybackExporterValidateFn validate = nullptr;
};

// The kind that serves an export source type; false for any other type.
bool PlaybackExporterKindOfType(int32_t type, PlaybackExporterKind* kind) noexcept;
// The record size of a supported export type (2408 or 2736); 0 otherwise.
uint32_t ExportSourceRecordSize(int32_t type) noexcept;

// The registered entry of a kind (both null until its exporter registered).
PlaybackExporterEntry GetPlaybackExporter(PlaybackExporterKind kind) noexcept;
// Sets the entry of a kind and returns the previous one. Registrations run
// while the library loads; tests may swap an entry while no exporter object
// is in use.
PlaybackExporterEntry SetPlaybackExporter(PlaybackExporterKind kind, PlaybackExporterEntry entry) noexcept;

// A playback exporter joins from its own .cpp file with
//     ZPLAYER_REGISTER_PLAYBACK_EXPORTER(PlaybackExporterKind::OrvPro,
//                                        &CreateORVProPlaybackExporter,
//                                        &CORVProPlaybackExporter::ValidateMediaSource);
class PlaybackExporterRegistrar {
public:
    PlaybackExporterRegistrar(PlaybackExporterKind kind, PlaybackExporterCreateFn create,
                              PlaybackExporterValidateFn validate) noexcept;
};

#define ZPLAYER_EXPORTER_CAT2(a, b) a##b
#define ZPLAYER_EXPORTER_CAT(a, b) ZPLAYER_EXPORTER_CAT2(a, b)
#define ZPLAYER_REGISTER_PLAYBACK_EXPORTER(kind, create, validate)                                                     \
    static const ::zplayer::PlaybackExporterRegistrar ZPLAYER_EXPORTER_CAT(s_zplayerExporterRegistrar_, __LINE__)(    \
        kind, create, validate)

// What Start answers when the playback exporter of a source type has not
// joined this build.
inline constexpr ZRESULT kPlaybackExporterUnavailable = ZCOM_E_CLASS_NOT_AVAILABLE;

// ------------------------------------------------------------ the object

class CMediaExporter : public zcom::CObjectRoot<zcom::CMultiThreadModel>,
                       public CLogger1,
                       public IQMediaExporter,
                       public IQPropertyStore,
                       public CZoltOGLFisheyeImpl<CMediaExporter>,
                       public IQMediaEvent {
public:
    ZCOM_BEGIN_INTERFACE_MAP(CMediaExporter)
    ZCOM_INTERFACE_ENTRY(IQMediaExporter)
    ZCOM_INTERFACE_ENTRY(IQPropertyStore)
    ZCOM_INTERFACE_ENTRY(IZFisheyeCtrl)
    ZCOM_INTERFACE_ENTRY(IQZoltFisheyeCtrl)
    ZCOM_INTERFACE_ENTRY(IQMediaEvent)
    ZCOM_END_INTERFACE_MAP()

    CMediaExporter();
    ~CMediaExporter();

    ZRESULT FinalConstruct();
    void FinalRelease();

    // IQMediaExporter
    ZRESULT SetEvent(IQUnknown* sink) override;
    bool IsMediaSourceTypeSupported(int32_t type) override;
    ZRESULT SetMediaSource(const void* record, size_t size) override;
    ZRESULT GetMediaSource(void* buffer, size_t* size) override;
    ZRESULT SetMediaFileInfo(const MediaFileInfo* info) override;
    const MediaFileInfo* GetMediaFileInfo() override;
    ZRESULT Start() override;
    void Stop() override;
    ZRESULT GetExportStatus(ExportStatusInfo* status) override;

    // IQPropertyStore
    ZRESULT SetValue(int32_t id, const void* data, uint32_t size) override;
    ZRESULT GetValue(int32_t id, void* data, uint32_t size) override;

    // IQMediaEvent: the inner exporter's events, passed on to the host's sink.
    ZRESULT OnEvent(IQUnknown* sender, uint32_t id, const void* data, uint64_t size) override;

private:
    // The stored source record and its size (0: none), under the lock.
    uint8_t* StoredSource() noexcept;
    size_t StoredSourceSize() const noexcept;
    // Steps 5 to 10 of Start on a freshly created inner exporter.
    ZRESULT ConfigureAndStart(IQMediaExporter* inner);
    void ReleaseInner(zcom::ComPtr<IQMediaExporter> inner);

    zcom::ComPtr<IQMediaEvent> m_sink;
    PlaybackMediaSourceInfo m_source{};             // types 105, 205, 305, 405
    CenterPlaybackMediaSourceInfo m_centerSource{}; // types 232, 332
    size_t m_sourceSize = 0;                        // 0, 2408 or 2736
    MediaFileInfo m_fileInfo{};
    ExportSettings m_settings;
    zcom::ComPtr<IQMediaExporter> m_inner;
};

} // namespace zplayer
