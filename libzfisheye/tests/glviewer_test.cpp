// The OpenGL viewer's meshes and matrices drawn with Mesa on an X server of
// the test's own (Xvfb), nearest sampling, beside the CPU camera's picture of
// the same view: for every mount and view the two pictures differ little.
// Also: both objects' bitmaps equal a Dewarp into a caller buffer.
#include <zfisheye/zfisheye.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace zfisheye;

namespace {

// Empty while the display is usable, otherwise the reason for skipping. SetUp writes it and the
// drawing test reads it. The bitmap test needs no display and ignores it.
QString g_skip;
QProcess* g_xvfb = nullptr;
QTemporaryDir* g_runtime = nullptr;

// GoogleTest calls SetUp before the first test, so the environment variables are in place when the
// drawing test creates its QGuiApplication, which reads them at construction. An application
// created earlier, for example in main, would not see them.
class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            g_skip = QStringLiteral("needs Xvfb, which is not installed");
            return;
        }
        g_xvfb = new QProcess;
        // With -displayfd 1 the server picks a free display number itself and writes it to its
        // standard output, so runs side by side do not compete for a fixed number.
        g_xvfb->start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                             QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp")});
        if (!g_xvfb->waitForStarted(5000)) {
            g_skip = QStringLiteral("needs Xvfb, which did not start");
            return;
        }
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        // The number may arrive in pieces, and only the newline shows that it is complete. The
        // server also writes it once it is ready, so no further wait for connections is needed.
        // The loop gives up after about ten seconds.
        while (!out.contains('\n') && clock.elapsed() < 10000) {
            g_xvfb->waitForReadyRead(500);
            out += g_xvfb->readAllStandardOutput();
        }
        if (!out.contains('\n')) {
            g_skip = QStringLiteral("needs Xvfb, which reported no display");
            return;
        }
        // An output of "99\n" becomes the display ":99".
        qputenv("DISPLAY", ":" + out.trimmed());
        g_runtime = new QTemporaryDir;
        qputenv("XDG_RUNTIME_DIR", g_runtime->path().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
        // Mesa then renders in software, so the pictures do not depend on the graphics hardware of
        // the machine.
        qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    }
    void TearDown() override
    {
        // The process can exist even when SetUp gave up halfway, so this tests the pointer and not
        // g_skip. It is stopped and waited for before the delete, because destroying a running
        // QProcess kills it.
        if (g_xvfb) {
            g_xvfb->terminate();
            g_xvfb->waitForFinished(5000);
            delete g_xvfb;
            g_xvfb = nullptr;
        }
        delete g_runtime;
        g_runtime = nullptr;
    }
};

