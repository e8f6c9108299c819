// Schedules, SMS providers with the mail and SMS tests, and custom action URLs
// through the data service signed in to the simulator: life cycles with the
// server's refusals, the replies a server may give (queued), the request
// forms as the simulator recorded them, the target test call seen by a
// loopback listener, and the secrets of these requests absent from the
// network, agent and debug logs.
#include "dataservice_testsupport.h"
#include "serverconfig_testsupport.h"

#include "appstate/zolthttp1nam.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

// The one simulator of the run. main passes this pointer to runConfigTests, and the helpers below
// dereference it without a check, so they may be called only from code that runs once it is set.
std::unique_ptr<orvsim::Simulator> g_sim;
// Points at a directory that is local to main and so lives as long as the run. SetUpTestSuite
// sends the dump logs there, and the log checks read them back from the same place.
QTemporaryDir* g_logs = nullptr;

// The data service is a single instance, so what one test changes in it, such as the login address
// or the ARM flag, is still there for the next. Tests that change such state put it back.
ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

// 288 characters of '1'. It is also the text a day gets when a server's reply leaves that day out,
// see ScheduleRepliesAreJudged.
const QString kAllDay = QString(288, QLatin1Char('1'));
// The simulator refuses to update or delete this schedule. Its 32 characters need no
// percent-encoding, which the last delete check in ScheduleRepliesAreJudged uses.
const QString kBuiltinAllDay = QStringLiteral("6943AE3F3607450F02D9A583F112AF44");

// Calls `call` and waits for the first emission of `signal`; its arguments.
template <typename Signal, typename Call>
QList<QVariant> awaitSignal(Signal signal, Call call)
{
    // The spy has to exist before the call, because some calls emit before they return, for
    // example when an input check fails.
    QSignalSpy spy(ds(), signal);
    call();
    // ASSERT cannot be used in a function that returns a value, so a time-out is recorded here and
    // an empty list goes back. Callers read it with value(n), which gives an invalid QVariant, not
    // a crash, when the entry is missing.
    EXPECT_TRUE(cfgtest::waitForCount(spy, 1)) << "no signal";
    return spy.isEmpty() ? QList<QVariant>() : spy.takeFirst();
}

// What the simulator's server nvr1 recorded for this path. It holds the requests as they arrived,
// so it proves what was sent, not what the data service reported.
QJsonArray recorded(const QString& path)
{
    return cfgtest::recorded(*g_sim, "nvr1", path);
}

// Gives an empty object when nothing was recorded. Every field of it then reads as an empty string
// or 0, so tests that expect an empty field compare a non-empty one of the same request as well
// where it matters.
QJsonObject lastRecorded(const QString& path)
{
    const QJsonArray all = recorded(path);
    return all.isEmpty() ? QJsonObject() : all.last().toObject();
}

// The record keeps the body as text, so it is parsed a second time here. A body that is empty or
// no JSON object comes back as an empty object.
QJsonObject bodyOf(const QJsonObject& record)
{
    return QJsonDocument::fromJson(record.value("body").toString().toUtf8()).object();
}

// A queued reply takes the place of the simulator's own answer for one request on the path; the
// request after it is answered from the simulator's stores again. Queue directly before the call
// that is to receive it.
void queue(const QString& path, const QJsonValue& body, int status = 200)
{
    cfgtest::queueReply(*g_sim, "nvr1", path, body, status);
}

// A reply that is no JSON (an HTML page).
void queueText(const QString& path, const QString& text)
{
    // The text is passed as a JSON string with its own content type, so the simulator sends it as
    // it stands.
    const QJsonObject reply{{"path", path}, {"body", text}, {"content_type", "text/html"}};
    const QJsonObject request{{"server", "nvr1"}, {"replies", QJsonArray{reply}}};
    g_sim->control("POST", "/config-rest", QJsonDocument(request).toJson(QJsonDocument::Compact).toStdString());
}

// Rules made by another client, in the simulator's rule store.
void seedRules(const QJsonArray& rules)
{
    // Goes straight to the simulator and not through the data service, so the client under test
    // knows nothing of these rules. Tests use them to make a schedule or a target count as used.
    g_sim->control("POST", "/event-rules",
                   QJsonDocument(QJsonObject{{"rules", rules}}).toJson(QJsonDocument::Compact).toStdString());
}

// Builds the smallest rule the tests need. The fields in extra are inserted after the defaults, so
// an entry with the same key replaces the default.
QJsonObject rule(const QString& name, const QJsonObject& extra)
{
    QJsonObject r{{"channel", "00000000000000000000000000000001"}, {"event", 1}, {"name", name}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

// One entry per day, with the day's index as its name. The day count can be changed to build the
// weeks of 6 and 8 days that the input checks must refuse.
QVariantList week(const QString& day = kAllDay, int days = 7)
{
    QVariantList out;
    for (int d = 0; d < days; ++d)
        out << QVariantMap{{"name", d}, {"content", day}};
    return out;
}

// Shares one sign-in among the tests of the suite. Each test starts from cleared simulator state,
// and its requests are checked afterwards for having used the expected transport.
class Targets : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The sign-in is done once for the suite. The later checks of authorization headers
        // compare with the session id that it leaves in the data service.
        ASSERT_TRUE(cfgtest::signIn(*g_sim, 4));
        ASSERT_NE(ds()->federateBox(), nullptr);
        // The log directory is set before the first test runs, because the name check and the
        // secrets test search the files written there. The pointer is checked just before, and 0
        // is the success code.
        ASSERT_EQ(ds()->federateBox()->SetDumpLogPath(1, 1, g_logs->path().toStdWString(), true), 0u);
    }

    // The transport check in TearDown also passes when there was nothing to compare. The sum over
    // the suite must therefore be above zero, or those checks would have proved nothing. A
    // filtered run of tests that send no request can fail here for that reason.
    static void TearDownTestSuite()
    {
        EXPECT_GT(s_matching, 0) << "no request reached nvr1 over the program's transport";
    }

    void SetUp() override
    {
        // Clears recorded requests, queued replies and rules. Without this, a reply left over from
        // a failed test would answer the wrong request, and checks such as "nothing was recorded"
        // would see older requests.
        g_sim->control("DELETE", "/config-rest");
        g_sim->control("DELETE", "/event-rules");
        // Taken last, so that TearDown looks at the requests made from here on.
        m_requestsBefore = cfgtest::requestCount(*g_sim);
    }
    void TearDown() override
    {
        // Filled by transportMismatches with the number of requests that used the expected
        // transport.
        int matching = 0;
        EXPECT_EQ(cfgtest::transportMismatches(*g_sim, m_requestsBefore, &matching), QStringList())
            << "requests over the other transport";
        // Added up here and judged once in TearDownTestSuite, since a single test may rightly send
        // nothing.
        s_matching += matching;
    }

    int m_requestsBefore = 0;
    // Static because googletest builds a new fixture object for each test, and the sum has to
    // outlive them. inline lets it be defined inside the class.
    static inline int s_matching = 0;
};

// ---- schedules ----

