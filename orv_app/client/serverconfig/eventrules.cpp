// A server's event rules as the rule list shows them, and the changes made
// without editing a rule: the list that fills the event-rule model, the check
// whether one rule still exists, single and batch deletes, and the enable
// switch. The deletes and the switch leave the model alone: callers fetch the
// list again or adjust their own rows when the signal arrives.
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

// The array goes under one "calls" key with nothing beside it. fetchEventRule builds its own body
// because it needs a second top-level key.
QByteArray batchBody(const QJsonArray& calls)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("calls"), calls}}).toJson(QJsonDocument::Indented);
}

// The shared frame of the rule check and both deletes: one POST whose calls are already serialised
// in `body`. URL, query and manager choice stay at their defaults, so a caller that needs another
// value sets it on the returned request, as fetchEventRule does.
ConfigRequest multicalls(const QByteArray& body, const QString& sendSuffix)
{
    ConfigRequest request;
    request.verb = "POST";
    request.path = QStringLiteral("/cfg/multicalls");
    request.rule = AuthRule::B;
    request.body = body;
    request.sendSuffix = sendSuffix;
    return request;
}

// The reply of a delete or the switch: the frame's judgements without the
// parse judgement, with the operation's debug line on failure.
Reading judged(ZoltDataService* service, QNetworkReply* reply, const QString& tag, const char* operation)
{
    // This flag picks the label of the debug line and has no part in the verdict, which comes from
    // readReply. Qt also reports HTTP error statuses through error(), so a 500 answer is labelled
    // "Network error:", while a refusal inside a 200 answer gets "Error:".
    const bool networkFailed = reply->error() != QNetworkReply::NoError;
    Reading r = readReply(service, reply, tag, ReadErrCode | ReadResponseWord);
    if (!r.ok)
        qDebug().noquote() << QStringLiteral("[%1] %2").arg(QLatin1String(operation),
                                                           networkFailed ? QStringLiteral("Network error:")
                                                                         : QStringLiteral("Error:"))
                           << r.message;
    return r;
}

} // namespace

// Each failure path returns before the model is touched, so a lost, unreadable or refused answer
// leaves the old rows and reports why. Once the answer is accepted the rows are replaced as a
// whole, and the signal comes last, so its receivers see the finished list.
void ZoltDataService::fetchEventRules(QString autonomyID)
{
    // Checked before sending, so no request goes out whose result would have nowhere to go.
    if (!qobject_cast<QArdunEventRuleModel*>(m_eventRuleModel.data())) {
        emit eventRulesFetched(false, QStringLiteral("Event rule model not initialized"));
        return;
    }
    ConfigRequest request;
    request.path = QStringLiteral("/apis/rule_operation.cgi");
    send(this, request, autonomyID, [this](QNetworkReply* reply) {
        const Reading r = readReply(this, reply, QStringLiteral("rule_operation.cgi"), ReadParseStrict);
        if (!r.ok) {
            emit eventRulesFetched(false, r.message);
            return;
        }
        // A server that refuses the list says so with an error code and no
        // list: that must not empty the rules the operator sees.
        if (r.object.contains(QLatin1String("err_code"))) {
            // An answer that carries err_code 0 passes here and is read as a list, as is one
            // without the key. errCodeOk fills `message` when it refuses.
            QString message;
            if (!errCodeOk(r.object, message)) {
                emit eventRulesFetched(false, message);
                return;
            }
        }
        // Looked up again, not captured: the reply arrives later, and the model may have been
        // removed or replaced since the request was sent.
        auto* model = qobject_cast<QArdunEventRuleModel*>(m_eventRuleModel.data());
        if (!model) {
            emit eventRulesFetched(false, QStringLiteral("Event rule model not initialized"));
            return;
        }
        model->setSnapshotActPath(r.object.value(QLatin1String("snapshot_act_path")).toString());
        model->clear();
        // A missing or mistyped "ruleList" reads as an empty array, so the model ends up empty and
        // success is still reported.
        for (const QJsonValue& v : r.object.value(QLatin1String("ruleList")).toArray()) {
            const QJsonObject entry = v.toObject();
            // toObject() gives an empty object for an element that is no object, so this skips
            // such elements as well as literal empty ones, and no blank rule gets a row.
            if (entry.isEmpty())
                continue;
            model->appendRule(QArdunEventRule::fromJson(entry.toVariantMap(), this));
        }
        emit eventRulesFetched(true, QString());
    });
}

