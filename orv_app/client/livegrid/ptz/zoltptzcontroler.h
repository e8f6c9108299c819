#pragma once

// ZoltPtzControler (QML `ZoltPtzControler` of com.zolt.ptz 1.0): turns the
// press and release of PTZ buttons into pan-tilt-zoom commands for one camera
// channel, and publishes which controls the channel has.
//
// Server mode (brand NotSupport, GrandEye, Dynacolor): commands are queued and
// sent by a worker thread of its own ("PTZ", ZoltPtzThreadObject) through the
// data service, whose calls block for up to 6000 ms. Redundant starts merge;
// a held button on a camera that only steps is repeated every 500 ms; a
// continuous move not released within 30 s is stopped.
// Fisheye mode (ImmerVision, VIVOTEK, ZDewarp): no server call and no thread;
// each command is re-emitted as fisheyePtzCommand, repeated every 100 ms
// while held, for the tile's dewarper.
//
// GUI thread only, except that the worker runs on its own thread.

#include "livegrid/ptz/ptzcommandqueue.h"
#include "livegrid/ptz/ptztimings.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRecursiveMutex>
#include <QString>
#include <QThread>
#include <QTimer>

#include <memory>

class QArdunChannel;
class ZoltDataService;
class ZoltPtzThreadObject;

class ZoltPtzControler : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString chID READ chID WRITE setChID NOTIFY chIDChanged)
    Q_PROPERTY(bool pan READ pan WRITE setPan NOTIFY panChanged)
    Q_PROPERTY(bool tilt READ tilt WRITE setTilt NOTIFY tiltChanged)
    Q_PROPERTY(bool zoom READ zoom WRITE setZoom NOTIFY zoomChanged)
    Q_PROPERTY(bool focus READ focus WRITE setFocus NOTIFY focusChanged)
    Q_PROPERTY(bool autoFocus READ autoFocus WRITE setAutoFocus NOTIFY autoFocusChanged)
    Q_PROPERTY(bool homePos READ homePos WRITE setHomePos NOTIFY homePosChanged)
    Q_PROPERTY(bool isContinuousPTZ READ isContinuousPTZ NOTIFY isContinuousPTZChanged)
    Q_PROPERTY(bool isContinuousXPTZ READ isContinuousXPTZ NOTIFY isContinuousXPTZChanged)
    Q_PROPERTY(FishEyeBrandType fishEyeBrandType READ fishEyeBrandType WRITE setFishEyeBrandType NOTIFY
                   fisheyeBrandTypeChanged)
    Q_PROPERTY(FishEyeViewType fishEyeViewType READ fishEyeViewType WRITE setFishEyeViewType NOTIFY
                   fisheyeViewTypeChanged)
    Q_PROPERTY(FishEyeMountType fishEyeMontType READ fishEyeMontType WRITE setFishEyeMontType NOTIFY
                   fisheyeMountTypeChanged)
