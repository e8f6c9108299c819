// The video output item and its GPU texture. Rules that need no GL run
// everywhere (dstRect, outputSize, crop, the picture as an image, snapshots,
// the videoSrc chain, the colour-variant and unpack-alignment rules); under
// Xvfb (Mesa's software OpenGL) pictures go through WMTexture and WMRender
// into a real Qt Quick window and the window's pixels are compared with the
// colours the pictures were made from.
#include "wmtexture.h"
#include "wmvideooutput.h"

#include "wmtestrace.h"
#include "wmtestsample.h"
#include "wmtestwait.h"

#include <zplayer/mediatoolkit.h>
#include <zplayer/zplayer_ids.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using namespace wmtest;

namespace {

// Qt Quick needs a QGuiApplication before the first item.
class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char a0[] = "sealverify_video_test";
        static char* argv[] = {a0, nullptr};
        new QGuiApplication(argc, argv);
    }
};
[[maybe_unused]] ::testing::Environment* const g_gui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// The media toolkit as the item reaches it through the engine's factory:
// converts to one flat colour, or fails with a given code.
class FakeToolkit final : public zplayer::IQMediaToolkit {
public:
    static inline ZRESULT result = 0;
    static inline int calls = 0;
    ZRESULT QueryInterface(const ZIID*, void** out) override
    {
        *out = nullptr;
        return ZRESULT(0xD1000004);
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    ZRESULT ConvertPlanarToBGR(int32_t width, int32_t height, int32_t inputFormat, const uint8_t* const*,
                               const int32_t*, int32_t outputKind, uint8_t* output, int32_t outputStride) override
    {
        ++calls;
        if (result != 0)
            return result; // leaves the output as it was
        if (inputFormat != 3 || outputKind != 2 || outputStride < width * 4)
            return ZRESULT(0xD100000A);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = output + ptrdiff_t(y) * outputStride + x * 4;
                p[0] = 10, p[1] = 20, p[2] = 200, p[3] = 255; // B, G, R
            }
        return 0;
    }
    ZRESULT CalcDewarpOutputSize(float, float, float, float, int32_t, int32_t, int32_t, int32_t, int32_t*,
                                 int32_t*) override
    {
        return ZRESULT(0xD100000A);
    }
    ZRESULT DewarpImage(float, float, float, float, int32_t, int32_t, float, float, float, int32_t,
                        zplayer::MediaToolkitSize, const uint8_t*, int32_t, int32_t, zplayer::MediaToolkitSize,
                        uint8_t*, int32_t) override
    {
        return ZRESULT(0xD100000A);
    }
    ZRESULT DewarpBitmap(float, float, float, float, int32_t, int32_t, float, float, float,
                         const zplayer::BITMAPINFOHEADER*, const uint8_t*, const zplayer::BITMAPINFOHEADER*,
                         uint8_t*) override
    {
        return ZRESULT(0xD100000A);
    }
};
FakeToolkit g_toolkit;

ZRESULT fakeFactory(const ZCLSID* clsid, const ZIID* iid, void** out)
{
    if (*clsid != zplayer::CLSID_MediaToolkit || *iid != zplayer::IID_IQMediaToolkit)
        return ZRESULT(0xD100000C);
    *out = static_cast<zplayer::IQMediaToolkit*>(&g_toolkit);
    return 0;
}

// A packed picture: left half red, right half blue, in memory order B, G, R(, X).
std::unique_ptr<PictureSample> packedHalves(int format, int w, int h, int stride)
{
    auto s = std::make_unique<PictureSample>(format, w, h);
    const int bpp = format == 1 ? 3 : 4;
    const int rows = std::abs(h);
    s->planes[0].assign(size_t(stride) * rows, 0x55);
    s->strides[0] = stride;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &s->planes[0][size_t(y) * stride + size_t(x) * bpp];
            const bool left = x < w / 2;
            p[0] = left ? 0 : 255, p[1] = 0, p[2] = left ? 255 : 0;
            if (bpp == 4)
                p[3] = 255;
        }
    s->attach();
    return s;
}

bool hasGl()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

// ---- Rules without OpenGL ------------------------------------------------

