#include "qtimelapseapiclient.h"

#include "appstate/tlspeertrust.h"
#include "appstate/zolthttp1nam.h"
#include "dataservice/zoltdataservice.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

QString timelapseEncoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QJsonArray stringArray(const QStringList& list)
{
    QJsonArray out;
    for (const QString& s : list)
        out.append(s);
    return out;
}

// What the download's socket may hold before it is written out: the socket
// stops reading while it is full, and TCP's flow control holds the server.
constexpr qint64 kDownloadReadBuffer = 1024 * 1024;
// A status line, header line or chunk-size line longer than this, or a
// header block larger than kMaxResponseHead, is no answer of the file manager.
constexpr qsizetype kMaxResponseLine = 8 * 1024;
constexpr qsizetype kMaxResponseHead = 64 * 1024;
// Redirects a download follows at most.
constexpr int kMaxDownloadRedirects = 5;
// Progress signals while bytes arrive, at most one per this many ms.
constexpr qint64 kProgressIntervalMs = 100;

// The proxy a QNetworkAccessManager would take for `url`: the manager's
// own, else its factory's first answer, else the application's.
QNetworkProxy proxyFor(const QNetworkAccessManager* network, const QUrl& url)
{
    if (network->proxy().type() != QNetworkProxy::DefaultProxy)
        return network->proxy();
    const QNetworkProxyQuery query(url);
    const QList<QNetworkProxy> proxies =
        network->proxyFactory() ? network->proxyFactory()->queryProxy(query) : QNetworkProxyFactory::proxyForQuery(query);
    return proxies.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy) : proxies.first();
}

} // namespace

struct QTimelapseApiClient::Download {
    enum class Phase { Status, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, Done };
    QTcpSocket* socket = nullptr;
    QUrl url;
    int redirects = 0; // followed to reach url
    QByteArray location;
    Phase phase = Phase::Status;
    QByteArray line; // the line being read
    qsizetype headBytes = 0;
    int status = 0;
    QByteArray reason;
    bool chunked = false;
    qint64 length = -1; // Content-Length, -1 for a body that ends with the connection
    qint64 left = 0;    // bytes left of the body or of the current chunk
    QElapsedTimer progressClock;
};

QTimelapseApiClient::QTimelapseApiClient(ZoltDataService* service, QObject* parent)
    : QObject(parent), m_service(service), m_network(new ZoltHttp1Nam(this))
{
    m_pollTimer.setInterval(kPollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &QTimelapseApiClient::getCurrentTask);
}

QTimelapseApiClient::~QTimelapseApiClient()
{
    m_pollTimer.stop();
    dropDownload();
}

QString QTimelapseApiClient::masked(const QString& url) const
{
    return ZoltDataService::maskSecretsInUrl(url);
}

QString QTimelapseApiClient::serviceUrl(const QString& verb) const
{
    const int type = m_service->nasOSType() == ZoltDataService::Daros ? 3 : 0;
    return QStringLiteral("%1/timelapse/v1/%2?zsauth_type=%3&zsauth_token=%4")
        .arg(m_service->url(), verb)
        .arg(type)
        .arg(timelapseEncoded(m_service->getSessionId()));
}

QString QTimelapseApiClient::fileManagerBase() const
{
    const bool tls = m_service->useSSL();
    QString base = QStringLiteral("%1://%2").arg(tls ? QStringLiteral("https") : QStringLiteral("http"),
                                                  m_service->formatHostForUrl(m_service->ip()));
    const uint port = m_service->port();
    if (port != (tls ? 443u : 80u))
        base += QStringLiteral(":%1").arg(port);
    return base;
}

QByteArray QTimelapseApiClient::stripCgiHeaders(const QByteArray& body)
{
    if (!body.startsWith("Content-") && !body.startsWith("Status:"))
        return body;
    qsizetype blank = body.indexOf("\r\n\r\n");
    qsizetype length = 4;
    if (blank < 0) {
        blank = body.indexOf("\n\n");
        length = 2;
    }
    if (blank < 0 || blank >= 512)
        return body;
    return body.mid(blank + length);
}

