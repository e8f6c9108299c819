// The timeline panel on screen: the real main frame in a window under Xvfb,
// drawn through OpenGL (Mesa's software renderer), signed in to the
// simulator, the active tile playing through the media engine; what the
// window shows is read back from screenshots. On the demo server: a click on
// the bar seeks the tile, whose picture then carries the clicked time (the
// frame number the simulator burns into every picture), and the bar's
// colours per recording kind. On the Center (ORV_TIMELINE_SCENARIO=center):
// the primary server failing with its spare taking over turns the primary
// recordings yellow and hatched.
#undef QT_WIDGETS_LIB

#include "timeline_panel_testsupport.h"

#include "dataservice_testsupport.h"
#include "serverobjects/qardunaccessright.h"
#include "videoplayer/zoltvideosurface.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

using namespace timelinepaneltest;

bool onCenter()
{
    return qEnvironmentVariable("ORV_TIMELINE_SCENARIO") == QLatin1String("center");
}

// The frame-number strip the simulator draws along the bottom of a counter
// clip (its media module's layout): cells of a picture's width / 18, black
// margin, white end mark, black separator, 12 bits (most significant first,
// white = 1), black separator, white end mark, black margin; a tenth of the
// picture high. `picture` is where the source picture of `source` pixels
// lies in `shot`. Nothing when the strip does not read.
std::optional<int> readFrameNumber(const QImage& shot, const QRectF& picture, QSize source)
{
    constexpr int kBits = 12, kCells = kBits + 6;
    const int cell = source.width() / kCells;
    const int cellHeight = std::max(8, source.height() / 10);
    const int x0 = (source.width() - cell * kCells) / 2, y0 = source.height() - cellHeight;
    const double sx = picture.width() / source.width(), sy = picture.height() / source.height();
    const auto bit = [&](int i) {
        const QPoint at(int(picture.x() + (x0 + cell * i + cell / 2.0) * sx),
                        int(picture.y() + (y0 + cellHeight / 2.0) * sy));
        if (!shot.rect().contains(at))
            return -1;
        const int v = qGray(shot.pixel(at));
        return v > 160 ? 1 : v < 96 ? 0 : -1;
    };
    const int marks[] = {bit(0), bit(1), bit(2), bit(kCells - 3), bit(kCells - 2), bit(kCells - 1)};
    const int expected[] = {0, 1, 0, 0, 1, 0};
    if (!std::equal(std::begin(marks), std::end(marks), std::begin(expected)))
        return std::nullopt;
    int value = 0;
    for (int i = 0; i < kBits; ++i) {
        const int b = bit(3 + i);
        if (b < 0)
            return std::nullopt;
        value = value * 2 + b;
    }
    return value;
}

// The distance of two times on a circle of `period` ms.
qint64 circularDistance(qint64 a, qint64 b, qint64 period)
{
    const qint64 d = ((a - b) % period + period) % period;
    return std::min(d, period - d);
}

bool offscreen()
{
    return qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen");
}

class PanelOnScreen : public PanelFixture {
protected:
    void SetUp() override
    {
        if (offscreen())
            GTEST_SKIP() << "needs an X server with OpenGL: the program's Xvfb registrations run it";
        PanelFixture::SetUp();
    }
    // The window as it is on screen, in its own pixels.
    QImage screenshot() { return window->grabWindow(); }
    QString colourAt(const QImage& shot, QQuickItem* it, qreal x, qreal y)
    {
        return QColor(shot.pixel((it->mapToScene(QPointF(x, y)) * window->devicePixelRatio()).toPoint())).name();
    }
    // The segments of one of the model's lists, as (startPos, endPos, type).
    struct Seg {
        int start, end, type;
    };
    std::vector<Seg> segments(const char* list)
    {
        std::vector<Seg> out;
        const int n = js(QStringLiteral("timeControl.%1.length").arg(list)).toInt();
        for (int i = 0; i < n; ++i) {
            const QString at = QStringLiteral("timeControl.%1[%2].").arg(list).arg(i);
            out.push_back({js(at + "startPos").toInt(), js(at + "endPos").toInt(), js(at + "type").toInt()});
        }
        return out;
    }
    // Shows yesterday whole and waits for the active channel's recordings.
    void showYesterday()
    {
        js(QStringLiteral("setSelectedDate(new Date(%1))").arg(yesterdayStart() * 1000));
        ASSERT_EQ(86399, js("timeControl.displayRange").toInt());
        ASSERT_TRUE(orvtest::waitFor([&] {
            return js("timeControl.activeNormalSegments.length").toInt() > 0 && !js("timeControl.querying").toBool();
        }, 20000)) << "no recordings of yesterday on the bar";
        orvtest::pump(300);
    }
    // The bar's x of a position in the window (seconds from startTime).
    double barX(QQuickItem* bar, double pos) { return bar->width() * (pos - js("timeControl.startPos").toInt()) / 86399; }
};

