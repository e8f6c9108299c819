#pragma once
// Finds one game controller when the client starts, polls it on a timer and
// hands each reading to the mapping chosen from the device's instance name.

#include "input/joystickinput.h"
#include "usbinput/directinputmappings.h"

#include <QObject>
#include <QTimer>

#include <memory>

class IJoystick;

class ZoltDirectInputManager : public QObject {
    Q_OBJECT
public:
    // Sets the device up at once (the calling thread is the GUI thread). The
    // mapping's signals go to the owner's signals of the same names. Tests
    // pass their own input layer.
    ZoltDirectInputManager(QObject* parent, IJoystick* owner,
        std::unique_ptr<orv::platform::JoystickInput> input = orv::platform::createJoystickInput());
    ~ZoltDirectInputManager() override;

    // The mapping in use; null when no device was set up.
    DirectInputVendorInterface* mapping() const { return m_mapping; }
    QObject* mappingObject() const { return m_mappingObject; }
    QString instanceName() const { return m_instanceName; }
    int pollPeriodMs() const { return m_pollPeriodMs; }
    bool isPolling() const { return m_pollTimer.isActive(); }

public slots:
    void OnPollTimer();

private:
    void setUp(IJoystick* owner);
    void stopPolling();

    std::unique_ptr<orv::platform::JoystickInput> m_input;
    std::unique_ptr<orv::platform::JoystickDevice> m_device;
    orv::platform::JoystickCapabilities m_caps;
    DirectInputVendorInterface* m_mapping = nullptr;
    QObject* m_mappingObject = nullptr;
    QString m_instanceName;
    int m_pollPeriodMs = 200;
    QTimer m_pollTimer;
};
