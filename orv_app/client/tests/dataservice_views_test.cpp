// View editing of the data service against a real session box on the
// simulator's demo server: local views and folders with unique names, saves
// that add and then update a view (and a refused save that keeps it local),
// renames, removals and the client-only alert view.
#include "dataservice_testsupport.h"
#include "dataservice/zoltdataservice.h"
#include "registry/qmlregistry.h"
#include "registry/serverobjecthostwiring.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunview.h"
#include "settings/listmodeltypes.h"
#include "settings/zoltsetting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <thread>

using namespace ArdunAgentData;

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

bool waitFor(const std::function<bool()>& cond, int ms = 15000)
{
    return orvtest::waitFor(cond, ms);
}

// "METHOD last-path-segment" of each view request the server received.
QStringList viewRequests()
{
    QStringList out;
    const QJsonArray all =
        QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/requests"))).array();
    for (const QJsonValue& v : all) {
        const QJsonObject o = v.toObject();
        const QString path = o.value("path").toString();
        const int at = path.indexOf(QStringLiteral("/management/views"));
        if (at < 0)
            continue;
        out << o.value("method").toString() + QLatin1Char(' ') + path.mid(at + int(strlen("/management/views")));
    }
    return out;
}

// The server's view resource, where the faults of a case apply.
std::string viewsPath()
{
    const QJsonObject status =
        QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/status"))).object();
    return status["servers"].toArray().first().toObject()["prefix"].toString().toStdString() + "/management/views";
}

void addViewFault(const std::string& rule)
{
    g_sim->control("POST", "/faults", R"({"path":")" + viewsPath() + R"(","method":"POST","count":1,)" + rule + "}");
}

void clearRequests()
{
    g_sim->control("DELETE", "/requests");
}

// The view notice of the server's full list, as the box delivers it.
void pushViewList(const std::vector<std::shared_ptr<UserAddedResource::View::ViewObj>>& views)
{
    auto list = std::make_shared<UserAddedResource::View>();
    list->view_list = views;
    ArdunServerInfo notice;
    notice.notice_reason.type = ZoltDataService::View_Layout;
    notice.notice_reason.action = 5000;
    notice.view = list;
    std::thread([&] { ds()->OnFederateBoxDataReady(&notice); }).join();
}

std::shared_ptr<UserAddedResource::View::ViewObj> serverView(const char* id, const char* name, const char* modified)
{
    auto v = std::make_shared<UserAddedResource::View::ViewObj>();
    v->guid = id;
    v->name = name;
    v->rows = v->cols = 1;
    v->modify_time = modified;
    return v;
}

QStringList rowNames()
{
    QStringList names;
    TreeModel* m = ds()->viewModel();
    for (int i = 0; i < m->rowCount(); ++i)
        names << qobject_cast<QArdunView*>(m->itemAt(i).value<QObject*>())->viewName();
    return names;
}

class DataServiceViews : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4));
        ASSERT_TRUE(waitFor([] { return ds()->viewDataReady() && ds()->accessright()->viewManagementRight(); }));
    }
    static void TearDownTestSuite() { ds()->stop(); }
    void TearDown() override
    {
        // A save still on its way would be answered into the next case.
        QThreadPool::globalInstance()->waitForDone();
        orvtest::pump(50);
        g_sim->control("DELETE", "/faults");
        for (const QString& id : ds()->getViewIdList())
            if (ds()->getViewById(id)->isLocal())
                ds()->removeView(id);
        orvtest::pump(50);
    }
};

} // namespace

TEST_F(DataServiceViews, NewViewsGetUniqueNames)
{
    ZoltDataService* s = ds();
    struct Case {
        QString wanted, expected;
    };
    // In order: each row sees the views the rows above it made.
    const std::vector<Case> cases = {
        {QString(), QString()},
        {QString(), QStringLiteral(" (1)")},
        {QString(), QStringLiteral(" (2)")},
        {QStringLiteral("Yard"), QStringLiteral("Yard")},
        {QStringLiteral("Yard (1)"), QStringLiteral("Yard (1)")},
        {QStringLiteral("Yard (2)"), QStringLiteral("Yard (2)")},
        {QStringLiteral("Yard"), QStringLiteral("Yard (3)")},
        {QStringLiteral("yard"), QStringLiteral("yard")},                   // names clash case-sensitively
        {QStringLiteral("All cameras"), QStringLiteral("All cameras (1)")}, // a server view
    };
    for (const Case& c : cases) {
        const QString id = s->addEmptyView(c.wanted);
        ASSERT_NE(nullptr, s->getViewById(id));
        EXPECT_EQ(c.expected, s->getViewById(id)->viewName()) << c.wanted.toStdString();
    }
    // Folders share the names of views.
    const QString folder = s->addFolder(QStringLiteral("Yard"));
    EXPECT_EQ(QStringLiteral("Yard (4)"), s->getViewById(folder)->viewName());
    EXPECT_TRUE(s->getViewById(folder)->isFolder());
    const QString inner = s->addEmptyView(QStringLiteral("Gate"), folder);
    EXPECT_EQ(folder, s->getViewById(inner)->parentGUID());
}

