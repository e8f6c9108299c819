/*
 * Sends face-profile requests to the server that owns a channel and reports each outcome through a
 * callback. Commands and photo uploads go out through post() and end in finishJson(); a profile
 * image is a GET with its own handler, because its answer is raw bytes. The data service builds
 * the URLs and writes the log, and is looked up at each use because it may be null. Requests
 * return at once, and the callback runs later from the reply's finished signal, with the
 * controller as context, so none runs after it is destroyed. Callers learn only success or
 * failure; the details go to the log.
 */
#include "aiservices/zoltfaceprofileoperationcontroller.h"

#include "aiservices/qaiservice.h"
#include "appstate/zolthttp1nam.h"
#include "dataservice/zoltdataservice.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

const QString kEndpoint = QStringLiteral("/open_ai/orv_ai_cgi/iva/cmd");
// Shared by all controllers in the process and read when a request is built, so a change affects
// later requests and not those under way.
int g_transferTimeoutMs = ZoltFaceProfileOperationController::TransferTimeoutMs;

// Gives 0 when no HTTP answer came, as the attribute is then unset; the callers' test for 200
// fails on it.
int httpStatus(const QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// The reply's body as a JSON object; false for anything else.
bool jsonObject(const QByteArray& body, QJsonObject* out)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // On failure *out is left untouched. Valid JSON that is an array also counts as failure.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    *out = doc.object();
    return true;
}

} // namespace

// The network manager is a child of the controller and is destroyed with it.
ZoltFaceProfileOperationController::ZoltFaceProfileOperationController(QObject* parent)
    : QFaceProfileOperationController(parent), m_network(new ZoltHttp1Nam(this))
{
}

void ZoltFaceProfileOperationController::setTransferTimeoutMs(int ms)
{
    g_transferTimeoutMs = ms;
}

QString ZoltFaceProfileOperationController::contentTypeFor(const QString& fileName)
{
    return QAiService::imageTypeForPath(fileName);
}

QJsonArray ZoltFaceProfileOperationController::faceServices()
{
    ZoltDataService* ds = ZoltDataService::instance();
    return ds ? QJsonArray::fromVariantList(ds->getFaceServices()) : QJsonArray();
}

// found stays false without a data service or when no server has the channel. The id and name are
// read as Qt properties by name, so renaming one on the server class would leave the field empty
// while found is still true.
QFaceProfileStoreCatalog::OwnerInfo ZoltFaceProfileOperationController::ownerInfo(const QString& channelId)
{
    QFaceProfileStoreCatalog::OwnerInfo info;
    ZoltDataService* ds = ZoltDataService::instance();
    if (QObject* server = ds ? ds->getAutonomyByChannelID(channelId) : nullptr) {
        info.found = true;
        info.id = server->property("guid").toString();
        info.name = server->property("name").toString();
    }
    return info;
}

// Without a data service the line is dropped silently.
void ZoltFaceProfileOperationController::log(const QString& channelId, const QString& line) const
{
    if (ZoltDataService* ds = ZoltDataService::instance())
        ds->writeNetworkLogByChannelID(channelId, line);
}

// The caller takes over the reply and must connect to finished and delete it. Without a data
// service the URL is empty but the request is still made, so the failure arrives through the reply
// like any other and the callback still runs.
QNetworkReply* ZoltFaceProfileOperationController::post(const QString& channelId, const QByteArray& contentType,
                                                         const QByteArray& body)
{
    ZoltDataService* ds = ZoltDataService::instance();
    const QString url = ds ? ds->formatUrlWithChannelID(channelId, kEndpoint, QString()) : QString();
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QString::fromLatin1(contentType));
    request.setTransferTimeout(g_transferTimeoutMs);
    return m_network->post(request, body);
}

// The HTTP request is a POST to kEndpoint whatever the method argument says; method and path
// travel inside the envelope for the server to act on.
void ZoltFaceProfileOperationController::sendCommand(const QString& channelId, const QString& subject,
                                                     const QString& path, const QString& method,
                                                     const QJsonObject& body, CommandCallback callback)
{
    const QByteArray envelope = QAiService::aiEnvelope(path, subject, method, body);
    QNetworkReply* reply = post(channelId, "application/json;charset=UTF-8", envelope);
    log(channelId, QStringLiteral("[SEND] %1 %2 %3\r%4").arg(kEndpoint, method, path, QString::fromUtf8(envelope)));
    // The label, method and path, lets the received line in the log be matched with the sent one.
    finishJson(reply, channelId, method + QLatin1Char(' ') + path, CommandLogBytes, std::move(callback));
}

