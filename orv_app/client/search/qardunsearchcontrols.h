#pragma once
// The search manager and its controls: the shared base, the licence-plate
// search, the metadata and bookmark search with its result items, data
// sources and scope tree, and the least of the face control; the logistics
// control is in qardunvendrametadata.h.

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "serverdata/noticereason.h"
#include "serverdata/useraddedresource.h"
#include "settings/treemodel.h"

#include <functional>
#include <memory>

class QArdunVendraMetaDataControl;

// One search result: a bookmark or metadata record as shown on one camera.
class QArdunMetaDataItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString guid READ guid CONSTANT)
    Q_PROPERTY(QString channelID READ channelID WRITE setChannelID NOTIFY channelIDChanged)
    Q_PROPERTY(qlonglong timestamp READ timestamp NOTIFY timetextChanged)
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY deviceNameChanged)
    Q_PROPERTY(QString deviceType READ deviceType NOTIFY deviceTypeChanged)
    Q_PROPERTY(QString content READ content NOTIFY contentChanged)
    Q_PROPERTY(QString description READ description NOTIFY descriptionChanged)
    Q_PROPERTY(QString timetext READ timetext NOTIFY timetextChanged)
public:
    enum SearchType { MetaDataSearch = 0, FaceSearch = 1 };
    Q_ENUM(SearchType)
    // The present time (ms since the epoch) that `timetext` measures against.
    using Clock = std::function<qint64()>;

    explicit QArdunMetaDataItem(QObject* parent = nullptr) : QObject(parent) {}
    QArdunMetaDataItem(const QString& guid, const QString& channelID, const QString& deviceName,
                       const QString& deviceType, const QString& content, qlonglong timestamp,
                       const QString& description, QObject* parent);
    QString guid() const { return m_guid; }
    QString channelID() const { return m_channelID; }
    void setChannelID(const QString& id);
    qlonglong timestamp() const { return m_timestamp; }
    QString deviceName() const { return m_deviceName; }
    QString deviceType() const { return m_deviceType; }
    QString content() const { return m_content; }
    QString description() const { return m_description; }
    // How long ago the record was, computed on every read ("Just now",
    // "12mins ago", ...); screens re-read it on a timer.
    QString timetext() const;
    // Changes the values in place; each changed one is signalled.
    void updateData(const QString& channelID, const QString& deviceName, const QString& deviceType,
                    const QString& content, qlonglong timestamp, const QString& description);
    // Replaces the clock of every item (an empty one: the system clock).
    static void setClock(Clock clock);

signals:
    void channelIDChanged();
    void deviceNameChanged();
    void deviceTypeChanged();
    void contentChanged();
    void timetextChanged();
    void descriptionChanged();

private:
    QString m_guid;
    QString m_channelID;
    qlonglong m_timestamp = 0;
    QString m_deviceName;
    QString m_deviceType;
    QString m_content;
    QString m_description;
};

// One data source ("vault", zudav) of a server with its data type.
class QArdunMetaDataType : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString dataType READ dataType NOTIFY dataTypeChanged)
    Q_PROPERTY(QString zudavID READ zudavID NOTIFY zudavIDChanged)
    Q_PROPERTY(QString valutName READ valutName NOTIFY valutNameChanged)
public:
    explicit QArdunMetaDataType(QObject* parent = nullptr) : QObject(parent) {}
    explicit QArdunMetaDataType(const ArdunAgentData::UserAddedResource::MetaData::tagMetaDataType& entry,
                                QObject* parent = nullptr)
        : QObject(parent), m_dataType(QString::fromStdString(entry.type)),
          m_zudavID(QString::fromStdString(entry.zudav_id)), m_valutName(QString::fromStdString(entry.zudav_name))
    {
    }
    QString dataType() const { return m_dataType; }
    QString zudavID() const { return m_zudavID; }
    QString valutName() const { return m_valutName; }

signals:
    void dataTypeChanged();
    void zudavIDChanged();
    void valutNameChanged();

private:
    QString m_dataType;
    QString m_zudavID;
    QString m_valutName;
};

// One entry of the search-scope tree: a group ("resourceRoot"), a view, a
// camera or an e-map; QML writes `checked` and `expanded`.
class QArdunMetaDataResource : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString resourceType READ resourceType WRITE setResourceType NOTIFY resourceTypeChanged)
    Q_PROPERTY(QString resourceID READ resourceID WRITE setResourceID NOTIFY resourceIDChanged)
    Q_PROPERTY(QString resourceName READ resourceName WRITE setResourceName NOTIFY resourceNameChanged)
    Q_PROPERTY(bool checked READ checked WRITE setChecked NOTIFY checkedChanged)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
