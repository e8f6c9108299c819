// The smart-search service of the signed-in server against the simulator's
// smart-search CGI: one IVA request at a time, the task list mirrored into
// the background tasks, malformed and refused replies, task ids kept inside
// their query item, task runs with their result spans, the GPU query, and
// availability following the server's connection.
#include "dataservice_testsupport.h"
#include "aiservices/qsmartsearchservice.h"
#include "serverautonomy/qardunautonomy.h"
#include "timeline/backgroundtaskobject.h"

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Handed to runDataServiceTests by main. The helpers and the fixture dereference it without a
// check, so none of them may run before it is set.
std::unique_ptr<orvsim::Simulator> g_sim;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

// Works on a copy, because the "server" key is set last and replaces one in the body. It has to
// name the same server that received() reads, or a test would configure one server and look at
// another.
void control(const QJsonObject& body)
{
    QJsonObject b = body;
    b["server"] = "nvr1";
    g_sim->control("POST", "/smartsearch", QJsonDocument(b).toJson(QJsonDocument::Compact).toStdString());
}

// Asks the simulator anew on each call, so the result is a snapshot of that moment. Text that does
// not parse as JSON gives an empty object, and lookups in it give empty values.
QJsonObject state()
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/smartsearch"))).object();
}

// The queries of one act the server received, oldest first.
QJsonArray received(const QString& act)
{
    // A missing key turns into an empty array at each level, so a server that has received nothing
    // yields size 0, not an error.
    QJsonArray out;
    for (const QJsonValue& v : state().value("received").toObject().value("nvr1").toArray())
        if (v.toObject().value("act").toString() == act)
            out.append(v);
    return out;
}

// Null both for an unknown id and for a background task of another class, which lets the tests use
// it as an existence check as well.
MotionSearchTaskObject* task(const QString& id)
{
    return qobject_cast<MotionSearchTaskObject*>(ds()->backgroundTask(id));
}

// The called flag tells "no answer yet" from an answer with code 0, since code starts at 0 too.
struct Result {
    bool called = false;
    qint64 code = 0;
    QString message;
    QJsonObject reply;
    int http = 0;
};

// The callback keeps a reference, so r must stay alive until it has run or been dropped. Each call
// replaces the whole record, so a second call would not show; tests that count calls use their own
// lambdas.
QSmartSearchService::ReplyCallback into(Result& r)
{
    return [&r](qint64 code, const QString& message, const QJsonObject& reply, int http) {
        r = {true, code, message, reply, http};
    };
}

class SmartSearch : public ::testing::Test {
protected:
    // Sign-in happens once for the suite. The tests share that session and its service object,
    // which is why SetUp has to put the state back before each one.
    static void SetUpTestSuite() { ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4)); }
    void SetUp() override
    {
        // The waits come first: the task-list query sent on availability must be over before the
        // simulator is cleared, or it would turn up later among the queries a test counts.
        ASSERT_TRUE(orvtest::waitFor([] { return ds()->loginAutonomy() != nullptr; }, 10000));
        server = ds()->loginAutonomy();
        smart = server->smartSearch();
        ASSERT_TRUE(smart);
        ASSERT_TRUE(orvtest::waitFor([this] { return smart->available(); }, 10000));
        orvtest::pump(200); // the first availability's task-list query
        g_sim->control("DELETE", "/smartsearch");
        // Clearing the simulator does not touch the client's own task objects, so those left by an
        // earlier test are removed here.
        for (const QString& id : ds()->getSearchTaskObjects(QString()))
            ds()->removeSearchTask(id);
        // The GPU test shortens its time-out and leaves it so; this restores both values for the
        // next test.
        smart->setTimeouts(QSmartSearchService::kTransferTimeoutMs, QSmartSearchService::kGpuTimeoutMs);
    }
    // Borrowed from the data service and fetched again in each SetUp; the fixture never deletes
    // them.
    QArdunAutonomy* server = nullptr;
    QSmartSearchService* smart = nullptr;
};

