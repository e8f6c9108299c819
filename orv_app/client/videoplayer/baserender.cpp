/*
 * Assembles the GLSL programs that turn picture planes into RGB, draws them on a quad that fills
 * the viewport, and supplies column-major matrix helpers. Shader text is joined from the fragments
 * below according to plane count and colour index, then adapted by `preparedSource` when the
 * context is core profile. `initialize` needs a current GL context and must come before `render`,
 * which uses the program and vertex array it leaves behind. `render` binds no textures itself, so
 * the planes must already sit on the units their samplers were given.
 */
#include "videoplayer/baserender.h"

#include <QDebug>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLVertexArrayObject>

#include <cmath>

namespace {

// The chroma coordinate equals the luma one on GL_TEXTURE_2D; the channel
// names let a renderer remap the two-plane chroma channels.
const char kPrelude[] = "#define uv_coord y_coord\n";
const char kChannelPrelude[] = "#define uv_r r\n#define uv_g g\n#define uv_b b\n#define uv_a a\n";

// Fragment shaders under OpenGL ES have no default float precision, so without this line their
// float declarations would not compile.
const char kPrecision[] = "#ifdef GL_ES\nprecision mediump float;\n#endif\n";

const char kYuvHeader[] = "varying vec2 v_texCoord;\n"
                          "uniform sampler2D y_tex;\n"
                          "uniform sampler2D u_tex;\n"
                          "uniform sampler2D v_tex;\n"
                          "vec3 get_yuv(vec2 y_coord)\n"
                          "{\n"
                          "    return vec3(texture2D(y_tex, y_coord).r, texture2D(u_tex, uv_coord).r,\n"
                          "                texture2D(v_tex, uv_coord).r);\n"
                          "}\n";

// Under OpenGL ES the chroma plane is uploaded as RGBA with two chroma pairs
// per texel, so the pair is picked by the column's parity.
const char kNv12Header[] = "varying vec2 v_texCoord;\n"
                           "uniform sampler2D y_tex;\n"
                           "uniform sampler2D uv_tex;\n"
                           "#ifdef GL_ES\n"
                           "uniform float image_width;\n"
                           "#endif\n"
                           "vec3 get_yuv(vec2 y_coord)\n"
                           "{\n"
                           "    float y = texture2D(y_tex, y_coord).r;\n"
                           "    vec4 uv = texture2D(uv_tex, uv_coord);\n"
                           "#ifdef GL_ES\n"
                           "    if (mod(floor(y_coord.x * image_width), 2.0) == 0.0)\n"
                           "        return vec3(y, uv.uv_g, uv.uv_r);\n"
                           "    return vec3(y, uv.uv_a, uv.uv_b);\n"
                           "#else\n"
                           "    return vec3(y, uv.r, uv.g);\n"
                           "#endif\n"
                           "}\n";

// Goes last in the joined source: GLSL wants `get_color` declared before it is called, and
// `get_color` in turn needs `get_yuv` from the header.
const char kYuvMain[] = "void main()\n"
                        "{\n"
                        "    gl_FragColor = get_color(v_texCoord);\n"
                        "}\n";

const char kRgbProgram[] = "varying vec2 v_texCoord;\n"
                           "uniform sampler2D u_image;\n"
                           "void main()\n"
                           "{\n"
                           "    gl_FragColor = texture2D(u_image, v_texCoord);\n"
                           "}\n";

// `samplerExternalOES` exists only once the extension is required, which `fragmentSource` does
// ahead of this text.
const char kExternalProgram[] = "varying vec2 v_texCoord;\n"
                                "uniform samplerExternalOES u_image;\n"
                                "void main()\n"
                                "{\n"
                                "    gl_FragColor = texture2D(u_image, v_texCoord);\n"
                                "}\n";

// `a_position` is already in clip space, so no matrix is applied. `image_size` scales the texture
// coordinates, and `initialize` sets it to 1 by 1 for normalised ones.
const char kVertexProgram[] = "attribute vec2 a_position;\n"
                              "attribute vec2 a_texCoord;\n"
                              "uniform lowp vec2 image_size;\n"
                              "varying vec2 v_texCoord;\n"
                              "void main()\n"
                              "{\n"
                              "    gl_Position = vec4(a_position, 0, 1);\n"
                              "    v_texCoord = image_size * a_texCoord;\n"
                              "}\n";

// Weights for one YUV to RGB conversion. `rv` and `bu` are what V adds to red and U adds to blue;
// `gu` and `gv` are stored positive and subtracted from green.
struct Conversion {
    float yScale, yOffset, rv, gu, gv, bu;
};
// Indexed by colourIndex: BT.601 limited, BT.601 full, BT.709 limited, BT.709 full.
const Conversion kConversions[4] = {{1.164f, 0.0625f, 1.596f, 0.392f, 0.813f, 2.017f},
                                    {1.0f, 0.0f, 1.402f, 0.344f, 0.714f, 1.772f},
                                    {1.164f, 0.0625f, 1.793f, 0.213f, 0.533f, 2.112f},
                                    {1.0f, 0.0f, 1.570f, 0.187f, 0.467f, 1.856f}};

// get_color as a constant matrix applied to (Y', U', V', 1); GLSL matrices
// are written column by column.
QString colourFunction(int index)
{
    // No bounds check here: the index must be 0 to 3, which the public callers ensure with
    // `qBound` and the program tables with their loops.
    const Conversion& c = kConversions[index];
    // Four fixed decimals, so that a whole value is written as 1.0000. A bare 0 or 1 would be an
    // integer literal, and GLSL ES does not mix integers with floats.
    const auto f = [](float v) { return QString::number(double(v), 'f', 4); };
    // Column 0 spreads luma over red, green and blue, column 1 holds the U weights and column 2
    // the V weights. For BT.601 limited, white at 235/255 = 0.9216 becomes (0.9216 - 0.0625) *
    // 1.164, about 1.0; with both chroma values at 0.5 their terms vanish and the result is
    // neutral.
    return QStringLiteral("const mat4 yuv_to_rgb = mat4(%1, %1, %1, 0.0,\n"
                          "                             0.0, %2, %3, 0.0,\n"
                          "                             %4, %5, 0.0, 0.0,\n"
                          "                             0.0, 0.0, 0.0, 1.0);\n"
                          "vec4 get_color(vec2 coord)\n"
                          "{\n"
                          "    vec3 yuv = get_yuv(coord);\n"
                          "    return yuv_to_rgb * vec4(yuv.x - %6, yuv.y - 0.5, yuv.z - 0.5, 1.0);\n"
                          "}\n")
        .arg(f(c.yScale), f(-c.gu), f(c.bu), f(c.rv), f(-c.gv), f(c.yOffset));
}

// The family's four colour variants, put together once.
const std::array<QString, 4>& yuvPrograms()
{
    // A function-local static is initialised on first use, and thread-safely, so the returned
    // reference stays valid for later callers.
    static const std::array<QString, 4> programs = [] {
        std::array<QString, 4> out;
        for (int i = 0; i < 4; ++i)
            out[i] =
                QLatin1String(kPrecision) + QLatin1String(kYuvHeader) + colourFunction(i) + QLatin1String(kYuvMain);
        return out;
    }();
    return programs;
}

const std::array<QString, 4>& nv12Programs()
{
    static const std::array<QString, 4> programs = [] {
        std::array<QString, 4> out;
        for (int i = 0; i < 4; ++i)
            out[i] =
                QLatin1String(kPrecision) + QLatin1String(kNv12Header) + colourFunction(i) + QLatin1String(kYuvMain);
        return out;
    }();
    return programs;
}

// Decides the shader family, the number of textures and the sampler set-up. Types not named here,
// `NV12_AFBC` among them, count as one plane because the shader samples a single image.
int planesOf(BaseRender::TextureType type)
{
    switch (type) {
    case BaseRender::YUV420: return 3;
    case BaseRender::NV12: return 2;
    default: return 1;
    }
}

// Answers for the context current on the calling thread; with none current the shader source is
// left in its old-style form.
bool currentContextIsCore32()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        return false;
    const QSurfaceFormat format = context->format();
    return format.profile() == QSurfaceFormat::CoreProfile &&
           (format.majorVersion() > 3 || (format.majorVersion() == 3 && format.minorVersion() >= 2));
}

} // namespace

