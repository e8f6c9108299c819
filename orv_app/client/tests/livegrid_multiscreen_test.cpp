// The display-assignment view and its tab variant offscreen on three screens
// (LEFT and MIDDLE on the main window's adapter, RIGHT on another one), over
// a data service signed in to the simulator's demo server: tiles to scale,
// drops, saved assignments, screen moves and removal, and the secondary
// process. The secondary process is this program started again by the data
// service (`createSubwinProcess`): it runs the view in secondary mode on
// RIGHT, connects to the main process's link with the secret it was handed,
// shows what it is sent and reports its state back.
#undef QT_WIDGETS_LIB

#include "panel_testsupport.h"

#include "settings/zoltsetting.h"

#include <QFile>
#include <QTemporaryDir>
#include <QWebSocket>

namespace {

using namespace paneltest;

// The main window on LEFT with a frame that records what it is asked, a
// stand-in secondary window (on MIDDLE) with its own frame, the view, and
// the item dragged onto it. RIGHT is another adapter's screen.
const char* kScene = R"(
import QtQuick
import QtQuick.Window
import "qrc:/"
Window {
    id: mainWindow
    x: 0; y: 0; width: 1600; height: 1200; visible: true
    property bool hasSubWin: false
    signal screenMoved(int oldIndex, int newIndex)
    property alias view: view
    property alias dragger: dragger
    property alias subWindow: subWindow
    property var opened: []
    property QtObject frame: QtObject {
        property var mainWin: mainWindow
        property string activeType: "view"
        property string activeId: "main-view"
        property bool isFullScreen: false
        property var subWindows: ({})
        function getActiveSubWindows(index) { return subWindows[index] || null }
    }
    Window {
        id: subWindow
        x: 1600; y: 0; width: 800; height: 600
        property var closeReasons: []
        property var loads: []
        property var screenTarget: null
        property int screenIndex: 1
        function requestClose(reason) { closeReasons = closeReasons.concat([reason]); close() }
        property QtObject frame: QtObject {
            function loadDefaultItem(t) { subWindow.loads = subWindow.loads.concat([t.targetType + ":" + t.targetID]) }
        }
    }
    MultiScreenEditView {
        id: view
        anchors.fill: parent
        mainFrame: mainWindow.frame
        linkPort: 0
        function screenOnOtherAdapter(name, own) { return name === "RIGHT" }
        onOpenSecondaryWindow: function(index, screen) { mainWindow.opened = mainWindow.opened.concat([index]) }
    }
    Item {
        id: dragger
        width: 10; height: 10
        property var dragItems: []
        property string channelID: ""
        property date eventTime: new Date(0)
        property string viewID: ""
        property string emapId: ""
        Drag.hotSpot.x: 5; Drag.hotSpot.y: 5
    }
}
)";

// The secondary process's scene: its main window on RIGHT, whose frame
// shows what the main process sends and reports it back.
const char* kSecondaryScene = R"(
import QtQuick
import QtQuick.Window
import "qrc:/"
Window {
    id: win
    x: 3200; y: 0; width: 1600; height: 1000; visible: true
    screen: Qt.application.screens[2]
    property bool hasSubWin: false
    property alias view: view
    property QtObject frame: QtObject {
        property var mainWin: win
        property string activeType: ""
        property string activeId: ""
        property bool isFullScreen: win.visibility === Window.FullScreen
        onIsFullScreenChanged: view.syncStateBetweenProcess()
        // As a secondary window does: a camera fills the screen.
        function loadDefaultItem(t) {
            activeType = t.targetType; activeId = t.targetID
            if (win.visibility === Window.FullScreen) view.syncStateBetweenProcess(); else win.showFullScreen()
        }
    }
    MultiScreenEditView {
        id: view
        anchors.fill: parent
        mainFrame: win.frame
        secondaryProcess: true
        linkPort: 0 /*PORT*/
    }
}
)";

