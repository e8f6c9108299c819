// The data service's playback queries against a real session box on the
// simulator's demo server: the requests as the server logs them (timelines,
// codecs, calendars, channel status, PTZ, bookmark pages), the calendar
// answers applied to the channels, the 10-minute re-query rule, the bookmark
// paging rules, and the channel and server lookups.
#include "dataservice_testsupport.h"
#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"
#include "registry/qmlregistry.h"
#include "registry/serverobjecthostwiring.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunchannelinfo.h"
#include "serverobjects/qardunemap.h"
#include "serverobjects/qarduneventlog.h"
#include "serverobjects/qardunview.h"
#include "settings/listmodeltypes.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QThreadPool>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace ArdunAgentData;

namespace {

// Handed to runDataServiceTests by main, so it is filled there and not here. The helpers below and
// the suite setup dereference it without a null check, which means the tests have to be started
// through this program's main.
std::unique_ptr<orvsim::Simulator> g_sim;

// The service is a singleton, so the tests share one session. Channels, views, e-maps and cached
// bookmarks that one test changes are still changed when the next one starts, which is why the
// order of the tests matters.
ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

// Answers arrive through the event loop, so tests wait on a condition instead of reading results
// straight after a call. Callers wrap this in ASSERT_TRUE: after a timeout the lines that follow
// would index or dereference data that never came.
bool waitFor(const std::function<bool()>& cond, int ms = 10000)
{
    return orvtest::waitFor(cond, ms);
}
using orvtest::pump;

// One notice request as the simulator logged it: type, action and the
// request's "input" object.
struct Logged {
    int type = 0, action = 0;
    QJsonObject input;
};

// Downloads the complete log on each call and filters it here, so it can be polled from waitFor.
// Matching entries keep their order in the log, which tests rely on when they compare by index. A
// reply that is not a JSON array gives an empty result.
std::vector<Logged> loggedRequests(int type)
{
    std::vector<Logged> out;
    const QJsonArray lines =
        QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/notice-requests"))).array();
    for (const QJsonValue& line : lines) {
        const QJsonObject o = line.toObject();
        if (o.value("type").toInt() != type)
            continue;
        // The log entry stores the request body as a string, so it needs a second parse. The
        // fields wanted sit under server, notice_reason, input; if a step of that path is missing,
        // Qt yields an empty object and the field checks fail instead of the parsing.
        const QJsonObject reason = QJsonDocument::fromJson(o.value("text").toString().toUtf8())
                                       .object()["server"]
                                       .toObject()["notice_reason"]
                                       .toObject();
        out.push_back({type, o.value("action").toInt(), reason["input"].toObject()});
    }
    return out;
}

// Called before a step whose requests are to be counted. The counts that follow are absolute, so
// entries from earlier steps would otherwise be included.
void clearLog()
{
    g_sim->control("DELETE", "/notice-requests");
}

// Linear search by display name; the first match wins and an unknown name gives null. The pointer
// belongs to the session, so callers must not delete it or keep it past the session.
QArdunChannel* channelNamed(const QString& name)
{
    for (QArdunChannel* c : ds()->channelTable())
        if (c->channelName() == name)
            return c;
    return nullptr;
}

// Signs the data service in to the demo server once for the whole program.
class DataServiceQueries : public ::testing::Test {
protected:
    // The order counts: sign-in comes first, then the waits for what the server sends afterwards.
    // Tests index the view and e-map models and look up rights at once, so the suite must not
    // start until these have arrived.
    static void SetUpTestSuite()
    {
        ZoltDataService* s = ds();
        ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4));
        ASSERT_TRUE(waitFor([&] { return s->accessright()->hasAnyLogManagementRight(); }));
        ASSERT_TRUE(waitFor([&] { return s->viewDataReady() && s->emapDataReady(); }));
    }
    // Closes the session once the last test of this suite has run. The no-session suite depends on
    // it, because its last test skips itself while a box is still open.
    static void TearDownTestSuite() { ds()->stop(); }
};

} // namespace

// Works in two stages: first the log shows what was asked, then the channel shows what the answers
// brought. The queries go out back to back without waiting, so the log is read only after waiting
// for the entries needed.
TEST_F(DataServiceQueries, RequestsCarryTheServersFields)
{
    ZoltDataService* s = ds();
    QArdunChannel* entrance = channelNamed(QStringLiteral("Entrance"));
    ASSERT_NE(nullptr, entrance);
    const QString id = entrance->channelID();
    clearLog();
    // Created before the query so that an answer signal cannot slip past it. The signal's first
    // argument is later compared with the command id returned by queryTimelineInfo, which ties the
    // answer to this very request.
    QSignalSpy recv(s, &ZoltDataService::recvRecording);
    const QString cmd = s->queryTimelineInfo(id, 1700000000000, 1700003600000, false);
    EXPECT_EQ(36, cmd.size());
    s->queryRecordingCodecInfo(id, 1700000000000, 1700003600000);
    s->queryChannelStatus();
    s->queryPtzData();
    // The timeline and the codec query share type 19 and differ in their action, hence two entries
    // of that type. Both must be logged before the loop below indexes them.
    ASSERT_TRUE(waitFor([] { return loggedRequests(19).size() == 2 && !loggedRequests(20).empty(); }));
    struct Row {
        int action, streamId;
    };
    const std::vector<Logged> timeline = loggedRequests(19);
    // Expected values in call order: the timeline query is logged first with action 0 and stream
    // 255, the codec query second with action 19001 and stream 0. Swapping the two calls above
    // would break the comparison by index.
    const Row rows[] = {{0, 255}, {19001, 0}};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].action, timeline[i].action);
        EXPECT_EQ(rows[i].streamId, timeline[i].input["stream_id"].toInt());
        EXPECT_EQ(5, timeline[i].input["type"].toInt());
        EXPECT_EQ(id, timeline[i].input["channel_guid"].toString());
        // JSON numbers are doubles. A millisecond time such as 1700000000000 is far below 2^53, so
        // it is held exactly and can be compared with equality.
        EXPECT_EQ(1700000000000.0, timeline[i].input["start_time"].toVariant().toDouble());
    }
    // Type 21 was not part of the earlier wait, so it needs its own before front() is called;
    // front() on an empty vector is undefined behaviour.
    ASSERT_TRUE(waitFor([] { return !loggedRequests(21).empty(); }));
    EXPECT_EQ(0, loggedRequests(21).front().action);
    EXPECT_EQ(20000, loggedRequests(20).front().action);

    // The answers reach the channel: recorded intervals and codec sets.
    ASSERT_TRUE(
        waitFor([&] { return !entrance->primarySegments().empty() && !entrance->getVideoFormatList().isEmpty(); }));
    // The segments may be filled in before the signal has been delivered, so its arrival is waited
    // for separately before first() is read.
    ASSERT_TRUE(waitFor([&] { return recv.count() >= 1; }));
    EXPECT_EQ(cmd, recv.first().first().toString());
    // This lookup takes seconds while the queries take milliseconds: 1700000060 is one minute into
    // the queried hour that begins at 1700000000000 ms.
    EXPECT_TRUE(entrance->isRecordingExist(1700000000 + 60));
}

