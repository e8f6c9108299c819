// Playback and decode control of ZoltPlayerWenCodec: the transport commands
// of recorded streams (seek, rate, steps, direction, sync membership) and the
// levers the decoder load balancer pulls (key frames only, suppressed
// decoding, queue flushing, the hardware-decoding switch). GUI thread, except
// the decoder negotiation, which the engine's decoder threads call.
#include "videoplayer/zoltplayerwencodec.h"

#include "appstate/globaldata.h"
#include "sessionbox/ifederatebox.h"
#include "settings/zoltsetting.h"
#include "videoplayer/threadhandoff.h"
#include "videoplayer/zoltchannelcontroller.h"
#include "videoplayer/zoltsynccontroller.h"
#include "videoplayer/zoltvideosurface.h"

#include <zplayer/playerinterfaces.h>

#include <QDebug>
#include <QReadLocker>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Largest 64-bit value, so a limit set to it is not reached in practice. A sync member gets it as
// schedule timeout, a lone player as notify threshold.
constexpr qint64 kNoTimeout = std::numeric_limits<qint64>::max();
}

using namespace zplayer;

void ZoltPlayerWenCodec::setIsKeyFrameOnly(bool value)
{
    if (value == m_isKeyFrameOnly)
        return;
    // Must change before setKeyFrameOnly runs: the schedule timeout and the dropping flag set
    // there are read from this field, not from the argument.
    m_isKeyFrameOnly = value;
    setKeyFrameOnly(value);
    emit isKeyFrameOnlyChanged();
}

// Hands the mode to the engine without recording it; setIsKeyFrameOnly does the recording. A
// failed engine call is only logged, and the timeout and the dropping flag are still updated.
void ZoltPlayerWenCodec::setKeyFrameOnly(bool value)
{
    if (m_engine) {
        UploadWaitPause noUploadWait(this);
        const ZRESULT hr = m_engine->SetFramePlaybackMode(value ? 1 : 0, 0);
        if (ZFAILED(hr))
            qWarning().noquote() << m_channelID << " Failed to setKeyFrameOnly, hr = "
                                 << QStringLiteral("0x%1").arg(uint(hr), 8, 16, QLatin1Char('0'));
        // The mode is one of the inputs of the timeout: a lone player going forward moves between
        // 30000 with key frames only and 2000 or 3000 with all frames.
        setPlaybackScheduleTimeout();
    }
    setIsDroppingFrame(m_isKeyFrameOnly);
}

// Video and audio are two separate properties, each a single byte, so a failure on one is logged
// and the other is still set.
void ZoltPlayerWenCodec::enableSuppressDecode(bool enable)
{
    if (!m_store)
        return;
    const uint8_t value = enable ? 1 : 0;
    if (ZFAILED(m_store->SetValue(MP_PROP_SUPPRESS_VIDEO_DECODE, &value, sizeof value)))
        qWarning() << "suppress video decode fail" << enable;
    if (ZFAILED(m_store->SetValue(MP_PROP_SUPPRESS_AUDIO_DECODE, &value, sizeof value)))
        qWarning() << "suppress audio decode fail" << enable;
}

void ZoltPlayerWenCodec::doFlush()
{
    // Clearing the queues is kept for the appliance builds, whose decoders
    // fall behind first; a desktop only drops to key frames and sleeps.
    if (!m_engine || !GlobalData::instance()->isZOLTMachine())
        return;
    // With hardware decoding both enabled and supported the queues are left alone; either flag by
    // itself is not enough.
    if (m_enableHwAccel && m_hwAccelSupported)
        return;
    qDebug() << "Cpu overload, Clear queue" << m_channelID << this;
    m_engine->Flush();
}

void ZoltPlayerWenCodec::setEnableHwAccel(bool on)
{
    if (on == m_enableHwAccel)
        return;
    // A refusal leaves the field as it was and emits nothing. Turning the switch off is not
    // subject to this check.
    if (on && ZoltChannelController::instance()->refuseHwAccel(this))
        return;
    m_enableHwAccel = on;
    // No hardware decoder is offered on this platform (acceleration id 0),
    // so the engine's 1004 stays 0 and no grant is held; a player that turns
    // it off gives back a grant it may have been counted for.
    if (!on)
        ZoltChannelController::instance()->removeHwAccelUser(this);
    requestFisheyeReinit();
    emit enableHwAccelChanged();
}