// Compiles one of the inline scenes and hands its root window to the caller, who owns it. A scene
// that does not compile, or whose root is not a window, gives a null pointer together with a test
// failure carrying the QML errors. ADD_FAILURE does not stop the test, so the caller still has to
// check the pointer.
std::unique_ptr<QQuickWindow> make(const char* text, const char* url)
{
    QQmlComponent component(g_program.engine());
    component.setData(text, QUrl(QString::fromLatin1(url)));
    std::unique_ptr<QQuickWindow> w(qobject_cast<QQuickWindow*>(component.create()));
    if (!w)
        ADD_FAILURE() << component.errorString().toStdString();
    return w;
}

// Gives each test a newly built scene, while the signed-in data service and the settings store
// live on from one test to the next. What a test writes to the settings therefore has to be reset
// in SetUp.
class MultiScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The assignments are kept per login profile.
        ds()->setLoginProfileGUID(QStringLiteral("multiscreen-profile"));
        // Overwrites what an earlier test stored under this profile, so the saved() comparisons
        // start from nothing. The profile GUID is the key and has to be set first.
        setting()->saveSubWindows(ds()->loginProfileGUID(), QString());
        window = make(kScene, "qrc:/livegrid_multiscreen_test.qml");
        ASSERT_TRUE(window);
        view = window->property("view").value<QQuickItem*>();
        ASSERT_TRUE(view);
        // The tests read tile geometry and send drags through the window, so they start once it is
        // really exposed and not merely created.
        ASSERT_TRUE(orvtest::waitFor([&] { return window->isExposed(); }));
    }
    // Destroys the whole scene, the view included; `view` dangles from here until the next SetUp
    // assigns it.
    void TearDown() override { window.reset(); }
    // Evaluates a JavaScript expression in the view's own scope, which is how the tests reach
    // names such as `tiles` and `screenListModel`. Expressions about the host's objects, such as
    // `subWindow` or `opened`, are evaluated on the window instead.
    QVariant js(const QString& e) { return orvtest::evalIn(view, e); }
    // Reads one property of a tile by building an expression: tile(1, "width") evaluates
    // `tiles.itemAt(1).width`. The index is the screen's position in the model, so 0 is LEFT, 1
    // MIDDLE and 2 RIGHT.
    QVariant tile(int i, const char* property)
    {
        return js(QStringLiteral("tiles.itemAt(%1).%2").arg(i).arg(QLatin1String(property)));
    }
    static ZoltSetting* setting() { return ZoltSetting::instance(); }
    // Reads the assignments back from the settings, not from the view, so a comparison proves that
    // they were really stored. An entry has the form `screen,type,id;`.
    QString saved() { return setting()->loadSubWindows(ds()->loginProfileGUID()).join(';'); }

    std::unique_ptr<QQuickWindow> window;
    // Not owned: the item belongs to `window`.
    QQuickItem* view = nullptr;
};

