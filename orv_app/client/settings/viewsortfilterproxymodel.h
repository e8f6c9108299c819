#pragma once
// ViewSortFilterProxyModel: the data service's flat list of views and view
// folders (its view TreeModel, top-level rows only) as the indented, sorted,
// filterable list the view panel shows (the data service's sortedViewModel).
// A plain list model despite its name: it keeps its own entries and rebuilds
// them as a reset. Nesting comes from each view's parentGUID; expansion lives
// in the views' isExpand, so it survives rebuilds.
//
// Source changes coalesce through a zero-interval timer into one rebuild on
// the next event-loop pass; the navigation queries rebuild first when one is
// pending. Each entry holds a guarded reference to its own view and reads
// only that view, so between a source change and the rebuild a row never
// shows (or lets a menu act on) a view that has since moved into its source
// row; a view that is gone reads as invalid.
//
// Views are read by property name (this library stays below the server
// objects); whether the user may see a view is a hook the data service sets
// (left empty, no view is visible). GUI thread only.

#include <QAbstractListModel>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantList>

#include <functional>

class ViewSortFilterProxyModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int sortOrder READ sortOrder WRITE setSortOrder NOTIFY sortOrderChanged)
    Q_PROPERTY(QString filterText READ filterText WRITE setFilterText NOTIFY filterTextChanged)
    Q_PROPERTY(bool isFiltering READ isFiltering NOTIFY isFilteringChanged)
public:
    enum SortOrderType {
        LastModifiedOldest = 0,
        LastModifiedNewest = 1,
        NameDescending = 2,
        NameAscending = 3,
        ById = 4,
    };
    Q_ENUM(SortOrderType)
    enum Roles {
        LevelRole = Qt::UserRole + 100,
        IsExpandedRole,
        ViewPtrRole,
        ViewIDRole,
        ViewNameRole,
        ParentGUIDRole,
        IsFolderRole,
        IsLocalRole,
        ModifiedRole,
        LockedRole,
        DescriptionRole,
        LastModifiedTimeRole,
        ChildCountRole,
        HasChildrenRole,
    };

    explicit ViewSortFilterProxyModel(QObject* parent = nullptr);
    ~ViewSortFilterProxyModel() override;

    void setSourceModel(QAbstractItemModel* source);
    QAbstractItemModel* sourceModel() const { return m_source; }
    // Whether the user may see a view; left empty, none is.
    void setViewShowRight(std::function<bool(const QString& viewID)> right) { m_viewShowRight = std::move(right); }
    // A rebuild on the next event-loop pass (folds with source changes).
    void scheduleRefresh() { m_refreshTimer.start(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return rowCount(); }
    int sortOrder() const { return m_sortOrder; }
    void setSortOrder(int order);
    QString filterText() const { return m_filterText; }
    void setFilterText(const QString& text);
    bool isFiltering() const { return !m_filterText.isEmpty(); }

    Q_INVOKABLE void toggleFolderExpand(const QString& viewID);
    Q_INVOKABLE void expandFolder(const QString& viewID);
    Q_INVOKABLE void collapseFolder(const QString& viewID);
    Q_INVOKABLE void expandAll();
    Q_INVOKABLE void collapseAll();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE QVariantList getSortedViewsForParent(const QString& parentGUID) const;
    Q_INVOKABLE int findViewRow(const QString& viewID);
    Q_INVOKABLE QString getFirstNonFolderViewID();
    Q_INVOKABLE QString getNextNonFolderViewID(const QString& currentViewID);
    Q_INVOKABLE QString getPrevNonFolderViewID(const QString& currentViewID);
    Q_INVOKABLE QString getViewIDAt(int row) const;
    Q_INVOKABLE bool isFolderAt(int row) const;
    Q_INVOKABLE QString getFirstViewIDInFolder(const QString& folderID);

signals:
    void countChanged();
    void sortOrderChanged();
    void filterTextChanged();
    void isFilteringChanged();

private slots:
    void onSourceModelReset();
    void onSourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
    void onSourceRowsInserted(const QModelIndex& parent, int first, int last);
    void onSourceRowsRemoved(const QModelIndex& parent, int first, int last);
    void onViewModifiedChanged();
    void onViewLockedChanged();
    void onViewNameChanged();
    void onViewDescriptionChanged();
    void onViewLastModifiedTimeChanged();
    void onViewIsLocalChanged();
    void onViewStructureChanged();

private:
    struct FlatViewEntry {
        int sourceRow = -1;
        int level = 0;
        QString viewID;
        QString parentGUID;
        bool isFolder = false;
        QPointer<QObject> view;
    };

    QObject* viewAtSourceRow(int row) const;
    int sourceRowOf(const QObject* view) const;
    bool isVisible(const QObject* view) const;
    QList<QObject*> collectChildViews(const QString& parentGUID) const;
    bool viewLessThan(const QObject* a, const QObject* b) const;
    void sortViews(QList<QObject*>& views) const;
    int childViewCount(const QString& folderID) const;
    void rebuildFlatList();
    void appendChildViews(const QString& parentGUID, int level);
    void appendEntry(QObject* view, int level, bool isFolder);
    void logHiddenViewCount();
    void flushPendingRefresh();
    void watchView(QObject* view);
    void unwatchAllViews();
    void notifyViewRowChanged(QObject* view, const QList<int>& roles);
    // The first folder of the source with this id, or null.
    QObject* folderById(const QString& viewID) const;
    void setAllFoldersExpanded(bool on);
    void resetAroundRebuild();

    QPointer<QAbstractItemModel> m_source;
    QList<FlatViewEntry> m_flatList;
    QSet<QObject*> m_watchedViews;
    QSet<QString> m_openPath; // folder ids being expanded during a rebuild
    int m_sortOrder = 0;
    QString m_filterText;
    QTimer m_refreshTimer;
    int m_lastHiddenCount = -1;
    std::function<bool(const QString&)> m_viewShowRight;
};
