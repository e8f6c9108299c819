// The frame of the automation data operations: the validators and readers by
// table, the wait on a real search control, and the JSON requests on a
// network access manager against the recording-server simulator.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "SimulatorFixture.h"
#include "automation_data/automationdataparams.h"
#include "automation_data/automationhttp.h"
#include "automation_data/automationsearchwait.h"
#include "search/qardunsearchcontrols.h"
#include "clienttestsupport.h"

using namespace automationdata;

namespace {

// QCoreApplication keeps references to argc and argv, so both must live as long as it does, hence
// the statics. The instance is made on the first call and kept to the end of the process; timers
// and network replies need its event loop.
QCoreApplication* app()
{
    static int argc = 1;
    static char name[] = "automation_data_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance = new QCoreApplication(argc, argv);
    return instance;
}

// Keys and values are stored as given, spaces included, so trimming is left to the readers under
// test.
QAutomationParams paramsOf(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    QAutomationParams params;
    for (const auto& [key, value] : pairs)
        params.insert(QString::fromUtf8(key), QString::fromUtf8(value));
    return params;
}

// Text that is no JSON, or whose top level is not an object, gives an empty object. Checks that
// expect an empty result therefore cannot tell the two apart.
QJsonObject objectOf(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// One validator case: the params, what the validator gives and the error.
struct IntCase {
    const char* what;
    // An absent key and an empty value are different cases: without a timeout the default 30000
    // applies, while timeout "" is an error.
    std::optional<const char*> value; // nullopt: key absent
    // Checked on errors too, because each validator has a fixed value to return then: -1 for
    // timeout, 50 for limit, 0 for offset and 1 for page.
    int expected;
    const char* code;    // "" when no error
    const char* message; // checked when code is set
};

using IntValidator = int (*)(const QAutomationParams&, ErrorPayload*);

// Runs each case with fresh params and a fresh error record, so no case sees what an earlier one
// left. The validator is a plain function pointer, so the lambdas passed in must not capture
// anything.
void runIntTable(const char* key, IntValidator validator, const std::vector<IntCase>& cases)
{
    for (const IntCase& c : cases) {
        SCOPED_TRACE(std::string(key) + ": " + c.what);
        // An unrelated key is always present, so "absent" means that this key is missing, not that
        // the params are empty.
        QAutomationParams params = paramsOf({{"other", "1"}});
        if (c.value)
            params.insert(QString::fromUtf8(key), QString::fromUtf8(*c.value));
        ErrorPayload error;
        EXPECT_EQ(c.expected, validator(params, &error));
        EXPECT_EQ(QString::fromUtf8(c.code), error.code);
        // The status is compared only for errors. On success the record holds its default, 500,
        // which says nothing about the call.
        if (*c.code) {
            EXPECT_EQ(QString::fromUtf8(c.message), error.message);
            EXPECT_EQ(400, error.httpStatus);
        }
    }
}

const char* const kTimeoutWord = "timeout must be a positive integer in milliseconds";

TEST(AutomationDataParams, TimeoutTable)
{
    // Its own message, for a number that is valid but above the bound: 30000 passes and 30001 gets
    // this text.
    const char* tooLong = "timeout must not exceed 30000 ms; the automation transport aborts the request at that "
                          "deadline, so a larger value can never take effect";
    // 99999999999 does not fit in an int, so it fails as a number and gets the general message,
    // not the one about the limit.
    runIntTable("timeout", [](const QAutomationParams& p, ErrorPayload* e) { return timeoutParam(p, e); },
                {{"absent", std::nullopt, 30000, "", ""},
                 {"spaces", " 500 ", 500, "", ""},
                 {"the bound", "30000", 30000, "", ""},
                 {"one above", "30001", -1, "INVALID_ARGUMENT", tooLong},
                 {"zero", "0", -1, "INVALID_ARGUMENT", kTimeoutWord},
                 {"negative", "-5", -1, "INVALID_ARGUMENT", kTimeoutWord},
                 {"fraction", "1.5", -1, "INVALID_ARGUMENT", kTimeoutWord},
                 {"letters", "abc", -1, "INVALID_ARGUMENT", kTimeoutWord},
                 {"empty", "", -1, "INVALID_ARGUMENT", kTimeoutWord},
                 {"overflow", "99999999999", -1, "INVALID_ARGUMENT", kTimeoutWord}});
    // The record is cleared first: an earlier error does not survive a good value.
    ErrorPayload error{QStringLiteral("OLD"), QStringLiteral("old"), 418};
    // Starts with a filled record of status 418. After the good value the code is empty and the
    // status is back at 500.
    EXPECT_EQ(700, timeoutParam(paramsOf({{"timeout", "700"}}), &error));
    EXPECT_TRUE(error.code.isEmpty());
    EXPECT_EQ(500, error.httpStatus);
}

TEST(AutomationDataParams, CountTables)
{
    // Unlike timeout, a limit above the cap is lowered without an error: 501 and 100000 both give
    // 500. Zero and unreadable text are errors and return the default, 50.
    runIntTable("limit", [](const QAutomationParams& p, ErrorPayload* e) { return limitParam(p, "limit", e); },
                {{"absent", std::nullopt, 50, "", ""},
                 {"one", "1", 1, "", ""},
                 {"the cap", "500", 500, "", ""},
                 {"above the cap", "501", 500, "", ""},
                 {"far above", "100000", 500, "", ""},
                 {"zero", "0", 50, "INVALID_ARGUMENT", "limit must be a positive integer"},
                 {"blank", "  ", 50, "INVALID_ARGUMENT", "limit must be a positive integer"},
                 {"letters", "ten", 50, "INVALID_ARGUMENT", "limit must be a positive integer"}});
    // A refused offset returns 0, the same as a valid "0", so a caller has to look at the error
    // code and not at the value. "+12" is read as 12, but "2.0" is refused although it is a whole
    // number.
    runIntTable("offset", [](const QAutomationParams& p, ErrorPayload* e) { return nonNegativeIntParam(p, "offset", e); },
                {{"absent", std::nullopt, 0, "", ""},
                 {"zero", "0", 0, "", ""},
                 {"plus sign", "+12", 12, "", ""},
                 {"negative", "-1", 0, "INVALID_ARGUMENT", "offset must be a non-negative integer"},
                 {"empty", "", 0, "INVALID_ARGUMENT", "offset must be a non-negative integer"},
                 {"fraction", "2.0", 0, "INVALID_ARGUMENT", "offset must be a non-negative integer"}});
    const char* pageWord = "page must be a positive integer (1-based page number)";
    // Pages count from 1, and 1 is also what an error returns, so here too the code alone shows
    // the failure.
    runIntTable("page", [](const QAutomationParams& p, ErrorPayload* e) { return pageParam(p, "page", e); },
                {{"absent", std::nullopt, 1, "", ""},
                 {"third", " 3", 3, "", ""},
                 {"zero", "0", 1, "INVALID_ARGUMENT", pageWord},
                 {"empty", "", 1, "INVALID_ARGUMENT", pageWord}});
}

// The sort order is read without regard to case or outer spaces and returned in capitals. A wrong
// or empty value returns the given default, DESC, together with an error; an absent one returns it
// without.
TEST(AutomationDataParams, SortOrderAndAliases)
{
    struct Case {
        std::optional<const char*> value;
        const char* expected;
        bool fails;
    };
    for (const Case& c : std::vector<Case>{{std::nullopt, "DESC", false},
                                           {"asc", "ASC", false},
                                           {"AsC", "ASC", false},
                                           {" desc ", "DESC", false},
                                           {"up", "DESC", true},
                                           {"", "DESC", true}}) {
        SCOPED_TRACE(c.value.value_or("(absent)"));
        QAutomationParams params;
        if (c.value)
            params.insert("sortOrder", *c.value);
        ErrorPayload error;
        EXPECT_EQ(QString::fromUtf8(c.expected), sortOrderParam(params, "sortOrder", "DESC", &error));
        EXPECT_EQ(c.fails ? QStringLiteral("sortOrder must be 'ASC' or 'DESC'") : QString(), error.message);
    }
    // A blank first key counts as missing, so the alias is used and its value trimmed: " b " gives
    // "b". When both have text the first wins, and without an alias argument the other spelling is
    // not looked at.
    EXPECT_EQ("b", paramWithAlias(paramsOf({{"channelID", "  "}, {"channelId", " b "}}), "channelID", "channelId"));
    EXPECT_EQ("a", paramWithAlias(paramsOf({{"channelID", "a"}, {"channelId", "b"}}), "channelID", "channelId"));
    EXPECT_EQ("", paramWithAlias(paramsOf({{"channelId", "b"}}), "channelID"));
    // taskId goes before id whatever the order of the pairs, and id is used once taskId is empty.
    // Both come back trimmed.
    EXPECT_EQ("t1", taskIdParam(paramsOf({{"id", "i1"}, {"taskId", " t1"}})));
    EXPECT_EQ("i1", taskIdParam(paramsOf({{"taskId", ""}, {"id", "i1 "}})));
}

TEST(AutomationDataParams, TimestampsAndRanges)
{
    struct Case {
        std::optional<const char*> value;
        const char* code;
        const char* message;
    };
    // A blank value is reported as missing, not as invalid. Zero, negative and fractional numbers
    // are invalid, and outer spaces are accepted.
    for (const Case& c : std::vector<Case>{
             {std::nullopt, "MISSING_PARAMETER", "Missing required parameter: startTime"},
             {"   ", "MISSING_PARAMETER", "Missing required parameter: startTime"},
             {"0", "INVALID_ARGUMENT", "startTime must be a positive Unix timestamp in milliseconds"},
             {"-1000", "INVALID_ARGUMENT", "startTime must be a positive Unix timestamp in milliseconds"},
             {"12.5", "INVALID_ARGUMENT", "startTime must be a positive Unix timestamp in milliseconds"},
             {" 1700000000000 ", "", ""}}) {
        SCOPED_TRACE(c.value.value_or("(absent)"));
        QAutomationParams params;
        if (c.value)
            params.insert("startTime", *c.value);
        QDateTime when;
        ErrorPayload error;
        // An empty code stands for success, so !*c.code is the return value to expect. The time is
        // looked at only in that case.
        EXPECT_EQ(!*c.code, requireTimestampParam(params, "startTime", &when, &error));
        EXPECT_EQ(QString::fromUtf8(c.code), error.code);
        EXPECT_EQ(QString::fromUtf8(c.message), error.message);
        if (!*c.code) {
            EXPECT_EQ(1700000000000, when.toMSecsSinceEpoch());
            // The time spec is pinned as well as the instant, since the same milliseconds in UTC
            // would pass the line above.
            EXPECT_EQ(Qt::LocalTime, when.timeSpec());
        }
    }

    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1700000000000);
    struct Range {
        // Milliseconds from start to end. A negative span puts the end before the start.
        qint64 span;
        const char* startBeforeEnd; // code of requireStartBeforeEnd
        const char* exportCode;
        const char* exportMessage;
    };
    // Spans of 0 and -5 give the order error from the export check too, so order is checked before
    // length. 29999 ms is one short of the minimum and 30000 ms is just enough.
    for (const Range& r : std::vector<Range>{
             {0, "INVALID_ARGUMENT", "INVALID_ARGUMENT", "startTime must be earlier than endTime"},
             {-5, "INVALID_ARGUMENT", "INVALID_ARGUMENT", "startTime must be earlier than endTime"},
             {1, "", "EXPORT_RANGE_TOO_SHORT", "Export duration must be at least 30 seconds; requested 1 ms"},
             {29999, "", "EXPORT_RANGE_TOO_SHORT", "Export duration must be at least 30 seconds; requested 29999 ms"},
             {30000, "", "", ""}}) {
        SCOPED_TRACE(r.span);
        const QDateTime end = start.addMSecs(r.span);
        // Each check gets its own record, so an error from the first cannot pass for one from the
        // second.
        ErrorPayload order;
        EXPECT_EQ(!*r.startBeforeEnd, requireStartBeforeEnd(start, end, &order));
        EXPECT_EQ(QString::fromUtf8(r.startBeforeEnd), order.code);
        ErrorPayload range;
        EXPECT_EQ(!*r.exportCode, requireExportRange(start, end, &range));
        EXPECT_EQ(QString::fromUtf8(r.exportCode), range.code);
        EXPECT_EQ(QString::fromUtf8(r.exportMessage), range.message);
        if (*r.exportCode) {
            EXPECT_EQ(400, range.httpStatus);
        }
    }
}

TEST(AutomationDataReaders, TaskIdsErrorsAndStateNames)
{
    struct IdCase {
        const char* reply;
        const char* id;
    };
    // The first id that is a non-blank string wins. The number 7 is skipped for task_id, a blank
    // id for taskID, and the members of result are read only when the outer ones give nothing. A
    // result that is a string holds no id.
    for (const IdCase& c : std::vector<IdCase>{{R"({"id":7,"task_id":"T-1"})", "T-1"},
                                               {R"({"result":{"guid":" G-2 "}})", "G-2"},
                                               {R"({"id":" ","taskID":"X","result":{"id":"inner"}})", "X"},
                                               {R"({"guid":"outer","result":{"id":"inner"}})", "outer"},
                                               {R"({"id":"","result":{"task_id":"R-3"}})", "R-3"},
                                               {R"({"result":"flat"})", ""},
                                               {"{}", ""}}) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(QString::fromUtf8(c.id), exportTaskIdFromReply(objectOf(c.reply)));
    }

