#pragma once
// search.bookmark: the servers' bookmark search run on the search manager's
// bookmark control (a metadata search of the servers' bookmark source), and
// the JSON items of a metadata result model. The operation answers pending
// while the control searches; nothing blocks the GUI thread.

#include <functional>

#include <QDateTime>
#include <QJsonArray>
#include <QString>
#include <QStringList>

#include "automation/qautomationbridge.h"

class QArdunSearchBaseControl;
class TreeModel;
class ZoltDataService;

namespace automationdata {

// The rows [offset, offset + limit) of a metadata result model as items: the
// page search.results answers too (metaDataModelPage).
QJsonArray metaDataItemsToJson(const TreeModel* model, int offset, int limit);

// The time range and page window of a control-backed search, read in order
// (startTime, endTime, the range, timeout, offset, limit); false with the
// first error filled in.
struct SearchWindow {
    QDateTime start;
    QDateTime end;
    int timeoutMs = 0;
    int offset = 0;
    int limit = 0;
};
bool readSearchWindow(const QAutomationParams& params, SearchWindow* window, QAutomationServer::ErrorPayload* error);

// The scope of a control-backed search from its channelID (else channelId):
// one camera (type "Camera" and its id) or none (empty type and list, no
// rights filter). False with CHANNEL_NOT_FOUND for a camera the data service
// does not know.
struct CameraScope {
    QString resourceType;
    QStringList resources;
};
bool readCameraScope(ZoltDataService* service, const QAutomationParams& params, CameraScope* scope,
                     QAutomationServer::ErrorPayload* error);

// The answer of a control-backed search whose query has been sent: once the
// control has left Searching (at most the window's timeout) the rows
// [offset, offset + limit) of its result model as items, count, offset,
// limit and the control's total, under `operation`; SEARCH_TIMEOUT else.
// The rows are metadata items unless `items` makes them otherwise.
using ModelItems = std::function<QJsonArray(const TreeModel* model, int offset, int limit)>;
QAutomationBridge::OperationResult answerControlSearch(QArdunSearchBaseControl* control,
                                                       const TreeModel* (*model)(const QArdunSearchBaseControl*),
                                                       const QString& requestId, const QString& operation,
                                                       const SearchWindow& window, ModelItems items = {});

// search.bookmark: startTime, endTime, timeout, offset, limit, then the
// channel (channelID or channelId; empty: every camera the user may view)
// and the keyword. Answers items, count, offset, limit and total.
QAutomationBridge::OperationResult searchBookmarks(ZoltDataService* service, const QString& requestId,
                                                   const QAutomationParams& params);

} // namespace automationdata
