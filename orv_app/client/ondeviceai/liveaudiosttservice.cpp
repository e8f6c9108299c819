#include "liveaudiosttservice.h"

#include "qspeechrecognizer.h"

#include <QDebug>
#include <QDir>
#include <QFile>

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
    connect(&m_verifyJob, &ModelVerifyJob::finished, this, &LiveAudioSttService::onModelVerified);
}

LiveAudioSttService::~LiveAudioSttService()
{
    m_verifyJob.invalidate();
    delete m_engine.data();
}

void LiveAudioSttService::setEngineFactory(EngineFactory factory)
{
    m_factory = std::move(factory);
}

void LiveAudioSttService::configure(bool enabled, const QString& modelDir, bool beamSearch, const QString& engineDir)
{
    if (enabled && modelDir == m_modelDir && engineDir == m_engineDir && beamSearch == m_beamSearch
        && m_loadState != Idle)
        return;
    m_modelDir = modelDir;
    m_engineDir = engineDir;
    m_beamSearch = beamSearch;
    m_verifyJob.invalidate();
    teardown();
    if (!enabled || modelDir.isEmpty()) {
        qInfo().noquote() << "[AudioStt] service disabled or no model dir; STT off";
        setLoadState(Idle, {});
        return;
    }
    m_manifest = ModelStore::loadManifestFromDir(modelDir);
    if (m_manifest.files.isEmpty()) {
        qWarning().noquote() << "[AudioStt] unusable manifest.json in" << modelDir << "; refusing to start";
        setLoadState(Failed, QStringLiteral("unusable manifest.json"));
        return;
    }
    qInfo().noquote() << "[AudioStt] verifying model off the GUI thread, dir:" << modelDir;
    setLoadState(Verifying, {});
    m_verifyJob.start(modelDir, m_manifest);
}

void LiveAudioSttService::onModelVerified(const ModelVerifyResult& result)
{
    if (!result.ok) {
        qWarning().noquote() << "[AudioStt] model verify FAILED:" << result.error << "dir:" << m_modelDir;
        setLoadState(Failed, result.error);
        return;
    }
    const QString encoder = m_manifest.pathOf(QStringLiteral("encoder"));
    const QString decoder = m_manifest.pathOf(QStringLiteral("decoder"));
    const QString joiner = m_manifest.pathOf(QStringLiteral("joiner"));
    const QString tokens = m_manifest.pathOf(QStringLiteral("tokens"));
    if (encoder.isEmpty() || decoder.isEmpty() || joiner.isEmpty() || tokens.isEmpty()) {
        qWarning().noquote() << "[AudioStt] manifest is missing a required role (encoder/decoder/joiner/tokens); "
                                "refusing to start. dir:"
                             << m_modelDir;
        setLoadState(Failed, QStringLiteral("manifest is missing a required role"));
        return;
    }
    const QDir dir(m_modelDir);
    SttConfig config;
    config.encoder = dir.filePath(encoder).toUtf8();
    config.decoder = dir.filePath(decoder).toUtf8();
    config.joiner = dir.filePath(joiner).toUtf8();
    config.tokens = dir.filePath(tokens).toUtf8();
    config.engineDir = m_engineDir.toUtf8();
    config.decodingMethod = m_beamSearch ? "modified_beam_search" : "greedy_search";
    config.rule1MinTrailingSilence = 0.8f;
    qInfo().noquote() << "[AudioStt] model verified; starting engine, dir:" << m_modelDir;
    startEngine(config);
}

void LiveAudioSttService::startEngine(const SttConfig& config)
{
    setLoadState(Starting, {});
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
    if (ok)
        setLoadState(Ready, {});
    else
        setLoadState(Failed, QStringLiteral("engine failed to load the model"));
    emit readyChanged();
}

void LiveAudioSttService::onPartialTranscript(const QString& text)
{
    m_partial = text;
    if (!text.isEmpty() && !m_final.isEmpty()) {
        m_final.clear();
        emit finalTranscriptChanged();
    }
    emit partialTranscriptChanged();
    m_idleTimer.start();
}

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

void LiveAudioSttService::setLoadState(LoadState state, const QString& message)
{
    if (state == m_loadState && message == m_loadError)
        return;
    m_loadState = state;
    m_loadError = message;
    emit loadStateChanged();
}

void LiveAudioSttService::clearTranscripts()
{
    m_idleTimer.stop();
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
    clearTranscripts();
}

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
