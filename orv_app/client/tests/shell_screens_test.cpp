// The screen queries of GlobalData on two screens side by side on one
// virtual desktop, with different heights so that full and usable rectangles
// and the overlap rule can be told apart. The offscreen platform is given the
// two screens through its configuration file.

#include "appstate/globaldata.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace {

// Left screen 1600 x 1200 at (0, 0), right screen 1600 x 1000 at (1600, 0).
const QRect kLeft(0, 0, 1600, 1200);
const QRect kRight(1600, 0, 1600, 1000);

class ScreensEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_home = std::make_unique<QTemporaryDir>();
        const QString h = m_home->path();
        qputenv("HOME", h.toLocal8Bit());
        qputenv("XDG_DATA_HOME", (h + "/data").toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (h + "/cache").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (h + "/config").toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", (h + "/run").toLocal8Bit());
        const QString config = h + "/screens.json";
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"screens":[
            {"name":"LEFT","x":0,"y":0,"width":1600,"height":1200,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1},
            {"name":"RIGHT","x":1600,"y":0,"width":1600,"height":1000,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
        f.close();
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
        static int argc = 1;
        static char a0[] = "shell_screens_test";
        static char* argv[] = {a0, nullptr};
        new QGuiApplication(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
        QCoreApplication::setApplicationName(QStringLiteral("OrvProClient"));
    }

private:
    std::unique_ptr<QTemporaryDir> m_home; // removed with the environment at exit
};

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new ScreensEnvironment);

std::string text(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

TEST(ShellScreens, TwoMonitorsOneDesktop)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* s : screens)
        std::cerr << s->name().toStdString() << " " << text(s->geometry()) << " virtual " << text(s->virtualGeometry())
                  << "\n";
    ASSERT_EQ(screens.size(), 2);
    EXPECT_EQ(screens[0]->geometry(), kLeft);
    EXPECT_EQ(screens[1]->geometry(), kRight);
}

TEST(ShellScreens, QueriesPickTheScreenWithTheLargestOverlap)
{
    GlobalData* gd = GlobalData::instance();
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    const QRect primary = QGuiApplication::primaryScreen()->geometry();

    const struct {
        QRect rect;
        int index;
        QRect full;
        const char* why;
    } cases[] = {
        // 1000 wide from x = 1200: 400 on the left, 600 (60 %) on the right.
        {QRect(1200, 100, 1000, 500), 1, kRight, "60 % on the second screen"},
        {QRect(1100, 100, 1000, 500), 0, kLeft, "60 % on the first screen"},
        // Same overlap on both: the earlier screen wins.
        {QRect(1100, 0, 1000, 500), 0, kLeft, "equal overlap"},
        // Below the right monitor (y > 1000) but still on the left one's rows.
        {QRect(1500, 1050, 400, 100), 0, kLeft, "only the taller screen reaches there"},
        {QRect(5000, 5000, 100, 100), 0, primary, "outside every screen"},
        {QRect(), 0, primary, "empty rectangle"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gd->getCurrentScreenIndex(c.rect), c.index) << c.why;
        EXPECT_EQ(gd->getPrimaryScreenGeometry(c.rect, true), c.full)
            << c.why << " got " << text(gd->getPrimaryScreenGeometry(c.rect, true));
    }

    // Index out of range: the first screen; full or usable rectangle.
    EXPECT_EQ(gd->getScreenGeometry(1, true), kRight);
    EXPECT_EQ(gd->getScreenGeometry(7, true), kLeft);
    EXPECT_EQ(gd->getScreenGeometry(-1, true), kLeft);
    EXPECT_EQ(gd->getScreenGeometry(1, false), QGuiApplication::screens()[1]->availableGeometry());
    EXPECT_TRUE(kRight.contains(gd->getScreenGeometry(1, false)));

    // Side by side on one desktop: the virtual rectangle covers both.
    const QRect both(0, 0, 3200, 1200);
    EXPECT_EQ(gd->getTotalScreenRect(0), both);
    EXPECT_EQ(gd->getTotalScreenRect(1), both);
    EXPECT_EQ(gd->getTotalScreenRect(9), both);
}

} // namespace
