/*
 * Keeps a tree of camera folders and flattens it into list rows: folders sorted by name, each
 * followed, while expanded, by its sub-folders and then its cameras. The lasting state is the
 * folder records plus the list of root-level cameras; it is read from and written to a JSON array,
 * and edits announce themselves with dataModified. The channel index and the rows are derived from
 * that state and the source model, and refresh() rebuilds both inside a model reset. Parent and
 * child folders name each other by id, so an edit has to update both links before it refreshes.
 */
#include "settings/foldersortfilterproxymodel.h"

#include "appstate/globaldata.h"

#include <QDebug>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>

namespace {

// Upper bound for walks along folder ids or nested JSON. The ids come from stored data and may
// form a loop, which would otherwise never end. It is separate from kMaxLevel, the limit on how
// deep folders may be nested.
constexpr int kMaxWalk = 1000;

// Reads a property by name; a property the object lacks yields an empty string. The object itself
// must not be null.
QString folderText(const QObject* o, const char* name)
{
    return o->property(name).toString();
}

// Every camera guid anywhere inside a folder object, depth first in
// document order.
void collectCameras(const QJsonObject& folder, QStringList& out, int depth = 0)
{
    // Each level of nesting costs one stack frame, so the recursion is cut here; anything nested
    // deeper is dropped.
    if (depth > kMaxWalk)
        return;
    for (const QJsonValue& v : folder.value(QLatin1String("children")).toArray()) {
        const QJsonObject child = v.toObject();
        const QString type = child.value(QLatin1String("type")).toString();
        if (type == QLatin1String("camera")) {
            const QString guid = child.value(QLatin1String("guid")).toString();
            if (!guid.isEmpty())
                out << guid;
        } else if (type == QLatin1String("folder")) {
            collectCameras(child, out, depth + 1);
        }
    }
}

// The stored form of a placed camera holds only its guid and type. Name, index and server are read
// from the live channel whenever rows are built or shown.
QJsonObject cameraObject(const QString& id)
{
    return QJsonObject{{QStringLiteral("guid"), id}, {QStringLiteral("type"), QStringLiteral("camera")}};
}

} // namespace

FolderSortFilterProxyModel::FolderSortFilterProxyModel(QObject* parent) : SourceListModel(parent) {}

// ---- properties ----

void FolderSortFilterProxyModel::setSortOrder(int order)
{
    // An unchanged value returns early, here and in the other setters, because each refresh resets
    // the whole model.
    if (order == m_sortOrder)
        return;
    m_sortOrder = order;
    emit sortOrderChanged();
    refresh();
}

void FolderSortFilterProxyModel::setFilterText(const QString& value)
{
    // Surrounding blanks do not count: " cam " filters by "cam", and a text of blanks alone
    // becomes empty and brings the folder tree back.
    const QString trimmed = value.trimmed();
    if (trimmed == m_filterText)
        return;
    m_filterText = trimmed;
    emit filterTextChanged();
    emit isFilteringChanged();
    refresh();
}

void FolderSortFilterProxyModel::setFilterFederationID(const QString& id)
{
    if (id == m_filterFederationID)
        return;
    // Matched against a channel's own federation id and its parent's, so one value can select the
    // cameras of a server and of those below it.
    m_filterFederationID = id;
    emit filterFederationIDChanged();
    refresh();
}

void FolderSortFilterProxyModel::setFilterServerName(const QString& name)
{
    if (name == m_filterServerName)
        return;
    m_filterServerName = name;
    emit filterServerNameChanged();
    refresh();
}

void FolderSortFilterProxyModel::setRemovedChannelsOnBottom(bool on)
{
    if (on == m_removedChannelsOnBottom)
        return;
    m_removedChannelsOnBottom = on;
    emit removedChannelsOnBottomChanged();
    refresh();
}

// ---- lookups ----

FolderSortFilterProxyModel::FolderRecord* FolderSortFilterProxyModel::folder(const QString& id)
{
    // Linear search that returns the first record with the id. The pointer leads into m_folders,
    // so it must not be used after a record has been appended or removed.
    for (FolderRecord& f : m_folders)
        if (f.folderID == id)
            return &f;
    return nullptr;
}

const FolderSortFilterProxyModel::FolderRecord* FolderSortFilterProxyModel::folder(const QString& id) const
{
    for (const FolderRecord& f : m_folders)
        if (f.folderID == id)
            return &f;
    return nullptr;
}