// Checks the view as it stands right after loading, then after giving MIDDLE a camera, and last
// with a projection item set. The order matters, because the colours of an unused tile have to be
// read before setTarget changes them.
TEST_F(MultiScreen, TilesAreDrawnToScaleAndThePrimaryShowsTheMainWindow)
{
    // An assertion rather than an expectation, since the lines below index tiles 0 to 2.
    ASSERT_EQ(3, js("screenListModel.count").toInt());
    // 4800 x 1200 of screens in a 1600 x 1200 view.
    EXPECT_EQ(QRectF(0, 0, 4800, 1200), js("totalArea").toRectF());
    // The view keeps 40 pixels free across and 100 down, and the tighter direction decides. Here
    // that is min(1560 / 4800, 1100 / 1200) = min(0.325, 0.917) = 0.325.
    const double ratio = std::min((1600.0 - 40) / 4800, (1200.0 - 100) / 1200);
    EXPECT_DOUBLE_EQ(ratio, js("ratio").toDouble());
    // A tile is 4 pixels smaller than its scaled screen and moved in by 2, which leaves a gap
    // between neighbours. With 0.325, MIDDLE's tile is 520 - 4 = 516 wide and starts at 520 + 2 =
    // 522; RIGHT, 1000 high, gives 325 - 4 = 321.
    EXPECT_DOUBLE_EQ(1600 * ratio - 4, tile(1, "width").toDouble());
    EXPECT_DOUBLE_EQ(1600 * ratio + 2, tile(1, "x").toDouble());
    EXPECT_DOUBLE_EQ(1000 * ratio - 4, tile(2, "height").toDouble());

    EXPECT_TRUE(tile(0, "isPrimary").toBool());
    EXPECT_FALSE(tile(1, "isPrimary").toBool());
    EXPECT_EQ(0, js("primaryWindowIdx").toInt());
    // The primary tile has no assignment of its own: these two values are the `activeType` and
    // `activeId` of the scene's frame.
    EXPECT_EQ("view", js("screenListModel.get(0).targetType").toString());
    EXPECT_EQ("main-view", js("screenListModel.get(0).targetID").toString());
    EXPECT_TRUE(js("tiles.itemAt(0).controlledWindow === mainFrame.mainWin").toBool());
    // The answer comes from the scene's `screenOnOtherAdapter`, which goes by the screen name, so
    // the result does not depend on the graphics hardware of the machine running the test.
    EXPECT_FALSE(tile(1, "isDifferentGPU").toBool());
    EXPECT_TRUE(tile(2, "isDifferentGPU").toBool());

    // Colours and texts by state.
    EXPECT_EQ(QColor("#7f454b52"), tile(0, "color").value<QColor>());
    // Three states, three colours: LEFT has a target, MIDDLE is unused, RIGHT is unused and on
    // another adapter. Once MIDDLE gets a camera below, its tile takes the colour LEFT has here.
    EXPECT_EQ(QColor("#7f33393f"), tile(1, "color").value<QColor>());
    EXPECT_EQ(QColor("#7f3b3d42"), tile(2, "color").value<QColor>());
    QQuickItem* t1 = orvtest::itemInTree(view, "screenTile_1");
    ASSERT_TRUE(t1);
    // The number shown counts from 1, so the tile with index 1 reads "2".
    EXPECT_EQ("2", orvtest::itemInTree(t1, "screenNumber")->property("text").toString());
    EXPECT_EQ(QColor("#737d8c"), orvtest::itemInTree(t1, "screenNumber")->property("color").value<QColor>());
    EXPECT_EQ("1600x1200", orvtest::itemInTree(t1, "screenResolution")->property("text").toString());
    EXPECT_EQ("(Unused)", orvtest::itemInTree(t1, "screenTargetName")->property("text").toString());

    // Names and icons of each kind of target.
    const QString cam = idOf("Lobby");
    ASSERT_FALSE(cam.isEmpty());
    js(QStringLiteral("setTarget(1, 'camera', '%1', 0)").arg(cam));
    EXPECT_EQ("Lobby", orvtest::itemInTree(t1, "screenTargetName")->property("text").toString());
    EXPECT_EQ(QColor("#00d7eb"), orvtest::itemInTree(t1, "screenNumber")->property("color").value<QColor>());
    EXPECT_EQ(QColor("#7f454b52"), tile(1, "color").value<QColor>());
    EXPECT_TRUE(js(QStringLiteral("targetIcon('camera', '%1')").arg(cam)).toString().startsWith("qrc:/images/ic_"));
    EXPECT_EQ("qrc:/images/ic_eye_views.svg", js("targetIcon('view', 'x')").toString());
    EXPECT_EQ("4 Channels - 1", js("nameLine('layout', '1_0')").toString());
    EXPECT_EQ("qrc:/images/ic_4ch_layout.svg", js("targetIcon('layout', '1_0')").toString());

    EXPECT_EQ("Assign cameras, e-maps, or views to multiple displays",
              orvtest::itemInTree(view, "multiScreenTitle")->property("text").toString());
    EXPECT_TRUE(orvtest::itemInTree(view, "multiScreenHint")->isVisible());
    // Setting the item to project switches the view to picking an output: the title changes and
    // the hint goes away. It is not set back, as the view is discarded after this test.
    js("projectionItem = dragger");
    EXPECT_EQ("Choose output window", orvtest::itemInTree(view, "multiScreenTitle")->property("text").toString());
    EXPECT_FALSE(orvtest::itemInTree(view, "multiScreenHint")->isVisible());
}

