#pragma once
// What the data operations' tests share: request parameters from pairs and
// an operation's answer, at once or once its pending reply resolves.

#include <optional>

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

} // namespace orvtest
