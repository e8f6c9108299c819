// The settings dialog in an offscreen window with the client's registry and
// real settings: the staged copy (nothing written before Save, a discard
// question on close, a fresh copy on every open), page choice and hidden
// pages, the Save gate, the proxy-change rule, the audio group's write order,
// the usage-data section, log buttons and the debug key sequence.
#undef QT_WIDGETS_LIB // a QGuiApplication: QtTest's mouse helpers must not cast to QApplication
#include "clienttestsupport.h"
#include "qmlclienttestsupport.h"
#include "settings/zoltsetting.h"
#include "appstate/accountdevicestore.h"
#include "appstate/globaldata.h"
#include "discovery/discoverytypes.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

orvtest::ClientQmlProgram g_program;
QStringList g_warnings;

ZoltSetting* s() { return ZoltSetting::instance(); }

struct Dialog {
    std::unique_ptr<QQuickWindow> dlg;

    explicit Dialog(bool analytics = true)
    {
        g_program.engine()->rootContext()->setContextProperty(QStringLiteral("analyticsFeatureEnabled"), analytics);
        QQmlComponent component(g_program.engine(), QUrl(QStringLiteral("qrc:/dialog/SettingsDialog.qml")));
        QObject* o = component.create(g_program.engine()->rootContext());
        EXPECT_TRUE(o) << component.errorString().toStdString();
        dlg.reset(qobject_cast<QQuickWindow*>(o));
    }
    ~Dialog()
    {
        if (dlg)
            dlg->close();
        orvtest::pump(20);
        // Binding errors and type errors of the document show up here.
        EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join('\n').toStdString();
        g_warnings.clear();
    }
    void open(int initialTab = -1)
    {
        if (initialTab >= 0)
            dlg->setProperty("initialTabIndex", initialTab);
        QMetaObject::invokeMethod(dlg.get(), "show");
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        orvtest::pump(30);
    }
    QVariant call(const char* fn, const QVariant& arg = {}) const
    {
        QVariant r;
        if (arg.isValid())
            QMetaObject::invokeMethod(dlg.get(), fn, Q_RETURN_ARG(QVariant, r), Q_ARG(QVariant, arg));
        else
            QMetaObject::invokeMethod(dlg.get(), fn, Q_RETURN_ARG(QVariant, r));
        return r;
    }
    QObject* staged() const { return dlg->property("propSet").value<QObject*>(); }
    int page() const { return dlg->property("currentPage").toInt(); }
    bool modified() const { return dlg->property("modified").toBool(); }
    // Items made by repeaters have no object parent: searched through the
    // item tree as well.
    QQuickItem* item(const char* name) const
    {
        if (auto* found = dlg->findChild<QQuickItem*>(QLatin1String(name)))
            return found;
        return orvtest::itemInTree(dlg->contentItem(), QLatin1String(name));
    }
    QQuickWindow* confirm() const { return dlg->findChild<QQuickWindow*>(QStringLiteral("settingsConfirmDialog")); }
    void click(const char* name)
    {
        QQuickItem* c = item(name);
        ASSERT_TRUE(c) << name;
        ASSERT_TRUE(c->isVisible()) << name;
        QTest::mouseClick(dlg.get(), Qt::LeftButton, {}, c->mapToScene(QPointF(c->width() / 2, c->height() / 2)).toPoint());
        orvtest::pump(20);
    }
    void answer(bool yes)
    {
        QQuickWindow* c = confirm();
        ASSERT_TRUE(c);
        ASSERT_TRUE(c->isVisible());
        QMetaObject::invokeMethod(c, yes ? "doAccept" : "doReject");
        orvtest::pump(20);
    }
};

} // namespace

