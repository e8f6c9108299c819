/*
 * Builds the camera list shown to the user from the channel objects of a source model, either
 * grouped under server folders or as one flat list while a filter is on. refresh() is the central
 * path: buildRows() works out the wanted rows from the source, the servers and the session
 * callbacks, and apply() turns the current rows into them with as few model signals as it can. The
 * setters change one piece of state and then call refresh(), while toggleFolderExpand() edits the
 * rows directly. Rows hold only ids and source row numbers; data() looks up names and other values
 * at the time of the call.
 */
#include "settings/camerasortfilterproxymodel.h"

#include <QMap>

#include <algorithm>

namespace {
// A property the object does not have gives an invalid QVariant, which reads here as an empty
// string.
QString text(const QObject* o, const char* name)
{
    return o->property(name).toString();
}
} // namespace

// The "F:" prefix keeps a server's key apart from a camera's "C:" key even if a guid and a channel
// id are equal, since apply() matches rows by key alone.
CameraSortFilterProxyModel::Row CameraSortFilterProxyModel::serverRow(const QString& guid, bool hasChildren)
{
    Row r;
    r.id = guid;
    r.isServerFolder = true;
    r.hasChildren = hasChildren;
    r.key = QStringLiteral("F:") + guid;
    return r;
}

// `level` is 0 in the flat list and 1 under a server folder; toggleFolderExpand() relies on the 1
// to find where a folder's cameras end.
CameraSortFilterProxyModel::Row CameraSortFilterProxyModel::cameraRow(int sourceRow, int level, const QString& id)
{
    Row r;
    r.sourceRow = sourceRow;
    r.level = level;
    r.id = id;
    r.key = QStringLiteral("C:") + id;
    return r;
}

CameraSortFilterProxyModel::CameraSortFilterProxyModel(QObject* parent) : SourceListModel(parent) {}

// The servers are held as QPointer, so one deleted later reads as null and is skipped by the loops
// below instead of dangling.
void CameraSortFilterProxyModel::setAutonomies(const QList<QObject*>& autonomies)
{
    m_autonomies.clear();
    for (QObject* a : autonomies)
        m_autonomies << QPointer<QObject>(a);
    scheduleRefresh();
}

int CameraSortFilterProxyModel::rowCount(const QModelIndex& parent) const
{
    // A list has no rows below a row, so any valid parent gets 0.
    return parent.isValid() ? 0 : int(m_rows.size());
}

// A linear search over the servers, spares included; gives null when the guid is unknown or its
// object has been deleted.
QObject* CameraSortFilterProxyModel::autonomyOf(const QString& guid) const
{
    for (const QPointer<QObject>& a : m_autonomies) {
        if (a && text(a, "guid") == guid)
            return a;
    }
    return nullptr;
}

QString CameraSortFilterProxyModel::serverLabel(const QString& guid) const
{
    // The two-argument arg() fills both places in one pass, so a server name that itself contains
    // "%2" is not replaced by the ip.
    if (QObject* a = autonomyOf(guid))
        return QStringLiteral("%1 (%2)").arg(text(a, "name"), text(a, "ip"));
    return guid;
}

