// FFmpeg video decoders and encoders against the ffmpeg program: pictures of
// streams with B-frames cut into units by libavformat, compared with
// `ffmpeg -f rawvideo` of the same file.
#include "zcodec_test_support.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <cmath>

using namespace zcodec;
using namespace zcodectest;

namespace {

// Thirty moving pictures shared by the stream files below, each of which appends its own codec
// options. The files are cached by name, so a change here has no effect until the old files are
// gone.
const std::string kSource = "-f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 30";

std::string H264File()
{
    // The two B-frames are what makes decode order differ from display order. Without them the
    // decoder would have no reason to hold pictures back, and the checks on run.ones and
    // run.flushed would fail.
    return MediaFile("bf_320x240.h264",
                     kSource + " -c:v libx264 -preset veryfast -bf 2 -g 12 -pix_fmt yuv420p -f h264");
}
std::string H265File()
{
    return MediaFile("bf_320x240.h265",
                     kSource + " -c:v libx265 -x265-params log-level=error:bframes=2 -g 12 -pix_fmt yuv420p -f hevc");
}
std::string MPEG4File()
{
    return MediaFile("bf_320x240.m4v", kSource + " -c:v mpeg4 -bf 2 -g 12 -q:v 4 -f m4v");
}
std::string MJPEGFile(const char* pixfmt)
{
    // The pixel format is part of the name, so the 4:2:0 and 4:2:2 files do not take each other's
    // place in the cache.
    return MediaFile(std::string("mjpeg_") + pixfmt + ".mjpeg",
                     kSource + " -c:v mjpeg -q:v 3 -pix_fmt " + pixfmt + " -f mjpeg");
}
std::string JPEGStill()
{
    // The later -frames:v 1 overrides the 30 in kSource, so a single picture is written.
    return MediaFile("still_320x240.jpg", kSource + " -frames:v 1 -c:v mjpeg -q:v 3 -pix_fmt yuvj420p -f image2");
}

// One decoded picture, planes copied out tightly (Y, then plane 1, then plane 2).
struct Decoded {
    // fullRange starts at -1, which matches neither 0 nor 1, so a record that was not filled in
    // fails the range checks.
    int width = 0, height = 0, fullRange = -1;
    Bytes planes;
};

Decoded Copy(const VideoOutputFrame& o)
{
    Decoded d;
    d.width = o.width;
    d.height = o.height;
    d.fullRange = o.fullRange;
    const int cw = (o.width + 1) / 2, ch = (o.height + 1) / 2;
    // Taken row by row because lineSizes may exceed the visible width. Without the padding the
    // bytes line up with ffmpeg's rawvideo.
    for (int y = 0; y < o.height; ++y)
        d.planes.insert(d.planes.end(), o.planes[0] + y * o.lineSizes[0], o.planes[0] + y * o.lineSizes[0] + o.width);
    for (int p = 1; p <= 2; ++p)
        for (int y = 0; y < ch; ++y)
            d.planes.insert(d.planes.end(), o.planes[p] + y * o.lineSizes[p], o.planes[p] + y * o.lineSizes[p] + cw);
    return d;
}

// ones and flushed keep apart the two ways a delayed picture shows itself: a Decode call that
// returns nothing yet, and a delivery at the end of the stream.
struct DecodeRun {
    std::vector<Decoded> pictures;
    int ones = 0;    // Decode calls that gave no picture yet
    int flushed = 0; // pictures delivered by Flush
};

// Feeds the units in file order and then flushes, collecting the pictures in the order they are
// delivered. Any result besides ZCOM_S_OK and ZCOM_S_FALSE is recorded as a failure, but the loop
// goes on, so a single bad unit does not hide the rest.
DecodeRun DecodeUnits(IQVideoDecoder* dec, const std::vector<Unit>& units)
{
    DecodeRun run;
    for (const Unit& u : units) {
        CodecInputData in = InputData(kTagVideoDecoder, u.data.data(), u.data.size(), u.key ? 1 : 0);
        const ZRESULT r = dec->Decode(&in, sizeof in);
        // One Decode call yields at most one picture. It is copied at once, so the run does not
        // depend on the decoder's record after the next call.
        if (r == ZCOM_S_OK)
            run.pictures.push_back(Copy(*dec->GetOutput()));
        else if (r == ZCOM_S_FALSE)
            ++run.ones;
        else
            ADD_FAILURE() << "Decode " << Hex(r);
    }
    // Flush takes a plain function pointer, so the lambda captures nothing and gets the run
    // through the context argument. Each record is copied inside the callback.
    EXPECT_EQ(dec->Flush(
                  [](void* ctx, const void* rec) {
                      auto* run = static_cast<DecodeRun*>(ctx);
                      run->pictures.push_back(Copy(*static_cast<const VideoOutputFrame*>(rec)));
                      ++run->flushed;
                  },
                  &run),
              ZCOM_S_OK);
    return run;
}

zcom::ComPtr<IQVideoDecoder> Decoder(const ZCLSID& id, int outW = 0, int outH = 0, int order = kPixelI420,
                                     int threads = 0)
{
    auto dec = Create<IQVideoDecoder>(id);
    VideoDecoderInfo info{kTagVideoDecoder, outW, outH, order, threads};
    EXPECT_EQ(dec->Init(&info, sizeof info), ZCOM_S_OK);
    return dec;
}

// ffmpeg's own pictures of the file, one after the other.
Bytes Reference(const std::string& file, const std::string& filter, const char* pixfmt = "yuv420p")
{
    // passthrough stops ffmpeg from repeating or dropping pictures to even out the timestamps;
    // otherwise the number of pictures could differ from the decoder's.
    return FfmpegOutput("-i '" + file + "' -fps_mode passthrough " + filter + " -f rawvideo -pix_fmt " + pixfmt);
}

void ExpectSamePictures(const DecodeRun& run, const Bytes& reference, int w, int h, int tolerance = 0)
{
    // Chroma sides round up as in Copy. 320 x 240 gives 76800 + 2 * 19200 = 115200 bytes a
    // picture.
    const size_t picture = size_t(w) * h + 2 * size_t((w + 1) / 2) * ((h + 1) / 2);
    // Has to be an assertion that stops the function: the loop below indexes the reference by
    // picture number and would read past its end if the counts differed.
    ASSERT_EQ(run.pictures.size(), reference.size() / picture) << "every picture delivered, Flush included";
    for (size_t i = 0; i < run.pictures.size(); ++i) {
        const Decoded& d = run.pictures[i];
        // With both sides asserted, planes is known to hold the bytes of one picture, which the
        // comparison further down relies on.
        ASSERT_EQ(d.width, w);
        ASSERT_EQ(d.height, h);
        int worst = 0;
        for (size_t b = 0; b < picture; ++b)
            worst = std::max(worst, std::abs(int(d.planes[b]) - int(reference[i * picture + b])));
        EXPECT_LE(worst, tolerance) << "picture " << i;
    }
}

} // namespace

