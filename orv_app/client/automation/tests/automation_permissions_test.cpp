/*
 * Checks how QAutomationServer decides whether the signed-in account may run an automation method.
 * RightsFixture answers the server's questions from plain member data and logs the cameras whose
 * rights are read, so a test sees both the verdict and the path to it. methodPermission maps a
 * method name and its parameters to a required right and the names of target parameters;
 * evaluateMethodPermission applies that to the account and fills an ErrorPayload on refusal. Tests
 * adjust the fixture first, then call evaluate(). The last test runs the check from a worker,
 * where it depends on the GUI thread serving events.
 */
#include "automation/qautomationrightssource.h"
#include "automation/qautomationserver.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using S = QAutomationServer;
using Right = QAutomationRightsSource::ChannelRight;

namespace {

// A signed-in account over a few cameras, views, e-maps and grid tiles.
class RightsFixture : public QAutomationRightsSource {
public:
    // The defaults describe an account whose rights are loaded but which holds no account-wide
    // right, so a test switches on just what it needs.
    bool present = true;
    bool loaded = true;
    bool logManagement = false;
    bool channelManagement = false;
    bool adminRole = false;
    bool adminGroup = false;
    QHash<QString, std::optional<Right>> channels; // known cameras; nullopt: no rights
    // Lists the exceptions: a camera missing from this set is reported as supporting the export
    // right.
    QSet<QString> noExportRightSupport;
    // A key means the view exists, its value whether it may be shown; this keeps "unknown" apart
    // from "forbidden". The e-map table works the same way.
    QHash<QString, bool> views;
    QHash<QString, bool> emaps;
    // Empty means that no grid tile offers a camera.
    QString activeTile;
    // Maps a tile's guid to the id of the camera it shows.
    QHash<QString, QString> tiles;
    // Mutable because channelRight() is const yet has to record its calls.
    mutable QStringList looked; // cameras whose rights were read, in order

    bool hasAccessRights() const override { return present; }
    bool rightsLoaded() const override { return loaded; }
    bool logManagementRight() const override { return logManagement; }
    bool channelManagementRight() const override { return channelManagement; }
    bool isAdminRole() const override { return adminRole; }
    bool isAdminGroup() const override { return adminGroup; }
    bool hasChannel(const QString& id) const override { return channels.contains(id); }
    bool supportExportRight(const QString& id) const override { return !noExportRightSupport.contains(id); }
    std::optional<Right> channelRight(const QString& id) const override
    {
        // Logged before the lookup, so a read for an unknown camera would show up too;
        // hasChannel() leaves no entry.
        looked.append(id);
        // An unknown id yields the same nullopt as a known camera without rights, so hasChannel()
        // is what tells the two apart.
        return channels.value(id);
    }
    bool hasView(const QString& id) const override { return views.contains(id); }
    bool viewShowRight(const QString& id) const override { return views.value(id); }
    bool hasEmap(const QString& id) const override { return emaps.contains(id); }
    bool emapShowRight(const QString& id) const override { return emaps.value(id); }
    QString activeTileChannelId() const override { return activeTile; }
    // An unknown guid gives an empty id, which is how a vanished tile looks to the server.
    QString tileChannelId(const QString& guid) const override { return tiles.value(guid); }
};

Right allRights()
{
    return {true, true, true, true, true};
}

class AutomationPermissions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sets the video right alone; the denials expected for C_view rely on the other flags
        // being false by default.
        Right viewer;
        viewer.videoRight = true;
        rights.channels.insert("C_all", allRights());
        rights.channels.insert("C_view", viewer);
        // Known but without rights, which must be refused, unlike an id missing from the table,
        // which is left to the handler.
        rights.channels.insert("C_none", std::nullopt);
        rights.channels.insert("5", viewer); // cameras with numeric ids
        rights.channels.insert("7", allRights());
        Right playbackOnly;
        playbackOnly.playbackRight = true;
        rights.channels.insert("C_old", playbackOnly); // its server has no export right
        rights.noExportRightSupport.insert("C_old");
        rights.views = {{"V_ok", true}, {"V_no", false}};
        rights.emaps = {{"E_ok", true}, {"E_no", false}};
        rights.tiles = {{"tile-all", "C_all"}, {"tile-view", "C_view"}};
        // The server gets a pointer to the fixture's own object, so later changes to `rights` take
        // effect without setting it again.
        server.setRightsSource(&rights);
    }

    // Empty code: granted; checks that a grant leaves `error` untouched.
    S::ErrorPayload evaluate(const QString& method, const QJsonObject& params)
    {
        // Marker values that a granted check must leave alone; a changed code reveals a write to
        // the caller's record.
        S::ErrorPayload error{"UNTOUCHED", "u", 1};
        if (server.evaluateMethodPermission(method, params, error)) {
            EXPECT_EQ(error.code, "UNTOUCHED");
            return {};
        }
        // A refusal needs a code, because callers of this helper read an empty one as granted.
        EXPECT_FALSE(error.code.isEmpty());
        return error;
    }

    // Declared before the server because members are destroyed in reverse order, so the source
    // outlives the server that points to it.
    RightsFixture rights;
    S server;
};

