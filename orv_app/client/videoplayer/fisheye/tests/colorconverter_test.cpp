// The shared colour converter: which preparations it refuses, and a planar
// 4:2:0 picture to 32-bit BGR and back (the export overlay's round trip)
// keeping its colours.
#include "videoplayer/fisheye/colorconverter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

// Runs one converter through accepted and refused format pairs, then takes a flat picture through
// two converters in opposite directions. A converter is prepared with formats and size before
// Convert. The second test sets the same colour details both ways, so the second conversion undoes
// the first.
TEST(ColorConverter, PreparationRules)
{
    const struct {
        int32_t source, target, width, height;
        bool ok;
    } cases[] = {{3, 2, 64, 48, true},  {2, 3, 64, 48, true},  {3, 2, 0, 48, false}, {3, 2, 64, -1, false},
                 {0, 2, 64, 48, false}, {3, 6, 64, 48, false}, {5, 2, 64, 48, true}};
    // One converter serves all the rows in turn: four refusals come before the last row, which
    // must still be accepted.
    zprocsys::CColorConverter converter;
    for (const auto& c : cases) {
        EXPECT_EQ(converter.CreateColorConverter(c.source, c.target, c.width, c.height), c.ok)
            << c.source << "->" << c.target << " " << c.width << "x" << c.height;
    }
    converter.Release();
    const uint8_t* none[3] = {};
    const int32_t strides[3] = {};
    uint8_t* out[3] = {};
    EXPECT_FALSE(converter.Convert(none, strides, out, strides)) << "released: nothing to convert with";
}

TEST(ColorConverter, PlanarToBgrAndBack)
{
    constexpr int w = 64, h = 48;
    // Flat colour: Y 120, U 90, V 170 (a saturated red-orange).
    std::vector<uint8_t> y(w * h, 120), u(w * h / 4, 90), v(w * h / 4, 170);
    std::vector<uint8_t> bgr(w * h * 4, 0);
    zprocsys::CColorConverter toBgr;
    ASSERT_TRUE(toBgr.CreateColorConverter(3, 2, w, h));
    toBgr.SetColorDetails(2, 0, 0, 0, 65536, 65536);
    const uint8_t* src[3] = {y.data(), u.data(), v.data()};
    const int32_t srcStrides[3] = {w, w / 2, w / 2};
    uint8_t* dst[3] = {bgr.data(), nullptr, nullptr};
    const int32_t dstStrides[3] = {w * 4, 0, 0};
    ASSERT_TRUE(toBgr.Convert(src, srcStrides, dst, dstStrides));
    // Byte 0 of a pixel is blue and byte 2 red. V 170 lies above the neutral 128 and raises red; U
    // 90 lies below it and lowers blue.
    EXPECT_GT(int(bgr[2]), int(bgr[0]) + 50) << "red above blue";

    std::vector<uint8_t> y2(w * h), u2(w * h / 4), v2(w * h / 4);
    zprocsys::CColorConverter back;
    ASSERT_TRUE(back.CreateColorConverter(2, 3, w, h));
    back.SetColorDetails(2, 0, 0, 0, 65536, 65536);
    const uint8_t* src2[3] = {bgr.data(), nullptr, nullptr};
    uint8_t* dst2[3] = {y2.data(), u2.data(), v2.data()};
    ASSERT_TRUE(back.Convert(src2, dstStrides, dst2, srcStrides));
    // Samples are taken mid-picture: 64 * 48 / 2 = 1536 starts luma row 24, and 384 starts row 12
    // of the 32-wide chroma planes. Three levels allow for rounding in both conversions.
    EXPECT_LE(std::abs(int(y2[w * h / 2]) - 120), 3);
    EXPECT_LE(std::abs(int(u2[w * h / 8]) - 90), 3);
    EXPECT_LE(std::abs(int(v2[w * h / 8]) - 170), 3);
}