QNetworkReply* QTimelapseApiClient::send(const QString& verb, const QByteArray& method, const QString& extraQuery,
                                         const QByteArray& body, Success onSuccess, Failure onFailure)
{
    QNetworkRequest request(QUrl(serviceUrl(verb) + extraQuery));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply =
        method == "POST" ? m_network->post(request, body) : m_network->sendCustomRequest(request, method);
    // A reply beyond the cap is cut off: the time-lapse service answers with
    // small JSON documents, and the whole body is parsed in memory.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > kMaxServiceReply || total > kMaxServiceReply) {
            reply->setProperty("orvOversized", true);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, onSuccess = std::move(onSuccess), onFailure = std::move(onFailure)] {
                handleServiceReply(reply, onSuccess, onFailure);
            });
    return reply;
}

void QTimelapseApiClient::handleServiceReply(QNetworkReply* reply, const Success& onSuccess, const Failure& onFailure)
{
    reply->deleteLater();
    const QString url = masked(reply->url().toString());
    if (reply->property("orvOversized").toBool()) {
        qWarning() << "[Timelapse]" << "reply larger than" << kMaxServiceReply << "bytes, url:" << url;
        onFailure(tr("The server's reply is too large."));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        qWarning() << "[Timelapse]" << "network error:"
                   << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error())
                   << reply->errorString() << "url:" << url;
        onFailure(reply->errorString());
        return;
    }
    QByteArray body = reply->readAll();
    qDebug() << "[Timelapse]" << "raw response (" << body.size() << "bytes):" << body.left(500);
    const QByteArray stripped = stripCgiHeaders(body);
    if (stripped.size() != body.size()) {
        body = stripped;
        qDebug() << "[Timelapse]" << "after stripping CGI headers:" << body.left(500);
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qWarning() << "[Timelapse]" << "JSON parse error:" << parseError.errorString() << "raw:" << body.left(200);
        onFailure(QStringLiteral("JSON parse error: %1").arg(parseError.errorString()));
        return;
    }
    const QJsonObject object = doc.object();
    qDebug() << "[Timelapse]" << "parsed JSON keys:" << object.keys();
    const qint64 code = object.value(QStringLiteral("error_code")).toInteger(-1);
    if (code != 0 && code != -1) {
        const QString message = object.value(QStringLiteral("error_message")).toString(QStringLiteral("Unknown error"));
        qWarning() << "[Timelapse]" << "server error:" << code << message << "url:" << url
                   << "body:" << body.left(500);
        onFailure(message);
        return;
    }
    onSuccess(object);
}

void QTimelapseApiClient::addTask(QString channelId, int streamId, qint64 startTime, qint64 endTime, int frameRate,
                                  int timeCompressRatio, QString outputPath, QString outputFilename)
{
    qDebug() << "[Timelapse]" << "addTask channel:" << channelId << "stream:" << streamId << "time:" << startTime
             << "-" << endTime << "fps:" << frameRate << "ratio:" << timeCompressRatio << "output:" << outputPath
             << outputFilename;
    const QJsonObject object{{QStringLiteral("channel_id"), channelId},
                             {QStringLiteral("stream_id"), QString::number(streamId)},
                             {QStringLiteral("start_time"), QString::number(startTime)},
                             {QStringLiteral("end_time"), QString::number(endTime)},
                             {QStringLiteral("frame_rate"), QString::number(frameRate)},
                             {QStringLiteral("time_compress_ratio"), QString::number(timeCompressRatio)},
                             {QStringLiteral("output_path"), outputPath},
                             {QStringLiteral("output_filename"), outputFilename}};
    const QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    qDebug() << "[Timelapse]" << "addTask POST body:" << body;
    send(
        QStringLiteral("add"), "POST", QString(), body,
        [this](const QJsonObject& result) {
            const int taskId = int(result.value(QStringLiteral("task_id")).toInteger(0));
            qDebug() << "[Timelapse]" << "addTask succeeded, taskId:" << taskId;
            emit addTaskSucceeded(taskId);
        },
        [this](const QString& message) {
            qWarning() << "[Timelapse]" << "addTask failed:" << message;
            emit addTaskFailed(message);
        });
}

void QTimelapseApiClient::listTasks()
{
    send(
        QStringLiteral("list"), "GET", QString(), QByteArray(),
        [this](const QJsonObject& result) {
            qDebug() << "[Timelapse]" << "listTasks result:" << QJsonDocument(result).toJson(QJsonDocument::Compact);
            emit listTasksResult(result);
        },
        [](const QString& message) { qWarning() << "[Timelapse]" << "listTasks failed:" << message; });
}

