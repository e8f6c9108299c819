#include "automationhumancount.h"

#include <QSet>
#include <QStringList>

#include "dataservice/zoltdataservice.h"

namespace automationdata {
namespace {

QAutomationServer::ErrorPayload invalid(const QString& message)
{
    return {QStringLiteral("INVALID_PARAMS"), message, 400};
}

} // namespace

QString humanCountingFunction(const QString& serviceType)
{
    if (serviceType == QLatin1String("CrossLineCounting") || serviceType == QLatin1String("PeopleCounting"))
        return QStringLiteral("CrossLine");
    if (serviceType == QLatin1String("AreaDensity") || serviceType == QLatin1String("AreaStay"))
        return serviceType;
    return QString();
}

QList<HumanCounterTask> humanCounterTasks(const QJsonObject& reply, const QString& serviceType,
                                          const std::function<bool(const QString&)>& knownChannel)
{
    QList<HumanCounterTask> out;
    const QString function = humanCountingFunction(serviceType);
    if (function.isEmpty())
        return out;
    QSet<QString> lineSettings;
    for (const QJsonValue& value : reply.value(QLatin1String("tasks")).toArray()) {
        const QJsonObject task = value.toObject();
        if (task.value(QLatin1String("function")).toString() != function)
            continue;
        const QString channel = task.value(QLatin1String("source")).toObject().value(QLatin1String("channel_id")).toString();
        if (!knownChannel || !knownChannel(channel))
            continue;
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
        const QString id = task.value(QLatin1String("task_id")).toString();
        if (!id.isEmpty())
            out.append({id, task.value(QLatin1String("name")).toString(), function, channel});
    }
    return out;
}

QJsonObject humanCounterToJson(const HumanCounterTask& counter)
{
    return {{QStringLiteral("settingID"), counter.settingID},
            {QStringLiteral("type"), counter.type.toLower()},
            {QStringLiteral("name"), counter.name},
            {QStringLiteral("channelId"), counter.channelId}};
}

QJsonArray parseHumanCounterTasks(const QJsonObject& reply, const QString& serviceType, const ZoltDataService* service)
{
    const auto known = [service](const QString& id) { return service && service->channelTable().value(id) != nullptr; };
    QJsonArray out;
    for (const HumanCounterTask& counter : humanCounterTasks(reply, serviceType, known))
        out.append(humanCounterToJson(counter));
    return out;
}

QString describeAvailableCounters(const QList<HumanCounterTask>& counters)
{
    QStringList parts;
    for (const HumanCounterTask& c : counters)
        parts.append(QStringLiteral("{settingID=%1, type=%2, name=%3}").arg(c.settingID, c.type.toLower(), c.name));
    return parts.join(QStringLiteral(", "));
}

std::optional<HumanCounterTask> chooseHumanCounter(const QList<HumanCounterTask>& counters, const QString& settingID,
                                                   const QString& taskName, QAutomationServer::ErrorPayload* error)
{
    const QString id = settingID.trimmed();
    const QString name = taskName.trimmed();
    if (!id.isEmpty()) {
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
    if (counters.size() == 1)
        return counters.first();
    *error = {QStringLiteral("AMBIGUOUS_COUNTER"),
              QStringLiteral("Multiple counters available; specify settingID or taskName. Available: ") +
                  describeAvailableCounters(counters),
              400};
    return std::nullopt;
}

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

QJsonArray humanCountBuckets(const QJsonObject& reply, const QString& counterType)
{
    QJsonArray out;
    const auto copy = [](const QJsonObject& from, const char* key, QJsonObject* to, const char* as) {
        const auto it = from.constFind(QLatin1String(key));
        if (it != from.constEnd())
            to->insert(QLatin1String(as), it.value());
    };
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
            copy(item, "count", &bucket, "totalObject");
        }
        out.append(bucket);
    }
    return out;
}

} // namespace automationdata
