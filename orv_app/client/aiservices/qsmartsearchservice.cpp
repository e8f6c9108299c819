#include "qsmartsearchservice.h"
#include "qaiservice.h"

#include "dataservice/zoltdataservice.h"

#include <QHttpMultiPart>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>
#include <QUuid>

#include <QSet>

namespace {
// Largest reply read; a larger one is aborted and fails.
constexpr qint64 kMaxReplyBytes = 8 * 1024 * 1024;
const QString kCgiPath = QStringLiteral("/apis/smartSearch.cgi");
const QString kCmdV2Path = QStringLiteral("/open_ai/orv_ai_cgi/iva/cmd_v2");
const QString kGpuCommand = QStringLiteral("/v1/status/gpu");
const QString kGpuSubject = QStringLiteral("smartsearch");

void writeLog(const QString& guid, const QString& line)
{
    if (ZoltDataService* ds = ZoltDataService::instance())
        ds->writeNetworkLog(guid, line);
}

// Fails a reply whose announced or received size passes the cap, while an
// abort still fails it.
void capReply(QNetworkReply* reply)
{
    auto cap = [reply] {
        if (reply->isFinished())
            return;
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > kMaxReplyBytes ||
            reply->bytesAvailable() > kMaxReplyBytes)
            reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, cap);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, cap);
}

int stateOf(const QJsonValue& status)
{
    static const QHash<QString, int> states = {
        {QStringLiteral("pending"), 0},   {QStringLiteral("running"), 1}, {QStringLiteral("cancelled"), 2},
        {QStringLiteral("failed"), 3},    {QStringLiteral("done"), 4}};
    return states.value(status.toString(), 0);
}

int searchTypeOf(const QJsonObject& item)
{
    static const char* const kinds[] = {"missing_detection", "foreign_detection", "tampering_detection",
                                        "smart_human_detection", "vehicle_detection"};
    for (int i = 0; i < 5; ++i)
        if (item.value(QLatin1String(kinds[i])).toObject().value(QLatin1String("enabled")).toBool())
            return i + 1;
    return 0;
}

QDateTime fromMs(const QJsonValue& v)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(v.toDouble()));
}

// Percent-encodes one query value so that "&", "=" or "#" in it stay inside it.
QString queryValue(const QString& s)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(s));
}
} // namespace

QSmartSearchService::QSmartSearchService(QObject* server) : QObject(server), m_server(server)
{
    if (server) {
        m_lastAutonomyStatus = serverStatus();
        // QML re-reads `available` whenever the server's connection changes.
        if (server->metaObject()->indexOfSignal("statusChanged()") >= 0) {
            connect(server, SIGNAL(statusChanged()), this, SIGNAL(availableChanged()));
            connect(server, SIGNAL(statusChanged()), this, SLOT(onAutonomyStatusChanged()));
        }
    }
}

void QSmartSearchService::setNetworkManager(QNetworkAccessManager* nam)
{
    m_nam = nam;
}

QString QSmartSearchService::guid() const
{
    return m_server ? m_server->property("guid").toString() : QString();
}

int QSmartSearchService::serverStatus() const
{
    const QVariant s = m_server ? m_server->property("status") : QVariant();
    return s.isValid() ? s.toInt() : 0;
}

bool QSmartSearchService::available() const
{
    // A server that is not connected offers nothing, whatever it said before.
    return m_server && serverStatus() == 0 && m_available;
}

void QSmartSearchService::setAvailable(bool on)
{
    if (m_available == on)
        return;
    m_available = on;
    emit availableChanged();
}

QString QSmartSearchService::smartSearchUrl(const QString& query) const
{
    ZoltDataService* ds = ZoltDataService::instance();
    AutonomyConnectInfo info;
    if (!ds || !m_server || !ds->getAutonomyInfo(guid(), info))
        return {};
    return ds->formatAutonomyUrl(info, kCgiPath, query);
}

void QSmartSearchService::dropPendingReply(QPointer<QNetworkReply>& tracked)
{
    if (QNetworkReply* r = tracked.data()) {
        // Disconnected first, so the abort runs no handler.
        disconnect(r, nullptr, this, nullptr);
        r->abort();
        r->deleteLater();
    }
    tracked.clear();
}

void QSmartSearchService::dropPendingReplies()
{
    dropPendingReply(m_ivaInfoReply);
    dropPendingReply(m_taskListReply);
}

