// The input methods and the UI tree through the real endpoint on 127.0.0.1:
// clicks, drags and keys delivered to the main window's items, the item tree
// with its filters, limits and the masking of secret fields (the client's own
// PanelTextField, revealed or not).
#undef QT_WIDGETS_LIB

#include "automation_display_testsupport.h"

#include "appstate/loginprofilestore.h"

#include <QJsonArray>
#include <QMouseEvent>
#include <QQuickItem>

namespace {

using orvtest::waitFor;

// A frame over the grid with a click counter, a drag area, a plain field, a
// password field with its reveal button and a field whose name says secret.
const QByteArray kInputFrame =
    "  property alias frame: frameObject\n"
    "  Item { id: frameObject; objectName: 'frame'; anchors.fill: parent; z: 1\n"
    "    property string activeTab: 'main'; property Item dynamicGridView: grid\n"
    "    MouseArea { objectName: 'clicker'; x: 10; y: 10; width: 100; height: 50\n"
    "      acceptedButtons: Qt.LeftButton | Qt.RightButton\n"
    "      property int clicks: 0; property int rightClicks: 0; property int doubles: 0; property int shifted: 0\n"
    "      onClicked: function(m) { if (m.button === Qt.RightButton) rightClicks++; else clicks++;\n"
    "                               if (m.modifiers & Qt.ShiftModifier) shifted++ }\n"
    "      onDoubleClicked: doubles++ }\n"
    "    MouseArea { objectName: 'dragArea'; x: 200; y: 10; width: 400; height: 100\n"
    "      property point last; property int moves: 0\n"
    "      onPositionChanged: function(m) { moves++; last = Qt.point(m.x, m.y) } }\n"
    "    TextInput { objectName: 'plainField'; x: 10; y: 200; width: 300; height: 30; focus: true\n"
    "      property int enters: 0; Keys.onReturnPressed: enters++ }\n"
    "    PanelTextField { objectName: 'loginField'; x: 10; y: 260; width: 300; echoMode: TextInput.Password;\n"
    "      hasEyeBtn: true; text: 'hunter2' }\n"
    "    TextInput { objectName: 'apiPassword'; x: 10; y: 320; width: 300; height: 30; text: 'opensesame' }\n"
    "  }\n";

// The mouse events an object receives: kind, button, buttons held.
class EventLog : public QObject {
public:
    // One string per mouse event, in order of arrival, so that a test can compare a whole gesture
    // with one list.
    QStringList events;
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Built once and used both as the filter and as the name table: an event type without an
        // entry here is not logged.
        static const QHash<int, QString> kinds{{QEvent::MouseButtonPress, "press"},
                                               {QEvent::MouseButtonRelease, "release"},
                                               {QEvent::MouseButtonDblClick, "double"},
                                               {QEvent::MouseMove, "move"}};
        if (kinds.contains(event->type())) {
            // The cast relies on the lookup above, because the four listed types are the ones that
            // arrive here as QMouseEvent.
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The button that caused the event comes before the buttons still held after it. A
            // left click therefore logs "press 1 1" and then "release 1 0", since the released
            // button has already left the second number.
            events << QStringLiteral("%1 %2 %3").arg(kinds.value(event->type())).arg(int(mouse->button())).arg(
                          int(mouse->buttons()));
        }
        // Returning false lets the event go on to its receiver, so the items under the pointer
        // still react while the log is installed.
        return false;
    }
};

// Puts the items of kInputFrame into the scene of the shared display fixture and wraps its call()
// for replies that must succeed. Refusals are tested with call() directly, because result()
// records a failure for them.
class InputTest : public displaytest::DisplayTest {
protected:
    QByteArray frameMembers() const override { return kInputFrame; }
    // kInputFrame uses PanelTextField, which is not a QtQuick type, so the frame needs this import
    // to load.
    QByteArray frameImports() const override { return "import \"qrc:/component\"\n"; }
    QQuickItem* item(const char* name) const { return orvtest::findItem(scene.window->contentItem(), name); }
    // Unwraps a successful reply. An error reply is recorded as a test failure with its JSON and
    // gives an empty object, so the test runs on and later comparisons may fail as well.
    QJsonObject result(const QString& method, const QJsonObject& params)
    {
        const QJsonObject reply = call(method, params);
        EXPECT_TRUE(reply.contains("result")) << method.toStdString() << " " << QJsonDocument(reply).toJson().constData();
        return reply.value("result").toObject();
    }
    // A failed call gives an empty array here too. A test that expects no items still fails then,
    // through the check in result().
    QJsonArray tree(const QJsonObject& params) { return result("ui.tree", params).value("items").toArray(); }
};

} // namespace

