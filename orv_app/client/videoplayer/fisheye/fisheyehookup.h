// What a player needs to route a fisheye camera's frames through a processing
// system: the provider of a lens, the dewarp method a lens gets, the
// panomorph lens profiles, the clamped dewarp parameters, and the system's
// set-up, parameter push and frame hand-over under the player's fisheye mutex.
#pragma once

#include "videoplayer/fisheye/fisheyeprocesssystem.h"

#include <QString>

#include <mutex>
#include <optional>

namespace zprocsys {

// Lens class of a lens code: -1 → 0; 0 → 2; 1 → 1; codes above 0xFFFFFF: 5
// when the top byte is 1 and the third byte is non-zero, else B; other codes:
// 4 when the third byte is non-zero, else B; B is 1 when the second byte is 1,
// else 3.
int fisheyeVendorOf(int lensCode);

// The vendor's own dewarping of a lens: class 1 Immervision_FT, 2 Vivotek_FT, else None_FT.
int32_t supportedVendorDewarpMethod(int lensCode);

struct DewarpMethodChoice {
    int32_t method = None_FT;
    bool supported = false;
};
// Classes 1 and 2: the vendor's method when defaultUseVendorFisheye, else the
// maker's own; classes 3 to 5: the maker's own; otherwise none.
DewarpMethodChoice chooseDewarpMethod(int lensCode, bool defaultUseVendorFisheye);

// The panomorph profile of a lens code whose second byte is 1 and low byte 1
// to 16; null otherwise.
const char* panomorphLensProfile(int lensCode);

// A channel's lens as the engine takes it: latitude clamped to 10..90, the
// excluded radius ratio to 0..0.8.
DewarpParams clampedDewarpParams(double radiusX, double radiusY, double latitude, double ratio);

class CPlayerFisheyeHookup {
public:
    CPlayerFisheyeHookup() = default;
    ~CPlayerFisheyeHookup() { release(); }
    CPlayerFisheyeHookup(const CPlayerFisheyeHookup&) = delete;
    CPlayerFisheyeHookup& operator=(const CPlayerFisheyeHookup&) = delete;

    // Creates and configures the system (32 slots) for method; the maker's
    // method gets params (the defaults when there are none). A failing step
    // prints "Player InitFisheye fail %x", deletes the system and returns the code.
    ZRESULT initFisheye(int32_t method, int lensCode, const QString& channelID,
                        const std::optional<DewarpParams>& params);
    // Pushes a channel's parameters; without them the defaults, with a
    // warning naming the channel and lens code.
    ZRESULT updateFisheyeConfig(const QString& channelID, int lensCode,
                                const std::optional<DewarpParams>& params);
    // True when a system took the frame (the surface must not get it then).
    bool processSample(zplayer::IQMediaSample* sample);
    void release();

    bool hasSystem();
    // Valid while the caller holds mutex().
    FisheyeProcessSystemHandle* system() { return m_system; }
    std::recursive_mutex& mutex() { return m_mutex; }

private:
    std::recursive_mutex m_mutex; // the player's fisheye mutex
    FisheyeProcessSystemHandle* m_system = nullptr;
};

} // namespace zprocsys
