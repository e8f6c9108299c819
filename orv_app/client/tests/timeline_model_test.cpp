// The timeline model over a data service signed in to the simulator's
// timeline scenario (fixtures/timeline/timeline.json: cameras with typed
// recordings over three days): the segment lists of the active channel and
// of a channel set as the timeline answers fill them (merging, overlapping
// kinds, window clipping, interval types, stream filter, spare recordings),
// previous and next alarm, window crossings, the current time's derived
// state, the querying state and the server state outside a Center.
#include "dataservice_testsupport.h"
#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"
#include "registry/qmlregistry.h"
#include "registry/serverobjecthostwiring.h"
#include "serverobjects/qardunchannel.h"
#include "timeline/timelinemodel.h"

#include <QGuiApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <tuple>

namespace {

// Handed to the test runner in main; the suite's setup reads the simulator's port from it.
std::unique_ptr<orvsim::Simulator> g_sim;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

// The scenario's day (2026-06-10 00:00 UTC) and the three-day window around it.
constexpr qint64 kDay = 1781049600;
// The window covers the day before the scenario's day, that day and the day after. Its last second
// is included, so it ends at position 3 * 86400 - 1 = 259199.
constexpr qint64 kStart = kDay - 86400;
constexpr qint64 kEnd = kDay + 2 * 86400 - 1;

// Seconds since the epoch for a time of day on the scenario's day: at(10, 7) is kDay + 36420.
constexpr qint64 at(int h, int m = 0, int s = 0)
{
    return kDay + h * 3600 + m * 60 + s;
}
// A position in the window.
constexpr int pos(qint64 t)
{
    // Positions count seconds from the window's start, not from the scenario's day, so 10:00 on
    // that day is 86400 + 36000 = 122400.
    return int(t - kStart);
}

using Span = std::tuple<int, int, int>; // startPos, endPos, type
using Spans = std::vector<Span>;

// Copies the segments into plain tuples, so whole lists can be compared by value and in order
// instead of by pointer.
Spans spans(const QList<ZoltTimelineSegment*>& list)
{
    Spans out;
    for (const ZoltTimelineSegment* s : list)
        out.emplace_back(s->startPos(), s->endPos(), s->type());
    return out;
}

// Channel ids are looked up by the name given in the scenario. An unknown name gives an empty
// string, which the setup checks for the cameras it queries.
QString idOf(const QString& name)
{
    for (QArdunChannel* c : ds()->channelTable())
        if (c->channelName() == name)
            return c->channelID();
    return {};
}

// Recordings the way a timeline notice brings them (milliseconds).
void feed(const QString& channel, bool spare, const std::vector<std::tuple<qint64, qint64, int, int>>& intervals)
{
    // Builds the reply object by hand and applies it to the channel directly, without a round trip
    // to the simulator. The channel has to be in the channel table already, and the times are
    // given in seconds and multiplied by 1000 here.
    auto reply = std::make_shared<ArdunAgentData::LongResponseData::TimelineInfoObj>();
    reply->hint = 0;
    reply->channel_guid = channel.toStdString();
    for (const auto& [from, to, type, stream] : intervals) {
        auto i = std::make_shared<ArdunAgentData::LongResponseData::IntervalObj>();
        i->start_time = uint64_t(from * 1000);
        i->end_time = uint64_t(to * 1000);
        i->type = type;
        i->stream_id = stream;
        i->spare = spare;
        reply->interval_list.push_back(i);
    }
    ds()->getChannel(channel)->applyTimelineInfo(reply);
}

// The sign-in and the recordings are shared by the whole suite, while each test gets a new model.
// What a test feeds into a channel stays there for later tests, which is why fed recordings go to
// a camera of their own.
class TimelineModel : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 6));
        // The recordings each camera has in the window, as the scenario lists them.
        const std::pair<const char*, std::size_t> cameras[] = {{"Merge", 4}, {"Overlap", 6}, {"Clip", 2}, {"Alarms", 4},
                                                               {"Quiet", 1}};
        for (const auto& [name, count] : cameras) {
            const QString id = idOf(QString::fromLatin1(name));
            ASSERT_FALSE(id.isEmpty()) << name;
            // The queries for all cameras are sent first and waited for afterwards, since the
            // answers arrive asynchronously. The times are in milliseconds here, unlike the
            // model's seconds.
            ds()->queryTimelineInfo(id, kStart * 1000, kEnd * 1000, false);
        }
        for (const auto& [name, count] : cameras) {
            QArdunChannel* ch = ds()->getChannel(idOf(QString::fromLatin1(name)));
            // Waits for the number of recordings the channel holds, not of segments the model
            // shows: "Merge" has 4 recordings, which the model joins into 3 segments.
            ASSERT_TRUE(orvtest::waitFor([&] { return ch->primarySegments().size() == count; }))
                << name << ": " << ch->primarySegments().size();
        }
    }
    static void TearDownTestSuite() { ds()->stop(); }

    // Sets the window before any channel is chosen, because segment positions are offsets from its
    // start and are clipped to it. The visible range starts out as the whole window.
    void SetUp() override
    {
        model = std::make_unique<ZoltTimelineModel>();
        model->setStartTime(kStart);
        model->setEndTime(kEnd);
        model->setEndPos(int(kEnd - kStart));
    }
    void showChannel(const char* name)
    {
        model->setActiveChannelID(idOf(QString::fromLatin1(name)));
    }
    // The model takes a QDateTime, but the tests reckon in whole seconds since the epoch.
    void setTime(qint64 t) { model->setCurrentVideoTime(QDateTime::fromSecsSinceEpoch(t)); }
    std::unique_ptr<ZoltTimelineModel> model;
};