void QSmartSearchService::sendRequest(const QString& serverId, const QString& url, const QString& verb,
                                      const QByteArray& body, ReplyCallback done, QPointer<QNetworkReply>* tracking)
{
    if (!m_nam) {
        done(-1, QStringLiteral("no network access"), {}, 0);
        return;
    }
    QNetworkRequest request{QUrl(url)};
    request.setSslConfiguration(QSslConfiguration::defaultConfiguration());
    request.setTransferTimeout(m_transferTimeoutMs);
    QNetworkReply* reply = nullptr;
    if (body.isEmpty()) {
        writeLog(serverId, QStringLiteral("[SEND] smartsearch.cgi %1").arg(verb));
        reply = m_nam->get(request);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json;charset=UTF-8"));
        writeLog(serverId, QStringLiteral("[SEND] smartsearch.cgi %1\r").arg(verb) + QString::fromUtf8(body));
        reply = m_nam->post(request, body);
    }
    reply->setProperty("autonomyGuid", serverId);
    reply->setProperty("verb", verb);
    capReply(reply);
    if (tracking)
        *tracking = reply;
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, done = std::move(done), tracking] { handleReply(reply, done, tracking); });
}

void QSmartSearchService::handleReply(QNetworkReply* reply, const ReplyCallback& done,
                                      QPointer<QNetworkReply>* tracking)
{
    if (tracking && tracking->data() == reply)
        tracking->clear();
    reply->deleteLater();
    const QString serverId = reply->property("autonomyGuid").toString();
    const QString verb = reply->property("verb").toString();
    const int http = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError) {
        writeLog(serverId, QStringLiteral("[RECV] smartsearch.cgi %1 error %2 http=%3\r%4")
                               .arg(verb)
                               .arg(int(reply->error()))
                               .arg(http)
                               .arg(QAiService::replyErrorText(reply)));
        done(qint64(reply->error()), QAiService::replyErrorText(reply), {}, http);
        return;
    }
    const QByteArray body = reply->readAll();
    writeLog(serverId, QStringLiteral("[RECV] smartsearch.cgi %1\r").arg(verb) + QString::fromUtf8(body));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        done(-1, error.errorString(), {}, http);
        return;
    }
    const QJsonObject o = doc.object();
    const QVariant code = o.value(QLatin1String("error_code")).toVariant();
    bool ok = false;
    const qint64 n = code.typeId() == QMetaType::Bool ? 0 : code.toLongLong(&ok);
    if (!doc.isObject() || !ok) {
        done(-1, QStringLiteral("malformed response: missing or invalid error_code"), o, http);
        return;
    }
    done(n, o.value(QLatin1String("error_message")).toString(), o, http);
}

void QSmartSearchService::fetchIvaInfo(ReplyCallback done)
{
    if (!m_server) {
        done(-1, QStringLiteral("autonomy is gone"), {}, 0);
        return;
    }
    if (m_ivaInfoReply)
        return; // one IVA request at a time: the newer callback is dropped
    const QString url = smartSearchUrl(QStringLiteral("act=getIvaInfo"));
    if (url.isEmpty()) {
        done(-1, QStringLiteral("autonomy info missing"), {}, 0);
        return;
    }
    sendRequest(guid(), url, QStringLiteral("getIvaInfo"), {}, std::move(done), &m_ivaInfoReply);
}

void QSmartSearchService::checkStatus()
{
    fetchIvaInfo([this](qint64 code, const QString&, const QJsonObject& reply, int) { applyIvaInfo(code, reply); });
}

void QSmartSearchService::getIvaInfo(QJSValue callback)
{
    if (!qjsEngine(this)) {
        qWarning() << "QSmartSearchService::getIvaInfo: no JS engine, dropping callback";
        return;
    }
    fetchIvaInfo([this, callback](qint64 code, const QString& message, const QJsonObject& reply, int) mutable {
        applyIvaInfo(code, reply);
        QJSEngine* engine = qjsEngine(this);
        if (!engine || !callback.isCallable())
            return;
        callback.call({engine->toScriptValue(reply.toVariantMap()), QJSValue(double(code)), QJSValue(message)});
    });
}

void QSmartSearchService::applyIvaInfo(qint64 code, const QJsonObject& reply)
{
    if (code != 0)
        return;
    const bool wasAvailable = m_available;
    setAvailable(true); // a successful reply makes the application available
    const QJsonValue latest = reply.value(QLatin1String("latest_version"));
    const QJsonValue current = reply.value(QLatin1String("current_version"));
    const QString l = latest.isString() ? latest.toString() : m_latestVersion;
    const QString c = current.isString() ? current.toString() : m_currentVersion;
    if (l != m_latestVersion || c != m_currentVersion) {
        m_latestVersion = l;
        m_currentVersion = c;
        emit versionsChanged();
    }
    const QJsonValue fns = reply.value(QLatin1String("functions"));
    if (fns.isArray()) {
        const QString text = QString::fromUtf8(QJsonDocument(fns.toArray()).toJson(QJsonDocument::Compact));
        if (text != m_functions) {
            m_functions = text;
            emit functionsChanged();
        }
    } else {
        qDebug() << "getIvaInfo no functions";
    }
    if (!wasAvailable && m_available)
        QMetaObject::invokeMethod(this, &QSmartSearchService::queryTaskList, Qt::QueuedConnection);
}