// A smooth pattern inside the lens circle, black outside: a one-pixel
// sampling difference changes a colour by about one step.
std::vector<uint32_t> FisheyePicture(uint32_t w, uint32_t h)
{
    // Pixels outside the lens keep 0 in all four bytes, alpha included.
    std::vector<uint32_t> p(size_t(w) * h, 0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // Dividing by w - 1 and h - 1 puts the last column and row exactly at 0.5, so both
            // sizes must be at least 2.
            const double u = double(x) / (w - 1) - 0.5, v = double(y) / (h - 1) - 0.5;
            // The radius 0.48 must match the lens setting of the drawing test. Otherwise black
            // border would enter the dewarped views, or part of the pattern would be cut off.
            if (std::hypot(u / 0.48, v / 0.48) > 1.0)
                continue;
            const uint32_t b = uint32_t(255.0 * x / (w - 1)), g = uint32_t(255.0 * y / (h - 1));
            // Red stays between 28 and 228, so no pixel inside the lens is black. The test counts
            // on this when it compares which pixels are black.
            const uint32_t r = uint32_t(128 + 100 * std::sin(6.0 * (u + v)));
            p[size_t(y) * w + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    return p;
}

struct Drawn {
    uint32_t w, h;
    std::vector<uint32_t> pixels; // top-down rows
};

// Init has to succeed before Render is called, and it needs a live QGuiApplication. It leaves the
// context current, and the later GL calls rely on that.
class GLRenderer : protected QOpenGLFunctions {
public:
    bool Init()
    {
        m_surface.create();
        if (!m_context.create())
            return false;
        if (!m_context.makeCurrent(&m_surface))
            return false;
        // The GL functions are looked up in the current context, so this can only follow
        // makeCurrent.
        initializeOpenGLFunctions();
        m_program.addShaderFromSourceCode(QOpenGLShader::Vertex,
                                          "attribute vec3 position; attribute vec2 texCoord;\n"
                                          "uniform mat4 mvp; uniform mat4 texture;\n"
                                          "varying vec2 tc;\n"
                                          "void main() { gl_Position = mvp * vec4(position, 1.0);\n"
                                          "  tc = (texture * vec4(texCoord, 0.0, 1.0)).xy; }\n");
        m_program.addShaderFromSourceCode(QOpenGLShader::Fragment,
                                          "varying vec2 tc; uniform sampler2D picture;\n"
                                          "void main() { gl_FragColor = texture2D(picture, tc); }\n");
        return m_program.link();
    }

    // The viewer's current mesh with view index i's matrices, into a w x h
    // region of the target at (x, y) from the top-left.
    void Draw(IZFisheyeGLViewer* gl, uint32_t index, QOpenGLFramebufferObject& fbo, int x, int y, int w, int h)
    {
        // OpenGL counts y from the bottom. In a target 480 high, the region at y = 0 with height
        // 240 therefore starts at 480 - 0 - 240 = 240.
        glViewport(x, fbo.height() - y - h, w, h);
        uint64_t nv = 0, nt = 0;
        const float* pos = gl->GetVertices(&nv);
        const float* tex = gl->GetTexCoords(&nv);
        const uint32_t* tri = gl->GetTriangles(&nt);
        // QMatrix4x4 reads its sixteen floats row by row, so the viewer's column-major matrices
        // come in transposed and have to be turned back.
        auto mat = [](const float* m) { return QMatrix4x4(m).transposed(); }; // column-major in
        const QMatrix4x4 mvp =
            mat(gl->GetProjectionMatrix(index)) * mat(gl->GetViewMatrix(index)) * mat(gl->GetModelMatrix(index));
        m_program.bind();
        m_program.setUniformValue("mvp", mvp);
        m_program.setUniformValue("texture", mat(gl->GetTextureMatrix(index)));
        m_program.setUniformValue("picture", 0);
        m_program.enableAttributeArray("position");
        m_program.enableAttributeArray("texCoord");
        // No buffer objects are used: OpenGL gets pointers into the viewer's own arrays and reads
        // them during glDrawElements, so the viewer's scene must not change in between.
        m_program.setAttributeArray("position", pos, 3);
        m_program.setAttributeArray("texCoord", tex, 2);
        glDrawElements(GL_TRIANGLES, GLsizei(3 * nt), GL_UNSIGNED_INT, tri);
        m_program.disableAttributeArray("position");
        m_program.disableAttributeArray("texCoord");
    }

    Drawn Render(IZFisheyeGLViewer* gl, const std::vector<uint32_t>& picture, uint32_t pw, uint32_t ph, uint32_t w,
                 uint32_t h, bool quad)
    {
        QOpenGLFramebufferObject fbo{int(w), int(h)};
        fbo.bind();
        // Pixels that the mesh does not cover stay 0, which counts as black in the comparison with
        // the CPU picture.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // The default minifying filter expects mipmaps, which this texture does not have, and
        // sampling it would then give black. Nearest sampling also avoids blending neighbouring
        // pixels.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Byte for byte: rows top-down, the first row at t = 0.
        std::vector<uint8_t> rgba(picture.size() * 4);
        // The picture's words are 0xAARRGGBB, while GL_RGBA with unsigned bytes expects red first
        // in memory, so each word is taken apart by shifts.
        for (size_t k = 0; k < picture.size(); ++k) {
            const uint32_t p = picture[k];
            rgba[4 * k] = uint8_t(p >> 16);
            rgba[4 * k + 1] = uint8_t(p >> 8);
            rgba[4 * k + 2] = uint8_t(p);
            rgba[4 * k + 3] = uint8_t(p >> 24);
        }
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(pw), GLsizei(ph), 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        if (quad) {
            // Views 0 and 1 fill the top half from left to right and views 2 and 3 the bottom
            // half, so view 2 starts at (0, h / 2).
            for (uint32_t i = 0; i < 4; ++i)
                Draw(gl, i, fbo, int((i % 2) * (w / 2)), int((i / 2) * (h / 2)), int(w / 2), int(h / 2));
        } else {
            Draw(gl, 0, fbo, 0, 0, int(w), int(h));
        }
        std::vector<uint8_t> back(size_t(w) * h * 4);
        glReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE, back.data());
        glDeleteTextures(1, &texture);
        fbo.release();
        Drawn d{w, h, std::vector<uint32_t>(size_t(w) * h)};
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                // glReadPixels delivers the bottom row first, so output row 0 is taken from row h
                // - 1.
                const uint8_t* s = back.data() + (size_t(h - 1 - y) * w + x) * 4;
                d.pixels[size_t(y) * w + x] =
                    (uint32_t(s[3]) << 24) | (uint32_t(s[0]) << 16) | (uint32_t(s[1]) << 8) | uint32_t(s[2]);
            }
        return d;
    }

private:
    QOffscreenSurface m_surface;
    QOpenGLContext m_context;
    QOpenGLShaderProgram m_program;
};

