// Event rules: server and client records read (Base64 XML and object
// content, id lists, time stamps), the client map written, the rule texts,
// and the rule list model under QAbstractItemModelTester.
#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "serverobjects/qarduneventrule.h"

namespace {

// Malformed text gives a null document and so an empty map. A typing slip in a test record
// therefore shows up as default values, not as a parse error.
QVariantMap json(const char* text)
{
    return QJsonDocument::fromJson(text).object().toVariantMap();
}

QString base64(const char* xml)
{
    return QString::fromLatin1(QByteArray(xml).toBase64());
}

// Server-form record with deliberate conflicts and gaps: GUID against ruleId, active against
// enabled, a hole in the source ids, event ids as hexadecimal, decimal and unreadable text, and
// Params once as an object and once as plain text.
QVariantMap serverRecord()
{
    QVariantMap r = json(R"({
        "index": 3, "GUID": "R1", "ruleId": "ignored", "rulename": "Door", "active": false, "enabled": true,
        "actUpdateTime": "1700000000000",
        "event": [
          {"index": 0, "GUID": "E1", "name": "Front door",
           "content": {"event_profile": {"EventID": "0x20060001", "SourceIds": {"id0": "CAM1", "id2": "CAM3"},
                                         "SourceNum": "3", "subEvent": "2", "EventName": "CrossLine",
                                         "ExternalEventName": "ext", "ExternalEventToken": ""}}},
          {"GUID": "E2", "content": {"event_profile": {"EventID": "537264129", "SourceNum": "2"}}},
          {"GUID": "E3", "content": {"event_profile": {"EventID": "nonsense", "EventName": "motion"}}}
        ],
        "action": [
          {"GUID": "A1", "name": "Record", "content": {"action_profile": {"ActionName": "RecordControl",
                                                       "TargetIds": {"id0": "CAM1"}, "TargetNum": "1",
                                                       "Params": {"users": "ann,,bob"}}}},
          {"GUID": "A2", "content": {"action_profile": {"ActionName": "sendemail", "TargetNum": "2",
                                                       "Params": "text"}}}
        ]})");
    // The content is added afterwards because it is encoded at run time. It has no MaskedTime tag,
    // which the reader turns into 0.
    r.insert("content", base64("<rule><TriggerByAllEvents>1</TriggerByAllEvents><SimultaneousTime>7</SimultaneousTime>"
                               "<ActionTime>9</ActionTime><TimeProfile>S1</TimeProfile></rule>"));
    return r;
}

} // namespace

TEST(EventRule, FromServerRecord)
{
    // The rule is created without a parent, so the unique_ptr is its sole owner.
    std::unique_ptr<QArdunEventRule> rule(QArdunEventRule::fromJson(serverRecord(), nullptr));
    EXPECT_EQ(rule->ruleIndex(), 3);
    EXPECT_EQ(rule->ruleId(), "R1");
    EXPECT_EQ(rule->name(), "Door");
    EXPECT_FALSE(rule->enabled()); // "active" wins
    EXPECT_EQ(rule->triggerCondition(), "all");
    EXPECT_EQ(rule->simultaneousTime(), 7);
    EXPECT_EQ(rule->maskedTime(), 0); // tag missing: empty text
    EXPECT_EQ(rule->actionTime(), 9);
    EXPECT_EQ(rule->scheduleGuid(), "S1");
    EXPECT_EQ(rule->sourceApp(), "ORV Surveillance");
    EXPECT_EQ(rule->lastTriggerTime().toMSecsSinceEpoch(), 1700000000000);
    ASSERT_EQ(rule->eventCount(), 3);
    ASSERT_EQ(rule->actionCount(), 2);

    const QArdunEventRuleEvent* e1 = rule->events()[0];
    EXPECT_EQ(e1->eventTypeCode(), 0x20060001u);
    EXPECT_EQ(e1->sourceName(), "Front door");
    // SourceNum is 3 but id1 is absent. The reader skips the hole and goes on to id2, so the list
    // has two entries while _sourceNum below still says 3.
    EXPECT_EQ(e1->parameters().value("_sourceIds").toStringList(), QStringList({"CAM1", "CAM3"}));
    EXPECT_EQ(e1->parameters().value("_sourceNum").toInt(), 3);
    EXPECT_EQ(e1->parameters().value("subEvent").toInt(), 2);
    EXPECT_EQ(e1->parameters().value("externalEventToken").toString(), "");
    // 537264129 is 0x20060001 written in decimal, so both spellings must give the same code.
    EXPECT_EQ(rule->events()[1]->eventTypeCode(), 0x20060001u); // decimal text
    EXPECT_TRUE(rule->events()[1]->parameters().value("_sourceIds").toStringList().isEmpty());
    // An unreadable EventID gives 0, even though this event carries the name "motion"; the code is
    // not derived from the name.
    EXPECT_EQ(rule->events()[2]->eventTypeCode(), 0u);

    const QArdunEventRuleAction* a1 = rule->actions()[0];
    EXPECT_EQ(a1->actionTypeCode(), int(QArdunEventRuleAction::EventRecording));
    EXPECT_EQ(a1->parameters().value("_targetIds").toStringList(), QStringList({"CAM1"}));
    const QArdunEventRuleAction* a2 = rule->actions()[1];
    // Action names are matched with case. An unmatched name gets code 0 but is kept as actionType,
    // and Params that are plain text add no parameters.
    EXPECT_EQ(a2->actionTypeCode(), 0); // case differs
    EXPECT_EQ(a2->actionType(), "sendemail");
    EXPECT_FALSE(a2->parameters().contains("_targetIds"));
    EXPECT_TRUE(a2->parameters().isEmpty());

    // The order of the ids is not part of what is tested, hence the sort. CAM1 is named by both an
    // event and an action but is listed once.
    QStringList cams = rule->cameraGuids();
    cams.sort();
    EXPECT_EQ(cams, QStringList({"CAM1", "CAM3"}));
}

