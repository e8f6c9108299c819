/*
 * Sets up one game controller and turns its timed readings into joystick signals. The constructor
 * runs setUp to its end: the first controller that opens is configured, its instance name picks a
 * mapping and a poll period, and the timer starts. Each tick polls the device and passes its state
 * to the mapping, whose signals go out through the owner. An early return from setUp leaves the
 * mapping null and the timer idle; a failed reading later stops the timer, which nothing here
 * restarts.
 */
#include "usbinput/zoltdirectinputmanager.h"

#include "usbinput/ijoystick.h"

#include <QDebug>

using orv::platform::InputResult;

namespace {
// Immediate re-acquires of a device that keeps answering "input lost", so a
// lost device never holds the GUI thread.
constexpr int kMaxReacquires = 8;
// Exclusive and foreground.
constexpr int kCooperativeLevel = 5;

// Chains signal to signal, so the owner re-emits what the mapping sends; with a null owner the
// mapping stays unconnected. The same pointer comes back, so creating and wiring fit in one
// expression.
QDeafultJoystickDxInput* connectMapping(QDeafultJoystickDxInput* mapping, IJoystick* owner)
{
    if (owner) {
        QObject::connect(mapping, &QDeafultJoystickDxInput::sendCmd, owner, &IJoystick::sendCmd);
        QObject::connect(mapping, &QDeafultJoystickDxInput::sendPresetCmd, owner, &IJoystick::sendPresetCmd);
        QObject::connect(mapping, &QDeafultJoystickDxInput::sendPlaybackCmd, owner, &IJoystick::sendPlaybackCmd);
        QObject::connect(mapping, &QDeafultJoystickDxInput::sendPlaybackFrameCmd, owner, &IJoystick::sendPlaybackFrameCmd);
        QObject::connect(mapping, &QDeafultJoystickDxInput::sendChangeActiveChannel, owner, &IJoystick::sendChangeActiveChannel);
    }
    return mapping;
}
} // namespace

ZoltDirectInputManager::ZoltDirectInputManager(QObject* parent, IJoystick* owner, std::unique_ptr<orv::platform::JoystickInput> input)
    : QObject(parent), m_input(std::move(input))
{
    connect(&m_pollTimer, &QTimer::timeout, this, &ZoltDirectInputManager::OnPollTimer);
    setUp(owner);
}

ZoltDirectInputManager::~ZoltDirectInputManager()
{
    m_pollTimer.stop();
    if (m_device)
        m_device->unacquire();
}

void ZoltDirectInputManager::setUp(IJoystick* owner)
{
    if (!m_input) {
        qDebug() << "direct input cretate error.";
        return;
    }
    orv::platform::JoystickInstanceInfo found;
    // The callback returns true to go on and false to stop, so the first controller that can be
    // opened wins.
    const bool enumerated = m_input->enumDevices([&](const orv::platform::JoystickInstanceInfo& info) {
        auto device = m_input->createDevice(info);
        if (!device)
            return true; // skipped: try the next controller
        m_device = std::move(device);
        found = info;
        qDebug() << "Direct input found joystick product name:" << info.productName << "instance name:" << info.instanceName;
        return false;
    });
    if (!enumerated) {
        qDebug() << "direct input EnumDevices error.";
        m_device.reset();
        return;
    }
    if (!m_device) {
        qDebug() << "Joystick not found.\n";
        return;
    }
    if (!m_device->setDataFormat()) {
        qDebug() << "direct input joystick set data format error.";
        m_device.reset();
        return;
    }
    (void)m_device->setCooperativeLevel(kCooperativeLevel); // the answer does not matter
    if (!m_device->getCapabilities(m_caps)) {
        qDebug() << "direct input joystick get capabilities error.";
        m_device.reset();
        return;
    }
    if (!m_device->enumAxes([this](int objectId) { return m_device->setAxisRange(objectId, -1000, 1000); })) {
        qDebug() << "direct input joystick enum objects error.";
        m_device.reset();
        return;
    }
    m_instanceName = found.instanceName;
    QDeafultJoystickDxInput* mapping = nullptr;
    // Two names must match exactly, while the Axis test is a case-insensitive substring: "AXIS
    // T8311 Joystick" contains "AXIS T8" and gets AxisT8311DxInput at 150 ms. An unlisted name
    // gets the default mapping at 200 ms.
    if (m_instanceName == QLatin1String("DS_1005K")) {
        mapping = connectMapping(new HikvisionDs1005kiDxInput(this, owner), owner);
        m_pollPeriodMs = 200;
    } else if (m_instanceName.contains(QLatin1String("AXIS T8"), Qt::CaseInsensitive)) {
        mapping = connectMapping(new AxisT8311DxInput(this, owner), owner);
        m_pollPeriodMs = 150;
    } else if (m_instanceName == QLatin1String("CH PRODUCTS IP DESKTOP CONTROLLER")) {
        mapping = connectMapping(new ChProductsIPController(this, owner), owner);
        m_pollPeriodMs = 150;
    } else {
        mapping = connectMapping(new QDeafultJoystickDxInput(this, owner), owner);
        m_pollPeriodMs = 200;
    }
    // Set only after the checks above have passed: ZoltWinJoystick takes a non-null mapping() to
    // mean that a game controller is in use and leaves the Axis layer alone.
    m_mapping = mapping;
    m_mappingObject = mapping;
    m_pollTimer.start(m_pollPeriodMs);
}

void ZoltDirectInputManager::OnPollTimer()
{
    if (!m_device || !m_mapping)
        return;
    InputResult hr = m_device->poll();
    if (hr != InputResult::Ok) {
        // setUp does not acquire the device, so this is its first acquire as well as the way back
        // after a loss. The loop adds up to 8 tries, 9 in all; if the answer is still InputLost,
        // the switch takes its default and getDeviceState decides.
        hr = m_device->acquire();
        for (int i = 0; hr == InputResult::InputLost && i < kMaxReacquires; ++i)
            hr = m_device->acquire();
        switch (hr) {
        case InputResult::InvalidArg:
            qDebug() << "Acquire joystick error! invalid parameter";
            stopPolling();
            return;
        case InputResult::NotInitialized:
            qDebug() << "Acquire joystick error! not initalized";
            stopPolling();
            return;
        case InputResult::OtherAppHasPrio:
            qDebug() << "Acquire joystick error! another application has control of this device";
            stopPolling();
            return;
        default:
            break;
        }
        // Freshly acquired: this poll reads what arrived meanwhile.
        (void)m_device->poll();
    }
    DIJOYSTATE state;
    uint32_t error = 0;
    if (!m_device->getDeviceState(state, error)) {
        qDebug().noquote() << "get joystick state error. exit poll loop. hr:" << QString::number(error, 16);
        stopPolling();
        return;
    }
    m_mapping->processState(state);
}

void ZoltDirectInputManager::stopPolling()
{
    // No further reading will reach the mapping once the timer stops, so it is told to stop here.
    // Callers must have checked m_mapping, as OnPollTimer does on entry.
    m_mapping->forceStop();
    m_pollTimer.stop();
}
