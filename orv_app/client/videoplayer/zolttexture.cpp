/*
 * Turns decoded video samples into an OpenGL texture that the Qt Quick scene graph can draw.
 * setSample keeps a referenced sample, and onBeforeRendering later runs updateTexture with the GL
 * context current. BGR pixels go straight into a texture of this object's own; YUV planes go into
 * the renderer's textures and are drawn into a framebuffer, whose colour texture is then shown.
 * commitTextureOperations wraps the shown id for Qt's rendering interface. Changes of projection,
 * size or pixel format raise m_reinitialise, and the next upload rebuilds what depends on them.
 */
#include "videoplayer/zolttexture.h"

#include "videoplayer/baserender.h"
#include "videoplayer/fisheyerender.h"
#include "videoplayer/projectionrenders.h"
#include "videoplayer/starttrace.h"

#include <zplayer/sampleinterfaces.h>

#include <QDebug>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <cstring>

using zplayer::IQMediaSample;

namespace {

// Compared with the mediaType of a sample's frame info; updateTexture picks the upload path by
// them.
constexpr int kKindBgr24 = 1;
constexpr int kKindBgr32 = 2;
constexpr int kKindYuv420p = 3;

#ifndef GL_BGR
// Not every GL header defines these names (OpenGL ES ones may lack them), so each gets a fallback
// with its standard value.
constexpr GLenum GL_BGR = 0x80E0;
#endif
#ifndef GL_BGRA
constexpr GLenum GL_BGRA = 0x80E1;
#endif
#ifndef GL_R8
constexpr GLenum GL_R8 = 0x8229;
#endif
#ifndef GL_RED
constexpr GLenum GL_RED = 0x1903;
#endif
#ifndef GL_UNSIGNED_INT_8_8_8_8_REV
constexpr GLenum GL_UNSIGNED_INT_8_8_8_8_REV = 0x8367;
#endif
#ifndef GL_VERTEX_ARRAY_BINDING
constexpr GLenum GL_VERTEX_ARRAY_BINDING = 0x85B5;
#endif

// The tightest unpack alignment a row of `bytes` bytes allows.
GLint alignmentFor(int bytes)
{
    // GL takes each row to start at a multiple of the alignment, so the value must divide the row
    // length. 1366 BGR24 pixels make 4098 bytes, which gives 2; with 4, GL would step 4100 bytes
    // per row and skew the picture.
    if (bytes % 4 == 0)
        return 4;
    return bytes % 2 == 0 ? 2 : 1;
}

// Reads one integer property; a non-zero answer from GetValue counts as failure and gives 0, so
// callers can't tell a missing value from a real 0.
int32_t sampleValue(IQMediaSample* sample, int32_t id)
{
    int32_t value = 0;
    if (sample->GetValue(id, &value, sizeof value) != 0)
        return 0;
    return value;
}

// Copies `rows` rows of `rowBytes` bytes, in one block when both sides are tight.
void copyPlane(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int rowBytes, int rows)
{
    if (srcStride == rowBytes && dstStride == rowBytes) {
        std::memcpy(dst, src, size_t(rowBytes) * size_t(rows));
        return;
    }
    // The row offset is computed in qsizetype, so a large plane doesn't overflow int. Only
    // rowBytes are written per row; padding on either side is skipped.
    for (int y = 0; y < rows; ++y)
        std::memcpy(dst + qsizetype(y) * dstStride, src + qsizetype(y) * srcStride, size_t(rowBytes));
}

// The GL state the upload and the renderer touch, put back afterwards so the
// scene graph's own state tracking is not disturbed.
struct SavedGlState {
    GLint viewport[4] = {};
    GLint activeTexture = 0;
    GLint texture2D = 0;
    GLint program = 0;
    GLint framebuffer = 0;
    GLfloat clearColour[4] = {};
    GLint unpackAlignment = 4;
    GLint vertexArray = 0;
    GLboolean scissor = GL_FALSE;
    GLint scissorBox[4] = {};
    GLboolean depth = GL_FALSE, blend = GL_FALSE, cull = GL_FALSE, stencil = GL_FALSE;
};

} // namespace

