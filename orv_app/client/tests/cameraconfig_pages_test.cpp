// The camera configuration pages offscreen, on the data service signed in to
// the simulator's demo server. The addition wizard (AddCameraPopup.qml with
// its pages): the scan's rounds merged without repeats, the advanced search,
// step 2 refilled only when the selection changed, required fields, the row
// tests and the batch edit, the Add request and its outcomes (a failure
// keeps every row, the operator's Cancel closes), and the credentials kept
// out of the logs. Camera editing (EditCameraPopup.qml): the connection test
// with the live preview or the test image, Apply's outcomes, and the
// schedule editor it hosts.
#undef QT_WIDGETS_LIB
#include "panel_testsupport.h"
#include "serverconfig_testsupport.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrlQuery>

namespace {

using namespace paneltest;
using orvtest::evalIn;

QJsonObject camConfig() { return cfgtest::cameraConfig(*g_sim); }

void control(const QJsonObject& body) { cfgtest::controlCameraConfig(*g_sim, body); }

QJsonArray requestsOf(const QString& path)
{
    return cfgtest::recorded(*g_sim, "nvr1", path, "/camera-config");
}

// The query of a recorded request as decoded pairs.
QUrlQuery queryOf(const QJsonValue& request)
{
    return QUrlQuery(request.toObject().value("query").toString());
}

// The last set_settings form the simulator received, decoded.
QMap<QString, QString> lastSetSettings() { return cfgtest::lastSetSettings(requestsOf("/apis/recording_settings.cgi")); }

// Sets the text of the field of that object name inside a dialog.
void setText(QObject* dialog, const char* name, const QString& text)
{
    QObject* field = dialog ? dialog->findChild<QObject*>(QLatin1String(name)) : nullptr;
    ASSERT_NE(field, nullptr) << name;
    field->setProperty("text", text);
}

class AddWizard : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        g_program.engine()->setNetworkAccessManagerFactory(ds()->networkAccessManagerFactory());
    }
    void SetUp() override
    {
        for (const char* group : {"/camera-config", "/faults"})
            g_sim->control("DELETE", group);
        QQmlComponent component(g_program.engine());
        component.setData("import QtQuick\nimport QtQuick.Window\n"
                          "Window { width: 400; height: 300; visible: true\n"
                          "  property alias item: it\n  property var events: []\n"
                          "  function note(e) { var l = events.slice(); l.push(e); events = l }\n"
                          "  AddCameraPopup { id: it; scanRoundInterval: 40; totalCameraNum: 4\n"
                          "    onAddCameraSuccess: function(n) { note('success:' + n) }\n"
                          "    onAddCameraError: function(c, s) { note('error:' + c + ':' + s) } } }",
                          QUrl(QStringLiteral("qrc:/cameraconfig_pages_test.qml")));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        wizard = window->property("item").value<QObject*>();
        ASSERT_NE(wizard, nullptr);
    }
    void TearDown() override
    {
        if (wizard)
            eval("close()");
        window.reset();
        g_sim->control("DELETE", "/faults");
    }
    QVariant eval(const QString& e) { return evalIn(wizard, e); }
    QString text(const QString& e) { return eval(e).toString(); }
    QStringList events() { return evalIn(window.get(), "events").toStringList(); }
    bool scanFinished(int ms = 10000)
    {
        return orvtest::waitFor([&] { return eval("selectCamerasPage.finished").toBool(); }, ms);
    }
    // Shows the wizard and waits for its ten scan rounds and the catalogue.
    void showAndScan()
    {
        eval("show()");
        ASSERT_TRUE(scanFinished());
        ASSERT_TRUE(orvtest::waitFor([&] { return eval("cameraInfoList !== null").toBool(); }));
        // The last round's reply may still be on its way.
        ASSERT_TRUE(orvtest::waitFor([&] { return eval("selectCamerasPage.foundList.length").toInt() == 3; }))
            << text("JSON.stringify(selectCamerasPage.foundList)").toStdString();
    }
    // From step 2 through the settings page, once it has the server's
    // settings record, to the summary.
    void toSummary()
    {
        ASSERT_EQ(text("stepStatus"), "editCamera");
        eval("next()");
        ASSERT_EQ(text("stepStatus"), "configCamera") << events().join(' ').toStdString();
        ASSERT_TRUE(orvtest::waitFor([&] { return eval("!checking && !!configCameraPage.cameraSettingOption").toBool(); }, 20000))
            << events().join(' ').toStdString();
        eval("next()");
        ASSERT_EQ(text("stepStatus"), "reviewCamera");
    }
    // Ticks the found cameras at those addresses.
    void select(const QStringList& addresses)
    {
        for (const QString& a : addresses)
            eval(QStringLiteral("selectCamerasPage.toggleFound(selectCamerasPage.foundList.findIndex("
                                "function(c) { return c.address === '%1' }))").arg(a));
    }
    std::unique_ptr<QQuickWindow> window;
    QObject* wizard = nullptr;
};

} // namespace

// Ten rounds, each repeating what the earlier ones found: every camera once
// per model and address, the same model at two addresses twice, a camera
// without a model identifier left out and one without a port given port 0.
TEST_F(AddWizard, ScanRoundsMergeWithoutRepeats)
{
    ASSERT_NO_FATAL_FAILURE(showAndScan());
    // The tenth round's request leaves as the page counts it finished; the
    // simulator records it once it arrives.
    orvtest::waitFor([&] { return requestsOf("/apis/get_msas_list.cgi").size() >= 10; });
    EXPECT_EQ(requestsOf("/apis/get_msas_list.cgi").size(), 10);
    for (const QJsonValue& r : requestsOf("/apis/get_msas_list.cgi"))
        EXPECT_EQ(queryOf(r).queryItemValue("sub_function"), "Start_basic");
    EXPECT_EQ(text("selectCamerasPage.foundList.map(function(c) { return c.model + '@' + c.address + ':' + c.port }).join()"),
              "SC Dome 4MP@192.168.50.21:80,SC Dome 4MP@192.168.50.22:80,ONVIF Profile S+T Cameras@192.168.50.30:0")
        << "sorted by model, Z to A";
    EXPECT_EQ(text("selectCamerasPage.scanButtonText"), "Refresh");
    orvtest::pump(200);
    EXPECT_EQ(requestsOf("/apis/get_msas_list.cgi").size(), 10) << "no eleventh round";

    // A brand click sorts A to Z, the second click Z to A.
    eval("selectCamerasPage.sortBy('brand')");
    EXPECT_EQ(text("selectCamerasPage.foundList[0].vender"), "ONVIF");
    eval("selectCamerasPage.sortBy('brand')");
    EXPECT_EQ(text("selectCamerasPage.foundList[0].vender"), "SimCam");

    // Refresh starts a new scan; Pause stops the rounds, Search camera resumes.
    eval("selectCamerasPage.roundInterval = 100000; selectCamerasPage.pressScanButton()");
    EXPECT_EQ(eval("selectCamerasPage.rounds").toInt(), 1);
    EXPECT_EQ(text("selectCamerasPage.scanButtonText"), "Pause");
    eval("selectCamerasPage.pressScanButton()");
    EXPECT_EQ(text("selectCamerasPage.scanButtonText"), "Search camera");
    eval("selectCamerasPage.pressScanButton()");
    EXPECT_EQ(eval("selectCamerasPage.rounds").toInt(), 2);
}

// The advanced search scans the other network with its range, account and
// password (intact with "&"); back to the basic scan when it is unticked.
TEST_F(AddWizard, AdvancedSearchScansTheOtherNetwork)
{
    ASSERT_NO_FATAL_FAILURE(showAndScan());
    QObject* popup = eval("selectCamerasPage.scanConfigPopup").value<QObject*>();
    ASSERT_NE(popup, nullptr);
    evalIn(popup, "open(null)");
    EXPECT_TRUE(evalIn(popup, "canApply").toBool());
    evalIn(popup, "open({start: '10.20.0.1', end: '', account: '', password: '', port: ''})");
    EXPECT_FALSE(evalIn(popup, "canApply").toBool()) << "no end address yet";
    setText(popup, "endIpField", "10.20.0.9");
    setText(popup, "usernameField", "far");
    setText(popup, "passwordField", "far&pw");
    ASSERT_TRUE(evalIn(popup, "canApply").toBool());
    const int before = requestsOf("/apis/get_msas_list.cgi").size();
    evalIn(popup, "apply()");
    ASSERT_TRUE(scanFinished());
    ASSERT_TRUE(orvtest::waitFor([&] { return eval("selectCamerasPage.foundList.length").toInt() == 1; }));
    EXPECT_EQ(text("selectCamerasPage.foundList[0].address"), "10.20.0.5");
    const QJsonArray rounds = requestsOf("/apis/get_msas_list.cgi");
    ASSERT_GT(rounds.size(), before);
    const QUrlQuery q = queryOf(rounds.last());
    EXPECT_EQ(q.queryItemValue("sub_function"), "Start_basic_advanced");
    EXPECT_EQ(q.queryItemValue("ip_start"), "10.20.0.1");
    EXPECT_EQ(q.queryItemValue("password", QUrl::FullyDecoded), "far&pw");
    evalIn(popup, "open(null); apply()");
    ASSERT_TRUE(scanFinished());
    const auto lastScan = [&] { return queryOf(requestsOf("/apis/get_msas_list.cgi").last()).queryItemValue("sub_function"); };
    orvtest::waitFor([&] { return lastScan() == "Start_basic"; });
    EXPECT_EQ(lastScan(), "Start_basic");
}

