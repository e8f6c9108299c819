// The people search tab over the data service signed in to the simulator's
// "demo_ai" scenario: the service it picks from the server's people-search
// services and their capability answers (the door's HumanDetection task has
// no results here, so the CrossLineCounting task with description search
// answers), the controls its flags show, the cameras searched and their
// subject, the thumbnail address on the server, a search by image on the
// server's version-2 command (fixtures/humansearch.json adds it), and the
// right panel keeping the logistics
// tab from an administrator on a server without that service; a description
// search run by the data service's deep-search job set against the
// simulator's job engine.
#undef QT_WIDGETS_LIB

#include "panel_testsupport.h"

#include "aiservices/qaiservice.h"
#include "nats/natsclient.h"
#include "search/qardunsearchcontrols.h"
#include "serverobjects/qardunaccessright.h"
#include "serverautonomy/qardunautonomy.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

namespace {

using namespace paneltest;
using orvtest::waitFor;

// The camera and the two AI services on it that the tests work with. The values have to match the
// simulator's scenario, since ready() finds the services by them.
const char* const kEntrance = "b99c8455-aabf-5d92-9790-93001326b918";
const char* const kHuman = "iva.sub.demo.hd1";
const char* const kCounter = "iva.sub.demo.lc1";

// Gives null while the channel or its service has not arrived, or when the service is of another
// type. The session's ready check calls it repeatedly during sign-in and relies on that.
QAiService* service(const char* channel, const char* subject)
{
    QArdunChannel* ch = ds()->getChannel(QString::fromLatin1(channel));
    return ch ? qobject_cast<QAiService*>(ch->getAiService(QString::fromLatin1(subject))) : nullptr;
}

// Each test gets a fresh window with the search tab and the right panel, while the signed-in
// session behind them is shared by the whole run.
class HumanSearchLive : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Created before the QML is loaded, so warnings given while the components are built are
        // caught as well.
        warnings = std::make_unique<QmlWarnings>(QStringLiteral("HumanSearch"));
        QQmlComponent c(g_program.engine());
        c.setData("import QtQuick\nimport QtQuick.Window\nimport \"qrc:/\"\n"
                  "Window { width: 900; height: 600; visible: true\n"
                  "  property alias tab: tab\n  property alias right: right\n"
                  "  HumanSearchTab { id: tab; width: 600; height: 600 }\n"
                  "  RightPanel { id: right; x: 600; height: 600 } }",
                  QUrl("qrc:/humansearch_live_test.qml"));
        // create() hands the object over to the caller, and the unique_ptr owns it from here. If
        // the QML fails to compile, the pointer is null and the assertion below shows the reason.
        window.reset(qobject_cast<QQuickWindow*>(c.create()));
        ASSERT_TRUE(window) << c.errorString().toStdString();
    }
    void TearDown() override
    {
        // The window goes first, then events run for a moment, so that warnings from the teardown
        // still reach the collector before it is removed too.
        window.reset();
        orvtest::pump(20);
        warnings.reset();
    }
    // Reads through the window, so tab(), item() and eval() must not be called once a test has
    // reset it.
    QObject* tab() const { return window->property("tab").value<QObject*>(); }
    QQuickItem* item(const char* name) const
    {
        return orvtest::itemInTree(window->contentItem(), QString::fromLatin1(name));
    }
    // The expression runs in the tab's own scope and can therefore use its properties and
    // functions by their bare names, and also assign to them.
    QVariant eval(const QString& e) const { return orvtest::evalIn(tab(), e); }
    std::unique_ptr<QmlWarnings> warnings;
    std::unique_ptr<QQuickWindow> window;
};

TEST_F(HumanSearchLive, TheTabSearchesWithTheServiceThatHasResults)
{
    QAiService* counter = service(kEntrance, kCounter);
    ASSERT_TRUE(counter);
    // Both services sit on the same camera. The detector was told to answer that it has no
    // results, so the tab has to pass over it and take the counter.
    EXPECT_EQ(counter, tab()->property("service").value<QObject*>());
    EXPECT_TRUE(tab()->property("searchEnabled").toBool());
    // Semantics and captioning on: the description field and the precise search.
    EXPECT_TRUE(item("humanDescription")->isVisible());
    EXPECT_FALSE(item("humanFilterButton")->isVisible());
    EXPECT_TRUE(item("humanPreciseButton")->isVisible());
    EXPECT_FALSE(item("humanServer")->isVisible()) << "one server";
    // The Entrance under its line counter; Lobby has no searched type.
    EXPECT_EQ(QString(R"([{"subject":"iva.sub.demo.lc1","channelIDs":["%1"]}])").arg(kEntrance),
              eval("JSON.stringify(camerasOf([]).map(function (c) { return { subject: c.subject, channelIDs: [c.channelID] } }))")
                  .toString());
}