public:
    explicit QArdunMetaDataResource(QObject* parent = nullptr) : QObject(parent) {}
    QString resourceType() const { return m_resourceType; }
    QString resourceID() const { return m_resourceID; }
    QString resourceName() const { return m_resourceName; }
    bool checked() const { return m_checked; }
    bool expanded() const { return m_expanded; }
    void setResourceType(const QString& v);
    void setResourceID(const QString& v);
    void setResourceName(const QString& v);
    void setChecked(bool v);
    void setExpanded(bool v);

signals:
    void resourceTypeChanged();
    void resourceIDChanged();
    void resourceNameChanged();
    void checkedChanged();
    void expandedChanged();

private:
    QString m_resourceType;
    QString m_resourceID;
    QString m_resourceName;
    bool m_checked = false;
    bool m_expanded = false;
};

class QArdunSearchBaseControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(SearchStatus searchStatus READ searchStatus WRITE setSearchStatus NOTIFY searchStatusChanged)
    Q_PROPERTY(int smartSearchTotalCount READ smartSearchTotalCount NOTIFY smartSearchTotalCountChanged)
    Q_PROPERTY(qint64 smartSearchQueryTime READ smartSearchQueryTime NOTIFY smartSearchQueryTimeChanged)
    Q_PROPERTY(QString smartSearchKeyWord READ smartSearchKeyWord NOTIFY smartSearchKeyWordChanged)
public:
    enum SearchStatus { NotStart = 0, Searching = 1, Timeout = 2, Finished = 3 };
    Q_ENUM(SearchStatus)

    explicit QArdunSearchBaseControl(QObject* parent = nullptr) : QObject(parent) {}
    SearchStatus searchStatus() const { return m_searchStatus; }
    void setSearchStatus(SearchStatus s);
    int smartSearchTotalCount() const { return m_smartSearchTotalCount; }
    qint64 smartSearchQueryTime() const { return m_smartSearchQueryTime; }
    QString smartSearchKeyWord() const { return m_smartSearchKeyWord; }
    int receivedCount() const { return m_smartSearchReceivedCount; }

    int pageSize() const { return m_smartSearchLimit; }
    QString searchCommandID() const { return m_searchCommandID; }

    // Resets the stored query parameters (keyword, times, page size 50,
    // command id); leaves the status, counters and results.
    Q_INVOKABLE virtual void clearSearchParam();
    // Resets the counters and the status.
    Q_INVOKABLE virtual void removeAllSearchResult();
    // A fresh command id for a request: a random UUID text without braces,
    // kept as the current one.
    virtual QByteArray createSearchCommandID();
    // The search counts as finished; the request sent is not withdrawn.
    Q_INVOKABLE void userCancelSearch();
    void setSmartSearchKeyWord(const QString& text);

signals:
    void searchStatusChanged();
    void smartSearchTotalCountChanged();
    void smartSearchQueryTimeChanged();
    void smartSearchKeyWordChanged();
    // Declared for the screens; no search operation emits it.
    void smartSearchTypeChanged();

protected:
    void setSmartSearchTotalCount(int n);
    void setSmartSearchQueryTime(qint64 secs);

    SearchStatus m_searchStatus = NotStart;
    int m_smartSearchTotalCount = 0;
    qint64 m_smartSearchQueryTime = 0;
    QString m_smartSearchKeyWord;
    int m_smartSearchReceivedCount = 0;
    qint64 m_smartSearchBeginSecs = 0;
    qint64 m_smartSearchTimeDiff = 0;
    qint64 m_smartSearchStartTime = 0;
    qint64 m_smartSearchEndTime = 0;
    bool m_smartSearchSpecifyTime = false;
    int m_smartSearchLimit = 50;
    QString m_searchCommandID;
};

