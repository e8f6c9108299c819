#pragma once
// The one joystick object: a game controller through the DirectInput-shaped
// layer, else the Axis control-board devices (T8311 joystick, T8312 keypad,
// T8313 jog dial) through their control layer.

#include "input/axiscontrols.h"
#include "usbinput/ijoystick.h"
#include "usbinput/zoltdirectinputmanager.h"

#include <QPointer>

#include <memory>
#include <mutex>

// The Axis controls and whether they were created.
struct AxisControlSet {
    std::unique_ptr<orv::platform::AxisControlLayer> layer;
    bool initialized = false;
};

class ZoltWinJoystick : public IJoystick {
    Q_OBJECT
public:
    // Builds the DirectInput manager (its QObject parent is this object's
    // parent) and so sets a game controller up at once. Tests pass their own
    // layers.
    explicit ZoltWinJoystick(QObject* parent,
        std::unique_ptr<orv::platform::AxisControlLayer> axis = orv::platform::createAxisControlLayer(),
        std::unique_ptr<orv::platform::JoystickInput> input = orv::platform::createJoystickInput());
    ~ZoltWinJoystick() override;

    // Pool thread: the Axis controls, when no game controller is in use.
    void initDevices() override;
    void releaseDevices() override;

    ZoltDirectInputManager* directInputManager() const { return m_directInput; }
    // The Axis device callback: (model, kind, value1, value2, value3, value4).
    void onAxisEvent(int model, int kind, int value1, int value2, int value3, int value4);

private:
    void handleJoystick(int kind, int value1, int value2, int value3, int value4);

    QPointer<ZoltDirectInputManager> m_directInput;
    AxisControlSet m_axis;
    std::mutex m_axisMutex; // set-up on the pool thread, release on the GUI thread
    int32_t m_zCenter = 0;
    int32_t m_xMin = -100;
    int32_t m_xMax = 100;
    int32_t m_yMin = -100;
    int32_t m_yMax = 100;
    int32_t m_activeDirection = -1; // touched only by the event-delivery thread
};
