#pragma once
// Per-model mappings of a game controller's readings to PTZ commands, preset
// calls and active-tile changes. A direction is started when the stick enters
// it and stopped when it leaves, so a held stick gives one start and one stop.

#include "input/joystickinput.h"
#include "livegrid/ptz/zoltptzcontroler.h"

#include <QObject>

#include <bitset>
#include <chrono>
#include <cstdint>
#include <functional>

using DIJOYSTATE = orv::platform::JoystickState;

class DirectInputVendorInterface {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit DirectInputVendorInterface(QObject* joystick);
    virtual ~DirectInputVendorInterface() = default;
    // Stops the active direction.
    virtual void forceStop() = 0;
    // Handles one reading.
    virtual void processState(DIJOYSTATE state) = 0;

    int32_t deadZone() const { return m_deadZone; }
    int32_t activeDirection() const { return m_activeDirection; }
    // Tests drive the channel-change interval with their own clock.
    void setClock(Clock clock);

protected:
    int32_t m_deadZone = 50;
    int64_t m_channelChangeIntervalMs = 500;
    int64_t m_lastChannelChangeNs = 0;
    QObject* m_joystick = nullptr;
    int32_t m_activeDirection = -1;
    Clock m_now;
};

class QDeafultJoystickDxInput : public QObject, public DirectInputVendorInterface {
    Q_OBJECT
public:
    explicit QDeafultJoystickDxInput(QObject* parent, QObject* joystick = nullptr);

    void forceStop() override;
    void processState(DIJOYSTATE state) override;

signals:
    void sendCmd(ZoltPtzControler::PTZPanelButtonType ptzCmd, bool pressed);
    void sendPresetCmd(int index);
    void sendPlaybackCmd(bool isFastForward);
    void sendPlaybackFrameCmd(bool isNextFrame);
    void sendChangeActiveChannel(bool next);

protected:
    virtual void handleAxes(DIJOYSTATE state);
    virtual void handleButtons(DIJOYSTATE state);
    virtual void changeActiveChannel(bool next);

    // Moves from the active direction to the new one: a stop of the old,
    // then a start of the new.
    void changeDirection(int32_t direction);
    // Preset calls for buttons pressed since the last reading (a held button
    // calls its preset once).
    void emitPresetPresses(const DIJOYSTATE& state);
    // Remembers which buttons are down without calling presets.
    void rememberButtons(const DIJOYSTATE& state);

private:
    std::bitset<32> m_buttonsDown;
};

class AxisT8311DxInput : public QDeafultJoystickDxInput {
    Q_OBJECT
public:
    explicit AxisT8311DxInput(QObject* parent, QObject* joystick = nullptr);

protected:
    void handleButtons(DIJOYSTATE state) override;
};

class ChProductsIPController : public QDeafultJoystickDxInput {
    Q_OBJECT
public:
    explicit ChProductsIPController(QObject* parent, QObject* joystick = nullptr);

protected:
    void handleButtons(DIJOYSTATE state) override;
};

class HikvisionDs1005kiDxInput : public QDeafultJoystickDxInput {
    Q_OBJECT
public:
    explicit HikvisionDs1005kiDxInput(QObject* parent, QObject* joystick = nullptr);

    void processState(DIJOYSTATE state) override;
};
