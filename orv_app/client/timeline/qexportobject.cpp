/*
 * Runs one queued export as a row of engine passes. The worker thread calls process(), which
 * fetches the session data through the GUI thread and then calls runPass for one pass after
 * another; runPass sets up an exporter, starts it, sleeps until an event or a cancel ends the
 * wait, and takes it down again. Engine events return through handlers that call onFileCreated,
 * onProgress, onComplete and onError, and the task state decides whether the next pass runs.
 * m_stateMutex guards the paths, m_engineMutex the exporter and store pointers that the GUI-thread
 * slots borrow during a pass, and m_passMutex only the pass wait.
 */
#include "timeline/qexportobject.h"

#include "appstate/globaldata.h"
#include "timeline/csimplemediaexporterevent.h"
#include "timeline/exporthost.h"
#include "timeline/exportrecords.h"
#include "timeline/snapshot/mediasourcehelpers.h"
#include "videoplayer/threadhandoff.h"

#include <zcom/result_codes.h>
#include <zplayer/exporterinterfaces.h>
#include <zplayer/fisheyeinterfaces.h>
#include <zplayer/mediaservice.h>
#include <zplayer/propertystore.h>
#include <zplayer/zplayer_ids.h>

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QMetaEnum>
#include <QMutexLocker>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

namespace {
// Null selects defaultExportHost(). Nothing here deletes the object, so whoever sets it keeps it
// alive for as long as tasks may ask for it.
ExportHost* g_host = nullptr;
}

ExportHost* QExportObject::host()
{
    return g_host ? g_host : defaultExportHost();
}

// Null goes back to the default host.
void QExportObject::setHost(ExportHost* host)
{
    g_host = host;
}

QExportObject::QExportObject(QObject* parent) : BackgroundTaskObject(parent) {}

// The task id is a new UUID written as 32 upper-case hex digits without braces or dashes.
// exportPath is kept twice: m_creationPath stays as asked and names the files of each pass, while
// m_exportPath is overwritten with the real file once the engine reports one.
QExportObject::QExportObject(const QString& channelID, int streamID, const QDateTime& startTime,
                             const QDateTime& endTime, const QString& exportPath, bool hasWatermark, bool hasFaceBlur,
                             bool isMute, bool hasChannelName, bool hasTimeStamp, int fileFormat, int recordingType,
                             int resolution, bool hasComment, const QString& comment, const QString& cameraName,
                             bool dewarped, int mountType, int viewType, const QList<QVector3D>& ptzList,
                             QObject* parent)
    : BackgroundTaskObject(QUuid::createUuid().toString(QUuid::Id128).toUpper(), channelID, streamID, startTime,
                           endTime, QDateTime::currentDateTime(), parent),
      m_creationPath(exportPath), m_hasWaterMark(hasWatermark), m_hasFaceBlur(hasFaceBlur), m_isMute(isMute),
      m_hasChannelName(hasChannelName), m_hasTimestamp(hasTimeStamp), m_fileFormat(fileFormat),
      m_recordingType(recordingType), m_resolution(resolution), m_hasComment(hasComment), m_comment(comment),
      m_dewarped(dewarped), m_mountType(mountType), m_viewType(viewType), m_ptzList(ptzList),
      m_exportPath(exportPath)
{
    Q_UNUSED(cameraName);
    refreshCreatedTimeText();
    // The string form of connect is resolved at run time, so the notifier need only be a QObject
    // with a sidChanged() signal. Without a notifier the task runs on the tokens read at its
    // start.
    if (QObject* notifier = host()->sessionNotifier())
        connect(notifier, SIGNAL(sidChanged()), this, SLOT(onSidChangeNotify()));
}

QExportObject::~QExportObject() = default;

QString QExportObject::exportPath() const
{
    // Copied under the lock because onFileCreated replaces the value while a run is under way.
    QMutexLocker lock(&m_stateMutex);
    return m_exportPath;
}

QString QExportObject::fileName() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_fileName;
}

QString QExportObject::filePrefix() const
{
    // "D:/out/cam1" gives "cam1". Without a slash lastIndexOf returns -1, so mid(0) gives the
    // whole path.
    return m_creationPath.mid(m_creationPath.lastIndexOf(QLatin1Char('/')) + 1);
}

QStringList QExportObject::pathList() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_pathList;
}

