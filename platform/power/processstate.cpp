#include "power/processstate.h"

namespace orv::platform {

// X11 and Wayland window managers never ghost a window and have no
// per-process execution state; a sleep inhibitor would need a logind lock the
// user did not ask for, so both requests are reported as not available.
bool keepSystemAndDisplayAwake()
{
    return false;
}
bool disableWindowGhosting()
{
    return false;
}

} // namespace orv::platform
