/*
 * Holds the state of a player that the user interface binds to, and ends the player's life in step
 * with QML. Most setters hand the member, the new value and a change signal to store(); others use
 * an atomic exchange and emit when the old value differs. Synchronised playback ties the player to
 * a controller, which setIsSync, setSyncController and the destructor keep informed.
 * detachAndDeleteLater takes the player from its parent and from QML, releases it and deletes it
 * after a delay.
 */
#include "videoplayer/zoltplayer.h"

#include "videoplayer/zoltsynccontroller.h"
#include "videoplayer/zoltvideosurface.h"

#include <QDebug>
#include <QQmlEngine>
#include <QThread>
#include <QTimeZone>
#include <QTimer>

#ifdef ORV_QML_PRIVATE
#include <QtCore/private/qobject_p.h>
#include <QtQml/private/qqmldata_p.h>
#endif

#include <algorithm>

ZoltPlayer::ZoltPlayer(QObject* parent) : QObject(parent)
{
    m_startTimeMs = QDateTime::currentMSecsSinceEpoch();
    // offsetFromUtc() gives seconds, so two hours east of UTC becomes 7,200,000 ms. It is read
    // once, at construction.
    m_orvTimestampOffset = qlonglong(QDateTime::currentDateTime().offsetFromUtc()) * 1000;
}

ZoltPlayer::~ZoltPlayer()
{
    // Done whatever m_isSync says, so the controller is told before the player's memory goes.
    if (m_syncController)
        m_syncController->unregisterPlayer(this);
}

// Turning sync on without a controller is refused and leaves the flag as it was; turning it off
// then just stores the flag. With a controller, registration comes before the flag is stored.
void ZoltPlayer::setIsSync(bool on)
{
    if (on && !m_syncController) {
        qCritical() << "Set sync without syncController is invalid, plz check syncController is assign to player";
        return;
    }
    if (m_syncController) {
        if (on)
            m_syncController->registerPlayer(this);
        else
            m_syncController->unregisterPlayer(this);
    }
    store(m_isSync, on, &ZoltPlayer::isSyncChanged);
}

ZoltSyncController* ZoltPlayer::syncController() const
{
    return m_syncController.data();
}

// The old controller is told before the pointer is overwritten, since it could not be reached
// afterwards. m_isSync survives a null controller, so a controller set later registers the player
// at once.
void ZoltPlayer::setSyncController(ZoltSyncController* controller)
{
    if (controller == m_syncController)
        return;
    if (m_syncController)
        m_syncController->unregisterPlayer(this);
    m_syncController = controller;
    if (controller && m_isSync)
        controller->registerPlayer(this);
}

void ZoltPlayer::setDirection(Direction direction)
{
    store(m_direction, direction, &ZoltPlayer::directionChanged);
}

ZoltVideoSurface* ZoltPlayer::output() const
{
    return m_output.data();
}

void ZoltPlayer::setOutput(ZoltVideoSurface* surface)
{
    m_output = surface;
}

void ZoltPlayer::setHwAccelSupported(bool value)
{
    store(m_hwAccelSupported, value, &ZoltPlayer::hwAccelSupportedChanged);
}

void ZoltPlayer::setEnableHwAccel(bool value)
{
    store(m_enableHwAccel, value, &ZoltPlayer::enableHwAccelChanged);
}

void ZoltPlayer::setRoiChildActived(bool value)
{
    // The exchange writes and returns the old value in one step, so when two threads set the same
    // new value, just one of them sees a change and emits. The other exchange-based setters rely
    // on the same.
    if (m_roiChildActived.exchange(value) != value)
        emit roiChildActivedChanged();
}

void ZoltPlayer::setFisheyeType(int lensCode)
{
    if (m_fisheyeType.exchange(lensCode) != lensCode)
        emit fisheyeTypeChanged();
}

void ZoltPlayer::setMountType(int mount)
{
    if (m_mountType.exchange(mount) != mount)
        emit mountTypeChanged();
}

void ZoltPlayer::setIsSupportedFisheye(bool value)
{
    store(m_isSupportedFisheye, value, &ZoltPlayer::isSupportedFisheyeChanged);
}

void ZoltPlayer::setDewarpMethod(DewarpMethodType method)
{
    if (m_dewarpMethod.exchange(method) != method)
        emit dewarpMethodChanged();
}

void ZoltPlayer::setDefaultUseVendorFisheye(bool value)
{
    store(m_defaultUseVendorFisheye, value, &ZoltPlayer::defaultUseVendorFisheyeChanged);
}

void ZoltPlayer::setIsKeyFrameOnly(bool value)
{
    store(m_isKeyFrameOnly, value, &ZoltPlayer::isKeyFrameOnlyChanged);
}

void ZoltPlayer::setAccessright(bool value)
{
    if (m_accessright.exchange(value) != value)
        emit accessRightChanged();
}

