// The operator's camera commands carried to the session box: PTZ moves,
// presets and home, the auto-cruising tour, manual recording and bookmarks.
// The box performs blocking HTTP requests, so every operation runs on the
// global thread pool; results come back through future watchers on the GUI
// thread.
#include "dataservice/zoltdataservice.h"
#include "dataservice/zoltconcurrentrun.h"
#include "videoplayer/threadhandoff.h"

#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunchannelinfo.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>

namespace {

// These three codes are the ones for which ptzPublicAPI leaves an auto-cruising tour running. With
// any other code, a running tour that is set to stop on PTZ is switched off.
bool isFocusAction(int action)
{
    return action == PTZcommand::NVR_PTZ_ACTION(10) || action == PTZcommand::NVR_PTZ_ACTION(11) ||
           action == PTZcommand::NVR_PTZ_ACTION(13);
}

// Pads with leading zeros to eight lower-case hex digits and adds no prefix: 31 becomes
// "0000001f". The callers put the "0x" in front themselves.
QString hex8(uint32_t value)
{
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0'));
}

} // namespace

// Called from another thread, this only posts itself to the GUI thread and returns, so the caller
// goes on before the tour is stopped. The channel lookup and the checks then run on the GUI
// thread, against the state the tour has at that later moment.
void ZoltDataService::stopAutoCruisingIfActive(const QString& channelID)
{
    // The tour's state belongs to the GUI thread; a PTZ worker posts the stop.
    if (QThread::currentThread() != thread()) {
        videoplayer::postTo(this, [this, channelID] { stopAutoCruisingIfActive(channelID); });
        return;
    }
    QArdunChannel* channel = getChannel(channelID);
    QArdunAutoCruisingInfo* tour = channel ? channel->autoCruisingInfo() : nullptr;
    // The last argument makes the stop silent: it is a side effect of a camera move, so a refusal
    // puts the tour's flag back but sends no ptzAutoCruisingFailed.
    if (tour && tour->enable() && tour->stopWhenPtzing())
        ptzEnableAutoCruising(channelID, false, true);
}

// Turns a blocking box call into one with a time limit. The op runs as a pool task while the
// calling worker polls for its end, and the op's own result is returned if it came in time. An
// empty channel id, no session, a call on the GUI thread and a time-out all give 1, so a caller
// can't tell these cases apart by the value.
uint ZoltDataService::ptzPublicAPI(const std::function<uint32_t(IFederateBox*, uint32_t, std::string&)>& op,
                                   const QString& channelID, int action)
{
    if (!isFocusAction(action))
        stopAutoCruisingIfActive(channelID);
    // Called on PTZ worker threads: the reference keeps the box alive for
    // the whole wait and the abort after it, even when a logout releases it
    // meanwhile.
    const FederateBoxRef box = federateBoxRef();
    if (channelID.isEmpty() || !box)
        return 1;
    // The id is drawn here and not inside the task, because the same number is needed again for
    // AbortCGI after the wait.
    const uint32_t requestId = nextRequestId();
    // The task owns copies of the op and the channel id, since it may still be running after this
    // function has returned on a time-out. The lambda is mutable because the op takes the id as a
    // non-const string reference.
    QFuture<uint32_t> task =
        zoltConcurrentRunOnBox(box, [op, requestId, id = channelID.toStdString()](IFederateBox* b) mutable {
            return op(b, requestId, id);
        });
    if (QThread::currentThread() == thread()) {
        // The GUI thread never waits for the camera: the move is on its way.
        qWarning() << "[PTZ] ptzPublicAPI called on the GUI thread, not waiting; channelID:" << channelID
                   << "command:" << action;
        // On this path the 1 says nothing about the camera: the task has been handed over and is
        // neither cancelled nor aborted.
        return 1;
    }
    // The command waits in the pool this caller usually runs on (the
    // automation's PTZ calls do): while this thread only polls, the pool may
    // start another one, or with few cores every command would wait out the
    // whole time-out behind its own caller.
    QThreadPool::globalInstance()->releaseThread();
    // The division rounds down, so the wait is a whole number of 50 ms steps: a limit of 120 would
    // give two passes, about 100 ms. A task that ends early is noticed within one step.
    for (int pass = 0; pass < kPtzTimeoutMs / 50 && !task.isFinished(); ++pass)
        QThread::msleep(50);
    // Balances the releaseThread above. Without it the pool would go on counting this thread as
    // free and run more threads than its limit allows.
    QThreadPool::globalInstance()->reserveThread();
    // The state is read once, and the cancel, the result and the log all follow this one reading.
    // A task that ends just after it still counts as timed out, so result() is never asked of a
    // future that was cancelled here.
    const bool finished = task.isFinished();
    // A command that has not started by now never reaches the camera: the
    // caller is told it failed, and a late start would move the camera with
    // no stop to follow.
    if (!finished)
        task.cancel();
    // Cancelling the future doesn't interrupt a call that is already running on a pool thread; the
    // abort addresses that call by its request id. It is also sent after a normal finish.
    box->AbortCGI(requestId);
    if (finished)
        return task.result();
    qWarning() << "[PTZ] ptzPublicAPI timeout after" << kPtzTimeoutMs << "ms"
               << "channelID:" << channelID << "command:" << action;
    return 1;
}

