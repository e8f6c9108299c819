#pragma once

#include "input/keyinjection.h"

#include <QObject>

#include <memory>

// Opens the operating system's voice-typing panel over the focused field
// (the Win+H shortcut) and closes it again with Esc. Esc goes out only after
// a shortcut that was injected whole, so a panel the client did not open is
// never dismissed.
class VoiceInputHelper : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isSupported READ isSupported CONSTANT)
public:
    // Takes the system's key injector when given none.
    explicit VoiceInputHelper(std::unique_ptr<orv::platform::KeyInjector> injector = {},
                              QObject* parent = nullptr);
    ~VoiceInputHelper() override;

    bool isSupported() const;
    bool started() const { return m_started; }

    Q_INVOKABLE bool triggerOSVoiceInput();
    Q_INVOKABLE void stopOSVoiceInput();

    static constexpr quint16 kVkLeftWindows = 91;
    static constexpr quint16 kVkH = 72;
    static constexpr quint16 kVkEscape = 27;

private:
    std::unique_ptr<orv::platform::KeyInjector> m_injector;
    bool m_started = false;
};