ZoltTexture::ZoltTexture()
{
    // GL functions can only be resolved while a context is current. Without one m_glResolved stays
    // unset, and the methods that need GL resolve them on first use.
    if (QOpenGLContext::currentContext()) {
        initializeOpenGLFunctions();
        m_glResolved = true;
        m_glVendor = QString::fromLatin1(reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
        m_amdRenderer = QString::fromLatin1(reinterpret_cast<const char*>(glGetString(GL_RENDERER)))
                            .contains(QLatin1String("AMD"), Qt::CaseInsensitive);
    }
    setFiltering(QSGTexture::Linear);
}

ZoltTexture::~ZoltTexture()
{
    // The link is shared and may outlive this object, so it is put back to what publishCamera
    // reports without a 360 renderer: yaw 0, pitch 0, zoom 90.
    if (m_cameraLink) {
        std::lock_guard lock(m_cameraLink->mutex);
        m_cameraLink->hasRenderer = false;
        m_cameraLink->shown = {0.0f, 0.0f, 90.0f};
    }
    if (m_sample)
        m_sample->Release();
    m_sample = nullptr;
    m_rhiWrapper.reset();
    // GL names can only be deleted with a context current. Without one they are left alone and the
    // loss is logged.
    if (QOpenGLContext::currentContext()) {
        releaseGlResources();
    } else if (m_framebuffer || m_renderer || m_planeBuffers[0] || m_planeBuffers[1] || m_planeBuffers[2]) {
        qWarning() << "ZoltTexture destroyed without GL context — GL resources leaked";
    }
}

// Runs from the destructor and when the window's scene graph is invalidated, so it leaves the
// object reusable: ids are zeroed, pointers nulled, and m_reinitialise makes the next upload build
// everything again.
void ZoltTexture::releaseGlResources()
{
    m_rhiWrapper.reset();
    m_rhiKey = 0;
    m_rhiSize = QSize();
    // Both answers are needed before the framebuffer is deleted: it takes its own colour texture
    // with it, so that id must not be deleted a second time below. A borrowed id is never deleted
    // here.
    const bool ownsId = m_textureId != 0 && !m_textureIdBorrowed && !m_sharedSource;
    const bool idIsFramebuffers = m_framebuffer && m_textureId == m_framebuffer->texture();
    delete m_framebuffer;
    m_framebuffer = nullptr;
    delete m_renderer;
    m_renderer = nullptr;
    // With the renderer gone, the link must stop reporting a 360 camera.
    publishCamera();
    for (QOpenGLBuffer*& buffer : m_planeBuffers) {
        if (buffer)
            buffer->destroy();
        delete buffer;
        buffer = nullptr;
    }
    if (ownsId && !idIsFramebuffers) {
        if (!m_glResolved) {
            initializeOpenGLFunctions();
            m_glResolved = true;
        }
        glDeleteTextures(1, &m_textureId);
    }
    m_textureId = 0;
    m_textureIdBorrowed = false;
    m_reinitialise = true;
}

// Follows sharing for at most two steps: if C shares from B and B shares from A, C shows A's id. A
// longer chain is not resolved.
GLuint ZoltTexture::shownTextureId() const
{
    if (m_sharedSource)
        return m_sharedSource->m_sharedSource ? m_sharedSource->m_sharedSource->m_textureId
                                              : m_sharedSource->m_textureId;
    return m_textureId;
}

// Textures showing the same GL id compare equal, so tiles sharing one picture can be treated as
// the same texture. Without an id the object's address keeps the key distinct.
qint64 ZoltTexture::comparisonKey() const
{
    const GLuint id = shownTextureId();
    if (id != 0)
        return qint64(id);
    return qint64(quintptr(this));
}

// Null until commitTextureOperations has built a wrapper for the shown id.
QRhiTexture* ZoltTexture::rhiTexture() const
{
    return m_rhiWrapper ? m_rhiWrapper->rhiTexture() : nullptr;
}

// Modes 0 and 1 show the picture at frame size, higher modes at the size given to setOutputSize.
// The framebuffer, the viewport and the wrapper all take their size from here.
QSize ZoltTexture::textureSize() const
{
    return m_sizeMode <= 1 ? m_frameSize : m_outputSize;
}

// Keeps the wrapper in step with the shown id. It is rebuilt only when the id or the size differs
// from m_rhiKey and m_rhiSize, so an unchanged picture costs no new wrapper. The wrapper doesn't
// own the GL texture; deleting that stays with this object or the source.
void ZoltTexture::commitTextureOperations(QRhi*, QRhiResourceUpdateBatch*)
{
    const GLuint id = shownTextureId();
    if (id == 0 || m_frameSize.isEmpty()) {
        // Nothing to show (a mirrored source went): no wrapper of an old id.
        m_rhiWrapper.reset();
        m_rhiKey = 0;
        return;
    }
    if (QOpenGLContext::currentContext()) {
        if (!m_glResolved) {
            initializeOpenGLFunctions();
            m_glResolved = true;
        }
        // The id may have been deleted elsewhere, and wrapping a dead name would fail or show
        // foreign content. When sharing, the id belongs to the source, so this object's own id is
        // left as it is.
        if (!glIsTexture(id)) {
            qWarning() << "ZoltTexture: dropping stale GL texture id" << id;
            if (!m_sharedSource) {
                m_textureId = 0;
                m_textureIdBorrowed = false;
            }
            m_rhiWrapper.reset();
            m_rhiKey = 0;
            return;
        }
    }
    const QSize size = textureSize();
    if (m_rhiWrapper && m_rhiKey == id && m_rhiSize == size)
        return;
    m_rhiWrapper.reset();
    // fromNative needs the window; without one the texture stays unwrapped and the next commit
    // tries again.
    if (!m_window)
        return;
    m_rhiWrapper.reset(
        QNativeInterface::QSGOpenGLTexture::fromNative(id, m_window, size, QQuickWindow::TextureIsOpaque));
    if (m_rhiWrapper && m_rhiWrapper->rhiTexture()) {
        qDebug() << "ZoltTexture: RHI texture created, GL id" << id << size;
        m_rhiWrapper->setFiltering(filtering());
        m_rhiKey = id;
        m_rhiSize = size;
    } else {
        qWarning() << "ZoltTexture: QRhiTexture::createFrom failed for GL texture" << id << size;
        m_rhiWrapper.reset();
        m_rhiKey = 0;
        m_rhiSize = QSize();
    }
}

// Uploads the current sample, but only while onBeforeRendering has set m_updating; any other call
// just tells whether a texture exists. A sharing texture has nothing to upload, since its source
// does that. textureUploaded is emitted after a failed attempt too, whereas firstFrameUploaded
// comes once, after the first success.
bool ZoltTexture::updateTexture()
{
    if (m_sharedSource)
        return true;
    if (!m_updating)
        return m_textureId != 0;
    bool result = false;
    if (m_sample) {
        const zplayer::VideoSampleInfo* info = m_sample->GetFrameInfo();
        const int kind = info ? info->mediaType : 0;
        m_unsupportedKindReported = false;
        switch (kind) {
        case kKindBgr24:
        case kKindBgr32: result = uploadRgb(kind); break;
        case kKindYuv420p: result = uploadYuv(); break;
        case 8193:
        case 8199:
            // No Direct3D here: such frames never reach this platform's
            // decoders; refuse them rather than show a stale picture as new.
            qCritical() << "No D3D available";
            break;
        case 8194: break;
        case 8195: qCritical() << "No VDPAU available"; break;
        case 8196:
        case 8197: qCritical() << "No OSX HW Accl available"; break;
        case 8201: qCritical() << "Not support DRM Prime on this platform."; break;
        default: qDebug() << "unknown type" << kind; break;
        }
    }
    emit textureUploaded();
    // Traced once, and only before the first successful frame, so a stream that keeps failing
    // doesn't flood the trace.
    if (!result && !m_firstFrameEmitted && !m_refusalTraced) {
        m_refusalTraced = true;
        videoplayer::starttrace::mark(m_channelId, "refused");
    }
    if (result && !m_firstFrameEmitted) {
        m_firstFrameEmitted = true;
        videoplayer::starttrace::mark(m_channelId, "uploaded");
        emit firstFrameUploaded();
    }
    return result;
}

// Chooses the renderer from the projection flags, then the dewarp type; if both flag bits are set,
// 0x10000 decides. A type without a case falls back to the plain BaseRender. For example, type 2
// with 0x10000 gives the dual equirectangular renderer, but with only 0x20000 it gives BaseRender.
BaseRender* ZoltTexture::makeRenderer(int textureType) const
{
    const auto type = BaseRender::TextureType(textureType);
    enum { Equirectangular = 2, Spherical = 3, Stereographic = 4 };
    if (m_projectionFlags & 0x10000) {
        switch (m_dewarpType) {
        case Equirectangular: return new DualOEquirectangularRender(type, m_projectionFlags);
        case Spherical: return new DualOSphericalRender(type, m_projectionFlags);
        case Stereographic: return new DualOStereographicRender(type, m_projectionFlags);
        default: return new BaseRender(type);
        }
    }
    if (m_projectionFlags & 0x20000) {
        switch (m_dewarpType) {
        case Spherical: return new EquirectangularSphericalRender(type);
        case Stereographic: return new EquirectangularStereographicRender(type);
        default: return new BaseRender(type);
        }
    }
    // -1 means that the sample carries no fisheye data. It is set again after a failed read,
    // because the array may have been partly written.
    int32_t fisheye[2] = {-1, 0};
    if (m_sample && m_sample->GetValue(zplayer::SAMPLE_VALUE_FISHEYE, fisheye, sizeof fisheye) != 0)
        fisheye[0] = -1;
    // The renderer gets a pointer to the state held in m_dewarper, so that state must stay in
    // place for as long as the renderer lives; setDewarper keeps to this.
    if (fisheye[0] != -1 && m_dewarper && m_dewarper->brandType == 3)
        return new FisheyeRender(type, &*m_dewarper);
    return new BaseRender(type);
}

void ZoltTexture::setDewarper(std::optional<FisheyeDewarpState> dewarper)
{
    // The first test settles that both sides are present or both absent, so *m_dewarper is only
    // read when it holds a value.
    if (dewarper.has_value() != m_dewarper.has_value() || (dewarper && dewarper->needsNewRenderer(*m_dewarper)))
        m_reinitialise = true;
    if (m_dewarper && dewarper) {
        // The renderer points at this copy: update it in place.
        *m_dewarper = std::move(*dewarper);
        return;
    }
    if (!dewarper && m_renderer && qobject_cast<FisheyeRender*>(m_renderer)) {
        // It would point at the copy that goes now.
        delete m_renderer;
        m_renderer = nullptr;
        publishCamera();
    }
    m_dewarper = std::move(dewarper);
}

// Replaces the renderer and drops the framebuffer drawn by the old one; drawIntoFramebuffer makes
// a new one at the current size. Needs a current sample with frame info.
bool ZoltTexture::createRenderer(int textureType)
{
    delete m_renderer;
    m_renderer = makeRenderer(textureType);
    // The signal comes from the renderer itself, so the handler only raises the flag; deleting the
    // renderer there would destroy the sender in the middle of its own signal. The next YUV upload
    // replaces it.
    if (auto* fisheye = qobject_cast<FisheyeRender*>(m_renderer))
        connect(fisheye, &FisheyeRender::serverChangedMountType, this, [this] { m_reinitialise = true; });
    const zplayer::VideoSampleInfo* info = m_sample->GetFrameInfo();
    // The height may be negative, so its absolute value is passed on.
    m_renderer->initialize(m_channelId, info->width, std::abs(info->height),
                           sampleValue(m_sample, zplayer::SAMPLE_VALUE_COLOR_SPACE),
                           sampleValue(m_sample, zplayer::SAMPLE_VALUE_COLOR_RANGE));
    if (m_customView)
        m_renderer->setCameraParams(m_yaw, m_pitch, m_fov);
    publishCamera();
    if (m_customView && is360Renderer(m_renderer)) {
        // The renderer starts with the kept view: reported as a change.
        const std::array<float, 3> view = m_renderer->cameraParams();
        emit yawChanged(double(view[2]));
        emit zoomChanged(double(view[0]));
    }
    // Deleting the framebuffer frees its colour texture, so an id that names it must be forgotten
    // too.
    const bool idIsFramebuffers = m_framebuffer && m_textureId == m_framebuffer->texture();
    delete m_framebuffer;
    m_framebuffer = nullptr;
    if (idIsFramebuffers)
        m_textureId = 0;
    return true;
}

// Draws the renderer's picture into the framebuffer and makes its colour texture the shown one.
// The framebuffer is kept between frames and replaced only when textureSize changes, which also
// gives a new id that commitTextureOperations then notices.
void ZoltTexture::drawIntoFramebuffer()
{
    const QSize size = textureSize();
    if (size.isEmpty())
        return;
    if (!m_framebuffer || m_framebuffer->size() != size) {
        const bool idIsFramebuffers = m_framebuffer && m_textureId == m_framebuffer->texture();
        delete m_framebuffer;
        if (idIsFramebuffers)
            m_textureId = 0;
        // An own texture left from RGB frames goes: the framebuffer's replaces it.
        if (m_textureId != 0 && !m_textureIdBorrowed)
            glDeleteTextures(1, &m_textureId);
        m_textureId = 0;
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::NoAttachment);
        format.setSamples(0);
        format.setMipmap(false);
        m_framebuffer = new QOpenGLFramebufferObject(size, format);
    }
    if (!m_framebuffer->bind())
        return;
    glViewport(0, 0, size.width(), size.height());
    m_renderer->render();
    m_framebuffer->release();
    m_textureId = m_framebuffer->texture();
    m_textureIdBorrowed = false;
}

