// The playback exporters' media path: the operations of CPlaybackExporterBase
// that decide and write what happens to each frame the export loop takes from
// the buffer. The work is CExportMediaPath's; the exporter answers its
// questions (the run's file record and settings, output names, the buffered
// audio and first GOP, the sink, the fisheye control) and keeps the per-file
// state it reports.
#include "export/exportmediapath.h"
#include "export/playbackexporterbase.h"

#include <zfisheye/zfisheye.h>

#include <mutex>

namespace zplayer {

// Adapter through which the media path reads the exporter. As a nested type it may use the
// exporter's protected and private members, so these need not become public. It keeps a plain
// reference: the exporter owns the host, and a counted reference back would keep the exporter
// alive.
struct CPlaybackExporterBase::MediaPathHost final : IExportMediaPathHost {
    explicit MediaPathHost(CPlaybackExporterBase& owner) : exporter(owner) {}

    const MediaFileInfo& MediaPathFileInfo() override { return exporter.RunFileInfo(); }
    // Built anew on each call from the run's copy of the settings, so a SetValue during the export
    // does not show here. The integer switches become bools by a test against 0: 1 and 2 both mean
    // on.
    ExportMediaPathSettings MediaPathSettings() override
    {
        const ExportSettings& r = exporter.RunSettings();
        ExportMediaPathSettings s;
        s.transcodeThreads = r.transcodeThreadCount;
        s.processVideoFrameNotify = r.processVideoFrameNotify != 0;
        s.forceTranscode = r.forceTranscode != 0;
        s.forceWidth = r.forceTranscodeWidth;
        s.forceHeight = r.forceTranscodeHeight;
        s.keepOriginalAudio = r.keepOriginalAudio != 0;
        s.originalAudio = r.originalAudio;
        return s;
    }
    // Not a plain query: MakeOutputFilePath also stores the path in current_output_path_, which
    // the status record then reports.
    std::string MediaPathOutputPath(int32_t fileFormat) override { return exporter.MakeOutputFilePath(fileFormat); }
    AudioSampleInfo MediaPathAudioSampleInfo() override { return exporter.get_audio_sample_info(); }
    // Returns false when the buffer has no audio to describe, where MediaPathAudioSampleInfo
    // answers with the default format instead; this is the one to ask when that difference
    // matters.
    bool MediaPathRecordedAudio(AudioSampleInfo* audio) override
    {
        return exporter.FrameBuffer().FirstAudioInfo(&audio->sampleRate, &audio->bitsPerSample, &audio->channels);
    }
    std::vector<int64_t> MediaPathFirstGopVideoTimes() override { return exporter.FrameBuffer().ReadingGopVideoTimes(); }
    std::string MediaPathTimeText(int64_t timeMs) override { return exporter.FormatTime(timeMs); }
    bool MediaPathHasSink() override { return exporter.HasEventSink(); }
    void MediaPathFireEvent(uint32_t id, void* payload) override { exporter.FireEvent(id, payload); }
    // The casts here and below add no reference, so the receiver must not release the pointer.
    IZFisheyeCtrl* MediaPathFisheyeCtrl() override { return static_cast<IZFisheyeCtrl*>(&exporter); }
    IQZoltFisheyeCtrl* MediaPathFisheyeLens() override { return static_cast<IQZoltFisheyeCtrl*>(&exporter); }
    ZRESULT MediaPathDewarpedSize(uint32_t* width, uint32_t* height) override
    {
        // The lock is held over both the null test and the call, so that a change of camera made
        // under it cannot fall between them. Without a camera the result is kFisheyeNoState and
        // width and height stay as the caller set them.
        std::lock_guard lock(exporter.FisheyeLock());
        return exporter.m_camera ? exporter.m_camera->GetDewarpedSize(width, height) : kFisheyeNoState;
    }