void QTimelapseApiClient::getCurrentTask()
{
    if (m_pollReply)
        return;
    m_pollReply = send(
        QStringLiteral("current_task"), "GET", QString(), QByteArray(),
        [this](const QJsonObject& result) { onPollSucceeded(result); },
        [this](const QString& message) { onPollFailed(message); });
}

void QTimelapseApiClient::onPollSucceeded(const QJsonObject& result)
{
    m_pollReply = nullptr;
    m_pollFailures = 0;
    if (result.contains(QStringLiteral("task_id"))) {
        m_emptyPolls = 0;
        emit currentTaskResult(result);
        return;
    }
    ++m_emptyPolls;
    qDebug() << "[Timelapse]" << "currentTask has no task_id"
             << "(" << m_emptyPolls << "/" << kMaxEmptyPolls << ")";
    if (m_emptyPolls >= quint32(kMaxEmptyPolls)) {
        qWarning() << "[Timelapse]" << "too many empty responses, stopping polling";
        stopPolling();
    }
}

void QTimelapseApiClient::onPollFailed(const QString& message)
{
    m_pollReply = nullptr;
    ++m_pollFailures;
    qWarning() << "[Timelapse]" << "getCurrentTask failed:" << message << "(" << m_pollFailures << "/"
               << kMaxPollFailures << ")";
    if (m_pollFailures >= quint32(kMaxPollFailures)) {
        qWarning() << "[Timelapse]" << "too many poll failures, stopping";
        stopPolling();
    }
}

void QTimelapseApiClient::getTaskInfo(QString taskId)
{
    send(
        QStringLiteral("get_task_info"), "GET", QStringLiteral("&task_id=") + timelapseEncoded(taskId), QByteArray(),
        [this](const QJsonObject& result) { emit taskInfoResult(result); }, [](const QString&) {});
}

void QTimelapseApiClient::cancelCurrentTask()
{
    send(
        QStringLiteral("cancel_current_task"), "GET", QString(), QByteArray(),
        [this](const QJsonObject&) { emit cancelTaskSucceeded(); },
        [this](const QString& message) { emit cancelTaskFailed(message); });
}

void QTimelapseApiClient::postTaskIds(const QString& verb, const QStringList& taskIds, void (QTimelapseApiClient::*succeeded)(),
                                      void (QTimelapseApiClient::*failed)(QString))
{
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("task_ids"), stringArray(taskIds)}}).toJson(QJsonDocument::Compact);
    send(
        verb, "POST", QString(), body, [this, succeeded](const QJsonObject&) { emit(this->*succeeded)(); },
        [this, failed](const QString& message) { emit(this->*failed)(message); });
}

void QTimelapseApiClient::cancelTasks(QStringList taskIds)
{
    postTaskIds(QStringLiteral("cancel_tasks"), taskIds, &QTimelapseApiClient::cancelTaskSucceeded,
                &QTimelapseApiClient::cancelTaskFailed);
}

void QTimelapseApiClient::deleteTasks(QStringList taskIds)
{
    postTaskIds(QStringLiteral("del_tasks"), taskIds, &QTimelapseApiClient::deleteTaskSucceeded,
                &QTimelapseApiClient::deleteTaskFailed);
}

void QTimelapseApiClient::startPolling()
{
    if (m_pollTimer.isActive())
        return;
    qDebug() << "[Timelapse]" << "start polling (2s interval)";
    m_pollFailures = 0;
    m_emptyPolls = 0;
    m_pollTimer.start();
}

void QTimelapseApiClient::stopPolling()
{
    if (!m_pollTimer.isActive())
        return;
    qDebug() << "[Timelapse]" << "stop polling";
    m_pollTimer.stop();
}