void QSmartSearchService::queryTaskList()
{
    if (!m_server)
        return;
    dropPendingReply(m_taskListReply); // the newest query wins
    const QString url = smartSearchUrl(QStringLiteral("act=getTaskList"));
    if (url.isEmpty())
        return;
    sendRequest(guid(), url, QStringLiteral("getTaskList"), {},
                [this](qint64 code, const QString&, const QJsonObject& reply, int) { applyTaskList(code, reply); },
                &m_taskListReply);
}

void QSmartSearchService::applyTaskList(qint64 code, const QJsonObject& reply)
{
    ZoltDataService* ds = ZoltDataService::instance();
    const QJsonValue items = reply.value(QLatin1String("items"));
    if (code != 0 || !items.isArray() || !ds)
        return;
    const QString serverId = guid();
    const QStringList known = ds->getSearchTaskObjects(serverId);
    QSet<QString> stale(known.begin(), known.end());
    for (const QJsonValue& v : items.toArray()) {
        const QJsonObject item = v.toObject();
        const int type = searchTypeOf(item);
        const QString id = item.value(QLatin1String("task_id")).toString();
        const QString processor = item.value(QLatin1String("processor")).toString();
        const QString json = QString::fromUtf8(QJsonDocument(item).toJson(QJsonDocument::Compact));
        const int results = item.value(QLatin1String("result_num")).toInt(0);
        const int progress = item.value(QLatin1String("progress")).toInt(0);
        const int state = stateOf(item.value(QLatin1String("status")));
        const QDateTime created = fromMs(item.value(QLatin1String("create_time")));
        const QDateTime end = fromMs(item.value(QLatin1String("end_time")));
        const QDateTime start = fromMs(item.value(QLatin1String("start_time")));
        const QString channel = item.value(QLatin1String("channel_id")).toString();
        ds->updateSearchTask(id, channel, 0, start, end, created, state, progress, results, type, json, processor);
        stale.remove(id);
    }
    for (const QString& id : std::as_const(stale))
        ds->removeSearchTask(id);
}

void QSmartSearchService::onAutonomyStatusChanged()
{
    const int status = serverStatus();
    if (status == m_lastAutonomyStatus)
        return;
    const int previous = m_lastAutonomyStatus;
    m_lastAutonomyStatus = status;
    ZoltDataService* ds = ZoltDataService::instance();
    if (status == 0) {
        if (ds)
            ds->markSearchTasksServerOffline(guid(), true);
        queryTaskList();
    } else if (previous == 0) {
        if (ds)
            ds->markSearchTasksServerOffline(guid(), false);
    }
}

QSmartSearchService::ReplyCallback QSmartSearchService::makeJsInvoker(const QJSValue& callback)
{
    if (!qjsEngine(this)) {
        qWarning() << "QSmartSearchService::makeJsInvoker: no JS engine, dropping callback";
        return {};
    }
    return [this, callback](qint64 code, const QString& message, const QJsonObject&, int http) mutable {
        if (!qjsEngine(this) || !callback.isCallable())
            return;
        callback.call({QJSValue(double(code)), QJSValue(message), QJSValue(http)});
    };
}

void QSmartSearchService::createTask(const QVariantMap& params, ReplyCallback done)
{
    if (!m_server) {
        done(-1, QStringLiteral("autonomy is gone"), {}, 0);
        return;
    }
    const QString url = smartSearchUrl(QStringLiteral("act=createTask"));
    if (url.isEmpty()) {
        done(-1, QStringLiteral("autonomy info missing"), {}, 0);
        return;
    }
    const QByteArray body = QJsonDocument::fromVariant(params).toJson(QJsonDocument::Compact);
    sendRequest(guid(), url, QStringLiteral("createTask"), body, std::move(done));
}

void QSmartSearchService::createTask(QVariantMap params, QJSValue callback)
{
    if (ReplyCallback done = makeJsInvoker(callback))
        createTask(params, std::move(done));
}

void QSmartSearchService::taskAction(const QString& taskGuid, const QString& action, ReplyCallback done)
{
    if (!m_server) {
        done(-1, QStringLiteral("autonomy is gone"), {}, 0);
        return;
    }
    // The id comes from the server's list through QML: encoded, an "&" in it
    // cannot add query items beside the session.
    const QString url = smartSearchUrl(QStringLiteral("act=%1&id=%2").arg(queryValue(action), queryValue(taskGuid)));
    if (url.isEmpty()) {
        done(-1, QStringLiteral("autonomy info missing"), {}, 0);
        return;
    }
    sendRequest(guid(), url, action, {}, std::move(done));
}