// Sends the three planes through one unpack buffer each into the renderer's textures, then draws
// them into the framebuffer. The chroma planes have half the width and height: a 1920x1080 frame
// takes 2073600 bytes of luma and 518400 for each chroma plane. Odd sizes round down.
bool ZoltTexture::uploadYuv()
{
    const zplayer::MediaSampleData* data = m_sample->GetSampleData();
    const zplayer::VideoSampleInfo* info = m_sample->GetFrameInfo();
    if (!data || !data->planes || !data->strides || !data->planes[0] || !data->planes[1] || !data->planes[2]) {
        qWarning() << "upload texture fail, null ptr";
        return false;
    }
    const int w = m_frameSize.width();
    const int h = m_frameSize.height();
    // Copies no more columns than both the sample and the texture have, so a frame size wider than
    // the sample doesn't read past its rows.
    const int mw = std::min(int(info->width), w);
    if (w <= 0 || h <= 0 || mw <= 0)
        return false;
    // uploadRgb deletes the renderer, so the first YUV frame after RGB ones comes through here
    // even without the flag.
    if (m_reinitialise || !m_renderer) {
        if (!createRenderer(BaseRender::YUV420)) {
            qWarning() << "create render fail";
            return false;
        }
        for (int i = 0; i < 3; ++i) {
            // The old buffer is destroyed first, so that create() makes a fresh one and allocate()
            // gives it the new plane size.
            if (!m_planeBuffers[i])
                m_planeBuffers[i] = new QOpenGLBuffer(QOpenGLBuffer::PixelUnpackBuffer);
            else if (m_planeBuffers[i]->isCreated())
                m_planeBuffers[i]->destroy();
            m_planeBuffers[i]->setUsagePattern(QOpenGLBuffer::StreamDraw);
            m_planeBuffers[i]->create();
            m_planeBuffers[i]->bind();
            m_planeBuffers[i]->allocate(i == 0 ? w * h : (w / 2) * (h / 2));
            // Must be released before glTexImage2D: with no unpack buffer bound, its null pointer
            // means "reserve storage only".
            m_planeBuffers[i]->release();
            // The planes use units 1 to 3, and unit 0 is made active again after the upload.
            glActiveTexture(GL_TEXTURE1 + GLenum(i));
            glBindTexture(GL_TEXTURE_2D, m_renderer->texture(i));
            const int pw = i == 0 ? w : w / 2;
            const int ph = i == 0 ? h : h / 2;
            glPixelStorei(GL_UNPACK_ALIGNMENT, alignmentFor(pw));
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, pw, ph, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
        }
        m_reinitialise = false;
    }
    for (int i = 0; i < 3; ++i) {
        QOpenGLBuffer* buffer = m_planeBuffers[i];
        const int pw = i == 0 ? w : w / 2;
        const int ph = i == 0 ? h : h / 2;
        const int rowBytes = i == 0 ? mw : mw / 2;
        buffer->bind();
        auto* mapped = static_cast<uint8_t*>(buffer->map(QOpenGLBuffer::WriteOnly));
        if (!mapped) {
            qWarning() << "upload texture fail, pbo map fail";
            buffer->release();
            glActiveTexture(GL_TEXTURE0);
            return false;
        }
        copyPlane(mapped, pw, data->planes[i], data->strides[i], rowBytes, ph);
        buffer->unmap();
        glActiveTexture(GL_TEXTURE1 + GLenum(i));
        glBindTexture(GL_TEXTURE_2D, m_renderer->texture(i));
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignmentFor(pw));
        // Here the plane's buffer is bound, so the null pointer is offset 0 in that buffer and GL
        // reads the rows just copied.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pw, ph, GL_RED, GL_UNSIGNED_BYTE, nullptr);
        // SavedGlState doesn't cover the unpack buffer binding. Left bound, it would make later
        // uploads, the scene graph's included, read their pointers as buffer offsets.
        buffer->release();
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glActiveTexture(GL_TEXTURE0);
    drawIntoFramebuffer();
    return true;
}