// Follows MIDDLE through one continuous story: a drop with no window there, a drop with a window,
// a refused drop, full screen, close and saving. Each part builds on the tile state and the
// recorded calls left by the one before, so the blocks cannot be reordered.
TEST_F(MultiScreen, DropsAssignTargetsAndAreSaved)
{
    const QString cam = idOf("Lobby");
    ASSERT_FALSE(cam.isEmpty());
    QObject* dragger = window->property("dragger").value<QObject*>();
    auto* item = qobject_cast<QQuickItem*>(dragger);
    // A real drag over MIDDLE's tile, dropped.
    auto dragOnto = [&](int index, const QStringList& keys) {
        QQuickItem* t = orvtest::itemInTree(view, QStringLiteral("screenTile_%1").arg(index));
        // The centre of the tile in window coordinates. The dragger's hot spot is at (5, 5), so
        // the item is placed 5 pixels up and left of it for the hot spot to land exactly on the
        // centre.
        const QPointF c = t->mapToItem(window->contentItem(), QPointF(t->width() / 2, t->height() / 2));
        item->setPosition(c - QPointF(5, 5));
        // Turns the keys into a JavaScript array, {"channel"} becoming `['channel']`. Position and
        // keys have to be in place before the drag becomes active, because that is when the drop
        // area under it is entered and the keys are matched.
        orvtest::evalIn(window.get(), QStringLiteral("dragger.Drag.keys = %1").arg(
                                          "['" + keys.join("','") + "']"));
        orvtest::evalIn(window.get(), "dragger.Drag.active = true");
        // Returns the action the target accepted, or Qt::IgnoreAction when none took the drop.
        // Active is then set back to false so that the next call starts a new drag.
        const QVariant r = orvtest::evalIn(window.get(), "dragger.Drag.drop()");
        orvtest::evalIn(window.get(), "dragger.Drag.active = false");
        return r.toInt();
    };
    // The dragger's own `channelID` is still empty at this point, so the camera id found in the
    // tile after the drop can only have come from this list.
    orvtest::evalIn(window.get(), QStringLiteral("dragger.dragItems = [{ channelID: '%1' }]").arg(cam));
    // No window on MIDDLE yet: the host is asked to open one.
    EXPECT_NE(Qt::IgnoreAction, dragOnto(1, {"channel"}));
    EXPECT_EQ("camera", tile(1, "targetType").toString());
    EXPECT_EQ(cam, tile(1, "targetID").toString());
    EXPECT_EQ(QVariantList{1}, orvtest::evalIn(window.get(), "opened").toList());
    EXPECT_EQ(QStringLiteral("1,camera,%1;").arg(cam), saved()) << "the primary screen is never saved";

    // The frame's window on MIDDLE becomes the tile's and reloads; an event
    // starts 5 s before it happened.
    orvtest::evalIn(window.get(), "frame.subWindows = { 1: subWindow }");
    // With the window forgotten, the tile has to find it again through the frame's
    // `getActiveSubWindows`, which now returns one for index 1.
    js("tiles.itemAt(1).controlledWindow = null");
    // An event is described by the dragger's own properties instead of the list. The time less
    // 5000 ms is the 1700000000000 expected in the tile.
    orvtest::evalIn(window.get(), QStringLiteral("dragger.channelID = '%1'; dragger.eventTime = new Date(1700000005000)").arg(cam));
    EXPECT_NE(Qt::IgnoreAction, dragOnto(1, {"event"}));
    EXPECT_EQ("event", tile(1, "targetType").toString());
    EXPECT_EQ(1700000000000.0, tile(1, "eventTimestampInMs").toDouble());
    EXPECT_TRUE(js("tiles.itemAt(1).controlledWindow === mainFrame.mainWin.subWindow").toBool());
    EXPECT_EQ(QVariantList{QStringLiteral("event:%1").arg(cam)},
              orvtest::evalIn(window.get(), "subWindow.loads").toList());
    EXPECT_EQ(1, orvtest::evalIn(window.get(), "opened.length").toInt()) << "no second window";
    // Keys the view does not take leave the tile alone.
    EXPECT_EQ(Qt::IgnoreAction, dragOnto(1, {"vdMetaData"}));
    EXPECT_EQ("event", tile(1, "targetType").toString());
    // The stored entry holds the type and the id; the event's start time is not part of it.
    EXPECT_EQ(QStringLiteral("1,event,%1;").arg(cam), saved());

    // Full screen and Close act on MIDDLE's window.
    js("toggleTileFullScreen(1)");
    EXPECT_TRUE(orvtest::waitFor([&] { return orvtest::evalIn(window.get(), "subWindow.visibility").toInt() == QWindow::FullScreen; }));
    js("closeTile(1)");
    // The reason tells the window why it has to go. The tile and the stored assignment are both
    // cleared by the time closeTile returns, hence no waiting here.
    EXPECT_EQ(QVariantList{"tvwall_close"}, orvtest::evalIn(window.get(), "subWindow.closeReasons").toList());
    EXPECT_EQ("", tile(1, "targetType").toString());
    EXPECT_EQ("", saved());

    // Saved with the secondary process's screen and tabs on closing.
    js("setTarget(1, 'eventTab', 'tab-7', 0); setTarget(2, 'view', 'v-2', 0); subwinIndex = 2");
    js("saveSubwindows(false)");
    // The screen named by `subwinIndex` gets `subwin_` in front of its type, so loading can tell
    // which assignment goes to the secondary process. MIDDLE's entry, shown by this process, stays
    // plain.
    EXPECT_EQ("1,eventTab,tab-7;2,subwin_view,v-2;", saved());
    js("saveSubwindows(true)");
    // With true, the id of a tab is replaced by 0, so `tab-7` is not kept. The view's id `v-2` is
    // stored unchanged.
    EXPECT_EQ("1,eventTab,0;2,subwin_view,v-2;", saved());
    // The index was set by hand with no process behind it, so it goes back to -1, the value that
    // stands for no secondary process.
    js("subwinIndex = -1");
}

