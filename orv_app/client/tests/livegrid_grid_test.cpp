// The live grid in an offscreen scene: the real DynamicGridView.qml with its
// native ZoltDynamicGridView and real VideoItem tiles (their players have no
// engine here), channels and views from records, driven through the grid's
// QML interface as the documents drive it.
#undef QT_WIDGETS_LIB

#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"
#include "livegrid/livegridhost.h"
#include "livegrid/tilesnapshot.h"
#include "videoplayer/zoltimagesurface.h"
#include "videoplayer/zoltplayer.h"
#include "videoplayer/zoltsynccontroller.h"
#include "videoplayer/zoltvideosurface.h"
#include "livegrid/zoltdynamicgridview.h"
#include "registry/qmlregistry.h"
#include "serverautonomy/qardunuseractionlog.h"
#include "serverobjects/qardunlayoutcell.h"
#include "serverobjects/qardunview.h"
#include "usbinput/zoltusbmanager.h"

#include "clienttestsupport.h"
#include "livegrid_testsupport.h"
#include "qmlclienttestsupport.h"
#include "serverobjects_testsupport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QMetaEnum>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>

namespace {

// Filled by collectWarnings while a test runs and emptied in GridTest::TearDown, which fails the
// test if anything is left in it. Tests declared with plain TEST have no fixture, so what they add
// is seen by the next GridTest that tears down.
QStringList g_qmlWarnings;

// QML warnings of the grid's documents fail the test that caused them.
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    // Matched as plain substrings of the message text. A warning from a document that is not
    // listed is still printed but fails nothing, so a new document of the grid has to be added
    // here before its warnings count.
    static const char* const documents[] = {"qrc:/DynamicGridView.qml", "qrc:/VideoItem.qml", "qrc:/BaseItem.qml",
                                            "qrc:/DropTempItem.qml", "qrc:/LiveStreamItem.qml"};
    // A message naming two of the documents is stored twice, which does no harm because the
    // fixture asks only whether the list is empty. Debug and info messages are left out, so a
    // console.log in a document cannot fail a test.
    if (type != QtDebugMsg && type != QtInfoMsg)
        for (const char* document : documents)
            if (text.contains(QLatin1String(document)))
                g_qmlWarnings << text;
    // An installed handler replaces Qt's own output, so whatever is to reach the console has to be
    // written here. Debug messages are dropped to keep the test log readable.
    if (type != QtDebugMsg)
        fprintf(stderr, "%s\n", qPrintable(text));
}
// Started and stopped by GridEnvironment around the whole run. The tests share its one engine, so
// state kept in context properties or singletons carries over from one test to the next and has to
// be put back by the test that changes it.
orvtest::ClientQmlProgram g_program;
QQmlApplicationEngine* g_engine = nullptr;

// Runs once around all tests of the program, unlike the fixture, which runs around each test. It
// publishes the shared engine in g_engine, which the fixture hands to the scene and some tests use
// to build small QML objects of their own.
class GridEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // A failed start ends SetUp here, so g_engine stays null and the message handler is not
        // installed. GoogleTest runs no test after a fatal failure in an environment's SetUp, so
        // no test meets the null engine.
        ASSERT_TRUE(g_program.start("livegrid_grid_test"));
        g_engine = g_program.engine();
        // Installed after the program has started, so messages of the start-up itself are not
        // collected and cannot be charged to the first test.
        qInstallMessageHandler(collectWarnings);
    }
    void TearDown() override
    {
        // The handler goes first, then the program: messages written while the engine shuts down
        // go to Qt's default handler and no longer touch g_qmlWarnings.
        qInstallMessageHandler(nullptr);
        g_program.stop();
        g_engine = nullptr;
    }
};

// The initialiser registers the environment during static initialisation, before any test runs.
// GoogleTest takes ownership of the object and deletes it itself, so it must not be deleted here.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new GridEnvironment);

using orvtest::waitFor;

// The session: channels with two streams each, and views the test makes.
class TestHost : public LiveGridHost {
public:
    // Constructing the object makes it the host the grid asks, and destroying it puts the default
    // back, the one that reaches the data service. Each GridTest has its own instance as a member,
    // so channels, views and logs do not leak from one test into another.
    TestHost() { LiveGridHost::install(this); }
    ~TestHost() override { LiveGridHost::install(nullptr); }
    // Records are made on first request and kept, so asking twice for an id gives the same pointer
    // and tests can compare pointers. The `unknown` list is looked at before the cache: an id put
    // there answers null even if its record exists, and answers its record again once the list is
    // cleared.
    QArdunChannel* channel(const QString& id) const override
    {
        if (id.isEmpty() || unknown.contains(id))
            return nullptr;
        // The subscript inserts an empty slot for a new id, which is why `channels` is mutable in
        // this const method. References into a std::map stay valid when other ids are added, so
        // the pointers handed out earlier keep working.
        auto& slot = channels[id];
        if (!slot) {
            sotest::ChannelObj record = sotest::channelRecord(id.toUtf8().constData(), "Cam");
            // Two streams with indexes 0 and 1 are what makes the camera menu offer its stream
            // options; the menu test relies on this for its label and its automatic entry.
            record.stream_info.multi_stream_list.push_back(sotest::stream(0, "Q264", 4));
            record.stream_info.multi_stream_list.push_back(sotest::stream(1, "Q264", 2));
            slot = std::make_unique<QArdunChannel>(&record, nullptr);
        }
        return slot.get();
    }
    // The map keeps ownership, so callers get a borrowed pointer that lives as long as the host.
    // An id that was not created through addEmptyView gives null.
    QArdunView* view(const QString& id) const override
    {
        auto it = views.find(id);
        return it == views.end() ? nullptr : it->second.get();
    }
    // The second argument, the description, is ignored. The view-saving test still finds
    // "described" on the copy, which shows that the grid sets the description on the view itself
    // rather than leaving it to the host.
    QString addEmptyView(const QString& name, const QString&) override
    {
        // Local, as the data service's new views are until saved.
        auto view = std::make_unique<QArdunView>();
        view->setViewName(name);
        view->setIsLocal(true);
        // The id has to be read before the move in the next line, because the local pointer is
        // empty afterwards. Views are filed under this id and not under their name, so two views
        // of the same name do not collide.
        const QString id = view->viewID();
        views[id] = std::move(view);
        return id;
    }
    // Only notes the id. The view in the map is the very object the grid has changed, so nothing
    // needs writing, and tests read this list to learn which views the grid asked to have stored.
    void saveView(const QString& id) override { saved << id; }
    // Support for the log follows from the pointer: a test switches logging on by setting
    // `actionLog` and off by setting it back to null, which the test of user actions does in the
    // middle of its run.
    bool supportUserActionLog() const override { return actionLog != nullptr; }
    QObject* userActionLog() const override { return actionLog; }
    bool isFederate() const override { return federate; }
    QString username() const override { return QStringLiteral("tester"); }
    // A name missing from `settings` gives the caller's own fallback, so with the map empty the
    // grid works with the defaults it passes in.
    QVariant setting(const char* name, const QVariant& fallback) const override
    {
        return settings.contains(name) ? settings.value(name) : fallback;
    }

    mutable std::map<QString, std::unique_ptr<QArdunChannel>> channels;
    std::map<QString, std::unique_ptr<QArdunView>> views;
    // Ids for which channel() answers null, standing for cameras the session has no record of.
    // Tests add and clear ids while tiles exist to play a record that is missing or comes late.
    QStringList unknown;
    QStringList saved;
    QVariantMap settings;
    QObject* actionLog = nullptr;
    bool federate = false;
};

// What a drag from the camera list carries: objects with a channel id.
class DragList {
public:
    // The objects belong to this list while the QVariantList carries bare pointers to them, so the
    // DragList has to outlive whatever reads value(). The channel id is a dynamic property, found
    // by name just as a QML property would be.
    explicit DragList(const QStringList& ids)
    {
        for (const QString& id : ids) {
            auto* o = new QObject;
            o->setProperty("channelID", id);
            m_objects.emplace_back(o);
            m_list.append(QVariant::fromValue<QObject*>(o));
        }
    }
    QVariant value() const { return m_list; }

private:
    std::vector<std::unique_ptr<QObject>> m_objects;
    QVariantList m_list;
};

// Gives each test a new host, window and grid with an active view named "Test". The helpers hide
// two conversions: between cells and points of a grid that can be scaled, and between channel ids,
// which tests use, and guids, under which the grid files its tiles.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scene.open(g_engine, "qrc:/livegrid_test_window.qml",
                               {.black = false, .margins = false, .waitExposed = false}));
        // Cell geometry is derived from the size of the group item, so a point computed before it
        // has a height would not fall on the cell meant. The window is laid out over turns of the
        // event loop, hence a wait and not a plain check.
        ASSERT_TRUE(waitFor([this] { return grid->groupItem()->height() > 0; }));
        // An active view, so that drops are accepted.
        grid->setProperty("activeViewId", host.addEmptyView("Test", ""));
    }
    void TearDown() override
    {
        // Closing comes before the check so that warnings raised while the tiles are torn down
        // count as well. The short pump gives queued work a chance to run and write its warnings
        // before the list is read.
        scene.close();
        orvtest::pump(20);
        EXPECT_TRUE(g_qmlWarnings.isEmpty()) << g_qmlWarnings.join("\n").toStdString();
        // Cleared even when the expectation above failed, so one test's warnings are not reported
        // a second time for the next.
        g_qmlWarnings.clear();
    }
    // The grid point at the centre of cell (c, r).
    QPointF cellCentre(int c, int r) const
    {
        // unitRect() is the size of one cell in the coordinates of the group item, and mapFromItem
        // turns the result into the grid's coordinates whatever the group's offset and scale are.
        // With a unit of 100 x 50, cell (2, 1) has its centre at (250, 75) in the group.
        const QRectF unit = grid->unitRect();
        return grid->mapFromItem(grid->groupItem(), QPointF((c + 0.5) * unit.width(), (r + 0.5) * unit.height()));
    }
    // Returns the first tile the grid answers, which may be null, and comes back only after the
    // pending tiles are made or the wait has run out. The DragList is a local that lives through
    // that wait, so the dragged objects outlast the making of the tiles.
    QQuickItem* drop(int c, int r, const QStringList& ids)
    {
        const QPointF p = cellCentre(c, r);
        DragList list(ids);
        QQuickItem* first = grid->createMultiChannelsByDrop(int(p.x()), int(p.y()), list.value());
        allMade();
        return first;
    }
    // A drop's or a view's tiles come a few per turn of the event loop.
    void allMade()
    {
        // Zero pending tiles means that they exist, not that they have come to rest; settle()
        // waits for the animations. The expectation is not fatal, so a timeout is reported and the
        // test still goes on.
        EXPECT_TRUE(waitFor([this] { return grid->pendingTileCount() == 0; }, 20000));
    }
    // Reads the record of the tile, which changes at once when a tile is moved, and not its
    // geometry, which follows by animation. A tile the grid no longer knows gives a null
    // rectangle.
    QRect rectOf(QQuickItem* item) const
    {
        const VideoItemData* entry = grid->findVideoItemData(item->property("guid").toString());
        return entry ? entry->rect : QRect();
    }
    // A tile of `channel` on cell (c, r), as automation places one.
    bool place(int c, int r, const QString& channel) { return grid->setChannelAtCell(r + 1, c + 1, channel); }
    // Finds a tile by its channel and answers an empty string if there is none. The comparison is
    // exact, unlike the grid's activateItemByChannel, which ignores case.
    QString guidOf(const QString& channel) const
    {
        for (const VideoItemData& entry : grid->itemData())
            if (entry.channelID == channel)
                return entry.guid;
        return {};
    }
    // A null QRect stands for "no tile shows this channel"; the replacement test compares with
    // QRect() to show that a tile has gone.
    QRect rectOfChannel(const QString& channel) const
    {
        for (const VideoItemData& entry : grid->itemData())
            if (entry.channelID == channel)
                return entry.rect;
        return {};
    }
    // Drags the right edge of `tile` by `cells` unit widths with the mouse.
    void dragRightEdgeOf(QQuickItem* tile, double cells)
    {
        const QString guid = tile->property("guid").toString();
        // The tile's place in the group's coordinates. The size comes from scaledWidth and
        // scaledHeight, the properties the grid lays a tile out with, so that the right edge
        // computed from it is the edge of the cell area the tile takes.
        const QRectF g(tile->x(), tile->y(), tile->property("scaledWidth").toDouble(),
                       tile->property("scaledHeight").toDouble());
        // The press point is in the tile's own coordinates, one pixel inside the right edge at
        // half height. The four flags name the edges held, in the order left, top, right, bottom,
        // so only the right one moves.
        grid->onVideoItemResize(guid, int(tile->width() - 1), int(tile->height() / 2), false, false, true, false);
        EXPECT_TRUE(grid->isResizeItem());
        // The distance is counted in unit widths of the group and both ends are then mapped to the
        // grid, so half a cell stays half a cell when the group is scaled.
        const QRectF unit = grid->unitRect();
        const QPointF from = grid->mapFromItem(grid->groupItem(), QPointF(g.right(), g.center().y()));
        const QPointF to =
            grid->mapFromItem(grid->groupItem(), QPointF(g.right() + cells * unit.width(), g.center().y()));
        // Four equal steps with the last one exactly on the target: half a cell of a 100 wide unit
        // is passed at 12.5, 25, 37.5 and 50. A move event carries no button of its own, only the
        // left button in the set of buttons held, as Qt reports a real drag.
        for (int step = 1; step <= 4; ++step) {
            const QPointF p = from + (to - from) * step / 4.0;
            QMouseEvent move(QEvent::MouseMove, p, grid->mapToScene(p), grid->mapToGlobal(p), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(grid, &move);
        }
        // For a release Qt names the button let go and leaves it out of the set still held.
        // sendEvent delivers directly, so the resize has ended when the call returns and the cells
        // can be read at once.
        QMouseEvent release(QEvent::MouseButtonRelease, to, grid->mapToScene(to), grid->mapToGlobal(to), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(grid, &release);
        EXPECT_FALSE(grid->isResizeItem());
    }
    // The animation belongs to the QML tile and is reached by property name. A tile without one
    // counts as not running, so a wait built on this ends instead of hanging.
    static bool resizeRunning(QQuickItem* tile)
    {
        QObject* animation = tile->property("resizeAnimation").value<QObject*>();
        return animation && animation->property("running").toBool();
    }
    // Waits for new tiles to grow, for moved tiles to arrive and for the group to be fitted. The
    // result is not checked, so running out of the three seconds does not fail a test. A tile's
    // own resize animation is not among the three; resizeRunning() answers for that.
    void settle()
    {
        waitFor(
            [this] {
                return !grid->createAnimationRunning() && !grid->moveAnimationRunning() &&
                       !grid->groupItem()->property("autoPosAnimationRunning").toBool();
            },
            3000);
    }

    // Declared before the scene and therefore destroyed after it: the tiles hold pointers to
    // channels and views this host owns, and they must be gone before their records are.
    TestHost host;
    orvtest::GridScene scene;
    // References to the scene's own members, not copies. They need `scene` to be declared first,
    // and resetting the window or clearing the grid through them changes what scene.close() finds
    // in TearDown.
    std::unique_ptr<QQuickWindow>& m_window = scene.window;
    ZoltDynamicGridView*& grid = scene.grid;
};

} // namespace

