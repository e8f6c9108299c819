// The one-thread software picture decoder: MJPEG's full-range pictures
// relabelled rather than converted, BGRA by point scaling as ffmpeg's
// nearest-neighbour conversion gives it, refused formats and codecs, and an
// H.264 clip with B-frames drained to its last picture.
#include "snapshot/swvideodecodercontext.h"

#include <zcom/result_codes.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The process id in the name keeps test runs that go on side by side from writing over each
// other's files.
std::string Temp(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / ("snapdec-" + std::to_string(::getpid()) + "-" + name)).string();
}

// A failed ASSERT leaves only this helper, so the calling test goes on after a failed command. In
// the MJPEG test the size check on the reference then stops it.
void Shell(const std::string& cmd)
{
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// A file that cannot be opened gives an empty vector rather than an error, so callers have to
// check the size.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Sends every packet of the file's video stream, then the end of stream,
// and counts the pictures that come out.
int DecodeAll(ffmpeg::SwVideoDecoderContext& decoder, const std::string& path)
{
    // A clip that cannot be opened gives -1, which no picture count can equal.
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    avformat_find_stream_info(fmt, nullptr);
    const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int pictures = 0;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(fmt, packet) >= 0) {
        // One packet may give no picture or several, since B-frames are put back into display
        // order, so the decoder is emptied after each packet it accepts.
        if (packet->stream_index == stream && decoder.SendPacket(packet) == 0)
            while (decoder.ReceiveFrame())
                ++pictures;
        // av_read_frame hands over a reference to the packet's data, which has to be dropped
        // before the packet is filled again.
        av_packet_unref(packet);
    }
    // Pictures held back for reordering come out only once the decoder knows that no more packets
    // follow; without this step the count would fall short.
    decoder.SendEndOfStream();
    while (decoder.ReceiveFrame())
        ++pictures;
    av_packet_free(&packet);
    avformat_close_input(&fmt);
    return pictures;
}

TEST(SwVideoDecoder, MjpegRelabelledAndConvertedToBgra)
{
    const std::string jpg = Temp("pic.jpg"), bgra = Temp("pic.bgra");
    Shell("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=160x120 -frames:v 1 -pix_fmt yuvj420p " + jpg);
    // The reference is made from the same JPEG with nearest-neighbour scaling; a smoother chroma
    // filter would give other colours at edges than point scaling does.
    Shell("ffmpeg -loglevel error -y -i " + jpg + " -sws_flags neighbor -pix_fmt bgra -f rawvideo " + bgra);
    std::vector<uint8_t> bytes = ReadAll(jpg);
    const std::vector<uint8_t> reference = ReadAll(bgra);
    ASSERT_EQ(reference.size(), 160u * 120 * 4);

    ffmpeg::SwVideoDecoderContext decoder;
    ASSERT_EQ(decoder.Init(AV_CODEC_ID_MJPEG), 0);
    AVPacket* packet = av_packet_alloc();
    // The packet only borrows the vector's memory. Its buf stays null, so av_packet_free leaves
    // the bytes alone, and the one packet is sent three times.
    packet->data = bytes.data();
    packet->size = int(bytes.size());

    ASSERT_EQ(decoder.SetOutputFormat(AV_PIX_FMT_YUV420P), 0);
    ASSERT_EQ(decoder.SendPacket(packet), 0);
    const AVFrame* yuv = decoder.ReceiveFrame();
    ASSERT_NE(yuv, nullptr);
    EXPECT_EQ(yuv->format, AV_PIX_FMT_YUV420P); // relabelled, not converted
    EXPECT_EQ(yuv->width, 160);

    ASSERT_EQ(decoder.SetOutputFormat(AV_PIX_FMT_BGRA), 0);
    ASSERT_EQ(decoder.SendPacket(packet), 0);
    const AVFrame* rgb = decoder.ReceiveFrame();
    ASSERT_NE(rgb, nullptr);
    ASSERT_EQ(rgb->format, AV_PIX_FMT_BGRA);
    int worst = 0;
    // The reference is packed at 160 * 4 = 640 bytes a row, while the frame's rows may be padded
    // and are stepped by linesize. Byte 5 of row 2 is reference[1285].
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160 * 4; ++x)
            worst = std::max(worst, std::abs(int(rgb->data[0][y * rgb->linesize[0] + x]) - int(reference[y * 640 + x])));
    EXPECT_LE(worst, 3);

    // A format libswscale cannot write keeps the previous choice.
    EXPECT_EQ(decoder.SetOutputFormat(AV_PIX_FMT_VAAPI), ZCOM_E_NOTSUPPORTED);
    ASSERT_EQ(decoder.SendPacket(packet), 0);
    const AVFrame* again = decoder.ReceiveFrame();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->format, AV_PIX_FMT_BGRA);

    // Each JPEG gives one picture, already taken above, so the decoder now asks for more input: a
    // null frame with EAGAIN.
    int32_t rc = 0;
    EXPECT_EQ(decoder.ReceiveFrame(&rc), nullptr);
    EXPECT_EQ(rc, AVERROR(EAGAIN));
    av_packet_free(&packet);
}

TEST(SwVideoDecoder, RefusedOpens)
{
    struct Case {
        const char* name;
        int32_t codec;
        const char* options;
        int32_t result;
    };
    // "novalue" has no "=" and is refused, while a well-formed pair with an unknown key still lets
    // the decoder open.
    const Case cases[] = {
        {"codec 0", 0, "", ZCOM_E_INVALIDARG},
        {"audio codec", AV_CODEC_ID_AAC, "", ZCOM_E_INVALIDARG},
        {"options that do not parse", AV_CODEC_ID_H264, "novalue", ZCOM_E_INVALIDARG},
        {"options that parse", AV_CODEC_ID_H264, "flags2=+showall;nosuchkey=1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ffmpeg::SwVideoDecoderContext decoder;
        EXPECT_EQ(decoder.Init(c.codec, c.options), c.result);
        EXPECT_EQ(decoder.initialized(), c.result == 0);
    }
    ffmpeg::SwVideoDecoderContext closed;
    AVPacket* packet = av_packet_alloc();
    EXPECT_EQ(closed.SendPacket(packet), ZCOM_E_FAIL);
    av_packet_free(&packet);
}

TEST(SwVideoDecoder, DrainGivesEveryPictureOfABFrameClip)
{
    const std::string clip = Temp("bframes.h264");
    // Thirty pictures in groups of at most 10, with up to two B-frames in a row, so decoding order
    // differs from display order and pictures are still held at the end.
    Shell("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 30 -c:v libx264 -bf 2 -g 10 " +
        clip);
    ffmpeg::SwVideoDecoderContext decoder;
    ASSERT_EQ(decoder.Init(AV_CODEC_ID_H264), 0);
    EXPECT_EQ(DecodeAll(decoder, clip), 30);
    // A flushed decoder takes a new stream from its first key frame.
    decoder.Flush();
    // A drained decoder takes no more packets until it is flushed. The second full count shows
    // that the end of the first run leaves nothing behind.
    ASSERT_EQ(decoder.Init(AV_CODEC_ID_H264), 0);
    EXPECT_EQ(DecodeAll(decoder, clip), 30);
}

} // namespace
