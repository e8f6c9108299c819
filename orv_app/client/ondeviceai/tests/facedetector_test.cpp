// The face detector: rectangle normalisation, the one-in-flight asynchronous
// path and its teardown, the missing backend, the factory's choice, and the
// cascade fallback on real pictures (opencv-doc's messi5.jpg, an ffmpeg
// testsrc2 frame).

#include "ondeviceai/cascadefacedetector.h"
#include "ondeviceai/qfacedetector.h"
#include "clienttestsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

using orvtest::waitFor;

namespace {

const char* const kMessi = "/usr/share/doc/opencv-doc/examples/data/messi5.jpg";

// A backend whose detections wait until the test opens the gate.
struct Gate {
    // Guards open only. The two counters are atomic because the test thread polls them while a
    // worker may be inside detect().
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    // Raised before the wait on the gate, so a value of 1 tells the test that a job is already
    // inside the backend and holds its arguments.
    std::atomic<int> started{0};
    // Raised before detect() returns, so it shows that the result is built, not that it has been
    // delivered.
    std::atomic<int> finished{0};
    // Opens the gate for good: nothing sets open back to false, so later detections run straight
    // through without another release().
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        cv.notify_all();
    }
};

// Its single result echoes the request. The box is half as wide as the image and the score is the
// threshold, so a test can tell which call a result came from: a 64-pixel image gives width 32, a
// 128-pixel one 64.
class GatedBackend : public IFaceDetector {
public:
    explicit GatedBackend(std::shared_ptr<Gate> gate) : m_gate(std::move(gate)) {}
    QString name() const override { return QStringLiteral("gated"); }
    bool init() override { return true; }
    QList<DetectedFace> detect(const QImage& image, float threshold) override
    {
        ++m_gate->started;
        {
            std::unique_lock lock(m_gate->mutex);
            // The predicate covers both spurious wake-ups and a gate opened before the worker got
            // here.
            m_gate->cv.wait(lock, [&] { return m_gate->open; });
        }
        DetectedFace face;
        face.rect = QRectF(1, 2, image.width() / 2.0, 4);
        face.score = threshold;
        ++m_gate->finished;
        return {face};
    }

private:
    // Shared with the test, so the gate lives as long as either side needs it, even when a job
    // outlasts the detector that started it.
    std::shared_ptr<Gate> m_gate;
};

class FaceDetectorTest : public ::testing::Test {
protected:
    // The factory belongs to the class rather than to one detector. Left in place it would reach
    // the next test, and one of them captures a local variable by reference.
    void TearDown() override { QFaceDetector::setBackendFactory({}); }
};

DetectedFace faceAt(QRectF r)
{
    DetectedFace f;
    f.rect = r;
    return f;
}

// Compares each component with an absolute tolerance, since fractions such as 0.43 have no exact
// binary form.
bool near(const QRectF& a, const QRectF& b, double eps = 1e-9)
{
    return std::abs(a.x() - b.x()) < eps && std::abs(a.y() - b.y()) < eps && std::abs(a.width() - b.width()) < eps &&
           std::abs(a.height() - b.height()) < eps;
}

} // namespace