void QSmartSearchService::taskAction(QString taskGuid, QString action, QJSValue callback)
{
    if (ReplyCallback done = makeJsInvoker(callback))
        taskAction(taskGuid, action, std::move(done));
}

void QSmartSearchService::getTaskResult(const QString& taskGuid, ReplyCallback done)
{
    if (!m_server) {
        done(-1, QStringLiteral("autonomy is gone"), {}, 0);
        return;
    }
    const QString url = smartSearchUrl(QStringLiteral("act=getResult&id=%1").arg(queryValue(taskGuid)));
    if (url.isEmpty()) {
        done(-1, QStringLiteral("autonomy info missing"), {}, 0);
        return;
    }
    sendRequest(guid(), url, QStringLiteral("getResult"), {}, std::move(done));
}

void QSmartSearchService::getTaskResult(QString taskGuid, QJSValue callback)
{
    if (!qjsEngine(this)) {
        qWarning() << "QSmartSearchService::getTaskResult: no JS engine, dropping callback";
        return;
    }
    getTaskResult(taskGuid, [this, callback](qint64 code, const QString& message, const QJsonObject& reply,
                                             int) mutable {
        QJSEngine* engine = qjsEngine(this);
        if (!engine || !callback.isCallable())
            return;
        const QVariantList items = reply.value(QLatin1String("items")).toArray().toVariantList();
        callback.call({engine->toScriptValue(items), QJSValue(double(code)), QJSValue(message)});
    });
}

void QSmartSearchService::requestGpuStatus(std::function<void(int)> done)
{
    ZoltDataService* ds = ZoltDataService::instance();
    AutonomyConnectInfo info;
    if (!m_server || !ds || !m_nam || !ds->getAutonomyInfo(guid(), info)) {
        done(-1);
        return;
    }
    const QString serverId = guid();
    QNetworkRequest request{QUrl(ds->formatAutonomyUrl(info, kCmdV2Path, QString()))};
    request.setSslConfiguration(QSslConfiguration::defaultConfiguration());
    request.setTransferTimeout(m_gpuTimeoutMs);
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    form->setBoundary("boundary_.oOo._smartsearch_gpu_status_" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
    const std::pair<const char*, QString> fields[] = {
        {"pass_cmd", kGpuCommand}, {"pass_method", QStringLiteral("GET")}, {"pass_subject_name", kGpuSubject}};
    for (const auto& [name, value] : fields) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\";").arg(name));
        part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain"));
        part.setBody(value.toUtf8());
        form->append(part);
    }
    writeLog(serverId, QStringLiteral("[SEND] %1 pass_cmd=%2 pass_method=GET pass_subject_name=%3")
                           .arg(kCmdV2Path, kGpuCommand, kGpuSubject));
    QNetworkReply* reply = m_nam->post(request, form);
    form->setParent(reply);
    reply->setProperty("autonomyGuid", serverId);
    capReply(reply);
    connect(reply, &QNetworkReply::finished, this, [reply, serverId, done = std::move(done)] {
        reply->deleteLater();
        int count = -1;
        if (reply->error() != QNetworkReply::NoError) {
            writeLog(serverId, QStringLiteral("[RECV] %1 %2 error %3 %4")
                                   .arg(kCmdV2Path, kGpuCommand)
                                   .arg(int(reply->error()))
                                   .arg(QAiService::replyErrorText(reply)));
        } else {
            const QByteArray body = reply->readAll();
            writeLog(serverId, QStringLiteral("[RECV] %1 %2\r").arg(kCmdV2Path, kGpuCommand) + QString::fromUtf8(body));
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
            if (error.error != QJsonParseError::NoError || !doc.isObject()) {
                qWarning() << "QSmartSearchService::requestGpuStatus: parse failed" << error.errorString();
            } else {
                const QJsonObject top = doc.object();
                const QJsonValue data = top.value(QLatin1String("data"));
                const QJsonObject o = data.isObject() ? data.toObject() : top;
                const QVariant n = o.value(QLatin1String("gpu_count")).toVariant();
                bool ok = false;
                const int v = n.toInt(&ok);
                if (ok && n.isValid() && n.typeId() != QMetaType::Bool)
                    count = v;
            }
        }
        done(count);
    });
}

void QSmartSearchService::requestGpuStatus(QJSValue callback)
{
    requestGpuStatus([this, callback](int count) mutable {
        if (!callback.isCallable() || !qjsEngine(this))
            return;
        callback.call({QJSValue(count)});
    });
}
