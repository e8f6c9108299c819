/*
 * Turns a source model of view objects into one flat, sorted and indented list, following
 * parentGUID from the empty id down through expanded folders, or listing plain name and
 * description matches while a filter text is set. Source signals and changes of a view's place or
 * folder state start a zero-interval timer, and its refresh() rebuilds the rows inside a model
 * reset. Other property changes of a listed view are passed on as dataChanged for its row. The
 * entries copy ids and levels, while other values are read live from the view by property name.
 * Methods that search the list first run a waiting rebuild, so they do not answer from outdated
 * rows.
 */
#include "settings/viewsortfilterproxymodel.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>

namespace {

// A property the object lacks gives an empty string here and false in flag(), so a misspelt name
// fails silently.
QString viewText(const QObject* o, const char* name)
{
    return o->property(name).toString();
}

bool flag(const QObject* o, const char* name)
{
    return o->property(name).toBool();
}

} // namespace

ViewSortFilterProxyModel::ViewSortFilterProxyModel(QObject* parent) : QAbstractListModel(parent)
{
    m_refreshTimer.setSingleShot(true);
    // An interval of 0 fires once control is back in the event loop, so a burst of signals sent
    // within one call costs one rebuild.
    m_refreshTimer.setInterval(0);
    connect(&m_refreshTimer, &QTimer::timeout, this, &ViewSortFilterProxyModel::refresh);
}

ViewSortFilterProxyModel::~ViewSortFilterProxyModel()
{
    m_refreshTimer.stop();
    // The destroyed handler writes to m_watchedViews, so the views are disconnected while that set
    // still exists.
    unwatchAllViews();
}

void ViewSortFilterProxyModel::setSourceModel(QAbstractItemModel* source)
{
    if (source == m_source)
        return;
    // This cuts the old source's model signals. Its views stay watched and its rows listed until
    // the rebuild started below has run.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source) {
        connect(source, &QAbstractItemModel::modelReset, this, &ViewSortFilterProxyModel::onSourceModelReset);
        connect(source, &QAbstractItemModel::dataChanged, this, &ViewSortFilterProxyModel::onSourceDataChanged);
        connect(source, &QAbstractItemModel::rowsInserted, this, &ViewSortFilterProxyModel::onSourceRowsInserted);
        connect(source, &QAbstractItemModel::rowsRemoved, this, &ViewSortFilterProxyModel::onSourceRowsRemoved);
    }
    m_refreshTimer.start();
}

void ViewSortFilterProxyModel::onSourceModelReset()
{
    m_refreshTimer.start();
}

void ViewSortFilterProxyModel::onSourceDataChanged(const QModelIndex&, const QModelIndex&, const QList<int>&)
{
    m_refreshTimer.start();
}

void ViewSortFilterProxyModel::onSourceRowsInserted(const QModelIndex&, int, int)
{
    m_refreshTimer.start();
}

void ViewSortFilterProxyModel::onSourceRowsRemoved(const QModelIndex&, int, int)
{
    m_refreshTimer.start();
}

int ViewSortFilterProxyModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_flatList.size());
}

QModelIndex ViewSortFilterProxyModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || column != 0 || row < 0 || row >= m_flatList.size())
        return {};
    return createIndex(row, column);
}

