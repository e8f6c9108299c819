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

LiveAudioAlertService* LiveAudioAlertService::instance()
{
    static LiveAudioAlertService service;
    return &service;
}

LiveAudioAlertService::LiveAudioAlertService()
{
    for (auto [slot, changed] : {std::pair{&m_keyword, &LiveAudioAlertService::keywordAlertChanged},
                                 std::pair{&m_sound, &LiveAudioAlertService::soundEventChanged}}) {
        slot->hold.setSingleShot(true);
        slot->hold.setInterval(6000);
        connect(&slot->hold, &QTimer::timeout, this, [this, slot, changed] { clearSlot(*slot, changed); });
    }
}

void LiveAudioAlertService::raise(Slot& slot, void (LiveAudioAlertService::*changed)(), const QString& channelId,
                                  const QString& text)
{
    slot.channelId = channelId;
    slot.text = text;
    emit(this->*changed)();
    emit alertRaised(channelId, text);
    slot.hold.start();
}

void LiveAudioAlertService::clearSlot(Slot& slot, void (LiveAudioAlertService::*changed)())
{
    slot.hold.stop();
    if (slot.text.isEmpty() && slot.channelId.isEmpty())
        return;
    slot.text.clear();
    slot.channelId.clear();
    emit(this->*changed)();
}

void LiveAudioAlertService::setKeywords(const QStringList& keywords)
{
    if (keywords == m_keywords)
        return;
    m_keywords = keywords;
    emit keywordsChanged();
}

void LiveAudioAlertService::clear()
{
    clearSlot(m_keyword, &LiveAudioAlertService::keywordAlertChanged);
    clearSlot(m_sound, &LiveAudioAlertService::soundEventChanged);
}

void LiveAudioAlertService::onTranscript(const QString& channelId, const QString& text, bool isFinal)
{
    if (!isFinal)
        return;
    for (const QString& word : std::as_const(m_keywords)) {
        if (!word.isEmpty() && text.contains(word, Qt::CaseInsensitive)) {
            raise(m_keyword, &LiveAudioAlertService::keywordAlertChanged, channelId,
                  QCoreApplication::translate("LiveAudioAlertService", "Keyword detected: %1").arg(word));
            return;
        }
    }
}

void LiveAudioAlertService::onSoundEvent(const QString& channelId, const QString& categoryId,
                                         const QString& displayName, double)
{
    if (categoryId.isEmpty() || displayName.isEmpty())
        return;
    raise(m_sound, &LiveAudioAlertService::soundEventChanged, channelId,
          QCoreApplication::translate("LiveAudioAlertService", "Detected: %1").arg(displayName));
}

void LiveAudioAlertService::onChannelSwitched(const QString& channelId)
{
    if (!m_keyword.channelId.isEmpty() && m_keyword.channelId != channelId)
        clearSlot(m_keyword, &LiveAudioAlertService::keywordAlertChanged);
    if (!m_sound.channelId.isEmpty() && m_sound.channelId != channelId)
        clearSlot(m_sound, &LiveAudioAlertService::soundEventChanged);
}

LiveAudioSttService* LiveAudioSttService::instance()
{
    static LiveAudioSttService service;
    return &service;
}

void LiveAudioSttService::onModelVerified(bool ready, const QString&, bool, const QString&)
{
    if (m_ready == ready)
        return;
    m_ready = ready;
    emit readyChanged();
}

LiveAudioSedService* LiveAudioSedService::instance()
{
    static LiveAudioSedService service;
    return &service;
}

void LiveAudioSedService::onModelVerified(bool ready, const QString&, const QString&)
{
    m_ready = ready;
}

const QStringList& SoundEventCategories::catalog()
{
    static const QStringList ids = {QStringLiteral("alarm"), QStringLiteral("blast"), QStringLiteral("glassBreak"),
                                    QStringLiteral("scream"), QStringLiteral("impact")};
    return ids;
}

QString SoundEventCategories::displayName(const QString& id)
{
    static const char* const names[] = {QT_TRANSLATE_NOOP("SoundEventCategories", "Alarm or siren"),
                                        QT_TRANSLATE_NOOP("SoundEventCategories", "Gunshot or explosion"),
                                        QT_TRANSLATE_NOOP("SoundEventCategories", "Breaking glass"),
                                        QT_TRANSLATE_NOOP("SoundEventCategories", "Screaming"),
                                        QT_TRANSLATE_NOOP("SoundEventCategories", "Impact")};
    const qsizetype at = catalog().indexOf(id);
    return at < 0 ? QString() : QCoreApplication::translate("SoundEventCategories", names[at]);
}

QStringList SoundEventCategories::normalize(const QStringList& categories)
{
    // The older ids "gunshot" and "explosion" both stand for "blast".
    QSet<QString> present(categories.cbegin(), categories.cend());
    if (present.contains(QStringLiteral("gunshot")) || present.contains(QStringLiteral("explosion")))
        present.insert(QStringLiteral("blast"));
    QStringList out;
    for (const QString& id : catalog()) {
        if (present.contains(id))
            out << id;
    }
    return out;
}

ZoltSttManager::ZoltSttManager(QObject* parent)
    : QObject(parent), m_selectedModelId(QString::fromLatin1(orv::constants::kDefaultSttModelId))
{
}

void ZoltSttManager::setSelectedModelId(const QString& id)
{
    if (id == m_selectedModelId)
        return;
    m_selectedModelId = id;
    emit selectedModelIdChanged();
    emit selectedModelStateChanged();
}

void ZoltSttManager::refreshFromDisk() {}

ZoltSttManager::ArtifactState ZoltSttManager::modelState(const QString&) const
{
    return NotDownloaded;
}

QString ZoltSttManager::modelDir(const QString&) const
{
    return QString();
}

QString ZoltSttManager::engineDir() const
{
    return QString();
}

void ZoltSttManager::downloadEngine(const QString& artifactKey)
{
    ++m_engineDownloads;
    qDebug() << "model download not built; artifact" << artifactKey;
}

QString ZoltSttManager::stateName(ArtifactState state)
{
    switch (state) {
    case NotDownloaded: return QStringLiteral("NotDownloaded");
    case Downloading: return QStringLiteral("Downloading");
    case Downloaded: return QStringLiteral("Downloaded");
    case Failed: return QStringLiteral("Failed");
    }
    return QString();
}