// The engine is asked first and the base class records the direction only on success, so a refused
// change leaves direction() as it was. The timeout comes last because it reads direction(): with
// key frames only, a lone player turning backward goes from 30000 to 1000.
void ZoltPlayerWenCodec::setDirection(Direction direction)
{
    if (!m_engine)
        return;
    UploadWaitPause noUploadWait(this);
    if (ZFAILED(m_engine->SetDirection(uint32_t(direction), 0)))
        return;
    ZoltPlayer::setDirection(direction);
    setPlaybackScheduleTimeout();
}

// Sets the engine's rate without touching m_speed or m_idealSpeed, which belong to the callers.
void ZoltPlayerWenCodec::applySyncSpeed(double speed)
{
    if (!m_engine)
        return;
    // Every member runs on the group clock, anchored at the group's time.
    ZoltSyncController* group = m_isSync ? syncController() : nullptr;
    int64_t reference = 0;
    // The player's lead over the group is turned into clock ticks and added to the group clock.
    // Player at 10500 ms, group at 10000 ms, 10000 ticks per ms, clock at 7000000: 500 * 10000 +
    // 7000000 = 12000000. Outside a group the reference stays 0.
    if (group)
        reference = (getTimestamp() - group->syncTimeStamp()) * group->ticksPerMillisecond() + group->clockTime();
    // Delays measured at the old rate say nothing about the new one, so measuring starts afresh.
    m_delayMeter.restart();
    UploadWaitPause noUploadWait(this);
    const ZRESULT hr = m_engine->SetRate(float(speed), reference);
    if (ZFAILED(hr))
        qWarning().noquote() << m_channelID << "set rate" << speed << "failed"
                             << QStringLiteral("0x%1").arg(uint(hr), 8, 16, QLatin1Char('0'));
    emit speedChanged();
}

// Lowers only m_idealSpeed; m_speed keeps the chosen speed as the ceiling onUnderSpeed climbs back
// to. One call at most halves the pace: from 4.0 a delayRate of -0.3 gives factor 0.7 and 2.8,
// while -0.8 is held at 0.5 and gives 2.0. A positive delayRate gives factor 1, and the result
// never falls below 0.1.
void ZoltPlayerWenCodec::onOverSpeed(double delay, double delayRate)
{
    const double factor = std::min(1.0, std::max(0.5, delayRate + 1));
    m_idealSpeed = std::max(0.1, std::round(factor * m_idealSpeed * 10) / 10);
    qInfo().noquote() << m_channelID << "onOverSpeed" << delay << delayRate << factor << m_idealSpeed;
    // A member does not set its own rate: the controller is told to work out the group's speed
    // again.
    if (m_isSync && syncController()) {
        syncController()->updateSyncSpeed();
        m_overSpeedTimer.start();
    } else {
        applySyncSpeed(m_idealSpeed);
    }
}

void ZoltPlayerWenCodec::onUnderSpeed(double delay)
{
    // Only a player slowed below its target that already runs at its ideal
    // pace catches up; never past the speed the operator chose.
    if (!m_engine || !(m_speed > m_idealSpeed) || std::abs(m_engine->GetRate() - m_idealSpeed) >= 0.01)
        return;
    // The step depends on the delay: from 2.8 with a target of 4.0, a delay of 30 gives 3.0 and a
    // delay of 10 gives 2.9. From 3.9 the larger step is cut off at 4.0.
    m_idealSpeed = std::min(m_speed, m_idealSpeed + (delay >= 25 ? 0.2 : 0.1));
    qInfo().noquote() << m_channelID << "onUnderSpeed" << delay << m_idealSpeed;
    if (m_isSync && syncController())
        syncController()->updateSyncSpeed();
    else
        applySyncSpeed(m_idealSpeed);
}

// ------------------------------------------------------------ playback

bool ZoltPlayerWenCodec::isModePermitted(StreamMode mode) const
{
    // A direct RTSP address needs no channel rights for live, but playback still goes through the
    // directory.
    if (mode == Live && !m_rtspURL.isEmpty())
        return true;
    bool live = false;
    bool playback = false;
    // A channel the directory cannot answer for is refused, whatever the mode.
    if (!PlayerDirectory::current()->channelRights(m_channelID, &live, &playback))
        return false;
    if (mode == Playback)
        return playback;
    if (mode == Live)
        return live;
    // Modes other than live and playback need only the successful lookup above.
    return true;
}