TEST_F(SmartSearch, OneIvaRequestAtATimeAndADroppedOneNeverCallsBack)
{
    int first = 0, second = 0;
    // Adds one only for code 0, so first == 1 means one successful reply, and a failure would let
    // the wait run out.
    smart->fetchIvaInfo([&](qint64 code, const QString&, const QJsonObject&, int) { first += code == 0; });
    smart->fetchIvaInfo([&](qint64, const QString&, const QJsonObject&, int) { ++second; });
    ASSERT_TRUE(orvtest::waitFor([&] { return first == 1; }, 10000));
    // Gives a second request, had one been sent, time to be answered before the zero is checked.
    orvtest::pump(200);
    EXPECT_EQ(0, second);
    EXPECT_EQ(1, received("getIvaInfo").size());

    // Dropped as a connection reset drops it: no callback at all.
    int dropped = 0;
    // No event loop runs between the fetch and the drop, so the reply is certain to be still
    // pending when it is dropped.
    smart->fetchIvaInfo([&](qint64, const QString&, const QJsonObject&, int) { ++dropped; });
    smart->dropPendingReplies();
    orvtest::pump(500);
    EXPECT_EQ(0, dropped);
    // The next request goes out again.
    Result r;
    // Also shows that dropping freed the single slot: if the old request still counted as pending,
    // this one would be ignored like the second call above and r.called would stay false.
    smart->fetchIvaInfo(into(r));
    ASSERT_TRUE(orvtest::waitFor([&] { return r.called; }, 10000));
    EXPECT_EQ(0, r.code);
    EXPECT_EQ("1.3.0", r.reply.value("latest_version").toString().toStdString());
}

TEST_F(SmartSearch, TheTaskListIsMirroredIntoThisServersBackgroundTasks)
{
    const QString channel = ds()->channelTable().keys().value(0);
    ASSERT_FALSE(channel.isEmpty());
    // Known to the client only. The server's list does not name it, so applying that list has to
    // remove it.
    ds()->addSearchTask("stale", channel, 0, QDateTime::currentDateTime().addSecs(-60), QDateTime::currentDateTime());
    const QJsonObject on{{"enabled", true}};
    // "odd" carries an unknown status, two enabled detections and a disabled one; "plain" leaves
    // out progress, result count and detections to show the defaults.
    const QJsonArray tasks{
        QJsonObject{{"task_id", "odd"}, {"channel_id", channel}, {"status", "paused"}, {"progress", 7},
                    {"result_num", 2}, {"create_time", 1700000000000.0}, {"start_time", 1699990000000.0},
                    {"end_time", 1699993600000.0}, {"processor", "gpu"}, {"vehicle_detection", on},
                    {"foreign_detection", on}, {"missing_detection", QJsonObject{{"enabled", false}}}},
        QJsonObject{{"task_id", "plain"}, {"channel_id", channel}, {"status", "cancelled"},
                    {"start_time", 1699990000000.0}, {"end_time", 1699993600000.0}}};
    control({{"tasks", tasks}, {"step", 1000}});
    // Here the newer call wins, the opposite of fetchIvaInfo, where the call made while one is
    // pending is the one ignored.
    smart->queryTaskList();
    smart->queryTaskList(); // the first is aborted; the second is applied
    ASSERT_TRUE(orvtest::waitFor([] { return task("odd") && task("plain"); }, 10000));
    EXPECT_FALSE(task("stale"));
    MotionSearchTaskObject* odd = task("odd");
    EXPECT_EQ(0, odd->taskState()); // unknown word: pending
    EXPECT_EQ(MotionSearchTaskObject::SearchType(2), odd->searchType()); // foreign before vehicle
    EXPECT_EQ(7, odd->progressPercent());
    EXPECT_EQ(2, odd->resultNum());
    EXPECT_EQ("gpu", odd->processor().toStdString());
    // JSON numbers are doubles. 1699990000000 is far below 2^53, so the milliseconds come through
    // exactly.
    EXPECT_EQ(1699990000000, odd->startTime().toMSecsSinceEpoch());
    EXPECT_EQ(2, task("plain")->taskState());
    // With no detection block the type is 0, and with no progress field the percentage is 0.
    EXPECT_EQ(MotionSearchTaskObject::SearchType(0), task("plain")->searchType());
    EXPECT_EQ(0, task("plain")->progressPercent());

    // An error answer leaves the list as it is; an empty list empties this server's tasks only.
    control({{"errors", QJsonObject{{"getTaskList", QJsonObject{{"code", double(0xC4000106u)}}}}}});
    smart->queryTaskList();
    // An ignored answer changes nothing that could be waited for, so the test gives it a fixed
    // time and then checks that the task is still there.
    orvtest::pump(800);
    EXPECT_TRUE(task("odd"));
    // The empty errors object lifts the refusal set above; the empty list then arrives as a
    // successful answer and is applied.
    control({{"errors", QJsonObject{}}, {"tasks", QJsonArray{}}});
    smart->queryTaskList();
    ASSERT_TRUE(orvtest::waitFor([] { return !task("odd") && !task("plain"); }, 10000));
}