TEST_F(Targets, ScheduleLifeCycleWithTheServersRefusals)
{
    // The schedule signals carry three values: success, the payload (a list, a GUID or a map) and
    // the error text. The checks below read them by these positions.
    QList<QVariant> a = awaitSignal(&ZoltDataService::schedulesFetched, [] { ds()->fetchSchedules(); });
    ASSERT_TRUE(a.value(0).toBool()) << a.value(2).toString().toStdString();
    QStringList names;
    for (const QVariant& e : a.value(1).toList())
        names << e.toMap().value("name").toString();
    // The whole list is compared, so a schedule left over in the simulator's store would fail here
    // too.
    EXPECT_EQ(names, QStringList({"_ALL_DAY_", "_WEEKDAY_", "_WEEKEND_"}));
    // The list request carries the session id, while the create request further down carries no
    // authorization. The two paths follow different rules, and both are pinned by this test.
    EXPECT_EQ(lastRecorded("/cfg/TimeProfileList").value("authorization").toString(), ds()->getSessionId());

    a = awaitSignal(&ZoltDataService::scheduleCreated,
                    [] { ds()->createSchedule({{"name", "Nights"}, {"rawScheduleContent", week()}}); });
    ASSERT_TRUE(a.value(0).toBool()) << a.value(2).toString().toStdString();
    // The GUID of the new schedule addresses the update, read and delete calls that follow, so the
    // test cannot go on sensibly without it.
    const QString guid = a.value(1).toString();
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(guid).hasMatch()) << guid.toStdString();
    const QJsonObject created = lastRecorded("/cfg/Schedule");
    EXPECT_EQ(created.value("authorization").toString(), "") << "rule A to the login server sends none";
    EXPECT_EQ(bodyOf(created).value("description").toString(), "Nights") << "an empty description is the name";

    // A taken name and a built-in schedule are refused with the server's text.
    a = awaitSignal(&ZoltDataService::scheduleCreated,
                    [] { ds()->createSchedule({{"name", "Nights"}, {"rawScheduleContent", week()}}); });
    // Success, payload and text are compared as one list. A refused create has no GUID to report
    // and gives an empty one, whereas refused updates and deletes give back the GUID they were
    // called with.
    EXPECT_EQ(a, QList<QVariant>({false, QString(), QStringLiteral("Schedule name already exists")}));
    a = awaitSignal(&ZoltDataService::scheduleUpdated, [] {
        ds()->updateSchedule(kBuiltinAllDay, {{"name", "Mine"}, {"rawScheduleContent", week()}});
    });
    EXPECT_EQ(a, QList<QVariant>({false, kBuiltinAllDay, QStringLiteral("built-in schedule")}));
    a = awaitSignal(&ZoltDataService::scheduleDeleted, [] { ds()->deleteSchedule(kBuiltinAllDay); });
    EXPECT_EQ(a, QList<QVariant>({false, kBuiltinAllDay, QStringLiteral("built-in schedule")}));

    // The update trims the name; the read hands back what is stored.
    const QString evenings = QString(144, '0') + QString(144, '1');
    // The week used here is half zeros and half ones, so it differs from the all-active default. A
    // read that filled in defaults in place of stored days would be noticed.
    a = awaitSignal(&ZoltDataService::scheduleUpdated, [&] {
        ds()->updateSchedule(guid, {{"name", "  Evenings "}, {"rawScheduleContent", week(evenings)}});
    });
    EXPECT_EQ(a, QList<QVariant>({true, guid, QString()}));
    // The update signal does not hand back the stored values, so a separate read shows what the
    // simulator kept.
    a = awaitSignal(&ZoltDataService::scheduleFetched, [&] { ds()->fetchSchedule(guid); });
    ASSERT_TRUE(a.value(0).toBool()) << a.value(2).toString().toStdString();
    const QVariantMap profile = a.value(1).toMap();
    EXPECT_EQ(profile.value("name").toString(), "Evenings");
    EXPECT_EQ(profile.value("guid").toString(), guid);
    const QVariantList days = profile.value("rawScheduleContent").toList();
    ASSERT_EQ(days.size(), 7);
    // The last day is the one looked at: if entries had been dropped or cut off, it would hold
    // other content.
    EXPECT_EQ(days.at(6).toMap().value("content").toString(), evenings);

    // A schedule a rule uses stays; once the rule is gone it is deleted.
    seedRules({rule("Night watch", {{"schedule", guid}})});
    a = awaitSignal(&ZoltDataService::scheduleDeleted, [&] { ds()->deleteSchedule(guid); });
    EXPECT_EQ(a, QList<QVariant>({false, guid, QStringLiteral("schedule is used by a rule")}));
    // Removing the rule is the one thing that changes between the two deletes, so the different
    // outcome is due to the rule.
    g_sim->control("DELETE", "/event-rules");
    a = awaitSignal(&ZoltDataService::scheduleDeleted, [&] { ds()->deleteSchedule(guid); });
    EXPECT_EQ(a, QList<QVariant>({true, guid, QString()}));
    a = awaitSignal(&ZoltDataService::scheduleFetched, [&] { ds()->fetchSchedule(guid); });
    // After the delete the read fails. Its payload still names the requested GUID, so a receiver
    // can tell which read the failure belongs to.
    EXPECT_EQ(a, QList<QVariant>({false, QVariantMap{{"guid", guid}}, QStringLiteral("no such schedule")}));
}

