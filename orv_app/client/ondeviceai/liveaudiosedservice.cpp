/*
 * Takes a sound-event engine from configuration to filtered events. configure() drops the old
 * engine and hands the folder to m_load, whose verified signal leads through onModelVerified() to
 * startEngine(). The engine's events name no channel, so they are reported under the channel
 * active when they arrive. Between configure() and startEngine() there is no engine, and callers
 * must expect a null engine().
 */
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
    connect(&m_load, &EngineLoadState::changed, this, &LiveAudioSedService::loadStateChanged);
    connect(&m_load, &EngineLoadState::verified, this, &LiveAudioSedService::onModelVerified);
}

// Deletes the engine while the members used by its slots still exist; the QObject base would
// delete a child only after they are gone.
LiveAudioSedService::~LiveAudioSedService()
{
    m_load.invalidate();
    delete m_engine.data();
}

// An unknown key gives 0, which holds no event back. At a probability of 0.35 a glassBreak is
// reported and an alarm is not; a value equal to the minimum passes.
float LiveAudioSedService::minimumProbability(const QString& categoryKey)
{
    static const QHash<QString, float> minimum{{QStringLiteral("alarm"), 0.7f},
                                               {QStringLiteral("blast"), 0.5f},
                                               {QStringLiteral("scream"), 0.4f},
                                               {QStringLiteral("glassBreak"), 0.3f},
                                               {QStringLiteral("impact"), 0.3f}};
    return minimum.value(categoryKey, 0.0f);
}

// Used at the next startEngine(); an engine already made stays.
void LiveAudioSedService::setEngineFactory(EngineFactory factory)
{
    m_factory = std::move(factory);
}

void LiveAudioSedService::configure(bool enabled, const QString& modelDir, const QString& engineDir)
{
    // Repeating the same settings must not restart a loading or running engine. This holds for a
    // failed load too; a call with enabled false always goes through.
    if (enabled && modelDir == m_load.modelDir() && engineDir == m_engineDir
        && m_load.state() != EngineLoadState::Idle)
        return;
    m_engineDir = engineDir;
    m_load.invalidate();
    teardown();
    m_load.begin(enabled, modelDir);
}

void LiveAudioSedService::onModelVerified()
{
    QStringList paths;
    if (!m_load.rolePaths({QStringLiteral("model"), QStringLiteral("labels")}, &paths))
        return;
    const QList<ModelFileEntry>& files = m_load.manifest().files;
    // Either sign is enough: a manifest entry with the role "ced", or the model's path as judged
    // by isCedModelPath().
    const bool cedRole = std::any_of(files.cbegin(), files.cend(),
                                     [](const ModelFileEntry& e) { return e.role == QLatin1String("ced"); });
    const QDir dir(m_load.modelDir());
    SedConfig config;
    config.model = dir.filePath(paths[0]).toUtf8();
    config.labels = dir.filePath(paths[1]).toUtf8();
    config.engineDir = m_engineDir.toUtf8();
    config.ced = cedRole || isCedModelPath(paths[0]);
    // Equal to the lowest category minimum; a higher value could hold back events that
    // minimumProbability() would let through.
    config.threshold = 0.3f;
    qInfo().noquote() << "[AudioSed] model verified; starting engine, dir:" << m_load.modelDir() << "ced:" << config.ced;
    startEngine(config);
}

void LiveAudioSedService::startEngine(const SedConfig& config)
{
    m_load.engineStarting();
    m_engine = m_factory(this);
    // Connected before start(), so that a signal sent from within start() is not missed.
    connect(m_engine, &ISedEngine::ready, this, &LiveAudioSedService::onEngineReady);
    connect(m_engine, &ISedEngine::eventsDetected, this, &LiveAudioSedService::onEventsDetected);
    connect(m_engine, &ISedEngine::detectionLagging, this, &LiveAudioSedService::detectionLagging);
    m_engine->start(config);
}

// A failed start leaves m_engine set, so a non-null engine() does not mean ready; modelReady()
// does.
void LiveAudioSedService::onEngineReady(bool ok)
{
    qInfo().noquote() << "[AudioSed] engine ready:" << ok;
    m_ready = ok;
    m_load.engineReady(ok);
    emit readyChanged();
}

void LiveAudioSedService::onEventsDetected(const SoundEventList& events)
{
    for (const SoundEvent& event : events) {
        const auto [key, displayName] = SoundEventCategories::categorize(event.label);
        // The enabled list starts empty, so nothing is reported until setEnabledCategories() has
        // been called.
        if (key.isEmpty() || !m_enabledCategories.contains(key))
            continue;
        if (event.prob < minimumProbability(key))
            continue;
        emit soundEventDetected(m_activeChannelId, key, displayName, event.prob);
    }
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

// An empty id is valid and means that no channel is active. The engine is reset before the signal
// goes out, so a listener may feed the new channel's audio at once.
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
