/*
 * Fetches recorded frames one after another: requestFrame queues a job and startNext sends the
 * first one when none is in flight. The answer comes from the engine, the completion guard or a
 * posted refusal, and all three end in onSnapshotDone, which delivers the frame, puts the job back
 * for another try or reports failure. m_busy, m_current and m_requestTime describe the one request
 * in flight, while m_generation voids delayed calls left from before a cancelAll. When the queue
 * runs dry, an idle timer gives the controller up.
 */
#include "search/objectfinder/zoltsnapshotprobe.h"

#include "serverobjects/sharedmediacontrollers.h"
#include "timeline/snapshot/czoltsnapshotctrl.h"
#include "timeline/snapshot/snapshotsession.h"

#include <zcom/result_codes.h>

#include <QDateTime>
#include <QDebug>
#include <QPointer>

namespace {

constexpr uint kSessionError = 0xD104010Au;
constexpr uint kNoRecordingCode = 0x93010503u;
constexpr uint kSessionFullCode = 0x93010007u;
constexpr uint kAuthCodes[] = {0x93010006u, 0x9301000Au, 0x9301000Bu};
constexpr int kAttempts = 3;
// Server kinds from this one on are the legacy generations, which take
// recording times on their own local clock.
constexpr int kFirstLegacyServerType = 9;

// Touched on the GUI thread only.
QSet<ZoltSnapshotProbe*>& liveProbes()
{
    static QSet<ZoltSnapshotProbe*> probes;
    return probes;
}

// The registration with the media service's shutdown; 0 = none (the
// shutdown forgets registrations once it ran them).
int& shutdownRegistration()
{
    static int id = 0;
    return id;
}

int reasonFor(uint hresult, int returnCode)
{
    // The return code is read for this one result only; any other result, such as the 0 a time-out
    // passes, counts as Transient.
    if (hresult != kSessionError)
        return ZoltSnapshotProbe::Transient;
    const uint code = uint(returnCode);
    if (code == kNoRecordingCode)
        return ZoltSnapshotProbe::NoRecording;
    if (code == kSessionFullCode)
        return ZoltSnapshotProbe::SessionBusy;
    for (uint auth : kAuthCodes)
        if (code == auth)
            return ZoltSnapshotProbe::AuthFailed;
    return ZoltSnapshotProbe::Transient;
}

// The local clock's offset from UTC at that instant, not now: a legacy
// server's recording around a daylight-saving change is otherwise an hour off.
qint64 localOffsetMsAt(qint64 utcMs)
{
    // Seconds become milliseconds in 64 bits: two hours ahead of UTC gives 7200 s, so 7200000.
    return qint64(QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc()) * 1000;
}

} // namespace

const char* ZoltSnapshotProbe::reasonWord(int reason)
{
    switch (reason) {
    case NoRecording:
        return "no-recording";
    case SessionBusy:
        return "session-busy";
    case AuthFailed:
        return "auth-failed";
    default:
        return "transient";
    }
}

ZoltSnapshotProbe::ZoltSnapshotProbe(QObject* parent) : QObject(parent)
{
    m_completionTimer.setSingleShot(true);
    m_completionTimer.setInterval(25000);
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(3000);
    connect(&m_completionTimer, &QTimer::timeout, this, &ZoltSnapshotProbe::onCompletionTimeout);
    connect(&m_idleTimer, &QTimer::timeout, this, &ZoltSnapshotProbe::releaseCtrl);
    liveProbes().insert(this);
    // One registration serves every probe. Its callback resets the id before releasing, so a probe
    // created after a shutdown registers again.
    if (shutdownRegistration() == 0) {
        shutdownRegistration() = registerSharedMediaController([] {
            shutdownRegistration() = 0;
            releaseAllCtrls();
        });
    }
}

ZoltSnapshotProbe::~ZoltSnapshotProbe()
{
    liveProbes().remove(this);
    ++m_generation;
    // Stops the engine object, which returns only once no completion is
    // being delivered: no callback can reach this object after it.
    releaseCtrl();
    m_queue.clear();
}

void ZoltSnapshotProbe::releaseAllCtrls()
{
    for (ZoltSnapshotProbe* probe : liveProbes())
        probe->releaseCtrl();
}

void ZoltSnapshotProbe::setTimings(int completionMs, int idleMs, int firstRetryMs, int secondRetryMs)
{
    m_completionTimer.setInterval(completionMs);
    m_idleTimer.setInterval(idleMs);
    m_firstRetryMs = firstRetryMs;
    m_secondRetryMs = secondRetryMs;
}