TEST(ZCodecVideoDecoders, StreamsMatchFfmpegAtTheirOwnSize)
{
    // The tolerance stays at its default of 0 in this test, so the samples must match exactly. The
    // MXPEG decoder is given a plain JPEG still, which it has to accept as a key picture.
    const struct {
        const char* name;
        const ZCLSID* id;
        std::string file;
        const char* pixfmt; // ffmpeg's decoded format, read back unconverted
        int fullRange;
    } cases[] = {
        {"h264", &CLSID_H264VideoDecoder, H264File(), "yuv420p", 0},
        {"h265", &CLSID_H265VideoDecoder, H265File(), "yuv420p", 0},
        {"mpeg4", &CLSID_MPEG4VideoDecoder, MPEG4File(), "yuv420p", 0},
        {"mjpeg 4:2:0", &CLSID_MJPEGVideoDecoder, MJPEGFile("yuvj420p"), "yuvj420p", 1},
        {"mxpeg key picture", &CLSID_MXPEGVideoDecoder, JPEGStill(), "yuvj420p", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.empty());
        const std::vector<Unit> units = ReadUnits(c.file);
        ASSERT_FALSE(units.empty());
        // The same units run through a new decoder for each thread setting, and both must give
        // identical pictures.
        for (int threads : {1, 0}) {
            auto dec = Decoder(*c.id, 0, 0, kPixelI420, threads);
            const DecodeRun run = DecodeUnits(dec.Get(), units);
            ExpectSamePictures(run, Reference(c.file, "", c.pixfmt), 320, 240);
            // An assertion that fails inside ExpectSamePictures leaves only that function, so the
            // list is checked again before its first element is read.
            ASSERT_FALSE(run.pictures.empty());
            EXPECT_EQ(run.pictures[0].fullRange, c.fullRange);
            // Checked with one thread only, because frame threading delays pictures as well; with
            // a single thread the delay comes from the reordering of B-frames.
            if (std::string(c.name) == "h264" && threads == 1) {
                EXPECT_GT(run.ones, 0) << "B-frames: the first units give no picture";
                EXPECT_GT(run.flushed, 0) << "Flush delivers the held pictures";
            }
        }
    }
}