QVariant CameraSortFilterProxyModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows.at(index.row());
    if (row.isServerFolder) {
        switch (role) {
        case Qt::DisplayRole:
        case ChannelNameRole:
        case ServerNameRole: return serverLabel(row.id);
        case LevelRole: return row.level;
        // Expansion is stored as its opposite: a server never seen before is not in m_collapsed
        // and so starts expanded.
        case IsExpandedRole: return !m_collapsed.contains(row.id);
        case ChannelPtrRole: return {};
        case ChannelIDRole: return QString();
        case IsServerFolderRole: return true;
        case FederationIDRole: return row.id;
        case ChannelIndexRole: return -1;
        case IsRemovedRole: return false;
        case ServerAliasNameRole: {
            QObject* a = autonomyOf(row.id);
            return a ? text(a, "name") : QString();
        }
        case HasChildrenRole: return row.hasChildren;
        default: return {};
        }
    }
    // Camera rows read their channel live; a channel gone reads as nothing.
    QObject* ch = sourceObject(row.sourceRow);
    if (!ch)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case ChannelNameRole: return ch->property("channelName");
    case LevelRole: return row.level;
    case IsExpandedRole: return false;
    case ChannelPtrRole: return QVariant::fromValue(ch);
    case ChannelIDRole: return ch->property("channelID");
    case IsServerFolderRole: return false;
    case ServerNameRole:
    case ServerAliasNameRole: return ch->property("serverAliasName");
    case FederationIDRole: return ch->property("federationID");
    case ChannelIndexRole: return ch->property("channelIndex");
    case IsRemovedRole: return ch->property("isRemoved");
    case HasChildrenRole: return false;
    default: return {};
    }
}

QHash<int, QByteArray> CameraSortFilterProxyModel::roleNames() const
{
    return {{Qt::DisplayRole, "display"},           {LevelRole, "level"},
            {IsExpandedRole, "isExpanded"},         {ChannelPtrRole, "channelPtr"},
            {ChannelIDRole, "channelID"},           {ChannelNameRole, "channelName"},
            {IsServerFolderRole, "isServerFolder"}, {ServerNameRole, "serverName"},
            {FederationIDRole, "federationID"},     {ChannelIndexRole, "channelIndex"},
            {IsRemovedRole, "isRemoved"},           {ServerAliasNameRole, "serverAliasName"},
            {HasChildrenRole, "hasChildren"}};
}

// The new order is stored before the signal and the rebuild, so a slot on sortOrderChanged already
// reads the new value while the rows are still in the old order.
void CameraSortFilterProxyModel::setSortOrder(int order)
{
    if (order == m_sortOrder)
        return;
    m_sortOrder = order;
    emit sortOrderChanged();
    refresh();
}

void CameraSortFilterProxyModel::setFilterText(const QString& value)
{
    // Compared after trimming: going from "7" to "7 " changes nothing and rebuilds nothing, while
    // "7 o" is a new filter.
    const QString trimmed = value.trimmed();
    if (trimmed == m_filterText)
        return;
    m_filterText = trimmed;
    emit filterTextChanged();
    emit isFilteringChanged();
    refresh();
}

void CameraSortFilterProxyModel::setFilterNotInView(bool on)
{
    if (on == m_filterNotInView)
        return;
    m_filterNotInView = on;
    emit filterNotInViewChanged();
    refresh();
}

void CameraSortFilterProxyModel::setFilterNotInEmap(bool on)
{
    if (on == m_filterNotInEmap)
        return;
    m_filterNotInEmap = on;
    emit filterNotInEmapChanged();
    refresh();
}

bool CameraSortFilterProxyModel::visible(const Camera& camera) const
{
    // Without a videoRight callback in the session every camera is shown.
    return !m_session.videoRight || m_session.videoRight(camera.id);
}

QList<CameraSortFilterProxyModel::Camera> CameraSortFilterProxyModel::visibleCameras() const
{
    QList<Camera> out;
    if (!m_source)
        return out;
    const int n = m_source->rowCount();
    for (int r = 0; r < n; ++r) {
        QObject* ch = sourceObject(r);
        // Rows without an object are skipped, but `r` still counts them, so sourceRow stays the
        // position in the source model and not the position in this list.
        if (!ch)
            continue;
        Camera c;
        c.sourceRow = r;
        c.id = text(ch, "channelID");
        c.name = text(ch, "channelName");
        // Lowered once here, because the sort compares it many times per camera and the filter
        // searches it too.
        c.lowerName = c.name.toLower();
        c.displayName = text(ch, "displayName");
        c.federationID = text(ch, "federationID");
        c.parentFederationID = text(ch, "parentFederationID");
        c.serverAliasName = text(ch, "serverAliasName");
        c.index = ch->property("channelIndex").toInt();
        if (visible(c))
            out << c;
    }
    return out;
}

