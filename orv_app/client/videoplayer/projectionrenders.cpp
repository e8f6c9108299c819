/*
 * Draws dual fisheye or equirectangular frames as a flat panorama, as a view from inside a sphere,
 * or as a stereographic plane. Each initialize joins shader snippets into one program, sets its
 * fixed uniforms, uploads a mesh and prepares the plane textures; render then works out the view
 * and draws through drawMesh. The sphere and stereographic classes reuse the base's program,
 * vertex array and aspect, and their equirectangular variants replace the lens sampling with a
 * plain texture lookup. Mouse and camera calls change just the stored view, which the next render
 * reads. Both initialize and render need the OpenGL context current.
 */
#include "videoplayer/projectionrenders.h"

#include "sessionbox/supporttables.h"
#include "videoplayer/zoltplayerwencodec.h"

#include <QDebug>
#include <QOpenGLContext>
#include <QOpenGLVertexArrayObject>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;
// Pi / 180: multiplies degrees into radians.
constexpr float kDegree = 0.017453292f;

// buildProgram puts these in front of the fragment body only, so a vertex shader that needs PI
// defines it itself. EPSILON keeps lens_coord from calling atan with arguments near zero; the
// angle then stays at the lens rotation and the polar distance at 0.
const char kConstants[] = "#define PI 3.14159265\n"
                          "#define HALF_PI 1.57079633\n"
                          "#define EPSILON 0.00000001\n";

// A viewing direction (longitude theta, latitude phi) to the colour of the
// lens that sees it; between the lenses' overlap the two are blended.
const char kDualFisheyeSampling[] =
    "uniform float fov;\n"
    "uniform vec2 lc;\n"
    "uniform vec2 lr;\n"
    "uniform float lo;\n"
    "uniform vec2 rc;\n"
    "uniform vec2 rr;\n"
    "uniform float ro;\n"
    "vec2 lens_coord(vec3 d, vec2 c, vec2 r, float o)\n"
    "{\n"
    "    float angle = o;\n"
    "    if (abs(d.x) >= EPSILON && abs(d.z) >= EPSILON)\n"
    "        angle += atan(d.z, d.x);\n"
    "    float polar = 0.0;\n"
    "    float s = sqrt(max(0.0, 1.0 - d.y * d.y));\n"
    "    if (abs(d.y) >= EPSILON && s >= EPSILON)\n"
    "        polar = atan(s, d.y);\n"
    "    float rho = polar / fov;\n"
    "    return c + vec2(r.x * rho * cos(angle) * 0.5, r.y * rho * sin(angle));\n"
    "}\n"
    "vec4 dual_fisheye(vec2 polar)\n"
    "{\n"
    "    float theta = polar.x;\n"
    "    float phi = polar.y;\n"
    "    float blend_fov = fov - PI;\n"
    "    float low = (PI - blend_fov) / 2.0;\n"
    "    float high = (PI + blend_fov) / 2.0;\n"
    "    vec3 d = vec3(cos(phi) * sin(theta), cos(phi) * cos(theta), sin(phi));\n"
    "    float at = abs(theta);\n"
    "    if (at <= low)\n"
    "        return get_color(lens_coord(d, rc, rr, ro));\n"
    "    vec4 left = get_color(lens_coord(vec3(-d.x, -d.y, d.z), lc, lr, lo));\n"
    "    if (at >= high)\n"
    "        return left;\n"
    "    float alpha = 1.0 - (at - low) / blend_fov;\n"
    "    return mix(left, get_color(lens_coord(d, rc, rr, ro)), alpha);\n"
    "}\n";

// The quad's corners run from -1 to 1, so the interpolated polar covers longitude -PI to PI and
// latitude -HALF_PI to HALF_PI; corner (1, 1) becomes (PI, HALF_PI). The angles come from the
// untransformed pos, so mvp can shrink the picture without changing what it shows.
const char kEquirectVertex[] = "#define PI 3.14159265\n"
                               "#define HALF_PI 1.57079633\n"
                               "attribute vec2 pos;\n"
                               "uniform mat4 mvp;\n"
                               "varying vec2 polar;\n"
                               "void main()\n"
                               "{\n"
                               "    gl_Position = mvp * vec4(pos, 0.0, 1.0);\n"
                               "    polar = pos * vec2(PI, HALF_PI);\n"
                               "}\n";
