#pragma once
// The test hooks of the automation bridge: what a test driver reads of the
// running client (test.getState, test.getCurrentView, test.getCurrentCamera,
// test.getCurrentEmap, test.channels.list), the reset between test steps
// (test.reset: unfinished client exports cancelled, the main tab in front),
// and the named-object hooks test.ui.click, test.ui.getProperty and
// test.ui.setProperty, which reach only objects whose name carries an
// allowed prefix. Everything runs on the GUI thread; a missing frame, grid,
// view, e-map or tile is a normal state answered as null members.

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariant>

#include "automation/qautomationbridge.h"

class BackgroundTaskObject;
class ZoltDataService;

namespace automationdata {

QAutomationBridge::OperationResult getTestState(ZoltDataService* service, const QString& requestId,
                                                const QAutomationParams& params);
QAutomationBridge::OperationResult resetTestState(ZoltDataService* service, const QString& requestId,
                                                  const QAutomationParams& params);
QAutomationBridge::OperationResult getCurrentView(ZoltDataService* service, const QString& requestId,
                                                  const QAutomationParams& params);
QAutomationBridge::OperationResult getCurrentCamera(ZoltDataService* service, const QString& requestId,
                                                    const QAutomationParams& params);
QAutomationBridge::OperationResult getCurrentEmap(ZoltDataService* service, const QString& requestId,
                                                  const QAutomationParams& params);
QAutomationBridge::OperationResult listTestChannels(ZoltDataService* service, const QString& requestId,
                                                    const QAutomationParams& params);

// The client export tasks of the data service's task list that have not
// started or are running, in list order.
QList<BackgroundTaskObject*> pendingExportTasks(ZoltDataService* service);

// ---- named-object hooks ----
// True when `objectName` begins (case-sensitively) with an allowed prefix.
bool isTestObjectAllowed(const QString& objectName);
// The one object below `root` named exactly `objectName`; null with `code`
// OBJECT_NOT_FOUND or OBJECT_NOT_UNIQUE otherwise.
QObject* findTestObject(QObject* root, const QString& objectName, QString* code);
// A property value as JSON: booleans, signed integers and doubles as
// themselves, anything else as its text.
QJsonValue testPropertyToJson(const QVariant& value);
// A JSON value for a property of `propertyType` (a QMetaType id): numbers
// cut towards zero for signed integer properties; null, arrays and objects
// as empty text.
QVariant testPropertyFromJson(const QJsonValue& value, int propertyType);

// The checks on the request's members come first and touch no UI.
QAutomationBridge::OperationResult clickTestObject(const QJsonObject& params);
QAutomationBridge::OperationResult getTestObjectProperty(const QJsonObject& params);
QAutomationBridge::OperationResult setTestObjectProperty(const QJsonObject& params);

} // namespace automationdata
