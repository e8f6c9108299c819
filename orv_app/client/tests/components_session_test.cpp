// The shared feature components that read the session, over a real direct
// session on the simulator: the source filter lists the session's cameras
// and gives a view's cameras, the small seek bar paints what the timeline
// answers brought and holds the camera's timeline while it shows it, the
// intercom call list follows pushed SIP notices, and the talk panel opens
// exactly on the cameras whose right object grants audio; the sequential
// tour walks the session's existing views.
#include "appstate/certificatepinstore.h"
#include "appstate/globaldata.h"
#include "dataservice_testsupport.h"
#include "dataservice/zoltdataservice.h"
#include "dataservice/zoltfileuploader.h"
#include "registry/qmlregistry.h"
#include "registry/serverobjecthostwiring.h"
#include "serverautonomy/qardunsipinfo.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunview.h"
#include "settings/zoltsetting.h"

#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives QML components and the firmware uploader against one simulated server, with a single
// signed-in data service that lasts for the whole suite. The program's main passes g_sim to the
// test runner, the suite set-up signs in on its port, and each test then gets a fresh QML engine,
// creates components in it and reads results back through properties, signals and the simulator's
// control requests. The simulator's firmware and request records and the data service's settings
// outlive a test, so tests clear the records before they count on them and put changed settings
// back.
std::unique_ptr<orvsim::Simulator> g_sim;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

// Matches the channel's own name, not its display name, and returns the first match in the table's
// order. Null means no such camera, so a caller has to assert the result before using it.
QArdunChannel* channelNamed(const QString& name)
{
    for (QArdunChannel* c : ds()->channelTable())
        if (c->channelName() == name)
            return c;
    return nullptr;
}

// One engine with the objects the components read, and a host item.
class Components : public ::testing::Test {
protected:
    // Runs once for the suite, so the tests share this session and whatever an earlier test left
    // in it.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4));
        // Signing in does not yet mean that the views and E-maps have arrived. Tests read the view
        // list straight away, so the suite waits for both here.
        ASSERT_TRUE(orvtest::waitFor([] { return ds()->viewDataReady() && ds()->emapDataReady(); }, 20000));
    }
    void SetUp() override
    {
        // The context properties must be in place before the first component is created, since the
        // components look these names up while their bindings are first evaluated. A new engine
        // for each test keeps one test's QML state out of the next.
        engine = std::make_unique<QQmlEngine>();
        engine->rootContext()->setContextProperty(QStringLiteral("dataService"), ds());
        engine->rootContext()->setContextProperty(QStringLiteral("globalData"), GlobalData::instance());
        engine->rootContext()->setContextProperty(QStringLiteral("setting"), ZoltSetting::instance());
        // QML problems such as a failed binding do not stop a component from loading, they only
        // raise a warning. Collecting them lets TearDown turn each into a test failure. The lambda
        // holds the fixture's pointer, which works because the engine is destroyed in TearDown,
        // before the fixture.
        QObject::connect(engine.get(), &QQmlEngine::warnings, [this](const QList<QQmlError>& list) {
            for (const QQmlError& e : list)
                warnings << e.toString();
        });
    }
    void TearDown() override
    {
        // The objects go before the engine whose contexts they live in. The warnings are checked
        // last, so one raised while a component is being destroyed still fails the test.
        for (QObject* o : made)
            delete o;
        engine.reset();
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    }
    // `body`: members the test reads through, added to the instance.
    QObject* make(const QString& type, const QVariantMap& props = {}, const QString& body = {})
    {
        // The component is a local and ends with this method, while the object it created lives on
        // until TearDown. The caller gets a borrowed pointer.
        QQmlComponent c(engine.get());
        // Both markers are filled in a single pass, so a percent marker inside the body text would
        // stay as written. With type CheckMenu the source becomes "CheckMenu { width: 400; height:
        // 30", then the body, then the closing brace. The made-up URL names the source in error
        // messages.
        c.setData(QStringLiteral("import QtQuick\nimport \"qrc:/component\"\n%1 { width: 400; height: 30\n%2\n}\n")
                      .arg(type, body)
                      .toUtf8(),
                  QUrl(QStringLiteral("qrc:/session_%1.qml").arg(type)));
        // Initial properties are set before the component completes. The seek bar, for example,
        // has its camera and time range from the start and does not first run with defaults.
        QObject* o = c.createWithInitialProperties(props);
        EXPECT_TRUE(o) << c.errorString().toStdString();
        // A failed creation is reported above and is not recorded. The null goes back to the
        // caller, which asserts on it.
        if (o)
            made << o;
        return o;
    }
    // Calls a QML function, whose parameters and result are QVariants on the C++ side, and fails
    // the test when no function of that name and argument count exists. In that case the returned
    // value is invalid.
    static QVariant call(QObject* o, const char* method, const QVariant& a = {}, const QVariant& b = {})
    {
        QVariant r;
        bool ok = false;
        // The argument count follows from which values are valid: call(bar, "segmentCount") passes
        // none, and call(list, "channelLabel", id) passes one. An invalid QVariant can therefore
        // not be handed on as an argument, and b is ignored when a is invalid.
        if (!a.isValid())
            ok = QMetaObject::invokeMethod(o, method, Q_RETURN_ARG(QVariant, r));
        else if (!b.isValid())
            ok = QMetaObject::invokeMethod(o, method, Q_RETURN_ARG(QVariant, r), Q_ARG(QVariant, a));
        else
            ok = QMetaObject::invokeMethod(o, method, Q_RETURN_ARG(QVariant, r), Q_ARG(QVariant, a), Q_ARG(QVariant, b));
        EXPECT_TRUE(ok) << method;
        return r;
    }
    // The firmware dialog with a short poll and installation delay.
    std::unique_ptr<QObject> firmwareDialog(const char* url)
    {
        // The caller owns this dialog through the unique_ptr and it is not entered in made. As a
        // local of the test body it is destroyed before TearDown resets the engine.
        QQmlComponent c(engine.get());
        c.setData("import QtQuick\nimport \"qrc:/dialog\"\nFWUpdateDialog { pollInterval: 300; installDelay: 100 }\n",
                  QUrl(QString::fromLatin1(url)));
        std::unique_ptr<QObject> dialog(c.create());
        EXPECT_TRUE(dialog) << c.errorString().toStdString();
        return dialog;
    }
    static std::string propertyText(QObject* o, const char* name) { return o->property(name).toString().toStdString(); }
    // A child's "text"; "(missing)" without that child.
    static std::string childText(QObject* o, const char* name)
    {
        // The search goes by objectName through the whole tree below the object, so moving a text
        // to another parent in the QML does not matter while its objectName stays.
        QObject* child = o->findChild<QObject*>(QLatin1String(name));
        return child ? child->property("text").toString().toStdString() : std::string("(missing)");
    }
    std::unique_ptr<QQmlEngine> engine;
    // Objects that TearDown deletes. A test that deletes one itself must take it out of this list
    // first, or it would be deleted twice.
    QList<QObject*> made;
    // Filled by the engine's warnings signal during the test; one entry is enough to fail it in
    // TearDown.
    QStringList warnings;
};

