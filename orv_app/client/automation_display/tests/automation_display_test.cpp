// The bridge frame and the load methods through the real endpoint on
// 127.0.0.1: the data service signed in to the simulator's demo server (its
// administrator may open the e-map "Ground floor", not "Warehouse":
// automation_display.json), the real DynamicGridView.qml in an offscreen
// window registered as the main window, its frame naming the grid; a
// QWebSocket peer sends the requests.
#undef QT_WIDGETS_LIB

#include "automation_display_testsupport.h"

#include "appstate/globaldata.h"
#include "automation/qautomationbridge.h"
#include "automation/qautomationcatalogue.h"
#include "livegrid/zoltdynamicgridview.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunchannelinfo.h"
#include "serverobjects/qardunemap.h"
#include "serverobjects/qardunview.h"

#include <QDir>
#include <QJsonArray>
#include <QRect>
#include <QRegularExpression>

#include <cstdlib>

#include <gtest/gtest.h>

using namespace displaytest;
using namespace livegridtest;
using orvtest::ds;
using orvtest::idOf;
using orvtest::waitFor;

// Needs neither server nor grid, so it is a plain TEST without the display fixture.
TEST(BridgeFrame, ParamsAndSharedFunctions)
{
    // One value of each JSON kind. value() gives text: the first element of an array, "true" for a
    // boolean. values() gives all elements. Names are matched with their letter case, so
    // "channelID" finds nothing here.
    const QAutomationParams params = QAutomationParams::fromJson(
        {{"channelId", QJsonArray{"a", "b"}}, {"on", true}, {"none", QJsonValue()}, {"obj", QJsonObject{{"x", 1}}}});
    EXPECT_EQ(params.value("channelId"), "a");
    EXPECT_EQ(params.values("channelId"), (QStringList{"a", "b"}));
    EXPECT_TRUE(params.values("channelID").isEmpty());
    EXPECT_EQ(params.value("on"), "true");
    EXPECT_EQ(params.value("none"), "");
    // contains() tells a parameter sent as null from one not sent at all, which value() alone
    // could not. An object counts as present too.
    EXPECT_TRUE(params.contains("none"));
    EXPECT_TRUE(params.contains("obj"));
    EXPECT_FALSE(params.contains("channelID"));

    // The return value says whether the word was understood, the output what it means; a caller
    // has to look at the first before using the second.
    struct BoolCase {
        const char* text;
        bool recognised;
        bool value;
    };
    // Words are trimmed and matched in any letter case. "on" and "2" are not among them. There the
    // flag keeps the false it started with, so an unknown word never reads as true.
    for (const BoolCase& c : {BoolCase{" TRUE ", true, true}, BoolCase{"yes", true, true}, BoolCase{"0", true, false},
                              BoolCase{"No", true, false}, BoolCase{"on", false, false}, BoolCase{"2", false, false},
                              BoolCase{"", false, false}}) {
        SCOPED_TRACE(c.text);
        bool flag = false;
        EXPECT_EQ(QAutomationBridge::parseBoolParam(c.text, &flag), c.recognised);
        EXPECT_EQ(flag, c.value);
    }
    // Without a place for the value even a known word is answered with false.
    EXPECT_FALSE(QAutomationBridge::parseBoolParam("true", nullptr));
    EXPECT_EQ(QAutomationBridge::absoluteCleanPath(""), "");
    // "a/.." cancels out, the double slash becomes one and "." is dropped, which leaves b/c/d
    // below the current directory.
    EXPECT_EQ(QAutomationBridge::absoluteCleanPath("a/../b//c/./d"), QDir::currentPath() + "/b/c/d");
}

// Without a main window every lookup answers the window's error; a grid
// without an active tile, ACTIVE_TARGET_NOT_FOUND.
TEST_F(DisplayTest, LookupsReportTheFirstMissingLink)
{
    QAutomationServer::ErrorPayload error;
    // The complete chain of window, frame and grid is tried first, to show that the later errors
    // come from the links taken out.
    EXPECT_EQ(QAutomationBridge::requireDynamicGridView(&error), grid);
    EXPECT_TRUE(error.code.isEmpty());
    EXPECT_EQ(QAutomationBridge::requireActiveTarget(&error), nullptr);
    EXPECT_EQ(error.code, "ACTIVE_TARGET_NOT_FOUND");
    EXPECT_EQ(error.httpStatus, 404);
    // The tile is dropped into an empty grid and becomes the active one without a call to activate
    // it.
    QQuickItem* tile = orvtest::dropInMiddle(grid, idOf("Entrance"));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(QAutomationBridge::requireActiveTarget(&error), tile);
    // The payload still held the error of the lookup before. A successful lookup clears it, so
    // callers may use one payload again and again.
    EXPECT_TRUE(error.code.isEmpty());
    // A hidden tile doesn't count as an active target, and the answer is the same as for a grid
    // without one.
    tile->setVisible(false);
    EXPECT_EQ(QAutomationBridge::requireActiveTarget(&error), nullptr);
    EXPECT_EQ(error.code, "ACTIVE_TARGET_NOT_FOUND");

    // The links are taken away from the inside out, first the grid, then the window. The other way
    // round, the missing window would hide the grid's own error.
    frame->setProperty("dynamicGridView", QVariant::fromValue<QQuickItem*>(nullptr));
    EXPECT_EQ(QAutomationBridge::requireActiveTarget(&error), nullptr);
    EXPECT_EQ(error.message, "Dynamic grid view is not available");
    EXPECT_EQ(error.httpStatus, 503);
    GlobalData::instance()->setMainWindow(nullptr);
    EXPECT_EQ(QAutomationBridge::requireActiveTarget(&error), nullptr);
    EXPECT_EQ(error.code, "WINDOW_NOT_READY");
    EXPECT_EQ(error.message, "Application window is not available");
    // The view id is a real one, so the refusal can only come from the missing window. The
    // endpoint itself goes on answering.
    const QJsonObject reply = call("load.view", {{"viewId", orvtest::viewIdByName("Outside")}});
    EXPECT_EQ(codeOf(reply), "WINDOW_NOT_READY");
    EXPECT_EQ(statusOf(reply), 503);
}

