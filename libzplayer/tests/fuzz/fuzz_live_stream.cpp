// The live stream reader on arbitrary answers of a recording server: status
// line, header lines, the return-code line and frames over a loopback
// connection, each frame handed to the frame description parsers as a
// player does. The first input byte picks the server generation.
#include "core/config/globalresourcemanager.h"
#include "core/media/media_stream_connection_interfaces.h"
#include "fuzz_stream_support.h"
#include "live/livestreamconnection.h"
#include "player/framedescription.h"

#include <memory>
#include <vector>

using namespace zplayer;

namespace {

class FrameSink : public INullMediaStreamEventImpl<FrameSink> {
public:
    int32_t OnFrame(IGetMediaStreamConnection*, const uint8_t* header, const uint8_t* payload) override
    {
        const wendix::FrameHeader h = ReadFrameHeader(header);
        MediaFrameInfo info{};
        std::vector<uint8_t> fixed;
        const uint8_t* shared = payload;
        ParseCodedFrameInfo(h, shared, fixed, &info);
        shared = payload;
        ParseAudioFrameInfo(h, shared, fixed, &info);
        // The in-place readers on a copy of their own (the fix-ups write).
        std::vector<uint8_t> own(payload, payload + h.payloadSize);
        ParseFrameInfo(h, own.data(), &info);
        FormatMediaFrameHeader(201, h);
        return 0;
    }
};

struct Setup {
    Setup()
    {
        fuzzpeer::UseDefaultEngineConfiguration("fuzz_live_stream");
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
    fuzzpeer::RunUntilEnded(*setup.io, ended);
    return 0;
}