// Step 2 is filled from the selection; going back and forward with the same
// selection keeps a manual row and edits, a changed selection refills it.
// Required fields block Next with -10.
TEST_F(AddWizard, StepTwoFollowsTheSelectionAndChecksRequiredFields)
{
    ASSERT_NO_FATAL_FAILURE(showAndScan());
    select({"192.168.50.21", "192.168.50.30"});
    eval("next()");
    ASSERT_EQ(text("stepStatus"), "editCamera");
    EXPECT_EQ(text("cameras.map(function(c) { return c.umsid + '@' + c.address + ':' + c.port + ':' + c.rtspPort + ':' + c.account }).join()"),
              "00000051000000A1@192.168.50.21:80:554:,0000002C0000000B@192.168.50.30:0:554:")
        << "sorted by brand, Z to A";
    eval("addManually()");
    EXPECT_EQ(text("cameras[2].vender + '|' + cameras[2].umsid + '|' + cameras[2].httpsPort"), "ONVIF|0000002C0000000B|443");

    struct Case {
        const char* change;
        bool blocks;
    } const cases[] = {
        {"setField(0, 'account', 'admin'); setField(1, 'account', 'root'); setField(1, 'port', '80');"
         "setField(2, 'address', '10.0.0.9'); setField(2, 'account', 'a')", false},
        {"setField(1, 'port', '0')", true},
        {"setField(1, 'port', '80'); setField(2, 'account', '   ')", true},
        {"setField(2, 'account', 'a'); setField(0, 'address', ' ')", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        eval(c.change);
        window->setProperty("events", QVariantList());
        eval("next()");
        if (c.blocks) {
            EXPECT_EQ(events(), QStringList{"error:-10:0"});
            EXPECT_EQ(text("stepStatus"), "editCamera");
        } else {
            EXPECT_TRUE(events().isEmpty()) << events().join(' ').toStdString();
            EXPECT_EQ(text("stepStatus"), "configCamera");
            eval("back()");
        }
    }
    // Step 1 shown again scans anew; the same cameras selected again keep
    // step 2 as it was, another selection refills it.
    eval("setField(0, 'address', '192.168.50.21')");
    eval("back()");
    ASSERT_EQ(text("stepStatus"), "selectCamera");
    ASSERT_TRUE(scanFinished());
    ASSERT_TRUE(orvtest::waitFor([&] { return eval("selectCamerasPage.foundList.length").toInt() == 3; }));
    EXPECT_EQ(eval("selectCamerasPage.selectedList.length").toInt(), 0);
    select({"192.168.50.30", "192.168.50.21"});
    eval("next()");
    EXPECT_EQ(eval("cameras.length").toInt(), 3) << "the same selection keeps the manual row";
    EXPECT_EQ(text("cameras.filter(function(c) { return c.address === '10.0.0.9' }).length"), "1");
    eval("back()");
    ASSERT_TRUE(scanFinished());
    ASSERT_TRUE(orvtest::waitFor([&] { return eval("selectCamerasPage.foundList.length").toInt() == 3; }));
    select({"192.168.50.22"});
    eval("next()");
    EXPECT_EQ(text("cameras.map(function(c) { return c.address }).join()"), "192.168.50.22") << "refilled";
}

// A row's test: 0 when the camera takes the credentials, the server's code
// when it refuses them, -3 without an address (nothing sent), -4 without a
// usable reply.
TEST_F(AddWizard, RowTestsGiveTheServersCodeOrTheirOwn)
{
    ASSERT_NO_FATAL_FAILURE(showAndScan());
    select({"192.168.50.21", "192.168.50.22"});
    eval("next()");
    eval("addManually()");
    eval("editCameraPage.update(0, {account: 'admin', password: 'Cam&=pw1'});"
         "editCameraPage.update(1, {account: 'admin', password: 'wrong'})");
    auto test = [&](int row) {
        eval(QStringLiteral("editCameraPage.testRow(%1)").arg(row));
        EXPECT_TRUE(orvtest::waitFor([&] { return eval(QStringLiteral("cameras[%1].tested && !cameras[%1].testing").arg(row)).toBool(); }));
        return eval(QStringLiteral("cameras[%1].testResult").arg(row)).toInt();
    };
    EXPECT_EQ(test(0), 0);
    EXPECT_EQ(test(1), -2);
    const int sent = requestsOf("/apis/ipcam_test.cgi").size();
    EXPECT_EQ(test(2), -3);
    EXPECT_EQ(requestsOf("/apis/ipcam_test.cgi").size(), sent) << "no request without an address";
    const QUrlQuery q = queryOf(requestsOf("/apis/ipcam_test.cgi").first());
    EXPECT_EQ(q.queryItemValue("ipcam_password", QUrl::FullyDecoded), "Cam&=pw1");
    EXPECT_EQ(q.queryItemValue("nvr_channel_id"), "1");
    // A page that is no number, and a "0" under an error status.
    for (const QJsonObject& rule : {QJsonObject{{"kind", "status"}, {"status", 200}, {"body", "<html>busy</html>"}},
                                    QJsonObject{{"kind", "status"}, {"status", 500}, {"body", "0"}}}) {
        QJsonObject r = rule;
        r.insert("path", "/orvpro/apis/ipcam_test.cgi");
        r.insert("count", 1);
        g_sim->control("POST", "/faults", QJsonDocument(r).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(test(0), -4) << rule.value("status").toInt();
    }
    EXPECT_EQ(test(0), 0) << "the mark follows the latest test";
}

// Batch edit: the values go into every selected row (an empty password
// empties it; brand and model only when both were given), every selected
// row is tested, and the popup closes when the last test settles.
TEST_F(AddWizard, BatchEditWritesTheSelectedRowsAndTestsThem)
{
    ASSERT_NO_FATAL_FAILURE(showAndScan());
    select({"192.168.50.21", "192.168.50.22", "192.168.50.30"});
    eval("next()");
    eval("editCameraPage.update(0, {password: 'old'}); editCameraPage.update(2, {selected: false, account: 'keep'})");
    QObject* popup = eval("batchEditPopup").value<QObject*>();
    ASSERT_NE(popup, nullptr);
    eval("editCameraPage.batchEditRequested(editCameraPage.selectedCount)");
    EXPECT_EQ(popup->property("title").toString(), "Batch Edit (2)");
    EXPECT_TRUE(popup->property("visible").toBool());
    setText(popup, "batchPort", "80");
    setText(popup, "batchAccount", "admin");
    setText(popup, "batchPassword", "");
    evalIn(popup, "apply()");
    EXPECT_TRUE(popup->property("loading").toBool());
    ASSERT_TRUE(orvtest::waitFor([&] { return !popup->property("visible").toBool(); }));
    EXPECT_FALSE(popup->property("loading").toBool());
    EXPECT_EQ(text("cameras.map(function(c) { return c.vender + ':' + c.account + ':' + c.password + ':' + c.tested + ':' + c.testResult }).join()"),
              "SimCam:admin::true:-2,SimCam:admin::true:-2,ONVIF:keep::false:-1");
    EXPECT_TRUE(orvtest::waitFor([&] { return eval("shown").toBool(); })) << "the wizard is shown again";

    // Brand and model given: they replace each selected row's, the model
    // identifier becoming its umsid.
    eval("editCameraPage.batchEditRequested(editCameraPage.selectedCount)");
    evalIn(popup, "brandText = 'ONVIF'; modelValue = '0000002C0000000B'");
    popup->findChild<QObject*>("batchBrand")->setProperty("editText", "ONVIF");
    setText(popup, "batchPort", "8080");
    setText(popup, "batchAccount", "x");
    setText(popup, "batchPassword", "y");
    evalIn(popup, "apply()");
    ASSERT_TRUE(orvtest::waitFor([&] { return !popup->property("visible").toBool(); }));
    EXPECT_EQ(text("cameras.filter(function(c) { return c.selected }).map(function(c) { return c.vender + ':' + c.umsid + ':' + c.port }).join()"),
              "ONVIF:0000002C0000000B:8080,ONVIF:0000002C0000000B:8080");
}

// Add: three cameras in one request; the server's refusal, a reply that is
// not JSON and a time-out keep the wizard on its summary with every row;
// success closes it and the cameras reach the camera model; the operator's
// Cancel aborts, closes and reports -3.
TEST_F(AddWizard, AddSendsAllCamerasAndAFailureKeepsEveryRow)
{
    ASSERT_NO_FATAL_FAILURE(showAndScan());
    select({"192.168.50.21", "192.168.50.22", "192.168.50.30"});
    eval("next()");
    eval("for (var i = 0; i < cameras.length; ++i) editCameraPage.update(i, {camName: 'Cam ' + i, port: 80,"
         " account: 'admin', password: 'Planted&Secret' + i})");
    ASSERT_NO_FATAL_FAILURE(toSummary());
    EXPECT_EQ(text("reviewCameraPage.unverified + '/' + reviewCameraPage.verified + '/' + reviewCameraPage.totalCameraNum"), "3/0/4");

    struct Failure {
        QJsonObject control;
        const char* event;
    } const failures[] = {
        {{{"refuse", QJsonObject{{"error_code", 5}}}}, "error:1:5"},
        {{{"refuse", QJsonValue()}, {"garbage", true}}, "error:-8:0"},
        {{{"garbage", false}, {"status", 503}}, "error:-2:503"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.event);
        control(f.control);
        window->setProperty("events", QVariantList());
        eval("add()");
        ASSERT_TRUE(orvtest::waitFor([&] { return !events().isEmpty(); }));
        EXPECT_EQ(events(), QStringList{f.event});
        orvtest::pump(100); // a close would have shown by now
        EXPECT_TRUE(eval("shown").toBool());
        EXPECT_EQ(text("stepStatus"), "reviewCamera");
        EXPECT_EQ(eval("cameras.length").toInt(), 3);
        EXPECT_FALSE(eval("adding").toBool());
    }
    control({{"status", 200}});
    // The time-out: 90 000 ms and 15 000 ms per camera, shortened here.
    control({{"add_delay_ms", 1500}});
    eval("baseTimeout = 300; perCameraTimeout = 0");
    window->setProperty("events", QVariantList());
    eval("add()");
    ASSERT_TRUE(orvtest::waitFor([&] { return !events().isEmpty(); }));
    EXPECT_EQ(events(), QStringList{"error:-1:0"});
    orvtest::pump(100); // a close would have shown by now
    EXPECT_TRUE(eval("shown").toBool());
    orvtest::pump(1600); // the server finishes that add
    const int addedBefore = camConfig().value("added").toArray().size();

    // Cancel while adding: the request is aborted and the wizard closes.
    eval("baseTimeout = 90000; perCameraTimeout = 15000");
    window->setProperty("events", QVariantList());
    eval("add()");
    ASSERT_TRUE(eval("adding").toBool());
    eval("close()");
    ASSERT_TRUE(orvtest::waitFor([&] { return !events().isEmpty(); }));
    EXPECT_EQ(events(), QStringList{"error:-3:0"});
    EXPECT_TRUE(orvtest::waitFor([&] { return !eval("shown").toBool(); }));
    orvtest::pump(1600);

    // Success: one request with the three cameras, and the wizard closes.
    control({{"add_delay_ms", 0}});
    const int before = camConfig().value("added").toArray().size();
    ASSERT_NO_FATAL_FAILURE(showAndScan());
    select({"192.168.50.21", "192.168.50.22", "192.168.50.30"});
    eval("next()");
    eval("for (var i = 0; i < cameras.length; ++i) editCameraPage.update(i, {camName: 'Cam ' + i, port: 80,"
         " account: 'admin', password: 'Planted&Secret' + i})");
    ASSERT_NO_FATAL_FAILURE(toSummary());
    window->setProperty("events", QVariantList());
    eval("add()");
    ASSERT_TRUE(orvtest::waitFor([&] { return !events().isEmpty(); }));
    EXPECT_EQ(events(), QStringList{"success:3"});
    EXPECT_TRUE(orvtest::waitFor([&] { return !eval("shown").toBool(); }));
    const QJsonArray added = camConfig().value("added").toArray();
    ASSERT_EQ(added.size(), before + 3) << addedBefore;
    QStringList got;
    for (int i = before; i < added.size(); ++i)
        got << added[i]["name"].toString() + "@" + added[i]["ip"].toString() + ":" + added[i]["password"].toString();
    got.sort();
    EXPECT_EQ(got, (QStringList{"Cam 0@192.168.50.21:Planted&Secret0", "Cam 1@192.168.50.22:Planted&Secret1",
                                "Cam 2@192.168.50.30:Planted&Secret2"}));
    // The server announces them: they reach the camera model.
    const QString names = QStringLiteral(
        "(function() { var m = dataService.cameraModel; var n = [];"
        " for (var i = 0; i < m.rowCount(); ++i) n.push(m.data(i).channelName); return '|' + n.join('|') + '|' })()");
    EXPECT_TRUE(orvtest::waitFor([&] {
        const QString shown = text(names);
        return shown.contains("|Cam 0|") && shown.contains("|Cam 1|") && shown.contains("|Cam 2|");
    }, 15000)) << text(names).toStdString();
}

// Step 3's "View details" opens the schedule editor over the wizard: a
// saved schedule is selected on the settings page's reload and named on the
// summary, a taken name reports -6 with the server's code and keeps the
// editor open.
TEST_F(AddWizard, StepThreeHostsTheScheduleEditor)
{
    ASSERT_NO_FATAL_FAILURE(showAndScan());
    select({"192.168.50.21"});
    eval("next()");
    eval("editCameraPage.update(0, {camName: 'Cam 0', port: 80, account: 'admin', password: 'x'})");
    eval("next()");
    ASSERT_EQ(text("stepStatus"), "configCamera") << events().join(' ').toStdString();
    ASSERT_TRUE(orvtest::waitFor([&] { return eval("!checking && !!configCameraPage.cameraSettingOption").toBool(); }, 20000));
    QObject* editor = eval("scheduleEditor").value<QObject*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_FALSE(editor->property("visible").toBool());
    eval("configCameraPage.viewScheduleDetails('recording')");
    ASSERT_TRUE(editor->property("visible").toBool()) << "the page's View details opens the editor";
    EXPECT_EQ(editor->property("autonomyGUID").toString(), text("autonomyGUID"));
    QObject* dimming = wizard->findChild<QObject*>(QStringLiteral("scheduleDimming"));
    ASSERT_NE(dimming, nullptr);
    EXPECT_TRUE(dimming->property("visible").toBool());
    ASSERT_TRUE(orvtest::waitFor([&] { return !editor->property("loading").toBool(); }, 20000));
    QObject* name = orvtest::itemInTree(qobject_cast<QQuickItem*>(editor), "scheduleNameField");
    ASSERT_NE(name, nullptr);
    evalIn(editor, "choose(-1)");
    name->setProperty("text", "Wizard nights");
    evalIn(editor, "apply()");
    ASSERT_TRUE(orvtest::waitFor([&] { return !editor->property("visible").toBool(); }, 15000)) << events().join(' ').toStdString();
    EXPECT_FALSE(dimming->property("visible").toBool());
    // The page reloads with the new schedule selected and recording on.
    ASSERT_TRUE(orvtest::waitFor([&] {
        return eval("!configCameraPage.isQueryData && !!configCameraPage.cameraSettingOption").toBool();
    }, 20000));
    const QString guid = text("configCameraPage.cameraSettingOption.recording_time_profile_index");
    EXPECT_EQ(guid.size(), 32) << guid.toStdString();
    EXPECT_EQ(text("configCameraPage.recordingScheduleList[configCameraPage.recordingScheduleIndex].text"), "Wizard nights");
    EXPECT_TRUE(events().isEmpty()) << events().join(' ').toStdString();

    // The summary names both chosen schedules: the saved one, and a built-in
    // one (not the list's first entry) under its translated name.
    const int workdays = eval("configCameraPage.snapshotScheduleList.findIndex(function(s) {"
                              " return s.value === 'C3015293E2D046C1FA4858AC66C3922F' })").toInt();
    ASSERT_GT(workdays, 0) << text("JSON.stringify(configCameraPage.snapshotScheduleList)").toStdString();
    eval(QStringLiteral("configCameraPage.chooseSnapshotSchedule(%1)").arg(workdays));
    eval("next()");
    ASSERT_EQ(text("stepStatus"), "reviewCamera");
    struct Row {
        const char* name;
        const char* shown;
    } const rows[] = {{"recordingScheduleText", "Recording schedule: Wizard nights"},
                      {"snapshotScheduleText", "Snapshot schedule: Workdays"}};
    for (const Row& r : rows) {
        QObject* row = orvtest::itemInTree(qobject_cast<QQuickItem*>(eval("reviewCameraPage").value<QObject*>()), r.name);
        ASSERT_NE(row, nullptr) << r.name;
        EXPECT_EQ(row->property("text").toString(), r.shown);
    }
    eval("back()");
    ASSERT_EQ(text("stepStatus"), "configCamera");

    eval("configCameraPage.viewScheduleDetails('recording')");
    ASSERT_TRUE(orvtest::waitFor([&] { return !editor->property("loading").toBool(); }, 20000));
    evalIn(editor, "choose(-1)");
    name->setProperty("text", "Wizard nights");
    evalIn(editor, "apply()");
    ASSERT_TRUE(orvtest::waitFor([&] { return !events().isEmpty(); }, 15000));
    EXPECT_EQ(events(), QStringList{QStringLiteral("error:-6:%1").arg(int(0x94057503u))});
    EXPECT_TRUE(editor->property("visible").toBool()) << "kept open for another name";
    EXPECT_EQ(text("stepStatus"), "configCamera");
    // Closing the wizard closes the editor with it.
    eval("close()");
    EXPECT_FALSE(editor->property("visible").toBool());
}

// The camera, scan and session secrets the wizard sends stay out of the
// network log and the debug output.
TEST_F(AddWizard, PlantedPasswordsStayOutOfTheLogs)
{
    // The dump logs go to one folder for the whole program: switched on once
    // per session box (a second switch to another folder in the same process
    // is not followed; a new sign-in brings a new box).
    static QTemporaryDir logs;
    static const void* loggingBox = nullptr;
    ASSERT_TRUE(logs.isValid());
    if (loggingBox != ds()->federateBox()) {
        ASSERT_EQ(ds()->federateBox()->SetDumpLogPath(1, 1, logs.path().toStdWString(), true), 0u);
        loggingBox = ds()->federateBox();
    }
    const QStringList debug = orvtest::captureLog([&] {
        ASSERT_NO_FATAL_FAILURE(showAndScan());
        QObject* popup = eval("selectCamerasPage.scanConfigPopup").value<QObject*>();
        ASSERT_NE(popup, nullptr);
        evalIn(popup, "open({start: '10.20.0.1', end: '10.20.0.9', account: 'far', password: 'ScanPlanted&1', port: ''});"
                      "apply()");
        ASSERT_TRUE(scanFinished());
        evalIn(popup, "open(null); apply()");
        ASSERT_TRUE(scanFinished());
        ASSERT_TRUE(orvtest::waitFor([&] { return eval("selectCamerasPage.foundList.length").toInt() == 3; }));
        select({"192.168.50.21"});
        eval("next()");
        eval("editCameraPage.update(0, {camName: 'Logged', account: 'admin', password: 'CamPlanted&2'});"
             "editCameraPage.testRow(0)");
        ASSERT_TRUE(orvtest::waitFor([&] { return eval("cameras[0].tested").toBool(); }));
        window->setProperty("events", QVariantList());
        ASSERT_NO_FATAL_FAILURE(toSummary());
        eval("configCameraPage.cameraSettingOption = Object.assign({}, configCameraPage.cameraSettingOption,"
             " {save_mode: 'remote', remote_ip: '10.9.9.9', remote_share: 's', remote_folder: 'f',"
             " remote_account: 'ra', remote_password: 'RemotePlanted&3'}); add()");
        ASSERT_TRUE(orvtest::waitFor([&] { return !events().isEmpty(); }));
    });
    EXPECT_EQ(lastSetSettings().value("remote_password"), "RemotePlanted&3") << "sent, not logged";
    const QString network = cfgtest::settledLogs(logs.path());
    EXPECT_TRUE(network.contains("[RECV] recording_settings.cgi set_settings")) << network.toStdString();
    EXPECT_TRUE(network.contains("[SEND] ") && network.contains("ipcam_test.cgi")) << network.toStdString();
    const QString all = network + debug.join('\n');
    for (const QString& secret : {QStringLiteral("ScanPlanted"), QStringLiteral("CamPlanted"),
                                  QStringLiteral("RemotePlanted"), ds()->getSessionId()}) {
        EXPECT_FALSE(all.contains(secret)) << secret.toStdString();
        EXPECT_FALSE(all.contains(QString::fromUtf8(QUrl::toPercentEncoding(secret)))) << secret.toStdString();
    }
}

// ---- camera editing ----

class EditPopup : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        g_program.engine()->setNetworkAccessManagerFactory(ds()->networkAccessManagerFactory());
    }
    void SetUp() override
    {
        for (const char* group : {"/camera-config", "/faults", "/config-rest"})
            g_sim->control("DELETE", group);
        QQmlComponent component(g_program.engine());
        component.setData("import QtQuick\nimport QtQuick.Window\n"
                          "Window { width: 1000; height: 700; visible: true\n"
                          "  property alias item: it\n  property var events: []\n"
                          "  function note(e) { var l = events.slice(); l.push(e); events = l }\n"
                          "  EditCameraPopup { id: it\n"
                          "    onEditCameraFinished: note('finished')\n"
                          "    onEditCameraError: function(c, s) { note('error:' + c + ':' + s) } } }",
                          QUrl(QStringLiteral("qrc:/cameraconfig_edit_test.qml")));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        popup = window->property("item").value<QObject*>();
        ASSERT_NE(popup, nullptr);
    }
    void TearDown() override
    {
        for (const QString& id : marked)
            if (QObject* ch = ds()->getChannel(id))
                ch->setProperty("checkedInEditMode", false);
        if (popup)
            eval("dirty = false; close()");
        window.reset();
        warnings.reset();
        g_sim->control("DELETE", "/faults");
    }
    // Marks the cameras and opens the popup; waits for the loading.
    void open(const QStringList& names)
    {
        for (const QString& n : names) {
            const QString id = orvtest::idOf(n);
            ASSERT_FALSE(id.isEmpty()) << n.toStdString();
            ds()->getChannel(id)->setProperty("checkedInEditMode", true);
            marked << id;
        }
        eval("show()");
        ASSERT_TRUE(orvtest::waitFor([&] { return eval("!loading && !!settingsRecord").toBool(); }, 15000))
            << text("JSON.stringify({loading: loading, record: !!settingsRecord, cameras: cameras.length,"
                    " editable: editable.length})").toStdString();
        ASSERT_EQ(eval("editable.length").toInt(), marked.size());
    }
    QVariant eval(const QString& e) { return evalIn(popup, e); }
    QString text(const QString& e) { return eval(e).toString(); }
    QStringList events() { return evalIn(window.get(), "events").toStringList(); }
    QString entry(const QString& id, const QString& field)
    {
        return text(QStringLiteral("String(cameras.filter(function(c) { return c.channelID === '%1' })[0].%2)").arg(id, field));
    }
    // Every test fails on a warning of the camera documents.
    std::unique_ptr<QmlWarnings> warnings = std::make_unique<QmlWarnings>(QStringLiteral("Camera"));
    std::unique_ptr<QQuickWindow> window;
    QObject* popup = nullptr;
    QStringList marked;
};

