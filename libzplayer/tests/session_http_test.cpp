// Outcomes of the timed requests and of the CGI requests against loopback
// peers (status, early close, limits, deadline, abort), TLS against the
// simulator with and without its test CA, and the server name the engine's
// TLS client check sends.
#include "session_test_support.h"

#include "SimulatorFixture.h"
#include "tls_pin_support.h"

#include "core/media/tls_client.h"
#include "session/http_request.h"
#include "session/mediaserver_requests.h"

#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <nlohmann/json.hpp>

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <future>
#include <optional>

using namespace sessiontest;
namespace ms = media_server;

namespace {

// The result is a copy taken inside the callback, so it stays readable after the request is gone.
// If the callback ran twice, result holds the later call's values and callbacks shows 2.
struct Outcome {
    http::RequestResult result;
    int callbacks = 0;
};

// Runs one timed GET /x to 127.0.0.1:port and waits for its callback (and a
// little longer, to see a second one). abortAfterMs >= 0 aborts it then.
Outcome RunTimed(uint16_t port, uint32_t timeoutMs, int abortAfterMs = -1, bool tls = false,
                 const std::string& host = "127.0.0.1", const std::string& target = "/x")
{
    // The request runs on the thread behind io while the test sleeps and waits on this one, which
    // is why the call count is atomic and the end is signalled through a promise.
    IoThread io;
    auto outcome = std::make_shared<Outcome>();
    std::promise<void> done;
    std::atomic<int> calls{0};
    http::RequestHeader req{boost::beast::http::verb::get, target, 11};
    http::SetDefaultHeaders(req, host, port);
    auto request = http::MakeTimedRequest(
        tls, *io.io, CLogger1("cs.req", 0),
        [&](http::RequestResult* r) {
            outcome->result = *r;
            // A promise can be set once and throws on a second set_value. Only the first call sets
            // it, and a repeated callback then shows up as a count of 2 instead of an exception on
            // the I/O thread.
            if (calls.fetch_add(1) == 0)
                done.set_value();
        },
        host, port, std::move(req), timeoutMs);
    request->Start();
    // The default of -1 means no abort, while 0 would abort straight after Start.
    if (abortAfterMs >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(abortAfterMs));
        request->Abort(ZCOM_E_ABORT);
    }
    request.reset(); // the running request keeps itself alive
    // The 15 s limit lies above the longest time-out a caller passes (10000 ms), so a request that
    // ends through its own deadline is still seen here as a normal end.
    EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(15)), std::future_status::ready);
    // A repeated callback would come after the promise is set, so the count is read only after
    // this pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    outcome->callbacks = calls.load();
    return *outcome;
}

} // namespace

