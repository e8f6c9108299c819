// The rule editor's camera selector offscreen in a window, with the data
// service signed in to the simulator's demo server and its capabilities set
// there: alarm outputs as ports under their camera, camera control as a
// radio choice that hands the camera's address and presets on, a header
// ticking cameras the search hides, Connection Error on the server-only tree
// and never applicable, the protective-equipment row and the tree it
// narrows, and the inline pre- and post-recording times written to the
// simulator. The test plays the wizard: it sets the inputs and rebuilds the
// tree as the wizard does on a type, PPE or refresh change.
#include "panel_testsupport.h"
#include "serverconfig_testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using namespace paneltest;

// Sends compact JSON and ignores the reply. Settings posted here reach the selector only after the
// data service has fetched them, which givenCapabilities takes care of.
void controlPost(const char* group, const QJsonObject& body)
{
    g_sim->control("POST", group, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
}

// Returns the part of the control answer that belongs to nvr1, or an empty object if there is
// none, so lookups chained on it need no checks of their own.
QJsonObject controlGet(const char* group)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", group)))
        .object()
        .value("nvr1")
        .toObject();
}

QVariant eval(QObject* o, const QString& expression)
{
    return orvtest::evalIn(o, expression);
}

// The items named `name` under `at` in the item tree (list delegates have
// no QObject parent to find them by).
QList<QQuickItem*> itemsInTree(QQuickItem* at, const QString& name)
{
    // Walks depth first, parents before their children, and goes on below a match, so nested items
    // of the same name are found too. The starting item itself is not compared.
    QList<QQuickItem*> out;
    for (QQuickItem* c : at->childItems()) {
        if (c->objectName() == name)
            out << c;
        out << itemsInTree(c, name);
    }
    return out;
}

// The type entries the wizard hands the selector.
const char* kEventTypes =
    "[{ code: 0x20010000, key: 'motionDetection', name: 'Motion Detection', group: 'Camera', showCameraTips: true,"
    "   capabilityField: 'camera_motion,orv_motion' },"
    " { code: 0x20060001, key: 'crossLine', name: 'Cross Line', group: 'Camera', showCameraTips: true,"
    "   capabilityField: 'iva_crossline' },"
    " { code: 0x20050003, key: 'cameraFailure', name: 'Connection Error', group: 'Camera', showCameraTips: true,"
    "   sourceType: 'server', applyDisabled: true },"
    " { code: 0x24010001, key: 'eventUrl', name: 'Event URL', group: 'Other', showCameraTips: false },"
    " { code: 0x20020000, key: 'alarmInput', name: 'Alarm Input', group: 'Camera', showCameraTips: true,"
    "   capabilityField: 'alarm_input' }]";
// These are JavaScript literals pasted into the QML source, hence the unquoted keys. Tests choose
// a type by its position: index 1 is Alarm Output here and Cross Line in the event list, so
// changing the order changes what they test.
const char* kActionTypes =
    "[{ code: 1, key: 'eventRecording', name: 'Event Recording', group: 'Camera', showCameraTips: true },"
    " { code: 2, key: 'alarmOutput', name: 'Alarm Output', group: 'Camera', showCameraTips: true },"
    " { code: 3, key: 'cameraControl', name: 'Camera Control', group: 'Camera', showCameraTips: true }]";

// Hosts the selector in a real window and takes the wizard's part. The usual order is
// givenCapabilities, open, then build, because the tree is built from the capabilities cached at
// that moment.
class Selector : public ::testing::Test {
protected:
    QmlWarnings qmlWarnings;
    void SetUp() override
    {
        g_sim->control("DELETE", "/event-rules");
        g_sim->control("DELETE", "/camera-config");
        g_sim->control("DELETE", "/faults");
        lobby = idOf("Lobby");
        entrance = idOf("Entrance");
        // A fatal failure in SetUp keeps the test body from running, so the tests can use both ids
        // without checking them.
        ASSERT_FALSE(lobby.isEmpty() || entrance.isEmpty());
    }
    // Takes the window down while the whole fixture still exists, so anything reported during its
    // destruction falls within the life of qmlWarnings. A test that failed before open has no
    // window, and reset does nothing then.
    void TearDown() override { window.reset(); }

