// The detection overlay: its timeline driven by frame timestamps (pending
// and shown records, durations, the pending cap, the pause request), the
// mosaic-user count of the surface; under Xvfb (Mesa's OpenGL) the boxes,
// labels and progress bars it paints and the mosaic over a real
// ZoltVideoSurface read back from the window; on the software scene graph
// the grey cover of the faces.

#include "ondeviceai/detectoverlay.h"
#include "ondeviceai/overlayvideosource.h"
#include "videoplayer/zoltvideosurface.h"

#include "clienttestsupport.h"
#include "videoplayer_testframes.h"

#include <QGuiApplication>
#include <QMutex>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using orvtest::waitFor;

// A video surface as the overlay reads it: a frame time the test sets, and
// optionally another source whose texture it passes on (or a texture name
// the test forces for one paint).
class FakeSource : public QQuickItem, public OverlayVideoSource {
    Q_OBJECT
public:
    qint64 time = 0;
    int users = 0;
    // Borrowed, not owned: the test keeps it alive for as long as the overlay may paint.
    OverlayVideoSource* texture = nullptr;
    quint32 forcedTextureId = 0;
    void setTime(qint64 t)
    {
        // Stored before the signal goes out, so a slot that asks for the frame time gets the new
        // one.
        time = t;
        emit timestampChanged();
    }
    qint64 overlayFrameTimestamp() const override { return time; }
    int mosaicUsers() const override { return users; }
    // Only stores the number. The overlay has to work out the new count itself from mosaicUsers(),
    // which is what the mosaic test checks.
    void setMosaicUsers(int u) override { users = u; }
    quint32 overlayTextureId() const override
    {
        // A forced name wins over the real texture while the size still comes from that texture.
        // The overlay thus sees a usable size with a name it cannot draw.
        if (forcedTextureId != 0)
            return forcedTextureId;
        return texture ? texture->overlayTextureId() : 0;
    }
    QSize overlayTextureSize() const override { return texture ? texture->overlayTextureSize() : QSize(); }
signals:
    void timestampChanged();
};

namespace {

// Warnings of the code under test (from any thread).
class Warnings {
public:
    Warnings()
    {
        // A message handler is a plain function and cannot capture, so it reaches the object
        // through this pointer. Only one Warnings may exist at a time, and the pointer must be set
        // before the handler is installed.
        s_self = this;
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            // Other messages are swallowed while this object lives, since the previous handler is
            // not called.
            if (type == QtWarningMsg) {
                QMutexLocker lock(&s_self->m_mutex);
                s_self->m_lines << text;
            }
        });
    }
    ~Warnings()
    {
        // The handler goes first, so that no new message finds the pointer already null.
        qInstallMessageHandler(m_previous);
        s_self = nullptr;
    }
    int count(const QString& text) const
    {
        QMutexLocker lock(&m_mutex);
        // Counts lines that contain the text, so a test may give only a part of the message.
        return int(std::count_if(m_lines.begin(), m_lines.end(), [&](const QString& l) { return l.contains(text); }));
    }

private:
    static inline Warnings* s_self = nullptr;
    // Guards the lines, because the scene graph may log from its render thread while a test
    // counts.
    mutable QMutex m_mutex;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

// The start times in the order the overlay holds its records, so a comparison checks the order
// too.
QList<qint64> shownTimes(const DetectOverlay& overlay)
{
    QList<qint64> out;
    for (const auto& r : overlay.shown())
        out << r.time;
    return out;
}

// ---- the timeline, one table of timestamp-driven cases ----

struct Step {
    // One action or check. Rect uses t, duration and obj; End uses t and obj; Time sets the frame
    // time to t and expects the start times in shown; FirstDuration checks the duration of the
    // first shown record.
    enum Op { Rect, Time, End, Shown, FirstDuration } op;
    qint64 t = 0;
    qint64 duration = -1;
    const char* obj = "";
    QList<qint64> shown = {};
};
// A scenario: the frame time it begins at, its steps, and the waits in milliseconds that
// needPauseToSync should ask for, in order. An empty list means that no pause may be requested.
struct TimelineCase {
    const char* name;
    qint64 start;
    std::vector<Step> steps;
    QList<qint64> pauses;
};

