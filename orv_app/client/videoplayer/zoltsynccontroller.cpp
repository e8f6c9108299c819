/*
 * Keeps a set of players in step by passing each named command, accepted timestamp and common
 * speed on to all registered players. Joining and leaving take the write lock, while every walk
 * over the set holds the read lock, so no player drops out halfway. Player calls and signals
 * therefore run with that lock held, and a player must not register or unregister from inside one.
 * For frame timing, a caller asks for the earliest scheduled time and then releases the players
 * due at exactly that time.
 */
#include "videoplayer/zoltsynccontroller.h"

#include "appstate/globaldata.h"
#include "videoplayer/zoltplayer.h"

#include <zplayer/mediaservice.h>
#include <zplayer/referenceclock.h>
#include <zplayer/zplayer_ids.h>

#include <QDebug>
#include <QHash>

#include <chrono>
#include <cmath>
#include <limits>

namespace {
// Marks a player that has no frame scheduled. Being the largest value, it also serves as the start
// of the minimum searches below.
constexpr qint64 kNotWaiting = std::numeric_limits<qint64>::max();
}

ZoltSyncController::ZoltSyncController(QObject* parent) : QObject(parent)
{
    if (zplayer::IQMediaService* service = GlobalData::instance()->mediaService()) {
        void* out = nullptr;
        if (ZSUCCEEDED(service->CreateInstance(&zplayer::CLSID_ReferenceClock, &zplayer::IID_IQReferenceClock, &out)))
            m_referenceClock = static_cast<zplayer::IQReferenceClock*>(out);
    }
    if (m_referenceClock) {
        // The resolution is a fraction of a second: 1/1000000000 gives 1000000 ticks per
        // millisecond. A zero numerator would divide by zero, and a clock coarser than a
        // millisecond would give 0, so both keep the preset value.
        uint64_t numerator = 0;
        uint64_t denominator = 0;
        if (ZSUCCEEDED(m_referenceClock->GetResolution(&numerator, &denominator)) && numerator != 0 &&
            denominator / numerator / 1000 > 0)
            m_ticksPerMillisecond = qint64(denominator / numerator / 1000);
    }
}

ZoltSyncController::~ZoltSyncController()
{
    if (m_referenceClock)
        m_referenceClock->Release();
}

