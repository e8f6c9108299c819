#pragma once

// The one sound-event engine of the process: configured with a model folder
// and the engine folder, it verifies the model off the GUI thread, starts the
// engine, takes the active channel's audio and reports the tagged classes of
// the enabled categories that reach their category's minimum probability.

#include "engineloadstate.h"
#include "sedengine.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class LiveAudioSedService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString activeChannelId READ activeChannelId WRITE setActiveChannel NOTIFY activeChannelIdChanged)
    Q_PROPERTY(bool ready READ modelReady NOTIFY readyChanged)
    Q_PROPERTY(LoadState loadState READ loadState NOTIFY loadStateChanged)
    Q_PROPERTY(QString loadError READ loadError NOTIFY loadStateChanged)
public:
    enum LoadState { Idle = 0, Verifying = 1, Starting = 2, Ready = 3, Failed = 4 };
    Q_ENUM(LoadState)

    using EngineFactory = std::function<ISedEngine*(QObject* parent)>;

    // The process-wide service (`audioSed`). Tests make their own.
    static LiveAudioSedService* instance();
    explicit LiveAudioSedService(QObject* parent = nullptr);
    ~LiveAudioSedService() override;

    // The least probability an event of the category needs to be reported.
    static float minimumProbability(const QString& categoryKey);

    QString activeChannelId() const { return m_activeChannelId; }
    bool modelReady() const { return m_ready; }
    LoadState loadState() const { return LoadState(m_load.state()); }
    QString loadError() const { return m_load.error(); }
    ISedEngine* engine() const { return m_engine; }
    QStringList enabledCategories() const { return m_enabledCategories; }
    void setEnabledCategories(const QStringList& keys) { m_enabledCategories = keys; }

    // Replaces the engine made by startEngine (a QSoundEventRecognizer by default).
    void setEngineFactory(EngineFactory factory);

    Q_INVOKABLE void configure(bool enabled, const QString& modelDir, const QString& engineDir);
    Q_INVOKABLE void setActiveChannel(const QString& channelId);

signals:
    void activeChannelIdChanged();
    void readyChanged();
    void loadStateChanged();
    void soundEventDetected(const QString& channelId, const QString& categoryId, const QString& displayName,
                            double prob);
    void detectionLagging();

private:
    void onModelVerified();
    void startEngine(const SedConfig& config);
    void onEngineReady(bool ok);
    void onEventsDetected(const SoundEventList& events);
    void teardown();

    QString m_activeChannelId;
    QString m_engineDir;
    QStringList m_enabledCategories;
    bool m_ready = false;
    EngineLoadState m_load{"[AudioSed]", "SED"};
    QPointer<ISedEngine> m_engine;
    EngineFactory m_factory;
};
