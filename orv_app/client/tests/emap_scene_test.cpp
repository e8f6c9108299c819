// The e-map surface item in a real Qt Quick scene on Mesa under a private
// Xvfb (desktop OpenGL, or OpenGL ES with ORV_EMAP_GL=es), its frames read
// back as pixels: the map, models, shadows, the alarm pulse and its frames,
// the field-of-view wedge, zone fills, people markers, the ES texture rule and
// a shader made to fail.

#include "emap/emapscenerenderer.h"
#include "emap/zoltemapsurface.h"
#include "emap_gltestsupport.h"
#include "clienttestsupport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Why the GL cases cannot run, or empty when the display is ready. main() sets it before the tests
// start and SetUp() reads it.
QString g_skip;

// Each part is the float times 255: 0.157 gives 40, 0.161 gives 41 and 0.173 gives 44.
constexpr QRgb kClear = qRgb(40, 41, 44); // the scene's clear colour (0.157, 0.161, 0.173)

// Fixture for one window with one surface. A test calls show() once its overrides are set, changes
// the surface, then polls grab() until the pixels follow, comparing them with a grab taken before
// the change.
class EmapScene : public ::testing::Test {
protected:
    // A skip here keeps the test body from running, but TearDown() still runs, so it has to cope
    // with a window that was never made.
    void SetUp() override
    {
        if (!g_skip.isEmpty())
            GTEST_SKIP() << g_skip.toStdString();
        ASSERT_TRUE(dir.isValid());
    }
    // Also called by hand between two passes of one test, so it must leave the fixture ready for
    // another show(). The overrides are static and would otherwise reach the next test.
    void TearDown() override
    {
        // The surface belongs to the window's item tree, so the pointer is dropped before the
        // window goes.
        surface = nullptr;
        window.reset();
        EmapSceneRenderer::clearOverrides();
    }

    // A window with the item filling it, shown and drawn once.
    void show(const QImage& map)
    {
        window = std::make_unique<QQuickWindow>();
        // Magenta is far from the scene's clear colour, so a pixel the scene left undrawn can be
        // told from its background.
        window->setColor(Qt::magenta);
        window->resize(800, 600);
        surface = new ZoltEmapSurface(window->contentItem());
        surface->setSize(QSizeF(800, 600));
        // Only windows made by show() restart lastFrame; framesStop() depends on this connection.
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, [this] {
            ++frames;
            lastFrame.start();
        });
        setMap(map);
        window->show();
        // ASSERT macros return without a value, so this helper has to stay void.
        ASSERT_TRUE(orvtest::waitFor([this] { return window->isExposed() && frames > 0; }, 15000));
        // Qt's software backend has no OpenGL context, and the scene could not be drawn with it.
        ASSERT_NE(window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    }
    void setMap(const QImage& map)
    {
        // The counter gives each map a new file name (map1.png, map2.png), so a second setMap()
        // hands the surface a different path.
        const QString path = dir.filePath(QStringLiteral("map%1.png").arg(++maps));
        ASSERT_TRUE(map.save(path));
        surface->setSource(path);
    }
    // Grabbing renders the window anew before reading it back, so a waitFor condition that calls
    // this sees the surface's latest state.
    QImage grab() { return window->grabWindow(); }
    static QImage plain(QRgb colour, int w = 1024, int h = 512)
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(colour);
        return img;
    }

    // Where a floor point (y = 0) lands on screen.
    QPoint floorPoint(double bx, double by) const
    {
        // The map is centred on the origin. On a 10 x 5 floor, (0.1, 0.9) becomes x = -4, z = 2.
        const EmapVec4 p{float((bx - 0.5) * surface->mapWidth()), 0.0f, float((by - 0.5) * surface->mapHeight()), 1};
        const EmapVec4 c = emapmath::multiply(emapmath::viewProjection(surface->camera(), 800.0f / 600.0f), p);
        // Dividing by w gives -1 to 1, then pixels. Rows count downwards, so y is flipped: 0.5
        // becomes row 150 of 600. The 800 x 600 must match the window's size.
        return QPoint(int((c[0] / c[3] * 0.5 + 0.5) * 800), int((1 - (c[1] / c[3] * 0.5 + 0.5)) * 600));
    }
    // The surface's own projection, used where a model should appear; floorPoint() is for things
    // lying on the floor itself.
    QPoint lifted(double bx, double by) const { return surface->project(bx, by).toPoint(); }

    // Sum of the three channel differences, 0 to 765, with alpha ignored: (255, 0, 0) against
    // (251, 0, 0) is 4.
    static int distance(QRgb a, QRgb b)
    {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
    }

    // True once no frame came for `quietMs` (bounded).
    bool framesStop(int quietMs = 300)
    {
        // The timer is invalid until the first swap, so a window that has drawn nothing does not
        // count as quiet.
        return orvtest::waitFor([&] { return lastFrame.isValid() && lastFrame.elapsed() >= quietMs; }, 10000);
    }

    QTemporaryDir dir;
    // Owns the surface through the item tree; the raw pointer below does not.
    std::unique_ptr<QQuickWindow> window;
    ZoltEmapSurface* surface = nullptr;
    // Tests save this count and wait for it to pass the saved value, rather than expecting exact
    // numbers.
    int frames = 0;
    int maps = 0;
    QElapsedTimer lastFrame;
};

