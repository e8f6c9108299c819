// The 360-degree projection renderers: their view rules (mouse, zoom,
// camera values, meshes, uniforms) everywhere, and under Xvfb (Mesa's
// software GL) the pictures they draw from a coordinate-coded frame: every
// output pixel tells which frame coordinate it was sampled at, compared with
// the projection computed here.
#include "videoplayer/fisheyerender.h"
#include "videoplayer/projectionrenders.h"
#include "videoplayer/zoltplayerwencodec.h"
#include "videoplayer/zolttexture.h"

#include "videoplayer_testframes.h"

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

// Rounded like the angles it is compared with: the shaders work in floats, so a double this close
// to pi is ample for both the expected picture and the mesh checks.
constexpr double kPi = 3.14159265358979;

// A session that knows one dual-fisheye camera's projection values.
class ProjectionDirectory final : public PlayerDirectory {
public:
    // Empty makes projectionParam() decline, which sends the renderer to its default projection; a
    // value plays the part of a calibrated camera.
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
    // Copies all 11 values on success and leaves inOut as the caller filled it otherwise. The
    // question is recorded before the answer is decided, so a test can check mode and size in the
    // declined case too.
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

// One renderer carries its state through the whole test, so each expectation builds on the calls
// before it; inserting or reordering a call shifts the numbers that follow.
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
    // The rows add up. From (0, 0), dx 10 gives yaw -1, dy -20 gives pitch 2, dy -2000 would give
    // 202 and stops at 89, dy 5000 would give -411 and stops at -89, and dx -30 takes yaw from -1
    // to 2.
    for (const auto& m : moves) {
        // mouseMove() returns yaw before pitch, the reverse of their order in cameraParams().
        const auto [yaw, pitch] = r.mouseMove(m.dx, m.dy);
        EXPECT_NEAR(yaw, m.yaw, 1e-4) << m.dx << "," << m.dy;
        EXPECT_NEAR(pitch, m.pitch, 1e-4) << m.dx << "," << m.dy;
    }
    // A wheel delta of 0 narrows the view; the field stays in [45, 90].
    EXPECT_EQ(r.mouseZoom(0), 89.0);
    // A negative delta widens by one degree, 89 to 90; the same call again has to stay at the
    // upper limit.
    EXPECT_EQ(r.mouseZoom(-1), 90.0);
    EXPECT_EQ(r.mouseZoom(-1), 90.0);
    // Sixty one-degree steps from 90 would reach 30, so the lower limit must have taken effect on
    // the way.
    for (int i = 0; i < 60; ++i)
        r.mouseZoom(1);
    EXPECT_EQ(r.mouseZoom(1), 45.0);
    // The setter takes (yaw, pitch, zoom) while cameraParams() reports (zoom, pitch, yaw). Zoom 10
    // rises to 45 and pitch 120 falls to 89; yaw passes through without a limit.
    r.setCameraParams(30, 120, 10);
    EXPECT_EQ(r.cameraParams(), (std::array<float, 3>{45, 89, 30}));
    r.setCameraParams(-30, -120, 200);
    EXPECT_EQ(r.cameraParams(), (std::array<float, 3>{90, -89, -30}));
    // The camera looks along front = (cos yaw cos pitch, sin pitch, sin yaw cos pitch).
    r.setCameraParams(90, 0, 90);
    // Yaw 90 and pitch 0 put into the formula give (0, 0, 1), while up stays on +y.
    EXPECT_NEAR(r.camera().front[0], 0, 1e-6);
    EXPECT_NEAR(r.camera().front[2], 1, 1e-6);
    EXPECT_NEAR(r.camera().up[1], 1, 1e-6);

    // The mesh: 3750 vertices, 7252 triangles, (theta, phi) or the panorama
    // coordinate after the positions.
    const std::vector<float> polar = DualOSphericalRender::sphereVertices(false);
    const std::vector<float> panorama = DualOSphericalRender::sphereVertices(true);
    // The buffer is planar, not interleaved: 3750 * 3 position floats come first, then 3750 pairs.
    // The pair of vertex i therefore starts at 3750 * 3 + 2 * i.
    ASSERT_EQ(polar.size(), 3750u * 5);
    const std::vector<uint32_t> indices = DualOSphericalRender::sphereIndices();
    // 7252 triangles of three indices. The counts fit a grid of 75 by 50 vertices, whose 74 * 49
    // cells split into two triangles each.
    EXPECT_EQ(indices.size(), 21756u);
    // The highest index names the last vertex, so drawing with these indices does not read past
    // the vertex buffer.
    EXPECT_EQ(*std::max_element(indices.begin(), indices.end()), 3749u);
    EXPECT_NEAR(polar[3750 * 3 + 0], -kPi, 1e-5);           // first theta
    EXPECT_NEAR(polar[3750 * 3 + 1], -kPi / 2, 1e-5);       // first phi
    EXPECT_NEAR(polar[3750 * 5 - 2], kPi, 1e-4);            // last theta
    EXPECT_NEAR(panorama[3750 * 5 - 1], 1.0, 1e-4);         // last latitude coordinate
    // This reads y of the last vertex in the position block; on a unit sphere y = 1 is reached at
    // the pole alone.
    EXPECT_NEAR(polar[3749 * 3 + 1], 1.0, 1e-5) << "the top ring is the pole";
}