// Name orders ignore case through lowerName. A value outside the four named orders sorts by
// channel id.
void CameraSortFilterProxyModel::sortCameras(QList<Camera>& cameras) const
{
    auto less = [order = m_sortOrder](const Camera& a, const Camera& b) {
        switch (order) {
        case ByIndexAscending: return a.index < b.index;
        case ByIndexDescending: return a.index > b.index;
        case NameDescending: return a.lowerName > b.lowerName;
        case NameAscending: return a.lowerName < b.lowerName;
        default: return a.id < b.id;
        }
    };
    std::sort(cameras.begin(), cameras.end(), less);
}

// Computes the complete wanted list without touching m_rows. It does update m_serverVisibleCounts
// and emit visibleCameraCountChanged, so a slot on that signal sees the new counts while the model
// still has its old rows.
QList<CameraSortFilterProxyModel::Row> CameraSortFilterProxyModel::buildRows()
{
    QList<Row> rows;
    if (!m_source)
        return rows;
    // An empty source gives no rows at all, not even folders for known servers, and the counts
    // drop to nothing with it.
    if (m_source->rowCount() == 0) {
        if (!m_serverVisibleCounts.isEmpty()) {
            m_serverVisibleCounts.clear();
            emit visibleCameraCountChanged();
        }
        return rows;
    }
    QList<Camera> cameras = visibleCameras();

    // Any one filter switches to the flat list. This path returns before the grouping, so
    // collapsed folders do not hide matches and the per-server counts keep the values of the last
    // grouped build.
    if (!m_filterText.isEmpty() || m_filterNotInView || m_filterNotInEmap) {
        const QString needle = m_filterText.toLower();
        QSet<QString> inView, inEmap;
        // With no callback set the set stays empty, and every camera then counts as being in no
        // view; the same holds for the emap set below.
        if (m_filterNotInView && m_session.channelIDsInAnyView) {
            const QStringList ids = m_session.channelIDsInAnyView();
            inView = QSet<QString>(ids.cbegin(), ids.cend());
        }
        if (m_filterNotInEmap && m_session.channelIDsInAnyEmap) {
            const QStringList ids = m_session.channelIDsInAnyEmap();
            inEmap = QSet<QString>(ids.cbegin(), ids.cend());
        }
        QList<Camera> passing;
        for (const Camera& c : std::as_const(cameras)) {
            if (!needle.isEmpty() && !c.lowerName.contains(needle) && !c.displayName.toLower().contains(needle))
                continue;
            // With both switches on, a camera passes if it is missing from either place: one used
            // in a view but on no emap stays, and only one found in both is dropped. With one
            // switch on, only that place matters.
            if ((m_filterNotInView || m_filterNotInEmap) &&
                !((m_filterNotInView && !inView.contains(c.id)) || (m_filterNotInEmap && !inEmap.contains(c.id))))
                continue;
            passing << c;
        }
        sortCameras(passing);
        for (const Camera& c : std::as_const(passing))
            rows << cameraRow(c.sourceRow, 0, c.id);
        return rows;
    }

    // Servers, without spares; in a Center session only those with a camera
    // the user may see. A name shared by two servers names neither.
    const bool center = m_session.isFederate && m_session.isFederate();
    // Keyed by guid and therefore sorted by it, which decides which server a spare gets below if
    // several carry the paired name.
    QMap<QString, QObject*> servers;
    QHash<QString, QString> byName;
    for (const QPointer<QObject>& a : std::as_const(m_autonomies)) {
        if (!a || a->property("isSpare").toBool())
            continue;
        const QString guid = text(a, "guid");
        if (center && m_session.hasServerCameraRight && !m_session.hasServerCameraRight(guid))
            continue;
        servers.insert(guid, a);
        const QString name = text(a, "name");
        // The second server of a name replaces the entry with an empty guid, and a third leaves it
        // empty. Cameras that could be matched only by that name then find no server.
        if (!name.isEmpty())
            byName.insert(name, byName.contains(name) ? QString() : guid);
    }
    // Maps a spare's guid to the server it is paired with by name, so cameras reported under the
    // spare appear in that server's folder. A spare whose partner is not in `servers` gets no
    // entry.
    QHash<QString, QString> spareOf;
    for (const QPointer<QObject>& a : std::as_const(m_autonomies)) {
        if (!a || !a->property("isSpare").toBool())
            continue;
        const QString guid = text(a, "guid"), paired = text(a, "pairedName");
        if (servers.contains(guid) || paired.isEmpty())
            continue;
        for (auto it = servers.cbegin(); it != servers.cend(); ++it) {
            if (text(it.value(), "name") == paired) {
                spareOf.insert(guid, it.key());
                break;
            }
        }
    }
    QHash<QString, QList<Camera>> byServer;
    for (const Camera& c : std::as_const(cameras)) {
        // The first match wins: the camera's own federation id, its parent's, the spare pairing of
        // each in the same order, and last the server name it carries. Ids come before names
        // because a name may be shared.
        QString guid;
        if (servers.contains(c.federationID))
            guid = c.federationID;
        else if (servers.contains(c.parentFederationID))
            guid = c.parentFederationID;
        else if (spareOf.contains(c.federationID))
            guid = spareOf.value(c.federationID);
        else if (spareOf.contains(c.parentFederationID))
            guid = spareOf.value(c.parentFederationID);
        else
            guid = byName.value(c.serverAliasName);
        // A camera that matches no server is left out of both the rows and the counts.
        if (!guid.isEmpty())
            byServer[guid] << c;
    }
    QList<QObject*> ordered = servers.values();
    std::sort(ordered.begin(), ordered.end(),
              [](QObject* a, QObject* b) { return text(a, "name").toLower() < text(b, "name").toLower(); });
    QHash<QString, int> counts;
    for (QObject* a : std::as_const(ordered)) {
        const QString guid = text(a, "guid");
        QList<Camera> own = byServer.value(guid);
        // Counted before the collapsed check, so a closed folder still reports its cameras and
        // knows that it has children.
        counts.insert(guid, int(own.size()));
        rows << serverRow(guid, !own.isEmpty());
        if (m_collapsed.contains(guid))
            continue;
        sortCameras(own);
        for (const Camera& c : std::as_const(own))
            rows << cameraRow(c.sourceRow, 1, c.id);
    }
    if (counts != m_serverVisibleCounts) {
        m_serverVisibleCounts = counts;
        emit visibleCameraCountChanged();
    }
    return rows;
}

