// The frame number the simulator burns into a counter clip's pictures
// ("counter": true), read back from a decoded picture. Depends on nothing but
// the standard library, so host-side tests that load the engine with dlopen
// can use it too.
#pragma once

#include <algorithm>
#include <functional>
#include <utility>

namespace countertest {

// The frame number the simulator draws along the bottom of a picture drawn
// at width x height: a strip of 18 cells (marks 0 1 0, 12 bits, marks 0 1 0),
// cellH rows high. `bit(x, y)` reads the cell whose centre is at picture
// point (x, y): 1, 0, or -1 when unclear. -1 when a mark or a bit is off.
inline int ReadFrameCounter(int width, int height, const std::function<int(int x, int y)>& bit)
{
    const int cells = 18, bits = 12;
    const int cell = width / cells, cellH = std::max(8, height / 10);
    const int x0 = (width - cell * cells) / 2, y = height - cellH + cellH / 2;
    const auto at = [&](int i) { return bit(x0 + cell * i + cell / 2, y); };
    for (const auto& [i, want] : {std::pair{0, 0}, {1, 1}, {2, 0}, {cells - 3, 0}, {cells - 2, 1}, {cells - 1, 0}})
        if (at(i) != want)
            return -1;
    int value = 0;
    for (int i = 0; i < bits; ++i) {
        const int b = at(3 + i);
        if (b < 0)
            return -1;
        value = value * 2 + b;
    }
    return value;
}

} // namespace countertest
