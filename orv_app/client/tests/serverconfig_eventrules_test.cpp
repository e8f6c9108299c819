// Event rules through the data service signed in to the simulator's demo
// server, whose node store parses every document and keeps it: creation
// batches as the server received them, the list read back into the model,
// the existence check's three answers, single and batch deletes, the enable
// switch, updates that replace every profile, a partial failure reported and
// the list fetched again, hostile form texts kept as typed, the camera
// submenu's native rows, and the planted secrets absent from the logs.
#include "panel_testsupport.h"
#include "serverconfig_testsupport.h"

#include "serverobjects/qarduneventrule.h"
#include "settings/zoltsetting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>


namespace {

using namespace paneltest;

// The rules made here mostly name no schedule, and the creation test expects this GUID to be read
// back for them.
const QString kAllDay = QStringLiteral("6943AE3F3607450F02D9A583F112AF44");
// The creation test follows this number through both directions: as EventID in the recorded call
// and as eventTypeCode in the model.
constexpr int kMotion = 536936448;
// Points at a local of main, so it is valid only while main is still running the tests.
// SetUpTestSuite directs the network log there and the last test reads it back.
QTemporaryDir* g_logs = nullptr;

QArdunEventRuleModel* model()
{
    return qobject_cast<QArdunEventRuleModel*>(ds()->eventRuleModel());
}

// The spy exists before the call, so refusals emitted synchronously are caught too. A timeout
// yields an empty list after a non-fatal failure, so results are read with value(i), which
// tolerates a missing index.
template <typename Signal, typename Call>
QList<QVariant> awaitSignal(Signal signal, Call call)
{
    QSignalSpy spy(ds(), signal);
    call();
    EXPECT_TRUE(cfgtest::waitForCount(spy, 1)) << "no signal";
    return spy.isEmpty() ? QList<QVariant>() : spy.takeFirst();
}

// Paths are given here without the "/orvpro" prefix, whereas the fault rules further down need it.
QJsonArray recorded(const QString& path)
{
    return cfgtest::recorded(*g_sim, "nvr1", path, "/event-rules");
}

// With nothing recorded this is an empty object, and chained lookups on it end in undefined values
// or empty arrays. A request answered by fakeBatchReply is not recorded, so after one this still
// returns the batch before it.
QJsonObject lastBody(const QString& path)
{
    const QJsonArray all = recorded(path);
    return all.isEmpty() ? QJsonObject() : all.last().toObject().value("body").toObject();
}

// The simulator's own view, independent of the client's model: "rules" is an array, "profiles" an
// object keyed by profile GUID.
QJsonObject store()
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/event-rules")))
        .object()
        .value("nvr1")
        .toObject();
}

void control(const QJsonObject& body)
{
    g_sim->control("POST", "/event-rules", QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
}

// The next multicalls request answered with `body` (HTTP `status`) instead
// of the store; such a request is not recorded.
void fakeBatchReply(const QByteArray& body, int status = 200)
{
    // The count of 1 means one request uses the fault up. Each fake must therefore be followed by
    // exactly one batch, or it would answer a later request that was meant for the store.
    const QJsonObject fault{{"kind", "status"},          {"status", status},
                            {"body", QString::fromUtf8(body)}, {"content_type", "application/json"},
                            {"path", "/orvpro/cfg/multicalls"}, {"count", 1}};
    g_sim->control("POST", "/faults", QJsonDocument(fault).toJson(QJsonDocument::Compact).toStdString());
}

// Profile and rule documents travel base64-encoded in ruleNode.content. A call without that node
// gives an empty string, since each missing step falls through to an undefined value.
QString decodedContent(const QJsonObject& call)
{
    return QString::fromUtf8(QByteArray::fromBase64(
        call.value("body").toObject().value("ruleNode").toObject().value("content").toString().toLatin1()));
}

QVariantMap motionOn(const QString& camera, const QString& name = QStringLiteral("Motion"))
{
    return {{"eventType", kMotion}, {"channelId", camera}, {"name", name}};
}

// The code is inserted last, so it wins over an actionTypeCode that the fields might already
// contain.
QVariantMap action(int code, const QVariantMap& fields = {})
{
    QVariantMap a = fields;
    a.insert("actionTypeCode", code);
    return a;
}

// Creates a rule and reads the list back; its GUID.
QString createRule(const QVariantMap& data)
{
    // The checks are EXPECTs because an ASSERT cannot be used in a function that returns a value.
    // After a failure the caller still gets whatever GUID the signal carried.
    const QList<QVariant> made = awaitSignal(&ZoltDataService::eventRuleCreated, [&] { ds()->createEventRule(data); });
    EXPECT_TRUE(made.value(0).toBool()) << made.value(2).toString().toStdString();
    // The tests look their rule up in the model, which is filled from this listing, so they can
    // rely on it as soon as createRule returns.
    const QList<QVariant> listed = awaitSignal(&ZoltDataService::eventRulesFetched, [] { ds()->fetchEventRules(); });
    EXPECT_TRUE(listed.value(0).toBool()) << listed.value(1).toString().toStdString();
    return made.value(1).toString();
}

// The tests share one signed-in session and one store, so isolation rests on SetUp: each test
// begins with no rules, no pending faults and an empty model.
class EventRules : public ::testing::Test {
protected:
    // The log directory is set once, ahead of all tests, so that the requests of the secrets test
    // are certain to be written there.
    static void SetUpTestSuite()
    {
        ASSERT_NE(ds()->federateBox(), nullptr);
        ASSERT_EQ(ds()->federateBox()->SetDumpLogPath(1, 1, g_logs->path().toStdWString(), true), 0u);
    }
    // The faults are cleared before the list is fetched, since one left by a test that stopped
    // early could answer that fetch. The count of 0 then proves that both the store and the model
    // start empty.
    void SetUp() override
    {
        g_sim->control("DELETE", "/event-rules");
        g_sim->control("DELETE", "/faults");
        lobby = idOf("Lobby");
        entrance = idOf("Entrance");
        ASSERT_FALSE(lobby.isEmpty() || entrance.isEmpty());
        awaitSignal(&ZoltDataService::eventRulesFetched, [] { ds()->fetchEventRules(); });
        ASSERT_EQ(model()->count(), 0);
    }
    QString lobby, entrance;
};

} // namespace

