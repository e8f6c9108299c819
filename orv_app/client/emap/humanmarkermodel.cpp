#include "humanmarkermodel.h"

#include <QElapsedTimer>
#include <QVariantMap>

namespace {

qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

} // namespace

HumanMarkerModel::HumanMarkerModel(QObject* parent) : HumanMarkerModel(&monotonicMs, parent) {}

HumanMarkerModel::HumanMarkerModel(std::function<qint64()> clock, QObject* parent)
    : QAbstractListModel(parent), m_clock(std::move(clock))
{
    m_cleanupTimer.setInterval(kCleanupIntervalMs);
    connect(&m_cleanupTimer, &QTimer::timeout, this, &HumanMarkerModel::cleanup);
    m_cleanupTimer.start();
}

int HumanMarkerModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_markers.size());
}

double HumanMarkerModel::opacity(const Marker& m) const
{
    const qint64 a = age(m);
    return a < m_markerLifetimeMs ? 1.0 - double(a) / double(m_markerLifetimeMs) : 0.0;
}

QVariant HumanMarkerModel::data(const QModelIndex& index, int role) const
{
    if (index.row() < 0 || index.column() < 0 || !index.model() || index.row() >= m_markers.size())
        return {};
    const Marker& m = m_markers.at(index.row());
    switch (role) {
    case MapXRole:
        return m.mapX;
    case MapYRole:
        return m.mapY;
    case ChannelIDRole:
        return m.channelID;
    case TimestampRole:
        return m.timestamp;
    case ConfidenceRole:
        return m.confidence;
    case OpacityRole:
        return opacity(m);
    case MarkerIdRole:
        return m.markerId;
    case MarkerTypeRole:
        return m.markerType;
    case ObjIDRole:
        return m.objID;
    case NameRole:
        return m.name;
    default:
        return {};
    }
}

QHash<int, QByteArray> HumanMarkerModel::roleNames() const
{
    return {{MapXRole, "mapX"},         {MapYRole, "mapY"},         {ChannelIDRole, "channelID"},
            {TimestampRole, "timestamp"}, {ConfidenceRole, "confidence"}, {OpacityRole, "opacity"},
            {MarkerIdRole, "markerId"}, {MarkerTypeRole, "markerType"}, {ObjIDRole, "objID"},
            {NameRole, "name"}};
}

void HumanMarkerModel::setEmapId(const QString& id)
{
    if (id == m_emapId)
        return;
    m_emapId = id;
    clearAll();
    emit emapIdChanged();
}

void HumanMarkerModel::setMarkerLifetimeMs(int ms)
{
    if (ms == m_markerLifetimeMs)
        return;
    m_markerLifetimeMs = std::max(ms, kMinLifetimeMs);
    emit markerLifetimeMsChanged();
}

bool HumanMarkerModel::matches(const Marker& m, QPointF p)
{
    const double dx = m.mapX - p.x();
    const double dy = m.mapY - p.y();
    return dx * dx + dy * dy <= 0.0025;
}

void HumanMarkerModel::refresh(int row, QPointF p, double timestamp, double confidence)
{
    Marker& m = m_markers[row];
    m.mapX = p.x();
    m.mapY = p.y();
    m.timestamp = timestamp;
    m.confidence = confidence;
    m.updatedAt = m_clock();
}

HumanMarkerModel::Marker HumanMarkerModel::newMarker(QPointF p, const QString& channelID, double timestamp,
                                                     double confidence, int type)
{
    Marker m;
    m.mapX = p.x();
    m.mapY = p.y();
    m.channelID = channelID;
    m.timestamp = timestamp;
    m.confidence = confidence;
    m.markerType = type;
    return m;
}

void HumanMarkerModel::append(Marker marker)
{
    if (m_markers.size() >= kMaxMarkers) {
        beginRemoveRows({}, 0, 0);
        m_markers.removeFirst();
        endRemoveRows();
    }
    marker.markerId = QString::number(m_nextMarkerNumber++);
    marker.updatedAt = m_clock();
    const int row = int(m_markers.size());
    beginInsertRows({}, row, row);
    m_markers.append(marker);
    endInsertRows();
    emit countChanged();
}

void HumanMarkerModel::addMarker(QPointF mapPoint, const QString& channelID, double timestamp, double confidence)
{
    for (int i = 0; i < m_markers.size(); ++i) {
        if (m_markers[i].channelID == channelID && matches(m_markers[i], mapPoint)) {
            refresh(i, mapPoint, timestamp, confidence);
            emit dataChanged(index(i), index(i));
            return;
        }
    }
    append(newMarker(mapPoint, channelID, timestamp, confidence, HumanMarker));
}

void HumanMarkerModel::addFaceMarker(QPointF mapPoint, const QString& channelID, double timestamp, double confidence,
                                     const QString& objID, const QString& name)
{
    auto update = [&](int i, bool setObj) {
        refresh(i, mapPoint, timestamp, confidence);
        if (setObj)
            m_markers[i].objID = objID;
        if (!name.isEmpty())
            m_markers[i].name = name;
        emit dataChanged(index(i), index(i));
    };
    if (!objID.isEmpty())
        for (int i = 0; i < m_markers.size(); ++i)
            if (m_markers[i].channelID == channelID && m_markers[i].objID == objID) {
                update(i, false);
                return;
            }
    for (int i = 0; i < m_markers.size(); ++i)
        if (m_markers[i].channelID == channelID && m_markers[i].markerType == FaceMarker &&
            matches(m_markers[i], mapPoint)) {
            update(i, true);
            return;
        }
    Marker m = newMarker(mapPoint, channelID, timestamp, confidence, FaceMarker);
    m.objID = objID;
    m.name = name;
    append(m);
}

void HumanMarkerModel::cleanup()
{
    if (m_markers.isEmpty())
        return;
    bool removed = false;
    for (int i = int(m_markers.size()) - 1; i >= 0; --i) {
        if (age(m_markers[i]) >= m_markerLifetimeMs) {
            beginRemoveRows({}, i, i);
            m_markers.removeAt(i);
            endRemoveRows();
            removed = true;
        }
    }
    if (removed)
        emit countChanged();
    if (!m_markers.isEmpty())
        emit dataChanged(index(0), index(int(m_markers.size()) - 1), {OpacityRole});
}

void HumanMarkerModel::clearAll()
{
    if (m_markers.isEmpty())
        return;
    beginResetModel();
    m_markers.clear();
    endResetModel();
    emit countChanged();
}

QVariantList HumanMarkerModel::toVariantList() const
{
    QVariantList out;
    out.reserve(m_markers.size());
    for (const Marker& m : m_markers)
        out.append(QVariantMap{{"baseX", m.mapX}, {"baseY", m.mapY}, {"opacity", opacity(m)}, {"markerType", m.markerType}});
    return out;
}
