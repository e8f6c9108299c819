#pragma once
// The single source of hardware-control commands for QML: a game controller
// (joystick or PTZ keyboard) or the Axis control-board devices, behind one set
// of signals. GlobalData owns the one manager and releases its devices before
// deleting it.

#include "usbinput/ijoystick.h"
#include "videoplayer/pooltask.h"

#include <QObject>

#include <memory>

class ZoltWinJoystick;
namespace orv::platform {
class RemovableVolumes;
}

// The handle GlobalData keeps on the devices: released before the manager is
// deleted. init() sets the devices up again after a release.
class JoystickBackend {
public:
    virtual ~JoystickBackend() = default;
    // False (and "Axis manager is already initialized." logged) when the
    // devices are already set up.
    virtual bool init() = 0;
    virtual void uninit() = 0;
    virtual bool isInitialized() const = 0;
};

class JoystickImpl : public QObject, public JoystickBackend {
    Q_OBJECT
public:
    // Builds the joystick object (its game-controller set-up runs at once)
    // and starts the Axis set-up on the global thread pool. Tests pass their
    // own joystick object.
    explicit JoystickImpl(QObject* parent, ZoltWinJoystick* joystick = nullptr);
    ~JoystickImpl() override;

    ZoltWinJoystick* joystick() const { return m_joystick; }
    // Waits for the pool's set-up (tests).
    void waitForInit();

    bool init() override;
    void uninit() override;
    bool isInitialized() const override { return m_initialized; }

signals:
    void sendCmd(ZoltPtzControler::PTZPanelButtonType ptzCmd, bool pressed);
    void sendPresetCmd(int index);
    void sendPlaybackCmd(bool isFastForward);
    void sendPlaybackFrameCmd(bool isNextFrame);
    void sendChangeActiveChannel(bool next);
    void usbDiskChanged();

private:
    void startInit();
    void releaseDevices();

    ZoltWinJoystick* m_joystick = nullptr;
    videoplayer::PoolTask m_init;
    bool m_initialized = false;
};

class ZoltUsbManager : public QObject {
    Q_OBJECT
public:
    explicit ZoltUsbManager(QObject* parent = nullptr);
    // Tests hand in a joystick implementation built on their own layers.
    ZoltUsbManager(QObject* parent, JoystickImpl* impl);
    ~ZoltUsbManager() override;

    // The devices' handle; never null.
    JoystickBackend* backend() const { return m_impl; }
    JoystickImpl* joystickImpl() const { return m_impl; }

    // Mounted USB storage: the mount points, in mount-table order; a change
    // of the list is told as usbDiskChanged.
    Q_INVOKABLE QStringList usbMountList();
    // Whether a folder exists (an export target on a USB disk).
    Q_INVOKABLE bool folderExists(const QString& path) const;
    // Unmounts the USB volume mounted at `mountPoint` (only one of
    // usbMountList); the answer is unmountFinished.
    Q_INVOKABLE void unmountUsb(const QString& mountPoint);
    // Tests hand in a list over their own mount table and bus.
    void setVolumes(orv::platform::RemovableVolumes* volumes);

signals:
    void sendCmd(ZoltPtzControler::PTZPanelButtonType ptzCmd, bool pressed);
    void sendPresetCmd(int index);
    void sendPlaybackCmd(bool isFastForward);
    void sendPlaybackFrameCmd(bool isNextFrame);
    void sendChangeActiveChannel(bool next);
    void usbDiskChanged();
    void unmountFinished(QString mountPoint, bool ok, QString message);

private:
    void relay();
    orv::platform::RemovableVolumes* volumes();

    JoystickImpl* m_impl = nullptr;
    orv::platform::RemovableVolumes* m_volumes = nullptr;
};
