#include "automationsearchresults.h"

#include <QJsonObject>
#include <QVariant>

#include "automationdataparams.h"
#include "automationsearchwait.h"
#include "dataservice/zoltdataservice.h"
#include "search/qardunfacesearchcontrol.h"
#include "search/qardunsearchcontrols.h"
#include "settings/treemodel.h"

namespace automationdata {
namespace {

using OperationResult = QAutomationBridge::OperationResult;

OperationResult failed(const QString& code, const QString& message, int status)
{
    OperationResult r;
    r.error = {code, message, status};
    return r;
}

QObject* rowObject(const TreeModel* model, int row)
{
    return model->itemAt(row).value<QObject*>();
}

QJsonValue jsonOf(const QObject* o, const char* property)
{
    return QJsonValue::fromVariant(o->property(property));
}

// The keys every item starts with; "id" is the guid as well.
QJsonObject itemHead(const QObject* o)
{
    const QJsonValue guid = jsonOf(o, "guid");
    return QJsonObject{{QStringLiteral("id"), guid},
                       {QStringLiteral("guid"), guid},
                       {QStringLiteral("channelID"), jsonOf(o, "channelID")},
                       {QStringLiteral("timestamp"), jsonOf(o, "timestamp")},
                       {QStringLiteral("timeText"), jsonOf(o, "timetext")},
                       {QStringLiteral("description"), jsonOf(o, "description")}};
}

QJsonObject itemWith(const QObject* o, std::initializer_list<const char*> properties)
{
    QJsonObject item = itemHead(o);
    for (const char* p : properties)
        item.insert(QLatin1String(p), jsonOf(o, p));
    return item;
}

QJsonObject metaDataItem(const QObject* o)
{
    return itemWith(o, {"deviceName", "deviceType", "content"});
}

QJsonObject faceItem(const QObject* o)
{
    return itemWith(o, {"userName", "userKey", "providerID", "strangerID", "resultID", "confidence", "registered"});
}

// One kind of search.results: its control, the call for its next page and
// the page of its result model.
struct SearchKind {
    QArdunSearchBaseControl* control = nullptr;
    const char* missing = "";
    std::function<void()> next;
    std::function<QJsonArray(int, int)> page;
};

} // namespace

QJsonArray metaDataModelPage(const TreeModel* model, int offset, int limit)
{
    QJsonArray items;
    if (!model)
        return items;
    const int rows = model->rowCount();
    const int first = std::min(std::max(offset, 0), rows);
    const qint64 end = std::min<qint64>(rows, qint64(first) + std::max(limit, 0));
    for (int row = first; row < end; ++row)
        if (const QObject* o = rowObject(model, row))
            items.append(metaDataItem(o));
    return items;
}

QJsonArray faceResultItemsToJson(const TreeModel* model, int offset, int limit, qint64 startMs, qint64 endMs)
{
    QJsonArray items;
    if (!model)
        return items;
    int skipped = 0;
    for (int row = 0; row < model->rowCount() && items.size() < limit; ++row) {
        const QObject* o = rowObject(model, row);
        if (!o)
            continue;
        const qint64 t = o->property("timestamp").toLongLong();
        if ((startMs >= 1 && t < startMs) || (endMs >= 1 && t > endMs))
            continue;
        if (skipped < offset) {
            ++skipped;
            continue;
        }
        items.append(faceItem(o));
    }
    return items;
}

OperationResult fetchSearchResults(ZoltDataService* service, const QString& requestId, const QAutomationParams& params)
{
    if (!service)
        return failed(QStringLiteral("NOT_READY"), QStringLiteral("Data service is not available"), 503);
    auto* manager = qobject_cast<QArdunSearchManager*>(service->searchManager());
    if (!manager)
        return failed(QStringLiteral("NOT_READY"), QStringLiteral("Search manager is not available"), 503);
    const QString searchType = params.value(QStringLiteral("searchType")).trimmed().toLower();
    if (searchType.isEmpty())
        return failed(QStringLiteral("MISSING_PARAMETER"), QStringLiteral("Missing required parameter: searchType"), 400);
    ErrorPayload error;
    const int timeoutMs = timeoutParam(params, &error);
    if (!error.code.isEmpty())
        return failed(error.code, error.message, error.httpStatus);
    const int offset = nonNegativeIntParam(params, QStringLiteral("offset"), &error);
    if (!error.code.isEmpty())
        return failed(error.code, error.message, error.httpStatus);
    const int limit = limitParam(params, QStringLiteral("limit"), &error);
    if (!error.code.isEmpty())
        return failed(error.code, error.message, error.httpStatus);

    SearchKind kind;
    if (searchType == QLatin1String("metadata") || searchType == QLatin1String("event") ||
        searchType == QLatin1String("bookmark")) {
        const bool bookmark = searchType == QLatin1String("bookmark");
        QArdunMetaDataControl* c = bookmark ? manager->bookmarkControl() : manager->metaDataControl();
        kind = {c, bookmark ? "Bookmark search controller is not available" : "Metadata search controller is not available",
                [c] { c->queryNextMetaData(); },
                [c](int o, int l) { return metaDataModelPage(c->metaDataModel(), o, l); }};
    } else if (searchType == QLatin1String("face") || searchType == QLatin1String("face-by-photo")) {
        QArdunFaceSearchControl* c = manager->faceSearchControl();
        kind = {c, "Face search controller is not available", [c] { c->queryNextFaceSearch(); },
                [c](int o, int l) { return faceResultItemsToJson(c->faceSearchModel(), o, l); }};
    } else if (searchType == QLatin1String("license-plate") || searchType == QLatin1String("licenseplate")) {
        QArdunLicensePlateControl* c = manager->licensePlateControl();
        kind = {c, "License plate search controller is not available", [c] { c->queryNextMetaData(); },
                [c](int o, int l) { return metaDataModelPage(c->metaDataModel(), o, l); }};
    } else {
        return failed(QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("Unsupported searchType"), 400);
    }
    if (!kind.control)
        return failed(QStringLiteral("NOT_READY"), QString::fromLatin1(kind.missing), 503);

    kind.next();
    const auto answer = [requestId, searchType, offset, limit, kind](const ErrorPayload& outcome) -> QJsonObject {
        if (!outcome.code.isEmpty())
            return outcome.toJson();
        const QJsonArray items = kind.page(offset, limit);
        QJsonObject result = resultEnvelope(requestId, QStringLiteral("search.next-page"));
        result.insert(QStringLiteral("searchType"), searchType);
        result.insert(QStringLiteral("items"), items);
        result.insert(QStringLiteral("count"), items.size());
        result.insert(QStringLiteral("offset"), offset);
        result.insert(QStringLiteral("limit"), limit);
        result.insert(QStringLiteral("total"), kind.control->smartSearchTotalCount());
        return result;
    };
    auto pending = std::make_shared<QAutomationPendingReply>();
    ErrorPayload now;
    if (waitForSearchController(kind.control, timeoutMs, &now, service,
                                [pending, answer](const ErrorPayload& outcome) { pending->resolve(answer(outcome)); })) {
        OperationResult r;
        const QJsonObject value = answer(now);
        if (!now.code.isEmpty())
            r.error = now;
        else
            r.result = value;
        return r;
    }
    OperationResult r;
    r.pending = pending;
    return r;
}

} // namespace automationdata
