#include "ondeviceaitypes.h"

#include "registry/builtinconstants.h"

#include <QCoreApplication>
#include <QSet>

void LiveFaceBlurController::setVideoInput(QQuickItem* input)
{
    if (m_videoInput == input)
        return;
    m_videoInput = input;
    emit videoInputChanged();
}

void LiveFaceBlurController::setEnabled(bool on)
{
    if (m_enabled == on)
        return;
    m_enabled = on;
    emit enabledChanged();
    emit highLatencyModeChanged();
    if (!on)
        emit facesDetected({});
}

void LiveFaceBlurController::setScoreThreshold(double threshold)
{
    if (qFuzzyCompare(m_scoreThreshold, threshold))
        return;
    m_scoreThreshold = threshold;
    emit scoreThresholdChanged();
}

LiveAudioAlertService* LiveAudioAlertService::instance()
{
    static LiveAudioAlertService service;
    return &service;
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
    m_keywordAlert.clear();
    m_soundAlert.clear();
    emit alertChanged();
}

void LiveAudioAlertService::onTranscript(const QString& channelId, const QString& text, bool isFinal)
{
    if (!isFinal)
        return;
    for (const QString& word : std::as_const(m_keywords)) {
        if (!word.isEmpty() && text.contains(word, Qt::CaseInsensitive)) {
            m_keywordAlert = channelId + QLatin1Char(':') + word;
            emit alertChanged();
            return;
        }
    }
}

void LiveAudioAlertService::onSoundEvent(const QString& channelId, const QString& categoryId, const QString&, double)
{
    m_soundAlert = channelId + QLatin1Char(':') + categoryId;
    emit alertChanged();
}

void LiveAudioAlertService::onChannelSwitched(const QString&)
{
    m_keywordAlert.clear();
    emit alertChanged();
}

LiveAudioSttService* LiveAudioSttService::instance()
{
    static LiveAudioSttService service;
    return &service;
}

void LiveAudioSttService::onModelVerified(bool ready, const QString&, bool, const QString&)
{
    m_ready = ready;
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
