#pragma once

// ZoltFishEyeCanvas: the overlay of a fisheye tile that the client dewarps
// itself. Its children are the dewarped views of child tiles; for each it
// draws the outline of the part of the fisheye picture the child shows (the
// engine's polygons), turns a drag inside an outline into a new view
// direction and the wheel into zoom. Commands go out through the canvas
// container's onFisheyeParentModifyChild. Made by the container only.

#include "livegrid/fisheye/zoltroicanvas.h"

#include <QList>
#include <QPointF>

#include <utility>
#include <vector>

class ZoltFishEyeCanvas : public ZoltROICanvas {
    Q_OBJECT
public:
    class CFishEyeChildUnit : public CROI_ChildUnit {
    public:
        using CROI_ChildUnit::CROI_ChildUnit;
        void paint(QPainter* painter, double lineWidth, int index) override;
        bool hitTest(double x, double y) override;
        double area() const override;
        virtual void updateOutline() {}

        QList<QPointF> outlineA, outlineB; // canvas pixels
        int viewType = 0, mountType = 0;
    };

    explicit ZoltFishEyeCanvas(QQuickItem* parent = nullptr);

    int mountType() const { return m_mountType; }
    void setMountType(int mount) { m_mountType = mount; }

    // The normalised points (x, y pairs) as canvas pixels, rounded.
    virtual void fillOutline(const std::vector<float>& points, QList<QPointF>& out) const;
    virtual std::pair<float, float> normalisePoint(double x, double y, double w, double h) const;
    virtual std::pair<float, float> wallDirection(float nx, float ny) const;
    virtual std::pair<float, float> ceilingDirection(float nx, float ny) const;
    virtual std::pair<float, float> tableDirection(float nx, float ny) const;

    // Before all dewarped views close: asks the operator; on Yes every
    // child id goes to `ids` and the children are removed. True also
    // without children.
    bool askDisconnectAllChildren(QStringList& ids);

    // Even-odd rule, the closing edge included; the shoelace area.
    static bool polygonContains(const QList<QPointF>& polygon, QPointF p);
    static double polygonArea(const QList<QPointF>& polygon);

    Q_INVOKABLE void onSetMousePressed(bool bPressed, int iMouseX, int iMouseY) override;
    Q_INVOKABLE void onRecvROI_ChildActived(QString childID, bool bPressed) override;
    Q_INVOKABLE void onRecvROI_ChildHover(QString childID, bool bHover) override;
    void refreshAllPolygons() override;
    ChildPtr createChild(const QString& id, const QRectF& crop) override;
    void dragChild(QPointF current, QPointF last, CROI_ChildUnit* child) override;

protected:
    void wheelEvent(QWheelEvent* event) override;
    // To the container (the canvas's parent) when it is one.
    void sendCommand(const QString& id, float pan, float tilt, float zoom, bool absolute);

private:
    int m_mountType = 1;
};
