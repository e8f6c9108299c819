// The settings dialog in an offscreen window with the client's registry and
// real settings: the staged copy (nothing written before Save, a discard
// question on close, a fresh copy on every open), page choice and hidden
// pages, the Save gate, the proxy-change rule, the audio group's write order,
// the usage-data section, log buttons and the debug key sequence; the model
// rows of the experimental page without the on-device AI objects and with
// stand-ins that report every state.
#undef QT_WIDGETS_LIB // a QGuiApplication: QtTest's mouse helpers must not cast to QApplication
#include "clienttestsupport.h"
#include "modelfileserver_testsupport.h"
#include "ondeviceai/zoltsttmanager.h"
#include "qmlclienttestsupport.h"
#include "settings/zoltsetting.h"
#include "appstate/accountdevicestore.h"
#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"
#include "discovery/discoverytypes.h"
#include "oauth_testsupport.h"
#include "SimulatorFixture.h"
#include "ondeviceai/zolttranslator.h"
#include "modelfolder.h"
#include "tablemodel.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QHash>
#include <QDesktopServices>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

orvtest::ClientQmlProgram g_program;
// Filled by the handler main connects to the engine's warnings signal, then checked and emptied by
// ~Dialog. A warning is therefore charged to the case whose dialog goes away next.
QStringList g_warnings;

// The settings object that Save writes to. Its values carry over from one case to the next, so a
// case first sets the settings it depends on and compares later results with those.
ZoltSetting* s() { return ZoltSetting::instance(); }

struct Dialog {
    std::unique_ptr<QQuickWindow> dlg;

    // The context property is set before the component is created, so the document's first
    // evaluation already sees it. A document that fails to load, or whose root is no window,
    // leaves dlg empty; this only records an expectation, which is why the cases assert dlg before
    // they use it.
    explicit Dialog(bool analytics = true)
    {
        g_program.engine()->rootContext()->setContextProperty(QStringLiteral("analyticsFeatureEnabled"), analytics);
        QQmlComponent component(g_program.engine(), QUrl(QStringLiteral("qrc:/dialog/SettingsDialog.qml")));
        QObject* o = component.create(g_program.engine()->rootContext());
        EXPECT_TRUE(o) << component.errorString().toStdString();
        dlg.reset(qobject_cast<QQuickWindow*>(o));
    }
    // Runs while dlg still owns the window, since members are destroyed after this body. The pump
    // after close() lets delayed work finish first, so that warnings raised while closing are in
    // the list when it is checked. The list is then cleared to keep one case's warnings out of the
    // next.
    ~Dialog()
    {
        if (dlg)
            dlg->close();
        orvtest::pump(20);
        // Binding errors and type errors of the document show up here.
        EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join('\n').toStdString();
        g_warnings.clear();
    }
    // The page request has to be set before show, because the dialog takes it while opening and
    // then resets it to -1. With the default of -1 the property is left alone. The call can be
    // repeated on the same window after a close, which is how cases get a freshly loaded staged
    // copy. A failed assertion here leaves only this function, not the calling case.
    void open(int initialTab = -1)
    {
        if (initialTab >= 0)
            dlg->setProperty("initialTabIndex", initialTab);
        QMetaObject::invokeMethod(dlg.get(), "show");
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        orvtest::pump(30);
    }
    // Functions written in QML take and return QVariant, and invokeMethod matches on the number of
    // arguments, hence the two branches. An invalid arg means "no argument". When the named
    // function cannot be called, r stays invalid and converts to false, 0 or an empty text.
    QVariant call(const char* fn, const QVariant& arg = {}) const
    {
        QVariant r;
        if (arg.isValid())
            QMetaObject::invokeMethod(dlg.get(), fn, Q_RETURN_ARG(QVariant, r), Q_ARG(QVariant, arg));
        else
            QMetaObject::invokeMethod(dlg.get(), fn, Q_RETURN_ARG(QVariant, r));
        return r;
    }
    // The object the pages edit in place of the real settings. Writing to it is what a control on
    // a page does, so cases use it to make an edit without operating the control.
    QObject* staged() const { return dlg->property("propSet").value<QObject*>(); }
    int page() const { return dlg->property("currentPage").toInt(); }
    bool modified() const { return dlg->property("modified").toBool(); }
    // Items made by repeaters have no object parent: searched through the
    // item tree as well.
    QQuickItem* item(const char* name) const
    {
        // This finds named items at any depth whether they are visible or not; the walk through
        // the item tree is the second try. Null means that neither search found the name, which
        // text(), shown() and enabled() turn into a value and click() into a failure.
        if (auto* found = dlg->findChild<QQuickItem*>(QLatin1String(name)))
            return found;
        return orvtest::itemInTree(dlg->contentItem(), QLatin1String(name));
    }
    QObject* experimental() const { return item("settingsPage_experimental"); }
    // Engines as a build with them would report.
    void enginesAvailable()
    {
        experimental()->setProperty("sttAvailable", true);
        experimental()->setProperty("sedAvailable", true);
    }
    // A missing item gives "<no name>" with the asked name in it, so a failed comparison tells an
    // absent item from one with an empty text.
    QString text(const char* name) const
    {
        QQuickItem* i = item(name);
        return i ? i->property("text").toString() : QStringLiteral("<no %1>").arg(QLatin1String(name));
    }
    // Visibility counts the ancestors: an item on a page that is not the current one reports false
    // even when its own flag is on. Select the page before expecting true here.
    bool shown(const char* name) const
    {
        QQuickItem* i = item(name);
        return i && i->isVisible();
    }
    // As with visibility, an item is enabled only when its ancestors are too, so a disabled box
    // makes the controls in it read as disabled.
    bool enabled(const char* name) const
    {
        QQuickItem* i = item(name);
        return i && i->isEnabled();
    }
    // Emits the signal itself, with no pointer and no hit test. It works on items that are
    // scrolled out of the window, hidden or disabled, so it proves what the handler does and not
    // that a user could reach the button; cases check shown() or enabled() separately for that.
    void emitClicked(const char* name)
    {
        QQuickItem* i = item(name);
        ASSERT_TRUE(i) << name;
        QMetaObject::invokeMethod(i, "clicked");
        orvtest::pump(10);
    }
    // The dialog's yes/no question. The window exists while it is hidden, so its visibility tells
    // whether something was asked.
    QQuickWindow* confirm() const { return dlg->findChild<QQuickWindow*>(QStringLiteral("settingsConfirmDialog")); }
    // A real mouse click on the item's centre, delivered through the window, so whatever lies on
    // top there gets it. The item has to be visible and its centre inside the window; for buttons
    // further down a long page use emitClicked().
    void click(const char* name)
    {
        QQuickItem* c = item(name);
        ASSERT_TRUE(c) << name;
        ASSERT_TRUE(c->isVisible()) << name;
        QTest::mouseClick(dlg.get(), Qt::LeftButton, {}, c->mapToScene(QPointF(c->width() / 2, c->height() / 2)).toPoint());
        orvtest::pump(20);
    }
    // Answers through the question's own accept and reject functions. The assertions make an
    // answer to a question that was not asked a failure instead of a silent no-op.
    void answer(bool yes)
    {
        QQuickWindow* c = confirm();
        ASSERT_TRUE(c);
        ASSERT_TRUE(c->isVisible());
        QMetaObject::invokeMethod(c, yes ? "doAccept" : "doReject");
        orvtest::pump(20);
    }
};

// Toggles a switch as a click does, through the switch's own mouse area, and
// lets what it changes happen; false when it has none.
bool toggleSwitch(QQuickItem* sw)
{
    // The switch has no toggle of its own to call; the function sits on one of its direct object
    // children, recognised by the exact signature "toggle()". The first child that has it is used.
    // Callers check the result, so a switch built differently fails the case instead of leaving
    // the value untouched.
    for (QObject* c : sw->children())
        if (c->metaObject()->indexOfMethod("toggle()") >= 0) {
            const bool toggled = QMetaObject::invokeMethod(c, "toggle");
            orvtest::pump(10);
            return toggled;
        }
    return false;
}

} // namespace

// Covers which page the dialog lands on. A requested page is used for one opening only, and
// choosing a page that is hidden leads to page 0 instead.
TEST(SettingsDialog, OpensOnTheAskedPageOnceAndSkipsHiddenPages)
{
    // Debug mode decides whether the server and display pages exist for the user, so it is fixed
    // before the table below is checked.
    GlobalData::instance()->setEnableDebug(false);
    Dialog d;
    ASSERT_TRUE(d.dlg);
    EXPECT_EQ(d.dlg->width(), 850);
    EXPECT_EQ(d.dlg->height(), 550);
    EXPECT_EQ(d.dlg->title(), QStringLiteral("Settings"));

    // The tutorial page is page 6. Opening on it uses up the request, which is why the property
    // reads -1 afterwards and the second open(), made without a request, lands on page 0.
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
    // Each row checks two things that must agree: where selectPage ends up and whether the sidebar
    // offers the entry. Row 7 is shown, so the page becomes 7; row 8 is hidden, so asking for it
    // gives page 0, although page 7 was the current one just before.
    for (const auto& row : rows) {
        d.call("selectPage", row.page);
        EXPECT_EQ(d.page(), row.shown ? row.page : 0) << row.key;
        QQuickItem* sidebarRow = d.item((std::string("settings_sidebarItem_") + row.key).c_str());
        ASSERT_TRUE(sidebarRow) << row.key;
        EXPECT_EQ(sidebarRow->isVisible(), row.shown) << row.key;
    }
    // Debug mode shows the server and display pages.
    GlobalData::instance()->setEnableDebug(true);
    // The same two page numbers that gave 0 a moment ago are now accepted in the window that is
    // already open, so page visibility follows the debug flag without a reopening.
    d.call("selectPage", 1);
    EXPECT_EQ(d.page(), 1);
    d.call("selectPage", 8);
    EXPECT_EQ(d.page(), 8);
    GlobalData::instance()->setEnableDebug(false);
}

