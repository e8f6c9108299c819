// A saved 360-degree view on a real tile: the simulator's equirectangular
// camera (its frames carry the panorama flag) dropped on the real
// DynamicGridView.qml in an Xvfb window (OpenGL through Mesa, where the
// projection renderers exist), turned to a view, saved into a view and
// loaded again on a new tile, which takes the projection and the view back.
#undef QT_WIDGETS_LIB

#include "dataservice_testsupport.h"
#include "enginetestsupport.h"
#include "livegrid_testsupport.h"
#include "qmlclienttestsupport.h"

#include "livegrid/livegridhost.h"
#include "livegrid/zoltdynamicgridview.h"
#include "serverobjects/qardunlayoutcell.h"
#include "serverobjects/qardunview.h"
#include "videoplayer/zoltvideosurface.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QVector3D>

#include <memory>

#include <gtest/gtest.h>

namespace {

using namespace livegridtest;
constexpr int kWaitMs = 30000;
using orvtest::idOf;
using orvtest::waitFor;

bool near(const QVector3D& a, const QVector3D& b)
{
    return (a - b).length() < 0.01f;
}

std::string text(const QVector3D& v)
{
    return "(" + std::to_string(v.x()) + ", " + std::to_string(v.y()) + ", " + std::to_string(v.z()) + ")";
}

ZoltVideoSurface* surfaceOf(QQuickItem* tile)
{
    return tile ? tile->property("surface").value<ZoltVideoSurface*>() : nullptr;
}

class View360Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server with OpenGL (run under xvfb-run)";
        ASSERT_TRUE(scene.open(g_program.engine(), "qrc:/livegrid_view360_test.qml"));
        ASSERT_EQ(scene.window->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    }
    void TearDown() override
    {
        scene.close();
        orvtest::pump(50);
    }

    orvtest::GridScene scene;
};

} // namespace

TEST_F(View360Test, SavedViewRestoresItsProjectionAndCameraOnANewTile)
{
    ZoltDynamicGridView* grid = scene.grid;
    QPointer<QQuickItem> tile = orvtest::dropInMiddle(grid, idOf("Panorama"));
    ASSERT_NE(tile, nullptr);
    tile->setProperty("autoSelectStreamEnabled", false);
    ZoltVideoSurface* surface = surfaceOf(tile);
    ASSERT_NE(surface, nullptr);
    ASSERT_TRUE(waitFor([&] { return surface->framePresented(); }, kWaitMs)) << "no picture";
    ASSERT_TRUE(waitFor([&] { return surface->distortionType() == ZoltVideoSurface::EquirectangularDistortion; },
                        kWaitMs));
    // The panorama as it comes: no 360 renderer, the neutral camera.
    EXPECT_FALSE(surface->has360Renderer());
    EXPECT_TRUE(near(surface->cameraParams360(), {0, 0, 90})) << text(surface->cameraParams360());
    EXPECT_FALSE(surface->setCameraParams360({10, 10, 80}));

    // The spherical view, turned: the renderer takes the view on the render
    // thread and reports it.
    surface->setDewarpType(ZoltVideoSurface::Spherical);
    ASSERT_TRUE(waitFor([&] { return surface->has360Renderer(); }, kWaitMs));
    QSignalSpy yaw(surface, &ZoltVideoSurface::yawChanged);
    QSignalSpy zoom(surface, &ZoltVideoSurface::zoomChanged);
    QSignalSpy changed(surface, &ZoltVideoSurface::cameraParams360Changed);
    ASSERT_TRUE(surface->setCameraParams360({40, -20, 60}));
    EXPECT_GE(changed.count(), 1);
    ASSERT_TRUE(waitFor([&] { return near(surface->cameraParams360(), {40, -20, 60}); }, kWaitMs))
        << text(surface->cameraParams360());
    // The camera is reported (after the view refused above, which the
    // renderer started with).
    EXPECT_TRUE(waitFor(
        [&] {
            return !yaw.isEmpty() && yaw.last().at(0).toDouble() == 40.0 && !zoom.isEmpty() &&
                   zoom.last().at(0).toDouble() == 60.0;
        },
        5000));
    // The renderer's own limits hold: the property reads what it shows.
    surface->setProperty("cameraParams360", QVector3D(40, -120, 60));
    EXPECT_TRUE(waitFor([&] { return near(surface->cameraParams360(), {40, -89, 60}); }, kWaitMs))
        << text(surface->cameraParams360());
    ASSERT_TRUE(surface->setCameraParams360({40, -20, 60}));
    ASSERT_TRUE(waitFor([&] { return near(surface->cameraParams360(), {40, -20, 60}); }, kWaitMs));

    // Saved into a new view: the cell keeps the projection and the view.
    const QString viewId = grid->saveGridToNewView(QStringLiteral("Panorama 360"), QString());
    QArdunView* view = LiveGridHost::instance()->view(viewId);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->cells().size(), 1);
    auto* cell = qobject_cast<QArdunCameraCell*>(view->cells().constFirst());
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->dewarpType(), int(ZoltVideoSurface::Spherical));
    EXPECT_NEAR(cell->yaw(), 40, 0.01);
    EXPECT_NEAR(cell->pitch(), -20, 0.01);
    EXPECT_NEAR(cell->fov(), 60, 0.01);
    const QString cellGuid = cell->guid();

    // Loaded again on an empty grid, into a new tile (none is recycled): the
    // tile waits for the 360 picture and the renderer, then sets the view.
    grid->setIsRecycling(false);
    grid->emptyGrid();
    orvtest::deleteRemovedTiles();
    ASSERT_TRUE(waitFor([&] { return tile.isNull(); }, 5000));
    grid->loadGridFromView(viewId, true);
    orvtest::waitFor([&] { return grid->pendingTileCount() == 0; }, 20000); // tiles come a few per turn
    QQuickItem* restored = grid->getVideoItem(cellGuid);
    ASSERT_NE(restored, nullptr);
    ZoltVideoSurface* restoredSurface = surfaceOf(restored);
    ASSERT_NE(restoredSurface, nullptr);
    EXPECT_FALSE(restoredSurface->has360Renderer());
    ASSERT_TRUE(waitFor([&] { return restoredSurface->dewarpType() == ZoltVideoSurface::Spherical; }, kWaitMs))
        << "pending type " << restored->property("pending360DewarpType").toInt();
    EXPECT_EQ(restored->property("pending360DewarpType").toInt(), 0);
    EXPECT_TRUE(waitFor([&] { return near(restoredSurface->cameraParams360(), {40, -20, 60}); }, kWaitMs))
        << text(restoredSurface->cameraParams360());
}

int main(int argc, char** argv)
{
    orvtest::LiveGridProgram run;
    run.name = "livegrid_view360_test";
    run.scenario = std::string(std::getenv("ORV_SOURCE_DIR")) + "/orv_app/client/tests/livegrid_view360.json";
    run.cameras = 1;
    return livegridtest::runTests(argc, argv, run);
}