// A different colour in each quarter shows a mirrored, turned or shifted map, which a plain one
// would hide.
TEST_F(EmapScene, MapLiesAtItsProjectedCorners)
{
    QImage map(1024, 512, QImage::Format_RGB32);
    map.fill(Qt::black);
    const QRgb colours[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};
    // The lower half adds 2 and the right half adds 1: pixel (600, 300) takes index 3, yellow.
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 1024; ++x)
            map.setPixel(x, y, colours[(y >= 256 ? 2 : 0) + (x >= 512 ? 1 : 0)]);
    show(map);
    const QImage img = grab();
    struct Probe {
        double bx, by;
        QRgb want;
    };
    // The floor is lit at 0.75 + 0.25 x 0.94 of the texel.
    const Probe probes[] = {{0.1, 0.1, qRgb(251, 0, 0)}, {0.9, 0.1, qRgb(0, 251, 0)},
                            {0.1, 0.9, qRgb(0, 0, 251)}, {0.9, 0.9, qRgb(251, 251, 0)}};
    for (const Probe& p : probes) {
        const QPoint at = floorPoint(p.bx, p.by);
        // Checked first because reading a pixel outside the image gives no usable colour.
        ASSERT_TRUE(img.rect().contains(at)) << at.x() << "," << at.y();
        EXPECT_LT(distance(img.pixel(at), p.want), 24) << p.bx << "," << p.by << " got " << std::hex << img.pixel(at);
    }
    EXPECT_LT(distance(img.pixel(400, 3), kClear), 6) << "beyond the map: the clear colour";
}

// Both icon types must change their pixel while bare floor stays as it was, so a change of the
// whole picture cannot pass.
TEST_F(EmapScene, ModelsStandAtIconsAndShadowsFallUnderIcons)
{
    show(plain(qRgb(200, 200, 200)));
    const QImage before = grab();
    surface->syncIcon("a", 0.3, 0.5, 0, false, false);
    surface->syncIcon("b", 0.7, 0.5, 0, false, false, "fisheye_camera");
    ASSERT_TRUE(orvtest::waitFor([&] { return distance(grab().pixel(lifted(0.3, 0.5)), before.pixel(lifted(0.3, 0.5))) > 30; }));
    const QImage img = grab();
    EXPECT_GT(distance(img.pixel(lifted(0.7, 0.5)), before.pixel(lifted(0.7, 0.5))), 30) << "the fisheye model";
    EXPECT_LT(distance(img.pixel(floorPoint(0.5, 0.2)), before.pixel(floorPoint(0.5, 0.2))), 4) << "bare floor";
}

