#include "timeline/qexportcontrol.h"

#include "timeline/exporthost.h"
#include "videoplayer/threadhandoff.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QJSEngine>
#include <QMetaObject>
#include <QStorageInfo>
#include <QThread>
#include <QVector3D>

// ---------------------------------------------------------------- worker

QExportWorker::QExportWorker(std::shared_ptr<ExportQueueState> state, QObject* parent)
    : QObject(parent), m_state(std::move(state))
{
}

void QExportWorker::stop()
{
    m_state->stop.store(true);
    std::unique_lock<std::mutex> lock(m_state->mutex);
    m_state->wake.notify_all();
}

void QExportWorker::doExportTask()
{
    while (!m_state->stop.load()) {
        QPointer<QExportObject> next;
        {
            std::unique_lock<std::mutex> lock(m_state->mutex);
            for (const QPointer<QExportObject>& task : std::as_const(m_state->tasks)) {
                if (task && task->type() == QLatin1String("export") &&
                    task->taskState() == BackgroundTaskObject::NotStarted) {
                    next = task;
                    break;
                }
            }
            if (!next) {
                if (!m_state->stop.load())
                    m_state->wake.wait_for(lock, std::chrono::milliseconds(kIdleWaitMs));
                continue;
            }
            m_state->current = next;
        }
        // The task stays alive while it runs: removeTask and the data
        // service leave a busy task alone.
        next->process();
        std::unique_lock<std::mutex> lock(m_state->mutex);
        m_state->current = nullptr;
    }
}

// ---------------------------------------------------------------- control

QExportControl::QExportControl(QObject* parent) : QObject(parent), m_state(std::make_shared<ExportQueueState>())
{
    m_diskTimer.setSingleShot(true);
    if (QObject* owner = QExportObject::host()->taskOwner())
        connect(this, SIGNAL(unfinishedTaskChanged()), owner, SIGNAL(unfinishedTaskNumChanged()));
}

QExportControl::~QExportControl()
{
    shutDownWorker(kReleaseWaitMs);
}

int QExportControl::unfinishedTask() const
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    int count = 0;
    for (const QPointer<QExportObject>& task : std::as_const(m_state->tasks))
        if (task && task->taskState() < BackgroundTaskObject::UserCanceled)
            ++count;
    return count;
}

QList<QExportObject*> QExportControl::tasks() const
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    QList<QExportObject*> out;
    for (const QPointer<QExportObject>& task : std::as_const(m_state->tasks))
        if (task)
            out << task.data();
    return out;
}

QDateTime QExportControl::clampedEnd(const QDateTime& startTime, const QDateTime& endTime, const QDateTime& now)
{
    const QDateTime latest = now.addSecs(-60);
    if (endTime.toSecsSinceEpoch() < latest.toSecsSinceEpoch())
        return endTime;
    qDebug() << "before end time" << endTime << "after clamped end time" << latest;
    // A range that lies wholly in the last minute keeps its own end.
    if (startTime >= latest)
        return endTime;
    return latest;
}

void QExportControl::ensureStorageProbe()
{
    if (m_storage)
        return;
    m_storage = new QStorageInfo;
    m_diskTimer.setSingleShot(true);
    connect(&m_diskTimer, &QTimer::timeout, this, &QExportControl::onUpdateAvailableDiskSizeMB, Qt::UniqueConnection);
}

void QExportControl::addExportTask(QString channelID, int streamID, QDateTime startTime, QDateTime endTime,
                                   QString exportPath, bool hasWatermark, bool hasFaceBlur, bool isMute,
                                   bool hasChannelName, bool hasTimeStamp, E_MediaFileFormat mediaFileFormat,
                                   E_PlaybackRecordingType playbackRecordingType,
                                   E_MediaFileVideoSize mediaFileResolution, bool hasComment, QString mergeResolution,
                                   QString cameraName, bool dewarped, int mountType, int viewType, QVariant ptzList)
{
    QList<QVector3D> views;
    for (const QVariant& item : ptzList.toList())
        views << (item.canConvert<QVector3D>() ? item.value<QVector3D>() : QVector3D());
    const QDateTime end = clampedEnd(startTime, endTime, QDateTime::currentDateTime());

    ExportHost* host = QExportObject::host();
    auto* task = new QExportObject(channelID, streamID, startTime, end, exportPath, hasWatermark, hasFaceBlur, isMute,
                                   hasChannelName, hasTimeStamp, int(mediaFileFormat), int(playbackRecordingType),
                                   int(mediaFileResolution), hasComment, mergeResolution, cameraName, dewarped,
                                   mountType, viewType, views, host->taskOwner());
    connect(task, &QExportObject::notifyExportError, this,
            [this, task](int code, const QString& path, bool h265) { emit notifyExportError(code, path, h265, task); });
    connect(task, &QExportObject::notifyExportDateTimeNotExisted, this, &QExportControl::notifyExportDateTimeNotExisted);
    connect(task, &QExportObject::notifyExportTimeOut, this, &QExportControl::notifyExportTimeOut);
    connect(task, &QExportObject::notifyExportComplete, this, &QExportControl::notifyExportComplete);
    connect(task, &BackgroundTaskObject::taskStateChanged, this, &QExportControl::unfinishedTaskChanged);

    ensureStorageProbe();
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        m_state->tasks << task;
    }
    QJSEngine::setObjectOwnership(task, QJSEngine::CppOwnership);
    host->addBackgroundTask(task);
    host->announceUnfinishedTasks();
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        m_state->wake.notify_all();
    }
    emit unfinishedTaskChanged();

    if (!m_worker) {
        if (!m_thread) {
            // Not the control's child: it may outlive a control destroyed
            // while a task runs (see the destructor).
            m_thread = new QThread;
            m_thread->setObjectName(QStringLiteral("ExportWorker"));
            // The thread deletes itself once stopped (see shutDownWorker);
            // linked before it starts, so it sees the link.
            QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
        }
        m_worker = new QExportWorker(m_state);
        QObject::connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
        m_worker->moveToThread(m_thread);
        // Started once the worker and its link are in place: a link made
        // while the thread runs is read by it with no order between the two.
        if (!m_thread->isRunning())
            m_thread->start(QThread::LowPriority);
        // A hand-off that orders the worker's construction (and the link
        // above) before its run on the worker thread.
        videoplayer::postTo(m_worker, [worker = m_worker] { worker->doExportTask(); });
    }
    emit exportTaskAdded(task);
}