    // Event capabilities (and camera capabilities when given) on the
    // server, fetched into the data service's cache.
    void givenCapabilities(const QJsonObject& events, const QJsonObject& cameras = {})
    {
        // The camera part is left out of the body when empty, so a test that gives event
        // capabilities only posts nothing about cameras.
        QJsonObject body{{"server", "nvr1"}, {"capabilities", events}};
        if (!cameras.isEmpty())
            body.insert("camera_capabilities", cameras);
        controlPost("/event-rules", body);
        // Cleared before the fetch so that capabilities cached by an earlier call, perhaps with
        // other cameras, can't reach the tree.
        ds()->clearCameraCapabilityCache();
        // The spy has to exist before the request starts, or a quick answer would be missed. Its
        // first argument tells whether the fetch succeeded.
        QSignalSpy fetched(ds(), &ZoltDataService::capabilitiesFetched);
        ds()->fetchCapabilities();
        ASSERT_TRUE(cfgtest::waitForCount(fetched, 1));
        ASSERT_TRUE(fetched[0][0].toBool());
    }
    // The selector shown in a window, in `mode` on type `index`.
    QObject* open(const char* mode, int index)
    {
        // Loads the selector inside a window because list rows and visibility only become real in
        // a shown scene. The alias gives C++ access to the selector, which belongs to the window
        // and dies with it. The tree is not built here.
        QQmlComponent component(g_program.engine());
        component.setData(QStringLiteral("import QtQuick\nimport QtQuick.Window\nimport \"qrc:/dialog/eventrule\"\n"
                                         "Window { width: 1000; height: 800; visible: true\n"
                                         "  property alias selector: selector\n"
                                         "  EventRuleWizardCameraSelector { id: selector; visible: true\n"
                                         "    capabilityReady: true; eventTypes: %1; actionTypes: %2 } }")
                              .arg(QLatin1String(kEventTypes), QLatin1String(kActionTypes))
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/ruleselector_window.qml")));
        // The cast gives null when loading failed, and the caller then gets null and stops at its
        // ASSERT_TRUE(s).
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        EXPECT_TRUE(window) << component.errorString().toStdString();
        if (!window)
            return nullptr;
        QObject* s = window->property("selector").value<QObject*>();
        s->setProperty("mode", QString::fromLatin1(mode));
        // Each mode has an index property of its own, so the number means a place in the action
        // list or in the event list depending on mode.
        s->setProperty(QString::fromLatin1(mode) == "action" ? "selectedActionTypeIndex" : "selectedEventTypeIndex",
                       index);
        return s;
    }
    // The type may name several capabilities separated by commas, as camera_motion,orv_motion
    // does. The word capabilityReady is left unquoted, so it is read from the selector itself at
    // the time of the call.
    static void build(QObject* s, const QString& capType, const QString& source = "camera")
    {
        eval(s, QStringLiteral("buildCameraSelectionModel('%1', capabilityReady, '%2')").arg(capType, source));
    }
    // The tree as "depth:text:checked" lines.
    static QStringList tree(QObject* s)
    {
        // Depth 0 is the server, 1 a camera and 2 a port, so a checked output reads "2:Alarm
        // Output 1:x". The closing bare `out` is the value the expression returns. All model rows
        // are listed, including those a search hides.
        return eval(s, "var out = []; for (var i = 0; i < cameraModel.count; ++i) { var r = cameraModel.get(i);"
                       " out.push(r.depth + ':' + r.displayName + ':' + (r.checked ? 'x' : '-')) } out")
            .toStringList();
    }
    static int rowOf(QObject* s, const QString& text)
    {
        // Compares everything between the first and the last field, so a name with a colon in it
        // survives: "1:Gate:A:x" gives "Gate:A". The first match wins. Without one the test is
        // marked failed and -1 returned.
        const QStringList rows = tree(s);
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].section(':', 1, -2) == text)
                return i;
        ADD_FAILURE() << "no row " << text.toStdString();
        return -1;
    }
    // Calls the row handler directly with a model index, so it works for rows scrolled out of view
    // and needs no mouse position.
    static void click(QObject* s, int row) { eval(s, QStringLiteral("rowClicked(%1)").arg(row)); }
    // The plain channel name is what the search test types; the tree's rows carry displayName
    // instead, so the two helpers can't be swapped.
    static QString name(const QString& id) { return ds()->getChannel(id)->property("channelName").toString(); }
    static QString displayName(const QString& id) { return ds()->getChannel(id)->property("displayName").toString(); }

    // Channel ids rather than names; the capabilities posted to the server and getSelectedGuids
    // both use them.
    QString lobby, entrance;
    std::unique_ptr<QQuickWindow> window;
};

