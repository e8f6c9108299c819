// The fisheye menus, the usage hint, the closing question and the quad
// marker of a fisheye tile: the real DynamicGridView.qml and VideoItem tiles
// offscreen (software scene graph: the CPU processor dewarps) on the
// simulator's wall and ceiling fisheye cameras (fisheyemenus.json). Rows are
// chosen as the operator does (the menu's own activate), children are made by
// the real grid.
#undef QT_WIDGETS_LIB

#include "livegrid/fisheye/zoltfisheyedewarper.h"
#include "livegrid/zoltdynamicgridview.h"
#include "serverdata/useraddedresource.h"
#include "serverobjects/qardunlayoutcell.h"
#include "serverobjects/qardunview.h"
#include "videoplayer/zoltplayerwencodec.h"
#include "videoplayer/zoltvideosurface.h"

#include "fisheyegridfixture.h"
#include "livegrid_testsupport.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThreadPool>
#include <QTest>
#include <QVector3D>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

using fisheyetest::g_program;
using fisheyetest::g_session;

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(
    new fisheyetest::GridEnvironment("livegrid_fisheyemenus_test", "fisheyemenus.json"));

using orvtest::deleteRemovedTiles;
using orvtest::evalQml;
using orvtest::findItem;
using orvtest::waitFor;

// The rows of a ZoltMenu document shown now, by key, in order.
QStringList shownRows(QObject* menu)
{
    return evalQml(menu, QStringLiteral("(function(){ var o = []; for (var i = 0; i < items.length; ++i)"
                                        " if (items[i].visible && items[i].key) o.push(items[i].key); return o })()"))
        .toStringList();
}
QVariant rowProperty(QObject* menu, const QString& key, const char* property)
{
    return evalQml(menu, QStringLiteral("(function(){ for (var i = 0; i < items.length; ++i)"
                                        " if (items[i].key === '%1') return items[i].%2; return undefined })()")
                             .arg(key, QLatin1String(property)));
}
// Chooses a row as a click does; false when it is hidden, disabled or absent.
bool chooseRow(QObject* menu, const QString& key)
{
    if (!rowProperty(menu, key, "visible").toBool() || !rowProperty(menu, key, "enabled").toBool())
        return false;
    evalQml(menu, QStringLiteral("(function(){ for (var i = 0; i < items.length; ++i)"
                                 " if (items[i].key === '%1') activate(i) })()")
                      .arg(key));
    return true;
}

class FisheyeMenusTest : public ::testing::Test {
protected:
    void SetUp() override { openScene(); }
    void openScene()
    {
        orvtest::GridSceneShape shape{.width = 1200, .height = 800};
        shape.windowMembers = "  property int hintCount: 0\n  property point hintPos\n  property alias hint: hint\n"
                              "  FisheyeDewarpHintPopup { id: hint }\n";
        shape.gridMembers = "    onShowFisheyeDewarpHint: function(pos, target) { hintCount++; hintPos = pos; hint.show(pos, target) }\n";
        ASSERT_TRUE(scene.open(g_program.engine(), "qrc:/livegrid_fisheyemenus_window.qml", shape));
    }
    void TearDown() override
    {
        scene.close();
        EXPECT_TRUE(waitFor([] { return ZoltPlayerWenCodec::liveEnginePlayers() == 0; }, 20000));
    }
    static ZoltFisheyeDewarper* dewarperOf(QQuickItem* tile)
    {
        return tile ? qobject_cast<ZoltFisheyeDewarper*>(tile->property("dewarper").value<QObject*>()) : nullptr;
    }
    QArdunView* view(const char* name) const { return g_session->view(g_session->viewId(QString::fromLatin1(name))); }
    int hintCount() const { return scene.window->property("hintCount").toInt(); }
    QObject* hint() const { return scene.window->property("hint").value<QObject*>(); }

    // The fisheye tile of a one-camera view, dewarpable and showing frames.
    QQuickItem* loadFisheye(const char* viewName)
    {
        QArdunView* v = view(viewName);
        if (!v)
            return nullptr;
        QMetaObject::invokeMethod(grid, "loadView", Q_ARG(QVariant, v->viewID()));
        orvtest::waitFor([&] { return grid->pendingTileCount() == 0; }, 20000); // tiles come a few per turn
        if (grid->getItemCount() != 1)
            return nullptr;
        QQuickItem* tile = grid->getVideoItem(v->cells().first()->guid());
        const bool ready = waitFor(
            [&] {
                return tile->property("isSupportedFisheye").toBool() && dewarperOf(tile) &&
                       tile->property("canvas").value<QObject*>() &&
                       tile->property("surface").value<ZoltVideoSurface*>()->framePresented();
            },
            30000);
        return ready ? tile : nullptr;
    }
    QObject* openMenu(QQuickItem* tile)
    {
        QQuickItem* button = findItem(tile, QStringLiteral("video_fisheyeBtn"));
        if (!button)
            return nullptr;
        QMetaObject::invokeMethod(tile, "openFisheyeMenu", Q_ARG(QVariant, QVariant::fromValue<QObject*>(button)));
        QObject* menu = tile->property("fisheyeMenu").value<QObject*>();
        return menu && menu->property("visible").toBool() ? menu : nullptr;
    }
    // The tile's children now, by guid.
    std::vector<QQuickItem*> childrenOf(QQuickItem* tile) const
    {
        std::vector<QQuickItem*> out;
        const QString id = tile->property("guid").toString();
        for (const VideoItemData& entry : grid->itemData())
            if (entry.pVideoItem && entry.pVideoItem->property("parentCellGUID").toString() == id)
                out.push_back(entry.pVideoItem);
        return out;
    }
    QQuickItem* childOfKind(QQuickItem* tile, int viewType) const
    {
        for (QQuickItem* c : childrenOf(tile))
            if (c->property("iFishEyeViewType").toInt() == viewType)
                return c;
        return nullptr;
    }