TEST(ZCodecVideoDecoders, Mjpeg422BecomesPointSampled420WithItsRange)
{
    const std::string file = MJPEGFile("yuvj422p");
    const Bytes ref422 = Reference(file, "", "yuvj422p");
    auto dec = Decoder(CLSID_MJPEGVideoDecoder);
    const DecodeRun run = DecodeUnits(dec.Get(), ReadUnits(file));
    const int w = 320, h = 240, cw = 160;
    // 4:2:2 halves the chroma width but not its height: 76800 + 2 * 160 * 240 = 153600 bytes a
    // picture, against 115200 in 4:2:0.
    const size_t picture422 = size_t(w) * h + 2 * size_t(cw) * h;
    ASSERT_EQ(run.pictures.size(), ref422.size() / picture422);
    for (size_t i = 0; i < run.pictures.size(); ++i) {
        const Decoded& d = run.pictures[i];
        EXPECT_EQ(d.fullRange, 1);
        const uint8_t* ref = &ref422[i * picture422];
        EXPECT_TRUE(std::equal(d.planes.begin(), d.planes.begin() + w * h, ref)) << "luma untouched";
        // Each 4:2:0 chroma row is one of the two 4:2:2 rows it covers, unchanged
        // (point sampling, the full range kept).
        for (int p = 0; p < 2; ++p)
            for (int y = 0; y < h / 2; ++y) {
                // The decoded chroma planes have 120 rows and the reference planes 240, so the two
                // offsets step by different plane sizes. Plane p starts p * 19200 bytes after luma
                // here and p * 38400 bytes after it in the reference.
                const uint8_t* got = &d.planes[size_t(w) * h + size_t(p) * cw * (h / 2) + size_t(y) * cw];
                const uint8_t* src = ref + size_t(w) * h + size_t(p) * cw * h;
                // Output row y covers source rows 2y and 2y + 1; row 5, for instance, must equal
                // row 10 or row 11. Either will do, but an average of the two would fail.
                const bool upper = std::equal(got, got + cw, src + size_t(2 * y) * cw);
                const bool lower = std::equal(got, got + cw, src + size_t(2 * y + 1) * cw);
                EXPECT_TRUE(upper || lower) << "picture " << i << " plane " << p + 1 << " row " << y;
            }
    }
}

TEST(ZCodecVideoDecoders, PlaneOrderFourSwapsOnlyTheChromaPlanes)
{
    const std::vector<Unit> units = ReadUnits(H264File());
    // Both decoders use one thread, so they hold back pictures alike and can be compared call by
    // call.
    auto yuv = Decoder(CLSID_H264VideoDecoder, 0, 0, kPixelI420, 1);
    auto yvu = Decoder(CLSID_H264VideoDecoder, 0, 0, kPixelYV12, 1);
    for (const Unit& u : units) {
        CodecInputData in = InputData(kTagVideoDecoder, u.data.data(), u.data.size());
        const ZRESULT a = yuv->Decode(&in, sizeof in), b = yvu->Decode(&in, sizeof in);
        // The plane order must not change when a picture comes out. Were the results to differ,
        // the two output records would belong to different pictures.
        ASSERT_EQ(a, b);
        // Calls without a picture are skipped, and there is no Flush here, so pictures still held
        // at the end are not compared.
        if (a != ZCOM_S_OK)
            continue;
        const VideoOutputFrame &o = *yuv->GetOutput(), &s = *yvu->GetOutput();
        const Decoded d = Copy(o);
        // Copies the record, not the samples: swapping the pointers and line sizes undoes the
        // plane order without touching the decoder's own output.
        VideoOutputFrame swapped = s;
        std::swap(swapped.planes[1], swapped.planes[2]);
        std::swap(swapped.lineSizes[1], swapped.lineSizes[2]);
        EXPECT_EQ(Copy(swapped).planes, d.planes);
        EXPECT_EQ(s.lineSizes[0], o.lineSizes[0]);
        EXPECT_EQ(s.width, o.width);
    }
}

