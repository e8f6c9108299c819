// CPlaybackExporterBase: what the three server playback exporters share. It
// implements IQMediaExporter except the source record (the derived class
// keeps its own), the export settings of the property store, the fisheye
// control interfaces, the export thread (PrepareExport, the derived
// ExportLoop, FinishExport), the GOP buffer that the control session's
// stream fills, the export events and the export status.
//
// The derived class supplies the source record (IsMediaSourceTypeSupported,
// SetMediaSource, GetMediaSource), refuses Start without one (its own
// create_export_thread), and the export loop. The media path (writer choice,
// decoding, encoding, dewarping and writing of frames) is in its own source
// file; its operations are virtual members of this class.
//
// Threads: the caller's thread runs the IQMediaExporter and property-store
// operations; the export thread runs RunExport and fires every event; the
// control session's thread delivers GOPs and session events through
// zplay::IPlaybackStreamEvent. The object lock (recursive) guards the sink,
// the stored records, the settings, the status record and the thread
// handle. The stop flag and the session result are atomics: the caller's
// thread and the control session write them while the loop reads them.
//
// Settings and the output-file record are taken once per export at Start:
// the export thread reads its own copies (RunSettings, RunFileInfo), so a
// later SetValue or SetMediaFileInfo changes the next export only.
#pragma once

#include "core/utils/log_utils.h"
#include "export/mediaexporter.h"
#include "export/mediafilemuxer.h"
#include "fisheye/fisheyectrlimpl.h"
#include "fisheye/fisheyerenderer.h"
#include "playback/gopexportbuffer.h"
#include "playback/playbackstreamevent.h"
#include "playbackclient/mediatexts.h"
#include "player/mediaframe.h"

#include <zcom/zcom_ext.h>
#include <zcom/zcom_object.h>
#include <zplayer/exporterinterfaces.h>
#include <zplayer/playerframeinfo.h>
#include <zplayer/propertystore.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

extern "C" {
struct AVFrame;
}

