#pragma once
// search.humanTasks and search.humanCount: the people-counting services of
// the signed-in servers with their counters, and one counter's counts in
// buckets of a scale, with the tables they are made of (a service type's
// counting function, the counters of an AI app's tasks reply, the counter a
// request names, the counts query and its buckets). The requests to the AI
// command endpoint run asynchronously (every service's at once for the
// task list); the operations answer a pending result that resolves on the
// GUI thread, each within the request's time-out.

#include <functional>
#include <memory>
#include <optional>

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <QVariantList>

#include "automation/qautomationbridge.h"
#include "automation/qautomationserver.h"

class QObject;
class ZoltDataService;

namespace automationdata {

// "CrossLineCounting" and "PeopleCounting" count lines ("CrossLine"),
// "AreaDensity" and "AreaStay" count areas; any other type (exact, case
// sensitive) is no counting service: empty.
QString humanCountingFunction(const QString& serviceType);

// One counter of a tasks reply.
struct HumanCounterTask {
    QString settingID;
    QString name;
    QString type; // the counting function, as the tasks name it
    QString channelId;
};

// The counters of a tasks reply for a service of `serviceType`: the tasks
// of its counting function on channels `knownChannel` accepts, in order; a
// line task gives one counter per line setting (the first of a setting id
// wins, empty ids skipped), an area task one by its task id (repeats kept).
QList<HumanCounterTask> humanCounterTasks(const QJsonObject& reply, const QString& serviceType,
                                          const std::function<bool(const QString&)>& knownChannel);
// The same as task entries (settingID, type in lower case, name, channelId),
// the channels those of the data service's channel table.
QJsonArray parseHumanCounterTasks(const QJsonObject& reply, const QString& serviceType, const ZoltDataService* service);
QJsonObject humanCounterToJson(const HumanCounterTask& counter);

// "{settingID=%1, type=%2, name=%3}" per counter (type in lower case),
// joined with ", ".
QString describeAvailableCounters(const QList<HumanCounterTask>& counters);

// The counter a request names: settingID exactly, else taskName ignoring
// case, else the only one. Fills the error (INVALID_PARAMS or
// AMBIGUOUS_COUNTER, 400) when none is chosen.
std::optional<HumanCounterTask> chooseHumanCounter(const QList<HumanCounterTask>& counters, const QString& settingID,
                                                   const QString& taskName, QAutomationServer::ErrorPayload* error);

// The applied interval: trimmed, lower case, "day" when empty; empty with
// INVALID_PARAMS for a value outside hour/day/week/month/quarter/year.
QString humanCountInterval(const QString& value, QAutomationServer::ErrorPayload* error);

// The reports path of a counter's counts between two local dates (the
// times of day are not sent), numbers without padding.
QString humanCountPath(const HumanCounterTask& counter, const QString& interval, QDate start, QDate end);

// The buckets of a counts reply's items, in its order, by the counter's
// type in lower case: crossline inbound/outbound/totalObject (summary),
// areastay totalObject (total_object), others totalObject (count); a key
// the item lacks is left out.
QJsonArray humanCountBuckets(const QJsonObject& reply, const QString& counterType);

// Whether a service list holds a counting service (a type with a counting
// function).
bool hasHumanCountingService(const QVariantList& services);
// "%1 (%2@%3)": the service record's app display name, hardware and address.
QString humanServiceProvider(const QVariantMap& service);

// The right panel's Human counting tab on `frame` shown on that service's
// counter, when the frame has a right panel; returns whether it was asked.
bool mirrorHumanCounter(QObject* frame, const QString& channelId, const QString& subject, const QString& settingID);

// search.humanTasks: every counting service's task list asked at once, each
// request bounded by "timeout"; the services with counters in list order, a
// warning when one could not be reached.
QAutomationBridge::OperationResult listHumanCountingTasks(ZoltDataService* service, const QString& requestId,
                                                          const QAutomationParams& params);
// search.humanCount: the subject's counters, the one the request names, its
// counts between the dates of startTime and endTime; both requests within
// one "timeout". The first count of a subject other than `*lastSyncedSubject`
// opens the Human counting panel on the counter and remembers the subject
// (shared: it outlives a call that resolves after its owner is gone).
QAutomationBridge::OperationResult searchHumanCount(ZoltDataService* service,
                                                    const std::shared_ptr<QString>& lastSyncedSubject,
                                                    const QString& requestId, const QAutomationParams& params);

} // namespace automationdata
