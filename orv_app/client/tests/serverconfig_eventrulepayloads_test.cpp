// The event-rule documents and batch calls, built from plain maps and read
// back with an XML reader: element order, escaping and the CDATA split,
// hostile form texts that come back as typed, the key fallbacks of every
// action type, the rule document, and the batches of creation and update.
#include "serverconfig/eventrulepayloads.h"

#include <QJsonDocument>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace serverconfig;

// QString lives in the global namespace, so this overload must too: gtest finds PrintTo by
// argument-dependent lookup. Moved into the anonymous namespace below, it would not be found, and
// a failed EXPECT_EQ would print a QString in some generic form instead of as readable text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// A document read back: its leaf elements in order as "path=text" (the path
// below the root, joined by "/"), and whether the reader found it
// well-formed.
struct ReadBack {
    // Stays false until readBack has gone through the whole text, so a default-made ReadBack never
    // counts as well-formed.
    bool ok = false;
    QString root;
    QStringList leaves;
    QString error;

    // Gives the text of the first leaf with exactly this path. The "=" in the prefix keeps
    // "SourceIds" from matching "SourceIds/id0=x", and cutting at the path length keeps any "="
    // inside the text itself.
    QString value(const QString& path) const
    {
        for (const QString& l : leaves)
            if (l.startsWith(path + QLatin1Char('=')))
                return l.mid(path.size() + 1);
        // A missing element must differ from an empty one: "SourceIds=" gives "", no such leaf
        // gives this marker. An expectation of "" therefore also proves that the element was
        // written.
        return QStringLiteral("<absent>");
    }
    bool has(const QString& path) const { return value(path) != QStringLiteral("<absent>"); }
    QStringList paths() const
    {
        QStringList out;
        for (const QString& l : leaves)
            out << l.section(QLatin1Char('='), 0, 0);
        return out;
    }
};

// Walks the tokens with a stack of the open elements below the root. An element counts as a leaf
// when no child was closed inside it, so an empty list like <SourceIds></SourceIds> is recorded as
// "SourceIds=", while a filled one shows up only through its id0, id1 and so on.
ReadBack readBack(const QString& xml)
{
    ReadBack r;
    QXmlStreamReader reader(xml);
    QStringList stack;
    QString text;
    bool leaf = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // The root is remembered but not pushed, so paths start below it. Its end tag then
            // finds an empty stack and records nothing.
            if (stack.isEmpty() && r.root.isEmpty())
                r.root = reader.name().toString();
            else
                stack << reader.name().toString();
            // Drops text that stood in the parent before this child, so only the element's own
            // text is kept.
            text.clear();
            leaf = true;
            break;
        case QXmlStreamReader::Characters:
            // Appended, not assigned: one element's text can arrive in several tokens. The value
            // a]]>b is written as two CDATA sections, and only joining them gives the typed text
            // back.
            text += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            if (!stack.isEmpty()) {
                if (leaf)
                    r.leaves << stack.join(QLatin1Char('/')) + QLatin1Char('=') + text;
                stack.removeLast();
            }
            // Once a child has closed, the element around it is no leaf; without this reset each
            // parent would be recorded as well.
            leaf = false;
            text.clear();
            break;
        default:
            break;
        }
    }
    // On malformed input the loop ends early and the leaves found so far remain. Check ok before
    // trusting them.
    r.ok = !reader.hasError();
    r.error = reader.errorString();
    return r;
}

// Takes the XML document out of a batch call. The strict option gives an empty result for any
// character outside Base64, where the default would skip it and hide a wrongly encoded content.
QString decoded(const QJsonObject& call)
{
    const QString b64 = call.value("body").toObject().value("ruleNode").toObject().value("content").toString();
    return QString::fromUtf8(QByteArray::fromBase64(b64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors));
}

// A missing key on the way yields an empty object rather than an error, so a call without a
// ruleNode shows up as empty values in the expectations.
QJsonObject nodeOf(const QJsonObject& call)
{
    return call.value("body").toObject().value("ruleNode").toObject();
}

// GUIDs made in a known order: G00000000000000000000000000000001, ...
std::function<QString()> counter()
{
    // The count is shared because std::function is copied by value: with a plain captured int,
    // each copy would count on its own and hand out the same GUIDs again.
    auto n = std::make_shared<int>(0);
    // Incremented before use, so the first text is 31 zeros and a 1. The padding gives the 32
    // characters that newNodeGuid also produces.
    return [n] { return QStringLiteral("%1").arg(++*n, 32, 10, QLatin1Char('0')); };
}

// Expected at the head of event profiles, action profiles and the rule document of a creation. The
// rule document of an update goes without it.
const QString kDecl = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

} // namespace

