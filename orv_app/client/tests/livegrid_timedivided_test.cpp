// The time-divided playback window offscreen over a data service signed in
// to the simulator's demo server, its tiles playing the recordings through
// the media engine: slices of the period per tile count, every tile's picture
// and time, the markers, the active tile, the rights check, the zoom steps
// and the timeline's segment lists from the server's timeline answer and
// relative moves.
#undef QT_WIDGETS_LIB

#include "enginetestsupport.h"
#include "panel_testsupport.h"

#include "videoplayer/zoltplayerwencodec.h"
#include "videoplayer/zoltvideosurface.h"

#include <QLocale>
#include <QTest>

namespace {

using namespace paneltest;

// Held as a raw pointer because its lifetime is set by the environment below: created before the
// first test and deleted after the last one, not during static construction or destruction.
orvtest::ZPlayerEngine* g_media = nullptr;

// Googletest calls SetUp once before the tests and TearDown once after them, so the tests share
// one engine.
class MediaEnvironment : public ::testing::Environment {
public:
    void SetUp() override { g_media = new orvtest::ZPlayerEngine; }
    void TearDown() override
    {
        // Players must be gone before the engine they run on is deleted; the wait ends after ten
        // seconds at the latest, and the short pump lets events still queued be handled first.
        orvtest::waitFor([] { return ZoltPlayerWenCodec::liveEnginePlayers() == 0; }, 10000);
        orvtest::pump(100);
        delete g_media;
        g_media = nullptr;
    }
};
// The initialiser registers the environment before main runs. Googletest takes ownership of the
// object, so nothing here deletes it.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new MediaEnvironment);

// Yesterday 00:00 UTC and a day later: the simulator's cameras have recorded
// continuously for the last 30 days.
const qint64 kFrom = QDateTime::currentSecsSinceEpoch() / 86400 * 86400 - 86400;

// Gives each test a fresh window set to the same camera and the same 24 hours. The window's tiles
// and markers appear once a test calls showWith, so a test can also work on the timeline alone
// while the window is hidden.
class TimeDivided : public ::testing::Test {
protected:
    void SetUp() override
    {
        QQmlComponent component(g_program.engine());
        component.setData("import QtQuick\nimport \"qrc:/\"\nTimeDividedTool {}", QUrl("qrc:/timedivided_test.qml"));
        // The cast gives null both for a component that failed to load and for a root that is not
        // a window; the assertion then prints the component's errors.
        tool.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_TRUE(tool) << component.errorString().toStdString();
        cam = idOf("Lobby");
        ASSERT_FALSE(cam.isEmpty());
        tool->setProperty("channelID", cam);
        // JavaScript dates count milliseconds, kFrom counts seconds, hence the factor of 1000.
        js(QStringLiteral("setDuration(new Date(%1), new Date(%2))").arg(kFrom * 1000).arg((kFrom + 86400) * 1000));
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp has failed, so the window may be null
        // here. Hiding it first makes it drop its tiles before it is destroyed.
        if (tool)
            tool->hide();
        tool.reset();
    }
    // Names such as items, markers and timeControl in the expressions are resolved against the
    // window.
    QVariant js(const QString& e) { return orvtest::evalIn(tool.get(), e); }
    // For items that have to exist: a missing one is recorded as a failure under its name. Where
    // absence is a valid result, the tests call itemInTree themselves.
    QQuickItem* item(const char* name)
    {
        QQuickItem* i = orvtest::itemInTree(tool->contentItem(), QString::fromLatin1(name));
        EXPECT_TRUE(i) << name;
        return i;
    }
    // The count is set before showing, so the tiles are built for it at once. Returns false when
    // the tiles have not appeared within the wait.
    bool showWith(int count)
    {
        tool->setProperty("count", count);
        tool->show();
        return orvtest::waitFor([&] { return js("items.length").toInt() == count; });
    }
    ZoltPlayer* player(int i) { return qobject_cast<ZoltPlayer*>(js(QStringLiteral("items[%1].player").arg(i)).value<QObject*>()); }
    // The surface is searched for among all the descendants of the tile, so its depth inside the
    // tile does not matter.
    ZoltVideoSurface* surface(int i)
    {
        QObject* tile = js(QStringLiteral("items[%1]").arg(i)).value<QObject*>();
        return tile ? tile->findChild<ZoltVideoSurface*>() : nullptr;
    }
    QQuickItem* marker(int i) { return orvtest::itemInTree(tool->contentItem(), QStringLiteral("timeDividedMarker_%1").arg(i)); }
    // The share of the picture's sampled pixels that are not dark.
    static double litShare(const QImage& image)
    {
        // Samples every third pixel of every third row, about a ninth of the picture.
        int lit = 0, n = 0;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3, ++n) {
                const QRgb p = image.pixel(x, y);
                // The brightest channel decides, so a strongly coloured pixel, such as pure blue,
                // counts as lit although its average is low.
                lit += std::max({qRed(p), qGreen(p), qBlue(p)}) > 48;
            }
        // An empty image counts as dark instead of dividing by zero.
        return n ? double(lit) / n : 0;
    }
    std::unique_ptr<QQuickWindow> tool;
    QString cam;
};