QString QTimelapseApiClient::freeLocalName(const QString& path)
{
    if (!QFileInfo::exists(path))
        return path;
    const QFileInfo info(path);
    const QString folder = info.path();
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1/%2 (%3)%4").arg(folder, base).arg(n).arg(suffix);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

void QTimelapseApiClient::downloadFile(QString serverPath, QString localPath)
{
    qDebug() << "[Timelapse]" << "downloadFile from:" << serverPath << "to:" << localPath;
    dropDownload();
    m_expectedSize = -1;
    QString path = serverPath;
    if (path.startsWith(QLatin1String("/share/")))
        path = path.mid(6);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash >= 0 ? path.left(slash) : QString();
    const QString file = path.mid(slash + 1);

    const QString url = QStringLiteral("%1/cgi-bin/filemanager/utilRequest.cgi?func=get_list&sid=%2&path=%3&limit=10000")
                            .arg(fileManagerBase(), timelapseEncoded(m_service->getSessionId()), timelapseEncoded(folder));
    qDebug() << "[Timelapse]" << "querying file size:" << masked(url);
    QNetworkReply* reply = m_network->get(QNetworkRequest(QUrl(url)));
    m_sizeReply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, folder, file, localPath] {
        reply->deleteLater();
        if (reply != m_sizeReply)
            return; // cancelled or replaced
        m_sizeReply = nullptr;
        if (reply->error() == QNetworkReply::NoError) {
            const QJsonArray datas =
                QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("datas")).toArray();
            for (const QJsonValue& entry : datas) {
                const QJsonObject item = entry.toObject();
                if (item.value(QStringLiteral("filename")).toString() != file)
                    continue;
                bool ok = false;
                const qint64 size = item.value(QStringLiteral("filesize")).toString().toLongLong(&ok);
                if (ok && size > 0) {
                    m_expectedSize = size;
                    qDebug() << "[Timelapse]" << "file size from get_list:" << size;
                }
                break;
            }
        } else {
            qWarning() << "[Timelapse]" << "get_list failed, proceeding without file size";
        }
        startFileDownload(folder, file, localPath);
    });
}

