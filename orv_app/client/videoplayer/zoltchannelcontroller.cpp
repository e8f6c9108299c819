/*
 * Moves video players to cheaper decoding and back, at most one channel per load signal. On
 * overload, channelBalancing fills m_warehouse through prepareLevel, and stepDownNext moves one
 * player and records it in m_degraded. On low load, channelResume undoes the newest record and
 * files the player in m_resumed, which stepDownNext draws from first. GPU overload takes hardware
 * decoding from one player, and joins the same balancing once no hardware user is left.
 */
#include "videoplayer/zoltchannelcontroller.h"

#include "videoplayer/zoltplayerwencodec.h"

#include "appstate/globaldata.h"
#include "settings/zoltsetting.h"

#include <QDebug>
#include <QMetaEnum>

namespace {

QString stateName(ZoltChannelState::State state)
{
    return QString::fromLatin1(QMetaEnum::fromType<ZoltChannelState::State>().valueToKey(state));
}

// Null for a null object or another type; the steps enter the new state before testing this, so
// the level moves even when no player call is made.
ZoltPlayerWenCodec* enginePlayer(QObject* player)
{
    return qobject_cast<ZoltPlayerWenCodec*>(player);
}

// The user's limit of hardware decoders; a settings build without it allows none.
int maxHwAccelCount()
{
    return ZoltSetting::instance()->property("maxHwAccelCount").toInt();
}

// setProperty on an undeclared name would add a dynamic property, so the name is looked up first.
void setMaxHwAccelReached(bool reached)
{
    ZoltSetting* settings = ZoltSetting::instance();
    if (settings->metaObject()->indexOfProperty("isMaxHwAccelReached") >= 0)
        settings->setProperty("isMaxHwAccelReached", reached);
}

} // namespace

// Each context owns its state objects, so writing the value touches no other channel.
void ZoltChannelState::enter(ZoltChannelContext* context, ZoltChannelState* target, State value)
{
    context->currentState = target;
    target->state = value;
}

void ZoltChannelNormalState::stepDown(ZoltChannelContext* context, QObject* player)
{
    enter(context, context->onlyDecodeKeyFrameState, STATE_ONLYDECODEKEYFRAME);
    if (auto* p = enginePlayer(player))
        p->setIsKeyFrameOnly(true);
}

void ZoltChannelSwitchStreamState::stepDown(ZoltChannelContext* context, QObject* player)
{
    enter(context, context->onlyDecodeKeyFrameState, STATE_ONLYDECODEKEYFRAME);
    if (auto* p = enginePlayer(player))
        p->setIsKeyFrameOnly(true);
}

void ZoltChannelSwitchStreamState::stepUp(ZoltChannelContext* context, QObject*)
{
    enter(context, context->normalState, STATE_NORMAL);
}

// Restrictions add up on the way down: key-frame-only decoding stays on here, and the sleep step
// adds suppression to it.
void ZoltChannelOnlyDecodeKeyFrameState::stepDown(ZoltChannelContext* context, QObject* player)
{
    enter(context, context->flushState, STATE_FLUSH);
    if (auto* p = enginePlayer(player))
        p->doFlush();
}

void ZoltChannelOnlyDecodeKeyFrameState::stepUp(ZoltChannelContext* context, QObject* player)
{
    enter(context, context->normalState, STATE_NORMAL);
    if (auto* p = enginePlayer(player))
        p->setIsKeyFrameOnly(false);
}

void ZoltChannelFlushState::stepDown(ZoltChannelContext* context, QObject* player)
{
    enter(context, context->sleepState, STATE_SLEEP);
    if (auto* p = enginePlayer(player))
        p->enableSuppressDecode(true);
}

// The flush was a single action and key-frame-only decoding is still on, so the player needs no
// call.
void ZoltChannelFlushState::stepUp(ZoltChannelContext* context, QObject*)
{
    enter(context, context->onlyDecodeKeyFrameState, STATE_ONLYDECODEKEYFRAME);
}

void ZoltChannelSleepState::stepUp(ZoltChannelContext* context, QObject* player)
{
    enter(context, context->flushState, STATE_FLUSH);
    if (auto* p = enginePlayer(player))
        p->enableSuppressDecode(false);
}

