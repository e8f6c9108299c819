// The media path of a playback export: what happens to each frame the export
// loop takes from its buffer. It picks and creates the file writer for the
// first video frame of a file (standard, watermarking, dewarping or the
// recording-file writer), decides whether video and audio are copied or
// decoded and encoded again, decodes, dewarps and hands pictures to the
// caller's drawing event (2102), and writes packets or pictures.
//
// Every decoded picture and audio block is written with its own time, which
// travels through the decoder with the packet (B-frames and frame threads
// reorder and delay pictures), and closing a file first drains the decoders
// into the writer, so no picture of the file's tail is lost.
//
// The exporter owns one CExportMediaPath and answers its host questions
// (settings, output names, the sink, the fisheye control). Used on the
// export thread only.
#pragma once

#include "export/mediafilemuxer.h"
#include "export/stdmediafilemuxer.h"
#include "fisheye/fisheyerenderer.h"
#include "player/codec/ffmpeg_codec.h"
#include "player/mediaframe.h"

#include "core/utils/log_utils.h"

#include <zcom/zcom_ext.h>
#include <zplayer/exporterinterfaces.h>
#include <zplayer/fisheyeinterfaces.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct AVFrame;
struct AVPacket;

namespace zplayer {

// The export settings the media path reads (property ids in brackets).
struct ExportMediaPathSettings {
    uint32_t transcodeThreads = 1;         // 30002
    bool processVideoFrameNotify = false;  // 30003
    bool forceTranscode = false;           // 30009
    uint32_t forceWidth = 0;               // 30010
    uint32_t forceHeight = 0;              // 30011
    bool keepOriginalAudio = false;        // 30012
    ExportOriginalAudioInfo originalAudio{}; // 30013
};

// What the media path asks of its exporter.
class IExportMediaPathHost {
public:
    virtual const MediaFileInfo& MediaPathFileInfo() = 0;
    virtual ExportMediaPathSettings MediaPathSettings() = 0;
    // Path of the next output file for a file format (2 ".avi", 3 ".mp4",
    // 4 ".ovx", else no extension).
    virtual std::string MediaPathOutputPath(int32_t fileFormat) = 0;
    // Audio description of the buffered stream.
    virtual AudioSampleInfo MediaPathAudioSampleInfo() = 0;
    // The audio description the recording itself carries (its first
    // buffered GOP); false when that GOP has no audio.
    virtual bool MediaPathRecordedAudio(AudioSampleInfo* audio) = 0;
    // Times of the video frames of the first buffered GOP, in the order they
    // come (empty when unknown): a copy of a stream whose times go back
    // would put its B-frames out of place, so it is re-encoded.
    virtual std::vector<int64_t> MediaPathFirstGopVideoTimes() = 0;
    // A frame time as the exporter's log lines show it.
    virtual std::string MediaPathTimeText(int64_t timeMs) = 0;
    virtual bool MediaPathHasSink() = 0;
    // Event to the sink on the export thread (2102, 2105); the sink may
    // change the payload.
    virtual void MediaPathFireEvent(uint32_t id, void* payload) = 0;
    // The exporter's own fisheye control and dewarp object (null: none).
    virtual IZFisheyeCtrl* MediaPathFisheyeCtrl() = 0;
    virtual IQZoltFisheyeCtrl* MediaPathFisheyeLens() = 0;
    // The dewarp object's suggested output size for its current input.
    virtual ZRESULT MediaPathDewarpedSize(uint32_t* width, uint32_t* height) = 0;

protected:
    ~IExportMediaPathHost() = default;
};

// Writer settings for the first video frame (libavcodec codec id) of a file:
// automatic file format picks AVI with MJPEG (and mu-law) for MJPEG and
// MxPEG sources, MP4 with the source's codec (and AAC) for MPEG-4, H.264,
// HEVC and AV1, nothing for other sources; AVI and MP4 take the record's own
// video and audio formats. The path is left empty.
MuxerFileSettings BuildExportMuxerSettings(const MediaFileInfo& info, int32_t codecId);

// Output size of a dewarped export from the dewarp object's suggestion (0:
// none, 200 x 200 then): scaled so that the longer side is 3000, each side
// limited to 3000 and rounded up to a multiple of 32.
VideoSize FisheyeExportOutputSize(uint32_t suggestedWidth, uint32_t suggestedHeight);

// Samples in one copied audio packet: 1024 for AAC, else bytes x 8 / (bits
// per sample x channels); 0 when the server gave no bits or no channels.
int32_t ExportAudioPacketSamples(int32_t codecId, int32_t bytes, int32_t bitsPerSample, int32_t channels);

// The codec's parameter sets in a key frame's Annex B payload (H.264 SPS and
// PPS; HEVC VPS, SPS and PPS), each behind a four-byte start code; empty for
// other codecs. Three- and four-byte start codes both end a unit (cameras
// commonly use three-byte ones after the parameter sets).
std::vector<uint8_t> ExportParameterSets(int32_t codecId, const uint8_t* data, int32_t size);

// The watermarking writers live in a folder above this one; they register
// their creation functions here at load time. Same arguments as
// CStdMediaFileMuxer::Create without the codec configuration bytes.
using WatermarkMuxerCreateFunc = int32_t (*)(const log4cplus::Logger& logger, uint32_t instance, int32_t sourceWidth,
                                             int32_t sourceHeight, int32_t requestedWidth, int32_t requestedHeight,
                                             const MuxerFileSettings& settings, MuxerFrameCallback callback,
                                             bool encode, const AudioSampleInfo& audio,
                                             std::shared_ptr<IMediaFileMuxer>& muxer);
enum class WatermarkMuxerKind { MjpegAvi, H26xMp4 };
void RegisterWatermarkMuxerCreator(WatermarkMuxerKind kind, WatermarkMuxerCreateFunc create);
WatermarkMuxerCreateFunc GetWatermarkMuxerCreator(WatermarkMuxerKind kind);

// The per-file state the exporter keeps and reports (status record, event
// 2101): the media path works on it in place. The renderer may be null (no
// dewarping).
struct ExportMediaPathState {
    std::shared_ptr<IMediaFileMuxer>& muxer;
    bool& transcodeVideo;
    bool& transcodeAudio;
    bool& fisheyeActive;
    MediaFrameInfo& lastVideo;
    MediaFrameInfo& lastAudio;
    MediaFrameInfo& lastFrame;
    CZoltFisheyeRenderer* renderer;
};

// That state owned by the caller, for a media path outside an exporter.
struct ExportMediaPathOwnState {
    ExportMediaPathOwnState() : renderer(std::make_unique<zcom_ext::CComObjectStackEx<CZoltFisheyeRenderer>>()) {}
    ExportMediaPathState Refs()
    {
        return {muxer, transcodeVideo, transcodeAudio, fisheyeActive, lastVideo, lastAudio, lastFrame,
                renderer.get()};
    }
    std::shared_ptr<IMediaFileMuxer> muxer;
    bool transcodeVideo = true;
    bool transcodeAudio = true;
    bool fisheyeActive = false;
    MediaFrameInfo lastVideo;
    MediaFrameInfo lastAudio;
    MediaFrameInfo lastFrame;
    std::unique_ptr<zcom_ext::CComObjectStackEx<CZoltFisheyeRenderer>> renderer;
};

class CExportMediaPath {
public:
    CExportMediaPath(IExportMediaPathHost& host, const CLogger1& log, const ExportMediaPathState& state);
    // Frees the decoders; a file still open is the owner's to finish.
    ~CExportMediaPath();
    CExportMediaPath(const CExportMediaPath&) = delete;
    CExportMediaPath& operator=(const CExportMediaPath&) = delete;