TEST(EventRule, ClientFormAndRoundTrip)
{
    struct Case {
        const char* record;
        const char* trigger;
        int simultaneous;
        bool validTime;
    };
    // An empty content string still counts as server content: the client fields beside it are
    // ignored and the time reads as 0. Without a content key the same fields give "all" and 3.
    // Times of zero or below are invalid, while ISO text and plain numbers are both accepted.
    const Case cases[] = {
        {R"({"name": "x"})", "any", 10, false},
        {R"({"content": {"rule": {"MaskedTime": "4"}}})", "any", 10, false},
        {R"({"content": "", "triggerCondition": "all", "simultaneousTime": 3})", "any", 0, false},
        {R"({"triggerCondition": "all", "simultaneousTime": 3, "lastTriggerTime": "0"})", "all", 3, false},
        {R"({"lastTriggerTime": "-5"})", "any", 10, false},
        {R"({"lastTriggerTime": "2026-12-19T08:00:00Z"})", "any", 10, true},
        {R"({"actUpdateTime": 1700000000000})", "any", 10, true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QArdunEventRule> rule(QArdunEventRule::fromJson(json(c.record), nullptr));
        EXPECT_EQ(rule->triggerCondition(), c.trigger) << c.record;
        EXPECT_EQ(rule->simultaneousTime(), c.simultaneous) << c.record;
        EXPECT_EQ(rule->lastTriggerTime().isValid(), c.validTime) << c.record;
    }
    // A rule built directly starts with 5, whereas one read from a record that lacks the value
    // gets 10.
    EXPECT_EQ(QArdunEventRule().simultaneousTime(), 5);

    std::unique_ptr<QArdunEventRule> rule(QArdunEventRule::fromJson(serverRecord(), nullptr));
    QVariantMap map = rule->toJson();
    // The written map leaves the index out, so a rule that is read back cannot recover it from
    // there.
    EXPECT_FALSE(map.contains("ruleIndex"));
    EXPECT_TRUE(map.contains("lastTriggerTime"));
    // The third event's profile has just an unreadable id and a name, and its map is written
    // without a parameters key.
    EXPECT_FALSE(map.value("events").toList()[2].toMap().contains("parameters"));
    // With the key gone, fromJson takes the client fields, as the fourth case above does.
    map.remove("content"); // the written content reads back as Base64 XML otherwise
    std::unique_ptr<QArdunEventRule> back(QArdunEventRule::fromJson(map, nullptr));
    EXPECT_EQ(back->ruleId(), "R1");
    EXPECT_EQ(back->triggerCondition(), "all");
    EXPECT_EQ(back->simultaneousTime(), 7);
    ASSERT_EQ(back->eventCount(), 3);
    EXPECT_EQ(back->events()[0]->eventTypeCode(), 0x20060001u);
    EXPECT_EQ(back->events()[0]->parameters(), rule->events()[0]->parameters());
    EXPECT_EQ(back->actions()[0]->actionTypeCode(), 1);
    EXPECT_EQ(back->lastTriggerTime(), rule->lastTriggerTime());
}

TEST(EventRule, KeysAndTexts)
{
    // An empty text means the code has no key. 0x20060099 gets none although it differs from the
    // known 0x20060001 in its low digits alone, so a shared prefix is not enough there.
    const std::pair<quint32, const char*> keys[] = {
        {0x20010005, "motionDetection"}, {0x200A0005, ""}, {0x20060099, ""}, {0x27010001, ""}, {7, "hddIssue"},
        {0x230100FF, "recordingFailure"}};
    for (const auto& [code, key] : keys)
        EXPECT_EQ(QArdunEventRule::eventTypeKey(code), key) << std::hex << code;
    // The tag is searched for in its bare form, so an opening tag with attributes is not found. If
    // the tag occurs twice, the first one wins.
    EXPECT_EQ(QArdunEventRule::extractXmlTag("<a x='1'>v</a>", "a"), "");
    EXPECT_EQ(QArdunEventRule::extractXmlTag("<a>v</a><a>w</a>", "a"), "v");

    std::unique_ptr<QArdunEventRule> rule(QArdunEventRule::fromJson(json(R"({
        "events": [{"eventType": "motion"}, {"eventType": "Motion", "eventTypeCode": 537264129},
                   {"eventType": "motion", "sourceId": "C", "parameters": {"_sourceIds": []}}],
        "actions": [{"actionType": "RecordControl", "actionTypeCode": 1},
                    {"actionType": "x", "parameters": {"sms_country_code": "+1", "sms_phone1": "555",
                                                       "sms_phone2": "", "sms_phone3": "777"}},
                    {"actionType": "y", "parameters": {"sms_country_code": "+1", "sms_phone1": "555",
                                                       "sms_phone3": "777"}},
                    {"actionType": "z", "parameters": {"smtp_receiver": "a@b", "users": "u"}}]})"),
                                                                    nullptr));
    // The summary groups by the type text without regard to case, so "motion", "Motion" and
    // "motion" make 3.
    EXPECT_EQ(rule->eventSummary(), "Motion Detection 3");
    EXPECT_EQ(rule->primaryEventType(), "motion");
    const QVariantList counts = rule->eventTypeCounts();
    // Here a known type code outranks the text: the second event has code 0x20060001 and counts as
    // crossLine, which leaves two for motion.
    ASSERT_EQ(counts.size(), 2);
    EXPECT_EQ(counts[0].toMap().value("typeKey").toString(), "motion");
    EXPECT_EQ(counts[0].toMap().value("count").toInt(), 2);
    EXPECT_EQ(counts[1].toMap().value("typeKey").toString(), "crossLine");
    const QVariantList details = rule->eventDetails();
    // The third event has sourceId "C" as well as an empty _sourceIds list. A list that is present
    // is used even when empty, with no fall back to sourceId.
    EXPECT_TRUE(details[2].toMap().value("sourceIds").toList().isEmpty()); // the stored list wins
    EXPECT_FALSE(details[0].toMap().contains("subEvent"));
    EXPECT_TRUE(details[0].toMap().contains("externalEventName"));
    const QVariantList actions = rule->actionDetails();
    EXPECT_EQ(actions[0].toMap().value("typeKey").toString(), "eventRecording");
    // Each number gets the country code in front. An empty sms_phone2 is skipped and reading goes
    // on to sms_phone3.
    EXPECT_EQ(actions[1].toMap().value("targetText").toString(), "+1555, +1777");
    // Here the sms_phone2 key is missing altogether, and that ends the reading, so "777" is never
    // reached.
    EXPECT_EQ(actions[2].toMap().value("targetText").toString(), "+1555");
    // The mail receiver takes precedence over the users list when both are present.
    EXPECT_EQ(actions[3].toMap().value("targetText").toString(), "a@b");
    QArdunEventRuleAction users;
    users.setParameters({{"users", "ann,,bob"}});
    // The list is split at commas and joined with ", ", and empty parts are kept, so "ann,,bob"
    // has three parts.
    EXPECT_EQ(QArdunEventRule::actionTargetText(&users), "ann, , bob");
    EXPECT_EQ(QArdunEventRule::actionTargetText(nullptr), "");
    EXPECT_TRUE(rule->actionSummary().contains("RecordControl 1"));
    EXPECT_EQ(QArdunEventRule().eventSummary(), "");
    std::unique_ptr<QArdunEventRule> empty(
        QArdunEventRule::fromJson(json(R"({"events": [{"eventType": ""}]})"), nullptr));
    // An event with an empty type still counts as one. Its label is empty, which leaves the
    // separating space in front of the number.
    EXPECT_EQ(empty->eventSummary(), " 1");
}

