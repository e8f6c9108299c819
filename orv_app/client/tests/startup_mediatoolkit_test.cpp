// The media toolkit as the client gets it: libzplayer.so from the build's bin
// folder loaded the way start-up loads it, the start-up hooks, GlobalData's
// init holding a working toolkit and close releasing it.
#include "appstate/globaldata.h"
#include "startup/cautoinitmediaservice.h"
#include "startup/mediatoolkithooks.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

QTemporaryDir* g_home = nullptr;

class ToolkitEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_home = new QTemporaryDir;
        const QString h = g_home->path();
        qputenv("HOME", h.toLocal8Bit());
        qputenv("XDG_DATA_HOME", (h + "/data").toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (h + "/cache").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (h + "/config").toLocal8Bit());
        qputenv("ORVPRO_DISABLE_HWACCEL", "1");
        qunsetenv("ORVPROCLIENT_LOG_PATH");
        // The engine's own log goes to the temporary home, not the build tree.
        qputenv("LIBZPLAYER_LOG_PATH", h.toLocal8Bit());
        static int argc = 4;
        static char a0[] = "startup_mediatoolkit_test", a1[] = "-nologfile", a2[] = "-skiprelaunch",
                    a3[] = "-nosnapshot";
        static char* argv[] = {a0, a1, a2, a3, nullptr};
        new QGuiApplication(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
        QCoreApplication::setApplicationName(QStringLiteral("OrvProClient"));
    }
};

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

TEST(StartupMediaToolkit, GlobalDataHoldsTheEnginesToolkitFromInitToClose)
{
    const char* bin = std::getenv("ORV_BINARY_DIR");
    ASSERT_NE(bin, nullptr);
    // Without an engine the hooks stay empty.
    GlobalData::Hooks none;
    setMediaToolkitHooks(none, CAutoInitMediaService::loadFactory(g_home->path()));
    EXPECT_FALSE(none.createMediaToolkit);
    EXPECT_FALSE(none.releaseMediaToolkit);

    const PFN_ZPlayerCreateInstance create =
        CAutoInitMediaService::loadFactory(QString::fromLocal8Bit(bin) + QStringLiteral("/bin"));
    ASSERT_NE(create, nullptr);
    GlobalData::Hooks hooks;
    setMediaToolkitHooks(hooks, create);
    GlobalData::setHooks(hooks);

    GlobalData* gd = GlobalData::instance();
    ASSERT_TRUE(gd->init(nullptr));
    zplayer::IQMediaToolkit* toolkit = gd->mediaToolkit();
    ASSERT_NE(toolkit, nullptr);
    // The engine's toolkit, reaching the fisheye library beside it.
    int32_t w = 0, h = 0;
    EXPECT_EQ(toolkit->CalcDewarpOutputSize(0.5f, 0.5f, 45.0f, 0.0f, 2, 16, 1920, 1080, &w, &h), 0);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    EXPECT_EQ(toolkit->CalcDewarpOutputSize(0.5f, 0.5f, 45.0f, 0.0f, 1, 8, 1920, 1080, &w, &h),
              static_cast<ZRESULT>(0xD100000A));
    // GlobalData holds exactly one reference.
    EXPECT_EQ(toolkit->AddRef(), 2u);
    EXPECT_EQ(toolkit->Release(), 1u);

    ASSERT_TRUE(gd->close());
    EXPECT_EQ(gd->mediaToolkit(), nullptr);
}

} // namespace