    orvtest::GridScene scene;
    ZoltDynamicGridView*& grid = scene.grid;
};

TEST_F(FisheyeMenusTest, WallMountMenuCreatesRegionsPanoramaAndQuadOnce)
{
    QQuickItem* tile = loadFisheye("Wall alone");
    ASSERT_NE(tile, nullptr);
    QObject* menu = openMenu(tile);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), "fisheyeMenu");
    // Own dewarping on a wall mount: no vendor views, no dual panorama; the
    // camera dewarps by itself too, so the method can be chosen.
    EXPECT_EQ(shownRows(menu), QStringList({"mountHeading", "mountType", "singleHeading", "createRegion",
                                            "createPanorama", "createQuad", "quickHeading", "create2Regions",
                                            "create3Regions", "create4Regions", "create1P2R", "methodHeading",
                                            "zdewarp"}));
    EXPECT_TRUE(rowProperty(menu, "zdewarp", "checked").toBool());
    EXPECT_EQ(rowProperty(menu, "mountType", "text").toString(), "Wall mount");
    EXPECT_EQ(rowProperty(menu, "create3Regions", "text").toString(), "Create 3 dewarped regions");
    EXPECT_FALSE(rowProperty(menu, "mountHeading", "enabled").toBool());

    // Four regions 250 ms apart, the first at once: the choice arms one
    // timer per region with its slot (a spacing read off the wall clock under
    // load measures the machine, and QML timers run on the animation clock);
    // the children come in that order, at consecutive region indexes; the hint
    // once, 400 ms after the first, at the first child's bottom centre. A
    // child is ordered by the grid's report that first shows it.
    std::map<QString, int> madeAt;
    int reports = 0;
    const QMetaObject::Connection timing = QObject::connect(grid, &ZoltDynamicGridView::layoutCellsChanged, [&] {
        ++reports;
        for (QQuickItem* c : childrenOf(tile))
            madeAt.emplace(c->property("guid").toString(), reports);
    });
    ASSERT_TRUE(chooseRow(menu, "create4Regions"));
    EXPECT_EQ(evalQml(tile, QStringLiteral("regionTimers.map(function(t) { return t.interval }).join(',')")).toString(),
              QStringLiteral("0,250,500,750"));
    EXPECT_FALSE(menu->property("visible").toBool()) << "a chosen row closes the menu";
    ASSERT_TRUE(waitFor([&] { return madeAt.size() == 4; }, 10000));
    QObject::disconnect(timing);
    EXPECT_EQ(tile->property("iFisheyeRegionIdx").toInt(), 4);
    ZoltFisheyeDewarper* own = dewarperOf(tile);
    const int mount = own->fisheyeMountType();
    EXPECT_EQ(mount, int(ZoltFisheyeDewarper::WALL));
    // Each region child aims at its own region, in creation order.
    std::vector<QQuickItem*> kids = childrenOf(tile);
    std::sort(kids.begin(), kids.end(), [&](QQuickItem* a, QQuickItem* b) {
        return madeAt[a->property("guid").toString()] < madeAt[b->property("guid").toString()];
    });
    for (int i = 0; i < 4; ++i) {
        ZoltFisheyeDewarper* d = dewarperOf(kids[size_t(i)]);
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(waitFor([&] { return d->control() != nullptr; }, 10000));
        const QVector3D want = own->getPtzByRegionIdx(i, 12, mount);
        EXPECT_TRUE(waitFor(
            [&] {
                const QVector3D ptz = d->getFishEyePTZ(0);
                return std::abs(ptz.x() - want.x()) < 0.5 && std::abs(ptz.y() - want.y()) < 0.5;
            },
            10000))
            << "region " << i << ": " << d->dewarped() << " " << d->getFishEyePTZ(0).x() << "," << d->getFishEyePTZ(0).y() << " want "
            << want.x() << "," << want.y();
        EXPECT_EQ(kids[size_t(i)]->property("iFishEyeViewType").toInt(), int(ZoltFisheyeDewarper::VCAM));
        EXPECT_EQ(d->fisheyeViewType(), int(ZoltFisheyeDewarper::VCAM));
        EXPECT_EQ(d->fisheyeMountType(), mount);
        EXPECT_TRUE(d->dewarped());
    }
    ASSERT_TRUE(waitFor([&] { return hintCount() == 1; }, 5000));
    QObject* h = hint();
    EXPECT_TRUE(h->property("visible").toBool());
    EXPECT_EQ(h->property("target").value<QObject*>(), kids.front());
    // Placed at the point the grid gave (the child's bottom centre when it
    // was shown; the tiles have moved on since).
    const QPointF pos = scene.window->property("hintPos").toPointF();
    auto* hintItem = qobject_cast<QQuickItem*>(h);
    EXPECT_NEAR(hintItem->x() + h->property("tipX").toDouble(), pos.x(), 1.0);
    EXPECT_NEAR(h->property("pointerOnTop").toBool() ? hintItem->y() : hintItem->y() + hintItem->height(), pos.y(),
                1.0);

    // The region index wraps after the twelfth region.
    tile->setProperty("iFisheyeRegionIdx", 11);
    menu = openMenu(tile);
    ASSERT_TRUE(chooseRow(menu, "createRegion"));
    EXPECT_EQ(tile->property("iFisheyeRegionIdx").toInt(), 0);
    ASSERT_TRUE(waitFor([&] { return childrenOf(tile).size() == 5; }, 5000));

    // A panorama child once: then the row reads "Enable", is disabled, and
    // its button brings the child forward; the tile's own view turns to the
    // channel's panorama pan.
    menu = openMenu(tile);
    EXPECT_EQ(rowProperty(menu, "createPanorama", "text").toString(), "Create panorama dewarp");
    ASSERT_TRUE(chooseRow(menu, "createPanorama"));
    ASSERT_TRUE(waitFor([&] { return childOfKind(tile, ZoltFisheyeDewarper::FULL_PANORAMA_WIDE) != nullptr; }, 5000));
    EXPECT_TRUE(tile->property("hasCreatedChildPanorama").toBool());
    menu = openMenu(tile);
    EXPECT_EQ(rowProperty(menu, "createPanorama", "text").toString(), "Enable panorama dewarp");
    EXPECT_FALSE(chooseRow(menu, "createPanorama"));
    EXPECT_FALSE(shownRows(menu).contains("create1P2R"));
    QQuickItem* panorama = childOfKind(tile, ZoltFisheyeDewarper::FULL_PANORAMA_WIDE);
    QMetaObject::invokeMethod(menu, "closeAll");
    QMetaObject::invokeMethod(tile, "activateDewarpedChild", Q_ARG(QVariant, int(ZoltFisheyeDewarper::FULL_PANORAMA_WIDE)));
    EXPECT_TRUE(panorama->property("videoActived").toBool());

    // A quad child: its marker follows clicks, the dewarper's sub-view with it.
    menu = openMenu(tile);
    ASSERT_TRUE(chooseRow(menu, "createQuad"));
    ASSERT_TRUE(waitFor([&] { return childOfKind(tile, ZoltFisheyeDewarper::QUADVCAM) != nullptr; }, 5000));
    QQuickItem* quad = childOfKind(tile, ZoltFisheyeDewarper::QUADVCAM);
    QObject* quadArea = quad->property("quadArea").value<QObject*>();
    ASSERT_NE(quadArea, nullptr);
    ASSERT_TRUE(waitFor([&] { return quadArea->property("visible").toBool(); }, 20000));
    auto* area = qobject_cast<QQuickItem*>(quadArea);
    struct Click {
        double fx, fy;
        int index;
    };
    for (const Click& c : {Click{0.75, 0.25, 1}, Click{0.25, 0.75, 2}, Click{0.8, 0.8, 3}, Click{0.5, 0.5, 0}}) {
        QMetaObject::invokeMethod(area, "getMouseClickEvent", Q_ARG(QVariant, area->width() * c.fx),
                                  Q_ARG(QVariant, area->height() * c.fy));
        EXPECT_EQ(quadArea->property("selectedIndex").toInt(), c.index) << c.fx << "," << c.fy;
        EXPECT_EQ(dewarperOf(quad)->quadIdx(), c.index);
        int shown = 0;
        for (QQuickItem* cell : area->childItems())
            if (cell->objectName().startsWith("quadAreaCell") && cell->isVisible()) {
                ++shown;
                EXPECT_EQ(cell->objectName(), QStringLiteral("quadAreaCell%1").arg(c.index));
            }
        EXPECT_EQ(shown, 1);
    }
    // The hint's close button closes it; then a click on the picture goes to
    // the marker.
    QQuickItem* closeHint = findItem(qobject_cast<QQuickItem*>(hint()), QStringLiteral("hintCloseButton"));
    ASSERT_NE(closeHint, nullptr);
    if (hint()->property("visible").toBool()) {
        QTest::mouseClick(scene.window.get(), Qt::LeftButton, {},
                          closeHint->mapToScene(QPointF(closeHint->width() / 2, closeHint->height() / 2)).toPoint());
        EXPECT_TRUE(waitFor([&] { return !hint()->property("visible").toBool(); }, 2000));
    }
    // (once the tiles have settled where the new children pushed them)
    QRectF r;
    ASSERT_TRUE(waitFor(
        [&] {
            const QRectF now = area->mapRectToScene(QRectF(0, 0, area->width(), area->height()));
            const bool still = now == r && quad->scale() == 1.0;
            r = now;
            orvtest::pump(100);
            return still;
        },
        10000));
    const QRectF shown = r.intersected(QRectF(QPointF(0, 0), QSizeF(scene.window->size())))
                             .intersected(quad->mapRectToScene(QRectF(0, 0, quad->width(), quad->height())));
    // right of the centre, low in the part in sight (the tile may reach
    // below the window)
    ASSERT_GT(shown.height(), 20);
    const QPointF at(r.center().x() + r.width() * 0.3, shown.bottom() - 8);
    QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, at.toPoint());
    const QPointF local = area->mapFromScene(QPointF(at.toPoint()));
    const int want = (local.x() > area->width() / 2 ? 1 : 0) + (local.y() > area->height() / 2 ? 2 : 0);
    EXPECT_NE(want, 0);
    EXPECT_TRUE(waitFor([&] { return quadArea->property("selectedIndex").toInt() == want; }, 2000))
        << "at " << at.x() << "," << at.y() << ", the tile active " << quad->property("videoActived").toBool();

    // Closing the panorama child frees its row again; no second hint.
    grid->setIsRecycling(false);
    grid->onROI_ParentCloseChild(panorama->property("guid").toString());
    EXPECT_TRUE(waitFor([&] { return !tile->property("hasCreatedChildPanorama").toBool(); }, 10000));
    menu = openMenu(tile);
    EXPECT_EQ(rowProperty(menu, "createPanorama", "text").toString(), "Create panorama dewarp");
    EXPECT_TRUE(rowProperty(menu, "createPanorama", "enabled").toBool());
    orvtest::pump(500);
    EXPECT_EQ(hintCount(), 1);

    // Frozen: nothing acts; locked in place: nothing is created.
    QMetaObject::invokeMethod(menu, "closeAll");
    tile->setProperty("isParentLockDrag", true);
    menu = openMenu(tile);
    EXPECT_FALSE(rowProperty(menu, "createRegion", "enabled").toBool());
    tile->setProperty("isParentLockDrag", false);
    QMetaObject::invokeMethod(menu, "closeAll");
    grid->setProperty("isFreezed", true);
    menu = openMenu(tile);
    EXPECT_FALSE(rowProperty(menu, "createRegion", "enabled").toBool());
    EXPECT_FALSE(rowProperty(menu, "create2Regions", "enabled").toBool());
    grid->setProperty("isFreezed", false);
    QMetaObject::invokeMethod(menu, "closeAll");
    deleteRemovedTiles();
}

