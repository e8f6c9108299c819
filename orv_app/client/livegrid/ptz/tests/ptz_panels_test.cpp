// The PTZ documents in an offscreen scene on the data service signed in to
// the simulator: the tile's float panel, the live PTZ pad, the PTZ menu and
// the digital zoom slider. Mouse presses on the real buttons reach the
// simulator's camera, whose motion log is compared.
// The program runs a QGuiApplication: QtTest's mouse helpers must not take
// qApp for a QApplication because the widgets module is linked.
#undef QT_WIDGETS_LIB
#include "dataservice_testsupport.h"
#include "enginetestsupport.h"
#include "livegrid/ptz/zoltptzcontroler.h"
#include "ptztestsupport.h"
#include "qmlclienttestsupport.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunchannelinfo.h"
#include "appstate/globaldata.h"
#include "usbinput/zoltusbmanager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The program object, the simulator and the signed-in data service are shared by the whole run:
// main sets them up before RUN_ALL_TESTS and takes them down afterwards. A test that changes such
// shared state has to put it back, as the context menu test does with setIsFederate and
// setIsKeldrum.
orvtest::ClientQmlProgram g_program;
// Filled in by main before the tests run. The helpers below dereference it without a check, so
// they may be called only between the simulator's start and the reset at the end of main.
std::unique_ptr<orvsim::Simulator> g_sim;
// Limit for waits that depend on a round trip to the simulator or on video starting. Waits for a
// window to be exposed or active use the helper's own default instead.
constexpr int kWaitMs = 30000;
using ptztest::idOf;

// Takes a channel id, not a camera name, so callers pass the name through idOf first. The exact
// list comparisons count on the log having been emptied in SetUp.
QStringList motion(const QString& channelId)
{
    return ptztest::motion(*g_sim, channelId);
}

int requestsTo(const QString& part)
{
    return ptztest::requestsTo(*g_sim, part);
}

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

// The expression runs with `scope` as its scope object in that object's QML context, so it reaches
// the object's own functions and properties as well as ids of the test window such as `tile`. A
// QML error is recorded as a non-fatal failure with its text, and the caller carries on with
// whatever value came back.
QVariant eval(QObject* scope, const QString& expression)
{
    QQmlExpression e(qmlContext(scope), scope, expression);
    const QVariant v = e.evaluate();
    if (e.hasError())
        ADD_FAILURE() << e.error().toString().toStdString();
    return v;
}