TEST_F(HumanSearchLive, ThumbnailsComeFromTheServersDeepSearchResults)
{
    // The result id contains a slash on purpose: it has to arrive as f%2F1, or it would split into
    // two segments of the path.
    const QUrl url(eval(QString("thumbnailUrl({ subject: '%1', result_id: 'f/1', channelID: '%2' })").arg(kCounter, kEntrance))
                       .toString());
    QArdunAutonomy* server = ds()->loginAutonomy();
    ASSERT_TRUE(server);
    EXPECT_EQ(QUrl(server->urlWoPrefix()).port(), url.port());
    EXPECT_EQ("/zavuzora/apis/v2/deepsearch/results/f%2F1", url.path(QUrl::FullyEncoded).toStdString());
    const QUrlQuery query(url);
    // The session id is escaped in the address and has to be decoded in full before it is compared
    // with the server's own.
    EXPECT_EQ(server->sid(), query.queryItemValue("sid", QUrl::FullyDecoded));
    EXPECT_EQ("frame", query.queryItemValue("object_type").toStdString());
    EXPECT_EQ("conditions", query.queryItemValue("type").toStdString());
}

// The server offers the version-2 command: the detector's service searches
// the picture's person and its rows come back under that service.
TEST_F(HumanSearchLive, SearchByImageAsksTheServersImageSearch)
{
    QAiService* human = service(kEntrance, kHuman);
    ASSERT_TRUE(human);
    // Empties the simulator's deep-search record, so the count of forms below covers this test
    // alone.
    g_sim->control("DELETE", "/ai/deepsearch");
    // Setting the property is what starts the search; no function is called. The map carries what
    // a search by image hands over: service, image id, the person's box and the cameras.
    tab()->setProperty("pendingImageSearchContext",
                       QVariantMap{{"aiService", QVariant::fromValue<QObject*>(human)},
                                   {"imageId", "img-1"},
                                   {"position", QVariantMap{{"x", 0.25}, {"y", 0.1}, {"w", 0.2}, {"h", 0.6}}},
                                   {"channelIDs", QStringList{kEntrance}}});
    // Loading has to be on as soon as the assignment returns. Otherwise the wait below would end
    // at once, before any search had run.
    EXPECT_TRUE(tab()->property("loading").toBool());
    ASSERT_TRUE(waitFor([&] { return !tab()->property("loading").toBool(); }, 20000));
    EXPECT_FALSE(tab()->property("hadError").toBool()) << tab()->property("emptyMessage").toString().toStdString();
    ASSERT_EQ(3, eval("rows.length").toInt());
    // The rows carry the detector as their subject, although the tab picked the counter for its
    // own searches: the service in the context decides.
    EXPECT_EQ(kHuman, eval("rows[0].subject").toString().toStdString());
    EXPECT_EQ(kEntrance, eval("rows[0].channelID").toString().toStdString());
    EXPECT_EQ("image_search", tab()->property("resultType").toString());
    const QJsonArray forms = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/ai/deepsearch")))
                                 .object()["forms"]
                                 .toArray();
    ASSERT_EQ(1, forms.size());
    EXPECT_EQ("/v2/deepsearch/image_search", forms[0]["cmd"].toString().toStdString());
}