TEST_F(SmartSearch, RefusedAndMalformedRepliesReachTheCallback)
{
    // Each row gives the fault the simulator plays for createTask and what the callback must see:
    // -1 for a body that cannot be used, the server's own code for a refusal, and Qt's network
    // error number for an HTTP failure. The HTTP status travels separately, so "not found" gives
    // code 203 with http 404.
    struct Case {
        const char* what;
        QJsonObject error;
        qint64 code;
        const char* message; // empty: not checked
        int http;
    } cases[] = {
        {"empty object", {{"raw", "{}"}}, -1, "malformed response: missing or invalid error_code", 200},
        {"text code", {{"raw", R"({"error_code":"abc"})"}}, -1, "malformed response: missing or invalid error_code",
         200},
        {"not json", {{"raw", "<html>"}}, -1, "", 200},
        {"refused", {{"code", double(0xC4000106u)}, {"message", "not installed"}}, 0xC4000106, "not installed", 200},
        {"not found", {{"http", 404}}, 203, "", 404}, // QNetworkReply::ContentNotFoundError
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        control({{"errors", QJsonObject{{"createTask", c.error}}}});
        Result r;
        smart->createTask(QVariantMap{{"channel_id", "x"}, {"start_time", 1}, {"end_time", 2}}, into(r));
        ASSERT_TRUE(orvtest::waitFor([&] { return r.called; }, 10000));
        // Codes need 64 bits: 0xC4000106 is 3288334598, which a signed 32-bit integer would turn
        // into -1006632698.
        EXPECT_EQ(c.code, r.code);
        if (*c.message) {
            EXPECT_EQ(c.message, r.message.toStdString());
        }
        EXPECT_EQ(c.http, r.http);
        // Qt's text of an HTTP failure names the URL: its session id stays out.
        EXPECT_FALSE(r.message.contains(ZoltDataService::instance()->getSessionId())) << r.message.toStdString();
    }
}

TEST_F(SmartSearch, ATaskRunsOnTheServerAndItsResultSpansFollow)
{
    const QString channel = ds()->channelTable().keys().value(0);
    control({{"step", 0.3}});
    const QVariantMap params{{"channel_id", channel}, {"start_time", 1699990000000.0}, {"end_time", 1699990900000.0},
                             {"smart_human_detection", QVariantMap{{"enabled", true}}}};
    Result made;
    smart->createTask(params, into(made));
    ASSERT_TRUE(orvtest::waitFor([&] { return made.called; }, 10000));
    ASSERT_EQ(0, made.code) << made.message.toStdString();
    // SetUp emptied the record, so entry 0 is the request made just above.
    const QJsonObject body = received("createTask").at(0).toObject().value("body").toObject();
    EXPECT_EQ(channel, body.value("channel_id").toString());
    const QString id = made.reply.value("task_id").toString();

    // A bad body is refused with the server's code.
    Result bad;
    // The start equals the end, so the span is empty and the server refuses it with 0xC4000101.
    smart->createTask(QVariantMap{{"channel_id", channel}, {"start_time", 5}, {"end_time", 5}}, into(bad));
    ASSERT_TRUE(orvtest::waitFor([&] { return bad.called; }, 10000));
    EXPECT_EQ(0xC4000101, bad.code);

    // The pause inside the condition matters: a new task-list query aborts the pending one, so
    // asking again without it could cancel each answer before it arrived. State 4 is the one the
    // finished task reaches, together with 100 percent.
    ASSERT_TRUE(orvtest::waitFor(
        [&] {
            smart->queryTaskList();
            orvtest::pump(150);
            return task(id) && task(id)->taskState() == 4;
        },
        10000));
    // smart_human_detection, the only detection sent, comes back as search type 4.
    EXPECT_EQ(MotionSearchTaskObject::SearchType(4), task(id)->searchType());
    EXPECT_EQ(100, task(id)->progressPercent());

    Result spans;
    smart->getTaskResult(id, into(spans));
    ASSERT_TRUE(orvtest::waitFor([&] { return spans.called; }, 10000));
    const QJsonArray items = spans.reply.value("items").toArray();
    ASSERT_EQ(3, items.size());
    // The first span starts where the task's own range starts.
    EXPECT_EQ(1699990000000, qint64(items.at(0).toObject().value("start_time").toDouble()));

    Result deleted;
    smart->taskAction(id, "deleteTask", into(deleted));
    ASSERT_TRUE(orvtest::waitFor([&] { return deleted.called; }, 10000));
    EXPECT_EQ(0, deleted.code);
    EXPECT_TRUE(state().value("tasks").toObject().value("nvr1").toArray().isEmpty());
    // The check above covers only the server's list; this takes the client's copy out too.
    ds()->removeSearchTask(id);
}

