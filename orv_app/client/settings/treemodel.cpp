/*
 * Keeps a tree of TreeItem nodes and shows it through the QAbstractItemModel interface. An index
 * carries its node in the internal pointer, and an invalid index stands for the root, whose values
 * double as the horizontal header and whose column count is the model's. Row insertions and
 * removals check their range, open the begin/end notification, let TreeItem do the change and emit
 * rootRowCountChanged when the top level was touched. Column changes and moves go out as resets,
 * so persistent indexes do not survive them.
 */
#include "settings/treemodel.h"

namespace {
QObject* objectOf(const QVariant& value)
{
    return value.canConvert<QObject*>() ? value.value<QObject*>() : nullptr;
}
} // namespace

TreeItem::TreeItem(const QVector<QVariant>& data, TreeItem* parent) : m_itemData(data), m_parent(parent)
{
    // The guards run parallel to the values, one per column and null for anything that is no
    // object. Code that adds, removes or replaces a value has to do the same to its guard.
    m_objectGuards.reserve(data.size());
    for (const QVariant& v : data)
        m_objectGuards.append(QPointer<QObject>(objectOf(v)));
}

// A node owns its children, so deleting one frees the whole branch below it; the QObjects in the
// columns are left alone.
TreeItem::~TreeItem()
{
    qDeleteAll(m_children);
}

QVariant TreeItem::data(int column) const
{
    if (column < 0 || column >= m_itemData.size())
        return {};
    const QVariant& v = m_itemData.at(column);
    if (objectOf(v))
        return m_objectGuards.at(column) ? v : QVariant();
    return v;
}

bool TreeItem::setData(int column, const QVariant& value)
{
    if (column < 0 || column >= m_itemData.size())
        return false;
    m_itemData[column] = value;
    m_objectGuards[column] = objectOf(value);
    return true;
}

// The value goes to column 0 and the other columns start invalid. At least one column is required
// because data[0] is written without a further check.
bool TreeItem::insertChild(int position, const QVariant& value, int columns)
{
    if (position < 0 || position > m_children.size() || columns <= 0)
        return false;
    QVector<QVariant> data(columns);
    data[0] = value;
    m_children.insert(position, new TreeItem(data, this));
    return true;
}

// Takes ownership of the item but does not check the position or detach the item from an earlier
// parent. Use takeChild first, or two nodes would delete it.
void TreeItem::insertChildItem(int position, TreeItem* item)
{
    item->m_parent = this;
    m_children.insert(position, item);
}

bool TreeItem::insertColumns(int position, int columns)
{
    if (position < 0 || position > m_itemData.size())
        return false;
    for (int c = 0; c < columns; ++c) {
        m_itemData.insert(position, QVariant());
        m_objectGuards.insert(position, QPointer<QObject>());
    }
    // The whole branch follows, which keeps all rows as wide as the root. The children's results
    // are not looked at.
    for (TreeItem* child : std::as_const(m_children))
        child->insertColumns(position, columns);
    return true;
}

bool TreeItem::removeColumns(int position, int columns)
{
    if (position < 0 || position + columns > m_itemData.size())
        return false;
    m_itemData.remove(position, columns);
    m_objectGuards.remove(position, columns);
    for (TreeItem* child : std::as_const(m_children))
        child->removeColumns(position, columns);
    return true;
}

// Ownership passes to the caller, who must insert the item elsewhere or delete it.
TreeItem* TreeItem::takeChild(int row)
{
    if (row < 0 || row >= m_children.size())
        return nullptr;
    TreeItem* item = m_children.takeAt(row);
    item->m_parent = nullptr;
    return item;
}

void TreeItem::deleteChildren()
{
    qDeleteAll(m_children);
    m_children.clear();
}

// Found by a linear search among the siblings, so the cost grows with their number;
// TreeModel::parent pays it for rows below the top level. A node without a parent reports 0.
int TreeItem::row() const
{
    if (!m_parent)
        return 0;
    return int(m_parent->m_children.indexOf(const_cast<TreeItem*>(this)));
}

// With no columns in the root, insertRow refuses values until insertColumns has added one.
TreeModel::TreeModel(QObject* parent) : QAbstractItemModel(parent), m_rootItem(new TreeItem({})) {}

