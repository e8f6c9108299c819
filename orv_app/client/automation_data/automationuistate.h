#pragma once
// The read-only UI-state operations of the automation bridge: which tab of
// the main frame is in front (ui.getActiveTab) and how far the face-search
// tab has got (ui.getFaceSearchState). Both read QML properties of the main
// frame on the GUI thread and change nothing.

#include <QString>
#include <QStringList>

#include "automation/qautomationbridge.h"

class ZoltDataService;

namespace automationdata {

// The tab names automation works with, in the order answered.
const QStringList& validTabNames();

QAutomationBridge::OperationResult getActiveTab(ZoltDataService* service, const QString& requestId,
                                                const QAutomationParams& params);
QAutomationBridge::OperationResult getFaceSearchState(ZoltDataService* service, const QString& requestId,
                                                      const QAutomationParams& params);

} // namespace automationdata
