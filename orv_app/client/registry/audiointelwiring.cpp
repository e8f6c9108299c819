/*
 * Publishes four audio objects to QML and re-applies the audio settings to the services behind
 * them when a setting or a download state changes. install waits for the audio switch, and
 * onSwitch then runs the two set-ups once each, alerts before speech. Each set-up connects signals
 * to argument-free step functions and also calls those steps directly. A step reads the current
 * settings afresh and pushes the result to its service, so it can run again at any time. The
 * speech and sound steps find the manager through g_sttManager and do nothing while it is null.
 */
#include "audiointelwiring.h"

#include "dataservice/zoltdataservice.h"
#include "ondeviceai/ondeviceaitypes.h"
#include "registry/builtinconstants.h"
#include "settings/zoltsetting.h"

#include <QDebug>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlContext>

namespace orv::registry {

namespace {
// Nothing here resets these two flags, so switching audio off and on again neither publishes nor
// connects twice.
bool g_alertSetupDone = false;
bool g_speechSetupDone = false;
// The engine owns the manager. This pointer turns null by itself when the manager is destroyed,
// which lets the steps return early instead of using a dead object.
QPointer<ZoltSttManager> g_sttManager;

// "model" and/or "engine" for what is missing, with both states.
void logWaiting(const char* prefix, const QString& modelDir, const QString& engineDir,
                ZoltSttManager::ArtifactState modelState, ZoltSttManager::ArtifactState engineState)
{
    // Callers log only when a service is wanted but not ready, so at least one directory is empty
    // and the list has an entry. With both empty the line begins: [AudioStt] waiting on model
    // engine.
    QStringList missing;
    if (modelDir.isEmpty())
        missing << QStringLiteral("model");
    if (engineDir.isEmpty())
        missing << QStringLiteral("engine");
    qInfo().noquote() << prefix << "waiting on" << missing.join(QLatin1Char(' '))
                      << "(modelState=" + ZoltSttManager::stateName(modelState)
                      << "engineState=" + ZoltSttManager::stateName(engineState) + ")";
}
} // namespace

ZoltSttManager* AudioIntelWiring::sttManager()
{
    return g_sttManager.data();
}

void AudioIntelWiring::install(QQmlApplicationEngine* engine)
{
    // With the switch on at start no connection is needed. Otherwise the engine is the context
    // object, so the connection ends with it; it outlives the set-up, and later changes are
    // stopped by the two flags.
    ZoltSetting* setting = ZoltSetting::instance();
    if (setting->enableAudioIntel())
        onSwitch(engine);
    else
        QObject::connect(setting, &ZoltSetting::enableAudioIntelChanged, engine, [engine] { onSwitch(engine); });
}

void AudioIntelWiring::onSwitch(QQmlApplicationEngine* engine)
{
    // The change signal also fires when the switch goes off. Returning before the flags are
    // touched keeps the set-up available for the next change to on.
    if (!ZoltSetting::instance()->enableAudioIntel())
        return;
    if (!g_alertSetupDone) {
        // Set before the call, so a change signal raised during the set-up cannot start it a
        // second time.
        g_alertSetupDone = true;
        alertSetup(engine);
    }
    if (!g_speechSetupDone) {
        g_speechSetupDone = true;
        speechAndSoundSetup(engine);
    }
}

void AudioIntelWiring::alertSetup(QQmlApplicationEngine* engine)
{
    ZoltSetting* setting = ZoltSetting::instance();
    engine->rootContext()->setContextProperty(QStringLiteral("audioAlert"), LiveAudioAlertService::instance());
    QObject::connect(setting, &ZoltSetting::audioKeywordsChanged, setting, &AudioIntelWiring::keywordsStep,
                     Qt::DirectConnection);
    QObject::connect(setting, &ZoltSetting::enableAudioIntelChanged, setting, &AudioIntelWiring::keywordsStep,
                     Qt::DirectConnection);
    // Qt does not call a slot for an emission that was already running when it was connected. When
    // the switch has just been turned on, this direct call is what loads the keywords.
    keywordsStep();
}

void AudioIntelWiring::speechAndSoundSetup(QQmlApplicationEngine* engine)
{
    ZoltSetting* setting = ZoltSetting::instance();
    QQmlContext* root = engine->rootContext();
    LiveAudioAlertService* alert = LiveAudioAlertService::instance();
    LiveAudioSttService* stt = LiveAudioSttService::instance();
    LiveAudioSedService* sed = LiveAudioSedService::instance();

    root->setContextProperty(QStringLiteral("audioStt"), stt);
    // The direct connection reads channel and text while the signal is still being emitted; a
    // queued call could see a newer transcript. The last argument is false here and true for the
    // final transcript below.
    QObject::connect(
        stt, &LiveAudioSttService::partialTranscriptChanged, alert,
        [stt, alert] { alert->onTranscript(stt->activeChannelId(), stt->partialTranscript(), false); },
        Qt::DirectConnection);
    QObject::connect(
        stt, &LiveAudioSttService::finalTranscriptChanged, alert,
        [stt, alert] { alert->onTranscript(stt->activeChannelId(), stt->finalTranscript(), true); },
        Qt::DirectConnection);
    QObject::connect(
        stt, &LiveAudioSttService::activeChannelIdChanged, alert,
        [stt, alert] { alert->onChannelSwitched(stt->activeChannelId()); }, Qt::DirectConnection);

    auto* manager = new ZoltSttManager(engine);
    // Must be set before a step is called, because the steps look the manager up here and return
    // when it is null.
    g_sttManager = manager;
    root->setContextProperty(QStringLiteral("sttManager"), manager);
    ZoltDataService* dataService = ZoltDataService::instance();
    QObject::connect(
        manager, &ZoltSttManager::networkLogEvent, dataService,
        [dataService](const QString& text) { dataService->writeNetworkLog(QString(), text); }, Qt::DirectConnection);
    QObject::connect(
        manager, &ZoltSttManager::artifactError, manager,
        [](const QString& key, const QString& message) {
            qWarning().noquote() << "[SttDownload] artifact FAILED key=" + key << "reason=" + message;
        },
        Qt::DirectConnection);
    // Both calls come before the state signals are connected to the steps, so changes they cause
    // start no step; speechStep below picks up the result in one go.
    manager->refreshFromDisk();
    manager->setSelectedModelId(setting->audioSttModelId());
    // Qt calls slots in the order they were connected. This connection must stay ahead of the
    // speechStep one on the same signal, so that the manager has the new selection before the
    // service is configured.
    QObject::connect(
        setting, &ZoltSetting::audioSttModelIdChanged, manager,
        [setting, manager] { manager->setSelectedModelId(setting->audioSttModelId()); }, Qt::DirectConnection);

    // The braced list compiles only while the signals share one type. The manager is the context
    // object, so these connections end together with it.
    for (auto signal : {&ZoltSetting::enableAudioIntelChanged, &ZoltSetting::enableAudioSttChanged,
                        &ZoltSetting::audioSttModelIdChanged, &ZoltSetting::audioSttBeamSearchChanged})
        QObject::connect(setting, signal, manager, &AudioIntelWiring::speechStep, Qt::DirectConnection);
    // Closes the download loop: a step that found a directory empty runs again on a state change
    // and can then report ready.
    QObject::connect(manager, &ZoltSttManager::selectedModelStateChanged, manager, &AudioIntelWiring::speechStep,
                     Qt::DirectConnection);
    QObject::connect(manager, &ZoltSttManager::engineStateChanged, manager, &AudioIntelWiring::speechStep,
                     Qt::DirectConnection);
    speechStep();

    root->setContextProperty(QStringLiteral("audioSed"), sed);
    QObject::connect(sed, &LiveAudioSedService::soundEventDetected, alert, &LiveAudioAlertService::onSoundEvent,
                     Qt::DirectConnection);
    for (auto signal : {&ZoltSetting::enableAudioIntelChanged, &ZoltSetting::enableAudioSedChanged,
                        &ZoltSetting::audioSedCategoriesChanged})
        QObject::connect(setting, signal, manager, &AudioIntelWiring::soundEventStep, Qt::DirectConnection);
    QObject::connect(manager, &ZoltSttManager::sedModelStateChanged, manager, &AudioIntelWiring::soundEventStep,
                     Qt::DirectConnection);
    // Both steps now follow the engine state, speech first, since both services take the same
    // engine directory.
    QObject::connect(manager, &ZoltSttManager::engineStateChanged, manager, &AudioIntelWiring::soundEventStep,
                     Qt::DirectConnection);
    soundEventStep();
}

void AudioIntelWiring::keywordsStep()
{
    ZoltSetting* setting = ZoltSetting::instance();
    LiveAudioAlertService* alert = LiveAudioAlertService::instance();
    if (setting->enableAudioIntel()) {
        // The saved keywords stay in the settings while the switch is off; only the service gets
        // an empty list. Switching on again therefore restores them from here.
        alert->setKeywords(setting->audioKeywords());
    } else {
        alert->setKeywords({});
        alert->clear();
    }
}

void AudioIntelWiring::speechStep()
{
    ZoltSttManager* manager = g_sttManager.data();
    if (!manager)
        return;
    ZoltSetting* setting = ZoltSetting::instance();
    const bool wanted = setting->enableAudioIntel() && setting->enableAudioStt();
    // Asks for the download from this one state only. The step runs again on engine state changes
    // and would otherwise repeat the request during a download.
    if (wanted && manager->engineState() == ZoltSttManager::NotDownloaded)
        manager->downloadEngine();
    const QString modelId = setting->audioSttModelId();
    const QString modelDir = manager->modelDir(modelId);
    const QString engineDir = manager->engineDir();
    const bool ready = wanted && !modelDir.isEmpty() && !engineDir.isEmpty();
    if (wanted && !ready)
        logWaiting("[AudioStt]", modelDir, engineDir, manager->modelState(modelId), manager->engineState());
    // Called on each run, also with ready false, because that is how a switched-off setting or an
    // absent model reaches the service. Either directory may be empty then.
    LiveAudioSttService::instance()->configure(ready, modelDir, setting->audioSttBeamSearch(), engineDir);
}

void AudioIntelWiring::soundEventStep()
{
    ZoltSttManager* manager = g_sttManager.data();
    if (!manager)
        return;
    ZoltSetting* setting = ZoltSetting::instance();
    LiveAudioSedService* sed = LiveAudioSedService::instance();
    const QStringList categories = SoundEventCategories::normalize(setting->audioSedCategories());
    // The service was given a normalised list, so the normalised form is compared. The test keeps
    // reruns from setting and logging the same categories again.
    if (categories != sed->enabledCategories()) {
        sed->setEnabledCategories(categories);
        qInfo().noquote() << "[AudioSed] enabled categories ->" << categories;
    }
    const bool switches = setting->enableAudioIntel() && setting->enableAudioSed();
    if (switches && categories.isEmpty())
        qInfo().noquote() << "[AudioSed] no categories selected; SED stays off";
    // An empty selection counts as off: no engine download is requested and configure receives
    // false even with both switches on.
    const bool wanted = switches && !categories.isEmpty();
    if (wanted && manager->engineState() == ZoltSttManager::NotDownloaded)
        manager->downloadEngine();
    // The model id is a constant here, unlike for speech, so no model setting has to trigger this
    // step.
    const QString modelId = QString::fromLatin1(constants::kSedModelId);
    const QString modelDir = manager->modelDir(modelId);
    const QString engineDir = manager->engineDir();
    const bool ready = wanted && !modelDir.isEmpty() && !engineDir.isEmpty();
    if (wanted && !ready)
        logWaiting("[AudioSed]", modelDir, engineDir, manager->modelState(modelId), manager->engineState());
    sed->configure(ready, modelDir, engineDir);
}

} // namespace orv::registry
