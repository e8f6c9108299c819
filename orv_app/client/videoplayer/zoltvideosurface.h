#pragma once

// ZoltVideoSurface: the QML item that shows the decoded frames of one player.
// A player hands it every frame from the engine's decoder thread
// (uploadSample); the item keeps one reference to the newest one. On OpenGL
// the render thread hands it to the item's ZoltTexture, which uploads it
// and draws it (YUV converted on the GPU). On the software scene graph (the
// program's setting, or a window that did not get OpenGL) frames are turned
// into 32-bit RGB pictures on arrival and shown through an image node.

#include "ondeviceai/overlayvideosource.h"

#include <QImage>
#include <QMutex>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QSize>
#include <QVector3D>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace zplayer {
struct IQMediaSample;
}
struct SwsContext;
class ZoltTexture;
class ZoltVideoSurface;
struct Camera360Link;

// What a player holds of its output: the surface while it lives. The surface
// clears it under the lock on destruction, so a decoder thread that hands a
// frame either reaches a live surface or nothing. The player's locks are the
// standard library's: a thread checker sees their order (Qt's sit in the
// distribution's uninstrumented library).
struct SurfaceGate {
    std::mutex mutex;
    ZoltVideoSurface* surface = nullptr;
};

class ZoltVideoSurface : public QQuickItem, public OverlayVideoSource {
    Q_OBJECT
    Q_PROPERTY(QString channelID READ channelID WRITE setChannelID NOTIFY channelIDChanged)
    Q_PROPERTY(bool hasVideo READ hasVideo NOTIFY hasVideoChanged)
    Q_PROPERTY(bool hasTexture READ hasTexture NOTIFY hasVideoChanged)
    Q_PROPERTY(bool framePresented READ framePresented NOTIFY framePresentedChanged)
    Q_PROPERTY(bool contentVisible READ contentVisible WRITE setContentVisible NOTIFY contentVisibleChanged)
    Q_PROPERTY(QRectF cropRect READ cropRect WRITE setCropRect NOTIFY cropRectChanged)
    Q_PROPERTY(bool cropEnabled MEMBER m_cropEnabled NOTIFY cropEnabledChanged)
    Q_PROPERTY(FillMode fillMode MEMBER m_fillMode NOTIFY fillModeChanged)
    Q_PROPERTY(QRectF dstRect READ dstRect NOTIFY dstRectChanged)
    Q_PROPERTY(double ratio READ ratio WRITE setRatio NOTIFY ratioChanged)
    Q_PROPERTY(bool isHwDecode READ isHwDecode NOTIFY imageChanged)
    Q_PROPERTY(int downScale MEMBER m_downScale NOTIFY downScaleChanged)
    Q_PROPERTY(QSize outputSize READ outputSize WRITE setOutputSize NOTIFY outputSizeChanged)
    Q_PROPERTY(qint64 timestamp READ timestamp NOTIFY timestampChanged)
    Q_PROPERTY(DistortionType distortionType READ distortionType NOTIFY distortionTypeChanged)
    Q_PROPERTY(DewarpType dewarpType READ dewarpType WRITE setDewarpType NOTIFY dewarpTypeChanged)
    // Another surface whose picture this one shows (null: its own frames).
    Q_PROPERTY(ZoltVideoSurface* videoSrc READ sharedSource WRITE setVideoSrc NOTIFY videoSrcChanged)
    // The 360-degree camera (yaw, pitch, field of view in degrees) its
    // renderer shows; (0, 0, 90) without one. Writing asks for a view.
    Q_PROPERTY(QVector3D cameraParams360 READ cameraParams360 WRITE writeCameraParams360 NOTIFY
                   cameraParams360Changed)

public:
    enum FillMode { Stretch = 0, KeepAspectRatio = 1, OriginalSize = 2, FillModeTypeCount = 3 };
    Q_ENUM(FillMode)
    enum DistortionType {
        NoDistortion = 0,
        FisheyeDistortion = 1,
        DualODistortion = 2,
        EquirectangularDistortion = 3,
        DistortionTypeCount = 4
    };
    Q_ENUM(DistortionType)
    enum DewarpType {
        NoDewarp = 0,
        FisheyeDewarp = 1,
        Equirectangular = 2,
        Spherical = 3,
        Stereographic = 4,
        DewarpTypeCount = 5
    };
    Q_ENUM(DewarpType)

