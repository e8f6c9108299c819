// The PTZ methods through the real endpoint on 127.0.0.1 against the
// simulator's PTZ camera (automation_ptz.json: Parking with a 32-digit id,
// presets "Home", "", "Gate", "gate", pan, tilt, zoom, focus, presets and
// home, no autofocus); what reached the camera is read from the simulator's
// request log, its faults refuse or stall the commands.
#undef QT_WIDGETS_LIB

#include "automation_display_testsupport.h"

#include "automation/qautomationbridge.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunchannelinfo.h"
#include "SimulatorFixture.h"

#include <QJsonArray>

#include <cstdlib>

namespace {

using orvtest::ds;
using orvtest::idOf;
using orvtest::waitFor;

// Lower-case on purpose for the lookup check in Refusals. The same string is the key under which
// the simulator files this camera's events, preset names and cruise state.
const char kParking[] = "5a1c0b3e9d2f4c6a8e7b10d4c2f90002";

// Each test drives the one Parking camera and judges it by the simulator's event log. That log
// keeps growing within a test, so tests note its size first and look only at what comes after.
class PtzTest : public displaytest::DisplayTest {
protected:
    // Leaves the simulator without fault rules and the Parking channel idle, so a test's first
    // move is not refused with PTZ_BUSY because of an earlier one.
    void SetUp() override
    {
        DisplayTest::SetUp();
        // Rules are held by the simulator, not by the fixture. They are dropped before the idle
        // wait below so that a leftover one does not meet a stop still on its way.
        livegridtest::g_sim->control("DELETE", "/faults");
        // Every channel idle: a stop on each one left held by a test before.
        ASSERT_TRUE(waitFor([] { return !ds()->automationServer()->bridge()->isPtzChannelBusy(kParking); }, 10000));
    }
    void TearDown() override
    {
        // A test that leaves early through a failed ASSERT may not have used up its rule, so it is
        // removed here, while the fixture is still up.
        livegridtest::g_sim->control("DELETE", "/faults");
        DisplayTest::TearDown();
    }
    // Adds one rule to the simulator. The tests narrow it by method and by the direction in the
    // query, and give a count of 1 so that it meets a single command.
    static void fault(const QJsonObject& rule)
    {
        livegridtest::g_sim->control("POST", "/faults", QJsonDocument(rule).toJson(QJsonDocument::Compact).toStdString());
    }
    // The camera's motion events so far, as the simulator logged them.
    static QJsonArray events()
    {
        // Fetched anew on every call, so a waitFor around events() sees new entries. Missing keys
        // or an unreadable answer come out as an empty array, which reads as no events yet.
        const QJsonObject ops =
            QJsonDocument::fromJson(QByteArray::fromStdString(livegridtest::g_sim->control("GET", "/agent-ops"))).object();
        return ops.value("motion").toObject().value(kParking).toObject().value("events").toArray();
    }
    // Turns the events from index `from` onwards into short phrases that can be compared as a
    // list: the action, then the direction and the preset number if the event has them. A start
    // with direction up gives "start up", a goto with preset 2 gives "goto 2". A `from` equal to
    // the list's size gives an empty list.
    static QStringList eventWords(const QJsonArray& list, qsizetype from = 0)
    {
        QStringList out;
        for (qsizetype i = from; i < list.size(); ++i) {
            const QJsonObject e = list.at(i).toObject();
            // The parentheses around each conditional matter: + binds tighter than ?:, so without
            // them the joined text would become part of the condition.
            out << e.value("action").toString() + (e.contains("direction") ? " " + e.value("direction").toString() : "") +
                       (e.contains("preset") ? " " + QString::number(e.value("preset").toInt()) : "");
        }
        return out;
    }
    // For calls that must succeed. A refusal is recorded as a failure with the whole reply
    // printed, but the test goes on with an empty object, because a fatal ASSERT cannot be used in
    // a function that returns a value.
    QJsonObject result(const QString& method, const QJsonObject& params)
    {
        const QJsonObject reply = call(method, params);
        EXPECT_TRUE(reply.contains("result")) << method.toStdString() << " " << QJsonDocument(reply).toJson().constData();
        return reply.value("result").toObject();
    }
    // The bridge object behind the endpoint, in this same process. Tests use it to read the busy
    // state directly, without sending a request that might change it.
    QAutomationBridge* bridge() const { return server->bridge(); }
};

} // namespace