// Licence-plate search: one query text for the selected scope, sent through
// the server objects; each reply's reads become result items.
class QArdunLicensePlateControl : public QArdunSearchBaseControl {
    Q_OBJECT
    Q_PROPERTY(bool isSupported READ isSupported NOTIFY isSupportedChanged)
    Q_PROPERTY(TreeModel* metaDataModel READ metaDataModel NOTIFY metaDataModelChanged)
public:
    explicit QArdunLicensePlateControl(QObject* parent = nullptr);
    bool isSupported() const { return m_isSupported; }
    // Written by the server objects from their service tables.
    void setIsSupported(bool on);
    TreeModel* metaDataModel() const { return m_model; }
    QArdunMetaDataItem* item(const QString& guid) const { return m_index.value(guid); }
    int resultCount() const;

    Q_INVOKABLE void clearSearchParam() override;
    Q_INVOKABLE void removeAllSearchResult() override;
    Q_INVOKABLE void addMetaData(QString guid, QString channelID, QString deviceName, QString deviceType,
                                 QString content, qlonglong timestamp, QString description);
    Q_INVOKABLE void queryMetaData(QString licensePlate, QDateTime start, QDateTime end, qlonglong timeDiff,
                                   bool specifyTime, QString resourceType, QStringList resourceList);
    Q_INVOKABLE void queryNextMetaData();
    // Drops one result at once.
    Q_INVOKABLE void removeMetaData(QString guid);
    // The stored query again from its first page, the results emptied;
    // nothing while a search runs.
    Q_INVOKABLE void requeryMetaData();

public slots:
    // One server's reply body.
    void onReceiveMetaData(QByteArray body);

signals:
    void isSupportedChanged();
    void metaDataModelChanged();

private:
    QStringList expandScope() const;
    QString queryText(const QStringList& channels) const;

    bool m_isSupported = false;
    TreeModel* m_model = nullptr;
    QHash<QString, QArdunMetaDataItem*> m_index;
    QString m_resourceType;
    QStringList m_resourceList;
};

// Metadata and bookmark search. Two instances: the metadata search screen's
// (mode 0) and the bookmark panel's (mode 1); the mode decides only which
// `searchType` a query writes into the manager, and so which instance the
// data service hands the pages to. A query goes to the server through the
// data service's session box as a metadata search (type 6, action 6000,
// answered as 6002 pages); the types come as 6001. In local multi-server
// mode the types, sources and pages are kept per server and those of
// `currentAutonomyGUID` are shown.
class QArdunMetaDataControl : public QArdunSearchBaseControl {
    Q_OBJECT
    Q_PROPERTY(TreeModel* metaDataModel READ metaDataModel NOTIFY metaDataModelChanged)
    Q_PROPERTY(TreeModel* m_metaDataResourceModel READ metaDataResourceModel NOTIFY metaDataResourceModelChanged)
    Q_PROPERTY(QList<QObject*> metaDataSourceList READ metaDataSourceObjects NOTIFY metaDataSourceListChanged)
    Q_PROPERTY(bool metaDataTypeReady READ metaDataTypeReady WRITE setMetaDataTypeReady NOTIFY
                   metaDataTypeReadyChanged)
    Q_PROPERTY(QString currentAutonomyGUID READ currentAutonomyGUID WRITE setCurrentAutonomyGUID NOTIFY
                   currentAutonomyGUIDChanged)
public:
    using Store = std::shared_ptr<ArdunAgentData::UserAddedResource::MetaData>;
    using Page = Store;
    // The servers' own source of bookmarks among the metadata sources.
    static constexpr const char* kBookmarkZudavId = "PKFJUMYBDZBQSNCAZWZNYZKGUHJGQQAWNGB";

    // One server's types, sources and pages in local multi-server mode.
    struct ServerMetaDataState {
        QList<QArdunMetaDataType*> types;
        Store store = std::make_shared<ArdunAgentData::UserAddedResource::MetaData>();
        QMap<QString, QStringList> zudavIDsByType;
        QStringList typeNames;
    };

