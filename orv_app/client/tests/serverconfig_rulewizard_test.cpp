// The event-rule wizard in the real main frame, offscreen, with the data
// service signed in to the simulator's demo server: the rules it adds and
// edits as the server's node store keeps them, its checks before each step
// and before saving, the duplicate Event URL question (a failed check asks
// too), its schedule step against the server's time profiles, and its
// openings from the camera panel's event-settings submenu.
#include "panel_testsupport.h"
#include "serverconfig_testsupport.h"

#include "serverobjects/qarduneventrule.h"
#include "settings/zoltsetting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QUrlQuery>

namespace {

using namespace paneltest;

// Guid the tests expect for the first option of the wizard's schedule list. A new rule starts on
// it and is stored with it when nothing else is picked, and the wizard falls back to it once the
// chosen schedule is deleted.
const QString kAllDay = QStringLiteral("6943AE3F3607450F02D9A583F112AF44");
// Event type codes as the server and the wizard both use them: the same number goes into rules
// made through the data service and into the typeCode of the entries handed to the wizard, so the
// two must agree.
constexpr int kMotion = 536936448;
constexpr int kEventUrl = 0x24010001;
// Owns the main frame for one test suite at a time: filled in SetUpTestSuite and released in
// TearDownTestSuite. frame() copes with it being empty, so a failed opening shows up as a failed
// assertion in SetUp.
std::unique_ptr<QQuickWindow> g_window;

QArdunEventRuleModel* model()
{
    // The cast gives nullptr if the service hands out another model type; the callers use the
    // result without a check.
    return qobject_cast<QArdunEventRuleModel*>(ds()->eventRuleModel());
}

using cfgtest::awaitSignal;

// Reads one of the simulator's stores through its control interface and picks the part kept for
// the server "nvr1". An unparsable answer or an absent key ends in an empty object, so callers
// that depend on content assert that it is not empty.
QJsonObject storeOf(const char* group)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", group)))
        .object()
        .value("nvr1")
        .toObject();
}

// The node rules the server keeps, by name.
QJsonObject storedRule(const QString& name)
{
    // The array is returned by value and so lives for the whole loop, although the objects it was
    // taken from are gone after this line.
    for (const QJsonValue& r : storeOf("/event-rules").value("rules").toArray())
        if (r["name"].toString() == name)
            return r.toObject();
    // An empty object stands for "no such rule"; the tests use isEmpty() on it both ways, to prove
    // that a rule was stored and that a deleted one is gone.
    return {};
}

// Number of batch requests the simulator has recorded. Tests take a baseline after their own
// createRule calls and compare against it, so the difference shows just what the wizard sent.
int batchCount()
{
    return cfgtest::recorded(*g_sim, "nvr1", "/cfg/multicalls", "/event-rules").size();
}

// Number of duplicate checks for Event URL keys that reached the server. It tells a key that was
// checked again apart from one the wizard already regards as confirmed, which look the same on
// screen.
int urlCheckCount()
{
    return cfgtest::recorded(*g_sim, "nvr1", "/rule_operation.cgi").size();
}

// Null without a window or without its "frame" property. SetUp asserts on it before a test body
// runs.
QObject* frame()
{
    return g_window ? g_window->property("frame").value<QObject*>() : nullptr;
}

// An expression among the main frame's own ids (main_root, sidePanel,
// eventRuleWizardLoader ...): evaluated in the context of an object the
// frame's document declares.
QVariant inFrame(const QString& expression)
{
    QObject* f = frame();
    // The object serves only as an entry point: ids resolve in the context of the document that
    // declares it, so any object declared there would do as long as its name can be found.
    QObject* inside = f ? f->findChild<QObject*>(QStringLiteral("topPanel")) : nullptr;
    if (!inside) {
        // A non-fatal failure, because the fatal assertions of Google Test need a function
        // returning void. The caller goes on with an invalid QVariant, which converts to false, 0,
        // an empty string or a null pointer.
        ADD_FAILURE() << "no main frame";
        return {};
    }
    return orvtest::evalIn(inside, expression);
}

// The loader's item, null until something has opened the wizard for the first time. It is looked
// up anew on each call rather than kept, so it follows the loader when a later suite opens another
// frame.
QObject* wizard()
{
    return inFrame("eventRuleWizardLoader.item").value<QObject*>();
}

// Evaluates an expression among the wizard's own names. It reads and also drives the wizard:
// assignments set its properties and several statements may be joined with semicolons, in which
// case they run without returning to the event loop in between.
QVariant in(const QString& expression)
{
    return orvtest::evalIn(wizard(), expression);
}

// A dialog of the wizard by object name.
QObject* dialog(const char* name)
{
    // Without a wizard there is no context to evaluate in, so the search is skipped and the dialog
    // counts as absent.
    if (!wizard())
        return nullptr;
    // Filters the wizard's dialogs by object name and takes the first match. With no match the
    // script yields undefined, which becomes a null pointer here.
    return in(QStringLiteral("dialogs.all.filter(function(d) { return d.objectName === '%1' })[0]")
                  .arg(QLatin1String(name)))
        .value<QObject*>();
}

bool dialogShown(const char* name)
{
    // A dialog that does not exist counts as not shown, so this can be polled with waitFor before
    // the wizard has got as far as asking.
    QObject* d = dialog(name);
    return d && d->property("visible").toBool();
}

// Answers a question by invoking the dialog's accept or reject. The assertions are fatal for this
// helper alone: after a failure here the calling test still runs on, and its next checks report
// the consequences.
void answer(const char* name, bool yes)
{
    QObject* d = dialog(name);
    ASSERT_NE(d, nullptr) << name;
    ASSERT_TRUE(QMetaObject::invokeMethod(d, yes ? "accept" : "reject"));
}

// Runs `opener` in the frame and waits until the wizard has handled its
// showing (the window's visibility signal comes after the show returns).
::testing::AssertionResult openWizard(const QString& opener)
{
    // The opening counter is compared, not the visibility, because the same wizard is used again
    // and again. If it has been opened twice, `before` is 2 and the wait ends at 3; with no wizard
    // yet the baseline is 0 and the first opening makes it 1.
    const int before = wizard() ? in("_opening").toInt() : 0;
    inFrame(opener);
    // Checked right after the opener without waiting, so the frame has to create the wizard within
    // the call itself.
    if (!wizard())
        return ::testing::AssertionFailure() << "no wizard after " << opener.toStdString();
    if (!orvtest::waitFor([&] { return in("_opening").toInt() > before; }, 5000))
        return ::testing::AssertionFailure() << "the wizard did not open";
    return ::testing::AssertionSuccess();
}

// Event data for a motion event on a single camera. An event with several cameras is given through
// the `_sourceIds` parameter instead, as the edit test does.
QVariantMap motionOn(const QString& camera, const QString& name = QStringLiteral("Motion"))
{
    return {{"eventType", kMotion}, {"channelId", camera}, {"name", name}};
}

// Makes a rule through the data service, past the wizard, and returns its guid. The signal carries
// success, guid and error text in that order.
QString createRule(const QVariantMap& data)
{
    const QList<QVariant> made = awaitSignal(&ZoltDataService::eventRuleCreated, [&] { ds()->createEventRule(data); });
    EXPECT_TRUE(made.value(0).toBool()) << made.value(2).toString().toStdString();
    // Reads the rules back so that the client's model holds the new one too; getRuleById, the
    // proposed rule name and opening a rule for editing build on that.
    awaitSignal(&ZoltDataService::eventRulesFetched, [] { ds()->fetchEventRules(); });
    return made.value(1).toString();
}

// A motion entry on `camera` as the selector would add it.
QString motionEntry(const QString& camera)
{
    // Script text for one event list entry. The parentheses make the braces an object literal
    // rather than a block. The values are put between single quotes as they are, so a camera id
    // must not contain a quote.
    return QStringLiteral("({ guid: '11111111-2222-3333-4444-555555555555', name: 'Door', typeKey: 'motionDetection',"
                          " typeCode: %1, type: 'Motion Detection', sources: ['%2'], sourceNames: ['Lobby'],"
                          " sourceApp: '', params: {} })")
        .arg(kMotion)
        .arg(camera);
}

// The same for an action that records on `camera`. Note that actions carry `targets` and
// `targetNames` where events carry `sources` and `sourceNames`.
QString recordingEntry(const QString& camera)
{
    return QStringLiteral("({ guid: '66666666-2222-3333-4444-555555555555', name: 'Rec', typeKey: 'eventRecording',"
                          " typeCode: 1, type: 'Event Recording', targets: ['%1'], targetNames: ['Lobby'],"
                          " params: {} })")
        .arg(camera);
}

QString urlEntry(const QString& name, const QString& token)
{
    // The name fills both places marked %2, the shown source name and the key's event name. Name
    // and token are inserted in one call, so a percent sign inside the name would not be taken for
    // the next marker.
    return QStringLiteral("({ guid: '77777777-2222-3333-4444-555555555555', name: 'Gate', typeKey: 'eventUrl',"
                          " typeCode: %1, type: 'Event URL', sources: [], sourceNames: ['%2'], sourceApp: '',"
                          " params: { externalEventName: '%2', externalEventToken: '%3' } })")
        .arg(kEventUrl)
        .arg(name, token);
}

// Binding loops the engine reports in the rule editor's documents while the
// frame and its wizard run: each test fails on those that arose during it
// (the wizard is made in whichever test opens it first).
QStringList g_bindingLoops;

