#pragma once

// Start-up trace of live tiles, for finding where the time to a tile's first
// picture goes. Off unless the environment holds ORV_START_TRACE; then the
// grid, the players and the textures each print one line per stage they
// reach (tile made, player made, engine playing, stream connected, decoder
// format, first decoded picture, first picture handed to the surface, its
// notice on the GUI thread, first scene-graph update holding it, a refused
// upload, first texture upload, first presentation seen on the GUI thread),
// on standard error, as
//   start-trace <milliseconds on the monotonic clock> <channel> <stage>
// from whatever thread reached it. Nothing is kept; the reader pairs the
// lines by channel.
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace videoplayer::starttrace {

inline bool enabled()
{
    static const bool on = std::getenv("ORV_START_TRACE") != nullptr;
    return on;
}

inline double nowMs()
{
    using namespace std::chrono;
    return double(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count()) / 1000.0;
}

inline void mark(const QString& channel, const char* stage)
{
    if (!enabled())
        return;
    std::fprintf(stderr, "start-trace %.1f %s %s\n", nowMs(),
                 channel.isEmpty() ? "-" : channel.toLocal8Bit().constData(), stage);
}

} // namespace videoplayer::starttrace
