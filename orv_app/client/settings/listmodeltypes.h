#pragma once

// List models registered for QML: the tree model and the live-event filter.
// Each class is a stand-in with only what the QML registry needs: the documents
// can create it and read the members they use. The owning subsystem fills it in.

#include <QDebug>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QAbstractItemModel>
#include <QAbstractListModel>
#include <QHash>
#include <QVector>
#include <QQmlParserStatus>

// A model of top-level rows, each holding one item (a QVariant, usually a
// QObject pointer); the data service keeps its camera, view and e-map lists
// here. Nested rows are not built yet.
class TreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Roles { ItemRole = Qt::UserRole + 1 };
    explicit TreeModel(QObject* parent = nullptr) : QAbstractItemModel(parent) {}
    TreeModel(const QStringList& headers, QObject* parent) : QAbstractItemModel(parent), m_headers(headers) {}
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex&) const override { return {}; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& = {}) const override { return m_headers.isEmpty() ? 1 : int(m_headers.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // Inserts one top-level row at `row` (clamped to the row count).
    bool insertRow(int row, const QVariant& item, const QModelIndex& parent = {});
    // Removes the first top-level row whose item equals `item`.
    bool removeRowByData(const QVariant& item);
    Q_INVOKABLE QVariant itemAt(int row) const;
    void clear();

private:
    QStringList m_headers;
    QVector<QVariant> m_items;
};

class LiveEventFilterProxyModel : public QAbstractListModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
public:
    explicit LiveEventFilterProxyModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    int rowCount(const QModelIndex& = {}) const override { return 0; }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    void classBegin() override {}
    void componentComplete() override {}
};