// Fixture around one frame per suite. The wizard inside it outlives the single test, so each test
// starts by emptying the server's rules and configuration and reading the rules again, and ends by
// closing the wizard if it is still open. Tests drive the wizard through in(), then read the
// simulator's stores to see what arrived.
class RuleWizard : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Connected before the frame is opened, so that loops reported while its documents are
        // being created are caught as well. The engine is also the context object, which ends the
        // connection together with it.
        QObject::connect(g_program.engine(), &QQmlEngine::warnings, g_program.engine(),
                         [](const QList<QQmlError>& list) {
                             // Other warnings and loops in documents outside the rule editor are
                             // ignored; a test fails for the editor's own loops alone.
                             for (const QQmlError& e : list)
                                 if (e.description().contains(QLatin1String("Binding loop"))
                                     && e.url().toString().contains(QLatin1String("/dialog/eventrule/")))
                                     g_bindingLoops << e.toString();
                         });
        g_window = openMainFrame("qrc:/rulewizard_frame.qml");
        ASSERT_TRUE(g_window);
    }
    static void TearDownTestSuite() { g_window.reset(); }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so without a frame none of
        // the expressions below are tried.
        ASSERT_NE(frame(), nullptr);
        // Rules and schedules live in different stores of the simulator, "/event-rules" and
        // "/config-rest", and both are reset so that names, counts and the proposed rule name do
        // not depend on which tests ran before.
        g_sim->control("DELETE", "/event-rules");
        g_sim->control("DELETE", "/config-rest");
        // Camera ids are looked up by display name, since the rules and the wizard's entries refer
        // to cameras by id. An unknown name would leave an empty id and stops the test here.
        lobby = orvtest::idOf("Lobby");
        entrance = orvtest::idOf("Entrance");
        ASSERT_FALSE(lobby.isEmpty() || entrance.isEmpty());
        // The stores were emptied behind the client's back. Without this fetch the model would go
        // on listing the rules of the previous test.
        awaitSignal(&ZoltDataService::eventRulesFetched, [] { ds()->fetchEventRules(); });
    }
    void TearDown() override
    {
        // A test that stopped at a failed assertion may leave the wizard open. Cancelling it lets
        // the next test begin with a hidden window.
        if (wizard() && in("visible").toBool())
            in("cancel()");
        // Gives the event loop time to deliver what closing the wizard set off, so that loops
        // reported then are still counted for this test.
        orvtest::pump(50);
        EXPECT_TRUE(g_bindingLoops.isEmpty()) << g_bindingLoops.join('\n').toStdString();
        // Emptied after the check, or the next test would fail for the same loops.
        g_bindingLoops.clear();
    }
    // Event capabilities of the server, which the wizard fetches when it opens.
    static void givenCapabilities(const QJsonObject& events)
    {
        // Replaces the capabilities on the server, then drops the client's cached copy; with the
        // cache left in place the wizard could go on showing the previous ones. Call it before
        // opening the wizard, which does the fetching.
        g_sim->control("POST", "/event-rules",
                       QJsonDocument(QJsonObject{{"server", "nvr1"}, {"capabilities", events}})
                           .toJson(QJsonDocument::Compact)
                           .toStdString());
        ds()->clearCameraCapabilityCache();
    }
    // Opens the wizard for a new rule and waits for the schedule list.
    void openAdd()
    {
        // The assertions in this helper end the helper and not the test. A test that goes on after
        // a failed opening fails at its next check of the wizard's state.
        ASSERT_TRUE(openWizard("main_root.addEventRule()"));
        ASSERT_TRUE(in("visible").toBool());
        // The schedule list and the first option's profile have arrived.
        ASSERT_TRUE(orvtest::waitFor([] { return !in("scheduleGuid").toString().isEmpty()
                                                 && in("originalScheduleData !== null").toBool(); }, 10000));
    }
    // From step 0 to the summary with the given entries.
    void toSummary(const QString& events, const QString& actions)
    {
        // Both lists are replaced outright, bypassing the selector. Each needs at least one entry:
        // without an event step 1 refuses to go on, and without an action it asks first, so the
        // three steps would not end at the summary.
        in("eventList = [" + events + "]");
        in("actionList = [" + actions + "]");
        // Steps 0 to 1 (name), 1 to 2 (events and actions) and 2 to 3 (schedule). The name has to
        // be valid already, either the proposed one or one the test has set.
        for (int i = 0; i < 3; ++i)
            in("goNext()");
        ASSERT_EQ(in("currentStep").toInt(), 3) << in("errorText").toString().toStdString();
    }
    QString lobby, entrance;
};

} // namespace

TEST_F(RuleWizard, AddProposesTheFreeNameRefusesBlankNamesAsksOnceAndSavesOnce)
{
    // Rule1 and Rule3 leave a gap: the wizard must propose the lowest free number, Rule2, and not
    // simply count the rules or continue after the last one.
    createRule({{"name", "Rule1"}, {"events", QVariantList{motionOn(lobby)}}});
    createRule({{"name", "Rule3"}, {"events", QVariantList{motionOn(lobby)}}});
    // Taken after the two rules were made, so that their own requests do not count.
    const int batches = batchCount();
    openAdd();
    EXPECT_EQ(in("title").toString(), "Add Rule");
    EXPECT_EQ(in("ruleName").toString(), "Rule2");
    // The saved-profile counts: both kinds asked with the session, the
    // event profiles of the two rules counted.
    ASSERT_TRUE(orvtest::waitFor([] { return in("_eventProfileCount").toInt() >= 0
                                             && in("_actionProfileCount").toInt() >= 0; }, 10000));
    // Two rules with one event each and no action: two event profiles and no action profiles.
    EXPECT_EQ(in("_eventProfileCount").toInt(), 2);
    EXPECT_EQ(in("_actionProfileCount").toInt(), 0);
    const QJsonArray counts = cfgtest::recorded(*g_sim, "nvr1", "/cfg/RuleList", "/event-rules");
    // At least one request for each of the two kinds of profile; more are accepted, and the loop
    // below checks every one that was recorded.
    ASSERT_GE(counts.size(), 2);
    for (const QJsonValue& c : counts) {
        const QUrlQuery q(c["query"].toString());
        // The session id is compared in decoded form, because the query carries it percent-encoded
        // where it has special characters. The same id must also be in the authorization value.
        EXPECT_EQ(q.queryItemValue("sid", QUrl::FullyDecoded), ds()->getSessionId());
        EXPECT_EQ(q.queryItemValue("noGroup"), "0");
        EXPECT_EQ(c["authorization"].toString(), ds()->getSessionId());
    }
    EXPECT_EQ(in("scheduleGuid").toString(), kAllDay) << "the first option, the every-day schedule";

    // Spaces alone count as no name. The wizard stays on step 0 and says why.
    in("ruleName = '   '");
    in("goNext()");
    EXPECT_EQ(in("currentStep").toInt(), 0);
    EXPECT_EQ(in("errorText").toString(), "Please enter a rule name");
    in("ruleName = 'Rule2'");
    in("goNext()");
    ASSERT_EQ(in("currentStep").toInt(), 1);
    in("goNext()");
    EXPECT_EQ(in("currentStep").toInt(), 1) << "no event yet";
    EXPECT_EQ(in("errorText").toString(), "Please add at least one event before proceeding.");

    // Events but no action: asked once; after "Add" the step passes
    // without asking again.
    in("eventList = [" + motionEntry(lobby) + "]");
    // With an event in place but no action, this attempt opens the question instead of moving on;
    // the step changes once it has been accepted.
    in("goNext()");
    EXPECT_EQ(in("currentStep").toInt(), 1);
    ASSERT_TRUE(dialogShown("noActionDialog"));
    answer("noActionDialog", true);
    EXPECT_EQ(in("currentStep").toInt(), 2);
    // Back to step 1 and forward again with the action list still empty. The answer is remembered
    // within this opening, so the step passes without a dialog.
    in("goBack()");
    in("goNext()");
    EXPECT_EQ(in("currentStep").toInt(), 2);
    EXPECT_FALSE(dialogShown("noActionDialog"));
    in("goNext()");
    ASSERT_EQ(in("currentStep").toInt(), 3);

    // A blank name at Confirm goes back to step 0 and sends nothing.
    in("ruleName = ' '");
    in("saveRule()");
    EXPECT_EQ(in("currentStep").toInt(), 0);
    EXPECT_EQ(in("errorText").toString(), "Please enter a rule name");
    EXPECT_EQ(batchCount(), batches);

    // Puts the name back and jumps straight to the summary, since the steps in between have been
    // covered above.
    in("ruleName = 'Rule2'; currentStep = 3");
    // The spy has to exist before the save starts, or a quick answer could be missed.
    QSignalSpy created(ds(), &ZoltDataService::eventRuleCreated);
    // Both calls run in one expression, with no chance for the reply to arrive in between. The
    // second call therefore meets a save still under way and must be dropped.
    in("saveRule(); saveRule()");
    EXPECT_TRUE(in("isSaving").toBool());
    ASSERT_TRUE(cfgtest::waitForCount(created, 1));
    ASSERT_TRUE(orvtest::waitFor([] { return !in("visible").toBool(); }, 5000)) << in("errorText").toString().toStdString();
    // Leaves time for a second request or signal to turn up before the counts are compared;
    // otherwise the checks could pass simply by being early.
    orvtest::pump(200);
    EXPECT_EQ(created.count(), 1);
    EXPECT_EQ(batchCount(), batches + 1) << "two presses of Confirm, one request";
    const QJsonObject stored = storedRule("Rule2");
    ASSERT_FALSE(stored.isEmpty());
    // The rule was saved without touching the schedule step, so it bears the proposed schedule,
    // and its channels come from the event's one camera.
    EXPECT_EQ(stored["schedule"].toString(), kAllDay);
    EXPECT_EQ(stored["channels"].toArray(), QJsonArray{lobby});
    EXPECT_TRUE(stored["url_targets"].toArray().isEmpty());
}

