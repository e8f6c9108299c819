#pragma once

// ZoltFisheyeDewarper (QML com.zolt.video): a tile's dewarped view of a
// fisheye camera. It binds the player (input) and the surface (output),
// attaches its sink and control to a slot of the player's processing system,
// hands each dewarped frame to the surface and steers the virtual camera:
// absolute and relative PTZ, drags, wheel, PTZ panel commands, regions by
// index, quad presets, rectangles to PTZ and cruising. After every change it
// sends the outlines of what it shows (sendPolygon) for the parent tile's
// canvas. Everything runs on the GUI thread except the frame handler (the
// thread that delivers dewarped frames).

#include "livegrid/fisheye/zoltfisheyectrl.h"
#include "videoplayer/fisheyedewarpsource.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QTimer>
#include <QVector3D>

#include <atomic>

class ZoltPlayerWenCodec;
class ZoltVideoSurface;
struct SurfaceGate;

using FisheyePolygonsPtr = std::shared_ptr<const FisheyePolygons>;
Q_DECLARE_METATYPE(FisheyePolygonsPtr)

class ZoltFisheyeDewarper : public QObject, public FisheyeDewarpSource {
    Q_OBJECT
    Q_INTERFACES(FisheyeDewarpSource)
    Q_MOC_INCLUDE("videoplayer/zoltplayerwencodec.h")
    Q_MOC_INCLUDE("videoplayer/zoltvideosurface.h")
    Q_PROPERTY(QString parentID READ parentID WRITE setParentID NOTIFY parentIDChanged)
    Q_PROPERTY(ZoltVideoSurface* output READ output WRITE setOutput NOTIFY outputChanged)
    Q_PROPERTY(QSize outputSize READ outputSize WRITE setOutputSize NOTIFY outputSizeChanged)
    Q_PROPERTY(ZoltPlayerWenCodec* input READ input WRITE setInput)
    Q_PROPERTY(QVector3D fisheyePTZ READ fisheyePTZ WRITE setFisheyePTZ NOTIFY fisheyPTZChanged)
    Q_PROPERTY(bool dewarped READ dewarped WRITE setDewarped NOTIFY dewarpedChanged)
    Q_PROPERTY(int fisheyeMountType READ fisheyeMountType WRITE setFisheyeMountType NOTIFY fisheyeMountTypeChanged)
    Q_PROPERTY(int fisheyeViewType READ fisheyeViewType WRITE setFisheyeViewType NOTIFY fisheyeViewTypeChanged)
    Q_PROPERTY(int fishEyeBrandType READ fishEyeBrandType WRITE setFishEyeBrandType NOTIFY fishEyeBrandTypeChanged)
    Q_PROPERTY(bool isFisheyeROIChild READ isFisheyeROIChild WRITE setIsFisheyeROIChild NOTIFY
                   isFisheyeROIChildChanged)
    Q_PROPERTY(FishEyeCrusingSpeed crusingSpeed READ crusingSpeed WRITE setCrusingSpeed NOTIFY crusingSpeedChanged)
    Q_PROPERTY(FishEyeCrusingDirection crusingDirection READ crusingDirection WRITE setCrusingDirection NOTIFY
                   crusingDirectionChanged)
    Q_PROPERTY(int quadIdx READ quadIdx WRITE setQuadIdx NOTIFY quadIdxChanged)

public:
    enum FishEyeViewType {
        NONE = 0,
        VCAM = 1,
        QUADVCAM = 2,
        FISHEYE_OEIGINAL = 4,
        DUAL_PANORAMA = 8,
        FULL_PANORAMA_WIDE = 16,
        FULL_PANORAMA_NARROW = 32
    };
    Q_ENUM(FishEyeViewType)
    enum FishEyeMountType { NONE_MOUNT = 0, WALL = 1, CEILING = 2, TABLE = 4 };
    Q_ENUM(FishEyeMountType)
    enum FishEyeCrusingSpeed { Off = 0, Fastest = 1, Faster = 2, Medium = 3, Slower = 4, Slowest = 5 };
    Q_ENUM(FishEyeCrusingSpeed)
    enum FishEyeCrusingDirection { Clockwise = 0, Counterclockwise = 1 };
    Q_ENUM(FishEyeCrusingDirection)

    explicit ZoltFisheyeDewarper(QObject* parent = nullptr);
    ~ZoltFisheyeDewarper() override;