ZoltChannelContext::ZoltChannelContext()
{
    normalState = new ZoltChannelNormalState(this);
    switchStreamState = new ZoltChannelSwitchStreamState(this);
    onlyDecodeKeyFrameState = new ZoltChannelOnlyDecodeKeyFrameState(this);
    flushState = new ZoltChannelFlushState(this);
    sleepState = new ZoltChannelSleepState(this);
    currentState = normalState;
}

// The first call builds the object and so fixes the thread on which the GlobalData signals
// connected in the constructor are delivered.
ZoltChannelController* ZoltChannelController::instance()
{
    static ZoltChannelController controller;
    return &controller;
}

ZoltChannelController::ZoltChannelController()
{
    m_codecWeights = {{QStringLiteral("H.265"), 100}, {QStringLiteral("H.265+"), 100}, {QStringLiteral("H.264"), 50},
                      {QStringLiteral("H.264+"), 50}, {QStringLiteral("MJPEG"), 10},   {QStringLiteral("MxPEG"), 10},
                      {QStringLiteral("MPEG-4"), 10}, {QStringLiteral("Raw"), 10}};
    GlobalData* global = GlobalData::instance();
    connect(global, &GlobalData::cpuOverload, this, &ZoltChannelController::channelBalancing);
    connect(global, &GlobalData::gpuOverload, this, &ZoltChannelController::onGpuOverload);
    connect(global, &GlobalData::cpuLowloading, this, &ZoltChannelController::channelResume);
    // One 1920 x 1080 picture at 30 frames per second per capacity unit.
    if (global->isDuvra() || global->isDaros())
        m_trafficCapacity = qint64(global->decodeCapacityFactor()) * 62208000;
}

ZoltChannelState::State ZoltChannelController::channelState(QObject* player) const
{
    const auto it = m_channels.constFind(player);
    return it == m_channels.constEnd() ? ZoltChannelState::STATE_NORMAL : it->context->level();
}

void ZoltChannelController::addChannel(QObject* zplayer, const QSize& resolution, const QString& subtype)
{
    if (!m_codecWeights.contains(subtype))
        m_codecWeights.insert(subtype, 0);
    const qint64 weight = qint64(m_codecWeights.value(subtype)) * resolution.height() * resolution.width();
    // A known player gets new weights but keeps its state machine, and so its current level.
    auto it = m_channels.find(zplayer);
    if (it != m_channels.end()) {
        it->weight = weight;
        it->remainingWeight = weight;
    } else {
        ChannelInfo info;
        info.weight = weight;
        info.remainingWeight = weight;
        info.context = std::make_shared<ZoltChannelContext>();
        it = m_channels.insert(zplayer, info);
        QMetaObject::invokeMethod(zplayer, "setIsKeyFrameOnly", Q_ARG(bool, false));
    }
    const qint64 half = it->weight / 2;
    // Keeps the smaller half weight, with 0 read as not set yet. H.265 at 1920 x 1080 weighs
    // 207,360,000 and H.264 weighs 103,680,000, so the two together give a unit of 51,840,000.
    m_unitWeight = m_unitWeight == 0 ? half : std::min(m_unitWeight, half);
    m_level = it->context->level();
}

void ZoltChannelController::removeChannel(QObject* zplayer)
{
    const auto it = m_channels.find(zplayer);
    if (it != m_channels.end()) {
        // Step back up to Normal so the player does not stay on key frames
        // only or with its decoding suppressed once nobody balances it.
        const std::shared_ptr<ZoltChannelContext> context = it->context;
        // The copied pointer keeps the state machine alive past the erase for the steps below.
        m_channels.erase(it);
        while (context->level() != ZoltChannelState::STATE_NORMAL)
            context->currentState->stepUp(context.get(), zplayer);
    }
    // A player can stand in a list several times, and a leftover entry would use up a load signal
    // without effect.
    m_warehouse.removeAll(zplayer);
    m_degraded.removeAll(zplayer);
    m_resumed.removeAll(zplayer);
}

void ZoltChannelController::removeAllChannel()
{
    m_channels.clear();
    m_warehouse.clear();
    m_degraded.clear();
    m_resumed.clear();
}

