#pragma once
// search.bookmark: the servers' bookmark search run on the search manager's
// bookmark control (a metadata search of the servers' bookmark source), and
// the JSON items of a metadata result model. The operation answers pending
// while the control searches; nothing blocks the GUI thread.

#include <QJsonArray>
#include <QString>

#include "automation/qautomationbridge.h"

class TreeModel;
class ZoltDataService;

namespace automationdata {

// The rows [offset, offset + limit) of a metadata result model as items: the
// page search.results answers too (metaDataModelPage).
QJsonArray metaDataItemsToJson(const TreeModel* model, int offset, int limit);

// search.bookmark: startTime, endTime, timeout, offset, limit, then the
// channel (channelID or channelId; empty: every camera the user may view)
// and the keyword. Answers items, count, offset, limit and total.
QAutomationBridge::OperationResult searchBookmarks(ZoltDataService* service, const QString& requestId,
                                                   const QAutomationParams& params);

} // namespace automationdata
