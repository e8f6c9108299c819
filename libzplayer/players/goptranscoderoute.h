// Frame transcoding of the first-generation GOP players' decoder thread: the
// transcoding client's decoder-thread mix-in (transcode/zframe_transcode.h)
// as the thread's second road for video frames (playback/gopvideoroute.h).
// While transcoding is on the thread sends its video frames to the service
// and decodes the re-encoded frames that come back; audio stays direct. The
// switch takes effect at the next group of pictures, at once on a seek,
// backward play or key-frame play.
#pragma once

#include "playback/gopplaybackplayer2.h"
#include "playback/gopvideoroute.h"
#include "transcode/zframe_transcode.h"

#include <memory>

namespace zplayer {

class CGOPTranscodeRoute final : public mts::CZFrameTranscodeImpl,
                                 public mts::IZFrameTranscodeHost,
                                 public IGOPVideoRoute,
                                 public std::enable_shared_from_this<CGOPTranscodeRoute> {
public:
    // The thread outlives the route's transcoder: Leave() joins it.
    CGOPTranscodeRoute(CGOPv2PlaybackDecoderThread& thread, CMediaStreamPlayerBase& player);
    ~CGOPTranscodeRoute() override;

    int Choose(bool hasFrame, bool groupStart) override;
    void Handle(int event, std::unique_lock<std::recursive_mutex>& lock) override;
    void Send(MediaFrame& frame, std::unique_lock<std::recursive_mutex>& lock) override;
    MediaFrame Take() override;
    void Init() override;
    void Leave() override;
    bool Engaged() override;
    bool IsEnabled() override;
    uint32_t GopLength() override;
    void Apply(int32_t id, const void* data) override;

    void TranscodeWake() override;
    void TranscodeDecodeDirect(MediaFrame& frame) override;
    const CLogger2& TranscodeLog() override;
    std::shared_ptr<mts::IZFrameControlStreamThreadEvent> TranscodeSink() override;

private:
    CGOPv2PlaybackDecoderThread& m_thread;
};

} // namespace zplayer