TEST_F(RuleWizard, EditShowsTheRuleOfTheModelAndSavesTheChange)
{
    const QVariantMap sms{{"sms_country_code", "+49"}, {"sms_phone1", "1701"}, {"sms_phone2", "1702"},
                          {"sms_msg", "door"}};
    // One event over two cameras and one text message action to two numbers, so that the wizard
    // has to spread a stored rule over lists of sources and targets.
    const QString guid = createRule(
        {{"name", "Hall"},
         {"description", "front"},
         {"events", QVariantList{QVariantMap{{"eventType", kMotion},
                                             {"name", "Hall motion"},
                                             {"parameters", QVariantMap{{"_sourceIds", QStringList{lobby, entrance}}}}}}},
         {"actions", QVariantList{QVariantMap{{"actionTypeCode", 7}, {"name", "Text me"}, {"params", sms}}}}});
    QArdunEventRule* rule = model()->getRuleById(guid);
    ASSERT_NE(rule, nullptr);
    // Times the server left at 0 are shown as 10.
    rule->setSimultaneousTime(0);
    rule->setMaskedTime(0);
    rule->setActionTime(0);

    ASSERT_TRUE(openWizard(QStringLiteral("main_root.editEventRule('%1')").arg(guid)));
    ASSERT_TRUE(in("visible").toBool());
    EXPECT_EQ(in("title").toString(), "Edit Rule");
    EXPECT_EQ(in("mode").toString(), "edit");
    EXPECT_EQ(in("ruleName").toString(), "Hall");
    EXPECT_EQ(in("ruleDescription").toString(), "front");
    // All three times in one comparison; 0,0,0 in the model must come out as 10,10,10 in the
    // wizard.
    EXPECT_EQ(in("[simultaneousTime, maskedTime, actionTime].join(',')").toString(), "10,10,10");
    ASSERT_EQ(in("eventList.length").toInt(), 1);
    EXPECT_EQ(in("eventList[0].sources").toStringList(), (QStringList{lobby, entrance}));
    // The rule made above names cameras by id, so the shown names have to come from the channels,
    // in the same order as the ids.
    EXPECT_EQ(in("eventList[0].sourceNames").toStringList(),
              (QStringList{ds()->getChannel(lobby)->displayName(), ds()->getChannel(entrance)->displayName()}));
    EXPECT_EQ(in("eventList[0].typeKey").toString(), "motionDetection");
    EXPECT_EQ(in("eventList[0].name").toString(), "Hall motion");
    ASSERT_EQ(in("actionList.length").toInt(), 1);
    EXPECT_EQ(in("actionList[0].typeKey").toString(), "sms");
    EXPECT_EQ(in("actionList[0].name").toString(), "Text me");
    // A message action's targets are shown as country code and number joined: "+49" with "1701"
    // gives "+491701", one entry for each of the two phones.
    EXPECT_EQ(in("actionList[0].targetNames").toStringList(), (QStringList{"+491701", "+491702"}));

    in("ruleName = 'Hall 2'; ruleEnabled = false");
    for (int i = 0; i < 3; ++i)
        in("goNext()");
    ASSERT_EQ(in("currentStep").toInt(), 3) << in("errorText").toString().toStdString();
    QSignalSpy updated(ds(), &ZoltDataService::eventRuleUpdated);
    in("saveRule()");
    ASSERT_TRUE(cfgtest::waitForCount(updated, 1));
    ASSERT_TRUE(orvtest::waitFor([] { return !in("visible").toBool(); }, 5000)) << in("errorText").toString().toStdString();
    const QJsonObject stored = storedRule("Hall 2");
    ASSERT_FALSE(stored.isEmpty());
    // The same guid under the new name proves that the rule was changed in place and not saved as
    // a second one.
    EXPECT_EQ(stored["GUID"].toString(), guid);
    EXPECT_FALSE(stored["active"].toBool());
    EXPECT_EQ(stored["channels"].toArray(), (QJsonArray{lobby, entrance}));
}

TEST_F(RuleWizard, EventUrlKeysAreCheckedOnceConfirmedAndAgainWhenChanged)
{
    // This rule already holds the key made of event name "gate" and token "t1"; the entry handed
    // to the wizard below repeats both, which makes the conflict.
    createRule({{"name", "Old gate"},
                {"events", QVariantList{QVariantMap{{"eventType", kEventUrl},
                                                    {"name", "Gate"},
                                                    {"parameters", QVariantMap{{"externalEventName", "gate"},
                                                                               {"externalEventToken", "t1"}}}}}}});
    const int batches = batchCount();
    openAdd();
    toSummary(urlEntry("gate", "t1"), recordingEntry(lobby));

    // The conflict is shown; "No" stays and sends nothing.
    in("saveRule()");
    ASSERT_TRUE(orvtest::waitFor([] { return dialogShown("duplicateEventUrlDialog"); }, 10000));
    // The rule name has to stand on a line of its own in the question, hence the line breaks on
    // both sides.
    EXPECT_TRUE(dialog("duplicateEventUrlDialog")->property("text").toString().contains("\nOld gate\n"));
    answer("duplicateEventUrlDialog", false);
    orvtest::pump(200);
    EXPECT_EQ(batchCount(), batches);
    // One press of Confirm, one check. Declining does not mark the key as confirmed, which is why
    // the next Confirm further down checks and asks again.
    EXPECT_EQ(urlCheckCount(), 1);

    // "Yes" confirms the key and saves; the server refuses the batch once,
    // and the next Confirm sends again without a new check.
    g_sim->control("POST", "/faults",
                   QJsonDocument(QJsonObject{{"kind", "status"}, {"status", 500}, {"body", "busy"},
                                             {"path", "/orvpro/cfg/multicalls"}, {"count", 1}})
                       .toJson(QJsonDocument::Compact)
                       .toStdString());
    in("saveRule()");
    ASSERT_TRUE(orvtest::waitFor([] { return dialogShown("duplicateEventUrlDialog"); }, 10000));
    // Set up before the answer, because accepting the dialog is what starts the save.
    QSignalSpy created(ds(), &ZoltDataService::eventRuleCreated);
    answer("duplicateEventUrlDialog", true);
    ASSERT_TRUE(cfgtest::waitForCount(created, 1));
    EXPECT_FALSE(created[0][0].toBool());
    ASSERT_TRUE(orvtest::waitFor([] { return !in("isSaving").toBool(); }, 5000));
    EXPECT_TRUE(in("visible").toBool()) << "a failed save keeps the wizard open";
    EXPECT_EQ(in("errorText").toString(), "An unexpected error has occurred.");
    // Taken after the key was confirmed and the save failed. The retry must leave this number as
    // it is while still sending its batch.
    const int checks = urlCheckCount();
    in("saveRule()");
    ASSERT_TRUE(cfgtest::waitForCount(created, 2));
    EXPECT_TRUE(created[1][0].toBool()) << created[1][2].toString().toStdString();
    EXPECT_EQ(urlCheckCount(), checks) << "the confirmed key is not checked again";
    ASSERT_TRUE(orvtest::waitFor([] { return !in("visible").toBool(); }, 5000));
    // The test left the name alone, so the rule is stored under the proposed one; with "Old gate"
    // as the other rule, that is Rule1.
    EXPECT_FALSE(storedRule("Rule1").isEmpty());

    // A new token is checked anew.
    openAdd();
    in("ruleName = 'Second gate'");
    toSummary(urlEntry("gate2", "t9"), recordingEntry(lobby));
    const int before = urlCheckCount();
    in("saveRule()");
    ASSERT_TRUE(orvtest::waitFor([] { return !in("visible").toBool(); }, 10000)) << "no conflict: saved";
    // Compared with the count from just before, so exactly one check was made for the new key, and
    // with no conflict the save went ahead without a question.
    EXPECT_EQ(urlCheckCount(), before + 1);

    // A check that fails asks first: "No" stays, "Yes" saves.
    openAdd();
    in("ruleName = 'Third gate'");
    toSummary(urlEntry("gate3", "t3"), recordingEntry(lobby));
    const int before3 = batchCount();
    // The queued reply is used up by one check, so it is queued again before the second attempt
    // below. An error code in the reply makes the check fail, which must lead to its own dialog
    // and not to the one for duplicates.
    cfgtest::queueReply(*g_sim, "nvr1", "/rule_operation.cgi", QJsonObject{{"err_code", 9}, {"err_str", "down"}});
    in("saveRule()");
    ASSERT_TRUE(orvtest::waitFor([] { return dialogShown("eventUrlCheckFailedDialog"); }, 10000));
    EXPECT_FALSE(dialogShown("duplicateEventUrlDialog"));
    answer("eventUrlCheckFailedDialog", false);
    orvtest::pump(200);
    EXPECT_EQ(batchCount(), before3) << "No saves nothing";
    EXPECT_TRUE(in("visible").toBool());
    cfgtest::queueReply(*g_sim, "nvr1", "/rule_operation.cgi", QJsonObject{{"err_code", 9}, {"err_str", "down"}});
    in("saveRule()");
    ASSERT_TRUE(orvtest::waitFor([] { return dialogShown("eventUrlCheckFailedDialog"); }, 10000));
    // Accepting saves although the check gave no result; the user decides, and the rule must then
    // be on the server.
    answer("eventUrlCheckFailedDialog", true);
    ASSERT_TRUE(orvtest::waitFor([] { return !in("visible").toBool(); }, 10000));
    EXPECT_FALSE(storedRule("Third gate").isEmpty());
}