// Walks one window through the life of an edit: staged, kept after "No", written by Save, then a
// second edit thrown away by "Yes" and reloaded from the settings. The order matters, since each
// part starts from what the one before it left behind.
TEST(SettingsDialog, EditsStayStagedUntilSaveAndCloseAsksFirst)
{
    s()->setEnableBeep(false);
    s()->setSnapshotFormat(QStringLiteral("JPG"));
    Dialog d;
    ASSERT_TRUE(d.dlg);
    d.open();
    EXPECT_FALSE(d.modified());
    // With nothing staged Save is off; it needs both a modified copy and valid fields.
    EXPECT_FALSE(d.dlg->property("saveEnabled").toBool());

    // Staged only.
    d.staged()->setProperty("enableBeep", true);
    // Two properties of different types are staged, and the real setting is read right after to
    // show that neither Save nor any binding has pushed the edit through.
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
    // Escape takes the same way out as the close button: with a modified copy it brings up the
    // question and does not close the window by itself.
    QTest::keyClick(d.dlg.get(), Qt::Key_Escape);
    orvtest::pump(20);
    d.answer(true);
    EXPECT_FALSE(d.dlg->isVisible());
    EXPECT_TRUE(s()->enableBeep());
    d.open();
    // The abandoned value was false and the saved one is true. Reading true here shows that
    // opening reloaded the staged copy, although the window object is the same one.
    EXPECT_TRUE(d.staged()->property("enableBeep").toBool());
    EXPECT_FALSE(d.modified());
    // Unmodified: closing asks nothing.
    d.click("settings_close");
    EXPECT_FALSE(d.dlg->isVisible());
    EXPECT_FALSE(d.confirm()->isVisible());
}

// The channel count fields are free text, and the rows cover what that allows: empty and above the
// range. An empty field is staged as 0 and switches Save off, while a number that is too large is
// cut to the maximum and can be saved.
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
    // The rows run in order on one window and build on each other. "200" in the first field stages
    // 128 and turns Save on again after the empty text; then the empty second field turns it off
    // even though the first holds a valid 8. "150" in the second field stages 99.
    for (const auto& row : rows) {
        QQuickItem* field = d.item(row.field);
        ASSERT_TRUE(field) << row.field;
        field->setProperty("text", QString::fromLatin1(row.text));
        orvtest::pump(10);
        EXPECT_TRUE(d.modified()) << row.field << " '" << row.text << "'";
        EXPECT_EQ(d.dlg->property("saveEnabled").toBool(), row.saveEnabled) << row.field << " '" << row.text << "'";
        // The two fields share one table, so the staged property to compare is picked from the
        // field's name.
        const char* staged = std::string(row.field) == "settings_maxHwAccelCount" ? "maxHwAccelCount" : "maxSyncCount";
        EXPECT_EQ(d.staged()->property(staged).toInt(), row.stored) << row.field << " '" << row.text << "'";
    }
    // Save is refused while a count is empty.
    d.item("settings_maxHwAccelCount")->setProperty("text", QString());
    orvtest::pump(10);
    d.click("settings_save");
    // The setting still has the 16 from the top of the case. Neither the staged 0 of the empty
    // field nor any of the values typed earlier has reached it.
    EXPECT_EQ(s()->maxHwAccelCount(), 16);
    // Above 16 the stability warning shows.
    d.item("settings_maxHwAccelCount")->setProperty("text", QStringLiteral("20"));
    orvtest::pump(10);
    EXPECT_TRUE(d.item("settings_maxHwAccelWarning")->isVisible());
}

// Checks what proxyChanged() counts as a change. With "NoProxy" a different type is ignored, as no
// proxy of that type would be used; a different method or host does count.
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
    // Every row opens the window again, which reloads the staged copy from the saved proxy
    // settings. Without that, the edits of one row would count as changes in the next.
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
    // The spy has to exist before Save is clicked, or an emission during the save would be missed.
    // It uses the string form of the signal because the signal belongs to the QML document and has
    // no C++ member to point to.
    QSignalSpy proxy(d.dlg.get(), SIGNAL(proxySettingChanged()));
    d.click("settings_save");
    EXPECT_FALSE(d.confirm()->isVisible());
    EXPECT_EQ(s()->proxyMethod(), QStringLiteral("FollowOS"));
    // The new method is stored, yet the signal stays silent: signed out, there is no connection to
    // renew.
    EXPECT_EQ(proxy.count(), 0);
    // Later cases talk to servers on this machine, so the proxy method does not stay at
    // "FollowOS".
    s()->setProxyMethod(QStringLiteral("NoProxy"));
}

// Save writes the audio settings one by one, and each write notifies its listeners at once. A
// listener that starts speech on its change signal has to find the newly chosen model already in
// place, so the order of the writes is part of the behaviour.
TEST(SettingsDialog, TheSpeechModelIsInPlaceBeforeTheSpeechSwitch)
{
    s()->setEnableAudioIntel(false);
    s()->setEnableAudioStt(false);
    s()->setAudioSttModelId(QStringLiteral("small"));
    Dialog d;
    ASSERT_TRUE(d.dlg);
    d.open();
    QStringList order;
    // Context object for the three connections. It is declared after order and so destroyed before
    // it, which cuts the connections before the list their lambdas write to is gone; the settings
    // object itself lives on.
    QObject watcher;
    QObject::connect(s(), &ZoltSetting::enableAudioIntelChanged, &watcher, [&] { order << "intel"; });
    QObject::connect(s(), &ZoltSetting::audioSttModelIdChanged, &watcher, [&] { order << "model"; });
    QObject::connect(s(), &ZoltSetting::enableAudioSttChanged, &watcher,
                     [&] { order << QStringLiteral("stt:") + ZoltSetting::instance()->audioSttModelId(); });
    d.staged()->setProperty("enableAudioIntel", true);
    d.staged()->setProperty("enableAudioStt", true);
    d.staged()->setProperty("audioSttModelId", QStringLiteral("large"));
    d.click("settings_save");
    // The speech entry carries the model id as it was when that signal came. If the switch were
    // written before the model, the list would hold "stt:small" in the second place instead of
    // "stt:large" in the third.
    EXPECT_EQ(order, (QStringList{"intel", "model", "stt:large"}));
}

