#pragma once

// On-device AI objects the QML registry and its audio wiring reach: face blur
// and detection overlays, the audio-intelligence services, the speech model
// manager (zoltsttmanager.h), the translator (zolttranslator.h) and voice
// input (voiceinputhelper.h). The alerts, speech-to-text and sound-event
// services have their own headers; the tile's audio controller here is a
// stand-in with only the members the registry and the documents use.

#include "detectoverlay.h"
#include "liveaudioalertservice.h"
#include "liveaudiosedservice.h"
#include "liveaudiosttservice.h"
#include "livefaceblurcontroller.h"
#include "voiceinputhelper.h"
#include "zolttranslator.h"
#include "zoltsttmanager.h"

#include <QDebug>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTimer>


// The audio side of one live tile: the tile's wrapper document binds its
// player, focus and subtitle switch and shows the voice badge while
// `voiceActive`. It neither taps the audio nor owns a QAudioAnalyzer yet, so voice
// activity changes only through `onVoiceResult`; with the waveform off the
// results are ignored and a shown voice clears at once.
class LiveAudioIntelController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* codec READ codec WRITE setCodec NOTIFY codecChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool voiceActive READ voiceActive NOTIFY voiceActiveChanged)
    Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY focusedChanged)
    Q_PROPERTY(bool subtitlesOn READ subtitlesOn WRITE setSubtitlesOn NOTIFY subtitlesOnChanged)
    Q_PROPERTY(bool waveformEnabled READ waveformEnabled WRITE setWaveformEnabled NOTIFY waveformEnabledChanged)
public:
    explicit LiveAudioIntelController(QObject* parent = nullptr) : QObject(parent) {}

    QObject* codec() const { return m_codec; }
    void setCodec(QObject* codec);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool on);
    bool voiceActive() const { return m_voiceActive; }
    bool focused() const { return m_focused; }
    void setFocused(bool on);
    bool subtitlesOn() const { return m_subtitlesOn; }
    void setSubtitlesOn(bool on);
    bool waveformEnabled() const { return m_waveformEnabled; }
    void setWaveformEnabled(bool on);

public slots:
    void onVoiceResult(bool hasVoice, qint64 tsMs);

signals:
    void codecChanged();
    void enabledChanged();
    void voiceActiveChanged();
    void focusedChanged();
    void subtitlesOnChanged();
    void waveformEnabledChanged();

private:
    QPointer<QObject> m_codec;
    bool m_enabled = false;
    bool m_voiceActive = false;
    bool m_focused = false;
    bool m_subtitlesOn = false;
    bool m_waveformEnabled = false;
};