TEST_F(FisheyeMenusTest, CruisingMenuAndClosingTheOriginal)
{
    QQuickItem* tile = loadFisheye("Ceiling alone");
    ASSERT_NE(tile, nullptr);
    QObject* menu = openMenu(tile);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(rowProperty(menu, "mountType", "text").toString(), "Ceiling mount");
    EXPECT_TRUE(shownRows(menu).contains("createDualPanorama")) << "ceiling and table mounts";
    ASSERT_TRUE(chooseRow(menu, "create2Regions"));
    ASSERT_TRUE(waitFor([&] { return childrenOf(tile).size() == 2; }, 10000));
    QQuickItem* child = childrenOf(tile).front();
    ASSERT_TRUE(waitFor([&] { return dewarperOf(child) && dewarperOf(child)->control(); }, 10000));

    // The child's cruising menu: speeds, directions (not a wall mount).
    QObject* cruise = openMenu(child);
    ASSERT_NE(cruise, nullptr);
    EXPECT_EQ(cruise->objectName(), "fisheyeRegionMenu");
    EXPECT_EQ(shownRows(cruise), QStringList({"cruisingHeading", "speedOff", "speedFastest", "speedFaster",
                                              "speedMedium", "speedSlower", "speedSlowest", "directionHeading",
                                              "clockwise", "counterclockwise"}));
    EXPECT_TRUE(rowProperty(cruise, "speedOff", "checked").toBool());
    ASSERT_TRUE(chooseRow(cruise, "speedSlowest"));
    EXPECT_EQ(dewarperOf(child)->crusingSpeed(), ZoltFisheyeDewarper::Slowest);
    cruise = openMenu(child);
    ASSERT_TRUE(chooseRow(cruise, "counterclockwise"));
    EXPECT_EQ(dewarperOf(child)->crusingDirection(), ZoltFisheyeDewarper::Counterclockwise);
    cruise = openMenu(child);
    EXPECT_TRUE(rowProperty(cruise, "speedSlowest", "checked").toBool());
    EXPECT_FALSE(rowProperty(cruise, "speedOff", "checked").toBool());
    EXPECT_TRUE(rowProperty(cruise, "counterclockwise", "checked").toBool());
    ASSERT_TRUE(chooseRow(cruise, "speedOff"));

    // Closing the original with children asks; "Close original image" is
    // chosen at each opening and hides only the original.
    const QString tileId = tile->property("guid").toString();
    QMetaObject::invokeMethod(tile, "closeClicked");
    auto* dialog = qobject_cast<QWindow*>(tile->property("closeFisheyeDialog").value<QObject*>());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(waitFor([&] { return dialog->isVisible(); }, 5000));
    EXPECT_EQ(dialog->title(), "Close Fisheye Window");
    EXPECT_EQ(dialog->size(), QSize(550, 211));
    EXPECT_FALSE(dialog->property("closeAll").toBool());
    QMetaObject::invokeMethod(dialog, "doAccept");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(tile->property("isHideOriginalFisheye").toBool());
    EXPECT_FALSE(tile->isVisible());
    EXPECT_EQ(childrenOf(tile).size(), 2u);

    // The child's menu now offers the way back.
    cruise = openMenu(child);
    EXPECT_TRUE(shownRows(cruise).contains("viewOriginal"));
    ASSERT_TRUE(chooseRow(cruise, "viewOriginal"));
    EXPECT_FALSE(tile->property("isHideOriginalFisheye").toBool());
    EXPECT_TRUE(tile->isVisible());
    cruise = openMenu(child);
    EXPECT_FALSE(shownRows(cruise).contains("viewOriginal"));
    QMetaObject::invokeMethod(cruise, "closeAll");

    // Cancel keeps everything; "close all" closes the original and its views.
    QMetaObject::invokeMethod(tile, "closeClicked");
    EXPECT_FALSE(dialog->property("closeAll").toBool()) << "reset at each opening";
    QMetaObject::invokeMethod(dialog, "doReject");
    EXPECT_TRUE(tile->isVisible());
    EXPECT_EQ(grid->getItemCount(), 3);
    QMetaObject::invokeMethod(tile, "closeClicked");
    dialog->setProperty("closeAll", true);
    grid->setIsRecycling(false);
    QMetaObject::invokeMethod(dialog, "doAccept");
    EXPECT_TRUE(waitFor([&] { return grid->getItemCount() == 0; }, 10000)) << grid->getItemCount();
    EXPECT_EQ(grid->getVideoItem(tileId), nullptr);
    deleteRemovedTiles();
}