TEST_F(Components, SourceFilterListsTheSessionsCamerasAndAViewsCameras)
{
    // The added rowField copies one field of a tab's rows into a plain array, which arrives in C++
    // as a variant list, so the test does not have to handle the row model itself.
    QObject* menu = make(QStringLiteral("CheckMenu"), {},
                         QStringLiteral("function rowField(tab, name) { var r = rowsOf(tab), out = []\n"
                                        "  for (var i = 0; i < r.count; ++i) out.push(r.get(i)[name])\n"
                                        "  return out }"));
    ASSERT_TRUE(menu);
    QStringList names;
    // Removed cameras stay out of the expected names. Both sides are sorted, so order is not
    // checked, but they remain lists, so two cameras with the same display name must appear twice.
    for (QArdunChannel* c : ds()->channelTable())
        if (!c->isRemoved())
            names << c->displayName();
    names.sort();
    const QVariantList rows = call(menu, "rowField", QStringLiteral("camera"), QStringLiteral("text")).toList();
    QStringList shown;
    for (const QVariant& v : rows)
        shown << v.toString();
    shown.sort();
    EXPECT_EQ(names, shown);

    // Checking the first view the account may see gives exactly its cameras.
    const QVariantList views = call(menu, "rowField", QStringLiteral("view"), QStringLiteral("id")).toList();
    ASSERT_FALSE(views.isEmpty());
    QArdunView* view = ds()->getViewById(views.first().toString());
    ASSERT_TRUE(view);
    menu->setProperty("activeTab", QStringLiteral("view"));
    // Row 0 is the row whose id was read as views.first(), so the view checked here and the one
    // asked for the expected cameras are the same.
    QMetaObject::invokeMethod(menu, "setChecked", Q_ARG(QVariant, QStringLiteral("view")), Q_ARG(QVariant, 0),
                              Q_ARG(QVariant, true));
    QStringList expected = view->getChannelIDList();
    // Only the expected side drops duplicates. If the view's list names a camera twice, the menu
    // still has to give it once.
    expected.removeDuplicates();
    expected.sort();
    QStringList got = menu->property("channelIDList").toStringList();
    got.sort();
    EXPECT_EQ(expected, got);
    EXPECT_EQ(QStringLiteral("View (1)"), menu->property("displayText").toString());
    // The query lists the cameras in the menu's own order, which is why the property is read again
    // instead of using the sorted copy. Ids A and B give "&global_channel_id=A,B". For a view
    // without cameras the query is not checked.
    if (!expected.isEmpty()) {
        EXPECT_EQ(QStringLiteral("&global_channel_id=") + menu->property("channelIDList").toStringList().join(','),
                  menu->property("queryString").toString());
    }
}

// Creates the bar for one camera and a fixed time range, waits for its segments and then deletes
// it. The camera's timelineVisible flag must be set while the bar exists and cleared by its
// destruction.
TEST_F(Components, SeekBarPaintsTheAnsweredSegmentsAndHoldsTheTimeline)
{
    QArdunChannel* entrance = channelNamed(QStringLiteral("Entrance"));
    ASSERT_TRUE(entrance);
    // Milliseconds since the epoch, 7200000 apart, so the range is two hours. Passing them as
    // double loses nothing, since whole numbers of this size are far below the 2^53 limit.
    const qint64 from = 1700000000000, to = 1700007200000;
    QObject* bar = make(QStringLiteral("MiniTimelineSeekbar"),
                        {{QStringLiteral("channelID"), entrance->channelID()},
                         {QStringLiteral("startTimeMs"), double(from)},
                         {QStringLiteral("endTimeMs"), double(to)}},
                        QStringLiteral("function segmentCount() { return segments.length }"));
    ASSERT_TRUE(bar);
    // The flag must be up as soon as the bar exists, before an answer has arrived. The segments
    // themselves come later, hence the wait that follows.
    EXPECT_TRUE(entrance->timelineVisible());
    ASSERT_TRUE(orvtest::waitFor([&] { return call(bar, "segmentCount").toInt() > 0; }, 10000));
    // The bar must show as many segments as the data service holds for the same camera and range,
    // so the check does not depend on a fixed number in the simulator's recordings.
    EXPECT_EQ(ds()->getTimelineSegments(entrance->channelID(), from, to).size(), call(bar, "segmentCount").toInt());
    // The test deletes the bar itself to see the hold released, so the bar must leave the list
    // before TearDown deletes what is in it.
    made.removeAll(bar);
    delete bar;
    EXPECT_FALSE(entrance->timelineVisible());
}

// Pushes one call notice through the simulator, follows it into the list, then reports its camera
// as disconnected. The call must become a missed one, the ringing must stop and a message must
// appear.
TEST_F(Components, CallListFollowsPushedCallsAndMarksADroppedCamera)
{
    auto* sip = qobject_cast<QArdunSIPInfo*>(ds()->getSIPInfo());
    ASSERT_TRUE(sip);
    // The SIP records belong to the session and not to this test. They are cleared first because
    // the wait below expects exactly one call.
    sip->clearAllSipNotify();
    // The stub player takes play and stop and does nothing, so the ringing logic runs without
    // sound.
    QObject* list = make(QStringLiteral("SipCallingList"), {},
                         QStringLiteral("ringPlayer: QtObject { function play() {} function stop() {} }\n"
                                        "function callCount() { return calls.length }"));
    ASSERT_TRUE(list);
    QArdunChannel* ch = ds()->channelTable().first();
    const QJsonObject notice{{"type", 29},
                             {"body", QJsonObject{{"sipinfo_list", QJsonObject{{"sip_notify_id", "N-UI"},
                                                                               {"channel_guid", ch->channelID()},
                                                                               {"status", 0}}}}}};
    g_sim->control("POST", "/notices", QJsonDocument(notice).toJson(QJsonDocument::Compact).toStdString());
    ASSERT_TRUE(orvtest::waitFor([&] { return call(list, "callCount").toInt() == 1; }, 10000));
    EXPECT_TRUE(list->property("ringing").toBool());
    const QString name = call(list, "channelLabel", ch->channelID()).toString();
    // Only the end of the label is compared, so text placed before the camera's name does not
    // matter.
    EXPECT_TRUE(name.endsWith(ch->channelName())) << name.toStdString();
    QMetaObject::invokeMethod(list, "channelDisconnected", Q_ARG(QVariant, ch->channelID()));
    EXPECT_EQ(int(QArdunSIPObj::SIP_MISSING), sip->getSipObj(QStringLiteral("N-UI"))->status());
    EXPECT_FALSE(list->property("ringing").toBool());
    EXPECT_FALSE(list->property("message").toString().isEmpty());
    // Clearing the records leaves none for later tests, and the wait also shows that the list
    // follows a removal and not just an arrival.
    sip->clearAllSipNotify();
    ASSERT_TRUE(orvtest::waitFor([&] { return call(list, "callCount").toInt() == 0; }, 10000));
}

