/*
 * Funnels a source model's reset, data and row signals into one single-shot timer, whose timeout
 * calls the subclass's refresh().
 */
#include "settings/sourcelistmodel.h"

SourceListModel::SourceListModel(QObject* parent) : QAbstractListModel(parent)
{
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(100);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] { refresh(); });
}

SourceListModel::~SourceListModel()
{
    m_refreshTimer.stop();
}

void SourceListModel::scheduleRefresh()
{
    // Restarting a running timer would let a steady stream of changes put the rebuild off without
    // end.
    if (!m_refreshTimer.isActive())
        m_refreshTimer.start();
}

void SourceListModel::setSourceModel(QAbstractItemModel* model)
{
    if (model == m_source)
        return;
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = model;
    if (model) {
        // Moves need no link of their own here: TreeModel::moveRows announces them as a reset.
        connect(model, &QAbstractItemModel::modelReset, this, &SourceListModel::scheduleRefresh);
        connect(model, &QAbstractItemModel::dataChanged, this, &SourceListModel::scheduleRefresh);
        connect(model, &QAbstractItemModel::rowsInserted, this, &SourceListModel::scheduleRefresh);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &SourceListModel::scheduleRefresh);
    }
    // A null model schedules too, so the subclass can drop the old rows.
    scheduleRefresh();
}

QObject* SourceListModel::sourceObject(int sourceRow) const
{
    if (!m_source || sourceRow < 0 || sourceRow >= m_source->rowCount())
        return nullptr;
    return m_source->data(m_source->index(sourceRow, 0), Qt::DisplayRole).value<QObject*>();
}