QVariant ViewSortFilterProxyModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_flatList.size())
        return {};
    const FlatViewEntry& e = m_flatList.at(index.row());
    // The level comes from the entry itself, so it can be answered even when the view is null; the
    // other roles need the view.
    if (role == LevelRole)
        return e.level;
    const QObject* v = e.view.data();
    if (!v)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case ViewNameRole: return v->property("viewName");
    case IsExpandedRole: return flag(v, "isExpand");
    case ViewPtrRole: return QVariant::fromValue(const_cast<QObject*>(v));
    case ViewIDRole: return v->property("viewID");
    case ParentGUIDRole: return v->property("parentGUID");
    case IsFolderRole: return flag(v, "isFolder");
    case IsLocalRole: return flag(v, "isLocal");
    case ModifiedRole: return flag(v, "modified");
    case LockedRole: return flag(v, "locked");
    case DescriptionRole: return v->property("description");
    case LastModifiedTimeRole: return v->property("lastModifiedTime").toDateTime();
    // Counts the direct children the user may see, whether or not the folder is expanded. Each
    // read walks the whole source model, so these two roles cost more than the rest.
    case ChildCountRole: return flag(v, "isFolder") ? childViewCount(viewText(v, "viewID")) : 0;
    case HasChildrenRole: return flag(v, "isFolder") && childViewCount(viewText(v, "viewID")) > 0;
    default: return {};
    }
}

QHash<int, QByteArray> ViewSortFilterProxyModel::roleNames() const
{
    return {
        {Qt::DisplayRole, "display"},
        {LevelRole, "level"},
        {IsExpandedRole, "isExpanded"},
        {ViewPtrRole, "viewPtr"},
        {ViewIDRole, "viewID"},
        {ViewNameRole, "viewName"},
        {ParentGUIDRole, "parentGUID"},
        {IsFolderRole, "isFolder"},
        {IsLocalRole, "isLocal"},
        {ModifiedRole, "modified"},
        {LockedRole, "locked"},
        {DescriptionRole, "description"},
        {LastModifiedTimeRole, "lastModifiedTime"},
        {ChildCountRole, "childCount"},
        {HasChildrenRole, "hasChildren"},
    };
}

QObject* ViewSortFilterProxyModel::viewAtSourceRow(int row) const
{
    if (!m_source || row < 0 || row >= m_source->rowCount())
        return nullptr;
    QObject* o = m_source->data(m_source->index(row, 0), Qt::DisplayRole).value<QObject*>();
    // Checked by class name, which also accepts derived classes. Rows holding another kind of
    // object, or none, count as no view throughout this class.
    return o && o->inherits("QArdunView") ? o : nullptr;
}

// A linear scan, run for every row that a rebuild adds, so the rebuild time grows with listed rows
// times source rows.
int ViewSortFilterProxyModel::sourceRowOf(const QObject* view) const
{
    const int rows = m_source ? m_source->rowCount() : 0;
    for (int row = 0; row < rows; ++row)
        if (viewAtSourceRow(row) == view)
            return row;
    return -1;
}

// Denies by default: while no right function is set, no view passes and the list stays empty.
// Folders are checked like views, so a denied folder also keeps its contents out of the tree
// listing.
bool ViewSortFilterProxyModel::isVisible(const QObject* view) const
{
    return m_viewShowRight && m_viewShowRight(viewText(view, "viewID"));
}

// Returns the children in source order; callers sort them. A view whose parentGUID matches no
// listed folder is not reached from the root and shows up through the filter alone.
QList<QObject*> ViewSortFilterProxyModel::collectChildViews(const QString& parentGUID) const
{
    QList<QObject*> children;
    const int rows = m_source ? m_source->rowCount() : 0;
    for (int row = 0; row < rows; ++row) {
        QObject* v = viewAtSourceRow(row);
        if (v && viewText(v, "parentGUID") == parentGUID && isVisible(v))
            children << v;
    }
    return children;
}

bool ViewSortFilterProxyModel::viewLessThan(const QObject* a, const QObject* b) const
{
    if (!a || !b)
        return false;
    const bool aFolder = flag(a, "isFolder");
    // Folders come before views in every sort order, the descending ones included; the order
    // chosen below applies within each group.
    if (aFolder != flag(b, "isFolder"))
        return aFolder;
    switch (m_sortOrder) {
    case LastModifiedOldest:
        return a->property("lastModifiedTime").toDateTime() < b->property("lastModifiedTime").toDateTime();
    case LastModifiedNewest:
        return a->property("lastModifiedTime").toDateTime() > b->property("lastModifiedTime").toDateTime();
    case NameDescending: return viewText(a, "viewName").toLower() > viewText(b, "viewName").toLower();
    case NameAscending: return viewText(a, "viewName").toLower() < viewText(b, "viewName").toLower();
    // Any other value, including an unknown one from setSortOrder, sorts by id with case taken
    // into account, unlike the names.
    default: return viewText(a, "viewID") < viewText(b, "viewID");
    }
}

