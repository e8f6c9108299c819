#pragma once

// Server AI QML types: AI services and areas (qaiservice.h), face profiles,
// smart search and deep search. Each class of this header is a stand-in with
// only what the QML registry needs: the documents can create it and read the
// members they use. The owning subsystem fills it in.

#include <QDebug>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QAbstractListModel>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>

#include "qaiservice.h"

class QFaceProfileOperationController : public QObject {
    Q_OBJECT
public:
    explicit QFaceProfileOperationController(QObject* parent = nullptr) : QObject(parent) {}
};

class ZoltFaceProfileOperationController : public QFaceProfileOperationController {
    Q_OBJECT
public:
    explicit ZoltFaceProfileOperationController(QObject* parent = nullptr) : QFaceProfileOperationController(parent) {}
};

class QFaceProfileTargetModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit QFaceProfileTargetModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    enum TargetState { Pending, Running, Succeeded, Failed };
    Q_ENUM(TargetState)
    int rowCount(const QModelIndex& = {}) const override { return 0; }
    QVariant data(const QModelIndex&, int) const override { return {}; }
};

class QNetworkAccessManager;
class QNetworkReply;

// Smart-search client of one server; the server object is its parent. The
// server object writes the support flag from the server's service table and
// asks for the status when it turns on; a successful status reply makes the
// service available.
class QSmartSearchService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool available READ available WRITE setAvailable NOTIFY availableChanged)
    Q_PROPERTY(QString currentVersion READ currentVersion NOTIFY versionsChanged)
    Q_PROPERTY(QString latestVersion READ latestVersion NOTIFY versionsChanged)
    Q_PROPERTY(QString functions READ functions NOTIFY functionsChanged)
public:
    explicit QSmartSearchService(QObject* parent = nullptr);

    // The stored availability; reads false while the server is not connected.
    bool available() const;
    void setAvailable(bool on);
    bool supported() const { return m_supported; }
    void setSupported(bool on) { m_supported = on; }
    QString currentVersion() const { return m_currentVersion; }
    QString latestVersion() const { return m_latestVersion; }
    QString functions() const { return m_functions; }
    // The server object's manager; requests go through it.
    void setNetworkManager(QNetworkAccessManager* nam) { m_nam = nam; }

    // Asks the server's smart-search CGI for its IVA information; a reply
    // with error code 0 makes the service available. One request at a time.
    Q_INVOKABLE void checkStatus();
    // Disconnects, aborts and deletes the pending status request.
    void dropPendingReply();

signals:
    void availableChanged();
    void versionsChanged();
    void functionsChanged();

private:
    void onIvaInfoReply();
    void applyIvaInfo(qint64 code, const QJsonObject& reply);

    bool m_available = false;
    bool m_supported = false;
    QString m_currentVersion;
    QString m_latestVersion;
    QString m_functions;
    QPointer<QNetworkAccessManager> m_nam;
    QPointer<QNetworkReply> m_ivaInfoReply;
};

class QDeepSearchJob : public QObject {
    Q_OBJECT
public:
    explicit QDeepSearchJob(QObject* parent = nullptr) : QObject(parent) {}
};

class QDeepSearchJobSet : public QObject {
    Q_OBJECT
public:
    explicit QDeepSearchJobSet(QObject* parent = nullptr) : QObject(parent) {}
    // Cancels every job of the set on its server and forgets the job ids.
    Q_INVOKABLE void releaseAll() { m_jobIds.clear(); }
    int jobCount() const { return int(m_jobIds.size()); }

private:
    QStringList m_jobIds;
};
