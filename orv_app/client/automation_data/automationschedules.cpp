#include "automationschedules.h"

#include <QJsonObject>
#include <QPointer>
#include <QVariantMap>

#include "automationrules.h"
#include "automationservicewait.h"
#include "dataservice/zoltdataservice.h"

namespace automationdata {
namespace {

using OperationResult = QAutomationBridge::OperationResult;

constexpr int kSlotsPerHour = 12;
constexpr int kSlotsPerDay = 24 * kSlotsPerHour;

OperationResult badGuid()
{
    return failedResult(QStringLiteral("INVALID_ARGUMENT"),
                  QStringLiteral("profileGuid is required and must be a valid GUID"), 400);
}

OperationResult badGrid()
{
    return failedResult(QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("scheduleData must be a 7x24 boolean array"), 400);
}

OperationResult badDay()
{
    return failedResult(QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("Each day must have 24 hours"), 400);
}

bool everyDayHas24Hours(const QJsonArray& grid)
{
    for (const QJsonValue& day : grid)
        if (day.toArray().size() != 24)
            return false;
    return true;
}

QString dayContent(const QVariantList& raw, int day)
{
    return day < raw.size() ? raw.at(day).toMap().value(QStringLiteral("content")).toString() : QString();
}

bool hourActive(const QString& content, int hour)
{
    for (int k = hour * kSlotsPerHour; k < (hour + 1) * kSlotsPerHour && k < content.size(); ++k)
        if (content.at(k) == QLatin1Char('1'))
            return true;
    return false;
}

QString canonicalGuid(const QString& text)
{
    QString out = text;
    out.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char('-'));
    return out.toUpper();
}

// Fails the operation with `code` and the answer's text, or the default.
std::function<void(const QString&)> failWith(ServiceWait* wait, const QString& code, const QString& fallback)
{
    return [wait, code, fallback](const QString& text) { wait->fail(code, text.isEmpty() ? fallback : text, 500); };
}

// One answer awaited: `makeSlot(wait, fail)` gives the answer slot, `request`
// is issued once the wait listens.
template <typename Signal, typename MakeSlot>
OperationResult awaitService(ZoltDataService* service, Signal signal, const QString& code, const QString& fallback,
                             MakeSlot makeSlot, std::function<void(ZoltDataService*)> request,
                             int ms = kScheduleAnswerWaitMs, const QString& timedOut = QStringLiteral("Operation timed out"))
{
    auto* wait = new ServiceWait(service);
    const auto fail = failWith(wait, code, fallback);
    QPointer<ZoltDataService> guard(service);
    wait->step(signal, makeSlot(wait, fail), ms, [fail, timedOut] { fail(timedOut); },
               [guard, request = std::move(request)] { request(guard); });
    return wait->result();
}

QPointer<ServiceWait>& creating()
{
    static QPointer<ServiceWait> wait;
    return wait;
}

// The update proper, once the stored profile is known.
void sendUpdate(ServiceWait* wait, const QString& guid, const QVariantMap& profileData)
{
    const auto fail = failWith(wait, QStringLiteral("UPDATE_FAILED"), QStringLiteral("Failed to update schedule"));
    QPointer<ZoltDataService> service = wait->service;
    wait->step(
        &ZoltDataService::scheduleUpdated,
        [wait, guid, fail](bool success, const QString& answered, const QString& message) {
            if (!sameProfileGuid(answered, guid))
                return false;
            if (success)
                wait->finish(successData({{QStringLiteral("profileGuid"), answered.isEmpty() ? guid : answered}}));
            else
                fail(message);
            return true;
        },
        kScheduleAnswerWaitMs, [fail] { fail(QStringLiteral("Operation timed out")); },
        [service, guid, profileData] { service->updateSchedule(guid, profileData, QString()); });
}

} // namespace

bool sameProfileGuid(const QString& a, const QString& b)
{
    const QString left = canonicalGuid(a);
    return !left.isEmpty() && left == canonicalGuid(b);
}

bool isBuiltInSchedule(const QString& guid, const QString& name)
{
    static const QStringList guids{QStringLiteral("6943AE3F3607450F02D9A583F112AF44"),
                                   QStringLiteral("C3015293E2D046C1FA4858AC66C3922F"),
                                   QStringLiteral("23D73D98112C479DFC6532EB686AE78E")};
    static const QStringList names{QStringLiteral("_ALL_DAY_"), QStringLiteral("_WEEKDAY_"),
                                   QStringLiteral("_WEEKEND_")};
    return guids.contains(guid) || names.contains(name);
}

