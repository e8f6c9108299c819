#include "serverconfig/eventrulepayloads.h"

#include <QMap>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

namespace serverconfig {

namespace {

const QString kDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

// The value of the first key the map holds (whatever its value), else of the
// second, else invalid.
QVariant firstOf(const QVariantMap& m, const char* a, const char* b = nullptr, const char* c = nullptr)
{
    for (const char* key : {a, b, c}) {
        if (key && m.contains(QLatin1String(key)))
            return m.value(QLatin1String(key));
    }
    return {};
}

// As firstOf, with `fallback` when no key is present.
QString textOf(const QVariantMap& m, const QString& fallback, const char* a, const char* b = nullptr,
               const char* c = nullptr)
{
    const QVariant v = firstOf(m, a, b, c);
    return v.isValid() ? v.toString() : fallback;
}

QString element(const QString& name, const QString& escapedValue)
{
    return QLatin1Char('<') + name + QLatin1Char('>') + escapedValue + QStringLiteral("</") + name +
           QLatin1Char('>');
}

QString escapedElement(const QString& name, const QString& value)
{
    return element(name, xmlEscape(value));
}

QString cdataElement(const QString& name, const QString& value)
{
    return element(name, QStringLiteral("<![CDATA[") + cdataEscape(value) + QStringLiteral("]]>"));
}

// A list's elements as texts (a string list as it is).
QStringList textsOf(const QVariant& v)
{
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    QStringList out;
    for (const QVariant& e : v.toList())
        out << e.toString();
    return out;
}

QString idList(const QString& container, const QStringList& ids)
{
    QString out = QLatin1Char('<') + container + QLatin1Char('>');
    for (int i = 0; i < ids.size(); ++i)
        out += escapedElement(QStringLiteral("id%1").arg(i), ids.at(i));
    return out + QStringLiteral("</") + container + QLatin1Char('>');
}

QString percentEncoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString base64Of(const QString& xml)
{
    return QString::fromLatin1(xml.toUtf8().toBase64(QByteArray::Base64Encoding));
}

QJsonObject ruleCall(const QString& object, const QString& method, const QString& uri, const QJsonObject& body)
{
    return QJsonObject{{QStringLiteral("object"), object},
                       {QStringLiteral("method"), method},
                       {QStringLiteral("uri"), uri},
                       {QStringLiteral("body"), body}};
}

QJsonObject nodeCall(const QString& method, const QString& sessionQuery, const QJsonObject& node)
{
    return ruleCall(QStringLiteral("Rule"), method, sessionQuery, QJsonObject{{QStringLiteral("ruleNode"), node}});
}

QJsonObject node(const QString& name, const QString& description, const QString& guid, int type, bool active,
                 const QString& documentXml)
{
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("isGroup"), false},
                       {QStringLiteral("description"), description},
                       {QStringLiteral("GUID"), guid},
                       {QStringLiteral("type"), type},
                       {QStringLiteral("active"), active},
                       {QStringLiteral("content"), base64Of(documentXml)}};
}

bool isGroupedType(int code)
{
    return code == 1 || code == 2 || code == 4;
}

// One action profile for all actions of a grouped type: its targets are the
// concatenation of theirs; name and parameters are the first action's.
struct ActionProfileGroup {
    QStringList targets;
    QVariantMap parameters;
    QString name;
};

QVariantMap nonEmptyMap(const QVariantMap& m, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const QVariantMap v = m.value(QLatin1String(key)).toMap();
        if (!v.isEmpty())
            return v;
    }
    return {};
}

QString ruleDocumentFor(const QVariantMap& ruleData, bool declaration, bool active, const QStringList& events,
                        const QStringList& actions)
{
    RuleDocument doc;
    doc.declaration = declaration;
    doc.active = active;
    doc.eventProfiles = events;
    doc.actionProfiles = actions;
    doc.triggerByAllEvents =
        ruleData.value(QStringLiteral("triggerCondition"), QStringLiteral("any")).toString() == QLatin1String("all");
    doc.simultaneousTime = ruleData.value(QStringLiteral("simultaneousTime"), 10).toInt();
    doc.maskedTime = ruleData.value(QStringLiteral("maskedTime"), 10).toInt();
    doc.actionTime = ruleData.value(QStringLiteral("actionTime"), 10).toInt();
    doc.timeProfile = ruleData.value(QStringLiteral("scheduleGuid")).toString();
    return ruleDocumentXml(doc);
}

} // namespace

