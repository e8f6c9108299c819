// The rule wizard operations through the real endpoint on 127.0.0.1: the
// client's own EventRuleWizard.qml behind the main window's loader (made on
// first use, as the main window makes it), the data service signed in to the
// simulator's demo server, and a QWebSocket peer calling eventRule.wizard.*.
#undef QT_WIDGETS_LIB

#include "automation_display_testsupport.h"

#include "automation/qautomationcatalogue.h"
#include "automation_data/automationwizard.h"

#include <QImage>
#include <QJSValue>
#include <QJsonArray>
#include <QQmlContext>
#include <QQmlExpression>

namespace {

using displaytest::DisplayTest;

// The main window's wizard loader, inactive until first use.
const QByteArray kFrame =
    displaytest::kFrame +
    "  Loader { objectName: 'mainEventRuleWizardLoader'; active: false\n"
    "    source: 'qrc:/dialog/eventrule/EventRuleWizard.qml'\n"
    "    onLoaded: item.topLevelWindow = grid.Window.window }\n";

// Fixture for eventRule.wizard.*. Requests go through call(), while wizard(), selector() and in()
// look at the QML objects directly, so a test can compare what was answered with what the wizard
// really holds.
class WizardTest : public DisplayTest {
protected:
    QByteArray frameMembers() const override { return kFrame; }
    // Hides a wizard that was made before the base class takes down the scene it belongs to. Tests
    // that made none get a null pointer and skip this.
    void TearDown() override
    {
        if (QObject* w = wizard())
            w->setProperty("visible", false);
        DisplayTest::TearDown();
    }
    // Looked up afresh on each use, because the loader makes the wizard during a test. Null until
    // then.
    QObject* wizard() const { return automationdata::findEventRuleWizard(scene.window.get(), nullptr); }
    QObject* selector() const { return automationdata::findWizardCameraSelector(wizard(), nullptr); }
    // An expression with the wizard as this, among its own ids.
    QVariant in(const QString& expression) const
    {
        // Evaluating in the wizard's own context makes its ids and internal names reachable. It
        // needs a wizard that exists. An error is a non-fatal failure that gives an invalid value,
        // which converts to 0 or an empty string.
        QQmlExpression e(qmlContext(wizard()), wizard(), expression);
        const QVariant value = e.evaluate();
        if (e.hasError())
            ADD_FAILURE() << e.error().toString().toStdString();
        return value;
    }
    QJsonObject result(const QString& method, const QJsonObject& params = {}, const QString& id = "1")
    {
        const QJsonObject reply = call(method, params, id);
        EXPECT_TRUE(reply.contains("result")) << method.toStdString() << QJsonDocument(reply).toJson().constData();
        return reply.value("result").toObject();
    }
    // Opens the wizard and waits until it has handled its showing.
    QJsonObject open(const QJsonObject& params)
    {
        // _opening is the wizard's own counter, and a wizard not yet made counts as 0. Waiting for
        // a rise shows that the handler has run, which visible alone would not. This suits a
        // hidden wizard; tests with a visible one call result() instead.
        const int before = wizard() ? in("_opening").toInt() : 0;
        const QJsonObject answer = result("eventRule.wizard.open", params, "o");
        EXPECT_TRUE(orvtest::waitFor([&] { return wizard() && in("_opening").toInt() > before; }));
        return answer;
    }
    int step() const { return wizard()->property("currentStep").toInt(); }
    QString ruleName() const { return wizard()->property("ruleName").toString(); }
    int listSize(const char* list) const { return in(QStringLiteral("%1.length").arg(QLatin1String(list))).toInt(); }
};

// Opens the wizard from hidden, then repeatedly while it is visible. The two differ: from hidden
// the wizard resets itself after the request, while a visible one keeps what the request set.
TEST_F(WizardTest, OpenMakesTheWizardAndAnswersTheRequestedStep)
{
    ASSERT_EQ(wizard(), nullptr); // not made before its first use
    // The answer repeats the requested 7, but the wizard's fresh start puts it on step 1, as
    // checked below.
    QJsonObject answer = open({{"step", 7}});
    EXPECT_EQ(answer, (QJsonObject{{"requestIdEcho", "o"}, {"status", "ok"}, {"currentStep", 7},
                                   {"injectSampleData", false}}));
    ASSERT_TRUE(wizard());
    EXPECT_TRUE(wizard()->property("visible").toBool());
    EXPECT_EQ(step(), 1);
    EXPECT_EQ(wizard()->property("mode").toString(), "add");
    EXPECT_EQ(wizard()->property("ruleId").toString(), "");
    // Shown from hidden, the wizard starts afresh: its own default name.
    EXPECT_NE(ruleName(), "Layout Test Rule");
    EXPECT_EQ(listSize("eventList"), 0);

    // answered is the step in the reply and applied the one the wizard is on afterwards; they may
    // differ.
    struct Case {
        QJsonObject params;
        int answered;
        int applied;
    };
    // A missing step, a fraction and a text all count as 1. -1 is repeated in the answer while the
    // wizard stands on 1. The 2.5 row follows step 3, so it also shows that the step is set back,
    // not left alone.
    const Case cases[] = {
        {{}, 1, 1},          {{{"step", -1}}, -1, 1}, {{{"step", 0}}, 0, 0},        {{{"step", 3}}, 3, 3},
        {{{"step", 2.5}}, 1, 1}, {{{"step", "2"}}, 1, 1}, {{{"step", 2}}, 2, 2},
    };
    for (const Case& c : cases) {
        answer = result("eventRule.wizard.open", c.params);
        EXPECT_EQ(answer.value("currentStep").toInt(), c.answered) << QJsonDocument(c.params).toJson().constData();
        EXPECT_EQ(step(), c.applied) << QJsonDocument(c.params).toJson().constData();
    }
    // Already visible: add mode, the fixed name, lists emptied.
    wizard()->setProperty("mode", "edit");
    wizard()->setProperty("ruleId", "R1");
    // Fills the list from inside the wizard, so that the size of 0 checked below proves that the
    // request emptied it.
    in("eventList = [{name: 'kept'}]");
    result("eventRule.wizard.open", {{"step", 2}, {"injectSampleData", "true"}}); // only JSON true counts
    EXPECT_EQ(wizard()->property("mode").toString(), "add");
    EXPECT_EQ(wizard()->property("ruleId").toString(), "");
    EXPECT_EQ(ruleName(), "Layout Test Rule");
    EXPECT_EQ(listSize("eventList"), 0);
    EXPECT_EQ(step(), 2);
}

// Sample data must survive the fresh start of a wizard that was hidden, which is why the test
// waits for the rule name before it looks at the lists.
TEST_F(WizardTest, SampleDataOnAHiddenWizard)
{
    const QJsonObject answer = open({{"injectSampleData", true}});
    EXPECT_TRUE(answer.value("injectSampleData").toBool());
    // Written again once the wizard has started afresh.
    ASSERT_TRUE(orvtest::waitFor([&] { return ruleName() == "Layout Test Rule"; }));
    EXPECT_EQ(listSize("eventList"), 1);
    EXPECT_EQ(listSize("actionList"), 1);
    EXPECT_EQ(in("eventList[0].name").toString(), "Motion on test-4F");
    EXPECT_EQ(in("actionList[0].name").toString(), "Record test-4F");
    EXPECT_EQ(in("eventList[0].typeCode").toInt(), 536936448);
    EXPECT_EQ(in("actionList[0].targets[0]").toString(), "9ED7344105BA9ED7344105BA9ED70000");
    EXPECT_EQ(step(), 1);

    // Asks the builder directly for both maps, to check fields that differ between them: sourceApp
    // is in the event but not in the action.
    const auto [event, action] = automationdata::makeWizardSampleData();
    EXPECT_EQ(event.value("sourceApp").toString(), "ORV Surveillance");
    EXPECT_FALSE(action.contains("sourceApp"));
    EXPECT_EQ(event.value("sourceNames").toStringList(), QStringList{"test-4F"});
    EXPECT_EQ(action.value("typeKey").toString(), "recordingChannel");
    EXPECT_TRUE(event.value("params").toMap().isEmpty());
}

// Tries blank and non-text ids through the endpoint, then an unknown id, then calls the operation
// directly.
TEST_F(WizardTest, OpenEditSetsModeAndRule)
{
    // Two spaces are trimmed to nothing and so count as empty.
    QJsonObject reply = call("eventRule.wizard.openEdit", {{"ruleId", "  "}});
    EXPECT_EQ(codeOf(reply), "INVALID_PARAMS");
    EXPECT_EQ(statusOf(reply), 400);
    EXPECT_EQ(messageOf(reply), "ruleId is required and must be non-empty");
    EXPECT_EQ(codeOf(call("eventRule.wizard.openEdit", {{"ruleId", 5}})), "INVALID_PARAMS");
    EXPECT_EQ(wizard(), nullptr); // refused before the wizard

    // An id the rule model does not know still opens the edit form.
    const QJsonObject answer = result("eventRule.wizard.openEdit", {{"ruleId", " R-unknown "}}, "e");
    // The id is trimmed before use: " R-unknown " is answered and stored as "R-unknown".
    EXPECT_EQ(answer, (QJsonObject{{"requestIdEcho", "e"}, {"status", "ok"}, {"mode", "edit"}, {"ruleId", "R-unknown"},
                                   {"currentStep", 1}}));
    ASSERT_TRUE(wizard());
    EXPECT_TRUE(orvtest::waitFor([&] { return wizard()->property("visible").toBool(); }));
    EXPECT_EQ(wizard()->property("mode").toString(), "edit");
    EXPECT_EQ(wizard()->property("ruleId").toString(), "R-unknown");
    EXPECT_EQ(step(), 1);

    // The operation keeps its own check for other callers.
    const QAutomationBridge::OperationResult direct = automationdata::openEventRuleWizardForEdit("d", " ");
    // Calling past the endpoint skips its parameter check, so the operation's own refusal shows,
    // with INVALID_RULE_ID in place of INVALID_PARAMS.
    EXPECT_EQ(direct.error.code, "INVALID_RULE_ID");
    EXPECT_EQ(direct.error.httpStatus, 400);
    EXPECT_TRUE(direct.result.isEmpty());
}

// Goes through the states in order: no wizard, action selector, event selector, closed, and no
// application window. The list of types follows the selector mode, so the order of the calls
// decides what is expected.
TEST_F(WizardTest, SelectorsTypesAndClose)
{
    // Without a wizard every method answers its absence.
    for (const char* method : {"eventRule.wizard.openEventSelector", "eventRule.wizard.listTypes",
                               "eventRule.wizard.close", "eventRule.wizard.screenshot"}) {
        const QJsonObject reply = call(method, {});
        EXPECT_EQ(codeOf(reply), "WIZARD_NOT_FOUND") << method;
        EXPECT_EQ(statusOf(reply), 404);
        EXPECT_EQ(messageOf(reply), "EventRuleWizard QML object not found");
    }
    open({});
    EXPECT_EQ(result("eventRule.wizard.openActionSelector", {}, "a"),
              (QJsonObject{{"requestIdEcho", "a"}, {"status", "ok"}, {"mode", "action"}}));
    ASSERT_TRUE(selector());
    EXPECT_TRUE(orvtest::waitFor([&] { return selector()->property("visible").toBool(); }));
    QJsonObject types = result("eventRule.wizard.listTypes", {}, "l");
    EXPECT_EQ(types.value("mode").toString(), "action");
    const QJsonArray actions = types.value("types").toArray();
    EXPECT_EQ(types.value("count").toInt(), actions.size());
    ASSERT_FALSE(actions.isEmpty());
    // Checked against the wizard's own array, so a change to the types in the QML does not break
    // the test.
    EXPECT_EQ(actions.size(), in("actionTypes.length").toInt());
    for (int i = 0; i < actions.size(); ++i) {
        const QJsonObject type = actions.at(i).toObject();
        EXPECT_EQ(type.value("index").toInt(), i);
        EXPECT_EQ(type.value("name").toString(), in(QStringLiteral("actionTypes[%1].name").arg(i)).toString());
        EXPECT_EQ(type.value("code").toInt(), in(QStringLiteral("actionTypes[%1].code").arg(i)).toInt());
        // group is optional: it has to be answered for the types that define it and left out for
        // the rest.
        EXPECT_EQ(type.contains("group"), in(QStringLiteral("'group' in actionTypes[%1]").arg(i)).toBool());
    }

    // A type chosen in the action selector is the wizard's action type.
    EXPECT_EQ(result("eventRule.wizard.selectType", {{"typeIndex", 1}}, "s"),
              (QJsonObject{{"requestIdEcho", "s"}, {"status", "ok"}, {"typeIndex", 1}}));
    EXPECT_EQ(wizard()->property("selectorActionTypeIndex").toInt(), 1);
    // The null entry stands for a request without typeIndex. The others are a negative number, a
    // fraction and a number sent as text; none of them is converted.
    for (const QJsonValue& bad : {QJsonValue(-1), QJsonValue(1.5), QJsonValue("1"), QJsonValue()}) {
        QJsonObject params;
        if (!bad.isNull())
            params.insert("typeIndex", bad);
        const QJsonObject reply = call("eventRule.wizard.selectType", params);
        EXPECT_EQ(codeOf(reply), "INVALID_PARAMS");
        EXPECT_EQ(messageOf(reply), "typeIndex is required and must be >= 0");
    }
    // The direct call has its own code for a negative index, as the endpoint's check is not in its
    // way.
    EXPECT_EQ(automationdata::selectWizardType("d", -2).error.code, "INVALID_INDEX");

    EXPECT_EQ(result("eventRule.wizard.openEventSelector").value("mode").toString(), "event");
    types = result("eventRule.wizard.listTypes");
    EXPECT_EQ(types.value("mode").toString(), "event");
    EXPECT_EQ(types.value("count").toInt(), in("eventTypes.length").toInt());
    EXPECT_EQ(types.value("types").toArray().at(0).toObject().value("code").toInt(),
              in("eventTypes[0].code").toInt());
    // Beyond the list: passed on unchecked.
    EXPECT_EQ(result("eventRule.wizard.selectType", {{"typeIndex", 999}}).value("typeIndex").toInt(), 999);

    // Closing hides the wizard and the selector that was still open.
    EXPECT_EQ(result("eventRule.wizard.close", {}, "c"), (QJsonObject{{"requestIdEcho", "c"}, {"status", "ok"}}));
    EXPECT_FALSE(wizard()->property("visible").toBool());
    EXPECT_FALSE(selector()->property("visible").toBool());
    // Closed: the selector mode is empty (once the wizard has handled its
    // hiding) and the action types are listed.
    ASSERT_TRUE(orvtest::waitFor([&] { return wizard()->property("cameraSelectorMode").toString().isEmpty(); }));
    types = result("eventRule.wizard.listTypes");
    EXPECT_EQ(types.value("mode").toString(), "");
    // actions was read while the action selector was open; with an empty mode the same list is
    // expected again.
    EXPECT_EQ(types.value("count").toInt(), actions.size());
    // Closing a wizard that is already hidden is no error.
    EXPECT_EQ(result("eventRule.wizard.close").value("status").toString(), "ok");

    // No application window: its error first.
    GlobalData::instance()->setMainWindow(nullptr);
    // The wizard object has been made by now, so this shows that the window is looked for before
    // the wizard.
    EXPECT_EQ(codeOf(call("eventRule.wizard.close", {})), "WINDOW_NOT_READY");
}

// Decodes the picture and holds its format and size against the reply and the real window.
TEST_F(WizardTest, ScreenshotIsAPngOfTheWizard)
{
    open({{"step", 0}});
    const QJsonObject shot = result("eventRule.wizard.screenshot", {}, "p");
    EXPECT_EQ(shot.value("requestIdEcho").toString(), "p");
    EXPECT_EQ(shot.value("mimeType").toString(), "image/png");
    // With this option a character outside base64 gives an empty result, which fails the signature
    // check below.
    const QByteArray png = QByteArray::fromBase64(shot.value("imageBase64").toString().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    ASSERT_TRUE(png.startsWith("\x89PNG"));
    const QImage image = QImage::fromData(png, "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(shot.value("imageSize").toString(), QStringLiteral("%1x%2").arg(image.width()).arg(image.height()));
    auto* window = qobject_cast<QQuickWindow*>(wizard());
    ASSERT_TRUE(window);
    // The picture is in device pixels and the window's width in logical ones: 800 at a ratio of
    // 1.25 would give 1000.
    EXPECT_EQ(image.width(), qRound(window->width() * window->devicePixelRatio()));
    // Every documented answer field is there.
    for (const DocField& field : buildContractMap().value("eventRule.wizard.screenshot").response)
        EXPECT_TRUE(shot.contains(field.name)) << field.name.toStdString();
}

} // namespace

// Same runner as the other live-grid programs, under this program's own name; its return value is
// the exit code.
int main(int argc, char** argv)
{
    orvtest::LiveGridProgram run;
    run.name = "automation_data_wizard_test";
    return livegridtest::runTests(argc, argv, run);
}