class PtzPanels : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both logs are emptied before the test body, so exact motion lists and counts such as
        // `requestsTo(...) == 1` cover this test alone.
        g_sim->control("DELETE", "/agent-ops");
        g_sim->control("DELETE", "/requests");
    }
    void TearDown() override
    {
        // The window goes first, and the event loop then runs briefly so that work queued by its
        // destruction is handled before the next test clears the logs.
        window.reset();
        orvtest::pump(50);
    }

    // A window holding `body` (id `doc`) and a stand-in tile (id `tile`).
    QObject* load(const QString& body)
    {
        QQmlComponent component(g_program.engine());
        // The body must contain an object with the id `doc`, because the alias in the wrapper
        // refers to it and the component fails to compile otherwise. The relative import of
        // "dialog" is resolved against the qrc URL given as the document's base, not against the
        // working directory.
        component.setData(("import QtQuick\nimport QtQuick.Window\nimport \"dialog\"\n"
                           "Window { width: 400; height: 300; visible: true; color: 'black'\n"
                           "  property alias doc: doc\n  property alias tile: tile\n"
                           "  QtObject { id: tile; property var player: null; property string channelID: ''\n"
                           "    property bool isShowPTZControl: false; property bool isEnableClickGo: false }\n" +
                           body + " }")
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/ptz_panels_test.qml")));
        // On a QML error create() returns null, the cast passes that on, and the component's error
        // text goes into the failure. Callers get nullptr and stop with their own ASSERT.
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        EXPECT_TRUE(window) << component.errorString().toStdString();
        if (!window)
            return nullptr;
        EXPECT_TRUE(orvtest::waitFor([this] { return window->isExposed(); }));
        return window->property("doc").value<QObject*>();
    }
    // Searched by visual children: a Repeater's items have no object parent.
    static QQuickItem* find(QQuickItem* root, const QString& name)
    {
        // Depth first, with the root itself included. The first match wins, so an objectName used
        // in a test should be unique within the window.
        if (root->objectName() == name)
            return root;
        for (QQuickItem* c : root->childItems())
            if (QQuickItem* hit = find(c, name))
                return hit;
        return nullptr;
    }
    // A function that returns a value cannot use ASSERT_*, so a missing item is recorded here as a
    // non-fatal failure and null is handed to the caller.
    QQuickItem* child(const char* name)
    {
        QQuickItem* hit = find(window->contentItem(), QString::fromLatin1(name));
        EXPECT_TRUE(hit) << name;
        return hit;
    }
    // The middle of the item in scene coordinates, which QTest takes as window coordinates. An
    // item 40 by 20 is hit at its local point (20, 10), wherever its parents place it.
    QPoint centre(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); }
    // The ASSERT leaves only this helper, not the test that called it. A test that must not go on
    // without the press has to check for its effect, as the waits on received() do.
    void press(const char* name)
    {
        QQuickItem* b = child(name);
        ASSERT_TRUE(b) << name;
        QTest::mousePress(window.get(), Qt::LeftButton, {}, centre(b));
    }
    void release(const char* name)
    {
        QQuickItem* b = child(name);
        ASSERT_TRUE(b) << name;
        QTest::mouseRelease(window.get(), Qt::LeftButton, {}, centre(b));
    }
    void click(const char* name)
    {
        press(name);
        release(name);
    }
    // Takes the camera's name and waits until its log holds at least n entries, counted from SetUp
    // and not from the last call. Surplus entries pass here; the exact list comparisons that
    // follow are what catch them.
    static bool received(const QString& camera, int n)
    {
        return orvtest::waitFor([&] { return motion(idOf(camera)).size() >= n; }, kWaitMs);
    }

    // Owns the loaded document, so the pointers from load(), child() and the `tile` property are
    // valid until the next load() or TearDown.
    std::unique_ptr<QQuickWindow> window;
};

} // namespace

TEST_F(PtzPanels, FloatPanelDrivesTheCameraAndHidingEndsItsWorker)
{
    QObject* panel = load("PTZFloatPanel { id: doc }");
    ASSERT_TRUE(panel);
    auto* ptz = panel->property("controller").value<ZoltPtzControler*>();
    ASSERT_TRUE(ptz);
    // Buttons follow the flags: a fixed camera has none, a continuous one all.
    panel->setProperty("channelID", idOf("Fixed"));
    for (const char* b : {"ptzFloat_up", "ptzFloat_left", "ptzFloat_zoomIn", "ptzFloat_focusFar"})
        EXPECT_FALSE(child(b)->isEnabled()) << b;
    panel->setProperty("channelID", idOf("Continuous"));
    for (const char* b : {"ptzFloat_up", "ptzFloat_down", "ptzFloat_left", "ptzFloat_right", "ptzFloat_zoomIn",
                          "ptzFloat_zoomOut", "ptzFloat_focusNear", "ptzFloat_focusFar"})
        EXPECT_TRUE(child(b)->isEnabled()) << b;

    // The release waits until the start has reached the camera, and the comparison waits for the
    // stop. The log is therefore complete when it is compared.
    press("ptzFloat_right");
    ASSERT_TRUE(received("Continuous", 1));
    release("ptzFloat_right");
    ASSERT_TRUE(received("Continuous", 2));
    EXPECT_EQ(motion(idOf("Continuous")), QStringList({"start right", "stop right"}));
    // The worker outlives the button press, which gives the hiding step below something to end.
    EXPECT_TRUE(ptz->hasWorker());

    QSignalSpy closed(panel, SIGNAL(sendPressedCloseBtn()));
    // The button is only expected to raise its signal; hiding the panel is done by the test, in
    // the place of the panel's owner.
    click("ptzFloat_close");
    EXPECT_EQ(closed.count(), 1);
    // Hidden with no button held: the close command still ends the worker.
    // The close stops the continuous camera once more before the worker ends.
    qobject_cast<QQuickItem*>(panel)->setVisible(false);
    EXPECT_FALSE(ptz->hasWorker());
    // Two entries came from the press and release, so the stop sent on closing is the third.
    ASSERT_TRUE(received("Continuous", 3));
    EXPECT_EQ(motion(idOf("Continuous")).last(), "stop right");

    // Fisheye mode: the press goes out as the panel's fisheye signal.
    qobject_cast<QQuickItem*>(panel)->setVisible(true);
    panel->setProperty("fisheyeBrandType", int(ZoltPtzControler::ZDewarp));
    panel->setProperty("fisheyeViewType", int(ZoltPtzControler::VCAM));
    // The signal is looked up by its signature string because it belongs to the QML document and
    // has no C++ member to point to.
    QSignalSpy fisheye(panel, SIGNAL(sendFisheyeCommand(int, bool)));
    press("ptzFloat_up");
    release("ptzFloat_up");
    // The first signal must carry command 0 with the pressed flag true, and the last one false.
    // The motion count then has to stay at 3, since a fisheye press must not also move the camera.
    ASSERT_GE(fisheye.count(), 2);
    EXPECT_EQ(fisheye.first().at(0).toInt(), 0);
    EXPECT_TRUE(fisheye.first().at(1).toBool());
    EXPECT_FALSE(fisheye.last().at(1).toBool());
    EXPECT_EQ(motion(idOf("Continuous")).size(), 3);
}