// With weights 200 and 100 and a unit of 50, both at Normal, the first call queues both and steps
// the heavier down, the second steps the other. Calls three and four do the same for the flush,
// and the fifth starts suppressing decoding.
void ZoltChannelController::channelBalancing()
{
    if (m_channels.isEmpty())
        return;
    if (m_level != ZoltChannelState::STATE_FLUSH && m_warehouse.isEmpty() && m_resumed.isEmpty())
        prepareLevel();
    if (m_level != ZoltChannelState::STATE_FLUSH || !m_warehouse.isEmpty()) {
        stepDownNext();
        return;
    }
    // Everyone is flushed: spread the suppression by weight, heaviest first.
    auto chosen = m_channels.begin();
    for (auto it = m_channels.begin(); it != m_channels.end(); ++it)
        if (it->remainingWeight > chosen->remainingWeight)
            chosen = it;
    qDebug() << "Player" << chosen.key() << "is chosen to flush, weight = " << chosen->remainingWeight;
    // Each pick costs one unit, so heavier channels are picked more often: from 200 and 100 with a
    // unit of 50, the first two picks go to the heavier. Once a pick falls below one unit, every
    // channel is refilled.
    chosen->remainingWeight -= m_unitWeight;
    if (chosen->remainingWeight < m_unitWeight)
        for (ChannelInfo& info : m_channels)
            info.remainingWeight = info.weight;
    const std::shared_ptr<ZoltChannelContext> context = chosen->context;
    QObject* player = chosen.key();
    const ZoltChannelState::State before = context->level();
    context->currentState->stepDown(context.get(), player);
    // A step taken here is undone by the resume signals like any other;
    // unrecorded, channels stayed on key frames only after the load went.
    if (context->level() != before)
        m_degraded.append(player);
}

// Finds the least restricted level and queues its channels in ascending remaining weight, so that
// takeLast() hands out the heaviest first. m_channels must not be empty.
void ZoltChannelController::prepareLevel()
{
    auto lowest = m_channels.begin();
    for (auto it = std::next(m_channels.begin()); it != m_channels.end(); ++it)
        if (it->weight != 0 && it->context->level() < lowest->context->level())
            lowest = it;
    m_level = lowest->context->level();
    if (m_level == ZoltChannelState::STATE_FLUSH)
        return;
    // Channels with equal remaining weight share one key, so the last one inserted enters this
    // round; the others keep their level and can be queued later.
    QMap<qint64, QObject*> byWeight;
    for (auto it = m_channels.begin(); it != m_channels.end(); ++it)
        if (it->context->level() == m_level)
            byWeight.insert(it->remainingWeight, it.key());
    if (byWeight.isEmpty())
        return;
    // The keys are already copied, so this charge leaves the current order alone and counts in
    // later rounds: 200 with a unit of 50 becomes 150.
    ChannelInfo& heaviest = m_channels[byWeight.last()];
    if (heaviest.remainingWeight < m_unitWeight)
        heaviest.remainingWeight = heaviest.weight;
    else
        heaviest.remainingWeight -= m_unitWeight;
    for (auto it = byWeight.cbegin(); it != byWeight.cend(); ++it) {
        m_warehouse.append(it.value());
        qDebug() << "Player" << it.value() << "is in warehouse, weight = " << it.key();
    }
}

void ZoltChannelController::stepDownNext()
{
    QObject* player = nullptr;
    if (!m_resumed.isEmpty())
        player = m_resumed.takeLast();
    else if (!m_warehouse.isEmpty())
        player = m_warehouse.takeLast();
    if (!player)
        return;
    const auto it = m_channels.find(player);
    if (it == m_channels.end())
        return;
    // One record per step: a player taken from Normal to Flush is listed twice and needs two
    // resume signals.
    m_degraded.append(player);
    const std::shared_ptr<ZoltChannelContext> context = it->context;
    qDebug() << "Player" << player << "is chosen to do strategy, "
             << "state before = " << stateName(context->level()) << "weight = " << it->remainingWeight;
    context->currentState->stepDown(context.get(), player);
    GlobalData::instance()->setHasLoadBalance(true);
}