// What the timeline answers brought, as the small seek bar reads it: the
// segments overlapping a range, in milliseconds, none in a gap between two
// recordings, none for a reversed range or an unknown camera.
TEST_F(DataServiceQueries, TimelineSegmentsOfARange)
{
    ZoltDataService* s = ds();
    QArdunChannel* entrance = channelNamed(QStringLiteral("Entrance"));
    ASSERT_NE(nullptr, entrance);
    const QString id = entrance->channelID();
    // The range is 7200000 ms, two hours. It has to hold at least two recordings, because the gap
    // checks below need the end of one and the start of the next.
    const qint64 from = 1700000000000, to = 1700007200000;
    s->queryTimelineInfo(id, from, to, false);
    ASSERT_TRUE(waitFor([&] { return entrance->primarySegments().size() >= 2; }));
    // The expectation is computed from the channel's own segments, which are in seconds, hence the
    // factor 1000. The overlap test is strict on both sides: a segment ending at second 1700000000
    // gives exactly the start of the range and is left out, as is one starting exactly at its end.
    std::vector<std::pair<qint64, qint64>> expected;
    for (const auto& [start, seg] : entrance->primarySegments())
        if (seg->start * 1000 < to && seg->end * 1000 > from)
            expected.emplace_back(seg->start * 1000, seg->end * 1000);
    const QVariantList all = s->getTimelineSegments(id, from, to);
    // A fatal check, since the loop below uses one index for both lists.
    ASSERT_EQ(expected.size(), std::size_t(all.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const QVariantMap m = all[int(i)].toMap();
        EXPECT_EQ(expected[i].first, m.value(QStringLiteral("start")).toLongLong());
        EXPECT_EQ(expected[i].second, m.value(QStringLiteral("end")).toLongLong());
        EXPECT_FALSE(m.value(QStringLiteral("spare")).toBool());
        EXPECT_TRUE(m.contains(QStringLiteral("kind")));
    }
    // Inside the first recording: that one alone; in the gap after it: none.
    const qint64 firstEnd = expected[0].second, secondStart = expected[1].first;
    // Runs from 60 s to 1 s before the end of the first recording. Staying one second clear of the
    // edge keeps the result independent of how a touching boundary is treated.
    EXPECT_EQ(1, s->getTimelineSegments(id, firstEnd - 60000, firstEnd - 1000).size());
    // Guards the next check. The queried gap is narrowed by 1000 ms at each end, so it must be
    // longer than 2000 ms; otherwise the range would be empty or reversed and give zero for the
    // wrong reason. A gap of 600000 ms leaves 598000 ms to query.
    ASSERT_GT(secondStart, firstEnd + 2000); // the scenario records 50 minutes of each hour
    EXPECT_EQ(0, s->getTimelineSegments(id, firstEnd + 1000, secondStart - 1000).size());
    EXPECT_EQ(0, s->getTimelineSegments(id, to, from).size());
    EXPECT_EQ(0, s->getTimelineSegments(QStringLiteral("no-such-camera"), from, to).size());
}

// Expects the demo server's own views, so it has to run before the tests that push a replacement
// view list into the shared session.
TEST_F(DataServiceQueries, SessionObjectsReachQml)
{
    // What a screen reads through dataService: the cameras with their
    // streams and rights, the first view's cells and its show right.
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("dataService"), ds());
    QQmlComponent component(&engine);
    // The functions return joined strings so that one comparison covers several properties and the
    // order of the model. A camera reads name:streams:videoRight:identity, as in
    // "Entrance:2:true:true"; the last part uses === to show that the model and getChannel hand
    // out the same object.
    component.setData(R"(
        import QtQml
        QtObject {
            function cameras() {
                var out = []
                var m = dataService.cameraModel
                for (var i = 0; i < m.rowCount(); ++i) {
                    var ch = m.data(i)
                    var right = dataService.accessright.getArdunChannelRight(ch.channelID)
                    out.push(ch.channelName + ":" + ch.streamInfos.length + ":" + (right ? right.videoRight : "none")
                             + ":" + (dataService.getChannel(ch.channelID) === ch))
                }
                return out.join(",")
            }
            function event(guid) {
                var e = dataService.getLogByGuid(guid)
                return e ? e.channelName + ":" + e.id : "none"
            }
            function firstView() {
                var v = dataService.viewModel.data(0)
                var names = []
                for (var i = 0; i < v.cells.length; ++i)
                    names.push(dataService.getChannel(v.cells[i].channelID).channelName)
                return v.viewName + ":" + v.rows + "x" + v.cols + ":" + names.join("|") + ":"
                       + dataService.accessright.viewShowRight(v.viewID)
            }
        })",
                      QUrl(QStringLiteral("qrc:/session.qml")));
    // Declared after the engine, so it is destroyed before the engine is. create() returns null
    // when the QML does not compile, and the component's error text is then the only hint at the
    // reason.
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    // A script error inside a QML function, such as reading a property of null, is reported as an
    // engine warning. The warnings are collected here and turned into test failures further down,
    // next to the string comparisons.
    QList<QQmlError> errors;
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& w) { errors << w; });
    QVariant cameras, view;
    EXPECT_TRUE(QMetaObject::invokeMethod(root.get(), "cameras", Q_RETURN_ARG(QVariant, cameras)));
    EXPECT_TRUE(QMetaObject::invokeMethod(root.get(), "firstView", Q_RETURN_ARG(QVariant, view)));
    // A live event reaches the alarm panel as an entry object.
    QSignalSpy added(ds(), &ZoltDataService::logAdded);
    // Built as the box would hand it over, with ids as std::string and the time in seconds. The
    // channel guid must be that of a real camera, since the entry is later expected to resolve to
    // the name Lobby.
    auto rec = std::make_shared<RealtimeEvent::LogObj>();
    rec->channel_guid = channelNamed(QStringLiteral("Lobby"))->channelID().toStdString();
    rec->event_id = 0x20010001; // motion
    rec->date_time = uint64_t(QDateTime::currentSecsSinceEpoch());
    RealtimeEvent::LogList logs{rec};
    // Delivered from another thread, so the service has to carry the event over to the main
    // thread. The join keeps the list on this stack alive during the call; as it blocks the main
    // thread, the handler must not wait for that thread, or both would hang.
    std::thread([&] { ds()->OnLogReceived(&logs); }).join();
    ASSERT_TRUE(waitFor([&] { return added.count() == 1; }));
    // The signal carries the guid of the new entry, and QML looks the entry up by it. The id is
    // printed in decimal: 0x20010001 becomes 536936449, so the expected text is "Lobby:536936449".
    QVariant event;
    EXPECT_TRUE(QMetaObject::invokeMethod(root.get(), "event", Q_RETURN_ARG(QVariant, event),
                                          Q_ARG(QVariant, added.first().first())));
    EXPECT_EQ("Lobby:" + std::to_string(0x20010001), event.toString().toStdString());
    for (const QQmlError& e : errors)
        ADD_FAILURE() << e.toString().toStdString();
    EXPECT_EQ("Entrance:2:true:true,Parking:1:true:true,Lobby:1:true:true,Warehouse:1:true:true",
              cameras.toString().toStdString());
    EXPECT_EQ("All cameras:2x2:Entrance|Parking|Lobby|Warehouse:true", view.toString().toStdString());
}

