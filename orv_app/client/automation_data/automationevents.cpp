/*
 * Turns a search.event request into one asynchronous query of the server's log API and its reply
 * into the automation answer. searchEvents checks the parameters, maps the category to a filter,
 * fills an EventLogQuery and sends it; a rejected parameter is answered at once, while whatever
 * happens after sending reaches the caller through a shared pending reply. The reply callback
 * holds its own copy of the query, so the entries, the search repeated in the Event tab and the
 * reported filter all describe the same request. The tab search is a side effect whose failure
 * does not change the answer.
 */
#include "automationevents.h"

#include <memory>

#include <QDebug>
#include <QJsonArray>
#include <QUrl>
#include <QVariant>

#include "automationdataparams.h"
#include "automationhttp.h"
#include "dataservice/zoltdataservice.h"

namespace automationdata {
namespace {

using OperationResult = QAutomationBridge::OperationResult;

// Motion, alarm input, event trigger, people counting, area intrusion, human
// detection, area density and stay, face recognition, external events,
// licence plates, fire and temperature, then the camera analytics events. The
// Event tab applies the same list, so the API and the screen agree.
const QString kSurveillanceEventIds = QStringLiteral(
    "536936449,537001985,537067521,537460737,537460738,537460739,537460740,654376963,654376962,537264142,"
    "654376964,654376965,805371905,604045313,537657345,537657346,537657347,537591809,537591810,537526273,"
    "537526274,537526275,537526276,537526281,537264129,537264130,537264131,537264132,537264133,537264134,"
    "537264138,537264140,537264144,537264146,537264148,537264150,537264152,537264154");
// Connection, report, miscellaneous, recording space, volume and disk events.
const QString kSystemSubTypes = QStringLiteral("2,2005,2101,2201,2301,2302,2303,2304,2501,2502,2801,2802,2803,2804");

// The immediate error answer: `pending` stays unset, so the caller has nothing to wait for.
OperationResult failed(const QString& code, const QString& message, int status)
{
    OperationResult r;
    r.error = {code, message, status};
    return r;
}

OperationResult invalidParams(const QString& message)
{
    return failed(QStringLiteral("INVALID_PARAMS"), message, 400);
}

} // namespace

// The comparison is exact, so "Surveillance" would not match; searchEvents trims and lower-cases
// first. It takes an empty key as the sign of an unsupported category.
std::pair<QString, QString> mapCategoryToEventFilter(const QString& category)
{
    if (category == QLatin1String("surveillance"))
        return {QStringLiteral("event_id"), kSurveillanceEventIds};
    if (category == QLatin1String("system"))
        return {QStringLiteral("sub_type"), kSystemSubTypes};
    return {};
}

// Offset 100 and limit 50 give "sort_field=time&dir=DESC&start=100&max_results=50&log_type=3",
// newest first, followed by the time range, the filter and the optional parts.
QString eventLogQueryString(const EventLogQuery& q)
{
    QString query = QStringLiteral("sort_field=time&dir=DESC&start=%1&max_results=%2&log_type=3").arg(q.offset).arg(q.limit);
    query += QStringLiteral("&start_time=%1&end_time=%2").arg(q.startMs).arg(q.endMs);
    // Both texts go into one arg() call, so a "%2" inside the first would not be taken for a
    // placeholder.
    query += QStringLiteral("&%1=%2").arg(q.filterKey, q.filterValue);
    // Encoding keeps a keyword such as "a&b" in one parameter: it is sent as "a%26b".
    if (!q.keyword.isEmpty())
        query += QStringLiteral("&content=") + QString::fromLatin1(QUrl::toPercentEncoding(q.keyword));
    if (!q.channelId.isEmpty())
        query += QStringLiteral("&global_channel_id=") + q.channelId;
    return query;
}

// Acts as a whitelist with renaming: {"event_id": 7, "UTC_time": 1000, "other": 1} becomes
// {"eventId": 7, "timestamp": 1000}. Values keep their JSON type. A new output field needs a row
// in kKeys.
QJsonObject eventEntryFromServer(const QJsonValue& value)
{
    static const std::pair<const char*, const char*> kKeys[] = {
        {"event_id", "eventId"},       {"sub_type", "subType"},         {"content", "content"},
        {"UTC_time", "timestamp"},     {"global_channel_id", "channelId"}, {"channel_name", "channelName"},
        {"args", "args"}};
    QJsonObject entry;
    const QJsonObject source = value.toObject();
    for (const auto& [from, to] : kKeys) {
        // Looking the key up, instead of reading its value, keeps a missing key apart from one
        // that is present with null; the null is copied.
        const auto it = source.constFind(QLatin1String(from));
        if (it != source.constEnd())
            entry.insert(QLatin1String(to), it.value());
    }
    return entry;
}

// Reaches the UI only by property and method names, so renaming one there is not noticed at
// compile time: the step is just skipped or its call fails.
void mirrorEventSearch(QObject* frame, qint64 startMs, qint64 endMs, const QString& channelId,
                       const QString& category, const QString& keyword)
{
    if (!frame)
        return;
    const QString tab = QStringLiteral("eventSearch");
    if (auto* tabs = frame->property("addTabLoader").value<QObject*>()) {
        QVariant exists;
        // A failed call counts like a "no" from the tab bar: in both cases the tab is created. The
        // arguments are wrapped as QVariant because untyped QML functions take and return that
        // type.
        const bool called = QMetaObject::invokeMethod(tabs, "isTabExist", Q_RETURN_ARG(QVariant, exists),
                                                      Q_ARG(QVariant, tab));
        if (!called || !exists.toBool())
            QMetaObject::invokeMethod(tabs, "createEventTab", Q_ARG(QVariant, -1), Q_ARG(QVariant, false));
    }
    // Set after the tab exists and before the loader is read, so a loader that appears with the
    // switch can already be found.
    frame->setProperty("activeTab", tab);
    if (auto* loader = frame->property("eventSearchLoader").value<QObject*>())
        QMetaObject::invokeMethod(loader, "searchByAutomation", Q_ARG(QVariant, startMs), Q_ARG(QVariant, endMs),
                                  Q_ARG(QVariant, channelId), Q_ARG(QVariant, category), Q_ARG(QVariant, keyword));
}

// The checks run in a fixed order and the first failure is the answer, before any request is sent.
// A returned `pending` means only that the request was handed over; it resolves later with either
// the result or an error object.
OperationResult searchEvents(ZoltDataService* service, const QString& requestId, const QAutomationParams& params)
{
    if (!service)
        return failed(QStringLiteral("NOT_READY"), QStringLiteral("Data service is not available"), 503);
    ErrorPayload error;
    QDateTime start, end;
    if (!requireTimestampParam(params, QStringLiteral("startTime"), &start, &error) ||
        !requireTimestampParam(params, QStringLiteral("endTime"), &end, &error) ||
        !requireStartBeforeEnd(start, end, &error))
        return failed(error.code, error.message, error.httpStatus);
    // The number readers return a plain int, so a bad value shows only in error.code. It has to be
    // tested after each call, before the next reader gets the same `error`.
    const int timeoutMs = timeoutParam(params, &error);
    if (!error.code.isEmpty())
        return failed(error.code, error.message, error.httpStatus);
    const int offset = nonNegativeIntParam(params, QStringLiteral("offset"), &error);
    if (!error.code.isEmpty())
        return failed(error.code, error.message, error.httpStatus);
    const int limit = limitParam(params, QStringLiteral("limit"), &error);
    if (!error.code.isEmpty())
        return failed(error.code, error.message, error.httpStatus);

    const QString category = params.value(QStringLiteral("category")).trimmed().toLower();
    const auto [filterKey, filterValue] = mapCategoryToEventFilter(category);
    if (filterKey.isEmpty())
        return invalidParams(QStringLiteral("search.event requires category=surveillance or category=system"));
    // The parameters are texts, so an empty filter may come as "", "{}" or "null". Anything else
    // is refused instead of being silently ignored, which would return more events than the caller
    // asked for.
    const QString filter = params.value(QStringLiteral("filter")).trimmed();
    if (!filter.isEmpty() && filter != QLatin1String("{}") && filter != QLatin1String("null"))
        return invalidParams(QStringLiteral("search.event currently supports only empty filter object"));
    const QString keyword = params.value(QStringLiteral("keyword")).trimmed();
    if (!params.value(QStringLiteral("eventType")).trimmed().isEmpty())
        return invalidParams(QStringLiteral("search.event does not support eventType in current contract"));
    const QString channelId = paramWithAlias(params, QStringLiteral("channelID"), QStringLiteral("channelId"));
    // The channel is optional: an empty one skips the lookup and leaves global_channel_id out of
    // the query. A given one must be known to the data service.
    if (!channelId.isEmpty() && !service->getChannel(channelId))
        return failed(QStringLiteral("CHANNEL_NOT_FOUND"), QStringLiteral("No camera found with the specified channelID"),
                      404);

    EventLogQuery query;
    query.offset = offset;
    query.limit = limit;
    query.startMs = start.toMSecsSinceEpoch();
    query.endMs = end.toMSecsSinceEpoch();
    query.filterKey = filterKey;
    query.filterValue = filterValue;
    query.keyword = keyword;
    query.channelId = channelId;
    const QUrl url(service->formatUrlWithAutonomyID(QString(), QStringLiteral("/logs/logs"), eventLogQueryString(query)));

    // Shared by the returned result and the reply callback, so it stays alive until the later of
    // the two lets go.
    auto pending = std::make_shared<QAutomationPendingReply>();
    runHttpJsonRequest(
        service->restAccessManager(), HttpGet, url, QJsonObject(), timeoutMs, service,
        [pending, requestId, query, category](const HttpJsonResult& reply) {
            // A failed request resolves the pending reply too, otherwise the caller would keep
            // waiting. The Event tab is left alone in this case.
            if (!reply.ok) {
                qWarning().noquote() << "[automation][search.event] failed requestId:" << requestId << reply.code
                                     << reply.message;
                pending->resolve(reply.error().toJson());
                return;
            }
            // A reply without an "items" array gives an empty list, so it is answered as a success
            // with count 0.
            const QJsonArray source = reply.json.value(QStringLiteral("items")).toArray();
            QJsonArray items;
            for (const QJsonValue& entry : source)
                items.append(eventEntryFromServer(entry));

            // Having no main window is no error for the search: the payload is dropped and
            // mirrorEventSearch returns on the null frame.
            ErrorPayload ignored;
            mirrorEventSearch(QAutomationBridge::requireMainFrame(&ignored), query.startMs, query.endMs, query.channelId,
                              category, query.keyword);

            QJsonObject applied{{QStringLiteral("category"), category},
                                {QStringLiteral("mode"), QStringLiteral("rest-api-logs")},
                                {QStringLiteral("filterType"), query.filterKey},
                                {QStringLiteral("filterValue"), query.filterValue}};
            if (!query.keyword.isEmpty())
                applied.insert(QStringLiteral("keyword"), query.keyword);
            if (!query.channelId.isEmpty())
                applied.insert(QStringLiteral("channelId"), query.channelId);
            QJsonObject result = resultEnvelope(requestId, QStringLiteral("search.event"));
            result.insert(QStringLiteral("items"), items);
            // `count` is the size of this page and `total` is the server's own figure, 0 when it
            // is missing. With a total of 120, offset 100 and limit 50, a full last page has count
            // 20.
            result.insert(QStringLiteral("count"), items.size());
            result.insert(QStringLiteral("offset"), query.offset);
            result.insert(QStringLiteral("limit"), query.limit);
            result.insert(QStringLiteral("total"), reply.json.value(QStringLiteral("totalItems")).toInteger(0));
            result.insert(QStringLiteral("appliedFilter"), applied);
            pending->resolve(result);
        });
    OperationResult r;
    r.pending = pending;
    return r;
}

} // namespace automationdata