BaseRender::BaseRender(TextureType type) : m_planeCount(planesOf(type)), m_textureType(type) {}

BaseRender::~BaseRender()
{
    if (m_vbo) {
        m_vbo->destroy();
        delete m_vbo;
    }
    if (m_vao) {
        m_vao->destroy();
        delete m_vao;
    }
    // GL names can only be deleted while a context is current, so this step is skipped without
    // one. Zero marks a plane for which no texture was generated.
    if (QOpenGLContext::currentContext()) {
        for (GLuint& id : m_textures)
            if (id != 0)
                glDeleteTextures(1, &id);
    }
    m_program.removeAllShaders();
}

// Space 1 selects BT.709 and range 2 selects full range; other values fall back to BT.601 and
// limited. So (1, 2) gives 3, (1, 0) gives 2 and (0, 0) gives 0, matching the order of
// `kConversions`.
int BaseRender::colourIndex(int colourSpace, int colourRange)
{
    const int full = colourRange == 2 ? 1 : 0;
    return colourSpace == 1 ? 2 + full : full;
}

QString BaseRender::vertexSource()
{
    return QLatin1String(kVertexProgram);
}

// Returns a complete program with its own `main`, still without a `#version` line, which
// `preparedSource` adds where needed. An out-of-range index is clamped to 0 to 3.
QString BaseRender::fragmentSource(TextureType type, int colourIndex)
{
    QString source = QLatin1String(kPrelude) + QLatin1String(kChannelPrelude);
    const int index = qBound(0, colourIndex, 3);
    switch (planesOf(type)) {
    case 3: source += yuvPrograms()[index]; break;
    case 2: source += nv12Programs()[index]; break;
    default:
        // The `#extension` line must precede ordinary GLSL tokens. The defines already in `source`
        // are preprocessor lines and may stand before it, but the precision statement may not.
        if (type == NV12_AFBC)
            source += QLatin1String("#extension GL_OES_EGL_image_external : require\n") + QLatin1String(kPrecision) +
                      QLatin1String(kExternalProgram);
        else
            source += QLatin1String(kPrecision) + QLatin1String(kRgbProgram);
        break;
    }
    return source;
}

