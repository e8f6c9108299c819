/*
 * Keeps a list of the guids whose log entries pass the filters, and beside it a hash from guid to
 * row. A filter change rebuilds the whole list, while the service's signals add, move or remove
 * single rows, with new and repeated entries going to the front. The hash is brought up to date
 * before the views are told that a change is over, so the two agree whenever a view asks. Nothing
 * is listed until componentComplete has looked up the service and connected its signals.
 */
#include "dataservice/liveeventfiltermodel.h"

#include "dataservice/zoltdataservice.h"
#include "serverobjects/qarduneventlog.h"

LiveEventFilterProxyModel::LiveEventFilterProxyModel(QObject* parent) : QAbstractListModel(parent) {}

int LiveEventFilterProxyModel::rowCount(const QModelIndex& parent) const
{
    // In a flat list only the invisible root has rows; an entry has no children.
    return parent.isValid() ? 0 : int(m_filteredGuids.size());
}

QVariant LiveEventFilterProxyModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_filteredGuids.size())
        return {};
    const QString& guid = m_filteredGuids.at(index.row());
    if (role == GuidRole)
        return guid;
    if (role == EventLogPtrRole && m_dataService)
        return QVariant::fromValue(static_cast<QObject*>(logByGuid(guid)));
    return {};
}

QHash<int, QByteArray> LiveEventFilterProxyModel::roleNames() const
{
    return {{GuidRole, "guid"}, {EventLogPtrRole, "eventLogPtr"}};
}

QArdunEventLog* LiveEventFilterProxyModel::logByGuid(const QString& guid) const
{
    // The QPointer turns null when the service is destroyed, so a late read gets null instead of a
    // dangling pointer.
    return m_dataService ? m_dataService->getLogByGuid(guid) : nullptr;
}

// The camera restriction comes first and can only reject. After it, an empty type filter accepts
// everything, but a filter with entries rejects any type it does not list.
bool LiveEventFilterProxyModel::acceptsLog(const QArdunEventLog* log) const
{
    if (!log)
        return false;
    const QString channel = log->channelID();
    if (m_channelFilterEnabled && !m_channelIDs.contains(channel))
        return false;
    if (m_parsedFilter.isEmpty())
        return true;
    // The full code as a signed 32-bit number first, then its upper half as
    // a signed 16-bit number: "20010001" or "2005".
    auto category = m_parsedFilter.constFind(QString::number(qint32(log->id()), 16));
    // The more specific entry wins: for id 0x20010001 the key "20010001" is tried first, and
    // "2001" only when that is absent.
    if (category == m_parsedFilter.cend())
        category = m_parsedFilter.constFind(QString::number(qint16(quint32(log->id()) >> 16), 16));
    if (category == m_parsedFilter.cend())
        return false;
    // An "all" entry decides for every camera, so camera entries beside it are not consulted.
    if (category->hasAll)
        return category->allDisplay;
    // A camera that the entry does not name is hidden.
    return category->channelDisplay.value(channel, false);
}

// Flattens the nested configuration into the lookup that acceptsLog uses. The outer key is a type
// code, the inner one "all" or a camera id, and the value a map with "display": {"2005": {"all":
// {"display": true}}} shows events whose upper half is 0x2005, unless their full code has its own
// entry. A missing "display" counts as false.
void LiveEventFilterProxyModel::parseFilterConfig()
{
    m_parsedFilter.clear();
    for (auto type = m_filterConfig.cbegin(); type != m_filterConfig.cend(); ++type) {
        const QVariantMap entries = type.value().toMap();
        CategoryFilter f;
        for (auto e = entries.cbegin(); e != entries.cend(); ++e) {
            const bool display = e.value().toMap().value(QStringLiteral("display"), false).toBool();
            if (e.key() == QLatin1String("all")) {
                f.hasAll = true;
                f.allDisplay = display;
            } else {
                f.channelDisplay.insert(e.key(), display);
            }
        }
        m_parsedFilter.insert(type.key(), f);
    }
}

