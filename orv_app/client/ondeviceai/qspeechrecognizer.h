#pragma once
// The streaming speech recognizer on the on-device engine: QSpeechRecognizer
// (GUI thread) hands PCM to an SttWorker on its own thread, which drives a
// SpeechToTextAnalyzer over the engine's online transducer recognizer.
#include "ondeviceai/sttengine.h"

#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

struct SherpaOnnxOnlineRecognizer;
struct SherpaOnnxOnlineStream;

struct SttResult {
    QByteArray text; // UTF-8
    bool end = false; // endpoint reached, or final flush
    bool fault = false; // the engine threw; the block was not decoded
};

// The engine's recognizer and its stream (a new one after each finalize and
// after an engine fault).
// Every engine call is guarded:
// the engine lets C++ exceptions out of its C functions.
class SpeechToTextAnalyzer {
public:
    SpeechToTextAnalyzer() = default;
    ~SpeechToTextAnalyzer();
    SpeechToTextAnalyzer(const SpeechToTextAnalyzer &) = delete;
    SpeechToTextAnalyzer &operator=(const SpeechToTextAnalyzer &) = delete;

    bool init(const SttConfig &config);
    SttResult acceptPcm(const int16_t *samples, int count, int sampleRate);
    SttResult finalize();
    void reset();

private:
    SttResult readResult(bool flush);
    void renewStream();
    const SherpaOnnxOnlineRecognizer *m_recognizer = nullptr;
    const SherpaOnnxOnlineStream *m_stream = nullptr;
    std::vector<float> m_samples;
};

// What the recognizer and its worker share; the worker keeps it alive when a
// busy engine is detached.
struct SttBacklog {
    std::atomic<qint64> pendingBytes{0};
    std::atomic<int> overflow{0};
};

class SttWorker : public QObject {
    Q_OBJECT
public:
    SttWorker(const SttConfig &config, std::shared_ptr<SttBacklog> backlog);
    ~SttWorker() override;

public slots:
    void initialize();
    void onPcm(const QByteArray &pcm16, int sampleRate);
    void onFinalize();
    void onReset();

signals:
    void initialized(bool ok);
    void partial(const QString &text);
    void finalText(const QString &text);
    void lagging();

private:
    SttConfig m_config;
    std::unique_ptr<SpeechToTextAnalyzer> m_analyzer;
    bool m_initialized = false;
    bool m_inFaultBurst = false;
    QString m_lastPartial;
    std::shared_ptr<SttBacklog> m_backlog;
};

class QSpeechRecognizer : public ISttEngine {
    Q_OBJECT
public:
    // Bytes that may wait for the worker: 9 s of 16 kHz mono 16-bit audio.
    static constexpr qint64 kMaxPendingBytes = 288000;
    // How long destruction waits for a busy worker before detaching it.
    static constexpr int kStopWaitMs = 2000;

    explicit QSpeechRecognizer(QObject *parent = nullptr);
    ~QSpeechRecognizer() override;

    void start(const SttConfig &config) override;
    void feedPcm(const QByteArray &pcm16, int sampleRate) override;
    void finalize() override;
    void reset() override;
    // The engine's thread once started (a detached one deletes itself when it
    // ends), for watching it.
    QThread *workerThread() const { return m_thread; }

signals:
    void pcmReady(const QByteArray &pcm16, int sampleRate);
    void initRequested();
    void finalizeRequested();
    void resetRequested();

private:
    QThread *m_thread = nullptr; // deleted here, or by itself once a detached worker ends
    SttWorker *m_worker = nullptr;
    std::shared_ptr<SttBacklog> m_backlog = std::make_shared<SttBacklog>();
};
