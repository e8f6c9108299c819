// The playback methods through the real endpoint on 127.0.0.1: the demo
// server's cameras in the real grid, their players on the engine, seeking
// into the simulator's recordings; a sync group with a player that refuses;
// playback.timeRange over the timeline the data service holds.
#undef QT_WIDGETS_LIB

#include "automation_display_testsupport.h"

#include "automation/qautomationbridge.h"
#include "serverobjects/qardunchannel.h"
#include "videoplayer/zoltplayer.h"
#include "videoplayer/zoltsynccontroller.h"

#include <QDateTime>
#include <QJsonArray>
#include <QMutex>
#include <QQuickItem>

#include <cmath>

namespace {

using orvtest::ds;
using orvtest::idOf;
using orvtest::waitFor;

// Upper limit for waits that depend on a player or on the server's answer.
constexpr int kWaitMs = 20000;

// Every Qt message while it lives, passed on to the handler before it.
class MessageTap {
public:
    // The handler and its data are static, so one tap may live at a time: a second one would store
    // handle as its own predecessor and call itself.
    MessageTap() { s_previous = qInstallMessageHandler(&MessageTap::handle); }
    ~MessageTap() { qInstallMessageHandler(s_previous); }
    // Hands over the lines and leaves the list empty, so the next take() returns just what was
    // logged in between.
    QStringList take()
    {
        QMutexLocker lock(&s_mutex);
        return std::exchange(s_lines, {});
    }

private:
    // Static because qInstallMessageHandler takes a plain function pointer, which is also why the
    // data below is static.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        {
            // The inner block ends the lock before the previous handler runs. That handler may be
            // slow or log something itself, and QMutex is not recursive, so a message from inside
            // it would block on a lock still held.
            QMutexLocker lock(&s_mutex);
            s_lines << text;
        }
        if (s_previous)
            s_previous(type, context, text);
    }
    static inline QtMessageHandler s_previous = nullptr;
    // Qt calls the handler on the thread that logs, so lines can arrive while the test thread is
    // in take().
    static inline QMutex s_mutex;
    static inline QStringList s_lines;
};

// A group member that records what reaches it and refuses when told.
class RecordingPlayer : public ZoltPlayer {
public:
    // Changes the answer but not the recording: a refused command still appears in calls.
    bool refuse = false;
    QStringList calls;
    bool play() override { return note(QStringLiteral("play")); }
    bool pause() override { return note(QStringLiteral("pause")); }
    bool seek(qlonglong target) override { return note(QStringLiteral("seek %1").arg(target)); }
    bool setTargetSpeed(double speed) override { return note(QStringLiteral("speed %1").arg(speed)); }
    bool nextFrame() override { return note(QStringLiteral("next")); }
    bool prevFrame() override { return note(QStringLiteral("prev")); }

private:
    // The returned value is what the group sees as the outcome of the command, so one flag decides
    // for the six overridden methods.
    bool note(const QString& call)
    {
        calls << call;
        return !refuse;
    }
};

