// Row copy and pixel conversion, and the picture buffer built on them.
#include "core/fisheye/picturebuffer.h"
#include "core/utils/picture_utils.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <cstring>
#include <vector>

namespace {

// Byte i is seed + 7 * i modulo 256, so seed 1 gives 1, 8, 15. As 7 is odd, values repeat only
// after 256 bytes; the buffers here hold at most 48, so a byte copied from the wrong place cannot
// match by chance.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(seed + i * 7);
    return v;
}

TEST(PictureRows, CopyAndFlipAgainstPerRowReference)
{
    struct Case {
        int srcStride, dstStride;
    };
    // Equal strides, then a source row longer than the destination row (4 bytes dropped per row),
    // then a shorter one (4 bytes per row left unwritten).
    const Case cases[] = {{12, 12}, {16, 12}, {12, 16}};
    const uint32_t rows = 3;
    for (const Case& c : cases) {
        const auto src = Pattern(size_t(c.srcStride) * rows, 1);
        // want and wantFlip are copied from plain while it is still all 0xEE. In the 12 to 16 case
        // the last 4 bytes of each destination row must therefore still be 0xEE, so the
        // whole-buffer comparison also catches writes past the copied width.
        std::vector<uint8_t> plain(size_t(c.dstStride) * rows, 0xEE), flipped(plain), want(plain), wantFlip(plain);
        const size_t n = size_t(std::min(c.srcStride, c.dstStride));
        for (uint32_t r = 0; r < rows; ++r) {
            std::memcpy(&want[r * c.dstStride], &src[r * c.srcStride], n);
            // With 3 rows, source row 0 lands in row 2 and row 1 stays in place.
            std::memcpy(&wantFlip[(rows - 1 - r) * c.dstStride], &src[r * c.srcStride], n);
        }
        zplayer::CopyImageRows(rows, c.srcStride, src.data(), c.dstStride, plain.data());
        zplayer::CopyImageRowsFlipped(rows, c.srcStride, src.data(), c.dstStride, flipped.data());
        EXPECT_EQ(plain, want) << c.srcStride << "->" << c.dstStride;
        EXPECT_EQ(flipped, wantFlip) << c.srcStride << "->" << c.dstStride;
    }
}

TEST(PictureRows, DepthConversionKeepsPaddingByteAndFlips)
{
    const uint32_t w = 3, h = 2;
    // Three pixels need 9 bytes at 24 bits, padded to 12, and exactly 12 at 32 bits. The strides
    // agree although the pixel sizes differ.
    const int s24 = 12, s32 = 12;
    const auto src24 = Pattern(size_t(s24) * h, 3);
    for (bool flip : {false, true}) {
        std::vector<uint8_t> dst32(size_t(s32) * h, 0xAB);
        zplayer::ConvertBGR24ToBGR32Rows(w, h, s24, src24.data(), s32, dst32.data(), flip);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t* d = &dst32[(flip ? h - 1 - y : y) * s32 + x * 4];
                const uint8_t* s = &src24[y * s24 + x * 3];
                EXPECT_EQ(0, std::memcmp(d, s, 3));
                EXPECT_EQ(d[3], 0xAB); // the fourth byte is left as it was
            }
        // Converts the 32-bit result back with the same flip flag. Only w * 3 = 9 of the 12 bytes
        // in each row are compared, because the 3 padding bytes at the row end are not part of the
        // picture.
        std::vector<uint8_t> back(size_t(s24) * h, 0);
        zplayer::ConvertBGR32ToBGR24Rows(w, h, s32, dst32.data(), s24, back.data(), flip);
        for (uint32_t y = 0; y < h; ++y) // two flips restore the order
            EXPECT_EQ(0, std::memcmp(&back[y * s24], &src24[y * s24], w * 3));
    }
}

// A YUV 4:2:0 picture that owns its planes. The pointers in planes refer to the object's own
// vectors, so a copy would still point into the source object, and resizing a vector would leave
// its pointer dangling. Width and height are halved by integer division, so they must be even.
struct Yuv {
    int w, h;
    std::vector<uint8_t> y, u, v;
    const uint8_t* planes[3];
    int strides[3];
    Yuv(int w_, int h_, uint8_t Y, uint8_t U, uint8_t V)
        // Planes carry the 64 bytes of padding FFmpeg's readers may touch.
        : w(w_), h(h_), y(size_t(w_) * h_ + 64, Y), u(size_t(w_ / 2) * (h_ / 2) + 64, U),
          v(size_t(w_ / 2) * (h_ / 2) + 64, V)
    {
        // A brighter first row tells the row order apart.
        std::fill(y.begin(), y.begin() + w, uint8_t(235));
        planes[0] = y.data();
        planes[1] = u.data();
        planes[2] = v.data();
        strides[0] = w;
        strides[1] = strides[2] = w / 2;
    }
};