// The usage-data section depends on the analyticsFeatureEnabled property given to the Dialog
// constructor. The case checks it hidden and shown, then sets the staged switch against the debug
// button, which bypasses the staged copy.
TEST(SettingsDialog, UsageDataSectionFollowsTheBuildAndStages)
{
    s()->setAnalyticsOptIn(false);
    s()->setAnalyticsPromptShown(true);
    GlobalData::instance()->setEnableDebug(false);
    {
        // The block ends this window before the next one is made, because both constructors set
        // the same property on the shared root context.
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
    ASSERT_TRUE(toggleSwitch(sw));
    EXPECT_TRUE(d.modified());
    EXPECT_TRUE(d.staged()->property("analyticsOptIn").toBool());
    EXPECT_FALSE(s()->analyticsOptIn());
    d.click("settings_save");
    EXPECT_TRUE(s()->analyticsOptIn());

    // The debug reset acts at once, without Save.
    GlobalData::instance()->setEnableDebug(true);
    // Debug mode is switched on while the window is open; the pump lets the button appear before
    // it is looked up.
    orvtest::pump(10);
    ASSERT_TRUE(d.item("settings_resetAnalyticsPrompt")->isVisible());
    QMetaObject::invokeMethod(d.item("settings_resetAnalyticsPrompt"), "clicked");
    EXPECT_FALSE(s()->analyticsOptIn());
    EXPECT_FALSE(s()->analyticsPromptShown());
    // The reset changed two real settings, but it does not count as an edit: Save stays without
    // work and closing asks nothing.
    EXPECT_FALSE(d.modified());
    GlobalData::instance()->setEnableDebug(false);
}

// Signed out there is no server to ask, so the buttons that include server logs are hidden and
// only the client's own logs can be requested.
TEST(SettingsDialog, SignedOutOnlyClientLogsAreOffered)
{
    Dialog d;
    ASSERT_TRUE(d.dlg);
    d.open(12);
    EXPECT_EQ(d.page(), 12);
    EXPECT_FALSE(d.item("settings_getAllLogs")->isVisible());
    EXPECT_FALSE(d.item("settings_getServerLogs")->isVisible());
    // The signal carries two flags. The client button sends true and false, so the first one asks
    // for the client's logs.
    QSignalSpy logs(d.dlg.get(), SIGNAL(getLogs(bool, bool)));
    d.click("settings_getClientLogs");
    ASSERT_EQ(logs.count(), 1);
    EXPECT_TRUE(logs.at(0).at(0).toBool());
    EXPECT_FALSE(logs.at(0).at(1).toBool());
}

// Typing the dialog's four-letter sequence turns debug mode on, and typing it again turns it off.
// The sequence is read from the document, so the case does not depend on which letters it uses.
TEST(SettingsDialog, TheKeySequenceTogglesDebugMode)
{
    GlobalData::instance()->setEnableDebug(false);
    Dialog d;
    ASSERT_TRUE(d.dlg);
    d.open();
    const QString seq = d.dlg->property("debugKeySequence").toString();
    // Sends the letters one at a time as key clicks to the window, since the sequence is
    // recognised from the window's key events and not from a text field.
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
    // Lower case is accepted as well, and the second full sequence switches back, which also
    // leaves debug mode off for the next case.
    type(seq.toLower());
    EXPECT_FALSE(GlobalData::instance()->enableDebug());
}

// Tells apart the controls of the experimental page that act at once from those that are staged.
// The page's own visibility and the speech consent reach the settings without Save, while keywords
// and sound categories only change the staged copy.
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
    d.enginesAvailable();
    // The request for page 9 falls back to page 0 here, because neither debug mode nor the setting
    // makes the page visible.
    d.open(9);
    EXPECT_EQ(d.page(), 0) << "hidden without debug mode or the setting";
    s()->setShowExperimentalFeatures(true);
    d.call("selectPage", 9);
    ASSERT_EQ(d.page(), 9);

    // The page switch acts at once: closing without Save keeps it.
    QQuickItem* visibility = d.item("settings_showExperimental_switch");
    ASSERT_TRUE(visibility);
    // The switch writes the real setting directly, so modified stays false. It is turned on again
    // below because the rest of the case needs the page to be there.
    ASSERT_TRUE(toggleSwitch(visibility));
    EXPECT_FALSE(s()->showExperimentalFeatures());
    EXPECT_FALSE(d.modified());
    s()->setShowExperimentalFeatures(true);

    // Speech for the first time: the notice; Cancel leaves it off, nothing saved.
    QQuickWindow* notice = d.dlg->findChild<QQuickWindow*>(QStringLiteral("settingsSttNotice"));
    ASSERT_TRUE(notice);
    // Only the staged copy gets the audio master switched on. The real setting stays off, so
    // finding it on after the consent shows that agreeing wrote it.
    d.staged()->setProperty("enableAudioIntel", true);
    orvtest::pump(10);
    QQuickItem* stt = d.item("settings_audioStt_switch");
    ASSERT_TRUE(stt);
    EXPECT_TRUE(toggleSwitch(stt));
    ASSERT_TRUE(notice->isVisible());
    QMetaObject::invokeMethod(notice, "doReject");
    EXPECT_FALSE(d.staged()->property("enableAudioStt").toBool());
    EXPECT_FALSE(s()->enableAudioStt());
    EXPECT_FALSE(s()->audioSttPrivacyAccepted());
    // Agreeing enables speech and the master at once, in the setting too.
    EXPECT_TRUE(toggleSwitch(stt));
    // Agreeing stores the consent together with both switches, with no Save in between. Since the
    // consent is now stored, the next use of the switch goes ahead without the notice.
    QMetaObject::invokeMethod(notice, "doAccept");
    EXPECT_TRUE(s()->audioSttPrivacyAccepted());
    EXPECT_TRUE(s()->enableAudioStt());
    EXPECT_TRUE(s()->enableAudioIntel());
    // Off leaves the master on; no notice the second time.
    EXPECT_TRUE(toggleSwitch(stt));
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
    // One row exists already, so this asks for 59 more, 60 in all, and 50 remain. The signal is
    // emitted even after the button is disabled, so the limit is kept by the handler as well and
    // not just by the button's state.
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
    // Exactly one category is ticked, so a single click empties the list and brings up the note.
    d.staged()->setProperty("audioSedCategories", QStringList{id});
    orvtest::pump(10);
    EXPECT_FALSE(d.item("settings_sedNoCategory")->isVisible());
    // The boxes are made from the catalogue, one per category, with the category's id as the end
    // of the object name. The id is taken from the catalogue for that reason instead of being
    // written here.
    QQuickItem* box = d.item(("settings_sedCategory_" + id).toLatin1().constData());
    ASSERT_TRUE(box);
    QMetaObject::invokeMethod(box, "clicked");
    orvtest::pump(10);
    EXPECT_TRUE(d.staged()->property("audioSedCategories").toStringList().isEmpty());
    EXPECT_TRUE(d.item("settings_sedNoCategory")->isVisible());
    s()->setShowExperimentalFeatures(false);
}

namespace {

// Removes every login profile of the test's database.
void removeAllProfiles()
{
    // Works through the same profile store the dialog uses, so the count a later import sees
    // starts at zero. Each profile is removed together with its members by its GUID.
    GlobalData* gd = GlobalData::instance();
    for (const QVariant& p : gd->loginProfiles().loadLoginProfileList())
        gd->loginProfiles().removeLoginProfileAndMembers(p.toMap().value(QStringLiteral("profileGUID")).toString());
}

// A GUID that was just created matches no stored profile, so the update adds a new one. The result
// is only an expectation because the function has to return a value; a failed insert shows up as a
// failure of the calling case.
QString addProfile(const QString& name)
{
    GlobalData* gd = GlobalData::instance();
    const QString guid = gd->createGUID();
    EXPECT_TRUE(gd->loginProfiles().updateLoginProfile(guid, name, false));
    return guid;
}

} // namespace

// Export takes the pass-phrase twice and refuses two that differ; a failed
// transfer shows the reason it gave.
TEST(SettingsDialog, LoginProfilesExportAndImportWithAPassphrase)
{
    // The page must be visible before open(9), or the dialog would land on page 0. The setting is
    // put back to false in the last line.
    s()->setShowExperimentalFeatures(true);
    Dialog d;
    ASSERT_TRUE(d.dlg);
    d.open(9);
    QQuickItem* status = d.item("settings_profileStatus");
    ASSERT_TRUE(status);
    QObject* page = d.item("settingsPage_experimental");
    ASSERT_TRUE(page);
    QObject* fileDialog = d.dlg->findChild<QObject*>(QStringLiteral("settings_profileExportDialog"));
    ASSERT_TRUE(fileDialog);
    QTemporaryDir dir;
    const QString base = dir.path() + QStringLiteral("/profiles");
    // Calls the dialog's function with a file URL, the form a file dialog hands over, and so
    // leaves out the native file dialog that a test cannot operate.
    const auto exportTo = [&](const QString& path) {
        QMetaObject::invokeMethod(d.dlg.get(), "exportProfiles", Q_ARG(QVariant, QUrl::fromLocalFile(path).toString()));
    };
    const auto importFrom = [&](const QString& path) {
        QMetaObject::invokeMethod(d.dlg.get(), "importProfiles", Q_ARG(QVariant, QUrl::fromLocalFile(path).toString()));
    };
    const QString mismatch = QStringLiteral("The pass-phrases do not match. Type the same pass-phrase twice.");

    // Two pass-phrases that differ: nothing is written, whichever way the
    // export is asked for.
    page->setProperty("passphrase", QStringLiteral("correct horse"));
    // The second text lacks one letter of the first. The check runs in two places: the button
    // refuses before the file dialog opens, and exportProfiles refuses again when it is called
    // directly, so no path writes a file with a mistyped pass-phrase.
    page->setProperty("passphraseConfirm", QStringLiteral("correct hose"));
    d.emitClicked("settings_profileExport");
    EXPECT_EQ(status->property("text").toString(), mismatch);
    EXPECT_FALSE(fileDialog->property("visible").toBool()) << "the file dialog opened";
    exportTo(base);
    EXPECT_FALSE(QFile::exists(base + ".json"));
    EXPECT_EQ(status->property("text").toString(), mismatch);

    // Now both agree. The path given has no ending, so "profiles" becomes "profiles.json", and the
    // status line names the file that was really written.
    page->setProperty("passphraseConfirm", QStringLiteral("correct horse"));
    exportTo(base);
    EXPECT_TRUE(QFile::exists(base + ".json")) << "the .json ending is added";
    EXPECT_EQ(status->property("text").toString(),
              QStringLiteral("Profiles exported successfully to: %1.json").arg(base));
    importFrom(base + ".json");
    EXPECT_EQ(status->property("text").toString(),
              QStringLiteral("Profiles imported successfully from: %1.json").arg(base));
    EXPECT_FALSE(d.shown("settings_profileTrimmed"));

    // Failures say why: a wrong pass-phrase, a file that is not there, a
    // folder that cannot be written to.
    page->setProperty("passphrase", QStringLiteral("wrong"));
    importFrom(base + ".json");
    const QString wrong = GlobalData::instance()->lastProfileTransferError();
    EXPECT_FALSE(wrong.isEmpty());
    EXPECT_EQ(status->property("text").toString(), QStringLiteral("Import failed: ") + wrong);
    importFrom(dir.path() + QStringLiteral("/missing.json"));
    EXPECT_TRUE(status->property("text").toString().startsWith(QStringLiteral("Import failed: cannot open file: ")))
        << status->property("text").toString().toStdString();
    // The two failed imports must give different reasons, which shows that the status was renewed
    // and is not the text left from the wrong pass-phrase.
    EXPECT_NE(status->property("text").toString(), QStringLiteral("Import failed: ") + wrong);
    // Both fields have to match again, or the export would stop at the mismatch message and never
    // get as far as the folder that does not exist.
    page->setProperty("passphraseConfirm", QStringLiteral("wrong"));
    exportTo(dir.path() + QStringLiteral("/no/such/folder/p.json"));
    EXPECT_TRUE(status->property("text").toString().startsWith(QStringLiteral("Export failed: cannot ")))
        << status->property("text").toString().toStdString();
    s()->setShowExperimentalFeatures(false);
}

