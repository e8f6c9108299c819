// The UI-state queries and the test hooks through the real endpoint on
// 127.0.0.1: the data service signed in to the simulator's demo server, the
// real DynamicGridView.qml as the main frame's grid in an offscreen window
// with an export control, a face-search loader and named test objects, and a
// QWebSocket peer calling the methods.
#undef QT_WIDGETS_LIB

#include "automation_display_testsupport.h"

#include "automation/qautomationcatalogue.h"
#include "automation_data/automationtesthooks.h"
#include "settings/treemodel.h"
#include "timeline/qexportcontrol.h"
#include "timeline/qexportobject.h"

#include <QJsonArray>
#include <QQuickItem>

namespace {

using displaytest::DisplayTest;
using orvtest::ds;

// The frame with the event search in front, a face-search loader and the
// timeline panel handed the main window's export control; beside it the objects of the named-object
// hooks (over the grid, so that a click reaches them).
const QByteArray kFrame =
    "  property alias frame: frameObject\n"
    "  QExportControl { id: exportQueue }\n"
    "  QtObject { id: frameObject; objectName: 'frame'; property string activeTab: 'eventSearch'\n"
    "    property Item dynamicGridView: grid; property QtObject faceSearchLoader: faceLoader\n"
    "    property QtObject timelinePanel: QtObject { property QtObject exportControl: exportQueue } }\n"
    "  Loader { id: faceLoader; active: false\n"
    "    sourceComponent: Component { Item { property bool isLoading: true } } }\n"
    // A tab that exposes its result count and paging.
    "  Loader { objectName: 'pagedFaceLoader'\n"
    "    sourceComponent: Component { Item { property bool isLoading: false; property string currentPersonName: 'Ann'\n"
    "      property QtObject resultLoader: QtObject { property int totalResultCount: 45 }\n"
    "      property QtObject bottomBar: QtObject { property int currentPage: 2; property int numPerPage: 20\n"
    "        property int totalPage: 3; property int startNum: 21 } } } }\n"
    "  Rectangle { objectName: 'menuItem_open'; x: 10; y: 10; width: 40; height: 20; z: 5\n"
    "    property int clicks: 0; property int count: 7; property real ratio: 0.5; property string label: 'x'\n"
    "    property bool flag: false; readonly property int fixed: 1\n"
    "    MouseArea { anchors.fill: parent; onClicked: parent.clicks += 1 } }\n"
    "  Rectangle { objectName: 'menuItem_hidden'; visible: false; width: 10; height: 10 }\n"
    "  Rectangle { objectName: 'menuItem_disabled'; enabled: false; x: 60; y: 10; width: 10; height: 10; z: 5 }\n"
    "  Rectangle { objectName: 'menuItem_twice'; width: 1; height: 1 }\n"
    "  Rectangle { objectName: 'menuItem_twice'; width: 1; height: 1 }\n"
    "  Item { objectName: 'notAllowed_item'; property int count: 2 }\n"
    "  property QtObject action: QtObject { objectName: 'menuItem_action'; property int hits: 0\n"
    "    signal triggered(); onTriggered: hits += 1 }\n"
    "  property QtObject inert: QtObject { objectName: 'menuItem_inert' }\n";

// Fixture for the UI-state queries and the test hooks. Each test reaches them through the
// inherited call(), usually by way of result(), and checks the answer against the QML objects in
// kFrame or against the data service. Export tasks belong to holder and are merely listed by the
// data service, so TearDown has to undo both in order.
class UiStateTest : public DisplayTest {
protected:
    QByteArray frameMembers() const override { return kFrame; }
    // kFrame instantiates QExportControl, so the scene does not load unless this module is
    // imported beside the base imports.
    QByteArray frameImports() const override { return "import com.zolt.exportControl 1.0\n"; }
    // Order matters here: tasks leave the data service's list first, then holder destroys them,
    // then the base class takes down the scene. A task that has already been deleted shows as a
    // null QPointer and is skipped.
    void TearDown() override
    {
        // The data service lists tasks it does not own: they leave its list
        // before they go.
        for (const QPointer<QExportObject>& task : std::as_const(tasks))
            if (task)
                ds()->takeBackgroundTask(task);
        // Deletes the tasks still parented to the holder; by now the data service lists none of
        // them.
        holder.reset();
        DisplayTest::TearDown();
    }
    // Unwraps the "result" object of a reply. A refusal is a non-fatal failure that prints the
    // whole reply, and the empty object returned then fails the caller's comparisons too. The
    // default id "1" is the same as envelope()'s, so the two can be compared without naming an id.
    QJsonObject result(const QString& method, const QJsonObject& params = {}, const QString& id = "1")
    {
        const QJsonObject reply = call(method, params, id);
        EXPECT_TRUE(reply.contains("result")) << method.toStdString() << QJsonDocument(reply).toJson().constData();
        return reply.value("result").toObject();
    }
    // Performs the handshake that test.reset asks for. The identity is read straight from the
    // server object, and since that server runs inside the test program the program's own pid is
    // the matching one. An ASSERT here leaves this helper but not the calling test.
    void trust()
    {
        const QAutomationInstance& id = server->instanceIdentity();
        const QJsonObject trusted = call("trust.handshake", {{"instanceId", id.instanceId},
                                                             {"pid", qint64(QCoreApplication::applicationPid())},
                                                             {"startedAt", id.startedAt},
                                                             {"port", int(id.port)},
                                                             {"automationSecret", id.automationSecret}});
        ASSERT_TRUE(trusted.value("result").toObject().value("trusted").toBool());
    }
    // A client export task in `state`, listed in the data service's tasks.
    QExportObject* addExport(BackgroundTaskObject::TaskState state)
    {
        // The exported minute lies wholly in the past: at 12:00:00 the range is 11:50:00 to
        // 11:51:00.
        const QDateTime start = QDateTime::currentDateTime().addSecs(-600);
        // The last argument makes holder the owner, so the task outlives the call and is destroyed
        // in TearDown at the latest.
        auto* task = new QExportObject(orvtest::idOf("Entrance"), 0, start, start.addSecs(60), "/nonexistent/export",
                                       false, false, false, false, false, 0, 0, 0, false, QString(), QString(), false,
                                       0, 0, {}, holder.get());
        // Set before the task is listed, so that it enters the data service's list already in the
        // state under test.
        task->setTaskState(state);
        ds()->addBackgroundTask(task);
        tasks.append(task);
        return task;
    }
    // Finds an object with the same lookup the hooks use, but straight from the scene's window, so
    // it does not depend on the main window registered in GlobalData. The code the lookup writes
    // is dropped; a test that must have the object checks the pointer.
    QObject* named(const char* name) const
    {
        QString code;
        return automationdata::findTestObject(scene.window.get(), name, &code);
    }
    // Shows a view by way of the endpoint, as a peer would. A failure is recorded, but the ASSERT
    // returns from this helper alone and the test goes on.
    void loadView(const char* name)
    {
        ASSERT_TRUE(call("load.view", {{"viewId", orvtest::viewIdByName(name)}}).contains("result"));
    }