void QTimelapseApiClient::startFileDownload(const QString& folder, const QString& file, const QString& localPath)
{
    // The body goes to a hidden file beside the target, so that a file of
    // any size passes through a bounded buffer, and a failed or cancelled
    // download leaves nothing behind under the target's name.
    const QFileInfo target(localPath);
    const QString dir = target.absolutePath();
    QDir().mkpath(dir);
    auto part = std::make_unique<QFile>();
    for (int attempt = 0; attempt < 16 && !part->isOpen(); ++attempt) {
        part->setFileName(QStringLiteral("%1/.%2.%3.part")
                              .arg(dir, target.fileName())
                              .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        part->open(QIODevice::WriteOnly | QIODevice::NewOnly);
    }
    if (!part->isOpen()) {
        qWarning() << "[Timelapse]" << "cannot open file for writing:" << localPath << part->errorString();
        emit downloadFailed(QStringLiteral("Cannot open file for writing: %1").arg(localPath));
        return;
    }
    m_downloadFile = std::move(part);
    m_downloadTarget = localPath;
    m_downloadHead.clear();
    m_downloadBytes = 0;

    const QUrl url(QStringLiteral("%1/cgi-bin/filemanager/utilRequest.cgi?func=download&sid=%2&source_total=1"
                                  "&source_path=%3&source_file=%4&isfolder=0")
                       .arg(fileManagerBase(), timelapseEncoded(m_service->getSessionId()), timelapseEncoded(folder), timelapseEncoded(file)));
    qDebug() << "[Timelapse]" << "download URL:" << masked(url.toString());
    openDownload(url, 0);
}

void QTimelapseApiClient::openDownload(const QUrl& url, int redirects)
{
    // The file comes over a socket of its own rather than a QNetworkReply:
    // a reply's read buffer size reaches Qt's HTTP thread by a queued call
    // after the request has gone out, and whatever body arrives before that
    // call (all of it, when the GUI thread is held up at that moment) is
    // buffered whole. This socket's buffer is bounded before it connects.
    const bool tls = url.scheme() == QLatin1String("https");
    QTcpSocket* socket = nullptr;
    if (tls) {
        auto* ssl = new QSslSocket(this);
        TlsPeerTrust::watch(ssl);
        socket = ssl;
    } else {
        socket = new QTcpSocket(this);
    }
    socket->setReadBufferSize(kDownloadReadBuffer);
    m_download = std::make_unique<Download>();
    m_download->socket = socket;
    m_download->url = url;
    m_download->redirects = redirects;
    const quint64 serial = ++m_downloadSerial;
    m_download->progressClock.start();
    connect(socket, &QTcpSocket::readyRead, this, &QTimelapseApiClient::onDownloadData);
    connect(socket, &QTcpSocket::disconnected, this, &QTimelapseApiClient::onDownloadClosed);
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket, serial](QAbstractSocket::SocketError error) {
        if (m_downloadSerial != serial)
            return;
        // A peer's close is the end of a body without a length: the
        // disconnected signal decides.
        if (error == QAbstractSocket::RemoteHostClosedError)
            return;
        onDownloadData();
        if (m_downloadSerial == serial) {
            qWarning() << "[Timelapse]" << "download failed:" << socket->errorString();
            failDownload(socket->errorString());
        }
    });
    // Plain http through an HTTP proxy goes to the proxy as a request for
    // the whole URL, as the manager's replies send it: a socket of its own
    // would ask the proxy for a CONNECT tunnel, which many proxies grant
    // only to port 443. https keeps the tunnel; a SOCKS proxy is the
    // socket's own business.
    QNetworkProxy forward(QNetworkProxy::NoProxy);
    if (!tls) {
        const QNetworkProxy proxy = proxyFor(m_network, url);
        if (proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::HttpCachingProxy)
            forward = proxy;
    }
    const quint16 port = quint16(url.port(tls ? 443 : 80));
    if (tls) {
        static_cast<QSslSocket*>(socket)->connectToHostEncrypted(url.host(), port);
    } else if (forward.type() != QNetworkProxy::NoProxy) {
        socket->setProxy(QNetworkProxy::NoProxy);
        socket->connectToHost(forward.hostName(), forward.port());
    } else {
        socket->connectToHost(url.host(), port);
    }
    if (m_downloadSerial != serial)
        return; // failed at once
    // Written now, sent once connected (and encrypted).
    const bool forwarded = forward.type() != QNetworkProxy::NoProxy;
    const QByteArray target = forwarded
                                  ? url.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment)
                                  : url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    QByteArray head = "GET " + target + " HTTP/1.1\r\nHost: " +
                      url.authority(QUrl::FullyEncoded | QUrl::RemoveUserInfo).toLatin1() + "\r\n";
    if (forwarded && !forward.user().isEmpty())
        head += "Proxy-Authorization: Basic " + (forward.user() + u':' + forward.password()).toUtf8().toBase64() +
                "\r\n";
    head += "Accept-Encoding: identity\r\nConnection: close\r\n\r\n";
    socket->write(head);
    emit downloadRequestSent();
}

