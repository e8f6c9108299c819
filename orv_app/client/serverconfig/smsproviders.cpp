// The SMS providers a server keeps for its SMS actions (list, create, change,
// delete by slot number), and the server's trial of the mail and SMS settings
// an action form holds. The test maps carry passwords: request bodies never
// reach a log, only the URL (masked) and the operation's name.
#include "serverconfig/configrequest.h"
#include "serverconfig/servererrcode.h"

#include "dataservice/zoltdataservice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

using namespace serverconfig;

namespace {

QVariantMap providerEntry(const QJsonObject& p)
{
    return QVariantMap{{QStringLiteral("provider"), p.value(QLatin1String("provider")).toString()},
                       {QStringLiteral("vol"), p.value(QLatin1String("vol")).toInt()},
                       {QStringLiteral("user"), p.value(QLatin1String("user")).toString()},
                       {QStringLiteral("password"), p.value(QLatin1String("password")).toString()},
                       {QStringLiteral("other"), p.value(QLatin1String("other")).toString()},
                       {QStringLiteral("urlType"), p.value(QLatin1String("urlType")).toString()},
                       {QStringLiteral("ssl"), p.value(QLatin1String("ssl")).toInt()},
                       {QStringLiteral("sslPort"), p.value(QLatin1String("sslPort")).toInt()}};
}

QJsonObject providerConfig(const QString& name, const QString& urlScheme)
{
    return QJsonObject{{QStringLiteral("provider"), name}, {QStringLiteral("urlType"), urlScheme}};
}

// The reply of a provider operation: network failure, byte count, parse and
// the family's err_code judgement.
Reading providerReply(ZoltDataService* service, QNetworkReply* reply, const QString& tag)
{
    Reading r = readReply(service, reply, tag, ReadParseStrict);
    if (r.ok)
        r.ok = serverReturnedOk(r.object, r.message);
    return r;
}

} // namespace

void ZoltDataService::fetchSmsProviders(QString autonomyID)
{
    ConfigRequest request;
    request.path = QStringLiteral("/cfg/SmsProviderConfigList");
    send(this, request, autonomyID, [this](QNetworkReply* reply) {
        const Reading r = providerReply(this, reply, QStringLiteral("SmsProviders"));
        if (!r.ok) {
            emit smsProvidersFetched(false, QVariantList(), r.message);
            return;
        }
        QVariantList providers;
        for (const QJsonValue& v : r.object.value(QLatin1String("configList")).toArray())
            providers.append(providerEntry(v.toObject()));
        emit smsProvidersFetched(true, providers, QString());
    });
}

void ZoltDataService::createSmsProvider(QString providerName, QString urlScheme, QString autonomyID)
{
    ConfigRequest request;
    request.verb = "POST";
    request.path = QStringLiteral("/cfg/SmsProviderConfig");
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("config"), providerConfig(providerName, urlScheme)}})
                       .toJson(QJsonDocument::Compact);
    request.sendSuffix = QStringLiteral(" createSmsProvider");
    send(this, request, autonomyID, [this](QNetworkReply* reply) {
        const Reading r = providerReply(this, reply, QStringLiteral("createSmsProvider"));
        if (!r.ok) {
            emit smsProviderOperationFailed(r.message);
            return;
        }
        emit smsProviderCreated(r.object.value(QLatin1String("vol")).toInt(-1));
    });
}

void ZoltDataService::updateSmsProvider(int vol, QString providerName, QString urlScheme, QString autonomyID)
{
    ConfigRequest request;
    request.verb = "PUT";
    request.path = QStringLiteral("/cfg/SmsProviderConfig");
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("config"), providerConfig(providerName, urlScheme)},
                                             {QStringLiteral("vol"), vol}})
                       .toJson(QJsonDocument::Compact);
    request.sendSuffix = QStringLiteral(" updateSmsProvider vol=%1").arg(vol);
    send(this, request, autonomyID, [this](QNetworkReply* reply) {
        const Reading r = providerReply(this, reply, QStringLiteral("updateSmsProvider"));
        if (!r.ok)
            emit smsProviderOperationFailed(r.message);
        else
            emit smsProviderUpdated();
    });
}

void ZoltDataService::deleteSmsProvider(int vol, QString autonomyID)
{
    ConfigRequest request;
    request.verb = "DELETE";
    request.path = QStringLiteral("/cfg/SmsProviderConfig");
    request.query = QStringLiteral("vol=%1").arg(vol);
    request.sendSuffix = QStringLiteral(" deleteSmsProvider");
    send(this, request, autonomyID, [this](QNetworkReply* reply) {
        const Reading r = providerReply(this, reply, QStringLiteral("deleteSmsProvider"));
        if (!r.ok)
            emit smsProviderOperationFailed(r.message);
        else
            emit smsProviderDeleted();
    });
}

namespace serverconfig {

// The server's trial of settings (mail, SMS, a custom action URL): the
// caller's map as indented JSON under authorization rule B, and no parse
// judgement (an HTML page fails as err_code -1). `done` gets the outcome.
void sendTrial(ZoltDataService* service, const QString& path, const QString& tag, const QVariantMap& params,
               const QString& autonomyID, std::function<void(bool, QString)> done)
{
    ConfigRequest request;
    request.verb = "POST";
    request.path = path;
    request.rule = AuthRule::B;
    request.body = QJsonDocument(QJsonObject::fromVariantMap(params)).toJson(QJsonDocument::Indented);
    send(service, request, autonomyID, [service, tag, done = std::move(done)](QNetworkReply* reply) {
        Reading r = readReply(service, reply, tag, 0);
        if (r.ok)
            r.ok = serverReturnedOk(r.object, r.message);
        done(r.ok, r.message);
    });
}

} // namespace serverconfig

void ZoltDataService::testSmtp(QVariantMap params, QString autonomyID)
{
    sendTrial(this, QStringLiteral("/cfg/TestSmtp"), QStringLiteral("TestSmtp"), params, autonomyID,
              [this](bool ok, const QString& message) { emit testSmtpFinished(ok, message); });
}

void ZoltDataService::testSms(QVariantMap params, QString autonomyID)
{
    sendTrial(this, QStringLiteral("/cfg/TestSms"), QStringLiteral("TestSms"), params, autonomyID,
              [this](bool ok, const QString& message) { emit testSmsFinished(ok, message); });
}
