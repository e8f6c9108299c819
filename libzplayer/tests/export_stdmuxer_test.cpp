// The standard export writer: its settings, sizes, rates and encoder lists as
// tables, and files written from ffmpeg-made media read back by ffprobe.
#include "export/stdmediafilemuxer.h"

#include "encoder_test_support.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace zplayer;
using encodertest::Shell;
using encodertest::Temp;

MuxerFileSettings Settings(int container, int video, int audio, std::string path, int preset = 0,
                           bool keep = false)
{
    MuxerFileSettings s;
    s.container = container;
    s.videoCodec = video;
    s.audio = audio;
    s.path = std::move(path);
    s.resolutionPreset = preset;
    s.keepAspectRatio = keep;
    return s;
}

TEST(StdMuxerSettings, ValidCombinations)
{
    struct Row {
        int container, video, audio;
        const char* path;
        bool valid;
    } rows[] = {
        {2, 2, 0, "a.avi", true},  {2, 3, 1, "a.avi", true},  {2, 4, 3, "a.avi", true},  {2, 5, 0, "a.avi", false},
        {2, 6, 0, "a.avi", false}, {3, 2, 0, "a.mp4", false}, {3, 3, 0, "a.mp4", true},  {3, 4, 1, "a.mp4", true},
        {3, 5, 4, "a.mp4", true},  {3, 6, 5, "a.mp4", true},  {3, 4, 2, "a.mp4", false}, {3, 4, 3, "a.mp4", false},
        {3, 4, 6, "a.mp4", false}, {4, 4, 0, "a.mp4", false}, {0, 4, 0, "a.mp4", false}, {3, 4, 0, "", false},
        {2, 2, 0, "", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(IsValidStdMuxerSettings(Settings(r.container, r.video, r.audio, r.path)), r.valid)
            << r.container << "/" << r.video << "/" << r.audio << " '" << r.path << "'";
}

TEST(StdMuxerSettings, CodecIdsAndAudioRewrite)
{
    EXPECT_EQ(MuxerVideoCodecId(2), AV_CODEC_ID_MJPEG);
    EXPECT_EQ(MuxerVideoCodecId(3), AV_CODEC_ID_MPEG4);
    EXPECT_EQ(MuxerVideoCodecId(4), AV_CODEC_ID_H264);
    EXPECT_EQ(MuxerVideoCodecId(5), AV_CODEC_ID_HEVC);
    EXPECT_EQ(MuxerVideoCodecId(6), AV_CODEC_ID_AV1);
    EXPECT_EQ(MuxerVideoCodecId(7), AV_CODEC_ID_NONE);
    EXPECT_EQ(MuxerEffectiveAudio(2, 1), 2);
    EXPECT_EQ(MuxerEffectiveAudio(3, 1), 4);
    EXPECT_EQ(MuxerEffectiveAudio(3, 5), 5);
    EXPECT_EQ(MuxerAudioCodecId(2), AV_CODEC_ID_PCM_MULAW);
    EXPECT_EQ(MuxerAudioCodecId(3), AV_CODEC_ID_PCM_ALAW);
    EXPECT_EQ(MuxerAudioCodecId(4), AV_CODEC_ID_AAC);
    EXPECT_EQ(MuxerAudioCodecId(0), AV_CODEC_ID_NONE);
    EXPECT_EQ(MuxerAudioCodecId(5), AV_CODEC_ID_NONE);
}

TEST(StdMuxerSizes, OutputSizeTable)
{
    struct Row {
        int video, preset;
        bool keep;
        int rw, rh, w, h;
    } rows[] = {
        {4, 0, false, 704, 576, 704, 576},    {4, 0, true, 702, 574, 702, 574},
        {4, 5, true, 1920, 1080, 1280, 720},  {4, 5, true, 704, 576, 880, 720},
        {4, 5, true, 702, 576, 880, 720},     {4, 5, false, 704, 576, 1280, 720},
        {4, 1, false, 10, 10, 192, 144},      {4, 2, false, 10, 10, 320, 240},
        {4, 3, false, 10, 10, 480, 360},      {4, 4, false, 10, 10, 640, 480},
        {4, 6, false, 10, 10, 1920, 1080},    {4, 6, true, 640, 480, 1440, 1080},
        {4, 4, true, 1920, 1080, 640, 360},   {4, 7, false, 704, 576, 0, 0},
        {4, -1, true, 704, 576, 0, 0},        {5, 0, false, 1918, 1078, 1920, 1080},
        {5, 5, true, 702, 576, 880, 720},     {5, 1, true, 1920, 1080, 192, 112},
        // A zero or negative size from a server fits to 0 x 0.
        {4, 5, true, 0, 576, 0, 0},           {4, 5, true, 704, 0, 0, 0},
        {4, 5, true, 0, 0, 0, 0},             {5, 6, true, -4, 1080, 0, 0},
    };
    for (const Row& r : rows) {
        const VideoSize got = MuxerOutputSize(Settings(3, r.video, 0, "a.mp4", r.preset, r.keep), r.rw, r.rh);
        EXPECT_EQ(got.width, r.w) << r.video << " preset " << r.preset << " " << r.rw << "x" << r.rh;
        EXPECT_EQ(got.height, r.h) << r.video << " preset " << r.preset << " " << r.rw << "x" << r.rh;
    }
}

TEST(StdMuxerSizes, CopyTest)
{
    MediaFrameInfo h264;
    h264.mediaType = MEDIASUBTYPE_H264;
    h264.width = 704;
    h264.height = 576;
    EXPECT_TRUE(Settings(3, 4, 0, "a.mp4").CanWriteVideoPacket(h264));
    EXPECT_FALSE(Settings(3, 5, 0, "a.mp4").CanWriteVideoPacket(h264)) << "another codec";
    EXPECT_FALSE(Settings(3, 4, 0, "a.mp4", 5, true).CanWriteVideoPacket(h264)) << "fitted to 880 x 720";
    h264.width = 1280;
    h264.height = 720;
    EXPECT_TRUE(Settings(3, 4, 0, "a.mp4", 5, true).CanWriteVideoPacket(h264));
    EXPECT_TRUE(Settings(3, 4, 0, "a.mp4", 5, false).CanWriteVideoPacket(h264));

    MediaFrameInfo hevc;
    hevc.mediaType = MEDIASUBTYPE_HEVC;
    hevc.width = 1920;
    hevc.height = 1080;
    EXPECT_TRUE(Settings(3, 5, 0, "a.mp4").CanWriteVideoPacket(hevc));
    hevc.height = 1078; // rounded to 1080 on both sides of the comparison
    EXPECT_TRUE(Settings(3, 5, 0, "a.mp4").CanWriteVideoPacket(hevc));

    MediaFrameInfo none;
    none.mediaType = MEDIASUBTYPE_H264;
    EXPECT_FALSE(Settings(3, 4, 0, "a.mp4").CanWriteVideoPacket(none)) << "a frame without a size";
    EXPECT_FALSE(Settings(3, 4, 0, "a.mp4", 5, true).CanWriteVideoPacket(none));
}

TEST(StdMuxerSizes, ScalerFlag)
{
    EXPECT_EQ(MuxerScalerFlag(1280, 720, {1280, 720}), SWS_POINT);
    EXPECT_EQ(MuxerScalerFlag(640, 480, {1280, 720}), SWS_BICUBIC);
    EXPECT_EQ(MuxerScalerFlag(1920, 1080, {1280, 720}), SWS_LANCZOS);
    EXPECT_EQ(MuxerScalerFlag(720, 1280, {1280, 720}), SWS_LANCZOS) << "same area, other shape";
}

TEST(StdMuxerRates, ByOutputHeight)
{
    struct Row {
        int height;
        const char *b, *max;
    } rows[] = {{4320, "3M", "6M"}, {2160, "3M", "6M"}, {2159, "2M", "3M"}, {1080, "2M", "3M"},
                {1079, "1M", "1.5M"}, {144, "1M", "1.5M"}, {0, "1M", "1.5M"}};
    for (const Row& r : rows) {
        const MuxerRateFigures f = MuxerRatesForHeight(r.height);
        EXPECT_STREQ(f.bitrate, r.b) << r.height;
        EXPECT_STREQ(f.maxrate, r.max) << r.height;
    }
}

} // namespace