    QString parentID() const { return m_parentID; }
    void setParentID(const QString& id);
    ZoltVideoSurface* output() const;
    void setOutput(ZoltVideoSurface* surface);
    QSize outputSize() const { return m_outputSize; }
    void setOutputSize(const QSize& size);
    ZoltPlayerWenCodec* input() const;
    void setInput(ZoltPlayerWenCodec* player);
    QVector3D fisheyePTZ() { return getFishEyePTZ(0); }
    void setFisheyePTZ(const QVector3D& ptz);
    bool dewarped() const { return m_dewarped; }
    void setDewarped(bool on);
    int fisheyeMountType() const { return m_mountType; }
    void setFisheyeMountType(int mount);
    int fisheyeViewType() const { return m_viewType; }
    void setFisheyeViewType(int view);
    int fishEyeBrandType() const { return m_brandType; }
    void setFishEyeBrandType(int brand);
    bool isFisheyeROIChild() const { return m_regionChild; }
    void setIsFisheyeROIChild(bool on);
    FishEyeCrusingSpeed crusingSpeed() const { return m_cruiseSpeed; }
    void setCrusingSpeed(FishEyeCrusingSpeed speed);
    FishEyeCrusingDirection crusingDirection() const { return m_cruiseDirection; }
    void setCrusingDirection(FishEyeCrusingDirection direction);
    int quadIdx() const;
    void setQuadIdx(int index);

    // Initialised: a control whose Initialize succeeded.
    Q_INVOKABLE bool isInitialized() const { return m_attachment.control && m_attachment.control->IsInitialized(); }
    CZoltFishEyeCtrl* control() const { return m_attachment.control.get(); }
    int32_t sinkIndex() const { return m_attachment.sinkIndex; }
    // Cruise period of a speed (0: stopped).
    static int cruisePeriod(FishEyeCrusingSpeed speed);

    // What the output surface draws with: dewarping, brand, view and mount
    // type, the dewarped picture's aspect and the OpenGL viewer.
    FisheyeDewarpState fisheyeDewarpState() const override;

    Q_INVOKABLE void release();
    Q_INVOKABLE QVector3D getCvtRectToVCamPanTiltZoom(const QRectF& rect);
    Q_INVOKABLE QVector3D getPtzByRegionIdx(int iRegionIdx, int iMaxRegionCount, int iMountType);
    Q_INVOKABLE void onSetMousePressed(bool bPressed, int iMouseX, int iMouseY);
    Q_INVOKABLE bool onSetMouseMove(int iMouseX, int iMouseY);
    Q_INVOKABLE void onSetMouseWheel(int iWheelAngleY);
    Q_INVOKABLE int getSupportViewList(int iMountType);
    Q_INVOKABLE void setPTZCommand(int iCommand);
    Q_INVOKABLE void RefreshPolygonData();
    Q_INVOKABLE void setQuadVCamPTZ();
    Q_INVOKABLE QVector3D getFishEyePTZ(int iIdx);
    Q_INVOKABLE QVector3D getFishEyePTZ() { return getFishEyePTZ(0); }
    Q_INVOKABLE void setFishEyePTZ(int iIdx, QVector3D vecPTZ);

public slots:
    virtual void onRecvFisheyeParentModifyChild(QString id, float pan, float tilt, float zoom, bool absolute);
    void OnCrusingTimer();
    void releaseMediaSample();

signals:
    void parentIDChanged();
    void outputChanged();
    void outputSizeChanged();
    void fisheyPTZChanged();
    void dewarpedChanged();
    void fisheyeMountTypeChanged();
    void fisheyeViewTypeChanged();
    void fishEyeBrandTypeChanged();
    void isFisheyeROIChildChanged();
    void crusingSpeedChanged();
    void crusingDirectionChanged();
    void quadIdxChanged();
    // The outlines of what the view shows, as an immutable copy (the
    // control's buffers change on the decoder thread while a queued
    // delivery is pending).
    void sendPolygon(QString id, FisheyePolygonsPtr polygons, int viewType, int mountType);

private:
    void onFrame(zplayer::IQMediaSample* sample);
    void refreshPicture();
    void unbindInput();
    void stopCruise();

    QString m_parentID;
    QPointer<ZoltVideoSurface> m_output;
    QMutex m_gateMutex;
    std::shared_ptr<SurfaceGate> m_gate; // the output as the frame handler reaches it; guarded by m_gateMutex
    QSize m_outputSize{640, 480};
    QPointer<ZoltPlayerWenCodec> m_input;
    QMetaObject::Connection m_inputConnection;
    bool m_dewarped = false;
    std::atomic<bool> m_polygonRefreshPending{false};
    int m_mountType = 0, m_viewType = 0, m_brandType = 0;
    bool m_regionChild = false;
    bool m_mousePressed = false;
    int m_lastMouseX = 0, m_lastMouseY = 0;
    QTimer m_cruiseTimer;
    double m_wallCruiseLastPan = -999;
    bool m_wallCruiseForward = true;
    FishEyeCrusingSpeed m_cruiseSpeed = Off;
    FishEyeCrusingDirection m_cruiseDirection = Clockwise;
    FisheyeAttachment m_attachment;
    CFishEyeCtrlStreamSink m_sink;
};