TEST(SessionTimedRequest, OutcomesAgainstLoopbackPeers)
{
    Engine::Get();
    // Each row pairs a peer with the exact code, status and body expected. An abortAfterMs of -1
    // leaves the request to end by itself.
    struct Case {
        const char* name;
        TinyServer::Behaviour peer;
        uint32_t timeoutMs;
        int abortAfterMs;
        int32_t code;
        uint32_t status;
        std::string body;
    };
    // 8 * 1024 * 1024 + 1 is 8388609 bytes, one byte over 8 MiB, so the row fails on the smallest
    // body that exceeds the limit.
    const std::string big(8 * 1024 * 1024 + 1, 'x');
    // The status tells two failures with the same code apart: a 404 that was read in full keeps
    // 404, while a body over the limit or a connection closed unanswered leaves 0. The row with
    // time-out 0 expects the time-out code, so zero does not mean waiting without limit.
    const Case cases[] = {
        {"200 with body", {HttpReply(200, "hello", true)}, 5000, -1, 0, 200, "hello"},
        {"200 empty", {HttpReply(200, "", true)}, 5000, -1, 0, 200, ""},
        {"404 keeps status, drops body", {HttpReply(404, "missing", true)}, 5000, -1, ZPLAYER_E_READ_RESPONSE, 404, ""},
        {"body over 8 MiB", {HttpReply(200, big, true)}, 10000, -1, ZPLAYER_E_READ_RESPONSE, 0, ""},
        {"closed unanswered", {"", false, false, true}, 5000, -1, ZPLAYER_E_READ_RESPONSE, 0, ""},
        {"deadline while reading", {"", true}, 300, -1, ZPLAYER_E_CONNECT_TIMEOUT, 0, ""},
        {"time-out 0", {"", true}, 0, -1, ZPLAYER_E_CONNECT_TIMEOUT, 0, ""},
        {"abort while waiting", {"", true}, 5000, 100, ZCOM_E_ABORT, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new peer for each row gives it a port of its own, so no connection of an earlier row
        // can reach it.
        TinyServer peer(c.peer);
        const Outcome out = RunTimed(peer.Port(), c.timeoutMs, c.abortAfterMs);
        // One callback is expected on each path, the abort and the deadline included. Neither may
        // be followed by a second report from the read it interrupted.
        EXPECT_EQ(out.callbacks, 1);
        EXPECT_EQ(out.result.code, c.code);
        EXPECT_EQ(out.result.status, c.status);
        EXPECT_EQ(out.result.body, c.body);
    }
}

TEST(SessionTimedRequest, ConnectFailureAndAbortRules)
{
    Engine::Get();
    // The port number is kept beyond the inner block while the server that held it is destroyed at
    // the block's end. Connecting to it then meets no listener, which is the connect error wanted
    // here.
    uint16_t closedPort;
    {
        TinyServer gone({""});
        closedPort = gone.Port();
    }
    EXPECT_EQ(RunTimed(closedPort, 3000).result.code, ZPLAYER_E_CONNECT);
    // The .invalid top-level domain is reserved and never resolves, so the request ends in name
    // resolution and port 80 is never contacted.
    EXPECT_EQ(RunTimed(80, 3000, -1, false, "no-such-host.invalid").result.code, ZPLAYER_E_RESOLVE);

    IoThread io;
    int calls = 0;
    http::RequestHeader req{boost::beast::http::verb::get, "/", 11};
    // Port 1 is only a placeholder, because this request is never started and so never connects.
    auto request = http::MakeTimedRequest(
        false, *io.io, CLogger1("cs.req", 0), [&](http::RequestResult*) { ++calls; }, "127.0.0.1", 1, req, 1000);
    request->Abort(ZCOM_E_ABORT); // before Start: nothing
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(calls, 0);
    // Without Start there is no callback, and the stored code reads ZCOM_E_FAILED instead of the
    // abort code, so the early Abort leaves no trace in the result either.
    EXPECT_EQ(request->GetResult()->code, ZCOM_E_FAILED);

    // After the callback an Abort changes nothing.
    TinyServer peer({HttpReply(200, "ok", true)});
    std::promise<void> done;
    http::RequestHeader req2{boost::beast::http::verb::get, "/", 11};
    auto second = http::MakeTimedRequest(
        false, *io.io, CLogger1("cs.req", 0), [&](http::RequestResult*) { done.set_value(); }, "127.0.0.1", peer.Port(),
        req2, 3000);
    second->Start();
    // The abort below has to come after the callback. Sent earlier it could win against the reply
    // and make the final code ZCOM_E_ABORT.
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    second->Abort(ZCOM_E_ABORT);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Both fields are read from the request itself and not from a copy, since the point is that
    // the late Abort did not overwrite what it stores.
    EXPECT_EQ(second->GetResult()->code, 0);
    EXPECT_EQ(second->GetResult()->body, "ok");
}

TEST(SessionTimedRequest, TlsVerifiesTheSimulatorThroughItsCa)
{
    Engine::Get();
    // OpenSSL takes its default trust locations from SSL_CERT_FILE and SSL_CERT_DIR. The first
    // request runs with no usable root and must fail in the handshake; the second passes only if
    // the locations are read again after the first.
    auto sim = orvsim::Simulator::start("demo");
    ::unsetenv("SSL_CERT_FILE");
    ::setenv("SSL_CERT_DIR", "/nonexistent", 1); // no system roots either: the test CA is the only trust
    EXPECT_EQ(RunTimed(sim->httpsPort(), 5000, -1, true, "127.0.0.1", "/orventry").result.code, ZPLAYER_E_HANDSHAKE);

    ::setenv("SSL_CERT_FILE", sim->caFile().c_str(), 1);
    const Outcome ok = RunTimed(sim->httpsPort(), 5000, -1, true, "localhost", "/orventry");
    EXPECT_EQ(ok.result.code, 0);
    EXPECT_EQ(ok.result.status, 200u);
    // Finding known text in the body shows that the reply was read through the TLS stream, beyond
    // a handshake that merely succeeded.
    EXPECT_NE(ok.result.body.find("fw_web_ui_prefix"), std::string::npos);
    ::unsetenv("SSL_CERT_DIR");
}

namespace {

// A certificate signed by its own key and naming no host: no trust store
// holds it and no name matches it, so only its pin lets a client in.
struct SelfSignedCertificate {
    // The certificate takes its own reference to the public key in X509_set_pubkey, so the two
    // owners may be released in either order.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{EVP_EC_gen("P-256"), EVP_PKEY_free};
    std::unique_ptr<X509, decltype(&X509_free)> cert{X509_new(), X509_free};
    SelfSignedCertificate()
    {
        ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
        // The validity runs from one hour before now to one hour after. The start in the past
        // keeps the certificate valid even if the clock is read slightly differently at the check.
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
        X509_set_pubkey(cert.get(), key.get());
        X509_NAME* name = X509_get_subject_name(cert.get());
        X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("test"), -1, -1, 0);
        // Using the subject as issuer as well is what makes the certificate self-issued.
        X509_set_issuer_name(cert.get(), name);
        // The signature covers the fields above, so signing has to be the last step; a field
        // changed afterwards would make it invalid.
        X509_sign(cert.get(), key.get(), EVP_sha256());
    }
};

// What a server's name callback saw of one client hello.
struct ArrivedName {
    // Kept apart from name so that a client hello without a server name (asked true, name empty)
    // can be told from a callback that never ran.
    bool asked = false;
    std::optional<std::string> name;
};

// OpenSSL calls this on the server side while it handles the client hello, also when no server
// name was sent. The OK result lets the handshake go on whatever was recorded.
int RecordServerName(SSL* ssl, int*, void* arg)
{
    auto* arrived = static_cast<ArrivedName*>(arg);
    arrived->asked = true;
    // The pointer is null when the client sent no name. Otherwise the text belongs to the SSL
    // object, so it is copied into the string.
    if (const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name))
        arrived->name = name;
    return SSL_TLSEXT_ERR_OK;
}