void QTimelapseApiClient::onDownloadData()
{
    using Phase = Download::Phase;
    Download* d = m_download.get();
    if (!d || !m_downloadFile)
        return;
    // Any signal below may end this download, and its slots start another.
    const quint64 serial = m_downloadSerial;
    const auto current = [this, serial] { return m_downloadSerial == serial; };
    QTcpSocket* socket = d->socket;
    // At most the socket's bounded buffer.
    const QByteArray data = socket->readAll();
    const char* at = data.constData();
    const char* const end = at + data.size();
    const auto malformed = [this](const char* what) {
        qWarning() << "[Timelapse]" << "download reply malformed:" << what;
        failDownload(tr("The server's reply is malformed."));
    };
    while (at < end && current() && d->phase != Phase::Done) {
        if (d->phase == Phase::Body || d->phase == Phase::ChunkData) {
            const qint64 n = d->left < 0 ? qint64(end - at) : std::min<qint64>(d->left, end - at);
            if (!takeBody(at, qsizetype(n)))
                return;
            at += n;
            if (d->left > 0)
                d->left -= n;
            if (d->left == 0)
                d->phase = d->phase == Phase::Body ? Phase::Done : Phase::ChunkEnd;
            continue;
        }
        // The other phases read lines.
        const char* nl = static_cast<const char*>(memchr(at, '\n', size_t(end - at)));
        const qsizetype take = nl ? qsizetype(nl - at) : qsizetype(end - at);
        if (d->line.size() + take > kMaxResponseLine || d->headBytes + take > kMaxResponseHead)
            return malformed("line too long");
        d->line.append(at, take);
        d->headBytes += take + 1;
        at += take + (nl ? 1 : 0);
        if (!nl)
            break;
        if (d->line.endsWith('\r'))
            d->line.chop(1);
        const QByteArray line = std::exchange(d->line, QByteArray());
        switch (d->phase) {
        case Phase::Status: {
            // "HTTP/1.1 200 OK"
            const QList<QByteArray> parts = line.split(' ');
            bool ok = false;
            d->status = parts.size() >= 2 && line.startsWith("HTTP/1.") ? parts.at(1).toInt(&ok) : 0;
            if (!ok)
                return malformed("status line");
            const qsizetype reasonAt = line.indexOf(' ', line.indexOf(' ') + 1);
            d->reason = reasonAt < 0 ? QByteArray() : line.mid(reasonAt + 1).trimmed();
            d->phase = Phase::Headers;
            break;
        }
        case Phase::Headers: {
            if (!line.isEmpty()) {
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0)
                    return malformed("header line");
                const QByteArray name = line.left(colon).trimmed().toLower();
                const QByteArray value = line.mid(colon + 1).trimmed();
                if (name == "transfer-encoding") {
                    d->chunked = value.toLower().contains("chunked");
                } else if (name == "location") {
                    d->location = value;
                } else if (name == "content-length") {
                    bool ok = false;
                    d->length = value.toLongLong(&ok);
                    if (!ok || d->length < 0)
                        return malformed("content length");
                }
                break;
            }
            if (d->status >= 100 && d->status < 200) { // an interim answer: the real one follows
                d->phase = Phase::Status;
                d->status = 0;
                d->location.clear();
                d->chunked = false;
                d->length = -1;
                break;
            }
            if (QList<int>{301, 302, 303, 307, 308}.contains(d->status) && !d->location.isEmpty()) {
                redirectDownload(d->url.resolved(QUrl::fromEncoded(d->location)), d->redirects + 1);
                return;
            }
            if (d->status < 200 || d->status >= 300) {
                qWarning() << "[Timelapse]" << "download failed:" << d->status << d->reason;
                failDownload(d->status == 404
                                 ? tr("Not Found")
                                 : tr("The server replied: %1 %2").arg(d->status).arg(QString::fromLatin1(d->reason)));
                return;
            }
            if (d->chunked) {
                d->phase = Phase::ChunkSize;
            } else if (d->length == 0) {
                d->phase = Phase::Done;
            } else {
                d->phase = Phase::Body;
                d->left = d->length; // -1: until the connection ends
            }
            break;
        }
        case Phase::ChunkSize: {
            const qsizetype semicolon = line.indexOf(';');
            bool ok = false;
            const qint64 size = (semicolon < 0 ? line : line.left(semicolon)).trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0)
                return malformed("chunk size");
            d->phase = size == 0 ? Phase::Trailer : Phase::ChunkData;
            d->left = size;
            d->headBytes = 0;
            break;
        }
        case Phase::ChunkEnd:
            if (!line.isEmpty())
                return malformed("chunk end");
            d->phase = Phase::ChunkSize;
            break;
        case Phase::Trailer:
            if (line.isEmpty())
                d->phase = Phase::Done;
            break;
        case Phase::Body:
        case Phase::ChunkData:
        case Phase::Done: break;
        }
    }
    if (!current())
        return;
    if (d->phase == Phase::Done) {
        finishDownload();
        return;
    }
    if (d->progressClock.elapsed() >= kProgressIntervalMs) {
        d->progressClock.restart();
        emit downloadProgress(m_downloadBytes, d->length > 0 ? d->length : m_expectedSize);
    }
}

void QTimelapseApiClient::redirectDownload(const QUrl& url, int redirects)
{
    // Followed as a reply of the client's other requests would be: never
    // from https to anything else.
    const bool secure = m_download->url.scheme() == QLatin1String("https");
    QString refusal;
    if (redirects > kMaxDownloadRedirects)
        refusal = tr("The server redirected the download too many times.");
    else if (url.scheme() != QLatin1String("https") && (secure || url.scheme() != QLatin1String("http")))
        refusal = tr("The server redirected the download to an address it may not go to.");
    if (!refusal.isEmpty()) {
        qWarning() << "[Timelapse]" << "download redirect refused:" << masked(url.toString());
        failDownload(refusal);
        return;
    }
    qDebug() << "[Timelapse]" << "download redirected to:" << masked(url.toString());
    closeDownloadSocket();
    openDownload(url, redirects);
}

