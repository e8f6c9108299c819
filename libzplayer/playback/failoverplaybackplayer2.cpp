#include "playback/failoverplaybackplayer2.h"

#include "player/mediaplayerbase.h"

#include <atomic>

namespace zplayer {
namespace {

std::atomic<uint32_t> g_failover2Instances{0};

const bool g_failover2Registered = [] {
    SetStreamPlayerCreator(StreamPlayerKind::FailoverPlayback2, &CreatePlaybackFailoverMediaStreamPlayer2);
    return true;
}();

} // namespace

std::shared_ptr<IMediaStreamPlayer> CreatePlaybackFailoverMediaStreamPlayer2(uint32_t ownerInstance,
                                                                             uint32_t bufferLimit)
{
    (void)g_failover2Registered;
    return CPlaybackFailoverMediaStreamPlayer2::Create(ownerInstance, bufferLimit);
}

CPlaybackFailoverMediaStreamPlayer2::CPlaybackFailoverMediaStreamPlayer2(uint32_t parentId, uint32_t bufferLimit)
    : CPlaybackGOPMediaStreamPlayer2(parentId, bufferLimit, "msp.fpb2", ++g_failover2Instances, true)
{
}

CPlaybackFailoverMediaStreamPlayer2::~CPlaybackFailoverMediaStreamPlayer2() = default;

std::shared_ptr<CPlaybackFailoverMediaStreamPlayer2> CPlaybackFailoverMediaStreamPlayer2::Create(uint32_t parentId,
                                                                                                 uint32_t bufferLimit)
{
    return std::make_shared<CPlaybackFailoverMediaStreamPlayer2>(parentId, bufferLimit);
}

} // namespace zplayer