TEST_F(RuleWizard, CameraSubmenuOpensTheWizardForItsCameraAndItsRules)
{
    const QString guid = createRule({{"name", "Lobby watch"}, {"events", QVariantList{motionOn(lobby)}}});
    // The submenu serves whichever camera it was last set to, so this has to come before
    // addRule().
    inFrame(QStringLiteral("sidePanel.cameraList.eventSettings.setMenuCamera('%1')").arg(lobby));
    ASSERT_TRUE(openWizard("sidePanel.cameraList.eventSettings.addRule()"));
    ASSERT_TRUE(in("visible").toBool());
    EXPECT_EQ(in("mode").toString(), "add");
    EXPECT_EQ(in("preferredChannelID").toString(), lobby);
    in("cancel()");
    EXPECT_FALSE(in("visible").toBool());
    // Waited for, because the camera is cleared by the window's hiding, which is handled after
    // cancel() has returned.
    EXPECT_TRUE(orvtest::waitFor([] { return in("preferredChannelID").toString().isEmpty(); }, 5000))
        << "cleared when the window hides";

    // Kept to show by address that the edit path uses the wizard the add path created.
    QObject* made = wizard();
    ASSERT_TRUE(openWizard(QStringLiteral("sidePanel.cameraList.eventSettings.editNative('%1')").arg(guid)));
    EXPECT_EQ(wizard(), made) << "one wizard, made once";
    ASSERT_TRUE(in("visible").toBool());
    EXPECT_EQ(in("mode").toString(), "edit");
    EXPECT_EQ(in("ruleId").toString(), guid);
    EXPECT_EQ(in("ruleName").toString(), "Lobby watch");
    // Editing takes its cameras from the rule, so no camera is preferred even though the submenu
    // is still set to one.
    EXPECT_EQ(in("preferredChannelID").toString(), "");
}

// A camera menu's "Customize" with the native rules switched on: a new rule
// for that camera in the wizard, not the rule list and not a web page.
TEST_F(RuleWizard, CustomizeWithNativeRulesStartsARuleForThatCamera)
{
    // The setting is shared by the whole process. The guard puts the old value back on every way
    // out, a failed assertion included, so that later tests see it unchanged.
    ZoltSetting* setting = ZoltSetting::instance();
    const bool native = setting->enableNativeEventRule();
    const auto restore = qScopeGuard([&] { setting->setEnableNativeEventRule(native); });
    setting->setEnableNativeEventRule(true);
    // Remembered to show that the wizard opens on top of the current tab and that the tab itself
    // does not change.
    const QString tabBefore = inFrame("main_root.activeTab").toString();
    ASSERT_TRUE(openWizard(QStringLiteral("dataService.editEvent('%1')").arg(entrance)));
    ASSERT_TRUE(in("visible").toBool());
    EXPECT_EQ(in("mode").toString(), "add");
    EXPECT_EQ(in("ruleId").toString(), "");
    EXPECT_EQ(in("preferredChannelID").toString(), entrance);
    EXPECT_EQ(inFrame("main_root.activeTab").toString(), tabBefore) << "no tab opens beside the wizard";
}

// The selector as the operator uses it: the tree of the chosen type, the
// cameras ticked, Apply; opened from a camera's "Add Rule" that camera is
// ticked already. The rule saved names them all.
TEST_F(RuleWizard, SelectorEntriesFromTheCameraTreeAreSaved)
{
    // Camera and opening go into one expression, as a click in the menu would have them.
    ASSERT_TRUE(openWizard(QStringLiteral("sidePanel.cameraList.eventSettings.setMenuCamera('%1');"
                                          " sidePanel.cameraList.eventSettings.addRule()").arg(lobby)));
    // The camera tree depends on the capabilities, so the selector is opened after they have
    // arrived.
    ASSERT_TRUE(orvtest::waitFor([] { return in("capabilityReady").toBool(); }, 10000));
    ASSERT_TRUE(in("selector.item !== null").toBool()) << "the camera selector is part of this build";
    in("ruleName = 'Via selector'; goNext()");
    ASSERT_EQ(in("currentStep").toInt(), 1);

    in("openEventSelector()");
    ASSERT_TRUE(orvtest::waitFor([] { return in("selector.item.visible && formsReady").toBool(); }, 5000));
    EXPECT_EQ(in("cameraSelectorMode").toString(), "event");
    EXPECT_EQ(in("selector.item.getSelectedGuids()").toStringList(), QStringList{lobby}) << "the camera asked for";
    in("selector.item.apply()");
    ASSERT_EQ(in("eventList.length").toInt(), 1);
    EXPECT_FALSE(in("selector.item.visible").toBool());
    EXPECT_EQ(in("eventList[0].typeKey").toString(), "motionDetection");
    // The name field was left alone, so this is the name the selector gives an event by itself.
    EXPECT_EQ(in("eventList[0].name").toString(), "Event");
    EXPECT_EQ(in("eventList[0].sources").toStringList(), QStringList{lobby});

    in("openActionSelector()");
    ASSERT_TRUE(orvtest::waitFor([] { return in("selector.item.visible && formsReady").toBool(); }, 5000));
    EXPECT_EQ(in("cameraSelectorMode").toString(), "action");
    // After this call Entrance is the one ticked camera, as the targets below confirm; a camera
    // that happened to be ticked before does not stay in.
    in(QStringLiteral("selector.item.preSelectCameras(['%1'])").arg(entrance));
    in("selector.item.nameText = 'Record it'");
    in("selector.item.apply()");
    ASSERT_EQ(in("actionList.length").toInt(), 1);
    EXPECT_EQ(in("actionList[0].typeKey").toString(), "eventRecording");
    EXPECT_EQ(in("actionList[0].name").toString(), "Record it");
    EXPECT_EQ(in("actionList[0].targets").toStringList(), QStringList{entrance});

    // Editing the event: the tree comes back with its camera ticked.
    in("editEvent(0)");
    ASSERT_TRUE(orvtest::waitFor([] { return in("selector.item.visible && formsReady").toBool(); }, 5000));
    // The index of the entry being edited. It makes Apply write back to entry 0, so the list must
    // still have one entry afterwards and not two.
    EXPECT_EQ(in("editingIndex").toInt(), 0);
    EXPECT_EQ(in("selector.item.getSelectedGuids()").toStringList(), QStringList{lobby});
    in(QStringLiteral("selector.item.preSelectCameras(['%1', '%2'])").arg(lobby, entrance));
    in("selector.item.apply()");
    ASSERT_EQ(in("eventList.length").toInt(), 1) << "edited in place";
    EXPECT_EQ(in("eventList[0].sources").toStringList(), (QStringList{lobby, entrance}));

    // Two steps are enough here, as the selector was opened from step 1.
    in("goNext(); goNext()");
    ASSERT_EQ(in("currentStep").toInt(), 3) << in("errorText").toString().toStdString();
    in("saveRule()");
    ASSERT_TRUE(orvtest::waitFor([] { return !in("visible").toBool(); }, 10000)) << in("errorText").toString().toStdString();
    const QJsonObject stored = storedRule("Via selector");
    ASSERT_FALSE(stored.isEmpty());
    // The recording target is Entrance, chosen for the action, while the channels cover the
    // cameras of the event; they are tested with contains, so their order is left open.
    EXPECT_EQ(stored["recorded"].toArray(), QJsonArray{entrance});
    const QJsonArray channels = stored["channels"].toArray();
    EXPECT_TRUE(channels.contains(lobby) && channels.contains(entrance));
}

