#pragma once
// The shared frame of the automation data operations: parameter validators,
// the readers of a recording server's export replies and the names of
// background-task states. Free functions without state.
//
// Validators take the request's params, the key and the operation's error
// record; on failure they fill the record (code, message, status) and return
// the documented fallback. An operation calls them in its own order and stops
// at the first record whose code is set. `timeoutParam` clears the record
// first; the others write it only on failure. Values are trimmed before they
// are judged; integers are base 10 with an optional sign.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include "automation/qautomationparams.h"
#include "automation/qautomationserver.h"

namespace automationdata {

using ErrorPayload = QAutomationServer::ErrorPayload;

// The deadline of one automation call (the transport gives up there too).
constexpr int kMaxTimeoutMs = 30000;
constexpr int kMinExportSpanMs = 30000;
constexpr int kMaxLimit = 500;
constexpr int kDefaultLimit = 50;

// "timeout": absent 30000; 1..30000 ms; otherwise -1 with the error.
int timeoutParam(const QAutomationParams& params, ErrorPayload* error);
// Required Unix-milliseconds timestamp; blank counts as missing.
bool requireTimestampParam(const QAutomationParams& params, const QString& key, QDateTime* dateTime,
                           ErrorPayload* error);
bool requireStartBeforeEnd(const QDateTime& start, const QDateTime& end, ErrorPayload* error);
// As requireStartBeforeEnd, and a span of at least 30 s.
bool requireExportRange(const QDateTime& start, const QDateTime& end, ErrorPayload* error);
// Absent 0; a present key must hold an integer of 0 or more (else 0).
int nonNegativeIntParam(const QAutomationParams& params, const QString& key, ErrorPayload* error);
// Absent 50; above 500 lowered to 500; must be above 0 (else 50).
int limitParam(const QAutomationParams& params, const QString& key, ErrorPayload* error);
// Absent 1; must be above 0 (else 1).
int pageParam(const QAutomationParams& params, const QString& key, ErrorPayload* error);
// "ASC" or "DESC" in any letter case; absent gives `defaultOrder`.
QString sortOrderParam(const QAutomationParams& params, const QString& key, const QString& defaultOrder,
                       ErrorPayload* error);
// The trimmed value of `key`, else (when blank) of `alias`.
QString paramWithAlias(const QAutomationParams& params, const QString& key, const QString& alias = QString());
// The trimmed "taskId", else "id".
QString taskIdParam(const QAutomationParams& params);

// The head of every data operation's result: "status" "ok", "apiVersion",
// "requestIdEcho" and "operation".
QJsonObject resultEnvelope(const QString& requestId, const QString& operation);
// The head and a list: "items" and their "count".
QJsonObject listEnvelope(const QString& requestId, const QString& operation, const QJsonArray& items);

// "not-started", "ongoing", "canceled", "error", "finished"; else "unknown".
QString backgroundTaskStatusName(int state);
// The task id of a server's export answer ("id", "task_id", "taskID",
// "guid", then the same inside "result"); empty when none is a non-blank text.
QString exportTaskIdFromReply(const QJsonObject& reply);
// The error of a refused or failed server export: EXPORT_SERVER_FAILED, 502.
ErrorPayload exportServerError(const QJsonObject& reply);

} // namespace automationdata
