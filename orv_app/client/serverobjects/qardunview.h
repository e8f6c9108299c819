/*
 * Keeps a grid of cells, one backup of that grid and the descriptive fields of a view as QObject
 * state that QML can bind to. A record fills it through the constructor or updateFromViewObj, and
 * toViewObj gives a new record back. Current cells and backup cells are two lists with their own
 * objects, and each list is deleted and refilled on its own. Raw server JSON is carried along
 * beside the parsed fields.
 */
#pragma once
// One saved view (a tile layout) or view folder as QML sees it: its grid size,
// its layout cells, the edit backup that a cancel restores, and the
// conversion to and from the server's view record. GUI thread only.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QQmlListProperty>
#include <QString>
#include <QStringList>
#include <memory>

#include "serverobjects/qardunlayoutcell.h"

using ArdunViewObj = ArdunAgentData::UserAddedResource::View::ViewObj;
using ArdunViewObjPtr = std::shared_ptr<ArdunViewObj>;

// The cells property is CONSTANT because it hands out the same list throughout; the contents do
// change, and layoutCellsChanged is the signal for that.
class QArdunView : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString viewID READ viewID NOTIFY viewIDChanged)
    Q_PROPERTY(QString viewName READ viewName WRITE setViewName NOTIFY viewNameChanged)
    Q_PROPERTY(int rows READ rows WRITE setRows NOTIFY rowsChanged)
    Q_PROPERTY(int cols READ cols WRITE setCols NOTIFY colsChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    Q_PROPERTY(QDateTime createTime READ createTime NOTIFY createTimeChanged)
    Q_PROPERTY(QString createUser READ createUser NOTIFY createUserChanged)
    Q_PROPERTY(QDateTime lastModifiedTime READ lastModifiedTime NOTIFY lastModifiedTimeChanged)
    Q_PROPERTY(QString lastModifiedUser READ lastModifiedUser NOTIFY lastModifiedUserChanged)
    Q_PROPERTY(bool modified READ modified WRITE setModified NOTIFY modifiedChanged)
    Q_PROPERTY(bool locked READ locked WRITE setLocked NOTIFY lockedChanged)
    Q_PROPERTY(bool isLocal READ isLocal WRITE setIsLocal NOTIFY isLocalChanged)
    Q_PROPERTY(bool isDropTepmlate READ isDropTepmlate WRITE setIsDropTepmlate NOTIFY isDropTepmlateChanged)
    Q_PROPERTY(QQmlListProperty<QArdunLayoutCell> cells READ cellsList CONSTANT)
    Q_PROPERTY(QDateTime lastLoggedTime MEMBER m_lastLoggedTime)
    Q_PROPERTY(QString parentGUID READ parentGUID WRITE setParentGUID NOTIFY parentGUIDChanged)
    Q_PROPERTY(bool isFolder READ isFolder WRITE setIsFolder NOTIFY isFolderChanged)
    Q_PROPERTY(QString parentGUIDBackup READ parentGUIDBackup WRITE setParentGUIDBackup NOTIFY parentGUIDBackupChanged)
    Q_PROPERTY(bool isExpand READ isExpand WRITE setIsExpand NOTIFY isExpandChanged)
    Q_PROPERTY(bool isServerFolder READ isServerFolder WRITE setIsServerFolder NOTIFY isServerFolderChanged)
public:
    // Gives the view a fresh GUID and epoch times, so it has an id even without a record.
    explicit QArdunView(QObject* parent = nullptr);
    // The view itself stores no pointer to the record; null gives the same state as the
    // constructor above.
    QArdunView(const ArdunViewObj* record, QObject* parent);

    // Copies rows, cols, parent folder and cells. Without bOverWrite a backup that holds cells is
    // kept, so repeated calls in one edit still lead back to the first layout.
    Q_INVOKABLE void backupLayoutData(bool bOverWrite = false);
    // Needs a backup taken first: rows, cols and parent are copied from it as they stand, and
    // without one those are -1, -1 and "NONE". It also releases the backup, so each recovery needs
    // a new one.
    Q_INVOKABLE void recoverLayoutData();
    Q_INVOKABLE QStringList getChannelIDList() const;

    // A cell of the class the record's cell_type names; null without a record.
    static QArdunLayoutCell* createCell(const ArdunCellObj* record, QObject* parent);
    // Takes ownership of the cell. Each start is followed by its span, unlike the col, row,
    // col_span, row_span order used with records, and swapped ints would still compile. No check
    // for a repeated area is made.
    void addCell(int col, int colSpan, int row, int rowSpan, QArdunLayoutCell* cell);
    // Deletes every cell and empties the list (a grid save writes them anew).
    void clearCells();
    void updateFromViewObj(const ArdunViewObj* record);
    // Makes a new record on each call. Times, users and the server-folder flag are not written
    // into it, and a cell whose toCellObj gives null is left out.
    ArdunViewObjPtr toViewObj() const;
    void releaseLayoutBackup();
    // The copy has new ids for itself and its cells; the parent argument owns it, or the caller
    // when that is null.
    QArdunView* createTempView(QObject* parent, const QString& name) const;
    // The record's area lies inside an existing cell.
    bool isCellRepeated(const ArdunCellObj* record) const;

    // This is the live list: pointers taken from it dangle after clearCells, updateFromViewObj or
    // recoverLayoutData.
    const QList<QArdunLayoutCell*>& cells() const { return m_cells; }
    int backupRows() const { return m_backupRows; }
    int backupCols() const { return m_backupCols; }
    const QList<QArdunLayoutCell*>& backupCells() const { return m_backupCells; }

    QString viewID() const { return m_viewID; }
    QString viewName() const { return m_viewName; }
    void setViewName(const QString& v);
    int rows() const { return m_rows; }
    void setRows(int v);
    int cols() const { return m_cols; }
    void setCols(int v);
    QString description() const { return m_description; }
    void setDescription(const QString& v);
    QDateTime createTime() const { return m_createTime; }
    void setCreateTime(const QDateTime& v);
    QString createUser() const { return m_createUser; }
    void setCreateUser(const QString& v);
    QDateTime lastModifiedTime() const { return m_lastModifiedTime; }
    void setLastModifiedTime(const QDateTime& v);
    QString lastModifiedUser() const { return m_lastModifiedUser; }
    void setLastModifiedUser(const QString& v);
    bool modified() const { return m_modified; }
    void setModified(bool v);
    bool locked() const { return m_locked; }
    void setLocked(bool v);
    bool isLocal() const { return m_isLocal; }
    void setIsLocal(bool v);
    bool isDropTepmlate() const { return m_isDropTepmlate; }
    void setIsDropTepmlate(bool v);
    QQmlListProperty<QArdunLayoutCell> cellsList();
    QDateTime lastLoggedTime() const { return m_lastLoggedTime; }
    QString parentGUID() const { return m_parentGUID; }
    void setParentGUID(const QString& v);
    bool isFolder() const { return m_isFolder; }
    void setIsFolder(bool v);
    QString parentGUIDBackup() const { return m_parentGUIDBackup; }
    void setParentGUIDBackup(const QString& v);
    bool isExpand() const { return m_isExpand; }
    void setIsExpand(bool v);
    bool isServerFolder() const { return m_isServerFolder; }
    void setIsServerFolder(bool v);

signals:
    void viewIDChanged();
    void viewNameChanged();
    void colsChanged();
    void rowsChanged();
    void descriptionChanged();
    void createTimeChanged();
    void createUserChanged();
    void lastModifiedTimeChanged();
    void lastModifiedUserChanged();
    void modifiedChanged();
    void lockedChanged();
    void isLocalChanged();
    // Raised after the list has reached its new state, once per addCell, clearCells or
    // updateFromViewObj.
    void layoutCellsChanged();
    void isDropTepmlateChanged();
    void removed(bool notifyByServer);
    void updated(bool notifyByServer);
    void parentGUIDChanged();
    void isFolderChanged();
    void parentGUIDBackupChanged();
    void isExpandChanged();
    void isServerFolderChanged();

private:
    // Appends to m_cells without emptying it, so a caller that rebuilds must delete the old cells
    // first, or they would make the new ones count as repeated.
    void buildCells(const ArdunViewObj& record);

    QString m_viewID;
    QString m_viewName;
    int m_rows = 0;
    int m_cols = 0;
    QString m_description;
    QDateTime m_createTime;
    QString m_createUser = QStringLiteral("admin");
    QDateTime m_lastModifiedTime;
    QString m_lastModifiedUser = QStringLiteral("admin");
    // The other setters do not touch this flag; whoever edits the view sets it, and
    // updateFromViewObj clears it.
    bool m_modified = false;
    bool m_locked = false;
    bool m_isLocal = false;
    bool m_isDropTepmlate = false;
    QList<QArdunLayoutCell*> m_cells;
    QDateTime m_lastLoggedTime;
    QString m_parentGUID;
    bool m_isFolder = false;
    QString m_parentGUIDBackup = QStringLiteral("NONE");
    bool m_isExpand = true;
    bool m_isServerFolder = false;
    // -1 here and "NONE" above mean that no backup is held.
    int m_backupRows = -1;
    int m_backupCols = -1;
    QList<QArdunLayoutCell*> m_backupCells;
    // Both texts are kept as received, so toViewObj can hand them back unchanged.
    std::string m_rawJson;         // the server's view object without cell_list and retrieve
    std::string m_propCellRawJson; // versatile_prop of the folder-information cell
};
