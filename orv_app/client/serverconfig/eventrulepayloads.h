// The pieces an event rule travels in to a recording server: the server keeps
// a rule as a rule node linked to event profiles (what triggers it) and action
// profiles (what it does), each an XML document carried Base64 inside one
// JSON call of a `/cfg/multicalls` batch. Everything here is pure: plain
// values and variant maps in, text, lists and JSON out, no state.
//
// Every XML text is built as fixed bytes (no whitespace, fixed element order)
// and every value that goes into it passes `xmlEscape` (or `cdataEscape`
// inside a CDATA section), so text typed into a form cannot change a
// document's structure; numbers and GUIDs come out unchanged.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>

namespace serverconfig {

// The event raised by calling the server's event URL.
constexpr qint64 kExternalEventCode = 0x24010001;
// The built-in every-day time profile a rule without a schedule uses.
inline const QString kEveryDayTimeProfile = QStringLiteral("6943AE3F3607450F02D9A583F112AF44");

// "&", "<", ">", the double quote and the apostrophe as entities (the
// ampersand first, so the entities made later are not escaped again).
QString xmlEscape(QString text);

// Every "]]>" split into "]]]]><![CDATA[>", so the text fits in one CDATA
// section; nothing else changes.
QString cdataEscape(QString text);

// A string list joined with `separator`; another list's elements' texts
// joined; anything else the value's own text.
QString variantToText(const QVariant& value, const QString& separator);

// The server's action name of an action type code 1..10 ("RecordControl" ..
// "DigitalOutput"), "Unknown" for any other code.
QString actionTypeName(int code);

// The batch call that reads one rule: object "Rule", method "GET", uri
// "?GUID=<guid>" (percent-encoded), an empty body.
QJsonObject ruleGetCall(const QString& guid);

// The batch call that deletes a rule or a profile: "?GUID=<guid>" when
// `index` is below 0, else "?index=<index>&GUID=<guid>" (GUID
// percent-encoded).
QJsonObject ruleDeleteCall(const QString& guid, int index);

// The event-profile document of one event map of the rule input.
QString eventProfileXml(const QVariantMap& event);

// The targets of one action map: its parameters' "_targetIds"; for camera
// control and custom URL its "channelId" (else "targetId"); for the others
// its "targets", and for push notification, mail and SMS one empty target
// when none is given.
QStringList actionTargetIds(const QVariantMap& action, int code);

// The action-profile document: `name` and `typeText` ("1" grouped, "0"
// single), the target ids, then the `<Params>` element of the code.
QString actionProfileXml(const QString& name, const QString& typeText, const QStringList& targetIds, int code,
                         const QVariantMap& parameters);

// The `<Params>` element of an action of type `code` (empty content for
// recording, alarm output, snapshot, relay, digital output and unknown codes).
QString actionParamsXml(int code, const QVariantMap& parameters);

// The rule node's own document.
struct RuleDocument {
    bool declaration = true; // starts with the XML declaration
    bool active = true;
    QStringList eventProfiles;  // GUIDs, event order
    bool triggerByAllEvents = false;
    int simultaneousTime = 10;
    QString timeProfile;        // empty: the every-day profile
    QStringList actionProfiles; // GUIDs, call order
    int actionTime = 10;
    int maskedTime = 10;
};
QString ruleDocumentXml(const RuleDocument& doc);

// A fresh node GUID: 32 upper-case hex digits, no braces or hyphens.
QString newNodeGuid();

// The session query of a batch call's "uri" for the server `targetUrl`
// addresses: that URL's own session item ("sid=..." or
// "orvcenter_token=...", as the URL carries it, percent-encoded) after "?";
// "?sid=" with nothing when the URL holds neither.
QString sessionQueryOf(const QString& targetUrl);

// A batch, or why none was built.
struct RuleBatch {
    QJsonArray calls;
    QString error; // non-empty: nothing is to be sent
};

// Creation: the event-profile POSTs, the grouped action-profile POSTs
// (types 1, 2, 4 in that order), the single action-profile POSTs, then the
// rule's POST with `ruleGuid`. `newGuid` makes the profiles' GUIDs.
RuleBatch createRuleBatch(const QString& ruleGuid, const QVariantMap& ruleData, const QString& sessionQuery,
                          const std::function<QString()>& newGuid);

// What an update needs of the rule as the client's model holds it.
struct StoredProfile {
    QString guid;
    int index = -1;
};
struct StoredRule {
    int index = -1;
    QString name;
    QString description;
    bool enabled = true;
    QList<StoredProfile> events; // model order, GUIDs non-empty
    QList<StoredProfile> actions;
};

// Update: the rule switched off (RuleInfo PUT), every old profile deleted
// (by index and GUID, GUID alone when its index is below 0), the new
// profiles posted, then the rule node PUT with the caller's GUID.
RuleBatch updateRuleBatch(const QString& ruleGuid, const QVariantMap& ruleData, const StoredRule& stored,
                          const QString& sessionQuery, const std::function<QString()>& newGuid);

// A reply text for a log line: every "content" string value (a node's
// Base64 document, which may hold passwords) replaced by "***", then cut to
// its first `maxBytes` bytes, decoded as UTF-8.
QString redactedExcerpt(const QByteArray& body, int maxBytes = 500);

} // namespace serverconfig