TEST(EventRulePayloads, EscapersAndValueTexts)
{
    EXPECT_EQ(xmlEscape("a<b&c\"d'e>f"), "a&lt;b&amp;c&quot;d&apos;e&gt;f");
    EXPECT_EQ(xmlEscape("&amp;"), "&amp;amp;") << "an existing entity is escaped once more";
    // Each "]]>" is cut between the brackets and the ">": "]]" ends the first section and ">"
    // opens the next. A reader that joins the sections gets the original text.
    EXPECT_EQ(cdataEscape("x]]>y]]>"), "x]]]]><![CDATA[>y]]]]><![CDATA[>");
    // Only the exact three characters end a CDATA section, so "]] >" with a space is left alone.
    EXPECT_EQ(cdataEscape("plain ]] > text"), "plain ]] > text");
    EXPECT_EQ(variantToText(QStringList{"a", "b"}, ","), "a,b");
    EXPECT_EQ(variantToText(QVariantList{1, "x", true}, ";"), "1;x;true");
    // The separator joins list items only; a comma already in a single text is neither split nor
    // replaced.
    EXPECT_EQ(variantToText(QString("a,b"), ";"), "a,b");
    EXPECT_EQ(variantToText(42, ","), "42");
    EXPECT_EQ(variantToText(QVariant(), ","), "");
    // Only 1 to 10 have names. The entries 0, 11 and -1 probe both edges of the range, and all
    // give "Unknown" rather than an empty name.
    for (const auto& [code, name] : std::vector<std::pair<int, QString>>{
             {0, "Unknown"}, {1, "RecordControl"}, {2, "AlarmOutput"}, {3, "PTZControl"}, {4, "SnapshotAction"},
             {5, "PushNotifyAction"}, {6, "SendEmail"}, {7, "SendSMS"}, {8, "CustomURL"}, {9, "RelayOutput"},
             {10, "DigitalOutput"}, {11, "Unknown"}, {-1, "Unknown"}})
        EXPECT_EQ(actionTypeName(code), name) << code;
}

TEST(EventRulePayloads, ReadAndDeleteCalls)
{
    // Comparing bytes is stable here because QJsonObject keeps its keys sorted. The body has to be
    // present as an empty object even though a read sends nothing in it.
    const QJsonObject get = ruleGetCall("ABC");
    EXPECT_EQ(QJsonDocument(get).toJson(QJsonDocument::Compact),
              R"({"body":{},"method":"GET","object":"Rule","uri":"?GUID=ABC"})");
    // A negative index means that none is known and leaves the item out. 0 is a real index and
    // must be sent, so the condition has to be "not below 0" instead of "above 0".
    EXPECT_EQ(ruleDeleteCall("ABC", -1).value("uri").toString(), "?GUID=ABC");
    EXPECT_EQ(ruleDeleteCall("ABC", 0).value("uri").toString(), "?index=0&GUID=ABC");
    EXPECT_EQ(ruleDeleteCall("ABC", 17).value("method").toString(), "DELETE");
    // A GUID from outside cannot add query items of its own.
    EXPECT_EQ(ruleGetCall("A&index=1 #").value("uri").toString(), "?GUID=A%26index%3D1%20%23");
    // The "&" between the two items stays, the one inside the GUID becomes %26. Encoding has to
    // happen per value, not on the finished query.
    EXPECT_EQ(ruleDeleteCall("A&B", 3).value("uri").toString(), "?index=3&GUID=A%26B");
}

// Each case gives an event map and the leaves its profile must have. As the full path list is
// compared, an element that a hostile text managed to open would show up as an extra path.
TEST(EventRulePayloads, EventProfileTable)
{
    struct Case {
        const char* what;
        QVariantMap event;
        QStringList paths;
        // Only the values that matter to the case; elements left out here are still checked for
        // presence and order through paths.
        QMap<QString, QString> values;
    };
    const QString cam = "00000000000000000000000000000001";
    // The order of preference: eventType before eventTypeCode, and a _sourceIds list under
    // parameters before channelId, which comes before sourceId. Without any source, SourceNum is 0
    // and an empty SourceIds is still written. The event 0x24010001 (604045313) differs: its
    // SourceIds element is missing altogether, even when sources are given, and the name and token
    // elements take its place.
    const std::vector<Case> cases = {
        {"motion on one channel",
         {{"eventType", 536936448}, {"channelId", cam}},
         {"EventID", "SourceNum", "SourceIds/id0"},
         {{"EventID", "536936448"}, {"SourceNum", "1"}, {"SourceIds/id0", cam}}},
        {"eventType wins over eventTypeCode, sourceId when no channelId",
         {{"eventType", 7}, {"eventTypeCode", 9}, {"sourceId", "S"}},
         {"EventID", "SourceNum", "SourceIds/id0"},
         {{"EventID", "7"}, {"SourceIds/id0", "S"}}},
        {"no sources at all: a number of 0 and an empty list",
         {{"eventTypeCode", 5}},
         {"EventID", "SourceNum", "SourceIds"},
         {{"SourceNum", "0"}, {"SourceIds", ""}}},
        {"multi-source list under parameters, as numbers",
         {{"eventType", 1}, {"channelId", "ignored"}, {"parameters", QVariantMap{{"_sourceIds", QVariantList{11, 12}}}}},
         {"EventID", "SourceNum", "SourceIds/id0", "SourceIds/id1"},
         {{"SourceNum", "2"}, {"SourceIds/id0", "11"}, {"SourceIds/id1", "12"}}},
        {"_sourceIds under params is not read; subEvent from params is",
         {{"eventType", 1}, {"params", QVariantMap{{"_sourceIds", QStringList{"x"}}, {"subEvent", 0}}}},
         {"EventID", "SourceNum", "SourceIds", "subEvent"},
         {{"SourceNum", "0"}, {"subEvent", "0"}}},
        {"the external event: no sources whatever is listed, name and token escaped",
         {{"eventType", 0x24010001},
          {"channelId", cam},
          {"parameters", QVariantMap{{"externalEventName", "gate</ExternalEventName><x>"},
                                     {"externalEventToken", "t&k"},
                                     {"_sourceIds", QStringList{cam}}}}},
         {"EventID", "SourceNum", "ExternalEventName", "ExternalEventToken"},
         {{"EventID", "604045313"},
          {"SourceNum", "0"},
          {"ExternalEventName", "gate</ExternalEventName><x>"},
          {"ExternalEventToken", "t&k"}}},
        {"an empty subEvent writes nothing",
         {{"eventType", 1}, {"parameters", QVariantMap{{"subEvent", ""}}}},
         {"EventID", "SourceNum", "SourceIds"},
         {}},
        {"a hostile source id stays one text",
         {{"eventType", 1}, {"channelId", "a\"b'<c>&]]>"}},
         {"EventID", "SourceNum", "SourceIds/id0"},
         {{"SourceIds/id0", "a\"b'<c>&]]>"}}},
    };
    for (const Case& c : cases) {
        const QString xml = eventProfileXml(c.event);
        // The root must follow the declaration directly, with EventID as its first child.
        EXPECT_TRUE(xml.startsWith(kDecl + "<event_profile><EventID>")) << c.what;
        // No line break and no blank between tags: the document is written as one compact line.
        EXPECT_FALSE(xml.contains(QLatin1Char('\n')) || xml.contains(QLatin1String("> <"))) << c.what;
        const ReadBack r = readBack(xml);
        // ASSERT rather than EXPECT, since the leaves of a broken document are incomplete and
        // would only add misleading failures. The text is printed to show where it broke.
        ASSERT_TRUE(r.ok) << c.what << ": " << r.error.toStdString() << "\n" << xml.toStdString();
        EXPECT_EQ(r.root, "event_profile");
        EXPECT_EQ(r.paths(), c.paths) << c.what << "\n" << xml.toStdString();
        for (auto it = c.values.cbegin(); it != c.values.cend(); ++it)
            EXPECT_EQ(r.value(it.key()), it.value()) << c.what << " " << it.key().toStdString();
    }
    // The exact bytes of the common case.
    EXPECT_EQ(eventProfileXml({{"eventType", 536936448}, {"channelId", "C"}}),
              kDecl + "<event_profile><EventID>536936448</EventID><SourceNum>1</SourceNum><SourceIds><id0>C</id0>"
                      "</SourceIds></event_profile>");
}

