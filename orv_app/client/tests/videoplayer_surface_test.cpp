// The video surface on its own: frames handed as engine samples (colour bars
// per colour space and range, BGR24, BGR32) become the pictures it shows, and
// its geometry follows fill mode, crop and output size.
#include "videoplayer/fisheyedewarpsource.h"
#include "videoplayer/zoltvideosurface.h"

#include "clienttestsupport.h"

#include "videoplayer_testframes.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QVector3D>
#include <QThread>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace videotest;

TEST(VideoSurface, ColourBarsPerSpaceAndRange)
{
    // Space 1 is BT.709, every other space BT.601; range 2 is full, every other
    // range (0 unspecified included) studio range.
    const struct {
        int space, range, madeSpace, madeRange;
    } cases[] = {{1, 1, 1, 1}, {1, 2, 1, 2}, {5, 1, 5, 1}, {6, 2, 6, 2}, {0, 0, 5, 1}, {2, 0, 5, 1}, {9, 2, 5, 2}};
    for (const auto& c : cases) {
        ZoltVideoSurface surface;
        TestSample* made = makeYuvBars(c.madeSpace, c.madeRange);
        TestSample sample(3, kWidth, kHeight, c.space, c.range);
        for (int i = 0; i < 3; ++i)
            sample.planes[i] = made->planes[i];
        std::memcpy(sample.strides, made->strides, sizeof sample.strides);
        sample.attach();
        delete made;
        ASSERT_TRUE(surface.uploadSample(&sample));
        const QImage image = surface.getCurrentImage();
        ASSERT_EQ(image.size(), QSize(kWidth, kHeight));
        for (int bar = 0; bar < 8; ++bar) {
            const QRgb got = image.pixel(bar * 8 + 4, kHeight / 2);
            EXPECT_LE(channelDiff(got, kBars[bar]), 12)
                << "space " << c.space << " range " << c.range << " bar " << bar << " got " << qRed(got) << ","
                << qGreen(got) << "," << qBlue(got);
        }
        surface.uploadSample(nullptr);
        EXPECT_EQ(sample.refs, 1u);
    }
}

TEST(VideoSurface, PackedRgbFramesAndSampleReferences)
{
    ZoltVideoSurface surface;
    QSignalSpy changed(&surface, &ZoltVideoSurface::imageChanged);
    QSignalSpy updated(&surface, &ZoltVideoSurface::imageUpdated);

    // BGR32 with a padded stride, then BGR24 of the same size: another kind
    // counts as a size change.
    TestSample bgr32(2, 4, -2);
    bgr32.planes[0].assign(size_t(24) * 2, 0);
    bgr32.strides[0] = 24;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = &bgr32.planes[0][size_t(y) * 24 + x * 4];
            p[0] = 10, p[1] = 20, p[2] = uint8_t(30 + x);
        }
    bgr32.attach();
    ASSERT_TRUE(surface.uploadSample(&bgr32));
    EXPECT_EQ(bgr32.refs, 2u);
    ASSERT_TRUE(surface.uploadSample(&bgr32)); // the same frame twice: one reference
    EXPECT_EQ(bgr32.refs, 2u);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(updated.count(), 1);
    QImage image = surface.getCurrentImage();
    ASSERT_EQ(image.size(), QSize(4, 2)); // negative height: its absolute value
    EXPECT_EQ(image.pixel(3, 1), qRgb(33, 20, 10));

    TestSample bgr24(1, 4, 2);
    bgr24.planes[0].assign(size_t(12) * 2, 0);
    bgr24.strides[0] = 12;
    for (int x = 0; x < 4; ++x) {
        uint8_t* p = &bgr24.planes[0][size_t(12) + x * 3];
        p[0] = 200, p[1] = 100, p[2] = uint8_t(50 + x);
    }
    bgr24.attach();
    ASSERT_TRUE(surface.uploadSample(&bgr24));
    EXPECT_EQ(bgr32.refs, 1u);
    EXPECT_EQ(changed.count(), 2);
    image = surface.getCurrentImage();
    EXPECT_EQ(image.pixel(2, 1), qRgb(52, 100, 200));
    EXPECT_TRUE(surface.hasVideo());
    EXPECT_EQ(surface.timestamp(), 1700000000000);

    // A null frame empties the item.
    EXPECT_FALSE(surface.uploadSample(nullptr));
    EXPECT_FALSE(surface.hasVideo());
    EXPECT_EQ(surface.timestamp(), 0);
    EXPECT_EQ(bgr24.refs, 1u);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_TRUE(surface.getCurrentImage().isNull());
}