// normalizeRects() turns pixel boxes into fractions of the frame and needs no backend, so a plain
// detector without a factory will do.
TEST(NormalizeRects, Table)
{
    QFaceDetector detector;
    struct Case {
        const char* what;
        QRectF face;
        int w, h;
        double margin;
        QList<QRectF> expected;
    };
    // Frames without a positive size must give an empty list. The margin is taken per axis from
    // the box's own side: in "middle", 0.5 adds 10 pixels left and right of a width of 20 but 5
    // above and below a height of 10, so (40, 40, 20, 10) becomes (30, 35, 40, 20). In the corner
    // case 80 - 7 = 73, and the grown width of 34 would end at 107, so 27 remains.
    const Case cases[] = {
        {"width 0", QRectF(0, 0, 10, 10), 0, 100, 0.35, {}},
        {"negative height", QRectF(0, 0, 10, 10), 100, -1, 0.0, {}},
        {"no margin passes through", QRectF(10, 20, 30, 40), 100, 200, 0.0, {QRectF(0.1, 0.1, 0.3, 0.2)}},
        {"negative margin passes through", QRectF(10, 20, 30, 40), 100, 200, -0.5, {QRectF(0.1, 0.1, 0.3, 0.2)}},
        // 0.35 of the width on each side; at the left edge x clips to 0 and
        // the width stays w + 2o (inside the frame).
        {"left edge", QRectF(0, 50, 20, 20), 100, 100, 0.35, {QRectF(0, 0.43, 0.34, 0.34)}},
        // Grown past the right and bottom: width cut to 1 - x.
        {"right bottom corner", QRectF(80, 80, 20, 20), 100, 100, 0.35, {QRectF(0.73, 0.73, 0.27, 0.27)}},
        {"middle", QRectF(40, 40, 20, 10), 100, 100, 0.5, {QRectF(0.3, 0.35, 0.4, 0.2)}},
    };
    for (const Case& c : cases) {
        const QList<QRectF> got = detector.normalizeRects({faceAt(c.face)}, c.w, c.h, c.margin);
        // Must stop the test on a mismatch, because the loop below indexes expected with positions
        // taken from got.
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (qsizetype i = 0; i < got.size(); ++i) {
            EXPECT_TRUE(near(got[i], c.expected[i])) << c.what << ": " << got[i].x() << "," << got[i].y() << " "
                                                     << got[i].width() << "x" << got[i].height();
            // The small allowance is for rounding when x and width are added back together, as in
            // 0.73 + 0.27.
            EXPECT_LE(got[i].right(), 1.0 + 1e-12) << c.what;
            EXPECT_LE(got[i].bottom(), 1.0 + 1e-12) << c.what;
        }
    }
    // Order kept for several faces.
    const QList<QRectF> two = detector.normalizeRects({faceAt(QRectF(0, 0, 50, 50)), faceAt(QRectF(50, 0, 50, 50))},
                                                      100, 100);
    ASSERT_EQ(two.size(), 2);
    // The call leaves the margin out, and the box comes back without growth, so the default adds
    // none.
    EXPECT_TRUE(near(two[1], QRectF(0.5, 0, 0.5, 0.5)));
}

TEST_F(FaceDetectorTest, OneDetectionInFlightSecondCallIgnored)
{
    auto gate = std::make_shared<Gate>();
    QFaceDetector::setBackendFactory([gate] { return std::make_unique<GatedBackend>(gate); });
    QFaceDetector detector;
    detector.setScoreThreshold(0.25);
    QList<QList<DetectedFace>> results;
    int busyChanges = 0;
    QObject::connect(&detector, &QFaceDetector::facesDetected, [&](const QList<DetectedFace>& f) { results << f; });
    QObject::connect(&detector, &QFaceDetector::busyChanged, [&] { ++busyChanges; });

    detector.detectFacesAsync(QImage(64, 32, QImage::Format_RGB32));
    EXPECT_TRUE(detector.initialized());
    EXPECT_EQ(detector.backendName(), "gated");
    EXPECT_TRUE(detector.busy());
    // The job has to be inside the backend before the threshold changes, otherwise the check on
    // the kept threshold would depend on timing.
    ASSERT_TRUE(waitFor([&] { return gate->started.load() == 1; }));
    detector.setScoreThreshold(0.9); // a job in flight keeps its threshold
    // The different width marks this request: had it run, its box would be 64 wide instead of 32.
    detector.detectFacesAsync(QImage(128, 32, QImage::Format_RGB32));
    gate->release();
    ASSERT_TRUE(waitFor([&] { return !results.isEmpty(); }));
    // Let anything else queued arrive before counting.
    ASSERT_TRUE(waitFor([&] { return gate->finished.load() == gate->started.load(); }));
    orvtest::pump(50);
    EXPECT_EQ(gate->started.load(), 1);
    ASSERT_EQ(results.size(), 1);
    ASSERT_EQ(results[0].size(), 1);
    EXPECT_EQ(results[0][0].rect.width(), 32.0); // the first image's
    EXPECT_FLOAT_EQ(results[0][0].score, 0.25f);
    EXPECT_FALSE(detector.busy());
    // One change to busy and one back; the ignored call must not add any.
    EXPECT_EQ(busyChanges, 2);

    // Free again: the next request runs.
    detector.detectFacesAsync(QImage(128, 32, QImage::Format_RGB32));
    // The gate is still open from the first release, so this job finishes without further help.
    ASSERT_TRUE(waitFor([&] { return results.size() == 2; }));
    EXPECT_EQ(results[1][0].rect.width(), 64.0);
}