// The active channel's lists, one row per camera and list.
TEST_F(TimelineModel, ActiveListsFromTheTimelineAnswers)
{
    using L = ZoltTimelineModel::List;
    // The expected spans are positions in the window. For "Clip" the first segment is 0 to 600,
    // although its recording began earlier, and the last one ends at 259199, although its
    // recording goes on.
    struct Row {
        const char* camera;
        L list;
        Spans expected;
        const char* why;
    } rows[] = {
        {"Merge", L::ActiveAlarm,
         {{pos(at(10)), pos(at(10, 7)), 1}, {pos(at(11)), pos(at(11, 5)), 1}, {pos(at(11, 5, 2)), pos(at(11, 6)), 1}},
         "a record one second after the last joins it, two seconds after starts a new segment (types 1, 5, 21)"},
        {"Merge", L::ActiveNormal, {}, "no normal recording"},
        {"Overlap", L::ActiveNormal,
         {{pos(at(10)), pos(at(10, 10)), 0}, {pos(at(10, 10)), pos(at(10, 20)), 2}, {pos(at(15)), pos(at(15, 1)), 0}},
         "an overlapping edge recording starts where the normal one ends; type 3 counts as normal"},
        {"Overlap", L::ActiveAlarm,
         {{pos(at(12)), pos(at(12, 1)), 1}, {pos(at(13)), pos(at(13, 1)), 1}, {pos(at(14)), pos(at(14, 1)), 1}},
         "types 2, 128 and 257 are alarm recordings"},
        {"Clip", L::ActiveAlarm, {{0, 600, 1}}, "begun before the window: starts at 0"},
        {"Clip", L::ActiveNormal, {{pos(kEnd - 600), pos(kEnd), 0}}, "ends after the window: ends at the duration"},
        {"Alarms", L::ActiveAlarm,
         {{pos(at(1)), pos(at(1, 59, 58)), 1}, {pos(at(2)), pos(at(2, 10)), 1}, {pos(at(3)), pos(at(3, 10)), 1}}, ""},
        {"Alarms", L::ActiveSpareAlarm, {}, "no spare recording"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.camera) + " list " + std::to_string(int(r.list)) + ": " + r.why);
        // One model serves all rows, so each switch must also drop the segments of the camera
        // before.
        showChannel(r.camera);
        EXPECT_EQ(r.expected, spans(model->segments(r.list)));
    }
    showChannel("Overlap");
    // The latest end over the lists of both kinds: the normal recording until 15:01 ends after the
    // last alarm at 14:01, giving 86400 + 54060 = 140460.
    EXPECT_EQ(pos(at(15, 1)), model->getLastActiveSegmentEndPos());
    // 10:15 lies in the segment of type 2, so edge recordings count as normal ones in this
    // question and not as alarms.
    EXPECT_TRUE(model->hasNormalRecording(QDateTime::fromSecsSinceEpoch(at(10, 15))));
    EXPECT_TRUE(model->hasRecording(QDateTime::fromSecsSinceEpoch(at(12, 1)))) << "both ends included";
    EXPECT_FALSE(model->hasRecording(QDateTime::fromSecsSinceEpoch(at(12, 1, 1))));
    EXPECT_FALSE(model->hasAlarmRecording(QDateTime::fromSecsSinceEpoch(at(10, 15))));
    model->setActiveChannelID(QStringLiteral("no-such-camera"));
    EXPECT_TRUE(model->segments(L::ActiveNormal).isEmpty());
    // Without segments the answer is -86400, a full day before position 0, so it cannot be
    // mistaken for a position in the window.
    EXPECT_EQ(-86400, model->getLastActiveSegmentEndPos());
}

