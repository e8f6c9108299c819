// Recordings held by a failover spare: the player signed in through the data
// service to the simulator's Center, whose failover group has rs3 guarded by
// spare1, on the real engine. While rs3 is taken over (its ports closed), a
// recording of its camera is asked of spare1; after the release, a seek into
// a time without recordings whose nearest recording forward lies in spare1's
// period goes to spare1 too. The refusals and error paths of the decision run
// on a directory of the test's own.
#include "dataservice_testsupport.h"
#include "videoplayer_testengine.h"

#include "serverdata/failover.h"
#include "serverdata/longresponsedata.h"
#include "serverobjects/qardunchannel.h"
#include "videoplayer/zoltplayerwencodec.h"

#include <zplayer/mediasourceinfo.h>
#include <zplayer/playerinterfaces.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

using namespace ArdunAgentData;
using zplayer::PlaybackMediaSourceInfo;

namespace {

// Handed to runDataServiceTests in main. The helpers and the fixture below dereference it without
// a check, so it has to hold a running simulator before the first of them is called.
std::unique_ptr<orvsim::Simulator> g_sim;
std::unique_ptr<videotest::Engine> g_engine;
const QString kRs3 = QStringLiteral("7a1e0000-0000-4000-8000-0000000000a3");
const QString kSpare = QStringLiteral("7a1e0000-0000-4000-8000-0000000000a9");
// The same spare as kSpare, in the form the routing log line prints after effectiveLid; the spare
// table and the failover history use the kSpare form.
const QString kSpareLid = QStringLiteral("00000000000000000000000000000A09");

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

using orvtest::waitFor;

// Returns the id of the first camera with this name, or an empty string when there is none, which
// the caller has to check before using it as a channel id.
QString cameraNamed(const QString& name)
{
    for (QArdunChannel* ch : ds()->channelTable())
        if (ch->channelName() == name)
            return ch->channelID();
    return {};
}

// The playback CGI commands a server of the simulator received.
int playbackCommands(const QString& server, const QString& cmd)
{
    // A reply that isn't a JSON array parses to an empty one and so counts as 0 commands.
    const QJsonArray all =
        QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/playback-log"))).array();
    int n = 0;
    // The comparison adds 1 for an entry where both server and command match, and 0 otherwise.
    for (const QJsonValue& v : all)
        n += v.toObject().value("server").toString() == server && v.toObject().value("cmd").toString() == cmd;
    return n;
}

// Makes enginePlayer public, so that a test can read back the source the player handed to the
// engine instead of trusting the player's log lines alone.
class RecordingPlayer : public ZoltPlayerWenCodec {
public:
    using ZoltPlayerWenCodec::enginePlayer;
    // The record the engine player was given last.
    PlaybackMediaSourceInfo record()
    {
        // Zeroed first, so that the text fields compared later are terminated strings even where
        // the engine writes nothing.
        PlaybackMediaSourceInfo r;
        std::memset(&r, 0, sizeof r);
        uint64_t size = sizeof r;
        // Without an engine player the second test isn't evaluated, so nothing is called through a
        // null pointer. Either failure leaves type 0 to mark a record that could not be read.
        if (!enginePlayer() ||
            enginePlayer()->GetMediaSourceInfo(reinterpret_cast<zplayer::MediaSourceInfo*>(&r), &size) < 0)
            r.type = 0;
        return r;
    }
};

// Sets channel, access right, mode and start time before create(), so that the server is chosen
// from these values. startMs is in milliseconds since the epoch. The caller owns the player,
// checks running() itself and passes the player to close().
std::unique_ptr<RecordingPlayer> playRecording(const QString& channel, qint64 startMs)
{
    auto player = std::make_unique<RecordingPlayer>();
    player->setProperty("channelID", channel);
    player->setAccessright(true);
    player->setStreamMode(ZoltPlayer::Playback);
    player->setStartTimeMs(startMs);
    player->create();
    return player;
}

// Takes the player over and ends it in order: release, delete, wait for the global pool's jobs,
// then 50 ms of event processing for what they queued. This keeps leftovers of one player out of
// the next one's log capture, and TearDown expects no engine player to remain.
void close(std::unique_ptr<RecordingPlayer> player)
{
    player->release();
    player.reset();
    QThreadPool::globalInstance()->waitForDone();
    orvtest::pump(50);
}

// One recorded range of a channel's timeline, own or on a spare (seconds).
void addRange(const QString& channel, qint64 start, qint64 end, bool spare)
{
    auto reply = std::make_shared<LongResponseData::TimelineInfoObj>();
    reply->hint = 0;
    auto interval = std::make_shared<LongResponseData::IntervalObj>();
    interval->type = 0;
    // The arguments are in seconds and the timeline is in milliseconds, so 1500 is stored as
    // 1500000.
    interval->start_time = uint64_t(start) * 1000;
    interval->end_time = uint64_t(end) * 1000;
    interval->stream_id = 0;
    interval->spare = spare;
    reply->interval_list.push_back(interval);
    // The channel must be in the table, since value() gives a null pointer for an unknown id.
    ds()->channelTable().value(channel)->extendTimelineInfo(reply);
}

// Signs in once for the whole suite, so its tests share one data service and whatever timeline
// ranges and failover history earlier steps left in it.
class SpareRecordings : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ZoltDataService* s = ds();
        s->setSessionFlags(true, false, false);
        IFederateBox* box = s->createFederateBox(7);
        ASSERT_NE(nullptr, box);
        ASSERT_EQ(0u, box->Init(0, "localhost", g_sim->httpsPort("center1"), "", 1, "admin", "admin", 0, "", ""));
        ASSERT_EQ(0u, box->SetNotify(s));
        auto login = std::make_shared<AuthLoginData>();
        ASSERT_EQ(0u, box->AuthLogin(s->nextRequestId(), false, true, login));
        // The Center's token is the session's: recordings of its servers are
        // asked with it.
        ASSERT_FALSE(login->ztoken.empty());
        // Address, user and token are in place before run() starts the service. The token comes
        // back later as getSessionId(), which the spare's record is compared with.
        s->setIp(QStringLiteral("localhost"));
        s->setUsername(QStringLiteral("admin"));
        s->setSessionId(QString::fromStdString(login->ztoken));
        ASSERT_EQ(0u, s->run(false));
        ASSERT_TRUE(waitFor([&] { return s->quickDataReady() && s->channelTable().size() == 6; }, 30000))
            << s->channelTable().size() << " cameras";
        ASSERT_TRUE(s->isSupportFailover());
        // The spare's data has its own ready flag and is waited for separately from the cameras; a
        // take-over test started earlier might not find the spare's record.
        ASSERT_TRUE(waitFor([&] { return s->spareDataReady() && s->spareTable().contains(kSpare); }, 20000));
    }
    static void TearDownTestSuite()
    {
        // Releases rs3 even if a test stopped at a failed assertion while the server was still
        // taken over.
        g_sim->control("POST", "/failover", R"({"active":"rs3","on":false})");
        ds()->stop();
    }
    void TearDown() override
    {
        EXPECT_TRUE(waitFor([] { return ZoltPlayerWenCodec::liveEnginePlayers() == 0; }, 10000));
    }
};

} // namespace