TEST(VideoOutputRules, DstRectFollowsFillModeRatioAndSize)
{
    const struct {
        WMVideoOutput::FillMode mode;
        double ratio;
        QSizeF item;
        int fw, fh;
        QRectF expected;
    } cases[] = {
        {WMVideoOutput::Stretch, 1, {1000, 1000}, 1920, 1080, {0, 0, 1000, 1000}},
        {WMVideoOutput::KeepAspectRatio, 1, {1000, 1000}, 1920, 1080, {0, 218.75, 1000, 562.5}},
        {WMVideoOutput::KeepAspectRatio, 2, {1000, 1000}, 1920, 1080, {0, 359.375, 1000, 281.25}},
        {WMVideoOutput::KeepAspectRatio, 1, {1000, 500}, 640, 480, {(1000 - 500 * 4.0 / 3) / 2, 0, 500 * 4.0 / 3, 500}},
        {WMVideoOutput::KeepAspectRatio, 1, {0, 0}, 1920, 1080, {0, 0, 0, 0}},
        {WMVideoOutput::OriginalSize, 1, {800, 600}, 640, 480, {80, 60, 640, 480}},
        {WMVideoOutput::OriginalSize, 1, {1000, 1000}, 1920, 1080, {0, 218.75, 1000, 562.5}},
        {WMVideoOutput::FillModeTypeCount, 1, {1000, 1000}, 1920, 1080, {-460, -40, 1920, 1080}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " ratio " << c.ratio << " item " << c.item.width()
                                          << "x" << c.item.height());
        WMVideoOutput item;
        item.setSize(c.item);
        PictureSample sample(2, c.fw, c.fh);
        sample.planes[0].assign(size_t(c.fw) * c.fh * 4, 0);
        sample.strides[0] = c.fw * 4;
        sample.attach();
        item.setFillMode(c.mode);
        item.setRatio(c.ratio);
        QSignalSpy changed(&item, &WMVideoOutput::dstRectChanged);
        ASSERT_TRUE(item.uploadSample(&sample));
        // imageChanged reaches calcDstRect queued, as from the decoder thread.
        ASSERT_TRUE(waitFor([&] { return changed.count() > 0; }));
        const QRectF got = item.dstRect();
        EXPECT_DOUBLE_EQ(got.x(), c.expected.x());
        EXPECT_DOUBLE_EQ(got.y(), c.expected.y());
        EXPECT_DOUBLE_EQ(got.width(), c.expected.width());
        EXPECT_DOUBLE_EQ(got.height(), c.expected.height());
        EXPECT_EQ(changed.last().at(0).toRectF(), got);
        // Emitted every time, also when nothing changed.
        item.calcDstRect();
        EXPECT_EQ(changed.count(), 2);
        item.releaseMediaSample();
    }
    EXPECT_EQ(WMVideoOutput::Stretch, 0);
    EXPECT_EQ(WMVideoOutput::FillModeTypeCount, 3);
}

TEST(VideoOutputRules, WritesStoreAndSignalOnlyOnChange)
{
    WMVideoOutput item;
    QSignalSpy output(&item, &WMVideoOutput::outputSizeChanged);
    item.setOutputSize(QSize(100, 50));
    EXPECT_EQ(item.outputSize(), QSize(112, 64));
    item.setOutputSize(QSize(112, 64));
    item.setOutputSize(QSize(97, 49));
    EXPECT_EQ(output.count(), 1);
    item.setOutputSize(QSize(640, 480));
    EXPECT_EQ(item.outputSize(), QSize(640, 480));
    EXPECT_EQ(output.count(), 2);

    QSignalSpy crop(&item, &WMVideoOutput::cropRectChanged);
    item.setCropRect(QRectF(0, 0, 1, 1));
    EXPECT_EQ(crop.count(), 0);
    item.setCropRect(QRectF(0.25, 0.5, 0.5, 0.5));
    item.setCropRect(QRectF(0.25, 0.5, 0.5, 0.5));
    EXPECT_EQ(crop.count(), 1);

    QSignalSpy channel(&item, &WMVideoOutput::channelIDChanged);
    QSignalSpy ratio(&item, &WMVideoOutput::ratioChanged);
    QSignalSpy scale(&item, &WMVideoOutput::downScaleChanged);
    item.setChannelID(QStringLiteral("c1"));
    item.setChannelID(QStringLiteral("c1"));
    item.setRatio(1.0);
    item.setRatio(1.5);
    item.setDownScale(1);
    item.setDownScale(2);
    EXPECT_EQ(channel.count(), 1);
    EXPECT_EQ(ratio.count(), 1);
    EXPECT_EQ(scale.count(), 1);
}

