// The shared feature components that read the session, over a real direct
// session on the simulator: the source filter lists the session's cameras
// and gives a view's cameras, the small seek bar paints what the timeline
// answers brought and holds the camera's timeline while it shows it, the
// intercom call list follows pushed SIP notices, and the talk panel opens
// exactly on the cameras whose right object grants audio; the sequential
// tour walks the session's existing views.
#include "appstate/globaldata.h"
#include "dataservice_testsupport.h"
#include "dataservice/zoltdataservice.h"
#include "registry/qmlregistry.h"
#include "registry/serverobjecthostwiring.h"
#include "serverautonomy/qardunsipinfo.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunview.h"
#include "settings/zoltsetting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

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
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4));
        ASSERT_TRUE(orvtest::waitFor([] { return ds()->viewDataReady() && ds()->emapDataReady(); }, 20000));
    }
    void SetUp() override
    {
        engine = std::make_unique<QQmlEngine>();
        engine->rootContext()->setContextProperty(QStringLiteral("dataService"), ds());
        engine->rootContext()->setContextProperty(QStringLiteral("globalData"), GlobalData::instance());
        engine->rootContext()->setContextProperty(QStringLiteral("setting"), ZoltSetting::instance());
        QObject::connect(engine.get(), &QQmlEngine::warnings, [this](const QList<QQmlError>& list) {
            for (const QQmlError& e : list)
                warnings << e.toString();
        });
    }
    void TearDown() override
    {
        for (QObject* o : made)
            delete o;
        engine.reset();
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    }
    // `body`: members the test reads through, added to the instance.
    QObject* make(const QString& type, const QVariantMap& props = {}, const QString& body = {})
    {
        QQmlComponent c(engine.get());
        c.setData(QStringLiteral("import QtQuick\nimport \"qrc:/component\"\n%1 { width: 400; height: 30\n%2\n}\n")
                      .arg(type, body)
                      .toUtf8(),
                  QUrl(QStringLiteral("qrc:/session_%1.qml").arg(type)));
        QObject* o = c.createWithInitialProperties(props);
        EXPECT_TRUE(o) << c.errorString().toStdString();
        if (o)
            made << o;
        return o;
    }
    static QVariant call(QObject* o, const char* method, const QVariant& a = {}, const QVariant& b = {})
    {
        QVariant r;
        bool ok = false;
        if (!a.isValid())
            ok = QMetaObject::invokeMethod(o, method, Q_RETURN_ARG(QVariant, r));
        else if (!b.isValid())
            ok = QMetaObject::invokeMethod(o, method, Q_RETURN_ARG(QVariant, r), Q_ARG(QVariant, a));
        else
            ok = QMetaObject::invokeMethod(o, method, Q_RETURN_ARG(QVariant, r), Q_ARG(QVariant, a), Q_ARG(QVariant, b));
        EXPECT_TRUE(ok) << method;
        return r;
    }
    std::unique_ptr<QQmlEngine> engine;
    QList<QObject*> made;
    QStringList warnings;
};

TEST_F(Components, SourceFilterListsTheSessionsCamerasAndAViewsCameras)
{
    QObject* menu = make(QStringLiteral("CheckMenu"), {},
                         QStringLiteral("function rowField(tab, name) { var r = rowsOf(tab), out = []\n"
                                        "  for (var i = 0; i < r.count; ++i) out.push(r.get(i)[name])\n"
                                        "  return out }"));
    ASSERT_TRUE(menu);
    QStringList names;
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
    QMetaObject::invokeMethod(menu, "setChecked", Q_ARG(QVariant, QStringLiteral("view")), Q_ARG(QVariant, 0),
                              Q_ARG(QVariant, true));
    QStringList expected = view->getChannelIDList();
    expected.removeDuplicates();
    expected.sort();
    QStringList got = menu->property("channelIDList").toStringList();
    got.sort();
    EXPECT_EQ(expected, got);
    EXPECT_EQ(QStringLiteral("View (1)"), menu->property("displayText").toString());
    if (!expected.isEmpty()) {
        EXPECT_EQ(QStringLiteral("&global_channel_id=") + menu->property("channelIDList").toStringList().join(','),
                  menu->property("queryString").toString());
    }
}