// Sends gestures at fixed scene positions and checks them twice: by the counters of the items hit
// and by the raw events the window gets. The clicker covers x 10 to 110 and y 10 to 60, so the
// points (20, 20) and (30, 20) both fall on it.
TEST_F(InputTest, MouseGestures)
{
    QQuickItem* clicker = item("clicker");
    ASSERT_NE(clicker, nullptr);
    QJsonObject answer = result("input.mouse", {{"x", 20}, {"y", 20}});
    // Neither action nor button was given, so the answer shows the default action, and the click
    // counter below shows that the default button is the left one.
    EXPECT_EQ(answer, (QJsonObject{{"status", "ok"}, {"action", "click"}, {"x", 20}, {"y", 20}}));
    EXPECT_EQ(clicker->property("clicks").toInt(), 1);
    // The button name is accepted with spaces around it and in capitals.
    result("input.mouse", {{"x", 20}, {"y", 20}, {"button", " RIGHT "}});
    EXPECT_EQ(clicker->property("rightClicks").toInt(), 1);
    // Empty and unknown modifier names are skipped while Shift still counts, and an unknown button
    // acts as the left one. Hence clicks goes from 1 to 2 and shifted to 1, with no refusal.
    result("input.mouse", {{"x", 20}, {"y", 20}, {"modifiers", "ctrl,, Shift ,nope"}, {"button", "other"}});
    EXPECT_EQ(clicker->property("clicks").toInt(), 2);
    EXPECT_EQ(clicker->property("shifted").toInt(), 1);
    // What the window receives, in order.
    EventLog log;
    // The filter sits on the window, so it sees the events before they are handed to an item.
    scene.window->installEventFilter(&log);
    EXPECT_EQ(result("input.mouse", {{"x", 20}, {"y", 20}, {"action", "DoubleClick"}}).value("action").toString(),
              "doubleclick");
    // A double click is a full click followed by a double press and its release. Left is 1 in Qt's
    // button flags, and the held buttons drop to 0 at both releases.
    EXPECT_EQ(log.events, (QStringList{"press 1 1", "release 1 0", "double 1 1", "release 1 0"}));
    log.events.clear();
    // Press and release are separate requests here, and each sends just its own half. Middle is 4
    // in Qt's flags, and the clicker accepts left and right alone, so its counters stay as they
    // were.
    result("input.mouse", {{"x", 20}, {"y", 20}, {"action", "press"}, {"button", "middle"}});
    result("input.mouse", {{"x", 20}, {"y", 20}, {"action", "release"}, {"button", "middle"}});
    result("input.mouse", {{"x", 30}, {"y", 20}, {"action", "move"}});
    // The move comes after the release, so it carries no button and none held.
    EXPECT_EQ(log.events, (QStringList{"press 4 4", "release 4 0", "move 0 0"}));
    scene.window->removeEventFilter(&log);
    // Sets a known count whatever the double click added to it, so that the check after the
    // refusals can compare with 2.
    clicker->setProperty("clicks", 2);

    // A drag: eight moves, the last on the end point.
    QQuickItem* drag = item("dragArea");
    // Both ends lie inside the drag area, which spans x 200 to 600 and y 10 to 110. MouseArea
    // reports moves without hover only while a button is held, so the counter also proves that the
    // press came first.
    result("input.mouse", {{"x", 210}, {"y", 20}, {"x2", 590}, {"y2", 100}, {"action", "drag"}});
    EXPECT_EQ(drag->property("moves").toInt(), 8);
    // The area reports positions in its own coordinates: 590 - 200 = 390 and 100 - 10 = 90.
    EXPECT_EQ(drag->property("last").toPointF(), QPointF(390, 90));

    struct Refusal {
        QJsonObject params;
        const char* message;
    };
    // One coordinate alone is not enough, whichever is missing. The unknown action is quoted in
    // its trimmed, lower-case form, so " Hover " comes back as hover.
    for (const Refusal& r : {Refusal{{{"y", 1}}, "x and y are required"}, Refusal{{{"x", 1}}, "x and y are required"},
                             Refusal{{{"x", 1}, {"y", 1}, {"action", " Hover "}}, "unknown action: hover"}}) {
        const QJsonObject reply = call("input.mouse", r.params);
        EXPECT_EQ(codeOf(reply), "INVALID_PARAMS");
        EXPECT_EQ(messageOf(reply), r.message);
        EXPECT_EQ(statusOf(reply), 400);
    }
    EXPECT_EQ(clicker->property("clicks").toInt(), 2); // nothing sent by a refusal
    // The same kind of request with valid coordinates now fails for want of a window. This stays
    // at the end because the gestures above need the window.
    GlobalData::instance()->setMainWindow(nullptr);
    const QJsonObject reply = call("input.mouse", {{"x", 1}, {"y", 1}});
    EXPECT_EQ(codeOf(reply), "WINDOW_NOT_FOUND");
    EXPECT_EQ(statusOf(reply), 500);
}