// A click on the bar seeks the tile: the picture it then shows carries the
// clicked time. The demo's pictures count their frames from a UTC midnight
// at 10 frames a second in clips of 100, so the frame number read off the
// screen is the shown time within its 10 seconds.
TEST_F(PanelOnScreen, AClickOnTheBarShowsTheClickedTimeInTheTilesPicture)
{
    ASSERT_NO_FATAL_FAILURE(showYesterday());
    QQuickItem* bar = item("timelineBarArea");
    ASSERT_TRUE(bar);
    auto* surface = qobject_cast<ZoltVideoSurface*>(orvtest::itemInTree(tile, "videoSurface"));
    ASSERT_TRUE(surface);
    // 10:20 yesterday, and a few seconds on so the second is not a round one.
    const double x = bar->width() * (10 * 3600 + 20 * 60 + 7) / 86399.0;
    const QPoint at = scenePoint(bar, x, bar->height() / 2);
    const qint64 clicked = js(QStringLiteral("xToMs(%1)").arg(bar->mapFromScene(at).x())).toLongLong();
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, at);
    // The pointer leaves the bar: resting there it opens the bar's tip, whose
    // thumbnail lies over the bottom of the tile's picture, on its frame
    // number.
    QTest::mouseMove(window.get(), QPoint(2, window->height() - 2));
    QQuickItem* tip = item("timelineTip");
    ASSERT_TRUE(tip);
    ASSERT_TRUE(orvtest::waitFor([&] { return !tip->isVisible(); }, 5000)) << "the bar's tip stays open";
    // The player plays there, and the surface shows its pictures.
    ASSERT_TRUE(waitPlayingNear(clicked, 1000));
    ASSERT_TRUE(orvtest::waitFor([&] {
        return surface->hasVideo() && std::abs(surface->timestamp() - clicked) <= 1000 &&
               std::abs(player()->getTimestamp() - surface->timestamp()) <= 500;
    }, 10000)) << "the tile shows " << (surface->timestamp() - clicked) << " ms from the clicked time";
    // The grid scales and moves its cells, animated when its layout changes:
    // the picture's rectangle as the scene has it, the same before and after
    // the screenshot.
    const auto pictureRect = [&] {
        const QRectF scene = surface->mapRectToScene(surface->dstRect());
        return QRectF(scene.topLeft() * window->devicePixelRatio(), scene.size() * window->devicePixelRatio());
    };
    qint64 shownTime = 0;
    QImage shot;
    QRectF picture;
    ASSERT_TRUE(orvtest::waitFor([&] {
        const QRectF before = pictureRect();
        shownTime = surface->timestamp();
        shot = screenshot();
        picture = pictureRect();
        return picture == before && !picture.isEmpty();
    }, 5000)) << "the tile did not keep its place";
    // The frame the surface holds, read whole (its time the same before and
    // after, so not replaced meanwhile): a picture on screen unlike it points
    // at the drawing, a held picture unlike its own time at the decoding. A
    // failure keeps the screenshot.
    QImage held;
    qint64 heldTime = 0;
    for (int i = 0; i < 20; ++i) {
        heldTime = surface->timestamp();
        held = surface->getCurrentImage();
        if (surface->timestamp() == heldTime)
            break;
    }
    const std::optional<int> heldFrame = held.isNull() ? std::nullopt : readFrameNumber(held, held.rect(), held.size());
    const auto state = [&] {
        const QString path = QDir::temp().filePath(
            QStringLiteral("timeline_panel_click_%1.png").arg(QCoreApplication::applicationPid()));
        shot.save(path);
        return QStringLiteral("; at the screenshot the surface reported %1 ms into its 10 s; then it held a frame of "
                              "%2 ms showing %3 ms; screenshot %4")
            .arg(shownTime % 10000)
            .arg(heldTime % 10000)
            .arg(heldFrame ? *heldFrame * 100 : -1)
            .arg(path)
            .toStdString();
    };
    ASSERT_TRUE(heldFrame.has_value()) << "no frame number in the frame the surface holds" << state();
    EXPECT_LE(circularDistance(*heldFrame * 100, heldTime, 10000), 200)
        << "the frame the surface holds carries its own time" << state();
    // The demo's Lobby camera records 640 x 480 pictures.
    const std::optional<int> frame = readFrameNumber(shot, picture, QSize(640, 480));
    ASSERT_TRUE(frame.has_value()) << "no frame number in the tile's picture at " << picture.x() << "," << picture.y()
                                   << " " << picture.width() << "x" << picture.height() << state();
    ASSERT_LT(*frame, 100);
    const qint64 burnt = *frame * 100;
    EXPECT_LE(circularDistance(burnt, clicked, 10000), 1000)
        << "the picture shows " << burnt << " ms into its 10 s, the click asked for " << clicked % 10000 << state();
    EXPECT_LE(circularDistance(burnt, shownTime, 10000), 200)
        << "the picture on screen is the frame the surface reports" << state();
}