QString xmlEscape(QString text)
{
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    text.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    text.replace(QLatin1Char('\''), QStringLiteral("&apos;"));
    return text;
}

QString cdataEscape(QString text)
{
    return text.replace(QStringLiteral("]]>"), QStringLiteral("]]]]><![CDATA[>"));
}

QString variantToText(const QVariant& value, const QString& separator)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(separator);
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray &&
        value.canConvert<QVariantList>())
        return textsOf(value).join(separator);
    return value.toString();
}

QString actionTypeName(int code)
{
    static const char* const names[] = {"RecordControl",    "AlarmOutput", "PTZControl", "SnapshotAction",
                                        "PushNotifyAction", "SendEmail",   "SendSMS",    "CustomURL",
                                        "RelayOutput",      "DigitalOutput"};
    return code >= 1 && code <= 10 ? QLatin1String(names[code - 1]) : QStringLiteral("Unknown");
}

QJsonObject ruleGetCall(const QString& guid)
{
    return ruleCall(QStringLiteral("Rule"), QStringLiteral("GET"), QStringLiteral("?GUID=") + percentEncoded(guid),
                    QJsonObject());
}

QJsonObject ruleDeleteCall(const QString& guid, int index)
{
    const QString uri = index < 0 ? QStringLiteral("?GUID=%1").arg(percentEncoded(guid))
                                  : QStringLiteral("?index=%1&GUID=%2").arg(index).arg(percentEncoded(guid));
    return ruleCall(QStringLiteral("Rule"), QStringLiteral("DELETE"), uri, QJsonObject());
}

QString eventProfileXml(const QVariantMap& event)
{
    const qint64 code = firstOf(event, "eventType", "eventTypeCode").toLongLong();
    const QVariantMap params = firstOf(event, "parameters", "params").toMap();

    // The sources come from "parameters" alone, then from the entry itself.
    const QVariant listed = event.value(QStringLiteral("parameters")).toMap().value(QStringLiteral("_sourceIds"));
    QStringList sources = listed.toStringList();
    if (sources.isEmpty())
        sources = textsOf(listed);
    if (sources.isEmpty()) {
        const QString one = firstOf(event, "channelId", "sourceId").toString();
        if (!one.isEmpty())
            sources << one;
    }

    QString xml = kDeclaration + QStringLiteral("<event_profile>") +
                  element(QStringLiteral("EventID"), QString::number(code));
    if (code == kExternalEventCode) {
        xml += QStringLiteral("<SourceNum>0</SourceNum>");
        xml += escapedElement(QStringLiteral("ExternalEventName"),
                              params.value(QStringLiteral("externalEventName")).toString());
        xml += escapedElement(QStringLiteral("ExternalEventToken"),
                              params.value(QStringLiteral("externalEventToken")).toString());
    } else {
        xml += element(QStringLiteral("SourceNum"), QString::number(sources.size()));
        xml += idList(QStringLiteral("SourceIds"), sources);
    }
    const QVariant sub = params.value(QStringLiteral("subEvent"));
    if (params.contains(QStringLiteral("subEvent")) && !sub.toString().isEmpty())
        xml += element(QStringLiteral("subEvent"), QString::number(sub.toInt()));
    return xml + QStringLiteral("</event_profile>");
}

QStringList actionTargetIds(const QVariantMap& action, int code)
{
    const QVariantMap params = firstOf(action, "parameters", "params").toMap();
    QStringList ids = textsOf(params.value(QStringLiteral("_targetIds")));
    if (!ids.isEmpty())
        return ids;
    if (code == 3 || code == 8) {
        const QString one = firstOf(action, "channelId", "targetId").toString();
        return one.isEmpty() ? QStringList() : QStringList{one};
    }
    ids = textsOf(action.value(QStringLiteral("targets")));
    if (ids.isEmpty() && (code == 5 || code == 6 || code == 7))
        ids << QString();
    return ids;
}

