/*
 * Finds game controllers through udev and turns their evdev event streams into a fixed joystick
 * state. The factory opens a listed entry's device node, and the resulting device owns the
 * descriptor and the libevdev handle. Control then alternates between poll(), which reads pending
 * events and copies the values at each frame end, and getDeviceState(), which scales that copy
 * without reading the device. acquire() must come before poll(), or poll() reads nothing. A read
 * error is kept in the device and makes getDeviceState() fail from then on.
 */
#include "input/joystickinput.h"

#include <QDebug>
#include <QFileInfo>

#include <libevdev/libevdev.h>
#include <libudev.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace orv::platform {
namespace {

// The axes of the standard state, in its field order.
constexpr unsigned kStateAxes[] = {ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ};

class EvdevJoystickDevice final : public JoystickDevice {
public:
    EvdevJoystickDevice(int fd, libevdev* dev, QString sysPath) : m_fd(fd), m_dev(dev), m_sysPath(std::move(sysPath))
    {
        // Buttons are numbered by ascending key code, so the third code the device has becomes
        // rgbButtons[2]. The limit of 32 matches the sizes of rgbButtons and m_frameButtons;
        // further codes are left out.
        for (unsigned code = 0; code <= KEY_MAX && m_buttons.size() < 32; ++code) {
            if (libevdev_has_event_code(m_dev, EV_KEY, code))
                m_buttons.push_back(code);
        }
        // An entry is added even for an absent axis, because m_axes, m_frameAxes, kStateAxes and
        // the state's fields are all matched by index.
        for (unsigned code : kStateAxes) {
            Axis axis;
            axis.present = libevdev_has_event_code(m_dev, EV_ABS, code);
            if (axis.present) {
                axis.rawMin = libevdev_get_abs_minimum(m_dev, code);
                axis.rawMax = libevdev_get_abs_maximum(m_dev, code);
                // Until setAxisRange() is called the output range equals the raw range, so values
                // in range pass through unscaled.
                axis.min = axis.rawMin;
                axis.max = axis.rawMax;
            }
            m_axes.push_back(axis);
        }
        // Takes the values libevdev read at setup, so a stick that has not moved yet still reports
        // its real position.
        commitFrame();
    }
    ~EvdevJoystickDevice() override
    {
        unacquire();
        // libevdev_free() does not close the descriptor, so it is closed separately, after the
        // handle that uses it is gone.
        libevdev_free(m_dev);
        ::close(m_fd);
    }

    bool setDataFormat() override { return true; }
    // The level argument is not looked at: each call asks for the grab, which the kernel refuses
    // while another reader holds one.
    bool setCooperativeLevel(int) override
    {
        // Exclusive: nobody else reads the stick while the client steers with it.
        return libevdev_grab(m_dev, LIBEVDEV_GRAB) == 0;
    }
    bool getCapabilities(JoystickCapabilities& caps) override
    {
        caps.axes = static_cast<uint32_t>(std::count_if(m_axes.begin(), m_axes.end(), [](const Axis& a) { return a.present; }));
        caps.buttons = static_cast<uint32_t>(m_buttons.size());
        return true;
    }
    // The object id handed out is the evdev axis code, the same value setAxisRange() looks up.
    bool enumAxes(const std::function<bool(int)>& visit) override
    {
        for (unsigned code : kStateAxes) {
            if (libevdev_has_event_code(m_dev, EV_ABS, code) && !visit(static_cast<int>(code)))
                break;
        }
        return true;
    }
    // Changes only how scaled() maps readings; nothing is written to the device. An unknown or
    // absent axis, or a minimum not below the maximum, is refused and the old range stays.
    bool setAxisRange(int objectId, int minimum, int maximum) override
    {
        for (size_t i = 0; i < std::size(kStateAxes); ++i) {
            if (static_cast<int>(kStateAxes[i]) == objectId && m_axes[i].present && minimum < maximum) {
                m_axes[i].min = minimum;
                m_axes[i].max = maximum;
                return true;
            }
        }
        return false;
    }
    // Answers Ok even if drain() has just met a read error; the caller learns of that from
    // getDeviceState().
    InputResult poll() override
    {
        if (!m_acquired)
            return InputResult::InputLost;
        drain();
        return InputResult::Ok;
    }
    InputResult acquire() override
    {
        m_acquired = true;
        return InputResult::Ok;
    }
    // On a stored error the caller's state is left untouched. Otherwise it is reset first, so
    // absent axes and the sliders read 0, and the POV hats, which are not filled here, stay at
    // 0xFFFFFFFF.
    bool getDeviceState(JoystickState& state, uint32_t& errorCode) override
    {
        if (m_error != 0) {
            errorCode = static_cast<uint32_t>(m_error);
            return false;
        }
        state = JoystickState{};
        int32_t* fields[] = {&state.lX, &state.lY, &state.lZ, &state.lRx, &state.lRy, &state.lRz};
        for (size_t i = 0; i < m_axes.size(); ++i) {
            if (m_axes[i].present)
                *fields[i] = scaled(m_axes[i], m_frameAxes[i]);
        }
        for (size_t i = 0; i < m_buttons.size(); ++i)
            state.rgbButtons[i] = m_frameButtons[i] ? 0x80 : 0;
        return true;
    }
    void unacquire() override { m_acquired = false; }

private:
    struct Axis {
        bool present = false;
        int rawMin = 0;
        int rawMax = 0;
        int min = 0;
        int max = 0;
    };