TEST(EventRuleModel, UnderModelTester)
{
    QArdunEventRuleModel model;
    // The tester checks the model's consistency on every change it signals and aborts on a
    // failure. It is declared after the model, so it is destroyed first.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy count(&model, &QArdunEventRuleModel::countChanged);
    // Clearing an empty model changes nothing and so must not signal a new count.
    model.clear();
    EXPECT_EQ(count.count(), 0);
    for (const char* id : {"R1", "R2", "R3"})
        model.appendRule(QArdunEventRule::fromJson({{"GUID", id}, {"rulename", QString("rule %1").arg(id)}}, nullptr));
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(1), QArdunEventRuleModel::NameRole).toString(), "rule R2");
    EXPECT_EQ(model.roleNames().value(QArdunEventRuleModel::RuleObjectRole), "ruleObject");
    EXPECT_EQ(model.data(model.index(0), QArdunEventRuleModel::RuleObjectRole).value<QArdunEventRule*>(),
              model.getRuleAt(0));
    EXPECT_EQ(model.getRuleAt(3), nullptr);
    EXPECT_EQ(model.getRuleAt(-1), nullptr);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy enabled(model.getRuleById("R2"), &QArdunEventRule::enabledChanged);
    // The second call sets the value it already has: the rule's own enabledChanged stays at 1, yet
    // the model signals dataChanged both times, and the call still returns true.
    EXPECT_TRUE(model.setRuleEnabled("R2", false));
    EXPECT_TRUE(model.setRuleEnabled("R2", false));
    EXPECT_EQ(enabled.count(), 1);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(model.setRuleEnabled("NONE", true));
    // Keys that may not be changed this way are skipped without failing the update: sourceApp
    // keeps its value and the result is still true.
    EXPECT_TRUE(model.updateRule("R3", {{"name", "renamed"}, {"maskedTime", 99}, {"sourceApp", "ignored"}}));
    EXPECT_EQ(model.getRuleById("R3")->name(), "renamed");
    EXPECT_EQ(model.getRuleById("R3")->maskedTime(), 99);
    EXPECT_EQ(model.getRuleById("R3")->sourceApp(), "ORV Surveillance");

    // Removed rules stay alive until the event loop runs, so a view reading
    // them during the removal sees live objects.
    QPointer<QArdunEventRule> r1 = model.getRuleById("R1");
    EXPECT_TRUE(model.removeRuleById("R1"));
    EXPECT_FALSE(model.removeRuleById("R1"));
    // R2 moves up from row 1 to row 0 once R1 is gone, so row numbers must not be kept across a
    // removal.
    EXPECT_EQ(model.findRowByRuleId("R2"), 0);
    EXPECT_TRUE(r1);
    QPointer<QArdunEventRule> r2 = model.getRuleById("R2");
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(r2);
    // Waiting runs the event loop, and that is when the removed rules are finally deleted.
    QTRY_VERIFY(r1.isNull() && r2.isNull());

    QSignalSpy path(&model, &QArdunEventRuleModel::snapshotActPathChanged);
    model.setSnapshotActPath("/share");
    model.setSnapshotActPath("/share");
    EXPECT_EQ(path.count(), 1);
}

int main(int argc, char** argv)
{
    // The deferred deletion of removed rules needs an application object to deliver its events.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
