// The background task list: entries created, updated and removed from QML,
// from the server's search and export notices and from the time-lapse
// service's answers. GUI thread only; the model and the index have no lock.
#include "dataservice/zoltdataservice.h"

#include "serverautonomy/qardunautonomy.h"
#include "settings/treemodel.h"

#include <QDebug>
#include <QJsonArray>
#include <QMetaEnum>
#include <QQmlEngine>
#include <QTimer>

namespace {

void deleteTaskAfterASecond(QObject* object)
{
    // QML delegates may still be bound to the entry for a moment.
    QTimer::singleShot(1000, object, &QObject::deleteLater);
}

QDateTime fromMs(double ms)
{
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms));
}

const char* taskStateName(int state)
{
    const char* name = QMetaEnum::fromType<BackgroundTaskObject::TaskState>().valueToKey(state);
    return name ? name : "?";
}

} // namespace

QObject* ZoltDataService::bgTaskModel() const
{
    return m_bgTaskModel;
}

void ZoltDataService::setBgTaskModel(QObject* model)
{
    auto* tree = qobject_cast<TreeModel*>(model);
    if (!tree || tree == m_bgTaskModel)
        return;
    m_bgTaskModel = tree;
    emit bgTaskModelChanged();
}

int ZoltDataService::unfinishedTaskNum() const
{
    int count = 0;
    for (const BackgroundTaskObject* task : m_backgroundTasks)
        if (task->taskState() < BackgroundTaskObject::UserCanceled)
            ++count;
    return count;
}

void ZoltDataService::addBackgroundTask(BackgroundTaskObject* task)
{
    QQmlEngine::setObjectOwnership(task, QQmlEngine::CppOwnership);
    // A guid is listed once: an older entry under it could never be updated,
    // removed by its guid or counted again, so it leaves the list.
    if (BackgroundTaskObject* older = m_backgroundTasks.value(task->guid())) {
        m_bgTaskModel->removeRowByData(QVariant::fromValue<QObject*>(older));
        deleteTaskAfterASecond(older);
    }
    m_bgTaskModel->insertRow(0, QVariant::fromValue<QObject*>(task));
    m_backgroundTasks.insert(task->guid(), task);
}

void ZoltDataService::takeBackgroundTask(BackgroundTaskObject* task)
{
    if (!task)
        return;
    m_bgTaskModel->removeRowByData(QVariant::fromValue<QObject*>(task));
    if (m_backgroundTasks.value(task->guid()) == task)
        m_backgroundTasks.remove(task->guid());
}

bool ZoltDataService::removeTaskEntry(const QString& guid, const QString& kind)
{
    BackgroundTaskObject* task = m_backgroundTasks.value(guid);
    if (!task || (!kind.isEmpty() && task->type() != kind))
        return false;
    m_backgroundTasks.remove(guid);
    m_bgTaskModel->removeRowByData(QVariant::fromValue<QObject*>(task));
    deleteTaskAfterASecond(task);
    emit unfinishedTaskNumChanged();
    return true;
}

// ---- system tasks ----

void ZoltDataService::updateSystemTask(QString guid, QString name, QString type, int remainTime, int progress)
{
    SystemTaskObject* task = nullptr;
    if (BackgroundTaskObject* known = m_backgroundTasks.value(guid)) {
        task = qobject_cast<SystemTaskObject*>(known);
        if (!task)
            return;
    } else {
        task = new SystemTaskObject(guid, name, type, QDateTime::currentDateTime(), this);
        task->setTaskState(BackgroundTaskObject::Ongoing);
        addBackgroundTask(task);
    }
    task->setName(name);
    task->setTaskType(type);
    task->setProgressPercent(progress);
    task->setEstimateTimeSec(remainTime);
    emit unfinishedTaskNumChanged();
}

void ZoltDataService::removeBgTask(QString guid)
{
    removeTaskEntry(guid, QString());
}

// ---- smart searches ----

void ZoltDataService::addSearchTask(QString guid, QString channelID, int streamID, QDateTime startTime,
                                    QDateTime endTime)
{
    addBackgroundTask(new MotionSearchTaskObject(guid, channelID, streamID, startTime, endTime,
                                            QDateTime::currentDateTime(), this));
}