// Calls dual_fisheye, so kDualFisheyeSampling has to come before it in the fragment body.
const char kPolarMain[] = "varying vec2 polar;\n"
                          "void main()\n"
                          "{\n"
                          "    gl_FragColor = dual_fisheye(polar);\n"
                          "}\n";

// uv carries angles here, not texture coordinates: sphereVertices(false) writes each vertex's
// longitude and latitude in radians.
const char kSphereVertexPolar[] = "attribute vec3 pos;\n"
                                  "attribute vec2 uv;\n"
                                  "uniform mat4 mvp;\n"
                                  "varying vec2 polar;\n"
                                  "void main()\n"
                                  "{\n"
                                  "    gl_Position = mvp * vec4(pos, 1.0);\n"
                                  "    polar = uv;\n"
                                  "}\n";
// Pairs with sphereVertices(true), whose second attribute is a position in the panorama from 0 to
// 1.
const char kSphereVertexPanorama[] = "attribute vec3 pos;\n"
                                     "attribute vec2 uv;\n"
                                     "uniform mat4 mvp;\n"
                                     "varying vec2 tex_coord;\n"
                                     "void main()\n"
                                     "{\n"
                                     "    gl_Position = mvp * vec4(pos, 1.0);\n"
                                     "    tex_coord = uv;\n"
                                     "}\n";
// image_size scales the 0 to 1 position to the units get_color samples in; the initialisers set it
// to 1 x 1, which leaves the position as it is.
const char kPanoramaMain[] = "uniform vec2 image_size;\n"
                             "varying vec2 tex_coord;\n"
                             "void main()\n"
                             "{\n"
                             "    gl_FragColor = get_color(image_size * tex_coord);\n"
                             "}\n";

// Despite its name, polar is a 0 to 1 position on the quad, not an angle: (-1, -1) becomes (0, 0).
// stereo_direction takes 0.5 off again to centre it.
const char kStereoVertexPolar[] = "attribute vec2 pos;\n"
                                  "uniform mat4 mvp;\n"
                                  "varying vec2 polar;\n"
                                  "void main()\n"
                                  "{\n"
                                  "    gl_Position = mvp * vec4(pos, 0.0, 1.0);\n"
                                  "    polar = (pos + 1.0) / 2.0;\n"
                                  "}\n";
// Mirrors u, so the quad's left edge gets 1. This goes with kStereoPanoramaMain, which counts
// longitude backwards; changing one without the other mirrors the picture.
const char kStereoVertexPanorama[] = "attribute vec2 pos;\n"
                                     "attribute vec2 uv;\n"
                                     "uniform mat4 mvp;\n"
                                     "varying vec2 tex_coord;\n"
                                     "void main()\n"
                                     "{\n"
                                     "    gl_Position = mvp * vec4(pos, 0.0, 1.0);\n"
                                     "    tex_coord = vec2(1.0 - uv.x, uv.y);\n"
                                     "}\n";
// The plane point back onto the unit sphere, turned by the view.
const char kStereoDirection[] = "uniform float scale;\n"
                                "uniform float aspect;\n"
                                "uniform mat3 transform;\n"
                                "vec3 stereo_direction(vec2 coord)\n"
                                "{\n"
                                "    vec2 p = (coord - 0.5) * vec2(scale * aspect, scale);\n"
                                "    float q = p.x * p.x + p.y * p.y;\n"
                                "    vec3 v = vec3(2.0 * p.x, 2.0 * p.y, q - 1.0) / (q + 1.0);\n"
                                "    return transform * v;\n"
                                "}\n";
// Latitude is measured from the -z axis and then shifted to the range dual_fisheye expects: v.z =
// -1 gives acos(1) - HALF_PI = -HALF_PI, v.z = 1 gives +HALF_PI. Dividing by the length keeps the
// acos argument within -1 to 1 up to rounding.
const char kStereoPolarMain[] = "varying vec2 polar;\n"
                                "void main()\n"
                                "{\n"
                                "    vec3 v = stereo_direction(polar);\n"
                                "    float lon = atan(v.y, v.x);\n"
                                "    float lat = acos(-v.z / length(v)) - HALF_PI;\n"
                                "    gl_FragColor = dual_fisheye(vec2(lon, lat));\n"
                                "}\n";
