#pragma once
// Process-wide sound-effect engine. ZoltSoundEffect items get a voice each
// and write what the voice should do into one shared request table; one
// worker on the thread "SoundEffect" opens, plays and closes the audio
// outputs and reports each end back. The GUI thread never waits for an audio
// device: it writes requests and posts voice numbers (queued functor calls,
// at most one outstanding per voice).

#include "sound/wavclip.h"

#include <QAudio>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThread>

#include <memory>

class QAudioSink;
class QMediaDevices;
class LoopingPcmDevice;
class ZoltSoundEffect;

struct VoiceRequest {
    QString path; // local file, or a Qt resource path beginning with ":"
    int loops = 1;
    double volume = 1.0;
    quint64 generation = 0;
    bool active = false;
};

struct VoiceRequests {
    QMutex mutex; // guards the members below; never held during device work
    QHash<int, VoiceRequest> requests;
    QSet<int> pending; // voices posted to the worker and not yet taken
    quint64 nextGeneration = 1;
};

class SoundEffectWorker : public QObject {
    Q_OBJECT
public:
    explicit SoundEffectWorker(std::shared_ptr<VoiceRequests> requests, QObject* parent = nullptr);
    ~SoundEffectWorker() override;

    // Worker thread only; reached as queued calls from the engine.
    void processVoice(int voice);
    void exitStep();

    // The clip of `path`, read and parsed once; a path that failed once is
    // not read again.
    std::shared_ptr<WavClip> loadClip(const QString& path);

    // How long opens stay suspended after a failed open.
    static constexpr int kPauseMs = 60000;
    // A finite sound whose output has not reported its end this long after
    // its plays is closed by the end timer. Tests lengthen it (a loaded
    // machine's sound server reports late) or make it negative (to reach the
    // timer while the output still plays).
    static constexpr qint64 kEndSlackMs = 2300;
    static void setEndSlackMs(qint64 ms);

signals:
    void voiceEnded(int voice, quint64 generation);

private:
    struct ActiveOutput {
        QAudioSink* sink = nullptr;
        LoopingPcmDevice* device = nullptr;
        QString name;
        quint64 generation = 0;
        QByteArray deviceId;
    };

    bool openVoice(int voice, const VoiceRequest& request);
    void closeVoice(int voice, const QString& reason);
    void finishVoice(int voice, quint64 generation);
    void suspend(const QByteArray& deviceId);
    void resumeOpens(const QString& reason);
    void onSinkStateChanged(int voice, quint64 generation, QAudio::State state);
    void onEndTimeout(int voice, quint64 generation);
    void onAudioOutputsChanged();

    std::shared_ptr<VoiceRequests> m_requests;
    QHash<int, ActiveOutput> m_outputs;
    QHash<int, quint64> m_finished;
    QHash<QString, std::shared_ptr<WavClip>> m_clips;
    QSet<QString> m_unusable;
    bool m_paused = false;
    QDeadlineTimer m_pauseDeadline{Qt::CoarseTimer};
    QByteArray m_pausedDeviceId;
    int m_skipped = 0;
    QMediaDevices* m_devices = nullptr;
};

class SoundEffectEngine : public QObject {
    Q_OBJECT
public:
    static SoundEffectEngine& instance();
    ~SoundEffectEngine() override;

    int registerVoice(ZoltSoundEffect* effect);
    void releaseVoice(int voice);
    // Makes sure the worker exists and the voice is queued for it.
    void wakeVoice(int voice);
    void onVoiceEnded(int voice, quint64 generation);
    // How long shutdown waits for the worker to end. An output still opening
    // can hold the worker for seconds; the exit does not wait for it.
    static constexpr int kExitWaitMs = 1000;
    // Once, after the event loop: every request inactive, the exit step
    // queued to the worker, the thread's quit queued behind it, at most
    // kExitWaitMs of waiting.
    void shutdown();

    const std::shared_ptr<VoiceRequests>& requests() const { return m_requests; }
    bool isShuttingDown() const { return m_shuttingDown; }
    SoundEffectWorker* worker() const { return m_worker; }

private:
    SoundEffectEngine();

    std::shared_ptr<VoiceRequests> m_requests;
    QHash<int, QPointer<ZoltSoundEffect>> m_effects;
    QThread* m_workerThread = nullptr;
    SoundEffectWorker* m_worker = nullptr;
    int m_nextVoiceId = 1;
    bool m_shuttingDown = false;
};