TEST_F(EmapScene, ShadowWithoutModel)
{
    // No camera model: an icon has nothing to draw but its shadow.
    EmapSceneRenderer::overrideModelPath("camera", ":/images/glb/absent.glb");
    // Shown after the override is set, so this window's renderer works with the missing path from
    // the start.
    show(plain(qRgb(200, 200, 200)));
    const QImage before = grab();
    surface->syncIcon("a", 0.5, 0.5, 0, false, false, "nothing");
    const QPoint at = floorPoint(0.5, 0.5);
    // The lit floor is about 197, so a 30% shadow takes off about 59, well past the 30 waited for.
    ASSERT_TRUE(orvtest::waitFor([&] { return qRed(grab().pixel(at)) < qRed(before.pixel(at)) - 30; }));
    const QImage img = grab();
    // The disc's centre is 30% black, fading to its rim a few pixels away.
    EXPECT_GE(qRed(img.pixel(at)), qRed(before.pixel(at)) * 0.7 - 3);
    // From a floor of 197 the two bounds accept about 135 to 157; the full 30% gives 138.
    EXPECT_LE(qRed(img.pixel(at)), qRed(before.pixel(at)) * 0.8);
    EXPECT_LT(distance(img.pixel(lifted(0.5, 0.5) + QPoint(0, -25)), before.pixel(lifted(0.5, 0.5) + QPoint(0, -25))), 4)
        << "no model above the shadow";
}

TEST_F(EmapScene, AlarmPulsesWhileInAlarmAndFramesStopAfter)
{
    show(plain(qRgb(60, 60, 60)));
    surface->syncIcon("a", 0.5, 0.5, 0, false, true);
    const QPoint at = lifted(0.5, 0.5);
    // Frames keep coming by themselves, and the model's alpha changes between them.
    const int start = frames;
    // Nothing here asks for a redraw or grabs, so ten more frames can only come from the alarm
    // itself.
    ASSERT_TRUE(orvtest::waitFor([&] { return frames >= start + 10; }, 20000));
    const QRgb first = grab().pixel(at);
    ASSERT_TRUE(orvtest::waitFor([&] { return distance(grab().pixel(at), first) > 20; }, 20000));

    // The same id updates the icon instead of adding a second one.
    surface->syncIcon("a", 0.5, 0.5, 0, false, false);
    ASSERT_TRUE(framesStop()) << "no icon in alarm: no frame unless asked";
    // Read after the frames stopped, so a later rise can only come from the request below.
    const int settled = frames;
    const QRgb still = window->grabWindow().pixel(at);
    // Turning by zero leaves the camera where it was, so the new frame must match the old one
    // exactly.
    surface->rotateView(0, 0); // a request draws one more
    ASSERT_TRUE(orvtest::waitFor([&] { return frames > settled; }));
    ASSERT_TRUE(framesStop());
    EXPECT_EQ(grab().pixel(at), still) << "out of alarm the model is steady";
}

