#pragma once
// Face search: by person name, by profile key, among strangers and by a
// search photo, through the session box's AI operations. The people a search
// matched become profile entries the operator chooses among; the photos
// beside results and profiles are kept in two caches that the QML image
// provider reads.
//
// Every server call but the result photo runs on the thread pool while the
// GUI thread waits for it in a local event loop (the call's answer, a change
// of the signed-in state, the application quitting, or the wait limit), so
// QML and automation get the result from the call itself.

#include <QDateTime>
#include <QImage>
#include <QMap>
#include <QObject>
#include <QQmlListProperty>
#include <QString>
#include <QStringList>

#include "search/qardunsearchcontrols.h"
#include "serverdata/airecords.h"
#include "settings/treemodel.h"

#include <functional>
#include <memory>
#include <vector>

class IFederateBox;

// One person a search matched: a registered profile or a stranger.
class QArdunFaceSearchProfile : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString providerID MEMBER m_providerID)
    Q_PROPERTY(QString description MEMBER m_description)
    Q_PROPERTY(QString profileID MEMBER m_profileID)
    Q_PROPERTY(QString profileKey MEMBER m_profileKey)
    Q_PROPERTY(QString profileName MEMBER m_profileName)
    Q_PROPERTY(QString groupID MEMBER m_groupID)
    Q_PROPERTY(QString groupName MEMBER m_groupName)
    Q_PROPERTY(QString type MEMBER m_type)
    Q_PROPERTY(QString photoGuid MEMBER m_photoGuid)
    Q_PROPERTY(double score MEMBER m_score)
public:
    explicit QArdunFaceSearchProfile(QObject* parent = nullptr) : QObject(parent) {}
    QArdunFaceSearchProfile(const QString& providerID, const QString& description, const QString& profileID,
                            const QString& profileKey, const QString& profileName, const QString& groupID,
                            const QString& groupName, const QString& type, const QString& photoGuid, double score,
                            QObject* parent);
    QString providerID() const { return m_providerID; }
    QString description() const { return m_description; }
    QString profileID() const { return m_profileID; }
    QString profileKey() const { return m_profileKey; }
    QString profileName() const { return m_profileName; }
    QString groupID() const { return m_groupID; }
    QString groupName() const { return m_groupName; }
    QString type() const { return m_type; }
    QString photoGuid() const { return m_photoGuid; }
    double score() const { return m_score; }

private:
    QString m_providerID;
    QString m_description;
    QString m_profileID;
    QString m_profileKey;
    QString m_profileName;
    QString m_groupID;
    QString m_groupName;
    QString m_type;
    QString m_photoGuid;
    double m_score = 0.0;
};

class QArdunFaceSearchControl : public QArdunSearchBaseControl {
    Q_OBJECT
    Q_PROPERTY(bool hasFaceSearchPhoto READ hasFaceSearchPhoto NOTIFY hasfaceSearchPhotoChanged)
    Q_PROPERTY(QQmlListProperty<QArdunFaceSearchProfile> facesearchProfileList READ facesearchProfileList NOTIFY
                   faceSearchProfileListChanged)
    Q_PROPERTY(QQmlListProperty<QArdunFaceSearchProfile> facesearchSelectedProfileList READ
                   facesearchSelectedProfileList NOTIFY faceSearchSelectedProfileListChanged)
    Q_PROPERTY(TreeModel* faceSearchModel READ faceSearchModel WRITE setFaceSearchModel NOTIFY faceSearchModelChanged)
    Q_PROPERTY(FaceSerachType faceSerachType READ faceSerachType WRITE setFaceSerachType NOTIFY faceSerachTypeChanged)
    Q_PROPERTY(QString targetPersonName READ targetPersonName NOTIFY targetPersonNameChanged)
    Q_PROPERTY(unsigned int resultPersonCount READ resultPersonCount NOTIFY resultPersonCountChanged)
    Q_PROPERTY(QStringList facesearchProviderList READ facesearchProviderList NOTIFY facesearchProviderListChanged)
public:
    enum FaceSerachType { ByName = 0, ByKey = 1, ByPhoto = 2, Stranger = 3 };
    Q_ENUM(FaceSerachType)

