// The neural backend over OpenCV's DNN module: input sizing and padding,
// suppression, and detection through networks this test makes with
// python3-onnx (make_face_network.py), whose scores are high exactly at the
// cells the test paints.

#include "ondeviceai/ncnnfacedetector.h"
#include "ondeviceai/qfacedetector.h"
#include "clienttestsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Plan = NcnnFaceDetector::InputPlan;
using Proposal = NcnnFaceDetector::Proposal;

// A network from make_face_network.py, or an empty block when python3-onnx
// is missing.
QByteArray makeNetwork(const QStringList& options)
{
    static QTemporaryDir dir;
    static int n = 0;
    const QString out = dir.filePath(QStringLiteral("net%1.onnx").arg(++n));
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QStringLiteral(ORV_FACE_NETWORK_SCRIPT), out} + options);
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return {};
    QFile f(out);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool haveOnnx()
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import onnx")});
    return python.waitForFinished(30000) && python.exitCode() == 0;
}

// 640 x 360 is analysed unscaled and padded 12 rows above: stride-8 cell
// (row i, column j) covers picture rows 8i - 12 .. 8i - 5.
QImage picture(const QList<std::pair<QPoint, QColor>>& cells, int w = 640, int h = 360)
{
    QImage img(w, h, QImage::Format_RGB888);
    img.fill(Qt::black);
    QPainter p(&img);
    for (const auto& [cell, colour] : cells)
        p.fillRect(QRect(cell.x() * 8, cell.y() * 8 - 12, 8, 8), colour);
    return img;
}

} // namespace

TEST(NeuralDetectorSizing, Table)
{
    struct Case {
        int w, h;
        int tw, th, left, right, top, bottom;
    };
    const Case cases[] = {
        {1920, 1080, 960, 540, 0, 0, 2, 2},  // halved, 540 padded to 544
        {3840, 2160, 1280, 720, 0, 0, 8, 8}, // halved but limited to 1280; 720 to 736
        {640, 360, 640, 360, 0, 0, 12, 12},  // not scaled; 360 to 384
        {1000, 700, 640, 448, 0, 0, 0, 0},   // half is 500, raised to 640
        {300, 500, 300, 500, 10, 10, 6, 6},  // upright and small: 320 x 512
        {1080, 1920, 540, 960, 2, 2, 0, 0},
        {641, 100, 640, 99, 0, 0, 14, 15},   // odd padding: the larger part below
    };
    for (const Case& c : cases) {
        const Plan p = NcnnFaceDetector::planInput(c.w, c.h);
        EXPECT_EQ(p.tw, c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(p.th, c.th) << c.w << "x" << c.h;
        EXPECT_EQ(p.left, c.left) << c.w << "x" << c.h;
        EXPECT_EQ(p.right, c.right) << c.w << "x" << c.h;
        EXPECT_EQ(p.top, c.top) << c.w << "x" << c.h;
        EXPECT_EQ(p.bottom, c.bottom) << c.w << "x" << c.h;
        EXPECT_EQ((p.tw + p.left + p.right) % 32, 0);
        EXPECT_EQ((p.th + p.top + p.bottom) % 32, 0);
    }
}

TEST(NeuralDetectorSuppression, Table)
{
    // Boxes 29 x 1: shifted by 11 they overlap by 18, IoU 18 / 40 = 0.45
    // exactly (both kept); shifted by 10, 19 / 39 (the lower one dropped).
    struct Case {
        const char* what;
        std::vector<Proposal> in;
        std::vector<float> keptScores;
    };
    const Case cases[] = {
        {"IoU 0.45 keeps both", {{0, 0, 29, 1, 0.9f}, {11, 0, 40, 1, 0.8f}}, {0.9f, 0.8f}},
        {"IoU above 0.45 keeps the higher", {{10, 0, 39, 1, 0.7f}, {0, 0, 29, 1, 0.9f}}, {0.9f}},
        {"disjoint", {{0, 0, 5, 5, 0.2f}, {10, 10, 20, 20, 0.6f}}, {0.6f, 0.2f}},
        // A box suppressed by a kept one does not suppress others.
        {"chain", {{0, 0, 10, 10, 0.9f}, {2, 0, 12, 10, 0.8f}, {9, 0, 19, 10, 0.7f}}, {0.9f, 0.7f}},
        {"zero area never suppresses", {{5, 5, 5, 5, 0.9f}, {5, 5, 5, 5, 0.8f}}, {0.9f, 0.8f}},
    };
    EXPECT_FLOAT_EQ(NcnnFaceDetector::iou({0, 0, 29, 1, 0}, {11, 0, 40, 1, 0}), 0.45f);
    for (const Case& c : cases) {
        const std::vector<Proposal> kept = NcnnFaceDetector::suppress(c.in);
        ASSERT_EQ(kept.size(), c.keptScores.size()) << c.what;
        for (size_t i = 0; i < kept.size(); ++i)
            EXPECT_FLOAT_EQ(kept[i].score, c.keptScores[i]) << c.what;
    }
}

class NeuralDetectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveOnnx())
            GTEST_SKIP() << "needs python3-onnx";
    }
};