void CameraSortFilterProxyModel::refresh()
{
    // This build already covers whatever a pending refresh was meant to pick up.
    cancelScheduledRefresh();
    apply(buildRows());
}

// Turns m_rows into `next` by removing, reordering and inserting, in that order; each step relies
// on the one before. Old keys A B C D and new keys D A E give: remove B and C, reorder A D to D A,
// insert E. Views keep the selection and delegates of rows that stay, which a model reset would
// lose.
void CameraSortFilterProxyModel::apply(const QList<Row>& next)
{
    // Only ids and row kinds are compared. A renamed camera that keeps its place, or a shifted
    // source row, leaves the shape the same and needs just the dataChanged at the end.
    bool sameShape = next.size() == m_rows.size();
    for (int i = 0; sameShape && i < next.size(); ++i)
        sameShape = next.at(i).id == m_rows.at(i).id && next.at(i).isServerFolder == m_rows.at(i).isServerFolder;
    if (!sameShape) {
        QHash<QString, int> target; // key -> row in the new list
        target.reserve(next.size());
        for (int i = 0; i < next.size(); ++i)
            target.insert(next.at(i).key, i);
        // Rows that went, a run at a time.
        for (int i = 0; i < m_rows.size();) {
            // After a run is erased `i` stays put, because the next row to look at has moved into
            // that position.
            if (target.contains(m_rows.at(i).key)) {
                ++i;
                continue;
            }
            int last = i;
            while (last + 1 < m_rows.size() && !target.contains(m_rows.at(last + 1).key))
                ++last;
            beginRemoveRows({}, i, last);
            m_rows.erase(m_rows.begin() + i, m_rows.begin() + last + 1);
            endRemoveRows();
        }
        // The rows that stay, put into their new order at once: a sort
        // moves nearly every row, and moving them one by one costs a
        // quadratic search and a view update per row (seconds for a Center's
        // cameras); a single layout change keeps the delegates and the
        // persistent indexes.
        bool ordered = true;
        // Every row left has a key in `target`, so the rows are in order exactly when their target
        // positions rise. If so, the layout change is skipped.
        for (int i = 1; ordered && i < m_rows.size(); ++i)
            ordered = target.value(m_rows.at(i - 1).key) < target.value(m_rows.at(i).key);
        if (!ordered) {
            emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
            // Read after layoutAboutToBeChanged, since views may create persistent indexes in
            // answer to that signal. Their keys must be noted before the sort, while the old row
            // numbers still mean something.
            const QModelIndexList from = persistentIndexList();
            QStringList oldKeys;
            oldKeys.reserve(from.size());
            for (const QModelIndex& ix : from)
                oldKeys << (ix.row() < m_rows.size() ? m_rows.at(ix.row()).key : QString());
            std::sort(m_rows.begin(), m_rows.end(), [&target](const Row& a, const Row& b) {
                return target.value(a.key) < target.value(b.key);
            });
            QHash<QString, int> rowOf;
            rowOf.reserve(m_rows.size());
            for (int i = 0; i < m_rows.size(); ++i)
                rowOf.insert(m_rows.at(i).key, i);
            QModelIndexList to;
            to.reserve(from.size());
            for (int k = 0; k < from.size(); ++k) {
                const int row = rowOf.value(oldKeys.at(k), -1);
                to << (row < 0 ? QModelIndex() : index(row, from.at(k).column()));
            }
            // Must come before layoutChanged, when views start using their persistent indexes
            // again.
            changePersistentIndexList(from, to);
            emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        }
        // New rows, a run at a time: the rows kept are in order now, so a
        // row of the new list that is not the next kept one is new.
        QSet<QString> kept;
        kept.reserve(m_rows.size());
        for (const Row& r : std::as_const(m_rows))
            kept.insert(r.key);
        // With kept rows A D and new rows A B C D, position 1 holds D instead of B; the run grows
        // to C, rows 1 to 2 are inserted, and D then matches at position 3.
        for (int i = 0; i < next.size(); ++i) {
            if (i < m_rows.size() && m_rows.at(i).key == next.at(i).key)
                continue;
            int last = i;
            while (last + 1 < next.size() && !kept.contains(next.at(last + 1).key))
                ++last;
            beginInsertRows({}, i, last);
            for (int k = i; k <= last; ++k)
                m_rows.insert(k, next.at(k));
            endInsertRows();
            i = last;
        }
        // Keys that occur twice can defeat the steps above: if the old list has a key twice and
        // the new one once, nothing is removed and the sizes differ, 2 against 1. The reset then
        // brings the model to `next` regardless.
        bool same = m_rows.size() == next.size();
        for (int i = 0; same && i < next.size(); ++i)
            same = m_rows.at(i).key == next.at(i).key;
        if (!same) {
            beginResetModel();
            m_rows = next;
            endResetModel();
            emit countChanged();
            return;
        }
    }
    // Rows matched by key may still carry an old source row, level or hasChildren, so the whole
    // list is taken over. The empty role list in dataChanged means that all roles may have
    // changed.
    m_rows = next;
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {});
    emit countChanged();
}