// Opens the panel on each camera of the session in turn and compares its visibility with the audio
// right of that camera's right object. A camera without a right object counts as having no right,
// so the panel must stay hidden.
TEST_F(Components, TalkPanelOpensOnACameraWithTheAudioRight)
{
    QObject* panel = make(QStringLiteral("TwoWayTalkPanel"));
    ASSERT_TRUE(panel);
    // Passed as the panel's opener. It ends with the test body, while the panel lives until
    // TearDown; each pass of the loop closes the panel again.
    QObject owner;
    for (QArdunChannel* ch : ds()->channelTable()) {
        QArdunChannelRight* right = ds()->accessright()->getArdunChannelRight(ch->channelID());
        QMetaObject::invokeMethod(panel, "open", Q_ARG(QVariant, QVariant::fromValue(&owner)),
                                  Q_ARG(QVariant, ch->channelID()));
        EXPECT_EQ(right && right->audioRight(), panel->property("visible").toBool()) << ch->channelName().toStdString();
        // Closing after each camera matters for the next comparison: a panel still open from a
        // permitted camera would look as if it had opened on a refused one.
        QMetaObject::invokeMethod(panel, "requestClose");
        EXPECT_FALSE(panel->property("visible").toBool());
    }
}

// A tour over the session's views: the stored list's missing views are
// dropped, the rest load in turn; a list whose views are all gone stops at
// once with its message.
TEST_F(Components, TourLoadsTheSessionsViewsAndStopsWhenNoneExists)
{
    QStringList views = ds()->getViewIdList();
    ASSERT_GE(views.size(), 2);
    // The unknown view stands between two existing ones, so the tour has to skip it in the middle
    // of the list and not just at an end.
    ds()->setupSequentialViewList({views[0], QStringLiteral("deleted-view"), views[1]});
    QObject* button = make(QStringLiteral("SequentialButton"));
    ASSERT_TRUE(button);
    // The signal is declared in QML and has no C++ member to point to, so the spy needs the text
    // form with the exact parameter types.
    QSignalSpy loads(button, SIGNAL(loadSequentialView(QString, QString)));
    // The longest interval: the steps below are the test's own.
    QMetaObject::invokeMethod(button, "setIntervalSeconds", Q_ARG(QVariant, 150));
    QMetaObject::invokeMethod(button, "start");
    // The signal carries the view to load and the one after it. With the unknown view dropped, the
    // first load is views[0] followed by views[1].
    ASSERT_EQ(1, loads.count());
    EXPECT_EQ(views[0], loads.at(0).at(0).toString());
    EXPECT_EQ(views[1], loads.at(0).at(1).toString());
    // Starting also writes the shortened list back to the data service: three stored entries
    // become two.
    EXPECT_EQ((QStringList{views[0], views[1]}), ds()->sequentialViewList());
    QMetaObject::invokeMethod(button, "step");
    ASSERT_EQ(2, loads.count());
    EXPECT_EQ(views[1], loads.at(1).at(0).toString());
    QMetaObject::invokeMethod(button, "stop");

    ds()->setupSequentialViewList({QStringLiteral("deleted-view")});
    QMetaObject::invokeMethod(button, "start");
    // The count is still 2 from the tour above, so this start has loaded nothing.
    EXPECT_EQ(2, loads.count());
    EXPECT_FALSE(button->property("checked").toBool());
    EXPECT_EQ(QStringLiteral("No view can be found for the sequential mode."), button->property("message").toString());
    // The list lives in the shared data service, so it is emptied for the tests that follow.
    ds()->setupSequentialViewList({});
}

// The firmware dialog against the simulator's Daros device API with the
// session as its bearer token: the online update from the version check
// through download, installation and the restart question to "rebooting",
// and a device result in the error view.
TEST_F(Components, FirmwareDialogRunsTheOnlineUpdateWithTheDevice)
{
    g_sim->control("DELETE", "/firmware");
    std::unique_ptr<QObject> dialog = firmwareDialog("qrc:/session_fw.qml");
    ASSERT_TRUE(dialog);
    QObject* d = dialog.get();
    const auto value = [d](const char* name) { return propertyText(d, name); };
    const auto text = [d](const char* name) { return childText(d, name); };
    // Setting the mode is enough to start the version check; no further call is needed before the
    // state reaches "upgradable".
    d->setProperty("updateMode", QStringLiteral("web"));
    ASSERT_TRUE(orvtest::waitFor([&] { return value("updateState") == "upgradable"; }, 15000)) << value("updateState");
    EXPECT_EQ(value("latestVersion"), "1.1.0");
    EXPECT_EQ(text("currentVersionText"), "Current version:1.0.0");
    EXPECT_EQ(value("view"), "upgradable");

    // One call covers both download and installation: the dialog goes on by itself until "updated"
    // and then waits for the answer about the restart.
    QMetaObject::invokeMethod(d, "startDownload");
    ASSERT_TRUE(orvtest::waitFor([&] { return value("updateState") == "updated"; }, 30000)) << value("updateState");
    EXPECT_EQ(value("view"), "restart");
    EXPECT_EQ(text("restartText"), "A system restart is required to complete the update. Do you want to restart now?");
    QMetaObject::invokeMethod(d, "reboot");
    ASSERT_TRUE(orvtest::waitFor([&] { return value("updateState") == "rebooting"; }, 15000)) << value("updateState");
    EXPECT_EQ(text("restartText"), "Restarting\u2026");
    // The device saw the requests in order, the installation without restart.
    const QJsonObject fw = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/firmware"))).object();
    QStringList paths;
    // Status is polled, so the same path can stand in the log many times in a row. Repeats next to
    // each other are merged: check, download, status, status, update, status, reboot becomes six
    // entries. Status remains twice, once for the download and once for the installation.
    for (const QJsonValue& r : fw.value("log").toArray())
        if (paths.isEmpty() || paths.last() != r.toObject().value("path").toString())
            paths << r.toObject().value("path").toString();
    EXPECT_EQ(paths, (QStringList{"system/firmware/check", "system/download/firmware", "system/firmware/status",
                                  "system/firmware/update", "system/firmware/status", "system/power/reboot"}));
    for (const QJsonValue& r : fw.value("log").toArray())
        if (r.toObject().value("path").toString() == "system/firmware/update") {
            // The dialog asks the user about the restart and sends it as a request of its own, so
            // the installation must tell the device not to restart. A missing field would read as
            // an empty string and fail here too.
            EXPECT_EQ(r.toObject().value("auto_reboot").toString(), "0");
        }

    // A device result: the error view with its text; OK clears the dialog.
    QMetaObject::invokeMethod(d, "clear");
    g_sim->control("DELETE", "/firmware");
    g_sim->control("POST", "/firmware", R"({"server": "nvr1", "update_result": 3, "step": 100})");
    d->setProperty("updateMode", QStringLiteral("web"));
    ASSERT_TRUE(orvtest::waitFor([&] { return value("updateState") == "upgradable"; }, 15000)) << value("updateState");
    // Starts the installation directly, without the download before it.
    QMetaObject::invokeMethod(d, "startInstall", Q_ARG(QVariant, false));
    ASSERT_TRUE(orvtest::waitFor(
        [] { return g_sim->control("GET", "/firmware").find("system/firmware/update") != std::string::npos; }, 15000));
    // The test sets this state itself, but not before the device has logged the installation
    // request. The error expected next carries the device's result code 3.
    d->setProperty("updateState", QStringLiteral("updating"));
    ASSERT_TRUE(orvtest::waitFor([&] { return value("updateState") == "error"; }, 15000)) << value("updateState");
    EXPECT_EQ(text("errorText"), "Error: The file format is invalid. (Error code: 3)");
}

