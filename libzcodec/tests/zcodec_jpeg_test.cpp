// The TurboJPEG coder: pictures in every chroma layout against FFmpeg's
// decode of the same file, scaled sizes, refusals and a round trip.
#include "zcodec_test_support.h"

#include <turbojpeg.h>

#include <cmath>
#include <random>

using namespace zcodec;
using namespace zcodectest;

namespace {

// A smooth RGB picture, so chroma filters of any kind agree.
Bytes SmoothRgb(int w, int h)
{
    Bytes rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            // Since x < w and y < h, the added or subtracted part stays below its factor, so the
            // cast cannot wrap. At 320 x 240, red runs from 60 to 60 + 119 = 179, green from 80 to
            // 179 and blue from 170 down to 81.
            p[0] = uint8_t(60 + 120 * x / w);
            p[1] = uint8_t(80 + 100 * y / h);
            p[2] = uint8_t(170 - 90 * x / w);
        }
    return rgb;
}

// A JPEG made with TurboJPEG itself, kept as a file for ffmpeg.
std::string Jpeg(const std::string& name, int w, int h, int subsampling, int pixelFormat = TJPF_RGB)
{
    const std::filesystem::path path = MediaDir() / name;
    // The cache goes by name alone: a picture asked for with another size or layout under a name
    // already on disk gets the old file. That is why the callers put the layout or the size into
    // the name.
    if (!std::filesystem::exists(path)) {
        Bytes pixels;
        // Formats other than RGB get one flat value, sized by tjPixelSize: at 64 x 48 that is 3072
        // bytes for grey and 12288 for CMYK.
        if (pixelFormat == TJPF_RGB)
            pixels = SmoothRgb(w, h);
        else
            pixels.assign(size_t(w) * h * size_t(tjPixelSize[pixelFormat]), 0x80);
        tjhandle t = tjInitCompress();
        // A null buffer with size 0 lets TurboJPEG allocate the output itself, so it has to go
        // back through tjFree and not through free or delete.
        unsigned char* out = nullptr;
        unsigned long size = 0;
        // The pitch of 0 stands for tightly packed rows, which is how the pixel buffer above is
        // filled.
        const int r = tjCompress2(t, pixels.data(), w, 0, h, pixelFormat, &out, &size, subsampling, 95, 0);
        tjDestroy(t);
        if (r != 0)
            return {};
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<char*>(out), std::streamsize(size));
        tjFree(out);
    }
    return path.string();
}

// The planes lie one after the other without row padding, so they compare directly with ffmpeg's
// rawvideo output. fullRange starts at -1, a value that neither range flag uses, so a picture that
// was never filled in cannot pass for a decoded one.
struct Picture {
    int w = 0, h = 0, fullRange = -1;
    Bytes planes;
};

Picture Copy(const VideoOutputFrame& o)
{
    Picture p{o.width, o.height, o.fullRange, {}};
    // Chroma sizes round up, so an odd width or height keeps its last column or row: a width of 63
    // gives chroma rows of 32 samples.
    const int cw = (o.width + 1) / 2, ch = (o.height + 1) / 2;
    // Rows are copied one by one because lineSizes may be larger than the visible width; one block
    // copy would take the padding along.
    for (int y = 0; y < o.height; ++y)
        p.planes.insert(p.planes.end(), o.planes[0] + y * o.lineSizes[0], o.planes[0] + y * o.lineSizes[0] + o.width);
    for (int i = 1; i <= 2; ++i)
        for (int y = 0; y < ch; ++y)
            p.planes.insert(p.planes.end(), o.planes[i] + y * o.lineSizes[i], o.planes[i] + y * o.lineSizes[i] + cw);
    return p;
}