// Uploads a packed BGR frame through the first plane buffer straight into a texture of this
// object's own; no renderer or framebuffer takes part.
bool ZoltTexture::uploadRgb(int kind)
{
    const zplayer::MediaSampleData* data = m_sample->GetSampleData();
    if (!data || !data->planes || !data->strides || !data->planes[0]) {
        qWarning() << "upload texture fail, null ptr";
        return false;
    }
    const int w = m_frameSize.width();
    const int h = m_frameSize.height();
    if (w <= 0 || h <= 0)
        return false;
    const int bytesPerPixel = kind == kKindBgr24 ? 3 : 4;
    // The buffer holds tight rows, whatever the frame's own stride.
    const int rowBytes = w * bytesPerPixel;
    if (m_framebuffer) {
        // Left from YUV frames: its colour texture is not ours to upload into.
        if (m_textureId == m_framebuffer->texture())
            m_textureId = 0;
        delete m_framebuffer;
        m_framebuffer = nullptr;
    }
    // A borrowed id belongs to someone else and must not be overwritten, so a new name is made. It
    // has no storage yet, hence the flag that leads to glTexImage2D below.
    if (m_textureId == 0 || m_textureIdBorrowed) {
        glGenTextures(1, &m_textureId);
        m_textureIdBorrowed = false;
        m_reinitialise = true;
    }
    glBindTexture(GL_TEXTURE_2D, m_textureId);
    // GL's default minifying filter expects mipmaps; as none are made, the texture would count as
    // incomplete without this.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const bool intel = m_glVendor.contains(QLatin1String("intel"), Qt::CaseInsensitive);
    if (m_reinitialise) {
        // Only plane 0 is used for RGB. The chroma buffers give up their GL storage but the
        // objects stay, and uploadYuv creates them again when needed.
        for (int i = 1; i < 3; ++i)
            if (m_planeBuffers[i] && m_planeBuffers[i]->isCreated())
                m_planeBuffers[i]->destroy();
        if (!m_planeBuffers[0])
            m_planeBuffers[0] = new QOpenGLBuffer(QOpenGLBuffer::PixelUnpackBuffer);
        else if (m_planeBuffers[0]->isCreated())
            m_planeBuffers[0]->destroy();
        m_planeBuffers[0]->setUsagePattern(QOpenGLBuffer::StreamDraw);
        m_planeBuffers[0]->create();
        m_planeBuffers[0]->bind();
        m_planeBuffers[0]->allocate(rowBytes * h);
        m_planeBuffers[0]->release();
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignmentFor(rowBytes));
        if (kind == kKindBgr24) {
            // Leaves before m_reinitialise is cleared, so each later 24-bit frame is checked and
            // refused again.
            if (intel) {
                qCritical() << "Intel video chip not support 24-bits texture!!! Check video chip and sream texture "
                               "format!!!";
                return false;
            }
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_BGR, GL_UNSIGNED_BYTE, nullptr);
        } else if (kind == kKindBgr32) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_BGRA,
                         intel ? GL_UNSIGNED_INT_8_8_8_8_REV : GL_UNSIGNED_BYTE, nullptr);
        } else {
            qWarning() << "Unsupported format";
            return false;
        }
        m_reinitialise = false;
    }
    QOpenGLBuffer* buffer = m_planeBuffers[0];
    buffer->bind();
    auto* mapped = static_cast<uint8_t*>(buffer->map(QOpenGLBuffer::WriteOnly));
    if (!mapped) {
        qWarning() << "upload texture fail, pbo map fail";
        buffer->release();
        return false;
    }
    copyPlane(mapped, rowBytes, data->planes[0], data->strides[0], rowBytes, h);
    buffer->unmap();
    // Matches the tight rows written by copyPlane; the default of 4 goes back right after the
    // upload.
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignmentFor(rowBytes));
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, kind == kKindBgr24 ? GL_BGR : GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    buffer->release();
    // A plain picture needs no renderer; one left from YUV frames would
    // otherwise draw over this id at the next redraw.
    if (m_renderer) {
        delete m_renderer;
        m_renderer = nullptr;
        publishCamera();
    }
    return true;
}