TEST_F(DataServiceQueries, CalendarDaysArriveForBothRecordingKinds)
{
    ZoltDataService* s = ds();
    QArdunChannel* lobby = channelNamed(QStringLiteral("Lobby"));
    ASSERT_NE(nullptr, lobby);
    const QString id = lobby->channelID();
    clearLog();
    QSignalSpy ready(s, &ZoltDataService::calendarDataReady);
    // 2024-01-01 00:00 to 2024-01-03 23:59 UTC; every day holds normal and
    // alarm recordings.
    ASSERT_TRUE(s->queryRecordingDate(id, 1704067200000, 1704326340000));
    // One signal is expected for the query even where two requests go out. The days are read
    // straight after it, so both answers have to be merged before it is emitted.
    ASSERT_TRUE(waitFor([&] { return ready.count() == 1; }));
    const std::vector<Logged> asked = loggedRequests(22);
    // The mask follows the requests sent. An ORV channel is asked once, with type 4, and its days
    // read 0x4. Other channels are asked a second time with type 1, and their days read 0x4 | 0x1
    // = 0x5.
    const uint both = lobby->isORV() ? 0x4u : 0x5u;
    ASSERT_EQ(lobby->isORV() ? 1u : 2u, asked.size());
    EXPECT_EQ(4, asked[0].input["type"].toInt());
    EXPECT_EQ(0, asked[0].input["stream_id"].toInt());
    if (asked.size() == 2) {
        EXPECT_EQ(1, asked[1].input["type"].toInt());
    }
    for (int day = 1; day <= 3; ++day)
        EXPECT_EQ(both, s->getDateRecordingType(id, QDate(2024, 1, day))) << day;
    // The day after the queried range reads 0, as does an unknown channel below, so a caller
    // cannot tell "no recordings" from "not asked" by this value.
    EXPECT_EQ(0u, s->getDateRecordingType(id, QDate(2024, 1, 4)));
    EXPECT_EQ(0u, s->getDateRecordingType(QStringLiteral("no-such-channel"), QDate(2024, 1, 1)));
    // An unknown channel is refused with false, so there is no calendarDataReady to wait for; the
    // later wait for a count of 2 would be upset by a stray signal here.
    EXPECT_FALSE(s->queryRecordingDate(QStringLiteral("no-such-channel"), 0, 1));

    // A new query starts from an empty calendar.
    ASSERT_TRUE(s->queryRecordingDate(id, 1704067200000, 1704153540000));
    // Read before the event loop runs again, so the old days must be cleared inside
    // queryRecordingDate and not when the answer arrives. The new range ends on 1 January at
    // 23:59, which is why 2 January stays empty after the answer too.
    EXPECT_EQ(0u, s->getDateRecordingType(id, QDate(2024, 1, 2)));
    ASSERT_TRUE(waitFor([&] { return ready.count() == 2; }));
    EXPECT_EQ(both, s->getDateRecordingType(id, QDate(2024, 1, 1)));
    EXPECT_EQ(0u, s->getDateRecordingType(id, QDate(2024, 1, 2)));
}

TEST_F(DataServiceQueries, TimelinesGoOnlyToShownChannelsAndOncePerTenMinutes)
{
    ZoltDataService* s = ds();
    QArdunChannel* parking = channelNamed(QStringLiteral("Parking"));
    ASSERT_NE(nullptr, parking);
    // Precondition of the whole test: a channel still shown by an earlier test would be asked by
    // the full query and spoil the counts. Tests that mark a channel as shown therefore release it
    // at their end.
    for (QArdunChannel* c : s->channelTable())
        ASSERT_FALSE(c->timelineVisible());
    clearLog();
    QSignalSpy reset(s, &ZoltDataService::resetTimeline);
    // A 24-hour range, 86400000 ms. No channel is shown yet, so it sends no timeline request, but
    // the range is stored and used as soon as a channel becomes visible.
    s->queryAllTimelineInfo(1700000000000, 1700086400000);
    EXPECT_EQ(1, reset.count());
    EXPECT_EQ(1700000000000, s->lastQueryStartMSec());
    EXPECT_EQ(1700086400000, s->lastQueryEndMSec());

    // Shown twice within ten minutes: asked once, for the stored range.
    QObject first, second;
    // Users are told apart by object address. The count goes 0, 1, 0, 1, so the channel becomes
    // visible twice; the first time sends the request, the second falls within the ten minutes.
    parking->incTimelineUserCount(&first);
    parking->decTimelineUserCount(&first);
    parking->incTimelineUserCount(&second);
    ASSERT_TRUE(waitFor([] { return !loggedRequests(19).empty(); }));
    // Waiting for one entry cannot show that there is no second one. Half a second of event loop
    // gives an unwanted request time to reach the log before the count is taken.
    pump(500);
    std::vector<Logged> asked = loggedRequests(19);
    ASSERT_EQ(1u, asked.size()); // the full query before found no shown channel
    EXPECT_EQ(parking->channelID(), asked[0].input["channel_guid"].toString());
    EXPECT_EQ(1700086400000.0, asked[0].input["end_time"].toVariant().toDouble());

    // The refresh asks every shown channel; a full query does too and
    // restarts the ten minutes.
    clearLog();
    // Both calls go through although the last request is seconds old, so the ten-minute limit does
    // not hold them back. With Parking as the one shown channel they make exactly two entries.
    s->autoUpdateTimeline();
    s->queryAllTimelineInfo(1700000000000, 1700086400000);
    ASSERT_TRUE(waitFor([] { return loggedRequests(19).size() == 2; }));
    // Hiding and showing the channel again would send a third request if the full query had not
    // restarted its ten minutes.
    parking->decTimelineUserCount(&second);
    parking->incTimelineUserCount(&second);
    pump(500);
    EXPECT_EQ(2u, loggedRequests(19).size());
    // Leaves no channel shown for the tests that follow, and drops the user object before it goes
    // out of scope.
    parking->decTimelineUserCount(&second);
}

// Uses static functions alone, so no session is needed. Although written between the fixture's
// tests, it belongs to another suite: gtest groups tests by suite name, and this one runs outside
// the fixture's sign-in and teardown.
TEST(DataServiceQueriesNoSession, RefreshWindowAndAnswersWithoutBox)
{
    // 10:07 UTC asks 09:30-10:30; 10:20 asks 10:00-11:00.
    const qint64 day = 1704067200000; // 2024-01-01 00:00 UTC
    const qint64 h = 3600000, m = 60000;
    // The rows agree with going back 15 minutes and rounding down to the half hour: 10:07 gives
    // 9:52 and so 9:30, while 10:15 gives exactly 10:00. The times 10:15 and 10:45 are the edges
    // at which the window moves on. The end is one hour after the start.
    struct Row {
        qint64 now, start;
    } rows[] = {{day + 10 * h + 7 * m, day + 9 * h + 30 * m},
                {day + 10 * h + 20 * m, day + 10 * h},
                {day + 10 * h + 15 * m, day + 10 * h},
                {day + 10 * h + 45 * m, day + 10 * h + 30 * m}};
    for (const Row& r : rows) {
        const auto [start, end] = ZoltDataService::autoUpdateWindow(r.now);
        EXPECT_EQ(r.start, start);
        EXPECT_EQ(r.start + h, end);
    }
    // Dump files stay in the documents folder whatever the channel id.
    EXPECT_EQ(QStringLiteral("/d/dump_recording_ch_C1.txt"), ZoltDataService::recordingDumpPath("/d", "C1"));
    // Dots and slashes in the id are percent-encoded, "." as %2E and "/" as %2F, so the id remains
    // a single file name and cannot climb out of the folder. A plain id such as C1 passes
    // unchanged.
    EXPECT_EQ(QStringLiteral("/d/dump_recording_ch_%2E%2E%2F%2E%2E%2Fetc.txt"),
              ZoltDataService::recordingDumpPath("/d", "../../etc"));
}

