#include "relay/relaytunnel.h"

#include <mutex>

namespace orv::platform {

namespace {

class UnavailableRelay final : public RelayTunnelBackend {
public:
    int openLocalPort(const RelayTunnelRequest&) override { return 0; }
    void close(const std::string&) override {}
    int sessionState(const std::string&) override { return 0; }
    int connectionMode(const std::string&) override { return 0; }
};

std::mutex g_mutex;
std::shared_ptr<RelayTunnelBackend> g_backend;

} // namespace

std::shared_ptr<RelayTunnelBackend> relayTunnelBackend()
{
    static const std::shared_ptr<RelayTunnelBackend> unavailable = std::make_shared<UnavailableRelay>();
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_backend ? g_backend : unavailable;
}

void setRelayTunnelBackend(std::shared_ptr<RelayTunnelBackend> backend)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_backend = std::move(backend);
}

} // namespace orv::platform
