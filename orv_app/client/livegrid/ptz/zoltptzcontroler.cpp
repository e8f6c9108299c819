/*
 * Turns button presses and releases into queued commands for one camera channel and keeps the
 * flags that say which controls it offers. doPTZCommand picks the path: in fisheye mode it emits a
 * signal, otherwise it ensures a worker thread and puts the command in the queue they share. A
 * repeat timer feeds the same path while a button is held, and a safety timer forces a stop when
 * no release comes. Changing the channel or ending the worker first runs forceStopMovement, which
 * builds its stop from the current channel id and continuous flags.
 */
#include "livegrid/ptz/zoltptzcontroler.h"

#include "dataservice/zoltdataservice.h"
#include "livegrid/ptz/zoltptzthreadobject.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunchannelinfo.h"

#include <QDebug>
#include <QMutexLocker>

namespace {

// Controllers copy this in their constructor, so a later setDefaultTimings leaves the existing
// ones as they are.
PtzTimings& defaultTimingsStore()
{
    static PtzTimings timings;
    return timings;
}

} // namespace

ZoltPtzControler::ZoltPtzControler(QObject* parent)
    : QObject(parent), m_queue(std::make_shared<PtzCommandQueue>()), m_dataService(ZoltDataService::instance()),
      m_timings(defaultTimingsStore())
{
    qRegisterMetaType<ZoltPtzControler::PTZPanelButtonType>("ZoltPtzControler::PTZPanelButtonType");
    m_fakeTimer.setSingleShot(false);
    m_safetyTimer.setSingleShot(true);
    connect(&m_fakeTimer, &QTimer::timeout, this, &ZoltPtzControler::OnFakeContinuousTimer);
    connect(&m_safetyTimer, &QTimer::timeout, this, &ZoltPtzControler::OnSafetyTimeout);
}

ZoltPtzControler::~ZoltPtzControler()
{
    // With the repeat timer already stopped, forceStopMovement queues a stop here only for a
    // continuous camera; a stepped one has no move to end.
    m_safetyTimer.stop();
    m_fakeTimer.stop();
    releaseWorkerThread();
}

void ZoltPtzControler::setDefaultTimings(const PtzTimings& timings)
{
    defaultTimingsStore() = timings;
}

PtzTimings ZoltPtzControler::defaultTimings()
{
    return defaultTimingsStore();
}

QString ZoltPtzControler::ptzCommandName(int command)
{
    // Indexed by command code, so the order must follow PTZPanelButtonType (10 is FocusFar, 11
    // FocusNear) and the range check must match the length.
    static const char* const kNames[] = {"Up",      "Down",     "Left",      "Right",    "UpLeft",
                                         "UpRight", "DownLeft", "DownRight", "ZoomIn",   "ZoomOut",
                                         "FocusFar", "FocusNear", "Home",    "AutoFocus"};
    if (command < 0 || command > 13)
        return QStringLiteral("Unknown");
    return QString::fromLatin1(kNames[command]);
}

bool ZoltPtzControler::isFisheyeMode() const
{
    return m_fishEyeBrandType == ImmerVision || m_fishEyeBrandType == VIVOTEK || m_fishEyeBrandType == ZDewarp;
}

void ZoltPtzControler::doPTZCommand(PTZPanelButtonType ptzCmd, bool bPressed)
{
    QMutexLocker lock(&m_commandMutex);
    const int cmd = int(ptzCmd);
    if (isFisheyeMode()) {
        if (m_chID.isEmpty() && bPressed) {
            qWarning() << "[PTZ] Ignoring fisheye start command — no channel selected";
            return;
        }
        qDebug().noquote() << "[PTZ] Fisheye command:" << ptzCommandName(cmd) << (bPressed ? "Start" : "Stop");
        if (cmd >= 0 && cmd <= 11)
            updateFakeContinuousTimer(cmd, bPressed, m_timings.fisheyeRepeatMs);
        emit fisheyePtzCommand(cmd, bPressed);
        return;
    }
    if (ptzCmd == PTZCloseBtn) {
        releaseWorkerThread();
        return;
    }
    // A start needs a channel, but a stop passes without one, so that a release can still end the
    // repeat timer.
    if (m_chID.isEmpty() && bPressed) {
        qWarning() << "[PTZ] Ignoring start command — no channel selected";
        return;
    }
    ensureWorkerThread();
    // Focus (10, 11) is repeated on every camera, directions and zoom (0 to 9) only without a
    // continuous flag, 12 and 13 not at all. Holding Left (2) on a continuous camera thus queues
    // one start, and its release one stop.
    if (cmd == 10 || cmd == 11 || (cmd >= 0 && cmd <= 9 && !m_isContinuousPTZ && !m_isContinuousXPTZ))
        updateFakeContinuousTimer(cmd, bPressed, m_timings.steppedRepeatMs);
    enqueueCommand(cmd, bPressed);
}

