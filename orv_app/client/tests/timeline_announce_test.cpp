// The announcement controller: its 2480-byte record read byte by byte at
// the engine's offsets (kinds, spares, routes, event-log clients), the
// picture copied from rows of any stride, and the engine's announcement
// service against the simulator: a picture for a registered client and for
// an event-log snapshot, nothing for a client that deregistered.
#include "timeline/snapshot/czoltannouncectrl.h"
#include "timeline/snapshot/czoltsnapshotctrl.h"

#include "serverobjects/qarduneventlog.h"
#include "serverobjects/sharedmediacontrollers.h"

#include "SimulatorFixture.h"
#include "clienttestsupport.h"
#include "enginetestsupport.h"
#include "serverobjects_testsupport.h"
#include "snapshot_testsupport.h"

#include <zplayer/bitmapinfoheader.h>

#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

using snaptest::at;
using snaptest::text;

namespace {

constexpr size_t kType = 0, kPrefix = 4, kAuth = 516, kToken = 520, kHost = 1544, kPort = 1800, kTls = 1802,
                 kChannel = 1803, kStream = 1868, kMobile = 1870, kRecording = 1872, kData = 1876, kTime = 2392,
                 kGop = 2400, kHwId = 2404, kDevice = 2408, kWindow = 2472;

} // namespace

TEST(AnnouncementRecord, BytesForClientsKindsSparesAndRoutes)
{
    struct Case {
        const char* name;
        int kind = 0;
        bool eventLog = false;
        bool keldrum = false;
        bool vodiz = false;
        bool proxy = false;
        bool spare = false;
        int spareKind = -1;
        bool gopSupported = false;
        // expected
        int32_t type = 204;
        const char* prefix = "orvpro";
        int32_t auth = 2;
        const char* token = "sid-1";
        const char* host = "10.0.0.5";
        uint16_t port = 8080;
        uint8_t tls = 0;
        uint8_t gop = 0;
        const char* device = "";
        uint64_t window = 0;
    };
    const Case cases[] = {
        {"plain client: no GOP, device or window", 0, false, false, false, false, false, -1, true},
        {.name = "event-log client", .eventLog = true, .gopSupported = true, .gop = 1, .device = "2",
         .window = 0x4400012},
        {.name = "event-log client, GOP not offered", .eventLog = true, .device = "2", .window = 0x4400012},
        {.name = "Keldrum login is never 404", .keldrum = true},
        {.name = "Vodiz channel", .vodiz = true, .type = 304},
        {.name = "centralized through the Center", .kind = 5, .proxy = true, .prefix = "orvcenter/autonomies/LID-1/orvpro",
         .auth = 3, .host = "center.example", .port = 8443, .tls = 1},
        {.name = "first generation never through the Center", .kind = 9, .proxy = true},
        {.name = "spare with its record", .spare = true, .spareKind = 2, .type = 304, .prefix = "spareprefix",
         .auth = 2, .token = "spare-sid", .host = "10.9.9.9", .port = 9090},
        {.name = "centralized spare takes the login token", .spare = true, .spareKind = 1, .prefix = "spareprefix",
         .auth = 3, .token = "center-token", .host = "10.9.9.9", .port = 9090},
        {.name = "spare route only, Vodiz channel", .vodiz = true, .spare = true, .type = 304, .host = "10.9.9.9",
         .port = 9090},
        {.name = "spare record of an unknown kind is not used", .spare = true, .spareKind = 7, .host = "10.9.9.9",
         .port = 9090},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        snaptest::TestSession session;
        session.servers["nvr_3"] = snaptest::server(c.kind);
        session.keldrum = c.keldrum;
        session.failover = true;
        if (c.vodiz)
            session.vodizChannels << "nvr_3";
        if (c.spare)
            snaptest::addSpare(session, "nvr_3", c.spareKind);
        if (c.proxy)
            session.proxied << "LID-1";
        session.gopSetting = true;
        if (c.gopSupported)
            session.services << "streaming/announce/gop_mode";
        session.hwId = 2;
        session.deviceIndex = "2";
        session.window = 0x4400012;

        zplayer::AnnouncementMediaSourceInfo record;
        std::memset(&record, 0xEE, sizeof record);
        CZoltAnnounceCtrl::buildSourceRecord(session, c.eventLog, "nvr_3", 1700000000123, &record);
        static_assert(sizeof record == 2480);
        EXPECT_EQ(at<int32_t>(&record, kType), c.type);
        EXPECT_EQ(text(&record, kPrefix, 512), c.prefix);
        EXPECT_EQ(at<int32_t>(&record, kAuth), c.auth);
        EXPECT_EQ(text(&record, kToken, 512), c.token);
        EXPECT_EQ(text(&record, kHost, 256), c.host);
        EXPECT_EQ(at<uint16_t>(&record, kPort), c.port);
        EXPECT_EQ(at<uint8_t>(&record, kTls), c.tls);
        EXPECT_EQ(text(&record, kChannel, 65), "3");
        EXPECT_EQ(at<uint16_t>(&record, kStream), 255);
        EXPECT_EQ(at<uint8_t>(&record, kMobile), 0);
        EXPECT_EQ(at<uint32_t>(&record, kRecording), 1u);
        EXPECT_EQ(at<int32_t>(&record, kData), 1);
        EXPECT_EQ(at<int64_t>(&record, kTime), 1700000000123);
        EXPECT_EQ(at<uint8_t>(&record, kGop), c.gop);
        EXPECT_EQ(at<uint8_t>(&record, kGop + 1), 0);
        EXPECT_EQ(at<int32_t>(&record, kHwId), 2) << "every client gets the decoder id";
        EXPECT_EQ(text(&record, kDevice, 64), c.device);
        EXPECT_EQ(at<uint64_t>(&record, kWindow), c.window);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
        EXPECT_EQ(std::count(bytes, bytes + sizeof record, 0xEE), 0) << "zero-filled";
    }
}

