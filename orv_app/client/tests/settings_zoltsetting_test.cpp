// ZoltSetting on a real appData.db and app.ini in a temporary data folder.
// Each case prepares rows, then builds a fresh settings object over them.
#include "appstate/globaldata.h"
#include "settings/zoltsetting.h"
#include "localdisplay/localdisplay.h"

#include <QGuiApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>

// Each call builds a new object over whatever the tables and app.ini hold at that moment, so a
// test can write through one object and check what a later one loads.
struct ZoltSettingTestAccess {
    static std::unique_ptr<ZoltSetting> make() { return std::unique_ptr<ZoltSetting>(new ZoltSetting); }
};

namespace {
QTemporaryDir* g_home = nullptr;
// Table names. The key-value calls of GlobalData take the table first and the key second, and both
// tables are read that way.
const QString kSetting = QStringLiteral("setting");
const QString kExperiment = QStringLiteral("experimentFeatures");

// Stands for the data service: the settings read it by property name.
class FakeSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoggedIn MEMBER loggedIn NOTIFY isLoggedInChanged)
    Q_PROPERTY(QString loginProfileGUID MEMBER profile NOTIFY isLoggedInChanged)
    Q_PROPERTY(bool isKeldrum MEMBER keldrum NOTIFY shellStateChanged)
public:
    // A direct assignment to these members emits nothing, although they back properties with a
    // NOTIFY signal. Whoever sets one must emit the matching signal, as login() and logout() do;
    // for keldrum the test does it by hand.
    bool loggedIn = false;
    QString profile;
    bool keldrum = false;
    // Both fields are set before the signal goes out, because a directly connected slot runs
    // inside the emit and reads them there. Emitting first would show it the old profile.
    void login(const QString& guid)
    {
        loggedIn = true;
        profile = guid;
        emit isLoggedInChanged();
    }
    void logout()
    {
        loggedIn = false;
        profile.clear();
        emit isLoggedInChanged();
    }
signals:
    // One signal covers the login state and the profile, so a listener gets a single notice for a
    // sign-in instead of two with a half-changed state between them.
    void isLoggedInChanged();
    void shellStateChanged();
};

GlobalData* gd()
{
    return GlobalData::instance();
}

// The false keeps Qt from opening a closed connection as a side effect of asking for it. Callers
// use the returned handle as a temporary and don't store it, which matters where the connection is
// removed.
QSqlDatabase db()
{
    return QSqlDatabase::database(QStringLiteral("localDB"), false);
}

// Returns the first column of the first row as a number, so it serves for counts and for single
// values such as an interval. A statement that fails or finds no row gives -1, which keeps a
// failure apart from a count of 0.
int rows(const QString& sql, const QString& bind = QString())
{
    QSqlQuery q(db());
    q.prepare(sql);
    // Only a null string means "no placeholder"; an empty but non-null one is still bound.
    if (!bind.isNull())
        q.addBindValue(bind);
    if (!q.exec() || !q.next())
        return -1;
    return q.value(0).toInt();
}

// The table name is put into the text because SQL placeholders can stand for values but not for
// table names. A query that fails yields -1 and therefore false, the same answer as a missing row.
bool hasRow(const QString& table, const QString& key)
{
    return rows(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE key = ?").arg(table), key) > 0;
}

class SettingsTest : public ::testing::Test {
protected:
    // Puts the shared database back to an empty state. The connection outlives a single test, so
    // rows left by one would otherwise be loaded by the next. The database is created only when it
    // isn't open, which covers the first test and the one after the connection was removed.
    void SetUp() override
    {
        ASSERT_TRUE(gd()->isLocalDatabaseOpen() || gd()->createLocalDatabase());
        // The results are not looked at: sequentialTable exists only once a tour list has been
        // made, and a DELETE on an absent table just fails.
        for (const char* table : {"setting", "experimentFeatures", "sequentialParmTable", "sequentialTable",
                                  "historyTextRecord", "audioStartupChannelMap"})
            QSqlQuery(db()).exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        // The UI scale and the render backend live in this file and not in the tables, so emptying
        // the tables alone would leave them set.
        QFile::remove(gd()->dataDirPath() + QStringLiteral("/app.ini"));
    }
};
} // namespace