// Every server-level action type added through the selector with its own
// form and saved: the action profiles' parameters as the server parsed them
// from the documents, typed values (hostile text included) arriving as typed
// and the mail form's attach flag as chosen.
TEST_F(RuleWizard, ActionFormsReachTheServersActionProfiles)
{
    // Each piece can break a different layer on the way: tags and the already escaped ampersand in
    // XML, "]]>" in a CDATA section, quotes and the backslash in script text, and the last letter
    // in the character encoding.
    const QString hostile = QStringLiteral("<a href=\"x\">&amp;</a> ]]> 'q' %s \\ ü");
    // The url action refers to a stored configuration by guid, so one is made first. The signal's
    // first value is that guid.
    const QString target = awaitSignal(&ZoltDataService::urlConfigCreated, [] {
                               ds()->createUrlConfig("Hook", "http://127.0.0.1:9/hook", "POST", "none", "", "");
                           }).value(0).toString();
    ASSERT_FALSE(target.isEmpty());
    openAdd();
    in("eventList = [" + motionEntry(lobby) + "]");
    // One row for each action type: what is put into the form and which parameters the server must
    // hold afterwards. Values not listed under `expected` are not compared.
    struct Case {
        const char* key;
        // Cutting the message to 64 characters leaves this text whole, since it has 36. For sms
        // the port is not given: the form has to add 443 because encryption is switched on. For
        // email, likewise, the attach flag is not given but follows from the attached camera.
        QVariantMap data;
        QVariantMap expected; // parameter key -> value the server must keep
    } cases[] = {
        {"sms", {{"sms_phone1", "5550100"}, {"sms_msg", hostile}, {"sms_ssl", true}},
         {{"sms_phone1", "5550100"}, {"sms_msg", hostile}, {"sms_ssl", "1"}, {"sms_ssl_port", "443"}}},
        {"email", {{"smtp_sender", "me@x.org"}, {"smtp_receiver", "a@x.org"}, {"smtp_server_address", "mail.x.org"},
                   {"smtp_subject", hostile}, {"smtp_att_num", "1"}, {"smtp_att_ch0", lobby}},
         {{"smtp_subject", hostile}, {"smtp_receiver", "a@x.org"}, {"smtp_attached_sanpshot", "1"}}},
        {"notification", {{"message", hostile.left(64)}, {"users", "admin"}},
         {{"message", hostile.left(64)}, {"users", "admin"}}},
        {"url", {{"target_guid", target}, {"headers_num", "1"}, {"key0", "X-A"}, {"val0", hostile}, {"body", hostile}},
         {{"val0", hostile}, {"body", hostile}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        in("openActionSelector()");
        ASSERT_TRUE(orvtest::waitFor([] { return in("selector.item.visible && formsReady").toBool(); }, 5000));
        // The position is looked up by key, so the test does not depend on the order in which the
        // action types are listed.
        const int index = in(QStringLiteral("actionTypes.findIndex(function(t) { return t.key === '%1' })")
                                 .arg(QLatin1String(c.key))).toInt();
        ASSERT_GE(index, 0);
        in(QStringLiteral("selector.item.chooseType(%1)").arg(index));
        // The form of the type, wherever the selector hosts it.
        const QString form = QStringLiteral("(selectorHostsForms ? selectorForm() : forms.item)");
        ASSERT_TRUE(orvtest::waitFor([&] { return in(form + " !== null").toBool(); }, 5000))
            << in("selector.item.currentKey + ' ' + forms.actionTypeKey + ' ' + forms.formsReady").toString().toStdString();
        // The data is passed as compact JSON, which reads as an object literal in script. That
        // leaves the escaping of quotes and backslashes to the JSON writer, so the typed text
        // reaches the form unchanged.
        in(form + QStringLiteral(".setFormData(%1)")
               .arg(QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(c.data)).toJson(QJsonDocument::Compact))));
        in(QStringLiteral("selector.item.nameText = 'Act %1'").arg(QLatin1String(c.key)));
        // Some forms wait for a server list before they count as valid.
        ASSERT_TRUE(orvtest::waitFor([] { return in("selector.item.applyEnabled").toBool(); }, 15000));
        // Apply adds the entry and hides the selector. A selector still visible afterwards would
        // mean that the form was refused.
        in("selector.item.apply()");
        ASSERT_FALSE(in("selector.item.visible").toBool());
    }
    ASSERT_EQ(in("actionList.length").toInt(), 4);
    in("ruleName = 'Every action'");
    for (int i = 0; i < 3; ++i)
        in("goNext()");
    ASSERT_EQ(in("currentStep").toInt(), 3) << in("errorText").toString().toStdString();
    in("saveRule()");
    ASSERT_TRUE(orvtest::waitFor([] { return !in("visible").toBool(); }, 10000)) << in("errorText").toString().toStdString();

    const QJsonObject store = storeOf("/event-rules");
    const QJsonObject profiles = store.value("profiles").toObject();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        QJsonObject params;
        // The profile is found by the name given in the selector, "Act " and the key, among those
        // of type 4. Its `parsed` part is the server's reading of the document sent, so the
        // comparison covers the whole way there and not just the text of the request.
        for (const QJsonValue& p : profiles)
            if (p["type"].toInt() == 4 && p["name"].toString() == QStringLiteral("Act %1").arg(QLatin1String(c.key)))
                params = p["parsed"].toObject().value("Params").toObject();
        ASSERT_FALSE(params.isEmpty()) << QJsonDocument(profiles).toJson().left(3000).toStdString();
        // Parameters are kept as strings, so both sides are compared as text; the switch set to
        // true in the form is "1" here.
        for (auto it = c.expected.constBegin(); it != c.expected.constEnd(); ++it)
            EXPECT_EQ(params.value(it.key()).toString(), it.value().toString()) << it.key().toStdString();
    }
    // The URL action's target is the rule's reference to it.
    const QJsonArray targets = storedRule("Every action").value("url_targets").toArray();
    ASSERT_EQ(targets.size(), 1);
    EXPECT_EQ(targets[0]["guid"].toString(), target);
}

// A mail action whose snapshot cameras were chosen and then all taken away
// again: the server keeps the attach flag off (its builder turns an absent
// flag on, so the "0" must arrive).
TEST_F(RuleWizard, MailActionWithoutSnapshotCamerasStoresTheAttachFlagOff)
{
    openAdd();
    in("eventList = [" + motionEntry(lobby) + "]");
    in("openActionSelector()");
    ASSERT_TRUE(orvtest::waitFor([] { return in("selector.item.visible && formsReady").toBool(); }, 5000));
    const int index = in("actionTypes.findIndex(function(t) { return t.key === 'email' })").toInt();
    ASSERT_GE(index, 0);
    in(QStringLiteral("selector.item.chooseType(%1)").arg(index));
    const QString form = QStringLiteral("(selectorHostsForms ? selectorForm() : forms.item)");
    ASSERT_TRUE(orvtest::waitFor([&] { return in(form + " !== null").toBool(); }, 5000));
    // Starts with one camera attached, because the point of the test is the change from "1" back
    // to "0"; a form that never had a camera would not show it.
    in(form + QStringLiteral(".setFormData({ smtp_sender: 'me@x.org', smtp_receiver: 'a@x.org',"
                             " smtp_server_address: 'mail.x.org', smtp_att_num: '1', smtp_att_ch0: '%1' })")
                  .arg(lobby));
    // The flag was not part of the data set above; the form derives it from the attached cameras.
    ASSERT_EQ(in(form + ".getFormData().smtp_attach_snapshot").toString(), "1");
    in(form + ".setAttachedCameras([])");
    EXPECT_EQ(in(form + ".getFormData().smtp_attach_snapshot").toString(), "0");
    in("selector.item.nameText = 'Mail only'");
    ASSERT_TRUE(orvtest::waitFor([] { return in("selector.item.applyEnabled").toBool(); }, 15000));
    in("selector.item.apply()");
    ASSERT_EQ(in("actionList.length").toInt(), 1);
    in("ruleName = 'Mail without snapshot'");
    for (int i = 0; i < 3; ++i)
        in("goNext()");
    ASSERT_EQ(in("currentStep").toInt(), 3) << in("errorText").toString().toStdString();
    in("saveRule()");
    ASSERT_TRUE(orvtest::waitFor([] { return !in("visible").toBool(); }, 10000)) << in("errorText").toString().toStdString();

    QJsonObject params;
    for (const QJsonValue& p : storeOf("/event-rules").value("profiles").toObject())
        if (p["type"].toInt() == 4 && p["name"].toString() == "Mail only")
            params = p["parsed"].toObject().value("Params").toObject();
    ASSERT_FALSE(params.isEmpty());
    // The parameter's name on the server differs from the form's smtp_attach_snapshot. The
    // spelling is part of what is stored and has to be matched letter by letter.
    EXPECT_EQ(params.value("smtp_attached_sanpshot").toString(), "0");
    EXPECT_EQ(params.value("smtp_att_num").toString(), "0");
}

// Alarm inputs wait for the capabilities with an empty tree; a capability
// fetch that fails still completes that wait: the open selector shows the
// servers rather than staying empty.
TEST_F(RuleWizard, AFailedCapabilityFetchStillFillsTheWaitingTree)
{
    // Lobby has an alarm input, so the first fetch succeeds and the type can be chosen before the
    // failure is staged.
    givenCapabilities({{"alarm_input", QJsonArray{QJsonObject{{"guids", QJsonArray{lobby}}}}}});
    openAdd();
    ASSERT_TRUE(orvtest::waitFor([] { return in("capabilityReady").toBool(); }, 10000));
    in("goNext()");
    ASSERT_EQ(in("currentStep").toInt(), 1);
    in("openEventSelector()");
    ASSERT_TRUE(orvtest::waitFor([] { return in("selector.item.visible && formsReady").toBool(); }, 5000));
    const int alarmInput = in("eventTypes.findIndex(function(t) { return t.key === 'alarmInput' })").toInt();
    ASSERT_GE(alarmInput, 0);
    in(QStringLiteral("selector.item.chooseType(%1)").arg(alarmInput));
    EXPECT_EQ(in("selector.item.currentTypeIndex").toInt(), alarmInput) << "the selector shows the chosen type";
    EXPECT_TRUE(in("selector.item.isThreeLevelTreeType").toBool());
    // With the cached answer gone the next fetch has to go to the server, where the fault waits
    // for it.
    ds()->clearCameraCapabilityCache();
    // Puts the wizard back into the state of waiting by hand. The rebuild then finds no
    // capabilities and must leave the tree empty, which the next line establishes as the starting
    // point.
    in("capabilityReady = false; rebuildTree()");
    ASSERT_EQ(in("selector.item.cameraModel.count").toInt(), 0) << "waiting for the capabilities";

    // Prepared for up to two requests to the capability address.
    g_sim->control("POST", "/faults",
                   QJsonDocument(QJsonObject{{"kind", "status"}, {"status", 500}, {"body", "busy"},
                                             {"path", "/orvpro/apis/zcapabilities.cgi"}, {"count", 2}})
                       .toJson(QJsonDocument::Compact)
                       .toStdString());
    const QList<QVariant> fetched = awaitSignal(&ZoltDataService::capabilitiesFetched, [] { ds()->fetchCapabilities(); });
    // Removes whatever is left of the fault, since an unused one would hit the next test that
    // fetches capabilities.
    g_sim->control("DELETE", "/faults");
    ASSERT_FALSE(fetched.value(0).toBool());
    // Ready here means that the answer is in, good or bad. The failed fetch must set it too, or
    // the tree would wait on.
    EXPECT_TRUE(in("capabilityReady").toBool());
    const int rows = in("selector.item.cameraModel.count").toInt();
    ASSERT_GT(rows, 0) << "the tree stayed empty";
    // Without capabilities no camera can be shown to have an input, so each row has to be a
    // server.
    for (int r = 0; r < rows; ++r)
        EXPECT_TRUE(in(QStringLiteral("selector.item.cameraModel.get(%1).isServer").arg(r)).toBool())
            << "server rows only, row " << r;
}

