#include "searchlanmanager.h"

#include "appstate/globaldata.h"
#include "appstate/zolthttp1nam.h"
#include "finder/serversearcher.h"
#include "settings/zoltsetting.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>

namespace {

bool debugMode()
{
    return GlobalData::instance()->enableDebug();
}

constexpr int kTransferTimeoutMs = 10000;

} // namespace

// ---------------------------------------------------------------- tasks

QueryTaskObject::QueryTaskObject(const QString& modelName, const QString& hostName, const QString& lanIP,
                                 const QString& macAddress, const QString& serverType, const QString& port,
                                 const QString& securePort, bool useSsl, QObject* parent)
    : QObject(parent), m_lanIP(lanIP), m_modelName(modelName), m_hostName(hostName), m_macAddress(macAddress),
      m_serverType(serverType), m_port(port), m_securePort(securePort), m_useSsl(useSsl),
      m_nam(new ZoltHttp1Nam(this))
{
    m_nam->setTransferTimeout(kTransferTimeoutMs);
    // The probes carry no credentials: with the operator's consent they may
    // pass a LAN server's self-signed certificate. Otherwise the manager's
    // own check (pinned certificates only) decides.
    connect(m_nam, &QNetworkAccessManager::sslErrors, this, [](QNetworkReply* reply, const QList<QSslError>&) {
        if (SearchLanManager::acceptUntrustedLanCertificates())
            reply->ignoreSslErrors();
    });
    if (auto* manager = qobject_cast<SearchLanManager*>(parent)) {
        connect(this, &QueryTaskObject::checkOrventrySuccess, manager, &SearchLanManager::nasObjectAdded);
        connect(this, &QueryTaskObject::checkOrvproSuccess, manager, &SearchLanManager::nasObjectAdded);
        connect(this, &QueryTaskObject::checkOrvcenterSuccess, manager, &SearchLanManager::nasObjectAdded);
        connect(this, &QueryTaskObject::queryTaskDone, manager, &SearchLanManager::deleteTaskDoneObject);
    }
}

QueryTaskObject::~QueryTaskObject()
{
    m_aborted = true;
    for (QNetworkReply* reply : std::as_const(m_running)) {
        reply->disconnect(this);
        reply->abort();
    }
}

QString QueryTaskObject::url(const char* path) const
{
    return (m_useSsl ? QStringLiteral("https://") + m_lanIP + QLatin1Char(':') + m_securePort
                     : QStringLiteral("http://") + m_lanIP + QLatin1Char(':') + m_port)
           + QLatin1String(path);
}

QNetworkReply* QueryTaskObject::startProbe(const QString& name, const char* path, void (QueryTaskObject::*handler)())
{
    if (m_aborted)
        return nullptr;
    QNetworkRequest request{QUrl(url(path))};
    QNetworkReply* reply = m_nam->get(request);
    m_running.insert(name, reply);
    // The body is kept up to the cap; the rest is read and dropped, so a
    // large page neither fills memory nor stalls the transfer.
    connect(reply, &QIODevice::readyRead, this, [this, reply] { takeBody(reply); });
    connect(reply, &QNetworkReply::finished, this, handler);
    return reply;
}

void QueryTaskObject::takeBody(QNetworkReply* reply)
{
    QByteArray& body = m_bodies[reply];
    const QByteArray data = reply->readAll();
    body.append(data.left(int(qMax<qint64>(0, kMaxBody - body.size()))));
}

void QueryTaskObject::checkOrventry()
{
    startProbe(QStringLiteral("orventry"), "/orventry", &QueryTaskObject::onCheckOrventry);
}

void QueryTaskObject::checkOrvpro()
{
    startProbe(QStringLiteral("orvpro"), "/orvpro/", &QueryTaskObject::onCheckOrvpro);
}

void QueryTaskObject::checkOrvcenter()
{
    startProbe(QStringLiteral("orvcenter"), "/orvcenter/", &QueryTaskObject::onCheckOrvcenter);
}

SearchLanNasObject* QueryTaskObject::announce(const QString& serverType, bool useSsl)
{
    return new SearchLanNasObject(m_modelName, m_hostName, m_lanIP, m_macAddress, serverType, m_port, m_securePort,
                                  useSsl, this);
}

void QueryTaskObject::finishProbe(const QString& name, QNetworkReply* reply)
{
    m_bodies.remove(reply);
    if (reply)
        reply->deleteLater();
    m_running.remove(name);
    // Done only when no probe of this task runs: a slower /orventry or
    // /orvpro/ still counts.
    if (!m_aborted && !m_done && m_running.isEmpty()) {
        m_done = true;
        emit queryTaskDone(m_lanIP);
    }
}

QNetworkReply* QueryTaskObject::probeFinished(const QString& name, bool* ok)
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (m_aborted || !reply) {
        if (reply)
            reply->deleteLater();
        m_bodies.remove(reply);
        m_running.remove(name);
        return nullptr;
    }
    *ok = reply->error() == QNetworkReply::NoError;
    if (!*ok && debugMode())
        qDebug().noquote() << QStringLiteral("[searchLanManager][RECV] %1: reply error:").arg(name) << m_lanIP
                           << reply->url().toString() << reply->error()
                           << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toString()
                           << reply->errorString();
    return reply;
}

