#pragma once

// ZoltCanvasContainer (QML com.zolt.canvas): the item a tile lays over its
// picture to host its region overlay: a plain region-of-interest canvas, or
// the fisheye canvas for a camera the client dewarps itself. It keeps the
// canvas sized to itself (one resize 50 ms after the last size change),
// forwards the pointer and the tile's state, receives the outlines of the
// tile's dewarped children (onRecvPolygon, queued from their dewarpers) and
// relays the fisheye canvas's commands to them. GUI thread.

#include "livegrid/fisheye/zoltfisheyedewarper.h"

#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QTimer>

class ZoltROICanvas;
class ZoltFishEyeCanvas;

class ZoltCanvasContainer : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(int lineWidth READ lineWidth WRITE setLineWidth NOTIFY lineWidthChanged)
    Q_PROPERTY(bool isParentActive READ isParentActive WRITE setParentActive NOTIFY parentActivedChanged)
    Q_PROPERTY(bool isParentHover READ isParentHover WRITE setParentHover NOTIFY parentHoverChanged)
    Q_PROPERTY(bool lockMode READ lockMode WRITE setLockMode NOTIFY lockModeChanged)
    Q_PROPERTY(bool isEmptyed READ isEmptyed NOTIFY isEmptyedChanged)
    Q_PROPERTY(double yScale READ yScale WRITE setYScale NOTIFY yScaleChanged)
    Q_PROPERTY(double ratio READ ratio WRITE setRatio NOTIFY ratioChanged)

public:
    enum eZoltCanvasType { General = 0, FishEye = 1 };
    Q_ENUM(eZoltCanvasType)

    explicit ZoltCanvasContainer(QQuickItem* parent = nullptr);
    ~ZoltCanvasContainer() override;

    int lineWidth() const { return int(m_lineWidth); }
    void setLineWidth(int width);
    bool isParentActive() const { return m_parentActive; }
    void setParentActive(bool active);
    bool isParentHover() const { return m_parentHover; }
    void setParentHover(bool hover);
    bool lockMode() const { return m_lockMode; }
    void setLockMode(bool locked);
    bool isEmptyed() const;
    double yScale() const { return m_yScale; }
    void setYScale(double scale);
    double ratio() const { return m_ratio; }
    void setRatio(double ratio);
    ZoltROICanvas* canvas() const { return m_canvas.data(); }

    Q_INVOKABLE bool createCanvasItem(bool bIsSupportedFisheye, int iMountType);
    Q_INVOKABLE void destroyCanvasItem();
    Q_INVOKABLE void startCanvasConnectProcess();
    Q_INVOKABLE void onSetMousePressed(bool bPressed, int iMouseX, int iMouseY);
    Q_INVOKABLE void onSetMouseMove(int iMouseX, int iMouseY);
    Q_INVOKABLE void onFinishedCropROI_Child(QString childWindowID, QRectF rcAreaCrop);
    Q_INVOKABLE void onRecvROI_ChildClose(QString childID);
    Q_INVOKABLE void requestCloseROIChild(QString childID);
    Q_INVOKABLE void onRecvROI_ChildModify(QString childID, QRectF rcAreaCrop);
    Q_INVOKABLE void onRecvROI_ChildActived(QString childID, bool bPressed);
    Q_INVOKABLE void onRecvROI_ChildHover(QString childID, bool bHover);
    Q_INVOKABLE int getROI_ChildCount();
    Q_INVOKABLE QString getROI_ChildID(int iIdx);
    Q_INVOKABLE bool askDisconnectAllChild();
    Q_INVOKABLE virtual void generateChildInCenter();
    // The outlines of a dewarped child, as the dewarper's immutable copy.
    Q_INVOKABLE void onRecvPolygon(QString id, FisheyePolygonsPtr polygons, int iVioFishEyeViewType,
                                   int iVioFishEyeMountType);
    Q_INVOKABLE void onSetFishEyeMountType(int iMountType);
    Q_INVOKABLE void refreshAllPolygonData();

signals:
    void lineWidthChanged();
    void parentActivedChanged();
    void parentHoverChanged();
    void lockModeChanged();
    void isEmptyedChanged();
    void yScaleChanged();
    void ratioChanged();
    void onFisheyeParentModifyChild(QString childID, float pan, float tilt, float zoom, bool absolute);
    void onFisheyeParentDewarp(QString guid, QStringList childIDs);
    void childIndexChanged(QString childID, int index);

public slots:
    void onWidthHeightChanged();
    void onTimerCanvasItemResize();

private:
    ZoltFishEyeCanvas* fisheyeCanvas() const;

    QPointer<ZoltROICanvas> m_canvas;
    QTimer m_resizeTimer;
    bool m_parentActive = false;
    bool m_parentHover = false;
    double m_lineWidth = 7.0;
    bool m_lockMode = false;
    double m_yScale = 1.0;
    double m_ratio = 1.0;
};
