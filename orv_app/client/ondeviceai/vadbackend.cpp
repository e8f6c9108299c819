#include "vadbackend.h"

#include "vad/webrtcvad.h"

#include <algorithm>
#include <cmath>

WebRtcVadBackend::~WebRtcVadBackend()
{
    if (m_vad)
        WebRtcVad_Free(m_vad);
}

bool WebRtcVadBackend::init(int sampleRate)
{
    if (sampleRate < 1)
        return false;
    if (!m_vad) {
        m_vad = WebRtcVad_Create();
        if (!m_vad)
            return false;
    }
    // Init puts the detector back to its default mode: the mode follows it.
    if (WebRtcVad_Init(m_vad) != 0 || WebRtcVad_set_mode(m_vad, kMode) != 0)
        return false;

    m_x1 = m_x2 = m_y1 = m_y2 = 0;
    // Second-order Butterworth high-pass at 250 Hz (bilinear transform, Q = 1/sqrt 2).
    const double w0 = 2.0 * M_PI * 250.0 / sampleRate;
    const double alpha = std::sin(w0) / std::sqrt(2.0);
    const double cosw0 = std::cos(w0);
    const double a0 = 1.0 + alpha;
    m_b0 = m_b2 = (1.0 + cosw0) / 2.0 / a0;
    m_b1 = -(1.0 + cosw0) / a0;
    m_a1 = -2.0 * cosw0 / a0;
    m_a2 = (1.0 - alpha) / a0;

    // The detector takes the rate with each frame; these are the ones it knows.
    switch (sampleRate) {
    case 8000:
    case 16000:
    case 32000:
    case 48000:
        m_sampleRate = sampleRate;
        return true;
    default:
        m_sampleRate = 0;
        return false;
    }
}

int WebRtcVadBackend::process(const int16_t* samples, size_t count)
{
    if (!m_vad || !samples || count == 0)
        return -1;
    m_scratch.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const double x = samples[i];
        const double y = m_b0 * x + m_b1 * m_x1 + m_b2 * m_x2 - m_a1 * m_y1 - m_a2 * m_y2;
        m_x2 = m_x1;
        m_x1 = x;
        m_y2 = m_y1;
        m_y1 = y; // the memory keeps the unclamped output
        m_scratch[i] = int16_t(std::nearbyint(std::clamp(y, -32768.0, 32767.0)));
    }
    const int decision = WebRtcVad_Process(m_vad, m_sampleRate, m_scratch.data(), count);
    return decision == 1 ? 1 : decision == 0 ? 0 : -1;
}