// A wall-mounted child has no direction rows; children of a loaded view get
// no hint.
TEST_F(FisheyeMenusTest, WallChildrenOfALoadedViewCruiseWithoutDirectionAndGetNoHint)
{
    QArdunView* v = view("Fisheye 1O3R");
    ASSERT_NE(v, nullptr);
    QMetaObject::invokeMethod(grid, "loadView", Q_ARG(QVariant, v->viewID()));
    orvtest::waitFor([&] { return grid->pendingTileCount() == 0; }, 20000); // tiles come a few per turn
    ASSERT_EQ(grid->getItemCount(), 4);
    QQuickItem* child = nullptr;
    for (QArdunLayoutCell* cell : v->cells())
        if (cell->cellType() == QArdunLayoutCell::Fisheye)
            child = grid->getVideoItem(cell->guid());
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(waitFor([&] { return dewarperOf(child) && dewarperOf(child)->control(); }, 30000));
    ASSERT_TRUE(waitFor([&] { return child->property("iMountType").toInt() == ZoltFisheyeDewarper::WALL; }, 10000));
    QObject* cruise = openMenu(child);
    ASSERT_NE(cruise, nullptr);
    EXPECT_EQ(shownRows(cruise), QStringList({"cruisingHeading", "speedOff", "speedFastest", "speedFaster",
                                              "speedMedium", "speedSlower", "speedSlowest"}));
    QMetaObject::invokeMethod(cruise, "closeAll");
    orvtest::pump(600);
    EXPECT_EQ(hintCount(), 0);
}