// The command number is used twice: the box gets it as the command, and ptzPublicAPI uses it to
// decide whether the tour has to stop. Like the two move functions below, this blocks its caller
// until the answer or the time-out, so it belongs on a worker thread.
uint ZoltDataService::ptzControl(QString channelID, int iPTZCommand)
{
    return ptzPublicAPI([iPTZCommand](IFederateBox* box, uint32_t id,
                                      std::string& ch) { return box->PTZControl(id, ch, iPTZCommand); },
                        channelID, iPTZCommand);
}

uint ZoltDataService::PTZStartMove(QString channelID, PTZcommand::NVR_PTZ_ACTION ePTZCommand)
{
    return ptzPublicAPI([ePTZCommand](IFederateBox* box, uint32_t id,
                                      std::string& ch) { return box->PTZStartMove(id, ch, ePTZCommand); },
                        channelID, int(ePTZCommand));
}

// A stop takes the same path as a start, with its own request id and its own wait. It therefore
// also ends an active tour, unless its code is one of those in isFocusAction.
uint ZoltDataService::PTZStopMove(QString channelID, PTZcommand::NVR_PTZ_ACTION ePTZCommand)
{
    return ptzPublicAPI([ePTZCommand](IFederateBox* box, uint32_t id,
                                      std::string& ch) { return box->PTZStopMove(id, ch, ePTZCommand); },
                        channelID, int(ePTZCommand));
}

// Posted without a watcher, so the caller never learns the result. An empty channel id or a
// missing session drops the request silently.
void ZoltDataService::ptzGoToPos(QString channelID, int xAxis, int yAxis)
{
    FederateBoxRef box = federateBoxRef();
    if (channelID.isEmpty() || !box)
        return;
    // The reference is moved into the posted call, so the local box must not be used after this
    // line.
    zoltPoolPost(std::move(box), &IFederateBox::PTZGoToPos, nextRequestId(), channelID.toStdString(), int32_t(xAxis),
                 int32_t(yAxis));
    stopAutoCruisingIfActive(channelID);
}

// Works like ptzGoToPos: posted, with no result reported. The index is handed on as given; no
// range check is made here.
void ZoltDataService::ptzGoToPreset(QString channelID, int presetIndex)
{
    FederateBoxRef box = federateBoxRef();
    if (channelID.isEmpty() || !box)
        return;
    zoltPoolPost(std::move(box), &IFederateBox::PTZGoToPreset, nextRequestId(), channelID.toStdString(),
                 int32_t(presetIndex));
    stopAutoCruisingIfActive(channelID);
}

