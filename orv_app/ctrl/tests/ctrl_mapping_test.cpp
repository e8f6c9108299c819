// From an accepted command line to the method, params and reply wait.
#include "ctrlio.h"
#include "ctrloptions.h"
#include "rpcrequest.h"

#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Runs command lines through the parser and the request builder and compares the resulting method,
// parameters and reply wait with a table. A row's text goes through build(), which splits it,
// parses it into a fresh CtrlOptions and hands that to buildRpcRequest(). The error stream is
// redirected only while parsing, so rows do not affect each other. Two smaller tests cover a line
// without a command and the helper that leaves out empty values.
struct Case
{
    const char* args;
    const char* method;
    const char* params; // compact JSON, keys in order
    // Rows that leave this out expect the ordinary wait of five seconds; most search rows state
    // 30000 instead.
    int timeoutMs = 5000;
};

RpcRequest build(const QString& line)
{
    // New options for each line, so nothing set by an earlier row can leak into this one.
    CtrlOptions o;
    QString err;
    QTextStream errStream(&err);
    // The stream and its string are locals, so reset() has to run before this function returns;
    // otherwise CtrlIo would keep a pointer to a dead object.
    CtrlIo::redirect(nullptr, &errStream, nullptr);
    // The program name is put in front because the parser takes a full argument list.
    // splitCommand() honours double quotes: "2F" arrives without them, and " blue " arrives as one
    // argument with its blanks still in place.
    const int rc = parseCtrlArguments(QStringList{QStringLiteral("orv_ctrl")} + QProcess::splitCommand(line), o);
    CtrlIo::reset();
    // A rejected line is reported but the request is still built, so the caller's comparisons fail
    // as well. A fatal ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(rc, 0) << line.toStdString();
    return buildRpcRequest(o);
}