// Here latitude stays between 0 and PI, with no HALF_PI taken off, because it is turned into a
// texture position: longitude PI/2 and latitude PI/2 give (0.5 - 0.25, 1 - 0.5) = (0.25, 0.5).
const char kStereoPanoramaMain[] = "uniform vec2 image_size;\n"
                                   "varying vec2 tex_coord;\n"
                                   "void main()\n"
                                   "{\n"
                                   "    vec3 v = stereo_direction(tex_coord);\n"
                                   "    float lon = atan(v.y, v.x);\n"
                                   "    float lat = acos(-v.z / length(v));\n"
                                   "    gl_FragColor = get_color(image_size * (vec2(0.5, 1.0) - vec2(lon / (2.0 * PI), "
                                   "lat / PI)));\n"
                                   "}\n";

// Corners in anticlockwise order from the lower left. The stereographic uv list in
// initializeStereographic follows the same order, so a change here needs one there.
const std::vector<float> kQuad = {-1, -1, 1, -1, 1, 1, -1, 1};
// Two triangles that share the diagonal from corner 0 to corner 2.
const std::vector<uint32_t> kQuadIndices = {0, 1, 2, 2, 3, 0};

Matrix4x4 identity()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// Eight hex digits with leading zeros. The cast to unsigned makes -1 print as 0xffffffff and not
// with a minus sign.
QString flagsText(int flags)
{
    return QStringLiteral("0x%1").arg(uint32_t(flags), 8, 16, QLatin1Char('0'));
}

} // namespace

// ------------------------------------------------------------ dual fisheye to panorama

DualOEquirectangularRender::DualOEquirectangularRender(TextureType type, int projectionFlags)
    : BaseRender(type), m_projectionFlags(projectionFlags), m_meshVao(new QOpenGLVertexArrayObject(this))
{
}

DualOEquirectangularRender::~DualOEquirectangularRender()
{
    // GL names can be deleted only while a context is current. With none current the GL calls are
    // left out and just the C++ objects go.
    if (QOpenGLContext::currentContext()) {
        // Non-zero only after uploadMesh has run. A renderer whose shaders never built may not
        // have its GL functions resolved, so this test also keeps it from calling them.
        if (m_indexBuffer != 0)
            glDeleteBuffers(1, &m_indexBuffer);
        m_meshVao->destroy();
    }
    // The vertex array object is a child: it goes with the renderer.
}

// Values in the order dualOUniforms reads them: left centre x, y, radii x, y and rotation in 0 to
// 4, the right lens from 5 on, and the field of view in radians last. The lenses sit side by side,
// centred at 0.25 and 0.75 of the width. With a field of view of PI the shader's blend band has no
// width: both limits fall on PI/2, each direction takes one lens, and the division by blend_fov is
// not reached.
std::array<float, 11> DualOEquirectangularRender::defaultProjection()
{
    return {0.25f, 0.5f, 0.25f, 0.5f, 0.0f, 0.75f, 0.5f, 0.25f, 0.5f, 0.0f, 3.1415927f};
}

// Turns the eleven projection values into the units lens_coord works in. The vertical centre is
// flipped (0.3 becomes 0.7) to count from the other edge of the picture.
DualOUniforms DualOEquirectangularRender::dualOUniforms(const std::array<float, 11>& p)
{
    DualOUniforms u;
    u.fov = p[10];
    u.lc = {p[0], 1.0f - p[1]};
    // lens_coord scales by polar / fov, which is 0.5 at the lens rim, and halves x once more. The
    // factors 4 and 2 undo that: a radius of 0.25 gives 1.0 and reaches 1.0 * 0.5 * 0.5 = 0.25 at
    // the rim, and a vertical 0.5 gives 1.0 * 0.5 = 0.5.
    u.lr = {4.0f * p[2], 2.0f * p[3]};
    u.lo = p[4];
    u.rc = {p[5], 1.0f - p[6]};
    u.rr = {4.0f * p[2], 2.0f * p[3]};
    u.ro = p[9];
    return u;
}

