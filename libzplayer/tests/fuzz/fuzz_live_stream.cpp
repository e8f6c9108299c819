// The live stream reader on arbitrary answers of a recording server: status
// line, header lines, the return-code line and frames over a loopback
// connection, each frame handed to the frame description parsers as a
// player does. The first input byte picks the server generation.
#include "core/config/globalresourcemanager.h"
#include "core/media/media_stream_connection_interfaces.h"
#include "fuzz_loopback_peer.h"
#include "live/livestreamconnection.h"
#include "player/framedescription.h"

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace zplayer;

namespace {

class FrameSink : public INullMediaStreamEventImpl<FrameSink> {
public:
    int32_t OnFrame(IGetMediaStreamConnection*, const uint8_t* header, const uint8_t* payload) override
    {
        const wendix::FrameHeader h = ReadFrameHeader(header);
        MediaFrameInfo info{};
        ParseFrameInfo(h, payload, &info);
        ParseAudioFrameInfo(h, payload, &info);
        FormatMediaFrameHeader(201, h);
        return 0;
    }
};

struct Setup {
    Setup()
    {
        // An empty configuration folder: defaults only, no local daemon.
        const auto dir = std::filesystem::temp_directory_path() / ("fuzz_live_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        ::setenv("LIBZPLAYER_CFG_PATH", dir.c_str(), 1);
        ::setenv("LIBZPLAYER_LOG_PATH", dir.c_str(), 1);
        // Held for the process, as the engine's media service holds it.
        config = CGlobalResourceManager::GetInstance();
    }
    std::shared_ptr<CGlobalResourceManager> config;
    std::shared_ptr<boost::asio::io_context> io = std::make_shared<boost::asio::io_context>();
    fuzzpeer::LoopbackPeer peer;
};

constexpr int32_t kTypes[] = {101, 201, 301};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    if (size < 1)
        return 0;
    setup.peer.SetAnswer(data + 1, size - 1);
    bool ended = false;
    auto connection = CreateLiveStreamConnection(kTypes[data[0] % 3], setup.io, [&ended](IGetMediaStreamConnection* c) {
        delete c;
        ended = true;
    });
    FrameSink sink;
    connection->SetEvent(&sink);
    connection->SetTimeout(1000, 1000);
    connection->Open("127.0.0.1", setup.peer.Port(), false, 0,
                     "GET /orvpro/streaming/getstream.cgi?ch=1&stream_id=0&sid=s HTTP/1.0\r\n\r\n");
    connection.reset();
    setup.io->restart();
    while (!ended) {
        // Every state of the reader is bounded by its timeouts: a reader that
        // waits on longer than that has lost its way.
        if (setup.io->run_one_for(std::chrono::seconds(10)) == 0) {
            std::fprintf(stderr, "live stream reader neither ended nor did any work for 10 s\n");
            std::abort();
        }
    }
    setup.io->poll();
    return 0;
}