// The top panel's daily firmware check against the simulator's device, on
// a clock of the test's: a newer firmware opens the firmware dialog's online
// update with both versions, once a day (a second check that day opens
// nothing, the next day's does); the same firmware opens nothing.
TEST_F(Components, DailyFirmwareCheckOpensTheDialogOnceADay)
{
    g_sim->control("DELETE", "/firmware");
    // Built by hand because make imports the component directory and sets a fixed size of 400 by
    // 30, while the panel comes from the resource root and needs more width.
    QQmlComponent c(engine.get());
    c.setData("import QtQuick\nimport \"qrc:/\"\nTopPanel { width: 1300; height: 40 }\n",
              QUrl(QStringLiteral("qrc:/session_toppanel.qml")));
    std::unique_ptr<QObject> panel(c.create());
    ASSERT_TRUE(panel) << c.errorString().toStdString();
    QObject* check = panel->property("firmwareCheck").value<QObject*>();
    ASSERT_TRUE(check);
    QObject* loader = panel->findChild<QObject*>(QStringLiteral("fwUpdateLoader"));
    ASSERT_TRUE(loader);
    // Replaces the clock function of the QML object by evaluating an assignment in that object's
    // own context. Noon keeps the time well away from the change of day. The ASSERT inside leaves
    // the lambda only, so the test body goes on after a failure.
    const auto setDay = [&](const char* day) {
        QQmlExpression e(engine->contextForObject(check) ? engine->contextForObject(check) : engine->rootContext(),
                         check, QStringLiteral("clock = function() { return new Date('%1T12:00:00') }").arg(day));
        e.evaluate();
        ASSERT_FALSE(e.hasError()) << e.error().toString().toStdString();
    };
    QSignalSpy answers(check, SIGNAL(checked(bool)));
    // Runs a check and waits for the device's answer.
    const auto runCheck = [&] {
        // The count is taken before the check starts, so an answer to an earlier check cannot end
        // the wait. The call itself must report true even on a day when the dialog has already
        // been shown.
        const int before = answers.count();
        EXPECT_TRUE(call(panel.get(), "checkFirmware").toBool());
        return orvtest::waitFor([&] { return answers.count() > before; }, 15000);
    };
    // The loader's item is read anew each time, because it may be null until the dialog is first
    // opened; shown treats that as not visible.
    const auto dialog = [&] { return loader->property("item").value<QObject*>(); };
    const auto shown = [&] { return dialog() && dialog()->property("visible").toBool(); };

    setDay("2026-03-01");
    ASSERT_TRUE(runCheck());
    EXPECT_TRUE(answers.last().at(0).toBool());
    ASSERT_TRUE(orvtest::waitFor([&] { return shown() && propertyText(dialog(), "updateState") == "upgradable"; }, 15000))
        << (dialog() ? propertyText(dialog(), "updateState") : std::string("no dialog"));
    EXPECT_EQ(propertyText(dialog(), "updateMode"), "web");
    EXPECT_EQ(propertyText(dialog(), "view"), "upgradable");
    EXPECT_EQ(childText(dialog(), "currentVersionText"), "Current version:1.0.0");
    EXPECT_EQ(propertyText(dialog(), "latestVersion"), "1.1.0");
    // The dialog must be hidden again, or the next shown() would still see this opening.
    QMetaObject::invokeMethod(dialog(), "hide");
    ASSERT_TRUE(orvtest::waitFor([&] { return !shown(); }, 5000));

    // Later the same day: checked, not shown again.
    ASSERT_TRUE(runCheck());
    // The answer still reports newer firmware. What is limited to once a day is the opening of the
    // dialog, not the check.
    EXPECT_TRUE(answers.last().at(0).toBool());
    // Nothing signals that a dialog will not open, so the test lets events run for a while to give
    // a late opening the chance to show.
    orvtest::pump(300);
    EXPECT_FALSE(shown()) << "shown twice the same day";

    // The next day it comes back.
    setDay("2026-03-02");
    ASSERT_TRUE(runCheck());
    ASSERT_TRUE(orvtest::waitFor([&] { return shown() && propertyText(dialog(), "updateState") == "upgradable"; }, 15000));
    QMetaObject::invokeMethod(dialog(), "hide");
    ASSERT_TRUE(orvtest::waitFor([&] { return !shown(); }, 5000));

    // A device whose newest firmware is the installed one: nothing to show.
    g_sim->control("POST", "/firmware", R"({"server": "nvr1", "newest_version": "1.0.0"})");
    // A new day is needed here. On the same day the once-a-day rule would keep the dialog closed
    // as well, and the test could not tell the two reasons apart.
    setDay("2026-03-03");
    ASSERT_TRUE(runCheck());
    EXPECT_FALSE(answers.last().at(0).toBool());
    orvtest::pump(300);
    EXPECT_FALSE(shown());
    g_sim->control("DELETE", "/firmware");
}

