#pragma once
// search.results: a further window of a search the client's search controls
// already hold (metadata, face, licence plate, bookmark). The chosen control
// is asked for its next page, the operation waits (without blocking the GUI
// thread) until it is no longer searching, then answers rows offset ..
// offset + limit - 1 of the control's result model and its total.

#include <QJsonArray>
#include <QString>

#include "automation/qautomationbridge.h"

class TreeModel;
class ZoltDataService;

namespace automationdata {

// Rows of a metadata result model as items ("id" and "guid" the item's
// guid, "channelID", "timestamp", "timeText", "deviceName", "deviceType",
// "content", "description"); rows without an item are left out, no model
// gives an empty array. A negative offset or limit counts as 0.
QJsonArray metaDataModelPage(const TreeModel* model, int offset, int limit);

// Face results within [startMs, endMs] (a bound below 1 is none), the first
// `offset` of them skipped, at most `limit`: "id", "guid", "channelID",
// "timestamp", "timeText", "userName", "userKey", "providerID", "strangerID",
// "resultID", "confidence", "registered", "description".
QJsonArray faceResultItemsToJson(const TreeModel* model, int offset, int limit, qint64 startMs = 0, qint64 endMs = 0);

// search.results (operation "search.next-page").
QAutomationBridge::OperationResult fetchSearchResults(ZoltDataService* service, const QString& requestId,
                                                      const QAutomationParams& params);

} // namespace automationdata
