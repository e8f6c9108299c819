#include "listmodeltypes.h"

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= m_items.size() || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column);
}

int TreeModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant TreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const QVariant& item = m_items.at(index.row());
    if (role == ItemRole)
        return item;
    if (role == Qt::DisplayRole) {
        if (QObject* o = item.value<QObject*>())
            return o->property("channelName").isValid() ? o->property("channelName") : QVariant(o->objectName());
        return item;
    }
    return {};
}

QHash<int, QByteArray> TreeModel::roleNames() const
{
    return {{Qt::DisplayRole, "display"}, {ItemRole, "itemData"}};
}

bool TreeModel::insertRow(int row, const QVariant& item, const QModelIndex& parent)
{
    if (parent.isValid())
        return false;
    row = qBound(0, row, int(m_items.size()));
    beginInsertRows({}, row, row);
    m_items.insert(row, item);
    endInsertRows();
    return true;
}

bool TreeModel::removeRowByData(const QVariant& item)
{
    const int row = int(m_items.indexOf(item));
    if (row < 0)
        return false;
    beginRemoveRows({}, row, row);
    m_items.removeAt(row);
    endRemoveRows();
    return true;
}

QVariant TreeModel::itemAt(int row) const
{
    return row >= 0 && row < m_items.size() ? m_items.at(row) : QVariant();
}

void TreeModel::clear()
{
    if (m_items.isEmpty())
        return;
    beginResetModel();
    m_items.clear();
    endResetModel();
}