// The top panel's own screens on the session: the manual recording menu
// switches recording on and off on every camera of the session; the PTZ
// button toggles the control of the tile in use only when its camera may be
// steered; layout paging turns the shown layout page over all cameras,
// wrapping at both ends.
TEST_F(Components, TopPanelManualRecordingPtzAndLayoutPaging)
{
    QQmlComponent c(engine.get());
    // The stub frame records each page asked for and makes it the active one, so several paging
    // steps in a row continue from each other. Its empty topPanelAction accepts the panel's other
    // actions.
    c.setData("import QtQuick\nimport \"qrc:/\"\nTopPanel { width: 1300; height: 40\n"
              "  frame: QtObject { property string activeType: ''; property string activeId: ''\n"
              "    property string activeLayoutPage: '0_0'; property var shown: []\n"
              "    function showLayoutPage(id) { shown = shown.concat([id]); activeLayoutPage = id }\n"
              "    function topPanelAction(key) {} } }\n",
              QUrl(QStringLiteral("qrc:/session_toppanel_buttons.qml")));
    std::unique_ptr<QObject> panel(c.create());
    ASSERT_TRUE(panel) << c.errorString().toStdString();
    QObject* frame = panel->property("frame").value<QObject*>();
    ASSERT_TRUE(frame);

    // Manual recording: one request per camera, on then off.
    const int cameras = ds()->channelTable().size();
    ASSERT_GT(cameras, 1);
    QObject* recordMenu = panel->findChild<QObject*>(QStringLiteral("manualRecordMenu"));
    ASSERT_TRUE(recordMenu);
    // Reads the simulator's request log and groups the recording requests by their act value, so
    // starting all cameras gives the key "1" with one channel per request. The log is fetched anew
    // on each call, which lets waitFor poll it.
    const auto mrec = [] {
        QMap<QString, QStringList> byAct; // act -> channels
        const QJsonArray all = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/requests"))).array();
        for (const QJsonValue& v : all) {
            const QJsonObject r = v.toObject();
            if (!r.value("path").toString().endsWith(QLatin1String("/apis/mrec.cgi")))
                continue;
            const QJsonObject q = r.value("query").toObject();
            byAct[q.value("act").toString()] << q.value("ch").toString();
        }
        return byAct;
    };
    // Requests from earlier tests would be counted as well, so the log starts empty.
    g_sim->control("DELETE", "/requests");
    // Menu entry 0 must send act 1 and entry 1 must send act 0.
    for (const auto& [index, act] : {std::pair{0, "1"}, std::pair{1, "0"}}) {
        SCOPED_TRACE(act);
        call(recordMenu, "activate", index);
        ASSERT_TRUE(orvtest::waitFor([&] { return mrec().value(act).size() == cameras; }, 15000))
            << mrec().value(act).join(',').toStdString();
        // The number of requests already equals the number of cameras. Matching the sorted ids as
        // well proves one request for each camera, with none repeated in place of another.
        QStringList channels = mrec().value(act);
        channels.sort();
        QStringList expected = ds()->channelTable().keys();
        expected.sort();
        EXPECT_EQ(channels, expected);
    }

    // PTZ: a PTZ tile's control toggles; any other tile (or none) gets the notice.
    QQmlComponent tiles(engine.get());
    // A stub grid whose active tile has just the two properties the PTZ button works with, so no
    // video item is needed.
    tiles.setData("import QtQuick\nQtObject { property var activeVideoItem: QtObject {\n"
                  "  property bool showPTZBtn: true; property bool isShowPTZControl: false } }\n",
                  QUrl(QStringLiteral("qrc:/session_grid.qml")));
    std::unique_ptr<QObject> grid(tiles.create());
    ASSERT_TRUE(grid);
    QObject* tile = grid->property("activeVideoItem").value<QObject*>();
    EXPECT_TRUE(call(panel.get(), "togglePtzControl", QVariant::fromValue(grid.get())).toBool());
    EXPECT_TRUE(tile->property("isShowPTZControl").toBool());
    EXPECT_TRUE(call(panel.get(), "togglePtzControl", QVariant::fromValue(grid.get())).toBool());
    EXPECT_FALSE(tile->property("isShowPTZControl").toBool());
    // With the tile no longer steerable the call must return false, leave the control as it is and
    // show the notice.
    tile->setProperty("showPTZBtn", false);
    EXPECT_FALSE(call(panel.get(), "togglePtzControl", QVariant::fromValue(grid.get())).toBool());
    EXPECT_FALSE(tile->property("isShowPTZControl").toBool());
    auto* notice = panel->findChild<QObject*>(QStringLiteral("ptzMessage"));
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->property("visible").toBool());
    EXPECT_EQ(notice->property("text").toString(), QStringLiteral("Select a PTZ camera in the view first."));
    QMetaObject::invokeMethod(notice, "close");

    // Layout paging over the session's cameras.
    struct Page {
        const char* id;
        int step;
        int count;
        const char* next;
    };
    // An id is the layout, an underscore and the page. Layout 0 shows one camera a page, so with 4
    // cameras "0_3" wraps to "0_0". Layout 7 takes four, so 10 cameras make three pages and "7_2"
    // wraps to "7_0", while 4 cameras fit on one page that stays. No cameras also keep page 0; an
    // unknown layout or malformed id gives an empty string.
    const Page pages[] = {
        {"0_0", 1, 4, "0_1"}, {"0_3", 1, 4, "0_0"}, {"0_0", -1, 4, "0_3"}, {"7_0", 1, 10, "7_1"},
        {"7_2", 1, 10, "7_0"}, {"7_0", 1, 4, "7_0"}, {"22_0", -1, 0, "22_0"}, {"99_0", 1, 4, ""}, {"x", 1, 4, ""},
    };
    for (const Page& p : pages) {
        QVariant r;
        QMetaObject::invokeMethod(panel.get(), "layoutPageAfter", Q_RETURN_ARG(QVariant, r), Q_ARG(QVariant, p.id),
                                  Q_ARG(QVariant, p.step), Q_ARG(QVariant, p.count));
        EXPECT_EQ(r.toString(), QString::fromLatin1(p.next)) << p.id << " " << p.step << " " << p.count;
    }
    QObject* pagingMenu = panel->findChild<QObject*>(QStringLiteral("layoutPagingMenu"));
    ASSERT_TRUE(pagingMenu);
    const int active = ds()->getActiveChannelCount();
    // With a single camera the next page would be the same page and the steps below would prove
    // nothing.
    ASSERT_GT(active, 1);
    call(pagingMenu, "activate", 1); // next page
    call(pagingMenu, "activate", 0); // previous page
    call(pagingMenu, "activate", 0); // before the first: the last
    // From "0_0" the steps give "0_1", "0_0" and then the last page. With 4 active cameras that is
    // "0_3".
    EXPECT_EQ(frame->property("shown").toStringList(),
              (QStringList{"0_1", "0_0", QStringLiteral("0_%1").arg(active - 1)}));
}

// Fetches the simulator's current record of the device nvr1. A missing key gives an empty object,
// so callers can read on and get empty lists instead of a failure.
QJsonObject firmwareDevice()
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/firmware")))
        .object().value("devices").toObject().value("nvr1").toObject();
}

// Creates a file of the given size and returns its full path. The QFile closes when the function
// returns, so the content is on disk before a caller uploads it.
QString writeFile(const QTemporaryDir& dir, const QString& name, int bytes)
{
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'F'));
    return f.fileName();
}