// The target list depends on the type code as well as on the map, so the same map can give
// different lists for different codes.
TEST(EventRulePayloads, ActionTargets)
{
    struct Case {
        const char* what;
        QVariantMap action;
        int code;
        QStringList ids;
    };
    // _targetIds under parameters, or under params, goes before targets. Camera control (3) reads
    // channelId before targetId and never falls back to targets. Types 5, 6 and 7 without targets
    // give a list of one empty text, not an empty list, so their profile has a TargetNum of 1 and
    // an empty id0; a recording without targets gives no entries.
    const std::vector<Case> cases = {
        {"_targetIds first", {{"parameters", QVariantMap{{"_targetIds", QVariantList{"A", 2}}}}, {"targets", QStringList{"T"}}}, 1, {"A", "2"}},
        {"params when no parameters", {{"params", QVariantMap{{"_targetIds", QStringList{"P"}}}}}, 4, {"P"}},
        {"targets", {{"targets", QStringList{"T1", "T2"}}}, 2, {"T1", "T2"}},
        {"camera control: channelId", {{"channelId", "C"}, {"targetId", "X"}, {"targets", QStringList{"T"}}}, 3, {"C"}},
        {"custom URL: targetId", {{"targetId", "X"}}, 8, {"X"}},
        {"camera control without an id: none", {{"targets", QStringList{"T"}}}, 3, {}},
        {"mail without targets: one empty", {}, 6, {""}},
        {"SMS without targets: one empty", {}, 7, {""}},
        {"push without targets: one empty", {}, 5, {""}},
        {"recording without targets: none", {}, 1, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(actionTargetIds(c.action, c.code), c.ids) << c.what;
}

// Checks the Params element alone, for each type that writes something into it and for two that
// leave it empty. Keys an action type does not know, such as x, must not leak into the output.
TEST(EventRulePayloads, ActionParamsPerType)
{
    struct Case {
        const char* what;
        int code;
        QVariantMap p;
        QStringList paths; // below Params
        // As in the event table, only the telling values; defaults that are not listed are checked
        // for presence alone.
        QMap<QString, QString> values;
    };
    // Fallbacks that are easy to break: headers_num sets how many key/val pairs are written, so
    // with 2 and no key1 an empty key1 still appears. SMS turns its ssl flag into 1 or 0, even
    // from the text "false", while mail passes a true on as "true". For camera control, url
    // together with arg gives command 12 with that argument, but httpUrl alone gives a single url
    // element.
    const std::vector<Case> cases = {
        {"recording: empty", 1, {{"x", 1}}, {"Params"}, {{"Params", ""}}},
        {"unknown code: empty", 42, {{"x", 1}}, {"Params"}, {{"Params", ""}}},
        {"custom URL with two headers, one missing",
         8,
         {{"headers_num", 2}, {"key0", "X-A"}, {"val0", "1&2"}, {"val1", "v"}, {"body", "{\"a\":\"]]>\"}"}},
         {"Params/headers_num", "Params/key0", "Params/val0", "Params/key1", "Params/val1", "Params/body_type",
          "Params/body", "Params/content_type"},
         {{"Params/headers_num", "2"},
          {"Params/val0", "1&2"},
          {"Params/key1", ""},
          {"Params/body_type", "none"},
          {"Params/body", "{\"a\":\"]]>\"}"}}},
        {"SMS defaults and a boolean ssl",
         7,
         {{"sms_ssl", true}, {"sms_pwd", "p<w>d"}, {"sms_msg", "</sms_msg><x>"}},
         {"Params/use_nas_setting", "Params/vol", "Params/sms_provider", "Params/sms_ssl", "Params/sms_ssl_port",
          "Params/sms_user", "Params/sms_pwd", "Params/sms_other", "Params/sms_country_code", "Params/sms_phone1",
          "Params/sms_phone2", "Params/sms_msg"},
         {{"Params/use_nas_setting", "0"},
          {"Params/sms_ssl", "1"},
          {"Params/sms_ssl_port", "443"},
          {"Params/sms_pwd", "p<w>d"},
          {"Params/sms_msg", "</sms_msg><x>"}}},
        {"SMS: a hostile use_nas_setting stays a text",
         7,
         {{"use_nas_setting", "0</use_nas_setting><vol>9"}, {"sms_ssl", "false"}},
         {"Params/use_nas_setting", "Params/vol", "Params/sms_provider", "Params/sms_ssl", "Params/sms_ssl_port",
          "Params/sms_user", "Params/sms_pwd", "Params/sms_other", "Params/sms_country_code", "Params/sms_phone1",
          "Params/sms_phone2", "Params/sms_msg"},
         {{"Params/use_nas_setting", "0</use_nas_setting><vol>9"}, {"Params/vol", ""}, {"Params/sms_ssl", "0"}}},
        {"mail with the second keys, hostile user name, attachments",
         6,
         {{"email", "from@x"},
          {"receivers", QStringList{"a@x", "b@x"}},
          {"content", "body ]]> end"},
          {"subject", "S"},
          {"server", "smtp.x"},
          {"port", 587},
          {"sslEnabled", true},
          {"user", "</smtp_user_name><x>"},
          {"pass", "&amp;"},
          {"smtp_token", "t'k\""},
          {"smtp_att_num", 2},
          {"smtp_att_ch0", "C0"}},
         {"Params/use_nas_setting", "Params/default_server", "Params/smtp_sender", "Params/smtp_receiver",
          "Params/smtp_content", "Params/smtp_subject", "Params/smtp_server_address", "Params/smtp_server_port",
          "Params/smtp_ssl_enabled", "Params/smtp_ssl_type", "Params/smtp_auth_enabled", "Params/smtp_user_name",
          "Params/smtp_token", "Params/smtp_password", "Params/smtp_att_num", "Params/smtp_attached_sanpshot",
          "Params/smtp_att_ch0", "Params/smtp_att_ch1"},
         {{"Params/default_server", "other"},
          {"Params/smtp_sender", "from@x"},
          {"Params/smtp_receiver", "a@x,b@x"},
          {"Params/smtp_content", "body ]]> end"},
          {"Params/smtp_server_port", "587"},
          {"Params/smtp_ssl_enabled", "true"},
          {"Params/smtp_ssl_type", "0"},
          {"Params/smtp_auth_enabled", "1"},
          {"Params/smtp_user_name", "</smtp_user_name><x>"},
          {"Params/smtp_token", "t'k\""},
          {"Params/smtp_password", "&amp;"},
          {"Params/smtp_attached_sanpshot", "1"},
          {"Params/smtp_att_ch0", "C0"},
          {"Params/smtp_att_ch1", ""}}},
        {"push: users joined, message from msg",
         5,
         {{"users", QStringList{"u1", "u2"}}, {"msg", "hi ]]>"}},
         {"Params/users", "Params/message"},
         {{"Params/users", "u1,u2"}, {"Params/message", "hi ]]>"}}},
        {"camera control: url and arg write command and argument",
         3,
         {{"url", "http://x"}, {"arg", "3"}},
         {"Params/command", "Params/arg"},
         {{"Params/command", "12"}, {"Params/arg", "3"}}},
        {"camera control: preset_id as the argument",
         3,
         {{"command", "5"}, {"preset_id", "7"}},
         {"Params/command", "Params/arg"},
         {{"Params/command", "5"}, {"Params/arg", "7"}}},
        {"camera control: an address alone",
         3,
         {{"httpUrl", "http://cam/?a=1&b=]]>"}},
         {"Params/url"},
         {{"Params/url", "http://cam/?a=1&b=]]>"}}},
    };
    for (const Case& c : cases) {
        // The function returns a fragment, so a root is wrapped around it. Without the wrapper
        // Params would itself be the root, its name would vanish from the paths and an empty
        // Params would leave no leaf to check.
        const QString xml = QStringLiteral("<p>") + actionParamsXml(c.code, c.p) + QStringLiteral("</p>");
        const ReadBack r = readBack(xml);
        ASSERT_TRUE(r.ok) << c.what << ": " << r.error.toStdString() << "\n" << xml.toStdString();
        EXPECT_EQ(r.paths(), c.paths) << c.what << "\n" << xml.toStdString();
        for (auto it = c.values.cbegin(); it != c.values.cend(); ++it)
            EXPECT_EQ(r.value(it.key()), it.value()) << c.what << " " << it.key().toStdString();
    }
    // Numbers come out byte for byte as before the escaping.
    EXPECT_TRUE(actionParamsXml(6, {{"smtp_server_port", 25}, {"smtp_ssl_type", 2}})
                    .contains("<smtp_server_port>25</smtp_server_port><smtp_ssl_enabled>0</smtp_ssl_enabled>"
                              "<smtp_ssl_type>2</smtp_ssl_type><smtp_auth_enabled>1</smtp_auth_enabled>"));
    // The subject a]]>b is written as a]], the end of the section, a new section and >b. The
    // read-back tests above see only the joined text; this one fixes the written form.
    EXPECT_TRUE(actionParamsXml(6, {{"body", "x"}, {"smtp_subject", "a]]>b"}})
                    .contains("<smtp_subject><![CDATA[a]]]]><![CDATA[>b]]></smtp_subject>"));
}

// Three input keys can set the one output element, and the first one present wins:
// smtp_attached_sanpshot, then smtp_attached_snapshot, then smtp_attach_snapshot. With none of
// them the switch is on.
TEST(EventRulePayloads, MailSnapshotSwitchKeys)
{
    struct Case {
        QVariantMap p;
        QString attached;
    };
    // A "0" and a numeric 0 both count as given, so the lookup must ask whether a key exists and
    // not whether its value is true; otherwise a switch turned off would fall through to the
    // default of 1.
    const std::vector<Case> cases = {
        {{}, "1"},
        {{{"smtp_attach_snapshot", "0"}}, "0"},
        {{{"smtp_attach_snapshot", 0}}, "0"},
        {{{"smtp_attached_snapshot", "0"}, {"smtp_attach_snapshot", "1"}}, "0"},
        {{{"smtp_attached_sanpshot", "1"}, {"smtp_attached_snapshot", "0"}, {"smtp_attach_snapshot", "0"}}, "1"},
    };
    for (const Case& c : cases) {
        const ReadBack r = readBack("<p>" + actionParamsXml(6, c.p) + "</p>");
        // The element is always written with the spelling "sanpshot", whichever key supplied the
        // value. The cases have no names, so the input map is printed on failure.
        EXPECT_EQ(r.value("Params/smtp_attached_sanpshot"), c.attached) << QJsonDocument(QJsonObject::fromVariantMap(c.p)).toJson().toStdString();
    }
}

TEST(EventRulePayloads, ActionProfileDocument)
{
    // The type text "1" and the code 1 are separate arguments: the first is written into the type
    // element, the second picks the form of Params.
    const QString xml = actionProfileXml("RecordControl", "1", {"A", "B"}, 1, {});
    EXPECT_EQ(xml, kDecl + "<action_profile><ActionName>RecordControl</ActionName><type>1</type><DelayStart>0"
                           "</DelayStart><DelayStop>0</DelayStop><TargetNum>2</TargetNum><TargetIds><id0>A</id0>"
                           "<id1>B</id1></TargetIds><Params></Params></action_profile>");
    // One empty target, as actionTargetIds gives it for mail, is counted: TargetNum is 1 and id0
    // exists without text.
    const ReadBack r = readBack(actionProfileXml("SendEmail", "0", {""}, 6, {{"smtp_receiver", "x@y"}}));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value("TargetNum"), "1");
    EXPECT_EQ(r.value("TargetIds/id0"), "");
    EXPECT_EQ(r.value("Params/smtp_receiver"), "x@y");
}

TEST(EventRulePayloads, RuleDocument)
{
    // Fields not set here show the defaults in the expected text: active 1, the schedule GUID, and
    // 10 for both ActionTime and MaskedTime.
    RuleDocument d;
    d.eventProfiles = {"E0", "E1"};
    d.actionProfiles = {"A0"};
    d.triggerByAllEvents = true;
    d.simultaneousTime = 30;
    EXPECT_EQ(ruleDocumentXml(d),
              kDecl + "<rule><active>1</active><EventProfileNum>2</EventProfileNum><EventProfiles><evtpf0>E0</evtpf0>"
                      "<evtpf1>E1</evtpf1></EventProfiles><TriggerByAllEvents>1</TriggerByAllEvents>"
                      "<SimultaneousTime>30</SimultaneousTime><TimeProfile>6943AE3F3607450F02D9A583F112AF44"
                      "</TimeProfile><ActionProfileNum>1</ActionProfileNum><ActionProfiles><actpf0>A0</actpf0>"
                      "</ActionProfiles><ActionTime>10</ActionTime><MaskedTime>10</MaskedTime></rule>");
    RuleDocument e;
    // Leaves out the XML declaration, the form in which updateRuleBatch sends its rule document.
    e.declaration = false;
    e.active = false;
    e.timeProfile = "G</TimeProfile><ActionProfileNum>9";
    const QString xml = ruleDocumentXml(e);
    EXPECT_TRUE(xml.startsWith("<rule><active>0</active><EventProfileNum>0</EventProfileNum><EventProfiles>"
                               "</EventProfiles>"));
    const ReadBack r = readBack(xml);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value("TimeProfile"), e.timeProfile) << "a schedule GUID from outside stays one text";
    // ActionProfileNum is written after TimeProfile and value() returns the first match. Had the
    // schedule text been let through unescaped, this would read 9 instead of 0.
    EXPECT_EQ(r.value("ActionProfileNum"), "0");
}