// An unchanged camera that passes its test shows its live preview; with a
// changed password that the camera takes, the server's test image of the new
// data instead; a recorded address other than the channel's LAN address
// counts as changed; a failed test shows neither, and the failure hint.
TEST_F(EditPopup, ChangedConnectionDataShowTheTestImage)
{
    const QString lobby = orvtest::idOf("Lobby"), parking = orvtest::idOf("Parking");
    const QString lan = ds()->getChannel(lobby)->property("networkSettingInfo").value<QObject*>()->property("lanAddr").toString();
    ASSERT_FALSE(lan.isEmpty());
    // Lobby's record moved to the channel's LAN address through Apply itself.
    ASSERT_NO_FATAL_FAILURE(open({"Lobby"}));
    eval(QStringLiteral("setField('%1', 'address', '%2'); apply()").arg(lobby, lan));
    ASSERT_TRUE(orvtest::waitFor([&] { return events() == QStringList{"finished"}; })) << events().join(' ').toStdString();
    ASSERT_NO_FATAL_FAILURE(open({}));
    ASSERT_EQ(entry(lobby, "address"), lan);
    auto test = [&](const QString& id) {
        eval(QStringLiteral("testCamera('%1')").arg(id));
        EXPECT_TRUE(orvtest::waitFor([&] { return entry(id, "hasTested") == "true" && entry(id, "testing") == "false"; }));
        return entry(id, "testResult").toInt();
    };
    const QString recorded = entry(lobby, "password");
    // The camera itself now takes a new password too.
    control({{"discoverable", QJsonArray{QJsonObject{{"umsid", "00000051000000A1"}, {"address", lan}, {"port", 80},
                                                      {"account", "admin"}, {"password", "New&=pw"}}}}});
    struct Case {
        QString password;
        int code;
        bool changed, live, image;
    } const cases[] = {
        {recorded, 0, false, true, false},
        {"New&=pw", 0, true, false, true},
        {"wrong", -2, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        eval(QStringLiteral("setField('%1', 'password', '%2')").arg(lobby, c.password));
        EXPECT_EQ(eval("isChanged(editable[0])").toBool(), c.changed);
        EXPECT_EQ(test(lobby), c.code);
        EXPECT_EQ(entry(lobby, "showLivePreview") == "true", c.live);
        EXPECT_EQ(entry(lobby, "showTestImage") == "true", c.image);
        EXPECT_EQ(eval("anyTestFailed").toBool(), c.code != 0);
        if (c.image) {
            const QUrl image(entry(lobby, "testImage"));
            EXPECT_TRUE(image.path().endsWith("/apis/getliveimage.cgi")) << image.toString().toStdString();
            const QUrlQuery q(image);
            EXPECT_EQ(q.queryItems().value(0).first, "cache_img");
            EXPECT_EQ(q.queryItemValue("passwd", QUrl::FullyDecoded), "New&=pw");
            EXPECT_EQ(q.queryItemValue("ip"), lan);
            const QUrlQuery t = queryOf(requestsOf("/apis/ipcam_test.cgi").last());
            EXPECT_EQ(t.queryItems().value(0).first, "cache_img");
            EXPECT_EQ(t.queryItemValue("ipcam_password", QUrl::FullyDecoded), "New&=pw");
            EXPECT_EQ(t.queryItemValue("admin_passwd"), "--");
        }
    }
    eval("dirty = false; close()");
    // Parking's record keeps its own address, not the LAN address: changed,
    // though nothing was edited.
    marked.clear();
    ds()->getChannel(lobby)->setProperty("checkedInEditMode", false);
    ASSERT_NO_FATAL_FAILURE(open({"Parking"}));
    ASSERT_NE(entry(parking, "address"), lan);
    EXPECT_TRUE(eval("isChanged(editable[0])").toBool());
    EXPECT_EQ(test(parking), 0);
    EXPECT_EQ(entry(parking, "showTestImage"), "true");
}

// Apply: the server's refusal, a reply that is not JSON, a lost request and
// a time-out keep the popup open with the edits and `dirty`; success closes
// it with the edits stored; the operator's Cancel aborts and closes (-3, 0).
TEST_F(EditPopup, FailedApplyKeepsTheEdits)
{
    ASSERT_NO_FATAL_FAILURE(open({"Lobby", "Parking"}));
    const QString lobby = orvtest::idOf("Lobby");
    eval(QStringLiteral("setField('%1', 'camName', 'Gate'); setField('%1', 'password', 'Edit&Planted=1')").arg(lobby));
    ASSERT_TRUE(eval("dirty").toBool());
    struct Failure {
        QJsonObject control;
        const char* event;
    } const failures[] = {
        {{{"refuse", QJsonObject{{"error_code", 7}}}}, "error:1:7"},
        {{{"refuse", QJsonValue()}, {"garbage", true}}, "error:-5:0"},
        {{{"garbage", false}, {"status", 502}}, "error:-5:502"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.event);
        control(f.control);
        window->setProperty("events", QVariantList());
        eval("apply()");
        ASSERT_TRUE(orvtest::waitFor([&] { return !events().isEmpty(); }));
        EXPECT_EQ(events(), QStringList{f.event});
        orvtest::pump(100); // a close would have shown by now
        EXPECT_TRUE(eval("shown").toBool());
        EXPECT_TRUE(eval("dirty").toBool());
        EXPECT_EQ(entry(lobby, "camName"), "Gate");
        EXPECT_EQ(eval("editable.length").toInt(), 2);
    }
    control({{"status", 200}});
    eval("baseTimeout = 200; perCameraTimeout = 0");
    QJsonObject slow{{"kind", "slow"}, {"delay", 1.0}, {"path", "/orvpro/apis/recording_settings.cgi"}, {"count", 1}};
    g_sim->control("POST", "/faults", QJsonDocument(slow).toJson(QJsonDocument::Compact).toStdString());
    window->setProperty("events", QVariantList());
    eval("apply()");
    ASSERT_TRUE(orvtest::waitFor([&] { return !events().isEmpty(); }));
    EXPECT_EQ(events(), QStringList{"error:-1:0"});
    EXPECT_TRUE(eval("shown && dirty").toBool());
    orvtest::pump(1200);

    // Cancel while saving.
    eval("baseTimeout = 90000");
    g_sim->control("POST", "/faults", QJsonDocument(slow).toJson(QJsonDocument::Compact).toStdString());
    window->setProperty("events", QVariantList());
    eval("apply()");
    ASSERT_TRUE(eval("saving").toBool());
    eval("close()");
    EXPECT_EQ(events(), QStringList{"error:-3:0"});
    EXPECT_TRUE(orvtest::waitFor([&] { return !eval("shown").toBool(); }));
    orvtest::pump(1200);

    ASSERT_NO_FATAL_FAILURE(open({}));
    eval(QStringLiteral("setField('%1', 'camName', 'Gate'); setField('%1', 'password', 'Edit&Planted=1')").arg(lobby));
    window->setProperty("events", QVariantList());
    eval("apply()");
    ASSERT_TRUE(orvtest::waitFor([&] { return !events().isEmpty(); }));
    EXPECT_EQ(events(), QStringList{"finished"});
    EXPECT_TRUE(orvtest::waitFor([&] { return !eval("shown || dirty").toBool(); }));
    QJsonObject stored;
    for (const QJsonValue& v : camConfig().value("cameras").toArray())
        if (v["guid"].toString() == lobby)
            stored = v.toObject();
    EXPECT_EQ(stored["name"].toString(), "Gate");
    EXPECT_EQ(stored["password"].toString(), "Edit&Planted=1");
}

// One camera: the single view in "detail"; several of different models: the
// multi view in "medium" and only the settings every model shares (no
// streams, no model features) in the record and in Apply's body. Closing
// after an applied edit asks; "Discard" closes without a request.
TEST_F(EditPopup, ViewsByCountAndDifferentModelsShareOnlyCommonSettings)
{
    const QString lobby = orvtest::idOf("Lobby"), parking = orvtest::idOf("Parking");
    ASSERT_NO_FATAL_FAILURE(open({"Parking"}));
    EXPECT_EQ(text("viewKind + '/' + currentMode"), "single/detail");
    EXPECT_FALSE(eval("mixedModels").toBool());
    EXPECT_GT(eval("settingsRecord.stream_data.length").toInt(), 0);
    // Parking becomes an ONVIF camera through Apply.
    eval(QStringLiteral("setField('%1', 'umsid', '0000002C0000000B'); apply()").arg(parking));
    ASSERT_TRUE(orvtest::waitFor([&] { return events() == QStringList{"finished"}; })) << events().join(' ').toStdString();
    ASSERT_TRUE(orvtest::waitFor([&] { return !eval("shown").toBool(); }));

    ds()->getChannel(lobby)->setProperty("checkedInEditMode", true);
    marked << lobby;
    ASSERT_NO_FATAL_FAILURE(open({}));
    EXPECT_EQ(text("viewKind + '/' + currentMode"), "multi/medium");
    EXPECT_TRUE(eval("mixedModels").toBool());
    EXPECT_EQ(eval("settingsRecord.stream_data.length").toInt(), 0);
    EXPECT_TRUE(eval("Object.keys(settingsRecord).every(function(k) { return k.indexOf('support_') !== 0 || !settingsRecord[k] })").toBool());

    // An applied edit makes closing ask; Discard closes and sends nothing.
    const int sent = requestsOf("/apis/recording_settings.cgi").size();
    eval(QStringLiteral("setField('%1', 'camName', 'Not kept')").arg(lobby));
    eval("requestClose()");
    QObject* question = popup->findChild<QObject*>(QStringLiteral("unsavedChangesDialog"));
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(orvtest::waitFor([&] { return question->property("visible").toBool(); }));
    EXPECT_EQ(question->property("title").toString(), "Unsaved Changes");
    orvtest::pump(100);
    EXPECT_TRUE(eval("shown").toBool()) << "still open while the question is asked";
    ASSERT_TRUE(QMetaObject::invokeMethod(question, "doAccept"));
    ASSERT_TRUE(orvtest::waitFor([&] { return !eval("shown").toBool(); }));
    EXPECT_EQ(requestsOf("/apis/recording_settings.cgi").size(), sent) << "Discard sends nothing";

    ASSERT_NO_FATAL_FAILURE(open({}));
    eval(QStringLiteral("setField('%1', 'camName', 'Mixed')").arg(lobby));
    window->setProperty("events", QVariantList());
    eval("apply()");
    ASSERT_TRUE(orvtest::waitFor([&] { return events() == QStringList{"finished"}; })) << events().join(' ').toStdString();
    const auto form = lastSetSettings();
    EXPECT_EQ(form.value("stream_data"), "[]");
    EXPECT_FALSE(form.contains("orv_multi_stream_mode"));
    EXPECT_FALSE(form.contains("normal_enabled_streams"));
    EXPECT_EQ(form.value("pre_recording_time"), "5") << "the shared settings go as the server keeps them";
    const QJsonArray conn = QJsonDocument::fromJson(form.value("connection").toUtf8()).array();
    ASSERT_EQ(conn.size(), 2);
    QStringList models;
    for (const QJsonValue& c : conn)
        models << c["model"].toString();
    models.sort();
    EXPECT_EQ(models, (QStringList{"0000002C0000000B", "00000051000000A1"}));

    // A single camera's close without applied changes does not ask.
    marked.removeAll(lobby);
    ds()->getChannel(lobby)->setProperty("checkedInEditMode", false);
    ASSERT_NO_FATAL_FAILURE(open({}));
    EXPECT_EQ(text("viewKind + '/' + currentMode"), "single/detail");
    eval("requestClose()");
    ASSERT_TRUE(orvtest::waitFor([&] { return !eval("shown").toBool(); }));
    EXPECT_FALSE(question->property("visible").toBool());
}

namespace {

// The recorded set_settings forms whose act is `act` (the body's first key).
QJsonArray formsOf(const QString& act)
{
    QJsonArray out;
    for (const QJsonValue& r : requestsOf("/apis/recording_settings.cgi"))
        if (r["body"].toString().startsWith("act=" + act + "&"))
            out.append(r);
    return out;
}

// The settings the simulator keeps for a camera from its last set_settings.
QJsonObject storedSettings(const QString& guid)
{
    return camConfig().value("settings").toObject().value(guid).toObject().value("fields").toObject();
}

} // namespace

// One camera: the settings page below the single view loads that camera's
// own record in edit mode; a stream choice and the recording times changed
// on the page, and a name changed in the view's editor, go with Apply, and
// the simulator keeps them as that camera's settings, the connection entry
// carrying its GUID last. Opened again, the page shows what was kept.
TEST_F(EditPopup, SettingsPageRecordGoesWithApply)
{
    const QString lobby = orvtest::idOf("Lobby");
    ASSERT_NO_FATAL_FAILURE(open({"Lobby"}));
    EXPECT_FALSE(eval("settingsPage.addCameraMode").toBool());
    EXPECT_EQ(text("settingsPage.cameraArray.map(function(c) { return c.channelID + '/' + c.umsid }).join()"),
              lobby + "/00000051000000A1");
    const QJsonArray edits = formsOf("get_settings_for_edit");
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(edits[0]["body"].toString(), "act=get_settings_for_edit&guid=" + lobby);
    EXPECT_TRUE(eval("settingsRecord === settingsPage.cameraSettingOption").toBool());

    eval("settingsPage.setPreRecording('7'); settingsPage.setPostRecording('30')");
    const int count = eval("settingsPage.resolutionList.length").toInt();
    ASSERT_GT(count, 1);
    eval(QStringLiteral("settingsPage.chooseResolution(%1)").arg((eval("settingsPage.resolutionIndex").toInt() + 1) % count));
    ASSERT_TRUE(orvtest::waitFor([&] { return !eval("settingsPage.isGetStreamConstraint || pageBusy").toBool(); }, 20000));
    const QString resolution = text("settingsPage.currentStreamObj.selected_resolution");
    EXPECT_FALSE(eval("dirty").toBool()) << "a stream setting alone does not ask on close";

    // The single view's editor: its Apply puts the name into the entry.
    eval("enterEditor()");
    EXPECT_EQ(text("currentMode"), "editor");
    eval(QStringLiteral("setDraft('%1', 'camName', 'Front door'); applyEditor()").arg(lobby));
    EXPECT_EQ(text("currentMode"), "detail");
    EXPECT_EQ(entry(lobby, "camName"), "Front door");
    EXPECT_TRUE(eval("dirty").toBool());

    window->setProperty("events", QVariantList());
    eval("apply()");
    ASSERT_TRUE(orvtest::waitFor([&] { return events() == QStringList{"finished"}; })) << events().join(' ').toStdString();
    const auto form = lastSetSettings();
    EXPECT_EQ(form.value("pre_recording_time"), "7");
    EXPECT_EQ(form.value("post_recording_time"), "30");
    const QJsonArray streams = QJsonDocument::fromJson(form.value("stream_data").toUtf8()).array();
    ASSERT_EQ(streams.size(), 1);
    EXPECT_EQ(streams[0]["resolution"].toString(), resolution);
    const QString connection = form.value("connection");
    EXPECT_TRUE(connection.endsWith("\"guid\":\"" + lobby + "\"}]")) << connection.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(connection.toUtf8()).array().at(0)["name"].toString(), "Front door");
    const QJsonObject kept = storedSettings(lobby);
    EXPECT_EQ(kept["pre_recording_time"].toString(), "7");
    EXPECT_EQ(kept["stream_data"].toString(), form.value("stream_data"));

    ASSERT_NO_FATAL_FAILURE(open({}));
    EXPECT_EQ(eval("settingsPage.preRecordingTime").toInt(), 7);
    EXPECT_EQ(eval("settingsPage.postRecordingTime").toInt(), 30);
    EXPECT_EQ(text("settingsPage.currentStreamObj.selected_resolution"), resolution);
}