TEST_F(Targets, ScheduleInputChecksSendNothing)
{
    // Each row gives the call, its input and the expected message. The name of three blanks shows
    // that a name is trimmed before it is tested for being empty; 6 and 8 days lie just below and
    // just above the 7 required.
    struct Case {
        bool update;
        QVariantMap data;
        QString message;
    } cases[] = {
        {false, {{"name", ""}, {"rawScheduleContent", week()}}, "Name is required"},
        {false, {{"name", "Six"}, {"rawScheduleContent", week(kAllDay, 6)}}, "rawScheduleContent must have 7 days"},
        {true, {{"name", "   "}, {"rawScheduleContent", week()}}, "Name is required"},
        {true, {{"name", "Eight"}, {"rawScheduleContent", week(kAllDay, 8)}}, "rawScheduleContent must have 7 days"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // Both signals are watched before the call, since the failure is emitted while the call is
        // still running.
        QSignalSpy created(ds(), &ZoltDataService::scheduleCreated);
        QSignalSpy updated(ds(), &ZoltDataService::scheduleUpdated);
        if (c.update)
            ds()->updateSchedule("G1", c.data);
        else
            ds()->createSchedule(c.data);
        QSignalSpy& spy = c.update ? updated : created;
        // Looks at the count without waiting, which is what shows that the check is made in the
        // call itself. Exactly one emission is allowed.
        ASSERT_EQ(spy.count(), 1) << "emitted before the call returns";
        // A refused create reports an empty GUID, a refused update the one it was given, here G1.
        EXPECT_EQ(spy.at(0), QList<QVariant>({false, c.update ? "G1" : "", c.message}));
    }
    // The life cycle test records requests on this same path, so this check depends on the
    // clearing done in SetUp.
    EXPECT_TRUE(recorded("/cfg/Schedule").isEmpty());
}

TEST_F(Targets, ScheduleRepliesAreJudged)
{
    // Error objects are no schedules (the read's all-active week, saved back,
    // would overwrite the real one); missing days of a short list are filled.
    queue("/cfg/TimeProfileList", QJsonObject{{"err_code", 5}, {"err_str", "busy"}});
    // err_code 5 makes the reply a failure, and its err_str becomes the message. The payload is an
    // empty list, not what a partly read reply might hold.
    QList<QVariant> a = awaitSignal(&ZoltDataService::schedulesFetched, [] { ds()->fetchSchedules(); });
    EXPECT_EQ(a, QList<QVariant>({false, QVariantList(), QStringLiteral("busy")}));
    queue("/cfg/TimeProfileList", QJsonObject{});
    a = awaitSignal(&ZoltDataService::schedulesFetched, [] { ds()->fetchSchedules(); });
    // For the list, an object without err_code and without schedules is a success with nothing in
    // it. The same empty object is a failure when it answers a create, see below.
    EXPECT_EQ(a, QList<QVariant>({true, QVariantList(), QString()}));

    // The rows go from a plain error to a usable reply. The second has content, but its err_code
    // is the text "0" and not the number 0, so it is refused. The third has no err_code and gets
    // past that test, then fails because content is missing.
    struct Read {
        QJsonObject reply;
        bool ok;
        QString message;
    } reads[] = {
        {{{"err_code", 3}, {"error", "gone"}}, false, "gone"},
        {{{"err_code", "0"}, {"content", QJsonArray()}}, false, "Unknown error"},
        {{{"GUID", "G"}, {"name", "n"}}, false, "Schedule reply has no content"},
        {{{"err_code", 0},
          {"GUID", "G"},
          {"content", QJsonArray{QJsonObject{{"name", 2}, {"content", "0"}}, QJsonObject{{"name", 0}},
                                 QJsonObject{{"name", 1}, {"content", "01"}}}}},
         true,
         ""},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(QJsonDocument(r.reply).toJson(QJsonDocument::Compact).toStdString());
        queue("/cfg/Schedule", r.reply);
        a = awaitSignal(&ZoltDataService::scheduleFetched, [] { ds()->fetchSchedule("G"); });
        EXPECT_EQ(a.value(0).toBool(), r.ok);
        EXPECT_EQ(a.value(2).toString(), r.message);
        if (!r.ok) {
            // No week may be handed out on failure, so the map is compared as a whole and must
            // hold nothing but the GUID.
            EXPECT_EQ(a.value(1).toMap(), (QVariantMap{{"guid", "G"}})) << "a failed read names only its GUID";
            continue;
        }
        const QVariantList days = a.value(1).toMap().value("rawScheduleContent").toList();
        // The list is indexed up to 6 below, so a shorter one has to stop the test here.
        ASSERT_EQ(days.size(), 7);
        QStringList contents;
        for (int d = 0; d < 7; ++d) {
            // The days are numbered by their position. The reply names its entries 2, 0 and 1, and
            // they still come out as 0, 1 and 2.
            EXPECT_EQ(days.at(d).toMap().value("name").toInt(), d);
            contents << days.at(d).toMap().value("content").toString();
        }
        // Traced for the last row: "0" stands first in the reply and becomes day 0 although it is
        // named 2. The entry without content becomes an empty day 1, and "01" becomes day 2. Days
        // 3 to 6 are not in the reply and get the all-active default.
        EXPECT_EQ(contents, QStringList({"0", "", "01", kAllDay, kAllDay, kAllDay, kAllDay}));
    }

    // The update's own failure text, and the requested GUID without one.
    queue("/cfg/Schedule", QJsonObject{{"err_code", 5}, {"err_str", ""}, {"error", ""}});
    a = awaitSignal(&ZoltDataService::scheduleUpdated,
                    [] { ds()->updateSchedule("G2", {{"name", "n"}, {"rawScheduleContent", week()}}); });
    // Empty err_str and error texts count as missing, so the message is built from the code. The
    // read above has a different last resort, "Unknown error".
    EXPECT_EQ(a, QList<QVariant>({false, "G2", QStringLiteral("Server error code: 5")}));
    queue("/cfg/Schedule", QJsonObject{{"err_code", 0}});
    a = awaitSignal(&ZoltDataService::scheduleUpdated,
                    [] { ds()->updateSchedule("G2", {{"name", "n"}, {"rawScheduleContent", week()}}); });
    EXPECT_EQ(a, QList<QVariant>({true, "G2", QString()}));
    queue("/cfg/Schedule", QJsonObject{});
    a = awaitSignal(&ZoltDataService::scheduleCreated,
                    [] { ds()->createSchedule({{"name", "n"}, {"rawScheduleContent", week()}}); });
    // A create has no requested GUID to fall back on as the update does, so a reply without one
    // cannot be reported as a success.
    EXPECT_EQ(a, QList<QVariant>({false, QString(), QStringLiteral("Unknown error")}));

    // A GUID goes into the query percent-encoded once; a valid one unchanged.
    queue("/cfg/Schedule", QJsonObject{{"err_code", 0}});
    // The simulator holds no such schedule; the queued reply makes the delete succeed so that the
    // form of the request can be looked at.
    awaitSignal(&ZoltDataService::scheduleDeleted, [] { ds()->deleteSchedule("a b&c=d"); });
    // The blank becomes %20, & becomes %26 and = becomes %3D. Left as they are, the & and = would
    // start another pair in the query; encoded twice, the blank would arrive as %2520. endsWith is
    // used because other text stands before this pair.
    EXPECT_TRUE(lastRecorded("/cfg/Schedule").value("query").toString().endsWith("&GUID=a%20b%26c%3Dd"))
        << lastRecorded("/cfg/Schedule").value("query").toString().toStdString();
    queue("/cfg/Schedule", QJsonObject{{"err_code", 0}});
    awaitSignal(&ZoltDataService::scheduleDeleted, [] { ds()->deleteSchedule(kBuiltinAllDay); });
    EXPECT_TRUE(lastRecorded("/cfg/Schedule").value("query").toString().endsWith("&GUID=" + kBuiltinAllDay));
}

// ---- SMS providers, mail and SMS tests ----

TEST_F(Targets, SmsProviderLifeCycleWithTheServersRefusals)
{
    const QString good = "https://sms.invalid/?to=@@PhoneNumber@@&t=@@Text@@";
    // Both placeholders must be in a provider's URL template. The refusals below include one
    // without the phone number.
    QList<QVariant> a = awaitSignal(&ZoltDataService::smsProvidersFetched, [] { ds()->fetchSmsProviders(); });
    ASSERT_TRUE(a.value(0).toBool()) << a.value(2).toString().toStdString();
    ASSERT_EQ(a.value(1).toList().size(), 1);
    // Provider 0 is the built-in one; the refusals below try to change and to delete it.
    EXPECT_EQ(a.value(1).toList().at(0).toMap().value("vol").toInt(), 0);

    a = awaitSignal(&ZoltDataService::smsProviderCreated, [&] { ds()->createSmsProvider("Mine", good); });
    // The signal hands back the vol of the new provider. The update and delete calls below address
    // it by that number.
    EXPECT_EQ(a.value(0).toInt(), 1);
    // The whole body is compared, so an added field would fail too. The values sit inside config
    // and there is no vol, because the server assigns it.
    EXPECT_EQ(bodyOf(lastRecorded("/cfg/SmsProviderConfig")),
              QJsonObject({{"config", QJsonObject{{"provider", "Mine"}, {"urlType", good}}}}));
    a = awaitSignal(&ZoltDataService::smsProviderUpdated, [&] { ds()->updateSmsProvider(1, "Ours", good); });
    const QJsonObject put = lastRecorded("/cfg/SmsProviderConfig");
    EXPECT_EQ(put.value("method").toString(), "PUT");
    EXPECT_TRUE(put.value("query").toString().endsWith("&")) << "no query of its own";
    // The provider to change is named in the body, while the delete further down names it in the
    // query.
    EXPECT_EQ(bodyOf(put).value("vol").toInt(), 1);

    // The calls are kept as functions so that create, update and delete can share one loop. The
    // captured template is a local of this test and outlives the table.
    struct Refusal {
        std::function<void()> call;
        QString message;
    } refusals[] = {
        {[&] { ds()->createSmsProvider("", good); }, "provider name is empty"},
        {[] { ds()->createSmsProvider("A", "https://x/?t=@@Text@@"); }, "template needs @@PhoneNumber@@ and @@Text@@"},
        {[&] { ds()->updateSmsProvider(0, "A", good); }, "built-in provider"},
        {[&] { ds()->updateSmsProvider(9, "A", good); }, "no such provider"},
        {[] { ds()->deleteSmsProvider(0); }, "built-in provider"},
    };
    for (const Refusal& r : refusals) {
        // A refused create, update or delete comes through one common failure signal that holds
        // just the message. Waiting for the success signal here would run into the time-out.
        a = awaitSignal(&ZoltDataService::smsProviderOperationFailed, r.call);
        EXPECT_EQ(a.value(0).toString(), r.message);
    }
    awaitSignal(&ZoltDataService::smsProviderDeleted, [] { ds()->deleteSmsProvider(1); });
    // The delete puts the vol into the query and sends no body.
    const QJsonObject del = lastRecorded("/cfg/SmsProviderConfig");
    EXPECT_TRUE(del.value("query").toString().endsWith("&vol=1"));
    EXPECT_EQ(del.value("body").toString(), "");
    a = awaitSignal(&ZoltDataService::smsProvidersFetched, [] { ds()->fetchSmsProviders(); });
    // Back to the one provider found at the start, so the create and the delete have cancelled
    // out.
    EXPECT_EQ(a.value(1).toList().size(), 1);

    // The family's err_code judgement on replies a server may give.
    queue("/cfg/SmsProviderConfigList", QJsonObject{{"configList", QJsonArray()}});
    a = awaitSignal(&ZoltDataService::smsProvidersFetched, [] { ds()->fetchSmsProviders(); });
    // A reply without err_code is treated as if it held -1 and fails, even though it has a list.
    // The schedule list is judged differently and accepts a missing err_code.
    EXPECT_EQ(a, QList<QVariant>({false, QVariantList(), QStringLiteral("Server returned err_code -1")}));
    queue("/cfg/SmsProviderConfigList",
          QJsonObject{{"err_code", 0}, {"configList", QJsonArray{QJsonObject{{"provider", 7}}, 3}}});
    a = awaitSignal(&ZoltDataService::smsProvidersFetched, [] { ds()->fetchSmsProviders(); });
    // Neither odd entry is dropped: the object with a numeric provider and the bare number 3 both
    // stay in the list, so its length is that of the reply.
    ASSERT_EQ(a.value(1).toList().size(), 2);
    // The entry is filled up to the full set of fields. The number 7 is no string, so provider
    // becomes empty, and fields that are missing get "" or 0.
    EXPECT_EQ(a.value(1).toList().at(0).toMap(),
              QVariantMap({{"provider", ""}, {"vol", 0}, {"user", ""}, {"password", ""}, {"other", ""},
                           {"urlType", ""}, {"ssl", 0}, {"sslPort", 0}}));
    queue("/cfg/SmsProviderConfig", QJsonObject{{"err_code", 5}, {"err_str", 7}});
    a = awaitSignal(&ZoltDataService::smsProviderOperationFailed, [] { ds()->deleteSmsProvider(3); });
    // err_str is the number 7 and not a text, so the message is made from the code.
    EXPECT_EQ(a.value(0).toString(), "Server returned err_code 5");
    queue("/cfg/SmsProviderConfig", QJsonObject{{"err_code", 0}});
    a = awaitSignal(&ZoltDataService::smsProviderCreated, [&] { ds()->createSmsProvider("B", good); });
    // The create succeeded but the reply named no vol. The signal still comes, with -1 in place of
    // the number.
    EXPECT_EQ(a.value(0).toInt(), -1);
}

TEST_F(Targets, MailAndSmsTests)
{
    const QVariantMap mail{{"smtp_receiver", "a@b.invalid"}, {"smtp_server_address", "mail.invalid"},
                           {"smtp_server_port", "25"}};
    // The test signals for mail and SMS carry two values, success and the error text, without a
    // payload.
    QList<QVariant> a = awaitSignal(&ZoltDataService::testSmtpFinished, [&] { ds()->testSmtp(mail); });
    EXPECT_EQ(a, QList<QVariant>({true, QString()}));
    const QJsonObject sent = lastRecorded("/cfg/TestSmtp");
    EXPECT_EQ(sent.value("authorization").toString(), ds()->getSessionId()) << "rule B: the session id itself";
    EXPECT_TRUE(sent.value("body").toString().contains("\n    \"smtp_receiver\"")) << "indented";
    // A copy, because the complete map is needed again for the reply that is no JSON.
    QVariantMap noReceiver = mail;
    noReceiver.remove("smtp_receiver");
    a = awaitSignal(&ZoltDataService::testSmtpFinished, [&] { ds()->testSmtp(noReceiver); });
    EXPECT_EQ(a, QList<QVariant>({false, QStringLiteral("missing smtp_receiver")}));

    const QVariantMap sms{{"sms_provider", "SimSMS"}, {"sms_phone1", "5550100"}, {"sms_ssl", true},
                          {"sms_ssl_port", "443"}};
    a = awaitSignal(&ZoltDataService::testSmsFinished, [&] { ds()->testSms(sms); });
    EXPECT_EQ(a, QList<QVariant>({true, QString()}));
    const QJsonObject smsBody = bodyOf(lastRecorded("/cfg/TestSms"));
    // The types must survive the way into JSON: the flag stays a boolean and the port stays the
    // text "443". Turning both into strings or numbers would change the request.
    EXPECT_EQ(smsBody.value("sms_ssl"), QJsonValue(true));
    EXPECT_EQ(smsBody.value("sms_ssl_port"), QJsonValue("443"));
    a = awaitSignal(&ZoltDataService::testSmsFinished, [] { ds()->testSms({{"sms_provider", "SimSMS"}}); });
    EXPECT_EQ(a, QList<QVariant>({false, QStringLiteral("missing sms_phone1")}));

    // A page that is no JSON is the server's failure, not a parse error.
    queueText("/cfg/TestSmtp", "<html>oops</html>");
    a = awaitSignal(&ZoltDataService::testSmtpFinished, [&] { ds()->testSmtp(mail); });
    EXPECT_EQ(a, QList<QVariant>({false, QStringLiteral("Server returned err_code -1")}));
    // The body is valid JSON, so the failure comes from the HTTP status alone.
    queue("/cfg/TestSms", QJsonObject{}, 500);
    a = awaitSignal(&ZoltDataService::testSmsFinished, [&] { ds()->testSms(sms); });
    EXPECT_FALSE(a.value(0).toBool());
    // Just the beginning is compared, as the detail after it is not part of what this test fixes.
    EXPECT_TRUE(a.value(1).toString().startsWith("Network error: ")) << a.value(1).toString().toStdString();
}

// ---- custom action URLs ----

TEST_F(Targets, UrlTargetLifeCycleAndPasswordRoundTrip)
{
    // Chosen to show encoding mistakes: the ä has different bytes in UTF-8 and Latin-1, the blank
    // must not be trimmed, and the colon is the character that separates user and password in
    // basic authentication.
    const QString password = QStringLiteral("pä ss:1");
    // The form expected in the request: the UTF-8 bytes as Base64 text.
    const QString wire = QString::fromLatin1(password.toUtf8().toBase64());
    QList<QVariant> a = awaitSignal(&ZoltDataService::urlConfigCreated, [&] {
        ds()->createUrlConfig("Door bell", "http://127.0.0.1:9/ring", "POST", "basic", "u", password);
    });
    // The created signal has the GUID as its first value; there is no success flag, since failures
    // go through urlConfigOperationFailed.
    const QString guid = a.value(0).toString();
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(guid).hasMatch()) << guid.toStdString();
    const QJsonObject created = bodyOf(lastRecorded("/cfg/CustomActionURL"));
    // The GUID is already in the request body, so the client proposes it. It is the one reported
    // unless the reply names another, as the last check of this test shows.
    EXPECT_EQ(created.value("GUID").toString(), guid);
    EXPECT_EQ(created.value("password").toString(), wire);

    // The read hands the form the clear password; an untouched edit stores
    // the same Base64 text again, not an encoding of it.
    a = awaitSignal(&ZoltDataService::urlConfigFetched, [&] { ds()->fetchUrlConfig(guid); });
    ASSERT_TRUE(a.value(0).toBool()) << a.value(2).toString().toStdString();
    const QVariantMap config = a.value(1).toMap();
    // Decoding is done while reading the reply, so the receiver of the signal has nothing left to
    // convert.
    EXPECT_EQ(config.value("password").toString(), password);
    EXPECT_EQ(config.value("url").toString(), "http://127.0.0.1:9/ring");
    // Hands back exactly what the read gave, as a form does that is saved without a change.
    awaitSignal(&ZoltDataService::urlConfigUpdated, [&] {
        ds()->updateUrlConfig(guid, config.value("name").toString(), config.value("url").toString(),
                              config.value("method").toString(), config.value("auth").toString(),
                              config.value("username").toString(), config.value("password").toString());
    });
    const QJsonObject put = lastRecorded("/cfg/CustomActionURL");
    EXPECT_TRUE(put.value("query").toString().endsWith("&")) << "addressed by the body's GUID alone";
    // Traced: the read turned the stored text into the clear password, and the update encoded it
    // once, which gives the first text again. Without the decoding in the read, every save would
    // add a layer of Base64.
    EXPECT_EQ(bodyOf(put).value("password").toString(), wire);
    a = awaitSignal(&ZoltDataService::urlConfigFetched, [&] { ds()->fetchUrlConfig(guid); });
    EXPECT_EQ(a.value(1).toMap().value("password").toString(), password);
    // Not basic (in letter case too): no password goes out.
    awaitSignal(&ZoltDataService::urlConfigUpdated,
                [&] { ds()->updateUrlConfig(guid, "Door bell", "http://127.0.0.1:9/ring", "GET", "Basic", "u", "x"); });
    EXPECT_EQ(bodyOf(lastRecorded("/cfg/CustomActionURL")).value("password").toString(), "");

    a = awaitSignal(&ZoltDataService::urlConfigsFetched, [] { ds()->fetchUrlConfigs(); });
    // The list entries hold GUID, name and method and no credentials. The method is GET because
    // the update just before changed it from POST.
    EXPECT_EQ(a.value(1).toList(),
              QVariantList({QVariantMap({{"GUID", guid}, {"name", "Door bell"}, {"method", "GET"}})}));

    // The first row needs "Door bell" to be stored still. The GUID of one blank gets past the
    // client's test for an empty GUID and is refused for its form; the 32 letters E have the right
    // form but name no target.
    struct Refusal {
        std::function<void()> call;
        QString message;
    } refusals[] = {
        {[] { ds()->createUrlConfig("Door bell", "http://127.0.0.1:9/", "GET", "none", "", ""); }, "name is in use"},
        {[] { ds()->createUrlConfig("Other", "ftp://127.0.0.1/", "GET", "none", "", ""); },
         "url must be an http or https URL"},
        {[] { ds()->createUrlConfig("Other", "http://127.0.0.1/", "PATCH", "none", "", ""); },
         "method must be GET, POST, PUT or DELETE"},
        {[] { ds()->updateUrlConfig(" ", "Other", "http://127.0.0.1/", "GET", "none", "", ""); },
         "GUID must be 32 upper-case hexadecimal digits"},
        {[] { ds()->deleteUrlConfig(QString(32, 'E')); }, "no such target"},
    };
    for (const Refusal& r : refusals) {
        a = awaitSignal(&ZoltDataService::urlConfigOperationFailed, r.call);
        EXPECT_EQ(a.value(0).toString(), r.message);
    }

    // Checked before anything is sent.
    const int before = recorded("/cfg/CustomActionURL").size();
    // No waiting in this part: the counts are read right after the calls, so each signal must have
    // been emitted before its call returned.
    QSignalSpy failed(ds(), &ZoltDataService::urlConfigOperationFailed);
    QSignalSpy fetched(ds(), &ZoltDataService::urlConfigFetched);
    // Three blanks count as an empty name, so the name is trimmed before the test.
    ds()->createUrlConfig("   ", "http://x/", "GET", "none", "", "");
    ds()->updateUrlConfig("", "n", "http://x/", "GET", "none", "", "");
    ds()->fetchUrlConfig("");
    ASSERT_EQ(failed.count(), 2);
    EXPECT_EQ(failed.at(0).value(0).toString(), "Name and URL must not be empty");
    EXPECT_EQ(failed.at(1).value(0).toString(), "GUID, name, and URL must not be empty");
    // A fetch without a GUID reports through its own signal with success false, and not through
    // the common failure signal. That is why two spies are needed.
    ASSERT_EQ(fetched.count(), 1);
    EXPECT_EQ(fetched.at(0), QList<QVariant>({false, QVariantMap(), QStringLiteral("GUID is empty")}));
    // Compared with the count taken before the calls, because the earlier steps of this test have
    // recorded requests on the same path.
    EXPECT_EQ(recorded("/cfg/CustomActionURL").size(), before);

    // A target a rule calls stays; the GUID goes out encoded once.
    seedRules({rule("Ring", {{"url_targets", QJsonArray{QJsonObject{{"guid", guid}, {"action_id", "a1"}}}}})});
    // The rule names the target by its GUID in url_targets, and this reference is what makes the
    // simulator refuse the delete.
    a = awaitSignal(&ZoltDataService::urlConfigOperationFailed, [&] { ds()->deleteUrlConfig(guid); });
    EXPECT_EQ(a.value(0).toString(), "target is used by a rule");
    EXPECT_TRUE(lastRecorded("/cfg/CustomActionURL").value("query").toString().endsWith("&GUID=" + guid));
    g_sim->control("DELETE", "/event-rules");
    awaitSignal(&ZoltDataService::urlConfigDeleted, [&] { ds()->deleteUrlConfig(guid); });
    queue("/cfg/CustomActionURL", QJsonObject{{"err_code", 0}});
    // The queued reply stands in for a target that does not exist, so that a GUID with special
    // characters can be followed into the query.
    awaitSignal(&ZoltDataService::urlConfigDeleted, [&] { ds()->deleteUrlConfig("a b&c"); });
    EXPECT_TRUE(lastRecorded("/cfg/CustomActionURL").value("query").toString().endsWith("&GUID=a%20b%26c"));
    queue("/cfg/CustomActionURL", QJsonObject{{"err_code", 0}});
    awaitSignal(&ZoltDataService::urlConfigFetched, [&] { ds()->fetchUrlConfig("x/y?z"); });
    // The slash becomes %2F and the question mark %3F, so neither can be taken for a part of the
    // URL itself.
    EXPECT_TRUE(lastRecorded("/cfg/CustomActionURL").value("query").toString().endsWith("&GUID=x%2Fy%3Fz"));

    // A created target the reply names otherwise is reported by that name.
    queue("/cfg/CustomActionURL", QJsonObject{{"err_code", 0}, {"GUID", "SERVERMADE"}});
    a = awaitSignal(&ZoltDataService::urlConfigCreated,
                    [] { ds()->createUrlConfig("n", "http://127.0.0.1/", "GET", "none", "", ""); });
    EXPECT_EQ(a.value(0).toString(), "SERVERMADE");
}