// Leaves *out as it was unless Decode returns ZCOM_S_OK, so a caller must check the result before
// it looks at the picture. The samples are copied out here, while the input bytes are still alive.
ZRESULT DecodeFile(IQVideoDecoder* dec, const std::string& file, Picture* out)
{
    const Bytes data = ReadFile(file);
    CodecInputData in = InputData(kTagVideoDecoder, data.data(), data.size());
    const ZRESULT r = dec->Decode(&in, sizeof in);
    if (r == ZCOM_S_OK)
        *out = Copy(*dec->GetOutput());
    return r;
}

// With the default 0 x 0 the decoder delivers the picture's own size. A failed Init is reported
// but does not end the test, and the decoder is returned all the same.
zcom::ComPtr<IQVideoDecoder> Decoder(int outW = 0, int outH = 0, int order = kPixelI420)
{
    auto dec = Create<IQVideoDecoder>(CLSID_JPEGDecoder);
    VideoDecoderInfo info{kTagVideoDecoder, outW, outH, order, 0};
    EXPECT_EQ(dec->Init(&info, sizeof info), ZCOM_S_OK);
    return dec;
}

// Looks only at the length both buffers share, so a short buffer would go unnoticed; the callers
// assert equal sizes first.
int MaxDiff(const Bytes& a, const Bytes& b)
{
    int worst = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

} // namespace

TEST(ZCodecJpeg, EveryChromaLayoutMatchesFfmpegsDecode)
{
    const struct {
        const char* name;
        int subsampling;
    } layouts[] = {
        {"444", TJSAMP_444}, {"422", TJSAMP_422}, {"420", TJSAMP_420}, {"440", TJSAMP_440}, {"411", TJSAMP_411}};
    // One decoder takes the five files in turn without a new Init, so the chroma layout changes
    // between two Decode calls on the same object.
    auto dec = Decoder();
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.name);
        const std::string file = Jpeg(std::string("layout_") + l.name + ".jpg", 320, 240, l.subsampling);
        ASSERT_FALSE(file.empty());
        Picture p;
        ASSERT_EQ(DecodeFile(dec.Get(), file, &p), ZCOM_S_OK);
        EXPECT_EQ(p.w, 320);
        EXPECT_EQ(p.h, 240);
        EXPECT_EQ(p.fullRange, 1);
        // Whatever the file's own layout, both sides end up as 4:2:0: 320 x 240 + 2 * 160 * 120 =
        // 115200 bytes.
        const Bytes ref = FfmpegOutput("-i '" + file + "' -f rawvideo -pix_fmt yuvj420p");
        ASSERT_EQ(ref.size(), p.planes.size());
        EXPECT_LE(MaxDiff(p.planes, ref), 2);
    }
}

TEST(ZCodecJpeg, ScaledSizesMatchTheScaleFilter)
{
    const std::string file = Jpeg("scaled_640x360.jpg", 640, 360, TJSAMP_420);
    // The decoder is told only the target size. The filter name goes to ffmpeg alone, so the test
    // holds the decoder to lanczos when halving and to bicubic when doubling.
    const struct {
        int w, h;
        const char* flags;
    } cases[] = {{320, 180, "lanczos"}, {1280, 720, "bicubic"}};
    for (const auto& c : cases) {
        auto dec = Decoder(c.w, c.h);
        Picture p;
        ASSERT_EQ(DecodeFile(dec.Get(), file, &p), ZCOM_S_OK);
        EXPECT_EQ(p.w, c.w);
        EXPECT_EQ(p.h, c.h);
        const Bytes ref = FfmpegOutput("-i '" + file + "' -vf scale=" + std::to_string(c.w) + ":" +
                                       std::to_string(c.h) + ":flags=" + c.flags + " -f rawvideo -pix_fmt yuvj420p");
        ASSERT_EQ(ref.size(), p.planes.size());
        EXPECT_LE(MaxDiff(p.planes, ref), 2) << c.flags;
    }
}