// Schedules only the repeats; the caller sends the first command itself. A second press while the
// timer runs swaps the repeated command but keeps the period, and the release of any button ends
// the repeat.
void ZoltPtzControler::updateFakeContinuousTimer(int cmd, bool pressed, int period)
{
    if (pressed) {
        m_heldCommand = cmd;
        if (!m_fakeTimer.isActive())
            m_fakeTimer.start(period);
    } else if (m_fakeTimer.isActive()) {
        m_fakeTimer.stop();
    }
}

void ZoltPtzControler::OnFakeContinuousTimer()
{
    if (isFisheyeMode())
        emit fisheyePtzCommand(m_heldCommand, true);
    else
        enqueueCommand(m_heldCommand, true);
}

// The channel and the continuous flags are stored in the command, because the worker may run it
// after the controller has moved to another channel.
void ZoltPtzControler::enqueueCommand(int type, bool pressed)
{
    auto cmd = std::make_shared<PtzCommand>();
    cmd->type = type;
    cmd->pressed = pressed;
    cmd->channelId = m_chID;
    cmd->continuous = m_isContinuousPTZ;
    cmd->continuousX = m_isContinuousXPTZ;
    if (pressed && type >= 0 && type <= 9 && (cmd->continuous || cmd->continuousX))
        m_continuousStart = type;
    // A start replaces one still waiting for the same button and channel, so a slow server builds
    // up no backlog: a call blocking for 6000 ms spans about 12 repeats at 500 ms, yet one start
    // is left waiting.
    const int removed = m_queue->enqueue(cmd);
    if (removed > 0)
        qDebug().noquote() << "[PTZ] Coalesced" << removed << "redundant" << ptzCommandName(type)
                           << "commands for ch:" << m_chID;
    // Repeat ticks come through here too and rearm the timer, so with 500 ms repeats and a 30 s
    // limit it does not run out on a held stepped button. It guards continuous moves, which queue
    // a single start.
    if (pressed)
        m_safetyTimer.start(m_timings.safetyMs);
    else
        m_safetyTimer.stop();
}

void ZoltPtzControler::OnSafetyTimeout()
{
    qWarning().noquote() << "[PTZ] Safety timeout fired after" << m_timings.safetyMs
                         << "ms — force-stopping PTZ movement on ch:" << m_chID;
    forceStopMovement();
}

// Only queues the stops; a worker has to send them. For a stepped camera the effect is to remove a
// waiting start, while a continuous camera gets a stop even if no move is known to be running.
void ZoltPtzControler::forceStopMovement()
{
    m_safetyTimer.stop();
    if (m_fakeTimer.isActive()) {
        m_fakeTimer.stop();
        enqueueCommand(m_heldCommand, false);
    }
    if ((m_isContinuousPTZ || m_isContinuousXPTZ) && !m_chID.isEmpty()) {
        // The stop names the direction the camera was started in; the held
        // command belongs to the repeat timer, which a continuous move does
        // not use.
        enqueueCommand(m_continuousStart >= 0 ? m_continuousStart : m_heldCommand, false);
    }
}

bool ZoltPtzControler::hasWorker() const
{
    return m_thread || m_worker;
}