TEST_F(Targets, PasswordsThatAreNoBase64TextReachTheFormAsStored)
{
    // A stored password is decoded only for auth "basic" in exactly this spelling, and only if it
    // is Base64 text in the form the client writes. In every other row it is shown as stored. For
    // example "cGFzcw==" becomes "pass", while the same text without its padding stays "cGFzcw".
    struct Case {
        QString auth, stored, shown;
    } cases[] = {
        {"basic", "cGFzcw==", "pass"},
        {"basic", "not base64!", "not base64!"},
        {"basic", "//79", "//79"},       // Base64 of bytes that are no UTF-8
        {"basic", "cGFzcw", "cGFzcw"},   // unpadded: not the form the client sends
        {"none", "cGFzcw==", "cGFzcw=="},
        {"Basic", "cGFzcw==", "cGFzcw=="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.auth + " " + c.stored).toStdString());
        // The reply is queued, since a target created through the client would have its password
        // encoded properly and could not hold such texts.
        queue("/cfg/CustomActionURL", QJsonObject{{"err_code", 0}, {"GUID", "G"}, {"auth", c.auth},
                                                  {"password", c.stored}, {"name", 5}});
        const QList<QVariant> a = awaitSignal(&ZoltDataService::urlConfigFetched, [] { ds()->fetchUrlConfig("G"); });
        EXPECT_EQ(a.value(1).toMap().value("password").toString(), c.shown);
        EXPECT_EQ(a.value(1).toMap().value("name").toString(), "") << "no string, no value";
    }
}