// Only the session item, sid or orvcenter_token, is taken over from the URL; other items such as
// a=1 or x=1 and the trailing "&" are dropped.
TEST(EventRulePayloads, SessionQueryOfTheTargetUrl)
{
    EXPECT_EQ(sessionQueryOf("http://h/orvpro/cfg/multicalls?sid=abc123&"), "?sid=abc123");
    EXPECT_EQ(sessionQueryOf("https://h:8443/orvpro/cfg/multicalls?orvcenter_token=ZOLT_JWS%20t%26k&x=1"),
              "?orvcenter_token=ZOLT_JWS%20t%26k");
    // The %2B must stay encoded: as a bare "+" it could be read as a blank and the session would
    // no longer match.
    EXPECT_EQ(sessionQueryOf("http://h/p?a=1&sid=s%2Bx&"), "?sid=s%2Bx");
    EXPECT_EQ(sessionQueryOf("http://h/p?sid=a b&"), "?sid=a%20b") << "an unencoded value stays one item";
    // Without a session item the result is an empty sid and not an empty string, so callers always
    // get a query that starts with "?".
    EXPECT_EQ(sessionQueryOf("http://h/p"), "?sid=");
}

TEST(EventRulePayloads, CreationBatchOfOneEventAndOneAction)
{
    const QString cam = "00000000000000000000000000000001";
    const QVariantMap rule{{"name", "Door"},
                           {"events", QVariantList{QVariantMap{{"eventType", 536936448}, {"channelId", cam}, {"name", "Motion"}}}},
                           {"actions", QVariantList{QVariantMap{{"actionTypeCode", 1}, {"targets", QStringList{cam}}, {"name", "Rec"}}}}};
    // The rule's own GUID is given by the caller; the counter supplies those of the profile nodes.
    const RuleBatch b = createRuleBatch("R", rule, "?sid=S", counter());
    ASSERT_TRUE(b.error.isEmpty());
    // One event, one action and the rule itself. The calls are indexed below, hence the ASSERT.
    ASSERT_EQ(b.calls.size(), 3);
    for (const QJsonValue& v : b.calls) {
        EXPECT_EQ(v.toObject().value("object").toString(), "Rule");
        EXPECT_EQ(v.toObject().value("method").toString(), "POST");
        EXPECT_EQ(v.toObject().value("uri").toString(), "?sid=S");
    }
    // The profiles come first and the rule last, as the rule refers to them by GUID. The node
    // types are 3 for an event, 4 for an action and 0 for the rule.
    const QJsonObject e = nodeOf(b.calls[0].toObject()), a = nodeOf(b.calls[1].toObject()),
                      r = nodeOf(b.calls[2].toObject());
    EXPECT_EQ(e.value("type").toInt(), 3);
    EXPECT_EQ(e.value("EventID").toInteger(), 536936448);
    EXPECT_EQ(e.value("name").toString(), "Motion");
    EXPECT_EQ(e.value("isGroup"), QJsonValue(false));
    EXPECT_EQ(e.value("active"), QJsonValue(true));
    EXPECT_EQ(e.value("description").toString(), "");
    EXPECT_EQ(a.value("type").toInt(), 4);
    // EventID belongs to event nodes alone, and only in a creation; the update test expects it to
    // be missing there too.
    EXPECT_FALSE(a.contains("EventID"));
    EXPECT_EQ(a.value("name").toString(), "Rec");
    const ReadBack ax = readBack(decoded(b.calls[1].toObject()));
    EXPECT_EQ(ax.value("ActionName"), "RecordControl");
    EXPECT_EQ(ax.value("type"), "1");
    EXPECT_EQ(ax.value("TargetIds/id0"), cam);
    EXPECT_EQ(r.value("type").toInt(), 0);
    EXPECT_EQ(r.value("GUID").toString(), "R");
    EXPECT_EQ(r.value("name").toString(), "Door");
    const QString doc = decoded(b.calls[2].toObject());
    EXPECT_TRUE(doc.startsWith(kDecl + "<rule><active>1</active>"));
    const ReadBack rx = readBack(doc);
    // The GUID in the rule document must be that of the node posted earlier in the same batch; if
    // the two were made separately, the rule would point at nothing.
    EXPECT_EQ(rx.value("EventProfiles/evtpf0"), e.value("GUID").toString());
    EXPECT_EQ(rx.value("ActionProfiles/actpf0"), a.value("GUID").toString());
    EXPECT_EQ(rx.value("TriggerByAllEvents"), "0");
    // Without settings in the rule map, creation writes 10 here, 0 for TriggerByAllEvents and the
    // every-day schedule.
    EXPECT_EQ(rx.value("SimultaneousTime"), "10");
    EXPECT_EQ(rx.value("TimeProfile"), kEveryDayTimeProfile);
    EXPECT_EQ(rx.value("MaskedTime"), "10");
    // The content is standard Base64 with padding on one line.
    const QString b64 = r.value("content").toString();
    EXPECT_EQ(b64, QString::fromLatin1(doc.toUtf8().toBase64()));
    EXPECT_FALSE(b64.contains('\n'));
}

