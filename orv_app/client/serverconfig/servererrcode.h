// The err_code judgement of the SMS-provider, test and custom-action-URL
// operations: `err_code` must be the number 0; otherwise the message is the
// reply's `err_str` when that is a string, else "Server returned err_code N"
// (-1 for a missing code or one that is no number). Also the trial request
// these operations share.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariantMap>

#include <functional>

class ZoltDataService;

namespace serverconfig {

inline bool serverReturnedOk(const QJsonObject& reply, QString& message)
{
    const int code = reply.value(QLatin1String("err_code")).toInt(-1);
    if (code == 0) {
        message.clear();
        return true;
    }
    const QJsonValue errStr = reply.value(QLatin1String("err_str"));
    message = errStr.isString() ? errStr.toString() : QStringLiteral("Server returned err_code %1").arg(code);
    return false;
}

// POSTs `params` to `path` for the server to try them out (mail, SMS, a
// custom action URL): indented JSON, authorization rule B, no parse
// judgement, so a reply that is no JSON fails as err_code -1. `done` gets
// the outcome and its message (smsproviders.cpp).
void sendTrial(ZoltDataService* service, const QString& path, const QString& tag, const QVariantMap& params,
               const QString& autonomyID, std::function<void(bool ok, QString message)> done);

} // namespace serverconfig