TEST(VideoSurface, MirrorFollowsItsSource)
{
    ZoltVideoSurface source;
    ZoltVideoSurface mirror;
    mirror.shareImageFrom(&source);
    EXPECT_FALSE(mirror.hasVideo());
    QSignalSpy changed(&mirror, &ZoltVideoSurface::imageChanged);
    TestSample* sample = makeYuvBars(5, 1);
    ASSERT_TRUE(source.uploadSample(sample));
    EXPECT_TRUE(mirror.hasVideo());
    // The source's size reaches the mirror through its queued notice.
    ASSERT_TRUE(orvtest::waitFor([&] { return changed.count() > 0; }, 2000));
    EXPECT_EQ(mirror.sourceRect(), QRectF(0, 0, kWidth, kHeight));
    const QImage image = mirror.getCurrentImage();
    ASSERT_EQ(image.size(), QSize(kWidth, kHeight));
    EXPECT_LE(channelDiff(image.pixel(4, kHeight / 2), kBars[0]), 12);
    source.uploadSample(nullptr);
    EXPECT_FALSE(mirror.hasVideo());
    delete sample;
}

TEST(VideoSurface, VideoSrcPicksTheMirroredSurfaceAndUpdateFromSrcTakesItsFrame)
{
    ZoltVideoSurface source;
    ZoltVideoSurface mirror;
    QSignalSpy srcChanges(&mirror, &ZoltVideoSurface::videoSrcChanged);
    QSignalSpy imageChanges(&mirror, &ZoltVideoSurface::imageChanged);
    mirror.updateFromSrc(); // no source: nothing happens
    EXPECT_EQ(imageChanges.count(), 0);

    ASSERT_TRUE(mirror.setProperty("videoSrc", QVariant::fromValue(&source)));
    EXPECT_EQ(mirror.property("videoSrc").value<ZoltVideoSurface*>(), &source);
    EXPECT_EQ(srcChanges.count(), 1);
    mirror.setVideoSrc(&source); // the same source changes nothing
    EXPECT_EQ(srcChanges.count(), 1);
    imageChanges.clear();
    mirror.updateFromSrc(); // the source holds no frame yet
    EXPECT_EQ(imageChanges.count(), 0);

    TestSample* sample = makeYuvBars(5, 1);
    ASSERT_TRUE(source.uploadSample(sample));
    ASSERT_TRUE(orvtest::waitFor([&] { return imageChanges.count() > 0; }, 2000));
    imageChanges.clear();
    mirror.updateFromSrc();
    EXPECT_EQ(imageChanges.count(), 1);
    EXPECT_EQ(mirror.sourceRect(), QRectF(0, 0, kWidth, kHeight));
    EXPECT_EQ(mirror.timestamp(), source.timestamp());
    EXPECT_TRUE(mirror.hasVideo());

    // Cleared: the mirror shows its own (no) frames and no longer follows.
    mirror.setVideoSrc(nullptr);
    EXPECT_EQ(srcChanges.count(), 2);
    EXPECT_EQ(mirror.sharedSource(), nullptr);
    EXPECT_FALSE(mirror.hasVideo());
    imageChanges.clear();
    mirror.updateFromSrc();
    source.uploadSample(nullptr);
    orvtest::waitFor([] { return false; }, 200);
    EXPECT_EQ(imageChanges.count(), 0);
    delete sample;
}

TEST(VideoSurface, GeometryFollowsFillModeCropAndOutputSize)
{
    ZoltVideoSurface surface;
    surface.setSize(QSizeF(400, 100));
    TestSample frame(2, 200, 100);
    frame.planes[0].assign(size_t(200) * 4 * 100, 0x40);
    frame.strides[0] = 800;
    frame.attach();
    surface.uploadSample(&frame);

    const struct {
        ZoltVideoSurface::FillMode mode;
        QSizeF item;
        QRectF want;
    } cases[] = {
        {ZoltVideoSurface::Stretch, {400, 100}, {0, 0, 400, 100}},
        {ZoltVideoSurface::KeepAspectRatio, {400, 100}, {100, 0, 200, 100}},
        {ZoltVideoSurface::KeepAspectRatio, {200, 400}, {0, 150, 200, 100}},
        {ZoltVideoSurface::OriginalSize, {400, 300}, {100, 100, 200, 100}}, // smaller frame: centred
        {ZoltVideoSurface::OriginalSize, {100, 100}, {0, 25, 100, 50}},     // larger: aspect fit
    };
    for (const auto& c : cases) {
        surface.setProperty("fillMode", int(c.mode));
        surface.setSize(c.item);
        orvtest::pump(20);
        EXPECT_EQ(surface.dstRect(), c.want) << int(c.mode) << " " << c.item.width() << "x" << c.item.height();
    }

    QSignalSpy outputSpy(&surface, &ZoltVideoSurface::outputSizeChanged);
    surface.setOutputSize(QSize(641, 479));
    EXPECT_EQ(surface.outputSize(), QSize(656, 480));
    surface.setOutputSize(QSize(656, 480));
    EXPECT_EQ(outputSpy.count(), 1);

    QSignalSpy cropSpy(&surface, &ZoltVideoSurface::cropRectChanged);
    surface.setCropRect(QRectF(0, 0, 1, 1));
    EXPECT_EQ(cropSpy.count(), 0);
    surface.setCropRect(QRectF(0.5, 0, 0.5, 0.5));
    EXPECT_EQ(cropSpy.count(), 1);
    surface.setProperty("cropEnabled", true);
    EXPECT_EQ(surface.getCurrentImage().size(), QSize(100, 50));
    surface.uploadSample(nullptr);
}