// An import that would take the table past its 100 profiles lists, by name,
// the profiles of the file it left out.
TEST(SettingsDialog, AnImportPastTheProfileLimitListsTheProfilesLeftOut)
{
    // The numbers are chosen to hit the limit from both sides: 50 profiles in the table plus 100
    // in the file make 150, and with room for 100 the import takes 50 of the file and reports the
    // other 50.
    GlobalData* gd = GlobalData::instance();
    removeAllProfiles();
    // The guard also runs when an assertion ends the case early, so a full table is not left
    // behind for the cases that follow.
    const auto cleanup = qScopeGuard([] { removeAllProfiles(); });
    // A full file of 100 profiles, then 50 others in the table: 150 would be
    // too many, so 50 of the file stay out.
    QStringList fileNames;
    // Numbers are padded to three digits, "Site 000" to "Site 099". The prefix differs from the
    // "Local" names added later, which is how the check below can tell which side a left-out
    // profile came from.
    for (int i = 0; i < 100; ++i)
        fileNames << addProfile(QStringLiteral("Site %1").arg(i, 3, 10, QLatin1Char('0')));
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/full.json");
    ASSERT_TRUE(gd->exportLoginProfiles(file, QStringLiteral("pass")));
    // The exported profiles must be gone from the table before the import, so that they arrive as
    // new ones and count against the limit.
    removeAllProfiles();
    for (int i = 0; i < 50; ++i)
        addProfile(QStringLiteral("Local %1").arg(i));

    s()->setShowExperimentalFeatures(true);
    Dialog d;
    ASSERT_TRUE(d.dlg);
    d.open(9);
    QObject* page = d.item("settingsPage_experimental");
    ASSERT_TRUE(page);
    page->setProperty("passphrase", QStringLiteral("pass"));
    QMetaObject::invokeMethod(d.dlg.get(), "importProfiles", Q_ARG(QVariant, QUrl::fromLocalFile(file).toString()));
    EXPECT_EQ(d.text("settings_profileStatus"), QStringLiteral("Profiles imported successfully from: %1").arg(file));
    const QStringList leftOut = gd->lastImportTrimmedProfiles();
    ASSERT_EQ(leftOut.size(), 50);
    const QStringList names = gd->lastImportTrimmedProfileNames();
    // The ids and the names are two lists for the same profiles and must have the same length; the
    // page shows the names.
    ASSERT_EQ(names.size(), leftOut.size());
    EXPECT_TRUE(d.shown("settings_profileTrimmed"));
    EXPECT_TRUE(d.text("settings_profileTrimmed").contains(QStringLiteral("50")));
    QQuickItem* list = d.item("settings_profileTrimmedList");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->property("count").toInt(), 50);
    EXPECT_EQ(page->property("trimmedProfiles").toStringList(), names);
    // Every name left out comes from the file. Profiles that were already in the table are not
    // pushed out to make room.
    for (const QString& n : names)
        EXPECT_TRUE(n.startsWith(QStringLiteral("Site "))) << n.toStdString();
    // 50 local profiles and 50 from the file: the table is filled exactly to its limit.
    EXPECT_EQ(gd->loginProfiles().loadLoginProfileList().size(), 100);

    // The next transfer starts without the old list.
    QMetaObject::invokeMethod(d.dlg.get(), "importProfiles",
                              Q_ARG(QVariant, QUrl::fromLocalFile(dir.path() + "/missing.json").toString()));
    // The import of a missing file takes nothing in, but it still clears the list of the transfer
    // before it.
    EXPECT_FALSE(d.shown("settings_profileTrimmed"));
    s()->setShowExperimentalFeatures(false);
}

namespace {
// Stands in for the desktop's browser: counts the pages it was asked to open.
class UrlCounter : public QObject {
    Q_OBJECT
public:
    int opened = 0;
public slots:
    // Called by name through QDesktopServices::setUrlHandler, so it has to be a slot that takes a
    // QUrl. This is also why the class needs Q_OBJECT and the file includes its own moc output at
    // the end.
    void open(const QUrl&) { ++opened; }
};
} // namespace

// An account whose refresh token the account service rejects shows
// "Session expired." at once, and its "Sign in again" starts the browser
// sign-in; a renewed token drops the notice again. The account service is
// the simulator's (orvsim/cloud.py), its CA trusted for the case.
TEST(SettingsDialog, AnExpiredAccountOffersSignInAgain)
{
    auto sim = orvsim::Simulator::start("demo");
    ASSERT_TRUE(sim);
    // The default TLS configuration belongs to the whole process. The copy is what the cleanup
    // puts back, so the simulator's CA is accepted during this case alone.
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration tls = before;
    tls.setCaCertificates(QSslCertificate::fromPath(QString::fromStdString(sim->caFile())));
    QSslConfiguration::setDefaultConfiguration(tls);
    QTemporaryDir dir;
    orvtest::pointOauthAt(*sim, dir.filePath("app.ini"));
    const QString user = QString::fromLatin1("zid-user-1");
    OauthManager* oauth = OauthManager::instance();
    // The simulator issues a real token pair for the user. Storing it as an account is what makes
    // the page list that user, and the same pair is revoked below.
    const QJsonObject pair = orvtest::cloudControl(*sim, "POST", {{"issue", user}});
    const QString access = pair["access_token"].toString(), refresh = pair["refresh_token"].toString();
    ASSERT_TRUE(GlobalData::instance()->accountDevices().writeZIDAccountToDB(user, "me@example.com", "", access,
                                                                             refresh));
    UrlCounter browser;
    // From here on https links go to the counter instead of a browser. The cleanup guard is
    // declared after the counter and so runs before the counter is destroyed, which keeps the
    // handler from pointing to a dead object.
    QDesktopServices::setUrlHandler("https", &browser, "open");
    auto cleanup = qScopeGuard([&] {
        QDesktopServices::unsetUrlHandler("https");
        oauth->resetOauthManager();
        oauth->loadDeploymentSettings(dir.filePath("none.ini"));
        GlobalData::instance()->removeZIDAccountHistory(user);
        QSslConfiguration::setDefaultConfiguration(before);
    });
    // Revoked on the service only. The client does not know yet, so the page opens without the
    // notice and learns of it from the first refresh.
    orvtest::cloudControl(*sim, "POST", {{"revoke", user}});

    Dialog d;
    ASSERT_TRUE(d.dlg);
    d.open(10);
    ASSERT_EQ(d.page(), 10);
    ASSERT_TRUE(d.item("settings_account_zid-user-1"));
    QQuickItem* again = d.item("settings_account_signInAgain");
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->isVisible());

    // The second argument of this signal tells whether the user has to sign in again: true after
    // the rejected refresh, false after the renewed one.
    QSignalSpy changes(oauth, &OauthManager::zidReauthRequiredChanged);
    EXPECT_TRUE(oauth->refreshToken(user, access, refresh).isEmpty());
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0][1].toBool(), true);
    orvtest::pump(20);
    // The item is looked up again after every change of state instead of reusing the pointer,
    // since the account's row may have been built anew.
    again = d.item("settings_account_signInAgain");
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->isVisible());
    // A second rejection is no change.
    oauth->refreshToken(user, access, refresh);
    EXPECT_EQ(changes.size(), 1);

    // Started before the click so that the sign-in's log line is captured. The same capture later
    // counts the line of the attempt that starts nothing.
    orvtest::LogCapture log(QtDebugMsg);
    d.click("settings_account_signInAgain");
    EXPECT_EQ(browser.opened, 1);
    EXPECT_EQ(log.count("[oauthManager] zidLogin"), 1);

    const QJsonObject renewed = orvtest::cloudControl(*sim, "POST", {{"issue", user}});
    const QStringList tokens =
        oauth->refreshToken(user, renewed["access_token"].toString(), renewed["refresh_token"].toString());
    ASSERT_EQ(tokens.size(), 2);
    // The refresh answers with a new pair, not the one passed in. It is compared with the last
    // pair the service says it issued to this user, so an older pair would fail.
    EXPECT_EQ(tokens, (QStringList{orvtest::cloudIssued(*sim, user).last()["access_token"].toString(),
                                   orvtest::cloudIssued(*sim, user).last()["refresh_token"].toString()}));
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[1][1].toBool(), false);
    orvtest::pump(20);
    again = d.item("settings_account_signInAgain");
    EXPECT_TRUE(!again || !again->isVisible());
    // Without the deployment's cloud settings nothing starts, and the call
    // says so.
    oauth->loadDeploymentSettings(dir.filePath("none.ini"));
    EXPECT_FALSE(oauth->zidLogin());
    EXPECT_EQ(browser.opened, 1);
    EXPECT_EQ(log.count("no sign-in started"), 1);
}

namespace {

// Stand-ins for the on-device AI objects with the members the page uses; each
// logs the calls it gets as "name(args);" in `log`.
const char* kAiFakes = R"(
import QtQuick
QtObject {
    property string log: ""
    property QtObject manager: QtObject {
        property var modelCatalog: [{ displayName: "English", modelId: "en" }, { displayName: "Chinese", modelId: "zh" }]
        property string selectedModelId: "en"
        property int selectedModelState: 0
        property int selectedModelDownloadProgress: 0
        property int sedModelState: 0
        property int sedModelDownloadProgress: 0
        property real sedModelApproxSizeBytes: 12400000
        function downloadSelectedModel() { log += "downloadSelectedModel(" + selectedModelId + ");" }
        function cancelSelectedModelDownload() { log += "cancelSelectedModelDownload;" }
        // With the speech setting at the time of the call.
        function deleteSelectedModel() { log += "deleteSelectedModel(" + selectedModelId + "," + setting.enableAudioStt + ");" }
        function downloadSedModel() { log += "downloadSedModel;" }
        function cancelSedModelDownload() { log += "cancelSedModelDownload;" }
        function deleteSedModel() { log += "deleteSedModel(" + setting.enableAudioSed + ");" }
    }
    property QtObject stt: QtObject { property int loadState: 0; property string loadError: "" }
    property QtObject sed: QtObject { property int loadState: 0; property string loadError: "" }
    property QtObject translator: QtObject {
        property bool available: true
        property int modelState: 2
        property int downloadProgress: 0
        property real modelSizeBytes: 558000000
        property string modelVersion: "1.2"
        property string availableVersion: ""
        property bool updateAvailable: false
        signal translationReady(int requestId, string inputText, string englishText, string sourceLanguage, bool translated)
        function clearModelSources() { log += "clearModelSources;" }
        function addModelSource(url, sid, serverId) { log += "addModelSource(" + url + ");" }
        function checkForUpdate() { log += "checkForUpdate;" }
        function downloadModel() { log += "downloadModel;" }
        function cancelDownload() { log += "cancelDownload;" }
        function deleteModel() { log += "deleteModel;" }
        function preloadEngine() { log += "preloadEngine;" }
        function translateToEnglish(id, text) { log += "translateToEnglish(" + id + "," + text + ");" }
    }
}
)";