TEST_F(DataServiceViews, SaveAddsOnceThenUpdates)
{
    ZoltDataService* s = ds();
    const QString id = s->addEmptyView(QStringLiteral("Lobby"));
    QArdunView* view = s->getViewById(id);
    view->backupLayoutData();
    ASSERT_EQ(1, view->backupRows());
    clearRequests();
    QSignalSpy updated(view, &QArdunView::updated);
    QSignalSpy failed(s, &ZoltDataService::viewSaveFailed);
    s->saveView(id);
    EXPECT_EQ(-1, view->backupRows()); // the edit backup is dropped at once
    view->backupLayoutData(true);      // (the grid takes a fresh one)
    // Nothing is marked before the server answered.
    EXPECT_TRUE(view->isLocal());
    EXPECT_TRUE(view->modified());
    ASSERT_TRUE(waitFor([&] { return !view->isLocal(); }));
    EXPECT_FALSE(view->modified());
    EXPECT_EQ(1, updated.count());
    EXPECT_EQ(QVariantList{false}, updated.first());
    EXPECT_EQ(1, view->backupRows()); // the grid's fresh backup stays
    EXPECT_EQ(QStringList{QStringLiteral("POST ")}, viewRequests());
    // Later saves update it, also a second one asked while the first runs.
    view->setModified(true);
    s->saveView(id);
    s->saveView(id);
    ASSERT_TRUE(waitFor([&] { return updated.count() == 3; }));
    EXPECT_EQ((QStringList{QStringLiteral("POST "), QStringLiteral("PATCH /") + id, QStringLiteral("PATCH /") + id}),
              viewRequests());
    EXPECT_FALSE(view->modified());
    EXPECT_EQ(0, failed.count());
    // Saved, it is the server's: a removal deletes it there.
    s->removeView(id);
    ASSERT_TRUE(waitFor([&] { return viewRequests().size() == 4; }));
    EXPECT_EQ(QStringLiteral("DELETE /") + id, viewRequests().last());
}

TEST_F(DataServiceViews, RefusedSaveKeepsTheViewLocalAndReportsIt)
{
    ZoltDataService* s = ds();
    const QString id = s->addEmptyView(QStringLiteral("Refused"));
    QPointer<QArdunView> view = s->getViewById(id);
    addViewFault(R"("kind":"server_error","status":403,"field":"error_code","value":"403")");
    QSignalSpy failed(s, &ZoltDataService::viewSaveFailed);
    s->saveView(id);
    ASSERT_TRUE(waitFor([&] { return failed.count() == 1; }));
    EXPECT_EQ(id, failed.first().at(0).toString());
    EXPECT_NE(0u, failed.first().at(1).toUInt());
    ASSERT_FALSE(view.isNull());
    EXPECT_TRUE(view->isLocal());
    EXPECT_TRUE(view->modified());
    // The next full list from the server keeps the unsaved view.
    const int before = s->viewModel()->rowCount();
    pushViewList({serverView("V-SRV", "Server view", "2026-01-01T10:00:00Z")});
    ASSERT_TRUE(waitFor([&] { return s->getViewById(QStringLiteral("V-SRV")) != nullptr; }));
    ASSERT_FALSE(view.isNull());
    EXPECT_EQ(view, s->getViewById(id));
    EXPECT_LE(2, s->viewModel()->rowCount());
    EXPECT_GT(before + 1, s->viewModel()->rowCount()); // the demo's views went
    // Saved again once the server takes it.
    s->saveView(id);
    ASSERT_TRUE(waitFor([&] { return !view->isLocal(); }));
    EXPECT_EQ(1, failed.count());
}

