// Drawing on OpenGL: frames handed to a real ZoltVideoSurface in an Xvfb
// window (Mesa's software GL) go through ZoltTexture and, for YUV, the
// BaseRender shaders; the window's pixels are compared with the colours the
// frames were made from. Also the renderer's program sources and colour
// rule, and the matrix helpers.
#include "videoplayer/baserender.h"
#include "videoplayer/zolttexture.h"
#include "videoplayer/zoltvideosurface.h"

#include "clienttestsupport.h"

#include "videoplayer_testframes.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOffscreenSurface>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QVector3D>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace videotest;

namespace {

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server with OpenGL (run under xvfb-run)";
        m_window = std::make_unique<QQuickWindow>();
        m_window->setColor(Qt::black);
        m_window->resize(kWidth * 4, kHeight * 4);
        m_surface = new ZoltVideoSurface(m_window->contentItem());
        m_surface->setSize(QSizeF(kWidth * 4, kHeight * 4));
        m_window->show();
        ASSERT_TRUE(orvtest::waitFor([this] { return m_window->isExposed(); }, 10000));
    }
    void TearDown() override { m_window.reset(); }

    // Hands the frame over and waits until the window shows it.
    bool show(IQMediaSample* sample)
    {
        QSignalSpy uploaded(m_surface, &ZoltVideoSurface::textureUploaded);
        if (!m_surface->uploadSample(sample))
            return false;
        return orvtest::waitFor([&] { return uploaded.count() > 0 && m_surface->framePresented(); }, 10000);
    }
    // The window's pixel at the centre of bar `bar`, in frame coordinates
    // scaled to the window.
    QRgb windowPixel(const QImage& shot, double fx, double fy) const
    {
        return shot.pixel(int(fx * shot.width()), int(fy * shot.height()));
    }

    std::unique_ptr<QQuickWindow> m_window;
    ZoltVideoSurface* m_surface = nullptr;
};

} // namespace

TEST_F(RenderTest, ColourBarsAndPackedRgbReachTheWindow)
{
    ASSERT_EQ(m_window->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    // Space 1 is BT.709, every other space BT.601; range 2 is full, every other
    // range (unspecified included) limited. Frames are labelled with (space,
    // range) and made with (madeSpace, madeRange).
    const struct {
        int space, range, madeSpace, madeRange;
    } cases[] = {{1, 1, 1, 1}, {1, 2, 1, 2}, {5, 1, 5, 1}, {6, 2, 6, 2}, {0, 0, 5, 1}, {1, 0, 1, 1}, {9, 2, 5, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "space " << c.space << " range " << c.range);
        std::unique_ptr<TestSample> made(makeYuvBars(c.madeSpace, c.madeRange));
        TestSample sample(3, kWidth, kHeight, c.space, c.range);
        for (int i = 0; i < 3; ++i)
            sample.planes[i] = made->planes[i];
        std::memcpy(sample.strides, made->strides, sizeof sample.strides);
        sample.attach();
        ASSERT_TRUE(show(&sample));
        // The texture holds its own reference on the render thread; a second
        // paint makes sure the uploaded picture is on screen.
        m_surface->update();
        const QImage shot = m_window->grabWindow();
        ASSERT_FALSE(shot.isNull());
        for (int bar = 0; bar < 8; ++bar) {
            const QRgb got = windowPixel(shot, (bar + 0.5) / 8, 0.5);
            EXPECT_LE(channelDiff(got, kBars[bar]), 16)
                << "bar " << bar << " got " << qRed(got) << "," << qGreen(got) << "," << qBlue(got);
        }
        m_surface->uploadSample(nullptr);
        m_surface->releaseMediaSample();
        EXPECT_TRUE(orvtest::waitFor([&] { return sample.refs == 1u; }, 5000)) << sample.refs;
    }

    // Packed frames: BGR32 with a padded stride and a negative height, BGR24
    // whose rows are not a multiple of four bytes.
    const struct {
        int kind, width, height, stride;
    } packed[] = {{2, 16, -8, 80}, {1, 10, 6, 32}};
    for (const auto& p : packed) {
        SCOPED_TRACE(::testing::Message() << "kind " << p.kind);
        const int h = std::abs(p.height);
        const int bpp = p.kind == 1 ? 3 : 4;
        TestSample sample(p.kind, p.width, p.height);
        sample.planes[0].assign(size_t(p.stride) * h, 0);
        sample.strides[0] = p.stride;
        // Left half red, right half blue, in memory order B, G, R(, X).
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < p.width; ++x) {
                uint8_t* px = &sample.planes[0][size_t(y) * p.stride + size_t(x) * bpp];
                const bool left = x < p.width / 2;
                px[0] = left ? 0 : 255, px[1] = uint8_t(y < h / 2 ? 0 : 128), px[2] = left ? 255 : 0;
                if (bpp == 4)
                    px[3] = 255;
            }
        sample.attach();
        ASSERT_TRUE(show(&sample));
        m_surface->update();
        const QImage shot = m_window->grabWindow();
        const Rgb topLeft{255, 0, 0}, bottomRight{0, 128, 255};
        EXPECT_LE(channelDiff(windowPixel(shot, 0.2, 0.2), topLeft), 8);
        EXPECT_LE(channelDiff(windowPixel(shot, 0.8, 0.8), bottomRight), 8);
        m_surface->uploadSample(nullptr);
        m_surface->releaseMediaSample();
        EXPECT_TRUE(orvtest::waitFor([&] { return sample.refs == 1u; }, 5000)) << sample.refs;
    }
}