TEST(ZCodecJpeg, RefusedPicturesAndStates)
{
    // Created directly and not through Decoder(), because the checks down to the first Init need
    // an object that was never initialised.
    auto dec = Create<IQVideoDecoder>(CLSID_JPEGDecoder);
    const std::string file = Jpeg("plain_64x48.jpg", 64, 48, TJSAMP_420);
    const Bytes data = ReadFile(file);
    // GetImageSize needs no Init.
    int32_t w = 0, h = 0;
    EXPECT_EQ(dec->GetImageSize(data.data(), data.size(), &w, &h), ZCOM_S_OK);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    const uint8_t junk[16] = {1, 2, 3};
    EXPECT_EQ(dec->GetImageSize(junk, sizeof junk, &w, &h), ZCODEC_E_DECODE_FAILED);
    // w still held 64 from the successful call, so a zero here shows that a failed call clears the
    // size.
    EXPECT_EQ(w, 0);
    EXPECT_EQ(dec->GetImageSize(nullptr, 1, &w, &h), ZCOM_E_POINTER);
    // A null pointer and a zero length are told apart: the first gives ZCOM_E_POINTER, the second
    // ZCOM_E_INVALIDARG.
    EXPECT_EQ(dec->GetImageSize(junk, 0, &w, &h), ZCOM_E_INVALIDARG);
    Picture p;
    EXPECT_EQ(DecodeFile(dec.Get(), file, &p), ZCOM_E_FAIL) << "no handle before Init";
    VideoDecoderInfo info{kTagVideoDecoder, 0, 0, kPixelI420, 0};
    EXPECT_EQ(dec->Init(&info, sizeof info), ZCOM_S_OK);
    EXPECT_EQ(dec->Init(&info, sizeof info), ZCOM_S_OK) << "every Init starts afresh";
    EXPECT_EQ(DecodeFile(dec.Get(), Jpeg("grey_64x48.jpg", 64, 48, TJSAMP_GRAY, TJPF_GRAY), &p),
              ZCODEC_E_UNSUPPORTED_PICTURE);
    EXPECT_EQ(DecodeFile(dec.Get(), Jpeg("cmyk_64x48.jpg", 64, 48, TJSAMP_444, TJPF_CMYK), &p),
              ZCODEC_E_UNSUPPORTED_PICTURE);
    const VideoOutputFrame zero{};
    // Neither refused picture may leave anything behind in the output record, so it is compared as
    // a whole with a zeroed one.
    EXPECT_EQ(std::memcmp(dec->GetOutput(), &zero, sizeof zero), 0);
    CodecInputData in = InputData(kTagVideoDecoder, junk, sizeof junk);
    EXPECT_EQ(dec->Decode(&in, sizeof in), ZCOM_E_FAILED);
    // Plane order 4 swaps the chroma planes.
    auto yvu = Decoder(0, 0, kPixelYV12);
    auto yuv = Decoder();
    ASSERT_EQ(DecodeFile(yuv.Get(), file, &p), ZCOM_S_OK);
    Picture q;
    ASSERT_EQ(DecodeFile(yvu.Get(), file, &q), ZCOM_S_OK);
    const size_t luma = 64 * 48, chroma = 32 * 24;
    // At 64 x 48 luma takes 3072 bytes and a chroma plane 768. Plane 1 of the I420 picture, bytes
    // 3072 to 3839, must therefore equal plane 2 of the YV12 picture, bytes 3840 to 4607.
    EXPECT_TRUE(
        std::equal(p.planes.begin() + luma, p.planes.begin() + luma + chroma, q.planes.begin() + luma + chroma));
}