TreeModel::TreeModel(const QStringList& headers, QObject* parent) : QAbstractItemModel(parent)
{
    QVector<QVariant> header;
    for (const QString& h : headers)
        header << h;
    m_rootItem = new TreeItem(header);
}

TreeModel::~TreeModel()
{
    delete m_rootItem;
}

// Falls back to the root for an invalid index, which is how the default parent argument comes to
// mean the top level. It does not return null, so callers use the result unchecked.
TreeItem* TreeModel::itemFor(const QModelIndex& index) const
{
    if (index.isValid()) {
        if (auto* item = static_cast<TreeItem*>(index.internalPointer()))
            return item;
    }
    return m_rootItem;
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const
{
    // Children hang under column 0 alone, the usual convention for tree models; parent() hands out
    // column 0 to match.
    if (parent.isValid() && parent.column() != 0)
        return {};
    TreeItem* parentItem = itemFor(parent);
    if (row < 0 || row >= parentItem->childCount())
        return {};
    return createIndex(row, column, parentItem->child(row));
}

QModelIndex TreeModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    TreeItem* parentItem = itemFor(index)->parentItem();
    // The root has no index of its own, so top-level rows report an invalid parent.
    if (!parentItem || parentItem == m_rootItem)
        return {};
    return createIndex(parentItem->row(), 0, parentItem);
}

int TreeModel::rowCount(const QModelIndex& parent) const
{
    return itemFor(parent)->childCount();
}

int TreeModel::columnCount(const QModelIndex&) const
{
    return m_rootItem->columnCount();
}

QVariant TreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return itemFor(index)->data(index.column());
}

bool TreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole)
        return false;
    // An invalid index resolves to the root, but its column of -1 makes the store fail, so a
    // header value cannot be overwritten this way.
    if (!itemFor(index)->setData(index.column(), value))
        return false;
    // The empty role list means that any role may have changed; display and edit share one value.
    emit dataChanged(index, index, {});
    return true;
}

QVariant TreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_rootItem->data(section);
    return {};
}

bool TreeModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    if (role != Qt::EditRole || orientation != Qt::Horizontal)
        return false;
    if (!m_rootItem->setData(section, value))
        return false;
    emit headerDataChanged(orientation, section, section);
    return true;
}

bool TreeModel::insertRows(int position, int rows, const QModelIndex& parent)
{
    TreeItem* parentItem = itemFor(parent);
    // Checked before beginInsertRows, because an announced insertion has to take place.
    if (position < 0 || position > parentItem->childCount() || rows <= 0)
        return false;
    beginInsertRows(parent, position, position + rows - 1);
    for (int r = 0; r < rows; ++r)
        parentItem->insertChildItem(position, new TreeItem(QVector<QVariant>(m_rootItem->columnCount())));
    endInsertRows();
    if (parentItem == m_rootItem)
        emit rootRowCountChanged();
    return true;
}

bool TreeModel::insertRow(int position, const QVariant& value, const QModelIndex& parent)
{
    TreeItem* parentItem = itemFor(parent);
    const int columns = m_rootItem->columnCount();
    // Repeats the conditions of insertChild, whose result is ignored below: once the insertion is
    // announced it must not be refused.
    if (position < 0 || position > parentItem->childCount() || columns <= 0)
        return false;
    beginInsertRows(parent, position, position);
    parentItem->insertChild(position, value, columns);
    endInsertRows();
    if (parentItem == m_rootItem)
        emit rootRowCountChanged();
    return true;
}

bool TreeModel::insertColumns(int position, int columns, const QModelIndex&)
{
    // Columns belong to the whole tree, so the parent argument is ignored. The reset is sent even
    // when the position is refused.
    beginResetModel();
    const bool ok = m_rootItem->insertColumns(position, columns);
    endResetModel();
    return ok;
}

bool TreeModel::removeRows(int position, int rows, const QModelIndex& parent)
{
    TreeItem* parentItem = itemFor(parent);
    if (position < 0 || rows <= 0 || position + rows > parentItem->childCount())
        return false;
    beginRemoveRows(parent, position, position + rows - 1);
    // Later rows move up after each removal, so the same position is taken again: position 2 with
    // 3 rows removes the former rows 2, 3 and 4.
    for (int r = 0; r < rows; ++r)
        delete parentItem->takeChild(position);
    endRemoveRows();
    if (parentItem == m_rootItem)
        emit rootRowCountChanged();
    return true;
}