    struct ErrorCase {
        const char* reply;
        const char* message;
    };
    // The sources have an order: error_message, then internal_errno_hex, then error_hex, then a
    // numeric error. The internal error is added in brackets when there is a message, and
    // error_hex is then left out. The error "12" is a string, not a number, so the general text is
    // used.
    for (const ErrorCase& c : std::vector<ErrorCase>{
             {R"({"error_message":"Disk full","internal_errno_hex":"0x1F","error_hex":"0x2"})",
              "Disk full (internal error 0x1F)"},
             {R"({"error_message":" Busy ","error":3})", "Busy"},
             {R"({"internal_errno_hex":"0x1F","error_hex":"0x2"})", "Server export failed: internal error 0x1F"},
             {R"({"error_hex":"0xC0000001","error":5})", "Server export failed: 0xC0000001"},
             {R"({"error":-17})", "Server export failed: -17"},
             {R"({"error":"12"})", "Server export request was rejected"},
             {"{}", "Server export request was rejected"}}) {
        SCOPED_TRACE(c.reply);
        const ErrorPayload error = exportServerError(objectOf(c.reply));
        EXPECT_EQ("EXPORT_SERVER_FAILED", error.code);
        EXPECT_EQ(QString::fromUtf8(c.message), error.message);
        EXPECT_EQ(502, error.httpStatus);
    }

