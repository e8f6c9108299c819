#include "zoltemapsurface.h"

#include "emapsurfacerenderer.h"

#include <QColor>
#include <QDebug>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QVariantMap>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

using namespace emapmath;

// A number from a QVariant; false when it does not convert or is NaN.
bool number(const QVariant& v, double& out)
{
    bool ok = false;
    out = v.toDouble(&ok);
    return ok && !std::isnan(out);
}

bool zonePoint(const QVariant& v, QPointF& out)
{
    if (v.metaType().id() == QMetaType::QPointF || v.metaType().id() == QMetaType::QPoint) {
        const QPointF p = v.toPointF();
        if (!std::isnan(p.x()) && !std::isnan(p.y())) {
            out = p;
            return true;
        }
    }
    if (v.metaType().id() == QMetaType::QVariantMap) {
        const QVariantMap m = v.toMap();
        double x, y;
        if (m.contains(QStringLiteral("x")) && m.contains(QStringLiteral("y")) && number(m.value(QStringLiteral("x")), x) &&
            number(m.value(QStringLiteral("y")), y)) {
            out = {x, y};
            return true;
        }
    }
    if (v.canConvert<QVariantList>() && v.metaType().id() != QMetaType::QString) {
        const QVariantList l = v.toList();
        double x, y;
        if (l.size() >= 2 && number(l.at(0), x) && number(l.at(1), y)) {
            out = {x, y};
            return true;
        }
    }
    return false;
}

EmapVec3 normalized(const EmapVec3& v)
{
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return len > 0.0f ? EmapVec3{v[0] / len, v[1] / len, v[2] / len} : v;
}

} // namespace

ZoltEmapSurface::ZoltEmapSurface(QQuickItem* parent) : QQuickFramebufferObject(parent), m_camera(new EmapOrbitCamera)
{
    setMirrorVertically(true);
}

ZoltEmapSurface::~ZoltEmapSurface()
{
    delete m_camera;
}

QQuickFramebufferObject::Renderer* ZoltEmapSurface::createRenderer() const
{
    return new EmapSurfaceRenderer;
}

void ZoltEmapSurface::setSource(const QString& path)
{
    if (path == m_source)
        return;
    m_source = path;
    QImage image;
    if (!path.isEmpty() && !image.load(path)) {
        qWarning("ZoltEmapSurface::setSource: failed to load '%s'", path.toLocal8Bit().constData());
        image = QImage();
    }
    m_mapImage = image;
    m_imageDirty = true;
    if (image.isNull()) {
        m_mapWidth = m_mapHeight = 0.0;
        if (m_ready) {
            m_ready = false;
            emit readyChanged();
        }
    } else {
        const double a = double(image.width()) / double(image.height());
        if (a >= 1.0) {
            m_mapWidth = 10.0;
            m_mapHeight = 10.0 / a;
        } else {
            m_mapWidth = 10.0 * a;
            m_mapHeight = 10.0;
        }
        m_camera->yaw = 0.0f;
        m_camera->pitch = 45.0f;
        m_camera->target = {0.0f, 0.0f, 0.0f};
        m_camera->distance = defaultDistance(float(m_mapWidth), float(m_mapHeight), m_camera->fieldOfView);
        if (!m_ready) {
            m_ready = true;
            emit readyChanged();
        }
    }
    emit sourceChanged();
    emit viewChanged();
    update();
}

void ZoltEmapSurface::setIs3DMode(bool on)
{
    if (on == m_is3DMode)
        return;
    m_is3DMode = on;
    emit is3DModeChanged();
}

bool ZoltEmapSurface::sizeUsable() const
{
    return m_mapWidth > 0.0 && m_mapHeight > 0.0 && int(width()) >= 1 && int(height()) >= 1;
}

float ZoltEmapSurface::aspect() const
{
    return float(int(width())) / float(int(height()));
}

QPointF ZoltEmapSurface::project(double baseX, double baseY) const
{
    if (!sizeUsable())
        return {-1.0, -1.0};
    const EmapVec4 p{float((baseX - 0.5) * m_mapWidth), 0.05f, float((baseY - 0.5) * m_mapHeight), 1.0f};
    const EmapVec4 clip = multiply(viewProjection(*m_camera, aspect()), p);
    const double w = int(width());
    const double h = int(height());
    return {(clip[0] / clip[3] * 0.5 + 0.5) * w, (1.0 - (clip[1] / clip[3] * 0.5 + 0.5)) * h};
}

