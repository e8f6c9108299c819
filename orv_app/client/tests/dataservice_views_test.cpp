// View editing of the data service against a real session box on the
// simulator's demo server: local views and folders with unique names, saves
// that add and then update a view (and a refused save that keeps it local),
// renames, removals and the client-only alert view.
#include "dataservice_testsupport.h"
#include "simrequests_testsupport.h"
#include "dataservice/qdefaultlayoutmanager.h"
#include "dataservice/zoltdataservice.h"
#include "registry/qmlregistry.h"
#include "registry/serverobjecthostwiring.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunlayoutcell.h"
#include "serverobjects/qardunview.h"
#include "settings/listmodeltypes.h"
#include "settings/zoltsetting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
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

// "METHOD rest" of each view request the server received.
QStringList viewRequests()
{
    return orvtest::requestsTo(*g_sim, QStringLiteral("/management/views"));
}

void addViewFault(const std::string& rule)
{
    g_sim->control("POST", "/faults",
                   R"({"path":")" + orvtest::serverPath(*g_sim, "/management/views") +
                       R"(","method":"POST","count":1,)" + rule + "}");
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

// Edits the user may no longer save go back to the server's layout when the
// view right is taken away; views kept on this machine keep theirs.
TEST_F(DataServiceViews, LosingTheViewRightUndoesUnsavedServerEdits)
{
    ZoltDataService* s = ds();
    QArdunView* server = nullptr;
    for (const QString& id : s->getViewIdList()) {
        QArdunView* v = s->getViewById(id);
        if (!v->isLocal() && !v->isFolder()) {
            server = v;
            break;
        }
    }
    ASSERT_NE(nullptr, server);
    QArdunView* local = s->getViewById(s->addEmptyView(QStringLiteral("Kept here")));
    const int rows = server->rows();
    server->backupLayoutData(true);
    for (QArdunView* v : {server, local}) {
        v->setRows(v->rows() + 2);
        v->setModified(true);
    }
    // While the right stays, nothing is undone.
    s->onViewManagementRightChanged();
    EXPECT_TRUE(server->modified());
    EXPECT_EQ(rows + 2, server->rows());

    QSignalSpy modified(server, &QArdunView::modifiedChanged);
    ASSERT_TRUE(s->accessright()->setViewManagementRight(false));
    EXPECT_FALSE(server->modified());
    EXPECT_EQ(rows, server->rows());
    EXPECT_EQ(1, modified.count());
    EXPECT_TRUE(local->modified());
    s->accessright()->setViewManagementRight(true);
    server->setModified(false);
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

// Channel ids of a view's camera cells in cell order ("-" for an empty cell).
QStringList cellChannels(const QArdunView* view)
{
    QStringList out;
    for (const QArdunLayoutCell* cell : view->cells()) {
        const QString id = cell->property("channelID").toString();
        out << (id.isEmpty() ? QStringLiteral("-") : id);
    }
    return out;
}

TEST(DefaultLayouts, TemplatesGiveEachTypeItsCells)
{
    QDefaultLayoutManager layouts;
    EXPECT_EQ(nullptr, layouts.findLayout(32));
    EXPECT_EQ(nullptr, layouts.findLayout(-1));
    EXPECT_EQ(0, layouts.cellCount(32));
    for (const auto& [type, cells] : std::vector<std::pair<int, int>>{{0, 1}, {13, 6}, {20, 10}, {22, 16}, {31, 81}})
        EXPECT_EQ(cells, layouts.cellCount(type)) << type;
    const auto* six = layouts.findLayout(QDefaultLayoutManager::E6Ch_1);
    ASSERT_NE(nullptr, six);
    EXPECT_EQ(QStringLiteral("6ch_1"), six->name);
    EXPECT_EQ(3, six->cols);
    EXPECT_EQ((std::tuple{0, 2, 0, 2}), (std::tuple{six->cells.first().col, six->cells.first().colSpan,
                                                    six->cells.first().row, six->cells.first().rowSpan}));
    EXPECT_EQ((std::tuple{0, 1, 2, 1}), (std::tuple{six->cells.last().col, six->cells.last().colSpan,
                                                    six->cells.last().row, six->cells.last().rowSpan}));
    EXPECT_EQ(QStringLiteral("../images/ic_10ch_layout.svg"), layouts.findLayout(21)->image);

    // Of two templates of one type the first by name wins; a broken file
    // and a missing number are no harm.
    QTemporaryDir dir;
    auto write = [&](const char* name, const QByteArray& text) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(
        "b.xml",
        R"(<ViewInfo Name="second" Cols="1" Rows="1" type="3"><LayoutCellStack><Cell Col="0" ColSpan="1" Row="0" RowSpan="1"/></LayoutCellStack></ViewInfo>)");
    write(
        "A.xml",
        R"(<ViewInfo Name="first" Cols="2" Rows="1" type="3"><Other/><LayoutCellStack><Cell Col="0" ColSpan="1" Row="0" RowSpan="1"></Cell><Skip/><Cell Col="1" ColSpan="x" Row="0" RowSpan="1"/></LayoutCellStack></ViewInfo>)");
    write("c.xml", "<ViewInfo Name=\"broken\" type=\"4\"><LayoutCellStack>");
    QDefaultLayoutManager own(nullptr, dir.path());
    ASSERT_NE(nullptr, own.findLayout(3));
    EXPECT_EQ(QStringLiteral("first"), own.findLayout(3)->name);
    EXPECT_EQ(2, own.cellCount(3));
    EXPECT_EQ(0, own.findLayout(3)->cells.last().colSpan); // not a number
    EXPECT_EQ(nullptr, own.findLayout(4));
}

TEST_F(DataServiceViews, TemporaryViewsAndLayoutPages)
{
    ZoltDataService* s = ds();
    const QStringList ids = s->channelTable().keys(); // id order
    ASSERT_EQ(4, ids.size());
    struct Pages {
        int type, pages;
    };
    for (const Pages& p : {Pages{0, 4}, Pages{7, 1}, Pages{22, 1}, Pages{32, 0}})
        EXPECT_EQ(p.pages, s->layoutPageCount(p.type)) << p.type;
    EXPECT_TRUE(s->hasLayoutType(31));
    EXPECT_FALSE(s->hasLayoutType(32));

    // One camera; the next builder replaces it.
    const QString one = s->createTempViewFromCamera(ids[1]);
    QPointer<QArdunView> first = s->getViewById(one);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(QStringList{ids[1]}, cellChannels(first));
    EXPECT_EQ(QStringLiteral("Untitled View"), first->viewName());
    EXPECT_TRUE(first->isLocal());
    EXPECT_FALSE(s->getViewIdList().contains(one));
    struct Page {
        int type, page;
        QStringList list, cells;
    };
    const std::vector<Page> pages = {
        {0, 5, {}, {ids[1]}}, // 5 x 1 modulo 4 channels
        {7, 0, {}, {ids[0], ids[1], ids[2], ids[3]}},
        {2, 1, {}, {ids[2], ids[3]}},
        {2, 0, {ids[3], "no-such", ids[0], ids[1]}, {ids[3], ids[0]}}, // a list longer than the layout
        {7, 0, {ids[2]}, {ids[2]}},                                    // the rest stays empty
    };
    for (const Page& p : pages) {
        const QString id = s->createTempViewFromLayout(p.type, p.page, QString(), p.list);
        ASSERT_NE(nullptr, s->getViewById(id)) << p.type;
        EXPECT_EQ(p.cells, cellChannels(s->getViewById(id))) << p.type << "/" << p.page;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()); // replaced
    EXPECT_EQ(QString(), s->createTempViewFromLayout(32, 0, QString()));

    // A camera without live right gets no cell: a listed one gives its slot
    // to the next, a paged one leaves its slot empty.
    QArdunChannelRight* right = s->accessright()->getArdunChannelRight(ids[0]);
    ASSERT_NE(nullptr, right);
    auto live = [&](bool on) {
        right->setRights(on, right->playbackRight(), right->ptzRight(), right->audioRight(), right->bookmarkRight(),
                         right->exportRight(), right->supportExportRight(), true);
    };
    live(false);
    EXPECT_EQ((QStringList{ids[1], ids[2]}),
              cellChannels(s->getViewById(s->createTempViewFromLayout(2, 0, QString(), {ids[0], ids[1], ids[2]}))));
    const QString paged = s->createTempViewFromLayout(7, 0, QString());
    EXPECT_EQ((QStringList{ids[1], ids[2], ids[3]}), cellChannels(s->getViewById(paged)));
    live(true);

    // A copy of a view, never of the temporary view itself.
    s->createTempViewFromLayout(7, 0, QString());
    const QString all = s->addActiveTempViewToList(); // a listed view of four cameras
    const QString copy = s->createTempViewFromView(all);
    ASSERT_NE(nullptr, s->getViewById(copy));
    EXPECT_EQ(cellChannels(s->getViewById(all)), cellChannels(s->getViewById(copy)));
    EXPECT_NE(s->getViewById(all)->cells().first()->guid(), s->getViewById(copy)->cells().first()->guid());
    EXPECT_TRUE(s->getViewById(copy)->viewName().startsWith(s->getViewById(all)->viewName() + " ("));
    EXPECT_EQ(QString(), s->createTempViewFromView(copy));

    // A drop template, an e-map, then the temporary view listed.
    const QString drop = s->createTempViewFromDropLayout(3, {ids[2], "no-such"});
    ASSERT_NE(nullptr, s->getViewById(drop));
    EXPECT_TRUE(s->getViewById(drop)->isDropTepmlate());
    EXPECT_EQ((QStringList{ids[2], "-", "-"}), cellChannels(s->getViewById(drop)));
    EXPECT_EQ(QString(), s->createTempViewFromDropLayout(-1));
    const QString map = s->createTempViewFromEmap(QStringLiteral("E-1"));
    EXPECT_EQ(QStringLiteral("E-1"), s->getViewById(map)->cells().first()->property("emapId").toString());
    QSignalSpy added(s, &ZoltDataService::notifyAddView);
    EXPECT_EQ(map, s->addActiveTempViewToList());
    EXPECT_TRUE(s->getViewIdList().contains(map));
    EXPECT_EQ((QVariantList{map, QString()}), added.first());
    EXPECT_EQ(QString(), s->addActiveTempViewToList()); // none left

    // A fisheye camera with one region, listed at once.
    const QString fisheye = s->createTempViewFromFisheyeCamera(ids[3], 1, 2, QVector3D(10, 70, 7));
    QArdunView* f = s->getViewById(fisheye);
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(2, f->cells().size());
    auto* region = qobject_cast<QArdunFisheyeCell*>(f->cells().last());
    ASSERT_NE(nullptr, region);
    EXPECT_EQ(f->cells().first()->guid(), region->parentCellId());
    EXPECT_EQ(1, region->fisheyeViewType());
    EXPECT_FLOAT_EQ(70, region->ptzPositions[0].tilt);
    EXPECT_TRUE(s->getViewIdList().contains(fisheye));

    // Views from the dewarped templates: the whole picture, then regions
    // dewarping it at the mount's region positions.
    struct Dewarped {
        const char* name;
        int mount;
        int cols, rows;
        QList<QRect> places; // col, row, col span, row span
        QList<int> viewTypes;
        QList<QVector3D> ptz; // of the region cells
    } layouts[] = {
        {"1O3R", 2, 2, 2, {{0, 0, 1, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}}, {0, 1, 1, 1},
         {{60, 70, 7}, {90, 70, 7}, {120, 70, 7}}},
        {"ORP", 4, 2, 2, {{0, 0, 1, 1}, {1, 0, 1, 1}, {0, 1, 2, 1}}, {0, 1, 16}, {{120, -70, 7}, {90, -70, 7}}},
        {"1O3R", 3, 2, 2, {{0, 0, 1, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}}, {0, 1, 1, 1},
         {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}, // no table for that mount
    };
    for (const Dewarped& d : layouts) {
        SCOPED_TRACE(std::string(d.name) + " mount " + std::to_string(d.mount));
        added.clear();
        const QString id = s->addViewFromDewarpedLayout(ids[3], QLatin1String(d.name), d.mount);
        QArdunView* v = s->getViewById(id);
        ASSERT_NE(nullptr, v);
        EXPECT_TRUE(v->isLocal());
        EXPECT_TRUE(v->viewName().startsWith(QStringLiteral("Untitled View")));
        EXPECT_EQ(d.cols, v->cols());
        EXPECT_EQ(d.rows, v->rows());
        EXPECT_TRUE(s->getViewIdList().contains(id));
        ASSERT_EQ(1, added.count());
        EXPECT_EQ((QVariantList{id, QString()}), added.first());
        const QList<QArdunLayoutCell*> cells = v->cells();
        ASSERT_EQ(d.places.size(), cells.size());
        int region = 0;
        for (int i = 0; i < cells.size(); ++i) {
            QArdunLayoutCell* c = cells[i];
            EXPECT_EQ(d.places[i], QRect(c->col(), c->row(), c->colSpan(), c->rowSpan())) << i;
            EXPECT_EQ(ids[3], c->property("channelID").toString());
            if (d.viewTypes[i] == 0) {
                EXPECT_EQ(int(QArdunLayoutCell::Normal), c->cellType()) << i;
                continue;
            }
            auto* f = qobject_cast<QArdunFisheyeCell*>(c);
            ASSERT_NE(nullptr, f) << i;
            EXPECT_EQ(cells.first()->guid(), f->parentCellId());
            EXPECT_EQ(d.viewTypes[i], f->fisheyeViewType());
            const QVector3D want = d.ptz[region++];
            EXPECT_FLOAT_EQ(want.x(), f->ptzPositions[0].pan) << i;
            EXPECT_FLOAT_EQ(want.y(), f->ptzPositions[0].tilt) << i;
            EXPECT_FLOAT_EQ(want.z(), f->ptzPositions[0].zoom) << i;
        }
    }
    const int listed = int(s->getViewIdList().size());
    EXPECT_EQ(QString(), s->addViewFromDewarpedLayout(ids[3], QStringLiteral("no such layout"), 2));
    EXPECT_EQ(listed, int(s->getViewIdList().size()));

    // A layout page saved under a name already taken keeps the name.
    clearRequests();
    const QString taken = s->getViewById(all)->viewName();
    s->saveSequentialLayoutView(taken, 7, 0, QStringLiteral("tour"), {});
    ASSERT_TRUE(waitFor([&] { return viewRequests().size() == 1; }));
    EXPECT_EQ(QStringLiteral("POST "), viewRequests().first());
    int named = 0;
    for (QArdunView* v : s->viewTable())
        named += v->viewName() == taken;
    EXPECT_EQ(2, named);
}

// The automation permission check reads the signed-in user's rights through
// the data service: the simulator's "viewer" sees Entrance and Parking live,
// plays back Entrance only and has no log, camera or administrator rights.
TEST(DataServiceSession, AutomationPermissionsFollowTheSignedInUsersRights)
{
    ZoltDataService* s = ds();
    // Signed out as a logout leaves it: the rights wait for the next session.
    s->clearData();
    s->accessright()->reset();
    s->startAutomationServer();
    QPointer<QAutomationServer> server = s->automationServer();
    ASSERT_TRUE(server);
    QAutomationServer::ErrorPayload error;
    EXPECT_FALSE(server->evaluateMethodPermission("ptz.move", {}, error));
    EXPECT_EQ(error.code, QStringLiteral("NOT_READY"));
    EXPECT_EQ(error.message, QStringLiteral("Access rights have not finished loading; retry once the client is ready"));
    error = {};
    EXPECT_TRUE(server->evaluateMethodPermission("health", {}, error)) << "no right needed: granted while loading";

    ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 2, "viewer", "viewer"));
    QString cam1, cam2;
    ASSERT_TRUE(waitFor([&] {
        for (QArdunChannel* c : s->channelTable()) {
            if (c->channelName() == QLatin1String("Entrance"))
                cam1 = c->channelID();
            else if (c->channelName() == QLatin1String("Parking"))
                cam2 = c->channelID();
        }
        return s->quickDataReady() && s->accessright()->isInitialized() && !cam1.isEmpty() && !cam2.isEmpty();
    })) << s->quickDataReady() << s->accessright()->isInitialized() << cam1.toStdString() << "/" << cam2.toStdString();

    const QString liveOnly = QStringLiteral("The signed-in account does not have playback permission for this camera");
    struct Case {
        const char* method;
        QJsonObject params;
        QString code, message;
    } cases[] = {
        {"playback.live", {{"channelId", QJsonArray{cam1, cam2}}}, {}, {}},
        {"playback.start", {{"channelId", cam2}}, "PERMISSION_DENIED", liveOnly},
        {"playback.start", {{"channelId", cam2}, {"mode", " LIVE "}}, {}, {}},
        {"playback.seek", {{"channelId", QJsonArray{cam1, "", cam2}}}, "PERMISSION_DENIED", liveOnly},
        // Without a camera member and without a grid: the handler decides.
        {"playback.live", {}, {}, {}},
        // A camera this session does not know is left to the handler.
        {"load.camera", {{"id", "no-such-camera"}}, {}, {}},
        {"export.start", {{"channelID", ""}, {"channelId", cam1}}, {}, {}},
        {"search.event", {}, "PERMISSION_DENIED", "The signed-in account does not have log management permission"},
        {"cameras.add", {}, "PERMISSION_DENIED", "The signed-in account does not have camera management permission"},
        {"bookmark.remove", {}, "PERMISSION_DENIED", "This operation is restricted to administrator accounts"},
    };
    for (const Case& c : cases) {
        QAutomationServer::ErrorPayload e;
        const bool granted = server->evaluateMethodPermission(c.method, c.params, e);
        EXPECT_EQ(granted, c.code.isEmpty()) << c.method << " " << QJsonDocument(c.params).toJson().constData();
        EXPECT_EQ(e.code, c.code) << c.method;
        EXPECT_EQ(e.message, c.message) << c.method;
        if (!granted) {
            EXPECT_EQ(e.httpStatus, 403);
        }
    }
    // Views: known and shown, then hidden from this user.
    ASSERT_TRUE(waitFor([&] { return s->viewDataReady() && !s->viewTable().isEmpty(); }));
    const QString view = s->viewTable().firstKey();
    QAutomationServer::ErrorPayload viewError;
    EXPECT_TRUE(server->evaluateMethodPermission("load.view", {{"id", view}, {"viewId", "x"}}, viewError));
    s->accessright()->updateViewShowRight(view, false);
    EXPECT_FALSE(server->evaluateMethodPermission("load.view", {{"id", view}}, viewError));
    EXPECT_EQ(viewError.message, QStringLiteral("The signed-in account cannot access this view"));

    // A right changed while signed in applies to the next request.
    s->accessright()->updateCameraRight(cam1, true, false, true, false);
    QAutomationServer::ErrorPayload ptz;
    EXPECT_FALSE(server->evaluateMethodPermission("ptz.move", {{"channelId", QJsonArray{cam2, cam1}}}, ptz));
    EXPECT_EQ(ptz.message, QStringLiteral("The signed-in account does not have PTZ permission for this camera"));

    EXPECT_EQ(0u, s->stop());
    s->stopAutomationServer();
}

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim, [] {
        orv::registry::installServerObjectHost();
        orv::registry::registerQmlTypes();
    });
}
