#pragma once

// The voice-activity backend over the WebRTC detector of Debian's
// libwebrtc-audio-processing (platform/vad), with a 250 Hz high-pass in
// front that keeps hum and rumble from counting as voice.

#include "voiceactivityanalyzer.h"

#include <vector>

struct WebRtcVadInst;

class WebRtcVadBackend final : public IVadBackend {
public:
    static constexpr int kMode = 3; // the most aggressive of 0..3

    WebRtcVadBackend() = default;
    ~WebRtcVadBackend() override;
    WebRtcVadBackend(const WebRtcVadBackend&) = delete;
    WebRtcVadBackend& operator=(const WebRtcVadBackend&) = delete;

    QString name() const override { return QStringLiteral("webrtc-vad"); }
    // Accepts 8000, 16000, 32000 and 48000 Hz; re-initialises the detector
    // and the filter.
    bool init(int sampleRate) override;
    // Frames of 10, 20 or 30 ms; -1 for other lengths.
    int process(const int16_t* samples, size_t count) override;

private:
    WebRtcVadInst* m_vad = nullptr;
    int m_sampleRate = 0;
    // High-pass biquad: pass-through until init.
    double m_b0 = 1, m_b1 = 0, m_b2 = 0, m_a1 = 0, m_a2 = 0;
    double m_x1 = 0, m_x2 = 0, m_y1 = 0, m_y2 = 0;
    std::vector<int16_t> m_scratch;
};