// Unlike the other go-to calls, this one watches its result, but only to log it: a failure reaches
// the network log and a warning, and no signal is sent. The raw box pointer serves only for the
// session check; the task gets a reference of its own.
void ZoltDataService::ptzGoHome(QString channelID)
{
    IFederateBox* box = federateBox();
    if (channelID.isEmpty() || !box)
        return;
    stopAutoCruisingIfActive(channelID);
    const uint32_t requestId = nextRequestId();
    writeNetworkLogByChannelID(channelID, QStringLiteral("[SEND] ptz home"));
    auto* watcher = new QFutureWatcher<uint32_t>(this);
    // Connected before setFuture, so that even a future that is already finished gets reported.
    connect(watcher, &QFutureWatcher<uint32_t>::finished, this, [this, watcher, channelID] {
        // The watcher is the sender of the signal being handled, so it may only be deleted later,
        // from the event loop. Its result can still be read on the next line.
        watcher->deleteLater();
        const uint32_t result = watcher->result();
        writeNetworkLogByChannelID(channelID, QStringLiteral("[RECV] ptz home result 0x%1").arg(hex8(result)));
        if (result != 0)
            qWarning() << "[PTZ] home failed, channelID:" << channelID << "result: 0x" + QString::number(result, 16);
    });
    watcher->setFuture(
        zoltConcurrentRun(federateBoxRef(), &IFederateBox::PTZControl, requestId, channelID.toStdString(), 12));
    // Remembers which session the request went to. After a new login the current box is a
    // different one, and this request id must not be aborted there.
    const quint64 generation = federateBoxGeneration();
    // The watcher is the timer's context object: once it is deleted after a finished request, the
    // timer no longer fires. If the request still hangs, the abort goes to the box, and the
    // finished handler above reports the outcome when the call returns.
    QTimer::singleShot(kPtzTimeoutMs, watcher, [this, watcher, generation, requestId] {
        IFederateBox* current = federateBox();
        if (!watcher->isFinished() && current && federateBoxGeneration() == generation)
            current->AbortCGI(requestId);
    });
}

// Both tour commands change the local tour at once, without waiting for the server; this waits for
// the answer and undoes the change if the result is not 0. The restore argument carries the state
// from before the change, and silent suppresses only the failure signal, not the undo.
void ZoltDataService::watchAutoCruising(const QString& channelID, bool enable, uint32_t requestId,
                                        QFuture<uint32_t> future, const CruisingRestore& restore, bool silent)
{
    Q_UNUSED(requestId);
    auto* watcher = new QFutureWatcher<uint32_t>(this);
    connect(watcher, &QFutureWatcher<uint32_t>::finished, this, [this, watcher, channelID, enable, restore, silent] {
        watcher->deleteLater();
        const uint32_t result = watcher->result();
        writeNetworkLogByChannelID(channelID, QStringLiteral("[RECV] ptz/auto_cruising/preset_list enable=%1 result 0x%2")
                                                  .arg(enable ? 1 : 0)
                                                  .arg(hex8(result)));
        if (result == 0)
            return;
        // The channel is looked up again instead of being captured, as it may have been removed
        // while the request was running.
        QArdunChannel* channel = getChannel(channelID);
        QArdunAutoCruisingInfo* tour = channel ? channel->autoCruisingInfo() : nullptr;
        if (restore.restore && tour) {
            tour->setEnable(restore.enable);
            // Only setAutoCruisingPresetList sets this flag, because only that command replaces
            // the preset list. For a plain on/off switch, putting back the enable flag is enough.
            if (restore.presets) {
                tour->setStopWhenPtzing(restore.stopWhenPtzing);
                auto list = restore.list;
                // The saved list was filled with presets only, so its enabled field has to be set
                // from the saved flag before the tour takes the record.
                list.enabled = restore.enable;
                tour->updateFromRecord(list);
            }
        }
        if (!silent)
            emit ptzAutoCruisingFailed(channelID, enable, result);
    });
    watcher->setFuture(future);
}