// Drives the view with a hand-made signal and hand-made screen lists; the platform keeps its three
// screens throughout. The targets are invented ids, as what counts here is where they end up.
TEST_F(MultiScreen, ScreenMovesSwapTargetsAndRemovedScreensClose)
{
    orvtest::evalIn(window.get(), "frame.subWindows = { 1: subWindow }");
    js("setTarget(1, 'camera', 'c-1', 0); tiles.itemAt(1).controlledWindow = mainFrame.mainWin.subWindow");
    // The main window went from LEFT to MIDDLE: MIDDLE's window goes to LEFT.
    QMetaObject::invokeMethod(window.get(), "screenMoved", Q_ARG(int, 0), Q_ARG(int, 1));
    EXPECT_EQ(1, js("primaryWindowIdx").toInt());
    EXPECT_EQ("camera", tile(0, "targetType").toString());
    EXPECT_EQ("view", tile(1, "targetType").toString());
    EXPECT_EQ("main-view", tile(1, "targetID").toString());
    EXPECT_TRUE(js("tiles.itemAt(1).controlledWindow === mainFrame.mainWin").toBool());
    EXPECT_TRUE(js("tiles.itemAt(0).controlledWindow === mainFrame.mainWin.subWindow").toBool());
    EXPECT_EQ(0, orvtest::evalIn(window.get(), "subWindow.x").toInt());
    EXPECT_EQ(0, orvtest::evalIn(window.get(), "subWindow.screenIndex").toInt());

    // RIGHT unplugged while it shows something: its window is asked to close.
    js("setTarget(2, 'view', 'v-2', 0); tiles.itemAt(2).controlledWindow = mainFrame.mainWin.subWindow");
    // Leaves RIGHT out of the list to act as the unplugging; passing the full list further down
    // brings it back.
    js("syncScreens([Qt.application.screens[0], Qt.application.screens[1]])");
    EXPECT_EQ(2, js("screenListModel.count").toInt());
    EXPECT_EQ(QVariantList{"screen_removed"}, orvtest::evalIn(window.get(), "subWindow.closeReasons").toList());
    js("syncScreens(Qt.application.screens)");
    EXPECT_EQ(3, js("screenListModel.count").toInt());
    EXPECT_EQ("", tile(2, "targetType").toString()) << "a screen comes back without a target";
}