// Adds helpers for tiles and their players to the display fixture. A test loads the view, takes a
// tile's GUID from the list, sends commands through the endpoint and then looks at the player
// itself, since a player may carry out a command after the reply has come.
class PlaybackTest : public displaytest::DisplayTest {
protected:
    // An error reply is recorded as a failure and gives an empty object, so the test goes on.
    // Expected refusals go through call() instead.
    QJsonObject result(const QString& method, const QJsonObject& params)
    {
        const QJsonObject reply = call(method, params);
        EXPECT_TRUE(reply.contains("result")) << method.toStdString() << " " << QJsonDocument(reply).toJson().constData();
        return reply.value("result").toObject();
    }
    // Two tiles of the view "Outside" (Entrance, Parking).
    QList<QAutomationBridge::GridTile> loadOutside()
    {
        // A helper that returns a value cannot use ASSERT, so a failed load is noted here and the
        // callers stop on the tile count.
        EXPECT_TRUE(call("load.view", {{"viewId", orvtest::viewIdByName("Outside")}}).contains("result"));
        return QAutomationBridge::collectGridTiles(grid);
    }
    ZoltPlayer* playerOf(const QString& guid) const
    {
        // Null when no tile has the GUID or its player property holds no ZoltPlayer. Callers must
        // check before use.
        QQuickItem* item = grid->getVideoItem(guid);
        return item ? item->property("player").value<ZoltPlayer*>() : nullptr;
    }
    // The player plays its recording from about `at`.
    static bool playsRecording(ZoltPlayer* p, qint64 at)
    {
        return waitFor([&] {
            // Runs on every poll. A player that has connected but is not playing is told to play
            // again, so the wait does not depend on the seek having started playback.
            if (p->connectState() == ZoltPlayer::Connected && p->playState() != ZoltPlayer::Playing)
                p->play();
            // The position must lie in the minute after `at`. The callers choose a point about two
            // minutes back, so a player still showing live, near at + 120000, does not pass by its
            // time stamp either.
            return p->streamMode() == ZoltPlayer::Playback && p->playState() == ZoltPlayer::Playing &&
                   !p->isBuffering() && p->getTimestamp() >= at && p->getTimestamp() < at + 60000;
        }, kWaitMs);
    }
};

} // namespace

// Tests the rounding and the limits as a plain function, without a fixture. Requests from 0.1 to
// 32 go to the nearest tenth, with halves going up, so 1.25 becomes 1.3 and 1.05 becomes 1.1.
TEST(PlaybackSpeed, SnapsToTheGrid)
{
    struct Case {
        double requested;
        bool accepted;
        double applied;
    };
    // The limits have a tiny tolerance: 0.0999999995 is 5e-10 below 0.1 and passes, while 0.0999
    // is 1e-4 below and is refused. Not-a-number needs its own case because it compares false with
    // both limits, so a simple range test would let it through.
    for (const Case& c : {Case{1.26, true, 1.3}, Case{1.25, true, 1.3}, Case{1.05, true, 1.1}, Case{0.1, true, 0.1},
                          Case{32, true, 32}, Case{0.0999999995, true, 0.1}, Case{32.0000000005, true, 32},
                          Case{0.04, false, 0}, Case{33, false, 0}, Case{0.0999, false, 0}, Case{-1, false, 0},
                          Case{std::nan(""), false, 0}, Case{INFINITY, false, 0}}) {
        SCOPED_TRACE(c.requested);
        // Starts as true, so the refused cases fail if the function leaves the flag untouched.
        bool accepted = true;
        const double applied = QAutomationBridge::snapPlaybackSpeed(c.requested, &accepted);
        EXPECT_EQ(accepted, c.accepted);
        // A refused request has no applied speed to rely on, so the value is compared for accepted
        // ones alone.
        if (c.accepted) {
            EXPECT_DOUBLE_EQ(applied, c.applied);
        }
    }
    const QHash<QString, QString>& table = QAutomationBridge::playbackSyncFunction();
    // The size makes a new or dropped action show up here. The three entries below are ones whose
    // action name differs from the function called on the group.
    EXPECT_EQ(table.size(), 7);
    EXPECT_EQ(table.value("speed"), "setSpeed");
    EXPECT_EQ(table.value("next-frame"), "nextFrame");
    EXPECT_EQ(table.value("prev-frame"), "prevFrame");
}

