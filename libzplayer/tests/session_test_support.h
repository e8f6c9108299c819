// Shared pieces of the session tests: engine set-up (configuration with the
// Center client registration, I/O services), a log capture, a tiny loopback
// peer that records the bytes it receives and answers as told, and an event
// sink for event 2200.
#pragma once

#include "engine_test_support.h"

#include "core/config/globalresourcemanager.h"
#include "core/ioservice/ioservicemanager.h"
#include "session/serverinterfaces.h"

#include <zcom/zcom_ext.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/executor_work_guard.hpp>

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sessiontest {

// Engine writes this pair to the configuration and the Center test expects it in the form body, so
// both sides must use these constants.
inline constexpr const char* kClientId = "0123456789abcdef0123456789abcdef";
inline constexpr const char* kClientSecret = "fedcba9876543210fedcba9876543210";

using enginetest::CaptureAppender;

// Configuration in a folder of its own, all loggers at TRACE into the capture,
// and the engine's I/O services running.
class Engine {
public:
    // The static local is built once, on the first call, and lasts until the process ends. All
    // tests of the process share its configuration and log capture.
    static Engine& Get()
    {
        static Engine engine;
        return engine;
    }

private:
    Engine()
    {
        namespace fs = std::filesystem;
        // The process id keeps test programs that run at the same time out of each other's folder.
        const fs::path dir = fs::temp_directory_path() / ("sessiontest-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // on disk before the resource manager is fetched below.
        std::ofstream(dir / "libzplayer.cfg")
            << "[center]\nclient_id=" << kClientId << "\nclient_secret=" << kClientSecret << "\n";
        ::setenv("LIBZPLAYER_CFG_PATH", dir.c_str(), 1);
        ::setenv("LIBZPLAYER_LOG_PATH", (dir / "log").c_str(), 1);
        m_config = zplayer::CGlobalResourceManager::GetInstance();
        // The smart pointer takes over the new appender. The root logger gets a reference of its
        // own later, and this member keeps the capture readable for the tests.
        m_capture = log4cplus::SharedAppenderPtr(new CaptureAppender);
        log4cplus::Logger root = log4cplus::Logger::getRoot();
        root.setLogLevel(log4cplus::TRACE_LOG_LEVEL);
        root.addAppender(m_capture);
        // Comes last, so the services start with the configuration and the log capture in place.
        zplayer::CIoServiceManager::GetInstance().Enable();
    }
    std::shared_ptr<zplayer::CGlobalResourceManager> m_config;
    log4cplus::helpers::SharedObjectPtr<log4cplus::Appender> m_capture;

public:
    // The cast holds because the constructor stores nothing but a CaptureAppender in this member.
    // The pointer is borrowed and must not be deleted.
    CaptureAppender* capture() { return static_cast<CaptureAppender*>(m_capture.get()); }
};

// A loopback peer: each connection's bytes are recorded; `reply` is sent once
// the request head (and a body of the given Content-Length) has arrived,
// unless `silent`; the connection is closed after the reply unless
// `keepOpen`. `closeAtOnce` drops each connection unanswered.
class TinyServer {
public:
    // One behaviour serves all connections. closeAtOnce wins over the other fields, as nothing is
    // read then, and with silent set neither reply nor keepOpen has an effect. A test that gives
    // only a reply text gets the flags' defaults.
    struct Behaviour {
        std::string reply;
        bool silent = false;
        bool keepOpen = false;
        bool closeAtOnce = false;
    };

    // Port 0 lets the system choose a free port. The acceptor binds and listens in its
    // constructor, so Port() is valid at once and early connections wait in the queue.
    explicit TinyServer(Behaviour behaviour, bool v6 = false)
        : m_behaviour(std::move(behaviour)),
          m_acceptor(m_io,
                     boost::asio::ip::tcp::endpoint(
                         v6 ? boost::asio::ip::make_address("::1") : boost::asio::ip::make_address("127.0.0.1"), 0))
    {
        // The first accept is queued before the thread starts; without pending work run() would
        // return immediately.
        Accept();
        m_thread = std::thread([this] { m_io.run(); });
    }
    ~TinyServer()
    {
        // The handlers use this object, so the loop is stopped and its thread joined before any
        // member is destroyed.
        m_io.stop();
        m_thread.join();
    }

    uint16_t Port() const { return m_acceptor.local_endpoint().port(); }

    // Bytes of the n-th connection once its request is complete (waits up to
    // timeoutMs; empty when none came).
    std::string Received(size_t n = 0, int timeoutMs = 5000)
    {
        std::unique_lock lock(m_mutex);
        // The predicate is checked before waiting too, so a request that completed earlier is
        // found at once. The index follows the order in which requests completed; a connection
        // that never sends a whole request takes no place.
        m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_done.size() > n; });
        return m_done.size() > n ? m_done[n] : std::string();
    }
    size_t Connections()
    {
        // Counts accepted connections, including those dropped at once or still incomplete, so it
        // can exceed the number of recorded requests.
        std::lock_guard lock(m_mutex);
        return m_accepted;
    }

private:
    struct Conn : std::enable_shared_from_this<Conn> {
        explicit Conn(boost::asio::io_context& io) : socket(io) {}
        boost::asio::ip::tcp::socket socket;
        std::string data;
        char buf[4096];
    };

    void Accept()
    {
        auto conn = std::make_shared<Conn>(m_io);
        // The handler holds the connection, which keeps the socket alive while the accept is
        // pending; later handlers take over that reference.
        m_acceptor.async_accept(conn->socket, [this, conn](const boost::system::error_code& ec) {
            if (ec)
                return;
            {
                std::lock_guard lock(m_mutex);
                ++m_accepted;
            }
            if (m_behaviour.closeAtOnce) {
                boost::system::error_code e;
                conn->socket.close(e);
            } else {
                Read(conn);
            }
            // Reading is asynchronous, so the next connection can be accepted while this one is
            // still being served.
            Accept();
        });
    }

    static bool Complete(const std::string& data)
    {
        const size_t head = data.find("\r\n\r\n");
        if (head == std::string::npos)
            return false;
        size_t length = 0;
        // The name is matched with exactly this spelling, and only before the blank line, so the
        // same words inside a body are ignored. Its 16 characters, space included, are skipped to
        // reach the number.
        const size_t cl = data.find("Content-Length: ");
        if (cl != std::string::npos && cl < head)
            length = std::stoul(data.substr(cl + 16));
        // With the blank line found at 100 and a length of 5, the request is complete at 109
        // bytes: 100 of head, 4 for the line ends and 5 of body.
        return data.size() >= head + 4 + length;
    }

    void Read(std::shared_ptr<Conn> conn)
    {
        conn->socket.async_read_some(boost::asio::buffer(conn->buf),
                                     [this, conn](const boost::system::error_code& ec, size_t n) {
                                         if (ec)
                                             return;
                                         // Comparing the state before and after the new bytes
                                         // makes OnRequest run once per connection, on the piece
                                         // that completes the request, however the data is split.
                                         const bool was = Complete(conn->data);
                                         conn->data.append(conn->buf, n);
                                         if (!was && Complete(conn->data))
                                             OnRequest(conn);
                                         // Reading goes on after the request, so a close by the
                                         // client arrives as an error, which ends the chain and
                                         // drops its hold on the connection.
                                         Read(conn);
                                     });
    }

    void OnRequest(std::shared_ptr<Conn> conn)
    {
        {
            std::lock_guard lock(m_mutex);
            // Stored before any reply is sent, so a silent peer records too. It is a copy, and
            // bytes arriving later do not change it.
            m_done.push_back(conn->data);
        }
        m_cv.notify_all();
        if (m_behaviour.silent)
            return;
        // async_write only refers to the buffer, so the handler shares ownership of the text until
        // the write is over.
        auto text = std::make_shared<std::string>(m_behaviour.reply);
        boost::asio::async_write(conn->socket, boost::asio::buffer(*text),
                                 [this, conn, text](const boost::system::error_code&, size_t) {
                                     if (!m_behaviour.keepOpen) {
                                         boost::system::error_code e;
                                         // Closing is also what ends a reply without a
                                         // Content-Length. Errors are ignored because the client
                                         // may already have gone.
                                         conn->socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, e);
                                         conn->socket.close(e);
                                     }
                                 });
    }

    Behaviour m_behaviour;
    // Declared before the acceptor, which is constructed from it; members are initialized in the
    // order of declaration.
    boost::asio::io_context m_io;
    boost::asio::ip::tcp::acceptor m_acceptor;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::string> m_done;
    size_t m_accepted = 0;
};

