#pragma once
// A relay library for tests (installed with orv::platform::setRelayLibrary).
// It records what it is asked (sites, log folders, request properties in
// order, connects, tunnel and proxy requests, closes), answers with the
// results the test sets (for every session alike, or one scripted step per
// connect), reports state changes from a thread of its own, and can stand a
// real tunnel: a loopback forwarder on 127.0.0.1 whose connections go on to
// a target port on 127.0.0.1 (the simulator's).
#include "relay/relaylibrary.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvtest {

// Listens on 127.0.0.1 (a given port, or any) and pumps every accepted
// connection to 127.0.0.1:target, one thread per connection; stops (and
// drops its connections) when destroyed.
class LoopbackForwarder {
public:
    LoopbackForwarder(int localPort, int target) : m_target(target)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr = loopback(localPort);
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listener, 16) != 0) {
            ::close(m_listener);
            m_listener = -1;
            return;
        }
        socklen_t len = sizeof addr;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
    }
    ~LoopbackForwarder()
    {
        m_stop = true;
        if (m_acceptor.joinable())
            m_acceptor.join();
        std::vector<std::thread> pumps;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            pumps.swap(m_pumps);
        }
        for (std::thread& t : pumps)
            t.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }
    LoopbackForwarder(const LoopbackForwarder&) = delete;
    LoopbackForwarder& operator=(const LoopbackForwarder&) = delete;

    // The local port, 0 when it could not listen (the port was taken).
    int port() const { return m_port; }
    int connections() const { return m_connections.load(); }

