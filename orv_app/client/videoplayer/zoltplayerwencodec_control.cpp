// Decode control of ZoltPlayerWenCodec: key frames only, suppressed decoding,
// queue flushing and the hardware-decoding switch, the levers the decoder
// load balancer pulls (GUI thread).
#include "videoplayer/zoltplayerwencodec.h"

#include "appstate/globaldata.h"
#include "videoplayer/zoltchannelcontroller.h"
#include "videoplayer/zoltsynccontroller.h"

#include <zplayer/playerinterfaces.h>

#include <QDebug>

using namespace zplayer;

void ZoltPlayerWenCodec::setIsKeyFrameOnly(bool value)
{
    if (value == m_isKeyFrameOnly)
        return;
    m_isKeyFrameOnly = value;
    setKeyFrameOnly(value);
    emit isKeyFrameOnlyChanged();
}

void ZoltPlayerWenCodec::setKeyFrameOnly(bool value)
{
    if (m_engine) {
        const ZRESULT hr = m_engine->SetFramePlaybackMode(value ? 1 : 0, 0);
        if (ZFAILED(hr))
            qWarning().noquote() << m_channelID << " Failed to setKeyFrameOnly, hr = "
                                 << QStringLiteral("0x%1").arg(uint(hr), 8, 16, QLatin1Char('0'));
    }
    setIsDroppingFrame(m_isKeyFrameOnly);
}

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
    if (m_enableHwAccel && m_hwAccelSupported)
        return;
    qDebug() << "Cpu overload, Clear queue" << m_channelID << this;
    m_engine->Flush();
}

void ZoltPlayerWenCodec::setEnableHwAccel(bool on)
{
    if (on == m_enableHwAccel)
        return;
    if (on && ZoltChannelController::instance()->refuseHwAccel(this))
        return;
    m_enableHwAccel = on;
    // No hardware decoder is offered on this platform (acceleration id 0),
    // so the engine's 1004 stays 0 and no grant is held; a player that turns
    // it off gives back a grant it may have been counted for.
    if (!on)
        ZoltChannelController::instance()->removeHwAccelUser(this);
    emit enableHwAccelChanged();
}

void ZoltPlayerWenCodec::setDirection(Direction direction)
{
    if (!m_engine || ZFAILED(m_engine->SetDirection(uint32_t(direction), 0)))
        return;
    ZoltPlayer::setDirection(direction);
}

void ZoltPlayerWenCodec::applySyncSpeed(double speed)
{
    if (!m_engine)
        return;
    // Every member runs on the group clock, anchored at the group's time.
    ZoltSyncController* group = m_isSync ? syncController() : nullptr;
    int64_t reference = 0;
    if (group)
        reference = (getTimestamp() - group->syncTimeStamp()) * group->ticksPerMillisecond() + group->clockTime();
    const ZRESULT hr = m_engine->SetRate(float(speed), reference);
    if (ZFAILED(hr))
        qWarning().noquote() << m_channelID << "set rate" << speed << "failed"
                             << QStringLiteral("0x%1").arg(uint(hr), 8, 16, QLatin1Char('0'));
    emit speedChanged();
}
