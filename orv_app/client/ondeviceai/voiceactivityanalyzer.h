#pragma once

// Voice activity of a live cell's audio: the frame decisions of a
// voice-activity backend smoothed into "somebody is talking" with a
// hysteresis (on after 200 ms of voiced frames, off after 500 ms of others).

#include <QString>

#include <cstdint>
#include <memory>

// One block of signed 16-bit samples (interleaved when channels > 1).
struct AudioFrame {
    const int16_t* samples = nullptr;
    uint64_t count = 0; // samples, all channels together
    int sampleRate = 0;
    int channels = 0;
};

struct VadResult {
    bool voice = false;
    int64_t tsMs = 0; // end of the reported frame, ms of audio since the analyzer was made
};

class IAudioAnalyzer {
public:
    virtual ~IAudioAnalyzer() = default;
    virtual QString name() const = 0;
    virtual bool init() = 0;
    virtual VadResult analyze(const AudioFrame& frame) = 0;
};

// Classifies single mono frames: 1 voice, 0 no voice, -1 error.
class IVadBackend {
public:
    virtual ~IVadBackend() = default;
    virtual QString name() const = 0;
    virtual bool init(int sampleRate) = 0;
    virtual int process(const int16_t* samples, size_t count) = 0;
};

class VoiceActivityAnalyzer final : public IAudioAnalyzer {
public:
    static constexpr int64_t kVoiceOnMs = 200;
    static constexpr int64_t kVoiceOffMs = 500;

    explicit VoiceActivityAnalyzer(std::unique_ptr<IVadBackend> backend);

    QString name() const override { return QStringLiteral("vad"); }
    // Initialises the backend at 8000 Hz.
    bool init() override;
    // One mono frame; a frame at another rate re-initialises the backend and
    // restarts the runs (the running time goes on).
    VadResult analyze(const AudioFrame& frame) override;

    int sampleRate() const { return m_sampleRate; }

private:
    std::unique_ptr<IVadBackend> m_backend;
    int m_sampleRate = 0;
    int64_t m_totalMs = 0;
    bool m_voiced = false;
    int64_t m_voicedRunMs = 0;
    int64_t m_silentRunMs = 0;
};
