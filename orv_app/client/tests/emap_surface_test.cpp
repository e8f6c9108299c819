// The e-map surface item without OpenGL: source and signals, the camera
// operations and their clamps, projection, unprojection, picking and depth
// scale, zone and marker parsing, and the software scene graph, where no
// framebuffer renderer can be made and the item reports renderInitFailed once.

#include "emap/zoltemapsurface.h"
#include "clienttestsupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The item's signals in the order they came.
struct SignalLog {
    // The lambdas below append through this object's own address, so a copy of the log would stay
    // as it was when copied.
    QStringList names;
    explicit SignalLog(ZoltEmapSurface& s)
    {
        QObject::connect(&s, &ZoltEmapSurface::viewChanged, [this] { names << "viewChanged"; });
        QObject::connect(&s, &ZoltEmapSurface::sourceChanged, [this] { names << "sourceChanged"; });
        QObject::connect(&s, &ZoltEmapSurface::readyChanged, [this] { names << "readyChanged"; });
        QObject::connect(&s, &ZoltEmapSurface::is3DModeChanged, [this] { names << "is3DModeChanged"; });
        QObject::connect(&s, &ZoltEmapSurface::renderInitFailedChanged, [this] { names << "renderInitFailedChanged"; });
    }
};

// gtest builds a new fixture for each test, so no camera, icon or zone state carries over. The
// directory is declared before the surface and is therefore destroyed after it, which keeps the
// image files there for the surface's whole life.
class EmapSurface : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body.
        ASSERT_TRUE(dir.isValid());
        surface.setSize(QSizeF(800, 600));
    }
    // Writes a plain image and returns its path; the suffix of the name picks the file format.
    // Tests depend only on the pixel size. EXPECT is used because ASSERT cannot return from a
    // function that has a result.
    QString image(int w, int h, const QString& name)
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::gray);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(img.save(path));
        return path;
    }
    QTemporaryDir dir;
    ZoltEmapSurface surface;
};

TEST_F(EmapSurface, SourceSizesCameraAndSignals)
{
    SignalLog log(surface);
    // Turns the camera first, so that yaw 0 and pitch 45 after the load show a reset and not just
    // an untouched camera. The rotation's own signals are then dropped from the log.
    surface.rotateView(100, -50);
    log.names.clear();
    const QString wide = image(2000, 1000, "wide.png");
    surface.setSource(wide);
    // Whole lists are compared, so the order and the number of signals both count: readiness is
    // announced before the source, and the view last.
    EXPECT_EQ(log.names, (QStringList{"readyChanged", "sourceChanged", "viewChanged"}));
    EXPECT_TRUE(surface.ready());
    // The longer side of the image becomes 10 units and the other follows the aspect: 2000x1000
    // gives 10 by 5, and the tall 1000x2000 image below gives 5 by 10.
    EXPECT_DOUBLE_EQ(surface.mapWidth(), 10.0);
    EXPECT_DOUBLE_EQ(surface.mapHeight(), 5.0);
    EXPECT_EQ(surface.camera().yaw, 0.0f);
    EXPECT_EQ(surface.camera().pitch, 45.0f);
    EXPECT_NEAR(surface.camera().distance, 7.348f, 0.001f);

    log.names.clear();
    surface.setSource(wide);
    EXPECT_TRUE(log.names.isEmpty()) << "the same source twice emits nothing";

    // Another aspect while ready: no readyChanged.
    surface.setSource(image(1000, 2000, "tall.png"));
    EXPECT_EQ(log.names, (QStringList{"sourceChanged", "viewChanged"}));
    EXPECT_DOUBLE_EQ(surface.mapWidth(), 5.0);
    EXPECT_DOUBLE_EQ(surface.mapHeight(), 10.0);

    log.names.clear();
    surface.setSource(QString());
    EXPECT_EQ(log.names, (QStringList{"readyChanged", "sourceChanged", "viewChanged"}));
    EXPECT_FALSE(surface.ready());
    EXPECT_EQ(surface.mapWidth(), 0.0);
    // With no map there is nothing to compute: both projections answer (-1, -1), and the depth
    // scale is 1, which leaves an overlay's size unchanged.
    EXPECT_EQ(surface.project(0.5, 0.5), QPointF(-1, -1));
    EXPECT_EQ(surface.unproject(400, 300), QPointF(-1, -1));
    EXPECT_EQ(surface.getDepthScale(0.5, 0.5), 1.0);
    surface.syncIcon("a", 0.5, 0.5, 0, false, false);
    EXPECT_EQ(surface.pickIcon(400, 300), QString());
    surface.resetView();
    EXPECT_EQ(surface.camera().distance, 1.0f) << "no image: distance 1";

    orvtest::LogCapture warnings(QtWarningMsg);
    log.names.clear();
    const QString broken = dir.filePath("broken.png");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an image");
    // Closing flushes the buffered bytes, so the load below meets the bad content and not an empty
    // file.
    f.close();
    surface.setSource(broken);
    EXPECT_EQ(warnings.count(QStringLiteral("ZoltEmapSurface::setSource: failed to load '%1'").arg(broken)), 1);
    EXPECT_FALSE(surface.ready());
    // The previous source was empty, so ready was false before the failed load and stays false: no
    // readyChanged, while the new source and the view are still announced.
    EXPECT_EQ(log.names, (QStringList{"sourceChanged", "viewChanged"}));

    log.names.clear();
    surface.setIs3DMode(true);
    surface.setIs3DMode(true);
    EXPECT_EQ(log.names, (QStringList{"is3DModeChanged"}));
}