// Moves through the paging states of one channel: hidden, first load, complete, new range, and a
// server that repeats itself. Each stage builds on the cache left by the one before, so the blocks
// cannot be reordered.
TEST_F(DataServiceQueries, BookmarkPagingRules)
{
    ZoltDataService* s = ds();
    QArdunChannel* entrance = channelNamed(QStringLiteral("Entrance"));
    ASSERT_NE(nullptr, entrance);
    const QString id = entrance->channelID();
    // Midnight UTC on 1 January 2100, far enough ahead that the end of the range does not cut off
    // demo bookmarks.
    const qint64 end = 4102444800000;

    // Not shown: nothing is asked.
    clearLog();
    s->queryBookmarkInfo(id, 0, end);
    pump(300);
    EXPECT_TRUE(loggedRequests(6).empty());

    QObject user;
    entrance->incTimelineUserCount(&user);
    // Two calls before an answer: two requests from the start, with the
    // servers' bookmark kind.
    s->queryBookmarkInfo(id, 0, end);
    s->queryBookmarkInfo(id, 0, end);
    // The total is reached over several pages, requested one after another as answers come in. The
    // pump that follows lets late page requests reach the log before it is read.
    ASSERT_TRUE(waitFor([&] { return s->bookmarkCount(id) == 250; }));
    pump(500);
    std::vector<int> starts;
    for (const Logged& l : loggedRequests(6)) {
        EXPECT_EQ(6000, l.action);
        EXPECT_EQ(QJsonArray{"PKFJUMYBDZBQSNCAZWZNYZKGUHJGQQAWNGB"}, l.input["zudav_id"].toArray());
        starts.push_back(l.input["start"].toInt());
    }
    // Two requests from 0 plus at least two later pages. It is fatal because the lines below index
    // the vector.
    ASSERT_GE(starts.size(), 4u);
    EXPECT_EQ(0, starts[0]);
    EXPECT_EQ(0, starts[1]);
    // The first page was requested twice, yet the counter equals the number of distinct bookmarks.
    // Counting the repeated page again would push it above the real total and upset the decision
    // whether more pages are needed.
    EXPECT_EQ(250, s->bookmarkQueries().value(id).received);

    // All there: the same range asks nothing; a new range starts over.
    clearLog();
    s->queryBookmarkInfo(id, 0, end);
    pump(300);
    EXPECT_TRUE(loggedRequests(6).empty());
    QSignalSpy removed(s, &ZoltDataService::bookmarkRemoved);
    s->queryBookmarkInfo(id, 1, end);
    // Checked without running the event loop, so the old bookmarks are dropped, with one signal
    // apiece, inside the call. Changing the start from 0 to 1 is enough to count as a new range
    // although the same 250 bookmarks match.
    EXPECT_EQ(250, removed.count());
    ASSERT_TRUE(waitFor([&] { return s->bookmarkCount(id) == 250; }));

    // A server that repeats a page: the page that brings nothing new ends
    // the paging instead of asking until its total.
    clearLog();
    s->queryBookmarkInfo(id, 2, end);
    // The new range has already emptied the cache, so this cannot be met by the old 250 entries
    // and does wait for the reload.
    ASSERT_TRUE(waitFor([&] { return s->bookmarkCount(id) == 250; }));
    pump(300);
    // Baseline taken once the reload has settled. The repeated page must leave this number
    // unchanged.
    const std::size_t before = loggedRequests(6).size();
    // Forged answer: it claims a total of 100000 but holds up to 100 bookmarks whose guids are
    // already cached. Going by the total alone, the service would go on asking, since 250 is far
    // below 100000.
    auto page = std::make_shared<UserAddedResource::MetaData>();
    page->count = 100000;
    for (QArdunBookmarkData* b : s->bookmarkCache().value(id)) {
        auto rec = std::make_shared<UserAddedResource::MetaData::MetaDataObj>();
        rec->oid = b->guid.toStdString();
        auto ch = std::make_shared<UserAddedResource::MetaData::MetaDataObj::MetaDataChannelObj>();
        ch->guid = id.toStdString();
        rec->channel_guid_list = {ch};
        page->metadata_list.push_back(rec);
        if (page->metadata_list.size() == 100)
            break;
    }
    ArdunServerInfo repeat;
    repeat.notice_reason.type = ZoltDataService::Bookmark;
    repeat.notice_reason.action = 6000;
    repeat.metadata = page;
    std::thread([&] { s->OnFederateBoxDataReady(&repeat); }).join();
    // Shows that the page has been processed. Without this wait the comparison below could pass
    // merely because nothing had been handled yet.
    ASSERT_TRUE(waitFor([&] { return s->bookmarkQueries().value(id).total == 100000; }));
    pump(500);
    EXPECT_EQ(before, loggedRequests(6).size());
    entrance->decTimelineUserCount(&user);
}