TEST(CtrlMapping, MethodsParamsAndWaits)
{
    // Several rows pin rules that the option names do not suggest. Pausing calls playback.stop,
    // and going live calls playback.start with mode "live". Layout 7 is sent as "7_0". For
    // --ptz-goto-pos the row becomes x and the column y, so 320 and 240 give x 320, y 240. A
    // preset index is sent as both index and presetId, a cruise index only as index.
    // --screenshot-active drops the scope that --screenshot-window sends. A repeated --channel-id
    // builds an array in the order given for --screenshot-camera.
    const Case cases[] = {
        {"--self", "self", "{}"},
        {"--state", "state", "{}"},
        {"--log", "log", "{}"},
        {"--screenshot-window", "screenshot.window", "{}"},
        {"--screenshot-window --output-dir /tmp/s --snapshot-scope leftPanel", "screenshot.window",
         R"({"outputDir":"/tmp/s","scope":"leftPanel"})"},
        {"--screenshot-active --snapshot-scope leftPanel", "screenshot.active", "{}"},
        {"--screenshot-camera --channel-id 6 --channel-id 5", "screenshot.channel", R"({"channelId":["6","5"]})"},
        {"--list-windows", "windows.list", "{}"},
        {"--list-cameras", "cameras.list", "{}"},
        {"--list-views", "views.list", "{}"},
        {"--list-emaps", "emaps.list", "{}"},
        {"--activate-guid g1", "windows.activate.byName", R"({"name":"g1"})"},
        {"--activate-channel-id 3", "windows.activate.byId", R"({"id":"3"})"},
        {"--add-camera --row 2 --col 3 --camera-id c", "cameras.add", R"({"cameraId":"c","col":3,"row":2})"},
        {"--add-camera --window-index 4 --camera-name \"2F\"", "cameras.add", R"({"cameraName":"2F","windowIndex":4})"},
        {"--playback-play --guid g", "playback.start", R"({"guid":"g"})"},
        {"--playback-live --channel-id 2", "playback.start", R"({"channelId":"2","mode":"live"})"},
        {"--playback-pause", "playback.stop", "{}"},
        {"--playback-seek --timestamp-ms 1743296400000", "playback.seek", R"({"timestampMs":"1743296400000"})"},
        {"--playback-next-frame", "playback.seek", R"({"frame":"next"})"},
        {"--playback-prev-frame", "playback.seek", R"({"frame":"prev"})"},
        {"--playback-speed --speed 0.5", "playback.speed", R"({"value":0.5})"},
        {"--playback-time-range --start-time 1000 --end-time 2000", "playback.timeRange",
         R"({"endTime":"2000","startTime":"1000"})"},
        {"--load-layout 7", "load.layout", R"({"id":"7_0"})"},
        {"--load-drop-layout 22", "load.dropLayout", R"({"id":"22_0"})"},
        {"--load-view v --no-wait", "load.view", R"({"id":"v","wait":false})"},
        {"--load-camera c --wait", "load.camera", R"({"id":"c","wait":true})"},
        {"--load-view v --timeout-ms 20000", "load.view", R"({"id":"v","timeoutMs":20000})"},
        {"--load-emap e", "load.emap", R"({"id":"e"})"},
        {"--ptz-preset --channel-id 1 --ptz-action goto --ptz-index 2", "ptz.preset",
         R"({"action":"goto","channelId":"1","index":2,"presetId":2})"},
        {"--ptz-preset --channel-id 1 --ptz-action set --ptz-preset-name Door", "ptz.preset",
         R"({"action":"set","channelId":"1","presetName":"Door"})"},
        {"--ptz-move --channel-id 1 --ptz-action left", "ptz.move", R"({"channelId":"1","direction":"left"})"},
        {"--ptz-move --channel-id 1 --ptz-action up --ptz-speed 3 --ptz-hold-ms 0", "ptz.move",
         R"({"channelId":"1","direction":"up","holdMs":0,"speed":3})"},
        {"--ptz-stop --channel-id 1", "ptz.stop", R"({"channelId":"1"})"},
        {"--ptz-goto-pos --channel-id 1 --row 320 --col 240", "ptz.position", R"({"channelId":"1","x":320,"y":240})"},
        {"--ptz-goto-pos --channel-id 1 --row 320 --col 240 --ptz-action-type 0", "ptz.position",
         R"({"actionType":0,"channelId":"1","x":320,"y":240})"},
        {"--ptz-cruise --channel-id 1 --ptz-action start", "ptz.patrol", R"({"action":"start","channelId":"1"})"},
        {"--ptz-cruise --channel-id 1 --ptz-action stop --ptz-index 2", "ptz.patrol",
         R"({"action":"stop","channelId":"1","index":2})"},
        {"--profile-add --profile-name Lab --profile-type single", "profile.login",
         R"({"operation":"add","profileName":"Lab","profileType":"single"})"},
        {"--profile-update --profile-guid g --profile-is-favorite no", "profile.login",
         R"({"isFavorite":false,"operation":"update","profileGuid":"g"})"},
        {"--profile-delete --profile-guid g", "profile.login", R"({"operation":"delete","profileGuid":"g"})"},
        {"--profile-reconnect", "profile.login", R"({"reconnect":true})"},
        {"--profile-two-step-auth --two-step-mode answer --two-step-value \" blue \"", "profile.login",
         R"({"mode":"answer","verificationValue":"blue"})"},
        {"--profile-login --profile-guid g --profile-member-guid m --profile-target-ip 1.2.3.4", "profile.login",
         R"({"profileGuid":"g","profileMemberGuid":"m","targetIp":"1.2.3.4"})"},
        {"--profile-logout --profile-target-guid t", "profile.logout", R"({"targetProfileGuid":"t"})"},
        {"--profile-list", "profile.list", "{}"},
        {"--profile-current", "profile.current", "{}"},
        {"--export-create --channel-id 1 --start-time 10 --end-time 20 --export-path /tmp/o.mp4 --format avi",
         "export.start", R"({"channelID":"1","endTime":"20","exportPath":"/tmp/o.mp4","format":"avi","startTime":"10"})"},
        {"--export-create-server --dest d --file-prefix p", "export.start",
         R"({"dest":"d","filePrefix":"p","source":"server"})"},
        {"--export-list --timeout 0", "export.list", R"({"timeout":"0"})"},
        {"--export-cancel --task-id t1", "export.cancel", R"({"taskId":"t1"})"},
        {"--bookmark-add --channel-id 1 --timestamp 5 --name n --description d", "bookmark.add",
         R"({"channelID":"1","description":"d","name":"n","timestamp":"5"})"},
        {"--bookmark-remove --bookmark-id b --channel-id 1", "bookmark.remove", R"({"bookmarkID":"b","channelID":"1"})"},
        {"--bookmark-query --start-time 1 --end-time 2", "bookmark.list", R"({"endTime":"2","startTime":"1"})"},
        {"--search-metadata --category System --keyword k --limit 5 --offset 0", "search.event",
         R"({"category":"system","keyword":"k","limit":"5","offset":"0","searchType":"metadata"})", 30000},
        {"--search-face --search-type bookmark --person-id 7 --face-group-id 2 --is-stranger false", "search.face",
         R"({"faceGroupID":"2","isStranger":"false","personID":"7","searchType":"face"})", 30000},
        {"--search-face-profiles", "search.faceProfiles", R"({"searchType":"face-profiles"})", 30000},
        {"--search-face-by-photo --photo-path /p.jpg", "search.faceByPhoto",
         R"({"photoPath":"/p.jpg","searchType":"face-by-photo"})", 30000},
        {"--search-license-plate --timeout 5000", "search.licensePlate",
         R"({"searchType":"license-plate","timeout":"5000"})", 5000},
        {"--search-license-plate --plate-number AB1", "search.licensePlate",
         R"({"plateNumber":"AB1","searchType":"license-plate"})", 30000},
        {"--search-bookmark", "search.bookmark", R"({"searchType":"bookmark"})", 30000},
        {"--search-next-page --search-type face", "search.results", R"({"searchType":"face"})", 30000},
        {"--task-list --timeout 90000", "task.list", R"({"timeout":"90000"})", 90000},
        {"--task-status --task-id t", "task.status", R"({"taskId":"t"})"},
        {"--task-cancel --task-id t1", "task.stop", R"({"taskId":"t1"})"},
        {"--task-unfinished-count", "task.unfinishedCount", "{}"},
        {"--self --timeout 9000", "self", "{}"},
        {"--export-list --recording-type r --playback-type p --stream-type s --resolution 720p --audio true "
         "--watermark false --event-type e --person-name n",
         "export.list",
         R"({"audio":"true","eventType":"e","personName":"n","playbackType":"p","recordingType":"r","resolution":"720p","streamType":"s","watermark":"false"})"},
    };
    for (const Case& c : cases) {
        // Adds the command line to failures raised inside build() too, which could not otherwise
        // be told apart by row.
        SCOPED_TRACE(c.args);
        const RpcRequest r = build(QString::fromUtf8(c.args));
        // Turned into a std::string so that the contents are compared with the C string, not two
        // pointers.
        EXPECT_EQ(r.method.toStdString(), c.method);
        // QJsonObject keeps its keys sorted, so the text does not depend on the order of
        // insertion, and expected strings must list keys alphabetically. Comparing text also pins
        // the value types: --add-camera sends "col":3 as a number, while --activate-channel-id 3
        // sends "id":"3" as text.
        EXPECT_EQ(QJsonDocument(r.params).toJson(QJsonDocument::Compact).toStdString(), c.params);
        // --timeout changes the wait only for some commands: 90000 on --task-list gives a wait of
        // 90000 and is also sent as text, and 5000 on --search-license-plate lowers the usual
        // 30000. On --export-list a value of 0 is sent but the wait stays 5000, and on --self 9000
        // changes nothing. --timeout-ms on --load-view is a parameter for the server and leaves
        // the wait at 5000.
        EXPECT_EQ(r.callTimeoutMs, c.timeoutMs);
    }
}

TEST(CtrlMapping, NoCommandGivesNoMethod)
{
    // build() also expects the parser to return 0 here, so a line without a command is not a parse
    // error; callers have to notice the empty method themselves.
    const RpcRequest r = build(QStringLiteral("--json --limit 3"));
    EXPECT_TRUE(r.method.isEmpty());
    // The limit was parsed but must not appear, because parameters are gathered only for a
    // command.
    EXPECT_TRUE(r.params.isEmpty());
}

TEST(CtrlMapping, InsertNonEmptyLeavesOutEmptyValues)
{
    QJsonObject p;
    insertNonEmpty(p, QStringLiteral("a"), QString());
    // A single blank counts as a value, since the helper does not trim. The blanks around " blue "
    // in the table above are therefore removed elsewhere.
    insertNonEmpty(p, QStringLiteral("b"), QStringLiteral(" "));
    EXPECT_EQ(p, QJsonObject({{"b", " "}}));
}

} // namespace
