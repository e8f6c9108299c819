// Which frames answer a request, the status they give, the profile list
// filter and the exit codes of profile commands.
#include "rpcresponse.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Feeds literal JSON frames to the response parser and checks which are taken as the answer, what
// status and body they give, and which exit code a profile command draws from them. Most tests
// walk a table and start each row with an empty RpcResponse, so a rejected frame shows up as one
// left at its defaults. The profile list filter is tested apart from the parser, on objects made
// by obj().
QJsonObject obj(const char* json)
{
    // Text that does not parse gives an empty object and no error, so a typing slip in a literal
    // shows up only as a failed comparison.
    return QJsonDocument::fromJson(json).object();
}

// In rows that are not accepted, the last three fields describe the untouched response: not ok,
// status 0 and an empty body.
struct FrameCase
{
    const char* frame;
    bool accepted;
    bool ok;
    int status;
    const char* body; // result when ok, else error
};

TEST(CtrlResponse, PlainCallFrames)
{
    // The request id is "opc_1". A frame without an id is accepted, but another text id or the
    // number 1 is not. Unreadable text and a bare array are accepted as failures with status 500,
    // so they end the call. statusHint counts only as a whole number: 403 is used, while "404" as
    // text and 40.5 both fall back to 500. A result that is not an object still succeeds, with an
    // empty body.
    const FrameCase cases[] = {
        {R"({"jsonrpc":"2.0","result":{"items":[]}})", true, true, 200, R"({"items":[]})"},
        {R"({"id":"opc_1","result":{"a":1}})", true, true, 200, R"({"a":1})"},
        {R"({"id":"opc_2","result":{"a":1}})", false, false, 0, "{}"},
        {R"({"id":1,"result":{"a":1}})", false, false, 0, "{}"},
        {R"({"id":"opc_1","result":[1,2]})", true, true, 200, "{}"},
        {R"({"id":"opc_1","error":{"code":-32000,"message":"m","data":{"statusHint":403,"code":"TRUST_REQUIRED"}}})",
         true, false, 403, R"({"code":-32000,"data":{"code":"TRUST_REQUIRED","statusHint":403},"message":"m"})"},
        {R"({"id":"opc_1","error":{"code":-32601,"message":"Method not found"}})", true, false, 500,
         R"({"code":-32601,"message":"Method not found"})"},
        {R"({"id":"opc_1","error":{"data":{"statusHint":"404"}}})", true, false, 500, R"({"data":{"statusHint":"404"}})"},
        {R"({"id":"opc_1","error":{"data":{"statusHint":40.5}}})", true, false, 500, R"({"data":{"statusHint":40.5}})"},
        {R"({"id":"opc_1"})", true, false, 500, R"({"code":"INVALID_JSON_RPC_ENVELOPE"})"},
        {"not json", true, false, 500, R"({"code":"INVALID_JSON_RPC_RESPONSE"})"},
        {"[1]", true, false, 500, R"({"code":"INVALID_JSON_RPC_RESPONSE"})"},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.frame);
        // Must be new for each row, because the checks on rejected frames rely on the default
        // values.
        RpcResponse r;
        EXPECT_EQ(parseRpcResponse(QString::fromUtf8(c.frame), QStringLiteral("opc_1"), r), c.accepted);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(QJsonDocument(replyBody(r)).toJson(QJsonDocument::Compact).toStdString(), c.body);
    }
}

TEST(CtrlResponse, OpenSocketFramesMatchTheExpectedId)
{
    struct Case
    {
        const char* frame;
        QJsonValue expected;
        bool accepted;
    };
    // Unlike the plain call, unreadable text is skipped here, and a missing id matches only when
    // the expected id is Undefined, which also matches any other id. The number 7 accepts 7 and
    // "7" but not "07", and 7.5 does not accept "7". The text "7" does not accept the number 7.
    const Case cases[] = {
        {"not json", QJsonValue(QStringLiteral("x")), false},
        {R"({"id":"x","result":{}})", QJsonValue(QStringLiteral("x")), true},
        {R"({"id":"y","result":{}})", QJsonValue(QStringLiteral("x")), false},
        {R"({"result":{}})", QJsonValue(QStringLiteral("x")), false},
        {R"({"result":{}})", QJsonValue(QJsonValue::Undefined), true},
        {R"({"id":"q","result":{}})", QJsonValue(QJsonValue::Undefined), true},
        {R"({"id":7,"result":{}})", QJsonValue(7), true},
        // The automation server writes every id as text.
        {R"({"id":"7","result":{}})", QJsonValue(7), true},
        {R"({"id":"07","result":{}})", QJsonValue(7), false},
        {R"({"id":"7","result":{}})", QJsonValue(7.5), false},
        {R"({"id":7,"result":{}})", QJsonValue(QStringLiteral("7")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        RpcResponse r;
        EXPECT_EQ(parseRpcResponseMatching(QString::fromUtf8(c.frame), c.expected, r), c.accepted);
        EXPECT_EQ(r.status, c.accepted ? 200 : 0);
    }
}

TEST(CtrlResponse, ProfileListKeepsNamedProfilesOnly)
{
    // Only the second entry has usable text in both fields. The others fail on a blank guid, a
    // numeric guid and an entry that is no object. The kept name " B " is not trimmed, and the
    // unrelated key "other" survives.
    QJsonObject body = obj(R"({"items":[{"profileGuid":" ","profileName":"A"},{"profileGuid":"g","profileName":" B "},
        {"profileGuid":1,"profileName":"C"},"x"],"other":1})");
    filterProfileList(QStringLiteral("profile.list"), body);
    EXPECT_EQ(body, obj(R"({"count":1,"items":[{"profileGuid":"g","profileName":" B "}],"other":1})"));

    // A body without items still gains an empty array and a zero count, so readers of the list
    // find both keys.
    QJsonObject empty;
    filterProfileList(QStringLiteral("profile.list"), empty);
    EXPECT_EQ(empty, obj(R"({"count":0,"items":[]})"));

    // The method name decides: for any method but the list, even an entry with an empty guid stays
    // and no count is added.
    QJsonObject untouched = obj(R"({"items":[{"profileGuid":""}]})");
    filterProfileList(QStringLiteral("profile.current"), untouched);
    EXPECT_EQ(untouched, obj(R"({"items":[{"profileGuid":""}]})"));
}