    explicit ZoltVideoSurface(QQuickItem* parent = nullptr);
    ~ZoltVideoSurface() override;

    QString channelID() const { return m_channelID; }
    void setChannelID(const QString& id);
    bool hasVideo() const;
    bool hasTexture() const { return m_hasTexture.load(); }
    bool framePresented() const;
    bool contentVisible() const { return m_contentVisible; }
    void setContentVisible(bool visible);
    QRectF cropRect() const { return m_cropRect; }
    void setCropRect(const QRectF& rect);
    QRectF dstRect() const { return m_dstRect; }
    double ratio() const { return m_ratio; }
    void setRatio(double ratio);
    bool isHwDecode() const { return m_isHwDecode.load(); }
    QSize outputSize() const { return m_outputSize; }
    void setOutputSize(const QSize& size);
    qint64 timestamp() const { return m_timestamp.load(); }
    QRectF sourceRect() const;
    DistortionType distortionType() const { return m_distortionType; }
    DewarpType dewarpType() const { return m_dewarpType; }
    void setDewarpType(DewarpType type);
    // The engine's frame flags (0x10000 dual-fisheye, 0x20000 equirectangular
    // source), from the decoder thread with every frame; a change resets the
    // dewarp type on the GUI thread.
    void setProjectionFlags(quint32 flags);
    quint32 projectionFlags() const { return m_projectionFlags.load(); }
    // Binds the client-side fisheye dewarper that feeds this item (a
    // FisheyeDewarpSource, e.g. ZoltFisheyeDewarper; null unbinds). Its
    // brand type 3 switches the item to dewarped geometry; its mount, view,
    // size, PTZ and dewarping changes redraw the picture. GUI thread.
    void setDewarper(QObject* dewarper);
    QObject* dewarper() const { return m_dewarper.data(); }

    // Takes a new frame (decoder thread or GUI thread); null empties the item.
    bool uploadSample(zplayer::IQMediaSample* sample) { return uploadSample(sample, nullptr); }
    // The same with the picture already made at the size it is shown at
    // (`display`, a 32-bit RGB copy of `sample`, see displayPictureSize):
    // the item draws that one while nothing needs the whole picture, and
    // keeps `sample` for snapshots, zoom and whatever else reads the frame.
    bool uploadSample(zplayer::IQMediaSample* sample, zplayer::IQMediaSample* display);
    // The size a picture of `picture` pixels is to be handed at, made by the
    // decoder thread: the item's output size (device pixels; its picture
    // rectangle with a fill mode that keeps the aspect) when the tile shows
    // it reduced (downScale 2 or more), never larger than the picture. An
    // empty size: the whole picture is wanted (the tile is about as large as
    // the picture, or zoom, a dewarp, a 360 view or a mirror needs it). Any
    // thread.
    QSize displayPictureSize(const QSize& picture) const;
    // Benchmarks compare the grid with whole pictures handed to every tile
    // (false) against reduced ones (true, the default). Any thread.
    static void setReducedPicturesEnabled(bool enabled);
    // The rule behind it, for given settings.
    static QSize scaledPictureSize(const QSize& picture, const QSize& output, int downScale, FillMode mode,
                                   double ratio);
    // What the item holds to draw: the reduced picture's size and kind (an
    // empty size and 0 without one). Any thread.
    QSize heldDisplaySize() const;
    int heldDisplayKind() const;
    void releaseMediaSample();
    std::shared_ptr<SurfaceGate> gate() const { return m_gate; }
    // Runs `use` with the frame the item holds, under the item's frame lock,
    // so that the frame stays alive meanwhile; false (and no call) without one.
    template <typename Use> bool withHeldSample(Use&& use)
    {
        QMutexLocker lock(&m_frameMutex);
        if (!m_sample)
            return false;
        use(m_sample);
        return true;
    }

