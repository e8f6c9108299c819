#pragma once

// ZoltTexture: the scene-graph texture behind one video item on OpenGL. The
// item (ZoltVideoSurface) creates it on the render thread, hands it each new
// decoded sample in updatePaintNode and shows it in a QSGSimpleTextureNode.
// Software frames are streamed into OpenGL textures through pixel-unpack
// buffers when the window is about to render (onBeforeRendering); YUV frames
// are converted by a BaseRender into an offscreen framebuffer whose colour
// texture is what the scene graph draws. The GL texture reaches the scene
// graph's QRhi through QNativeInterface::QSGOpenGLTexture (Qt's public
// wrapper; no private Qt headers).
//
// Hardware frames (DXVA2, D3D11VA and the rest) have no upload path on this
// platform: they are refused with a log line and the item keeps its picture.
//
// Threads: everything runs on the scene-graph render thread; the owner calls
// setSample, resetFrame and the field setters from updatePaintNode while the
// GUI thread is blocked.

#include "videoplayer/fisheyedewarpsource.h"

#include <QMutex>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QSGDynamicTexture>
#include <QSize>
#include <QString>

#include <array>
#include <memory>
#include <mutex>
#include <optional>

namespace zplayer {
struct IQMediaSample;
}
class BaseRender;
class QOpenGLBuffer;
class QOpenGLFramebufferObject;
class QQuickWindow;

// The 360-degree camera shared by a surface (GUI thread) and its texture
// (render thread). The texture publishes whether it has a 360 renderer and
// the view that renderer shows; the surface leaves the view it asks for,
// which the texture takes at the next scene-graph sync. Angles in degrees,
// (yaw, pitch, field of view).
struct Camera360Link {
    std::mutex mutex;
    bool hasRenderer = false; // written by the render thread
    std::array<float, 3> shown{0.0f, 0.0f, 90.0f};
    bool stored = false;    // a view was asked for (kept for a later renderer)
    bool requested = false; // ... and the texture has not taken it yet
    std::array<float, 3> request{0.0f, 0.0f, 90.0f};
};

class ZoltTexture : public QSGDynamicTexture, protected QOpenGLFunctions {
    Q_OBJECT
public:
    ZoltTexture();
    ~ZoltTexture() override;

    // QSGTexture
    qint64 comparisonKey() const override;
    QRhiTexture* rhiTexture() const override;
    QSize textureSize() const override;
    bool hasAlphaChannel() const override { return m_hasAlpha; }
    bool hasMipmaps() const override { return false; }
    void commitTextureOperations(QRhi* rhi, QRhiResourceUpdateBatch* resourceUpdates) override;
    // Uploads only when called from onBeforeRendering; otherwise reports
    // whether there is something to show.
    bool updateTexture() override;

    virtual void resetFrame();
    // Takes a new frame (one reference); a null frame, a new size or a new
    // kind drops all GL state first.
    virtual void setSample(zplayer::IQMediaSample* sample, const QSize& size);
    // Shows `source`'s current picture without uploading anything.
    void shareFrom(ZoltTexture* source);

    // Written by the owner.
    void setUploadPending(bool pending) { m_uploadPending = pending; }
    bool uploadPending() const { return m_uploadPending; }
    void setRedrawPending(bool pending) { m_redrawPending = pending; }
    void setProjectionFlags(int flags);
    void setDewarpType(int type);
    void setChannelId(const QString& id) { m_channelId = id; }
    void setSizeMode(int mode);
    void setOutputSize(const QSize& size);
    void setWindow(QQuickWindow* window);
    void clearFirstFrameEmitted() { m_firstFrameEmitted = false; }
    // Stores the view for this and every later renderer; a 360 renderer
    // takes it now and the texture reports it (yawChanged, zoomChanged).
    void setCustomView(float yaw, float pitch, float fov);
    // Where the texture publishes its 360 camera (none: nowhere).
    void setCameraLink(std::shared_ptr<Camera360Link> link);
    // A projection renderer of a dual-fisheye or equirectangular source
    // (not the fisheye dewarper's renderer).
    static bool is360Renderer(const BaseRender* renderer);
    // The copy of the surface's client-side dewarper (none: no dewarper);
    // a change the fisheye renderer cannot follow makes a new renderer.
    void setDewarper(std::optional<FisheyeDewarpState> dewarper);
    const FisheyeDewarpState* dewarper() const { return m_dewarper ? &*m_dewarper : nullptr; }
    // The renderer for the current frame: a projection renderer for a 360
    // source with a dewarp type that fits it, the fisheye renderer for a
    // fisheye frame the client dewarps, else the plain one.
    BaseRender* makeRenderer(int textureType) const;

    GLuint textureId() const { return m_textureId; }
    // The texture drawn: this one's, or the shared source's while mirroring.
    GLuint displayedTextureId() const { return shownTextureId(); }
    BaseRender* renderer() const { return m_renderer; }
    bool reinitialisePending() const { return m_reinitialise; }

signals:
    void textureUploaded();
    void firstFrameUploaded();
    void yawChanged(double yaw);
    void zoomChanged(double zoom);
    void hwErrorOccured();

public slots:
    void onMouseMoved(double dyaw, double dpitch);
    void onMouseZoomed(double dzoom);
    void onBeforeRendering();
    void onAfterRendering();

private:
    bool uploadRgb(int kind);
    bool uploadYuv();
    bool createRenderer(int textureType);
    void drawIntoFramebuffer();
    void releaseGlResources();
    GLuint shownTextureId() const;
    // The renderer's camera to the link (after it was made, moved or went).
    void publishCamera();

    zplayer::IQMediaSample* m_sample = nullptr;
    QPointer<ZoltTexture> m_sharedSource;
    GLuint m_textureId = 0;
    bool m_textureIdBorrowed = false;
    QSize m_frameSize;
    bool m_hasAlpha = false;
    bool m_uploadPending = false;
    bool m_redrawPending = false;
    QOpenGLBuffer* m_planeBuffers[3] = {nullptr, nullptr, nullptr};
    bool m_reinitialise = true;
    bool m_unsupportedKindReported = false;
    bool m_firstFrameEmitted = false;
    bool m_refusalTraced = false; // start-up trace: an upload before the first one failed
    QOpenGLFramebufferObject* m_framebuffer = nullptr;
    BaseRender* m_renderer = nullptr;
    int m_projectionFlags = 0;
    int m_dewarpType = 0;
    bool m_customView = false;
    float m_yaw = 0;
    float m_pitch = 0;
    float m_fov = 90.0f;
    QString m_channelId;
    int m_sizeMode = 1;
    QSize m_outputSize;
    std::mutex m_mutex;
    // The scene graph's view of the GL texture, made again when the id or the
    // size changes.
    std::unique_ptr<QSGTexture> m_rhiWrapper;
    GLuint m_rhiKey = 0;
    QSize m_rhiSize;
    bool m_updating = false;
    QPointer<QQuickWindow> m_window;
    QString m_glVendor;
    bool m_amdRenderer = false;
    bool m_glResolved = false;
    std::optional<FisheyeDewarpState> m_dewarper;
    std::shared_ptr<Camera360Link> m_cameraLink;
};