qulonglong ZoltSnapshotProbe::requestFrame(qint64 utcMs, int width)
{
    const qulonglong id = m_nextJobId++;
    m_queue.append(ProbeJob{id, utcMs, 0, width});
    // Left running, the idle timer could release the controller while the new job is in flight.
    m_idleTimer.stop();
    startNext();
    return id;
}

void ZoltSnapshotProbe::cancelAll()
{
    // Retries and refusals already scheduled compare their own copy of this number and do nothing
    // once it has moved.
    ++m_generation;
    m_queue.clear();
    m_busy = false;
    m_completionTimer.stop();
    releaseCtrl();
}

void ZoltSnapshotProbe::cancelJobs(const QSet<qulonglong>& ids)
{
    if (ids.isEmpty())
        return;
    // A job waiting for its retry sits in this queue too, so it is dropped here. m_generation
    // stays unchanged, since raising it would also void the retry timers of jobs that go on.
    m_queue.removeIf([&](const ProbeJob& job) { return ids.contains(job.id); });
    if (m_busy && ids.contains(m_current.id)) {
        // Its completion, should it come, no longer matches a request in flight.
        m_busy = false;
        m_completionTimer.stop();
        startNext();
    }
}

// Leaves the queue, m_busy and the completion guard alone: a job in flight when a shutdown
// releases the controller ends through the guard at the latest, as a transient failure.
void ZoltSnapshotProbe::releaseCtrl()
{
    m_idleTimer.stop();
    if (m_ctrl) {
        qDebug("ObjectFinder probe: release snapshot ctrl for %s", qPrintable(channelId));
        m_ctrl->Uninit();
        m_ctrl.reset();
    }
    m_servingSerial.clear();
    m_servingSid.clear();
}

// Needs m_ctrl set. Gives it a new source and notes the SID in force, which startNext compares
// before a request to a non-legacy server.
void ZoltSnapshotProbe::restartCtrl(qint64 utcMs)
{
    m_ctrl->setSource(channelId, utcMs);
    AutonomyConnectInfo server;
    m_servingSid = SnapshotSession::current()->autonomyInfoByChannelID(channelId, &server)
                       ? QString::fromStdString(server.sid)
                       : QString();
}

void ZoltSnapshotProbe::ensureCtrlFor(qint64 utcMs)
{
    // The server that recorded the channel then: a failover spare serves
    // the stretches it took over.
    QString serial;
    SnapshotSession* session = SnapshotSession::current();
    ArdunAgentData::FailoverHistoryEntry spare;
    if (session->failoverInUse() && session->spareInfoByChannelID(channelId, utcMs, &spare))
        serial = QString::fromStdString(spare.spare_autonomy_id);
    // An empty serial stands for the channel's own server. Moving from a time it recorded to one
    // recorded by spare S1 changes the serial to S1, so the same controller object is restarted
    // with a new source.
    if (m_ctrl && serial == m_servingSerial)
        return;
    if (!m_ctrl) {
        // The engine's thread holds only a weak reference and queues the
        // completion to this object's thread.
        QPointer<ZoltSnapshotProbe> self(this);
        m_ctrl = std::make_shared<CZoltSnapshotCtrl>(
            [self](qint64 timeMs, bool ok, uint32_t result, uint32_t, int32_t returnCode) {
                ZoltSnapshotProbe* probe = self.data();
                if (!probe)
                    return;
                QMetaObject::invokeMethod(
                    probe,
                    [self, timeMs, ok, result, returnCode] {
                        if (self)
                            self->onEngineCompletion(timeMs, ok, result, returnCode);
                    },
                    Qt::QueuedConnection);
            });
    }
    qDebug("ObjectFinder probe: (re)start snapshot ctrl for %s at %lld (serving sn '%s')", qPrintable(channelId),
           static_cast<long long>(utcMs), qPrintable(serial));
    restartCtrl(utcMs);
    m_servingSerial = serial;
}