// The vendor rows read from what showMenu found; set here directly, as no
// simulated camera dewarps by itself.
TEST_F(FisheyeMenusTest, VendorViewRowsFollowTheMethodAndTheSupportedViews)
{
    QQuickItem* tile = loadFisheye("Wall alone");
    ASSERT_NE(tile, nullptr);
    QObject* menu = openMenu(tile);
    ASSERT_NE(menu, nullptr);
    const int all = ZoltFisheyeDewarper::VCAM | ZoltFisheyeDewarper::QUADVCAM | ZoltFisheyeDewarper::DUAL_PANORAMA |
                    ZoltFisheyeDewarper::FULL_PANORAMA_WIDE;
    struct Case {
        int method, mount, views;
        QStringList rows;
        QString dualText;
    };
    const QStringList head{"mountHeading", "mountType", "viewHeading", "viewOriginal"};
    const Case cases[] = {
        {int(ZoltPlayer::Immervision_FT), 1, all,
         head + QStringList{"viewRegion", "viewPanorama", "viewDualPanorama", "viewQuad", "methodHeading", "zdewarp"},
         "Panorama"},
        {int(ZoltPlayer::Immervision_FT), 2, all,
         head + QStringList{"viewRegion", "viewPanorama", "viewDualPanorama", "viewQuad", "methodHeading", "zdewarp"},
         "Dual panorama"},
        {int(ZoltPlayer::Vivotek_FT), 0, ZoltFisheyeDewarper::VCAM | ZoltFisheyeDewarper::QUADVCAM,
         QStringList{"mountHeading", "viewHeading", "viewOriginal", "viewRegion", "methodHeading", "zdewarp"},
         "Dual panorama"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method * 10 + c.mount);
        menu->setProperty("supportedVendorDewarpMethod", c.method);
        menu->setProperty("currentDewarpMethod", c.method);
        menu->setProperty("mountType", c.mount);
        menu->setProperty("supportViewList", c.views);
        EXPECT_TRUE(menu->property("enableViewOption").toBool());
        EXPECT_EQ(shownRows(menu), c.rows);
        EXPECT_EQ(rowProperty(menu, "viewDualPanorama", "text").toString(), c.dualText);
    }
    // A vendor view row: the dewarper's view and state, the tile's view type
    // and PTZ panel.
    ZoltFisheyeDewarper* d = dewarperOf(tile);
    ASSERT_TRUE(chooseRow(menu, "viewRegion"));
    EXPECT_EQ(d->fisheyeViewType(), int(ZoltFisheyeDewarper::VCAM));
    EXPECT_TRUE(d->dewarped());
    EXPECT_EQ(tile->property("iFishEyeViewType").toInt(), int(ZoltFisheyeDewarper::VCAM));
    EXPECT_TRUE(tile->property("isShowPTZControl").toBool());
    EXPECT_TRUE(rowProperty(menu, "viewRegion", "checked").toBool());
    EXPECT_FALSE(rowProperty(menu, "viewOriginal", "checked").toBool());
    ASSERT_TRUE(chooseRow(menu, "viewOriginal"));
    EXPECT_FALSE(d->dewarped());
    EXPECT_FALSE(tile->property("isShowPTZControl").toBool());
}