// Drops the wrapper and the sample and makes the next upload rebuild its buffers. The texture id
// and the framebuffer stay; the upload paths replace them when needed.
void ZoltTexture::resetFrame()
{
    QMutexLocker lock(&m_mutex);
    m_rhiWrapper.reset();
    m_rhiKey = 0;
    m_rhiSize = QSize();
    if (m_sample)
        m_sample->Release();
    m_sample = nullptr;
    m_reinitialise = true;
    m_unsupportedKindReported = false;
}

// Only stores the frame; its pixels reach GL in a later updateTexture. A missing sample on either
// side, a new size or another pixel format resets first, because the buffers and textures are laid
// out for the old one. The caller must hold its own reference during the call, as the reset may
// release ours before a new one is taken.
void ZoltTexture::setSample(IQMediaSample* sample, const QSize& size)
{
    const auto kindOf = [](IQMediaSample* s) {
        const zplayer::VideoSampleInfo* info = s ? s->GetFrameInfo() : nullptr;
        return info ? info->mediaType : 0;
    };
    if (!sample || !m_sample || size != m_frameSize || kindOf(sample) != kindOf(m_sample))
        resetFrame();
    if (sample != m_sample) {
        if (sample)
            sample->AddRef();
        if (m_sample)
            m_sample->Release();
        m_sample = sample;
    }
    m_frameSize = size;
    m_hasAlpha = false;
}

