#include "timeline/backgroundtaskobject.h"

#include "serverobjects/serverobjecthost.h"

#include <QDebug>

namespace {

// Stores value and emits the change signal only when it differs.
template <typename Obj, typename T, typename V>
void assign(Obj* obj, T& field, const V& value, void (Obj::*changed)())
{
    if (field == value)
        return;
    field = value;
    emit(obj->*changed)();
}

} // namespace

// ---- BackgroundTaskObject ----

BackgroundTaskObject::BackgroundTaskObject(QObject* parent) : QObject(parent)
{
    connect(this, &BackgroundTaskObject::progressPercentChanged, this, &BackgroundTaskObject::onProgressChanged);
}

BackgroundTaskObject::BackgroundTaskObject(const QString& guid, const QString& channelID, int streamId,
                                           const QDateTime& startTime, const QDateTime& endTime,
                                           const QDateTime& createdTime, QObject* parent)
    : BackgroundTaskObject(parent)
{
    m_guid = guid;
    m_channelID = channelID;
    m_streamId = streamId;
    m_startTime = startTime;
    m_endTime = endTime;
    m_createdTimeSec = createdTime.isValid() ? createdTime.toSecsSinceEpoch() : 0;
}

void BackgroundTaskObject::setStartTime(const QDateTime& value)
{
    if (m_startTime == value)
        return;
    m_startTime = value;
    emit startTimeChanged();
    emit durationChanged();
}

void BackgroundTaskObject::setEndTime(const QDateTime& value)
{
    if (m_endTime == value)
        return;
    m_endTime = value;
    emit endTimeChanged();
    emit durationChanged();
}

qint64 BackgroundTaskObject::duration() const
{
    if (!m_startTime.isValid() || !m_endTime.isValid())
        return 0;
    return m_startTime.secsTo(m_endTime);
}

void BackgroundTaskObject::setStreamId(int value)
{
    assign(this, m_streamId, value, &BackgroundTaskObject::streamIdChanged);
}

void BackgroundTaskObject::setProgressPercent(int value)
{
    if (m_progressPercent.exchange(value) != value)
        emit progressPercentChanged();
}

void BackgroundTaskObject::setTaskState(int value)
{
    if (m_taskState.exchange(value) != value)
        emit taskStateChanged();
}

bool BackgroundTaskObject::moveTaskState(int expected, int value)
{
    if (!m_taskState.compare_exchange_strong(expected, value))
        return false;
    if (expected != value)
        emit taskStateChanged();
    return true;
}

void BackgroundTaskObject::setElapsedTimeSec(qint64 value)
{
    assign(this, m_elapsedTimeSec, value, &BackgroundTaskObject::elapsedTimeSecChanged);
}

void BackgroundTaskObject::setEstimateTimeSec(qint64 value)
{
    assign(this, m_estimateTimeSec, value, &BackgroundTaskObject::estimateTimeSecChanged);
}

void BackgroundTaskObject::onProgressChanged()
{
    const int percent = progressPercent();
    setEstimateTimeSec(percent != 0 ? m_elapsedTimeSec * 100 / percent : 0);
}

QString BackgroundTaskObject::createdTimeText() const
{
    return createdTimeTextAt(m_createdTimeSec, QDateTime::currentDateTime(),
                             ServerObjectHost::instance()->dateFormat());
}

QString BackgroundTaskObject::createdTimeTextAt(qint64 createdTimeSec, const QDateTime& now,
                                                const QString& dateFormat)
{
    const QDateTime created = QDateTime::fromSecsSinceEpoch(createdTimeSec);
    const qint64 s = created.secsTo(now);
    if (s < 60)
        return tr("Just now");
    if (s < 3600)
        return tr("%1mins ago").arg(s / 60);
    if (s <= 86399)
        return tr("%1hrs ago").arg(s / 3600);
    if (s > 172799 || created.date().daysTo(now.date()) > 1)
        return created.toString(QStringLiteral("%1 hh:mm:ss").arg(dateFormat));
    return tr("Yesterday %1").arg(created.toString(QStringLiteral("hh:mm:ss")));
}

BackgroundTaskObject::TaskState BackgroundTaskObject::exportByServerStateToTaskState(int state)
{
    switch (state) {
    case ST_NONE:
    case ST_INIT:
        return NotStarted;
    case ST_START:
        return Ongoing;
    case ST_STOP:
        return UserCanceled;
    case ST_SUCC:
        return Finished;
    case ST_FAIL:
    case ST_ERROR:
        return Error;
    case ST_HIDDEN:
    case ST_ALL:
        qDebug() << "updateExportByServerResult fail unknown status:" << state;
        return Error;
    default:
        return NotStarted;
    }
}

// ---- SystemTaskObject ----

SystemTaskObject::SystemTaskObject(const QString& guid, const QString& name, const QString& taskType,
                                   const QDateTime& createdTime, QObject* parent)
    : BackgroundTaskObject(guid, QString(), 0, QDateTime(), QDateTime(), createdTime, parent), m_name(name),
      m_taskType(taskType)
{
}