TEST_F(EmapSurface, CameraOperationsClamp)
{
    surface.setSource(image(2000, 1000, "wide.png"));
    // Created after the load, so that the count of viewChanged below covers the camera calls
    // alone.
    SignalLog log(surface);
    surface.rotateView(0, 1000);
    EXPECT_EQ(surface.camera().pitch, 85.0f);
    surface.rotateView(10, -1000);
    EXPECT_EQ(surface.camera().pitch, 5.0f);
    // Ten pixels give 3 degrees of yaw, or 0.3 degrees a pixel. Yaw still moves in the same call
    // that stops pitch at its lower limit of 5.
    EXPECT_FLOAT_EQ(surface.camera().yaw, 3.0f);
    // The argument multiplies the distance, so a tiny factor runs into the lower limit of 1 and a
    // huge one into the upper limit of 100.
    surface.zoomView(0.0001);
    EXPECT_EQ(surface.camera().distance, 1.0f);
    surface.zoomView(1000000);
    EXPECT_EQ(surface.camera().distance, 100.0f);
    // Two rotations and two zooms, each of which changed the camera even though a clamp cut it
    // short, give one signal apiece.
    EXPECT_EQ(log.names.count("viewChanged"), 4);

    // Dragging right moves the target left along the camera's right vector (+x at yaw 0).
    surface.resetView();
    surface.panView(100, 0);
    EXPECT_LT(surface.camera().target[0], 0.0f);
    // The step is pixels * 0.4 * distance / item height, so a drag covers more ground from farther
    // away. At distance 7.348, 100 pixels move the target by 100 * 0.4 * 7.348 / 600, about 0.49
    // units.
    EXPECT_NEAR(surface.camera().target[0], -100 * 0.4f * surface.camera().distance / 600.0f, 1e-4f);
    EXPECT_NEAR(surface.camera().target[2], 0.0f, 1e-6f);
    surface.resetView();
    EXPECT_EQ(surface.camera().target, (EmapVec3{0, 0, 0}));
    // Icon, zone and marker changes do not move the view.
    log.names.clear();
    surface.syncIcon("a", 0.5, 0.5, 0, false, false);
    surface.syncAiZones({});
    surface.syncHumanMarkers({});
    EXPECT_TRUE(log.names.isEmpty());
}