// Undoes steps newest first. If A and then B stepped down, two signals raise B and then A, and the
// next overload at that level takes A again.
void ZoltChannelController::channelResume()
{
    if (!m_degraded.isEmpty()) {
        QObject* player = m_degraded.takeLast();
        m_resumed.append(player);
        const auto it = m_channels.find(player);
        if (it == m_channels.end())
            return;
        const std::shared_ptr<ZoltChannelContext> context = it->context;
        qDebug() << "Player" << player << "is chosen to do resume, "
                 << "state before = " << stateName(context->level());
        context->currentState->stepUp(context.get(), player);
        // After a step from Sleep this is Flush, so with an empty warehouse the next overload
        // picks by weight and not from m_resumed.
        m_level = context->level();
        return;
    }
    if (m_warehouse.isEmpty())
        m_resumed.clear();
    GlobalData::instance()->setHasLoadBalance(false);
}

void ZoltChannelController::onGpuOverload()
{
    QMutexLocker lock(&m_hwAccelLock);
    // The newest user gives up hardware decoding first, one per signal. It is off the list before
    // the call, so a later removeHwAccelUser for it returns early.
    if (!m_hwAccelUsers.isEmpty()) {
        ZoltPlayerWenCodec* player = m_hwAccelUsers.takeLast();
        qDebug() << "gpu over load, dec hw user" << m_hwAccelUsers.size();
        QMetaObject::invokeMethod(player, "setEnableHwAccel", Q_ARG(bool, false));
        return;
    }
    qDebug() << "gpu over load even without hw decode, do channel balancing";
    channelBalancing();
}

// A false answer reserves nothing; the player counts against the limit only after addHwAccelUser.
bool ZoltChannelController::refuseHwAccel(ZoltPlayerWenCodec* player)
{
    QMutexLocker lock(&m_hwAccelLock);
    if (m_hwAccelUsers.contains(player))
        return false;
    GlobalData* global = GlobalData::instance();
    const int limit = global->gpuDedicatedMemoryLimitInMB();
    const int usage = global->gpuDedicatedMemUsageInMB();
    const QString vendor = global->graphicCardVendor();
    const uint32_t freeVram = uint32_t(limit) - uint32_t(usage);
    // A limit of 4096 with 3900 in use leaves 196 and refuses. Equal figures, such as two zeros,
    // skip this test.
    if (limit != usage && !vendor.contains(QLatin1String("Intel")) && freeVram < 300) {
        qDebug() << "too low free vram, " << limit - usage;
        return true;
    }
    if ((global->isDuvra() || global->isDaros()) && vendor.contains(QLatin1String("Intel"))) {
        // The percentage is not divided out, so this is 100 times the free amount and the
        // threshold stands for 307,200. With a memory figure of 16,000,000, 98 percent in use
        // gives 32,000,000 and passes, while 99 percent gives 16,000,000 and refuses.
        const quint64 freeRam = quint64(100 - global->memoryUsagePercent()) * quint64(uint32_t(global->systemMemory()));
        if (freeRam < 30720000ULL) {
            qDebug() << "too low free ram for integrated gpu, " << freeRam / 100;
            return true;
        }
    }
    if (m_hwAccelUsers.size() >= maxHwAccelCount()) {
        qDebug() << "max hwaccel user reached.";
        return true;
    }
    return false;
}

void ZoltChannelController::addHwAccelUser(ZoltPlayerWenCodec* player)
{
    QMutexLocker lock(&m_hwAccelLock);
    if (m_hwAccelUsers.contains(player))
        return;
    m_hwAccelUsers.append(player);
    const int max = maxHwAccelCount();
    qDebug() << "inc hwacceluser" << m_hwAccelUsers.size() << max;
    setMaxHwAccelReached(m_hwAccelUsers.size() >= max);
}

void ZoltChannelController::removeHwAccelUser(ZoltPlayerWenCodec* player)
{
    QMutexLocker lock(&m_hwAccelLock);
    // A player that is not listed leaves the setting untouched.
    if (!m_hwAccelUsers.removeOne(player))
        return;
    const int max = maxHwAccelCount();
    qDebug() << "dec hwacceluser" << m_hwAccelUsers.size() << max;
    setMaxHwAccelReached(m_hwAccelUsers.size() >= max);
}

int ZoltChannelController::hwAccelUserCount() const
{
    QMutexLocker lock(&m_hwAccelLock);
    return int(m_hwAccelUsers.size());
}