void ZoltPlayerWenCodec::setStreamMode(StreamMode mode)
{
    if (mode == streamMode() || !isModePermitted(mode))
        return;
    // Leaving playback stores the position before the mode changes. During a seek the last frame
    // still belongs to the old place, so the target counts; while buffering the start time does;
    // otherwise the current timestamp.
    if (streamMode() == Playback) {
        const qlonglong final = isSeeking() ? m_seekTarget.load() : isBuffering() ? startTimeMs() : getTimestamp();
        store(m_finalPlaybackTimestamp, final, &ZoltPlayer::finalPlaybackTimestampChanged);
    }
    // Live runs forward only. The base setter records this without a call to the engine, unlike
    // this class's own setDirection.
    if (mode == Live)
        ZoltPlayer::setDirection(PD_FORWARD);
    ZoltPlayer::setStreamMode(mode);
    if (m_output)
        emit m_output->hasVideoChanged();
}

// Returning true means the request was accepted, not that the position is reached: the source
// reopens asynchronously, stopBuffering restores the play state once the engine is ready, and
// postFrameInfo ends the seek when a fitting frame arrives.
bool ZoltPlayerWenCodec::seek(qlonglong target)
{
    if (!isModePermitted(Playback))
        return false;
    // A seek elsewhere while an end-before-the-first-picture is being
    // retried: the retry would take the player back to the old time.
    if (m_eosRetryTimer.isActive() || (m_eosRetryCount > 0 && m_eosRetryTarget != target)) {
        // A re-seek to m_eosRetryTarget with the timer no longer running does not come here, so
        // the count survives and handlePlaybackEos can go from a 3 s wait to a 10 s one and then
        // give up.
        qInfo().noquote() << m_channelID << "user seek interrupts EOS retry session; reset";
        m_eosRetryTimer.stop();
        m_eosRetryCount = 0;
        m_eosRetryTarget = 0;
    }
    // Stored before the engine check, so the start time is kept even when there is no engine and
    // the call returns false.
    setStartTimeMs(target);
    if (!m_engine)
        return false;
    UploadWaitPause noUploadWait(this);
    ZoltSyncController* group = (m_isSync && syncController()) ? syncController() : nullptr;
    if (streamMode() == Playback) {
        // After an error the player is reset as a whole instead of seeking. The reset is queued,
        // so it runs after this call has returned, with the new start time already set.
        if (connectState() == Error) {
            pauseEngine();
            qInfo().noquote() << "connect state error. send reset signal" << m_channelID;
            QMetaObject::invokeMethod(this, &ZoltPlayerWenCodec::reset, Qt::QueuedConnection);
            return true;
        }
        setIsPlaybackPendingFirstFrame(true);
        setErrorReason(ErrorReasonNone);
        // While the source reopens the engine is being stopped: the reopen
        // below opens it at the new start time, so it is left alone.
        if (!m_reopenRunning) {
            // A further seek during buffering must not overwrite the state saved by the first one,
            // which stopBuffering uses to choose between playing on and showing one still picture.
            if (!isBuffering() && scheduledFrameTime() != 0)
                m_playStateBeforeSeek = m_playState;
            pauseEngine();
            AutonomyConnectInfo info;
            const bool firstGeneration =
                PlayerDirectory::current()->autonomyInfoByChannelID(m_channelID, &info) && info.serverType >= 9;
            // For server types from 9 up the engine works in shifted time, so the offset is added
            // here; the event and sample handlers subtract it again from the times they receive.
            const ZRESULT hr = m_engine->Seek(target + (firstGeneration ? orvTimestampOffset() : 0), 0);
            if (ZFAILED(hr))
                qWarning().noquote() << m_channelID << "seek failed"
                                     << QStringLiteral("0x%1").arg(uint(hr), 8, 16, QLatin1Char('0'));
        }
    } else {
        setIsBuffering(true);
        // Into playback without the mode's own re-application: the seek
        // re-opens the source below.
        m_switchingFromSeek = true;
        setStreamMode(Playback);
        m_switchingFromSeek = false;
        // setStreamMode returns nothing when it refuses, so the mode is read back to see whether
        // the switch took place.
        if (streamMode() != Playback)
            return false;
        setConnectState(Connecting);
        setIsPlaybackPendingFirstFrame(true);
        setErrorReason(ErrorReasonNone);
        // Coming from another mode there is no paused recording to return to, so playback starts
        // once the source is ready.
        m_playStateBeforeSeek = Playing;
    }
    // The target is set before the seeking flag, because readers such as setStreamMode and
    // postFrameInfo look at the target once isSeeking() holds.
    m_seekTarget = target;
    m_delayMeter.restart();
    setIsSeeking(true);
    setSupportGOP(false);
    setGopCount(0);
    // At zero, onEngineVideoSample counts nothing until the next key frame, so no group is counted
    // across the jump.
    m_gopCounter = 0;
    emit currentTimeChanged();
    emit currentTimeSecChanged();
    if (group)
        group->setSyncTimeStamp(target, true);
    setIsBuffering(true);
    reopenPlaybackSourceAsync();
    return true;
}