    // Indexed by state + 1, so that -1 has a place: state 0 is not-started and 4 is finished. The
    // values just outside, -1 and 5, must both give unknown.
    const QStringList names{"unknown", "not-started", "ongoing", "canceled", "error", "finished", "unknown"};
    for (int state = -1; state <= 5; ++state)
        EXPECT_EQ(names.at(state + 1), backgroundTaskStatusName(state)) << state;
}

// A return of true means the outcome is already in the error record and the callback stays unused.
// False means the answer comes later through the callback. The test takes both ways and then the
// cases where a late answer must not arrive.
TEST(AutomationSearchWait, StatusesAndTimeout)
{
    app();
    ErrorPayload error;
    int calls = 0;
    const auto count = [&calls](const ErrorPayload&) { ++calls; };
    EXPECT_TRUE(waitForSearchController(nullptr, 1000, &error, nullptr, count));
    EXPECT_EQ("NOT_READY", error.code);
    EXPECT_EQ(503, error.httpStatus);

    QArdunSearchBaseControl control;
    // The record still holds NOT_READY from the null control on the first round, so the empty code
    // also shows that the call clears it.
    for (auto status : {QArdunSearchBaseControl::NotStart, QArdunSearchBaseControl::Finished}) {
        control.setSearchStatus(status);
        EXPECT_TRUE(waitForSearchController(&control, 1000, &error, nullptr, count));
        EXPECT_TRUE(error.code.isEmpty());
    }
    control.setSearchStatus(QArdunSearchBaseControl::Timeout);
    EXPECT_TRUE(waitForSearchController(&control, 1000, &error, nullptr, count));
    EXPECT_EQ("SEARCH_TIMEOUT", error.code);
    EXPECT_EQ("Search request timed out", error.message);
    EXPECT_EQ(504, error.httpStatus);
    // Four calls so far ended at once, and none of them may have used the callback as well.
    EXPECT_EQ(0, calls);

    // Searching: the answer follows the status change; a change that stays
    // Searching is no end.
    std::optional<ErrorPayload> outcome;
    control.setSearchStatus(QArdunSearchBaseControl::Searching);
    EXPECT_FALSE(waitForSearchController(&control, 20000, &error, nullptr,
                                         [&outcome](const ErrorPayload& e) { outcome = e; }));
    // The signal is sent by hand while the status is still Searching, so the wait has to read the
    // status again instead of taking any signal as the end.
    emit control.searchStatusChanged();
    orvtest::pump(20);
    EXPECT_FALSE(outcome);
    control.setSearchStatus(QArdunSearchBaseControl::Finished);
    // ASSERT, not EXPECT: the next line reads the optional, which must not be done while it is
    // empty.
    ASSERT_TRUE(orvtest::waitFor([&] { return outcome.has_value(); }));
    EXPECT_TRUE(outcome->code.isEmpty());

    // Without the reset, the outcome of the previous wait would satisfy waitFor at once.
    outcome.reset();
    control.setSearchStatus(QArdunSearchBaseControl::Searching);
    EXPECT_FALSE(waitForSearchController(&control, 20000, &error, nullptr,
                                         [&outcome](const ErrorPayload& e) { outcome = e; }));
    control.setSearchStatus(QArdunSearchBaseControl::Timeout);
    ASSERT_TRUE(orvtest::waitFor([&] { return outcome.has_value(); }));
    EXPECT_EQ("Search request timed out", outcome->message);

    // Still searching at the deadline; the search itself goes on.
    outcome.reset();
    control.setSearchStatus(QArdunSearchBaseControl::Searching);
    // This time the wait's own 50 ms run out. The code is the same as for a control that reports
    // Timeout, but the message differs, so the two can be told apart.
    EXPECT_FALSE(waitForSearchController(&control, 50, &error, nullptr,
                                         [&outcome](const ErrorPayload& e) { outcome = e; }));
    ASSERT_TRUE(orvtest::waitFor([&] { return outcome.has_value(); }, 10000));
    EXPECT_EQ("SEARCH_TIMEOUT", outcome->code);
    EXPECT_EQ("Search request did not complete before timeout", outcome->message);
    EXPECT_EQ(QArdunSearchBaseControl::Searching, control.searchStatus());
    // A later end does not answer twice.
    control.setSearchStatus(QArdunSearchBaseControl::Finished);
    // A second answer would replace the outcome with one whose code is empty, and the check below
    // would then fail.
    orvtest::pump(20);
    EXPECT_EQ("SEARCH_TIMEOUT", outcome->code);

    // The caller gone before the end: no answer.
    int late = 0;
    // The status must go back to Searching first. At Finished the call would return true at once
    // and there would be no pending wait to test.
    control.setSearchStatus(QArdunSearchBaseControl::Searching);
    {
        // Destroyed at the end of this block while the wait is pending. The change to Finished
        // after it would otherwise trigger the callback.
        QObject caller;
        EXPECT_FALSE(waitForSearchController(&control, 20000, &error, &caller, [&late](const ErrorPayload&) { ++late; }));
    }
    control.setSearchStatus(QArdunSearchBaseControl::Finished);
    orvtest::pump(20);
    EXPECT_EQ(0, late);
}

