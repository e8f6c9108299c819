/*
 * Turns decoded video samples into a GL texture that the Qt Quick scene graph can draw. setSample
 * holds the newest sample; onBeforeRendering saves the scene graph's GL state, has updateTexture
 * upload the picture, and restores the state; commitTextureOperations then wraps the resulting id
 * for the scene graph. Packed pictures go straight into a texture of their own, while planar YUV
 * goes into three plane textures that WMRender converts through a shader into a framebuffer's
 * colour texture. m_recreate links the steps: it is set when the sample's size or type changes,
 * and makes the next upload build its storage again. GL work needs the window's context current.
 */
#include "wmtexture.h"

#include <zplayer/sampleinterfaces.h>

#include <QDebug>
#include <QLoggingCategory>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

#ifndef GL_BGR
// Fallback for GL headers that lack the desktop name, as OpenGL ES 2 headers do; the guard leaves
// a header's own definition in place.
#define GL_BGR 0x80E0
#endif
#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif
#ifndef GL_UNSIGNED_INT_8_8_8_8_REV
#define GL_UNSIGNED_INT_8_8_8_8_REV 0x8367
#endif
#ifndef GL_PIXEL_UNPACK_BUFFER
#define GL_PIXEL_UNPACK_BUFFER 0x88EC
#endif
#ifndef GL_VERTEX_ARRAY_BINDING
#define GL_VERTEX_ARRAY_BINDING 0x85B5
#endif
#ifndef GL_R8
#define GL_R8 0x8229
#endif
#ifndef GL_RED
#define GL_RED 0x1903
#endif

