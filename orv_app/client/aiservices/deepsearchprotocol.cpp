#include "deepsearchprotocol.h"

#include "appstate/globaldata.h"
#include "qaiservice.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <limits>

namespace {

const QString kRecordsTable = QStringLiteral("experimentFeatures");
const QString kRecordsKey = QStringLiteral("deepSearchJobRecords");
constexpr int kRowsPerPart = 5000;

std::function<qint64()>& clockFunction()
{
    static std::function<qint64()> clock;
    return clock;
}

// A JSON number truncated to a 64-bit integer, clamped where it would not fit.
qint64 truncated64(double v)
{
    if (!std::isfinite(v))
        return 0;
    if (v >= 9.2233720368547748e18)
        return std::numeric_limits<qint64>::max();
    if (v <= -9.2233720368547748e18)
        return std::numeric_limits<qint64>::min();
    return qint64(v);
}

int intOr(const QJsonObject& o, const char* key, int fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() ? int(truncated64(v.toDouble())) : fallback;
}

// A time key is present unless missing or null; a value of another type
// reads 0.
void readTime(const QJsonObject& o, const char* key, bool& has, qint64& value)
{
    const QJsonValue v = o.value(QLatin1String(key));
    has = !v.isUndefined() && !v.isNull();
    value = v.isDouble() ? truncated64(v.toDouble()) : 0;
}

} // namespace

DeepSearchTimings& deepSearchTimings()
{
    static DeepSearchTimings timings;
    return timings;
}

void setDeepSearchClock(std::function<qint64()> clock)
{
    clockFunction() = std::move(clock);
}

qint64 deepSearchNowMs()
{
    const auto& clock = clockFunction();
    return clock ? clock() : QDateTime::currentMSecsSinceEpoch();
}

void postAiCommand(QNetworkAccessManager* nam, QObject* context, const QString& url, const QString& subject,
                   const QString& cmd, const QString& method, const QJsonObject& body, AiCommandCallback callback)
{
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json;charset=UTF-8"));
    QNetworkReply* reply = nam->post(request, QAiService::aiEnvelope(cmd, subject, method, body));
    // The reply goes whether or not the context still listens.
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    // A server that keeps the connection open without answering is cut off.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply] {
        if (!reply->isFinished())
            reply->abort();
    });
    timer->start(deepSearchTimings().commandTimeoutMs);
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, callback = std::move(callback)] {
        if (reply->error() != QNetworkReply::NoError) {
            callback(false, 0, QJsonObject());
            return;
        }
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            callback(false, 0, QJsonObject());
            return;
        }
        const QJsonObject object = doc.object();
        const quint32 code = readAiErrorCode(object.value(QLatin1String("error_code")));
        callback(code == 0, code, object);
    });
}

quint32 readAiErrorCode(const QJsonValue& value)
{
    if (value.isString()) {
        bool ok = false;
        const qint64 n = value.toString().toLongLong(&ok, 10);
        return ok ? quint32(quint64(n) & 0xFFFFFFFFu) : 0u;
    }
    if (value.isDouble())
        return quint32(quint64(truncated64(value.toDouble())) & 0xFFFFFFFFu);
    return 0u;
}

bool isValidDeepSearchJobId(const QString& id)
{
    // Anchored at the very end: "$" would also match before a final line break.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("j-[0-9a-f]{8,32}")));
    return pattern.match(id).hasMatch();
}

DeepSearchJobStatus parseDeepSearchJobStatus(const QJsonObject& data)
{
    DeepSearchJobStatus s;
    s.status = data.value(QLatin1String("status")).toString();
    const QJsonValue progress = data.value(QLatin1String("progress"));
    s.progress = progress.isDouble() ? progress.toDouble() : 0;
    const QJsonValue count = data.value(QLatin1String("result_count"));
    s.resultCount = count.isDouble() ? truncated64(count.toDouble()) : 0;
    s.truncated = data.value(QLatin1String("truncated")).toBool(false);
    s.sealedParts = intOr(data, "sealed_parts", 0);
    s.activePart = intOr(data, "active_part", 0);
    s.nextPart = intOr(data, "next_part", 1);
    const QJsonObject jobError = data.value(QLatin1String("job_error")).toObject();
    if (!jobError.isEmpty()) {
        s.errorCode = readAiErrorCode(jobError.value(QLatin1String("error_code")));
        s.errorMessage = jobError.value(QLatin1String("message")).toString();
    }
    readTime(data, "start_time", s.hasStartTime, s.startTime);
    readTime(data, "end_time", s.hasEndTime, s.endTime);
    readTime(data, "scanned_from", s.hasScannedFrom, s.scannedFrom);
    readTime(data, "scanned_until", s.hasScannedUntil, s.scannedUntil);
    s.scanDirection = data.value(QLatin1String("scan_direction")).toString();
    return s;
}

