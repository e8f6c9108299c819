#pragma once

// The QML item that shows one e-map image as a 3-D scene: the image as a
// floor, icons as glTF models, AI zones and people markers over it, and an
// orbit camera the operator turns, zooms and pans. It lives on the GUI thread
// and holds the scene description; its renderer (EmapSurfaceRenderer) lives on
// the scene graph's render thread and gets a copy at each synchronisation,
// while the GUI thread is blocked. The geometric queries use only the item's
// own camera and never touch OpenGL. Failures are results: (-1, -1), "" or 1.

#include "emaporbitcamera.h"
#include "emapscenetypes.h"

#include <QImage>
#include <QMap>
#include <QPointF>
#include <QQuickFramebufferObject>
#include <QString>
#include <QVariantList>

class EmapSurfaceRenderer;

class ZoltEmapSurface : public QQuickFramebufferObject {
    Q_OBJECT
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool is3DMode READ is3DMode WRITE setIs3DMode NOTIFY is3DModeChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool renderInitFailed READ renderInitFailed NOTIFY renderInitFailedChanged)
    Q_PROPERTY(double mapWidth READ mapWidth NOTIFY readyChanged)
    Q_PROPERTY(double mapHeight READ mapHeight NOTIFY readyChanged)

public:
    explicit ZoltEmapSurface(QQuickItem* parent = nullptr);
    ~ZoltEmapSurface() override;

    Renderer* createRenderer() const override;

    QString source() const { return m_source; }
    // A plain local file path; decoded here, on the GUI thread.
    void setSource(const QString& path);
    bool is3DMode() const { return m_is3DMode; }
    void setIs3DMode(bool on);
    bool ready() const { return m_ready; }
    bool renderInitFailed() const { return m_renderInitFailed; }
    double mapWidth() const { return m_mapWidth; }
    double mapHeight() const { return m_mapHeight; }
    const EmapOrbitCamera& camera() const { return *m_camera; }

    // Screen position (item pixels) of a map point; (-1, -1) when not available.
    Q_INVOKABLE QPointF project(double baseX, double baseY) const;
    // Map point under a screen point; (-1, -1) when the ray meets no floor.
    Q_INVOKABLE QPointF unproject(double screenX, double screenY) const;
    // Size factor for 2-D overlays at a map point; 1 when not available.
    Q_INVOKABLE double getDepthScale(double baseX, double baseY) const;
    // Id of the icon under a screen point; "" when none.
    Q_INVOKABLE QString pickIcon(double screenX, double screenY) const;

    Q_INVOKABLE void rotateView(double dx, double dy);
    Q_INVOKABLE void zoomView(double factor);
    Q_INVOKABLE void panView(double dx, double dy);
    Q_INVOKABLE void resetView();

    Q_INVOKABLE void syncIcon(const QString& id, double baseX, double baseY, double rotation, bool highlight,
                              bool alarm, const QString& modelKey = QStringLiteral("camera"),
                              const QString& eventModelKey = QString());
    Q_INVOKABLE void removeIcon(const QString& id);
    Q_INVOKABLE void clearIcons();
    Q_INVOKABLE void syncAiZones(const QVariantList& zones);
    Q_INVOKABLE void clearAiZones();
    Q_INVOKABLE void syncHumanMarkers(const QVariantList& markers);
    Q_INVOKABLE void clearHumanMarkers();
    // The people markers as last sent, read-only: maps with "baseX", "baseY"
    // and "opacity" in the order drawn.
    Q_INVOKABLE QVariantList humanMarkerList() const;

    // Read by tests and the renderer.
    QList<EmapZone> zones() const { return m_zones; }
    QList<EmapMarker> markers() const { return m_markers; }
    int iconCount() const { return int(m_icons.size()); }

signals:
    void viewChanged();
    void sourceChanged();
    void readyChanged();
    void is3DModeChanged();
    void renderInitFailedChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;

private:
    friend class EmapSurfaceRenderer;
    // Render thread, GUI thread blocked: marks the failure and queues its signal.
    void reportRenderInitFailed();
    // The click ray: origin (the eye) and direction; false without a usable size.
    bool clickRay(double screenX, double screenY, EmapVec3& origin, EmapVec3& direction) const;
    bool sizeUsable() const;
    float aspect() const;

    QString m_source;
    bool m_is3DMode = false;
    bool m_ready = false;
    bool m_renderInitFailed = false;
    double m_mapWidth = 0.0;
    double m_mapHeight = 0.0;
    EmapOrbitCamera* m_camera; // owned
    QImage m_mapImage;
    bool m_imageDirty = false;
    QMap<QString, EmapIconState> m_icons; // ascending id order
    bool m_iconsDirty = false;
    QList<EmapZone> m_zones;
    bool m_zonesDirty = false;
    QList<EmapMarker> m_markers;
    bool m_markersDirty = false;
};
