#pragma once

// ZoltSyncController: keeps the synchronised tiles of one grid in step. The
// tiles' transport commands arrive as named actions ("play", "seek", ...)
// and reach every registered player; the controller keeps the group's time
// (the sync time stamp), its common speed, releases a group waiting for
// buffering when every member is ready, and finds the time at which a group
// waiting for frames continues. Players anchor their engine clocks on the
// group time through the engine's reference clock.
//
// Threads: lives on the GUI thread. The scheduled-frame look-ups and a reset
// of the time stamp may come from engine event threads; the player set is
// read under the (recursive) read lock and changed under the write lock; the
// time stamp, direction and seeking flags are atomics.

#include <QObject>
#include <QReadWriteLock>
#include <QSet>
#include <QString>

#include <atomic>
#include <cstdint>

namespace zplayer {
struct IQReferenceClock;
}
class ZoltPlayer;

class ZoltSyncController : public QObject {
    Q_OBJECT
public:
    enum SyncAction { Live = 0, Play, Pause, Seek, PrevFrame, NextFrame, SetSpeed, Direction, KeyFrame, Unknown };
    Q_ENUM(SyncAction)

    explicit ZoltSyncController(QObject* parent = nullptr);
    ~ZoltSyncController() override;

    void registerPlayer(ZoltPlayer* player);
    void unregisterPlayer(ZoltPlayer* player);
    // The earliest time every player waits for a frame at; INT64_MAX while
    // any player still plays freely.
    qint64 earliestScheduledFrameTime();
    void releaseScheduledPlayers(qint64 t);
    void playWhenAllReady();
    void updateSyncSpeed();

    // What the players read.
    QSet<ZoltPlayer*> players() const;
    bool isSeeking() const { return m_seeking.load(); }
    bool isReverse() const { return m_reverse.load(); }
    qint64 syncTimeStamp() const { return m_syncTimeStamp.load(); }
    qint64 ticksPerMillisecond() const { return m_ticksPerMillisecond; }
    double syncSpeed() const { return m_syncSpeed; }
    // The group clock's time in ticks (the engine's reference clock; the
    // steady clock in nanoseconds when no engine is loaded).
    qint64 clockTime() const;
    zplayer::IQReferenceClock* referenceClock() const { return m_referenceClock; }

    static SyncAction actionOf(const QString& name);

public slots:
    void setSyncTimeStamp(qint64 ts, bool reset = false);
    // Applies `func` to every player of the group; true when each took it (a
    // command without an answer, such as live, counts as taken), false for an
    // unknown function.
    bool onSyncAction(const QString& func, double param);
    void seekToSlowestPlayer();

private:
    zplayer::IQReferenceClock* m_referenceClock = nullptr;
    QSet<ZoltPlayer*> m_players;
    mutable QReadWriteLock m_lock{QReadWriteLock::Recursive};
    std::atomic<bool> m_reverse{false};
    std::atomic<bool> m_seeking{false};
    std::atomic<qint64> m_syncTimeStamp{0};
    qint64 m_ticksPerMillisecond = 1000000;
    double m_syncSpeed = 999.0;
};
