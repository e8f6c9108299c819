#pragma once
// Media-engine calls of the start-up and shutdown that act on GlobalData.
// They stand in for GlobalData::checkIsHEVCInstalled and
// GlobalData::checkPlayersReleased until the application state offers them.

namespace zplayer {
struct IQMediaService;
}

// Refreshes GlobalData's isHEVCInstalled from the engine's HEVC decoder
// property and hands the value back to the engine as its HEVC switch.
void checkIsHEVCInstalled(zplayer::IQMediaService* service);

// Releases every player that was not released yet (the player records are
// kept by the video players, which are not built yet).
void checkPlayersReleased();