    Q_INVOKABLE QImage getCurrentImage();

    // What a detection overlay reads (OverlayVideoSource). The mosaic users
    // are counted by the overlays themselves; on OpenGL every frame already
    // goes through the surface's RGBA texture, which their mosaic samples.
    qint64 overlayFrameTimestamp() const override { return lastLiveSource()->timestamp(); }
    int mosaicUsers() const override { return m_mosaicUsers; }
    void setMosaicUsers(int users) override { m_mosaicUsers = std::max(0, users); }
    quint32 overlayTextureId() const override;
    QSize overlayTextureSize() const override;
    // Shows `source`'s picture (a ZoltVideoSurface) without a frame of its
    // own; null logs a warning and changes nothing.
    Q_INVOKABLE void shareImageFrom(QObject* source);
    ZoltVideoSurface* sharedSource() const { return m_sharedSource.data(); }
    void setVideoSrc(ZoltVideoSurface* source);
    // Takes the source surface's current frame again (nothing without a source or its frame).
    Q_INVOKABLE void updateFromSrc();
    QVector3D cameraParams360() const;
    // The texture exists and draws through a 360-degree projection renderer.
    // Any thread: the render thread publishes it.
    Q_INVOKABLE bool has360Renderer() const;
    // Asks for the view (yaw, pitch, field of view). Without a texture:
    // false. The view is kept for a renderer made later; with a 360 renderer
    // it is handed to the render thread, taken at the next sync, and true
    // is returned (cameraParams360Changed, a repaint). Without one: false
    // (no other projection path exists on this platform).
    Q_INVOKABLE bool setCameraParams360(QVector3D params);
    Q_INVOKABLE static bool doSnapshot(const QString& serverAliasName, const QString& cameraName,
                                       const QString& filePath, QImage img, const QString& timestamp);
    static QImage saveSnapshotImage(const QString& serverAlias, const QString& cameraName, QImage image,
                                    const QString& timestamp);

signals:
    void channelIDChanged();
    void textureUploaded();
    void hasVideoChanged();
    void framePresentedChanged();
    void contentVisibleChanged();
    void sourceChanged();
    void imageUpdated();
    void imageChanged();
    void cropRectChanged();
    void cropEnabledChanged();
    void fillModeChanged();
    void dstRectChanged(QRectF rect);
    void ratioChanged();
    void downScaleChanged();
    void outputSizeChanged();
    void timestampChanged();
    void distortionTypeChanged();
    void dewarpTypeChanged();
    void videoSrcChanged();
    void mouseMoved(double dyaw, double dpitch);
    void mouseZoomed(double dzoom);
    void yawChanged(double yaw);
    void zoomChanged(double zoom);
    void hwErrorOccured();
    void cameraParams360Changed();

public slots:
    void onImageUpdated();
    void redrawTexture();
    void onSharedImageChanged();
    void onSharedImageUpdated();
    void calcDstRect();
    void doCalcDstRect();

private slots:
    void onFirstFrameUploaded();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;
    void releaseResources() override;

private:
    QImage convertToImage(zplayer::IQMediaSample* sample, int kind, int width, int height);
    // The decoder thread's view of what displayPictureSize needs, written on
    // the item's thread whenever one of its inputs changes.
    void publishDisplayScale();
    // Nothing the item does now needs the whole picture (GUI thread, or the
    // render thread while the GUI thread waits).
    bool reducedPictureAllowed() const;
    QSGNode* updateSoftwareNode(QSGNode* oldNode);
    QSGNode* updateTextureNode(QSGNode* oldNode);
    void createTexture();
    void writeCameraParams360(const QVector3D& params) { setCameraParams360(params); }
    // A view asked for and not yet given to the texture, handed over now
    // (render thread, in updatePaintNode).
    void passCameraRequest();
    // The asked view is dropped (no projection chosen any more).
    void forgetCameraRequest();
    // Deletes the texture on the render thread (or now, when there is none).
    void scheduleTextureDeletion();
    QRectF aspectFitRect() const;
    QRectF pixelCropRect() const;
    // The surface at the end of the shared-source chain (this one without).
    const ZoltVideoSurface* lastLiveSource() const;
    // The held frame as a 32-bit picture (converted now); null without one.
    QImage heldFrameImage();
    // The frame signals QML binds to: emitted at once on the item's thread;
    // from a decoder or render thread posted to it (one post for all that
    // come meanwhile), so they are dropped with the item. Qt Quick's own
    // carrier for a signal from another thread outlives a deleted item.
    enum Notification : unsigned { TimestampNotice = 1, ImageChangedNotice = 2, ImageUpdatedNotice = 4 };
    void notify(unsigned notices);
    void emitNotices(unsigned notices);