TEST_F(FaceDetectorTest, DestroyedDuringDetectionNoSignal)
{
    auto gate = std::make_shared<Gate>();
    QFaceDetector::setBackendFactory([gate] { return std::make_unique<GatedBackend>(gate); });
    int delivered = 0;
    // Outlives the detector, so a count of zero cannot come from the receiver having gone first.
    QObject context;
    {
        auto detector = std::make_unique<QFaceDetector>();
        QObject::connect(detector.get(), &QFaceDetector::facesDetected, &context, [&] { ++delivered; });
        detector->detectFacesAsync(QImage(16, 16, QImage::Format_RGB32));
        // The scope ends while the worker is still held at the gate, which opens only afterwards.
        // The destructor therefore has to return without waiting for the job, or the test would
        // hang here.
        ASSERT_TRUE(waitFor([&] { return gate->started.load() == 1; }));
    }
    gate->release();
    // The job ends on its own, with the backend it still holds.
    ASSERT_TRUE(waitFor([&] { return gate->finished.load() == 1; }));
    // The finished counter moves before detect() returns. Waiting for the pool lets the rest of
    // the job run, and the pump then gives any signal it queued a chance to arrive.
    QThreadPool::globalInstance()->waitForDone(5000);
    orvtest::pump(50);
    EXPECT_EQ(delivered, 0);
}

TEST_F(FaceDetectorTest, NoBackendWarnsOnceAndStaysUninitialized)
{
    int made = 0;
    QFaceDetector::setBackendFactory([&made]() -> std::unique_ptr<IFaceDetector> {
        ++made;
        return nullptr;
    });
    orvtest::LogCapture log;
    QFaceDetector detector;
    int results = 0;
    QObject::connect(&detector, &QFaceDetector::facesDetected, [&] { ++results; });
    for (int i = 0; i < 5; ++i)
        detector.detectFacesAsync(QImage(16, 16, QImage::Format_RGB32));
    // The synchronous call asks the factory too: five tries from the loop and this one make the
    // six expected below.
    EXPECT_TRUE(detector.detectFaces(QImage(16, 16, QImage::Format_RGB32), 0.1).isEmpty());
    orvtest::pump(30);
    EXPECT_EQ(made, 6); // the factory is asked again every time
    EXPECT_EQ(log.count("[QFaceDetector] failed to initialize any backend"), 1);
    EXPECT_FALSE(detector.initialized());
    EXPECT_TRUE(detector.backendName().isEmpty());
    // A request that could not start must not leave the detector busy, as a busy detector ignores
    // new requests.
    EXPECT_FALSE(detector.busy());
    EXPECT_EQ(results, 0);
}

TEST_F(FaceDetectorTest, FactoryFallsBackToCascadeWithoutEmbeddedNetwork)
{
    if (!QFile::exists(CascadeFaceDetector::defaultCascadeFile()))
        GTEST_SKIP() << "needs opencv-data's frontal face cascade";
    // Installed before the first detection, because the backend is chosen on first use and its
    // messages are logged then.
    orvtest::LogCapture log;
    QFaceDetector detector;
    int inits = 0;
    QObject::connect(&detector, &QFaceDetector::initializedChanged, [&] { ++inits; });
    // A null image yields no faces but still triggers the initialisation that the following checks
    // look at.
    EXPECT_TRUE(detector.detectFaces(QImage(), 0.5).isEmpty());
    EXPECT_TRUE(detector.initialized());
    EXPECT_EQ(detector.backendName(), "opencv-cascade");
    EXPECT_EQ(inits, 1);
    EXPECT_EQ(log.count("NcnnFaceDetector: no embedded network"), 1);
    EXPECT_EQ(log.count("FaceDetectorFactory: selected opencv-cascade (fallback)"), 1);
    EXPECT_EQ(log.count("[QFaceDetector] initialized, backend: opencv-cascade"), 1);
}

namespace {

class CascadeTest : public ::testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running, so the tests can rely on
    // an initialised backend.
    void SetUp() override
    {
        if (!QFile::exists(CascadeFaceDetector::defaultCascadeFile()))
            GTEST_SKIP() << "needs opencv-data's frontal face cascade";
        ASSERT_TRUE(backend.init());
    }
    static QImage messi()
    {
        // Null when the file is absent, so callers check isNull() before they expect a face.
        QImage picture(QString::fromLatin1(kMessi));
        return picture;
    }
    CascadeFaceDetector backend;
};