TEST_F(SettingsTest, FreshDatabaseTakesEveryDefault)
{
    auto s = ZoltSettingTestAccess::make();
    // Properties are reached by name through the meta-object, so one loop can compare values of
    // many types. The wanted maxHwAccelCount is asked from GlobalData instead of being written
    // down as a number.
    const struct {
        const char* property;
        QVariant want;
    } cases[] = {
        {"savePwd", false},
        {"autoLogin", false},
        {"showQuickStart", true},
        {"osdColor", QStringLiteral("#bbdaff")},
        {"showChannelIndex", true},
        {"loginProfileSortOrder", 2},
        {"cameraSortOrder", 0},
        {"uiScale", QStringLiteral("1.0")},
        {"renderBackend", QString()},
        {"secondaryMonitorMode", QStringLiteral("right")},
        {"sequentialLayoutType", -1},
        {"showRightPanel", true},
        {"enableLoadBalance", false},
        {"maxSyncCount", 9},
        {"maxHwAccelCount", gd()->decodeCapacityFactor()},
        {"exportClientPath", QString()},
        {"enableAnnouncementGopMode", true},
        {"liveBufferLength", 500},
        {"proxyMethod", QStringLiteral("NoProxy")},
        {"proxyType", QStringLiteral("HTTP")},
        {"proxyPort", 80u},
        {"solenUrl", QStringLiteral("http://:8080")},
        {"zidRegion", QStringLiteral("unknown")},
        {"analyticsOptIn", false},
        {"enableH264Watermark", true},
        {"liveFaceBlurThreshold", 0.2},
        {"audioSedCategories", QStringList{QStringLiteral("alarm")}},
        {"audioKeywords", QStringList()},
        {"audioSttModelId", QStringLiteral("streaming-zipformer-bilingual-zh-en-2023-02-20")},
        {"showPasswordWarringDate", QDate()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s->property(c.property), c.want) << c.property;
    // With no row the previous run counts as properly ended, hence 1. Building the object then
    // stores 0, and that 0 stays in the table unless saveAppStatus(1) replaces it, which is how
    // the next start can tell that a run died.
    EXPECT_EQ(s->lastAppStatus(), 1);
    EXPECT_EQ(gd()->readKeyValue(kSetting, QStringLiteral("lastAppStatus")), QStringLiteral("0"));
    // The consent is resolved once, from "prompt not shown".
    EXPECT_EQ(gd()->readKeyValue(kSetting, QStringLiteral("analyticsOptIn")), QStringLiteral("0"));
    // Nothing else was written back: the derived defaults stay unstored.
    EXPECT_FALSE(hasRow(kExperiment, QStringLiteral("enableAudioIntel")));
    EXPECT_FALSE(hasRow(kSetting, QStringLiteral("savePwd")));
}

// Writes one raw text per case, builds an object over it and checks the converted property. The
// key and the property are listed apart because they can differ, as with quickStart and
// showQuickStart or enableSoundDetection and enableAudioIntel.
TEST_F(SettingsTest, StoredTextsConvertOnLoad)
{
    // The conversions differ by key. For autoLogin even an empty text is true, while
    // enableProxyOSAuth reads "word" as false. A sort order of 7 is cut to 3 and "x" becomes 0. In
    // the category list "explosion" turns into "blast" and the unknown "x" is dropped. Keywords
    // are trimmed, and blanks and repeats go, so four entries leave "fire" and "smoke"; "{}" is
    // not an array and gives an empty list.
    const struct {
        const char* table;
        const char* key;
        const char* stored;
        const char* property;
        QVariant want;
    } cases[] = {
        {"setting", "autoLogin", "", "autoLogin", true}, // any text but "0" is true
        {"setting", "savePwd", "yes", "savePwd", true},
        {"setting", "keepAspectRatio", "0", "keepAspectRatio", false},
        {"setting", "enableProxyAuth", "2", "enableProxyAuth", true},
        {"setting", "enableProxyOSAuth", "word", "enableProxyOSAuth", false},
        {"setting", "loginProfileSortOrder", "7", "loginProfileSortOrder", 3},
        {"setting", "cameraSortOrder", "x", "cameraSortOrder", 0},
        {"setting", "proxyMethod", "FowllowOS", "proxyMethod", QStringLiteral("FollowOS")},
        {"setting", "quickStart", "0", "showQuickStart", false},
        {"setting", "enableSolen", "1", "enableSolen", false},    // written, never read back
        {"setting", "showSidePanel", "0", "showSidePanel", true}, // the same
        {"setting", "showPasswordWarringDate", "Sat Dec 19 2026", "showPasswordWarringDate", QDate(2026, 12, 19)},
        {"setting", "analyticsPromptShown", "1", "analyticsOptIn", true}, // consent never stored: prompt answer
        {"experimentFeatures", "enableSoundDetection", "1", "enableAudioIntel", true},
        {"experimentFeatures", "enableAudioStt", "1", "audioSttPrivacyAccepted", true},
        {"experimentFeatures", "liveFaceBlurThreshold", "0.55", "liveFaceBlurThreshold", 0.55},
        {"experimentFeatures", "audioSedCategories", R"(["explosion","scream","x"])", "audioSedCategories",
         QStringList{QStringLiteral("blast"), QStringLiteral("scream")}},
        {"experimentFeatures", "audioKeywords", R"([" fire ","fire","",  "smoke"])", "audioKeywords",
         QStringList{QStringLiteral("fire"), QStringLiteral("smoke")}},
        {"experimentFeatures", "audioKeywords", "{}", "audioKeywords", QStringList()},
    };
    for (const auto& c : cases) {
        // Called by hand because the fixture runs it only once per test. Without it a row from an
        // earlier case would still be there, and some properties depend on more than one key.
        SetUp();
        gd()->writeKeyValue(QLatin1String(c.table), QLatin1String(c.key), QString::fromUtf8(c.stored));
        auto s = ZoltSettingTestAccess::make();
        EXPECT_EQ(s->property(c.property), c.want) << c.key << " = " << c.stored;
    }
    // Edge cases of their own.
    SetUp();
    // These rows can share one object since they touch different properties. The order of -4 is
    // raised to 0, the lower end of the range whose upper end is 3.
    gd()->writeKeyValue(kSetting, QStringLiteral("loginProfileSortOrder"), QStringLiteral("-4"));
    gd()->writeKeyValue(kSetting, QStringLiteral("proxyMethod"), QStringLiteral("FowllowOS"));
    // A stored empty array is a choice of its own and stays empty, whereas an absent row gives the
    // default list with "alarm".
    gd()->writeKeyValue(kExperiment, QStringLiteral("audioSedCategories"), QStringLiteral("[]"));
    gd()->writeKeyValue(kSetting, QStringLiteral("lastAppStatus"), QStringLiteral("0"));
    auto s = ZoltSettingTestAccess::make();
    EXPECT_EQ(s->loginProfileSortOrder(), 0);
    EXPECT_EQ(s->lastAppStatus(), 0); // the previous run died
    EXPECT_TRUE(s->audioSedCategories().isEmpty());
    // The row keeps its misspelling until the property is next written.
    EXPECT_EQ(gd()->readKeyValue(kSetting, QStringLiteral("proxyMethod")), QStringLiteral("FowllowOS"));
}

// One object serves all cases, so each starts from what the earlier ones left. For every case the
// setter must store the expected text and signal once, and setting the current value again must do
// neither.
TEST_F(SettingsTest, EachChangeWritesOnceAndSignals)
{
    auto s = ZoltSettingTestAccess::make();
    // The stored text shows the value after it was cleaned up. A threshold of 1.7 is cut to 1 and
    // written as "1.00"; the next case then goes from 1 to 0, a real change, and writes "0.00". Of
    // scream, gunshot and unknown, the second becomes "blast", the third is dropped, and the
    // result does not keep the order given.
    const struct {
        const char* property;
        QVariant value;
        const char* table;
        const char* key;
        const char* stored;
        const char* signal; // empty: the property has no change signal
    } cases[] = {
        {"osdColor", QStringLiteral("#ff0000"), "setting", "osdColor", "#ff0000", "osdColorChanged()"},
        {"enableBeep", false, "setting", "enableBeep", "0", "enableBeepChanged()"},
        {"preferVideoSizePolicy", 3, "setting", "preferVideoSizePolicy", "3", "preferVideoSizePolicyChanged()"},
        {"proxyPort", 8080u, "setting", "proxyPort", "8080", "proxyPortChanged()"},
        {"showQuickStart", false, "setting", "quickStart", "0", "showQuickStartChanges()"},
        {"lastMainCameraID", QStringLiteral("cam7"), "setting", "lastMainCameraID", "cam7", ""},
        {"enableSolen", true, "setting", "enableSolen", "1", "enableSolenChanged()"},
        {"enableDeepSearch", true, "experimentFeatures", "enableDeepSearch", "1", "enableDeepSearchChanged()"},
        {"liveFaceBlurThreshold", 1.7, "experimentFeatures", "liveFaceBlurThreshold", "1.00",
         "liveFaceBlurThresholdChanged()"},
        {"liveFaceBlurThreshold", -0.3, "experimentFeatures", "liveFaceBlurThreshold", "0.00",
         "liveFaceBlurThresholdChanged()"},
        {"showPasswordWarringDate", QDate(2026, 3, 4), "setting", "showPasswordWarringDate", "Wed Mar 4 2026",
         "showPasswordWarringDateChanged()"},
        {"audioSedCategories", QStringList{"scream", "gunshot", "unknown"}, "experimentFeatures", "audioSedCategories",
         R"(["blast","scream"])", "audioSedCategoriesChanged()"},
        {"audioKeywords", QStringList{" fire ", "fire", ""}, "experimentFeatures", "audioKeywords", R"(["fire"])",
         "audioKeywordsChanged()"},
    };
    for (const auto& c : cases) {
        int emitted = 0;
        std::unique_ptr<QSignalSpy> spy;
        if (*c.signal) {
            // A spy on a signal that doesn't exist only prints a warning and then counts 0, so a
            // misspelt signature is caught here, where the message names it.
            ASSERT_GE(s->metaObject()->indexOfSignal(c.signal), 0) << c.signal;
            // The "2" is the prefix Qt's SIGNAL() macro puts before a signature. It is added by
            // hand because the signature comes from the table at run time.
            spy = std::make_unique<QSignalSpy>(s.get(), (QByteArray("2") + c.signal).constData());
        }
        ASSERT_TRUE(s->setProperty(c.property, c.value)) << c.property;
        EXPECT_EQ(gd()->readKeyValue(QLatin1String(c.table), QLatin1String(c.key)), QString::fromUtf8(c.stored))
            << c.property;
        if (spy)
            emitted = int(spy->count());
        EXPECT_EQ(emitted, *c.signal ? 1 : 0) << c.property;

        // The same value again: no statement (a marker row survives), no signal.
        gd()->writeKeyValue(QLatin1String(c.table), QLatin1String(c.key), QStringLiteral("marker"));
        // The property's own current value is passed back, not c.value, because the setter may
        // have changed it: the object holds 1.0 where the case gave 1.7. Any write would replace
        // "marker", which was put in the table behind the object's back.
        s->setProperty(c.property, s->property(c.property));
        EXPECT_EQ(gd()->readKeyValue(QLatin1String(c.table), QLatin1String(c.key)), QStringLiteral("marker"))
            << c.property;
        if (spy) {
            EXPECT_EQ(spy->count(), emitted) << c.property;
        }
    }
    // A change far below one part in 10^12 counts as none.
    s->setLiveFaceBlurThreshold(0.5);
    // Made after the threshold was set to 0.5, so that change isn't counted. The sum 0.5 + 1e-15
    // is a different double from 0.5, so a plain comparison would have reported a change.
    QSignalSpy spy(s.get(), &ZoltSetting::liveFaceBlurThresholdChanged);
    s->setLiveFaceBlurThreshold(0.5 + 1e-15);
    EXPECT_EQ(spy.count(), 0);
    // The counter of the Solen service is never compared nor announced.
    s->setSolenUser(2);
    EXPECT_EQ(s->solenUser(), 2);
}

TEST_F(SettingsTest, ClosedDatabaseReadsDefaultsAndStaysUsable)
{
    // A database that cannot be opened: the connection is gone.
    db().close();
    // Qt wants no handle on a connection to be alive when it is removed. The temporary from db()
    // in the line above is already gone by then.
    QSqlDatabase::removeDatabase(QStringLiteral("localDB"));
    auto s = ZoltSettingTestAccess::make();
    // An empty read must not switch on sign-in or consent.
    EXPECT_FALSE(s->autoLogin());
    EXPECT_FALSE(s->savePwd());
    EXPECT_FALSE(s->analyticsOptIn());
    EXPECT_TRUE(s->enableBeep());
    EXPECT_EQ(s->timelineRange(), 86400);
    QSignalSpy spy(s.get(), &ZoltSetting::autoLoginChanged);
    // Without a database the setter still changes the value in memory and signals, so the running
    // client follows the user's choice.
    s->setAutoLogin(true);
    EXPECT_TRUE(s->autoLogin());
    EXPECT_EQ(spy.count(), 1);
    // A connection is needed again to look for the row. Its absence shows that the change made
    // meanwhile was not kept back and written once the database returned.
    ASSERT_TRUE(gd()->createLocalDatabase());
    EXPECT_FALSE(hasRow(kSetting, QStringLiteral("autoLogin")));
}

// This setter departs from the rule that an unchanged value writes nothing. The row can be changed
// without the object knowing, so a comparison with the cached value would leave the row at "0"
// after a successful migration.
TEST_F(SettingsTest, MigrationFlagIsRewrittenAfterAReMigration)
{
    auto s = ZoltSettingTestAccess::make();
    s->setMigrationSucceeded(true);
    // The migration chain marks a new run straight in the table...
    gd()->writeKeyValue(kSetting, QStringLiteral("migrationSucceeded"), QStringLiteral("0"));
    QSignalSpy spy(s.get(), &ZoltSetting::migrationSucceededChanged);
    // ...and its success must reach the row although the cached value is true.
    s->setMigrationSucceeded(true);
    EXPECT_EQ(gd()->readKeyValue(kSetting, QStringLiteral("migrationSucceeded")), QStringLiteral("1"));
    // The row is rewritten, but the value a listener sees was true before and after, so nothing is
    // announced.
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(SettingsTest, ProxyPasswordsAreStoredProtected)
{
    auto s = ZoltSettingTestAccess::make();
    s->setProxyPassword(QStringLiteral("s3cret pass"));
    const QString stored = gd()->readKeyValue(kSetting, QStringLiteral("proxyPassword"));
    // The prefix marks the protected form and lets the reader tell it from the older plain Base64
    // text. The two checks below make sure that the password is neither readable in the row nor
    // merely Base64 encoded.
    EXPECT_TRUE(stored.startsWith(QLatin1String("v2:"))) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QLatin1String("s3cret")));
    EXPECT_NE(stored, QString::fromLatin1(QByteArray("s3cret pass").toBase64()));
    // An earlier release's Base64 form is still read.
    gd()->writeKeyValue(kSetting, QStringLiteral("proxyOSPassword"),
                        QString::fromLatin1(QByteArray("old pass").toBase64()));
    // A new object is needed, since the first one still holds the password in memory and would
    // prove nothing about reading the row.
    auto again = ZoltSettingTestAccess::make();
    EXPECT_EQ(again->proxyPassword(), QStringLiteral("s3cret pass"));
    EXPECT_EQ(again->proxyOSPassword(), QStringLiteral("old pass"));
    // A tampered protected value reads empty rather than as garbage.
    gd()->writeKeyValue(kSetting, QStringLiteral("proxyPassword"), stored.left(stored.size() - 4) + "AAAA");
    EXPECT_EQ(ZoltSettingTestAccess::make()->proxyPassword(), QString());
}