TEST_F(DataServiceQueries, LookupsAndLocalBookmarks)
{
    ZoltDataService* s = ds();
    // An index outside the table gives null and does not wrap or clamp, both below zero and past
    // the last channel.
    EXPECT_EQ(nullptr, s->getChannelByIndex(-1));
    EXPECT_EQ(nullptr, s->getChannelByIndex(99));
    for (QArdunChannel* c : s->channelTable()) {
        EXPECT_EQ(c, s->getChannelByIndex(c->channelIndex()));
        EXPECT_EQ(c, s->getChannelByIndex(c->channelIndex(), c->channelID()));
        // In a direct session the connection data of the channels points at the simulator itself,
        // so host and port are known in advance.
        AutonomyConnectInfo info;
        ASSERT_TRUE(s->getAutonomyInfoByChannelID(c->channelID(), info));
        EXPECT_EQ("127.0.0.1", info.host);
        EXPECT_EQ(g_sim->httpPort(), info.port);
        // A direct session has no failover spare.
        EXPECT_FALSE(s->isChannelTookover(c->channelID()));
    }
    QArdunChannel* lobby = channelNamed(QStringLiteral("Lobby"));
    ASSERT_NE(nullptr, lobby);
    // The two ways of adding a bookmark announce it differently: testAddBookmark through
    // bookmarkUpdated, testAddBookmarkByAll through bookmarkAllDataChanged. Each spy therefore
    // expects one signal although two bookmarks are added.
    QSignalSpy updated(s, &ZoltDataService::bookmarkUpdated);
    QSignalSpy all(s, &ZoltDataService::bookmarkAllDataChanged);
    // The cache may hold bookmarks from before, so the check is relative. The third call names an
    // unknown channel and must add nothing, which leaves a difference of 2.
    const int before = s->bookmarkCount(lobby->channelID());
    s->testAddBookmark(lobby->channelID(), QDateTime::fromSecsSinceEpoch(1700000000), "Door", "opened");
    s->testAddBookmarkByAll(lobby->channelID(), QDateTime::fromSecsSinceEpoch(1700000060), "Door", "closed");
    s->testAddBookmark(QStringLiteral("no-such-channel"), QDateTime::currentDateTime(), "x", "y");
    EXPECT_EQ(before + 2, s->bookmarkCount(lobby->channelID()));
    ASSERT_EQ(1, updated.count());
    EXPECT_EQ(lobby->channelID(), updated.first().first().toString());
    const QString guid = updated.first().at(1).toString();
    EXPECT_EQ(32, guid.size());
    EXPECT_EQ(guid, guid.toUpper());
    EXPECT_EQ(1, all.count());
    QArdunBookmarkData* b = s->bookmarkCache().value(lobby->channelID()).value(guid);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(QStringLiteral("Door"), b->name);
    EXPECT_EQ(1700000000u, b->time);

    // The dump lists the merged segments of a channel with recordings.
    QArdunChannel* entrance = channelNamed(QStringLiteral("Entrance"));
    ASSERT_NE(nullptr, entrance);
    s->queryTimelineInfo(entrance->channelID(), 1700000000000, 1700007200000, false);
    ASSERT_TRUE(waitFor([&] { return entrance->primarySegments().size() >= 2; }));
    s->dumpRecordingList(entrance->channelID());
    // Uses the same static path function as the service, so the test opens the file the dump wrote
    // whatever the documents folder is.
    QFile dump(ZoltDataService::recordingDumpPath(GlobalData::instance()->documentDirPath(), entrance->channelID()));
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(dump.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(int(entrance->mergedSegments().size()), lines.size());
    // A line holds start and end as "yyyy/MM/dd hh:mm:ss", and further digits follow the end's
    // seconds with no separator. An end of 22:50:00 followed by 5 would read 22:50:005, which the
    // final \d+ accepts.
    const QRegularExpression form(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d - \d{4}/\d\d/\d\d \d\d:\d\d:\d\d\d+$)");
    for (const QString& line : lines)
        EXPECT_TRUE(form.match(line).hasMatch()) << line.toStdString();
}

// Needs the demo server's two views untouched, so it has to run before other tests push view
// lists. It replaces the list itself halfway through, after which "All cameras" and "Outside" are
// gone for the rest of the run.
TEST_F(DataServiceQueries, DemoViewsReachTheViewModel)
{
    ZoltDataService* s = ds();
    ASSERT_TRUE(waitFor([&] { return s->property("viewDataReady").toBool(); }));
    TreeModel* model = s->viewModel();
    ASSERT_EQ(2, model->rowCount());
    // Rows store plain QObject pointers. The cast gives null for a row that holds something else,
    // so the first row is checked before its members are used.
    auto viewAt = [&](int row) { return qobject_cast<QArdunView*>(model->itemAt(row).value<QObject*>()); };
    // Oldest change first (the default order): the scenario's order.
    ASSERT_NE(nullptr, viewAt(0));
    EXPECT_EQ(QStringLiteral("All cameras"), viewAt(0)->viewName());
    EXPECT_EQ(QStringLiteral("Outside"), viewAt(1)->viewName());
    EXPECT_TRUE(s->hasAvailableView());
    EXPECT_EQ(s->viewTable().keys(), s->getViewIdList());

    // The 2 x 2 view's cells name the four cameras of the session.
    QArdunView* all = s->getViewById(viewAt(0)->viewID());
    ASSERT_EQ(viewAt(0), all);
    EXPECT_EQ(2, all->rows());
    EXPECT_EQ(2, all->cols());
    QStringList ids = all->getChannelIDList();
    // Only the ids from the view are sorted, so this comparison relies on the channel table
    // returning its keys in ascending order.
    QStringList cameras = s->channelTable().keys();
    ids.sort();
    EXPECT_EQ(cameras, ids);
    EXPECT_EQ(nullptr, s->getViewById(QString()));
    EXPECT_EQ(nullptr, s->getViewById(QStringLiteral("no-such-view")));
    // Every camera is in a view ("All cameras"); the panel has nothing to offer.
    QStringList placed = s->channelIDsInAnyView();
    EXPECT_EQ(6, placed.size()); // one entry per placement: 4 + 2
    EXPECT_FALSE(s->hasUnplacedInView());
    EXPECT_EQ(QStringLiteral("Outside (1)"), s->makeUniqueViewName(QStringLiteral("Outside")));
    // Names are compared with case: "outside" does not collide with "Outside" and is returned as
    // it is, while an exact match gets " (1)" appended.
    EXPECT_EQ(QStringLiteral("outside"), s->makeUniqueViewName(QStringLiteral("outside")));

    // A second full list rebuilds the server's views; a view made on the
    // client and never saved survives, and an orphan moves to the root.
    QSignalSpy changed(s, &ZoltDataService::viewModelChanged);
    QSignalSpy added(s, &ZoltDataService::notifyAddView);
    // Becomes null when the view object is destroyed, which shows below that the old objects are
    // released. The raw pointer to the same view must not be used after the new list has been
    // applied.
    QPointer<QArdunView> oldAll(all);
    // The parent V-GONE does not exist, and the call accepts that: notifyAddView still reports it.
    // It is corrected to the root when the next full list is applied. The name is taken already,
    // so the view becomes "Outside (1)".
    const QString draft = s->addEmptyView(QStringLiteral("Outside"), QStringLiteral("V-GONE"));
    const QString folder = s->addFolder(QStringLiteral("Floor 1"));
    ASSERT_EQ(2, added.count());
    EXPECT_EQ((QVariantList{draft, QStringLiteral("V-GONE")}), added.first());
    QArdunView* local = s->getViewById(draft);
    ASSERT_NE(nullptr, local);
    EXPECT_EQ(QStringLiteral("Outside (1)"), local->viewName());
    EXPECT_TRUE(local->isLocal());
    EXPECT_TRUE(local->modified());
    EXPECT_EQ(QStringLiteral("admin"), local->createUser());
    EXPECT_EQ(32, draft.size());
    EXPECT_TRUE(s->accessright()->viewShowRight(draft));
    EXPECT_TRUE(s->getViewById(folder)->isFolder());
    ASSERT_EQ(4, model->rowCount());
    EXPECT_EQ(local, viewAt(2)); // appended at the end
    // Objects handed to a model stay the session's: QML never deletes them.
    EXPECT_EQ(QQmlEngine::CppOwnership, QQmlEngine::objectOwnership(local));
    EXPECT_EQ(QQmlEngine::CppOwnership, QQmlEngine::objectOwnership(viewAt(0)));
    auto* task = new QObject(s);
    ZoltDataService::prependToModel(model, task);
    EXPECT_EQ(task, model->itemAt(0).value<QObject*>()); // newest first
    EXPECT_EQ(QQmlEngine::CppOwnership, QQmlEngine::objectOwnership(task));
    // The row is taken out before the object is deleted, as the model holds a bare pointer that
    // would otherwise dangle.
    model->removeRowByData(QVariant::fromValue<QObject*>(task));
    delete task;
    // This list names just one view, so the server's earlier views count as gone. The client's own
    // draft and folder are not in it either, but they are kept because they were never saved.
    auto list = std::make_shared<UserAddedResource::View>();
    auto orphan = std::make_shared<UserAddedResource::View::ViewObj>();
    orphan->guid = "V-ORPHAN";
    orphan->name = "Orphan";
    orphan->parent_guid = "V-GONE";
    orphan->rows = orphan->cols = 1;
    list->view_list = {orphan};
    ArdunServerInfo notice;
    notice.notice_reason.type = ZoltDataService::View_Layout;
    notice.notice_reason.action = 5000;
    notice.view = list;
    std::thread([&] { s->OnFederateBoxDataReady(&notice); }).join();
    ASSERT_TRUE(waitFor([&] { return changed.count() == 1; }));
    // The old views are not necessarily destroyed by the time the model change is announced, so
    // their end is waited for separately.
    ASSERT_TRUE(waitFor([&] { return oldAll.isNull(); }));
    // Three views remain: the draft, the folder and the orphan. The draft is also checked below to
    // be the same object as before, so pointers to it survive a rebuild.
    EXPECT_EQ((QStringList{draft, folder, QStringLiteral("V-ORPHAN")}).size(), s->viewTable().size());
    QArdunView* moved = s->getViewById(QStringLiteral("V-ORPHAN"));
    ASSERT_NE(nullptr, moved);
    EXPECT_EQ(QString(), moved->parentGUID());
    EXPECT_EQ(local, s->getViewById(draft));
    EXPECT_EQ(QString(), local->parentGUID()); // its folder does not exist
    EXPECT_EQ(3, model->rowCount());
}

// Like the view test, this needs the demo server's own maps and replaces them halfway through, so
// it must run before the tests that push other e-map lists.
TEST_F(DataServiceQueries, DemoEMapsReachTheEMapModel)
{
    ZoltDataService* s = ds();
    ASSERT_TRUE(waitFor([&] { return s->emapDataReady(); }));
    // With views and e-maps in, the rights count as initialised.
    EXPECT_TRUE(s->accessright()->isInitialized());
    TreeModel* model = s->emapModel();
    ASSERT_EQ(2, model->rowCount());
    const QString ground = QStringLiteral("0E3A0000000000000000000000000001");
    const QString warehouse = QStringLiteral("0E3A0000000000000000000000000002");
    QArdunEMap* g = s->getEMapById(ground);
    QArdunEMap* w = s->getEMapById(warehouse);
    ASSERT_NE(nullptr, g);
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(g, qobject_cast<QArdunEMap*>(model->itemAt(0).value<QObject*>())); // guid order
    EXPECT_EQ((QStringList{ground, warehouse}), s->getEMapIdList());
    EXPECT_EQ(4, g->icons().size());
    // The tree icon makes the warehouse a child of the ground floor.
    EXPECT_EQ(0, g->level());
    EXPECT_EQ(ground, w->parentEmapGuid());
    EXPECT_EQ(1, w->level());
    // Cameras 1, 3 and 4 are on an e-map; 2 (Parking) is not.
    for (QArdunChannel* c : s->channelTable())
        EXPECT_EQ(c->channelName() != QLatin1String("Parking"), c->isInEmap()) << c->channelName().toStdString();
    // The pictures are fetched through the box; a map counts as downloaded
    // once its file is written.
    ASSERT_TRUE(waitFor([&] { return g->downloaded() && w->downloaded(); }));
    QFile picture(g->source());
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly)) << g->source().toStdString();
    // The opening bytes of the PNG signature. They show that real image data was stored, not an
    // empty file or an error text under the picture's name.
    EXPECT_TRUE(picture.readAll().startsWith("\x89PNG"));
    // Parking is on no e-map, and the user may watch it.
    EXPECT_EQ(3, s->channelIDsInAnyEmap().size());
    EXPECT_TRUE(s->hasUnplacedInEmap());
    QArdunChannel* parking = channelNamed(QStringLiteral("Parking"));
    // Sets a wrong mark on purpose. The recheck has to work the marks out again from the map
    // icons, clear this one and ask once for the camera list to be sorted.
    parking->setIsInEmap(true);
    QSignalSpy sort(s, &ZoltDataService::sortCameraList);
    s->recheckEmapCameraIconIsInEmap();
    EXPECT_FALSE(parking->isInEmap());
    EXPECT_EQ(1, sort.count());

    // A second full list: maps linking each other end their level chain; a
    // camera no longer placed loses its mark; an OpenStreetMap map counts as
    // downloaded.
    auto list = std::make_shared<UserAddedResource::EMap>();
    // Builds a map with a single icon of type 3, which links to another map, and no camera icon.
    // That is why the second list leaves the cameras without a mark.
    auto map = [&](const char* guid, const char* link) {
        auto rec = std::make_shared<UserAddedResource::EMap::EMapObj>();
        rec->guid = guid;
        rec->name = guid;
        rec->image_format = "osm";
        auto icon = std::make_shared<UserAddedResource::EMap::EMapIconObj>();
        icon->icon_guid = std::string(guid) + "-icon";
        icon->icon_type = 3;
        icon->emap_guid = link;
        rec->icon_list = {icon};
        list->emap_list.push_back(rec);
    };
    map("M-A", "M-B");
    map("M-B", "M-A");
    QSignalSpy changed(s, &ZoltDataService::emapModelChanged);
    ArdunServerInfo notice;
    notice.notice_reason.type = ZoltDataService::EMap;
    notice.notice_reason.action = 7000;
    notice.emap = list;
    std::thread([&] { s->OnFederateBoxDataReady(&notice); }).join();
    ASSERT_TRUE(waitFor([&] { return changed.count() == 1; }));
    ASSERT_EQ(2, model->rowCount());
    QArdunEMap* a = s->getEMapById(QStringLiteral("M-A"));
    ASSERT_NE(nullptr, a);
    // M-A and M-B are each other's parent. From M-A the chain goes up one step to M-B and would
    // return to M-A, where it has to stop, leaving level 1. Following parents without such a stop
    // would not end.
    EXPECT_EQ(1, a->level());
    EXPECT_TRUE(a->downloaded());
    EXPECT_EQ(nullptr, s->getEMapById(ground));
    for (QArdunChannel* c : s->channelTable())
        EXPECT_FALSE(c->isInEmap());
}

