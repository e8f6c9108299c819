#include "zoltfileuploader.h"

#include "appstate/tlspeertrust.h"
#include "dataservice/zoltdataservice.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>


namespace {

// A form of one part, the file at `path` under the field `field`, read as it
// is sent; null, with the reason logged, when the file cannot be opened.
// `bytes` gets the file's size.
QHttpMultiPart* singleFileForm(const QString& path, const char* field, const char* contentType, qint64* bytes = nullptr)
{
    auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    auto* file = new QFile(path, multi);
    if (!file->open(QIODevice::ReadOnly)) {
        qInfo() << "[fileUploader] Cannot open file:" << path;
        delete multi;
        return nullptr;
    }
    // A quote, CR or LF in the name would end the quoted value or the
    // header line: those three travel percent-encoded.
    QByteArray name = QFileInfo(path).fileName().toUtf8();
    name.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    QHttpPart part;
    part.setRawHeader("Content-Disposition",
                      "form-data; name=\"" + QByteArray(field) + "\"; filename=\"" + name + '"');
    part.setRawHeader("Content-Type", contentType);
    part.setBodyDevice(file);
    multi->append(part);
    if (bytes)
        *bytes = file->size();
    return multi;
}

} // namespace

ZoltFileUploader::ZoltFileUploader(QObject* parent) : QObject(parent), m_manager(new QNetworkAccessManager(this))
{
    connect(m_manager, &QNetworkAccessManager::finished, this, &ZoltFileUploader::slotNetworkAccessManagerFinish);
}

ZoltFileUploader::~ZoltFileUploader()
{
    // A screen dropped while its upload runs (logout): the waiting call
    // returns without touching this object again.
    m_manager->disconnect(this);
    if (m_reply)
        m_reply->abort();
    if (m_activeLoop)
        m_activeLoop->quit();
}

void ZoltFileUploader::setUploadProgress(int percent)
{
    if (percent == m_uploadProgress)
        return;
    m_uploadProgress = percent;
    emit uploadProgressChanged();
}

QString ZoltFileUploader::uploadCsvToServer(const QString& url, const QString& filePath)
{
    if (!QFileInfo::exists(filePath)) {
        qInfo() << "[fileUploader] File not found:" << filePath;
        return QString();
    }
    QHttpMultiPart* multi = singleFileForm(filePath, "importname", "text/csv");
    if (!multi)
        return QString();
    return postFiletoCGI(QUrl(url), multi, nullptr, 30000);
}

int ZoltFileUploader::firmwareTimeoutMs(qint64 bytes)
{
    const qint64 ms = (bytes / 10000) * 1000;
    if (ms <= 0)
        return 10000;
    return int(qMin<qint64>(ms, std::numeric_limits<int>::max()));
}

ZoltFileUploader::CGI_QUERY_RESULT ZoltFileUploader::firmwareResult(const QString& answer, int* terminatedStatus)
{
    *terminatedStatus = -1;
    if (answer.isEmpty())
        return QUERY_FAILED;
    static const QRegularExpression number(QStringLiteral("^\\d+$"));
    if (number.match(answer).hasMatch()) {
        *terminatedStatus = answer.toInt();
        return QUERY_FAILED;
    }
    // Only a JSON object is the device's verdict; an HTML page or any other
    // text says nothing about the installation.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return QUERY_FAILED;
    const QJsonObject o = document.object();
    switch (o.value(QStringLiteral("update_result")).toInt(0)) {
    case 0: return QUERY_SUCCESS;
    case -1: return QUERY_FAILE_GENERAL;
    case -2: return QUERY_FAILE_LOCK;
    case -3: return QUERY_FAILE_FORMAT;
    case -4: return QUERY_FAILE_DOWNGRADE;
    default: return QUERY_FAILED;
    }
}

