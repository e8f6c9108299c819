/*
 * Plays one media file through the engine and mirrors the engine's state as properties for the
 * user interface. create() builds the engine player, registers m_engineSink for its events and
 * samples and hands over the file; release() undoes this in a fixed order. Engine threads call
 * OnEvent, OnVideoSample and OnAudioSample, which pass state changes to the object's own thread
 * through post() and drainPosted(), while pictures and PCM go straight to the output ports. What
 * both sides touch directly is atomic or guarded by m_portMutex or m_postedMutex; the other state
 * belongs to the object's thread.
 */
#include "fileplayer/wmplayer.h"

#include "enginelibrary.h"
#include "fileplayer/defaultoutputs.h"

#include <zplayer/mediasourceinfo.h>
#include <zplayer/zplayer_ids.h>

#include <QDebug>
#include <QDir>
#include <QMetaObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>
#include <QTimeZone>
#include <QtQml>

#include <chrono>
#include <cstring>

namespace {

using namespace zplayer;

constexpr ZRESULT kPointer = static_cast<ZRESULT>(0xD1000005u);
constexpr ZRESULT kInvalidArg = static_cast<ZRESULT>(0xD1000003u);
constexpr ZRESULT kNoInterface = static_cast<ZRESULT>(0xD1000004u);

// Engine property ids the player uses.
constexpr int32_t kPropEnableAudio = 2;
constexpr int32_t kPropSuppressVideo = 3;
constexpr int32_t kPropSuppressAudio = 4;
constexpr int32_t kPropDecodeThreads = 1003;
constexpr int32_t kPropHwaccel = 1004;
constexpr int32_t kPropSourceFps = 20004;
constexpr int32_t kPropDecodeFps = 20005;
constexpr int32_t kPropBandwidth = 20008;
constexpr int32_t kPropBufferState = 20204;
constexpr int32_t kPropScheduleTimeout = 20205;
constexpr int32_t kPropDuration = 20301;

constexpr uint32_t kPcm = 0x80000006u;

// IQZoltFisheyeCtrl: the fisheye control the engine asks a stream sink for;
// answered with the stream-sink interface (it has no operations of its own
// that this program serves).
constexpr ZIID kIidFisheyeCtrl = zcom::MakeGuid("EC55044A-A679-4CBA-8BBB-68366A8F8FFF");

// The one factory shared by all players. A function-local static is built on first use, so setting
// it does not depend on the order in which other statics are initialised. While it is empty, the
// constructor uses createDefaultAudioOutput().
AudioOutputFactory& audioFactory()
{
    static AudioOutputFactory factory;
    return factory;
}

// The steady clock does not jump when the system time is set, so the age of the last frame in
// statisticsStep stays right.
int64_t steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A result code as the log lines and sdkNotifyCode write it: its 32 bits in
// hexadecimal (a signed conversion would show 0xd1040101 as "-2efbfeff").
QString codeHex(int32_t code)
{
    return QString::number(static_cast<uint32_t>(code), 16);
}

} // namespace

// ------------------------------------------------------------ construction

WMPlayer::WMPlayer(QObject* parent) : QObject(parent)
{
    m_audio = audioFactory() ? audioFactory()() : createDefaultAudioOutput();
    if (m_audio) {
        // Connected by signal name because the output is known only as a QObject; its class may
        // come from the installed factory.
        connect(m_audio, SIGNAL(audioError()), this, SLOT(onAudioError()));
        connect(m_audio, SIGNAL(audioOutputDeviceChanged()), this, SLOT(onAudioOutputDeviceChanged()));
    }
    // onFrameDropping restarts this timer on each report, so the flag clears 2 s after the last
    // dropped frame, not after the first.
    m_dropTimer.setInterval(2000);
    m_dropTimer.setSingleShot(true);
    connect(&m_dropTimer, &QTimer::timeout, this, [this] { setIsDroppingFrame(false); });
    m_statsTimer.setInterval(1000);
    connect(&m_statsTimer, &QTimer::timeout, this, &WMPlayer::statisticsStep);
    connect(this, &WMPlayer::hasAudioChanged, this, &WMPlayer::onHasAudioChanged);
    const QDateTime now = QDateTime::currentDateTime();
    // Seconds become milliseconds: at UTC+2 the offset is 7200 s, stored as 7200000. It is taken
    // once here, so a later change of the zone or of summer time does not reach this player.
    m_orvTimestampOffset = qint64(QTimeZone::systemTimeZone().offsetFromUtc(now)) * 1000;
}

WMPlayer::~WMPlayer()
{
    // Must come first: it stops the engine, whose threads call into this object, before the audio
    // output and the members go.
    release();
    if (m_player) {
        m_player->Release();
        m_player = nullptr;
    }
    if (m_audio)
        m_audio->deleteLater();
}

// Affects only players constructed afterwards; an existing player keeps the output it made.
void WMPlayer::setAudioOutputFactory(AudioOutputFactory factory)
{
    audioFactory() = std::move(factory);
}

QString WMPlayer::codecName(uint32_t id)
{
    // Several ids share one name, and OnEvent compares names, not ids. A switch from 4111 to 4124
    // is therefore "H.264" both times and does not count as a new format.
    switch (id) {
    case 0:
        return QStringLiteral("--");
    case 1: case 2: case 3: case 4: case 5:
        return QStringLiteral("Raw");
    case 4100: case 4104: case 4116: case 4117: case 4120: case 4123: case 4125:
        return QStringLiteral("MJPEG");
    case 4101: case 4102: case 4106: case 4113: case 4118: case 4121: case 4126:
        return QStringLiteral("MPEG-4");
    case 4111: case 4112: case 4119: case 4122: case 4124: case 4127:
        return QStringLiteral("H.264");
    case 4114: case 4115: case 4130: case 4132:
        return QStringLiteral("MxPEG");
    // 4131 is the engine's own HEVC code, what a standard file's HEVC stream
    // reports; without it an HEVC MP4 would show "Unknown".
    case 4128: case 4129: case 4131:
        return QStringLiteral("H.265");
    case 4133: case 4134:
        return QStringLiteral("H.264+");
    case 4135: case 4136:
        return QStringLiteral("H.265+");
    case 4137:
        return QStringLiteral("AV1");
    default:
        return QStringLiteral("Unknown");
    }
}

