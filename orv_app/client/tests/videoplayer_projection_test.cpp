// The 360-degree projection renderers: their view rules (mouse, zoom,
// camera values, meshes, uniforms) everywhere, and under Xvfb (Mesa's
// software GL) the pictures they draw from a coordinate-coded frame: every
// output pixel tells which frame coordinate it was sampled at, compared with
// the projection computed here.
#include "videoplayer/projectionrenders.h"
#include "videoplayer/zoltplayerwencodec.h"

#include "sessionbox/supporttables.h"

#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

namespace {

constexpr double kPi = 3.14159265358979;

// A session that knows one dual-fisheye camera's projection values.
class ProjectionDirectory final : public PlayerDirectory {
public:
    std::optional<std::array<float, 11>> values;
    uint askedMode = 0;
    QSize askedSize;
    bool autonomyInfoByChannelID(const QString&, AutonomyConnectInfo*) override { return false; }
    QArdunChannel* channel(const QString&) override { return nullptr; }
    QString autonomyNameByChannelID(const QString&) override { return {}; }
    bool shouldRouteAutonomyViaProxy(const QString&) override { return false; }
    bool isChannelInVodiz(const QString&) override { return false; }
    QString centerHost() override { return {}; }
    uint16_t centerPort() override { return 0; }
    bool centerUseSsl() override { return false; }
    bool projectionParam(const QString&, uint mode, const QSize& size, ProjectionParam* inOut) override
    {
        askedMode = mode;
        askedSize = size;
        if (!values)
            return false;
        std::copy(values->begin(), values->end(), inOut->values);
        return true;
    }
};

TEST(ProjectionRules, SphereViewsStayInTheirLimits)
{
    DualOSphericalRender r(BaseRender::RGB, 0x10000);
    EXPECT_EQ(r.cameraParams(), (std::array<float, 3>{90, 0, 0})) << "(zoom, pitch, yaw)";
    // Moves below 10 units leave that axis; 0.1 degree per unit otherwise.
    const struct {
        double dx, dy;
        float yaw, pitch;
    } moves[] = {{9, -9, 0, 0}, {10, 0, -1, 0}, {0, -20, -1, 2}, {0, -2000, -1, 89}, {0, 5000, -1, -89},
                 {-30, 0, 2, -89}};
    for (const auto& m : moves) {
        const auto [yaw, pitch] = r.mouseMove(m.dx, m.dy);
        EXPECT_NEAR(yaw, m.yaw, 1e-4) << m.dx << "," << m.dy;
        EXPECT_NEAR(pitch, m.pitch, 1e-4) << m.dx << "," << m.dy;
    }
    // A wheel delta of 0 narrows the view; the field stays in [45, 90].
    EXPECT_EQ(r.mouseZoom(0), 89.0);
    EXPECT_EQ(r.mouseZoom(-1), 90.0);
    EXPECT_EQ(r.mouseZoom(-1), 90.0);
    for (int i = 0; i < 60; ++i)
        r.mouseZoom(1);
    EXPECT_EQ(r.mouseZoom(1), 45.0);
    r.setCameraParams(30, 120, 10);
    EXPECT_EQ(r.cameraParams(), (std::array<float, 3>{45, 89, 30}));
    r.setCameraParams(-30, -120, 200);
    EXPECT_EQ(r.cameraParams(), (std::array<float, 3>{90, -89, -30}));
    // The camera looks along front = (cos yaw cos pitch, sin pitch, sin yaw cos pitch).
    r.setCameraParams(90, 0, 90);
    EXPECT_NEAR(r.camera().front[0], 0, 1e-6);
    EXPECT_NEAR(r.camera().front[2], 1, 1e-6);
    EXPECT_NEAR(r.camera().up[1], 1, 1e-6);

    // The mesh: 3750 vertices, 7252 triangles, (theta, phi) or the panorama
    // coordinate after the positions.
    const std::vector<float> polar = DualOSphericalRender::sphereVertices(false);
    const std::vector<float> panorama = DualOSphericalRender::sphereVertices(true);
    ASSERT_EQ(polar.size(), 3750u * 5);
    const std::vector<uint32_t> indices = DualOSphericalRender::sphereIndices();
    EXPECT_EQ(indices.size(), 21756u);
    EXPECT_EQ(*std::max_element(indices.begin(), indices.end()), 3749u);
    EXPECT_NEAR(polar[3750 * 3 + 0], -kPi, 1e-5);           // first theta
    EXPECT_NEAR(polar[3750 * 3 + 1], -kPi / 2, 1e-5);       // first phi
    EXPECT_NEAR(polar[3750 * 5 - 2], kPi, 1e-4);            // last theta
    EXPECT_NEAR(panorama[3750 * 5 - 1], 1.0, 1e-4);         // last latitude coordinate
    EXPECT_NEAR(polar[3749 * 3 + 1], 1.0, 1e-5) << "the top ring is the pole";
}

TEST(ProjectionRules, StereographicViewsAndUniforms)
{
    DualOStereographicRender dual(BaseRender::RGB, 0x10000);
    EquirectangularStereographicRender equi(BaseRender::RGB);
    EXPECT_EQ(dual.cameraParams(), (std::array<float, 3>{4, 0, 90})) << "yaw 90 radians, as made";
    EXPECT_EQ(equi.cameraParams(), (std::array<float, 3>{6, 0, 90}));
    auto [yaw, pitch] = dual.mouseMove(5, 100);
    EXPECT_EQ(yaw, 90.0f);
    EXPECT_NEAR(pitch, 0.1745329, 1e-6);
    for (int i = 0; i < 100; ++i)
        dual.mouseZoom(-1);
    EXPECT_NEAR(dual.mouseZoom(-1), 6.0, 1e-6);
    for (int i = 0; i < 100; ++i)
        dual.mouseZoom(1);
    EXPECT_NEAR(dual.mouseZoom(0), 0.1, 1e-6);
    dual.setCameraParams(100, -50, 42);
    EXPECT_EQ(dual.cameraParams(), (std::array<float, 3>{42, -50, 100})) << "stored as given";
    // -yaw about z, then -pitch about x.
    dual.setCameraParams(float(kPi / 2), 0, 1);
    const std::array<float, 9> t = dual.transform();
    EXPECT_NEAR(t[0], 0, 1e-6);
    EXPECT_NEAR(std::abs(t[1]), 1, 1e-6);
    EXPECT_NEAR(t[8], 1, 1e-6);

    // The right lens takes the left lens's radius; y centres count from the bottom.
    const DualOUniforms d = DualOEquirectangularRender::dualOUniforms(DualOEquirectangularRender::defaultProjection());
    EXPECT_EQ(d.lc, (std::array<float, 2>{0.25f, 0.5f}));
    EXPECT_EQ(d.lr, (std::array<float, 2>{1.0f, 1.0f}));
    EXPECT_EQ(d.rc, (std::array<float, 2>{0.75f, 0.5f}));
    EXPECT_FLOAT_EQ(d.fov, 3.1415927f);
    const DualOUniforms u =
        DualOEquirectangularRender::dualOUniforms({0.2f, 0.4f, 0.2f, 0.45f, 0.1f, 0.7f, 0.6f, 0.1f, 0.1f, 0.2f, 3.3f});
    EXPECT_EQ(u.lc, (std::array<float, 2>{0.2f, 0.6f}));
    EXPECT_EQ(u.rr, u.lr);
    EXPECT_FLOAT_EQ(u.lr[0], 0.8f);
    EXPECT_FLOAT_EQ(u.ro, 0.2f);
}

// ------------------------------------------------------------ drawing

class ProjectionDrawing : public ::testing::Test {
protected:
    static constexpr int kFrameW = 256, kFrameH = 128;

    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server with OpenGL (run under xvfb-run)";
        m_surface.create();
        ASSERT_TRUE(m_context.create());
        ASSERT_TRUE(m_context.makeCurrent(&m_surface));
        m_gl.initializeOpenGLFunctions();
        PlayerDirectory::setCurrent(&m_directory);
    }
    void TearDown() override
    {
        PlayerDirectory::setCurrent(nullptr);
        if (QOpenGLContext::currentContext())
            m_context.doneCurrent();
    }
    // The frame: red = x coordinate, green = y coordinate (row 0 first, as
    // uploaded), blue marks the right half.
    static QImage codedFrame()
    {
        QImage frame(kFrameW, kFrameH, QImage::Format_RGBA8888);
        for (int y = 0; y < kFrameH; ++y)
            for (int x = 0; x < kFrameW; ++x)
                frame.setPixel(x, y,
                               qRgba(int((x + 0.5) * 255.0 / kFrameW + 0.5), int((y + 0.5) * 255.0 / kFrameH + 0.5),
                                     x < kFrameW / 2 ? 0 : 255, 255));
        return frame;
    }
    // Initialises, uploads the coded frame and draws into a w x h target.
    QImage draw(BaseRender& renderer, int w, int h)
    {
        renderer.initialize(QStringLiteral("ch"), kFrameW, kFrameH, 1, 2);
        EXPECT_TRUE(renderer.isLinked());
        const QImage frame = codedFrame();
        m_gl.glBindTexture(GL_TEXTURE_2D, renderer.texture(0));
        m_gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kFrameW, kFrameH, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                          frame.constBits());
        return redraw(renderer, w, h);
    }
    // Draws again, the frame's texture bound as the texture does it.
    QImage redraw(BaseRender& renderer, int w, int h)
    {
        QOpenGLFramebufferObject target(w, h);
        target.bind();
        m_gl.glActiveTexture(GL_TEXTURE0);
        m_gl.glBindTexture(GL_TEXTURE_2D, renderer.texture(0));
        m_gl.glViewport(0, 0, w, h);
        renderer.render();
        target.release();
        return target.toImage(true).convertToFormat(QImage::Format_RGBA8888);
    }

    QOffscreenSurface m_surface;
    QOpenGLContext m_context;
    QOpenGLFunctions m_gl;
    ProjectionDirectory m_directory;
};

