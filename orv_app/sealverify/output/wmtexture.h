#pragma once

// WMTexture: the scene-graph texture behind one WMVideoOutput on OpenGL.
// Just before the window draws (onBeforeRendering, render thread) the held
// picture's planes are written into mapped pixel-unpack buffers and copied
// into GL textures. Packed BGR pictures go straight into the texture the
// scene graph samples; planar YUV 4:2:0 is drawn by WMRender's shader into a
// framebuffer object whose colour texture becomes that texture. The GL
// texture reaches the scene graph's RHI through
// QNativeInterface::QSGOpenGLTexture.
//
// WMRender: the GLSL program of one texture type and colour variant, its
// plane textures and a full-viewport quad.
//
// Threads: everything runs on the render thread with the window's context
// current, except reset(), which the item calls from the GUI thread while the
// render thread may be uploading or drawing. reset() therefore only marks the
// texture; the render thread drops the sample and the RHI wrapper itself the
// next time it touches them (setSample, onBeforeRendering,
// commitTextureOperations).

#include <QObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QPair>
#include <QPointer>
#include <QSGDynamicTexture>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace zplayer {
struct IQMediaSample2;
}

// Makes `held` refer to `sample` (null: nothing): the new one gains a
// reference, the one held before loses its own. Nothing changes when they
// are the same.
void holdSample(zplayer::IQMediaSample2*& held, zplayer::IQMediaSample2* sample);

class QOpenGLBuffer;
class QOpenGLFramebufferObject;
class QQuickWindow;

class WMRender : public QObject, protected QOpenGLFunctions {
    Q_OBJECT
public:
    enum TextureType { RGB = 0, YUV420 = 1, NV12 = 2, NV12_AFBC = 3 };
    Q_ENUM(TextureType)

    explicit WMRender(TextureType type);
    ~WMRender() override;

    virtual void initialize(int width, int height, int colorSpace, int colorRange);
    virtual void render();
    virtual QPair<float, float> rotate(float dyaw, float dpitch);
    virtual double zoom(double dzoom);

    TextureType type() const { return m_type; }
    int planeCount() const { return m_planeCount; }
    GLuint planeTexture(int i) const { return m_planes[i]; }
    bool isLinked() const { return m_program && m_program->isLinked(); }
    int colorVariant() const { return m_variant; }

    // The colour variant (0..3, see the fragment tables) of a sample's
    // colour space and range.
    static int colorVariantFor(int colorSpace, int colorRange);
    // The fragment source of a type and variant, as initialize builds it.
    static QByteArray fragmentSource(TextureType type, int variant);

private:
    std::unique_ptr<QOpenGLShaderProgram> m_program;
    int m_planeCount = 1;
    GLuint m_planes[3] = {0, 0, 0};
    TextureType m_type;
    GLenum m_target = GL_TEXTURE_2D;
    int m_variant = 0;
    bool m_glReady = false;
};

class WMTexture : public QSGDynamicTexture, protected QOpenGLFunctions {
    Q_OBJECT
public:
    // Constructed on the render thread with the window's context current.
    // On a scene graph that is not OpenGL (offscreen, software), or with no
    // context current, the texture stays empty: no GL object, nothing
    // uploaded or drawn (see openGLUsable).
    explicit WMTexture(QQuickWindow* window);
    ~WMTexture() override;

    // QSGTexture
    qint64 comparisonKey() const override;
    QRhiTexture* rhiTexture() const override;
    QSize textureSize() const override { return m_frameSize; }
    bool hasAlphaChannel() const override { return m_hasAlpha; }
    bool hasMipmaps() const override { return false; }
    void commitTextureOperations(QRhi* rhi, QRhiResourceUpdateBatch* resourceUpdates) override;
    // Inside onBeforeRendering: uploads and reports success. At any other
    // time: whether a texture id exists.
    bool updateTexture() override;

    // Any thread: the sample and the RHI wrapper are dropped and every GL
    // object rebuilt before the next upload (done on the render thread).
    virtual void reset();
    // Render thread (the item's synchronisation): the item's held sample and
    // frame size.
    virtual void setSample(zplayer::IQMediaSample2* sample, const QSize& frameSize);

    void setUploadPending(bool pending) { m_uploadPending = pending; }
    bool uploadPending() const { return m_uploadPending; }
    GLuint textureId() const { return m_textureId; }
    WMRender* renderer() const { return m_renderer.get(); }
    bool recreatePending() const { return m_recreate; }
    // Whether GL was found at construction (uploads can happen).
    bool glAvailable() const { return m_glAvailable; }

    // Whether `window` draws with OpenGL; when not, warns (once per process)
    // that pictures are not shown.
    static bool openGLUsable(QQuickWindow* window);

    // Called first thing in the destructor (render thread); the item uses it
    // to forget the texture before any of it is gone.
    void setDestroyHook(std::function<void()> hook) { m_destroyHook = std::move(hook); }

    // The unpack alignment for rows of `rowBytes` bytes: the largest of 4,
    // 2 and 1 that divides the row length.
    static int unpackAlignment(int rowBytes);
    // Uploads made inside onBeforeRendering in this process and the render
    // thread's time spent in them (copy into the unpack buffers, texture
    // updates, the YUV draw; the GL driver may finish later), and of that
    // time the YUV-to-RGB draw alone. For figures.
    struct UploadFigures {
        qint64 uploads = 0;
        qint64 nanoseconds = 0;
        qint64 convertNanoseconds = 0;
    };
    static UploadFigures uploadFigures();
    // Any thread: the GL vendor string the packed uploads decide on (their
    // Intel rules) is `vendor` instead of the driver's; empty gives the
    // driver's back. Lets the rules of one driver be checked on another.
    static void overrideGlVendor(const QString& vendor);
    // The unpack alignments of the last upload, per plane (diagnostics and
    // tests; render thread).
    const int* lastAlignments() const { return m_lastAlignments; }

signals:
    void textureUploaded();
    void yawChanged(double yaw);
    void zoomChanged(double zoom);
    void hwErrorOccured();

public slots:
    void onMouseMoved(double dyaw, double dpitch);
    void onMouseZoomed(double dzoom);
    void onBeforeRendering();

private:
    void applyPendingReset();
    void dropSampleAndWrapper();
    bool uploadPacked(int format);
    bool uploadYuv();
    QOpenGLBuffer* unpackBuffer(int i, int bytes);
    // Binds and maps the buffer for writing; on failure warns, releases it
    // and puts the unpack alignment back (null).
    uint8_t* mapForUpload(QOpenGLBuffer* buffer);

    QPointer<QQuickWindow> m_window;
    zplayer::IQMediaSample2* m_sample = nullptr;
    GLuint m_textureId = 0;
    QSize m_frameSize;
    bool m_hasAlpha = false;
    std::unique_ptr<QSGTexture> m_rhiWrapper;
    GLuint m_wrappedId = 0;
    QSize m_wrappedSize;
    bool m_inBeforeRendering = false;
    bool m_glAvailable = false;
    bool m_uploadPending = false;
    std::unique_ptr<QOpenGLBuffer> m_buffers[3];
    bool m_recreate = true;
    std::unique_ptr<QOpenGLFramebufferObject> m_framebuffer;
    std::unique_ptr<WMRender> m_renderer;
    std::atomic<bool> m_resetPending{false};
    std::function<void()> m_destroyHook;
    int m_lastAlignments[3] = {4, 4, 4};
};