TEST_F(Selector, AlarmOutputsArePortsUnderTheirCamera)
{
    // Gives Lobby two outputs, with type 1 at index 0 and type 0 at index 1. The chips further
    // down show them as Normal Close and Normal Open.
    givenCapabilities({{"alarm_output", QJsonArray{QJsonObject{
                                            {"guid", lobby},
                                            {"output_type", QJsonArray{QJsonObject{{"index", 0}, {"type", 1}},
                                                                       QJsonObject{{"index", 1}, {"type", 0}}}}}}}});
    QObject* s = open("action", 1);
    ASSERT_TRUE(s);
    build(s, "alarm_output");
    const QString camera = displayName(lobby);
    // One server row, one camera and two ports make four.
    ASSERT_EQ(tree(s).size(), 4) << tree(s).join(' ').toStdString();
    EXPECT_EQ(tree(s).mid(1), (QStringList{"1:" + camera + ":-", "2:Alarm Output 1:-", "2:Alarm Output 2:-"}));
    EXPECT_FALSE(s->property("applyEnabled").toBool());
    click(s, 1);
    EXPECT_EQ(tree(s).mid(1), (QStringList{"1:" + camera + ":x", "2:Alarm Output 1:x", "2:Alarm Output 2:x"}));
    // A port's id is the camera's id with the output index appended, so index 0 gives lobby + "0".
    // The camera itself is not in the list although its row is checked.
    EXPECT_EQ(eval(s, "getSelectedGuids()").toStringList(), (QStringList{lobby + "0", lobby + "1"}));
    const QVariantList chips = s->property("chips").toList();
    ASSERT_EQ(chips.size(), 2) << "one chip per output";
    EXPECT_TRUE(chips[0].toMap().value("text").toString().contains("Normal Close")) << "labelled as an alarm output";
    EXPECT_TRUE(chips[1].toMap().value("text").toString().contains("Normal Open"));
    // A chip's remove button unchecks its port and settles the camera.
    eval(s, QStringLiteral("removeChip(%1)").arg(chips[0].toMap().value("row").toInt()));
    // A parent is checked only while all its children are. With one of two outputs removed, both
    // the camera and the server row lose their tick. The first row is compared with its own depth
    // and name, so only the tick is tested there.
    EXPECT_EQ(tree(s), (QStringList{tree(s)[0].section(':', 0, -2) + ":-", "1:" + camera + ":-",
                                    "2:Alarm Output 1:-", "2:Alarm Output 2:x"}));
    // One output is still checked, which is enough to apply.
    EXPECT_TRUE(s->property("applyEnabled").toBool());
    QSignalSpy applied(s, SIGNAL(selectionApplied()));
    eval(s, "apply()");
    EXPECT_EQ(applied.count(), 1);
}