TEST(VideoOutputRules, SamplesAreHeldCountedAndDropped)
{
    WMVideoOutput item;
    QSignalSpy changed(&item, &WMVideoOutput::imageChanged);
    QSignalSpy updated(&item, &WMVideoOutput::imageUpdated);
    auto a = packedHalves(2, 16, -8, 64);
    a->info().timestamp = 1234;
    a->attribute = 3;
    ASSERT_TRUE(item.uploadSample(a.get()));
    EXPECT_EQ(a->refs.load(), 2u);
    EXPECT_TRUE(item.hasVideo());
    EXPECT_TRUE(item.isHwDecode());
    EXPECT_EQ(item.timestamp(), 1234);
    auto b = packedHalves(2, 16, 8, 64); // same size (negative height is its absolute value)
    ASSERT_TRUE(item.uploadSample(b.get()));
    EXPECT_EQ(a->refs.load(), 1u);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(updated.count(), 1);
    auto c = packedHalves(1, 16, 8, 48); // another format
    ASSERT_TRUE(item.uploadSample(c.get()));
    EXPECT_EQ(changed.count(), 2);
    auto d = packedHalves(1, 18, 8, 64); // another size
    ASSERT_TRUE(item.uploadSample(d.get()));
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(c->refs.load(), 1u);

    item.releaseMediaSample();
    EXPECT_FALSE(item.hasVideo());
    EXPECT_EQ(item.timestamp(), 0);
    EXPECT_FALSE(item.isHwDecode());
    EXPECT_EQ(d->refs.load(), 1u);
    EXPECT_FALSE(item.uploadSample(static_cast<zplayer::IQMediaSample2*>(nullptr)));
    EXPECT_EQ(changed.count(), 4);
}

TEST(VideoOutputRules, ReleasedFromAnotherThread)
{
    WMVideoOutput item;
    auto picture = packedHalves(2, 8, 4, 32);
    ASSERT_TRUE(item.uploadSample(picture.get()));
    EXPECT_EQ(picture->refs.load(), 2u);
    std::thread([&item] { item.releaseMediaSample(); }).join();
    EXPECT_FALSE(item.hasVideo());
    EXPECT_EQ(picture->refs.load(), 1u);
    // The repaint it asks for arrives on the item's thread.
    QCoreApplication::processEvents();
}

TEST(VideoOutputRules, CurrentImageOfEachFormatAndItsCrop)
{
    WMVideoOutput item;
    EXPECT_TRUE(item.getCurrentImage().isNull());

    // Packed 24- and 32-bit, stride above the row: red stays red.
    std::unique_ptr<PictureSample> packed[2];
    for (int format : {1, 2}) {
        SCOPED_TRACE(format);
        auto& s = packed[format - 1];
        s = packedHalves(format, 10, -6, 64);
        ASSERT_TRUE(item.uploadSample(s.get()));
        const QImage image = item.getCurrentImage();
        ASSERT_EQ(image.size(), QSize(10, 6));
        EXPECT_EQ(image.pixel(1, 1) & 0xffffff, 0xff0000u);
        EXPECT_EQ(image.pixel(8, 5) & 0xffffff, 0x0000ffu);
        EXPECT_EQ(s->refs.load(), 2u); // the image holds no reference
    }

    // YUV through the toolkit.
    WMVideoOutput::setMediaFactory(&fakeFactory);
    PictureSample yuv(3, 32, 16);
    fillYuvBars(yuv, 32, 16, 5, 1);
    ASSERT_TRUE(item.uploadSample(&yuv));
    FakeToolkit::result = 0;
    QImage image = item.getCurrentImage();
    ASSERT_EQ(image.size(), QSize(32, 16));
    EXPECT_EQ(image.pixel(5, 5), qRgb(200, 20, 10));

    // Crop: the crop rectangle in pixels of the frame.
    item.setCropRect(QRectF(0.25, 0.5, 0.5, 0.5));
    item.setCropEnabled(true);
    image = item.getCurrentImage();
    EXPECT_EQ(image.size(), QSize(16, 8));
    item.setCropEnabled(false);

    // A failed conversion gives a null image, and a snapshot of it nothing.
    FakeToolkit::result = ZRESULT(0xD1000008);
    image = item.getCurrentImage();
    EXPECT_TRUE(image.isNull());
    QTemporaryDir dir;
    EXPECT_FALSE(item.doSnapshot({}, {}, dir.filePath("failed"), image, QStringLiteral("ts")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("failed.jpg")));
    FakeToolkit::result = 0;
    WMVideoOutput::setMediaFactory(nullptr);
    EXPECT_TRUE(item.getCurrentImage().isNull()); // no engine, no conversion
    item.releaseMediaSample();
    EXPECT_EQ(yuv.refs.load(), 1u);
}

