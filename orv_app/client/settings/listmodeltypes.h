#pragma once

// List models registered for QML: the tree model (treemodel.h). The live
// event filter is the data service's (dataservice/liveeventfiltermodel.h).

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