const char* const kPtzDenied = "The signed-in account does not have PTZ permission for this camera";

} // namespace

TEST_F(AutomationPermissions, TableEntries)
{
    // `ids` is compared as an ordered list, so swapping two names in the server's table fails the
    // test even if the set stays the same. `activeTile` tells whether the tile's camera may stand
    // in when the request names none.
    struct Row {
        const char* method;
        int right;
        QStringList ids;
        bool activeTile;
    } rows[] = {
        {"export.start", S::RightChannelExport, {"channelID", "channelId", "cameraId"}, false},
        {"ptz.patrol", S::RightChannelPtz, {"channelId", "cameraId"}, false},
        {"playback.start", S::RightChannelPlayback, {"channelId", "channelID"}, true},
        {"playback.stop", S::RightChannelVideo, {"channelId", "channelID"}, true},
        {"playback.timeRange", S::RightChannelPlayback, {"channelId", "channelID"}, true},
        {"screenshot.channel", S::RightChannelVideo, {"channelId", "channelID"}, true},
        {"bookmark.add", S::RightChannelBookmark, {"channelID", "channelId"}, false},
        {"bookmark.list", S::RightChannelVideo, {"channelID", "channelId"}, false},
        {"bookmark.remove", S::RightAdmin, {}, false},
        {"search.humanTasks", S::RightLogManagement, {}, false},
        {"cameras.add", S::RightChannelManagement, {}, false},
        {"load.camera", S::RightChannelVideo, {"id", "cameraId", "channelId", "channelID"}, false},
        {"load.view", S::RightViewVisible, {"id", "viewId"}, false},
        {"load.emap", S::RightEmapVisible, {"id", "emapId"}, false},
        {"health", S::RightNone, {}, false},
        {"test.ui.setProperty", S::RightNone, {}, false},
        {"trust.handshake", S::RightNone, {}, false},
        {"PTZ.move", S::RightNone, {}, false}, // names are case-sensitive
    };
    for (const Row& row : rows) {
        // Called with empty parameters, so playback.start appears here with the right it needs
        // when no mode is given.
        const S::MethodPermission p = S::methodPermission(row.method, {});
        EXPECT_EQ(p.requiredRight, row.right) << row.method;
        EXPECT_EQ(p.idParamNames, row.ids) << row.method;
        EXPECT_EQ(p.useActiveTile, row.activeTile) << row.method;
    }
    EXPECT_EQ(S::requiredRightName(S::RightChannelExport), "channel.export");
    EXPECT_EQ(S::requiredRightName(S::RightAdmin), "account.admin");
    // Numbers outside the known rights, above or below, get a name instead of failing.
    EXPECT_EQ(S::requiredRightName(11), "unknown");
    EXPECT_EQ(S::requiredRightName(-1), "unknown");
}