TEST(ProjectionRules, StereographicViewsAndUniforms)
{
    DualOStereographicRender dual(BaseRender::RGB, 0x10000);
    EquirectangularStereographicRender equi(BaseRender::RGB);
    EXPECT_EQ(dual.cameraParams(), (std::array<float, 3>{4, 0, 90})) << "yaw 90 radians, as made";
    EXPECT_EQ(equi.cameraParams(), (std::array<float, 3>{6, 0, 90}));
    // dx 5 is under the threshold, so yaw keeps 90. dy 100 at 0.001745329 radians per unit gives
    // 0.1745, ten degrees, and with the opposite sign to the sphere view, where a positive dy
    // lowers the pitch.
    auto [yaw, pitch] = dual.mouseMove(5, 100);
    EXPECT_EQ(yaw, 90.0f);
    EXPECT_NEAR(pitch, 0.1745329, 1e-6);
    // A hundred steps are more than the range needs, so both loops end on a limit and the checks
    // after them do not depend on the exact step.
    for (int i = 0; i < 100; ++i)
        dual.mouseZoom(-1);
    EXPECT_NEAR(dual.mouseZoom(-1), 6.0, 1e-6);
    for (int i = 0; i < 100; ++i)
        dual.mouseZoom(1);
    EXPECT_NEAR(dual.mouseZoom(0), 0.1, 1e-6);
    // Unlike the mouse calls and unlike the sphere view, this setter applies no limits: zoom 42
    // lies far outside [0.1, 6] and is still kept.
    dual.setCameraParams(100, -50, 42);
    EXPECT_EQ(dual.cameraParams(), (std::array<float, 3>{42, -50, 100})) << "stored as given";
    // -yaw about z, then -pitch about x.
    dual.setCameraParams(float(kPi / 2), 0, 1);
    // With yaw at a quarter turn the diagonal term is cos = 0 and its neighbour is a sine of size
    // 1. Only the size is compared, since the sign depends on how the matrix is stored. Element 8
    // stays 1 because pitch is 0.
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
    // Values that differ between the lenses show which one is used: y 0.4 becomes 1 - 0.4 = 0.6,
    // the left radius 0.2 becomes 0.8, and the right lens's own 0.1 radii have no effect because
    // rr equals lr. The tenth value is the right rotation.
    const DualOUniforms u =
        DualOEquirectangularRender::dualOUniforms({0.2f, 0.4f, 0.2f, 0.45f, 0.1f, 0.7f, 0.6f, 0.1f, 0.1f, 0.2f, 3.3f});
    EXPECT_EQ(u.lc, (std::array<float, 2>{0.2f, 0.6f}));
    EXPECT_EQ(u.rr, u.lr);
    EXPECT_FLOAT_EQ(u.lr[0], 0.8f);
    EXPECT_FLOAT_EQ(u.ro, 0.2f);
}

