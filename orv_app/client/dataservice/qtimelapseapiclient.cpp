#include "qtimelapseapiclient.h"

#include "appstate/zolthttp1nam.h"
#include "dataservice/zoltdataservice.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QUrl>

namespace {

QString encoded(const QString& text)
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

// The reply buffer a download may hold before it is written out; Qt stops
// reading the socket while it is full.
constexpr qint64 kDownloadReadBuffer = 1024 * 1024;

} // namespace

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
        .arg(encoded(m_service->getSessionId()));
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
        QStringLiteral("get_task_info"), "GET", QStringLiteral("&task_id=") + encoded(taskId), QByteArray(),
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
                            .arg(fileManagerBase(), encoded(m_service->getSessionId()), encoded(folder));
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
    m_downloadError.clear();

    const QString url = QStringLiteral("%1/cgi-bin/filemanager/utilRequest.cgi?func=download&sid=%2&source_total=1"
                                       "&source_path=%3&source_file=%4&isfolder=0")
                            .arg(fileManagerBase(), encoded(m_service->getSessionId()), encoded(folder), encoded(file));
    qDebug() << "[Timelapse]" << "download URL:" << masked(url);
    QNetworkReply* reply = m_network->get(QNetworkRequest(QUrl(url)));
    reply->setReadBufferSize(kDownloadReadBuffer);
    m_downloadReply = reply;
    connect(reply, &QNetworkReply::readyRead, this, &QTimelapseApiClient::onDownloadData);
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        if (reply != m_downloadReply)
            return;
        emit downloadProgress(received, total > 0 ? total : m_expectedSize);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onDownloadFinished(reply); });
}

void QTimelapseApiClient::onDownloadData()
{
    QNetworkReply* reply = m_downloadReply;
    if (!reply || !m_downloadFile || !m_downloadError.isEmpty())
        return;
    const QByteArray data = reply->readAll();
    if (data.isEmpty())
        return;
    if (m_downloadHead.size() < kErrorBodyLimit)
        m_downloadHead.append(data.left(kErrorBodyLimit - m_downloadHead.size()));
    m_downloadBytes += data.size();
    if (m_downloadFile->write(data) != data.size()) {
        m_downloadError = QStringLiteral("Cannot write file: %1 (%2)").arg(m_downloadTarget, m_downloadFile->errorString());
        // The reply ends with OperationCanceledError; its handler reports
        // the write error.
        reply->abort();
    }
}

void QTimelapseApiClient::onDownloadFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != m_downloadReply)
        return; // cancelled: no signal
    onDownloadData();
    m_downloadReply = nullptr;
    if (!m_downloadError.isEmpty()) {
        qWarning() << "[Timelapse]" << "download failed:" << m_downloadError;
        failDownload(m_downloadError);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        qWarning() << "[Timelapse]" << "download failed:" << status
                   << reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString() << reply->errorString();
        failDownload(status == 404 ? tr("Not Found") : reply->errorString());
        return;
    }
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
    for (QPointer<QNetworkReply>* slot : {&m_sizeReply, &m_downloadReply}) {
        if (QNetworkReply* reply = *slot) {
            *slot = nullptr;
            disconnect(reply, nullptr, this, nullptr);
            reply->abort();
            reply->deleteLater();
        }
    }
    if (m_downloadFile) {
        m_downloadFile->close();
        m_downloadFile->remove();
        m_downloadFile.reset();
    }
    m_downloadTarget.clear();
    m_downloadHead.clear();
    m_downloadBytes = 0;
    m_downloadError.clear();
}

void QTimelapseApiClient::cancelDownload()
{
    dropDownload();
}
