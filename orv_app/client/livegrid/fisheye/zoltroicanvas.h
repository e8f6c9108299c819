#pragma once

// ZoltROICanvas (QML com.zolt.canvas): the transparent overlay over a tile's
// picture that shows the crop rectangles of its region-of-interest children
// (tiles that each show an enlarged part of the picture) and lets the
// operator move, resize, zoom and close them. Children are numbered in
// creation order, at most 9. Every change goes out as a signal that the
// tile turns into grid operations on the child tiles. Crop rectangles are
// normalised to the canvas; pointer positions are canvas pixels. GUI thread.

#include <QFont>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QStringList>

#include <array>
#include <memory>

class ZoltROICanvas : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(int lineWidth READ lineWidth WRITE setLineWidth)
    Q_PROPERTY(double parentScaleY READ parentScaleY WRITE setParentScaleY)
    Q_PROPERTY(double parentRatio READ parentRatio WRITE setParentRatio)

public:
    static constexpr int kMaxChildren = 9;
    // Hit areas of a child: edges, corners, the body.
    enum HitArea { Left = 0, Right, Top, Bottom, TopLeft, BottomLeft, TopRight, BottomRight, Body };

    class CROI_ChildUnit : public QObject {
    public:
        CROI_ChildUnit(ZoltROICanvas* canvas, const QString& id, const QRectF& crop);
        virtual void paint(QPainter* painter, double lineWidth, int index);
        // Inside the handles' outer bounds (false before the first paint);
        // also sets closeHovered.
        virtual bool hitTest(double x, double y);
        // The area under the point (HitArea); sets the application's
        // override cursor to match.
        virtual int hitArea(double x, double y);
        // The crop rectangle in canvas pixels.
        virtual QRectF geometry() const;
        virtual double area() const;

        QString id;
        bool hovered = false;
        bool active = false;
        bool closeHovered = false;
        bool parentActive = false, parentHover = false;
        double parentScaleY = 1.0, parentRatio = 1.0;
        QRectF closeRect;
        QRectF crop;
        ZoltROICanvas* canvas;
        QFont font;
        std::array<QRectF, 8> handles{};
    };
    using ChildPtr = std::shared_ptr<CROI_ChildUnit>;

    explicit ZoltROICanvas(QQuickItem* parent = nullptr);
    ~ZoltROICanvas() override;

    void paint(QPainter* painter) override;

    int lineWidth() const { return int(m_lineWidth); }
    void setLineWidth(int width);
    double parentScaleY() const { return m_parentScaleY; }
    void setParentScaleY(double scale);
    double parentRatio() const { return m_parentRatio; }
    void setParentRatio(double ratio);
    bool isLocked() const { return m_locked; }
    void setLocked(bool locked) { m_locked = locked; }
    bool isDisabled() const { return m_disabled; }
    bool parentActive() const { return m_parentActive; }
    QString currentChildId() const { return m_currentChild; }
    // The child unit of an id (null when there is none), for the container and tests.
    CROI_ChildUnit* child(const QString& id) const;

    Q_INVOKABLE virtual void onSetMousePressed(bool bPressed, int iMouseX, int iMouseY);
    Q_INVOKABLE virtual void onSetMouseMove(int iMouseX, int iMouseY);
    Q_INVOKABLE virtual void onFinishedCropROI_Child(QString childWindowID, QRectF rcAreaCrop);
    Q_INVOKABLE virtual void onRecvROI_ChildClose(QString childID);
    Q_INVOKABLE virtual void requestCloseROIChild(QString childID);
    Q_INVOKABLE virtual void onRecvROI_ChildModify(QString childID, QRectF rcAreaCrop);
    Q_INVOKABLE virtual void onRecvROI_ChildActived(QString childID, bool bPressed);
    Q_INVOKABLE virtual void onRecvROI_ChildHover(QString childID, bool bHover);
    Q_INVOKABLE virtual bool isROI_ChildEmpty();
    Q_INVOKABLE virtual int getROI_ChildCount();
    Q_INVOKABLE virtual QString getROI_ChildID(int index);
    Q_INVOKABLE virtual void generateChildInCenter();

    virtual void refreshAllPolygons() {}
    // Every child id in id order (the list is cleared first).
    virtual void childIds(QStringList& out) const;
    virtual void setDisabled(bool disabled);
    virtual void setParentActive(bool active);
    virtual void setParentHover(bool hover);
    virtual ChildPtr createChild(const QString& id, const QRectF& crop);
    // Moves the child by (current - last), kept inside the canvas.
    virtual void dragChild(QPointF current, QPointF last, CROI_ChildUnit* child);

signals:
    void addROI_CropArea(QRectF rcArea);
    void parentCloseROI_Child(QString childID);
    void parentHoverROI_Child(QString childID);
    void parentSelectedROI_Child(QString childID);
    void parentModifyROI_Child(QString childID, QRectF rcArea);
    void dataChanged();
    void childIndexChanged(QString childID, int index);
    void childCountMaxinum();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    // No node while nothing was ever drawn: an empty canvas would otherwise
    // be a transparent texture blended over the whole tile in every window
    // frame (most tiles never have a region).
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;
    // The image painted into is as large as the canvas is shown (its size
    // times the tile's scale), not its unscaled size: a tile of a large grid
    // is laid out at a full cell and scaled down, and an image at that size
    // (several megabytes, and its texture as much again) per tile is what a
    // wall of tiles' memory went to. paint() keeps the item's coordinates.
    void updateTextureSize();

    // The step every press, release and move runs with pressed state P.
    bool pointerStep(bool pressed, double x, double y);
    void resetDrag();
    void setCurrentChild(const QString& id);
    void reportHovered(const QString& id);
    // Among the children under the point, the one with the smallest area.
    CROI_ChildUnit* childAt(double x, double y) const;
    void resizeChild(QPointF current, QPointF last, CROI_ChildUnit* child);
    void emitNumbers();
    void removeChild(const QString& id);
    static void removeOverrideCursor();

    double m_parentScaleY = 1.0;
    double m_parentRatio = 1.0;
    bool m_parentActive = false;
    bool m_parentHover = false;
    bool m_disabled = false;
    bool m_pressed = false;
    QString m_currentChild;
    int m_dragMode = 2; // 0 resize, 1 move, 2 none
    int m_hitArea = Body;
    QPointF m_lastDragPoint;
    QString m_hoveredChild;
    double m_lineWidth = 7.0;
    QMap<QString, ChildPtr> m_children;
    QStringList m_order;
    bool m_locked = false;
};