TEST_F(TimeDivided, SlicesCoverThePeriodOnePerTile)
{
    EXPECT_EQ(86400, js("timeControl.duration").toInt());
    EXPECT_EQ(86400, js("timeControl.displayRange").toInt());
    // The date is taken in the process's local time zone, while the weekday is spelled in English
    // whatever the system locale is.
    const QDate day = QDateTime::fromSecsSinceEpoch(kFrom).date();
    EXPECT_EQ(QLocale(QLocale::English).dayName(day.dayOfWeek(), QLocale::ShortFormat).toUpper() +
                  day.toString(" dd.MM.yyyy"),
              item("timeDividedDate")->property("text").toString());
    EXPECT_EQ("Average Time-Divided Playback", tool->title());
    // Tile counts with the columns expected for them: six tiles make two rows of three. One window
    // serves all the cases, so each pass also proves that hiding clears the way for the next
    // count.
    const struct {
        int count, cols;
    } cases[] = {{4, 2}, {6, 3}, {9, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        ASSERT_TRUE(showWith(c.count));
        EXPECT_EQ(c.cols, js("cols").toInt());
        // Every count divides the day without a remainder: 21600, 14400 and 9600 seconds.
        const qint64 slice = 86400 / c.count;
        for (int i = 0; i < c.count; ++i) {
            SCOPED_TRACE(i);
            const QString t = QStringLiteral("items[%1].").arg(i);
            EXPECT_EQ(i, js(t + "guid").toInt());
            EXPECT_EQ(cam, js(t + "channelID").toString());
            EXPECT_DOUBLE_EQ(double(kFrom + slice * i) * 1000, js(t + "startTimeMs").toDouble());
            // With four tiles the first slice runs from 0 to 21599 seconds and the last one ends
            // at 86399.
            EXPECT_DOUBLE_EQ(double(kFrom + slice * (i + 1) - 1) * 1000, js(t + "endTimeMs").toDouble())
                << "a slice ends a second before the next begins";
            EXPECT_EQ(i == 0, js(t + "videoActived").toBool());
            EXPECT_DOUBLE_EQ(item("timeDividedGrid")->width() / c.cols, js(t + "width").toDouble());
        }
        EXPECT_EQ(c.count, js("markers.length").toInt());
        EXPECT_TRUE(js("activeVideoItem === items[0] && currentPosMarker === markers[0]").toBool());
        // A click on another tile activates it.
        QQuickItem* tile = orvtest::itemInTree(tool->contentItem(), "playbackItem_1");
        ASSERT_TRUE(tile);
        // The point lies 20 units in from the tile's corner, mapped to window coordinates as the
        // mouse event needs.
        QTest::mouseClick(tool.get(), Qt::LeftButton, {}, tile->mapToScene(QPointF(20, 20)).toPoint());
        EXPECT_TRUE(js("activeVideoItem === items[1] && !items[0].videoActived && items[1].videoActived").toBool());
        tool->hide();
        ASSERT_TRUE(orvtest::waitFor([&] { return js("items.length").toInt() == 0; }));
        // The condition is never true, so this is a plain 50 ms pause with events running, which
        // lets deferred deletions happen before the tree is searched.
        orvtest::waitFor([] { return false; }, 50);
        EXPECT_FALSE(orvtest::itemInTree(tool->contentItem(), "playbackItem_0")) << "tiles destroyed on hiding";
        EXPECT_EQ(0, js("markers.length").toInt());
        EXPECT_TRUE(orvtest::waitFor([] { return ZoltPlayerWenCodec::liveEnginePlayers() == 0; }, 10000))
            << "every tile's engine player released on hiding";
    }
}

// Each tile plays its slice's recording from the slice's start and shows its
// picture; each marker appears once its tile reports a time and stands at it;
// a time chosen on the timeline moves the active tile there.
TEST_F(TimeDivided, EveryTilePlaysItsSliceAndItsMarkerFollows)
{
    constexpr int kTiles = 4;
    constexpr qint64 kSliceMs = 86400 / kTiles * 1000;
    ASSERT_TRUE(showWith(kTiles));
    // A window that is not exposed is not rendered, so no tile could present a frame.
    ASSERT_TRUE(orvtest::waitFor([&] { return tool->isExposed(); }));
    for (int i = 0; i < kTiles; ++i) {
        ASSERT_TRUE(player(i) && surface(i) && marker(i)) << i;
        // A tile may already have reported a time by now, so the hidden marker is checked just for
        // those still at zero.
        if (player(i)->getTimestamp() == 0) {
            EXPECT_FALSE(marker(i)->isVisible()) << "no time reported yet: marker " << i << " hidden";
        }
    }
    // Near the start: the stream begins at the key frame before it.
    const auto nearStart = [](ZoltPlayer* p, qint64 startMs) {
        // Five seconds are allowed before the start for the key frame, thirty after it because
        // playback runs on while the test polls.
        const qint64 t = p->getTimestamp();
        return t >= startMs - 5000 && t <= startMs + 30000;
    };
    for (int i = 0; i < kTiles; ++i) {
        SCOPED_TRACE(i);
        ZoltPlayer* p = player(i);
        const qint64 start = kFrom * 1000 + kSliceMs * i;
        // All the conditions must hold in the same poll: a playing state alone does not prove that
        // a frame was drawn or that the right hour is playing.
        EXPECT_TRUE(orvtest::waitFor([&] {
            return p->streamMode() == ZoltPlayer::Playback && p->playState() == ZoltPlayer::Playing &&
                   surface(i)->framePresented() && nearStart(p, start);
        }, 20000)) << "mode " << p->streamMode() << ", play state " << p->playState() << ", connect state "
                   << p->connectState() << ", presented " << surface(i)->framePresented() << ", "
                   << (p->getTimestamp() - start) << " ms from the slice's start";
        EXPECT_FALSE(p->audioEnabled()) << "the slices play silently";
    }
    // The pictures on screen.
    const QImage shot = tool->grabWindow();
    for (int i = 0; i < kTiles; ++i) {
        ZoltVideoSurface* s = surface(i);
        // The picture's rectangle is moved from surface to scene coordinates and clipped to the
        // grabbed image, so that no pixels from outside the shot enter the share.
        const QRect r = s->mapRectToScene(s->dstRect()).toAlignedRect() & shot.rect();
        ASSERT_FALSE(r.isEmpty()) << i;
        EXPECT_GT(litShare(shot.copy(r)), 0.3) << "tile " << i << " shows a picture";
    }
    // The markers stand at their tiles' times.
    const double width = item("timeDividedSegments")->width();
    for (int i = 0; i < kTiles; ++i) {
        SCOPED_TRACE(i);
        QQuickItem* m = marker(i);
        EXPECT_TRUE(m->isVisible());
        // Position as a fraction of the day: tile 1 at ten seconds into its slice gives 21610 /
        // 86400, about 0.2501.
        const double rel = (player(i)->getTimestamp() / 1000.0 - kFrom) / 86400;
        // 0.001 of the day is 86 seconds, room for the time played since the start.
        EXPECT_NEAR(rel, double(i) / kTiles, 0.001);
        // It is the marker's centre, not its left edge, that stands at the time.
        EXPECT_NEAR(rel * width, m->x() + m->width() / 2, 2.0);
    }
    EXPECT_NEAR(0, js("timeControl.getCurrentVideoPos()").toDouble(), 30) << "the timeline follows the active tile";
    // A time chosen on the timeline seeks the active tile (seconds to ms).
    QQuickItem* tile1 = orvtest::itemInTree(tool->contentItem(), "playbackItem_1");
    ASSERT_TRUE(tile1);
    QTest::mouseClick(tool.get(), Qt::LeftButton, {}, tile1->mapToScene(QPointF(20, 20)).toPoint());
    ASSERT_TRUE(js("activeVideoItem === items[1]").toBool());
    // The whole day is in view, so 0.5 means 43200 seconds. That is one second past the end of
    // tile 1's own slice (21600 to 43199), so the seek is shown not to be confined to the slice.
    js("timeControl.changeVideoTimeByRelativePos(0.5)");
    ZoltPlayer* p1 = player(1);
    const qint64 target = (kFrom + 43200) * 1000;
    EXPECT_TRUE(orvtest::waitFor([&] { return p1->playState() == ZoltPlayer::Playing && nearStart(p1, target); }, 20000))
        << (p1->getTimestamp() - target) << " ms from the chosen time";
    EXPECT_LT(player(0)->getTimestamp(), kFrom * 1000 + kSliceMs) << "the other tiles stay in their slices";
    EXPECT_TRUE(orvtest::waitFor([&] { return std::abs(marker(1)->x() + marker(1)->width() / 2 - width / 2) < 3; }))
        << "its marker moves with it";
}

TEST_F(TimeDivided, ZoomStepsAroundThePosition)
{
    // Hidden: no tile drives the current time.
    const auto at = [&](qint64 pos) { js(QStringLiteral("timeControl.currentVideoTime = new Date(%1)").arg((kFrom + pos) * 1000)); };
    // Start and end of the visible window, in seconds from the start of the period.
    const auto window = [&] { return std::make_pair(js("timeControl.startPos").toInt(), js("timeControl.endPos").toInt()); };
    at(43200);
    js("zoomIn()");
    EXPECT_EQ(std::make_pair(28800, 57600), window()) << "24 h steps to 8 h around the position";
    js("zoomIn()");
    // The next step is 4 h: 43200 less and plus 7200.
    EXPECT_EQ(std::make_pair(36000, 50400), window());
    at(600);
    js("zoomIn()");
    // Centred, the 2 h window would run from -3000 to 4200; it is shifted, not cut, and keeps its
    // length.
    EXPECT_EQ(std::make_pair(0, 7200), window()) << "near the start the window starts at 0";
    at(86000);
    js("zoomIn()");
    // Centred, the 1 h window would run from 84200 to 87800, past the end, so it is shifted back
    // by 1400.
    EXPECT_EQ(std::make_pair(86400 - 3600, 86400), window()) << "near the end it ends at the end";
    // More calls than there are steps left: the surplus ones must leave the window at the smallest
    // step, 180 seconds.
    for (int i = 0; i < 10; ++i)
        js("zoomIn()");
    EXPECT_EQ(180, js("timeControl.displayRange").toInt());
    EXPECT_FALSE(item("timeDividedZoomIn")->isEnabled());
    js("zoomOut()");
    EXPECT_EQ(360, js("timeControl.displayRange").toInt());
    EXPECT_EQ(std::make_pair(86000 - 180, 86000 + 180), window()) << "centred on the position";
    at(43200);
    // 20000 seconds is not one of the steps. Zooming out takes the next longer one, 8 h, and
    // centres it on the position, although the old window did not contain that position.
    js("showWindow(0, 20000); zoomOut()");
    EXPECT_EQ(std::make_pair(43200 - 14400, 43200 + 14400), window());
    js("zoomOut()");
    EXPECT_EQ(std::make_pair(0, 86400), window()) << "a step as long as the period shows it whole";
    EXPECT_FALSE(item("timeDividedZoomOut")->isEnabled());

    // Holding zoom-out for a second shows the whole period.
    ASSERT_TRUE(showWith(4));
    ASSERT_TRUE(orvtest::waitFor([&] { return tool->isExposed(); }));
    // Starts from the smallest step, so a jump to the whole day cannot be mistaken for a single
    // step.
    js("showWindow(1000, 1180)");
    QQuickItem* out = orvtest::itemInTree(tool->contentItem(), "timeDividedZoomOut");
    ASSERT_TRUE(out);
    const QPoint p = out->mapToScene(QPointF(out->width() / 2, out->height() / 2)).toPoint();
    QTest::mousePress(tool.get(), Qt::LeftButton, {}, p);
    // Keeps the button down for 600 ms, short of the full second, with events running so that the
    // hold can be timed.
    orvtest::waitFor([] { return false; }, 600);
    EXPECT_EQ(180, js("timeControl.displayRange").toInt()) << "not yet";
    EXPECT_TRUE(orvtest::waitFor([&] { return js("timeControl.displayRange").toInt() == 86400; }, 2000));
    QTest::mouseRelease(tool.get(), Qt::LeftButton, {}, p);
}

// The timeline's lists as the demo server's timeline answer fills them: the
// camera records 50 minutes of every hour, every sixth hour as an alarm.
TEST_F(TimeDivided, SegmentsAndRelativeMovesOfTheTimeline)
{
    // The answer arrives some time after SetUp has set the period, hence the wait. Alarm hours are
    // 0, 6, 12 and 18, which leaves 20 normal ones.
    ASSERT_TRUE(orvtest::waitFor([&] { return js("timeControl.activeAlarmSegments.length").toInt() == 4; }))
        << js("timeControl.activeAlarmSegments.length").toInt();
    EXPECT_EQ(20, js("timeControl.activeNormalSegments.length").toInt());
    EXPECT_EQ(0, js("timeControl.activeAlarmSegments[0].startPos").toInt());
    // Fifty minutes are 3000 seconds.
    EXPECT_EQ(3000, js("timeControl.activeAlarmSegments[0].endPos").toInt());
    EXPECT_EQ(1, js("timeControl.activeAlarmSegments[0].type").toInt());
    EXPECT_EQ(6 * 3600, js("timeControl.activeAlarmSegments[1].startPos").toInt());
    // Hour 0 is an alarm, so the first normal segment belongs to hour 1 and runs from 3600 to
    // 6600.
    EXPECT_EQ(3600, js("timeControl.activeNormalSegments[0].startPos").toInt());
    EXPECT_EQ(3600 + 3000, js("timeControl.activeNormalSegments[0].endPos").toInt());
    EXPECT_EQ(0, js("timeControl.activeSpareNormalSegments.length").toInt());
    // Spare segments have colours of their own.
    EXPECT_EQ(5, js("segmentColors.length").toInt());
    EXPECT_NE(js("segmentColors[0]").toString(), js("segmentColors[3]").toString());
    EXPECT_NE(js("segmentColors[1]").toString(), js("segmentColors[4]").toString());

    // Relative moves, while hidden: no tile drives the current time, and a
    // pick only asks the active tile to seek.
    QSignalSpy moved(js("timeControl").value<QObject*>(), SIGNAL(videoTimeChangedFromTimeline(qlonglong)));
    js("showWindow(3600, 7200)");
    // The fraction refers to the visible window, not to the day: 3600 + 0.25 * 3600 = 4500.
    js("timeControl.changeVideoTimeByRelativePos(0.25)");
    ASSERT_EQ(1, moved.count());
    EXPECT_EQ(kFrom + 4500, moved.at(0).at(0).toLongLong());
    // Stands in for the tile that would report the new time after a seek.
    js(QStringLiteral("timeControl.currentVideoTime = new Date(%1)").arg((kFrom + 4500) * 1000));
    EXPECT_EQ(900, js("timeControl.getCurrentVideoPos() - 3600").toInt());
    // The way back: (4500 - 3600) / 3600 = 0.25.
    EXPECT_DOUBLE_EQ(0.25, js("markerPos(timeControl.currentVideoTime.getTime() / 1000)").toDouble());
    // Would be second 9000, beyond the window's end at 7200; the signal count has to stay at one.
    js("timeControl.changeVideoTimeByRelativePos(1.5)");
    EXPECT_EQ(1, moved.count()) << "outside the window: nothing";
    // The pixel checks below convert seconds over the whole day, so the whole day must be in view
    // again.
    js("showWindow(0, timeControl.duration)");

    ASSERT_TRUE(showWith(4));
    // The width is zero until the layout has run, and the conversion to pixels depends on it.
    ASSERT_TRUE(orvtest::waitFor([&] { return item("timeDividedSegments")->width() > 0; }));
    const double w = item("timeDividedSegments")->width();
    ASSERT_GT(w, 0);
    // Turns a second of the day into an x coordinate: in a strip 864 wide, second 5000 lies at 50.
    const auto paintedAt = [&](qint64 pos) { return js(QStringLiteral("paintedAt(%1)").arg(w * pos / 86400.0)).toBool(); };
    EXPECT_TRUE(paintedAt(1000)) << "the alarm hour";
    EXPECT_FALSE(paintedAt(3300)) << "the ten minutes without recording";
    // Inside the first normal segment, 3600 to 6600.
    EXPECT_TRUE(paintedAt(5000));
}

} // namespace

int main(int argc, char** argv)
{
    // The last argument is the readiness condition: SetUp looks the camera up by name, which needs
    // the service's data to have arrived.
    return orvtest::runSignedInPanelTests(argc, argv, "livegrid_timedivided_test", "demo", g_program, g_sim,
                                          [] { return ds()->quickDataReady() && !idOf("Lobby").isEmpty(); });
}
