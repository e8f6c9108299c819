// One boost.asio I/O service per purpose, created on first demand while the
// engine runs, each with its own named, prioritised managed threads.
#pragma once

#include "core/utils/log_utils.h"

#include <boost/asio/io_context.hpp>

#include <array>
#include <memory>
#include <mutex>

namespace zplayer {

enum IoServiceKind : int {
    IO_SERVICE_BG = 0,     // "bg srv": timers and background work, 1 thread, Idle
    IO_SERVICE_NW = 1,     // "nw srv": control and network work, 1 thread, Below Normal
    IO_SERVICE_STREAM = 2, // "stream srv": stream connections, pool, Below Normal
    IO_SERVICE_SS = 3,     // "ss srv": playback snapshots, 1 thread, Below Normal
    IO_SERVICE_ANN = 4,    // "ann srv": playback announcements, 1 thread, Idle
    IO_SERVICE_MSS = 5,    // "mss srv": live snapshots, 1 thread, Below Normal
    IO_SERVICE_KIND_COUNT = 6,
};

class CIoServiceManager {
public:
    static CIoServiceManager& GetInstance();

    // The kind's context, created on first demand; empty while disabled, for
    // an unknown kind, or when the service's threads cannot start. The
    // reference keeps the service (and its threads' work guard) alive.
    std::shared_ptr<boost::asio::io_context> GetIoService(int kind);

    void Enable();
    // Empties every slot; services end once their last user lets go.
    void Disable();
    bool IsEnabled() const;

    // Thread count for stream services created from now on (at least 1).
    void SetStreamThreadCount(uint32_t count);
    uint32_t GetStreamThreadCount() const;

    class CIoServiceObject;

private:
    CIoServiceManager() = default;

    mutable std::mutex m_mutex; // guards everything below
    bool m_enabled = false;
    std::array<std::shared_ptr<CIoServiceObject>, IO_SERVICE_KIND_COUNT> m_slots;
    uint32_t m_streamThreadCount = 1;
};

const char* IoServiceName(int kind) noexcept;

// Body of every service thread: runs the context until it has no more work,
// logging and re-running after any error or exception from a handler.
void run_asio_io_service(const CLogger1& log, const std::shared_ptr<boost::asio::io_context>& ctx,
                         const std::string& name);

} // namespace zplayer
