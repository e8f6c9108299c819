// The media engine's toolkit with the real library beside the program: the
// dewarped output size of each toolkit mount and view code.
#include "core/fisheye/fisheyetoolkit.h"

#include <gtest/gtest.h>

namespace {

TEST(EngineWithLibrary, DewarpOutputSizes)
{
    const float lens[4] = {0.5f, 0.5f, 45.0f, 0.0f};
    const float narrow[4] = {0.28125f, 0.5f, 45.0f, 0.5f};
    struct Case {
        const float* lens;
        int32_t mountCode, viewCode;
        int32_t width, height;
    };
    // Toolkit codes: mount 1 wall, 2 ceiling, 4 table; view 1 one virtual
    // camera, 2 four, 8 dual panorama, 16 full panorama.
    const Case cases[] = {
        {lens, 1, 1, 1920, 1080},  {lens, 1, 2, 1920, 1080},   {lens, 1, 16, 1920, 763}, {lens, 2, 1, 1920, 1080},
        {lens, 2, 2, 1920, 1080},  {lens, 2, 8, 1920, 1920},   {lens, 2, 16, 3840, 960}, {lens, 4, 1, 1920, 1080},
        {lens, 4, 2, 1920, 1080},  {lens, 4, 8, 1920, 1920},   {lens, 4, 16, 3840, 960}, {narrow, 2, 16, 2160, 270},
        {narrow, 4, 8, 1080, 540}, {narrow, 2, 1, 1080, 1080},
    };
    for (const Case& c : cases) {
        int32_t w = -1, h = -1;
        EXPECT_EQ(zplayer::GetFisheyeDewarpOutputSize(c.lens, c.mountCode, c.viewCode, 1920, 1080, &w, &h), 0)
            << c.mountCode << "/" << c.viewCode;
        EXPECT_EQ(w, c.width) << c.mountCode << "/" << c.viewCode;
        EXPECT_EQ(h, c.height) << c.mountCode << "/" << c.viewCode;
    }
    int32_t w = 7, h = 7;
    EXPECT_EQ(zplayer::GetFisheyeDewarpOutputSize(lens, 1, 8, 1920, 1080, &w, &h), int32_t(0xD1000003))
        << "the wall has no dual panorama";
    EXPECT_EQ(w + h, 0);
}

} // namespace