TEST_F(EmapSurface, ProjectUnprojectRoundTrip)
{
    surface.setSource(image(2000, 1000, "wide.png"));
    // A yaw of about 11 degrees makes map x and y both affect each screen coordinate, so swapped
    // axes or a wrong sign would not cancel out unseen.
    surface.rotateView(37, -10);
    const QPointF points[] = {{0.5, 0.5}, {0.1, 0.2}, {0.9, 0.8}, {0.3, 0.95}};
    for (const QPointF& m : points) {
        const QPointF s = surface.project(m.x(), m.y());
        // Stops at the (-1, -1) answer, which would make the way back meaningless.
        ASSERT_GE(s.x(), 0);
        const QPointF back = surface.unproject(s.x(), s.y());
        // project lifts the point 0.05 above the floor: the ray from the eye
        // through it meets the floor a little beyond the map point.
        EXPECT_NEAR(back.x(), m.x(), 0.02) << m.x() << "," << m.y();
        EXPECT_NEAR(back.y(), m.y(), 0.02) << m.x() << "," << m.y();
        // The lower bound matters as much as the tolerance above: without the lift the round trip
        // would be nearly exact and would still pass the two NEAR checks.
        EXPECT_GT(std::hypot(back.x() - m.x(), back.y() - m.y()), 1e-5) << "the 0.05 height shows";
    }
    // Straight down the middle at yaw 0: the offset is along +z only.
    surface.resetView();
    const QPointF c = surface.project(0.5, 0.5);
    EXPECT_NEAR(c.x(), 400, 1e-3);
    const QPointF cb = surface.unproject(c.x(), c.y());
    EXPECT_NEAR(cb.x(), 0.5, 1e-5);
    // At 45 degrees a ray falling 0.05 also travels 0.05 along the floor. The map is 5 units high,
    // so that is 0.05 / 5 = 0.01 in map terms, and y comes back as 0.49.
    EXPECT_NEAR(cb.y(), 0.5 - 0.05 / 5.0, 1e-4) << "at 45 degrees the floor hit lies 0.05 nearer the camera's far side";
    // Outside the map but on the floor: returned as it is.
    surface.zoomView(5);
    // Zooming out brings floor beside the map into the lower left corner. A negative x shows that
    // the result is not clamped to 0..1.
    const QPointF beside = surface.unproject(0, 599);
    EXPECT_LT(beside.x(), 0.0);
    // A click above the horizon (pitch 5, the top edge 25 degrees up) meets no floor.
    surface.rotateView(0, -1000);
    // The bottom row still finds the floor with this same camera, so the miss at the top comes
    // from the ray's direction.
    EXPECT_NE(surface.unproject(400, 599), QPointF(-1, -1));
    EXPECT_EQ(surface.unproject(400, 0), QPointF(-1, -1));
}

TEST_F(EmapSurface, DepthScale)
{
    surface.setSource(image(1000, 1000, "square.png"));
    // The default camera's target is the map centre: d equals distance there.
    EXPECT_NEAR(surface.getDepthScale(0.5, 0.5), 1.0, 1e-5);
    // Near and far hold for the default yaw of 0 only; seen from the opposite side the two edges
    // would change places.
    EXPECT_GT(surface.getDepthScale(0.5, 1.0), 1.0) << "nearer the camera (+z) overlays grow";
    EXPECT_LT(surface.getDepthScale(0.5, 0.0), 1.0);
}

TEST_F(EmapSurface, PickIcon)
{
    surface.setSource(image(1000, 1000, "square.png"));
    EXPECT_EQ(surface.pickIcon(400, 300), QString()) << "no icons";
    surface.syncIcon("b", 0.5, 0.5, 0, false, false);
    surface.syncIcon("c", 0.8, 0.2, 0, false, false);
    // The click positions come from project, so the test does not depend on how the camera frames
    // the map.
    const QPointF at = surface.project(0.5, 0.5);
    EXPECT_EQ(surface.pickIcon(at.x(), at.y()), "b");
    const QPointF atC = surface.project(0.8, 0.2);
    EXPECT_EQ(surface.pickIcon(atC.x(), atC.y()), "c");
    EXPECT_EQ(surface.pickIcon(5, 5), QString());
    // Two icons on one spot: their cubes are hit at the same distance; the lower id wins.
    surface.syncIcon("a", 0.5, 0.5, 0, false, false);
    // "a" was added last and still wins, so the tie goes by id and not by order of insertion.
    // Removing it uncovers "b" again.
    EXPECT_EQ(surface.pickIcon(at.x(), at.y()), "a");
    surface.removeIcon("a");
    EXPECT_EQ(surface.pickIcon(at.x(), at.y()), "b");
    surface.clearIcons();
    EXPECT_EQ(surface.iconCount(), 0);
    EXPECT_EQ(surface.pickIcon(at.x(), at.y()), QString());
}