QObject* FolderSortFilterProxyModel::channel(const QString& id) const
{
    // Null when the channel is not in the source or was left out of the index for lack of the
    // video right; callers have to check.
    return m_channelIndex.value(id);
}

int FolderSortFilterProxyModel::folderDepth(const QString& folderID) const
{
    // Counts the steps up to the root level: a top folder has depth 0, its sub-folder 1. An
    // unknown folder, or one whose parent has no record, also ends at 0.
    int depth = 0;
    const FolderRecord* f = folder(folderID);
    while (f && !f->parentFolderID.isEmpty() && depth < kMaxWalk) {
        f = folder(f->parentFolderID);
        if (!f)
            break;
        ++depth;
    }
    return depth;
}

int FolderSortFilterProxyModel::subtreeHeight(const QString& folderID) const
{
    // Iterative, depth-bounded: a stored cycle ends at kMaxWalk levels.
    struct Item {
        const FolderRecord* folder;
        int level;
    };
    // Counts levels including the folder itself: 1 without sub-folders, 3 when a sub-folder has a
    // sub-folder of its own, 0 for an unknown id.
    const FolderRecord* top = folder(folderID);
    if (!top)
        return 0;
    int height = 0;
    QList<Item> stack{{top, 1}};
    while (!stack.isEmpty()) {
        const Item item = stack.takeLast();
        height = std::max(height, item.level);
        if (item.level >= kMaxWalk)
            continue;
        for (const QString& child : item.folder->childFolderIDs)
            if (const FolderRecord* c = folder(child))
                stack.append({c, item.level + 1});
    }
    return height;
}

bool FolderSortFilterProxyModel::isInSubtree(const QString& candidateID, const QString& folderID) const
{
    // Walks up from the candidate instead of down from the folder, so only one chain of parents is
    // visited. A folder does not count as part of its own subtree; callers that must exclude it
    // test for equality themselves.
    if (candidateID.isEmpty() || folderID.isEmpty())
        return false;
    const FolderRecord* f = folder(candidateID);
    for (int steps = 0; f && !f->parentFolderID.isEmpty() && steps < kMaxWalk; ++steps) {
        if (f->parentFolderID == folderID)
            return true;
        f = folder(f->parentFolderID);
    }
    return false;
}

QString FolderSortFilterProxyModel::folderPath(const QString& folderID) const
{
    // Collects names from the folder upwards, prepending each, so the result reads from the top
    // down, such as "Site / Hall / Door". An unknown id gives an empty string.
    QStringList names;
    const FolderRecord* f = folder(folderID);
    while (f && names.size() < kMaxWalk) {
        names.prepend(f->folderName);
        if (f->parentFolderID.isEmpty())
            break;
        f = folder(f->parentFolderID);
    }
    return names.join(QStringLiteral(" / "));
}

QString FolderSortFilterProxyModel::location(const QString& folderID) const
{
    // An id without a record, the empty one included, stands for the root level. The text is fixed
    // because it goes into log lines; the translated name is used for the move targets.
    return folder(folderID) ? folderPath(folderID) : QStringLiteral("Root");
}

QString FolderSortFilterProxyModel::getParentFolderID(const QString& folderID) const
{
    const FolderRecord* f = folder(folderID);
    return f ? f->parentFolderID : QString();
}

bool FolderSortFilterProxyModel::hasChildFolders(const QString& folderID) const
{
    const FolderRecord* f = folder(folderID);
    return f && !f->childFolderIDs.isEmpty();
}

