/*
 * Builds a view from a server record, replaces its contents when a newer record comes, and writes
 * it back out. Cells enter through buildCells, which drops repeated ones and lets createCell pick
 * the class, or through addCell. An edit calls backupLayoutData first; recoverLayoutData then puts
 * clones of the saved cells back, while updateFromViewObj discards the backup along with the old
 * cells. The lists hold raw pointers, so each place that empties one deletes its cells first.
 */
#include "serverobjects/qardunview.h"

#include "serverobjects/recordtext.h"

#include <QDebug>
#include <QHash>
#include <QRect>
#include <QSet>

#include "serverobjects/serverobjecthost.h"

namespace {

// Text that is not in ISO 8601 form gives an invalid QDateTime, not an error.
QDateTime isoTime(const std::string& text)
{
    return QDateTime::fromString(qs(text), Qt::ISODate);
}

} // namespace

QArdunView::QArdunView(QObject* parent)
    : QObject(parent), m_viewID(ServerObjectHost::createGUID()), m_createTime(QDateTime::fromSecsSinceEpoch(0)),
      m_lastModifiedTime(QDateTime::fromSecsSinceEpoch(0))
{
}

// Fields are written directly, so no change signals are raised while the object is being built. A
// null record leaves the state set by the delegated constructor.
QArdunView::QArdunView(const ArdunViewObj* record, QObject* parent) : QArdunView(parent)
{
    if (!record)
        return;
    m_viewID = qs(record->guid);
    m_viewName = qs(record->name);
    m_description = qs(record->description);
    m_rows = record->rows;
    m_cols = record->cols;
    m_locked = record->lock;
    m_createTime = isoTime(record->create_time);
    m_lastModifiedTime = isoTime(record->modify_time);
    m_createUser = qs(record->create_user);
    m_lastModifiedUser = qs(record->modify_user);
    m_parentGUID = qs(record->parent_guid);
    m_isFolder = record->is_folder;
    m_isServerFolder = record->is_server_folder;
    m_rawJson = record->raw_json;
    m_propCellRawJson = record->prop_cell_raw_json;
    buildCells(*record);
}

QArdunLayoutCell* QArdunView::createCell(const ArdunCellObj* record, QObject* parent)
{
    if (!record)
        return nullptr;
    // A cell_type not listed here still becomes a plain QArdunLayoutCell, so the view keeps the
    // cell. A new cell class needs a case here to be created from records.
    switch (record->cell_type) {
    case QArdunLayoutCell::Normal: return new QArdunCameraCell(record, parent);
    case QArdunLayoutCell::ROI: return new QArdunROICell(record, parent);
    case QArdunLayoutCell::EMap: return new QArdunEMapCell(record, parent);
    case QArdunLayoutCell::Fisheye: return new QArdunFisheyeCell(record, parent);
    case QArdunLayoutCell::VendorFisheye: return new QArdunVendorFisheyeCell(record, parent);
    case QArdunLayoutCell::DZ: return new QArdunDZCell(record, parent);
    case QArdunLayoutCell::HideOriginalFisheye: return new QArdunHideOriginalFisheyeCell(record, parent);
    case QArdunLayoutCell::WebBrowser: return new QArdunWebBrowserCell(record, parent);
    default: return new QArdunLayoutCell(record, parent);
    }
}

void QArdunView::buildCells(const ArdunViewObj& record)
{
    for (const auto& cell : record.cell_list) {
        // The check runs against the cells already added, so list order decides: a small cell
        // after a larger one that covers it is dropped, while the reverse order keeps both.
        if (!cell || isCellRepeated(cell.get()))
            continue;
        m_cells.append(createCell(cell.get(), this));
    }
}

bool QArdunView::isCellRepeated(const ArdunCellObj* record) const
{
    // HideOriginalFisheye cells take no part on either side: they are not dropped, and they do not
    // cause another cell to be dropped.
    if (!record || record->cell_type == QArdunLayoutCell::HideOriginalFisheye)
        return false;
    // The rectangle is in grid units, x from col and y from row. With an existing 2x2 cell at 0,0,
    // a 1x1 record at col 1, row 1 is repeated; a 2x2 record there also reaches column 2 and is
    // kept.
    const QRect area(record->col, record->row, record->col_span, record->row_span);
    if (area.width() <= 0 && area.height() <= 0)
        return false;
    for (const QArdunLayoutCell* cell : m_cells) {
        if (cell->cellType() == QArdunLayoutCell::HideOriginalFisheye)
            continue;
        const QRect existing(cell->col(), cell->row(), cell->colSpan(), cell->rowSpan());
        if (existing.contains(area)) {
            qDebug().noquote() << "view" << m_viewID << "cell repeated" << record->col << record->row
                               << record->col_span << record->row_span;
            return true;
        }
    }
    return false;
}