// Parameter checks, in their order, before anything is loaded.
TEST_F(DisplayTest, LoadParameterTable)
{
    // A view that exists, so that each row using it fails on its other parameter and not on the
    // lookup.
    const QString view = orvtest::viewIdByName("Outside");
    ASSERT_FALSE(view.isEmpty());
    struct Case {
        const char* method;
        QJsonObject params;
        const char* code;
        const char* message;
        int status;
    };
    // The rows go from missing parameters to malformed ones and then to unknown ids. A viewId sent
    // as the number 12 counts as missing. 4294967296 is 2 to the power of 32, which no 32-bit
    // integer can hold, and is refused rather than wrapped. "999_0" has the right form and so gets
    // as far as the lookup, while "4_0_1" has one part too many.
    const Case cases[] = {
        {"load.view", {}, "INVALID_ARGUMENT", "Missing required parameter: viewId", 400},
        {"load.view", {{"id", ""}, {"viewId", view}}, "INVALID_ARGUMENT", "Missing required parameter: viewId", 400},
        {"load.view", {{"viewId", 12}}, "INVALID_ARGUMENT", "Missing required parameter: viewId", 400},
        {"load.camera", {}, "INVALID_ARGUMENT", "Missing required parameter: cameraId", 400},
        {"load.emap", {}, "INVALID_ARGUMENT", "Missing required parameter: emapId", 400},
        {"load.layout", {}, "INVALID_ARGUMENT", "Missing required parameter: id", 400},
        {"load.dropLayout", {}, "INVALID_ARGUMENT", "Missing required parameter: id", 400},
        {"load.view", {{"viewId", view}, {"wait", "maybe"}}, "INVALID_ARGUMENT", "Invalid wait value. Use true/false",
         400},
        {"load.view", {{"viewId", view}, {"timeoutMs", 0}}, "INVALID_ARGUMENT",
         "Invalid timeoutMs value. Use a positive integer", 400},
        {"load.view", {{"viewId", view}, {"timeoutMs", -5}}, "INVALID_ARGUMENT",
         "Invalid timeoutMs value. Use a positive integer", 400},
        {"load.view", {{"viewId", view}, {"timeoutMs", "soon"}}, "INVALID_ARGUMENT",
         "Invalid timeoutMs value. Use a positive integer", 400},
        {"load.view", {{"viewId", view}, {"timeoutMs", 4294967296.0}}, "INVALID_ARGUMENT",
         "Invalid timeoutMs value. Use a positive integer", 400},
        {"load.view", {{"viewId", "NO-SUCH-VIEW"}}, "VIEW_NOT_FOUND", "No view found with the specified id", 404},
        {"load.camera", {{"cameraId", "0123456789ABCDEF0123456789ABCDEF"}}, "CHANNEL_NOT_FOUND",
         "No camera found with the specified cameraId/id", 404},
        {"load.emap", {{"emapId", "NO-SUCH-EMAP"}}, "EMAP_NOT_FOUND", "No emap found with the specified id", 404},
        {"load.layout", {{"id", "4-0"}}, "LAYOUT_INVALID",
         "Invalid layout id format. Expected <type>_<page> (e.g., 4_0)", 400},
        {"load.layout", {{"id", "4_"}}, "LAYOUT_INVALID",
         "Invalid layout id format. Expected <type>_<page> (e.g., 4_0)", 400},
        {"load.layout", {{"id", "4_0_1"}}, "LAYOUT_INVALID",
         "Invalid layout id format. Expected <type>_<page> (e.g., 4_0)", 400},
        {"load.layout", {{"id", "999_0"}}, "LAYOUT_NOT_FOUND",
         "No layout found with the specified id. The <type> part of <type>_<page> must be a layout this client "
         "provides",
         404},
        {"load.dropLayout", {{"id", "4"}}, "LAYOUT_INVALID",
         "Invalid drop-layout id format. Expected <type>_<page> (e.g., 4_0)", 400},
        {"load.dropLayout", {{"id", "999_0"}}, "LAYOUT_NOT_FOUND",
         "No drop-layout found with the specified id. The <type> part of <type>_<page> must be a layout this client "
         "provides",
         404},
        // The method decides the type: load.layout's own type stands.
        {"load.layout", {{"type", "view"}, {"id", view}}, "LAYOUT_INVALID",
         "Invalid layout id format. Expected <type>_<page> (e.g., 4_0)", 400},
    };
    // All rows share one grid, and a refused row must leave it as it was; the item count after the
    // loop would show a load that got through.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + QJsonDocument(c.params).toJson(QJsonDocument::Compact).toStdString());
        const QJsonObject reply = call(c.method, c.params);
        EXPECT_EQ(codeOf(reply), c.code);
        EXPECT_EQ(messageOf(reply), c.message);
        EXPECT_EQ(statusOf(reply), c.status);
        // An answer holds an error or a result, not both.
        EXPECT_FALSE(reply.contains("result"));
    }
    EXPECT_EQ(grid->getItemCount(), 0); // nothing was loaded
}