    // Maps a raw value linearly to the chosen range, with the division cutting towards zero. With
    // raw 0..255 and range -1000..1000, the value 128 gives -1000 + 128 * 2000 / 255 = -1000 +
    // 1003 = 3. The products are 64-bit because two wide ranges multiplied can exceed 32 bits.
    static int32_t scaled(const Axis& axis, int value)
    {
        // A device may report an empty range, which would divide by zero below and break
        // std::clamp's need for ordered bounds.
        if (axis.rawMax <= axis.rawMin)
            return axis.min;
        const int64_t clamped = std::clamp(value, axis.rawMin, axis.rawMax);
        return static_cast<int32_t>(axis.min + (clamped - axis.rawMin) * (int64_t(axis.max) - axis.min) / (int64_t(axis.rawMax) - axis.rawMin));
    }

    // The values at the last frame end: a reading never shows half a frame
    // (one axis of a diagonal moved, the other not yet).
    void commitFrame()
    {
        for (size_t i = 0; i < m_axes.size(); ++i)
            m_frameAxes[i] = m_axes[i].present ? libevdev_get_event_value(m_dev, EV_ABS, kStateAxes[i]) : 0;
        for (size_t i = 0; i < m_buttons.size(); ++i)
            m_frameButtons[i] = libevdev_get_event_value(m_dev, EV_KEY, m_buttons[i]) != 0;
    }

    // Reads every pending event into libevdev's state, which is taken as the
    // reading at each frame end; a dropped-events marker is followed by a
    // resync.
    void drain()
    {
        if (m_error != 0)
            return;
        input_event ev;
        unsigned flags = LIBEVDEV_READ_FLAG_NORMAL;
        for (;;) {
            const int rc = libevdev_next_event(m_dev, flags, &ev);
            // In normal mode this status means events were dropped. In sync mode it comes with
            // each event that makes up the difference; these need no commit of their own, as
            // libevdev has already updated its state.
            if (rc == LIBEVDEV_READ_STATUS_SYNC) {
                flags = LIBEVDEV_READ_FLAG_SYNC;
                continue;
            }
            if (rc == LIBEVDEV_READ_STATUS_SUCCESS) {
                // Other events only change libevdev's state; the reading moves on when the report
                // that closes their frame arrives.
                if (ev.type == EV_SYN && ev.code == SYN_REPORT)
                    commitFrame();
                continue;
            }
            // Nothing is left to read in the current mode. After a resync the loop goes on in
            // normal mode, since newer events may be waiting; in normal mode the drain is
            // complete.
            if (rc == -EAGAIN) {
                if (flags == LIBEVDEV_READ_FLAG_SYNC) { // resync done: the device's state as it is now
                    commitFrame();
                    flags = LIBEVDEV_READ_FLAG_NORMAL;
                    continue;
                }
                break;
            }
            // libevdev returns negative errno values; the positive number is stored, as
            // getDeviceState() hands it out.
            m_error = -rc;
            return;
        }
        // An unplugged device answers reads with ENODEV; a device whose
        // sysfs entry has gone is treated the same.
        if (!m_sysPath.isEmpty() && !QFileInfo::exists(m_sysPath + QStringLiteral("/uevent")))
            m_error = ENODEV;
    }

