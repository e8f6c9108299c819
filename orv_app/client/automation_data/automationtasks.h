#pragma once
// The background-task operations of the automation bridge over the data
// service's task list (`bgTaskModel`): task.list, task.status (also
// export.status and export.download) and task.unfinishedCount, and the JSON
// record of one task.

#include <QJsonObject>
#include <QString>

#include "automation/qautomationbridge.h"

class BackgroundTaskObject;
class TreeModel;
class ZoltDataService;

namespace automationdata {

// The data service's task list; null without a service or list.
TreeModel* backgroundTaskModel(ZoltDataService* service);
// The task object of a top-level row; null for a row without one.
BackgroundTaskObject* backgroundTaskAt(TreeModel* model, int row);

// The record of one task: the common members, then those of its class; the
// empty object for none.
QJsonObject taskToJson(const BackgroundTaskObject* task);
// The first listed task whose guid equals `id` exactly; null when none (or
// without a data service or task list).
BackgroundTaskObject* findBackgroundTask(ZoltDataService* service, const QString& id);

QAutomationBridge::OperationResult listTasks(ZoltDataService* service, const QString& requestId,
                                             const QAutomationParams& params);
QAutomationBridge::OperationResult getTaskStatus(ZoltDataService* service, const QString& requestId,
                                                 const QAutomationParams& params);
QAutomationBridge::OperationResult countUnfinishedTasks(ZoltDataService* service, const QString& requestId,
                                                        const QAutomationParams& params);

} // namespace automationdata