// Three cameras of one model: the multi view, the first camera's settings
// fetched with every stream choice at its first entry, and one Apply that
// sends all three with their GUIDs and the same settings, which the
// simulator keeps for each of them.
TEST_F(EditPopup, SeveralCamerasShareOneRecord)
{
    const QStringList names{"Entrance", "Parking", "Lobby"};
    ASSERT_NO_FATAL_FAILURE(open(names));
    EXPECT_EQ(text("viewKind + '/' + currentMode"), "multi/medium");
    EXPECT_FALSE(eval("mixedModels").toBool());
    const QJsonArray edits = formsOf("get_settings_for_edit");
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(edits[0]["body"].toString(), "act=get_settings_for_edit&guid=" + text("editable[0].channelID"));
    EXPECT_EQ(text("JSON.stringify([settingsPage.resolutionIndex, settingsPage.frameRateIndex, settingsPage.codecIndex])"),
              "[0,0,0]");

    window->setProperty("events", QVariantList());
    eval("apply()");
    ASSERT_TRUE(orvtest::waitFor([&] { return events() == QStringList{"finished"}; })) << events().join(' ').toStdString();
    const auto form = lastSetSettings();
    const QJsonObject stream = QJsonDocument::fromJson(form.value("stream_data").toUtf8()).array().at(0).toObject();
    EXPECT_EQ(stream["resolution"].toString(), "2560x1440");
    EXPECT_EQ(stream["frame_rate"].toString(), "1");
    EXPECT_EQ(stream["video_quality"].toString(), "High");
    const QJsonArray conn = QJsonDocument::fromJson(form.value("connection").toUtf8()).array();
    ASSERT_EQ(conn.size(), 3);
    QStringList sent, expected;
    for (const QJsonValue& c : conn)
        sent << c["guid"].toString();
    for (const QString& n : names)
        expected << orvtest::idOf(n);
    sent.sort();
    expected.sort();
    EXPECT_EQ(sent, expected);
    for (const QString& id : expected) {
        SCOPED_TRACE(id.toStdString());
        const QJsonObject kept = storedSettings(id);
        EXPECT_EQ(kept["stream_data"].toString(), form.value("stream_data"));
        EXPECT_EQ(kept["recording_time_profile_index"].toString(), form.value("recording_time_profile_index"));
    }
}

