#pragma once
// The people-counting tables of search.humanTasks and search.humanCount: a
// service type's counting function, the counters of an AI app's tasks
// reply, the counter a request names, the counts query and its buckets.
// Pure functions over JSON; the requests live with the operations.

#include <functional>
#include <optional>

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include "automation/qautomationserver.h"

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

} // namespace automationdata