struct ServerNameRow {
    const char* label;
    const char* host;     // as the engine was given it
    const char* listenAt; // the loopback address the server listens on
    const char* sent;     // the server name expected at the server (nullptr: none)
};

// GoogleTest finds this overload through the row's namespace and prints the host in place of the
// struct's raw bytes.
void PrintTo(const ServerNameRow& row, std::ostream* os)
{
    *os << "host " << row.host;
}

class TlsClientServerName : public ::testing::TestWithParam<ServerNameRow> {
protected:
    // The pin list is shared by the whole process. Clearing it here also covers a test that
    // stopped at a failed ASSERT or was skipped, so no pin reaches a later test.
    void TearDown() override { zplayer::CTlsPinList::Instance().Set(nullptr, 0); }
};

} // namespace

// A host that is a name goes out as server name indication; an address
// literal (which is not a name) does not. The handshake completes through the
// pin of the server's certificate for that host and port.
TEST_P(TlsClientServerName, SentForANameOnly)
{
    namespace ssl = boost::asio::ssl;
    using boost::asio::ip::tcp;
    const ServerNameRow& row = GetParam();
    boost::asio::io_context io;
    tcp::acceptor acceptor(io);
    // Port 0 lets the system choose a free port, which is read back after the bind and then used
    // for both the pin and the connection.
    const tcp::endpoint at(boost::asio::ip::make_address(row.listenAt), 0);
    boost::system::error_code ec;
    acceptor.open(at.protocol(), ec);
    if (!ec)
        acceptor.bind(at, ec);
    // Only an IPv6 address that cannot be opened or bound skips its row, as a machine may lack
    // IPv6. The same error on an IPv4 row fails the test at the next line.
    if (ec && at.address().is_v6())
        GTEST_SKIP() << "no IPv6 loopback here (" << ec.message() << "): the " << row.host << " row is not run";
    ASSERT_FALSE(ec) << ec.message();
    acceptor.listen();
    const uint16_t port = acceptor.local_endpoint().port();

    SelfSignedCertificate certificate;
    ASSERT_TRUE(certificate.key && certificate.cert);
    ssl::context serverContext(ssl::context::tls_server);
    ASSERT_EQ(SSL_CTX_use_certificate(serverContext.native_handle(), certificate.cert.get()), 1);
    ASSERT_EQ(SSL_CTX_use_PrivateKey(serverContext.native_handle(), certificate.key.get()), 1);
    ArrivedName arrived;
    SSL_CTX_set_tlsext_servername_callback(serverContext.native_handle(), RecordServerName);
    SSL_CTX_set_tlsext_servername_arg(serverContext.native_handle(), &arrived);
    // The stream creates its SSL object from the context as it is now, so certificate and key must
    // be in place before this line.
    ssl::stream<tcp::socket> server(io, serverContext);

    // The pin names the host as the engine is given it, the port the system chose and the digest
    // of the certificate just made. All three are known only at this point.
    const zplayer::TlsPinRecord pin =
        tlstest::PinRecord(row.host, port, zplayer::CertificateSha256(certificate.cert.get()));
    ASSERT_TRUE(zplayer::CTlsPinList::Instance().Set(&pin, sizeof pin));
    // No roots are loaded into this context, so the self-signed certificate cannot pass through
    // ordinary chain verification.
    ssl::context clientContext(ssl::context::tls_client);
    ssl::stream<tcp::socket> client(io, clientContext);
    // This has to come before the client handshake starts, because the server name travels in the
    // client hello, the first message of that handshake.
    zplayer::VerifyServerOf(client, row.host, port);

    // An empty optional means the side has not ended; one holding a success code means it ended
    // well. That separates a handshake that hangs from one that failed.
    std::optional<boost::system::error_code> serverDone, clientDone;
    // Both ends run on this thread through one io_context. Each handshake waits for messages from
    // the other, so a blocking call on either side would never return.
    acceptor.async_accept(server.lowest_layer(), [&](boost::system::error_code e) {
        if (e)
            serverDone = e;
        else
            server.async_handshake(ssl::stream_base::server, [&](boost::system::error_code h) { serverDone = h; });
    });
    // The client connects to the listening address and does not resolve row.host. For the
    // localhost row the name therefore matters to the pin and the server name, not to the
    // connection.
    client.lowest_layer().async_connect({at.address(), port}, [&](boost::system::error_code e) {
        if (e)
            clientDone = e;
        else
            client.async_handshake(ssl::stream_base::client, [&](boost::system::error_code h) { clientDone = h; });
    });
    // run_for returns as soon as no work is left, so the 10 s are spent only if a handshake hangs.
    io.run_for(std::chrono::seconds(10));
    ASSERT_TRUE(clientDone && serverDone) << "the handshake did not end within 10 s";
    EXPECT_FALSE(*clientDone) << clientDone->message();
    EXPECT_FALSE(*serverDone) << serverDone->message();
    ASSERT_TRUE(arrived.asked) << "the server's name callback never ran";
    if (row.sent) {
        EXPECT_EQ(arrived.name.value_or("(none)"), row.sent);
    } else {
        // GoogleTest evaluates the streamed message only when the check fails, which is exactly
        // when name holds a value, so the dereference never meets an empty optional.
        EXPECT_FALSE(arrived.name) << "server name sent: " << *arrived.name;
    }
}