void QArdunView::clearCells()
{
    qDeleteAll(m_cells);
    m_cells.clear();
    emit layoutCellsChanged();
}

void QArdunView::addCell(int col, int colSpan, int row, int rowSpan, QArdunLayoutCell* cell)
{
    if (!cell)
        return;
    cell->setCol(col);
    cell->setColSpan(colSpan);
    cell->setRow(row);
    cell->setRowSpan(rowSpan);
    cell->setParent(this);
    m_cells.append(cell);
    emit layoutCellsChanged();
}

// The view's id, times, users and server-folder flag are left as they were. The setters signal
// before the cells are rebuilt, so a slot on rowsChanged still sees the old cells;
// layoutCellsChanged marks the finished layout.
void QArdunView::updateFromViewObj(const ArdunViewObj* record)
{
    if (!record)
        return;
    setViewName(qs(record->name));
    setDescription(qs(record->description));
    setRows(record->rows);
    setCols(record->cols);
    setLocked(record->lock);
    setParentGUID(qs(record->parent_guid));
    setIsFolder(record->is_folder);
    m_rawJson = record->raw_json;
    m_propCellRawJson = record->prop_cell_raw_json;
    // The backup belongs to the layout being replaced, so it is dropped with it and cannot be
    // recovered over the new one.
    releaseLayoutBackup();
    qDeleteAll(m_cells);
    m_cells.clear();
    buildCells(*record);
    emit layoutCellsChanged();
    emit updated(true);
    // Cleared last, so that a slot that sets modified during the signals above does not leave it
    // set.
    setModified(false);
}

ArdunViewObjPtr QArdunView::toViewObj() const
{
    auto r = std::make_shared<ArdunViewObj>();
    r->guid = m_viewID.toStdString();
    r->name = m_viewName.toStdString();
    r->description = m_description.toStdString();
    r->parent_guid = m_parentGUID.toStdString();
    r->rows = m_rows;
    r->cols = m_cols;
    r->lock = m_locked;
    r->is_folder = m_isFolder;
    r->raw_json = m_rawJson;
    r->prop_cell_raw_json = m_propCellRawJson;
    for (const QArdunLayoutCell* cell : m_cells) {
        if (auto record = cell->toCellObj())
            r->cell_list.push_back(std::move(record));
    }
    return r;
}

void QArdunView::backupLayoutData(bool bOverWrite)
{
    if (!bOverWrite && !m_backupCells.isEmpty())
        return;
    m_backupRows = m_rows;
    m_backupCols = m_cols;
    setParentGUIDBackup(m_parentGUID);
    qDeleteAll(m_backupCells);
    m_backupCells.clear();
    for (const QArdunLayoutCell* cell : std::as_const(m_cells))
        m_backupCells.append(cell->clone());
}

void QArdunView::recoverLayoutData()
{
    m_rows = m_backupRows;
    m_cols = m_backupCols;
    // The host is told while m_parentGUID still holds the edited folder, since the call passes
    // both ids; the setter below overwrites it.
    if (m_parentGUIDBackup != m_parentGUID)
        ServerObjectHost::instance()->recoveryViewParentGUID(m_viewID, m_parentGUID, m_parentGUIDBackup);
    setParentGUID(m_parentGUIDBackup);
    qDeleteAll(m_cells);
    m_cells.clear();
    for (const QArdunLayoutCell* cell : std::as_const(m_backupCells)) {
        // Clones are installed because releaseLayoutBackup deletes the backup's own cells.
        QArdunLayoutCell* copy = cell->clone();
        copy->setParent(this);
        m_cells.append(copy);
    }
    releaseLayoutBackup();
}

void QArdunView::releaseLayoutBackup()
{
    m_backupRows = -1;
    m_backupCols = -1;
    setParentGUIDBackup(QStringLiteral("NONE"));
    qDeleteAll(m_backupCells);
    m_backupCells.clear();
}