int32_t WMPlayer::sourceTypeFor(const QString& path)
{
    // The match is case-sensitive: "a.ovx" is opened as the engine's own file type, "a.OVX" as a
    // standard file.
    return path.endsWith(QStringLiteral(".ovx"), Qt::CaseSensitive) ? MEDIA_SOURCE_ZOLT_FILE : MEDIA_SOURCE_STD_FILE;
}

template <typename Fn> void WMPlayer::post(Fn&& fn)
{
    // On the object's own thread the change runs at once, ahead of whatever engine threads have
    // queued and not yet drained.
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    // The change travels in a queue of ours under a standard mutex (the
    // thread checker sees that order; it does not see Qt's own event queue),
    // tagged with the engine player it came from; one queued call drains it.
    bool wake = false;
    {
        std::lock_guard lock(m_postedMutex);
        m_posted.push_back({m_generation.load(), std::function<void()>(std::forward<Fn>(fn))});
        // Only the post that finds no drain pending queues one, so a burst of frames costs one
        // event and not one per frame.
        wake = !m_drainQueued;
        m_drainQueued = true;
    }
    if (wake)
        QMetaObject::invokeMethod(this, "drainPosted", Qt::QueuedConnection);
}

void WMPlayer::drainPosted()
{
    std::deque<Posted> batch;
    {
        std::lock_guard lock(m_postedMutex);
        // Swapping keeps the lock short, so engine threads can go on posting while the batch runs.
        // Clearing the flag under the same lock matters: a change posted after the swap sees it
        // false and queues a new drain, so it is not left lying.
        batch.swap(m_posted);
        m_drainQueued = false;
    }
    // What an engine player posted before it was released is dropped: it
    // would otherwise land on the next file's state (its time, its start).
    for (Posted& change : batch) {
        // The generation is read again for each change, so if one of them leads to release(), the
        // rest of the batch is dropped as well.
        if (change.generation == m_generation.load())
            change.apply();
    }
}

// An output that implements VideoOutputPort itself is preferred over the wrapper made by
// videoPortForItem(). The result is for the object's own thread; the decoder thread uses m_port
// under its mutex instead.
VideoOutputPort* WMPlayer::videoPort() const
{
    if (!m_output)
        return nullptr;
    if (auto* own = qobject_cast<VideoOutputPort*>(m_output.data()))
        return own;
    return m_itemPort.get();
}

void WMPlayer::setPort(VideoOutputPort* port)
{
    // OnVideoSample holds this mutex during an upload, so this call returns only after a running
    // upload has ended, and later ones see the new port.
    std::lock_guard lock(m_portMutex);
    m_port = port;
}

AudioOutputPort* WMPlayer::audioPort() const
{
    return dynamic_cast<AudioOutputPort*>(m_audio);
}

// ------------------------------------------------------------ property writers

void WMPlayer::setOutput(QObject* output)
{
    if (m_output == output)
        return;
    if (VideoOutputPort* old = videoPort())
        old->releaseMediaSample();
    if (m_output)
        disconnect(m_output, nullptr, this, nullptr);
    // The decoder thread must lose the old port before m_itemPort is replaced below, because that
    // assignment destroys the old wrapper.
    setPort(nullptr);
    m_output = output;
    m_itemPort = videoPortForItem(output);
    setPort(videoPort());
    if (m_output) {
        // The signal is optional for an output; looking it up first avoids Qt's warning about
        // connecting a signal that does not exist.
        if (m_output->metaObject()->indexOfSignal("textureUploaded()") >= 0)
            connect(m_output, SIGNAL(textureUploaded()), this, SLOT(onFrameUploaded()));
        // An item leaves its window (as a closing window unparents its items,
        // before they are deleted): the decoder thread stops handing it
        // pictures, after the one it may be handing over finishes.
        if (auto* item = qobject_cast<QQuickItem*>(m_output.data())) {
            connect(item, &QQuickItem::windowChanged, this,
                    [this](QQuickWindow* window) { setPort(window ? videoPort() : nullptr); });
        }
        // A direct connection runs the lambda inside the output's destruction; a queued one would
        // leave the port in place after the object is gone.
        connect(
            m_output, &QObject::destroyed, this,
            [this] {
                setPort(nullptr);
                m_itemPort.reset();
            },
            Qt::DirectConnection);
    }
    emit outputChanged();
}

void WMPlayer::setFilePath(const QString& path)
{
    if (m_filePath == path)
        return;
    m_filePath = path;
    emit filePathChanged();
}

QString WMPlayer::resolutionString() const
{
    if (m_resolution.isEmpty())
        return QStringLiteral("--");
    return QStringLiteral("%1x%2").arg(m_resolution.width()).arg(m_resolution.height());
}

QDateTime WMPlayer::currentTime() const
{
    // During a seek in playback mode the target is shown, so the displayed time does not fall back
    // to the old position while the engine is still on its way.
    const int64_t ms = (m_streamMode == Playback && m_isSeeking) ? m_seekTarget : m_currentTimeMs;
    return QDateTime::fromMSecsSinceEpoch(ms);
}

double WMPlayer::speed() const
{
    return m_player ? double(m_player->GetRate()) : 0.0;
}

// Asked from the engine on every call and not cached, so it follows state changes the engine makes
// by itself. Any engine state other than 1 and 2 counts as Stop, as does having no player.
WMPlayer::PlayState WMPlayer::playState() const
{
    if (!m_player)
        return Stop;
    switch (m_player->GetPlayState()) {
    case 2:
        return Playing;
    case 1:
        return Paused;
    default:
        return Stop;
    }
}

void WMPlayer::setStartTimeMs(qint64 ms)
{
    // 0 asks for the first frame's time, even when that time is 0 itself.
    m_startPending = ms == 0;
    if (m_startTimeMs == ms)
        return;
    m_startTimeMs = ms;
    emit startTimeMsChanged();
}