TEST(SettingsDialog, OpensOnTheAskedPageOnceAndSkipsHiddenPages)
{
    GlobalData::instance()->setEnableDebug(false);
    Dialog d;
    ASSERT_TRUE(d.dlg);
    EXPECT_EQ(d.dlg->width(), 850);
    EXPECT_EQ(d.dlg->height(), 550);
    EXPECT_EQ(d.dlg->title(), QStringLiteral("Settings"));

    d.open(d.dlg->property("tutorialTabIndex").toInt());
    EXPECT_EQ(d.page(), 6);
    EXPECT_EQ(d.dlg->property("initialTabIndex").toInt(), -1);
    d.dlg->close();
    d.open();
    EXPECT_EQ(d.page(), 0);

    // Page index -> shown without debug mode, signed out, on a desktop.
    const struct {
        int page;
        const char* key;
        bool shown;
    } rows[] = {
        {1, "server", false}, {2, "alerts", true}, {7, "proxy", true}, {8, "display", false},
        {9, "experimental", false}, {10, "zid", true}, {11, "aiAgentControl", true}, {12, "helpUsDebug", true},
    };
    for (const auto& row : rows) {
        d.call("selectPage", row.page);
        EXPECT_EQ(d.page(), row.shown ? row.page : 0) << row.key;
        QQuickItem* sidebarRow = d.item((std::string("settings_sidebarItem_") + row.key).c_str());
        ASSERT_TRUE(sidebarRow) << row.key;
        EXPECT_EQ(sidebarRow->isVisible(), row.shown) << row.key;
    }
    // Debug mode shows the server and display pages.
    GlobalData::instance()->setEnableDebug(true);
    d.call("selectPage", 1);
    EXPECT_EQ(d.page(), 1);
    d.call("selectPage", 8);
    EXPECT_EQ(d.page(), 8);
    GlobalData::instance()->setEnableDebug(false);
}

TEST(SettingsDialog, EditsStayStagedUntilSaveAndCloseAsksFirst)
{
    s()->setEnableBeep(false);
    s()->setSnapshotFormat(QStringLiteral("JPG"));
    Dialog d;
    ASSERT_TRUE(d.dlg);
    d.open();
    EXPECT_FALSE(d.modified());
    EXPECT_FALSE(d.dlg->property("saveEnabled").toBool());

    // Staged only.
    d.staged()->setProperty("enableBeep", true);
    d.staged()->setProperty("snapshotFormat", QStringLiteral("PNG"));
    EXPECT_TRUE(d.modified());
    EXPECT_FALSE(s()->enableBeep());

    // Close asks; "No" keeps the dialog and the edits, nothing written.
    d.click("settings_close");
    d.answer(false);
    EXPECT_TRUE(d.dlg->isVisible());
    EXPECT_TRUE(d.modified());
    EXPECT_FALSE(s()->enableBeep());

    // Save writes, clears the flag and leaves the dialog open.
    d.click("settings_save");
    EXPECT_TRUE(s()->enableBeep());
    EXPECT_EQ(s()->snapshotFormat(), QStringLiteral("PNG"));
    EXPECT_FALSE(d.modified());
    EXPECT_TRUE(d.dlg->isVisible());
    // The server-side media service is always written off.
    EXPECT_EQ(s()->solenUrl(), QString());
    EXPECT_FALSE(s()->enableSolen());

    // An abandoned edit: Esc, "Yes" discards; the next open reloads.
    d.staged()->setProperty("enableBeep", false);
    QTest::keyClick(d.dlg.get(), Qt::Key_Escape);
    orvtest::pump(20);
    d.answer(true);
    EXPECT_FALSE(d.dlg->isVisible());
    EXPECT_TRUE(s()->enableBeep());
    d.open();
    EXPECT_TRUE(d.staged()->property("enableBeep").toBool());
    EXPECT_FALSE(d.modified());
    // Unmodified: closing asks nothing.
    d.click("settings_close");
    EXPECT_FALSE(d.dlg->isVisible());
    EXPECT_FALSE(d.confirm()->isVisible());
}

