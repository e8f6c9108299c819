#pragma once
// Relay tunnels to a device through the maker's relay service. The relay
// library is not available on this platform: the built-in backend builds no
// tunnel and reports every session as inactive. A backend can be installed
// in its place (tests script attempts with one).
#include <memory>
#include <string>

namespace orv::platform {

struct RelayTunnelRequest {
    std::string deviceId;
    std::string accessToken;
    int remotePort = 0;
    std::string cloudDeviceName;
    bool useLocalProxy = false;
};

class RelayTunnelBackend {
public:
    virtual ~RelayTunnelBackend() = default;
    // Builds (or reuses) the device's tunnel; the local port forwarding to
    // it, or 0 when none could be built. May block for a long time.
    virtual int openLocalPort(const RelayTunnelRequest& request) = 0;
    // Closes the device's tunnel; nothing happens without one.
    virtual void close(const std::string& deviceId) = 0;
    // State of the device's last session: 0 inactive, 6 network or
    // connectivity-check failure, 7 authentication failure, others as the
    // backend defines them.
    virtual int sessionState(const std::string& deviceId) = 0;
    // How the session carries traffic: 2 when relayed through the service.
    virtual int connectionMode(const std::string& deviceId) = 0;
};

// The backend in use; the built-in "not available" one unless replaced. A
// caller keeps it alive for its call even when another is installed.
std::shared_ptr<RelayTunnelBackend> relayTunnelBackend();
// Installs `backend` (nullptr restores the built-in one).
void setRelayTunnelBackend(std::shared_ptr<RelayTunnelBackend> backend);

} // namespace orv::platform
