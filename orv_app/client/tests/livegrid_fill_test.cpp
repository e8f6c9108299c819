// Many tiles at once: a drop of a hundred cameras of the simulator and an
// 81-cell view of them come a few tiles per turn of the event loop, so that
// the window goes on drawing and answering while they come. Each tile ends at
// its place, wired to its camera; the operations answer and signal what they
// did when every tile came in one call; the tile limit counts the tiles still
// to come.
#undef QT_WIDGETS_LIB

#include "appstate/globaldata.h"
#include "livegrid/zoltdynamicgridview.h"
#include "serverobjects/qardunlayoutcell.h"
#include "serverobjects/qardunview.h"
#include "videoplayer/zoltplayerwencodec.h"
#include "videoplayer/zoltvideosurface.h"

#include "SimulatorFixture.h"
#include "clienttestsupport.h"
#include "gridsessiontestsupport.h"
#include "livegrid_testsupport.h"
#include "qmlclienttestsupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

#include <memory>
#include <set>

namespace {

using namespace livegridtest;
using orvtest::deleteRemovedTiles;
using orvtest::waitFor;

QQmlApplicationEngine* g_engine = nullptr;
orvtest::SimulatorGridSession* g_session = nullptr;

// One more camera than the grid's tile limit, each with one small stream with
// B-frames: the hundred decode at once all the while the test runs, and what
// it checks (where the tiles go, when they come, that they show pictures)
// does not depend on the pictures' size.
constexpr int kCameras = ZoltDynamicGridView::kMaxItemCount + 1;

QByteArray scenario()
{
    QJsonArray cameras;
    for (int i = 1; i <= kCameras; ++i) {
        const QJsonObject stream{{"index", 0}, {"codec", "h264"}, {"width", 160}, {"height", 90},
                                 {"fps", 15},  {"seconds", 4},    {"bframes", 2}};
        cameras.append(QJsonObject{
            {"channel", i}, {"name", QStringLiteral("Fill %1").arg(i)}, {"live_type", 201}, {"streams", QJsonArray{stream}}});
    }
    const QJsonObject user{{"name", "admin"}, {"password", "admin"}, {"rights", QJsonObject{{"admin", true}}}};
    const QJsonObject server{{"name", "nvr1"},         {"type", 0},          {"prefix", "/orvpro"},
                             {"version", "2.1.0.0"},   {"model", "ORV-SIM"}, {"users", QJsonArray{user}},
                             {"cameras", cameras}};
    return QJsonDocument(QJsonObject{{"name", "grid_fill"}, {"servers", QJsonArray{server}}}).toJson();
}

void printWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg)
        fprintf(stderr, "%s\n", qPrintable(text));
}

// A bound for waiting on the tiles: five times longer under
// AddressSanitizer, where each of the hundred players decodes several times
// slower and a loaded machine starves the GUI thread's turns (a run beside
// a full machine's other builds took 280 s for the hundred-camera drop; the
// bounds only end a run that would never finish, a passing run is not
// slower, and the program's own limit is 900 s).
int tileBound(int ms)
{
    return std::getenv("ASAN_OPTIONS") ? 5 * ms : ms;
}

class FillTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scene.open(g_engine, "qrc:/livegrid_fill_window.qml", {.width = 1280, .height = 720}));
        grid->setIsRecycling(false);
    }
    void TearDown() override
    {
        scene.close();
        EXPECT_TRUE(waitFor([] { return ZoltPlayerWenCodec::liveEnginePlayers() == 0; }, 30000));
    }
    const QString& channel(int i) const { return g_session->channelOrder.at(size_t(i)); }
    QQuickItem* tileOf(const QString& channelId) const
    {
        for (const VideoItemData& entry : grid->itemData())
            if (entry.channelID == channelId)
                return entry.pVideoItem;
        return nullptr;
    }
    // Every tile of cameras 0 … n - 1 on cell (i % columns, i / columns),
    // shown there at its own size, wired to its camera.
    void expectPlaced(int n, int columns)
    {
        ASSERT_EQ(grid->getItemCount(), n);
        for (int i = 0; i < n; ++i) {
            QQuickItem* tile = tileOf(channel(i));
            ASSERT_NE(tile, nullptr) << i;
            const VideoItemData* entry = grid->findVideoItemData(tile->property("guid").toString());
            ASSERT_NE(entry, nullptr) << i;
            const QRect cell(i % columns, i / columns, 1, 1);
            EXPECT_EQ(entry->rect, cell) << i;
            const QRectF place = grid->cellRectToItemRect(cell);
            EXPECT_NEAR(tile->x(), place.x(), 0.5) << i;
            EXPECT_NEAR(tile->y(), place.y(), 0.5) << i;
            EXPECT_NEAR(tile->property("scaledWidth").toDouble(), place.width(), 0.5) << i;
            EXPECT_DOUBLE_EQ(tile->scale(), 1.0) << i;
            EXPECT_TRUE(tile->isVisible()) << i;
            QObject* player = tile->property("player").value<QObject*>();
            ASSERT_NE(player, nullptr) << "tile " << i << " was not wired";
            EXPECT_EQ(player->property("channelID").toString(), channel(i)) << i;
        }
        expectAllInsideGrid();
    }
    // The grid fits all its tiles into its window once the group's own
    // animation is over: none lies outside, whichever turn made it.
    void expectAllInsideGrid()
    {
        QQuickItem* group = grid->groupItem();
        ASSERT_TRUE(waitFor([&] { return !group->property("autoPosAnimationRunning").toBool(); }, tileBound(10000)));
        const QRectF window(0, 0, grid->width(), grid->height());
        for (const VideoItemData& entry : grid->itemData()) {
            QQuickItem* tile = entry.pVideoItem;
            ASSERT_NE(tile, nullptr);
            const QRectF shown = tile->mapRectToItem(grid, QRectF(0, 0, tile->width(), tile->height()));
            EXPECT_TRUE(window.adjusted(-0.5, -0.5, 0.5, 0.5).contains(shown))
                << "tile " << entry.rect.x() << "," << entry.rect.y() << " at " << shown.x() << "," << shown.y() << " "
                << shown.width() << "x" << shown.height() << ", group scale " << group->scale();
        }
    }
    static bool shows(QQuickItem* tile)
    {
        auto* surface = tile ? tile->property("surface").value<ZoltVideoSurface*>() : nullptr;
        return surface && surface->framePresented();
    }

    orvtest::GridScene scene;
    ZoltDynamicGridView*& grid = scene.grid;
};

TEST_F(FillTest, AHundredCameraDropComesOverSeveralTurnsAndStopsAtTheLimit)
{
    const int n = ZoltDynamicGridView::kMaxItemCount;
    ASSERT_EQ(int(g_session->channelOrder.size()), kCameras);
    std::vector<std::unique_ptr<QObject>> dragged;
    QVariantList list;
    for (int i = 0; i < n; ++i) {
        dragged.push_back(std::make_unique<QObject>());
        dragged.back()->setProperty("channelID", channel(i));
        list.append(QVariant::fromValue<QObject*>(dragged.back().get()));
    }
    QSignalSpy atLimit(grid, &ZoltDynamicGridView::reachMaxItemCount);
    QSignalSpy created(grid, &ZoltDynamicGridView::createdVideoItem);
    QSignalSpy added(grid, &ZoltDynamicGridView::addRemoveItem);
    // The tile count at each turn of the event loop while the tiles come.
    std::set<int> countsSeen;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] { countsSeen.insert(grid->getItemCount()); });

    const QRectF unit = grid->unitRect();
    const QPointF at = grid->mapFromItem(grid->groupItem(), QPointF(unit.width() / 2, unit.height() / 2));
    QQuickItem* first = grid->createMultiChannelsByDrop(int(at.x()), int(at.y()), list);
    ASSERT_NE(first, nullptr) << "the drop answers its first tile";
    EXPECT_EQ(first->property("channelID").toString(), channel(0));
    const int madeAtOnce = grid->getItemCount();
    EXPECT_LT(madeAtOnce, n) << "every tile was made in the drop's own turn";
    EXPECT_EQ(grid->pendingTileCount(), n - madeAtOnce);
    EXPECT_TRUE(grid->createAnimationRunning());

    // An alert's camera while the drop fills the grid: the tiles still to
    // come count against the limit.
    EXPECT_EQ(grid->createLiveChannelByAutoPos(channel(n)), nullptr);
    EXPECT_EQ(atLimit.count(), 1);

    turns.start();
    ASSERT_TRUE(waitFor([&] { return grid->pendingTileCount() == 0 && !grid->createAnimationRunning(); }, tileBound(90000)));
    turns.stop();
    EXPECT_GE(countsSeen.size(), 2u) << "the tiles came in fewer than three turns";
    EXPECT_EQ(atLimit.count(), 1);
    EXPECT_EQ(created.count(), n);
    EXPECT_EQ(added.count(), n);
    // Ten columns from the drop cell, row by row.
    expectPlaced(n, 10);
    EXPECT_EQ(grid->activeVideoItemID(), first->property("guid").toString()) << "a drop on an empty grid";
    // The last tile made plays as the first does.
    EXPECT_TRUE(waitFor([&] { return shows(first) && shows(tileOf(channel(n - 1))); }, tileBound(30000)));
    // At the limit now.
    EXPECT_EQ(grid->createLiveChannelByAutoPos(channel(n)), nullptr);
    EXPECT_EQ(atLimit.count(), 2);
}