bool ZoltPlayerWenCodec::setTargetSpeed(double speed)
{
    if (!isModePermitted(Playback) || !m_engine || streamMode() != Playback)
        return false;
    // Compared with the chosen speed, not the ideal one: asking for the same speed again does not
    // undo a slowdown made by onOverSpeed.
    if (std::abs(speed - m_speed) < 0.01)
        return true;
    // Past 16x only key frames can keep up.
    setIsKeyFrameOnly(speed >= 16);
    m_speed = speed;
    // A new choice drops earlier slowdowns; the pace starts again from the full speed.
    m_idealSpeed = speed;
    applySyncSpeed(speed);
    // Comes after m_speed is set, since a speed of 16 or more counts as heavy decoding and can
    // change the thread count.
    onUseMultiThreadDecodeChanged();
    return true;
}

bool ZoltPlayerWenCodec::nextFrame()
{
    if (!isModePermitted(Playback) || !m_engine)
        return false;
    UploadWaitPause noUploadWait(this);
    pause();
    if (direction() != PD_FORWARD)
        setDirection(PD_FORWARD);
    return !ZFAILED(m_engine->Step(1));
}

// Step(1) follows the current direction, so a step back is the same step with the direction
// reversed. The direction stays backward afterwards; nextFrame turns it forward again.
bool ZoltPlayerWenCodec::prevFrame()
{
    if (!isModePermitted(Playback) || !m_engine)
        return false;
    UploadWaitPause noUploadWait(this);
    pause();
    if (direction() != PD_BACKWARD)
        setDirection(PD_BACKWARD);
    return !ZFAILED(m_engine->Step(1));
}

qint64 ZoltPlayerWenCodec::playbackScheduleTimeout(bool sync, bool keyFrameOnly, bool backward, bool archiveEdition)
{
    // Sync membership outranks the other inputs: a member gets no timeout, even with key frames
    // only or going backward.
    if (sync)
        return kNoTimeout;
    if (keyFrameOnly)
        return backward ? 1000 : 30000;
    return archiveEdition ? 2000 : 3000;
}

// Has to be called again after any change of sync membership, key-frame mode or direction, since
// the engine holds only the last value. Outside playback nothing is sent.
void ZoltPlayerWenCodec::setPlaybackScheduleTimeout()
{
    if (streamMode() != Playback)
        return;
    if (!m_store) {
        qInfo().noquote() << "ch:" << m_channelID << "when set playback timeout. media player property is nullptr!";
        return;
    }
    const int64_t timeout = playbackScheduleTimeout(m_isSync, m_isKeyFrameOnly, direction() == PD_BACKWARD,
                                                    PlayerDirectory::current()->isArchiveEdition());
    const ZRESULT hr = m_store->SetValue(MP_PROP_PLAYBACK_SCHEDULE_TIMEOUT, &timeout, sizeof timeout);
    if (ZFAILED(hr))
        qWarning().noquote() << "set playback timeout fail"
                             << QStringLiteral("0x%1").arg(uint(hr), 8, 16, QLatin1Char('0')) << timeout;
    else
        qInfo().noquote() << "ch:" << m_channelID << "set playback timeout:" << timeout;
}

void ZoltPlayerWenCodec::setSyncNotifyThreshold()
{
    if (!m_store)
        return;
    // The reverse of the schedule timeout: here the member has the finite value and the lone
    // player has none.
    const int64_t threshold = m_isSync ? 5000 : kNoTimeout;
    const ZRESULT hr = m_store->SetValue(MP_PROP_PLAYBACK_SCHEDULE_NOTIFY_THRESHOLD, &threshold, sizeof threshold);
    if (ZFAILED(hr))
        qWarning().noquote() << "set wait next frame fail"
                             << QStringLiteral("0x%1").arg(uint(hr), 8, 16, QLatin1Char('0'));
}