TEST(SettingsDialog, EmptyChannelCountsKeepSaveOff)
{
    s()->setMaxHwAccelCount(16);
    s()->setMaxSyncCount(16);
    Dialog d;
    ASSERT_TRUE(d.dlg);
    d.open();
    d.call("selectPage", 5);
    const struct {
        const char* field;
        const char* text;
        bool saveEnabled;
        int stored;
    } rows[] = {
        {"settings_maxHwAccelCount", "", false, 0},
        {"settings_maxHwAccelCount", "200", true, 128}, // clamped to the range
        {"settings_maxHwAccelCount", "8", true, 8},
        {"settings_maxSyncCount", "", false, 0},
        {"settings_maxSyncCount", "150", true, 99},
    };
    for (const auto& row : rows) {
        QQuickItem* field = d.item(row.field);
        ASSERT_TRUE(field) << row.field;
        field->setProperty("text", QString::fromLatin1(row.text));
        orvtest::pump(10);
        EXPECT_TRUE(d.modified()) << row.field << " '" << row.text << "'";
        EXPECT_EQ(d.dlg->property("saveEnabled").toBool(), row.saveEnabled) << row.field << " '" << row.text << "'";
        const char* staged = std::string(row.field) == "settings_maxHwAccelCount" ? "maxHwAccelCount" : "maxSyncCount";
        EXPECT_EQ(d.staged()->property(staged).toInt(), row.stored) << row.field << " '" << row.text << "'";
    }
    // Save is refused while a count is empty.
    d.item("settings_maxHwAccelCount")->setProperty("text", QString());
    orvtest::pump(10);
    d.click("settings_save");
    EXPECT_EQ(s()->maxHwAccelCount(), 16);
    // Above 16 the stability warning shows.
    d.item("settings_maxHwAccelCount")->setProperty("text", QStringLiteral("20"));
    orvtest::pump(10);
    EXPECT_TRUE(d.item("settings_maxHwAccelWarning")->isVisible());
}

TEST(SettingsDialog, ProxyChangesAreThoseThatReachTheConnection)
{
    s()->setProxyMethod(QStringLiteral("NoProxy"));
    s()->setProxyType(QStringLiteral("HTTP"));
    s()->setProxyHost(QStringLiteral("proxy.local"));
    Dialog d;
    ASSERT_TRUE(d.dlg);
    const struct {
        const char* what;
        const char* method;
        const char* type;
        const char* host;
        bool changed;
    } rows[] = {
        {"nothing", "NoProxy", "HTTP", "proxy.local", false},
        {"type only, no proxy", "NoProxy", "SOCKS5", "proxy.local", false},
        {"type with a manual proxy", "ClientSetting", "SOCKS5", "proxy.local", true},
        {"method", "FollowOS", "HTTP", "proxy.local", true},
        {"host", "NoProxy", "HTTP", "other.local", true},
    };
    for (const auto& row : rows) {
        d.open();
        d.staged()->setProperty("proxyMethod", QString::fromLatin1(row.method));
        d.staged()->setProperty("proxyType", QString::fromLatin1(row.type));
        d.staged()->setProperty("proxyHost", QString::fromLatin1(row.host));
        EXPECT_EQ(d.call("proxyChanged").toBool(), row.changed) << row.what;
        d.dlg->close();
    }
    // Signed out, a changed proxy saves without the disconnect question.
    d.open();
    d.staged()->setProperty("proxyMethod", QStringLiteral("FollowOS"));
    QSignalSpy proxy(d.dlg.get(), SIGNAL(proxySettingChanged()));
    d.click("settings_save");
    EXPECT_FALSE(d.confirm()->isVisible());
    EXPECT_EQ(s()->proxyMethod(), QStringLiteral("FollowOS"));
    EXPECT_EQ(proxy.count(), 0);
    s()->setProxyMethod(QStringLiteral("NoProxy"));
}

TEST(SettingsDialog, TheSpeechModelIsInPlaceBeforeTheSpeechSwitch)
{
    s()->setEnableAudioIntel(false);
    s()->setEnableAudioStt(false);
    s()->setAudioSttModelId(QStringLiteral("small"));
    Dialog d;
    ASSERT_TRUE(d.dlg);
    d.open();
    QStringList order;
    QObject watcher;
    QObject::connect(s(), &ZoltSetting::enableAudioIntelChanged, &watcher, [&] { order << "intel"; });
    QObject::connect(s(), &ZoltSetting::audioSttModelIdChanged, &watcher, [&] { order << "model"; });
    QObject::connect(s(), &ZoltSetting::enableAudioSttChanged, &watcher,
                     [&] { order << QStringLiteral("stt:") + ZoltSetting::instance()->audioSttModelId(); });
    d.staged()->setProperty("enableAudioIntel", true);
    d.staged()->setProperty("enableAudioStt", true);
    d.staged()->setProperty("audioSttModelId", QStringLiteral("large"));
    d.click("settings_save");
    EXPECT_EQ(order, (QStringList{"intel", "model", "stt:large"}));
}