qint64 ZoltSyncController::clockTime() const
{
    if (m_referenceClock)
        return m_referenceClock->GetTime();
    // Without an engine clock the time is steady, in nanoseconds, and unaffected by changes to the
    // system time.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ZoltSyncController::SyncAction ZoltSyncController::actionOf(const QString& name)
{
    static const QHash<QString, SyncAction> table = {
        {QStringLiteral("live"), Live},           {QStringLiteral("play"), Play},
        {QStringLiteral("pause"), Pause},         {QStringLiteral("seek"), Seek},
        {QStringLiteral("prevFrame"), PrevFrame}, {QStringLiteral("nextFrame"), NextFrame},
        {QStringLiteral("setSpeed"), SetSpeed},   {QStringLiteral("direction"), Direction},
        {QStringLiteral("keyFrame"), KeyFrame}};
    return table.value(name, Unknown);
}

void ZoltSyncController::registerPlayer(ZoltPlayer* player)
{
    QWriteLocker lock(&m_lock);
    m_players.insert(player);
}

void ZoltSyncController::unregisterPlayer(ZoltPlayer* player)
{
    QWriteLocker lock(&m_lock);
    m_players.remove(player);
    // Back to 0 once the group is empty, or a new group playing forward from an earlier position
    // would have its timestamps refused.
    if (m_players.isEmpty())
        m_syncTimeStamp = 0;
}

QSet<ZoltPlayer*> ZoltSyncController::players() const
{
    QReadLocker lock(&m_lock);
    // Hands out a copy, so the caller can walk it without the lock; it does not keep the players
    // alive.
    return m_players;
}

void ZoltSyncController::setSyncTimeStamp(qint64 ts, bool reset)
{
    const qint64 current = m_syncTimeStamp.load();
    // Time moves only in the playing direction: at 5000, forward play refuses 4000 and 5000 and
    // takes 5040, while reverse takes 4960. A reset takes any value.
    const bool accepted = reset || (!m_reverse.load() && ts > current) || (m_reverse.load() && ts < current);
    if (!accepted)
        return;
    QReadLocker lock(&m_lock);
    m_syncTimeStamp = ts;
    for (ZoltPlayer* player : std::as_const(m_players))
        emit player->syncTimeChanged();
}

bool ZoltSyncController::onSyncAction(const QString& func, double param)
{
    QReadLocker lock(&m_lock);
    const SyncAction action = actionOf(func);
    // Rejected before any state or player is touched.
    if (action == Unknown) {
        qWarning() << "Unknown func type" << func;
        return false;
    }
    const int flag = int(param); // truncated toward zero
    // The direction is set before the players are called, so timestamps they report meanwhile are
    // already judged by it.
    switch (action) {
    case Seek: m_seeking = true; break;
    case PrevFrame: m_reverse = true; break;
    case NextFrame: m_reverse = false; break;
    case Direction: m_reverse = flag != 0; break;
    default: break;
    }
    bool taken = true;
    for (ZoltPlayer* player : std::as_const(m_players)) {
        switch (action) {
        case Live: player->live(); break;
        // The call stands left of && so that one player's refusal does not keep the rest from
        // being called. The result is true only if all accepted, and also for an empty group.
        case Play: taken = player->play() && taken; break;
        case Pause: taken = player->pause() && taken; break;
        case Seek: taken = player->seek(qlonglong(std::trunc(param))) && taken; break;
        case PrevFrame: taken = player->prevFrame() && taken; break;
        case NextFrame: taken = player->nextFrame() && taken; break;
        case SetSpeed: taken = player->setTargetSpeed(param) && taken; break;
        case Direction: player->setDirection(flag != 0 ? ZoltPlayer::PD_BACKWARD : ZoltPlayer::PD_FORWARD); break;
        case KeyFrame: player->setIsKeyFrameOnly(flag != 0); break;
        default: break;
        }
    }
    if (action == Seek)
        m_seeking = false;
    return taken;
}

void ZoltSyncController::seekToSlowestPlayer()
{
    QReadLocker lock(&m_lock);
    // The smallest position wins: players at 3000 and 5000 are both sent to 3000.
    qint64 slowest = kNotWaiting;
    for (ZoltPlayer* player : std::as_const(m_players))
        slowest = std::min<qint64>(slowest, player->getTimestamp());
    qDebug() << "seekToSlowestPlayer" << slowest;
    for (ZoltPlayer* player : std::as_const(m_players))
        player->seek(slowest);
}

qint64 ZoltSyncController::earliestScheduledFrameTime()
{
    QReadLocker lock(&m_lock);
    qint64 result = kNotWaiting;
    for (ZoltPlayer* player : std::as_const(m_players)) {
        const qint64 t = player->scheduledFrameTime();
        // One player without a scheduled frame holds back the whole group, so the search ends
        // here.
        if (t == kNotWaiting)
            return kNotWaiting;
        // A time of 0 is passed over without blocking the others: 40, 0 and 70 give 40.
        if (t != 0 && t < result)
            result = t;
    }
    return result;
}

void ZoltSyncController::releaseScheduledPlayers(qint64 t)
{
    QReadLocker lock(&m_lock);
    // Matches exactly, so t should be the value earliestScheduledFrameTime returned. With 40, 40
    // and 70, both players at 40 are released and the group then waits until they schedule again.
    for (ZoltPlayer* player : std::as_const(m_players))
        if (player->scheduledFrameTime() == t)
            player->setScheduledFrameTime(kNotWaiting);
}

void ZoltSyncController::playWhenAllReady()
{
    QReadLocker lock(&m_lock);
    // A player in the error state does not count, or its buffering would hold up the others for
    // good.
    for (ZoltPlayer* player : std::as_const(m_players))
        if (player->isBuffering() && player->connectState() != ZoltPlayer::Error)
            return;
    qDebug() << "all sync player ready to play";
    for (ZoltPlayer* player : std::as_const(m_players))
        player->play();
}

void ZoltSyncController::updateSyncSpeed()
{
    QReadLocker lock(&m_lock);
    double lowest = 999.0;
    for (ZoltPlayer* player : std::as_const(m_players)) {
        // The group runs at the pace of its slowest member: ideals of 2.0 and 1.5 give 1.5. From a
        // current 1.0, a lowest of 0.95 changes nothing, while 0.9 is applied to all.
        const double ideal = player->getIdealSpeed();
        if (ideal < lowest)
            lowest = ideal;
    }
    // Speeds move in tenths; a step of one tenth still counts when its
    // binary difference falls just short of 0.1.
    if (std::abs(lowest - m_syncSpeed) < 0.1 - 1e-9)
        return;
    m_syncSpeed = lowest;
    qDebug() << "set sync speed to" << lowest;
    for (ZoltPlayer* player : std::as_const(m_players))
        player->applySyncSpeed(lowest);
}
