// The frame stream against the simulator's transcoding peer: handshake,
// echoed frames, error codes, the caps on what the peer announces, time-outs
// and the close reasons the owner reads.
#include "transcode/mts_protocol.h"
#include "transcode/zframe_stream.h"
#include "transcode_test_support.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
}

using namespace mts;
using tctest::Peer;

namespace {

// Drives a frame stream connection on an I/O thread against the simulator's peer. A typical test
// opens a session over the control port, gives its id to Make, connects, waits until the Sink has
// seen the connection, then writes frames and checks the recorded replies. Sink is filled from
// callbacks, so its mutex guards what the tests read. The close reason arrives through the
// released promise, which the connection's deleter sets; a test therefore has to drop its own
// reference, through Released, to learn it.
const int32_t kFailed = static_cast<int32_t>(0xD1000008);

// Opens a session on the peer's control port the way the service expects.
std::string CreateSession()
{
    // A private context that is never run: the blocking calls below do not need it, and the
    // fixture's I/O thread stays out of this.
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket s(io);
    s.connect({boost::asio::ip::make_address("127.0.0.1"), Peer::Get().controlPort()});
    boost::asio::write(s, boost::asio::buffer(FrameMessage(BuildCreateRequest())));
    uint32_t n = 0;
    // The reply's length prefix is little-endian and is read straight into the integer, which
    // relies on a little-endian host.
    boost::asio::read(s, boost::asio::buffer(&n, 4));
    std::string reply(n, '\0');
    boost::asio::read(s, boost::asio::buffer(reply));
    std::string id;
    // ParseReply returns 0 for a create reply without an id, so the empty id needs its own check.
    if (ParseReply(reply, true, &id, nullptr) != 0 || id.empty())
        throw std::runtime_error("create failed: " + reply);
    return id;
}

// Builds a 56-byte header followed by the payload: the tag at 0, key flag at 4, width at 8, height
// at 12 and payload size at 52, with zeros between. The extra bytes are appended but not counted
// in the header, so Frame(1000, true, 0xAB, 77) is 1133 bytes long and still announces 1000.
std::vector<uint8_t> Frame(uint32_t payloadSize, bool key, uint8_t fill, uint32_t extra = 0)
{
    std::vector<uint8_t> f(56 + payloadSize + extra, fill);
    // The vector was created full of the fill byte, so the header part is cleared before its
    // fields are set.
    std::memset(f.data(), 0, 56);
    std::memcpy(f.data(), "Q264", 4);
    const uint32_t k = key ? 1 : 0, w = 320, h = 240;
    std::memcpy(f.data() + 4, &k, 4);
    std::memcpy(f.data() + 8, &w, 4);
    std::memcpy(f.data() + 12, &h, 4);
    std::memcpy(f.data() + 52, &payloadSize, 4);
    return f;
}

// Records the callbacks for the test thread. Each callback changes the record under the mutex and
// then wakes the waiters.
class Sink : public IZFrameStreamConnectionEvent {
public:
    struct Reply {
        int32_t code;
        std::vector<uint8_t> bytes;
        bool key;
    };
    void OnConnected(IZFrameStreamConnection*) override
    {
        std::lock_guard lock(m);
        connected = true;
        cv.notify_all();
    }
    int32_t OnFrame(IZFrameStreamConnection*, int32_t code, AVPacket* p) override
    {
        std::lock_guard lock(m);
        Reply r{code, {}, false};
        if (p) {
            // Copies the data, so the record does not depend on the packet once the callback has
            // returned.
            r.bytes.assign(p->data, p->data + p->size);
            r.key = (p->flags & AV_PKT_FLAG_KEY) != 0;
        } else {
            r.code = code;
        }
        replies.push_back(std::move(r));
        cv.notify_all();
        return answer;
    }
    // Returns false if fewer than n replies arrive in time. It takes the mutex itself, so the
    // caller must not hold it.
    bool WaitReplies(size_t n, int ms = 5000)
    {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return replies.size() >= n; });
    }
    std::mutex m;
    std::condition_variable cv;
    bool connected = false;
    std::vector<Reply> replies;
    // Returned from OnFrame. Zero keeps the stream going; any other value ends it and becomes the
    // close reason.
    int32_t answer = 0;
};