TEST_F(Selector, CameraControlPicksOneCameraAndHandsItsPresetsOn)
{
    // Only Lobby is listed with presets. Entrance stays selectable but brings none, which is what
    // the second click below relies on.
    givenCapabilities({}, {{"cameraControl",
                            QJsonArray{QJsonObject{{"guids", QJsonArray{QJsonObject{
                                                                {"guid", lobby},
                                                                {"support_preset_points", true},
                                                                {"preset_points", QJsonArray{QJsonObject{
                                                                                      {"name", "Door"}, {"index", 3}}}}}}}}}}});
    QObject* s = open("action", 2);
    ASSERT_TRUE(s);
    build(s, "cameraControl");
    // Rows are looked up by name because the order of the cameras in the tree is not part of this
    // test.
    const int lobbyRow = rowOf(s, displayName(lobby));
    const int entranceRow = rowOf(s, displayName(entrance));
    EXPECT_EQ(eval(s, QStringLiteral("cameraModel.get(%1).selectionMode").arg(lobbyRow)).toString(), "radio");
    click(s, 0);
    EXPECT_FALSE(tree(s)[0].endsWith(":x")) << "a header cannot be picked for camera control";
    click(s, lobbyRow);
    EXPECT_EQ(eval(s, "getSelectedGuids()").toStringList(), QStringList{lobby});
    EXPECT_TRUE(s->property("presetSupport").toBool());
    // The preset's numeric index 3 is handed on as the text token "3", so a consumer has to
    // compare strings.
    EXPECT_EQ(eval(s, "JSON.stringify(presetPoints)").toString(), "[{\"name\":\"Door\",\"token\":\"3\"}]");
    QObject* lobbyChannel = ds()->getChannel(lobby);
    const QString lan = lobbyChannel->property("networkSettingInfo").value<QObject*>()->property("lanAddr").toString();
    // Without this check an empty address on both sides would pass the comparison below and prove
    // nothing.
    ASSERT_FALSE(lan.isEmpty());
    EXPECT_EQ(s->property("cameraLanAddress").toString(), lan);
    // Picking another radio row has to replace the selection and also clear what came with the
    // first camera, or Lobby's presets would be offered for Entrance.
    click(s, entranceRow);
    EXPECT_EQ(eval(s, "getSelectedGuids()").toStringList(), QStringList{entrance}) << "the other camera unchecked";
    EXPECT_FALSE(s->property("presetSupport").toBool());
    EXPECT_EQ(eval(s, "presetPoints.length").toInt(), 0);
    EXPECT_FALSE(s->property("chipsVisible").toBool());
    EXPECT_EQ(orvtest::itemInTree(qobject_cast<QQuickItem*>(s), "sourceRow")->property("visible").toBool(), true);
    // Another action type clears what camera control was given.
    s->setProperty("selectedActionTypeIndex", 0);
    // Event Recording has no use for a camera address, so the switch must not leave the old one
    // behind.
    EXPECT_EQ(s->property("cameraLanAddress").toString(), "");
}

TEST_F(Selector, HeaderTicksTheCamerasTheSearchHides)
{
    // All four demo cameras get the capability, so the tree has five rows: the server and its
    // cameras.
    givenCapabilities({{"camera_motion", QJsonArray{lobby, entrance, idOf("Parking"), idOf("Warehouse")}}});
    QObject* s = open("event", 0);
    ASSERT_TRUE(s);
    build(s, "camera_motion,orv_motion");
    ASSERT_EQ(tree(s).size(), 5);
    // Searching in capitals shows that letter case doesn't matter. shownRows holds model indexes,
    // and the server row at 0 stays visible above its match.
    s->setProperty("searchText", name(lobby).toUpper());
    EXPECT_EQ(s->property("shownRows").toList(), (QVariantList{0, rowOf(s, displayName(lobby))}));
    // The header works on the model, not on the shown rows, so one click ticks all four cameras
    // while only one of them can be seen.
    click(s, 0);
    EXPECT_EQ(eval(s, "getSelectedGuids()").toStringList().size(), 4) << "hidden cameras ticked too";
    s->setProperty("searchText", QString());
    EXPECT_EQ(s->property("shownRows").toList().size(), 5);
    // The header is checked here as well, since all cameras below it are now ticked.
    for (const QString& row : tree(s))
        EXPECT_TRUE(row.endsWith(":x")) << row.toStdString();
}