TEST(PictureRows, YUV420PConversionsAndFlip)
{
    Yuv pic(8, 4, 16, 128, 128); // black with a white first row
    for (int bpp : {3, 4}) {
        const int stride = 8 * bpp;
        std::vector<uint8_t> up(size_t(stride) * 4), down(up.size());
        auto convert = bpp == 3 ? &zplayer::ConvertYUV420PToBGR24 : &zplayer::ConvertYUV420PToBGR32;
        ASSERT_EQ(convert(8, 4, pic.planes, pic.strides, up.data(), stride, false), 0);
        ASSERT_EQ(convert(8, 4, pic.planes, pic.strides, down.data(), stride, true), 0);
        // Luma 235 and 16 are the limited-range white and black, and chroma 128 is neutral, so
        // blue, green and red all come out near 255 or near 0. The thresholds leave room for
        // rounding in the scaler.
        EXPECT_GT(up[0], 240);                 // first row white
        EXPECT_LT(up[size_t(stride) * 3], 16); // last row black
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(0, std::memcmp(&up[size_t(r) * stride], &down[size_t(3 - r) * stride], size_t(stride)));
    }
    // One row: flipped and unflipped are the same.
    Yuv one(8, 2, 100, 90, 160);
    std::vector<uint8_t> a(24 * 2), b(24 * 2);
    ASSERT_EQ(zplayer::ConvertYUV420PToBGR24(8, 1, one.planes, one.strides, a.data(), 24, false), 0);
    ASSERT_EQ(zplayer::ConvertYUV420PToBGR24(8, 1, one.planes, one.strides, b.data(), 24, true), 0);
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), 24));
    // No scaler for an empty size.
    EXPECT_EQ(zplayer::ConvertYUV420PToBGR24(0, 0, one.planes, one.strides, a.data(), 24, false),
              static_cast<ZRESULT>(0xD100000Au));
}

TEST(PictureBuffer, ResizeTable)
{
    struct Case {
        uint32_t w, h, format, stride, bits;
        bool topDown, hasMemory;
    };
    // Strides are rounded up to 4 bytes: 3 pixels of 24 bits take 9 and become 12, 5 take 15 and
    // become 16. Formats 1 and 3 are top-down, 2 and 3 have 32 bits. A zero dimension keeps depth
    // and row order but has no stride or memory; unknown format 9 still succeeds, with everything
    // zero.
    const Case cases[] = {
        {3, 2, 0, 12, 24, false, true}, {3, 2, 1, 12, 24, true, true}, {5, 1, 0, 16, 24, false, true},
        {3, 2, 2, 12, 32, false, true}, {3, 2, 3, 12, 32, true, true}, {0, 10, 0, 0, 24, false, false},
        {10, 0, 3, 0, 32, true, false}, {4, 4, 9, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        zplayer::CPictureBuffer b;
        // Each case starts from a buffer that already has memory, so the rows without memory prove
        // that Resize lets go of the old block.
        ASSERT_EQ(b.Resize(7, 7, 0), 0);
        ASSERT_EQ(b.Resize(c.w, c.h, c.format), 0);
        EXPECT_EQ(b.Stride(), c.stride) << c.w << "x" << c.h << " f" << c.format;
        EXPECT_EQ(b.BitsPerPixel(), c.bits);
        EXPECT_EQ(b.TopDown(), c.topDown);
        EXPECT_EQ(b.Data() != nullptr, c.hasMemory);
        if (c.hasMemory) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(b.Data()) % 64, 0u);
            for (uint32_t i = 0; i < c.stride * c.h; ++i)
                ASSERT_EQ(b.Data()[i], 0);
        }
    }
    // Same shape keeps the memory and its contents.
    zplayer::CPictureBuffer b;
    ASSERT_EQ(b.Resize(3, 2, 0), 0);
    uint8_t* first = b.Data();
    // New memory is zero-filled, so a 9 that survives shows the block was not cleared in place,
    // which the pointer comparison alone would miss.
    first[0] = 9;
    ASSERT_EQ(b.Resize(3, 2, 0), 0);
    EXPECT_EQ(b.Data(), first);
    EXPECT_EQ(b.Data()[0], 9);
}

