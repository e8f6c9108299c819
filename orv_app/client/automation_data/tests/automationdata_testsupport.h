#pragma once
// What the data operations' tests share: request parameters from pairs and
// an operation's answer, at once or once its pending reply resolves.

#include <optional>
#include <vector>

#include <QJsonObject>
#include <gtest/gtest.h>

#include "automation/qautomationbridge.h"
#include "automation/qautomationparams.h"
#include "clienttestsupport.h"

namespace orvtest {

inline QAutomationParams paramsOf(std::initializer_list<std::pair<QString, QString>> pairs)
{
    QAutomationParams params;
    for (const auto& [key, value] : pairs)
        params.insert(key, value);
    return params;
}

inline QJsonObject answerOf(const QAutomationBridge::OperationResult& r, int ms = 15000)
{
    if (!r.pending)
        return r.toJson();
    std::optional<QJsonObject> value;
    r.pending->onResolved([&value](const QJsonObject& v) { value = v; });
    EXPECT_TRUE(orvtest::waitFor([&] { return value.has_value(); }, ms)) << "no answer";
    return value.value_or(QJsonObject{});
}

// The refusals of a control-backed search's time range and page window, in
// check order, each with the next field also wrong: the first error wins.
struct SearchCheckCase {
    QAutomationParams params;
    const char* code;
    const char* message;
};
inline std::vector<SearchCheckCase> searchWindowCheckCases()
{
    const QString start = QStringLiteral("1700000000000");
    const QString hour = QStringLiteral("1700003600000");
    return {{paramsOf({{"endTime", hour}}), "MISSING_PARAMETER", "Missing required parameter: startTime"},
            {paramsOf({{"startTime", hour}, {"endTime", hour}}), "INVALID_ARGUMENT",
             "startTime must be earlier than endTime"},
            {paramsOf({{"startTime", start}, {"endTime", hour}, {"timeout", "30001"}, {"offset", "-1"}}),
             "INVALID_ARGUMENT",
             "timeout must not exceed 30000 ms; the automation transport aborts the request at that deadline, so a "
             "larger value can never take effect"},
            {paramsOf({{"startTime", start}, {"endTime", hour}, {"offset", "-1"}, {"limit", "0"}}), "INVALID_ARGUMENT",
             "offset must be a non-negative integer"},
            {paramsOf({{"startTime", start}, {"endTime", hour}, {"limit", "0"}, {"channelId", "NO-SUCH"}}),
             "INVALID_ARGUMENT", "limit must be a positive integer"}};
}

} // namespace orvtest
