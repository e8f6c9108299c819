#pragma once
// The search manager and the least of its controls the server objects drive:
// the licence-plate search (query, paging and replies) and the metadata
// control's per-server type lists. The search screens build on them.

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

#include <memory>

// One search result.
class QArdunMetaDataItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString guid READ guid CONSTANT)
    Q_PROPERTY(QString channelID READ channelID NOTIFY channelIDChanged)
    Q_PROPERTY(qlonglong timestamp READ timestamp NOTIFY timestampChanged)
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY deviceNameChanged)
    Q_PROPERTY(QString deviceType READ deviceType NOTIFY deviceTypeChanged)
    Q_PROPERTY(QString content READ content NOTIFY contentChanged)
    Q_PROPERTY(QString description READ description NOTIFY descriptionChanged)
public:
    explicit QArdunMetaDataItem(QObject* parent = nullptr) : QObject(parent) {}
    QArdunMetaDataItem(const QString& guid, const QString& channelID, const QString& deviceName,
                       const QString& deviceType, const QString& content, qlonglong timestamp,
                       const QString& description, QObject* parent);
    QString guid() const { return m_guid; }
    QString channelID() const { return m_channelID; }
    qlonglong timestamp() const { return m_timestamp; }
    QString deviceName() const { return m_deviceName; }
    QString deviceType() const { return m_deviceType; }
    QString content() const { return m_content; }
    QString description() const { return m_description; }
    // Changes the values in place; each changed one is signalled.
    void updateData(const QString& channelID, const QString& deviceName, const QString& deviceType,
                    const QString& content, qlonglong timestamp, const QString& description);

signals:
    void channelIDChanged();
    void timestampChanged();
    void deviceNameChanged();
    void deviceTypeChanged();
    void contentChanged();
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

// One data source ("vault") of a server's metadata.
class QArdunMetaDataType : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString type READ type CONSTANT)
    Q_PROPERTY(QString zudavID READ zudavID CONSTANT)
    Q_PROPERTY(QString zudavName READ zudavName CONSTANT)
public:
    explicit QArdunMetaDataType(QObject* parent = nullptr) : QObject(parent) {}
    QArdunMetaDataType(const QString& type, const QString& id, const QString& name, QObject* parent)
        : QObject(parent), m_type(type), m_zudavID(id), m_zudavName(name)
    {
    }
    QString type() const { return m_type; }
    QString zudavID() const { return m_zudavID; }
    QString zudavName() const { return m_zudavName; }

private:
    QString m_type;
    QString m_zudavID;
    QString m_zudavName;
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

    // Resets the stored query parameters.
    Q_INVOKABLE virtual void clearSearchParam();
    // Resets the counters and the status.
    Q_INVOKABLE virtual void removeAllSearchResult();

signals:
    void searchStatusChanged();
    void smartSearchTotalCountChanged();
    void smartSearchQueryTimeChanged();
    void smartSearchKeyWordChanged();

protected:
    void setSmartSearchTotalCount(int n);
    void setSmartSearchQueryTime(qint64 secs);
    void setSmartSearchKeyWord(const QString& text);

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
// (mode 0) and the bookmark panel's (mode 1). Here the per-server type lists
// and the bookmark search: the "latest bookmarks" query, its pages, repeat,
// removal and the result list `metaDataModel` (newest arrival on top).
// A query goes to the server through the data service's session box as a
// metadata search; the data service hands each answered page to the control
// that the search manager's `searchType` names.
class QArdunMetaDataControl : public QArdunSearchBaseControl {
    Q_OBJECT
    Q_PROPERTY(TreeModel* metaDataModel READ metaDataModel NOTIFY metaDataModelChanged)
    Q_PROPERTY(bool metaDataTypeReady READ metaDataTypeReady NOTIFY metaDataTypeReadyChanged)
public:
    using Page = std::shared_ptr<ArdunAgentData::UserAddedResource::MetaData>;
    // The servers' own source of bookmarks among the metadata sources.
    static constexpr const char* kBookmarkZudavId = "PKFJUMYBDZBQSNCAZWZNYZKGUHJGQQAWNGB";

    explicit QArdunMetaDataControl(bool bookmarkMode = false, QObject* parent = nullptr);
    bool metaDataTypeReady() const { return m_metaDataTypeReady; }
    bool bookmarkMode() const { return m_bookmarkMode; }
    TreeModel* metaDataModel() const { return m_model; }
    QArdunMetaDataItem* item(const QString& guid) const { return m_metaDataItemMap.value(guid); }
    QStringList queryChannelList() const { return m_queryChannelList; }
    // The data sources a server named in its last type reply ("" : the login server).
    QList<QArdunMetaDataType*> metaDataTypes(const QString& autonomyID = QString()) const;
    Q_INVOKABLE QStringList getMetaDataTypeList(QString autonomyID = QString()) const;
    // Called by the data service on a box thread: keeps a type reply for onNotifyMetaDataType.
    void storeMetaDataTypes(const QString& autonomyID, const QVariantList& types);
    // Called by the data service on a box thread: keeps a result page's
    // records for onNotifyMetaData, after those not taken in yet. A page of
    // the current request adds its total to the request's; a page of an
    // older one replaces it.
    void storeMetaDataTypes(const Page& page, const QString& commandID);

    // Clears the ready flag and asks the server for its metadata types.
    Q_INVOKABLE void queryMetaDataType(QString autonomySn = QString());