// Pins the arithmetic between cells and pixels that the placing, dragging and resizing tests build
// on. The defaults are read before any setter is called, because they are the values a document
// gets when it sets nothing.
TEST_F(GridTest, FreshGridAndCellGeometry)
{
    EXPECT_TRUE(grid->isRecycling());
    EXPECT_TRUE(grid->animatingViewLoading());
    EXPECT_FALSE(grid->createAnimationRunning());
    EXPECT_EQ(grid->maxItemCount(), 100);
    // The start of the epoch stands for "no tile has been active yet".
    EXPECT_EQ(grid->activeVideoItemTimestamp(), QDateTime::fromSecsSinceEpoch(0));
    EXPECT_TRUE(grid->isItemMapEmpty());

    // Unit 100 x 50 (the group is 1000 x 600).
    grid->setInitialOriginalRect(QRectF(0, 0, 0.1, 1.0 / 12));
    // The initial rectangle is given in fractions of the group: 0.1 of 1000 is 100 wide and 1/12
    // of 600 is 50 high. These round units make the pixel values in the cases below easy to check
    // by hand.
    grid->setItemFullGridMode(false);
    grid->setItemMarginRatio(0.1);
    const QRectF unit = grid->unitRect();
    ASSERT_DOUBLE_EQ(unit.width(), 100);
    ASSERT_DOUBLE_EQ(unit.height(), 50);
    // The margin comes out as 5 here and is taken off the left and top only: two cells by one are
    // 200 x 50, so the item starts at (5, 5) and measures 195 x 45. Cells left of and above the
    // origin follow the same sum: column -2 starts at -200, its item at -195.
    struct Case {
        QRect cells;
        QRectF item;
    } cases[] = {
        {QRect(0, 0, 2, 1), QRectF(5, 5, 195, 45)},
        {QRect(1, 1, 1, 1), QRectF(105, 55, 95, 45)},
        {QRect(-2, -1, 1, 2), QRectF(-195, -45, 95, 95)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(grid->cellRectToItemRect(c.cells), c.item) << c.cells.x() << "," << c.cells.y();
        // The covering cells of the item geometry are the cells again.
        EXPECT_EQ(grid->itemRectToCellRect(c.item), c.cells);
    }
    // The division by the unit rounds down and not towards zero. (150, 70) is 1.5 and 1.4 units,
    // so cell (1, 1); (-30, -10) is -0.3 and -0.2 units and must give (-1, -1), since rounding
    // towards zero would put it into cell (0, 0).
    EXPECT_EQ(grid->cellAt(QPointF(150, 70)), QPoint(1, 1));
    EXPECT_EQ(grid->cellAt(QPointF(-30, -10)), QPoint(-1, -1));
    EXPECT_EQ(grid->cellAt(QPointF(30, 10)), QPoint(0, 0));
}

// Four reasons to refuse a tile are met in turn: the channel is shown already, the grid is locked,
// the grid is full through the automatic placing, and it is full through automation. The part on
// the limit builds on the seven tiles made first.
TEST_F(GridTest, AutoPositionOrderDuplicatesLockAndTileLimit)
{
    // The order grows a square: the 2 x 2 block row by row, then column 2 from top to bottom, then
    // row 2 from the left. The seventh tile therefore lands on (0, 2).
    const QPoint expected[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 0}, {2, 1}, {0, 2}};
    QSignalSpy active(grid, &ZoltDynamicGridView::activeVideoItemChanged);
    for (int i = 0; i < 7; ++i) {
        QQuickItem* item = grid->createLiveChannelByAutoPos(QStringLiteral("CH%1").arg(i));
        ASSERT_NE(item, nullptr) << i;
        EXPECT_EQ(rectOf(item), QRect(expected[i], QSize(1, 1))) << i;
        EXPECT_EQ(item->property("itemType").toString(), "VideoItem");
        if (i == 0) {
            EXPECT_EQ(grid->activeVideoItemID(), item->property("guid").toString());
            EXPECT_TRUE(item->property("videoActived").toBool());
        }
    }
    EXPECT_EQ(active.count(), 1) << "only the first tile of an empty grid becomes active";
    EXPECT_EQ(grid->createLiveChannelByAutoPos("CH3"), nullptr) << "one live tile per channel";
    EXPECT_EQ(grid->getItemCount(), 7);

    // A locked grid refuses both creators and tells its tiles through isParentLockDrag. It has to
    // be unlocked again before the limit is tested, or the refusals there would have the wrong
    // cause. The spy on the limit signal is made after this part, so it counts no refusal of the
    // lock.
    grid->selectLockMode(true);
    EXPECT_EQ(grid->createLiveChannelByAutoPos("CHX"), nullptr);
    EXPECT_EQ(grid->createEventChannelByAutoPos(), nullptr);
    for (const VideoItemData& entry : grid->itemData())
        EXPECT_TRUE(entry.pVideoItem->property("isParentLockDrag").toBool());
    grid->selectLockMode(false);

    // The creators keep to the tile limit and say so.
    QSignalSpy limit(grid, &ZoltDynamicGridView::reachMaxItemCount);
    // Seven tiles exist, so the indexes 7 to 99 add 93 and fill the grid to exactly 100 with
    // channel names not used before.
    for (int i = 7; i < 100; ++i)
        ASSERT_NE(grid->createLiveChannelByAutoPos(QStringLiteral("CH%1").arg(i)), nullptr) << i;
    EXPECT_EQ(grid->getItemCount(), 100);
    EXPECT_EQ(grid->createLiveChannelByAutoPos("CH100"), nullptr);
    EXPECT_EQ(grid->createEventChannelByAutoPos(), nullptr);
    QString guid;
    // Row and column 50 are far from the filled area, so the cell is free and the limit is the one
    // thing that can refuse the tile. Three refused calls give three signals, one for each of the
    // creators tried.
    EXPECT_FALSE(grid->setChannelAtCell(50, 50, "CH101", &guid));
    EXPECT_EQ(limit.count(), 3);
    EXPECT_EQ(grid->getItemCount(), 100);
}

// The flag that keeps drops out while new tiles grow lasts until the last
// tile has grown, not until the grid's clock reckoning of it: the window's
// frames drive the animation, and on a busy machine they come late. A
// lengthened animation stands for such a slow one.
TEST_F(GridTest, CreateAnimationFlagLastsUntilTheLastTileHasGrown)
{
    // Started before the tile is made, so the measured time covers the whole growth and can be
    // compared with the grid's own reckoning of it below.
    QElapsedTimer since;
    since.start();
    QQuickItem* tile = grid->createLiveChannelByAutoPos("CH1");
    ASSERT_NE(tile, nullptr);
    // The flag is up as soon as the creating call returns, before the animation has drawn a frame.
    // A drop arriving in between already finds it set.
    EXPECT_TRUE(grid->createAnimationRunning());
    QObject* animation = tile->property("createAnimation").value<QObject*>();
    ASSERT_NE(animation, nullptr);
    const int reckoned = animation->property("duration").toInt();
    // Lengthened by 1500 ms after the grid has already counted on the old duration. From here on
    // the clock and the animation disagree, which is the state the test needs.
    animation->setProperty("duration", reckoned + 1500);
    ASSERT_TRUE(waitFor([&] { return animation->property("running").toBool(); }, 3000));
    // Samples the flag about every 20 ms for as long as the animation reports running. A flag
    // cleared by a timer alone would drop during this loop, after the reckoned time, and fail the
    // assertion.
    while (animation->property("running").toBool()) {
        ASSERT_TRUE(grid->createAnimationRunning()) << "the tile is still at scale " << tile->scale();
        orvtest::pump(20);
    }
    // Guards the test itself: if the longer duration had not taken effect, the loop would end
    // early and prove nothing. The animation has 1500 ms more than reckoned, so a lead of 200 ms
    // leaves room for timing.
    EXPECT_GT(since.elapsed(), reckoned + 200) << "the animation outlasted the grid's reckoning";
    EXPECT_TRUE(waitFor([&] { return !grid->createAnimationRunning(); }, 3000));
    EXPECT_DOUBLE_EQ(tile->scale(), 1.0);
}

// One grid carried through two modes, each step relying on the tiles left by the one before. First
// mode 0, in which existing tiles stay, then mode 2, in which the tile under the pointer gives
// way. G takes over D's cell, and H is the last to come.
TEST_F(GridTest, DropsByArrangementMode)
{
    // Mode 0: a free cell takes the tile; an occupied one sends it to the
    // first free cell of the order around it.
    drop(0, 0, {"A"});
    settle();
    EXPECT_EQ(rectOfChannel("A"), QRect(0, 0, 1, 1));
    EXPECT_FALSE(grid->activeVideoItemID().isEmpty()) << "a drop on an empty grid activates its tile";
    const QString firstActive = grid->activeVideoItemID();
    drop(0, 0, {"B"});
    settle();
    EXPECT_EQ(rectOfChannel("B"), QRect(1, 0, 1, 1));
    EXPECT_EQ(grid->activeVideoItemID(), firstActive);

    // Four cameras: a block two columns wide from the drop cell, skipping
    // taken cells.
    drop(0, 0, {"C", "D", "E", "F"});
    settle();
    // The block from cell (0, 0) would begin with (0, 0) and (1, 0), which A and B hold. The four
    // tiles therefore fill rows 1 and 2 from left to right, with the block's two columns kept.
    EXPECT_EQ(rectOfChannel("C"), QRect(0, 1, 1, 1));
    EXPECT_EQ(rectOfChannel("D"), QRect(1, 1, 1, 1));
    EXPECT_EQ(rectOfChannel("E"), QRect(0, 2, 1, 1));
    EXPECT_EQ(rectOfChannel("F"), QRect(1, 2, 1, 1));
    EXPECT_EQ(grid->getItemCount(), 6);

    // Mode 2: the tile under the drop point is replaced, and one new tile
    // takes its whole rectangle.
    grid->setShiftMode(2);
    VideoItemData* a = grid->findVideoItemData(grid->getVideoItem(firstActive)->property("guid").toString());
    ASSERT_NE(a, nullptr);
    // The first argument of the signal tells an added tile (true) from a removed one (false). A
    // replacement sends both kinds, so the arguments are searched for one false instead of fixing
    // the order.
    QSignalSpy removed(grid, &ZoltDynamicGridView::addRemoveItem);
    drop(1, 1, {"G"});
    settle();
    EXPECT_EQ(rectOfChannel("D"), QRect()) << "D was replaced";
    EXPECT_EQ(rectOfChannel("G"), QRect(1, 1, 1, 1));
    bool sawRemoval = false;
    for (const QList<QVariant>& args : removed)
        sawRemoval = sawRemoval || !args.at(0).toBool();
    EXPECT_TRUE(sawRemoval);

    // A drop that yields no record takes nothing away.
    const int before = grid->getItemCount();
    // The drop point is over G while mode 2 is on, the case in which a tile would be replaced.
    // With an empty list the call answers null and G stays, so the old tile goes only when there
    // is something to put in its place.
    const QPointF p = cellCentre(1, 1);
    EXPECT_EQ(grid->createMultiChannelsByDrop(int(p.x()), int(p.y()), QVariantList()), nullptr);
    EXPECT_EQ(grid->getItemCount(), before);
    EXPECT_EQ(rectOfChannel("G"), QRect(1, 1, 1, 1));

    // Mode 2 on an empty cell removes nothing.
    drop(2, 0, {"H"});
    settle();
    EXPECT_EQ(rectOfChannel("H"), QRect(2, 0, 1, 1));
    EXPECT_EQ(grid->getItemCount(), before + 1);
}

TEST_F(GridTest, PlacementAtTheIndexLimitCreatesOnlyPlacedTiles)
{
    // Four items form a block two columns wide, so from column 75 the second would need column 76,
    // beyond the last index of 75. The first is marked as placed and keeps its rectangle, the call
    // as a whole answers false, and a caller has to look at `placed` for each entry.
    QList<CreateItemData> list(4);
    EXPECT_FALSE(grid->placeNewItems(75, 0, list)) << "the block leaves the index range";
    EXPECT_TRUE(list[0].placed);
    EXPECT_EQ(list[0].rect, QRect(75, 0, 1, 1));
    EXPECT_FALSE(list[1].placed);
    QList<CreateItemData> none;
    // An empty list has nothing to place and answers false as well, so true can be read as "there
    // were items and all of them have a cell".
    EXPECT_FALSE(grid->placeNewItems(0, 0, none));
    QList<CreateItemData> beyond(1);
    EXPECT_FALSE(grid->placeNewItems(76, 0, beyond));
    EXPECT_FALSE(beyond[0].placed);
}

// Plays the drag handler of a tile by hand: announce the move with the pointer's place in the
// tile, shift the item, then report the drop. The grid works out the target cell from the shifted
// item and that pointer position. The steps depend on where the tile ended before.
TEST_F(GridTest, SwapMoveAndRefusedDrops)
{
    QQuickItem* a = grid->createLiveChannelByAutoPos("A"); // (0, 0)
    QQuickItem* b = grid->createLiveChannelByAutoPos("B"); // (1, 0)
    settle();
    ASSERT_TRUE(a && b);
    const QString ga = a->property("guid").toString();
    const QRectF unit = grid->unitRect();
    QSignalSpy cells(grid, &ZoltDynamicGridView::layoutCellsChanged);
    // Pointer pressed in the tile's middle and released over B's cell.
    const int mx = int(unit.width() / 2), my = int(unit.height() / 2);
    grid->onVideoItemPositionChanged(ga, true, mx, my);
    // One unit to the right with the pointer in the tile's middle puts the drop over the centre of
    // B's cell. The records are exchanged within the drop call, which is why both rectangles can
    // be read at once, and the exchange is announced with one signal for the two tiles.
    a->setX(a->x() + unit.width());
    grid->onVideoItemPositionDroped(ga, mx, my);
    EXPECT_EQ(rectOf(a), QRect(1, 0, 1, 1));
    EXPECT_EQ(rectOf(b), QRect(0, 0, 1, 1));
    EXPECT_EQ(cells.count(), 1);

    // A second swap while the first one's animation runs snaps back.
    grid->onVideoItemPositionChanged(ga, true, mx, my);
    a->setX(a->x() - unit.width());
    // Aims back at (0, 0) while the first exchange is still being animated. Accepting it would
    // start from positions that are in between, so the record stays at (1, 0).
    grid->onVideoItemPositionDroped(ga, mx, my);
    EXPECT_EQ(rectOf(a), QRect(1, 0, 1, 1));
    // Lets the running animation come to its end; otherwise the next drop would be refused for the
    // same reason as the last one.
    orvtest::pump(150);

    // A free cell takes the tile; its own cell changes nothing.
    cells.clear();
    grid->onVideoItemPositionChanged(ga, true, mx, my);
    // From (1, 0) two rows down, to (1, 2), a cell no tile holds. B is not involved, so this is a
    // plain move with one signal.
    a->setY(a->y() + 2 * unit.height());
    grid->onVideoItemPositionDroped(ga, mx, my);
    EXPECT_EQ(rectOf(a), QRect(1, 2, 1, 1));
    EXPECT_EQ(cells.count(), 1);
    // Press and release without shifting the item: the target is the tile's own cell, and the
    // signal count must stay at 1, since listeners take the signal as a change of the view.
    grid->onVideoItemPositionChanged(ga, true, mx, my);
    grid->onVideoItemPositionDroped(ga, mx, my);
    EXPECT_EQ(cells.count(), 1);

    // A target reaching column 76 snaps back.
    grid->onVideoItemPositionChanged(ga, true, mx, my);
    // The left edge at 76 units asks for column 76, one past the last index. The record keeps (1,
    // 2) and the item goes back to the place computed from that cell, which is compared exactly.
    a->setX(76 * unit.width());
    grid->onVideoItemPositionDroped(ga, mx, my);
    EXPECT_EQ(rectOf(a), QRect(1, 2, 1, 1));
    EXPECT_DOUBLE_EQ(a->x(), grid->cellRectToItemRect(QRect(1, 2, 1, 1)).x());
}

// Follows the inserted rows and columns, which widen the grid without holding a tile, and then the
// emptying of the grid, which clears them and hands the camera tiles to the pool.
TEST_F(GridTest, RowsColumnsAndLayoutCellsReadTwice)
{
    grid->createLiveChannelByAutoPos("A");
    grid->createLiveChannelByAutoPos("B");
    grid->createLiveChannelByAutoPos("C"); // (0, 1)
    settle();
    // The flag true stands for a row and the y of the point names it, so this is row 3. The tiles
    // cover rows 0 and 1; the inserted row stretches the bounds to the rows 0 to 3, and the size
    // becomes 2 x 4.
    grid->insertRowCol(true, QPoint(0, 3));
    EXPECT_TRUE(grid->isRowColInserted(true, QPoint(0, 3)));
    EXPECT_EQ(grid->contentCellBounds(), QRect(0, 0, 2, 4));
    grid->deleteRowCol(true, QPoint(0, 3));
    EXPECT_FALSE(grid->isRowColInserted(true, QPoint(0, 3)));

    // The cells read as counted from the top-left tile, the same on every read.
    auto read = [this] {
        // Goes through the count and at functions of the list property, the way a QML document
        // reads it.
        QQmlListProperty<QArdunLayoutCell> list = grid->getLayoutCells();
        QList<QPoint> out;
        for (qsizetype i = 0; i < list.count(&list); ++i)
            out << QPoint(list.at(&list, i)->col(), list.at(&list, i)->row());
        // The order in which the list gives its cells is not part of what is tested, so they are
        // sorted by row and then by column before the comparison.
        std::sort(out.begin(), out.end(),
                  [](QPoint a, QPoint b) { return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x(); });
        return out;
    };
    const QList<QPoint> first = read();
    EXPECT_EQ(first, (QList<QPoint>{{0, 0}, {1, 0}, {0, 1}}));
    EXPECT_EQ(read(), first);

    // Emptying removes every tile and the inserted rows.
    grid->insertRowCol(false, QPoint(5, 0));
    QSignalSpy visible(grid, &ZoltDynamicGridView::visibleChannelsChanged);
    // Must drop the inserted column 5 together with the tiles; if it stayed, the next content
    // would be laid out in a grid that is too wide.
    grid->emptyGrid();
    EXPECT_TRUE(grid->isItemMapEmpty());
    EXPECT_EQ(grid->getItemCount(), 0);
    EXPECT_TRUE(grid->insertedCols().isEmpty());
    EXPECT_TRUE(grid->activeVideoItemID().isEmpty());
    EXPECT_GE(visible.count(), 1);
    // The camera tiles went to the pool; showing a channel again reuses its item.
    EXPECT_EQ(grid->recycledVideoItems().size(), 3);
    // A tile made for a channel that has a pooled item takes that item, so the pool shrinks from 3
    // to 2 instead of a new item being made.
    QQuickItem* again = grid->createLiveChannelByAutoPos("B");
    EXPECT_EQ(grid->recycledVideoItems().size(), 2);
    EXPECT_EQ(again->property("channelID").toString(), "B");
}

