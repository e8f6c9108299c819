// The snapshot and announcement connections on arbitrary answers over a
// loopback connection: the head as the stream connections read it, then one
// picture: the JPEG classes' three text lines and bytes, the maker-format
// classes' GOP (its 76-byte header, handed through the GOP sample reader as
// the snapshot decoder does) or maker frame. Every record type and data type
// of both generations, GOP mode on and off.
#include "fuzz_stream_support.h"
#include "playback/gopmediaframe.h"
#include "playbackclient/snapshotconnections.h"

#include <log4cplus/logger.h>

#include <cstring>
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
    int32_t OnGOPv2Frame(zplayer::IGetMediaStreamConnection*, const wendix::GOPHeaderInfoV2&, const uint8_t*) override
    {
        return 0;
    }
};

struct Setup {
    Setup() { fuzzpeer::UseDefaultEngineConfiguration("fuzz_snapshot"); }
    std::shared_ptr<boost::asio::io_context> io = std::make_shared<boost::asio::io_context>();
    Sink sink;
    fuzzpeer::LoopbackPeer peer;
};

template <class Record> Record MakeRecord(int32_t type, int32_t dataType, uint16_t port)
{
    Record r{};
    r.type = type;
    r.dataType = dataType;
    std::strcpy(r.host, "127.0.0.1");
    std::strcpy(r.channelId, "1");
    r.port = port;
    return r;
}

void RunOne(Setup& setup, uint16_t gopMode,
            const std::function<std::shared_ptr<zplayer::IGetMediaStreamConnection>(zplay::MediaStreamConnectionDeleter)>&
                make)
{
    bool ended = false;
    {
        auto connection = make([&ended](zplayer::IGetMediaStreamConnection* c) {
            delete c;
            ended = true;
        });
        if (!connection)
            std::abort();
        connection->SetEvent(&setup.sink);
        connection->SetTimeout(1000, 1000);
        if (connection->Open("127.0.0.1", setup.peer.Port(), false, gopMode, "GET /snapshot HTTP/1.0\r\n\r\n") != 0)
            return;
    }
    fuzzpeer::RunUntilEnded(*setup.io, ended);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    setup.peer.SetAnswer(data, size);
    const uint16_t port = setup.peer.Port();
    for (const int32_t type : {103, 203}) {
        for (const int32_t dataType : {0, 1}) {
            for (const uint16_t gopMode : {uint16_t(0), uint16_t(1)}) {
                const auto snapshot = MakeRecord<zplayer::SnapshotMediaSourceInfo>(type, dataType, port);
                RunOne(setup, gopMode, [&](zplay::MediaStreamConnectionDeleter d) {
                    return zplay::CreateSnapshotConnection(setup.io, snapshot, d);
                });
            }
        }
    }
    for (const int32_t dataType : {0, 1}) {
        auto announcement = MakeRecord<zplayer::AnnouncementMediaSourceInfo>(204, dataType, port);
        announcement.gopMode = 1;
        RunOne(setup, 1, [&](zplay::MediaStreamConnectionDeleter d) {
            return zplay::CreateAnnouncementConnection(setup.io, announcement, d);
        });
    }
    return 0;
}
