/*
 * Turns rule records that arrive as variant maps into rule, event and action objects, gives them
 * back as client maps, labels and counts, and holds the rules as rows of a list model. Parsing
 * accepts a nested shape with a profile or rule map under "content" and a flat shape with the
 * client's own key names. fromJson parents the events and actions to their rule, and appendRule
 * parents the rule to the model, so deleting a rule takes its children with it. Type keys are
 * derived from numeric codes first and from the type text second. Edits by rule id end in
 * refreshRow, which tells the views.
 */
#include "serverobjects/qarduneventrule.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QTimeZone>

namespace {

// The value of the first key present (even when empty or null), else invalid.
QVariant first(const QVariantMap& m, const char* a, const char* b = nullptr)
{
    // Presence decides, not content: a record with an empty "GUID" and a filled "eventId" yields
    // the empty one.
    if (m.contains(QLatin1String(a)))
        return m.value(QLatin1String(a));
    if (b && m.contains(QLatin1String(b)))
        return m.value(QLatin1String(b));
    return {};
}

QString text(const QVariant& v)
{
    return v.toString();
}

// Text that is not a whole base 10 number, the empty string included, counts as 0, so callers can
// treat "absent" and "unreadable" alike with a single n > 0 test.
int decimal(const QString& t)
{
    bool ok = false;
    const int v = t.toInt(&ok, 10);
    return ok ? v : 0;
}

// Pairs the action name found in a profile with the key given to the client. The row's position
// carries meaning too, see the table.
struct ActionRow {
    const char* serverName;
    const char* clientKey;
};
// The row number plus one is the action type code: "SnapshotAction" sits at index 3, gets code 4,
// and actionKeyOf turns 4 back into "takeSnapshot". Reordering rows changes the meaning of codes
// already handed out by toJson, so new rows belong at the end, together with a new upper bound in
// actionKeyOf.
constexpr ActionRow kActions[] = {
    {"RecordControl", "eventRecording"},
    {"AlarmOutput", "alarmOutput"},
    {"PTZControl", "cameraControl"},
    {"SnapshotAction", "takeSnapshot"},
    {"PushNotifyAction", "notification"},
    {"SendEmail", "email"},
    {"SendSMS", "sms"},
    {"CustomURL", "url"},
    {"RelayOutput", "relayOutput"},
    {"DigitalOutput", "digitalOutput"},
};

// The non-empty ids "id0" .. "id<n-1>" of an id object.
QStringList collectIds(const QVariantMap& ids, int n)
{
    // Gaps are skipped rather than kept as blanks, so the list can be shorter than n: with n = 3
    // and an empty "id1" the result is id0 and id2.
    QStringList out;
    for (int k = 0; k < n; ++k) {
        const QString id = ids.value(QStringLiteral("id%1").arg(k)).toString();
        if (!id.isEmpty())
            out << id;
    }
    return out;
}

} // namespace

// ---- events and actions ----

QArdunEventRuleEvent* QArdunEventRuleEvent::fromJson(const QVariantMap& r, QObject* parent)
{
    // The parent owns the new event; the caller gets a plain pointer and must not delete it while
    // the parent still lives.
    auto* e = new QArdunEventRuleEvent(parent);
    const QVariant index = first(r, "index", "profileIndex");
    // -1 marks a record without an index, since 0 may be a real one.
    e->m_profileIndex = index.isValid() ? index.toInt() : -1;
    e->m_eventId = text(first(r, "GUID", "eventId"));
    const QVariantMap profile =
        r.value(QStringLiteral("content")).toMap().value(QStringLiteral("event_profile")).toMap();
    // A non-empty event_profile selects the nested shape. Anything else, including a missing or
    // empty "content", is read as the flat shape that toJson writes.
    if (!profile.isEmpty()) {
        e->m_sourceName = r.value(QStringLiteral("name")).toString();
        bool ok = false;
        // Base 0 lets the prefix choose the base, so "0x20060001" is read as hex and "7" as
        // decimal. A leading zero would mean octal. If the text does not parse, the code keeps its
        // initial value and the type text has to identify the event.
        const uint code = profile.value(QStringLiteral("EventID")).toString().trimmed().toUInt(&ok, 0);
        if (ok)
            e->m_eventTypeCode = code;
        const QVariantMap ids = profile.value(QStringLiteral("SourceIds")).toMap();
        e->m_sourceId = ids.value(QStringLiteral("id0")).toString();
        // Going through toString lets the count arrive either as a number or as text.
        const QVariant numValue = profile.value(QStringLiteral("SourceNum"), QStringLiteral("0"));
        const int n = decimal(numValue.toString());
        // The list is stored whenever a positive count was declared, even if no id was found.
        // _sourceNum keeps the declared count, which can be larger than the length of _sourceIds.
        if (n > 0) {
            e->m_parameters.insert(QStringLiteral("_sourceIds"), collectIds(ids, n));
            e->m_parameters.insert(QStringLiteral("_sourceNum"), n);
        }
        const QString sub = profile.value(QStringLiteral("subEvent")).toString();
        bool subOk = false;
        const int subValue = sub.toInt(&subOk, 10);
        // Stored only when it parses, so a real sub event of 0 stays distinct from none at all;
        // eventDetails tests for the key, not for the value.
        if (!sub.isEmpty() && subOk)
            e->m_parameters.insert(QStringLiteral("subEvent"), subValue);
        const QString name = profile.value(QStringLiteral("EventName")).toString();
        if (!name.isEmpty())
            e->m_eventType = name;
        const QString external = profile.value(QStringLiteral("ExternalEventName")).toString();
        // The token is stored only alongside a name, so finding the name in the parameters means
        // the token key is there as well, though it may be empty.
        if (!external.isEmpty()) {
            e->m_parameters.insert(QStringLiteral("externalEventName"), external);
            e->m_parameters.insert(QStringLiteral("externalEventToken"),
                                   profile.value(QStringLiteral("ExternalEventToken")).toString());
        }
    } else {
        e->m_eventType = r.value(QStringLiteral("eventType")).toString();
        e->m_eventTypeCode = r.value(QStringLiteral("eventTypeCode")).toUInt();
        e->m_sourceName = r.value(QStringLiteral("sourceName")).toString();
        e->m_sourceId = r.value(QStringLiteral("sourceId")).toString();
        e->m_parameters = r.value(QStringLiteral("parameters")).toMap();
    }
    return e;
}