// JSON requests against the simulator's demo server.
class AutomationDataHttp : public orvsim::SimulatorTest {
protected:
    void SetUp() override
    {
        app();
        // The base set-up comes first, because the control requests and the session below need the
        // running simulator.
        orvsim::SimulatorTest::SetUp();
        // Faults and exports from an earlier test are dropped, so a rule that was not used up
        // cannot hit a request of this one.
        sim().control("DELETE", "/faults");
        sim().control("DELETE", "/exports");
        m_sid = QString::fromStdString(orvsim::adminSessionId(sim().httpPort()));
    }
    // Builds a loopback address for either scheme, with the port that belongs to it. Leaving out
    // the session gives a request the server refuses with 401.
    QUrl url(const QString& path, bool withSession = true, const QString& scheme = QStringLiteral("http")) const
    {
        QUrl u;
        u.setScheme(scheme);
        u.setHost(QStringLiteral("127.0.0.1"));
        u.setPort(scheme == QLatin1String("https") ? sim().httpsPort() : sim().httpPort());
        u.setPath(path);
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("act"), QStringLiteral("get_task"));
        if (withSession)
            query.addQueryItem(QStringLiteral("sid"), m_sid);
        u.setQuery(query);
        return u;
    }
    QUrl tasksUrl(bool withSession = true) const
    {
        return url(QStringLiteral("/orvpro/recording/v1/func/export"), withSession);
    }
    // Sends one request and turns its callback into a return value. The answer must not come from
    // inside the call, as callers may still be setting up their state. The 60 s limit is well
    // above the request timeouts used here, so a request ends by its own timeout first.
    HttpJsonResult run(int kind, const QUrl& target, int timeoutMs = 10000, const QJsonObject& body = {})
    {
        std::optional<HttpJsonResult> outcome;
        runHttpJsonRequest(&m_nam, kind, target, body, timeoutMs, &m_context,
                           [&outcome](const HttpJsonResult& r) { outcome = r; });
        EXPECT_FALSE(outcome) << "answered inside the call";
        EXPECT_TRUE(orvtest::waitFor([&] { return outcome.has_value(); }, 60000));
        // If no answer came, the failure is already recorded above. The default result keeps the
        // test from reading an empty optional.
        return outcome.value_or(HttpJsonResult{});
    }
    // Posts a rule that makes the simulator misbehave on the given path. The tests set count to 1,
    // so that the requests after the faulty one are served normally.
    void fault(const QJsonObject& rule)
    {
        sim().control("POST", "/faults", QJsonDocument(rule).toJson(QJsonDocument::Compact).toStdString());
    }

    QNetworkAccessManager m_nam;
    // The context object of requests made through run(). It lives as long as the test, unlike the
    // short-lived caller in ContextGoneBeforeTheReply.
    QObject m_context;
    QString m_sid;
};