// Follows the text of one focused field through typed characters and named keys. Each step builds
// on the text and cursor position left by the one before, so the order matters.
TEST_F(InputTest, Keys)
{
    QQuickItem* field = item("plainField");
    ASSERT_NE(field, nullptr);
    // Key events go to the item with active focus, and that also needs an active window, which may
    // take a moment. Without the wait the first characters could be lost.
    field->forceActiveFocus();
    ASSERT_TRUE(waitFor([&] { return field->hasActiveFocus(); }, 5000));
    // The count is in characters, and the space is one of them.
    EXPECT_EQ(result("input.key", {{"text", "Gate 4"}}).value("sentCount").toInt(), 6);
    EXPECT_EQ(field->property("text").toString(), "Gate 4");
    // When both are given the key wins and the text is not typed. The key name may have spaces
    // around it and any letter case.
    EXPECT_EQ(result("input.key", {{"key", " BackSpace "}, {"text", "ignored"}}).value("sentCount").toInt(), 1);
    EXPECT_EQ(field->property("text").toString(), "Gate ");
    // Home moves the cursor to the front, so the next character lands before the text and not
    // after it.
    result("input.key", {{"key", "home"}});
    result("input.key", {{"text", "!"}});
    EXPECT_EQ(field->property("text").toString(), "!Gate ");
    result("input.key", {{"key", "return"}});
    EXPECT_EQ(field->property("enters").toInt(), 1);

    // 1024 characters are typed; 1025 are refused before any is.
    field->setProperty("text", QString());
    EXPECT_EQ(result("input.key", {{"text", QString(1024, 'a')}}).value("sentCount").toInt(), 1024);
    EXPECT_EQ(field->property("text").toString().size(), 1024);
    struct Refusal {
        QJsonObject params;
        const char* code;
        const char* message;
    };
    // A number as text counts as no text. The length limit is checked even when a valid key is
    // given that would otherwise win, and an unknown key is quoted as the caller wrote it.
    for (const Refusal& r :
         {Refusal{{}, "INVALID_PARAMS", "text or key is required"},
          Refusal{{{"text", 5}}, "INVALID_PARAMS", "text or key is required"},
          Refusal{{{"text", QString(1025, 'b')}, {"key", "tab"}}, "INVALID_PARAMS",
                  "text must not exceed 1024 characters; received 1025"},
          Refusal{{{"key", "F13"}}, "UNKNOWN_KEY", "unknown key name: F13"}}) {
        const QJsonObject reply = call("input.key", r.params);
        EXPECT_EQ(codeOf(reply), r.code);
        EXPECT_EQ(messageOf(reply), r.message);
        EXPECT_EQ(statusOf(reply), 400);
    }
    // Neither the 1025 characters nor the other refused requests changed the field.
    EXPECT_EQ(field->property("text").toString().size(), 1024);
}