// The server's URL configurations arrive after the rule is loaded: a URL
// action whose shown name is not its configuration's current one (the
// server keeps only the configuration's GUID in the rule) takes that name.
TEST_F(RuleWizard, UrlConfigurationsRenameTheUrlActionsOfAnEditedRule)
{
    // Unlike the signal for a new rule, this one carries the guid as its first value.
    const QList<QVariant> made = awaitSignal(&ZoltDataService::urlConfigCreated, [] {
        ds()->createUrlConfig("Door bell", "http://127.0.0.1:9/ring", "POST", "none", "", "");
    });
    const QString config = made.value(0).toString();
    ASSERT_FALSE(config.isEmpty());
    // The action is named "Ring" and points to the configuration by guid, whose own name is "Door
    // bell". Keeping the two names different shows which one ends up where.
    const QString guid = createRule(
        {{"name", "Bell rule"},
         {"events", QVariantList{motionOn(lobby)}},
         {"actions", QVariantList{QVariantMap{{"actionTypeCode", 8}, {"name", "Ring"}, {"targetId", config}}}}});
    QArdunEventRule* rule = model()->getRuleById(guid);
    ASSERT_NE(rule, nullptr);

    // Opening the wizard starts the fetch, so the spy is set up before it.
    QSignalSpy configs(ds(), &ZoltDataService::urlConfigsFetched);
    ASSERT_TRUE(openWizard(QStringLiteral("main_root.editEventRule('%1')").arg(guid)));
    ASSERT_EQ(in("actionList.length").toInt(), 1);
    EXPECT_EQ(in("actionList[0].typeKey").toString(), "url");
    EXPECT_EQ(in("actionList[0].targets").toStringList(), QStringList{config});
    ASSERT_TRUE(cfgtest::waitForCount(configs, 1));
    ASSERT_TRUE(configs[0][0].toBool()) << configs[0][2].toString().toStdString();
    // The wizard reacts to the same signal the spy has counted; this lets any work it still has
    // queued run before its list is read.
    orvtest::pump(50);
    EXPECT_EQ(in(QStringLiteral("getUrlConfigName('%1')").arg(config)).toString(), "Door bell");
    EXPECT_EQ(in("actionList[0].targetNames").toStringList(), QStringList{"Door bell"})
        << "named after the server's configuration";
    // Only the target's name follows the configuration; the name the user gave the action stays.
    EXPECT_EQ(in("actionList[0].name").toString(), "Ring");
}

// Ports are chosen under their camera and named after it: "camera - port".
TEST_F(RuleWizard, APortTargetIsNamedAfterItsCamera)
{
    // Two outputs on one camera, with indexes 0 and 1. The test picks the second, so that a mix-up
    // of index and shown number would be noticed.
    givenCapabilities({{"alarm_output",
                        QJsonArray{QJsonObject{{"guid", lobby},
                                               {"output_type", QJsonArray{QJsonObject{{"index", 0}, {"type", 1}},
                                                                          QJsonObject{{"index", 1}, {"type", 0}}}}}}}});
    openAdd();
    ASSERT_TRUE(orvtest::waitFor([] { return in("capabilityReady").toBool(); }, 10000));
    in("goNext()");
    in("openActionSelector()");
    ASSERT_TRUE(orvtest::waitFor([] { return in("selector.item.visible && formsReady").toBool(); }, 5000));
    const int alarmOutput = in("actionTypes.findIndex(function(t) { return t.key === 'alarmOutput' })").toInt();
    ASSERT_GE(alarmOutput, 0);
    in(QStringLiteral("selector.item.chooseType(%1)").arg(alarmOutput));
    // A port's id is the camera's id with the output's index appended: Lobby's id followed by "1"
    // is the output with index 1, which is shown counting from one as "Alarm Output 2".
    in(QStringLiteral("selector.item.preSelectCameras(['%1'])").arg(lobby + "1"));
    ASSERT_EQ(in("selector.item.getSelectedGuids()").toStringList(), QStringList{lobby + "1"});
    in("selector.item.apply()");
    ASSERT_EQ(in("actionList.length").toInt(), 1);
    EXPECT_EQ(in("actionList[0].typeKey").toString(), "alarmOutput");
    EXPECT_EQ(in("actionList[0].targets").toStringList(), QStringList{lobby + "1"}) << "the port, not its camera";
    EXPECT_EQ(in("actionList[0].targetNames").toStringList(),
              QStringList{ds()->getChannel(lobby)->displayName() + " - Alarm Output 2"});
}

// The camera-control form on a camera picked in the selector's tree: its
// typed path (hostile text included) and, in preset mode, its preset reach
// the action profiles the server parses.
TEST_F(RuleWizard, CameraControlFormReachesTheServersActionProfiles)
{
    const QString hostile = QStringLiteral("cgi?a=<b>&c=\"d\" ]]> 'e'");
    openAdd();
    ASSERT_TRUE(orvtest::waitFor([] { return in("capabilityReady").toBool(); }, 10000));
    in("eventList = [" + motionEntry(lobby) + "]");
    // `data` is script text for the form, while `key` and `value` name the one parameter to look
    // for in the stored profile.
    struct Case {
        const char* name;
        // For the typed path the text is written as a JSON array of one string, and the brackets
        // are then cut off: ["abc"] becomes "abc", a quoted and fully escaped string literal.
        QString data;
        QString key, value;
    } cases[] = {
        {"Act path", QStringLiteral("{ presetSupported: false, url: %1 }")
                         .arg(QString::fromUtf8(QJsonDocument(QJsonArray{hostile}).toJson(QJsonDocument::Compact)).mid(1).chopped(1)),
         "url", hostile},
        {"Act preset", "{ presetSupported: true, presetOptions: [{ token: '1', name: 'Home' }, { token: '3', name: 'Door' }],"
                       " presetPoint: '3' }", "arg", "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        in("openActionSelector()");
        ASSERT_TRUE(orvtest::waitFor([] { return in("selector.item.visible && formsReady").toBool(); }, 5000));
        const int index = in("actionTypes.findIndex(function(t) { return t.key === 'cameraControl' })").toInt();
        ASSERT_GE(index, 0);
        in(QStringLiteral("selector.item.chooseType(%1)").arg(index));
        const QString form = QStringLiteral("(selectorHostsForms ? selectorForm() : forms.item)");
        ASSERT_TRUE(orvtest::waitFor([&] { return in(form + " !== null").toBool(); }, 5000));
        // Camera control acts on cameras, so one has to be ticked in the tree in addition to
        // filling in the form.
        in(QStringLiteral("selector.item.preSelectCameras(['%1'])").arg(lobby));
        in(form + ".setFormData(" + c.data + ")");
        in(QStringLiteral("selector.item.nameText = '%1'").arg(QLatin1String(c.name)));
        ASSERT_TRUE(orvtest::waitFor([] { return in("selector.item.applyEnabled").toBool(); }, 5000));
        in("selector.item.apply()");
    }
    ASSERT_EQ(in("actionList.length").toInt(), 2);
    in("ruleName = 'Camera control'");
    for (int i = 0; i < 3; ++i)
        in("goNext()");
    ASSERT_EQ(in("currentStep").toInt(), 3) << in("errorText").toString().toStdString();
    in("saveRule()");
    ASSERT_TRUE(orvtest::waitFor([] { return !in("visible").toBool(); }, 10000)) << in("errorText").toString().toStdString();
    const QJsonObject profiles = storeOf("/event-rules").value("profiles").toObject();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject params;
        for (const QJsonValue& p : profiles)
            if (p["type"].toInt() == 4 && p["name"].toString() == QLatin1String(c.name))
                params = p["parsed"].toObject().value("Params").toObject();
        // The preset is stored by its token, "3", under the key "arg", and not by the name "Door"
        // that the list shows.
        EXPECT_EQ(params.value(c.key).toString(), c.value) << QJsonDocument(params).toJson().toStdString();
    }
}