TEST_F(EventRules, CreationSendsOneBatchTheServerKeepsAndTheListReadsBack)
{
    const QVariantMap data{{"name", "Door"},
                           {"description", "front"},
                           {"events", QVariantList{motionOn(lobby)}},
                           {"actions", QVariantList{action(1, {{"targets", QStringList{lobby}}, {"name", "Rec"}})}}};
    const QString guid = createRule(data);
    ASSERT_EQ(guid.size(), 32);
    const QJsonArray requests = recorded("/cfg/multicalls");
    ASSERT_EQ(requests.size(), 1);
    const QJsonObject request = requests[0].toObject();
    EXPECT_EQ(request.value("authorization").toString(), ds()->getSessionId()) << "rule B: the session id itself";
    const QJsonArray calls = request.value("body").toObject().value("calls").toArray();
    // One event, one action group and the rule itself, each with its own call.
    ASSERT_EQ(calls.size(), 3);
    QList<int> types;
    for (const QJsonValue& c : calls) {
        types << c["body"]["ruleNode"]["type"].toInt();
        // The same session id appears twice in different forms: percent-encoded in the uri of each
        // call, but plain in the request's Authorization header.
        EXPECT_EQ(c["uri"].toString(), "?sid=" + QUrl::toPercentEncoding(ds()->getSessionId()));
        EXPECT_EQ(c["method"].toString(), "POST");
    }
    // The event profile comes first, then the action profile, and the rule last, so the profiles
    // are already written when the rule's own call is handled.
    EXPECT_EQ(types, (QList<int>{3, 4, 0}));
    EXPECT_EQ(calls[0]["body"]["ruleNode"]["EventID"].toInt(), kMotion);
    EXPECT_EQ(calls[2]["body"]["ruleNode"]["GUID"].toString(), guid);

    ASSERT_EQ(model()->count(), 1);
    QArdunEventRule* rule = model()->getRuleById(guid);
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->name(), "Door");
    EXPECT_EQ(rule->description(), "front");
    EXPECT_TRUE(rule->enabled());
    // The creation data held no index, so the exact value is not the test's to predict. It only
    // has to be a usable one, because an update refuses a rule whose index is -1.
    EXPECT_GE(rule->ruleIndex(), 1);
    // None of the next four values was in the creation data; they are the defaults.
    EXPECT_EQ(rule->triggerCondition(), "any");
    EXPECT_EQ(rule->simultaneousTime(), 10);
    EXPECT_EQ(rule->maskedTime(), 10);
    EXPECT_EQ(rule->actionTime(), 10);
    EXPECT_EQ(rule->scheduleGuid(), kAllDay) << "the default time profile";
    ASSERT_EQ(rule->events().size(), 1);
    EXPECT_EQ(rule->events()[0]->sourceId(), lobby);
    EXPECT_EQ(rule->events()[0]->eventTypeCode(), uint(kMotion));
    // The event's GUID is already in the batch, and the list returns the same one. An update later
    // relies on this to name the old profiles it deletes.
    EXPECT_EQ(rule->events()[0]->eventId(), calls[0]["body"]["ruleNode"]["GUID"].toString());
    EXPECT_GE(rule->events()[0]->profileIndex(), 1);
    ASSERT_EQ(rule->actions().size(), 1);
    EXPECT_EQ(rule->actions()[0]->actionTypeCode(), 1);
    EXPECT_EQ(rule->actions()[0]->targetId(), lobby);
    // The path arrives with the rule list rather than with a rule. ListFailuresLeaveTheModelAlone
    // shows it going empty when a list comes without it.
    EXPECT_EQ(model()->snapshotActPath(), "/share/Snapshots");
}