// The tree: geometry in scene pixels, filters, limits, and secret fields
// reported masked, also once a password field's text is revealed.
TEST_F(InputTest, TreeAndMasking)
{
    // The name filter finds part of a name in any letter case: CLICK matches clicker, and no other
    // item.
    QJsonArray items = tree({{"objectName", "CLICK"}});
    ASSERT_EQ(items.size(), 1);
    const QJsonObject clicker = items.first().toObject();
    EXPECT_EQ(clicker.value("x").toDouble(), 10);
    // The frame starts at the scene's origin, so the centre is 10 + 100 / 2 = 60 across and 10 +
    // 50 / 2 = 35 down.
    EXPECT_EQ(clicker.value("centerX").toDouble(), 60);
    EXPECT_EQ(clicker.value("centerY").toDouble(), 35);
    EXPECT_GE(clicker.value("depth").toInt(), 2);
    EXPECT_TRUE(clicker.value("visible").toBool() && clicker.value("enabled").toBool());
    // Its centre is where input.mouse clicks it.
    result("input.mouse", {{"x", clicker.value("centerX")}, {"y", clicker.value("centerY")}});
    EXPECT_EQ(item("clicker")->property("clicks").toInt(), 1);

    // Wants the mask flag set and the text key absent, not merely blank. The check for an empty
    // result matters, since the loop would pass without a single match.
    auto masked = [&](const char* name) {
        const QJsonArray found = tree({{"objectName", name}});
        EXPECT_FALSE(found.isEmpty()) << name;
        for (const QJsonValue& v : found) {
            EXPECT_TRUE(v.toObject().value("textMasked").toBool()) << name;
            EXPECT_FALSE(v.toObject().contains("text")) << name;
        }
    };
    masked("loginField");
    // This is a plain TextInput with no password echo mode, so it is masked for its name.
    masked("apiPassword");
    // The field's own text input inside it, too; and after the reveal.
    QQuickItem* login = item("loginField");
    ASSERT_NE(login, nullptr);
    // 0 is TextInput.Normal, the mode in which the characters can be read on screen.
    login->setProperty("echoMode", 0);
    masked("loginField");
    masked("textInput");
    // A filter that matched a masked field would give its text away even with the text left out of
    // the answer, so the parts "hunter" and "sesame" must find nothing.
    EXPECT_TRUE(tree({{"text", "hunter"}}).isEmpty());
    EXPECT_TRUE(tree({{"text", "sesame"}}).isEmpty());
    // Searches the raw JSON of the whole tree, invisible items included, so the secrets would be
    // found under whatever key they appeared.
    const QJsonObject whole = result("ui.tree", {{"visibleOnly", false}});
    EXPECT_FALSE(QJsonDocument(whole).toJson().contains("hunter2"));
    EXPECT_FALSE(QJsonDocument(whole).toJson().contains("opensesame"));

    // A plain field's text is reported and filters.
    item("plainField")->setProperty("text", "Gate 4");
    // Both filters must hold, and the text filter ignores letter case as the name filter does.
    items = tree({{"text", "gate"}, {"type", "TextInput"}});
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().toObject().value("text").toString(), "Gate 4");

    // Limits: the node count, the depth, invisible subtrees.
    QJsonObject answer = result("ui.tree", {{"maxNodes", 0}});
    EXPECT_EQ(answer.value("count").toInt(), 1);
    EXPECT_TRUE(answer.value("truncated").toBool());
    EXPECT_EQ(answer.value("items").toArray().first().toObject().value("depth").toInt(), 0);
    // Depth 0 gives the root alone as well, but a cut by depth is not reported as truncated.
    answer = result("ui.tree", {{"maxDepth", 0}});
    EXPECT_EQ(answer.value("count").toInt(), 1);
    EXPECT_FALSE(answer.value("truncated").toBool());
    // A very large limit is accepted without a refusal.
    EXPECT_EQ(result("ui.tree", {{"maxNodes", 99999}}).value("truncated").toBool(), false);
    item("clicker")->setVisible(false);
    EXPECT_TRUE(tree({{"objectName", "clicker"}}).isEmpty());
    EXPECT_EQ(tree({{"objectName", "clicker"}, {"visibleOnly", false}}).size(), 1);
}

