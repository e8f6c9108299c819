// The analytics queue, token and upload against the simulator's cloud token
// service and analytics endpoint over HTTPS, on a real appData.db.
#include "appstate/globaldata.h"
#include "diagnostics/zapanalyticsmanager.h"
#include "settings/zoltsetting.h"

#include "SimulatorFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>

namespace {

// Points to the directory owned by main, which sets it before the tests run; SetUpTestSuite puts
// the settings file there.
QTemporaryDir* g_home = nullptr;

// Runs one analytics manager against the simulator for all cases. Queue and faults are reset
// before each case, but the token is not, so a case that needs one asks for it when it is missing.
class AnalyticsUpload : public orvsim::SimulatorTest {
protected:
    static QJsonObject control(const std::string& method, const std::string& path, const std::string& body = {})
    {
        return QJsonDocument::fromJson(QByteArray::fromStdString(sim().control(method, path, body))).object();
    }
    // Counts the rows in the database itself, optionally narrowed by a WHERE clause. A failed
    // query gives -1, which no expectation here accepts.
    static int queued(const char* where = "")
    {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("localDB")));
        q.exec(QStringLiteral("SELECT count(*) FROM zapAnalyticsQueue ") + QLatin1String(where));
        return q.next() ? q.value(0).toInt() : -1;
    }
    // Processes events until the condition holds or the time is up, then evaluates it once more
    // for the result. With a condition that is always false it serves as a fixed pause in which
    // network answers are still handled.
    static bool waitFor(const std::function<bool()>& done, int ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    // `n` numbers the records in the order they are queued, which lets a test tell which ones were
    // sent first or evicted.
    static QJsonArray records(int n, int from = 0)
    {
        QJsonArray a;
        for (int i = 0; i < n; ++i)
            a.append(QJsonObject{{QStringLiteral("record_type"), QStringLiteral("launch")},
                                 {QStringLiteral("n"), from + i}});
        return a;
    }
    static void SetUpTestSuite()
    {
        // This function hides the base class's one of the same name, so that has to be called
        // explicitly; sim() is needed for the port and the CA file below.
        orvsim::SimulatorTest::SetUpTestSuite();
        const QString ini = g_home->filePath(QStringLiteral("analytics.ini"));
        const QString base = QStringLiteral("https://127.0.0.1:%1/").arg(sim().httpsPort());
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QString text = QStringLiteral("[Account]\nProduction=%1\n[Analytics]\nProduction=%1\n[Client]\n"
                                      "ProductionId=5f0c2a8e1d3b4c7a9e6f2b8d\n"
                                      "ProductionSecret=AnalyticsTestSecret0123456789abcdefABCDEF01234567\n"
                                      "[Tls]\nCaFile=%2\n")
                           .arg(base, QString::fromStdString(sim().caFile()));
        f.write(text.toUtf8());
        f.close();
        QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner);
        // The settings path, the database and the stored opt-in all have to be in place before
        // init(), which starts the token request and the launch records.
        qputenv("ORV_ANALYTICS_SETTINGS", ini.toLocal8Bit());
        GlobalData* gd = GlobalData::instance();
        ASSERT_TRUE(gd->createLocalDatabase());
        gd->writeKeyValue(QStringLiteral("setting"), QStringLiteral("analyticsOptIn"), QStringLiteral("1"));
        ZapAnalyticsManager::instance()->init();
        // The start's token request and launch records are done before the
        // cases count anything.
        ASSERT_TRUE(waitFor([] {
            return ZapAnalyticsManager::instance()->hasToken() && !ZapAnalyticsManager::instance()->uploadInFlight();
        }));
    }
    void SetUp() override
    {
        // The manager and the simulator outlive each case, so a fault or queued rows left behind
        // would distort the next case's counts.
        control("DELETE", "/analytics/faults");
        ZapAnalyticsManager::instance()->purgeQueue();
    }
};

} // namespace

TEST_F(AnalyticsUpload, RecordsWaitForTheTokenThenGoInBatchesOfFifty)
{
    ZapAnalyticsManager* m = ZapAnalyticsManager::instance();
    // Without a token the records stay in the queue, so all 120 are there before the first upload.
    // The simulator's record is cleared next, so that only this case's batches are counted.
    m->signOutToken();
    control("DELETE", "/analytics");
    m->enqueueRecords(records(120));
    EXPECT_EQ(queued(), 120); // no token yet: deferred
    m->checkTokenInfo();      // no token: asks for one, then sweeps
    ASSERT_TRUE(waitFor([&] { return queued() == 0 && !m->uploadInFlight(); })) << queued();
    const QJsonArray batches = control("GET", "/analytics").value(QStringLiteral("batches")).toArray();
    // 120 records at up to 50 a batch make 50, 50 and 20.
    ASSERT_EQ(batches.size(), 3);
    EXPECT_EQ(batches[0].toObject().value(QStringLiteral("count")).toInt(), 50);
    EXPECT_EQ(batches[1].toObject().value(QStringLiteral("count")).toInt(), 50);
    EXPECT_EQ(batches[2].toObject().value(QStringLiteral("count")).toInt(), 20);
    // Oldest first.
    EXPECT_EQ(batches[0]
                  .toObject()
                  .value(QStringLiteral("records"))
                  .toArray()[0]
                  .toObject()
                  .value(QStringLiteral("n"))
                  .toInt(),
              0);
    const QJsonObject ctx = batches[0].toObject().value(QStringLiteral("context")).toObject();
    EXPECT_EQ(ctx.value(QStringLiteral("device_uuid")).toString(), m->deviceUuid());
    EXPECT_EQ(ctx.value(QStringLiteral("device_name")).toString(), QHostInfo::localHostName());
}