// Loads that settle: the answer's fields, the alias rules, a repeated load
// that changes nothing, a layout page past the last, and wait=false.
TEST_F(DisplayTest, LoadsSettleAndReport)
{
    const QString outside = orvtest::viewIdByName("Outside");
    const QString all = orvtest::viewIdByName("All cameras");
    ASSERT_FALSE(outside.isEmpty() || all.isEmpty());

    // The type sent is "emap", but the method decides: the target below is still reported as a
    // view.
    QJsonObject reply = call("load.view", {{"viewId", outside}, {"type", "emap"}}, "v1");
    QJsonObject result = reply.value("result").toObject();
    ASSERT_FALSE(result.isEmpty()) << QJsonDocument(reply).toJson().constData();
    // Compared whole, with the defaults spelled out: neither wait nor timeoutMs was sent, and the
    // answer names them as true and 5000.
    EXPECT_EQ(result, (QJsonObject{{"status", "ok"}, {"apiVersion", "automation/v1"}, {"requestIdEcho", "v1"},
                                   {"operation", "load.view"},
                                   {"target", QJsonObject{{"type", "view"}, {"id", outside}}},
                                   {"wait", true}, {"timeoutMs", 5000}, {"completed", true}, {"changed", true}}));
    EXPECT_EQ(activeTab(), "main");
    EXPECT_EQ(grid->property("activeViewId").toString(), outside);
    // completed means that the creation animation is over when the answer arrives, not merely that
    // the load has begun.
    EXPECT_FALSE(grid->createAnimationRunning());
    // Every documented answer field is there.
    const QHash<QString, MethodContract> contracts = buildContractMap();
    for (const DocField& field : contracts.value("load.view").response)
        EXPECT_TRUE(result.contains(field.name)) << field.name.toStdString();

    // Again: nothing to do, at once.
    result = call("load.view", {{"id", outside}, {"viewId", all}}).value("result").toObject();
    EXPECT_TRUE(result.value("completed").toBool());
    EXPECT_FALSE(result.value("changed").toBool());

    // The time limit may come as text; the answer gives it as a number.
    result = call("load.camera", {{"cameraId", idOf("Entrance")}, {"timeoutMs", "20000"}}).value("result").toObject();
    EXPECT_EQ(result.value("operation").toString(), "load.camera");
    EXPECT_TRUE(result.value("completed").toBool());
    EXPECT_EQ(result.value("timeoutMs").toInt(), 20000);
    EXPECT_EQ(grid->property("activeCameraId").toString(), idOf("Entrance"));

    // Four cameras on a layout of one cell: four pages.
    reply = call("load.layout", {{"id", " 0_4 "}});
    EXPECT_EQ(codeOf(reply), "LAYOUT_NOT_FOUND");
    EXPECT_EQ(messageOf(reply), "Layout page 4 does not exist. With the cameras currently visible this layout has 4 "
                                "page(s), so <page> must be 0 to 3");
    // The last page that exists. The id is sent with spaces and reported without them, as the grid
    // stores it.
    result = call("load.layout", {{"id", " 0_3 "}}).value("result").toObject();
    EXPECT_EQ(result.value("target").toObject().value("id").toString(), "0_3");
    EXPECT_TRUE(result.value("completed").toBool());
    EXPECT_EQ(grid->property("activeLayoutId").toString(), "0_3");

    // A drop layout accepts page 99, where load.layout refused page 4: only the form and the type
    // part are checked against an error here. The operation is spelled "load.drop-layout", unlike
    // the method's name.
    result = call("load.dropLayout", {{"id", "7_99"}}).value("result").toObject();
    EXPECT_EQ(result.value("operation").toString(), "load.drop-layout");
    EXPECT_TRUE(result.value("completed").toBool());
    EXPECT_FALSE(grid->property("activeDropTempLayoutId").toString().isEmpty());

    // Without waiting the answer comes before the grid has settled, so completed is false though
    // changed is already true, and a limit of 1 causes no timeout. It stands last because the load
    // is still going on when the checks run.
    result = call("load.view", {{"viewId", all}, {"wait", "no"}, {"timeoutMs", 1}}).value("result").toObject();
    EXPECT_FALSE(result.value("wait").toBool());
    EXPECT_FALSE(result.value("completed").toBool());
    EXPECT_EQ(result.value("timeoutMs").toInt(), 1);
    EXPECT_TRUE(result.value("changed").toBool());
}

