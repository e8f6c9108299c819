#pragma once
// The streaming speech recognizer on the on-device engine: QSpeechRecognizer
// (GUI thread) hands PCM to an SttWorker on its own thread, which drives a
// SpeechToTextAnalyzer over the engine's online transducer recognizer.
#include "ondeviceai/enginehandoff.h"
#include "ondeviceai/sttengine.h"

#include <QThread>

#include <functional>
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

class QSpeechRecognizer;
class SttWorker;

// What the recognizer and its worker share; the worker keeps it alive when a
// busy engine is detached.
using SttBacklog = EngineHandOff<SttWorker, QSpeechRecognizer>;

class SttWorker : public QObject {
    Q_OBJECT
public:
    SttWorker(const SttConfig &config, std::shared_ptr<SttBacklog> backlog);
    ~SttWorker() override;

    // Each runs on the worker's thread, in the order they were handed over.
    void initialize();
    void onPcm(const QByteArray &pcm16, int sampleRate);
    void onFinalize();
    void onReset();

private slots:
    // Runs the calls handed over so far.
    void runCalls();

private:
    // Hands one result to the recognizer's thread, unless it went away.
    enum class Result { Initialized, Partial, Final, Lagging };
    void report(Result kind, const QString &text = {}, bool ok = false);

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

private slots:
    // Emits the results the worker handed over so far.
    void takeResults();

private:
    // Runs call(worker) on the worker's thread.
    void toWorker(std::function<void(SttWorker &)> call);

    QThread *m_thread = nullptr; // deleted here, or by itself once a detached worker ends
    SttWorker *m_worker = nullptr;
    std::shared_ptr<SttBacklog> m_backlog = std::make_shared<SttBacklog>();
};
