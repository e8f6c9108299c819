/*
 * Supplies three playback players that share one base class and differ in the arguments and
 * overrides they give it. During static initialization their creator functions are installed in
 * the player factory, one for each kind. A creator calls its class's Create, which builds the
 * player under shared ownership. The player later hands a decoder thread its transcoding route
 * through MakeVideoRoute.
 */
#include "players/gopplaybackplayer.h"

#include "player/mediaplayerbase.h"
#include "players/goptranscoderoute.h"

#include <atomic>

namespace zplayer {
namespace {

// One counter per player class, raised in the constructor's base call, so the first player of each
// class gets number 1. Being atomic, they give players built at once on different threads
// different numbers. They are constant-initialized and so ready before any dynamic initializer
// runs.
std::atomic<uint32_t> g_gopInstances{0};
std::atomic<uint32_t> g_failoverInstances{0};
std::atomic<uint32_t> g_sessionInstances{0};

// The lambda runs once, when this constant is initialized; the stored true carries no information.
// Kinds and class names do not match word for word: OrvProPlayback gets the GOP player and
// OrvPlayback the session player.
const bool g_registered = [] {
    SetStreamPlayerCreator(StreamPlayerKind::OrvProPlayback, &CreatePlaybackGOPMediaStreamPlayer);
    SetStreamPlayerCreator(StreamPlayerKind::FailoverPlayback, &CreatePlaybackFailoverMediaStreamPlayer);
    SetStreamPlayerCreator(StreamPlayerKind::OrvPlayback, &CreatePlaybackMediaStreamPlayer);
    return true;
}();

} // namespace

// Naming g_registered in a creator has no effect at run time; it only counts as a use of the
// constant.
std::shared_ptr<IMediaStreamPlayer> CreatePlaybackGOPMediaStreamPlayer(uint32_t ownerInstance, uint32_t bufferLimit)
{
    (void)g_registered;
    return CPlaybackGOPMediaStreamPlayer::Create(ownerInstance, bufferLimit);
}

std::shared_ptr<IMediaStreamPlayer> CreatePlaybackFailoverMediaStreamPlayer(uint32_t ownerInstance,
                                                                            uint32_t bufferLimit)
{
    (void)g_registered;
    return CPlaybackFailoverMediaStreamPlayer::Create(ownerInstance, bufferLimit);
}

CPlaybackGOPMediaStreamPlayer::CPlaybackGOPMediaStreamPlayer(uint32_t parentId, uint32_t bufferLimit)
    : CPlaybackGOPMediaStreamPlayer2(parentId, bufferLimit, "msp.gpb", ++g_gopInstances, false, 1, "gpb.dump_frame")
{
}

CPlaybackGOPMediaStreamPlayer::~CPlaybackGOPMediaStreamPlayer() = default;

// The route keeps references to the thread and uses this player, so it does not own either. It has
// to be made as a shared_ptr because its TranscodeSink calls shared_from_this.
std::shared_ptr<IGOPVideoRoute> CPlaybackGOPMediaStreamPlayer::MakeVideoRoute(CGOPv2PlaybackDecoderThread& thread)
{
    return std::make_shared<CGOPTranscodeRoute>(thread, *this);
}

std::shared_ptr<CPlaybackGOPMediaStreamPlayer> CPlaybackGOPMediaStreamPlayer::Create(uint32_t parentId,
                                                                                     uint32_t bufferLimit)
{
    return std::make_shared<CPlaybackGOPMediaStreamPlayer>(parentId, bufferLimit);
}

// Of the three constructors only this one passes true; the other differences are the strings and
// the counter.
CPlaybackFailoverMediaStreamPlayer::CPlaybackFailoverMediaStreamPlayer(uint32_t parentId, uint32_t bufferLimit)
    : CPlaybackGOPMediaStreamPlayer2(parentId, bufferLimit, "msp.fpb", ++g_failoverInstances, true, 1,
                                     "fpb.dump_frame")
{
}

CPlaybackFailoverMediaStreamPlayer::~CPlaybackFailoverMediaStreamPlayer() = default;

std::shared_ptr<IGOPVideoRoute> CPlaybackFailoverMediaStreamPlayer::MakeVideoRoute(CGOPv2PlaybackDecoderThread& thread)
{
    return std::make_shared<CGOPTranscodeRoute>(thread, *this);
}

std::shared_ptr<CPlaybackFailoverMediaStreamPlayer> CPlaybackFailoverMediaStreamPlayer::Create(uint32_t parentId,
                                                                                               uint32_t bufferLimit)
{
    return std::make_shared<CPlaybackFailoverMediaStreamPlayer>(parentId, bufferLimit);
}

std::shared_ptr<IMediaStreamPlayer> CreatePlaybackMediaStreamPlayer(uint32_t ownerInstance, uint32_t bufferLimit)
{
    (void)g_registered;
    return CPlaybackMediaStreamPlayer::Create(ownerInstance, bufferLimit);
}

// What marks the session player is the SessionRules override, not a constructor argument. Virtual
// calls made while the base is being constructed do not reach that override yet.
CPlaybackMediaStreamPlayer::CPlaybackMediaStreamPlayer(uint32_t parentId, uint32_t bufferLimit)
    : CPlaybackGOPMediaStreamPlayer2(parentId, bufferLimit, "msp.pb", ++g_sessionInstances, false, 1, "pb.dump_frame")
{
}

CPlaybackMediaStreamPlayer::~CPlaybackMediaStreamPlayer() = default;

std::shared_ptr<IGOPVideoRoute> CPlaybackMediaStreamPlayer::MakeVideoRoute(CGOPv2PlaybackDecoderThread& thread)
{
    return std::make_shared<CGOPTranscodeRoute>(thread, *this);
}

std::shared_ptr<CPlaybackMediaStreamPlayer> CPlaybackMediaStreamPlayer::Create(uint32_t parentId,
                                                                               uint32_t bufferLimit)
{
    return std::make_shared<CPlaybackMediaStreamPlayer>(parentId, bufferLimit);
}

} // namespace zplayer
