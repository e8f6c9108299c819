/*
 * Feeds operations in tests and reads back what they answer. paramsOf builds the parameters, for a
 * test's own calls and for the table of search refusals alike; answerOf takes an operation's
 * result and, when that is still pending, waits for the reply before handing back plain JSON. Each
 * case of the table carries the expected code and message beside its parameters, so a test can
 * loop over them. GrantingRights answers the rights questions with fixed values and keeps no
 * state, so no login or setup has to come first.
 */
#pragma once
// What the data operations' tests share: request parameters from pairs and
// an operation's answer, at once or once its pending reply resolves.

#include <optional>
#include <vector>

#include <QJsonObject>
#include <gtest/gtest.h>

#include "automation/qautomationbridge.h"
#include "automation/qautomationparams.h"
#include "automation/qautomationrightssource.h"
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
    // An operation that finished at once has no pending reply, so its result is converted directly
    // and no wait is started.
    if (!r.pending)
        return r.toJson();
    std::optional<QJsonObject> value;
    r.pending->onResolved([&value](const QJsonObject& v) { value = v; });
    // EXPECT, not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. After a timeout the failure is recorded, the test goes on and the caller gets an
    // empty object.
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
    // Epoch milliseconds as text; the two lie 3,600,000 ms apart, which is one hour.
    const QString start = QStringLiteral("1700000000000");
    const QString hour = QStringLiteral("1700003600000");
    // The second case sets both ends to the same instant, which pins down that an equal start and
    // end is refused, not just a reversed pair. The timeout case uses 30001, the first value past
    // the limit of 30000.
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

// An account that may do everything.
class GrantingRights final : public QAutomationRightsSource {
public:
    bool hasAccessRights() const override { return true; }
    bool rightsLoaded() const override { return true; }
    bool logManagementRight() const override { return true; }
    bool channelManagementRight() const override { return true; }
    bool isAdminRole() const override { return true; }
    bool isAdminGroup() const override { return true; }
    bool hasChannel(const QString&) const override { return true; }
    // The one right refused here: a test that needs support export cannot get it from this class.
    bool supportExportRight(const QString&) const override { return false; }
    std::optional<ChannelRight> channelRight(const QString&) const override
    {
        return ChannelRight{true, true, true, true, true};
    }
    bool hasView(const QString&) const override { return true; }
    bool viewShowRight(const QString&) const override { return true; }
    bool hasEmap(const QString&) const override { return true; }
    bool emapShowRight(const QString&) const override { return true; }
    QString activeTileChannelId() const override { return QString(); }
    QString tileChannelId(const QString&) const override { return QString(); }
};

} // namespace orvtest