// The handlers' and the operation's refusals, in their order of checks.
TEST_F(PlaybackTest, Refusals)
{
    // Must come before a view is loaded: with no tile in the grid there is nothing a command
    // without a selector could act on.
    QJsonObject reply = call("playback.play", {});
    EXPECT_EQ(codeOf(reply), "ACTIVE_TARGET_NOT_FOUND");
    EXPECT_EQ(messageOf(reply), "No active tile is available");
    const QList<QAutomationBridge::GridTile> tiles = loadOutside();
    ASSERT_EQ(tiles.size(), 2);
    const QString guid = tiles.at(0).guid;
    // Makes this tile the target of the cases below that name no guid or channelId.
    ASSERT_TRUE(call("windows.activate.byName", {{"name", guid}}).contains("result"));
    struct Case {
        const char* method;
        QJsonObject params;
        const char* code;
        const char* message;
        int status;
    };
    // Read from the top, the cases show which check wins. A bad frame is reported even with a
    // timestamp beside it, while a null frame counts as not given. A guid must match in letter
    // case. The text "33" is read as a number and fails on range, whereas "fast" fails on type.
    // The last two requests are valid in form and fail because the tile is still live.
    const Case cases[] = {
        {"playback.seek", {{"frame", 1}}, "INVALID_ARGUMENT", "Invalid frame value. Use next or prev", 400},
        {"playback.seek", {{"frame", "  "}}, "INVALID_ARGUMENT", "Invalid frame value. Use next or prev", 400},
        {"playback.seek", {{"frame", "sideways"}, {"timestampMs", 5}}, "INVALID_ARGUMENT",
         "Invalid frame value. Use next or prev", 400},
        {"playback.seek", {{"frame", "prev"}, {"timestampMs", 5}}, "INVALID_ARGUMENT",
         "Provide only one seek mode: timestampMs or frame", 400},
        {"playback.seek", {{"frame", QJsonValue()}}, "INVALID_ARGUMENT", "seek requires positive timestampMs", 400},
        {"playback.seek", {{"timestampMs", 0}}, "INVALID_ARGUMENT", "seek requires positive timestampMs", 400},
        {"playback.seek", {{"timestampMs", "soon"}}, "INVALID_ARGUMENT", "seek requires positive timestampMs", 400},
        {"playback.play", {{"guid", guid}, {"channelId", tiles.at(0).channelId}}, "INVALID_ARGUMENT",
         "Provide only one target selector: guid or channelId", 400},
        {"playback.play", {{"guid", guid.toLower() == guid ? guid.toUpper() : guid.toLower()}}, "TILE_NOT_FOUND",
         "No tile found with the specified guid", 404},
        {"playback.play", {{"channelId", QString(32, 'a')}}, "TILE_NOT_FOUND", "No tile displays the specified channelId",
         404},
        {"playback.speed", {{"guid", guid}}, "INVALID_ARGUMENT", "speed requires a numeric value", 400},
        {"playback.speed", {{"value", "fast"}}, "INVALID_ARGUMENT", "speed requires a numeric value", 400},
        {"playback.speed", {{"value", 0.04}}, "INVALID_SPEED",
         "speed must be between 0.1 and 32; in-range values are snapped to a 0.1 step", 400},
        {"playback.speed", {{"value", "33"}}, "INVALID_SPEED",
         "speed must be between 0.1 and 32; in-range values are snapped to a 0.1 step", 400},
        {"playback.speed", {{"value", 2}}, "PLAYBACK_MODE_REQUIRED",
         "Setting speed requires playback mode; call playback.seek with a recorded timestampMs first (playback.play "
         "alone stays live)",
         409},
        {"playback.seek", {{"frame", "NEXT"}}, "PLAYBACK_MODE_REQUIRED",
         "Frame stepping requires playback mode; call playback.seek with a recorded timestampMs first (playback.play "
         "alone stays live)",
         409},
    };
    for (const Case& c : cases) {
        // Names the method and parameters in a failure, since the table's entries share the checks
        // below.
        SCOPED_TRACE(std::string(c.method) + " " + QJsonDocument(c.params).toJson(QJsonDocument::Compact).toStdString());
        reply = call(c.method, c.params);
        EXPECT_EQ(codeOf(reply), c.code);
        EXPECT_EQ(messageOf(reply), c.message);
        EXPECT_EQ(statusOf(reply), c.status);
    }
    // The tile chosen before a later refusal stays active.
    EXPECT_EQ(grid->activeVideoItemID(), guid);
    // A second tile of the same camera makes its channelId stand for two tiles. The upper-case
    // form still finds both, so a channelId, unlike a guid here, matches in any letter case.
    ASSERT_NE(orvtest::dropInMiddle(grid, tiles.at(1).channelId), nullptr);
    reply = call("playback.play", {{"channelId", tiles.at(1).channelId.toUpper()}});
    EXPECT_EQ(codeOf(reply), "AMBIGUOUS_CHANNEL");
    EXPECT_EQ(statusOf(reply), 409);
    // A tile without a player.
    QQuickItem* item = grid->getVideoItem(guid);
    // Kept so that the tile gets its player back after the check.
    QObject* player = item->property("player").value<QObject*>();
    item->setProperty("player", QVariant::fromValue<QObject*>(nullptr));
    reply = call("playback.play", {{"guid", guid}});
    EXPECT_EQ(messageOf(reply), "Active tile has no player");
    EXPECT_EQ(statusOf(reply), 503);
    item->setProperty("player", QVariant::fromValue(player));
    // Without a main window the playback methods answer WINDOW_NOT_READY, whereas input.mouse says
    // WINDOW_NOT_FOUND. It comes last because the cases above need the window.
    GlobalData::instance()->setMainWindow(nullptr);
    EXPECT_EQ(codeOf(call("playback.play", {})), "WINDOW_NOT_READY");
}