    CPlaybackExporterBase& exporter;
};

CExportMediaPath& CPlaybackExporterBase::MediaPath()
{
    // Made on first use and then kept, also across exports. No lock is taken here, so two threads
    // must not make the first call together; the operations below belong to the export thread.
    if (!media_path_) {
        // The host comes first because the media path is constructed on it. The member order in
        // the class matters as well: media_path_ is declared after media_path_host_ and so is
        // destroyed before it.
        media_path_host_ = std::make_shared<MediaPathHost>(*this);
        // The renderer goes in as null when its construction failed, so the media path is not
        // handed one that did not initialise.
        const ExportMediaPathState state{media_file_muxer_, transcode_video_, transcode_audio_,   fisheye_active_,
                                         last_video_frame_, last_audio_frame_, last_frame_,
                                         ZSUCCEEDED(renderer_result_) ? &renderer_ : nullptr};
        media_path_ = std::make_shared<CExportMediaPath>(*media_path_host_, *this, state);
    }
    return *media_path_;
}

bool CPlaybackExporterBase::IsVideoFormatChanged(const MediaFrameInfo& frame)
{
    return MediaPath().IsVideoFormatChanged(frame);
}

void CPlaybackExporterBase::CloseMediaFileMuxer()
{
    MediaPath().CloseMediaFileMuxer();
}

ZRESULT CPlaybackExporterBase::CreateMuxerForVideoFrame(const MediaFrame& frame)
{
    return MediaPath().CreateMuxerForVideoFrame(frame);
}

ZRESULT CPlaybackExporterBase::CreateStdMuxer(const MediaFrame& frame, int32_t codecId)
{
    return MediaPath().CreateStdMuxer(frame, codecId);
}

ZRESULT CPlaybackExporterBase::CreateWatermarkMJPEGAVIMuxer(const MediaFrame& frame, int32_t codecId)
{
    return MediaPath().CreateWatermarkMJPEGAVIMuxer(frame, codecId);
}

ZRESULT CPlaybackExporterBase::CreateWatermarkH26xMP4Muxer(const MediaFrame& frame, int32_t codecId)
{
    return MediaPath().CreateWatermarkH26xMP4Muxer(frame, codecId);
}

ZRESULT CPlaybackExporterBase::CreateStdFisheyeMuxer(int32_t codecId, int32_t width, int32_t height)
{
    return MediaPath().CreateStdFisheyeMuxer(codecId, width, height);
}

ZRESULT CPlaybackExporterBase::CreateWatermarkFisheyeMJPEGAVIMuxer(int32_t codecId, int32_t width, int32_t height)
{
    return MediaPath().CreateWatermarkFisheyeMJPEGAVIMuxer(codecId, width, height);
}

ZRESULT CPlaybackExporterBase::CreateWatermarkFisheyeH26xMP4Muxer(int32_t codecId, int32_t width, int32_t height)
{
    return MediaPath().CreateWatermarkFisheyeH26xMP4Muxer(codecId, width, height);
}

// Reached through mux_video_func_, whose lambda makes a virtual call, so an override in a derived
// class is the one that runs.
ZRESULT CPlaybackExporterBase::MuxStdVideo(const MediaFrame& frame, int64_t outputTimeMs)
{
    return MediaPath().MuxStdVideo(frame, outputTimeMs);
}

ZRESULT CPlaybackExporterBase::MuxStdAudio(const MediaFrame& frame)
{
    return MediaPath().MuxStdAudio(frame);
}

ZRESULT CPlaybackExporterBase::CreateOvxMuxerForVideoFrame(const MediaFrame& frame)
{
    return MediaPath().CreateOvxMuxerForVideoFrame(frame);
}

ZRESULT CPlaybackExporterBase::CreateOvxMuxer(uint32_t fourcc, int32_t width, int32_t height)
{
    return MediaPath().CreateOvxMuxer(fourcc, width, height);
}

ZRESULT CPlaybackExporterBase::MuxOvxVideo(const MediaFrame& frame, int64_t outputTimeMs)
{
    return MediaPath().MuxOvxVideo(frame, outputTimeMs);
}

ZRESULT CPlaybackExporterBase::MuxOvxAudio(const MediaFrame& frame)
{
    return MediaPath().MuxOvxAudio(frame);
}

void CPlaybackExporterBase::NotifyProcessVideoFrame(AVFrame* picture)
{
    MediaPath().NotifyProcessVideoFrame(picture);
}

ZRESULT CPlaybackExporterBase::SetupFisheyeRenderer(int32_t mountType, int32_t viewType, int32_t width, int32_t height)
{
    return MediaPath().SetupFisheyeRenderer(mountType, viewType, width, height);
}

} // namespace zplayer