// Puts the fakes in as the context properties for one test and the old
// values back after it.
struct AiFakes {
    std::unique_ptr<QObject> root;
    QObject* manager = nullptr;
    QObject* stt = nullptr;
    QObject* sed = nullptr;
    QObject* translator = nullptr;
    // The context values found before the fakes went in, by property name; the destructor writes
    // them back.
    QHash<QString, QVariant> saved;

    AiFakes()
    {
        QQmlComponent c(g_program.engine());
        c.setData(kAiFakes, QUrl(QStringLiteral("qrc:/aifakes.qml")));
        root.reset(c.create(g_program.engine()->rootContext()));
        EXPECT_TRUE(root) << c.status() << c.errorString().toStdString();
        manager = root->property("manager").value<QObject*>();
        stt = root->property("stt").value<QObject*>();
        sed = root->property("sed").value<QObject*>();
        translator = root->property("translator").value<QObject*>();
        set("sttManager", manager);
        set("audioStt", stt);
        set("audioSed", sed);
        set("qTranslator", translator);
    }
    // Puts the old values back in the body, before the root member is destroyed, so the shared
    // context is not left pointing to deleted objects.
    ~AiFakes()
    {
        for (auto it = saved.cbegin(); it != saved.cend(); ++it)
            g_program.engine()->rootContext()->setContextProperty(it.key(), it.value());
    }
    // Call it once per name. A second call for the same name would store the fake as the old
    // value, and the destructor would then put the fake back.
    void set(const char* name, QObject* o)
    {
        QQmlContext* ctx = g_program.engine()->rootContext();
        saved.insert(QLatin1String(name), ctx->contextProperty(QLatin1String(name)));
        ctx->setContextProperty(QLatin1String(name), o);
    }
    // Returns the calls logged since the last take and empties the log, so each comparison covers
    // exactly one step. Because the whole text is compared, an extra call fails as well as a
    // missing one.
    QString takeLog()
    {
        const QString l = root->property("log").toString();
        root->setProperty("log", QString());
        return l;
    }
};

} // namespace

// The speech engines are in the build and no manager is published yet (the
// audio master never went on): the rows show their default texts and follow
// the switches; a page told the engines are missing keeps them off. The Deep
// Search model box is there on the translator.
TEST(SettingsDialog, WithoutAManagerTheModelRowsShowDefaults)
{
    GlobalData::instance()->setEnableDebug(true);
    auto cleanup = qScopeGuard([] { GlobalData::instance()->setEnableDebug(false); });
    EXPECT_TRUE(s()->audioSttAvailable());
    EXPECT_TRUE(s()->audioSedAvailable());
    // Earlier cases may have published a manager: none for this one.
    QQmlContext* ctx = g_program.engine()->rootContext();
    const QVariant saved = ctx->contextProperty(QStringLiteral("sttManager"));
    // A typed null pointer, so that QML sees null, as it does before a manager is published, and
    // not an undefined name.
    ctx->setContextProperty(QStringLiteral("sttManager"), QVariant::fromValue<QObject*>(nullptr));
    auto restore = qScopeGuard([&] { ctx->setContextProperty(QStringLiteral("sttManager"), saved); });
    Dialog d;
    ASSERT_TRUE(d.dlg);
    d.open(9);
    ASSERT_EQ(d.page(), 9);
    d.staged()->setProperty("enableAudioIntel", true);
    d.staged()->setProperty("enableAudioStt", true);
    d.staged()->setProperty("enableAudioSed", true);
    orvtest::pump(10);

    // The real translator, with nothing downloaded in the test's home.
    EXPECT_TRUE(d.shown("settings_deepSearchModel"));
    EXPECT_EQ(d.text("settings_deepSearchModel_state"), "Not downloaded");
    EXPECT_TRUE(d.shown("settings_deepSearchModel_download"));
    const QVariantList catalogue = s()->soundEventCategoryCatalog();
    ASSERT_FALSE(catalogue.isEmpty());
    const QByteArray box = "settings_sedCategory_" + catalogue.first().toMap().value("id").toString().toLatin1();
    ASSERT_TRUE(d.item(box.constData()));
    // The same page object goes through both states. With the engines the controls are usable and
    // the notice is hidden; without them the notice shows and the controls are disabled.
    for (bool available : {true, false}) {
        SCOPED_TRACE(available ? "engines in the build" : "a page told the engines are missing");
        d.experimental()->setProperty("sttAvailable", available);
        d.experimental()->setProperty("sedAvailable", available);
        orvtest::pump(10);
        EXPECT_EQ(d.shown("settings_sttUnavailable"), !available);
        EXPECT_EQ(d.text("settings_sttUnavailable"),
                  "Speech-to-text is unavailable: this build was compiled without the sherpa-onnx engine.");
        EXPECT_EQ(d.enabled("settings_audioStt_switch"), available);
        EXPECT_EQ(d.enabled("settings_audioSed_switch"), available);
        EXPECT_EQ(d.enabled("settings_sttModel_box"), available);
        EXPECT_EQ(d.enabled("settings_sttBeam_switch"), available);
        EXPECT_EQ(d.enabled(box.constData()), available);
        for (const char* row : {"settings_sttModel", "settings_sedModel"}) {
            const QByteArray r(row);
            EXPECT_EQ(d.text((r + "_state").constData()), "Model not downloaded") << row;
            EXPECT_TRUE(d.shown((r + "_download").constData())) << row;
            // The download button stays visible in both rounds and is only disabled without the
            // engines, so visibility and enabled state are checked separately.
            EXPECT_EQ(d.enabled((r + "_download").constData()), available) << row;
            for (const char* other : {"_cancel", "_retry", "_delete"})
                EXPECT_FALSE(d.shown((r + other).constData())) << row << other;
        }
    }
}

// The sound-event row on the real manager against a loopback model server:
// a download that stalls shows its progress and is cancelled, the next one
// completes, and delete removes the model again.
TEST(SettingsDialog, TheSoundModelRowOnTheRealManager)
{
    modelfiletest::ModelServer server;
    ASSERT_TRUE(server.up());
    modelfiletest::trustServer(server);
    // The test support reads this global to find the running server. The server is a local of this
    // case, so the cleanup sets the pointer back to null.
    modelfiletest::g_server = &server;
    const QString folder = ZoltSttManager::remoteFolder(QStringLiteral("audio-tagging-zipformer-small-2024-04-15"));
    // Two small files stand for the model: a one-line label list and 1 MiB of filler. That is
    // enough here, since the row only needs a transfer that takes time and then completes.
    modelfiletest::publish(folder, {{"labels.csv", "0,/m/01,Alarm\n"}, {"model.onnx", QByteArray(1 << 20, 'm')}});
    // While this marker file lies next to the model, the server stops partway through it. That
    // holds the download in progress long enough to look at the row and cancel it.
    const QString stall = server.served(folder + "/model.onnx.stall");
    ASSERT_TRUE(modelfiletest::writeFile(stall, ""));
    QTemporaryDir root;
    // The manager gets the local server as its source and a temporary folder as its store, so it
    // neither reaches the network nor touches models in the user's folders.
    ZoltSttManager::Options options;
    options.baseUrl = server.baseUrl();
    options.root = root.path();
    ZoltSttManager manager(options, nullptr);

    GlobalData::instance()->setEnableDebug(true);
    // The real settings are switched on, not the staged ones, because the last check looks at
    // whether deleting the model switched detection off in the setting.
    s()->setEnableAudioIntel(true);
    s()->setEnableAudioSed(true);
    QQmlContext* ctx = g_program.engine()->rootContext();
    const QVariant saved = ctx->contextProperty(QStringLiteral("sttManager"));
    ctx->setContextProperty(QStringLiteral("sttManager"), &manager);
    auto cleanup = qScopeGuard([&] {
        ctx->setContextProperty(QStringLiteral("sttManager"), saved);
        GlobalData::instance()->setEnableDebug(false);
        s()->setEnableAudioSed(false);
        s()->setEnableAudioIntel(false);
        modelfiletest::g_server = nullptr;
    });
    Dialog d;
    ASSERT_TRUE(d.dlg);
    d.open(9);
    ASSERT_EQ(d.page(), 9);
    // The size in the text is the manager's figure for the real model, known before any transfer.
    // It does not come from the served files, which are only about 1 MB.
    EXPECT_EQ(d.text("settings_sedModel_state"), "Model not downloaded (about 27 MB)");

    d.emitClicked("settings_sedModel_download");
    EXPECT_EQ(manager.sedModelState(), ZoltSttManager::Downloading);
    // The labels and half the model arrived, then the transfer stalls.
    ASSERT_TRUE(orvtest::waitFor([&] { return manager.sedModelDownloadProgress() >= 50; }, 20000));
    orvtest::pump(5);
    // The expected number is read from the manager at the time of the comparison instead of being
    // fixed at 50, as the progress may have gone a little further.
    EXPECT_EQ(d.text("settings_sedModel_state"),
              QStringLiteral("Downloading model… %1%").arg(manager.sedModelDownloadProgress()));
    ASSERT_TRUE(d.shown("settings_sedModel_cancel"));
    d.emitClicked("settings_sedModel_cancel");
    // Checked right after the click: cancelling returns the state to not downloaded, not to
    // failed, so the row offers a download and not a retry.
    EXPECT_EQ(manager.sedModelState(), ZoltSttManager::NotDownloaded);
    EXPECT_EQ(d.text("settings_sedModel_state"), "Model not downloaded (about 27 MB)");

    // With the marker gone the second attempt is served to the end, and it starts after a
    // cancelled one, so leftovers of the first must not get in its way.
    ASSERT_TRUE(QFile::remove(stall));
    d.emitClicked("settings_sedModel_download");
    ASSERT_TRUE(orvtest::waitFor([&] { return manager.sedModelState() == ZoltSttManager::Ready; }, 20000));
    orvtest::pump(5);
    EXPECT_EQ(d.text("settings_sedModel_state"), "Model ready");
    ASSERT_TRUE(d.shown("settings_sedModel_delete"));
    d.emitClicked("settings_sedModel_delete");
    EXPECT_EQ(manager.sedModelState(), ZoltSttManager::NotDownloaded);
    EXPECT_FALSE(QFileInfo::exists(manager.artifactDir(manager.sedModelId())));
    EXPECT_EQ(d.text("settings_sedModel_state"), "Model not downloaded (about 27 MB)");
    EXPECT_FALSE(s()->enableAudioSed()) << "detection goes off before the model is deleted";
}