TEST_F(SmartSearch, ATaskIdStaysInsideItsQueryItem)
{
    // An "&" in the id must not add a query item beside the session.
    for (const QString& id : {QString("plain-id_1"), QString("a&act=getIvaInfo&sid=x"), QString("50% #1")}) {
        SCOPED_TRACE(id.toStdString());
        Result cancel, result;
        // Both requests are under way together, so the wait needs both flags.
        smart->taskAction(id, "cancelTask", into(cancel));
        smart->getTaskResult(id, into(result));
        ASSERT_TRUE(orvtest::waitFor([&] { return cancel.called && result.called; }, 10000));
        EXPECT_EQ(0xC4000104, cancel.code); // no such task: the whole id reached the server
        EXPECT_EQ(0xC4000104, result.code);
        const QJsonArray cancels = received("cancelTask");
        ASSERT_FALSE(cancels.isEmpty());
        // Compares the id as the server decoded it. Put in raw, the second id would bring its own
        // act and sid items, and the "#" of the third would start a URL fragment and cut off the
        // rest.
        EXPECT_EQ(id, cancels.last().toObject().value("id").toString());
        EXPECT_EQ(id, received("getResult").last().toObject().value("id").toString());
        // Empties the record, so the next id's checks cannot be met by entries from this one.
        g_sim->control("DELETE", "/smartsearch");
    }
}