void ViewSortFilterProxyModel::sortViews(QList<QObject*>& views) const
{
    // std::sort needs a strict ordering, so viewLessThan has to return false for equal views;
    // their order among themselves is unspecified.
    std::sort(views.begin(), views.end(), [this](const QObject* a, const QObject* b) { return viewLessThan(a, b); });
}

int ViewSortFilterProxyModel::childViewCount(const QString& folderID) const
{
    return int(collectChildViews(folderID).size());
}

void ViewSortFilterProxyModel::appendEntry(QObject* view, int level, bool isFolder)
{
    FlatViewEntry e;
    e.sourceRow = sourceRowOf(view);
    e.level = level;
    e.viewID = viewText(view, "viewID");
    e.parentGUID = viewText(view, "parentGUID");
    e.isFolder = isFolder;
    e.view = view;
    m_flatList << e;
    // Listed views are the ones being watched, so a view inside a collapsed folder sends nothing
    // here until it is shown.
    watchView(view);
}

// Has to run between beginResetModel and endResetModel, since it empties and refills the rows
// without any notification; resetAroundRebuild provides that frame.
void ViewSortFilterProxyModel::rebuildFlatList()
{
    // Done first, so that views which drop out of the new list stop reporting; appendEntry watches
    // the remaining ones again.
    unwatchAllViews();
    m_flatList.clear();
    if (!m_source)
        return;
    if (m_filterText.isEmpty()) {
        appendChildViews(QString(), 0);
    } else {
        // The text and both searched properties are lowered, which makes the match ignore case.
        // The whole source is searched, collapsed folders included, and the hits stand at level 0
        // without their folders.
        const QString f = m_filterText.toLower();
        QList<QObject*> matches;
        const int rows = m_source->rowCount();
        for (int row = 0; row < rows; ++row) {
            QObject* v = viewAtSourceRow(row);
            if (!v || flag(v, "isFolder") || !isVisible(v))
                continue;
            if (viewText(v, "viewName").toLower().contains(f) || viewText(v, "description").toLower().contains(f))
                matches << v;
        }
        sortViews(matches);
        for (QObject* v : std::as_const(matches))
            appendEntry(v, 0, false);
    }
    logHiddenViewCount();
}

// Adds each child followed directly by its own branch, one level deeper, which is the order an
// indented list needs.
void ViewSortFilterProxyModel::appendChildViews(const QString& parentGUID, int level)
{
    QList<QObject*> children = collectChildViews(parentGUID);
    sortViews(children);
    for (QObject* child : std::as_const(children)) {
        const bool folder = flag(child, "isFolder");
        appendEntry(child, level, folder);
        // A folder id already open on this path (an empty or repeated id)
        // would list its own ancestors again, without end.
        const QString id = viewText(child, "viewID");
        if (folder && flag(child, "isExpand") && !id.isEmpty() && !m_openPath.contains(id)) {
            // If folder X contains another folder with id X, the inner one is listed at level 1
            // but not opened, because X is already on the path.
            m_openPath.insert(id);
            appendChildViews(id, level + 1);
            // The set holds the current path and not all folders seen, so the same id may be
            // opened again in a different branch.
            m_openPath.remove(id);
        }
    }
}

