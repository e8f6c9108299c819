/*
 * Holds one sound's settings for QML and hands them to the engine through a request table guarded
 * by a mutex. play(), stop() and setVolume() change this effect's entry under that mutex and wake
 * the voice only after releasing it. The voice number is the key to the entry and stays 0 until
 * the first play().
 */
#include "sound/zoltsoundeffect.h"

#include "sound/soundeffectengine.h"

#include <QDebug>
#include <QMutexLocker>
#include <QQmlContext>
#include <QQmlEngine>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kVolumeEpsilon = 0.0001;
}

ZoltSoundEffect::ZoltSoundEffect(QObject* parent) : QObject(parent) {}

ZoltSoundEffect::~ZoltSoundEffect()
{
    if (m_voice > 0)
        SoundEffectEngine::instance().releaseVoice(m_voice);
}

QString ZoltSoundEffect::sourcePath() const
{
    if (m_source.isEmpty())
        return {};
    QUrl url = m_source;
    // Without a QML context a relative URL stays relative, has no scheme and so ends in the empty
    // result.
    if (url.isRelative()) {
        if (QQmlContext* context = qmlContext(this))
            url = context->resolvedUrl(url);
    }
    if (url.scheme() == QLatin1String("qrc"))
        return QLatin1Char(':') + url.path();
    if (url.isLocalFile())
        return url.toLocalFile();
    return {};
}

void ZoltSoundEffect::play()
{
    const QString path = sourcePath();
    if (path.isEmpty()) {
        if (!m_source.isEmpty())
            qWarning() << "[ZoltSoundEffect] unsupported source" << m_source << "- not played";
        return;
    }
    SoundEffectEngine& engine = SoundEffectEngine::instance();
    // The voice is registered on the first play and kept for later ones; the destructor gives it
    // back.
    if (m_voice == 0)
        m_voice = engine.registerVoice(this);
    // Infinite (-2) passes through and other values below 1 play once: 0 and -1 become 1, 3 stays
    // 3.
    const int loops = m_loops == Infinite ? int(Infinite) : std::max(m_loops, 1);
    const double volume = m_volume;
    if (engine.isShuttingDown())
        return;
    VoiceRequests& table = *engine.requests();
    bool wasActive = false;
    {
        QMutexLocker lock(&table.mutex);
        VoiceRequest& request = table.requests[m_voice];
        wasActive = request.active;
        // Repeating play() on a running endless sound keeps its generation and passes on at most a
        // new volume. A sound with a finite count falls through and gets a new request instead.
        if (request.active && request.path == path && request.loops == Infinite && loops == Infinite) {
            // The same endless sound is already playing.
            const bool volumeChanged = std::abs(request.volume - volume) >= kVolumeEpsilon;
            if (volumeChanged)
                request.volume = volume;
            lock.unlock();
            if (volumeChanged)
                engine.wakeVoice(m_voice);
            return;
        }
        request.path = path;
        request.loops = loops;
        request.volume = volume;
        // play() and stop() draw from the same counter under the mutex, so a higher generation
        // marks a later command.
        request.generation = table.nextGeneration++;
        request.active = true;
    }
    engine.wakeVoice(m_voice);
    if (!wasActive && !m_playing) {
        m_playing = true;
        emit playingChanged();
    }
}

void ZoltSoundEffect::stop()
{
    if (m_voice <= 0)
        return;
    SoundEffectEngine& engine = SoundEffectEngine::instance();
    VoiceRequests& table = *engine.requests();
    {
        QMutexLocker lock(&table.mutex);
        auto it = table.requests.find(m_voice);
        // A voice without an entry, or one already inactive, has nothing to stop: no generation is
        // used up and the engine is not woken.
        if (it == table.requests.end() || !it->active)
            return;
        it->active = false;
        it->generation = table.nextGeneration++;
    }
    engine.wakeVoice(m_voice);
    setPlayingFromEngine(false);
}

void ZoltSoundEffect::setPlayingFromEngine(bool playing)
{
    if (m_playing == playing)
        return;
    m_playing = playing;
    emit playingChanged();
}

void ZoltSoundEffect::setVolume(double volume)
{
    const double v = std::clamp(volume, 0.0, 1.0);
    if (std::abs(v - m_volume) < kVolumeEpsilon)
        return;
    m_volume = v;
    if (m_voice > 0) {
        SoundEffectEngine& engine = SoundEffectEngine::instance();
        VoiceRequests& table = *engine.requests();
        bool wake = false;
        {
            QMutexLocker lock(&table.mutex);
            auto it = table.requests.find(m_voice);
            // An inactive entry takes the new volume too, but only an active one needs a wake.
            // With no voice yet, m_volume alone carries the value to the next play().
            if (it != table.requests.end() && std::abs(it->volume - v) >= kVolumeEpsilon) {
                it->volume = v;
                wake = it->active;
            }
        }
        if (wake)
            engine.wakeVoice(m_voice);
    }
    emit volumeChanged();
}

void ZoltSoundEffect::setSource(const QUrl& source)
{
    if (source == m_source)
        return;
    // The old sound is stopped before the source changes; the new one waits for its own play().
    stop();
    m_source = source;
    emit sourceChanged();
}

void ZoltSoundEffect::setLoops(int loops)
{
    if (loops == m_loops)
        return;
    // A running request keeps the count it was started with, since play() copies m_loops into the
    // table.
    m_loops = loops;
    emit loopsChanged();
}