TEST_F(SmartSearch, GpuCountFromEitherPlaceAndMinusOneOnAnyFailure)
{
    // The callback carries a single int, so -1 stands for every failure in the table. "data not an
    // object" shows the fallback: data is 5, so the count of 1 is taken from the top level.
    struct Case {
        const char* what;
        QJsonValue answer;
        int count;
    } cases[] = {
        {"in data", QJsonObject{{"data", QJsonObject{{"gpu_count", 2}}}}, 2},
        {"at the top", QJsonObject{{"gpu_count", 2}}, 2},
        {"data not an object", QJsonObject{{"data", 5}, {"gpu_count", 1}}, 1},
        {"missing", QJsonObject{{"data", QJsonObject{}}}, -1},
        {"not a number", QJsonObject{{"gpu_count", "many"}}, -1},
        {"not json", QJsonValue("garbage"), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        control({{"gpu", c.answer}});
        // Neither a count nor the failure value -1, so it can only mean that the callback has not
        // run.
        int got = -100;
        smart->requestGpuStatus([&](int n) { got = n; });
        ASSERT_TRUE(orvtest::waitFor([&] { return got != -100; }, 10000));
        EXPECT_EQ(c.count, got);
    }
    const QJsonObject fields = received("gpu").last().toObject().value("fields").toObject();
    EXPECT_EQ("GET", fields.value("pass_method").toString().toStdString());
    EXPECT_EQ("smartsearch", fields.value("pass_subject_name").toString().toStdString());

    // Slower than the (shortened) time-out.
    smart->setTimeouts(QSmartSearchService::kTransferTimeoutMs, 300);
    // The delayed answer holds a valid count of 3, so the -1 below comes from the time-out and not
    // from the content.
    control({{"gpu", QJsonObject{{"gpu_count", 3}}}, {"gpu_delay", 1.5}});
    int late = -100;
    smart->requestGpuStatus([&](int n) { late = n; });
    ASSERT_TRUE(orvtest::waitFor([&] { return late != -100; }, 5000));
    EXPECT_EQ(-1, late);
}

TEST_F(SmartSearch, AvailabilityFollowsTheServersConnection)
{
    // Taken before the connection changes, to show at the end that reconnecting added no IVA
    // request.
    const int before = received("getIvaInfo").size();
    QSignalSpy changed(smart, &QSmartSearchService::availableChanged);
    server->setStatus(1); // connecting
    EXPECT_FALSE(smart->available());
    EXPECT_GE(changed.count(), 1);
    // The next check runs without the event loop in between, so availability must return within
    // setStatus itself and not from a reply.
    server->setStatus(0);
    EXPECT_TRUE(smart->available()); // without a new IVA request
    // Reconnecting asks for the task list.
    ASSERT_TRUE(orvtest::waitFor([] { return !received("getTaskList").isEmpty(); }, 10000));
    EXPECT_EQ(before, received("getIvaInfo").size());

    // The server stays connected here; only the service's own flag is cleared, so it takes a reply
    // to set it again.
    smart->setAvailable(false);
    EXPECT_FALSE(smart->available());
    smart->checkStatus(); // a successful reply makes it available again
    ASSERT_TRUE(orvtest::waitFor([this] { return smart->available(); }, 10000));
}

TEST_F(SmartSearch, JavaScriptCallbacksGetTheirArgumentsAsNumbersListsAndMaps)
{
    QJSEngine engine;
    // An object without a parent that is passed to newQObject would otherwise belong to the
    // engine, whose garbage collector could delete the service the tests share.
    QJSEngine::setObjectOwnership(smart, QJSEngine::CppOwnership);
    engine.globalObject().setProperty("smart", engine.newQObject(smart));
    control({{"gpu", QJsonObject{{"data", QJsonObject{{"gpu_count", 2}}}}}});
    // The script's last expression is out, so the C++ value refers to the same object the
    // callbacks fill in later, and the wait below sees its properties appear.
    QJSValue out = engine.evaluate(R"(
        var out = {};
        smart.getIvaInfo(function(info, code, message) { out.iva = [info.latest_version, code, typeof code]; });
        smart.taskAction("no-such", "cancelTask", function(code, message, http) { out.action = [code, message, http]; });
        smart.getTaskResult("no-such", function(items, code, message) { out.result = [Array.isArray(items), items.length, code]; });
        smart.requestGpuStatus(function(n) { out.gpu = n; });
        smart.createTask({}, "not a function");
        out)");
    ASSERT_FALSE(out.isError()) << out.toString().toStdString();
    ASSERT_TRUE(orvtest::waitFor([&] {
        return out.hasProperty("iva") && out.hasProperty("action") && out.hasProperty("result") && out.hasProperty("gpu");
    }, 10000));
    EXPECT_EQ("1.3.0", out.property("iva").property(0).toString().toStdString());
    EXPECT_EQ(0, out.property("iva").property(1).toInt());
    EXPECT_EQ("number", out.property("iva").property(2).toString().toStdString());
    // An error code stays the unsigned number it is.
    EXPECT_EQ(double(0xC4000104u), out.property("action").property(0).toNumber());
    EXPECT_EQ("no such task", out.property("action").property(1).toString().toStdString());
    EXPECT_EQ(200, out.property("action").property(2).toInt());
    EXPECT_TRUE(out.property("result").property(0).toBool());
    // A refused query still hands the script an array, an empty one, so it can read length without
    // a check.
    EXPECT_EQ(0, out.property("result").property(1).toInt());
    EXPECT_EQ(double(0xC4000104u), out.property("result").property(2).toNumber());
    EXPECT_EQ(2, out.property("gpu").toInt());
    // createTask was given no usable callback, so there is nothing to wait for but time.
    orvtest::pump(300);
    EXPECT_EQ(1, received("createTask").size()); // sent, its callback ignored
}

TEST_F(SmartSearch, WithoutAJsEngineTheCallsAreDroppedWithAWarning)
{
    // Static because a message handler is a plain function pointer: the lambda cannot capture and
    // reaches only static data.
    static QStringList warnings;
    warnings.clear();
    QtMessageHandler previous = qInstallMessageHandler([](QtMsgType t, const QMessageLogContext&, const QString& m) {
        if (t == QtWarningMsg)
            warnings << m;
    });
    // No QJSEngine exists in this test; the one in the JavaScript test is a local of that test.
    smart->createTask(QVariantMap{}, QJSValue());
    smart->taskAction(QStringLiteral("t"), QStringLiteral("cancelTask"), QJSValue());
    smart->getIvaInfo(QJSValue());
    smart->getTaskResult(QStringLiteral("t"), QJSValue());
    qInstallMessageHandler(previous);
    // createTask and taskAction share makeJsInvoker, hence two warnings under its name; the other
    // two calls warn under their own.
    EXPECT_EQ(2, warnings.count("QSmartSearchService::makeJsInvoker: no JS engine, dropping callback"));
    EXPECT_EQ(1, warnings.count("QSmartSearchService::getIvaInfo: no JS engine, dropping callback"));
    EXPECT_EQ(1, warnings.count("QSmartSearchService::getTaskResult: no JS engine, dropping callback"));
    orvtest::pump(300);
    EXPECT_TRUE(state().value("received").toObject().value("nvr1").toArray().isEmpty()); // nothing was sent
}

} // namespace

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "demo_lpr", g_sim);
}