// The reason phrase is X for any status. HttpReply(200, "{}", true) gives the status line
// "HTTP/1.1 200 X" and a Content-Length of 2.
inline std::string HttpReply(int status, const std::string& body, bool http11 = false)
{
    return std::string(http11 ? "HTTP/1.1 " : "HTTP/1.0 ") + std::to_string(status) +
           " X\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Collects event 2200.
class EventSink final : public zplayer::IQMediaEvent {
public:
    ZRESULT QueryInterface(const ZIID* iid, void** out) override
    {
        if (zcom::IsEqualGuid(*iid, IID_IQUnknown) || zcom::IsEqualGuid(*iid, zplayer::IQMediaEvent::kIid)) {
            *out = static_cast<zplayer::IQMediaEvent*>(this);
            // The pointer handed out carries a reference that the caller has to release.
            AddRef();
            return 0;
        }
        *out = nullptr;
        return ZCOM_E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++m_refs; }
    // Reaching zero deletes nothing: the count starts at 1 for the test that owns the sink, and
    // the sink must outlive whoever still delivers events to it.
    uint32_t Release() override { return --m_refs; }
    ZRESULT OnEvent(IQUnknown*, uint32_t id, const void* data, uint64_t) override
    {
        // Events may arrive on another thread than the one waiting, so the list is locked. The
        // event data is copied, since the pointer is used only during this call; other event ids
        // are accepted without being stored.
        std::lock_guard lock(m_mutex);
        if (id == zplayer::MEDIA_SERVER_EVENT_LOGIN_RESULT)
            m_events.push_back(*static_cast<const zplayer::LoginResultEventData*>(data));
        m_cv.notify_all();
        return 0;
    }
    // The n-th event, waiting up to timeoutMs; false when it did not come.
    bool Wait(size_t n, zplayer::LoginResultEventData* out, int timeoutMs = 10000)
    {
        std::unique_lock lock(m_mutex);
        // The index counts from zero, so Wait(0, ...) returns at the first event. Events stay in
        // the list and can be read again.
        if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_events.size() > n; }))
            return false;
        if (out)
            *out = m_events[n];
        return true;
    }
    size_t Count()
    {
        std::lock_guard lock(m_mutex);
        return m_events.size();
    }

private:
    std::atomic<uint32_t> m_refs{1};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<zplayer::LoginResultEventData> m_events;
};

inline zplayer::MediaServerInfoBase MakeRecord(int32_t type, const std::string& host, uint16_t port, bool tls,
                                               const std::string& user, const std::string& password)
{
    // Everything starts at zero, and each copy below stops one byte short of its field, so the
    // texts stay terminated and longer ones are cut.
    zplayer::MediaServerInfoBase r{};
    r.type = type;
    std::strncpy(r.host, host.c_str(), sizeof r.host - 1);
    r.port = port;
    r.tls = tls ? 1 : 0;
    std::strncpy(r.user, user.c_str(), sizeof r.user - 1);
    std::strncpy(r.password, password.c_str(), sizeof r.password - 1);
    return r;
}

using enginetest::IoThread;
using enginetest::WaitFor;

} // namespace sessiontest
