#include "automation/qautomationlogredaction.h"

#include "automation/qautomationcatalogue.h"

#include <QJsonArray>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QSet<QString>& loggableParamKeys()
{
    static const QSet<QString> keys{"action",
                                    "actionTime",
                                    "active",
                                    "audio",
                                    "bookmarkId",
                                    "bookmarkID",
                                    "button",
                                    "cameraId",
                                    "cameraName",
                                    "category",
                                    "channelId",
                                    "channelID",
                                    "channelIDs",
                                    "col",
                                    "dest",
                                    "direction",
                                    "discrete",
                                    "emapId",
                                    "enabled",
                                    "endTime",
                                    "eventType",
                                    "exportByServer",
                                    "exportPath",
                                    "filePrefix",
                                    "format",
                                    "frame",
                                    "guid",
                                    "holdMs",
                                    "id",
                                    "index",
                                    "injectSampleData",
                                    "instanceId",
                                    "interval",
                                    "isFavorite",
                                    "isStranger",
                                    "key",
                                    "limit",
                                    "maskedTime",
                                    "maxDepth",
                                    "maxNodes",
                                    "mode",
                                    "modifiers",
                                    "nextProfileGUID",
                                    "objectName",
                                    "offset",
                                    "outputDir",
                                    "page",
                                    "personID",
                                    "photoPath",
                                    "pid",
                                    "playbackType",
                                    "port",
                                    "presetId",
                                    "presetName",
                                    "profileGuid",
                                    "profileMemberGuid",
                                    "profileName",
                                    "profileTargetGuid",
                                    "profileTargetIp",
                                    "profileType",
                                    "property",
                                    "recordingType",
                                    "resolution",
                                    "row",
                                    "ruleId",
                                    "ruleID",
                                    "scope",
                                    "searchType",
                                    "settingID",
                                    "simultaneousTime",
                                    "sortOrder",
                                    "source",
                                    "speed",
                                    "startedAt",
                                    "startTime",
                                    "step",
                                    "streamType",
                                    "subject",
                                    "subjectName",
                                    "targetIp",
                                    "targetProfileGuid",
                                    "taskId",
                                    "taskName",
                                    "timeout",
                                    "timeoutMs",
                                    "timestamp",
                                    "timestampMs",
                                    "triggerByAllEvents",
                                    "type",
                                    "typeIndex",
                                    "viewId",
                                    "visibleOnly",
                                    "wait",
                                    "watermark",
                                    "windowIndex",
                                    "x",
                                    "x2",
                                    "y",
                                    "y2"};
    return keys;
}

const QSet<QString>& namedOnlyParamKeys()
{
    static const QSet<QString> keys{"text",         "value",       "automationSecret", "pinCode",
                                    "keyword",      "name",        "description",      "question",
                                    "personName",   "plateNumber", "filter",           "attributes",
                                    "scheduleData", "actions",     "events",           "rule"};
    return keys;
}

const QSet<QString>& loggableResultKeys()
{
    static const QSet<QString> keys{"taskID", "count", "status", "code"};
    return keys;
}

const QSet<QString>& sensitiveKeyWords()
{
    static const QSet<QString> words{"password",   "passwords",   "passwd",       "pwd",   "passphrase",
                                     "pin",        "pincode",     "secret",       "token", "otp",
                                     "credential", "credentials", "verification", "2fa",   "twostep"};
    return words;
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

} // namespace

QString escapeForLog(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\n')
            out += QLatin1String("\\n");
        else if (u == '\r')
            out += QLatin1String("\\r");
        else if (u == '\t')
            out += QLatin1String("\\t");
        else if (u < 32 || u == 127)
            out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QString summarizeJsonValueForLog(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Only values inside the 64-bit range can be compared with their
        // truncation without undefined behaviour.
        if (std::isfinite(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
            const qint64 whole = static_cast<qint64>(d);
            if (static_cast<double>(whole) == d)
                return QString::number(whole);
        }
        return QString::number(d, 'g', 6);
    }
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Array: return QStringLiteral("[array:%1]").arg(value.toArray().size());
    case QJsonValue::Object: return QStringLiteral("{object}");
    default: {
        const QString s = value.toString();
        if (s.size() == 32 && std::all_of(s.cbegin(), s.cend(), isHexDigit))
            return escapeForLog(s.left(8)) + QLatin1String("...");
        return escapeForLog(s);
    }
    }
}