class TranscodeStream : public ::testing::Test {
protected:
    // The peer is shared by the whole program; clearing its faults and log lets a test count only
    // its own requests.
    void SetUp() override { Peer::Get().Reset(); }

    // The owner's handle: the deleter reports the close reason once every
    // pending operation has let go of the connection.
    std::shared_ptr<CZFrameStreamConnection> Make(const std::string& id, uint32_t connectingMs = 1000,
                                                  uint32_t streamingMs = 1000)
    {
        // Built with new because make_shared cannot take a deleter.
        auto conn = std::shared_ptr<CZFrameStreamConnection>(
            new CZFrameStreamConnection(1, io.io, "127.0.0.1", Peer::Get().streamPort(), id, sink),
            [p = released](CZFrameStreamConnection* c) {
                // Runs on whichever thread drops the last reference, hence the promise. The result
                // has to be read before the delete. A promise can be set only once, so each
                // further connection in a test needs a new one.
                p->set_value(c->GetResult());
                delete c;
            });
        conn->SetTimeout(connectingMs, streamingMs);
        return conn;
    }
    // Drops the test's reference and waits for the release.
    int32_t Released(std::shared_ptr<CZFrameStreamConnection>& conn, int ms = 5000)
    {
        // Must come before the wait: while the test holds a reference the deleter cannot run. The
        // future can be taken once per promise, so call this once per connection.
        conn.reset();
        auto f = released->get_future();
        if (f.wait_for(std::chrono::milliseconds(ms)) != std::future_status::ready)
            return 0x7fffffff;
        return f.get();
    }
    // Returns WriteFrame's immediate result; the peer's answer comes later through OnFrame. The
    // packet is freed right after the call, so a send still under way needs its own hold on the
    // data.
    static int32_t Write(const std::shared_ptr<CZFrameStreamConnection>& c, std::vector<uint8_t> bytes)
    {
        AVPacket* p = av_packet_alloc();
        av_new_packet(p, static_cast<int>(bytes.size()));
        std::memcpy(p->data, bytes.data(), bytes.size());
        const int32_t r = c->WriteFrame(p);
        av_packet_free(&p);
        return r;
    }

    tctest::IoThread io;
    std::shared_ptr<Sink> sink = std::make_shared<Sink>();
    std::shared_ptr<std::promise<int32_t>> released = std::make_shared<std::promise<int32_t>>();
};

} // namespace

TEST_F(TranscodeStream, EchoedFramesComeBackWholeAndTrimmed)
{
    const std::string id = CreateSession();
    auto conn = Make(id);
    EXPECT_EQ(Write(conn, Frame(10, true, 1)), static_cast<int32_t>(0xD100FFFF)) << "not connected yet";
    conn->Connect();
    ASSERT_TRUE(tctest::WaitFor(
        [&] {
            std::lock_guard l(sink->m);
            return sink->connected;
        },
        3000));
    EXPECT_EQ(Write(conn, Frame(0, true, 1)), 0) << "a bare header is a frame";
    // One byte short of a header: refused locally, so no reply follows and the reply count below
    // stays at 1.
    std::vector<uint8_t> tiny(55, 0);
    EXPECT_EQ(Write(conn, tiny), static_cast<int32_t>(0xD1000003));
    ASSERT_TRUE(sink->WaitReplies(1));
    // A packet longer than its header says goes out trimmed, so the next
    // frame still starts where the peer expects a header.
    EXPECT_EQ(Write(conn, Frame(1000, true, 0xAB, 77)), 0);
    ASSERT_TRUE(sink->WaitReplies(2));
    EXPECT_EQ(Write(conn, Frame(0, false, 0)), 0);
    ASSERT_TRUE(sink->WaitReplies(3));
    // A payload beyond the receive buffer grows the pool.
    const size_t before = conn->ReceiveBufferSize();
    EXPECT_EQ(Write(conn, Frame(400000, true, 0x5A)), 0);
    ASSERT_TRUE(sink->WaitReplies(4));
    // Header, payload and 64 further bytes, rounded up to a multiple of 4096: 400120 + 4095 =
    // 404215, which holds 98 whole blocks, or 401408 bytes.
    EXPECT_EQ(conn->ReceiveBufferSize(), (56 + 400000 + 64 + 4095) / 4096 * 4096);
    EXPECT_GT(conn->ReceiveBufferSize(), before);
    // A small frame after the large one shows that the grown buffer hands out only the new frame's
    // 61 bytes.
    EXPECT_EQ(Write(conn, Frame(5, false, 0x11)), 0);
    ASSERT_TRUE(sink->WaitReplies(5));
    {
        std::lock_guard l(sink->m);
        ASSERT_EQ(sink->replies.size(), 5u);
        EXPECT_EQ(sink->replies[0].bytes, Frame(0, true, 1));
        EXPECT_EQ(sink->replies[1].bytes, Frame(1000, true, 0xAB));
        EXPECT_TRUE(sink->replies[1].key);
        EXPECT_EQ(sink->replies[2].bytes.size(), 56u);
        EXPECT_FALSE(sink->replies[2].key);
        EXPECT_EQ(sink->replies[3].bytes, Frame(400000, true, 0x5A));
        EXPECT_EQ(sink->replies[4].bytes, Frame(5, false, 0x11));
    }
    auto frames = Peer::Get().Requests("mts/frame");
    // Seven writes were made, but the one before the connection and the 55-byte one never reached
    // the peer.
    EXPECT_EQ(frames.size(), 5u);
    EXPECT_EQ(Peer::Get().Requests("mts/stream")[0]["body"], id);
    conn->Close(0);
    conn->Close(5); // a closed connection keeps its first reason
    EXPECT_EQ(Released(conn), 0);
}