TEST(VideoOutputRules, SnapshotNamesAndCaption)
{
    QTemporaryDir dir;
    WMVideoOutput item;
    QImage plain(200, 60, QImage::Format_RGB32);
    plain.fill(Qt::black);
    const struct {
        QString given, saved;
    } cases[] = {{"shot", "shot.jpg"}, {"shot.JPG", "shot.JPG.jpg"}, {"shot.jpg", "shot.jpg"}, {"a.png", "a.png.jpg"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        EXPECT_TRUE(item.doSnapshot("server", "camera", dir.filePath(c.given), plain, QString()));
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(c.saved)));
        if (c.given != c.saved) {
            EXPECT_FALSE(QFileInfo::exists(dir.filePath(c.given)));
        }
    }
    EXPECT_FALSE(item.doSnapshot("server", "camera", QString(), plain, QString()));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(".jpg")));
    EXPECT_FALSE(item.doSnapshot("server", "camera", dir.filePath("null"), QImage(), QString()));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("null.jpg")));

    // The caption: yellow text at the top left, nothing elsewhere.
    ASSERT_TRUE(item.doSnapshot("server", "camera", dir.filePath("captioned"), plain,
                                QStringLiteral("2026-12-29 10:00:00")));
    const QImage saved(dir.filePath("captioned.jpg"));
    ASSERT_EQ(saved.size(), plain.size());
    int yellowish = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x) {
            const QRgb p = saved.pixel(x, y);
            yellowish += qRed(p) > 60 && qGreen(p) > 60 && qBlue(p) < 40;
        }
    EXPECT_GT(yellowish, 20);
    EXPECT_LT(qRed(saved.pixel(190, 55)), 20);
}

TEST(VideoOutputRules, VideoSrcChainEndsAtACycle)
{
    WMVideoOutput a, b, c;
    auto sb = packedHalves(2, 4, 4, 16);
    sb->info().timestamp = 77;
    ASSERT_TRUE(b.uploadSample(sb.get()));
    a.setVideoSrc(&b);
    EXPECT_EQ(a.timestamp(), 77);
    b.setVideoSrc(&a); // a -> b -> a
    EXPECT_EQ(a.timestamp(), 77);
    EXPECT_EQ(b.timestamp(), 0); // b -> a -> (b visited): a's
    c.setVideoSrc(&c);
    EXPECT_EQ(c.timestamp(), 0);
    // updateFromSrc copies the source's picture.
    b.setVideoSrc(nullptr);
    a.updateFromSrc();
    EXPECT_TRUE(a.hasVideo());
    EXPECT_EQ(sb->refs.load(), 3u);
    a.releaseMediaSample();
    b.releaseMediaSample();
    EXPECT_EQ(sb->refs.load(), 1u);
}