TEST_F(AutomationPermissions, PlaybackStartModeChoosesRight)
{
    // The mode is trimmed and compared without regard to case, so " LIVE " needs the video right.
    // Other text, a number or null falls back to the stricter playback right.
    const struct {
        QJsonValue mode;
        int right;
    } cases[] = {{" LIVE ", S::RightChannelVideo},
                 {"live", S::RightChannelVideo},
                 {"record", S::RightChannelPlayback},
                 {1, S::RightChannelPlayback},
                 {QJsonValue(), S::RightChannelPlayback}};
    for (const auto& c : cases)
        EXPECT_EQ(S::methodPermission("playback.start", {{"mode", c.mode}}).requiredRight, c.right);
    // A missing mode is a separate case from the null one above, with the same answer.
    EXPECT_EQ(S::methodPermission("playback.start", {}).requiredRight, S::RightChannelPlayback);
    // A viewer without playback right may start live view only.
    EXPECT_EQ(evaluate("playback.start", {{"channelId", "C_view"}, {"mode", " Live"}}).code, "");
    // The same camera without a mode is refused, since C_view has the video right but no playback
    // right.
    EXPECT_EQ(evaluate("playback.start", {{"channelId", "C_view"}}).message,
              "The signed-in account does not have playback permission for this camera");
}

TEST_F(AutomationPermissions, ReadinessOfRights)
{
    // C_all has all rights, so the refusal below can come only from the rights not being loaded.
    rights.loaded = false;
    EXPECT_EQ(evaluate("health", {}).code, ""); // no right asked, no rights read
    const S::ErrorPayload loading = evaluate("ptz.move", {{"channelId", "C_all"}});
    EXPECT_EQ(loading.code, "NOT_READY");
    EXPECT_EQ(loading.message, "Access rights have not finished loading; retry once the client is ready");
    EXPECT_EQ(loading.httpStatus, 503);
    // `loaded` is still false here, so the different message shows that a missing account is
    // reported ahead of unfinished loading.
    rights.present = false;
    EXPECT_EQ(evaluate("search.event", {}).message, "Access rights are not available yet");
    // With no source at all, the request is refused with 503 even though it names no camera.
    server.setRightsSource(nullptr);
    EXPECT_EQ(evaluate("ptz.move", {}).httpStatus, 503);
}

TEST_F(AutomationPermissions, AccountRights)
{
    // Each method needs a different account-wide right, and the message has to name the one that
    // is lacking.
    struct Case {
        const char* method;
        const char* message;
    } cases[] = {
        {"search.faceByPhoto", "The signed-in account does not have log management permission"},
        {"cameras.add", "The signed-in account does not have camera management permission"},
        {"bookmark.remove", "This operation is restricted to administrator accounts"},
    };
    for (const Case& c : cases) {
        const S::ErrorPayload e = evaluate(c.method, {});
        EXPECT_EQ(e.code, "PERMISSION_DENIED") << c.method;
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(e.httpStatus, 403);
    }
    rights.logManagement = true;
    rights.channelManagement = true;
    // Membership of the admin group is enough for bookmark.remove; `adminRole` stays false.
    rights.adminGroup = true;
    for (const Case& c : cases)
        EXPECT_EQ(evaluate(c.method, {}).code, "") << c.method;
}

