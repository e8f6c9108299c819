#pragma once

// The decoder load balancer: one process-wide ZoltChannelController keeps an
// entry per live player with a weight (codec weight x width x height) and a
// small state machine, steps one channel down per CPU-overload signal (key
// frames only, queue flushed, decoding suppressed) and back up per low-load
// signal, and counts the players that decode in hardware.
//
// Threads: the channel slots and the state transitions run on the GUI thread
// (GlobalData's usage signals arrive there queued). The hardware-user list and
// the traffic window are reached from decoder threads too, each under its own
// recursive mutex.

#include <QList>
#include <QMap>
#include <QObject>
#include <QHash>
#include <QMutex>
#include <QSize>
#include <QString>

#include <memory>
#include <mutex>

class ZoltChannelContext;
class ZoltPlayerWenCodec;

class ZoltChannelState : public QObject {
    Q_OBJECT
public:
    enum State {
        STATE_NORMAL = 0,
        STATE_SWITCHSTREAM = 1,
        STATE_ONLYDECODEKEYFRAME = 2,
        STATE_FLUSH = 3,
        STATE_SLEEP = 4,
    };
    Q_ENUM(State)

    using QObject::QObject;
    virtual void stepDown(ZoltChannelContext* context, QObject* player) = 0;
    virtual void stepUp(ZoltChannelContext* context, QObject* player) = 0;

    State state = STATE_NORMAL;

protected:
    // Makes `target` the context's current state with its value, before the
    // player is acted on.
    static void enter(ZoltChannelContext* context, ZoltChannelState* target, State value);
};

class ZoltChannelNormalState : public ZoltChannelState {
    Q_OBJECT
public:
    using ZoltChannelState::ZoltChannelState;
    void stepDown(ZoltChannelContext* context, QObject* player) override;
    void stepUp(ZoltChannelContext*, QObject*) override {}
};

class ZoltChannelSwitchStreamState : public ZoltChannelState {
    Q_OBJECT
public:
    using ZoltChannelState::ZoltChannelState;
    void stepDown(ZoltChannelContext* context, QObject* player) override;
    void stepUp(ZoltChannelContext* context, QObject* player) override;
};

class ZoltChannelOnlyDecodeKeyFrameState : public ZoltChannelState {
    Q_OBJECT
public:
    using ZoltChannelState::ZoltChannelState;
    void stepDown(ZoltChannelContext* context, QObject* player) override;
    void stepUp(ZoltChannelContext* context, QObject* player) override;
};

class ZoltChannelFlushState : public ZoltChannelState {
    Q_OBJECT
public:
    using ZoltChannelState::ZoltChannelState;
    void stepDown(ZoltChannelContext* context, QObject* player) override;
    void stepUp(ZoltChannelContext* context, QObject* player) override;
};

class ZoltChannelSleepState : public ZoltChannelState {
    Q_OBJECT
public:
    using ZoltChannelState::ZoltChannelState;
    void stepDown(ZoltChannelContext*, QObject*) override {}
    void stepUp(ZoltChannelContext* context, QObject* player) override;
};

class ZoltChannelContext : public QObject {
    Q_OBJECT
public:
    ZoltChannelContext();

    ZoltChannelState* currentState = nullptr;
    // Children of the context, made in this order.
    ZoltChannelState* normalState = nullptr;
    ZoltChannelState* switchStreamState = nullptr;
    ZoltChannelState* onlyDecodeKeyFrameState = nullptr;
    ZoltChannelState* flushState = nullptr;
    ZoltChannelState* sleepState = nullptr;

    ZoltChannelState::State level() const { return currentState->state; }
};

class ZoltChannelController : public QObject {
    Q_OBJECT
public:
    static ZoltChannelController* instance();

    struct ChannelInfo {
        // 64-bit products: a 100-weight codec passes 32 bits above ~21 Mpixel.
        qint64 weight = 0;
        qint64 remainingWeight = 0;
        std::shared_ptr<ZoltChannelContext> context;
    };

    // Any thread. True when the player must not start hardware decoding.
    bool refuseHwAccel(ZoltPlayerWenCodec* player);
    void addHwAccelUser(ZoltPlayerWenCodec* player);
    void removeHwAccelUser(ZoltPlayerWenCodec* player);

    // What tests and the QML faces read.
    int level() const { return m_level; }
    qint64 unitWeight() const { return m_unitWeight; }
    const QMap<QObject*, ChannelInfo>& channels() const { return m_channels; }
    ZoltChannelState::State channelState(QObject* player) const;
    QList<QObject*> warehouse() const { return m_warehouse; }
    QList<QObject*> degraded() const { return m_degraded; }
    QList<QObject*> resumed() const { return m_resumed; }
    int codecWeight(const QString& codec) const { return m_codecWeights.value(codec); }
    bool hasCodecWeight(const QString& codec) const { return m_codecWeights.contains(codec); }
    int hwAccelUserCount() const;
    qint64 trafficCapacity() const { return m_trafficCapacity; }

public slots:
    void addChannel(QObject* zplayer, const QSize& resolution, const QString& subtype);
    // The player leaves the balancer; whatever its state restricted (key
    // frames only, suppressed decoding) is lifted on the way out.
    void removeChannel(QObject* zplayer);
    void removeAllChannel();
    void channelBalancing();
    void channelResume();
    void onGpuOverload();

private:
    ZoltChannelController();
    void prepareLevel();
    void stepDownNext();

    QMap<QObject*, ChannelInfo> m_channels;
    int m_level = ZoltChannelState::STATE_NORMAL;
    QList<QObject*> m_degraded;
    QList<QObject*> m_resumed;
    QList<QObject*> m_warehouse;
    qint64 m_unitWeight = 0;
    QHash<QString, int> m_codecWeights;
    QList<ZoltPlayerWenCodec*> m_hwAccelUsers; // guarded by m_hwAccelLock
    mutable std::recursive_mutex m_hwAccelLock;
    // Decode traffic window and live-start stagger, used by the players.
    qint64 m_trafficWindowStart = 0; // guarded by m_trafficLock
    qint32 m_trafficPixels = 0;      // guarded by m_trafficLock
    qint64 m_trafficCapacity = 0;
    std::recursive_mutex m_trafficLock;
    qint64 m_startStaggerTime = 0;
    qint32 m_startStaggerCount = 0;
};
