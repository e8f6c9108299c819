#pragma once

// WMVideoOutput: the QML item (module "zolt.fileplayer" 1.0) on which
// SealVerify shows the pictures of the file being played. The file player
// hands it each decoded picture (uploadSample, on the engine's decoder
// thread); the item keeps one counted reference to the latest one, works out
// where it is drawn (dstRect) and, on the scene-graph render thread, gives it
// to its WMTexture, which converts it on the GPU. It can also return the
// current picture as an image and save a captioned JPEG snapshot.
//
// Threads: uploadSample on a decoder thread; releaseMediaSample, the
// properties, getCurrentImage and doSnapshot on the GUI thread;
// updatePaintNode on the render thread while the GUI thread is blocked. The
// recursive mutex guards the held sample, the two pending marks, the frame
// size and rectangles, and the drawing properties updatePaintNode reads; the
// timestamp and the hardware flag are atomics. (Standard mutexes: the
// thread checker sees them.)

#include <zplayer/zplayer.h>

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

namespace zplayer {
struct IQMediaSample2;
}
class WMTexture;

class WMVideoOutput : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QString channelID READ channelID WRITE setChannelID NOTIFY channelIDChanged)
    Q_PROPERTY(bool hasVideo READ hasVideo NOTIFY hasVideoChanged)
    Q_PROPERTY(bool hasTexture READ hasTexture NOTIFY hasVideoChanged)
    Q_PROPERTY(QRectF cropRect READ cropRect WRITE setCropRect NOTIFY cropRectChanged)
    Q_PROPERTY(bool cropEnabled READ cropEnabled WRITE setCropEnabled NOTIFY cropEnabledChanged)
    Q_PROPERTY(FillMode fillMode READ fillMode WRITE setFillMode NOTIFY fillModeChanged)
    Q_PROPERTY(QRectF dstRect READ dstRect NOTIFY dstRectChanged)
    Q_PROPERTY(double ratio READ ratio WRITE setRatio NOTIFY ratioChanged)
    Q_PROPERTY(bool isHwDecode READ isHwDecode NOTIFY imageChanged)
    Q_PROPERTY(int downScale READ downScale WRITE setDownScale NOTIFY downScaleChanged)
    Q_PROPERTY(QSize outputSize READ outputSize WRITE setOutputSize NOTIFY outputSizeChanged)
    Q_PROPERTY(WMVideoOutput* videoSrc READ videoSrc WRITE setVideoSrc NOTIFY videoSrcChanged)
    Q_PROPERTY(qint64 timestamp READ timestamp NOTIFY timestampChanged)
public:
    enum FillMode { Stretch = 0, KeepAspectRatio = 1, OriginalSize = 2, FillModeTypeCount = 3 };
    Q_ENUM(FillMode)

    explicit WMVideoOutput(QQuickItem* parent = nullptr);
    ~WMVideoOutput() override;

    // The engine's factory, through which getCurrentImage reaches the media
    // toolkit for YUV pictures. Set once by the program before any item
    // converts; without it a YUV picture gives a null image.
    static void setMediaFactory(PFN_ZPlayerCreateInstance factory);

    QString channelID() const { return m_channelID; }
    void setChannelID(const QString& id);
    bool hasVideo() const;
    bool hasTexture() const;
    QRectF cropRect() const { return m_cropRect; }
    void setCropRect(const QRectF& rect);
    bool cropEnabled() const { return m_cropEnabled; }
    void setCropEnabled(bool enabled);
    FillMode fillMode() const { return m_fillMode; }
    void setFillMode(FillMode mode);
    QRectF dstRect() const { return m_dstRect; }
    double ratio() const { return m_ratio; }
    void setRatio(double ratio);
    bool isHwDecode() const { return m_hardware.load(); }
    int downScale() const { return m_downScale; }
    void setDownScale(int scale);
    QSize outputSize() const { return m_outputSize; }
    void setOutputSize(const QSize& size);
    WMVideoOutput* videoSrc() const { return m_videoSrc.data(); }
    void setVideoSrc(WMVideoOutput* source);
    // The shown picture's timestamp, read at the end of the videoSrc chain.
    qint64 timestamp() const;

    // For the file player (not QML). uploadSample: decoder thread, the
    // caller holds its own reference for the call; the item takes one.
    bool uploadSample(zplayer::IQMediaSample2* sample);
    // Drops the held picture; the last one stays on screen. Any thread.
    void releaseMediaSample();

    Q_INVOKABLE QImage getCurrentImage();
    Q_INVOKABLE bool doSnapshot(QString serverAliasName, QString cameraName, QString filePath, QImage img,
                                QString timestamp);
    Q_INVOKABLE void updateFromSrc();

    // The source rectangle the node was last given (render thread writes it
    // while the GUI thread is blocked; read on the GUI thread).
    QRectF nodeSourceRect() const;

signals:
    void channelIDChanged();
    void textureUploaded();
    void hasVideoChanged();
    void sourceChanged();
    void imageUpdated();
    void imageChanged();
    void cropRectChanged();
    void cropEnabledChanged();
    void fillModeChanged();
    void dstRectChanged(QRectF dstRect);
    void ratioChanged();
    void distortionTypeChanged();
    void dewarpTypeChanged();
    void videoSrcChanged();
    void downScaleChanged();
    void outputSizeChanged();
    void mouseMoved(double dyaw, double dpitch);
    void mouseZoomed(double dzoom);
    void yawChanged(double yaw);
    void zoomChanged(double zoom);
    void hwErrorOccured();
    void timestampChanged();

public slots:
    void onImageUpdated();
    void redrawTexture();
    void onSharedImageChanged();
    void calcDstRect();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

private:
    // Shared by the item and its texture: the texture, owned by the scene
    // graph's node, may go on the render thread before or after the item.
    struct TextureLink {
        std::mutex mutex;
        WMTexture* texture = nullptr;
    };
    void recomputeCropPixels();
    zplayer::IQMediaSample2* takeSample() const;
    WMTexture* linkedTexture() const;

    QString m_channelID;
    zplayer::IQMediaSample2* m_sample = nullptr;
    bool m_uploadPending = false;
    bool m_geometryChanged = false;
    mutable std::recursive_mutex m_mutex;
    std::shared_ptr<TextureLink> m_link;
    QSize m_frameSize{-1, -1};
    QRectF m_frameRect;
    QRectF m_cropRect{0, 0, 1, 1};
    QRectF m_cropPixels;
    QRectF m_dstRect;
    double m_ratio = 1.0;
    bool m_cropEnabled = false;
    FillMode m_fillMode = Stretch;
    int m_downScale = 1;
    QSize m_outputSize{640, 480};
    std::atomic<bool> m_hardware{false};
    std::atomic<qint64> m_timestamp{0};
    QPointer<WMVideoOutput> m_videoSrc;
    QRectF m_nodeSourceRect;
};
