// Watermarked exports through the media path and the real watermarking
// writers (registered with the media path when their objects load): MJPEG in
// AVI and H.264 in MP4, copied and re-encoded at a forced size; every file
// verifies with the verifier of class-table row 12 and holds every picture.
#include "export_mediapath_test_support.h"

#include "core/classtable.h"

#include <zplayer/watermarkinterfaces.h>
#include <zplayer/zplayer_ids.h>

namespace {

using namespace zplayer;
using namespace exportpathtest;

// Gives 0 when the file verifies, otherwise the code from creating the toolkit or from the check
// itself.
ZRESULT Verify(const std::string& path)
{
    void* out = nullptr;
    const ZRESULT r = CreateClassInstance(&CLSID_WatermarkToolkit, &IID_IQWatermarkToolkit, &out);
    if (r != 0)
        return r;
    auto* toolkit = static_cast<IQWatermarkToolkit*>(out);
    // The result is kept in a variable so that the toolkit can be released before returning.
    const ZRESULT v = toolkit->VerifyFile(path.c_str());
    toolkit->Release();
    return v;
}

struct Case {
    const char* name;
    // A function and not a path, so ffmpeg runs when the case runs and not while the test list is
    // being built.
    std::string (*clip)();
    // Passed to ReadFrames as it stands and not detected, so it has to match the codec of the
    // clip.
    int32_t mediaType;
    int32_t fileFormat, videoFormat;
    bool force;
    const char* codec;
};

class ExportMediaPathWatermarked : public ::testing::TestWithParam<Case> {};

TEST_P(ExportMediaPathWatermarked, VerifiesAndHoldsEveryPicture)
{
    const Case& c = GetParam();
    // Checked first, so that a missing writer shows up under its own message. Any format other
    // than AVI is looked up as MP4.
    ASSERT_NE(GetWatermarkMuxerCreator(c.fileFormat == MFF_AVI ? WatermarkMuxerKind::MjpegAvi
                                                               : WatermarkMuxerKind::H26xMp4),
              nullptr)
        << "the watermarking writers register themselves when they load";
    const std::vector<MediaFrame> frames = ReadFrames(c.clip(), c.mediaType);
    // The clips have 30 and 50 pictures; this stops the case when ffmpeg or the reader failed,
    // before front() is used on an empty list.
    ASSERT_GT(frames.size(), 20u);
    TestHost host;
    host.info.fileFormat = c.fileFormat;
    host.info.videoFormat = c.videoFormat;
    host.info.watermark = 1;
    // The case name is part of the file name, so the cases don't write over one another.
    host.Name(std::string("watermarked-") + c.name);
    if (c.force) {
        host.settings.forceTranscode = true;
        host.settings.forceWidth = 160;
        host.settings.forceHeight = 120;
    }
    // Declared before the path, which is built on it and on the host: locals are destroyed in
    // reverse order, so both outlive the path.
    ExportMediaPathOwnState state;
    CExportMediaPath path(host, Log(), state.Refs());
    ASSERT_EQ(Export(path, frames), 0);
    const Probe p = ProbeStream(host.lastPath, "v:0");
    EXPECT_EQ(p.codec, c.codec);
    EXPECT_EQ(p.width, c.force ? 160 : frames.front().info.width);
    // Compares packet counts and not times, so pictures still held in an encoder at closing would
    // show as missing, and packets without a time count too.
    EXPECT_EQ(p.packets, frames.size());
    EXPECT_EQ(Verify(host.lastPath), 0) << host.lastPath;
}

// The forced H.264 case starts from the clip with B-frames, so its pictures arrive out of
// presentation order before they are encoded again.
INSTANTIATE_TEST_SUITE_P(
    Writers, ExportMediaPathWatermarked,
    ::testing::Values(Case{"mjpegcopy", &Mjpeg, MEDIASUBTYPE_JPEG, MFF_AVI, MFVF_MJPEG, false, "mjpeg"},
                      Case{"mjpegforced", &Mjpeg, MEDIASUBTYPE_JPEG, MFF_AVI, MFVF_MJPEG, true, "mjpeg"},
                      Case{"h264copy", &H264NoBFrames, MEDIASUBTYPE_H264, MFF_MP4, MFVF_H264, false, "h264"},
                      Case{"h264forced", &H264BFrames, MEDIASUBTYPE_H264, MFF_MP4, MFVF_H264, true, "h264"}),
    [](const auto& i) { return std::string(i.param.name); });

} // namespace
