// The video encoder: every preferred encoder read back by ffmpeg against the
// pictures it was given (PSNR floor), the key-frame cadence of gop_size,
// rising timestamps, scaling of other sizes and formats, and refusals.
#include "encoder/videoencoder.h"
#include "encoder_test_support.h"

#include <zcom/result_codes.h>

extern "C" {
#include <libavutil/imgutils.h>
}

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Size given to each encoder's Init and the size Psnr compares at. Both are even, so the 4:2:0
// chroma planes are exactly 160 x 120.
constexpr int W = 320, H = 240;

using encodertest::Shell;
using encodertest::Temp;

// Returns a path, not pixels. The file is made once per count and size, so EncodeAll and Psnr
// called with the same 30 frames read the same pictures.
std::string Pattern(int frames, int w = W, int h = H)
{
    return encodertest::Pattern(frames, w, h);
}

// The vectors run in parallel, one entry per packet in the order the encoder delivered them.
struct Encoded {
    std::vector<int64_t> pts, dts;
    std::vector<bool> key;
    std::string file;
};

// Encodes `frames` pictures of the pattern (given at w x h, format `format`)
// and writes the packets to `file`.
Encoded EncodeAll(ffmpeg::CVideoEncoder& encoder, int frames, const std::string& file, int w = W, int h = H,
                  AVPixelFormat format = AV_PIX_FMT_YUV420P)
{
    Encoded e;
    e.file = file;
    std::ifstream in(Pattern(frames, w, h), std::ios::binary);
    std::ofstream out(file, std::ios::binary);
    // Writes bare packet payloads with no container, so the file is an elementary stream and its
    // reader has to be told the format.
    const auto keep = [&](const AVPacket* p) {
        e.pts.push_back(p->pts);
        e.dts.push_back(p->dts);
        e.key.push_back((p->flags & AV_PKT_FLAG_KEY) != 0);
        out.write(reinterpret_cast<const char*>(p->data), p->size);
    };
    AVFrame* frame = av_frame_alloc();
    // av_frame_get_buffer sizes the planes from width, height and format, so all three are set
    // before it.
    frame->width = w;
    frame->height = h;
    frame->format = format;
    EXPECT_GE(av_frame_get_buffer(frame, 32), 0);
    std::vector<uint8_t> raw(size_t(w) * h * 3 / 2);
    for (int i = 0; i < frames; ++i) {
        in.read(reinterpret_cast<char*>(raw.data()), std::streamsize(raw.size()));
        // The encoder may still hold the last picture: write into a new buffer.
        EXPECT_GE(av_frame_make_writable(frame), 0);
        // Planes lie back to back: at 320 x 240, Y starts at 0, U at 76800 and V at 96000, of
        // 115200 bytes in all. The frame's own rows may be padded, hence the row-by-row
        // av_image_copy.
        const uint8_t* planes[4] = {raw.data(), raw.data() + w * h, raw.data() + w * h * 5 / 4, nullptr};
        const int lines[4] = {w, w / 2, w / 2, 0};
        av_image_copy(frame->data, frame->linesize, planes, lines, AV_PIX_FMT_YUV420P, w, h);
        // With no timestamp on the picture, the pts the tests check come from the encoder.
        frame->pts = AV_NOPTS_VALUE;
        EXPECT_EQ(encoder.Encode(frame), 0);
        encoder.ReceivePackets(keep);
    }
    // Pictures the encoder still holds come out only here, through the same callback; the packet
    // counts in the tests depend on it.
    encoder.Flush(keep);
    av_frame_free(&frame);
    return e;
}

double Psnr(const std::string& file, const char* demuxer, int frames)
{
    return encodertest::Psnr("-f " + std::string(demuxer) + " -i " + file, frames, W, H);
}