void QExportObject::setElapsedSize(qint64 value)
{
    // The exchange stores and compares in one step, so two threads that set the same new value
    // cause one signal, not two.
    if (m_elapsedSize.exchange(value) != value)
        emit elapsedSizeChanged();
}

void QExportObject::setHasTranscoding(bool value)
{
    if (m_hasTranscoding.exchange(value) != value)
        emit hasTranscodingChanged();
}

void QExportObject::getCalendarData()
{
    m_calendarRequested.store(true);
}

void QExportObject::cancel()
{
    if (taskState() == UserCanceled)
        return;
    // The state must change before wakePass: the woken pass reads it to decide whether to go on
    // waiting, and with the old state it would go back to sleep.
    setTaskState(UserCanceled);
    emit notifyUserCancelExport();
    wakePass();
}

void QExportObject::wakePass()
{
    // The lock is needed although nothing is written under it. The waiting pass holds m_passMutex
    // from its test of the conditions until it sleeps, so the notification cannot fall between the
    // two. Callers change the flag or state first.
    std::lock_guard<std::mutex> lock(m_passMutex);
    m_passWait.notify_all();
}

int QExportObject::getFishEyePTZSize() const
{
    return int(m_ptzList.size());
}

QVector3D QExportObject::getFishEyePTZ(int idx) const
{
    // An index outside the list gives a zero vector.
    return idx >= 0 && idx < m_ptzList.size() ? m_ptzList.at(idx) : QVector3D();
}

// ---------------------------------------------------------------- running

namespace {

// The one code that onError may pass over instead of failing the task.
constexpr int32_t kNoFrames = int32_t(0xD1040303);
// Unsupported-format sub types that mean "no H.265 decoder here".
bool isH265SubType(uint32_t subType)
{
    return subType == 4128 || subType == 4129 || subType == 4131 || subType == 4135 || subType == 4136;
}

QString hex(int32_t code)
{
    // The unsigned cast keeps negative codes at eight digits: -1 prints as 0xffffffff.
    return QStringLiteral("0x%1").arg(uint32_t(code), 8, 16, QLatin1Char('0'));
}

// Runs fn on the GUI thread and waits for its value, giving up (nullopt)
// once `abandon` says so: a task cancelled while the GUI thread is busy (or
// waits for this thread, as the control's destructor does) must not hang.
// fn owns what it reads. The value comes back under a mutex and condition
// of our own, and the call travels as a hand-off that orders its captures:
// both orders are visible to a thread checker, which cannot look into Qt's
// own queue and wait condition.
template <class T>
std::optional<T> callOnGuiThread(std::function<T()> fn, const std::function<bool()>& abandon)
{
    QCoreApplication* app = QCoreApplication::instance();
    // On the GUI thread itself a posted call would wait for the very thread that sleeps here, so
    // fn is run directly.
    if (!app || QThread::currentThread() == app->thread())
        return fn();
    // Shared by the waiting thread and the posted call: when the waiter gives up, the call may
    // still run later and needs somewhere valid to put its value.
    struct Call {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<T> value;
    };
    auto call = std::make_shared<Call>();
    videoplayer::postTo(app, [call, fn = std::move(fn)] {
        // fn runs before the mutex is taken, so that the waiter can wake and test abandon while fn
        // is still working.
        T value = fn();
        std::lock_guard<std::mutex> lock(call->mutex);
        call->value = std::move(value);
        call->done.notify_all();
    });
    std::unique_lock<std::mutex> lock(call->mutex);
    // The value is tested before abandon, so a result that has arrived is returned even if a
    // cancel came in meanwhile.
    while (!call->value) {
        if (abandon())
            return std::nullopt;
        // A cancel does not signal this condition; the short time-out is what gets it noticed,
        // about 50 ms later at most.
        call->done.wait_for(lock, std::chrono::milliseconds(50));
    }
    return std::move(call->value);
}

// The engine gets the address and sizeof of T, so T must have exactly the width the property
// expects; hence the explicit casts at the calls. A refused setting is logged and the export goes
// on without it.
template <class T> void setValue(zplayer::IQPropertyStore* store, int32_t id, const T& value)
{
    const ZRESULT hr = store->SetValue(id, &value, sizeof value);
    if (ZFAILED(hr))
        qWarning().noquote() << "export setting" << id << "refused:" << hex(hr);
}

} // namespace