bool TreeModel::removeColumns(int position, int columns, const QModelIndex&)
{
    beginResetModel();
    const bool ok = m_rootItem->removeColumns(position, columns);
    // The reset is closed first because removeRows below sends its own notification.
    endResetModel();
    // Rows without any column cannot be shown.
    if (m_rootItem->columnCount() == 0 && m_rootItem->childCount() > 0)
        removeRows(0, m_rootItem->childCount(), {});
    return ok;
}

void TreeModel::removeAllRows(const QModelIndex& parent)
{
    if (m_rootItem->childCount() < 1)
        return;
    // Sent while the old rows can still be read, so listeners can let go of them before they are
    // deleted.
    emit aboutToReset();
    TreeItem* parentItem = itemFor(parent);
    beginResetModel();
    parentItem->deleteChildren();
    endResetModel();
    if (parentItem == m_rootItem)
        emit rootRowCountChanged();
}

bool TreeModel::removeRowByData(const QVariant& value)
{
    // The first match ends the search, so the row shift after the removal does not matter. A row
    // whose object is already destroyed reads as invalid and no longer matches its old pointer.
    for (int row = 0; row < m_rootItem->childCount(); ++row) {
        if (m_rootItem->child(row)->data(0) == value)
            return removeRows(row, 1, {});
    }
    return false;
}

QVariant TreeModel::itemAt(int row) const
{
    const TreeItem* item = m_rootItem->child(row);
    return item ? item->data(0) : QVariant();
}

bool TreeModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                         const QModelIndex& destinationParent, int destinationChild)
{
    TreeItem* source = itemFor(sourceParent);
    TreeItem* destination = itemFor(destinationParent);
    // Onto itself: nothing to do and nothing to announce.
    if (source == destination && sourceRow <= destinationChild && destinationChild <= sourceRow + count)
        return false;
    // From here on a reset and orderChanged are sent even if the move turns out to be refused; the
    // return value tells the two apart.
    beginResetModel();
    const bool valid = sourceRow >= 0 && count > 0 && sourceRow + count <= source->childCount() &&
                       destinationChild >= 0 && destinationChild <= destination->childCount();
    if (valid) {
        // A destination inside the moved rows' own subtree would detach them from the tree.
        for (const TreeItem* p = destination; p; p = p->parentItem()) {
            for (int k = 0; k < count; ++k) {
                if (p == source->child(sourceRow + k)) {
                    // The reset is already open, so this early return has to close it as well.
                    endResetModel();
                    emit orderChanged();
                    return false;
                }
            }
        }
        // destinationChild counts rows as they were before the removal. Moving the first row of A
        // B C D before row 3 turns 3 into 2 and gives B C A D.
        if (source == destination && sourceRow < destinationChild)
            destinationChild -= count;
        for (int k = 0; k < count; ++k)
            destination->insertChildItem(destinationChild + k, source->takeChild(sourceRow));
    }
    endResetModel();
    emit orderChanged();
    return valid;
}

Qt::ItemFlags TreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return QAbstractItemModel::flags(index) | Qt::ItemIsEditable;
}

QVariant TreeModel::data(int row, int role, const QModelIndex& parent) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    return itemFor(index(row, 0, parent))->data(0);
}

bool TreeModel::moveRow(const QModelIndex& srcParent, int srcRow, const QModelIndex& dstParent, int dstRow,
                        bool insertAfter)
{
    // Placing row 0 after row 2 passes 3, which moveRows corrects to 2. Placing row 1 after row 0
    // passes 1, its own place, and returns false.
    return moveRows(srcParent, srcRow, 1, dstParent, insertAfter ? dstRow + 1 : dstRow);
}

bool TreeModel::isExpanded(int row, const QModelIndex& parent) const
{
    return itemFor(index(row, 0, parent))->isExpanded();
}

void TreeModel::setExpanded(bool expanded, int row, const QModelIndex& parent)
{
    // No signal is sent, so whoever shows the state has to read it again. A row that does not
    // exist sets the root's flag.
    itemFor(index(row, 0, parent))->setExpanded(expanded);
}

int TreeModel::rootRowCount() const
{
    return m_rootItem->childCount();
}