void WMPlayer::setConnectState(ConnectState state)
{
    if (m_connectState == state)
        return;
    m_connectState = state;
    emit connectStateChanged();
}

void WMPlayer::setIsDroppingFrame(bool dropping)
{
    if (m_isDroppingFrame == dropping)
        return;
    m_isDroppingFrame = dropping;
    emit isDroppingFrameChanged();
}

void WMPlayer::setHasVideo(bool has)
{
    if (m_hasVideo == has)
        return;
    m_hasVideo = has;
    emit hasVideoChanged();
}

void WMPlayer::setAudioEnabled(bool enabled)
{
    if (m_audioEnabled == enabled)
        return;
    m_audioEnabled = enabled;
    // The atomic copy is what OnAudioSample reads on the engine's audio thread; m_audioEnabled is
    // left to the object's own thread.
    m_audioOn.store(enabled);
    if (m_running && m_props)
        setBoolProperty(kPropEnableAudio, enabled);
    if (m_audio)
        QMetaObject::invokeMethod(m_audio, "setEnabled", Q_ARG(bool, enabled), Q_ARG(double, m_audioVolume));
    emit audioEnabledChanged();
}

void WMPlayer::setAudioVolume(double volume)
{
    if (m_audioVolume == volume)
        return;
    m_audioVolume = volume;
    if (AudioOutputPort* port = audioPort())
        port->setVolume(volume);
    emit audioVolumeChanged();
}

void WMPlayer::setIsSync(bool sync)
{
    if (m_isSync == sync)
        return;
    m_isSync = sync;
    emit isSyncChanged();
}

void WMPlayer::setIsBuffering(bool buffering)
{
    if (m_isBuffering == buffering)
        return;
    m_isBuffering = buffering;
    emit isBufferingChanged();
}

void WMPlayer::setStreamMode(StreamMode mode)
{
    if (m_streamMode == mode)
        return;
    m_streamMode = mode;
    if (VideoOutputPort* port = videoPort())
        port->notifyHasVideoChanged();
    emit streamModeChanged();
}

// Callable from any thread, since the mark is swapped atomically and the signal goes through
// post(). The signal is sent only when waiting starts or ends: from no mark to 5000 it is sent,
// from 5000 to 8000 it is not.
void WMPlayer::setFrameScheduleMark(qint64 ms)
{
    const int64_t old = m_frameScheduleMark.exchange(ms);
    if ((old == kNoScheduleMark) != (ms == kNoScheduleMark))
        post([this] { emit isWaitingFrameScheduleChanged(); });
}

void WMPlayer::setBandWidth(qint64 bytesPerSecond)
{
    if (m_bandWidth == bytesPerSecond)
        return;
    m_bandWidth = bytesPerSecond;
    emit bandWidthChanged();
}

void WMPlayer::setIsKeyFrameOnly(bool keyFrameOnly)
{
    if (m_isKeyFrameOnly == keyFrameOnly)
        return;
    // Taken before the flag changes, so that a change in supportGOP() caused by the flag can be
    // noticed and announced at the end.
    const bool gop = supportGOP();
    // Set before setFrameKeyMode(), which goes on to applyPlaybackTimeout(), and that chooses the
    // timeout from this flag.
    m_isKeyFrameOnly = keyFrameOnly;
    if (m_player)
        setFrameKeyMode(keyFrameOnly);
    setIsDroppingFrame(m_isKeyFrameOnly);
    emit isKeyFrameOnlyChanged();
    if (gop != supportGOP())
        emit supportGOPChanged();
}

void WMPlayer::setSdkNotifyCode(const QString& text)
{
    if (m_sdkNotifyCode == text)
        return;
    m_sdkNotifyCode = text;
    emit sdkNotifyCodeChanged();
}

void WMPlayer::setGopCount(uint count)
{
    if (m_gopCount == count)
        return;
    m_gopCount = count;
    emit gopCountChanged();
}

void WMPlayer::setSupportGOP(bool support)
{
    // Compares what supportGOP() answers, not the stored flag, so no signal is sent when the
    // visible value stays the same.
    const bool before = supportGOP();
    m_supportGOP = support;
    if (before != supportGOP())
        emit supportGOPChanged();
}

void WMPlayer::setResolution(const QSize& size)
{
    if (m_resolution == size)
        return;
    m_resolution = size;
    emit resolutionChanged();
}

void WMPlayer::setVideoType(const QString& type)
{
    if (m_videoType == type)
        return;
    m_videoType = type;
    emit videoTypeChanged();
}

// Unlike the other setters it announces an equal value too.
void WMPlayer::setCurrentTimeMs(int64_t ms)
{
    m_currentTimeMs = ms;
    emit currentTimeChanged();
}

void WMPlayer::setIsSeeking(bool seeking)
{
    if (m_isSeeking == seeking)
        return;
    m_isSeeking = seeking;
    emit isSeekingChanged();
}

void WMPlayer::setEnableMultiThread(bool on)
{
    if (m_enableMultiThread == on)
        return;
    m_enableMultiThread = on;
    emit enableMultiThreadChanged();
}

void WMPlayer::setHasAudio(bool has)
{
    if (m_hasAudio == has)
        return;
    m_hasAudio = has;
    emit hasAudioChanged();
}

void WMPlayer::setDuration(int64_t ms)
{
    if (m_duration == ms)
        return;
    m_duration = ms;
    emit durationChanged();
}

void WMPlayer::setBoolProperty(int32_t id, bool value)
{
    if (!m_props)
        return;
    const uint8_t byte = value ? 1 : 0;
    m_props->SetValue(id, &byte, 1);
}

// Clears the schedule mark only if a seek is running. The mark of 0 left by an end of stream
// therefore survives this call when no seek is on, and seek() relies on it.
void WMPlayer::endSeeking()
{
    if (!m_isSeeking)
        return;
    setFrameScheduleMark(kNoScheduleMark);
    setIsSeeking(false);
}

// ------------------------------------------------------------ life cycle

