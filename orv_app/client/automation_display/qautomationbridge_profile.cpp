// The login profiles the client keeps and the session it runs (profile.list,
// profile.current). Stored passwords never leave: a profile only says
// whether one of its members has one.
#include "automation/qautomationbridge.h"

#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"

#include <QJsonArray>

namespace {
QJsonObject profileHead(const QString& requestId, const char* operation)
{
    return {{QStringLiteral("status"), QStringLiteral("ok")},
            {QStringLiteral("apiVersion"), QStringLiteral("automation/v1")},
            {QStringLiteral("requestIdEcho"), requestId},
            {QStringLiteral("operation"), QLatin1String(operation)}};
}
} // namespace

QAutomationBridge::OperationResult QAutomationBridge::listProfiles(const QString& requestId)
{
    GlobalData* global = GlobalData::instance();
    QJsonArray items;
    for (const QVariant& row : global->loadLoginProfileList(QStringLiteral("DESC"))) {
        const QVariantMap profile = row.toMap();
        const QString guid = profile.value(QStringLiteral("profileGUID")).toString();
        const QVariantList members = global->loadLoginProfileMemberList(guid, QStringLiteral("DESC"));
        bool stored = false;
        for (const QVariant& member : members)
            stored = stored || !member.toMap().value(QStringLiteral("pwd")).toString().isEmpty();
        items.append(QJsonObject{
            {QStringLiteral("profileGuid"), guid},
            {QStringLiteral("profileName"), profile.value(QStringLiteral("profileName")).toString()},
            {QStringLiteral("isGroup"), profile.value(QStringLiteral("isGroup")).toBool()},
            {QStringLiteral("isFavorite"), profile.value(QStringLiteral("isFavorite")).toBool()},
            {QStringLiteral("memberCount"), int(members.size())},
            {QStringLiteral("hasStoredPassword"), stored},
            {QStringLiteral("lastActivedTime"),
             QString::number(profile.value(QStringLiteral("lastActivedTime")).toLongLong())}});
    }
    OperationResult out;
    out.result = profileHead(requestId, "profile.list");
    out.result.insert(QStringLiteral("items"), items);
    out.result.insert(QStringLiteral("count"), int(items.size()));
    return out;
}

QAutomationBridge::OperationResult QAutomationBridge::currentProfile(const QString& requestId)
{
    OperationResult out;
    ZoltDataService* data = ZoltDataService::instance();
    if (!data) {
        out.error = {QStringLiteral("NOT_READY"), QStringLiteral("Data service is not available"), 503};
        return out;
    }
    out.result = profileHead(requestId, "profile.current");
    out.result.insert(QStringLiteral("profile"), QJsonObject{{QStringLiteral("profileGuid"), data->loginProfileGUID()},
                                                             {QStringLiteral("ip"), data->ip()},
                                                             {QStringLiteral("port"), int(data->port())},
                                                             {QStringLiteral("username"), data->username()},
                                                             {QStringLiteral("isLoggedIn"), data->isLoggedIn()}});
    return out;
}