QString summarizeParamsForLog(const QJsonObject& params)
{
    QStringList keyList;
    QStringList valueList;
    int listed = 0;
    int unknown = 0;
    int more = 0;
    for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
        const QString key = it.key();
        const bool withValue = loggableParamKeys().contains(key);
        if (!withValue && !namedOnlyParamKeys().contains(key)) {
            ++unknown;
            continue;
        }
        if (listed >= AutomationLog::kMaxListedParamKeys) {
            ++more;
            continue;
        }
        ++listed;
        keyList.append(escapeForLog(key));
        if (withValue)
            valueList.append(escapeForLog(key) + QLatin1Char('=') + summarizeJsonValueForLog(it.value()));
    }
    if (unknown > 0)
        keyList.append(QStringLiteral("+%1 unknown").arg(unknown));
    if (more > 0)
        keyList.append(QStringLiteral("+%1 more").arg(more));
    QString summary = QLatin1String("keys=[") + keyList.join(QLatin1Char(',')) + QLatin1Char(']');
    if (!valueList.isEmpty()) {
        QString values = valueList.join(QLatin1Char(' '));
        if (values.size() > AutomationLog::kMaxParamValueChars)
            values = values.left(AutomationLog::kMaxParamValueChars) + QLatin1String("...");
        summary += QLatin1Char(' ') + values;
    }
    return summary;
}

QString summarizeResultForLog(const QJsonObject& returned)
{
    if (returned.contains("httpStatus") && returned.contains("code") && returned.contains("message")) {
        const QJsonValue status = returned.value("httpStatus");
        return QStringLiteral("error:%1 httpStatus:%2")
            .arg(escapeForLog(returned.value("code").toString()))
            .arg(status.isDouble() ? status.toInt() : 500);
    }
    QStringList kept;
    for (auto it = returned.constBegin(); it != returned.constEnd(); ++it) {
        if (!loggableResultKeys().contains(it.key()))
            continue;
        if (it.key() == QLatin1String("status") && it.value() == QJsonValue(QStringLiteral("ok")))
            continue;
        kept.append(escapeForLog(it.key()) + QLatin1Char('=') + summarizeJsonValueForLog(it.value()));
    }
    if (kept.isEmpty())
        return QStringLiteral("ok");
    return QLatin1String("ok ") + kept.join(QLatin1Char(' '));
}

QtMsgType rpcLogLevelFor(const QString& method)
{
    // The contracts' own flag; the name test for a method without one.
    const QMap<QString, bool>& flags = readOnlyFlagMap();
    const auto flag = flags.constFind(method);
    if (!(flag != flags.constEnd() ? flag.value() : isReadOnlyMethod(method)))
        return QtInfoMsg;
    if (method.startsWith(QLatin1String("screenshot.")) || method == QLatin1String("eventRule.wizard.screenshot"))
        return QtInfoMsg;
    return QtDebugMsg;
}

bool isQuietAutomationMethod(const QString& method)
{
    return method == QLatin1String("docs.index") || method == QLatin1String("docs.guide") ||
           method == QLatin1String("docs.method") || method == QLatin1String("health");
}

QStringList splitKeyWords(const QString& name)
{
    QStringList words;
    QString word;
    auto flush = [&words](QString& current) {
        if (!current.isEmpty())
            words.append(current.toLower());
        current.clear();
    };
    for (const QChar c : name) {
        if (!c.isLetterOrNumber()) {
            flush(word);
            continue;
        }
        const bool hasPrevious = !word.isEmpty();
        if (c.isUpper() && hasPrevious && !word.back().isUpper()) {
            flush(word);
            word.append(c);
        } else if (c.isLetter() && !c.isUpper() && word.size() >= 2 && word.back().isUpper() &&
                   word.at(word.size() - 2).isUpper()) {
            const QChar carried = word.back();
            word.chop(1);
            flush(word);
            word.append(carried);
            word.append(c);
        } else {
            word.append(c);
        }
    }
    flush(word);
    return words;
}

bool isSensitiveFieldName(const QString& name)
{
    if (name.isEmpty())
        return false;
    const QStringList words = splitKeyWords(name);
    return std::any_of(words.cbegin(), words.cend(), [](const QString& w) { return sensitiveKeyWords().contains(w); });
}