// Where the dual-fisheye sampling reads the frame for a direction, and which
// lens: the rule the renderer's shader follows, written out once here.
struct Sampled {
    double u, v;
    bool right;
};
std::optional<Sampled> dualFisheyeCoordinate(double theta, double phi, const DualOUniforms& p)
{
    const double low = (kPi - (p.fov - kPi)) / 2, high = (kPi + (p.fov - kPi)) / 2;
    double x = std::cos(phi) * std::sin(theta), y = std::cos(phi) * std::cos(theta), z = std::sin(phi);
    const double at = std::abs(theta);
    if (at > low && at < high)
        return std::nullopt; // blended
    const bool right = at <= low;
    if (!right)
        x = -x, y = -y;
    const auto& c = right ? p.rc : p.lc;
    const auto& r = right ? p.rr : p.lr;
    const double angle = (right ? p.ro : p.lo) + std::atan2(z, x);
    const double polar = std::atan2(std::sqrt(std::max(0.0, 1 - y * y)), y);
    const double rho = polar / p.fov;
    return Sampled{c[0] + r[0] * rho * std::cos(angle) * 0.5, c[1] + r[1] * rho * std::sin(angle), right};
}

TEST_F(ProjectionDrawing, DualFisheyePanoramaSamplesEachLensWhereTheProjectionSays)
{
    const std::array<float, 11> custom = {0.26f, 0.5f, 0.23f, 0.46f, 0.2f, 0.74f, 0.52f, 0.1f, 0.1f, -0.3f, 3.1415927f};
    for (const std::optional<std::array<float, 11>>& values :
         {std::optional<std::array<float, 11>>(), std::optional<std::array<float, 11>>(custom)}) {
        SCOPED_TRACE(values ? "the camera's values" : "the defaults");
        m_directory.values = values;
        DualOEquirectangularRender renderer(BaseRender::RGB, 0x10000);
        const int w = 256, h = 128;
        const QImage shot = draw(renderer, w, h);
        EXPECT_EQ(m_directory.askedMode, 0x10000u);
        EXPECT_EQ(m_directory.askedSize, QSize(kFrameW, kFrameH));
        EXPECT_EQ(renderer.aspect(), 2.0f);
        const DualOUniforms p =
            DualOEquirectangularRender::dualOUniforms(values ? *values : DualOEquirectangularRender::defaultProjection());
        int checked = 0, wrong = 0;
        for (int iy = 4; iy < h; iy += 8)
            for (int ix = 4; ix < w; ix += 8) {
                const double theta = ((ix + 0.5) / w * 2 - 1) * kPi;
                const double phi = (1 - (iy + 0.5) / h * 2) * kPi / 2;
                if (std::abs(std::abs(theta) - kPi / 2) < 0.1)
                    continue; // the seam between the lenses
                const std::optional<Sampled> s = dualFisheyeCoordinate(theta, phi, p);
                ASSERT_TRUE(s.has_value());
                // Away from the frame's edges and its middle, where the
                // filtered texels mix the halves.
                if (s->u < 0.02 || s->u > 0.98 || std::abs(s->u - 0.5) < 0.02 || s->v < 0.02 || s->v > 0.98)
                    continue;
                const QRgb got = shot.pixel(ix, iy);
                const bool ok = std::abs(qRed(got) / 255.0 - s->u) < 0.03 &&
                                std::abs(qGreen(got) / 255.0 - s->v) < 0.03 &&
                                (qBlue(got) > 127) == (s->u >= 0.5);
                ++checked;
                if (!ok && ++wrong <= 5)
                    ADD_FAILURE() << "pixel " << ix << "," << iy << " (theta " << theta << ", phi " << phi
                                  << ") got " << qRed(got) << "," << qGreen(got) << "," << qBlue(got) << " want "
                                  << s->u * 255 << "," << s->v * 255 << (s->right ? " right" : " left");
            }
        EXPECT_GT(checked, 200);
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(ProjectionDrawing, PanoramaSphereLooksWhereItsCameraPoints)
{
    EquirectangularSphericalRender renderer(BaseRender::RGB);
    EXPECT_EQ(renderer.indexCount(), 0);
    const struct {
        float yaw, pitch;
        double u, v;
    } views[] = {{0, 0, 0.5, 0.5}, {90, 0, 0.75, 0.5}, {-45, 30, 0.375, 2.0 / 3.0}};
    bool initialised = false;
    for (const auto& view : views) {
        SCOPED_TRACE(::testing::Message() << "yaw " << view.yaw << " pitch " << view.pitch);
        renderer.setCameraParams(view.yaw, view.pitch, 60);
        QImage shot;
        if (!initialised) {
            shot = draw(renderer, 64, 64);
            initialised = true;
            EXPECT_EQ(renderer.indexCount(), 21756);
        } else {
            shot = redraw(renderer, 64, 64);
        }
        // The centre of the view: the panorama at (yaw, pitch).
        const QRgb centre = shot.pixel(32, 32);
        EXPECT_NEAR(qRed(centre) / 255.0, view.u, 0.03) << qRed(centre);
        EXPECT_NEAR(qGreen(centre) / 255.0, view.v, 0.03) << qGreen(centre);
    }
}

TEST_F(ProjectionDrawing, EveryRendererBuildsItsProgramAndDraws)
{
    m_directory.values.reset();
    std::unique_ptr<BaseRender> renderers[] = {
        std::make_unique<DualOSphericalRender>(BaseRender::RGB, 0x10000),
        std::make_unique<DualOStereographicRender>(BaseRender::RGB, 0x10000),
        std::make_unique<EquirectangularStereographicRender>(BaseRender::RGB),
        std::make_unique<DualOEquirectangularRender>(BaseRender::YUV420, 0x10000),
        std::make_unique<DualOSphericalRender>(BaseRender::NV12, 0x10000),
    };
    for (auto& r : renderers) {
        SCOPED_TRACE(r->metaObject()->className());
        const QImage shot = draw(*r, 64, 64);
        int lit = 0;
        for (int y = 0; y < 64; y += 4)
            for (int x = 0; x < 64; x += 4)
                lit += qAlpha(shot.pixel(x, y)) > 0;
        EXPECT_GT(lit, 100) << "most of the target is drawn";
    }
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