TEST_F(AnalyticsUpload, RefusedBatchesStayAndCountAttempts)
{
    ZapAnalyticsManager* m = ZapAnalyticsManager::instance();
    if (!m->hasToken())
        m->checkTokenInfo();
    ASSERT_TRUE(waitFor([&] { return m->hasToken(); }));
    // Let any answer still under way arrive before counting.
    waitFor([] { return false; }, 300);
    // Three ways an upload can fail: a refusing code, an answer without a code and HTTP 503. A
    // count of 1 uses each fault up with a single upload.
    for (const char* fault :
         {R"({"code":1,"count":1})", R"({"no_code":true,"count":1})", R"({"status":503,"count":1})"}) {
        control("POST", "/analytics/faults", fault);
        m->enqueueRecords(records(5));
        // Waiting for the attempt count matters: five rows are in the queue from the start, so
        // their number alone would not show that the refusal had been handled.
        ASSERT_TRUE(waitFor([&] { return !m->uploadInFlight() && queued("WHERE attempt_count > 0") == 5; })) << fault;
        EXPECT_EQ(queued(), 5) << fault;
        m->purgeQueue();
    }
    // The next sweep takes the retained rows along.
    control("POST", "/analytics/faults", R"({"code":1,"count":1})");
    m->enqueueRecords(records(3));
    // Exactly one attempt each. The fault is spent by now, so the explicit sweep that follows gets
    // the rows through.
    ASSERT_TRUE(waitFor([&] { return !m->uploadInFlight() && queued("WHERE attempt_count = 1") == 3; }));
    m->sweepQueue();
    ASSERT_TRUE(waitFor([&] { return queued() == 0; }));
}

TEST_F(AnalyticsUpload, CapEvictsOldestAndExpiredTokenIsReplaced)
{
    ZapAnalyticsManager* m = ZapAnalyticsManager::instance();
    // With no token nothing is uploaded, so the row count below shows the effect of the cap alone.
    m->signOutToken();
    EXPECT_FALSE(m->hasToken());
    // Records 0 to 500 are one more than the cap of 500. Record 0 is evicted, and the oldest row
    // left carries n = 1.
    m->enqueueRecords(records(501));
    EXPECT_EQ(queued(), 500);
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("localDB")));
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT record FROM zapAnalyticsQueue ORDER BY id ASC LIMIT 1")) && q.next());
    EXPECT_EQ(QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object().value(QStringLiteral("n")).toInt(), 1);
    m->purgeQueue();
    EXPECT_EQ(queued(), 0);

    if (!m->hasToken())
        m->checkTokenInfo();
    ASSERT_TRUE(waitFor([&] { return m->hasToken(); }));
    // Let any answer still under way arrive before counting.
    waitFor([] { return false; }, 300);
    // The manager still holds its old token after the expiry, so hasToken() alone would prove
    // nothing. The case waits for the simulator to have issued more tokens than before.
    const int issued = control("GET", "/analytics").value(QStringLiteral("issued")).toArray().size();
    control("POST", "/analytics/expire");
    m->checkTokenInfo(); // "error" in the token information: a new token is asked for
    ASSERT_TRUE(waitFor([&] {
        return control("GET", "/analytics").value(QStringLiteral("issued")).toArray().size() > issued && m->hasToken();
    }));
}

TEST_F(AnalyticsUpload, OptOutPurgesAndSignsOutOptInAsksForAToken)
{
    ZapAnalyticsManager* m = ZapAnalyticsManager::instance();
    ZoltSetting* setting = ZoltSetting::instance();
    if (!m->hasToken())
        m->checkTokenInfo();
    ASSERT_TRUE(waitFor([&] { return m->hasToken(); }));
    waitFor([] { return false; }, 300);
    // No count is given, so the fault lasts until it is deleted below.
    control("POST", "/analytics/faults", R"({"code":1})"); // keep rows queued
    m->enqueueRecords(records(7));
    ASSERT_TRUE(waitFor([&] { return !m->uploadInFlight() && queued("WHERE attempt_count > 0") == 7; }));
    control("DELETE", "/analytics/faults");
    const int signedOut = control("GET", "/analytics").value(QStringLiteral("signed_out")).toArray().size();

    setting->setAnalyticsOptIn(false);
    // Checked without processing events in between: the queue is emptied and the token dropped
    // before setAnalyticsOptIn returns. The sign-out at the service is a network request and is
    // waited for next.
    EXPECT_EQ(queued(), 0);
    EXPECT_FALSE(m->hasToken());
    ASSERT_TRUE(waitFor(
        [&] { return control("GET", "/analytics").value(QStringLiteral("signed_out")).toArray().size() > signedOut; }));
    // While opted out, new records are discarded and not kept for later.
    m->enqueueRecords(records(4));
    EXPECT_EQ(queued(), 0);

    const int issued = control("GET", "/analytics").value(QStringLiteral("issued")).toArray().size();
    setting->setAnalyticsOptIn(true);
    ASSERT_TRUE(waitFor([&] { return m->hasToken(); }));
    EXPECT_GT(control("GET", "/analytics").value(QStringLiteral("issued")).toArray().size(), issued);
}

int main(int argc, char** argv)
{
    // Declared before the application and so destroyed after it. All paths are redirected first,
    // which keeps the tests away from the user's real database and settings.
    QTemporaryDir home;
    g_home = &home;
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("HOME", home.path().toLocal8Bit());
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
    QCoreApplication::setApplicationName(QStringLiteral("OrvProClient"));
    testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    // The manager's queue lives in this database, so the manager is stopped before the database is
    // closed, and both are done before the directory is removed.
    ZapAnalyticsManager::instance()->shutdown();
    GlobalData::instance()->close();
    return rc;
}