// The snapshot form on two cameras picked in the selector's tree, with the
// media viewer available (the form cannot be applied otherwise): one
// grouped action profile naming both cameras, without parameters (the
// server keeps the snapshot folder itself).
TEST_F(RuleWizard, SnapshotFormReachesTheServersActionProfiles)
{
    // Set up before the store is changed, so the viewer's state is reset even when an assertion
    // below ends the test early.
    const auto restore = qScopeGuard([] { g_sim->control("DELETE", "/camera-config"); });
    g_sim->control("POST", "/camera-config",
                   QJsonDocument(QJsonObject{{"server", "nvr1"}, {"cmv", QJsonObject{{"activated", true}}}})
                       .toJson(QJsonDocument::Compact)
                       .toStdString());
    openAdd();
    ASSERT_TRUE(orvtest::waitFor([] { return in("capabilityReady").toBool(); }, 10000));
    in("eventList = [" + motionEntry(lobby) + "]");
    in("openActionSelector()");
    ASSERT_TRUE(orvtest::waitFor([] { return in("selector.item.visible && formsReady").toBool(); }, 5000));
    const int index = in("actionTypes.findIndex(function(t) { return t.key === 'takeSnapshot' })").toInt();
    ASSERT_GE(index, 0);
    in(QStringLiteral("selector.item.chooseType(%1)").arg(index));
    const QString form = QStringLiteral("(selectorHostsForms ? selectorForm() : forms.item)");
    ASSERT_TRUE(orvtest::waitFor([&] { return in(form + " !== null").toBool(); }, 5000));
    in(QStringLiteral("selector.item.preSelectCameras(['%1', '%2'])").arg(lobby, entrance));
    in("selector.item.nameText = 'Act snapshot'");
    ASSERT_TRUE(orvtest::waitFor([] { return in("selector.item.applyEnabled").toBool(); }, 15000))
        << "the viewer's status made the form valid";
    in("selector.item.apply()");
    ASSERT_FALSE(in("selector.item.visible").toBool());
    ASSERT_EQ(in("actionList.length").toInt(), 1);
    EXPECT_EQ(in("actionList[0].typeKey").toString(), "takeSnapshot");
    // In the tree's order, which the profile keeps.
    const QStringList targets = in("actionList[0].targets").toStringList();
    ASSERT_EQ(targets.size(), 2);
    EXPECT_TRUE(targets.contains(lobby) && targets.contains(entrance)) << targets.join(' ').toStdString();

    in("ruleName = 'Snapshots'");
    for (int i = 0; i < 3; ++i)
        in("goNext()");
    ASSERT_EQ(in("currentStep").toInt(), 3) << in("errorText").toString().toStdString();
    in("saveRule()");
    ASSERT_TRUE(orvtest::waitFor([] { return !in("visible").toBool(); }, 10000)) << in("errorText").toString().toStdString();

    QJsonObject parsed;
    // Counts the matching profiles, because two cameras in one action must give one profile with
    // two targets and not one profile for each camera.
    int snapshotProfiles = 0;
    for (const QJsonValue& p : storeOf("/event-rules").value("profiles").toObject())
        if (p["type"].toInt() == 4 && p["parsed"]["ActionName"].toString() == "SnapshotAction") {
            parsed = p["parsed"].toObject();
            ++snapshotProfiles;
            EXPECT_EQ(p["name"].toString(), "Act snapshot");
        }
    ASSERT_EQ(snapshotProfiles, 1) << QJsonDocument(storeOf("/event-rules")).toJson().left(3000).toStdString();
    EXPECT_EQ(parsed["type"].toString(), "1") << "a grouped profile";
    EXPECT_EQ(parsed["TargetNum"].toString(), "2");
    // The targets are numbered from zero, id0 and id1, in the order the wizard listed them.
    EXPECT_EQ(parsed["TargetIds"].toObject(), (QJsonObject{{"id0", targets[0]}, {"id1", targets[1]}}))
        << QJsonDocument(parsed).toJson().toStdString();
    // The value may be an object or a text. Reading it as the wrong kind gives an empty result, so
    // the two tests together hold only if there is neither a filled object nor any text.
    EXPECT_TRUE(parsed["Params"].toObject().isEmpty() && parsed["Params"].toString().isEmpty())
        << QJsonDocument(parsed).toJson().toStdString();
    const QJsonArray channels = storedRule("Snapshots")["channels"].toArray();
    EXPECT_TRUE(channels.contains(lobby) && channels.contains(entrance));
}

// The road through the Event Rules tab: "Add Event" opens the wizard, the
// saved rule shows in the list, its Edit opens the wizard on it, its switch
// turns it off and Delete removes it; each step as the server keeps it.
TEST_F(RuleWizard, RuleListAddsEditsSwitchesOffAndDeletesThroughTheWizard)
{
    inFrame("main_root.openTab('ruleTab')");
    ASSERT_TRUE(orvtest::waitFor([] { return inFrame("ruleTabLoader.item !== null").toBool(); }, 10000));
    QObject* tab = inFrame("ruleTabLoader.item").value<QObject*>();
    // Counts the rows left after the tab's filter, that is, what the user sees, as opposed to what
    // the model holds.
    const auto listed = [tab] { return orvtest::evalIn(tab, "filteredIndices.length").toInt(); };

    ASSERT_TRUE(openWizard("ruleTabLoader.item.addEventRule()"));
    EXPECT_EQ(in("mode").toString(), "add");
    // openAdd() is not used here because the wizard is opened from the tab, so the wait for the
    // schedule list is repeated.
    ASSERT_TRUE(orvtest::waitFor([] { return !in("scheduleGuid").toString().isEmpty(); }, 10000));
    in("ruleName = 'Listed'");
    toSummary(motionEntry(lobby), recordingEntry(entrance));
    in("saveRule()");
    ASSERT_TRUE(orvtest::waitFor([] { return !in("visible").toBool(); }, 10000)) << in("errorText").toString().toStdString();
    const QString guid = storedRule("Listed")["GUID"].toString();
    ASSERT_FALSE(guid.isEmpty());
    // The list and the model are both awaited, since the edit below fetches the rule object from
    // the model.
    ASSERT_TRUE(orvtest::waitFor([&] { return listed() == 1 && model()->getRuleById(guid); }, 10000)) << "shown in the list";

    // Edit from the list: the existence check, then the wizard on the rule.
    ASSERT_TRUE(openWizard(QStringLiteral("ruleTabLoader.item.editRule(dataService.eventRuleModel.getRuleById('%1'))").arg(guid)));
    EXPECT_EQ(in("mode").toString(), "edit");
    EXPECT_EQ(in("ruleId").toString(), guid);
    EXPECT_EQ(in("ruleName").toString(), "Listed");
    in("ruleName = 'Listed again'");
    for (int i = 0; i < 3; ++i)
        in("goNext()");
    ASSERT_EQ(in("currentStep").toInt(), 3) << in("errorText").toString().toStdString();
    in("saveRule()");
    ASSERT_TRUE(orvtest::waitFor([] { return !in("visible").toBool(); }, 10000)) << in("errorText").toString().toStdString();
    EXPECT_EQ(storedRule("Listed again")["GUID"].toString(), guid);
    // The server has the new name already; this waits for the client to read it back, because the
    // next steps work on the model's rule object.
    ASSERT_TRUE(orvtest::waitFor([&] {
        QArdunEventRule* r = model()->getRuleById(guid);
        return r && r->name() == "Listed again";
    }, 10000)) << "the list read the change back";

    // Switched off from the list.
    QSignalSpy switched(ds(), &ZoltDataService::eventRuleEnabledChanged);
    // Called with the rule alone, the tab reverses its current state; it was saved as active, so
    // the server must now keep it switched off.
    orvtest::evalIn(tab, QStringLiteral("setRuleEnabled(dataService.eventRuleModel.getRuleById('%1'))").arg(guid));
    ASSERT_TRUE(cfgtest::waitForCount(switched, 1));
    EXPECT_FALSE(storedRule("Listed again")["active"].toBool());

    // Deleted from the list, after its question.
    orvtest::evalIn(tab, QStringLiteral("deleteRule(dataService.eventRuleModel.getRuleById('%1'))").arg(guid));
    // Nothing is deleted yet: the rule's id is held back until the question is answered, and
    // confirmDelete() stands for the answer "yes".
    ASSERT_TRUE(orvtest::waitFor([tab] { return orvtest::evalIn(tab, "_pendingDeleteIds.length").toInt() == 1; }, 10000))
        << "asked first";
    QSignalSpy deleted(ds(), &ZoltDataService::eventRuleDeleted);
    orvtest::evalIn(tab, "confirmDelete()");
    ASSERT_TRUE(cfgtest::waitForCount(deleted, 1));
    EXPECT_TRUE(deleted[0][0].toBool()) << deleted[0][2].toString().toStdString();
    EXPECT_TRUE(storedRule("Listed again").isEmpty());
    EXPECT_TRUE(orvtest::waitFor([&] { return listed() == 0; }, 10000)) << "gone from the list";
    // Closes the tab so that the shared frame looks the same to the next test.
    inFrame("main_root.removeTab('ruleTab')");
}

// ---- schedule step ----

namespace {

// The schedules as the server keeps them, as an object whose keys are the schedule guids.
QJsonObject storedSchedules()
{
    return storeOf("/config-rest").value("targets").toObject().value("schedules").toObject();
}

// Finds the guid of a schedule by its name, or an empty string if the server has none of that
// name.
QString storedScheduleNamed(const QString& name)
{
    // Held in a local variable so that begin() and end() belong to the same object; calling the
    // function twice would compare iterators of two different ones.
    const QJsonObject all = storedSchedules();
    for (auto it = all.begin(); it != all.end(); ++it)
        if (it.value().toObject().value("name").toString() == name)
            return it.key();
    return {};
}

// Counts the PUT requests alone, as other methods on the same path are recorded too. Each
// comparison adds 0 or 1.
int schedulePuts()
{
    int n = 0;
    for (const QJsonValue& r : cfgtest::recorded(*g_sim, "nvr1", "/cfg/Schedule"))
        n += r["method"].toString() == "PUT";
    return n;
}

// A uniform week: seven days named 0 to 6, each with 288 characters of `c`. The grid's selectAll()
// gives the same content as '1' and clearAll() the same as '0', so tests can compare a day with a
// single repeated character.
QVariantList week(char c)
{
    QVariantList days;
    for (int d = 0; d < 7; ++d)
        days << QVariantMap{{"name", d}, {"content", QString(288, QLatin1Char(c))}};
    return days;
}

// Creates a schedule with every cell set and returns its guid. The tests call it before the wizard
// is opened, so that the list loaded on opening already holds it.
QString makeSchedule(const QString& name)
{
    const QList<QVariant> made = awaitSignal(&ZoltDataService::scheduleCreated, [&] {
        ds()->createSchedule(QVariantMap{{"name", name}, {"rawScheduleContent", week('1')}});
    });
    EXPECT_TRUE(made.value(0).toBool()) << made.value(2).toString().toStdString();
    return made.value(1).toString();
}

} // namespace