TEST_F(TranscodeStream, FrameCodesPassWithoutData)
{
    const std::string id = CreateSession();
    // With a count of 1 the fault hits the first frame only; the second is echoed on the same
    // connection, so an error code does not end the stream.
    Peer::Get().AddFault({{"kind", "code"}, {"path", "mts/frame"}, {"count", 1}});
    auto conn = Make(id);
    conn->Connect();
    ASSERT_TRUE(tctest::WaitFor(
        [&] {
            std::lock_guard l(sink->m);
            return sink->connected;
        },
        3000));
    EXPECT_EQ(Write(conn, Frame(8, true, 2)), 0);
    ASSERT_TRUE(sink->WaitReplies(1));
    EXPECT_EQ(Write(conn, Frame(8, true, 3)), 0);
    ASSERT_TRUE(sink->WaitReplies(2));
    {
        std::lock_guard l(sink->m);
        EXPECT_EQ(sink->replies[0].code, static_cast<int32_t>(0xD100000A));
        EXPECT_TRUE(sink->replies[0].bytes.empty());
        EXPECT_EQ(sink->replies[1].code, 0);
        EXPECT_EQ(sink->replies[1].bytes, Frame(8, true, 3));
    }
    // The sink ends the stream by answering non-zero.
    sink->answer = 1;
    EXPECT_EQ(Write(conn, Frame(8, true, 4)), 0);
    // No Close is called here: the 1 returned by the sink is the reason.
    EXPECT_EQ(Released(conn), 1);
}

