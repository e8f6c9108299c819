// Request texts on the wire, byte for byte, and the readers of the replies.
#include "session_test_support.h"

#include "playbackclient/mediatexts.h"
#include "session/center_requests.h"
#include "session/http_request.h"
#include "session/mediaserver_requests.h"

#include <boost/asio/strand.hpp>

#include <future>

using namespace sessiontest;
namespace ms = media_server;

namespace {

// Runs one CGI request against a recording peer; returns what it received
// and the request's result code.
std::pair<std::string, int32_t>
RunCgi(const std::function<std::shared_ptr<http::IRequest>(ms::RequestCompletion, const ms::Strand&, uint16_t)>& make,
       const std::string& reply, bool v6 = false)
{
    // The peer is constructed first because the factory needs its port; it already listens when
    // the constructor returns, so the request can connect at any moment afterwards. With v6 set it
    // listens on ::1 instead of 127.0.0.1.
    TinyServer peer({reply}, v6);
    IoThread io;
    auto strand = boost::asio::make_strand(*io.io);
    std::promise<int32_t> done;
    {
        auto request = make(
            [&done](http::IRequest* r) {
                // The result code is reached through the request object, so it must be read before
                // the delete on the next line. The completion is what frees the object, and
                // callers must not delete it again.
                done.set_value(r->GetResult()->code);
                delete r;
            },
            strand, peer.Port());
        // A gtest ASSERT macro needs a function returning void, so a refused request is reported
        // with EXPECT and then left through an explicit return.
        EXPECT_TRUE(request);
        if (!request)
            return {};
        // The local pointer ends with this block, so from here on nothing in this function touches
        // the request, which the completion deletes.
        request->Start();
    }
    // Taking the future after Start is fine: a promise that is already fulfilled keeps its value
    // for a future obtained later.
    auto f = done.get_future();
    EXPECT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The braces evaluate left to right, so the recorded bytes are fetched before the code.
    // Received waits on its own lock for a complete request, independent of the promise.
    return {peer.Received(), f.get()};
}

// The same exchange for requests that take an io_context and report through a RequestResult
// pointer. A refused request gives back empty text and a default result after the failed
// expectation, so the caller's text comparison fails too instead of crashing.
std::pair<std::string, http::RequestResult> RunTimed(
    const std::function<std::shared_ptr<http::IRequest>(http::CompletionCallback, boost::asio::io_context&, uint16_t)>&
        make,
    const std::string& reply)
{
    TinyServer peer({reply});
    IoThread io;
    std::promise<http::RequestResult> done;
    // The callback copies the whole result into the promise, so the test does not depend on how
    // long the pointer stays valid.
    auto request = make([&done](http::RequestResult* r) { done.set_value(*r); }, *io.io, peer.Port());
    EXPECT_TRUE(request);
    if (!request)
        return {};
    // Unlike in RunCgi, the local pointer is held until the function returns, and nothing here
    // deletes the object.
    request->Start();
    auto f = done.get_future();
    EXPECT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return {peer.Received(), f.get()};
}

std::string Port(uint16_t p)
{
    return std::to_string(p);
}

} // namespace

