#pragma once
// The event-rule wizard operations of the automation bridge: open the
// client's rule wizard empty, with a fixed sample rule or on an existing
// rule, open its event or action selector, choose a type, list the
// selectable types, capture the wizard as PNG and close it. They find the
// wizard's QML object by its object name, write its properties and call its
// QML functions by name on the GUI thread; none saves or changes a rule.

#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <utility>

#include "automation/qautomationbridge.h"

namespace automationdata {

// The wizard (object name "eventRuleWizard") below `root`, else among the
// application's top-level windows; null with WIZARD_NOT_FOUND in `error`
// (when given) otherwise.
QObject* findEventRuleWizard(QObject* root, QAutomationServer::ErrorPayload* error);
// The wizard's selector (object name "eventRuleWizardCameraSelector"); null
// with SELECTOR_NOT_FOUND in `error` (when given) otherwise.
QObject* findWizardCameraSelector(QObject* wizard, QAutomationServer::ErrorPayload* error);
// The sample event and action in the entry format of the wizard's lists,
// built anew on every call.
std::pair<QVariantMap, QVariantMap> makeWizardSampleData();

QAutomationBridge::OperationResult openEventRuleWizard(const QString& requestId, int step, bool injectSampleData);
QAutomationBridge::OperationResult openEventRuleWizardForEdit(const QString& requestId, const QString& ruleId);
QAutomationBridge::OperationResult openWizardEventSelector(const QString& requestId);
QAutomationBridge::OperationResult openWizardActionSelector(const QString& requestId);
QAutomationBridge::OperationResult selectWizardType(const QString& requestId, int typeIndex);
QAutomationBridge::OperationResult listWizardTypes(const QString& requestId);
QAutomationBridge::OperationResult closeEventRuleWizard(const QString& requestId);
QAutomationBridge::OperationResult captureEventRuleWizard(const QString& requestId);

// ---- the methods: their parameters read from the params object ----
// `step`: a whole number, else 1; `injectSampleData`: only JSON true.
QAutomationBridge::OperationResult wizardOpenMethod(const QString& requestId, const QJsonObject& params);
// `ruleId` trimmed; empty or no string: INVALID_PARAMS before the wizard.
QAutomationBridge::OperationResult wizardOpenEditMethod(const QString& requestId, const QJsonObject& params);
// `typeIndex` a whole number of at least 0, else INVALID_PARAMS.
QAutomationBridge::OperationResult wizardSelectTypeMethod(const QString& requestId, const QJsonObject& params);

} // namespace automationdata