TEST(EventRulePayloads, CreationGroupsAndSingles)
{
    struct Case {
        const char* what;
        QVariantMap rule;
        QString error;
        // name, ActionName, type text, targets of each action-profile call
        QList<QStringList> actions;
        QMap<QString, QString> ruleValues;
    };
    // Has sourceName but no name, so each case also tests that creation names the event node after
    // its source.
    const QVariantMap ev{{"eventTypeCode", 1}, {"sourceName", "Cam 1"}};
    // Actions with codes 1, 2 and 4 are merged per code, ordered by code, and precede the singles.
    // Recordings on C1 and C2 become one profile with the targets C1,C2; the name "later" of the
    // second is not used. A group gets type 1, a single 0. Singles are numbered among themselves:
    // the mail is second in the list but named actionProfile_0. The trigger text must be exactly
    // "all"; "All" gives 0. An empty scheduleGuid counts as none.
    const std::vector<Case> cases = {
        {"empty events refused", {{"actions", QVariantList{QVariantMap{{"actionTypeCode", 1}}}}}, "No events provided", {}, {}},
        {"two recordings on different cameras and one mail",
         {{"events", QVariantList{ev}},
          {"actions", QVariantList{QVariantMap{{"actionTypeCode", 1}, {"targets", QStringList{"C1"}}},
                                   QVariantMap{{"actionTypeCode", 6}, {"params", QVariantMap{{"smtp_receiver", "r@x"}}}},
                                   QVariantMap{{"actionTypeCode", 1}, {"targets", QStringList{"C2"}}, {"name", "later"}}}}},
         {},
         {{"RecordControl", "RecordControl", "1", "C1,C2"}, {"actionProfile_0", "SendEmail", "0", ""}},
         {{"ActionProfileNum", "2"}}},
        {"snapshot, recording, alarm output come out as groups 1, 2, 4",
         {{"events", QVariantList{ev}},
          {"actions", QVariantList{QVariantMap{{"actionTypeCode", 4}, {"targetName", "Snap"}, {"targets", QStringList{"S"}}},
                                   QVariantMap{{"actionTypeCode", 1}, {"targets", QStringList{"R"}}},
                                   QVariantMap{{"actionTypeCode", 2}, {"targets", QStringList{"O"}}}}}},
         {},
         {{"RecordControl", "RecordControl", "1", "R"}, {"AlarmOutput", "AlarmOutput", "1", "O"},
          {"Snap", "SnapshotAction", "1", "S"}},
         {{"ActionProfileNum", "3"}}},
        {"no actions: an empty list, two calls",
         {{"events", QVariantList{ev}}, {"triggerCondition", "All"}, {"scheduleGuid", ""}},
         {},
         {},
         {{"ActionProfileNum", "0"}, {"ActionProfiles", ""}, {"TriggerByAllEvents", "0"},
          {"TimeProfile", kEveryDayTimeProfile}}},
        {"a text actionType is type 0: a profile of its own named Unknown",
         {{"events", QVariantList{ev}}, {"triggerCondition", "all"}, {"scheduleGuid", "ABCD"},
          {"actions", QVariantList{QVariantMap{{"actionType", "email"}, {"actionParams", QVariantMap{{"a", 1}}}}}}},
         {},
         {{"actionProfile_0", "Unknown", "0", ""}},
         {{"TriggerByAllEvents", "1"}, {"TimeProfile", "ABCD"}}},
    };
    for (const Case& c : cases) {
        const RuleBatch b = createRuleBatch("R", c.rule, "?sid=S", counter());
        EXPECT_EQ(b.error, c.error) << c.what;
        if (!c.error.isEmpty()) {
            // A refused rule must yield no calls at all, so that no half-built batch can be sent.
            EXPECT_TRUE(b.calls.isEmpty()) << c.what;
            continue;
        }
        // Action calls start right after the event calls, so this count is the offset to the first
        // of them.
        const int events = c.rule.value("events").toList().size();
        ASSERT_EQ(b.calls.size(), events + c.actions.size() + 1) << c.what;
        EXPECT_EQ(nodeOf(b.calls[0].toObject()).value("name").toString(), "Cam 1") << "sourceName fallback";
        for (int i = 0; i < c.actions.size(); ++i) {
            const QJsonObject call = b.calls[events + i].toObject();
            const ReadBack x = readBack(decoded(call));
            ASSERT_TRUE(x.ok) << c.what;
            QStringList targets;
            // The id elements are read by TargetNum, so a count higher than the list would put
            // "<absent>" into the text. A mail's single empty target joins to "".
            for (int t = 0; t < x.value("TargetNum").toInt(); ++t)
                targets << x.value(QStringLiteral("TargetIds/id%1").arg(t));
            // The outer parentheses are needed: the preprocessor does not treat braces as grouping
            // and would split the macro's arguments at the commas of the list.
            EXPECT_EQ((QStringList{nodeOf(call).value("name").toString(), x.value("ActionName"), x.value("type"),
                                   targets.join(',')}),
                      c.actions[i])
                << c.what << " action " << i;
        }
        const ReadBack rx = readBack(decoded(b.calls.last().toObject()));
        for (auto it = c.ruleValues.cbegin(); it != c.ruleValues.cend(); ++it)
            EXPECT_EQ(rx.value(it.key()), it.value()) << c.what << " " << it.key().toStdString();
    }
}

