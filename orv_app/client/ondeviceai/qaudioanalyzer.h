#pragma once

// The GUI-thread front of a live cell's voice activity: checks each PCM block
// and hands it, one at a time, to the process-wide "qaudio-vad-worker"
// thread, where a VoiceActivityAnalyzer over the WebRTC backend decides; the
// block's decision comes back as voiceResult on the GUI thread.

#include "voiceactivityanalyzer.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

class QThread;

class QAudioAnalyzer : public QObject {
    Q_OBJECT
public:
    // Shared with jobs in flight: a job posts its result only while the
    // analyzer is alive, deciding under the mutex the destructor takes.
    struct AliveFlag {
        std::mutex mutex;
        bool alive = true;
    };
    using BackendFactory = std::function<std::unique_ptr<IVadBackend>()>;

    explicit QAudioAnalyzer(QObject* parent = nullptr);
    ~QAudioAnalyzer() override;

    // Interleaved signed 16-bit samples, `frames` per channel. Accepted:
    // 8000, 16000, 32000 or 48000 Hz, 1 or 2 channels, 1 to sampleRate frames.
    // Blocks offered while a job runs are dropped.
    void feed(const int16_t* data, size_t frames, int sampleRate, int channels);

    // The backend each new analyzer is made with (the WebRTC one when unset);
    // for tests.
    static void setBackendFactory(BackendFactory factory);
    // The shared worker thread (made on first use).
    static QThread* workerThread();

signals:
    void voiceResult(bool hasVoice, qint64 tsMs);

private:
    std::shared_ptr<IAudioAnalyzer> m_analyzer;
    std::shared_ptr<AliveFlag> m_alive;
    bool m_busy = false;
    bool m_creationAttempted = false;
    bool m_warned = false;
};