TEST_F(AutomationDataHttp, RepliesAndErrors)
{
    sim().control("POST", "/exports", R"({"server":"nvr1","tasks":[{"id":"T1","status":1}]})");
    HttpJsonResult ok = run(HttpGet, tasksUrl());
    ASSERT_TRUE(ok.ok) << ok.code.toStdString() << " " << ok.message.toStdString();
    EXPECT_EQ("T1", ok.json.value("result").toArray().at(0).toObject().value("id").toString());

    // Refused by the server: its status, the body left unread.
    HttpJsonResult refused = run(HttpGet, tasksUrl(false));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ("NETWORK_ERROR", refused.code);
    EXPECT_EQ("HTTP request failed with status 401", refused.message);
    // The server's own status is passed on when there is one. Failures without any HTTP status get
    // 502 instead, as the next test shows.
    EXPECT_EQ(401, refused.httpStatus);
    HttpJsonResult missing = run(HttpGet, url(QStringLiteral("/orvpro/no/such/path")));
    EXPECT_EQ("HTTP request failed with status 404", missing.message);
    EXPECT_EQ(404, missing.httpStatus);

    // 200 replies that are no JSON object.
    struct Raw {
        const char* body;
        bool ok;
    };
    // An array or a bare string is valid JSON, yet it is refused with the same message as broken
    // text, since the result has to be an object. An empty object is accepted.
    for (const Raw& r : std::vector<Raw>{{"[1,2]", false}, {"", false}, {"not json", false}, {"\"text\"", false},
                                         {"{}", true}}) {
        SCOPED_TRACE(r.body);
        // The raw text becomes the body of the reply, so the status stays 200 and only the parsing
        // can fail.
        sim().control("POST", "/exports",
                      QJsonDocument(QJsonObject{{"server", "nvr1"}, {"raw", r.body}}).toJson().toStdString());
        const HttpJsonResult result = run(HttpGet, tasksUrl());
        EXPECT_EQ(r.ok, result.ok);
        if (r.ok) {
            // An empty object is a success, so callers must test ok and not whether json has
            // members.
            EXPECT_TRUE(result.json.isEmpty());
        } else {
            EXPECT_EQ("INVALID_RESPONSE", result.code);
            EXPECT_EQ("Server response is not valid JSON", result.message);
            EXPECT_EQ(502, result.httpStatus);
        }
    }
}

