#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace orv::platform {

// One synthetic key stroke: a Windows-style virtual key code and whether the
// key goes up. Scan code, time and extra information are always zero.
struct InjectedKey {
    std::uint16_t virtualKey = 0;
    bool keyUp = false;

    bool operator==(const InjectedKey&) const = default;
};

// Injects keyboard events into the session's input stream as one batch.
class KeyInjector {
public:
    virtual ~KeyInjector() = default;
    // Whether this system has a voice-typing panel the shortcut opens.
    virtual bool voiceTypingAvailable() const = 0;
    // Returns how many of the events were injected; a partial or zero count
    // leaves the reason in lastError().
    virtual int inject(const std::vector<InjectedKey>& batch) = 0;
    virtual std::uint32_t lastError() const = 0;
};

// The system's injector. Linux desktops have no voice-typing panel to open
// with a shortcut, so this one injects nothing and reports ENOSYS.
std::unique_ptr<KeyInjector> createSystemKeyInjector();

} // namespace orv::platform