// The multi view's editor: Cancel drops the fields; the batch edit fills
// every card's fields (the popup steps aside for it), the editor's Apply
// puts them into the entries and tests each camera with them, and the
// popup's Apply sends them.
TEST_F(EditPopup, EditorAndBatchEditChangeTheCards)
{
    const QString lobby = orvtest::idOf("Lobby"), parking = orvtest::idOf("Parking");
    ASSERT_NO_FATAL_FAILURE(open({"Lobby", "Parking"}));
    EXPECT_EQ(text("viewKind + '/' + currentMode"), "multi/medium");
    eval("enterEditor()");
    eval(QStringLiteral("setDraft('%1', 'camName', 'Dropped')").arg(lobby));
    eval("cancelEditor()");
    EXPECT_EQ(text("currentMode"), "medium");
    EXPECT_NE(entry(lobby, "camName"), "Dropped");
    EXPECT_FALSE(eval("dirty").toBool());

    eval("openBatchEdit()");
    EXPECT_FALSE(eval("batchEditPopup.visible").toBool()) << "only from the editor";
    eval("enterEditor(); openBatchEdit()");
    QObject* batch = eval("batchEditPopup").value<QObject*>();
    ASSERT_NE(batch, nullptr);
    ASSERT_TRUE(orvtest::waitFor([&] { return batch->property("visible").toBool() && !eval("shown").toBool(); }));
    EXPECT_EQ(batch->property("count").toInt(), 2);
    setText(batch, "batchPort", "8080");
    setText(batch, "batchAccount", "batch");
    setText(batch, "batchPassword", "B&=pw");
    const int tests = requestsOf("/apis/ipcam_test.cgi").size();
    evalIn(batch, "apply()");
    ASSERT_TRUE(orvtest::waitFor([&] { return !batch->property("visible").toBool() && eval("shown").toBool(); }));
    EXPECT_EQ(text("currentMode"), "editor");
    EXPECT_EQ(text(QStringLiteral("draftOf('%1').account + '/' + draftOf('%2').port").arg(lobby, parking)), "batch/8080");
    EXPECT_NE(entry(lobby, "account"), "batch") << "the entries change with the editor's Apply";

    eval("applyEditor()");
    EXPECT_EQ(text("currentMode"), "medium");
    EXPECT_TRUE(eval("dirty").toBool());
    for (const QString& id : {lobby, parking}) {
        EXPECT_EQ(entry(id, "account"), "batch");
        EXPECT_EQ(entry(id, "port"), "8080");
        EXPECT_EQ(entry(id, "password"), "B&=pw");
    }
    ASSERT_TRUE(orvtest::waitFor([&] { return !eval("editable.some(function(c) { return c.testing })").toBool(); }));
    const QJsonArray sentTests = requestsOf("/apis/ipcam_test.cgi");
    ASSERT_GE(sentTests.size(), tests + 4) << "tested after the batch edit and after the editor's Apply";
    EXPECT_EQ(queryOf(sentTests.last()).queryItemValue("ipcam_username"), "batch");
    EXPECT_EQ(queryOf(sentTests.last()).queryItemValue("ipcam_password", QUrl::FullyDecoded), "B&=pw");

    window->setProperty("events", QVariantList());
    eval("apply()");
    ASSERT_TRUE(orvtest::waitFor([&] { return !events().isEmpty(); })) << events().join(' ').toStdString();
    EXPECT_EQ(events(), QStringList{"finished"});
    for (const QJsonValue& c : QJsonDocument::fromJson(lastSetSettings().value("connection").toUtf8()).array()) {
        EXPECT_EQ(c["account"].toString(), "batch");
        EXPECT_EQ(c["password"].toString(), "B&=pw");
        EXPECT_EQ(c["port"].toInt(), 8080);
    }
}

