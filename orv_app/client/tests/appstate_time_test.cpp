// GlobalData's time texts in several display zones, the running time, the
// system zone's log line under TZ, the snapshot overlay's pixels, the user
// manual's address, the file listing, the adapter look-ups and the HEVC check
// through the real media engine.
#include "appstate_testsupport.h"
#include "globaldata.h"
#include "machineprobes/hwaccelchecker.h"
#include "support/enginetestsupport.h"

#include <zplayer/propertystore.h>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <map>

namespace {

// Held by pointer, so the folder is made in SetUp and not before main. Nothing here deletes it, so
// the folder stays in place while GlobalData still uses it.
QTemporaryDir* g_home = nullptr;
// The store behind the readSetting hook. A test that fills it clears it again at its end, because
// GlobalData is one shared instance and the next test would see the leftovers.
std::map<QString, QVariant> g_settings;
class TimeEnvironment : public ::testing::Environment {
public:
    // The order matters. The environment variables come first, then the application object, then
    // the hooks and the log capture, and init last, so that init already finds the private
    // folders, the zone, the settings and the message handler in place.
    void SetUp() override
    {
        g_home = new QTemporaryDir;
        appstate_test::usePrivateHome(g_home->path());
        // Newfoundland: half-hour offset, daylight-saving time in summer.
        qputenv("TZ", "America/St_Johns");
        // A value inherited from the shell would keep init from making the checker that
        // AdapterLookUpsThroughTheChecker needs.
        qunsetenv("ORVPRO_DISABLE_HWACCEL");
        // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so
        // these must outlast SetUp. Plain locals would leave it with dangling references.
        static int argc = 2;
        static char a0[] = "appstate_time_test", a1[] = "-nologfile";
        static char* argv[] = {a0, a1, nullptr};
        // A GUI application rather than a core one, because drawing text on an image and
        // QDesktopServices need it. It is reached later through the instance pointer Qt keeps, so
        // the result isn't stored.
        new QGuiApplication(argc, argv);
        // QStandardPaths builds its per-application folders from these two names, so they are set
        // before init.
        QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
        QCoreApplication::setApplicationName(QStringLiteral("OrvProClient"));
        GlobalData::Hooks hooks;
        // Looks the name up at the time of the call, so a change a test makes to g_settings is
        // seen at the next read. An absent name gives an invalid QVariant, which stands for "not
        // set".
        hooks.readSetting = [](const QString& name) {
            const auto it = g_settings.find(name);
            return it == g_settings.end() ? QVariant() : it->second;
        };
        GlobalData::setHooks(hooks);
        appstate_test::LogCapture::install();
        // A fatal failure in a global SetUp makes gtest skip the tests, so none of them runs on a
        // half-initialised GlobalData.
        ASSERT_TRUE(GlobalData::instance()->init(nullptr));
    }
};

// The initialiser runs before main, which registers the environment in time for gtest. gtest takes
// ownership of the object and deletes it; the variable exists just to have something to
// initialise.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new TimeEnvironment);

// Each row sets the display zone and then checks the zone text, the printed time, a built time and
// the day start against it. The rows cover a zero offset, half-hour offsets on both sides of
// daylight-saving time, a change of year and the hour of a clock change.
TEST(TimeTexts, DisplayZonesTable)
{
    GlobalData* gd = GlobalData::instance();
    struct Case {
        const char* zone;
        QDateTime utc;
        // A "D" after the offset marks daylight-saving time at that instant, not today. Berlin
        // switches at 01:00 UTC on 2024-03-31, so 01:30 UTC is already +02:00 and prints as 03:30.
        const char* zoneText;
        const char* printed; // "yyyy-MM-dd hh:mm MMM ddd" in the zone
    } cases[] = {
        {"UTC", QDateTime(QDate(2024, 7, 1), QTime(12, 0), Qt::UTC), "(UTC+00:00) UTC", "2024-07-01 12:00 Jul Mon"},
        {"America/St_Johns", QDateTime(QDate(2024, 1, 15), QTime(12, 0), Qt::UTC), "(UTC-03:30) America/St_Johns",
         "2024-01-15 08:30 Jan Mon"},
        {"America/St_Johns", QDateTime(QDate(2024, 7, 1), QTime(12, 0), Qt::UTC), "(UTC-02:30D) America/St_Johns",
         "2024-07-01 09:30 Jul Mon"},
        {"Asia/Taipei", QDateTime(QDate(2024, 12, 31), QTime(20, 0), Qt::UTC), "(UTC+08:00) Asia/Taipei",
         "2025-01-01 04:00 Jan Wed"},
        {"Europe/Berlin", QDateTime(QDate(2024, 3, 31), QTime(1, 30), Qt::UTC), "(UTC+02:00D) Europe/Berlin",
         "2024-03-31 03:30 Mar Sun"},
    };
    for (const Case& c : cases) {
        const QTimeZone zone(c.zone);
        // The zone comes from the time zone database of the machine. Without an entry the
        // expectations below would compare against an invalid zone, so the test stops here.
        ASSERT_TRUE(zone.isValid()) << c.zone;
        gd->setDisplayTimeZone(zone);
        EXPECT_EQ(gd->getTimeZoneFromDateTime(c.utc).toStdString(), c.zoneText) << c.zone;
        EXPECT_EQ(gd->printTime(c.utc, QStringLiteral("yyyy-MM-dd hh:mm MMM ddd")).toStdString(), c.printed)
            << c.zone;
        // The month counts from 0 and the day from 1: month 0 with day 31 is January 31.
        const QDateTime made = gd->getTime(2024, 0, 31, 23, 59, 59);
        EXPECT_EQ(made.timeZone(), zone);
        EXPECT_EQ(made.date(), QDate(2024, 1, 31));
        EXPECT_EQ(made.time(), QTime(23, 59, 59));
        // The day start is the zone's date at local midnight of this machine.
        const QDateTime start = gd->getDayStart(c.utc);
        // In the Taipei row 20:00 UTC on 2024-12-31 is already 04:00 on 2025-01-01, so the result
        // is 2025-01-01 at 00:00, but in this machine's local time and not in Taipei's.
        EXPECT_EQ(start.date(), c.utc.toTimeZone(zone).date()) << c.zone;
        EXPECT_EQ(start.time(), QTime(0, 0));
        EXPECT_EQ(start.timeSpec(), Qt::LocalTime);
    }
    // The display zone lives in the shared GlobalData, so the system zone is put back for the
    // tests that follow.
    gd->setDisplayTimeZone(GlobalData::systemTimeZone());
}

TEST(TimeTexts, SystemZoneLogLineFollowsTz)
{
    EXPECT_EQ(GlobalData::systemTimeZone().id(), QByteArray("America/St_Johns"));
    // Throws away what was logged so far, so that the count below covers just the call that
    // follows.
    appstate_test::LogCapture::take();
    GlobalData::instance()->logSystemTimeZone();
    // Other start-up work logs from pool threads meanwhile (the joystick
    // manager's device search among them): only the zone's lines count.
    const QStringList log = appstate_test::LogCapture::take().filter(QStringLiteral("Timezone"));
    ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
    // The line carries the offset valid now, so the expected text depends on the date of the run.
    // Unlike the table's zone texts it has no "D" mark.
    const bool summer = GlobalData::systemTimeZone().isDaylightTime(QDateTime::currentDateTime());
    EXPECT_EQ(log.first(), QStringLiteral("System Timezone: (UTC%1) America/St_Johns")
                               .arg(summer ? QStringLiteral("-02:30") : QStringLiteral("-03:30")));
}

// The text is whole days, a space, then hh:mm:ss. The second row adds up to 93784 seconds, which
// is 1 day, 2 hours, 3 minutes and 4 seconds.
TEST(TimeTexts, RunningTimeCountsWholeDays)
{
    struct Case {
        qint64 secs;
        const char* text;
    } cases[] = {
        {0, "0 00:00:00"},
        {86400 + 2 * 3600 + 3 * 60 + 4, "1 02:03:04"},
        {86399, "0 23:59:59"},
        // A year and more keeps counting rather than starting again at 0.
        {365LL * 86400 + 5, "365 00:00:05"},
        {1000LL * 86400 + 61, "1000 00:01:01"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GlobalData::executeTimeText(c.secs).toStdString(), c.text) << c.secs;
    const QStringList parts = GlobalData::instance()->executeTime().split(' ');
    ASSERT_EQ(parts.size(), 2);
    // Only the day count is fixed for a fresh process; the clock part depends on how long the
    // earlier tests took, so it isn't compared.
    EXPECT_EQ(parts[0], "0");
}

// ---------------------------------------------------------------- overlay

int yellowPixels(const QImage& image, const QRect& area)
{
    int n = 0;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <=.
    // QRect(0, 60, 640, 140) covers rows 60 to 199.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The limits are loose on purpose of the blending: yellow at 150/255 over black has
            // red and green near 150, and smoothed glyph edges are darker still. Black fails the
            // red and green test, white fails the blue one.
            n += (c.red() > 60 && c.green() > 60 && c.blue() < 30) ? 1 : 0;
        }
    }
    return n;
}