// With managers and engines that report states, the state lines and buttons
// follow them, the buttons reach the manager, and deleting keeps the engine
// off the files it uses.
TEST(SettingsDialog, TheSpeechAndSoundModelRowsFollowTheManager)
{
    GlobalData::instance()->setEnableDebug(true);
    s()->setEnableAudioIntel(true);
    s()->setEnableAudioStt(true);
    s()->setEnableAudioSed(true);
    s()->setAudioSttModelId(QStringLiteral("en"));
    // Consent is given in advance so that the speech switch does not bring up the notice. The last
    // part of the case withdraws it to test exactly that.
    s()->setAudioSttPrivacyAccepted(true);
    auto cleanup = qScopeGuard([] {
        GlobalData::instance()->setEnableDebug(false);
        s()->setEnableAudioStt(false);
        s()->setEnableAudioSed(false);
        s()->setEnableAudioIntel(false);
        s()->setAudioSttPrivacyAccepted(false);
    });
    AiFakes ai;
    ASSERT_TRUE(ai.root);
    Dialog d;
    ASSERT_TRUE(d.dlg);
    d.enginesAvailable();
    d.open(9);
    ASSERT_EQ(d.page(), 9);
    ai.takeLog(); // the Deep Search box's own start

    QQuickItem* choice = d.item("settings_sttModel_box");
    ASSERT_TRUE(choice);
    EXPECT_TRUE(choice->isEnabled());
    // Each entry is the display name with the model id in brackets. The first is current because
    // the saved id is "en".
    EXPECT_EQ(choice->property("model").toStringList(), (QStringList{"English (en)", "Chinese (zh)"}));
    EXPECT_EQ(choice->property("currentIndex").toInt(), 0);

    // One state of the model and its engine with what the row must show for it. The load state
    // matters only once the model is there: 1 and 2 both read as loading, 3 is the normal ready
    // text, and 4 shows the engine's error.
    struct Row {
        int modelState;
        int loadState;
        const char* text;
        const char* button;
        bool switchEnabled;
    };
    const Row rows[] = {
        {0, 0, "Model not downloaded", "_download", true},
        {1, 0, "Downloading model… 42%", "_cancel", true},
        {2, 0, "Model ready", "_delete", true},
        {2, 1, "Loading model…", "_delete", false},
        {2, 2, "Loading model…", "_delete", false},
        {2, 3, "Model ready", "_delete", true},
        {2, 4, "Model failed to load: no memory", "_delete", true},
        {3, 0, "Download failed", "_retry", true},
    };
    for (const Row& r : rows) {
        ai.manager->setProperty("selectedModelState", r.modelState);
        ai.manager->setProperty("selectedModelDownloadProgress", 42);
        ai.manager->setProperty("sedModelState", r.modelState);
        ai.manager->setProperty("sedModelDownloadProgress", 42);
        for (QObject* engine : {ai.stt, ai.sed}) {
            engine->setProperty("loadState", r.loadState);
            engine->setProperty("loadError", "no memory");
        }
        orvtest::pump(5);
        const QString sedText = r.modelState == 0 ? QStringLiteral("Model not downloaded (about 12 MB)") : QString::fromUtf8(r.text);
        EXPECT_EQ(d.text("settings_sttModel_state"), QString::fromUtf8(r.text));
        EXPECT_EQ(d.text("settings_sedModel_state"), sedText);
        for (const char* row : {"settings_sttModel", "settings_sedModel"})
            for (const char* b : {"_download", "_cancel", "_retry", "_delete"})
                EXPECT_EQ(d.shown((QByteArray(row) + b).constData()), qstrcmp(b, r.button) == 0)
                    << row << b << " state " << r.modelState << "/" << r.loadState;
        // While an engine is loading its model the switch is locked, so it cannot be turned off in
        // the middle of the load. A failed load unlocks it again.
        EXPECT_EQ(d.enabled("settings_audioStt_switch"), r.switchEnabled) << r.modelState << "/" << r.loadState;
        EXPECT_EQ(d.enabled("settings_audioSed_switch"), r.switchEnabled) << r.modelState << "/" << r.loadState;
    }
    // Puts the engines back to idle, since the last state of the table must not influence the
    // button checks that follow.
    for (QObject* engine : {ai.stt, ai.sed})
        engine->setProperty("loadState", 0);

    // The buttons reach the manager.
    const struct {
        int state;
        const char* button;
        const char* call;
    } calls[] = {
        {0, "settings_sttModel_download", "downloadSelectedModel(en);"},
        {1, "settings_sttModel_cancel", "cancelSelectedModelDownload;"},
        {3, "settings_sttModel_retry", "downloadSelectedModel(en);"},
        {0, "settings_sedModel_download", "downloadSedModel;"},
        {1, "settings_sedModel_cancel", "cancelSedModelDownload;"},
        {3, "settings_sedModel_retry", "downloadSedModel;"},
    };
    // Both rows get the same state, but only the button of one is pressed, so a call meant for the
    // other row would show up in the exact comparison of the log. Retry makes the same call as
    // download.
    for (const auto& c : calls) {
        ai.manager->setProperty("selectedModelState", c.state);
        ai.manager->setProperty("sedModelState", c.state);
        orvtest::pump(5);
        ASSERT_TRUE(d.enabled(c.button)) << c.button;
        d.emitClicked(c.button);
        EXPECT_EQ(ai.takeLog(), QString::fromLatin1(c.call)) << c.button;
    }

    // Another model chosen: the manager reports it at once; deleting it
    // leaves speech on and puts the choice back to the saved model.
    ai.manager->setProperty("selectedModelState", 2);
    // Emitting the signal stands for the user picking the second entry. The manager and the staged
    // copy change to "zh" while the saved model is still "en".
    QMetaObject::invokeMethod(choice, "activated", Q_ARG(int, 1));
    orvtest::pump(5);
    EXPECT_EQ(ai.manager->property("selectedModelId").toString(), "zh");
    EXPECT_EQ(d.staged()->property("audioSttModelId").toString(), "zh");
    d.emitClicked("settings_sttModel_delete");
    // The logged true is the speech setting at the moment of the call. Speech runs on the saved
    // "en", so removing "zh" does not touch a file in use and speech need not stop.
    EXPECT_EQ(ai.takeLog(), "deleteSelectedModel(zh,true);");
    EXPECT_TRUE(s()->enableAudioStt());
    EXPECT_EQ(d.staged()->property("audioSttModelId").toString(), "en");
    EXPECT_EQ(ai.manager->property("selectedModelId").toString(), "en");
    // The saved model while speech is on: speech goes off first.
    d.emitClicked("settings_sttModel_delete");
    // Here the model is the one speech uses. The logged false proves that the setting was already
    // off when the manager was asked to delete; checking the setting only afterwards could not
    // show the order.
    EXPECT_EQ(ai.takeLog(), "deleteSelectedModel(en,false);");
    EXPECT_FALSE(s()->enableAudioStt());
    EXPECT_FALSE(d.staged()->property("enableAudioStt").toBool());
    // Sound events: detection goes off before the model is deleted.
    ai.manager->setProperty("sedModelState", 2);
    orvtest::pump(5);
    d.emitClicked("settings_sedModel_delete");
    EXPECT_EQ(ai.takeLog(), "deleteSedModel(false);");
    EXPECT_FALSE(s()->enableAudioSed());
    EXPECT_FALSE(d.staged()->property("enableAudioSed").toBool());

    // First speech switch-on: the notice; agreeing fetches the chosen model.
    s()->setAudioSttPrivacyAccepted(false);
    // Reloads the staged copy from the settings without closing the window, so that the withdrawn
    // consent and the switches turned off above are what the page now works with.
    d.call("load");
    ai.manager->setProperty("selectedModelState", 0);
    orvtest::pump(5);
    QQuickWindow* notice = d.dlg->findChild<QQuickWindow*>(QStringLiteral("settingsSttNotice"));
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->property("okBtnText").toString(), "Agree & Enable");
    EXPECT_EQ(notice->property("cancelBtnText").toString(), "Cancel");
    QQuickItem* stt = d.item("settings_audioStt_switch");
    ASSERT_TRUE(stt);
    ASSERT_TRUE(stt->isEnabled());
    EXPECT_TRUE(toggleSwitch(stt));
    ASSERT_TRUE(notice->isVisible());
    QMetaObject::invokeMethod(notice, "doReject");
    orvtest::pump(5);
    EXPECT_FALSE(s()->enableAudioStt());
    // Declining leaves the log empty: no download is started until the user has agreed.
    EXPECT_EQ(ai.takeLog(), "");
    EXPECT_TRUE(toggleSwitch(stt));
    QMetaObject::invokeMethod(notice, "doAccept");
    orvtest::pump(5);
    EXPECT_TRUE(s()->enableAudioStt());
    EXPECT_TRUE(s()->audioSttPrivacyAccepted());
    // Agreeing enables speech and also fetches the model, because the state was set to not
    // downloaded before.
    EXPECT_EQ(ai.takeLog(), "downloadSelectedModel(en);");
}

