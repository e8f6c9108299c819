/*
 * Runs a speech engine and publishes what it hears as one running and one closed text. configure()
 * drops the old engine and starts a load in m_load; once the model is verified, onModelVerified()
 * builds the settings and startEngine() makes the engine. Running and closed text displace each
 * other, and an idle timer, restarted by every transcript, removes whatever is left. Transcripts
 * carry no channel id, so a change of channel has to clear them.
 */
#include "liveaudiosttservice.h"

#include "qspeechrecognizer.h"

#include <QDebug>
#include <QDir>

LiveAudioSttService* LiveAudioSttService::instance()
{
    static LiveAudioSttService service;
    return &service;
}

LiveAudioSttService::LiveAudioSttService(QObject* parent)
    : QObject(parent), m_factory([](QObject* owner) -> ISttEngine* { return new QSpeechRecognizer(owner); })
{
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(kIdleClearMs);
    connect(&m_idleTimer, &QTimer::timeout, this, &LiveAudioSttService::clearTranscripts);
    connect(&m_load, &EngineLoadState::changed, this, &LiveAudioSttService::loadStateChanged);
    connect(&m_load, &EngineLoadState::verified, this, &LiveAudioSttService::onModelVerified);
}

// Does not go through teardown(), so no change signals are sent from an object being destroyed.
LiveAudioSttService::~LiveAudioSttService()
{
    m_load.invalidate();
    delete m_engine.data();
}

void LiveAudioSttService::setEngineFactory(EngineFactory factory)
{
    m_factory = std::move(factory);
}

void LiveAudioSttService::configure(bool enabled, const QString& modelDir, bool beamSearch, const QString& engineDir)
{
    // The decoding method is handed over only when an engine starts, so a changed beamSearch needs
    // a reload just as a changed folder does. With equal settings only the Idle state leads to a
    // new load.
    if (enabled && modelDir == m_load.modelDir() && engineDir == m_engineDir && beamSearch == m_beamSearch
        && m_load.state() != EngineLoadState::Idle)
        return;
    m_engineDir = engineDir;
    m_beamSearch = beamSearch;
    m_load.invalidate();
    // The old engine is gone before the new load begins, so two never run side by side.
    teardown();
    m_load.begin(enabled, modelDir);
}

void LiveAudioSttService::onModelVerified()
{
    QStringList paths;
    // The paths are used by position below, so the order of the roles here must match the indexes.
    if (!m_load.rolePaths({QStringLiteral("encoder"), QStringLiteral("decoder"), QStringLiteral("joiner"),
                           QStringLiteral("tokens")},
                          &paths))
        return;
    const QDir dir(m_load.modelDir());
    SttConfig config;
    config.encoder = dir.filePath(paths[0]).toUtf8();
    config.decoder = dir.filePath(paths[1]).toUtf8();
    config.joiner = dir.filePath(paths[2]).toUtf8();
    config.tokens = dir.filePath(paths[3]).toUtf8();
    config.engineDir = m_engineDir.toUtf8();
    config.decodingMethod = m_beamSearch ? "modified_beam_search" : "greedy_search";
    config.rule1MinTrailingSilence = 0.8f;
    qInfo().noquote() << "[AudioStt] model verified; starting engine, dir:" << m_load.modelDir();
    startEngine(config);
}

void LiveAudioSttService::startEngine(const SttConfig& config)
{
    m_load.engineStarting();
    // m_engine is set before the engine reports ready, so feedChannelPcm() may already pass audio
    // to one still starting.
    m_engine = m_factory(this);
    connect(m_engine, &ISttEngine::ready, this, &LiveAudioSttService::onEngineReady);
    connect(m_engine, &ISttEngine::partialTranscript, this, &LiveAudioSttService::onPartialTranscript);
    connect(m_engine, &ISttEngine::finalTranscript, this, &LiveAudioSttService::onFinalTranscript);
    connect(m_engine, &ISttEngine::recognitionLagging, this, &LiveAudioSttService::recognitionLagging);
    m_engine->start(config);
}

void LiveAudioSttService::onEngineReady(bool ok)
{
    m_ready = ok;
    m_load.engineReady(ok);
    emit readyChanged();
}

void LiveAudioSttService::onPartialTranscript(const QString& text)
{
    m_partial = text;
    // The first words of a new sentence remove the previous closed one. An empty partial does not:
    // with "door open" closed, "" leaves it on show and "who" clears it. Both members are up to
    // date before either signal is sent.
    if (!text.isEmpty() && !m_final.isEmpty()) {
        m_final.clear();
        emit finalTranscriptChanged();
    }
    emit partialTranscriptChanged();
    m_idleTimer.start();
}

// Closes the sentence: the final text takes the place of the partial. An empty partial sends no
// signal, and the idle countdown starts anew in either case.
void LiveAudioSttService::onFinalTranscript(const QString& text)
{
    m_final = text;
    emit finalTranscriptChanged();
    if (!m_partial.isEmpty()) {
        m_partial.clear();
        emit partialTranscriptChanged();
    }
    m_idleTimer.start();
}

void LiveAudioSttService::clearTranscripts()
{
    m_idleTimer.stop();
    // Remembered first, so that both texts are empty before any listener runs and only a text that
    // was there is signalled.
    const bool hadPartial = !m_partial.isEmpty();
    const bool hadFinal = !m_final.isEmpty();
    m_partial.clear();
    m_final.clear();
    if (hadPartial)
        emit partialTranscriptChanged();
    if (hadFinal)
        emit finalTranscriptChanged();
}

void LiveAudioSttService::teardown()
{
    if (m_engine) {
        // Synchronous: the engine stops its worker (bounded) before this
        // returns, so no engine thread reads the model folder afterwards.
        delete m_engine.data();
        m_engine = nullptr;
    }
    if (m_ready) {
        m_ready = false;
        emit readyChanged();
    }
    // Comes after the engine is deleted, so that a transcript sent while it shuts down does not
    // stay on show.
    clearTranscripts();
}

// Setting the channel already active does nothing, so repeated claims neither reset the engine in
// mid-sentence nor wipe the subtitle.
void LiveAudioSttService::setActiveChannel(const QString& channelId)
{
    if (channelId == m_activeChannelId)
        return;
    m_activeChannelId = channelId;
    if (m_engine)
        m_engine->reset();
    emit activeChannelIdChanged();
    clearTranscripts();
}

void LiveAudioSttService::feedChannelPcm(const QString& channelId, const QByteArray& pcm16, int sampleRate)
{
    if (!m_engine || channelId != m_activeChannelId)
        return;
    m_engine->feedPcm(pcm16, sampleRate);
}
