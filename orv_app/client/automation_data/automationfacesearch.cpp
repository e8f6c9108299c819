#include "automationfacesearch.h"

#include <memory>
#include <vector>

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QVariant>

#include "automationbookmarksearch.h"
#include "automationdataparams.h"
#include "automationhttp.h"
#include "automationsearchresults.h"
#include "automationservicewait.h"
#include "dataservice/zoltdataservice.h"
#include "search/qardunfacesearchcontrol.h"
#include "search/qardunsearchcontrols.h"

namespace automationdata {
namespace {

using OperationResult = QAutomationBridge::OperationResult;

const QString kFaceQueryPath = QStringLiteral("/orvip/Metadata/Query_ai");
const QString kAiCommandPath = QStringLiteral("/open_ai/orv_ai_cgi/iva/cmd");
const QString kProfilesCommand =
    QStringLiteral("/face/profiles?from=non_mobile&limit=200&page=1&sort_field=update_time&direction=DESC");

OperationResult faceControlMissing()
{
    return failedResult(QStringLiteral("NOT_READY"), QStringLiteral("Face search controller is not available"), 503);
}

QArdunFaceSearchControl* faceControlOf(ZoltDataService* service)
{
    auto* manager = service ? qobject_cast<QArdunSearchManager*>(service->searchManager()) : nullptr;
    return manager ? manager->faceSearchControl() : nullptr;
}

void flattenInto(const QVariantList& list, QVariantList* out)
{
    for (const QVariant& v : list) {
        if (v.metaType().id() == QMetaType::QVariantMap)
            out->append(v);
        else if (v.metaType().id() == QMetaType::QVariantList)
            flattenInto(v.toList(), out);
    }
}

QString textOf(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toString();
}

// One matching face service and what its request gave.
struct ProfileRequest {
    QString channelId;
    QString subject;
    bool done = false;
    HttpJsonResult outcome;
};

// The requests of one search.faceProfiles call; answers once all are done,
// in the services' order, so the first service's profile wins whatever
// answered first.
struct ProfileGathering {
    QString requestId;
    std::vector<ProfileRequest> requests;
    int open = 0;
    std::shared_ptr<QAutomationPendingReply> pending;

    void finish()
    {
        int successful = 0;
        ErrorPayload last;
        QSet<QString> seen;
        QJsonArray items;
        for (const ProfileRequest& r : requests) {
            if (!r.outcome.ok) {
                last = r.outcome.error();
                continue;
            }
            ++successful;
            for (const QJsonValue& v : r.outcome.json.value(QStringLiteral("profiles")).toArray()) {
                const QJsonObject profile = v.toObject();
                if (profile.isEmpty())
                    continue;
                const QString key = faceProfileKey(profile, r.channelId, r.subject);
                if (seen.contains(key))
                    continue;
                seen.insert(key);
                items.append(faceProfileItem(profile, r.channelId, r.subject));
            }
        }
        if (successful == 0 && !last.code.isEmpty()) {
            pending->resolve(ErrorPayload{QStringLiteral("FACE_SERVICE_UNAVAILABLE"),
                                          QStringLiteral("Face service did not return a valid response (upstream: %1 - %2)")
                                              .arg(last.code, last.message),
                                          503}
                                 .toJson());
            return;
        }
        QJsonObject result = resultEnvelope(requestId, QStringLiteral("search.face-profiles"));
        result.insert(QStringLiteral("matchedServiceCount"), int(requests.size()));
        result.insert(QStringLiteral("successfulServiceCount"), successful);
        result.insert(QStringLiteral("items"), items);
        result.insert(QStringLiteral("count"), items.size());
        pending->resolve(result);
    }