TEST_F(DataServiceViews, RemovalRenameAndTheAlertView)
{
    ZoltDataService* s = ds();
    const QString id = s->addEmptyView(QStringLiteral("Draft"), QStringLiteral("F-1"));
    QPointer<QArdunView> view = s->getViewById(id);
    s->renameView(id, QStringLiteral("Renamed"));
    EXPECT_EQ(QStringLiteral("Renamed"), view->viewName());
    EXPECT_TRUE(view->modified()); // it reaches the server with the next save
    s->renameView(QStringLiteral("no-such-view"), QStringLiteral("x"));
    s->saveView(QStringLiteral("no-such-view"));

    clearRequests();
    QSignalSpy removedSignal(s, &ZoltDataService::notifyRemoveView);
    QSignalSpy viewRemoved(view.data(), &QArdunView::removed);
    const int rows = s->viewModel()->rowCount();
    s->removeView(id);
    ASSERT_EQ(1, removedSignal.count());
    EXPECT_EQ((QVariantList{id, QStringLiteral("F-1")}), removedSignal.first());
    EXPECT_EQ(QVariantList{false}, viewRemoved.first());
    EXPECT_EQ(rows - 1, s->viewModel()->rowCount());
    EXPECT_EQ(nullptr, s->getViewById(id));
    EXPECT_FALSE(s->accessright()->viewShowRight(id));
    // Deleted at the next event-loop pass.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull());
    s->removeView(id); // unknown now: nothing happens
    EXPECT_EQ(1, removedSignal.count());
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(QStringList(), viewRequests()); // a local view was never on the server

    // The alert view: one per session, findable, never listed.
    const QString alert = s->getAlertViewID();
    EXPECT_EQ(32, alert.size());
    EXPECT_EQ(alert, s->getAlertViewID());
    ASSERT_NE(nullptr, s->getViewById(alert));
    EXPECT_EQ(QStringLiteral("Alert View"), s->getViewById(alert)->viewName());
    EXPECT_FALSE(s->getViewIdList().contains(alert));
    EXPECT_FALSE(rowNames().contains(QStringLiteral("Alert View")));
    EXPECT_TRUE(s->accessright()->viewShowRight(alert));
}

TEST_F(DataServiceViews, RemovedWhileItsFirstSaveRunsGoesFromTheServerToo)
{
    ZoltDataService* s = ds();
    const QString id = s->addEmptyView(QStringLiteral("Short-lived"));
    clearRequests();
    addViewFault(R"("kind":"slow","delay":0.5)");
    s->saveView(id);
    s->removeView(id);
    ASSERT_TRUE(waitFor([&] { return viewRequests().size() == 2; }));
    EXPECT_EQ((QStringList{QStringLiteral("POST "), QStringLiteral("DELETE /") + id}), viewRequests());
}

TEST_F(DataServiceViews, TreeFollowsTheSortOrder)
{
    ZoltDataService* s = ds();
    pushViewList({serverView("V-3", "b", "2026-01-03T10:00:00Z"), serverView("V-1", "A", "2026-01-02T10:00:00Z"),
                  serverView("V-2", "c", "2026-01-01T10:00:00Z")});
    ASSERT_TRUE(
        waitFor([&] { return s->getViewById(QStringLiteral("V-3")) != nullptr && s->viewTable().size() == 3; }));
    ZoltSetting* settings = ZoltSetting::instance();
    const QVariant was = settings->property("viewSortOrder");
    struct Case {
        int order;
        QStringList names;
    };
    const std::vector<Case> cases = {
        {0, {"c", "A", "b"}},                                             // oldest change first
        {1, {"b", "A", "c"}}, {2, {"c", "b", "A"}}, {3, {"A", "b", "c"}}, // names compared without case
        {7, {"A", "c", "b"}},                                             // any other value: by id
    };
    for (const Case& c : cases) {
        settings->setProperty("viewSortOrder", c.order);
        s->updateViewTree();
        EXPECT_EQ(c.names, rowNames()) << c.order;
    }
    settings->setProperty("viewSortOrder", was);
    EXPECT_TRUE(s->hasAvailableView());
}

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim, [] {
        orv::registry::installServerObjectHost();
        orv::registry::registerQmlTypes();
    });
}
