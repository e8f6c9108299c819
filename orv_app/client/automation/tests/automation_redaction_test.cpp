/*
 * Checks the functions that turn automation requests and results into log text, so that secrets
 * and unexpected fields stay out of the log and control characters cannot split a line. Each test
 * stands alone and shares nothing but the constant key list. Most feed a table of inputs to one
 * function and compare the exact text, so a change in the log format shows up here first. The last
 * test covers the name splitting on which the choice of sensitive fields rests.
 */
#include "automation/qautomationlogredaction.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace {
// The 25 keys whose values may appear in a log line. They must stay in sorted order: QJsonObject
// iterates its keys sorted, and the tests below take the first 20 or 21 of this list as the ones a
// summary meets first.
const QStringList kLoggable{"action", "audio",     "button", "cameraId", "category", "channelId", "col",
                            "dest",   "direction", "emapId", "enabled",  "format",   "frame",     "guid",
                            "id",     "index",     "key",    "limit",    "mode",     "offset",    "page",
                            "pid",    "port",      "row",    "scope"};
} // namespace

TEST(AutomationRedaction, EscapeForLog)
{
    // Newline, return and tab get their short escapes, other control characters and 0x7f get two
    // hex digits, and the non-ASCII letter passes unchanged.
    EXPECT_EQ(escapeForLog(QString::fromUtf8("a\nb\rc\td\x1b\x7f\x01 é")),
              QString::fromUtf8("a\\nb\\rc\\td\\x1b\\x7f\\x01 é"));
    EXPECT_EQ(escapeForLog(QString()), QString());
}