// Runs the tab variant on the link and the screen model of the fixture's view. Sharing them is
// what lets a choice made in the tab appear in the same saved assignments.
TEST_F(MultiScreen, TheTabVariantSendsItsTargetToTheChosenScreen)
{
    QQmlComponent component(g_program.engine());
    component.setData(R"(
import QtQuick
import "qrc:/"
MultiScreenTabEditView {
    width: 1600; height: 1200
    targetType: "eventTab"
    property var opened: []
    function screenOnOtherAdapter(name, own) { return name === "RIGHT" }
    onOpenSecondaryWindow: function(index, screen) { opened = opened.concat([index]) }
})", QUrl("qrc:/livegrid_multiscreen_tab_test.qml"));
    std::unique_ptr<QObject> tab(component.create());
    ASSERT_TRUE(tab) << component.errorString().toStdString();
    auto* tabItem = qobject_cast<QQuickItem*>(tab.get());
    // Puts the tab into the window's scene, without which its visibility could not be checked.
    // This sets the visual parent alone: `tab` still owns the object and destroys it at the end of
    // the test, before TearDown destroys the window.
    tabItem->setParentItem(window->contentItem());
    QObject* link = js("wsServer").value<QObject*>();
    tab->setProperty("wsServer", QVariant::fromValue(link));
    tab->setProperty("mainWin", QVariant::fromValue<QObject*>(window.get()));
    tab->setProperty("screenListModel", js("screenListModel"));
    auto tjs = [&](const QString& e) { return orvtest::evalIn(tab.get(), e); };
    ASSERT_TRUE(orvtest::waitFor([&] { return tjs("screenListModel.get(0).isPrimary").toBool(); }));
    EXPECT_FALSE(tjs("screenListModel.get(1).isPrimary").toBool());
    EXPECT_EQ("view", tjs("screenListModel.get(0).targetType").toString());
    // The primary screen offers no Select button, in line with select(0) being refused at the end
    // of the test.
    EXPECT_FALSE(orvtest::itemInTree(tabItem, "tabScreenSelect_0")->isVisible());

    // Connected before the first select, so the count covers both calls: none after the first,
    // exactly one after the second.
    QSignalSpy done(GlobalData::instance(), SIGNAL(openTabInSubWindowDone(QString)));
    // With no window on MIDDLE, the choice is accepted and the host is asked to open one, but
    // nothing announces the tab as moved yet. The tab hides all the same.
    EXPECT_TRUE(tjs("select(1)").toBool());
    EXPECT_EQ(QVariantList{1}, tjs("opened").toList());
    EXPECT_EQ(0, done.count());
    EXPECT_FALSE(tabItem->isVisible());
    // The scene sets a `targetType` but no id for the tab, and the missing id is written as NONE.
    EXPECT_EQ("1,eventTab,NONE;", saved());
    // With a window there, it reloads and the tab is told.
    orvtest::evalIn(window.get(), "frame.subWindows = { 1: subWindow }");
    EXPECT_TRUE(tjs("select(1)").toBool());
    ASSERT_EQ(1, done.count());
    EXPECT_EQ("eventTab", done.at(0).at(0).toString());
    EXPECT_EQ(QVariantList{"eventTab:NONE"}, orvtest::evalIn(window.get(), "subWindow.loads").toList());
    EXPECT_FALSE(tjs("select(0)").toBool()) << "the primary screen has no Select";
}