void ViewSortFilterProxyModel::logHiddenViewCount()
{
    int hidden = 0;
    const int rows = m_source ? m_source->rowCount() : 0;
    for (int row = 0; row < rows; ++row) {
        const QObject* v = viewAtSourceRow(row);
        if (v && !isVisible(v))
            ++hidden;
    }
    // Rebuilds are frequent, so the line is written when the number differs from the last one
    // logged.
    if (hidden == m_lastHiddenCount)
        return;
    qDebug().noquote() << "[ViewSortFilterProxyModel] views hidden by view right:" << hidden << "of" << rows;
    m_lastHiddenCount = hidden;
}

void ViewSortFilterProxyModel::refresh()
{
    // A waiting rebuild would repeat the work done right here.
    m_refreshTimer.stop();
    resetAroundRebuild();
}

void ViewSortFilterProxyModel::resetAroundRebuild()
{
    beginResetModel();
    rebuildFlatList();
    endResetModel();
    // Sent after the reset has ended, so listeners read the new size. It is also sent when the
    // size stayed the same.
    emit countChanged();
}

// Between a source change and the timer the list still shows the old rows. Searching it then could
// miss a view just added, or return one that has gone.
void ViewSortFilterProxyModel::flushPendingRefresh()
{
    if (!m_refreshTimer.isActive())
        return;
    m_refreshTimer.stop();
    qDebug().noquote() << "[ViewSortFilterProxyModel] flush pending refresh before flat-list query";
    resetAroundRebuild();
}

void ViewSortFilterProxyModel::watchView(QObject* view)
{
    // A second set of connections would run the slots twice for one change.
    if (!view || m_watchedViews.contains(view))
        return;
    m_watchedViews.insert(view);
    // The object is already being destroyed, so the pointer serves as a key and nothing more.
    // Removing it keeps unwatchAllViews from touching a dead object and lets a new view at the
    // same address be watched.
    connect(view, &QObject::destroyed, this, [this](QObject* gone) { m_watchedViews.remove(gone); });
    // By name: the view class lives above this library.
    connect(view, SIGNAL(modifiedChanged()), this, SLOT(onViewModifiedChanged()));
    // Names in SIGNAL and SLOT are resolved at run time: renaming one on either side still
    // compiles and shows up as a warning when the connection is made.
    connect(view, SIGNAL(lockedChanged()), this, SLOT(onViewLockedChanged()));
    connect(view, SIGNAL(viewNameChanged()), this, SLOT(onViewNameChanged()));
    connect(view, SIGNAL(descriptionChanged()), this, SLOT(onViewDescriptionChanged()));
    connect(view, SIGNAL(lastModifiedTimeChanged()), this, SLOT(onViewLastModifiedTimeChanged()));
    connect(view, SIGNAL(isLocalChanged()), this, SLOT(onViewIsLocalChanged()));
    // Parent, folder kind and expansion decide which rows exist and at what level, so these three
    // lead to a rebuild instead of a row update.
    connect(view, SIGNAL(parentGUIDChanged()), this, SLOT(onViewStructureChanged()));
    connect(view, SIGNAL(isFolderChanged()), this, SLOT(onViewStructureChanged()));
    connect(view, SIGNAL(isExpandChanged()), this, SLOT(onViewStructureChanged()));
}

void ViewSortFilterProxyModel::unwatchAllViews()
{
    // This also cuts the destroyed connection, so the set has to be emptied along with it.
    for (QObject* v : std::as_const(m_watchedViews))
        disconnect(v, nullptr, this, nullptr);
    m_watchedViews.clear();
}

// Reports the first row showing the view. Nothing in the entry needs updating, because data()
// reads these properties from the view. A view that is not listed is ignored.
void ViewSortFilterProxyModel::notifyViewRowChanged(QObject* view, const QList<int>& roles)
{
    for (int row = 0; row < m_flatList.size(); ++row) {
        if (m_flatList.at(row).view == view) {
            const QModelIndex i = index(row);
            emit dataChanged(i, i, roles);
            return;
        }
    }
}