// A live tile sought into its recording, then played, paused, stepped and
// sped up through the endpoint; the answers read the player afresh.
TEST_F(PlaybackTest, EnginePlayback)
{
    const QList<QAutomationBridge::GridTile> tiles = loadOutside();
    ASSERT_EQ(tiles.size(), 2);
    const QString guid = tiles.at(1).guid;
    ZoltPlayer* player = playerOf(guid);
    ASSERT_NE(player, nullptr);
    // Leaves the main tab on purpose, so that the check after the first command can see it being
    // brought back.
    frame->setProperty("activeTab", "search");

    // The mode is accepted with spaces and in capitals, and live turns the start request into the
    // playback.live operation.
    QJsonObject answer = result("playback.start", {{"guid", guid}, {"mode", " LIVE "}});
    EXPECT_EQ(answer.value("operation").toString(), "playback.live");
    EXPECT_EQ(activeTab(), "main");
    EXPECT_EQ(grid->activeVideoItemID(), guid);
    QQuickItem* item = grid->getVideoItem(guid);
    EXPECT_EQ(answer.value("target").toObject(),
              (QJsonObject{{"guid", item->property("guid").toString()},
                           {"channelId", tiles.at(1).channelId},
                           {"itemType", item->property("itemType").toString()}}));
    EXPECT_EQ(answer.value("state").toObject().value("streamMode").toString(), "live");
    EXPECT_FALSE(answer.value("state").toObject().value("sync").toBool());
    // A missing mode, one that is not a string and any name tried here other than live all mean
    // play. No selector is given, so these go to the tile made active above.
    for (const QJsonObject& params : {QJsonObject{}, QJsonObject{{"mode", true}}, QJsonObject{{"mode", "playback"}}})
        EXPECT_EQ(result("playback.start", params).value("operation").toString(), "playback.play");

    // Two minutes back, which the simulator's recordings should cover and which is far enough from
    // now to tell it from live.
    const qint64 at = QDateTime::currentMSecsSinceEpoch() - 120000;
    // The timestamp may come as text, and a null frame does not count as a second seek mode.
    answer = result("playback.seek", {{"timestampMs", QString::number(at)}, {"frame", QJsonValue()}});
    EXPECT_EQ(answer.value("operation").toString(), "playback.seek");
    EXPECT_EQ(answer.value("state").toObject().value("streamMode").toString(), "playback");
    // The steps below need a player that is really playing its recording, not just one whose mode
    // has changed.
    ASSERT_TRUE(playsRecording(player, at)) << "connect state " << player->connectState();

    // A caller's own action never counts.
    answer = result("playback.stop", {{"action", "play"}});
    // The method name decides the operation: stop pauses, although the parameters say play.
    EXPECT_EQ(answer.value("operation").toString(), "playback.pause");
    EXPECT_TRUE(waitFor([&] { return player->playState() == ZoltPlayer::Paused; }, kWaitMs));
    // Stepping needs playback mode, which the seek above provided. The direction is read without
    // regard to letter case or spaces.
    answer = result("playback.seek", {{"frame", "Next"}});
    EXPECT_EQ(answer.value("operation").toString(), "playback.next-frame");
    answer = result("playback.seek", {{"frame", " PREV"}});
    EXPECT_EQ(answer.value("operation").toString(), "playback.prev-frame");

    // Installed just before the speed commands, so the messages of the earlier steps are not in
    // its list.
    MessageTap tap;
    answer = result("playback.speed", {{"value", "1.26"}, {"channelId", tiles.at(1).channelId.toLower()}});
    EXPECT_EQ(answer.value("operation").toString(), "playback.speed");
    // Compares with whole lines, so the wording, the spacing and both numbers must match exactly.
    EXPECT_TRUE(tap.take().contains("[automation][playback] speed snapped to the 0.1 grid requestId: \"1\" "
                                    "requested: 1.26 applied: 1.3"));
    // The player may take up the speed after the reply, hence the wait, and 1.3 has no exact
    // binary form, hence the tolerance.
    EXPECT_TRUE(waitFor([&] { return std::abs(player->speed() - 1.3) < 1e-6; }, kWaitMs)) << player->speed();
    answer = result("playback.speed", {{"value", 2}});
    // 2 already lies on the grid, so nothing may be logged about snapping. The take() above
    // emptied the list, which keeps the line for 1.26 out of this search.
    EXPECT_FALSE(tap.take().join('\n').contains("snapped"));
    const QJsonObject state = answer.value("state").toObject();
    EXPECT_EQ(state.value("playState").toInt(), int(player->playState()));
    // A loose lower bound, a minute before the point sought: it shows a real position in the
    // recording and leaves room for where the player stands.
    EXPECT_GT(state.value("timestampMs").toInteger(), at - 60000);

    // Again the action in the parameters is ignored, this time with seek, which would otherwise
    // ask for a timestamp.
    answer = result("playback.play", {{"action", "seek"}});
    EXPECT_EQ(answer.value("operation").toString(), "playback.play");
    EXPECT_TRUE(waitFor([&] { return player->playState() == ZoltPlayer::Playing; }, kWaitMs));
    answer = result("playback.live", {});
    EXPECT_EQ(answer.value("state").toObject().value("streamMode").toString(), "live");
}