// Returns whether this call moved the task to Error. Once it is there neither move applies, so a
// second failure in the same run is not announced again.
bool QExportObject::failWith(int32_t code)
{
    // Only a running or waiting task fails: a cancel made meanwhile stays.
    if (!moveTaskState(NotStarted, Error) && !moveTaskState(Ongoing, Error))
        return false;
    // The H.265 flag is read at this moment; an unsupported-format event counts only if it came
    // before the error.
    emit notifyExportError(code, exportPath(), m_h265Missing.load());
    return true;
}

std::optional<ExportPassInputs> QExportObject::readInputs()
{
    const QString channel = channelID();
    const qint64 startMs = startTime().toMSecsSinceEpoch();
    // The posted lambda holds copies of the channel and start time, not the task, because it may
    // run after a cancel has ended the wait. The abandon test may use the task, since it runs on
    // the waiting thread. An empty result therefore means cancelled.
    return callOnGuiThread<ExportPassInputs>([channel, startMs] { return host()->passInputs(channel, startMs); },
                                             [this] { return taskState() == UserCanceled; });
}

void QExportObject::process()
{
    m_busy.store(true);
    // Clears the flag on each way out. As the first local it goes last, so the task still counts
    // as busy while finishRun emits finished, and removeTask does not schedule its deletion then.
    struct BusyGuard {
        std::atomic<bool>& flag;
        ~BusyGuard() { flag.store(false); }
    } busyGuard{m_busy};
    // A retried task runs through here again, so what the last run left behind is reset.
    m_creationFailure = 0;
    // A cancel arrived before the run; nothing to do.
    if (taskState() != NotStarted) {
        finishRun();
        return;
    }

    std::optional<ExportPassInputs> inputs = readInputs();
    // A missing channel or, below, a missing server ends the task in Error through setTaskState
    // alone; notifyExportError is not emitted for them.
    if (inputs && !inputs->channelFound) {
        setTaskState(Error);
        finishRun();
        return;
    }
    qInfo().noquote() << "Export start:" << startTime().toSecsSinceEpoch()
                      << " end:" << endTime().toSecsSinceEpoch();
    if (inputs && !inputs->serverFound) {
        qWarning() << "Unable to get autonomy info";
        setTaskState(Error);
        finishRun();
        return;
    }
    if (!inputs) { // cancelled while the session was read
        finishRun();
        return;
    }
    m_firstGeneration.store(exportrecords::isFirstGeneration(inputs->server.serverType));
    const int passCount = exportrecords::passCount(inputs->server.serverType, m_comment);
    {
        QMutexLocker lock(&m_stateMutex);
        // Emptied so that onError's question whether files exist concerns this run and not an
        // earlier try.
        m_pathList.clear();
    }
    // Counts over all passes of the run, not per pass.
    m_noFramesCount = 0;
    m_pass.store(0);
    m_h265Missing.store(false);
    // The tokens of every pass are those read when the run began; a renewal
    // reaches the running pass through onSidChangeNotify.
    const std::string serverToken = inputs->server.sid;
    const std::string spareToken = inputs->spare.sid;
    const QString sessionId = inputs->sessionId;
    for (int pass = 0; pass < passCount; ++pass) {
        // The first pass uses the inputs read above. Later passes read them afresh, and an empty
        // result is a cancel: the loop ends and the state tests below find nothing to complete.
        if (pass > 0) {
            inputs = readInputs();
            if (!inputs)
                break;
            inputs->server.sid = serverToken;
            inputs->spare.sid = spareToken;
            inputs->sessionId = sessionId;
        }
        if (!runPass(pass, passCount, *inputs))
            break;
    }
    // An exporter that could not be created in any pass: the task failed
    // (left waiting, the queue would run it again at once, for ever).
    if (taskState() == NotStarted && m_creationFailure != 0)
        failWith(m_creationFailure);
    // Still Ongoing also when the last pass had no frames but an earlier one gave files, because
    // onError leaves the state alone in that case.
    if (taskState() == Ongoing) {
        // Set before the state, so that whoever reacts to Finished already finds 100 percent.
        setProgressPercent(100);
        setTaskState(Finished);
        emit notifyExportComplete(pathList());
    }
    finishRun();
}

// Each way out of process() ends here, so finished is emitted also for a task that was cancelled
// before it ran.
void QExportObject::finishRun()
{
    const QMetaEnum states = QMetaEnum::fromType<TaskState>();
    qInfo().noquote() << "export process exit with state:" << states.valueToKey(taskState());
    emit finished(this);
}