// While a load waits the server answers the requests behind it; a second
// load's wait nests in the first one's and times out by itself; a connection
// closed during its wait loses only its reply; the waits end when the grid
// settles.
TEST_F(DisplayTest, PendingLoadWaitsWithoutHoldingTheServer)
{
    const QString view = orvtest::viewIdByName("Outside");
    ASSERT_FALSE(view.isEmpty());
    // The creation animation held up keeps the loads from settling.
    grid->setCreateAnimationRunning(true);
    // Each time the grid changes the flag, the handler sets it back to true, so the animation
    // never appears finished while the connection lasts.
    const auto holdAnimation = QObject::connect(grid, &ZoltDynamicGridView::createAnimationRunningChanged, grid,
                                                [this] { grid->setCreateAnimationRunning(true); });
    // The limit is far longer than any wait in this test, so this load can end only because the
    // grid settles and not by its own timeout.
    peer.send("load.view", {{"viewId", view}, {"timeoutMs", 60000}}, "slow");
    peer.send("health", {}, "h");
    // Of two requests on the same connection the second is answered first, which is possible only
    // if the waiting load lets the server go on reading.
    ASSERT_TRUE(waitFor([&] { return peer.replies().size() == 1; }, 10000));
    EXPECT_EQ(peer.replyObjects().at(0).value("id").toString(), "h");
    EXPECT_EQ(QAutomationBridge::loadWaitDepth(), 1);
    // The view is already assigned; what is still pending is the wait for it to settle, not the
    // load.
    EXPECT_EQ(grid->property("activeViewId").toString(), view);

    AutomationPeer second;
    ASSERT_TRUE(second.open(server->port()));
    // Sent over a second connection while the first load waits. Its 300 run out by themselves
    // although the outer wait has much longer to go.
    const QJsonObject timedOut = second.call("load.view", {{"viewId", view}, {"timeoutMs", 300}});
    EXPECT_EQ(codeOf(timedOut), "LOAD_TIMEOUT");
    EXPECT_EQ(messageOf(timedOut), "Load did not complete before timeout");
    EXPECT_EQ(statusOf(timedOut), 504);
    // Back to one: the inner wait has ended and left the outer one in place.
    EXPECT_EQ(QAutomationBridge::loadWaitDepth(), 1);

    {
        AutomationPeer leaving;
        ASSERT_TRUE(leaving.open(server->port()));
        leaving.send("load.view", {{"viewId", view}, {"timeoutMs", 60000}}, "gone");
        // The connection is closed only after its load is seen waiting. Closed earlier, the
        // request might not have been taken up, and nothing would be tested.
        ASSERT_TRUE(waitFor([] { return QAutomationBridge::loadWaitDepth() == 2; }, 10000));
        leaving.close();
        ASSERT_TRUE(leaving.waitClosed());
    }
    // The handler has to go first, or it would put the animation straight back when the next line
    // ends it.
    QObject::disconnect(holdAnimation);
    grid->setCreateAnimationRunning(false);
    ASSERT_TRUE(waitFor([&] { return peer.replies().size() == 2; }, 10000));
    // The closed connection's load has nobody to reply to, so the depth is the only sign that its
    // wait has ended too.
    EXPECT_TRUE(waitFor([] { return QAutomationBridge::loadWaitDepth() == 0; }, 10000));
    const QJsonObject late = peer.replyObjects().at(1);
    // The first load's reply comes after the one to "health" and carries its own id, by which the
    // client matches it.
    EXPECT_EQ(late.value("id").toString(), "slow");
    const QJsonObject result = late.value("result").toObject();
    EXPECT_TRUE(result.value("completed").toBool()) << QJsonDocument(late).toJson().constData();
    EXPECT_TRUE(result.value("changed").toBool());
    // A last request shows that the server still serves this connection after dropping the reply
    // to the closed one.
    EXPECT_TRUE(peer.call("health", {}, "after").contains("result"));
}

