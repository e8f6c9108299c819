#include "appstate_testsupport.h"
#include "localdatabase.h"

#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new appstate_test::CoreAppEnvironment);

class LocalDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("appData.db"));
    }
    void TearDown() override
    {
        for (const QString& name : QSqlDatabase::connectionNames()) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }

    void givenOpenDatabase(const QString& conn = QStringLiteral("t"))
    {
        ASSERT_TRUE(LocalDatabase::open(conn, m_path));
        LocalDatabase::createSchema(conn);
    }

    QVariant scalar(const QString& sql, const QString& conn = QStringLiteral("t"))
    {
        QSqlQuery q(QSqlDatabase::database(conn));
        if (!q.exec(sql) || !q.next()) {
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
            return {};
        }
        return q.value(0);
    }

    void exec(const QString& sql, const QString& conn = QStringLiteral("t"))
    {
        QSqlQuery q(QSqlDatabase::database(conn));
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }

    QTemporaryDir m_dir;
    QString m_path;
};

TEST_F(LocalDatabaseTest, FreshFileGetsEveryTableTriggerAndHistorySlot)
{
    givenOpenDatabase();
    const QStringList tables = {"account",
                                "emapHash",
                                "setting",
                                "ztoken",
                                "eventSetting",
                                "eventQuickFilter",
                                "screenSetting",
                                "historyTextRecord",
                                "audioStartupChannelMap",
                                "experimentFeatures",
                                "zapAnalyticsQueue",
                                "ZIDDevices",
                                "ZIDAccounts",
                                "connectionHistory",
                                "userRecord",
                                "loaclMultiServerTable",
                                "loginProfileServerMembers",
                                "loginProfileInfoTable",
                                "localMultiServerConfig",
                                "sequentialParmTable",
                                "certificatePin"};
    for (const QString& t : tables)
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name='%1'").arg(t))
                      .toInt(),
                  1)
            << t.toStdString();
    for (const char* trigger : {"zapAnalyticsQueueCapTrigger", "loginProfileListDeleteTrigger"})
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='trigger' AND name='%1'")
                             .arg(QLatin1String(trigger)))
                      .toInt(),
                  1)
            << trigger;

    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM connectionHistory")).toInt(), 100);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(DISTINCT time) FROM connectionHistory WHERE time BETWEEN 0 AND 99"))
                  .toInt(),
              100);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM connectionHistory WHERE host IS NOT NULL OR user IS NOT NULL "
                                    "OR pwd IS NOT NULL OR alias IS NOT NULL OR hostName IS NOT NULL"))
                  .toInt(),
              0);

    // A second start creates nothing twice.
    LocalDatabase::createSchema(QStringLiteral("t"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM connectionHistory")).toInt(), 100);
}

TEST_F(LocalDatabaseTest, WalModeAndBusyTimeoutOfSeveralSeconds)
{
    givenOpenDatabase();
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA busy_timeout")).toInt(), LocalDatabase::kBusyTimeoutMs);
    EXPECT_GE(LocalDatabase::kBusyTimeoutMs, 5000);
}

struct HistoryUpgrade {
    int rowsBefore;
    int rowsAfter;
};

class ConnectionHistoryUpgrade : public LocalDatabaseTest, public ::testing::WithParamInterface<HistoryUpgrade> {};

TEST_P(ConnectionHistoryUpgrade, OlderTableGainsColumnsAndMissingSlots)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        db.setDatabaseName(m_path);
        ASSERT_TRUE(db.open());
        exec(QStringLiteral("CREATE TABLE connectionHistory (host TEXT, user TEXT, pwd TEXT, time INTEGER)"),
             QStringLiteral("old"));
        for (int i = 0; i < GetParam().rowsBefore; ++i)
            exec(QStringLiteral("INSERT INTO connectionHistory (time) VALUES (%1)").arg(i), QStringLiteral("old"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));

    givenOpenDatabase();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM connectionHistory")).toInt(), GetParam().rowsAfter);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM pragma_table_info('connectionHistory') "
                                    "WHERE name IN ('alias','hostName')"))
                  .toInt(),
              2);

    LocalDatabase::createSchema(QStringLiteral("t"));
    if (GetParam().rowsAfter >= 100) {
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM connectionHistory")).toInt(), GetParam().rowsAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(Releases, ConnectionHistoryUpgrade,
                         ::testing::Values(HistoryUpgrade{7, 100}, HistoryUpgrade{20, 105}, HistoryUpgrade{100, 100},
                                           HistoryUpgrade{120, 120}));