bool isDeepSearchStatusTerminal(const QString& status)
{
    return !status.isEmpty() && status != QLatin1String("running");
}

QJsonArray parseDeepSearchResultPage(DeepSearchResultBuffer& buffer, const QJsonObject& page)
{
    const QJsonArray results = page.value(QLatin1String("results")).toArray();
    const int fromPart = intOr(page, "from_part", 1);
    const int activePart = intOr(page, "active_part", 0);
    const int nextPart = intOr(page, "next_part", fromPart);
    const QString part = QStringLiteral("__part");
    const QString idKey = QStringLiteral("id");

    // The part that was still open when last fetched comes again whole.
    if (buffer.activePart > 0) {
        QJsonArray kept;
        for (const QJsonValue& v : std::as_const(buffer.rows)) {
            if (v.toObject().value(part).toInt(0) < buffer.activePart)
                kept.append(v);
        }
        buffer.rows = kept;
    }
    QSet<QString> seen;
    for (const QJsonValue& v : std::as_const(buffer.rows))
        seen.insert(v.toObject().value(idKey).toString());

    QJsonArray fresh;
    for (qsizetype i = 0; i < results.size(); ++i) {
        QJsonObject row = results.at(i).toObject();
        const QString id = row.value(idKey).toString();
        if (seen.contains(id))
            continue;
        seen.insert(id);
        row.insert(part, fromPart + int(i / kRowsPerPart));
        buffer.rows.append(row);
        if (!buffer.emittedIds.contains(id)) {
            buffer.emittedIds.insert(id);
            fresh.append(row);
        }
    }
    buffer.activePart = activePart;
    buffer.nextPart = nextPart;
    return fresh;
}

DeepSearchRetry deepSearchRetryVerdict(quint32 code, int attempts)
{
    if (code == 0 || code == DeepSearchCode::Transient) {
        if (attempts >= 0 && attempts < 3)
            return {DeepSearchRetry::Backoff, deepSearchTimings().backoffBaseMs << attempts};
        return {};
    }
    if (code == DeepSearchCode::FetchRetry && attempts < 1)
        return {DeepSearchRetry::Quick, deepSearchTimings().quickRetryMs};
    return {};
}

QJsonArray loadDeepSearchJobRecords()
{
    GlobalData* g = GlobalData::instance();
    const QString text = g ? g->readKeyValue(kRecordsTable, kRecordsKey) : QString();
    if (text.isEmpty())
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isArray())
        return {};
    QJsonArray records = doc.array();
    const qint64 oldest = deepSearchNowMs() - deepSearchTimings().recordMaxAgeMs;
    for (qsizetype i = records.size() - 1; i >= 0; --i) {
        const qint64 ts = truncated64(records.at(i).toObject().value(QLatin1String("ts")).toDouble());
        if (ts < oldest)
            records.removeAt(i);
    }
    return records;
}

void saveDeepSearchJobRecords(const QJsonArray& records)
{
    if (GlobalData* g = GlobalData::instance())
        g->writeKeyValueBound(kRecordsTable, kRecordsKey,
                              QString::fromUtf8(QJsonDocument(records).toJson(QJsonDocument::Compact)));
}

void recordDeepSearchJob(const QString& channelId, const QString& subject, const QString& jobId)
{
    QJsonArray records = loadDeepSearchJobRecords();
    records.append(QJsonObject{{QStringLiteral("ch"), channelId},
                               {QStringLiteral("subj"), subject},
                               {QStringLiteral("job"), jobId},
                               {QStringLiteral("ts"), double(deepSearchNowMs())}});
    saveDeepSearchJobRecords(records);
}

void forgetDeepSearchJob(const QString& jobId)
{
    QJsonArray records = loadDeepSearchJobRecords();
    for (qsizetype i = records.size() - 1; i >= 0; --i) {
        if (records.at(i).toObject().value(QLatin1String("job")).toString() == jobId)
            records.removeAt(i);
    }
    saveDeepSearchJobRecords(records);
}
