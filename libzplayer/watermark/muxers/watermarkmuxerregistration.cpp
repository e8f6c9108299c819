// The export media path (a folder below this one) creates watermarking
// writers through the creators registered here when the library loads.
#include "export/exportmediapath.h"
#include "watermark/muxers/watermarkmuxers.h"

namespace zplayer {
namespace {

// Adapts the AVI writer's Create to the signature the export path's registry calls. Create fills a
// shared pointer of the concrete class, which cannot bind to a reference to a base-class pointer,
// so a local one receives the writer first.
int32_t CreateMjpegAvi(const log4cplus::Logger& logger, uint32_t instance, int32_t sourceWidth, int32_t sourceHeight,
                       int32_t requestedWidth, int32_t requestedHeight, const MuxerFileSettings& settings,
                       MuxerFrameCallback callback, bool encode, const AudioSampleInfo& audio,
                       std::shared_ptr<IMediaFileMuxer>& muxer)
{
    std::shared_ptr<CWatermarkStdMJPEGAVIMuxer> created;
    const int32_t r = CWatermarkStdMJPEGAVIMuxer::Create(logger, instance, sourceWidth, sourceHeight, requestedWidth,
                                                         requestedHeight, settings, std::move(callback), encode,
                                                         audio, created);
    // Assigned whatever the result: Create resets its out-pointer before its first check and sets
    // it only on success, so after a failure the caller's pointer is null and an earlier writer in
    // it is let go.
    muxer = std::move(created);
    return r;
}

int32_t CreateH26xMp4(const log4cplus::Logger& logger, uint32_t instance, int32_t sourceWidth, int32_t sourceHeight,
                      int32_t requestedWidth, int32_t requestedHeight, const MuxerFileSettings& settings,
                      MuxerFrameCallback callback, bool encode, const AudioSampleInfo& audio,
                      std::shared_ptr<IMediaFileMuxer>& muxer)
{
    // The typed local serves the same conversion as in CreateMjpegAvi; the container and codec
    // checks stay in Create.
    std::shared_ptr<CWatermarkStdH26xMP4Muxer> created;
    const int32_t r = CWatermarkStdH26xMP4Muxer::Create(logger, instance, sourceWidth, sourceHeight, requestedWidth,
                                                        requestedHeight, settings, std::move(callback), encode, audio,
                                                        created);
    muxer = std::move(created);
    return r;
}

// The lambda runs as this constant is initialised at load time; the bool exists only to give that
// call a place at namespace scope.
const bool g_registered = [] {
    RegisterWatermarkMuxerCreator(WatermarkMuxerKind::MjpegAvi, &CreateMjpegAvi);
    RegisterWatermarkMuxerCreator(WatermarkMuxerKind::H26xMp4, &CreateH26xMp4);
    return true;
}();

} // namespace
} // namespace zplayer