// Switches the tour while keeping its presets. The presets are read from the local tour and sent
// along with the flag, so what the server gets is the complete list as this client knows it.
void ZoltDataService::ptzEnableAutoCruising(QString channelID, bool enable, bool silent)
{
    QArdunChannel* channel = getChannel(channelID);
    QArdunAutoCruisingInfo* tour = channel ? channel->autoCruisingInfo() : nullptr;
    if (!tour)
        return;
    CruisingRestore restore;
    restore.restore = true;
    // Has to be read before setEnable below, or a refused command would restore the new value
    // instead of the old one.
    restore.enable = tour->enable();
    tour->setEnable(enable);
    CruisingPresets presets;
    for (const QArdunAutoCruisingPreset* p : tour->presets()) {
        // Plain records are built here, so the pool task works on data of its own and doesn't read
        // the preset objects from another thread.
        auto record = std::make_shared<CruisingPresets::value_type::element_type>();
        record->interval = p->interval();
        record->preset_index = p->presetIndex();
        record->snapshot_support = p->snapshotSupport() != 0;
        presets.push_back(record);
    }
    FederateBoxRef box = federateBoxRef();
    if (!box)
        return;
    const uint32_t requestId = nextRequestId();
    const std::string ch = channelID.toStdString();
    // With no presets there is no list to send, so a plain enable call goes out. It isn't watched:
    // on this path a refusal neither puts the flag back nor sends a signal.
    if (presets.empty()) {
        zoltPoolPost(std::move(box), &IFederateBox::PTZEnableAutoCruising, requestId, ch, enable);
        return;
    }
    writeNetworkLogByChannelID(channelID, QStringLiteral("[SEND] ptz/auto_cruising/preset_list enable=%1 presets=%2")
                                              .arg(enable ? 1 : 0)
                                              .arg(presets.size()));
    const bool stop = tour->stopWhenPtzing();
    watchAutoCruising(channelID, enable, requestId,
                      zoltConcurrentRun(std::move(box), &IFederateBox::PTZSetAutoCruisingPresetList, requestId, ch,
                                        enable, presets, stop),
                      restore, silent);
}

// A preset list is put together in three steps: clear it here, add the presets one by one, then
// send them with setAutoCruisingPresetList. Sending doesn't empty the pending list, so without
// this call the next list would still begin with the old presets.
void ZoltDataService::clearAutoCruisingPresetList()
{
    m_pendingCruisingPresets.clear();
}

void ZoltDataService::addAutoCruisingPresetList(bool snapshot, int presetIndex, int interval)
{
    auto record = std::make_shared<CruisingPresets::value_type::element_type>();
    record->interval = interval;
    record->preset_index = presetIndex;
    record->snapshot_support = snapshot;
    m_pendingCruisingPresets.push_back(record);
    qDebug() << "addAutoCrusingPresetVectorData:" << snapshot << presetIndex << interval;
}

// Sends the pending presets and at once shows them on the local tour. A channel without tour
// information still gets the command sent, but then there is nothing to update or to restore.
void ZoltDataService::setAutoCruisingPresetList(QString channelID, bool enable, bool stopWhenPTZing)
{
    writeNetworkLogByChannelID(channelID, QStringLiteral("[SEND] ptz/auto_cruising/preset_list enable=%1 presets=%2")
                                              .arg(enable ? 1 : 0)
                                              .arg(m_pendingCruisingPresets.size()));
    QArdunChannel* channel = getChannel(channelID);
    QArdunAutoCruisingInfo* tour = channel ? channel->autoCruisingInfo() : nullptr;
    // A refused tour puts the channel back as it was before this change.
    CruisingRestore restore;
    // The old state is saved before anything below changes the tour. The presets are copied into
    // new records, so replacing the list later can't alter what was saved.
    if (tour) {
        restore.restore = true;
        restore.presets = true;
        restore.enable = tour->enable();
        restore.stopWhenPtzing = tour->stopWhenPtzing();
        for (const QArdunAutoCruisingPreset* p : tour->presets()) {
            auto record = std::make_shared<CruisingPresets::value_type::element_type>();
            record->interval = p->interval();
            record->preset_index = p->presetIndex();
            record->snapshot_support = p->snapshotSupport() != 0;
            restore.list.auto_cruising_list.push_back(record);
        }
    }
    if (FederateBoxRef box = federateBoxRef()) {
        const uint32_t requestId = nextRequestId();
        // Each record is copied, because the tour below is given the pending records themselves.
        // The pool task would otherwise share them with the GUI thread.
        CruisingPresets presets;
        for (const auto& p : m_pendingCruisingPresets)
            presets.push_back(std::make_shared<CruisingPresets::value_type::element_type>(*p));
        // Sending first and updating the tour afterwards is safe in this order: the watcher
        // reports through the event loop, so the undo can't run before this function has returned.
        watchAutoCruising(channelID, enable, requestId,
                          zoltConcurrentRun(std::move(box), &IFederateBox::PTZSetAutoCruisingPresetList, requestId,
                                            channelID.toStdString(), enable, presets, stopWhenPTZing),
                          restore, false);
    }
    if (!tour)
        return;
    tour->setEnable(enable);
    tour->setStopWhenPtzing(stopWhenPTZing);
    ArdunAgentData::ChannelInformation::ChannelObj::AutoCruisingInfo list;
    list.enabled = enable;
    list.auto_cruising_list = m_pendingCruisingPresets;
    tour->updateFromRecord(list);
}