// A tile that shows its picture reduced draws the reduced copy handed with
// the frame (32-bit RGB, through the texture's RGB path); as soon as
// something needs the whole picture (here digital zoom) the held frame is
// drawn instead, without waiting for the next one.
TEST_F(RenderTest, AReducedPictureIsDrawnUntilTheWholeOneIsNeeded)
{
    ASSERT_EQ(m_window->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    m_surface->setProperty("downScale", 2);
    m_surface->setOutputSize(QSize(kWidth / 2, kHeight / 2));
    std::unique_ptr<TestSample> frame(makeYuvBars(1, 1));
    TestSample reduced(2, kWidth / 2, kHeight / 2);
    reduced.planes[0].assign(size_t(kWidth / 2) * 4 * (kHeight / 2), 0);
    for (size_t i = 0; i < reduced.planes[0].size(); i += 4)
        reduced.planes[0][i + 1] = 255; // green (B, G, R, X)
    reduced.strides[0] = kWidth / 2 * 4;
    reduced.attach();
    QSignalSpy uploaded(m_surface, &ZoltVideoSurface::textureUploaded);
    ASSERT_TRUE(m_surface->uploadSample(frame.get(), &reduced));
    ASSERT_TRUE(orvtest::waitFor([&] { return uploaded.count() > 0 && m_surface->framePresented(); }, 10000));
    m_surface->update();
    const Rgb green{0, 255, 0};
    QImage shot = m_window->grabWindow();
    for (const double fx : {0.1, 0.5, 0.9})
        EXPECT_LE(channelDiff(windowPixel(shot, fx, 0.5), green), 8) << fx;

    // Zoom (the tile then asks for no reduced picture): the whole picture's
    // bars, from the frame already held.
    m_surface->setProperty("cropEnabled", true);
    m_surface->setProperty("downScale", 1);
    EXPECT_TRUE(orvtest::waitFor(
        [&] {
            shot = m_window->grabWindow();
            return channelDiff(windowPixel(shot, 0.5 / 8, 0.5), kBars[0]) <= 16;
        },
        5000));
    for (int bar = 0; bar < 8; ++bar)
        EXPECT_LE(channelDiff(windowPixel(shot, (bar + 0.5) / 8, 0.5), kBars[bar]), 16) << bar;
    m_surface->setProperty("cropEnabled", false);
    m_surface->uploadSample(nullptr);
    m_surface->releaseMediaSample();
    EXPECT_TRUE(orvtest::waitFor([&] { return reduced.refs == 1u && frame->refs == 1u; }, 5000));
    m_surface->setProperty("downScale", 1);
}

// A tile shows its surface once the GUI thread has seen the first picture,
// so the window may take that picture's update while the surface is still
// hidden. The held frame then waits: shown, the surface draws it without
// another frame coming (the next one may be most of a second away).
TEST_F(RenderTest, AFrameHandedWhileHiddenIsDrawnOnceShown)
{
    std::unique_ptr<TestSample> sample(makeYuvBars(5, 1));
    m_surface->setVisible(false);
    QSignalSpy uploaded(m_surface, &ZoltVideoSurface::textureUploaded);
    QSignalSpy swapped(m_window.get(), &QQuickWindow::frameSwapped);
    ASSERT_TRUE(m_surface->uploadSample(sample.get()));
    // Window frames go by while it is hidden, each with the surface's update.
    for (int i = 0; i < 3; ++i) {
        const int before = swapped.count();
        m_surface->update();
        m_window->update();
        ASSERT_TRUE(orvtest::waitFor([&] { return swapped.count() > before; }, 5000));
    }
    EXPECT_EQ(uploaded.count(), 0);
    m_surface->setVisible(true);
    m_surface->update();
    ASSERT_TRUE(orvtest::waitFor([&] { return uploaded.count() > 0 && m_surface->framePresented(); }, 5000));
    QImage shot;
    EXPECT_TRUE(orvtest::waitFor(
        [&] {
            shot = m_window->grabWindow();
            return channelDiff(windowPixel(shot, 0.5 / 8, 0.5), kBars[0]) <= 16;
        },
        5000));
    // The texture lets the frame go before the test's sample does.
    m_surface->uploadSample(nullptr);
    m_surface->releaseMediaSample();
    EXPECT_TRUE(orvtest::waitFor([&] { return sample->refs == 1u; }, 5000));
}

TEST_F(RenderTest, FillModeCropAndHiddenContent)
{
    std::unique_ptr<TestSample> sample(makeYuvBars(5, 1));
    // Aspect fit in a square window: bars fill the middle band, black above.
    m_window->resize(kWidth * 2, kWidth * 2);
    m_surface->setSize(QSizeF(kWidth * 2, kWidth * 2));
    m_surface->setProperty("fillMode", int(ZoltVideoSurface::KeepAspectRatio));
    ASSERT_TRUE(show(sample.get()));
    ASSERT_TRUE(orvtest::waitFor([&] { return m_surface->dstRect().height() < kWidth; }, 5000));
    m_surface->update();
    QImage shot = m_window->grabWindow();
    EXPECT_LE(channelDiff(windowPixel(shot, 0.5 / 8, 0.1), Rgb{0, 0, 0}), 8);
    EXPECT_LE(channelDiff(windowPixel(shot, 0.5 / 8, 0.5), kBars[0]), 16);

    // Crop to the right half: the last bar fills the right edge, the fifth
    // the left edge.
    m_surface->setProperty("fillMode", int(ZoltVideoSurface::Stretch));
    m_surface->setCropRect(QRectF(0.5, 0, 0.5, 1));
    m_surface->setProperty("cropEnabled", true);
    ASSERT_TRUE(orvtest::waitFor(
        [&] {
            const QImage s = m_window->grabWindow();
            return channelDiff(windowPixel(s, 0.05, 0.5), kBars[4]) <= 16 &&
                   channelDiff(windowPixel(s, 0.95, 0.5), kBars[7]) <= 16;
        },
        5000));

    // Hidden content drops the picture but the frame counts as presented.
    m_surface->setContentVisible(false);
    EXPECT_TRUE(m_surface->framePresented());
    ASSERT_TRUE(orvtest::waitFor([&] { return !m_surface->hasTexture(); }, 5000));
    shot = m_window->grabWindow();
    EXPECT_LE(channelDiff(windowPixel(shot, 0.5, 0.5), Rgb{0, 0, 0}), 8);
    m_surface->setContentVisible(true);
    m_surface->uploadSample(nullptr);
}

TEST_F(RenderTest, DeletedSurfaceReleasesItsFrameOnTheRenderThread)
{
    std::unique_ptr<TestSample> sample(makeYuvBars(1, 2));
    ASSERT_TRUE(show(sample.get()));
    EXPECT_TRUE(m_surface->hasTexture());
    delete m_surface;
    m_surface = nullptr;
    // The texture's reference goes with the texture, deleted by a render job.
    m_window->contentItem()->update();
    EXPECT_TRUE(orvtest::waitFor([&] { return sample->refs == 1u; }, 5000)) << sample->refs;
}

TEST_F(RenderTest, MirrorShowsItsSourcesPicture)
{
    // The right half of the window mirrors the surface on the left half.
    m_surface->setSize(QSizeF(kWidth * 2, kHeight * 4));
    auto* mirror = new ZoltVideoSurface(m_window->contentItem());
    mirror->setPosition(QPointF(kWidth * 2, 0));
    mirror->setSize(QSizeF(kWidth * 2, kHeight * 4));
    mirror->shareImageFrom(nullptr); // refused with a warning
    EXPECT_EQ(mirror->sharedSource(), nullptr);
    mirror->shareImageFrom(m_surface);
    std::unique_ptr<TestSample> sample(makeYuvBars(1, 1));
    ASSERT_TRUE(show(sample.get()));
    EXPECT_TRUE(orvtest::waitFor([&] { return mirror->hasVideo() && mirror->framePresented(); }, 5000));
    EXPECT_TRUE(orvtest::waitFor(
        [&] {
            const QImage s = m_window->grabWindow();
            bool same = true;
            for (int bar = 0; bar < 8; ++bar)
                same = same && channelDiff(windowPixel(s, 0.5 + (bar + 0.5) / 16, 0.5), kBars[bar]) <= 16;
            return same;
        },
        5000));
    // Its own picture comes from the source's frame.
    EXPECT_EQ(mirror->getCurrentImage().size(), QSize(kWidth, kHeight));
    // The source goes: the mirror has nothing to show.
    delete m_surface;
    m_surface = nullptr;
    EXPECT_FALSE(mirror->hasVideo());
    EXPECT_TRUE(orvtest::waitFor(
        [&] {
            return channelDiff(windowPixel(m_window->grabWindow(), 0.75, 0.5), Rgb{0, 0, 0}) <= 8;
        },
        5000));
    EXPECT_TRUE(orvtest::waitFor([&] { return sample->refs == 1u; }, 5000)) << sample->refs;
}

// The 360 camera crosses to the render thread: a view asked for before a 360
// renderer exists is refused but kept, and the renderer made later starts
// with it; the projection switched off drops both.
TEST_F(RenderTest, Camera360ViewWaitsForTheRendererAndGoesWithTheProjection)
{
    EXPECT_FALSE(m_surface->setCameraParams360({10, 5, 70})) << "no texture yet";
    EXPECT_EQ(m_surface->cameraParams360(), QVector3D(0, 0, 90));
    std::unique_ptr<TestSample> sample(makeYuvBars(1, 1));
    m_surface->setProjectionFlags(0x20000); // an equirectangular source
    ASSERT_TRUE(show(sample.get()));
    EXPECT_FALSE(m_surface->has360Renderer());
    m_surface->setDewarpType(ZoltVideoSurface::Equirectangular); // no projection of that source
    m_surface->update();
    EXPECT_FALSE(m_surface->setCameraParams360({10, 5, 70}));
    const QImage plain = m_window->grabWindow();

    QSignalSpy yaw(m_surface, &ZoltVideoSurface::yawChanged);
    m_surface->setDewarpType(ZoltVideoSurface::Spherical);
    ASSERT_TRUE(orvtest::waitFor([&] { return m_surface->has360Renderer(); }, 10000));
    EXPECT_EQ(m_surface->cameraParams360(), QVector3D(10, 5, 70)) << "the kept view";
    EXPECT_TRUE(orvtest::waitFor([&] { return !yaw.isEmpty() && yaw.last().at(0).toDouble() == 10.0; }, 5000));
    // The sphere from inside: another picture than the flat frame.
    EXPECT_TRUE(orvtest::waitFor([&] { return m_window->grabWindow() != plain; }, 5000));

    m_surface->setDewarpType(ZoltVideoSurface::NoDewarp);
    ASSERT_TRUE(orvtest::waitFor([&] { return !m_surface->has360Renderer(); }, 10000));
    EXPECT_EQ(m_surface->cameraParams360(), QVector3D(0, 0, 90));
    m_surface->setDewarpType(ZoltVideoSurface::Spherical);
    ASSERT_TRUE(orvtest::waitFor([&] { return m_surface->has360Renderer(); }, 10000));
    EXPECT_EQ(m_surface->cameraParams360(), QVector3D(0, 0, 90)) << "the dropped view stays dropped";
    m_surface->uploadSample(nullptr);
    m_surface->releaseMediaSample();
    EXPECT_TRUE(orvtest::waitFor([&] { return sample->refs == 1u; }, 5000)) << sample->refs;
}

TEST(BaseRenderRules, ColourIndexAndProgramSources)
{
    // BT.709 for space 1, BT.601 otherwise; full for range 2, limited otherwise.
    const struct {
        int space, range, index;
    } cases[] = {{1, 1, 2}, {1, 2, 3}, {1, 0, 2}, {5, 1, 0}, {5, 2, 1}, {6, 2, 1}, {0, 0, 0}, {9, 2, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(BaseRender::colourIndex(c.space, c.range), c.index) << c.space << "/" << c.range;

    const QString yuv = BaseRender::fragmentSource(BaseRender::YUV420, 2);
    EXPECT_TRUE(yuv.startsWith(QStringLiteral("#define uv_coord y_coord\n#define uv_r r\n")));
    EXPECT_TRUE(yuv.contains(QStringLiteral("uniform sampler2D v_tex;")));
    EXPECT_TRUE(yuv.contains(QStringLiteral("1.7930"))); // BT.709 red from V
    EXPECT_TRUE(yuv.contains(QStringLiteral("yuv.x - 0.0625")));
    EXPECT_TRUE(BaseRender::fragmentSource(BaseRender::YUV420, 3).contains(QStringLiteral("yuv.x - 0.0000")));
    EXPECT_TRUE(BaseRender::fragmentSource(BaseRender::NV12, 0).contains(QStringLiteral("uniform sampler2D uv_tex;")));
    EXPECT_TRUE(BaseRender::fragmentSource(BaseRender::NV12_AFBC, 0)
                    .contains(QStringLiteral("#extension GL_OES_EGL_image_external : require\n")));
    EXPECT_TRUE(BaseRender::fragmentSource(BaseRender::RGB, 0).contains(QStringLiteral("uniform sampler2D u_image;")));

    // Core 3.2 and later get the version prelude; others compile as written.
    const QString fragment = QStringLiteral("#define texture2D texture2DRect\nvoid main() {}\n");
    const QString core = BaseRender::preparedSource(QOpenGLShader::Fragment, fragment, true);
    EXPECT_TRUE(core.startsWith(QStringLiteral("#version 150\n#define varying in\n#define texture2D texture\n")));
    EXPECT_TRUE(core.contains(QStringLiteral("#define gl_FragColor fragColor\n")));
    EXPECT_FALSE(core.contains(QStringLiteral("#define texture2D texture2DRect\n")));
    EXPECT_TRUE(BaseRender::preparedSource(QOpenGLShader::Vertex, fragment, true)
                    .startsWith(QStringLiteral("#version 150\n#define attribute in\n#define varying out\n")));
    EXPECT_EQ(BaseRender::preparedSource(QOpenGLShader::Fragment, fragment, false), fragment);
}

TEST(BaseRenderRules, MatrixHelpers)
{
    const Matrix4x4 identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const auto near = [](const Matrix4x4& a, const Matrix4x4& b) {
        for (int i = 0; i < 16; ++i)
            if (std::abs(a[i] - b[i]) > 1e-5f)
                return false;
        return true;
    };
    // Looking from the origin down -Z with +Y up is no transform at all.
    EXPECT_TRUE(near(lookAtMatrixRH({0, 0, 0}, {0, 0, -1}, {0, 1, 0}), identity));
    // A quarter turn about Z maps X onto Y; a translation column is kept.
    Matrix4x4 moved = identity;
    moved[12] = 5;
    const Matrix4x4 turned = rotateMatrix4x4(moved, float(M_PI / 2), {0, 0, 2});
    EXPECT_NEAR(turned[1], 1.0f, 1e-5f);
    EXPECT_NEAR(turned[0], 0.0f, 1e-5f);
    EXPECT_EQ(turned[12], 5.0f);
    EXPECT_TRUE(near(multiplyMatrix4x4(turned, identity), turned));
    const Matrix4x4 scaled = scaleMatrix4x4(identity, {2, 3, 4});
    EXPECT_EQ(scaled[0], 2.0f);
    EXPECT_EQ(scaled[5], 3.0f);
    EXPECT_EQ(scaled[10], 4.0f);
    EXPECT_EQ(scaled[15], 1.0f);
    const Matrix4x4 p = perspectiveMatrixRH(float(M_PI / 2), 2.0f, 1.0f, 3.0f);
    EXPECT_NEAR(p[0], 0.5f, 1e-5f);
    EXPECT_NEAR(p[5], 1.0f, 1e-5f);
    EXPECT_NEAR(p[10], -2.0f, 1e-5f);
    EXPECT_EQ(p[11], -1.0f);
    EXPECT_NEAR(p[14], -3.0f, 1e-5f);
    EXPECT_EQ(p[15], 0.0f);
    const Vec3 n = normalizeVec3({3, 0, 4});
    EXPECT_NEAR(n[0], 0.6f, 1e-6f);
    EXPECT_NEAR(n[2], 0.8f, 1e-6f);
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