// The tile's search by image dialog over the detector's service: the frame
// written by the service, its person detected by the server's version-2
// command and chosen at once, the box handed on, the frame removed on
// closing.
TEST_F(HumanSearchLive, SearchByImageDialogDetectsThePersonOfAFrame)
{
    QAiService* human = service(kEntrance, kHuman);
    ASSERT_TRUE(human);
    g_sim->control("DELETE", "/ai/deepsearch");
    QImage frame(320, 240, QImage::Format_RGB32);
    frame.fill(Qt::darkGray);
    const QString path = human->saveImageToTempForDetect(frame);
    ASSERT_FALSE(path.isEmpty());
    QQmlComponent c(g_program.engine());
    // The small wrapper keeps the signal's arguments in a property, where the test can read them
    // after the call.
    c.setData("import QtQuick\nimport \"qrc:/dialog\" as Dlg\n"
              "Dlg.SearchByImageDialog { property var handed: null\n"
              "  onSearchRequested: function(svc, id, box) { handed = {svc: svc, id: id, box: box} } }",
              QUrl("qrc:/searchByImageLive.qml"));
    std::unique_ptr<QObject> dialog(c.create());
    ASSERT_TRUE(dialog) << c.errorString().toStdString();
    // Functions written in QML take and return QVariant, so each argument is wrapped in one; with
    // the plain types the call would not find the function.
    QMetaObject::invokeMethod(dialog.get(), "openFor", Q_ARG(QVariant, QVariant::fromValue<QObject*>(human)),
                              Q_ARG(QVariant, path), Q_ARG(QVariant, QString::fromLatin1(kEntrance)));
    EXPECT_EQ("detecting", dialog->property("phase").toString());
    ASSERT_TRUE(waitFor([&] { return dialog->property("phase").toString() != "detecting"; }, 20000));
    ASSERT_EQ("ready", dialog->property("phase").toString()) << dialog->property("statusText").toString().toStdString();
    EXPECT_EQ(0, dialog->property("chosen").toInt()) << "the one person is chosen at once";
    QVariant ok;
    QMetaObject::invokeMethod(dialog.get(), "search", Q_RETURN_ARG(QVariant, ok));
    ASSERT_TRUE(ok.toBool());
    const QVariantMap handed = dialog->property("handed").toMap();
    EXPECT_EQ(human, handed.value("svc").value<QObject*>());
    EXPECT_FALSE(handed.value("id").toString().isEmpty());
    // The box comes from the detection, so a positive width shows that a real result was handed on
    // and not an empty default.
    EXPECT_GT(handed.value("box").toMap().value("w").toDouble(), 0.0);
    // Checked while the dialog object still exists: the file is removed by closing the dialog
    // after the search, not by destroying it.
    EXPECT_FALSE(QFile::exists(path)) << "the frame goes with the dialog";
    const QJsonArray forms = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/ai/deepsearch")))
                                 .object()["forms"]
                                 .toArray();
    ASSERT_EQ(1, forms.size());
    EXPECT_EQ("/v2/deepsearch/image_detect", forms[0]["cmd"].toString().toStdString());
}

TEST_F(HumanSearchLive, RightPanelKeepsTheLogisticsTabWithoutTheService)
{
    QObject* right = window->property("right").value<QObject*>();
    // Makes sure the user has the right to the logistics data. Only then does the hidden tab show
    // that the missing service is the reason.
    ASSERT_TRUE(ds()->accessright() && ds()->accessright()->hasAnyLogManagementRight());
    EXPECT_FALSE(right->property("vdMetaShown").toBool());
    EXPECT_FALSE(right->property("tabs").toStringList().contains("vdMeta"));
    auto* manager = qobject_cast<QArdunSearchManager*>(ds()->searchManager());
    manager->setSearchType(QArdunSearchManager::VdMetaDataSearch);
    emit manager->startQuery();
    // Choosing that search type and starting a query must not lead the panel to a tab that is not
    // there; it stays on the alarm tab.
    EXPECT_EQ("alarm", right->property("currentTab").toString());
    EXPECT_FALSE(orvtest::itemInTree(window->contentItem(), "vdMetaTab")->property("item").value<QObject*>());
}

// Asks the simulator anew on each call, so it can be polled for a command that is still to come.
// It reads the "received" list, while the image tests read "forms".
QJsonArray deepSearchCommands()
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/ai/deepsearch")))
        .object()["received"]
        .toArray();
}