    // The export renderer's construction result (libzfisheye loaded, its
    // output frame allocated).
    ZRESULT FisheyeRendererInitResult() const;

    // ---- the exporter's media-path operations
    bool IsVideoFormatChanged(const MediaFrameInfo& frame);
    // Drains the decoders into the open writer, then finishes the file and
    // resets the per-file state.
    void CloseMediaFileMuxer();
    int32_t CreateMuxerForVideoFrame(const MediaFrame& frame);
    int32_t CreateStdMuxer(const MediaFrame& frame, int32_t codecId);
    int32_t CreateWatermarkMJPEGAVIMuxer(const MediaFrame& frame, int32_t codecId);
    int32_t CreateWatermarkH26xMP4Muxer(const MediaFrame& frame, int32_t codecId);
    int32_t CreateStdFisheyeMuxer(int32_t codecId, int32_t width, int32_t height);
    int32_t CreateWatermarkFisheyeMJPEGAVIMuxer(int32_t codecId, int32_t width, int32_t height);
    int32_t CreateWatermarkFisheyeH26xMP4Muxer(int32_t codecId, int32_t width, int32_t height);
    // 0: written; 1: nothing written (no picture yet, no audio wanted); else
    // the failure.
    int32_t MuxStdVideo(const MediaFrame& frame, int64_t outputTimeMs);
    int32_t MuxStdAudio(const MediaFrame& frame);
    int32_t CreateOvxMuxerForVideoFrame(const MediaFrame& frame);
    int32_t CreateOvxMuxer(uint32_t fourcc, int32_t width, int32_t height);
    int32_t MuxOvxVideo(const MediaFrame& frame, int64_t outputTimeMs);
    // frame: as stored, its 56-byte frame header in front.
    int32_t MuxOvxAudio(const MediaFrame& frame);
    void NotifyProcessVideoFrame(AVFrame* picture);
    ZRESULT SetupFisheyeRenderer(int32_t mountType, int32_t viewType, int32_t width, int32_t height);

