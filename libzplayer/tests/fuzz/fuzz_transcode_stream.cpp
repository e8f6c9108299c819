// The transcoding service's frame stream on arbitrary answers: session code,
// frame codes, frame headers and payloads over a loopback connection, each
// frame handed to the frame description parser as the decoder thread does.
#include "fuzz_stream_support.h"
#include "player/framedescription.h"
#include "transcode/zframe_stream.h"

#include <memory>

using namespace mts;

namespace {

class FrameSink : public IZFrameStreamConnectionEvent {
public:
    void OnConnected(IZFrameStreamConnection*) override {}
    int32_t OnFrame(IZFrameStreamConnection*, int32_t, AVPacket* packet) override
    {
        if (!packet || packet->size < 56)
            return 0;
        const wendix::FrameHeader h = zplayer::ReadFrameHeader(packet->data);
        zplayer::MediaFrameInfo info{};
        zplayer::ParseFrameInfo(h, packet->data + 56, &info);
        return 0;
    }
};

struct Setup {
    Setup() { fuzzpeer::UseDefaultEngineConfiguration("fuzz_transcode_stream"); }
    std::shared_ptr<boost::asio::io_context> io = std::make_shared<boost::asio::io_context>();
    std::shared_ptr<FrameSink> sink = std::make_shared<FrameSink>();
    fuzzpeer::LoopbackPeer peer;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    setup.peer.SetAnswer(data, size);
    bool ended = false;
    std::shared_ptr<CZFrameStreamConnection> connection(
        new CZFrameStreamConnection(1, setup.io, "127.0.0.1", setup.peer.Port(), "s1", setup.sink),
        [&ended](CZFrameStreamConnection* c) {
            delete c;
            ended = true;
        });
    connection->SetTimeout(1000, 1000);
    connection->Connect();
    connection.reset();
    fuzzpeer::RunUntilEnded(*setup.io, ended);
    return 0;
}