bool ZoltEmapSurface::clickRay(double screenX, double screenY, EmapVec3& origin, EmapVec3& direction) const
{
    const double w = int(width());
    const double h = int(height());
    if (w <= 0 || h <= 0)
        return false;
    const EmapVec4 ndc{float(2.0 * screenX / w - 1.0), float(1.0 - 2.0 * screenY / h), -1.0f, 1.0f};
    EmapVec4 eye = multiply(inverse(projectionMatrix(m_camera->fieldOfView, aspect())), ndc);
    eye[2] = -1.0f;
    eye[3] = 0.0f;
    const EmapMat4 invView = inverse(viewMatrix(*m_camera));
    const EmapVec4 d = multiply(invView, eye);
    direction = normalized({d[0], d[1], d[2]});
    origin = {invView[12], invView[13], invView[14]};
    return true;
}

QPointF ZoltEmapSurface::unproject(double screenX, double screenY) const
{
    EmapVec3 origin, dir;
    if (!sizeUsable() || !clickRay(screenX, screenY, origin, dir))
        return {-1.0, -1.0};
    if (std::fabs(dir[1]) < 0.000001f || origin[1] < 0.0f)
        return {-1.0, -1.0};
    const float t = -origin[1] / dir[1];
    if (t < 0.0f)
        return {-1.0, -1.0};
    const float hx = origin[0] + t * dir[0];
    const float hz = origin[2] + t * dir[2];
    return {hx / m_mapWidth + 0.5, hz / m_mapHeight + 0.5};
}

double ZoltEmapSurface::getDepthScale(double baseX, double baseY) const
{
    if (m_mapWidth <= 0.0 || m_mapHeight <= 0.0)
        return 1.0;
    const EmapVec3 eye = eyePosition(*m_camera);
    const double dx = eye[0] - (baseX - 0.5) * m_mapWidth;
    const double dy = eye[1];
    const double dz = eye[2] - (baseY - 0.5) * m_mapHeight;
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    return d < 0.01 ? 1.0 : m_camera->distance / d;
}

QString ZoltEmapSurface::pickIcon(double screenX, double screenY) const
{
    if (m_mapWidth <= 0.0 || m_mapHeight <= 0.0 || m_icons.isEmpty())
        return {};
    EmapVec3 origin, dir;
    if (!clickRay(screenX, screenY, origin, dir))
        return {};
    constexpr float kHalf = 0.08f;
    QString best;
    bool found = false;
    float bestT = FLT_MAX;
    for (const EmapIconState& icon : m_icons) {
        const EmapVec3 centre{float((icon.baseX - 0.5) * m_mapWidth), 0.03f, float((icon.baseY - 0.5) * m_mapHeight)};
        float tNear = 0.0f;
        float tFar = FLT_MAX;
        bool hit = true;
        for (int axis = 0; axis < 3 && hit; ++axis) {
            const float lo = centre[axis] - kHalf;
            const float hi = centre[axis] + kHalf;
            if (std::fabs(dir[axis]) < 0.00000001f) {
                hit = origin[axis] >= lo && origin[axis] <= hi;
                continue;
            }
            float t1 = (lo - origin[axis]) / dir[axis];
            float t2 = (hi - origin[axis]) / dir[axis];
            if (t1 > t2)
                std::swap(t1, t2);
            tNear = std::max(tNear, t1);
            tFar = std::min(tFar, t2);
            hit = tNear <= tFar;
        }
        // Strictly nearer only: on a tie the lower id, visited first, stays.
        if (hit && (!found || tNear < bestT)) {
            best = icon.id;
            bestT = tNear;
            found = true;
        }
    }
    return best;
}

void ZoltEmapSurface::rotateView(double dx, double dy)
{
    m_camera->yaw += float(dx * 0.3);
    m_camera->pitch = std::clamp(m_camera->pitch + float(dy * 0.3), EmapOrbitCamera::kMinPitch, EmapOrbitCamera::kMaxPitch);
    emit viewChanged();
    update();
}

void ZoltEmapSurface::zoomView(double factor)
{
    m_camera->distance =
        std::clamp(float(m_camera->distance * factor), EmapOrbitCamera::kMinDistance, EmapOrbitCamera::kMaxDistance);
    emit viewChanged();
    update();
}

void ZoltEmapSurface::panView(double dx, double dy)
{
    const double side = std::min(width(), height());
    // A zero-sized item has no pixel scale: the camera stays put.
    if (side > 0.0) {
        const float k = float(0.4 * m_camera->distance / side);
        const EmapMat4 view = viewMatrix(*m_camera);
        for (int c = 0; c < 3; ++c)
            m_camera->target[c] += view[c * 4 + 0] * float(-dx) * k + view[c * 4 + 1] * float(dy) * k;
    }
    emit viewChanged();
    update();
}