// Every recording kind in its colour where the bar paints it, and the parts
// without recordings in the bar's ground.
TEST_F(PanelOnScreen, BarColoursPerRecordingKindAtSampledPixels)
{
    ASSERT_NO_FATAL_FAILURE(showYesterday());
    ASSERT_TRUE(orvtest::waitFor([&] { return js("timeControl.activeAlarmSegments.length").toInt() > 0; }, 15000));
    QQuickItem* bar = item("timelineBar");
    ASSERT_TRUE(bar);
    const QImage shot = screenshot();
    const std::vector<Seg> normal = segments("activeNormalSegments"), alarm = segments("activeAlarmSegments");
    const auto insideAny = [](const std::vector<Seg>& list, double pos, double margin) {
        return std::any_of(list.begin(), list.end(),
                           [&](const Seg& s) { return pos >= s.start - margin && pos <= s.end + margin; });
    };
    // A pixel is about 86 s of the day: samples keep two pixels from any edge.
    const double margin = 2 * 86399 / bar->width();
    const int from = 86400, to = 86400 + 86399;
    int normalSeen = 0, alarmSeen = 0, groundSeen = 0;
    for (int i = 0; i < 240; ++i) {
        const double pos = from + (i + 0.5) * (to - from) / 240.0;
        // The current position's arrow may stand at either end.
        if (barX(bar, pos) < 20 || barX(bar, pos) > bar->width() - 20)
            continue;
        const QString c = colourAt(shot, bar, barX(bar, pos), bar->height() / 2);
        if (insideAny(alarm, pos, -margin) && !insideAny(normal, pos, margin)) {
            EXPECT_EQ("#ff8888", c) << "alarm recording at " << pos;
            ++alarmSeen;
        } else if (insideAny(normal, pos, -margin) && !insideAny(alarm, pos, margin)) {
            EXPECT_EQ("#6da0dc", c) << "regular recording at " << pos;
            ++normalSeen;
        } else if (!insideAny(normal, pos, margin) && !insideAny(alarm, pos, margin)) {
            EXPECT_EQ("#1f2327", c) << "no recording at " << pos;
            ++groundSeen;
        }
    }
    EXPECT_GT(normalSeen, 0);
    EXPECT_GT(alarmSeen + normalSeen, 40) << alarmSeen << " alarm samples";
    SCOPED_TRACE(::testing::Message() << normalSeen << " regular, " << alarmSeen << " alarm, " << groundSeen
                                      << " unrecorded samples");
    // Alarm runs of at least 3 pixels, sampled at their middles.
    int alarmMiddles = 0;
    for (const Seg& s : alarm) {
        if (s.start < from || s.end > to || barX(bar, s.end) - barX(bar, s.start) < 3)
            continue;
        EXPECT_EQ("#ff8888", colourAt(shot, bar, barX(bar, (s.start + s.end) / 2.0), bar->height() / 2))
            << "alarm run " << s.start << ".." << s.end;
        ++alarmMiddles;
    }
    EXPECT_GT(alarmMiddles, 0);
}

