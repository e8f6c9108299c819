#pragma once
// Process-wide sound-effect engine: one worker object on its own thread that
// plays the client's voices and alarm loops. Both exist only once a sound was
// played.

#include <QObject>
#include <QPointer>
#include <QThread>
#include <atomic>

class SoundEffectWorker : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
public slots:
    // Stops every playing voice and the looping output. Worker thread only.
    void stopAll(const QString& reason);
signals:
    void stopped(const QString& reason);
};

class SoundEffectEngine : public QObject {
    Q_OBJECT
public:
    static SoundEffectEngine& instance();

    // Starts the worker thread when it is not running yet.
    SoundEffectWorker* ensureWorker();
    bool isShutDown() const { return m_shutDown.load(); }

    // Exit handling: marks the engine shut down (once), drops pending voice
    // requests, queues stopAll("exit") to the worker and waits at most
    // `waitMs` for its thread. A thread still busy is left running (its output
    // may still be opening) with a warning. Returns true when nothing is left
    // running. GUI thread only.
    bool shutdownAtExit(int waitMs = 1000);

    int pendingRequests() const { return m_pending; }
    void queueRequest() { ++m_pending; }

private:
    SoundEffectEngine() = default;
    std::atomic_bool m_shutDown{false};
    SoundEffectWorker* m_worker = nullptr; // deleted with its thread
    QThread* m_thread = nullptr;
    int m_pending = 0;
};
