// The video surface on its own: frames handed as engine samples (colour bars
// per colour space and range, BGR24, BGR32) become the pictures it shows, and
// its geometry follows fill mode, crop and output size.
#include "appstate/globaldata.h"
#include "videoplayer/fisheyedewarpsource.h"
#include "videoplayer/zoltvideosurface.h"

#include "clienttestsupport.h"

#include "videoplayer_testframes.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QPointer>
#include <QSignalSpy>
#include <QVector3D>
#include <QThread>
#include <QTimer>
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

// A frame without a picture of its own (a hardware frame) is read back from
// what the item shows, in a nested event loop. A second call while that grab
// runs gets a null image at once instead of a second loop, and a surface
// deleted while its grab runs ends the grab with a null image.
TEST(VideoSurface, NestedGrabOfAFrameWithoutItsOwnPicture)
{
    QQuickWindow window;
    window.resize(kWidth, kHeight);
    window.show();
    ASSERT_TRUE(orvtest::waitFor([&] { return window.isExposed(); }, 10000));
    TestSample frame(3, kWidth, kHeight);
    frame.sampleType = MEDIA_SAMPLE_DRM;

    const auto surfaceWithFrame = [&] {
        auto* surface = new ZoltVideoSurface(window.contentItem());
        surface->setSize(QSizeF(kWidth, kHeight));
        EXPECT_TRUE(surface->uploadSample(&frame));
        EXPECT_TRUE(surface->hasVideo());
        return surface;
    };

    {
        SCOPED_TRACE("a second call during the grab");
        QPointer<ZoltVideoSurface> surface = surfaceWithFrame();
        bool outerReturned = false;
        bool innerDuringOuter = false;
        QImage inner(1, 1, QImage::Format_RGB32);
        QTimer::singleShot(0, surface, [&] {
            innerDuringOuter = !outerReturned;
            inner = surface->getCurrentImage();
        });
        const QImage outer = surface->getCurrentImage();
        outerReturned = true;
        EXPECT_TRUE(innerDuringOuter);
        // The grab itself gives the picture: the inner call's null image is
        // the guard's doing, not grabs failing here.
        EXPECT_FALSE(outer.isNull());
        EXPECT_TRUE(inner.isNull());
        // The surface grabs again once the first grab has ended.
        bool again = false;
        QTimer::singleShot(0, surface, [&] { again = true; });
        surface->getCurrentImage();
        EXPECT_TRUE(again) << "the second grab ran its own loop";
        delete surface.data();
    }
    {
        SCOPED_TRACE("the surface deleted during the grab");
        QPointer<ZoltVideoSurface> surface = surfaceWithFrame();
        QTimer::singleShot(0, window.contentItem(), [&] { delete surface.data(); });
        QElapsedTimer took;
        took.start();
        const QImage image = surface->getCurrentImage();
        EXPECT_TRUE(image.isNull());
        EXPECT_TRUE(surface.isNull());
        EXPECT_LT(took.elapsed(), 4000) << "the deletion ends the grab's wait";
    }
    EXPECT_EQ(frame.refs, 1u);
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}


// The size a picture is handed at for a tile that shows it reduced: the
// output size (its picture rectangle when the fill mode keeps the aspect),
// even sides, never larger than the picture; the whole picture (an empty
// size) when the tile is about as large as the picture.
TEST(VideoSurface, ReducedPictureSizeFollowsOutputDownScaleAndFillMode)
{
    using S = ZoltVideoSurface;
    const struct {
        QSize picture, output;
        int downScale;
        S::FillMode mode;
        double ratio;
        QSize expected; // empty: the whole picture
    } cases[] = {
        {{1920, 1080}, {480, 272}, 2, S::Stretch, 1.0, {480, 272}},
        {{1920, 1080}, {480, 272}, 1, S::Stretch, 1.0, {}},           // about as large: whole
        {{1920, 1080}, {240, 144}, 4, S::Stretch, 1.0, {240, 144}},
        {{1920, 1080}, {480, 480}, 2, S::KeepAspectRatio, 1.0, {480, 270}},
        {{1920, 1080}, {480, 480}, 2, S::KeepAspectRatio, 0.5, {428, 480}}, // narrower: full height
        {{640, 360}, {224, 128}, 2, S::KeepAspectRatio, 1.0, {224, 126}},
        {{640, 360}, {224, 128}, 8, S::Stretch, 1.0, {224, 128}},
        {{640, 360}, {1024, 576}, 2, S::Stretch, 1.0, {}},            // larger than the picture
        {{640, 360}, {1024, 160}, 2, S::Stretch, 1.0, {640, 160}},    // one side capped
        {{640, 360}, {208, 112}, 2, S::OriginalSize, 1.0, {200, 112}},
        {{200, 100}, {208, 112}, 2, S::OriginalSize, 1.0, {}},        // fits: its own size
        {{321, 241}, {161, 121}, 2, S::Stretch, 1.0, {162, 122}},     // odd sides rounded up
        {{1920, 1080}, {0, 0}, 2, S::Stretch, 1.0, {}},
        {{0, 0}, {480, 272}, 2, S::Stretch, 1.0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height() << " into "
                                        << c.output.width() << "x" << c.output.height() << " downScale "
                                        << c.downScale << " mode " << int(c.mode) << " ratio " << c.ratio);
        EXPECT_EQ(S::scaledPictureSize(c.picture, c.output, c.downScale, c.mode, c.ratio), c.expected);
    }
}

