#pragma once
// Media-engine calls of the start-up and shutdown that act on GlobalData.

namespace zplayer {
struct IQMediaService;
}

// Refreshes GlobalData's isHEVCInstalled from the engine's HEVC decoder
// property and hands the value back to the engine as its HEVC switch.
void checkIsHEVCInstalled(zplayer::IQMediaService* service);

// Releases every recorded player whose stream was not torn down yet, then
// waits (at most waitMs) until the engine players' stops on the thread pool
// are through, so the media service can be released after it.
void checkPlayersReleased(int waitMs = 10000);