// Actions are grouped by type code before they are sent. In the first case the codes 4, 1, 2, 1
// become three profiles in ascending order, the two recordings sharing one although they target
// different cameras.
TEST_F(EventRules, CreationBatchShapes)
{
    struct Case {
        const char* what;
        QVariantMap data;
        QStringList actionNames; // ActionName of each action profile, in call order
        QString trigger;
        int simultaneous, masked, actionTime;
    };
    // The second case gives maskedTime as the string "20" between two numbers and expects 20 back,
    // so form fields may arrive as text. The third has no type code at all and still gets a
    // profile, named "Unknown".
    const std::vector<Case> cases = {
        {"groups in order 1, 2, 4",
         {{"events", QVariantList{motionOn(lobby)}},
          {"actions", QVariantList{action(4, {{"targets", QStringList{lobby}}}), action(1, {{"targets", QStringList{lobby}}}),
                                   action(2, {{"targets", QStringList{entrance}}}), action(1, {{"targets", QStringList{entrance}}})}}},
         {"RecordControl", "AlarmOutput", "SnapshotAction"},
         "any", 10, 10, 10},
        {"no actions, trigger all with its times",
         {{"events", QVariantList{motionOn(lobby), motionOn(entrance, "E2")}},
          {"triggerCondition", "all"},
          {"simultaneousTime", 30},
          {"maskedTime", "20"},
          {"actionTime", 15}},
         {},
         "all", 30, 20, 15},
        {"a type-0 action",
         {{"events", QVariantList{motionOn(lobby)}}, {"actions", QVariantList{QVariantMap{{"actionType", "email"}}}}},
         {"Unknown"},
         "any", 10, 10, 10},
    };
    for (const Case& c : cases) {
        g_sim->control("DELETE", "/event-rules");
        const QString guid = createRule(c.data);
        const QJsonArray calls = lastBody("/cfg/multicalls").value("calls").toArray();
        const int events = c.data.value("events").toList().size();
        // Events plus action groups plus the rule: 1 + 3 + 1 = 5 calls for the first case, 2 + 0 +
        // 1 = 3 for the second and 1 + 1 + 1 = 3 for the third.
        ASSERT_EQ(calls.size(), events + c.actionNames.size() + 1) << c.what;
        QStringList names;
        // The action calls lie between the events and the closing rule call, so in the first case
        // these are indexes 1 to 3.
        for (int i = events; i < calls.size() - 1; ++i)
            names << decodedContent(calls[i].toObject()).section("<ActionName>", 1).section("</ActionName>", 0, 0);
        EXPECT_EQ(names, c.actionNames) << c.what;
        QArdunEventRule* rule = model()->getRuleById(guid);
        ASSERT_NE(rule, nullptr) << c.what;
        EXPECT_EQ(rule->triggerCondition(), c.trigger) << c.what;
        EXPECT_EQ(rule->simultaneousTime(), c.simultaneous) << c.what;
        EXPECT_EQ(rule->maskedTime(), c.masked) << c.what;
        EXPECT_EQ(rule->actionTime(), c.actionTime) << c.what;
        EXPECT_EQ(rule->events().size(), events) << c.what;
        EXPECT_EQ(rule->actions().size(), c.actionNames.size()) << c.what;
    }
    // No events: refused at once, nothing sent.
    const int before = recorded("/cfg/multicalls").size();
    QSignalSpy created(ds(), &ZoltDataService::eventRuleCreated);
    ds()->createEventRule({{"actions", QVariantList{action(1)}}});
    // There is no wait here on purpose: the refusal has to be emitted before createEventRule
    // returns.
    ASSERT_EQ(created.size(), 1);
    EXPECT_FALSE(created[0][0].toBool());
    // Even a refused creation hands out a GUID, so receivers must go by the success flag and not
    // by the presence of a GUID.
    EXPECT_EQ(created[0][1].toString().size(), 32);
    EXPECT_EQ(created[0][2].toString(), "No events provided");
    // Gives a request sent by mistake time to arrive before the count is compared.
    orvtest::pump(200);
    EXPECT_EQ(recorded("/cfg/multicalls").size(), before);
}

// Receivers have to read two values together. False with an empty text means the rule is gone;
// false with any text means the question was not answered, and the rule may well still exist.
TEST_F(EventRules, ExistenceCheckAnswersExistsGoneOrInconclusive)
{
    const QString guid = createRule({{"events", QVariantList{motionOn(lobby)}}});
    struct Case {
        const char* what;
        QByteArray reply; // empty: the store answers
        int status;
        bool exists;
        QString message; // "*": any non-empty message
    };
    // A rule counts as existing only if the reply has its node and no error text, so a node with
    // "stale" is still inconclusive. "No Such RULE" is matched without regard to case and is the
    // only text that turns into a definite "gone". A reply without returns falls back to its
    // top-level err_str, then to "Unexpected response".
    const std::vector<Case> cases = {
        {"the store holds it", {}, 200, true, ""},
        {"gone in another letter case", R"({"err_code":3,"returns":[{"response":{"err_str":"No Such RULE"}}]})", 200,
         false, ""},
        {"a server fault is no answer", R"({"err_code":0,"returns":[{"response":{"err_str":"db busy"}}]})", 200, false,
         "db busy"},
        {"a node and an error text", R"({"returns":[{"response":{"ruleNode":{},"err_str":"stale"}}]})", 200, false,
         "stale"},
        {"no returns, no text", R"({"err_code":0})", 200, false, "Unexpected response"},
        {"no returns, a text", R"({"err_code":5,"err_str":"locked"})", 200, false, "locked"},
        {"not JSON", "<html>", 200, false, "Unexpected response"},
        {"HTTP 500", "{}", 500, false, "*"},
    };
    for (const Case& c : cases) {
        // The first row installs no fault and so reaches the real store; its status field is not
        // used.
        if (!c.reply.isEmpty())
            fakeBatchReply(c.reply, c.status);
        const QList<QVariant> got = awaitSignal(&ZoltDataService::eventRuleExistenceChecked,
                                                [&] { ds()->fetchEventRule(guid, "edit"); });
        EXPECT_EQ(got.value(0).toBool(), c.exists) << c.what;
        EXPECT_EQ(got.value(1).toString(), guid) << c.what;
        EXPECT_EQ(got.value(2).toString(), "edit") << c.what;
        // Only the prefix is compared for the HTTP failure, since the rest of the text comes from
        // the network layer.
        if (QString(c.message) == "*")
            EXPECT_TRUE(got.value(3).toString().startsWith("Network error: ")) << c.what;
        else
            EXPECT_EQ(got.value(3).toString(), c.message) << c.what;
    }
    // The faked replies were not recorded, so this is the batch of the first row, the only one the
    // store answered.
    const QJsonObject body = lastBody("/cfg/multicalls");
    // Comparing with QJsonValue(false) also fails when the key is absent, because an undefined
    // value is not equal to false. A toBool() would not tell the two apart.
    EXPECT_EQ(body.value("ret_1st_err"), QJsonValue(false));
    EXPECT_EQ(body["calls"][0]["uri"].toString(), "?GUID=" + guid);
    // Gone for real once deleted.
    awaitSignal(&ZoltDataService::eventRuleDeleted, [&] { ds()->deleteEventRule(guid); });
    const QList<QVariant> gone =
        awaitSignal(&ZoltDataService::eventRuleExistenceChecked, [&] { ds()->fetchEventRule(guid, "delete"); });
    EXPECT_EQ(gone, (QList<QVariant>{false, guid, "delete", QString()}));
}