// Rightmost column holding a text pixel.
int textRight(const QImage& image)
{
    for (int x = image.width() - 1; x >= 0; --x) {
        // Tests one column at a time from the right and stops at the first hit, so an image
        // without text is the slow case and ends in -1.
        if (yellowPixels(image, QRect(x, 0, 1, image.height())) > 0)
            return x;
    }
    return -1;
}

TEST(SnapshotOverlay, TextFromTheSettingsTopLeftTranslucentYellow)
{
    GlobalData* gd = GlobalData::instance();
    // An opaque black background lets the blended colour be read straight from the pixel: whatever
    // red is found there comes from the text.
    QImage picture(640, 200, QImage::Format_RGB32);
    picture.fill(Qt::black);
    const QString server = QStringLiteral("NAS-Server"), camera = QStringLiteral("Gate"),
                  stamp = QStringLiteral("2024-01-31 23:59:59");

    // With the three switches off the result must equal the input, pixel for pixel.
    g_settings = {{"snapshotWithServerName", false}, {"snapshotWithChannelName", false},
                  {"snapshotWithTimestamp", false}};
    EXPECT_EQ(gd->addOsdOnImage(picture, server, camera, stamp), picture);

    g_settings["snapshotWithTimestamp"] = true;
    const QImage stamped = gd->addOsdOnImage(picture, server, camera, stamp);
    EXPECT_GT(yellowPixels(stamped, QRect(0, 0, 320, 40)), 50);
    EXPECT_EQ(yellowPixels(stamped, QRect(0, 60, 640, 140)), 0) << "text stays on the top line";
    // Translucent: a text pixel over black is at most 150/255 of full yellow.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_LE(stamped.pixelColor(x, y).red(), 155);
    EXPECT_EQ(picture.pixelColor(5, 10), QColor(Qt::black)) << "the caller's image is left alone";

    g_settings["snapshotWithServerName"] = true;
    g_settings["snapshotWithChannelName"] = true;
    const QImage all = gd->addOsdOnImage(picture, server, camera, stamp);
    // The text starts at the left, so extra words push its right edge outwards. The margin of 60
    // pixels asks for more than a stray character.
    EXPECT_GT(textRight(all), textRight(stamped) + 60) << "server and camera names come before the time";

    appstate_test::LogCapture::take();
    // This overload takes a path. A file that can't be loaded gives a null image and one log line,
    // which contains() compares as a whole string.
    EXPECT_TRUE(gd->addOsdOnImage(QStringLiteral("/no/such/picture.jpg"), server, camera, stamp).isNull());
    EXPECT_TRUE(appstate_test::LogCapture::take().contains(QStringLiteral("no img for add osd")));
    g_settings.clear();
}