void ZoltPlayer::setAudioright(bool value)
{
    if (m_audioright.exchange(value) != value)
        emit audioRightChanged();
}

void ZoltPlayer::setStreamId(uint id)
{
    store(m_streamId, id, &ZoltPlayer::streamIdChanged);
}

void ZoltPlayer::setUseFallbackStream(bool value)
{
    store(m_useFallbackStream, value, &ZoltPlayer::useFallbackStreamChanged);
}

QString ZoltPlayer::resolutionString() const
{
    // isEmpty() holds when either side is zero or less, so 1920 x 0 also gives the dashes.
    if (m_resolution.isEmpty())
        return QStringLiteral("--");
    return QStringLiteral("%1x%2").arg(m_resolution.width()).arg(m_resolution.height());
}

QDateTime ZoltPlayer::currentTime() const
{
    return QDateTime::fromMSecsSinceEpoch(m_lastFrameTimeMs.load());
}

QDateTime ZoltPlayer::currentTimeSec() const
{
    return QDateTime::fromSecsSinceEpoch(m_lastFrameSec);
}

void ZoltPlayer::setIsBuffering(bool value)
{
    if (m_isBuffering.exchange(value) != value)
        emit isBufferingChanged();
}

void ZoltPlayer::setStreamMode(StreamMode mode)
{
    if (m_streamMode.exchange(mode) != mode)
        emit streamModeChanged();
}

void ZoltPlayer::setPlaybackStreamId(uint id)
{
    store(m_playbackStreamId, id, &ZoltPlayer::playbackStreamIdChanged);
}

void ZoltPlayer::setRecordingType(RecordingType type)
{
    store(m_recordingType, type, &ZoltPlayer::recordingTypeChanged);
}

// The largest qint64 means that no frame is waiting. The signal reports only a switch between
// waiting and not waiting: going from that value to 5000 emits, 5000 to 5040 does not, and 5040
// back to the largest value emits again.
void ZoltPlayer::setScheduledFrameTime(qint64 t)
{
    constexpr qint64 notWaiting = std::numeric_limits<qint64>::max();
    const qint64 before = m_scheduledFrameTime.exchange(t);
    if ((before == notWaiting) == (t == notWaiting))
        return;
    // From another thread the signal is queued, so it is emitted on the player's own thread, and
    // Qt drops it if the player is destroyed first.
    if (thread() == QThread::currentThread())
        emit isWaitingFrameScheduleChanged();
    else
        QMetaObject::invokeMethod(this, &ZoltPlayer::isWaitingFrameScheduleChanged, Qt::QueuedConnection);
}

void ZoltPlayer::setIsSeeking(bool value)
{
    // Ending a seek clears the scheduled frame first, even if no seek was marked, so
    // isSeekingChanged handlers find no frame waiting from before.
    if (!value)
        setScheduledFrameTime(std::numeric_limits<qint64>::max());
    if (m_isSeeking.exchange(value) != value)
        emit isSeekingChanged();
}

void ZoltPlayer::setIsPlaybackPendingFirstFrame(bool value)
{
    store(m_isPlaybackPendingFirstFrame, value, &ZoltPlayer::isPlaybackPendingFirstFrameChanged);
}

void ZoltPlayer::setStartTimeMs(qlonglong ms)
{
    store(m_startTimeMs, ms, &ZoltPlayer::startTimeMsChanged);
}

void ZoltPlayer::setConnectState(ConnectState state)
{
    if (m_connectState.exchange(state) != state)
        emit connectStateChanged();
}

void ZoltPlayer::setIsDroppingFrame(bool value)
{
    store(m_isDroppingFrame, value, &ZoltPlayer::isDroppingFrameChanged);
}

void ZoltPlayer::setBandWidth(qlonglong value)
{
    store(m_bandWidth, value, &ZoltPlayer::bandWidthChanged);
}

void ZoltPlayer::setHasVideo(bool value)
{
    store(m_hasVideo, value, &ZoltPlayer::hasVideoChanged);
}

void ZoltPlayer::setVideoInfo(const QString& text)
{
    store(m_videoInfo, text, &ZoltPlayer::videoInfoChanged);
}

void ZoltPlayer::setAudioEnabled(bool value)
{
    if (m_audioEnabled.exchange(value) != value)
        emit audioEnabledChanged();
}

// Each value is stored and announced before the next is looked at. When 8000 Hz mono becomes 48000
// Hz stereo, a direct handler of sampleRateChanged still reads one channel.
void ZoltPlayer::setAudioFormat(quint32 rate, quint32 channels, quint32 bits)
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
}

void ZoltPlayer::setAudioVolume(double value)
{
    store(m_audioVolume, value, &ZoltPlayer::audioVolumeChanged);
}

void ZoltPlayer::setParentActived(bool value)
{
    if (m_parentActived.exchange(value) != value)
        emit parentActivedChanged();
}

