/*
 * Carries sound from one player to the voice badge and the shared engines. start() connects the
 * player's tap to onPcmTapped(), which re-arms the silence watchdog, feeds the analyzer and, on a
 * focused tile, sends a mono mix to the engines or into the pre-roll. The engine services are
 * shared by the process: a tile takes one by making its channel the active one, and the latest
 * claim wins. Losing focus or stopping gives nothing back; the tile just stops feeding.
 */
#include "liveaudiointelcontroller.h"

#include "liveaudioalertservice.h"
#include "liveaudiosedservice.h"
#include "liveaudiosttservice.h"
#include "qaudioanalyzer.h"
#include "sedengine.h"
#include "settings/zoltsetting.h"
#include "sttengine.h"
#include "videoplayer/zoltplayerwencodec.h"

#include <QDebug>

#include <cstring>

namespace {

// Read on every use: the settings page may switch a feature at any moment.
bool sttAllowed()
{
    const ZoltSetting* s = ZoltSetting::instance();
    return s->enableAudioIntel() && s->enableAudioStt();
}

bool sedAllowed()
{
    const ZoltSetting* s = ZoltSetting::instance();
    return s->enableAudioIntel() && s->enableAudioSed();
}

} // namespace

LiveAudioIntelController::LiveAudioIntelController(QObject* parent) : QObject(parent)
{
    m_silenceWatchdog.setSingleShot(true);
    m_silenceWatchdog.setInterval(kSilenceWatchdogMs);
    connect(&m_silenceWatchdog, &QTimer::timeout, this, &LiveAudioIntelController::onSilenceWatchdog);
}

LiveAudioIntelController::~LiveAudioIntelController()
{
    stop();
}

// Works in either order with setEnabled(): whichever call comes second finds the other's value
// stored and starts the analysis.
void LiveAudioIntelController::setCodec(QObject* codec)
{
    if (m_codec == codec)
        return;
    // stop() reaches the player through m_codec, so it has to run before the pointer changes;
    // otherwise the old player would still be asked for analysis.
    if (m_running)
        stop();
    m_codec = codec;
    emit codecChanged();
    if (m_enabled)
        start();
}

void LiveAudioIntelController::setEnabled(bool on)
{
    if (m_enabled == on)
        return;
    m_enabled = on;
    emit enabledChanged();
    qInfo().noquote() << "[LiveAudioIntel] enabled changed to" << on;
    if (on)
        start();
    else
        stop();
}

void LiveAudioIntelController::setFocused(bool on)
{
    if (m_focused == on)
        return;
    m_focused = on;
    emit focusedChanged();
    // Speech kept before the focus was lost must not be replayed when the tile is focused again
    // later, so the pre-roll goes.
    if (!on) {
        clearPreRoll();
    } else {
        claimStt();
        claimSed();
    }
}

void LiveAudioIntelController::setSubtitlesOn(bool on)
{
    if (m_subtitlesOn == on)
        return;
    // Stored before anything below runs: both claims read it, and once it is false the next PCM
    // buffer cannot claim the sound-event engine back.
    m_subtitlesOn = on;
    emit subtitlesOnChanged();
    qInfo().noquote() << "[LiveAudioIntel] subtitles" << (on ? "ON" : "OFF") << "channel:" << m_channelId
                      << "focused:" << m_focused;
    LiveAudioSttService* stt = LiveAudioSttService::instance();
    if (on) {
        // The claim comes before the pre-roll is fed, because a change of channel resets the
        // engine and feedChannelPcm() drops audio of a channel that is not active.
        claimStt();
        // The speech just before the switch goes first, at its own rate; the
        // service lets it in only when this channel holds the engine.
        if (m_focused && !m_preRoll.isEmpty()) {
            stt->feedChannelPcm(m_channelId, m_preRoll, int(m_preRollRate));
            clearPreRoll();
        }
        claimSed();
        return;
    }
    // Off: the sentence under way comes out as a final transcript; sound
    // events stop for this channel. The speech engine stays with it.
    if (!m_channelId.isEmpty() && m_channelId == stt->activeChannelId()) {
        if (ISttEngine* engine = stt->engine())
            engine->finalize();
    }
    LiveAudioSedService* sed = LiveAudioSedService::instance();
    if (!m_channelId.isEmpty() && m_channelId == sed->activeChannelId()) {
        sed->setActiveChannel(QString());
        LiveAudioAlertService::instance()->clearSoundEvent(m_channelId);
    }
}

