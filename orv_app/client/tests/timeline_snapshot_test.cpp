// The shared media-source helpers (auth kind, token, Center proxy rewrite)
// and the playback snapshot controller's record, read byte by byte at the
// offsets the engine reads, for the server kinds, logins, spares and
// routes; the snapshot buffer as an upright picture; completion events.
#include "timeline/snapshot/czoltsnapshotctrl.h"
#include "timeline/snapshot/mediasourcehelpers.h"

#include "clienttestsupport.h"
#include "snapshot_testsupport.h"

#include <zplayer/bitmapinfoheader.h>

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <vector>

using snaptest::at;
using snaptest::text;

namespace {

// Each offset is the previous one plus that field's size: the 512-byte prefix at 4 ends at 516,
// the 4-byte auth kind at 520, and the 65-byte channel text at 1803 ends at 1868. Raw offsets are
// used instead of member names so that a reordered or resized field in the header fails here, even
// though it would still compile.
constexpr size_t kType = 0, kPrefix = 4, kAuth = 516, kToken = 520, kCredentials = 1032, kHost = 1544,
                 kPort = 1800, kTls = 1802, kChannel = 1803, kStream = 1868, kMobile = 1870, kRecording = 1872,
                 kData = 1876;

} // namespace

TEST(MediaSourceHelpers, KindsAuthAndTokens)
{
    // Runs one step past the kinds used elsewhere on both sides, so -1 and 11 must also come out
    // as not centralized.
    for (int kind = -1; kind <= 11; ++kind)
        EXPECT_EQ(isCentralizedServerKind(kind), kind == 1 || kind == 3 || kind == 5) << kind;

    // Kinds 1, 3 and 5 give auth 3 whatever the system or prefix. For the others "daros" gives 5,
    // and so does the prefix "orvsurveillance" on "meros"; the rest give 2. The "Daros" row shows
    // that case matters, and "orvsurveillance2" that the whole prefix is compared, not just its
    // start.
    const struct {
        int kind;
        const char* os;
        const char* prefix;
        int auth;
    } kinds[] = {{0, "meros", "orvpro", 2},          {1, "meros", "orvpro", 3},   {3, "daros", "orvpro", 3},
                 {5, "meros", "orvsurveillance", 3}, {0, "daros", "orvpro", 5},   {4, "meros", "orvsurveillance", 5},
                 {2, "Daros", "orvpro", 2},          {7, "meros", "orvpro", 2},   {9, "daros", "x", 5},
                 {0, "meros", "orvsurveillance2", 2}};
    for (const auto& k : kinds) {
        AutonomyConnectInfo r = snaptest::server(k.kind);
        r.nasOSType = k.os;
        r.webPrefix = k.prefix;
        EXPECT_EQ(mediaAuthKind(r), k.auth) << k.kind << " " << k.os << " " << k.prefix;
        // A centralized server is addressed with the token of the login, any other with its own
        // session id, so the two sources must not be swapped.
        EXPECT_EQ(mediaSessionToken(r, QStringLiteral("login")), isCentralizedServerKind(k.kind) ? "login" : "sid-1")
            << k.kind;
    }
}