QString actionProfileXml(const QString& name, const QString& typeText, const QStringList& targetIds, int code,
                         const QVariantMap& parameters)
{
    return kDeclaration + QStringLiteral("<action_profile>") + escapedElement(QStringLiteral("ActionName"), name) +
           escapedElement(QStringLiteral("type"), typeText) + QStringLiteral("<DelayStart>0</DelayStart>") +
           QStringLiteral("<DelayStop>0</DelayStop>") +
           element(QStringLiteral("TargetNum"), QString::number(targetIds.size())) +
           idList(QStringLiteral("TargetIds"), targetIds) + actionParamsXml(code, parameters) +
           QStringLiteral("</action_profile>");
}

QString actionParamsXml(int code, const QVariantMap& p)
{
    auto esc = [](const char* elementName, const QString& value) {
        return escapedElement(QLatin1String(elementName), value);
    };
    QString content;
    switch (code) {
    case 8: { // custom URL
        const int n = p.value(QStringLiteral("headers_num"), 0).toInt();
        content += element(QStringLiteral("headers_num"), QString::number(n));
        for (int i = 0; i < n; ++i) {
            const QString key = QStringLiteral("key%1").arg(i);
            const QString val = QStringLiteral("val%1").arg(i);
            content += escapedElement(key, p.value(key).toString());
            content += escapedElement(val, p.value(val).toString());
        }
        content += esc("body_type", textOf(p, QStringLiteral("none"), "body_type"));
        content += cdataElement(QStringLiteral("body"), p.value(QStringLiteral("body")).toString());
        content += esc("content_type", p.value(QStringLiteral("content_type")).toString());
        break;
    }
    case 7: // SMS
        content += esc("use_nas_setting", textOf(p, QStringLiteral("0"), "use_nas_setting"));
        for (const char* key : {"vol", "sms_provider"})
            content += esc(key, p.value(QLatin1String(key)).toString());
        content += element(QStringLiteral("sms_ssl"),
                           p.value(QStringLiteral("sms_ssl")).toBool() ? QStringLiteral("1") : QStringLiteral("0"));
        content += esc("sms_ssl_port", textOf(p, QStringLiteral("443"), "sms_ssl_port"));
        for (const char* key : {"sms_user", "sms_pwd", "sms_other", "sms_country_code", "sms_phone1", "sms_phone2",
                                "sms_msg"})
            content += esc(key, p.value(QLatin1String(key)).toString());
        break;
    case 6: { // mail
        content += esc("use_nas_setting", textOf(p, QStringLiteral("0"), "use_nas_setting"));
        content += esc("default_server", textOf(p, QStringLiteral("other"), "default_server"));
        content += esc("smtp_sender", textOf(p, QString(), "smtp_sender", "email"));
        content += esc("smtp_receiver", variantToText(firstOf(p, "smtp_receiver", "receivers"), QStringLiteral(",")));
        content += cdataElement(QStringLiteral("smtp_content"), textOf(p, QString(), "smtp_content", "content"));
        content += cdataElement(QStringLiteral("smtp_subject"), textOf(p, QString(), "smtp_subject", "subject"));
        content += esc("smtp_server_address", textOf(p, QString(), "smtp_server_address", "server"));
        content += esc("smtp_server_port", textOf(p, QStringLiteral("25"), "smtp_server_port", "port"));
        content += esc("smtp_ssl_enabled", textOf(p, QStringLiteral("0"), "smtp_ssl_enabled", "sslEnabled"));
        content += esc("smtp_ssl_type", textOf(p, QStringLiteral("0"), "smtp_ssl_type"));
        content += esc("smtp_auth_enabled", textOf(p, QStringLiteral("1"), "smtp_auth_enabled"));
        content += esc("smtp_user_name", textOf(p, QString(), "smtp_user_name", "user"));
        content += esc("smtp_token", p.value(QStringLiteral("smtp_token")).toString());
        content += esc("smtp_password", textOf(p, QString(), "smtp_password", "pass"));
        const int m = p.value(QStringLiteral("smtp_att_num"), 0).toInt();
        content += element(QStringLiteral("smtp_att_num"), QString::number(m));
        // The server spells the element so. The mail form hands the switch
        // as "smtp_attach_snapshot"; without reading that key every rule
        // would attach snapshots whatever the form said.
        content += esc("smtp_attached_sanpshot", textOf(p, QStringLiteral("1"), "smtp_attached_sanpshot",
                                                        "smtp_attached_snapshot", "smtp_attach_snapshot"));
        for (int i = 0; i < m; ++i) {
            const QString key = QStringLiteral("smtp_att_ch%1").arg(i);
            content += escapedElement(key, p.value(key).toString());
        }
        break;
    }
    case 5: // push notification
        content += esc("users", variantToText(p.value(QStringLiteral("users")), QStringLiteral(",")));
        content += cdataElement(QStringLiteral("message"), textOf(p, QString(), "message", "msg"));
        break;
    case 3: { // camera control
        const QString command = textOf(p, QStringLiteral("12"), "command");
        const QString arg = textOf(p, QString(), "arg", "presetPoint", "preset_id");
        const QString address = textOf(p, QString(), "url", "httpUrl");
        if (address.isEmpty() || !arg.isEmpty()) {
            content += esc("command", command);
            content += esc("arg", arg);
        } else {
            content += cdataElement(QStringLiteral("url"), address);
        }
        break;
    }
    default:
        break;
    }
    return content.isEmpty() ? QStringLiteral("<Params></Params>") : element(QStringLiteral("Params"), content);
}