// An update replaces the profiles instead of editing them: it deletes every stored one, posts new
// ones under new GUIDs and then rewrites the rule under its old GUID.
TEST(EventRulePayloads, UpdateBatch)
{
    StoredRule stored;
    stored.index = 12;
    stored.name = "Old";
    stored.description = "kept";
    stored.enabled = true;
    // The second number is the index used in the delete call. The -1 of OE2 must lead to a call
    // with the GUID alone.
    stored.events = {{"OE1", 4}, {"OE2", -1}};
    stored.actions = {{"OA1", 7}};
    // No name or description is given, so both must come from the stored rule. The actions mix a
    // single, a group member and one without an actionTypeCode, to check the order and the
    // numbering.
    const QVariantMap data{
        {"enabled", false},
        {"events", QVariantList{QVariantMap{{"eventType", 1}, {"sourceName", "ignored"}, {"channelId", "C"}}}},
        {"actions", QVariantList{QVariantMap{{"actionTypeCode", 6}, {"parameters", QVariantMap{{"smtp_receiver", "x"}}}},
                                 QVariantMap{{"actionTypeCode", 1}, {"params", QVariantMap{}}, {"targets", QStringList{"C"}}},
                                 QVariantMap{{"actionType", 1}, {"name", "t0"}}}}};
    const RuleBatch b = updateRuleBatch("RG", data, stored, "?sid=S", counter());
    ASSERT_TRUE(b.error.isEmpty());
    QStringList shape;
    for (const QJsonValue& v : b.calls)
        shape << v.toObject().value("object").toString() + " " + v.toObject().value("method").toString() + " " +
                     v.toObject().value("uri").toString();
    // Nine calls in a fixed order: the state change, three deletes, one event and three action
    // profiles, and last the rule, whose document needs the new GUIDs. The later checks index into
    // this order.
    EXPECT_EQ(shape, (QStringList{"RuleInfo PUT ?sid=S", "Rule DELETE ?index=4&GUID=OE1", "Rule DELETE ?GUID=OE2",
                                  "Rule DELETE ?index=7&GUID=OA1", "Rule POST ?sid=S", "Rule POST ?sid=S",
                                  "Rule POST ?sid=S", "Rule POST ?sid=S", "Rule PUT ?sid=S"}));
    // The value 0 comes from enabled being false, the index 12 from the stored rule.
    EXPECT_EQ(QJsonDocument(b.calls[0].toObject().value("body").toObject()).toJson(QJsonDocument::Compact),
              R"({"GUID":"RG","index":12,"item":6,"value":0})");
    const QJsonObject event = nodeOf(b.calls[4].toObject());
    EXPECT_FALSE(event.contains("EventID")) << "an update's event node has no EventID";
    // Unlike a creation, an update does not fall back to sourceName; a nameless event is called
    // after its place in the list.
    EXPECT_EQ(event.value("name").toString(), "eventProfile_0");
    // The group (recording, index 1 in the list) first, then the singles by
    // their place in the whole list; a text-less actionType is not read.
    const QJsonObject group = nodeOf(b.calls[5].toObject());
    // Creation would name this group RecordControl; an update uses the action's place in the whole
    // list, here 1, although the group is posted first.
    EXPECT_EQ(group.value("name").toString(), "actionProfile_1");
    EXPECT_EQ(readBack(decoded(b.calls[5].toObject())).value("ActionName"), "RecordControl");
    EXPECT_EQ(nodeOf(b.calls[6].toObject()).value("name").toString(), "actionProfile_0");
    EXPECT_EQ(readBack(decoded(b.calls[6].toObject())).value("Params/smtp_receiver"), "x");
    EXPECT_EQ(nodeOf(b.calls[7].toObject()).value("name").toString(), "t0");
    EXPECT_EQ(readBack(decoded(b.calls[7].toObject())).value("ActionName"), "Unknown");
    const QJsonObject rule = nodeOf(b.calls[8].toObject());
    EXPECT_EQ(rule.value("GUID").toString(), "RG");
    EXPECT_EQ(rule.value("active"), QJsonValue(false)) << "the node carries the requested state";
    EXPECT_EQ(rule.value("name").toString(), "Old");
    EXPECT_EQ(rule.value("description").toString(), "kept");
    const QString doc = decoded(b.calls[8].toObject());
    // The document says active 1 even though the update turns the rule off; the requested state is
    // carried by the RuleInfo call and by the node's active field. The document also starts
    // without the XML declaration.
    EXPECT_TRUE(doc.startsWith("<rule><active>1</active>")) << doc.toStdString();
    const ReadBack rx = readBack(doc);
    EXPECT_EQ(rx.value("EventProfileNum"), "1");
    EXPECT_EQ(rx.value("ActionProfileNum"), "3");
    // The list follows the order of the posts, so the group comes first and not the mail that
    // leads the input.
    EXPECT_EQ(rx.value("ActionProfiles/actpf0"), group.value("GUID").toString());

    // Empty events are fine for an update.
    const RuleBatch none = updateRuleBatch("RG", {}, StoredRule{}, "?sid=S", counter());
    // With nothing stored and nothing new, the state change and the rule itself remain. Creation
    // would refuse the same empty list of events.
    EXPECT_EQ(none.calls.size(), 2);
    EXPECT_EQ(readBack(decoded(none.calls[1].toObject())).value("EventProfiles"), "");
}