// The registry's readings and the operations' checks, in their order.
TEST_F(PtzTest, Refusals)
{
    // Lobby is a known channel without PTZ, so its row gets past the id checks and fails on the
    // capability.
    const QString lobby = idOf("Lobby");
    struct Case {
        const char* method;
        QJsonObject params;
        const char* code;
        const char* message;
        int status;
    };
    // Some rows pin how input is read. " Position " is recognized despite blanks and case, yet "
    // up" is not trimmed and its blank shows in the message. A numeric channelId is passed over
    // for cameraId, so the answer is a failed lookup and not a bad form. "SET" is a known action
    // in any case and gets 501, while "remove" gets 400. The text " 9 " counts as the number 9.
    const Case cases[] = {
        {"ptz.move", {{"channelId", kParking}, {"direction", " Position "}}, "INVALID_ARGUMENT",
         "ptz.move only pans/tilts in a direction. To centre on a point call ptz.position with x/y frame coordinates",
         400},
        {"ptz.move", {{"channelId", kParking}, {"direction", " up"}}, "INVALID_ACTION", "Unrecognized PTZ action:  up", 400},
        {"ptz.move", {{"channelId", kParking}, {"direction", "up"}, {"speed", 6}}, "INVALID_SPEED",
         "Speed must be between 1 and 5", 400},
        {"ptz.move", {{"channelId", kParking}, {"direction", "up"}, {"speed", 0}}, "INVALID_SPEED",
         "Speed must be between 1 and 5", 400},
        {"ptz.move", {{"channelId", "xyz"}, {"direction", "up"}}, "INVALID_CHANNEL_ID",
         "channelId must be a 32-character hexadecimal string", 400},
        {"ptz.move", {{"channelId", 5}, {"cameraId", QString(32, 'a')}, {"direction", "up"}}, "CHANNEL_NOT_FOUND",
         "No camera found with the specified channelId", 404},
        {"ptz.stop", {{"channelId", lobby}}, "PTZ_NOT_SUPPORTED", "The specified camera does not support PTZ", 400},
        {"ptz.move", {{"channelId", kParking}, {"direction", "autofocus"}}, "PTZ_NOT_SUPPORTED",
         "The specified PTZ action is not supported by this camera", 400},
        {"ptz.preset", {{"channelId", kParking}, {"action", "goto"}}, "INVALID_ARGUMENT",
         "Specify the preset to act on: index (its 1-based number) or presetName. Read the target camera's presets "
         "array from cameras.list to see what exists.",
         400},
        {"ptz.preset", {{"channelId", kParking}, {"action", "goto"}, {"presetId", "Gate"}}, "INVALID_ARGUMENT",
         "presetId must be the preset's 1-based number. To target a preset by its name, use presetName instead.", 400},
        {"ptz.preset", {{"channelId", kParking}, {"action", "goto"}, {"index", true}}, "INVALID_ARGUMENT",
         "index must be the preset's 1-based number. To target a preset by its name, use presetName instead.", 400},
        {"ptz.preset", {{"channelId", kParking}, {"action", "set"}, {"index", 0}}, "INVALID_INDEX",
         "Preset index must be >= 1", 400},
        {"ptz.preset", {{"channelId", kParking}, {"action", "remove"}, {"index", 1}}, "INVALID_ACTION",
         "Preset action must be 'goto', 'set', or 'del'", 400},
        {"ptz.preset", {{"channelId", kParking}, {"action", "SET"}, {"index", 1}}, "PRESET_ACTION_NOT_SUPPORTED",
         "Preset 'set' is not yet supported; only 'goto' is available", 501},
        {"ptz.preset", {{"channelId", kParking}, {"action", "goto"}, {"index", 2}}, "PRESET_NOT_FOUND",
         "Preset 2 is not configured on this camera. Read its presets array from cameras.list for the indices it does "
         "have.",
         404},
        {"ptz.preset", {{"channelId", kParking}, {"action", "goto"}, {"index", " 9 "}}, "PRESET_NOT_FOUND",
         "Preset 9 is not configured on this camera. Read its presets array from cameras.list for the indices it does "
         "have.",
         404},
        {"ptz.preset", {{"channelId", kParking}, {"action", "goto"}, {"presetName", "Dock"}}, "PRESET_NOT_FOUND",
         "This camera has no preset named 'Dock'. Read its presets array from cameras.list for the names and indices it "
         "does have.",
         404},
        {"ptz.position", {{"channelId", kParking}, {"x", 1}}, "INVALID_ARGUMENT",
         "x and y are required and must be numbers (frame coordinates 0-640 / 0-480)", 400},
        {"ptz.position", {{"channelId", kParking}, {"x", "1"}, {"y", 1}}, "INVALID_ARGUMENT",
         "x and y are required and must be numbers (frame coordinates 0-640 / 0-480)", 400},
        {"ptz.position", {{"channelId", kParking}, {"x", 641}, {"y", 0}}, "INVALID_POSITION",
         "x must be 0-640 and y must be 0-480 (fixed video-frame coordinates, not angles)", 400},
        {"ptz.position", {{"channelId", kParking}, {"x", -1}, {"y", 0}}, "INVALID_POSITION",
         "x must be 0-640 and y must be 0-480 (fixed video-frame coordinates, not angles)", 400},
        {"ptz.patrol", {{"channelId", kParking}, {"action", "pause"}}, "INVALID_ACTION",
         "Cruise action must be 'start' or 'stop'", 400},
        {"ptz.patrol", {{"channelId", kParking}, {"action", "start"}, {"index", 0}}, "INVALID_INDEX",
         "Cruise index must be >= 1", 400},
    };
    // Taken before the first row, so the single comparison after the loop covers every refusal:
    // one command slipping through would raise the count.
    const qsizetype before = events().size();
    for (const Case& c : cases) {
        // Names the method and parameters in a failure's output, since the rows share the same
        // three checks.
        SCOPED_TRACE(std::string(c.method) + " " + QJsonDocument(c.params).toJson(QJsonDocument::Compact).toStdString());
        const QJsonObject reply = call(c.method, c.params);
        EXPECT_EQ(codeOf(reply), c.code);
        EXPECT_EQ(messageOf(reply), c.message);
        EXPECT_EQ(statusOf(reply), c.status);
    }
    EXPECT_EQ(events().size(), before); // nothing reached the camera
    EXPECT_FALSE(bridge()->isPtzChannelBusy(kParking));
    // From here on the bridge's static helpers are called directly, without the endpoint.
    QAutomationServer::ErrorPayload error;
    // Starts at -1 so that the 4 expected below can only have been written by the call.
    int code = -1;
    EXPECT_TRUE(QAutomationBridge::parsePtzAction("UpLeft", &code));
    EXPECT_EQ(code, 4);
    // Mixed case is accepted, as "UpLeft" shows, but a separator between the words is not.
    EXPECT_FALSE(QAutomationBridge::parsePtzAction("up_left", &code));
    // A 32-digit id in lower case passes the form check; the lookup is exact.
    EXPECT_EQ(QAutomationBridge::requirePtzChannel(QString(kParking).toUpper(), &error), nullptr);
    // The null channel comes with its reason: the upper-case id is reported as unknown, not as
    // INVALID_CHANNEL_ID.
    EXPECT_EQ(error.code, "CHANNEL_NOT_FOUND");
}