QJsonArray rawContentToGrid(const QVariantList& raw)
{
    QJsonArray grid;
    for (int d = 0; d < 7; ++d) {
        const QString content = dayContent(raw, d);
        QJsonArray hours;
        for (int h = 0; h < 24; ++h)
            hours.append(hourActive(content, h));
        grid.append(hours);
    }
    return grid;
}

QVariantList gridToRawContent(const QJsonArray& grid, const QVariantList& stored)
{
    QVariantList raw;
    for (int d = 0; d < 7; ++d) {
        const QJsonArray hours = grid.at(d).toArray();
        const QString before = dayContent(stored, d);
        QString content;
        content.reserve(kSlotsPerDay);
        for (int h = 0; h < 24; ++h) {
            const bool active = hours.at(h).isBool() && hours.at(h).toBool();
            const QString kept = before.mid(h * kSlotsPerHour, kSlotsPerHour);
            if (before.size() == kSlotsPerDay && hourActive(before, h) == active)
                content += kept;
            else
                content += QString(kSlotsPerHour, active ? QLatin1Char('1') : QLatin1Char('0'));
        }
        raw.append(QVariantMap{{QStringLiteral("name"), d}, {QStringLiteral("content"), content}});
    }
    return raw;
}

OperationResult listSchedules(ZoltDataService* service, const QString&, const QAutomationParams&)
{
    if (!service)
        return serviceMissing();
    const auto answer = [](ServiceWait* wait, auto fail) {
        return [wait, fail](bool success, const QVariantList& profiles, const QString& message) {
            if (!success) {
                fail(message);
                return true;
            }
            QJsonArray entries;
            for (const QVariant& p : profiles) {
                const QVariantMap profile = p.toMap();
                const QString guid = profile.value(QStringLiteral("guid")).toString();
                const QString name = profile.value(QStringLiteral("name")).toString();
                entries.append(QJsonObject{{QStringLiteral("guid"), guid},
                                           {QStringLiteral("name"), name},
                                           {QStringLiteral("isDefault"), isBuiltInSchedule(guid, name)}});
            }
            wait->finish(successData({{QStringLiteral("profiles"), entries}, {QStringLiteral("count"), entries.size()}}));
            return true;
        };
    };
    return awaitService(service, &ZoltDataService::schedulesFetched, QStringLiteral("FETCH_FAILED"),
                        QStringLiteral("Failed to fetch schedules"), answer,
                        [](ZoltDataService* s) { s->fetchSchedules(QString()); });
}

OperationResult getSchedule(ZoltDataService* service, const QString&, const QAutomationParams& params)
{
    const QString guid = params.value(QStringLiteral("profileGuid"));
    if (guid.isEmpty() || !isValidGuid(guid))
        return badGuid();
    if (!service)
        return serviceMissing();
    const auto answer = [guid](ServiceWait* wait, auto fail) {
        return [wait, guid, fail](bool success, const QVariantMap& profile, const QString& message) {
            if (!sameProfileGuid(profile.value(QStringLiteral("guid")).toString(), guid))
                return false;
            if (!success) {
                fail(message);
                return true;
            }
            wait->finish(successData(
                {{QStringLiteral("guid"), profile.value(QStringLiteral("guid")).toString()},
                 {QStringLiteral("name"), profile.value(QStringLiteral("name")).toString()},
                 {QStringLiteral("scheduleData"),
                  rawContentToGrid(profile.value(QStringLiteral("rawScheduleContent")).toList())}}));
            return true;
        };
    };
    return awaitService(service, &ZoltDataService::scheduleFetched, QStringLiteral("FETCH_FAILED"),
                        QStringLiteral("Failed to fetch schedule"), answer,
                        [guid](ZoltDataService* s) { s->fetchSchedule(guid, QString()); });
}