    // Parent of the export tasks; resetting it deletes those that are still alive.
    std::unique_ptr<QObject> holder = std::make_unique<QObject>();
    // Guarded pointers, because a cancelled task is deleted while a test may still be running.
    QList<QPointer<QExportObject>> tasks;
};

// The four head fields that the ui.* queries and most test.* queries here share. Not every answer
// has them: test.channels.list leaves out apiVersion and operation, and the named-object hooks
// echo no request id.
QJsonObject envelope(const char* operation, const char* id = "1")
{
    return {{"status", "ok"}, {"apiVersion", "automation/v1"}, {"requestIdEcho", id}, {"operation", operation}};
}

// Adds the fields of one answer to a head, which is taken by value and so left unchanged for the
// caller. Tests compare the result with the whole answer, so a field too many fails just as a
// missing one does.
QJsonObject with(QJsonObject head, const QJsonObject& more)
{
    for (auto it = more.begin(); it != more.end(); ++it)
        head.insert(it.key(), it.value());
    return head;
}

// Reads the tab from the frame's activeTab property, then holds two answers against the catalogue,
// and ends with the main window removed. That step has to stay last, since each call after it
// would meet the missing window.
TEST_F(UiStateTest, ActiveTabIsReportedAsTheFrameHoldsIt)
{
    // Arrays compare element by element, so the order of the names is part of what is checked.
    const QJsonArray valid{"main", "eventSearch", "faceSearch"};
    EXPECT_EQ(result("ui.getActiveTab", {}, "t"),
              with(envelope("ui.getActiveTab", "t"), {{"activeTab", "eventSearch"}, {"validTabs", valid}}));
    // A tab automation does not name is answered as it is.
    // The documented answer fields are there (the face-search tab with its
    // paging exposed).
    frame->setProperty("faceSearchLoader", QVariant::fromValue(named("pagedFaceLoader")));
    // Ties the catalogue to the live answers: each response field it documents must be present.
    // Fields that are answered but not documented are not noticed here.
    const QHash<QString, MethodContract> contracts = buildContractMap();
    for (const char* method : {"ui.getActiveTab", "ui.getFaceSearchState"}) {
        const QJsonObject answer = result(method);
        // value() gives an empty contract for an unknown method, and the loop below would then
        // pass without checking a field.
        ASSERT_TRUE(contracts.contains(method));
        for (const DocField& field : contracts.value(method).response)
            EXPECT_TRUE(answer.contains(field.name)) << method << " " << field.name.toStdString();
    }
    frame->setProperty("activeTab", "humanSearch");
    EXPECT_EQ(result("ui.getActiveTab").value("activeTab").toString(), "humanSearch");

    // Without the application window the lookup's error stands.
    GlobalData::instance()->setMainWindow(nullptr);
    // Both queries refuse with 503 when there is no window. test.getState, by contrast, still
    // answers, with a null view.
    for (const char* method : {"ui.getActiveTab", "ui.getFaceSearchState"}) {
        const QJsonObject reply = call(method, {});
        EXPECT_EQ(codeOf(reply), "WINDOW_NOT_READY") << method;
        EXPECT_EQ(statusOf(reply), 503);
        EXPECT_EQ(messageOf(reply), "Application window is not available");
    }
}

// Follows the lookup from the frame to the loader, to its item and to the item's properties. Each
// stage adds an object, and the answer grows with it; the last step removes the loader itself.
TEST_F(UiStateTest, FaceSearchStateStopsAtTheFirstMissingObject)
{
    QObject* loader = frame->property("faceSearchLoader").value<QObject*>();
    ASSERT_TRUE(loader);
    // Never opened: the loader holds no item.
    EXPECT_EQ(result("ui.getFaceSearchState", {}, "f"),
              with(envelope("ui.getFaceSearchState", "f"),
                   {{"tabLoaded", true}, {"tabReady", false}, {"message", "Face Search tab item not ready"}}));
    // A search in progress, then its results arrived.
    loader->setProperty("active", true);
    // The item is waited for, because setting active need not have produced it by the time
    // setProperty returns.
    ASSERT_TRUE(orvtest::waitFor([&] { return loader->property("item").value<QObject*>() != nullptr; }));
    // This item has isLoading and nothing else, so the answer has neither count nor paging fields
    // instead of zeros in their place.
    EXPECT_EQ(result("ui.getFaceSearchState", {}, "f"),
              with(envelope("ui.getFaceSearchState", "f"), {{"tabLoaded", true}, {"tabReady", true}, {"uiIsLoading", true}}));
    loader->property("item").value<QObject*>()->setProperty("isLoading", false);
    // The default of true makes a missing or non-boolean field fail the check.
    EXPECT_FALSE(result("ui.getFaceSearchState").value("uiIsLoading").toBool(true));
    // A tab that exposes its count and paging adds them.
    QObject* paged = named("pagedFaceLoader");
    ASSERT_TRUE(paged);
    frame->setProperty("faceSearchLoader", QVariant::fromValue(paged));
    // The numbers come from different objects below the item: the count from resultLoader, the
    // paging from bottomBar, the name from the item itself. They agree with each other: 45 results
    // at 20 a page make 3 pages, and page 2 starts at (2 - 1) * 20 + 1 = 21.
    EXPECT_EQ(result("ui.getFaceSearchState", {}, "f"),
              with(envelope("ui.getFaceSearchState", "f"),
                   {{"tabLoaded", true}, {"tabReady", true}, {"uiIsLoading", false}, {"uiTotalResultCount", 45},
                    {"uiCurrentPage", 2}, {"uiNumPerPage", 20}, {"uiTotalPage", 3}, {"uiStartNum", 21},
                    {"uiPersonName", "Ann"}}));
    // No loader at all.
    frame->setProperty("faceSearchLoader", QVariant::fromValue<QObject*>(nullptr));
    // With no loader there is no tabReady field at all, which sets this answer apart from a loader
    // that has no item yet.
    EXPECT_EQ(result("ui.getFaceSearchState", {}, "f"),
              with(envelope("ui.getFaceSearchState", "f"), {{"tabLoaded", false}, {"message", "Face Search tab not loaded"}}));
}

// Takes the state three times: with nothing shown, with a view and four export tasks, and with the
// grid and then the window gone.
TEST_F(UiStateTest, StateReportsSessionViewAndPendingExports)
{
    QJsonObject state = result("test.getState", {}, "s");
    // The expected session is read from the data service at run time, so the test does not depend
    // on the port or profile of the demo server.
    EXPECT_EQ(state.value("session").toObject(),
              (QJsonObject{{"state", "connected"}, {"profileGuid", ds()->loginProfileGUID()}, {"ip", ds()->ip()},
                           {"port", int(ds()->port())}}));
    // Nothing shown yet: no view, no camera tile.
    EXPECT_EQ(state.value("activeView").toObject(), (QJsonObject{{"channelCount", 0}}));
    EXPECT_EQ(state.value("pendingExports").toInt(), 0);
    // Compared with the data service's own count instead of a fixed number, as tasks other than
    // exports may be unfinished too.
    EXPECT_EQ(state.value("pendingTasks").toInt(), ds()->unfinishedTaskNum());
    for (const char* key : {"status", "apiVersion", "requestIdEcho", "operation"})
        EXPECT_EQ(state.value(key), envelope("test.getState", "s").value(key)) << key;

    loadView("All cameras");
    // One task for each of four states. NotStarted and Ongoing count as pending while Finished and
    // Error do not, so pendingExports is expected to be 2.
    addExport(BackgroundTaskObject::NotStarted);
    addExport(BackgroundTaskObject::Ongoing);
    addExport(BackgroundTaskObject::Finished);
    addExport(BackgroundTaskObject::Error);
    state = result("test.getState");
    const QString all = orvtest::viewIdByName("All cameras");
    // channelCount is 4, one for each of the demo server's cameras, and the id and name now appear
    // beside it.
    EXPECT_EQ(state.value("activeView").toObject(), (QJsonObject{{"id", all}, {"name", "All cameras"}, {"channelCount", 4}}));
    EXPECT_EQ(state.value("pendingExports").toInt(), 2);
    EXPECT_EQ(state.value("pendingTasks").toInt(), ds()->unfinishedTaskNum());

    // Without a grid the view is null, and nothing fails.
    frame->setProperty("dynamicGridView", QVariant::fromValue<QQuickItem*>(nullptr));
    // Null here means that there is no grid to ask. An empty grid is answered as an object with
    // channelCount 0, as at the start of the test.
    EXPECT_TRUE(result("test.getState").value("activeView").isNull());
    GlobalData::instance()->setMainWindow(nullptr);
    EXPECT_TRUE(result("test.getState").value("activeView").isNull());
}

// Covers the refusal without trust, a reset that has work to do, and a second reset that finds
// none.
TEST_F(UiStateTest, ResetNeedsTrustCancelsPendingExportsAndShowsTheMainTab)
{
    QJsonObject reply = call("test.reset", {});
    EXPECT_EQ(codeOf(reply), "TRUST_REQUIRED");
    EXPECT_EQ(statusOf(reply), 403);
    // The refused call must have changed nothing: the frame is still on the tab it started with.
    EXPECT_EQ(activeTab(), "eventSearch");
    trust();

    // The states are recorded as they change: a cancelled task is deleted a
    // second after it left the list.
    QList<int> states(3, -1);
    // Two pending tasks and one finished, so that a reset that cancelled all tasks would show up
    // in the count and in the states.
    const BackgroundTaskObject::TaskState initial[] = {BackgroundTaskObject::NotStarted, BackgroundTaskObject::Ongoing,
                                                       BackgroundTaskObject::Finished};
    for (int i = 0; i < 3; ++i) {
        QExportObject* task = addExport(initial[i]);
        // Recorded before connecting, since the finished task is expected not to change and would
        // otherwise be left at -1.
        states[i] = task->taskState();
        // With the task as context object the connection ends when the task is deleted. The index
        // is captured by value because the loop variable changes and is gone after the loop;
        // states is captured by reference so that the test sees the update.
        QObject::connect(task, &BackgroundTaskObject::taskStateChanged, task,
                         [task, i, &states] { states[i] = task->taskState(); });
    }
    auto* model = qobject_cast<TreeModel*>(ds()->bgTaskModel());
    ASSERT_TRUE(model);
    // Counted once the three tasks are listed, so the later comparison sees just the rows that the
    // reset removes.
    const int rows = model->rowCount();

    // resetView is true because the frame was on eventSearch. The second reset finds it on main
    // already and answers false, with no tasks to cancel.
    EXPECT_EQ(result("test.reset", {}, "r"), with(envelope("test.reset", "r"), {{"cancelledTasks", 2},
                                                                                {"clearedNotifications", 0},
                                                                                {"resetView", true}}));
    EXPECT_EQ(activeTab(), "main");
    // The finished task keeps its state; cancelling applies to the two that had not ended.
    EXPECT_EQ(states, (QList<int>{BackgroundTaskObject::UserCanceled, BackgroundTaskObject::UserCanceled,
                                  BackgroundTaskObject::Finished}));
    EXPECT_EQ(model->rowCount(), rows - 2); // the cancelled ones leave the list
    EXPECT_EQ(result("test.getState").value("pendingExports").toInt(), 0);

    // At once again: nothing left to do.
    EXPECT_EQ(result("test.reset", {}, "r"), with(envelope("test.reset", "r"), {{"cancelledTasks", 0},
                                                                                {"clearedNotifications", 0},
                                                                                {"resetView", false}}));
}

// Asks for the current view, camera and e-map on an empty grid, then with a view, then with an
// e-map. Showing one replaces the other, so the queries are expected to go back to null.
TEST_F(UiStateTest, CurrentViewCameraAndEmap)
{
    // Absent things are answered as explicit nulls with their keys kept, so a peer can read the
    // fields without testing for them.
    const QJsonObject nothing{{"viewId", QJsonValue::Null}, {"viewName", QJsonValue::Null}};
    EXPECT_EQ(result("test.getCurrentView", {}, "v"), with(envelope("test.getCurrentView", "v"), nothing));
    const QJsonObject noTile{{"channelId", QJsonValue::Null}, {"cameraName", QJsonValue::Null},
                             {"guid", QJsonValue::Null},      {"itemType", QJsonValue::Null},
                             {"isActive", false}};
    EXPECT_EQ(result("test.getCurrentCamera", {}, "c"), with(envelope("test.getCurrentCamera", "c"), noTile));
    EXPECT_EQ(result("test.getCurrentEmap", {}, "e"),
              with(envelope("test.getCurrentEmap", "e"), {{"emapId", QJsonValue::Null}, {"emapName", QJsonValue::Null}}));

    loadView("All cameras");
    QJsonObject view = result("test.getCurrentView");
    EXPECT_EQ(view.value("viewId").toString(), orvtest::viewIdByName("All cameras"));
    EXPECT_EQ(view.value("viewName").toString(), "All cameras");

    const QJsonArray windows = result("windows.list").value("windows").toArray();
    // Fatal, because index 1 is read and activated next.
    ASSERT_EQ(windows.size(), 4);
    const QJsonObject second = windows.at(1).toObject();
    // The second tile is chosen so that an answer that merely took the first one would fail.
    ASSERT_TRUE(call("windows.activate.byIndex", {{"index", 1}}).contains("result"));
    const QString channel = second.value("channelId").toString();
    QJsonObject camera = result("test.getCurrentCamera");
    EXPECT_EQ(camera.value("channelId").toString(), channel);
    // The name is looked up by the id from windows.list, which ties the camera answer to both the
    // grid and the data service.
    EXPECT_EQ(camera.value("cameraName").toString(), ds()->getChannel(channel)->channelName());
    EXPECT_EQ(camera.value("guid").toString(), second.value("guid").toString());
    EXPECT_EQ(camera.value("itemType").toString(), "camera");
    EXPECT_TRUE(camera.value("isActive").toBool());

    // An e-map on the grid: its tile has no camera.
    const QString ground = emapIdByName("Ground floor");
    ASSERT_TRUE(call("load.emap", {{"emapId", ground}}).contains("result"));
    EXPECT_EQ(result("test.getCurrentEmap"), with(envelope("test.getCurrentEmap"), {{"emapId", ground},
                                                                                    {"emapName", "Ground floor"}}));
    // The e-map's tile is activated explicitly, so that the camera query has an active tile to
    // describe.
    ASSERT_TRUE(call("windows.activate.byIndex", {{"index", 0}}).contains("result"));
    camera = result("test.getCurrentCamera");
    EXPECT_EQ(camera.value("itemType").toString(), "emap");
    EXPECT_TRUE(camera.value("channelId").isNull());
    EXPECT_TRUE(camera.value("cameraName").isNull());
    EXPECT_TRUE(camera.value("isActive").toBool());
    // Loading the e-map took the view off the grid, so the view named earlier must no longer be
    // reported.
    EXPECT_TRUE(result("test.getCurrentView").value("viewId").isNull());
}

// Compares the whole answer, including the order of the ids. This method's head has just status
// and requestIdEcho.
TEST_F(UiStateTest, ChannelListIsTheDataServicesOwn)
{
    const QJsonObject list = result("test.channels.list", {}, "c");
    EXPECT_EQ(list, (QJsonObject{{"status", "ok"}, {"requestIdEcho", "c"},
                                 {"channels", QJsonArray::fromStringList(ds()->getChannelIdList())}}));
    // Guards against both sides of the comparison above being empty.
    EXPECT_EQ(list.value("channels").toArray().size(), 4);
}

// Runs a table of refusals, each with its exact code, status and message, then checks that no
// refused write came through and that a missing window is refused as well.
TEST_F(UiStateTest, NamedObjectHookRefusals)
{
    struct Case {
        const char* method;
        QJsonObject params;
        const char* code;
        int status;
        QString message;
    };
    // The entries go from the parameters to the allowlist, the lookup, the item's state and the
    // property. A number is not taken as an objectName. The allowlist compares case and is
    // anchored at the start, so MenuItem_open and xmenuItem_open both fail. notAllowed_item is in
    // the scene and has the property, yet is refused by name, so a peer does not learn whether
    // such an object exists.
    const Case cases[] = {
        {"test.ui.click", {}, "INVALID_PARAMS", 400, "objectName is required"},
        {"test.ui.click", {{"objectName", 5}}, "INVALID_PARAMS", 400, "objectName is required"},
        {"test.ui.click", {{"objectName", "MenuItem_open"}}, "FORBIDDEN_OBJECT", 403,
         "objectName not in allowlist: MenuItem_open"},
        {"test.ui.click", {{"objectName", "xmenuItem_open"}}, "FORBIDDEN_OBJECT", 403,
         "objectName not in allowlist: xmenuItem_open"},
        {"test.ui.getProperty", {{"objectName", "notAllowed_item"}, {"property", "count"}}, "FORBIDDEN_OBJECT", 403,
         "objectName not in allowlist: notAllowed_item"},
        {"test.ui.getProperty", {{"objectName", "menuItem_open"}}, "INVALID_PARAMS", 400,
         "objectName and property are required"},
        {"test.ui.setProperty", {{"property", "count"}, {"value", 1}}, "INVALID_PARAMS", 400,
         "objectName and property are required"},
        {"test.ui.setProperty", {{"objectName", "menuItem_open"}, {"property", "count"}}, "INVALID_PARAMS", 400,
         "value is required"},
        {"test.ui.click", {{"objectName", "menuItem_none"}}, "OBJECT_NOT_FOUND", 404,
         "No object with objectName: menuItem_none"},
        {"test.ui.click", {{"objectName", "menuItem_twice"}}, "OBJECT_NOT_UNIQUE", 400,
         "Multiple objects with objectName: menuItem_twice"},
        {"test.ui.click", {{"objectName", "menuItem_hidden"}}, "ITEM_NOT_VISIBLE", 400,
         "Item is not visible: menuItem_hidden"},
        {"test.ui.click", {{"objectName", "menuItem_disabled"}}, "ITEM_NOT_ENABLED", 400,
         "Item is not enabled: menuItem_disabled"},
        {"test.ui.click", {{"objectName", "menuItem_inert"}}, "CLICK_FAILED", 500,
         "Object has no clicked/triggered signal: menuItem_inert"},
        {"test.ui.getProperty", {{"objectName", "menuItem_open"}, {"property", "nope"}}, "PROPERTY_NOT_FOUND", 404,
         "Property not found: nope"},
        {"test.ui.setProperty", {{"objectName", "menuItem_open"}, {"property", "fixed"}, {"value", 2}},
         "PROPERTY_NOT_WRITABLE", 403, "Property is not writable: fixed"},
    };
    for (const Case& c : cases) {
        const QJsonObject reply = call(c.method, c.params);
        EXPECT_EQ(codeOf(reply), c.code) << c.method << QJsonDocument(c.params).toJson().constData();
        EXPECT_EQ(statusOf(reply), c.status) << c.method;
        EXPECT_EQ(messageOf(reply), c.message) << c.method;
    }
    // The initial value from kFrame: the write without a value must not have stored anything.
    EXPECT_EQ(named("menuItem_open")->property("count").toInt(), 7);
    GlobalData::instance()->setMainWindow(nullptr);
    const QJsonObject reply = call("test.ui.click", {{"objectName", "menuItem_open"}});
    // The hooks answer a missing window with their own code and status 500, not with the
    // WINDOW_NOT_READY and 503 of the ui.* queries.
    EXPECT_EQ(codeOf(reply), "WINDOW_NOT_FOUND");
    EXPECT_EQ(statusOf(reply), 500);
}

// The working side of the hooks: a click on an item, a trigger on a plain object, and writes whose
// converted value is read back.
TEST_F(UiStateTest, NamedObjectHooksClickReadAndWrite)
{
    QObject* open = named("menuItem_open");
    ASSERT_TRUE(open);
    QJsonObject clicked = result("test.ui.click", {{"objectName", "menuItem_open"}});
    EXPECT_EQ(clicked.value("status").toString(), "ok");
    EXPECT_EQ(clicked.value("objectName").toString(), "menuItem_open");
    // A prefix check, as the QML engine appends a suffix to the class name of a type that declares
    // properties of its own.
    EXPECT_TRUE(clicked.value("type").toString().startsWith("QQuickRectangle")) << clicked.value("type").toString().toStdString();
    EXPECT_FALSE(clicked.contains("requestIdEcho"));
    EXPECT_EQ(open->property("clicks").toInt(), 1); // delivered before the answer
    // An object that is no item is triggered.
    EXPECT_TRUE(call("test.ui.click", {{"objectName", "menuItem_action"}}).contains("result"));
    // The object is held by a window property and is no visual item, so it has no place to click;
    // its triggered signal is emitted and the handler raises hits to 1.
    EXPECT_EQ(scene.window->property("action").value<QObject*>()->property("hits").toInt(), 1);

    // Writes one property of menuItem_open and returns the value field of the answer, which the
    // table compares with the converted value, not with the one sent.
    const auto set = [&](const char* property, const QJsonValue& value) {
        return result("test.ui.setProperty", {{"objectName", "menuItem_open"}, {"property", property}, {"value", value}})
            .value("value");
    };
    struct Case {
        const char* property;
        QJsonValue written;
        QJsonValue readBack;
    };
    // Numbers written to an int lose their fraction towards zero: 3.9 gives 3 and -3.9 gives -3.
    // The real property keeps 3.9. Null and an array have no text form and leave the label empty.
    const Case cases[] = {
        {"count", 3.9, 3},       {"count", -3.9, -3},  {"ratio", 3.9, 3.9}, {"ratio", 2, 2.0},
        {"label", "hello", "hello"}, {"label", QJsonValue::Null, ""}, {"label", QJsonArray{1}, ""},
        {"flag", true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(set(c.property, c.written), c.readBack) << c.property << " " << QJsonDocument(QJsonArray{c.written}).toJson().constData();
    // Read from the object itself, to show that the answered value was really stored; -3 is from
    // the last write to count.
    EXPECT_EQ(open->property("count").toInt(), -3);
    // ratio still holds 2 from the fourth row of the table. The answer is compared whole, so it
    // has no request id either.
    EXPECT_EQ(result("test.ui.getProperty", {{"objectName", "menuItem_open"}, {"property", "ratio"}}),
              (QJsonObject{{"status", "ok"}, {"objectName", "menuItem_open"}, {"property", "ratio"}, {"value", 2}}));
}

// The value conversions the property hooks use.
TEST(TestPropertyConversion, ValuesBothWays)
{
    using automationdata::testPropertyFromJson;
    using automationdata::testPropertyToJson;
    EXPECT_EQ(testPropertyToJson(QVariant(5u)), QJsonValue("5")); // unsigned: text
    // 2 to the power of 40 is beyond 32 bits but exact in a double, so it stays a JSON number.
    EXPECT_EQ(testPropertyToJson(QVariant(qint64(1) << 40)), QJsonValue(double(qint64(1) << 40)));
    EXPECT_EQ(testPropertyToJson(QVariant(1.5f)), QJsonValue("1.5")); // float: text
    // A type without a conversion becomes an empty string, not a JSON array.
    EXPECT_EQ(testPropertyToJson(QVariant(QStringList{"a", "b"})), QJsonValue(""));
    EXPECT_EQ(testPropertyToJson(QVariant(false)), QJsonValue(false));
    // 1e12 does not fit in 32 bits, so this fails if the value passes through an int on its way.
    EXPECT_EQ(testPropertyFromJson(QJsonValue(1e12), QMetaType::LongLong), QVariant(qint64(1000000000000)));
    // Cut towards zero: -7.7 gives -7, where rounding down would give -8.
    EXPECT_EQ(testPropertyFromJson(QJsonValue(-7.7), QMetaType::LongLong), QVariant(qint64(-7)));
    // An unsigned target gets no integer conversion: the number stays the double 7.7.
    EXPECT_EQ(testPropertyFromJson(QJsonValue(7.7), QMetaType::UInt), QVariant(7.7));
    // Text is handed on as text even for a bool target; it is not read as true here.
    EXPECT_EQ(testPropertyFromJson(QJsonValue("true"), QMetaType::Bool), QVariant(QStringLiteral("true")));
    EXPECT_EQ(testPropertyFromJson(QJsonValue(QJsonObject{}), QMetaType::Int), QVariant(QString()));
    // The bare prefix is enough for the allowlist, and its case counts: a small i in the next line
    // is refused.
    EXPECT_TRUE(automationdata::isTestObjectAllowed("menuItem_"));
    EXPECT_FALSE(automationdata::isTestObjectAllowed("menuitem_x"));
}

} // namespace

// The shared live-grid runner runs the tests, and what it returns becomes the exit code.
int main(int argc, char** argv)
{
    orvtest::LiveGridProgram run;
    run.name = "automation_data_uistate_test";
    return livegridtest::runTests(argc, argv, run);
}