namespace {

// Plays the part of the box: the notice is handed over on a short-lived thread and is valid until
// the join, so the service must take what it needs during the call. The effects show up later
// through the event loop, hence the waitFor after each push. A view notice leaves the e-map list
// null and the other way round.
void pushNotice(int type, int action, std::shared_ptr<UserAddedResource::View> views,
                std::shared_ptr<UserAddedResource::EMap> emaps = {})
{
    ArdunServerInfo n;
    n.notice_reason.type = type;
    n.notice_reason.action = action;
    n.view = std::move(views);
    n.emap = std::move(emaps);
    std::thread([&] { ds()->OnFederateBoxDataReady(&n); }).join();
}

// The reason goes into retrieve and decides what a change notice does with the record: 0 adds, 1
// removes, 2 updates and 0x10000000 renames, while full lists use -1. An empty parent places the
// view at the root.
std::shared_ptr<UserAddedResource::View::ViewObj> viewRecord(const char* guid, const char* name, int reason,
                                                             const char* parent = "")
{
    auto v = std::make_shared<UserAddedResource::View::ViewObj>();
    v->guid = guid;
    v->name = name;
    v->parent_guid = parent;
    v->rows = v->cols = 1;
    v->retrieve = reason;
    return v;
}

std::shared_ptr<UserAddedResource::View> views(std::vector<std::shared_ptr<UserAddedResource::View::ViewObj>> list)
{
    auto v = std::make_shared<UserAddedResource::View>();
    v->view_list = std::move(list);
    return v;
}

// The type decides which field carries the target: 0 stands for a camera and fills channel_guid,
// other types fill emap_guid. The icon's own guid is derived from the target, so two icons for one
// target would share it.
std::shared_ptr<UserAddedResource::EMap::EMapIconObj> icon(int type, const std::string& target)
{
    auto i = std::make_shared<UserAddedResource::EMap::EMapIconObj>();
    i->icon_guid = "icon-" + target;
    i->icon_type = type;
    (type == 0 ? i->channel_guid : i->emap_guid) = target;
    return i;
}

std::shared_ptr<UserAddedResource::EMap> emaps(std::vector<std::shared_ptr<UserAddedResource::EMap::EMapObj>> list)
{
    auto e = std::make_shared<UserAddedResource::EMap>();
    e->emap_list = std::move(list);
    return e;
}

// The image format "osm" means there is no picture to fetch, so these maps start no download that
// could disturb the test. The guid doubles as the name.
std::shared_ptr<UserAddedResource::EMap::EMapObj>
emapRecord(const char* guid, int reason, std::vector<std::shared_ptr<UserAddedResource::EMap::EMapIconObj>> icons)
{
    auto e = std::make_shared<UserAddedResource::EMap::EMapObj>();
    e->guid = guid;
    e->name = guid;
    e->image_format = "osm";
    e->retrieve = reason;
    e->icon_list = std::move(icons);
    return e;
}

} // namespace