TEST_F(NeuralDetectorTest, DecodesBoxesAtThePaintedCells)
{
    NcnnFaceDetector backend(NcnnFaceDetector::Cpu, makeNetwork({}));
    orvtest::LogCapture log;
    ASSERT_TRUE(backend.init());
    EXPECT_EQ(log.count("NcnnFaceDetector: initialized with backend dnn-cpu"), 1);
    EXPECT_EQ(backend.name(), "dnn-cpu");
    // Red lights anchor 0 of cell (10, 20), green anchor 1 of (30, 50). Box
    // distance 1 stride: a 16 x 16 box around the cell's corner, moved up
    // by the 12 padding rows.
    const QImage img = picture({{QPoint(20, 10), QColor(255, 0, 0)}, {QPoint(50, 30), QColor(0, 255, 0)}});
    const QList<DetectedFace> faces = backend.detect(img, 0.5f);
    ASSERT_EQ(faces.size(), 2);
    EXPECT_EQ(faces[0].rect, QRectF(152, 60, 16, 16));
    EXPECT_EQ(faces[1].rect, QRectF(392, 220, 16, 16));
    EXPECT_GT(faces[0].score, 0.99f);
    EXPECT_GE(faces[0].score, faces[1].score);
    for (const QPoint& p : faces[0].landmarks)
        EXPECT_EQ(p, QPoint(0, 0));

    // The same picture in 32-bit form and with padded 24-bit rows (a width
    // that is not a multiple of 4) gives the same boxes.
    EXPECT_EQ(backend.detect(img.convertToFormat(QImage::Format_RGB32), 0.5f).size(), 2);
    const QImage odd = picture({{QPoint(20, 10), QColor(255, 0, 0)}}, 638, 360);
    ASSERT_NE(odd.bytesPerLine(), odd.width() * 3);
    const QList<DetectedFace> oddFaces = backend.detect(odd, 0.5f);
    ASSERT_EQ(oddFaces.size(), 1);
    // 638 pads 2 columns: 1 left.
    EXPECT_EQ(oddFaces[0].rect, QRectF(151, 60, 16, 16));

    EXPECT_TRUE(backend.detect(QImage(), 0.0f).isEmpty());
    NcnnFaceDetector unloaded(NcnnFaceDetector::Cpu, makeNetwork({}));
    EXPECT_TRUE(unloaded.detect(img, 0.0f).isEmpty());
}

TEST_F(NeuralDetectorTest, BoxesPastTheEdgeAreClamped)
{
    // Distance 3 strides from cell (0, 0): the box reaches 24 px left and
    // above the padded picture.
    NcnnFaceDetector backend(NcnnFaceDetector::Cpu, makeNetwork({"--box", "3"}));
    ASSERT_TRUE(backend.init());
    QImage img(640, 360, QImage::Format_RGB888);
    img.fill(Qt::black);
    QPainter(&img).fillRect(QRect(632, 348, 8, 12), QColor(255, 0, 0)); // cell (45, 79), partly padding
    QPainter(&img).fillRect(QRect(0, 0, 8, 4), QColor(0, 255, 0));     // cell (1, 0): rows 0..3 and padding
    const QList<DetectedFace> faces = backend.detect(img, 0.5f);
    ASSERT_FALSE(faces.isEmpty());
    for (const DetectedFace& f : faces) {
        EXPECT_GE(f.rect.left(), 0.0);
        EXPECT_GE(f.rect.top(), 0.0);
        EXPECT_LE(f.rect.left() + f.rect.width(), 639.0);
        EXPECT_LE(f.rect.top() + f.rect.height(), 359.0);
    }
}