QVariantMap QArdunEventRuleEvent::toJson() const
{
    QVariantMap m{{QStringLiteral("eventId"), m_eventId},
                  {QStringLiteral("eventType"), m_eventType},
                  {QStringLiteral("eventTypeCode"), m_eventTypeCode},
                  {QStringLiteral("sourceName"), m_sourceName},
                  {QStringLiteral("sourceId"), m_sourceId}};
    // Left out when empty; fromJson reads a missing key back as an empty map, so nothing is lost.
    if (!m_parameters.isEmpty())
        m.insert(QStringLiteral("parameters"), m_parameters);
    return m;
}

QArdunEventRuleAction* QArdunEventRuleAction::fromJson(const QVariantMap& r, QObject* parent)
{
    auto* a = new QArdunEventRuleAction(parent);
    const QVariant index = first(r, "index", "profileIndex");
    a->m_profileIndex = index.isValid() ? index.toInt() : -1;
    a->m_actionId = text(first(r, "GUID", "actionId"));
    const QVariantMap profile =
        r.value(QStringLiteral("content")).toMap().value(QStringLiteral("action_profile")).toMap();
    if (!profile.isEmpty()) {
        a->m_targetName = r.value(QStringLiteral("name")).toString();
        a->m_actionType = profile.value(QStringLiteral("ActionName")).toString();
        a->m_actionTypeCode = 0;
        // Finds the 1-based code by exact, case-sensitive name. A name not in the table keeps code
        // 0, which makes actionKeyOf fall back to the name itself.
        for (int i = 0; i < int(std::size(kActions)); ++i) {
            if (a->m_actionType == QLatin1String(kActions[i].serverName)) {
                a->m_actionTypeCode = i + 1;
                break;
            }
        }
        const QVariantMap ids = profile.value(QStringLiteral("TargetIds")).toMap();
        a->m_targetId = ids.value(QStringLiteral("id0")).toString();
        const QVariant params = profile.value(QStringLiteral("Params"));
        // This assignment replaces the whole map, so it has to come before the _targetIds and
        // _targetNum inserts below. Params of another type than a map are ignored.
        if (params.typeId() == QMetaType::QVariantMap)
            a->m_parameters = params.toMap();
        const int n = decimal(profile.value(QStringLiteral("TargetNum"), QStringLiteral("0")).toString());
        if (n > 0) {
            const QStringList found = collectIds(ids, n);
            // Unlike for events, the two keys are added only when at least one id was found, so
            // actionDetails falls back to the single target id otherwise.
            if (!found.isEmpty()) {
                a->m_parameters.insert(QStringLiteral("_targetIds"), found);
                a->m_parameters.insert(QStringLiteral("_targetNum"), n);
            }
        }
    } else {
        a->m_actionType = r.value(QStringLiteral("actionType")).toString();
        a->m_actionTypeCode = r.value(QStringLiteral("actionTypeCode")).toInt();
        a->m_targetName = r.value(QStringLiteral("targetName")).toString();
        a->m_targetId = r.value(QStringLiteral("targetId")).toString();
        a->m_parameters = r.value(QStringLiteral("parameters")).toMap();
    }
    return a;
}

QVariantMap QArdunEventRuleAction::toJson() const
{
    QVariantMap m{{QStringLiteral("actionId"), m_actionId},
                  {QStringLiteral("actionType"), m_actionType},
                  {QStringLiteral("actionTypeCode"), m_actionTypeCode},
                  {QStringLiteral("targetName"), m_targetName},
                  {QStringLiteral("targetId"), m_targetId}};
    if (!m_parameters.isEmpty())
        m.insert(QStringLiteral("parameters"), m_parameters);
    return m;
}