void WMPlayer::create()
{
    if (m_running)
        return;
    // Set before anything can fail, because release() returns at once when it is false and would
    // then leave a half-built player behind.
    m_running = true;
    emit runningChanged();
    ZRESULT r = 0;
    void* out = nullptr;
    r = svengine::createEngineObject(CLSID_MediaPlayer2, IQMediaPlayer2::kIid, &out);
    if (r < 0 || !out) {
        qDebug() << "Create QMediaPlayer instance fail";
        // A success code without an object is turned into an error, so that it reaches the
        // clean-up below.
        if (r >= 0)
            r = kPointer;
    } else {
        m_player = static_cast<IQMediaPlayer2*>(out);
        r = m_player->QueryInterface(&IQPropertyStore::kIid, reinterpret_cast<void**>(&m_props));
        // Each step runs only if the one before succeeded, and r keeps the first error. release()
        // checks each pointer, so it can clean up after a stop at any of them.
        if (r >= 0)
            r = m_player->QueryInterface(&IQMediaPlayerStreamControl::kIid, reinterpret_cast<void**>(&m_streamControl));
        if (r >= 0)
            r = m_player->SetEvent(static_cast<IQMediaEvent*>(&m_engineSink));
        if (r >= 0)
            r = m_player->SetStreamSink(static_cast<IQMediaEvent*>(&m_engineSink));
        if (r >= 0) {
            const int32_t software = 0;
            m_props->SetValue(kPropHwaccel, &software, sizeof software);
            // Sample callbacks return early while this is false, so it has to be true before
            // updateSourceInfo() gives the engine a source.
            m_engineRunning.store(true);
            r = updateSourceInfo(false);
        }
    }
    if (r >= 0) {
        // Does nothing if audio was already enabled; the engine property was then switched on by
        // updateSourceInfo().
        setAudioEnabled(true);
        return;
    }
    qDebug() << "fail to create stream" << QStringLiteral("0x") + codeHex(r);
    release();
}

// Also serves as the clean-up of a failed create(). Repeated calls are harmless because m_running
// is cleared first, and the signal comes last, so its receivers see a player that is already gone.
void WMPlayer::release()
{
    if (!m_running)
        return;
    m_running = false;
    // Makes video and audio callbacks that arrive before Stop() return do nothing.
    m_engineRunning.store(false);
    endSeeking();
    if (VideoOutputPort* port = videoPort())
        port->releaseMediaSample();
    if (m_player) {
        m_player->SetEvent(nullptr);
        m_player->SetStreamSink(nullptr);
        // No callback comes after Stop returns: nothing of this object is
        // touched on an engine thread from here on.
        m_player->Stop();
        m_player->Release();
        m_player = nullptr;
    }
    // Raised only after Stop(), when no further callbacks can post, so everything the old engine
    // player queued carries the old number and drainPosted() drops it.
    ++m_generation;
    if (m_audio)
        QMetaObject::invokeMethod(m_audio, "releaseAudioOutput");
    if (m_props) {
        m_props->Release();
        m_props = nullptr;
    }
    if (m_streamControl) {
        m_streamControl->Release();
        m_streamControl = nullptr;
    }
    m_statsTimer.stop();
    emit runningChanged();
}

// Points the engine at m_filePath and resets what belonged to the previous source. Returns the
// result of setting the source; a failure also sets the Error state but still runs through the
// remaining resets. Playback is started here only when streamModeChanged is true.
ZRESULT WMPlayer::updateSourceInfo(bool streamModeChanged)
{
    if (VideoOutputPort* port = videoPort())
        port->releaseMediaSample();
    setConnectState(Connecting);
    endSeeking();
    if (!m_player)
        return kPointer;
    if (streamModeChanged && playState() != Stop)
        stopSequence();
    m_player->Stop();
    setSupportGOP(false);
    setGopCount(0);
    // The engine is stopped: the audio thread's format memory starts afresh.
    m_seenRate = 0;
    m_seenChannels = 0;
    m_seenBits = 0;
    m_seenAudio = false;

    const QString nativePath = QDir::toNativeSeparators(m_filePath);
    const QByteArray utf8 = nativePath.toUtf8();
    qDebug() << "path:" << nativePath;
    ZRESULT result = 0;
    // The limit counts UTF-8 bytes, not characters: a name of 100 letters "é" needs 200 bytes.
    if (utf8.size() > kMaxPathBytes) {
        // Cut to the engine's limit it would name another path, perhaps
        // another file: refused instead.
        qWarning() << "file path longer than" << kMaxPathBytes << "bytes, not played:" << nativePath;
        result = kInvalidArg;
    } else {
        FileMediaSourceInfo record;
        // Zeroing the whole record first leaves no stray stack bytes in the unused part of the
        // path or in fields that are not set here.
        std::memset(&record, 0, sizeof record);
        record.type = sourceTypeFor(m_filePath);
        std::memcpy(record.path, utf8.constData(), size_t(utf8.size()));
        result = m_player->SetMediaSourceInfo(reinterpret_cast<const MediaSourceInfo*>(&record), sizeof record);
    }

    int64_t duration = 0;
    // The property is read only if the source was accepted; otherwise the duration is 0 and not
    // that of the previous file.
    if (result < 0 || m_props->GetValue(kPropDuration, &duration, sizeof duration) < 0)
        duration = 0;
    m_player->EnableTimeControl(true, 0);
    if (duration != m_duration) {
        setDuration(duration);
        qDebug() << "duration:" << duration;
    }
    emit currentTimeChanged();
    applyPlaybackTimeout();
    if (result < 0) {
        qWarning() << "SetMediaSourceInfo error" << QStringLiteral("0x") + codeHex(result);
        setConnectState(Error);
    }
    // Every source starts with all frames. If key-frame mode was on, this also sets the playback
    // timeout again for normal mode.
    setIsKeyFrameOnly(false);
    if (m_streamMode == Playback) {
        // With this, the engine's ready-to-play event starts playback through stopBuffering().
        m_resumeState = Playing;
        // Opening counts as a seek to the start time, so currentTime() shows that time until
        // play() or a frame that reaches it ends the seek.
        m_seekTarget = m_startTimeMs;
        setIsSeeking(true);
    }
    setHasAudio(false);
    // Switched on even if the user has audio off: only an arriving audio sample shows that the
    // file has sound. hasAudio then turns true and onHasAudioChanged() switches the property off
    // again.
    setBoolProperty(kPropEnableAudio, true);
    const int32_t software = 0;
    m_props->SetValue(kPropHwaccel, &software, sizeof software);
    if (streamModeChanged)
        play();
    return result;
}