// A synchronised tile's command goes to the whole group: the applied speed,
// the timestamp, 0 otherwise; one member that refuses fails the command.
TEST_F(PlaybackTest, SyncGroupFanOut)
{
    const QList<QAutomationBridge::GridTile> tiles = loadOutside();
    ASSERT_EQ(tiles.size(), 2);
    ZoltSyncController* group = grid->findChild<ZoltSyncController*>();
    ASSERT_NE(group, nullptr);
    ZoltPlayer* player = playerOf(tiles.at(0).guid);
    ASSERT_NE(player, nullptr);
    const qint64 at = QDateTime::currentMSecsSinceEpoch() - 120000;
    // Uses the player directly and not the endpoint, so the recording is already running before
    // the group comes into play.
    player->setStreamMode(ZoltPlayer::Playback);
    player->seek(at);
    ASSERT_TRUE(playsRecording(player, at));
    // Setting the flag is what brings the player into the controller's list, as the next check
    // confirms.
    player->setIsSync(true);
    ASSERT_TRUE(group->players().contains(player));
    // Joins after the seek and the start of playback, so its record begins with the first command
    // sent through the endpoint. The group holds its address while it lives on this stack, so it
    // must be unregistered before the test ends.
    RecordingPlayer member;
    group->registerPlayer(&member);

    MessageTap tap;
    // 0.54 is snapped to 0.5 before it is sent to the group, so both the log line and the member
    // show 0.5.
    QJsonObject answer = result("playback.speed", {{"guid", tiles.at(0).guid}, {"value", 0.54}});
    EXPECT_TRUE(answer.value("state").toObject().value("sync").toBool());
    EXPECT_EQ(answer.value("target").toObject().value("guid").toString(), tiles.at(0).guid);
    const QStringList lines = tap.take();
    EXPECT_TRUE(lines.contains("[automation][playback] sync fan-out requestId: \"1\" action: \"speed\" syncFunc: "
                               "\"setSpeed\" param: 0.5"))
        << lines.join('\n').toStdString();
    // The group's own steps (a play once a seek has buffered) come between.
    result("playback.seek", {{"timestampMs", at + 1000}});
    // Waits for the group to finish the seek, so that the pause below acts on a player that is
    // running.
    ASSERT_TRUE(playsRecording(player, at + 1000));
    result("playback.stop", {});
    // Also waits for buffering to end. Otherwise the group's play after a seek could still come
    // and undo the pause before the frame step.
    ASSERT_TRUE(waitFor([&] { return player->playState() == ZoltPlayer::Paused && !player->isBuffering(); }, kWaitMs));
    result("playback.seek", {{"frame", "next"}});
    // What the member must have been told, in order: the snapped speed, the exact timestamp of the
    // seek, then pause and next without a value.
    QStringList expected{"speed 0.5", QStringLiteral("seek %1").arg(at + 1000), "pause", "next"};
    // Works on a copy without the plays, whose number and place depend on buffering. The failure
    // message prints the full list.
    QStringList seen = member.calls;
    seen.removeAll("play");
    EXPECT_EQ(seen, expected) << member.calls.join(", ").toStdString();

    member.refuse = true;
    // Tries one command with a value and one without. The empty parameters select playback.play.
    for (const QJsonObject& params : {QJsonObject{{"value", 2}}, QJsonObject{}}) {
        const QJsonObject reply = call(params.isEmpty() ? "playback.play" : "playback.speed", params);
        EXPECT_EQ(codeOf(reply), "PLAYBACK_ACTION_FAILED");
        EXPECT_EQ(messageOf(reply), "Playback command execution failed");
        EXPECT_EQ(statusOf(reply), 500);
    }
    // live has no answer: it counts as done.
    EXPECT_TRUE(call("playback.live", {}).contains("result"));
    // Takes the member out while it still exists. The same play that failed above then succeeds,
    // which shows that its refusal was the cause.
    group->unregisterPlayer(&member);
    EXPECT_TRUE(call("playback.play", {}).contains("result"));
    player->setIsSync(false);
}