void ZoltDataService::enableManualRecording(QString channelID, bool enable)
{
    FederateBoxRef box = federateBoxRef();
    if (!box)
        return;
    zoltPoolPost(std::move(box), &IFederateBox::EnableManualRecording, nextRequestId(), channelID.toStdString(),
                 enable);
}

// Sends one separate request per known channel, so some may fail while others succeed, and none of
// the results is reported.
void ZoltDataService::enableAllManualRecording(bool enable)
{
    for (auto it = m_channelTable.cbegin(); it != m_channelTable.cend(); ++it)
        enableManualRecording(it.key(), enable);
}

// Builds the bookmark record and posts it to the server. The local cache isn't touched here, and
// neither a success nor a failure is reported to the caller.
void ZoltDataService::addBookmark(QString channelID, qlonglong tmiestamp, QString name, QString description)
{
    QArdunChannel* channel = getChannel(channelID);
    IFederateBox* box = federateBox();
    if (!channel || !box)
        return;
    auto bookmark = std::make_shared<ArdunAgentData::UserAddedResource::MetaData::MetaDataObj>();
    auto entry = std::make_shared<ArdunAgentData::UserAddedResource::MetaData::MetaDataObj::MetaDataChannelObj>();
    entry->channel_index = channel->channelIndex();
    entry->guid = channelID.toStdString();
    entry->channel_name = channel->channelName().toStdString();
    bookmark->channel_guid_list.push_back(entry);
    bookmark->Name = name.trimmed().toStdString();
    bookmark->Description = description.toStdString();
    // The callers pass milliseconds; the server keeps bookmark times in seconds.
    bookmark->utc_time = uint64_t(std::max<qlonglong>(0, tmiestamp) / 1000);
    {
        // The lock covers only the copy of the time zone string; the logging and the posting below
        // run without it.
        QMutexLocker lock(&m_serverInfoMutex);
        bookmark->timezone = m_serverInfo.system_information.time_information.time_zone;
    }
    qDebug() << "addBookmark" << channelID << channel->channelName()
             << "timezone:" << QString::fromStdString(bookmark->timezone) << "time:" << tmiestamp
             << "name:" << name.trimmed() << "description:" << description;
    zoltPoolPost(federateBoxRef(), &IFederateBox::AddBookmark, bookmark);
}

void ZoltDataService::removeBookmark(QString bookmarkID, QString channelID)
{
    qDebug() << "removeBookmark bookmarkID" << bookmarkID;
    FederateBoxRef box = federateBoxRef();
    if (!box) {
        qWarning() << "removeBookmark without a session:" << bookmarkID;
        return;
    }
    // The bookmark leaves the cache (and bookmarkRemoved is sent) once the
    // server took the removal, not before: a refused removal keeps it. Plain
    // strings cross to the pool thread and back; the service is looked at on
    // the GUI thread only (it may be gone by then).
    QPointer<ZoltDataService> self(this);
    // The same code is returned to the pool and posted to the GUI thread, and anything but 0
    // leaves the cache as it is. The channel id is needed only for the server request, as the
    // cache is pruned by the bookmark id alone.
    zoltPoolPostOnBox(std::move(box), [self, id = bookmarkID.toStdString(), channel = channelID.toStdString()](
                                          IFederateBox* b) {
        const uint32_t code = b ? b->RemoveBookmark(id, channel) : 1;
        videoplayer::postTo(QCoreApplication::instance(), [self, id, code] {
            const QString guid = QString::fromStdString(id);
            if (code != 0) {
                qWarning().noquote() << "bookmark removal refused:" << guid << "code:" << Qt::hex << code;
                return;
            }
            if (self)
                self->pruneBookmarkCache(guid);
        });
        return code;
    });
}
