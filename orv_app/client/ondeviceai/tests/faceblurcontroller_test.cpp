// The live face blur controller: held-face merging, the tick on an injected
// clock with the grab timer stopped (ticks driven by the test), switching
// off with a detection in flight, the threshold, and the whole road on the
// real detector over messi5.jpg with the controller's own timer.

#include "ondeviceai/livefaceblurcontroller.h"
#include "ondeviceai/cascadefacedetector.h"
#include "ondeviceai/qfacedetector.h"
#include "clienttestsupport.h"

#include <QGuiApplication>
#include <QFile>
#include <QQuickItem>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using orvtest::waitFor;
using Held = LiveFaceBlurController::HeldFace;

// A video surface as the controller reads it.
class FakeSurface : public QQuickItem {
    Q_OBJECT
public:
    // Null until a test sets it, which is how a test plays a player that has no picture yet.
    QImage frame;
    // Counts each call, also those that return a null frame, so a test can tell a tick that
    // stopped before the grab from one that stopped after it.
    int grabs = 0;
    // Q_INVOKABLE makes the method callable by name through the meta-object, without the caller
    // knowing this class.
    Q_INVOKABLE QImage getCurrentImage()
    {
        ++grabs;
        return frame;
    }
};

namespace {

// Faces the test sets, behind a gate the test may close.
struct Script {
    // Guards `open` and `faces`. The two atomics are read by the tests without it.
    std::mutex mutex;
    std::condition_variable cv;
    bool open = true;
    QList<QRectF> faces;
    std::atomic<int> calls{0};
    // -1 means that no detection has started yet.
    std::atomic<float> threshold{-1};
    // Changing the flag under the mutex that the waiting detect() holds when it checks its
    // predicate means the wake-up cannot be lost between check and wait.
    void setOpen(bool o)
    {
        std::lock_guard lock(mutex);
        open = o;
        cv.notify_all();
    }
    void setFaces(QList<QRectF> f)
    {
        std::lock_guard lock(mutex);
        faces = std::move(f);
    }
};

// Shares ownership of the script, so a detection still running can reach the gate and the faces
// whatever happens to the fixture's own pointer.
class ScriptedBackend : public IFaceDetector {
public:
    explicit ScriptedBackend(std::shared_ptr<Script> s) : m_s(std::move(s)) {}
    QString name() const override { return QStringLiteral("scripted"); }
    bool init() override { return true; }
    QList<DetectedFace> detect(const QImage&, float threshold) override
    {
        // Stored before the gate, so the value can be read even while the detection is held.
        m_s->threshold = threshold;
        std::unique_lock lock(m_s->mutex);
        m_s->cv.wait(lock, [&] { return m_s->open; });
        QList<DetectedFace> out;
        for (const QRectF& r : m_s->faces) {
            DetectedFace f;
            f.rect = r;
            f.score = 0.9f;
            out << f;
        }
        // Counted only past the gate: a detection still blocked does not show in `calls`.
        ++m_s->calls;
        return out;
    }

private:
    std::shared_ptr<Script> m_s;
};

// Compares with a tolerance, because the normalised coordinates come from floating-point
// divisions.
bool same(const QRectF& a, const QRectF& b)
{
    return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9 && std::abs(a.width() - b.width()) < 1e-9 &&
           std::abs(a.height() - b.height()) < 1e-9;
}

class FaceBlurTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to be in place before the first setEnabled(true), since that call creates the
        // detector. The lambda holds its own reference to the script.
        QFaceDetector::setBackendFactory([s = script] { return std::make_unique<ScriptedBackend>(s); });
        surface.frame = QImage(200, 100, QImage::Format_RGB32);
        surface.frame.fill(Qt::gray);
        ctrl.setClock([this] { return clock; });
        QObject::connect(&ctrl, &LiveFaceBlurController::facesDetected,
                         [this](const QList<QRectF>& r) { reports << r; });
    }
    void TearDown() override
    {
        // A detection left waiting at the gate would never finish, so it is opened before the
        // controller is destroyed.
        script->setOpen(true);
        // The factory is static and outlives the fixture; clearing it gives the real-detector test
        // the default backend.
        QFaceDetector::setBackendFactory({});
    }
    QTimer* timer() { return ctrl.findChild<QTimer*>(QStringLiteral("grabTimer")); }
    // Enables with the timer stopped: the test ticks.
    void enableManual()
    {
        // No event loop runs between these two calls, so the started timer cannot fire before it
        // is stopped.
        ctrl.setEnabled(true);
        timer()->stop();
    }
    // Runs the slot on this thread before returning. It is found by name at run time, so renaming
    // it in the controller would still compile here.
    void tick() { QMetaObject::invokeMethod(&ctrl, "grabAndDetect", Qt::DirectConnection); }
    // One tick and its result.
    void tickAndWait()
    {
        // Taken before the tick, so a report delivered during the tick itself also counts. An
        // empty report ends the wait too.
        const qsizetype before = reports.size();
        tick();
        ASSERT_TRUE(waitFor([&] { return reports.size() > before; }));
    }

    std::shared_ptr<Script> script = std::make_shared<Script>();
    // Declared before the controller, so it is destroyed after it.
    FakeSurface surface;
    LiveFaceBlurController ctrl;
    // Milliseconds, moved only by the tests: held faces age by exactly what a test adds.
    qint64 clock = 1000;
    QList<QList<QRectF>> reports;
};

} // namespace