TEST_F(DataServiceQueries, ViewChangesOfAnotherClient)
{
    ZoltDataService* s = ds();
    QSignalSpy model(s, &ZoltDataService::viewModelChanged);
    pushNotice(ZoltDataService::View_Layout, 5000,
               views({viewRecord("V-FOLDER", "Floor", -1), viewRecord("V-CHILD", "Door", -1, "V-FOLDER")}));
    ASSERT_TRUE(waitFor([&] { return model.count() == 1; }));
    QArdunView* child = s->getViewById(QStringLiteral("V-CHILD"));
    ASSERT_NE(nullptr, child);
    // Kept as a baseline because unsaved views made by an earlier test survive full lists, so the
    // absolute number depends on what ran before.
    const int rows = s->viewModel()->rowCount();

    QSignalSpy added(s, &ZoltDataService::notifyAddView);
    QSignalSpy removedSpy(s, &ZoltDataService::notifyRemoveView);
    // Emitted once for each change notice in this test, also when the model itself is not
    // announced as changed. That makes its count a reliable mark that a notice has been handled.
    QSignalSpy membership(s, &ZoltDataService::viewEmapMembershipChanged);
    QSignalSpy renamed(child, &QArdunView::updated);
    QSignalSpy childRemoved(child, &QArdunView::removed);
    // Added with a parent nobody has: moved to the root; an unknown reason is
    // ignored.
    pushNotice(ZoltDataService::View_Layout, 5002,
               views({viewRecord("V-NEW", "Gate", 0, "V-GONE"), viewRecord("V-CHILD", "Door", 7)}));
    ASSERT_TRUE(waitFor([&] { return membership.count() == 1; }));
    EXPECT_EQ(2, model.count());
    ASSERT_EQ(1, added.count());
    EXPECT_EQ((QVariantList{QStringLiteral("V-NEW"), QString()}), added.first());
    EXPECT_EQ(rows + 1, s->viewModel()->rowCount());
    EXPECT_EQ(QString(), s->getViewById(QStringLiteral("V-NEW"))->parentGUID());

    // An update changes the object only; a rename is a model change.
    auto update = viewRecord("V-CHILD", "Door", 2, "V-FOLDER");
    update->rows = 3;
    pushNotice(ZoltDataService::View_Layout, 5004, views({update}));
    ASSERT_TRUE(waitFor([&] { return membership.count() == 2; }));
    // No model change for the new row count: screens that show the view learn of it from the
    // object itself, and the model is left alone.
    EXPECT_EQ(2, model.count());
    EXPECT_EQ(3, child->rows());
    pushNotice(ZoltDataService::View_Layout, 5004, views({viewRecord("V-CHILD", "Back door", 0x10000000)}));
    ASSERT_TRUE(waitFor([&] { return membership.count() == 3; }));
    EXPECT_EQ(3, model.count());
    EXPECT_EQ(QStringLiteral("Back door"), child->viewName());
    ASSERT_FALSE(renamed.isEmpty());
    EXPECT_FALSE(renamed.last().first().toBool());

    // Removed: out of the table and model at once, deleted 3 s later.
    QPointer<QArdunView> guard(child);
    pushNotice(ZoltDataService::View_Layout, 5002, views({viewRecord("V-CHILD", "", 1)}));
    ASSERT_TRUE(waitFor([&] { return membership.count() == 4; }));
    EXPECT_EQ(nullptr, s->getViewById(QStringLiteral("V-CHILD")));
    ASSERT_EQ(1, removedSpy.count());
    // The parent is still V-FOLDER although the ignored record and the rename both came with an
    // empty parent. Neither of them may move the view.
    EXPECT_EQ((QVariantList{QStringLiteral("V-CHILD"), QStringLiteral("V-FOLDER")}), removedSpy.first());
    ASSERT_EQ(1, childRemoved.count());
    EXPECT_TRUE(childRemoved.first().first().toBool());
    // Back at the baseline: V-NEW added a row and the removal of V-CHILD took one away.
    EXPECT_EQ(rows, s->viewModel()->rowCount());
    // The object outlives its removal so that screens still holding it can react to the signal.
    // The 6-second limit below leaves room for the 3-second delay.
    EXPECT_TRUE(guard);
    ASSERT_TRUE(waitFor([&] { return guard.isNull(); }, 6000));
}

TEST_F(DataServiceQueries, EMapChangesOfAnotherClient)
{
    ZoltDataService* s = ds();
    const std::string entrance = channelNamed(QStringLiteral("Entrance"))->channelID().toStdString();
    const std::string lobby = channelNamed(QStringLiteral("Lobby"))->channelID().toStdString();
    QSignalSpy model(s, &ZoltDataService::emapModelChanged);
    // E-TOP links to E-SUB, which holds the Entrance camera. The list replaces the maps of earlier
    // tests, and both the level of E-SUB and the camera's mark are worked out from the icons
    // alone.
    pushNotice(ZoltDataService::EMap, 7000, {},
               emaps({emapRecord("E-TOP", -1, {icon(3, "E-SUB")}), emapRecord("E-SUB", -1, {icon(0, entrance)})}));
    ASSERT_TRUE(waitFor([&] { return model.count() == 1; }));
    QArdunEMap* top = s->getEMapById(QStringLiteral("E-TOP"));
    QArdunEMap* sub = s->getEMapById(QStringLiteral("E-SUB"));
    ASSERT_TRUE(top && sub);
    EXPECT_EQ(1, sub->level());
    EXPECT_TRUE(channelNamed(QStringLiteral("Entrance"))->isInEmap());

    // An update that drops the sub-map link makes the sub-map a root.
    QSignalSpy membership(s, &ZoltDataService::viewEmapMembershipChanged);
    // An update carries the complete icon list, so an empty one removes the icons. E-SUB is not
    // named in the notice, yet its level and parent change, which means the links are worked out
    // again for the other maps too.
    pushNotice(ZoltDataService::EMap, 7002, {}, emaps({emapRecord("E-TOP", 2, {})}));
    ASSERT_TRUE(waitFor([&] { return membership.count() == 1; }));
    EXPECT_EQ(0, sub->level());
    EXPECT_EQ(QString(), sub->parentEmapGuid());
    EXPECT_TRUE(top->icons().isEmpty());
    EXPECT_TRUE(top->downloaded()); // a map without a picture to fetch

    // A rename (7004) names the map anew.
    auto rename = emapRecord("E-SUB", -1, {});
    rename->name = "Cellar";
    QSignalSpy subUpdated(sub, &QArdunEMap::updated);
    // The record's reason is -1, so the action 7004 alone marks this as a rename. Views do it
    // differently and use a reason value of their own.
    pushNotice(ZoltDataService::EMap, 7004, {}, emaps({rename}));
    ASSERT_TRUE(waitFor([&] { return membership.count() == 2; }));
    EXPECT_EQ(sub, s->getEMapById(QStringLiteral("E-SUB")));
    EXPECT_EQ(QStringLiteral("Cellar"), sub->name());
    ASSERT_EQ(1, subUpdated.count());
    EXPECT_FALSE(subUpdated.first().first().toBool());
    EXPECT_EQ(-1, rename->retrieve); // the record the box handed over stays as it was

    // Removed: its cameras lose their mark; a new map places its cameras.
    QPointer<QArdunEMap> guard(sub);
    // One notice removes a map and adds another, and a single membership signal covers both. The
    // marks must reflect the end result: Entrance loses its only map and Lobby gains one.
    pushNotice(ZoltDataService::EMap, 7002, {},
               emaps({emapRecord("E-SUB", 1, {}), emapRecord("E-NEW", 0, {icon(0, lobby)})}));
    ASSERT_TRUE(waitFor([&] { return membership.count() == 3; }));
    EXPECT_EQ(nullptr, s->getEMapById(QStringLiteral("E-SUB")));
    // Reading the removed map is valid here because its deletion is delayed as with views. Level
    // -1 marks it as no longer part of the tree.
    EXPECT_EQ(-1, sub->level());
    EXPECT_FALSE(channelNamed(QStringLiteral("Entrance"))->isInEmap());
    EXPECT_TRUE(channelNamed(QStringLiteral("Lobby"))->isInEmap());
    EXPECT_EQ((QStringList{QStringLiteral("E-NEW"), QStringLiteral("E-TOP")}), s->getEMapIdList());
    EXPECT_EQ(2, s->emapModel()->rowCount());
    ASSERT_TRUE(waitFor([&] { return guard.isNull(); }, 6000));
}