Step rect(qint64 t, qint64 d, const char* obj = "") { return {Step::Rect, t, d, obj}; }
Step at(qint64 t, QList<qint64> shown) { return {Step::Time, t, -1, "", shown}; }
Step end(const char* obj, qint64 t) { return {Step::End, t, -1, obj}; }
Step firstDuration(qint64 d) { return {Step::FirstDuration, 0, d}; }

TEST(DetectOverlayTimeline, RecordsFollowTheFrameTimes)
{
    // End times are inclusive: a box at 100 lasting 1000 is still there at 1100 and gone at 1101.
    // The 301 in the second case equals 400 - 100 + 1. A duration of 100 is raised to 500, so the
    // box at 1000 stays until 1500; an explicit end overrides that minimum, and the box at 2000
    // ended at 2050 is gone at 2051. With the clock at 5000, the short box at 3500 is 1500 behind
    // and asks for that pause, while the one at 4000 lasting 3000 runs until 7000 and is shown.
    const TimelineCase cases[] = {
        {"a duration of 0 alone becomes 1000 ms",
         0,
         {rect(100, 0), at(99, {}), at(100, {100}), firstDuration(1000), at(1100, {100}), at(1101, {})},
         {}},
        {"while one is shown and one waits, a new one lasts the gap plus 1 ms",
         0,
         {rect(100, 3000), at(100, {100}), rect(400, 100), rect(300, 5000), at(300, {300}), firstDuration(301),
          at(400, {400})},
         {}},
        {"a box over 1500 ms behind asks for a 1500 ms pause and is not shown",
         5000,
         {rect(3500, 100), at(5001, {})},
         {1500}},
        {"2500 ms behind it is dropped without a pause",
         5000,
         {rect(2500, 100), at(5001, {})},
         {}},
        {"one not over yet though its time has passed goes to the front and shows",
         5000,
         {rect(4000, 3000), at(5001, {4000})},
         {}},
        {"records with the same time are shown together; one 1 ms older joins them",
         0,
         {rect(200, 1000), rect(200, 1000), at(200, {200, 200}), rect(199, 1000), at(201, {200, 200, 199})},
         {}},
        {"one 2 ms older than the newest shown goes at the next advance",
         0,
         {rect(200, 1000), at(200, {200}), rect(198, 1000), at(201, {200})},
         {}},
        {"a newer batch replaces the shown one",
         0,
         {rect(100, 3000), rect(150, 3000), at(120, {100}), at(150, {150})},
         {}},
        {"a 100 ms box stays 500 ms",
         0,
         {rect(1000, 100), at(1000, {1000}), at(1500, {1000}), at(1501, {})},
         {}},
        {"ended 50 ms after its start a shown box goes after 50 ms",
         0,
         {rect(2000, 100, "o1"), at(2000, {2000}), end("o1", 2050), at(2050, {2000}), at(2051, {})},
         {}},
        {"an end fixed while pending holds too; another id changes nothing",
         0,
         {rect(3000, 100, "p"), end("q", 3010), end("p", 3020), at(3000, {3000}), at(3021, {})},
         {}},
    };
    for (const TimelineCase& c : cases) {
        // Names the case in every failure message below, as all cases share the same lines.
        SCOPED_TRACE(c.name);
        // A new overlay and source for each case, so no records carry over.
        DetectOverlay overlay;
        FakeSource source;
        source.time = c.start;
        overlay.setVideoInput(&source);
        source.setTime(c.start);
        overlay.setPlayerTime(c.start);
        // Attached after the start time is in place, so the recorded pauses come from the steps
        // alone.
        QSignalSpy pauses(&overlay, &DetectOverlay::needPauseToSync);
        for (const Step& s : c.steps) {
            switch (s.op) {
            case Step::Rect:
                overlay.setDetectRect(s.t, QRectF(0.1, 0.1, 0.2, 0.2), s.duration, Qt::red, QString::fromLatin1(s.obj));
                break;
            case Step::Time:
                // Only the source changes here; the overlay has to take over its time on its own,
                // which the check of playerTime() proves.
                source.setTime(s.t);
                EXPECT_EQ(overlay.playerTime(), s.t);
                EXPECT_EQ(shownTimes(overlay), s.shown) << "at " << s.t;
                break;
            case Step::End:
                overlay.setDetectEnd(QString::fromLatin1(s.obj), s.t);
                break;
            case Step::FirstDuration:
                // first() must not be called on an empty list. A failure here leaves the whole
                // test, so the remaining cases do not run.
                ASSERT_FALSE(overlay.shown().isEmpty());
                EXPECT_EQ(overlay.shown().first().duration, s.duration);
                break;
            case Step::Shown:
                break;
            }
        }
        // Comparing whole lists checks the number, the order and the length of the waits at once.
        QList<qint64> waits;
        for (const auto& args : pauses)
            waits << args.at(0).toLongLong();
        EXPECT_EQ(waits, c.pauses);
    }
}

