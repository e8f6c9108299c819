/*
 * Lists people-counting tasks and fetches their counts by posting AI commands, wrapped in a JSON
 * envelope, to kCommandPath. listHumanCountingTasks asks the usable services at once and merges
 * their replies when the last one is in; searchHumanCount first asks for the tasks, picks one
 * counter and then asks for its counts. Both check the service and most parameters before sending,
 * return a pending reply at once and resolve it from the HTTP callbacks. The functions between
 * them turn replies into counters, command paths and result buckets without any network access.
 * humanCountingFunction decides which service types take part, for both operations.
 */
#include "automationhumancount.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include "automationdataparams.h"
#include "automationhttp.h"
#include "dataservice/zoltdataservice.h"

namespace automationdata {
namespace {

using OperationResult = QAutomationBridge::OperationResult;

// The one path the HTTP requests go to; the command proper travels in the envelope's "cmd".
const QString kCommandPath = QStringLiteral("/open_ai/orv_ai_cgi/iva/cmd");
// A value for "cmd", not a URL path, which is why it carries its own query string.
const QString kTasksCommand = QStringLiteral("/v2/tasks?from=non_mobile");

QAutomationServer::ErrorPayload invalid(const QString& message)
{
    return {QStringLiteral("INVALID_PARAMS"), message, 400};
}

// For refusals known before anything is sent. Once a pending reply has been returned, errors are
// resolved into it instead.
OperationResult failed(const ErrorPayload& error)
{
    OperationResult r;
    r.error = error;
    return r;
}

// Answered when no service has a counting type. A service that is there but has no counters gives
// NO_AI_SUBJECT instead.
OperationResult humanNotSupported()
{
    return failed({QStringLiteral("HUMAN_NOT_SUPPORTED"),
                   QStringLiteral("Human counting is not available on this server. Install and enable the ORV Human "
                                  "app (people-counting AI service) to use this feature."),
                   400});
}

// The "GET" is the method of the wrapped command; the HTTP request that carries the envelope is a
// POST.
QJsonObject aiCommandEnvelope(const QString& cmd, const QString& subject)
{
    return {{QStringLiteral("cmd"), cmd},
            {QStringLiteral("subject_name"), subject},
            {QStringLiteral("method"), QStringLiteral("GET")},
            {QStringLiteral("body"), QJsonObject()}};
}

// What one search.humanCount call sends its two commands with.
struct HumanCountCall {
    // Also the context of the requests: once it is destroyed their callbacks no longer run, so the
    // raw pointer is valid inside them.
    ZoltDataService* service = nullptr;
    QUrl url;
    QString subject;
    QString channel;
    // Replaced by the request's own time-out in searchHumanCount.
    int budgetMs = kMaxTimeoutMs;
    QElapsedTimer clock; // both commands share the call's budget
};

using HumanCountReplied = std::function<void(const HttpJsonResult&)>;

// One AI command of search.humanCount, logged under the request's channel,
// bounded by what is left of the call's budget. A failure is answered as
// AI_SERVICE_ERROR with the request's message.
void sendHumanCountCommand(const std::shared_ptr<HumanCountCall>& call, const QString& cmd, HumanCountReplied done)
{
    const QJsonObject envelope = aiCommandEnvelope(cmd, call->subject);
    // Built from path and command, so the log entry holds no URL and thus no credentials.
    const QString what = kCommandPath + QLatin1Char(' ') + cmd;
    call->service->writeNetworkLogByChannelID(call->channel, networkLogSend(what, envelope));
    // With a budget of 10000 ms and 4000 ms spent on the tasks command, the counts command gets
    // 6000 ms. A used-up budget gives 1 ms, so the command still runs and fails in the usual way.
    const int left = int(qMax<qint64>(1, call->budgetMs - call->clock.elapsed()));
    runHttpJsonRequest(call->service->restAccessManager(), HttpPost, call->url, envelope, left, call->service,
                       [call, what, done = std::move(done)](const HttpJsonResult& reply) {
                           if (!reply.ok) {
                               call->service->writeNetworkLogByChannelID(call->channel,
                                                                         networkLogFailure(what, reply.message));
                               // The server's own status is replaced: a 404 from the server
                               // reaches the caller as AI_SERVICE_ERROR with 502, and the original
                               // status survives in the message text.
                               HttpJsonResult refused = reply;
                               refused.code = QStringLiteral("AI_SERVICE_ERROR");
                               refused.message = QStringLiteral("Human-count request failed: ") + reply.message;
                               refused.httpStatus = 502;
                               done(refused);
                               return;
                           }
                           call->service->writeNetworkLogByChannelID(call->channel, networkLogReceived(what, reply.json));
                           done(reply);
                       });
}

} // namespace

// Maps a service type to the "function" value its tasks carry in a tasks reply. Two service types
// share "CrossLine"; the area types keep their name. An empty result means the type does not count
// people, and callers use that as their filter. The match is case-sensitive.
QString humanCountingFunction(const QString& serviceType)
{
    if (serviceType == QLatin1String("CrossLineCounting") || serviceType == QLatin1String("PeopleCounting"))
        return QStringLiteral("CrossLine");
    if (serviceType == QLatin1String("AreaDensity") || serviceType == QLatin1String("AreaStay"))
        return serviceType;
    return QString();
}

// Extracts the counters that fit the service type and sit on a known channel. Missing or wrongly
// typed members turn into empty values and are skipped rather than reported. A CrossLine task
// whose zones hold the setting ids "a", "a" and "b" gives two counters, "a" and "b".
QList<HumanCounterTask> humanCounterTasks(const QJsonObject& reply, const QString& serviceType,
                                          const std::function<bool(const QString&)>& knownChannel)
{
    QList<HumanCounterTask> out;
    const QString function = humanCountingFunction(serviceType);
    if (function.isEmpty())
        return out;
    // Spans the whole reply, so a setting listed under several zones or tasks is taken once, with
    // the name and channel of its first appearance.
    QSet<QString> lineSettings;
    for (const QJsonValue& value : reply.value(QLatin1String("tasks")).toArray()) {
        const QJsonObject task = value.toObject();
        if (task.value(QLatin1String("function")).toString() != function)
            continue;
        const QString channel = task.value(QLatin1String("source")).toObject().value(QLatin1String("channel_id")).toString();
        // Without a checker no channel counts as known, and the list stays empty.
        if (!knownChannel || !knownChannel(channel))
            continue;
        // A line-crossing task can hold several counters, one for each setting in its zones; the
        // task's own id is not used.
        if (function == QLatin1String("CrossLine")) {
            for (const QJsonValue& zone : task.value(QLatin1String("zones")).toArray())
                for (const QJsonValue& s : zone.toObject().value(QLatin1String("rtt_settings")).toArray()) {
                    const QJsonObject setting = s.toObject();
                    const QString id = setting.value(QLatin1String("setting_id")).toString();
                    if (id.isEmpty() || lineSettings.contains(id))
                        continue;
                    lineSettings.insert(id);
                    out.append({id, setting.value(QLatin1String("name")).toString(), function, channel});
                }
            continue;
        }
        // For the area functions the task itself is the counter, and its task id takes the place
        // of the setting id.
        const QString id = task.value(QLatin1String("task_id")).toString();
        if (!id.isEmpty())
            out.append({id, task.value(QLatin1String("name")).toString(), function, channel});
    }
    return out;
}

// The type is lower-cased here, in the command path and in the search result, so "CrossLine" reads
// "crossline" in all of them.
QJsonObject humanCounterToJson(const HumanCounterTask& counter)
{
    return {{QStringLiteral("settingID"), counter.settingID},
            {QStringLiteral("type"), counter.type.toLower()},
            {QStringLiteral("name"), counter.name},
            {QStringLiteral("channelId"), counter.channelId}};
}

QJsonArray parseHumanCounterTasks(const QJsonObject& reply, const QString& serviceType, const ZoltDataService* service)
{
    // Without a service no channel is known, so the result is an empty array.
    const auto known = [service](const QString& id) { return service && service->channelTable().value(id) != nullptr; };
    QJsonArray out;
    for (const HumanCounterTask& counter : humanCounterTasks(reply, serviceType, known))
        out.append(humanCounterToJson(counter));
    return out;
}

// Put into error messages so the caller can repeat the request with a valid choice, for example
// "{settingID=7, type=crossline, name=Door}".
QString describeAvailableCounters(const QList<HumanCounterTask>& counters)
{
    QStringList parts;
    for (const HumanCounterTask& c : counters)
        parts.append(QStringLiteral("{settingID=%1, type=%2, name=%3}").arg(c.settingID, c.type.toLower(), c.name));
    return parts.join(QStringLiteral(", "));
}

// Picks one counter by id, else by name, else the only one there is. An id that matches nothing is
// an error even when a name is given too; there is no fallback from one to the other. `error` must
// not be null, since it is written without a check.
std::optional<HumanCounterTask> chooseHumanCounter(const QList<HumanCounterTask>& counters, const QString& settingID,
                                                   const QString& taskName, QAutomationServer::ErrorPayload* error)
{
    const QString id = settingID.trimmed();
    const QString name = taskName.trimmed();
    if (!id.isEmpty()) {
        // Ids must match exactly, while names below are compared without regard to case; of
        // several counters with the same name the first is taken.
        for (const HumanCounterTask& c : counters)
            if (c.settingID == id)
                return c;
        *error = invalid(QStringLiteral("No counter matches settingID; available: ") + describeAvailableCounters(counters));
        return std::nullopt;
    }
    if (!name.isEmpty()) {
        for (const HumanCounterTask& c : counters)
            if (c.name.compare(name, Qt::CaseInsensitive) == 0)
                return c;
        *error = invalid(QStringLiteral("No counter matches taskName; available: ") + describeAvailableCounters(counters));
        return std::nullopt;
    }
    // With no choice given, a single counter is unambiguous. An empty list would end in the error
    // below, so searchHumanCount answers that case before calling.
    if (counters.size() == 1)
        return counters.first();
    *error = {QStringLiteral("AMBIGUOUS_COUNTER"),
              QStringLiteral("Multiple counters available; specify settingID or taskName. Available: ") +
                  describeAvailableCounters(counters),
              400};
    return std::nullopt;
}

// Returns the normalised interval, or an empty string with `error` set. Blank input gives "day",
// so an empty result can only mean a refusal. " Week " becomes "week".
QString humanCountInterval(const QString& value, QAutomationServer::ErrorPayload* error)
{
    static const QStringList kIntervals{"hour", "day", "week", "month", "quarter", "year"};
    const QString interval = value.trimmed().toLower();
    if (interval.isEmpty())
        return QStringLiteral("day");
    if (kIntervals.contains(interval))
        return interval;
    *error = invalid(QStringLiteral("interval must be one of hour/day/week/month/quarter/year"));
    return QString();
}

// Builds the "cmd" for a counter's report. The range is given in whole days, without time of day,
// and the numbers are not padded: the fifth of March gives start_month=3 and start_day=5. A
// crossline counter with id 7 starts the path with "/v2/reports/crossline/7/counts".
QString humanCountPath(const HumanCounterTask& counter, const QString& interval, QDate start, QDate end)
{
    const QString query = QStringLiteral("scale=%1&start_year=%2&start_month=%3&start_day=%4&end_year=%5&end_month=%6&"
                                         "end_day=%7")
                              .arg(interval)
                              .arg(start.year())
                              .arg(start.month())
                              .arg(start.day())
                              .arg(end.year())
                              .arg(end.month())
                              .arg(end.day());
    return QStringLiteral("/v2/reports/%1/%2/counts?from=non_mobile&%3")
        .arg(counter.type.toLower(), counter.settingID, query);
}

// Brings the differently named totals of the counter types under one key, "totalObject".
// `counterType` must already be lower-cased: "CrossLine" would miss its branch and end in the last
// one.
QJsonArray humanCountBuckets(const QJsonObject& reply, const QString& counterType)
{
    QJsonArray out;
    // Copies a value under a new key with its JSON type unchanged. A key the item lacks stays out,
    // so a missing number is not mistaken for a count of 0.
    const auto copy = [](const QJsonObject& from, const char* key, QJsonObject* to, const char* as) {
        const auto it = from.constFind(QLatin1String(key));
        if (it != from.constEnd())
            to->insert(QLatin1String(as), it.value());
    };
    // Each item gives one bucket, even an empty one, so the order and the number of buckets match
    // the reply.
    for (const QJsonValue& value : reply.value(QLatin1String("items")).toArray()) {
        const QJsonObject item = value.toObject();
        QJsonObject bucket;
        copy(item, "date_time", &bucket, "timestamp");
        if (counterType == QLatin1String("crossline")) {
            copy(item, "inbound", &bucket, "inbound");
            copy(item, "outbound", &bucket, "outbound");
            copy(item, "summary", &bucket, "totalObject");
        } else if (counterType == QLatin1String("areastay")) {
            copy(item, "total_object", &bucket, "totalObject");
        } else {
            // The case left for area density, whose total is called "count".
            copy(item, "count", &bucket, "totalObject");
        }
        out.append(bucket);
    }
    return out;
}

// Looks at the types only. A counting service without subject or channel still makes this true;
// the callers deal with such gaps later, under other error codes.
bool hasHumanCountingService(const QVariantList& services)
{
    for (const QVariant& v : services)
        if (!humanCountingFunction(v.toMap().value(QStringLiteral("type")).toString()).isEmpty())
            return true;
    return false;
}

// Gives "name (hardware@address)" from the service's nested "data" map; members that are missing
// leave their place empty.
QString humanServiceProvider(const QVariantMap& service)
{
    const QVariantMap data = service.value(QStringLiteral("data")).toMap();
    return QStringLiteral("%1 (%2@%3)")
        .arg(data.value(QStringLiteral("app_display_name")).toString(),
             data.value(QStringLiteral("hardware_info")).toString(), data.value(QStringLiteral("address")).toString());
}

// Returns whether there was a panel to tell, which searchHumanCount uses to decide if the subject
// counts as synchronised. It does not report what the invoked method did.
bool mirrorHumanCounter(QObject* frame, const QString& channelId, const QString& subject, const QString& settingID)
{
    // A null frame, or one without the property, leaves `panel` null.
    QObject* panel = frame ? frame->property("rightPanel").value<QObject*>() : nullptr;
    if (!panel)
        return false;
    // The method is looked up by name and argument types at run time, so its parameters must be
    // declared as QVariant for the call to reach it.
    QMetaObject::invokeMethod(panel, "selectHumanCounterByAutomation", Qt::AutoConnection, Q_ARG(QVariant, channelId),
                              Q_ARG(QVariant, subject), Q_ARG(QVariant, settingID));
    return true;
}

// Sends one tasks command per usable service and returns before any has answered. Each callback
// fills its own slot in Gathered, and the one that brings `waiting` to zero builds the result.
OperationResult listHumanCountingTasks(ZoltDataService* service, const QString& requestId, const QAutomationParams& params)
{
    if (!service)
        return failed({QStringLiteral("NOT_READY"), QStringLiteral("Data service is not available"), 503});
    ErrorPayload error;
    // A bad value is signalled by a non-empty error code, not by the number returned.
    const int timeoutMs = timeoutParam(params, &error);
    if (!error.code.isEmpty())
        return failed(error);
    const QVariantList services = service->getHumanServices();
    if (!hasHumanCountingService(services))
        return humanNotSupported();

    // Plain copies of what the callbacks need, since they run after the service list here is gone.
    struct Asked {
        QString subject, channel, type, provider;
    };
    QList<Asked> asked;
    for (const QVariant& v : services) {
        const QVariantMap record = v.toMap();
        const QString type = record.value(QStringLiteral("type")).toString();
        const QString subject = record.value(QStringLiteral("subj_name")).toString();
        const QString channel = record.value(QStringLiteral("channel_guid")).toString();
        // The subject goes into the envelope and the channel selects the URL, so a record without
        // either cannot be asked.
        if (humanCountingFunction(type).isEmpty() || subject.isEmpty() || channel.isEmpty())
            continue;
        asked.append({subject, channel, type, humanServiceProvider(record)});
    }
    // Used for two cases: no record can be asked, and all services answered but none had a
    // counter.
    const ErrorPayload noCounters{QStringLiteral("NO_AI_SUBJECT"),
                                  QStringLiteral("Human counting is installed but no counter tasks are configured on "
                                                 "accessible cameras. Configure a counting task in ORV Human."),
                                  400};
    if (asked.isEmpty())
        return failed(noCounters);

    // Every service is asked at once: a few services that never answer cost
    // one time-out, not one each.
    struct Gathered {
        // One slot per asked service, in the order of the service list, so the result does not
        // depend on which reply comes first.
        QList<QJsonObject> entries; // empty: no entry for that service
        // Requests not yet answered. Set to the full number before the first is sent, so it
        // reaches zero only with the last reply.
        int waiting = 0;
        // Set by a single failure; it adds the warning and rules out the answer that no tasks
        // exist.
        bool anyFailed = false;
    };
    auto gathered = std::make_shared<Gathered>();
    gathered->entries.resize(asked.size());
    gathered->waiting = int(asked.size());
    auto pending = std::make_shared<QAutomationPendingReply>();
    const QString what = QStringLiteral("search.humanTasks ") + kCommandPath + QStringLiteral(" /v2/tasks");
    // Runs once, from the last callback, and resolves the pending reply in either of its branches.
    const auto finish = [gathered, pending, requestId, noCounters] {
        QJsonArray entries;
        for (const QJsonObject& entry : std::as_const(gathered->entries))
            if (!entry.isEmpty())
                entries.append(entry);
        // An empty list proves that no counters exist only if every service answered. After a
        // failure the caller gets an empty result with the warning instead.
        if (entries.isEmpty() && !gathered->anyFailed) {
            pending->resolve(noCounters.toJson());
            return;
        }
        QJsonObject result = resultEnvelope(requestId, QStringLiteral("search.humanTasks"));
        result.insert(QStringLiteral("services"), entries);
        // Counts services, not tasks: of three services, one with two tasks, one with none and one
        // that failed, the total is 1 and the warning is added.
        result.insert(QStringLiteral("total"), entries.size());
        if (gathered->anyFailed)
            result.insert(QStringLiteral("warning"),
                          QStringLiteral("One or more AI services could not be reached; results may be incomplete."));
        pending->resolve(result);
    };
    for (qsizetype i = 0; i < asked.size(); ++i) {
        // Copied because the callback captures it and outlives `asked`.
        const Asked a = asked[i];
        const QJsonObject envelope = aiCommandEnvelope(kTasksCommand, a.subject);
        service->writeNetworkLogByChannelID(a.channel, networkLogSend(what, envelope));
        const QUrl url(service->formatUrlWithChannelID(a.channel, kCommandPath, QString()));
        // The answer arrives through the event loop, never inside this call, so the loop has sent
        // all its requests before the first callback runs.
        runHttpJsonRequest(service->restAccessManager(), HttpPost, url, envelope, timeoutMs, service,
                           [service, gathered, finish, a, i, what, requestId](const HttpJsonResult& reply) {
                               if (!reply.ok) {
                                   service->writeNetworkLogByChannelID(a.channel, networkLogFailure(what, reply.message));
                                   qWarning().noquote() << "[automation][search.humanTasks] requestId:" << requestId
                                                        << "subject:" << a.subject << reply.message;
                                   gathered->anyFailed = true;
                               } else {
                                   service->writeNetworkLogByChannelID(a.channel, networkLogReceived(what, reply.json));
                                   // Tasks on channels missing from the channel table are dropped.
                                   // If none is left, the slot stays empty and `finish` skips it.
                                   const QJsonArray tasks = parseHumanCounterTasks(reply.json, a.type, service);
                                   if (!tasks.isEmpty())
                                       gathered->entries[i] = QJsonObject{{QStringLiteral("subject"), a.subject},
                                                                          {QStringLiteral("channelId"), a.channel},
                                                                          {QStringLiteral("provider"), a.provider},
                                                                          {QStringLiteral("type"), a.type},
                                                                          {QStringLiteral("tasks"), tasks}};
                               }
                               // Must be reached after success and failure alike: a callback that
                               // returned earlier would leave the pending reply unresolved for
                               // good.
                               if (--gathered->waiting == 0)
                                   finish();
                           });
    }
    OperationResult r;
    r.pending = pending;
    return r;
}

// Checks the request, then chains two commands: the tasks reply yields the counter, and the
// counter yields the path of the counts command. `lastSyncedSubject` is shared between calls and
// changes only after mirrorHumanCounter found a panel, so without a panel a later successful call
// tries again.
OperationResult searchHumanCount(ZoltDataService* service, const std::shared_ptr<QString>& lastSyncedSubject,
                                 const QString& requestId, const QAutomationParams& params)
{
    if (!service)
        return failed({QStringLiteral("NOT_READY"), QStringLiteral("Data service is not available"), 503});
    const QVariantList services = service->getHumanServices();
    if (!hasHumanCountingService(services))
        return humanNotSupported();
    const QString subject = params.value(QStringLiteral("subject")).trimmed();
    if (subject.isEmpty())
        return failed(invalid(QStringLiteral("search.humanCount requires subject (from search.humanTasks)")));
    const QString channel = paramWithAlias(params, QStringLiteral("channelID"), QStringLiteral("channelId"));
    if (channel.isEmpty())
        return failed(invalid(QStringLiteral("search.humanCount requires channelId (from search.humanTasks)")));
    // Tested apart from the parsing below, so that a missing time gets a message naming both
    // parameters.
    if (!params.contains(QStringLiteral("startTime")) || !params.contains(QStringLiteral("endTime")))
        return failed(invalid(QStringLiteral("search.humanCount requires startTime and endTime (epoch ms)")));
    ErrorPayload error;
    QDateTime start, end;
    // Stops at the first refusal, so `error` describes one problem and the order check sees two
    // parsed times.
    if (!requireTimestampParam(params, QStringLiteral("startTime"), &start, &error) ||
        !requireTimestampParam(params, QStringLiteral("endTime"), &end, &error) ||
        !requireStartBeforeEnd(start, end, &error))
        return failed(error);
    const int timeoutMs = timeoutParam(params, &error);
    if (!error.code.isEmpty())
        return failed(error);

    // Held by both commands' callbacks, which keeps the URL, subject and clock alive until the
    // second answer.
    auto call = std::make_shared<HumanCountCall>();
    call->service = service;
    call->url = QUrl(service->formatUrlWithChannelID(channel, kCommandPath, QString()));
    call->subject = subject;
    call->channel = channel;
    call->budgetMs = timeoutMs;
    // Started before the first command, so the wait for the tasks reply is charged to the shared
    // budget.
    call->clock.start();
    // Stays empty for a subject that no service has. humanCounterTasks then finds nothing, and the
    // caller gets NO_AI_SUBJECT after the first command.
    QString serviceType;
    for (const QVariant& v : services) {
        const QVariantMap record = v.toMap();
        if (record.value(QStringLiteral("subj_name")).toString() == subject) {
            serviceType = record.value(QStringLiteral("type")).toString();
            break;
        }
    }
    const QString settingID = params.value(QStringLiteral("settingID"));
    const QString taskName = params.value(QStringLiteral("taskName"));
    const QString intervalText = params.value(QStringLiteral("interval"));
    // The exact times are only echoed in the result; the counts command uses the days below.
    const qint64 startMs = start.toMSecsSinceEpoch();
    const qint64 endMs = end.toMSecsSinceEpoch();
    // Days are taken in the client's local time zone. A range from 23:30 to 00:30 therefore asks
    // for both calendar days.
    const QDate startDay = start.toLocalTime().date();
    const QDate endDay = end.toLocalTime().date();

    auto pending = std::make_shared<QAutomationPendingReply>();
    // Captures by value, because the callback runs after this function returned; the shared
    // pointers keep `call` and `pending` alive.
    sendHumanCountCommand(call, kTasksCommand, [=](const HttpJsonResult& tasksReply) {
        // Code, message and status were already rewritten by sendHumanCountCommand, so the error
        // is passed on as it is.
        if (!tasksReply.ok) {
            pending->resolve(tasksReply.error().toJson());
            return;
        }
        const auto known = [service](const QString& id) { return service->channelTable().value(id) != nullptr; };
        const QList<HumanCounterTask> counters = humanCounterTasks(tasksReply.json, serviceType, known);
        if (counters.isEmpty()) {
            pending->resolve(ErrorPayload{QStringLiteral("NO_AI_SUBJECT"),
                                          QStringLiteral("No counter task configured for this subject"), 400}
                                 .toJson());
            return;
        }
        // Filled by whichever of the next two checks refuses. Both run only now, so a bad interval
        // is reported after the tasks command has succeeded.
        ErrorPayload refused;
        const std::optional<HumanCounterTask> counter = chooseHumanCounter(counters, settingID, taskName, &refused);
        if (!counter) {
            pending->resolve(refused.toJson());
            return;
        }
        const QString interval = humanCountInterval(intervalText, &refused);
        if (interval.isEmpty()) {
            pending->resolve(refused.toJson());
            return;
        }
        // Copied out of the optional so that the second callback can keep it.
        const HumanCounterTask chosen = *counter;
        // Nested because the path needs the chosen counter. It runs on what is left of the budget
        // and resolves the same pending reply.
        sendHumanCountCommand(call, humanCountPath(chosen, interval, startDay, endDay), [=](const HttpJsonResult& counts) {
            if (!counts.ok) {
                pending->resolve(counts.error().toJson());
                return;
            }
            // humanCountBuckets compares against the lower-case form.
            const QString type = chosen.type.toLower();
            const QJsonArray items = humanCountBuckets(counts.json, type);
            // The panel follows the agent's subject, once per subject.
            if (lastSyncedSubject && subject != *lastSyncedSubject &&
                mirrorHumanCounter(QAutomationBridge::requireMainFrame(nullptr), channel, subject, chosen.settingID))
                *lastSyncedSubject = subject;
            QJsonObject result = resultEnvelope(requestId, QStringLiteral("search.humanCount"));
            // The channel is the one from the request; id and name come from the tasks reply.
            result.insert(QStringLiteral("counter"), QJsonObject{{QStringLiteral("settingID"), chosen.settingID},
                                                                 {QStringLiteral("type"), type},
                                                                 {QStringLiteral("name"), chosen.name},
                                                                 {QStringLiteral("channelId"), channel}});
            result.insert(QStringLiteral("items"), items);
            result.insert(QStringLiteral("total"), items.size());
            // Tells the caller what was really used: "day" when no interval was given, and the id
            // of the counter even when it was chosen by name.
            result.insert(QStringLiteral("appliedQuery"), QJsonObject{{QStringLiteral("subject"), subject},
                                                                      {QStringLiteral("settingID"), chosen.settingID},
                                                                      {QStringLiteral("type"), type},
                                                                      {QStringLiteral("startTime"), startMs},
                                                                      {QStringLiteral("endTime"), endMs},
                                                                      {QStringLiteral("interval"), interval}});
            pending->resolve(result);
        });
    });
    // Returned before either command has been answered.
    OperationResult r;
    r.pending = pending;
    return r;
}

} // namespace automationdata