// ------------------------------------------------------------ play control

void WMPlayer::setTimeControl(bool on)
{
    if (m_player)
        m_player->EnableTimeControl(on, 0);
}

bool WMPlayer::play()
{
    if (!m_player)
        return false;
    if (playState() == Playing)
        return true;
    const ZRESULT r = m_player->Play(0);
    m_statsTimer.start();
    emit playStateChanged();
    // Reached only when the player was not already playing. A seek made during playback is not
    // ended here but by the first frame that reaches its target.
    endSeeking();
    return r >= 0;
}

bool WMPlayer::pause()
{
    if (!m_player)
        return false;
    if (playState() == Paused) {
        qDebug() << "Player already paused.";
        return true;
    }
    const ZRESULT r = m_player->Pause();
    // With the timer running, the last frame's age would pass 3 s and statisticsStep() would
    // report no video although the paused picture is still shown.
    m_statsTimer.stop();
    emit playStateChanged();
    return r >= 0;
}

// Stops the engine and puts the displayed values back to those of an idle player. Does not check
// m_player, so callers must have done so.
ZRESULT WMPlayer::stopSequence()
{
    const ZRESULT r = m_player->Stop();
    m_statsTimer.stop();
    setResolution(QSize(0, 0));
    setVideoType(QStringLiteral("--"));
    endSeeking();
    setCurrentTimeMs(0);
    emit playStateChanged();
    return r;
}

bool WMPlayer::stop()
{
    if (!m_player)
        return false;
    if (playState() == Stop)
        return true;
    return stopSequence() >= 0;
}

bool WMPlayer::seek(qint64 target)
{
    if (!m_player)
        return false;
    // Remembers what to return to once the engine is ready. At the end of the stream the player is
    // paused by onEndOfStream(), not by the user, so the earlier state is kept: a file that was
    // playing goes on playing after a seek back. The mark of 0 covers the moment before the
    // buffering flag is set.
    if (!m_isBuffering && m_frameScheduleMark.load() != 0)
        m_resumeState = playState();
    const ZRESULT r = m_player->Seek(target, 0);
    // The argument is relative to the start time, while m_seekTarget is on the scale of frame
    // times: with a start time of 100000, seek(5000) gives 105000.
    m_seekTarget = m_startTimeMs + target;
    setIsSeeking(true);
    emit currentTimeChanged();
    if (r < 0)
        qDebug() << "player seek fail" << QStringLiteral("0x") + codeHex(r);
    return r >= 0;
}

bool WMPlayer::nextFrame()
{
    if (!m_player)
        return false;
    // Stepping is done from the paused state; if the player is already paused, this changes
    // nothing.
    pause();
    if (m_direction != PD_FORWARD)
        setDirection(PD_FORWARD);
    return m_player->Step(1) >= 0;
}

bool WMPlayer::prevFrame()
{
    if (!m_player)
        return false;
    pause();
    if (m_direction != PD_BACKWARD)
        setDirection(PD_BACKWARD);
    // The step count is 1 here too; that it goes back comes from the direction set above.
    return m_player->Step(1) >= 0;
}

void WMPlayer::setDirection(Direction direction)
{
    if (!m_player)
        return;
    // The engine is asked even if the direction is unchanged, and m_direction follows only when
    // the engine accepts.
    if (m_player->SetDirection(uint32_t(direction), 0) < 0 || m_direction == direction)
        return;
    m_direction = direction;
    emit directionChanged();
}

double WMPlayer::getSourceFPS()
{
    float fps = 0;
    if (!m_props || m_props->GetValue(kPropSourceFps, &fps, sizeof fps) < 0)
        return 0;
    return fps;
}

double WMPlayer::getDecodeFPS()
{
    float fps = 0;
    if (!m_props || m_props->GetValue(kPropDecodeFps, &fps, sizeof fps) < 0)
        return 0;
    return fps;
}

quint64 WMPlayer::getBandWidthInByte()
{
    uint8_t record[16] = {};
    if (!m_props || m_props->GetValue(kPropBandwidth, record, sizeof record) < 0)
        return 0;
    quint64 bytes = 0;
    // The first 8 bytes of the 16-byte record hold the rate; memcpy reads them without assuming
    // that the byte array is aligned for a 64-bit value.
    std::memcpy(&bytes, record, sizeof bytes);
    return bytes;
}

// Whole seconds buffered ahead of the current time, using the end time at byte 8 of the record.
// With an end of 112500 and a current time of 100000, 12500 ms are ahead and the result is 12; an
// end at or behind the current time gives 0.
int WMPlayer::getBufferDuration()
{
    uint8_t record[20] = {};
    if (!m_props || m_props->GetValue(kPropBufferState, record, sizeof record) < 0)
        return 0;
    int64_t end = 0;
    std::memcpy(&end, record + 8, sizeof end);
    const int64_t ahead = end - currentTime().toMSecsSinceEpoch();
    return ahead > 0 ? int(ahead / 1000) : 0;
}

void WMPlayer::enableSDKAudio(bool enable)
{
    setBoolProperty(kPropEnableAudio, enable);
}

// ------------------------------------------------------------ slots

void WMPlayer::onAudioError()
{
    // Stops only the engine's audio. m_audioEnabled keeps the user's choice, which
    // onAudioOutputDeviceChanged() restores when another device appears.
    setBoolProperty(kPropEnableAudio, false);
}