TEST(SettingsDialog, UsageDataSectionFollowsTheBuildAndStages)
{
    s()->setAnalyticsOptIn(false);
    s()->setAnalyticsPromptShown(true);
    GlobalData::instance()->setEnableDebug(false);
    {
        Dialog off(false);
        ASSERT_TRUE(off.dlg);
        off.open();
        EXPECT_FALSE(off.item("settings_experienceProgram")->isVisible());
    }
    Dialog d(true);
    ASSERT_TRUE(d.dlg);
    d.open();
    ASSERT_TRUE(d.item("settings_experienceProgram")->isVisible());
    EXPECT_TRUE(d.item("settings_analyticsText")->property("text").toString().contains(GlobalData::instance()->clientName()));
    EXPECT_FALSE(d.item("settings_resetAnalyticsPrompt")->isVisible());

    // The switch stages; Save writes.
    QQuickItem* sw = d.item("settings_analyticsOptIn_switch");
    ASSERT_TRUE(sw);
    // Toggled as a click does, through the switch's own mouse area.
    bool toggled = false;
    for (QObject* c : sw->children())
        if (!toggled && c->metaObject()->indexOfMethod("toggle()") >= 0)
            toggled = QMetaObject::invokeMethod(c, "toggle");
    ASSERT_TRUE(toggled);
    EXPECT_TRUE(d.modified());
    EXPECT_TRUE(d.staged()->property("analyticsOptIn").toBool());
    EXPECT_FALSE(s()->analyticsOptIn());
    d.click("settings_save");
    EXPECT_TRUE(s()->analyticsOptIn());

    // The debug reset acts at once, without Save.
    GlobalData::instance()->setEnableDebug(true);
    orvtest::pump(10);
    ASSERT_TRUE(d.item("settings_resetAnalyticsPrompt")->isVisible());
    QMetaObject::invokeMethod(d.item("settings_resetAnalyticsPrompt"), "clicked");
    EXPECT_FALSE(s()->analyticsOptIn());
    EXPECT_FALSE(s()->analyticsPromptShown());
    EXPECT_FALSE(d.modified());
    GlobalData::instance()->setEnableDebug(false);
}

TEST(SettingsDialog, SignedOutOnlyClientLogsAreOffered)
{
    Dialog d;
    ASSERT_TRUE(d.dlg);
    d.open(12);
    EXPECT_EQ(d.page(), 12);
    EXPECT_FALSE(d.item("settings_getAllLogs")->isVisible());
    EXPECT_FALSE(d.item("settings_getServerLogs")->isVisible());
    QSignalSpy logs(d.dlg.get(), SIGNAL(getLogs(bool, bool)));
    d.click("settings_getClientLogs");
    ASSERT_EQ(logs.count(), 1);
    EXPECT_TRUE(logs.at(0).at(0).toBool());
    EXPECT_FALSE(logs.at(0).at(1).toBool());
}

TEST(SettingsDialog, TheKeySequenceTogglesDebugMode)
{
    GlobalData::instance()->setEnableDebug(false);
    Dialog d;
    ASSERT_TRUE(d.dlg);
    d.open();
    const QString seq = d.dlg->property("debugKeySequence").toString();
    const auto type = [&](const QString& text) {
        for (QChar c : text)
            QTest::keyClick(d.dlg.get(), c.toLatin1());
        orvtest::pump(10);
    };
    ASSERT_EQ(seq.size(), 4);
    // A wrong letter in between starts over.
    type(seq.left(2) + "Q" + seq.mid(2));
    EXPECT_FALSE(GlobalData::instance()->enableDebug());
    type(seq);
    EXPECT_TRUE(GlobalData::instance()->enableDebug());
    type(seq.toLower());
    EXPECT_FALSE(GlobalData::instance()->enableDebug());
}

