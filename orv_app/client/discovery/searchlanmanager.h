#pragma once

// LAN discovery for the screens: a search broadcasts the finder request, and
// each newly seen server address gets a QueryTaskObject that asks its web
// port which server applications run there (/orventry, /orvpro/,
// /orvcenter/). Every identified application is announced as a
// SearchLanNasObject through nasObjectAdded. Everything runs on the GUI
// thread; a generation counter makes handlers of an earlier search inert.

#include "finder/serverprofile.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QNetworkReply;
class ZoltHttp1Nam;

namespace Zcommon {
class ServerSearcher;
}

class SearchLanNasObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString modelName READ modelName CONSTANT)
    Q_PROPERTY(QString hostName READ hostName CONSTANT)
    Q_PROPERTY(QString lanIP READ lanIP CONSTANT)
    Q_PROPERTY(QString macAddress READ macAddress CONSTANT)
    Q_PROPERTY(QString serverType READ serverType CONSTANT)
    Q_PROPERTY(QString port READ port CONSTANT)
    Q_PROPERTY(QString securePort READ securePort CONSTANT)
    Q_PROPERTY(bool useSsl READ useSsl CONSTANT)
public:
    SearchLanNasObject(const QString& modelName, const QString& hostName, const QString& lanIP,
                       const QString& macAddress, const QString& serverType, const QString& port,
                       const QString& securePort, bool useSsl, QObject* parent)
        : QObject(parent), m_modelName(modelName), m_hostName(hostName), m_lanIP(lanIP), m_macAddress(macAddress),
          m_serverType(serverType), m_port(port), m_securePort(securePort), m_useSsl(useSsl)
    {}
    QString modelName() const { return m_modelName; }
    QString hostName() const { return m_hostName; }
    QString lanIP() const { return m_lanIP; }
    QString macAddress() const { return m_macAddress; }
    QString serverType() const { return m_serverType; }
    QString port() const { return m_port; }
    QString securePort() const { return m_securePort; }
    bool useSsl() const { return m_useSsl; }

private:
    const QString m_modelName, m_hostName, m_lanIP, m_macAddress, m_serverType, m_port, m_securePort;
    const bool m_useSsl;
};

class QueryTaskObject : public QObject {
    Q_OBJECT
public:
    QueryTaskObject(const QString& modelName, const QString& hostName, const QString& lanIP,
                    const QString& macAddress, const QString& serverType, const QString& port,
                    const QString& securePort, bool useSsl, QObject* parent);
    ~QueryTaskObject() override;

    void checkOrventry();
    void checkOrvpro();
    void checkOrvcenter();
    void abortAllRequest();

    QString lanIP() const { return m_lanIP; }
    bool aborted() const { return m_aborted; }
    // Probe name -> reply, while that probe runs.
    const QMap<QString, QNetworkReply*>& runningRequests() const { return m_running; }

    // Bodies are read up to this size.
    static constexpr qint64 kMaxBody = 64 * 1024;

signals:
    void checkOrventrySuccess(SearchLanNasObject* object);
    void checkOrvproSuccess(SearchLanNasObject* object);
    void checkOrvcenterSuccess(SearchLanNasObject* object);
    void queryTaskDone(QString lanIP);

public slots:
    void onCheckOrventry();
    void onCheckOrvpro();
    void onCheckOrvcenter();

private:
    QNetworkReply* startProbe(const QString& name, const char* path, void (QueryTaskObject::*handler)());
    // Ends the probe `name` of `reply`; reports the task done once no
    // probe runs any more.
    void finishProbe(const QString& name, QNetworkReply* reply);
    SearchLanNasObject* announce(const QString& serverType, bool useSsl);
    void takeBody(QNetworkReply* reply);
    // The finished reply of probe `name` (the slot's sender); nullptr, the
    // reply dropped, when the task was aborted. `ok`: answered without error.
    QNetworkReply* probeFinished(const QString& name, bool* ok);
    QString url(const char* path) const;

    const QString m_lanIP;
    QMap<QString, QNetworkReply*> m_running;
    QHash<QNetworkReply*, QByteArray> m_bodies;
    const QString m_modelName, m_hostName, m_macAddress;
    QString m_serverType;
    const QString m_port, m_securePort;
    const bool m_useSsl;
    bool m_centerFound = false;
    bool m_aborted = false;
    bool m_done = false;
    ZoltHttp1Nam* m_nam = nullptr;
};

class SearchLanManager : public QObject {
    Q_OBJECT
public:
    static SearchLanManager* instance();

    Q_INVOKABLE void startSearching();
    Q_INVOKABLE void stopSearching();

    bool isSearching() const { return m_searching; }
    const QMap<QString, QueryTaskObject*>& tasks() const { return m_tasks; }
    Zcommon::ServerSearcher* searcher() const { return m_searcher; }

    // Whether HTTPS probes, which carry no credentials, may ignore
    // certificate errors (the setting acceptUntrustedLanCertificates).
    static bool acceptUntrustedLanCertificates();

signals:
    void nasObjectAdded(SearchLanNasObject* object);

public slots:
    void serverProfileReceived(Zcommon::ServerType type, Zcommon::ServerProfile* profile);
    void deleteTaskDoneObject(QString lanIP);

private:
    SearchLanManager() = default;
    ~SearchLanManager() override;

    Zcommon::ServerSearcher* m_searcher = nullptr;
    bool m_searching = false;
    quint64 m_generation = 0;
    QStringList m_handled;
    QMap<QString, QueryTaskObject*> m_tasks;
};