TEST_F(EventRules, SingleAndBatchDeletes)
{
    const QString a = createRule({{"events", QVariantList{motionOn(lobby)}}});
    const QString b = createRule({{"events", QVariantList{motionOn(entrance)}}});
    const QString c = createRule({{"events", QVariantList{motionOn(lobby)}}});
    // It has the same 32 hex digits as a real GUID, so the refusal is about the missing rule and
    // not about the form of the text.
    const QString unknown = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

    QSignalSpy deleted(ds(), &ZoltDataService::eventRuleDeleted);
    // The unknown GUID stands in the middle to show that one refusal does not stop the rest: the
    // signals come once per GUID, in the order asked, and b is still deleted.
    ds()->deleteEventRules({a, unknown, b});
    ASSERT_TRUE(cfgtest::waitForCount(deleted, 3));
    EXPECT_EQ(deleted[0], (QList<QVariant>{true, a, QString()}));
    EXPECT_EQ(deleted[1], (QList<QVariant>{false, unknown, "no such rule"}));
    EXPECT_EQ(deleted[2], (QList<QVariant>{true, b, QString()}));
    EXPECT_EQ(lastBody("/cfg/multicalls")["calls"][1]["uri"].toString(), "?GUID=" + unknown);
    deleted.clear();

    // A short results array: the rest take the top-level verdict.
    fakeBatchReply(R"({"err_code":0,"results":[{"err_code":0},{"err_code":0}]})");
    // X3 has no entry of its own, and the top-level err_code of 0 makes it a success.
    ds()->deleteEventRules({"X1", "X2", "X3"});
    ASSERT_TRUE(cfgtest::waitForCount(deleted, 3));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(deleted[i][0].toBool()) << i;
    deleted.clear();
    fakeBatchReply(R"({"results":[{"err_code":0},{"err_code":0}],"error":"partly"})");
    // This reply has no top-level err_code, and a missing code does not count as success: X3 fails
    // with the top-level text while X1 and X2 keep their own results.
    ds()->deleteEventRules({"X1", "X2", "X3"});
    ASSERT_TRUE(cfgtest::waitForCount(deleted, 3));
    EXPECT_TRUE(deleted[1][0].toBool());
    EXPECT_EQ(deleted[2], (QList<QVariant>{false, "X3", "partly"}));
    deleted.clear();

    // An empty list sends an empty batch and says nothing.
    const int before = recorded("/cfg/multicalls").size();
    ds()->deleteEventRules({});
    // No signal can be awaited for an empty list, so the test watches the server's record for the
    // extra request. The pump that follows gives an unwanted signal time to appear.
    ASSERT_TRUE(orvtest::waitFor([&] { return recorded("/cfg/multicalls").size() == before + 1; }));
    EXPECT_EQ(lastBody("/cfg/multicalls").value("calls").toArray().size(), 0);
    orvtest::pump(200);
    EXPECT_EQ(deleted.size(), 0);

    // Single deletes are judged by the top-level code.
    EXPECT_EQ(awaitSignal(&ZoltDataService::eventRuleDeleted, [&] { ds()->deleteEventRule(c); }),
              (QList<QVariant>{true, c, QString()}));
    // The rule went with the delete just before, so the same call is now refused with the server's
    // text.
    EXPECT_EQ(awaitSignal(&ZoltDataService::eventRuleDeleted, [&] { ds()->deleteEventRule(c); }),
              (QList<QVariant>{false, c, "no such rule"}));
    fakeBatchReply("not json");
    EXPECT_EQ(awaitSignal(&ZoltDataService::eventRuleDeleted, [&] { ds()->deleteEventRule(c); }),
              (QList<QVariant>{false, c, "Unknown error"}));
    // The batch removed a and b and the single delete removed c, so the store is empty. The model
    // still holds the three rules from the last createRule, as nothing fetched the list since.
    EXPECT_EQ(store().value("rules").toArray().size(), 0);
    // The model is the caller's to refresh.
    EXPECT_EQ(model()->count(), 3);
}