TEST(DetectOverlayTimeline, PendingKeepsTheNewestThousandInTimeOrder)
{
    DetectOverlay overlay;
    // Inserted out of order: the pending list stays sorted.
    for (qint64 t : {5000, 3000, 4000})
        overlay.setDetectRect(t, QRectF(0, 0, 0.1, 0.1), 100);
    ASSERT_EQ(overlay.pending().size(), 3);
    EXPECT_EQ(overlay.pending()[0].time, 3000);
    EXPECT_EQ(overlay.pending()[2].time, 5000);
    // Adds 998 records, 10003 to 11000, to the three already there: 1001 in all. The cap of 1000
    // pushes out 3000, so 4000 becomes the first.
    for (int i = 3; i < 1001; ++i)
        overlay.setDetectRect(10000 + i, QRectF(0, 0, 0.1, 0.1), 100);
    EXPECT_EQ(overlay.pending().size(), 1000);
    EXPECT_EQ(overlay.pending().first().time, 4000) << "the 1001st record drops the oldest";
    EXPECT_EQ(overlay.pending().last().time, 11000);
}

TEST(DetectOverlayTimeline, WithoutASurfaceThePlayerTimeIsWritten)
{
    DetectOverlay overlay;
    QSignalSpy changed(&overlay, &DetectOverlay::playerTimeChanged);
    overlay.setDetectRect(100, QRectF(0, 0, 0.1, 0.1), 1000);
    overlay.setPlayerTime(100);
    // Writing the same time again must not signal, hence the count of 1.
    overlay.setPlayerTime(100);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(shownTimes(overlay), QList<qint64>{100});
    // A surface that went leaves the overlay without input: boxes stay.
    auto* source = new FakeSource;
    overlay.setVideoInput(source);
    // Deleted while still attached: the overlay has to notice and forget the pointer, or its next
    // look at the source would read freed memory.
    delete source;
    EXPECT_EQ(overlay.videoInput(), nullptr);
    EXPECT_EQ(shownTimes(overlay), QList<qint64>{100});
}

TEST(DetectOverlayTimeline, BlinkingFollowsTheAlertedBoxesShown)
{
    DetectOverlay overlay;
    // The last three arguments are the label, the progress and the alerted flag. While the box is
    // only pending, its alert must not start the blink timer.
    overlay.setDetectRect(100, QRectF(0, 0, 0.1, 0.1), 200, Qt::red, "o1", "00:03.0", 1.0, true);
    EXPECT_FALSE(overlay.blinkTimerActive());
    overlay.setPlayerTime(100);
    EXPECT_TRUE(overlay.blinking());
    EXPECT_TRUE(overlay.blinkTimerActive());
    // The 200 ms were raised to the minimum of 500, so the box ran until 600 and is over at 700.
    overlay.setPlayerTime(700);
    EXPECT_TRUE(overlay.shown().isEmpty());
    EXPECT_FALSE(overlay.blinkTimerActive()) << "no alerted box shown";
    const struct {
        qint64 clock;
        double opacity;
    } blink[] = {{0, 1.0}, {299, 1.0}, {300, 0.3}, {599, 0.3}, {600, 1.0}, {1250, 1.0}};
    // One blink takes 600 ms, the first 300 at full opacity and the next 300 at 0.3. At 1250 two
    // periods have passed and 50 ms remain, so the box is fully opaque.
    for (const auto& b : blink)
        EXPECT_DOUBLE_EQ(DetectOverlay::blinkOpacity(b.clock), b.opacity) << b.clock;
}