// A second inside a range is its own answer, both ends included: 200 gives 200. Otherwise the
// answer is the nearest later start: 201 gives 300 and 360 gives 500. Past the last end, 601 gives
// 0, meaning nothing lies ahead.
TEST(SpareRule, NearestForwardSecond)
{
    // Deliberately out of order: for 201 the answer is 300, although 500 stands earlier in the
    // list.
    const std::vector<std::pair<qint64, qint64>> ranges{{100, 200}, {500, 600}, {300, 350}};
    const struct {
        qint64 second, nearest;
    } cases[] = {{150, 150}, {100, 100}, {200, 200}, {201, 300}, {50, 100}, {360, 500}, {600, 600}, {601, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ZoltPlayerWenCodec::nearestForwardSecond(ranges, c.second), c.nearest) << c.second;
    EXPECT_EQ(ZoltPlayerWenCodec::nearestForwardSecond({}, 150), 0);
}

TEST_F(SpareRecordings, ATakenOverServersRecordingIsAskedOfItsSpareAndTheNearestForwardOneToo)
{
    const QString lobby = cameraNamed(QStringLiteral("Lobby"));
    ASSERT_FALSE(lobby.isEmpty());
    // Taken before the take-over is requested, so it can anchor the three-second wait, the history
    // query and the search for the closed period further down.
    const qint64 onAt = QDateTime::currentMSecsSinceEpoch();
    g_sim->control("POST", "/failover", R"({"active":"rs3","on":true})");
    ASSERT_TRUE(waitFor([&] { return ds()->isChannelTookover(lobby); }, 20000));
    FailoverHistoryEntry period;
    ASSERT_TRUE(ds()->getSpareInfoByChannelID(lobby, QDateTime::currentMSecsSinceEpoch(), period));

    {
        // Taken over: the spare serves the recording at the start time.
        g_sim->control("DELETE", "/playback-log");
        orvtest::LogCapture log;
        auto player = playRecording(lobby, QDateTime::currentMSecsSinceEpoch() - 5000);
        ASSERT_TRUE(player->running()) << log.lines().join('\n').toStdString();
        const PlaybackMediaSourceInfo r = player->record();
        EXPECT_EQ(r.type, zplayer::MEDIA_SOURCE_PRO_PLAYBACK);
        EXPECT_EQ(r.port, uint16_t(period.spare_server_port));
        EXPECT_EQ(r.authType, zplayer::MEDIA_SOURCE_AUTH_CENTER_TOKEN) << "spare1 is a centralised server";
        EXPECT_EQ(QByteArray(r.authToken), ds()->getSessionId().toLocal8Bit());
        EXPECT_EQ(log.count(QStringLiteral("playback failover spare override ch: ") + lobby), 1);
        EXPECT_EQ(log.count(QStringLiteral("servedBySpare=%1 effectiveLid=%2").arg(true).arg(kSpareLid)), 1) << log.lines().join('\n').toStdString();
        // The engine opens the stream on its own time, so the command is waited for, and either
        // form of it counts. Checking rs3 only afterwards means its zero is read once the open has
        // really gone out.
        EXPECT_TRUE(waitFor([] { return playbackCommands("spare1", "open") + playbackCommands("spare1", "open2") > 0; },
                            15000));
        EXPECT_EQ(playbackCommands("rs3", "open") + playbackCommands("rs3", "open2"), 0);
        close(std::move(player));
    }

    // Released: rs3 serves its own recordings again. The Center's history now
    // holds spare1's period; the timeline has a recording on spare1 inside it
    // and the next own one much later.
    // (The period lasts a few seconds, so that a recording lies inside it.)
    orvtest::pump(int(std::max<qint64>(0, onAt + 3000 - QDateTime::currentMSecsSinceEpoch())));
    g_sim->control("POST", "/failover", R"({"active":"rs3","on":false})");
    ASSERT_TRUE(waitFor([&] { return !ds()->isChannelTookover(lobby); }, 20000));
    // Asks for one day on either side of the take-over. The answer arrives later, which is why the
    // history is polled below.
    ASSERT_TRUE(ds()->queryFailoverCalendarInfo(lobby, onAt - 86400000, onAt + 86400000));
    // Copies out the first take-over of rs3 that ends less than an hour after onAt; a later end is
    // not accepted as closed. With onAt at 1700000000000 ms the end must be below 1700003600 s.
    // Without a match, out stays untouched.
    auto closedPeriod = [&](FailoverHistoryEntry* out) {
        const auto history = ds()->failoverHistory();
        const auto server = history.find(kRs3);
        if (server == history.end())
            return false;
        for (const auto& [window, periods] : server->second)
            for (const FailoverHistoryEntry& e : periods)
                if (e.takeover && e.end_time < onAt / 1000 + 3600) {
                    *out = e;
                    return true;
                }
        return false;
    };
    ASSERT_TRUE(waitFor([&] { return closedPeriod(&period); }, 20000));
    EXPECT_EQ(period.spare_autonomy_id, kSpare.toStdString());
    const qint64 periodStart = period.start_time;
    // The spare's recording is placed to start at periodStart + 1, which has to fall inside the
    // period.
    ASSERT_GE(period.end_time, periodStart + 1) << "the take-over lasted a second at least";
    const qint64 seek = periodStart - 3600;
    FailoverHistoryEntry none;
    // If a spare had held the seek time, the player could go there by the direct rule and the
    // nearest-forward rule would go untested.
    ASSERT_FALSE(ds()->getSpareInfoByChannelID(lobby, seek * 1000, none)) << "no spare served the seek time itself";
    // Seen from the seek time, the spare's range starts 3601 s ahead and the server's own 4200 s
    // ahead, so the spare's is nearer.
    addRange(lobby, periodStart + 1, periodStart + 2, true);
    addRange(lobby, periodStart + 600, periodStart + 700, false);
    {
        g_sim->control("DELETE", "/playback-log");
        orvtest::LogCapture log;
        auto player = playRecording(lobby, seek * 1000);
        ASSERT_TRUE(player->running());
        EXPECT_EQ(player->record().port, uint16_t(period.spare_server_port));
        EXPECT_EQ(log.count(QStringLiteral("playback failover: nearest forward recording is on spare. ch: ") + lobby +
                            QStringLiteral(" seekMs: ") + QString::number(seek * 1000) +
                            QStringLiteral(" spare segment start(sec): ") + QString::number(periodStart + 1)),
                  1)
            << log.lines().join('\n').toStdString();
        EXPECT_EQ(log.count(QStringLiteral("servedBySpare=%1 ").arg(true)), 1);
        close(std::move(player));
    }
    {
        // An own recording that comes first keeps the channel's server.
        addRange(lobby, seek + 10, seek + 20, false);
        orvtest::LogCapture log;
        auto player = playRecording(lobby, seek * 1000);
        ASSERT_TRUE(player->running());
        // The own range now starts 10 s after the seek time, against 3601 s for the spare's, so
        // the spare's port must not appear.
        EXPECT_NE(player->record().port, uint16_t(period.spare_server_port));
        EXPECT_EQ(log.count(QStringLiteral("servedBySpare=%1 ").arg(false)), 1);
        close(std::move(player));
    }
}

namespace {

// A session with one server whose spare held every time: the spare's record
// and the server's kind as each case sets them.
class SpareDirectory final : public PlayerDirectory {
public:
    AutonomyConnectInfo own;
    // When false, spareServingChannelAt still names a spare but its record can't be found, which
    // is the lookup error path.
    bool spareKnown = true;
    AutonomyConnectInfo spare;
    bool archive = false;
    bool autonomyInfoByChannelID(const QString&, AutonomyConnectInfo* info) override
    {
        *info = own;
        return true;
    }
    QArdunChannel* channel(const QString&) override { return nullptr; }
    QString autonomyNameByChannelID(const QString&) override { return QStringLiteral("own"); }
    bool shouldRouteAutonomyViaProxy(const QString&) override { return false; }
    bool isChannelInVodiz(const QString&) override { return false; }
    QString centerHost() override { return {}; }
    uint16_t centerPort() override { return 0; }
    bool centerUseSsl() override { return false; }
    bool isArchiveEdition() override { return archive; }
    // Differs from own-sid and spare-sid, so the token in a record tells which of the three
    // sources it came from.
    QString sessionToken() override { return QStringLiteral("center-sid"); }
    // Answers yes for any channel and time. The period runs from second 1000 to 2000, and the
    // cases start at 1500000 ms, which is second 1500.
    bool spareServingChannelAt(const QString&, qint64, FailoverHistoryEntry* out) override
    {
        out->takeover = true;
        out->spare_autonomy_id = "spare-guid";
        out->spare_server_ipaddr = "127.0.0.9";
        out->spare_server_port = 9443;
        out->start_time = 1000;
        out->end_time = 2000;
        return true;
    }
    bool spareServerRecord(const QString& id, AutonomyConnectInfo* out) override
    {
        if (!spareKnown || id != QStringLiteral("spare-guid"))
            return false;
        *out = spare;
        return true;
    }
};

} // namespace

TEST(SpareDecision, RefusalsErrorsAndTheSparesRecord)
{
    SpareDirectory directory;
    directory.own = videotest::simulatorServer(80, "own-sid");
    PlayerDirectory::setCurrent(&directory);
    struct Case {
        const char* name;
        int ownType, spareType;
        bool archive, spareKnown;
        const char* log; // a line the decision writes (empty: none)
        uint16_t port;   // the record's port: 9443 taken from the spare
        int32_t type, auth;
        const char* token;
        bool spareSsl; // the spare's SSL flag; its own server's is the other
    };
    // Kinds 1, 3 and 5 expect the Center's token and kind 2 the spare's own; kinds 2 and 3 expect
    // the Vodiz source type. An unknown spare or one of kind 9 logs an error and playback stays on
    // the own server. The last two rows expect the own server with no line to look for.
    const Case cases[] = {
        {"centralised spare", 0, 1, false, true, "playback failover spare override ch: 7 startTimeMs: 1500000", 9443,
         zplayer::MEDIA_SOURCE_PRO_PLAYBACK, zplayer::MEDIA_SOURCE_AUTH_CENTER_TOKEN, "center-sid", true},
        {"Vodiz spare", 0, 2, false, true, "source type: 302 spare server type: 2", 9443,
         zplayer::MEDIA_SOURCE_VODIZ_PLAYBACK, zplayer::MEDIA_SOURCE_AUTH_SESSION_ID, "spare-sid", false},
        // A Vodiz spare whose media token is the session id: both rules at once.
        {"centralised Vodiz spare", 0, 3, false, true, "source type: 302 spare server type: 3", 9443,
         zplayer::MEDIA_SOURCE_VODIZ_PLAYBACK, zplayer::MEDIA_SOURCE_AUTH_CENTER_TOKEN, "center-sid", true},
        // The highest kind a spare may be.
        {"spare of kind 5", 0, 5, false, true, "source type: 202 spare server type: 5", 9443,
         zplayer::MEDIA_SOURCE_PRO_PLAYBACK, zplayer::MEDIA_SOURCE_AUTH_CENTER_TOKEN, "center-sid", false},
        {"spare unknown", 0, 1, false, false,
         "playback failover spare override error! can't find autonomy data by spare! spareID: spare-guid", 80,
         zplayer::MEDIA_SOURCE_PRO_PLAYBACK, zplayer::MEDIA_SOURCE_AUTH_SESSION_ID, "own-sid", true},
        {"spare of another kind", 0, 9, false, true,
         "playback failover spare override error! spare server type error! spareID: spare-guid server type: 9", 80,
         zplayer::MEDIA_SOURCE_PRO_PLAYBACK, zplayer::MEDIA_SOURCE_AUTH_SESSION_ID, "own-sid", true},
        {"first generation", 9, 1, false, true, "", 80, zplayer::MEDIA_SOURCE_ORV_PLAYBACK,
         zplayer::MEDIA_SOURCE_AUTH_BASIC, "own-sid", true},
        {"archive edition", 0, 1, true, true, "", 80, zplayer::MEDIA_SOURCE_KELDRUM_PLAYBACK,
         zplayer::MEDIA_SOURCE_AUTH_SESSION_ID, "own-sid", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        directory.own.serverType = c.ownType;
        directory.own.useSSL = !c.spareSsl;
        directory.archive = c.archive;
        directory.spareKnown = c.spareKnown;
        // Port 8080 here differs from the 9443 of the failover entry, so an expected 9443 shows
        // that the address is taken from the entry and not from this record.
        directory.spare = videotest::simulatorServer(8080, "spare-sid");
        directory.spare.serverType = c.spareType;
        directory.spare.webPrefix = "sparepath";
        directory.spare.lid = "spare-lid";
        directory.spare.useSSL = c.spareSsl;
        orvtest::LogCapture log;
        auto player = playRecording(QStringLiteral("7"), 1500000);
        // Holds for the refused spares too: they fall back to the own server instead of failing.
        ASSERT_TRUE(player->running());
        const PlaybackMediaSourceInfo r = player->record();
        EXPECT_EQ(r.port, c.port);
        EXPECT_EQ(r.type, c.type);
        EXPECT_EQ(r.authType, c.auth);
        EXPECT_STREQ(r.authToken, c.token);
        const bool bySpare = c.port == 9443;
        EXPECT_STREQ(r.host, bySpare ? "127.0.0.9" : "127.0.0.1");
        EXPECT_EQ(int(r.useSsl), int(bySpare ? c.spareSsl : !c.spareSsl)) << "the SSL flag of the server that serves";
        if (bySpare) {
            EXPECT_STREQ(r.pathPrefix, "sparepath");
        }
        if (*c.log) {
            EXPECT_EQ(log.count(QString::fromLatin1(c.log)), 1) << log.lines().join('\n').toStdString();
        }
        EXPECT_EQ(log.count(QStringLiteral("servedBySpare=%1 effectiveLid=%2")
                                .arg(bySpare)
                                .arg(QString::fromLatin1(bySpare ? "spare-lid" : "own"))),
                  1);
        close(std::move(player));
    }
    // The directory is a local object, so the global pointer to it is cleared before it goes out
    // of scope.
    PlayerDirectory::setCurrent(nullptr);
}

int main(int argc, char** argv)
{
    const int rc = orvtest::runDataServiceTests(argc, argv, "center", g_sim, [] {
        // A null result means the engine didn't start; the process then exits with code 2 instead
        // of running tests that need it.
        g_engine.reset(videotest::Engine::startOrReport());
        if (!g_engine)
            std::exit(2);
    });
    // Ends the engine while main is still running, not during the destruction of globals.
    g_engine.reset();
    return rc;
}