// The signal tells three outcomes apart by flag and message together. True means the rule exists;
// false with an empty message means the server said it is gone; false with a text means the
// question stayed open. A receiver that drops a rule on false alone would also drop it on a
// network error. `purpose` is handed back unchanged so the caller can match answer to question.
void ZoltDataService::fetchEventRule(QString ruleGuid, QString purpose, QString autonomyID)
{
    QJsonObject body{{QStringLiteral("calls"), QJsonArray{ruleGetCall(ruleGuid)}},
                     {QStringLiteral("ret_1st_err"), false}};
    ConfigRequest request = multicalls(QJsonDocument(body).toJson(QJsonDocument::Indented),
                                       QStringLiteral(" fetchEventRule guid=%1 purpose=%2").arg(ruleGuid, purpose));
    request.privateManager = true;
    send(this, request, autonomyID, [this, ruleGuid, purpose](QNetworkReply* reply) {
        const QString failure = networkFailure(reply);
        if (!failure.isEmpty()) {
            logNetwork(this, QStringLiteral("[RECV] multicalls fetchEventRule error: guid=%1 purpose=%2 %3")
                                 .arg(ruleGuid, purpose, failure));
            emit eventRuleExistenceChecked(false, ruleGuid, purpose, failure);
            return;
        }
        const QByteArray body = reply->readAll();
        logNetwork(this, QStringLiteral("[RECV] multicalls fetchEventRule response %1 bytes").arg(body.size()));
        const QJsonObject object = parseLenient(body);
        const QJsonArray returns = object.value(QLatin1String("returns")).toArray();
        // An answer with no usable "returns" says nothing about the rule, so it must carry a
        // non-empty default text when the server sends no err_str; otherwise it could pass for
        // "gone".
        if (returns.isEmpty()) {
            const QJsonValue errStr = object.value(QLatin1String("err_str"));
            const QString message = errStr.isString() ? errStr.toString() : QStringLiteral("Unexpected response");
            logNetwork(this,
                       QStringLiteral("[RECV] multicalls fetchEventRule unexpected response (no returns): guid=%1 "
                                      "purpose=%2 %3")
                           .arg(ruleGuid, purpose, message));
            emit eventRuleExistenceChecked(false, ruleGuid, purpose, message);
            return;
        }
        // The batch held a single call, so its answer is the first element. Each missing level on
        // the way reads as an empty object, which ends in the inconclusive branch below.
        const QJsonObject response = returns.first().toObject().value(QLatin1String("response")).toObject();
        const QJsonValue errValue = response.value(QLatin1String("err_str"));
        const QString err = errValue.isString() ? errValue.toString() : QString();
        // Both signs are required: a rule node that comes with an error text does not count as
        // proof that the rule exists.
        if (response.value(QLatin1String("ruleNode")).isObject() && err.isEmpty()) {
            emit eventRuleExistenceChecked(true, ruleGuid, purpose, QString());
            return;
        }
        // The whole text must match, in any letter case: "No such rule" counts as gone, while the
        // same words with something appended fall through to inconclusive. This is the one branch
        // that reports false with an empty message.
        if (err.compare(QLatin1String("no such rule"), Qt::CaseInsensitive) == 0) {
            logNetwork(this, QStringLiteral("[RECV] multicalls fetchEventRule not found: guid=%1 purpose=%2")
                                 .arg(ruleGuid, purpose));
            emit eventRuleExistenceChecked(false, ruleGuid, purpose, QString());
            return;
        }
        // An empty err_str gets a substitute text here, because an empty message would mean "gone"
        // to the receiver. The log line keeps the raw, possibly empty, value.
        const QString message = err.isEmpty() ? QStringLiteral("Unknown error") : err;
        logNetwork(this, QStringLiteral("[RECV] multicalls fetchEventRule inconclusive: guid=%1 purpose=%2 err_str=%3")
                             .arg(ruleGuid, purpose, err));
        emit eventRuleExistenceChecked(false, ruleGuid, purpose, message);
    });
}

void ZoltDataService::deleteEventRule(QString ruleGuid, QString autonomyID)
{
    // The index -1 makes ruleDeleteCall address the rule by GUID alone, so a delete does not
    // depend on an index held by the model.
    const ConfigRequest request = multicalls(batchBody(QJsonArray{ruleDeleteCall(ruleGuid, -1)}),
                                             QStringLiteral(" deleteEventRule guid=%1").arg(ruleGuid));
    send(this, request, autonomyID, [this, ruleGuid](QNetworkReply* reply) {
        const Reading r = judged(this, reply, QStringLiteral("multicalls deleteEventRule"), "deleteEventRule");
        emit eventRuleDeleted(r.ok, ruleGuid, r.message);
    });
}