// The label becomes the last part of the test name, as in
// Hosts/TlsClientServerName.SentForANameOnly/Ipv6Literal. GoogleTest requires it to be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Hosts, TlsClientServerName,
                         ::testing::Values(ServerNameRow{"Ipv4Literal", "127.0.0.1", "127.0.0.1", nullptr},
                                           ServerNameRow{"Ipv6Literal", "::1", "::1", nullptr},
                                           ServerNameRow{"Name", "localhost", "127.0.0.1", "localhost"}),
                         [](const ::testing::TestParamInfo<ServerNameRow>& info) { return info.param.label; });

namespace {

// One CGI keep-alive request against a peer; its code and status.
std::pair<int32_t, uint32_t> RunKeepAlive(uint16_t port, int abortAfterMs = -1, int abortAfterEndMs = -1)
{
    IoThread io;
    auto strand = boost::asio::make_strand(*io.io);
    std::promise<http::RequestResult> done;
    auto request = ms::CreateKeepAliveRequest(
        [&done](http::IRequest* r) {
            // The result is copied into the promise before the delete, because r may not be used
            // afterwards.
            done.set_value(*r->GetResult());
            delete r;
        },
        strand, MakeRecord(1, "127.0.0.1", port, false, "", ""), "sid");
    request->Start();
    if (abortAfterMs >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(abortAfterMs));
        request->Abort(ZCOM_E_ABORT);
    }
    if (abortAfterEndMs >= 0) {
        // Hold the request past its end, then abort: the stored code stays.
        std::this_thread::sleep_for(std::chrono::milliseconds(abortAfterEndMs));
        request->Abort(ZCOM_E_ABORT);
    }
    request.reset();
    auto f = done.get_future();
    EXPECT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const http::RequestResult r = f.get();
    return {r.code, r.status};
}

} // namespace