TEST(SettingsDialog, ExperimentalPageSwitchesAndTheAudioBox)
{
    GlobalData::instance()->setEnableDebug(false);
    s()->setShowExperimentalFeatures(false);
    s()->setEnableAudioIntel(false);
    s()->setEnableAudioStt(false);
    s()->setAudioSttPrivacyAccepted(false);
    s()->setAudioKeywords({});
    Dialog d;
    ASSERT_TRUE(d.dlg);
    d.open(9);
    EXPECT_EQ(d.page(), 0) << "hidden without debug mode or the setting";
    s()->setShowExperimentalFeatures(true);
    d.call("selectPage", 9);
    ASSERT_EQ(d.page(), 9);

    // The page switch acts at once: closing without Save keeps it.
    QQuickItem* visibility = d.item("settings_showExperimental_switch");
    ASSERT_TRUE(visibility);
    for (QObject* c : visibility->children())
        if (c->metaObject()->indexOfMethod("toggle()") >= 0)
            QMetaObject::invokeMethod(c, "toggle");
    EXPECT_FALSE(s()->showExperimentalFeatures());
    EXPECT_FALSE(d.modified());
    s()->setShowExperimentalFeatures(true);

    // Speech for the first time: the notice; Cancel leaves it off, nothing saved.
    QQuickWindow* notice = d.dlg->findChild<QQuickWindow*>(QStringLiteral("settingsSttNotice"));
    ASSERT_TRUE(notice);
    d.staged()->setProperty("enableAudioIntel", true);
    orvtest::pump(10);
    QQuickItem* stt = d.item("settings_audioStt_switch");
    ASSERT_TRUE(stt);
    const auto toggleSpeech = [&] {
        for (QObject* c : stt->children())
            if (c->metaObject()->indexOfMethod("toggle()") >= 0)
                QMetaObject::invokeMethod(c, "toggle");
        orvtest::pump(10);
    };
    toggleSpeech();
    ASSERT_TRUE(notice->isVisible());
    QMetaObject::invokeMethod(notice, "doReject");
    EXPECT_FALSE(d.staged()->property("enableAudioStt").toBool());
    EXPECT_FALSE(s()->enableAudioStt());
    EXPECT_FALSE(s()->audioSttPrivacyAccepted());
    // Agreeing enables speech and the master at once, in the setting too.
    toggleSpeech();
    QMetaObject::invokeMethod(notice, "doAccept");
    EXPECT_TRUE(s()->audioSttPrivacyAccepted());
    EXPECT_TRUE(s()->enableAudioStt());
    EXPECT_TRUE(s()->enableAudioIntel());
    // Off leaves the master on; no notice the second time.
    toggleSpeech();
    EXPECT_FALSE(notice->isVisible());
    EXPECT_FALSE(s()->enableAudioStt());
    EXPECT_TRUE(s()->enableAudioIntel());

    // Keywords: every edit a fresh staged list; 50 rows at the most.
    QMetaObject::invokeMethod(d.item("settings_addKeyword"), "clicked");
    orvtest::pump(10);
    QQuickItem* first = d.item("settings_keyword_0");
    ASSERT_TRUE(first);
    EXPECT_EQ(d.staged()->property("audioKeywords").toStringList(), QStringList()) << "an empty row joins on its first keystroke";
    first->setProperty("text", QStringLiteral("help"));
    orvtest::pump(10);
    EXPECT_EQ(d.staged()->property("audioKeywords").toStringList(), QStringList{"help"});
    for (int i = 1; i < 60; ++i)
        QMetaObject::invokeMethod(d.item("settings_addKeyword"), "clicked");
    orvtest::pump(10);
    EXPECT_EQ(d.dlg->property("keywordRows").toList().size(), 50);
    EXPECT_FALSE(d.item("settings_addKeyword")->isEnabled());
    EXPECT_EQ(d.item("settings_addKeywordLabel")->property("text").toString(), QStringLiteral("Maximum 50 keywords"));

    // Sound categories: ticking off the last one shows the note.
    const QVariantList catalogue = s()->soundEventCategoryCatalog();
    ASSERT_FALSE(catalogue.isEmpty());
    const QString id = catalogue.first().toMap().value(QStringLiteral("id")).toString();
    d.staged()->setProperty("enableAudioSed", true);
    d.staged()->setProperty("audioSedCategories", QStringList{id});
    orvtest::pump(10);
    EXPECT_FALSE(d.item("settings_sedNoCategory")->isVisible());
    QQuickItem* box = d.item(("settings_sedCategory_" + id).toLatin1().constData());
    ASSERT_TRUE(box);
    QMetaObject::invokeMethod(box, "clicked");
    orvtest::pump(10);
    EXPECT_TRUE(d.staged()->property("audioSedCategories").toStringList().isEmpty());
    EXPECT_TRUE(d.item("settings_sedNoCategory")->isVisible());
    s()->setShowExperimentalFeatures(false);
}