private:
    static sockaddr_in loopback(int port)
    {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(uint16_t(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return addr;
    }
    void acceptLoop()
    {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                continue;
            const int upstream = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr = loopback(m_target);
            if (::connect(upstream, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
                ::close(upstream);
                ::close(client);
                continue;
            }
            ++m_connections;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pumps.emplace_back([this, client, upstream] { pump(client, upstream); });
        }
    }
    // Copies both ways until either side ends or the forwarder stops.
    void pump(int a, int b)
    {
        char buffer[16384];
        bool open = true;
        while (open && !m_stop) {
            pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            if (::poll(p, 2, 50) <= 0)
                continue;
            for (int i = 0; i < 2 && open; ++i) {
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = ::recv(p[i].fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    open = false;
                    break;
                }
                const int to = i == 0 ? b : a;
                for (ssize_t sent = 0; sent < n;) {
                    const ssize_t w = ::send(to, buffer + sent, size_t(n - sent), MSG_NOSIGNAL);
                    if (w <= 0) {
                        open = false;
                        break;
                    }
                    sent += w;
                }
            }
        }
        ::close(a);
        ::close(b);
    }

    const int m_target;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::thread> m_pumps;
};

class ScriptedRelayLibrary : public orv::platform::RelayLibrary {
public:
    using RelaySession = orv::platform::RelaySession;

    // One connect's answer, taken in order; without steps left the fields
    // below answer. A connect that fails reports `failState` from the
    // library's thread before it returns (the library decides, then
    // answers).
    struct Step {
        int connect = 0;       // 0 connected, else the connect result
        int failState = 0;     // reported when the connect fails
        int delayMs = 0;       // the connect blocks this long
        std::function<void()> action = {}; // run as the connect starts (on the caller's thread)
    };

    std::mutex m;
    // Answers for every session without a step.
    int connectResult = 0;
    int failState = 0;
    // startTunnel's port: forwardTo > 0 stands a forwarder to that port and
    // answers its local port; otherwise tunnelPort (a preferred local port
    // is refused with -2 when refusePreferred).
    int forwardTo = 0;
    int tunnelPort = 40001;
    bool refusePreferred = true;
    int proxyResult = 1;
    // The connection mode of a connected session.
    int mode = 2;

    RelaySession next = 100;
    std::vector<RelaySession> created, closed;
    std::vector<std::pair<std::string, std::string>> connects; // device, token
    std::vector<std::pair<int, int>> tunnels;                   // local, remote port asked
    std::vector<RelaySession> proxies;
    std::vector<int> sites;
    std::vector<std::string> logPaths;
    // "clear" for a clear, else "name=value", in the order asked.
    std::vector<std::string> properties;
    std::map<RelaySession, std::pair<orv::platform::RelayStateCallback, void*>> callbacks;
    std::map<RelaySession, int> states;
    std::map<RelaySession, std::unique_ptr<LoopbackForwarder>> forwarders;

    explicit ScriptedRelayLibrary(std::deque<Step> steps = {}) : m_steps(std::move(steps)) {}

    std::string version() override { return "scripted-1.0"; }
    void setLogPath(const std::string& folder) override
    {
        std::lock_guard<std::mutex> l(m);
        logPaths.push_back(folder);
    }
    void setSite(int code) override
    {
        std::lock_guard<std::mutex> l(m);
        sites.push_back(code);
    }
    void clearRequestProperties() override
    {
        std::lock_guard<std::mutex> l(m);
        properties.push_back("clear");
    }
    void setRequestProperty(const char* name, const char* value) override
    {
        std::lock_guard<std::mutex> l(m);
        properties.push_back(std::string(name) + "=" + value);
    }
    RelaySession createSession() override
    {
        std::lock_guard<std::mutex> l(m);
        created.push_back(++next);
        states[next] = 1;
        return next;
    }
    void setStateChangeCallback(RelaySession s, orv::platform::RelayStateCallback cb, void* ctx) override
    {
        std::lock_guard<std::mutex> l(m);
        callbacks[s] = {cb, ctx};
    }
    int connect(RelaySession s, const char* device, const char* token) override
    {
        Step step;
        {
            std::lock_guard<std::mutex> l(m);
            connects.emplace_back(device, token);
            if (!m_steps.empty()) {
                step = m_steps.front();
                m_steps.pop_front();
            } else {
                step.connect = connectResult;
                step.failState = failState;
            }
        }
        if (step.action)
            step.action();
        std::this_thread::sleep_for(std::chrono::milliseconds(step.delayMs));
        if (step.connect != 0) {
            report(s, unsigned(step.failState));
            return step.connect;
        }
        report(s, 4);
        return 0;
    }
    int startTunnel(RelaySession s, int localPort, int remotePort) override
    {
        std::lock_guard<std::mutex> l(m);
        tunnels.emplace_back(localPort, remotePort);
        if (forwardTo > 0) {
            auto forwarder = std::make_unique<LoopbackForwarder>(localPort, forwardTo);
            const int port = forwarder->port();
            if (port <= 0)
                return -2;
            forwarders[s] = std::move(forwarder);
            return port;
        }
        return localPort != 0 && refusePreferred ? -2 : (localPort != 0 ? localPort : tunnelPort);
    }
    int startProxy(RelaySession s, int, int) override
    {
        std::lock_guard<std::mutex> l(m);
        proxies.push_back(s);
        return proxyResult;
    }
    int state(RelaySession s) override
    {
        std::lock_guard<std::mutex> l(m);
        auto it = states.find(s);
        return it == states.end() ? 0 : it->second;
    }
    int connectionMode(RelaySession s) override
    {
        const int current = state(s);
        std::lock_guard<std::mutex> l(m);
        return current == 4 ? mode : 0;
    }
    void close(RelaySession s) override
    {
        std::unique_ptr<LoopbackForwarder> forwarder;
        {
            std::lock_guard<std::mutex> l(m);
            closed.push_back(s);
            callbacks.erase(s);
            states.erase(s);
            auto it = forwarders.find(s);
            if (it != forwarders.end()) {
                m_forwardedClosed += it->second->connections();
                forwarder = std::move(it->second);
                forwarders.erase(it);
            }
        }
    }
    // The library reports a state change from a thread of its own, and
    // returns once the callback has run.
    void report(RelaySession s, unsigned state)
    {
        std::pair<orv::platform::RelayStateCallback, void*> cb{nullptr, nullptr};
        {
            std::lock_guard<std::mutex> l(m);
            auto it = callbacks.find(s);
            if (it != callbacks.end())
                cb = it->second;
            states[s] = int(state);
        }
        std::thread libraryThread([cb, state] {
            if (cb.first)
                cb.first(state, cb.second);
        });
        libraryThread.join();
    }

    std::vector<RelaySession> closedList()
    {
        std::lock_guard<std::mutex> l(m);
        return closed;
    }
    std::vector<RelaySession> createdList()
    {
        std::lock_guard<std::mutex> l(m);
        return created;
    }
    RelaySession last()
    {
        std::lock_guard<std::mutex> l(m);
        return created.empty() ? 0 : created.back();
    }
    std::vector<std::string> tokens()
    {
        std::lock_guard<std::mutex> l(m);
        std::vector<std::string> out;
        for (const auto& c : connects)
            out.push_back(c.second);
        return out;
    }
    std::vector<std::pair<int, int>> tunnelList()
    {
        std::lock_guard<std::mutex> l(m);
        return tunnels;
    }
    int closes()
    {
        std::lock_guard<std::mutex> l(m);
        return int(closed.size());
    }
    // Connections the forwarders carried so far (open ones included).
    int forwardedConnections()
    {
        std::lock_guard<std::mutex> l(m);
        int n = m_forwardedClosed;
        for (const auto& f : forwarders)
            n += f.second->connections();
        return n;
    }

private:
    std::deque<Step> m_steps;
    int m_forwardedClosed = 0;
};

} // namespace orvtest
