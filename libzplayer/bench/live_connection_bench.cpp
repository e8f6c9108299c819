// Throughput of the live stream connection: an unpaced simulator stream read
// over loopback TCP (and TLS) by one connection, frames counted in the sink.
// Prints frames per second and megabytes per second; asserts nothing.
//
//   live_connection_bench [seconds per run, default 3]
#include "live/livestreamconnection.h"
#include "live/livestreamformat.h"
#include "live_test_support.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

using namespace zplayer;

namespace {

// The counters are atomic because RunOnce reads them while frames may still be arriving.
class CountingSink : public INullMediaStreamEventImpl<CountingSink> {
public:
    // RunOnce ends the stream through this result: once stop is set, the next frame returns 1.
    int32_t OnFrame(IGetMediaStreamConnection*, const uint8_t* header, const uint8_t*) override
    {
        frames.fetch_add(1, std::memory_order_relaxed);
        // Each frame counts as its payload plus a fixed 56 bytes, so a payload of 1000 adds 1056.
        bytes.fetch_add(56 + ReadFrameHeader(header).payloadSize, std::memory_order_relaxed);
        return stop.load() ? 1 : 0;
    }
    std::atomic<uint64_t> frames{0}, bytes{0};
    std::atomic<bool> stop{false};
};

void RunOnce(const char* label, orvsim::Simulator& sim, bool tls, int seconds)
{
    livetest::IoThread io;
    CountingSink sink;
    std::mutex m;
    std::condition_variable cv;
    bool ended = false;
    // The connection is deleted here, at its end. Notifying under the lock keeps RunOnce from
    // returning and destroying cv before the call is done.
    auto conn = CreateLiveStreamConnection(201, io.io, [&](IGetMediaStreamConnection* c) {
        delete c;
        std::lock_guard lock(m);
        ended = true;
        cv.notify_all();
    });
    // Only the stream uses the TLS port; the login below goes over plain HTTP in both runs.
    const uint16_t port = static_cast<uint16_t>(tls ? sim.httpsPort() : sim.httpPort());
    const LiveMediaSourceInfo info = livetest::LiveRecord(201, "127.0.0.1", port, "1", livetest::Login(sim.httpPort()));
    // Set before Open so that the first frame already finds the sink.
    conn->SetEvent(&sink);
    if (conn->Open("127.0.0.1", port, tls, 0, BuildLiveStreamRequest(info, 1000)) != 0) {
        std::printf("%s: open failed\n", label);
        return;
    }
    // From here the connection ends through stop and the callback above, not through this handle.
    conn.reset();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    // The measured time is used because a sleep may last longer than asked.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Read before stop is set, so frames that arrive during closing are not counted.
    const uint64_t frames = sink.frames.load(), bytes = sink.bytes.load();
    sink.stop = true;
    std::unique_lock lock(m);
    // The sink, mutex and flag are locals the connection still uses, so its end is awaited, for
    // ten seconds at most.
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return ended; });
    std::printf("%-22s %9.0f frames/s %8.1f MB/s (%llu frames in %.2f s)\n", label, frames / elapsed,
                bytes / elapsed / 1e6, static_cast<unsigned long long>(frames), elapsed);
}

} // namespace

int main(int argc, char** argv)
{
    // Text that is not a number reads as 0 and is raised to one second.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    livetest::WriteEngineConfig("[ld]\nenable=0\n");
    auto sim = orvsim::Simulator::start("demo", {"--live-speed", "0"});
    ::setenv("SSL_CERT_FILE", sim->caFile().c_str(), 1);
    std::printf("live connection, channel 1 (H.264 1280x720 + AAC), unpaced simulator\n");
    RunOnce("plain TCP", *sim, false, seconds);
    RunOnce("TLS", *sim, true, seconds);
    return 0;
}