QString ruleDocumentXml(const RuleDocument& doc)
{
    QString xml = doc.declaration ? kDeclaration : QString();
    xml += QStringLiteral("<rule>");
    xml += element(QStringLiteral("active"), doc.active ? QStringLiteral("1") : QStringLiteral("0"));
    xml += element(QStringLiteral("EventProfileNum"), QString::number(doc.eventProfiles.size()));
    xml += QStringLiteral("<EventProfiles>");
    for (int i = 0; i < doc.eventProfiles.size(); ++i)
        xml += escapedElement(QStringLiteral("evtpf%1").arg(i), doc.eventProfiles.at(i));
    xml += QStringLiteral("</EventProfiles>");
    xml += element(QStringLiteral("TriggerByAllEvents"), doc.triggerByAllEvents ? QStringLiteral("1") : QStringLiteral("0"));
    xml += element(QStringLiteral("SimultaneousTime"), QString::number(doc.simultaneousTime));
    xml += escapedElement(QStringLiteral("TimeProfile"), doc.timeProfile.isEmpty() ? kEveryDayTimeProfile : doc.timeProfile);
    xml += element(QStringLiteral("ActionProfileNum"), QString::number(doc.actionProfiles.size()));
    xml += QStringLiteral("<ActionProfiles>");
    for (int i = 0; i < doc.actionProfiles.size(); ++i)
        xml += escapedElement(QStringLiteral("actpf%1").arg(i), doc.actionProfiles.at(i));
    xml += QStringLiteral("</ActionProfiles>");
    xml += element(QStringLiteral("ActionTime"), QString::number(doc.actionTime));
    xml += element(QStringLiteral("MaskedTime"), QString::number(doc.maskedTime));
    return xml + QStringLiteral("</rule>");
}

QString newNodeGuid()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

QString sessionQueryOf(const QString& targetUrl)
{
    const qsizetype q = targetUrl.indexOf(QLatin1Char('?'));
    if (q >= 0) {
        const qsizetype hash = targetUrl.indexOf(QLatin1Char('#'), q);
        const QString query = targetUrl.mid(q + 1, hash < 0 ? -1 : hash - q - 1);
        for (const QString& item : query.split(QLatin1Char('&'))) {
            const QString key = item.section(QLatin1Char('='), 0, 0);
            if (key == QLatin1String("sid") || key == QLatin1String("orvcenter_token")) {
                // The URL carries the value percent-encoded already; one that
                // does not is encoded here, so the "uri" stays one query item.
                const QString value = item.mid(key.size() + 1);
                return QLatin1Char('?') + key + QLatin1Char('=') +
                       QString::fromLatin1(QUrl::toPercentEncoding(QUrl::fromPercentEncoding(value.toUtf8())));
            }
        }
    }
    return QStringLiteral("?sid=");
}