TEST(DetectOverlayColours, ProgressFillColours)
{
    // The colour runs from green through yellow at 0.5 to red at 1, as two separate blends: green
    // is down to 217 at 0.49 and back at 255 at 0.5. Progress above 1 is treated as 1, and an
    // alerted box is red even at 0.25.
    const struct {
        double p;
        bool alerted;
        QColor expected;
    } cases[] = {{0.0, false, QColor(0, 255, 0)},      {0.25, false, QColor(127, 235, 0)},
                 {0.49, false, QColor(249, 217, 0)},   {0.5, false, QColor(255, 255, 0)},
                 {0.75, false, QColor(255, 127, 0)},   {1.0, false, QColor(255, 0, 0)},
                 {1.7, false, QColor(255, 0, 0)},      {0.25, true, QColor(255, 0, 0)}};
    for (const auto& c : cases)
        EXPECT_EQ(DetectOverlay::progressColor(c.p, c.alerted), c.expected) << c.p << " " << c.alerted;
}

TEST(DetectOverlayMosaic, TheSurfaceCountsOverlaysInMosaicMode)
{
    FakeSource source;
    auto overlay = std::make_unique<DetectOverlay>();
    overlay->setVideoInput(&source);
    QSignalSpy mode(overlay.get(), &DetectOverlay::mosaicModeChanged);
    // The second round shows that switching off gives back exactly what switching on took.
    for (int round = 0; round < 2; ++round) {
        overlay->setMosaicMode(true);
        EXPECT_EQ(source.users, 1);
        overlay->setMosaicMode(false);
        EXPECT_EQ(source.users, 0);
    }
    // Two rounds with two changes each.
    EXPECT_EQ(mode.count(), 4);
    overlay->setMosaicMode(false);
    EXPECT_EQ(source.users, 0) << "off when already 0 stays 0";
    // Attaching, detaching and destroying while on count too.
    overlay->setVideoInput(nullptr);
    // Without an input there is no surface to count on; the overlay has to make up for it when one
    // is attached.
    overlay->setMosaicMode(true);
    EXPECT_EQ(source.users, 0);
    overlay->setVideoInput(&source);
    EXPECT_EQ(source.users, 1);
    overlay->setVideoInput(nullptr);
    EXPECT_EQ(source.users, 0);
    overlay->setVideoInput(&source);
    // The surface outlives this overlay, so an overlay destroyed in mosaic mode must take its
    // count back. Otherwise the surface would keep serving a user that no longer exists.
    overlay.reset();
    EXPECT_EQ(source.users, 0);
}

// ---- painted, under Xvfb ----

bool hasOpenGl()
{
    // The X11 platform stands for a usable OpenGL here. On others, such as offscreen, the painted
    // tests skip themselves.
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

int channelDistance(QRgb a, QColor b)
{
    // The largest difference in any one channel; alpha is ignored. (249, 10, 0) against pure red
    // gives 10.
    return std::max({std::abs(qRed(a) - b.red()), std::abs(qGreen(a) - b.green()), std::abs(qBlue(a) - b.blue())});
}

// The closest a pixel within `reach` of (x, y) comes to `colour`.
int nearest(const QImage& shot, int x, int y, QColor colour, int reach = 1)
{
    // The largest distance there can be, which is also the answer when the whole neighbourhood
    // lies outside the image. A reach of 1 looks at 3 x 3 pixels, so a line may lie a pixel off.
    int best = 255;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
            if (shot.valid(x + dx, y + dy))
                best = std::min(best, channelDistance(shot.pixel(x + dx, y + dy), colour));
    return best;
}

class PaintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp() also skips the test body, but TearDown() still runs and meets a null
        // window.
        if (!hasOpenGl())
            GTEST_SKIP() << "needs an X server with OpenGL (run under xvfb-run)";
        window = std::make_unique<QQuickWindow>();
        window->setColor(Qt::black);
        window->resize(200, 100);
        // Belongs to the window's item tree and is deleted with the window; the pointer is not to
        // be freed.
        overlay = new DetectOverlay(window->contentItem());
        overlay->setSize(QSizeF(200, 100));
        overlay->setVideoInput(&source);
        window->show();
        // The window must be on screen before it is grabbed, and showing it takes the event loop
        // some time.
        ASSERT_TRUE(waitFor([this] { return window->isExposed(); }, 10000));
        ASSERT_EQ(window->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    }
    void TearDown() override { window.reset(); }
    // The scene synchronised and drawn now.
    QImage shot() { return window->grabWindow(); }

    // Declared before the window, so it is destroyed after it: the overlay can still reach its
    // source while it goes.
    FakeSource source;
    std::unique_ptr<QQuickWindow> window;
    DetectOverlay* overlay = nullptr;
};

