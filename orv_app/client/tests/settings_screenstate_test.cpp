// The main window's saved state on two offscreen screens side by side (the
// platform's configuration file gives them): what a save stores, what a new
// settings object reads back, and each reason the next start must not put
// the window back where it was.
#include "appstate/globaldata.h"
#include "settings/zoltsetting.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Each make() call builds a separate settings object, so a test can save through one and then
// construct another in the same process to stand for the next start.
struct ZoltSettingTestAccess {
    static std::unique_ptr<ZoltSetting> make() { return std::unique_ptr<ZoltSetting>(new ZoltSetting); }
};

namespace {

// Left screen 1600 x 1200 at (0, 0), right screen 1280 x 1000 at (1600, 0).
const QRect kLeft(0, 0, 1600, 1200);
// QRect edges are inclusive, so this screen covers columns 1600 to 2879 and rows 0 to 999. Rows
// 1000 to 1199 below it belong to no screen, although the virtual desktop is 2880 x 1200.
const QRect kRight(1600, 0, 1280, 1000);
const QString kSetting = QStringLiteral("setting");
const QString kScreens = QStringLiteral("screenTable");

GlobalData* gd()
{
    return GlobalData::instance();
}

// Reads the table directly instead of asking a settings object, so the tests see what was really
// stored. The fallback text tells a missing key from one that holds an empty text or "0".
QString stored(const QString& table, const QString& key)
{
    return gd()->readKeyValue(table, key, QStringLiteral("<absent>"));
}

class ScreenStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The database stays open between tests, so creation is tried only while it is not. If
        // this assertion fails, Google Test skips the test body.
        ASSERT_TRUE(gd()->isLocalDatabaseOpen() || gd()->createLocalDatabase());
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("localDB"), false);
        for (const char* table : {"setting", "screenSetting"})
            QSqlQuery(db).exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        // Per-screen rows left by an earlier test would give the never-saved case a snapshot to
        // read.
        gd()->dropTable(kScreens);
    }
};

TEST_F(ScreenStateTest, NeverSavedOpensMaximisedWithDefaults)
{
    // Every number expected in these tests rests on the two configured screens, so a wrong screen
    // count stops the case here.
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    auto s = ZoltSettingTestAccess::make();
    EXPECT_EQ(s->clientRect(), QRect(0, 0, 0, 0));
    EXPECT_FALSE(s->isWindowMaximized());
    EXPECT_FALSE(s->fullscreen());
    EXPECT_TRUE(s->showRightPanel());
    // -1 marks "nothing saved"; 0 could not do so for the index below, because it names the first
    // screen.
    EXPECT_EQ(s->savedScreenCount(), -1);
    EXPECT_EQ(s->displayScreenIdx(), -1);
    EXPECT_TRUE(s->savedScreenData().isEmpty());
    // Having no saved state to compare counts as a change. isWindowMaximized() is false here, so
    // that flag alone does not tell a caller to open maximised.
    EXPECT_TRUE(s->isScreenUiInfoChange());
}