TEST(HeldFaces, MergeTable)
{
    // With height 1 the area equals the width, so the union is 26 less the overlap: 26 - 6 = 20
    // gives 0.3, 26 - 7 = 19 gives about 0.37.
    const QRectF a(0, 0, 13, 1);
    const QRectF a3(7, 0, 13, 1); // 6 / 20: IoU 0.3 exactly with a
    const QRectF a4(6, 0, 13, 1); // 7 / 19 with a
    const QRectF b(50, 50, 10, 10);
    struct Case {
        const char* what;
        QList<Held> held;
        QList<QRectF> fresh;
        qint64 now;
        QList<QRectF> expected;
    };
    // Pins both limits and the order: fresh faces come first, then the surviving held ones in
    // their old order. Two empty rectangles have a union of 0 and so no usable ratio; both are
    // kept.
    const Case cases[] = {
        {"fresh only", {}, {a, b}, 100, {a, b}},
        {"held 799 ms kept after the fresh ones", {{a, 0}}, {b}, 799, {b, a}},
        {"held 800 ms dropped", {{a, 0}}, {b}, 800, {b}},
        {"IoU 0.3 exactly: both", {{a, 0}}, {a3}, 100, {a3, a}},
        {"IoU above 0.3: replaced", {{a, 0}}, {a4}, 100, {a4}},
        {"nothing fresh: held stays", {{a, 0}, {b, 50}}, {}, 500, {a, b}},
        {"empty rectangles never match", {{QRectF(), 0}}, {QRectF()}, 10, {QRectF(), QRectF()}},
    };
    for (const Case& c : cases) {
        const QList<Held> got = LiveFaceBlurController::mergeHeldFaces(c.held, c.fresh, c.now);
        // Stops the test on a size mismatch, as the loop below indexes both lists by the same i.
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (qsizetype i = 0; i < got.size(); ++i)
            EXPECT_TRUE(same(got[i].rect, c.expected[i])) << c.what << " #" << i;
    }
    // A carried face keeps its old time; a fresh one is stamped now.
    const QList<Held> got = LiveFaceBlurController::mergeHeldFaces({{a, 40}}, {b}, 300);
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].seen, 300);
    // Were the old time refreshed on each merge, a missed face would be renewed for ever and never
    // expire.
    EXPECT_EQ(got[1].seen, 40);
}