TEST_F(LocalDatabaseTest, TriggersCapTheAnalyticsQueueAndTheProfileList)
{
    givenOpenDatabase();
    exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                        "INSERT INTO zapAnalyticsQueue (record, created_at) SELECT 'r' || i, i FROM n"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM zapAnalyticsQueue")).toInt(), 500);
    exec(QStringLiteral("INSERT INTO zapAnalyticsQueue (record, created_at) VALUES ('new', 501)"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM zapAnalyticsQueue")).toInt(), 500);
    EXPECT_EQ(scalar(QStringLiteral("SELECT min(id) FROM zapAnalyticsQueue")).toInt(), 2);

    for (int i = 1; i <= 100; ++i)
        exec(QStringLiteral("INSERT INTO loginProfileInfoTable (profileGUID, lastActivedTime) VALUES ('p%1', %2)")
                 .arg(i)
                 .arg(100 + i));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM loginProfileInfoTable")).toInt(), 100);
    exec(QStringLiteral("INSERT INTO loginProfileInfoTable (profileGUID, lastActivedTime) VALUES ('nullTime', NULL)"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM loginProfileInfoTable WHERE profileGUID='nullTime'")).toInt(),
              0);
    exec(QStringLiteral("INSERT INTO loginProfileInfoTable (profileGUID, lastActivedTime) VALUES ('newest', 999)"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM loginProfileInfoTable")).toInt(), 100);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM loginProfileInfoTable WHERE profileGUID='p1'")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM loginProfileInfoTable WHERE profileGUID='newest'")).toInt(),
              1);
}

TEST_F(LocalDatabaseTest, KeyValueOperationsBindKeysAndValues)
{
    givenOpenDatabase();
    const QString c = QStringLiteral("t");
    const QString table = QStringLiteral("setting");
    const QString key = QStringLiteral("k'; DELETE FROM setting; --");
    const QString value = QStringLiteral("it's; \"quoted\"; DROP TABLE setting;");

    ASSERT_TRUE(LocalDatabase::writeKeyValue(c, table, QStringLiteral("other"), QStringLiteral("1")));
    ASSERT_TRUE(LocalDatabase::writeKeyValue(c, table, key, value));
    EXPECT_EQ(LocalDatabase::readKeyValue(c, table, key, QStringLiteral("def")), value);
    EXPECT_EQ(LocalDatabase::readKeyValue(c, table, QStringLiteral("other"), QString()), QStringLiteral("1"));

    ASSERT_TRUE(LocalDatabase::writeKeyValue(c, table, key, QStringLiteral("second")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM setting")).toInt(), 2) << "same key replaces its row";
    EXPECT_EQ(LocalDatabase::readKeyValue(c, table, key, QString()), QStringLiteral("second"));

    EXPECT_EQ(LocalDatabase::readKeyValue(c, table, QStringLiteral("missing"), QStringLiteral("def")),
              QStringLiteral("def"));
    EXPECT_TRUE(LocalDatabase::deleteKeyValue(c, table, key));
    EXPECT_TRUE(LocalDatabase::deleteKeyValue(c, table, QStringLiteral("missing")));
    EXPECT_EQ(LocalDatabase::readKeyValue(c, table, key, QStringLiteral("gone")), QStringLiteral("gone"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM setting")).toInt(), 1);

    // Column operations on a table keyed by another column.
    exec(QStringLiteral("INSERT INTO loginProfileInfoTable (profileGUID, lastActivedTime) VALUES ('G1', 1)"));
    EXPECT_TRUE(LocalDatabase::updateColumnValue(c, QStringLiteral("loginProfileInfoTable"),
                                                 QStringLiteral("profileGUID"), QStringLiteral("G1"),
                                                 QStringLiteral("cameraGroupList"), value));
    EXPECT_EQ(LocalDatabase::readColumnValue(c, QStringLiteral("loginProfileInfoTable"), QStringLiteral("profileGUID"),
                                             QStringLiteral("G1"), QStringLiteral("cameraGroupList"), QString()),
              value);
    EXPECT_FALSE(LocalDatabase::updateColumnValue(c, QStringLiteral("loginProfileInfoTable"),
                                                  QStringLiteral("profileGUID"), QStringLiteral("nope"),
                                                  QStringLiteral("cameraGroupList"), value));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM loginProfileInfoTable")).toInt(), 1)
        << "update never inserts";
    EXPECT_EQ(LocalDatabase::readColumnValue(c, QStringLiteral("loginProfileInfoTable"), QStringLiteral("profileGUID"),
                                             QStringLiteral("nope"), QStringLiteral("cameraGroupList"),
                                             QStringLiteral("d")),
              QStringLiteral("d"));

    // Tables the settings drop and make again.
    EXPECT_TRUE(LocalDatabase::createKeyValueTable(c, QStringLiteral("sequentialTable")));
    EXPECT_TRUE(
        LocalDatabase::writeKeyValue(c, QStringLiteral("sequentialTable"), QStringLiteral("0"), QStringLiteral("v")));
    EXPECT_TRUE(LocalDatabase::dropTable(c, QStringLiteral("sequentialTable")));
    EXPECT_TRUE(LocalDatabase::dropTable(c, QStringLiteral("sequentialTable")));
    EXPECT_TRUE(LocalDatabase::createTable(c, QStringLiteral("scratch"), QStringLiteral("a TEXT, b INTEGER")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM pragma_table_info('scratch')")).toInt(), 2);
}

TEST_F(LocalDatabaseTest, OperationsFailCleanlyWhenTheFileCannotBeOpened)
{
    const QString bad = m_dir.filePath(QStringLiteral("missing/folder/appData.db"));
    EXPECT_FALSE(LocalDatabase::open(QStringLiteral("bad"), bad));
    const QString c = QStringLiteral("bad");
    EXPECT_FALSE(LocalDatabase::writeKeyValue(c, QStringLiteral("setting"), QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(LocalDatabase::readKeyValue(c, QStringLiteral("setting"), QStringLiteral("k"), QStringLiteral("def")),
              QString());
    EXPECT_FALSE(LocalDatabase::deleteKeyValue(c, QStringLiteral("setting"), QStringLiteral("k")));
    EXPECT_FALSE(LocalDatabase::createKeyValueTable(c, QStringLiteral("x")));
}

TEST_F(LocalDatabaseTest, FileNameFromEnvironment)
{
    qputenv(LocalDatabase::kFileNameEnv, "other.db");
    EXPECT_EQ(LocalDatabase::databasePath(QStringLiteral("/data")), QStringLiteral("/data/other.db"));
    qputenv(LocalDatabase::kFileNameEnv, "");
    EXPECT_EQ(LocalDatabase::databasePath(QStringLiteral("/data")), QStringLiteral("/data/appData.db"));
    qunsetenv(LocalDatabase::kFileNameEnv);
}

TEST_F(LocalDatabaseTest, ClientProcessesWritingAtOnceLoseNothing)
{
    givenOpenDatabase();
    constexpr int kProcesses = 4;
    constexpr int kWrites = 250;
    std::vector<std::unique_ptr<QProcess>> procs;
    for (int p = 0; p < kProcesses; ++p) {
        auto proc = std::make_unique<QProcess>();
        proc->start(appstate_test::helperPath(),
                    {QStringLiteral("write"), m_path, QStringLiteral("p%1_").arg(p), QString::number(kWrites)});
        procs.push_back(std::move(proc));
    }
    // This process writes as well, on its own connection.
    int localFailures = 0;
    for (int i = 0; i < kWrites; ++i)
        if (!LocalDatabase::writeKeyValue(QStringLiteral("t"), QStringLiteral("setting"),
                                          QStringLiteral("main_%1").arg(i), QString::number(i)))
            ++localFailures;
    for (auto& proc : procs) {
        ASSERT_TRUE(proc->waitForFinished(60000));
        EXPECT_EQ(proc->exitCode(), 0) << proc->readAllStandardOutput().toStdString()
                                       << proc->readAllStandardError().toStdString().substr(0, 400);
    }
    EXPECT_EQ(localFailures, 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM setting")).toInt(), (kProcesses + 1) * kWrites);
}

} // namespace
