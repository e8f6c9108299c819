#pragma once
// search.licensePlate: the servers' licence-plate reads searched through the
// search manager's licence-plate control and answered as one window of its
// result model. The operation answers pending while the control searches;
// nothing blocks the GUI thread.

#include <QString>

#include "automation/qautomationbridge.h"

class ZoltDataService;

namespace automationdata {

// The plate text of a request: plateNumber trimmed, else plate trimmed (a
// plateNumber of blanks gives way to plate); empty means every plate.
QString plateTextParam(const QAutomationParams& params);

// search.licensePlate: startTime, endTime, timeout, offset, limit, then the
// channel (channelID or channelId; empty: no scope, every server's reads)
// and the plate text. Answers items, count, offset, limit and total.
QAutomationBridge::OperationResult searchLicensePlates(ZoltDataService* service, const QString& requestId,
                                                       const QAutomationParams& params);

} // namespace automationdata