// messi5.jpg (548 x 342): the player's face.
const QRectF kMessiFace(226, 91, 40, 40);

// sx scales the expected place and the tolerances together. At 1 the centre is (246, 111) within
// 25 pixels; at 3 it is (738, 333) within 75. The final loop requires descending scores, which is
// what makes faces[0] the strongest hit.
void expectMessiFace(const QList<DetectedFace>& faces, double sx = 1.0)
{
    ASSERT_FALSE(faces.isEmpty());
    const QRectF r = faces[0].rect;
    const QPointF c = r.center();
    const QPointF expected = kMessiFace.center() * sx;
    EXPECT_NEAR(c.x(), expected.x(), 25 * sx) << "box " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    EXPECT_NEAR(c.y(), expected.y(), 25 * sx);
    EXPECT_NEAR(r.width(), kMessiFace.width() * sx, 30 * sx);
    for (const QPoint& p : faces[0].landmarks)
        EXPECT_EQ(p, QPoint(0, 0));
    for (qsizetype i = 1; i < faces.size(); ++i)
        EXPECT_GE(faces[i - 1].score, faces[i].score);
}

} // namespace

TEST_F(CascadeTest, FindsTheFaceInMessi)
{
    const QImage picture = messi();
    if (picture.isNull())
        GTEST_SKIP() << "needs opencv-doc's " << kMessi;
    // A threshold of 0 lets weak candidates through as well, so the check on score order has more
    // to work on.
    const QList<DetectedFace> faces = backend.detect(picture, 0.0f);
    expectMessiFace(faces);
    // A clear frontal face passes the export's threshold (0.5) as well as
    // the live one (0.2).
    EXPECT_GE(faces[0].score, 0.5f) << faces[0].score;
    EXPECT_LE(faces[0].score, 1.0f);
    std::printf("messi face (%.0f, %.0f, %.0f x %.0f) score %.3f\n", faces[0].rect.x(), faces[0].rect.y(),
                faces[0].rect.width(), faces[0].rect.height(), double(faces[0].score));

    // The threshold is inclusive: the face's own score keeps it, the next
    // float above drops it.
    const float s = faces[0].score;
    const QList<DetectedFace> atScore = backend.detect(picture, s);
    ASSERT_FALSE(atScore.isEmpty());
    EXPECT_FLOAT_EQ(atScore[0].score, s);
    // An empty list passes; a face that still scores exactly s does not.
    for (const DetectedFace& f : backend.detect(picture, std::nextafter(s, 2.0f)))
        EXPECT_GT(f.score, s);
}

TEST_F(CascadeTest, PaddedRowsAndLargePicturesMapBack)
{
    const QImage picture = messi();
    if (picture.isNull())
        GTEST_SKIP() << "needs opencv-doc's " << kMessi;
    // 24-bit rows of an odd width are padded to 4 bytes.
    const QImage odd = picture.copy(0, 0, 547, 342).convertToFormat(QImage::Format_RGB888);
    // Confirms the premise: 547 pixels take 1641 bytes, padded to 1644. A backend that assumed
    // tightly packed rows would shear the picture. Cropping from the origin leaves the face's
    // coordinates unchanged.
    ASSERT_NE(odd.bytesPerLine(), odd.width() * 3);
    expectMessiFace(backend.detect(odd, 0.0f));
    const QImage grey = picture.copy(0, 0, 545, 341).convertToFormat(QImage::Format_Grayscale8);
    // The same for one byte per pixel: 545 is padded to 548.
    ASSERT_NE(grey.bytesPerLine(), grey.width());
    expectMessiFace(backend.detect(grey, 0.0f));
    // Analysed at 640 on the long side, boxes in the large picture's pixels.
    const QImage large = picture.scaled(picture.width() * 3, picture.height() * 3);
    expectMessiFace(backend.detect(large, 0.0f), 3.0);
}