void WMPlayer::onAudioOutputDeviceChanged()
{
    if (!m_running || !m_props)
        return;
    qInfo() << "audio output device changed, re-enabling SDK audio";
    setBoolProperty(kPropEnableAudio, m_audioEnabled);
}

void WMPlayer::onFrameUploaded() {}

// Needs a player; callers check for it. The timeout is set again afterwards because it differs
// between the two modes.
void WMPlayer::setFrameKeyMode(bool keyFrameOnly)
{
    const ZRESULT r = m_player->SetFramePlaybackMode(keyFrameOnly ? 1 : 0, 0);
    if (r < 0)
        qDebug() << " Failed to setKeyFrameOnly, hr = " << QStringLiteral("0x") + codeHex(r);
    applyPlaybackTimeout();
}

void WMPlayer::setKeyFrameOnly(bool isKeyFrameOnly)
{
    if (m_player)
        setFrameKeyMode(isKeyFrameOnly);
    setIsDroppingFrame(m_isKeyFrameOnly);
}

void WMPlayer::applyPlaybackTimeout()
{
    if (m_streamMode != Playback)
        return;
    if (!m_props) {
        qDebug() << "when set playback timeout. media player property is nullptr!";
        return;
    }
    // Key frames lie further apart than ordinary frames, so waiting for the next one is allowed
    // ten times as long. The engine receives the value as 8 bytes.
    const int64_t timeout = m_isKeyFrameOnly ? 30000 : 3000;
    const ZRESULT r = m_props->SetValue(kPropScheduleTimeout, &timeout, sizeof timeout);
    if (r < 0)
        qWarning() << "set playback timeout fail" << QStringLiteral("0x") + codeHex(r) << timeout;
    else
        qDebug() << "set playback timeout:" << timeout;
}

void WMPlayer::enableSuppressDecode(bool enable)
{
    if (!m_props)
        return;
    const uint8_t byte = enable ? 1 : 0;
    if (m_props->SetValue(kPropSuppressVideo, &byte, 1) < 0)
        qWarning() << "suppress video decode fail" << enable;
    if (m_props->SetValue(kPropSuppressAudio, &byte, 1) < 0)
        qWarning() << "suppress audio decode fail" << enable;
}

void WMPlayer::doFlush()
{
    if (!m_player)
        return;
    qDebug() << "Cpu overload, Clear queue";
    m_player->Flush();
}

void WMPlayer::onFrameDropping()
{
    setIsDroppingFrame(true);
    m_dropTimer.start();
}

// Only these two codes change the connection state; all others are ignored here.
void WMPlayer::onNotifyErrorCode(uint errorCode)
{
    if (errorCode == 0x96000015u || errorCode == 0x96000018u)
        setConnectState(Disconnected);
}

// Runs when the engine reports it is ready, and returns to the state saved in m_resumeState. If
// that was Paused, one step brings up the picture of the new position without starting playback;
// if it was Stop, nothing happens.
void WMPlayer::stopBuffering()
{
    setIsBuffering(false);
    if (!m_player)
        return;
    if (m_resumeState == Playing)
        play();
    else if (m_resumeState == Paused)
        m_player->Step(1);
}

void WMPlayer::onEndOfStream()
{
    emit endOfStream();
    // Set before pause(), so that a seek() made from a playStateChanged handler does not save this
    // pause as the state to return to.
    setIsBuffering(true);
    if (m_player)
        pause();
}

void WMPlayer::updateVideoFormat(const QString& videoType, const QSize& resolution, bool isFisheye)
{
    Q_UNUSED(isFisheye)
    if (VideoOutputPort* port = videoPort())
        port->clearVideoSource();
    setConnectState(Connected);
    setResolution(resolution);
    setVideoType(videoType);
}

void WMPlayer::onUseMultiThreadDecodeChanged()
{
    if (!m_props)
        return;
    setEnableMultiThread(true);
    const int32_t threads = 0;
    m_props->SetValue(kPropDecodeThreads, &threads, sizeof threads);
}

void WMPlayer::onHasAudioChanged()
{
    // Second half of the arrangement in updateSourceInfo(): once audio has been found, the engine
    // is told to stop delivering it if the user has it off.
    if (m_running && m_props && m_hasAudio && !m_audioEnabled)
        setBoolProperty(kPropEnableAudio, false);
}

void WMPlayer::onEnableAntiAliasingChanged()
{
    VideoOutputPort* port = videoPort();
    // Only a picture held at a reduced size is dropped; at factor 1 it stays.
    if (port && port->downScale() > 1)
        port->releaseMediaSample();
}