QStringList QArdunView::getChannelIDList() const
{
    // The set drops duplicates, so two cells on one channel give one id, and the result has no
    // fixed order. A cell with no channelID property gives an empty string and is skipped.
    QSet<QString> ids;
    for (const QArdunLayoutCell* cell : m_cells) {
        const QString id = cell->property("channelID").toString();
        if (!id.isEmpty())
            ids.insert(id);
    }
    return QStringList(ids.begin(), ids.end());
}

QArdunView* QArdunView::createTempView(QObject* parent, const QString& name) const
{
    auto* view = new QArdunView(parent);
    view->m_viewName = name;
    view->m_description = m_description;
    view->m_rows = m_rows;
    view->m_cols = m_cols;
    view->m_parentGUID = m_parentGUID;
    // All new ids are drawn before any cell is copied, because a child cell may come before its
    // parent in the list. If cell A gets the new id X, an ROI cell with parentCellId A is given X;
    // a parent id not found in this view becomes empty.
    QHash<QString, QString> newIds;
    for (const QArdunLayoutCell* cell : m_cells)
        newIds.insert(cell->guid(), ServerObjectHost::createGUID());
    for (const QArdunLayoutCell* cell : m_cells) {
        QArdunLayoutCell* copy = cell->clone();
        copy->setGuid(newIds.value(cell->guid()));
        const int type = cell->cellType();
        if (type == QArdunLayoutCell::ROI || type == QArdunLayoutCell::Fisheye ||
            type == QArdunLayoutCell::VendorFisheye)
            copy->setProperty("parentCellId", newIds.value(cell->property("parentCellId").toString()));
        copy->setParent(view);
        view->m_cells.append(copy);
    }
    return view;
}

QQmlListProperty<QArdunLayoutCell> QArdunView::cellsList()
{
    return QQmlListProperty<QArdunLayoutCell>(this, &m_cells);
}

// An equal value returns early, which avoids needless signals and stops two-way bindings from
// looping. The field is set before the signal so that slots read the new value.
#define ORV_VIEW_SETTER(type, setter, field, signal)                                                                   \
    void QArdunView::setter(type v)                                                                                    \
    {                                                                                                                  \
        if (field == v)                                                                                                \
            return;                                                                                                    \
        field = v;                                                                                                     \
        emit signal();                                                                                                 \
    }
ORV_VIEW_SETTER(const QString&, setViewName, m_viewName, viewNameChanged)
ORV_VIEW_SETTER(int, setRows, m_rows, rowsChanged)
ORV_VIEW_SETTER(int, setCols, m_cols, colsChanged)
ORV_VIEW_SETTER(const QString&, setDescription, m_description, descriptionChanged)
ORV_VIEW_SETTER(const QDateTime&, setCreateTime, m_createTime, createTimeChanged)
ORV_VIEW_SETTER(const QString&, setCreateUser, m_createUser, createUserChanged)
ORV_VIEW_SETTER(const QDateTime&, setLastModifiedTime, m_lastModifiedTime, lastModifiedTimeChanged)
ORV_VIEW_SETTER(const QString&, setLastModifiedUser, m_lastModifiedUser, lastModifiedUserChanged)
ORV_VIEW_SETTER(bool, setModified, m_modified, modifiedChanged)
ORV_VIEW_SETTER(bool, setLocked, m_locked, lockedChanged)
ORV_VIEW_SETTER(bool, setIsLocal, m_isLocal, isLocalChanged)
ORV_VIEW_SETTER(bool, setIsDropTepmlate, m_isDropTepmlate, isDropTepmlateChanged)
ORV_VIEW_SETTER(const QString&, setParentGUID, m_parentGUID, parentGUIDChanged)
ORV_VIEW_SETTER(bool, setIsFolder, m_isFolder, isFolderChanged)
ORV_VIEW_SETTER(const QString&, setParentGUIDBackup, m_parentGUIDBackup, parentGUIDBackupChanged)
ORV_VIEW_SETTER(bool, setIsExpand, m_isExpand, isExpandChanged)
ORV_VIEW_SETTER(bool, setIsServerFolder, m_isServerFolder, isServerFolderChanged)
#undef ORV_VIEW_SETTER