void ZoltDataService::updateSearchTask(QString guid, QString channelID, int streamID, QDateTime startTime,
                                       QDateTime endTime, QDateTime createdTime, int state, int progress,
                                       int resultnum, int searchType, QString data, QString processor)
{
    MotionSearchTaskObject* task = nullptr;
    if (BackgroundTaskObject* known = m_backgroundTasks.value(guid)) {
        task = qobject_cast<MotionSearchTaskObject*>(known);
        if (!task)
            return;
    } else {
        task = new MotionSearchTaskObject(guid, channelID, streamID, startTime, endTime, createdTime, this);
        addBackgroundTask(task);
    }
    task->setTaskState(state);
    task->setProgressPercent(progress);
    task->setResultNum(resultnum);
    task->setData(data);
    task->setIsIntermediate(false);
    task->setServerOnline(true);
    task->setSearchType(searchType);
    if (!processor.isEmpty())
        task->setProcessor(processor);
    emit unfinishedTaskNumChanged();
}

void ZoltDataService::removeSearchTask(QString guid)
{
    removeTaskEntry(guid, QStringLiteral("motionsearch"));
}

void ZoltDataService::setIntermediateState(QString guid, int state)
{
    auto* task = taskOfKind<MotionSearchTaskObject>(guid);
    if (!task)
        return;
    task->setTaskState(state);
    task->setIsIntermediate(true);
    emit unfinishedTaskNumChanged();
}

QStringList ZoltDataService::getSearchTaskObjects(const QString& autonomyGuid) const
{
    QStringList guids;
    for (auto it = m_backgroundTasks.cbegin(); it != m_backgroundTasks.cend(); ++it) {
        auto* task = qobject_cast<MotionSearchTaskObject*>(it.value());
        if (!task)
            continue;
        if (!autonomyGuid.isEmpty()) {
            auto* server = qobject_cast<QArdunAutonomy*>(
                const_cast<ZoltDataService*>(this)->getAutonomyByChannelID(task->channelID()));
            if (!server || server->guid() != autonomyGuid)
                continue;
        }
        guids << it.key();
    }
    return guids;
}

void ZoltDataService::markSearchTasksServerOffline(const QString& autonomyGuid, bool online)
{
    bool markedError = false;
    for (BackgroundTaskObject* entry : std::as_const(m_backgroundTasks)) {
        auto* task = qobject_cast<MotionSearchTaskObject*>(entry);
        if (!task)
            continue;
        auto* server = qobject_cast<QArdunAutonomy*>(getAutonomyByChannelID(task->channelID()));
        if (!server || server->guid() != autonomyGuid)
            continue;
        task->setServerOnline(online);
        if (!online && task->taskState() < BackgroundTaskObject::UserCanceled) {
            qDebug() << "search task server offline, mark error:" << task->guid();
            task->setTaskState(BackgroundTaskObject::Error);
            markedError = true;
        }
    }
    if (markedError)
        emit unfinishedTaskNumChanged();
}

void ZoltDataService::updateSearchResult(QString taskid, QString status, int progress)
{
    if (!quickDataReady())
        return;
    static const QHash<QString, int> kStates = {
        {QStringLiteral("pending"), BackgroundTaskObject::NotStarted},
        {QStringLiteral("running"), BackgroundTaskObject::Ongoing},
        {QStringLiteral("cancelled"), BackgroundTaskObject::UserCanceled},
        {QStringLiteral("failed"), BackgroundTaskObject::Error},
        {QStringLiteral("done"), BackgroundTaskObject::Finished},
    };
    const auto found = kStates.constFind(status);
    if (found == kStates.cend()) {
        qDebug() << "updateSearchResult fail unknown status:" << status;
        return;
    }
    const int state = found.value();
    qDebug() << "search task update:" << taskid << taskStateName(state) << progress;
    auto* task = taskOfKind<MotionSearchTaskObject>(taskid);
    if (!task)
        return;
    task->setIsIntermediate(false);
    task->setServerOnline(true);
    if (state != task->taskState()) {
        task->setTaskState(state);
        task->setProgressPercent(progress);
        if (state == BackgroundTaskObject::Error || state == BackgroundTaskObject::Finished)
            emit searchTaskChanged(task->channelID());
        emit unfinishedTaskNumChanged();
    } else {
        task->setProgressPercent(progress);
    }
}

// ---- exports the server writes ----