// The uploader sends the package as the form part the device reads, with the
// session as bearer token and a "----" boundary, and turns the device's
// answers into results: success, its refusals, an HTTP status, no file.
TEST_F(Components, FirmwareUploaderReportsTheDevicesAnswers)
{
    // Both pairs fit a tenth of the size in milliseconds with a lower limit of 10000: 250000000
    // gives 25000000, while 5000 would give 500 and is raised to 10000.
    EXPECT_EQ(ZoltFileUploader::firmwareTimeoutMs(5000), 10000);
    EXPECT_EQ(ZoltFileUploader::firmwareTimeoutMs(250000000), 25000000);
    QTemporaryDir dir;
    const QString package = writeFile(dir, "fw_2.0.deb", 300000);
    const QString base = QStringLiteral("http://127.0.0.1:%1/daros/").arg(g_sim->httpPort());
    struct Case {
        const char* control;
        ZoltFileUploader::CGI_QUERY_RESULT result;
        int terminated; // -1: asyncCmdFinish with the result instead
    };
    const Case cases[] = {
        {R"({"server": "nvr1"})", ZoltFileUploader::QUERY_SUCCESS, -1},
        {R"({"server": "nvr1", "upload_result": -1})", ZoltFileUploader::QUERY_FAILE_GENERAL, -1},
        {R"({"server": "nvr1", "upload_result": -2})", ZoltFileUploader::QUERY_FAILE_LOCK, -1},
        {R"({"server": "nvr1", "upload_result": -4})", ZoltFileUploader::QUERY_FAILE_DOWNGRADE, -1},
        {R"({"server": "nvr1", "upload_result": 7})", ZoltFileUploader::QUERY_FAILED, -1},
        {R"({"server": "nvr1", "upload_status": 413})", ZoltFileUploader::QUERY_FAILED, 413},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        g_sim->control("DELETE", "/firmware");
        g_sim->control("POST", "/firmware", c.control);
        ZoltFileUploader up;
        QSignalSpy finished(&up, &ZoltFileUploader::asyncCmdFinish);
        QSignalSpy terminated(&up, &ZoltFileUploader::asyncCmdTerminated);
        // The call returns after the exchange has ended and its signals have been emitted, so the
        // spies can be read without waiting.
        EXPECT_EQ(up.uploadFirmwareDaros(base, package, true), c.result);
        // An HTTP error status is reported through asyncCmdTerminated with that status, and
        // asyncCmdFinish stays silent. The device's own refusals arrive as ordinary answers and
        // take the other signal.
        if (c.terminated >= 0) {
            ASSERT_EQ(terminated.count(), 1);
            EXPECT_EQ(terminated.at(0).at(0).toInt(), c.terminated);
            EXPECT_EQ(finished.count(), 0);
        } else {
            ASSERT_EQ(finished.count(), 1);
            EXPECT_EQ(finished.at(0).at(0).value<ZoltFileUploader::CGI_QUERY_RESULT>(), c.result);
            EXPECT_EQ(terminated.count(), 0);
            // Progress measures what was sent and not the verdict, so it is 100 after a refusal
            // too.
            EXPECT_EQ(up.uploadProgress(), 100);
        }
        const QJsonArray uploads = firmwareDevice().value("uploads").toArray();
        // The file must have reached the device exactly once in each of the cases, whatever the
        // device answered.
        ASSERT_EQ(uploads.size(), 1);
        const QJsonObject u = uploads.at(0).toObject();
        EXPECT_EQ(u.value("filename").toString(), "fw_2.0.deb");
        EXPECT_EQ(u.value("size").toInt(), 300000);
        EXPECT_TRUE(u.value("boundary").toString().startsWith("----")) << u.value("boundary").toString().toStdString();
        EXPECT_EQ(u.value("auto_reboot").toString(), "1");
    }
    // No file: nothing sent, no signal.
    g_sim->control("DELETE", "/firmware");
    ZoltFileUploader up;
    QSignalSpy finished(&up, &ZoltFileUploader::asyncCmdFinish);
    // A file that cannot be opened fails before a request is made, so the return value is the only
    // report. A caller that waits for asyncCmdFinish would get nothing in this case.
    EXPECT_EQ(up.uploadFirmwareDaros(base, dir.filePath("missing.deb"), false), ZoltFileUploader::QUERY_FAILED);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(firmwareDevice().value("uploads").toArray().isEmpty());
    EXPECT_EQ(up.uploadCsvToServer(base, dir.filePath("missing.csv")), QString());
}

// What the device answers that is not its JSON verdict fails the upload: an
// HTML page with status 200, and a transfer cut by the time-out after part of
// the JSON arrived (no partial body is read). A file name with a quote, CR
// and LF reaches the device whole, those three percent-encoded; the progress
// is the whole percent sent.
TEST_F(Components, FirmwareUploaderReadsOnlyJsonAnswersAndKeepsThePartHeader)
{
    QTemporaryDir dir;
    const QString base = QStringLiteral("http://127.0.0.1:%1/daros/").arg(g_sim->httpPort());
    const QString package = writeFile(dir, "fw_2.0.deb", 5000);

    g_sim->control("DELETE", "/firmware");
    g_sim->control("POST", "/firmware", R"({"server": "nvr1", "upload_body": "<html><body>Updated</body></html>"})");
    {
        ZoltFileUploader up;
        QSignalSpy finished(&up, &ZoltFileUploader::asyncCmdFinish);
        EXPECT_EQ(up.uploadFirmwareDaros(base, package, true), ZoltFileUploader::QUERY_FAILED);
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).value<ZoltFileUploader::CGI_QUERY_RESULT>(), ZoltFileUploader::QUERY_FAILED);
    }
    // The verdict must be a JSON object: "[0]" is valid JSON but an array, and "OK" is no JSON at
    // all, so both fail. An object with code 200 is success.
    int status = 0;
    EXPECT_EQ(ZoltFileUploader::firmwareResult("[0]", &status), ZoltFileUploader::QUERY_FAILED);
    EXPECT_EQ(ZoltFileUploader::firmwareResult("OK", &status), ZoltFileUploader::QUERY_FAILED);
    EXPECT_EQ(ZoltFileUploader::firmwareResult(R"({"code": 200})", &status), ZoltFileUploader::QUERY_SUCCESS);

    // The device sends its head and half of its JSON answer, then stalls for
    // far longer than the 1500 ms time-out: a wait the device ended could
    // not end before 20 s, so the bound leaves a loaded machine seconds.
    g_sim->control("DELETE", "/firmware");
    g_sim->control("POST", "/firmware", R"({"server": "nvr1", "upload_stall": 20})");
    {
        ZoltFileUploader up;
        // This part calls the lower-level post directly to choose its own time-out, so it has to
        // set the session token and build the form itself.
        up.setBearerToken(ZoltDataService::instance()->getSessionId());
        auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        part.setRawHeader("Content-Disposition", R"(form-data; name="fileToUpload"; filename="fw_2.0.deb")");
        part.setBody(QByteArray(2000, 'F'));
        form->append(part);
        QElapsedTimer clock;
        clock.start();
        const QString answer =
            up.postFiletoCGI(QUrl(base + "system/upload/firmware?auto_reboot=0"), form, nullptr, 1500);
        EXPECT_EQ(answer, QString());
        // The lower bound shows that the wait really ran to the time-out and did not end early on
        // some other error. It lies 100 ms under the 1500 to allow for timer inaccuracy.
        EXPECT_GE(clock.elapsed(), 1400);
        EXPECT_LT(clock.elapsed(), 10000) << "the time-out, not the device, ended the wait";
        EXPECT_EQ(firmwareDevice().value("uploads").toArray().size(), 1) << "the device got the file";
    }

    g_sim->control("DELETE", "/firmware");
    // Written raw into the part header, the quote would end the file name and the line break would
    // end the header line. Encoded, they become %22, %0D and %0A.
    const QString oddName = writeFile(dir, "fw\"a\r\nb.deb", 3000);
    {
        ZoltFileUploader up;
        EXPECT_EQ(up.uploadFirmwareDaros(base, oddName, false), ZoltFileUploader::QUERY_SUCCESS);
        const QJsonArray uploads = firmwareDevice().value("uploads").toArray();
        ASSERT_EQ(uploads.size(), 1);
        EXPECT_EQ(uploads.at(0).toObject().value("filename").toString(), "fw%22a%0D%0Ab.deb");
        EXPECT_EQ(uploads.at(0).toObject().value("size").toInt(), 3000);
    }
    g_sim->control("DELETE", "/firmware");

    ZoltFileUploader up;
    // The steps run in order on one uploader and the percent is rounded down: 9 of 1000 is 0, 999
    // of 1000 is 99. A total of 0 has no percentage, so the value 1 from the step before it must
    // remain.
    const struct {
        qint64 sent, total;
        int percent;
    } steps[] = {{5, 1000, 0}, {9, 1000, 0}, {10, 1000, 1}, {0, 0, 1}, {999, 1000, 99}, {1000, 1000, 100}};
    for (const auto& s : steps) {
        QMetaObject::invokeMethod(&up, "uploadProgressUpdated", Q_ARG(qint64, s.sent), Q_ARG(qint64, s.total));
        EXPECT_EQ(up.uploadProgress(), s.percent) << s.sent << "/" << s.total;
    }
}

