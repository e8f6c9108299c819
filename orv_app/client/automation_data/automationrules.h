#pragma once
// The event-rule operations of the automation bridge: eventRule.list and
// eventRule.get read the data service's rule model; eventRule.create,
// eventRule.update, eventRule.delete and eventRule.setEnabled hand the change
// to the data service, answer pending and resolve once its answer for this
// rule has come (at most 30000 ms) and the model has been reloaded (at most
// 10000 ms; a failed reload only logs a warning). Every answer is
// {success, data}; errors are checked in a fixed order, the first one stops.

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include "automation/qautomationbridge.h"

class ZoltDataService;
class QArdunEventRule;

namespace automationdata {

using ErrorPayload = QAutomationServer::ErrorPayload;

constexpr int kRuleAnswerWaitMs = 30000;
constexpr int kRuleRefreshWaitMs = 10000;
// The one event kind a request may name (Motion Detection).
constexpr qint64 kMotionEventTypeCode = 536936448;

// Whether the whole text is a GUID: 32 hexadecimal digits of either case in
// groups of 8-4-4-4-12, each hyphen optional, each brace optional; nothing
// after the last digit or brace (no final line break), no trimming.
bool isValidGuid(const QString& text);

// One rule as the reading methods answer it; `full` adds the three timing
// values (eventRule.get).
QJsonObject ruleToJson(const QArdunEventRule* rule, bool full);

// The data service's ruleData of a create request, or the first error.
bool ruleDataForCreate(const QJsonObject& params, QVariantMap* ruleData, ErrorPayload* error);
// The rule id and the members an update request gives, or the first error
// (the rule is not looked up here).
bool ruleDataForUpdate(const QJsonObject& params, QString* ruleId, QVariantMap* ruleData, ErrorPayload* error);
// What the request left out, taken from the current rule (events and actions
// as their short maps, the timing values always).
void completeFromRule(QVariantMap* ruleData, const QArdunEventRule* rule);

QAutomationBridge::OperationResult listEventRules(ZoltDataService* service, const QString& requestId,
                                                  const QAutomationParams& params);
QAutomationBridge::OperationResult getEventRule(ZoltDataService* service, const QString& requestId,
                                                const QAutomationParams& params);
// One create at a time: a second one while the first waits is refused
// (CREATE_IN_PROGRESS 409), since the data service's answer does not say
// which request made the rule.
QAutomationBridge::OperationResult createEventRule(ZoltDataService* service, const QString& requestId,
                                                   const QJsonObject& params);
QAutomationBridge::OperationResult updateEventRule(ZoltDataService* service, const QString& requestId,
                                                   const QJsonObject& params);
QAutomationBridge::OperationResult deleteEventRule(ZoltDataService* service, const QString& requestId,
                                                   const QAutomationParams& params);
QAutomationBridge::OperationResult setEventRuleEnabled(ZoltDataService* service, const QString& requestId,
                                                       const QAutomationParams& params);

} // namespace automationdata