bool QTimelapseApiClient::takeBody(const char* data, qsizetype size)
{
    if (m_downloadHead.size() < kErrorBodyLimit)
        m_downloadHead.append(data, std::min(size, kErrorBodyLimit - m_downloadHead.size()));
    m_downloadBytes += size;
    if (m_downloadFile->write(data, size) == size)
        return true;
    const QString message =
        QStringLiteral("Cannot write file: %1 (%2)").arg(m_downloadTarget, m_downloadFile->errorString());
    qWarning() << "[Timelapse]" << "download failed:" << message;
    failDownload(message);
    return false;
}

void QTimelapseApiClient::onDownloadClosed()
{
    Download* d = m_download.get();
    if (!d)
        return;
    const quint64 serial = m_downloadSerial;
    onDownloadData(); // what the socket still holds
    if (m_downloadSerial != serial)
        return;
    if (d->phase == Download::Phase::Body && d->length < 0) {
        finishDownload();
        return;
    }
    qWarning() << "[Timelapse]" << "download failed: the connection closed after" << m_downloadBytes << "bytes";
    failDownload(tr("The connection closed before the file was complete."));
}

void QTimelapseApiClient::finishDownload()
{
    const qint64 total = m_download->length > 0 ? m_download->length : m_expectedSize;
    closeDownloadSocket();
    emit downloadProgress(m_downloadBytes, total);
    if (m_downloadBytes < kErrorBodyLimit && m_downloadHead.trimmed().startsWith('{')) {
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(m_downloadHead, &parseError);
        if (parseError.error == QJsonParseError::NoError && doc.isObject()) {
            const QJsonObject object = doc.object();
            const int status = object.value(QStringLiteral("status")).toInt();
            if (status != 0 || object.contains(QStringLiteral("error"))) {
                const QString message = object.value(QStringLiteral("error_message"))
                                            .toString(QStringLiteral("Pellora Station error (status %1)").arg(status));
                qWarning() << "[Timelapse]" << "download returned error JSON:" << m_downloadHead;
                failDownload(message);
                return;
            }
        }
    }
    if (!m_downloadFile->flush()) {
        failDownload(QStringLiteral("Cannot write file: %1 (%2)").arg(m_downloadTarget, m_downloadFile->errorString()));
        return;
    }
    m_downloadFile->close();
    // Renaming never replaces a file: another program may take the free name
    // between the check and the rename, and then the next one is tried.
    QString finalPath;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = freeLocalName(m_downloadTarget);
        if (m_downloadFile->rename(candidate)) {
            finalPath = candidate;
            break;
        }
        if (!QFileInfo::exists(candidate))
            break;
    }
    if (finalPath.isEmpty()) {
        qWarning() << "[Timelapse]" << "cannot open file for writing:" << m_downloadTarget
                   << m_downloadFile->errorString();
        failDownload(QStringLiteral("Cannot open file for writing: %1").arg(m_downloadTarget));
        return;
    }
    if (finalPath != m_downloadTarget)
        qDebug() << "[Timelapse]" << "file exists, renamed to:" << finalPath;
    m_downloadFile.reset();
    m_downloadTarget.clear();
    m_downloadHead.clear();
    qDebug() << "[Timelapse]" << "download finished:" << finalPath;
    emit downloadFinished(finalPath);
}

void QTimelapseApiClient::failDownload(const QString& message)
{
    dropDownload();
    emit downloadFailed(message);
}

void QTimelapseApiClient::dropDownload()
{
    if (QNetworkReply* reply = m_sizeReply) {
        m_sizeReply = nullptr;
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    closeDownloadSocket();
    if (m_downloadFile) {
        m_downloadFile->close();
        m_downloadFile->remove();
        m_downloadFile.reset();
    }
    m_downloadTarget.clear();
    m_downloadHead.clear();
    m_downloadBytes = 0;
}

void QTimelapseApiClient::closeDownloadSocket()
{
    if (!m_download)
        return;
    QTcpSocket* socket = m_download->socket;
    m_download.reset();
    ++m_downloadSerial;
    disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
}

void QTimelapseApiClient::cancelDownload()
{
    dropDownload();
}