RuleBatch createRuleBatch(const QString& ruleGuid, const QVariantMap& ruleData, const QString& sessionQuery,
                          const std::function<QString()>& newGuid)
{
    RuleBatch batch;
    const QVariantList events = ruleData.value(QStringLiteral("events")).toList();
    const QVariantList actions = ruleData.value(QStringLiteral("actions")).toList();
    if (events.isEmpty()) {
        batch.error = QStringLiteral("No events provided");
        return batch;
    }
    QStringList eventGuids;
    for (int i = 0; i < events.size(); ++i) {
        const QVariantMap e = events.at(i).toMap();
        const QString guid = newGuid();
        eventGuids << guid;
        const qint64 code = firstOf(e, "eventType", "eventTypeCode").toLongLong();
        const QString name = textOf(e, QStringLiteral("eventProfile_%1").arg(i), "name", "sourceName");
        QJsonObject n = node(name, QString(), guid, 3, true, eventProfileXml(e));
        n.insert(QStringLiteral("EventID"), code);
        batch.calls.append(nodeCall(QStringLiteral("POST"), sessionQuery, n));
    }

    QMap<int, ActionProfileGroup> groups;
    QList<QVariantMap> singles;
    for (const QVariant& v : actions) {
        const QVariantMap a = v.toMap();
        const int code = firstOf(a, "actionTypeCode", "actionType").toInt();
        if (!isGroupedType(code)) {
            singles << a;
            continue;
        }
        if (!groups.contains(code)) {
            ActionProfileGroup g;
            g.name = textOf(a, QString(), "name", "targetName");
            g.parameters = nonEmptyMap(a, {"parameters", "params"});
            groups.insert(code, g);
        }
        groups[code].targets << actionTargetIds(a, code);
    }
    QStringList actionGuids;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        const QString guid = newGuid();
        actionGuids << guid;
        const QString typeName = actionTypeName(it.key());
        const QString xml = actionProfileXml(typeName, QStringLiteral("1"), it->targets, it.key(), it->parameters);
        batch.calls.append(nodeCall(QStringLiteral("POST"), sessionQuery,
                                    node(it->name.isEmpty() ? typeName : it->name, QString(), guid, 4, true, xml)));
    }
    for (int j = 0; j < singles.size(); ++j) {
        const QVariantMap& a = singles.at(j);
        const int code = firstOf(a, "actionTypeCode", "actionType").toInt();
        const QVariantMap params = nonEmptyMap(a, {"parameters", "params", "actionParams"});
        const QString name = textOf(a, QStringLiteral("actionProfile_%1").arg(j), "name", "targetName");
        const QString guid = newGuid();
        actionGuids << guid;
        const QString xml =
            actionProfileXml(actionTypeName(code), QStringLiteral("0"), actionTargetIds(a, code), code, params);
        batch.calls.append(nodeCall(QStringLiteral("POST"), sessionQuery, node(name, QString(), guid, 4, true, xml)));
    }

    const bool enabled = ruleData.value(QStringLiteral("enabled"), true).toBool();
    const QString doc = ruleDocumentFor(ruleData, true, enabled, eventGuids, actionGuids);
    batch.calls.append(nodeCall(
        QStringLiteral("POST"), sessionQuery,
        node(ruleData.value(QStringLiteral("name"), QStringLiteral("Rule")).toString(),
             ruleData.value(QStringLiteral("description")).toString(), ruleGuid, 0, enabled, doc)));
    return batch;
}