void ZoltTexture::shareFrom(ZoltTexture* source)
{
    // The scene-graph wrapper follows the shown id and size by itself
    // (commitTextureOperations), so sharing again every frame costs nothing.
    m_sharedSource = source;
    if (!source)
        return;
    // Takes the size the source shows, which in the higher size modes is its output size and not
    // its frame size.
    m_frameSize = source->textureSize();
    m_hasAlpha = source->m_hasAlpha;
}

void ZoltTexture::setProjectionFlags(int flags)
{
    if (flags != m_projectionFlags)
        m_reinitialise = true;
    m_projectionFlags = flags;
}

void ZoltTexture::setDewarpType(int type)
{
    if (type != m_dewarpType)
        m_reinitialise = true;
    m_dewarpType = type;
    // Type 0 forgets the custom view, so the next renderer starts with its own default camera.
    if (type == 0)
        m_customView = false;
}

void ZoltTexture::setSizeMode(int mode)
{
    if (mode != m_sizeMode)
        m_reinitialise = true;
    m_sizeMode = mode;
}

void ZoltTexture::setOutputSize(const QSize& size)
{
    // The output size has no effect in modes 0 and 1, so changing it there needs no rebuild.
    if (size != m_outputSize && m_sizeMode >= 2)
        m_reinitialise = true;
    m_outputSize = size;
}