TEST(ZCodecVideoDecoders, RescaleMatchesTheScaleFilter)
{
    const std::string file = H264File();
    const std::vector<Unit> units = ReadUnits(file);
    // outW and outH are what Init is given, w and h what must come out. An outH of 0 keeps the
    // source height, so 160 x 0 becomes 160 x 240. The two reductions are compared with lanczos
    // and the enlargement with bicubic.
    const struct {
        int outW, outH, w, h;
        const char* flags;
    } cases[] = {{160, 0, 160, 240, "lanczos"}, {200, 150, 200, 150, "lanczos"}, {640, 480, 640, 480, "bicubic"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.outW) + "x" + std::to_string(c.outH));
        auto dec = Decoder(CLSID_H264VideoDecoder, c.outW, c.outH, kPixelI420, 1);
        const DecodeRun run = DecodeUnits(dec.Get(), units);
        const Bytes ref = Reference(
            file, "-vf scale=" + std::to_string(c.w) + ":" + std::to_string(c.h) + ":flags=" + c.flags, "yuv420p");
        // Scaled samples may differ from ffmpeg's by up to 2, unlike the unscaled streams, which
        // must match exactly.
        ExpectSamePictures(run, ref, c.w, c.h, 2);
    }
}

TEST(ZCodecVideoDecoders, StatesAndRefusals)
{
    auto dec = Create<IQVideoDecoder>(CLSID_H264VideoDecoder);
    VideoDecoderInfo info{kTagVideoDecoder, 0, 0, kPixelI420, -1};
    EXPECT_EQ(dec->Init(&info, sizeof info), ZCOM_E_INVALIDARG) << "negative thread count";
    const uint8_t byte = 0;
    CodecInputData in = InputData(kTagVideoDecoder, &byte, 1);
    // The refused Init must not leave a half-open decoder, so Decode and Flush behave as if Init
    // had not been called.
    EXPECT_EQ(dec->Decode(&in, sizeof in), ZCOM_E_FAIL) << "left not initialised";
    EXPECT_EQ(dec->Flush(nullptr, nullptr), ZCOM_E_FAIL);
    info.threads = 1;
    // The thread count is valid by now, so the plane order of 5 alone is refused.
    info.planeOrder = 5;
    EXPECT_EQ(dec->Init(&info, sizeof info), ZCOM_E_INVALIDARG);
    info.planeOrder = kPixelYV12;
    EXPECT_EQ(dec->Init(&info, sizeof info), ZCOM_S_OK);
    // The same settings again give ZCOM_S_FALSE. Changing one field, as the next lines do with
    // outWidth, makes Init return ZCOM_S_OK again.
    EXPECT_EQ(dec->Init(&info, sizeof info), ZCOM_S_FALSE);
    info.outWidth = 100;
    EXPECT_EQ(dec->Init(&info, sizeof info), ZCOM_S_OK);
    int32_t w = 1, h = 1;
    // This decoder does not offer a size query, whereas the JPEG decoder answers it even before
    // Init.
    EXPECT_EQ(dec->GetImageSize(&byte, 1, &w, &h), ZCOM_E_NOTSUPPORTED);
    // A start code followed by 0x65, the header of an H.264 IDR slice, with no parameter sets
    // before it: the bytes look like a stream, yet no picture can be decoded from them.
    const uint8_t garbage[64] = {0, 0, 0, 1, 0x65, 1, 2, 3};
    CodecInputData bad = InputData(kTagVideoDecoder, garbage, sizeof garbage);
    const ZRESULT r = dec->Decode(&bad, sizeof bad);
    // Both answers are accepted, since the unit may count as giving no picture yet or as an error.
    // In either case the output record must be all zero.
    EXPECT_TRUE(r == ZCOM_S_FALSE || r == ZCODEC_E_DECODE_FAILED) << Hex(r);
    const VideoOutputFrame zero{};
    EXPECT_EQ(std::memcmp(dec->GetOutput(), &zero, sizeof zero), 0);
}

