// A playback exporter cannot exist without libzfisheye: this program lies in
// a folder of its own with no libzfisheye.so beside it, so the creation
// function fails with the fisheye loader's code, logs why and hands out
// nothing.
#include "export/playbackexporterbase.h"

#include "engine_test_support.h"

#include <zcom/zcom_ext.h>

#include <gtest/gtest.h>

using namespace zplayer;

namespace {

class MinimalExporter : public CPlaybackExporterBase {
public:
    MinimalExporter() : CPlaybackExporterBase("exp.test") {}
    bool IsMediaSourceTypeSupported(int32_t) override { return false; }
    ZRESULT SetMediaSource(const void*, size_t) override { return ZCOM_E_INVALIDARG; }
    ZRESULT GetMediaSource(void*, size_t*) override { return ZCOM_E_FAIL; }
    void ExportLoop() override {}
};

} // namespace

TEST(PlaybackExporterWithoutFisheye, CreationFails)
{
    auto& log = enginetest::EngineLogCapture();
    const int64_t live = zcom_ext::CComBaseObject::LiveObjectCount();
    IQMediaExporter* out = reinterpret_cast<IQMediaExporter*>(1);
    EXPECT_EQ(CreatePlaybackExporter<MinimalExporter>(&out), ZCOM_CODE(0xD100FFFF));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(zcom_ext::CComBaseObject::LiveObjectCount(), live); // destroyed again
    const std::string text = log.Text();
    EXPECT_NE(text.find("FinalConstruct()"), std::string::npos) << text;
    EXPECT_NE(text.find("Failed to initialize zolt fisheye: 0xd100ffff"), std::string::npos) << text;
    EXPECT_NE(text.find("FinalRelease()"), std::string::npos) << text;
}