// The previews in the pop-out. The settings page's stream preview, once it
// has painted, opens the "Preview" window with the same picture, whose
// Refresh tries the settings on the camera again with its connection data.
// A card's live preview opened by hovering goes when the pointer leaves; the
// live preview says why it has no picture (the live picture's outcome
// scripted).
TEST_F(EditPopup, PreviewPopOut)
{
    const QString lobby = orvtest::idOf("Lobby");
    // Recorded at the channel's LAN address: the card shows the live picture.
    const QString lan = ds()->getChannel(lobby)->property("networkSettingInfo").value<QObject*>()->property("lanAddr").toString();
    control({{"records", QJsonObject{{lobby, QJsonObject{{"ip", lan}}}}}});
    ASSERT_NO_FATAL_FAILURE(open({"Lobby"}));
    QObject* pop = eval("previewPopup").value<QObject*>();
    QObject* page = eval("settingsPage").value<QObject*>();
    ASSERT_TRUE(pop && page);
    auto pageChild = [&](const char* name) { return orvtest::itemInTree(qobject_cast<QQuickItem*>(page), name); };
    auto popChild = [&](const char* name) {
        return orvtest::itemInTree(qobject_cast<QQuickWindow*>(pop)->contentItem(), name);
    };
    EXPECT_FALSE(pageChild("previewPopOutButton")->property("enabled").toBool()) << "nothing painted yet";
    ASSERT_TRUE(QMetaObject::invokeMethod(pageChild("previewTestButton"), "clicked"));
    ASSERT_TRUE(orvtest::waitFor([&] { return page->property("previewStage").toInt() == 4; }, 20000))
        << page->property("previewStage").toInt();
    QJsonArray previews = camConfig().value("previews").toArray();
    ASSERT_EQ(previews.size(), 1);
    EXPECT_EQ(previews.at(0)["guid"].toString(), lobby) << "the single camera's connection data";
    EXPECT_FALSE(pop->property("visible").toBool());
    ASSERT_TRUE(QMetaObject::invokeMethod(pageChild("previewPopOutButton"), "clicked"));
    ASSERT_TRUE(orvtest::waitFor([&] { return pop->property("visible").toBool(); }));
    EXPECT_EQ(pop->property("title").toString(), "Preview");
    EXPECT_FALSE(pop->property("openedByHover").toBool());
    EXPECT_EQ(pop->property("source").toString(), page->property("previewSource").toString());
    EXPECT_TRUE(orvtest::waitFor([&] { return pop->property("painted").toBool(); }));

    ASSERT_TRUE(QMetaObject::invokeMethod(popChild("previewRefreshButton"), "clicked"));
    EXPECT_NE(page->property("previewStage").toInt(), 4) << "tried again";
    ASSERT_TRUE(orvtest::waitFor([&] { return page->property("previewStage").toInt() == 4; }, 20000));
    previews = camConfig().value("previews").toArray();
    ASSERT_EQ(previews.size(), 2);
    EXPECT_TRUE(orvtest::waitFor([&] { return pop->property("painted").toBool(); }));
    EXPECT_EQ(pop->property("source").toString(), page->property("previewSource").toString());
    EXPECT_FALSE(pop->property("source").toString().isEmpty());
    ASSERT_TRUE(QMetaObject::invokeMethod(popChild("previewCloseButton"), "clicked"));
    EXPECT_TRUE(orvtest::waitFor([&] { return !pop->property("visible").toBool(); }));

    // A card's live preview, opened by hovering and gone when the pointer
    // leaves.
    ASSERT_TRUE(orvtest::waitFor([&] { return entry(lobby, "showLivePreview") == "true"; })) << entry(lobby, "testResult").toStdString();
    eval(QStringLiteral("showCardPreview('%1', 10, 10)").arg(lobby));
    ASSERT_TRUE(orvtest::waitFor([&] { return pop->property("visible").toBool(); }));
    EXPECT_TRUE(pop->property("openedByHover").toBool());
    EXPECT_EQ(pop->property("channelID").toString(), lobby);
    EXPECT_TRUE(pop->property("source").toString().isEmpty());
    EXPECT_TRUE(popChild("previewPopupLive")->property("visible").toBool());
    // The pointer moved onto the pop-out keeps it; elsewhere it goes.
    auto* popWindow = qobject_cast<QQuickWindow*>(pop);
    QTest::mouseMove(popWindow, QPoint(popWindow->width() / 2, popWindow->height() / 2));
    ASSERT_TRUE(orvtest::waitFor([&] { return pop->property("pointerOver").toBool(); }));
    eval("hideCardPreview()");
    orvtest::pump(100);
    EXPECT_TRUE(pop->property("visible").toBool());
    QTest::mouseMove(popWindow, QPoint(-40, -40));
    ASSERT_TRUE(orvtest::waitFor([&] { return !pop->property("pointerOver").toBool(); }));
    eval("hideCardPreview()");
    EXPECT_TRUE(orvtest::waitFor([&] { return !pop->property("visible").toBool(); }));

    auto* win = qobject_cast<QQuickWindow*>(popup->findChild<QObject*>(QStringLiteral("editCameraWindow")));
    ASSERT_NE(win, nullptr);
    QQuickItem* card = orvtest::itemInTree(win->contentItem(), qPrintable("cameraCard_" + lobby));
    ASSERT_NE(card, nullptr);
    QQuickItem* preview = orvtest::itemInTree(card, "livePreview");
    ASSERT_NE(preview, nullptr);
    // The channel's state comes with the session's channel status, a second
    // after the answer at the earliest.
    ASSERT_TRUE(orvtest::waitFor([&] { return preview->property("streaming").toBool(); }, 15000))
        << preview->property("connectionStatus").toInt();
    QObject* live = orvtest::itemInTree(preview, "cameraPreviewImage");
    QObject* state = orvtest::itemInTree(preview, "cameraPreviewStateText");
    ASSERT_TRUE(live && state);
    EXPECT_EQ(live->property("channelId").toString(), lobby);
    ASSERT_TRUE(QMetaObject::invokeMethod(live, "onSaveSnapshotFailed", Q_ARG(uint, 0xD1040004u)));
    EXPECT_EQ(state->property("text").toString(), "Video Extensions Required");
    ASSERT_TRUE(QMetaObject::invokeMethod(live, "onSaveSnapshotFailed", Q_ARG(uint, 0xD1040001u)));
    EXPECT_EQ(state->property("text").toString(), "Connecting");
    QImage picture(64, 36, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(QMetaObject::invokeMethod(live, "onSaveSnapshotFinished", Q_ARG(QImage, picture)));
    EXPECT_TRUE(preview->property("ready").toBool());
    EXPECT_FALSE(orvtest::itemInTree(preview, "cameraPreviewState")->isVisible());
    preview->setProperty("channelID", QStringLiteral("NO-SUCH-CHANNEL"));
    EXPECT_EQ(state->property("text").toString(), "Error");
}

// The dewarp settings of a fisheye camera's stream: the popup steps aside
// for them over the host window and is shown again when they close.
TEST_F(EditPopup, DewarpSettingsOpenForAFisheyeCamera)
{
    ASSERT_NO_FATAL_FAILURE(open({"Warehouse"}));
    const QString hall = orvtest::idOf("Warehouse");
    popup->setProperty("topLevelWindow", QVariant::fromValue<QObject*>(window.get()));
    eval(QStringLiteral("openDewarpSettings('%1', 0, 2)").arg(hall));
    QObject* dewarp = eval("dewarpPopup").value<QObject*>();
    ASSERT_NE(dewarp, nullptr);
    EXPECT_TRUE(dewarp->property("visible").toBool());
    EXPECT_TRUE(qobject_cast<QQuickItem*>(dewarp)->isVisible()) << "shown over the host window";
    EXPECT_EQ(dewarp->property("channelGUID").toString(), hall);
    EXPECT_EQ(dewarp->property("mountType").toInt(), 2);
    EXPECT_TRUE(orvtest::waitFor([&] { return !eval("shown").toBool(); })) << "the edit popup steps aside";
    ASSERT_TRUE(QMetaObject::invokeMethod(dewarp, "closeNotify"));
    EXPECT_FALSE(dewarp->property("visible").toBool());
    EXPECT_TRUE(orvtest::waitFor([&] { return eval("shown").toBool(); })) << "shown again";
    EXPECT_EQ(eval("editable.length").toInt(), 1);
}

// A schedule saved in the editor the settings page opens sets `dirty` and
// reloads the page with it selected, then shows the notice; a taken name
// reports -3 with the server's code and keeps the editor open for another
// name.
TEST_F(EditPopup, SavedScheduleIsSelectedAndATakenNameKeepsTheEditor)
{
    ASSERT_NO_FATAL_FAILURE(open({"Lobby"}));
    QObject* editor = eval("scheduleEditor").value<QObject*>();
    ASSERT_NE(editor, nullptr);
    const QString before = text("settingsRecord.recording_time_profile_index");
    eval("settingsPage.viewScheduleDetails('recording')");
    ASSERT_TRUE(editor->property("visible").toBool());
    EXPECT_EQ(editor->property("currentScheduleID").toString(), before);
    ASSERT_TRUE(orvtest::waitFor([&] { return !editor->property("loading").toBool(); }, 20000));
    QObject* name = orvtest::itemInTree(qobject_cast<QQuickItem*>(editor), "scheduleNameField");
    ASSERT_NE(name, nullptr);
    evalIn(editor, "choose(-1)");
    name->setProperty("text", "Night watch");
    evalIn(editor, "apply()");
    ASSERT_TRUE(orvtest::waitFor([&] { return !editor->property("visible").toBool(); }, 15000)) << events().join(' ').toStdString();
    EXPECT_TRUE(eval("dirty").toBool());
    // The notice comes once the page's reload has selected the new schedule.
    ASSERT_TRUE(orvtest::waitFor([&] { return !text("scheduleMessage").isEmpty(); }, 20000));
    EXPECT_EQ(text("scheduleMessage"), "The schedule settings have been successfully modified.");
    const QString guid = text("settingsRecord.recording_time_profile_index");
    EXPECT_NE(guid, before);
    EXPECT_EQ(guid.size(), 32) << guid.toStdString();
    EXPECT_EQ(text("settingsPage.recordingScheduleList[settingsPage.recordingScheduleIndex].text"), "Night watch");
    EXPECT_TRUE(eval("settingsPage.enableRecording").toBool());
    EXPECT_TRUE(events().isEmpty()) << events().join(' ').toStdString();

    eval("settingsPage.viewScheduleDetails('recording')");
    ASSERT_TRUE(orvtest::waitFor([&] { return !editor->property("loading").toBool(); }, 20000));
    evalIn(editor, "choose(-1)");
    name->setProperty("text", "Night watch");
    evalIn(editor, "apply()");
    ASSERT_TRUE(orvtest::waitFor([&] { return !events().isEmpty(); }, 15000));
    EXPECT_EQ(events(), QStringList{QStringLiteral("error:-3:%1").arg(int(0x94057503u))});
    EXPECT_TRUE(editor->property("visible").toBool()) << "kept open for another name";
    EXPECT_EQ(text("settingsRecord.recording_time_profile_index"), guid);
}

// A new session fetches its own server's catalogue: signed out, the
// wizard's and the edit popup's brands go; signed in to another server whose
// catalogue differs, the shown wizard fetches that one, and a late reply of
// the former session's fetch changes nothing. Signed back in afterwards.
TEST_F(AddWizard, CatalogueOfANewSession)
{
    auto brandsOf = [](QObject* popup) {
        return evalIn(popup, "cameraInfoList ? cameraInfoList.brands.map(function(b) { return b.text }).join() : ''")
            .toString();
    };
    QQmlComponent editComponent(g_program.engine());
    editComponent.setData("import QtQuick\nEditCameraPopup {}", QUrl(QStringLiteral("qrc:/cameraconfig_catalogue_test.qml")));
    std::unique_ptr<QObject> edit(editComponent.create());
    ASSERT_TRUE(edit) << editComponent.errorString().toStdString();
    ASSERT_NO_FATAL_FAILURE(showAndScan());
    EXPECT_EQ(brandsOf(wizard), "ONVIF,SimCam");
    evalIn(edit.get(), "show()");
    ASSERT_TRUE(orvtest::waitFor([&] { return evalIn(edit.get(), "catalogueDone").toBool(); }));
    EXPECT_EQ(brandsOf(edit.get()), "ONVIF,SimCam");
    evalIn(edit.get(), "close()");

    std::unique_ptr<orvsim::Simulator> other = orvsim::Simulator::start("demo");
    const QJsonObject otherCatalogue{{"success", true},
                                     {"brands", QJsonArray{QJsonObject{{"text", "Other"}, {"value", "Other"},
                                                                       {"models", QJsonArray{}}}}},
                                     {"https_models", QJsonArray{}}, {"rtsp_models", QJsonArray{}},
                                     {"no_rtsp_models", QJsonArray{}}};
    cfgtest::controlCameraConfig(*other, {{"catalogue", otherCatalogue}});
    // The former server answers its catalogue late.
    g_sim->control("POST", "/faults",
                   QJsonDocument(QJsonObject{{"kind", "slow"}, {"delay", 3.0}, {"path", "/orvpro/apis/cam_info.json"},
                                             {"count", 1}})
                       .toJson(QJsonDocument::Compact)
                       .toStdString());
    eval("fetchCatalogue()");
    ds()->logout();
    EXPECT_FALSE(ds()->isLoggedIn());
    EXPECT_EQ(brandsOf(wizard), "");
    EXPECT_EQ(brandsOf(edit.get()), "");
    ASSERT_TRUE(orvtest::signInDataService(other->httpPort(), 4));
    ASSERT_TRUE(orvtest::waitFor([&] { return brandsOf(wizard) == "Other"; })) << brandsOf(wizard).toStdString();
    orvtest::pump(3500); // the former session's reply has come by now
    EXPECT_EQ(brandsOf(wizard), "Other");
    evalIn(edit.get(), "show()");
    ASSERT_TRUE(orvtest::waitFor([&] { return evalIn(edit.get(), "catalogueDone").toBool(); }));
    EXPECT_EQ(brandsOf(edit.get()), "Other");
    evalIn(edit.get(), "close()");
    edit.reset();
    eval("close()");

    ds()->logout();
    other.reset();
    ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4));
}