// Compiles and links the program and assigns its texture units. On success it returns with the
// program still bound, because the callers go on to set uniforms; they release it when done. On
// failure it returns false and the callers stop before they upload a mesh.
bool DualOEquirectangularRender::buildProgram(const QString& vertex, const QString& fragmentBody, int colourSpace,
                                              int colourRange, int frameWidth,
                                              const std::vector<const char*>& attributes)
{
    // Resolves the GL entry points for the current context; the gl calls in uploadMesh and
    // makePlaneTextures depend on it.
    initializeOpenGLFunctions();
    // The order matters: the define must precede the colour source it rewrites, and the body needs
    // both get_color and the constants declared before it.
    const QString fragment = QStringLiteral("#define uv_coord y_coord\n") +
                             colourSource(m_textureType, colourIndex(colourSpace, colourRange)) +
                             QLatin1String(kConstants) + fragmentBody;
    if (!compileShader(QOpenGLShader::Vertex, vertex) || !compileShader(QOpenGLShader::Fragment, fragment))
        return false;
    // Locations take effect only at link time, so they are bound first. The position in the list
    // is the location: "pos" is 0 and "uv" is 1, the numbers the uploadMesh layouts use.
    for (size_t i = 0; i < attributes.size(); ++i)
        m_program.bindAttributeLocation(attributes[i], int(i));
    if (!m_program.link()) {
        qWarning() << m_program.log();
        return false;
    }
    m_program.bind();
    // Separate planes sample from units 1 upwards, a single image from unit 0. Whatever binds the
    // textures for drawing has to use the same units.
    if (m_planeCount == 3) {
        m_program.setUniformValue("y_tex", 1);
        m_program.setUniformValue("u_tex", 2);
        m_program.setUniformValue("v_tex", 3);
    } else if (m_planeCount == 2) {
        m_program.setUniformValue("y_tex", 1);
        m_program.setUniformValue("uv_tex", 2);
        m_program.setUniformValue("image_width", float(frameWidth));
    } else {
        m_program.setUniformValue("u_image", 0);
    }
    return true;
}

// Sets the lens uniforms for the channel and frame size, so the program must be bound. logFlags
// changes the messages only.
void DualOEquirectangularRender::applyProjection(const QString& channelId, int frameWidth, int frameHeight,
                                                 const char* appliedLine, bool logFlags)
{
    // Starting from the defaults means that a channel without stored parameters still gets a
    // complete set of uniforms; it just logs a warning.
    std::array<float, 11> values = defaultProjection();
    ProjectionParam found;
    if (PlayerDirectory::current()->projectionParam(channelId, uint(m_projectionFlags),
                                                    QSize(frameWidth, frameHeight), &found)) {
        std::copy(std::begin(found.values), std::end(found.values), values.begin());
        if (logFlags)
            qDebug().noquote() << appliedLine << flagsText(m_projectionFlags);
        else
            qDebug().noquote() << appliedLine;
    } else if (logFlags) {
        qWarning().noquote() << "No parameter for dual O" << channelId << frameWidth << frameHeight
                             << flagsText(m_projectionFlags);
    } else {
        qWarning().noquote() << "No parameter for dual O" << channelId << frameWidth << frameHeight;
    }
    const DualOUniforms u = dualOUniforms(values);
    m_program.setUniformValue("fov", u.fov);
    m_program.setUniformValue("lc", u.lc[0], u.lc[1]);
    m_program.setUniformValue("lr", u.lr[0], u.lr[1]);
    m_program.setUniformValue("lo", u.lo);
    m_program.setUniformValue("rc", u.rc[0], u.rc[1]);
    m_program.setUniformValue("rr", u.rr[0], u.rr[1]);
    m_program.setUniformValue("ro", u.ro);
}