    void settle(size_t index, const HttpJsonResult& outcome)
    {
        ProfileRequest& r = requests[index];
        if (r.done)
            return;
        r.done = true;
        r.outcome = outcome;
        if (!outcome.ok)
            qWarning().noquote() << "[automation][search.faceProfiles] failed requestId:" << requestId
                                 << "subject:" << r.subject << outcome.code << outcome.message;
        if (--open == 0)
            finish();
    }
};

} // namespace

QJsonObject faceQueryBody(const FaceQuery& q)
{
    QJsonObject metadata{{QStringLiteral("function_name"), QStringLiteral("FaceRecognition")},
                         {QStringLiteral("start_time_stamp"), QString::number(q.startMs)},
                         {QStringLiteral("end_time_stamp"), QString::number(q.endMs)}};
    if (!q.channelId.isEmpty())
        metadata.insert(QStringLiteral("channel_guid_list"), QJsonArray{q.channelId});
    if (!q.personName.isEmpty())
        metadata.insert(QStringLiteral("person_name"), QJsonArray{q.personName});
    if (!q.personId.isEmpty())
        metadata.insert(QStringLiteral("person_key"), QJsonArray{q.personId});
    if (q.strangersOnly)
        metadata.insert(QStringLiteral("registered"), false);
    return QJsonObject{{QStringLiteral("metadata"), metadata}};
}

QString faceQueryString(const FaceQuery& q)
{
    return QStringLiteral("start=%1&limit=%2&sort_column=date&dir=%3")
        .arg(qint64(q.page - 1) * kFacePageSize)
        .arg(kFacePageSize)
        .arg(q.sortOrder);
}

QJsonObject faceMatchItem(const QJsonValue& element)
{
    static const std::pair<const char*, const char*> kKeys[] = {
        {"timestamp", "timestamp"},     {"channel_guid", "channelId"},      {"channel_name", "channelName"},
        {"person_name", "personName"},  {"person_id", "personId"},          {"face_id", "faceId"},
        {"stranger_id", "strangerId"},  {"stranger_num", "strangerNum"},    {"similarity", "similarity"},
        {"gender", "gender"},           {"age", "age"},                     {"face_thumbnail", "faceThumbnail"},
        {"scene_thumbnail", "sceneThumbnail"}};
    const QJsonObject source = element.toObject();
    QJsonObject item;
    for (const auto& [from, to] : kKeys) {
        const auto it = source.constFind(QLatin1String(from));
        if (it != source.constEnd())
            item.insert(QLatin1String(to), it.value());
    }
    return item;
}

QVariantList flattenFaceServices(const QVariantList& services)
{
    QVariantList out;
    flattenInto(services, &out);
    return out;
}

QString faceProfileKey(const QJsonObject& profile, const QString& channelId, const QString& subject)
{
    const QString id = textOf(profile, "profile_id").trimmed();
    if (!id.isEmpty())
        return id;
    return (textOf(profile, "name").trimmed() + QLatin1Char('|') + channelId + QLatin1Char('|') + subject).toLower();
}

QJsonObject faceProfileItem(const QJsonObject& profile, const QString& channelId, const QString& subject)
{
    const QString id = textOf(profile, "profile_id").trimmed();
    return QJsonObject{{QStringLiteral("source"), QStringLiteral("faceServiceApi")},
                       {QStringLiteral("channelID"), channelId},
                       {QStringLiteral("subjectName"), subject},
                       {QStringLiteral("profileName"), textOf(profile, "name").trimmed()},
                       {QStringLiteral("profileKey"), id},
                       {QStringLiteral("profileID"), id},
                       {QStringLiteral("groupID"), textOf(profile, "group_id")},
                       {QStringLiteral("groupName"), textOf(profile, "group_name")},
                       {QStringLiteral("providerID"), textOf(profile, "provider_id").trimmed()},
                       {QStringLiteral("type"), textOf(profile, "type")},
                       {QStringLiteral("description"), textOf(profile, "description")},
                       {QStringLiteral("score"), profile.value(QStringLiteral("score")).toDouble(0)},
                       {QStringLiteral("photoGuid"), QString()}};
}

void mirrorFaceSearch(QObject* frame, const QString& personName, qint64 startMs, qint64 endMs,
                      const QString& channelId)
{
    if (!frame)
        return;
    const QString tab = QStringLiteral("faceSearch");
    if (auto* tabs = frame->property("addTabLoader").value<QObject*>()) {
        QVariant exists;
        const bool called = QMetaObject::invokeMethod(tabs, "isTabExist", Q_RETURN_ARG(QVariant, exists),
                                                      Q_ARG(QVariant, tab));
        if (!called || !exists.toBool()) {
            QVariant ignored;
            QMetaObject::invokeMethod(tabs, "createFaceSearchTab", Q_RETURN_ARG(QVariant, ignored), Q_ARG(QVariant, -1));
        }
    }
    frame->setProperty("activeTab", tab);
    if (auto* loader = frame->property("faceSearchLoader").value<QObject*>()) {
        QVariant ignored;
        QMetaObject::invokeMethod(loader, "searchByAutomation", Q_RETURN_ARG(QVariant, ignored),
                                  Q_ARG(QVariant, personName), Q_ARG(QVariant, startMs), Q_ARG(QVariant, endMs),
                                  Q_ARG(QVariant, channelId));
    }
}

OperationResult searchFaces(ZoltDataService* service, const QString& requestId, const QAutomationParams& params)
{
    if (!service)
        return serviceMissing();
    ErrorPayload error;
    QDateTime start, end;
    if (!requireTimestampParam(params, QStringLiteral("startTime"), &start, &error) ||
        !requireTimestampParam(params, QStringLiteral("endTime"), &end, &error) ||
        !requireStartBeforeEnd(start, end, &error))
        return failedResult(error);
    const int timeoutMs = timeoutParam(params, &error);
    if (!error.code.isEmpty())
        return failedResult(error);
    FaceQuery query;
    query.page = pageParam(params, QStringLiteral("page"), &error);
    if (!error.code.isEmpty())
        return failedResult(error);
    if (query.page > kMaxFacePage)
        return failedResult(QStringLiteral("INVALID_PARAMETER"),
                            QStringLiteral("Parameter 'page' exceeds maximum allowed value (%1)").arg(kMaxFacePage), 400);
    query.sortOrder = sortOrderParam(params, QStringLiteral("sortOrder"), QStringLiteral("DESC"), &error);
    if (!error.code.isEmpty())
        return failedResult(error);
    query.channelId = paramWithAlias(params, QStringLiteral("channelID"), QStringLiteral("channelId"));
    if (!query.channelId.isEmpty() && !service->getChannel(query.channelId))
        return failedResult(QStringLiteral("CHANNEL_NOT_FOUND"),
                            QStringLiteral("No camera found with the specified channelID"), 404);
    query.personName = params.value(QStringLiteral("personName")).trimmed();
    query.personId = params.value(QStringLiteral("personID")).trimmed();
    query.strangersOnly = params.value(QStringLiteral("isStranger")).trimmed().toLower() == QLatin1String("true");
    query.startMs = start.toMSecsSinceEpoch();
    query.endMs = end.toMSecsSinceEpoch();

    // The login server's id outside a Center or local multi-server session;
    // there, an empty id, which builds the login server's URL as well.
    QString serverId;
    if (QObject* login = service->getAutonomy(QString()))
        serverId = login->property("guid").toString();
    const QUrl url(service->formatUrlWithAutonomyID(serverId, kFaceQueryPath, faceQueryString(query)));

    auto pending = std::make_shared<QAutomationPendingReply>();
    postJson(service->restAccessManager(), url, faceQueryBody(query), timeoutMs, service,
             [pending, requestId, query](const HttpJsonResult& reply) {
                 if (!reply.ok) {
                     qWarning().noquote() << "[automation][search.face] failed requestId:" << requestId << reply.code
                                          << reply.message;
                     pending->resolve(reply.error().toJson());
                     return;
                 }
                 const QJsonObject status = reply.json.value(QStringLiteral("ReturnStatus")).toObject();
                 const int code = status.value(QStringLiteral("statusCode")).toInt(-1);
                 if (code != 0) {
                     pending->resolve(ErrorPayload{QStringLiteral("API_ERROR"),
                                                   QStringLiteral("Face search API returned error code: %1").arg(code), 500}
                                          .toJson());
                     return;
                 }
                 const QJsonObject extra = status.value(QStringLiteral("extra")).toObject();
                 const qint64 total = extra.value(QStringLiteral("count")).toInteger(0);
                 QJsonArray items;
                 for (const QJsonValue& element : extra.value(QStringLiteral("metadatalist")).toArray())
                     items.append(faceMatchItem(element));

                 // The operator sees the first page's search in the Face Search
                 // tab; later pages are data only.
                 if (query.page == 1) {
                     ErrorPayload ignored;
                     mirrorFaceSearch(QAutomationBridge::requireMainFrame(&ignored), query.personName, query.startMs,
                                      query.endMs, query.channelId);
                 }
                 QJsonObject result = resultEnvelope(requestId, QStringLiteral("search.face"));
                 result.insert(QStringLiteral("items"), items);
                 result.insert(QStringLiteral("count"), items.size());
                 result.insert(QStringLiteral("page"), query.page);
                 result.insert(QStringLiteral("pageSize"), kFacePageSize);
                 result.insert(QStringLiteral("totalPages"), (total + kFacePageSize - 1) / kFacePageSize);
                 result.insert(QStringLiteral("total"), total);
                 result.insert(QStringLiteral("sortOrder"), query.sortOrder);
                 pending->resolve(result);
             });
    OperationResult r;
    r.pending = pending;
    return r;
}

OperationResult listFaceProfiles(ZoltDataService* service, const QString& requestId, const QAutomationParams& params)
{
    if (!faceControlOf(service))
        return faceControlMissing();
    const QString channelFilter = paramWithAlias(params, QStringLiteral("channelID"), QStringLiteral("channelId"));
    const QString subjectFilter = params.value(QStringLiteral("subjectName")).trimmed();
    ErrorPayload error;
    const int timeoutMs = timeoutParam(params, &error);
    if (!error.code.isEmpty())
        return failedResult(error);

    auto gathering = std::make_shared<ProfileGathering>();
    gathering->requestId = requestId;
    for (const QVariant& v : flattenFaceServices(service->getFaceServices())) {
        const QVariantMap entry = v.toMap();
        const QString channelId = entry.value(QStringLiteral("channel_guid")).toString().trimmed();
        const QString subject = entry.value(QStringLiteral("subj_name")).toString().trimmed();
        if (channelId.isEmpty() || subject.isEmpty())
            continue;
        if (!channelFilter.isEmpty() && channelFilter.compare(channelId, Qt::CaseInsensitive) != 0)
            continue;
        if (!subjectFilter.isEmpty() && subjectFilter.compare(subject, Qt::CaseInsensitive) != 0)
            continue;
        gathering->requests.push_back(ProfileRequest{channelId, subject, false, {}});
    }
    if (gathering->requests.empty())
        return failedResult(QStringLiteral("FACE_SERVICE_NOT_FOUND"),
                            QStringLiteral("No available face service for requested target"), 404);

    // Every service is asked at once, each within the request's budget: a
    // silent service costs the call its budget once, not once per service.
    gathering->pending = std::make_shared<QAutomationPendingReply>();
    gathering->open = int(gathering->requests.size());
    for (size_t i = 0; i < gathering->requests.size(); ++i) {
        const ProfileRequest& r = gathering->requests[i];
        const QJsonObject body{{QStringLiteral("cmd"), kProfilesCommand},
                               {QStringLiteral("subject_name"), r.subject},
                               {QStringLiteral("method"), QStringLiteral("GET")},
                               {QStringLiteral("body"), QJsonObject()}};
        const QUrl url(service->formatUrlWithChannelID(r.channelId, kAiCommandPath, QString()));
        ErrorPayload refused;
        const bool sent = sendJsonWithSessionToken(
            service->restAccessManager(), QStringLiteral("POST"), url, body, service,
            [gathering, i](const HttpJsonResult& outcome) { gathering->settle(i, outcome); }, &refused, timeoutMs);
        if (!sent) {
            HttpJsonResult outcome;
            outcome.code = refused.code;
            outcome.message = refused.message;
            outcome.httpStatus = refused.httpStatus;
            gathering->settle(i, outcome);
        }
    }
    OperationResult r;
    r.pending = gathering->pending;
    return r;
}

OperationResult searchFacesByPhoto(ZoltDataService* service, const QString& requestId, const QAutomationParams& params)
{
    QArdunFaceSearchControl* control = faceControlOf(service);
    if (!control)
        return faceControlMissing();
    QString photoPath = params.value(QStringLiteral("photoPath")).trimmed();
    if (photoPath.isEmpty())
        return failedResult(QStringLiteral("MISSING_PARAMETER"), QStringLiteral("Missing required parameter: photoPath"),
                            400);
    const QUrl asUrl(photoPath);
    if (asUrl.isValid() && asUrl.isLocalFile())
        photoPath = asUrl.toLocalFile();
    const QFileInfo info(photoPath);
    if (!info.exists() || !info.isFile())
        return failedResult(QStringLiteral("FILE_NOT_FOUND"), QStringLiteral("photoPath does not exist"), 404);
    {
        QFile file(photoPath);
        if (!file.open(QIODevice::ReadOnly))
            return failedResult(QStringLiteral("PERMISSION_DENIED"), QStringLiteral("photoPath is not readable"), 403);
    }
    if (info.size() > kMaxFacePhotoBytes)
        return failedResult(QStringLiteral("PAYLOAD_TOO_LARGE"), QStringLiteral("photoPath size exceeds 10MB"), 400);

    ErrorPayload error;
    SearchWindow window;
    if (!readSearchWindow(params, &window, &error))
        return failedResult(error);
    CameraScope scope;
    if (!readCameraScope(service, params, &scope, &error))
        return failedResult(error);

    if (!control->queryFaceSearchByPhoto(photoPath, window.start, window.end, -1, true, scope.resourceType,
                                         scope.resources, -1, QStringLiteral("none"), 0, 100, QString(), false))
        return failedResult(QStringLiteral("SEARCH_FAILED"), QStringLiteral("Failed to start face-by-photo search"), 500);

    const qint64 startMs = window.start.toMSecsSinceEpoch();
    const qint64 endMs = window.end.toMSecsSinceEpoch();
    return answerControlSearch(
        control,
        [](const QArdunSearchBaseControl* c) -> const TreeModel* {
            return static_cast<const QArdunFaceSearchControl*>(c)->faceSearchModel();
        },
        requestId, QStringLiteral("search.face-by-photo"), window,
        [startMs, endMs](const TreeModel* model, int offset, int limit) {
            return faceResultItemsToJson(model, offset, limit, startMs, endMs);
        });
}

} // namespace automationdata