// Each row sends one request and compares the complete received text, so a changed header order, a
// missing blank line or an extra header fails as surely as a wrong target.
TEST(SessionRequestText, RecordingServerCgiRequestsAreExact)
{
    // Must come before any request is built: the first call writes the configuration, sets the
    // environment and enables the I/O services.
    Engine::Get();
    const std::string head = " HTTP/1.0\r\nUser-Agent: Master\r\nCache-Control: no-cache\r\nPragma: no-cache\r\nHost: ";
    // The reply has no Content-Length; the peer closing the connection marks its end. It carries a
    // session id so that the login rows can succeed, and the keep-alive and logout rows get the
    // same text.
    const std::string ok = "HTTP/1.0 200 OK\r\n\r\n<authSid><![CDATA[abc]]></authSid>";
    struct Case {
        const char* name;
        std::string user, password, sid;
        int kind; // 0 login, 1 keep-alive, 2 logout
        std::string target;
    };
    // The password is Base64 first and percent-encoded second. Five bytes leave one '=' of padding
    // (%3D), one byte leaves two, and three bytes leave none. The row with ">>?" gives Pj4/ and so
    // ends in %2F. An empty password still sends the pwd key with nothing after it.
    const Case cases[] = {
        {"plain login", "admin", "admin", "", 0, "/cgi-bin/authLogin.cgi?user=admin&serviceKey=1&pwd=YWRtaW4%3D"},
        {"one byte", "u", "a", "", 0, "/cgi-bin/authLogin.cgi?user=u&serviceKey=1&pwd=YQ%3D%3D"},
        {"three bytes", "u", "abc", "", 0, "/cgi-bin/authLogin.cgi?user=u&serviceKey=1&pwd=YWJj"},
        {"empty password", "u", "", "", 0, "/cgi-bin/authLogin.cgi?user=u&serviceKey=1&pwd="},
        // '+' and '/' of Base64 and '&', '#', ' ' of a name must not change the query.
        {"special", "a&b #c", ">>?", "", 0, "/cgi-bin/authLogin.cgi?user=a%26b%20%23c&serviceKey=1&pwd=Pj4%2F"},
        {"keep-alive", "", "", "s+d/1&x", 1, "/cgi-bin/authLogin.cgi?sid=s%2Bd%2F1%26x"},
        {"logout", "", "", "abc123", 2, "/cgi-bin/authLogout.cgi?logout=1&sid=abc123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t p = 0;
        auto [received, code] = RunCgi(
            [&](ms::RequestCompletion done, const ms::Strand& strand, uint16_t port) {
                // The peer picks its port at run time and only this callback sees it, so it is
                // saved for the Host line expected below.
                p = port;
                const auto rec = MakeRecord(1, "127.0.0.1", port, false, c.user, c.password);
                // The lambda has no declared return type, so the three factories must return
                // exactly the same type for these branches to compile together.
                if (c.kind == 0)
                    return ms::CreateLoginRequest(done, strand, rec);
                if (c.kind == 1)
                    return ms::CreateKeepAliveRequest(done, strand, rec, c.sid);
                return ms::CreateLogoutRequest(done, strand, rec, c.sid);
            },
            ok);
        // The port is part of the Host value because it is neither 80 nor 443, the two that
        // MakeHostFieldValue leaves out.
        EXPECT_EQ(received, "GET " + c.target + head + "127.0.0.1:" + Port(p) + "\r\n\r\n");
        EXPECT_EQ(code, 0);
    }
}

TEST(SessionRequestText, Ipv6HostIsBracketedAndConnectedDirectly)
{
    // Needed here as well, since a test may be run alone through a filter; repeated calls return
    // the same engine.
    Engine::Get();
    uint16_t usedPort = 0;
    auto [received, code] = RunCgi(
        [&](ms::RequestCompletion done, const ms::Strand& strand, uint16_t port) {
            usedPort = port;
            // The record holds the bare address "::1". Brackets belong only in the Host header,
            // where they separate the colons of the address from the one before the port; the
            // connection itself has to reach the peer on the IPv6 loopback.
            return ms::CreateLogoutRequest(done, strand, MakeRecord(1, "::1", port, false, "", ""), "x");
        },
        "HTTP/1.0 200 OK\r\n\r\n", true);
    EXPECT_EQ(received, "GET /cgi-bin/authLogout.cgi?logout=1&sid=x HTTP/1.0\r\nUser-Agent: Master\r\n"
                        "Cache-Control: no-cache\r\nPragma: no-cache\r\nHost: [::1]:" +
                            Port(usedPort) + "\r\n\r\n");
    // A logout succeeds on status 200 with an empty body; no session id is looked for as in a
    // login reply.
    EXPECT_EQ(code, 0);
}

// Three Center requests are checked as whole texts: token, invalidation and failover history. Each
// block runs its own peer, so each has its own port in the Host line.
TEST(SessionRequestText, CenterRequestsAreExact)
{
    Engine::Get();
    // These lines follow Host in all three requests; headers specific to a request, such as
    // Content-Type or Authorization, come after them.
    const std::string defaults = "User-Agent: Master\r\nCache-Control: no-cache, no-store, must-revalidate\r\n"
                                 "Expires: 0\r\nPragma: no-cache\r\n";
    // An empty JSON object is enough here because only the exchange is tested. ParseLoginReply
    // would refuse the same body for its missing token.
    const std::string ok = HttpReply(200, "{}", true);

    // Token request: credentials in a form body, every value encoded.
    {
        uint16_t p = 0;
        auto [received, result] = RunTimed(
            [&](http::CompletionCallback cb, boost::asio::io_context& io, uint16_t port) {
                p = port;
                return center::BuildLoginRequest(cb, io, MakeRecord(2, "127.0.0.1", port, false, "ad min", ">>?"),
                                                 3000);
            },
            ok);
        // A space becomes %20, not '+'. The password goes through Base64 and then
        // percent-encoding, as in the CGI login. The client pair is what Engine wrote to the
        // configuration, and its hex digits need no encoding.
        const std::string form = std::string("grant_type=password&username=ad%20min&password=Pj4%2F&client_id=") +
                                 kClientId + "&client_secret=" + kClientSecret;
        // Content-Length counts the encoded form, so it is taken from the finished string and not
        // from the raw values.
        EXPECT_EQ(received, "POST /orvcenter/auth/token HTTP/1.1\r\nHost: 127.0.0.1:" + Port(p) + "\r\n" + defaults +
                                "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                std::to_string(form.size()) + "\r\n\r\n" + form);
        EXPECT_EQ(result.code, 0);
    }
    // Invalidation: the token percent-encoded when it holds a space; no body.
    for (const std::string token : {"Bearer abc.def", "abc"}) {
        SCOPED_TRACE(token);
        uint16_t p = 0;
        auto [received, result] = RunTimed(
            [&](http::CompletionCallback cb, boost::asio::io_context& io, uint16_t port) {
                p = port;
                return center::BuildLogoutRequest(cb, io, MakeRecord(2, "127.0.0.1", port, false, "u", "p"), token);
            },
            ok);
        // "abc" has nothing to encode and is sent unchanged, while the space after Bearer becomes
        // %20 and the dot stays.
        const std::string auth = token == "abc" ? "abc" : "Bearer%20abc.def";
        // The POST has neither a body nor a Content-Length line; the peer then takes the length as
        // 0 and considers the request complete at the blank line.
        EXPECT_EQ(received, "POST /orvcenter/auth/v1/invalidate_token HTTP/1.1\r\nHost: 127.0.0.1:" + Port(p) + "\r\n" +
                                defaults + "Authorization: " + auth + "\r\n\r\n");
    }
    // Failover history, equal times, backward.
    {
        uint16_t p = 0;
        auto [received, result] = RunTimed(
            [&](http::CompletionCallback cb, boost::asio::io_context& io, uint16_t port) {
                p = port;
                // Equal start and end times must still produce a request. In the query the '+' of
                // the token becomes %2B, since a bare '+' is commonly read as a space, and the '&'
                // in the autonomy id becomes %26 so that it does not start a new parameter.
                return center::BuildFailoverHistoryRequest(cb, io, "127.0.0.1", port, false, "Bearer t+k", "a&1",
                                                           1700000000, 1700000000, 1, 3000);
            },
            ok);
        // The text depends on the time zone of the machine, so the expectation uses the same
        // formatter. This checks where the value is placed, not how it is formatted; the plain
        // seconds are compared literally.
        const std::string t = zplay::FormatLocalTimeCompact(1700000000);
        EXPECT_EQ(received, "GET /orvcenter/failover/get_history?_stime=" + t + "&_etime=" + t +
                                "&autonomy_id=a%261&start_time=1700000000&end_time=1700000000&direction=backward"
                                "&orvcenter_token=Bearer%20t%2Bk HTTP/1.1\r\nHost: 127.0.0.1:" +
                                Port(p) + "\r\n" + defaults + "\r\n");
    }
}

// Nothing is sent in this test: it checks the Host text and the factories that must return null
// for a record they cannot use.
TEST(SessionRequestText, HostFieldAndRecordChecks)
{
    struct Case {
        const char* host;
        uint16_t port;
        const char* want;
    };
    // The function gets no scheme, so 80 and 443 are both left out whatever the connection uses.
    // 8080 and 8443 are kept, and an IPv6 address is bracketed with or without a port.
    const Case cases[] = {{"::1", 8080, "[::1]:8080"},         {"::1", 443, "[::1]"},
                          {"10.0.0.5", 8080, "10.0.0.5:8080"}, {"10.0.0.5", 80, "10.0.0.5"},
                          {"nvr.example", 443, "nvr.example"}, {"nvr.example", 8443, "nvr.example:8443"}};
    for (const Case& c : cases)
        EXPECT_EQ(http::MakeHostFieldValue(c.host, c.port), c.want) << c.host << " " << c.port;

    // The factories need a context and a strand as arguments even when they refuse. Their
    // completions are empty, as no request comes into being that could call one.
    IoThread io;
    auto strand = boost::asio::make_strand(*io.io);
    // Only recording-server records make CGI requests, only Center records token requests.
    EXPECT_FALSE(ms::CreateLoginRequest({}, strand, MakeRecord(2, "h", 80, false, "u", "p")));
    // Type 1 is a recording server, so the Center builder refuses it although every other field is
    // usable.
    EXPECT_FALSE(center::BuildLoginRequest({}, *io.io, MakeRecord(1, "h", 80, false, "u", "p"), 1000));
    // Type 0 belongs to neither kind of server.
    EXPECT_FALSE(center::BuildLogoutRequest({}, *io.io, MakeRecord(0, "h", 80, false, "u", "p"), "t"));
    // A host with a line break would add header lines.
    EXPECT_FALSE(ms::CreateLoginRequest({}, strand, MakeRecord(1, "h\r\nX: 1", 80, false, "u", "p")));
    // The record has the right type for this builder, so the refusal can only come from the line
    // break in the host.
    EXPECT_FALSE(center::BuildLoginRequest({}, *io.io, MakeRecord(2, "h\r\nX: 1", 80, false, "u", "p"), 1000));
}

// The reader gets the raw reply, head and body together, and takes the first match. That is why
// the row with an id in a header yields "hdr" and not "body".
TEST(SessionReplies, SessionIdOfLoginReply)
{
    struct Case {
        const char* reply;
        int32_t code;
        const char* sid;
    };
    // An empty id, a CDATA section that never closes, a missing element and text that stops after
    // the tag all count as no login. A missing closing authSid tag does not matter, as the second
    // row shows.
    const Case cases[] = {
        {"HTTP/1.0 200 OK\r\n\r\n<authSid><![CDATA[abc]]></authSid>", 0, "abc"},
        {"HTTP/1.0 200 OK\r\nX: <authSid><![CDATA[hdr]]>\r\n\r\n<authSid><![CDATA[body]]>", 0, "hdr"},
        {"HTTP/1.0 200 OK\r\n\r\n<authSid><![CDATA[]]></authSid>", ZCOM_E_FAILED, ""},
        {"HTTP/1.0 200 OK\r\n\r\n<authSid><![CDATA[open", ZCOM_E_FAILED, ""},
        {"HTTP/1.0 200 OK\r\n\r\n<authPassed>0</authPassed>", ZCOM_E_FAILED, ""},
        {"<authSid>", ZCOM_E_FAILED, ""},
    };
    for (const Case& c : cases) {
        // A fresh, empty string for each row, so that a failing row also proves that no partial id
        // such as "open" was stored.
        std::string sid;
        EXPECT_EQ(ms::ExtractSessionId(c.reply, &sid), c.code) << c.reply;
        EXPECT_EQ(sid, c.sid) << c.reply;
    }
}

// A reply is accepted only when it is a JSON object with a non-empty string token and an expiry
// that is a number within int64.
TEST(SessionReplies, CenterLoginReply)
{
    struct Case {
        int32_t code;
        uint32_t status;
        const char* body;
        int32_t want;
    };
    // A fractional expiry is cut, not rounded: 12.7 gives 12. The value 9223372036854775808 is
    // 2^63, one more than an int64 can hold. A number written as a string is refused and not
    // converted.
    const Case cases[] = {
        {0, 200, R"({"token_type":"Bearer","access_token":"t","refresh_token":"r","expires_at":12.7,"last_login":"x"})",
         0},
        {0, 200, "{}", ZCOM_E_FAIL}, // no token: no login
        {0, 200, R"({"token_type":"Bearer","access_token":""})", ZCOM_E_FAIL},
        {0, 200, "ok", ZCOM_E_FAIL},  // not JSON
        {0, 200, "[1]", ZCOM_E_FAIL}, // not an object
        {0, 200, R"({"access_token":"t","expires_at":"12"})", ZCOM_E_FAIL},
        {0, 200, R"({"access_token":null})", ZCOM_E_FAIL},
        // numbers an int64 cannot hold refuse the reply
        {0, 200, R"({"access_token":"t","expires_at":1e300})", ZCOM_E_FAIL},
        {0, 200, R"({"access_token":"t","expires_at":-1e19})", ZCOM_E_FAIL},
        {0, 200, R"({"access_token":"t","expires_at":123456789012345678901234567890})", ZCOM_E_FAIL},
        {0, 200, R"({"access_token":"t","expires_at":9223372036854775808})", ZCOM_E_FAIL},
        {ZPLAYER_E_READ_RESPONSE, 401, "", ZPLAYER_E_READ_RESPONSE}, // passes through
    };
    for (const Case& c : cases) {
        http::RequestResult r;
        r.code = c.code;
        r.status = c.status;
        r.body = c.body;
        const center::LoginRequestResult out = center::ParseLoginReply(r);
        EXPECT_EQ(out.code, c.want) << c.body;
        // Status and body are handed on even when the reply is refused, so a caller can still
        // report what the server sent.
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.body, c.body);
        // Only the first row succeeds, so its values can be written out here instead of being
        // carried in the table.
        if (c.want == 0) {
            EXPECT_EQ(out.token_type, "Bearer");
            EXPECT_EQ(out.access_token, "t");
            EXPECT_EQ(out.refresh_token, "r");
            EXPECT_EQ(out.expires_at, 12);
            EXPECT_EQ(out.last_login, "x");
        } else {
            // Several refused rows do contain the token "t"; it must not reach the caller together
            // with a failure code.
            EXPECT_TRUE(out.access_token.empty());
        }
    }
}

TEST(SessionReplies, FailoverHistoryReply)
{
    // The entry is written with an upper-case mode and times in seconds, because the parser is
    // expected to lower-case the first and turn the second into milliseconds.
    const std::string entry =
        R"({"spare_server_mode":"ORVPRO","spare_server_ipaddr":"10.0.0.9","spare_server_port":8080,)"
        R"("server_web_prefix":"/orvpro","spare_autonomy_id":"sp1","start_time":100,"end_time":200})";
    struct Case {
        std::string body;
        int32_t code;
        bool success;
        size_t records;
    };
    // Both are longer than their fields in the record: 80 characters are cut to 63 and 50 to 39.
    const std::string longAddr(80, 'a'), longId(50, 'b');
    // An unusable entry is skipped, but a wrong type or an unrepresentable time refuses the whole
    // reply. For example, 9300000000000000 seconds fit an int64, but times 1000 they pass its
    // limit of about 9.22e18. Port 65537 cut to 16 bits would become 1. The history may be an
    // array or an object with entries as members, whereas "datas" must be an array.
    const Case cases[] = {
        {R"({"success":false})", 0, false, 0},
        {R"({"success":true,"datas":[]})", 0, true, 0},
        {R"({"success":true,"datas":{"a":1}})", ZCOM_E_FAIL, false, 0},
        {R"({"success":true,"datas":[{"failover_history":[)" + entry + "]}]}", 0, true, 1},
        {R"({"success":true,"datas":[{"failover_history":{"k2":)" + entry + R"(,"k1":)" + entry + "}}]}", 0, true, 2},
        // skipped: no address, port 0, no autonomy id
        {R"({"success":true,"datas":[{"failover_history":[{"spare_server_port":1,"spare_autonomy_id":"x"},)"
         R"({"spare_server_ipaddr":"h","spare_server_port":0,"spare_autonomy_id":"x"},)"
         R"({"spare_server_ipaddr":"h","spare_server_port":1},)" +
             entry + "]}]}",
         0, true, 1},
        {R"({"success":true,"datas":[{"failover_history":[{"spare_server_ipaddr":"h","spare_server_port":"1","spare_autonomy_id":"x"}]}]})",
         ZCOM_E_FAIL, false, 0},
        {R"({"success":true,"datas":[{"failover_history":[{"spare_server_ipaddr":")" + longAddr +
             R"(","spare_server_port":1,"spare_autonomy_id":")" + longId + R"("}]}]})",
         0, true, 1},
        {"nope", ZCOM_E_FAIL, false, 0},
        // times whose milliseconds overflow, or beyond 64 bits, refuse the reply
        {R"({"success":true,"datas":[{"failover_history":[{"spare_server_ipaddr":"h","spare_server_port":1,)"
         R"("spare_autonomy_id":"x","start_time":9300000000000000}]}]})",
         ZCOM_E_FAIL, false, 0},
        {R"({"success":true,"datas":[{"failover_history":[{"spare_server_ipaddr":"h","spare_server_port":1,)"
         R"("spare_autonomy_id":"x","end_time":-1e300}]}]})",
         ZCOM_E_FAIL, false, 0},
        {R"({"success":true,"datas":[{"failover_history":[{"spare_server_ipaddr":"h","spare_server_port":1,)"
         R"("spare_autonomy_id":"x","start_time":18446744073709551615}]}]})",
         ZCOM_E_FAIL, false, 0},
        // a port beyond 16 bits is skipped like port 0, not cut to another port
        {R"({"success":true,"datas":[{"failover_history":[{"spare_server_ipaddr":"h","spare_server_port":65537,)"
         R"("spare_autonomy_id":"x"}]}]})",
         0, true, 0},
    };
    for (const Case& c : cases) {
        http::RequestResult r;
        r.code = 0;
        r.status = 200;
        r.body = c.body;
        const auto out = center::ParseFailoverHistoryReply(r);
        EXPECT_EQ(out.code, c.code) << c.body;
        EXPECT_EQ(out.success, c.success) << c.body;
        // A wrong count ends the test here, before the loop below compares fields of records that
        // were not expected.
        ASSERT_EQ(out.records.size(), c.records) << c.body;
        for (const auto& rec : out.records) {
            if (std::string(rec.spare_server_address).size() > 10) {
                EXPECT_EQ(std::string(rec.spare_server_address), longAddr.substr(0, 63));
                EXPECT_EQ(std::string(rec.spare_autonomy_id), longId.substr(0, 39));
                EXPECT_STREQ(rec.spare_server_mode, "orvpro"); // default
                continue;
            }
            EXPECT_STREQ(rec.spare_server_mode, "orvpro"); // lower-cased
            EXPECT_STREQ(rec.spare_server_address, "10.0.0.9");
            EXPECT_EQ(rec.spare_server_port, 8080);
            EXPECT_STREQ(rec.server_web_prefix, "/orvpro");
            // 100 seconds in the entry become 100000 milliseconds.
            EXPECT_EQ(rec.start_time, 100000);
            EXPECT_EQ(rec.end_time, 200000);
            // Only the last four characters are compared, because the rest of the text depends on
            // the local time zone.
            EXPECT_EQ(std::string(rec.start_time_text).substr(std::string(rec.start_time_text).size() - 4), ".000");
        }
    }
    // A failed exchange passes through untouched.
    http::RequestResult failed;
    // The body stays empty, which would give ZCOM_E_FAIL if it were parsed; getting the read error
    // back shows that the code is looked at first.
    failed.code = ZPLAYER_E_READ_RESPONSE;
    failed.status = 404;
    EXPECT_EQ(center::ParseFailoverHistoryReply(failed).code, ZPLAYER_E_READ_RESPONSE);
    // That many seconds is roughly 292 billion years, more than the int year of a struct tm can
    // hold, so a fixed word is returned in place of a time.
    EXPECT_EQ(zplay::FormatLocalTimeCompact(INT64_MAX), "invalid");
}