TEST(SettingsDialog, LoginProfilesExportAndImportWithAPassphrase)
{
    s()->setShowExperimentalFeatures(true);
    Dialog d;
    ASSERT_TRUE(d.dlg);
    d.open(9);
    QQuickItem* status = d.item("settings_profileStatus");
    ASSERT_TRUE(status);
    QObject* page = d.item("settingsPage_experimental");
    ASSERT_TRUE(page);
    page->setProperty("passphrase", QStringLiteral("correct horse"));
    QTemporaryDir dir;
    const QString base = dir.path() + QStringLiteral("/profiles");
    QMetaObject::invokeMethod(d.dlg.get(), "exportProfiles", Q_ARG(QVariant, QUrl::fromLocalFile(base).toString()));
    EXPECT_TRUE(QFile::exists(base + ".json")) << "the .json ending is added";
    EXPECT_EQ(status->property("text").toString(),
              QStringLiteral("Profiles exported successfully to: %1.json").arg(base));
    QMetaObject::invokeMethod(d.dlg.get(), "importProfiles", Q_ARG(QVariant, QUrl::fromLocalFile(base + ".json").toString()));
    EXPECT_EQ(status->property("text").toString(),
              QStringLiteral("Profiles imported successfully from: %1.json").arg(base));
    // A wrong pass-phrase fails and says so.
    page->setProperty("passphrase", QStringLiteral("wrong"));
    QMetaObject::invokeMethod(d.dlg.get(), "importProfiles", Q_ARG(QVariant, QUrl::fromLocalFile(base + ".json").toString()));
    EXPECT_EQ(status->property("text").toString(), QStringLiteral("Import failed. Check console log for details."));
    s()->setShowExperimentalFeatures(false);
}

// An account whose refresh token the account service rejects shows
// "Session expired." at once, and its "Sign in again" starts the browser
// sign-in; a renewed token drops the notice again.
TEST(SettingsDialog, AnExpiredAccountOffersSignInAgain)
{
    OauthManager* oauth = OauthManager::instance();
    ASSERT_TRUE(GlobalData::instance()->accountDevices().writeZIDAccountToDB(
        "u-expired", "me@example.com", "", "A1", "R1"));
    auto cleanup = qScopeGuard([&] {
        GlobalData::instance()->removeZIDAccountHistory("u-expired");
        oauth->setTokenRefresher({});
        oauth->setSignInStarter({});
    });
    bool reject = true;
    oauth->setTokenRefresher([&](const QString&, const QString&, bool* rejected) {
        *rejected = reject;
        return reject ? QStringList() : QStringList{"A2", "R2"};
    });
    int started = 0;
    oauth->setSignInStarter([&] { ++started; });

    Dialog d;
    ASSERT_TRUE(d.dlg);
    d.open(10);
    ASSERT_EQ(d.page(), 10);
    ASSERT_TRUE(d.item("settings_account_u-expired"));
    QQuickItem* again = d.item("settings_account_signInAgain");
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->isVisible());

    QSignalSpy changes(oauth, &OauthManager::zidReauthRequiredChanged);
    EXPECT_TRUE(oauth->refreshToken("u-expired", "A1", "R1").isEmpty());
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0][1].toBool(), true);
    orvtest::pump(20);
    again = d.item("settings_account_signInAgain");
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->isVisible());
    // A second rejection is no change.
    oauth->refreshToken("u-expired", "A1", "R1");
    EXPECT_EQ(changes.size(), 1);

    orvtest::LogCapture log(QtDebugMsg);
    d.click("settings_account_signInAgain");
    EXPECT_EQ(started, 1);
    EXPECT_EQ(log.count("[oauthManager] zidLogin"), 1);

    reject = false;
    EXPECT_EQ(oauth->refreshToken("u-expired", "A1", "R1"), (QStringList{"A2", "R2"}));
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[1][1].toBool(), false);
    orvtest::pump(20);
    again = d.item("settings_account_signInAgain");
    EXPECT_TRUE(!again || !again->isVisible());
    // Without an account service nothing starts, and the call says so.
    oauth->setSignInStarter({});
    EXPECT_FALSE(oauth->zidLogin());
    EXPECT_EQ(log.count("browser sign-in not started"), 1);
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (!g_program.start("shell_settings_test"))
        return 2;
    QObject::connect(g_program.engine(), &QQmlEngine::warnings, [](const QList<QQmlError>& list) {
        for (const QQmlError& e : list)
            g_warnings << e.toString();
    });
    const int rc = RUN_ALL_TESTS();
    g_program.stop();
    return rc;
}