TEST(TextureRules, ColourVariantsAndUnpackAlignment)
{
    const struct {
        int space, range, variant;
    } variants[] = {{5, 1, 0}, {5, 2, 1}, {5, 0, 1}, {1, 1, 2}, {1, 2, 3}, {1, 0, 3}, {6, 2, 0}, {2, 0, 0}, {0, 1, 0}};
    for (const auto& v : variants)
        EXPECT_EQ(WMRender::colorVariantFor(v.space, v.range), v.variant) << v.space << "/" << v.range;
    const struct {
        int row, alignment;
    } rows[] = {{1920, 4}, {960, 4}, {1366, 2}, {683, 1}, {1365, 1}, {682, 2}, {30, 2}, {4, 4}, {1, 1}};
    for (const auto& r : rows)
        EXPECT_EQ(WMTexture::unpackAlignment(r.row), r.alignment) << r.row;
    EXPECT_TRUE(WMRender::fragmentSource(WMRender::YUV420, 0).startsWith("#define uv_coord y_coord\n"));
    EXPECT_TRUE(WMRender::fragmentSource(WMRender::YUV420, 2).contains("1.793"));
    EXPECT_TRUE(WMRender::fragmentSource(WMRender::NV12, 3).contains("uv_tex"));
    WMRender render(WMRender::NV12);
    EXPECT_EQ(render.planeCount(), 2);
    EXPECT_EQ(render.rotate(3, 4), qMakePair(0.0f, 0.0f));
    EXPECT_EQ(render.zoom(5), 90.0);
}

// ---- A scene graph without OpenGL ----------------------------------------

namespace {

// Counts the "not OpenGL" warnings while it lives.
class NoGlWarnings {
public:
    NoGlWarnings() { s_previous = qInstallMessageHandler(&NoGlWarnings::handle); }
    ~NoGlWarnings() { qInstallMessageHandler(s_previous); }
    static inline std::atomic<int> count{0};

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type == QtWarningMsg && text.contains(QLatin1String("does not draw with OpenGL")))
            ++count;
        if (s_previous)
            s_previous(type, context, text);
    }
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace

// Offscreen, Qt Quick draws in software: the item shows nothing and says so
// once, however many frames it is asked for; the texture built without a GL
// context stays empty instead of resolving GL functions against nothing.
TEST(VideoOutputWithoutOpenGL, DrawsNothingAndWarnsOnce)
{
    if (hasGl())
        GTEST_SKIP() << "needs a scene graph without OpenGL (the offscreen run)";
    NoGlWarnings warnings;
    QQuickWindow window;
    window.setColor(Qt::black);
    window.resize(160, 120);
    auto* item = new WMVideoOutput(window.contentItem());
    item->setSize(QSizeF(160, 120));
    window.show();
    ASSERT_NE(window.rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    auto sample = packedHalves(2, 64, 48, 256);
    ASSERT_TRUE(item->uploadSample(sample.get()));
    EXPECT_TRUE(item->hasVideo());
    for (int frame = 0; frame < 3; ++frame) {
        item->update();
        const QImage shown = window.grabWindow();
        ASSERT_FALSE(shown.isNull());
        // The red half would be at the left: nothing of the picture is there.
        EXPECT_LT(qRed(shown.pixel(20, 60)), 128) << frame;
    }
    EXPECT_FALSE(item->hasTexture());

    WMTexture texture(&window);
    EXPECT_FALSE(texture.glAvailable());
    texture.setSample(sample.get(), QSize(64, 48));
    texture.setUploadPending(true);
    texture.onBeforeRendering();
    EXPECT_EQ(texture.textureId(), 0u);
    EXPECT_FALSE(texture.updateTexture());
    EXPECT_EQ(texture.rhiTexture(), nullptr);
    texture.setSample(nullptr, QSize());
    EXPECT_EQ(NoGlWarnings::count.load(), 1);
    item->releaseMediaSample();
    EXPECT_EQ(sample->refs.load(), 1u);
}

// ---- Under Xvfb ----------------------------------------------------------

namespace {

class VideoWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!hasGl())
            GTEST_SKIP() << "needs an X server with OpenGL (run under xvfb-run)";
        m_window = std::make_unique<QQuickWindow>();
        m_window->setColor(Qt::black);
        m_window->resize(512, 256);
        m_item = new WMVideoOutput(m_window->contentItem());
        m_item->setSize(QSizeF(512, 256));
        m_window->show();
        ASSERT_TRUE(waitFor([this] { return m_window->isExposed(); }));
        ASSERT_EQ(m_window->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    }
    void TearDown() override
    {
        m_window.reset();
        QCoreApplication::processEvents();
    }
    // Hands the picture over and waits for its upload; then the window's
    // pixels.
    QImage show(PictureSample* sample)
    {
        QSignalSpy uploaded(m_item, &WMVideoOutput::textureUploaded);
        if (!m_item->uploadSample(sample))
            return {};
        if (!waitFor([&] { return uploaded.count() > 0; }))
            return {};
        return m_window->grabWindow();
    }
    // Drops the item's picture and waits until the texture let its
    // reference go too (the sample may then be destroyed).
    bool drop(PictureSample* sample)
    {
        m_item->releaseMediaSample();
        return waitFor([&] { return sample->refs.load() == 1u; });
    }
    static QRgb at(const QImage& shot, double fx, double fy)
    {
        return shot.pixel(int(fx * (shot.width() - 1)), int(fy * (shot.height() - 1)));
    }

    std::unique_ptr<QQuickWindow> m_window;
    WMVideoOutput* m_item = nullptr;
};

} // namespace