TEST_F(AutomationPermissions, CameraTargets)
{
    // `looked` is the exact list of rights reads, so it fixes the order of checks and the stop at
    // the first refusal. With ["C_view", "C_all"] the list is just C_view, as the second camera is
    // never reached; with the two swapped, both are read. Parameter names come before "guid": a
    // refused channelId 5 ends the check before the tile's camera is read.
    struct Case {
        const char* method;
        QJsonObject params;
        const char* message; // empty: granted
        QStringList looked;
    } cases[] = {
        // An empty first member gives no id; the next one names the camera.
        {"export.start",
         {{"channelID", ""}, {"channelId", "C_view"}},
         "The signed-in account does not have export permission for this camera",
         {"C_view"}},
        // A server without an export right is judged by the playback right.
        {"export.start", {{"cameraId", "C_old"}}, "", {"C_old"}},
        // Every element of an array is checked; empty ones are skipped.
        {"ptz.move", {{"channelId", QJsonArray{"C_all", "", "C_view"}}}, kPtzDenied, {"C_all", "C_view"}},
        {"ptz.move", {{"channelId", QJsonArray{"C_view", "C_all"}}}, kPtzDenied, {"C_view"}},
        // Every target name is checked: a permitted "channelId" does not cover
        // the "cameraId" the handler may act on.
        {"ptz.move", {{"channelId", "C_all"}, {"cameraId", "C_view"}}, kPtzDenied, {"C_all", "C_view"}},
        {"ptz.move", {{"channelId", " C_all "}, {"cameraId", "C_all"}}, "", {"C_all", "C_all"}},
        // A tile named by "guid" is judged by its camera.
        {"ptz.move", {{"guid", "tile-view"}}, kPtzDenied, {"C_view"}},
        {"ptz.move", {{"channelId", "C_all"}, {"guid", "tile-view"}}, kPtzDenied, {"C_all", "C_view"}},
        {"ptz.zoom", {{"guid", "tile-all"}}, "", {"C_all"}},
        {"ptz.zoom", {{"guid", "tile-gone"}}, "", {}},
        // A number names the camera of its decimal text, as the handlers
        // read it; whole numbers written with a fraction too.
        {"ptz.move", {{"channelId", 5}}, kPtzDenied, {"5"}},
        {"ptz.move", {{"channelId", 7.0}}, "", {"7"}},
        {"ptz.move", {{"channelId", QJsonArray{7, 5}}}, kPtzDenied, {"7", "5"}},
        {"ptz.move", {{"channelId", "C_all"}, {"cameraId", 5}}, kPtzDenied, {"C_all", "5"}},
        {"ptz.move", {{"guid", "tile-all"}, {"channelId", 5}}, kPtzDenied, {"5"}},
        // Unknown cameras are the handler's not-found error.
        {"ptz.move", {{"channelId", "C_unknown"}}, "", {}},
        {"bookmark.add", {{"channelId", "C_none"}}, "The signed-in account cannot access this camera", {"C_none"}},
        {"bookmark.list", {{"channelID", "C_view"}}, "", {"C_view"}},
        {"load.camera",
         {{"id", "C_all"}, {"channelID", "C_none"}},
         "The signed-in account cannot access this camera",
         {"C_all", "C_none"}},
    };
    for (const Case& c : cases) {
        // The fixture is shared by all cases of this loop, so the log is emptied to hold the reads
        // of one case.
        rights.looked.clear();
        const S::ErrorPayload e = evaluate(c.method, c.params);
        EXPECT_EQ(e.message, QString::fromUtf8(c.message))
            << c.method << " " << QJsonDocument(c.params).toJson().constData();
        // A granted case returns a default payload whose status is 500, so the 403 is checked for
        // refusals only.
        if (*c.message) {
            EXPECT_EQ(e.httpStatus, 403);
        }
        // Also catches a right verdict reached the wrong way, such as a grant given without
        // reading the camera's rights.
        EXPECT_EQ(rights.looked, c.looked) << c.method << " " << QJsonDocument(c.params).toJson().constData();
    }
}

TEST_F(AutomationPermissions, ActiveTileStandsInForMissingCamera)
{
    // With neither a named camera nor a tile there is nothing to judge, and the request passes.
    EXPECT_EQ(evaluate("playback.live", {}).code, ""); // no grid tile: the handler decides
    // The blanks must be trimmed: " C_none " as it stands is not a known camera, and an unknown
    // camera would be let through.
    rights.activeTile = " C_none ";
    EXPECT_EQ(evaluate("playback.live", {}).message, "The signed-in account cannot access this camera");
    EXPECT_EQ(evaluate("playback.live", {{"channelId", "C_all"}}).code, ""); // named camera wins
    // The active tile still shows C_none, which would be refused if PTZ took it as its target.
    EXPECT_EQ(evaluate("ptz.move", {}).code, "");                            // no stand-in for PTZ
}