TEST_F(SettingsTest, AppIniHoldsScaleAndRenderBackend)
{
    const QString ini = gd()->dataDirPath() + QStringLiteral("/app.ini");
    {
        // This object lives only in the inner block, so the values checked after it come from
        // app.ini and not from its members.
        auto s = ZoltSettingTestAccess::make();
        s->setUiScale(QStringLiteral("0.0"));
        // Set one after another, so just the last name, "angle", is left.
        for (const char* alias : {"DirectX11", "d3d11", "angle"})
            s->setRenderBackend(QString::fromLatin1(alias));
        EXPECT_EQ(s->renderBackend(), QStringLiteral("angle"));
        // Backends are compared by meaning and not by spelling: "gl" and "desktopOpenGL" name the
        // same one.
        EXPECT_TRUE(s->isSameRenderBackend(QStringLiteral("gl"), QStringLiteral("desktopOpenGL")));
    }
    EXPECT_EQ(QSettings(ini, QSettings::IniFormat).value(QStringLiteral("DPI/scale")).toString(),
              QStringLiteral("0.0"));
    EXPECT_EQ(QSettings(ini, QSettings::IniFormat).value(QStringLiteral("Render/backend")).toString(),
              QStringLiteral("angle"));
    auto s = ZoltSettingTestAccess::make();
    EXPECT_EQ(s->uiScale(), QStringLiteral("0.0"));
    EXPECT_EQ(s->renderBackend(), QStringLiteral("angle"));
    // Automatic choice is expressed by the absence of the key, so setting "auto" removes the entry
    // instead of storing the word.
    s->setRenderBackend(QStringLiteral("auto"));
    EXPECT_FALSE(QSettings(ini, QSettings::IniFormat).contains(QStringLiteral("Render/backend")));
}