TEST_F(EventRules, EnableSwitchOffAndOn)
{
    const QString guid = createRule({{"events", QVariantList{motionOn(lobby)}}});
    // A new rule starts enabled, so going off first makes both rounds a real change. Starting with
    // on would pass even if the switch did nothing.
    for (bool enabled : {false, true}) {
        EXPECT_EQ(awaitSignal(&ZoltDataService::eventRuleEnabledChanged,
                              [&] { ds()->setEventRuleEnabled(guid, enabled); }),
                  (QList<QVariant>{true, guid, enabled, QString()}));
        const QJsonObject put = recorded("/cfg/RuleInfo").last().toObject();
        // The whole body is compared, so extra fields would fail too. The index is 0 here, whereas
        // the same item 6 switch inside an update batch carries the rule's real index.
        EXPECT_EQ(put.value("body").toObject(),
                  (QJsonObject{{"GUID", guid}, {"index", 0}, {"item", 6}, {"value", enabled ? 1 : 0}}));
        EXPECT_EQ(put.value("authorization").toString(), ds()->getSessionId());
        awaitSignal(&ZoltDataService::eventRulesFetched, [] { ds()->fetchEventRules(); });
        EXPECT_EQ(model()->getRuleById(guid)->enabled(), enabled);
    }
    // A refusal repeats the requested state.
    EXPECT_EQ(awaitSignal(&ZoltDataService::eventRuleEnabledChanged,
                          [&] { ds()->setEventRuleEnabled("0123456789ABCDEF0123456789ABCDEF", false); }),
              (QList<QVariant>{false, "0123456789ABCDEF0123456789ABCDEF", false, "no such rule"}));
}

// An update does not edit profiles in place. Its single batch switches the rule, deletes the old
// event and action profiles, creates the new ones and finally writes the rule with a PUT.
TEST_F(EventRules, UpdateReplacesEveryProfile)
{
    const QString guid = createRule(
        {{"name", "Door"},
         {"events", QVariantList{motionOn(lobby), motionOn(entrance, "E2")}},
         {"actions", QVariantList{action(1, {{"targets", QStringList{lobby}}}), action(6, {{"params", QVariantMap{{"smtp_receiver", "a@x"}}}})}}});
    QArdunEventRule* rule = model()->getRuleById(guid);
    ASSERT_NE(rule, nullptr);
    // Collected events first and then actions, because the delete calls are compared in that
    // order. They have to be noted now, as the update replaces them on the server.
    QStringList oldProfiles;
    QMap<QString, int> oldIndex;
    for (auto* e : rule->events()) {
        oldProfiles << e->eventId();
        oldIndex[e->eventId()] = e->profileIndex();
    }
    for (auto* a : rule->actions()) {
        oldProfiles << a->actionId();
        oldIndex[a->actionId()] = a->profileIndex();
    }
    ASSERT_EQ(oldProfiles.size(), 4);
    // One profile the model knows without its index: deleted by GUID alone.
    rule->events()[1]->setProfileIndex(-1);
    // Kept as a number because the rule is looked up anew after the next fetch and then has to
    // show the same index.
    const int ruleIndex = rule->ruleIndex();

    // Installed before the update so that the fallback warning is caught. It must appear exactly
    // once, since only one of the four old profiles lost its index.
    orvtest::LogCapture log(QtWarningMsg);
    const QList<QVariant> updated = awaitSignal(&ZoltDataService::eventRuleUpdated, [&] {
        // The name is left out here and is still "Door" after the read-back, so a field that is
        // not given keeps its old value.
        ds()->updateEventRule(guid, {{"enabled", false},
                                     {"events", QVariantList{motionOn(entrance, "Only")}},
                                     {"actions", QVariantList{action(2, {{"targets", QStringList{entrance}}})}}});
    });
    EXPECT_EQ(updated, (QList<QVariant>{true, guid, QString()}));
    EXPECT_EQ(log.lines().filter("[updateEventRule] event profile missing index, falling back to GUID-only delete:").size(), 1);

    const QJsonArray calls = lastBody("/cfg/multicalls").value("calls").toArray();
    // One switch, four deletes, two new profiles and the rule itself make eight calls, which puts
    // the rule's write at index 7.
    ASSERT_EQ(calls.size(), 1 + 4 + 2 + 1);
    // The switch goes out ahead of the deletes. If a later call fails, the rule is therefore left
    // off, as the partial failure test shows.
    EXPECT_EQ(calls[0]["object"].toString(), "RuleInfo");
    EXPECT_EQ(calls[0]["body"].toObject(),
              (QJsonObject{{"index", ruleIndex}, {"GUID", guid}, {"item", 6}, {"value", 0}}));
    // A delete names its profile by index and GUID together when the index is known. The next
    // check covers the profile set to -1, which is named by GUID alone.
    EXPECT_EQ(calls[1]["uri"].toString(), QStringLiteral("?index=%1&GUID=%2").arg(oldIndex[oldProfiles[0]]).arg(oldProfiles[0]));
    EXPECT_EQ(calls[2]["uri"].toString(), "?GUID=" + oldProfiles[1]);
    EXPECT_EQ(calls[7]["method"].toString(), "PUT");
    // The encoded document says active 1 while the node's own field says false. The rule is read
    // back as off below.
    EXPECT_TRUE(decodedContent(calls[7].toObject()).startsWith("<rule><active>1</active>"));
    EXPECT_EQ(calls[7]["body"]["ruleNode"]["active"], QJsonValue(false));

    // The server kept the new profiles only; the rule keeps its GUID, name
    // and index and is off.
    const QJsonObject profiles = store().value("profiles").toObject();
    for (const QString& old : oldProfiles)
        EXPECT_FALSE(profiles.contains(old)) << old.toStdString();
    // One new event profile and one new action profile. Together with the loop above this shows
    // that the update left nothing of the old set behind.
    EXPECT_EQ(profiles.size(), 2);
    awaitSignal(&ZoltDataService::eventRulesFetched, [] { ds()->fetchEventRules(); });
    // The list has been read again, so the rule is looked up afresh instead of going on with the
    // earlier pointer.
    rule = model()->getRuleById(guid);
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->name(), "Door");
    EXPECT_FALSE(rule->enabled());
    EXPECT_EQ(rule->ruleIndex(), ruleIndex);
    ASSERT_EQ(rule->events().size(), 1);
    EXPECT_EQ(rule->events()[0]->sourceId(), entrance);
    ASSERT_EQ(rule->actions().size(), 1);
    EXPECT_EQ(rule->actions()[0]->actionTypeCode(), 2);

    // Refusals before sending.
    const int before = recorded("/cfg/multicalls").size();
    // The lookup is made in the local model before anything is sent, so a rule that was never
    // listed cannot be updated.
    EXPECT_EQ(awaitSignal(&ZoltDataService::eventRuleUpdated, [] { ds()->updateEventRule("NOPE", {}); }),
              (QList<QVariant>{false, "NOPE", "Rule not found in local model"}));
    // An index of -1 means it is not known. For a profile that only leads to a delete by GUID, but
    // for the rule itself the update is refused.
    rule->setRuleIndex(-1);
    EXPECT_EQ(awaitSignal(&ZoltDataService::eventRuleUpdated, [&] { ds()->updateEventRule(guid, {}); }),
              (QList<QVariant>{false, guid, "Rule index not available"}));
    orvtest::pump(200);
    EXPECT_EQ(recorded("/cfg/multicalls").size(), before);
}