TEST_F(TranscodeStream, FailuresCloseWithTheirReason)
{
    struct Case {
        const char* name;
        // Null means that no rule is installed.
        nlohmann::json fault; // on mts/stream or mts/frame
        std::string id;       // empty: a fresh session
        uint32_t connectingMs, streamingMs;
        // Also decides whether a frame is written, which the faults on mts/frame need in order to
        // take effect.
        bool expectConnected;
        int32_t reason;
        // Upper bound from Connect to release. The default leaves room above the 300 ms time-outs
        // of the stall rows.
        int maxMs = 2500;
    } cases[] = {
        {"refused session", {{"kind", "refuse"}, {"path", "mts/stream"}}, "", 1000, 1000, false, kFailed},
        {"unknown session", nullptr, "nobody", 1000, 1000, false, kFailed},
        {"handshake stall",
         {{"kind", "stall"}, {"path", "mts/stream"}},
         "",
         300,
         1000,
         false,
         static_cast<int32_t>(0xD104010E)},
        {"reply stall",
         {{"kind", "stall"}, {"path", "mts/frame"}},
         "",
         1000,
         300,
         true,
         static_cast<int32_t>(0xD104010F)},
        // 64 MiB announced and the connection held (30 s): refused at once.
        // A believing reader would wait for the 20 s streaming time-out; a
        // bound of half that leaves seconds for a loaded machine.
        {"oversized reply",
         {{"kind", "oversized_length"}, {"path", "mts/frame"}},
         "",
         1000,
         20000,
         true,
         kFailed,
         10000},
        {"peer closes", {{"kind", "close"}, {"path", "mts/frame"}}, "", 1000, 1000, true, kFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Peer::Get().Reset();
        sink = std::make_shared<Sink>();
        // The previous row has used up its promise, and its sink may already be marked connected.
        released = std::make_shared<std::promise<int32_t>>();
        if (!c.fault.is_null()) {
            auto rule = c.fault;
            rule["count"] = 1;
            Peer::Get().AddFault(rule);
        }
        // The session is created with the rule already in place; the rules name other paths, so
        // the create itself is unaffected.
        auto conn = Make(c.id.empty() ? CreateSession() : c.id, c.connectingMs, c.streamingMs);
        const auto start = std::chrono::steady_clock::now();
        conn->Connect();
        if (c.expectConnected) {
            ASSERT_TRUE(tctest::WaitFor(
                [&] {
                    std::lock_guard l(sink->m);
                    return sink->connected;
                },
                3000));
            EXPECT_EQ(Write(conn, Frame(16, true, 9)), 0);
        }
        auto keep = std::weak_ptr<CZFrameStreamConnection>(conn);
        // Waits at least 5 s, longer than the usual bound, so a slow release still reports its
        // reason and fails only the time check below.
        EXPECT_EQ(Released(conn, std::max(5000, c.maxMs)), c.reason);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(ms, c.maxMs);
        std::lock_guard l(sink->m);
        EXPECT_EQ(sink->connected, c.expectConnected);
        EXPECT_TRUE(sink->replies.empty());
    }
}

TEST_F(TranscodeStream, SessionIdLongerThanTheRecordIsRefused)
{
    auto conn = Make(std::string(61, 'x'));
    conn->Connect();
    EXPECT_EQ(Released(conn), static_cast<int32_t>(0xD1000003));
    // SetUp emptied the log, so an empty list shows that the id was rejected before the handshake
    // went out.
    EXPECT_TRUE(Peer::Get().Requests("mts/stream").empty()) << "nothing was sent";
}

TEST_F(TranscodeStream, ConnectFailureIsReported)
{
    const orvsim::RefusingPort dead;
    ASSERT_NE(dead.port(), 0);
    // Built by hand because Make always uses the peer's stream port; the deleter reports the
    // reason in the same way.
    auto conn = std::shared_ptr<CZFrameStreamConnection>(
        new CZFrameStreamConnection(1, io.io, "127.0.0.1", dead.port(), "s1", sink),
                                                 [p = released](CZFrameStreamConnection* c) {
                                                     p->set_value(c->GetResult());
                                                     delete c;
                                                 });
    conn->Connect();
    EXPECT_EQ(Released(conn), static_cast<int32_t>(0xD1040101));
}

TEST_F(TranscodeStream, CloseRightAfterConnectEndsTheConnection)
{
    // The owner may close before the stream's I/O thread has begun to connect
    // (a transcoder stopped as soon as it started, on a busy machine). The
    // close must not be lost, or the connection lives on and its owner waits
    // for it for ever.
    const std::string id = CreateSession();
    std::promise<void> go;
    // Holds up the I/O thread until go is set, so Connect and Close have both been called before
    // any work queued behind this handler can run.
    boost::asio::post(*io.io, [f = go.get_future().share()] { f.wait(); });
    auto conn = Make(id);
    conn->Connect();
    conn->Close(0);
    // Has to come before Released, which would otherwise wait for a connection whose handlers
    // cannot run.
    go.set_value();
    EXPECT_EQ(Released(conn, 3000), 0);
    std::lock_guard l(sink->m);
    EXPECT_FALSE(sink->connected);
}
