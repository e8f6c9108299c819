#pragma once
// CameraSortFilterProxyModel: the camera side panel's list when several
// servers are signed in (a Center or a local server list): one folder row per
// recording server followed, unless collapsed, by its cameras in the user's
// sort order; while a search text or an "unplaced camera" filter is active, a
// flat sorted list of the matching cameras instead. It also keeps the number
// of visible cameras per server.
//
// A flat list model: the hierarchy is the `level` role and the server rows'
// `isServerFolder`. Its source is the data service's channel TreeModel; the
// servers are handed over as objects read by property name (guid, name, ip,
// isSpare, pairedName), so are the channels. Rebuilds run at most once per
// 100 ms after a change and reach the view as a keyed diff, not a reset.
// Objects are held weakly; nothing is owned. GUI thread only.

#include "settings/sourcelistmodel.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <functional>

class CameraSortFilterProxyModel : public SourceListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int sortOrder READ sortOrder WRITE setSortOrder NOTIFY sortOrderChanged)
    Q_PROPERTY(QString filterText READ filterText WRITE setFilterText NOTIFY filterTextChanged)
    Q_PROPERTY(bool isFiltering READ isFiltering NOTIFY isFilteringChanged)
    Q_PROPERTY(bool filterNotInView READ filterNotInView WRITE setFilterNotInView NOTIFY filterNotInViewChanged)
    Q_PROPERTY(bool filterNotInEmap READ filterNotInEmap WRITE setFilterNotInEmap NOTIFY filterNotInEmapChanged)
public:
    enum SortOrderType { ByIndexAscending = 0, ByIndexDescending = 1, NameDescending = 2, NameAscending = 3, ById = 4 };
    Q_ENUM(SortOrderType)
    enum Roles {
        LevelRole = Qt::UserRole + 200,
        IsExpandedRole,
        ChannelPtrRole,
        ChannelIDRole,
        ChannelNameRole,
        IsServerFolderRole,
        ServerNameRole,
        FederationIDRole,
        ChannelIndexRole,
        IsRemovedRole,
        ServerAliasNameRole,
        HasChildrenRole,
    };

    // What the model asks of the session; a hook left empty grants
    // everything (no session: every channel visible, nothing placed).
    struct Session {
        std::function<bool(const QString& channelId)> videoRight;
        std::function<bool(const QString& serverGuid)> hasServerCameraRight; // Center sessions only
        std::function<bool()> isFederate;
        std::function<QStringList()> channelIDsInAnyView;
        std::function<QStringList()> channelIDsInAnyEmap;
    };

    explicit CameraSortFilterProxyModel(QObject* parent = nullptr);

    void setAutonomies(const QList<QObject*>& autonomies);
    void setSession(Session session) { m_session = std::move(session); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    int sortOrder() const { return m_sortOrder; }
    void setSortOrder(int order);
    QString filterText() const { return m_filterText; }
    void setFilterText(const QString& text);
    bool isFiltering() const { return !m_filterText.isEmpty(); }
    bool filterNotInView() const { return m_filterNotInView; }
    void setFilterNotInView(bool on);
    bool filterNotInEmap() const { return m_filterNotInEmap; }
    void setFilterNotInEmap(bool on);

    Q_INVOKABLE void toggleFolderExpand(const QString& federationID);
    Q_INVOKABLE void expandAll();
    Q_INVOKABLE void collapseAll();
    Q_INVOKABLE void refresh() override;
    Q_INVOKABLE int findCameraRow(const QString& channelID) const;
    Q_INVOKABLE bool isServerFolderAt(int row) const;
    Q_INVOKABLE int serverVisibleCameraCount(const QString& federationID) const;

signals:
    void countChanged();
    void sortOrderChanged();
    void filterTextChanged();
    void isFilteringChanged();
    void filterNotInViewChanged();
    void filterNotInEmapChanged();
    void visibleCameraCountChanged();

private:
    struct Row {
        int sourceRow = -1;
        int level = 0;
        QString id;
        bool isServerFolder = false;
        bool hasChildren = false;
        QString key; // "F:" + id for a server row, "C:" + id for a camera row
    };
    static Row serverRow(const QString& guid, bool hasChildren);
    static Row cameraRow(int sourceRow, int level, const QString& id);
    // One channel as read once per rebuild.
    struct Camera {
        int sourceRow = -1;
        QString id, name, lowerName, displayName, federationID, parentFederationID, serverAliasName;
        int index = 0;
    };

    QList<Row> buildRows();
    QList<Camera> visibleCameras() const;
    bool visible(const Camera& camera) const;
    void sortCameras(QList<Camera>& cameras) const;
    QObject* autonomyOf(const QString& guid) const;
    QString serverLabel(const QString& guid) const;
    void apply(const QList<Row>& rows);

    QList<QPointer<QObject>> m_autonomies;
    QList<Row> m_rows;
    QSet<QString> m_collapsed;
    QHash<QString, int> m_serverVisibleCounts;
    int m_sortOrder = ByIndexAscending;
    QString m_filterText;
    bool m_filterNotInView = false;
    bool m_filterNotInEmap = false;
    Session m_session;
};