TEST(MediaSourceHelpers, CenterProxyRewrite)
{
    // An empty prefix is replaced by orvpro before the Center path is put in front of it; a prefix
    // that is set is kept as the last path element.
    const struct {
        const char* prefix;
        const char* expected;
    } cases[] = {{"", "orvcenter/autonomies/LID-7/orvpro"},
                 {"orvsurveillance", "orvcenter/autonomies/LID-7/orvsurveillance"}};
    for (const auto& c : cases) {
        zplayer::SnapshotMediaSourceInfo record{};
        // Type and token are filled in first because the route must leave them alone: it replaces
        // prefix, host, port and TLS flag and keeps the rest of what was built before it.
        record.type = 203;
        mediasource::copyRecordField(record.pathPrefix, sizeof record.pathPrefix, c.prefix);
        mediasource::copyRecordField(record.authToken, sizeof record.authToken, "secret-token");
        mediasource::copyRecordField(record.host, sizeof record.host, "10.0.0.5");
        record.port = 8080;
        orvtest::LogCapture log(QtDebugMsg);
        applyCenterProxyRoute(&record, QStringLiteral("LID-7"), "Snapshot",
                              {QStringLiteral("center.example"), 8443, true});
        EXPECT_EQ(text(&record, kPrefix, 512), c.expected);
        EXPECT_EQ(text(&record, kHost, 256), "center.example");
        EXPECT_EQ(at<uint16_t>(&record, kPort), 8443);
        EXPECT_EQ(at<uint8_t>(&record, kTls), 1);
        EXPECT_EQ(text(&record, kToken, 512), "secret-token") << "the token stays";
        EXPECT_EQ(log.count(QStringLiteral("[AutonomyProxy] Snapshot via Center proxy source_type=203")), 1);
        // The log gives the token's length instead of its text: "secret-token" has 12 characters.
        // The auth kind reads 0 because this record was zero-initialised and no kind was set.
        EXPECT_EQ(log.count(QStringLiteral("ssl=true prefix=%1 auth_type=0 token_len=12").arg(c.expected)), 1)
            << log.lines().join('\n').toStdString();
        EXPECT_EQ(log.count(QStringLiteral("secret-token")), 0) << "never the token itself";
    }
    // A prefix as long as the field is cut, and the field stays terminated.
    zplayer::SnapshotMediaSourceInfo record{};
    // The 600-character id alone exceeds the 512-byte field, so 511 characters and the terminating
    // zero remain.
    applyCenterProxyRoute(&record, QString(600, QLatin1Char('x')), "Snapshot", {});
    EXPECT_EQ(text(&record, kPrefix, 512).size(), 511u);
}

// One row of the record test: the session to set up, then the bytes expected from it. The defaults
// describe a plain second-generation channel on its own server, so each case names just what
// differs from that.
struct RecordCase {
    const char* name;
    QString channel = QStringLiteral("nvr_3");
    int kind = 0;
    qint64 timeMs = 0;
    bool keldrum = false;
    bool vodiz = false;
    bool proxy = false;
    bool failover = false;
    bool spare = false;        // a spare served the channel at timeMs
    // With -1 the spare's address is known but not its connection record, so prefix, auth kind and
    // token have to come from the channel's own server.
    int spareKind = -1;        // its own record's kind (-1: none known)
    const char* prefix = "orvpro";
    // expected
    int32_t type = 203;
    const char* wantPrefix = "orvpro";
    int32_t auth = 2;
    const char* token = "sid-1";
    const char* credentials = "";
    const char* host = "10.0.0.5";
    uint16_t port = 8080;
    uint8_t tls = 0;
    const char* wantChannel = "3";
    // 255 is expected for every channel except the first-generation ones, which expect 0.
    uint16_t stream = 255;
};