TEST_F(Selector, ConnectionErrorShowsServersAndNeverApplies)
{
    givenCapabilities({{"camera_motion", QJsonArray{lobby}}});
    QObject* s = open("event", 2);
    ASSERT_TRUE(s);
    // The source argument alone makes the difference: with "server" the tree stops at depth 0,
    // even though a camera capability was given above.
    build(s, "", "server");
    const QStringList rows = tree(s);
    ASSERT_EQ(rows.size(), 1) << rows.join(' ').toStdString();
    EXPECT_TRUE(rows[0].startsWith("0:"));
    // The row can still be ticked. It is the type's applyDisabled flag that keeps Apply off, not a
    // missing selection.
    click(s, 0);
    EXPECT_TRUE(tree(s)[0].endsWith(":x"));
    EXPECT_FALSE(s->property("applyEnabled").toBool());
    QSignalSpy applied(s, SIGNAL(selectionApplied()));
    // Called directly, past the disabled button, to show that the function makes the same check
    // itself and emits nothing.
    eval(s, "apply()");
    EXPECT_EQ(applied.count(), 0);
    EXPECT_FALSE(orvtest::itemInTree(qobject_cast<QQuickItem*>(s), "sourceRow")->property("visible").toBool());
    EXPECT_FALSE(s->property("chipsVisible").toBool());
}

TEST_F(Selector, PpeRowAndTheTreeItNarrows)
{
    // Both cameras can do cross line, but only Lobby has the variant for a missing hard hat. The
    // tree therefore shrinks from 3 rows to 2 once that key is used.
    givenCapabilities({{"iva_crossline", QJsonArray{lobby, entrance}}, {"iva_cross_line_no_hard_hat", QJsonArray{lobby}}});
    QObject* s = open("event", 1);
    ASSERT_TRUE(s);
    QSignalSpy ppe(s, SIGNAL(ppeSelectionChanged()));
    build(s, "iva_crossline");
    EXPECT_EQ(tree(s).size(), 3);
    EXPECT_TRUE(s->property("ppeVisible").toBool());
    // The row starts at value 0. Choosing it again must stay silent, because the wizard rebuilds
    // the tree on this signal and a rebuild for nothing would be wasted work.
    eval(s, "choosePpe(0)");
    EXPECT_EQ(ppe.count(), 0) << "the same value again changes nothing";
    eval(s, "choosePpe(1)");
    // The selector only reports the new value. It is the listener, played by the test, that
    // rebuilds the tree with the matching key.
    ASSERT_EQ(ppe.count(), 1);
    EXPECT_EQ(s->property("ppeValue").toInt(), 1);
    // The wizard rebuilds with the value's key.
    build(s, "iva_cross_line_no_hard_hat");
    EXPECT_EQ(tree(s).size(), 2) << tree(s).join(' ').toStdString();
    // Unloaded capabilities and a type without PPE cameras hide the row.
    s->setProperty("capabilityReady", false);
    EXPECT_FALSE(s->property("ppeVisible").toBool());
    s->setProperty("capabilityReady", true);
    EXPECT_TRUE(s->property("ppeVisible").toBool());
    s->setProperty("selectedEventTypeIndex", 0);
    EXPECT_FALSE(s->property("ppeVisible").toBool()) << "motion has no PPE choice";
    // Drops the hard hat key on the server while the selector stays open, so the row must follow
    // the refreshed cache and not only the chosen type.
    givenCapabilities({{"iva_crossline", QJsonArray{lobby}}});
    s->setProperty("selectedEventTypeIndex", 1);
    build(s, "iva_crossline");
    EXPECT_FALSE(s->property("ppeVisible").toBool()) << "no camera lists a PPE key";
}

// A type without the tree is applicable once its form is loaded and valid:
// the Event URL form, hosted by the selector with the saved values handed over.
TEST_F(Selector, FormOfATypeWithoutTheTreeDecidesApply)
{
    // Index 3 is Event URL, which names no camera capability, so neither givenCapabilities nor
    // build is needed.
    QObject* s = open("event", 3);
    ASSERT_TRUE(s);
    // Set before formsReady, because loading starts with that flag and the form needs the saved
    // values before its first answer from the server arrives.
    s->setProperty("handOver", QVariantMap{{"externalEventName", ""}, {"externalEventToken", "SavedToken123"}});
    EXPECT_FALSE(s->property("applyEnabled").toBool()) << "no form loaded yet";
    s->setProperty("formsReady", true);
    QObject* form = nullptr;
    // The form is created by the selector, so its pointer is read again on each poll until it
    // exists and has finished loading. It stays owned by the selector.
    ASSERT_TRUE(orvtest::waitFor([&] {
        form = s->property("item").value<QObject*>();
        return form && !form->property("loading").toBool();
    }, 10000));
    EXPECT_EQ(form->objectName(), "eventRuleEventFormURL");
    EXPECT_EQ(form->property("token").toString(), "SavedToken123") << "the hand-over reached the form first";
    EXPECT_FALSE(s->property("applyEnabled").toBool()) << "an empty source name";
    form->setProperty("sourceName", "Gate");
    // No new build or click is needed: applyEnabled follows the form's own validity as soon as the
    // name changes.
    EXPECT_TRUE(s->property("applyEnabled").toBool());
    QSignalSpy applied(s, SIGNAL(selectionApplied()));
    eval(s, "apply()");
    EXPECT_EQ(applied.count(), 1);
    // Withdrawing the flag disables Apply even though the values entered were valid a moment ago.
    s->setProperty("formsReady", false);
    EXPECT_FALSE(s->property("applyEnabled").toBool());
}

