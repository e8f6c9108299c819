// The playback get-stream connections on arbitrary answers over a loopback
// connection: the head (status line, header block, error-code line), then
// each connection's gathering of the stream: the groups of pictures of the
// GOP v2 and v1 connections, the maker's frames, and the first generation's
// frames gathered into groups. Every group handed on goes through the GOP
// sample reader, as the decoder threads do.
#include "fuzz_stream_support.h"
#include "playback/gopmediaframe.h"
#include "playback/gopv2streamconnection.h"
#include "playbackclient/framegopconnection.h"
#include "playbackclient/gopstreamconnection.h"
#include "playbackclient/zoltstreamconnection.h"

#include <log4cplus/logger.h>

#include <functional>
#include <memory>

namespace {

class Sink : public zplayer::IMediaStreamEvent {
public:
    void OnResponse(zplayer::IGetMediaStreamConnection*, uint32_t, const std::string&) override {}
    void OnReturnCode(zplayer::IGetMediaStreamConnection*, int32_t) override {}
    int32_t OnFrame(zplayer::IGetMediaStreamConnection*, const uint8_t*, const uint8_t*) override { return 0; }
    int32_t OnGOPFrame(zplayer::IGetMediaStreamConnection*, const wendix::GOPHeaderInfo& h,
                       const uint8_t* payload) override
    {
        zplayer::CGOPMediaFrame entry(log4cplus::Logger::getRoot(), 1);
        entry.CopySample(h, payload, false);
        return 0;
    }
    int32_t OnGOPv2Frame(zplayer::IGetMediaStreamConnection*, const wendix::GOPHeaderInfoV2& h,
                         const uint8_t* payload) override
    {
        zplayer::CGOPMediaFrameV2 entry;
        entry.CopySample(h, payload, false);
        return 0;
    }
};

struct Setup {
    Setup() { fuzzpeer::UseDefaultEngineConfiguration("fuzz_getstream"); }
    std::shared_ptr<boost::asio::io_context> io = std::make_shared<boost::asio::io_context>();
    Sink sink;
    fuzzpeer::LoopbackPeer peer;
};

using Maker = std::function<std::shared_ptr<zplayer::IGetMediaStreamConnection>(
    zplay::MediaStreamConnectionDeleter, const std::shared_ptr<boost::asio::io_context>&)>;

void RunOne(Setup& setup, const Maker& make)
{
    bool ended = false;
    {
        auto connection = make([&ended](zplayer::IGetMediaStreamConnection* c) {
            delete c;
            ended = true;
        }, setup.io);
        if (!connection)
            std::abort();
        connection->SetEvent(&setup.sink);
        connection->SetTimeout(1000, 1000);
        if (connection->Open("127.0.0.1", setup.peer.Port(), false, 0, "GET /stream HTTP/1.0\r\n\r\n") != 0)
            return;
    }
    fuzzpeer::RunUntilEnded(*setup.io, ended);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    setup.peer.SetAnswer(data, size);
    static const Maker makers[] = {
        [](auto d, const auto& io) { return zplay::orv_pro::CreateGOPv2StreamConnection(d, io); },
        [](auto d, const auto& io) { return zplay::orv_pro::CreateGOPMediaStreamConnection(d, io); },
        [](auto d, const auto& io) { return zplay::orv_pro::CreateZoltMediaStreamConnection(d, io); },
        [](auto d, const auto& io) { return zplay::orv::CreateGOPMediaStreamConnection(d, io); },
    };
    for (const Maker& make : makers)
        RunOne(setup, make);
    return 0;
}