// The secondary process: started for RIGHT when the saved assignments are
// loaded, it connects with the secret, shows the pending assignment full
// screen and reports it; full screen and Close reach it; its end clears
// RIGHT.
TEST_F(MultiScreen, TheSecondaryProcessIsStartedSteeredAndReportsBack)
{
    const QString cam = idOf("Lobby");
    ASSERT_FALSE(cam.isEmpty());
    QObject* link = js("wsServer").value<QObject*>();
    ASSERT_TRUE(link->property("listening").toBool());
    int port = 0;
    // The scene gives `linkPort` as 0, so the number in use has to be asked from the link.
    QMetaObject::invokeMethod(link, "serverPort", Q_RETURN_ARG(int, port));
    // The secondary process takes the port from its environment, so this has to be set before
    // loadSubwindows starts it.
    qputenv("ORV_TEST_LINK_PORT", QByteArray::number(port));

    // A local program without the secret is turned away.
    QWebSocket stray;
    // Watched before the socket is opened, so that a quick refusal is not missed.
    QSignalSpy strayClosed(&stray, &QWebSocket::disconnected);
    stray.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/?key=guess").arg(port)));
    EXPECT_TRUE(orvtest::waitFor([&] { return strayClosed.count() > 0; }, 10000));
    EXPECT_FALSE(link->property("connected").toBool());

    // Written in the form saveSubwindows produces: MIDDLE belongs to this process, while the
    // `subwin_` prefix sends RIGHT's camera to the secondary one.
    setting()->saveSubWindows(ds()->loginProfileGUID(), QStringLiteral("1,view,v-1;2,subwin_camera,%1;").arg(cam));
    QSignalSpy closed(ds(), SIGNAL(subwinClosed()));
    js("loadSubwindows()");
    EXPECT_EQ(2, js("subwinIndex").toInt());
    EXPECT_TRUE(orvtest::evalIn(window.get(), "hasSubWin").toBool());
    EXPECT_EQ(QVariantList{1}, orvtest::evalIn(window.get(), "opened").toList()) << "MIDDLE opens here";
    // The prefix is gone from the type once loaded: `subwin_camera` becomes a plain `camera` in
    // the tile.
    EXPECT_EQ("camera", tile(2, "targetType").toString());
    // The process has been started but has not connected yet, so its assignment waits in the link.
    // It has to be read before the event loop runs again in the wait below.
    EXPECT_EQ(QStringLiteral("2,camera,%1,true;").arg(cam), link->property("pendingMessage").toString());

    // The long limit covers a whole program start, including the data service and the scene,
    // before the link can be made.
    ASSERT_TRUE(orvtest::waitFor([&] { return link->property("connected").toBool(); }, 30000))
        << "the secondary process did not connect";
    EXPECT_EQ("", link->property("pendingMessage").toString());
    // It shows the camera full screen and says so.
    ASSERT_TRUE(orvtest::waitFor([&] { return tile(2, "isFullScreen").toBool(); }, 20000));
    EXPECT_EQ(cam, tile(2, "targetID").toString());

    js("toggleTileFullScreen(2)");
    // The window belongs to the other process, so the tile changes when that process reports back
    // and the result has to be waited for.
    EXPECT_TRUE(orvtest::waitFor([&] { return !tile(2, "isFullScreen").toBool(); }, 10000));

    js("closeTile(2)");
    // The tile is emptied at once, without waiting for the other process; its end arrives later as
    // `subwinClosed`, which puts `subwinIndex` back to -1.
    EXPECT_EQ("", tile(2, "targetType").toString());
    ASSERT_TRUE(orvtest::waitFor([&] { return closed.count() > 0; }, 20000)) << "the secondary process did not end";
    EXPECT_EQ(-1, js("subwinIndex").toInt());
}