    std::shared_ptr<SurfaceGate> m_gate;
    int m_mosaicUsers = 0; // GUI thread
    mutable std::recursive_mutex m_frameMutex;
    std::atomic<unsigned> m_pendingNotices{0};
    zplayer::IQMediaSample* m_sample = nullptr; // one reference, guarded by m_frameMutex
    // The same picture at the size it is shown at (or null), one reference,
    // guarded by m_frameMutex.
    zplayer::IQMediaSample* m_displaySample = nullptr;
    QSize m_displaySize;
    int m_displayKind = 0;
    struct DisplayScale {
        QSize output;      // device pixels
        int downScale = 1; // below 2: the whole picture
        FillMode mode = Stretch;
        double ratio = 1.0;
    };
    mutable std::mutex m_displayScaleMutex;
    DisplayScale m_displayScale; // guarded by m_displayScaleMutex
    // Surfaces that show this one's picture (they crop it in its own pixels).
    int m_mirrorCount = 0;
    bool m_reducedAllowed = false; // GUI thread: what was last published
    bool m_shownReduced = false;   // render thread: what the texture was last given
    QPointer<ZoltVideoSurface> m_countedSource; // the live source this mirror is counted at
    void countAsMirrorOf(ZoltVideoSurface* source);
    int m_sampleKind = 0;
    QImage m_image;
    bool m_imageFresh = false;
    bool m_framePending = false;
    bool m_sizeChanged = false;
    QSize m_textureSize{-1, -1};
    ZoltTexture* m_texture = nullptr; // lives and dies on the render thread
    const std::shared_ptr<Camera360Link> m_camera;
    QPointer<ZoltVideoSurface> m_sharedSource;
    const bool m_softwareRendering;
    // Frames become pictures on arrival: the software scene graph draws them.
    std::atomic<bool> m_convertOnArrival{false};
    QSize m_videoSize;
    QRectF m_sourceRect;
    SwsContext* m_sws = nullptr; // decoder-thread conversion, guarded by m_frameMutex

    QString m_channelID;
    QRectF m_cropRect{0, 0, 1, 1};
    bool m_cropEnabled = false;
    FillMode m_fillMode = Stretch;
    QRectF m_dstRect;
    double m_ratio = 1.0;
    int m_downScale = 1;
    QSize m_outputSize{640, 480};
    bool m_contentVisible = true;
    bool m_dstRectQueued = false;
    std::atomic<bool> m_hasTexture{false};
    std::atomic<bool> m_firstFramePresented{false};
    std::atomic<bool> m_firstFrameUploaded{false};
    std::atomic<bool> m_isHwDecode{false};
    std::atomic<qint64> m_timestamp{0};
    bool m_grabbing = false;
    std::atomic<quint32> m_projectionFlags{0};
    DistortionType m_distortionType = NoDistortion;
    DewarpType m_dewarpType = NoDewarp;
    QPointer<QObject> m_dewarper;
    QMetaObject::Connection m_dewarperDestroyed;
};