// A fisheye library's OpenGL viewer as the renderer reads it: a quad mesh
// over the whole view, identity projection, view and model matrices, and a
// texture matrix per view that picks a quarter of the frame (null: none).
class ScriptedViewer final : public zplayer::IQZoltFisheyeOGLViewer {
public:
    // Four corners in clip space, three floats each. With identity matrices they reach the screen
    // unchanged, so the texture matrix alone decides what a view shows.
    std::vector<float> vertices{-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    std::vector<float> coords{0, 0, 1, 0, 1, 1, 0, 1};
    std::vector<uint32_t> triangles{0, 1, 2, 2, 3, 0};
    // An empty entry becomes a null pointer in GetTextureMatrix(), which is how a test marks a
    // view as having nothing to show.
    std::array<std::optional<Matrix4x4>, 4> texture;
    Matrix4x4 identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bool withModel = true;
    // The count is kept but reaching zero deletes nothing: the tests hold the viewer on the stack.
    // It must be declared before any state or renderer that holds a reference, so that it is
    // destroyed after them.
    std::atomic<int> refs{1};

    // Column-major: scale by half, then move to quarter (qx, qy) of the frame.
    static Matrix4x4 quarter(int qx, int qy)
    {
        // Maps (s, t) to (0.5 s + 0.5 qx, 0.5 t + 0.5 qy). For quarter (1, 0) the mesh's s range
        // 0..1 becomes 0.5..1 and t becomes 0..0.5.
        return {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0.5f * float(qx), 0.5f * float(qy), 0, 1};
    }

    // No other interface is on offer: out is nulled and the same result code comes back whatever
    // id is asked for.
    ZRESULT QueryInterface(const ZIID*, void** out) override
    {
        *out = nullptr;
        return ZRESULT(0xD1000004);
    }
    uint32_t AddRef() override { return uint32_t(++refs); }
    uint32_t Release() override { return uint32_t(--refs); }
    // Counts are in elements, not floats: 12 floats report 4 vertices. A cleared vector reports 0
    // and null, which is the viewer without a mesh.
    const float* GetVertices(uint64_t* count) override
    {
        *count = vertices.size() / 3;
        return vertices.empty() ? nullptr : vertices.data();
    }
    const float* GetTexCoords(uint64_t* count) override
    {
        *count = coords.size() / 2;
        return coords.data();
    }
    const uint32_t* GetTriangles(uint64_t* count) override
    {
        *count = triangles.size() / 3;
        return triangles.data();
    }
    const float* GetProjectionMatrix(uint32_t) override { return identity.data(); }
    const float* GetViewMatrix(uint32_t) override { return identity.data(); }
    const float* GetModelMatrix(uint32_t) override { return withModel ? identity.data() : nullptr; }
    // The bound is tested before the array is indexed, so a view number past the fourth gets null
    // just like a view without a matrix. The pointer refers into this object and is good only
    // while the viewer lives and its entry is unchanged.
    const float* GetTextureMatrix(uint32_t view) override
    {
        return view < 4 && texture[view] ? texture[view]->data() : nullptr;
    }
};

TEST(FisheyeRenderRules, FourViewsTakeTheQuadrantsInOrder)
{
    using V = FisheyeRender::Viewport;
    // Row by row from y = 0: 1920 x 1080 gives four 960 x 540 rectangles, the second one starting
    // at x = 960 and the third at y = 540.
    EXPECT_EQ(FisheyeRender::viewportsFor(2, 1920, 1080),
              (std::array<V, 4>{V{0, 0, 960, 540}, V{960, 0, 960, 540}, V{0, 540, 960, 540}, V{960, 540, 960, 540}}));
    // Any other type tried here takes the whole frame as view 0 and leaves the remaining three
    // rectangles empty.
    for (int other : {0, 1, 4, 8, 16, 32})
        EXPECT_EQ(FisheyeRender::viewportsFor(other, 1920, 1080), (std::array<V, 4>{V{0, 0, 1920, 1080}, V{}, V{}, V{}}))
            << other;
    // A null state is accepted and gives the same starting view as the stereographic panorama
    // renderer.
    FisheyeRender r(BaseRender::YUV420, nullptr);
    EXPECT_EQ(r.cameraParams(), (std::array<float, 3>{6, 0, 90})) << "(scale, pitch, yaw) as made";
    // Only dx passes the threshold here: 20 units add about 0.0349 radians to yaw, and dy 5 is
    // dropped.
    r.mouseMove(20, 5);
    EXPECT_NEAR(r.cameraParams()[2], 90 + 20 * 0.001745329, 1e-5);
    EXPECT_EQ(r.cameraParams()[1], 0.0f) << "moves under 10 pixels leave the axis";
    EXPECT_NEAR(r.mouseZoom(-1), 6.0, 1e-6) << "the scale stays within [0.1, 6]";
    EXPECT_NEAR(r.mouseZoom(1), 5.9, 1e-6);
}

// The texture's choice of renderer: the frame's 360-degree flags with the
// item's dewarp type, else a fisheye frame the client dewarps itself (brand 3).
TEST(FisheyeRenderRules, TexturePicksTheRendererFromFlagsDewarpTypeAndDewarper)
{
    // Rows are (flags, dewarp type, lens, brand, class). Lens -1 stands for an ordinary frame.
    // Several rows differ from a neighbour in one field, so a failing row points at the rule that
    // broke.
    const struct {
        int flags, dewarpType, lens, brand; // brand -1: no dewarper
        const char* want;
    } cases[] = {
        {0x10000, 2, -1, -1, "DualOEquirectangularRender"},
        {0x10000, 3, -1, -1, "DualOSphericalRender"},
        {0x10000, 4, -1, -1, "DualOStereographicRender"},
        {0x10000, 1, -1, -1, "BaseRender"},
        {0x10000, 0, 0, 3, "BaseRender"}, // the flags decide before the dewarper
        {0x30000, 3, -1, -1, "DualOSphericalRender"},
        {0x20000, 3, -1, -1, "EquirectangularSphericalRender"},
        {0x20000, 4, -1, -1, "EquirectangularStereographicRender"},
        {0x20000, 2, -1, -1, "BaseRender"},
        {0, 1, 0, 3, "FisheyeRender"},
        {0, 0, 7, 3, "FisheyeRender"},
        {0, 1, -1, 3, "BaseRender"}, // not a fisheye frame
        {0, 1, 0, 1, "BaseRender"},  // the vendor's dewarping
        {0, 1, 0, -1, "BaseRender"},
        {0, 3, -1, -1, "BaseRender"},
    };
    for (const auto& c : cases) {
        // Sample and texture are made anew for each row, so no flag or dewarper carries over. The
        // sample is declared first because the texture is given its address.
        videotest::TestSample sample(3, 64, 64);
        sample.fisheye[0] = c.lens;
        ZoltTexture texture;
        texture.setSample(&sample, QSize(64, 64));
        texture.setProjectionFlags(c.flags);
        texture.setDewarpType(c.dewarpType);
        if (c.brand >= 0) {
            FisheyeDewarpState state;
            state.brandType = c.brand;
            texture.setDewarper(state);
        }
        // makeRenderer() hands over a plain pointer that the caller owns. The renderer is not
        // initialised here, which is why this test needs no OpenGL context.
        std::unique_ptr<BaseRender> r(texture.makeRenderer(BaseRender::YUV420));
        // The meta-object names the class the object was really made as, even though it is held
        // through a BaseRender pointer.
        EXPECT_STREQ(r->metaObject()->className(), c.want)
            << c.flags << " type " << c.dewarpType << " lens " << c.lens << " brand " << c.brand;
        if (auto* fisheye = qobject_cast<FisheyeRender*>(r.get())) {
            EXPECT_EQ(fisheye->cameraParams(), (std::array<float, 3>{6, 0, 90}));
        }
        texture.resetFrame();
    }
    // A dewarper state the fisheye renderer cannot follow asks for a new one.
    FisheyeDewarpState a;
    a.brandType = 3;
    FisheyeDewarpState b = a;
    b.outputAspectRatio = 3;
    EXPECT_FALSE(a.needsNewRenderer(b)) << "the aspect is the item's, not the renderer's";
    // The unary plus turns each captureless lambda into a plain function pointer. Without it the
    // four closures would have four types and the list could not be deduced.
    for (auto change : {+[](FisheyeDewarpState& s) { s.dewarped = true; },
                        +[](FisheyeDewarpState& s) { s.viewType = 2; },
                        +[](FisheyeDewarpState& s) { s.mountType = 4; },
                        +[](FisheyeDewarpState& s) { s.brandType = 1; }}) {
        // Starting again from a copy of a keeps the changes apart: each one alone has to be enough
        // to ask for a new renderer.
        FisheyeDewarpState c = a;
        change(c);
        EXPECT_TRUE(a.needsNewRenderer(c));
    }
}

// ------------------------------------------------------------ drawing

class ProjectionDrawing : public ::testing::Test {
protected:
    // Two to one, so each half, the share of one fisheye lens, is a 128 x 128 square and each
    // quarter is a whole 128 / 2 rows high.
    static constexpr int kFrameW = 256, kFrameH = 128;