    explicit QArdunMetaDataControl(bool bookmarkMode = false, QObject* parent = nullptr);
    ~QArdunMetaDataControl() override;
    bool metaDataTypeReady() const { return m_metaDataTypeReady; }
    void setMetaDataTypeReady(bool on);
    bool bookmarkMode() const { return m_bookmarkMode; }
    TreeModel* metaDataModel() const { return m_model; }
    TreeModel* metaDataResourceModel() const { return m_metaDataResourceModel; }
    QString currentAutonomyGUID() const { return m_currentAutonomyGUID; }
    void setCurrentAutonomyGUID(const QString& id);
    QArdunMetaDataItem* item(const QString& guid) const { return m_metaDataItemMap.value(guid); }
    QStringList queryChannelList() const { return m_queryChannelList; }
    QStringList queryZudavList() const { return m_queryZudavList; }
    // The data sources of the server shown (`currentAutonomyGUID`), in the server's order.
    QList<QArdunMetaDataType*> metaDataSourceList() const;
    // "All" and the distinct data types of the server shown, first seen first.
    Q_INVOKABLE QStringList getMetaDataTypeList() const;
    // The scope tree of views, cameras and e-maps the user may see, rebuilt
    // on each call; entries the user unchecked stay unchecked.
    Q_INVOKABLE TreeModel* getMetaDataResource();

    // The store that a page or type reply of `serverID` goes to: that
    // server's in local multi-server mode, else the single one. The caller
    // holds mutex().
    Store metaDataTypesFor(const QString& serverID);
    QRecursiveMutex& mutex() const { return m_mutex; }
    // Called by the data service on a box thread: keeps a result page's
    // records for onNotifyMetaData, after those not taken in yet. A page of
    // the current request adds its total to the request's; a page of an
    // older one replaces it.
    void storeMetaDataTypes(const Page& page, const QString& commandID, const QString& serverID = QString());

    // Clears the ready flag and asks the server for its metadata types.
    Q_INVOKABLE void queryMetaDataType(QString autonomySn = QString());

    Q_INVOKABLE void clearSearchParam() override;
    // Empties the result list and the channels searched, then the counters.
    Q_INVOKABLE void removeAllSearchResult() override;
    QByteArray createSearchCommandID() override;
    // A result on top of the list; an id already listed changes nothing.
    Q_INVOKABLE void addMetaData(QString guid, QString channelID, QString deviceName, QString deviceType,
                                 QString content, qlonglong timestamp, QString description);
    // Removes a bookmark on the server (through the data service, which
    // also drops it from its own cache) and from the results at once.
    Q_INVOKABLE void removeMetaData(QString guid, QString channelId);
    // A keyword search over the scope (cameras, views or e-maps) and the
    // data sources chosen ("All": every source of the server shown).
    Q_INVOKABLE void queryMetaData(QString keyword, QDateTime start, QDateTime end, qlonglong timeDiff,
                                   QString sourceType, QString source, bool specifyTime, QString resourceType,
                                   QStringList resourceList, QString currentAutonomyID = QString());
    // The next page of the last search, while the server has more.
    Q_INVOKABLE void queryNextMetaData();
    // The bookmarks of every camera the user may watch, newest pages first
    // as the server orders them; 50 a page.
    Q_INVOKABLE void queryLatestBookmarkInMetaData();
    // The last search again from its first page, the results emptied.
    Q_INVOKABLE void requeryMetaData();
    // Logout: per-server state, type lists, scope tree and the server shown
    // go; the results stay.
    void resetData();
    // The channels of a search scope: cameras as given, the camera cells of
    // views and the camera icons of e-maps (of `currentAutonomyID`'s server
    // when it is set), each once.
    static QStringList scopeChannels(const QString& resourceType, const QStringList& resourceList,
                                     const QString& currentAutonomyID);

public slots:
    void onNotifyMetaDataType(QString autonomyID = QString());
    // Takes in the pages stored for the server shown (GUI thread).
    void onNotifyMetaData();
    // A bookmark that left the data service's cache leaves the results too.
    void onBookmarkRemoved(QString channelID, QString guid);

signals:
    void notifyMetaData();
    void metaDataModelChanged();
    void metaDataResourceModelChanged();
    void metaDataSourceListChanged();
    void metaDataTypeReadyChanged();
    void currentAutonomyGUIDChanged();

private:
    QList<QObject*> metaDataSourceObjects() const;
    // A search record of the stored parameters from `offset`; null without a session box.
    std::shared_ptr<ArdunAgentData::NoticeReason::NoticeReason6000> searchRecord(int offset) const;
    void send(const std::shared_ptr<ArdunAgentData::NoticeReason::NoticeReason6000>& record);
    bool removeResultByGuid(const QString& guid);
    void dropAllResults();
    void markSearchType();
    QMap<QString, bool> collectCheckedStates() const;
    void clearResourceTree();
    QArdunMetaDataResource* appendResourceEntry(const QString& type, const QString& id, const QString& name,
                                                int parentRow, bool checked);

