#pragma once
// The joystick object's interface: the six hardware-control signals the USB
// manager relays to QML, and the device set-up and release it calls.

#include "livegrid/ptz/zoltptzcontroler.h"

#include <QObject>

class IJoystick : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void initDevices() = 0;
    virtual void releaseDevices() = 0;

signals:
    void sendCmd(ZoltPtzControler::PTZPanelButtonType ptzCmd, bool pressed);
    void sendPresetCmd(int index);
    void sendPlaybackCmd(bool isFastForward);
    void sendPlaybackFrameCmd(bool isNextFrame);
    void sendChangeActiveChannel(bool next);
    void usbDiskChanged();
};