TEST_F(AutomationDataHttp, UnreachableTlsRefusedSlowAndOversized)
{
    // Must stay in scope until the request has ended. Only the port of the URL is changed, so the
    // refused connection is the one difference from a good request.
    orvsim::RefusingPort refusing;
    QUrl closed = tasksUrl();
    closed.setPort(refusing.port());
    const HttpJsonResult unreachable = run(HttpGet, closed);
    EXPECT_EQ("NETWORK_ERROR", unreachable.code);
    EXPECT_TRUE(unreachable.message.startsWith("HTTP request failed: ")) << unreachable.message.toStdString();
    // Some detail has to follow the prefix. Its wording is left open, since it is not this code's
    // own text.
    EXPECT_GT(unreachable.message.size(), QString("HTTP request failed: ").size());
    EXPECT_EQ(502, unreachable.httpStatus);

    // The simulator's certificate is its own: verification refuses it.
    const HttpJsonResult tls =
        run(HttpGet, url(QStringLiteral("/orvpro/recording/v1/func/export"), true, QStringLiteral("https")));
    EXPECT_EQ("NETWORK_ERROR", tls.code);
    EXPECT_EQ(502, tls.httpStatus);

    // The reply is held back for 5 s while the request below allows 300 ms, so the request's
    // timeout has to end it.
    fault(QJsonObject{{"kind", "slow"}, {"delay", 5.0}, {"path", "/orvpro/recording/v1/func/export"}, {"count", 1}});
    QElapsedTimer clock;
    clock.start();
    const HttpJsonResult slow = run(HttpGet, tasksUrl(), 300);
    EXPECT_EQ("NETWORK_ERROR", slow.code);
    EXPECT_TRUE(slow.message.startsWith("HTTP request failed: ")) << slow.message.toStdString();
    EXPECT_EQ(502, slow.httpStatus);
    EXPECT_GE(clock.elapsed(), 270); // timers may fire a little early
    // Ending before the 5 s delay is over shows that the request was aborted, not that the late
    // reply was waited for.
    EXPECT_LT(clock.elapsed(), 5000);

    // Above the cap the exchange is cut; just under it passes.
    fault(QJsonObject{{"kind", "oversized"}, {"size", 9 * 1024 * 1024}, {"path", "/orvpro/recording/v1/func/export"},
                      {"count", 1}});
    // The reply is 9 MiB, that is 9437184 bytes, and has to stay above kMaxReplyBytes. If the cap
    // is raised that far, the size in the rule must grow with it.
    const HttpJsonResult huge = run(HttpGet, tasksUrl());
    EXPECT_EQ("INVALID_RESPONSE", huge.code);
    EXPECT_EQ(QString("Server response exceeds %1 bytes").arg(kMaxReplyBytes), huge.message);
    EXPECT_EQ(502, huge.httpStatus);
    // The text around the padding takes 10 bytes, 8 before and 2 after, so the body is 54 bytes
    // below the cap.
    const QByteArray big = "{\"pad\":\"" + QByteArray(int(kMaxReplyBytes) - 64, 'x') + "\"}";
    sim().control("POST", "/exports",
                  QJsonDocument(QJsonObject{{"server", "nvr1"}, {"raw", QString::fromLatin1(big)}}).toJson().toStdString());
    const HttpJsonResult fits = run(HttpGet, tasksUrl(), 30000);
    EXPECT_TRUE(fits.ok) << fits.message.toStdString();
}