// ---- rules ----

QString QArdunEventRule::extractXmlTag(const QString& t, const QString& tag)
{
    // A plain text search for the first exact "<tag>", so an opening tag with attributes is not
    // matched and entities are not decoded. For "<MaskedTime>5</MaskedTime>" the opening tag is 12
    // characters long, the closing one is found at 13, and the one character between them, "5", is
    // returned. A missing tag, a missing end and an empty element all give an empty string.
    const QString open = QLatin1Char('<') + tag + QLatin1Char('>');
    const qsizetype at = t.indexOf(open);
    if (at < 0)
        return {};
    const qsizetype start = at + open.size();
    const qsizetype end = t.indexOf(QStringLiteral("</") + tag + QLatin1Char('>'), start);
    return end < 0 ? QString() : t.mid(start, end - start);
}

QArdunEventRule* QArdunEventRule::fromJson(const QVariantMap& r, QObject* parent)
{
    auto* rule = new QArdunEventRule(parent);
    rule->m_ruleIndex = r.contains(QStringLiteral("index")) ? r.value(QStringLiteral("index")).toInt() : -1;
    rule->m_ruleId = text(first(r, "GUID", "ruleId"));
    rule->m_name = text(first(r, "rulename", "name"));
    rule->m_description = r.value(QStringLiteral("description")).toString();
    const QVariant enabled = first(r, "active", "enabled");
    // A rule that says nothing about its state counts as enabled. QVariant's toBool reads the
    // texts "0", "false" and "" as false and other text as true.
    rule->m_enabled = enabled.isValid() ? enabled.toBool() : true;
    rule->m_scheduleGuid = text(first(r, "schedule_guid", "scheduleGuid"));
    rule->m_scheduleName = text(first(r, "schedule", "scheduleName"));

    const QVariant contentValue = r.value(QStringLiteral("content"));
    QVariantMap contentMap;
    // A string is decoded as Base64 text holding XML, and a map is taken as it is. Both end up as
    // a map with a "rule" entry, so the code below needs just one way of reading it.
    if (contentValue.typeId() == QMetaType::QString) {
        const QString xml =
            QString::fromUtf8(QByteArray::fromBase64(contentValue.toString().toLatin1(), QByteArray::Base64Encoding));
        QVariantMap tags;
        // All seven keys are inserted, with an empty string for a tag that was not found. After
        // string content ruleMap is therefore never empty, and the flat keys such as
        // "triggerCondition" are read only for other content.
        for (const char* tag : {"TriggerByAllEvents", "SimultaneousTime", "MaskedTime", "ActionTime", "TimeProfile",
                                "EventProfileNum", "ActionProfileNum"})
            tags.insert(QLatin1String(tag), extractXmlTag(xml, QLatin1String(tag)));
        contentMap.insert(QStringLiteral("rule"), tags);
    } else {
        contentMap = contentValue.toMap();
    }
    const QVariantMap ruleMap = contentMap.value(QStringLiteral("rule")).toMap();
    // The record's own schedule id wins; the one inside the rule content only fills a gap. With an
    // empty ruleMap this yields an empty string again.
    if (rule->m_scheduleGuid.isEmpty())
        rule->m_scheduleGuid = ruleMap.value(QStringLiteral("TimeProfile")).toString();
    if (!ruleMap.isEmpty()) {
        // Only the text "1" means that all events are required; the number 1 converts to the same
        // text. Any other value gives "any".
        rule->m_triggerCondition =
            ruleMap.value(QStringLiteral("TriggerByAllEvents"), QStringLiteral("0")).toString() == QLatin1String("1")
                ? QStringLiteral("all")
                : QStringLiteral("any");
        // The fallback of 10 covers an absent key only. A key that is present but not a decimal
        // number goes through decimal and becomes 0.
        rule->m_simultaneousTime =
            decimal(ruleMap.value(QStringLiteral("SimultaneousTime"), QStringLiteral("10")).toString());
        rule->m_maskedTime = decimal(ruleMap.value(QStringLiteral("MaskedTime"), QStringLiteral("10")).toString());
        rule->m_actionTime = decimal(ruleMap.value(QStringLiteral("ActionTime"), QStringLiteral("10")).toString());
    } else {
        rule->m_triggerCondition = r.value(QStringLiteral("triggerCondition"), QStringLiteral("any")).toString();
        rule->m_simultaneousTime = r.value(QStringLiteral("simultaneousTime"), 10).toInt();
        rule->m_maskedTime = r.value(QStringLiteral("maskedTime"), 10).toInt();
        rule->m_actionTime = r.value(QStringLiteral("actionTime"), 10).toInt();
    }
    // Keeps the parsed content as compact JSON text. For string content that means just the
    // extracted tags under "rule", not the XML itself. If no map came out, the value's own text is
    // kept.
    rule->m_content =
        !contentMap.isEmpty()
            ? QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(contentMap)).toJson(QJsonDocument::Compact))
            : contentValue.toString();
    rule->m_sourceApp = r.value(QStringLiteral("sourceApp"), QStringLiteral("ORV Surveillance")).toString();

    const QVariant when = first(r, "actUpdateTime", "lastTriggerTime");
    const QString whenText = when.toString();
    if (!whenText.isEmpty()) {
        bool ok = false;
        const qlonglong ms = whenText.toLongLong(&ok, 10);
        // A positive whole number is taken as milliseconds since the epoch in UTC, so "1000" is
        // one second past midnight on 1 January 1970. Other text is tried as an ISO date; if that
        // fails too, the time is invalid and toJson leaves it out.
        if (ok && ms > 0)
            rule->m_lastTriggerTime = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        else
            rule->m_lastTriggerTime = QDateTime::fromString(whenText, Qt::ISODate);
    } else {
        bool ok = false;
        const qlonglong ms = when.toLongLong(&ok);
        if (ok && ms >= 1)
            rule->m_lastTriggerTime = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    }

    // The rule is passed as parent, so the lists hold pointers that live exactly as long as the
    // rule does. Order follows the input, which primaryEventType relies on. An entry that is not a
    // map still produces an event, built from an empty record.
    for (const QVariant& e : first(r, "event", "events").toList())
        rule->m_events.append(QArdunEventRuleEvent::fromJson(e.toMap(), rule));
    for (const QVariant& a : first(r, "action", "actions").toList())
        rule->m_actions.append(QArdunEventRuleAction::fromJson(a.toMap(), rule));
    return rule;
}

