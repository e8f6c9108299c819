// The exporter cannot exist without libzfisheye: this program lies in a
// folder of its own with no libzfisheye.so beside it, so creation fails with
// the fisheye loader's code, logs why and hands out nothing.
#include "export/mediaexporter.h"

#include "engine_test_support.h"

#include <zcom/zcom_ext.h>

#include <gtest/gtest.h>

using namespace zplayer;

TEST(ExporterWithoutFisheye, CreationFails)
{
    auto& log = enginetest::EngineLogCapture();
    const int64_t live = zcom_ext::CComBaseObject::LiveObjectCount();
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(zcom_ext::CreateComObject<CMediaExporter>(&IQMediaExporter::kIid, &out), ZCOM_CODE(0xD100FFFF));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(zcom_ext::CComBaseObject::LiveObjectCount(), live); // destroyed again
    const std::string text = log.Text();
    EXPECT_NE(text.find("Failed to initialize zolt fisheye: 0xd100ffff"), std::string::npos) << text;
    EXPECT_NE(text.find("Destruct(0x"), std::string::npos) << text;
}
