/*
 * Turns the data service's list of background tasks into JSON answers. The list is walked row by
 * row, each row's object is cast to a task, and one function builds the record that both the
 * listing and the single-task status return. Nothing is cached here: each request reads the model
 * again, so two answers can differ in rows and progress. A failure sets `error` in the result and
 * leaves the rest of it untouched.
 */
#include "automationtasks.h"

#include <QJsonArray>

#include "automationdataparams.h"
#include "dataservice/zoltdataservice.h"
#include "settings/treemodel.h"
#include "timeline/backgroundtaskobject.h"

namespace automationdata {
namespace {

using OperationResult = QAutomationBridge::OperationResult;

// A result that carries only an error; `status` follows the HTTP codes, such as 404 for an unknown
// task.
OperationResult failed(const QString& code, const QString& message, int status)
{
    OperationResult r;
    r.error = {code, message, status};
    return r;
}

} // namespace

TreeModel* backgroundTaskModel(ZoltDataService* service)
{
    // The cast also gives null when the service's model is of another class, so callers have one
    // null check for both cases.
    return service ? qobject_cast<TreeModel*>(service->bgTaskModel()) : nullptr;
}

BackgroundTaskObject* backgroundTaskAt(TreeModel* model, int row)
{
    // `model` must not be null; callers check it before they walk the rows. A row holding no
    // object, or an object that is no task, comes out of the cast as null.
    return qobject_cast<BackgroundTaskObject*>(model->data(row).value<QObject*>());
}

QJsonObject taskToJson(const BackgroundTaskObject* task)
{
    if (!task)
        return {};
    // The guid is given under both "id" and "taskID", so a client may read either one.
    QJsonObject record{{QStringLiteral("id"), task->guid()},
                       {QStringLiteral("taskID"), task->guid()},
                       {QStringLiteral("type"), task->type()},
                       {QStringLiteral("state"), backgroundTaskStatusName(task->taskState())},
                       {QStringLiteral("progress"), task->progressPercent()},
                       {QStringLiteral("channelID"), task->channelID()},
                       {QStringLiteral("createdAt"), task->createdTime()},
                       {QStringLiteral("startTime"), task->startTime().toMSecsSinceEpoch()},
                       {QStringLiteral("endTime"), task->endTime().toMSecsSinceEpoch()}};
    QString description;
    // The first class that matches decides which extra members are added. A task of none of these
    // classes keeps the common members alone.
    if (const auto* system = qobject_cast<const SystemTaskObject*>(task)) {
        // Both texts are filled in by one call, so a "%2" inside the task type is not replaced by
        // the name. Type "Backup" and name "Disk" give "Backup: Disk".
        description = QStringLiteral("%1: %2").arg(system->taskType(), system->name());
    } else if (const auto* motion = qobject_cast<const MotionSearchTaskObject*>(task)) {
        record.insert(QStringLiteral("resultNum"), motion->resultNum());
        record.insert(QStringLiteral("searchType"), int(motion->searchType()));
        description = motion->data();
    } else if (const auto* server = qobject_cast<const ExportByServerTaskObject*>(task)) {
        record.insert(QStringLiteral("exportPath"), server->exportPath());
        record.insert(QStringLiteral("fileName"), server->fileName());
        record.insert(QStringLiteral("filePrefix"), server->filePrefix());
        // "error" is present only for a nonzero code, so a client can test for the member itself.
        if (server->errorCode() != 0)
            record.insert(QStringLiteral("error"),
                          QJsonObject{{QStringLiteral("code"), server->errorCode()},
                                      {QStringLiteral("message"), QStringLiteral("Export-by-server task reported an error")}});
    } else if (const auto* timelapse = qobject_cast<const TimelapseTaskObject*>(task)) {
        record.insert(QStringLiteral("outputPath"), timelapse->outputPath());
        record.insert(QStringLiteral("outputFilename"), timelapse->outputFilename());
        if (!timelapse->failureReason().isEmpty())
            record.insert(QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), timelapse->failureReason()}});
    }
    // A task without a description has no such member, rather than an empty text.
    if (!description.isEmpty())
        record.insert(QStringLiteral("description"), description);
    return record;
}

BackgroundTaskObject* findBackgroundTask(ZoltDataService* service, const QString& id)
{
    TreeModel* model = backgroundTaskModel(service);
    // An empty id is turned away here; otherwise it would match a task whose guid is empty.
    if (!model || id.isEmpty())
        return nullptr;
    for (int row = 0; row < model->rowCount(); ++row)
        if (BackgroundTaskObject* task = backgroundTaskAt(model, row); task && task->guid() == id)
            return task;
    return nullptr;
}

OperationResult listTasks(ZoltDataService* service, const QString& requestId, const QAutomationParams&)
{
    TreeModel* model = backgroundTaskModel(service);
    if (!model)
        return failed(QStringLiteral("NOT_READY"), QStringLiteral("Background task model is not available"), 503);
    QJsonArray items;
    // Rows without a task are skipped, so the array can be shorter than the model's row count.
    for (int row = 0; row < model->rowCount(); ++row)
        if (const BackgroundTaskObject* task = backgroundTaskAt(model, row))
            items.append(taskToJson(task));
    OperationResult r;
    r.result = listEnvelope(requestId, QStringLiteral("task.list"), items);
    return r;
}

OperationResult getTaskStatus(ZoltDataService* service, const QString& requestId, const QAutomationParams& params)
{
    const QString id = taskIdParam(params);
    // The parameter is checked before the lookup, so a missing id answers 400 and not 404.
    if (id.isEmpty())
        return failed(QStringLiteral("MISSING_PARAMETER"), QStringLiteral("Missing required parameter: taskId"), 400);
    // A missing task model also ends as TASK_NOT_FOUND here, unlike the listing, which answers
    // NOT_READY for it.
    const BackgroundTaskObject* task = findBackgroundTask(service, id);
    if (!task)
        return failed(QStringLiteral("TASK_NOT_FOUND"), QStringLiteral("Task not found"), 404);
    OperationResult r;
    r.result = resultEnvelope(requestId, QStringLiteral("task.status"));
    r.result.insert(QStringLiteral("task"), taskToJson(task));
    return r;
}

OperationResult countUnfinishedTasks(ZoltDataService* service, const QString& requestId, const QAutomationParams&)
{
    // Only the service is needed: the count comes from it directly, so this answers even when
    // there is no task model.
    if (!service)
        return failed(QStringLiteral("NOT_READY"), QStringLiteral("Data service is not available"), 503);
    OperationResult r;
    r.result = resultEnvelope(requestId, QStringLiteral("task.unfinished-count"));
    r.result.insert(QStringLiteral("count"), service->unfinishedTaskNum());
    return r;
}

} // namespace automationdata