void WMPlayer::statisticsStep()
{
    float fps = 0;
    if (!m_props || m_props->GetValue(kPropDecodeFps, &fps, sizeof fps) < 0)
        fps = 0;
    // Small variations are not announced: from 25.0 to 25.05 nothing is sent, from 25.0 to 25.2
    // the signal is.
    if (std::abs(double(fps) - m_frameRate) > 0.1) {
        m_frameRate = fps;
        emit frameRateChanged();
    }
    uint8_t record[16] = {};
    if (m_props && m_props->GetValue(kPropBandwidth, record, sizeof record) >= 0) {
        qint64 bytes = 0;
        std::memcpy(&bytes, record, sizeof bytes);
        setBandWidth(bytes);
    }
    // No frame for 3 s (in nanoseconds here) means no video. Key-frame mode is left out, since its
    // frames can be further apart than that.
    if (!m_isKeyFrameOnly)
        setHasVideo(steadyNowNs() - m_lastFrameTime.load() < int64_t(3'000'000'000));
}

// ------------------------------------------------------------ engine callbacks

ZRESULT WMPlayer::QueryInterface(const ZIID* iid, void** out)
{
    if (!out)
        return kPointer;
    *out = nullptr;
    if (!iid)
        return kPointer;
    // The first three ids share one pointer, while IQMediaEvent is a separate base class with its
    // own address, so each branch needs its own cast.
    if (zcom::IsEqualGuid(*iid, IID_IQUnknown) || zcom::IsEqualGuid(*iid, kIidFisheyeCtrl) ||
        zcom::IsEqualGuid(*iid, IQMediaPlayerStreamSink2::kIid))
        *out = static_cast<IQMediaPlayerStreamSink2*>(this);
    else if (zcom::IsEqualGuid(*iid, IQMediaEvent::kIid))
        *out = static_cast<IQMediaEvent*>(this);
    else
        return kNoInterface;
    return 0;
}

// The same interfaces as the player's own.
ZRESULT WMPlayer::EngineSink::QueryInterface(const ZIID* iid, void** out)
{
    if (!out)
        return m_owner->WMPlayer::QueryInterface(iid, nullptr);
    void* owners = nullptr;
    const ZRESULT r = m_owner->WMPlayer::QueryInterface(iid, &owners);
    if (r != 0) {
        *out = nullptr;
        return r;
    }
    if (owners == static_cast<IQMediaEvent*>(m_owner))
        *out = static_cast<IQMediaEvent*>(this);
    else
        *out = static_cast<IQMediaPlayerStreamSink2*>(this);
    return 0;
}

ZRESULT WMPlayer::OnEvent(IQUnknown* sender, uint32_t id, const void* data, uint64_t size)
{
    Q_UNUSED(sender)
    Q_UNUSED(size)
    switch (id) {
    case MEDIA_EVENT_VIDEO_FORMAT_CHANGED: {
        if (!data)
            break;
        VideoFormatEventData format;
        // Copied out here because the lambda runs later on another thread, when the engine's
        // buffer may be gone.
        std::memcpy(&format, data, sizeof format);
        const QString name = codecName(format.inputMediaType);
        const QSize size(format.width, format.height);
        qDebug() << "videoFormatChanged:" << name << format.width << format.height
                 << QStringLiteral("0x") + QString::number(format.fisheyeValue, 16);
        post([this, name, size, fisheye = format.fisheyeValue != -1] {
            // A held picture of another codec or size is dropped before the new format is
            // announced; a repeated report of the same format leaves it on screen.
            if (name != m_videoType || size != m_resolution) {
                if (VideoOutputPort* port = videoPort())
                    port->releaseMediaSample();
            }
            updateVideoFormat(name, size, fisheye);
        });
        break;
    }
    case MEDIA_EVENT_FRAME_DROPPED:
        post([this] { onFrameDropping(); });
        break;
    case MEDIA_EVENT_STREAM_STATUS_CHANGED: {
        if (!data)
            break;
        StreamStatusEventData s;
        std::memcpy(&s, data, 16);
        post([this, s] { applyStreamStatus(s.status, s.hresult, s.statusCode, s.returnCode); });
        break;
    }
    case MEDIA_EVENT_SCHEDULE_FRAME: {
        if (!data)
            break;
        int64_t time = 0;
        std::memcpy(&time, data, sizeof time);
        // Set directly on the engine's thread so that seek() sees it without waiting for the
        // queue; only the change signal is posted.
        setFrameScheduleMark(time);
        break;
    }
    case MEDIA_EVENT_READY_TO_PLAY:
        qDebug() << "ready to play";
        post([this] { stopBuffering(); });
        break;
    case MEDIA_EVENT_END_OF_STREAM:
        qDebug() << "end of stream";
        // A mark of 0 tells seek() at once that the stream has ended, while the buffering flag
        // follows only when the posted call runs.
        setFrameScheduleMark(0);
        post([this] { onEndOfStream(); });
        break;
    default:
        break;
    }
    return 0;
}

// Turns a status report into the notify text and the connection state. The text is empty only when
// both results are 0 and the status code is 200; with 404 it reads "hresult:0 return_code:0
// status_code:404". Two return codes override the reported status with OverMaxSession, and
// 0x93000005 in an error report also stops the player.
void WMPlayer::applyStreamStatus(int32_t status, int32_t hresult, uint32_t statusCode, int32_t returnCode)
{
    if (hresult != 0 || returnCode != 0 || statusCode != 200)
        setSdkNotifyCode(QStringLiteral("hresult:%1 return_code:%2 status_code:%3")
                             .arg(codeHex(hresult), codeHex(returnCode))
                             .arg(statusCode));
    else
        setSdkNotifyCode(QString());

    bool toCodes = false; // step 4
    bool toStatus = false; // step 5
    if (m_connectState != Disconnected && status == MEDIA_STREAM_DISCONNECTED) {
        qDebug() << "zplayer disconnected" << QStringLiteral("0x") + codeHex(hresult) << codeHex(returnCode)
                 << statusCode;
        toCodes = true;
    } else if (m_connectState != Disconnected && m_connectState == Error) {
        toCodes = true;
    } else if (status == MEDIA_STREAM_ERROR) {
        qDebug() << "zplayer error" << QStringLiteral("0x") + codeHex(hresult) << codeHex(returnCode) << statusCode;
        if (VideoOutputPort* port = videoPort())
            port->notifyHasVideoChanged();
        if (uint32_t(returnCode) == 0x93000005u) {
            stop();
            // Skips the session check below; the switch then sets the Error state.
            toStatus = true;
        } else {
            toCodes = true;
        }
    } else {
        toCodes = true;
    }
    if (toCodes && !toStatus) {
        if (uint32_t(returnCode) == 0x93000002u || uint32_t(returnCode) == 0x93000006u) {
            setConnectState(OverMaxSession);
            return;
        }
    }
    switch (status) {
    case MEDIA_STREAM_DISCONNECTED:
        setConnectState(Disconnected);
        break;
    case MEDIA_STREAM_CONNECTED:
        setConnectState(Connected);
        break;
    case MEDIA_STREAM_ERROR:
        setConnectState(Error);
        break;
    default:
        // Any other status counts as progress, but it does not lift Disconnected or Error; that
        // takes a connected report, a new format or a new source.
        if (m_connectState != Disconnected && m_connectState != Error)
            setConnectState(Connecting);
        break;
    }
}

ZRESULT WMPlayer::OnVideoSample(IQMediaSample* sample)
{
    if (!sample || !m_engineRunning.load())
        return 0;
    const VideoSampleInfo* info = sample->GetFrameInfo();
    if (!info)
        return 0;
    FrameUpdate frame;
    frame.time = info->timestamp;
    // The height may be negative in the engine's record; the displayed size uses its absolute
    // value, so 1920 by -1080 becomes 1920x1080.
    frame.size = QSize(info->width, std::abs(info->height));
    frame.codecId = uint32_t(info->inputMediaType);
    const int32_t format = info->mediaType;
    // Posts the plain values and not the sample, so no reference to the sample has to be held
    // until the queue is drained.
    post([this, frame] { applyFrame(frame); });
    m_lastFrameTime.store(steadyNowNs());
    if (format == 1 || format == 2 || format == 3) {
        // Held during the whole upload: setPort() waits on this mutex, which is what keeps the
        // port alive while it is in use.
        std::lock_guard lock(m_portMutex);
        if (m_port)
            m_port->uploadSample(sample);
    }
    return 0;
}

void WMPlayer::applyFrame(const FrameUpdate& frame)
{
    setResolution(frame.size);
    setVideoType(codecName(frame.codecId));
    // A repeated frame changes nothing, unless no frame was shown yet (a
    // first frame at 0 is not a repeat of the initial 0).
    if (frame.time == m_currentTimeMs && !m_startPending)
        return;
    if (m_isSeeking) {
        // Tells frames of the new position from those still arriving from the old one. Going back
        // from 50000 to 10000, a late frame at 50040 is past the current time and is ignored,
        // while one at 10000 ends the seek. Going forward, any frame at or after the target ends
        // it.
        const bool forward = m_seekTarget >= m_currentTimeMs;
        const bool reached = forward ? frame.time >= m_seekTarget
                                     : (frame.time >= m_seekTarget && frame.time <= m_currentTimeMs);
        if (reached) {
            setFrameScheduleMark(kNoScheduleMark);
            setIsSeeking(false);
        }
        return;
    }
    const int64_t mark = m_frameScheduleMark.load();
    // The frame the engine announced, or a later one, has arrived, so the wait is over.
    if (mark != kNoScheduleMark && frame.time >= mark)
        setFrameScheduleMark(kNoScheduleMark);
    m_currentTimeMs = frame.time;
    if (m_startPending) {
        setStartTimeMs(frame.time);
        // Cleared after the call, because setStartTimeMs() sets it again when the first frame's
        // time is 0.
        m_startPending = false;
    }
    emit currentTimeChanged();
}

// Runs on the engine's audio thread. It reports the format even while audio is off, so the format
// properties and hasAudio stay right, and only then hands the block to the output. If the output
// refuses it, a new sink is requested with the current format.
ZRESULT WMPlayer::OnAudioSample(IQMediaSample* sample)
{
    if (!sample || !m_engineRunning.load())
        return 0;
    const VideoSampleInfo* info = sample->GetFrameInfo();
    if (!info || uint32_t(info->mediaType) != kPcm)
        return 0;
    const uint32_t rate = uint32_t(info->sampleRate);
    const uint32_t channels = info->channels;
    const uint32_t bits = info->bitsPerSample;
    const int length = info->payloadSize;
    bool changed = false;
    // Using |= and not || makes all three exchanges run, so each remembered value is updated even
    // if an earlier one already differed.
    changed |= m_seenRate.exchange(rate) != rate;
    changed |= m_seenChannels.exchange(channels) != channels;
    changed |= m_seenBits.exchange(bits) != bits;
    // True once per source, as updateSourceInfo() resets the flag; applyAudioFormat() uses it to
    // turn hasAudio on.
    const bool first = !m_seenAudio.exchange(true);
    if (changed || first)
        post([this, rate, channels, bits, first] { applyAudioFormat(rate, channels, bits, first); });
    if (!m_audioOn.load())
        return 0;
    const MediaSampleData* planes = sample->GetSampleData();
    if (!planes || !planes->planes || !planes->planes[0] || length <= 0)
        return 0;
    AudioOutputPort* port = audioPort();
    if (port && port->writeAudioData(changed, reinterpret_cast<const char*>(planes->planes[0]), length))
        return 0;
    if (changed)
        qDebug() << "audio data changed";
    // The sink opens on the GUI thread, with the volume of that moment; the
    // block that asked for it is not played.
    post([this, rate, channels, bits] {
        if (m_audio)
            QMetaObject::invokeMethod(m_audio, "createAudioOutput", Q_ARG(double, m_audioVolume), Q_ARG(uint, rate),
                                      Q_ARG(uint, channels), Q_ARG(uint, bits));
    });
    return 0;
}

void WMPlayer::applyAudioFormat(uint32_t rate, uint32_t channels, uint32_t bits, bool first)
{
    if (m_sampleRate != rate) {
        m_sampleRate = rate;
        emit sampleRateChanged();
    }
    if (m_audioChannels != channels) {
        m_audioChannels = channels;
        emit audioChannelsChanged();
    }
    if (m_sampleSize != bits) {
        m_sampleSize = bits;
        emit sampleSizeChanged();
    }
    // Comes last, so receivers of hasAudioChanged already find the new rate, channels and sample
    // size.
    if (first)
        setHasAudio(true);
}

// Answers the engine at once with 0 for both settings, the same values the player sets as
// properties; either pointer may be null. Only the player's own copy of the settings is updated
// through the queue.
ZRESULT WMPlayer::NegotiateVideoDecodeConfig(const MediaFrameInfo* frame, int32_t* hwaccelId, uint32_t* threadCount)
{
    Q_UNUSED(frame)
    if (hwaccelId)
        *hwaccelId = 0;
    if (threadCount)
        *threadCount = 0;
    post([this] {
        m_decodeConfig[0] = 0;
        m_decodeConfig[1] = 0;
        setEnableMultiThread(true);
    });
    return 0;
}

void registerFilePlayerTypes()
{
    // Fetching the factory loads the engine library if nothing has done so before, so the
    // application object must already exist here as well.
    registerVideoOutputType(svengine::engineFactory());
    qmlRegisterType<WMPlayer>("zolt.fileplayer", 1, 0, "WMPlayer");
}