// The list property hands out objects that QML bindings may keep, so a second read has to give the
// same objects and the same values. The corner at (1, 1) matters, because with a tile on (0, 0)
// the shift is zero and an error in it would not show.
TEST_F(GridTest, LayoutCellsAwayFromTheCornerReadTheSameObjectsAtTheSamePlaces)
{
    // The top-left tile on (1, 1): every read counts from it, and the cell
    // objects an earlier read handed out stay the same, in place.
    ASSERT_TRUE(place(1, 1, "A"));
    ASSERT_TRUE(place(2, 1, "B"));
    ASSERT_TRUE(place(1, 2, "C"));
    settle();
    // The cells are filed by guid as QPointers, which turn null when the object is deleted. That
    // lets the test tell a cell that stayed from one that was deleted and made again.
    auto read = [this] {
        QQmlListProperty<QArdunLayoutCell> list = grid->getLayoutCells();
        std::map<QString, QPointer<QArdunLayoutCell>> out;
        for (qsizetype i = 0; i < list.count(&list); ++i)
            out[list.at(&list, i)->guid()] = list.at(&list, i);
        return out;
    };
    // Answers (-1, -1) both for a guid that is not there and for a cell deleted since, so a
    // deleted object is not touched.
    auto where = [](const std::map<QString, QPointer<QArdunLayoutCell>>& cells, const QString& guid) {
        const auto it = cells.find(guid);
        return it == cells.end() || !it->second ? QPoint(-1, -1) : QPoint(it->second->col(), it->second->row());
    };
    const auto first = read();
    ASSERT_EQ(first.size(), 3u);
    const QString a = guidOf("A"), b = guidOf("B"), c = guidOf("C");
    EXPECT_EQ(where(first, a), QPoint(0, 0));
    EXPECT_EQ(where(first, b), QPoint(1, 0));
    EXPECT_EQ(where(first, c), QPoint(0, 1));
    const auto second = read();
    for (const auto& [guid, cell] : first) {
        SCOPED_TRACE(guid.toStdString());
        EXPECT_FALSE(cell.isNull()) << "a cell handed out before is gone";
        EXPECT_EQ(second.at(guid).data(), cell.data());
    }
    // The first read must give A as (0, 0). If a read moved the stored objects themselves, the
    // second would take another (1, 1) off and A would show (-1, -1), so the positions are taken
    // again from the pointers of the first read.
    EXPECT_EQ(where(first, a), QPoint(0, 0)) << "the shift added up over two reads";
    EXPECT_EQ(where(first, b), QPoint(1, 0));
    EXPECT_EQ(where(first, c), QPoint(0, 1));
    // A tile that goes takes its cell along; the others stay.
    QPointer<QArdunLayoutCell> gone = first.at(b);
    // B is removed because it is not the corner: A still defines the origin, so the cells of A and
    // C must keep both their objects and their numbers.
    grid->onRemoveWindow(b);
    settle();
    const auto third = read();
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(third.size(), 2u);
    EXPECT_EQ(third.at(a).data(), first.at(a).data());
    EXPECT_EQ(where(third, c), QPoint(0, 1));
}

// Covers who may be the active tile: by click, while one tile is maximised, and by the automation
// calls. The second half then uses setChannelAtCell, which counts rows and columns from 1 and
// refuses what it cannot place cleanly.
TEST_F(GridTest, ActiveExclusiveAndAutomation)
{
    QQuickItem* a = grid->createLiveChannelByAutoPos("A");
    QQuickItem* b = grid->createLiveChannelByAutoPos("B");
    settle();
    const QString ga = a->property("guid").toString(), gb = b->property("guid").toString();
    QSignalSpy activeSpy(grid, &ZoltDynamicGridView::activeVideoItemChanged);
    QSignalSpy idSpy(grid, &ZoltDynamicGridView::activeVideoItemChannelIDChanged);
    // B was not active before, because the first tile of an empty grid took the activity. The
    // click moves the mark from A to B and sends both signals once.
    grid->onVideoItemClicked(gb);
    EXPECT_EQ(grid->activeVideoItemID(), gb);
    EXPECT_FALSE(a->property("videoActived").toBool());
    EXPECT_TRUE(b->property("videoActived").toBool());
    EXPECT_EQ(activeSpy.count(), 1);
    EXPECT_EQ(idSpy.count(), 1);
    grid->onVideoItemClicked(gb);
    EXPECT_EQ(activeSpy.count(), 1) << "clicking the active tile again emits nothing";

    // Exclusive: the tile fills the usable area, the others hide; A cannot
    // take the activity meanwhile.
    waitFor([this] { return !grid->groupItem()->property("autoPosAnimationRunning").toBool(); }, 2000);
    grid->onVideoItemDoubleClicked(gb);
    EXPECT_EQ(grid->exclusiveID(), gb);
    // The other tiles are hidden through their opacity and stay in the grid, so their records and
    // their number do not change while one tile is maximised.
    EXPECT_TRUE(waitFor([&] { return a->opacity() == 0.0; }, 10000));
    // A click on a tile that cannot be seen must not take the activity away from the maximised
    // one.
    grid->onVideoItemClicked(ga);
    EXPECT_EQ(grid->activeVideoItemID(), gb);
    // The exclusive tile keeps its raised z until its resize animation
    // ends (a double click meanwhile is ignored): wait for that end, however
    // long a loaded machine takes to run it.
    ASSERT_TRUE(waitFor([&] { return !resizeRunning(b); }, 10000));
    grid->onVideoItemDoubleClicked(gb);
    EXPECT_TRUE(grid->exclusiveID().isEmpty());
    ASSERT_TRUE(waitFor([&] { return !resizeRunning(b); }, 10000));
    // The resting height of a tile; it has to be back before later stacking is right, and it
    // returns only with the end of the resize animation.
    EXPECT_EQ(b->z(), 2);

    // Automation.
    EXPECT_EQ(grid->activateItemByChannel("a"), 0) << "channel ids match ignoring case";
    EXPECT_EQ(grid->activeVideoItemID(), ga);
    // The two activating calls answer with a code, 0 for a tile found and 1 for none, and a miss
    // leaves the active tile as it was.
    EXPECT_EQ(grid->activateItemByGuid("nope"), 1);
    EXPECT_EQ(grid->activateItemByChannel("Z"), 1);
    QString guid;
    // Row 3 and column 3 counted from 1 are cell (2, 2) of the grid. The guid of the new tile
    // comes back through the pointer, the only way for the caller to learn it.
    EXPECT_TRUE(grid->setChannelAtCell(3, 3, "C", &guid));
    EXPECT_EQ(grid->findVideoItemData(guid)->rect, QRect(2, 2, 1, 1));
    EXPECT_EQ(grid->findVideoItemData(guid)->channelID, "C");
    // The same cell again: the tile there is exactly one cell large, so it is given the new
    // channel and the count stays at 3. The guid returned here is used below to stretch this tile.
    EXPECT_TRUE(grid->setChannelAtCell(3, 3, "D", &guid)) << "an exact 1 x 1 tile changes its channel";
    EXPECT_EQ(grid->getItemCount(), 3);
    host.unknown << "E";
    // Unlike createLiveChannelByAutoPos, which makes a tile for a channel without a record, this
    // call refuses a channel the session does not know. Row 4, column 4 is free, so the missing
    // record is the cause.
    EXPECT_FALSE(grid->setChannelAtCell(4, 4, "E"));
    // Row 0 lies before the first one, since counting starts at 1. Channel C is known and no
    // longer shown, D having replaced it, so the row alone is what is refused.
    EXPECT_FALSE(grid->setChannelAtCell(0, 1, "C"));
    // A cell covered by a larger tile is refused instead of overlapped.
    VideoItemData* entry = grid->findVideoItemData(guid);
    // The record is edited directly to get a 2 x 2 tile from (2, 2) without a resize. It now
    // covers (3, 3), which is row 4, column 4 for the call below.
    entry->rect = QRect(2, 2, 2, 2);
    EXPECT_FALSE(grid->setChannelAtCell(4, 4, "F"));
    EXPECT_EQ(grid->getItemCount(), 3);
    const auto tiles = grid->describeItems();
    ASSERT_EQ(tiles.size(), 3);
    for (const auto& t : tiles)
        EXPECT_EQ(t.kind, "camera");
}

// A round trip: cells of a view become tiles, moved tiles are saved back into the view, a copy is
// made, and the copy is loaded. The tiles keep the guids of their cells, which is how the test
// finds them again on either side.
TEST_F(GridTest, ViewLoadSaveAndLoadAgain)
{
    // A 2 x 2 view of four cameras, as the demo server stores it, with a
    // 3 x 4 matrix.
    const QString id = host.addEmptyView("All cameras", "");
    QArdunView* view = host.view(id);
    view->setRows(3);
    view->setCols(4);
    for (int i = 0; i < 4; ++i) {
        auto* cell = new QArdunCameraCell;
        cell->setGuid(QStringLiteral("CELL%1").arg(i));
        cell->setChannelID(QStringLiteral("CH%1").arg(i));
        // CELL3 alone has the automatic stream choice off and names stream 1, so that its tile can
        // show that both values travel from the cell into the tile.
        cell->setAutoStreamEnabled(i != 3);
        cell->setStreamIndex(1);
        view->addCell(i % 2, 1, i / 2, 1, cell);
    }
    grid->setProperty("activeViewId", QString());
    // loadView is a function of the QML document and not a C++ method, so it is called by name
    // with its argument wrapped in a QVariant.
    QMetaObject::invokeMethod(grid, "loadView", Q_ARG(QVariant, id));
    allMade();
    EXPECT_EQ(grid->property("activeViewId").toString(), id);
    EXPECT_EQ(grid->getItemCount(), 4);
    // The four tiles cover 2 x 2, while the view asks for 3 rows and 4 columns. Marking the
    // outermost row 2 and column 3 as inserted is enough to stretch the bounds to 4 x 3; column 2
    // in between needs no mark.
    EXPECT_EQ(grid->insertedRows(), QList<int>{2});
    EXPECT_EQ(grid->insertedCols(), QList<int>{3});
    EXPECT_EQ(grid->matrixRect(), QRect(0, 0, 4, 3));
    EXPECT_EQ(grid->activeVideoItemID(), "CELL0");
    QQuickItem* manual = grid->getVideoItem("CELL3");
    ASSERT_NE(manual, nullptr);
    EXPECT_EQ(manual->property("streamId").toInt(), 1);
    EXPECT_FALSE(manual->property("autoSelectStreamEnabled").toBool());

    // Moved to start at (3, 2) and saved: the view starts at (0, 0) again.
    for (const QString& g : QStringList{"CELL0", "CELL1", "CELL2", "CELL3"})
        grid->findVideoItemData(g)->rect.translate(3, 2);
    // Emptying the grid discards the shifted records. The load with an empty id then unloads the
    // view, so that the load after it builds the tiles anew from the stored cells.
    grid->emptyGrid();
    QMetaObject::invokeMethod(grid, "loadView", Q_ARG(QVariant, QString()));
    allMade();
    QMetaObject::invokeMethod(grid, "loadView", Q_ARG(QVariant, id));
    allMade();
    for (const QString& g : QStringList{"CELL0", "CELL1", "CELL2", "CELL3"})
        grid->findVideoItemData(g)->rect.translate(3, 2);
    // The rectangles were changed directly in the records, so the bounds still describe the old
    // places. Saving counts the cells from the corner of the bounds, which therefore have to be
    // worked out again first.
    grid->updateItemsBounds();
    grid->saveGridToExistingView(id);
    ASSERT_EQ(view->cells().size(), 4);
    QMap<QString, QPoint> places;
    for (QArdunLayoutCell* cell : view->cells())
        places.insert(cell->guid(), QPoint(cell->col(), cell->row()));
    // The tiles stood on columns 3 to 4 and rows 2 to 3. The corner (3, 2) is taken off, which
    // brings CELL3 from (4, 3) to (1, 1). The inserted column 3 and row 2 now lie under tiles, so
    // the size is 2 x 2 and not 4 x 3.
    EXPECT_EQ(places.value("CELL0"), QPoint(0, 0));
    EXPECT_EQ(places.value("CELL3"), QPoint(1, 1));
    EXPECT_EQ(view->cols(), 2);
    EXPECT_EQ(view->rows(), 2);

    // A clone gets new 32-digit guids.
    const QString copyId = grid->saveGridToNewView("Copy", "described");
    QArdunView* copy = host.view(copyId);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->description(), "described");
    // One entry: saving into the existing view changed that object without asking the host to
    // store it, while making a new view does ask.
    EXPECT_EQ(host.saved, QStringList{copyId});
    ASSERT_EQ(copy->cells().size(), 4);
    for (QArdunLayoutCell* cell : copy->cells()) {
        // A guid names one cell across the views, so a copy sharing them with its source would
        // make two cells answer to one name. The new ones are 32 characters in upper case.
        EXPECT_EQ(cell->guid().size(), 32);
        EXPECT_FALSE(places.contains(cell->guid()));
        EXPECT_EQ(cell->guid(), cell->guid().toUpper());
    }

    // Loaded again: the same cells.
    QMetaObject::invokeMethod(grid, "loadView", Q_ARG(QVariant, copyId));
    allMade();
    EXPECT_EQ(grid->getItemCount(), 4);
    EXPECT_EQ(grid->matrixRect(), QRect(0, 0, 2, 2));
}

// Removed camera tiles are kept for reuse, and which item a new tile gets depends on the pool: the
// item of the same channel if there is one, else the oldest when 20 or more are kept, else a new
// one. The test walks the pool down from 25 through these cases.
TEST_F(GridTest, PoolReuseAndTheTwentyItemRule)
{
    // 25 camera tiles removed into the pool.
    for (int i = 0; i < 25; ++i)
        grid->createLiveChannelByAutoPos(QStringLiteral("P%1").arg(i));
    settle();
    std::vector<QQuickItem*> items;
    for (const VideoItemData& entry : grid->itemData())
        items.push_back(entry.pVideoItem);
    // keys() gives a list of its own, so the loop below can remove tiles while it runs without
    // walking a map that changes underneath it.
    QList<QString> guids = grid->itemData().keys();
    QList<QQuickItem*> removalOrder;
    for (const QString& g : guids) {
        removalOrder << grid->getVideoItem(g);
        grid->onRemoveWindow(g, true);
    }
    ASSERT_EQ(grid->recycledVideoItems().size(), 25);
    // The same channel takes its own item back.
    QQuickItem* p7 = nullptr;
    for (QQuickItem* item : grid->recycledVideoItems())
        if (item->property("channelID").toString() == "P7")
            p7 = item;
    // The same channel wins over age: P7's own item comes back, whatever its place in the pool,
    // and 24 are left.
    EXPECT_EQ(grid->createLiveChannelByAutoPos("P7"), p7);
    // Another channel takes the oldest once 20 or more are pooled...
    QQuickItem* oldest = grid->recycledVideoItems().first();
    // 24 pooled items are at or above 20, so the first of the list, the one kept longest, is given
    // the new channel instead of another item being created. 23 are left.
    EXPECT_EQ(grid->createLiveChannelByAutoPos("NEW1"), oldest);
    EXPECT_EQ(oldest->property("channelID").toString(), "NEW1");
    // ... and makes a new item below that.
    while (grid->recycledVideoItems().size() >= 20)
        grid->createLiveChannelByAutoPos(QStringLiteral("NEW%1").arg(grid->recycledVideoItems().size() + 10));
    const QList<QQuickItem*> pooled = grid->recycledVideoItems();
    // With 19 items left and none of this channel, the pool is not touched: the tile is an item
    // not seen among the pooled ones, and the size stays the same.
    QQuickItem* fresh = grid->createLiveChannelByAutoPos("FRESH");
    EXPECT_FALSE(pooled.contains(fresh));
    EXPECT_EQ(grid->recycledVideoItems().size(), pooled.size());
}