TEST_F(Targets, NameAndReferenceChecks)
{
    awaitSignal(&ZoltDataService::urlConfigCreated,
                [] { ds()->createUrlConfig("Gate & yard", "http://127.0.0.1:9/", "GET", "none", "", ""); });
    // Read from the request body; the life cycle test shows that it equals the GUID in the signal.
    const QString guid = bodyOf(lastRecorded("/cfg/CustomActionURL")).value("GUID").toString();

    QList<QVariant> a = awaitSignal(&ZoltDataService::urlConfigNameChecked,
                                    [] { ds()->checkUrlConfigName("Gate & yard", "", "r1"); });
    // The values are the request id, whether the check worked, and whether the name exists. The id
    // is handed through unchanged, so that an answer can be matched to its question.
    EXPECT_EQ(a, QList<QVariant>({"r1", true, true}));
    const QJsonObject sent = lastRecorded("/cfg/CheckCustomActionURLName");
    // The & in the name has to arrive as %26, or the name would end after "Gate ".
    EXPECT_TRUE(sent.value("query").toString().endsWith("&name=Gate%20%26%20yard")) << "no GUID pair when empty";
    EXPECT_EQ(sent.value("content_type").toString(), "");
    a = awaitSignal(&ZoltDataService::urlConfigNameChecked,
                    [&] { ds()->checkUrlConfigName("Gate & yard", guid, "r2"); });
    // With its own GUID given, the target is left out of the search. Otherwise saving a target
    // under its present name would be reported as a clash.
    EXPECT_EQ(a, QList<QVariant>({"r2", true, false}));

    // A working check is kept apart from a positive answer. err_code 1 is no failure but means
    // that the name is taken. With err_code 0 the exist field decides, and the text "yes" is no
    // boolean and counts as false. The last three rows are failures and name the reason that must
    // be logged.
    struct NameReply {
        QJsonValue body;
        bool ok, exist;
        QString logged;
    } names[] = {
        {QJsonObject{{"err_code", 1}}, true, true, ""},
        {QJsonObject{{"err_code", 0}, {"exist", true}}, true, true, ""},
        {QJsonObject{{"err_code", 0}, {"exist", "yes"}}, true, false, ""},
        {QJsonObject{{"err_code", 2}}, false, false, "reason=server_error details=err_code=2 err_str=unknown_server_error"},
        {QJsonObject{{"err_code", "0"}}, false, false, "reason=protocol_error details=invalid_err_code"},
        {QJsonArray{1}, false, false, "reason=protocol_error details=root_is_not_object"},
    };
    for (const NameReply& n : names) {
        SCOPED_TRACE(n.logged.toStdString());
        queue("/cfg/CheckCustomActionURLName", n.body);
        a = awaitSignal(&ZoltDataService::urlConfigNameChecked, [] { ds()->checkUrlConfigName("x", "", "rq"); });
        // A failed check gives exist as false, so a receiver has to look at the second value
        // before it uses the third.
        EXPECT_EQ(a, QList<QVariant>({"rq", n.ok, n.exist}));
    }
    // The log lines are looked for after all the replies have been handled, because the log is
    // written with a delay. Rows with an empty logged text have no failure line to wait for.
    for (const NameReply& n : names) {
        if (!n.logged.isEmpty()) {
            // The request id is the same for each row, so the reason and details at the end are
            // what tell the lines apart.
            const QString line = "[EventRule][URLTarget][NameCheck][FAIL] requestId=rq " + n.logged;
            // If the line does not turn up in time, the lines that hold this request id are
            // printed to show what was logged in its place.
            EXPECT_TRUE(orvtest::waitFor([&] { return cfgtest::dumpLogs(g_logs->path()).contains(line); }, 10000))
                << n.logged.toStdString()
                << cfgtest::dumpLogs(g_logs->path()).split(QLatin1Char(10)).filter("requestId=rq").join('\n').toStdString();
        }
    }

    // Reference: unused, used by another action, the asking action itself,
    // and unclear answers counted as used.
    a = awaitSignal(&ZoltDataService::urlConfigRefChecked, [&] { ds()->checkUrlConfigRef(guid, ""); });
    // The signal carries the GUID and whether the target is in use. It has no place for an error,
    // so a failed check must show in the flag.
    EXPECT_EQ(a, QList<QVariant>({guid, false}));
    seedRules({rule("Ring", {{"url_targets", QJsonArray{QJsonObject{{"guid", guid}, {"action_id", "a1"}}}}})});
    a = awaitSignal(&ZoltDataService::urlConfigRefChecked, [&] { ds()->checkUrlConfigRef(guid, ""); });
    EXPECT_EQ(a, QList<QVariant>({guid, true}));
    a = awaitSignal(&ZoltDataService::urlConfigRefChecked, [&] { ds()->checkUrlConfigRef(guid, "a1"); });
    // The only action that uses the target is a1, and it is the one asking, so the target counts
    // as free for it.
    EXPECT_EQ(a, QList<QVariant>({guid, false}));
    EXPECT_TRUE(lastRecorded("/cfg/CheckCustomActionURLRef").value("query").toString().endsWith(
        "&GUID=" + guid + "&current_action_id=a1"));
    a = awaitSignal(&ZoltDataService::urlConfigRefChecked, [] { ds()->checkUrlConfigRef(QString(32, 'D'), ""); });
    // On an error the answer is "used", the cautious side: a receiver that deletes unused targets
    // then leaves this one alone.
    EXPECT_EQ(a, QList<QVariant>({QString(32, 'D'), true})) << "unknown target: the server's error";
    queueText("/cfg/CheckCustomActionURLRef", "broken");
    a = awaitSignal(&ZoltDataService::urlConfigRefChecked, [&] { ds()->checkUrlConfigRef(guid, ""); });
    EXPECT_EQ(a, QList<QVariant>({guid, true}));
    queue("/cfg/CheckCustomActionURLRef", QJsonObject{{"err_code", 0}, {"is_used", true}});
    a = awaitSignal(&ZoltDataService::urlConfigRefChecked, [&] { ds()->checkUrlConfigRef(guid, ""); });
    EXPECT_EQ(a, QList<QVariant>({guid, true}));
    // A proper success without is_used is not one of the unclear answers and means unused. What
    // counts as used is an error or a reply that cannot be read.
    queue("/cfg/CheckCustomActionURLRef", QJsonObject{{"err_code", 0}});
    a = awaitSignal(&ZoltDataService::urlConfigRefChecked, [&] { ds()->checkUrlConfigRef(guid, ""); });
    EXPECT_EQ(a, QList<QVariant>({guid, false}));
}