TEST(ZCodecJpeg, EncoderRoundTripAndFixedBuffer)
{
    const int w = 320, h = 240;
    const Bytes yuv = ReadFile(MediaFile("testsrc_320x240.yuv", "-f lavfi -i testsrc=size=320x240:rate=25 "
                                                                "-frames:v 20 -pix_fmt yuv420p -f rawvideo"));
    ASSERT_GE(yuv.size(), size_t(w) * h * 3 / 2);
    auto enc = Create<IQVideoEncoder>(CLSID_JPEGEncoder);
    JPEGEncoderInfo info{kTagJPEGEncoder, w, h, kPixelI420, 90, 0};
    JPEGInputFrame frame{};
    frame.tag = kTagJPEGEncoder;
    frame.planes[0] = const_cast<uint8_t*>(yuv.data());
    // Only the first picture of the file is used. Its chroma planes start at 76800 and at 76800 +
    // 19200 = 96000.
    frame.planes[1] = frame.planes[0] + w * h;
    frame.planes[2] = frame.planes[1] + w * h / 4;
    frame.strides[0] = w;
    frame.strides[1] = frame.strides[2] = w / 2;
    EXPECT_EQ(enc->Encode(&frame, sizeof frame), ZCOM_E_FAIL);
    EXPECT_EQ(enc->Init(&info, sizeof info), ZCOM_S_OK);
    // A repeated Init with the same settings gives ZCOM_S_OK here, whereas the FFmpeg video
    // encoders answer ZCOM_S_FALSE.
    EXPECT_EQ(enc->Init(&info, sizeof info), ZCOM_S_OK);
    ASSERT_EQ(enc->Encode(&frame, sizeof frame), ZCOM_S_OK);
    const CodecOutputData* out = enc->GetOutput();
    ASSERT_GT(out->size, 0);
    // FF D8 is the start-of-image marker that opens a JPEG stream.
    EXPECT_EQ(out->data[0], 0xFF);
    EXPECT_EQ(out->data[1], 0xD8);
    auto dec = Decoder();
    CodecInputData in = InputData(kTagVideoDecoder, out->data, size_t(out->size));
    ASSERT_EQ(dec->Decode(&in, sizeof in), ZCOM_S_OK);
    const Picture p = Copy(*dec->GetOutput());
    double se = 0;
    for (size_t i = 0; i < p.planes.size(); ++i)
        se += (double(p.planes[i]) - yuv[i]) * (double(p.planes[i]) - yuv[i]);
    // The PSNR over the three planes together must exceed 30 dB, which means a mean squared error
    // below 255 * 255 / 1000, about 65.
    EXPECT_GT(10 * std::log10(255.0 * 255.0 * double(p.planes.size()) / se), 30.0);

    // Noise at quality 100 does not fit width x height bytes: refused, the
    // buffer does not grow.
    Bytes noise(64 * 64 * 3 / 2);
    // The fixed seed gives the same noise on every run, so the refusal below does not depend on
    // chance.
    std::mt19937 rng(7);
    for (uint8_t& b : noise)
        b = uint8_t(rng());
    JPEGEncoderInfo small{kTagJPEGEncoder, 64, 64, kPixelI420, 100, 0};
    ASSERT_EQ(enc->Init(&small, sizeof small), ZCOM_S_OK);
    frame.planes[0] = noise.data();
    frame.planes[1] = noise.data() + 64 * 64;
    // 64 * 16 = 1024 is the size of one 32 x 32 chroma plane, so this plane starts at 4096 + 1024
    // = 5120 of the 6144 bytes.
    frame.planes[2] = frame.planes[1] + 64 * 16;
    frame.strides[0] = 64;
    frame.strides[1] = frame.strides[2] = 32;
    EXPECT_EQ(enc->Encode(&frame, sizeof frame), ZCODEC_E_ENCODE_FAILED);
    // The failed call must not leave the earlier stream or part of a new one in the output.
    EXPECT_EQ(enc->GetOutput()->data, nullptr);
    JPEGEncoderInfo bad = small;
    // The other fields are those Init has just accepted, so the quality of 0 alone causes the
    // refusal.
    bad.quality = 0;
    EXPECT_EQ(enc->Init(&bad, sizeof bad), ZCOM_E_INVALIDARG);
}