// Resizing in mode 0, where neighbours stay put. The edge snaps outwards to whole cells if those
// are free, and the tile goes back to its former size if one is taken.
TEST_F(GridTest, EdgeResizeGrowsIntoFreeCellsOnly)
{
    QQuickItem* a = grid->createLiveChannelByAutoPos("A"); // (0, 0)
    settle();
    const QString ga = a->property("guid").toString();
    auto dragRightEdge = [&](double cells) { dragRightEdgeOf(a, cells); };
    QSignalSpy cells(grid, &ZoltDynamicGridView::layoutCellsChanged);
    // From a width of one cell to one and a half: the tile touches column 1, so it takes that
    // column whole. The four mouse moves on the way send no signal; the release sends the one that
    // is counted.
    dragRightEdge(0.5);
    EXPECT_EQ(rectOf(a), QRect(0, 0, 2, 1)) << "half a cell more covers the next cell";
    EXPECT_EQ(cells.count(), 1);
    settle();
    // With the next cell taken the tile returns to its size.
    grid->setChannelAtCell(1, 3, "B");
    settle();
    // Half a cell more would now reach column 2, which B holds. In this mode B is not pushed away,
    // so the growth is given up as a whole.
    dragRightEdge(0.5);
    EXPECT_EQ(rectOf(a), QRect(0, 0, 2, 1));
}

