#pragma once
// Process-wide requests to the desktop session that exist on Windows only.

namespace orv::platform {

// Asks that neither the system nor the display sleep while the process runs.
// Returns false where the platform has no such request (Linux: no-op).
bool keepSystemAndDisplayAwake();

// Stops the window manager from replacing a busy window with a ghost window.
// Returns false where the platform has no ghosting (Linux: no-op).
bool disableWindowGhosting();

} // namespace orv::platform