TEST(SnapshotRecord, BytesForKindsLoginsSparesAndRoutes)
{
    QList<RecordCase> cases;
    // Starts each case from a fresh RecordCase, so an edit made for one case cannot leak into the
    // next.
    auto add = [&](const char* name, auto&& edit) {
        RecordCase c;
        c.name = name;
        edit(c);
        cases << c;
    };
    // The last four characters of a first-generation id are the channel in hexadecimal: 000A
    // becomes "10". These servers get user and password in the credentials field, with auth 1 and
    // no prefix.
    add("first generation 000A", [](RecordCase& c) {
        c.channel = "ORV-1-000A", c.kind = 9, c.type = 103, c.wantPrefix = "", c.auth = 1,
        c.credentials = "user:password", c.wantChannel = "10", c.stream = 0;
    });
    // The proxy flag is set, yet host, port and TLS flag keep their defaults: a first-generation
    // server is reached directly even when its lid is listed as proxied. 00FF becomes channel 255.
    add("first generation 00FF, never proxied", [](RecordCase& c) {
        c.channel = "VIVED-00FF", c.kind = 10, c.proxy = true, c.type = 103, c.wantPrefix = "", c.auth = 1,
        c.credentials = "user:password", c.wantChannel = "255", c.stream = 0;
    });
    // The channel is the part between the first and the second underscore, so "A_B_C" gives "B"
    // just as "nvr_3" gives "3". The next case covers an id without an underscore, which is passed
    // whole.
    add("channel A_B_C", [](RecordCase& c) { c.channel = "A_B_C", c.wantChannel = "B"; });
    add("id without _", [](RecordCase& c) { c.channel = "cam7", c.wantChannel = "cam7"; });
    add("Keldrum login", [](RecordCase& c) { c.keldrum = true, c.type = 403, c.wantPrefix = ""; });
    // A Vodiz channel wins over the Keldrum login: the type is 303, not 403. The prefix stays
    // empty as for other channels of such a login.
    add("Vodiz channel in a Keldrum login", [](RecordCase& c) {
        c.keldrum = true, c.vodiz = true, c.type = 303, c.wantPrefix = "";
    });
    // The record of a Keldrum login has an empty prefix, and the Center route then fills in
    // orvpro. The two steps have to run in that order to give this path.
    add("Keldrum through the Center, empty prefix", [](RecordCase& c) {
        c.keldrum = true, c.proxy = true, c.type = 403, c.wantPrefix = "orvcenter/autonomies/LID-1/orvpro",
        c.host = "center.example", c.port = 8443, c.tls = 1;
    });
    add("centralized through the Center", [](RecordCase& c) {
        c.kind = 1, c.prefix = "orvsurveillance", c.proxy = true, c.auth = 3,
        c.wantPrefix = "orvcenter/autonomies/LID-1/orvsurveillance", c.host = "center.example", c.port = 8443,
        c.tls = 1;
    });
    // With the spare's own record known, everything comes from the spare: type 303 and auth 3 for
    // kind 3, its prefix and address, and the token a centralized server gets.
    add("spare at the time, its own record", [](RecordCase& c) {
        c.failover = true, c.timeMs = 1700000000000, c.spare = true, c.spareKind = 3, c.type = 303, c.auth = 3,
        c.token = "center-token", c.wantPrefix = "spareprefix", c.host = "10.9.9.9", c.port = 9090;
    });
    // Just host and port change here; type, prefix, auth kind and token remain those of the
    // channel's own server.
    add("spare route without its record", [](RecordCase& c) {
        c.failover = true, c.timeMs = 1700000000000, c.spare = true, c.host = "10.9.9.9", c.port = 9090;
    });
    // The spare is fully known, but the failover flag is off, so the defaults, meaning the
    // channel's own server, are expected.
    add("spare known but failover not in use", [](RecordCase& c) {
        c.timeMs = 1700000000000, c.spare = true, c.spareKind = 3;
    });
    // The Center path has to carry the spare's lid, not the lid of the server it replaced, or the
    // Center would forward the request to the wrong machine.
    add("spare through the Center by its own lid", [](RecordCase& c) {
        c.failover = true, c.timeMs = 1700000000000, c.spare = true, c.spareKind = 0, c.proxy = true, c.token = "spare-sid",
        c.wantPrefix = "orvcenter/autonomies/SPARE-LID/spareprefix", c.host = "center.example", c.port = 8443,
        c.tls = 1;
    });

    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        snaptest::TestSession session;
        AutonomyConnectInfo s = snaptest::server(c.kind);
        s.webPrefix = c.prefix;
        session.servers[c.channel] = s;
        session.keldrum = c.keldrum;
        if (c.vodiz)
            session.vodizChannels << c.channel;
        session.failover = c.failover;
        if (c.spare)
            snaptest::addSpare(session, c.channel, c.spareKind);
        // Lists a single lid as proxied. In the spare case LID-1 is left out, so a lookup by the
        // original server's lid would find no route and fail the case.
        if (c.proxy)
            session.proxied << (c.spareKind >= 0 ? "SPARE-LID" : "LID-1");

        zplayer::SnapshotMediaSourceInfo record;
        // Fills the record with a marker before the call. None of the expected values contains the
        // byte 0xEE (port 8443, for example, is 0x20FB), so a marker found afterwards is a byte
        // that was not written.
        std::memset(&record, 0xEE, sizeof record);
        QString token;
        // Starts as true so that the check below proves the call writes false, and does not just
        // leave the variable alone.
        bool gop = true;
        CZoltSnapshotCtrl::buildSourceRecord(session, c.channel, c.timeMs, &record, &token, &gop);
        static_assert(sizeof record == 2392);
        EXPECT_EQ(at<int32_t>(&record, kType), c.type);
        EXPECT_EQ(text(&record, kPrefix, 512), c.wantPrefix);
        EXPECT_EQ(at<int32_t>(&record, kAuth), c.auth);
        EXPECT_EQ(text(&record, kToken, 512), c.token);
        EXPECT_EQ(token.toStdString(), c.token);
        EXPECT_EQ(text(&record, kCredentials, 512), c.credentials);
        EXPECT_EQ(text(&record, kHost, 256), c.host);
        EXPECT_EQ(at<uint16_t>(&record, kPort), c.port);
        EXPECT_EQ(at<uint8_t>(&record, kTls), c.tls);
        EXPECT_EQ(text(&record, kChannel, 65), c.wantChannel);
        EXPECT_EQ(at<uint16_t>(&record, kStream), c.stream);
        EXPECT_EQ(at<uint8_t>(&record, kMobile), 0);
        EXPECT_EQ(at<uint32_t>(&record, kRecording), 0u);
        EXPECT_EQ(at<int32_t>(&record, kData), 1);
        EXPECT_FALSE(gop) << "the setting is off";
        // Zero-filled: no byte of an earlier record survives.
        const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
        EXPECT_EQ(std::count(bytes, bytes + sizeof record, 0xEE), 0);
    }
}

