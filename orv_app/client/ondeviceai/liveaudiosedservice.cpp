#include "liveaudiosedservice.h"

#include "liveaudioalertservice.h"
#include "qsoundeventrecognizer.h"

#include <QDebug>
#include <QDir>

LiveAudioSedService* LiveAudioSedService::instance()
{
    static LiveAudioSedService service;
    return &service;
}

LiveAudioSedService::LiveAudioSedService(QObject* parent)
    : QObject(parent), m_factory([](QObject* owner) -> ISedEngine* { return new QSoundEventRecognizer(owner); })
{
    connect(&m_verifyJob, &ModelVerifyJob::finished, this, &LiveAudioSedService::onModelVerified);
}

LiveAudioSedService::~LiveAudioSedService()
{
    m_verifyJob.invalidate();
    delete m_engine.data();
}

float LiveAudioSedService::minimumProbability(const QString& categoryKey)
{
    static const QHash<QString, float> minimum{{QStringLiteral("alarm"), 0.7f},
                                               {QStringLiteral("blast"), 0.5f},
                                               {QStringLiteral("scream"), 0.4f},
                                               {QStringLiteral("glassBreak"), 0.3f},
                                               {QStringLiteral("impact"), 0.3f}};
    return minimum.value(categoryKey, 0.0f);
}

void LiveAudioSedService::setEngineFactory(EngineFactory factory)
{
    m_factory = std::move(factory);
}

void LiveAudioSedService::configure(bool enabled, const QString& modelDir, const QString& engineDir)
{
    if (enabled && modelDir == m_modelDir && engineDir == m_engineDir && m_loadState != Idle)
        return;
    m_modelDir = modelDir;
    m_engineDir = engineDir;
    m_verifyJob.invalidate();
    teardown();
    if (!enabled || modelDir.isEmpty()) {
        qInfo().noquote() << "[AudioSed] service disabled or no model dir; SED off";
        setLoadState(Idle, {});
        return;
    }
    m_manifest = ModelStore::loadManifestFromDir(modelDir);
    if (m_manifest.files.isEmpty()) {
        qWarning().noquote() << "[AudioSed] unusable manifest.json in" << modelDir << "; refusing to start";
        setLoadState(Failed, QStringLiteral("unusable manifest.json"));
        return;
    }
    qInfo().noquote() << "[AudioSed] verifying model off the GUI thread, dir:" << modelDir;
    setLoadState(Verifying, {});
    m_verifyJob.start(modelDir, m_manifest);
}

void LiveAudioSedService::onModelVerified(const ModelVerifyResult& result)
{
    if (!result.ok) {
        qWarning().noquote() << "[AudioSed] model verify FAILED:" << result.error << "dir:" << m_modelDir;
        setLoadState(Failed, result.error);
        return;
    }
    const QString model = m_manifest.pathOf(QStringLiteral("model"));
    const QString labels = m_manifest.pathOf(QStringLiteral("labels"));
    if (model.isEmpty() || labels.isEmpty()) {
        qWarning().noquote() << "[AudioSed] manifest is missing a required role (model/labels); refusing to start. dir:"
                             << m_modelDir;
        setLoadState(Failed, QStringLiteral("manifest is missing a required role"));
        return;
    }
    const bool cedRole = std::any_of(m_manifest.files.cbegin(), m_manifest.files.cend(),
                                     [](const ModelFileEntry& e) { return e.role == QLatin1String("ced"); });
    const QDir dir(m_modelDir);
    SedConfig config;
    config.model = dir.filePath(model).toUtf8();
    config.labels = dir.filePath(labels).toUtf8();
    config.engineDir = m_engineDir.toUtf8();
    config.ced = cedRole || isCedModelPath(model);
    config.threshold = 0.3f;
    qInfo().noquote() << "[AudioSed] model verified; starting engine, dir:" << m_modelDir << "ced:" << config.ced;
    startEngine(config);
}

void LiveAudioSedService::startEngine(const SedConfig& config)
{
    setLoadState(Starting, {});
    m_engine = m_factory(this);
    connect(m_engine, &ISedEngine::ready, this, &LiveAudioSedService::onEngineReady);
    connect(m_engine, &ISedEngine::eventsDetected, this, &LiveAudioSedService::onEventsDetected);
    connect(m_engine, &ISedEngine::detectionLagging, this, &LiveAudioSedService::detectionLagging);
    m_engine->start(config);
}

void LiveAudioSedService::onEngineReady(bool ok)
{
    qInfo().noquote() << "[AudioSed] engine ready:" << ok;
    m_ready = ok;
    if (ok)
        setLoadState(Ready, {});
    else
        setLoadState(Failed, QStringLiteral("engine failed to load the model"));
    emit readyChanged();
}

void LiveAudioSedService::onEventsDetected(const SoundEventList& events)
{
    for (const SoundEvent& event : events) {
        const auto [key, displayName] = SoundEventCategories::categorize(event.label);
        if (key.isEmpty() || !m_enabledCategories.contains(key))
            continue;
        if (event.prob < minimumProbability(key))
            continue;
        emit soundEventDetected(m_activeChannelId, key, displayName, event.prob);
    }
}

void LiveAudioSedService::setLoadState(LoadState state, const QString& message)
{
    if (state == m_loadState && message == m_loadError)
        return;
    m_loadState = state;
    m_loadError = message;
    emit loadStateChanged();
}

void LiveAudioSedService::teardown()
{
    if (m_engine) {
        // Synchronous, so that the model folder may be deleted once the
        // feature is off.
        delete m_engine.data();
        m_engine = nullptr;
    }
    if (m_ready) {
        m_ready = false;
        emit readyChanged();
    }
}

void LiveAudioSedService::setActiveChannel(const QString& channelId)
{
    if (channelId == m_activeChannelId)
        return;
    m_activeChannelId = channelId;
    if (channelId.isEmpty())
        qInfo().noquote() << "[AudioSed] active channel -> (none)";
    else
        qInfo().noquote() << "[AudioSed] active channel ->" << channelId;
    if (m_engine)
        m_engine->reset();
    emit activeChannelIdChanged();
}