TEST_F(VideoWindowTest, ColourBarsInEachSpaceAndRange)
{
    // Pictures made with the coefficients their labels name; the texture
    // must pick the matching variant (an unspecified range is full for
    // BT.601 and BT.709, every other space is BT.601 limited).
    const struct {
        int space, range, madeSpace, madeRange;
    } cases[] = {{5, 1, 5, 1}, {5, 2, 5, 2}, {1, 1, 1, 1}, {1, 2, 1, 2}, {5, 0, 5, 2}, {1, 0, 1, 2}, {6, 2, 5, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "space " << c.space << " range " << c.range);
        PictureSample sample(3, 64, 16, c.space, c.range);
        fillYuvBars(sample, 64, 16, c.madeSpace, c.madeRange);
        const QImage shot = show(&sample);
        ASSERT_FALSE(shot.isNull());
        for (int bar = 0; bar < 8; ++bar) {
            const QRgb got = at(shot, (bar + 0.5) / 8, 0.5);
            EXPECT_LE(channelDiff(got, kBars[bar]), 12)
                << "bar " << bar << " got " << qRed(got) << "," << qGreen(got) << "," << qBlue(got);
        }
        EXPECT_TRUE(drop(&sample)) << sample.refs.load();
    }
}

TEST_F(VideoWindowTest, PackedPicturesWithPaddedStrides)
{
    const struct {
        int format, width, height, stride;
    } cases[] = {{2, 16, -8, 16 * 4 + 12}, {2, 16, 8, 64}, {1, 10, 6, 32}, {1, 9, 5, 27}, {2, 33, 7, 33 * 4 + 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "format " << c.format << " width " << c.width << " stride " << c.stride);
        auto sample = packedHalves(c.format, c.width, c.height, c.stride);
        const QImage shot = show(sample.get());
        ASSERT_FALSE(shot.isNull());
        for (double fy : {0.1, 0.5, 0.9}) {
            EXPECT_LE(channelDiff(at(shot, 0.15, fy), {255, 0, 0}), 8) << fy;
            EXPECT_LE(channelDiff(at(shot, 0.85, fy), {0, 0, 255}), 8) << fy;
        }
        EXPECT_TRUE(drop(sample.get()));
    }
}