RuleBatch updateRuleBatch(const QString& ruleGuid, const QVariantMap& ruleData, const StoredRule& stored,
                          const QString& sessionQuery, const std::function<QString()>& newGuid)
{
    RuleBatch batch;
    batch.calls.append(ruleCall(QStringLiteral("RuleInfo"), QStringLiteral("PUT"), sessionQuery,
                                QJsonObject{{QStringLiteral("index"), stored.index},
                                            {QStringLiteral("GUID"), ruleGuid},
                                            {QStringLiteral("item"), 6},
                                            {QStringLiteral("value"), 0}}));
    for (const StoredProfile& p : stored.events)
        batch.calls.append(ruleDeleteCall(p.guid, p.index));
    for (const StoredProfile& p : stored.actions)
        batch.calls.append(ruleDeleteCall(p.guid, p.index));

    const QVariantList events = ruleData.value(QStringLiteral("events")).toList();
    const QVariantList actions = ruleData.value(QStringLiteral("actions")).toList();
    QStringList eventGuids;
    for (int i = 0; i < events.size(); ++i) {
        const QVariantMap e = events.at(i).toMap();
        const QString guid = newGuid();
        eventGuids << guid;
        const QString name = textOf(e, QStringLiteral("eventProfile_%1").arg(i), "name");
        batch.calls.append(nodeCall(QStringLiteral("POST"), sessionQuery,
                                    node(name, QString(), guid, 3, true, eventProfileXml(e))));
    }

    QMap<int, ActionProfileGroup> groups;
    for (int i = 0; i < actions.size(); ++i) {
        const QVariantMap a = actions.at(i).toMap();
        const int code = a.value(QStringLiteral("actionTypeCode")).toInt();
        if (!isGroupedType(code))
            continue;
        if (!groups.contains(code)) {
            ActionProfileGroup g;
            g.name = textOf(a, QStringLiteral("actionProfile_%1").arg(i), "name");
            g.parameters = firstOf(a, "parameters", "params").toMap();
            groups.insert(code, g);
        }
        groups[code].targets << actionTargetIds(a, code);
    }
    QStringList actionGuids;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        const QString guid = newGuid();
        actionGuids << guid;
        const QString xml =
            actionProfileXml(actionTypeName(it.key()), QStringLiteral("1"), it->targets, it.key(), it->parameters);
        batch.calls.append(nodeCall(QStringLiteral("POST"), sessionQuery, node(it->name, QString(), guid, 4, true, xml)));
    }
    for (int i = 0; i < actions.size(); ++i) {
        const QVariantMap a = actions.at(i).toMap();
        const int code = a.value(QStringLiteral("actionTypeCode")).toInt();
        if (isGroupedType(code))
            continue;
        const QString guid = newGuid();
        actionGuids << guid;
        const QString xml = actionProfileXml(actionTypeName(code), QStringLiteral("0"), actionTargetIds(a, code), code,
                                             a.value(QStringLiteral("parameters")).toMap());
        batch.calls.append(nodeCall(QStringLiteral("POST"), sessionQuery,
                                    node(textOf(a, QStringLiteral("actionProfile_%1").arg(i), "name"), QString(),
                                         guid, 4, true, xml)));
    }

    const bool enabled = ruleData.value(QStringLiteral("enabled"), stored.enabled).toBool();
    // The rule is switched off by the first call; its document stays active
    // and the node's own "active" carries the requested state.
    const QString doc = ruleDocumentFor(ruleData, false, true, eventGuids, actionGuids);
    batch.calls.append(
        nodeCall(QStringLiteral("PUT"), sessionQuery,
                 node(ruleData.value(QStringLiteral("name"), stored.name).toString(),
                      ruleData.value(QStringLiteral("description"), stored.description).toString(), ruleGuid, 0,
                      enabled, doc)));
    return batch;
}

QString redactedExcerpt(const QByteArray& body, int maxBytes)
{
    // A string cut short (a broken body) is hidden up to its end as well.
    static const QRegularExpression content(
        QStringLiteral("(\"content\"\\s*:\\s*)\"(?:[^\"\\\\]|\\\\.)*(?:\"|\\\\?$)"));
    QString text = QString::fromUtf8(body);
    text.replace(content, QStringLiteral("\\1\"***\""));
    return QString::fromUtf8(text.toUtf8().left(maxBytes));
}

} // namespace serverconfig