// The channel status a new session asks for once its channels are built
// reaches them also when the interface thread falls behind the session box,
// as on a loaded machine (the camera previews wait for that state): here it
// is held after the channel build until the server has answered a status
// query. An answer that came before the quick data counted as in would be
// dropped, and every camera would stay "Connecting".
TEST(NewSession, ChannelStatusReachesTheChannelsWhileTheInterfaceLags)
{
    auto statusQueries = [] {
        int n = 0;
        for (const QJsonValue& r :
             QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/notice-requests"))).array())
            n += r["type"].toInt() == ZoltDataService::Channel_Status_List;
        return n;
    };
    ds()->logout();
    g_sim->control("DELETE", "/notice-requests");
    const QMetaObject::Connection lag = QObject::connect(ds(), &ZoltDataService::cameraModelChanged, [&] {
        if (ds()->quickDataReady() || ds()->channelTable().isEmpty())
            return;
        QDeadlineTimer until(3000);
        while (!until.hasExpired() && statusQueries() == 0)
            QThread::msleep(20);
        if (statusQueries() > 0)
            QThread::msleep(1000); // the answer reaches the session box meanwhile
    });
    const ::testing::AssertionResult signedIn = orvtest::signInDataService(g_sim->httpPort(), 4);
    QObject::disconnect(lag);
    ASSERT_TRUE(signedIn);
    for (QArdunChannel* ch : ds()->channelTable()) {
        QArdunRecordingStatus* st = ch->recordingStatus();
        ASSERT_TRUE(orvtest::waitFor([&] { return st->statusReceived; }, 15000)) << ch->channelName().toStdString();
        EXPECT_EQ(st->connectionStatus(), QArdunRecordingStatus::Connected) << ch->channelName().toStdString();
    }
    EXPECT_EQ(statusQueries(), 1);
}

int main(int argc, char** argv)
{
    orvtest::PanelSession session;
    session.name = "cameraconfig_pages_test";
    session.scenario = "demo";
    session.ready = [] { return ds()->channelTable().size() == 4; };
    session.testsNeedReady = true;
    return orvtest::runPanelTests(argc, argv, g_program, g_sim, session);
}