// At rotation 0 the wedge points to larger x on the map, at 90 to larger y. The point on the
// opposite side must stay unchanged.
TEST_F(EmapScene, WedgePointsAlongTheRotation)
{
    struct Case {
        double rotation;
        QPointF ahead, behind; // map offsets
    };
    // A square map makes the floor 10 x 10, so one offset r is the same distance along x and y.
    show(plain(qRgb(128, 128, 128), 1024, 1024));
    const QImage before = grab();
    // 0.35 floor units over a width of 10 is 0.035 of the map.
    const double r = 0.35 / surface->mapWidth(); // half the wedge's radius
    const Case cases[] = {{90, {0, r}, {0, -r}}, {0, {r, 0}, {-r, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        surface->syncIcon("a", 0.5, 0.5, c.rotation, true, false);
        const QPoint ahead = floorPoint(0.5 + c.ahead.x(), 0.5 + c.ahead.y());
        const QPoint behind = floorPoint(0.5 + c.behind.x(), 0.5 + c.behind.y());
        // The wedge's colour (80, 112, 149) tints the grey floor blue ahead of the icon only.
        ASSERT_TRUE(orvtest::waitFor([&] {
            const QRgb p = grab().pixel(ahead);
            // Grey has equal red and blue, while the wedge's differ by 69, so a tint of about 15%
            // already passes 10.
            return qBlue(p) - qRed(p) > 10;
        }));
        const QImage img = grab();
        EXPECT_LT(distance(img.pixel(behind), before.pixel(behind)), 4);
    }
}

// An event model's placement does not turn: an alarm icon drawn with
// "evt_motion" gets no wedge even when highlighted; out of alarm the same
// highlighted camera does.
TEST_F(EmapScene, EventModelInAlarmHasNoWedge)
{
    show(plain(qRgb(128, 128, 128), 1024, 1024));
    const QImage before = grab();
    const double r = 0.35 / surface->mapWidth();
    const QPoint ahead = floorPoint(0.5 + r, 0.5);
    surface->syncIcon("a", 0.5, 0.5, 0, true, true, "camera", "evt_motion");
    const int start = frames;
    // There is no change to wait for, so a few frames are let through to be sure the icon has
    // reached the scene.
    ASSERT_TRUE(orvtest::waitFor([&] { return frames >= start + 3; }));
    EXPECT_LT(distance(grab().pixel(ahead), before.pixel(ahead)), 4);
    // The same point must now turn blue, which proves that the check above looked where a wedge
    // would be.
    surface->syncIcon("a", 0.5, 0.5, 0, true, false, "camera", "evt_motion");
    ASSERT_TRUE(orvtest::waitFor([&] {
        const QRgb p = grab().pixel(ahead);
        return qBlue(p) - qRed(p) > 10;
    }));
}

// A map of another aspect rebuilds the floor at the next synchronisation.
TEST_F(EmapScene, FloorFollowsTheMapAspect)
{
    show(plain(qRgb(250, 250, 250), 1024, 512));
    const QPoint side = floorPoint(0.5, 0.02); // inside a 10 x 5 floor
    // z is (-0.45 - 0.5) x 5 = -4.75: outside the first floor's 2.5 half depth, inside the
    // second's 5. It is worked out before setMap(), since floorPoint() uses the current map
    // height.
    const QPoint beyond = floorPoint(0.5, -0.45); // 10 x 5: beyond its top edge; 10 x 10: on the floor
    QImage img = grab();
    EXPECT_GT(qRed(img.pixel(side)), 200);
    EXPECT_LT(distance(img.pixel(beyond), kClear), 6);
    setMap(plain(qRgb(250, 250, 250), 512, 512));
    // The item knows its new height at once; the drawn floor follows later, hence the wait below.
    ASSERT_DOUBLE_EQ(surface->mapHeight(), 10.0);
    ASSERT_TRUE(orvtest::waitFor([&] { return qRed(grab().pixel(beyond)) > 200; }));
}

TEST_F(EmapScene, AreaZoneFillsAtOneTenth)
{
    show(plain(qRgb(100, 100, 100)));
    const QImage before = grab();
    surface->syncAiZones({QVariantMap{{"id", "z"},
                                      {"isArea", true},
                                      {"lineColor", "#ff0000"},
                                      {"pos", QVariantList{QPointF(0.3, 0.3), QPointF(0.7, 0.3), QPointF(0.5, 0.7)}}}});
    // Close to the triangle's centroid (0.5, 0.433), well away from the outline.
    const QPoint inside = floorPoint(0.5, 0.43);
    ASSERT_TRUE(orvtest::waitFor([&] { return qRed(grab().pixel(inside)) > qRed(before.pixel(inside)) + 5; }));
    const QImage img = grab();
    const QRgb was = before.pixel(inside);
    const QRgb now = img.pixel(inside);
    // 10% red over the floor: red + 0.1 x (255 - red), green and blue x 0.9.
    EXPECT_NEAR(qRed(now), qRed(was) + 0.1 * (255 - qRed(was)), 3);
    // For a floor of about 98, red rises to about 114 and green falls to about 88.
    EXPECT_NEAR(qGreen(now), qGreen(was) * 0.9, 3);
    // The outline at a corner is full red.
    const QPoint edge = floorPoint(0.5, 0.3);
    // This point is the middle of the side at y = 0.3. The fill alone leaves red only about 26
    // above green, so passing 60 needs the outline.
    EXPECT_GT(qRed(img.pixel(edge)) - qGreen(img.pixel(edge)), 60);
    surface->clearAiZones();
    ASSERT_TRUE(orvtest::waitFor([&] { return distance(grab().pixel(inside), was) < 3; }));
}

TEST_F(EmapScene, PeopleMarkersAndAMissingPeopleModel)
{
    for (bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "people model missing" : "people model loaded");
        // Made anew in each pass, so the counts below start from zero.
        orvtest::LogCapture log(QtWarningMsg);
        if (missing)
            EmapSceneRenderer::overrideModelPath("people", ":/images/glb/absent.glb");
        show(plain(qRgb(200, 200, 200)));
        // The markers are a tenth of the people model: come close to see them.
        surface->zoomView(0.0001);
        // The zoom must be drawn before the reference grab, and floorPoint() must be called after
        // it, because both depend on the camera.
        const int zoomed = frames;
        ASSERT_TRUE(orvtest::waitFor([&] { return frames > zoomed; }));
        const QImage before = grab();
        surface->syncHumanMarkers({QVariantMap{{"baseX", 0.5}, {"baseY", 0.5}, {"opacity", 1.0}}});
        const QPoint foot = floorPoint(0.5, 0.5);
        // Looks at 9 x 23 pixels, mostly above the foot point because the marker stands up from
        // it; one changed pixel is enough.
        auto markerSeen = [&] {
            const QImage img = grab();
            for (int dy = -20; dy <= 2; ++dy)
                for (int dx = -4; dx <= 4; ++dx)
                    if (distance(img.pixel(foot + QPoint(dx, dy)), before.pixel(foot + QPoint(dx, dy))) > 30)
                        return true;
            return false;
        };
        if (!missing) {
            ASSERT_TRUE(orvtest::waitFor(markerSeen));
            EXPECT_EQ(log.count("EmapSceneRenderer: failed to load people.glb"), 0);
        } else {
            // Lets one frame pass with the marker set, so its absence is not just a matter of
            // being early.
            const int now = frames;
            ASSERT_TRUE(orvtest::waitFor([&] { return frames > now; }));
            EXPECT_FALSE(markerSeen()) << "no markers without the model";
            EXPECT_EQ(log.count("EmapSceneRenderer: failed to load people.glb"), 1);
        }
        // Ends this pass's window and clears the override. The fixture calls it again at the end,
        // which does no harm.
        TearDown();
    }
}

TEST_F(EmapScene, MapTextureMipmapRule)
{
    // Capturing starts before the window exists, as the message may come with the very first
    // frame.
    orvtest::LogCapture log(QtDebugMsg);
    show(plain(qRgb(90, 90, 90), 1000, 600));
    auto* context = static_cast<QOpenGLContext*>(
        window->rendererInterface()->getResource(window.get(), QSGRendererInterface::OpenGLContextResource));
    ASSERT_NE(context, nullptr);
    const bool es = context->isOpenGLES();
    // Without this check a context of the wrong kind would make the counts below test the wrong
    // rule.
    ASSERT_EQ(es, emaptest::wantES());
    ASSERT_TRUE(orvtest::waitFor([&] { return frames > 1 || log.size() > 0; }));
    const char* npot = "EmapSceneRenderer: NPOT map texture (1000x600) on OpenGL ES — disabling mipmaps";
    EXPECT_EQ(log.count(npot), es ? 1 : 0);
    // 90 x 0.985 is 88.65, so the lit floor should read about 89.
    EXPECT_LT(distance(grab().pixel(floorPoint(0.5, 0.5)), qRgb(89, 89, 89)), 6) << "the NPOT map is drawn";
    setMap(plain(qRgb(90, 90, 90), 1024, 512));
    const int now = frames;
    ASSERT_TRUE(orvtest::waitFor([&] { return frames > now; }));
    // The log still holds the first map's message, so an unchanged count means that the second map
    // added none.
    EXPECT_EQ(log.count("EmapSceneRenderer: NPOT map texture"), es ? 1 : 0) << "a power of two keeps mipmaps";
}

TEST_F(EmapScene, ShaderFailureDrawsNothingAndReportsOnce)
{
    // Set before the window is made, so the renderer compiles this source.
    EmapSceneRenderer::overrideShaderSource("model", "fragment", "void main() { this is not a shader }");
    orvtest::LogCapture log(QtWarningMsg);
    int reports = 0;
    // Built by hand instead of with show(), because the failure signal must be connected before
    // the first frame. framesStop() cannot be used here, as lastFrame is not started.
    window = std::make_unique<QQuickWindow>();
    window->setColor(Qt::magenta);
    window->resize(800, 600);
    surface = new ZoltEmapSurface(window->contentItem());
    surface->setSize(QSizeF(800, 600));
    QObject::connect(surface, &ZoltEmapSurface::renderInitFailedChanged, [&reports] { ++reports; });
    QObject::connect(window.get(), &QQuickWindow::frameSwapped, [this] { ++frames; });
    setMap(plain(qRgb(200, 200, 200)));
    window->show();
    ASSERT_TRUE(orvtest::waitFor([&] { return window->isExposed() && frames > 0; }, 15000));
    // The failure is learnt at the next synchronisation, which a change asks for.
    surface->syncIcon("a", 0.5, 0.5, 0, false, true);
    ASSERT_TRUE(orvtest::waitFor([&] { return reports == 1; }));
    EXPECT_TRUE(surface->renderInitFailed());
    EXPECT_EQ(log.count("EmapSceneRenderer: model fragment shader failed:"), 1);
    EXPECT_EQ(log.count("EmapSceneRenderer: floor vertex shader failed:"), 0);
    EXPECT_EQ(log.count("EmapSceneRenderer: floor fragment shader failed:"), 0);
    // A program whose shader did not compile does not get as far as linking.
    EXPECT_EQ(log.count("shader link failed"), 0);
    EXPECT_EQ(log.count("EmapSceneRenderer: line"), 0) << "the first failure ends the build";
    EXPECT_EQ(log.count("EmapSceneRenderer: shader initialization failed — 3D e-map will not be available"), 1);
    const QRgb centre = grab().pixel(400, 300);
    EXPECT_GT(distance(centre, kClear), 30) << "nothing of the scene is drawn";
    // 197 is the lit grey of the map, so neither the floor nor the background was drawn.
    EXPECT_GT(distance(centre, qRgb(197, 197, 197)), 30);
    const int now = frames;
    surface->rotateView(5, 0);
    surface->syncIcon("b", 0.2, 0.2, 0, false, false);
    ASSERT_TRUE(orvtest::waitFor([&] { return frames > now; }));
    // Delivers anything the last frame posted, so that a second report would be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, 1);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Declared before the application so that the display outlives it.
    orvtest::XvfbDisplay xvfb;
    g_skip = emaptest::startGlDisplay(xvfb);
    // With no X server the offscreen platform still lets the application start, so the cases are
    // reported as skipped instead of the program ending early.
    if (!g_skip.isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // One thread: frames and pixel reads in a fixed order.
    qputenv("QSG_RENDER_LOOP", "basic");
    // Has to be chosen before the first QQuickWindow is made.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
