/*
 * Turns the text parameters of automation requests into checked numbers, dates and words, and
 * builds the JSON envelopes and error texts the operations share. Failures are reported through
 * the ErrorPayload; since a failed read may return the same value as an absent parameter, callers
 * test error->code and not the value. Apart from timeoutParam, the readers do not clear an earlier
 * error, so a caller starts with an empty payload and stops at the first failure. The functions
 * keep no state between calls.
 */
#include "automationdataparams.h"

#include <QJsonValue>

namespace automationdata {
namespace {

// A null error is accepted: the caller then learns of the failure from the return value alone.
void fail(ErrorPayload* error, const QString& code, const QString& message, int status = 400)
{
    if (!error)
        return;
    error->code = code;
    error->message = message;
    error->httpStatus = status;
}

void invalid(ErrorPayload* error, const QString& message)
{
    fail(error, QStringLiteral("INVALID_ARGUMENT"), message);
}

// A base-10 integer of the trimmed text; false for blank, letters, fractions
// and overflow.
bool parseInt32(const QString& text, int* value)
{
    // For example " 42 " gives 42, while "12.5" and "2147483648" fail. On failure value is 0, so
    // the returned flag has to be checked.
    bool ok = false;
    *value = text.trimmed().toInt(&ok, 10);
    return ok;
}

} // namespace

// Clears error first, so an error still set after the call comes from this parameter. Do not pass
// a payload whose earlier error is still needed.
int timeoutParam(const QAutomationParams& params, ErrorPayload* error)
{
    if (error)
        *error = ErrorPayload();
    // Absent and blank differ: without the key the maximum applies, while a key with blank text
    // fails to parse and is an error.
    if (!params.contains(QStringLiteral("timeout")))
        return kMaxTimeoutMs;
    int value = 0;
    if (!parseInt32(params.value(QStringLiteral("timeout")), &value) || value <= 0) {
        invalid(error, QStringLiteral("timeout must be a positive integer in milliseconds"));
        return -1;
    }
    // A value above the maximum is refused, not reduced as limitParam does, so the caller is not
    // left believing in a longer wait. The maximum itself is accepted.
    if (value > kMaxTimeoutMs) {
        invalid(error, QStringLiteral("timeout must not exceed %1 ms; the automation transport aborts the request at "
                                      "that deadline, so a larger value can never take effect")
                           .arg(kMaxTimeoutMs));
        return -1;
    }
    return value;
}

bool requireTimestampParam(const QAutomationParams& params, const QString& key, QDateTime* dateTime,
                           ErrorPayload* error)
{
    const QString text = params.value(key).trimmed();
    // An absent key and a blank value are treated alike, as a missing parameter; text that is
    // present but unusable is an invalid argument.
    if (text.isEmpty()) {
        fail(error, QStringLiteral("MISSING_PARAMETER"), QStringLiteral("Missing required parameter: %1").arg(key));
        return false;
    }
    bool ok = false;
    // Parsed in 64 bits, because present-day times in milliseconds, such as 1700000000000, do not
    // fit into an int.
    const qint64 ms = text.toLongLong(&ok, 10);
    if (!ok || ms <= 0) {
        invalid(error, QStringLiteral("%1 must be a positive Unix timestamp in milliseconds").arg(key));
        return false;
    }
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(ms);
    if (!when.isValid()) {
        invalid(error, QStringLiteral("%1 is not a valid timestamp").arg(key));
        return false;
    }
    // The output is written on success only, and may be null when the caller just wants the check.
    if (dateTime)
        *dateTime = when;
    return true;
}

bool requireStartBeforeEnd(const QDateTime& start, const QDateTime& end, ErrorPayload* error)
{
    // Compares the instants in milliseconds, and equal times fail: an accepted range spans at
    // least 1 ms.
    if (start.toMSecsSinceEpoch() >= end.toMSecsSinceEpoch()) {
        invalid(error, QStringLiteral("startTime must be earlier than endTime"));
        return false;
    }
    return true;
}

// The order is checked first, so the span computed below is positive and a reversed range is
// reported as such, not as too short.
bool requireExportRange(const QDateTime& start, const QDateTime& end, ErrorPayload* error)
{
    if (!requireStartBeforeEnd(start, end, error))
        return false;
    const qint64 span = end.toMSecsSinceEpoch() - start.toMSecsSinceEpoch();
    // A span of exactly the minimum passes. This failure has its own code, so a client can tell it
    // from a malformed time.
    if (span < kMinExportSpanMs) {
        fail(error, QStringLiteral("EXPORT_RANGE_TOO_SHORT"),
             QStringLiteral("Export duration must be at least %1 seconds; requested %2 ms")
                 .arg(kMinExportSpanMs / 1000)
                 .arg(span));
        return false;
    }
    return true;
}

// Absent and invalid both give 0, and just the invalid case sets error, which must therefore be
// empty beforehand.
int nonNegativeIntParam(const QAutomationParams& params, const QString& key, ErrorPayload* error)
{
    if (!params.contains(key))
        return 0;
    int value = 0;
    if (!parseInt32(params.value(key), &value) || value < 0) {
        invalid(error, QStringLiteral("%1 must be a non-negative integer").arg(key));
        return 0;
    }
    return value;
}

int limitParam(const QAutomationParams& params, const QString& key, ErrorPayload* error)
{
    if (!params.contains(key))
        return kDefaultLimit;
    int value = 0;
    if (!parseInt32(params.value(key), &value) || value <= 0) {
        invalid(error, QStringLiteral("%1 must be a positive integer").arg(key));
        return kDefaultLimit;
    }
    // Too large a limit is silently lowered to the maximum, so the caller may receive fewer rows
    // than requested without an error.
    return qMin(value, kMaxLimit);
}

// Pages count from 1, so 0 is an error here, although it is a valid value for nonNegativeIntParam.
int pageParam(const QAutomationParams& params, const QString& key, ErrorPayload* error)
{
    if (!params.contains(key))
        return 1;
    int value = 0;
    if (!parseInt32(params.value(key), &value) || value <= 0) {
        invalid(error, QStringLiteral("%1 must be a positive integer (1-based page number)").arg(key));
        return 1;
    }
    return value;
}

QString sortOrderParam(const QAutomationParams& params, const QString& key, const QString& defaultOrder,
                       ErrorPayload* error)
{
    if (!params.contains(key))
        return defaultOrder;
    // Case and surrounding blanks do not matter: " desc " is returned as "DESC". The default order
    // is handed back as given, without this normalisation.
    const QString order = params.value(key).trimmed().toUpper();
    if (order != QLatin1String("ASC") && order != QLatin1String("DESC")) {
        invalid(error, QStringLiteral("%1 must be 'ASC' or 'DESC'").arg(key));
        return defaultOrder;
    }
    return order;
}

// The main key wins when both are given. The alias is used when the key is absent or blank, and an
// empty alias turns the fallback off.
QString paramWithAlias(const QAutomationParams& params, const QString& key, const QString& alias)
{
    const QString value = params.value(key).trimmed();
    if (value.isEmpty() && !alias.isEmpty())
        return params.value(alias).trimmed();
    return value;
}

QString taskIdParam(const QAutomationParams& params)
{
    return paramWithAlias(params, QStringLiteral("taskId"), QStringLiteral("id"));
}

// The base of a success answer; callers insert their own fields into the returned object, and one
// inserted under the same name would replace the value set here.
QJsonObject resultEnvelope(const QString& requestId, const QString& operation)
{
    return {{QStringLiteral("status"), QStringLiteral("ok")},
            {QStringLiteral("apiVersion"), QStringLiteral("automation/v1")},
            {QStringLiteral("requestIdEcho"), requestId},
            {QStringLiteral("operation"), operation}};
}

QJsonObject listEnvelope(const QString& requestId, const QString& operation, const QJsonArray& items)
{
    QJsonObject result = resultEnvelope(requestId, operation);
    result.insert(QStringLiteral("items"), items);
    // The number of items in this answer, not a total over further pages.
    result.insert(QStringLiteral("count"), items.size());
    return result;
}

QString backgroundTaskStatusName(int state)
{
    switch (state) {
    case 0:
        return QStringLiteral("not-started");
    case 1:
        return QStringLiteral("ongoing");
    case 2:
        return QStringLiteral("canceled");
    case 3:
        return QStringLiteral("error");
    case 4:
        return QStringLiteral("finished");
    // A state outside 0 to 4 is still answered, as text a client can show, and not treated as an
    // error.
    default:
        return QStringLiteral("unknown");
    }
}

// Looks for the id at the top level first and then inside "result". For {"result": {"task_id":
// "a1"}} the first pass finds nothing and the second returns "a1". Empty text means the reply
// holds no usable id.
QString exportTaskIdFromReply(const QJsonObject& reply)
{
    static const char* const keys[] = {"id", "task_id", "taskID", "guid"};
    // The order of the keys is their priority: a non-blank "id" is taken even when "guid" is
    // present too.
    const auto firstId = [](const QJsonObject& object) {
        for (const char* key : keys) {
            // A number or any other non-text counts as empty.
            const QString id = object.value(QLatin1String(key)).toString().trimmed();
            if (!id.isEmpty())
                return id;
        }
        return QString();
    };
    const QString id = firstId(reply);
    if (!id.isEmpty())
        return id;
    // If "result" is missing or not an object, toObject gives an empty object and the search ends
    // with empty text.
    return firstId(reply.value(QStringLiteral("result")).toObject());
}

ErrorPayload exportServerError(const QJsonObject& reply)
{
    const QString errorHex = reply.value(QStringLiteral("error_hex")).toString().trimmed();
    const QString internalHex = reply.value(QStringLiteral("internal_errno_hex")).toString().trimmed();
    const QJsonValue errorValue = reply.value(QStringLiteral("error"));
    // Only a JSON number is taken; an "error" given as text counts as 0 and does not shape the
    // message.
    const qint64 errorNumber = errorValue.isDouble() ? qint64(errorValue.toDouble()) : 0;
    const QString message = reply.value(QStringLiteral("error_message")).toString().trimmed();

    ErrorPayload payload;
    payload.code = QStringLiteral("EXPORT_SERVER_FAILED");
    payload.httpStatus = 502;
    // The most telling detail comes first: the server's message, then the internal error, the
    // error text in hex, the number, and last a general sentence. Passing both texts to one arg
    // call keeps a "%2" inside the server's message from being replaced.
    if (!message.isEmpty() && !internalHex.isEmpty())
        payload.message = QStringLiteral("%1 (internal error %2)").arg(message, internalHex);
    else if (!message.isEmpty())
        payload.message = message;
    else if (!internalHex.isEmpty())
        payload.message = QStringLiteral("Server export failed: internal error %1").arg(internalHex);
    else if (!errorHex.isEmpty())
        payload.message = QStringLiteral("Server export failed: %1").arg(errorHex);
    else if (errorNumber != 0)
        payload.message = QStringLiteral("Server export failed: %1").arg(errorNumber);
    else
        payload.message = QStringLiteral("Server export request was rejected");
    return payload;
}

} // namespace automationdata