TEST_F(ScreenStateTest, SavedStateComesBackInTheNextRun)
{
    {
        auto s = ZoltSettingTestAccess::make();
        // The rectangle covers columns 1700 to 2699 and rows 50 to 849, wholly on the right
        // screen, hence screen index 1 below. All three panel flags are saved as false, so a panel
        // that reads back shown did not take its saved value.
        s->saveScreenUiInfo(QRect(1700, 50, 1000, 800), false, false, false, false, true);
    }
    // Flags are stored as "0" or "1". The virtual area is 1600 + 1280 = 2880 wide and as high as
    // the taller screen, 1200.
    const struct {
        const char* key;
        const char* want;
    } rows[] = {
        {"clientPosX", "1700"}, {"clientPosY", "50"}, {"clientWidth", "1000"}, {"clientHeight", "800"},
        {"isWindowMaximized", "0"}, {"showRightPanel", "0"}, {"fullscreen", "1"}, {"screenCount", "2"},
        {"displayScreenIdx", "1"}, {"availableVirtualGeometryX", "0"}, {"availableVirtualGeometryY", "0"},
        {"availableVirtualGeometryWidth", "2880"}, {"availableVirtualGeometryHeight", "1200"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(stored(kSetting, r.key), QLatin1String(r.want)) << r.key;
    // The number ending each key is the screen index. DPI2 must be absent because two screens give
    // only indexes 0 and 1.
    const struct {
        const char* key;
        const char* want;
    } screenRows[] = {
        {"DPI0", "96"}, {"width0", "1600"}, {"height0", "1200"}, {"availableGeometryX1", "1600"},
        {"availableGeometryY1", "0"}, {"availableGeometryWidth1", "1280"}, {"availableGeometryHeight1", "1000"},
        {"DPI2", "<absent>"},
    };
    for (const auto& r : screenRows)
        EXPECT_EQ(stored(kScreens, r.key), QLatin1String(r.want)) << r.key;

    auto next = ZoltSettingTestAccess::make();
    EXPECT_EQ(next->clientRect(), QRect(1700, 50, 1000, 800));
    EXPECT_TRUE(next->fullscreen());
    EXPECT_FALSE(next->isWindowMaximized());
    EXPECT_FALSE(next->showRightPanel());
    // The side and timeline panels always open shown.
    EXPECT_TRUE(next->showSidePanel());
    EXPECT_TRUE(next->showTimelinePanel());
    EXPECT_EQ(next->displayScreenIdx(), 1);
    ASSERT_EQ(next->savedScreenData().size(), 2);
    EXPECT_EQ(next->savedScreenData().value(1).size, kRight.size());
    EXPECT_EQ(next->savedScreenData().value(1).availableGeometry, kRight);
    EXPECT_FALSE(next->isScreenUiInfoChange());
}

TEST_F(ScreenStateTest, WindowedRectangleIsClampedIntoItsScreen)
{
    // In the third case the window overlaps the left screen by 400 x 300 and the right one by 400
    // x 100, so the left wins: x becomes 1600 - 800 = 800 and y becomes 1200 - 600 = 600. In the
    // fourth, the width is cut to 1280, while the height of 900 fits and only y moves, to 1000 -
    // 900 = 100.
    const struct {
        QRect given;
        bool maximized;
        bool full;
        QRect want;
    } cases[] = {
        {QRect(100, 100, 800, 600), false, false, QRect(100, 100, 800, 600)},     // already inside
        {QRect(-300, -50, 800, 600), false, false, QRect(0, 0, 800, 600)},        // off the top left
        {QRect(1200, 900, 800, 600), false, false, QRect(800, 600, 800, 600)},    // mostly on the left screen
        {QRect(2500, 700, 2000, 900), false, false, QRect(1600, 100, 1280, 900)}, // wider than the right screen
        {QRect(50, 50, 0, 0), false, false, QRect(0, 0, 1600, 1200)},             // no size: the work area
        {QRect(5000, 5000, 800, 600), false, false, QRect(800, 600, 800, 600)},   // on no screen: screen 0
        {QRect(-300, -50, 800, 600), true, false, QRect(-300, -50, 800, 600)},    // maximised: as given
        {QRect(-300, -50, 800, 600), false, true, QRect(-300, -50, 800, 600)},    // full screen: as given
    };
    auto s = ZoltSettingTestAccess::make();
    // One settings object serves all cases, so each save must also replace the rectangle of the
    // save before it.
    for (const auto& c : cases) {
        s->saveScreenUiInfo(c.given, c.maximized, true, true, true, c.full);
        EXPECT_EQ(s->clientRect(), c.want) << c.given.x() << "," << c.given.y();
        EXPECT_EQ(stored(kSetting, "clientPosX").toInt(), c.want.x());
        EXPECT_EQ(stored(kSetting, "clientWidth").toInt(), c.want.width());
    }
}

TEST_F(ScreenStateTest, EachChangeOfTheScreensOrAnUnreachableWindowOpensMaximised)
{
    // A window across both screens, each corner on one of them, is restored.
    // (Saved as maximised: a windowed save would clamp it into one screen.)
    const QRect spanning(1000, 100, 1200, 800);
    // The spanning window has its corners at (1000, 100) and (2199, 899). With y = 300 the lower
    // corner drops to row 1099, past the right screen's last row, 999, yet still inside the
    // virtual desktop; checking against the virtual desktop alone would miss that.
    const struct {
        const char* what;
        std::function<void()> change;
        bool changed;
    } cases[] = {
        {"nothing changed", [] {}, false},
        {"a screen more or less", [] { gd()->writeKeyValue(kSetting, "screenCount", "1"); }, true},
        {"virtual work area", [] { gd()->writeKeyValue(kSetting, "availableVirtualGeometryWidth", "1600"); }, true},
        {"dpi beyond 0.1", [] { gd()->writeKeyValue(kScreens, "DPI1", "96.2"); }, true},
        {"dpi within 0.1", [] { gd()->writeKeyValue(kScreens, "DPI1", "96.05"); }, false},
        {"screen size", [] { gd()->writeKeyValue(kScreens, "height0", "1080"); }, true},
        {"work area", [] { gd()->writeKeyValue(kScreens, "availableGeometryHeight1", "960"); }, true},
        {"snapshot ends early", [] { gd()->writeKeyValue(kScreens, "width1", "0"); }, true},
        {"corner below the right screen", [] { gd()->writeKeyValue(kSetting, "clientPosY", "300"); }, true},
        {"corner left of the desktop", [] { gd()->writeKeyValue(kSetting, "clientPosX", "-1"); }, true},
        {"corners on the edges", [] {
             // These are the extreme values still accepted: the last column is 2880 - 1 = 2879 and
             // the last row 1000 - 1 = 999, both on the right screen.
             gd()->writeKeyValue(kSetting, "clientPosX", "0");
             gd()->writeKeyValue(kSetting, "clientPosY", "0");
             gd()->writeKeyValue(kSetting, "clientWidth", "2880");
             gd()->writeKeyValue(kSetting, "clientHeight", "1000");
         }, false},
    };
    for (const auto& c : cases) {
        {
            // Saving afresh in each round overwrites the row altered by the previous case, since
            // SetUp runs once per test and not once per case.
            auto s = ZoltSettingTestAccess::make();
            s->saveScreenUiInfo(spanning, true, true, true, true, false);
            ASSERT_EQ(s->clientRect(), spanning);
        }
        c.change();
        auto next = ZoltSettingTestAccess::make();
        EXPECT_EQ(next->isScreenUiInfoChange(), c.changed) << c.what;
    }
}

TEST_F(ScreenStateTest, SecondaryWindowListsPerKey)
{
    auto s = ZoltSettingTestAccess::make();
    EXPECT_TRUE(s->loadSubWindows(QStringLiteral("profile-1")).isEmpty());
    // The empty middle entry must survive the split at the semicolons, so that later entries keep
    // their positions.
    s->saveSubWindows(QStringLiteral("profile-1"), QStringLiteral("a;;b"));
    // A null text must read back as an empty list, not as a list holding one empty entry, which a
    // plain QString::split would give.
    s->saveSubWindows(QStringLiteral("profile-2"), QString());
    auto next = ZoltSettingTestAccess::make();
    EXPECT_EQ(next->loadSubWindows(QStringLiteral("profile-1")), (QStringList{"a", "", "b"}));
    EXPECT_TRUE(next->loadSubWindows(QStringLiteral("profile-2")).isEmpty());
}

} // namespace

int main(int argc, char** argv)
{
    // Declared before the application object, so it is destroyed after it and the directory
    // outlasts everything that uses it.
    QTemporaryDir home;
    const QString h = home.path();
    qputenv("XDG_DATA_HOME", (h + "/data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (h + "/cache").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (h + "/config").toLocal8Bit());
    qputenv("HOME", h.toLocal8Bit());
    const QString config = h + "/screens.json";
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly))
        return 2;
    f.write(R"({"screens":[
        {"name":"LEFT","x":0,"y":0,"width":1600,"height":1200,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1},
        {"name":"RIGHT","x":1600,"y":0,"width":1280,"height":1000,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    // Closing flushes the text to disk before the platform plugin reads it. The plugin is chosen
    // and configured while QGuiApplication is constructed, so all variables must be set before
    // that.
    f.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
    QCoreApplication::setApplicationName(QStringLiteral("OrvProClient"));
    testing::InitGoogleTest(&argc, argv);
    // The result is kept so that the database can be closed while the application and the
    // temporary directory still exist.
    const int rc = RUN_ALL_TESTS();
    GlobalData::instance()->close();
    return rc;
}