// Blocks the calling thread until the pass is over. Returns true when the next pass may run, which
// includes a pass whose exporter could not be created; an error or a cancel gives false.
bool QExportObject::runPass(int pass, int passCount, const ExportPassInputs& inputs)
{
    // The task's streamId stays the operator's choice (a further export of
    // other channels reuses it); the pass has its own index.
    m_pass.store(pass);
    zplayer::IQMediaService* service = GlobalData::instance()->mediaService();
    zplayer::IQMediaExporter* exporter = nullptr;
    // A missing media service is treated like a refused creation.
    const ZRESULT created = service ? service->CreateInstance(&zplayer::CLSID_MediaExporter,
                                                              &zplayer::IID_IQMediaExporter,
                                                              reinterpret_cast<void**>(&exporter))
                                    : ZRESULT(ZCOM_E_FAIL);
    if (ZFAILED(created) || !exporter) {
        qWarning().noquote() << "create export instance fail" << hex(created);
        // Only remembered, since a later pass may succeed; process() turns it into an error if no
        // pass has started by the end. A success code with a null exporter is stored as
        // ZCOM_E_FAIL, because 0 means no failure there.
        m_creationFailure = ZFAILED(created) ? created : ZRESULT(ZCOM_E_FAIL);
        return true;
    }

    const bool firstGeneration = m_firstGeneration.load();
    // Seconds to milliseconds: UTC+2 gives 7200 * 1000 = 7200000. The overlay and the source
    // record get the same value, so both reckon with one offset.
    const qint64 utcOffsetMs = qint64(QDateTime::currentDateTime().offsetFromUtc()) * 1000;
    ExportOverlaySettings overlay;
    overlay.firstGeneration = firstGeneration;
    overlay.utcOffsetMs = utcOffsetMs;
    overlay.timestamp = m_hasTimestamp;
    overlay.nameText = m_hasChannelName ? inputs.channelName : QString();
    overlay.watermark = inputs.watermark;
    overlay.faceBlur = m_hasFaceBlur;
    overlay.dateFormat = inputs.dateFormat;
    overlay.showMilliSec = inputs.showMilliSec;
    overlay.displayZone = inputs.displayZone;

    const QList<ExportLens> lens = inputs.lens;
    CSimpleMediaExporterEvent::Handlers handlers;
    handlers.fileCreated = [this](const zplayer::ExportCreateFileEventData& e) { onFileCreated(e.path); };
    handlers.progress = [this](int percent) { onProgress(percent); };
    handlers.complete = [this] { onComplete(); };
    // With three passes, passes 0 and 1 report that more remain (1 < 3, 2 < 3) and pass 2 does not
    // (3 < 3 is false).
    handlers.error = [this, pass, passCount](int32_t code) { onError(code, pass + 1 < passCount); };
    handlers.unsupportedFormat = [this](const zplayer::UnsupportedMediaFormatEventData& e) {
        if (isH265SubType(e.mediaSubType))
            m_h265Missing.store(true);
    };
    handlers.fisheyeQuery = [this, lens](zplayer::ExportQueryFisheyeConfigEventData& e) {
        if (!m_dewarpPass.load()) {
            e.answered = 0;
            return;
        }
        // The answer when no lens entry has the size of the frame.
        double values[4] = {0.5, 0.5, 45.0, 0.0};
        for (const ExportLens& l : lens) {
            // Width and height must both match exactly. The loop does not stop at a match, so the
            // last of several entries of one size wins.
            if (l.size == QSize(int(e.frameWidth), int(e.frameHeight)))
                std::copy(std::begin(l.values), std::end(l.values), values);
        }
        for (int i = 0; i < 4; ++i)
            e.lens[i] = float(values[i]);
        e.answered = 1;
    };
    // The sink lives on this stack frame, so the engine must have let go of it before the function
    // returns; Stop and SetEvent(nullptr) at the end see to that.
    zcom::CComObjectStackEx<CSimpleMediaExporterEvent> sink(std::move(handlers), std::move(overlay));
    {
        QMutexLocker lock(&m_engineMutex);
        m_exporter = exporter;
    }
    exporter->SetEvent(static_cast<zplayer::IQMediaEvent*>(&sink));
    // Reset before Start: a flag left from the pass before would end the wait at once.
    m_passDone.store(false);

    ExportTaskFacts facts;
    facts.channelID = channelID();
    facts.creationPath = m_creationPath;
    facts.pass = pass;
    facts.passCount = passCount;
    facts.recordingType = m_recordingType;
    facts.startMs = startTime().toMSecsSinceEpoch();
    facts.endMs = endTime().toMSecsSinceEpoch();
    facts.utcOffsetMs = utcOffsetMs;
    facts.fileFormat = m_fileFormat;
    facts.resolution = m_resolution;
    facts.isMute = m_isMute;
    facts.hasWaterMark = m_hasWaterMark;
    const QByteArray record = exportrecords::sourceRecord(inputs, facts);
    // record is a local of the whole function, so its bytes stay valid until the exporter has been
    // released.
    exporter->SetMediaSource(record.constData(), size_t(record.size()));

    const QString folder = exportrecords::folderOf(m_creationPath);
    // The test calls a name taken when either an .mp4 or an .avi of it exists in the folder,
    // whichever format this export writes.
    const QString base = exportrecords::baseName(m_creationPath, pass, firstGeneration, [&folder](const QString& n) {
        return QFileInfo::exists(folder + n + QStringLiteral(".mp4")) ||
               QFileInfo::exists(folder + n + QStringLiteral(".avi"));
    });
    const zplayer::MediaFileInfo file = exportrecords::fileInfo(facts, folder, base);
    if (pass == 0) {
        // Once per run is enough, as the folder comes from m_creationPath and is the same for each
        // pass. The lambda owns its copy of the folder and does not touch the task.
        QCoreApplication* app = QCoreApplication::instance();
        videoplayer::postTo(app ? static_cast<QObject*>(app) : static_cast<QObject*>(this),
                            [folder] { host()->setExportClientPath(folder); });
    }

    ZRESULT hr = exporter->SetMediaFileInfo(&file);
    zplayer::IQPropertyStore* store = nullptr;
    // Set-up failures do not return early: they fall through to the common end, which stops and
    // releases the exporter.
    if (ZFAILED(hr)) {
        failWith(hr);
    } else {
        hr = exporter->QueryInterface(&zplayer::IID_IQPropertyStore, reinterpret_cast<void**>(&store));
        if (ZFAILED(hr) || !store)
            failWith(ZFAILED(hr) ? hr : ZRESULT(ZCOM_E_FAIL));
        else {
            // From here a token renewal on the GUI thread can reach the running pass.
            QMutexLocker lock(&m_engineMutex);
            m_store = store;
        }
    }

    zplayer::IZFisheyeCtrl* fisheye = nullptr;
    zplayer::IQZoltFisheyeCtrl* zoltFisheye = nullptr;
    if (store && taskState() != Error) {
        // Both interfaces are optional. A failed query leaves its pointer null and the steps that
        // need it are skipped.
        if (m_dewarped) {
            exporter->QueryInterface(&zplayer::IID_IZFisheyeCtrl, reinterpret_cast<void**>(&fisheye));
            exporter->QueryInterface(&zplayer::IID_IQZoltFisheyeCtrl, reinterpret_cast<void**>(&zoltFisheye));
            if (fisheye) {
                fisheye->SetMountType(m_mountType);
                fisheye->SetViewType(m_viewType);
                for (int i = 0; i < m_ptzList.size(); ++i)
                    fisheye->SetViewPTZ(m_ptzList[i].x(), m_ptzList[i].y(), m_ptzList[i].z(), i);
                fisheye->SetDewarpEnabled(1);
            }
            // Opens the fisheyeQuery handler above, which answers 0 as long as this is false.
            m_dewarpPass.store(zoltFisheye != nullptr);
        }
        // Per-frame events are requested only if something has to be drawn or blurred. The type is
        // uint8_t because setValue passes its size on.
        const uint8_t drawFrames = (m_hasChannelName || m_hasTimestamp || inputs.watermark.enabled || m_hasFaceBlur);
        setValue(store, zplayer::MP_PROP_EXPORT_PROCESS_VIDEO_FRAME_NOTIFY, drawFrames);
        setValue(store, zplayer::MP_PROP_EXPORT_TRANSCODE_THREAD_COUNT, uint32_t(0));
        // FAT32 holds files of at most 4294967295 bytes, and 4000000000 stays below that. The
        // other value is the largest signed 64-bit number, in effect no limit.
        setValue(store, zplayer::MP_PROP_EXPORT_MAXIMUM_FILE_SIZE,
                 inputs.fat32Limit ? uint64_t(4000000000ULL) : uint64_t(0x7FFFFFFFFFFFFFFFULL));
        uint32_t mergeW = 0, mergeH = 0;
        // The comment text doubles as the merge size: addExportTask passes its mergeResolution in
        // that place. If no size can be read from it, no transcoding is forced.
        if (exportrecords::mergeSize(m_comment, &mergeW, &mergeH)) {
            qDebug() << "Merge to " << mergeW << mergeH;
            setValue(store, zplayer::MP_PROP_EXPORT_FORCE_TRANSCODE, uint8_t(1));
            setValue(store, zplayer::MP_PROP_EXPORT_FORCE_TRANSCODE_WIDTH, mergeW);
            setValue(store, zplayer::MP_PROP_EXPORT_FORCE_TRANSCODE_HEIGHT, mergeH);
        }
        if (file.audioFormat != 0 && (m_hasComment || file.audioFormat == 1)) {
            qDebug() << "Using original audio format:";
            // Stays in force when the inputs hold no audio entry or one with a zero sample rate or
            // channel count: 8000 Hz, 16 bits, one channel.
            zplayer::ExportOriginalAudioInfo audio{0x80000007, 8000, 16, 1};
            if (inputs.audio && inputs.audio->sampleRate != 0 && inputs.audio->channels != 0) {
                audio = {exportrecords::audioSubType(inputs.audio->type), uint32_t(inputs.audio->sampleRate),
                         uint16_t(inputs.audio->bitsPerSample), uint16_t(inputs.audio->channels)};
                qDebug().noquote() << QString::asprintf("%d %d %d %d", inputs.audio->type, inputs.audio->sampleRate,
                                                        inputs.audio->bitsPerSample, inputs.audio->channels);
            } else {
                qDebug() << "No original audio format availiable, rate:" << (inputs.audio ? inputs.audio->sampleRate : -1)
                         << "channels:" << (inputs.audio ? inputs.audio->channels : -1)
                         << ", fallback to default AAC 8k mono";
                qDebug() << "Fallback audio format applied: AAC 8000 x 1 channel";
            }
            setValue(store, zplayer::MP_PROP_EXPORT_KEEP_ORIGINAL_AUDIO, uint8_t(1));
            setValue(store, zplayer::MP_PROP_EXPORT_ORIGINAL_AUDIO_INFO, audio);
        }

        hr = exporter->Start();
        if (ZFAILED(hr)) {
            failWith(hr);
        } else {
            // Takes effect in the first pass that starts; later passes find the task Ongoing
            // already. If a cancel came during set-up the move fails, the loop below is skipped
            // and Stop follows at once.
            moveTaskState(NotStarted, Ongoing);
            std::unique_lock<std::mutex> lock(m_passMutex);
            // Both conditions are tested again after each wake-up, since wait_for also returns on
            // its time-out or without cause.
            while (!m_passDone.load() && taskState() == Ongoing)
                m_passWait.wait_for(lock, std::chrono::milliseconds(kPassWaitMs));
        }
    }

    // Reached after a failed set-up or Start too. It is called without m_engineMutex, so the
    // GUI-thread slots are not held up while the engine stops.
    exporter->Stop();
    {
        // The pointers are cleared under the lock before the releases below: a slot that is using
        // them finishes first, and a later one finds null and returns.
        QMutexLocker lock(&m_engineMutex);
        exporter->SetEvent(nullptr);
        m_exporter = nullptr;
        m_store = nullptr;
    }
    m_dewarpPass.store(false);
    if (zoltFisheye)
        zoltFisheye->Release();
    if (fisheye)
        fisheye->Release();
    if (store)
        store->Release();
    exporter->Release();
    const int state = taskState();
    // Error and UserCanceled end the run; in either other state process() goes on to its next
    // pass.
    return state == Ongoing || state == NotStarted;
}