void ZoltTexture::setWindow(QQuickWindow* window)
{
    // Connecting the same window again would run each slot twice per frame.
    if (window == m_window)
        return;
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    if (!window)
        return;
    // The window emits these signals on the render thread with its context current. A queued
    // connection would run the slots later on this object's thread, where GL calls have no
    // context.
    connect(window, &QQuickWindow::beforeRendering, this, &ZoltTexture::onBeforeRendering, Qt::DirectConnection);
    connect(window, &QQuickWindow::afterRendering, this, &ZoltTexture::onAfterRendering, Qt::DirectConnection);
    // The scene graph goes away (window closed, graphics reset) with its
    // context current: free the GL objects then, the object itself later.
    connect(window, &QQuickWindow::sceneGraphInvalidated, this, &ZoltTexture::releaseGlResources, Qt::DirectConnection);
}

// Keeps the view for renderers made later and applies it at once if a 360 renderer exists. The
// redraw flag lets a paused picture follow, since the planes already uploaded are drawn again
// without a new sample.
void ZoltTexture::setCustomView(float yaw, float pitch, float fov)
{
    m_yaw = yaw;
    m_pitch = pitch;
    m_fov = fov;
    m_customView = true;
    if (is360Renderer(m_renderer)) {
        m_renderer->setCameraParams(yaw, pitch, fov);
        publishCamera();
        emit yawChanged(yaw);
        emit zoomChanged(fov);
        m_redrawPending = true;
    }
}

void ZoltTexture::setCameraLink(std::shared_ptr<Camera360Link> link)
{
    m_cameraLink = std::move(link);
    publishCamera();
}

// Accepts DualOEquirectangularRender and classes derived from it, except FisheyeRender. A null
// renderer gives false, so callers needn't check first.
bool ZoltTexture::is360Renderer(const BaseRender* renderer)
{
    return qobject_cast<const DualOEquirectangularRender*>(renderer) && !qobject_cast<const FisheyeRender*>(renderer);
}

void ZoltTexture::publishCamera()
{
    if (!m_cameraLink)
        return;
    const bool has = is360Renderer(m_renderer);
    // The renderers give (zoom, pitch, yaw).
    const std::array<float, 3> view = has ? m_renderer->cameraParams() : std::array<float, 3>{90.0f, 0.0f, 0.0f};
    std::lock_guard lock(m_cameraLink->mutex);
    m_cameraLink->hasRenderer = has;
    // The link stores the view as yaw, pitch, zoom, the reverse of the renderer's order: {75, 10,
    // -30} is published as {-30, 10, 75}. Both fields change under one lock, so a reader never
    // sees a view that doesn't match the flag.
    m_cameraLink->shown = {view[2], view[1], view[0]};
}