void LiveAudioIntelController::setWaveformEnabled(bool on)
{
    if (m_waveformEnabled == on)
        return;
    m_waveformEnabled = on;
    emit waveformEnabledChanged();
    // onVoiceResult() ignores results from here on, so a badge that is lit now would never be
    // cleared by one.
    if (!on)
        setVoiceActive(false);
}

void LiveAudioIntelController::onVoiceResult(bool hasVoice, qint64)
{
    if (!m_waveformEnabled)
        return;
    setVoiceActive(hasVoice);
}

void LiveAudioIntelController::setVoiceActive(bool on)
{
    if (m_voiceActive == on)
        return;
    m_voiceActive = on;
    emit voiceActiveChanged();
}

// Cheap enough to call for every buffer, since setActiveChannel() returns at once when the channel
// is unchanged. It is called wherever one of its conditions may have become true: on start, focus,
// subtitles on and new PCM.
void LiveAudioIntelController::claimStt()
{
    if (m_focused && m_subtitlesOn && !m_channelId.isEmpty() && sttAllowed())
        LiveAudioSttService::instance()->setActiveChannel(m_channelId);
}

void LiveAudioIntelController::claimSed()
{
    if (m_focused && m_subtitlesOn && !m_channelId.isEmpty() && sedAllowed())
        LiveAudioSedService::instance()->setActiveChannel(m_channelId);
}

void LiveAudioIntelController::clearPreRoll()
{
    m_preRoll.clear();
    m_preRollRate = 0;
}

void LiveAudioIntelController::start()
{
    if (m_running || !m_codec)
        return;
    auto* player = qobject_cast<ZoltPlayerWenCodec*>(m_codec.data());
    if (!player) {
        qWarning().noquote() << "[LiveAudioIntel] start() ignored: codec is not a ZoltPlayerWenCodec";
        return;
    }
    delete m_analyzer;
    m_analyzer = new QAudioAnalyzer(this);
    // Read once per start; claims and feeds use this id until the next start().
    m_channelId = player->property("channelID").toString();
    claimStt();
    claimSed();
    // Queued, so the slot runs from this object's event loop and not inside the player's emit.
    m_pcmConnection = connect(player, &ZoltPlayerWenCodec::audioPcmTapped, this,
                              &LiveAudioIntelController::onPcmTapped, Qt::QueuedConnection);
    connect(m_analyzer, &QAudioAnalyzer::voiceResult, this, &LiveAudioIntelController::onVoiceResult);
    player->setAnalyzeWanted(true);
    m_running = true;
    qInfo().noquote() << "[LiveAudioIntel] analysis started, channel:" << m_channelId;
}

// Undoes start() while leaving m_enabled alone, so that setCodec() can stop and start again. The
// player may already be destroyed; the QPointer is then null and only the player's own switch-off
// is skipped.
void LiveAudioIntelController::stop()
{
    if (!m_running)
        return;
    m_silenceWatchdog.stop();
    if (auto* player = qobject_cast<ZoltPlayerWenCodec*>(m_codec.data())) {
        player->setAnalyzeWanted(false);
        qInfo().noquote() << "[LiveAudioIntel] analysis stopped, channel:" << player->property("channelID").toString();
    } else {
        qInfo().noquote() << "[LiveAudioIntel] analysis stopped";
    }
    disconnect(m_pcmConnection);
    if (m_analyzer) {
        // Cut off before the delete, so that no late voice result can light the badge again.
        disconnect(m_analyzer, nullptr, this, nullptr);
        delete m_analyzer;
        m_analyzer = nullptr;
    }
    m_running = false;
    clearPreRoll();
    setVoiceActive(false);
}

