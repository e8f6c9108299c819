#pragma once
// One result of a face search: who was seen (a registered person or a
// stranger), on which camera, when, with which confidence, age group and
// sex, and the key of its photo. Immutable apart from the photo flag.

#include <QImage>
#include <QObject>
#include <QString>

#include "airecords.h"

class QArdunFaceSearchItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString guid READ guid CONSTANT)
    Q_PROPERTY(QString channelID READ channelID CONSTANT)
    Q_PROPERTY(QString userName READ userName CONSTANT)
    Q_PROPERTY(QString userKey READ userKey CONSTANT)
    Q_PROPERTY(QString taskName READ taskName CONSTANT)
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)
    Q_PROPERTY(QString groupName READ groupName CONSTANT)
    Q_PROPERTY(QString model READ model CONSTANT)
    Q_PROPERTY(QString age READ age CONSTANT)
    Q_PROPERTY(int confidence READ confidence CONSTANT)
    Q_PROPERTY(SexType sex READ sex CONSTANT)
    Q_PROPERTY(qlonglong timestamp READ timestamp CONSTANT)
    Q_PROPERTY(bool registered READ registered CONSTANT)
    Q_PROPERTY(QString providerID READ providerID CONSTANT)
    Q_PROPERTY(QString strangerID READ strangerID CONSTANT)
    Q_PROPERTY(QString resultID READ resultID CONSTANT)
    Q_PROPERTY(QString itemPhotoID READ itemPhotoID CONSTANT)
    Q_PROPERTY(QString timetext READ timetext NOTIFY timetextChanged)
    Q_PROPERTY(bool itemPhotoDownloaded READ itemPhotoDownloaded NOTIFY itemPhotoDownloadedChanged)
public:
    enum SexType { Male = 0, Female = 1, UnknownSex = 2 };
    Q_ENUM(SexType)

    explicit QArdunFaceSearchItem(QObject* parent = nullptr) : QObject(parent) {}
    QArdunFaceSearchItem(const ArdunAgentData::AiMetadataObj& result, QObject* parent);

    // The age group of an estimated age ("" below 0).
    static QString ageGroup(int age);

    Q_INVOKABLE bool saveSnapshotTo(QImage sourceImg, QString savePath);

    QString guid() const { return m_guid; }
    QString channelID() const { return m_channelID; }
    QString userName() const { return m_userName; }
    QString userKey() const { return m_userKey; }
    QString taskName() const { return m_taskName; }
    QString appName() const { return m_appName; }
    QString version() const { return m_version; }
    QString description() const { return m_description; }
    QString groupName() const { return m_groupName; }
    QString model() const { return m_model; }
    QString age() const { return m_age; }
    int confidence() const { return m_confidence; }
    SexType sex() const { return m_sex; }
    qlonglong timestamp() const { return m_timestamp; }
    bool registered() const { return m_registered; }
    QString providerID() const { return m_providerID; }
    QString strangerID() const { return m_strangerID; }
    QString resultID() const { return m_resultID; }
    QString itemPhotoID() const { return m_photoID; }
    QString timetext() const;
    bool itemPhotoDownloaded() const { return m_photoDownloaded; }

public slots:
    void onResultPhotoDownloaded(QString photoID);

signals:
    void timetextChanged();
    void itemPhotoDownloadedChanged();

private:
    QString m_guid;
    QString m_channelID;
    QString m_userName;
    QString m_userKey;
    QString m_taskName;
    QString m_appName;
    QString m_version;
    QString m_description;
    QString m_groupName;
    QString m_model;
    QString m_age;
    int m_confidence = 0;
    SexType m_sex = UnknownSex;
    qlonglong m_timestamp = 0;
    bool m_registered = false;
    QString m_providerID;
    QString m_strangerID;
    QString m_resultID;
    QString m_photoID;
    bool m_photoDownloaded = false;
};