QVariantMap QArdunEventRule::toJson() const
{
    QVariantMap m{{QStringLiteral("ruleId"), m_ruleId},
                  {QStringLiteral("name"), m_name},
                  {QStringLiteral("description"), m_description},
                  {QStringLiteral("enabled"), m_enabled},
                  {QStringLiteral("triggerCondition"), m_triggerCondition},
                  {QStringLiteral("simultaneousTime"), m_simultaneousTime},
                  {QStringLiteral("maskedTime"), m_maskedTime},
                  {QStringLiteral("actionTime"), m_actionTime},
                  {QStringLiteral("scheduleGuid"), m_scheduleGuid},
                  {QStringLiteral("scheduleName"), m_scheduleName},
                  {QStringLiteral("sourceApp"), m_sourceApp},
                  {QStringLiteral("content"), m_content}};
    // ISODate has no fraction of a second, so milliseconds taken from an epoch value are dropped
    // here.
    if (m_lastTriggerTime.isValid())
        m.insert(QStringLiteral("lastTriggerTime"), m_lastTriggerTime.toString(Qt::ISODate));
    QVariantList events;
    for (const auto* e : m_events)
        events << e->toJson();
    QVariantList actions;
    for (const auto* a : m_actions)
        actions << a->toJson();
    // Both lists are written even when empty, so a reader can count on the keys being there.
    m.insert(QStringLiteral("events"), events);
    m.insert(QStringLiteral("actions"), actions);
    return m;
}

// Maps a numeric event code to the client's key, and gives an empty string for a code with no
// match so that eventKeyOf can use the type text instead.
QString QArdunEventRule::eventTypeKey(quint32 code)
{
    static const QHash<quint32, QString> table = {
        {0x20010000, "motionDetection"},
        {0x20020000, "alarmInput"},
        {0x20060002, "audioDetection"},
        {0x20060001, "crossLine"},
        {0x20060005, "autoTracking"},
        {0x20060006, "intrusion"},
        {0x20060003, "tampering"},
        {0x20060004, "pir"},
        {0x200C0001, "vlpAll"},
        {0x200C0002, "vlpAllow"},
        {0x200C0003, "vlpDeny"},
        {0x2006000A, "abandonedObject"},
        {0x2006000C, "missingObject"},
        {0x2006000E, "humanDetection"},
        {0x20060010, "vehicleDetection"},
        {0x20060012, "departure"},
        {0x20060014, "wrongWay"},
        {0x20060016, "loitering"},
        {0x20060018, "shock"},
        {0x2006001A, "twoWheeledDetection"},
        {0x20050003, "cameraFailure"},
        {0x20050004, "cameraReconnection"},
        {0x200A0001, "preTemperatureAbove"},
        {0x200A0002, "alarmTemperatureAbove"},
        {0x200A0003, "preTemperatureBelow"},
        {0x200A0004, "alarmTemperatureBelow"},
        {0x200A0009, "fire"},
        {0x23010000, "recordingFailure"},
        {0x23020000, "recordingWarning"},
        {0x23040000, "storageFull"},
        {0x23030000, "storageResume"},
        {0x28010001, "diskWarning"},
        {0x28020001, "diskError"},
        {0x28030001, "diskHours"},
        {0x24010001, "eventUrl"},
        {7, "hddIssue"},
        {8, "clientTrigger"},
        {0x27010002, "zHumanDetection"},
        {0x27010003, "zHumanCrossLine"},
        {0x27010004, "zHumanAreaDensity"},
        {0x27010005, "zHumanAreaStay"},
        {0x30010001, "ai"},
    };
    // Tries the exact code, then the code without its low byte, then without its low two bytes, so
    // a specific entry beats a family entry. 0x20010203 misses, 0x20010200 misses, and 0x20010000
    // gives "motionDetection". 0x20060001 matches at once as "crossLine", while 0x200600FF ends at
    // 0x20060000, which has no entry, and gives an empty string.
    for (quint32 c : {code, code & 0xFFFFFF00u, code & 0xFFFF0000u}) {
        const QString key = table.value(c);
        if (!key.isEmpty())
            return key;
    }
    return {};
}