namespace {

// A picture of w x h 32-bit pixels in rows of `stride` bytes, the image size
// field as given (negative height: top-down). Pixel (x, y) of row r holds
// blue r + 1, green x.
std::vector<uint8_t> picture(int w, int h, size_t stride, uint32_t imageSize, uint16_t bits = 32)
{
    const int rows = std::abs(h);
    std::vector<uint8_t> buffer(40 + stride * rows, 0xAB);
    zplayer::BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = w;
    header.biHeight = h;
    header.biBitCount = bits;
    header.biSizeImage = imageSize;
    std::memcpy(buffer.data(), &header, sizeof header);
    for (int r = 0; r < rows; ++r)
        for (int x = 0; x < w && size_t(x + 1) * 4 <= stride; ++x) {
            uint8_t* p = &buffer[40 + r * stride + x * 4];
            p[0] = uint8_t(r + 1), p[1] = uint8_t(x), p[2] = 0, p[3] = 0;
        }
    return buffer;
}

} // namespace

TEST(AnnouncementPicture, RowsOfAnyStride)
{
    struct Case {
        const char* name;
        int w, h;
        size_t stride;
        uint32_t imageSize;
        uint16_t bits;
        bool ok;
        bool bottomUp;
    };
    const Case cases[] = {
        {"packed, top-down", 64, -3, 256, 768, 32, true, false},
        {"stride wider than 4 x width", 64, -3, 320, 960, 32, true, false},
        {"bottom-up rows stay for the receiver to turn", 64, 3, 320, 960, 32, true, true},
        {"image size 0: packed rows", 8, -2, 32, 0, 32, true, false},
        {"24-bit rows", 64, -3, 192, 576, 24, false, false},
        {"image size beyond the buffer", 64, -3, 256, 4096, 32, false, false},
        {"stride narrower than a row", 64, -3, 200, 600, 32, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> buffer = picture(c.w, c.h, c.stride, c.imageSize, c.bits);
        bool bottomUp = !c.bottomUp;
        const QImage image = CZoltAnnounceCtrl::pictureToImage(buffer.data(), buffer.size(), &bottomUp);
        ASSERT_EQ(!image.isNull(), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(image.size(), QSize(c.w, std::abs(c.h)));
        EXPECT_EQ(bottomUp, c.bottomUp);
        for (int y = 0; y < image.height(); ++y) {
            EXPECT_EQ(qBlue(image.pixel(c.w - 1, y)), y + 1) << "row " << y;
            EXPECT_EQ(qGreen(image.pixel(c.w - 1, y)), c.w - 1) << "the stride's extra bytes are dropped";
        }
    }
    EXPECT_TRUE(CZoltAnnounceCtrl::pictureToImage(nullptr, 100, nullptr).isNull());
    EXPECT_TRUE(CZoltAnnounceCtrl::pictureToImage(picture(4, -1, 16, 16).data(), 39, nullptr).isNull());
}

namespace {

// A client as the engine answers it: the two reply slots.
class Receiver : public QObject {
    Q_OBJECT
public:
    QList<QImage> pictures;
    QList<bool> bottomUp;
    QList<long> failures;
public slots:
    void onSaveSnapshotFinished(QImage image, bool up)
    {
        pictures << image;
        bottomUp << up;
    }
    void onSaveSnapshotFailed(long result, uint, int) { failures << result; }
};

// A sign-in as the data service reports it: isLoggedIn and its signal.
class Login : public QObject {
    Q_OBJECT
public:
    bool isLoggedIn() const { return m_on; }
    void set(bool on)
    {
        m_on = on;
        emit isLoggedInChanged();
    }
signals:
    void isLoggedInChanged();

private:
    bool m_on = true;
};

std::string writeScenario()
{
    const std::string json = R"({"name": "announce", "servers": [{"name": "nvr1", "type": 0, "prefix": "/orvpro",
      "users": [{"name": "admin", "password": "admin", "rights": {"admin": true}}],
      "cameras": [{"channel": 1, "name": "Gate",
         "streams": [{"index": 0, "codec": "h264", "width": 224, "height": 160, "fps": 25, "gop": 25,
                      "seconds": 4, "bframes": 2, "counter": true}]}]}]})";
    const std::string path = QDir::temp().filePath(QStringLiteral("timeline-announce-%1.json").arg(::getpid())).toStdString();
    std::ofstream(path) << json;
    return path;
}