TEST(EventRulePayloads, NodeGuidsAndRedactedExcerpts)
{
    const QString g = newNodeGuid();
    EXPECT_EQ(g.size(), 32);
    // The nodes use the bare form: 32 upper-case hex digits without the dashes and braces that
    // QUuid writes by default.
    EXPECT_EQ(g, g.toUpper());
    EXPECT_FALSE(g.contains('-') || g.contains('{'));
    EXPECT_NE(g, newNodeGuid());

    const QByteArray secret = QByteArray("<sms_pwd>hunter2</sms_pwd>").toBase64();
    // The second content has blanks around its colon and an escaped quote in its text. The
    // redaction must allow the blanks and must not take \" for the end, or the b after it would
    // remain visible.
    const QByteArray body = R"({"err_code":0,"returns":[{"response":{"ruleNode":{"content":")" + secret +
                            R"(","name":"n"}}}],"x":{"content" : "a\"b"}})";
    const QString out = redactedExcerpt(body);
    EXPECT_FALSE(out.contains(QString::fromLatin1(secret)));
    // Only the content value is replaced; the neighbouring name stays readable and the spacing
    // around the colon is kept.
    EXPECT_TRUE(out.contains(R"("content":"***","name":"n")")) << out.toStdString();
    EXPECT_TRUE(out.contains(R"("content" : "***")")) << out.toStdString();
    // Cut after the redaction: a long content before the cut still goes.
    const QByteArray longBody = R"({"content":")" + QByteArray(2000, 'Q') + R"("})";
    EXPECT_EQ(redactedExcerpt(longBody), R"({"content":"***"})");
    // A body cut inside its content string hides the rest of it.
    EXPECT_EQ(redactedExcerpt(R"({"content":"QUJD)"), R"({"content":"***")");
    // The limit is 500 characters exactly, with no mark added to show that the text was cut.
    EXPECT_EQ(redactedExcerpt(QByteArray(600, 'a')).size(), 500);
}
