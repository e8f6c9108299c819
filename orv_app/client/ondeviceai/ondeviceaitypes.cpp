/*
 * Plain property setters for the live audio controller: each ignores an unchanged value and stores
 * the new one before its signal goes out, so a slot reads the current state, and voice activity
 * can turn on only while the waveform is enabled.
 */
#include "ondeviceaitypes.h"

#include "registry/builtinconstants.h"

#include <QCoreApplication>
#include <QSet>

#include <utility>

void LiveAudioIntelController::setCodec(QObject* codec)
{
    if (m_codec == codec)
        return;
    m_codec = codec;
    emit codecChanged();
}

void LiveAudioIntelController::setEnabled(bool on)
{
    if (m_enabled == on)
        return;
    m_enabled = on;
    emit enabledChanged();
}

void LiveAudioIntelController::setFocused(bool on)
{
    if (m_focused == on)
        return;
    m_focused = on;
    emit focusedChanged();
}

void LiveAudioIntelController::setSubtitlesOn(bool on)
{
    if (m_subtitlesOn == on)
        return;
    m_subtitlesOn = on;
    emit subtitlesOnChanged();
}

void LiveAudioIntelController::setWaveformEnabled(bool on)
{
    if (m_waveformEnabled == on)
        return;
    m_waveformEnabled = on;
    emit waveformEnabledChanged();
    // Voice results are ignored once the waveform is off, so an active voice has to be cleared
    // here or it would stay set.
    if (!on && m_voiceActive) {
        m_voiceActive = false;
        emit voiceActiveChanged();
    }
}

void LiveAudioIntelController::onVoiceResult(bool hasVoice, qint64)
{
    if (!m_waveformEnabled || hasVoice == m_voiceActive)
        return;
    m_voiceActive = hasVoice;
    emit voiceActiveChanged();
}