// Over TLS the upload reaches a device whose certificate verifies, or one
// the operator pinned; an unverified, unpinned one gets nothing.
TEST_F(Components, FirmwareUploaderOverTlsNeedsAVerifiedOrPinnedCertificate)
{
    QTemporaryDir dir;
    const QString package = writeFile(dir, "fw_2.0.deb", 4000);
    const int port = g_sim->httpsPort();
    const QString base = QStringLiteral("https://127.0.0.1:%1/daros/").arg(port);
    const QJsonObject ready = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->readyJson())).object();
    const QString leaf = ready.value("state").toString() + "/tls/server.pem";
    // Clears the device's record first, so the returned count covers this upload alone, and uses a
    // new uploader each time so that it works under the TLS settings in force at that moment.
    auto upload = [&] {
        g_sim->control("DELETE", "/firmware");
        ZoltFileUploader up;
        const ZoltFileUploader::CGI_QUERY_RESULT result = up.uploadFirmwareDaros(base, package, false);
        return std::make_pair(result, firmwareDevice().value("uploads").toArray().size());
    };
    // The simulator's authority is trusted in this program.
    EXPECT_EQ(upload(), std::make_pair(ZoltFileUploader::QUERY_SUCCESS, qsizetype(1)));

    const QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
    // Keeps the other TLS settings and swaps the authorities for the system's own, which do not
    // include the simulator's. The change applies to the whole process, so the earlier
    // configuration is kept for restoring.
    QSslConfiguration system = trusted;
    system.setCaCertificates(QSslConfiguration::systemCaCertificates());
    QSslConfiguration::setDefaultConfiguration(system);
    // The count of 0 matters as much as the failure: the connection must be refused before the
    // file is sent, not after.
    EXPECT_EQ(upload(), std::make_pair(ZoltFileUploader::QUERY_FAILED, qsizetype(0)));
    // The pin is tied to this host and port and is stored outside the uploader, so the uploader
    // created by the next upload finds it.
    ASSERT_TRUE(CertificatePinStore().pinFromCertificateFile("127.0.0.1", port, leaf));
    EXPECT_EQ(upload(), std::make_pair(ZoltFileUploader::QUERY_SUCCESS, qsizetype(1)));
    // Pin and TLS default are both undone here, so later tests meet the same trust settings as
    // earlier ones.
    EXPECT_TRUE(CertificatePinStore().remove("127.0.0.1", port));
    QSslConfiguration::setDefaultConfiguration(trusted);
    g_sim->control("DELETE", "/firmware");
}

// The manual update in the dialog: the chosen .deb file is uploaded, the
// device installs it and the status poll follows to the restart question; a
// refusal, an HTTP status and a file that is no package end as the texts say.
TEST_F(Components, FirmwareDialogRunsTheManualUpdate)
{
    g_sim->control("DELETE", "/firmware");
    QTemporaryDir dir;
    // The space in the name checks the way through a file URL: the dialog must end up with the
    // plain local path, and the device with the unescaped name.
    const QString package = writeFile(dir, "fw 2.0.deb", 50000);
    writeFile(dir, "notes.txt", 10);
    std::unique_ptr<QObject> dialog = firmwareDialog("qrc:/session_fw_usb.qml");
    ASSERT_TRUE(dialog);
    QObject* d = dialog.get();
    const auto value = [d](const char* name) { return propertyText(d, name); };
    const auto text = [d](const char* name) { return childText(d, name); };
    // A button that cannot be found counts as disabled. The later check that it becomes enabled
    // shows that the name is right.
    const auto enabled = [d](const char* name) {
        QObject* o = d->findChild<QObject*>(QLatin1String(name));
        return o && o->property("enabled").toBool();
    };
    d->setProperty("updateMode", QStringLiteral("usb"));
    EXPECT_EQ(value("view"), "file");
    EXPECT_EQ(text("fileText"), "Select file:(Select a .deb file from the USB storage device.)");
    EXPECT_EQ(d->property("startFolder").toString(), "file:///share");
    QMetaObject::invokeMethod(d, "fileChosen", Q_ARG(QVariant, QUrl::fromLocalFile(dir.filePath("notes.txt"))));
    EXPECT_FALSE(enabled("uploadButton"));
    QMetaObject::invokeMethod(d, "fileChosen", Q_ARG(QVariant, QUrl::fromLocalFile(package)));
    EXPECT_EQ(value("pathToFile"), package.toStdString());
    EXPECT_TRUE(enabled("uploadButton"));

    QMetaObject::invokeMethod(d, "startUpload");
    ASSERT_TRUE(orvtest::waitFor([&] { return value("updateState") == "updated"; }, 30000)) << value("updateState");
    EXPECT_EQ(value("view"), "restart");
    const QJsonArray uploads = firmwareDevice().value("uploads").toArray();
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads.at(0).toObject().value("filename").toString(), "fw 2.0.deb");
    // As in the online update, the device is told not to restart by itself, because the dialog
    // asks first.
    EXPECT_EQ(uploads.at(0).toObject().value("auto_reboot").toString(), "0");

    struct Case {
        const char* control;
        const char* errorText;
    };
    // The refusals -4 and -2 have texts of their own with the code, an HTTP status is shown as a
    // network error, and a code without a text, such as 9, falls back to the general advice.
    const Case cases[] = {
        {R"({"server": "nvr1", "upload_result": -4})", "Error: Firmware downgrade is not supported. (Error code: -4)"},
        {R"({"server": "nvr1", "upload_result": -2})", "Error: Lock error (Error code: -2)"},
        {R"({"server": "nvr1", "upload_status": 413})", "Error: Network error (413)"},
        {R"({"server": "nvr1", "upload_result": 9})", "Error: Try again later."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.control);
        // The dialog is reused, so it must leave the error state of the case before. Otherwise the
        // wait for "error" would be met at once by the old one.
        QMetaObject::invokeMethod(d, "clear");
        g_sim->control("DELETE", "/firmware");
        g_sim->control("POST", "/firmware", k.control);
        d->setProperty("updateMode", QStringLiteral("usb"));
        d->setProperty("pathToFile", package);
        QMetaObject::invokeMethod(d, "startUpload");
        ASSERT_TRUE(orvtest::waitFor([&] { return value("updateState") == "error"; }, 15000)) << value("updateState");
        EXPECT_EQ(text("errorText"), k.errorText);
    }
    // A file that went away before the upload: an error, not an endless upload.
    QMetaObject::invokeMethod(d, "clear");
    g_sim->control("DELETE", "/firmware");
    d->setProperty("updateMode", QStringLiteral("usb"));
    d->setProperty("pathToFile", dir.filePath("gone.deb"));
    QMetaObject::invokeMethod(d, "startUpload");
    // Read without waiting: with no file to send, the state must already be "error" when
    // startUpload returns.
    EXPECT_EQ(value("updateState"), "error");
    EXPECT_EQ(text("errorText"), "Error: Try again later.");
}