TEST_F(Components, SeekBarPaintsTheAnsweredSegmentsAndHoldsTheTimeline)
{
    QArdunChannel* entrance = channelNamed(QStringLiteral("Entrance"));
    ASSERT_TRUE(entrance);
    const qint64 from = 1700000000000, to = 1700007200000;
    QObject* bar = make(QStringLiteral("MiniTimelineSeekbar"),
                        {{QStringLiteral("channelID"), entrance->channelID()},
                         {QStringLiteral("startTimeMs"), double(from)},
                         {QStringLiteral("endTimeMs"), double(to)}},
                        QStringLiteral("function segmentCount() { return segments.length }"));
    ASSERT_TRUE(bar);
    EXPECT_TRUE(entrance->timelineVisible());
    ASSERT_TRUE(orvtest::waitFor([&] { return call(bar, "segmentCount").toInt() > 0; }, 10000));
    EXPECT_EQ(ds()->getTimelineSegments(entrance->channelID(), from, to).size(), call(bar, "segmentCount").toInt());
    made.removeAll(bar);
    delete bar;
    EXPECT_FALSE(entrance->timelineVisible());
}

TEST_F(Components, CallListFollowsPushedCallsAndMarksADroppedCamera)
{
    auto* sip = qobject_cast<QArdunSIPInfo*>(ds()->getSIPInfo());
    ASSERT_TRUE(sip);
    sip->clearAllSipNotify();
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
    EXPECT_TRUE(name.endsWith(ch->channelName())) << name.toStdString();
    QMetaObject::invokeMethod(list, "channelDisconnected", Q_ARG(QVariant, ch->channelID()));
    EXPECT_EQ(int(QArdunSIPObj::SIP_MISSING), sip->getSipObj(QStringLiteral("N-UI"))->status());
    EXPECT_FALSE(list->property("ringing").toBool());
    EXPECT_FALSE(list->property("message").toString().isEmpty());
    sip->clearAllSipNotify();
    ASSERT_TRUE(orvtest::waitFor([&] { return call(list, "callCount").toInt() == 0; }, 10000));
}

