#include "voiceactivityanalyzer.h"

VoiceActivityAnalyzer::VoiceActivityAnalyzer(std::unique_ptr<IVadBackend> backend) : m_backend(std::move(backend)) {}

bool VoiceActivityAnalyzer::init()
{
    if (!m_backend || !m_backend->init(8000))
        return false;
    m_sampleRate = 8000;
    return true;
}

VadResult VoiceActivityAnalyzer::analyze(const AudioFrame& frame)
{
    VadResult result;
    if (!m_backend || !frame.samples || frame.count == 0 || frame.channels != 1)
        return result;
    if (frame.sampleRate != m_sampleRate) {
        if (frame.sampleRate < 1 || !m_backend->init(frame.sampleRate))
            return result;
        m_sampleRate = frame.sampleRate;
        m_voiced = false;
        m_voicedRunMs = 0;
        m_silentRunMs = 0;
    }
    const int64_t durationMs = int64_t(frame.count * 1000 / uint64_t(frame.sampleRate));
    m_totalMs += durationMs;
    result.tsMs = m_totalMs;

    // A backend error counts as silence: the badge is a display aid.
    if (m_backend->process(frame.samples, size_t(frame.count)) == 1) {
        m_voicedRunMs += durationMs;
        m_silentRunMs = 0;
    } else {
        m_silentRunMs += durationMs;
        m_voicedRunMs = 0;
    }
    if (!m_voiced && m_voicedRunMs >= kVoiceOnMs)
        m_voiced = true;
    else if (m_voiced && m_silentRunMs >= kVoiceOffMs)
        m_voiced = false;
    result.voice = m_voiced;
    return result;
}
