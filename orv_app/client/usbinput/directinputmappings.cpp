/*
 * Turns polled joystick states into camera commands. Each state yields button events and at most
 * one direction; changeDirection() compares that direction with m_activeDirection, where -1 means
 * none, and emits stop and start signals only on a change. The derived classes set their own dead
 * zone and either reserve two buttons for channel switching or replace the whole state handling.
 * Button and direction memory carries over between calls, so states must arrive in the order they
 * were read.
 */
#include "usbinput/directinputmappings.h"

#include <QDebug>
#include <QMetaEnum>

namespace {
int64_t toNs(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// A channel switch with a pair of buttons: the "next" button wins when both are down.
bool switchButtons(const DIJOYSTATE& state, int previous, int next, bool& isNext)
{
    const bool prev = state.rgbButtons[previous] != 0;
    isNext = state.rgbButtons[next] != 0;
    return prev || isNext;
}
} // namespace

DirectInputVendorInterface::DirectInputVendorInterface(QObject* joystick)
    : m_joystick(joystick), m_now([] { return std::chrono::steady_clock::now(); })
{
    // Counting starts at construction, so a channel switch within the first interval after it is
    // ignored.
    m_lastChannelChangeNs = toNs(m_now());
}

void DirectInputVendorInterface::setClock(Clock clock)
{
    m_now = std::move(clock);
    // Times from two clocks may not be comparable, so the reference is taken again from the new
    // one. The clock is called here at once and must be callable.
    m_lastChannelChangeNs = toNs(m_now());
}

QDeafultJoystickDxInput::QDeafultJoystickDxInput(QObject* parent, QObject* joystick)
    : QObject(parent), DirectInputVendorInterface(joystick)
{
    m_deadZone = 50;
}

void QDeafultJoystickDxInput::forceStop()
{
    // Resetting to -1 afterwards means a second call sends nothing, while a stick still pushed at
    // the next state sends a fresh start.
    if (m_activeDirection == -1)
        return;
    const auto direction = static_cast<ZoltPtzControler::PTZPanelButtonType>(m_activeDirection);
    qDebug() << "[Joystick] forceStop: sending stop for active direction"
             << QMetaEnum::fromType<ZoltPtzControler::PTZPanelButtonType>().valueToKey(direction);
    emit sendCmd(direction, false);
    m_activeDirection = -1;
}

void QDeafultJoystickDxInput::processState(DIJOYSTATE state)
{
    handleButtons(state);
    handleAxes(state);
}

void QDeafultJoystickDxInput::handleAxes(DIJOYSTATE state)
{
    const int32_t d = m_deadZone;
    const int32_t x = state.lX, y = state.lY, z = state.lZ;
    int32_t direction = -1;
    // Diagonals come first, since the single-axis tests would also match them. With d = 50, x = 60
    // and y = -70 give up-right, while y = 40 leaves plain right. Zoom is reached only with x and
    // y both inside the dead zone, whose limit counts as centred.
    if (x < -d && y < -d)
        direction = ZoltPtzControler::PTZUpLeftBtn;
    else if (x > d && y < -d)
        direction = ZoltPtzControler::PTZUpRightBtn;
    else if (x < -d && y > d)
        direction = ZoltPtzControler::PTZDownLeftBtn;
    else if (x > d && y > d)
        direction = ZoltPtzControler::PTZDownRightBtn;
    else if (y < -d)
        direction = ZoltPtzControler::PTZUpBtn;
    else if (y > d)
        direction = ZoltPtzControler::PTZDownBtn;
    else if (x < -d)
        direction = ZoltPtzControler::PTZLeftBtn;
    else if (x > d)
        direction = ZoltPtzControler::PTZRightBtn;
    else if (z > d)
        direction = ZoltPtzControler::PTZZoomInBtn;
    else if (z < -d)
        direction = ZoltPtzControler::PTZZoomOutBtn;
    changeDirection(direction);
}

void QDeafultJoystickDxInput::handleButtons(DIJOYSTATE state) { emitPresetPresses(state); }

void QDeafultJoystickDxInput::changeActiveChannel(bool next)
{
    const int64_t now = toNs(m_now());
    // Callers get here at every state while a switch button is held, so this limits the repeat
    // rate. A dropped call leaves the timestamp alone, so holding the button steps again once the
    // interval has passed.
    if (now - m_lastChannelChangeNs <= m_channelChangeIntervalMs * 1000000)
        return;
    m_lastChannelChangeNs = now;
    emit sendChangeActiveChannel(next);
}

void QDeafultJoystickDxInput::changeDirection(int32_t direction)
{
    if (direction == m_activeDirection)
        return;
    // The old direction is stopped before the new one starts: going from up to up-right emits up
    // false, then up-right true.
    if (m_activeDirection != -1)
        emit sendCmd(static_cast<ZoltPtzControler::PTZPanelButtonType>(m_activeDirection), false);
    if (direction != -1)
        emit sendCmd(static_cast<ZoltPtzControler::PTZPanelButtonType>(direction), true);
    m_activeDirection = direction;
}

void QDeafultJoystickDxInput::emitPresetPresses(const DIJOYSTATE& state)
{
    // Only a press calls a preset: repeating the call at every poll of a held
    // button would send several go-to requests a second to the server.
    for (int i = 0; i < 32; ++i) {
        const bool down = state.rgbButtons[i] != 0;
        // The old bit must be read before it is overwritten, or no press would be detected. Down,
        // down, up, down emits twice.
        const bool wasDown = m_buttonsDown.test(static_cast<size_t>(i));
        m_buttonsDown.set(static_cast<size_t>(i), down);
        if (down && !wasDown)
            emit sendPresetCmd(i);
    }
}

void QDeafultJoystickDxInput::rememberButtons(const DIJOYSTATE& state)
{
    // Records the buttons without emitting. If button 2 is pressed during a channel switch and
    // still held after it, its bit is already set, so no preset is called late.
    for (int i = 0; i < 32; ++i)
        m_buttonsDown.set(static_cast<size_t>(i), state.rgbButtons[i] != 0);
}

AxisT8311DxInput::AxisT8311DxInput(QObject* parent, QObject* joystick) : QDeafultJoystickDxInput(parent, joystick)
{
    m_deadZone = 64;
}

void AxisT8311DxInput::handleButtons(DIJOYSTATE state)
{
    bool next = false;
    // Presets are handled only when buttons 4 and 5 are both up, so these two never call one.
    if (switchButtons(state, 4, 5, next)) {
        rememberButtons(state);
        changeActiveChannel(next);
        return;
    }
    emitPresetPresses(state);
}

ChProductsIPController::ChProductsIPController(QObject* parent, QObject* joystick) : QDeafultJoystickDxInput(parent, joystick)
{
    m_deadZone = 128;
}

void ChProductsIPController::handleButtons(DIJOYSTATE state)
{
    bool next = false;
    // Same scheme as the class above, with buttons 10 and 11 reserved for switching.
    if (switchButtons(state, 10, 11, next)) {
        rememberButtons(state);
        changeActiveChannel(next);
        return;
    }
    emitPresetPresses(state);
}

HikvisionDs1005kiDxInput::HikvisionDs1005kiDxInput(QObject* parent, QObject* joystick) : QDeafultJoystickDxInput(parent, joystick)
{
    m_deadZone = 0;
}

void HikvisionDs1005kiDxInput::processState(DIJOYSTATE state)
{
    // No buttons are reserved for channel switching here, so all 32 can call presets. The axes are
    // compared with zero, so the smallest deflection counts: x = 1 and y = -1 give up-right.
    emitPresetPresses(state);
    const int32_t x = state.lX, y = state.lY, z = state.lZ;
    int32_t direction = -1;
    if (x < 0 && y < 0)
        direction = ZoltPtzControler::PTZUpLeftBtn;
    else if (x < 0 && y > 0)
        direction = ZoltPtzControler::PTZDownLeftBtn;
    else if (x < 0)
        direction = ZoltPtzControler::PTZLeftBtn;
    else if (x > 0 && y < 0)
        direction = ZoltPtzControler::PTZUpRightBtn;
    else if (x > 0 && y > 0)
        direction = ZoltPtzControler::PTZDownRightBtn;
    else if (x > 0)
        direction = ZoltPtzControler::PTZRightBtn;
    else if (y < 0)
        direction = ZoltPtzControler::PTZUpBtn;
    else if (y > 0)
        direction = ZoltPtzControler::PTZDownBtn;
    else if (z > 0)
        direction = ZoltPtzControler::PTZZoomInBtn;
    else if (z < 0)
        direction = ZoltPtzControler::PTZZoomOutBtn;
    changeDirection(direction);
}