void ZoltSnapshotProbe::startNext()
{
    if (m_busy)
        return;
    // Without a channel the jobs stay queued until a later startNext finds one set.
    if (m_queue.isEmpty() || channelId.isEmpty()) {
        if (m_ctrl)
            m_idleTimer.start();
        return;
    }
    m_current = m_queue.takeFirst();
    m_busy = true;
    ensureCtrlFor(m_current.requestedMs);

    AutonomyConnectInfo server;
    const bool known = SnapshotSession::current()->autonomyInfoByChannelID(channelId, &server);
    qint64 t = m_current.requestedMs;
    if (!known || server.serverType < kFirstLegacyServerType) {
        if (QString::fromStdString(server.sid) != m_servingSid) {
            qDebug("ObjectFinder probe: SID changed, restarting snapshot ctrl");
            restartCtrl(m_current.requestedMs);
        }
    } else {
        // Two hours ahead of UTC, a frame of 12:00 UTC is asked for as 14:00. The job and the
        // signals keep the unshifted time.
        t += localOffsetMsAt(m_current.requestedMs);
    }

    // In full-size mode the controller still holds the width of an earlier job, so the call below
    // sends 0 instead of it.
    m_ctrl->fullSize = m_current.width <= 0;
    if (m_current.width > 0)
        m_ctrl->width = m_current.width;
    // The completion is matched by this time, so it must hold the value sent, including any legacy
    // shift.
    m_requestTime = t;
    ++m_requestCount;
    m_completionTimer.start();
    zplayer::IQPlaybackSnapshooter* service = m_ctrl->service();
    const ZRESULT hr = service ? service->AsyncTakeSnapshot(nullptr, t, m_ctrl->fullSize ? 0 : uint32_t(m_ctrl->width),
                                                            m_ctrl->gopMode ? 1 : 0)
                               : ZCOM_E_FAILED;
    if (ZFAILED(hr)) {
        // Refused before it started (no engine, a time out of range): fails
        // like any other try, after the caller has its job id.
        const qint64 generation = m_generation;
        // Does nothing if a cancel or time-out ended this try first. With return code 0 a refusal
        // counts as Transient and is retried.
        QTimer::singleShot(0, this, [this, generation, t, hr] {
            if (generation == m_generation && m_busy && m_requestTime == t) {
                m_completionTimer.stop();
                onSnapshotDone(false, uint(hr), 0);
            }
        });
    }
}

void ZoltSnapshotProbe::onEngineCompletion(qint64 timeMs, bool ok, uint hresult, int returnCode)
{
    // Drops completions that come when nothing is in flight or another time is. A late one for the
    // same time still serves the retry.
    if (!m_busy || m_requestTime != timeMs)
        return;
    m_completionTimer.stop();
    onSnapshotDone(ok, hresult, returnCode);
}

void ZoltSnapshotProbe::onCompletionTimeout()
{
    if (!m_busy)
        return;
    qDebug("ObjectFinder probe: no completion for snapshot at %lld within %d ms",
           static_cast<long long>(m_current.requestedMs), m_completionTimer.interval());
    onSnapshotDone(false, 0, 0);
}

void ZoltSnapshotProbe::onSnapshotDone(bool ok, uint hresult, int returnCode)
{
    // Copied because startNext and slots of the signals may overwrite m_current.
    const ProbeJob job = m_current;
    int reason = Transient;
    if (ok) {
        QImage image;
        // The controller may have been released while the completion was queued. The cache is
        // asked with the time sent, not the one requested.
        if (m_ctrl && m_ctrl->fetchSnapshot(m_requestTime, image, nullptr, true) && !image.isNull()) {
            // Cleared before the signal, so a slot that calls requestFrame starts its job at once;
            // the startNext below then finds the probe busy and returns.
            m_busy = false;
            emit frameReady(job.id, job.requestedMs, image);
            startNext();
            return;
        }
        qDebug("ObjectFinder probe: snapshot at %lld reported ok but missing from cache",
               static_cast<long long>(job.requestedMs));
        hresult = 0;
        returnCode = 0;
    } else {
        reason = reasonFor(hresult, returnCode);
    }

    // Attempts count from 0: after 0 and 1 the job goes again, by default 400 and 1000 ms later; 2
    // is the third try and ends it.
    if ((reason == SessionBusy || reason == Transient) && job.attempt + 1 < kAttempts) {
        ProbeJob retry = job;
        retry.attempt = job.attempt + 1;
        // Put at the front, so later requests do not overtake the job.
        m_queue.prepend(retry);
        m_busy = false;
        const int delay = job.attempt == 0 ? m_firstRetryMs : m_secondRetryMs;
        qDebug("ObjectFinder probe: snapshot at %lld failed (%s, 0x%08x / 0x%08x), retry %d in %d ms",
               static_cast<long long>(job.requestedMs), reason == SessionBusy ? "session-busy" : "transient", hresult,
               uint(returnCode), retry.attempt, delay);
        const qint64 generation = m_generation;
        QTimer::singleShot(delay, this, [this, generation] {
            if (generation == m_generation)
                startNext();
        });
        return;
    }

    m_busy = false;
    if (reason != NoRecording) {
        qDebug("ObjectFinder probe: snapshot at %lld failed (%s, 0x%08x / 0x%08x) after %d attempt(s)",
               static_cast<long long>(job.requestedMs), reasonWord(reason), hresult, uint(returnCode),
               job.attempt + 1);
    }
    emit frameFailed(job.id, job.requestedMs, reason, hresult, returnCode);
    startNext();
}