void ZoltPlayerWenCodec::setIsSync(bool on)
{
    if (on && !syncController()) {
        ZoltPlayer::setIsSync(on); // logs the refusal
        return;
    }
    // Worked out before the base call, which updates m_isSync; afterwards the two could no longer
    // be compared.
    const bool changed = on != m_isSync;
    ZoltPlayer::setIsSync(on);
    if (!changed)
        return;
    if (streamMode() == Playback) {
        setPlaybackScheduleTimeout();
        setSyncNotifyThreshold();
    }
    if (!on) {
        // Out of the group: back to the player's own pace.
        if (!isBuffering())
            QMetaObject::invokeMethod(this, [this] { playEngine(); }, Qt::QueuedConnection);
        // m_isSync is already false here, so the rate is set with reference 0 instead of the group
        // clock. The ideal speed is used, so a slowdown reached in the group is kept.
        if (m_engine)
            applySyncSpeed(m_idealSpeed);
    }
}

// One buffering member is enough, and without a controller the answer is false. The player's own
// m_isSync is not consulted.
bool ZoltPlayerWenCodec::isSyncBuffering() const
{
    ZoltSyncController* group = syncController();
    if (!group)
        return false;
    for (ZoltPlayer* member : group->players())
        if (member->isBuffering())
            return true;
    return false;
}

void ZoltPlayerWenCodec::reconnect()
{
    qInfo().noquote() << "player reconnect. send reset signal." << m_channelID;
    // Queued, so the reset starts from the event loop and not inside the caller's stack.
    QMetaObject::invokeMethod(this, &ZoltPlayerWenCodec::reset, Qt::QueuedConnection);
}

QDateTime ZoltPlayerWenCodec::syncTime() const
{
    ZoltSyncController* group = syncController();
    // Without a group or outside playback the result is a null QDateTime.
    if (!m_isSync || !group || streamMode() != Playback)
        return {};
    return QDateTime::fromMSecsSinceEpoch(group->syncTimeStamp());
}

// ------------------------------------------------------------ decoding threads

bool ZoltPlayerWenCodec::isHeavyDecode(const QString& codec, int height, double speed, bool atNegotiation)
{
    // The limit for H.265 is lower at negotiation: a 1080-line stream at normal speed counts as
    // heavy there but not when the setting is applied later. The prefix test also takes in the
    // "H.265+" and "H.264+" names from codecName.
    const int hevcLines = atNegotiation ? 1000 : 1200;
    return (codec.startsWith(QLatin1String("H.265")) && height >= hevcLines) ||
           (codec.startsWith(QLatin1String("H.264")) && height >= 2000) || speed >= 16;
}

void ZoltPlayerWenCodec::storeMultiThread(bool multi)
{
    if (multi && !m_enableMultiThread)
        qInfo().noquote() << "Multi-thread decode enable for ch:" << m_channelID;
    store(m_enableMultiThread, multi, &ZoltPlayer::enableMultiThreadChanged);
}

void ZoltPlayerWenCodec::onUseMultiThreadDecodeChanged()
{
    if (!m_store)
        return;
    const bool wanted = ZoltSetting::instance()->property("useMultiThreadDecode").toBool();
    // One thread is used if the setting is off, if hardware decoding is enabled and supported, or
    // if the stream is light. For H.264 at normal speed, 1080 lines stay single and 2160 get
    // several.
    const bool single = !wanted || (m_enableHwAccel && m_hwAccelSupported) ||
                        !isHeavyDecode(m_videoType, m_resolution.height(), m_speed, false);
    m_singleThread = single;
    storeMultiThread(!single);
    const uint32_t value = single ? 1 : 0;
    setEngineValue(MP_PROP_VIDEO_DECODE_THREAD_COUNT, &value, sizeof value, "decode threads");
}

void ZoltPlayerWenCodec::onNegotiateVideoDecodeConfig(int32_t codec, uint32_t height, int32_t* hwaccelId,
                                                      uint32_t* singleThread)
{
    // No hardware-acceleration checker has recorded a decodable size on this
    // platform, so every decoder is a software one.
    *hwaccelId = 0;
    const bool wanted = ZoltSetting::instance()->property("useMultiThreadDecode").toBool();
    const bool single = !wanted || !isHeavyDecode(codecName(codec), int(height), m_speed, true) || *hwaccelId != 0;
    m_singleThread = single;
    const bool multi = !single;
    // The engine gets its answer through the pointer within this call, while the signalled
    // property may change only on the GUI thread and is therefore posted.
    videoplayer::postTo(this,
                        [this, multi] { storeMultiThread(multi); });
    *singleThread = single ? 1 : 0;
}
