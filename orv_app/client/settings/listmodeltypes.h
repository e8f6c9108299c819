#pragma once

// List models registered for QML: the tree model (treemodel.h) and the
// stand-in of the live-event filter, with only what the QML registry needs.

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

#include "settings/treemodel.h"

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