TEST_F(VideoWindowTest, IntelDriversTakeNoBgrAndStoreBgrxAsReversedWords)
{
    // The vendor string decides; Mesa here stands in for an Intel driver.
    static std::mutex mutex;
    static QStringList critical;
    critical.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtCriticalMsg) {
                std::lock_guard lock(mutex);
                critical << text;
            }
        });
    WMTexture::overrideGlVendor(QStringLiteral("Intel Open Source Technology Center"));
    auto bgrx = packedHalves(2, 16, 8, 64);
    QImage shot = show(bgrx.get());
    const bool bgrxShown = !shot.isNull() && channelDiff(at(shot, 0.15, 0.5), {255, 0, 0}) <= 8 &&
                           channelDiff(at(shot, 0.85, 0.5), {0, 0, 255}) <= 8;
    const bool bgrxDropped = drop(bgrx.get());
    // A fresh texture for the 24-bit picture: it is refused, nothing drawn.
    m_window.reset();
    SetUp();
    auto bgr = packedHalves(1, 10, 6, 32);
    shot = show(bgr.get());
    const bool bgrRefused = !shot.isNull() && channelDiff(at(shot, 0.15, 0.5), {0, 0, 0}) <= 8 &&
                            channelDiff(at(shot, 0.85, 0.5), {0, 0, 0}) <= 8;
    const bool bgrDropped = drop(bgr.get());
    WMTexture::overrideGlVendor(QString());
    qInstallMessageHandler(previous);
    EXPECT_TRUE(bgrxShown);
    EXPECT_TRUE(bgrxDropped);
    EXPECT_TRUE(bgrRefused);
    EXPECT_TRUE(bgrDropped);
    {
        std::lock_guard lock(mutex);
        ASSERT_GE(critical.size(), 1);
        EXPECT_TRUE(critical[0].startsWith(QLatin1String("Intel video chip not support 24-bits texture!!!")))
            << critical[0].toStdString();
    }
    // The driver's own vendor again: the same picture is drawn.
    shot = show(bgr.get());
    ASSERT_FALSE(shot.isNull());
    EXPECT_LE(channelDiff(at(shot, 0.15, 0.5), {255, 0, 0}), 8);
    EXPECT_LE(channelDiff(at(shot, 0.85, 0.5), {0, 0, 255}), 8);
    EXPECT_TRUE(drop(bgr.get()));
}

TEST_F(VideoWindowTest, OddAndEvenWidthsKeepRowsAligned)
{
    // Luma rows of 1365 bytes need alignment 1 (2 would shear every row by
    // one more byte); 1366 takes 2 for luma, 1 for chroma; 1920 keeps 4.
    for (int w : {1365, 1366, 1920}) {
        SCOPED_TRACE(w);
        const int h = 240;
        PictureSample sample(3, w, h, 5, 2);
        sample.strides[0] = w;
        sample.strides[1] = sample.strides[2] = w / 2;
        sample.planes[0].assign(size_t(w) * h, 16);
        for (int y = 0; y < h; ++y)
            std::memset(&sample.planes[0][size_t(y) * w], 235, size_t(w / 2)); // left half light
        sample.planes[1].assign(size_t(w / 2) * (h / 2), 128);
        sample.planes[2].assign(size_t(w / 2) * (h / 2), 128);
        sample.attach();
        const QImage shot = show(&sample);
        ASSERT_FALSE(shot.isNull());
        for (double fy : {0.05, 0.5, 0.95}) {
            EXPECT_GT(qGreen(at(shot, 0.4, fy)), 200) << fy;
            EXPECT_LT(qGreen(at(shot, 0.6, fy)), 40) << fy;
            EXPECT_GT(qGreen(at(shot, 0.02, fy)), 200) << fy;
            EXPECT_LT(qGreen(at(shot, 0.98, fy)), 40) << fy;
        }
        EXPECT_TRUE(drop(&sample));
    }
}

TEST_F(VideoWindowTest, CropAndDownScaleChooseTheSourceRectangle)
{
    PictureSample sample(3, 64, 16, 5, 1);
    fillYuvBars(sample, 64, 16, 5, 1);
    m_item->setCropRect(QRectF(5.0 / 8, 0, 1.0 / 8, 1)); // the red bar alone
    m_item->setCropEnabled(true);
    QImage shot = show(&sample);
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(m_item->nodeSourceRect(), QRectF(40, 0, 8, 16));
    // The middle of the crop (its edges blend with the neighbour bars'
    // chroma).
    for (double fx : {0.3, 0.5, 0.7})
        EXPECT_LE(channelDiff(at(shot, fx, 0.5), kBars[5]), 12) << fx;
    m_item->setCropEnabled(false);
    m_item->setDownScale(2);
    m_item->setOutputSize(QSize(30, 10)); // raised to 32 x 16
    m_item->redrawTexture();
    ASSERT_TRUE(waitFor([&] { return m_item->nodeSourceRect() == QRectF(0, 0, 32, 16); }));
    m_item->setDownScale(1);
    m_item->update();
    ASSERT_TRUE(waitFor([&] { return m_item->nodeSourceRect() == QRectF(0, 0, 64, 16); }));
    // The last picture stays on screen after release; hasVideo goes false.
    m_item->releaseMediaSample();
    EXPECT_FALSE(m_item->hasVideo());
    ASSERT_TRUE(waitFor([&] { return sample.refs.load() == 1u; }));
    shot = m_window->grabWindow();
    EXPECT_LE(channelDiff(at(shot, (5 + 0.5) / 8, 0.5), kBars[5]), 12);
}