TEST_F(FaceBlurTest, SwitchingAndHighLatency)
{
    EXPECT_FALSE(ctrl.enabled());
    EXPECT_FALSE(ctrl.property("highLatencyMode").toBool());
    EXPECT_EQ(ctrl.detector(), nullptr);
    int latency = 0;
    QObject::connect(&ctrl, &LiveFaceBlurController::highLatencyModeChanged, [&] { ++latency; });
    orvtest::LogCapture log;
    ctrl.setEnabled(true);
    EXPECT_TRUE(ctrl.property("highLatencyMode").toBool());
    ASSERT_NE(ctrl.detector(), nullptr);
    EXPECT_EQ(ctrl.detector()->parent(), &ctrl);
    EXPECT_TRUE(timer()->isActive());
    EXPECT_EQ(timer()->interval(), 100);
    EXPECT_EQ(log.count("[LiveFaceBlur] detection started, threshold: 0.2"), 1);
    QFaceDetector* first = ctrl.detector();
    ctrl.setEnabled(true);
    ctrl.setEnabled(false);
    EXPECT_FALSE(timer()->isActive());
    EXPECT_FALSE(ctrl.property("highLatencyMode").toBool());
    ctrl.setEnabled(true);
    EXPECT_EQ(ctrl.detector(), first); // kept
    // On, off and on again; the repeated setEnabled(true) signals nothing.
    EXPECT_EQ(latency, 3);
    // The one report is the empty one sent by switching off, which clears the covered areas.
    // Switching on sends none.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].isEmpty());
}