namespace {

// testsrc pictures as the encoders take them.
struct SourcePictures {
    // Pictures lie back to back as tight I420, so picture i starts at i * 115200. Picture() hands
    // out pointers into data, which stay valid only while the struct lives and data is not
    // resized.
    int w = 320, h = 240;
    Bytes data;
    size_t Size() const { return size_t(w) * h * 3 / 2; }
    size_t Count() const { return data.size() / Size(); }
    uint8_t* Picture(size_t i) { return data.data() + i * Size(); }
};

SourcePictures Source()
{
    // If the file cannot be made or read, data stays empty and Count() is 0.
    SourcePictures s;
    s.data = ReadFile(MediaFile("testsrc_320x240.yuv",
                                "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 20 -pix_fmt yuv420p -f rawvideo"));
    return s;
}

CodecInputFrame FrameOf(SourcePictures& s, size_t i, bool yvu)
{
    CodecInputFrame f{};
    f.tag = kTagVideoEncoder;
    uint8_t* p = s.Picture(i);
    f.planes[0] = p;
    // With 76800 luma bytes, plane 1 starts at 76800 and plane 2 at 76800 * 5 / 4 = 96000. For the
    // YV12 order only these pointers trade places, so both orders describe the same picture.
    f.planes[1] = p + s.w * s.h;
    f.planes[2] = p + s.w * s.h * 5 / 4;
    if (yvu)
        std::swap(f.planes[1], f.planes[2]);
    f.lineSizes[0] = s.w;
    f.lineSizes[1] = f.lineSizes[2] = s.w / 2;
    return f;
}

// Encodes the first count pictures and then flushes, returning the packets in the order they came.
// count must not exceed s.Count(), since the picture pointers are not checked.
std::vector<Bytes> EncodeAll(IQVideoEncoder* enc, SourcePictures& s, bool yvu, size_t count, size_t* held = nullptr)
{
    std::vector<Bytes> packets;
    for (size_t i = 0; i < count; ++i) {
        CodecInputFrame f = FrameOf(s, i, yvu);
        const ZRESULT r = enc->Encode(&f, sizeof f);
        // ZCOM_S_FALSE means that the picture was taken but no packet is ready yet; any other
        // result without a packet is a failure.
        if (r == ZCOM_S_OK)
            packets.emplace_back(enc->GetOutput()->data, enc->GetOutput()->data + enc->GetOutput()->size);
        else
            EXPECT_EQ(r, ZCOM_S_FALSE) << Hex(r);
    }
    // Has to be worked out before Flush, which appends the late packets to the same list. If 20
    // pictures had given 17 packets by now, held would be 3.
    if (held)
        *held = count - packets.size();
    EXPECT_EQ(enc->Flush(
                  [](void* ctx, const void* rec) {
                      auto* o = static_cast<const CodecOutputData*>(rec);
                      static_cast<std::vector<Bytes>*>(ctx)->emplace_back(o->data, o->data + o->size);
                  },
                  &packets),
              ZCOM_S_OK);
    return packets;
}

double Psnr(const uint8_t* a, const uint8_t* b, size_t n)
{
    double se = 0;
    for (size_t i = 0; i < n; ++i)
        se += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    // Equal buffers would divide by zero, so they get a fixed 99 dB, well above the floors used
    // below. A floor of 30 dB allows a mean squared error of about 65, and 28 dB about 103.
    return se == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * n / se);
}

} // namespace