void ViewSortFilterProxyModel::onViewModifiedChanged()
{
    // sender() is valid while a signal is being delivered, so this slot and the ones like it must
    // not be called directly.
    notifyViewRowChanged(sender(), {ModifiedRole});
}

void ViewSortFilterProxyModel::onViewLockedChanged()
{
    notifyViewRowChanged(sender(), {LockedRole});
}

void ViewSortFilterProxyModel::onViewNameChanged()
{
    // Both roles return the name, so both are reported. The row keeps its place until the next
    // rebuild sorts it anew.
    notifyViewRowChanged(sender(), {ViewNameRole, Qt::DisplayRole});
}

void ViewSortFilterProxyModel::onViewDescriptionChanged()
{
    notifyViewRowChanged(sender(), {DescriptionRole});
}

void ViewSortFilterProxyModel::onViewLastModifiedTimeChanged()
{
    notifyViewRowChanged(sender(), {LastModifiedTimeRole});
}

void ViewSortFilterProxyModel::onViewIsLocalChanged()
{
    notifyViewRowChanged(sender(), {IsLocalRole});
}

void ViewSortFilterProxyModel::onViewStructureChanged()
{
    // Deferred, so several properties set in a row on a view lead to one rebuild.
    m_refreshTimer.start();
}

// Searches the source and not the list, so folders that are collapsed away or hidden by right are
// found too. With repeated ids the first folder wins.
QObject* ViewSortFilterProxyModel::folderById(const QString& viewID) const
{
    const int rows = m_source ? m_source->rowCount() : 0;
    for (int row = 0; row < rows; ++row) {
        QObject* v = viewAtSourceRow(row);
        if (v && viewText(v, "viewID") == viewID && flag(v, "isFolder"))
            return v;
    }
    return nullptr;
}

void ViewSortFilterProxyModel::toggleFolderExpand(const QString& viewID)
{
    QObject* folder = folderById(viewID);
    if (!folder)
        return;
    // The state is stored in the view object itself, so it outlives rebuilds and is shared with
    // anything else that reads the property.
    folder->setProperty("isExpand", !flag(folder, "isExpand"));
    // Rebuilds at once and cancels the delayed rebuild that isExpandChanged may just have started.
    refresh();
}

void ViewSortFilterProxyModel::expandFolder(const QString& viewID)
{
    QObject* folder = folderById(viewID);
    if (!folder)
        return;
    folder->setProperty("isExpand", true);
    refresh();
}

void ViewSortFilterProxyModel::collapseFolder(const QString& viewID)
{
    QObject* folder = folderById(viewID);
    if (!folder)
        return;
    folder->setProperty("isExpand", false);
    refresh();
}

void ViewSortFilterProxyModel::setAllFoldersExpanded(bool on)
{
    if (!m_source)
        return;
    const int rows = m_source->rowCount();
    for (int row = 0; row < rows; ++row) {
        QObject* v = viewAtSourceRow(row);
        if (v && flag(v, "isFolder"))
            v->setProperty("isExpand", on);
    }
    // One rebuild after the loop covers all the folders changed in it, including those not listed
    // at the moment.
    refresh();
}

void ViewSortFilterProxyModel::expandAll()
{
    setAllFoldersExpanded(true);
}

void ViewSortFilterProxyModel::collapseAll()
{
    setAllFoldersExpanded(false);
}

// Reads the source directly, so it needs no flush and also answers for a collapsed folder. The
// right check and the current sort order apply, the filter text does not.
QVariantList ViewSortFilterProxyModel::getSortedViewsForParent(const QString& parentGUID) const
{
    QList<QObject*> children = collectChildViews(parentGUID);
    sortViews(children);
    QVariantList out;
    for (const QObject* v : std::as_const(children))
        out << QVariantMap{{QStringLiteral("viewID"), viewText(v, "viewID")},
                           {QStringLiteral("viewName"), viewText(v, "viewName")},
                           {QStringLiteral("isFolder"), flag(v, "isFolder")},
                           {QStringLiteral("parentGUID"), viewText(v, "parentGUID")}};
    return out;
}