TEST_F(PaintTest, BoxesLabelsAndBarsAreDrawnWhereTheirRecordsSay)
{
    // Box coordinates are fractions of the overlay. On 200 x 100, x is 0.25 * 200 = 50 and y is
    // 0.2 * 100 = 20, with a width of 100 and a height of 40.
    overlay->setDetectRect(1000, QRectF(0.25, 0.2, 0.5, 0.4), 3000, QColor(0, 255, 0));
    source.setTime(1000);
    QImage s = shot();
    // Outline (50, 20)-(150, 60) in green; inside left black.
    EXPECT_LE(nearest(s, 50, 40, Qt::green), 40);
    // The tolerance of 40 leaves room for edges that smoothing blends with the black around them.
    EXPECT_LE(nearest(s, 150, 40, Qt::green), 40);
    EXPECT_LE(nearest(s, 100, 20, Qt::green), 40);
    EXPECT_LE(nearest(s, 100, 60, Qt::green), 40);
    EXPECT_LE(channelDistance(s.pixel(100, 40), Qt::black), 8) << "an outline, not a fill";

    // A progress box: the bar (x 50..150, y 62..68), a quarter filled.
    overlay->setDetectRect(2000, QRectF(0.25, 0.2, 0.5, 0.4), 3000, QColor(0, 255, 0), "o1", "00:01.0", 0.25, false);
    // The newer box replaces the one from 1000, although that one would have lasted until 4000.
    source.setTime(2000);
    s = shot();
    // A quarter of the 100 pixel bar is filled, x 50 to 75, so x = 60 lies in the fill and x = 120
    // beyond it.
    EXPECT_LE(channelDistance(s.pixel(60, 65), DetectOverlay::progressColor(0.25, false)), 12);
    EXPECT_LE(channelDistance(s.pixel(120, 65), QColor(0, 0, 0)), 8) << "the unfilled bar over black";
    EXPECT_EQ(overlay->paintCounts().progressTextures.load(), 1);
}

TEST_F(PaintTest, LabelTexturesAreRebuiltOnlyWhenTheirTextChanges)
{
    const QRectF box(0.1, 0.1, 0.3, 0.3);
    qint64 t = 1000;
    // Five boxes, each 100 ms newer than the last and so replacing it. The text changes once, from
    // Ann to Bob, which makes two label textures for five paints.
    for (const char* name : {"Ann", "Ann", "Ann", "Bob", "Bob"}) {
        overlay->setDetectRect(t, box, 1000, QColor(255, 165, 0), "f", name);
        source.setTime(t);
        // Textures are built while painting, so every step has to be drawn for the counters to
        // mean something.
        shot();
        t += 100;
    }
    EXPECT_EQ(overlay->paintCounts().labelTextures.load(), 2);
    EXPECT_EQ(overlay->paintCounts().boxNodesCreated.load(), 1) << "one box node, reused from frame to frame";
    // The label lies under the box's bottom-left corner, in its colour.
    const QImage s = shot();
    // The box ends at y = (0.1 + 0.3) * 100 = 40 and starts at x = 20, so the search begins just
    // below it. One pixel of the right colour is enough, since the shape of the letters depends on
    // the font.
    bool orange = false;
    for (int y = 41; y < 41 + 20 && !orange; ++y)
        for (int x = 20; x < 60 && !orange; ++x)
            orange = channelDistance(s.pixel(x, y), QColor(255, 165, 0)) < 40;
    EXPECT_TRUE(orange) << "label text under the box";
}

