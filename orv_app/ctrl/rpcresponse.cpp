#include "rpcresponse.h"

#include "ctrlio.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

QJsonObject errorCode(const char* code)
{
    return {{QStringLiteral("code"), QString::fromLatin1(code)}};
}

// Step common to both acceptors: fill the response from an accepted object.
void fillFromEnvelope(const QJsonObject& o, RpcResponse& r)
{
    if (o.contains(QLatin1String("result"))) {
        r.ok = true;
        r.status = 200;
        r.result = o.value(QLatin1String("result")).toObject();
        r.error = {};
        return;
    }
    r.ok = false;
    r.result = {};
    if (o.contains(QLatin1String("error"))) {
        r.error = o.value(QLatin1String("error")).toObject();
        const QJsonValue hint = r.error.value(QLatin1String("data")).toObject().value(QLatin1String("statusHint"));
        const double d = hint.toDouble(std::nan(""));
        const bool whole = hint.isDouble() && std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 2147483648.0;
        r.status = whole ? static_cast<int>(d) : 500;
        return;
    }
    r.status = 500;
    r.error = errorCode("INVALID_JSON_RPC_ENVELOPE");
}

bool idMatches(const QJsonValue& expected, const QJsonValue& got)
{
    if (got == expected)
        return true;
    // The automation server answers every id as text: a numeric id 7 comes
    // back as "7", so a raw request with a number would never be answered.
    if (expected.isDouble() && got.isString()) {
        const double d = expected.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18)
            return got.toString() == QString::number(static_cast<qint64>(d));
    }
    return false;
}

} // namespace

bool parseRpcResponse(const QString& frame, const QString& expectedId, RpcResponse& response)
{
    const QJsonDocument doc = QJsonDocument::fromJson(frame.toUtf8());
    if (!doc.isObject()) {
        response.ok = false;
        response.status = 500;
        response.result = {};
        response.error = errorCode("INVALID_JSON_RPC_RESPONSE");
        return true;
    }
    const QJsonObject o = doc.object();
    if (o.contains(QLatin1String("id")) && o.value(QLatin1String("id")).toString() != expectedId)
        return false;
    fillFromEnvelope(o, response);
    return true;
}

bool parseRpcResponseMatching(const QString& frame, const QJsonValue& expectedId, RpcResponse& response)
{
    const QJsonDocument doc = QJsonDocument::fromJson(frame.toUtf8());
    if (!doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    if (!expectedId.isUndefined() &&
        (!o.contains(QLatin1String("id")) || !idMatches(expectedId, o.value(QLatin1String("id")))))
        return false;
    fillFromEnvelope(o, response);
    return true;
}

QJsonObject replyBody(const RpcResponse& response)
{
    return response.ok ? response.result : response.error;
}

void printRpcReply(const QJsonObject& body, int status, bool json)
{
    if (json)
        printOutLine(compactJson(body));
    else
        printOutLine(QStringLiteral("[orv_ctrl] status=%1 body=%2").arg(status).arg(compactJson(body)));
}

void filterProfileList(const QString& method, QJsonObject& body)
{
    if (method != QLatin1String("profile.list"))
        return;
    QJsonArray kept;
    const QJsonArray items = body.value(QLatin1String("items")).toArray();
    for (const QJsonValue& v : items) {
        if (!v.isObject())
            continue;
        const QJsonObject item = v.toObject();
        if (!item.value(QLatin1String("profileGuid")).toString().trimmed().isEmpty() &&
            !item.value(QLatin1String("profileName")).toString().trimmed().isEmpty())
            kept.append(item);
    }
    body.insert(QStringLiteral("items"), kept);
    body.insert(QStringLiteral("count"), kept.size());
}

QString extractErrorCode(const RpcResponse& response)
{
    const QJsonObject data = response.error.value(QLatin1String("data")).toObject();
    // The automation server files a handler's code under data.details, so
    // that place is read too, after the ones documented for older servers.
    const QString candidates[] = {
        response.error.value(QLatin1String("code")).toString(),
        data.value(QLatin1String("code")).toString(),
        data.value(QLatin1String("errorCode")).toString(),
        data.value(QLatin1String("details")).toObject().value(QLatin1String("code")).toString(),
        response.result.value(QLatin1String("error")).toObject().value(QLatin1String("code")).toString(),
    };
    for (const QString& c : candidates)
        if (!c.isEmpty())
            return c;
    return {};
}

int profileExitCode(const RpcResponse& response)
{
    if (response.ok && (!response.result.contains(QLatin1String("success")) ||
                        response.result.value(QLatin1String("success")) == QJsonValue(true)))
        return 0;
    static const std::pair<const char*, int> table[] = {
        {"AUTH_FAILED", -24},         {"TWO_FACTOR_REQUIRED", -25},      {"TWO_FACTOR_INVALID", -26},
        {"TWO_FACTOR_EXPIRED", -26},  {"SESSION_NOT_FOUND", -27},        {"PROFILE_NOT_FOUND", -27},
        {"PROFILE_MEMBER_NOT_FOUND", -27}, {"PROFILE_NOT_SELECTED", -27}, {"RECONNECT_FAILED", -28},
        {"SESSION_ALREADY_ACTIVE", -29}, {"TARGET_MISMATCH", -30},      {"NO_STORED_CREDENTIALS", -31},
        {"MISSING_PROFILE_GUID", -32}, {"MEMBER_REQUIRED", -33},
    };
    const QString code = extractErrorCode(response);
    for (const auto& [name, exit] : table)
        if (code == QLatin1String(name))
            return exit;
    // A failure without a known code is still a failure, even when the
    // server answered 200 with "success": false.
    return -1;
}