// The tile list in reading order with each tile's camera name; the views and
// e-maps the rights let the signed-in user see, the others counted.
TEST_F(DisplayTest, WindowsAndInventories)
{
    const QString all = orvtest::viewIdByName("All cameras");
    ASSERT_TRUE(call("load.view", {{"viewId", all}}).contains("result"));
    QJsonObject result = call("windows.list", {}, "w").value("result").toObject();
    EXPECT_TRUE(result.value("success").toBool());
    EXPECT_EQ(result.value("requestIdEcho").toString(), "w");
    const QJsonArray windows = result.value("windows").toArray();
    ASSERT_EQ(result.value("count").toInt(), 4);
    ASSERT_EQ(windows.size(), 4);
    // The list used by the other methods. Comparing with it ties windows.list to the same order,
    // with windowIndex one higher than the position in the list.
    QList<QAutomationBridge::GridTile> tiles = QAutomationBridge::collectGridTiles(grid);
    for (int i = 0; i < windows.size(); ++i) {
        const QJsonObject w = windows.at(i).toObject();
        SCOPED_TRACE(i);
        EXPECT_EQ(w.value("windowIndex").toInt(), i + 1);
        EXPECT_EQ(w.value("guid").toString(), tiles.at(i).guid);
        EXPECT_EQ(w.value("itemType").toString(), "camera");
        EXPECT_EQ(w.value("cameraName").toString(), ds()->getChannel(w.value("channelId").toString())->channelName());
        if (i > 0) { // reading order: rows top down, left to right within a row
            const QJsonObject p = windows.at(i - 1).toObject();
            // Tiles whose tops differ by at most one unit count as one row, so a small difference
            // from scaling doesn't break the order. Within a row x must grow, otherwise y must.
            const double dy = w.value("y").toDouble() - p.value("y").toDouble();
            EXPECT_TRUE(dy > 1.0 || (std::abs(dy) <= 1.0 && w.value("x").toDouble() > p.value("x").toDouble()));
        }
    }

    result = call("views.list", {}).value("result").toObject();
    QStringList names;
    for (const QJsonValue& item : result.value("items").toArray()) {
        names.append(item.toObject().value("name").toString());
        // Folders are not listed as views.
        EXPECT_FALSE(item.toObject().value("isFolder").toBool());
    }
    // The administrator sees every view the data service holds.
    QStringList expected;
    // Built in the order of the data service, so the comparison below checks the order as well as
    // the names. Ids without a view object are left out.
    for (const QString& id : ds()->getViewIdList())
        if (QArdunView* view = ds()->getViewById(id))
            expected.append(view->viewName());
    EXPECT_TRUE(expected.contains("All cameras") && expected.contains("Outside"));
    EXPECT_EQ(names, expected);
    EXPECT_EQ(result.value("count").toInt(), expected.size());
    EXPECT_EQ(result.value("filteredCount").toInt(), 0);

    // The e-maps: listed exactly when the rights show them, the rest counted.
    result = call("emaps.list", {}).value("result").toObject();
    // The demo has two e-maps. Whatever the rights say, each of them must be either listed or
    // counted as withheld.
    EXPECT_EQ(result.value("count").toInt() + result.value("filteredCount").toInt(), 2);
    QStringList shown;
    // Worked out from the rights themselves, in the service's order, so the method must apply the
    // same check.
    for (const QString& id : ds()->getEMapIdList())
        if (ds()->accessright()->emapShowRight(id))
            shown.append(id);
    QStringList listed;
    for (const QJsonValue& item : result.value("items").toArray())
        listed.append(item.toObject().value("id").toString());
    EXPECT_EQ(listed, shown);
    // Ties the result to the scenario. If the rights were not loaded at all, both lists could be
    // empty and equal, and the check before would still pass.
    EXPECT_EQ(listed, QStringList{emapIdByName("Ground floor")});
    EXPECT_EQ(result.value("filteredCount").toInt(), 2 - shown.size());
}

// load.emap puts the e-map the rights show into the grid and the display
// state names it; one they withhold is refused before anything is loaded.
TEST_F(DisplayTest, LoadEmapShowsThePermittedEmap)
{
    const QString ground = emapIdByName("Ground floor");
    const QString warehouse = emapIdByName("Warehouse");
    ASSERT_FALSE(ground.isEmpty() || warehouse.isEmpty());
    // Both rights are checked before the requests, so a scenario that was set up differently fails
    // here and not as a puzzling answer of the endpoint.
    ASSERT_TRUE(ds()->accessright()->emapShowRight(ground));
    ASSERT_FALSE(ds()->accessright()->emapShowRight(warehouse));

    QJsonObject reply = call("load.emap", {{"emapId", warehouse}});
    EXPECT_EQ(codeOf(reply), "PERMISSION_DENIED");
    EXPECT_EQ(statusOf(reply), 403);
    EXPECT_EQ(QAutomationBridge::readDisplayState(grid).activeEmapId, "");

    // The limit is set to 20000, above the default of 5000, and the answer has to repeat it.
    reply = call("load.emap", {{"emapId", ground}, {"timeoutMs", 20000}}, "e");
    const QJsonObject result = reply.value("result").toObject();
    ASSERT_FALSE(result.isEmpty()) << QJsonDocument(reply).toJson().constData();
    EXPECT_EQ(result, (QJsonObject{{"status", "ok"}, {"apiVersion", "automation/v1"}, {"requestIdEcho", "e"},
                                   {"operation", "load.emap"},
                                   {"target", QJsonObject{{"type", "emap"}, {"id", ground}}},
                                   {"wait", true}, {"timeoutMs", 20000}, {"completed", true}, {"changed", true}}));
    EXPECT_EQ(activeTab(), "main");
    const QAutomationBridge::DisplayState state = QAutomationBridge::readDisplayState(grid);
    EXPECT_EQ(state.activeEmapId, ground);
    // The state matches type and id together: the same type with the other e-map's id must not
    // count as assigned.
    EXPECT_TRUE(state.isTargetAssigned("emap", ground));
    EXPECT_FALSE(state.isTargetAssigned("emap", warehouse));
    EXPECT_TRUE(state.toLogText().contains("emap=" + ground)) << state.toLogText().toStdString();
    // The e-map takes the place of camera tiles: what the grid now holds is of the type "emap" and
    // carries no channel id.
    for (const QAutomationBridge::GridTile& tile : QAutomationBridge::collectGridTiles(grid)) {
        EXPECT_EQ(tile.itemType, "emap"); // the e-map's own tile, no camera
        EXPECT_EQ(tile.channelId, "");
    }

    // Again: already shown, nothing changes.
    const QJsonObject again = call("load.emap", {{"id", ground}}).value("result").toObject();
    EXPECT_TRUE(again.value("completed").toBool());
    EXPECT_FALSE(again.value("changed").toBool());
    // A view replaces it.
    ASSERT_TRUE(call("load.view", {{"viewId", orvtest::viewIdByName("Outside")}}).contains("result"));
    EXPECT_EQ(QAutomationBridge::readDisplayState(grid).activeEmapId, "");
}