namespace {

// ---- Shader sources, built once ----------------------------------------

const char* const kVertexSource = "attribute mediump vec2 a_position;\n"
                                  "attribute mediump vec2 a_texCoord;\n"
                                  "uniform lowp vec2 image_size;\n"
                                  "varying mediump vec2 v_texCoord;\n"
                                  "void main() {\n"
                                  "    gl_Position = vec4(a_position, 0.0, 1.0);\n"
                                  "    v_texCoord = image_size * a_texCoord;\n"
                                  "}\n";

// First part of the planar shader: it supplies get_yuv, which getColorSource's text calls. It does
// not compile alone, because uv_coord is a macro that fragmentSource puts in front.
const char* const kPlanarHeader = "#ifdef GL_ES\n"
                                  "precision mediump float;\n"
                                  "#endif\n"
                                  "uniform sampler2D y_tex;\n"
                                  "uniform sampler2D u_tex;\n"
                                  "uniform sampler2D v_tex;\n"
                                  "varying mediump vec2 v_texCoord;\n"
                                  "vec3 get_yuv(vec2 y_coord) {\n"
                                  "    return vec3(texture2D(y_tex, y_coord).r, texture2D(u_tex, uv_coord).r,\n"
                                  "                texture2D(v_tex, uv_coord).r);\n"
                                  "}\n";

// On ES one uv_tex texel carries two pairs, and the parity of the picture column picks one: with
// image_width 1920 and coord.x 0.25 the column is 480, even, so g and r are read. Desktop GL reads
// r and g directly and declares no image_width.
const char* const kNv12Header = "#ifdef GL_ES\n"
                                "precision mediump float;\n"
                                "uniform float image_width;\n"
                                "#endif\n"
                                "uniform sampler2D y_tex;\n"
                                "uniform sampler2D uv_tex;\n"
                                "varying mediump vec2 v_texCoord;\n"
                                "vec3 get_yuv(vec2 coord) {\n"
                                "#ifdef GL_ES\n"
                                "    vec4 uv = texture2D(uv_tex, coord);\n"
                                "    if (mod(floor(coord.x * image_width), 2.0) == 0.0)\n"
                                "        return vec3(texture2D(y_tex, coord).r, uv.uv_g, uv.uv_r);\n"
                                "    return vec3(texture2D(y_tex, coord).r, uv.uv_a, uv.uv_b);\n"
                                "#else\n"
                                "    vec4 uv = texture2D(uv_tex, coord);\n"
                                "    return vec3(texture2D(y_tex, coord).r, uv.r, uv.g);\n"
                                "#endif\n"
                                "}\n";

// Per variant: the Y offset and the matrix rows (red, green, blue) over
// (Y', U', V').
struct ColourVariant {
    // Black level of Y', subtracted before the matrix is applied: 0.0625 for limited range, 0 for
    // full range.
    float offset;
    float rows[3][3];
};
// The order is a contract with colorVariantFor, which returns the index into this table;
// reordering the rows here without changing it would give wrong colours.
const ColourVariant kVariants[4] = {
    {0.0625f, {{1.164f, 0.0f, 1.596f}, {1.164f, -0.392f, -0.813f}, {1.164f, 2.017f, 0.0f}}}, // BT.601 limited
    {0.0f, {{1.0f, 0.0f, 1.402f}, {1.0f, -0.344f, -0.714f}, {1.0f, 1.772f, 0.0f}}},          // BT.601 full
    {0.0625f, {{1.164f, 0.0f, 1.793f}, {1.164f, -0.213f, -0.533f}, {1.164f, 2.112f, 0.0f}}}, // BT.709 limited
    {0.0f, {{1.0f, 0.0f, 1.570f}, {1.0f, -0.187f, -0.467f}, {1.0f, 1.856f, 0.0f}}},          // BT.709 full
};

// Writes the GLSL get_color function for one variant, with the numbers as literals so that the
// shader needs no colour uniforms. The variant must be 0 to 3, since it indexes the table
// unchecked.
QByteArray getColorSource(int variant)
{
    const ColourVariant& v = kVariants[variant];
    // GLSL matrices are given column by column: column j holds the factor of
    // input j for red, green and blue; the fourth column adds the offsets.
    const float yo = v.offset;
    QByteArray s = "vec4 get_color(vec2 coord) {\n"
                   "    vec3 yuv = get_yuv(coord);\n"
                   "    const mat4 m = mat4(";
    QStringList cols;
    // Transposes the table's rows into columns. For variant 0, j = 1 gives "0.000, -0.392, 2.017,
    // 0.0": what U' adds to red, green and blue.
    for (int j = 0; j < 3; ++j)
        cols << QStringLiteral("%1, %2, %3, 0.0")
                    .arg(double(v.rows[0][j]), 0, 'f', 3)
                    .arg(double(v.rows[1][j]), 0, 'f', 3)
                    .arg(double(v.rows[2][j]), 0, 'f', 3);
    // With the vector's last component at 1.0, this column only sets alpha to 1, so the picture
    // comes out opaque. The offsets are taken off in the vector built below.
    cols << QStringLiteral("0.0, 0.0, 0.0, 1.0");
    s += cols.join(QStringLiteral(",\n                        ")).toLatin1();
    s += ");\n";
    // Chroma is centred on 0.5, so grey gives zero there. For variant 0, white at Y' = 235/255 =
    // 0.9216 becomes 0.8591, and times 1.164 that is about 1.0 in each channel.
    s += "    return m * vec4(yuv.x - " + QByteArray::number(double(yo), 'f', 4) + ", yuv.y - 0.5, yuv.z - 0.5, 1.0);\n";
    s += "}\n";
    return s;
}

const char* const kMain = "void main() {\n"
                          "    gl_FragColor = get_color(v_texCoord);\n"
                          "}\n";

// No channel swap is needed here: the packed upload names its source order as BGR or BGRA, and GL
// reorders while it stores.
const char* const kRgbSource = "#ifdef GL_ES\n"
                               "precision mediump float;\n"
                               "#endif\n"
                               "uniform sampler2D u_image;\n"
                               "varying mediump vec2 v_texCoord;\n"
                               "void main() {\n"
                               "    gl_FragColor = texture2D(u_image, v_texCoord);\n"
                               "}\n";

const char* const kExternalSource = "#extension GL_OES_EGL_image_external : require\n"
                                    "precision mediump float;\n"
                                    "uniform samplerExternalOES u_image;\n"
                                    "varying mediump vec2 v_texCoord;\n"
                                    "void main() {\n"
                                    "    gl_FragColor = texture2D(u_image, v_texCoord);\n"
                                    "}\n";

// Joins header, colour function and main into the eight YUV sources, one planar and one NV12 for
// each colour variant.
struct FragmentTables {
    QByteArray planar[4];
    QByteArray nv12[4];
    FragmentTables()
    {
        for (int i = 0; i < 4; ++i) {
            planar[i] = QByteArray(kPlanarHeader) + getColorSource(i) + kMain;
            nv12[i] = QByteArray(kNv12Header) + getColorSource(i) + kMain;
        }
    }
};
const FragmentTables& fragmentTables()
{
    // A function-local static is built on the first call, and C++ makes that thread-safe, so the
    // sources are joined once and can be returned by reference.
    static const FragmentTables tables;
    return tables;
}

// Triangle-strip order: bottom left, bottom right, top left, top right. Texture coordinate (0, 0)
// sits at the bottom left, so the picture's first row lands in the framebuffer's row 0, the same
// row order a packed upload has.
const GLfloat kQuadPositions[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
const GLfloat kQuadTexCoords[8] = {0, 0, 1, 0, 0, 1, 1, 1};

int planeCountOf(WMRender::TextureType type)
{
    switch (type) {
    case WMRender::YUV420:
        return 3;
    case WMRender::NV12:
        return 2;
    default:
        return 1;
    }
}

// Reads an integer property of the sample. A failed GetValue gives 0, which colorVariantFor maps
// to variant 0.
int sampleValue(zplayer::IQMediaSample2* sample, int id)
{
    int32_t value = 0;
    if (sample->GetValue(id, &value, sizeof value) != 0)
        return 0;
    return value;
}

// A vendor string that replaces the driver's (WMTexture::overrideGlVendor).
std::mutex g_vendorMutex;
// Guarded by g_vendorMutex; empty means that no override is set.
QString g_vendorOverride;

// The GL vendor string: the driver's, read once per process, unless one
// was put in its place.
QString glVendor(QOpenGLFunctions* gl)
{
    {
        // The override is looked at on each call, before the cached string, so it also takes
        // effect after the driver's vendor has been read. The inner block lets go of the lock
        // before the driver is asked.
        std::lock_guard lock(g_vendorMutex);
        if (!g_vendorOverride.isEmpty())
            return g_vendorOverride;
    }
    // The first call to get here needs a current context; later ones reuse the string. A null
    // answer from the driver is kept as an empty string.
    static std::once_flag once;
    static QString vendor;
    std::call_once(once, [gl] {
        const auto* text = reinterpret_cast<const char*>(gl->glGetString(GL_VENDOR));
        vendor = QString::fromLatin1(text ? text : "");
    });
    return vendor;
}

// Counts passes of onBeforeRendering that ran updateTexture, including those where it returned
// false. The conversion time lies inside the upload time, so the two must not be added up. Both
// are time spent on the CPU; the GPU may finish later.
std::atomic<qint64> g_uploads{0};
std::atomic<qint64> g_uploadNanoseconds{0};
std::atomic<qint64> g_convertNanoseconds{0};

// Rows of `rowBytes` from a source advancing by `stride`, packed into `dst`.
void copyRows(uint8_t* dst, const uint8_t* src, int stride, int rowBytes, int rows)
{
    // Without padding the whole plane is one block. Otherwise, with a stride of 2048 and rows of
    // 1920 bytes, row 1 is read at offset 2048 and written at 1920, which drops the 128 padding
    // bytes.
    if (stride == rowBytes) {
        std::memcpy(dst, src, size_t(rowBytes) * size_t(rows));
        return;
    }
    for (int y = 0; y < rows; ++y)
        std::memcpy(dst + size_t(y) * size_t(rowBytes), src + ptrdiff_t(y) * stride, size_t(rowBytes));
}

// A core-profile context has no GL_LUMINANCE; one-channel textures are GL_R8
// there (the shaders read the red channel either way).
bool coreProfile()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context && !context->isOpenGLES() && context->format().profile() == QSurfaceFormat::CoreProfile;
}

} // namespace