struct Pose {
    float pan, tilt, zoom;
};

// Only view 3 uses all four poses. The other rows give one, and the rest are zero-initialised and
// not read.
struct Case {
    int32_t mount, view;
    Pose poses[4];
};

TEST(GLViewer, DrawnMeshMatchesTheCpuPicture)
{
    if (!g_skip.isEmpty())
        GTEST_SKIP() << g_skip.toStdString();
    // QGuiApplication keeps references to argc and argv, so both must be variables that outlive
    // it.
    int argc = 1;
    char name[] = "zfisheye_glviewer_test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    // Declared after the application so that its context and surface are destroyed first.
    GLRenderer gl;
    ASSERT_TRUE(gl.Init()) << "no OpenGL context on the X server";

    const uint32_t pw = 640, ph = 640;
    std::vector<uint32_t> picture = FisheyePicture(pw, ph);
    const FisheyeDewarpSetting lens{0.48f, 0.48f, 50, 0.15f};
    const Case cases[] = {
        {1, 0, {{0, 0, 1}}},
        {1, 0, {{40, 35, 3}}},
        {2, 0, {{120, -30, 4}}},
        {0, 0, {{25, -15, 3}}},
        {0, 0, {{0, 0, 1}}},
        {1, 2, {{0, 0, 1}}},
        {1, 2, {{70, 0, 1}}},
        {2, 2, {{200, 0, 1}}},
        {0, 2, {{0, 0, 1}}},
        {1, 1, {{0, 0, 1}}},
        {2, 1, {{60, 0, 1}}},
        {1, 1, {{250, 0, 1}}},
        {1, 3, {{10, 30, 3}, {100, 45, 2.5f}, {0, 0, 1}, {250, 20, 5}}},
        {2, 3, {{10, -30, 3}, {100, -45, 2.5f}, {0, 0, 1}, {250, -20, 5}}},
        {0, 3, {{10, 20, 3}, {-30, -10, 2.5f}, {0, 0, 1}, {40, 5, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mount " << c.mount << " view " << c.view << " pan " << c.poses[0].pan);
        // Each case gets fresh objects, so no pan, mesh or lens carries over from the case before.
        zcom::ComPtr<IZFisheyeCamera> viewer, cam;
        ASSERT_EQ(ZFisheyeCreateInstance(&CLSID_ZFisheyeGLViewer, &IID_IZFisheyeCamera, viewer.PutVoid()), 0);
        ASSERT_EQ(ZFisheyeCreateInstance(&CLSID_ZFisheyeCamera, &IID_IZFisheyeCamera, cam.PutVoid()), 0);
        zcom::ComPtr<IZFisheyeGLViewer> glv;
        ASSERT_EQ(viewer.As(glv), 0);
        FisheyeImage in{pw, ph, 4 * pw, picture.data()};
        // Both objects get the same calls in the same order through the common interface, so any
        // difference in the pictures comes from the way they draw.
        for (IZFisheyeCamera* o : {viewer.Get(), cam.Get()}) {
            ASSERT_EQ(o->SetInputImage(&in, 3), 0);
            ASSERT_EQ(o->SetDewarpSetting(&lens), 0);
            ASSERT_EQ(o->SetMountAndViewType(c.mount, c.view), 0);
            for (uint32_t i = 0; i < (c.view == 3 ? 4u : 1u); ++i)
                ASSERT_GE(o->SetViewPTZ(c.poses[i].pan, c.poses[i].tilt, c.poses[i].zoom, 0, i), 0);
        }
        uint32_t w = 0, h = 0;
        ASSERT_EQ(cam->GetDewarpedSize(&w, &h), 0);
        // The width stays a multiple of 8: 1300 would be halved to 650 and raised to 656.
        if (w > 1280) { // keep the drawing small: half the natural size
            w = (w / 2 + 7) & ~7u;
            h /= 2;
        }
        std::vector<uint32_t> cpu(size_t(w) * h);
        FisheyeImage out{w, h, 4 * w, cpu.data()};
        ASSERT_EQ(cam->SetOutputImage(&out), 0);
        ASSERT_EQ(cam->Dewarp(nullptr), 0);
        const Drawn drawn = gl.Render(glv.Get(), picture, pw, ph, w, h, c.view == 3);

        double sum = 0;
        size_t maskDiff = 0;
        for (size_t k = 0; k < cpu.size(); ++k) {
            const uint32_t a = cpu[k], b = drawn.pixels[k];
            // Alpha is masked out, and a pixel counts when it is black in exactly one picture.
            // This catches a shifted outline that the mean over all pixels could hide.
            maskDiff += ((a & 0xFFFFFFu) == 0) != ((b & 0xFFFFFFu) == 0);
            for (int s = 0; s < 24; s += 8)
                sum += std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF));
        }
        const double mean = sum / (3.0 * cpu.size());
        std::printf("mount %d view %d: mean %.3f, mask %.4f\n", c.mount, c.view, mean, double(maskDiff) / cpu.size());
        EXPECT_LT(mean, 1.5) << "mean difference per channel";
        EXPECT_LT(double(maskDiff) / cpu.size(), 0.01) << "pixels black in one picture only";
    }
}

// CreateDewarpedBitmap of both objects gives the pixels of a Dewarp.
TEST(Bitmaps, EqualADewarpIntoACallerBuffer)
{
    const uint32_t pw = 320, ph = 240;
    std::vector<uint32_t> picture = FisheyePicture(pw, ph);
    FisheyeImage in{pw, ph, 4 * pw, picture.data()};
    // No lens is set here, so both objects work with their default setting, and a picture that is
    // not square is used.
    for (int32_t view : {0, 1, 2, 3}) {
        zcom::ComPtr<IZFisheyeCamera> viewer, cam;
        ASSERT_EQ(ZFisheyeCreateInstance(&CLSID_ZFisheyeGLViewer, &IID_IZFisheyeCamera, viewer.PutVoid()), 0);
        ASSERT_EQ(ZFisheyeCreateInstance(&CLSID_ZFisheyeCamera, &IID_IZFisheyeCamera, cam.PutVoid()), 0);
        for (IZFisheyeCamera* o : {viewer.Get(), cam.Get()}) {
            ASSERT_EQ(o->SetInputImage(&in, 3), 0);
            ASSERT_EQ(o->SetMountAndViewType(2, view), 0);
            ASSERT_GE(o->SetViewPTZ(30, -40, 3, 12, 0), 0);
        }
        uint32_t w, h;
        ASSERT_EQ(cam->GetDewarpedSize(&w, &h), 0);
        std::vector<uint32_t> direct(size_t(w) * h);
        FisheyeImage out{w, h, 4 * w, direct.data()};
        ASSERT_EQ(cam->SetOutputImage(&out), 0);
        ASSERT_EQ(cam->Dewarp(nullptr), 0);
        // The direct pixels come from the camera alone. Comparing the viewer's bitmap with them
        // shows that its bitmaps take the same CPU path result, although it was given no output
        // image.
        for (IZFisheyeCamera* o : {viewer.Get(), cam.Get()}) {
            FisheyeBitmap* bmp = nullptr;
            ASSERT_EQ(o->CreateDewarpedBitmap(&bmp), 0);
            // This is an ASSERT because the comparison below reads that many bytes and must not
            // run past a smaller bitmap.
            ASSERT_EQ(bmp->header.biSizeImage, 4 * w * h);
            // The pixels follow the FisheyeBitmap structure directly in memory, so bmp + 1 is
            // their first byte.
            EXPECT_EQ(std::memcmp(bmp + 1, direct.data(), 4 * size_t(w) * h), 0) << "view " << view;
            EXPECT_EQ(o->FreeBitmap(bmp), 0);
        }
    }
}

} // namespace

// GoogleTest takes ownership of the environment object and deletes it, so it must be allocated
// with new and not freed here.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    return RUN_ALL_TESTS();
}