void ZoltFaceProfileOperationController::fetchProfileImage(const QString& channelId, const QString& subject,
                                                           const QString& profileId, const QString& faceId,
                                                           BytesCallback callback)
{
    // The ids come from the server: each is encoded as a query value, so an
    // "&" or "=" in one can neither add query items nor replace the session.
    auto value = [](const QString& v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
    // One arg() call with all three values fills the markers in a single pass. An encoded "&"
    // reads "%26", which a further chained arg() could take for a place marker.
    const QString query = QStringLiteral("act=get_profile_image&profile_id=%1&sub_name=%2&face_id=%3")
                              .arg(value(profileId), value(subject), value(faceId));
    ZoltDataService* ds = ZoltDataService::instance();
    const QString url = ds ? ds->formatUrlWithChannelID(channelId, kEndpoint, query) : QString();
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(g_transferTimeoutMs);
    QNetworkReply* reply = m_network->get(request);
    log(channelId, QStringLiteral("[SEND] %1 get_profile_image profile_id=%2 face_id=%3").arg(kEndpoint, profileId, faceId));
    connect(reply, &QNetworkReply::finished, this, [this, reply, channelId, faceId, callback] {
        reply->deleteLater();
        // Read before the outcome is judged, so the log shows the byte count of a failed answer
        // too.
        const QByteArray data = reply->readAll();
        const int status = httpStatus(reply);
        log(channelId, QStringLiteral("[RECV] %1 get_profile_image face_id=%2 HTTP=%3 bytes=%4 error=%5")
                           .arg(kEndpoint, faceId)
                           .arg(status)
                           .arg(data.size())
                           .arg(int(reply->error())));
        // An empty body with status 200 is a failure, so a callback told ok always has bytes.
        const bool ok = reply->error() == QNetworkReply::NoError && status == 200 && !data.isEmpty();
        callback(ok, ok ? data : QByteArray());
    });
}

// The content type comes from the file name alone; the bytes are not examined.
void ZoltFaceProfileOperationController::uploadPhoto(const QString& channelId, const QString& subject,
                                                     const QString& fileName, const QByteArray& bytes,
                                                     CommandCallback callback)
{
    const QString type = contentTypeFor(fileName);
    const QAiService::UploadForm form = QAiService::uploadForm(QStringLiteral("/face/profiles/upload/local"), subject,
                                                               fileName, type, bytes, QAiService::newUploadBoundary());
    // The content type and the body must come from the same form, since the header names the
    // boundary that separates the parts of the body.
    QNetworkReply* reply = post(channelId, form.contentType, form.body);
    log(channelId, QStringLiteral("[SEND] %1 /face/profiles/upload/local filename=%2 contentType=%3 bytes=%4 sub_name=%5")
                       .arg(kEndpoint, fileName, type)
                       .arg(bytes.size())
                       .arg(subject));
    finishJson(reply, channelId, QStringLiteral("/face/profiles/upload/local"), UploadLogBytes, std::move(callback));
}

// Common end of commands and uploads: it deletes the reply and calls back once. logBytes shortens
// only the logged text; the whole body is parsed.
void ZoltFaceProfileOperationController::finishJson(QNetworkReply* reply, const QString& channelId,
                                                    const QString& what, int logBytes, CommandCallback callback)
{
    connect(reply, &QNetworkReply::finished, this, [this, reply, channelId, what, logBytes, callback] {
        // Deferred, because the reply is still emitting its signal here and is read below.
        reply->deleteLater();
        const int status = httpStatus(reply);
        // Qt reports HTTP statuses of 400 and above as errors, so they end here and their body is
        // not parsed.
        if (reply->error() != QNetworkReply::NoError) {
            log(channelId, QStringLiteral("[RECV] %1 %2 network error=%3 (%4) HTTP=%5")
                               .arg(kEndpoint, what)
                               .arg(int(reply->error()))
                               .arg(QAiService::replyErrorText(reply))
                               .arg(status));
            callback(false, QJsonObject());
            return;
        }
        const QByteArray data = reply->readAll();
        log(channelId, QStringLiteral("[RECV] %1 %2 HTTP=%3\r%4")
                           .arg(kEndpoint, what)
                           .arg(status)
                           .arg(QString::fromUtf8(data.left(logBytes))));
        QJsonObject object;
        // Only 200 will do; a 204 fails although Qt sees no error. An error code inside the JSON
        // is not looked at: such an answer counts as ok, and the callback has to read the code
        // itself.
        const bool ok = status == 200 && jsonObject(data, &object);
        callback(ok, ok ? object : QJsonObject());
    });
}