void ZoltTexture::onMouseMoved(double dyaw, double dpitch)
{
    if (!m_renderer)
        return;
    // The emitted yaw is the renderer's resulting angle, not the movement passed in.
    const float yaw = m_renderer->mouseMove(dyaw, dpitch).first;
    publishCamera();
    emit yawChanged(double(yaw));
}

void ZoltTexture::onMouseZoomed(double dzoom)
{
    if (!m_renderer)
        return;
    const double zoom = m_renderer->mouseZoom(dzoom);
    publishCamera();
    emit zoomChanged(zoom);
}

// The one place here where frames are uploaded and drawn. It saves the GL state, runs a pending
// upload, then a pending redraw, and puts the state back, all between beginExternalCommands and
// endExternalCommands so that Qt knows foreign GL calls took place.
void ZoltTexture::onBeforeRendering()
{
    // sender() is null when this is called directly and not by a signal; the stored window serves
    // then.
    auto* window = qobject_cast<QQuickWindow*>(sender());
    if (!window)
        window = m_window;
    if (!window || window->rendererInterface()->graphicsApi() != QSGRendererInterface::OpenGL)
        return;
    const bool redraw = m_redrawPending && m_framebuffer && m_renderer;
    if (!m_uploadPending && !redraw)
        return;
    if (!QOpenGLContext::currentContext())
        return;
    if (!m_glResolved) {
        initializeOpenGLFunctions();
        m_glResolved = true;
    }
    window->beginExternalCommands();
    SavedGlState saved;
    glGetIntegerv(GL_VIEWPORT, saved.viewport);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &saved.activeTexture);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved.texture2D);
    glGetIntegerv(GL_CURRENT_PROGRAM, &saved.program);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &saved.framebuffer);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, saved.clearColour);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &saved.unpackAlignment);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &saved.vertexArray);
    saved.scissor = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_SCISSOR_BOX, saved.scissorBox);
    saved.depth = glIsEnabled(GL_DEPTH_TEST);
    saved.blend = glIsEnabled(GL_BLEND);
    saved.cull = glIsEnabled(GL_CULL_FACE);
    saved.stencil = glIsEnabled(GL_STENCIL_TEST);
    // These settings belong to the scene graph's last draw; a leftover scissor box or depth test,
    // for instance, would cut parts out of the video.
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);

    if (m_uploadPending) {
        // Cleared before the upload, so a request made by a slot during updateTexture stays
        // pending for the next frame.
        m_uploadPending = false;
        m_updating = true;
        updateTexture();
        m_updating = false;
    }
    // Tested anew because the upload may have changed things: an RGB frame deletes both
    // framebuffer and renderer. The request then stays pending until a YUV frame has made them
    // again.
    if (m_redrawPending && m_framebuffer && m_renderer) {
        m_redrawPending = false;
        if (m_framebuffer->bind()) {
            const QSize size = textureSize();
            glViewport(0, 0, size.width(), size.height());
            m_renderer->render();
            m_framebuffer->release();
            m_textureId = m_framebuffer->texture();
        }
    }

    // The vertex-array binding goes back through the functions object of the
    // context (glBindVertexArray is not in the ES 2 set).
    if (auto* context = QOpenGLContext::currentContext()) {
        using BindVertexArray = void (*)(GLuint);
        if (auto bind = reinterpret_cast<BindVertexArray>(context->getProcAddress("glBindVertexArray")))
            bind(GLuint(saved.vertexArray));
    }
    saved.scissor ? glEnable(GL_SCISSOR_TEST) : glDisable(GL_SCISSOR_TEST);
    glScissor(saved.scissorBox[0], saved.scissorBox[1], saved.scissorBox[2], saved.scissorBox[3]);
    saved.depth ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    saved.blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    saved.cull ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
    saved.stencil ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, saved.unpackAlignment);
    glClearColor(saved.clearColour[0], saved.clearColour[1], saved.clearColour[2], saved.clearColour[3]);
    // Releasing the framebuffer object binds the window system's default one, which need not be
    // the one the scene graph was drawing to.
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(saved.framebuffer));
    glUseProgram(GLuint(saved.program));
    // The unit must be selected before the texture is bound, since the saved binding was read from
    // that unit.
    glActiveTexture(GLenum(saved.activeTexture));
    glBindTexture(GL_TEXTURE_2D, GLuint(saved.texture2D));
    glViewport(saved.viewport[0], saved.viewport[1], saved.viewport[2], saved.viewport[3]);
    window->endExternalCommands();
}

void ZoltTexture::onAfterRendering()
{
    // Only the Direct3D 9 interop object is unlocked here; there is none on
    // this platform.
}