// Every demo camera for the administrator, its words and its PTZ flags
// decoded from the raw bit set.
TEST_F(DisplayTest, CameraList)
{
    const QJsonObject result = call("cameras.list", {}, "c").value("result").toObject();
    EXPECT_EQ(result.value("requestIdEcho").toString(), "c");
    EXPECT_EQ(result.value("filteredCount").toInt(), 0);
    const QJsonArray items = result.value("items").toArray();
    // The list is measured against the service's own channels. Together with a filteredCount of 0
    // this shows that nothing was held back from the administrator.
    ASSERT_EQ(result.value("count").toInt(), ds()->getChannelIdList().size());
    ASSERT_EQ(items.size(), 4);
    // The position in this table is the bit number. A capability of 5 has bits 0 and 2 set, which
    // stands for pan and zoom.
    static const char* const bits[] = {"pan",    "tilt",     "zoom",           "focus",           "preset",   "homePos",
                                       "setPos", "tracking", "continuousMove", "continuousMoveX", "autofocus"};
    bool sawFisheye = false;
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        const QString id = item.value("cameraId").toString();
        SCOPED_TRACE(id.toStdString());
        QArdunChannel* channel = ds()->getChannel(id);
        // Fatal for this test, because the channel is dereferenced in the lines that follow.
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(item.value("cameraName").toString(), channel->channelName());
        EXPECT_EQ(item.value("channelIndex").toInt(), channel->channelIndex());
        EXPECT_EQ(item.value("cameraType").toString(), QAutomationBridge::cameraTypeName(channel->cameraType()));
        EXPECT_EQ(item.value("capabilitiesLoaded").toBool(), channel->ptzInfo() != nullptr);
        const int capability = item.value("ptzCapability").toInt();
        const QJsonObject flags = item.value("ptzCapabilities").toObject();
        // Eleven flags are looked up by name below; the count makes sure that there is no further
        // one under a name the table doesn't know.
        EXPECT_EQ(flags.size(), 11);
        for (int bit = 0; bit < 11; ++bit)
            EXPECT_EQ(flags.value(bits[bit]).toBool(), (capability & (1 << bit)) != 0) << bits[bit];
        for (const QJsonValue& preset : item.value("presets").toArray()) {
            // Preset numbers start at 1 while the name list starts at 0, so preset 1 has the name
            // in entry 0.
            const int index = preset.toObject().value("index").toInt();
            ASSERT_GE(index, 1);
            EXPECT_EQ(channel->ptzInfo()->ptzPresetNameList().value(index - 1), preset.toObject().value("name").toString());
        }
        const QJsonObject fisheye = item.value("fisheye").toObject();
        // A brand is given exactly when the camera is a fisheye; otherwise the field is absent and
        // not empty.
        EXPECT_EQ(fisheye.contains("brand"), fisheye.value("supported").toBool());
        sawFisheye = sawFisheye || fisheye.value("supported").toBool();
    }
    EXPECT_TRUE(sawFisheye); // the demo has a fisheye camera
    // One number is put through two separate tables, camera type and fisheye brand; the words in a
    // row have nothing else in common. Numbers outside a table, such as -1 and 6, give "unknown"
    // and "none".
    struct Word {
        int value;
        const char* type;
        const char* brand;
    };
    for (const Word& w : {Word{0, "normal", "none"}, Word{1, "ptz", "immervision"}, Word{4, "mobile", "grandeye"},
                          Word{5, "unknown", "dynacolor"}, Word{-1, "unknown", "none"}, Word{6, "unknown", "none"}}) {
        EXPECT_EQ(QAutomationBridge::cameraTypeName(w.value), w.type);
        EXPECT_EQ(QAutomationBridge::fisheyeBrandName(w.value), w.brand);
    }
}