// Gives `get_color` without a `main`, for a shader that supplies its own. Unlike `fragmentSource`
// it leaves `uv_coord` undefined, so for the two- and three-plane types that macro must be defined
// ahead of this text.
QString BaseRender::colourSource(TextureType type, int colourIndex)
{
    const int index = qBound(0, colourIndex, 3);
    QString source = QLatin1String(kChannelPrelude) + QLatin1String(kPrecision);
    switch (planesOf(type)) {
    case 3: source += QLatin1String(kYuvHeader) + colourFunction(index); break;
    case 2: source += QLatin1String(kNv12Header) + colourFunction(index); break;
    default:
        // Put in front of the whole string, because `source` already contains the precision
        // statement and `#extension` has to come before it.
        if (type == NV12_AFBC)
            source = QLatin1String("#extension GL_OES_EGL_image_external : require\n") + source +
                     QLatin1String("uniform samplerExternalOES u_image;\n");
        else
            source += QLatin1String("uniform sampler2D u_image;\n");
        source += QLatin1String("vec4 get_color(vec2 coord)\n{\n    return texture2D(u_image, coord);\n}\n");
        break;
    }
    // The pass-through varying belongs to the pass-through vertex program.
    source.remove(QStringLiteral("varying vec2 v_texCoord;\n"));
    return source;
}

// Lets one set of old-style sources serve core profiles too: macros map `attribute`, `varying`,
// `texture2D` and `gl_FragColor` to their GLSL 1.50 counterparts and blank out the precision
// qualifiers. `#version` has to be the first thing in the shader, hence the prefix.
QString BaseRender::preparedSource(QOpenGLShader::ShaderType stage, const QString& source, bool coreProfile32)
{
    if (!coreProfile32)
        return source;
    QString body = source;
    // Left in, this define would clash with the `texture2D` macro that the fragment prefix sets
    // up.
    body.remove(QStringLiteral("#define texture2D texture2DRect\n"));
    if (stage == QOpenGLShader::Vertex)
        return QStringLiteral("#version 150\n#define attribute in\n#define varying out\n#define mediump\n"
                              "#define lowp\n#define highp\n") +
               body;
    // `varying` turns into `in` here but into `out` in the vertex stage, since the same variable
    // leaves one stage and enters the next. Core GLSL 1.50 output goes to a declared variable,
    // which stands in for `gl_FragColor`.
    return QStringLiteral("#version 150\n#define varying in\n#define texture2D texture\n"
                          "#define texture2DRect texture\n#define mediump\n#define lowp\n#define highp\n"
                          "out vec4 fragColor;\n#define gl_FragColor fragColor\n") +
           body;
}

// Qt may put off the real compilation until the program is linked, so true does not prove that the
// source is valid; errors can still turn up in the link log.
bool BaseRender::compileShader(QOpenGLShader::ShaderType stage, const QString& source)
{
    const QString prepared = preparedSource(stage, source, currentContextIsCore32());
    const bool ok = m_program.addCacheableShaderFromSourceCode(stage, prepared);
    if (!ok)
        qWarning() << "Shader compile error:" << m_program.log();
    return ok;
}