TEST(PictureBuffer, CopyFromAcrossDepthsAndRowOrders)
{
    const uint32_t w = 3, h = 2;
    const auto src24 = Pattern(12 * h, 5); // top-down source
    for (uint32_t format : {0u, 1u, 2u, 3u}) {
        zplayer::CPictureBuffer b;
        ASSERT_EQ(b.Resize(w, h, format), 0);
        ASSERT_EQ(b.CopyFrom24(src24.data(), 12, true), 0);
        const uint32_t bpp = b.BitsPerPixel() / 8;
        for (uint32_t y = 0; y < h; ++y) {
            // Picture row y sits at buffer row y when top-down, otherwise at h - 1 - y: with 2
            // rows, row 0 is then stored last.
            const uint32_t row = b.TopDown() ? y : h - 1 - y;
            for (uint32_t x = 0; x < w; ++x)
                EXPECT_EQ(0, std::memcmp(b.Data() + row * b.Stride() + x * bpp, &src24[y * 12 + x * 3], 3))
                    << "format " << format;
        }
    }
    zplayer::CPictureBuffer empty;
    EXPECT_EQ(empty.CopyFrom32(src24.data(), 12, true), static_cast<ZRESULT>(0xD1000008u));
    // The buffer is empty here too, yet the code differs from the line above: a null source is
    // reported ahead of missing memory.
    EXPECT_EQ(empty.CopyFrom32(nullptr, 12, true), static_cast<ZRESULT>(0xD1000003u));
    zplayer::CPictureBuffer odd;
    ASSERT_EQ(odd.Resize(3, 2, 1), 0);
    // Succeeds, but leaves the buffer without memory, so the copy fails with the same code as on
    // one never sized.
    ASSERT_EQ(odd.Resize(0, 0, 7), 0);
    EXPECT_EQ(odd.CopyFrom24(src24.data(), 12, true), static_cast<ZRESULT>(0xD1000008u));
}

// Builds a 4:2:0 frame with neutral chroma and a first row of luma 200 above rows of Y. The caller
// owns the frame and must release it with av_frame_free.
AVFrame* MakeFrame(AVPixelFormat fmt, int w, int h, uint8_t Y)
{
    AVFrame* f = av_frame_alloc();
    f->format = fmt;
    f->width = w;
    f->height = h;
    // Format, width and height must be set before this call, which sizes the planes from them.
    // Alignment 0 lets FFmpeg choose, so linesize may exceed the width and the fills below step by
    // linesize.
    av_frame_get_buffer(f, 0);
    for (int r = 0; r < h; ++r)
        std::memset(f->data[0] + r * f->linesize[0], r == 0 ? 200 : Y, size_t(w));
    for (int p = 1; p < 3; ++p)
        for (int r = 0; r < h / 2; ++r)
            std::memset(f->data[p] + r * f->linesize[p], 128, size_t(w / 2));
    return f;
}

TEST(PictureBuffer, FromFrameTreatsFullRangeLikePlain)
{
    AVFrame* plain = MakeFrame(AV_PIX_FMT_YUV420P, 16, 8, 60);
    AVFrame* full = MakeFrame(AV_PIX_FMT_YUVJ420P, 16, 8, 60);
    for (uint32_t format : {0u, 3u}) {
        zplayer::CPictureBuffer a, b;
        // The 1x1 size only fixes the pixel format; FromFrame then takes the size from the frame,
        // 16x8.
        ASSERT_EQ(a.Resize(1, 1, format), 0);
        ASSERT_EQ(b.Resize(1, 1, format), 0);
        ASSERT_EQ(a.FromFrame(plain), 0);
        ASSERT_EQ(b.FromFrame(full), 0);
        ASSERT_EQ(a.Width(), 16u);
        ASSERT_EQ(a.Height(), 8u);
        // Both frames hold the same bytes and differ only in the format tag. Honouring full range
        // would keep luma 60 near 60, while the limited-range formula gives (60 - 16) * 255 / 219,
        // about 51, so equal output means the tag has no effect.
        EXPECT_EQ(0, std::memcmp(a.Data(), b.Data(), size_t(a.Stride()) * a.Height()));
        // The bright first picture row sits where the buffer's row order puts it.
        const uint32_t row = a.TopDown() ? 0 : 7;
        EXPECT_GT(a.Data()[row * a.Stride()], a.Data()[(7 - row) * a.Stride()]);
    }
    av_frame_free(&plain);
    av_frame_free(&full);
}

TEST(PictureBuffer, FromYUV420PMatchesTheRowConversion)
{
    Yuv pic(8, 4, 16, 128, 128);
    zplayer::CPictureBuffer b;
    ASSERT_EQ(b.Resize(8, 4, 0), 0); // bottom-up
    ASSERT_EQ(b.FromYUV420P(pic.planes, pic.strides), 0);
    std::vector<uint8_t> want(size_t(b.Stride()) * 4);
    // The flip flag is true because format 0 stores rows bottom-up while the planes start with the
    // top row.
    ASSERT_EQ(zplayer::ConvertYUV420PToBGR24(8, 4, pic.planes, pic.strides, want.data(), int(b.Stride()), true), 0);
    EXPECT_EQ(0, std::memcmp(b.Data(), want.data(), want.size()));
    zplayer::CPictureBuffer none;
    EXPECT_EQ(none.FromYUV420P(pic.planes, pic.strides), static_cast<ZRESULT>(0xD1000008u));
}

} // namespace