// Opens or closes one folder in place, without rebuilding the other rows. In the flat list there
// are no folder rows, so the search finds nothing and the call has no effect.
void CameraSortFilterProxyModel::toggleFolderExpand(const QString& federationID)
{
    int at = -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).isServerFolder && m_rows.at(i).id == federationID) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return;
    // remove() returns true if the server was collapsed, so this one call both tests the state and
    // opens the folder; otherwise the else branch closes it.
    if (m_collapsed.remove(federationID)) {
        QObject* server = autonomyOf(federationID);
        const QString name = server ? text(server, "name") : QString();
        // The server's own guid plus those of the spares paired with it by name, so that their
        // cameras open in this folder too.
        QSet<QString> candidates{federationID};
        for (const QPointer<QObject>& a : std::as_const(m_autonomies)) {
            if (a && a->property("isSpare").toBool() && !text(a, "pairedName").isEmpty() && !name.isEmpty() &&
                text(a, "pairedName") == name)
                candidates.insert(text(a, "guid"));
        }
        QList<Camera> all = visibleCameras();
        QList<Camera> own;
        for (const Camera& c : std::as_const(all)) {
            if (candidates.contains(c.federationID) || candidates.contains(c.parentFederationID))
                own << c;
        }
        if (own.isEmpty() && !name.isEmpty()) {
            for (const Camera& c : std::as_const(all)) {
                if (c.serverAliasName == name)
                    own << c;
            }
        }
        sortCameras(own);
        // An empty range must not be announced to views. For a folder at row 3 with two cameras,
        // rows 4 to 5 are inserted.
        if (!own.isEmpty()) {
            beginInsertRows({}, at + 1, at + int(own.size()));
            for (int k = 0; k < own.size(); ++k)
                m_rows.insert(at + 1 + k, cameraRow(own.at(k).sourceRow, 1, own.at(k).id));
            endInsertRows();
        }
        m_rows[at].hasChildren = !own.isEmpty();
    } else {
        m_collapsed.insert(federationID);
        // The folder's cameras are the level 1 rows right after it, up to the next folder or the
        // end of the list.
        int last = at;
        while (last + 1 < m_rows.size() && !m_rows.at(last + 1).isServerFolder && m_rows.at(last + 1).level == 1)
            ++last;
        if (last > at) {
            beginRemoveRows({}, at + 1, last);
            m_rows.erase(m_rows.begin() + at + 1, m_rows.begin() + last + 1);
            endRemoveRows();
        }
    }
    // The folder row itself stays, but its expanded state, and perhaps hasChildren, has changed.
    emit dataChanged(index(at), index(at), {});
    emit countChanged();
}

void CameraSortFilterProxyModel::expandAll()
{
    m_collapsed.clear();
    refresh();
}

// Spares are added as well, though they have no folder; one that later becomes a regular server
// under the same guid would start collapsed.
void CameraSortFilterProxyModel::collapseAll()
{
    for (const QPointer<QObject>& a : std::as_const(m_autonomies)) {
        if (a)
            m_collapsed.insert(text(a, "guid"));
    }
    refresh();
}

// Searches only the rows now in the model, so a camera inside a collapsed folder or removed by a
// filter gives -1 even though the source has it.
int CameraSortFilterProxyModel::findCameraRow(const QString& channelID) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (!m_rows.at(i).isServerFolder && m_rows.at(i).id == channelID)
            return i;
    }
    return -1;
}

bool CameraSortFilterProxyModel::isServerFolderAt(int row) const
{
    return row >= 0 && row < m_rows.size() && m_rows.at(row).isServerFolder;
}

// The number from the last grouped build, collapsed folders included. A server without an entry
// gives 0.
int CameraSortFilterProxyModel::serverVisibleCameraCount(const QString& federationID) const
{
    return m_serverVisibleCounts.value(federationID, 0);
}