// ---------------------------------------------------------------- manual, files, adapters

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this by its name, so it must stay a slot that takes one QUrl.
    void open(const QUrl& url) { urls << url; }
};

// Chinese is told apart by script or region, while the other languages lose their region:
// "zh-Hant" and "zh-TW" both give zh_TW, plain "zh" gives zh_CN, and "de-DE" gives de.
TEST(UserManual, LanguageCodesAndTheOpenedFile)
{
    struct Case {
        const char* bcp47;
        const char* code;
    } cases[] = {{"zh", "zh_CN"}, {"zh-Hant", "zh_TW"}, {"zh-TW", "zh_TW"}, {"de-DE", "de"}, {"en", "en"},
                 {"pt-BR", "pt"}};
    for (const Case& c : cases)
        EXPECT_EQ(GlobalData::userManualLanguage(QString::fromLatin1(c.bcp47)).toStdString(), c.code) << c.bcp47;

    UrlCatcher catcher;
    // Sends file addresses to the catcher, so no PDF viewer starts. The handler is process-wide,
    // so it is removed before the catcher goes out of scope and before the ASSERT below can leave
    // the test.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    g_settings = {{"preferLanguage", QStringLiteral("zh-TW")}};
    GlobalData::instance()->openUserManual();
    g_settings = {{"preferLanguage", QStringLiteral("de-DE")}};
    GlobalData::instance()->openUserManual();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    g_settings.clear();
    ASSERT_EQ(catcher.urls.size(), 2);
    const QString folder = QCoreApplication::applicationDirPath();
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(folder + "/help/help_zh_TW.pdf"));
    EXPECT_EQ(catcher.urls[1].toLocalFile(), folder + "/help/help_de.pdf");
    EXPECT_TRUE(catcher.urls[0].toString().startsWith("file:///"));
    EXPECT_FALSE(catcher.urls[0].toString().startsWith("file:////"));
}