// The Deep Search model box: state line and buttons per translator state,
// the delete question, and the test translation with its own request ids.
TEST(SettingsDialog, TheDeepSearchModelBoxFollowsTheTranslator)
{
    GlobalData::instance()->setEnableDebug(true);
    auto cleanup = qScopeGuard([] { GlobalData::instance()->setEnableDebug(false); });
    AiFakes ai;
    ASSERT_TRUE(ai.root);
    Dialog d;
    ASSERT_TRUE(d.dlg);
    d.open(9);
    ASSERT_EQ(d.page(), 9);
    ASSERT_TRUE(d.shown("settings_deepSearchModel"));
    EXPECT_EQ(ai.takeLog(), "clearModelSources;checkForUpdate;") << "a ready model looks for a newer one";

    struct Row {
        int state;
        bool update;
        const char* text;
        QStringList buttons;
    };
    // The size is counted in units of 1048576 bytes: 558000000 / 1048576 is 532.1, shown as 532
    // MB. The newer version is named only when an update is reported, although availableVersion is
    // set for every row.
    const Row rows[] = {
        {0, false, "Not downloaded", {"download"}},
        {1, false, "Downloading… 37%", {"cancel"}},
        {2, false, "Ready (532 MB, v1.2)", {"delete"}},
        {2, true, "Ready (532 MB, v1.2) — v1.3 available", {"update", "delete"}},
        {3, false, "Download failed", {"retry"}},
    };
    ai.translator->setProperty("downloadProgress", 37);
    ai.translator->setProperty("availableVersion", "1.3");
    for (const Row& r : rows) {
        ai.translator->setProperty("modelState", r.state);
        ai.translator->setProperty("updateAvailable", r.update);
        orvtest::pump(5);
        EXPECT_EQ(d.text("settings_deepSearchModel_state"), QString::fromUtf8(r.text));
        // All five buttons are checked for every state, so one left over from the previous state
        // fails. With an update available two are shown together, since the installed model can
        // also be deleted.
        for (const char* b : {"download", "cancel", "retry", "update", "delete"})
            EXPECT_EQ(d.shown(("settings_deepSearchModel_" + QByteArray(b)).constData()), r.buttons.contains(b))
                << r.text << " " << b;
    }
    // Download, Retry and Update set the sources first.
    for (const char* b : {"settings_deepSearchModel_retry", "settings_deepSearchModel_update",
                          "settings_deepSearchModel_download"}) {
        d.emitClicked(b);
        // The old sources are cleared before each attempt, so a download never relies on a server
        // that was known earlier but may no longer be connected.
        EXPECT_EQ(ai.takeLog(), "clearModelSources;downloadModel;") << b;
    }
    d.emitClicked("settings_deepSearchModel_cancel");
    EXPECT_EQ(ai.takeLog(), "cancelDownload;");

    // Delete asks first.
    ai.translator->setProperty("modelState", 2);
    orvtest::pump(5);
    QQuickWindow* ask = d.dlg->findChild<QQuickWindow*>(QStringLiteral("settingsDeepSearchDelete"));
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->property("title").toString(), "Delete Deep Search AI Model");
    d.emitClicked("settings_deepSearchModel_delete");
    ASSERT_TRUE(ask->isVisible());
    QMetaObject::invokeMethod(ask, "doReject");
    orvtest::pump(5);
    // Pressing Delete and then declining has called nothing; the model is removed only after the
    // second round is accepted.
    EXPECT_EQ(ai.takeLog(), "");
    d.emitClicked("settings_deepSearchModel_delete");
    QMetaObject::invokeMethod(ask, "doAccept");
    orvtest::pump(5);
    EXPECT_EQ(ai.takeLog(), "deleteModel;");

    // Test translation.
    QQuickItem* input = d.item("settings_translationInput");
    ASSERT_TRUE(input);
    ai.translator->setProperty("modelState", 0);
    orvtest::pump(5);
    EXPECT_FALSE(input->isEnabled());
    // The signal reaches the handler although the model is missing, and the handler itself answers
    // "Model not ready." without calling the translator.
    d.emitClicked("settings_translate");
    EXPECT_EQ(d.text("settings_translationResult"), "Model not ready.");
    EXPECT_EQ(ai.takeLog(), "");
    ai.translator->setProperty("modelState", 2);
    orvtest::pump(5);
    EXPECT_TRUE(input->isEnabled());
    input->setProperty("text", "bonjour");
    d.emitClicked("settings_translate");
    EXPECT_EQ(d.text("settings_translationResult"), "Translating…");
    // The engine is asked to load before the text is sent. The page numbers its requests from
    // 1000001 upwards and uses the number to recognise its own answers.
    EXPECT_EQ(ai.takeLog(), "preloadEngine;translateToEnglish(1000001,bonjour);");
    // Plays the translator's answer by emitting its signal. Everyone who listens to the translator
    // gets every answer, so the id is what tells the page whether one is meant for it.
    const auto reply = [&](int id, const char* in, const char* out, bool translated) {
        QMetaObject::invokeMethod(ai.translator, "translationReady", Q_ARG(int, id), Q_ARG(QString, in),
                                  Q_ARG(QString, out), Q_ARG(QString, "fr"), Q_ARG(bool, translated));
        orvtest::pump(5);
    };
    // Id 7 does not match the pending 1000001, so the page must keep waiting; without that check
    // it would show the text "page's".
    reply(7, "other", "page's", true);
    EXPECT_EQ(d.text("settings_translationResult"), "Translating…") << "another page's request";
    reply(1000001, "bonjour", "hello", true);
    EXPECT_EQ(d.text("settings_translationResult"), "hello");
    input->setProperty("text", "hola");
    d.emitClicked("settings_translate");
    EXPECT_EQ(ai.takeLog(), "preloadEngine;translateToEnglish(1000002,hola);");
    // An untranslated answer comes with an empty English text here, so the page shows the original
    // input behind the note instead.
    reply(1000002, "hola", "", false);
    EXPECT_EQ(d.text("settings_translationResult"), "(not translated — passed through) hola");
}

// The data service as the Deep Search box reads it for the model sources:
// people-search service records (channel and subject), their channels with
// the service objects that carry the search flags, and the server.
const char* kSourceFakes = R"(
import QtQuick
QtObject {
    property string base: ""
    property string session: ""
    property bool semantics: false
    property QtObject server: QtObject {
        property string guid: "srv-guid-1"
        function urlWoPrefix() { return base }
        function sid() { return session }
    }
    property QtObject service: QtObject {
        property bool humanSearchSemantics: semantics
        property bool humanSearchCaptioning: false
    }
    property QtObject channel: QtObject {
        property string channelID: "ch-1"
        property bool isRemoved: false
        function getAiService(subject) { return subject === "HumanDetection" ? service : null }
    }
    function getHumanServices() { return [{ channel_guid: "ch-1", subj_name: "HumanDetection" }] }
    function getChannel(id) { return id === "ch-1" ? channel : null }
    function getAutonomyByChannelID(id) { return id === "ch-1" ? server : null }
}
)";