// Makes `held` own one reference to `sample`, or none when it is null. The new reference is taken
// before the old one is released, and passing the sample already held changes no count.
void holdSample(zplayer::IQMediaSample2*& held, zplayer::IQMediaSample2* sample)
{
    if (sample == held)
        return;
    if (sample)
        sample->AddRef();
    if (held)
        held->Release();
    held = sample;
}

// ---- WMRender -------------------------------------------------------------

WMRender::WMRender(TextureType type)
    : m_program(std::make_unique<QOpenGLShaderProgram>()), m_planeCount(planeCountOf(type)), m_type(type)
{
}

// Deletes the plane textures only if initialize resolved the GL functions and a context is
// current, because GL calls are not valid otherwise.
WMRender::~WMRender()
{
    if (m_glReady && QOpenGLContext::currentContext()) {
        for (GLuint& plane : m_planes)
            if (plane != 0)
                glDeleteTextures(1, &plane);
    }
    m_program->removeAllShaders();
    m_program.reset();
}

// Maps the sample's colour values to a kVariants index: space 5 picks the BT.601 pair and space 1
// the BT.709 pair, with range 1 meaning limited and other values full. So (1, 0) gives 3, while an
// unlisted space gives 0 whatever the range.
int WMRender::colorVariantFor(int colorSpace, int colorRange)
{
    if (colorSpace == 5)
        return colorRange == 1 ? 0 : 1;
    if (colorSpace == 1)
        return colorRange == 1 ? 2 : 3;
    return 0;
}