// A camera that dewarps by itself, from a saved view's vendor cell: an
// ordinary tile (no parent, not a child) whose player takes the cell's method
// and whose dewarper the method, the cell's view and the channel's mount; its
// fisheye menu then offers the camera's own views, chosen through the tile.
// No vendor dewarping library exists here: the method's processor falls back
// to the pass-through one, which shows the picture and refuses to dewarp.
TEST_F(FisheyeMenusTest, AVendorCellLoadsAnOrdinaryTileToldTheCameraMethodAndItsViews)
{
    QArdunView* v = view("Vendor region");
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->cells().size(), 1);
    QMetaObject::invokeMethod(grid, "loadView", Q_ARG(QVariant, v->viewID()));
    orvtest::waitFor([&] { return grid->pendingTileCount() == 0; }, 20000); // tiles come a few per turn
    ASSERT_EQ(grid->getItemCount(), 1);
    QQuickItem* tile = grid->getVideoItem(v->cells().first()->guid());
    ASSERT_NE(tile, nullptr);
    auto playerOf = [&] { return qobject_cast<ZoltPlayer*>(tile->property("player").value<QObject*>()); };
    ASSERT_TRUE(waitFor(
        [&] {
            ZoltFisheyeDewarper* d = dewarperOf(tile);
            return playerOf() && playerOf()->dewarpMethod() == ZoltPlayer::Vivotek_FT && d && d->isInitialized() &&
                   d->fisheyeViewType() == ZoltFisheyeDewarper::VCAM &&
                   tile->property("surface").value<ZoltVideoSurface*>()->framePresented();
        },
        30000))
        << "method " << (playerOf() ? int(playerOf()->dewarpMethod()) : -1) << " view "
        << (dewarperOf(tile) ? dewarperOf(tile)->fisheyeViewType() : -1);
    EXPECT_FALSE(tile->property("isROI_Child").toBool());
    EXPECT_TRUE(tile->property("parentCellGUID").toString().isEmpty());
    EXPECT_EQ(tile->property("itemType").toString(), "VendorFisheyeItem");
    EXPECT_EQ(tile->property("iFishEyeViewType").toInt(), int(ZoltFisheyeDewarper::VCAM));
    EXPECT_TRUE(tile->property("isShowPTZControl").toBool());
    ZoltFisheyeDewarper* d = dewarperOf(tile);
    EXPECT_EQ(d->fishEyeBrandType(), int(ZoltPlayer::Vivotek_FT));
    EXPECT_EQ(d->fisheyeMountType(), int(ZoltFisheyeDewarper::CEILING)) << "the channel's mount";

    // The menu reads the camera's method through the tile. The pass-through
    // processor offers no views of the camera's own, so no view rows.
    QObject* menu = openMenu(tile);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->property("currentDewarpMethod").toInt(), int(ZoltPlayer::Vivotek_FT));
    EXPECT_EQ(menu->property("supportedVendorDewarpMethod").toInt(), int(ZoltPlayer::Vivotek_FT));
    EXPECT_EQ(menu->property("supportViewList").toInt(), 0);
    EXPECT_FALSE(menu->property("enableViewOption").toBool());
    EXPECT_TRUE(shownRows(menu).contains("methodHeading"));
    EXPECT_FALSE(rowProperty(menu, "zdewarp", "checked").toBool());
    // Ticking "Zdewarp" dewarps here instead; unticking goes back to the
    // camera's method (no children, so no question).
    ASSERT_TRUE(chooseRow(menu, "zdewarp"));
    EXPECT_EQ(playerOf()->dewarpMethod(), ZoltPlayer::Zolt_FT);
    EXPECT_EQ(tile->property("itemType").toString(), "VideoItem");
    EXPECT_FALSE(tile->property("isShowPTZControl").toBool());
    ASSERT_TRUE(waitFor([&] { return dewarperOf(tile) && dewarperOf(tile)->fishEyeBrandType() == ZoltPlayer::Zolt_FT; },
                        10000));
    menu = openMenu(tile);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(rowProperty(menu, "zdewarp", "checked").toBool());
    EXPECT_TRUE(shownRows(menu).contains("createRegion"));
    ASSERT_TRUE(chooseRow(menu, "zdewarp"));
    EXPECT_EQ(playerOf()->dewarpMethod(), ZoltPlayer::Vivotek_FT);
    EXPECT_EQ(tile->property("itemType").toString(), "VendorFisheyeItem");
    EXPECT_EQ(dewarperOf(tile)->fishEyeBrandType(), int(ZoltPlayer::Vivotek_FT));
}