qint64 hoursAgo(int hours)
{
    return QDateTime::currentMSecsSinceEpoch() / 1000 * 1000 - qint64(hours) * 3600 * 1000;
}

class AnnouncementService : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        try {
            s_engine = new orvtest::ZPlayerEngine;
            s_sim = orvsim::Simulator::start(writeScenario(), {"--no-tls", "--live-speed", "0"}).release();
            s_sid = orvsim::adminSessionId(s_sim->httpPort());
        } catch (const std::exception& e) {
            s_failure = e.what();
        }
    }
    static void TearDownTestSuite()
    {
        CZoltAnnounceCtrl::instance().Uninit();
        delete s_sim;
        delete s_engine;
        s_sim = nullptr;
        s_engine = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_failure.empty()) << s_failure;
        m_session.servers["nvr1_1"] = snaptest::server(0, "127.0.0.1", s_sim->httpPort(), s_sid.c_str());
    }
    void TearDown() override { CZoltAnnounceCtrl::instance().Uninit(); }

    static inline orvtest::ZPlayerEngine* s_engine = nullptr;
    static inline orvsim::Simulator* s_sim = nullptr;
    static inline std::string s_sid;
    static inline std::string s_failure;
    snaptest::TestSession m_session;
};

} // namespace

TEST_F(AnnouncementService, RegisteredClientGetsThePictureAndAGoneOneNothing)
{
    CZoltAnnounceCtrl& ctrl = CZoltAnnounceCtrl::instance();
    ctrl.Init();
    ASSERT_TRUE(ctrl.initialised());
    Receiver gone, kept;
    ctrl.registerClient(&gone);
    ctrl.requestAnnouncement(&gone, QStringLiteral("nvr1_1"), hoursAgo(6) + 410);
    ctrl.unregisterClient(&gone);
    ctrl.registerClient(&kept);
    ctrl.requestAnnouncement(&kept, QStringLiteral("nvr1_1"), hoursAgo(6) + 810);
    ASSERT_TRUE(orvtest::waitFor([&] { return !kept.pictures.isEmpty() || !kept.failures.isEmpty(); }, 30000));
    ASSERT_TRUE(kept.failures.isEmpty()) << QString::number(quint32(kept.failures.value(0)), 16).toStdString();
    EXPECT_EQ(kept.pictures[0].size(), QSize(224, 160));
    EXPECT_FALSE(kept.bottomUp[0]);
    // Not the grey of an empty picture: the camera's frame is in it.
    EXPECT_NE(kept.pictures[0].pixel(10, 10), kept.pictures[0].pixel(112, 150));
    orvtest::pump(2000);
    EXPECT_TRUE(gone.pictures.isEmpty());
    EXPECT_TRUE(gone.failures.isEmpty());

    // A server that refuses the session: a failure reply with the engine's result.
    m_session.servers["nvr1_1"].sid = "wrong";
    ctrl.requestAnnouncement(&kept, QStringLiteral("nvr1_1"), hoursAgo(6) + 810);
    ASSERT_TRUE(orvtest::waitFor([&] { return !kept.failures.isEmpty(); }, 30000));
    EXPECT_LT(kept.failures[0], 0);
    EXPECT_EQ(kept.pictures.size(), 1);
}

