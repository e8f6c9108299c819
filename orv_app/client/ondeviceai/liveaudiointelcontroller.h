#pragma once

// The audio side of one live tile: taps the decoded sound of the tile's
// player, feeds the voice-activity analyzer that drives the tile's "someone
// is talking" badge, and hands mono PCM to the process's one speech engine
// and one sound-event engine while this tile owns them (focused, subtitles
// on). While focused with subtitles off it keeps the last 800 ms, so that
// switching subtitles on does not clip the sentence under way. Everything
// runs on the GUI thread; the player's tap arrives queued.

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QAudioAnalyzer;

class LiveAudioIntelController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* codec READ codec WRITE setCodec NOTIFY codecChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool voiceActive READ voiceActive NOTIFY voiceActiveChanged)
    Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY focusedChanged)
    Q_PROPERTY(bool subtitlesOn READ subtitlesOn WRITE setSubtitlesOn NOTIFY subtitlesOnChanged)
    Q_PROPERTY(bool waveformEnabled READ waveformEnabled WRITE setWaveformEnabled NOTIFY waveformEnabledChanged)
public:
    static constexpr int kSilenceWatchdogMs = 800;
    // 800 ms of mono 16-bit audio is sampleRate * 1600 / 1000 bytes.
    static constexpr int kPreRollBytesPerKiloHertz = 1600;

    explicit LiveAudioIntelController(QObject* parent = nullptr);
    ~LiveAudioIntelController() override;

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

    // Whether the tap is connected and the analyzer made.
    bool running() const { return m_running; }

    // Interleaved signed 16-bit PCM to mono: each sample the channels' sum
    // divided by their count, truncated toward zero. One channel (or fewer)
    // is returned as it is.
    static QByteArray downmixToMono(const QByteArray& pcm, int channels);

public slots:
    void onPcmTapped(const QByteArray& pcm, int sampleRate, int channels, int bitsPerSample);
    void onVoiceResult(bool hasVoice, qint64 tsMs);

signals:
    void codecChanged();
    void enabledChanged();
    void voiceActiveChanged();
    void focusedChanged();
    void subtitlesOnChanged();
    void waveformEnabledChanged();

private:
    void start();
    void stop();
    void claimStt();
    void claimSed();
    void clearPreRoll();
    void setVoiceActive(bool on);
    void onSilenceWatchdog();

    QPointer<QObject> m_codec;
    QString m_channelId;
    bool m_enabled = false;
    bool m_voiceActive = false;
    bool m_focused = false;
    bool m_subtitlesOn = false;
    bool m_waveformEnabled = false;
    bool m_running = false;
    QByteArray m_preRoll;
    quint32 m_preRollRate = 0;
    QAudioAnalyzer* m_analyzer = nullptr;
    QMetaObject::Connection m_pcmConnection;
    QTimer m_silenceWatchdog;
};
