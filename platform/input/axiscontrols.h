#pragma once
// Axis control-board devices (T8311 joystick, T8312 keypad, T8313 jog dial).
// Their vendor controls exist only on Windows; the layer keeps the three
// calls the joystick object makes (create, connect, release) so that another
// form can be put in. The Linux form reports the controls as not installed,
// and a T8311 on Linux arrives as an ordinary evdev joystick instead.

#include <functional>
#include <memory>

namespace orv::platform {

// (model, kind, value1, value2, value3, value4): model 8311 joystick,
// 8312 keypad, 8313 jog dial.
using AxisDeviceCallback = std::function<void(int, int, int, int, int, int)>;

class AxisControlLayer {
public:
    virtual ~AxisControlLayer() = default;
    // Creates the three control collections; false when they are not installed.
    virtual bool create() = 0;
    // Connects the attached devices; a negative answer when none could be
    // connected (E_UNEXPECTED when create() did not succeed).
    virtual long connectDevices(const AxisDeviceCallback& callback) = 0;
    // Releases devices and collections; a second call finds nothing held.
    virtual void release() = 0;
};

std::unique_ptr<AxisControlLayer> createAxisControlLayer();

} // namespace orv::platform