// The lists of a channel set: merged by start time across the channels.
TEST_F(TimelineModel, AllChannelListsMergeTheChannelSet)
{
    using L = ZoltTimelineModel::List;
    QSignalSpy count(model.get(), &ZoltTimelineModel::channelCountChanged);
    // "Merge" is given twice; the duplicate is dropped, so four ids make three channels and a
    // single change signal.
    model->updateChannelSet(QStringList{idOf("Merge"), idOf("Alarms"), idOf("Overlap"), idOf("Merge")});
    EXPECT_EQ(3, model->channelCount());
    EXPECT_EQ(1, count.count());
    // The 05:00 recording comes from "Alarms" and the other three from "Overlap"; "Merge" adds
    // none.
    const Spans normal = {{pos(at(5)), pos(at(6)), 0},
                          {pos(at(10)), pos(at(10, 10)), 0},
                          {pos(at(10, 10)), pos(at(10, 20)), 2},
                          {pos(at(15)), pos(at(15, 1)), 0}};
    // Three segments from each camera, ordered by start time. "Merge" was named first, yet the
    // segments of "Alarms" lead because they begin earlier, so the order of the channel set does
    // not matter.
    const Spans alarm = {{pos(at(1)), pos(at(1, 59, 58)), 1}, {pos(at(2)), pos(at(2, 10)), 1},
                         {pos(at(3)), pos(at(3, 10)), 1},     {pos(at(10)), pos(at(10, 7)), 1},
                         {pos(at(11)), pos(at(11, 5)), 1},    {pos(at(11, 5, 2)), pos(at(11, 6)), 1},
                         {pos(at(12)), pos(at(12, 1)), 1},    {pos(at(13)), pos(at(13, 1)), 1},
                         {pos(at(14)), pos(at(14, 1)), 1}};
    EXPECT_EQ(normal, spans(model->segments(L::AllNormal)));
    EXPECT_EQ(alarm, spans(model->segments(L::AllAlarm)));
    EXPECT_TRUE(model->segments(L::AllSpareNormal).isEmpty());
    EXPECT_EQ(pos(at(15, 1)), model->getLastAllSegmentEndPos());
    // An empty set must clear the lists that the earlier set filled, and the end position falls
    // back to the value for no segments.
    model->updateChannelSet(QStringList{});
    EXPECT_TRUE(model->segments(L::AllAlarm).isEmpty());
    EXPECT_EQ(-86400, model->getLastAllSegmentEndPos());
}

