#pragma once
// Game controllers for the PTZ joystick path. The client's joystick manager
// talks to a small DirectInput-shaped interface: a factory that lists the
// game controllers and creates a device, and a device that is set up once and
// then polled for an 80-byte standard joystick state. The Linux form lists
// udev input devices tagged as joysticks and reads them through libevdev.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace orv::platform {

// DirectInput's standard joystick state: X, Y, Z, three rotations, two
// sliders, four POV hats and 32 button bytes (a button is pressed when its
// byte is not 0).
struct JoystickState {
    int32_t lX = 0;
    int32_t lY = 0;
    int32_t lZ = 0;
    int32_t lRx = 0;
    int32_t lRy = 0;
    int32_t lRz = 0;
    int32_t rglSlider[2] = {0, 0};
    uint32_t rgdwPOV[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint8_t rgbButtons[32] = {};
};
static_assert(sizeof(JoystickState) == 80, "the standard joystick state is 80 bytes");

// The answers of the device calls the manager tells apart.
enum class InputResult {
    Ok,
    InputLost,       // the device needs acquiring again
    InvalidArg,
    NotInitialized,
    OtherAppHasPrio, // another application has control of the device
    Failed,          // any other failure (the device is gone, a read failed)
};

struct JoystickCapabilities {
    uint32_t size = 44; // the capabilities record's size field
    uint32_t axes = 0;
    uint32_t buttons = 0;
};

struct JoystickInstanceInfo {
    QString instanceName; // USB product string, else the evdev name
    QString productName;  // the evdev name
    QString devNode;      // /dev/input/eventN
    QString sysPath;
};

class JoystickDevice {
public:
    virtual ~JoystickDevice() = default;
    virtual bool setDataFormat() = 0;
    // Exclusive and foreground; the answer may be ignored.
    virtual bool setCooperativeLevel(int flags) = 0;
    virtual bool getCapabilities(JoystickCapabilities& caps) = 0;
    // Visits each axis by object id until the visitor answers false; false
    // when the enumeration itself failed.
    virtual bool enumAxes(const std::function<bool(int objectId)>& visit) = 0;
    virtual bool setAxisRange(int objectId, int minimum, int maximum) = 0;
    virtual InputResult poll() = 0;
    virtual InputResult acquire() = 0;
    // Fills the state; on failure errorCode holds the system's error number.
    virtual bool getDeviceState(JoystickState& state, uint32_t& errorCode) = 0;
    virtual void unacquire() = 0;
};

class JoystickInput {
public:
    virtual ~JoystickInput() = default;
    // Visits the installed game controllers until the visitor answers false;
    // false when the enumeration failed.
    virtual bool enumDevices(const std::function<bool(const JoystickInstanceInfo&)>& visit) = 0;
    // Null when the device cannot be opened.
    virtual std::unique_ptr<JoystickDevice> createDevice(const JoystickInstanceInfo& info) = 0;
};

// The system's game-controller interface; null when it cannot be created.
std::unique_ptr<JoystickInput> createJoystickInput();

} // namespace orv::platform