void ZoltDataService::updateExportByServerTask(QString guid, QString channelID, int streamID, QString account,
                                               int recType, QString filePrefix, QString fileName, QString exportPath,
                                               double totalSize, QDateTime startTime, QDateTime endTime,
                                               QDateTime createdTime, int state, int progress)
{
    ExportByServerTaskObject* task = nullptr;
    if (BackgroundTaskObject* known = m_backgroundTasks.value(guid)) {
        task = qobject_cast<ExportByServerTaskObject*>(known);
        if (!task)
            return;
    } else {
        task = new ExportByServerTaskObject(guid, channelID, streamID, account, recType, filePrefix, fileName,
                                            exportPath, totalSize, startTime, endTime, createdTime, 0, this);
        addBackgroundTask(task);
    }
    task->setTaskState(BackgroundTaskObject::exportByServerStateToTaskState(state));
    task->setProgressPercent(progress);
    emit unfinishedTaskNumChanged();
}

void ZoltDataService::addExportByServerTask(ArdunAgentData::RealtimeEvent::ExportByServerResultObj obj)
{
    const QString exportPath = QString::fromStdString(obj.dest) + QLatin1Char('/') + QString::fromStdString(obj.folder);
    auto* task = new ExportByServerTaskObject(
        QString::fromStdString(obj.id), QString::fromStdString(obj.channel_uuid), obj.stream_id,
        QString::fromStdString(obj.account), obj.rec_type, QString::fromStdString(obj.file_prefix),
        QString::fromStdString(obj.file_name), exportPath, obj.total_size, fromMs(obj.start_time),
        fromMs(obj.end_time), fromMs(obj.created_time), obj.error, this);
    addBackgroundTask(task);
    task->setTaskState(BackgroundTaskObject::exportByServerStateToTaskState(obj.state));
    task->setProgressPercent(obj.progress);
    emit unfinishedTaskNumChanged();
    // Only the operator who started the export is told of its failure.
    if (task->errorCode() != 0 && task->account() == username())
        emit exportByServerTaskErrorObj(task);
}

void ZoltDataService::removeExportByServerTask(QString guid)
{
    removeTaskEntry(guid, QStringLiteral("exportByServer"));
}

void ZoltDataService::updateExportByServerResult(QString taskid, QString fileName, QString exportPath,
                                                 double totalSize, int state, int progress, int errorCode)
{
    if (!quickDataReady())
        return;
    const int taskState = BackgroundTaskObject::exportByServerStateToTaskState(state);
    qDebug() << "export by server NAS task update:" << taskid << fileName << exportPath << totalSize
             << taskStateName(taskState) << progress << errorCode << state;
    auto* task = taskOfKind<ExportByServerTaskObject>(taskid);
    if (!task)
        return;
    if (task->fileName().isEmpty())
        task->setFileName(fileName);
    if (task->totalSize() == 0)
        task->setTotalSize(totalSize);
    if (taskState != task->taskState()) {
        task->setTaskState(taskState);
        task->setProgressPercent(progress);
        task->setExportPath(exportPath);
        emit unfinishedTaskNumChanged();
    } else {
        task->setProgressPercent(progress);
    }
    if (errorCode != 0) {
        task->setErrorCode(errorCode);
        qDebug() << "Export to server NAS result error: taskID =" << task->guid() << "errorCode = " << errorCode;
        if (task->account() == username())
            emit exportByServerTaskErrorObj(task);
    }
}

void ZoltDataService::clearAllFinishedTasks()
{
    for (int row = m_bgTaskModel->rowCount() - 1; row >= 0; --row) {
        auto* task = qobject_cast<BackgroundTaskObject*>(m_bgTaskModel->itemAt(row).value<QObject*>());
        if (!task || task->type() != QLatin1String("export") || task->taskState() <= BackgroundTaskObject::Ongoing)
            continue;
        m_bgTaskModel->removeRows(row, 1);
        if (m_backgroundTasks.value(task->guid()) == task)
            m_backgroundTasks.remove(task->guid());
        deleteTaskAfterASecond(task);
    }
}

void ZoltDataService::clearBackgroundTasks()
{
    for (int row = m_bgTaskModel->rowCount() - 1; row >= 0; --row) {
        QObject* task = m_bgTaskModel->itemAt(row).value<QObject*>();
        m_bgTaskModel->removeRows(row, 1);
        if (task)
            deleteTaskAfterASecond(task);
    }
    m_backgroundTasks.clear();
    m_downloadingTimelapseGuid.clear();
    emit unfinishedTaskNumChanged();
}