// A bounded move holds the channel until its timer sends the stop; a second
// move meanwhile is refused; zoom and focus words; discrete home while held.
TEST_F(PtzTest, BoundedMovesAndTheirStops)
{
    // Put on another tab first, so that finding "main" after the move shows that the move itself
    // switched it.
    frame->setProperty("activeTab", "search");
    qsizetype mark = events().size();
    // The asked 5000 ms is cut to 500, and the answer reports the value in force. The action is
    // echoed as the caller wrote it, in capitals.
    QJsonObject answer = result("ptz.move", {{"cameraId", kParking}, {"direction", "UP"}, {"holdMs", 5000}});
    EXPECT_EQ(answer, (QJsonObject{{"accepted", true}, {"requestIdEcho", "1"}, {"channelId", kParking},
                                   {"action", "UP"}, {"mode", "bounded"}, {"holdMs", 500}}));
    EXPECT_EQ(activeTab(), "main");
    // Held: a second move waits its turn; home is a discrete command and passes.
    const QJsonObject busy = call("ptz.move", {{"channelId", kParking}, {"direction", "left"}});
    EXPECT_EQ(codeOf(busy), "PTZ_BUSY");
    EXPECT_EQ(statusOf(busy), 409);
    EXPECT_EQ(result("ptz.move", {{"channelId", kParking}, {"direction", "home"}}).value("mode").toString(), "discrete");
    // The discrete home has not released the hold: the channel still belongs to the first move.
    EXPECT_TRUE(bridge()->isPtzChannelBusy(kParking));
    // The timer's stop names the move's direction; the channel is free again.
    ASSERT_TRUE(waitFor([&] { return eventWords(events(), mark).contains("stop up"); }, 10000))
        << eventWords(events(), mark).join(", ").toStdString();
    // A stop in the camera's log does not by itself show that the bridge has let go of the
    // channel, so that is awaited separately.
    ASSERT_TRUE(waitFor([&] { return !bridge()->isPtzChannelBusy(kParking); }, 10000));
    // The exact list also shows that the refused "left" never reached the camera, and that home
    // travelled between the start and its stop.
    EXPECT_EQ(eventWords(events(), mark), (QStringList{"start up", "home", "stop up"}));

    struct Word {
        const char* method;
        QJsonValue value;
        const char* action;
        const char* direction; // as the camera is told
    };
    // Text and number differ for the same digits: the string "-1" zooms out, the number -1 zooms
    // in. Words are taken in any case, and " Far" shows that a leading blank is dropped here,
    // unlike in a move's direction.
    for (const Word& w : {Word{"ptz.zoom", "out", "zoomout", "zoom_out"}, Word{"ptz.zoom", "ZoomOut", "zoomout", "zoom_out"},
                          Word{"ptz.zoom", "-1", "zoomout", "zoom_out"}, Word{"ptz.zoom", -1, "zoomin", "zoom_in"},
                          Word{"ptz.zoom", "in", "zoomin", "zoom_in"}, Word{"ptz.focus", " Far", "focusfar", "focus_far"},
                          Word{"ptz.focus", "near", "focusnear", "focus_near"}}) {
        SCOPED_TRACE(std::string(w.method) + " " + w.value.toVariant().toString().toStdString());
        // A new mark for each word, so that first() below is this round's start and not an earlier
        // one.
        mark = events().size();
        answer = result(w.method, {{"channelId", kParking}, {"value", w.value}, {"holdMs", 50}});
        EXPECT_EQ(answer.value("action").toString(), w.action);
        // The asked 50 ms is raised to 100; together with the 5000 cut to 500 above, this gives
        // the bounds of a hold.
        EXPECT_EQ(answer.value("holdMs").toInt(), 100);
        const QString start = QStringLiteral("start ") + w.direction;
        ASSERT_TRUE(waitFor([&] { return eventWords(events(), mark).contains("stop " + QString(w.direction)); }, 10000));
        // Without this wait the next word could find the channel still held and be refused as
        // busy.
        ASSERT_TRUE(waitFor([&] { return !bridge()->isPtzChannelBusy(kParking); }, 10000));
        EXPECT_EQ(eventWords(events(), mark).first(), start);
    }
}