// The top panel opens one firmware dialog: its menu entry only for a Daros
// server, the opener's mode only while the dialog has none, the progress chip
// while an update runs; and it formats a USB device with the 2-s progress
// poll, never lowering the percent, ending in success or the device's message.
TEST_F(Components, TopPanelOpensTheFirmwareDialogAndFormatsUsbStorage)
{
    g_sim->control("DELETE", "/firmware");
    QQmlComponent c(engine.get());
    c.setData("import QtQuick\nimport \"qrc:/\"\nTopPanel { width: 1400; frame: QtObject {} }\n", QUrl(QStringLiteral("qrc:/session_top.qml")));
    std::unique_ptr<QObject> panel(c.create());
    ASSERT_TRUE(panel) << c.errorString().toStdString();
    QObject* p = panel.get();
    // The server type belongs to the shared data service, so its value is kept and put back at the
    // end of the test.
    const QString osType = ds()->property("serverOSType").toString();
    ds()->setProperty("serverOSType", QStringLiteral("Daros"));
    EXPECT_TRUE(p->property("isDarosServer").toBool());

    QObject* chip = p->findChild<QObject*>(QStringLiteral("firmwareProgressChip"));
    ASSERT_TRUE(chip);
    EXPECT_FALSE(chip->property("visible").toBool());
    QMetaObject::invokeMethod(p, "openFirmwareUpdate", Q_ARG(QVariant, QStringLiteral("usb")));
    QObject* loader = p->findChild<QObject*>(QStringLiteral("fwUpdateLoader"));
    ASSERT_TRUE(loader);
    QObject* d = loader->property("item").value<QObject*>();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->property("updateMode").toString(), "usb");
    // The state is set by hand, so the progress chip can be checked without a real upload.
    d->setProperty("updateState", QStringLiteral("uploading"));
    EXPECT_TRUE(chip->property("visible").toBool());
    // A second opening with another mode must neither change the running mode nor create a second
    // dialog, so the item is compared with the first one.
    QMetaObject::invokeMethod(p, "openFirmwareUpdate", Q_ARG(QVariant, QStringLiteral("web")));
    EXPECT_EQ(d->property("updateMode").toString(), "usb");
    EXPECT_EQ(loader->property("item").value<QObject*>(), d);
    QMetaObject::invokeMethod(d, "clear");
    EXPECT_FALSE(chip->property("visible").toBool());
    QMetaObject::invokeMethod(d, "close");

    // USB formatting: 30, then a lower 20 that is not shown, then 100.
    g_sim->control("POST", "/firmware", R"({"server": "nvr1", "usb_progress": [30, 20, 100]})");
    QMetaObject::invokeMethod(p, "formatUsbStorage", Q_ARG(QVariant, QStringLiteral("sdb")),
                              Q_ARG(QVariant, QStringLiteral("usb")), Q_ARG(QVariant, QStringLiteral("BACKUP")));
    QObject* usb = p->findChild<QObject*>(QStringLiteral("usbFormatLoader"))->property("item").value<QObject*>();
    ASSERT_TRUE(usb);
    QObject* timer = p->findChild<QObject*>(QStringLiteral("usbPollTimer"));
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->property("interval").toInt(), 2000);
    // The normal interval is checked first and then shortened, so the poll finishes well within
    // the wait.
    timer->setProperty("interval", 200);
    std::vector<int> seen;
    // Notes the progress whenever it differs from the last value noted. The device's 30, 20, 100
    // must be seen as 0, 30, 100, since the lower 20 leaves 30 in place.
    ASSERT_TRUE(orvtest::waitFor([&] {
        const int v = usb->property("progressValue").toInt();
        if (seen.empty() || seen.back() != v)
            seen.push_back(v);
        return usb->property("formatState").toString() == "success";
    }, 15000)) << usb->property("formatState").toString().toStdString();
    EXPECT_EQ(seen, (std::vector<int>{0, 30, 100}));
    const QJsonObject dev = firmwareDevice();
    EXPECT_EQ(dev.value("usb_formats").toArray().at(0).toObject(),
              (QJsonObject{{"dev_name", "sdb"}, {"dev_type", "usb"}, {"label", "BACKUP"}}));
    for (const QJsonValue& q : dev.value("usb_queries").toArray())
        EXPECT_EQ(q.toString(), "sdb1");
    EXPECT_FALSE(timer->property("running").toBool());

    // The device's message, or the generic text when it sends none.
    for (const auto& [control, message] : {
             // The first case fails during the poll, and its message must be kept exactly as sent,
             // tags included. The second fails at the start with a code but no message, which
             // leaves errorMessage empty.
             std::pair<const char*, const char*>{R"({"server": "nvr1", "usb_progress": [40], "usb_error": {"code": 5, "message": "<b>Disk busy</b>"}})", "<b>Disk busy</b>"},
             {R"({"server": "nvr1", "usb_init": {"code": 3}})", ""}}) {
        SCOPED_TRACE(control);
        g_sim->control("DELETE", "/firmware");
        g_sim->control("POST", "/firmware", control);
        QMetaObject::invokeMethod(p, "formatUsbStorage", Q_ARG(QVariant, QStringLiteral("sdc")),
                                  Q_ARG(QVariant, QStringLiteral("usb")), Q_ARG(QVariant, QStringLiteral("X")));
        ASSERT_TRUE(orvtest::waitFor([&] { return usb->property("formatState").toString() == "error"; }, 15000));
        EXPECT_EQ(usb->property("errorMessage").toString(), message);
        // The poll must stop on failure as well as on success, or it would go on asking about a
        // format that has ended.
        EXPECT_FALSE(timer->property("running").toBool());
    }
    QMetaObject::invokeMethod(usb, "confirm");
    ds()->setProperty("serverOSType", osType);
}

} // namespace

int main(int argc, char** argv)
{
    // The callback installs the server object host and registers the QML types, which the QML
    // sources in these tests need by the time they are loaded.
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim, [] {
        orv::registry::installServerObjectHost();
        orv::registry::registerQmlTypes();
    });
}