bool FolderSortFilterProxyModel::folderNameExists(const QString& name, const QString& parentFolderID,
                                                  const QString& excludeFolderID) const
{
    // Compares only folders under the same parent and ignores case, so "Hall" and "hall" collide
    // there but not in different parents. Passing a folder's own id as the exclusion lets it keep
    // its name. Creating and renaming do not ask this method themselves.
    for (const FolderRecord& f : m_folders) {
        if (f.folderID != excludeFolderID && f.parentFolderID == parentFolderID &&
            f.folderName.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool FolderSortFilterProxyModel::wouldExceedFolderDepth(const QString& folderID, const QString& targetFolderID) const
{
    // Moving to the root level cannot make a branch deeper, and unknown ids have nothing to
    // measure, so neither counts as exceeding.
    if (targetFolderID.isEmpty() || !folder(folderID) || !folder(targetFolderID))
        return false;
    // The deepest folder lands at target depth plus subtree height. A folder with one level of
    // sub-folders (height 2) moved under a target at depth 1 puts its lowest level at depth 3,
    // which is allowed only while kMaxLevel is at least 3.
    return subtreeHeight(folderID) + folderDepth(targetFolderID) > kMaxLevel;
}

QString FolderSortFilterProxyModel::newFolderId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void FolderSortFilterProxyModel::log(const QString& line)
{
    qInfo().noquote() << line;
    // The instance may be null; the line then goes to the Qt log alone.
    if (GlobalData* gd = GlobalData::instance())
        gd->clientLog(line);
}

// ---- folder operations ----

QString FolderSortFilterProxyModel::createFolder(const QString& name)
{
    // The parent id stays empty, which is what marks a top-level folder for toJson() and
    // rebuildRows().
    FolderRecord f;
    f.folderID = newFolderId();
    f.folderName = name;
    m_folders.append(f);
    refresh();
    emit dataModified();
    log(QStringLiteral("[Camera] Folder added: %1").arg(name));
    return f.folderID;
}

QString FolderSortFilterProxyModel::createSubFolder(const QString& parentFolderID, const QString& name)
{
    FolderRecord* parent = folder(parentFolderID);
    if (!parent)
        return {};
    // The new folder would sit one deeper than its parent. A parent at depth kMaxLevel - 1 may
    // still take one; a parent at kMaxLevel may not.
    if (folderDepth(parentFolderID) >= kMaxLevel) {
        qWarning() << "FolderSortFilterProxyModel: cannot create sub-folder, max depth" << kMaxLevel + 1
                   << "levels reached under" << parentFolderID;
        return {};
    }
    // The name is copied and the child id linked before m_folders grows, because that append can
    // move the records and leave the parent pointer dangling.
    const QString parentName = parent->folderName;
    FolderRecord f;
    f.folderID = newFolderId();
    f.folderName = name;
    f.parentFolderID = parentFolderID;
    parent->childFolderIDs.append(f.folderID);
    m_folders.append(f);
    // Expands the parent so that the new folder gets a row at once, provided the folders above it
    // are expanded too.
    m_expanded.insert(parentFolderID);
    refresh();
    emit dataModified();
    log(QStringLiteral("[Camera] Sub-folder added: %1 under: %2").arg(name, parentName));
    return f.folderID;
}

void FolderSortFilterProxyModel::renameFolder(const QString& folderID, const QString& newName)
{
    FolderRecord* f = folder(folderID);
    if (!f)
        return;
    // Kept for the log line, since the record is overwritten next.
    const QString oldName = f->folderName;
    f->folderName = newName;
    refresh();
    emit dataModified();
    log(QStringLiteral("[Camera] Folder renamed: %1 to: %2").arg(oldName, newName));
}

void FolderSortFilterProxyModel::deleteFolder(const QString& folderID)
{
    const FolderRecord* top = folder(folderID);
    if (!top)
        return;
    // Copied out because the record is gone by the time the parent is unlinked and the log line
    // written.
    const QString name = top->folderName;
    const QString parentID = top->parentFolderID;
    // Gathers the whole branch first and changes m_folders only afterwards. Cameras in it are not
    // deleted with their folders but return to the root level.
    QSet<QString> doomed;
    QStringList rescued;
    QStringList stack{folderID};
    while (!stack.isEmpty()) {
        const QString id = stack.takeLast();
        if (doomed.contains(id))
            continue; // (a stored loop is walked once)
        // Every record of the id goes, so the cameras of all are rescued.
        for (const FolderRecord& f : std::as_const(m_folders)) {
            if (f.folderID != id)
                continue;
            doomed.insert(id);
            rescued << f.channelIDs;
            stack << f.childFolderIDs;
        }
    }
    // A camera already on the root level, or listed in several deleted folders, is added only
    // once.
    for (const QString& id : std::as_const(rescued))
        if (!m_rootChannelIDs.contains(id))
            m_rootChannelIDs.append(id);
    // Only the link to the deleted top needs removing; the links below it disappear together with
    // their records.
    if (FolderRecord* parent = folder(parentID))
        parent->childFolderIDs.removeAll(folderID);
    m_folders.removeIf([&](const FolderRecord& f) { return doomed.contains(f.folderID); });
    // Expansion is remembered by id, so entries of deleted folders would otherwise linger in the
    // set.
    for (const QString& id : std::as_const(doomed))
        m_expanded.remove(id);
    refresh();
    emit dataModified();
    log(QStringLiteral("[Camera] Folder deleted: %1").arg(name));
}

QVariantList FolderSortFilterProxyModel::getAvailableMoveTargets(const QString& itemID, bool isFolder) const
{
    auto entry = [](const QString& id, const QString& name) {
        return QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
    };
    // An entry with an empty id means the root level, the same convention moveFolder() and
    // moveCamera() use for their target.
    const QString root = tr("Root", "root folder level in camera grouping");
    QVariantList out;
    if (isFolder) {
        const FolderRecord* moved = folder(itemID);
        if (!moved)
            return out;
        if (!moved->parentFolderID.isEmpty())
            out << entry(QString(), root);
        // Measured once, as it is the same for every target; the loop then applies the same depth
        // rule as moveFolder().
        const int height = subtreeHeight(itemID);
        for (const FolderRecord& f : m_folders) {
            // Leaves out targets that would change nothing (the current parent) or are impossible
            // (the folder itself and everything below it).
            if (f.folderID == itemID || f.folderID == moved->parentFolderID || isInSubtree(f.folderID, itemID))
                continue;
            if (height + folderDepth(f.folderID) <= kMaxLevel)
                out << entry(f.folderID, folderPath(f.folderID));
        }
        return out;
    }
    // Stays empty for a camera in no folder; the root level is then not offered, because the
    // camera counts as being there already.
    QString current;
    for (const FolderRecord& f : m_folders) {
        if (f.channelIDs.contains(itemID)) {
            current = f.folderID;
            break;
        }
    }
    if (!current.isEmpty())
        out << entry(QString(), root);
    // Cameras take up no folder level, so depth does not limit their targets.
    for (const FolderRecord& f : m_folders)
        if (f.folderID != current)
            out << entry(f.folderID, folderPath(f.folderID));
    return out;
}

void FolderSortFilterProxyModel::moveCamera(const QString& channelID, const QString& targetFolderID)
{
    // Remembered only for the log line; the removal below does not rely on it.
    QString oldFolder;
    for (const FolderRecord& f : std::as_const(m_folders)) {
        if (f.channelIDs.contains(channelID)) {
            oldFolder = f.folderID;
            break;
        }
    }
    // An id without a record gives null, and the camera then goes to the root level.
    FolderRecord* target = folder(targetFolderID);
    const QString newFolder = target ? targetFolderID : QString();
    // Removes the camera from every folder and from the root list, not just from the first place
    // found, so that it ends up in exactly one. A move to its present folder puts it last in the
    // stored order and still reports a modification; only the log line is skipped.
    for (FolderRecord& f : m_folders)
        f.channelIDs.removeAll(channelID);
    m_rootChannelIDs.removeAll(channelID);
    if (target)
        target->channelIDs.append(channelID);
    else
        m_rootChannelIDs.append(channelID);
    const QString oldLocation = location(oldFolder);
    const QString newLocation = location(newFolder);
    refresh();
    emit dataModified();
    if (oldFolder != newFolder) {
        // The channel can be absent from the index, for example without the video right; the log
        // then shows the id instead of the name.
        const QObject* ch = channel(channelID);
        log(QStringLiteral("[Camera] Camera moved: %1 from: %2 to: %3")
                .arg(ch ? folderText(ch, "channelName") : channelID, oldLocation, newLocation));
    }
}

void FolderSortFilterProxyModel::moveFolder(const QString& folderID, const QString& targetFolderID)
{
    FolderRecord* moved = folder(folderID);
    // The last test also covers a top folder moved to the root level, where both ids are empty.
    if (!moved || targetFolderID == folderID || targetFolderID == moved->parentFolderID)
        return;
    if (!targetFolderID.isEmpty()) {
        if (!folder(targetFolderID))
            return;
        // Without this test the branch would hang below itself, cut off from the top-level
        // folders, and neither rebuildRows() nor toJson() would reach it any more.
        if (isInSubtree(targetFolderID, folderID)) {
            qWarning() << "FolderSortFilterProxyModel: cannot move a folder into its own subtree";
            return;
        }
        if (subtreeHeight(folderID) + folderDepth(targetFolderID) > kMaxLevel) {
            qWarning() << "FolderSortFilterProxyModel: move would exceed max folder depth" << kMaxLevel + 1 << "levels";
            return;
        }
    }
    const QString oldParent = moved->parentFolderID;
    // Taken before the links change, so that the log shows where the folder came from.
    const QString oldLocation = location(oldParent);
    const QString name = moved->folderName;
    if (FolderRecord* parent = folder(oldParent))
        parent->childFolderIDs.removeAll(folderID);
    // Both directions of the link change together: the parent id drives depth and path, the child
    // list drives rows and the stored form.
    moved->parentFolderID = targetFolderID;
    if (FolderRecord* target = folder(targetFolderID))
        target->childFolderIDs.append(folderID);
    log(QStringLiteral("[Camera] Folder moved: %1 from: %2 to: %3").arg(name, oldLocation, location(targetFolderID)));
    refresh();
    emit dataModified();
}

void FolderSortFilterProxyModel::toggleFolderExpand(const QString& folderID)
{
    // remove() returns false when the id was not in the set, meaning the folder was collapsed, so
    // it is then inserted. Expansion is not part of the stored form, hence no dataModified here.
    if (!m_expanded.remove(folderID))
        m_expanded.insert(folderID);
    refresh();
}

void FolderSortFilterProxyModel::expandAll()
{
    for (const FolderRecord& f : std::as_const(m_folders))
        m_expanded.insert(f.folderID);
    refresh();
}

void FolderSortFilterProxyModel::collapseAll()
{
    m_expanded.clear();
    refresh();
}

void FolderSortFilterProxyModel::checkNewCameras(const QStringList& knownGUIDs)
{
    // Gathers every camera that already has a place. Cameras missing from the known list are left
    // where they are; this method only adds.
    QSet<QString> placed(m_rootChannelIDs.cbegin(), m_rootChannelIDs.cend());
    for (const FolderRecord& f : std::as_const(m_folders))
        placed.unite(QSet<QString>(f.channelIDs.cbegin(), f.channelIDs.cend()));
    bool added = false;
    for (const QString& id : knownGUIDs) {
        if (placed.contains(id))
            continue;
        // Marking the id as placed at once keeps one that occurs twice in the list from being
        // added twice.
        placed.insert(id);
        m_rootChannelIDs.append(id);
        added = true;
    }
    if (!added)
        return;
    refresh();
    emit dataModified();
}

// ---- stored form ----

void FolderSortFilterProxyModel::fromJson(const QJsonArray& groupList)
{
    // Replaces the whole state, expansion included, so loaded folders start collapsed. Loading
    // emits no dataModified, as nothing differs from what was stored.
    m_folders.clear();
    m_rootChannelIDs.clear();
    m_expanded.clear();
    for (const QJsonValue& v : groupList) {
        const QJsonObject o = v.toObject();
        const QString type = o.value(QLatin1String("type")).toString();
        if (type == QLatin1String("camera")) {
            const QString guid = o.value(QLatin1String("guid")).toString();
            if (!guid.isEmpty())
                m_rootChannelIDs.append(guid);
        } else if (type == QLatin1String("folder")) {
            // Top folders start at depth 0 with an empty parent id; entries of an unknown type are
            // skipped.
            readFolder(o, QString(), 0);
        }
    }
    refresh();
}

void FolderSortFilterProxyModel::readFolder(const QJsonObject& object, const QString& parentID, int depth)
{
    FolderRecord f;
    f.folderID = object.value(QLatin1String("guid")).toString();
    f.folderName = object.value(QLatin1String("name")).toString();
    f.parentFolderID = parentID;
    QList<QJsonObject> subFolders;
    for (const QJsonValue& v : object.value(QLatin1String("children")).toArray()) {
        const QJsonObject child = v.toObject();
        const QString type = child.value(QLatin1String("type")).toString();
        if (type == QLatin1String("camera")) {
            const QString guid = child.value(QLatin1String("guid")).toString();
            if (!guid.isEmpty())
                f.channelIDs.append(guid);
        } else if (type == QLatin1String("folder")) {
            if (depth >= kMaxLevel) {
                // Deeper than the tree may go: its cameras stay here.
                collectCameras(child, f.channelIDs);
            } else {
                // The link is recorded now but the sub-folder is read later, after this record has
                // been stored, so parents come before their children in m_folders.
                f.childFolderIDs.append(child.value(QLatin1String("guid")).toString());
                subFolders.append(child);
            }
        }
    }
    // Copied because the record is moved into the list next, and the sub-folders still need it as
    // their parent id.
    const QString id = f.folderID;
    m_folders.append(std::move(f));
    for (const QJsonObject& child : std::as_const(subFolders))
        readFolder(child, id, depth + 1);
}

QJsonObject FolderSortFilterProxyModel::writeFolder(const FolderRecord& f, int level) const
{
    // Sub-folders are written before cameras, whatever their order was when read: a stored camera
    // followed by a folder comes back as the folder, then the camera. A child id without a record
    // is left out.
    QJsonArray children;
    // No tree goes deeper than kMaxLevel; only a stored loop of ids would.
    for (const QString& child : f.childFolderIDs)
        if (const FolderRecord* c = folder(child); c && level < kMaxLevel)
            children.append(writeFolder(*c, level + 1));
    // Every placed camera is written, also one that is not shown right now
    // (its server not loaded, or no live right): a save must not lose it.
    for (const QString& id : f.channelIDs)
        children.append(cameraObject(id));
    return QJsonObject{{QStringLiteral("guid"), f.folderID},
                       {QStringLiteral("name"), f.folderName},
                       {QStringLiteral("type"), QStringLiteral("folder")},
                       {QStringLiteral("children"), children}};
}

QJsonArray FolderSortFilterProxyModel::toJson() const
{
    QJsonArray out;
    // Starts from the top-level folders alone; all others are written through their parent's child
    // list.
    for (const FolderRecord& f : m_folders)
        if (f.parentFolderID.isEmpty())
            out.append(writeFolder(f, 0));
    for (const QString& id : m_rootChannelIDs)
        out.append(cameraObject(id));
    return out;
}

// ---- rows ----

void FolderSortFilterProxyModel::refresh()
{
    rebuild();
    emit countChanged();
}

void FolderSortFilterProxyModel::rebuild()
{
    cancelScheduledRefresh();
    beginResetModel();
    // The index has to come first, because building the rows looks up each camera in it, and both
    // belong inside the reset because data() uses them together.
    rebuildIndex();
    rebuildRows();
    endResetModel();
}

void FolderSortFilterProxyModel::rebuildIndex()
{
    m_channelIndex.clear();
    m_sourceRowIndex.clear();
    if (!m_source)
        return;
    const int rows = m_source->rowCount();
    m_channelIndex.reserve(rows);
    m_sourceRowIndex.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        QObject* ch = sourceObject(i);
        if (!ch)
            continue;
        const QString id = folderText(ch, "channelID");
        // An unset check lets every channel through. A refused channel stays out of the index and
        // so out of rows, search and child counts, while its place in the folder records is kept.
        if (m_videoRight && !m_videoRight(id))
            continue;
        m_channelIndex.insert(id, ch);
        m_sourceRowIndex.insert(id, i);
    }
}

bool FolderSortFilterProxyModel::passesServerFilter(const QObject* ch) const
{
    // Both filters must pass, and an empty one passes everything. The server name has to match
    // exactly, including case.
    if (!m_filterFederationID.isEmpty() && folderText(ch, "federationID") != m_filterFederationID &&
        folderText(ch, "parentFederationID") != m_filterFederationID)
        return false;
    if (!m_filterServerName.isEmpty() && folderText(ch, "serverAliasName") != m_filterServerName)
        return false;
    return true;
}

int FolderSortFilterProxyModel::childCount(const FolderRecord& f) const
{
    // Counts direct children only, and only those that can be shown: two sub-folders and three
    // cameras, one of them without the video right, give 4.
    int n = 0;
    for (const QString& child : f.childFolderIDs)
        if (folder(child))
            ++n;
    for (const QString& id : f.channelIDs)
        if (const QObject* ch = channel(id); ch && passesServerFilter(ch))
            ++n;
    return n;
}

void FolderSortFilterProxyModel::sortFolders(QList<const FolderRecord*>& folders) const
{
    // Only the descending name order reverses folders; the index and id orders have no meaning for
    // them and fall back to ascending names.
    const bool descending = m_sortOrder == NameDescending;
    std::sort(folders.begin(), folders.end(), [descending](const FolderRecord* a, const FolderRecord* b) {
        const QString x = a->folderName.toLower(), y = b->folderName.toLower();
        return descending ? y < x : x < y;
    });
}

void FolderSortFilterProxyModel::sortCameras(QStringList& ids) const
{
    struct Key {
        QString id, server, name;
        int index = 0;
        bool removed = false;
    };
    // Properties are read once per camera up front, as the comparison runs many times per camera.
    // Each id must be in the channel index, since the channel is used without a null check;
    // appendCameraRows() sees to that.
    QList<Key> keys;
    keys.reserve(ids.size());
    for (const QString& id : std::as_const(ids)) {
        const QObject* ch = channel(id);
        keys.append({id, folderText(ch, "serverAliasName").toLower(), folderText(ch, "channelName").toLower(),
                     ch->property("channelIndex").toInt(), ch->property("isRemoved").toBool()});
    }
    const int order = m_sortOrder;
    const bool removedLast = m_removedChannelsOnBottom;
    std::sort(keys.begin(), keys.end(), [order, removedLast](const Key& a, const Key& b) {
        // Removed channels go last when asked for, then cameras group by server name, always
        // ascending; the chosen order decides only within a server. By descending index, servers
        // "a" and "b" with cameras 1 and 2 each give a2, a1, b2, b1.
        if (removedLast && a.removed != b.removed)
            return !a.removed;
        if (a.server != b.server)
            return a.server < b.server;
        switch (order) {
        case ByIndexAscending: return a.index < b.index;
        case ByIndexDescending: return a.index > b.index;
        case NameDescending: return b.name < a.name;
        case NameAscending: return a.name < b.name;
        default: return a.id < b.id;
        }
    });
    ids.clear();
    for (const Key& k : std::as_const(keys))
        ids << k.id;
}

void FolderSortFilterProxyModel::appendCameraRows(const QStringList& placed, int level, const QString& folderID)
{
    // Ids without an indexed channel, or failing the server filter, get no row but stay in the
    // folder record.
    QStringList ids;
    for (const QString& id : placed)
        if (const QObject* ch = channel(id); ch && passesServerFilter(ch))
            ids << id;
    sortCameras(ids);
    for (const QString& id : std::as_const(ids)) {
        FolderRow r;
        r.sourceRow = m_sourceRowIndex.value(id, -1);
        r.level = level;
        r.itemID = id;
        r.parentFolderID = folderID;
        m_rows.append(r);
    }
}

void FolderSortFilterProxyModel::appendFolderRows(const FolderRecord& f, int level)
{
    FolderRow r;
    r.level = level;
    r.itemID = f.folderID;
    r.isFolder = true;
    r.childCount = childCount(f);
    r.parentFolderID = f.parentFolderID;
    // The folder's own row is added even when its child count is 0, so empty folders remain
    // visible; a collapsed one ends here.
    m_rows.append(r);
    if (!m_expanded.contains(f.folderID))
        return;
    QList<const FolderRecord*> subs;
    // No tree goes deeper than kMaxLevel; only a stored loop of ids would.
    if (level < kMaxLevel) {
        for (const QString& child : f.childFolderIDs)
            if (const FolderRecord* c = folder(child))
                subs << c;
    }
    sortFolders(subs);
    for (const FolderRecord* c : std::as_const(subs))
        appendFolderRows(*c, level + 1);
    appendCameraRows(f.channelIDs, level + 1, f.folderID);
}

void FolderSortFilterProxyModel::rebuildRows()
{
    m_rows.clear();
    if (!m_source)
        return;
    // A search ignores the folders: it runs over all indexed channels, placed or not, and lists
    // the matches flat at level 0 without a parent. The server filters still apply.
    if (!m_filterText.isEmpty()) {
        const QString f = m_filterText.toLower();
        QStringList ids;
        for (auto it = m_channelIndex.cbegin(); it != m_channelIndex.cend(); ++it) {
            const QObject* ch = it.value();
            if (!ch || !passesServerFilter(ch))
                continue;
            if (folderText(ch, "channelName").toLower().contains(f) || folderText(ch, "displayName").toLower().contains(f) ||
                folderText(ch, "serverAliasName").toLower().contains(f))
                ids << it.key();
        }
        appendCameraRows(ids, 0, QString());
        return;
    }
    // Room for one row per folder and per placed camera, as if everything were expanded; it only
    // saves reallocations.
    qsizetype reserve = m_rootChannelIDs.size();
    for (const FolderRecord& f : std::as_const(m_folders))
        reserve += 1 + f.channelIDs.size();
    m_rows.reserve(reserve);
    QList<const FolderRecord*> tops;
    // The pointers stay valid because nothing changes m_folders while rows are being built.
    for (const FolderRecord& f : std::as_const(m_folders))
        if (f.parentFolderID.isEmpty())
            tops << &f;
    sortFolders(tops);
    for (const FolderRecord* f : std::as_const(tops))
        appendFolderRows(*f, 0);
    appendCameraRows(m_rootChannelIDs, 0, QString());
}

int FolderSortFilterProxyModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has no children, so any valid parent gets 0.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QHash<int, QByteArray> FolderSortFilterProxyModel::roleNames() const
{
    return {
        {Qt::DisplayRole, "display"},       {LevelRole, "level"},
        {IsExpandedRole, "isExpanded"},     {ChannelPtrRole, "channelPtr"},
        {ChannelIDRole, "channelID"},       {ChannelNameRole, "channelName"},
        {IsFolderRole, "isFolder"},         {FolderNameRole, "folderName"},
        {FolderIDRole, "folderID"},         {ChannelIndexRole, "channelIndex"},
        {IsRemovedRole, "isRemoved"},       {ServerAliasNameRole, "serverAliasName"},
        {FederationIDRole, "federationID"}, {ChildCountRole, "childCount"},
        {IsSubFolderRole, "isSubFolder"},   {ParentFolderIDRole, "parentFolderID"},
    };
}

QVariant FolderSortFilterProxyModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const FolderRow& row = m_rows.at(index.row());
    if (row.isFolder) {
        // The name is read from the record, not from the row, which holds just the id and the
        // values computed during the rebuild.
        const FolderRecord* f = folder(row.itemID);
        if (!f)
            return {};
        switch (role) {
        case Qt::DisplayRole:
        case ChannelNameRole:
        case FolderNameRole: return f->folderName;
        case LevelRole: return row.level;
        case IsExpandedRole: return m_expanded.contains(row.itemID);
        case ChannelPtrRole: return {};
        case ChannelIDRole: return QString();
        case IsFolderRole: return true;
        case FolderIDRole: return f->folderID;
        case ChannelIndexRole: return -1;
        case IsRemovedRole: return false;
        case ServerAliasNameRole:
        case FederationIDRole: return QString();
        case ChildCountRole: return row.childCount;
        case IsSubFolderRole: return !f->parentFolderID.isEmpty();
        case ParentFolderIDRole: return row.parentFolderID;
        default: return {};
        }
    }
    QObject* ch = channel(row.itemID);
    // When the index has no channel object, the row's source position is tried instead, after a
    // range check because the source may have shrunk since the rebuild.
    if (!ch && m_source && row.sourceRow >= 0 && row.sourceRow < m_source->rowCount())
        ch = m_source->data(m_source->index(row.sourceRow, 0), Qt::DisplayRole).value<QObject*>();
    if (!ch)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case ChannelNameRole: return ch->property("channelName");
    case LevelRole: return row.level;
    case IsExpandedRole: return false;
    case ChannelPtrRole: return QVariant::fromValue(ch);
    case ChannelIDRole: return ch->property("channelID");
    case IsFolderRole: return false;
    // Folder fields are empty for a camera, just as the channel id is empty for a folder, so a
    // delegate can read any role on either kind of row.
    case FolderNameRole:
    case FolderIDRole: return QString();
    case ChannelIndexRole: return ch->property("channelIndex");
    case IsRemovedRole: return ch->property("isRemoved");
    case ServerAliasNameRole: return ch->property("serverAliasName");
    case FederationIDRole: return ch->property("federationID");
    case ChildCountRole: return 0;
    case IsSubFolderRole: return false;
    case ParentFolderIDRole: return row.parentFolderID;
    default: return {};
    }
}

int FolderSortFilterProxyModel::findCameraRow(const QString& channelID) const
{
    // Searches the current rows only: a camera inside a collapsed folder or hidden by a filter
    // gives -1, although it is still placed.
    for (int i = 0; i < m_rows.size(); ++i)
        if (!m_rows.at(i).isFolder && m_rows.at(i).itemID == channelID)
            return i;
    return -1;
}

bool FolderSortFilterProxyModel::isFolderAt(int row) const
{
    return row >= 0 && row < m_rows.size() && m_rows.at(row).isFolder;
}

QString FolderSortFilterProxyModel::getFolderIdAt(int row) const
{
    return isFolderAt(row) ? m_rows.at(row).itemID : QString();
}