TEST_F(PtzPanels, LivePadFollowsTheActiveTile)
{
    QObject* pad = load("ControlPanel { id: doc; activeItem: tile }");
    ASSERT_TRUE(pad);
    QObject* tile = window->property("tile").value<QObject*>();
    struct Row {
        const char* camera;
        bool supportPTZ, upDown, diagonal, preset;
    } rows[] = {
        {"Stepped", true, true, true, true},       // both axes, stepped: diagonals
        {"Continuous", true, true, false, false},  // continuous, first kind: no diagonals
        {"ContinuousX", true, true, true, false},  // second kind: diagonals
        {"Fixed", false, false, false, false},
    };
    // The order of the rows matters further down. Both continuous cameras are selected and left
    // inside this loop, so each already has a "stop up" in its log before its buttons are pressed.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.camera);
        tile->setProperty("channelID", idOf(r.camera));
        orvtest::pump(20);
        EXPECT_EQ(pad->property("supportPTZ").toBool(), r.supportPTZ);
        ASSERT_TRUE(child("livePtz_up") && child("livePtz_upRight") && child("livePtz_downLeft"));
        EXPECT_EQ(child("livePtz_up")->isEnabled(), r.upDown && r.supportPTZ);
        EXPECT_EQ(child("livePtz_upRight")->isEnabled(), r.diagonal && r.supportPTZ);
        EXPECT_EQ(child("livePtz_downLeft")->isEnabled(), r.diagonal && r.supportPTZ);
        EXPECT_EQ(pad->property("supportPreset").toBool(), r.preset);
    }

    // Leaving a continuous camera stopped it (the pad went on to "Fixed"
    // above): that stop is queued before the press, and the worker sends in order.
    tile->setProperty("channelID", idOf("ContinuousX"));
    orvtest::pump(20);
    press("livePtz_upRight");
    // Two entries are the queued "stop up" and the new "start up_right"; the release adds the
    // third. Waiting for just one here would let the test go on before the press had arrived.
    ASSERT_TRUE(received("ContinuousX", 2));
    release("livePtz_upRight");
    ASSERT_TRUE(received("ContinuousX", 3));
    EXPECT_EQ(motion(idOf("ContinuousX")), QStringList({"stop up", "start up_right", "stop up_right"}));
    EXPECT_FALSE(child("livePtz_autoFocus")->isEnabled()); // no auto-focus bit
    // Auto focus is one press command.
    tile->setProperty("channelID", idOf("Continuous"));
    orvtest::pump(20);
    click("livePtz_autoFocus");
    // The "stop up" from the loop plus one auto_focus make two. A release that sent something of
    // its own would show up as an extra entry.
    ASSERT_TRUE(received("Continuous", 2));
    EXPECT_EQ(motion(idOf("Continuous")), QStringList({"stop up", "auto_focus"}));

    // Preset menu: the channel's names, a separator, then the refresh row;
    // choosing the second row sends its preset.
    tile->setProperty("channelID", idOf("Stepped"));
    orvtest::pump(20);
    // Opens the menu anew on each call and leaves it open, so activate() can follow directly. Rows
    // are flattened to text, with type 2 as '---' and disabled rows prefixed by '(off) ', so one
    // comparison covers order, wording and enabled state.
    auto menuRows = [&] {
        eval(pad, "openPresetMenu()");
        QStringList rows;
        const QVariantList items =
            eval(pad, "(function () { var r = []; for (var i = 0; i < presetMenu.items.length; ++i) {"
                      " var it = presetMenu.items[i]; r.push(it.type === 2 ? '---' : (it.enabled ? '' : '(off) ') + "
                      "it.text) } return r })()")
                .toList();
        for (const QVariant& v : items)
            rows << v.toString();
        return rows;
    };
    EXPECT_EQ(menuRows(), QStringList({"Home", "Gate", "---", "Refresh Preset Position Settings"}));
    EXPECT_TRUE(eval(pad, "presetMenu.visible").toBool());
    eval(pad, "presetMenu.activate(1)");
    // The row number and the preset index in the request path both count from zero, so row 1,
    // "Gate", calls preset 1. An accepted choice also closes the menu, unlike the disabled row
    // tried below.
    EXPECT_TRUE(orvtest::waitFor([] { return requestsTo("/preset_list/1/action_list/goto/invoke") == 1; }, kWaitMs));
    EXPECT_FALSE(eval(pad, "presetMenu.visible").toBool());
    tile->setProperty("channelID", idOf("Fixed"));
    orvtest::pump(20);
    EXPECT_EQ(menuRows(), QStringList({"(off) No preset points", "---", "Refresh Preset Position Settings"}));
    eval(pad, "presetMenu.activate(0)"); // disabled: nothing happens
    EXPECT_TRUE(eval(pad, "presetMenu.visible").toBool());
    eval(pad, "presetMenu.close()");
}