TEST_F(VideoWindowTest, FormatAndSizeChangesRebuildTheTexture)
{
    auto packed = packedHalves(2, 32, 16, 128);
    ASSERT_FALSE(show(packed.get()).isNull());
    EXPECT_TRUE(m_item->hasTexture());
    PictureSample yuv(3, 64, 16, 5, 1);
    fillYuvBars(yuv, 64, 16, 5, 1);
    QImage shot = show(&yuv);
    EXPECT_LE(channelDiff(at(shot, (2 + 0.5) / 8, 0.5), kBars[2]), 12);
    PictureSample bigger(3, 128, 32, 5, 1);
    fillYuvBars(bigger, 128, 32, 5, 1);
    shot = show(&bigger);
    EXPECT_LE(channelDiff(at(shot, (6 + 0.5) / 8, 0.5), kBars[6]), 12);
    shot = show(packed.get()); // back to packed after YUV
    EXPECT_LE(channelDiff(at(shot, 0.15, 0.5), {255, 0, 0}), 8);
    EXPECT_LE(channelDiff(at(shot, 0.85, 0.5), {0, 0, 255}), 8);
    m_item->releaseMediaSample();
    EXPECT_TRUE(waitFor([&] { return packed->refs.load() == 1u && yuv.refs.load() == 1u && bigger.refs.load() == 1u; }));
}

TEST_F(VideoWindowTest, ReleaseWhileTheRenderThreadUploads)
{
    // A decoder-like thread hands pictures over while the GUI thread drops
    // them and the window keeps drawing: the texture's sample and wrapper
    // are only ever touched on the render thread.
    PictureSample a(3, 64, 16, 5, 1), b(3, 64, 16, 1, 2);
    fillYuvBars(a, 64, 16, 5, 1);
    fillYuvBars(b, 64, 16, 1, 2);
    ASSERT_FALSE(show(&a).isNull());
    const RaceCounts counts = handOverWhileReleasing(m_item, {&a, &b}, 1500);
    EXPECT_TRUE(counts.letGo) << a.refs.load() << " " << b.refs.load();
    EXPECT_GT(counts.releases, 10);
}

TEST_F(VideoWindowTest, DebugCentrePixelAndMouseAnswers)
{
    // WM_DEBUG_FBO: each conversion logs the framebuffer's centre pixel.
    static std::mutex mutex;
    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (text.contains(QLatin1String("fbo centre pixel"))) {
                std::lock_guard lock(mutex);
                lines << text;
            }
        });
    qputenv("WM_DEBUG_FBO", "1");
    PictureSample sample(3, 64, 16, 5, 1);
    fillYuvBars(sample, 64, 16, 5, 1);
    const bool shown = !show(&sample).isNull();
    qunsetenv("WM_DEBUG_FBO");
    qInstallMessageHandler(previous);
    ASSERT_TRUE(shown);
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        // Four bytes (the centre lies on a bar edge: its colour is a blend),
        // opaque, no GL error.
        EXPECT_TRUE(lines[0].contains(QRegularExpression(QStringLiteral("pixel \\d+,\\d+,\\d+,255 gl error 0 "))))
            << lines[0].toStdString();
    }

    // The mouse reaches the renderer on the render thread: yaw 0, zoom 90.
    QSignalSpy yaw(m_item, &WMVideoOutput::yawChanged);
    QSignalSpy zoom(m_item, &WMVideoOutput::zoomChanged);
    emit m_item->mouseMoved(5, 3);
    emit m_item->mouseZoomed(2);
    ASSERT_TRUE(waitFor([&] { return yaw.count() == 1 && zoom.count() == 1; }));
    EXPECT_EQ(yaw.at(0).at(0).toDouble(), 0.0);
    EXPECT_EQ(zoom.at(0).at(0).toDouble(), 90.0);
    EXPECT_TRUE(drop(&sample));
}
