#pragma once
// USB joysticks and keypads for PTZ control. The back end is opened by the
// manager and must be uninitialised before the manager is deleted.

#include <QObject>

class JoystickBackend {
public:
    virtual ~JoystickBackend() = default;
    // Pairs with init(); false when it was not initialised.
    virtual bool init() = 0;
    virtual void uninit() = 0;
    virtual bool isInitialized() const = 0;
};

class ZoltUsbManager : public QObject {
    Q_OBJECT
public:
    explicit ZoltUsbManager(QObject* parent = nullptr);
    ~ZoltUsbManager() override;

    // The back end the manager holds; never null.
    JoystickBackend* backend() const { return m_backend.get(); }

private:
    std::unique_ptr<JoystickBackend> m_backend;
};