void QExportControl::removeTask(QExportObject* task)
{
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        const qsizetype at = m_state->tasks.indexOf(QPointer<QExportObject>(task));
        if (at >= 0)
            m_state->tasks.removeAt(at);
    }
    ExportHost* host = QExportObject::host();
    if (task) {
        host->takeBackgroundTask(task);
        if (task->isBusy()) {
            qDebug() << "Delete after export finished";
        } else {
            QPointer<QExportObject> guard(task);
            QTimer::singleShot(1000, task, [guard] {
                if (guard)
                    guard->deleteLater();
            });
        }
    }
    host->announceUnfinishedTasks();
}

void QExportControl::onUpdateAvailableDiskSizeMB()
{
    if (!m_storage || !m_storage->isValid())
        return;
    m_storage->refresh();
    m_availableDiskSizeMB = m_storage->bytesAvailable() / 1048576;
    emit availableDiskSizeMBChanged();
    m_diskTimer.start(kDiskRefreshMs);
}

void QExportControl::setStorageInfoPath(QString path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    m_storageFolder = slash >= 0 ? path.left(slash + 1) : QString();
    ensureStorageProbe();
    m_storage->setPath(m_storageFolder);
    m_diskTimer.start(0);
}

void QExportControl::cancelExport()
{
    m_diskTimer.stop();
    std::unique_lock<std::mutex> lock(m_state->mutex);
    if (m_state->current)
        m_state->current->cancel();
}

void QExportControl::cancelExport(QExportObject* task)
{
    if (task)
        task->cancel();
    removeTask(task);
}

void QExportControl::retryExport(QExportObject* task)
{
    if (!task)
        return;
    task->setTaskState(BackgroundTaskObject::NotStarted);
    std::unique_lock<std::mutex> lock(m_state->mutex);
    m_state->wake.notify_all();
}

void QExportControl::shutDownWorker(int waitMs)
{
    m_diskTimer.stop();
    m_state->stop.store(true);
    QPointer<QExportObject> running;
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        m_state->tasks.clear();
        m_state->wake.notify_all();
        running = m_state->current;
    }
    if (running)
        running->cancel();
    QExportWorker* worker = m_worker;
    m_worker = nullptr;
    delete m_storage;
    m_storage = nullptr;
    QThread* thread = m_thread;
    m_thread = nullptr;
    // A worker still finishing its task keeps the old state, stopped; a
    // later addExportTask starts a new worker on a state of its own, so two
    // workers never share one queue.
    m_state = std::make_shared<ExportQueueState>();
    if (!thread) {
        delete worker;
        return;
    }
    // The worker leaves doExportTask once the running task has stopped (the
    // pass wait ends within a second of the cancel, and the engine's Stop
    // joins its export thread); the thread's event loop then quits, the
    // worker is deleted on its thread and the thread deletes itself (both
    // linked when they were made).
    thread->quit();
    if (waitMs > 0 && !thread->wait(QDeadlineTimer(waitMs)))
        qWarning() << "export worker still stopping; it ends by itself";
}

void QExportControl::releaseWorker()
{
    shutDownWorker(0);
}

void QExportControl::clearAllFinishedTasks()
{
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        m_state->tasks.removeIf([](const QPointer<QExportObject>& task) {
            return !task || task->taskState() >= BackgroundTaskObject::UserCanceled;
        });
    }
    QExportObject::host()->clearFinishedBackgroundTasks();
    emit unfinishedTaskChanged();
}