TEST_F(NeuralDetectorTest, SuppressionBetweenNeighbouringCells)
{
    // Two red cells side by side: 16-px boxes overlap by IoU 1/3 (both
    // kept); 32-px boxes by 0.6 (one kept). (The stride-16 cell half red
    // scores 0.5: the threshold leaves it out.)
    const QImage img = picture({{QPoint(20, 10), QColor(255, 0, 0)}, {QPoint(21, 10), QColor(255, 0, 0)}});
    NcnnFaceDetector narrow(NcnnFaceDetector::Cpu, makeNetwork({"--box", "1"}));
    NcnnFaceDetector wide(NcnnFaceDetector::Cpu, makeNetwork({"--box", "2"}));
    ASSERT_TRUE(narrow.init());
    ASSERT_TRUE(wide.init());
    EXPECT_EQ(narrow.detect(img, 0.6f).size(), 2);
    EXPECT_EQ(wide.detect(img, 0.6f).size(), 1);
}

TEST_F(NeuralDetectorTest, ThresholdZeroGivesEveryAnchor)
{
    // Zero-size boxes never suppress each other: every anchor of the three
    // levels of a 640 x 384 input comes out, 2 x (80 x 48 + 40 x 24 + 20 x 12).
    NcnnFaceDetector backend(NcnnFaceDetector::Cpu, makeNetwork({"--box", "0"}));
    ASSERT_TRUE(backend.init());
    const QImage img = picture({});
    EXPECT_EQ(backend.detect(img, 0.0f).size(), 2 * (80 * 48 + 40 * 24 + 20 * 12));
    EXPECT_TRUE(backend.detect(img, 0.5f).isEmpty());
}

TEST_F(NeuralDetectorTest, RejectedNetworksLeaveTheBackendUnloaded)
{
    struct Case {
        const char* what;
        QByteArray model;
        const char* warning;
    };
    QByteArray cut = makeNetwork({});
    cut.truncate(cut.size() / 3);
    const Case cases[] = {
        {"not a network", QByteArray("7767517\n79 91\n"), "NcnnFaceDetector: failed to load param"},
        {"weights cut short", cut, "NcnnFaceDetector: failed to load param"},
        {"no box outputs", makeNetwork({"--drop-bbox"}), "NcnnFaceDetector: failed to load model, missing output"},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.model.isEmpty()) << c.what;
        NcnnFaceDetector backend(NcnnFaceDetector::Cpu, c.model);
        orvtest::LogCapture log;
        EXPECT_FALSE(backend.init()) << c.what;
        EXPECT_EQ(log.count(c.warning), 1) << c.what;
        EXPECT_TRUE(backend.detect(picture({{QPoint(20, 10), QColor(255, 0, 0)}}), 0.0f).isEmpty()) << c.what;
    }
    NcnnFaceDetector gpu(NcnnFaceDetector::Gpu, makeNetwork({}));
    orvtest::LogCapture log;
    EXPECT_FALSE(gpu.init());
    EXPECT_EQ(log.count("NcnnFaceDetector: Vulkan not compiled in, skipping GPU backend"), 1);
}

TEST(NeuralDetectorEmbedded, EmptyBlockSelectsTheFallback)
{
    EXPECT_TRUE(NcnnFaceDetector::embeddedModel().isEmpty());
    orvtest::LogCapture log;
    const std::unique_ptr<IFaceDetector> chosen = FaceDetectorFactory();
    EXPECT_EQ(log.count("NcnnFaceDetector: no embedded network"), 1);
    EXPECT_EQ(log.count("FaceDetectorFactory: selected opencv-cascade (fallback)"), 1);
    EXPECT_EQ(log.count("FaceDetectorFactory: selected dnn-cpu"), 0);
    if (chosen)
        EXPECT_EQ(chosen->name(), "opencv-cascade");
    else
        EXPECT_EQ(log.count("FaceDetectorFactory: opencv-cascade init failed"), 1);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