// Follows the tour parameters through a whole session: changes before sign-in, the first login of
// a profile, its own changes, logout and a second login. The steps build on each other and can't
// be reordered.
TEST_F(SettingsTest, LoginLoadsTheProfilesTourParameters)
{
    auto s = ZoltSettingTestAccess::make();
    FakeSession session;
    s->attachSession(&session);
    // Written before anyone signed in: memory only, no row to update.
    QSignalSpy typeSpy(s.get(), &ZoltSetting::sequentialLayoutTypeChanged);
    // The row is keyed by the profile, and there is no profile yet. The value 4 therefore stays in
    // memory and is lost at the login below, which brings -1.
    s->setSequentialLayoutType(4);
    EXPECT_EQ(typeSpy.count(), 1);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM sequentialParmTable")), 0);

    // The values go in by column position, so this statement depends on the table's column order.
    // None of them is 10000, so finding that interval after the login shows that the migration
    // touched the row.
    gd()->execLocalStatement(QStringLiteral("INSERT INTO sequentialParmTable VALUES ('old', 2, 3000, 0)"));
    // Profile p1 has no row yet: the login gives it the defaults and creates one, and the setters
    // further down have a row to update.
    session.login(QStringLiteral("p1"));
    EXPECT_EQ(s->sequentialInterval(), 10000);
    EXPECT_EQ(s->sequentialLayoutType(), -1);
    EXPECT_TRUE(s->sequentialIsPlaying());
    // The one-time migration reset the older rows and is recorded.
    EXPECT_EQ(rows(QStringLiteral("SELECT sequentialInterval FROM sequentialParmTable WHERE host = 'old'")), 10000);
    EXPECT_EQ(gd()->readKeyValue(kSetting, QStringLiteral("sequentialDefaultsMigV1")), QStringLiteral("1"));
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM sequentialParmTable WHERE host = 'p1'")), 1);

    s->setSequentialInterval(5000);
    s->setSequentialIsPlaying(false);
    EXPECT_EQ(rows(QStringLiteral("SELECT sequentialInterval FROM sequentialParmTable WHERE host = 'p1'")), 5000);
    session.logout();
    EXPECT_EQ(s->sequentialInterval(), 5000); // a logout loads nothing
    // Puts a value in the old row that a second migration would overwrite. It is still 1 after the
    // next login, so the recorded flag keeps the migration from running twice.
    gd()->execLocalStatement(
        QStringLiteral("UPDATE sequentialParmTable SET sequentialInterval = 1 WHERE host = 'old'"));
    // The same profile again: its row is found and loaded, with 5000 and not playing, and no
    // second row is added.
    session.login(QStringLiteral("p1"));
    EXPECT_EQ(s->sequentialInterval(), 5000);
    EXPECT_FALSE(s->sequentialIsPlaying());
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM sequentialParmTable WHERE host = 'p1'")), 1);
    EXPECT_EQ(rows(QStringLiteral("SELECT sequentialInterval FROM sequentialParmTable WHERE host = 'old'")), 1);

    // An archive server hides channel indexes whatever is stored.
    QSignalSpy indexSpy(s.get(), &ZoltSetting::showChannelIndexChanged);
    // Assigning the member tells nobody, so the signal has to be emitted separately. No
    // showChannelIndex row exists, so the value was the default true before.
    session.keldrum = true;
    emit session.shellStateChanged();
    EXPECT_FALSE(s->showChannelIndex());
    EXPECT_EQ(indexSpy.count(), 1);
}