// Previous and next alarm of the "Alarms" camera (A 01:00-01:59:58,
// B 02:00-02:10, C 03:00-03:10).
TEST_F(TimelineModel, PreviousAndNextAlarm)
{
    showChannel("Alarms");
    // A zero stands for no alarm on that side. A ends two seconds before B starts, so the two stay
    // separate segments, and the rows just before 02:00 test the jump across that small gap.
    struct Row {
        qint64 now, prev, next;
        const char* why;
    } rows[] = {
        {at(2, 5), at(1), at(3), "inside B: the previous is A, the next C"},
        {at(2, 30), at(2), at(3), "between B and C: the previous is B"},
        {at(1, 59, 54), 0, at(2), "inside A, 6 s before B: the list gives B"},
        {at(1, 59, 57), 0, at(2), "inside A, 3 s before B: the recordings give B"},
        {at(4), at(3), 0, "after C: C, and nothing next"},
        {at(0, 30), 0, at(1), "before A: nothing before, A next"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        setTime(r.now);
        EXPECT_EQ(r.prev, model->prevActiveAlarmTime().toSecsSinceEpoch());
        EXPECT_EQ(r.next, model->nextActiveAlarmTime().toSecsSinceEpoch());
        // The flags must agree with the times in every row, so a zero time always goes with a
        // false flag.
        EXPECT_EQ(r.prev != 0, model->hasPrevActiveAlarmTime());
        EXPECT_EQ(r.next != 0, model->hasNextActiveAlarmTime());
    }
    // The same model moves on to a camera without alarms, so the times found for "Alarms" must not
    // linger.
    showChannel("Quiet");
    setTime(at(8, 30));
    EXPECT_EQ(0, model->prevActiveAlarmTime().toSecsSinceEpoch());
    EXPECT_FALSE(model->hasPrevActiveAlarmTime());
    EXPECT_FALSE(model->hasNextActiveAlarmTime());
}

// Recordings of several streams and of the spare server, fed the way the
// timeline notices bring them: the stream filter keeps records without a
// stream; spare alarm recordings alone give no previous or next alarm.
TEST_F(TimelineModel, StreamFilterAndSpareRecordings)
{
    using L = ZoltTimelineModel::List;
    const QString id = idOf("Streams");
    // Each interval is start, end, type and stream. The three normal recordings differ only in
    // stream (1, 2 and 0) and hour, so a missing one shows which stream was filtered out.
    feed(id, false, {{at(16), at(16, 10), 0, 1}, {at(17), at(17, 10), 0, 2}, {at(18), at(18, 10), 0, 0}});
    // The spare recordings come in a second notice for the same channel and must be added beside
    // the primary ones, not replace them.
    feed(id, true, {{at(19), at(19, 10), 1, 0}, {at(20), at(20, 10), 0, 0}});
    // The stream is chosen before the channel, so the first lists are already built with the
    // filter in place.
    model->setActiveStreamId(2);
    model->setActiveChannelID(id);
    EXPECT_EQ((Spans{{pos(at(17)), pos(at(17, 10)), 0}, {pos(at(18)), pos(at(18, 10)), 0}}),
              spans(model->segments(L::ActiveNormal)))
        << "stream 1 left out, stream 0 kept";
    // Stream 0 means no filter, so all three recordings return once the list has been rebuilt by
    // the explicit call.
    model->setActiveStreamId(0);
    model->updateActiveSegmentList();
    EXPECT_EQ(3, model->segments(L::ActiveNormal).size());
    EXPECT_EQ((Spans{{pos(at(19)), pos(at(19, 10)), 1}}), spans(model->segments(L::ActiveSpareAlarm)));
    EXPECT_EQ((Spans{{pos(at(20)), pos(at(20, 10)), 0}}), spans(model->segments(L::ActiveSpareNormal)));
    EXPECT_TRUE(model->segments(L::ActiveSpareAlarm).first()->isSpare());
    // 19:05 is covered by the spare alarm alone, which separates the questions: there is a spare
    // and an alarm recording, but no primary one.
    const QDateTime inSpare = QDateTime::fromSecsSinceEpoch(at(19, 5));
    EXPECT_TRUE(model->hasSpareRecording(inSpare));
    EXPECT_TRUE(model->hasAlarmRecording(inSpare));
    EXPECT_FALSE(model->hasPrimaryRecording(inSpare));
    // At 21:00 the spare alarm of 19:00 lies in the past and would be the previous alarm if spare
    // recordings were considered.
    setTime(at(21));
    EXPECT_EQ(0, model->prevActiveAlarmTime().toSecsSinceEpoch()) << "no primary alarm: the spare list is not read";
    EXPECT_FALSE(model->hasPrevActiveAlarmTime());
    EXPECT_FALSE(model->hasNextActiveAlarmTime());
    model->updateChannelSet(QStringList{id});
    EXPECT_EQ(1, model->segments(L::AllSpareAlarm).size());
    EXPECT_EQ(3, model->segments(L::AllNormal).size()) << "no stream filter across channels";
}

// Window crossings of the current time: at most one signal, decided before
// the new time is stored.
TEST_F(TimelineModel, CurrentTimeCrossings)
{
    // The values are indexes into the signal counts below, so their order must match that of the
    // spies. None is 4, which matches no index, so every count is then expected to be zero.
    enum { EndTime, StartTime, EndPos, StartPos, None };
    // The limits themselves still belong to the range: with a visible end of 3600, a time at
    // kStart + 3600 is inside and the next second crosses. In the last row the old time of 5000 is
    // too small to be a real one, so leaving it is no crossing even though the new time lies
    // before the window.
    struct Row {
        int startPos, endPos;
        qint64 from, to;
        int expected;
        const char* why;
    } rows[] = {
        {0, int(kEnd - kStart), kEnd, kEnd + 1, EndTime, "past the last second of the window"},
        {0, 3600, kStart + 3600, kStart + 3601, EndPos, "past the visible end"},
        {0, 3600, kEnd, kEnd + 100, EndTime, "past both: the window's end wins"},
        {0, int(kEnd - kStart), kStart, kStart - 1, StartTime, "before the window"},
        {3600, 7200, kStart + 3600, kStart + 3599, StartPos, "before the visible start"},
        {0, int(kEnd - kStart), kStart + 10, kStart + 20, None, "inside"},
        {0, int(kEnd - kStart), 5000, kStart - 10, None, "from a time of 86400 s or less"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        model->setStartPos(r.startPos);
        model->setEndPos(r.endPos);
        // The starting time is set before the spies are attached, so they count just the one move
        // under test.
        setTime(r.from);
        QSignalSpy s0(model.get(), &ZoltTimelineModel::currentVideoTimeOverEndTime);
        QSignalSpy s1(model.get(), &ZoltTimelineModel::currentVideoTimeOverStartTime);
        QSignalSpy s2(model.get(), &ZoltTimelineModel::currentVideoTimeOverEndPos);
        QSignalSpy s3(model.get(), &ZoltTimelineModel::currentVideoTimeOverStartPos);
        QSignalSpy changed(model.get(), &ZoltTimelineModel::currentVideoTimeChanged);
        setTime(r.to);
        const int counts[] = {int(s0.count()), int(s1.count()), int(s2.count()), int(s3.count())};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(i == r.expected ? 1 : 0, counts[i]) << "signal " << i;
        EXPECT_EQ(1, changed.count());
        setTime(r.to);
        EXPECT_EQ(1, changed.count()) << "the same time again changes nothing";
    }
}

TEST_F(TimelineModel, CurrentTimeDerivedState)
{
    model->setStartPos(86400);
    model->setEndPos(86400 + 3600);
    // 10000 is below the 86400 seconds a time must exceed to be valid, so it stands for no time
    // set.
    setTime(10000);
    EXPECT_FALSE(model->validCurrentTime());
    setTime(kDay + 900);
    EXPECT_TRUE(model->validCurrentTime());
    // The visible hour starts at kDay, so 900 of 3600 seconds is a quarter. The position checked
    // further down counts from the window's start instead and is 86400 + 900.
    EXPECT_DOUBLE_EQ(0.25, model->currentVideoTimeRelativePos());
    EXPECT_TRUE(model->currentTimeInDisplayRange());
    // The expected text is built from the data service's date format, so the check holds whatever
    // format is configured.
    EXPECT_EQ(GlobalData::instance()->printTime(QDateTime::fromSecsSinceEpoch(kDay + 900),
                                                QStringLiteral("%1 hh:mm:ss").arg(ds()->dateFormat())),
              model->currentTimeText());
    EXPECT_EQ(86400 + 900, model->getCurrentVideoPos());
    model->setEndPos(86400 + 1800);
    EXPECT_DOUBLE_EQ(0.5, model->currentVideoTimeRelativePos()) << "follows the display range";
    // Two hours is past the visible half hour. The plain ratio would be 7200 / 1800 = 4, and the
    // getter limits it to 1.
    setTime(kDay + 7200);
    EXPECT_FALSE(model->currentTimeInDisplayRange());
    EXPECT_DOUBLE_EQ(1.0, model->getCurrentVideoRelativePos());

    // Relative positions of the display range, clamped or refused outside 0..1.
    QSignalSpy picked(model.get(), &ZoltTimelineModel::videoTimeChangedFromTimeline);
    // The display range is now 1800 seconds long, so 0.25 is 450 seconds after kDay, while 1.5 is
    // limited to the end at 1800.
    EXPECT_EQ(kDay + 1800, model->getVideoTimeByRelativePos(1.5).toSecsSinceEpoch());
    EXPECT_EQ(kDay + 450, model->getVideoTimeByRelativePos(0.25).toSecsSinceEpoch());
    // Unlike the getter, this call refuses a value outside 0 to 1 and sends no signal.
    model->changeVideoTimeByRelativePos(1.5);
    EXPECT_EQ(0, picked.count());
    model->changeVideoTimeByRelativePos(0.25);
    ASSERT_EQ(1, picked.count());
    EXPECT_EQ(kDay + 450, picked.first().first().toLongLong());
    EXPECT_EQ(kDay + 7200, model->currentVideoTime().toSecsSinceEpoch()) << "the player moves the time, not the pick";

    // An empty active channel resets the time.
    showChannel("Quiet");
    // A channel is shown first, so that clearing the id is a real change; the reset would not be
    // tested if none had been active. The relative position is then -1, which no valid position
    // can be.
    model->setActiveChannelID(QString());
    EXPECT_EQ(0, model->currentVideoTime().toSecsSinceEpoch());
    EXPECT_FALSE(model->validCurrentTime());
    EXPECT_EQ(-1, model->getCurrentVideoRelativePos());
}

TEST_F(TimelineModel, QueryingStateAndServerState)
{
    QSignalSpy querying(model.get(), &ZoltTimelineModel::queryingChanged);
    showChannel("Merge");
    // Makes sure there is something to clear, otherwise the empty list below would prove nothing.
    ASSERT_FALSE(model->segments(ZoltTimelineModel::ActiveAlarm).isEmpty());
    model->clearTimelineInfo();
    model->clearTimelineInfo();
    // The second call finds the model already querying, so the state does not change and no
    // further signal is sent.
    EXPECT_EQ(1, querying.count());
    EXPECT_TRUE(model->querying());
    EXPECT_TRUE(model->segments(ZoltTimelineModel::ActiveAlarm).isEmpty());
    // The answer arrives later through the event loop and ends the querying state by itself; the
    // test never resets it.
    ds()->queryTimelineInfo(idOf("Merge"), kStart * 1000, kEnd * 1000, false);
    EXPECT_TRUE(orvtest::waitFor([&] { return !model->querying(); }));
    EXPECT_EQ(3, model->segments(ZoltTimelineModel::ActiveAlarm).size()) << "rebuilt when the answer arrived";

    // A recording server's login: always online, never taken over.
    model->updateChannelSet(QStringList{});
    // The channel set was just emptied, so this answer cannot come from any channel in it.
    EXPECT_TRUE(model->isAnyChannelServerOnline());
    EXPECT_TRUE(model->isActiveChannelServerOnline());
    EXPECT_FALSE(model->isAllChnnelTookOverAndSpareOnline());
    EXPECT_FALSE(model->isAnyChnnelTookOverAndSpareOnline());
    EXPECT_FALSE(model->isActiveChannelTookOverAndSpareOnline());
}

} // namespace

int main(int argc, char** argv)
{
    // The scenario's path is built from the ORV_SOURCE_DIR environment variable, so that has to
    // point to the source tree when the test is run. The string is a local of main and stays valid
    // through the runner call that uses its characters.
    const std::string scenario =
        qEnvironmentVariable("ORV_SOURCE_DIR").toStdString() + "/orv_app/client/tests/fixtures/timeline/timeline.json";
    return orvtest::runDataServiceTests(argc, argv, scenario.c_str(), g_sim, [] {
        // The callback supplies what this test needs beyond the common setup: the host for server
        // objects and the QML type registration.
        orv::registry::installServerObjectHost();
        orv::registry::registerQmlTypes();
    });
}