    int m_fd;
    libevdev* m_dev;
    QString m_sysPath;
    std::vector<unsigned> m_buttons;
    std::vector<Axis> m_axes;
    int m_frameAxes[std::size(kStateAxes)] = {};
    bool m_frameButtons[32] = {};
    bool m_acquired = false;
    // Positive errno of the first failure, 0 while the device works. It is not cleared again, so a
    // device that has failed must be created anew.
    int m_error = 0;
};

// Owns the udev context. enumDevices() relies on it being non-null, which createJoystickInput()
// checks before handing the object out.
class EvdevJoystickInput final : public JoystickInput {
public:
    EvdevJoystickInput() : m_udev(udev_new()) {}
    ~EvdevJoystickInput() override
    {
        if (m_udev)
            udev_unref(m_udev);
    }
    bool valid() const { return m_udev != nullptr; }

    bool enumDevices(const std::function<bool(const JoystickInstanceInfo&)>& visit) override
    {
        udev_enumerate* en = udev_enumerate_new(m_udev);
        if (!en)
            return false;
        udev_enumerate_add_match_subsystem(en, "input");
        udev_enumerate_add_match_property(en, "ID_INPUT_JOYSTICK", "1");
        if (udev_enumerate_scan_devices(en) < 0) {
            udev_enumerate_unref(en);
            return false;
        }
        std::vector<JoystickInstanceInfo> found;
        udev_list_entry* entry;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(en))
        {
            udev_device* dev = udev_device_new_from_syspath(m_udev, udev_list_entry_get_name(entry));
            if (!dev)
                continue;
            const char* node = udev_device_get_devnode(dev);
            // A controller can also have a legacy "js" node; taking just the event nodes keeps it
            // from being listed twice and gives libevdev the kind of node it reads.
            if (node && QString::fromUtf8(node).startsWith(QStringLiteral("/dev/input/event"))) {
                JoystickInstanceInfo info;
                info.devNode = QString::fromUtf8(node);
                info.sysPath = QString::fromUtf8(udev_device_get_syspath(dev));
                // The parents found here belong to dev and are released with it, so they get no
                // unref of their own. Their strings are copied for the same reason.
                if (udev_device* input = udev_device_get_parent_with_subsystem_devtype(dev, "input", nullptr)) {
                    if (const char* name = udev_device_get_sysattr_value(input, "name"))
                        info.productName = QString::fromUtf8(name).trimmed();
                }
                if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(dev, "usb", "usb_device")) {
                    if (const char* product = udev_device_get_sysattr_value(usb, "product"))
                        info.instanceName = QString::fromUtf8(product).trimmed();
                }
                if (info.instanceName.isEmpty())
                    info.instanceName = info.productName;
                found.push_back(info);
            }
            udev_device_unref(dev);
        }
        udev_enumerate_unref(en);
        // Gives the visitor an order that does not depend on udev's list. Paths compare as text,
        // so input10 comes before input2.
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.sysPath < b.sysPath; });
        for (const auto& info : found) {
            if (!visit(info))
                break;
        }
        return true;
    }

    std::unique_ptr<JoystickDevice> createDevice(const JoystickInstanceInfo& info) override
    {
        const QByteArray node = info.devNode.toLocal8Bit();
        // Non-blocking mode is what lets drain() end: without it, a read with no events pending
        // would wait for the next movement.
        const int fd = ::open(node.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        libevdev* dev = nullptr;
        // Until the device object exists the descriptor is owned here, so a failed setup has to
        // close it.
        if (libevdev_new_from_fd(fd, &dev) < 0) {
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<EvdevJoystickDevice>(fd, dev, info.sysPath);
    }

private:
    udev* m_udev;
};

} // namespace

std::unique_ptr<JoystickInput> createJoystickInput()
{
    auto input = std::make_unique<EvdevJoystickInput>();
    if (!input->valid())
        return nullptr;
    return input;
}

} // namespace orv::platform