// ptz.stop: the last move's direction, code 0 on an idle channel; a refused
// start frees the channel; a stop whose wait lapses is a failure.
TEST_F(PtzTest, StopsAndCameraRefusals)
{
    // A continuous move held by the operation itself (the methods always
    // bound it), ended by ptz.stop.
    QJsonObject answer;
    // The last argument, a hold of 0, is what makes the move continuous: no timer ends it, and the
    // answer carries no holdMs.
    const QAutomationBridge::OperationResult held = bridge()->ptzMove("c", kParking, "right", 3, 0);
    ASSERT_TRUE(held.pending);
    // The result arrives later through this callback, so the test waits until `answer` is no
    // longer empty.
    held.pending->onResolved([&](const QJsonObject& returned) { answer = returned; });
    ASSERT_TRUE(waitFor([&] { return !answer.isEmpty(); }, 10000));
    EXPECT_EQ(answer.value("mode").toString(), "continuous");
    EXPECT_FALSE(answer.contains("holdMs"));
    // The answer reports the start only. The channel stays held until something stops it.
    EXPECT_TRUE(bridge()->isPtzChannelBusy(kParking));
    // Set after the start has been answered, leaving only the stop to be compared.
    qsizetype mark = events().size();
    // The caller gives no direction. The camera is still told "stop right", because the bridge
    // remembers what the held move was.
    answer = result("ptz.stop", {{"channelId", kParking}});
    EXPECT_EQ(answer, (QJsonObject{{"accepted", true}, {"requestIdEcho", "1"}, {"channelId", kParking}, {"action", "stop"}}));
    // Checked without waiting: by the time ptz.stop is answered the channel has to be free.
    EXPECT_FALSE(bridge()->isPtzChannelBusy(kParking));
    EXPECT_EQ(eventWords(events(), mark), QStringList{"stop right"});
    // Idle: the stop names code 0, "up".
    mark = events().size();
    // Stopping an idle channel is no error, and the command is still sent to the camera.
    EXPECT_TRUE(call("ptz.stop", {{"channelId", kParking}}).contains("result"));
    EXPECT_EQ(eventWords(events(), mark), QStringList{"stop up"});

    // The camera refuses the start: the channel is free at once.
    fault({{"kind", "server_error"}, {"method", "PUT"}, {"query", QJsonObject{{"direction", "down"}}}, {"count", 1}});
    QJsonObject reply = call("ptz.move", {{"channelId", kParking}, {"direction", "down"}});
    EXPECT_EQ(codeOf(reply), "PTZ_COMMAND_FAILED");
    EXPECT_EQ(messageOf(reply), "Failed to start PTZ movement on camera");
    EXPECT_FALSE(bridge()->isPtzChannelBusy(kParking));

    // A stop the camera does not answer within the data service's wait: the
    // camera may still move, so the answer is a failure; the channel is free.
    ASSERT_TRUE(result("ptz.move", {{"channelId", kParking}, {"direction", "left"}, {"holdMs", 500}}).value("accepted").toBool());
    // Installed only after the move was accepted. Start and stop both carry "left", and with a
    // count of 1 an earlier rule would have been spent on the start.
    fault({{"kind", "slow"}, {"delay", 8}, {"method", "PUT"}, {"query", QJsonObject{{"direction", "left"}}}, {"count", 1}});
    // Replies are appended as they arrive, so at(before) and at(before + 1) are the first and
    // second answers to the two requests below.
    const qsizetype before = peer.replies().size();
    // Sent without waiting for the reply, unlike call(), so that the health request goes out while
    // the stop is still open.
    peer.send("ptz.stop", {{"channelId", kParking}}, "stalled");
    // Other requests are answered while the stop waits.
    peer.send("health", {}, "h");
    ASSERT_TRUE(waitFor([&] { return peer.replies().size() > before; }, 5000));
    // Health was sent second but is answered first, which shows that the waiting stop does not
    // block the endpoint.
    EXPECT_EQ(peer.replyObjects().at(before).value("id").toString(), "h");
    ASSERT_TRUE(waitFor([&] { return peer.replies().size() == before + 2; }, 20000));
    reply = peer.replyObjects().at(before + 1);
    EXPECT_EQ(reply.value("id").toString(), "stalled");
    EXPECT_EQ(codeOf(reply), "PTZ_COMMAND_FAILED");
    EXPECT_EQ(messageOf(reply), "Failed to stop PTZ movement on camera");
    EXPECT_FALSE(bridge()->isPtzChannelBusy(kParking));
}