TEST_F(CascadeTest, NothingWhereThereIsNoFace)
{
    EXPECT_TRUE(backend.detect(QImage(), 0.0f).isEmpty());
    QImage tiny(3, 3, QImage::Format_RGB32);
    tiny.fill(Qt::gray);
    EXPECT_TRUE(backend.detect(tiny, 0.0f).isEmpty());
    QImage four(4, 4, QImage::Format_RGB32);
    four.fill(Qt::gray);
    EXPECT_TRUE(backend.detect(four, 0.0f).isEmpty());

    // A testsrc2 frame from ffmpeg: bars, gradients and digits, no face.
    QTemporaryDir dir;
    const QString png = dir.filePath("testsrc2.png");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=1", "-frames:v", "1",
                            "-y", png});
    // Also taken when ffmpeg cannot be started, since waitForFinished() then returns false.
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0)
        GTEST_SKIP() << "needs ffmpeg";
    const QImage frame(png);
    ASSERT_FALSE(frame.isNull());
    // Checked at 0.2 rather than 0, so weaker candidates in the pattern do not count against the
    // detector.
    EXPECT_TRUE(backend.detect(frame, 0.2f).isEmpty());
}

// The simulator's face clip (H.264 with B-frames panning over messi5.jpg),
// decoded by ffmpeg: the face is found where the clip says it is, in frames
// at both ends and in the middle of the pan.
TEST_F(CascadeTest, FollowsTheFaceAcrossTheSimulatorClip)
{
    if (!QFile::exists(QString::fromLatin1(kMessi)))
        GTEST_SKIP() << "needs opencv-doc's " << kMessi;
    QTemporaryDir dir;
    // Prints four lines: the clip's path, then "n x y" for three frames. With -c the script's own
    // arguments start at sys.argv[1], here the simulator's folder, followed by the temporary
    // folder. The path is put together from spec.key(), so it must match the name face_clip()
    // gives its file.
    const QString script = QStringLiteral(
        "import sys\n"
        "sys.path.insert(0, sys.argv[1])\n"
        "from orvsim import faceclip, media\n"
        "spec = media.VideoSpec(codec='h264', width=640, height=360, fps=10, gop=10, seconds=4, bframes=2)\n"
        "faceclip.face_clip(media.MediaCache(sys.argv[2]), spec)\n"
        "print(sys.argv[2] + '/face_' + spec.key() + '.h264')\n"
        "for n in (0, 10, 20):\n"
        "    x, y = faceclip.face_center(spec, n)\n"
        "    print(n, x, y)\n");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), script, QStringLiteral(ORV_SIMULATOR_DIR), dir.path()});
    // Failing to start or running past two minutes fails the test, while a non-zero exit only
    // skips it.
    ASSERT_TRUE(python.waitForFinished(120000));
    if (python.exitCode() != 0)
        GTEST_SKIP() << "the simulator could not make its face clip (ffmpeg?): "
                     << python.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // Guards the indexing below: one path and three frame lines.
    ASSERT_EQ(lines.size(), 4);
    const QString clip = lines[0];
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(' ');
        const int n = f[0].toInt();
        const QPointF expected(f[1].toDouble(), f[2].toDouble());
        const QString png = dir.filePath(QStringLiteral("frame%1.png").arg(n));
        QProcess ffmpeg;
        // The backslash keeps the comma inside eq() from being read as a separator between
        // filters. n counts decoded frames from 0 in display order, which matters because the clip
        // has B-frames.
        ffmpeg.start("ffmpeg", {"-v", "error", "-i", clip, "-vf", QStringLiteral("select=eq(n\\,%1)").arg(n),
                                "-frames:v", "1", "-y", png});
        ASSERT_TRUE(ffmpeg.waitForFinished(30000));
        ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
        const QImage frame(png);
        ASSERT_FALSE(frame.isNull()) << n;
        const QList<DetectedFace> faces = backend.detect(frame, 0.2f);
        ASSERT_FALSE(faces.isEmpty()) << "frame " << n;
        const QPointF c = faces[0].rect.center();
        EXPECT_NEAR(c.x(), expected.x(), 20) << "frame " << n;
        EXPECT_NEAR(c.y(), expected.y(), 20) << "frame " << n;
    }
}

TEST_F(CascadeTest, UninitialisedOrMissingCascadeDetectsNothing)
{
    CascadeFaceDetector missing(QStringLiteral("/nonexistent/cascade.xml"));
    // Starts after the constructor, so the counted message comes from init().
    orvtest::LogCapture log;
    EXPECT_FALSE(missing.init());
    EXPECT_EQ(log.count("CascadeFaceDetector: no cascade file"), 1);
    const QImage picture = messi();
    EXPECT_TRUE(missing.detect(picture.isNull() ? QImage(64, 64, QImage::Format_RGB32) : picture, 0.0f).isEmpty());
}

int main(int argc, char** argv)
{
    // Needed before any test runs: queued signals and QProcess depend on an application object.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