// The Deep Search model box on the real translator: with a table model
// installed (it answers "Hello world") the state line and the test
// translation through the worker, the delete that empties the folder; then
// the download from the server the data service names, taken only once its
// people-search service searches by description.
TEST(SettingsDialog, TheDeepSearchModelBoxDrivesTheRealTranslator)
{
    GlobalData::instance()->setEnableDebug(true);
    auto cleanup = qScopeGuard([] { GlobalData::instance()->setEnableDebug(false); });
    auto sim = orvsim::Simulator::start("translator");
    ASSERT_TRUE(sim);
    QTemporaryDir home;
    // The folder name is the version: a model in "family/1.0" is reported as v1.0, and the
    // server's later offer as v1.2.
    const QString version = home.filePath("family/1.0");
    QDir().mkpath(version);
    const QString model = version + "/model.gguf";
    tablemodel::write(model.toStdString(), tablemodel::helloWorld());
    ASSERT_TRUE(modelfolder::install(version, {"model.gguf"}));
    const QJsonObject offer{{"server", "nvr1"},
                            {"families", QJsonArray{QJsonObject{{"name", ZoltTranslator::kFamily}, {"latest", "1.2"}}}},
                            {"versions", QJsonObject{{"1.2", QJsonArray{QJsonObject{{"file", "model.gguf"},
                                                                                     {"path", home.filePath("served.gguf")}}}}}}};
    // The server's file is a copy outside the family folder, since the delete further down removes
    // the installed one and the download afterwards still needs something to serve.
    ASSERT_TRUE(QFile::copy(model, home.filePath("served.gguf")));
    sim->control("POST", "/language-models", QJsonDocument(offer).toJson().toStdString());

    ZoltTranslator translator(home.filePath("family"), {});
    // The translator finds the installed version while it is constructed, so it is ready without
    // any download.
    ASSERT_EQ(translator.modelState(), ZoltTranslator::Ready);
    QQmlComponent fakes(g_program.engine());
    fakes.setData(kSourceFakes, QUrl(QStringLiteral("qrc:/sourcefakes.qml")));
    std::unique_ptr<QObject> data(fakes.create(g_program.engine()->rootContext()));
    ASSERT_TRUE(data) << fakes.errorString().toStdString();
    data->setProperty("base", QStringLiteral("http://127.0.0.1:%1").arg(sim->httpPort()));
    data->setProperty("session", QString::fromStdString(orvsim::adminSessionId(sim->httpPort())));
    QQmlContext* root = g_program.engine()->rootContext();
    const QVariant savedTranslator = root->contextProperty(QStringLiteral("qTranslator"));
    const QVariant savedData = root->contextProperty(QStringLiteral("dataService"));
    root->setContextProperty(QStringLiteral("qTranslator"), &translator);
    auto restore = qScopeGuard([&] {
        root->setContextProperty(QStringLiteral("qTranslator"), savedTranslator);
        root->setContextProperty(QStringLiteral("dataService"), savedData);
    });
    {
        Dialog d;
        ASSERT_TRUE(d.dlg);
        d.open(9);
        ASSERT_TRUE(d.shown("settings_deepSearchModel"));
        // Builds the expected line from the translator's own byte count, rounded to units of
        // 1048576 bytes, because the size of the small test model is not written down here.
        const auto readyText = [&](const char* v) {
            const int mb = int(std::lround(translator.modelSizeBytes() / (1024.0 * 1024.0)));
            return QStringLiteral("Ready (%1 MB, v%2)").arg(mb).arg(QLatin1String(v));
        };
        EXPECT_EQ(d.text("settings_deepSearchModel_state"), readyText("1.0"));

        QQuickItem* input = d.item("settings_translationInput");
        ASSERT_TRUE(input);
        // The input has a character outside ASCII, given as UTF-8 bytes, so the way to the worker
        // has to carry more than plain letters.
        input->setProperty("text", QString::fromUtf8("caf\xC3\xA9"));
        d.emitClicked("settings_translate");
        // The translation runs in another process, and its model has to load first, hence the long
        // limit. The wait ends as soon as the text appears.
        EXPECT_TRUE(orvtest::waitFor([&] { return d.text("settings_translationResult") == "Hello world"; }, 60000))
            << d.text("settings_translationResult").toStdString();

        QQuickWindow* ask = d.dlg->findChild<QQuickWindow*>(QStringLiteral("settingsDeepSearchDelete"));
        ASSERT_TRUE(ask);
        d.emitClicked("settings_deepSearchModel_delete");
        QMetaObject::invokeMethod(ask, "doAccept");
        orvtest::pump(10);
        EXPECT_EQ(translator.modelState(), ZoltTranslator::NotDownloaded);
        EXPECT_FALSE(QFileInfo::exists(version));
        EXPECT_EQ(d.text("settings_deepSearchModel_state"), "Not downloaded");

        // The sources come from the data service only while the download is
        // asked for; a service that does not search by description gives none.
        root->setContextProperty(QStringLiteral("dataService"), data.get());
        QSignalSpy errors(&translator, &ZoltTranslator::errorOccurred);
        d.emitClicked("settings_deepSearchModel_download");
        // The error is there as soon as the click returns: with no source there is nothing to wait
        // for, and the row goes straight to failed, which is what makes Retry available for the
        // next step.
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors[0][0].toString(), "no download source: not connected to a server that provides the model");
        EXPECT_EQ(d.text("settings_deepSearchModel_state"), "Download failed");
        // The service object's search flag is bound to this property, so the same server now
        // counts as a source without any other change.
        data->setProperty("semantics", true);
        d.emitClicked("settings_deepSearchModel_retry");
        // The sources were read during the click, so the data service can be swapped back while
        // the download is running. The count of 1 confirms that the translator kept what it was
        // given.
        root->setContextProperty(QStringLiteral("dataService"), savedData);
        EXPECT_EQ(translator.sourceCount(), 1);
        ASSERT_TRUE(orvtest::waitFor([&] { return translator.modelState() != ZoltTranslator::Downloading; }, 30000));
        // The first recorded error is the expected one about the missing source. A second entry
        // would be the reason for a failed download, and it is printed only if this check fails.
        EXPECT_EQ(translator.modelState(), ZoltTranslator::Ready) << errors.value(1).value(0).toString().toStdString();
        orvtest::pump(10);
        EXPECT_EQ(d.text("settings_deepSearchModel_state"), readyText("1.2"));
    }
}

// The Server page's "Open" hands this URL to the browser: a password login's
// password never goes into it, a token login's token does; every value is
// percent-encoded, so "&", "#" and "=" in a name or token cannot cut it.
TEST(SettingsDialog, TheServerPageUrlCarriesTheTokenButNeverThePassword)
{
    // The window is never opened here; systemSettingsUrl only needs the document and the data
    // service.
    Dialog d;
    ZoltDataService* service = orvtest::ds();
    // The captures take the service's present values before the lines below overwrite them. The
    // service is shared by the whole program, so the login details must not stay behind.
    const auto restore = qScopeGuard([service, ssl = service->useSSL(), ip = service->ip(), port = service->port(),
                                      user = service->username(), pw = service->password(),
                                      sid = service->getSessionId(), type = service->darosTokenType()] {
        service->setUseSSL(ssl);
        service->setIp(ip);
        service->setPort(port);
        service->setUsername(user);
        service->setPassword(pw);
        service->setSessionId(sid);
        service->setDarosTokenType(type);
    });
    service->setUseSSL(true);
    // An IPv6 address with a scope is the hardest host to write: it needs brackets in a URL, and
    // its percent sign has to be encoded. The strict parse below rejects the text if either is
    // wrong, and host() must give the address back unchanged.
    service->setIp(QStringLiteral("fe80::1%eth0"));
    service->setPort(8443);
    service->setUsername(QStringLiteral("ann&co #1"));
    // If this were pasted in unencoded, its "&token=" would look like a parameter of its own. The
    // check below therefore searches the text for both the raw and the encoded form.
    service->setPassword(QStringLiteral("Pw&token=x#y"));

    const struct {
        const char* tokenType;
        const char* sid;
        bool carriesToken;
    } logins[] = {
        {"", "sess-1234", false},            // password login: no zid, no token
        {"Bearer", "t0k+/=&#%20k", true},    // token login: the token as it is
    };
    for (const auto& login : logins) {
        service->setDarosTokenType(QString::fromLatin1(login.tokenType));
        service->setSessionId(QString::fromLatin1(login.sid));
        const QString text = d.call("systemSettingsUrl").toString();
        const QUrl url(text, QUrl::StrictMode);
        ASSERT_TRUE(url.isValid()) << text.toStdString();
        EXPECT_EQ(url.scheme(), "https");
        EXPECT_EQ(url.host(), "fe80::1%eth0") << text.toStdString();
        EXPECT_EQ(url.port(), 8443);
        EXPECT_EQ(url.path(), "/index.html");
        const QUrlQuery query(url);
        QStringList keys;
        for (const auto& item : query.queryItems())
            keys << item.first;
        // Searches the whole URL text and not just the parsed parameters, so the password is found
        // wherever it might end up.
        EXPECT_FALSE(text.contains(QStringLiteral("Pw&token")) || text.contains(QStringLiteral("Pw%26token")))
            << text.toStdString();
        if (login.carriesToken) {
            // The list is compared as a whole. An unencoded "&" in the name or token would add a
            // key, and an unencoded "#" would cut off those after it.
            EXPECT_EQ(keys, (QStringList{"zid", "token", "token_type", "lang", "loading_string"})) << text.toStdString();
            EXPECT_EQ(query.queryItemValue("zid", QUrl::FullyDecoded), "ann&co #1");
            EXPECT_EQ(query.queryItemValue("token", QUrl::FullyDecoded), QString::fromLatin1(login.sid));
            EXPECT_EQ(query.queryItemValue("token_type", QUrl::FullyDecoded), "Bearer");
        } else {
            EXPECT_EQ(keys, (QStringList{"lang", "loading_string"})) << text.toStdString();
            // For a password login the session id is left out too; the page then asks for the
            // login itself.
            EXPECT_FALSE(text.contains(QStringLiteral("sess-1234")));
        }
        EXPECT_EQ(query.queryItemValue("loading_string", QUrl::FullyDecoded), "Loading...");
        // The language depends on the client, so only its presence is checked.
        EXPECT_FALSE(query.queryItemValue("lang").isEmpty());
    }
}

#include "shell_settings_test.moc"

// Starts the shared program before any case runs and returns 2 when that fails, so a broken start
// cannot pass as a run without failures.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (!g_program.start("shell_settings_test"))
        return 2;
    // Connected after the start, as the engine must exist, and before the first case, so that
    // warnings from the first dialog are caught too.
    QObject::connect(g_program.engine(), &QQmlEngine::warnings, [](const QList<QQmlError>& list) {
        for (const QQmlError& e : list)
            g_warnings << e.toString();
    });
    // The result is kept so that the program can be stopped before main returns, after the last
    // case has let go of its window.
    const int rc = RUN_ALL_TESTS();
    g_program.stop();
    return rc;
}