    // The order matters: the context needs the surface to become current, and the function table
    // can be resolved only with a current context. A skip or a failed assertion leaves early, and
    // googletest then passes over the test body but still calls TearDown().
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
        // Takes back the pointer to this fixture's member before the fixture is destroyed; a later
        // lookup would otherwise read a dead object. After a skip no context was made current,
        // hence the check before doneCurrent().
        PlayerDirectory::setCurrent(nullptr);
        if (QOpenGLContext::currentContext())
            m_context.doneCurrent();
    }
    // The frame: red = x coordinate, green = y coordinate (row 0 first, as
    // uploaded), blue marks the right half.
    static QImage codedFrame()
    {
        QImage frame(kFrameW, kFrameH, QImage::Format_RGBA8888);
        // Each texel stores the coordinate of its own centre, rounded to 8 bits. Column 128 gives
        // 128.5 * 255 / 256, about 128, with blue 255, so red / 255 read back from a picture is
        // the u it was sampled at.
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
        // initialize() comes first because the texture names and the program exist only after it.
        // The last two arguments are colour space and range.
        renderer.initialize(QStringLiteral("ch"), kFrameW, kFrameH, 1, 2);
        // A non-fatal check, because the fatal ones return without a value and this function
        // returns an image.
        EXPECT_TRUE(renderer.isLinked());
        const QImage frame = codedFrame();
        // Only the first texture is filled. That is the whole picture for RGB; for YUV420 and NV12
        // the chroma stays without data, so colours from those renderers mean nothing here.
        m_gl.glBindTexture(GL_TEXTURE_2D, renderer.texture(0));
        m_gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kFrameW, kFrameH, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                          frame.constBits());
        return redraw(renderer, w, h);
    }
    // Draws again, the frame's texture bound as the texture does it.
    QImage redraw(BaseRender& renderer, int w, int h)
    {
        // Making the target binds its own colour texture, so the frame's texture has to be bound
        // after it and before render().
        QOpenGLFramebufferObject target(w, h);
        target.bind();
        m_gl.glActiveTexture(GL_TEXTURE0);
        m_gl.glBindTexture(GL_TEXTURE_2D, renderer.texture(0));
        m_gl.glViewport(0, 0, w, h);
        renderer.render();
        target.release();
        // Flipped on reading, so row 0 of the image is the top of the drawing, whereas OpenGL
        // counts rows from the bottom.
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
    // Frame coordinates from 0 to 1 across both lenses together, v counted from the first uploaded
    // row.
    double u, v;
    bool right;
};
// Turns the direction into a unit vector, brings the chosen lens's axis onto +y, and maps the
// angle off that axis linearly to a distance from the lens centre. Nothing is returned where the
// two lenses overlap, since a blend has no single source coordinate.
std::optional<Sampled> dualFisheyeCoordinate(double theta, double phi, const DualOUniforms& p)
{
    // The overlap is what the field of view has beyond a half turn. For fov 3.3 the extra is about
    // 0.158, so low is about 1.49 and high about 1.65; for fov pi both are pi / 2 and the band is
    // empty.
    const double low = (kPi - (p.fov - kPi)) / 2, high = (kPi + (p.fov - kPi)) / 2;
    double x = std::cos(phi) * std::sin(theta), y = std::cos(phi) * std::cos(theta), z = std::sin(phi);
    const double at = std::abs(theta);
    if (at > low && at < high)
        return std::nullopt; // blended
    const bool right = at <= low;
    // Half a turn about z, so the rest can treat both lenses alike. At theta = pi, phi = 0 the
    // vector (0, -1, 0) becomes (0, 1, 0), the centre of the left lens.
    if (!right)
        x = -x, y = -y;
    const auto& c = right ? p.rc : p.lc;
    const auto& r = right ? p.rr : p.lr;
    const double angle = (right ? p.ro : p.lo) + std::atan2(z, x);
    // The angle off the lens axis. Rounding can push y * y just above 1, and the max keeps the
    // square root from giving NaN there.
    const double polar = std::atan2(std::sqrt(std::max(0.0, 1 - y * y)), y);
    const double rho = polar / p.fov;
    // The x part is halved because one lens spans only half the frame's width. With the defaults,
    // theta = pi / 2 and phi = 0 give rho 0.5 and u = 0.75 + 0.5 * 0.5 = 1, the right edge, with v
    // = 0.5.
    return Sampled{c[0] + r[0] * rho * std::cos(angle) * 0.5, c[1] + r[1] * rho * std::sin(angle), right};
}