// Puts the uv_ macros in front of the shared text, since the YUV headers are written in terms of
// them. The variant matters for YUV420 and NV12 alone.
QByteArray WMRender::fragmentSource(TextureType type, int variant)
{
    QByteArray source = "#define uv_coord y_coord\n"
                        "#define uv_r r\n"
                        "#define uv_g g\n"
                        "#define uv_b b\n"
                        "#define uv_a a\n";
    switch (type) {
    case YUV420:
        return source + fragmentTables().planar[variant];
    case NV12:
        return source + fragmentTables().nv12[variant];
    case RGB:
        return source + kRgbSource;
    case NV12_AFBC:
        // The extension line must come first in the source.
        return QByteArray(kExternalSource);
    }
    return source;
}

// Needs a current context, and must run before render or before the plane textures are used.
// Shader errors are logged and not returned; render checks the link result instead.
void WMRender::initialize(int width, int /*height*/, int colorSpace, int colorRange)
{
    initializeOpenGLFunctions();
    m_glReady = true;
    m_variant = colorVariantFor(colorSpace, colorRange);
    if (!m_program->addCacheableShaderFromSourceCode(QOpenGLShader::Vertex, kVertexSource))
        qDebug() << m_program->log();
    if (!m_program->addCacheableShaderFromSourceCode(QOpenGLShader::Fragment, fragmentSource(m_type, m_variant)))
        qDebug() << m_program->log();
    // Attribute locations take effect at link time, so they are bound first; render relies on 0
    // and 1.
    m_program->bindAttributeLocation("a_position", 0);
    m_program->bindAttributeLocation("a_texCoord", 1);
    if (!m_program->link())
        qDebug() << m_program->log();
    if (m_program->bind()) {
        // Uniforms can only be set while the program is bound. A size of 1 by 1 leaves the texture
        // coordinates as they are.
        m_program->setUniformValue("image_size", 1.0f, 1.0f);
        switch (m_type) {
        case YUV420:
            // The samplers name texture units, not texture ids: uploadYuv binds plane i to unit i
            // + 1, and the two must stay in step.
            m_program->setUniformValue("y_tex", 1);
            m_program->setUniformValue("u_tex", 2);
            m_program->setUniformValue("v_tex", 3);
            break;
        case NV12:
            m_program->setUniformValue("y_tex", 1);
            m_program->setUniformValue("uv_tex", 2);
            m_program->setUniformValue("image_width", float(width));
            break;
        default:
            m_program->setUniformValue("u_image", 0);
            break;
        }
    }
    for (int i = 0; i < m_planeCount; ++i) {
        glGenTextures(1, &m_planes[i]);
        if (m_type == NV12_AFBC)
            continue;
        // The linear minifying filter is required, not just nicer: GL's default expects mipmaps,
        // and a texture with level 0 alone would count as incomplete and not sample properly.
        glBindTexture(m_target, m_planes[i]);
        glTexParameteri(m_target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(m_target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(m_target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(m_target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindTexture(m_target, 0);
    }
    m_program->release();
}

// Draws into whichever framebuffer and viewport the caller has set. If the program did not link,
// the target is left cleared to transparent black.
void WMRender::render()
{
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (!m_program->isLinked())
        return;
    m_program->bind();
    m_program->enableAttributeArray(0);
    m_program->enableAttributeArray(1);
    // These are pointers into client memory. With a buffer bound to GL_ARRAY_BUFFER, GL would take
    // them as offsets into it, which is why onBeforeRendering unbinds that buffer first.
    m_program->setAttributeArray(0, GL_FLOAT, kQuadPositions, 2);
    m_program->setAttributeArray(1, GL_FLOAT, kQuadTexCoords, 2);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    m_program->disableAttributeArray(0);
    m_program->disableAttributeArray(1);
    m_program->release();
}

QPair<float, float> WMRender::rotate(float, float)
{
    return {0.0f, 0.0f};
}

double WMRender::zoom(double)
{
    return 90.0;
}

// ---- WMTexture ------------------------------------------------------------

bool WMTexture::openGLUsable(QQuickWindow* window)
{
    const bool usable = window && window->rendererInterface() &&
                        window->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL;
    if (!usable) {
        // Once per process: an offscreen or software scene graph asks for
        // every frame, and the reason does not change.
        static std::atomic<bool> warned{false};
        // exchange returns the previous value, so one caller alone sees false and warns, even if
        // several threads arrive together.
        if (!warned.exchange(true))
            qWarning() << "WMTexture: the scene graph does not draw with OpenGL; video pictures are not shown";
    }
    return usable;
}

WMTexture::WMTexture(QQuickWindow* window) : m_window(window)
{
    setFiltering(QSGTexture::Linear);
    // Without the window's GL context current there is nothing to resolve
    // GL functions against; the texture then stays empty and draws nothing.
    if (openGLUsable(window) && QOpenGLContext::currentContext()) {
        initializeOpenGLFunctions();
        m_glAvailable = true;
    }
}

WMTexture::~WMTexture()
{
    // The hook runs first, while the texture's members are still intact.
    if (m_destroyHook)
        m_destroyHook();
    holdSample(m_sample, nullptr);
    m_rhiWrapper.reset();
    const bool current = QOpenGLContext::currentContext() != nullptr;
    // Compared before the framebuffer goes, because it owns its colour texture and deletes it
    // itself. Clearing the id then keeps the last step from deleting the same name twice; a packed
    // picture's texture is still deleted there.
    const bool idIsFramebuffers = m_framebuffer && m_textureId == m_framebuffer->texture();
    m_framebuffer.reset();
    if (idIsFramebuffers)
        m_textureId = 0;
    m_renderer.reset();
    for (auto& buffer : m_buffers)
        buffer.reset();
    if (m_textureId != 0 && current && m_glAvailable)
        glDeleteTextures(1, &m_textureId);
}

void WMTexture::overrideGlVendor(const QString& vendor)
{
    std::lock_guard lock(g_vendorMutex);
    g_vendorOverride = vendor;
}

WMTexture::UploadFigures WMTexture::uploadFigures()
{
    // Three separate loads, not one snapshot: an upload running at the same time may show in one
    // figure and not yet in another.
    return {g_uploads.load(), g_uploadNanoseconds.load(), g_convertNanoseconds.load()};
}

// Gives the largest of 4, 2 and 1 that divides the row length, so that GL assumes no padding
// between the packed rows: 1920 gives 4, 1918 gives 2 and 959 gives 1. With 4, GL would step 960
// bytes for each 959-byte row and skew the picture.
int WMTexture::unpackAlignment(int rowBytes)
{
    if (rowBytes % 4 == 0)
        return 4;
    if (rowBytes % 2 == 0)
        return 2;
    return 1;
}

qint64 WMTexture::comparisonKey() const
{
    // Before the first upload there is no id, so the object's address stands in and two empty
    // textures do not compare as equal.
    return m_textureId != 0 ? qint64(m_textureId) : qint64(quintptr(this));
}

QRhiTexture* WMTexture::rhiTexture() const
{
    return m_rhiWrapper ? m_rhiWrapper->rhiTexture() : nullptr;
}

void WMTexture::reset()
{
    // Only records the request. The sample and wrapper are dropped by the next setSample,
    // commitTextureOperations or onBeforeRendering, so the caller needs no GL context here.
    m_resetPending.store(true);
}

void WMTexture::applyPendingReset()
{
    // exchange reads and clears the flag in one step, so a request arriving at the same moment is
    // either handled now or kept for the next call.
    if (m_resetPending.exchange(false))
        dropSampleAndWrapper();
}

// Keeps m_textureId: the upload functions decide whether that texture is reused or replaced when
// they see m_recreate.
void WMTexture::dropSampleAndWrapper()
{
    m_rhiWrapper.reset();
    m_wrappedId = 0;
    m_wrappedSize = QSize();
    holdSample(m_sample, nullptr);
    m_recreate = true;
}

// Takes a reference to the new sample and lets go of the old one; it does not upload. A 1920x1080
// sample after another of the same type keeps the storage and wrapper, while a new size, a new
// type or a null sample drops both.
void WMTexture::setSample(zplayer::IQMediaSample2* sample, const QSize& frameSize)
{
    applyPendingReset();
    // The types must be compared while the old sample is still held, so this comes before
    // holdSample. A reset just applied leaves m_sample null, which also leads to the drop below.
    const bool formatDiffers =
        sample && m_sample && m_sample->GetFrameInfo()->mediaType != sample->GetFrameInfo()->mediaType;
    if (!sample || !m_sample || frameSize != m_frameSize || formatDiffers)
        dropSampleAndWrapper();
    holdSample(m_sample, sample);
    m_frameSize = frameSize;
    m_hasAlpha = false;
}

void WMTexture::commitTextureOperations(QRhi*, QRhiResourceUpdateBatch*)
{
    applyPendingReset();
    if (m_textureId == 0 || m_frameSize.isEmpty())
        return;
    // Later pictures normally land in the same GL texture, so the wrapper stays good and is made
    // again only for a new id or size.
    if (m_rhiWrapper && m_wrappedId == m_textureId && m_wrappedSize == m_frameSize)
        return;
    m_rhiWrapper.reset();
    // The wrapper does not own the GL texture, so dropping it leaves the id alive for this class
    // to delete.
    if (m_window)
        m_rhiWrapper.reset(QNativeInterface::QSGOpenGLTexture::fromNative(m_textureId, m_window, m_frameSize,
                                                                         QQuickWindow::TextureIsOpaque));
    if (m_rhiWrapper && m_rhiWrapper->rhiTexture()) {
        m_rhiWrapper->setFiltering(filtering());
        qDebug() << "WMTexture: RHI texture created, GL id" << m_textureId << m_frameSize;
    } else {
        qWarning() << "WMTexture: QRhiTexture::createFrom failed for GL texture" << m_textureId << m_frameSize;
    }
    // Not tried again until the id or the size changes.
    m_wrappedId = m_textureId;
    m_wrappedSize = m_frameSize;
}

// Uploads only from within onBeforeRendering, where the GL state has been saved. Called at other
// times, it just tells whether there is a texture. Media types 1 and 2 are packed, 3 is planar
// YUV; textureUploaded is emitted even if nothing was uploaded.
bool WMTexture::updateTexture()
{
    if (!m_inBeforeRendering)
        return m_textureId != 0;
    bool result = false;
    if (m_sample) {
        const int format = m_sample->GetFrameInfo()->mediaType;
        if (format == 1 || format == 2)
            result = uploadPacked(format);
        else if (format == 3)
            result = uploadYuv();
    }
    emit textureUploaded();
    return result;
}

// Makes buffer i afresh with `bytes` of storage and returns it unbound. That matters to the
// callers: with an unpack buffer bound, the nullptr they pass to glTexImage2D would mean offset 0
// in the buffer instead of "no data".
QOpenGLBuffer* WMTexture::unpackBuffer(int i, int bytes)
{
    if (!m_buffers[i])
        m_buffers[i] = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::PixelUnpackBuffer);
    QOpenGLBuffer* buffer = m_buffers[i].get();
    if (buffer->isCreated())
        buffer->destroy();
    buffer->setUsagePattern(QOpenGLBuffer::StreamDraw);
    buffer->create();
    buffer->bind();
    buffer->allocate(bytes);
    buffer->release();
    return buffer;
}

// On success the buffer stays bound and mapped, and the caller must unmap and release it. On
// failure it is released here and the unpack alignment is put back to 4.
uint8_t* WMTexture::mapForUpload(QOpenGLBuffer* buffer)
{
    buffer->bind();
    auto* mapped = static_cast<uint8_t*>(buffer->map(QOpenGLBuffer::WriteOnly));
    if (!mapped) {
        qWarning() << "upload texture fail, pbo map fail";
        buffer->release();
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }
    return mapped;
}

bool WMTexture::uploadPacked(int format)
{
    const zplayer::MediaSampleData* data = m_sample->GetSampleData();
    const zplayer::VideoSampleInfo* info = m_sample->GetFrameInfo();
    if (!data || !data->planes || !data->strides || !data->planes[0]) {
        qWarning() << "upload texture fail, null ptr";
        return false;
    }
    const bool intel = glVendor(this).contains(QLatin1String("intel"), Qt::CaseInsensitive);
    const int w = m_frameSize.width();
    const int h = m_frameSize.height();
    // Rows as wide as the picture: a data size in the record that disagrees
    // with the width would read past the rows or skew them.
    const int rowBytes = w * (format == 1 ? 3 : 4);
    // Format 1 has 3 bytes per pixel and format 2 has 4, so a 1920x1080 picture needs 5760 or 7680
    // bytes a row, and 6220800 or 8294400 in all.
    const int stride = data->strides[0];
    // The sample's height may be negative, so its magnitude is compared; the rows are copied in
    // the order given either way. The stride check keeps copyRows from reading beyond a row.
    if (w <= 0 || h <= 0 || std::abs(info->height) != h || info->width != w || stride < rowBytes)
        return false;
    const int dataSize = rowBytes * h;
    if (m_recreate && m_framebuffer) {
        // After YUV pictures the id is the framebuffer's colour texture: a
        // packed picture gets a texture of its own.
        if (m_textureId == m_framebuffer->texture())
            m_textureId = 0;
        m_framebuffer.reset();
        m_renderer.reset();
    }
    if (m_textureId == 0)
        glGenTextures(1, &m_textureId);
    glBindTexture(GL_TEXTURE_2D, m_textureId);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const int alignment = unpackAlignment(rowBytes);
    m_lastAlignments[0] = alignment;
    m_lastAlignments[1] = m_lastAlignments[2] = 4;
    if (m_recreate) {
        m_buffers[1].reset();
        m_buffers[2].reset();
        unpackBuffer(0, dataSize);
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        if (format == 1) {
            if (intel) {
                qCritical() << "Intel video chip not support 24-bits texture!!! Check video chip and sream texture "
                               "format!!!";
                glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
                glBindTexture(GL_TEXTURE_2D, 0);
                return false;
            }
            // nullptr allocates the storage without filling it; the pixels follow through the
            // unpack buffer.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_BGR, GL_UNSIGNED_BYTE, nullptr);
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_BGRA,
                         intel ? GL_UNSIGNED_INT_8_8_8_8_REV : GL_UNSIGNED_BYTE, nullptr);
        }
        m_recreate = false;
    }
    QOpenGLBuffer* buffer = m_buffers[0].get();
    uint8_t* mapped = mapForUpload(buffer);
    if (!mapped)
        return false;
    copyRows(mapped, data->planes[0], stride, rowBytes, h);
    // Must come before glTexSubImage2D, since GL may not read from a buffer that is still mapped.
    buffer->unmap();
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    // With the unpack buffer bound, nullptr is offset 0 in it, so the pixels come from the rows
    // just copied.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, format == 1 ? GL_BGR : GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    buffer->release();
    return true;
}

bool WMTexture::uploadYuv()
{
    const zplayer::MediaSampleData* data = m_sample->GetSampleData();
    if (!data || !data->planes || !data->strides || !data->planes[0] || !data->planes[1] || !data->planes[2]) {
        qWarning() << "upload texture fail, null ptr";
        return false;
    }
    const int w = m_frameSize.width();
    const int h = m_frameSize.height();
    const zplayer::VideoSampleInfo* info = m_sample->GetFrameInfo();
    if (w <= 0 || h <= 0 || info->width != w || std::abs(info->height) != h)
        return false;
    // The chroma planes have half the width and height, rounded down: 1920x1080 gives 960x540, and
    // a width of 1919 gives 959.
    const int pw[3] = {w, w / 2, w / 2};
    const int ph[3] = {h, h / 2, h / 2};
    for (int i = 0; i < 3; ++i)
        if (data->strides[i] < pw[i])
            return false;
    const bool core = coreProfile();
    const GLint internal = core ? GL_R8 : GL_LUMINANCE;
    const GLenum pixel = core ? GL_RED : GL_LUMINANCE;
    if (m_recreate) {
        m_renderer = std::make_unique<WMRender>(WMRender::YUV420);
        // The colour variant is fixed here, from the sample at hand, and stays until the storage
        // is next recreated. initialize also creates the plane textures used below.
        m_renderer->initialize(w, h, sampleValue(m_sample, zplayer::SAMPLE_VALUE_COLOR_SPACE),
                               sampleValue(m_sample, zplayer::SAMPLE_VALUE_COLOR_RANGE));
        // As in the destructor, the test must come before the framebuffer is reset, so that its
        // own texture is not deleted a second time.
        const bool idIsFramebuffers = m_framebuffer && m_textureId == m_framebuffer->texture();
        m_framebuffer.reset();
        if (!idIsFramebuffers && m_textureId != 0)
            glDeleteTextures(1, &m_textureId); // a packed picture's texture
        m_textureId = 0;
        for (int i = 0; i < 3; ++i) {
            unpackBuffer(i, pw[i] * ph[i]);
            // Unit 0 is left out: planes 0, 1 and 2 go to units 1, 2 and 3, as the shader's
            // samplers expect.
            glActiveTexture(GL_TEXTURE1 + GLenum(i));
            glBindTexture(GL_TEXTURE_2D, m_renderer->planeTexture(i));
            glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment(pw[i]));
            glTexImage2D(GL_TEXTURE_2D, 0, internal, pw[i], ph[i], 0, pixel, GL_UNSIGNED_BYTE, nullptr);
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        m_recreate = false;
    }
    for (int i = 0; i < 3; ++i) {
        QOpenGLBuffer* buffer = m_buffers[i].get();
        uint8_t* mapped = mapForUpload(buffer);
        if (!mapped) {
            glActiveTexture(GL_TEXTURE0);
            return false;
        }
        copyRows(mapped, data->planes[i], data->strides[i], pw[i], ph[i]);
        buffer->unmap();
        glActiveTexture(GL_TEXTURE1 + GLenum(i));
        glBindTexture(GL_TEXTURE_2D, m_renderer->planeTexture(i));
        // Rows are packed at their own length in the buffer; an odd length
        // needs alignment 1, not 2.
        m_lastAlignments[i] = unpackAlignment(pw[i]);
        glPixelStorei(GL_UNPACK_ALIGNMENT, m_lastAlignments[i]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pw[i], ph[i], pixel, GL_UNSIGNED_BYTE, nullptr);
        buffer->release();
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glActiveTexture(GL_TEXTURE0);

    // Made after a recreation and then kept, so later pictures of the same size are drawn into the
    // same texture. The conversion is one flat quad, so no depth or stencil attachment is needed.
    if (!m_framebuffer) {
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::NoAttachment);
        format.setTextureTarget(GL_TEXTURE_2D);
        m_framebuffer = std::make_unique<QOpenGLFramebufferObject>(m_frameSize, format);
    }
    if (!m_framebuffer->bind())
        return false;
    // The quad fills the viewport, so it must match the framebuffer; onBeforeRendering puts the
    // scene graph's viewport back.
    glViewport(0, 0, m_framebuffer->width(), m_framebuffer->height());
    const auto converting = std::chrono::steady_clock::now();
    m_renderer->render();
    // Hands the commands to the driver without waiting for them to finish.
    glFlush();
    g_convertNanoseconds.fetch_add(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - converting).count());
    // Reading a pixel back makes the CPU wait for the GPU, so it is done only on request. It needs
    // the framebuffer still bound, and falls outside the conversion time but inside the upload
    // time.
    if (qEnvironmentVariableIsSet("WM_DEBUG_FBO")) {
        uint8_t pixel[4] = {0, 0, 0, 0};
        glReadPixels(m_framebuffer->width() / 2, m_framebuffer->height() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        qDebug().nospace() << "WMTexture: fbo centre pixel " << pixel[0] << "," << pixel[1] << "," << pixel[2] << ","
                           << pixel[3] << " gl error " << glGetError() << " texture " << m_framebuffer->texture();
    }
    m_framebuffer->release();
    // The framebuffer keeps ownership of this id, which is why other code compares the two before
    // deleting.
    m_textureId = m_framebuffer->texture();
    return true;
}

void WMTexture::onMouseMoved(double dyaw, double dpitch)
{
    // Planar pictures alone have a renderer, so no signal is sent for packed ones or before the
    // first upload.
    if (!m_renderer)
        return;
    emit yawChanged(double(m_renderer->rotate(float(dyaw), float(dpitch)).first));
}

void WMTexture::onMouseZoomed(double dzoom)
{
    if (!m_renderer)
        return;
    emit zoomChanged(m_renderer->zoom(dzoom));
}

// Runs a pending upload ahead of the scene graph's own drawing. Qt tracks GL state itself, so what
// the upload touches is saved, set to known values and put back between beginExternalCommands and
// endExternalCommands.
void WMTexture::onBeforeRendering()
{
    applyPendingReset();
    if (!m_uploadPending || !m_glAvailable)
        return;
    QOpenGLContext* context = QOpenGLContext::currentContext();
    // Leaves m_uploadPending set, so a later frame with a usable context still uploads the
    // picture.
    if (!context || !m_window || m_window->rendererInterface()->graphicsApi() != QSGRendererInterface::OpenGL)
        return;
    m_window->beginExternalCommands();
    GLint viewport[4], activeTexture, texture2D, program, framebuffer, unpack, vertexArray = 0, scissorBox[4],
        arrayBuffer;
    GLfloat clearColour[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture2D);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    // Vertex array objects are queried and unbound only from GL version 3 on, where they are part
    // of the core API.
    QOpenGLExtraFunctions* extra = context->format().majorVersion() >= 3 ? context->extraFunctions() : nullptr;
    if (extra)
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    const bool scissor = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
    const bool depth = glIsEnabled(GL_DEPTH_TEST);
    const bool blend = glIsEnabled(GL_BLEND);
    const bool cull = glIsEnabled(GL_CULL_FACE);
    const bool stencil = glIsEnabled(GL_STENCIL_TEST);

    // Left on, these could spoil the conversion: a leftover scissor box, for one, would limit both
    // the clear and the quad to part of the picture.
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    if (extra)
        extra->glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    // Opens the upload path in updateTexture for this call alone. The pending flag is cleared
    // before the result is known, so a failed upload is not repeated until one is marked pending
    // again.
    m_inBeforeRendering = true;
    m_uploadPending = false;
    const auto started = std::chrono::steady_clock::now();
    updateTexture();
    g_uploadNanoseconds.fetch_add(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count());
    g_uploads.fetch_add(1);
    m_inBeforeRendering = false;

    glBindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer));
    if (extra)
        extra->glBindVertexArray(GLuint(vertexArray));
    scissor ? glEnable(GL_SCISSOR_TEST) : glDisable(GL_SCISSOR_TEST);
    glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
    depth ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    cull ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
    stencil ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    // Needed because releasing a QOpenGLFramebufferObject binds the default framebuffer, which may
    // not be the one the scene graph was using.
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
    glUseProgram(GLuint(program));
    // The unit comes first: a 2D binding belongs to the active unit, and the saved one was read
    // with this unit active.
    glActiveTexture(GLenum(activeTexture));
    glBindTexture(GL_TEXTURE_2D, GLuint(texture2D));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    m_window->endExternalCommands();
}
