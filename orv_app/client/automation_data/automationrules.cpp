#include "automationrules.h"

#include <cmath>
#include <optional>
#include <tuple>

#include <QDebug>
#include <QJsonArray>
#include <QPointer>
#include <QRegularExpression>

#include "automationdataparams.h"
#include "automationservicewait.h"
#include "dataservice/zoltdataservice.h"
#include "serverobjects/qarduneventrule.h"

namespace automationdata {
namespace {

using OperationResult = QAutomationBridge::OperationResult;

bool refuse(ErrorPayload* error, const QString& code, const QString& message, int status = 400)
{
    if (error)
        *error = {code, message, status};
    return false;
}

QArdunEventRuleModel* ruleModel(ZoltDataService* service)
{
    return service ? qobject_cast<QArdunEventRuleModel*>(service->eventRuleModel()) : nullptr;
}

// A JSON number that is a whole 32-bit value; anything else is 0.
qint64 integralOrZero(const QJsonValue& value)
{
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d || d < -2147483648.0 || d > 4294967295.0)
        return 0;
    return qint64(d);
}

QString textOrEmpty(const QJsonValue& value)
{
    return value.isString() ? value.toString() : QString();
}

// A boolean member, when present; anything else present is refused.
bool readBoolean(const QJsonObject& params, const QString& key, std::optional<bool>* out, ErrorPayload* error)
{
    if (!params.contains(key))
        return true;
    const QJsonValue value = params.value(key);
    if (!value.isBool())
        return refuse(error, QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("%1 must be a boolean").arg(key));
    *out = value.toBool();
    return true;
}

// The request's events as event maps; the first refused type code stops.
bool readEvents(const QJsonArray& events, const QString& refusal, QVariantList* out, ErrorPayload* error)
{
    for (const QJsonValue& v : events) {
        const QJsonObject e = v.toObject();
        const qint64 code = integralOrZero(e.value(QLatin1String("eventTypeCode")));
        if (code != kMotionEventTypeCode)
            return refuse(error, QStringLiteral("INVALID_ARGUMENT"), refusal.contains("%1") ? refusal.arg(code) : refusal);
        out->append(QVariantMap{{QStringLiteral("eventId"), textOrEmpty(e.value(QLatin1String("eventId")))},
                                {QStringLiteral("eventType"), int(kMotionEventTypeCode)},
                                {QStringLiteral("channelId"), textOrEmpty(e.value(QLatin1String("sourceId")))}});
    }
    return true;
}

// An action map for the data service. Its rule update reads the type only
// under actionTypeCode (a map with actionType alone would become an action of
// no type, replacing the real one), its creation under either key: both are
// given. A map made from the current rule has no actionId.
QVariantMap actionMap(int code, const QString& channelId, const std::optional<QString>& actionId = std::nullopt)
{
    QVariantMap map{{QStringLiteral("actionType"), code},
                    {QStringLiteral("actionTypeCode"), code},
                    {QStringLiteral("channelId"), channelId}};
    if (actionId)
        map.insert(QStringLiteral("actionId"), *actionId);
    return map;
}

bool readActions(const QJsonArray& actions, const QString& refusal, QVariantList* out, ErrorPayload* error)
{
    for (const QJsonValue& v : actions) {
        const QJsonObject a = v.toObject();
        const qint64 code = integralOrZero(a.value(QLatin1String("actionTypeCode")));
        if (code != QArdunEventRuleAction::EventRecording && code != QArdunEventRuleAction::AlarmOutput)
            return refuse(error, QStringLiteral("INVALID_ARGUMENT"), refusal.arg(code));
        out->append(actionMap(int(code), textOrEmpty(a.value(QLatin1String("targetId"))),
                              textOrEmpty(a.value(QLatin1String("actionId")))));
    }
    return true;
}

QString triggerWord(bool all)
{
    return all ? QStringLiteral("all") : QStringLiteral("any");
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The rule id of a parameter list, `ruleId` first, then `ruleID`.
QString ruleIdOf(const QAutomationParams& params)
{
    return paramWithAlias(params, QStringLiteral("ruleId"), QStringLiteral("ruleID"));
}

OperationResult missingRuleId()
{
    return failedResult(QStringLiteral("MISSING_PARAMETER"), QStringLiteral("Missing required parameter: ruleId"), 400);
}

// What one writing method needs of the common wait.
struct WriteKind {
    const char* verb;      // "create", ... in the refresh warning
    const char* logged;    // "created", ... in the success line
    const char* code;      // failure code
    const char* fallback;  // failure text when the data service gave none
};

// After a successful write: the model reloaded (a failure only warns), the
// success line, then the answer.
void refreshThenAnswer(ServiceWait* wait, const WriteKind& kind, const QString& requestId, const QString& ruleId,
                       const QString& logTail, const QJsonObject& data)
{
    auto refreshed = std::make_shared<bool>(false);
    const auto done = [wait, kind, requestId, ruleId, logTail, data, refreshed] {
        if (!*refreshed)
            qWarning().noquote() << QStringLiteral("[automation][eventRule] model refresh failed after %1; list may be stale")
                                        .arg(QLatin1String(kind.verb));
        qInfo().noquote() << QStringLiteral("[automation][eventRule] %1 requestId: %2 ruleId: %3%4")
                                 .arg(QLatin1String(kind.logged), quoted(requestId), quoted(ruleId), logTail);
        wait->finish(successData(data));
    };
    QPointer<ZoltDataService> service = wait->service;
    wait->step(
        &ZoltDataService::eventRulesFetched,
        [refreshed, done](bool success, const QString&) {
            *refreshed = success;
            done();
            return true;
        },
        kRuleRefreshWaitMs, done, [service] { service->fetchEventRules(QString()); });
}

// The wait for a write's answer: `taken` decides whether an answer is this
// request's (and fills the reported id), then success refreshes the model and
// failure answers the error.
template <typename Signal, typename Taken>
OperationResult awaitWrite(ServiceWait* wait, Signal signal, const WriteKind& kind,
                           const QString& requestId, Taken taken, std::function<void()> request,
                           std::function<QJsonObject(const QString&)> dataOf, QString logTail = QString())
{
    const auto failure = [wait, kind](const QString& text) {
        wait->fail(QLatin1String(kind.code), text.isEmpty() ? QLatin1String(kind.fallback) : text, 500);
    };
    wait->step(
        signal,
        [wait, kind, requestId, taken, failure, dataOf, logTail](auto... args) {
            QString ruleId;
            bool success = false;
            QString errorText;
            if (!taken(&ruleId, &success, &errorText, args...))
                return false;
            if (success)
                refreshThenAnswer(wait, kind, requestId, ruleId, logTail, dataOf(ruleId));
            else
                failure(errorText);
            return true;
        },
        kRuleAnswerWaitMs, [failure] { failure(QStringLiteral("Operation timed out")); }, std::move(request));
    return wait->result();
}

// The taker of an answer that counts only when it names `ruleId`; the
// answer's last argument is its message.
auto answerNaming(const QString& ruleId)
{
    return [ruleId](QString* id, bool* ok, QString* text, bool success, const QString& ruleGuid, const auto&... rest) {
        if (ruleGuid != ruleId)
            return false;
        *id = ruleId;
        *ok = success;
        *text = std::get<sizeof...(rest) - 1>(std::forward_as_tuple(rest...));
        return true;
    };
}

// The wait of the create under way, if any: one create at a time.
QPointer<ServiceWait>& creating()
{
    static QPointer<ServiceWait> wait;
    return wait;
}

} // namespace

bool isValidGuid(const QString& text)
{
    static const QRegularExpression guid(QRegularExpression::anchoredPattern(
        QStringLiteral("\\{?[0-9a-fA-F]{8}-?[0-9a-fA-F]{4}-?[0-9a-fA-F]{4}-?[0-9a-fA-F]{4}-?[0-9a-fA-F]{12}\\}?")));
    return guid.match(text).hasMatch();
}

QJsonObject ruleToJson(const QArdunEventRule* rule, bool full)
{
    QJsonArray events;
    for (const QArdunEventRuleEvent* e : rule->events())
        events.append(QJsonObject{{QStringLiteral("eventId"), e->eventId()},
                                  {QStringLiteral("eventType"), e->eventType()},
                                  {QStringLiteral("eventTypeCode"), qint64(e->eventTypeCode())},
                                  {QStringLiteral("sourceId"), e->sourceId()},
                                  {QStringLiteral("sourceName"), e->sourceName()}});
    QJsonArray actions;
    for (const QArdunEventRuleAction* a : rule->actions())
        actions.append(QJsonObject{{QStringLiteral("actionId"), a->actionId()},
                                   {QStringLiteral("actionType"), a->actionType()},
                                   {QStringLiteral("actionTypeCode"), a->actionTypeCode()},
                                   {QStringLiteral("targetId"), a->targetId()},
                                   {QStringLiteral("targetName"), a->targetName()}});
    QJsonObject json{{QStringLiteral("ruleId"), rule->ruleId()},
                     {QStringLiteral("name"), rule->name()},
                     {QStringLiteral("description"), rule->description()},
                     {QStringLiteral("enabled"), rule->enabled()},
                     {QStringLiteral("scheduleGuid"), rule->scheduleGuid()},
                     {QStringLiteral("scheduleName"), rule->scheduleName()},
                     {QStringLiteral("triggerCondition"), rule->triggerCondition()},
                     {QStringLiteral("events"), events},
                     {QStringLiteral("actions"), actions}};
    if (full) {
        json.insert(QStringLiteral("simultaneousTime"), rule->simultaneousTime());
        json.insert(QStringLiteral("maskedTime"), rule->maskedTime());
        json.insert(QStringLiteral("actionTime"), rule->actionTime());
    }
    return json;
}

bool ruleDataForCreate(const QJsonObject& params, QVariantMap* ruleData, ErrorPayload* error)
{
    const QString name = textOrEmpty(params.value(QLatin1String("name"))).trimmed();
    if (name.isEmpty())
        return refuse(error, QStringLiteral("MISSING_PARAMETER"), QStringLiteral("Missing required parameter: name"));
    const QJsonValue events = params.value(QLatin1String("events"));
    if (!events.isArray() || events.toArray().isEmpty())
        return refuse(error, QStringLiteral("MISSING_PARAMETER"), QStringLiteral("Missing required parameter: events"));
    const QJsonValue actions = params.value(QLatin1String("actions"));
    if (!actions.isArray() || actions.toArray().isEmpty())
        return refuse(error, QStringLiteral("MISSING_PARAMETER"), QStringLiteral("Missing required parameter: actions"));
    QVariantList eventMaps, actionMaps;
    if (!readEvents(events.toArray(),
                    QStringLiteral("Phase 1 only supports eventTypeCode 536936448 (Motion Detection)"), &eventMaps,
                    error) ||
        !readActions(actions.toArray(), QStringLiteral("Invalid actionTypeCode %1"), &actionMaps, error))
        return false;

    QVariantMap data;
    data.insert(QStringLiteral("name"), name);
    std::optional<bool> enabled;
    if (!readBoolean(params, QStringLiteral("enabled"), &enabled, error))
        return false;
    data.insert(QStringLiteral("enabled"), enabled.value_or(true));
    const QString description = textOrEmpty(params.value(QLatin1String("description"))).trimmed();
    if (!description.isEmpty())
        data.insert(QStringLiteral("description"), description);
    const QString schedule = textOrEmpty(params.value(QLatin1String("scheduleGuid"))).trimmed();
    if (!schedule.isEmpty()) {
        if (!isValidGuid(schedule))
            return refuse(error, QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("scheduleGuid must be a valid GUID"));
        data.insert(QStringLiteral("scheduleGuid"), schedule);
    }
    std::optional<bool> all;
    if (!readBoolean(params, QStringLiteral("triggerByAllEvents"), &all, error))
        return false;
    data.insert(QStringLiteral("triggerCondition"), triggerWord(all.value_or(false)));
    for (const char* key : {"simultaneousTime", "maskedTime", "actionTime"})
        if (params.contains(QLatin1String(key)))
            data.insert(QLatin1String(key), int(integralOrZero(params.value(QLatin1String(key)))));
    data.insert(QStringLiteral("events"), eventMaps);
    data.insert(QStringLiteral("actions"), actionMaps);
    *ruleData = data;
    return true;
}

bool ruleDataForUpdate(const QJsonObject& params, QString* ruleId, QVariantMap* ruleData, ErrorPayload* error)
{
    QString id = textOrEmpty(params.value(QLatin1String("ruleId"))).trimmed();
    if (id.isEmpty())
        id = textOrEmpty(params.value(QLatin1String("ruleID"))).trimmed();
    if (id.isEmpty())
        return refuse(error, QStringLiteral("MISSING_PARAMETER"), QStringLiteral("Missing required parameter: ruleId"));

    QVariantMap data;
    const QString name = textOrEmpty(params.value(QLatin1String("name"))).trimmed();
    if (!name.isEmpty())
        data.insert(QStringLiteral("name"), name);
    std::optional<bool> enabled;
    if (!readBoolean(params, QStringLiteral("enabled"), &enabled, error))
        return false;
    if (enabled)
        data.insert(QStringLiteral("enabled"), *enabled);
    if (params.contains(QLatin1String("description")))
        data.insert(QStringLiteral("description"), textOrEmpty(params.value(QLatin1String("description"))));
    if (params.contains(QLatin1String("scheduleGuid")))
        data.insert(QStringLiteral("scheduleGuid"), textOrEmpty(params.value(QLatin1String("scheduleGuid"))));
    std::optional<bool> all;
    if (!readBoolean(params, QStringLiteral("triggerByAllEvents"), &all, error))
        return false;
    if (all)
        data.insert(QStringLiteral("triggerCondition"), triggerWord(*all));
    if (params.contains(QLatin1String("events"))) {
        QVariantList maps;
        if (!readEvents(params.value(QLatin1String("events")).toArray(),
                        QStringLiteral("Unsupported eventTypeCode %1 in update"), &maps, error))
            return false;
        data.insert(QStringLiteral("events"), maps);
    }
    if (params.contains(QLatin1String("actions"))) {
        QVariantList maps;
        if (!readActions(params.value(QLatin1String("actions")).toArray(),
                         QStringLiteral("Invalid actionTypeCode %1 in update"), &maps, error))
            return false;
        data.insert(QStringLiteral("actions"), maps);
    }
    if (data.isEmpty())
        return refuse(error, QStringLiteral("MISSING_PARAMETER"), QStringLiteral("No update parameters provided"));
    *ruleId = id;
    *ruleData = data;
    return true;
}

void completeFromRule(QVariantMap* ruleData, const QArdunEventRule* rule)
{
    const auto keep = [ruleData](const char* key, const QVariant& value) {
        if (!ruleData->contains(QLatin1String(key)))
            ruleData->insert(QLatin1String(key), value);
    };
    keep("name", rule->name());
    keep("description", rule->description());
    keep("enabled", rule->enabled());
    keep("triggerCondition", rule->triggerCondition());
    // The timing values are not offered by an update: always the rule's.
    ruleData->insert(QStringLiteral("simultaneousTime"), rule->simultaneousTime());
    ruleData->insert(QStringLiteral("maskedTime"), rule->maskedTime());
    ruleData->insert(QStringLiteral("actionTime"), rule->actionTime());
    keep("scheduleGuid", rule->scheduleGuid());
    if (!ruleData->contains(QLatin1String("events"))) {
        QVariantList events;
        for (const QArdunEventRuleEvent* e : rule->events())
            events.append(QVariantMap{{QStringLiteral("eventType"), e->eventTypeCode()},
                                      {QStringLiteral("channelId"), e->sourceId()}});
        ruleData->insert(QStringLiteral("events"), events);
    }
    if (!ruleData->contains(QLatin1String("actions"))) {
        QVariantList actions;
        for (const QArdunEventRuleAction* a : rule->actions())
            actions.append(actionMap(a->actionTypeCode(), a->targetId()));
        ruleData->insert(QStringLiteral("actions"), actions);
    }
}

OperationResult listEventRules(ZoltDataService* service, const QString&, const QAutomationParams&)
{
    QArdunEventRuleModel* model = ruleModel(service);
    if (!model)
        return serviceMissing();
    QJsonArray rules;
    for (int row = 0; row < model->rowCount(); ++row)
        if (const QArdunEventRule* rule = model->getRuleAt(row))
            rules.append(ruleToJson(rule, false));
    OperationResult r;
    r.result = successData({{QStringLiteral("rules"), rules}, {QStringLiteral("count"), rules.size()}});
    return r;
}

OperationResult getEventRule(ZoltDataService* service, const QString&, const QAutomationParams& params)
{
    const QString ruleId = ruleIdOf(params);
    if (ruleId.isEmpty())
        return missingRuleId();
    QArdunEventRuleModel* model = ruleModel(service);
    if (!model)
        return serviceMissing();
    const QArdunEventRule* rule = model->getRuleById(ruleId);
    if (!rule)
        return failedResult(QStringLiteral("NOT_FOUND"), QStringLiteral("Event rule not found: ") + ruleId, 404);
    OperationResult r;
    r.result = successData({{QStringLiteral("rule"), ruleToJson(rule, true)}});
    return r;
}

OperationResult createEventRule(ZoltDataService* service, const QString& requestId, const QJsonObject& params)
{
    QVariantMap ruleData;
    ErrorPayload error;
    if (!ruleDataForCreate(params, &ruleData, &error)) {
        OperationResult r;
        r.error = error;
        return r;
    }
    if (!service)
        return serviceMissing();
    if (creating() && !creating()->pending->isResolved())
        return failedResult(QStringLiteral("CREATE_IN_PROGRESS"),
                      QStringLiteral("Another eventRule.create is still waiting for its answer; retry once it has "
                                     "answered"),
                      409);
    auto* wait = new ServiceWait(service);
    creating() = wait;
    QPointer<ZoltDataService> guard(service);
    return awaitWrite(
        wait, &ZoltDataService::eventRuleCreated, WriteKind{"create", "created", "CREATE_FAILED",
                                                                    "Failed to create event rule"},
        requestId,
        [](QString* id, bool* ok, QString* text, bool success, const QString& ruleGuid, const QString& message) {
            *id = ruleGuid;
            *ok = success;
            *text = message;
            return true;
        },
        [guard, ruleData] { guard->createEventRule(ruleData, QString()); },
        [](const QString& id) { return QJsonObject{{QStringLiteral("ruleId"), id}}; });
}

OperationResult updateEventRule(ZoltDataService* service, const QString& requestId, const QJsonObject& params)
{
    QString ruleId;
    QVariantMap ruleData;
    ErrorPayload error;
    if (!ruleDataForUpdate(params, &ruleId, &ruleData, &error)) {
        OperationResult r;
        r.error = error;
        return r;
    }
    QArdunEventRuleModel* model = ruleModel(service);
    if (!model)
        return serviceMissing();
    const QArdunEventRule* rule = model->getRuleById(ruleId);
    if (!rule)
        return failedResult(QStringLiteral("NOT_FOUND"), QStringLiteral("Rule not found in model: %1").arg(ruleId), 404);
    completeFromRule(&ruleData, rule);
    auto* wait = new ServiceWait(service);
    QPointer<ZoltDataService> guard(service);
    return awaitWrite(
        wait, &ZoltDataService::eventRuleUpdated,
        WriteKind{"update", "updated", "UPDATE_FAILED", "Failed to update event rule"}, requestId,
        answerNaming(ruleId),
        [guard, ruleId, ruleData] { guard->updateEventRule(ruleId, ruleData, QString()); },
        [](const QString& id) { return QJsonObject{{QStringLiteral("ruleId"), id}}; });
}

OperationResult deleteEventRule(ZoltDataService* service, const QString& requestId, const QAutomationParams& params)
{
    const QString ruleId = ruleIdOf(params);
    if (ruleId.isEmpty())
        return missingRuleId();
    if (!service)
        return serviceMissing();
    auto* wait = new ServiceWait(service);
    QPointer<ZoltDataService> guard(service);
    return awaitWrite(
        wait, &ZoltDataService::eventRuleDeleted,
        WriteKind{"delete", "deleted", "DELETE_FAILED", "Failed to delete event rule"}, requestId,
        answerNaming(ruleId),
        [guard, ruleId] { guard->deleteEventRule(ruleId, QString()); },
        [](const QString& id) { return QJsonObject{{QStringLiteral("ruleId"), id}}; });
}

OperationResult setEventRuleEnabled(ZoltDataService* service, const QString& requestId, const QAutomationParams& params)
{
    const QString ruleId = ruleIdOf(params);
    if (ruleId.isEmpty())
        return missingRuleId();
    const QString text = params.value(QStringLiteral("enabled")).trimmed();
    if (text.isEmpty())
        return failedResult(QStringLiteral("MISSING_PARAMETER"), QStringLiteral("Missing required parameter: enabled"), 400);
    const bool enabled = text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1");
    if (!service)
        return serviceMissing();
    auto* wait = new ServiceWait(service);
    QPointer<ZoltDataService> guard(service);
    const QString state = enabled ? QStringLiteral("true") : QStringLiteral("false");
    return awaitWrite(
        wait, &ZoltDataService::eventRuleEnabledChanged,
        WriteKind{"setEnabled", "enable toggled", "SET_ENABLED_FAILED", "Failed to set event rule enabled state"},
        requestId,
        answerNaming(ruleId),
        [guard, ruleId, enabled] { guard->setEventRuleEnabled(ruleId, enabled, QString()); },
        [enabled](const QString& id) {
            return QJsonObject{{QStringLiteral("ruleId"), id}, {QStringLiteral("enabled"), enabled}};
        },
        QStringLiteral(" enabled: ") + state);
}

} // namespace automationdata
