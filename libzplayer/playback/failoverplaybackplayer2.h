// The stream player of automatic (failover) playback through a Center
// (source types 231 and 331): the second-generation GOP
// player over the Center's control-session thread, which decides span by
// span whether the camera's recording server or its spare serves the
// recording. It keeps the 2736-byte automatic-playback record.
#pragma once

#include "playback/gopplaybackplayer2.h"

namespace zplayer {

class CPlaybackFailoverMediaStreamPlayer2 : public CPlaybackGOPMediaStreamPlayer2 {
public:
    CPlaybackFailoverMediaStreamPlayer2(uint32_t parentId, uint32_t bufferLimit);
    ~CPlaybackFailoverMediaStreamPlayer2() override;

    static std::shared_ptr<CPlaybackFailoverMediaStreamPlayer2> Create(uint32_t parentId, uint32_t bufferLimit);

    const char* GetName() override { return "zplay_gop_failover2"; }
    bool IsSourceTypeSupported(int32_t type) override { return type == 231 || type == 331; }
};

// Creates the failover player for a player object (registered as its kind's creator).
std::shared_ptr<IMediaStreamPlayer> CreatePlaybackFailoverMediaStreamPlayer2(uint32_t ownerInstance,
                                                                             uint32_t bufferLimit);

} // namespace zplayer