TEST(TileSnapshot, FileNames)
{
    const QDateTime t(QDate(2024, 3, 2), QTime(13, 4, 5));
    // The name is host, "Ch" with the channel index plus one, camera name, date and time. The
    // index 0 gives Ch1. Separators of the date format become dashes and the file type is written
    // in lower case. Characters that cannot stand in a file name become underscores, so "a\\b:c"
    // gives a_b_c, while dots stay as they are.
    struct Case {
        QString host, name, dateFormat, format, expected;
    } cases[] = {
        {"nas1", "Gate", "yyyy/MM/dd", "PNG", "nas1_Ch1_Gate_2024-03-02_13-04-05.png"},
        {"nas1", "Gate", "dd.MM.yyyy", "jpg", "nas1_Ch1_Gate_02-03-2024_13-04-05.jpg"},
        {"nas1", "../../etc/passwd", "yyyy/MM/dd", "png", "nas1_Ch1_.._.._etc_passwd_2024-03-02_13-04-05.png"},
        {"nas1", "a\\b:c*d?e\"f<g>h|i", "yyyy/MM/dd", "png", "nas1_Ch1_a_b_c_d_e_f_g_h_i_2024-03-02_13-04-05.png"},
        {"ho/st", "Lobby", "yyyy/MM/dd", "png", "ho_st_Ch1_Lobby_2024-03-02_13-04-05.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tilesnapshot::fileName(c.host, 0, c.name, t, c.dateFormat, c.format), c.expected)
            << c.name.toStdString();
    EXPECT_EQ(tilesnapshot::caption(t, "yyyy/MM/dd"), "2024/03/02 13:04:05");
    // Time zero is taken as "no time known", so the caption is empty and does not show a date in
    // 1970.
    EXPECT_TRUE(tilesnapshot::caption(QDateTime::fromMSecsSinceEpoch(0), "yyyy/MM/dd").isEmpty());

    // Written inside the folder; a hostile name cannot leave it.
    QTemporaryDir dir;
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    // The slash turns into an underscore and the two dots remain as ordinary characters of one
    // file name. The check below counts exactly one file in the folder, so the picture was not
    // written beside it.
    const QString name = tilesnapshot::fileName("nas1", 0, "../x", t, "yyyy/MM/dd", "png");
    const tilesnapshot::Result r = tilesnapshot::save(picture, dir.path(), name, "", "", "", "png");
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(QFileInfo::exists(QDir(dir.path()).filePath(name)));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    // A folder that does not exist is reported as a failure in the result.
    EXPECT_FALSE(tilesnapshot::save(picture, dir.path() + "/missing", name, "", "", "", "png").ok);
}

// A plain TEST without the fixture, so no TestHost stands in the way and instance() answers the
// default host. What it creates lives in the data service and is found again there through the
// same host.
TEST(LiveGridHostDefault, ReachesTheDataServiceByName)
{
    // No host installed: the grid asks the data service itself.
    LiveGridHost* host = LiveGridHost::instance();
    const QString id = host->addEmptyView(QStringLiteral("Reached"), QString());
    ASSERT_FALSE(id.isEmpty());
    QArdunView* view = host->view(id);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->viewName(), "Reached");
    // Unknown ids answer null for views and channels, and an unknown setting answers the fallback.
    // The grid's callers rely on the same three answers that TestHost gives.
    EXPECT_EQ(host->view(QStringLiteral("no such view")), nullptr);
    EXPECT_EQ(host->channel(QStringLiteral("no such channel")), nullptr);
    EXPECT_EQ(host->setting("no such setting", 7).toInt(), 7);
}

// The digital zoom as numbers on the surface's crop rectangle, which is in fractions of the
// picture. Changes of the crop are announced through layoutCellChanged because they belong to the
// stored cell of a view.
TEST_F(GridTest, DigitalZoomCropAndCameraMenu)
{
    QQuickItem* tile = grid->createLiveChannelByAutoPos("A");
    ASSERT_NE(tile, nullptr);
    settle();
    auto* surface = tile->property("surface").value<QObject*>();
    ASSERT_NE(surface, nullptr);
    // The signal is declared in the QML tile, so there is no member pointer for it and the spy has
    // to find it by its written signature.
    QSignalSpy changed(tile, SIGNAL(layoutCellChanged()));
    tile->setProperty("zoomCenterPoint", QPointF(0.9, 0.9));
    // A zoom of z leaves a crop with sides of 1 - z/100. At 50 and 40 the crop is pushed back to
    // end at the picture's edge, so it starts at 0.5 and 0.4. At 95 the side is 0.05 and the start
    // 0.9 - 0.025 = 0.875: the centre asked for still holds after two steps that could not honour
    // it.
    struct Step {
        int zoom;
        QRectF crop;
    } steps[] = {
        {50, QRectF(0.5, 0.5, 0.5, 0.5)}, // centred on (0.9, 0.9), kept inside the picture
        {40, QRectF(0.4, 0.4, 0.6, 0.6)}, // zooming out grows towards the top left: 0.45 clamped
        {95, QRectF(0.875, 0.875, 0.05, 0.05)},
        {0, QRectF(0, 0, 1, 1)},
    };
    for (const Step& st : steps) {
        tile->setProperty("zoomFactor", st.zoom);
        const QRectF crop = surface->property("cropRect").toRectF();
        EXPECT_NEAR(crop.x(), st.crop.x(), 1e-9) << st.zoom;
        EXPECT_NEAR(crop.y(), st.crop.y(), 1e-9) << st.zoom;
        EXPECT_NEAR(crop.width(), st.crop.width(), 1e-9) << st.zoom;
        EXPECT_NEAR(crop.height(), st.crop.height(), 1e-9) << st.zoom;
    }
    // Four steps give four signals. The centre was set after the spy was made, so the exact count
    // also shows that moving the centre without a zoom is not announced.
    EXPECT_EQ(changed.count(), 4) << "every zoom change is a cell change";

    // Dragging the cropped picture pans the crop by the pointer's travel,
    // never out of the picture.
    surface->setProperty("cropEnabled", true);
    tile->setProperty("zoomCenterPoint", QPointF(0.5, 0.5));
    tile->setProperty("zoomFactor", 50);
    auto* area = tile->findChild<QQuickItem*>(QStringLiteral("pictureArea"));
    ASSERT_NE(area, nullptr);
    // The travel is given in fractions of the picture area and starts from its middle. Window
    // coordinates are whole pixels, so the real travel differs slightly from the one asked for;
    // this is why the first pan is compared with a tolerance of 0.01.
    auto drag = [&](QPointF travel) {
        const QPointF from = area->mapToScene(QPointF(area->width() / 2, area->height() / 2));
        const QPointF to = area->mapToScene(QPointF(area->width() * (0.5 + travel.x()), area->height() * (0.5 + travel.y())));
        QTest::mousePress(m_window.get(), Qt::LeftButton, Qt::NoModifier, from.toPoint());
        QTest::mouseMove(m_window.get(), to.toPoint());
        QTest::mouseRelease(m_window.get(), Qt::LeftButton, Qt::NoModifier, to.toPoint());
    };
    const int before = changed.count();
    // Zoom 50 around the middle gives a crop from 0.25 to 0.75 in both directions. The travel is
    // taken off one for one, without scaling by the crop: 0.25 + 0.1 = 0.35 across and 0.25 - 0.05
    // = 0.2 down.
    drag(QPointF(-0.1, 0.05)); // pointer left and down: the crop goes right and up
    QRectF crop = surface->property("cropRect").toRectF();
    EXPECT_NEAR(crop.x(), 0.35, 0.01);
    EXPECT_NEAR(crop.y(), 0.2, 0.01);
    EXPECT_DOUBLE_EQ(crop.width(), 0.5);
    EXPECT_GT(changed.count(), before);
    // The sum would be 0.35 + 0.45 = 0.8 across and 0.2 + 0.45 = 0.65 down. A crop of 0.5 can
    // start at 0.5 at the latest, so both stop there, and the centre kept in the tile follows to
    // 0.75 instead of running on.
    drag(QPointF(-0.45, -0.45)); // far: the crop stops at the picture's edge
    crop = surface->property("cropRect").toRectF();
    EXPECT_NEAR(crop.x(), 0.5, 1e-9);
    EXPECT_NEAR(crop.y(), 0.5, 1e-9);
    EXPECT_EQ(tile->property("zoomCenterPoint").toPointF(), QPointF(0.75, 0.75));
    // Zoom and cropping are put back and the spy is cleared, so that the count for the menu entry
    // below starts from zero.
    tile->setProperty("zoomFactor", 0);
    surface->setProperty("cropEnabled", false);
    changed.clear();

    // The camera menu's aspect-ratio entry is a cell change too.
    QObject* cameraMenu = orvtest::openTileMenu(tile, "video_moreBtn", "cameraMenu");
    ASSERT_NE(cameraMenu, nullptr);
    QObject* keep = tile->findChild<QObject*>(QStringLiteral("keepAspectRatioItem"));
    ASSERT_NE(keep, nullptr);
    // The signal of the menu entry is raised directly, without a click on it, so the test depends
    // on what the entry does and not on where the menu is drawn.
    QMetaObject::invokeMethod(keep, "triggered");
    EXPECT_TRUE(tile->property("keepAspectRatio").toBool());
    EXPECT_EQ(changed.count(), 1);
    QMetaObject::invokeMethod(cameraMenu, "close");
    // Buttons that need a picture stay hidden without one.
    for (const char* name : {"video_snapshotBtn", "video_audioBtn", "video_zoomBtn"}) {
        // The buttons exist in the tile and are found, but they are hidden: the players have no
        // engine here, so no picture arrives.
        QQuickItem* button = tile->findChild<QQuickItem*>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_FALSE(button->property("visible").toBool()) << name;
    }
}

// A tile of a 360 picture with a dewarp type chosen is not dragged: a drag
// turns the view (the surface gets the pointer's movement), the wheel zooms
// it, each a cell change; the spherical view's compass follows the yaw and
// spans a quarter turn per 90 degrees of zoom.
TEST_F(GridTest, A360ViewTurnsWithDragsAndZoomsWithTheWheel)
{
    QQuickItem* tile = grid->createLiveChannelByAutoPos("A");
    ASSERT_NE(tile, nullptr);
    settle();
    auto* surface = tile->property("surface").value<ZoltVideoSurface*>();
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(tile->property("shows360Button").toBool());
    // The flags are set on the surface directly, as no decoded picture is there to bring them. The
    // tile learns of them through its bindings, so the test waits for the 360 button to be
    // offered.
    surface->setProjectionFlags(0x10000); // a dual-fisheye picture
    ASSERT_TRUE(waitFor([&] { return tile->property("shows360Button").toBool(); }, 5000));
    EXPECT_FALSE(tile->property("is360View").toBool()) << "the original picture is no 360 view";
    QMetaObject::invokeMethod(tile, "set360DewarpType", Q_ARG(QVariant, int(ZoltVideoSurface::Spherical)));
    ASSERT_EQ(surface->dewarpType(), ZoltVideoSurface::Spherical);
    EXPECT_TRUE(tile->property("is360View").toBool());

    auto* area = tile->findChild<QQuickItem*>(QStringLiteral("pictureArea"));
    ASSERT_NE(area, nullptr);
    // The surface reports what the tile handed it. Together with the spy on the tile this lets the
    // test compare the pointer events passed on with the cell changes announced.
    QSignalSpy moved(surface, &ZoltVideoSurface::mouseMoved);
    QSignalSpy zoomed(surface, &ZoltVideoSurface::mouseZoomed);
    QSignalSpy changed(tile, SIGNAL(layoutCellChanged()));
    const QPointF position = tile->position();
    const QPoint from = area->mapToScene(QPointF(area->width() / 2, area->height() / 2)).toPoint();
    const QPoint to = from + QPoint(40, -24);
    QTest::mousePress(m_window.get(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(m_window.get(), from + QPoint(20, -12));
    QTest::mouseMove(m_window.get(), to);
    QTest::mouseRelease(m_window.get(), Qt::LeftButton, Qt::NoModifier, to);
    ASSERT_GE(moved.size(), 1);
    double dx = 0, dy = 0;
    // How many moves the surface receives for one drag is left open, so their steps are added up.
    // The sum must be the whole way from press to release, whichever way it was cut up.
    for (const QList<QVariant>& m : moved) {
        dx += m[0].toDouble();
        dy += m[1].toDouble();
    }
    // Both points go through mapFromScene before they are subtracted, because the tile can be
    // drawn scaled and 40 window pixels need not be 40 units of the picture area.
    const QPointF travel = area->mapFromScene(QPointF(to)) - area->mapFromScene(QPointF(from));
    EXPECT_NEAR(dx, travel.x(), 1e-6);
    EXPECT_NEAR(dy, travel.y(), 1e-6);
    EXPECT_EQ(changed.size(), moved.size());
    EXPECT_EQ(tile->position(), position) << "the drag turned the view, not the tile";

    const QPointF at(from);
    // An angle delta of 120 is one notch of an ordinary wheel. The event goes to the window, which
    // finds the item under the point, so the routing through the tile is tested too. The surface
    // receives the notch unscaled, and it adds one cell change.
    QWheelEvent wheel(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(m_window.get(), &wheel);
    ASSERT_EQ(zoomed.size(), 1);
    EXPECT_EQ(zoomed[0][0].toDouble(), 120.0);
    EXPECT_EQ(changed.size(), moved.size() + 1);

    auto* compass = tile->findChild<QQuickItem*>(QStringLiteral("video_compass360"));
    ASSERT_NE(compass, nullptr);
    emit surface->yawChanged(30);
    // Both signals are raised by hand, as nothing is rendered here. A zoom of 45 degrees is half
    // of 90, so the sector spans half a quarter turn, 0.25 pi, around the upward direction at -0.5
    // pi: from -0.625 pi to -0.375 pi.
    emit surface->zoomChanged(45);
    EXPECT_DOUBLE_EQ(compass->rotation(), 30);
    EXPECT_NEAR(compass->property("sectorStart").toDouble(), -0.625 * M_PI, 1e-9);
    EXPECT_NEAR(compass->property("sectorEnd").toDouble(), -0.375 * M_PI, 1e-9);
    EXPECT_FALSE(compass->isVisible()) << "drawn only over a shown picture";

    // The original picture again: the tile drags as before.
    QMetaObject::invokeMethod(tile, "set360DewarpType", Q_ARG(QVariant, int(ZoltVideoSurface::NoDewarp)));
    EXPECT_FALSE(tile->property("is360View").toBool());
    moved.clear();
    QTest::mousePress(m_window.get(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(m_window.get(), to);
    QTest::mouseRelease(m_window.get(), Qt::LeftButton, Qt::NoModifier, to);
    // With the original picture chosen the surface gets no movement at all from the same gesture.
    // The gesture was a tile drag this time, so the test lets its animation end before the window
    // closes.
    EXPECT_TRUE(moved.isEmpty());
    settle();
}

TEST_F(GridTest, DropOnAnEmptyGridMakesAView)
{
    grid->setProperty("activeViewId", QString());
    // Without an active view the grid counts as inactive, and a drop has to make a view first.
    // This is why the view set up by the fixture is taken away.
    ASSERT_TRUE(grid->property("inactived").toBool());
    // What a drag from the camera list carries, as the drop area hands it on.
    DragList cameras({"A", "B"});
    QQmlComponent sourceComponent(g_engine);
    // Stands in for the source object of a drag, which carries the cameras in a property named
    // dragItems. The map below imitates the drop event: the function reads its source and its
    // keys, and "channel" is the key for cameras.
    sourceComponent.setData("import QtQml 2.12\nQtObject { property var dragItems }", QUrl());
    std::unique_ptr<QObject> source(sourceComponent.create());
    ASSERT_TRUE(source);
    source->setProperty("dragItems", cameras.value());
    QVariantMap drop{{"source", QVariant::fromValue<QObject*>(source.get())}, {"keys", QStringList{"channel"}}};
    LiveGridHost::install(nullptr); // the data service makes the view
    QMetaObject::invokeMethod(grid, "dropOnEmptyGrid", Q_ARG(QVariant, drop));
    // Put back as soon as the call has returned, so the tiles that come in later turns ask the
    // test's host for their channels. From here on view ids made during the drop belong to the
    // data service and not to this host.
    LiveGridHost::install(&host);
    allMade();
    EXPECT_FALSE(grid->property("activeViewId").toString().isEmpty());
    EXPECT_EQ(grid->getItemCount(), 2);
}

// The surface refers to an event object it does not own. Deleting the event from outside must
// leave no dangling pointer behind: getters and the QML property answer null, and the sizes fall
// back to 0.
TEST(ImageSurface, EventReadsNullOnceGone)
{
    ZoltImageSurface surface;
    QSignalSpy changed(&surface, &ZoltImageSurface::eventChanged);
    auto* event = new QEventLogSnapshot;
    surface.setEvent(event);
    EXPECT_EQ(surface.event(), event);
    EXPECT_EQ(changed.count(), 1);
    surface.setEvent(event);
    EXPECT_EQ(changed.count(), 1) << "the same event again changes nothing";
    EXPECT_EQ(surface.getImageWidth(), 0) << "no picture yet";
    EXPECT_EQ(surface.property("imageHeight").toInt(), 0);
    delete event;
    EXPECT_EQ(surface.event(), nullptr);
    EXPECT_EQ(surface.property("event").value<QObject*>(), nullptr);
    EXPECT_EQ(surface.getImageWidth(), 0);
    EXPECT_EQ(surface.getImageHeight(), 0);
    // The first signal came from setting the event, the second from its deletion. Without the
    // second a binding would keep showing what it last read.
    EXPECT_EQ(changed.count(), 2) << "bindings hear of the event's going";
}

TEST_F(GridTest, ChannelRecordArrivingLaterIsBound)
{
    // With no record the tile is still made, but has no channel data and no right to show video.
    // It is waiting for the data service to announce the camera.
    host.unknown << "LATE";
    QQuickItem* tile = grid->createLiveChannelByAutoPos("LATE");
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->property("channelData").value<QObject*>(), nullptr);
    EXPECT_FALSE(tile->property("videoRight").toBool());
    host.unknown.clear();
    // The signal of the data service is raised by hand. LATE is already known to the host at this
    // point, so a tile that reacted to any announcement would bind now; it has to compare the id
    // first.
    emit ZoltDataService::instance()->cameraAdded(QStringLiteral("OTHER"));
    EXPECT_EQ(tile->property("channelData").value<QObject*>(), nullptr) << "another channel's record";
    emit ZoltDataService::instance()->cameraAdded(QStringLiteral("LATE"));
    // The host hands out the same object for the same id, so comparing pointers shows that the
    // tile bound the session's record and not a copy.
    EXPECT_EQ(tile->property("channelData").value<QObject*>(), host.channel("LATE"));
    EXPECT_TRUE(tile->property("videoRight").toBool());
}

TEST_F(GridTest, ClosingAMaximisedTileAsksFirst)
{
    QQuickItem* a = grid->createLiveChannelByAutoPos("A");
    QQuickItem* b = grid->createLiveChannelByAutoPos("B");
    settle();
    const QString gb = b->property("guid").toString();
    grid->onVideoItemDoubleClicked(gb);
    ASSERT_EQ(grid->exclusiveID(), gb);
    // settle() does not watch a tile's own resize animation, so a fixed pause comes first. The
    // double clicks later in the test would be ignored if the maximising were still going on.
    orvtest::pump(150);
    settle(); // a double click during the maximising animation is ignored
    // The dialog sits in a loader and does not exist until it is first asked for, so it is fetched
    // anew at each use. Null means that it has not been loaded.
    auto dialog = [this]() -> QObject* {
        auto* loader = grid->property("confirmDlg").value<QObject*>();
        return loader ? loader->property("item").value<QObject*>() : nullptr;
    };
    // "No" leaves the maximised display and keeps the tile.
    QMetaObject::invokeMethod(b, "closeClicked");
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->property("description").toString(), "Do you want to remove this content from the view?");
    // Refusing still ends the maximised display, since the close request was made from there, but
    // both tiles stay in the grid.
    QMetaObject::invokeMethod(dialog(), "doReject");
    EXPECT_TRUE(grid->exclusiveID().isEmpty());
    EXPECT_EQ(grid->getItemCount(), 2);
    orvtest::pump(150);
    settle();
    // "Yes" closes it.
    grid->onVideoItemDoubleClicked(gb);
    orvtest::pump(150);
    settle();
    QMetaObject::invokeMethod(b, "closeClicked");
    QMetaObject::invokeMethod(dialog(), "doAccept");
    // The removal may finish after the dialog call returns, so the count is waited for. The
    // maximised state has to be gone together with the tile, or the remaining tile would stay
    // hidden.
    EXPECT_TRUE(waitFor([this] { return grid->getItemCount() == 1; }, 2000));
    EXPECT_TRUE(grid->exclusiveID().isEmpty());
    // A plain tile closes without asking.
    QMetaObject::invokeMethod(a, "closeClicked");
    EXPECT_TRUE(waitFor([this] { return grid->getItemCount() == 0; }, 2000));
}

// Stepping past either end of the grid changes no tile but asks for the neighbouring source
// through a signal. That signal names the current view or camera, and its flag is true for the
// next one and false for the previous one.
TEST_F(GridTest, ActiveTileStepsInReadingOrderThenToTheNextSource)
{
    QSignalSpy views(grid, &ZoltDynamicGridView::loadNextPrevView);
    QSignalSpy cameras(grid, &ZoltDynamicGridView::loadNextPrevCamera);
    // An empty grid showing a camera steps to the neighbouring camera.
    const QString viewId = grid->property("activeViewId").toString();
    grid->setProperty("activeViewId", QString());
    grid->setProperty("activeCameraId", QStringLiteral("CAM"));
    // There is no tile to step from, so the request goes straight to the cameras, with the id of
    // the camera shown and false for "previous". The two ids are then exchanged again, because the
    // rest of the test steps through a view.
    grid->changeActiveVideoItem(false);
    ASSERT_EQ(cameras.count(), 1);
    EXPECT_EQ(cameras.first().at(0).toString(), "CAM");
    EXPECT_FALSE(cameras.first().at(1).toBool());
    grid->setProperty("activeCameraId", QString());
    grid->setProperty("activeViewId", viewId);

    // Reading order is row first: C (0, 1) comes after B (2, 0).
    for (const auto& [c, r, id] : {std::tuple{0, 0, "A"}, {2, 0, "B"}, {0, 1, "C"}})
        ASSERT_TRUE(place(c, r, id));
    settle();
    // Set explicitly so that the stepping starts from the first tile in reading order, whatever
    // became active while the tiles were placed.
    grid->activateVideoItem(guidOf("A"));
    auto activeChannel = [this] { return grid->activeVideoItem()->property("channelID").toString(); };
    ASSERT_EQ(activeChannel(), "A");
    grid->changeActiveVideoItem(true);
    EXPECT_EQ(activeChannel(), "B");
    grid->changeActiveVideoItem(true);
    EXPECT_EQ(activeChannel(), "C");
    EXPECT_EQ(views.count(), 0);
    grid->changeActiveVideoItem(true);
    EXPECT_EQ(activeChannel(), "C") << "the last tile hands over to the next view";
    ASSERT_EQ(views.count(), 1);
    EXPECT_EQ(views.last().at(0).toString(), viewId);
    EXPECT_TRUE(views.last().at(1).toBool());
    // Two steps back go from C over B to A. The third, below, has no tile before A and asks for
    // the previous view, without moving the activity.
    grid->changeActiveVideoItem(false);
    grid->changeActiveVideoItem(false);
    EXPECT_EQ(activeChannel(), "A");
    grid->changeActiveVideoItem(false);
    ASSERT_EQ(views.count(), 2);
    EXPECT_FALSE(views.last().at(1).toBool());
}

// The joystick steps the active tile only of the grid whose window has the
// focus.
TEST_F(GridTest, JoystickStepsTheActiveTileOfTheFocusedWindowOnly)
{
    ZoltUsbManager* usb = GlobalData::instance()->usbManager();
    ASSERT_NE(usb, nullptr);
    for (const auto& [c, r, id] : {std::tuple{0, 0, "A"}, {1, 0, "B"}})
        ASSERT_TRUE(place(c, r, id));
    settle();
    grid->activateVideoItem(guidOf("A"));
    auto activeChannel = [this] { return grid->activeVideoItem()->property("channelID").toString(); };
    m_window->requestActivate();
    ASSERT_TRUE(waitFor([this] { return m_window->isActive(); }, 5000));
    // The signal of the USB manager is raised by hand, so no joystick is needed; true steps
    // forward, from A to B.
    emit usb->sendChangeActiveChannel(true);
    EXPECT_EQ(activeChannel(), "B");
    // Another window takes the focus: this grid's tile stays.
    QQuickWindow other;
    other.resize(100, 100);
    other.show();
    other.requestActivate();
    // Both conditions are awaited, since focus passes from one window to the other in separate
    // steps. A signal sent in between could still find the grid's window active.
    ASSERT_TRUE(waitFor([&] { return other.isActive() && !m_window->isActive(); }, 5000));
    // A step back would lead from B to A. B staying active shows that the request was ignored and
    // not just without a neighbour to go to.
    emit usb->sendChangeActiveChannel(false);
    EXPECT_EQ(activeChannel(), "B");
}

// Sorting changes the records at once and lets the items follow by animation. The test therefore
// checks the cells directly after the call and the pixel positions after the moves have ended.
TEST_F(GridTest, AutoSortPacksTilesInReadingOrder)
{
    auto waitForMoves = [this] {
        EXPECT_TRUE(waitFor([this] { return !grid->moveAnimationRunning(); }, 3000));
        settle();
    };
    // Five scattered tiles: three columns, in the reading order of their
    // old places.
    for (const auto& [c, r, id] : {std::tuple{4, 0, "A"}, {3, 1, "B"}, {1, 2, "C"}, {5, 2, "D"}, {0, 3, "E"}})
        ASSERT_TRUE(place(c, r, id));
    settle();
    QSignalSpy cells(grid, &ZoltDynamicGridView::layoutCellsChanged);
    // Read row by row, the old places give A (4, 0), B (3, 1), C (1, 2), D (5, 2) and E (0, 3). In
    // three columns this order fills the first row with A, B and C and the second with D and E.
    grid->autoSortAllItemPos();
    EXPECT_EQ(cells.count(), 1);
    EXPECT_TRUE(grid->moveAnimationRunning());
    // A move asked for while the moves run is refused.
    grid->moveItem(guidOf("A"), 9, 9, false);
    EXPECT_EQ(rectOfChannel("A"), QRect(0, 0, 1, 1));
    const std::map<QString, QRect> expected{{"A", QRect(0, 0, 1, 1)},
                                            {"B", QRect(1, 0, 1, 1)},
                                            {"C", QRect(2, 0, 1, 1)},
                                            {"D", QRect(0, 1, 1, 1)},
                                            {"E", QRect(1, 1, 1, 1)}};
    for (const auto& [id, rect] : expected)
        EXPECT_EQ(rectOfChannel(id), rect) << id.toStdString();
    waitForMoves();
    // The tiles end where their cells are.
    for (const VideoItemData& entry : grid->itemData()) {
        const QRectF want = grid->cellRectToItemRect(entry.rect);
        EXPECT_NEAR(entry.pVideoItem->x(), want.x(), 0.5) << entry.channelID.toStdString();
        EXPECT_NEAR(entry.pVideoItem->y(), want.y(), 0.5) << entry.channelID.toStdString();
    }
    // Sorted already: nothing moves, nothing is announced.
    grid->autoSortAllItemPos();
    EXPECT_EQ(cells.count(), 1);
    EXPECT_FALSE(grid->moveAnimationRunning());

    // A 2 x 2 tile first and one 1 x 1 tile (two columns): the small one
    // takes the first slot the large one does not cover.
    grid->setIsRecycling(false);
    grid->emptyGrid();
    ASSERT_TRUE(place(3, 3, "L"));
    ASSERT_TRUE(place(0, 6, "S"));
    settle();
    // The tile is made large by editing its record. Row 3 comes before row 6, so L is placed first
    // and covers columns 0 and 1 of rows 0 and 1; the next slot for S in two columns is (0, 2).
    grid->findVideoItemData(guidOf("L"))->rect = QRect(3, 3, 2, 2);
    grid->autoSortAllItemPos();
    EXPECT_EQ(rectOfChannel("L"), QRect(0, 0, 2, 2));
    EXPECT_EQ(rectOfChannel("S"), QRect(0, 2, 1, 1));
    waitForMoves();

    // moveItem with a missing tile changes nothing.
    grid->moveItem("NO-SUCH-TILE", 1, 1, false);
    EXPECT_FALSE(grid->moveAnimationRunning());
}

// In mode 1 a drop gets its cells in any case and the tiles in its way move. Only those that the
// block reaches are pushed, and each camera keeps its place in the block, unlike in mode 0, where
// taken cells are skipped.
TEST_F(GridTest, AutoShiftDropPushesTilesAside)
{
    ASSERT_TRUE(place(1, 0, "L"));
    ASSERT_TRUE(place(3, 0, "R"));
    settle();
    grid->setShiftMode(1);
    // Three cameras on (2, 0): a block two wide; the tile at (1, 0) already
    // ends next to it, the one at (3, 0) moves one column right.
    drop(2, 0, {"N1", "N2", "N3"});
    // The block covers columns 2 and 3, with the third camera starting row 1. R stood on (3, 0)
    // and gives way by one column to (4, 0). L on (1, 0) ends where the block begins and is left
    // alone.
    EXPECT_EQ(rectOfChannel("N1"), QRect(2, 0, 1, 1));
    EXPECT_EQ(rectOfChannel("N2"), QRect(3, 0, 1, 1));
    EXPECT_EQ(rectOfChannel("N3"), QRect(2, 1, 1, 1));
    EXPECT_EQ(rectOfChannel("L"), QRect(1, 0, 1, 1));
    EXPECT_EQ(rectOfChannel("R"), QRect(4, 0, 1, 1));
    EXPECT_TRUE(waitFor([this] { return !grid->moveAnimationRunning(); }, 3000));
    settle();
    // One camera on a free cell moves nobody.
    std::map<QString, QRect> before;
    for (const VideoItemData& entry : grid->itemData())
        before[entry.channelID] = entry.rect;
    // Cell (3, 1) was left free beside N3. Nothing has to give way, so no move animation may start
    // and the places remembered above must be unchanged.
    drop(3, 1, {"F"});
    EXPECT_FALSE(grid->moveAnimationRunning());
    EXPECT_EQ(rectOfChannel("F"), QRect(3, 1, 1, 1));
    for (const auto& [id, rect] : before)
        EXPECT_EQ(rectOfChannel(id), rect) << id.toStdString();
    // A list without channel objects makes nothing.
    const int count = grid->getItemCount();
    const QPointF p = cellCentre(5, 5);
    // The entry is a number and not an object, so there is no channel id to read. The call answers
    // null as it does for an empty list, and in this mode it must not have pushed any tile aside
    // either.
    EXPECT_EQ(grid->createMultiChannelsByDrop(int(p.x()), int(p.y()), QVariantList{QVariant(3)}), nullptr);
    EXPECT_EQ(grid->getItemCount(), count);
}

TEST_F(GridTest, AutoShiftResizeMovesTheNeighboursItReaches)
{
    for (const auto& [c, r, id] : {std::tuple{0, 0, "A"}, {1, 0, "B"}, {1, 1, "C"}})
        ASSERT_TRUE(place(c, r, id));
    settle();
    QQuickItem* a = grid->getVideoItem(guidOf("A"));
    grid->setShiftMode(1);
    QSignalSpy cells(grid, &ZoltDynamicGridView::layoutCellsChanged);
    // A grows from one column to two and reaches B, which moves on to column 2. C stands in row 1,
    // outside the row A covers, and stays although its column is reached.
    dragRightEdgeOf(a, 0.5);
    EXPECT_EQ(rectOf(a), QRect(0, 0, 2, 1));
    EXPECT_EQ(rectOfChannel("B"), QRect(2, 0, 1, 1)) << "pushed right";
    EXPECT_EQ(rectOfChannel("C"), QRect(1, 1, 1, 1)) << "below the growth: stays";
    EXPECT_GE(cells.count(), 1);
    EXPECT_TRUE(waitFor([this] { return !grid->moveAnimationRunning(); }, 3000));
    settle();

    // Which neighbour moves where, by the edges dragged: the old rectangle,
    // the new one, the neighbour before and after.
    struct Case {
        const char* what;
        bool left, top, right, bottom;
        // A neighbour is shifted by as many cells as the dragged edge has moved, on its side of
        // that edge. In the corner case the right and top edges each gain one cell, so (9, -5)
        // becomes (10, -6): how far away the neighbour is does not matter.
        QRect oldRect, newRect, tile, moved;
    } cases[] = {
        {"right edge: the tile on the right", false, false, true, false, QRect(0, 0, 1, 1), QRect(0, 0, 2, 1),
         QRect(1, 0, 1, 1), QRect(2, 0, 1, 1)},
        {"right edge: a tile below stays", false, false, true, false, QRect(0, 0, 1, 1), QRect(0, 0, 2, 1),
         QRect(1, 1, 1, 1), QRect(1, 1, 1, 1)},
        {"top-right corner: a tile above-right far away", false, true, true, false, QRect(2, 2, 1, 1),
         QRect(2, 1, 2, 2), QRect(9, -5, 1, 1), QRect(10, -6, 1, 1)},
        {"left and bottom: the tile below moves left and down", true, false, false, true, QRect(2, 2, 2, 1),
         QRect(1, 2, 3, 2), QRect(2, 3, 1, 1), QRect(1, 4, 1, 1)},
        {"bottom alone: the tile below moves down", false, false, false, true, QRect(2, 2, 2, 1), QRect(2, 2, 2, 2),
         QRect(2, 3, 1, 1), QRect(2, 4, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        grid->setIsRecycling(false);
        grid->emptyGrid();
        QQuickItem* t = grid->createLiveChannelByAutoPos("T");
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(waitFor([this] { return !grid->moveAnimationRunning(); }, 3000));
        const QString guid = t->property("guid").toString();
        // The record is set straight to the cell of the case, without waiting for an animation,
        // because pushAsideForResize works with the records and rectOf() reads them.
        grid->findVideoItemData(guid)->rect = c.tile;
        // Describes a resize of a tile that is not in the grid: areaRect holds the old rectangle
        // and rect the new one. With a guid of its own it is not mistaken for T, which is the only
        // tile that can be moved.
        CreateItemData resized;
        resized.guid = QStringLiteral("RESIZED");
        resized.areaRect = c.oldRect;
        resized.rect = c.newRect;
        grid->pushAsideForResize(resized, c.left, c.top, c.right, c.bottom);
        EXPECT_EQ(rectOf(t), c.moved);
    }
}

// First the block placing at the last column, then a resize that would cross it. Column 75 is the
// last that can be used, and a resize beyond it is undone as a whole instead of being cut off at
// the edge.
TEST_F(GridTest, AutoShiftResizeBeyondTheIndexRangeIsUndone)
{
    grid->setShiftMode(1);
    QList<CreateItemData> list(1);
    // Placing as a block pays no heed to tiles in the way, so the index range is what can refuse
    // it. As with placeNewItems, the entries before the one that does not fit are marked as placed
    // although the call answers false.
    ASSERT_TRUE(grid->placeItemsAsBlock(75, 0, list));
    EXPECT_EQ(list[0].rect, QRect(75, 0, 1, 1));
    EXPECT_FALSE(grid->placeItemsAsBlock(76, 0, list));
    QList<CreateItemData> two(2);
    EXPECT_FALSE(grid->placeItemsAsBlock(75, 0, two)) << "the second cell would be column 76";
    EXPECT_TRUE(two[0].placed);
    EXPECT_FALSE(two[1].placed);

    QQuickItem* t = grid->createLiveChannelByAutoPos("T");
    ASSERT_NE(t, nullptr);
    settle();
    const QString guid = t->property("guid").toString();
    VideoItemData* entry = grid->findVideoItemData(guid);
    const QRectF start = grid->cellRectToItemRect(QRect(75, 0, 1, 1));
    entry->rect = QRect(75, 0, 1, 1);
    // The geometry a refused resize returns to. A real drag notes it at the press; here the press
    // is left out, so the test has to fill it in before finishItemResize is called.
    entry->resizeStartRect = start;
    // The tile was dragged two cells wider: past column 75.
    t->setX(start.x());
    t->setY(start.y());
    // 2.6 widths from column 75 reach into column 77, and in mode 1 no neighbour could refuse the
    // growth. The index range has to do it, so both the record and the width go back.
    t->setProperty("scaledWidth", start.width() * 2.6);
    t->setProperty("scaledHeight", start.height());
    grid->finishItemResize(guid);
    EXPECT_EQ(rectOf(t), QRect(75, 0, 1, 1));
    EXPECT_DOUBLE_EQ(t->property("scaledWidth").toDouble(), start.width());
}

// The audit log as the grid reaches it: by member name.
class ActionRecorder : public QObject {
    Q_OBJECT
public:
    // The session log's own signature: the numeric action id.
    Q_INVOKABLE void addUserActionLog(int id, const QStringList& args, const QString& resource)
    {
        // Stores the action by its name in the enumeration instead of its number, so the
        // expectations can be read and do not depend on the order of the enumerators. The
        // arguments are joined with "|" into one string.
        entries << QStringList{QString::fromLatin1(QMetaEnum::fromType<QArdunUserActionLog::UserActionLog>().valueToKey(id)),
                               args.join("|"), resource};
    }
    QList<QStringList> entries;
};

// Follows the entries the grid writes for tiles, views and snapshots, in the normal and the
// federated session, then without a log. Between the parts the list is cleared, so each
// expectation holds for the last action alone.
TEST_F(GridTest, UserActionsAndPlayPauseIcons)
{
    ActionRecorder log;
    host.actionLog = &log;
    const QString viewId = grid->property("activeViewId").toString();
    drop(0, 0, {"A"});
    settle();
    host.unknown << "GONE";
    drop(1, 0, {"GONE"});
    settle();
    QArdunChannel* a = host.channel("A");
    // The text is the user, then the number and name of the channel; the number is the index plus
    // one, as an operator counts cameras. The last field is the channel id.
    const QStringList openA{"OpenLive", "tester|" + QString::number(a->channelIndex() + 1) + "." + a->channelName(),
                            "A"};
    EXPECT_EQ(log.entries, QList<QStringList>{openA}) << "a new tile is logged, one of an unknown channel is not";
    log.entries.clear();
    // Writes entries for what is shown now: first the view, then its tiles. The tile of GONE has
    // no channel record from which a number and name could be taken.
    grid->recheckAllUserActionResource();
    const QList<QStringList> expected{{"OpenView", "tester|Test", viewId}, openA};
    EXPECT_EQ(log.entries, expected) << "a tile of an unknown channel is skipped";
    // In a federated session the same two entries carry the names with "Center" in front. The mode
    // is read when the entry is written, so it can be switched without loading anything again.
    host.federate = true;
    log.entries.clear();
    grid->recheckAllUserActionResource();
    ASSERT_EQ(log.entries.size(), 2);
    EXPECT_EQ(log.entries[0][0], "CenterOpenView");
    EXPECT_EQ(log.entries[1][0], "CenterOpenLive");
    // A saved snapshot: its link and its entry with the time it was taken.
    host.federate = false;
    log.entries.clear();
    QMetaObject::invokeMethod(grid, "onSnapshotFinished", Q_ARG(QVariant, true), Q_ARG(QVariant, "/tmp/shots dir"),
                              Q_ARG(QVariant, "a.jpg"), Q_ARG(QVariant, "A"));
    // The link has to be a proper file URL: the blank in the folder name is written as %20, while
    // the text shown is just the file name.
    EXPECT_EQ(grid->property("lastMessage").toString(),
              "<a style=\"color:lightsteelblue\" href=\"file:///tmp/shots%20dir/a.jpg\">a.jpg</a>");
    ASSERT_EQ(log.entries.size(), 1);
    EXPECT_EQ(log.entries[0][0], "SnapshotDownload");
    const QStringList fields = log.entries[0][1].split('|');
    // User, channel and time. The date part depends on the display format in use, so the pattern
    // below pins only the clock time at the end.
    ASSERT_EQ(fields.size(), 3);
    EXPECT_EQ(fields[1], QString::number(a->channelIndex() + 1) + "." + a->channelName());
    EXPECT_TRUE(QRegularExpression("^.+ \\d\\d:\\d\\d:\\d\\d$").match(fields[2]).hasMatch()) << fields[2].toStdString();
    EXPECT_EQ(log.entries[0][2], "A");
    // A channel the session does not know gets no entry; a failed save none either.
    QMetaObject::invokeMethod(grid, "onSnapshotFinished", Q_ARG(QVariant, true), Q_ARG(QVariant, "/tmp"),
                              Q_ARG(QVariant, "b.jpg"), Q_ARG(QVariant, "GONE"));
    QMetaObject::invokeMethod(grid, "onSnapshotFinished", Q_ARG(QVariant, false), Q_ARG(QVariant, ""),
                              Q_ARG(QVariant, ""), Q_ARG(QVariant, "A"));
    EXPECT_EQ(grid->property("lastMessage").toString(), "Save snapshot failed.");
    EXPECT_EQ(log.entries.size(), 1);
    // Without the log object nothing is recorded, and nothing breaks.
    host.actionLog = nullptr;
    grid->recheckAllUserActionResource();
    EXPECT_EQ(log.entries.size(), 1);

    // Every tile with a player shows its play or pause glyph for a moment.
    QQuickItem* icon = grid->getVideoItem(guidOf("A"))->findChild<QQuickItem*>(QStringLiteral("playPauseIcon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->isVisible());
    grid->showAllVideoItemPlayPauseIcon();
    // Shown at once, then faded: the opacity has to pass 0.5 before the glyph is hidden again, so
    // a glyph that was made visible but stayed transparent would be noticed.
    EXPECT_TRUE(icon->isVisible());
    EXPECT_TRUE(waitFor([&] { return icon->opacity() > 0.5; }, 2000));
    EXPECT_TRUE(waitFor([&] { return !icon->isVisible(); }, 3000));

    // A view loaded for the operator is logged, one loaded otherwise is not.
    host.actionLog = &log;
    log.entries.clear();
    const QString lobby = host.addEmptyView("Lobby", "");
    // The second argument says whether the load is to be logged. The view is empty, so in the
    // logged case the entry for the view is the only one and no tile adds to it.
    grid->loadGridFromView(lobby, false);
    allMade();
    settle();
    EXPECT_TRUE(log.entries.isEmpty());
    grid->loadGridFromView(lobby, true);
    allMade();
    settle();
    EXPECT_EQ(log.entries, (QList<QStringList>{{"OpenView", "tester|Lobby", lobby}}));
}

namespace {
// A view of `n` camera cells in one row.
QString makeView(TestHost& host, const QString& name, int n)
{
    // Guids and channel ids are built from the view's name: "Gate" with two cells gives GateCELL0
    // on GateCH0 and GateCELL1 on GateCH1, in columns 0 and 1 of row 0. Tests find the tiles by
    // these names. The name must not contain a place marker such as %2, which the second arg()
    // would replace.
    const QString id = host.addEmptyView(name, "");
    QArdunView* view = host.view(id);
    for (int i = 0; i < n; ++i) {
        auto* cell = new QArdunCameraCell;
        cell->setGuid(QStringLiteral("%1CELL%2").arg(name).arg(i));
        cell->setChannelID(QStringLiteral("%1CH%2").arg(name).arg(i));
        view->addCell(i, 1, 0, 1, cell);
    }
    return id;
}
} // namespace

// Drives the save dialog three times: a save under a new name, a cancelled one, and a save under
// another name. The view the copy came from is compared at the end, since the grid's unsaved
// changes must go into the copy alone.
TEST_F(GridTest, SaveDialogsNameTheViewAndSaveAs)
{
    const QString id = makeView(host, "Lobby", 2);
    QArdunView* view = host.view(id);
    grid->setProperty("activeViewId", QString());
    QMetaObject::invokeMethod(grid, "loadView", Q_ARG(QVariant, id));
    allMade();
    ASSERT_EQ(grid->getItemCount(), 2);
    auto* loader = grid->property("saveDlg").value<QObject*>();
    ASSERT_NE(loader, nullptr);
    // The loader may keep the dialog from an earlier use, so being loaded is not enough and its
    // visibility is awaited. After a timeout it can still return a dialog that is not visible, and
    // the checks that follow would then fail.
    auto dialog = [&]() -> QObject* {
        QObject* dlg = nullptr;
        waitFor(
            [&] {
                dlg = loader->property("item").value<QObject*>();
                return dlg && dlg->property("visible").toBool();
            },
            5000);
        return dlg;
    };

    // A local view is named first; characters a name may not hold are dropped.
    QMetaObject::invokeMethod(grid, "saveView", Q_ARG(QVariant, id), Q_ARG(QVariant, false));
    QObject* dlg = dialog();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->property("title").toString(), "Save");
    EXPECT_EQ(dlg->property("targetLabel").toString(), "View name");
    QObject* field = dlg->findChild<QObject*>(QStringLiteral("nameField"));
    ASSERT_NE(field, nullptr);
    // The slash, the colon, the quotes and the question mark are dropped, not replaced, which
    // leaves FrontDesk1. The filtering runs through the dialog's bindings, so the result is waited
    // for.
    field->setProperty("text", QStringLiteral("Front/Desk:\"1\"?"));
    EXPECT_TRUE(waitFor([&] { return dlg->property("targetName").toString() == "FrontDesk1"; }, 2000))
        << dlg->property("targetName").toString().toStdString();
    dlg->setProperty("secondField", QStringLiteral("ground floor"));
    // One tile moved before the save: the view takes the grid's cells.
    grid->findVideoItemData("LobbyCELL1")->rect = QRect(0, 1, 1, 1);
    QMetaObject::invokeMethod(dlg, "tryAccept");
    EXPECT_EQ(view->viewName(), "FrontDesk1");
    EXPECT_EQ(view->description(), "ground floor");
    QPoint second;
    for (QArdunLayoutCell* cell : view->cells())
        if (cell->guid() == "LobbyCELL1")
            second = QPoint(cell->col(), cell->row());
    EXPECT_EQ(second, QPoint(0, 1));

    // Cancelled: nothing changes.
    QMetaObject::invokeMethod(grid, "saveView", Q_ARG(QVariant, id), Q_ARG(QVariant, false));
    dlg = dialog();
    ASSERT_NE(dlg, nullptr);
    // A name is filled in before the refusal, so that a dialog that wrote its fields back in any
    // case would be noticed.
    dlg->setProperty("targetName", QStringLiteral("Other"));
    QMetaObject::invokeMethod(dlg, "doReject");
    EXPECT_EQ(view->viewName(), "FrontDesk1");

    // Save as: the grid becomes a new view, which is shown; the view it
    // came from keeps its stored layout.
    grid->findVideoItemData("LobbyCELL0")->rect = QRect(3, 3, 1, 1);
    grid->updateItemsBounds();
    QMetaObject::invokeMethod(grid, "saveAsView", Q_ARG(QVariant, id));
    dlg = dialog();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->property("title").toString(), "Save as");
    EXPECT_EQ(dlg->property("targetName").toString(), "FrontDesk1") << "the current name is offered";
    dlg->setProperty("targetName", QStringLiteral("Lobby copy"));
    QMetaObject::invokeMethod(dlg, "tryAccept");
    // The save under the view's own name did not go through the host's saveView, so the new view
    // is the one entry, and its id can be taken from here.
    ASSERT_EQ(host.saved.size(), 1);
    const QString copyId = host.saved.first();
    QArdunView* copy = host.view(copyId);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->viewName(), "Lobby copy");
    EXPECT_EQ(copy->cells().size(), 2);
    // The copy has just been stored, so it must not count as changed, and the grid has switched
    // over to it.
    EXPECT_FALSE(copy->modified());
    EXPECT_EQ(grid->property("activeViewId").toString(), copyId);
    EXPECT_EQ(grid->getItemCount(), 2);
    EXPECT_EQ(view->viewName(), "FrontDesk1");
    QPoint first;
    for (QArdunLayoutCell* cell : view->cells())
        if (cell->guid() == "LobbyCELL0")
            first = QPoint(cell->col(), cell->row());
    EXPECT_EQ(first, QPoint(0, 0)) << "the source view is restored";
}

// New rows and columns can be added at the outer edges and, of the inner ones, only an inserted
// row or column can be taken out. Entries that do not apply are not offered, and a menu with
// nothing to offer does not open.
TEST_F(GridTest, RowColumnMenuOffersWhatTheTargetAllows)
{
    ASSERT_TRUE(place(0, 0, "A"));
    ASSERT_TRUE(place(3, 3, "B"));
    settle();
    grid->insertRowCol(true, QPoint(0, 1));
    auto* menu = grid->property("insertDeleteRowColMenu").value<QObject*>();
    ASSERT_NE(menu, nullptr);
    const char* const names[] = {"insertRowAboveItem",    "insertRowBelowItem", "insertColumnLeftItem",
                                 "insertColumnRightItem", "deleteRowItem",      "deleteColumnItem"};
    struct Case {
        QPoint target;
        // The bounds passed below run from (0, 0) to (3, 3). A target in row 0 offers "above", in
        // row 3 "below", in column 0 "left" and in column 3 "right", so a corner offers two. (1,
        // 0) is in the top row only, and (2, 2) touches no edge and offers nothing.
        std::array<bool, 6> visible; // in the order of `names`
    } cases[] = {
        {QPoint(1, 0), {true, false, false, false, false, false}},
        {QPoint(0, 3), {false, true, true, false, false, false}},
        {QPoint(3, 0), {true, false, false, true, false, false}},
        {QPoint(2, 2), {false, false, false, false, false, false}},
        {QPoint(1, 3), {false, true, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.target.x() << "," << c.target.y());
        // Closed first, so that the state checked at the end of the round comes from this case and
        // not from a menu left open by the one before.
        QMetaObject::invokeMethod(menu, "close");
        QMetaObject::invokeMethod(grid, "refreshMenuItem", Q_ARG(QVariant, QPointF(10, 10)),
                                  Q_ARG(QVariant, QPointF(c.target)), Q_ARG(QVariant, QPointF(3, 3)),
                                  Q_ARG(QVariant, QPointF(0, 0)), Q_ARG(QVariant, false), Q_ARG(QVariant, false));
        bool any = false;
        for (size_t i = 0; i < 6; ++i) {
            auto* entry = menu->findChild<QObject*>(QLatin1String(names[i]));
            ASSERT_NE(entry, nullptr) << names[i];
            EXPECT_EQ(entry->property("offered").toBool(), c.visible[i]) << names[i];
            // Remembers whether at least one entry is expected. The menu must then be showing, and
            // for the inner target (2, 2) it must not be.
            any = any || c.visible[i];
        }
        EXPECT_EQ(menu->property("opened").toBool() || menu->property("visible").toBool(), any);
    }
    // The inserted row 1 between the first and the last row can go again.
    QMetaObject::invokeMethod(menu, "close");
    QMetaObject::invokeMethod(grid, "refreshMenuItem", Q_ARG(QVariant, QPointF(10, 10)), Q_ARG(QVariant, QPointF(0, 1)),
                              Q_ARG(QVariant, QPointF(3, 3)), Q_ARG(QVariant, QPointF(0, 0)), Q_ARG(QVariant, true),
                              Q_ARG(QVariant, false));
    // The call above says that the target is an inserted row, which is what makes the entry for
    // deleting it appear although row 1 is not at an edge. Triggering it removes the row from the
    // grid itself.
    auto* deleteRow = menu->findChild<QObject*>(QStringLiteral("deleteRowItem"));
    EXPECT_TRUE(deleteRow->property("offered").toBool());
    QMetaObject::invokeMethod(deleteRow, "triggered");
    EXPECT_FALSE(grid->isRowColInserted(true, QPoint(0, 1)));
}

// A view can be prepared before it is shown: players are made for its cells ahead of time and wait
// in playerPools under the guid of their cell. The tiles made later take them over by that guid.
TEST_F(GridTest, PreloadedPlayersGoToTheTilesOfTheView)
{
    const QString id = makeView(host, "Gate", 2);
    QMetaObject::invokeMethod(grid, "preloadView", Q_ARG(QVariant, id));
    const QVariantMap pools = grid->property("playerPools").toMap();
    ASSERT_EQ(pools.size(), 2);
    QObject* pooled = pools.value("GateCELL0").value<QObject*>();
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(pooled->property("channelID").toString(), "GateCH0");
    // A waiting player belongs to no visible tile, so it must stay silent until a tile takes it
    // and decides about the sound.
    EXPECT_FALSE(pooled->property("audioEnabled").toBool());
    grid->setProperty("activeViewId", QString());
    QMetaObject::invokeMethod(grid, "loadView", Q_ARG(QVariant, id));
    allMade();
    QQuickItem* tile = grid->getVideoItem("GateCELL0");
    ASSERT_NE(tile, nullptr);
    // The comparison by pointer shows that the tile took the prepared player and did not make a
    // second one for the same camera.
    EXPECT_EQ(tile->property("player").value<QObject*>(), pooled);
    EXPECT_TRUE(grid->property("playerPools").toMap().isEmpty()) << "each pooled player is handed out once";
    // A pooled player handed to a tile knows the grid's one sync group, as
    // the tile does.
    auto* group = grid->findChild<ZoltSyncController*>(QStringLiteral("syncCtrl"));
    ASSERT_NE(group, nullptr);
    for (const char* guid : {"GateCELL0", "GateCELL1"}) {
        QQuickItem* t = grid->getVideoItem(QString::fromLatin1(guid));
        ASSERT_NE(t, nullptr) << guid;
        EXPECT_EQ(t->property("syncCtrl").value<QObject*>(), group) << guid;
        auto* player = t->property("player").value<ZoltPlayer*>();
        ASSERT_NE(player, nullptr) << guid;
        // The player was made before its tile existed, so the sync group has to be passed on when
        // it is handed over. Without it the tile would be in the group and its player would not.
        EXPECT_EQ(player->syncController(), group) << guid;
    }

    // What is not taken is released.
    QMetaObject::invokeMethod(grid, "preloadView", Q_ARG(QVariant, id));
    EXPECT_EQ(grid->property("playerPools").toMap().size(), 2);
    // The view is on display already, so its tiles have their players and nobody takes the new
    // two. They have to be let go explicitly.
    QMetaObject::invokeMethod(grid, "cleanPreload");
    EXPECT_TRUE(grid->property("playerPools").toMap().isEmpty());
}

// Goes through the other things a grid can show besides a view. Each load replaces what was there,
// and the id properties tell which kind is on display.
TEST_F(GridTest, CameraLayoutAndEmapLoads)
{
    // A camera without a temporary view of the session is placed as a drop.
    QMetaObject::invokeMethod(grid, "loadCamera", Q_ARG(QVariant, QStringLiteral("CAM1")));
    allMade();
    EXPECT_EQ(grid->property("activeViewId").toString(), QString()) << "the view was unloaded";
    EXPECT_EQ(grid->property("activeCameraId").toString(), "CAM1");
    ASSERT_EQ(grid->getItemCount(), 1);
    EXPECT_FALSE(rectOfChannel("CAM1").isNull());
    // In playback: the loading flag is up while the camera loads, and its
    // tile is sent to the time asked.
    QSignalSpy loading(grid, SIGNAL(isLoadingPlaybackViewChanged()));
    const qlonglong target = QDateTime::currentMSecsSinceEpoch() - 3600000;
    QMetaObject::invokeMethod(grid, "loadCameraInPlayback", Q_ARG(QVariant, QStringLiteral("CAM2")),
                              Q_ARG(QVariant, target), Q_ARG(QVariant, QStringLiteral("cmd-7")));
    allMade();
    // Two changes of the flag, up and down again. As it is down at the end, it was up in between,
    // although the test cannot look at it while the camera loads.
    EXPECT_EQ(loading.size(), 2);
    EXPECT_FALSE(grid->property("isLoadingPlaybackView").toBool());
    EXPECT_EQ(grid->property("activeCameraId").toString(), "CAM2");
    ASSERT_EQ(grid->getItemCount(), 1);
    QQuickItem* shown = grid->activeVideoItem();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->property("channelID").toString(), "CAM2");
    // The time is one hour before now. Both the time and the command id have to reach the tile, so
    // that the answer to the seek can be matched to this request.
    EXPECT_EQ(shown->property("seekTimestamp").toLongLong(), target);
    EXPECT_EQ(shown->property("seekQueryCmdID").toString(), "cmd-7");
    QMetaObject::invokeMethod(grid, "loadCamera", Q_ARG(QVariant, QStringLiteral("CAM1")));
    allMade();
    // A layout id the session does not know leaves the display as it was.
    for (const char* layout : {"x_1", "999_0"}) {
        // One id does not start with a number and the other names a layout that does not exist.
        // Both must be turned down before the display is emptied, so CAM1 stays with its tile.
        QMetaObject::invokeMethod(grid, "loadLayout", Q_ARG(QVariant, QString::fromLatin1(layout)),
                                  Q_ARG(QVariant, QVariantList()));
        allMade();
        EXPECT_EQ(grid->getItemCount(), 1) << layout;
        EXPECT_EQ(grid->property("activeCameraId").toString(), "CAM1") << layout;
    }
    // An unknown e-map clears its id and shows nothing.
    QMetaObject::invokeMethod(grid, "loadEmap", Q_ARG(QVariant, QStringLiteral("NO-SUCH-EMAP")));
    allMade();
    EXPECT_EQ(grid->property("activeEmapId").toString(), QString());
    EXPECT_EQ(grid->property("activeCameraId").toString(), QString());
    EXPECT_EQ(grid->getItemCount(), 0);
}

// An object without a parent that QML receives from a method call can become the property of the
// JavaScript engine and be deleted by its collector. The host owns these views and channels
// through unique pointers, so the engine has to leave them alone.
TEST_F(GridTest, ViewsAndChannelsHandedToQmlStayTheSessions)
{
    // The documents look views and channels up through the grid; the
    // engine's collector must not take them for its own.
    const QString id = makeView(host, "Kept", 1);
    // QPointers turn null when the object is deleted, so the check at the end can be made without
    // touching freed memory.
    QPointer<QArdunView> view(host.view(id));
    QPointer<QArdunChannel> channel(host.channel("KeptCH0"));
    grid->setProperty("activeViewId", QString());
    QMetaObject::invokeMethod(grid, "loadView", Q_ARG(QVariant, id));
    allMade();
    ASSERT_EQ(grid->getItemCount(), 1);
    QVariant found;
    // Sends the view once through a JavaScript function and back, which is the way an object comes
    // to the attention of the engine.
    QMetaObject::invokeMethod(grid, "findView", Q_RETURN_ARG(QVariant, found), Q_ARG(QVariant, id));
    EXPECT_EQ(found.value<QObject*>(), view.data());
    grid->setProperty("activeViewId", QString());
    QMetaObject::invokeMethod(grid, "loadView", Q_ARG(QVariant, QString()));
    allMade();
    // The whole window goes, so that no item or binding holds a reference that would keep the
    // collector from taking the objects. The grid went with it, hence the null in the next line;
    // both names refer to the scene's members.
    m_window.reset();
    grid = nullptr;
    g_engine->collectGarbage();
    // The collector removes QObjects by deferred deletion, which runs with the event loop.
    // Delivering these events here makes a wrong deletion happen before the two checks below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(view.isNull());
    EXPECT_FALSE(channel.isNull());
}

TEST_F(GridTest, ServerMessagesAndAlarmFlash)
{
    QQuickItem* tile = grid->createLiveChannelByAutoPos("A");
    ASSERT_NE(tile, nullptr);
    settle();
    QArdunChannel* channel = host.channel("A");
    auto* list = tile->findChild<QQuickItem*>(QStringLiteral("osdMessages"));
    ASSERT_NE(list, nullptr);
    // The list item has other children besides its lines, so the lines are told apart by having a
    // textFormat property. The order of the children is the order in which they are shown.
    auto shown = [&] {
        QStringList texts;
        for (QQuickItem* child : list->childItems())
            if (child->metaObject()->indexOfProperty("textFormat") >= 0)
                texts << child->property("text").toString();
        return texts;
    };
    // Six messages: the oldest goes, five stay, newest last.
    tile->setProperty("osdMessageLifeMs", 400);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 1; i <= 6; ++i)
        emit channel->osdMessage(1, now, QStringLiteral("door %1").arg(i));
    QStringList texts = shown();
    ASSERT_EQ(texts.size(), 5);
    // Only the end of the text is compared, because the line carries more than the message itself
    // in front.
    EXPECT_TRUE(texts.first().endsWith("door 2")) << texts.first().toStdString();
    EXPECT_TRUE(texts.last().endsWith("door 6"));
    // A message of now seeks to six seconds ago.
    QVariant target;
    QMetaObject::invokeMethod(tile, "seekToOsdMessage", Q_RETURN_ARG(QVariant, target), Q_ARG(QVariant, now));
    // The target is six seconds before the message, so that the moment leading up to it is seen.
    // The tolerance of a second covers the rounding of the time.
    EXPECT_NEAR(target.toDouble(), double(now - 6000), 1000);
    // Each message goes after its lifetime.
    EXPECT_TRUE(waitFor([&] { return shown().isEmpty(); }, 3000));
    // Without the metadata display nothing is added.
    tile->setProperty("showMetaDataOSD", false);
    emit channel->osdMessage(1, now, QStringLiteral("hidden"));
    EXPECT_TRUE(shown().isEmpty());

    // An alarm flashes the tile until the setting goes off.
    QObject* setting = g_engine->rootContext()->contextProperty("setting").value<QObject*>();
    ASSERT_NE(setting, nullptr);
    const QVariant flashBefore = setting->property("enableCellFlash");
    setting->setProperty("enableCellFlash", true);
    channel->setAlarmType(QArdunChannel::Motion);
    EXPECT_EQ(tile->property("alarmFlashesLeft").toInt(), 20);
    QQuickItem* frame = tile->findChild<QQuickItem*>(QStringLiteral("alarmFrame"));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    // The count starts at 20 and falls with the animation. Seeing it below 20 shows that the
    // flashing runs; waiting for all of it would make the test slow.
    EXPECT_TRUE(waitFor([&] { return tile->property("alarmFlashesLeft").toInt() < 20; }, 2000));
    setting->setProperty("enableCellFlash", false);
    // Switching the setting off has to end a running alarm at once, with the frame hidden, and not
    // just keep the next one from starting.
    EXPECT_EQ(tile->property("alarmFlashesLeft").toInt(), 0);
    EXPECT_FALSE(frame->isVisible());
    setting->setProperty("enableCellFlash", flashBefore);
    channel->setAlarmType(QArdunChannel::NoAlarm);
}

TEST_F(GridTest, NarrowTileFoldsItsButtonsBehindExpand)
{
    QQuickItem* tile = grid->createLiveChannelByAutoPos("A");
    ASSERT_NE(tile, nullptr);
    settle();
    grid->setProperty("isLocal", true); // a local view: the tile may be closed
    // The caption bar appears over the tile under the pointer. The grid's property is set
    // directly, so the test does not depend on a pointer position.
    grid->setProperty("hoveredItemId", tile->property("guid"));
    auto find = [&](const char* name) { return tile->findChild<QQuickItem*>(QLatin1String(name)); };
    QQuickItem* row = find("buttonRow");
    QQuickItem* expand = find("video_expandBtn");
    QQuickItem* close = find("video_closeBtn");
    ASSERT_TRUE(row && expand && close);
    EXPECT_TRUE(waitFor([&] { return find("captionBar")->isVisible(); }, 2000));
    EXPECT_TRUE(row->isVisible()) << "a wide tile shows its row";
    EXPECT_FALSE(expand->isVisible());
    // Too narrow: close, separator and expand only.
    tile->setWidth(90);
    EXPECT_FALSE(row->isVisible());
    EXPECT_TRUE(expand->isVisible());
    EXPECT_TRUE(close->isVisible());
    // Expanded, the row drops below the bar and the tile rises by one.
    const double z = tile->z();
    QMetaObject::invokeMethod(expand, "clicked");
    EXPECT_TRUE(row->isVisible());
    // The row has to begin at or below the lower edge of the caption bar, or it would cover the
    // buttons that remain there. Raising the tile keeps the row above the neighbouring tile it
    // hangs over.
    EXPECT_GE(row->y(), find("captionBar")->height());
    EXPECT_EQ(tile->z(), z + 1);
    QMetaObject::invokeMethod(expand, "clicked");
    EXPECT_FALSE(row->isVisible());
    EXPECT_EQ(tile->z(), z);
}

// A channel's recording state as the tile reads it.
class RecordingState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool manualRecEnable MEMBER manualRecEnable CONSTANT)
    Q_PROPERTY(bool manualRecInProgress MEMBER manualRecInProgress NOTIFY manualRecInProgressChanged)
public:
    bool manualRecEnable = true;
    // A MEMBER property sends its change signal when it is written through the property system.
    // The test assigns the field directly, so it has to emit manualRecInProgressChanged itself
    // before the menu can notice.
    bool manualRecInProgress = false;
signals:
    void manualRecInProgressChanged();
};

// Walks from the right-click menu into the camera menu and then opens the recording menu. A menu
// does not exist before its first use, so its entries can be looked up only after it has been
// opened.
TEST_F(GridTest, TileRightClickCameraAndRecordingMenus)
{
    QQuickItem* tile = grid->createLiveChannelByAutoPos("A");
    ASSERT_NE(tile, nullptr);
    settle();
    // A new tile has made none of its menus: each is made when first opened.
    const char* const menus[] = {"panoramaMenu",     "imageSearchMenu", "rightClickMenu",
                                 "manualRecordMenu", "aiServiceMenu",   "cameraMenu"};
    for (const char* name : menus)
        EXPECT_EQ(tile->findChild<QObject*>(QLatin1String(name)), nullptr) << name;
    // A right click on the picture opens the tile's menu at the pointer.
    QQuickItem* surface = tile->property("surface").value<QQuickItem*>();
    const QPoint at = surface->mapToScene(QPointF(surface->width() / 2, surface->height() / 2)).toPoint();
    QTest::mouseClick(m_window.get(), Qt::RightButton, Qt::NoModifier, at);
    ASSERT_NE(orvtest::shownTileMenu(tile, "rightClickMenu"), nullptr);
    // Opening one menu must not create the others, which would undo what making them late is for.
    EXPECT_EQ(tile->findChild<QObject*>(QStringLiteral("cameraMenu")), nullptr);
    QSignalSpy viewMenu(tile, SIGNAL(showViewConfigMenu(int, int)));
    QMetaObject::invokeMethod(tile->findChild<QObject*>(QStringLiteral("viewMenuItem")), "triggered");
    ASSERT_EQ(viewMenu.count(), 1);
    // The signal passes on where the pointer was in the tile, here the middle of the picture. The
    // click was rounded to whole window pixels, hence the tolerance of 1.
    EXPECT_NEAR(viewMenu.first().at(0).toInt(), surface->width() / 2, 1);
    QMetaObject::invokeMethod(tile->findChild<QObject*>(QStringLiteral("cameraMenuItem")), "triggered");
    QObject* cameraMenu = orvtest::shownTileMenu(tile, "cameraMenu");
    ASSERT_NE(cameraMenu, nullptr);

    // The camera menu: the model line, and the stream options of a channel
    // with two streams.
    auto* model = tile->findChild<QObject*>(QStringLiteral("cameraModelText"));
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->property("text").toString().startsWith("Model : "));
    // Entries that do not apply are folded to no height. These two are there because the test's
    // channels are made with two streams.
    for (const char* name : {"streamOptionLabel", "autoStreamItem"})
        EXPECT_TRUE(tile->findChild<QObject*>(QLatin1String(name))->property("height").toDouble() > 0) << name;
    QSignalSpy cellChanged(tile, SIGNAL(layoutCellChanged()));
    QObject* metadata = tile->findChild<QObject*>(QStringLiteral("showMetadataItem"));
    ASSERT_NE(metadata, nullptr);
    QMetaObject::invokeMethod(metadata, "triggered");
    // The display of metadata is on in a new tile, so the first use of the entry turns it off. It
    // is stored with the cell, so it counts as one cell change.
    EXPECT_FALSE(tile->property("showMetaDataOSD").toBool());
    EXPECT_EQ(cellChanged.count(), 1);
    QMetaObject::invokeMethod(cameraMenu, "close");

    // The manual recording menu checks what runs, and closes when the
    // channel management right goes.
    RecordingState state;
    // The test's own object takes the place of the channel's recording state. The tile reads it by
    // property names, so any object with the same two properties will do.
    tile->setProperty("recordingStatus", QVariant::fromValue<QObject*>(&state));
    tile->setProperty("channelManagementRight", true);
    QObject* recordMenu = orvtest::openTileMenu(tile, "video_manualRecordBtn", "manualRecordMenu");
    ASSERT_NE(recordMenu, nullptr);
    auto* enable = tile->findChild<QObject*>(QStringLiteral("enableManualRecordingItem"));
    auto* disable = tile->findChild<QObject*>(QStringLiteral("disableManualRecordingItem"));
    ASSERT_NE(enable, nullptr);
    ASSERT_NE(disable, nullptr);
    EXPECT_FALSE(enable->property("checked").toBool());
    EXPECT_TRUE(disable->property("checked").toBool());
    state.manualRecInProgress = true;
    emit state.manualRecInProgressChanged();
    EXPECT_TRUE(enable->property("checked").toBool());
    EXPECT_FALSE(disable->property("checked").toBool());
    // The menu was opened with the right in place. Losing the right while it is open has to close
    // it, since its entries could no longer be carried out.
    tile->setProperty("channelManagementRight", false);
    EXPECT_TRUE(waitFor([&] { return !recordMenu->property("visible").toBool(); }, 2000));
    // Without a connected player the button stays hidden.
    EXPECT_FALSE(tile->findChild<QQuickItem*>(QStringLiteral("video_manualRecordBtn"))->property("visible").toBool());
    // The state object is a local of this test and ends with it, while the tile lives until the
    // fixture's TearDown. Taking it out here keeps the tile from holding an object that is gone.
    tile->setProperty("recordingStatus", QVariant());
}

// A tile's smart-search and playback-stream requests go to the timeline
// panel the main frame hands the grid, with their arguments; without a panel
// they go nowhere. Its play-pause request shows every tile's glyph.
TEST_F(GridTest, TileRequestsReachTheTimelinePanel)
{
    QQmlComponent panelComponent(g_engine);
    // A recorder in QML with the two functions the grid calls on the panel. Each call adds a line
    // such as "search A" to a new array, so the order and the arguments can be compared in one go.
    panelComponent.setData("import QtQml 2.12\nQtObject {\n property var calls: []\n"
                           " function showSmartSearchForChannel(channelID) { calls = calls.concat(['search ' + channelID]) }\n"
                           " function selectStreamId(idx) { calls = calls.concat(['stream ' + idx]) }\n}",
                           QUrl());
    std::unique_ptr<QObject> panel(panelComponent.create());
    ASSERT_TRUE(panel) << panelComponent.errorString().toStdString();
    QQuickItem* tile = drop(0, 0, {"A"});
    ASSERT_NE(tile, nullptr);
    settle();
    // No panel yet: nothing breaks.
    EXPECT_TRUE(QMetaObject::invokeMethod(tile, "showSmartSearchForChannel", Q_ARG(QString, "A")));
    grid->setProperty("timelinePanel", QVariant::fromValue<QObject*>(panel.get()));
    EXPECT_TRUE(QMetaObject::invokeMethod(tile, "showSmartSearchForChannel", Q_ARG(QString, "A")));
    EXPECT_TRUE(QMetaObject::invokeMethod(tile, "selectPlaybackStream", Q_ARG(int, 2)));
    EXPECT_EQ(panel->property("calls").toStringList(), (QStringList{"search A", "stream 2"}));
    // The panel belongs to this test and is destroyed before the fixture closes the scene, so the
    // grid has to let go of it first.
    grid->setProperty("timelinePanel", QVariant::fromValue<QObject*>(nullptr));

    QQuickItem* icon = tile->findChild<QQuickItem*>(QStringLiteral("playPauseIcon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->isVisible());
    EXPECT_TRUE(QMetaObject::invokeMethod(tile, "showAllVideoItemPlayPauseIcon"));
    EXPECT_TRUE(icon->isVisible());
}

// A drop template of a layout is a new temporary view of drop slots, listed
// with the views; the alert view is the data service's own view.
TEST_F(GridTest, DropTemplateAndAlertViewComeFromTheDataService)
{
    ZoltDataService* ds = ZoltDataService::instance();
    LiveGridHost::install(nullptr); // the data service makes the views
    // The call makes a view of its own with as many cells as the layout has, and shows it in the
    // template mode. The number of tiles is therefore compared with the cells of the view that was
    // made, not with a fixed count.
    QMetaObject::invokeMethod(grid, "loadDropLayout", Q_ARG(QVariant, 4), Q_ARG(QVariant, QString()));
    allMade();
    const QString templateId = grid->property("activeDropTempLayoutId").toString();
    // The id is looked up in the data service directly, past the grid, to show that the view was
    // really registered there and not just kept by the grid.
    QArdunView* made = templateId.isEmpty() ? nullptr : ds->getViewById(templateId);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isDropTepmlate());
    EXPECT_TRUE(ds->getViewIdList().contains(templateId));
    EXPECT_TRUE(grid->property("dropTemplateMode").toBool());
    EXPECT_EQ(grid->getItemCount(), made->cells().size());
    EXPECT_GT(grid->getItemCount(), 0);

    QMetaObject::invokeMethod(grid, "loadAlertView");
    allMade();
    // Loading the alert view leaves the template mode behind: the template's id is cleared and the
    // data service's alert view becomes the active one. It has no cells yet, so no tile is made.
    EXPECT_EQ(grid->property("activeDropTempLayoutId").toString(), QString());
    EXPECT_EQ(grid->property("activeViewId").toString(), ds->getAlertViewID());
    EXPECT_TRUE(grid->property("alertViewLoaded").toBool());
    EXPECT_EQ(grid->getItemCount(), 0);
    // The fixture's host goes back in so that the closing of the scene asks the same host as in
    // the other tests.
    LiveGridHost::install(&host);
}

// An e-map tile's requests reach the grid: the editor and the calibration
// dialog through the document's signals, an event tile made and linked to it;
// a removed e-map tile is pooled and taken again for the same e-map.
TEST_F(GridTest, EmapTileHooksAndPool)
{
    const QPointF at = cellCentre(0, 0);
    // An e-map goes through the same dropping as a camera but carries its own id, and the tile
    // made is of another type, which itemType tells.
    grid->createEMapByDrop(int(at.x()), int(at.y()), QStringLiteral("E-1"));
    allMade();
    ASSERT_EQ(grid->getItemCount(), 1);
    QQuickItem* tile = nullptr;
    for (const VideoItemData& entry : grid->itemData())
        tile = entry.pVideoItem;
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->property("itemType").toString(), "EMapItem");
    EXPECT_EQ(tile->property("emapId").toString(), "E-1");
    const QString guid = tile->property("guid").toString();

    QSignalSpy edit(grid, SIGNAL(openEMapEdit(QString)));
    QSignalSpy calibrate(grid, SIGNAL(requestCalibrateHumanMapping(QVariant, QString, QString)));
    // The tile's signal is raised by name, as its menu would do it. The grid passes it on through
    // a signal of its own document, because the editor and the dialog live outside the grid.
    QMetaObject::invokeMethod(tile, "requestEditEMap", Q_ARG(QString, QStringLiteral("E-1")));
    ASSERT_EQ(edit.size(), 1);
    EXPECT_EQ(edit.first().at(0).toString(), "E-1");
    QMetaObject::invokeMethod(tile, "requestCalibrateHumanMapping", Q_ARG(QVariant, QVariant()),
                              Q_ARG(QString, QStringLiteral("CAM1")), Q_ARG(QString, QStringLiteral("/tmp/map.png")));
    ASSERT_EQ(calibrate.size(), 1);
    EXPECT_EQ(calibrate.first().at(1).toString(), "CAM1");
    // A saved calibration re-wires the tile; nothing else changes.
    QMetaObject::invokeMethod(grid, "humanMappingCalibrationSaved");
    EXPECT_EQ(grid->getItemCount(), 1);

    // The event tile: an empty camera cell beside it, linked both ways.
    QMetaObject::invokeMethod(tile, "requestCreateEventChannel");
    allMade();
    ASSERT_EQ(grid->getItemCount(), 2);
    QQuickItem* event = nullptr;
    for (const VideoItemData& entry : grid->itemData())
        if (entry.pVideoItem != tile)
            event = entry.pVideoItem;
    ASSERT_NE(event, nullptr);
    EXPECT_TRUE(event->property("isEmapEventChannel").toBool());
    EXPECT_EQ(event->property("parentCellGUID").toString(), guid);
    const QVariantList linked = tile->property("eventChannels").toList();
    ASSERT_EQ(linked.size(), 1);
    EXPECT_EQ(linked.first().value<QObject*>(), event);
    // The event tile closing unlinks it.
    QMetaObject::invokeMethod(event, "removeWindow", Q_ARG(QString, event->property("guid").toString()),
                              Q_ARG(bool, true));
    allMade();
    EXPECT_EQ(grid->getItemCount(), 1);
    // The list is emptied in the course of the removal, possibly after the count has changed, so
    // it is waited for. A leftover entry would point the e-map at a tile that has been taken away.
    EXPECT_TRUE(waitFor([tile] { return tile->property("eventChannels").toList().isEmpty(); }));

    // Removed, the e-map tile is pooled; the same e-map takes it again.
    grid->onRemoveWindow(guid, true);
    allMade();
    EXPECT_EQ(grid->getItemCount(), 0);
    // A pooled tile is hidden and kept, not deleted, which is why the pointer can still be used
    // here and compared further below.
    EXPECT_FALSE(tile->isVisible());
    grid->createEMapByDrop(int(at.x()), int(at.y()), QStringLiteral("E-1"));
    allMade();
    ASSERT_EQ(grid->getItemCount(), 1);
    QQuickItem* again = nullptr;
    for (const VideoItemData& entry : grid->itemData())
        again = entry.pVideoItem;
    EXPECT_EQ(again, tile) << "the pooled tile of the same e-map";
    // Another e-map gets a tile of its own while the pool is not full.
    grid->onRemoveWindow(again->property("guid").toString(), true);
    allMade();
    grid->createEMapByDrop(int(at.x()), int(at.y()), QStringLiteral("E-2"));
    allMade();
    ASSERT_EQ(grid->getItemCount(), 1);
    for (const VideoItemData& entry : grid->itemData()) {
        // The pool holds one item, and that one belongs to E-1. Below the pool's limit a tile of
        // another e-map is not converted, so a new one is made and E-1 keeps its own for later.
        EXPECT_NE(entry.pVideoItem, tile);
        EXPECT_EQ(entry.pVideoItem->property("emapId").toString(), "E-2");
    }
}

#include "livegrid_grid_test.moc"