void BaseRender::initialize(const QString&, int frameWidth, int, int colourSpace, int colourRange)
{
    // Resolves the GL entry points for the current context; the `gl...` calls below and in
    // `render` depend on it.
    initializeOpenGLFunctions();
    const int index = colourIndex(colourSpace, colourRange);
    compileShader(QOpenGLShader::Vertex, vertexSource());
    compileShader(QOpenGLShader::Fragment, fragmentSource(m_textureType, index));
    // Attribute locations take effect only at link time, so they are bound before `link`. The
    // numbers 0 and 1 are the ones used for the vertex attributes below.
    m_program.bindAttributeLocation("a_position", 0);
    m_program.bindAttributeLocation("a_texCoord", 1);
    if (!m_program.link())
        qWarning() << m_program.log();

    // Uniform values go to the bound program, so it has to be bound before they are set.
    m_program.bind();
    m_program.setUniformValue("image_size", 1.0f, 1.0f);
    if (m_planeCount == 3) {
        m_program.setUniformValue("y_tex", 1);
        m_program.setUniformValue("u_tex", 2);
        m_program.setUniformValue("v_tex", 3);
    } else if (m_planeCount == 2) {
        m_program.setUniformValue("y_tex", 1);
        m_program.setUniformValue("uv_tex", 2);
        // Declared in the shader only under OpenGL ES, where it is used to find a column's parity;
        // elsewhere the name has no location and the call has no effect.
        m_program.setUniformValue("image_width", float(frameWidth));
    } else {
        m_program.setUniformValue("u_image", 0);
    }

    for (int i = 0; i < m_planeCount; ++i) {
        // A plane that already has a texture name keeps it.
        if (m_textures[i] == 0)
            glGenTextures(1, &m_textures[i]);
        // This type only gets a texture name here; binding and parameters are left out, as its
        // shader samples an external image and not `GL_TEXTURE_2D`.
        if (m_textureType == NV12_AFBC)
            continue;
        // Plane 1 goes to unit 2 and plane 2 to unit 3, in line with the sampler values set above.
        if (i > 0)
            glActiveTexture(GL_TEXTURE0 + GLenum(i + 1));
        glBindTexture(m_textureTarget, m_textures[i]);
        glTexParameteri(m_textureTarget, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(m_textureTarget, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(m_textureTarget, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(m_textureTarget, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    // Leaves unit 0 active, so that later texture calls don't land on the last plane's unit.
    glActiveTexture(GL_TEXTURE0);

    if (!m_vao) {
        m_vao = new QOpenGLVertexArrayObject;
        m_vao->create();
    }
    if (!m_vbo) {
        m_vbo = new QOpenGLBuffer(QOpenGLBuffer::VertexBuffer);
        m_vbo->create();
    }
    // Four vertices of x, y, s, t in strip order: bottom left, bottom right, top left, top right.
    // Texture row 0 lands at the bottom edge, since (-1, -1) is paired with (0, 0).
    static const float quad[] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};
    // While this binder is in scope, the attribute set-up below is recorded in the vertex array,
    // which is why `render` only has to bind that.
    QOpenGLVertexArrayObject::Binder binder(m_vao);
    m_vbo->bind();
    m_vbo->allocate(quad, sizeof quad);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    // The stride of 16 bytes is four floats, and the texture coordinates start 8 bytes in. Each
    // call captures the buffer bound at that moment, so `m_vbo` must be bound before and may be
    // released after.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(quintptr(8)));
    m_vbo->release();
    m_program.release();
}

void BaseRender::render()
{
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // After a failed link the viewport is still cleared, so the result is an empty, transparent
    // picture and not stale content.
    if (!m_program.isLinked())
        return;
    m_program.bind();
    if (m_vao && m_vao->isCreated()) {
        QOpenGLVertexArrayObject::Binder binder(m_vao);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    m_program.release();
}

// A flat picture has no camera to turn, so the mouse yields no movement.
std::pair<float, float> BaseRender::mouseMove(double, double)
{
    return {0.0f, 0.0f};
}

// The zoom request is ignored, and the result agrees with the first value of `cameraParams`.
double BaseRender::mouseZoom(double)
{
    return 90.0;
}

std::array<float, 3> BaseRender::cameraParams() const
{
    return {90.0f, 0.0f, 0.0f};
}

// Does nothing, so `cameraParams` reports the same values whatever is passed in here.
void BaseRender::setCameraParams(float, float, float) {}

// Matrix helpers.

Matrix4x4 multiplyMatrix4x4(const Matrix4x4& a, const Matrix4x4& b)
{
    Matrix4x4 out{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float sum = 0;
            // The element at row r, column c is stored at 4 * c + r. The result is a * b for
            // column vectors, so b acts first. Writing to a separate matrix lets a caller assign
            // the result back to one of the inputs.
            for (int k = 0; k < 4; ++k)
                sum += a[4 * k + r] * b[4 * c + k];
            out[4 * c + r] = sum;
        }
    return out;
}

Vec3 normalizeVec3(const Vec3& v)
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector has no direction and is handed back unchanged, which avoids dividing by zero.
    // Callers then get a vector that is not of unit length.
    if (length == 0)
        return v;
    return {v[0] / length, v[1] / length, v[2] / length};
}

namespace {
// Right-handed: x cross y gives z, and swapping the arguments flips the sign.
Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
} // namespace

// Returns m * r, so the rotation acts before m. The angle is in radians, and the axis need not be
// normalised but must not be zero. A quarter turn about z makes the first column of r (0, 1, 0),
// taking x to y.
Matrix4x4 rotateMatrix4x4(const Matrix4x4& m, float angle, const Vec3& axis)
{
    const Vec3 n = normalizeVec3(axis);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1 - c;
    const float x = n[0], y = n[1], z = n[2];
    // Rodrigues' rotation, column-major.
    const Matrix4x4 r = {t * x * x + c,
                         t * x * y + s * z,
                         t * x * z - s * y,
                         0, //
                         t * x * y - s * z,
                         t * y * y + c,
                         t * y * z + s * x,
                         0, //
                         t * x * z + s * y,
                         t * y * z - s * x,
                         t * z * z + c,
                         0, //
                         0,
                         0,
                         0,
                         1};
    Matrix4x4 out = multiplyMatrix4x4(m, r);
    // Elements 12 to 15 are the translation column, which a rotation applied before m does not
    // alter.
    for (int i = 12; i < 16; ++i)
        out[i] = m[i];
    return out;
}

// Equivalent to m times a scaling matrix: the first three columns are stretched and the
// translation column stays as it is.
Matrix4x4 scaleMatrix4x4(const Matrix4x4& m, const Vec3& v)
{
    Matrix4x4 out = m;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r)
            out[4 * c + r] *= v[c];
    return out;
}

// The eye moves to the origin and looks down -z. With the eye at (0, 0, 5), the centre at the
// origin and y up, s is (1, 0, 0), u is (0, 1, 0), and the centre ends up at z = -5. The eye must
// differ from the centre and `up` must not be parallel to the view direction, or s becomes zero
// and the matrix flattens space.
Matrix4x4 lookAtMatrixRH(const Vec3& eye, const Vec3& centre, const Vec3& up)
{
    const Vec3 f = normalizeVec3({centre[0] - eye[0], centre[1] - eye[1], centre[2] - eye[2]});
    const Vec3 s = normalizeVec3(cross(f, up));
    // Needs no normalising, because s and f are already perpendicular unit vectors.
    const Vec3 u = cross(s, f);
    // Rows (s, -s.eye), (u, -u.eye), (-f, f.eye), (0, 0, 0, 1), stored by column.
    return {s[0],         u[0],         -f[0],       0, //
            s[1],         u[1],         -f[1],       0, //
            s[2],         u[2],         -f[2],       0, //
            -dot(s, eye), -dot(u, eye), dot(f, eye), 1};
}

// Takes the vertical angle in radians and maps depth to -1 at the near plane and 1 at the far one.
// With planes 1 and 3, elements 10 and 14 are -2 and -3: z = -1 gives -1 over w = 1, and z = -3
// gives 3 over w = 3. The planes must differ, and neither the aspect nor the angle may be zero.
Matrix4x4 perspectiveMatrixRH(float fovy, float aspect, float nearPlane, float farPlane)
{
    const float t = std::tan(fovy / 2);
    Matrix4x4 out{};
    out[0] = 1 / (aspect * t);
    out[5] = 1 / t;
    out[10] = -(farPlane + nearPlane) / (farPlane - nearPlane);
    // Sets w to -z, so the later division by w shrinks distant points.
    out[11] = -1;
    out[14] = -2 * farPlane * nearPlane / (farPlane - nearPlane);
    return out;
}
