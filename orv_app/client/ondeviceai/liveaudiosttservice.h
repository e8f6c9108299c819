#pragma once

// The one speech-to-text engine of the process: configured with a model
// folder and the engine folder, it verifies the model off the GUI thread,
// starts the engine and lets the active channel's audio into it, publishing
// that channel's running and closed transcripts for the cell's subtitle.

#include "engineloadstate.h"
#include "sttengine.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class LiveAudioSttService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString activeChannelId READ activeChannelId WRITE setActiveChannel NOTIFY activeChannelIdChanged)
    Q_PROPERTY(QString partialTranscript READ partialTranscript NOTIFY partialTranscriptChanged)
    Q_PROPERTY(QString finalTranscript READ finalTranscript NOTIFY finalTranscriptChanged)
    Q_PROPERTY(bool ready READ modelReady NOTIFY readyChanged)
    Q_PROPERTY(LoadState loadState READ loadState NOTIFY loadStateChanged)
    Q_PROPERTY(QString loadError READ loadError NOTIFY loadStateChanged)
public:
    enum LoadState { Idle = 0, Verifying = 1, Starting = 2, Ready = 3, Failed = 4 };
    Q_ENUM(LoadState)

    using EngineFactory = std::function<ISttEngine*(QObject* parent)>;
    static constexpr int kIdleClearMs = 5000;

    // The process-wide service (`audioStt`). Tests make their own.
    static LiveAudioSttService* instance();
    explicit LiveAudioSttService(QObject* parent = nullptr);
    ~LiveAudioSttService() override;

    QString activeChannelId() const { return m_activeChannelId; }
    QString partialTranscript() const { return m_partial; }
    QString finalTranscript() const { return m_final; }
    bool modelReady() const { return m_ready; }
    LoadState loadState() const { return LoadState(m_load.state()); }
    QString loadError() const { return m_load.error(); }
    ISttEngine* engine() const { return m_engine; }

    // Replaces the engine made by startEngine (a QSpeechRecognizer by default).
    void setEngineFactory(EngineFactory factory);
    void setIdleClearInterval(int ms) { m_idleTimer.setInterval(ms); }

    Q_INVOKABLE void configure(bool enabled, const QString& modelDir, bool beamSearch, const QString& engineDir);
    Q_INVOKABLE void setActiveChannel(const QString& channelId);
    // Mono 16-bit PCM; dropped unless an engine runs and the channel is active.
    void feedChannelPcm(const QString& channelId, const QByteArray& pcm16, int sampleRate);

signals:
    void activeChannelIdChanged();
    void partialTranscriptChanged();
    void finalTranscriptChanged();
    void readyChanged();
    void loadStateChanged();
    void recognitionLagging();

private:
    void onModelVerified();
    void startEngine(const SttConfig& config);
    void onEngineReady(bool ok);
    void onPartialTranscript(const QString& text);
    void onFinalTranscript(const QString& text);
    void clearTranscripts();
    void teardown();

    QString m_activeChannelId;
    QString m_partial;
    QString m_final;
    QString m_engineDir;
    bool m_beamSearch = false;
    bool m_ready = false;
    EngineLoadState m_load{"[AudioStt]", "STT"};
    QPointer<ISttEngine> m_engine;
    EngineFactory m_factory;
    QTimer m_idleTimer;
};
