#pragma once
// The order in which the view tree lists views and the unique names of new
// views; the data service uses both when it rebuilds the tree or creates a
// view.

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <functional>

class QArdunView;

// a belongs strictly before b (each a QVariant holding a QArdunView*), by the
// user's viewSortOrder: 0 oldest change first, 1 newest first, 2 name
// descending, 3 name ascending (both case-insensitive), else view id.
std::function<bool(const QVariant&, const QVariant&)> viewOrdering(int sortMode);

// The views of a table kept in ascending view-id order, ordered by the sort
// mode; equal keys keep view-id order.
QList<QArdunView*> orderViews(const QMap<QString, QArdunView*>& table, int sortMode);

// `wanted`, or `wanted` + " (n)" with the smallest n from 1 that no view of
// the table is named (names compared case-sensitively).
QString makeUniqueViewName(const QString& wanted, const QMap<QString, QArdunView*>& table);