TEST(AutomationRedaction, ValueSummaries)
{
    // Text of exactly 32 hex digits, in either case, is cut to its first eight. The rows with 31
    // digits, 33 digits, and 32 characters ending in "g" pin the edges of that rule by staying
    // whole.
    const struct {
        QJsonValue value;
        const char* text;
    } cases[] = {
        {true, "true"},
        {3.0, "3"},
        {-42, "-42"},
        {0.1, "0.1"},
        {2.5, "2.5"},
        {1e20, "1e+20"},
        {QJsonValue(), "null"},
        {QJsonArray(), "[array:0]"},
        {QJsonArray{1, 2, "x"}, "[array:3]"},
        {QJsonObject{{"a", 1}}, "{object}"},
        {"0123456789abcdefABCDEF0123456789", "01234567..."},
        {"0123456789abcdefABCDEF012345678", "0123456789abcdefABCDEF012345678"},
        {"0123456789abcdefABCDEF01234567890", "0123456789abcdefABCDEF01234567890"},
        {"0123456789abcdefABCDEF012345678g", "0123456789abcdefABCDEF012345678g"},
        {"two\nlines", "two\\nlines"},
        {QJsonValue(QJsonValue::Undefined), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(summarizeJsonValueForLog(c.value), QString::fromUtf8(c.text)) << c.text;
}

TEST(AutomationRedaction, ParamSummaries)
{
    EXPECT_EQ(summarizeParamsForLog({}), "keys=[]");
    // A key can be treated in three ways: channelId is named with its value, text is named without
    // it, and password is merely counted as unknown, so not even its name is logged.
    EXPECT_EQ(summarizeParamsForLog({{"channelId", "C1"}, {"password", "hunter2"}, {"text", "free"}}),
              "keys=[channelId,text,+1 unknown] channelId=C1");
    EXPECT_EQ(summarizeParamsForLog({{"a1", 1}, {"b2", 2}, {"c3", 3}}), "keys=[+3 unknown]");
    // These two names are listed, but their values are left out.
    EXPECT_EQ(summarizeParamsForLog({{"automationSecret", "s3cr3t"}, {"pinCode", "1234"}}),
              "keys=[automationSecret,pinCode]");

    QJsonObject many;
    for (const QString& key : kLoggable)
        many.insert(key, 1);
    // The cap of 20 applies to the names and to the values alike; 25 keys less 20 leaves "+5
    // more".
    const QString summary = summarizeParamsForLog(many);
    QStringList first20 = kLoggable.mid(0, 20);
    QStringList values;
    for (const QString& key : first20)
        values.append(key + "=1");
    EXPECT_EQ(summary, "keys=[" + first20.join(',') + ",+5 more] " + values.join(' '));

    QJsonObject mixed;
    for (const QString& key : kLoggable.mid(0, 21))
        mixed.insert(key, true);
    mixed.insert("password", "x");
    mixed.insert("zzz", "y");
    // Of 21 loggable keys one is over the cap, giving "+1 more"; password and zzz give "+2
    // unknown", which is counted apart and printed first.
    const QString mixedSummary = summarizeParamsForLog(mixed);
    EXPECT_TRUE(mixedSummary.contains("scope") == false);
    EXPECT_TRUE(mixedSummary.contains(",+2 unknown,+1 more]")) << mixedSummary.toStdString();
    EXPECT_FALSE(mixedSummary.contains("password"));

    // Only the value part is cut, after 512 units.
    const QString longText(600, 'v');
    const QString cut = summarizeParamsForLog({{"action", longText}, {"text", "t"}});
    // "action=" takes 7 of the 512 units, so 505 of the 600 letters remain before the dots.
    EXPECT_EQ(cut, "keys=[action,text] " + ("action=" + longText).left(512) + "...");
    // Marker-like text inside a value stays as it is.
    EXPECT_EQ(summarizeParamsForLog({{"id", "%1 %2"}}), "keys=[id] id=%1 %2");
}

TEST(AutomationRedaction, ResultSummaries)
{
    // A result counts as an error when code, message and httpStatus are all there; a code alone is
    // still "ok". A status given as text, like "418", is reported as 500, and fields such as path
    // are dropped.
    const struct {
        QJsonObject result;
        const char* text;
    } cases[] = {
        {{{"status", "ok"}, {"taskID", "t1"}, {"path", "/secret/place"}}, "ok taskID=t1"},
        {{{"status", "running"}}, "ok status=running"},
        {{{"count", 3}, {"code", "DOCS_OK"}}, "ok code=DOCS_OK count=3"},
        {{}, "ok"},
        {{{"code", "PERMISSION_DENIED"}, {"message", "m"}, {"httpStatus", 403}},
         "error:PERMISSION_DENIED httpStatus:403"},
        {{{"code", "X\n"}, {"message", "m"}, {"httpStatus", "418"}}, "error:X\\n httpStatus:500"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(summarizeResultForLog(c.result), QString::fromUtf8(c.text)) << c.text;
}

TEST(AutomationRedaction, LevelsAndQuietMethods)
{
    const struct {
        const char* method;
        QtMsgType level;
    } cases[] = {
        {"cameras.list", QtDebugMsg},      {"task.status", QtDebugMsg},      {"screenshot.window", QtInfoMsg},
        {"screenshot.channel", QtInfoMsg}, {"Screenshot.window", QtInfoMsg}, {"eventRule.wizard.screenshot", QtInfoMsg},
        {"ptz.move", QtInfoMsg},           {"profile.login", QtInfoMsg},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rpcLogLevelFor(c.method), c.level) << c.method;
    // Quiet names match exactly: "Health" differs by case, and docs.other shows that the docs
    // prefix is not enough.
    for (const char* quiet : {"docs.index", "docs.guide", "docs.method", "health"})
        EXPECT_TRUE(isQuietAutomationMethod(quiet)) << quiet;
    for (const char* loud : {"Health", "self", "docs.other"})
        EXPECT_FALSE(isQuietAutomationMethod(loud)) << loud;
}

TEST(AutomationRedaction, SensitiveFieldNames)
{
    // Names are split into lower-case words and whole words are judged. In OTPInput the last
    // capital of the run starts the next word, giving otp and input. In user2FA the digit stays
    // with user, so the word 2fa does not arise and the name is not sensitive.
    const struct {
        const char* name;
        QStringList words;
        bool sensitive;
    } cases[] = {
        {"pinCode", {"pin", "code"}, true},
        {"userPassword", {"user", "password"}, true},
        {"access_token", {"access", "token"}, true},
        {"OTPInput", {"otp", "input"}, true},
        {"PINCode", {"pin", "code"}, true},
        {"automationSecret", {"automation", "secret"}, true},
        {"OTP_input", {"otp", "input"}, true},
        {"2fa_code", {"2fa", "code"}, true},
        {"passWord", {"pass", "word"}, false},
        {"twoStepCode", {"two", "step", "code"}, false},
        {"user2FA", {"user2", "fa"}, false},
        {"my2fa_code", {"my2fa", "code"}, false},
        {"--", {}, false},
        {"", {}, false},
    };
    for (const auto& c : cases) {
        // Comparing the words as well as the verdict shows whether the splitting or the word list
        // is at fault.
        EXPECT_EQ(splitKeyWords(c.name), c.words) << c.name;
        EXPECT_EQ(isSensitiveFieldName(c.name), c.sensitive) << c.name;
    }
}