TEST_F(FillTest, AnEightyOneCellViewComesOverSeveralTurns)
{
    auto makeView = [](const QString& name) {
        auto view = std::make_unique<QArdunView>();
        view->setViewName(name);
        view->setIsLocal(true);
        view->setRows(9);
        view->setCols(9);
        for (int i = 0; i < 81; ++i) {
            auto* cell = new QArdunCameraCell;
            cell->setGuid(GlobalData::instance()->createGUID());
            cell->setChannelID(g_session->channelOrder.at(size_t(i)));
            cell->setProperty("autoStreamEnabled", true);
            view->addCell(i % 9, 1, i / 9, 1, cell);
        }
        const QString id = view->viewID();
        const QString firstGuid = view->cells().first()->guid();
        g_session->views.push_back(std::move(view));
        return std::pair{id, firstGuid};
    };
    const auto [id, firstGuid] = makeView("Nine by nine");
    QSignalSpy layout(grid, &ZoltDynamicGridView::layoutCellsChanged);
    grid->loadGridFromView(id);
    const int madeAtOnce = grid->getItemCount();
    EXPECT_GT(madeAtOnce, 0);
    EXPECT_LT(madeAtOnce, 81) << "every tile was made in the load's own turn";
    EXPECT_EQ(layout.count(), 0) << "the load's last steps wait for its last tile";
    ASSERT_TRUE(waitFor([&] { return grid->pendingTileCount() == 0; }, tileBound(60000)));
    EXPECT_EQ(layout.count(), 1);
    expectPlaced(81, 9);
    EXPECT_EQ(grid->matrixRect(), QRect(0, 0, 9, 9));
    EXPECT_EQ(grid->activeVideoItemID(), firstGuid);
    EXPECT_TRUE(waitFor([&] { return shows(tileOf(channel(0))) && shows(tileOf(channel(80))); }, tileBound(30000)));

    // A view emptied while it loads makes no further tile.
    grid->emptyGrid();
    deleteRemovedTiles();
    const auto [again, unused] = makeView("Nine by nine again");
    Q_UNUSED(unused);
    grid->loadGridFromView(again);
    ASSERT_GT(grid->pendingTileCount(), 0);
    grid->emptyGrid();
    deleteRemovedTiles();
    EXPECT_EQ(grid->pendingTileCount(), 0);
    orvtest::pump(300);
    EXPECT_EQ(grid->getItemCount(), 0);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grid_fill.json"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(scenario()) <= 0)
            return 2;
    }
    orvtest::LiveGridProgram run;
    run.name = "livegrid_fill_test";
    run.scenario = path.toStdString();
    run.signIn = false; // the grid reads the server through its own session
    run.beforeSimulator = [] {
        g_engine = g_program.engine();
        qInstallMessageHandler(printWarnings);
    };
    run.beforeSignIn = [] {
        g_session = new orvtest::SimulatorGridSession(g_sim->httpPort());
        return g_session->ok();
    };
    run.notReady = "the simulator's session did not answer";
    run.afterTests = [] {
        QThreadPool::globalInstance()->waitForDone();
        orvtest::pump(50);
        qInstallMessageHandler(nullptr);
        delete g_session;
        g_session = nullptr;
        g_engine = nullptr;
    };
    return livegridtest::runTests(argc, argv, run);
}