TEST_F(AnnouncementService, EventLogSnapshotThroughTheInstalledController)
{
    sotest::ScriptedHost host;
    Login login;
    CZoltAnnounceCtrl::install(&login);
    ASSERT_EQ(eventSnapshotController(), &CZoltAnnounceCtrl::instance());
    QArdunChannel channel;
    QArdunEventLog::Record r;
    r.event_id = 0x20010001;
    r.args = {"Gate"};
    r.channel_guid = "nvr1_1";
    r.date_time = quint64(hoursAgo(6) + 1210);
    r.source_kind = 1;
    QArdunEventLog entry(r, nullptr);
    entry.attachChannel(&channel, true);
    QEventLogSnapshot* snapshot = entry.getSnapshotByChannelId(QStringLiteral("nvr1_1"));
    ASSERT_NE(snapshot, nullptr);
    ASSERT_TRUE(orvtest::waitFor([&] { return snapshot->snapshotDownloaded() || snapshot->isDownloadFail(); }, 30000));
    EXPECT_TRUE(snapshot->snapshotDownloaded());
    EXPECT_EQ(snapshot->copyImage().size(), QSize(224, 160));
    EXPECT_TRUE(CZoltAnnounceCtrl::instance().initialised()) << "the first request initialised it";
    // Released with the media service's other clients.
    releaseSharedMediaControllers();
    EXPECT_FALSE(CZoltAnnounceCtrl::instance().initialised());
    setEventSnapshotController(nullptr);
}

// The playback snapshot controller on the same engine and simulator: a
// capture pointed at the channel's server completes on an engine thread,
// then the picture is fetched at its exact time and as the nearest one; a
// refused session completes with the engine's failure.
using PlaybackSnapshots = AnnouncementService;