QString QArdunEventRule::eventTypeDisplayName(const QString& type)
{
    // Keys have to be lower case, because the lookup lowers the type first; an entry with a
    // capital letter would never be found.
    static const QHash<QString, QString> table = {
        {"motion", "Motion Detection"},
        {"video_loss", "Video Loss"},
        {"camera_disconnected", "Camera Disconnected"},
        {"audio_detection", "Audio Detection"},
        {"di_triggered", "DI Triggered"},
        {"pir_motion", "PIR"},
        {"analytics", "Analytics"},
        {"tampering", "Tampering"},
        {"orv_event", "ORV Event"},
        {"motiondetection", "Motion Detection"},
        {"alarminput", "Alarm Input"},
        {"audiodetection", "Audio Detection"},
        {"crossline", "Cross Line"},
        {"autotracking", "Auto Tracking"},
        {"intrusion", "Intrusion"},
        {"pir", "PIR"},
        {"vlpall", "VLP - All"},
        {"vlpallow", "VLP - Allow List"},
        {"vlpdeny", "VLP - Deny List"},
        {"abandonedobject", "Abandoned Object"},
        {"missingobject", "Missing Object"},
        {"humandetection", "Human Detection"},
        {"vehicledetection", "Vehicle Detection"},
        {"departure", "Departure"},
        {"wrongway", "Wrong Way"},
        {"loitering", "Loitering"},
        {"shock", "Shock"},
        {"twowheeled", "Two Wheeled Detection"},
        {"twowheeleddescription", "Two Wheeled Detection"},
        {"camerafailure", "Camera Failure"},
        {"camerareconnection", "Camera Reconnection"},
        {"temperaturehigh", "Temperature - High"},
        {"temperaturelow", "Temperature - Low"},
        {"temperaturediff", "Temperature - Difference"},
        {"temperatureaverage", "Temperature - Average"},
        {"fire", "Fire"},
        {"recordingfailure", "Recording Failure"},
        {"recordingwarning", "Recording Warning"},
        {"storagefull", "Storage Full"},
        {"storageresume", "Storage Resume"},
        {"diskwarning", "Disk Warning"},
        {"diskerror", "Disk Error"},
        {"diskhours", "Disk Hours"},
        {"digitalinput", "Digital Input"},
        {"eventurl", "Event URL"},
    };
    // "crossLine" is looked up as "crossline" and shown as "Cross Line". An unknown type comes
    // back unchanged, in its original case, so the user still sees something.
    return table.value(type.toLower(), type);
}

QString QArdunEventRule::actionTypeDisplayName(const QString& type)
{
    static const QHash<QString, QString> table = {
        {"event_recording", "Event Recording"},
        {"push_notification", "Push Notification"},
        {"email", "Email"},
        {"sms", "SMS"},
        {"do_output", "DO Output"},
        {"audio_alert", "Audio Alert"},
        {"ptz_preset", "PTZ Preset"},
        {"http_notification", "HTTP Notification"},
        {"ftp_upload", "FTP Upload"},
        {"eventrecording", "Event Recording"},
        {"alarmoutput", "Alarm Output"},
        {"cameracontrol", "Camera Control"},
        {"notification", "Push Notification"},
        {"digitaloutput", "Digital Output"},
        {"relayoutput", "Relay Output"},
        {"url", "Action URL"},
    };
    // Same rule as for events: the key is lowered for the lookup, and a type without an entry is
    // returned as it was given.
    return table.value(type.toLower(), type);
}

QString QArdunEventRule::eventKeyOf(const QArdunEventRuleEvent* e)
{
    // The code takes precedence over the text, so two events with the same code share a key even
    // if their type texts differ.
    const QString key = eventTypeKey(e->eventTypeCode());
    return key.isEmpty() ? e->eventType() : key;
}

QString QArdunEventRule::actionKeyOf(const QArdunEventRuleAction* a)
{
    const int code = a->actionTypeCode();
    // The bounds match the ten rows of kActions and guard the array access, since a flat record
    // can bring in any number as its code. Code 3 reads row 2 and gives "cameraControl"; 0,
    // negative and larger codes fall back to the type text.
    if (code >= 1 && code <= 10)
        return QLatin1String(kActions[code - 1].clientKey);
    return a->actionType();
}