void QueryTaskObject::onCheckOrventry()
{
    const QString name = QStringLiteral("orventry");
    bool ok = false;
    QNetworkReply* reply = probeFinished(name, &ok);
    if (!reply)
        return;
    if (ok) {
        takeBody(reply);
        const QByteArray body = m_bodies.value(reply);
        if (debugMode())
            qDebug() << "[searchLanManager][RECV] orventry: " << m_lanIP << body;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
        if (error.error == QJsonParseError::NoError) {
            const QJsonObject o = doc.object();
            if (!o.isEmpty())
                m_serverType = o.value(QStringLiteral("fw_display_name")).toString();
        } else if (debugMode()) {
            qWarning() << "[searchLanManager] orventry: parse error at" << error.offset << ":" << error.errorString();
            qDebug() << body;
        }
    }
    if (m_serverType.isEmpty())
        checkOrvpro();
    else
        emit checkOrventrySuccess(announce(m_serverType, m_useSsl));
    finishProbe(name, reply);
}

void QueryTaskObject::onCheckOrvpro()
{
    const QString name = QStringLiteral("orvpro");
    bool ok = false;
    QNetworkReply* reply = probeFinished(name, &ok);
    if (!reply)
        return;
    if (ok)
        m_serverType = QStringLiteral("ORV Pro");
    if (!m_serverType.isEmpty())
        emit checkOrvproSuccess(announce(m_serverType, m_useSsl));
    finishProbe(name, reply);
}

void QueryTaskObject::onCheckOrvcenter()
{
    const QString name = QStringLiteral("orvcenter");
    bool ok = false;
    QNetworkReply* reply = probeFinished(name, &ok);
    if (!reply)
        return;
    if (ok)
        m_centerFound = true;
    // The Center always serves TLS, whatever the finder reply said.
    if (m_centerFound)
        emit checkOrvcenterSuccess(announce(QStringLiteral("ORV Center"), true));
    finishProbe(name, reply);
}

void QueryTaskObject::abortAllRequest()
{
    m_aborted = true;
    qDebug() << "[searchLanManager] abortAllRequest:" << m_lanIP;
    for (QNetworkReply* reply : std::as_const(m_running)) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    m_running.clear();
    m_bodies.clear();
}

// -------------------------------------------------------------- manager

SearchLanManager* SearchLanManager::instance()
{
    static SearchLanManager manager;
    return &manager;
}

SearchLanManager::~SearchLanManager()
{
    for (QueryTaskObject* task : std::as_const(m_tasks))
        task->abortAllRequest();
}

bool SearchLanManager::acceptUntrustedLanCertificates()
{
    // Read by name: absent reads as the default, off.
    const QVariant value = ZoltSetting::instance()->property("acceptUntrustedLanCertificates");
    return value.isValid() && value.toBool();
}

void SearchLanManager::startSearching()
{
    qDebug() << "[searchLanManager] startSearching";
    m_searching = true;
    ++m_generation;
    m_handled.clear();
    if (!m_searcher) {
        m_searcher = new Zcommon::ServerSearcher(8097, 8097);
        m_searcher->setUpSocket();
    }
    disconnect(m_searcher, nullptr, this, nullptr);
    const quint64 generation = m_generation;
    connect(
        m_searcher, &Zcommon::ServerSearcher::serverProfileReceived, this,
        [this, generation](Zcommon::ServerType type, Zcommon::ServerProfile* profile) {
            if (m_searching && m_generation == generation)
                serverProfileReceived(type, profile);
        },
        Qt::DirectConnection);
    m_searcher->sendFinderRequest();
}

void SearchLanManager::stopSearching()
{
    qDebug() << "[searchLanManager] stopSearching";
    m_searching = false;
    ++m_generation;
    if (m_searcher) {
        disconnect(m_searcher, nullptr, this, nullptr);
        m_searcher->releaseSocket();
        m_searcher->deleteLater();
        m_searcher = nullptr;
    }
    if (debugMode()) {
        qDebug() << "[searchLanManager] queryTaskObject status when stopSearching:";
        for (QueryTaskObject* task : std::as_const(m_tasks)) {
            qDebug() << "queryTaskObject:" << task->lanIP();
            for (auto it = task->runningRequests().cbegin(); it != task->runningRequests().cend(); ++it)
                qDebug() << "api =" << it.key() << "isRunning:" << it.value()->isRunning();
        }
    }
    m_handled.clear();
    for (QueryTaskObject* task : std::as_const(m_tasks)) {
        task->abortAllRequest();
        task->deleteLater();
    }
    m_tasks.clear();
}

void SearchLanManager::serverProfileReceived(Zcommon::ServerType, Zcommon::ServerProfile* profile)
{
    if (!m_searching || !profile)
        return;
    const QString ip = profile->addressText;
    const QString port = QString::number(profile->port);
    const QString securePort = QString::number(profile->securePort);
    const bool useSsl = profile->useSsl != 0;
    qDebug() << "[searchLanManager] serverProfileReceived: ip =" << ip << "port =" << port
             << "securePort =" << securePort;
    if (m_handled.contains(ip) || port == QLatin1String("0") || securePort == QLatin1String("0"))
        return;
    m_handled.append(ip);
    auto* task = new QueryTaskObject(profile->modelName, profile->serverName, ip,
                                     QString(profile->macText).replace(QLatin1Char('-'), QLatin1Char(':')), QString(),
                                     port, securePort, useSsl, this);
    // A task left from an earlier search under this address would go on
    // announcing into this one: it ends here.
    if (QueryTaskObject* old = m_tasks.value(ip)) {
        old->abortAllRequest();
        old->deleteLater();
    }
    m_tasks.insert(ip, task);
    task->checkOrventry();
    task->checkOrvcenter();
}

void SearchLanManager::deleteTaskDoneObject(QString lanIP)
{
    auto* task = qobject_cast<QueryTaskObject*>(sender());
    QueryTaskObject* mapped = m_tasks.value(lanIP);
    if (task && task == mapped) {
        task->deleteLater();
        m_tasks.remove(lanIP);
        return;
    }
    qDebug() << "[searchLanManager] deleteTaskDoneObject ignore stale task for" << lanIP << "sender=" << task
             << "mapped=" << mapped;
}