TEST_F(AutomationDataHttp, SessionJsonChecksAndBody)
{
    int calls = 0;
    const auto count = [&calls](const HttpJsonResult&) { ++calls; };
    struct Refusal {
        const char* method;
        bool session;
        const char* code;
        const char* message;
        int status;
    };
    // Each refusal is reported through the return value and the record, without a callback. GET is
    // not accepted here although run() uses it, and methods are matched with case, so "post" fails
    // where "POST" would pass.
    for (const Refusal& r : std::vector<Refusal>{
             {"POST", false, "NOT_AUTHENTICATED", "Missing session token in request URL", 401},
             {"GET", true, "INTERNAL_ERROR", "Unsupported HTTP method for JSON request", 500},
             {"post", true, "INTERNAL_ERROR", "Unsupported HTTP method for JSON request", 500}}) {
        SCOPED_TRACE(r.method);
        ErrorPayload error;
        EXPECT_FALSE(sendJsonWithSessionToken(&m_nam, r.method, tasksUrl(r.session), {}, &m_context, count, &error));
        EXPECT_EQ(QString::fromUtf8(r.code), error.code);
        EXPECT_EQ(QString::fromUtf8(r.message), error.message);
        EXPECT_EQ(r.status, error.httpStatus);
    }
    // A blank token is none; zsauth_token alone is one.
    QUrl blank = tasksUrl(false);
    // Starts from the existing query, so act stays and the blank sid is the one thing added.
    QUrlQuery q(blank);
    q.addQueryItem("sid", "  ");
    blank.setQuery(q);
    ErrorPayload error;
    EXPECT_FALSE(sendJsonWithSessionToken(&m_nam, "PUT", blank, {}, &m_context, count, &error));
    EXPECT_EQ("NOT_AUTHENTICATED", error.code);
    // Gives a callback that was wrongly queued time to run before the count is checked.
    orvtest::pump(50);
    EXPECT_EQ(0, calls);
    // Checked on the server's side as well: the refused calls must not have sent anything. This
    // relies on SetUp having cleared the exports.
    EXPECT_EQ(QJsonObject(), objectOf(sim().control("GET", "/exports").c_str()).value("received").toObject());

    // Sent with the body: the export route refuses a body that is no export
    // start (POST) or stop (PUT) in its own answer.
    for (const char* method : {"POST", "PUT"}) {
        SCOPED_TRACE(method);
        QUrl token = tasksUrl(false);
        QUrlQuery tq(token);
        // No sid in this URL, so the session rests on zsauth_token alone.
        tq.addQueryItem("zsauth_token", m_sid);
        token.setQuery(tq);
        std::optional<HttpJsonResult> outcome;
        ASSERT_TRUE(sendJsonWithSessionToken(&m_nam, method, token, QJsonObject{{"a", 1}}, &m_context,
                                             [&outcome](const HttpJsonResult& r) { outcome = r; }, &error));
        ASSERT_TRUE(orvtest::waitFor([&] { return outcome.has_value(); }, 30000));
        // The request counts as ok although the server's answer reports a failure: ok covers the
        // exchange and the JSON, and success inside the reply is for the caller to read.
        ASSERT_TRUE(outcome->ok) << outcome->message.toStdString();
        // The default of true makes a reply without a success member fail the check instead of
        // passing as false.
        EXPECT_FALSE(outcome->json.value("success").toBool(true));
        // The two routes answer with different codes, which shows that the method given is the one
        // that was sent.
        EXPECT_EQ(QString(method) == "POST" ? "0xC4000201" : "0xC4000210", outcome->json.value("error_hex").toString());
        const QJsonArray received = objectOf(sim().control("GET", "/exports").c_str())
                                        .value("received").toObject().value("nvr1").toArray();
        ASSERT_FALSE(received.isEmpty());
        // The last entry belongs to this round of the loop, since the PUT round also finds the
        // POST body in the list.
        EXPECT_EQ(QJsonObject({{"a", 1}}), received.last().toObject().value("body").toObject());
    }
}