    bool m_bookmarkMode = false;
    QList<QArdunMetaDataResource*> m_metaDataResourceList;
    TreeModel* m_model = nullptr;
    QMap<QString, QArdunMetaDataItem*> m_metaDataItemMap;
    TreeModel* m_metaDataResourceModel = nullptr;
    QList<QArdunMetaDataType*> m_metaDataTypes;
    QStringList m_metaDataTypeNames;
    QMap<QString, QStringList> m_zudavIDsByType;
    QStringList m_queryChannelList;
    QStringList m_queryZudavList;
    bool m_metaDataTypeReady = false;
    // Recursive: the GUI thread's holders emit signals that QML may answer
    // with calls that take it again.
    mutable QRecursiveMutex m_mutex;
    Store m_metaDataStore;                             // guarded by m_mutex, as is m_searchCommandID
    QMap<QString, ServerMetaDataState> m_serverMetaData; // guarded by m_mutex
    QString m_currentAutonomyGUID;
};

// Face search (qardunfacesearchcontrol.h).
class QArdunFaceSearchControl;

// Owner of the search controls, created with the data service; it makes one
// control of each kind and records which kind of search is current.
class QArdunSearchManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* metaDataControl READ metaDataControlObject WRITE setMetaDataControlObject NOTIFY
                   metaDataControlChanged)
    Q_PROPERTY(QObject* faceSearchControl READ faceSearchControlObject WRITE setFaceSearchControlObject NOTIFY
                   faceSearchControlChanged)
    Q_PROPERTY(QObject* bookmarkControl READ bookmarkControlObject WRITE setBookmarkControlObject NOTIFY
                   bookmarkControlChanged)
    Q_PROPERTY(QObject* vdMetaDataControl READ vdMetaDataControlObject WRITE setVdMetaDataControlObject NOTIFY
                   vdMetaDataControlChanged)
    Q_PROPERTY(QObject* licensePlateControl READ licensePlateControlObject WRITE setLicensePlateControlObject NOTIFY
                   licensePlateControlChanged)
    Q_PROPERTY(SearchType searchType READ searchType WRITE setSearchType NOTIFY searchTypeChanged)
public:
    enum SearchType { NoSearch, MetaDataSearch, FaceSearch, Bookmark, VdMetaDataSearch, LicensePlateSearch };
    Q_ENUM(SearchType)

    explicit QArdunSearchManager(QObject* parent = nullptr);
    QArdunMetaDataControl* metaDataControl() const { return m_metaData; }
    QArdunMetaDataControl* bookmarkControl() const { return m_bookmark; }
    QArdunFaceSearchControl* faceSearchControl() const { return m_face; }
    QArdunVendraMetaDataControl* vdMetaDataControl() const { return m_vd; }
    QArdunLicensePlateControl* licensePlateControl() const { return m_plate; }
    SearchType searchType() const { return m_searchType; }
    void setSearchType(SearchType t);
    // Once the signed-in server's view data is ready: its metadata types,
    // and its logistics-box columns where the server offers that service.
    Q_INVOKABLE void init();
    // Clears the metadata, face, bookmark and logistics controls; the
    // licence-plate control keeps its search.
    Q_INVOKABLE void clearSearchParam();

signals:
    void vdMetaDataControlChanged();
    void metaDataControlChanged();
    void faceSearchControlChanged();
    void bookmarkControlChanged();
    void licensePlateControlChanged();
    void searchTypeChanged();
    // A screen set `searchType` and started a query: the result tab follows.
    void startQuery();

private:
    QObject* metaDataControlObject() const { return m_metaData; }
    QObject* bookmarkControlObject() const { return m_bookmark; }
    QObject* faceSearchControlObject() const;
    QObject* vdMetaDataControlObject() const;
    QObject* licensePlateControlObject() const { return m_plate; }
    void setMetaDataControlObject(QObject* c);
    void setFaceSearchControlObject(QObject* c);
    void setBookmarkControlObject(QObject* c);
    void setVdMetaDataControlObject(QObject* c);
    void setLicensePlateControlObject(QObject* c);

    QArdunMetaDataControl* m_metaData;
    QArdunFaceSearchControl* m_face;
    QArdunMetaDataControl* m_bookmark;
    QArdunVendraMetaDataControl* m_vd;
    QArdunLicensePlateControl* m_plate;
    SearchType m_searchType = NoSearch;
};