// The note under the tree: manual cameras, or where alarm inputs are set
// up; the web page shortcut only on cameras that have a page.
TEST_F(Selector, NotesAndTheWebPageShortcut)
{
    // Entrance is listed under the plain key and Lobby only under the manual one, so the cross
    // line tree has a camera the manual note applies to.
    givenCapabilities({{"iva_crossline", QJsonArray{entrance}}, {"iva_crossline_manual", QJsonArray{lobby}},
                       {"alarm_input", QJsonArray{QJsonObject{{"guids", QJsonArray{lobby}}}}}});
    QObject* s = open("event", 1);
    ASSERT_TRUE(s);
    build(s, "iva_crossline");
    auto* root = qobject_cast<QQuickItem*>(s);
    const auto note = [&] {
        // Looked up and read on each call, so the same lambda can be used after every change of
        // type or mode. A hidden note counts as no note.
        QQuickItem* n = orvtest::itemInTree(root, "treeNote");
        return n && n->property("visible").toBool() ? n->property("text").toString() : QString();
    };
    EXPECT_EQ(note(), QString::fromUtf8("Note: Cameras marked with \u2699 require manual settings in the camera interface to enable."));
    // The demo server's cameras have no web page: no shortcut on any row.
    ASSERT_FALSE(ds()->getChannel(lobby)->property("cameraWebUiSupport").toBool());
    // Without any buttons the loop below would check nothing and still pass, so their presence is
    // asserted first.
    ASSERT_FALSE(itemsInTree(root, "webPageButton").isEmpty()) << "the rows were laid out";
    for (QQuickItem* b : itemsInTree(root, "webPageButton"))
        EXPECT_FALSE(b->property("visible").toBool());
    s->setProperty("selectedEventTypeIndex", 4);
    build(s, "alarm_input");
    EXPECT_EQ(note(), "Note: To configure Alarm Input, go to Camera Settings > Event > Alarm Settings.");
    // The alarm input type is still selected, so the note disappears because of the mode alone.
    s->setProperty("mode", "action");
    EXPECT_EQ(note(), "") << "actions have no note";
}