TEST_F(SettingsTest, ListsHistoryAndPerCameraAudio)
{
    gd()->createKeyValueTable(QStringLiteral("sequentialTable")); // made by the first tour list
    // The keys are positions counted from 0. Position 2 is left out on purpose: reading stops at
    // the gap, so the list is A and B, and D is not reached.
    gd()->writeKeyValue(QStringLiteral("sequentialTable"), QStringLiteral("0"), QStringLiteral("A"));
    gd()->writeKeyValue(QStringLiteral("sequentialTable"), QStringLiteral("1"), QStringLiteral("B"));
    gd()->writeKeyValue(QStringLiteral("sequentialTable"), QStringLiteral("3"), QStringLiteral("D"));
    auto s = ZoltSettingTestAccess::make();
    EXPECT_EQ(s->getSequentialViewList(), (QStringList{"A", "B"}));
    // Three entries fill positions 0 to 2 and close the gap. The old row at 3 has to go with the
    // rest, or D would now follow Z as a fourth entry.
    s->updateSequentialViewList({"X", "Y", "Z"});
    EXPECT_EQ(s->getSequentialViewList(), (QStringList{"X", "Y", "Z"}));

    // Eleven texts go into a history that keeps ten, newest first, so t0 falls out. Adding t5 once
    // more moves it to the front instead of listing it twice, and the count stays at ten.
    for (int i = 0; i < 11; ++i)
        s->appendHistoryTextRecord(QStringLiteral("search"), QStringLiteral("t%1").arg(i));
    s->appendHistoryTextRecord(QStringLiteral("search"), QStringLiteral("t5"));
    const QStringList want = {"t5", "t10", "t9", "t8", "t7", "t6", "t4", "t3", "t2", "t1"};
    EXPECT_EQ(s->getHistoryTextRecord(QStringLiteral("search")), want);
    // A fresh object gives the same list, so the order is kept in the database and not just in
    // memory.
    EXPECT_EQ(ZoltSettingTestAccess::make()->getHistoryTextRecord(QStringLiteral("search")), want);

    s->persistAudioStateForChannel(QStringLiteral("p"), QString(), true); // ignored
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM audioStartupChannelMap")), 0);
    s->persistAudioStateForChannel(QStringLiteral("p"), QStringLiteral("3"), true);
    // Mode 0 is off even for channel 3, stored as on; mode 1 is on even for channel 9, which has
    // no record; mode 2 follows the record and takes a missing one as off. The unknown mode 7
    // answers off for channel 3, so it isn't treated like mode 2.
    const struct {
        int mode;
        const char* channel;
        bool want;
    } modes[] = {{0, "3", false}, {1, "9", true}, {2, "3", true}, {2, "9", false}, {7, "3", false}};
    for (const auto& m : modes) {
        s->setAudioStartupMode(m.mode);
        EXPECT_EQ(s->resolveAudioEnabledForChannel(QStringLiteral("p"), QLatin1String(m.channel)), m.want)
            << m.mode << " " << m.channel;
    }
    EXPECT_EQ(s->getZoltPreferLang(), QStringLiteral("ENG"));
    // The hyphen becomes an underscore in the kept name, and the server code derived from it
    // changes from ENG to TCH.
    s->setPreferLanguage(QStringLiteral("zh-TW"));
    EXPECT_EQ(s->preferLanguage(), QStringLiteral("zh_TW"));
    EXPECT_EQ(s->getZoltPreferLang(), QStringLiteral("TCH"));
    EXPECT_EQ(s->soundEventCategoryCatalog().size(), 5);
}