namespace zplayer {

// The GOP buffer's byte limit; it takes a GOP while it holds less than this
// or fewer than 10 GOPs.
inline constexpr uint64_t kExportBufferByteLimit = 33554432;

// Audio description when the buffer has no audio to describe.
inline constexpr AudioSampleInfo kDefaultExportAudio{8000, 8, 1};

// The configuration switch that hands every buffered GOP to the frame dumper.
inline constexpr const char* kExportDumpFrameKey = "exp.dump_frame";

// Thread name of an export, with the logger's instance number.
inline constexpr const char* kExportThreadNameFormat = "pb export ({})";

// Output file name of split index n > 0: base name, n, extension.
std::string MakeSplitFileName(const std::string& baseName, uint32_t splitIndex, const std::string& extension);
// ".avi", ".mp4", ".ovx" for file formats 2, 3, 4; empty for any other.
const char* ExportFileExtension(int32_t fileFormat) noexcept;
// Folder of the record ("/" added unless it is empty or ends with "/" or
// "\"), then the base name with the extension, "_%03d" before it from split
// index 1 on.
std::string MakeExportOutputPath(const MediaFileInfo& info, uint32_t splitIndex, int32_t fileFormat);

class CPlaybackExporterBase : public zcom::CObjectRoot<zcom::CMultiThreadModel>,
                              public IQMediaExporter,
                              public IQPropertyStore,
                              public CLogger1,
                              public CZoltOGLFisheyeImpl<CPlaybackExporterBase>,
                              public zplay::IPlaybackStreamEvent {
public:
    ZCOM_BEGIN_INTERFACE_MAP(CPlaybackExporterBase)
    ZCOM_INTERFACE_ENTRY(IQMediaExporter)
    ZCOM_INTERFACE_ENTRY(IQPropertyStore)
    ZCOM_INTERFACE_ENTRY(IZFisheyeCtrl)
    ZCOM_INTERFACE_ENTRY(IQZoltFisheyeCtrl)
    ZCOM_END_INTERFACE_MAP()

    // Process-wide instance numbers: the logger's id, the export thread's
    // name and property 30001.
    static uint32_t NextInstanceNumber() noexcept;

    // Object creation (zcom shells): the fisheye interfaces are set up and
    // the export renderer's construction result tested; either failure
    // ("Failed to initialize zolt fisheye: 0x%08x") ends the creation.
    ZRESULT FinalConstruct();
    // Releases the sink and the fisheye state. The owner must have called
    // Stop: an export thread that still runs keeps the object alive (it holds
    // a reference), so this only runs once it has ended.
    void FinalRelease();

    // ---------------------------------------------------------------- IQMediaExporter
    // (in slot order; QueryInterface, AddRef and Release are the shell's)
    ZRESULT SetEvent(IQUnknown* sink) override;
    bool IsMediaSourceTypeSupported(int32_t type) override = 0; // derived
    ZRESULT SetMediaSource(const void* record, size_t size) override = 0; // derived
    ZRESULT GetMediaSource(void* buffer, size_t* size) override = 0; // derived
    ZRESULT SetMediaFileInfo(const MediaFileInfo* info) override;
    const MediaFileInfo* GetMediaFileInfo() override;
    ZRESULT Start() override;
    // Sets the stop flag and joins the export thread. On the export thread
    // itself (an event sink calling Stop from OnEvent) the join would wait
    // for the caller: there the flag is set, the join refused and logged, and
    // the owner's next Stop joins.
    void Stop() override;
    // The 600-byte status record; 0 (ZCOM_E_POINTER for a null status).
    ZRESULT GetExportStatus(ExportStatusInfo* status) override;

    // ---------------------------------------------------------------- the export thread
    // Called by Start under the lock: 1 when a thread exists (it may have
    // ended; Stop joins it), 0xD1000008 when none can be started, else 0.
    // The derived class refuses an empty source record first.
    virtual ZRESULT create_export_thread();
    // The thread body: PrepareExport, ExportLoop, FinishExport.
    virtual void RunExport();
    // Session result 0, buffer emptied, the media path bound by file format.
    virtual void PrepareExport();
    // Reads the buffer, feeds the media path, fires progress, completion and
    // errors; ends when the stop flag is set or by itself.
    virtual void ExportLoop() = 0;
    // Buffer emptied, file closed, per-export state and status reset, the
    // media path unbound.
    virtual void FinishExport();

    // ---------------------------------------------------------------- media path
    // Defined in the media path's source file (see the block of state near
    // the end of the class).
    virtual bool IsVideoFormatChanged(const MediaFrameInfo& frame);
    virtual void CloseMediaFileMuxer();
    virtual ZRESULT CreateMuxerForVideoFrame(const MediaFrame& frame);
    virtual ZRESULT CreateStdMuxer(const MediaFrame& frame, int32_t codecId);
    virtual ZRESULT CreateWatermarkMJPEGAVIMuxer(const MediaFrame& frame, int32_t codecId);
    virtual ZRESULT CreateWatermarkH26xMP4Muxer(const MediaFrame& frame, int32_t codecId);
    virtual ZRESULT CreateStdFisheyeMuxer(int32_t codecId, int32_t width, int32_t height);
    virtual ZRESULT CreateWatermarkFisheyeMJPEGAVIMuxer(int32_t codecId, int32_t width, int32_t height);
    virtual ZRESULT CreateWatermarkFisheyeH26xMP4Muxer(int32_t codecId, int32_t width, int32_t height);
    virtual ZRESULT MuxStdVideo(const MediaFrame& frame, int64_t outputTimeMs);
    virtual ZRESULT MuxStdAudio(const MediaFrame& frame);
    virtual ZRESULT CreateOvxMuxerForVideoFrame(const MediaFrame& frame);
    virtual ZRESULT CreateOvxMuxer(uint32_t fourcc, int32_t width, int32_t height);
    virtual ZRESULT MuxOvxVideo(const MediaFrame& frame, int64_t outputTimeMs);
    // frame: as stored, its frame header in front.
    virtual ZRESULT MuxOvxAudio(const MediaFrame& frame);

    // ---------------------------------------------------------------- status and names
    // Path, writer size and bytes, the frame's first 68 bytes, the flags.
    virtual void UpdateExportStatus(const MediaFrameInfo& frame);
    // Folder of the run's file record ("/" added unless it ends with "/" or
    // "\"), the base name, "_%03d" from the second file of an export on, and
    // the extension of the file format.
    virtual std::string MakeOutputFilePath(int32_t fileFormat);

    // ---------------------------------------------------------------- media path
    // Event 2102 with the decoded picture (the sink may draw into it).
    virtual void NotifyProcessVideoFrame(AVFrame* picture);
    // Configures the export renderer (media path's source file).
    ZRESULT SetupFisheyeRenderer(int32_t mountType, int32_t viewType, int32_t width, int32_t height);

    // ---------------------------------------------------------------- IQPropertyStore
    // Settings ids 20201, 30002-30006, 30009-30016 as the exporter object;
    // GetValue 30001: the instance number. Other ids: 0xD100000A, logged.
    ZRESULT SetValue(int32_t id, const void* data, uint32_t size) override;
    ZRESULT GetValue(int32_t id, void* data, uint32_t size) override;

    // ---------------------------------------------------------------- IPlaybackStreamEvent
    // Buffering: 0 keep buffering, 1 stop buffering (full, or the newest GOP
    // reached the range end), 0xD1040200 empty frame, 0xD1040202 unknown
    // fourcc, 0xD1040203 a GOP the buffer cannot take.
    int32_t OnGOPFrame(const wendix::GOPHeaderInfo& header, const uint8_t* payload) override;
    // Frame forms the exporters do not ask for: accepted and dropped.
    int32_t OnMediaFrame(const wendix::FrameHeader& header, const uint8_t* payload) override;
    int32_t OnGOPv2Frame(const wendix::GOPHeaderInfoV2& header, const uint8_t* payload) override;
    // Records the session result of an end of stream (0xD1040401), a
    // get-stream timeout (0xD1040402) or a refused login (0xD1040400).
    void OnSessionEvent(void* sender, uint64_t fetch, int32_t id, const void* data) override;

    ~CPlaybackExporterBase() override;

protected:
    // loggerName: "exp.orv", "exp.pro" or "exp.auto". Builds the export
    // renderer and reads the dump-frame switch.
    explicit CPlaybackExporterBase(const char* loggerName);

    // ---------------------------------------------------------------- for the export loop
    // The free space the caller may use on the output folder's volume is at
    // or below setting 30006 (false when it cannot be read).
    bool IsDiskSpaceLow();
    // Audio of the first buffered GOP; {8000, 8, 1} when there is none.
    AudioSampleInfo get_audio_sample_info();
    void FireCreateFile(bool videoReencoded, bool audioReencoded); // 2101
    void FireUnsupportedFormat(const MediaFrameInfo& frame);       // 19
    void FireProgress(int32_t percent, int64_t timeMs);            // 2103
    void FireComplete(int64_t timeMs);                             // 2104
    void FireError(int32_t code);                                  // 2100
    // Any event: the sink is referenced under the lock and called outside
    // it, with this exporter as sender and size 0. False without a sink.
    bool FireEvent(uint32_t id, const void* payload);
    bool HasEventSink();

    // The derived class's source: the range (ms since 1970) and the type,
    // whose time texts the log lines then use.
    void SetExportRange(int64_t startMs, int64_t endMs, int32_t sourceType);
    int64_t RangeStartMs() const noexcept { return range_start_ms_.load(); }
    int64_t RangeEndMs() const noexcept { return range_end_ms_.load(); }
    std::string FormatTime(int64_t ms) const;

    // The loop's view of the stop flag and of the session.
    std::atomic<bool>& StopFlag() noexcept { return stop_; }
    bool StopRequested() const noexcept { return stop_.load(); }
    void RequestStop() noexcept { stop_.store(true); }
    int32_t SessionResult() const noexcept { return session_result_.load(); }

    CGOPExportBuffer& FrameBuffer() noexcept { return frame_buffer_; }
    // The settings and file record of the running export (export thread).
    const ExportSettings& RunSettings() const noexcept { return run_settings_; }
    const MediaFileInfo& RunFileInfo() const noexcept { return run_file_info_; }
    bool DumpFrames() const noexcept { return dump_frame_; }

    // The export renderer (20.103 dewarps through it) and its construction
    // result.
    CZoltFisheyeRenderer& ExportRenderer() noexcept { return renderer_; }
    ZRESULT ExportRendererResult() const noexcept { return renderer_result_; }

    // Media-path operations bound by PrepareExport for the run's file format.
    std::function<ZRESULT(const MediaFrame&)> create_media_file_muxer_func_;
    std::function<ZRESULT(const MediaFrame&, int64_t)> mux_video_func_;
    std::function<ZRESULT(const MediaFrame&)> mux_audio_func_;

    // Per-export naming and progress (export thread). The loop raises the
    // split index each time create_media_file_muxer_func_ created a file.
    uint32_t split_index_ = 0;
    std::string current_output_path_;
    int32_t last_progress_percent_ = -1;

    // ---------------------------------------------------------------- media path state
    // Written by the media path on the export thread; the base reads them for
    // the status record, event 2101 and FinishExport. Reset by
    // CloseMediaFileMuxer.
    std::shared_ptr<IMediaFileMuxer> media_file_muxer_;
    bool transcode_video_ = true;
    bool transcode_audio_ = true;
    bool fisheye_active_ = false;
    MediaFrameInfo last_video_frame_;
    MediaFrameInfo last_audio_frame_;
    MediaFrameInfo last_frame_;
    // The media path adds its own members (decoders, renderer sizes, ...)
    // here, below this line, and nowhere else in the class.
    // The media path's decoders, renderer sizes and time carrying live in
    // CExportMediaPath, made on first use; it answers its questions through
    // MediaPathHost (both in the media path's source file).
    struct MediaPathHost;
    std::shared_ptr<MediaPathHost> media_path_host_;
    std::shared_ptr<class CExportMediaPath> media_path_;
    CExportMediaPath& MediaPath();
    // ---------------------------------------------------------------- end of media path state

private:
    // Clears the three frame descriptions.
    void ForgetFrameDescriptions();
    // True on the export thread (event callbacks run there).
    bool OnExportThread() const noexcept;

    zcom::ComPtr<IQMediaEvent> sink_;
    MediaFileInfo file_info_{};
    ExportSettings settings_;
    MediaFileInfo run_file_info_{};
    ExportSettings run_settings_;
    ExportStatusInfo status_{};

    std::atomic<bool> stop_{true};
    std::atomic<int32_t> session_result_{0};
    std::thread thread_;
    // Set while the export thread runs its body.
    std::atomic<std::thread::id> export_thread_id_{};
    // Held by Stop while it joins and by Start, so that a new export never
    // starts while the previous one is still finishing.
    std::mutex join_mutex_;

    std::atomic<int64_t> range_start_ms_{0};
    std::atomic<int64_t> range_end_ms_{0};
    std::atomic<zplay::TimeToTextFn> time_formatter_{&zplay::FormatLocalTime};

    CGOPExportBuffer frame_buffer_;
    zcom_ext::CComObjectStackEx<CZoltFisheyeRenderer> renderer_;
    ZRESULT renderer_result_ = ZCOM_S_OK;
    bool dump_frame_ = false;
};

// The shape of the three playback exporters' creation functions: a new T
// (derived from CPlaybackExporterBase, default-constructible) in its heap
// shell through *out. 0; 0xD1000005 for a null out; 0xD1000002 without
// memory; the fisheye failure of FinalConstruct.
template <class T> ZRESULT CreatePlaybackExporter(IQMediaExporter** out) noexcept
{
    static_assert(std::is_base_of_v<CPlaybackExporterBase, T>);
    if (!out)
        return ZCOM_E_POINTER;
    *out = nullptr;
    return zcom_ext::CreateComObject<T>(&IID_IQMediaExporter, reinterpret_cast<void**>(out));
}

} // namespace zplayer