// ---- the QML timers ----

void ZoltDataService::updateUnfinishTask()
{
    for (BackgroundTaskObject* task : std::as_const(m_backgroundTasks))
        if (task->taskState() == BackgroundTaskObject::Ongoing)
            task->setElapsedTimeSec(task->elapsedTimeSec() + 1);
}

void ZoltDataService::updateTaskTimeText()
{
    for (BackgroundTaskObject* task : std::as_const(m_backgroundTasks))
        if (task->taskState() == BackgroundTaskObject::NotStarted || task->type() == QLatin1String("motionsearch"))
            task->refreshCreatedTimeText();
}

// ---- time-lapse videos ----

int ZoltDataService::timelapseStateToTaskState(const QString& state)
{
    if (state == QLatin1String("queued") || state == QLatin1String("processing"))
        return BackgroundTaskObject::Ongoing;
    if (state == QLatin1String("finished") || state == QLatin1String("completed"))
        return BackgroundTaskObject::Finished;
    if (state == QLatin1String("canceled") || state == QLatin1String("cancelled"))
        return BackgroundTaskObject::UserCanceled;
    if (state == QLatin1String("failed") || state == QLatin1String("error"))
        return BackgroundTaskObject::Error;
    return BackgroundTaskObject::NotStarted;
}

void ZoltDataService::updateTimelapseTask(QString guid, QString serverTaskId, QString channelID, int streamId,
                                          int timeCompressRatio, QString outputPath, QString outputFilename,
                                          QDateTime startTime, QDateTime endTime, QDateTime createdTime, int state,
                                          int progress, QString failureReason)
{
    TimelapseTaskObject* task = nullptr;
    if (BackgroundTaskObject* known = m_backgroundTasks.value(guid)) {
        task = qobject_cast<TimelapseTaskObject*>(known);
        if (!task)
            return;
    } else {
        task = new TimelapseTaskObject(guid, serverTaskId, channelID, streamId, timeCompressRatio, outputPath,
                                       outputFilename, startTime, endTime, createdTime, this);
        addBackgroundTask(task);
    }
    task->setTaskState(state);
    task->setProgressPercent(progress);
    if (!failureReason.isEmpty())
        task->setFailureReason(failureReason);
    emit unfinishedTaskNumChanged();
}

void ZoltDataService::parseAndUpdateTimelapseTask(QJsonObject taskJson)
{
    const QString taskId = QString::number(taskJson.value(QStringLiteral("task_id")).toInteger());
    auto ms = [&](const char* key) {
        return QDateTime::fromMSecsSinceEpoch(taskJson.value(QLatin1String(key)).toInteger());
    };
    updateTimelapseTask(QStringLiteral("timelapse_%1").arg(taskId), taskId,
                        taskJson.value(QStringLiteral("channel_id")).toString(),
                        taskJson.value(QStringLiteral("stream_id")).toInt(),
                        taskJson.value(QStringLiteral("time_compress_ratio")).toInt(),
                        taskJson.value(QStringLiteral("output_path")).toString(),
                        taskJson.value(QStringLiteral("output_filename")).toString(), ms("start_time"),
                        ms("end_time"), ms("created_time"),
                        timelapseStateToTaskState(taskJson.value(QStringLiteral("state")).toString()),
                        taskJson.value(QStringLiteral("progress")).toInt(),
                        taskJson.value(QStringLiteral("failure_reason")).toString());
}

void ZoltDataService::onTimelapseListTasksResult(QJsonObject result)
{
    bool running = false;
    int total = 0;
    for (const char* group : {"pending", "completed", "failed", "canceled"}) {
        const QJsonArray tasks = result.value(QLatin1String(group)).toObject().value(QStringLiteral("tasks")).toArray();
        for (const QJsonValue& value : tasks) {
            const QJsonObject task = value.toObject();
            const QString state = task.value(QStringLiteral("state")).toString();
            qDebug() << "[Timelapse] task:" << task.value(QStringLiteral("task_id")).toInteger() << "state:" << state
                     << "progress:" << task.value(QStringLiteral("progress")).toInt()
                     << "channel:" << task.value(QStringLiteral("channel_id")).toString();
            parseAndUpdateTimelapseTask(task);
            running = running || state == QLatin1String("queued") || state == QLatin1String("processing");
            ++total;
        }
    }
    qDebug() << "[Timelapse] listTasks returned" << total << "tasks total";
    if (m_iface.timelapseApi)
        QMetaObject::invokeMethod(m_iface.timelapseApi, running ? "startPolling" : "stopPolling");
}