// One text puts secrets in three places: the query, the Authorization header and the form body.
TEST(SessionReplies, SecretsAreMaskedInRequestText)
{
    const std::string masked =
        http::MaskSecrets("POST /x?pwd=p1&sid=s1 HTTP/1.1\r\nAuthorization: Bearer%20tok\r\n\r\n"
                          "grant_type=password&username=u&password=p2&client_id=c&client_secret=s2");
    // The search includes the '=' so that a short secret is not found by chance in other text. The
    // header token follows no '=', so the Authorization check below covers it.
    for (const char* secret : {"p1", "s1", "tok", "p2", "s2"})
        EXPECT_EQ(masked.find(std::string("=") + secret), std::string::npos) << masked;
    EXPECT_NE(masked.find("username=u"), std::string::npos);
    // client_id stays readable while client_secret, which shares its prefix, is masked.
    EXPECT_NE(masked.find("client_id=c"), std::string::npos);
    EXPECT_NE(masked.find("Authorization: ***"), std::string::npos);
    // A secret right after an empty value, or starting where the last masked
    // value ended, is masked too.
    const struct {
        const char* text;
        const char* want;
    } cases[] = {
        {"pwd=&pwd=hunter2", "pwd=&pwd=***"},
        {"x?sid=&pwd=&password=p3 ", "x?sid=&pwd=&password=*** "},
        {"\nAuthorization: a\nAuthorization: b\r\n", "\nAuthorization: ***\nAuthorization: ***\r\n"},
        {R"({"pwd":"","pwd":"p4"})", R"({"pwd":"","pwd":"***"})"},
        {"xpwd=keep&pwd=p5", "xpwd=keep&pwd=***"},
    };
    // Whole strings are compared, so the text around a secret must survive: the trailing space,
    // the line ends and the JSON quotes. An empty value stays empty, without stars. In "xpwd=keep"
    // the key is only the tail of a longer name, so the value is kept.
    for (const auto& c : cases)
        EXPECT_EQ(http::MaskSecrets(c.text), c.want) << c.text;
}