// A target member that is neither text nor a number cannot be judged: the
// request is refused as malformed, never judged by the active tile instead.
TEST_F(AutomationPermissions, TargetsOfOtherTypesAreRefused)
{
    // The tile shows a fully permitted camera, so wrongly falling back to it would grant
    // playback.live and fail the test.
    rights.activeTile = "C_all";
    // Null is refused like the other odd types, not taken as a missing member. Both arrays begin
    // with the permitted C_all, so one bad element has to spoil the whole list.
    const QJsonValue odd[] = {true, QJsonValue::Null, QJsonObject{{"id", "C_none"}}, QJsonArray{"C_all", QJsonArray{"5"}},
                              QJsonArray{"C_all", false}};
    for (const char* method : {"playback.live", "ptz.move", "export.start"}) {
        for (const QJsonValue& v : odd) {
            rights.looked.clear();
            const S::ErrorPayload e = evaluate(method, {{"channelId", v}});
            EXPECT_EQ(e.code, "INVALID_PARAMS") << method << " " << QJsonDocument(QJsonObject{{"v", v}}).toJson().constData();
            EXPECT_EQ(e.httpStatus, 400);
            // The types are checked before any rights are read, so even the valid C_all at the
            // head of an array leaves no entry.
            EXPECT_TRUE(rights.looked.isEmpty()) << method;
        }
    }
    // A tile's guid follows the same type rule as a camera id.
    EXPECT_EQ(evaluate("ptz.zoom", {{"guid", QJsonObject{}}}).code, "INVALID_PARAMS");
    // A number stands for itself, not for the active tile.
    rights.activeTile = "C_all";
    EXPECT_EQ(evaluate("playback.live", {{"channelId", 5}}).code, ""); // "5" has live view
    rights.looked.clear();
    // The key stays, so camera "5" is still known and is refused instead of being left to the
    // handler.
    rights.channels["5"] = std::nullopt;
    EXPECT_EQ(evaluate("playback.live", {{"channelId", 5}}).message, "The signed-in account cannot access this camera");
    // The log shows that the number was judged as camera "5" and that the tile's C_all was not
    // consulted.
    EXPECT_EQ(rights.looked, QStringList{"5"});
}

TEST_F(AutomationPermissions, ViewAndEmapTargets)
{
    const char* view = "The signed-in account cannot access this view";
    const char* emap = "The signed-in account cannot access this e-map";
    // As with cameras, an unknown view passes and is left to the handler. In the array case E_ok
    // passes first and E_no then refuses the whole request.
    struct Case {
        const char* method;
        QJsonObject params;
        QString message;
    } cases[] = {
        {"load.view", {{"id", "V_ok"}}, ""},
        {"load.view", {{"viewId", "V_no"}}, view},
        {"load.view", {{"id", "V_ok"}, {"viewId", "V_no"}}, view}, // both names are checked
        {"load.view", {{"id", "V_unknown"}}, ""},
        {"load.emap", {{"emapId", QJsonArray{"E_ok", "E_no"}}}, emap},
        {"load.emap", {{"id", "E_ok"}}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(evaluate(c.method, c.params).message, c.message) << c.method;
}

TEST_F(AutomationPermissions, CheckFromWorkerWhileGuiThreadBusyIsNotReady)
{
    std::atomic<bool> done{false};
    S::ErrorPayload error;
    // Starts as true, so the false expected below must come from the check itself.
    bool granted = true;
    // `granted` and `error` are plain variables written by the worker; the main thread reads them
    // after join().
    std::thread worker([&] {
        granted = server.evaluateMethodPermission("ptz.move", {{"channelId", "C_all"}}, error);
        done = true;
    });
    // Busy past the check's 5000 ms wait.
    while (!done.load())
        QThread::msleep(20);
    // The loop above pumps no events, so the check cannot be served and the worker returns when
    // its own wait runs out.
    worker.join();
    EXPECT_FALSE(granted);
    // A check that could not be made is refused, with a code that differs from a real lack of
    // permission; C_all would have been granted.
    EXPECT_EQ(error.code, "NOT_READY");
    EXPECT_EQ(error.message, "Permission check could not be completed");
    EXPECT_EQ(error.httpStatus, 503);
    // The late check runs and leaves no trace in the caller's record.
    rights.looked.clear();
    // Runs the queued check on this thread, so the fixture is not touched by two threads at once.
    QCoreApplication::processEvents();
    // Proves that the late check really ran; without this, an unchanged `error` would say nothing.
    EXPECT_EQ(rights.looked, QStringList{"C_all"});
    EXPECT_EQ(error.message, "Permission check could not be completed");

    // Served in time, the same check from a worker passes.
    done = false;
    // `granted` is still false from the first round, so the final check needs a fresh grant.
    std::thread again([&] {
        granted = server.evaluateMethodPermission("ptz.move", {{"channelId", "C_all"}}, error);
        done = true;
    });
    // This loop does pump events, so the worker's check is served well before its wait ends.
    while (!done.load())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    again.join();
    EXPECT_TRUE(granted);
}