TEST_F(EventRules, PartialFailureIsReportedAndTheListFetchedAgain)
{
    // One event and one action fix the layout of the update batch: call 0 switches the rule off, 1
    // and 2 delete the old profiles, 3 creates the new event and 4 writes the rule. The injected
    // failure at call 4 depends on this.
    const QString guid = createRule({{"name", "Door"},
                                     {"events", QVariantList{motionOn(lobby)}},
                                     {"actions", QVariantList{action(1, {{"targets", QStringList{lobby}}})}}});
    // The server applies the switch-off, the deletes and the new profile,
    // then fails the rule's own write while its top-level code stays 0.
    control({{"fail_call", QJsonObject{{"call", 4}, {"err_code", 41}, {"err_str", "disk busy"}}}});
    // Set up before the update because the data service starts the second listing itself, and the
    // test never asks for it.
    QSignalSpy listed(ds(), &ZoltDataService::eventRulesFetched);
    const QList<QVariant> updated = awaitSignal(&ZoltDataService::eventRuleUpdated, [&] {
        ds()->updateEventRule(guid, {{"events", QVariantList{motionOn(entrance)}}});
    });
    // The text belongs to the failed call. A top-level code of 0 is not enough for success; each
    // result in the batch is looked at.
    EXPECT_EQ(updated, (QList<QVariant>{false, guid, "disk busy"}));
    ASSERT_TRUE(cfgtest::waitForCount(listed, 1));
    EXPECT_TRUE(listed[0][0].toBool());
    // The model shows what the server kept: the rule switched off, without
    // its old profiles.
    QArdunEventRule* rule = model()->getRuleById(guid);
    ASSERT_NE(rule, nullptr);
    EXPECT_FALSE(rule->enabled());
    // The new event profile was written, but the rule's own write failed, so nothing ties the
    // profile to the rule.
    EXPECT_EQ(rule->events().size(), 0);

    // A call the server refuses outright (a time profile it lacks) fails
    // with its text; the top-level code says so too.
    listed.clear();
    const QList<QVariant> created = awaitSignal(&ZoltDataService::eventRuleCreated, [&] {
        ds()->createEventRule({{"events", QVariantList{motionOn(lobby)}}, {"scheduleGuid", "0123456789ABCDEF0123456789ABCDEF"}});
    });
    EXPECT_FALSE(created.value(0).toBool());
    EXPECT_EQ(created.value(2).toString(), "rule names a missing time profile");
    // A failed creation also makes the service read the list again, just as a failed update does.
    ASSERT_TRUE(cfgtest::waitForCount(listed, 1));
    // Reply forms: the frame's texts.
    struct Case {
        QByteArray reply;
        bool ok;
        QString message;
    };
    // Success needs a top-level err_code of 0 and no failing entry among the results. "{}" has no
    // code and fails, and one entry with code 9 overrules a top-level 0. Without a text the
    // message is "Unknown error", while an empty err_str beside code 0 is not taken for an error.
    for (const Case& c : std::vector<Case>{{"{}", false, "Unknown error"},
                                           {"<html>", false, "Unknown error"},
                                           {R"({"err_code":0})", true, ""},
                                           {R"({"err_code":5,"error":"x"})", false, "x"},
                                           {R"({"err_code":0,"results":[{"err_code":0},{"err_code":9}]})", false, "Unknown error"},
                                           {R"({"err_code":0,"err_str":"","results":[{"err_code":0,"err_str":""}]})", true, ""}}) {
        fakeBatchReply(c.reply);
        const QList<QVariant> got = awaitSignal(&ZoltDataService::eventRuleCreated, [&] {
            ds()->createEventRule({{"events", QVariantList{motionOn(lobby)}}});
        });
        EXPECT_EQ(got.value(0).toBool(), c.ok) << c.reply.toStdString();
        EXPECT_EQ(got.value(2).toString(), c.message) << c.reply.toStdString();
    }
}

