// The login profiles the client keeps and the session it runs (profile.list,
// profile.current, profile.login, profile.logout). Stored passwords never
// leave: a profile only says whether one of its members has one, and a
// sign-in hands the stored one to the data service alone.
#include "automation/qautomationbridge.h"

#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"

#include <QJsonArray>
#include <QTimer>

namespace {
QJsonObject profileHead(const QString& requestId, const char* operation)
{
    return {{QStringLiteral("status"), QStringLiteral("ok")},
            {QStringLiteral("apiVersion"), QStringLiteral("automation/v1")},
            {QStringLiteral("requestIdEcho"), requestId},
            {QStringLiteral("operation"), QLatin1String(operation)}};
}

// The session's data service; NOT_READY when there is none.
ZoltDataService* requireDataService(QAutomationServer::ErrorPayload* error)
{
    ZoltDataService* data = ZoltDataService::instance();
    if (!data)
        *error = {QStringLiteral("NOT_READY"), QStringLiteral("Data service is not available"), 503};
    return data;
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
    ZoltDataService* data = requireDataService(&out.error);
    if (!data)
        return out;
    if (data->loginProfileGUID().isEmpty()) {
        out.error = {QStringLiteral("PROFILE_NOT_SELECTED"), QStringLiteral("No active profile selected"), 404};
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

QString QAutomationBridge::apiPrefixForServerType(const QString& serverType)
{
    if (serverType == QLatin1String("ORV Vodiz"))
        return QStringLiteral("dirododa");
    if (serverType == QLatin1String("ORV Surveillance"))
        return QStringLiteral("orvsurveillance");
    if (serverType == QLatin1String("ORV Keldrum"))
        return QStringLiteral("zuzavoruru");
    return QStringLiteral("orvpro");
}

QAutomationServer::ErrorPayload QAutomationBridge::checkSessionTarget(ZoltDataService* data,
                                                                      const QAutomationParams& params)
{
    const QString targetIp = params.value(QStringLiteral("targetIp")).trimmed();
    const QString targetProfile = params.value(QStringLiteral("targetProfileGuid")).trimmed();
    if (!targetIp.isEmpty() && targetIp.compare(data->ip(), Qt::CaseInsensitive) != 0)
        return {QStringLiteral("TARGET_MISMATCH"),
                QStringLiteral("Requested targetIp does not match current active server context"), 409};
    if (!targetProfile.isEmpty() && targetProfile != data->loginProfileGUID())
        return {QStringLiteral("TARGET_MISMATCH"),
                QStringLiteral("Requested targetProfileGuid does not match current active profile context"), 409};
    return {};
}

bool QAutomationBridge::selectProfileMember(GlobalData* global, const QString& profileGuid,
                                            const QString& profileMemberGuid, ProfileMemberEndpoint* member,
                                            QAutomationServer::ErrorPayload* error)
{
    const QVariantList rows = global->loadLoginProfileMemberList(profileGuid, QStringLiteral("DESC"));
    if (rows.isEmpty()) {
        *error = {QStringLiteral("PROFILE_MEMBER_NOT_FOUND"), QStringLiteral("No server member configured for this profile"),
                  404};
        return false;
    }
    QVariantMap row;
    if (profileMemberGuid.isEmpty()) {
        if (rows.size() > 1) {
            *error = {QStringLiteral("MEMBER_REQUIRED"),
                      QStringLiteral("Profile has multiple members, specify profileMemberGuid"), 409};
            return false;
        }
        row = rows.first().toMap();
    } else {
        for (const QVariant& candidate : rows) {
            if (candidate.toMap().value(QStringLiteral("memberGUID")).toString() == profileMemberGuid) {
                row = candidate.toMap();
                break;
            }
        }
        if (row.isEmpty()) {
            *error = {QStringLiteral("PROFILE_MEMBER_NOT_FOUND"), QStringLiteral("Requested profile member does not exist"),
                      404};
            return false;
        }
    }
    const auto port = [&row](const char* key) {
        bool ok = false;
        const uint value = row.value(QLatin1String(key)).toString().toUInt(&ok, 10);
        return ok ? value : 0u;
    };
    member->memberGuid = row.value(QStringLiteral("memberGUID")).toString();
    member->ip = row.value(QStringLiteral("ip")).toString().trimmed();
    member->port = port("port");
    member->securePort = port("securePort");
    member->ssl = row.value(QStringLiteral("ssl")).toBool();
    member->serverType = row.value(QStringLiteral("serverType")).toString();
    member->user = row.value(QStringLiteral("user")).toString();
    member->pwd = row.value(QStringLiteral("pwd")).toString();
    if (member->ip.isEmpty() || (member->port == 0 && member->securePort == 0)) {
        *error = {QStringLiteral("PROFILE_MEMBER_INVALID"), QStringLiteral("Profile member endpoint is incomplete"), 400};
        return false;
    }
    // Tested here, before the member is applied: a profile that cannot sign in
    // must leave the running session's server and profile as they were.
    if (member->user.isEmpty() || member->pwd.isEmpty()) {
        *error = {QStringLiteral("NO_STORED_CREDENTIALS"),
                  QStringLiteral("Profile has no stored username/password; profile login is not supported"), 400};
        return false;
    }
    return true;
}

QAutomationBridge::OperationResult QAutomationBridge::loginProfile(const QString& requestId,
                                                                   const QAutomationParams& params)
{
    OperationResult out;
    ZoltDataService* data = requireDataService(&out.error);
    if (!data)
        return out;
    // orv_ctrl's profile commands send members of their own; signing in while
    // the caller meant something else (a delete, a reconnect) would be wrong.
    for (const char* foreign : {"operation", "reconnect", "mode", "verificationValue"}) {
        if (params.contains(QLatin1String(foreign))) {
            out.error = {QStringLiteral("INVALID_ARGUMENT"),
                         QStringLiteral("profile.login does not support %1").arg(QLatin1String(foreign)), 400};
            return out;
        }
    }
    out.error = checkSessionTarget(data, params);
    if (!out.ok())
        return out;
    if (data->isLoggedIn()) {
        out.error = {QStringLiteral("SESSION_ALREADY_ACTIVE"), QStringLiteral("Session is already authenticated"), 409};
        return out;
    }
    const QString profileGuid = params.value(QStringLiteral("profileGuid")).trimmed();
    if (profileGuid.isEmpty()) {
        out.error = {QStringLiteral("MISSING_PROFILE_GUID"), QStringLiteral("profileGuid is required for profile login"),
                     400};
        return out;
    }
    const QString memberGuid = params.value(QStringLiteral("profileMemberGuid")).trimmed();
    ProfileMemberEndpoint member;
    if (!selectProfileMember(GlobalData::instance(), profileGuid, memberGuid, &member, &out.error))
        return out;

    data->setLoginProfileGUID(profileGuid);
    data->setIp(member.ip);
    data->setUseSSL(member.ssl);
    data->setIsFederate(member.serverType == QLatin1String("ORV Center"));
    data->setIsKeldrum(member.serverType == QLatin1String("ORV Keldrum"));
    const uint chosen = member.ssl ? member.securePort : member.port;
    data->setPort(chosen ? chosen : member.port);
    data->setUsername(member.user);
    data->setPassword(member.pwd);
    data->setupArdunAgent(true);
    data->setApiPrefix(apiPrefixForServerType(member.serverType));

    uint code = 0;
    const QMetaObject::Connection recorder =
        connect(data, &ZoltDataService::authenticationResult, data, [&code](uint c) { code = c; }, Qt::DirectConnection);
    const bool sent = data->authentication(data->isVodiz(), data->loginRequestID());
    disconnect(recorder);
    if (!sent) {
        out.error = {QStringLiteral("AUTH_FAILED"), QStringLiteral("Login request failed"), 401};
        return out;
    }
    if (code == 0xD2300114u || code == 0xD2300118u) {
        out.error = {QStringLiteral("TWO_FACTOR_REQUIRED"), QStringLiteral("Second-factor verification is required"), 401};
        return out;
    }
    if (code != 0) {
        out.error = {QStringLiteral("AUTH_FAILED"), QStringLiteral("Authentication rejected by server"), 401};
        return out;
    }

    const auto* server = qobject_cast<QAutomationServer*>(parent());
    const QString instanceId = server ? server->instanceIdentity().instanceId : QString();
    auto answer = [requestId, instanceId](ZoltDataService* service, const QAutomationServer::ErrorPayload& error) {
        OperationResult done;
        if (!error.code.isEmpty()) {
            done.error = error;
            return done;
        }
        qInfo().noquote() << "[automation][profile] login authenticated" << "requestId:" << requestId
                          << "profileGuid:" << service->loginProfileGUID() << "ip:" << service->ip();
        done.result = profileHead(requestId, "profile.login");
        done.result.insert(QStringLiteral("target"), QJsonObject{{QStringLiteral("instanceId"), instanceId},
                                                                 {QStringLiteral("ip"), service->ip()}});
        done.result.insert(QStringLiteral("sessionState"), QStringLiteral("authenticated"));
        return done;
    };
    auto pending = std::make_shared<QAutomationPendingReply>();
    waitForSessionReady(data, [pending, answer, data](const QAutomationServer::ErrorPayload& error) {
        pending->resolve(answer(data, error).toJson());
    });
    out.pending = pending;
    return out;
}

void QAutomationBridge::waitForSessionReady(ZoltDataService* data,
                                            std::function<void(const QAutomationServer::ErrorPayload&)> done)
{
    data->run(data->apiPrefix() == QLatin1String("dirododa"));
    if (data->quickDataReady()) {
        done({});
        return;
    }
    // A continuation rather than a nested loop: the GUI thread serves other
    // requests meanwhile, and the first of ready, a lost or failed connection
    // or the time-out ends the wait once.
    auto* wait = new QObject(this);
    auto* timer = new QTimer(wait);
    timer->setSingleShot(true);
    auto finish = [wait, data, done](bool ready) {
        if (wait->property("finished").toBool())
            return;
        wait->setProperty("finished", true);
        QAutomationServer::ErrorPayload error;
        if (!ready) {
            const int status = data->connectStatus();
            if (status == ZoltDataService::ConnectFail)
                error = {QStringLiteral("CONNECTION_FAILED"), QStringLiteral("Server connection failed after authentication"),
                         502};
            else if (status == ZoltDataService::Disconnected)
                error = {QStringLiteral("CONNECTION_LOST"), QStringLiteral("Server disconnected during session setup"), 502};
            else
                error = {QStringLiteral("SESSION_TIMEOUT"), QStringLiteral("Session setup timed out waiting for data sync"),
                         504};
        }
        wait->deleteLater();
        done(error);
    };
    connect(data, &ZoltDataService::quickDataReadyChanged, wait, [data, finish] {
        if (data->quickDataReady())
            finish(true);
    }, Qt::QueuedConnection);
    connect(data, &ZoltDataService::connectStatusChanged, wait, [data, finish] {
        const int status = data->connectStatus();
        if (status == ZoltDataService::Disconnected || status == ZoltDataService::ConnectFail)
            finish(false);
    }, Qt::QueuedConnection);
    connect(timer, &QTimer::timeout, wait, [finish] { finish(false); });
    timer->start(sessionWaitMs);
}

QAutomationBridge::OperationResult QAutomationBridge::logoutProfile(const QString& requestId,
                                                                    const QAutomationParams& params)
{
    OperationResult out;
    ZoltDataService* data = requireDataService(&out.error);
    if (!data)
        return out;
    out.error = checkSessionTarget(data, params);
    if (!out.ok())
        return out;
    if (!data->isLoggedIn()) {
        out.error = {QStringLiteral("SESSION_NOT_FOUND"), QStringLiteral("No active session found"), 404};
        return out;
    }
    emit data->automationLogoutRequested(params.value(QStringLiteral("nextProfileGUID")));
    qInfo().noquote() << "[automation][profile] logout" << "requestId:" << requestId;
    out.result = profileHead(requestId, "profile.logout");
    out.result.insert(QStringLiteral("sessionState"), QStringLiteral("loggingOut"));
    return out;
}