// A dewarper as the surface sees it: its state and the change signals it
// sends (the real one is the grid's ZoltFisheyeDewarper).
class ScriptedDewarper : public QObject, public FisheyeDewarpSource {
    Q_OBJECT
    Q_INTERFACES(FisheyeDewarpSource)
public:
    FisheyeDewarpState state;
    FisheyeDewarpState fisheyeDewarpState() const override { return state; }
signals:
    void fisheyeMountTypeChanged();
    void fisheyeViewTypeChanged();
    void outputSizeChanged();
    void fisheyPTZChanged();
    void dewarpedChanged();
};

// Without a texture (no window, or the software scene graph) there is no 360
// camera: the neutral view, and a view asked for is refused.
TEST(VideoSurface, Camera360WithoutTextureIsTheNeutralView)
{
    ZoltVideoSurface surface;
    QSignalSpy changed(&surface, &ZoltVideoSurface::cameraParams360Changed);
    EXPECT_EQ(surface.cameraParams360(), QVector3D(0, 0, 90));
    EXPECT_FALSE(surface.has360Renderer());
    EXPECT_FALSE(surface.setCameraParams360({30, 10, 60}));
    surface.setProperty("cameraParams360", QVector3D(30, 10, 60));
    EXPECT_EQ(surface.property("cameraParams360").value<QVector3D>(), QVector3D(0, 0, 90));
    EXPECT_EQ(changed.count(), 0);
}