void ZoltPlayer::setSdkNotifyCode(const QString& text)
{
    store(m_sdkNotifyCode, text, &ZoltPlayer::sdkNotifyCodeChanged);
}

void ZoltPlayer::setIsTookover(bool value)
{
    store(m_isTookover, value, &ZoltPlayer::isTookoverChanged);
}

void ZoltPlayer::setIsSipPlayer(bool value)
{
    store(m_isSipPlayer, value, &ZoltPlayer::isSipPlayerChanged);
}

void ZoltPlayer::setRecvUnsupportH265Notify(bool value)
{
    store(m_recvUnsupportH265Notify, value, &ZoltPlayer::recvUnsupportH265NotifyChanged);
}

void ZoltPlayer::setHighLatencyMode(bool value)
{
    store(m_highLatencyMode, value, &ZoltPlayer::highLatencyModeChanged);
}

void ZoltPlayer::setUseSolen(int user)
{
    store(m_useSolen, user, &ZoltPlayer::useSolenChanged);
}

void ZoltPlayer::setSolenParam(const QString& param)
{
    store(m_solenParam, param, &ZoltPlayer::solenParamChanged);
}

void ZoltPlayer::setErrorReason(int reason)
{
    store(m_errorReason, reason, &ZoltPlayer::errorReasonChanged);
}

void ZoltPlayer::setGopCount(uint count)
{
    store(m_gopCount, count, &ZoltPlayer::gopCountChanged);
}

void ZoltPlayer::setSupportGOP(bool value)
{
    store(m_supportGOP, value, &ZoltPlayer::supportGOPChanged);
}

void ZoltPlayer::setChannelName(const QString& name)
{
    store(m_channelName, name, &ZoltPlayer::channelNameChanged);
}

void ZoltPlayer::setResolution(const QSize& size)
{
    store(m_resolution, size, &ZoltPlayer::resolutionChanged);
}

void ZoltPlayer::setVideoType(const QString& type)
{
    store(m_videoType, type, &ZoltPlayer::videoTypeChanged);
}

void ZoltPlayer::setFrameRate(double rate)
{
    store(m_frameRate, rate, &ZoltPlayer::frameRateChanged);
}

void ZoltPlayer::setLastFrameTime(qint64 ms)
{
    if (m_lastFrameTimeMs.exchange(ms) != ms)
        emit currentTimeChanged();
    // Whole seconds have a signal of their own, so bindings that show seconds are not woken for
    // each frame: 1999 to 2000 ms emits both signals, 2000 to 2040 ms just the first.
    const qint64 sec = ms / 1000;
    if (sec != m_lastFrameSec) {
        m_lastFrameSec = sec;
        emit currentTimeSecChanged();
    }
}

void ZoltPlayer::setHasAudio(bool value)
{
    store(m_hasAudio, value, &ZoltPlayer::hasAudioChanged);
}

// Runs QML's own clean-up for this object ahead of the destructor, which detaches bindings and
// handlers while the player still lives. Without ORV_QML_PRIVATE it does nothing.
void ZoltPlayer::dropQmlState()
{
#ifdef ORV_QML_PRIVATE
    QObjectPrivate* d = QObjectPrivate::get(this);
    auto* ddata = static_cast<QQmlData*>(d->declarativeData);
    if (!ddata || ddata->wasDeleted(this) || !QAbstractDeclarativeData::destroyed)
        return;
    // QML refuses to drop the handlers of a signal being handled: a player
    // with handlers of its own drops them on the next turn of the event loop.
    if (ddata->signalHandlers) {
        // The timer has the player as its context, so it does not fire once the player is gone.
        // The data is fetched again because it may have been replaced or dropped in the meantime.
        QTimer::singleShot(0, this, [this] {
            auto* later = static_cast<QQmlData*>(QObjectPrivate::get(this)->declarativeData);
            if (later && later->signalHandlers && !later->wasDeleted(this)) {
                QAbstractDeclarativeData::destroyed(later, this);
                QObjectPrivate::get(this)->declarativeData = nullptr;
                // Ownership is kept in the QML data just dropped, so it has to be set again.
                QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
            }
        });
        return;
    }
    QAbstractDeclarativeData::destroyed(ddata, this);
    // Cleared so that QObject's destructor does not run the same clean-up on this data a second
    // time.
    d->declarativeData = nullptr;
#endif
}

// The order matters. Without a parent, the player no longer dies with it, but QML's garbage
// collector could take an object that QML owns, hence the C++ ownership. That is set after
// dropQmlState, which would otherwise discard it.
void ZoltPlayer::detachAndDeleteLater(int delayMs)
{
    setParent(nullptr);
    dropQmlState();
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    release();
    // A negative delay counts as 0. Deletion needs a running event loop, and the timer lapses if
    // the player is deleted sooner by other means.
    QTimer::singleShot(std::max(0, delayMs), this, &QObject::deleteLater);
}