OperationResult createSchedule(ZoltDataService* service, const QString&, const QJsonObject& params)
{
    const QString name = params.value(QLatin1String("name")).toString().trimmed();
    if (name.isEmpty())
        return failedResult(QStringLiteral("MISSING_PARAMETER"), QStringLiteral("name is required"), 400);
    if (name.size() > kScheduleNameMaxLength)
        return failedResult(QStringLiteral("INVALID_ARGUMENT"),
                            QStringLiteral("name exceeds maximum length (%1)").arg(kScheduleNameMaxLength), 400);
    const QJsonArray grid = params.value(QLatin1String("scheduleData")).toArray();
    if (grid.size() != 7)
        return badGrid();
    if (!everyDayHas24Hours(grid))
        return badDay();
    if (!service)
        return serviceMissing();
    if (creating() && !creating()->pending->isResolved())
        return failedResult(QStringLiteral("CREATE_IN_PROGRESS"),
                            QStringLiteral("Another schedule.create is still waiting for its answer; retry once it "
                                           "has answered"),
                            409);
    const QVariantMap profileData{{QStringLiteral("name"), name},
                                  {QStringLiteral("rawScheduleContent"), gridToRawContent(grid)}};
    const auto answer = [name](ServiceWait* wait, auto fail) {
        creating() = wait;
        return [wait, name, fail](bool success, const QString& guid, const QString& message) {
            if (success)
                wait->finish(successData({{QStringLiteral("profileGuid"), guid}, {QStringLiteral("name"), name}}));
            else
                fail(message);
            return true;
        };
    };
    return awaitService(service, &ZoltDataService::scheduleCreated, QStringLiteral("CREATE_FAILED"),
                        QStringLiteral("Failed to create schedule"), answer,
                        [profileData](ZoltDataService* s) { s->createSchedule(profileData, QString()); });
}

OperationResult updateSchedule(ZoltDataService* service, const QString&, const QJsonObject& params)
{
    const QString guid = params.value(QLatin1String("profileGuid")).toString().trimmed();
    if (guid.isEmpty() || !isValidGuid(guid))
        return badGuid();
    const bool hasName = params.contains(QLatin1String("name"));
    const QString name = params.value(QLatin1String("name")).toString();
    const bool hasGrid = params.contains(QLatin1String("scheduleData"));
    const QJsonArray grid = params.value(QLatin1String("scheduleData")).toArray();
    if (hasGrid && grid.size() != 7)
        return badGrid();
    if (hasGrid && !everyDayHas24Hours(grid))
        return badDay();
    if (!hasName && !hasGrid)
        return failedResult(QStringLiteral("MISSING_PARAMETER"),
                            QStringLiteral("At least one of name or scheduleData is required"), 400);
    if (!service)
        return serviceMissing();

    // The stored profile first: its description, its name or grid where the
    // request gives none, and the five-minute slots of the hours the request
    // leaves as they read.
    const auto answer = [guid, hasName, name, hasGrid, grid](ServiceWait* wait, auto fail) {
        return [wait, guid, hasName, name, hasGrid, grid, fail](bool success, const QVariantMap& stored,
                                                                const QString& message) {
            if (!sameProfileGuid(stored.value(QStringLiteral("guid")).toString(), guid))
                return false;
            if (!success) {
                fail(message);
                return true;
            }
            const QVariantList raw = stored.value(QStringLiteral("rawScheduleContent")).toList();
            const QVariantMap profileData{
                {QStringLiteral("name"), hasName ? name : stored.value(QStringLiteral("name")).toString()},
                {QStringLiteral("rawScheduleContent"), hasGrid ? gridToRawContent(grid, raw) : raw},
                {QStringLiteral("description"), stored.value(QStringLiteral("description")).toString()}};
            sendUpdate(wait, guid, profileData);
            return true;
        };
    };
    return awaitService(service, &ZoltDataService::scheduleFetched, QStringLiteral("FETCH_FAILED"),
                        QStringLiteral("Failed to fetch existing schedule"), answer,
                        [guid](ZoltDataService* s) { s->fetchSchedule(guid, QString()); },
                        kScheduleFetchBeforeUpdateMs, QStringLiteral("Fetch schedule timed out"));
}

OperationResult deleteSchedule(ZoltDataService* service, const QString&, const QAutomationParams& params)
{
    const QString guid = params.value(QStringLiteral("profileGuid"));
    if (guid.isEmpty() || !isValidGuid(guid))
        return badGuid();
    if (!service)
        return serviceMissing();
    const auto answer = [guid](ServiceWait* wait, auto fail) {
        return [wait, guid, fail](bool success, const QString& answered, const QString& message) {
            if (!sameProfileGuid(answered, guid))
                return false;
            if (success)
                wait->finish(successData({{QStringLiteral("profileGuid"), guid}}));
            else
                fail(message);
            return true;
        };
    };
    return awaitService(service, &ZoltDataService::scheduleDeleted, QStringLiteral("DELETE_FAILED"),
                        QStringLiteral("Failed to delete schedule"), answer,
                        [guid](ZoltDataService* s) { s->deleteSchedule(guid, QString()); });
}

} // namespace automationdata