// What the item asks the decoder for follows its properties; whatever needs
// the whole picture (digital zoom, a dewarp or 360 view, a fisheye dewarper,
// a mirror) asks for it; the reduced picture handed with a frame is what the
// item holds to draw, the frame itself stays for snapshots.
TEST(VideoSurface, ReducedPictureIsAskedForOnlyWhileNothingNeedsTheWholeOne)
{
    if (GlobalData::instance()->usingSWRender())
        GTEST_SKIP() << "the software scene graph converts every frame on arrival";
    ZoltVideoSurface surface;
    const QSize picture(1920, 1080);
    EXPECT_TRUE(surface.displayPictureSize(picture).isEmpty()) << "downScale 1";
    surface.setProperty("downScale", 2);
    surface.setOutputSize(QSize(470, 260)); // rounded up to 480 x 272
    EXPECT_EQ(surface.displayPictureSize(picture), QSize(480, 272));
    surface.setProperty("fillMode", int(ZoltVideoSurface::KeepAspectRatio));
    EXPECT_EQ(surface.displayPictureSize(picture), QSize(480, 270));
    surface.setProperty("fillMode", int(ZoltVideoSurface::Stretch));

    surface.setProperty("cropEnabled", true);
    EXPECT_TRUE(surface.displayPictureSize(picture).isEmpty()) << "digital zoom";
    surface.setProperty("cropEnabled", false);
    surface.setDewarpType(ZoltVideoSurface::Spherical);
    EXPECT_TRUE(surface.displayPictureSize(picture).isEmpty()) << "360 view";
    surface.setDewarpType(ZoltVideoSurface::NoDewarp);
    {
        ScriptedDewarper dewarper;
        surface.setDewarper(&dewarper);
        EXPECT_TRUE(surface.displayPictureSize(picture).isEmpty()) << "fisheye dewarper";
        surface.setDewarper(nullptr);
    }
    {
        ZoltVideoSurface mirror;
        mirror.shareImageFrom(&surface);
        EXPECT_TRUE(surface.displayPictureSize(picture).isEmpty()) << "mirrored";
        mirror.setVideoSrc(nullptr);
        EXPECT_EQ(surface.displayPictureSize(picture), QSize(480, 272)) << "no longer mirrored";
        mirror.shareImageFrom(&surface);
    } // a mirror that goes counts no more
    EXPECT_EQ(surface.displayPictureSize(picture), QSize(480, 272));

    // The reduced picture is held beside the frame, replaced with every frame.
    TestSample frame(3, 1920, 1080);
    frame.planes[0].assign(size_t(1920) * 1080, 0x80);
    frame.planes[1].assign(size_t(960) * 540, 0x80);
    frame.planes[2].assign(size_t(960) * 540, 0x80);
    frame.strides[0] = 1920;
    frame.strides[1] = frame.strides[2] = 960;
    frame.attach();
    TestSample reduced(2, 480, 272);
    reduced.planes[0].assign(size_t(480) * 4 * 272, 0x40);
    reduced.strides[0] = 480 * 4;
    reduced.attach();
    ASSERT_TRUE(surface.uploadSample(&frame, &reduced));
    EXPECT_EQ(surface.heldDisplaySize(), QSize(480, 272));
    EXPECT_EQ(surface.heldDisplayKind(), 2);
    EXPECT_EQ(reduced.refs, 2u);
    EXPECT_EQ(surface.getCurrentImage().size(), picture) << "a snapshot takes the whole picture";
    ASSERT_TRUE(surface.uploadSample(&frame));
    EXPECT_TRUE(surface.heldDisplaySize().isEmpty()) << "the reduced picture goes with its frame";
    EXPECT_EQ(reduced.refs, 1u);
    // A picture that is not 32- or 24-bit RGB is not taken as the reduced one.
    ASSERT_TRUE(surface.uploadSample(&frame, &frame));
    EXPECT_TRUE(surface.heldDisplaySize().isEmpty());
    surface.uploadSample(&frame, &reduced);
    surface.releaseMediaSample();
    EXPECT_EQ(reduced.refs, 1u);
    EXPECT_EQ(frame.refs, 1u);
}

#include "videoplayer_surface_test.moc"