// cameras.add: parameter checks in order, a camera put into a tile by index
// (and a tile made past the last one) and by cell.
TEST_F(DisplayTest, AddCamera)
{
    struct Case {
        QJsonObject params;
        const char* code;
        const char* message;
    };
    // The order of the checks is the cell, then the index, then the choice of one selector, and
    // last the lookup. A name of blanks counts as not given. An id is matched with its letter
    // case, so the upper-case one is not found.
    const Case cases[] = {
        {{{"row", 2}, {"cameraName", "Entrance"}}, "INVALID_WINDOW_COORDINATE", "row and col must be provided together"},
        {{{"row", 0}, {"col", 1}, {"cameraName", "Entrance"}}, "INVALID_WINDOW_COORDINATE",
         "row and col must be positive integers"},
        {{{"windowIndex", 2.5}, {"cameraName", "Entrance"}}, "INVALID_WINDOW_INDEX", "windowIndex must be a positive integer"},
        {{{"windowIndex", -1}, {"cameraName", "Entrance"}}, "INVALID_WINDOW_INDEX", "windowIndex must be a positive integer"},
        {{{"cameraName", "Entrance"}}, "INVALID_WINDOW_INDEX", "windowIndex must be a positive integer"},
        {{{"windowIndex", 1}}, "INVALID_ARGUMENT", "Provide exactly one selector: cameraId or cameraName"},
        {{{"windowIndex", 1}, {"cameraName", "  "}}, "INVALID_ARGUMENT", "Provide exactly one selector: cameraId or cameraName"},
        {{{"windowIndex", 1}, {"cameraName", "Entrance"}, {"cameraId", idOf("Entrance")}}, "INVALID_ARGUMENT",
         "Provide exactly one selector: cameraId or cameraName"},
        {{{"windowIndex", 1}, {"cameraName", "Nowhere"}}, "CAMERA_NOT_FOUND", "No camera found with the specified cameraName"},
        {{{"windowIndex", 1}, {"cameraId", idOf("Entrance").toUpper()}}, "CAMERA_NOT_FOUND",
         "No camera found with the specified cameraId"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QJsonDocument(c.params).toJson(QJsonDocument::Compact).toStdString());
        const QJsonObject reply = call("cameras.add", c.params);
        EXPECT_EQ(codeOf(reply), c.code);
        EXPECT_EQ(messageOf(reply), c.message);
    }
    // The refused requests must not have made a tile; the loads below start from an empty grid.
    ASSERT_EQ(grid->getItemCount(), 0); // nothing placed

    ASSERT_TRUE(call("load.view", {{"viewId", orvtest::viewIdByName("All cameras")}}).contains("result"));
    ASSERT_EQ(grid->getItemCount(), 4);
    // By index, the name matched whatever its letter case.
    QJsonObject result = call("cameras.add", {{"windowIndex", 2}, {"cameraName", "ENTRANCE"}}, "a").value("result").toObject();
    ASSERT_FALSE(result.isEmpty());
    EXPECT_EQ(result.value("operation").toString(), "add.camera");
    EXPECT_EQ(result.value("requestIdEcho").toString(), "a");
    QJsonObject target = result.value("target").toObject();
    EXPECT_EQ(target.value("windowIndex").toInt(), 2);
    EXPECT_EQ(target.value("requestedWindowIndex").toInt(), 2);
    EXPECT_TRUE(target.value("windowIndexMatched").toBool());
    EXPECT_EQ(result.value("camera").toObject().value("cameraId").toString(), idOf("Entrance"));
    EXPECT_EQ(QAutomationBridge::collectGridTiles(grid).value(1).channelId, idOf("Entrance"));

    // Past the last tile: 4 tiles and index 7 give a 3 x 3 square, row 3, column 1.
    result = call("cameras.add", {{"windowIndex", 7}, {"cameraId", idOf("Entrance")}}).value("result").toObject();
    ASSERT_FALSE(result.isEmpty());
    EXPECT_EQ(grid->getItemCount(), 5);
    target = result.value("target").toObject();
    EXPECT_EQ(target.value("requestedWindowIndex").toInt(), 7);
    // The new tile's place in reading order need not be the index asked for, as there are only
    // five tiles. The flag has to say truthfully whether the two agree.
    EXPECT_EQ(target.value("windowIndexMatched").toBool(), target.value("windowIndex").toInt() == 7);
    const VideoItemData* made = nullptr;
    // The tile is found by the guid from the answer, since its place in the grid's data is not
    // known.
    for (const VideoItemData& entry : grid->itemData())
        if (entry.guid == target.value("guid").toString())
            made = &entry;
    ASSERT_NE(made, nullptr);
    // Column and row count from 0 here but from 1 in the request: QRect(0, 2, 1, 1) is row 3,
    // column 1, one cell in size.
    EXPECT_EQ(made->rect, QRect(0, 2, 1, 1));

    // By cell: the tile on that cell; the grid size counts the tiles and the cell.
    result = call("cameras.add", {{"row", 3}, {"col", 1}, {"cameraName", "Parking"}}).value("result").toObject();
    ASSERT_FALSE(result.isEmpty());
    target = result.value("target").toObject();
    EXPECT_EQ(target.value("guid").toString(), made->guid);
    EXPECT_EQ(target.value("row").toInt(), 3);
    EXPECT_EQ(target.value("gridSize").toInt(), 3);
    // The index belongs to the other way of naming a target and is left out when a cell was given.
    EXPECT_FALSE(target.contains("requestedWindowIndex"));
    EXPECT_EQ(made->channelID, idOf("Parking"));
}