TEST_F(FaceBlurTest, NoSurfaceOrNoFrameDoesNothing)
{
    enableManual();
    tick(); // no surface
    FakeSurface* gone = new FakeSurface;
    ctrl.setVideoInput(gone);
    // The surface dies while it is the input; the controller has to forget it, or the next tick
    // would use a dangling pointer.
    delete gone;
    EXPECT_EQ(ctrl.videoInput(), nullptr);
    tick();
    ctrl.setVideoInput(&surface);
    surface.frame = QImage();
    tick(); // no frame yet
    // Only the last tick reached this surface, and its null image went no further than the grab.
    EXPECT_EQ(surface.grabs, 1);
    // Gives a detection started by mistake time to show up before the checks below.
    orvtest::pump(30);
    EXPECT_FALSE(ctrl.detector()->busy());
    EXPECT_EQ(script->calls.load(), 0);
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(FaceBlurTest, FacesNormalisedWithMarginAndHeld)
{
    ctrl.setVideoInput(&surface);
    enableManual();
    // 20 x 10 px at (100, 50) in 200 x 100: 0.1 x 0.1 at (0.5, 0.5), grown
    // by 0.035 on each side.
    script->setFaces({QRectF(100, 50, 20, 10)});
    tickAndWait();
    ASSERT_EQ(reports.last().size(), 1);
    EXPECT_TRUE(same(reports.last()[0], QRectF(0.465, 0.465, 0.17, 0.17)));

    // Missed for 799 ms: still covered; at 800 ms uncovered.
    script->setFaces({});
    // The face was seen at 1000, so it is 799 ms old at 1799 and 800 ms old at 1800. The miss at
    // 1799 must not renew it, or it would still be covered one millisecond later.
    clock += 799;
    tickAndWait();
    EXPECT_EQ(reports.last().size(), 1);
    clock += 1;
    tickAndWait();
    EXPECT_TRUE(reports.last().isEmpty());

    // A resolution change applies from the next detection.
    surface.frame = QImage(400, 100, QImage::Format_RGB32);
    // The held list is empty by now, so the single report below can only come from the new frame
    // size.
    script->setFaces({QRectF(100, 50, 20, 10)});
    tickAndWait();
    ASSERT_EQ(reports.last().size(), 1);
    // 100 / 400 = 0.25 and 20 / 400 = 0.05; the margin is 0.35 of the face's own width, 0.0175,
    // which puts the left edge at 0.2325.
    EXPECT_NEAR(reports.last()[0].x(), 0.25 - 0.05 * 0.35, 1e-9);
}

TEST_F(FaceBlurTest, SwitchOffWithDetectionInFlight)
{
    ctrl.setVideoInput(&surface);
    enableManual();
    script->setFaces({QRectF(10, 10, 20, 20)});
    // Closed before the tick, so the detection is certain to be in flight for the checks that
    // follow.
    script->setOpen(false);
    tick();
    EXPECT_TRUE(ctrl.detector()->busy());
    tick(); // skipped while busy
    EXPECT_EQ(surface.grabs, 1);
    ctrl.setEnabled(false);
    // The empty report comes at once, without waiting for the blocked detection.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].isEmpty());
    script->setOpen(true);
    ASSERT_TRUE(waitFor([&] { return !ctrl.detector()->busy(); }));
    // The detector may be idle before everything it queued is delivered, so events are pumped a
    // little longer.
    orvtest::pump(30);
    EXPECT_EQ(reports.size(), 1); // the late result emits nothing
}

TEST_F(FaceBlurTest, ScoreThreshold)
{
    int changes = 0;
    QObject::connect(&ctrl, &LiveFaceBlurController::scoreThresholdChanged, [&] { ++changes; });
    // Equal to the default, hence no signal.
    ctrl.setScoreThreshold(0.2);
    EXPECT_EQ(changes, 0);
    ctrl.setScoreThreshold(0.25);
    EXPECT_EQ(changes, 1);
    ctrl.setVideoInput(&surface);
    enableManual();
    // Set before the detector existed, so the value was kept and handed over on creation; the next
    // change reaches the live detector directly.
    EXPECT_DOUBLE_EQ(ctrl.detector()->scoreThreshold(), 0.25);
    ctrl.setScoreThreshold(0.4);
    EXPECT_DOUBLE_EQ(ctrl.detector()->scoreThreshold(), 0.4);
    tickAndWait();
    // Compared as float, the type in which the backend receives it.
    EXPECT_FLOAT_EQ(script->threshold.load(), 0.4f);
}

TEST(FaceBlurRealDetector, MessiIsCoveredByItsOwnTimer)
{
    const QImage messi(QStringLiteral("/usr/share/doc/opencv-doc/examples/data/messi5.jpg"));
    if (messi.isNull() || !QFile::exists(CascadeFaceDetector::defaultCascadeFile()))
        GTEST_SKIP() << "needs opencv-doc's messi5.jpg and opencv-data's cascade";
    FakeSurface surface;
    surface.frame = messi;
    LiveFaceBlurController ctrl;
    ctrl.setVideoInput(&surface);
    QList<QList<QRectF>> reports;
    QObject::connect(&ctrl, &LiveFaceBlurController::facesDetected,
                     [&](const QList<QRectF>& r) { reports << r; });
    ctrl.setEnabled(true);
    // No test ticks here: three reports prove that the timer keeps the detections going.
    ASSERT_TRUE(waitFor([&] { return reports.size() >= 3; }, 20000));
    EXPECT_EQ(ctrl.detector()->backendName(), "opencv-cascade");
    // The player's face (centred at (246, 111) of 548 x 342) under the first
    // rectangle of every report.
    const QPointF face(246.0 / 548, 111.0 / 342);
    // Checked before switching off, which appends an empty report that would fail this loop.
    for (const QList<QRectF>& r : reports) {
        ASSERT_FALSE(r.isEmpty());
        EXPECT_TRUE(r[0].contains(face)) << r[0].x() << "," << r[0].y() << " " << r[0].width();
        // Keeps a rectangle over most of the picture from passing as a hit.
        EXPECT_LT(r[0].width(), 0.3);
    }
    ctrl.setEnabled(false);
    EXPECT_TRUE(reports.last().isEmpty());
}

int main(int argc, char** argv)
{
    // Created before any test runs, because timers, queued signals and Quick items need the
    // application object.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "faceblurcontroller_test.moc"