// A description search runs as a job of the server's counter task: its rows
// arrive, the search ends ordered by relevance, and closing the tab
// deletes its job on the server.
TEST_F(HumanSearchLive, ADescriptionSearchRunsAsAJobOnTheServer)
{
    g_sim->control("DELETE", "/ai/deepsearch");
    // Sets how many matches the job engine returns; the 12 rows expected below come from here.
    g_sim->control("POST", "/ai/deepsearch", R"({"matches": 12})");
    eval("description = 'person in a red coat'; period = 3600");
    eval("search()");
    ASSERT_TRUE(waitFor([&] { return !tab()->property("loading").toBool(); }, 30000));
    EXPECT_FALSE(tab()->property("hadError").toBool()) << tab()->property("emptyMessage").toString().toStdString();
    ASSERT_EQ(12, eval("rows.length").toInt());
    EXPECT_EQ(kCounter, eval("rows[0].subject").toString().toStdString());
    EXPECT_EQ(kEntrance, eval("rows[0].channelID").toString().toStdString());
    // Each row's score is at most that of the row before it, so equal scores may stand in either
    // order.
    EXPECT_TRUE(eval("rows.every(function (r, i) { return i === 0 || rows[i - 1].score >= r.score })").toBool());
    EXPECT_TRUE(tab()->property("rangeText").toString().startsWith("Searched: "));
    // The first cell's picture from the server's results path.
    QQuickItem* cell = item(("humanResult_" + eval("rows[0].result_id").toString()).toLatin1().constData());
    ASSERT_TRUE(cell);
    QQuickItem* thumb = orvtest::itemInTree(cell, "humanThumb");
    ASSERT_TRUE(thumb);
    EXPECT_TRUE(waitFor([&] { return thumb->property("status").toInt() == 1; }, 10000)) << "Image.Ready";

    QJsonObject create;
    // Keeps the last creating command that matches. If there is none, the object stays empty and
    // the assertion after the loop stops the test.
    for (const QJsonValue& c : deepSearchCommands())
        if (c["method"].toString() == "POST" && c["cmd"].toString().startsWith("/v2/deepsearch/semantics"))
            create = c.toObject();
    ASSERT_FALSE(create.isEmpty());
    EXPECT_EQ(kCounter, create["subject"].toString().toStdString());
    const QJsonObject body = create["body"].toObject();
    EXPECT_EQ("person in a red coat", body["question"].toString().toStdString());
    EXPECT_EQ(2000, body["limit"].toInt());
    // The period was set to 3600 seconds and the job's times are in milliseconds, so the range has
    // to span 3,600,000.
    EXPECT_EQ(3600000.0, body["end_time"].toDouble() - body["start_time"].toDouble());
    EXPECT_EQ(QJsonArray{kEntrance}, body["guids"].toArray());

    // Destroying the window is what closes the tab here. The reset in TearDown then finds an empty
    // pointer and does nothing.
    window.reset();
    // The delete command goes out on its own time after the window is gone, so the log is polled
    // for up to 10 seconds.
    EXPECT_TRUE(waitFor([] {
        for (const QJsonValue& c : deepSearchCommands())
            if (c["method"].toString() == "DELETE")
                return true;
        return false;
    }, 10000)) << "the tab's job deleted when it closes";
}

} // namespace

int main(int argc, char** argv)
{
    orvtest::PanelSession session;
    session.name = "search_humansearch_live_test";
    // The session keeps only a pointer to this text, so the string has to outlive runPanelTests.
    const std::string scenario = qEnvironmentVariable("ORV_SOURCE_DIR").toStdString() +
                                 "/orv_app/client/search/tests/fixtures/humansearch.json";
    session.scenario = scenario.c_str();
    session.signIn = [](orvsim::Simulator& sim) -> ::testing::AssertionResult {
        const QJsonObject ready = QJsonDocument::fromJson(QByteArray::fromStdString(sim.readyJson())).object();
        // A missing entry at any step of this lookup ends as 0, which the check below turns into a
        // failed sign-in with a clear message instead of a long wait.
        const int port = ready["servers"].toObject()["nvr1"].toObject()["nats"].toInt();
        if (port <= 0)
            return ::testing::AssertionFailure() << "the simulator runs no nats-server";
        // Has to be set before the sign-in, because the connection made there uses this port. The
        // retry delays from 100 to 2000 ms keep a failed first attempt from eating up the time
        // allowed.
        NatsTiming timing;
        timing.backoffBaseMs = 100;
        timing.backoffMaxMs = 2000;
        timing.tcpPort = quint16(port);
        QArdunAutonomy::setNatsTiming(timing);
        // The door's detector finds nobody in recordings; its counter
        // searches by description too.
        sim.control("POST", "/ai/supports",
                    R"({"subject":"iva.sub.demo.hd1","human_search":{"has_result":false}})");
        sim.control("POST", "/ai/supports",
                    R"({"subject":"iva.sub.demo.lc1","human_search":{"semantics":true,"captioning":true}})");
        return orvtest::signInDataService(sim.httpPort(), 4);
    };
    // Existing services are not enough: their capability answers come separately, so the flags are
    // checked as well. The null checks come first because the services may still be missing on
    // early calls.
    session.ready = [] {
        QAiService* human = service(kEntrance, kHuman);
        QAiService* counter = service(kEntrance, kCounter);
        return ds()->accessright() && human && counter && !human->humanSearchHasResult() &&
               counter->humanSearchSemantics() && counter->humanSearchCaptioning();
    };
    session.readyMs = 30000;
    // The tests use the services without waiting for them on their own, so they depend on the
    // condition above being met first.
    session.testsNeedReady = true;
    return orvtest::runPanelTests(argc, argv, g_program, g_sim, session);
}