// A camera whose lens maker dewarps, dropped on the grid: with the tile told
// to prefer the maker's dewarping it is an ordinary tile whose player takes
// the lens's method; without, the client dewarps it itself. The tile's
// preference reaches the player, which reads it when it learns the lens.
TEST_F(FisheyeMenusTest, ADroppedVendorLensCameraTakesTheCameraMethodOnlyWhenPreferred)
{
    QArdunView* v = view("Vendor alone");
    ASSERT_NE(v, nullptr);
    const QString channel = v->cells().first()->property("channelID").toString();
    ASSERT_FALSE(channel.isEmpty());
    for (const bool prefer : {true, false}) {
        SCOPED_TRACE(prefer ? "vendor preferred" : "no preference");
        QQuickItem* tile = grid->createLiveChannelByAutoPos(channel);
        ASSERT_NE(tile, nullptr);
        auto playerOf = [&] { return qobject_cast<ZoltPlayer*>(tile->property("player").value<QObject*>()); };
        ASSERT_NE(playerOf(), nullptr) << "the grid gives a dropped camera its player at once";
        EXPECT_FALSE(tile->property("defaultUseVendorFisheye").toBool()) << "off unless asked for";
        EXPECT_FALSE(playerOf()->defaultUseVendorFisheye());
        // Set before the player has heard of the lens (that comes with the
        // stream, later in the event loop).
        tile->setProperty("defaultUseVendorFisheye", prefer);
        EXPECT_EQ(playerOf()->defaultUseVendorFisheye(), prefer) << "bound into the player";
        const ZoltPlayer::DewarpMethodType want = prefer ? ZoltPlayer::Vivotek_FT : ZoltPlayer::Zolt_FT;
        ASSERT_TRUE(waitFor(
            [&] {
                ZoltFisheyeDewarper* d = dewarperOf(tile);
                return playerOf()->isSupportedFisheye() && d && d->fishEyeBrandType() == int(want) &&
                       tile->property("surface").value<ZoltVideoSurface*>()->framePresented();
            },
            30000))
            << "method " << int(playerOf()->dewarpMethod());
        EXPECT_EQ(playerOf()->dewarpMethod(), want);
        EXPECT_EQ(playerOf()->supportedVendorDewarpMethod(), ZoltPlayer::Vivotek_FT) << "lens code 0";
        EXPECT_FALSE(tile->property("isROI_Child").toBool());
        EXPECT_TRUE(tile->property("parentCellGUID").toString().isEmpty());
        EXPECT_EQ(tile->property("itemType").toString(), prefer ? "VendorFisheyeItem" : "VideoItem");
        EXPECT_EQ(tile->property("useVendorDewarp").toBool(), prefer);
        // Its fisheye menu reads the method the preference gave: the method
        // rows are there either way (the lens has a maker's method), and
        // "Zdewarp" is ticked only for own dewarping.
        QObject* menu = openMenu(tile);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->property("currentDewarpMethod").toInt(), int(want));
        EXPECT_TRUE(shownRows(menu).contains("methodHeading"));
        EXPECT_EQ(rowProperty(menu, "zdewarp", "checked").toBool(), !prefer);
        QMetaObject::invokeMethod(menu, "closeAll");
        grid->onRemoveWindow(tile->property("guid").toString(), true);
        deleteRemovedTiles();
        ASSERT_EQ(grid->getItemCount(), 0);
        ASSERT_TRUE(waitFor([] { return ZoltPlayerWenCodec::liveEnginePlayers() == 0; }, 20000));
    }
}

// The hint's own rules: placement below or above the point, closing on the
// target's closing, on any press, and after 10 s.
TEST_F(FisheyeMenusTest, HintPlacementAndClosing)
{
    QObject* h = hint();
    auto* item = qobject_cast<QQuickItem*>(h);
    ASSERT_NE(item, nullptr);
    QQuickItem* content = scene.window->contentItem();
    EXPECT_EQ(item->width(), 420);
    QObject target;
    // Room below: below, pointer on top, centred on the point.
    QMetaObject::invokeMethod(h, "show", Q_ARG(QVariant, QPointF(600, 100)),
                              Q_ARG(QVariant, QVariant::fromValue<QObject*>(&target)));
    EXPECT_TRUE(item->isVisible());
    EXPECT_TRUE(h->property("pointerOnTop").toBool());
    EXPECT_EQ(item->x(), 600 - 210);
    EXPECT_EQ(item->y(), 100);
    // Near the bottom and the right edge: above, kept inside.
    QMetaObject::invokeMethod(h, "show", Q_ARG(QVariant, QPointF(content->width() - 10, content->height() - 20)),
                              Q_ARG(QVariant, QVariant::fromValue<QObject*>(&target)));
    EXPECT_FALSE(h->property("pointerOnTop").toBool());
    EXPECT_EQ(item->x() + item->width(), content->width());
    EXPECT_EQ(item->y() + item->height(), content->height() - 20);
    // A press anywhere closes it.
    QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(waitFor([&] { return !item->isVisible(); }, 2000));
    // So does the 10-second timer.
    QMetaObject::invokeMethod(h, "show", Q_ARG(QVariant, QPointF(600, 100)),
                              Q_ARG(QVariant, QVariant::fromValue<QObject*>(&target)));
    QObject* timer = h->findChild<QObject*>("hintCloseTimer");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->property("interval").toInt(), 10000);
    EXPECT_TRUE(timer->property("running").toBool());
    QMetaObject::invokeMethod(timer, "triggered");
    EXPECT_FALSE(item->isVisible());
}

