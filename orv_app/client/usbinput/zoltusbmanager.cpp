#include "usbinput/zoltusbmanager.h"

#include <QDebug>

namespace {
// Linux joystick events (/dev/input/js*) are read by the PTZ controls once
// they exist; until then the back end only tracks its own state so that
// init and uninit pair up.
class LinuxJoystickBackend final : public JoystickBackend {
public:
    bool init() override
    {
        if (m_initialized) {
            qDebug() << "Axis manager is already initialized.";
            return false;
        }
        m_initialized = true;
        return true;
    }
    void uninit() override { m_initialized = false; }
    bool isInitialized() const override { return m_initialized; }

private:
    bool m_initialized = false;
};
} // namespace

ZoltUsbManager::ZoltUsbManager(QObject* parent) : QObject(parent), m_backend(std::make_unique<LinuxJoystickBackend>())
{
    if (!m_backend->init())
        qWarning() << "Axis manager init failed.";
}

ZoltUsbManager::~ZoltUsbManager() = default;