// The stored profiles without their passwords, and the running session.
TEST_F(InputTest, ProfilesAndTheCurrentSession)
{
    GlobalData* global = GlobalData::instance();
    const QString profile = global->createGUID();
    ASSERT_TRUE(global->loginProfiles().updateLoginProfile(profile, "Front desk", true));
    // Two servers go into one profile, the first without a password. One member with a password is
    // enough for hasStoredPassword below.
    for (const char* pwd : {"", "s3cret-pw"})
        ASSERT_TRUE(global->loginProfiles().writeServerToLoginProfile(profile, global->createGUID(), "10.0.0.7", "80",
                                                                      "443", true, "admin", pwd, "NAS", "QTS",
                                                                      "ORV Pro", "orvpro", "2024", "5.1", "TS-1", "a"));
    const QString bare = global->createGUID();
    ASSERT_TRUE(global->loginProfiles().updateLoginProfile(bare, "No password", false));
    ASSERT_TRUE(global->loginProfiles().writeServerToLoginProfile(bare, global->createGUID(), "10.0.0.8", "80", "443",
                                                                  false, "viewer", "", "NAS", "QTS", "ORV Pro",
                                                                  "orvpro", "2024", "5.1", "TS-1", "b"));
    const QJsonObject list = result("profile.list", {});
    EXPECT_EQ(list.value("operation").toString(), "profile.list");
    EXPECT_FALSE(QJsonDocument(list).toJson().contains("s3cret-pw"));
    // Indexed by GUID because the store may hold other profiles. The count check below would also
    // notice a GUID listed twice.
    QHash<QString, QJsonObject> byGuid;
    for (const QJsonValue& v : list.value("items").toArray())
        byGuid.insert(v.toObject().value("profileGuid").toString(), v.toObject());
    EXPECT_EQ(list.value("count").toInt(), byGuid.size());
    ASSERT_TRUE(byGuid.contains(profile) && byGuid.contains(bare));
    EXPECT_EQ(byGuid.value(profile).value("profileName").toString(), "Front desk");
    EXPECT_TRUE(byGuid.value(profile).value("isGroup").toBool());
    EXPECT_EQ(byGuid.value(profile).value("memberCount").toInt(), 2);
    EXPECT_TRUE(byGuid.value(profile).value("hasStoredPassword").toBool());
    EXPECT_FALSE(byGuid.value(bare).value("hasStoredPassword").toBool());
    EXPECT_TRUE(byGuid.value(bare).value("lastActivedTime").isString());
    // Removed before the session part, so profile.current below is asked about a GUID the store no
    // longer holds and must answer from the data service.
    global->loginProfiles().removeLoginProfileAndMembers(profile);
    global->loginProfiles().removeLoginProfileAndMembers(bare);

    // The fixture's sign-in chose no stored profile.
    ASSERT_TRUE(orvtest::ds()->loginProfileGUID().isEmpty());
    const QJsonObject none = call("profile.current", {});
    EXPECT_EQ(codeOf(none), "PROFILE_NOT_SELECTED");
    EXPECT_EQ(statusOf(none), 404);
    // Set for one request and cleared before the comparison, so the data service is left without a
    // chosen profile, as it was found.
    orvtest::ds()->setLoginProfileGUID(profile);
    const QJsonObject current = result("profile.current", {}).value("profile").toObject();
    orvtest::ds()->setLoginProfileGUID(QString());
    // Compares the whole object: a further field, such as a password, would fail the test.
    EXPECT_EQ(current, (QJsonObject{{"profileGuid", profile},
                                    {"ip", orvtest::ds()->ip()},
                                    {"port", int(orvtest::ds()->port())},
                                    {"username", orvtest::ds()->username()},
                                    {"isLoggedIn", true}}));
}

// The shared runner sets up what the fixture needs, and its result becomes the exit status.
int main(int argc, char** argv)
{
    orvtest::LiveGridProgram run;
    run.name = "automation_input_test";
    return livegridtest::runTests(argc, argv, run);
}