// The hash records which picture is on disk. If it were stored for a failed download, the service
// could take the picture for current and not fetch it again, so it may be written only after the
// file.
TEST_F(DataServiceQueries, EMapPictureHashIsStoredOnlyForAWrittenPicture)
{
    ZoltDataService* s = ds();
    QTemporaryDir dir;
    // The maps subfolder does not exist in the fresh temporary directory, so the download has to
    // create it.
    const QString path = dir.filePath(QStringLiteral("maps/M-PIC.png"));
    auto hashOf = [](const char* guid) {
        return GlobalData::instance()->readKeyValue(QStringLiteral("emapHash"), QString::fromLatin1(guid));
    };
    // The server keeps these e-maps.
    g_sim->control("POST", "/agent-ops", R"({"resources":{"emaps":["M-PIC","M-PIC2"]}})");
    // The server drops the picture request: nothing written, no hash.
    g_sim->control("POST", "/faults",
                   R"({"kind":"close","path_prefix":"/orvpro/management/emaps/M-PIC/image","count":1})");
    // The fault drops a single request and is then used up. A silent retry inside the call would
    // succeed and return true, so this also shows that one failed request is reported as a
    // failure.
    EXPECT_FALSE(s->downloadEMapImage(QStringLiteral("M-PIC"), path, "feed01"));
    EXPECT_FALSE(QFile::exists(path));
    // The hash may be written through the event loop, so the loop runs briefly before its absence
    // is checked.
    pump(50);
    EXPECT_EQ(QString(), hashOf("M-PIC"));
    // Fetched: the file holds the picture and the hash it was fetched for.
    ASSERT_TRUE(s->downloadEMapImage(QStringLiteral("M-PIC"), path, "feed01"));
    QFile picture(path);
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    EXPECT_TRUE(picture.readAll().startsWith("\x89PNG"));
    ASSERT_TRUE(waitFor([&] { return hashOf("M-PIC") == QLatin1String("feed01"); }));
    // An e-map list whose picture cannot be fetched stores no hash either.
    g_sim->control("POST", "/faults",
                   R"({"kind":"close","path_prefix":"/orvpro/management/emaps/M-PIC2/image","count":1})");
    // Unlike the "osm" maps elsewhere, this one names a picture format and a hash, which makes the
    // service fetch the picture by itself when the list arrives.
    auto list = std::make_shared<UserAddedResource::EMap>();
    auto rec = std::make_shared<UserAddedResource::EMap::EMapObj>();
    rec->guid = "M-PIC2";
    rec->name = "M-PIC2";
    rec->image_format = "png";
    rec->image_md5 = "feed03";
    list->emap_list = {rec};
    ArdunServerInfo notice;
    notice.notice_reason.type = ZoltDataService::EMap;
    notice.notice_reason.action = 7000;
    notice.emap = list;
    std::thread([&] { s->OnFederateBoxDataReady(&notice); }).join();
    // The order of these three waits matters: the fault disappears from the list once a request
    // has been dropped, then the pool finishes the worker that made it, then the event loop
    // delivers the result. Checking earlier would find the map not downloaded simply because
    // nothing had been tried.
    ASSERT_TRUE(waitFor([&] { return g_sim->control("GET", "/faults").find("M-PIC2") == std::string::npos; }));
    QThreadPool::globalInstance()->waitForDone();
    pump(100);
    QArdunEMap* failed = s->getEMapById(QStringLiteral("M-PIC2"));
    ASSERT_NE(nullptr, failed);
    EXPECT_FALSE(failed->downloaded());
    EXPECT_EQ(QString(), hashOf("M-PIC2"));
    // A later failure keeps the written picture and its hash.
    g_sim->control("POST", "/faults",
                   R"({"kind":"close","path_prefix":"/orvpro/management/emaps/M-PIC/image","count":1})");
    // The new hash feed02 must not replace feed01: the file on disk is still the picture that
    // belongs to the old one.
    EXPECT_FALSE(s->downloadEMapImage(QStringLiteral("M-PIC"), path, "feed02"));
    pump(50);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(QStringLiteral("feed01"), hashOf("M-PIC"));

    // A changed-picture notice (7005, change field 2) fetches the picture the
    // earlier failure left missing; another change field does nothing.
    auto refresh = [&](int change) {
        auto entry = std::make_shared<UserAddedResource::EMap::EMapObj>();
        entry->guid = "M-PIC2";
        entry->retrieve = change;
        auto changed = std::make_shared<UserAddedResource::EMap>();
        changed->emap_list = {entry};
        ArdunServerInfo n;
        n.notice_reason.type = ZoltDataService::EMap;
        n.notice_reason.action = 7005;
        n.emap = changed;
        std::thread([&] { s->OnFederateBoxDataReady(&n); }).join();
        // The loop runs first, so the notice can be handled and its worker started; only then is
        // there something in the pool to wait for. The other way round the wait could return at
        // once.
        pump(100);
        QThreadPool::globalInstance()->waitForDone();
    };
    refresh(0);
    EXPECT_FALSE(failed->downloaded());
    refresh(2);
    ASSERT_TRUE(waitFor([&] { return failed->downloaded(); }));
    EXPECT_TRUE(QFile::exists(failed->source()));
    EXPECT_EQ(QStringLiteral("feed03"), hashOf("M-PIC2"));
}

// Shows that queries refuse quietly when there is no box: an empty command id or false, with no
// crash and no wait. The event name and debug lookups at the top do not depend on a session.
TEST(DataServiceQueriesNoSession, NothingIsAskedWithoutABox)
{
    EXPECT_EQ(QArdunEventLog::eventNameById(0x20010001), ds()->getEventNameById(0x20010001));
    EXPECT_FALSE(ds()->getEventNameById(0x20010001).isEmpty());
    EXPECT_FALSE(ds()->isQueryingTimelineDebug());
    // Runs last: the suite above stopped its session.
    ZoltDataService* s = ds();
    // Skips instead of failing, because the results below say nothing if a box is still connected.
    if (s->federateBox())
        GTEST_SKIP() << "a session is still open";
    EXPECT_EQ(QString(), s->queryTimelineInfo(QStringLiteral("c"), 0, 1, false));
    EXPECT_FALSE(s->queryRecordingDate(QStringLiteral("c"), 0, 1));
    AutonomyConnectInfo info;
    EXPECT_FALSE(s->getAutonomyInfoByChannelID(QStringLiteral("c"), info));
    // The last argument is null, so the call has to give up for lack of a box before it writes
    // through that pointer.
    EXPECT_FALSE(s->getFisheyeParam(QStringLiteral("c"), 1, 1, nullptr));
}

// Replaces gtest's stock main because the simulator and the object host must be in place around
// the tests. The runner receives the holder for the simulator, the scenario name "demo" and a
// callback for this program's own setup.
int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim, [] {
        // The objects ask this program's session what they need.
        orv::registry::installServerObjectHost();
        orv::registry::registerQmlTypes();
    });
}