TEST_F(EmapSurface, ZoneParsing)
{
    const QVariantMap xy1{{"x", 0.1}, {"y", 0.2}};
    // A number given as text is accepted and converted.
    const QVariantMap xy2{{"x", "0.3"}, {"y", 0.4}};
    // One coordinate that is not a number drops the whole point, though y is valid.
    const QVariantMap bad{{"x", "a"}, {"y", 1}};
    // A list is read as x, y; the third element is ignored.
    const QVariantList pair{0.5, 0.6, 9};
    const QVariantList zones = {
        QVariantMap{},                                                                                   // skipped
        QVariantMap{{"id", "area2"}, {"isArea", true}, {"pos", QVariantList{xy1, xy2}}},                // too few
        QVariantMap{{"id", "line2"}, {"isArea", false}, {"pos", QVariantList{xy1, xy2}}},               // kept
        QVariantMap{{"id", "area3"}, {"isArea", true}, {"lineColor", "#ff0000"},
                    {"pos", QVariantList{xy1, bad, QPointF(0.7, 0.8), pair, QVariantList{1}}}},      // kept, 3 points
        QVariantMap{{"id", "nan"}, {"pos", QVariantList{QPointF(qQNaN(), 0.1), QVariantMap{{"x", 0.1}}, xy1}}}, // 1 point
    };
    // Points are filtered before the minimum is applied, three for an area and two for a line. So
    // area3 keeps three of its five entries and stays, while "nan" is left with one point and
    // goes.
    surface.syncAiZones(zones);
    const QList<EmapZone> got = surface.zones();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].id, "line2");
    EXPECT_FALSE(got[0].isArea);
    // No lineColor was given, so this is the default for lines.
    EXPECT_NEAR(got[0].colour[0], 1.0f, 1e-6f);
    EXPECT_NEAR(got[0].colour[1], 0.651f, 1e-6f);
    EXPECT_NEAR(got[0].colour[2], 0.0f, 1e-6f);
    EXPECT_EQ(got[0].points, (QList<QPointF>{{0.1, 0.2}, {0.3, 0.4}}));
    EXPECT_EQ(got[1].id, "area3");
    EXPECT_EQ(got[1].points, (QList<QPointF>{{0.1, 0.2}, {0.7, 0.8}, {0.5, 0.6}}));
    EXPECT_EQ(got[1].colour, (std::array<float, 4>{1, 0, 0, 1}));

    // A sync replaces the former zones, so one remains and not three. A zone without an id is
    // accepted.
    surface.syncAiZones({QVariantMap{{"isArea", true}, {"pos", QVariantList{xy1, xy2, QPointF(0.9, 0.9)}}}});
    ASSERT_EQ(surface.zones().size(), 1);
    EXPECT_NEAR(surface.zones()[0].colour[1], 0.647f, 1e-6f) << "area default colour";
    EXPECT_NEAR(surface.zones()[0].colour[2], 1.0f, 1e-6f);
    surface.clearAiZones();
    EXPECT_TRUE(surface.zones().isEmpty());
}

TEST_F(EmapSurface, MarkerParsing)
{
    // The empty map and the plain number are skipped. A marker with only some keys is kept: a
    // missing coordinate becomes 0 and a missing opacity 1.
    surface.syncHumanMarkers({QVariantMap{}, QVariantMap{{"baseX", 0.25}, {"baseY", 0.75}, {"opacity", 0.5}},
                              QVariantMap{{"baseY", 0.1}}, QVariant(3)});
    const QList<EmapMarker> m = surface.markers();
    ASSERT_EQ(m.size(), 2);
    EXPECT_EQ(m[0].x, 0.25f);
    EXPECT_EQ(m[0].y, 0.75f);
    EXPECT_EQ(m[0].opacity, 0.5f);
    EXPECT_EQ(m[1].x, 0.0f);
    EXPECT_EQ(m[1].y, 0.1f);
    EXPECT_EQ(m[1].opacity, 1.0f);
    surface.clearHumanMarkers();
    EXPECT_TRUE(surface.markers().isEmpty());
}

// The software scene graph makes no framebuffer renderer: the first frame
// reports the failure, exactly once, and later frames change nothing.
TEST(EmapSurfaceSoftware, ReportsRenderInitFailedOnce)
{
    QQuickWindow window;
    window.resize(320, 240);
    auto* surface = new ZoltEmapSurface(window.contentItem());
    surface->setSize(QSizeF(320, 240));
    int reports = 0;
    // Connected before the window is shown, so the first frame's report cannot be missed.
    QObject::connect(surface, &ZoltEmapSurface::renderInitFailedChanged, [&reports] { ++reports; });
    int frames = 0;
    QObject::connect(&window, &QQuickWindow::afterRendering, [&frames] { ++frames; });
    window.show();
    ASSERT_TRUE(orvtest::waitFor([&] { return reports == 1; }));
    EXPECT_TRUE(surface->renderInitFailed());
    // The wait below needs a frame later than this count; otherwise the final check could pass
    // before anything had been drawn again.
    const int before = frames;
    surface->syncIcon("a", 0.5, 0.5, 0, false, true);
    surface->rotateView(5, 5);
    ASSERT_TRUE(orvtest::waitFor([&] { return frames > before; })) << "the change asked for a frame";
    // Delivers what is still queued, so that a second report would be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, 1);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The graphics API must be chosen before the first window sets up its scene graph.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // gtest has already taken its own flags out of argv. The application object must exist before
    // the tests create items and windows.
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