// Creates one texture per plane and sets how it is sampled; no storage is allocated here. A name
// that already exists is kept, so a second initialize does not create more.
void DualOEquirectangularRender::makePlaneTextures()
{
    for (int i = 0; i < m_planeCount; ++i) {
        if (m_textures[i] == 0)
            glGenTextures(1, &m_textures[i]);
        glBindTexture(m_textureTarget, m_textures[i]);
        glTexParameteri(m_textureTarget, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(m_textureTarget, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Linear minifying needs no mipmaps. The default filter of a 2D texture does, and without
        // them the texture would be incomplete.
        glTexParameteri(m_textureTarget, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(m_textureTarget, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    glBindTexture(m_textureTarget, 0);
}

// Stores a mesh in the vertex array. Attributes lie in blocks, all values of one and then all of
// the next, not interleaved: the stride is just the attribute's own size and offset is the byte at
// which its block starts.
void DualOEquirectangularRender::uploadMesh(const std::vector<float>& vertices, const std::vector<Attribute>& layout,
                                            const std::vector<uint32_t>& indices)
{
    if (!m_meshVao->isCreated())
        m_meshVao->create();
    // While bound, the array records the attribute pointers and the index buffer, so drawMesh has
    // to bind nothing else.
    m_meshVao->bind();
    GLuint vertexBuffer = 0;
    glGenBuffers(1, &vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
    for (const Attribute& a : layout) {
        glEnableVertexAttribArray(GLuint(a.location));
        // Ties the attribute to the buffer bound to GL_ARRAY_BUFFER at this moment, so the vertex
        // buffer must be bound before this loop.
        glVertexAttribPointer(GLuint(a.location), a.components, GL_FLOAT, GL_FALSE, GLsizei(a.components * 4),
                              reinterpret_cast<const void*>(quintptr(a.offset)));
    }
    if (m_indexBuffer == 0)
        glGenBuffers(1, &m_indexBuffer);
    // Must happen with the vertex array bound, and the index buffer must not be unbound before the
    // array is released, or the array would lose it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    m_indexCount = int(indices.size());
    // Deleted once the array no longer is bound (deleting it while bound
    // would detach it from the array); the array keeps it alive.
    m_meshVao->release();
    // This binding is not part of the vertex array's state, so releasing the array does not clear
    // it.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &vertexBuffer);
}

// Clears the target and draws the uploaded mesh. The clear comes first so that a renderer whose
// program failed to link still leaves an empty picture and not the previous one.
void DualOEquirectangularRender::drawMesh(const Matrix4x4& mvp)
{
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    if (!m_program.isLinked() || !m_meshVao->isCreated())
        return;
    m_program.bind();
    // QMatrix4x4 reads its array row by row, while Matrix4x4 holds columns one after the other,
    // hence the transpose.
    m_program.setUniformValue("mvp", QMatrix4x4(mvp.data()).transposed());
    QOpenGLVertexArrayObject::Binder binder(m_meshVao);
    glDrawElements(GL_TRIANGLES, m_indexCount, GL_UNSIGNED_INT, nullptr);
    m_program.release();
}

void DualOEquirectangularRender::initialize(const QString& channelId, int frameWidth, int frameHeight,
                                            int colourSpace, int colourRange)
{
    if (!buildProgram(QLatin1String(kEquirectVertex),
                      QLatin1String(kDualFisheyeSampling) + QLatin1String(kPolarMain), colourSpace, colourRange,
                      frameWidth, {"pos"}))
        return;
    // Relies on buildProgram having left the program bound.
    applyProjection(channelId, frameWidth, frameHeight, "Apply dual O camera parameter for Equirectangular renderer.",
                    false);
    m_aspect = 2.0f;
    uploadMesh(kQuad, {{0, 2, 0}}, kQuadIndices);
    makePlaneTextures();
    m_program.release();
}

// Fits the 2:1 panorama into the target with bars where needed. An aspect of 1 scales the height
// by 0.5, an aspect of 4 scales the width by 2 / 4 = 0.5, and at exactly 2 the quad fills the
// target.
void DualOEquirectangularRender::render()
{
    Matrix4x4 mvp = identity();
    if (m_aspect <= 2.0f) {
        mvp[5] = m_aspect / 2.0f;
    } else {
        mvp[0] = 2.0f / m_aspect;
    }
    drawMesh(mvp);
}

// ------------------------------------------------------------ the sphere views

void SphereCamera::update()
{
    // Yaw 0 and pitch 0 look along +x, yaw 90 along +z; a positive pitch looks up along y.
    const float y = yaw * kDegree, p = pitch * kDegree;
    front = {std::cos(y) * std::cos(p), std::sin(p), std::sin(y) * std::cos(p)};
    const auto cross = [](const Vec3& a, const Vec3& b) {
        return Vec3{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    // The cross products are not normalised: right gets shorter as front nears worldUp and
    // vanishes when the two are parallel.
    right = cross(front, worldUp);
    up = cross(right, front);
}

DualOSphericalRender::DualOSphericalRender(TextureType type, int projectionFlags)
    : DualOEquirectangularRender(type, projectionFlags)
{
    // Derives the direction vectors from the starting angles, so that a render before any mouse
    // move has a valid view.
    m_camera.update();
}

// Builds a unit sphere of 50 rings by 75 columns: 3750 positions first, then 3750 pairs that are
// either texture positions (panorama) or longitude and latitude. sphereIndices and the offset in
// initializeSphere assume these same counts.
std::vector<float> DualOSphericalRender::sphereVertices(bool panorama)
{
    constexpr int kRings = 50, kColumns = 75;
    std::vector<float> out;
    out.reserve(kRings * kColumns * 5);
    std::vector<float> second;
    second.reserve(kRings * kColumns * 2);
    for (int i = 0; i < kRings; ++i) {
        // The step is PI / 49, so the 50 rings run from pole to pole, both included.
        const float phi = -kPi / 2 + float(i) * 0.06411414f;
        for (int j = 0; j < kColumns; ++j) {
            // The step is 2 PI / 74, so the last column lies on the first one. The seam needs
            // both: they share positions but carry opposite ends of the longitude range, and
            // sharing vertices would squeeze the whole picture into the last strip.
            const float theta = -kPi + float(j) * 0.08490791f;
            out.push_back(std::cos(theta) * std::cos(phi));
            out.push_back(std::sin(phi));
            out.push_back(std::sin(theta) * std::cos(phi));
            if (panorama) {
                // Maps longitude -PI to PI and latitude -PI/2 to PI/2 onto 0 to 1; longitude 0
                // lands at 0.5.
                second.push_back(theta / (2 * kPi) + 0.5f);
                second.push_back(phi / kPi + 0.5f);
            } else {
                second.push_back(theta);
                second.push_back(phi);
            }
        }
    }
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

// Two triangles for each cell between neighbouring rings and columns: 49 * 74 * 2 = 7252. The
// first cell has lower = 0 and upper = 75 and gives (75, 0, 76) and (76, 0, 1).
std::vector<uint32_t> DualOSphericalRender::sphereIndices()
{
    constexpr uint32_t kColumns = 75;
    std::vector<uint32_t> out;
    out.reserve(7252 * 3);
    for (uint32_t r = 0; r < 49; ++r)
        for (uint32_t k = 0; k < 74; ++k) {
            const uint32_t lower = r * kColumns + k, upper = (r + 1) * kColumns + k;
            out.insert(out.end(), {upper, lower, upper + 1, upper + 1, lower, lower + 1});
        }
    return out;
}

// Shared set-up of both sphere views. panorama picks the vertex shader and the matching second
// attribute together, so the fragment body must read the same varying. On success the program
// stays bound for the caller.
void DualOSphericalRender::initializeSphere(const QString& fragmentBody, bool panorama, int colourSpace,
                                            int colourRange, int frameWidth)
{
    if (!buildProgram(QLatin1String(panorama ? kSphereVertexPanorama : kSphereVertexPolar), fragmentBody,
                      colourSpace, colourRange, frameWidth, {"pos", "uv"}))
        return;
    m_program.setUniformValue("image_size", 1.0f, 1.0f);
    m_aspect = 1.0f;
    // The second attribute starts after 3750 positions of three 4-byte floats, at byte 45000.
    uploadMesh(sphereVertices(panorama), {{0, 3, 0}, {1, 2, 3750 * 3 * 4}}, sphereIndices());
    makePlaneTextures();
}

void DualOSphericalRender::initialize(const QString& channelId, int frameWidth, int frameHeight, int colourSpace,
                                      int colourRange)
{
    initializeSphere(QLatin1String(kDualFisheyeSampling) + QLatin1String(kPolarMain), false, colourSpace,
                     colourRange, frameWidth);
    // initializeSphere returns nothing, so the link state tells whether there is a program to set
    // uniforms on.
    if (!m_program.isLinked())
        return;
    applyProjection(channelId, frameWidth, frameHeight, "Apply dual O camera parameter for spherical renderer.",
                    true);
    m_program.release();
}

// Looks from the camera position one step along front. The field of view is kept in degrees and
// converted here. From inside the unit sphere no vertex is more than 2 away, which the last
// distance covers.
Matrix4x4 DualOSphericalRender::viewProjection() const
{
    const Vec3& e = m_camera.position;
    const Vec3 centre{e[0] + m_camera.front[0], e[1] + m_camera.front[1], e[2] + m_camera.front[2]};
    return multiplyMatrix4x4(perspectiveMatrixRH(m_fov * kDegree, m_aspect, 0.01f, 2.0f),
                             lookAtMatrixRH(e, centre, m_camera.up));
}

void DualOSphericalRender::render()
{
    drawMesh(viewProjection());
}

// Turns by 0.1 degree per unit of movement, so dx = 20 lowers the yaw by 2 degrees. Moves under 10
// on an axis are dropped, not added up. The pitch stops at 89 degrees either way, short of
// straight up or down; the yaw is not wrapped. Returns yaw first, unlike cameraParams.
std::pair<float, float> DualOSphericalRender::mouseMove(double dx, double dy)
{
    const float dYaw = std::abs(dx) >= 10 ? float(dx * 0.1) : 0.0f;
    const float dPitch = std::abs(dy) >= 10 ? float(dy * 0.1) : 0.0f;
    m_camera.pitch = std::clamp(m_camera.pitch - dPitch, -89.0f, 89.0f);
    m_camera.yaw -= dYaw;
    m_camera.update();
    return {m_camera.yaw, m_camera.pitch};
}

// Only the sign of delta counts: each call changes the field of view by one degree, and zero
// narrows it like a positive delta. The result stays within 45 to 90 degrees.
double DualOSphericalRender::mouseZoom(double delta)
{
    m_fov = std::clamp(m_fov + (delta >= 0 ? -1.0f : 1.0f), 45.0f, 90.0f);
    return m_fov;
}

// The order is zoom, pitch, yaw, the reverse of setCameraParams' arguments.
std::array<float, 3> DualOSphericalRender::cameraParams() const
{
    return {m_fov, m_camera.pitch, m_camera.yaw};
}

void DualOSphericalRender::setCameraParams(float yaw, float pitch, float zoom)
{
    m_camera.yaw = yaw;
    m_camera.pitch = std::clamp(pitch, -89.0f, 89.0f);
    // Needed after any change of angle, as viewProjection reads the derived vectors and not yaw
    // and pitch.
    m_camera.update();
    m_fov = std::clamp(zoom, 45.0f, 90.0f);
}

// The flags are 0 because this view looks up no lens parameters: its initialize does not call
// applyProjection.
EquirectangularSphericalRender::EquirectangularSphericalRender(TextureType type) : DualOSphericalRender(type, 0) {}

void EquirectangularSphericalRender::initialize(const QString&, int frameWidth, int, int colourSpace,
                                                int colourRange)
{
    initializeSphere(QLatin1String(kPanoramaMain), true, colourSpace, colourRange, frameWidth);
    qDebug() << "Init equirectangular to spherical render.";
    m_program.release();
}

// ------------------------------------------------------------ the stereographic views

DualOStereographicRender::DualOStereographicRender(TextureType type, int projectionFlags)
    : DualOEquirectangularRender(type, projectionFlags)
{
}

// Shared set-up of both stereographic views. withUv must agree with the vertex shader, as it
// decides whether a second attribute is bound and uploaded. On success the program stays bound for
// the caller.
void DualOStereographicRender::initializeStereographic(const QString& vertex, const QString& fragmentBody,
                                                       bool withUv, int colourSpace, int colourRange, int frameWidth)
{
    if (!buildProgram(vertex, QLatin1String(kStereoDirection) + fragmentBody, colourSpace, colourRange, frameWidth,
                      withUv ? std::vector<const char*>{"pos", "uv"} : std::vector<const char*>{"pos"}))
        return;
    m_program.setUniformValue("image_size", 1.0f, 1.0f);
    m_aspect = 1.0f;
    if (withUv) {
        std::vector<float> vertices = kQuad;
        vertices.insert(vertices.end(), {0, 0, 1, 0, 1, 1, 0, 1});
        // The uv block follows the four corner positions, 8 floats of 4 bytes, so it starts at
        // byte 32.
        uploadMesh(vertices, {{0, 2, 0}, {1, 2, 8 * 4}}, kQuadIndices);
    } else {
        uploadMesh(kQuad, {{0, 2, 0}}, kQuadIndices);
    }
    makePlaneTextures();
}

void DualOStereographicRender::initialize(const QString& channelId, int frameWidth, int frameHeight,
                                          int colourSpace, int colourRange)
{
    initializeStereographic(QLatin1String(kStereoVertexPolar),
                            QLatin1String(kDualFisheyeSampling) + QLatin1String(kStereoPolarMain), false,
                            colourSpace, colourRange, frameWidth);
    if (!m_program.isLinked())
        return;
    applyProjection(channelId, frameWidth, frameHeight, "Apply dual O camera parameter for stereographic renderer.",
                    false);
    m_program.release();
}

// The view's rotation, built from yaw about z and pitch about x. The picked entries are the upper
// left 3 x 3 part, three per column; 3, 7 and 11 are skipped.
std::array<float, 9> DualOStereographicRender::transform() const
{
    Matrix4x4 m = rotateMatrix4x4(identity(), -m_yaw, {0, 0, 1});
    m = rotateMatrix4x4(m, -m_pitch, {1, 0, 0});
    return {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
}

// The view lives in the shader's uniforms, not in the mesh: the quad always fills the target and
// aspect widens the sampled plane instead. Uniform values stay with the program, so drawMesh may
// bind it again after the release.
void DualOStereographicRender::render()
{
    if (m_program.isLinked()) {
        m_program.bind();
        m_program.setUniformValue("scale", m_scale);
        m_program.setUniformValue("aspect", m_aspect);
        const std::array<float, 9> t = transform();
        m_program.setUniformValue("transform", QMatrix3x3(t.data()).transposed());
        m_program.release();
    }
    drawMesh(identity());
}

// 0.001745329 is a tenth of a degree in radians, so a move of 100 adds about 0.1745. As in the
// sphere view, moves under 10 are dropped, but here the angles grow with the movement and the
// pitch has no limit.
void stereographicMove(float& yaw, float& pitch, double dx, double dy)
{
    if (std::abs(dx) >= 10)
        yaw += float(dx * 0.001745329);
    if (std::abs(dy) >= 10)
        pitch += float(dy * 0.001745329);
}

// A larger scale spreads the picture over more of the plane and so zooms out. Each call moves by
// 0.1 whatever the size of delta, zero zooms in, and the result stays within 0.1 to 6.0.
float stereographicZoom(float scale, double delta)
{
    return std::clamp(scale + (delta < 0 ? 0.1f : -0.1f), 0.1f, 6.0f);
}

std::pair<float, float> DualOStereographicRender::mouseMove(double dx, double dy)
{
    stereographicMove(m_yaw, m_pitch, dx, dy);
    return {m_yaw, m_pitch};
}

double DualOStereographicRender::mouseZoom(double delta)
{
    m_scale = stereographicZoom(m_scale, delta);
    return m_scale;
}

// Zoom, pitch, yaw, the same order as in the sphere view.
std::array<float, 3> DualOStereographicRender::cameraParams() const
{
    return {m_scale, m_pitch, m_yaw};
}

void DualOStereographicRender::setCameraParams(float yaw, float pitch, float zoom)
{
    m_yaw = yaw;
    m_pitch = pitch;
    m_scale = zoom;
}

EquirectangularStereographicRender::EquirectangularStereographicRender(TextureType type)
    : DualOStereographicRender(type, 0)
{
    // Starts at the widest zoom. With aspect 1 the middle of a side edge is then at p = (3, 0), q
    // = 9, which maps to (0.6, 0, 0.8); the centre maps to (0, 0, -1), so the view reaches well
    // past the equator.
    m_scale = 6.0f;
}

// Takes no channel or frame height, as a finished panorama needs no lens parameters.
void EquirectangularStereographicRender::initialize(const QString&, int frameWidth, int, int colourSpace,
                                                    int colourRange)
{
    initializeStereographic(QLatin1String(kStereoVertexPanorama), QLatin1String(kStereoPanoramaMain), true,
                            colourSpace, colourRange, frameWidth);
    qDebug() << "Init equirectangular to stereographic render.";
    m_program.release();
}