// ---------------------------------------------------------------- events

void QExportObject::onFileCreated(const char* path)
{
    // Reads at most 512 bytes, so a path without a terminating zero does not run on past that.
    const QString full = QString::fromLocal8Bit(path, int(qstrnlen(path, 512)));
    {
        QMutexLocker lock(&m_stateMutex);
        m_exportPath = full;
        m_fileName = QFileInfo(full).fileName();
        if (!m_pathList.contains(full))
            m_pathList << full;
    }
    // Emitted after the lock is released, because a directly connected slot may call exportPath(),
    // which takes m_stateMutex itself.
    emit exportPathChanged();
    emit notifyCreateFile(full);
}

void QExportObject::onProgress(int percent)
{
    setProgressPercent(percent);
    // Queued, so that the exporter's status is read on the task's own thread and not inside the
    // engine's callback.
    QMetaObject::invokeMethod(this, "updateExportMediaInfo", Qt::QueuedConnection);
}

void QExportObject::onComplete()
{
    // Ends the pass, not the task: the state stays Ongoing until process() has gone through the
    // remaining passes.
    m_passDone.store(true);
    qDebug().noquote() << "export completed:" << fileName();
    wakePass();
}

void QExportObject::onError(int32_t code, bool passesRemain)
{
    m_passDone.store(true);
    if (code == kNoFrames) {
        ++m_noFramesCount;
        // A stream without recordings is passed over while another stream
        // may still give (or already gave) files; a run that can end with
        // no file at all reports it.
        const bool gaveFiles = !pathList().isEmpty();
        // Three passes without frames: the first two are passed over because more remain, and the
        // third brings the count to 3 and fails the task. With files from pass 0 and none from
        // passes 1 and 2 the count stops at 2, so the run completes. A single pass without frames
        // fails at once, as does a first-generation server.
        if (m_noFramesCount < 3 && !m_firstGeneration.load() && (passesRemain || gaveFiles)) {
            wakePass();
            return;
        }
    }
    qDebug().noquote() << "Export error notify code:" << hex(code);
    failWith(code);
    wakePass();
}