// May reset the model through the flush, so row numbers obtained before the call can be out of
// date after it. A view in a collapsed folder or outside the filter gives -1.
int ViewSortFilterProxyModel::findViewRow(const QString& viewID)
{
    flushPendingRefresh();
    for (int row = 0; row < m_flatList.size(); ++row)
        if (m_flatList.at(row).viewID == viewID)
            return row;
    return -1;
}

QString ViewSortFilterProxyModel::getFirstNonFolderViewID()
{
    flushPendingRefresh();
    for (const FlatViewEntry& e : std::as_const(m_flatList))
        if (!e.isFolder)
            return e.viewID;
    return {};
}

QString ViewSortFilterProxyModel::getNextNonFolderViewID(const QString& currentViewID)
{
    const int j = findViewRow(currentViewID);
    if (j < 0)
        return {};
    const int n = int(m_flatList.size());
    // Walks forward and wraps at the end: from row 3 of 4 the first step reads (3 + 1) % 4 = 0.
    // Stopping before n leaves out the starting row, so a lone view has no next one and the result
    // is empty.
    for (int step = 1; step < n; ++step) {
        const FlatViewEntry& e = m_flatList.at((j + step) % n);
        if (!e.isFolder)
            return e.viewID;
    }
    return {};
}

QString ViewSortFilterProxyModel::getPrevNonFolderViewID(const QString& currentViewID)
{
    const int j = findViewRow(currentViewID);
    if (j < 0)
        return {};
    const int n = int(m_flatList.size());
    for (int step = 1; step < n; ++step) {
        // Adding n keeps the value from going negative: from row 0 of 4 the first step reads (0 -
        // 1 + 4) % 4 = 3, while -1 % 4 would be -1 in C++.
        const FlatViewEntry& e = m_flatList.at((j - step + n) % n);
        if (!e.isFolder)
            return e.viewID;
    }
    return {};
}

// Does not flush, so the row number refers to the rows as they are currently shown; a row out of
// range gives an empty id.
QString ViewSortFilterProxyModel::getViewIDAt(int row) const
{
    return row >= 0 && row < m_flatList.size() ? m_flatList.at(row).viewID : QString();
}

bool ViewSortFilterProxyModel::isFolderAt(int row) const
{
    return row >= 0 && row < m_flatList.size() && m_flatList.at(row).isFolder;
}

QString ViewSortFilterProxyModel::getFirstViewIDInFolder(const QString& folderID)
{
    flushPendingRefresh();
    // Views directly in the folder win over those in its subfolders, even though folders are
    // listed first. Collapsed contents have no rows and are not found.
    for (const FlatViewEntry& e : std::as_const(m_flatList))
        if (e.parentGUID == folderID && !e.isFolder)
            return e.viewID;
    for (const FlatViewEntry& e : std::as_const(m_flatList)) {
        if (e.parentGUID != folderID || !e.isFolder)
            continue;
        // The flush above has already stopped the timer, so the nested call does not rebuild the
        // list this loop is walking.
        const QString found = getFirstViewIDInFolder(e.viewID);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

void ViewSortFilterProxyModel::setSortOrder(int order)
{
    if (order == m_sortOrder)
        return;
    m_sortOrder = order;
    // Listeners are told before the rebuild, so a handler sees the new order but still the old
    // rows.
    emit sortOrderChanged();
    resetAroundRebuild();
}

void ViewSortFilterProxyModel::setFilterText(const QString& text)
{
    // Text made of spaces alone becomes empty and brings back the folder tree.
    const QString trimmed = text.trimmed();
    if (trimmed == m_filterText)
        return;
    m_filterText = trimmed;
    emit filterTextChanged();
    // Sent for every change of the text, including one from a non-empty text to another, where
    // isFiltering keeps its value.
    emit isFilteringChanged();
    resetAroundRebuild();
}