// The rule tests' fixture plus a way to the schedule step. Google Test runs the inherited suite
// setup for this suite as well, so it works in a frame of its own, and the inherited SetUp clears
// the server's schedules before each test.
class ScheduleStep : public RuleWizard {
protected:
    void toScheduleStep()
    {
        openAdd();
        in("eventList = [" + motionEntry(lobby) + "]; actionList = [" + recordingEntry(lobby) + "]");
        // From step 0 to step 2. Both lists are filled, so neither the check for events nor the
        // question about actions holds it up.
        in("goNext(); goNext()");
        ASSERT_EQ(in("currentStep").toInt(), 2) << in("errorText").toString().toStdString();
    }
    // Chooses the custom schedule `guid` and waits for its grid.
    void choose(const QString& guid, const QString& name)
    {
        QSignalSpy fetched(ds(), &ZoltDataService::scheduleFetched);
        // The last two arguments say that this is a custom schedule and not the entry for adding a
        // new one; the test for a taken name passes them the other way round.
        in(QStringLiteral("chooseSchedule('%1', '%2', true, false)").arg(guid, name));
        ASSERT_TRUE(cfgtest::waitForCount(fetched, 1));
        // Lets the wizard take over the fetched content before its editing state is checked.
        orvtest::pump(50);
        ASSERT_EQ(in("editingScheduleGuid").toString(), guid);
        EXPECT_EQ(in("scheduleGuid").toString(), guid);
        EXPECT_TRUE(in("isCustomSchedule").toBool());
    }
    // The first day stands for the whole week, since the tests fill and clear all days alike.
    QString gridDay0() { return in("gridContent()[0].content").toString(); }
};

TEST_F(ScheduleStep, ATakenNameShowsTheDuplicateNoticeAndKeepsAdding)
{
    ASSERT_FALSE(makeSchedule("Taken").isEmpty());
    toScheduleStep();
    in("chooseSchedule('__add_new__', 'Add Schedule', false, true)");
    EXPECT_TRUE(in("isAddingSchedule").toBool());
    EXPECT_EQ(in("editingScheduleName").toString(), "Schedule 1");
    // While a new schedule is still unsaved the step cannot be left, whatever its name.
    in("goNext()");
    EXPECT_EQ(in("currentStep").toInt(), 2);
    EXPECT_EQ(in("errorText").toString(), "Please save the schedule before proceeding");

    // The server itself refuses a name another schedule bears.
    in("editingScheduleName = 'Taken'");
    in("saveSchedule()");
    ASSERT_TRUE(orvtest::waitFor([] { return dialogShown("duplicateScheduleNameDialog"); }, 10000));
    EXPECT_TRUE(in("isAddingSchedule").toBool()) << "still adding";
    // The text still shown is the one from the refused step above; the duplicate itself is
    // reported by the dialog, not by this line.
    EXPECT_EQ(in("errorText").toString(), "Please save the schedule before proceeding");
    answer("duplicateScheduleNameDialog", true);

    in("editingScheduleName = 'Night'");
    in("saveSchedule()");
    // The wizard leaves the adding state after the server has accepted the name, so from here on
    // the new guid can be looked up.
    ASSERT_TRUE(orvtest::waitFor([] { return !in("isAddingSchedule").toBool(); }, 10000));
    const QString guid = storedScheduleNamed("Night");
    ASSERT_FALSE(guid.isEmpty());
    EXPECT_EQ(in("scheduleGuid").toString(), guid);
    EXPECT_EQ(in("scheduleName").toString(), "Night");
    // The list of options is refreshed separately from the choice itself, so the new entry is
    // waited for.
    ASSERT_TRUE(orvtest::waitFor([&] { return in(QStringLiteral("optionIndexOf('%1')").arg(guid)).toInt() >= 0; }, 10000));
    in("goNext()");
    EXPECT_EQ(in("currentStep").toInt(), 3);
    EXPECT_EQ(in("scheduleDisplayName").toString(), "Night");
}

TEST_F(ScheduleStep, ARedrawnScheduleAsksAtNextYesSavesAndMovesNoRestores)
{
    const QString guid = makeSchedule("Office");
    toScheduleStep();
    choose(guid, "Office");
    EXPECT_EQ(gridDay0(), QString(288, QLatin1Char('1')));

    // The grid is changed by a call and not by drawing, so the test also sets the flag that makes
    // goNext() ask.
    in("scheduleGrid().clearAll(); scheduleDataChanged = true");
    in("goNext()");
    EXPECT_EQ(in("currentStep").toInt(), 2);
    ASSERT_TRUE(dialogShown("unsavedScheduleDialog"));
    QSignalSpy updated(ds(), &ZoltDataService::scheduleUpdated);
    // Accepting saves first and moves on once the save is done, hence the two waits: one for the
    // server's answer, one for the step.
    answer("unsavedScheduleDialog", true);
    ASSERT_TRUE(cfgtest::waitForCount(updated, 1));
    EXPECT_TRUE(updated[0][0].toBool()) << updated[0][2].toString().toStdString();
    ASSERT_TRUE(orvtest::waitFor([] { return in("currentStep").toInt() == 3; }, 5000)) << "moved on after the save";
    const QJsonArray days = storedSchedules().value(guid).toObject().value("content").toArray();
    ASSERT_EQ(days.size(), 7);
    EXPECT_EQ(days[0].toObject().value("content").toString(), QString(288, QLatin1Char('0')));

    // Redrawn again, "No": the grid as loaded, nothing sent, moved on.
    in("goBack()");
    // Going back loads the saved schedule again. Both conditions must hold before the next change,
    // or the late content could replace what the test draws.
    ASSERT_TRUE(orvtest::waitFor([&] { return !in("scheduleDataChanged").toBool() && gridDay0() == QString(288, QLatin1Char('0')); }, 10000));
    // Baseline after the first save; declining must not add to it.
    const int puts = schedulePuts();
    in("scheduleGrid().selectAll(); scheduleDataChanged = true");
    EXPECT_EQ(gridDay0(), QString(288, QLatin1Char('1')));
    in("goNext()");
    ASSERT_TRUE(dialogShown("unsavedScheduleDialog"));
    answer("unsavedScheduleDialog", false);
    // Checked without waiting: with nothing to send, the wizard moves on within the answer itself.
    EXPECT_EQ(in("currentStep").toInt(), 3);
    EXPECT_FALSE(in("scheduleDataChanged").toBool());
    EXPECT_EQ(gridDay0(), QString(288, QLatin1Char('0'))) << "restored";
    orvtest::pump(200);
    EXPECT_EQ(schedulePuts(), puts) << "No sends nothing";
}

TEST_F(ScheduleStep, DeletingTheChosenScheduleReturnsToTheFirstOption)
{
    const QString guid = makeSchedule("Gone");
    toScheduleStep();
    choose(guid, "Gone");
    // Asking and deleting are separate: this opens the question, and the schedule stays until it
    // is accepted.
    in("askDeleteSchedule()");
    ASSERT_TRUE(dialogShown("deleteScheduleDialog"));
    EXPECT_EQ(dialog("deleteScheduleDialog")->property("text").toString(),
              "Gone\n\nDo you want to continue deleting this schedule?")
        << "the question names the schedule";
    QSignalSpy deleted(ds(), &ZoltDataService::scheduleDeleted);
    answer("deleteScheduleDialog", true);
    ASSERT_TRUE(cfgtest::waitForCount(deleted, 1));
    EXPECT_TRUE(deleted[0][0].toBool()) << deleted[0][2].toString().toStdString();
    // The chosen schedule no longer exists, so the rule needs another valid one; the wizard takes
    // the first option again.
    ASSERT_TRUE(orvtest::waitFor([] { return in("scheduleGuid").toString() == kAllDay; }, 10000));
    // An index of -1 means that the list no longer offers the deleted schedule.
    EXPECT_EQ(in(QStringLiteral("optionIndexOf('%1')").arg(guid)).toInt(), -1);
    EXPECT_FALSE(storedSchedules().contains(guid));
}

TEST_F(ScheduleStep, TheNewerOfTwoUsageRequestsFillsTheList)
{
    const QString first = makeSchedule("Usage A");
    const QString second = makeSchedule("Usage B");
    // Makes a rule that records one camera under one schedule. Each schedule gets a different
    // camera, so the name in the usage list tells whose answer filled it.
    const auto ruleOn = [&](const QString& name, const QString& schedule, const QString& camera) {
        createRule({{"name", name},
                    {"scheduleGuid", schedule},
                    {"events", QVariantList{motionOn(camera)}},
                    {"actions", QVariantList{QVariantMap{{"actionTypeCode", 1}, {"targets", QStringList{camera}}}}}});
    };
    ruleOn("On A", first, lobby);
    ruleOn("On B", second, entrance);
    toScheduleStep();
    // Both requests start in one expression, before any reply can be handled, so the first is
    // already outdated when its answer comes.
    in(QStringLiteral("requestScheduleUsage('%1'); requestScheduleUsage('%2')").arg(first, second));
    // The id of the later request. An answer counts only if it belongs to this one.
    const int id = in("scheduleUsageRequestId").toInt();
    ASSERT_TRUE(orvtest::waitFor([] { return in("scheduleUsage.count").toInt() > 0; }, 10000));
    // Leaves time for the other answer to arrive as well; it must neither add a row nor replace
    // the one shown.
    orvtest::pump(500);
    ASSERT_EQ(in("scheduleUsage.count").toInt(), 1);
    // The name is shown with something in front, so only its end is compared. Entrance belongs to
    // the second schedule; Lobby here would mean that the older answer got through.
    EXPECT_TRUE(in("scheduleUsage.get(0).channelName").toString().endsWith(". Entrance"))
        << in("scheduleUsage.get(0).channelName").toString().toStdString();
    EXPECT_TRUE(in("scheduleUsage.get(0).eventRecording").toBool());
    EXPECT_EQ(in("scheduleUsageRequestId").toInt(), id);
}

int main(int argc, char** argv)
{
    orvtest::PanelSession session;
    session.name = "serverconfig_rulewizard_test";
    session.scenario = "demo";
    // The demo server has four channels. The tests look up two of them by name in SetUp, so they
    // must not start before the table is complete.
    session.ready = [] { return ds()->channelTable().size() == 4; };
    // Without a signed-in service and its channels no test here can work, so being ready is made a
    // condition for running them.
    session.testsNeedReady = true;
    const int rc = orvtest::runPanelTests(argc, argv, g_program, g_sim, session);
    return rc;
}