TEST(ZCodecVideoEncoders, EachEncoderWritesStreamsThatDecodeBack)
{
    SourcePictures src = Source();
    // Stops here when the source file is missing or short, before any picture pointer is formed.
    ASSERT_EQ(src.Count(), 20u);
    const struct {
        const char* name;
        const ZCLSID* enc;
        const ZCLSID* dec;
        const char* ext;
        double psnrFloor;
    } cases[] = {
        {"mjpeg", &CLSID_MJPEGVideoEncoder, &CLSID_MJPEGVideoDecoder, "mjpeg", 28},
        {"mpeg4", &CLSID_MPEG4VideoEncoder, &CLSID_MPEG4VideoDecoder, "m4v", 28},
        {"h264", &CLSID_H264VideoEncoder, &CLSID_H264VideoDecoder, "h264", 30},
        {"h265", &CLSID_H265VideoEncoder, &CLSID_H265VideoDecoder, "hevc", 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto enc = Create<IQVideoEncoder>(*c.enc);
        VideoEncoderInfo info{kTagVideoEncoder, 320, 240, kPixelI420, 1, 25, 2000000, 10, 0, 1};
        ASSERT_EQ(enc->Init(&info, sizeof info), ZCOM_S_OK);
        // The encoder is already open with these very settings, so the second Init reports
        // ZCOM_S_FALSE.
        EXPECT_EQ(enc->Init(&info, sizeof info), ZCOM_S_FALSE);
        size_t held = 0;
        const std::vector<Bytes> packets = EncodeAll(enc.Get(), src, false, src.Count(), &held);
        // Flush must bring out what the encoder still holds: 20 pictures in, 20 packets out.
        ASSERT_EQ(packets.size(), src.Count()) << "one packet per picture, Flush included";
        if (std::string(c.name) == "h264") {
            EXPECT_GT(held, 0u) << "with B-frames the first calls give 1 and Flush delivers the rest";
        }

        // Our decoder reads the stream back.
        std::vector<Unit> units;
        // The key flag is left false on purpose, so the decoder must find the key pictures from
        // the stream itself.
        for (const Bytes& p : packets)
            units.push_back({p, false});
        auto dec = Decoder(*c.dec, 0, 0, kPixelI420, 1);
        const DecodeRun run = DecodeUnits(dec.Get(), units);
        ASSERT_EQ(run.pictures.size(), src.Count());
        for (size_t i = 0; i < run.pictures.size(); ++i)
            EXPECT_GT(Psnr(run.pictures[i].planes.data(), src.Picture(i), src.Size()), c.psnrFloor) << "picture " << i;

        // So does ffprobe.
        const std::string path = (MediaDir() / (std::string("encoded_") + c.name + "." + c.ext)).string();
        {
            // The inner block closes the file, and so writes out its buffer, before ffprobe opens
            // it. The packets are simply joined, without a container.
            std::ofstream out(path, std::ios::binary);
            for (const Bytes& p : packets)
                out.write(reinterpret_cast<const char*>(p.data()), std::streamsize(p.size()));
        }
        // -count_frames makes ffprobe decode the whole stream, so the number is that of pictures
        // really decoded and not a value from a header.
        FILE* probe = ::popen(("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                               "stream=nb_read_frames,width,height -of csv=p=0 '" +
                               path + "'")
                                  .c_str(),
                              "r");
        ASSERT_NE(probe, nullptr);
        int w = 0, h = 0, frames = 0;
        // ffprobe prints the fields in its own order, not in that of -show_entries, hence width
        // and height are read before the frame count.
        EXPECT_EQ(std::fscanf(probe, "%d,%d,%d", &w, &h, &frames), 3);
        ::pclose(probe);
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 240);
        EXPECT_EQ(size_t(frames), src.Count());
    }
}