TEST(SnapshotRecord, SpareOfNowAndGopMode)
{
    snaptest::TestSession session;
    session.servers["nvr_1"] = snaptest::server(0);
    session.failover = true;
    // With time 0 the spare comes from the session's current takeover state; for a real time it
    // comes from the lookup by time.
    session.tookOver = true;
    session.currentSpare.spare_autonomy_id = "SPARE-GUID";
    session.currentSpare.spare_server_ipaddr = "10.7.7.7";
    session.currentSpare.spare_server_port = 7000;
    zplayer::SnapshotMediaSourceInfo record;
    bool gop = false;
    // No time: the spare serving now; the time-based lookup is not asked.
    CZoltSnapshotCtrl::buildSourceRecord(session, "nvr_1", 0, &record, nullptr, &gop);
    EXPECT_EQ(text(&record, kHost, 256), "10.7.7.7");
    EXPECT_EQ(at<uint16_t>(&record, kPort), 7000);
    // The session notes the time it is asked about; -1 means the lookup did not run.
    EXPECT_EQ(session.askedSpareAt, -1);

    // GOP mode needs both the user's setting and a server that lists the service; either one alone
    // leaves it off.
    const struct {
        bool setting, supported, gop;
    } modes[] = {{false, true, false}, {true, false, false}, {true, true, true}};
    for (const auto& m : modes) {
        session.gopSetting = m.setting;
        session.services = m.supported ? QStringList{"playback/snapshot/gop_mode"} : QStringList{};
        CZoltSnapshotCtrl::buildSourceRecord(session, "nvr_1", 0, &record, nullptr, &gop);
        EXPECT_EQ(gop, m.gop) << m.setting << m.supported;
    }
    // A channel the session does not know: an empty record the engine refuses.
    CZoltSnapshotCtrl::buildSourceRecord(session, "unknown", 0, &record, nullptr, &gop);
    // An unknown channel still yields a fully written record with the default type 203; the empty
    // token marks it as unusable.
    EXPECT_EQ(text(&record, kToken, 512), "");
    EXPECT_EQ(at<int32_t>(&record, kType), 203);
}

namespace {

// Builds a header followed by 32-bit rows. The sign of h goes into the header, while sizes use its
// absolute value. `extra` adds trailing bytes, so a buffer may be larger than the picture needs.
std::vector<uint8_t> bitmap(int w, int h, size_t extra = 0)
{
    std::vector<uint8_t> buffer(sizeof(zplayer::BITMAPINFOHEADER) + size_t(w) * std::abs(h) * 4 + extra, 0);
    zplayer::BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = w;
    header.biHeight = h;
    header.biBitCount = 32;
    std::memcpy(buffer.data(), &header, sizeof header);
    // Row r is filled with the value r + 1 (blue channel).
    for (int r = 0; r < std::abs(h); ++r)
        for (int x = 0; x < w; ++x)
            buffer[40 + (size_t(r) * w + x) * 4] = uint8_t(r + 1);
    return buffer;
}

} // namespace