TEST_F(SettingsTest, StatusVolumeAndLanguageArguments)
{
    gd()->writeKeyValue(kSetting, QStringLiteral("volume"), QStringLiteral("0.4"));
    auto s = ZoltSettingTestAccess::make();
    // Building the settings object passes the stored volume on to GlobalData, which holds the live
    // value from then on.
    EXPECT_DOUBLE_EQ(gd()->audioVolume(), 0.4);
    gd()->setAudioVolume(0.7);
    // Saves more than the status: the live volume is fetched from GlobalData and written too, so a
    // change made there during the run reaches the table at this point.
    s->saveAppStatus(1);
    EXPECT_EQ(gd()->readKeyValue(kSetting, QStringLiteral("lastAppStatus")), QStringLiteral("1"));
    EXPECT_EQ(gd()->readKeyValue(kSetting, QStringLiteral("volume")), QStringLiteral("0.7"));

    // The first launch URL or -lang= decides, for this run only.
    const struct {
        QStringList args;
        const char* want;
    } cases[] = {
        {{"OrvProClient", "orvpro://u:p@h/?x=1&lang=de-DE", "-lang=fr"}, "de_DE"},
        {{"OrvProClient", "-lang=fr", "orvpro://u:p@h/?lang=it"}, "fr"},
        {{"OrvProClient", "duvra://u:p@h/?x=1", "-lang=es"}, "fr"}, // a URL without lang stops the walk
        {{"OrvProClient", "-other", "-lang=pt-BR"}, "pt_BR"},
    };
    // The cases share one object and their order counts: the third finds no language and expects
    // the "fr" left by the second.
    for (const auto& c : cases) {
        s->takeLanguageFromArguments(c.args);
        EXPECT_EQ(s->preferLanguage(), QString::fromLatin1(c.want)) << c.args.join(' ').toStdString();
    }
    EXPECT_FALSE(hasRow(kSetting, QStringLiteral("preferLanguage")));
}

namespace {

// The device's tools and files as a script: the language tool answers
// `language` (nothing: it does not end in time), the INI values come from
// `ini` ("path|key"); every command and read is kept.
class ScriptedDevice : public LocalDisplay::Runner {
public:
    // Left unset, it stands for a tool that didn't finish in time, which is different from an
    // empty answer.
    std::optional<QByteArray> language;
    QHash<QString, QString> ini;
    QStringList ran, started, reads;
    QList<int> waits;

