#pragma once
// TreeModel: the client's general item model, a tree of rows holding one
// value per column. In every use column 0 holds a pointer to a QObject that
// lives elsewhere (a channel, a view, an e-map, a task), so the model is a
// tree of object references that QML reads as `model.display`.
//
// Each QObject value is guarded by a weak reference taken when it is stored:
// once the object is destroyed its column reads as an invalid QVariant, so a
// row may outlive its object (owners delete the object first and remove the
// row later) and QML sees `undefined`, never a dangling pointer. The model
// never owns the objects. GUI thread only.

#include <QAbstractItemModel>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QVector>

class TreeItem {
public:
    explicit TreeItem(const QVector<QVariant>& data, TreeItem* parent = nullptr);
    ~TreeItem();
    TreeItem(const TreeItem&) = delete;
    TreeItem& operator=(const TreeItem&) = delete;

    TreeItem* child(int row) const { return row >= 0 && row < m_children.size() ? m_children.at(row) : nullptr; }
    int childCount() const { return int(m_children.size()); }
    int columnCount() const { return int(m_itemData.size()); }
    // The stored value, or invalid when it is an object that is gone.
    QVariant data(int column) const;
    bool setData(int column, const QVariant& value);
    bool insertChild(int position, const QVariant& value, int columns);
    void insertChildItem(int position, TreeItem* item);
    bool insertColumns(int position, int columns);
    bool removeColumns(int position, int columns);
    TreeItem* takeChild(int row);
    void deleteChildren();
    TreeItem* parentItem() const { return m_parent; }
    void setParentItem(TreeItem* parent) { m_parent = parent; }
    int row() const;
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool on) { m_expanded = on; }

private:
    QVector<QVariant> m_itemData;
    QVector<QPointer<QObject>> m_objectGuards;
    QVector<TreeItem*> m_children;
    TreeItem* m_parent = nullptr;
    bool m_expanded = false;
};

class TreeModel : public QAbstractItemModel {
    Q_OBJECT
    Q_PROPERTY(int rootRowCount READ rootRowCount NOTIFY rootRowCountChanged)
public:
    // A root without columns (QML's ZoltTreeModel).
    explicit TreeModel(QObject* parent = nullptr);
    // One column per header, in order.
    TreeModel(const QStringList& headers, QObject* parent);
    ~TreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    Q_INVOKABLE int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    bool insertRows(int position, int rows, const QModelIndex& parent = {}) override;
    bool insertColumns(int position, int columns, const QModelIndex& parent = {}) override;
    bool removeRows(int position, int rows, const QModelIndex& parent = {}) override;
    bool removeColumns(int position, int columns, const QModelIndex& parent = {}) override;
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count, const QModelIndex& destinationParent,
                  int destinationChild) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // One row whose column 0 holds `value`.
    bool insertRow(int position, const QVariant& value, const QModelIndex& parent = {});
    // Every child of `parent` goes, as one reset.
    void removeAllRows(const QModelIndex& parent = {});
    void clear() { removeAllRows(); }
    // Removes the first top-level row whose column 0 equals `value`.
    bool removeRowByData(const QVariant& value);
    // Column 0 of a top-level row (invalid when out of range or gone).
    QVariant itemAt(int row) const;

    // Column 0 of the row at (row, parent); the root's when there is none.
    Q_INVOKABLE QVariant data(int row, int role = Qt::DisplayRole, const QModelIndex& parent = {}) const;
    // The row lands before the row that was at dstRow (after it with insertAfter).
    Q_INVOKABLE bool moveRow(const QModelIndex& srcParent, int srcRow, const QModelIndex& dstParent, int dstRow,
                             bool insertAfter = false);
    Q_INVOKABLE bool isExpanded(int row, const QModelIndex& parent = {}) const;
    Q_INVOKABLE void setExpanded(bool expanded, int row, const QModelIndex& parent = {});

    int rootRowCount() const;

signals:
    void orderChanged();
    void rootRowCountChanged();
    void aboutToReset();

private:
    TreeItem* itemFor(const QModelIndex& index) const;
    TreeItem* m_rootItem = nullptr;
};
