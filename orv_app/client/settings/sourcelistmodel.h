#pragma once
// SourceListModel: the skeleton of the camera panel's flat list models. They
// read the data service's channel TreeModel (held weakly) and rebuild their
// rows at most once per 100 ms after a change of it: the first change of a
// burst starts the wait, later ones do not push it back. Subclasses build
// their rows in refresh(). GUI thread only.

#include <QAbstractListModel>
#include <QPointer>
#include <QTimer>

class SourceListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit SourceListModel(QObject* parent = nullptr);
    ~SourceListModel() override;

    void setSourceModel(QAbstractItemModel* model);
    QAbstractItemModel* sourceModel() const { return m_source; }
    // A rebuild 100 ms after the first of a burst of calls.
    void scheduleRefresh();
    // Builds the rows now; a waiting rebuild is dropped.
    Q_INVOKABLE virtual void refresh() = 0;

protected:
    // Called first by refresh(): the rebuild happens now.
    void cancelScheduledRefresh() { m_refreshTimer.stop(); }
    // The object a source row shows (its DisplayRole), or null.
    QObject* sourceObject(int sourceRow) const;

    QPointer<QAbstractItemModel> m_source;

private:
    QTimer m_refreshTimer;
};