TEST_F(Selector, InlineRecordingTimesAreConfirmedWithinTheirLimits)
{
    givenCapabilities({{"camera_motion", QJsonArray{lobby}}});
    QObject* s = open("action", 0);
    ASSERT_TRUE(s);
    build(s, "");
    auto* root = qobject_cast<QQuickItem*>(s);
    // The extension of Lobby's row, once the list laid it out.
    QQuickItem* ext = nullptr;
    // Rows are created by the list only when it lays them out, so the extension has to be waited
    // for. It is matched by channel id because other cameras' rows can carry an item of the same
    // name.
    ASSERT_TRUE(orvtest::waitFor([&] {
        for (QQuickItem* item : itemsInTree(root, "eventRecordingNodeExtension"))
            if (item->property("channelId").toString() == lobby)
                ext = item;
        return ext != nullptr;
    }));
    EXPECT_FALSE(ext->property("autonomyId").toString().isEmpty()) << "the camera's server";
    EXPECT_EQ(ext->property("preValue").toInt(), 5) << "the simulator's start value";
    EXPECT_EQ(ext->property("postValue").toInt(), 10);
    // The two inputs are looked up after this call, once the editor is open.
    eval(ext, "startEditing()");
    QQuickItem* pre = orvtest::itemInTree(ext, "preInput");
    QQuickItem* post = orvtest::itemInTree(ext, "postInput");
    ASSERT_TRUE(pre && post);
    pre->setProperty("text", "1");
    post->setProperty("text", "5");
    // Both spies are created before confirm, which starts the write; the second one catches the
    // cache refresh that follows it.
    QSignalSpy set(ds(), &ZoltDataService::prePostRecordingSet);
    QSignalSpy refreshed(ds(), &ZoltDataService::eventCapabilityFetched);
    eval(ext, "confirm()");
    EXPECT_TRUE(ext->property("busy").toBool());
    // Both entries lie below their minimum, so 1 becomes 2 and 5 becomes 10. The inputs show the
    // corrected values at once, before the server has answered.
    EXPECT_EQ(pre->property("text").toString(), "2");
    EXPECT_EQ(post->property("text").toString(), "10");
    ASSERT_TRUE(cfgtest::waitForCount(set, 1));
    // The signal carries success, camera id, pre and post, and it already has the clamped numbers,
    // not the typed ones.
    EXPECT_EQ(set[0], (QList<QVariant>{true, lobby, 2, 10}));
    EXPECT_FALSE(ext->property("busy").toBool());
    EXPECT_FALSE(ext->property("editing").toBool());
    const QJsonArray stored = controlGet("/camera-config").value("pre_recording").toObject().value(lobby).toArray();
    EXPECT_EQ(stored, (QJsonArray{2, 10})) << "written to the server";
    // Shown after the cache was read again from the server.
    ASSERT_TRUE(cfgtest::waitForCount(refreshed, 1));
    EXPECT_EQ(ext->property("preValue").toInt(), 2);
    EXPECT_EQ(ext->property("postValue").toInt(), 10);
    EXPECT_EQ(ds()->getPreRecording(lobby), (QVariantMap{{"pre", 2}, {"post", 10}}));

    // Not a number keeps the shown value; a failed write keeps the editor
    // open with the clamped values.
    eval(ext, "startEditing()");
    // The shown value is 2 since the first write, so "abc" falls back to 2 and not to the original
    // 5. The 400 typed below is above the maximum and becomes 300.
    pre->setProperty("text", "abc");
    post->setProperty("text", "400");
    controlPost("/faults", {{"kind", "server_error"}, {"status", 500}, {"path", "/orvpro/apis/recording_settings.cgi"},
                            {"count", 1}});
    // The write must also finish inside the capture, because the failure is logged when the answer
    // arrives and not when confirm is called. The spy still holds the first result, so the wait is
    // for a count of 2.
    const QStringList log = orvtest::captureLog([&] {
        eval(ext, "confirm()");
        ASSERT_TRUE(cfgtest::waitForCount(set, 2));
    });
    EXPECT_EQ(set[1], (QList<QVariant>{false, lobby, 2, 300}));
    EXPECT_TRUE(ext->property("editing").toBool());
    EXPECT_FALSE(ext->property("busy").toBool());
    // The user's corrected input survives the failure, so the write can be tried again without
    // typing it anew.
    EXPECT_EQ(pre->property("text").toString(), "2");
    EXPECT_EQ(post->property("text").toString(), "300");
    EXPECT_TRUE(log.join('\n').contains("[EventRecordingNodeExtension] prePostRecording failed for guid: " + lobby))
        << log.join('\n').toStdString();
    eval(ext, "cancel()");
    EXPECT_FALSE(ext->property("editing").toBool());
    // The 300 never reached the server, so the row goes back to the 10 stored by the first write.
    EXPECT_EQ(ext->property("postValue").toInt(), 10) << "cancel keeps the shown values";
}

} // namespace

int main(int argc, char** argv)
{
    orvtest::PanelSession session;
    session.name = "serverconfig_ruleselector_test";
    session.scenario = "demo";
    // SetUp looks cameras up by name, so the tests can only start once all four demo channels are
    // in the table.
    session.ready = [] { return ds()->channelTable().size() == 4; };
    session.testsNeedReady = true;
    return orvtest::runPanelTests(argc, argv, g_program, g_sim, session);
}
