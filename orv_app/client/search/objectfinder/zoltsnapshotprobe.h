#pragma once
// Single recorded frames of one channel, one at a time, for the object
// finder. Requests queue in order; each goes through one reusable playback
// snapshot controller, transient failures are retried (at most three tries),
// and every request ends with exactly one frameReady or frameFailed carrying
// its job id, unless cancelAll, cancelJobs or destruction drops it first.
//
// Threads: GUI thread only. The engine completes a frame on its own thread;
// the controller's callback reaches the probe through a weak reference and a
// queued call, so a destroyed probe receives nothing.

#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <memory>

class CZoltSnapshotCtrl;

class ZoltSnapshotProbe : public QObject {
    Q_OBJECT
public:
    // Why a request failed (the word is the one the log lines use).
    enum Reason : int {
        NoRecording = 0, // "no-recording": nothing recorded at that moment; never retried
        SessionBusy = 1, // "session-busy": the server has no playback session free; retried
        AuthFailed = 2,  // "auth-failed": the session is no longer authenticated; never retried
        Transient = 3,   // "transient": anything else, a time-out or a frame missing from the cache; retried
    };
    static const char* reasonWord(int reason);

    explicit ZoltSnapshotProbe(QObject* parent = nullptr);
    ~ZoltSnapshotProbe() override;

    // Queues a frame of `utcMs` (UTC ms) `width` pixels wide (0 or less: the
    // frame's own size); returns its job id (from 1, never repeated).
    qulonglong requestFrame(qint64 utcMs, int width);
    // Drops every request without a signal and releases the controller.
    void cancelAll();
    // Drops only these requests (queued or in flight) without a signal; the
    // others go on. For one user of a shared probe that stops.
    void cancelJobs(const QSet<qulonglong>& ids);
    // Releases the controller's engine objects (a later request makes it anew).
    void releaseCtrl();

    // The channel probed; empty = nothing is fetched (requests wait). The
    // owner calls cancelAll before pointing it at another channel.
    QString channelId;

    // Engine requests sent so far, first tries and retries.
    int requestCount() const { return m_requestCount; }
    bool hasCtrl() const { return m_ctrl != nullptr; }
    int queuedCount() const { return int(m_queue.size()); }
    bool busy() const { return m_busy; }

    // Timings (ms), shortened by tests: completion guard, idle release, the
    // delays before the second and the third try.
    void setTimings(int completionMs, int idleMs, int firstRetryMs, int secondRetryMs);

    // Releases the controllers of every probe alive (the media service's
    // shutdown runs it before the engine goes).
    static void releaseAllCtrls();

signals:
    // requestedMs is the time given to requestFrame.
    void frameReady(qulonglong jobId, qlonglong requestedMs, QImage image);
    void frameFailed(qulonglong jobId, qlonglong requestedMs, int reason, uint hresult, int returnCode);

private:
    struct ProbeJob {
        qulonglong id = 0;
        qint64 requestedMs = 0;
        int attempt = 0;
        int width = 0;
    };

    void ensureCtrlFor(qint64 utcMs);
    void restartCtrl(qint64 utcMs);
    void startNext();
    void onCompletionTimeout();
    void onEngineCompletion(qint64 timeMs, bool ok, uint hresult, int returnCode);
    void onSnapshotDone(bool ok, uint hresult, int returnCode);

    std::shared_ptr<CZoltSnapshotCtrl> m_ctrl;
    QString m_servingSerial;
    QString m_servingSid;
    QTimer m_completionTimer;
    QTimer m_idleTimer;
    QList<ProbeJob> m_queue;
    bool m_busy = false;
    ProbeJob m_current;
    qint64 m_requestTime = 0;
    qint64 m_generation = 0;
    qulonglong m_nextJobId = 1;
    int m_requestCount = 0;
    int m_firstRetryMs = 400;
    int m_secondRetryMs = 1000;
};