// Children made from the menu, saved with the shown view (through the
// server's view record) and loaded again: each comes back dewarping its kind
// of view at the saved aim, on the same grid right after another view (the
// old tiles still closing under the same guids) and on a fresh grid.
TEST_F(FisheyeMenusTest, MenuMadeChildrenSavedInAViewComeBackAimedAsSaved)
{
    QQuickItem* tile = loadFisheye("Ceiling alone");
    ASSERT_NE(tile, nullptr);
    QObject* menu = openMenu(tile);
    ASSERT_TRUE(chooseRow(menu, "create2Regions"));
    ASSERT_TRUE(waitFor([&] { return childrenOf(tile).size() == 2; }, 10000));
    for (const char* row : {"createPanorama", "createDualPanorama", "createQuad"}) {
        const size_t before = childrenOf(tile).size();
        menu = openMenu(tile);
        ASSERT_TRUE(chooseRow(menu, row)) << row;
        ASSERT_TRUE(waitFor([&] { return childrenOf(tile).size() == before + 1; }, 10000)) << row;
    }
    QMetaObject::invokeMethod(menu, "closeAll");
    // The made children aimed: regions 0 and 1, the quad's presets.
    for (QQuickItem* c : childrenOf(tile)) {
        const int kind = c->property("iFishEyeViewType").toInt();
        ZoltFisheyeDewarper* d = dewarperOf(c);
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(waitFor([&] { return d->isInitialized() && d->dewarped() && d->fisheyeViewType() == kind; }, 10000))
            << kind;
    }
    std::vector<QVector3D> regions;
    for (QQuickItem* c : childrenOf(tile))
        if (c->property("iFishEyeViewType").toInt() == ZoltFisheyeDewarper::VCAM)
            regions.push_back(dewarperOf(c)->getFishEyePTZ(0));
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_NE(regions[0], regions[1]);
    ASSERT_TRUE(waitFor(
        [&] {
            QQuickItem* quad = childOfKind(tile, ZoltFisheyeDewarper::QUADVCAM);
            return quad && dewarperOf(quad)->getFishEyePTZ(2) == QVector3D(60, 60, 5);
        },
        10000));

    // Saved into the shown view, which comes back as the server's view list
    // carries it (its original put back at the end) while another is shown.
    QArdunView* saved = view("Ceiling alone");
    ASSERT_NE(saved, nullptr);
    const auto original = saved->toViewObj();
    struct PutBack {
        QArdunView* view;
        std::shared_ptr<ArdunViewObj> record;
        ~PutBack() { view->updateFromViewObj(record.get()); }
    } putBack{saved, original};
    grid->saveGridToExistingView(saved->viewID());
    QMetaObject::invokeMethod(grid, "loadView", Q_ARG(QVariant, view("Wall alone")->viewID()));
    orvtest::waitFor([&] { return grid->pendingTileCount() == 0; }, 20000); // tiles come a few per turn
    std::string body;
    ASSERT_EQ(ArdunAgentData::UserAddedResource::BuildViewListJson(body, saved->toViewObj()), 0u);
    const std::string notice = R"({"server":{"user_added_resource":{"view":)" + body + "}}}";
    std::shared_ptr<ArdunAgentData::UserAddedResource::View> read;
    ASSERT_EQ(ArdunAgentData::UserAddedResource::ParseViewListNotice(notice.c_str(), read), 0u);
    ASSERT_EQ(read->view_list.size(), 1u);
    saved->updateFromViewObj(read->view_list[0].get());
    ASSERT_EQ(saved->cells().size(), 6);

    // Every fisheye child of the view as its tile shows it once settled.
    auto checkRestored = [&](const char* how) {
        SCOPED_TRACE(how);
        QMetaObject::invokeMethod(grid, "loadView", Q_ARG(QVariant, saved->viewID()));
        orvtest::waitFor([&] { return grid->pendingTileCount() == 0; }, 20000); // tiles come a few per turn
        ASSERT_EQ(grid->getItemCount(), 6);
        int checked = 0;
        for (QArdunLayoutCell* cell : saved->cells()) {
            auto* f = qobject_cast<QArdunFisheyeCell*>(cell);
            if (!f || cell->cellType() != QArdunLayoutCell::Fisheye)
                continue;
            // (a tile removed meanwhile reads as null)
            const QPointer<QQuickItem> child = grid->getVideoItem(cell->guid());
            ASSERT_NE(child, nullptr);
            const int kind = f->fisheyeViewType();
            const int aims = kind == ZoltFisheyeDewarper::QUADVCAM ? 4 : 1;
            auto state = [&] {
                if (!child)
                    return QStringLiteral("tile removed");
                ZoltFisheyeDewarper* d = dewarperOf(child);
                if (!d)
                    return QStringLiteral("no dewarper");
                QString s = QStringLiteral("init %1 dewarped %2 view %3 mount %4 ptz")
                                .arg(d->isInitialized())
                                .arg(d->dewarped())
                                .arg(d->fisheyeViewType())
                                .arg(d->fisheyeMountType());
                for (int i = 0; i < aims; ++i) {
                    const QVector3D p = d->getFishEyePTZ(i);
                    s += QStringLiteral(" (%1,%2,%3)").arg(p.x()).arg(p.y()).arg(p.z());
                }
                return s;
            };
            auto restored = [&] {
                ZoltFisheyeDewarper* d = child ? dewarperOf(child) : nullptr;
                if (!d || !d->isInitialized() || !d->dewarped() || d->fisheyeViewType() != kind ||
                    d->fisheyeMountType() != ZoltFisheyeDewarper::CEILING)
                    return false;
                for (int i = 0; i < aims; ++i) {
                    const auto& want = f->ptzPositions[size_t(i)];
                    const QVector3D p = d->getFishEyePTZ(i);
                    if (std::abs(p.x() - want.pan) > 0.5 || std::abs(p.y() - want.tilt) > 0.5 ||
                        std::abs(p.z() - want.zoom) > 0.5)
                        return false;
                }
                return true;
            };
            EXPECT_TRUE(waitFor(restored, 15000))
                << "view type " << kind << ": " << state().toStdString() << "; saved (" << f->ptzPositions[0].pan
                << "," << f->ptzPositions[0].tilt << "," << f->ptzPositions[0].zoom << ")";
            if (!child)
                continue;
            EXPECT_EQ(child->property("iFishEyeViewType").toInt(), kind);
            EXPECT_TRUE(waitFor([&] { return child->property("surface").value<ZoltVideoSurface*>()->framePresented(); },
                                20000));
            ++checked;
        }
        EXPECT_EQ(checked, 5);
    };
    checkRestored("over the same grid");
    grid->setIsRecycling(false);
    scene.close();
    ASSERT_TRUE(waitFor([] { return ZoltPlayerWenCodec::liveEnginePlayers() == 0; }, 20000));
    openScene();
    checkRestored("on a fresh grid");
}

} // namespace