TEST_F(EventRules, ListFailuresLeaveTheModelAlone)
{
    // A rule has to be in the model beforehand, otherwise a failure that wrongly cleared it would
    // go unnoticed.
    createRule({{"events", QVariantList{motionOn(lobby)}}});
    ASSERT_EQ(model()->count(), 1);
    struct Case {
        const char* fault;
        QString message;
    };
    // The three rows fail at different levels: valid JSON with an error code, a body that does not
    // parse, and an HTTP status. The path and count are the same for each and are added in the
    // loop.
    for (const Case& c : std::vector<Case>{{R"({"kind":"status","status":200,"body":"{\"err_code\":7,\"err_str\":\"busy\"}"})", "busy"},
                                           {R"({"kind":"status","status":200,"body":"{oops"})", "JSON parse error: *"},
                                           {R"({"kind":"status","status":503,"body":""})", "Network error: *"}}) {
        QJsonObject fault = QJsonDocument::fromJson(c.fault).object();
        fault.insert("path", "/orvpro/apis/rule_operation.cgi");
        fault.insert("count", 1);
        g_sim->control("POST", "/faults", QJsonDocument(fault).toJson(QJsonDocument::Compact).toStdString());
        const QList<QVariant> got = awaitSignal(&ZoltDataService::eventRulesFetched, [] { ds()->fetchEventRules(); });
        EXPECT_FALSE(got.value(0).toBool()) << c.fault;
        // A trailing star marks a prefix match, because the rest comes from the parser or the
        // network layer. "Network error: *" is chopped to "Network error: " and compared with the
        // start.
        if (c.message.endsWith('*'))
            EXPECT_TRUE(got.value(1).toString().startsWith(c.message.chopped(1))) << got.value(1).toString().toStdString();
        else
            EXPECT_EQ(got.value(1).toString(), c.message);
        EXPECT_EQ(model()->count(), 1) << c.fault;
    }
    // An empty list empties it, and the snapshot path goes with the key.
    g_sim->control("POST", "/faults",
                   R"({"kind":"status","status":200,"body":"{\"ruleList\":[{},5]}","path":"/orvpro/apis/rule_operation.cgi","count":1})");
    // The listing in createRule set the path, so losing it is one change and has to be signalled
    // once. The entries {} and 5 in the faked list are not usable rules; they are skipped without
    // making the fetch fail.
    QSignalSpy path(model(), &QArdunEventRuleModel::snapshotActPathChanged);
    EXPECT_EQ(awaitSignal(&ZoltDataService::eventRulesFetched, [] { ds()->fetchEventRules(); }),
              (QList<QVariant>{true, QString()}));
    EXPECT_EQ(model()->count(), 0);
    EXPECT_EQ(model()->snapshotActPath(), "");
    EXPECT_EQ(path.size(), 1);
}

TEST_F(EventRules, HostileFormTextsReachTheServerAsTyped)
{
    // Each piece would break a different step: the closing tag ends its own element early, <x>
    // adds a new one, &amp; turns into a bare & if it is decoded once too often, ]]> ends a CDATA
    // section, and the quotes end attribute values.
    const QString hostile = QStringLiteral("</smtp_user_name><x>&amp;]]>\"'");
    // The port gets the same text as the name and subject, and is expected back unchanged, so the
    // field is passed on without a check for digits.
    const QVariantMap mail{{"smtp_user_name", hostile}, {"smtp_subject", hostile}, {"smtp_receiver", "a@x"},
                           {"smtp_server_port", hostile}, {"smtp_attach_snapshot", "0"}};
    const QString guid = createRule({{"name", hostile},
                                     {"events", QVariantList{motionOn(lobby)}},
                                     {"actions", QVariantList{action(6, {{"params", mail}})}}});
    QArdunEventRule* rule = model()->getRuleById(guid);
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->name(), hostile);
    ASSERT_EQ(rule->actions().size(), 1);
    const QVariantMap params = rule->actions()[0]->parameters();
    EXPECT_EQ(params.value("smtp_user_name").toString(), hostile);
    EXPECT_EQ(params.value("smtp_subject").toString(), hostile);
    EXPECT_EQ(params.value("smtp_server_port").toString(), hostile);
    // The key differs from the one in the form: smtp_attach_snapshot goes in and
    // smtp_attached_sanpshot comes back. Code that reads the parameters has to use the second
    // spelling exactly.
    EXPECT_EQ(params.value("smtp_attached_sanpshot").toString(), "0");
    // An "x" key would mean that the <x> in the text had been parsed as an element.
    EXPECT_FALSE(params.contains("x"));
}

TEST_F(EventRules, CameraSubmenuListsARuleMadeHere)
{
    ZoltSetting* s = ZoltSetting::instance();
    s->setProperty("enableNativeEventRule", true);
    // The setting belongs to a singleton that outlives the test. The guard resets it even when an
    // ASSERT leaves the function early.
    const auto native = qScopeGuard([s] { s->setProperty("enableNativeEventRule", false); });
    // The event names its cameras through _sourceIds and has no channelId. Two cameras in that
    // list are what the row later reports as its involved count.
    const QString guid = createRule({{"name", "Lobby watch"},
                                     {"events", QVariantList{QVariantMap{
                                         {"eventType", kMotion},
                                         {"parameters", QVariantMap{{"_sourceIds", QStringList{lobby, entrance}}}}}}}});
    QQmlComponent component(g_program.engine());
    // The item is built from inline text, and the URL serves as the base against which its names
    // are resolved.
    component.setData("import QtQuick\nCameraEventSettings { }", QUrl(QStringLiteral("qrc:/eventrules_submenu.qml")));
    std::unique_ptr<QObject> settings(component.create());
    ASSERT_TRUE(settings) << component.errorString().toStdString();
    orvtest::evalIn(settings.get(), QStringLiteral("setMenuCamera('%1')").arg(lobby));
    // Flattens each native row to "text|GUID|involved" so that a single list comparison covers the
    // content and the number of rows. Rows of other kinds are left out.
    const auto natives = [&] {
        return orvtest::evalIn(settings.get(), "var out = []; for (var i = 0; i < rows.count; ++i)"
                                               " if (rows.get(i).kind === 'native') out.push(rows.get(i).text + '|'"
                                               " + rows.get(i).ruleGUID + '|' + rows.get(i).involved); out")
            .toStringList();
    };
    ASSERT_TRUE(orvtest::waitFor([&] { return !natives().isEmpty(); }, 10000));
    EXPECT_EQ(natives(), QStringList{QStringLiteral("Lobby watch|%1|2").arg(guid)});
    // Deleted through the submenu's question: the row goes once the list is
    // read again.
    QSignalSpy deleted(ds(), &ZoltDataService::eventRuleDeleted);
    // The spy must already be in place, since accepting the question is what starts the delete.
    // The dialog is found by its object name and accepted directly, without a simulated click.
    orvtest::evalIn(settings.get(), QStringLiteral("askDeleteNative('%1')").arg(guid));
    QObject* question = settings->findChild<QObject*>(QStringLiteral("eventRuleDeleteQuestion"));
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(question, "accept"));
    ASSERT_TRUE(cfgtest::waitForCount(deleted, 1));
    EXPECT_EQ(deleted[0], (QList<QVariant>{true, guid, QString()}));
    // The test asks for no new list here, so the row can only vanish if the submenu reacts to the
    // delete by itself.
    EXPECT_TRUE(orvtest::waitFor([&] { return natives().isEmpty(); }, 5000)) << natives().join(',').toStdString();
    EXPECT_EQ(model()->count(), 0);
}