// The first event in input order stands for the rule; a rule without events gives an empty string.
QString QArdunEventRule::primaryEventType() const
{
    return m_events.isEmpty() ? QString() : m_events.first()->eventType();
}

namespace {
// Counts by label, so types that share one are merged: "motion" and "motionDetection" together
// become "Motion Detection 2". The parts come out in hash order, which is unspecified, so nothing
// may depend on which comes first.
template <typename List, typename Name> QString summary(const List& list, Name name)
{
    QHash<QString, int> counts;
    for (const auto* item : list)
        ++counts[name(item)];
    QStringList parts;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        parts << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    return parts.join(QStringLiteral(", "));
}

// Counts by key but, unlike summary, keeps the order of first appearance through a separate list.
// The keys pir, crossLine, pir give pir with 2, then crossLine with 1.
template <typename List, typename Key> QVariantList typeCounts(const List& list, Key key)
{
    QStringList order;
    QHash<QString, int> counts;
    for (const auto* item : list) {
        const QString k = key(item);
        if (!counts.contains(k))
            order << k;
        ++counts[k];
    }
    QVariantList out;
    for (const QString& k : order)
        out << QVariantMap{{QStringLiteral("typeKey"), k}, {QStringLiteral("count"), counts.value(k)}};
    return out;
}
} // namespace

QString QArdunEventRule::eventSummary() const
{
    // Groups by the label of the type text, whereas eventTypeCounts groups by the key from
    // eventKeyOf, so the two can split the same events differently.
    return summary(m_events, [](const QArdunEventRuleEvent* e) { return eventTypeDisplayName(e->eventType()); });
}

QString QArdunEventRule::actionSummary() const
{
    return summary(m_actions, [](const QArdunEventRuleAction* a) { return actionTypeDisplayName(a->actionType()); });
}

QVariantList QArdunEventRule::eventTypeCounts() const
{
    // eventKeyOf has to be a static member: typeCounts calls it like a plain function with the
    // event as its argument.
    return typeCounts(m_events, &QArdunEventRule::eventKeyOf);
}

QVariantList QArdunEventRule::actionTypeCounts() const
{
    return typeCounts(m_actions, &QArdunEventRule::actionKeyOf);
}

QVariantList QArdunEventRule::eventDetails() const
{
    QVariantList out;
    for (const auto* e : m_events) {
        const QVariantMap p = e->parameters();
        QVariantMap d{{QStringLiteral("name"), e->sourceName()}, {QStringLiteral("typeKey"), eventKeyOf(e)}};
        // The stored list wins when it exists, even if empty. Without it the single source id
        // becomes a list of one, or an empty list, so the client finds "sourceIds" in each entry.
        if (p.contains(QStringLiteral("_sourceIds")))
            d.insert(QStringLiteral("sourceIds"), p.value(QStringLiteral("_sourceIds")).toList());
        else
            d.insert(QStringLiteral("sourceIds"),
                     e->sourceId().isEmpty() ? QVariantList() : QVariantList{e->sourceId()});
        if (p.contains(QStringLiteral("subEvent")))
            d.insert(QStringLiteral("subEvent"), p.value(QStringLiteral("subEvent")).toInt());
        // Set in each entry, as an empty string when there is no external event, while "subEvent"
        // appears only if the event has one.
        d.insert(QStringLiteral("externalEventName"), p.value(QStringLiteral("externalEventName")).toString());
        out << d;
    }
    return out;
}

QVariantList QArdunEventRule::actionDetails() const
{
    QVariantList out;
    for (const auto* a : m_actions) {
        const QVariantMap p = a->parameters();
        QVariantMap d{{QStringLiteral("name"), a->targetName()},
                      {QStringLiteral("typeKey"), actionKeyOf(a)},
                      {QStringLiteral("targetText"), actionTargetText(a)}};
        if (p.contains(QStringLiteral("_targetIds")))
            d.insert(QStringLiteral("targetIds"), p.value(QStringLiteral("_targetIds")).toList());
        else
            d.insert(QStringLiteral("targetIds"),
                     a->targetId().isEmpty() ? QVariantList() : QVariantList{a->targetId()});
        out << d;
    }
    return out;
}

// Builds the readable recipient of an action from its parameters. The first non-empty source wins:
// the mail receiver, then the user list, then the phone numbers. A null action or one with none of
// these gives an empty string.
QString QArdunEventRule::actionTargetText(const QArdunEventRuleAction* action)
{
    if (!action)
        return {};
    const QVariantMap p = action->parameters();
    const QString receiver = p.value(QStringLiteral("smtp_receiver")).toString();
    if (!receiver.isEmpty())
        return receiver;
    const QString users = p.value(QStringLiteral("users")).toString();
    // Only adds a space after each comma for display, turning "a,b" into "a, b".
    if (!users.isEmpty())
        return users.split(QLatin1Char(',')).join(QStringLiteral(", "));
    const QString country = p.value(QStringLiteral("sms_country_code")).toString();
    QStringList phones;
    // Numbering starts at 1 and the first absent key ends the loop, so the keys must be
    // contiguous. A key that is present but empty is skipped without ending it: with country "+1"
    // and phones "555", "" and "777" the result is "+1555, +1777".
    for (int k = 1;; ++k) {
        const QString key = QStringLiteral("sms_phone%1").arg(k);
        if (!p.contains(key))
            break;
        const QString phone = p.value(key).toString();
        if (!phone.isEmpty())
            phones << country + phone;
    }
    return phones.join(QStringLiteral(", "));
}

