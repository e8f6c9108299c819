// The fisheye settings of a face-recognition task: the server may analyse a
// dewarped virtual camera of a fisheye picture instead of the whole picture;
// the camera tile shows the same view while it draws that task's results.
#include "qaiservice.h"

#include "dataservice/zoltdataservice.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkReply>
#include <QUrl>

#include <cmath>

namespace {

// Asks the AI server about one face-recognition task and keeps the dewarp settings of its answer
// in m_fisheye. A fetch is skipped while a ready answer is held and not marked stale; otherwise a
// numbered request goes out, and only the reply to the latest number is parsed. Success and
// failure both end in applyFisheyeInfo, which stores the result and signals when it differs from
// the one held before.
const QString kCmdPath = QStringLiteral("/open_ai/orv_ai_cgi/iva/cmd");

// A NaN on either side counts as a change.
bool sameFloat(float a, float b)
{
    return !std::isnan(a) && !std::isnan(b) && a == b;
}

} // namespace

// Sends nothing itself: the flag makes the next unforced fetch go out although a ready answer is
// held.
void QAiService::markFisheyeStale()
{
    if (m_type == QLatin1String("FaceRecognition"))
        m_fisheyeStale = true;
}

void QAiService::applyFisheyeInfo(const FisheyeInfo& info)
{
    // Must be worked out before m_fisheye is overwritten. Because of sameFloat, an info with a NaN
    // pan that arrives twice signals both times.
    const bool changed = info.ready != m_fisheye.ready || info.dewarp != m_fisheye.dewarp ||
                         info.viewType != m_fisheye.viewType || info.mountType != m_fisheye.mountType ||
                         !sameFloat(info.ptz.x(), m_fisheye.ptz.x()) || !sameFloat(info.ptz.y(), m_fisheye.ptz.y()) ||
                         !sameFloat(info.ptz.z(), m_fisheye.ptz.z()) || info.error != m_fisheye.error;
    // Stored before the signal, so a slot that reads the settings back already gets the new ones.
    m_fisheye = info;
    if (changed)
        emit faceFisheyeInfoChanged();
}

void QAiService::fetchFaceTaskFisheyeInfo(bool force)
{
    if (m_type != QLatin1String("FaceRecognition") || m_taskID.isEmpty())
        return;
    if (!force && !m_fisheyeStale && m_fisheye.ready)
        return;
    // The task id is a path segment of the command.
    const QString cmd = QStringLiteral("/stream_tasks/%1?from=non_mobile")
                            .arg(QString::fromLatin1(QUrl::toPercentEncoding(m_taskID)));
    const QByteArray text = aiEnvelope(cmd, m_subject, QStringLiteral("GET"));
    if (ZoltDataService* ds = ZoltDataService::instance())
        ds->writeNetworkLogByChannelID(m_channelID, QStringLiteral("[SEND] %1 /stream_tasks/%2\r%3")
                                                        .arg(kCmdPath, m_taskID, QString::fromUtf8(text)));
    // Numbers the requests so that a late answer cannot overwrite a newer one: after two fetches
    // numbered 1 and 2, reply 1 finds the counter at 2 and is dropped, in whatever order they
    // arrive.
    const qint64 generation = ++m_fisheyeGeneration;
    QNetworkReply* reply = postAiCommand(text);
    // With this as context the lambda is not run once the service is destroyed. deleteLater comes
    // first so that dropped replies are freed too; the reply stays readable until control returns
    // to the event loop.
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation] {
        reply->deleteLater();
        if (generation != m_fisheyeGeneration)
            return;
        handleFisheyeReply(reply);
    });
}

void QAiService::handleFisheyeReply(QNetworkReply* reply)
{
    // Replaces the whole info, so settings from an earlier good reply do not survive a failure.
    // m_fisheyeStale is left as it was, and a pending stale mark still lets the next fetch
    // through.
    auto fail = [this](const QString& message, const QString& detail) {
        qDebug().noquote() << "fetchFaceTaskFisheyeInfo:" << message << detail;
        FisheyeInfo failed;
        failed.error = message;
        applyFisheyeInfo(failed);
    };
    if (reply->error() != QNetworkReply::NoError) {
        fail(QStringLiteral("network error %1").arg(int(reply->error())), m_taskID);
        return;
    }
    // readAll drains the reply, so logging, parsing and the error detail share this one copy.
    const QByteArray body = reply->readAll();
    if (ZoltDataService* ds = ZoltDataService::instance())
        ds->writeNetworkLogByChannelID(m_channelID, QStringLiteral("[RECV] %1 /stream_tasks/%2\r%3")
                                                        .arg(kCmdPath, m_taskID, QString::fromUtf8(body)));
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    // Valid JSON can still be unusable: "[]" parses without error but is no object, and is
    // reported as "not an object".
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        fail(QStringLiteral("json error %1")
                 .arg(parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                   : QStringLiteral("not an object")),
             QString::fromUtf8(body.left(200)));
        return;
    }
    const QJsonObject root = doc.object();
    if (const int code = root.value(QLatin1String("error_code")).toInt(0); code != 0) {
        fail(QStringLiteral("error_code %1").arg(code), m_taskID);
        return;
    }
    // The settings sit in data, in data's task, or in a task of either.
    QJsonObject holder = root;
    const QJsonObject data = root.value(QLatin1String("data")).toObject();
    if (data.contains(QLatin1String("fisheye_info")))
        holder = data;
    else if (data.value(QLatin1String("task")).toObject().contains(QLatin1String("fisheye_info")))
        holder = data.value(QLatin1String("task")).toObject();
    // Looks one level below the holder chosen so far, root included, and the inner task wins if
    // both carry settings. A missing key gives an empty object, so the lookups need no checks of
    // their own.
    if (holder.value(QLatin1String("task")).toObject().contains(QLatin1String("fisheye_info")))
        holder = holder.value(QLatin1String("task")).toObject();
    const QJsonObject settings = holder.value(QLatin1String("fisheye_info")).toObject();
    // Reached by good replies alone. One without fisheye_info still counts as ready, with the
    // default settings, so the task is not asked about again at each unforced fetch.
    m_fisheyeStale = false;
    FisheyeInfo info;
    info.ready = true;
    if (!settings.isEmpty()) {
        // Settings that are present but lack enable_dewarp count as dewarped.
        info.dewarp = settings.value(QLatin1String("enable_dewarp")).toBool(true);
        info.viewType = settings.value(QLatin1String("view_type")).toInt(0);
        info.mountType = settings.value(QLatin1String("mount_type")).toInt(0);
        info.ptz = QVector3D(float(settings.value(QLatin1String("pan")).toDouble(0)),
                             float(settings.value(QLatin1String("tilt")).toDouble(0)),
                             float(settings.value(QLatin1String("zoom")).toDouble(0)));
    }
    applyFisheyeInfo(info);
}
