#pragma once
// The relay-tunnel library's functions, as the direct-server box and the
// relay tunnel manager use them: create a session, watch its state, connect
// to a device, start a tunnel or a local proxy, read its state and mode,
// close it; plus the library-wide version, log folder, site and the request
// properties sent with the library's own requests. The library is not
// available on this platform: the built-in one answers "not available"
// (every connect fails, no tunnel port, no proxy, state 0, mode 0, version
// "no_p2p"; properties are dropped). Another library can be installed in its
// place (tests script one).
#include <cstdint>
#include <memory>
#include <string>

namespace orv::platform {

// An opaque session handle; 0 is no session.
using RelaySession = std::uintptr_t;
// Called on a thread of the library at every state change of a session.
using RelayStateCallback = void (*)(unsigned state, void* context);

class RelayLibrary {
public:
    virtual ~RelayLibrary() = default;
    virtual std::string version() = 0;
    // Folder in the local multibyte encoding.
    virtual void setLogPath(const std::string& folder) = 0;
    // Site codes: 3, 4, 7 or 8.
    virtual void setSite(int code) = 0;
    // Removes every request property.
    virtual void clearRequestProperties() = 0;
    // Adds a property (UTF-8 name and value) sent with the library's requests.
    virtual void setRequestProperty(const char* name, const char* value) = 0;
    virtual RelaySession createSession() = 0;
    virtual void setStateChangeCallback(RelaySession session, RelayStateCallback callback, void* context) = 0;
    // 0 when connected; blocks until decided.
    virtual int connect(RelaySession session, const char* deviceId, const char* accessToken) = 0;
    // The local port (> 0) forwarding to the device's remote port; <= 0 on
    // failure. localPort 0 lets the library choose. Blocks.
    virtual int startTunnel(RelaySession session, int localPort, int remotePort) = 0;
    // Starts a local proxy into the device (callers pass 0, 0); > 0 when it
    // started. Blocks.
    virtual int startProxy(RelaySession session, int first, int second) = 0;
    // 0 inactive, 4 connected, 6 network failure, 7 authentication failure.
    virtual int state(RelaySession session) = 0;
    virtual int connectionMode(RelaySession session) = 0;
    // Ends the session; no callback runs for it afterwards and the handle is
    // not used again.
    virtual void close(RelaySession session) = 0;
};

// The library in use; the built-in "not available" one unless replaced. A
// caller keeps it alive for as long as it holds one of its sessions.
std::shared_ptr<RelayLibrary> relayLibrary();
// Installs `library` (nullptr restores the built-in one).
void setRelayLibrary(std::shared_ptr<RelayLibrary> library);

} // namespace orv::platform