QStringList QArdunEventRule::cameraGuids() const
{
    // A set, because an event's source id normally appears again in its _sourceIds and several
    // events can share a source.
    QSet<QString> ids;
    for (const auto* e : m_events) {
        if (!e->sourceId().isEmpty())
            ids.insert(e->sourceId());
        if (e->parameters().contains(QStringLiteral("_sourceIds"))) {
            for (const QString& id : e->parameters().value(QStringLiteral("_sourceIds")).toStringList()) {
                if (!id.isEmpty())
                    ids.insert(id);
            }
        }
    }
    // Target ids are taken whatever the action's type is.
    for (const auto* a : m_actions) {
        if (!a->targetId().isEmpty())
            ids.insert(a->targetId());
    }
    // The order comes from the hash set and can differ between runs; sort the result where a
    // stable order matters.
    return QStringList(ids.begin(), ids.end());
}

// ---- model ----

int QArdunEventRuleModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is one of the rows, and rows have no children.
    return parent.isValid() ? 0 : int(m_rules.size());
}

QVariant QArdunEventRuleModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rules.size())
        return {};
    // The list may hold null entries as far as the readers are concerned, so each lookup checks
    // before using the pointer.
    const QArdunEventRule* r = m_rules.at(index.row());
    if (!r)
        return {};
    switch (role) {
    case RuleIdRole: return r->ruleId();
    case NameRole: return r->name();
    case DescriptionRole: return r->description();
    case EnabledRole: return r->enabled();
    case TriggerConditionRole: return r->triggerCondition();
    case SimultaneousTimeRole: return r->simultaneousTime();
    case MaskedTimeRole: return r->maskedTime();
    case ActionTimeRole: return r->actionTime();
    case ScheduleGuidRole: return r->scheduleGuid();
    case ScheduleNameRole: return r->scheduleName();
    case SourceAppRole: return r->sourceApp();
    case LastTriggerTimeRole: return r->lastTriggerTime();
    case ContentRole: return r->content();
    case EventCountRole: return r->eventCount();
    case ActionCountRole: return r->actionCount();
    case PrimaryEventTypeRole: return r->primaryEventType();
    case EventSummaryRole: return r->eventSummary();
    case ActionSummaryRole: return r->actionSummary();
    // QVariant needs the non-const pointer type, hence the cast. The receiver only borrows the
    // object: the model stays its parent and deletes it on clear or removeRuleById.
    case RuleObjectRole: return QVariant::fromValue(const_cast<QArdunEventRule*>(r));
    default: return {};
    }
}

QHash<int, QByteArray> QArdunEventRuleModel::roleNames() const
{
    // These are the names that QML delegates bind to. A new role needs an entry here and a case in
    // data, otherwise it is either unreachable or always empty.
    static const QHash<int, QByteArray> names = {
        {RuleIdRole, "ruleId"},
        {NameRole, "name"},
        {DescriptionRole, "description"},
        {EnabledRole, "enabled"},
        {TriggerConditionRole, "triggerCondition"},
        {SimultaneousTimeRole, "simultaneousTime"},
        {MaskedTimeRole, "maskedTime"},
        {ActionTimeRole, "actionTime"},
        {ScheduleGuidRole, "scheduleGuid"},
        {ScheduleNameRole, "scheduleName"},
        {SourceAppRole, "sourceApp"},
        {LastTriggerTimeRole, "lastTriggerTime"},
        {ContentRole, "content"},
        {EventCountRole, "eventCount"},
        {ActionCountRole, "actionCount"},
        {PrimaryEventTypeRole, "primaryEventType"},
        {EventSummaryRole, "eventSummary"},
        {ActionSummaryRole, "actionSummary"},
        {RuleObjectRole, "ruleObject"},
    };
    return names;
}

void QArdunEventRuleModel::clear()
{
    // With no rows the last index below would be -1, which is not a valid range for
    // beginRemoveRows, and countChanged would announce a change that did not happen.
    if (m_rules.isEmpty())
        return;
    beginRemoveRows({}, 0, int(m_rules.size()) - 1);
    // Out of the list first, then the removal is ended, then the rules go:
    // views still reading the rows during the removal see live objects.
    const QList<QArdunEventRule*> gone = std::exchange(m_rules, {});
    endRemoveRows();
    for (QArdunEventRule* r : gone) {
        // deleteLater postpones the deletion until control is back in the event loop, so code
        // reacting to endRemoveRows or countChanged can still hold these pointers.
        if (r)
            r->deleteLater();
    }
    emit countChanged();
}