TEST_F(AutomationDataHttp, ContextGoneBeforeTheReply)
{
    // The one-second delay makes sure that the caller below is gone before its reply can arrive.
    fault(QJsonObject{{"kind", "slow"}, {"delay", 1.0}, {"path", "/orvpro/recording/v1/func/export"}, {"count", 1}});
    int calls = 0;
    {
        QObject caller;
        // The caller is destroyed right after the request starts. The callback is bound to it, so
        // it must not run any more, even though the manager lives on.
        runHttpJsonRequest(&m_nam, HttpGet, tasksUrl(), {}, 10000, &caller, [&calls](const HttpJsonResult&) { ++calls; });
    }
    // A later request on the same manager still answers; the first never does.
    const HttpJsonResult after = run(HttpGet, tasksUrl());
    EXPECT_TRUE(after.ok);
    orvtest::pump(50);
    EXPECT_EQ(0, calls);
}

TEST(AutomationDataLog, NetworkLogLines)
{
    // Head and body are parted by a carriage return and the JSON is compact, with its keys in
    // sorted order. An empty body is still written as {}, and a failure line has neither carriage
    // return nor JSON.
    EXPECT_EQ("[SEND] search.event /logs/logs\r{\"a\":1,\"b\":\"x y\"}",
              networkLogSend("search.event /logs/logs", QJsonObject{{"a", 1}, {"b", "x y"}}));
    EXPECT_EQ("[RECV] /x\r{}", networkLogReceived("/x", {}));
    EXPECT_EQ("[RECV] /x error HTTP request failed with status 404",
              networkLogFailure("/x", "HTTP request failed with status 404"));
}

} // namespace