public:
    // The values are the command codes the data service receives.
    enum PTZPanelButtonType {
        PTZUpBtn = 0,
        PTZDownBtn = 1,
        PTZLeftBtn = 2,
        PTZRightBtn = 3,
        PTZUpLeftBtn = 4,
        PTZUpRightBtn = 5,
        PTZDownLeftBtn = 6,
        PTZDownRightBtn = 7,
        PTZZoomInBtn = 8,
        PTZZoomOutBtn = 9,
        PTZFocusNearBtn = 11,
        PTZFocusFarBtn = 10,
        PTZFocusHomeBtn = 12,
        PTZAutoFocusBtn = 13,
        PTZCloseBtn = -1
    };
    Q_ENUM(PTZPanelButtonType)
    enum FishEyeBrandType { NotSupport = 0, ImmerVision = 1, VIVOTEK = 2, ZDewarp = 3, GrandEye = 4, Dynacolor = 5 };
    Q_ENUM(FishEyeBrandType)
    enum FishEyeViewType {
        NONE = 0,
        VCAM = 1,
        QUADVCAM = 2,
        FISHEYE_OEIGINAL = 4,
        DUAL_PANORAMA = 8,
        FULL_PANORAMA_WIDE = 16,
        FULL_PANORAMA_NARROW = 32
    };
    Q_ENUM(FishEyeViewType)
    enum FishEyeMountType { NONE_MOUNT = 0, WALL = 1, CEILING = 2, TABLE = 4 };
    Q_ENUM(FishEyeMountType)

    explicit ZoltPtzControler(QObject* parent = nullptr);
    ~ZoltPtzControler() override;

    // Log name of a command value; "Unknown" outside 0..13.
    static QString ptzCommandName(int command);

    // Times of controllers made from now on (QML creates them); the default
    // is PtzTimings{}. setTimings changes this controller's.
    static void setDefaultTimings(const PtzTimings& timings);
    static PtzTimings defaultTimings();
    void setTimings(const PtzTimings& timings) { m_timings = timings; }

    Q_INVOKABLE void doPTZCommand(PTZPanelButtonType ptzCmd, bool bPressed);

    QString chID() const { return m_chID; }
    void setChID(const QString& id);
    int capabilityBits() const { return m_capabilityBits; }
    bool pan() const { return m_pan; }
    bool tilt() const { return m_tilt; }
    bool zoom() const { return m_zoom; }
    bool focus() const { return m_focus; }
    bool autoFocus() const { return m_autoFocus; }
    bool homePos() const { return m_homePos; }
    void setPan(bool v);
    void setTilt(bool v);
    void setZoom(bool v);
    void setFocus(bool v);
    void setAutoFocus(bool v);
    void setHomePos(bool v);
    bool isContinuousPTZ() const { return m_isContinuousPTZ; }
    bool isContinuousXPTZ() const { return m_isContinuousXPTZ; }
    FishEyeBrandType fishEyeBrandType() const { return FishEyeBrandType(m_fishEyeBrandType); }
    FishEyeViewType fishEyeViewType() const { return FishEyeViewType(m_fishEyeViewType); }
    FishEyeMountType fishEyeMontType() const { return FishEyeMountType(m_fishEyeMontType); }
    void setFishEyeBrandType(FishEyeBrandType v);
    void setFishEyeViewType(FishEyeViewType v);
    void setFishEyeMontType(FishEyeMountType v);

    // For tests: whether a worker thread exists, and the commands waiting.
    bool hasWorker() const;
    int pendingCommands() const { return m_queue->size(); }
    bool isFakeTimerActive() const { return m_fakeTimer.isActive(); }
    bool isSafetyTimerActive() const { return m_safetyTimer.isActive(); }

signals:
    void chIDChanged();
    void panChanged();
    void tiltChanged();
    void zoomChanged();
    void focusChanged();
    void autoFocusChanged();
    void homePosChanged();
    void isContinuousPTZChanged();
    void isContinuousXPTZChanged();
    void fisheyeBrandTypeChanged();
    void fisheyeViewTypeChanged();
    void fisheyeMountTypeChanged();
    void fisheyePtzCommand(int type, bool pressed);
    void ptzCapabilityChanged();

public slots:
    void resetBtnStatus();
    // The end of the worker of generation `generation`.
    void onReleaseThread(quint64 generation);
    void OnFakeContinuousTimer();
    void OnSafetyTimeout();

private:
    bool isFisheyeMode() const;
    void updateFakeContinuousTimer(int cmd, bool pressed, int period);
    void enqueueCommand(int type, bool pressed);
    void forceStopMovement();
    void ensureWorkerThread();
    void releaseWorkerThread();
    void recomputeFlags();
    void resetFisheyeCapabilities();
    void resetChannelCapabilities();
    void setFlag(bool& flag, bool value, void (ZoltPtzControler::*notify)());
    void setFisheyeField(int& field, int value, void (ZoltPtzControler::*notify)());

    QString m_chID;
    int m_capabilityBits = 0;
    bool m_isContinuousPTZ = false;
    bool m_isContinuousXPTZ = false;
    bool m_pan = false;
    bool m_tilt = false;
    bool m_zoom = false;
    bool m_focus = false;
    bool m_autoFocus = false;
    bool m_homePos = false;
    std::shared_ptr<PtzCommandQueue> m_queue; // shared with the current worker
    QRecursiveMutex m_commandMutex;           // serialises doPTZCommand (a signal may re-enter it)
    QTimer m_fakeTimer;
    QTimer m_safetyTimer;
    QPointer<QThread> m_thread;
    // Counts the workers made: a late end report names its worker by number,
    // not by address (a new worker may sit where a deleted one was).
    quint64 m_workerGeneration = 0;
    QPointer<ZoltPtzThreadObject> m_worker;
    int m_heldCommand = 0;
    int m_continuousStart = -1; // the direction of the last continuous start queued
    ZoltDataService* m_dataService = nullptr;
    QPointer<QArdunChannel> m_channel; // the channel whose ptzInfoChanged is connected
    QMetaObject::Connection m_channelConnection;
    int m_fishEyeBrandType = 0;
    int m_fishEyeViewType = 0;
    int m_fishEyeMontType = 0;
    PtzTimings m_timings;
};