TEST_F(ProjectionDrawing, DualFisheyePanoramaSamplesEachLensWhereTheProjectionSays)
{
    // Centres, radii and rotations all differ from the defaults, and the two rotations have
    // opposite signs, so swapping the lenses would show. The field of view stays pi, which leaves
    // no blended band to predict.
    const std::array<float, 11> custom = {0.26f, 0.5f, 0.23f, 0.46f, 0.2f, 0.74f, 0.52f, 0.1f, 0.1f, -0.3f, 3.1415927f};
    for (const std::optional<std::array<float, 11>>& values :
         {std::optional<std::array<float, 11>>(), std::optional<std::array<float, 11>>(custom)}) {
        SCOPED_TRACE(values ? "the camera's values" : "the defaults");
        // Has to be set before draw(): the frame size reaches the renderer through initialize(),
        // and the directory is asked with that size.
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
        // Every eighth pixel both ways, 32 * 16 = 512 points before the skips below.
        for (int iy = 4; iy < h; iy += 8)
            for (int ix = 4; ix < w; ix += 8) {
                // Pixel centres become angles: theta runs from -pi to pi left to right, phi from
                // pi / 2 at the top to -pi / 2 at the bottom. Pixel 4,4 has phi = (1 - 9 / 128) *
                // pi / 2, about 1.46, close to the upper pole.
                const double theta = ((ix + 0.5) / w * 2 - 1) * kPi;
                const double phi = (1 - (iy + 0.5) / h * 2) * kPi / 2;
                if (std::abs(std::abs(theta) - kPi / 2) < 0.1)
                    continue; // the seam between the lenses
                const std::optional<Sampled> s = dualFisheyeCoordinate(theta, phi, p);
                // Holds because both projections have a field of view of pi, give or take float
                // rounding, and the seam is skipped above. A wider field in the list would need
                // its blended pixels skipped first.
                ASSERT_TRUE(s.has_value());
                // Away from the frame's edges and its middle, where the
                // filtered texels mix the halves.
                if (s->u < 0.02 || s->u > 0.98 || std::abs(s->u - 0.5) < 0.02 || s->v < 0.02 || s->v > 0.98)
                    continue;
                const QRgb got = shot.pixel(ix, iy);
                // 0.03 is about 7 of 255 levels, room for 8-bit rounding and filtering. Blue tells
                // the halves apart independently of red.
                const bool ok = std::abs(qRed(got) / 255.0 - s->u) < 0.03 &&
                                std::abs(qGreen(got) / 255.0 - s->v) < 0.03 &&
                                (qBlue(got) > 127) == (s->u >= 0.5);
                ++checked;
                // Every mismatch is counted but only the first five are printed, so a broken
                // projection does not flood the log.
                if (!ok && ++wrong <= 5)
                    ADD_FAILURE() << "pixel " << ix << "," << iy << " (theta " << theta << ", phi " << phi
                                  << ") got " << qRed(got) << "," << qGreen(got) << "," << qBlue(got) << " want "
                                  << s->u * 255 << "," << s->v * 255 << (s->right ? " right" : " left");
            }
        // Guards the skips: if they ever dropped nearly all points, the zero in the next check
        // would prove nothing.
        EXPECT_GT(checked, 200);
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(ProjectionDrawing, PanoramaSphereLooksWhereItsCameraPoints)
{
    EquirectangularSphericalRender renderer(BaseRender::RGB);
    // The index count is 0 until initialize() has built the mesh; the first draw() below brings it
    // to the full count.
    EXPECT_EQ(renderer.indexCount(), 0);
    const struct {
        // The expected point is u = 0.5 + yaw / 360 and v = 0.5 + pitch / 180. Yaw -45 gives 0.375
        // and pitch 30 gives 2 / 3.
        float yaw, pitch;
        double u, v;
    } views[] = {{0, 0, 0.5, 0.5}, {90, 0, 0.75, 0.5}, {-45, 30, 0.375, 2.0 / 3.0}};
    bool initialised = false;
    for (const auto& view : views) {
        SCOPED_TRACE(::testing::Message() << "yaw " << view.yaw << " pitch " << view.pitch);
        // For the first view this runs before initialize(), so the test also shows that making the
        // program and mesh does not reset the camera.
        renderer.setCameraParams(view.yaw, view.pitch, 60);
        QImage shot;
        if (!initialised) {
            shot = draw(renderer, 64, 64);
            initialised = true;
            EXPECT_EQ(renderer.indexCount(), 21756);
        } else {
            // Later views reuse the program, mesh and uploaded frame; only the camera has changed.
            shot = redraw(renderer, 64, 64);
        }
        // The centre of the view: the panorama at (yaw, pitch).
        const QRgb centre = shot.pixel(32, 32);
        // Pixel 32 lies half a pixel off the true centre, around half a degree at this zoom. The
        // tolerance is 10.8 degrees in yaw and 5.4 in pitch, so that does not matter.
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
        // A 16 x 16 grid gives 256 probes. Only alpha is looked at, since the YUV420 and NV12
        // renderers have just their first plane filled.
        int lit = 0;
        for (int y = 0; y < 64; y += 4)
            for (int x = 0; x < 64; x += 4)
                lit += qAlpha(shot.pixel(x, y)) > 0;
        EXPECT_GT(lit, 100) << "most of the target is drawn";
    }
}

// Shown as the scene graph shows the framebuffer's colour texture: its
// first row at the top.
QImage shownImage(QOpenGLFramebufferObject& target)
{
    // Left unflipped, in contrast to redraw(): row 0 here is the framebuffer's y = 0, so viewport
    // positions can be used directly as image positions.
    return target.toImage(false).convertToFormat(QImage::Format_RGBA8888);
}

TEST_F(ProjectionDrawing, FisheyeViewsDrawTheViewersMeshThroughEachViewsMatrices)
{
    // Declared before the state and the renderer, which refer to it, and so destroyed last; its
    // reference count does not keep it alive.
    ScriptedViewer viewer;
    // View i shows quarter 3 - i of the frame; view 2 has no texture matrix.
    viewer.texture = {ScriptedViewer::quarter(1, 1), ScriptedViewer::quarter(0, 1), std::nullopt,
                      ScriptedViewer::quarter(0, 0)};
    FisheyeDewarpState state;
    state.dewarped = true;
    state.brandType = 3;
    state.viewType = FisheyeRender::kQuadViews;
    state.viewer = zcom::ComPtr<zplayer::IQZoltFisheyeOGLViewer>(&viewer);
    FisheyeRender renderer(BaseRender::RGB, &state);
    renderer.initialize(QStringLiteral("ch"), kFrameW, kFrameH, 1, 2);
    ASSERT_TRUE(renderer.isLinked());
    EXPECT_TRUE(renderer.dewarpProgram());
    EXPECT_EQ(renderer.triangleCount(), 2);
    // The last quadrant is (128, 64) with size 128 x 64, so the layout comes from the frame size
    // given to initialize().
    EXPECT_EQ(renderer.viewports()[3], (FisheyeRender::Viewport{kFrameW / 2, kFrameH / 2, kFrameW / 2, kFrameH / 2}));
    const QImage frame = codedFrame();
    m_gl.glBindTexture(GL_TEXTURE_2D, renderer.texture(0));
    m_gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kFrameW, kFrameH, 0, GL_RGBA, GL_UNSIGNED_BYTE, frame.constBits());

    QOpenGLFramebufferObject target(kFrameW, kFrameH);
    target.bind();
    m_gl.glBindTexture(GL_TEXTURE_2D, renderer.texture(0)); // making the target bound its own
    m_gl.glViewport(0, 0, kFrameW, kFrameH);
    renderer.render();
    target.release();
    const QImage shot = shownImage(target);
    // Each view's pixel at (lx, ly) of its quadrant (ly from the top) samples
    // its quarter at (lx, 1 - ly): the mesh's y is turned over.
    const int quarterOf[4][2] = {{1, 1}, {0, 1}, {-1, -1}, {0, 0}};
    // The same quadrant order as viewportsFor(); in quarterOf, -1 marks the view that is expected
    // to stay empty.
    const int origin[4][2] = {{0, 0}, {kFrameW / 2, 0}, {0, kFrameH / 2}, {kFrameW / 2, kFrameH / 2}};
    int checked = 0;
    for (int view = 0; view < 4; ++view)
        for (double ly : {0.2, 0.5, 0.8})
            for (double lx : {0.2, 0.5, 0.8}) {
                // For view 1 with lx = ly = 0.2 this is x = 128 + 25 = 153 and y = 12.
                const int x = origin[view][0] + int(lx * kFrameW / 2), y = origin[view][1] + int(ly * kFrameH / 2);
                const QRgb got = shot.pixel(x, y);
                SCOPED_TRACE(testing::Message() << "view " << view << " pixel " << x << "," << y);
                if (quarterOf[view][0] < 0) {
                    EXPECT_EQ(qAlpha(got), 0) << "a view without a texture matrix is skipped";
                    continue;
                }
                const double px = (x - origin[view][0] + 0.5) / (kFrameW / 2);
                const double py = (y - origin[view][1] + 0.5) / (kFrameH / 2);
                // Continuing with pixel 153,12: px = 25.5 / 128 = 0.199 and py = 12.5 / 64 =
                // 0.195. Quarter (0, 1) then gives u = 0.5 * 0.199 = 0.10 and v = 0.5 * (2 -
                // 0.195) = 0.90.
                const double u = 0.5 * (quarterOf[view][0] + px), v = 0.5 * (quarterOf[view][1] + 1 - py);
                EXPECT_NEAR(qRed(got) / 255.0, u, 0.03);
                EXPECT_NEAR(qGreen(got) / 255.0, v, 0.03);
                EXPECT_EQ(qAlpha(got), 255);
                ++checked;
            }
    // Three drawn views with nine points each; the skipped view leaves the loop before the count.
    EXPECT_EQ(checked, 27);

    // Without the model matrix every view is skipped: nothing is drawn.
    viewer.withModel = false;
    // The target still holds the four-view picture, so transparent pixels now also mean that
    // render() clears before it draws. The flag works without a new renderer because the matrices
    // are fetched at each draw.
    target.bind();
    renderer.render();
    target.release();
    const QImage empty = shownImage(target);
    EXPECT_EQ(qAlpha(empty.pixel(kFrameW / 4, kFrameH / 4)), 0);
    EXPECT_EQ(qAlpha(empty.pixel(3 * kFrameW / 4, 3 * kFrameH / 4)), 0);

    // A viewer without a mesh leaves the buffers empty: nothing is drawn.
    ScriptedViewer bare;
    bare.vertices.clear();
    // A texture matrix is supplied so that the missing mesh is the only reason for drawing
    // nothing.
    bare.texture[0] = ScriptedViewer::quarter(0, 0);
    FisheyeDewarpState bareState = state;
    // A single view covers the whole target, so the centre pixel is enough to tell whether
    // anything was drawn.
    bareState.viewType = 1;
    bareState.viewer = zcom::ComPtr<zplayer::IQZoltFisheyeOGLViewer>(&bare);
    FisheyeRender meshless(BaseRender::RGB, &bareState);
    meshless.initialize(QStringLiteral("ch"), kFrameW, kFrameH, 1, 2);
    EXPECT_EQ(meshless.triangleCount(), 0);
    target.bind();
    meshless.render();
    target.release();
    EXPECT_EQ(qAlpha(shownImage(target).pixel(kFrameW / 2, kFrameH / 2)), 0);
}

TEST_F(ProjectionDrawing, FisheyeNotDewarpedShowsTheFrameWithItsYuvConversion)
{
    using namespace videotest;
    // One pair per matrix and range: BT.709 limited, then BT.601 full. A conversion that ignored
    // either label would miss the bar colours in one of the passes.
    for (const auto& [space, range] : {std::pair{1, 1}, std::pair{5, 2}}) {
        SCOPED_TRACE(testing::Message() << "space " << space << " range " << range);
        std::unique_ptr<TestSample> bars(makeYuvBars(space, range));
        FisheyeDewarpState state;
        // dewarped is left at its default and no viewer is given, so the renderer takes its plain
        // YUV program although the brand is the one it dewarps.
        state.brandType = 3;
        FisheyeRender renderer(BaseRender::YUV420, &state);
        renderer.initialize(QStringLiteral("ch"), kWidth, kHeight, space, range);
        ASSERT_TRUE(renderer.isLinked());
        EXPECT_FALSE(renderer.dewarpProgram());
        constexpr GLenum kR8 = 0x8229, kRed = 0x1903;
        // The planes are uploaded as tightly packed rows. The default alignment of 4 would skip
        // bytes at the end of any row whose length is not a multiple of four, so it is lowered for
        // the upload and put back after it.
        m_gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (int i = 0; i < 3; ++i) {
            // Uploading on units 1 to 3 leaves unit 0's binding alone; unit 0 is made active again
            // before drawing. The chroma planes have half the width and half the height.
            m_gl.glActiveTexture(GL_TEXTURE1 + GLenum(i));
            m_gl.glBindTexture(GL_TEXTURE_2D, renderer.texture(i));
            m_gl.glTexImage2D(GL_TEXTURE_2D, 0, kR8, i ? kWidth / 2 : kWidth, i ? kHeight / 2 : kHeight, 0, kRed,
                              GL_UNSIGNED_BYTE, bars->planes[i].data());
        }
        m_gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        m_gl.glActiveTexture(GL_TEXTURE0);
        QOpenGLFramebufferObject target(kWidth, kHeight);
        target.bind();
        m_gl.glViewport(0, 0, kWidth, kHeight);
        renderer.render();
        target.release();
        const QImage shot = shownImage(target);
        for (int bar = 0; bar < 8; ++bar)
            EXPECT_LE(channelDiff(shot.pixel(bar * 8 + 4, kHeight / 2), kBars[bar]), 12) << "bar " << bar;
    }
}

} // namespace

// A main of its own, because the platform name and the OpenGL classes need a QGuiApplication that
// exists before the first SetUp() and outlives the last test.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