TEST(CtrlResponse, ProfileExitCodes)
{
    struct Case
    {
        const char* frame;
        const char* code;
        int exit;
    };
    // The error code may sit in the error itself, in data as code or errorCode, or in
    // data.details; TARGET_MISMATCH shows that data.code wins over details.code. The match is
    // case-sensitive, so "auth_failed" is reported as it stands but exits with -1, not the -24 of
    // AUTH_FAILED. A success field holding the text "false" also counts as a failure.
    const Case cases[] = {
        {R"({"result":{"status":"ok"}})", "", 0},
        {R"({"result":{"success":true}})", "", 0},
        {R"({"result":{"success":false,"error":{"code":"AUTH_FAILED"}}})", "AUTH_FAILED", -24},
        // A refusal without a known code is a failure too, even answered 200.
        {R"({"result":{"success":false,"error":{"code":"SOMETHING_ELSE"}}})", "SOMETHING_ELSE", -1},
        {R"({"result":{"success":"false"}})", "", -1},
        {R"({"error":{"code":-32000,"message":"m","data":{"statusHint":403,"code":"TRUST_REQUIRED"}}})",
         "TRUST_REQUIRED", -1},
        {R"({"error":{"code":"TWO_FACTOR_REQUIRED","data":{"statusHint":401}}})", "TWO_FACTOR_REQUIRED", -25},
        {R"({"error":{"code":-1,"data":{"statusHint":401,"errorCode":"TWO_FACTOR_EXPIRED"}}})", "TWO_FACTOR_EXPIRED",
         -26},
        {R"({"error":{"code":-32000,"data":{"statusHint":404,"details":{"code":"SESSION_NOT_FOUND"}}}})",
         "SESSION_NOT_FOUND", -27},
        {R"({"error":{"code":-32000,"data":{"statusHint":409,"code":"TARGET_MISMATCH","details":{"code":"X"}}}})",
         "TARGET_MISMATCH", -30},
        {R"({"error":{"data":{"statusHint":400,"details":{"code":"MISSING_PROFILE_GUID"}}}})", "MISSING_PROFILE_GUID",
         -32},
        {R"({"error":{"data":{"statusHint":400,"details":{"code":"MEMBER_REQUIRED"}}}})", "MEMBER_REQUIRED", -33},
        {R"({"error":{"data":{"statusHint":400,"details":{"code":"NO_STORED_CREDENTIALS"}}}})",
         "NO_STORED_CREDENTIALS", -31},
        {R"({"error":{"data":{"statusHint":409,"details":{"code":"SESSION_ALREADY_ACTIVE"}}}})",
         "SESSION_ALREADY_ACTIVE", -29},
        {R"({"error":{"data":{"statusHint":502,"details":{"code":"RECONNECT_FAILED"}}}})", "RECONNECT_FAILED", -28},
        {R"({"error":{"data":{"statusHint":401,"details":{"code":"auth_failed"}}}})", "auth_failed", -1},
        {R"({"error":{"message":"x"}})", "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        RpcResponse r;
        // These frames carry no id, so the empty expected id plays no part. The check is fatal
        // because the two below would otherwise judge a default response.
        ASSERT_TRUE(parseRpcResponse(QString::fromUtf8(c.frame), QString(), r));
        EXPECT_EQ(extractErrorCode(r).toStdString(), c.code);
        EXPECT_EQ(profileExitCode(r), c.exit);
    }
}

} // namespace