// Presets by number and by name, positions and the patrol switch, as the
// camera received them.
TEST_F(PtzTest, PresetsPositionsAndPatrol)
{
    // The keys are the camera's own 0-based numbers: "2" here is the preset that the answers below
    // call index 3.
    livegridtest::g_sim->control("POST", "/agent-ops",
                                 QStringLiteral(R"({"presets": {"%1": {"0": "Home", "1": "Home", "2": "Gate", "3": "Gate"}}})")
                                     .arg(kParking)
                                     .toStdString());
    qsizetype mark = events().size();
    // The name is matched without regard to case or surrounding blanks, so " GATE " fits both
    // presets 3 and 4.
    QJsonObject answer = result("ptz.preset", {{"channelId", kParking}, {"action", "GOTO"}, {"presetName", " GATE "}});
    EXPECT_EQ(answer.value("index").toInt(), 3);
    EXPECT_EQ(answer.value("name").toString(), "Gate"); // the first of the two equal but for case
    EXPECT_EQ(answer.value("action").toString(), "goto");
    // A null index counts as absent and leaves presetId to decide. Its 0.5 becomes 1, not 0, which
    // would have been refused as below the lowest index.
    answer = result("ptz.preset", {{"channelId", kParking}, {"action", "goto"}, {"presetId", 0.5}, {"index", QJsonValue()}});
    EXPECT_EQ(answer.value("index").toInt(), 1);
    EXPECT_EQ(answer.value("name").toString(), "Home");
    // The camera's preset numbers are 0-based; the two gotos travel apart,
    // in either order.
    EXPECT_TRUE(waitFor([&] { return eventWords(events(), mark).size() == 2; }, 10000));
    QStringList gotos = eventWords(events(), mark);
    // Sorted because the arrival order is open. Index 3 reaches the camera as "goto 2" and index 1
    // as "goto 0".
    gotos.sort();
    EXPECT_EQ(gotos, (QStringList{"goto 0", "goto 2"}));

    mark = events().size();
    // The first point is the far corner, still inside the range, where 641 is refused. The second
    // uses the other parameter names, row and tiltPos, and its 0.4 becomes 0.
    for (const QJsonObject& point : {QJsonObject{{"x", 640}, {"y", 480}}, QJsonObject{{"row", 0.4}, {"tiltPos", 0}}}) {
        QJsonObject params = point;
        params.insert("channelId", kParking);
        params.insert("actionType", 2);
        answer = result("ptz.position", params);
        EXPECT_EQ(answer.value("frameWidth").toInt(), 640);
        EXPECT_EQ(answer.value("frameHeight").toInt(), 480);
    }
    // `answer` still holds the reply to the last point of the loop, the one given as 0.4.
    EXPECT_EQ(answer.value("x").toInt(), 0);
    EXPECT_TRUE(waitFor([&] { return eventWords(events(), mark).size() == 2; }, 10000));
    QList<int> xs;
    for (qsizetype i = mark; i < events().size(); ++i)
        xs.append(events().at(i).toObject().value("x").toInt());
    // The two positions may be logged in either order, so the x values are compared sorted.
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (QList<int>{0, 640}));

    // The action comes back in lower case, unlike a move's direction, which keeps the caller's
    // spelling.
    answer = result("ptz.patrol", {{"channelId", kParking}, {"action", "Start"}, {"index", 7}});
    EXPECT_EQ(answer, (QJsonObject{{"accepted", true}, {"requestIdEcho", "1"}, {"channelId", kParking},
                                   {"action", "start"}, {"index", 7}}));
    // Returns the raw JSON value and not a bool. A missing entry is then undefined and equals
    // neither true nor false, so the wait after the stop cannot pass just because the entry is
    // absent.
    auto cruising = [] {
        const QJsonObject ops =
            QJsonDocument::fromJson(QByteArray::fromStdString(livegridtest::g_sim->control("GET", "/agent-ops"))).object();
        return ops.value("cruising").toObject().value(kParking);
    };
    EXPECT_TRUE(waitFor([&] { return cruising() == QJsonValue(true); }, 10000));
    // No index is given here, and the answer falls back to 1 rather than repeating the 7 of the
    // start.
    EXPECT_EQ(result("ptz.patrol", {{"channelId", kParking}, {"action", "stop"}}).value("index").toInt(), 1);
    EXPECT_TRUE(waitFor([&] { return cruising() == QJsonValue(false); }, 10000));
}

int main(int argc, char** argv)
{
    orvtest::LiveGridProgram run;
    run.name = "automation_ptz_test";
    // The scenario is found through ORV_SOURCE_DIR, which has to be set to the root of the source
    // tree before the program starts.
    run.scenario = std::string(std::getenv("ORV_SOURCE_DIR")) + "/orv_app/client/automation_display/tests/automation_ptz.json";
    // The PTZ camera's capabilities arrive after sign-in.
    run.ready = [] {
        QArdunChannel* channel = ds()->getChannel(kParking);
        // The channel and its PTZ info can each still be missing, so both are tested before use.
        // Until support is reported, the camera could be refused as PTZ_NOT_SUPPORTED, as Lobby
        // is.
        return channel && channel->ptzInfo() && channel->ptzInfo()->ptzSupport();
    };
    return livegridtest::runTests(argc, argv, run);
}