// Recorded intervals from the timeline the data service holds; a window it
// has not loaded asks the server and a later call finds what arrived.
TEST_F(PlaybackTest, TimeRange)
{
    const QString lobby = idOf("Lobby");
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    struct Case {
        QJsonObject params;
        const char* code;
        const char* message;
        int status;
    };
    // No view is loaded yet, so the first case has no active tile. The third has no times at all
    // and is still refused for its two selectors, so that check comes first. The text "1.5" is not
    // a whole number of milliseconds, equal times make no window, and an unknown camera is
    // reported once the times are valid.
    const Case cases[] = {
        {{{"startTime", 1}, {"endTime", 2}}, "ACTIVE_TARGET_NOT_FOUND", "No active tile is available", 404},
        {{{"guid", "x"}, {"startTime", 1}, {"endTime", 2}}, "TILE_NOT_FOUND", "No tile found with the specified guid", 404},
        {{{"guid", "x"}, {"channelId", lobby}}, "INVALID_ARGUMENT", "Provide only one target selector: guid or channelId",
         400},
        {{{"channelId", lobby}, {"startTime", 1}}, "INVALID_ARGUMENT",
         "startTime and endTime are required, in Unix milliseconds", 400},
        {{{"channelId", lobby}, {"startTime", 0}, {"endTime", 2}}, "INVALID_ARGUMENT",
         "startTime and endTime must be positive Unix timestamps in milliseconds", 400},
        {{{"channelId", lobby}, {"startTime", "1.5"}, {"endTime", 2}}, "INVALID_ARGUMENT",
         "startTime and endTime must be positive Unix timestamps in milliseconds", 400},
        {{{"channelId", lobby}, {"startTime", 5}, {"endTime", 5}}, "INVALID_ARGUMENT",
         "endTime must be later than startTime", 400},
        {{{"channelId", QString(32, 'a')}, {"startTime", 1}, {"endTime", 2}}, "CHANNEL_NOT_FOUND",
         "No camera found with the specified channelID", 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QJsonDocument(c.params).toJson(QJsonDocument::Compact).toStdString());
        const QJsonObject reply = call("playback.timeRange", c.params);
        EXPECT_EQ(codeOf(reply), c.code);
        EXPECT_EQ(messageOf(reply), c.message);
        EXPECT_EQ(statusOf(reply), c.status);
    }

    // A camera no tile shows, over a window nothing was fetched for.
    QArdunChannel* channel = ds()->getChannel(lobby);
    ASSERT_NE(channel, nullptr);
    // Drops what the channel already holds, so the first request below must find nothing.
    channel->clearTimeline(true);
    // A window of two hours, from three hours ago to one hour ago.
    const qint64 from = now - 3 * 3600000;
    const qint64 to = now - 3600000;
    QJsonObject answer = result("playback.timeRange", {{"channelId", lobby}, {"startTime", from}, {"endTime", to}});
    EXPECT_EQ(answer.value("target").toObject(), (QJsonObject{{"guid", ""}, {"channelId", lobby}}));
    EXPECT_EQ(answer.value("window").toObject(), (QJsonObject{{"startTime", from}, {"endTime", to}}));
    // No intervals and no range, but pending is true: the answer is not final and the caller
    // should ask again.
    EXPECT_TRUE(answer.value("intervals").toArray().isEmpty());
    EXPECT_TRUE(answer.value("range").isNull());
    EXPECT_TRUE(answer.value("pending").toBool());
    // Asking about a camera must not put it in the grid.
    EXPECT_EQ(grid->getItemCount(), 0);
    // The server's answer fills the channel; the next call finds it.
    ASSERT_TRUE(waitFor([&] {
        // The merged list is rebuilt on each poll, so that segments which have arrived since the
        // last one are seen.
        channel->rebuildMergedTimeline();
        return !channel->mergedSegments().empty();
    }, kWaitMs));
    answer = result("playback.timeRange", {{"channelId", lobby}, {"startTime", from}, {"endTime", to}});
    const QJsonArray intervals = answer.value("intervals").toArray();
    ASSERT_FALSE(intervals.isEmpty());
    // The same window as before now has an answer, so nothing is left to wait for.
    EXPECT_FALSE(answer.value("pending").toBool());
    EXPECT_EQ(answer.value("intervalCount").toInt(), intervals.size());
    // Each interval is typed by its own recording's kind. The window is
    // set from the clock, so which kind comes first depends on when the
    // test runs (a CI run found an event recording first).
    const QJsonObject firstInterval = intervals.first().toObject();
    const QRecordingInfo* firstSegment = nullptr;
    for (const auto& entry : channel->mergedSegments()) {
        // Segments hold seconds and the reply holds milliseconds: a start of 1000 appears as
        // 1000000.
        if (entry.second->start * 1000 == firstInterval.value("startTime").toInteger())
            firstSegment = entry.second;
    }
    ASSERT_NE(firstSegment, nullptr);
    // The comparison below knows two kinds and would take any other as alarm, so another kind
    // stops the test here.
    ASSERT_TRUE(firstSegment->kind == 0 || firstSegment->kind == 1) << firstSegment->kind;
    EXPECT_EQ(firstInterval.value("type").toString(), firstSegment->kind == 0 ? "normal" : "alarm");
    EXPECT_EQ(firstInterval.value("isSpare").toBool(), firstSegment->spare);
    // The range begins with the first interval found, not with the start of the window asked for.
    EXPECT_EQ(answer.value("range").toObject().value("startTime"), firstInterval.value("startTime"));
    qint64 previous = 0;
    for (const QJsonValue& v : intervals) {
        // Starts may be equal but must not go back.
        EXPECT_GE(v.toObject().value("startTime").toInteger(), previous);
        previous = v.toObject().value("startTime").toInteger();
    }
    // A window that starts where a segment ends still holds it, unclipped.
    const QRecordingInfo* segment = channel->mergedSegments().begin()->second;
    // With a segment from 100 to 160 seconds the window is 160000 to 160001. The end counts as
    // inside, and the reply gives the true start, 100000, although that lies before the window.
    answer = result("playback.timeRange",
                    {{"channelId", lobby}, {"startTime", segment->end * 1000}, {"endTime", segment->end * 1000 + 1}});
    EXPECT_EQ(answer.value("intervals").toArray().first().toObject().value("startTime").toInteger(),
              segment->start * 1000);

    // Inside the data service's loaded window, nothing found is final.
    const qint64 start = ds()->lastQueryStartMSec();
    const qint64 end = ds()->lastQueryEndMSec();
    // An end of 0 means the data service has loaded no window, and coverage is then null.
    if (end > 0) {
        // Asks for one millisecond at the start of the loaded window. The coverage in the reply is
        // the whole loaded window, not the part asked for.
        answer = result("playback.timeRange", {{"channelId", lobby}, {"startTime", start}, {"endTime", start + 1}});
        EXPECT_EQ(answer.value("coverage").toObject(), (QJsonObject{{"startTime", start}, {"endTime", end}}));
        if (answer.value("intervals").toArray().isEmpty()) {
            EXPECT_FALSE(answer.value("pending").toBool());
        }
    } else {
        EXPECT_TRUE(answer.value("coverage").isNull());
    }

    // By tile: the guid in any letter case; the tab and the active tile stay.
    const QList<QAutomationBridge::GridTile> tiles = loadOutside();
    // Unlike playback.start, which goes back to the main tab, this method reads and must leave the
    // tab alone.
    frame->setProperty("activeTab", "search");
    const QString active = grid->activeVideoItemID();
    // Takes the tile that is not active, since asking about the active one could not show an
    // unwanted change.
    const QString other = tiles.at(0).guid == active ? tiles.at(1).guid : tiles.at(0).guid;
    answer = result("playback.timeRange", {{"guid", other.toLower()}, {"startTime", from}, {"endTime", to}});
    // The reply gives the GUID as the grid spells it, not as the caller wrote it.
    EXPECT_EQ(answer.value("target").toObject().value("guid").toString(), other);
    EXPECT_EQ(activeTab(), "search");
    EXPECT_EQ(grid->activeVideoItemID(), active);
}

// Differs from the input test's program in the name it gives the shared runner, whose result is
// the exit status.
int main(int argc, char** argv)
{
    orvtest::LiveGridProgram run;
    run.name = "automation_playback_test";
    return livegridtest::runTests(argc, argv, run);
}