TEST_F(PtzPanels, PtzMenuEntriesFollowTheChannel)
{
    QObject* menu = load("PTZMenu { id: doc }");
    ASSERT_TRUE(menu);
    QObject* tile = window->property("tile").value<QObject*>();
    // Selects the camera on the tile and asks for the entries without opening the menu. The `||
    // []` turns a null or undefined result into an empty list.
    auto keys = [&](const QString& camera) {
        tile->setProperty("channelID", idOf(camera));
        QStringList out;
        for (const QVariant& e : eval(menu, "buildEntries(tile) || []").toList())
            out << e.toMap().value("key").toString();
        return out;
    };
    // Set-position support brings "Click and go"; presets the two sub-menus.
    EXPECT_EQ(keys("Stepped"), QStringList({"clickGo", "ptzControl", "preset", "cruising"}));
    EXPECT_EQ(keys("Continuous"), QStringList({"ptzControl", "preset", "cruising"}));
    // A camera without PTZ support keeps only the presets; without a
    // channel the menu does not open.
    EXPECT_EQ(keys("Fixed"), QStringList({"preset"}));
    tile->setProperty("channelID", QString());
    EXPECT_FALSE(eval(menu, "showMenu(tile)").toBool());

    tile->setProperty("channelID", idOf("Stepped"));
    ASSERT_TRUE(eval(menu, "showMenu(tile)").toBool());
    // The indexes rely on the order checked above for "Stepped": entry 1 is ptzControl, which sets
    // the flag on the tile, and entry 2 is preset, whose first sub-row calls preset 0.
    eval(menu, "run(entries[1])");
    EXPECT_TRUE(tile->property("isShowPTZControl").toBool());
    eval(menu, "run(entries[2].subModel[0])");
    EXPECT_TRUE(orvtest::waitFor([] { return requestsTo("/preset_list/0/action_list/goto/invoke") == 1; }, kWaitMs));
}