TEST(VideoEncoder, EachEncoderIsReadBackByFfmpeg)
{
    struct Case {
        const char* name;
        AVCodecID codec;
        const char* demuxer;
        // Lowest accepted average in dB. Psnr returns 0 when ffmpeg reports no figure, so an
        // unreadable stream fails as well.
        double floor;
    };
    for (const Case c : {Case{"H.264", AV_CODEC_ID_H264, "h264", 35}, Case{"HEVC", AV_CODEC_ID_HEVC, "hevc", 35},
                         Case{"MJPEG", AV_CODEC_ID_MJPEG, "mjpeg", 24}, Case{"MPEG-4", AV_CODEC_ID_MPEG4, "m4v", 26}}) {
        SCOPED_TRACE(c.name);
        ffmpeg::CVideoEncoder encoder;
        ASSERT_EQ(encoder.Init(c.codec, W, H, ""), 0);
        const Encoded e = EncodeAll(encoder, 30, Temp(std::string(c.demuxer) + ".es"));
        EXPECT_EQ(e.pts.size(), 30u);
        EXPECT_EQ(encoder.acceptedFrames(), 30);
        const double psnr = Psnr(e.file, c.demuxer, 30);
        std::printf("%s: PSNR %.2f dB\n", c.name, psnr);
        EXPECT_GE(psnr, c.floor);
        // Packets arrive in decoding order, so strictly rising pts also means that no picture was
        // reordered.
        for (size_t i = 1; i < e.pts.size(); ++i)
            EXPECT_GT(e.pts[i], e.pts[i - 1]);
    }
}

TEST(VideoEncoder, KeyFramesFollowGopSize)
{
    ffmpeg::CVideoEncoder encoder;
    ASSERT_EQ(encoder.Init(AV_CODEC_ID_H264, W, H, "g=50"), 0);
    EXPECT_EQ(encoder.GetCodecContext()->gop_size, 50);
    const Encoded e = EncodeAll(encoder, 120, Temp("g50.h264"));
    ASSERT_EQ(e.key.size(), 120u);
    std::vector<int> keys;
    for (size_t i = 0; i < e.key.size(); ++i)
        if (e.key[i])
            keys.push_back(int(e.pts[i]));
    // Uses pts as the picture index, counted from 0. With g=50, 120 pictures hold keys at 0, 50
    // and 100; the next would be 150.
    EXPECT_EQ(keys, (std::vector<int>{0, 50, 100}));
    for (size_t i = 1; i < e.dts.size(); ++i)
        EXPECT_GT(e.dts[i], e.dts[i - 1]);

    // A GOP of 0 makes each picture a key frame, so all 10 packets carry the flag.
    ffmpeg::CVideoEncoder everyKey;
    ASSERT_EQ(everyKey.Init(AV_CODEC_ID_H264, W, H, "g=0"), 0);
    const Encoded all = EncodeAll(everyKey, 10, Temp("g0.h264"));
    EXPECT_EQ(std::count(all.key.begin(), all.key.end(), true), 10);
}

TEST(VideoEncoder, OtherSizesAndFormatsAreScaled)
{
    // This first encode is checked only by the expectations inside EncodeAll.
    ffmpeg::CVideoEncoder encoder;
    ASSERT_EQ(encoder.Init(AV_CODEC_ID_H264, W, H, ""), 0);
    // Full-range YUV at the encoder's size goes in as it is; 640 x 480 is scaled.
    EncodeAll(encoder, 5, Temp("jpegrange.h264"), W, H, AV_PIX_FMT_YUVJ420P);
    ffmpeg::CVideoEncoder larger;
    ASSERT_EQ(larger.Init(AV_CODEC_ID_H264, W, H, ""), 0);
    const Encoded e = EncodeAll(larger, 10, Temp("scaled.h264"), 640, 480);
    EXPECT_EQ(e.pts.size(), 10u);
    // Reads the size back from the stream itself, so it shows what was encoded rather than what
    // Init was asked for.
    const std::string probe =
        Shell("ffprobe -v error -select_streams v -show_entries stream=width,height -of csv=p=0 " + e.file);
    EXPECT_NE(probe.find("320,240"), std::string::npos) << probe;
}

TEST(VideoEncoder, Refusals)
{
    ffmpeg::CVideoEncoder encoder;
    AVFrame* frame = av_frame_alloc();
    EXPECT_EQ(encoder.Encode(frame), ZCOM_E_FAIL); // before Init
    EXPECT_EQ(encoder.ReceivePacket(), nullptr);
    // The refused Init leaves the object uninitialised but usable: the same encoder is set up with
    // MPEG-4 next.
    EXPECT_EQ(encoder.Init(AV_CODEC_ID_VP6, W, H, ""), ZCOM_E_NOTSUPPORTED);
    EXPECT_FALSE(encoder.IsInited());
    // A text that half parses applies what it read.
    ASSERT_EQ(encoder.Init(AV_CODEC_ID_MPEG4, W, H, "g=7;broken"), 0);
    EXPECT_EQ(encoder.GetCodecContext()->gop_size, 7);
    encoder.Uninit();
    EXPECT_EQ(encoder.GetCodecContext(), nullptr);
    av_frame_free(&frame);
}

} // namespace
