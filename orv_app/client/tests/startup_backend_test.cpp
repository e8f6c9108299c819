// Render backend choice (switches, the user's app.ini, adapter detection) and
// the screen scale-factor precedence.
#include "gpu/graphicsadapters.h"
#include "startup/renderbackendchoice.h"
#include "startup/screenscale.h"
#include "startup/renderbackend.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

TEST(RenderBackendParse, NamesAndAliases)
{
    const struct {
        const char* text;
        const char* want;
    } cases[] = {
        {"", ""},
        {"auto", ""},
        {"  AUTO ", ""},
        {"vulkan", ""},
        {"desktopOpenGL", "desktopOpenGL"},
        {"OpenGL", "desktopOpenGL"},
        {" gl ", "desktopOpenGL"},
        {"software", "software"},
        {"SOFTWARE", "software"},
        {"angle", "angle"},
        {"d3d11", "angle"},
        {"DirectX11", "angle"},
        {"  Direct3D11\t", "angle"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseRenderBackend(QString::fromLatin1(c.text)), QString::fromLatin1(c.want)) << c.text;
    // Resolution never yields an empty name.
    EXPECT_FALSE(resolveRenderBackend(QStringLiteral("bogus")).isEmpty());
    EXPECT_EQ(resolveRenderBackend(QStringLiteral("bogus")), autoDetectedRenderBackend());
}

TEST(RenderBackendDetect, FromAdapters)
{
    using orv::platform::GraphicsAdapter;
    const GraphicsAdapter nvidia{QStringLiteral("nvidia [10DE:2484]"), 0x10DE, 0x2484, false};
    const GraphicsAdapter intel{QStringLiteral(" i915 [8086:9BC8] "), 0x8086, 0x9BC8, false};
    const GraphicsAdapter soft{QStringLiteral("vgem [0000:0000]"), 0, 0, true};
    const GraphicsAdapter softNvidia{QStringLiteral("emulated"), 0x10DE, 0, true};
    const struct {
        std::vector<GraphicsAdapter> adapters;
        const char* want;
        int described;
    } cases[] = {
        {{}, "desktopOpenGL", 0},
        {{intel}, "desktopOpenGL", 1},
        {{intel, nvidia}, "angle", 2},
        {{soft}, "desktopOpenGL", 0},
        {{softNvidia, intel}, "desktopOpenGL", 1}, // software adapters are skipped
    };
    for (const auto& c : cases) {
        QStringList described;
        EXPECT_EQ(detectRenderBackend(c.adapters, &described), QString::fromLatin1(c.want));
        EXPECT_EQ(described.size(), c.described);
        for (const QString& d : described)
            EXPECT_EQ(d, d.trimmed());
    }
}

namespace {
RenderArguments scan(std::vector<const char*> argv)
{
    argv.insert(argv.begin(), "OrvProClient");
    return scanRenderArguments(int(argv.size()), argv.data());
}
} // namespace

TEST(RenderBackendChoice, SwitchesAndDecision)
{
    const struct {
        std::vector<const char*> args;
        bool sw;
        const char* configured; // resolved -render= value, or "" for none
        const char* want;
    } cases[] = {
        {{}, false, "", "desktopOpenGL"},
        {{"-swrender"}, true, "", "software"},
        {{"-render=software"}, false, "software", "software"},
        {{"-render=angle", "-swrender"}, true, "angle", "software"},                   // -swrender wins
        {{"-render=software", "-render=gl"}, false, "desktopOpenGL", "desktopOpenGL"}, // last wins
        {{"-render=direct3d11"}, false, "angle", "desktopOpenGL"},                     // no Direct3D here
        {{"-RENDER=software"}, false, "", "desktopOpenGL"},                            // case-sensitive switch
        {{"-swrenderX"}, false, "", "desktopOpenGL"},                                  // exact match only
    };
    for (const auto& c : cases) {
        const RenderArguments a = scan(c.args);
        EXPECT_EQ(a.softwareFlag, c.sw);
        EXPECT_EQ(a.hasRender, *c.configured != 0);
        const QString configured = a.hasRender ? resolveRenderBackend(a.render) : autoDetectedRenderBackend();
        if (a.hasRender) {
            EXPECT_EQ(configured, QString::fromLatin1(c.configured));
        }
        EXPECT_EQ(decideRenderBackend(a.softwareFlag, configured), QString::fromLatin1(c.want));
    }
}

TEST(RenderBackendChoice, UserAppIni)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    const QString ini = userAppIniPath();
    EXPECT_EQ(ini, home.path() + QStringLiteral("/ZOLT/OrvProClient/app.ini"));
    // Missing file: detection.
    EXPECT_EQ(readRenderBackendSetting(), autoDetectedRenderBackend());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(ini).path()));
    const struct {
        const char* content;
        const char* want;
    } cases[] = {
        {"[Render]\nbackend=software\n", "software"},
        {"[Render]\nbackend= Direct3D11 \n", "angle"},
        {"[Render]\nbackend=opengl\n", "desktopOpenGL"},
        {"[Render]\nbackend=auto\n", nullptr},
        {"[Other]\nx=1\n", nullptr},
    };
    for (const auto& c : cases) {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.content);
        f.close();
        const QString want = c.want ? QString::fromLatin1(c.want) : autoDetectedRenderBackend();
        EXPECT_EQ(readRenderBackendSetting(), want) << c.content;
    }
    // An app.ini "software" leads to the same configuration as -swrender.
    EXPECT_EQ(decideRenderBackend(false, QStringLiteral("software")),
              decideRenderBackend(true, QStringLiteral("angle")));
}

TEST(ScaleFactors, AutomaticAndPrecedence)
{
    EXPECT_EQ(autoScaleFactors({96, 105}), QStringLiteral("1.0;1.1")); // 1.094 > 1.09
    EXPECT_EQ(autoScaleFactors({104}), QString());                     // 1.083
    EXPECT_EQ(autoScaleFactors({144, 96}), QStringLiteral("1.5;1.0"));
    EXPECT_EQ(autoScaleFactors({}), QString());

    const struct {
        QList<qreal> dpis;
        const char* ini;
        const char* dpi;
        const char* want;
    } cases[] = {
        {{96, 96}, "1.5", "", "1.5;1.5"},  {{96, 96}, "1.5", "2", "2;2"},
        {{96, 144}, "0.0", "", "1.0;1.5"}, // "0.0" leaves the automatic factors
        {{96, 144}, "", "", "1.0;1.5"},    {{96, 96}, "0.0", "", ""},
        {{120}, "1.25", "", "1.25"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseScaleFactors(c.dpis, QString::fromLatin1(c.ini), QString::fromLatin1(c.dpi)),
                  QString::fromLatin1(c.want));
}