void LiveEventFilterProxyModel::rebuildRowIndex()
{
    // Inserting, moving or removing a row shifts the numbers of others, so the hash is made anew
    // in one pass over the list.
    QHash<QString, int> index;
    index.reserve(m_filteredGuids.size());
    for (int i = 0; i < m_filteredGuids.size(); ++i)
        index.insert(m_filteredGuids.at(i), i);
    m_guidToRow = std::move(index);
}

void LiveEventFilterProxyModel::fullRebuild()
{
    beginResetModel();
    m_filteredGuids.clear();
    m_guidToRow.clear();
    if (m_dataService) {
        for (QArdunEventLog* log : m_dataService->logList())
            if (log && acceptsLog(log))
                m_filteredGuids.append(log->guid());
        rebuildRowIndex();
    }
    endResetModel();
    emit countChanged();
    emit filterApplied();
}

void LiveEventFilterProxyModel::setFilterConfig(const QVariantMap& config)
{
    if (config == m_filterConfig)
        return;
    m_filterConfig = config;
    parseFilterConfig();
    emit filterConfigChanged();
    // Before componentComplete the value is only stored; the rebuild there takes in all filters
    // set so far.
    if (m_componentDone)
        fullRebuild();
}

void LiveEventFilterProxyModel::setChannelFilter(bool enabled, const QStringList& channelIDs)
{
    // Compared as sets, so another order or a duplicate id does not cause a rebuild.
    const QSet<QString> ids(channelIDs.cbegin(), channelIDs.cend());
    if (enabled == m_channelFilterEnabled && ids == m_channelIDs)
        return;
    m_channelFilterEnabled = enabled;
    m_channelIDs = ids;
    if (m_componentDone)
        fullRebuild();
}

QObject* LiveEventFilterProxyModel::getEventAt(int row) const
{
    if (!m_dataService || row < 0 || row >= m_filteredGuids.size())
        return nullptr;
    return logByGuid(m_filteredGuids.at(row));
}

void LiveEventFilterProxyModel::componentComplete()
{
    m_componentDone = true;
    // Looked up only here: if there is no service yet, the model stays empty.
    m_dataService = ZoltDataService::instance();
    if (m_dataService) {
        connect(m_dataService, &ZoltDataService::logAdded, this, &LiveEventFilterProxyModel::onLogAdded);
        connect(m_dataService, &ZoltDataService::logRepeated, this, &LiveEventFilterProxyModel::onLogRepeated);
        connect(m_dataService, &ZoltDataService::logOverwrited, this, &LiveEventFilterProxyModel::onLogOverwrited);
        connect(m_dataService, &ZoltDataService::logCleared, this, &LiveEventFilterProxyModel::onLogCleared);
    }
    fullRebuild();
}

void LiveEventFilterProxyModel::onLogAdded(const QString& guid, bool)
{
    if (!m_dataService || !acceptsLog(logByGuid(guid)))
        return;
    beginInsertRows({}, 0, 0);
    m_filteredGuids.prepend(guid);
    rebuildRowIndex();
    endInsertRows();
    emit countChanged();
}

void LiveEventFilterProxyModel::onLogRepeated(const QString& guid, bool)
{
    if (!m_dataService || !acceptsLog(logByGuid(guid)))
        return;
    const int row = m_guidToRow.value(guid, -1);
    if (row < 0)
        return;
    // beginMoveRows refuses to move a row onto its own place, so an entry already in front is
    // reported as changed. The empty role list means that all roles may have changed.
    if (row == 0) {
        emit dataChanged(index(0), index(0), {});
        return;
    }
    // The last argument is the row to insert before, counted before the move. With A, B, C and C
    // repeated, row 2 goes before row 0 and gives C, A, B.
    beginMoveRows({}, row, row, {}, 0);
    m_filteredGuids.move(row, 0);
    rebuildRowIndex();
    endMoveRows();
}

void LiveEventFilterProxyModel::onLogOverwrited(const QString& guid, bool)
{
    // The row is found by guid alone, without needing the entry itself or the filters.
    const int row = m_guidToRow.value(guid, -1);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    m_filteredGuids.removeAt(row);
    rebuildRowIndex();
    endRemoveRows();
    emit countChanged();
}

void LiveEventFilterProxyModel::onLogCleared()
{
    beginResetModel();
    m_filteredGuids.clear();
    m_guidToRow.clear();
    endResetModel();
    emit countChanged();
}