void ZoltDataService::onTimelapseCurrentTaskResult(QJsonObject result)
{
    const QString state = result.value(QStringLiteral("state")).toString();
    qDebug() << "[Timelapse] currentTask:" << result.value(QStringLiteral("task_id")).toInteger() << "state:" << state
             << "progress:" << result.value(QStringLiteral("progress")).toInt();
    parseAndUpdateTimelapseTask(result);
    if (timelapseStateToTaskState(state) != BackgroundTaskObject::Ongoing && m_iface.timelapseApi)
        QMetaObject::invokeMethod(m_iface.timelapseApi, "stopPolling");
}

void ZoltDataService::removeTimelapseTask(QString guid)
{
    removeTaskEntry(guid, QStringLiteral("timelapse"));
}

void ZoltDataService::startTimelapseDownload(QString guid, QString localPath)
{
    auto* task = taskOfKind<TimelapseTaskObject>(guid);
    if (!task)
        return;
    m_downloadingTimelapseGuid = guid;
    task->setIsDownloading(true);
    task->setDownloadProgress(0);
    QString fileName = task->outputFilename();
    if (!fileName.contains(QLatin1Char('.')))
        fileName += QStringLiteral(".mp4");
    if (m_iface.timelapseApi)
        QMetaObject::invokeMethod(m_iface.timelapseApi, "downloadFile",
                                  Q_ARG(QString, task->outputPath() + QLatin1Char('/') + fileName),
                                  Q_ARG(QString, localPath));
}

void ZoltDataService::setTimelapseApi(QObject* api)
{
    if (m_iface.timelapseApi)
        disconnect(m_iface.timelapseApi, nullptr, this, nullptr);
    m_iface.timelapseApi = api;
    if (!api)
        return;
    // The client is reached by its signal names; its class lives with the
    // playback subsystem.
    const QMetaObject* from = api->metaObject();
    const QMetaObject* to = metaObject();
    static const struct {
        const char* signal;
        const char* method;
    } kLinks[] = {
        {"listTasksResult(QJsonObject)", "onTimelapseListTasksResult(QJsonObject)"},
        {"currentTaskResult(QJsonObject)", "onTimelapseCurrentTaskResult(QJsonObject)"},
        {"downloadProgress(qint64,qint64)", "onTimelapseDownloadProgress(qint64,qint64)"},
        {"downloadFinished(QString)", "onTimelapseDownloadFinished(QString)"},
        {"downloadFailed(QString)", "onTimelapseDownloadFailed(QString)"},
    };
    for (const auto& link : kLinks) {
        const int signalIndex = from->indexOfSignal(link.signal);
        if (signalIndex >= 0)
            connect(api, from->method(signalIndex), this, to->method(to->indexOfMethod(link.method)));
    }
}

void ZoltDataService::onTimelapseDownloadProgress(qint64 received, qint64 total)
{
    auto* task = taskOfKind<TimelapseTaskObject>(m_downloadingTimelapseGuid);
    if (!task || total <= 0 || !task->isDownloading())
        return;
    task->setDownloadProgress(static_cast<int>(received * 100 / total));
}

void ZoltDataService::onTimelapseDownloadFinished(const QString& localPath)
{
    if (auto* task = taskOfKind<TimelapseTaskObject>(m_downloadingTimelapseGuid)) {
        task->setIsDownloading(false);
        task->setDownloadProgress(100);
    }
    m_downloadingTimelapseGuid.clear();
    emit timelapseDownloadFinished(localPath);
}

void ZoltDataService::onTimelapseDownloadFailed(const QString& errorMessage)
{
    if (auto* task = taskOfKind<TimelapseTaskObject>(m_downloadingTimelapseGuid)) {
        task->setIsDownloading(false);
        task->setDownloadProgress(0);
    }
    m_downloadingTimelapseGuid.clear();
    emit timelapseDownloadFailed(errorMessage);
}
