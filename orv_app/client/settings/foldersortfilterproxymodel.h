#pragma once
// FolderSortFilterProxyModel: the operator's own camera folders (camera
// grouping) of a login, as the flat indented list the camera panel shows in
// its folder mode. A plain list model despite its name: it keeps the folder
// tree itself (at most 7 levels, 0 to 6) and reads the channels from the
// data service's channel TreeModel, by property name.
//
// The panel loads the tree with fromJson, stores toJson after each
// dataModified and calls the folder and move operations from its menus and
// drags. Every change of the rows is a full reset; source changes coalesce
// into one rebuild 100 ms after the first of a burst. Channels are held
// weakly. GUI thread only.

#include "settings/sourcelistmodel.h"

#include <QHash>
#include <QJsonArray>
#include <QPointer>
#include <QSet>
#include <QVariantList>

#include <functional>

class FolderSortFilterProxyModel : public SourceListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int folderCount READ folderCount NOTIFY countChanged)
    Q_PROPERTY(int sortOrder READ sortOrder WRITE setSortOrder NOTIFY sortOrderChanged)
    Q_PROPERTY(QString filterText READ filterText WRITE setFilterText NOTIFY filterTextChanged)
    Q_PROPERTY(bool isFiltering READ isFiltering NOTIFY isFilteringChanged)
    Q_PROPERTY(
        QString filterFederationID READ filterFederationID WRITE setFilterFederationID NOTIFY filterFederationIDChanged)
    Q_PROPERTY(QString filterServerName READ filterServerName WRITE setFilterServerName NOTIFY filterServerNameChanged)
    Q_PROPERTY(bool removedChannelsOnBottom READ removedChannelsOnBottom WRITE setRemovedChannelsOnBottom NOTIFY
                   removedChannelsOnBottomChanged)
public:
    enum SortOrderType { ByIndexAscending = 0, ByIndexDescending = 1, NameDescending = 2, NameAscending = 3, ById = 4 };
    Q_ENUM(SortOrderType)
    enum Roles {
        LevelRole = Qt::UserRole + 300,
        IsExpandedRole,
        ChannelPtrRole,
        ChannelIDRole,
        ChannelNameRole,
        IsFolderRole,
        FolderNameRole,
        FolderIDRole,
        ChannelIndexRole,
        IsRemovedRole,
        ServerAliasNameRole,
        FederationIDRole,
        ChildCountRole,
        IsSubFolderRole,
        ParentFolderIDRole,
    };
    // Deepest level a folder may sit at.
    static constexpr int kMaxLevel = 6;

    explicit FolderSortFilterProxyModel(QObject* parent = nullptr);

    // Whether the user may watch a channel live; left empty, every channel.
    void setVideoRight(std::function<bool(const QString& channelId)> right) { m_videoRight = std::move(right); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    int folderCount() const { return int(m_folders.size()); }
    int sortOrder() const { return m_sortOrder; }
    void setSortOrder(int order);
    QString filterText() const { return m_filterText; }
    void setFilterText(const QString& text);
    bool isFiltering() const { return !m_filterText.isEmpty(); }
    QString filterFederationID() const { return m_filterFederationID; }
    void setFilterFederationID(const QString& id);
    QString filterServerName() const { return m_filterServerName; }
    void setFilterServerName(const QString& name);
    bool removedChannelsOnBottom() const { return m_removedChannelsOnBottom; }
    void setRemovedChannelsOnBottom(bool on);

    Q_INVOKABLE QString createFolder(const QString& name);
    Q_INVOKABLE QString createSubFolder(const QString& parentFolderID, const QString& name);
    Q_INVOKABLE void renameFolder(const QString& folderID, const QString& newName);
    Q_INVOKABLE void deleteFolder(const QString& folderID);
    // Entries {"id", "name"}; the root level has an empty id.
    Q_INVOKABLE QVariantList getAvailableMoveTargets(const QString& itemID, bool isFolder) const;
    Q_INVOKABLE QString getParentFolderID(const QString& folderID) const;
    Q_INVOKABLE bool hasChildFolders(const QString& folderID) const;
    Q_INVOKABLE bool folderNameExists(const QString& name, const QString& parentFolderID,
                                      const QString& excludeFolderID = QString()) const;
    Q_INVOKABLE void moveCamera(const QString& channelID, const QString& targetFolderID);
    Q_INVOKABLE void moveFolder(const QString& folderID, const QString& targetFolderID);
    Q_INVOKABLE bool wouldExceedFolderDepth(const QString& folderID, const QString& targetFolderID) const;
    Q_INVOKABLE void toggleFolderExpand(const QString& folderID);
    Q_INVOKABLE void expandAll();
    Q_INVOKABLE void collapseAll();
    Q_INVOKABLE void fromJson(const QJsonArray& groupList);
    Q_INVOKABLE QJsonArray toJson() const;
    Q_INVOKABLE void refresh() override;
    Q_INVOKABLE int findCameraRow(const QString& channelID) const;
    Q_INVOKABLE bool isFolderAt(int row) const;
    Q_INVOKABLE QString getFolderIdAt(int row) const;
    Q_INVOKABLE void checkNewCameras(const QStringList& knownGUIDs);

    // Tree measures (exposed for the panel's checks and for tests).
    int folderDepth(const QString& folderID) const;
    int subtreeHeight(const QString& folderID) const;
    bool isInSubtree(const QString& candidateID, const QString& folderID) const;
    QString folderPath(const QString& folderID) const;

signals:
    void countChanged();
    void sortOrderChanged();
    void filterTextChanged();
    void isFilteringChanged();
    void filterFederationIDChanged();
    void filterServerNameChanged();
    // The folder tree changed and should be stored.
    void dataModified();
    void removedChannelsOnBottomChanged();

private:
    struct FolderRecord {
        QString folderID, folderName, parentFolderID;
        QStringList childFolderIDs, channelIDs;
    };
    struct FolderRow {
        int sourceRow = -1;
        int level = 0;
        QString itemID;
        bool isFolder = false;
        int childCount = 0;
        QString parentFolderID;
    };

    void rebuild();
    void rebuildIndex();
    void rebuildRows();
    void appendFolderRows(const FolderRecord& folder, int level);
    void appendCameraRows(const QStringList& ids, int level, const QString& folderID);
    void sortFolders(QList<const FolderRecord*>& folders) const;
    void sortCameras(QStringList& ids) const;
    bool passesServerFilter(const QObject* channel) const;
    int childCount(const FolderRecord& folder) const;
    FolderRecord* folder(const QString& id);
    const FolderRecord* folder(const QString& id) const;
    QObject* channel(const QString& id) const;
    QString location(const QString& folderID) const;
    void readFolder(const QJsonObject& object, const QString& parentID, int depth);
    QJsonObject writeFolder(const FolderRecord& folder, int level) const;
    static QString newFolderId();
    static void log(const QString& text);

    QList<FolderRecord> m_folders;
    QStringList m_rootChannelIDs;
    QList<FolderRow> m_rows;
    QHash<QString, QPointer<QObject>> m_channelIndex;
    QHash<QString, int> m_sourceRowIndex;
    QSet<QString> m_expanded;
    int m_sortOrder = NameAscending;
    QString m_filterText;
    QString m_filterFederationID;
    QString m_filterServerName;
    bool m_removedChannelsOnBottom = true;
    std::function<bool(const QString&)> m_videoRight;
};