TEST_F(PtzPanels, AutoCruisingDialogEditsAndAppliesTheTour)
{
    // The dialog sits inside a plain Item that carries the id `doc`, and the test reaches it
    // through the alias on that host.
    QObject* host = load("Item { id: doc; property alias dialog: dialog\n"
                         "  AutoCrusingConfigDialog { id: dialog } }");
    ASSERT_TRUE(host);
    QObject* dialog = host->property("dialog").value<QObject*>();
    ASSERT_TRUE(dialog);
    QObject* tile = window->property("tile").value<QObject*>();
    const QString stepped = idOf("Stepped");
    tile->setProperty("channelID", stepped);
    eval(dialog, "showDialog(tile)");
    // The window reports itself shown after show() returned; the dialog fills
    // itself then.
    ASSERT_TRUE(orvtest::waitFor([&] { return dialog->property("dialogShown").toBool(); }, kWaitMs));
    EXPECT_EQ(eval(dialog, "presetBox.model").toStringList(), QStringList({"Home", "Gate"}));
    EXPECT_EQ(eval(dialog, "intervalInput.text").toString(), "3");
    // The preview plays the camera live while the dialog is shown.
    auto* preview = eval(dialog, "previewSurface").value<QObject*>();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(orvtest::waitFor([&] { return preview->property("hasVideo").toBool(); }, kWaitMs)) << "no preview";
    EXPECT_EQ(eval(dialog, "previewPlayer.channelID").toString(), stepped);
    // The interval's range decides "Add" and the hint.
    struct Row {
        const char* text;
        bool valid;
    } rows[] = {{"2", false}, {"301", false}, {"", false}, {"3", true}, {"300", true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        eval(dialog, QStringLiteral("intervalInput.text = '%1'").arg(QString::fromLatin1(r.text)));
        EXPECT_EQ(dialog->property("addEnabled").toBool(), r.valid);
        EXPECT_EQ(eval(dialog, "tourRows.listViewCount >= 0 && !intervalValid").toBool(), !r.valid);
    }
    // Choosing a preset moves the camera there.
    g_sim->control("DELETE", "/requests");
    eval(dialog, "presetBox.currentIndex = 1");
    EXPECT_TRUE(orvtest::waitFor([] { return requestsTo("/preset_list/1/action_list/goto/invoke") == 1; }, kWaitMs));
    eval(dialog, "tourRows.clear(); intervalInput.text = '7'; add()");
    EXPECT_EQ(eval(dialog, "tourRows.listViewCount").toInt(), 1);
    // A tour needs at least two rows. The short pump gives a request time to appear before the
    // count is checked, and the dialog has to stay open so that the user can go on editing.
    eval(dialog, "apply()"); // one row: not sent
    orvtest::pump(100);
    EXPECT_EQ(requestsTo("/auto_cruising/preset_list"), 0);
    EXPECT_TRUE(dialog->property("visible").toBool());
    eval(dialog, "presetBox.currentIndex = 0; intervalInput.text = '12'");
    eval(dialog, "add()");
    // Adding a row also selects it: the second row has index 1.
    EXPECT_EQ(eval(dialog, "tourRows.listViewSelectedIdx").toInt(), 1);
    QSignalSpy accepted(dialog, SIGNAL(accepted()));
    eval(dialog, "enableSwitch.checked = true; apply()");
    // The signal is counted right after apply() returns, while the request travels to the
    // simulator and has to be waited for.
    EXPECT_EQ(accepted.count(), 1);
    ASSERT_TRUE(orvtest::waitFor([] { return requestsTo("/auto_cruising/preset_list") == 1; }, kWaitMs));
    // Reads the tour back as the simulator received it, keyed by channel id. The rows must keep
    // the order in which they were added, preset 1 with 7 and then preset 0 with 12, and not be
    // sorted by preset index.
    const QJsonObject tours = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/agent-ops")))
                                  .object()
                                  .value("tours")
                                  .toObject();
    const QJsonObject sent = tours.value(stepped).toObject();
    EXPECT_TRUE(sent.value("enable").toBool());
    EXPECT_FALSE(sent.value("stop_when_ptzing").toBool());
    const QJsonArray list = sent.value("preset_list").toArray();
    ASSERT_EQ(list.size(), 2) << QJsonDocument(tours).toJson().toStdString();
    EXPECT_EQ(list[0].toObject().value("preset_index").toInt(), 1);
    EXPECT_EQ(list[0].toObject().value("interval").toInt(), 7);
    EXPECT_EQ(list[1].toObject().value("preset_index").toInt(), 0);
    EXPECT_EQ(list[1].toObject().value("interval").toInt(), 12);
    // Closed, it lets its player go.
    eval(dialog, "close()");
    EXPECT_TRUE(orvtest::waitFor([&] { return eval(dialog, "previewPlayer === null").toBool(); }, kWaitMs));
}

TEST_F(PtzPanels, DigitalZoomSliderClampsAndFollowsTheSurface)
{
    QObject* zoom = load("DigitalZoomFloatPanel { id: doc; y: 100 }");
    ASSERT_TRUE(zoom);
    // The value starts at 0, and minus must not take it below that.
    click("digitalZoom_minus");
    EXPECT_EQ(zoom->property("value").toInt(), 0);
    // One click changes the value by 5, so 19 clicks reach 95. The last two of the 21 would lead
    // to 105 and must have no effect.
    for (int i = 0; i < 21; ++i)
        click("digitalZoom_plus");
    EXPECT_EQ(zoom->property("value").toInt(), 95);
    // A value set from outside replaces the slider's own, and the next click counts from there: 40
    // - 5 = 35.
    zoom->setProperty("extValue", 40);
    EXPECT_EQ(zoom->property("value").toInt(), 40);
    click("digitalZoom_minus");
    EXPECT_EQ(zoom->property("value").toInt(), 35);
}

TEST_F(PtzPanels, UsbManagerCommandsGoToThePanelOfTheActiveWindowOnly)
{
    QObject* pad = load("ControlPanel { id: doc; activeItem: tile }");
    ASSERT_TRUE(pad);
    QObject* tile = window->property("tile").value<QObject*>();
    tile->setProperty("channelID", idOf("ContinuousX"));
    orvtest::pump(20);
    // The manager is the one the panel listens to, so emitting its signals stands in for a
    // connected device. The window must be active first, or the panel drops the commands.
    ZoltUsbManager* usb = GlobalData::instance()->usbManager();
    ASSERT_TRUE(usb);
    window->requestActivate();
    ASSERT_TRUE(orvtest::waitFor([this] { return window->isActive(); }));
    emit usb->sendCmd(ZoltPtzControler::PTZUpRightBtn, true);
    ASSERT_TRUE(received("ContinuousX", 1));
    emit usb->sendCmd(ZoltPtzControler::PTZUpRightBtn, false);
    ASSERT_TRUE(received("ContinuousX", 2));
    // The argument is the zero-based preset index, as in the request path.
    emit usb->sendPresetCmd(1);
    EXPECT_TRUE(orvtest::waitFor([] { return requestsTo("/preset_list/1/action_list/goto/invoke") == 1; }, kWaitMs));

    // Another window active: this panel ignores the keyboard.
    QQuickWindow other;
    other.resize(100, 100);
    other.show();
    other.requestActivate();
    ASSERT_TRUE(orvtest::waitFor([&] { return other.isActive() && !window->isActive(); }));
    emit usb->sendCmd(ZoltPtzControler::PTZLeftBtn, true);
    emit usb->sendCmd(ZoltPtzControler::PTZLeftBtn, false);
    // Back to this window: the auto-focus press is the marker that everything
    // sent before it has arrived.
    window->requestActivate();
    ASSERT_TRUE(orvtest::waitFor([this] { return window->isActive(); }));
    emit usb->sendCmd(ZoltPtzControler::PTZAutoFocusBtn, true);
    // The worker sends in order, so a left press let through by the inactive panel would stand
    // before auto_focus. Two entries from the first press and release plus the marker make three,
    // and the exact list shows that nothing came between.
    ASSERT_TRUE(received("ContinuousX", 3));
    EXPECT_EQ(motion(idOf("ContinuousX")), QStringList({"start up_right", "stop up_right", "auto_focus"}));
}

TEST_F(PtzPanels, ItemContextMenuRowsFollowKindRightsAndState)
{
    QObject* menu = load("ActiveItemMenu { id: doc }");
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName(), "main_itemContextMenu");
    auto row = [&](const QString& key) { return eval(menu, "row('" + key + "')").value<QObject*>(); };
    // False both for a hidden row and for a key that has no row, so a negative check accepts
    // either.
    auto shown = [&](const QString& key) {
        QObject* r = row(key);
        return r && r->property("visible").toBool();
    };
    auto enabled = [&](const QString& key) {
        QObject* r = row(key);
        return r && r->property("enabled").toBool();
    };
    auto choose = [&](const QString& key) { eval(menu, "activate(rowIndex('" + key + "'))"); };
    // Runs the assignments as script in the menu's scope, then lets the event loop turn so that
    // dependent rows settle before they are checked.
    auto set = [&](const QString& assignments) { eval(menu, assignments); orvtest::pump(10); };

    // A local view: "Discard changes" only enabled when modified, and it
    // removes the view without asking.
    set("itemType = 'view'; itemID = 'local-1'; itemName = 'Mine'; isLocal = true; modified = false; isLocked = false");
    EXPECT_TRUE(shown("discard"));
    EXPECT_FALSE(enabled("discard"));
    EXPECT_FALSE(shown("rename"));
    EXPECT_FALSE(shown("delete"));
    EXPECT_FALSE(shown("lockView"));
    set("modified = true");
    EXPECT_TRUE(enabled("discard"));
    EXPECT_TRUE(shown("save"));
    // Both spies are attached before the row is chosen, because a local view must raise the signal
    // that skips the question and not the ordinary discard signal.
    QSignalSpy withoutAsk(menu, SIGNAL(removeItemWithoutAsk()));
    QSignalSpy discarded(menu, SIGNAL(discard()));
    choose("discard");
    EXPECT_EQ(withoutAsk.size(), 1);
    EXPECT_EQ(discarded.size(), 0);

    // A locked server view: "Unlock view", the rename row disabled.
    set("isLocal = false; modified = false; isLocked = true; isFolderMode = false");
    // The rows for a server view depend on this right, so an account without it ends the test here
    // instead of producing a string of misleading failures.
    ASSERT_TRUE(menu->property("viewManagementRight").toBool());
    EXPECT_TRUE(shown("unlockView"));
    EXPECT_EQ(row("unlockView")->property("text").toString(), "Unlock view");
    EXPECT_TRUE(shown("rename"));
    EXPECT_FALSE(enabled("rename"));
    EXPECT_FALSE(shown("discard"));
    QSignalSpy unlocked(menu, SIGNAL(unlockView()));
    choose("unlockView");
    EXPECT_EQ(unlocked.size(), 1);
    set("isLocked = false");
    EXPECT_TRUE(shown("lockView"));
    EXPECT_TRUE(enabled("rename"));
    // Folder mode: new view and sub-folder (below the deepest level only).
    set("isFolderMode = true; level = 0; maxLevel = 1");
    EXPECT_FALSE(shown("saveAs"));
    EXPECT_TRUE(shown("addView"));
    EXPECT_TRUE(shown("addFolder"));
    EXPECT_EQ(row("rename")->property("text").toString(), "Rename folder");
    set("level = 1");
    EXPECT_FALSE(shown("addFolder"));
    // A frozen grid takes the view right away.
    set("gridFrozen = true");
    EXPECT_FALSE(shown("addView"));
    set("gridFrozen = false; isFolderMode = false");

    // A camera: settings and event settings, not on a Center login.
    const QString camera = idOf("Stepped");
    set("itemType = 'camera'; itemID = '" + camera + "'; itemName = 'Stepped'");
    EXPECT_TRUE(shown("cameraSettings"));
    EXPECT_TRUE(shown("deleteCamera"));
    // The expectation is worked out from the signed-in account's rights, so the check holds for
    // administrators and for others. The delete row below is likewise chosen only when it is
    // enabled.
    EXPECT_EQ(shown("eventSettings"), ds()->accessright()->isAdminRole() || ds()->accessright()->isAdminGroup());
    EXPECT_FALSE(shown("discard"));
    EXPECT_FALSE(shown("lockView"));
    QSignalSpy deleted(menu, SIGNAL(deleteCamera(QString)));
    if (enabled("deleteCamera")) {
        choose("deleteCamera");
        ASSERT_EQ(deleted.size(), 1);
        EXPECT_EQ(deleted[0][0].toString(), camera);
    }
    // This flag and the next one belong to the shared data service. Only EXPECT checks stand
    // between setting and clearing them, so a failure cannot skip the reset and affect later
    // tests.
    ds()->setIsFederate(true);
    orvtest::pump(10);
    EXPECT_FALSE(shown("cameraSettings"));
    EXPECT_FALSE(shown("eventSettings"));
    EXPECT_TRUE(shown("deleteCamera"));
    ds()->setIsFederate(false);
    // The archive edition has no camera rows at all.
    ds()->setIsKeldrum(true);
    orvtest::pump(10);
    EXPECT_FALSE(shown("cameraHomePage"));
    EXPECT_FALSE(shown("cameraSettings"));
    EXPECT_FALSE(shown("deleteCamera"));
    ds()->setIsKeldrum(false);
    // The view shown in the grid can be arranged.
    set("itemType = 'view'; itemID = 'v-9'; currentShowViewID = 'v-9'");
    EXPECT_TRUE(shown("autoArrange"));
    set("currentShowViewID = 'v-8'");
    EXPECT_FALSE(shown("autoArrange"));
}