    // Gives the same answer to whatever command is asked. The tests compare the recorded command
    // lines and time limits to see that the right one was run.
    std::optional<QByteArray> run(const QString& commandLine, int timeoutMs) override
    {
        ran << commandLine;
        waits << timeoutMs;
        return language;
    }
    void startDetached(const QString& commandLine) override { started << commandLine; }
    // The read is recorded before the lookup, so a key that isn't set is noted as well. Such a key
    // returns the caller's fallback, which lets a test see the default that the caller chose.
    QString iniValue(const QString& path, const QString& key, const QString& fallback) override
    {
        reads << path + QLatin1Char('|') + key;
        return ini.value(path + QLatin1Char('|') + key, fallback);
    }
};

// Debug and warning lines while it lives.
class Lines {
public:
    // The pointer is set before the handler is installed, so the first message already finds this
    // object. The destructor goes the other way round: handler out first, pointer cleared after.
    Lines()
    {
        current() = this;
        m_previous = qInstallMessageHandler(&Lines::handle);
    }
    ~Lines()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    // All parts have to occur in one and the same line; parts spread over several lines don't
    // count.
    bool has(const QStringList& parts) const
    {
        std::lock_guard<std::mutex> l(m_mutex);
        for (const QString& line : m_lines) {
            bool all = true;
            for (const QString& p : parts)
                all = all && line.contains(p);
            if (all)
                return true;
        }
        return false;
    }

private:
    // A Qt message handler is a plain function without a context argument, so it finds its object
    // through this static pointer. There is room for one object at a time: a second would take
    // over the messages of the first.
    static Lines*& current()
    {
        static Lines* lines = nullptr;
        return lines;
    }
    static void handle(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        // Messages are kept here and not passed to the previous handler, so they don't show up in
        // the test output while an object lives.
        if (Lines* l = current()) {
            std::lock_guard<std::mutex> lock(l->m_mutex);
            l->m_lines << text;
        }
    }
    // Messages may come from any thread, so the list is guarded. It is mutable because has() is
    // const and must lock too.
    mutable std::mutex m_mutex;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

// Compared as a whole with the command the client runs, so a change in spacing or quoting breaks
// the test.
const QString kDarosQuery =
    QStringLiteral("/sbin/getcfg -f /etc/video-conf/system/system_initial.conf \"Initial Info\" Language");
const QString kDuvraQuery = QStringLiteral("/sbin/getcfg Preference Language -d eng -f ~/.config/ZOLT/VXT.conf");
// Has the "path|key" form under which ScriptedDevice looks up values and records reads.
const QString kScreenKey = QStringLiteral("/root/.config/ZOLT/screen.conf|Screen2/ExtendMode");

} // namespace

// With the language left automatic, a local display takes its device's
// language (its tool, 2000 ms at most, "eng" when it does not answer); a
// desktop takes the system's and runs nothing.
TEST_F(SettingsTest, LocalDisplayTakesTheDevicesLanguage)
{
    using LocalDisplay::Kind;
    // The answer is trimmed and put in lower case before the lookup: "GER\n" becomes "ger" and
    // then "de". An unknown "xyz" has no locale, so only the raw code is looked for in the line.
    // The desktop has an answer ready that must not be asked for. The inner quotes are there
    // because qDebug prints a QString in quotes.
    const struct {
        const char* name;
        Kind kind;
        std::optional<QByteArray> answer;
        QString command;
        QStringList line; // parts of the debug line
    } rows[] = {
        {"Daros", Kind::Daros, QByteArray("GER\n"), kDarosQuery, {"Use Daros init language", "\"de\"", "\"ger\""}},
        {"Duvra",
         Kind::Duvra,
         QByteArray(" cht "),
         kDuvraQuery,
         {"Use Duvra station language", "\"zh-TW\"", "\"cht\""}},
        {"no answer in time",
         Kind::Duvra,
         std::nullopt,
         kDuvraQuery,
         {"Use Duvra station language", "\"en\"", "\"eng\""}},
        {"unknown code", Kind::Daros, QByteArray("xyz"), kDarosQuery, {"Use Daros init language", "\"xyz\""}},
        {"desktop", Kind::None, QByteArray("ger"), QString(), {"Use system language"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto s = ZoltSettingTestAccess::make();
        // The case needs the automatic setting; with a chosen language the device wouldn't be
        // asked.
        ASSERT_TRUE(s->preferLanguage().isEmpty());
        auto device = std::make_shared<ScriptedDevice>();
        device->language = row.answer;
        s->setLocalDisplay(LocalDisplay::Device(row.kind, device));
        // Created right before the call, so lines printed while the object was built can't satisfy
        // the check.
        Lines lines;
        s->applyLanguage();
        EXPECT_TRUE(lines.has(row.line)) << row.line.join(' ').toStdString();
        EXPECT_EQ(device->ran, row.command.isEmpty() ? QStringList() : QStringList{row.command});
        if (!row.command.isEmpty()) {
            EXPECT_EQ(device->waits, QList<int>{2000});
        }
        // Following the device's language must not write it back to the device.
        EXPECT_TRUE(device->started.isEmpty());
    }
    // Several device codes can lead to one locale: "chs" and "sch" both give zh-CN, and "tch"
    // gives the zh-TW that "cht" gave above.
    EXPECT_EQ(ZoltSetting::deviceLanguageLocale("tch"), QStringLiteral("zh-TW"));
    EXPECT_EQ(ZoltSetting::deviceLanguageLocale("chs"), QStringLiteral("zh-CN"));
    EXPECT_EQ(ZoltSetting::deviceLanguageLocale("sch"), QStringLiteral("zh-CN"));
    EXPECT_EQ(ZoltSetting::deviceLanguageLocale("grk"), QStringLiteral("el"));
    EXPECT_EQ(ZoltSetting::deviceLanguageLocale("nor"), QStringLiteral("nb"));
    EXPECT_EQ(ZoltSetting::deviceLanguageLocale("ENG"), QString()) << "the device's codes are lower case";
}

// A language chosen in the client: a Daros device is told to follow it with
// the server language code; a Duvra display is not; neither is asked.
TEST_F(SettingsTest, ChosenLanguageIsHandedToADarosDevice)
{
    for (const auto kind : {LocalDisplay::Kind::Daros, LocalDisplay::Kind::Duvra}) {
        auto s = ZoltSettingTestAccess::make();
        auto device = std::make_shared<ScriptedDevice>();
        s->setLocalDisplay(LocalDisplay::Device(kind, device));
        s->setPreferLanguage(QStringLiteral("de"));
        EXPECT_TRUE(device->ran.isEmpty());
        // The locale "de" is sent as the three-letter code GER. The command is started without
        // waiting, so it shows up in started and not in ran.
        EXPECT_EQ(device->started,
                  kind == LocalDisplay::Kind::Daros
                      ? QStringList{QStringLiteral("/sbin/setcfg -f /etc/video-conf/system/system_initial.conf "
                                                   "\"Initial Info\" Language GER")}
                      : QStringList());
        // Takes the stored choice back. Otherwise the object built for the next kind would load
        // "de", and choosing it again would be no change.
        s->setPreferLanguage(QString());
    }
}

// The second screen's mode on a local display: the device's screen
// configuration ("clone" when unset), mirrored whatever it says when two
// screens show the same area; nothing read on a desktop.
TEST_F(SettingsTest, SecondScreenModeFollowsTheDevice)
{
    using LocalDisplay::Kind;
    // Two screens side by side. The right one starts where the left one ends, so they share no
    // area; a mirrored pair is made below by listing the same rectangle twice.
    const QRect left(0, 0, 1920, 1080), right(1920, 0, 1920, 1080);
    const struct {
        const char* name;
        Kind kind;
        const char* stored; // null: the key is absent
        QList<QRect> screens;
        const char* mode;
        bool warned;
    } rows[] = {
        {"desktop", Kind::None, "left", {left, right}, "right", false},
        {"unset, one screen", Kind::Duvra, nullptr, {left}, "clone", false},
        {"left, two screens", Kind::Duvra, "left", {left, right}, "left", false},
        {"right, mirrored screens", Kind::Daros, "right", {left, right, left}, "clone", true},
        {"clone, mirrored screens", Kind::Daros, "clone", {left, left}, "clone", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto s = ZoltSettingTestAccess::make();
        ASSERT_EQ(s->secondaryMonitorMode(), QStringLiteral("right"));
        auto device = std::make_shared<ScriptedDevice>();
        // With no entry the key is absent from the script, so the result shows the fallback that
        // the client passes.
        if (row.stored)
            device->ini.insert(kScreenKey, QString::fromLatin1(row.stored));
        const QList<QRect> screens = row.screens;
        // The screens come from a function, so the test can present layouts that the machine
        // running it doesn't have. The lambda holds its own copy of the list.
        s->setLocalDisplay(LocalDisplay::Device(row.kind, device), [screens] { return screens; });
        QSignalSpy changed(s.get(), &ZoltSetting::secondaryMonitorModeChanged);
        Lines lines;
        s->updateSecondMode();
        EXPECT_EQ(s->secondaryMonitorMode(), QString::fromLatin1(row.mode));
        // The object starts with "right", as asserted above, so a case ending in "right" changes
        // nothing and must not signal.
        EXPECT_EQ(changed.count(), QString::fromLatin1(row.mode) == QStringLiteral("right") ? 0 : 1);
        EXPECT_EQ(device->reads, row.kind == Kind::None ? QStringList() : QStringList{kScreenKey});
        EXPECT_EQ(lines.has({"screenmanager setting not work."}), row.warned);
    }
}

int main(int argc, char** argv)
{
    // Declared before the application object and so destroyed after it: the folder stays until
    // everything using it is gone.
    QTemporaryDir home;
    g_home = &home;
    // The paths are redirected before the application and GlobalData exist, since a path worked
    // out earlier would point into the real user's folders.
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("HOME", home.path().toLocal8Bit());
    QGuiApplication app(argc, argv);
    // Both names become part of the standard data and settings paths in Qt, so they have to be set
    // before the first test opens the database.
    QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
    QCoreApplication::setApplicationName(QStringLiteral("OrvProClient"));
    testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    // The database is closed while its folder still exists. The result is held in rc because the
    // folder is removed only when main returns.
    GlobalData::instance()->close();
    return rc;
}

#include "settings_zoltsetting_test.moc"
