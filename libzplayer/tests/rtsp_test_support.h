// Test support of the RTSP player: the simulator's RTSP camera
// (simulator/orvsim/rtspserver.py, GStreamer's RTSP server under the system
// interpreter) as a child process, and an owner that also records the stream
// status reports.
#pragma once

#include "stdfile_test_support.h"

#include <zplayer/mediasourceinfo.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program; posix_spawn is given it so that the child runs
// with this process's environment.
extern char** environ;

namespace rtsptest {

// One RTSP camera on a free loopback port, ended (by its pid) when the
// object goes.
class Camera {
public:
    // Blocks until the child prints its first line or closes its output. Failures don't throw:
    // they leave port() at 0, so a caller can tell a camera that never listened by that value.
    explicit Camera(std::vector<std::string> args)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        std::vector<std::string> argv = {ORV_TEST_SYSTEM_PYTHON3, "-m", "orvsim.rtspserver", "--cache",
                                         ORV_TEST_MEDIA_CACHE};
        argv.insert(argv.end(), args.begin(), args.end());
        // posix_spawn takes mutable, null-terminated pointers. They point into the strings of
        // argv, so argv must not change once this loop has run.
        std::vector<char*> raw;
        for (std::string& a : argv)
            raw.push_back(a.data());
        raw.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The actions run in the child in the order they were added. Its standard output becomes
        // the pipe, and the change of directory lets Python's -m find the orvsim package.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addchdir_np(&actions, ORV_TEST_SIMULATOR_DIR);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
        // The parent gives up its own write end as well. With it open, the fgets below would never
        // see the end of the file if the child died without printing a port.
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            ::close(fds[0]);
            return;
        }
        // Set only after a successful spawn, because the destructor signals whatever pid is stored
        // here.
        m_pid = pid;
        // "port N" once it listens (the first start also makes the clip).
        FILE* out = ::fdopen(fds[0], "r");
        // A first line of any other form leaves m_port at 0.
        char line[128] = {};
        if (out && std::fgets(line, sizeof line, out))
            std::sscanf(line, "port %d", &m_port);
        // fclose also closes fds[0]; the descriptor is closed directly only when fdopen gave no
        // stream to own it.
        if (out)
            std::fclose(out);
        else
            ::close(fds[0]);
    }
    ~Camera()
    {
        // The guard matters beyond saving work: kill() with -1 would signal every process this
        // user may signal.
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        // Gives the child up to 200 x 25 ms = 5 s to end after SIGTERM. The waitpid that sees it
        // end also reaps it; past that, SIGKILL and a blocking wait make sure no zombie stays.
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
    }
    // A copy would hold the same pid, and both destructors would signal and wait for it.
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    int port() const { return m_port; }
    // The credentials go directly before the host, so the caller must include the "@", as in
    // "user:pw@".
    std::string Url(const std::string& credentials = "") const
    {
        return "rtsp://" + credentials + "127.0.0.1:" + std::to_string(m_port) + "/clip";
    }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

inline zplayer::RtspMediaSourceInfo RtspSource(const std::string& url, int32_t transport)
{
    zplayer::RtspMediaSourceInfo record{};
    record.type = zplayer::MEDIA_SOURCE_RTSP;
    // The record starts zeroed and the last byte is never written, so a URL that is too long is
    // cut but still terminated.
    std::strncpy(record.url, url.c_str(), sizeof record.url - 1);
    record.transport = transport;
    return record;
}

struct StatusSeen {
    int32_t status;
    int32_t code;
    std::chrono::steady_clock::time_point at;
};

class Owner : public filetest::Owner {
public:
    void OnStatusChanged(zplayer::IMediaStreamPlayer*, int32_t status, int32_t code) override
    {
        // A report that comes after closing is counted as late and still recorded below.
        if (closed)
            ++lateCalls;
        std::lock_guard lock(mutex);
        statuses.push_back({status, code, std::chrono::steady_clock::now()});
    }
    void OnNotify(zplayer::IMediaStreamPlayer* sender, uint32_t id, const void* data, uint64_t size) override
    {
        filetest::Owner::OnNotify(sender, id, data, size);
        if (id != zplayer::MEDIA_EVENT_FRAME_DROPPED || !data)
            return;
        // The payload is read as a kind followed by a count: {2, 5} adds 5 to dropped[2]. Copying
        // it out makes no demand on the alignment of data.
        uint32_t pair[2];
        std::memcpy(pair, data, sizeof pair);
        std::lock_guard lock(mutex);
        if (pair[0] == 1 || pair[0] == 2)
            dropped[pair[0]] += pair[1];
    }
    uint32_t Dropped(uint32_t kind)
    {
        std::lock_guard lock(mutex);
        return kind < 3 ? dropped[kind] : 0;
    }
    // Returns a copy made under the lock, so a test can walk it while further reports arrive.
    std::vector<StatusSeen> Statuses()
    {
        std::lock_guard lock(mutex);
        return statuses;
    }
    // How many reports of `status` (with `code`, unless any) arrived.
    int CountStatus(int32_t status, int64_t code = -1)
    {
        std::lock_guard lock(mutex);
        // A negative code means any. The 64-bit parameter lets a failure code be passed as a
        // positive number: 0x80004005 is narrowed to -2147467259 and compared with that, whereas
        // the negative form would match every code.
        int n = 0;
        for (const StatusSeen& s : statuses)
            if (s.status == status && (code < 0 || s.code == static_cast<int32_t>(code)))
                ++n;
        return n;
    }

    // Both fields are guarded by the mutex; use the accessors while the player can still report.
    std::vector<StatusSeen> statuses;
    uint32_t dropped[3] = {};
};

} // namespace rtsptest