TEST_F(Targets, EventUrlConflictsAndFailedChecks)
{
    seedRules({rule("Gate opened", {{"url_event", QJsonObject{{"name", "gate"}, {"token", "t-1"}}}}),
               rule("Other", {{"url_event", QJsonObject{{"name", "yard"}, {"token", "t-2"}}}})});
    // The simulator gives the seeded rules their GUIDs, so they have to be read back. The reply is
    // keyed by server, and the first rule is "Gate opened", in the order in which they were
    // seeded.
    const QString own = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/event-rules")))
                            .object()
                            .value("nvr1")
                            .toObject()
                            .value("rules")
                            .toArray()
                            .at(0)
                            .toObject()
                            .value("GUID")
                            .toString();
    QList<QVariant> a =
        awaitSignal(&ZoltDataService::eventUrlUsedChecked, [] { ds()->checkEventUrlUsed("gate", "t-9", ""); });
    // The token t-9 belongs to no rule, yet there is a conflict: the same name is enough. The
    // signal carries the conflict flag, the names of the rules and the error text.
    EXPECT_EQ(a, QList<QVariant>({true, QStringList{"Gate opened"}, QString()}));
    // An empty GUID is left out of the body and not sent as an empty string.
    EXPECT_FALSE(bodyOf(lastRecorded("/rule_operation.cgi")).contains("rule_guid"));
    a = awaitSignal(&ZoltDataService::eventUrlUsedChecked, [&] { ds()->checkEventUrlUsed("gate", "t-1", own); });
    // Name and token both match the rule "Gate opened", and the result is still no conflict,
    // because that rule was named as the one being edited.
    EXPECT_EQ(a, QList<QVariant>({false, QStringList(), QString()})) << "the edited rule itself is left out";
    EXPECT_EQ(bodyOf(lastRecorded("/rule_operation.cgi")).value("rule_guid").toString(), own);

    // A failed check says so: the wizard must not save on it as on "no conflict".
    struct Reply {
        // The first row is a conflict although one of its rules has no name. The empty object has
        // no rules and means no conflict. An empty err_str falls back to "Unknown error".
        QJsonValue body;
        int status;
        bool failed;
        QString message;
    } replies[] = {
        {QJsonObject{{"err_code", 0}, {"rules", QJsonArray{QJsonObject{{"name", "A"}}, QJsonObject{{"name", ""}}}}},
         200, false, ""},
        {QJsonObject{}, 200, false, ""},
        {QJsonObject{{"err_code", 4}, {"err_str", "busy"}}, 200, true, "busy"},
        {QJsonObject{{"err_code", 4}, {"err_str", ""}}, 200, true, "Unknown error"},
        {QJsonObject{}, 500, true, "Network error: "},
    };
    for (const Reply& r : replies) {
        SCOPED_TRACE((QString::number(r.status) + " " + r.message).toStdString());
        queue("/rule_operation.cgi", r.body, r.status);
        a = awaitSignal(&ZoltDataService::eventUrlUsedChecked, [] { ds()->checkEventUrlUsed("n", "t", ""); });
        // A conflict is expected just where the check worked and the reply has rules, which is the
        // first row. In the failed rows the flag is false as well, so the error text is the only
        // thing that tells them from "no conflict".
        EXPECT_EQ(a.value(0).toBool(), !r.failed && r.message.isEmpty() && r.body.toObject().contains("rules"));
        // Compared by its beginning, since the network error goes on with further detail. The
        // successful rows must have no text at all.
        if (r.failed)
            EXPECT_TRUE(a.value(2).toString().startsWith(r.message)) << a.value(2).toString().toStdString();
        else
            EXPECT_EQ(a.value(2).toString(), QString());
    }
    // A QML handler written for the two first arguments still gets them.
    QQmlEngine engine;
    // Has to be set before the component is created, because the handler's target is looked up by
    // this name.
    engine.rootContext()->setContextProperty("dataService", ds());
    QQmlComponent component(&engine);
    // The handler names two parameters while the signal has three values; QML permits a handler to
    // take fewer.
    component.setData("import QtQml\nQtObject { property var got: []\n"
                      "property Connections c: Connections { target: dataService\n"
                      "function onEventUrlUsedChecked(hasConflict, conflictRuleNames) {"
                      " got = [hasConflict, conflictRuleNames.length] } } }",
                      QUrl());
    std::unique_ptr<QObject> handler(component.create());
    // create() returns null when the QML text has an error, and errorString() then says where.
    ASSERT_TRUE(handler) << component.errorString().toStdString();
    awaitSignal(&ZoltDataService::eventUrlUsedChecked, [] { ds()->checkEventUrlUsed("gate", "", ""); });
    // The queued replies are used up by now, so this answer comes from the seeded rules: "gate"
    // clashes with one of them, which gives true and a length of 1.
    EXPECT_EQ(handler->property("got").toList(), QVariantList({true, 1}));
    // Removed so that the handler no longer reacts to the check that follows.
    handler.reset();

    queueText("/rule_operation.cgi", "{oops");
    a = awaitSignal(&ZoltDataService::eventUrlUsedChecked, [] { ds()->checkEventUrlUsed("n", "t", ""); });
    // This check tells a reply that cannot be parsed from other failures. The mail test above
    // reports the same case as err_code -1.
    EXPECT_TRUE(a.value(2).toString().startsWith("JSON parse error: ")) << a.value(2).toString().toStdString();
}

using cfgtest::Target;