TEST(SessionCgiRequest, OutcomesAgainstLoopbackPeers)
{
    Engine::Get();
    struct Case {
        const char* name;
        TinyServer::Behaviour peer;
        int abortAfterMs, abortAfterEndMs;
        int32_t code;
        uint32_t status;
    };
    // An HTTP/1.0 reply without a length ends when the peer closes. In the row whose peer keeps
    // the connection open, a complete 200 header has arrived, yet the abort at 200 ms still
    // reports ZCOM_E_ABORT and status 0. The oversized row sends 1024 * 1024 + 10 bytes after the
    // header, just over 1 MiB.
    const Case cases[] = {
        {"200", {"HTTP/1.0 200 OK\r\n\r\nbody"}, -1, -1, 0, 200},
        {"302", {"HTTP/1.0 302 Found\r\nLocation: x\r\n\r\n"}, -1, -1, ZPLAYER_E_HTTP_STATUS, 302},
        {"no status line", {"hello there\r\n\r\n"}, -1, -1, ZPLAYER_E_READ_RESPONSE, 0},
        {"no CRLF", {"HTTP/1.0 200 OK"}, -1, -1, ZPLAYER_E_READ_RESPONSE, 0},
        {"closed unanswered", {"", false, false, true}, -1, -1, ZPLAYER_E_READ_RESPONSE, 0},
        {"reply over 1 MiB",
         {"HTTP/1.0 200 OK\r\n\r\n" + std::string(1024 * 1024 + 10, 'x')},
         -1,
         -1,
         ZPLAYER_E_READ_RESPONSE,
         0},
        {"abort while the peer keeps it open", {"HTTP/1.0 200 OK\r\n\r\n", false, true}, 200, -1, ZCOM_E_ABORT, 0},
        {"abort after the end keeps the result", {"HTTP/1.0 200 OK\r\n\r\n"}, -1, 300, 0, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TinyServer peer(c.peer);
        const auto [code, status] = RunKeepAlive(peer.Port(), c.abortAfterMs, c.abortAfterEndMs);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(status, c.status);
    }
}

// An Abort whose body runs after Start was called but before the exchange
// has begun (a caller on another thread racing Start) ends the request then:
// nothing is sent and the callback brings the abort code, instead of the
// request running to its deadline against a server that answers nothing.
TEST(SessionRequests, AnAbortBeforeTheExchangeBeginsIsKept)
{
    Engine::Get();
    auto sim = orvsim::Simulator::start("demo", {"--no-tls"});
    const char* path = "/cgi-bin/authLogin.cgi";
    // Clears the request log, so that an empty log later means nothing was sent, and slows the
    // login path, so that a request which did go out would not get a quick answer.
    auto stalls = [&] {
        sim->control("DELETE", "/requests");
        sim->control("POST", "/faults", std::string(R"({"kind":"slow","delay":60,"path":")") + path + "\"}");
    };
    auto arrived = [&] { return nlohmann::json::parse(sim->control("GET", std::string("/requests?path=") + path)); };
    const auto rec = MakeRecord(1, "127.0.0.1", sim->httpPort(), false, "admin", "admin");

    {
        SCOPED_TRACE("recording server CGI login");
        stalls();
        IoThread io;
        auto strand = boost::asio::make_strand(*io.io);
        std::promise<int32_t> done;
        auto request = ms::CreateLoginRequest(
            [&done](http::IRequest* r) {
                done.set_value(r->GetResult()->code);
                delete r;
            },
            strand, rec);
        ASSERT_TRUE(request);
        // While the stall holds the I/O thread, no queued handler can run. The abort and the
        // exchange's first step then queue up in a known order, and the race is reproduced the
        // same way on each run.
        enginetest::ServiceStall held(*io.io);
        ASSERT_TRUE(held.Held());
        // Queued on the strand ahead of the exchange's first step.
        boost::asio::post(strand, [request] { request->Abort(ZCOM_E_ABORT); });
        // A strand runs its handlers in the order they were queued, so the abort posted above runs
        // before what Start queues. Release then lets both go.
        request->Start();
        held.Release();
        request.reset();
        auto f = done.get_future();
        ASSERT_EQ(f.wait_for(std::chrono::seconds(15)), std::future_status::ready) << "the abort was lost";
        EXPECT_EQ(f.get(), ZCOM_E_ABORT);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(arrived().empty()) << arrived().dump();
        // The code alone would also fit an abort in mid-exchange. This log text shows that the
        // request ended on the path taken before the exchange began.
        EXPECT_NE(Engine::Get().capture()->Text().find("run: aborted (0xd1000007) before the exchange began"),
                  std::string::npos);
    }
    {
        SCOPED_TRACE("timed request (Center sign-in, token and logout)");
        stalls();
        IoThread io;
        std::promise<int32_t> done;
        std::atomic<int> calls{0};
        http::RequestHeader req{boost::beast::http::verb::get, path, 11};
        http::SetDefaultHeaders(req, "127.0.0.1", sim->httpPort());
        // The time-out of 30000 ms is twice the 15 s wait below, so a lost abort fails as a
        // missing callback and cannot be hidden by the deadline.
        auto request = http::MakeTimedRequest(
            false, *io.io, CLogger1("cs.req", 0),
            [&](http::RequestResult* r) {
                if (calls.fetch_add(1) == 0)
                    done.set_value(r->code);
            },
            "127.0.0.1", sim->httpPort(), std::move(req), 30000);
        enginetest::ServiceStall held(*io.io);
        ASSERT_TRUE(held.Held());
        request->Abort(ZCOM_E_ABORT); // its body runs once the thread is free, after Start below
        // Unlike an Abort on a request that is never started, this one must produce a callback,
        // because Start has been called by the time the abort's body runs.
        request->Start();
        held.Release();
        request.reset();
        auto f = done.get_future();
        ASSERT_EQ(f.wait_for(std::chrono::seconds(15)), std::future_status::ready) << "the abort was lost";
        EXPECT_EQ(f.get(), ZCOM_E_ABORT);
        // The pause gives a late second callback or a request still on its way time to appear
        // before both are ruled out.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(calls.load(), 1);
        EXPECT_TRUE(arrived().empty()) << arrived().dump();
    }
    sim->control("DELETE", "/faults");
}