    // The fixed image id of the search photo.
    static constexpr const char* kSearchPhotoId = "faceSearchPhoto";

    explicit QArdunFaceSearchControl(QObject* parent = nullptr);

    bool hasFaceSearchPhoto() const { return m_hasFaceSearchPhoto; }
    QQmlListProperty<QArdunFaceSearchProfile> facesearchProfileList();
    QQmlListProperty<QArdunFaceSearchProfile> facesearchSelectedProfileList();
    QList<QArdunFaceSearchProfile*> profiles() const { return m_profiles; }
    QList<QArdunFaceSearchProfile*> selectedProfiles() const { return m_selectedProfiles; }
    TreeModel* faceSearchModel() const { return m_model; }
    void setFaceSearchModel(TreeModel* model);
    FaceSerachType faceSerachType() const { return m_faceSerachType; }
    void setFaceSerachType(FaceSerachType type);
    QString targetPersonName() const { return m_targetPersonName; }
    unsigned int resultPersonCount() const { return m_resultPersonCount; }
    QStringList facesearchProviderList() const { return m_providerList; }
    std::shared_ptr<ArdunAgentData::AiQueryData> currentQuery() const { return m_query; }
    QStringList channelList() const { return m_channelList; }
    QString photoSearchCommandID() const { return m_photoSearchCommandID; }

    // Pictures for the image provider.
    QImage searchPhoto() const { return m_searchPhoto; }
    QImage profilePicture(const QString& id) const { return m_profilePhotos.value(id); }
    QImage registeredPhoto(const QString& id) const { return m_downloadedPhotos.value(id); }

    // How long each server call is waited for (60000 ms; tests shorten it).
    static void setWaitLimitMs(int ms);
    static int waitLimitMs();

    // A profile key or person name as the server's query reads it: every
    // backslash doubled, then every double quote escaped.
    static QString escapeQueryText(const QString& text);
    // A photo id normalised as the image URLs carry it.
    static QString normalisedPhotoId(const QString& raw);

    Q_INVOKABLE void clearSearchParam() override;
    Q_INVOKABLE void removeAllSearchResult() override;
    Q_INVOKABLE bool queryFaceSearch(QString userName, QString userKey, bool isStranger, QDateTime start, QDateTime end,
                                     qlonglong timeDiff, bool specifyTime, QString resourceType,
                                     QStringList resourceList, int agePeriod, QString sex, int startConfidence,
                                     int endConfidence, QString autonomyID);
    Q_INVOKABLE bool queryFaceSearch(QStringList userNameList, QStringList userKeylList, bool isStranger,
                                     QDateTime start, QDateTime end, qlonglong timeDiff, bool specifyTime,
                                     QString resourceType, QStringList resourceList, int agePeriod, QString sex,
                                     int startConfidence, int endConfidence, QString autonomyID);
    Q_INVOKABLE void queryNextFaceSearch();
    Q_INVOKABLE bool queryFaceSearchByPhoto(QString photoPath, QDateTime start, QDateTime end, qlonglong timeDiff,
                                            bool specifyTime, QString resourceType, QStringList resourceList,
                                            int agePeriod, QString sex, int startConfidence, int endConfidence,
                                            QString autonomyID, bool includeUnregistered = false);
    Q_INVOKABLE void onNotifyIvaInfo();
    Q_INVOKABLE void clearSearchCommandID();
    Q_INVOKABLE void clearSelectedProfileList();
    Q_INVOKABLE void appendSelectedProfileList(QString profileKey);
    Q_INVOKABLE void querySelectedProfileList();
    Q_INVOKABLE void selectedProfileListUpdateFinished();
    Q_INVOKABLE void queryBySelectedNameList(QStringList nameList);
    Q_INVOKABLE void queryProviderList();
    Q_INVOKABLE bool isResultRegisteredPhotoExist(QString id) const { return m_downloadedPhotos.contains(id); }
    Q_INVOKABLE bool isProfileExist(QString id) const { return m_profilePhotos.contains(id); }
    Q_INVOKABLE bool queryResultPhoto(QString resultID, QString providerID, QString userKey, qlonglong timestamp,
                                      QString channelID);