TEST_F(Targets, TargetTestCallReachesALoopbackListener)
{
    // A listener on this machine that keeps the requests it receives and answers with a status
    // that can be set. It must live as long as the calls to it.
    Target target;
    ASSERT_GT(target.port(), 0);
    // The port is known only once the listener runs, so the URL is put together here.
    const QString url = QStringLiteral("http://127.0.0.1:%1/hook").arg(target.port());
    const QList<QVariant> made = awaitSignal(&ZoltDataService::urlConfigCreated,
                                             [&] { ds()->createUrlConfig("Hook", url, "PUT", "basic", "u", "pw"); });
    const QString guid = made.value(0).toString();
    // headers_num tells how many numbered pairs follow, here key0 with val0. URL, method and
    // credentials are not among the parameters; they come from the stored target that the GUID
    // names.
    const QVariantMap params{{"GUID", guid}, {"headers_num", 1}, {"key0", "X-Key"}, {"val0", "v1"},
                             {"body", "hello"}, {"bodytype", "text"}, {"content_type", "text/plain"}};
    QList<QVariant> a = awaitSignal(&ZoltDataService::testCustomActionUrlFinished,
                                    [&] { ds()->testCustomActionUrl(params); });
    EXPECT_EQ(a, QList<QVariant>({true, QString()}));
    // Has to stop the test on failure, because the lines below index the first entry.
    ASSERT_EQ(target.seen.size(), 1);
    EXPECT_EQ(target.seen[0].method, "PUT");
    EXPECT_EQ(target.seen[0].path, "/hook");
    // The stored password reaches the target decoded: the header is built from "u:pw" and not from
    // the Base64 text that was sent when the target was created.
    EXPECT_EQ(target.seen[0].authorization, "Basic " + QByteArray("u:pw").toBase64());
    EXPECT_EQ(target.seen[0].key, "v1");
    EXPECT_EQ(target.seen[0].body, "hello");
    EXPECT_EQ(lastRecorded("/cfg/TestCustomActionURL").value("authorization").toString(), ds()->getSessionId());

    target.status = 503;
    a = awaitSignal(&ZoltDataService::testCustomActionUrlFinished, [&] { ds()->testCustomActionUrl(params); });
    // The request to the server itself went well; it is the target's 503 that turns the result
    // into a failure.
    EXPECT_EQ(a, QList<QVariant>({false, QStringLiteral("target answered 503")}));
    // The failed call did reach the listener, and it was made once, without a retry.
    EXPECT_EQ(target.seen.size(), 2);
}

TEST_F(Targets, SecretsStayOutOfTheLogs)
{
    // Four different values that turn up nowhere else, so a hit in a log is a real one and shows
    // which request it came from.
    const QString smsPw = "SmsPw-planted-1", smtpPw = "SmtpPw-planted-2", urlPw = "UrlPw-planted-3",
                  token = "Tok-planted-4";
    // Collects the debug output of everything done inside. The requests have to be made in here,
    // or the later search would look at unrelated lines.
    const QStringList lines = orvtest::captureLog([&] {
        awaitSignal(&ZoltDataService::testSmsFinished, [&] {
            ds()->testSms({{"sms_provider", "SimSMS"}, {"sms_phone1", "1"}, {"sms_pwd", smsPw}});
        });
        awaitSignal(&ZoltDataService::testSmtpFinished, [&] {
            ds()->testSmtp({{"smtp_receiver", "a@b"}, {"smtp_server_address", "m"}, {"smtp_server_port", "25"},
                            {"smtp_password", smtpPw}});
        });
        const QList<QVariant> made = awaitSignal(&ZoltDataService::urlConfigCreated, [&] {
            ds()->createUrlConfig("Secret", "http://127.0.0.1:9/", "GET", "basic", "u", urlPw);
        });
        const QString guid = made.value(0).toString();
        // Creating, reading and updating take the password both ways, encoded in the request and
        // decoded from the reply.
        awaitSignal(&ZoltDataService::urlConfigFetched, [&] { ds()->fetchUrlConfig(guid); });
        awaitSignal(&ZoltDataService::urlConfigUpdated,
                    [&] { ds()->updateUrlConfig(guid, "Secret", "http://127.0.0.1:9/", "GET", "basic", "u", urlPw); });
        awaitSignal(&ZoltDataService::eventUrlUsedChecked, [&] { ds()->checkEventUrlUsed("gate", token, ""); });
        // Lets the event loop run on, so that lines written shortly after the last reply are still
        // collected.
        orvtest::pump(300);
    });
    // The requests did carry them.
    EXPECT_EQ(bodyOf(lastRecorded("/cfg/TestSms")).value("sms_pwd").toString(), smsPw);
    EXPECT_EQ(bodyOf(lastRecorded("/rule_operation.cgi")).value("url_token").toString(), token);

    // The logs are the ones these requests wrote to, written up to the last
    // reply.
    const QString network = cfgtest::settledLogs(g_logs->path());
    // An empty log would pass every search for absence below, so it has to fail here.
    ASSERT_FALSE(network.isEmpty()) << "the network log never caught up";
    const QString debug = lines.join('\n');
    // Two lines that these requests are known to write. They show that the right log was read and
    // that it covers them.
    EXPECT_TRUE(network.contains("checkEventUrlUsed urlName=gate") && network.contains("[RECV] TestSms "));
    const QString sid = ds()->getSessionId();
    // Every text contains the empty string, so an empty session id would make the checks below
    // fail for the wrong reason.
    ASSERT_FALSE(sid.isEmpty());
    for (const QString& secret : {smsPw, smtpPw, urlPw, token, sid}) {
        // The Base64 form is searched as well, because that is how a password stands in the
        // request. With five secrets, two forms and two logs this makes 20 checks.
        for (const QString& form : {secret, QString::fromLatin1(secret.toUtf8().toBase64())}) {
            EXPECT_FALSE(network.contains(form)) << "network/agent log holds " << form.toStdString();
            EXPECT_FALSE(debug.contains(form)) << "debug log holds " << form.toStdString();
        }
    }
}

// ---- rule target information ----

const QString kFallback = QStringLiteral("https://fallback.invalid/connector");

// Sets what the simulator answers to the rule information requests, such as the platform or the
// cloud URL. Unlike a queued reply, it stays in force for repeated requests.
void setRuleInfo(const QJsonObject& fields)
{
    g_sim->control("POST", "/config-rest",
                   QJsonDocument(QJsonObject{{"server", "nvr1"}, {"ruleinfo", fields}})
                       .toJson(QJsonDocument::Compact)
                       .toStdString());
}

// The login's address pointed elsewhere for a while (origin URL, dead or
// silent servers); put back when it ends.
struct LoginAddress {
    // The three values are read when the object is made, so it has to be created before the first
    // setter is called.
    bool ssl = ds()->useSSL();
    QString ip = ds()->ip();
    uint port = ds()->port();
    // Runs on the early return of a failed ASSERT too. Without it, the following tests would send
    // their requests to the wrong address.
    ~LoginAddress()
    {
        ds()->setUseSSL(ssl);
        ds()->setIp(ip);
        ds()->setPort(port);
    }
};

TEST_F(Targets, OriginUrlOfTheLoginServer)
{
    LoginAddress keep;
    // The port is left out where it is the usual one for the scheme, 443 with SSL and 80 without,
    // and kept when the two are crossed. An IPv6 address gets brackets, so that its colons are not
    // taken for the port's.
    struct Case {
        bool ssl;
        QString ip;
        uint port;
        QString origin;
    } cases[] = {
        {true, "fe80::1", 443, "https://[fe80::1]"},
        {true, "fe80::1", 8443, "https://[fe80::1]:8443"},
        {false, "10.0.0.1", 443, "http://10.0.0.1:443"},
        {false, "10.0.0.1", 80, "http://10.0.0.1"},
        {true, "nas.local", 80, "https://nas.local:80"},
    };
    for (const Case& c : cases) {
        ds()->setUseSSL(c.ssl);
        ds()->setIp(c.ip);
        ds()->setPort(c.port);
        EXPECT_EQ(ds()->getNasOriginUrl(), c.origin);
    }
}

TEST_F(Targets, EventUrlInfoHasAFreshTokenEachTime)
{
    QList<QVariant> a = awaitSignal(&ZoltDataService::eventUrlInfoFetched, [] { ds()->fetchEventUrlInfo(); });
    ASSERT_TRUE(a.value(0).toBool()) << a.value(2).toString().toStdString();
    const QVariantMap info = a.value(1).toMap();
    EXPECT_EQ(info.value("local_ip_list").toStringList(), QStringList({"127.0.0.1", "192.168.0.10"}));
    EXPECT_EQ(info.value("sslPort").toInt(), 443);
    EXPECT_EQ(info.value("forceSSL").toInt(), 0);
    EXPECT_EQ(lastRecorded("/apis/logical_input.cgi").value("authorization").toString(), ds()->getSessionId());
    // The parameter is sent although it has no value.
    EXPECT_TRUE(lastRecorded("/apis/logical_input.cgi").value("query").toString().endsWith("&add_name="));
    a = awaitSignal(&ZoltDataService::eventUrlInfoFetched, [] { ds()->fetchEventUrlInfo(); });
    // A token that came back twice would mean that an earlier answer was handed out again.
    EXPECT_NE(a.value(1).toMap().value("token").toString(), info.value("token").toString());

    queue("/apis/logical_input.cgi", QJsonObject{{"success", false}});
    a = awaitSignal(&ZoltDataService::eventUrlInfoFetched, [] { ds()->fetchEventUrlInfo(); });
    // success false without msg gives a general text; the next reply has a msg and that one is
    // used.
    EXPECT_EQ(a, QList<QVariant>({false, QVariantMap(), QStringLiteral("Request failed")}));
    queue("/apis/logical_input.cgi", QJsonObject{{"success", false}, {"msg", "no licence"}});
    a = awaitSignal(&ZoltDataService::eventUrlInfoFetched, [] { ds()->fetchEventUrlInfo(); });
    EXPECT_EQ(a.value(2).toString(), "no licence");
}