// A tile made active by guid, by channel and by its place in windows.list;
// malformed, unknown and ambiguous targets refused.
TEST_F(DisplayTest, WindowActivations)
{
    ASSERT_TRUE(call("load.view", {{"viewId", orvtest::viewIdByName("All cameras")}}).contains("result"));
    // The list is taken once and used as the expectation for all activations; it stays valid
    // because activating changes neither the tiles nor their order.
    const QJsonArray windows = call("windows.list", {}).value("result").toObject().value("windows").toArray();
    ASSERT_EQ(windows.size(), 4);
    auto entry = [&](int i) { return windows.at(i).toObject(); };

    // Despite its name the method takes the tile's guid, not a camera name.
    QJsonObject result = call("windows.activate.byName", {{"name", entry(1).value("guid")}}, "n").value("result").toObject();
    EXPECT_EQ(result, (QJsonObject{{"success", true}, {"apiVersion", "automation/v1"}, {"requestIdEcho", "n"},
                                   {"message", "Tile activated successfully"},
                                   {"activatedGuid", entry(1).value("guid")}}));
    EXPECT_EQ(grid->activeVideoItemID(), entry(1).value("guid").toString());

    // Lowering the case shows that the channel is matched whatever its letter case.
    const QString channel = entry(2).value("channelId").toString().toLower();
    result = call("windows.activate.byId", {{"id", channel}}).value("result").toObject();
    EXPECT_EQ(result.value("activatedGuid").toString(), entry(2).value("guid").toString());
    EXPECT_EQ(result.value("channelId").toString(), channel); // as sent
    EXPECT_EQ(grid->activeVideoItemID(), entry(2).value("guid").toString());

    // The index counts from 0 here, while windowIndex in the list counts from 1: index 0 is the
    // tile listed with windowIndex 1.
    result = call("windows.activate.byIndex", {{"index", 0}}).value("result").toObject();
    EXPECT_EQ(result.value("activatedGuid").toString(), entry(0).value("guid").toString());
    EXPECT_EQ(grid->activeVideoItemID(), entry(0).value("guid").toString());

    struct Case {
        const char* method;
        QJsonObject params;
        const char* code;
        int status;
    };
    // A guid is checked for its form before it is looked up. Lower-case letters or a leading space
    // make it malformed; 32 times "A" is well formed and merely unknown, hence 404. The index must
    // be a JSON number, so "1" as text is refused, and 4 is the first beyond four tiles.
    const Case cases[] = {
        {"windows.activate.byName", {{"name", QString(32, QLatin1Char('a'))}}, "INVALID_GUID", 400},
        {"windows.activate.byName", {{"name", " " + entry(1).value("guid").toString()}}, "INVALID_GUID", 400},
        {"windows.activate.byName", {{"name", QString(32, QLatin1Char('A'))}}, "TILE_NOT_FOUND", 404},
        {"windows.activate.byName", {{"name", 7}}, "INVALID_GUID", 400},
        {"windows.activate.byId", {{"id", "xyz"}}, "INVALID_CHANNEL_ID", 400},
        {"windows.activate.byIndex", {{"index", -1}}, "INVALID_PARAMS", 400},
        {"windows.activate.byIndex", {{"index", 1.5}}, "INVALID_PARAMS", 400},
        {"windows.activate.byIndex", {{"index", "1"}}, "INVALID_PARAMS", 400},
        {"windows.activate.byIndex", {}, "INVALID_PARAMS", 400},
        {"windows.activate.byIndex", {{"index", 4}}, "WINDOW_INDEX_OUT_OF_RANGE", 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + QJsonDocument(c.params).toJson(QJsonDocument::Compact).toStdString());
        const QJsonObject reply = call(c.method, c.params);
        EXPECT_EQ(codeOf(reply), c.code);
        EXPECT_EQ(statusOf(reply), c.status);
    }
    EXPECT_EQ(grid->activeVideoItemID(), entry(0).value("guid").toString()); // unchanged by the refusals

    // A tile the grid made itself has a guid of 32 upper-case digits; the
    // same camera in two tiles: only a guid tells them apart.
    QQuickItem* dropped = orvtest::dropInMiddle(grid, entry(2).value("channelId").toString());
    ASSERT_NE(dropped, nullptr);
    QString droppedGuid;
    // The drop returns the item and not its guid, so the guid is found by asking the grid for the
    // item of each tile.
    for (const QAutomationBridge::GridTile& tile : QAutomationBridge::collectGridTiles(grid))
        if (grid->getVideoItem(tile.guid) == dropped)
            droppedGuid = tile.guid;
    EXPECT_TRUE(QRegularExpression("^[A-F0-9]{32}$").match(droppedGuid).hasMatch()) << droppedGuid.toStdString();
    EXPECT_TRUE(call("windows.activate.byName", {{"name", droppedGuid}}).contains("result"));
    // Activation refuses to choose between the two tiles and answers 409, whereas
    // screenshot.channel picks one of several by a fixed rule.
    const QJsonObject twice = call("windows.activate.byId", {{"id", channel}});
    EXPECT_EQ(codeOf(twice), "AMBIGUOUS_CHANNEL");
    EXPECT_EQ(statusOf(twice), 409);
}

int main(int argc, char** argv)
{
    orvtest::LiveGridProgram run;
    run.name = "automation_display_test";
    // The scenario with the e-map rights is found through ORV_SOURCE_DIR, which must be set in the
    // environment. The e-map tests depend on the rights it gives.
    run.scenario = std::string(std::getenv("ORV_SOURCE_DIR")) +
                   "/orv_app/client/automation_display/tests/automation_display.json";
    return livegridtest::runTests(argc, argv, run);
}