    // The data service hands over a photo-search notice (on the GUI thread)
    // and then runs onNotifyIvaInfo.
    void takeIvaNotice(const ArdunAgentData::IvaInfoObj& notice);
    // The data service's session ended: the provider list is the old servers'.
    void clearProviderList();

signals:
    void hasfaceSearchPhotoChanged();
    void faceSearchModelChanged();
    void faceSearchProfileListChanged();
    void searchTypeChanged();
    void smartSearchKeyWordChanged();
    void faceSearchErrorNotify(int errorCode, int faceNumber, QString userName);
    void faceSearchMultiProviders();
    void foundProfile();
    void faceSerachTypeChanged();
    void faceSearchSelectedProfileListChanged();
    void faceSearchSelectedProfileListUpdateFinished();
    void targetPersonNameChanged();
    void resultPersonCountChanged();
    void resultPhotoDownloaded(QString photoID);
    void facesearchNameListNotify(QStringList nameList);
    void facesearchProviderListChanged();
    void queryPhotoFinished(bool success, QString photoID);

public slots:
    void onQueryAiAskResultPhotoCompleted(std::shared_ptr<ArdunAgentData::AiAskResultPhotoResponseData> spResult);

private:
    enum class WaitEnd { Answered, SessionEnded, TimedOut };
    // Runs `call` with the current box on the pool and waits for it; `code`
    // gets the call's result when it was answered.
    WaitEnd runAndWait(const std::function<uint32_t(IFederateBox*)>& call, uint32_t* code = nullptr);
    bool hasBox() const;
    bool underManager() const;
    void markFaceSearch();

    void buildFaceQueryData(const QDateTime& start, const QDateTime& end, qlonglong timeDiff,
                            const QString& resourceType, const QStringList& resourceList, int agePeriod,
                            const QString& sex, int startConfidence, int endConfidence, const QString& autonomyID);
    void resolveChannels(const QString& resourceType, const QStringList& resourceList, const QString& autonomyID);
    bool startFaceQuery();
    bool sendFaceQuery();
    void procesFaceSearchResult(const std::shared_ptr<ArdunAgentData::AiQueryResponseData>& reply);
    bool queryFaceSearchPersonNameList(const std::shared_ptr<ArdunAgentData::AiQueryData>& query,
                                       const std::shared_ptr<ArdunAgentData::AiQueryPresonNameListResponseData>& reply);
    bool queryFaceSearchPhotoInfo(QString photoPath, const QString& autonomyID, bool includeUnregistered);
    bool queryFaceSearchPhoto(const QString& userName, const QString& key, const QString& providerID,
                              const QString& channelID);
    bool queryFaceSearchStrangerPhoto(const QString& strangerID, const QString& providerID, const QString& channelID);
    void clearFaceSearchProfiles();
    void setHasFaceSearchPhoto(bool on);
    void setTargetPersonName(const QString& name);
    void setResultPersonCount(unsigned int n);
    void disconnectResultPhotoSignal();

    TreeModel* m_model = nullptr;
    std::shared_ptr<ArdunAgentData::AiQueryData> m_query;
    // Grows with every new query record; a reply to an older one is dropped.
    quint64 m_queryGeneration = 0;
    QImage m_searchPhoto;
    bool m_hasFaceSearchPhoto = false;
    QMap<QString, QImage> m_downloadedPhotos;
    QMap<QString, QImage> m_profilePhotos;
    QList<QArdunFaceSearchProfile*> m_profiles;
    QMap<QString, QArdunFaceSearchProfile*> m_profilesByKey;
    QList<QArdunFaceSearchProfile*> m_selectedProfiles;
    std::vector<std::string> m_selectedKeys;
    QStringList m_channelList;
    QString m_photoSearchCommandID;
    QByteArray m_searchPhotoText;
    QString m_autonomyID;
    FaceSerachType m_faceSerachType = ByName;
    QString m_targetPersonName;
    QStringList m_providerList;
    unsigned int m_resultPersonCount = 0;
    ArdunAgentData::IvaInfoObj m_ivaNotice;
    bool m_resultPhotoConnected = false;
    QObject* m_resultPhotoSource = nullptr;
};