TEST_F(Targets, PlatformSetsTheArmFlagOnce)
{
    // The flag lives in the shared data service, so this test needs it false at the start and sets
    // it back at the end.
    ASSERT_FALSE(ds()->isArmModel());
    QSignalSpy changed(ds(), &ZoltDataService::isArmModelChanged);
    setRuleInfo({{"platform", "xk-nasarm"}});
    QList<QVariant> a = awaitSignal(&ZoltDataService::platformInfoFetched, [] { ds()->fetchPlatformInfo(); });
    EXPECT_EQ(a, QList<QVariant>({true}));
    EXPECT_TRUE(ds()->isArmModel());
    a = awaitSignal(&ZoltDataService::platformInfoFetched, [] { ds()->fetchPlatformInfo(); });
    EXPECT_EQ(a, QList<QVariant>({true}));
    // Two replies with the same platform give one change signal, since the second does not change
    // the value.
    EXPECT_EQ(changed.count(), 1);
    const QJsonObject sent = lastRecorded("/mid/platform");
    EXPECT_EQ(sent.value("authorization").toString(), ds()->getSessionId());

    queueText("/mid/platform", "<html>");
    a = awaitSignal(&ZoltDataService::platformInfoFetched, [] { ds()->fetchPlatformInfo(); });
    EXPECT_EQ(a, QList<QVariant>({false}));
    EXPECT_TRUE(ds()->isArmModel()) << "an unreadable reply changes nothing";

    // The platform without "arm" turns the flag off again, which is the second and last change
    // counted below.
    setRuleInfo({{"platform", "XK-NAS"}});
    awaitSignal(&ZoltDataService::platformInfoFetched, [] { ds()->fetchPlatformInfo(); });
    EXPECT_FALSE(ds()->isArmModel());
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(Targets, PlatformRequestToASilentServerEndsAndFreesItsManager)
{
    // Accepts and never answers.
    QTcpServer silent;
    // Port 0 lets the system pick a free one. The connection is made by the system even though
    // nothing here accepts it, so the request waits for an answer and is not refused.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    // Counted before the request, as the data service may own managers already. Direct children
    // are enough, because the request's manager is created right below the service.
    const int managers = ds()->findChildren<ZoltHttp1Nam*>(QString(), Qt::FindDirectChildrenOnly).size();
    LoginAddress keep;
    ds()->setPort(silent.serverPort());
    QSignalSpy done(ds(), &ZoltDataService::platformInfoFetched);
    ds()->fetchPlatformInfo();
    // The wait has to be longer than the request's own time limit, which is what ends it.
    ASSERT_TRUE(cfgtest::waitForCount(done, 1, 20000)) << "no transfer time-out";
    EXPECT_EQ(done.at(0), QList<QVariant>({false}));
    // The manager is freed later than the signal is emitted, so the count may still be one too
    // high at first and is polled until it is back.
    EXPECT_TRUE(orvtest::waitFor(
        [&] {
            return ds()->findChildren<ZoltHttp1Nam*>(QString(), Qt::FindDirectChildrenOnly).size() == managers;
        },
        5000));
}

TEST_F(Targets, CloudUrlFallsBackWhenTheServerHasNone)
{
    setRuleInfo({{"cloud_url", "https://cloud.invalid/c1"}});
    QList<QVariant> a = awaitSignal(&ZoltDataService::cloudUrlFetched, [] { ds()->fetchCloudUrl(); });
    EXPECT_EQ(a, QList<QVariant>({true, QStringLiteral("https://cloud.invalid/c1"), QString()}));
    EXPECT_EQ(lastRecorded("/mid/cloud_url").value("authorization").toString(), ds()->getSessionId());
    setRuleInfo({{"cloud_url", ""}});
    a = awaitSignal(&ZoltDataService::cloudUrlFetched, [] { ds()->fetchCloudUrl(); });
    // An empty URL from the server counts as none. The fallback comes from the setting that main
    // writes.
    EXPECT_EQ(a, QList<QVariant>({true, kFallback, QString()}));
    queue("/mid/cloud_url", QJsonObject{{"success", false}, {"cloud_url", "https://x/"}});
    a = awaitSignal(&ZoltDataService::cloudUrlFetched, [] { ds()->fetchCloudUrl(); });
    // With success false the URL in the reply is not used, although one is there.
    EXPECT_EQ(a.value(1).toString(), kFallback);

    // A dead server: the fallback, still a success.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    // Read while the socket still listens, since a closed server no longer has a port. After
    // close() nothing listens there, so the connection is refused.
    const quint16 dead = probe.serverPort();
    probe.close();
    LoginAddress keep;
    ds()->setPort(dead);
    a = awaitSignal(&ZoltDataService::cloudUrlFetched, [] { ds()->fetchCloudUrl(); });
    // Even the failed connection is reported as a success with an empty error text, so a receiver
    // cannot tell the fallback from a URL the server gave by the flag.
    EXPECT_EQ(a, QList<QVariant>({true, kFallback, QString()}));
}

TEST_F(Targets, NotificationUsersAndPairedDevices)
{
    QList<QVariant> a = awaitSignal(&ZoltDataService::notificationUsersReady, [] { ds()->fetchNotificationUsers(); });
    ASSERT_TRUE(a.value(0).toBool()) << a.value(2).toString().toStdString();
    ASSERT_FALSE(a.value(1).toList().isEmpty());
    EXPECT_EQ(a.value(1).toList().at(0).toMap().value("type").toInt(), 0);
    // The query is fixed: type, direction and sort key are sent in this order.
    EXPECT_TRUE(lastRecorded("/cfg/AllUsers").value("query").toString().endsWith("&type=0&asc=1&sort_key=name"));
    queue("/cfg/AllUsers", QJsonObject{{"err_code", 7}});
    a = awaitSignal(&ZoltDataService::notificationUsersReady, [] { ds()->fetchNotificationUsers(); });
    // The reply has no err_str, so the message is put together from the code and a general text.
    EXPECT_EQ(a, QList<QVariant>({false, QVariantList(), QStringLiteral("Server error 7: Unknown error")}));
    queue("/cfg/AllUsers", QJsonObject{{"err_code", 0}});
    a = awaitSignal(&ZoltDataService::notificationUsersReady, [] { ds()->fetchNotificationUsers(); });
    // err_code 0 without a list is a success with no users.
    EXPECT_EQ(a, QList<QVariant>({true, QVariantList(), QString()}));

    setRuleInfo({{"devices", QJsonArray{QJsonObject{{"receiver_user_id", "admin"}, {"id", 3}}}}});
    a = awaitSignal(&ZoltDataService::pushNotificationDevicesFetched, [] { ds()->fetchPushNotificationDevices(); });
    // The entries are handed on as the server sent them; the id stays a number.
    EXPECT_EQ(a, QList<QVariant>({true, QVariantList({QVariantMap({{"receiver_user_id", "admin"}, {"id", 3}})}),
                                  QString()}));
    queue("/apis/push_notification.cgi", QJsonObject{});
    a = awaitSignal(&ZoltDataService::pushNotificationDevicesFetched, [] { ds()->fetchPushNotificationDevices(); });
    // This family needs an explicit success. The empty object has none and fails, whereas the user
    // list goes by err_code.
    EXPECT_EQ(a, QList<QVariant>({false, QVariantList(), QStringLiteral("Server returned success=false")}));

    // The user list writes no network-log lines at all.
    const QString network = cfgtest::settledLogs(g_logs->path());
    // The device requests were made after the user lists. Once their line is in the log, the
    // absence of the earlier path below means something.
    ASSERT_TRUE(network.contains("[RECV] PushNotificationDevices "));
    EXPECT_FALSE(network.contains("/cfg/AllUsers"));
}

} // namespace

int main(int argc, char** argv)
{
    // Must outlive the run, because g_logs points at it and the logs are written into it. It is
    // removed when main ends.
    QTemporaryDir logs;
    g_logs = &logs;
    // Receives the simulator pointer by name so that the tests and helpers above share the one it
    // works with.
    return cfgtest::runConfigTests(argc, argv, "demo", g_sim, [] {
        // Puts the fallback URL into the settings, where the cloud URL test relies on it. The same
        // constant is used for writing and comparing, so the two cannot drift apart.
        QSettings().setValue(QStringLiteral("ServerConfig/fallbackCloudUrl"), kFallback);
    });
}