TEST_F(Components, TalkPanelOpensOnACameraWithTheAudioRight)
{
    QObject* panel = make(QStringLiteral("TwoWayTalkPanel"));
    ASSERT_TRUE(panel);
    QObject owner;
    for (QArdunChannel* ch : ds()->channelTable()) {
        QArdunChannelRight* right = ds()->accessright()->getArdunChannelRight(ch->channelID());
        QMetaObject::invokeMethod(panel, "open", Q_ARG(QVariant, QVariant::fromValue(&owner)),
                                  Q_ARG(QVariant, ch->channelID()));
        EXPECT_EQ(right && right->audioRight(), panel->property("visible").toBool()) << ch->channelName().toStdString();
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
    ds()->setupSequentialViewList({views[0], QStringLiteral("deleted-view"), views[1]});
    QObject* button = make(QStringLiteral("SequentialButton"));
    ASSERT_TRUE(button);
    QSignalSpy loads(button, SIGNAL(loadSequentialView(QString, QString)));
    // The longest interval: the steps below are the test's own.
    QMetaObject::invokeMethod(button, "setIntervalSeconds", Q_ARG(QVariant, 150));
    QMetaObject::invokeMethod(button, "start");
    ASSERT_EQ(1, loads.count());
    EXPECT_EQ(views[0], loads.at(0).at(0).toString());
    EXPECT_EQ(views[1], loads.at(0).at(1).toString());
    EXPECT_EQ((QStringList{views[0], views[1]}), ds()->sequentialViewList());
    QMetaObject::invokeMethod(button, "step");
    ASSERT_EQ(2, loads.count());
    EXPECT_EQ(views[1], loads.at(1).at(0).toString());
    QMetaObject::invokeMethod(button, "stop");

    ds()->setupSequentialViewList({QStringLiteral("deleted-view")});
    QMetaObject::invokeMethod(button, "start");
    EXPECT_EQ(2, loads.count());
    EXPECT_FALSE(button->property("checked").toBool());
    EXPECT_EQ(QStringLiteral("No view can be found for the sequential mode."), button->property("message").toString());
    ds()->setupSequentialViewList({});
}

// The firmware dialog against the simulator's Daros device API with the
// session as its bearer token: the online update from the version check
// through download, installation and the restart question to "rebooting",
// and a device result in the error view.
TEST_F(Components, FirmwareDialogRunsTheOnlineUpdateWithTheDevice)
{
    g_sim->control("DELETE", "/firmware");
    QQmlComponent c(engine.get());
    c.setData("import QtQuick\nimport \"qrc:/dialog\"\nFWUpdateDialog { pollInterval: 300; installDelay: 100 }\n",
              QUrl(QStringLiteral("qrc:/session_fw.qml")));
    std::unique_ptr<QObject> dialog(c.create());
    ASSERT_TRUE(dialog) << c.errorString().toStdString();
    QObject* d = dialog.get();
    const auto value = [d](const char* name) { return d->property(name).toString().toStdString(); };
    const auto text = [d](const char* name) {
        QObject* o = d->findChild<QObject*>(QLatin1String(name));
        return o ? o->property("text").toString().toStdString() : std::string("(missing)");
    };
    d->setProperty("updateMode", QStringLiteral("web"));
    ASSERT_TRUE(orvtest::waitFor([&] { return value("updateState") == "upgradable"; }, 15000)) << value("updateState");
    EXPECT_EQ(value("latestVersion"), "1.1.0");
    EXPECT_EQ(text("currentVersionText"), "Current version:1.0.0");
    EXPECT_EQ(value("view"), "upgradable");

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
    for (const QJsonValue& r : fw.value("log").toArray())
        if (paths.isEmpty() || paths.last() != r.toObject().value("path").toString())
            paths << r.toObject().value("path").toString();
    EXPECT_EQ(paths, (QStringList{"system/firmware/check", "system/download/firmware", "system/firmware/status",
                                  "system/firmware/update", "system/firmware/status", "system/power/reboot"}));
    for (const QJsonValue& r : fw.value("log").toArray())
        if (r.toObject().value("path").toString() == "system/firmware/update")
            EXPECT_EQ(r.toObject().value("auto_reboot").toString(), "0");

    // A device result: the error view with its text; OK clears the dialog.
    QMetaObject::invokeMethod(d, "clear");
    g_sim->control("DELETE", "/firmware");
    g_sim->control("POST", "/firmware", R"({"server": "nvr1", "update_result": 3, "step": 100})");
    d->setProperty("updateMode", QStringLiteral("web"));
    ASSERT_TRUE(orvtest::waitFor([&] { return value("updateState") == "upgradable"; }, 15000)) << value("updateState");
    QMetaObject::invokeMethod(d, "startInstall", Q_ARG(QVariant, false));
    ASSERT_TRUE(orvtest::waitFor(
        [] { return g_sim->control("GET", "/firmware").find("system/firmware/update") != std::string::npos; }, 15000));
    d->setProperty("updateState", QStringLiteral("updating"));
    ASSERT_TRUE(orvtest::waitFor([&] { return value("updateState") == "error"; }, 15000)) << value("updateState");
    EXPECT_EQ(text("errorText"), "Error: The file format is invalid. (Error code: 3)");
}

} // namespace

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim, [] {
        orv::registry::installServerObjectHost();
        orv::registry::registerQmlTypes();
    });
}