TEST(SnapshotPicture, UprightFromEitherRowOrder)
{
    QImage image;
    // Top-down rows (negative height) stay as they are.
    auto top = bitmap(4, -3);
    ASSERT_TRUE(CZoltSnapshotCtrl::bitmapToImage(top.data(), top.size(), image));
    EXPECT_EQ(image.size(), QSize(4, 3));
    EXPECT_EQ(qBlue(image.pixel(0, 0)), 1);
    EXPECT_EQ(qBlue(image.pixel(3, 2)), 3);
    // Bottom-up rows are turned the right way up.
    auto bottom = bitmap(4, 3, 64);
    ASSERT_TRUE(CZoltSnapshotCtrl::bitmapToImage(bottom.data(), bottom.size(), image));
    // Row 0 of the upright picture is the last stored row, which holds the value 3; the first
    // stored row ends up at the bottom.
    EXPECT_EQ(qBlue(image.pixel(0, 0)), 3);
    EXPECT_EQ(qBlue(image.pixel(0, 2)), 1);
    // A buffer shorter than its header says is refused, the image untouched.
    const QImage before = image;
    // The buffer has 40 + 48 + 64 = 152 bytes, so 65 fewer leaves 87, one short of the 88 that
    // header and pixels need. 39 bytes do not even hold the header.
    EXPECT_FALSE(CZoltSnapshotCtrl::bitmapToImage(bottom.data(), bottom.size() - 65, image));
    EXPECT_FALSE(CZoltSnapshotCtrl::bitmapToImage(bottom.data(), 39, image));
    EXPECT_EQ(image, before);
}

TEST(SnapshotEvents, CompletionReachesTheCallback)
{
    // Keeps the callback's arguments as they arrive, so that time, both codes and the HTTP status
    // can be compared one by one.
    struct Call {
        qint64 time;
        bool ok;
        uint32_t result, status;
        int32_t code;
    };
    QList<Call> calls;
    // No media service here: the controller has no engine service and still
    // answers its events.
    CZoltSnapshotCtrl ctrl([&](qint64 t, bool ok, uint32_t r, uint32_t s, int32_t c) { calls << Call{t, ok, r, s, c}; });
    EXPECT_EQ(ctrl.service(), nullptr);
    // A non-null start value, so that the null check further down proves that a refused interface
    // also clears the pointer.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(ctrl.QueryInterface(&zplayer::IQMediaEvent::kIid, &out), 0);
    EXPECT_EQ(out, static_cast<zplayer::IQMediaEvent*>(&ctrl));
    EXPECT_EQ(uint32_t(ctrl.QueryInterface(&zplayer::IID_IQPlaybackSnapshooter, &out)), 0xD1000004u);
    EXPECT_EQ(out, nullptr);

    orvtest::LogCapture log(QtDebugMsg);
    zplayer::TakeSnapshotCompleteEventData ok{0, 1700000000123, 0, 200, 0, 0};
    ctrl.OnEvent(nullptr, 1000, &ok, 0);
    EXPECT_EQ(log.count(QStringLiteral("Get snapshot failed")), 0);
    zplayer::TakeSnapshotCompleteEventData failed{0, 1700000001000, int32_t(0xD1000008u), 404, 0xD1040303u, 0};
    ctrl.OnEvent(nullptr, 1001, &failed, 0);
    // Same data as the first event under another event id; if the id were not checked, there would
    // be a third call.
    ctrl.OnEvent(nullptr, 2000, &ok, 0);
    ASSERT_EQ(calls.size(), 2) << "other events are ignored";
    EXPECT_EQ(calls[0].time, 1700000000123);
    EXPECT_TRUE(calls[0].ok);
    EXPECT_FALSE(calls[1].ok);
    EXPECT_EQ(calls[1].result, 0xD1000008u);
    EXPECT_EQ(calls[1].status, 404u);
    EXPECT_EQ(uint32_t(calls[1].code), 0xD1040303u);
    EXPECT_EQ(log.count(QStringLiteral("Get snapshot failed (0xd1000008) to take snapshot utc time = 1700000001000 (")),
              1)
        << log.lines().join('\n').toStdString();
    // The return code is logged as a signed decimal, so 0xD1040303 appears as -788266237, whereas
    // the result in the same message is in hexadecimal.
    EXPECT_EQ(log.count(QStringLiteral("), status code = 404, return code = %1").arg(int32_t(0xD1040303u))), 1);
    // Without a service every operation is harmless.
    QImage image;
    EXPECT_FALSE(ctrl.fetchSnapshot(1, image, nullptr, true));
    ctrl.setSource(QStringLiteral("nvr_1"), 0);
}

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application object is constructed, so this has to be
    // set before it. No display is needed then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