TEST_F(PaintTest, BoxNodesGoToTheSparesAndComeBack)
{
    // Shows n boxes that share one time, and so appear together, in place of the batch before,
    // then paints them.
    auto batch = [&](qint64 t, int n) {
        for (int i = 0; i < n; ++i)
            overlay->setDetectRect(t, QRectF(0.1 * i, 0.1, 0.05, 0.05), 1000);
        source.setTime(t);
        shot();
        EXPECT_EQ(overlay->shown().size(), n);
    };
    batch(1000, 3);
    batch(1100, 1);
    batch(1200, 3);
    // The second batch needs one node and sets two aside; the third takes them back, so three were
    // ever created.
    EXPECT_EQ(overlay->paintCounts().boxNodesCreated.load(), 3);
    // Mosaic mode drops every child; back in box mode nodes come from the spares.
    overlay->setMosaicMode(true);
    // The switch reaches the scene graph only when a frame is drawn. Without this shot, going on
    // and off again would leave the nodes untouched.
    shot();
    overlay->setMosaicMode(false);
    batch(1300, 2);
    // The 3 from before plus 2 new ones.
    EXPECT_EQ(overlay->paintCounts().boxNodesCreated.load(), 5) << "the switch deleted the nodes: new ones";
}

// ---- the mosaic over a real surface ----

// A BGR32 frame whose texels are all distinct: red = 3x, green = 6y.
videotest::TestSample* gradientFrame(int width, int height)
{
    // The caller takes ownership of the returned sample.
    auto* sample = new videotest::TestSample(2, width, height);
    // Four bytes for each texel, all 255 at first; the loop overwrites three of them and leaves
    // the fourth.
    sample->planes[0].assign(size_t(width) * height * 4, 255);
    sample->strides[0] = width * 4;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &sample->planes[0][(size_t(y) * width + x) * 4];
            // The bytes lie in the order blue, green, red. At 72 x 40 the largest values are 3 *
            // 71 = 213 and 6 * 39 = 234, so nothing wraps past 255 and the colours stay distinct.
            p[0] = 0, p[1] = uint8_t(6 * y), p[2] = uint8_t(3 * x);
        }
    sample->attach();
    return sample;
}

class MosaicTest : public ::testing::Test {
protected:
    // Each texel covers 4 x 4 window pixels and a block 64 x 64. The size is deliberately no
    // multiple of 16, so the last column and the last row hold only half blocks.
    static constexpr int kW = 72, kH = 40, kScale = 4; // 4.5 x 2.5 blocks of 16 texels
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server with OpenGL (run under xvfb-run)";
        window = std::make_unique<QQuickWindow>();
        window->setColor(Qt::black);
        window->resize(kW * kScale, kH * kScale);
        surface = new ZoltVideoSurface(window->contentItem());
        surface->setSize(QSizeF(kW * kScale, kH * kScale));
        // Created after the surface, so as the later sibling it is drawn on top of the video.
        overlay = new DetectOverlay(window->contentItem());
        overlay->setSize(surface->size());
        window->show();
        ASSERT_TRUE(waitFor([this] { return window->isExposed(); }, 10000));
        frame.reset(gradientFrame(kW, kH));
        // Set up before the upload, so the signal cannot be missed.
        QSignalSpy uploaded(surface, &ZoltVideoSurface::textureUploaded);
        ASSERT_TRUE(surface->uploadSample(frame.get()));
        // Waits for the frame to be presented as well, or the first shot could show an empty
        // window.
        ASSERT_TRUE(waitFor([&] { return uploaded.count() > 0 && surface->framePresented(); }, 10000));
    }
    void TearDown() override
    {
        // Null when SetUp() skipped. The fixture owns the frame, so the surface has to let go of
        // it before the window and then the frame are destroyed.
        if (surface) {
            surface->uploadSample(nullptr);
            surface->releaseMediaSample();
        }
        window.reset();
    }
    QImage shot()
    {
        // Marks both items as changed, so the grab paints them again even when no property was
        // touched.
        surface->update();
        overlay->update();
        return window->grabWindow();
    }
    // Every window pixel of texel block (bx, by) within 2 of one colour.
    bool blockUniform(const QImage& s, int bx, int by, QRgb* colour = nullptr) const
    {
        // Block 1 starts at window pixel 64. The end is cut at the image edge: block 4 would reach
        // 320 but stops at 288.
        const int x0 = bx * 16 * kScale, y0 = by * 16 * kScale;
        const int x1 = std::min(x0 + 16 * kScale, s.width()), y1 = std::min(y0 + 16 * kScale, s.height());
        const QRgb c = s.pixel(x0, y0);
        if (colour)
            *colour = c;
        // Steps of 3 pixels are smaller than the 4 pixels of a texel, so no texel of the block is
        // passed over.
        for (int y = y0; y < y1; y += 3)
            for (int x = x0; x < x1; x += 3)
                if (channelDistance(s.pixel(x, y), QColor(c)) > 2)
                    return false;
        return true;
    }

    std::unique_ptr<QQuickWindow> window;
    ZoltVideoSurface* surface = nullptr;
    DetectOverlay* overlay = nullptr;
    std::unique_ptr<videotest::TestSample> frame;
};

