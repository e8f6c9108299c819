#pragma once
// The face searches of the automation: search.face (one page of the login
// server's face-recognition metadata, mirrored in the Face Search tab on
// page 1), search.faceProfiles (the face profiles of every matching face
// service, asked all at once, merged without duplicates) and
// search.faceByPhoto (the face search control's search by a photo file,
// paged from its result model). Nothing here blocks the GUI thread on a
// server: the HTTP exchanges answer through callbacks and the operations
// answer pending results.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariantList>

#include "automation/qautomationbridge.h"

class ZoltDataService;

namespace automationdata {

// The page size of search.face, fixed.
constexpr int kFacePageSize = 20;
// The highest page search.face takes.
constexpr int kMaxFacePage = 1000000;
// The largest photo search.faceByPhoto sends (10 MiB).
constexpr qint64 kMaxFacePhotoBytes = 10485760;

// What one search.face query asks for.
struct FaceQuery {
    qint64 startMs = 0;
    qint64 endMs = 0;
    int page = 1;
    QString sortOrder = QStringLiteral("DESC");
    QString channelId;
    QString personName;
    QString personId;
    bool strangersOnly = false;
};

// The body of "/orvip/Metadata/Query_ai": {"metadata": {...}} with the times
// as decimal text and the filters that are given.
QJsonObject faceQueryBody(const FaceQuery& query);
// Its query string: start (page - 1) x 20, limit 20, the sort order.
QString faceQueryString(const FaceQuery& query);
// One element of the reply's metadatalist under the automation's keys; keys
// the element lacks stay out, values are copied as they are.
QJsonObject faceMatchItem(const QJsonValue& element);

// The face services of the data service's list, nested lists flattened
// depth-first, maps only.
QVariantList flattenFaceServices(const QVariantList& services);
// The key two profiles are the same by: the trimmed profile id, else the
// trimmed name, channel and subject joined by "|" and lower-cased.
QString faceProfileKey(const QJsonObject& profile, const QString& channelId, const QString& subject);
// A profile of a face service's reply as a search.faceProfiles item.
QJsonObject faceProfileItem(const QJsonObject& profile, const QString& channelId, const QString& subject);

// The items of a face result model: faceResultItemsToJson
// (automationsearchresults.h), which search.results answers too.

// Opens the Face Search tab on `frame` (when it has the entry points) and
// runs the same search there; each missing object is skipped.
void mirrorFaceSearch(QObject* frame, const QString& personName, qint64 startMs, qint64 endMs,
                      const QString& channelId);

// search.face.
QAutomationBridge::OperationResult searchFaces(ZoltDataService* service, const QString& requestId,
                                               const QAutomationParams& params);
// search.faceProfiles (operation "search.face-profiles"); `timeout` bounds
// each service's request, and the requests run at once.
QAutomationBridge::OperationResult listFaceProfiles(ZoltDataService* service, const QString& requestId,
                                                    const QAutomationParams& params);
// search.faceByPhoto (operation "search.face-by-photo").
QAutomationBridge::OperationResult searchFacesByPhoto(ZoltDataService* service, const QString& requestId,
                                                      const QAutomationParams& params);

} // namespace automationdata
