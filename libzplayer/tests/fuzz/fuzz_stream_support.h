// What the fuzz programs of the stream readers share: a loopback peer, an
// engine configuration of defaults only, and running the reader to its end.
#pragma once

#include <boost/asio/io_context.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace fuzzpeer {

// Every connection the peer accepts gets the current input as the peer's
// whole answer, then the end of its sending; what the reader sends is read
// and dropped until the reader closes. One connection at a time, for the
// process's life.
class LoopbackPeer {
public:
    LoopbackPeer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 16) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::perror("loopback peer");
            std::abort();
        }
        m_port = ntohs(address.sin_port);
        std::thread([this] { Serve(); }).detach();
    }

    uint16_t Port() const { return m_port; }

    // The answer of the next connection.
    void SetAnswer(const uint8_t* data, size_t size)
    {
        std::lock_guard lock(m_mutex);
        m_answer.assign(reinterpret_cast<const char*>(data), size);
    }

private:
    void Serve()
    {
        for (;;) {
            const int connection = ::accept(m_listener, nullptr, nullptr);
            if (connection < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return;
            }
            std::string answer;
            {
                std::lock_guard lock(m_mutex);
                answer = m_answer;
            }
            size_t sent = 0;
            while (sent < answer.size()) {
                const ssize_t n = ::send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<size_t>(n);
            }
            ::shutdown(connection, SHUT_WR);
            char sink[4096];
            while (::recv(connection, sink, sizeof sink, 0) > 0) {
            }
            ::close(connection);
        }
    }

    int m_listener = -1;
    uint16_t m_port = 0;
    std::mutex m_mutex; // guards m_answer
    std::string m_answer;
};

// Points the engine at an empty configuration folder: defaults only (no
// local daemon), and no log file.
inline void UseDefaultEngineConfiguration(const char* program)
{
    const auto dir = std::filesystem::temp_directory_path() / (std::string(program) + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("LIBZPLAYER_CFG_PATH", dir.c_str(), 1);
    ::setenv("LIBZPLAYER_LOG_PATH", dir.c_str(), 1);
}

// Runs the reader's handlers on this thread until it has ended. Every state
// of a reader is bounded by its own timeouts: one that neither ends nor does
// any work for 10 s has lost its way.
inline void RunUntilEnded(boost::asio::io_context& io, const bool& ended)
{
    io.restart();
    while (!ended) {
        if (io.run_one_for(std::chrono::seconds(10)) == 0) {
            std::fprintf(stderr, "the stream reader neither ended nor did any work for 10 s\n");
            std::abort();
        }
    }
    io.poll();
}

} // namespace fuzzpeer
