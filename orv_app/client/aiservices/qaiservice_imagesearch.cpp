// Deep search by image: the frozen frame kept as a temporary PNG, people
// detected in it and one person searched for in the recordings, both over
// the AI command interface, version 2 (a multipart form on ".../iva/cmd_v2"
// whose fields carry the AI command's path, method and subject).
#include "qaiservice.h"

#include "deepsearchprotocol.h"
#include "dataservice/zoltdataservice.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>

namespace {

// Saves a frame as a private temporary PNG, uploads it to have people detected in it, and searches
// recordings for one of them. Detection yields an image id and positions, and the search takes
// such an id and position back, so detection comes first. Both build form fields and pass them to
// one sender, which adds the common fields, posts, logs and hands the reply to a shared reader.
// Results reach C++ callers by callback and QML callers by signal, with an empty error text
// meaning success.
const QString kImageSearchCmdV2Path = QStringLiteral("/open_ai/orv_ai_cgi/iva/cmd_v2");
const QString kDetectCmd = QStringLiteral("/v2/deepsearch/image_detect");
const QString kSearchCmd = QStringLiteral("/v2/deepsearch/image_search");
const QString kUnsupported = QStringLiteral("cmd_v2 unsupported: missing open_ai/cmd/bypass_cmd_v2");
const QString kTempPrefix = QStringLiteral("orv_image_search_");

// Shared by all QAiService objects in the process, and read when a command is sent.
int g_detectTimeoutMs = QAiService::ImageDetectTimeoutMs;
int g_searchTimeoutMs = QAiService::ImageSearchTimeoutMs;

// Also false when there is no ZoltDataService, so callers then skip the command instead of posting
// to an empty URL.
bool isCmdV2Supported(const QString& channelId)
{
    ZoltDataService* ds = ZoltDataService::instance();
    return ds && ds->isServiceSupportedByChannelID(channelId, QStringLiteral("open_ai"), QStringLiteral("cmd"),
                                                   QStringLiteral("bypass_cmd_v2"));
}

// The name is pasted between the quotes without escaping, so it must hold no quote or line break;
// the callers pass literals such as "pass_cmd".
QHttpPart makeCmdV2TextPart(const QByteArray& name, const QByteArray& value)
{
    QHttpPart part;
    // The server's form reader expects the semicolon after the quoted name.
    part.setRawHeader("Content-Disposition", "form-data; name=\"" + name + "\";");
    part.setRawHeader("Content-Type", "text/plain");
    part.setBody(value);
    return part;
}

void cmdV2NetworkLog(const QString& channelId, const QString& direction, const QString& cmd, const QString& details)
{
    if (ZoltDataService* ds = ZoltDataService::instance())
        ds->writeNetworkLogByChannelID(channelId,
                                       QStringLiteral("[%1] %2 %3\r%4").arg(direction, kImageSearchCmdV2Path, cmd, details));
}

// For a failed request the first line is the HTTP status if the server answered, such as 404, and
// otherwise Qt's own error number, such as 3 for a host that was not found.
QString cmdV2ReplyText(const QNetworkReply* reply, const QByteArray& body)
{
    if (reply->error() != QNetworkReply::NoError) {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return QStringLiteral("%1\r\n%2")
            .arg(status.isValid() ? status.toString() : QString::number(int(reply->error())),
                 QAiService::replyErrorText(reply));
    }
    return QString::fromUtf8(body);
}

// The URL for the log, its session and token values masked.
QString maskedUrl(const QString& url)
{
    return ZoltDataService::maskSecretsInUrl(url);
}

// The reply read as the version-2 commands answer: an error text, or the
// reply object with an empty text (a server error keeps its object).
QString readCmdV2Reply(QNetworkReply* reply, const QByteArray& body, const char* tag, QJsonObject& object)
{
    // On this path and on a parse error the object is left untouched, so callers pass in an empty
    // one.
    if (reply->error() != QNetworkReply::NoError) {
        const QString text = QStringLiteral("network error: %1").arg(QAiService::replyErrorText(reply));
        qWarning().noquote() << tag << text;
        return text;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        const QString text = QStringLiteral("json parse error: %1").arg(error.errorString());
        qWarning().noquote() << tag << text << body.left(200);
        return text;
    }
    // Filled before the code is checked, which is how a caller gets the server's object along with
    // the error text.
    object = doc.object();
    // Codes are unsigned 32-bit values: 0xC004.... is an error, not success.
    const quint32 code = readAiErrorCode(object.value(QLatin1String("error_code")));
    if (code != 0) {
        // The message is filled in last, so a percent sign in it is not taken for a placeholder.
        // Going through QVariant also keeps a message that was sent as a number, which
        // QJsonValue::toString would turn into an empty string.
        const QString text = QStringLiteral("server error_code=%1 msg=%2")
                                 .arg(code)
                                 .arg(object.value(QLatin1String("error_message")).toVariant().toString());
        qWarning().noquote() << tag << text;
        return text;
    }
    return QString();
}

// Handles arrays and objects only; a plain value such as a number comes out as "{}".
QString jsonText(const QJsonValue& v)
{
    return QString::fromUtf8(v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                         : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

} // namespace

// Applies to commands sent afterwards; one already under way keeps the timeout it was posted with.
void QAiService::setImageCommandTimeoutsMs(int detectMs, int searchMs)
{
    g_detectTimeoutMs = detectMs;
    g_searchTimeoutMs = searchMs;
}

// ---- the temporary frame ----

QString QAiService::saveImageToTempForDetect(QImage img)
{
    // Failures are reported to the caller as an empty path, which removeTempImage accepts and
    // ignores.
    if (img.isNull()) {
        qWarning() << "saveImageToTempForDetect: null image";
        return QString();
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (folder.isEmpty()) {
        qWarning() << "saveImageToTempForDetect: no writable temp location";
        return QString();
    }
    QDir().mkpath(folder);
    // The random id keeps frames apart. removeTempImage recognises a frame by exactly this shape,
    // prefix, lower-case UUID without braces and ".png", so a change here needs the same change in
    // its pattern.
    const QString path = QDir(folder).filePath(
        kTempPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".png"));
    // The frame shows what the camera saw: readable by its owner only, and
    // never written through a file someone else placed there.
    QFile file(path);
    // The image is written through the file opened here, not by path, so the owner-only
    // permissions hold from its creation. A device has no suffix to go by, hence the explicit
    // "PNG".
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        !img.save(&file, "PNG")) {
        qWarning() << "saveImageToTempForDetect: save failed" << path;
        file.remove();
        return QString();
    }
    // Closing flushes the data, so whoever opens the returned path reads the full picture.
    file.close();
    return path;
}

// Deletes a file only if both its name and its folder are those saveImageToTempForDetect would
// have used; other paths are logged and kept.
void QAiService::removeTempImage(QString imagePath)
{
    if (imagePath.isEmpty())
        return;
    // Anchored at both ends: a name that merely contains a frame's name, such as one with ".bak"
    // added, does not match. Being static, the pattern is built once.
    static const QRegularExpression name(QRegularExpression::anchoredPattern(
        kTempPrefix + QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.png")));
    const QFileInfo info(imagePath);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    // Both folders are made absolute and cleaned before comparing, so "/tmp/a/../x.png" counts as
    // lying in "/tmp". The name alone would not do, since a file in another folder could carry it.
    if (folder.isEmpty() || !name.match(info.fileName()).hasMatch() ||
        QDir::cleanPath(info.absolutePath()) != QDir::cleanPath(QFileInfo(folder).absoluteFilePath())) {
        qWarning() << "removeTempImage: not a search-by-image frame, left alone:" << imagePath;
        return;
    }
    QFile file(imagePath);
    // A file that is already gone is no error, so removing the same frame twice stays silent.
    if (file.exists() && !file.remove())
        qWarning() << "removeTempImage: failed to remove" << imagePath << file.errorString();
}

// ---- version-2 commands ----

void QAiService::sendCmdV2(const QString& cmd, const QStringList& details, const QList<QHttpPart>& parts,
                           QObject* file, int timeoutMs, std::function<void(QNetworkReply*, const QByteArray&)> handler)
{
    ZoltDataService* ds = ZoltDataService::instance();
    AutonomyConnectInfo info;
    QString url;
    // An autonomy address for the channel takes precedence; the ordinary channel URL is the
    // fallback.
    if (ds && ds->getAutonomyInfoByChannelID(m_channelID, info))
        url = ds->formatAutonomyUrl(info, kImageSearchCmdV2Path, QString());
    else if (ds)
        url = ds->formatUrlWithChannelID(m_channelID, kImageSearchCmdV2Path, QString());
    QStringList lines{QStringLiteral("url=") + maskedUrl(url), QStringLiteral("pass_method=POST"),
                      QStringLiteral("pass_subject_name=") + m_subject};
    lines += details;
    cmdV2NetworkLog(m_channelID, QStringLiteral("SEND"), cmd, lines.join(QStringLiteral("\r\n")));

    // The common fields lead the form.
    auto* full = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    full->setBoundary(newUploadBoundary());
    full->append(makeCmdV2TextPart("pass_cmd", cmd.toUtf8()));
    full->append(makeCmdV2TextPart("pass_method", "POST"));
    full->append(makeCmdV2TextPart("pass_subject_name", m_subject.toUtf8()));
    for (const QHttpPart& p : parts)
        full->append(p);
    // QHttpPart does not own its body device, and the file must stay open until the upload ends.
    // It becomes a child of the form and the form a child of the reply, so deleting the reply
    // frees all three.
    if (file)
        file->setParent(full);

    // The transfer timeout counts time without any bytes moving, not total duration, so a slow but
    // steady upload goes on. When it expires the reply finishes with an error, and the handler
    // runs as for other network errors.
    QNetworkRequest request{QUrl(url)};
    // A server that never answers must not leave the dialog waiting.
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = m_network->post(request, full);
    full->setParent(reply);
    // Kept on the reply so that the RECV line is logged under the channel the command was sent
    // for, even if m_channelID has changed by then.
    reply->setProperty("channelID", m_channelID);
    // The service is the context object: if it is destroyed first, neither the log line nor the
    // handler runs.
    connect(reply, &QNetworkReply::finished, this, [reply, cmd, handler = std::move(handler)] {
        reply->deleteLater();
        // After a network error the body stays empty, and both the log and readCmdV2Reply describe
        // the error from the reply itself.
        const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
        cmdV2NetworkLog(reply->property("channelID").toString(), QStringLiteral("RECV"), cmd,
                        cmdV2ReplyText(reply, body));
        handler(reply, body);
    });
}

namespace {

// Leaves a trace in both logs for a command that was not sent, so that a missing SEND line can be
// explained.
void skipLine(const QString& channelId, const QString& subject, const char* tag, const QString& cmd)
{
    qWarning().noquote() << tag << kUnsupported << "channel" << channelId << "subject" << subject;
    if (ZoltDataService* ds = ZoltDataService::instance())
        ds->writeNetworkLogByChannelID(channelId, QStringLiteral("[SKIP] %1 %2\r%3").arg(kImageSearchCmdV2Path, cmd, kUnsupported));
}

} // namespace

// The callback may run before this returns, when the command is unsupported or the file cannot be
// opened; otherwise it runs when the reply finishes. Callers must have their state ready before
// the call.
void QAiService::detectImageHuman(const QString& imagePath, DetectCallback callback)
{
    if (!callback) {
        qWarning() << "detectImageHuman: empty callback";
        return;
    }
    if (!isCmdV2Supported(m_channelID)) {
        skipLine(m_channelID, m_subject, "detectImageHuman:", kDetectCmd);
        callback(QString(), {}, kUnsupported);
        return;
    }
    // On the heap because the upload reads it after this function has returned. Until sendCmdV2
    // gives it a parent nobody else frees it, hence the delete on the failure path.
    auto* file = new QFile(imagePath);
    if (!file->open(QIODevice::ReadOnly)) {
        const QString text = QStringLiteral("cannot open %1: %2").arg(imagePath, file->errorString());
        delete file;
        qWarning().noquote() << "detectImageHuman:" << text;
        callback(QString(), {}, text);
        return;
    }
    // Judged by the suffix alone: ".PNG" gives image/png, and everything else is sent as
    // image/jpeg.
    const QByteArray type = imagePath.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? "image/png" : "image/jpeg";
    QHttpPart image;
    // The file name in the form is fixed; the real one goes into the log details.
    image.setRawHeader("Content-Disposition", "form-data; name=\"image\"; filename=\"snapshot.jpg\"");
    image.setRawHeader("Content-Type", type);
    image.setBodyDevice(file);
    const QStringList details{QStringLiteral("source_file=") + QFileInfo(imagePath).fileName(),
                              QStringLiteral("image_size=%1").arg(file->size()),
                              QStringLiteral("image_content_type=") + QString::fromLatin1(type)};
    sendCmdV2(kDetectCmd, details, {image}, file, g_detectTimeoutMs,
              [callback = std::move(callback)](QNetworkReply* reply, const QByteArray& body) {
                  QJsonObject object;
                  const QString error = readCmdV2Reply(reply, body, "image_detect:", object);
                  if (!error.isEmpty()) {
                      callback(QString(), {}, error);
                      return;
                  }
                  QList<DetectedPerson> persons;
                  // A missing results array reads as an empty one, so the callback gets no persons
                  // and no error: finding nobody is a success.
                  for (const QJsonValue& v : object.value(QLatin1String("results")).toArray()) {
                      const QJsonObject o = v.toObject();
                      const QJsonObject p = o.value(QLatin1String("position")).toObject();
                      // Positions are passed on in the server's own units, with a missing
                      // coordinate read as 0. The rectangle is built from corner and size: x 10
                      // and w 30 give a right edge at 40.
                      persons.append({o.value(QLatin1String("type")).toString(),
                                      QRectF(p.value(QLatin1String("x")).toDouble(), p.value(QLatin1String("y")).toDouble(),
                                             p.value(QLatin1String("w")).toDouble(),
                                             p.value(QLatin1String("h")).toDouble())});
                  }
                  callback(object.value(QLatin1String("image_id")).toString(), persons, QString());
              });
}

void QAiService::searchImageHuman(const QString& imageId, const QRectF& position, const QStringList& channelIds,
                                  int outputNum, qint64 startTimeMs, qint64 endTimeMs, SearchCallback callback)
{
    if (!callback) {
        qWarning() << "searchImageHuman: empty callback";
        return;
    }
    // Checked before support, so an empty id gives this error on every channel and leaves no SKIP
    // line. Here too the callback runs before the function returns.
    if (imageId.isEmpty()) {
        callback(QJsonObject(), QStringLiteral("image_id is empty"));
        return;
    }
    if (!isCmdV2Supported(m_channelID)) {
        skipLine(m_channelID, m_subject, "searchImageHuman:", kSearchCmd);
        callback(QJsonObject(), kUnsupported);
        return;
    }
    // Zero or a negative number means the default: 0 and -3 both become 50, while 1 stays 1.
    const int count = outputNum < 1 ? 50 : outputNum;
    // QJsonObject sorts its keys, so the text reads h, w, x, y, for example
    // {"h":40,"w":30,"x":10,"y":20}.
    const QString pos = jsonText(QJsonObject{{QStringLiteral("x"), position.x()},
                                             {QStringLiteral("y"), position.y()},
                                             {QStringLiteral("w"), position.width()},
                                             {QStringLiteral("h"), position.height()}});
    // An empty list is still sent, as "[]".
    const QString channels = jsonText(QJsonArray::fromStringList(channelIds));
    QStringList details{QStringLiteral("image_id=") + imageId, QStringLiteral("position=") + pos,
                        QStringLiteral("channel_ids=") + channels, QStringLiteral("output_num=%1").arg(count),
                        QStringLiteral("timeout=60")};
    // This timeout field is for the server and is fixed; how long the client waits is set
    // separately by g_searchTimeoutMs.
    QList<QHttpPart> parts{makeCmdV2TextPart("image_id", imageId.toUtf8()), makeCmdV2TextPart("position", pos.toUtf8()),
                           makeCmdV2TextPart("output_num", QByteArray::number(count)),
                           makeCmdV2TextPart("timeout", "60")};
    // Zero or a negative time means no limit on that side: the field is left out of both form and
    // log, so a search can be open at either end.
    if (startTimeMs > 0) {
        details << QStringLiteral("start_time=%1").arg(startTimeMs);
        parts << makeCmdV2TextPart("start_time", QByteArray::number(startTimeMs));
    }
    if (endTimeMs > 0) {
        details << QStringLiteral("end_time=%1").arg(endTimeMs);
        parts << makeCmdV2TextPart("end_time", QByteArray::number(endTimeMs));
    }
    parts << makeCmdV2TextPart("channel_ids", channels.toUtf8());
    sendCmdV2(kSearchCmd, details, parts, nullptr, g_searchTimeoutMs,
              [callback = std::move(callback)](QNetworkReply* reply, const QByteArray& body) {
                  QJsonObject object;
                  const QString error = readCmdV2Reply(reply, body, "image_search:", object);
                  // The object is passed on together with the error, so a caller can still read
                  // the server's reply when error_code was not 0.
                  callback(object, error);
              });
}

// Turns the callback into a signal. The request id is not sent to the server; it comes back in the
// signal so that QML can match answers to requests, and the signal may fire before this call
// returns.
void QAiService::detectImageHumanQml(int requestId, QString imagePath)
{
    // The callback holds a guarded pointer, not this, so a call made after the service is gone
    // does nothing.
    QPointer<QAiService> self(this);
    detectImageHuman(imagePath, [self, requestId](const QString& imageId, const QList<DetectedPerson>& persons,
                                                  const QString& error) {
        if (!self)
            return;
        QVariantList results;
        // Each person becomes a map with the keys type and rect, which QML can read as a plain
        // object.
        for (const DetectedPerson& p : persons)
            results.append(QVariantMap{{QStringLiteral("type"), p.type}, {QStringLiteral("rect"), p.position}});
        emit self->imageDetectCompleted(requestId, imageId, results, error);
    });
}

void QAiService::searchImageHumanQml(int requestId, QString imageId, QRectF position, QStringList channelIds,
                                     int outputNum, qlonglong startTimeMs, qlonglong endTimeMs)
{
    QPointer<QAiService> self(this);
    searchImageHuman(imageId, position, channelIds, outputNum, startTimeMs, endTimeMs,
                     [self, requestId](const QJsonObject& reply, const QString& error) {
                         // After a network or parse error the map is empty; after a server error
                         // it holds the server's reply.
                         if (self)
                             emit self->imageSearchCompleted(requestId, reply.toVariantMap(), error);
                     });
}