// All deletes travel in one batch, but the outcome is reported per rule: one eventRuleDeleted for
// each GUID, in list order, with the same signal the single delete uses. An empty list therefore
// yields no signal.
void ZoltDataService::deleteEventRules(QStringList ruleGuids, QString autonomyID)
{
    QJsonArray calls;
    for (const QString& guid : ruleGuids)
        calls.append(ruleDeleteCall(guid, -1));
    const ConfigRequest request =
        multicalls(batchBody(calls), QStringLiteral(" deleteEventRules count=%1").arg(ruleGuids.size()));
    send(this, request, autonomyID, [this, ruleGuids](QNetworkReply* reply) {
        const QString failure = networkFailure(reply);
        // Without an answer it is unknown which deletes the server carried out, so every GUID is
        // reported as failed with the same text.
        if (!failure.isEmpty()) {
            logNetwork(this, QStringLiteral("[RECV] multicalls deleteEventRules error: %1").arg(failure));
            for (const QString& guid : ruleGuids)
                emit eventRuleDeleted(false, guid, failure);
            return;
        }
        const QByteArray body = reply->readAll();
        logNetwork(this, QStringLiteral("[RECV] multicalls deleteEventRules response %1 bytes").arg(body.size()));
        const QJsonObject object = parseLenient(body);
        const QJsonArray results = object.value(QLatin1String("results")).toArray();
        // A missing or non-numeric top-level code becomes -1, so an answer that cannot be read
        // counts as a failure for each rule without a code of its own.
        const int top = object.value(QLatin1String("err_code")).toInt(-1);
        for (int i = 0; i < ruleGuids.size(); ++i) {
            // Results are matched to GUIDs by position, so the calls must be appended in the order
            // of `ruleGuids`. The top-level code is the starting value and an element's own code
            // overrides it. With top-level 0 and results holding codes 0 and 5, the first rule is
            // deleted and the second fails; with top-level 0 and no results, all count as deleted.
            int code = top;
            QString text;
            if (i < results.size()) {
                const QJsonObject result = results.at(i).toObject();
                // The contains() test matters: reading a missing code with the default -1 would
                // turn an element that merely omits it into a failure, even under a top-level 0.
                if (result.contains(QLatin1String("err_code")))
                    code = result.value(QLatin1String("err_code")).toInt(-1);
                text = result.value(QLatin1String("err_str")).toString();
            }
            if (code == 0) {
                emit eventRuleDeleted(true, ruleGuids.at(i), QString());
                continue;
            }
            if (text.isEmpty()) {
                // The top-level texts, as the frame's judgement reads them.
                QJsonObject texts = object;
                // A call can fail under a top-level err_code of 0, and errCodeOk would then accept
                // the object and give no text. Forcing -1 makes it take its failure path; this is
                // done on a copy, so `object` stays as received for the remaining rules.
                texts.insert(QStringLiteral("err_code"), -1);
                errCodeOk(texts, text);
            }
            emit eventRuleDeleted(false, ruleGuids.at(i), text);
        }
    });
}

void ZoltDataService::setEventRuleEnabled(QString ruleGuid, bool enabled, QString autonomyID)
{
    ConfigRequest request;
    request.verb = "PUT";
    request.path = QStringLiteral("/cfg/RuleInfo");
    request.rule = AuthRule::B;
    // The rule is addressed by its GUID; index and item are the same for each call, and the value
    // alone carries the new state, as the number 1 or 0 and not as a JSON boolean.
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("GUID"), ruleGuid},
                                             {QStringLiteral("index"), 0},
                                             {QStringLiteral("item"), 6},
                                             {QStringLiteral("value"), enabled ? 1 : 0}})
                       .toJson(QJsonDocument::Indented);
    request.sendSuffix =
        QStringLiteral(" setEventRuleEnabled guid=%1 enabled=%2").arg(ruleGuid, enabled ? QStringLiteral("1") : QStringLiteral("0"));
    send(this, request, autonomyID, [this, ruleGuid, enabled](QNetworkReply* reply) {
        const Reading r = judged(this, reply, QStringLiteral("RuleInfo setEventRuleEnabled"), "setEventRuleEnabled");
        // `enabled` is the state that was asked for, also when the switch failed, so a receiver
        // must check the success flag before showing it.
        emit eventRuleEnabledChanged(r.ok, ruleGuid, enabled, r.message);
    });
}