    Q_INVOKABLE void clearSearchParam() override;
    // Empties the result list and the channels searched, then the counters.
    Q_INVOKABLE void removeAllSearchResult() override;
    // A result on top of the list; an id already listed changes nothing.
    Q_INVOKABLE void addMetaData(QString guid, QString channelID, QString deviceName, QString deviceType,
                                 QString content, qlonglong timestamp, QString description);
    // Removes a bookmark on the server (through the data service, which
    // also drops it from its own cache) and from the results at once.
    Q_INVOKABLE void removeMetaData(QString guid, QString channelId);
    // The next page of the last search, while the server has more.
    Q_INVOKABLE void queryNextMetaData();
    // The bookmarks of every camera the user may watch, newest pages first
    // as the server orders them; 50 a page.
    Q_INVOKABLE void queryLatestBookmarkInMetaData();
    // The last search again from its first page, the results emptied.
    Q_INVOKABLE void requeryMetaData();

public slots:
    void onNotifyMetaDataType(QString autonomyID = QString());
    // Takes in the page stored last (GUI thread).
    void onNotifyMetaData();
    // A bookmark that left the data service's cache leaves the results too.
    void onBookmarkRemoved(QString channelID, QString guid);

signals:
    void metaDataModelChanged();
    void metaDataTypeReadyChanged();
    void metaDataSourceListChanged();

private:
    void setMetaDataTypeReady(bool on);
    QString createSearchCommandID();
    // A search record of the stored parameters from `offset`; null without a session box.
    std::shared_ptr<ArdunAgentData::NoticeReason::NoticeReason6000> searchRecord(int offset) const;
    void send(const std::shared_ptr<ArdunAgentData::NoticeReason::NoticeReason6000>& record);
    bool removeResultByGuid(const QString& guid);
    void dropAllResults();
    void markSearchType();

    bool m_bookmarkMode = false;
    bool m_metaDataTypeReady = false;
    TreeModel* m_model = nullptr;
    QMap<QString, QArdunMetaDataItem*> m_metaDataItemMap;
    QStringList m_queryChannelList;
    QStringList m_queryZudavList;
    // Recursive: the GUI thread's holders emit signals that QML may answer
    // with calls that take it again.
    mutable QRecursiveMutex m_mutex;
    QHash<QString, QVariantList> m_storedTypes; // guarded by m_mutex
    Page m_store;                               // guarded by m_mutex, as is m_searchCommandID
    QHash<QString, QList<QArdunMetaDataType*>> m_types;
};

// Logistics-box metadata search; here only its column request.
class QArdunVendraMetaDataControl : public QArdunSearchBaseControl {
    Q_OBJECT
public:
    explicit QArdunVendraMetaDataControl(QObject* parent = nullptr) : QArdunSearchBaseControl(parent) {}
    // Asks the server for its logistics-box column names (the columns come
    // with the logistics search, not built yet); counts the requests.
    Q_INVOKABLE void queryMetaDataColumn(QString autonomySn = QString());
    QStringList askedServers() const { return m_asked; }

private:
    QStringList m_asked;
};

// Face search: its pictures (profiles' pictures, results' registered
// photos, the photo searched for) are empty until face search is built.
class QArdunFaceSearchControl : public QArdunSearchBaseControl {
    Q_OBJECT
public:
    explicit QArdunFaceSearchControl(QObject* parent = nullptr) : QArdunSearchBaseControl(parent) {}
    Q_INVOKABLE bool isProfileExist(const QString& id) const { return m_profilePictures.contains(id); }
    Q_INVOKABLE bool isResultRegisteredPhotoExist(const QString& id) const { return m_registeredPhotos.contains(id); }
    QImage profilePicture(const QString& id) const { return m_profilePictures.value(id); }
    QImage registeredPhoto(const QString& id) const { return m_registeredPhotos.value(id); }
    QImage searchPhoto() const { return m_searchPhoto; }

private:
    QHash<QString, QImage> m_profilePictures;
    QHash<QString, QImage> m_registeredPhotos;
    QImage m_searchPhoto;
};

// Owner of the search controls, created with the data service; the controls
// are made with it and never replaced.
class QArdunSearchManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* metaDataControl READ metaDataControlObject CONSTANT)
    Q_PROPERTY(QObject* bookmarkControl READ bookmarkControlObject CONSTANT)
    Q_PROPERTY(QObject* faceSearchControl READ faceSearchControlObject CONSTANT)
    Q_PROPERTY(QObject* vdMetaDataControl READ vdMetaDataControlObject CONSTANT)
    Q_PROPERTY(QObject* licensePlateControl READ licensePlateControlObject CONSTANT)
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

signals:
    void searchTypeChanged();

private:
    QObject* metaDataControlObject() const { return m_metaData; }
    QObject* bookmarkControlObject() const { return m_bookmark; }
    QObject* faceSearchControlObject() const { return m_face; }
    QObject* vdMetaDataControlObject() const { return m_vd; }
    QObject* licensePlateControlObject() const { return m_plate; }

    QArdunMetaDataControl* m_metaData;
    QArdunMetaDataControl* m_bookmark;
    QArdunFaceSearchControl* m_face;
    QArdunVendraMetaDataControl* m_vd;
    QArdunLicensePlateControl* m_plate;
    SearchType m_searchType = NoSearch;
};