TEST_F(PlaybackSnapshots, CaptureCompletesAndItsPictureIsFetched)
{
    struct Done {
        qint64 timeMs;
        bool ok;
        uint32_t result;
    };
    std::mutex mutex;
    std::vector<Done> done;
    CZoltSnapshotCtrl ctrl([&](qint64 timeMs, bool ok, uint32_t result, uint32_t, int32_t) {
        std::lock_guard lock(mutex);
        done.push_back({timeMs, ok, result});
    });
    const auto count = [&] {
        std::lock_guard lock(mutex);
        return done.size();
    };
    ASSERT_NE(ctrl.service(), nullptr);
    const qint64 t = hoursAgo(6) + 410;
    ctrl.setSource(QStringLiteral("nvr1_1"), t);
    EXPECT_EQ(ctrl.token, QStringLiteral("%1").arg(QString::fromStdString(s_sid)));
    EXPECT_FALSE(ctrl.gopMode);
    ASSERT_EQ(ctrl.service()->AsyncTakeSnapshot(nullptr, t, 0, 0), 0);
    ASSERT_TRUE(orvtest::waitFor([&] { return count() == 1; }, 30000));
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(done[0].ok) << std::hex << done[0].result;
        EXPECT_EQ(done[0].timeMs, t);
    }
    QImage exact;
    qint64 found = 0;
    ASSERT_TRUE(ctrl.fetchSnapshot(t, exact, &found, true));
    EXPECT_EQ(found, t);
    EXPECT_EQ(exact.size(), QSize(224, 160));
    // The camera's frame, not an empty picture.
    EXPECT_NE(exact.pixel(10, 10), exact.pixel(112, 150));
    QImage nearest;
    ASSERT_TRUE(ctrl.fetchSnapshot(t - 5000, nearest, &found, false));
    EXPECT_EQ(found, t);
    EXPECT_EQ(nearest, exact);
    QImage none;
    EXPECT_FALSE(ctrl.fetchSnapshot(t + 1, none, &found, true)) << "no picture of a time never captured";

    // The server refuses the session: a completion that failed.
    m_session.servers["nvr1_1"].sid = "wrong";
    ctrl.setSource(QStringLiteral("nvr1_1"), t + 1000);
    EXPECT_EQ(ctrl.token, QStringLiteral("wrong"));
    ASSERT_EQ(ctrl.service()->AsyncTakeSnapshot(nullptr, t + 1000, 0, 0), 0);
    ASSERT_TRUE(orvtest::waitFor([&] { return count() == 2; }, 30000));
    std::lock_guard lock(mutex);
    EXPECT_FALSE(done[1].ok);
    EXPECT_EQ(done[1].timeMs, t + 1000);
    EXPECT_GE(done[1].result, 0x80000000u);
}

// A logout releases the engine service and forgets the clients; the next
// session's first request creates the service again and is answered. Only
// the last installed session's logout counts.
TEST_F(AnnouncementService, LogoutReleasesTheServiceAndTheNextSessionStartsAnew)
{
    CZoltAnnounceCtrl& ctrl = CZoltAnnounceCtrl::instance();
    Login login;
    CZoltAnnounceCtrl::install(&login);
    ctrl.Init();
    ASSERT_TRUE(ctrl.initialised());
    Receiver before;
    ctrl.registerClient(&before);
    login.set(true); // a change that is no logout
    EXPECT_TRUE(ctrl.initialised());
    login.set(false);
    EXPECT_FALSE(ctrl.initialised());
    EXPECT_FALSE(ctrl.isRegistered(&before));

    login.set(true);
    ctrl.Init();
    ASSERT_TRUE(ctrl.initialised());
    Receiver after;
    ctrl.registerClient(&after);
    ctrl.requestAnnouncement(&after, QStringLiteral("nvr1_1"), hoursAgo(6) + 410);
    ASSERT_TRUE(orvtest::waitFor([&] { return !after.pictures.isEmpty() || !after.failures.isEmpty(); }, 30000));
    EXPECT_TRUE(after.failures.isEmpty());
    EXPECT_TRUE(before.pictures.isEmpty());

    Login next;
    CZoltAnnounceCtrl::install(&next);
    login.set(false);
    EXPECT_TRUE(ctrl.initialised()) << "an earlier session's logout";
    next.set(false);
    EXPECT_FALSE(ctrl.initialised());
    setEventSnapshotController(nullptr);
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "timeline_announce_test.moc"