// ---------------------------------------------------------------- GUI thread

void QExportObject::onSidChangeNotify()
{
    // Held to the end of the method, so runPass cannot release the store while the new token is
    // being set.
    QMutexLocker lock(&m_engineMutex);
    if (!m_store)
        return;
    const ExportPassInputs in = host()->passInputs(channelID(), startTime().toMSecsSinceEpoch());
    char token[zplayer::kExportAuthTokenSize] = {};
    auto put = [&token](const QByteArray& value) {
        // Copies at most one byte less than the zero-filled buffer holds, so the token stays
        // zero-terminated; a longer one is cut.
        std::memcpy(token, value.constData(), std::min<size_t>(sizeof token - 1, size_t(value.size())));
    };
    const bool centralized = isCentralizedServerKind(in.server.serverType);
    QString what = QStringLiteral("update export object token result:");
    // The first matching case picks the token: the session id for a centralized server in a centre
    // session, the server's own sid with local multi-server, the session id again for the third.
    // In other cases the running pass keeps the token it has.
    if (in.centerSession && in.serverFound && centralized) {
        // replace() changes its string in place, hence the copy. An id "a b" is sent as "a%20b".
        put(QString(in.sessionId).replace(QLatin1Char(' '), QStringLiteral("%20")).toLocal8Bit());
    } else if (in.localMultiServer && in.serverFound) {
        put(QByteArray::fromStdString(in.server.sid));
    } else if (!in.centerSession && in.nasOSType == 3 && in.channelInVodiz) {
        put(QString(in.sessionId).replace(QLatin1Char(' '), QStringLiteral("%20")).toLocal8Bit());
        what = QStringLiteral("update export object vodiz in Daros token result:");
    } else {
        return;
    }
    const ZRESULT hr = m_store->SetValue(zplayer::MP_PROP_EXPORT_AUTH_TOKEN, token, sizeof token);
    qDebug().noquote() << what << hex(hr) << channelID() << exportPath();
}

void QExportObject::updateExportMediaInfo()
{
    QMutexLocker lock(&m_engineMutex);
    // The queued call may arrive after its pass has ended; the pointer is null by then.
    if (!m_exporter)
        return;
    zplayer::ExportStatusInfo status;
    std::memset(&status, 0, sizeof status);
    if (ZFAILED(m_exporter->GetExportStatus(&status)))
        return;
    // Both setters signal only on a change, so frequent progress events with the same figures stay
    // silent.
    setHasTranscoding(status.videoTranscoded != 0);
    setElapsedSize(status.bytesWritten);
}