void ZoltPtzControler::ensureWorkerThread()
{
    if (hasWorker())
        return;
    // No parent: a thread that outlives its controller (release gave up
    // waiting) deletes itself when it ends.
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("PTZ"));
    auto* worker = new ZoltPtzThreadObject(m_dataService, m_queue, m_timings);
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &ZoltPtzThreadObject::commandProcess);
    // Direct: the release waits for the thread on the GUI thread, so a quit
    // queued to it would only arrive after the wait gave up.
    connect(worker, &ZoltPtzThreadObject::finished, thread, &QThread::quit, Qt::DirectConnection);
    connect(worker, &ZoltPtzThreadObject::finished, worker, &QObject::deleteLater);
    const quint64 generation = ++m_workerGeneration;
    // With the controller as context, the report is queued to its thread, and is dropped if the
    // controller is gone.
    connect(worker, &ZoltPtzThreadObject::finished, this, [this, generation] { onReleaseThread(generation); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_thread = thread;
    m_worker = worker;
    thread->start(QThread::InheritPriority);
    qDebug().noquote() << "[PTZ] Thread started, channelID:" << m_chID;
}

void ZoltPtzControler::onReleaseThread(quint64 generation)
{
    // A worker let go earlier reports its end late, possibly after it was
    // deleted and a new worker was made at its address; it must not make the
    // controller forget the worker that replaced it.
    if (generation != m_workerGeneration)
        return;
    m_thread = nullptr;
    m_worker = nullptr;
}

// The order matters: the forced stop is queued before the worker is asked to end, so that its last
// pass over the queue finds it. The wait then blocks the caller for up to joinMs.
void ZoltPtzControler::releaseWorkerThread()
{
    forceStopMovement();
    if (m_worker)
        m_worker->requestStop();
    if (m_thread && !m_thread->wait(QDeadlineTimer(m_timings.joinMs)))
        qWarning() << "[PTZ] Worker thread did not finish within 5s";
    // m_thread is still set even after a successful wait, because its deleteLater needs the event
    // loop of the thread that is waiting here. The next worker therefore gets a fresh queue.
    if (m_worker || m_thread) {
        // The queue stays with the old worker, which still sends its stops.
        m_queue = std::make_shared<PtzCommandQueue>();
    } else {
        // No worker is there to send a stop queued just above; left here, it would go out when the
        // next one starts.
        m_queue->clear();
    }
    m_thread = nullptr;
    m_worker = nullptr;
}

void ZoltPtzControler::setChID(const QString& id)
{
    if (id == m_chID)
        return;
    // Must come before m_chID and the flags change: on a switch from c to d while c is moving, the
    // stop has to go to c.
    forceStopMovement();
    if (m_channelConnection)
        disconnect(m_channelConnection);
    m_channel = nullptr;
    m_chID = id;
    m_continuousStart = -1;
    recomputeFlags();
    emit ptzCapabilityChanged();
    if (QArdunChannel* ch = m_dataService ? m_dataService->getChannel(m_chID) : nullptr) {
        m_channel = ch;
        m_channelConnection = connect(ch, &QArdunChannel::ptzInfoChanged, this, &ZoltPtzControler::resetBtnStatus);
    }
    emit chIDChanged();
}

void ZoltPtzControler::resetBtnStatus()
{
    recomputeFlags();
    emit ptzCapabilityChanged();
}

void ZoltPtzControler::setFlag(bool& flag, bool value, void (ZoltPtzControler::*notify)())
{
    if (flag == value)
        return;
    flag = value;
    emit(this->*notify)();
}

void ZoltPtzControler::setPan(bool v) { setFlag(m_pan, v, &ZoltPtzControler::panChanged); }
void ZoltPtzControler::setTilt(bool v) { setFlag(m_tilt, v, &ZoltPtzControler::tiltChanged); }
void ZoltPtzControler::setZoom(bool v) { setFlag(m_zoom, v, &ZoltPtzControler::zoomChanged); }
void ZoltPtzControler::setFocus(bool v) { setFlag(m_focus, v, &ZoltPtzControler::focusChanged); }
void ZoltPtzControler::setAutoFocus(bool v) { setFlag(m_autoFocus, v, &ZoltPtzControler::autoFocusChanged); }
void ZoltPtzControler::setHomePos(bool v) { setFlag(m_homePos, v, &ZoltPtzControler::homePosChanged); }

void ZoltPtzControler::setFisheyeField(int& field, int value, void (ZoltPtzControler::*notify)())
{
    if (value == field)
        return;
    field = value;
    emit(this->*notify)();
    resetBtnStatus(); // the brand decides the mode the flags follow
}

void ZoltPtzControler::setFishEyeBrandType(FishEyeBrandType v)
{
    setFisheyeField(m_fishEyeBrandType, int(v), &ZoltPtzControler::fisheyeBrandTypeChanged);
}

void ZoltPtzControler::setFishEyeViewType(FishEyeViewType v)
{
    setFisheyeField(m_fishEyeViewType, int(v), &ZoltPtzControler::fisheyeViewTypeChanged);
}

void ZoltPtzControler::setFishEyeMontType(FishEyeMountType v)
{
    setFisheyeField(m_fishEyeMontType, int(v), &ZoltPtzControler::fisheyeMountTypeChanged);
}

void ZoltPtzControler::recomputeFlags()
{
    if (isFisheyeMode())
        resetFisheyeCapabilities();
    else
        resetChannelCapabilities();
}

// View and mount alone decide here, not the channel's own capabilities. FULL_PANORAMA_WIDE can pan
// on a CEILING or TABLE mount but has no control on WALL; NONE and FISHEYE_OEIGINAL have none on
// any mount.
void ZoltPtzControler::resetFisheyeCapabilities()
{
    m_capabilityBits = 0;
    // The continuous flags are signalled too, so that bindings on them follow.
    setFlag(m_isContinuousPTZ, false, &ZoltPtzControler::isContinuousPTZChanged);
    setFlag(m_isContinuousXPTZ, false, &ZoltPtzControler::isContinuousXPTZChanged);
    setFocus(false);
    setAutoFocus(false);
    setHomePos(false);
    const int view = m_fishEyeViewType;
    if (view == VCAM || view == QUADVCAM) {
        setPan(true);
        setTilt(true);
        setZoom(true);
    } else if (view == DUAL_PANORAMA || view == FULL_PANORAMA_WIDE || view == FULL_PANORAMA_NARROW) {
        setPan(m_fishEyeMontType == CEILING || m_fishEyeMontType == TABLE);
        setTilt(false);
        setZoom(false);
    } else {
        setPan(false);
        setTilt(false);
        setZoom(false);
    }
}

// A missing service, channel or info counts as 0 bits, which turns every control and both
// continuous flags off.
void ZoltPtzControler::resetChannelCapabilities()
{
    QArdunChannel* ch = m_dataService && !m_chID.isEmpty() ? m_dataService->getChannel(m_chID) : nullptr;
    QArdunPTZInfo* info = ch ? ch->ptzInfo() : nullptr;
    const int bits = info ? info->ptzCapability() : 0;
    m_capabilityBits = bits;
    setFlag(m_isContinuousPTZ, bits & QArdunPTZInfo::PTZ_CAPABILITY_CONTINUOUS_MOVE,
            &ZoltPtzControler::isContinuousPTZChanged);
    setFlag(m_isContinuousXPTZ, bits & QArdunPTZInfo::PTZ_CAPABILITY_CONTINUOUS_MOVE_X,
            &ZoltPtzControler::isContinuousXPTZChanged);
    setPan(bits & QArdunPTZInfo::PTZ_CAPABILITY_PAN);
    setTilt(bits & QArdunPTZInfo::PTZ_CAPABILITY_TILT);
    setZoom(bits & QArdunPTZInfo::PTZ_CAPABILITY_ZOOM);
    setFocus(bits & QArdunPTZInfo::PTZ_CAPABILITY_FOCUS);
    setHomePos(bits & QArdunPTZInfo::PTZ_CAPABILITY_HOME_POS);
    setAutoFocus(bits & QArdunPTZInfo::PTZ_CAPABILITY_AUTOFOCUS);
}