// The secondary process's part: the view in secondary mode, until its
// window is closed (or 60 s pass).
int runSecondary(const QString& launchFile)
{
    // The file is not read here. It is removed first so that it does not stay behind on an early
    // return.
    QFile::remove(launchFile);
    if (!g_program.start("livegrid_multiscreen_test_secondary"))
        return 2;
    int rc = 0;
    {
        // The inner block ends the life of the component and the window before g_program.stop(),
        // since both depend on the program's QML engine.
        QQmlComponent component(g_program.engine());
        QByteArray text(kSecondaryScene);
        // Puts the main process's port into a copy of the scene, for example `linkPort: 45678`.
        // The variable must be set: an empty one leaves the property without a value, the scene
        // does not compile and the result is 3.
        text.replace("0 /*PORT*/", qgetenv("ORV_TEST_LINK_PORT"));
        component.setData(text, QUrl("qrc:/livegrid_multiscreen_secondary.qml"));
        std::unique_ptr<QObject> w(component.create());
        if (!w) {
            fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            rc = 3;
        } else {
            auto* win = qobject_cast<QQuickWindow*>(w.get());
            orvtest::waitFor([&] { return !win->isVisible(); }, 60000);
        }
    }
    g_program.stop();
    return rc;
}

} // namespace

int main(int argc, char** argv)
{
    // Three screens side by side; the secondary process inherits them.
    static QTemporaryDir config_dir;
    // The directory is static, so the file exists until this process exits, which covers a
    // secondary process started by one of the tests.
    const QString config = config_dir.filePath("screens.json");
    const QByteArray inherited = qgetenv("ORV_TEST_SCREENS");
    // A value that is already there came from the main process, and its file is used again so that
    // both processes see the same screens. The name is also put into the environment below for
    // that purpose.
    if (inherited.isEmpty()) {
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly))
            return 2;
        // The tests depend on these numbers: 4800 x 1200 in all, RIGHT 200 lower than the others,
        // and a pixel ratio of 1, so that sizes in QML equal the screen's pixels.
        f.write(R"({"screens":[
            {"name":"LEFT","x":0,"y":0,"width":1600,"height":1200,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1},
            {"name":"MIDDLE","x":1600,"y":0,"width":1600,"height":1200,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1},
            {"name":"RIGHT","x":3200,"y":0,"width":1600,"height":1000,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
        f.close();
        qputenv("ORV_TEST_SCREENS", config.toLocal8Bit());
    }
    // Qt picks its platform when the application object is created, so this has to come before
    // both ways of starting below.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + qgetenv("ORV_TEST_SCREENS"));
    // The argument marks a process started by the data service. It is looked for before the tests
    // are set up, otherwise the secondary process would run the tests itself. The prefix is 16
    // characters long, so `argv[i] + 16` is the path after the equals sign.
    for (int i = 1; i < argc; ++i)
        if (qstrncmp(argv[i], "-launchurl-file=", 16) == 0)
            return runSecondary(QString::fromLocal8Bit(argv[i] + 16));
    // The last argument is the condition for being ready. It includes the Lobby camera because
    // several tests look up its id straight away and stop if it is empty.
    return orvtest::runSignedInPanelTests(argc, argv, "livegrid_multiscreen_test", "demo", g_program, g_sim,
                                          [] { return ds()->quickDataReady() && !idOf("Lobby").isEmpty(); });
}