QByteArray LiveAudioIntelController::downmixToMono(const QByteArray& pcm, int channels)
{
    if (channels <= 1)
        return pcm;
    // Two bytes a sample; an incomplete last frame is dropped. 10 bytes of stereo are 5 samples,
    // so 2 frames, giving 4 bytes of mono.
    const qsizetype frames = (pcm.size() / 2) / channels;
    QByteArray mono(frames * 2, Qt::Uninitialized);
    const char* in = pcm.constData();
    char* out = mono.data();
    for (qsizetype f = 0; f < frames; ++f) {
        // Summed in 32 bits: two samples of 32767 make 65534, too much for int16_t, while their
        // mean fits again.
        int32_t sum = 0;
        for (int c = 0; c < channels; ++c) {
            int16_t sample;
            // Copied with memcpy because the byte array's data is not guaranteed to suit int16_t
            // access.
            std::memcpy(&sample, in + (f * channels + c) * 2, 2);
            sum += sample;
        }
        // Integer division truncates toward zero: (100 + -101) / 2 is 0.
        const auto value = int16_t(sum / channels);
        std::memcpy(out + f * 2, &value, 2);
    }
    return mono;
}

void LiveAudioIntelController::onPcmTapped(const QByteArray& pcm, int sampleRate, int channels, int)
{
    // A buffer queued before stop() can still be delivered after the disconnect; the missing
    // analyzer tells that case and keeps the watchdog from being armed again.
    if (!m_analyzer || channels <= 0)
        return;
    const qsizetype frames = pcm.size() / 2 / channels;
    if (frames == 0)
        return;
    // Each buffer with at least one frame restarts the countdown, so it runs out only after 800 ms
    // without sound data. Buffers of pure silence count as data.
    m_silenceWatchdog.start();
    if (m_waveformEnabled)
        m_analyzer->feed(reinterpret_cast<const int16_t*>(pcm.constData()), size_t(frames), sampleRate, channels);

    const bool stt = sttAllowed();
    const bool sed = sedAllowed();
    // Checked before the downmix, so that tiles without focus do not pay for it.
    if (!m_focused || (!stt && !sed))
        return;
    const QByteArray mono = downmixToMono(pcm, channels);
    if (sed && m_subtitlesOn) {
        // Claimed again with each buffer, since the setting may have been switched on after the
        // tile got focus and subtitles.
        claimSed();
        LiveAudioSedService* service = LiveAudioSedService::instance();
        if (ISedEngine* engine = service->engine(); engine && service->activeChannelId() == m_channelId)
            engine->feedPcm(mono, sampleRate);
    }
    if (!stt)
        return;
    if (m_subtitlesOn) {
        claimStt();
        LiveAudioSttService* service = LiveAudioSttService::instance();
        if (ISttEngine* engine = service->engine(); engine && service->activeChannelId() == m_channelId)
            engine->feedPcm(mono, sampleRate);
        return;
    }
    // The pre-roll is fed later with a single rate, so samples of two rates must not be mixed in
    // it.
    if (quint32(sampleRate) != m_preRollRate) {
        m_preRoll.clear();
        m_preRollRate = quint32(sampleRate);
    }
    m_preRoll.append(mono);
    // At 16000 Hz this is 16000 * 1600 / 1000 = 25600 bytes, or 12800 samples. Anything beyond
    // that is cut from the front, which keeps the newest sound.
    const qint64 keep = qint64(sampleRate) * kPreRollBytesPerKiloHertz / 1000;
    if (keep > 0 && m_preRoll.size() > keep)
        m_preRoll.remove(0, m_preRoll.size() - keep);
}

// Without PCM the analyzer is not fed, so a lit badge could stay lit after the stream stalls.
void LiveAudioIntelController::onSilenceWatchdog()
{
    if (!m_voiceActive)
        return;
    qInfo().noquote() << "[LiveAudioIntel] silence watchdog: clearing voiceActive (no PCM)";
    setVoiceActive(false);
}