void ZoltEmapSurface::resetView()
{
    m_camera->yaw = 0.0f;
    m_camera->pitch = 45.0f;
    m_camera->target = {0.0f, 0.0f, 0.0f};
    m_camera->distance = defaultDistance(float(m_mapWidth), float(m_mapHeight), m_camera->fieldOfView);
    emit viewChanged();
    update();
}

void ZoltEmapSurface::syncIcon(const QString& id, double baseX, double baseY, double rotation, bool highlight,
                               bool alarm, const QString& modelKey, const QString& eventModelKey)
{
    EmapIconState icon;
    icon.id = id;
    icon.baseX = float(baseX);
    icon.baseY = float(baseY);
    icon.rotation = float(rotation);
    icon.highlight = highlight;
    icon.alarm = alarm;
    icon.modelKey = modelKey;
    icon.eventModelKey = eventModelKey;
    m_icons.insert(id, icon);
    m_iconsDirty = true;
    update();
}

void ZoltEmapSurface::removeIcon(const QString& id)
{
    if (m_icons.remove(id) == 0)
        return;
    m_iconsDirty = true;
    update();
}

void ZoltEmapSurface::clearIcons()
{
    if (m_icons.isEmpty())
        return;
    m_icons.clear();
    m_iconsDirty = true;
    update();
}

void ZoltEmapSurface::syncAiZones(const QVariantList& zones)
{
    m_zones.clear();
    for (const QVariant& z : zones) {
        const QVariantMap map = z.toMap();
        if (map.isEmpty())
            continue;
        EmapZone zone;
        zone.id = map.value(QStringLiteral("id")).toString();
        zone.isArea = map.value(QStringLiteral("isArea")).toBool();
        const QString name = map.value(QStringLiteral("lineColor")).toString();
        if (name.isEmpty()) {
            zone.colour = zone.isArea ? std::array<float, 4>{0.0f, 0.647f, 1.0f, 1.0f}
                                      : std::array<float, 4>{1.0f, 0.651f, 0.0f, 1.0f};
        } else {
            const QColor c(name);
            zone.colour = {float(c.redF()), float(c.greenF()), float(c.blueF()), 1.0f};
        }
        for (const QVariant& p : map.value(QStringLiteral("pos")).toList()) {
            QPointF point;
            if (zonePoint(p, point))
                zone.points.append(point);
        }
        if (zone.points.size() >= (zone.isArea ? 3 : 2))
            m_zones.append(zone);
    }
    m_zonesDirty = true;
    update();
}

void ZoltEmapSurface::clearAiZones()
{
    if (m_zones.isEmpty())
        return;
    m_zones.clear();
    m_zonesDirty = true;
    update();
}

void ZoltEmapSurface::syncHumanMarkers(const QVariantList& markers)
{
    m_markers.clear();
    for (const QVariant& v : markers) {
        const QVariantMap map = v.toMap();
        if (map.isEmpty())
            continue;
        EmapMarker m;
        m.x = map.value(QStringLiteral("baseX")).toFloat();
        m.y = map.value(QStringLiteral("baseY")).toFloat();
        m.opacity = map.value(QStringLiteral("opacity"), 1.0).toFloat();
        m_markers.append(m);
    }
    m_markersDirty = true;
    update();
}

void ZoltEmapSurface::clearHumanMarkers()
{
    if (m_markers.isEmpty())
        return;
    m_markers.clear();
    m_markersDirty = true;
    update();
}

QVariantList ZoltEmapSurface::humanMarkerList() const
{
    QVariantList out;
    out.reserve(m_markers.size());
    for (const EmapMarker& m : m_markers)
        out.append(QVariantMap{{QStringLiteral("baseX"), double(m.x)},
                               {QStringLiteral("baseY"), double(m.y)},
                               {QStringLiteral("opacity"), double(m.opacity)}});
    return out;
}

void ZoltEmapSurface::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickFramebufferObject::geometryChange(newGeometry, oldGeometry);
    update();
}

QSGNode* ZoltEmapSurface::updatePaintNode(QSGNode* node, UpdatePaintNodeData* data)
{
    // Without OpenGL (the software scene graph) no framebuffer renderer can
    // exist: the first frame request reports the failure, and QML stays 2-D.
    QQuickWindow* w = window();
    if (w && w->rendererInterface() && w->rendererInterface()->graphicsApi() != QSGRendererInterface::OpenGL) {
        reportRenderInitFailed();
        delete node;
        return nullptr;
    }
    return QQuickFramebufferObject::updatePaintNode(node, data);
}

void ZoltEmapSurface::reportRenderInitFailed()
{
    if (m_renderInitFailed)
        return;
    m_renderInitFailed = true;
    QMetaObject::invokeMethod(this, "renderInitFailedChanged", Qt::QueuedConnection);
}
