#pragma once
// search.event: one page of the signed-in server's event log (surveillance
// events or system events) in a time range, as normalised entries, mirrored in
// the client's Event tab. The server request runs asynchronously; the
// operation answers a pending result that resolves on the GUI thread.

#include <utility>

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include "automation/qautomationbridge.h"

class ZoltDataService;

namespace automationdata {

// The server query key and id list of a category ("surveillance" or
// "system", already lower-cased); empty texts for any other word.
std::pair<QString, QString> mapCategoryToEventFilter(const QString& category);

// What one event-log query asks for.
struct EventLogQuery {
    int offset = 0;
    int limit = 50;
    qint64 startMs = 0;
    qint64 endMs = 0;
    QString filterKey;
    QString filterValue;
    QString keyword;   // trimmed; sent percent-encoded as UTF-8
    QString channelId; // sent unchanged
};

// The query of "/logs/logs" in the server's order, without the session part.
QString eventLogQueryString(const EventLogQuery& query);

// One server entry under the automation keys; a missing source key stays
// missing, a value that is no object gives an empty entry.
QJsonObject eventEntryFromServer(const QJsonValue& entry);

// Opens the Event tab on `frame` (when it has the entry points) and runs the
// same search there; each missing object is skipped.
void mirrorEventSearch(QObject* frame, qint64 startMs, qint64 endMs, const QString& channelId,
                       const QString& category, const QString& keyword);

// search.event.
QAutomationBridge::OperationResult searchEvents(ZoltDataService* service, const QString& requestId,
                                                const QAutomationParams& params);

} // namespace automationdata