int main(int argc, char** argv)
{
    // Exit code 2 means that the QML program did not start, and 3 that the sign-in failed;
    // otherwise the result is that of the tests.
    if (!g_program.start("ptz_panels_test"))
        return 2;
    ::testing::InitGoogleTest(&argc, argv);
    // libcurl's global set-up has to come before any transfer, and its counterpart at the end
    // follows once the session, the simulator and the program are gone.
    CArdunAgent::CurlGlobalInit();
    // Live pictures (the auto-cruising preview) through libzplayer.so.
    auto* media = new orvtest::ZPlayerEngine;
    g_sim = orvsim::Simulator::start(PTZ_SCENARIO);
    // Makes the simulator's own certificate authority known to OpenSSL. It has to be set before
    // sign-in opens the first connections, and the last argument replaces a value inherited from
    // the environment.
    setenv("SSL_CERT_FILE", g_sim->caFile().c_str(), 1);
    int rc = 3;
    const ::testing::AssertionResult signedIn = orvtest::signInDataService(g_sim->httpPort(), 4);
    if (!signedIn)
        fprintf(stderr, "sign-in: %s\n", signedIn.message());
    if (signedIn) {
        // The rights and the PTZ records arrive with notices of their own.
        orvtest::waitFor(
            [] {
                QArdunChannel* ch = ds()->getChannel(idOf("Stepped"));
                QArdunChannelRight* r = ds()->accessright()->getArdunChannelRight(idOf("Stepped"));
                return ch && ch->ptzInfo() && r && r->ptzRight();
            },
            kWaitMs);
        rc = RUN_ALL_TESTS();
    }
    // The session is ended while the simulator is still there to answer it. Reversing these two
    // steps would leave the data service talking to a server that has gone.
    orvtest::endDataServiceSession();
    g_sim.reset();
    delete media;
    g_program.stop();
    CArdunAgent::CurlGlobalCleanup();
    return rc;
}
