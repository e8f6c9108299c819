#include "relay/relaylibrary.h"

#include <atomic>
#include <mutex>

namespace orv::platform {

namespace {

class UnavailableRelayLibrary final : public RelayLibrary {
public:
    std::string version() override { return "no_p2p"; }
    void setLogPath(const std::string&) override {}
    void setSite(int) override {}
    void clearRequestProperties() override {}
    void setRequestProperty(const char*, const char*) override {}
    // Sessions exist (so callers follow their usual order) but never connect.
    RelaySession createSession() override { return ++m_next; }
    void setStateChangeCallback(RelaySession, RelayStateCallback, void*) override {}
    int connect(RelaySession, const char*, const char*) override { return -1; }
    int startTunnel(RelaySession, int, int) override { return 0; }
    int startProxy(RelaySession, int, int) override { return 0; }
    int state(RelaySession) override { return 0; }
    int connectionMode(RelaySession) override { return 0; }
    void close(RelaySession) override {}

private:
    std::atomic<RelaySession> m_next{0};
};

std::mutex g_mutex;
std::shared_ptr<RelayLibrary> g_library;

} // namespace

std::shared_ptr<RelayLibrary> relayLibrary()
{
    static const std::shared_ptr<RelayLibrary> unavailable = std::make_shared<UnavailableRelayLibrary>();
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_library ? g_library : unavailable;
}

void setRelayLibrary(std::shared_ptr<RelayLibrary> library)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_library = std::move(library);
}

} // namespace orv::platform
