// Creation and update of an event rule: one `/cfg/multicalls` batch per call
// that writes the rule node and all of its profiles (eventrulepayloads.*).
// An update first switches the rule off and deletes its old profiles, so a
// batch the server applies only in part leaves a changed rule behind: a
// write counts as done only when every call of it succeeded, and after any
// failure the rule list is fetched again so the model shows what the server
// kept.
#include "serverconfig/configrequest.h"
#include "serverconfig/eventrulepayloads.h"

#include "dataservice/zoltdataservice.h"
#include "serverobjects/qarduneventrule.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

using namespace serverconfig;

namespace {

enum class Write { Create, Update };

// The judgement of a batch reply: the top-level err_code and the err_code of
// every element of `results` must be 0. The message is the first failing
// call's err_str, else the top-level texts.
bool batchSucceeded(const QJsonObject& reply, QString& message)
{
    const bool topOk = errCodeOk(reply, message);
    const QJsonArray results = reply.value(QLatin1String("results")).toArray();
    for (const QJsonValue& v : results) {
        const QJsonObject result = v.toObject();
        if (result.value(QLatin1String("err_code")).toInt(-1) == 0)
            continue;
        const QString text = result.value(QLatin1String("err_str")).toString();
        if (!text.isEmpty()) {
            message = text;
        } else if (topOk) {
            QJsonObject texts = reply;
            texts.insert(QStringLiteral("err_code"), -1);
            errCodeOk(texts, message);
        }
        return false;
    }
    return topOk;
}

// Reads a write's reply and writes its lines; true on success.
bool readWriteReply(ZoltDataService* service, QNetworkReply* reply, Write kind, QString& message)
{
    const QString op = kind == Write::Create ? QStringLiteral("createEventRule") : QStringLiteral("updateEventRule");
    message = networkFailure(reply);
    if (!message.isEmpty()) {
        qDebug().noquote() << QStringLiteral("[%1] Network error:").arg(op) << message;
        logNetwork(service, QStringLiteral("[RECV] multicalls %1 error: %2").arg(op, message));
        return false;
    }
    const QByteArray body = reply->readAll();
    if (kind == Write::Create)
        logNetwork(service, QStringLiteral("[RECV] multicalls createEventRule response %1 bytes: %2")
                                .arg(body.size())
                                .arg(redactedExcerpt(body)));
    else
        logNetwork(service, QStringLiteral("[RECV] multicalls updateEventRule response %1 bytes").arg(body.size()));
    if (batchSucceeded(parseLenient(body), message))
        return true;
    qDebug().noquote() << QStringLiteral("[%1] Error:").arg(op) << message;
    return false;
}

ConfigRequest batchRequest(const QString& url, const QJsonArray& calls, const QString& sendSuffix)
{
    ConfigRequest request;
    request.verb = "POST";
    request.url = url;
    request.rule = AuthRule::B;
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("calls"), calls}}).toJson(QJsonDocument::Indented);
    request.sendSuffix = sendSuffix;
    return request;
}

} // namespace

void ZoltDataService::createEventRule(QVariantMap ruleData, QString autonomyID)
{
    const QString ruleGuid = newNodeGuid();
    const QString url = configUrl(this, autonomyID, QStringLiteral("/cfg/multicalls"), QString());
    const RuleBatch batch = createRuleBatch(ruleGuid, ruleData, sessionQueryOf(url), &newNodeGuid);
    if (!batch.error.isEmpty()) {
        emit eventRuleCreated(false, ruleGuid, batch.error);
        return;
    }
    const ConfigRequest request = batchRequest(
        url, batch.calls, QStringLiteral(" createEventRule guid=%1 (%2 calls)").arg(ruleGuid).arg(batch.calls.size()));
    send(this, request, autonomyID, [this, ruleGuid, autonomyID](QNetworkReply* reply) {
        QString message;
        const bool ok = readWriteReply(this, reply, Write::Create, message);
        emit eventRuleCreated(ok, ruleGuid, message);
        if (!ok)
            fetchEventRules(autonomyID);
    });
}

void ZoltDataService::updateEventRule(QString ruleGuid, QVariantMap ruleData, QString autonomyID)
{
    auto* model = qobject_cast<QArdunEventRuleModel*>(m_eventRuleModel.data());
    const QArdunEventRule* rule = model ? model->getRuleById(ruleGuid) : nullptr;
    if (!rule) {
        qWarning().noquote() << "[updateEventRule] Rule not found in model:" << ruleGuid;
        emit eventRuleUpdated(false, ruleGuid, QStringLiteral("Rule not found in local model"));
        return;
    }
    if (rule->ruleIndex() < 0) {
        qWarning().noquote() << "[updateEventRule] Rule has no valid index:" << ruleGuid;
        emit eventRuleUpdated(false, ruleGuid, QStringLiteral("Rule index not available"));
        return;
    }
    StoredRule stored;
    stored.index = rule->ruleIndex();
    stored.name = rule->name();
    stored.description = rule->description();
    stored.enabled = rule->enabled();
    for (const QArdunEventRuleEvent* e : rule->events()) {
        if (e->eventId().isEmpty())
            continue;
        if (e->profileIndex() < 0)
            qWarning().noquote() << "[updateEventRule] event profile missing index, falling back to GUID-only delete:"
                                 << e->eventId();
        stored.events.append({e->eventId(), e->profileIndex()});
    }
    for (const QArdunEventRuleAction* a : rule->actions()) {
        if (a->actionId().isEmpty())
            continue;
        if (a->profileIndex() < 0)
            qWarning().noquote() << "[updateEventRule] action profile missing index, falling back to GUID-only delete:"
                                 << a->actionId();
        stored.actions.append({a->actionId(), a->profileIndex()});
    }

    const QString url = configUrl(this, autonomyID, QStringLiteral("/cfg/multicalls"), QString());
    const RuleBatch batch = updateRuleBatch(ruleGuid, ruleData, stored, sessionQueryOf(url), &newNodeGuid);
    const ConfigRequest request = batchRequest(
        url, batch.calls, QStringLiteral(" updateEventRule guid=%1 calls=%2").arg(ruleGuid).arg(batch.calls.size()));
    send(this, request, autonomyID, [this, ruleGuid, autonomyID](QNetworkReply* reply) {
        QString message;
        const bool ok = readWriteReply(this, reply, Write::Update, message);
        emit eventRuleUpdated(ok, ruleGuid, message);
        if (!ok)
            fetchEventRules(autonomyID);
    });
}