ZoltFileUploader::CGI_QUERY_RESULT ZoltFileUploader::uploadFirmwareDaros(const QString& url, const QString& imagePath,
                                                                        bool autoReboot)
{
    if (ZoltDataService* service = ZoltDataService::instance())
        m_bearerToken = service->getSessionId();
    const QUrl target(url + QStringLiteral("system/upload/firmware?auto_reboot=") +
                      (autoReboot ? QLatin1Char('1') : QLatin1Char('0')));

    qint64 bytes = 0;
    QHttpMultiPart* multi = singleFileForm(imagePath, "fileToUpload", "application/octet-stream", &bytes);
    QString answer;
    const QMetaObject::Connection tls =
        connect(m_manager, &QNetworkAccessManager::sslErrors, this, &ZoltFileUploader::onSslError);
    // An unreadable file sends nothing: its answer is the empty one.
    if (multi) {
        multi->setBoundary("----" + multi->boundary());
        answer = postFiletoCGI(target, multi, nullptr, firmwareTimeoutMs(bytes));
    }
    qInfo() << "ZoltFileUploader::strReply:" << answer;
    disconnect(tls);

    int status = -1;
    const CGI_QUERY_RESULT result = firmwareResult(answer, &status);
    if (answer.isEmpty())
        return result;
    if (status >= 0) {
        emit asyncCmdTerminated(status);
        return result;
    }
    emit asyncCmdFinish(result);
    return result;
}

QString ZoltFileUploader::postFiletoCGI(const QUrl& url, QHttpMultiPart* multiPart, bool* /*pbUseSSL*/, int nTimeout)
{
    if (m_busy) {
        // One transfer at a time: a second call from a nested event loop
        // would share the loop and the timer.
        qWarning() << "[fileUploader] an upload is already running; refused" << url.toString(QUrl::RemoveQuery);
        delete multiPart;
        return QString();
    }
    m_busy = true;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setRawHeader("Accept", "*/*");
    QList<QByteArray> names{"Accept"};
    if (!m_bearerToken.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + m_bearerToken.toUtf8());
        names << "Authorization";
    }
    // Header names only: the token never reaches the log.
    qInfo() << "[fileUploader][SEND]" << ZoltDataService::maskSecretsInUrl(url.toString()) << names;

    QNetworkReply* reply = m_manager->post(request, multiPart);
    multiPart->setParent(reply);
    m_reply = reply;
    const QMetaObject::Connection progress =
        connect(reply, &QNetworkReply::uploadProgress, this, &ZoltFileUploader::uploadProgressUpdated);
    // The loop lives on this call's stack, so an uploader deleted while it
    // waits (its screen went away) ends the wait instead of the process.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(nTimeout > 0 ? nTimeout : 10000);
    const QPointer<ZoltFileUploader> self(this);
    m_activeLoop = &loop;
    if (!reply->isFinished())
        loop.exec();
    if (!self)
        return QString();
    m_activeLoop = nullptr;
    timer.stop();

    QString answer;
    if (!reply->isFinished()) {
        // Timed out: whatever part of the answer arrived is no answer.
        disconnect(progress);
        reply->abort();
        m_httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        qInfo() << "[fileUploader][RECV]" << ZoltDataService::maskSecretsInUrl(url.toString()) << "timed out after"
                << (nTimeout > 0 ? nTimeout : 10000) << "ms";
    } else {
        m_httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (reply->error() != QNetworkReply::NoError) {
            answer = QString::number(m_httpStatus.isValid() ? m_httpStatus.toInt() : 0);
            qInfo() << "[fileUploader][RECV]" << ZoltDataService::maskSecretsInUrl(url.toString()) << m_httpStatus
                    << reply->errorString();
        } else if (!reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid()) {
            answer = QString::fromUtf8(reply->readAll());
        }
    }
    qInfo() << "[fileUploader][RECV]" << ZoltDataService::maskSecretsInUrl(url.toString()) << answer;
    disconnect(progress);
    m_reply = nullptr;
    delete reply;
    m_busy = false;
    return answer;
}

void ZoltFileUploader::slotNetworkAccessManagerFinish(QNetworkReply* pReply)
{
    if (pReply == m_reply)
        m_httpStatus = pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
}

void ZoltFileUploader::uploadProgressUpdated(qint64 bytesSent, qint64 bytesTotal)
{
    const QString now = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
    qDebug() << "----------------";
    qDebug().noquote() << now + ", bytesSent: " << bytesSent;
    qDebug().noquote() << now + ", bytesTotal: " << bytesTotal;
    if (bytesTotal <= 0) {
        qDebug() << "Waiting for upload progress...";
        return;
    }
    const double percent = double(bytesSent) / double(bytesTotal) * 100.0;
    qDebug().nospace() << "Upload Progress: " << bytesSent << "/" << bytesTotal << "(" << percent << "%)";
    setUploadProgress(int(percent));
}

void ZoltFileUploader::onSslError(QNetworkReply* reply, const QList<QSslError>& errors)
{
    // Only a certificate the operator pinned for this host and port passes.
    TlsPeerTrust::handleSslErrors(reply, errors);
}
