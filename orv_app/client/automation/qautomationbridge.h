#pragma once
// Result of one bridge operation (display and data operations of the
// automation methods).

#include "automation/qautomationserver.h"

#include <QJsonObject>

namespace QAutomationBridge {
struct OperationResult {
    QJsonObject result;
    QAutomationServer::ErrorPayload error;
    bool ok() const { return error.code.isEmpty(); }
};
} // namespace QAutomationBridge
