#pragma once
// The sound-event recognizer on the on-device engine: QSoundEventRecognizer
// (GUI thread) hands PCM to a SedWorker on its own thread, which drives a
// SoundEventAnalyzer: a window slid over the audio, each window tagged by the
// engine's audio-tagging model.
#include "ondeviceai/enginehandoff.h"
#include "ondeviceai/sedengine.h"

#include <QThread>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct SherpaOnnxAudioTagging;

// What the analyzer got from the windows of one block.
struct SedTagging {
    struct Event {
        QByteArray label; // UTF-8, empty when the engine gave none
        int index = 0;
        float prob = 0.0f;
    };
    std::vector<Event> events;
    int windows = 0;      // windows the engine tagged
    bool fault = false;   // the engine threw; the window was discarded
    QByteArray faultText; // what it said
};

// The engine's tagger and the window over the audio. Every engine call is
// guarded: the engine lets C++ exceptions out of its C functions.
class SoundEventAnalyzer {
public:
    SoundEventAnalyzer() = default;
    ~SoundEventAnalyzer();
    SoundEventAnalyzer(const SoundEventAnalyzer &) = delete;
    SoundEventAnalyzer &operator=(const SoundEventAnalyzer &) = delete;

    bool init(const SedConfig &config);
    // Appends a block and tags every window it completes; after an engine
    // fault the window restarts empty and the rest of the block is dropped.
    SedTagging acceptPcm(const int16_t *samples, int count, int sampleRate);
    // Forgets the window; the next block sizes it again.
    void reset();

private:
    void tagWindow(const float *samples, int n, SedTagging &out);

    const SherpaOnnxAudioTagging *m_tagger = nullptr;
    QByteArray m_model;
    QByteArray m_labels;
    QByteArray m_engineDir;
    bool m_ced = false;
    int m_numThreads = 1;
    int m_topK = 5;
    float m_threshold = 0.5f;
    int m_windowMs = 2000;
    int m_hopMs = 1000;
    int m_sampleRate = 0; // the rate the window was sized for (0 = not yet)
    std::vector<float> m_buffer;
    int m_windowSamples = 0;
    int m_hopSamples = 0;
};

class QSoundEventRecognizer;
class SedWorker;

// What the recognizer and its worker share; the worker keeps it alive when a
// busy engine is detached.
using SedBacklog = EngineHandOff<SedWorker, QSoundEventRecognizer>;

class SedWorker : public QObject {
    Q_OBJECT
public:
    SedWorker(const SedConfig &config, std::shared_ptr<SedBacklog> backlog);
    ~SedWorker() override;

    // Each runs on the worker's thread, in the order they were handed over.
    void initialize();
    void onPcm(const QByteArray &pcm16, int sampleRate);
    void onReset();

private slots:
    // Runs the calls handed over so far.
    void runCalls();

private:
    SedConfig m_config;
    std::unique_ptr<SoundEventAnalyzer> m_analyzer;
    bool m_initialized = false;
    bool m_inFaultBurst = false;
    std::shared_ptr<SedBacklog> m_backlog;
};

class QSoundEventRecognizer : public ISedEngine {
    Q_OBJECT
public:
    // Bytes that may wait for the worker: 18 s of 16 kHz mono 16-bit audio.
    static constexpr qint64 kMaxPendingBytes = 576000;
    // How long destruction waits for a busy worker before detaching it.
    static constexpr int kStopWaitMs = 2000;

    explicit QSoundEventRecognizer(QObject *parent = nullptr);
    ~QSoundEventRecognizer() override;

    void start(const SedConfig &config) override;
    void feedPcm(const QByteArray &pcm16, int sampleRate) override;
    void reset() override;
    // The engine's thread once started (a detached one deletes itself when it
    // ends), for watching it.
    QThread *workerThread() const { return m_thread; }

private slots:
    // Emits the results the worker handed over so far.
    void takeResults();

private:
    QThread *m_thread = nullptr; // deleted here, or by itself once a detached worker ends
    SedWorker *m_worker = nullptr;
    std::shared_ptr<SedBacklog> m_backlog = std::make_shared<SedBacklog>();
};