void SystemTaskObject::setName(const QString& value)
{
    assign(this, m_name, value, &SystemTaskObject::nameChanged);
}

void SystemTaskObject::setTaskType(const QString& value)
{
    assign(this, m_taskType, value, &SystemTaskObject::taskTypeChanged);
}

// ---- MotionSearchTaskObject ----

MotionSearchTaskObject::MotionSearchTaskObject(QObject* parent) : BackgroundTaskObject(parent) {}

MotionSearchTaskObject::MotionSearchTaskObject(const QString& guid, const QString& channelID, int streamId,
                                               const QDateTime& startTime, const QDateTime& endTime,
                                               const QDateTime& createdTime, QObject* parent)
    : BackgroundTaskObject(guid, channelID, streamId, startTime, endTime, createdTime, parent)
{
}

void MotionSearchTaskObject::setResultNum(int value)
{
    assign(this, m_resultNum, value, &MotionSearchTaskObject::resultNumChanged);
}

void MotionSearchTaskObject::setData(const QString& value)
{
    assign(this, m_data, value, &MotionSearchTaskObject::dataChanged);
}

void MotionSearchTaskObject::setIsIntermediate(bool value)
{
    assign(this, m_isIntermediate, value, &MotionSearchTaskObject::isIntermediateChanged);
}

void MotionSearchTaskObject::setSearchType(int value)
{
    assign(this, m_searchType, static_cast<SearchType>(value), &MotionSearchTaskObject::searchTypeChanged);
}

void MotionSearchTaskObject::setProcessor(const QString& value)
{
    assign(this, m_processor, value, &MotionSearchTaskObject::processorChanged);
}

void MotionSearchTaskObject::setServerOnline(bool value)
{
    assign(this, m_serverOnline, value, &MotionSearchTaskObject::serverOnlineChanged);
}

// ---- ExportByServerTaskObject ----

ExportByServerTaskObject::ExportByServerTaskObject(const QString& guid, const QString& channelID, int streamId,
                                                   const QString& account, int recType, const QString& filePrefix,
                                                   const QString& fileName, const QString& exportPath,
                                                   double totalSize, const QDateTime& startTime,
                                                   const QDateTime& endTime, const QDateTime& createdTime,
                                                   int errorCode, QObject* parent)
    : BackgroundTaskObject(guid, channelID, streamId, startTime, endTime, createdTime, parent),
      m_exportPath(exportPath), m_filePrefix(filePrefix), m_fileName(fileName), m_account(account),
      m_totalSize(totalSize), m_recType(recType), m_errorCode(errorCode)
{
}

void ExportByServerTaskObject::setExportPath(const QString& value)
{
    assign(this, m_exportPath, value, &ExportByServerTaskObject::exportPathChanged);
}

void ExportByServerTaskObject::setFilePrefix(const QString& value)
{
    assign(this, m_filePrefix, value, &ExportByServerTaskObject::filePrefixChanged);
}

void ExportByServerTaskObject::setFileName(const QString& value)
{
    assign(this, m_fileName, value, &ExportByServerTaskObject::fileNameChanged);
}

void ExportByServerTaskObject::setAccount(const QString& value)
{
    assign(this, m_account, value, &ExportByServerTaskObject::accountChanged);
}

void ExportByServerTaskObject::setTotalSize(double value)
{
    assign(this, m_totalSize, value, &ExportByServerTaskObject::totalSizeChanged);
}

void ExportByServerTaskObject::setRecType(int value)
{
    assign(this, m_recType, value, &ExportByServerTaskObject::recTypeChanged);
}

void ExportByServerTaskObject::setErrorCode(int value)
{
    assign(this, m_errorCode, value, &ExportByServerTaskObject::errorCodeChanged);
}

// ---- TimelapseTaskObject ----

TimelapseTaskObject::TimelapseTaskObject(const QString& guid, const QString& serverTaskId, const QString& channelID,
                                         int streamId, int timeCompressRatio, const QString& outputPath,
                                         const QString& outputFilename, const QDateTime& startTime,
                                         const QDateTime& endTime, const QDateTime& createdTime, QObject* parent)
    : BackgroundTaskObject(guid, channelID, streamId, startTime, endTime, createdTime, parent),
      m_serverTaskId(serverTaskId), m_timeCompressRatio(timeCompressRatio), m_outputPath(outputPath),
      m_outputFilename(outputFilename)
{
}

void TimelapseTaskObject::setFailureReason(const QString& value)
{
    assign(this, m_failureReason, value, &TimelapseTaskObject::failureReasonChanged);
}

void TimelapseTaskObject::setDownloadProgress(int value)
{
    assign(this, m_downloadProgress, value, &TimelapseTaskObject::downloadProgressChanged);
}

void TimelapseTaskObject::setIsDownloading(bool value)
{
    assign(this, m_isDownloading, value, &TimelapseTaskObject::isDownloadingChanged);
}