TEST(MachineQueries, CollectFilesBySuffix)
{
    QTemporaryDir dir;
    for (const char* name : {"b.log", "a.log", "a.LOG", "a.log.1", ".hidden.log", "notes.txt"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A directory whose name matches the suffix, to show that only files are listed.
    QDir(dir.path()).mkdir("folder.log");
    // The list starts with an entry that must vanish: collectFiles replaces the content and
    // doesn't append.
    QStringList files{QStringLiteral("stale entry")};
    GlobalData::collectFiles(files, dir.path(), QStringLiteral("log"));
    // The match is case-sensitive and looks at the last suffix, so a.LOG and a.log.1 drop out, and
    // the result is sorted by name.
    EXPECT_EQ(files, QStringList({dir.filePath("a.log"), dir.filePath("b.log")}));
    GlobalData::collectFiles(files, dir.path(), QString());
    // An empty suffix means no filter: of the six files made above just the hidden one is left
    // out.
    EXPECT_EQ(files.size(), 5);
    EXPECT_FALSE(files.contains(dir.filePath(".hidden.log")));
    EXPECT_FALSE(files.contains(dir.filePath("folder.log")));
    // A missing folder must also clear the five entries of the call before.
    GlobalData::collectFiles(files, dir.filePath("missing"), QStringLiteral("log"));
    EXPECT_TRUE(files.isEmpty());
}

TEST(MachineQueries, AdapterLookUpsThroughTheChecker)
{
    GlobalData* gd = GlobalData::instance();
    auto* checker = qobject_cast<HwAccelChecker*>(gd->hwAccelChecker());
    ASSERT_TRUE(checker) << "init makes the checker when hardware acceleration is allowed";
    // The literal reads \\.\DISPLAY1 once the escapes are resolved, the form Windows gives to
    // display devices. The other screen is recorded without that prefix, so both spellings are
    // covered.
    checker->setScreenRecord(QStringLiteral("\\\\.\\DISPLAY1"), QSize(3840, 2160), QStringLiteral("0"),
                             QStringLiteral("Radeon"));
    checker->setScreenRecord(QStringLiteral("DISPLAY2"), QSize(1920, 1080), QStringLiteral("1"),
                             QStringLiteral("GeForce"));
    EXPECT_TRUE(gd->isResolutionSupportedOnScreen(QStringLiteral("\\\\.\\DISPLAY1"), 3840, 2160));
    // The recorded size is the upper limit: 3840x2160 fits the first screen exactly but exceeds
    // the 1920x1080 of this one. An unknown screen supports nothing, not even 1x1.
    EXPECT_FALSE(gd->isResolutionSupportedOnScreen(QStringLiteral("DISPLAY2"), 3840, 2160));
    EXPECT_FALSE(gd->isResolutionSupportedOnScreen(QStringLiteral("no-such-screen"), 1, 1));
    EXPECT_EQ(gd->getHwDeviceIndex(QStringLiteral("\\\\.\\DISPLAY1")), "0") << "looked up without the \\";
    EXPECT_EQ(gd->getHwDeviceName(QStringLiteral("DISPLAY2")), "GeForce");
    EXPECT_EQ(gd->getHwDeviceName(QStringLiteral("no-such-screen")), "");
    EXPECT_EQ(gd->getHwDeviceIndex(QStringLiteral("no-such-screen")), "");
    // Different adapters count only once the monitor saw two of them.
    EXPECT_EQ(gd->isScreenOnDifferentGpu(QStringLiteral("\\\\.\\DISPLAY1"), QStringLiteral("DISPLAY2")),
              gd->gpuCount() >= 2);
    EXPECT_FALSE(gd->isScreenOnDifferentGpu(QStringLiteral("DISPLAY2"), QStringLiteral("no-such-screen")));
}

TEST(MachineQueries, HevcCheckReadsTheEngineAndHandsTheValueBack)
{
    GlobalData* gd = GlobalData::instance();
    appstate_test::LogCapture::take();
    // No engine exists yet, so the media service is null and the check must log that and return.
    gd->checkIsHEVCInstalled();
    EXPECT_TRUE(appstate_test::LogCapture::take().contains(QStringLiteral("global data media service is null!!!")));

    orvtest::ZPlayerEngine engine;
    zplayer::IQPropertyStore* store = nullptr;
    // A successful QueryInterface returns 0 and hands over a reference, which the Release at the
    // end of the test gives back while the engine still exists.
    ASSERT_EQ(gd->mediaService()->QueryInterface(&zplayer::IID_IQPropertyStore, reinterpret_cast<void**>(&store)), 0);
    uint8_t available = 0xFF;
    ASSERT_EQ(store->GetValue(zplayer::MEDIA_SERVICE_PROP_HEVC_DECODER_AVAILABLE, &available, 1), 0);
    // Start from the other value so the check must change it.
    const uint8_t wrong = available ? 0 : 1;
    store->SetValue(zplayer::MEDIA_SERVICE_PROP_ENABLE_HEVC, &wrong, 1);
    // Done before the spy is made, so this change isn't counted. With a decoder present the flag
    // is now false, and the check must turn it to true with one signal.
    gd->setHEVCInstalled(!available);
    QSignalSpy changed(gd, &GlobalData::isHEVCInstalledChanged);
    gd->checkIsHEVCInstalled();
    EXPECT_EQ(gd->isHEVCInstalled(), available != 0);
    EXPECT_EQ(changed.count(), 1);
    // 0xFF is neither of the two expected values, so a byte that GetValue left untouched would
    // fail the comparison.
    uint8_t enabled = 0xFF;
    ASSERT_EQ(store->GetValue(zplayer::MEDIA_SERVICE_PROP_ENABLE_HEVC, &enabled, 1), 0);
    EXPECT_EQ(enabled, available ? 1 : 0);
    gd->checkIsHEVCInstalled();
    EXPECT_EQ(changed.count(), 1) << "no change, no signal";
    store->Release();
}

} // namespace

#include "appstate_time_test.moc"
