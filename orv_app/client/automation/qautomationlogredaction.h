#pragma once
// What of an automation request reaches the client log: parameter values only
// under allow-listed keys, a few status keys of a result, control characters
// made visible; and the word test that tells a secret-looking name.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace AutomationLog {
inline constexpr int kMaxListedParamKeys = 20;
inline constexpr int kMaxParamValueChars = 512;
} // namespace AutomationLog

QString escapeForLog(const QString& text);
QString summarizeJsonValueForLog(const QJsonValue& value);
QString summarizeParamsForLog(const QJsonObject& params);
QString summarizeResultForLog(const QJsonObject& returned);
// Level of the per-request line of a call that succeeded: debug for
// read-only methods other than screenshots, info otherwise.
QtMsgType rpcLogLevelFor(const QString& method);
// Methods polled so often that they get no per-request line.
bool isQuietAutomationMethod(const QString& method);
QStringList splitKeyWords(const QString& name);
bool isSensitiveFieldName(const QString& name);