// On a Center: the camera's server fails and its spare takes over; the bar
// paints the primary recordings yellow with black slanted bars, and its own
// colours again once the server is back.
TEST_F(PanelOnScreen, CenterPrimaryOfflineWithItsSpareOnlineIsHatchedYellow)
{
    ASSERT_TRUE(ds()->isFederate()) << "a Center session";
    ASSERT_NO_FATAL_FAILURE(showYesterday());
    QQuickItem* bar = item("timelineBar");
    ASSERT_TRUE(bar);
    // The primary runs of yesterday, sampled along the bar's middle row three
    // pixels inside their ends.
    std::vector<int> xs;
    for (const Seg& g : segments("activeNormalSegments")) {
        const double x1 = barX(bar, std::max(g.start, 86400)) + 3, x2 = barX(bar, std::min(g.end, 86400 + 86399)) - 3;
        for (int x = int(std::ceil(x1)); x < x2; ++x)
            xs.push_back(x);
    }
    ASSERT_GT(xs.size(), 300u) << "recordings along most of the day";
    const auto count = [&](const QImage& shot, const char* colour) {
        return int(std::count_if(xs.begin(), xs.end(), [&](int x) {
            return colourAt(shot, bar, x, bar->height() / 2) == QLatin1String(colour);
        }));
    };
    const int width = int(xs.size());
    EXPECT_EQ(width, count(screenshot(), "#6da0dc")) << "the server online: its own colour";

    g_sim->control("POST", "/failover", R"({"active":"rs3","on":true})");
    auto release = qScopeGuard([] { g_sim->control("POST", "/failover", R"({"active":"rs3","on":false})"); });
    ASSERT_TRUE(orvtest::waitFor([&] {
        return !js("timeControl.isActiveChannelServerOnline()").toBool() &&
               js("timeControl.isActiveChannelTookOverAndSpareOnline()").toBool();
    }, 30000)) << "online " << js("timeControl.isActiveChannelServerOnline()").toBool() << ", spare serving "
               << js("timeControl.isActiveChannelTookOverAndSpareOnline()").toBool();
    // The bar follows the server's state.
    int yellow = 0, black = 0;
    ASSERT_TRUE(orvtest::waitFor([&] {
        const QImage shot = screenshot();
        yellow = count(shot, "#f1c40f");
        black = count(shot, "#000000");
        return yellow + black > width * 8 / 10;
    }, 15000)) << yellow << " yellow, " << black << " black of " << width << " px";
    // Bars of 10 px every 15 px across the middle row: two thirds black.
    EXPECT_NEAR(2.0 / 3.0, double(black) / (yellow + black), 0.08) << yellow << " yellow, " << black << " black";

    release.dismiss();
    g_sim->control("POST", "/failover", R"({"active":"rs3","on":false})");
    ASSERT_TRUE(orvtest::waitFor([&] { return js("timeControl.isActiveChannelServerOnline()").toBool(); }, 30000));
    EXPECT_TRUE(orvtest::waitFor([&] { return count(screenshot(), "#6da0dc") == width; }, 15000))
        << "the server back: its own colour again";
}

} // namespace

int main(int argc, char** argv)
{
    if (offscreen()) {
        ::testing::InitGoogleTest(&argc, argv);
        return RUN_ALL_TESTS();
    }
    orvtest::LiveGridProgram run;
    run.name = "timeline_panel_screen_test";
    if (onCenter()) {
        run.scenario = "center";
        run.qtTrustsCa = true;
        run.signIn = false;
        run.beforeSignIn = [] {
            const ::testing::AssertionResult in =
                orvtest::signInDataServiceToCenter(livegridtest::g_sim->httpsPort("center1"), 0);
            if (!in)
                fprintf(stderr, "Center sign-in: %s\n", in.message());
            return bool(in);
        };
    }
    run.ready = [] {
        const QString lobby = idOf("Lobby");
        return ds()->quickDataReady() && !lobby.isEmpty() && ds()->accessright() && ds()->accessright()->getArdunChannelRight(lobby);
    };
    run.notReady = "no Lobby camera or its rights";
    return livegridtest::runTests(argc, argv, run);
}