TEST(ZCodecVideoEncoders, PlaneOrdersGiveOneBitstreamAndGopChangeReopens)
{
    SourcePictures src = Source();
    for (const ZCLSID* id : {&CLSID_H264VideoEncoder, &CLSID_MPEG4VideoEncoder, &CLSID_MJPEGVideoEncoder}) {
        // Two encoders with equal settings apart from the plane order, so any difference between
        // their streams comes from the way the planes are read.
        auto a = Create<IQVideoEncoder>(*id), b = Create<IQVideoEncoder>(*id);
        VideoEncoderInfo info{kTagVideoEncoder, 320, 240, kPixelI420, 1, 25, 1000000, 12, 0, 1};
        ASSERT_EQ(a->Init(&info, sizeof info), ZCOM_S_OK);
        info.planeOrder = kPixelYV12;
        ASSERT_EQ(b->Init(&info, sizeof info), ZCOM_S_OK);
        // Compares the packets byte for byte, Flush included. If the chroma planes were mixed up
        // in one order, the streams would differ.
        EXPECT_EQ(EncodeAll(a.Get(), src, false, 10), EncodeAll(b.Get(), src, true, 10)) << "codec " << a->GetCodecId();

        // A new GOP size reopens: the next stream stands alone, starting at a
        // key picture a fresh decoder reads.
        info.gopSize = 5;
        // Only the GOP size differs from the settings in force, and the result must be ZCOM_S_OK,
        // not the ZCOM_S_FALSE of an unchanged Init. planeOrder is still YV12, which is why the
        // pictures are again passed with swapped planes.
        ASSERT_EQ(b->Init(&info, sizeof info), ZCOM_S_OK);
        const std::vector<Bytes> again = EncodeAll(b.Get(), src, true, 10);
        ASSERT_EQ(again.size(), 10u);
        std::vector<Unit> units;
        for (const Bytes& p : again)
            units.push_back({p, false});
        // The decoder is chosen by the codec id the encoder reports: 153 leads to H.264, 152 to
        // MPEG-4, and the one encoder left in the list is MJPEG.
        const ZCLSID& decId = a->GetCodecId() == 153   ? CLSID_H264VideoDecoder
                              : a->GetCodecId() == 152 ? CLSID_MPEG4VideoDecoder
                                                       : CLSID_MJPEGVideoDecoder;
        auto dec = Decoder(decId, 0, 0, kPixelI420, 1);
        // The new decoder has seen nothing of the first stream, so ten pictures come out only if
        // this stream does not refer back to it.
        EXPECT_EQ(DecodeUnits(dec.Get(), units).pictures.size(), 10u);
    }
}

TEST(ZCodecVideoEncoders, RescalesMismatchedPicturesAndRefuses)
{
    SourcePictures src = Source();
    auto enc = Create<IQVideoEncoder>(CLSID_H264VideoEncoder);
    CodecInputFrame f = FrameOf(src, 0, false);
    EXPECT_EQ(enc->Encode(&f, sizeof f), ZCOM_E_FAIL);
    EXPECT_EQ(enc->Flush(nullptr, nullptr), ZCOM_E_FAIL);
    VideoEncoderInfo info{kTagVideoEncoder, 320, 240, kPixelI420, 1, 25, 1000000, 12, 0, 1};
    // Zeroes one field at a time in a copy, so each refusal has a single cause and info stays
    // valid for the Init that follows.
    for (auto field : {&VideoEncoderInfo::width, &VideoEncoderInfo::timeBaseDen, &VideoEncoderInfo::bitRate}) {
        VideoEncoderInfo bad = info;
        bad.*field = 0;
        EXPECT_EQ(enc->Init(&bad, sizeof bad), ZCOM_E_INVALIDARG);
    }
    // Configured at 160 x 120, the 320 x 240 pictures are scaled down first.
    info.width = 160;
    info.height = 120;
    // The refused settings must not keep the encoder from opening with valid ones.
    ASSERT_EQ(enc->Init(&info, sizeof info), ZCOM_S_OK);
    const std::vector<Bytes> packets = EncodeAll(enc.Get(), src, false, 8);
    ASSERT_EQ(packets.size(), 8u);
    std::vector<Unit> units;
    for (const Bytes& p : packets)
        units.push_back({p, false});
    auto dec = Decoder(CLSID_H264VideoDecoder, 0, 0, kPixelI420, 1);
    const DecodeRun run = DecodeUnits(dec.Get(), units);
    ASSERT_EQ(run.pictures.size(), 8u);
    // EncodeAll still passes pictures 320 wide, so a decoded width of 160 shows that the encoder
    // scaled them before coding.
    EXPECT_EQ(run.pictures[0].width, 160);
    // The encoder is open and the frame is otherwise valid, so the audio tag alone is refused. The
    // null frame after it comes with a correct size, which leaves the pointer as the only fault.
    f.tag = kTagAudioEncoder;
    EXPECT_EQ(enc->Encode(&f, sizeof f), ZCOM_E_INVALIDARG);
    EXPECT_EQ(enc->Encode(nullptr, sizeof f), ZCOM_E_POINTER);
}