    // ---- state the exporter reports
    const std::shared_ptr<IMediaFileMuxer>& Muxer() const { return m_muxer; }
    bool TranscodeVideo() const { return m_transcodeVideo; }
    bool TranscodeAudio() const { return m_transcodeAudio; }
    bool FisheyeActive() const { return m_fisheyeActive; }
    const MediaFrameInfo& LastVideoFrame() const { return m_lastVideo; }
    const MediaFrameInfo& LastAudioFrame() const { return m_lastAudio; }
    const MediaFrameInfo& LastFrame() const { return m_lastFrame; }
    void ForgetFrames();

private:
    struct VideoDecision {
        bool transcode = true;
        uint32_t threads = 1;
    };
    MuxerFrameCallback FrameCallback(const ExportMediaPathSettings& s);
    VideoDecision DecideVideo(const MuxerFileSettings& settings, const MediaFrameInfo& frame,
                              const ExportMediaPathSettings& s, bool haveCallback) const;
    VideoSize RequestedSize(const MediaFrameInfo& frame, const ExportMediaPathSettings& s) const;
    int32_t CreateWatermarkMuxer(WatermarkMuxerKind kind, const char* what, const char* invalidText,
                                 const MediaFrame* frame, int32_t codecId, int32_t width, int32_t height,
                                 bool fisheye);
    // Writes one decoded picture (dewarped first when the file is) with its
    // own time.
    int32_t WritePicture(AVFrame* picture);
    int32_t WriteAudioBlock(AVFrame* block, int64_t fallbackMs, const char* what);
    int32_t DecodeAudio(const MediaFrameInfo& info, const uint8_t* payload, int32_t size, const char* initText,
                        const char* writeText);
    // The payload of a frame (after its extension) as a packet stamped with
    // `timeMs`; false when the frame holds no such bytes.
    bool PreparePacket(const MediaFrame& frame, int32_t skip, int64_t timeMs);
    void CloseVideoDecoder();
    void CloseAudioDecoder();

    IExportMediaPathHost& m_host;
    CLogger1 m_log;
    std::shared_ptr<IMediaFileMuxer>& m_muxer;
    bool& m_transcodeVideo;
    bool& m_transcodeAudio;
    bool& m_fisheyeActive;
    MediaFrameInfo& m_lastVideo;
    MediaFrameInfo& m_lastAudio;
    MediaFrameInfo& m_lastFrame;
    CZoltFisheyeRenderer* m_renderer;
    ffmpeg::VideoDecoderContext m_videoDecoder;
    ffmpeg::AudioDecoderContext m_audioDecoder;
    VideoSize m_rendererOutput;
    // Input size last given to the exporter's own dewarp object.
    VideoSize m_dewarpInput;
    AVPacket* m_packet = nullptr;
    // The writer of the current file calls the drawing callback (2102). It
    // does so only for pictures of its output size and encoder format, so
    // pictures of another size (a preset, a dewarped picture) are converted
    // here first: every picture reaches the caller's drawing.
    bool m_drawing = false;
    ffmpeg::SharedAVFrame m_drawPicture;
    SwsContext* m_drawScaler = nullptr;
    // Time of the packet last sent to the video decoder: a picture that
    // comes out without one of its own takes it.
    int64_t m_lastVideoTime = 0;
    // Times of the packets sent to the video decoder whose pictures have not
    // come out yet. While the sent times rise (a server that numbers its
    // frames in decoding order, or the buffer's evened times), the pictures,
    // which come out in presentation order, take them smallest first; once a
    // sent time went back (real presentation times), each picture keeps the
    // time it carried through the decoder.
    std::multiset<int64_t> m_pendingVideoTimes;
    bool m_videoTimesGoBack = false;
    int64_t m_lastSentVideoTime = INT64_MIN;
    // Time for a picture that came out of the video decoder.
    int64_t TakePictureTime(const AVFrame* picture);
};

} // namespace zplayer