TEST(VideoSurface, BoundDewarperDrivesTheGeometryAndProjectionFlagsResetTheView)
{
    ZoltVideoSurface surface;
    surface.setSize(QSizeF(400, 400));
    surface.setProperty("fillMode", int(ZoltVideoSurface::KeepAspectRatio));
    TestSample frame(2, 200, 100);
    frame.planes[0].assign(size_t(200) * 4 * 100, 0x40);
    frame.strides[0] = 800;
    frame.attach();
    surface.uploadSample(&frame);
    ASSERT_TRUE(orvtest::waitFor([&] { return surface.dstRect() == QRectF(0, 100, 400, 200); }));

    // Own dewarping (brand 3): the picture has the dewarped view's aspect, and
    // the item switches to the fisheye view without announcing it.
    QSignalSpy dewarpSpy(&surface, &ZoltVideoSurface::dewarpTypeChanged);
    auto dewarper = std::make_unique<ScriptedDewarper>();
    dewarper->state.brandType = 3;
    dewarper->state.outputAspectRatio = 4.0f;
    surface.setDewarper(dewarper.get());
    EXPECT_EQ(surface.dewarper(), dewarper.get());
    EXPECT_EQ(surface.dewarpType(), ZoltVideoSurface::FisheyeDewarp);
    EXPECT_EQ(dewarpSpy.count(), 0);
    EXPECT_TRUE(orvtest::waitFor([&] { return surface.dstRect() == QRectF(0, 150, 400, 100); }));
    // A new mount type recomputes the rectangle from the dewarper's new aspect.
    dewarper->state.outputAspectRatio = 1.0f;
    emit dewarper->fisheyeMountTypeChanged();
    EXPECT_TRUE(orvtest::waitFor([&] { return surface.dstRect() == QRectF(0, 0, 400, 400); }));
    // A dewarper that goes unbinds itself; the frame's own aspect returns.
    dewarper.reset();
    EXPECT_EQ(surface.dewarper(), nullptr);
    surface.setProperty("ratio", 1.0001);
    EXPECT_TRUE(orvtest::waitFor([&] { return std::abs(surface.dstRect().height() - 200) < 0.1; }));
    // An object that is no dewarper binds nothing.
    QObject other;
    surface.setDewarper(&other);
    EXPECT_EQ(surface.dewarper(), nullptr);

    // Views of a 360-degree source: the panorama is 2:1, the sphere views square.
    const struct {
        ZoltVideoSurface::DewarpType type;
        QRectF want;
    } views[] = {{ZoltVideoSurface::Equirectangular, {0, 100, 400, 200}},
                 {ZoltVideoSurface::Spherical, {0, 0, 400, 400}},
                 {ZoltVideoSurface::Stereographic, {0, 0, 400, 400}}};
    surface.setProperty("ratio", 1.0);
    for (const auto& v : views) {
        surface.setDewarpType(v.type);
        EXPECT_TRUE(orvtest::waitFor([&] { return surface.dstRect() == v.want; })) << int(v.type);
    }
    // New source flags derive the distortion and drop the chosen view.
    QSignalSpy distortionSpy(&surface, &ZoltVideoSurface::distortionTypeChanged);
    dewarpSpy.clear();
    const struct {
        quint32 flags;
        ZoltVideoSurface::DistortionType want;
    } flags[] = {{0x10000, ZoltVideoSurface::DualODistortion},
                 {0x30000, ZoltVideoSurface::DualODistortion},
                 {0x20000, ZoltVideoSurface::EquirectangularDistortion},
                 {0, ZoltVideoSurface::NoDistortion}};
    for (const auto& f : flags) {
        surface.setDewarpType(ZoltVideoSurface::Spherical);
        dewarpSpy.clear();
        const int before = distortionSpy.count();
        surface.setProjectionFlags(f.flags);
        surface.setProjectionFlags(f.flags); // the same flags again change nothing
        ASSERT_TRUE(orvtest::waitFor([&] { return distortionSpy.count() > before; })) << f.flags;
        orvtest::pump(20);
        EXPECT_EQ(distortionSpy.count(), before + 1) << f.flags;
        EXPECT_EQ(surface.distortionType(), f.want) << f.flags;
        EXPECT_EQ(surface.dewarpType(), ZoltVideoSurface::NoDewarp);
        EXPECT_EQ(dewarpSpy.count(), 1);
    }
    surface.uploadSample(nullptr);
}

TEST(VideoSurface, FrameSignalsFromADecoderThreadReachQmlOnTheItemsThread)
{
    // A QML item bound to the frame signals, fed from a decoder thread: the
    // signals arrive on the item's thread (posted, not emitted on the
    // decoder's), and a notice still queued when the item goes is dropped
    // with it. Qt Quick's own carrier for a signal emitted on another thread
    // stays allocated when its item died first.
    qmlRegisterType<ZoltVideoSurface>("VideoSurfaceTest", 1, 0, "ZoltVideoSurface");
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport VideoSurfaceTest\n"
                      "ZoltVideoSurface { property int updates: 0; property real shown: timestamp + (hasVideo ? 1 : 0);"
                      " onImageUpdated: updates++ }",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto* surface = qobject_cast<ZoltVideoSurface*>(object.get());
    ASSERT_TRUE(surface);
    std::mutex mutex;
    std::vector<QThread*> threads;
    for (auto signal :
         {&ZoltVideoSurface::timestampChanged, &ZoltVideoSurface::imageChanged, &ZoltVideoSurface::imageUpdated})
        QObject::connect(
            surface, signal, surface,
            [&] {
                std::lock_guard lock(mutex);
                threads.push_back(QThread::currentThread());
            },
            Qt::DirectConnection);
    const auto seen = [&] {
        std::lock_guard lock(mutex);
        return threads;
    };
    TestSample* sample = makeYuvBars(5, 1);
    std::thread decoder([&] {
        surface->uploadSample(sample);
        surface->uploadSample(sample);
    });
    decoder.join();
    EXPECT_TRUE(seen().empty()) << "emitted on the decoder thread";
    ASSERT_TRUE(orvtest::waitFor([&] { return !seen().empty(); }, 2000));
    for (QThread* thread : seen())
        EXPECT_EQ(thread, surface->thread());
    EXPECT_TRUE(surface->hasVideo());
    EXPECT_EQ(object->property("updates").toInt(), 1) << "both frames in one notice";

    std::thread late([&] { surface->uploadSample(nullptr); });
    late.join();
    object.reset(); // the notice of the empty frame is still queued
    QCoreApplication::processEvents();
    EXPECT_EQ(sample->refs, 1u);
    delete sample;
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "videoplayer_surface_test.moc"