TEST_F(EventRules, PlantedSecretsStayOutOfTheLogs)
{
    // Each secret has its own text, so a failing check tells which field leaked.
    const QString smsPw = "SmsPw-planted-31", smtpPw = "SmtpPw-planted-32", token = "SmtpTok-planted-33";
    QStringList contents;
    const QStringList debug = orvtest::captureLog([&] {
        const QString guid = createRule(
            {{"events", QVariantList{motionOn(lobby)}},
             {"actions", QVariantList{action(7, {{"params", QVariantMap{{"sms_pwd", smsPw}, {"sms_phone1", "1"}}}}),
                                      action(6, {{"params", QVariantMap{{"smtp_password", smtpPw},
                                                                        {"smtp_token", token}}}})}}});
        // Taken while the creation is still the last recorded batch; the faked one that follows is
        // not recorded.
        for (const QJsonValue& c : lastBody("/cfg/multicalls").value("calls").toArray())
            contents << c["body"]["ruleNode"]["content"].toString();
        // A server that echoes the nodes it wrote, action documents included.
        QJsonArray returns;
        // The echo holds the very documents that carry the secrets, so the line logging the
        // response is tested as well as the one for the request.
        for (const QString& content : contents)
            returns.append(QJsonObject{{"response", QJsonObject{{"ruleNode", QJsonObject{{"content", content}}}}}});
        fakeBatchReply(QJsonDocument(QJsonObject{{"err_code", 0}, {"returns", returns}}).toJson(QJsonDocument::Compact));
        awaitSignal(&ZoltDataService::eventRuleCreated,
                    [&] { ds()->createEventRule({{"events", QVariantList{motionOn(lobby)}}}); });
        awaitSignal(&ZoltDataService::eventRuleUpdated, [&] {
            // The secret is given under "parameters" here and under "params" in the creation, so
            // both spellings of the form data pass through the logging code.
            ds()->updateEventRule(guid, {{"actions", QVariantList{action(7, {{"parameters", QVariantMap{{"sms_pwd", smsPw}}}})}}});
        });
        awaitSignal(&ZoltDataService::eventRuleExistenceChecked, [&] { ds()->fetchEventRule(guid, "edit"); });
        awaitSignal(&ZoltDataService::eventRulesFetched, [] { ds()->fetchEventRules(); });
        orvtest::pump(300);
    });
    // One event, two action groups and the rule.
    ASSERT_EQ(contents.size(), 4);
    const QString network = cfgtest::settledLogs(g_logs->path());
    // An empty log would let each of the absence checks below pass without proving anything, so
    // the test stops here instead.
    ASSERT_FALSE(network.isEmpty()) << "the network log never caught up";
    EXPECT_TRUE(network.contains("createEventRule response ")) << "the excerpt line was written";
    // Shows that the echoed reply was logged with its contents masked. Without this, a response
    // that was never logged would look just as good.
    EXPECT_TRUE(network.contains("\"content\":\"***\"")) << "the echoed contents were hidden";
    // The encoded documents are searched for as a whole too. Base64 works in groups of three
    // bytes, so a secret inside a longer document usually encodes differently from the secret
    // alone, and searching for its own encoding would miss it.
    for (const QString& secret : QStringList{smsPw, smtpPw, token} + contents) {
        for (const QString& form : {secret, QString::fromLatin1(secret.toUtf8().toBase64())}) {
            EXPECT_FALSE(network.contains(form)) << "network log holds " << form.left(40).toStdString();
            EXPECT_FALSE(debug.join('\n').contains(form)) << "debug log holds " << form.left(40).toStdString();
        }
    }
}

int main(int argc, char** argv)
{
    // Declared ahead of the session so that the directory exists for as long as the tests run; it
    // is removed when main returns.
    QTemporaryDir logs;
    g_logs = &logs;
    orvtest::PanelSession session;
    session.name = "serverconfig_eventrules_test";
    session.scenario = "demo";
    // The tests look cameras up by name, so they must not start before the channel table has its
    // four entries.
    session.ready = [] { return ds()->channelTable().size() == 4; };
    session.testsNeedReady = true;
    return orvtest::runPanelTests(argc, argv, g_program, g_sim, session);
}