void QArdunEventRuleModel::appendRule(QArdunEventRule* rule)
{
    if (!rule)
        return;
    // The model takes ownership here, replacing whatever parent fromJson was given. The caller
    // must not delete the rule afterwards.
    rule->setParent(this);
    // First and last are the same because one row is added, at the index equal to the old size.
    // The append has to sit between the begin and end calls so that views see a consistent row
    // count.
    beginInsertRows({}, int(m_rules.size()), int(m_rules.size()));
    m_rules.append(rule);
    endInsertRows();
    emit countChanged();
}

// Gives null for a row out of range; the model keeps ownership of what it returns.
QArdunEventRule* QArdunEventRuleModel::getRuleAt(int row) const
{
    return row >= 0 && row < m_rules.size() ? m_rules.at(row) : nullptr;
}

// A linear scan that returns the first match or -1. appendRule does not check for duplicate ids,
// so with two equal ids the later rule cannot be reached by id until the earlier one is removed.
int QArdunEventRuleModel::findRowByRuleId(const QString& ruleId) const
{
    for (int i = 0; i < m_rules.size(); ++i) {
        if (m_rules.at(i) && m_rules.at(i)->ruleId() == ruleId)
            return i;
    }
    return -1;
}

QArdunEventRule* QArdunEventRuleModel::getRuleById(const QString& ruleId) const
{
    const int row = findRowByRuleId(ruleId);
    return row < 0 ? nullptr : m_rules.at(row);
}

bool QArdunEventRuleModel::removeRuleById(const QString& ruleId)
{
    const int row = findRowByRuleId(ruleId);
    if (row < 0)
        return false;
    beginRemoveRows({}, row, row);
    QArdunEventRule* rule = m_rules.takeAt(row);
    endRemoveRows();
    // No null check is needed, since findRowByRuleId skips null entries and a found row therefore
    // holds an object.
    rule->deleteLater();
    emit countChanged();
    return true;
}

// Applies a partial update: only keys present in the map are touched, and a present but empty
// value does overwrite. It knows the client's names only, so "rulename" or "active" have no
// effect, and events and actions stay as they were.
bool QArdunEventRuleModel::updateRule(const QString& ruleId, const QVariantMap& json)
{
    QArdunEventRule* rule = getRuleById(ruleId);
    if (!rule)
        return false;
    // The row stays valid through the edits below, as none of them changes the rule id or the
    // list.
    const int row = findRowByRuleId(ruleId);
    auto has = [&json](const char* key) { return json.contains(QLatin1String(key)); };
    auto value = [&json](const char* key) { return json.value(QLatin1String(key)); };
    if (has("name"))
        rule->setName(value("name").toString());
    if (has("description"))
        rule->setDescription(value("description").toString());
    if (has("enabled"))
        rule->setEnabled(value("enabled").toBool());
    if (has("triggerCondition"))
        rule->setTriggerCondition(value("triggerCondition").toString());
    if (has("simultaneousTime"))
        rule->setSimultaneousTime(value("simultaneousTime").toInt());
    if (has("maskedTime"))
        rule->setMaskedTime(value("maskedTime").toInt());
    if (has("actionTime"))
        rule->setActionTime(value("actionTime").toInt());
    if (has("scheduleGuid"))
        rule->setScheduleGuid(value("scheduleGuid").toString());
    if (has("scheduleName"))
        rule->setScheduleName(value("scheduleName").toString());
    // One notification after the last setter, so views reread the row once with all the new values
    // in place.
    refreshRow(row);
    return true;
}

bool QArdunEventRuleModel::setRuleEnabled(const QString& ruleId, bool enabled)
{
    QArdunEventRule* rule = getRuleById(ruleId);
    if (!rule)
        return false;
    // The views are told even if the state was already the requested one; false is returned only
    // for an unknown id.
    rule->setEnabled(enabled);
    refreshRow(findRowByRuleId(ruleId));
    return true;
}

void QArdunEventRuleModel::refreshRow(int row)
{
    // Also absorbs the -1 that findRowByRuleId gives for an unknown id.
    if (row < 0 || row >= m_rules.size())
        return;
    const QModelIndex i = index(row, 0);
    // An empty role list tells views that any role of the row may have changed, which saves
    // tracking which setters ran.
    emit dataChanged(i, i, {});
}

void QArdunEventRuleModel::setFilterText(const QString& text)
{
    // Equal text sends no signal, which keeps a two-way binding from triggering itself again.
    if (text == m_filterText)
        return;
    m_filterText = text;
    emit filterTextChanged();
}

void QArdunEventRuleModel::setSnapshotActPath(const QString& path)
{
    if (path == m_snapshotActPath)
        return;
    // Stored before the signal goes out, so a handler that reads the property gets the new path.
    m_snapshotActPath = path;
    emit snapshotActPathChanged();
}
