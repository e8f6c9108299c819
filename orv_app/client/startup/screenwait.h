#pragma once
// Waits for a usable primary screen: a client started with the session (or
// after a display driver reset) may see no screen for a few seconds.

#include <QRect>
#include <functional>

struct ScreenWaitHooks {
    // Sets `geometry` to the primary screen's available virtual geometry;
    // false when there is no primary screen.
    std::function<bool(QRect& geometry)> primaryGeometry;
    // Sleeps one attempt's pause (1 s) and processes pending events.
    std::function<void()> pause;
};

// Up to `attempts` tries with the log lines of the start-up. Returns true when
// a usable screen was seen. `hooks` default to the real screen and a 1 s sleep.
bool waitForScreen(int attempts = 30, ScreenWaitHooks hooks = {});