TEST_F(MosaicTest, TheWholePictureInSixteenTexelBlocks)
{
    ASSERT_EQ(window->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    // The reference picture, taken while the overlay has no input and nothing to show.
    const QImage plain = shot();
    overlay->setVideoInput(surface);
    overlay->setMosaicMode(true);
    EXPECT_EQ(surface->mosaicUsers(), 1);
    // Mosaic on, no rectangles: the video untouched.
    EXPECT_EQ(shot(), plain);

    overlay->setMosaicRects({QRectF(0, 0, 1, 1)});
    const QImage mosaic = shot();
    ASSERT_NE(mosaic, plain);
    QRgb previous = 0;
    // Three rows and five columns, which includes the half blocks at the right and bottom edges.
    for (int by = 0; by < 3; ++by)
        for (int bx = 0; bx < 5; ++bx) {
            QRgb c = 0;
            EXPECT_TRUE(blockUniform(mosaic, bx, by, &c)) << "block " << bx << "," << by;
            // Uniform blocks alone would also pass on a picture of a single colour; a difference
            // from the left neighbour rules that out.
            if (bx > 0) {
                EXPECT_NE(c, previous) << "block " << bx << "," << by << " differs from its left neighbour";
            }
            previous = c;
        }
    // An inner block shows its centre: red about 3 * 24, green about 6 * 8.
    const QRgb inner = mosaic.pixel(1 * 64 + 5, 5);
    // Block 1 covers texels 16 to 31 and its centre falls between 23 and 24, hence 23.5. The
    // tolerance of 4 accepts either neighbour, 69 or 72, as well as their mean of 70.5.
    EXPECT_NEAR(qRed(inner), 3 * 23.5, 4);
    EXPECT_NEAR(qGreen(inner), 6 * 7.5, 4);
    // The right column's centre lies past the last texel: the edge texel, clamped.
    const QRgb edge = mosaic.pixel(kW * kScale - 2, 5);
    // Block 4 starts at texel 64, so its centre would be 72, while the last texel is 71: red is 3
    // * 71 = 213.
    EXPECT_NEAR(qRed(edge), 3 * (kW - 1), 4);
    const QRgb bottom = mosaic.pixel(5, kH * kScale - 2);
    // The same downwards: block row 2 has its centre at 40, the last row is 39, and green is 6 *
    // 39 = 234.
    EXPECT_NEAR(qGreen(bottom), 6 * (kH - 1), 4);

    // Part of the picture: outside the rectangle the video is as it was.
    overlay->setMosaicRects({QRectF(0.5, 0.5, 0.5, 0.5)});
    const QImage part = shot();
    // The rectangle covers the bottom-right quarter of the window, so the top-left quarter must
    // match the reference pixel for pixel.
    EXPECT_EQ(part.copy(0, 0, kW * kScale / 2, kH * kScale / 2), plain.copy(0, 0, kW * kScale / 2, kH * kScale / 2));
    EXPECT_NE(part.copy(kW * kScale / 2, kH * kScale / 2, kW * kScale / 2, kH * kScale / 2),
              plain.copy(kW * kScale / 2, kH * kScale / 2, kW * kScale / 2, kH * kScale / 2));

    overlay->setMosaicMode(false);
    EXPECT_EQ(surface->mosaicUsers(), 0);
    EXPECT_EQ(shot(), plain) << "box mode with nothing shown draws nothing";
}

TEST_F(MosaicTest, AStaleTextureIsSkippedOnceThenTheNewOneIsUsed)
{
    ASSERT_EQ(window->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    // Stands between overlay and surface, so the test can hand over a wrong texture name for a
    // single paint.
    FakeSource source;
    source.texture = surface;
    overlay->setVideoInput(&source);
    overlay->setMosaicMode(true);
    overlay->setMosaicRects({QRectF(0, 0, 1, 1)});
    // Mosaic mode is already on, so the untouched video is taken with the overlay hidden.
    const QImage plainShot = [&] {
        overlay->setVisible(false);
        QImage s = shot();
        overlay->setVisible(true);
        return s;
    }();
    // Installed after the reference shot, so only messages from the paints below are counted.
    Warnings warnings;
    // A name no texture of the context has (the surface made a new one).
    source.forcedTextureId = 0x7fff0001u;
    EXPECT_EQ(shot(), plainShot) << "nothing drawn with the stale name";
    // The number is 0x7fff0001 in decimal.
    EXPECT_EQ(warnings.count(QStringLiteral("MosaicRenderNode: stale video texture id 2147418113, skip")), 1);
    // Back to the surface's own texture. The skipped paint must leave nothing behind that stops
    // the overlay from using it.
    source.forcedTextureId = 0;
    const QImage s = shot();
    EXPECT_NE(s, plainShot);
    EXPECT_TRUE(blockUniform(s, 1, 1));
    EXPECT_EQ(warnings.count(QStringLiteral("stale video texture")), 1);
    // The source is a local and dies at the end of this test, while the overlay lives on until
    // TearDown().
    overlay->setVideoInput(nullptr);
}

// The software scene graph has no texture to sample: each face is covered by
// an opaque grey rectangle, logged once. (Run with QT_QUICK_BACKEND=software.)
TEST(SoftwareMosaic, FacesAreCoveredInGrey)
{
    QQuickWindow window;
    window.setColor(Qt::blue);
    window.resize(200, 100);
    auto* overlay = new DetectOverlay(window.contentItem());
    overlay->setSize(QSizeF(200, 100));
    window.show();
    ASSERT_TRUE(waitFor([&] { return window.isExposed(); }, 10000));
    // The scene graph in use is known only once the window is up, so the check cannot come
    // earlier.
    if (window.rendererInterface()->graphicsApi() != QSGRendererInterface::Software)
        GTEST_SKIP() << "runs on the software scene graph (QT_QUICK_BACKEND=software)";
    Warnings warnings;
    overlay->setMosaicMode(true);
    // On 200 x 100 the faces cover (20, 20) to (80, 60) and (120, 10) to (160, 30). The first two
    // probes below lie inside one each, the third outside both.
    overlay->setMosaicRects({QRectF(0.1, 0.2, 0.3, 0.4), QRectF(0.6, 0.1, 0.2, 0.2)});
    QImage s = window.grabWindow();
    EXPECT_LE(channelDistance(s.pixel(50, 40), QColor(128, 128, 128)), 2);
    EXPECT_LE(channelDistance(s.pixel(140, 15), QColor(128, 128, 128)), 2);
    EXPECT_LE(channelDistance(s.pixel(100, 80), Qt::blue), 2) << "outside the faces";
    // Now only (100, 50) to (140, 70) is covered, so (50, 40) must show the blue window again.
    overlay->setMosaicRects({QRectF(0.5, 0.5, 0.2, 0.2)});
    s = window.grabWindow();
    EXPECT_LE(channelDistance(s.pixel(50, 40), Qt::blue), 2) << "the old cover went";
    EXPECT_LE(channelDistance(s.pixel(120, 60), QColor(128, 128, 128)), 2);
    // Three faces over two paints, but a single line in the log.
    EXPECT_EQ(warnings.count(QStringLiteral("MosaicRenderNode: no OpenGL texture; covering faces")), 1);
}

} // namespace

int main(int argc, char** argv)
{
    // Windows need a QGuiApplication, and it must exist before any test runs. The platform and the
    // scene graph backend in force decide which of the painted tests run and which skip
    // themselves; the timeline, colour and counting tests open no window.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "detectoverlay_test.moc"
