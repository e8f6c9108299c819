#pragma once
// Shared set-up of the stored-record tests: a QCoreApplication, one or more
// "installations" (each a GlobalData with its own data folder and therefore its
// own installation key) and fixtures of older databases loaded from SQL files.

#include "globaldata.h"
#include "localdatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace profiles_test {

// The older stored-secret form's key of the test installations: the client
// has none built in, an installation that reads older records configures it.
inline constexpr char kLegacyKeyHex[] = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

class CoreAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char arg0[] = "profiles_test";
        static char* argv[] = {arg0, nullptr};
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", m_home->path().toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (m_home->path() + "/cache").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (m_home->path() + "/config").toLocal8Bit());
        qputenv("ORVPROCLIENT_LEGACY_RECORD_KEY", kLegacyKeyHex);
        m_app = std::make_unique<QCoreApplication>(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
        QCoreApplication::setApplicationName(QStringLiteral("OrvProClient"));
    }
    void TearDown() override
    {
        QSqlDatabase::database(QString::fromLatin1(LocalDatabase::kConnectionName), false).close();
        m_app.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QCoreApplication> m_app;
};

inline QSqlDatabase localDb()
{
    return QSqlDatabase::database(QString::fromLatin1(LocalDatabase::kConnectionName), false);
}

inline void closeLocalDb()
{
    if (QSqlDatabase::contains(QString::fromLatin1(LocalDatabase::kConnectionName)))
        localDb().close();
}

// One client installation: its own data folder, installation key and GlobalData.
struct Installation {
    Installation()
    {
        qputenv("XDG_DATA_HOME", (dir.path() + "/data").toLocal8Bit());
        gd = std::make_unique<GlobalData>();
    }
    // Makes "localDB" point at file (inside this installation's data folder).
    // sql, when given, is run first on an empty file: an older release's tables.
    bool open(const QString& file, const QString& fixtureSql = QString())
    {
        closeLocalDb();
        qputenv("ORVPROCLIENT_DATABASE_NAME", file.toLocal8Bit());
        const QString path = gd->databasePath();
        QFile::remove(path);
        if (!fixtureSql.isEmpty() && !loadFixture(path, fixtureSql))
            return false;
        return gd->createLocalDatabase();
    }
    // Reopens the same file, as the next start of the client does.
    bool restart()
    {
        closeLocalDb();
        return gd->createLocalDatabase();
    }
    // Statements of a fixture file, split at ";" line ends. LEGACY('text')
    // stands for text in the older stored-secret form under this
    // installation's legacy key.
    bool loadFixture(const QString& path, const QString& fixtureName)
    {
        QFile f(QStringLiteral(PROFILES_FIXTURE_DIR "/") + fixtureName);
        if (!f.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "fixture missing: " << f.fileName().toStdString();
            return false;
        }
        QString sql = QString::fromUtf8(f.readAll());
        static const QRegularExpression legacy(QStringLiteral("LEGACY\\('([^']*)'\\)"));
        QRegularExpressionMatch m;
        while ((m = legacy.match(sql)).hasMatch())
            sql.replace(m.capturedStart(), m.capturedLength(),
                        QLatin1Char('\'') + gd->recordCipher().encodeLegacy(m.captured(1)) + QLatin1Char('\''));
        const QString conn = QStringLiteral("fixtureLoader");
        bool ok = true;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
            db.setDatabaseName(path);
            ok = db.open();
            for (const QString& stmt : sql.split(QRegularExpression(QStringLiteral(";\\s*\\n")), Qt::SkipEmptyParts)) {
                QString s = stmt;
                s.remove(QRegularExpression(QStringLiteral("^\\s*--[^\\n]*\\n"), QRegularExpression::MultilineOption));
                if (s.trimmed().isEmpty())
                    continue;
                QSqlQuery q(db);
                if (!q.exec(s)) {
                    ADD_FAILURE() << "fixture statement failed: " << s.toStdString() << " "
                                  << q.lastError().text().toStdString();
                    ok = false;
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(conn);
        return ok;
    }

    QTemporaryDir dir;
    std::unique_ptr<GlobalData> gd;
};

inline QVariant scalar(const QString& sql, const QVariantList& binds = {})
{
    QSqlQuery q(localDb());
    q.prepare(sql);
    for (const QVariant& b : binds)
        q.addBindValue(b);
    if (!q.exec()) {
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return {};
    }
    return q.next() ? q.value(0) : QVariant();
}

inline void exec(const QString& sql, const QVariantList& binds = {})
{
    QSqlQuery q(localDb());
    q.prepare(sql);
    for (const QVariant& b : binds)
        q.addBindValue(b);
    ASSERT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

inline int count(const QString& table, const QString& where = QString(), const QVariantList& binds = {})
{
    return scalar(QStringLiteral("SELECT count(*) FROM ") + table + (where.isEmpty() ? QString() : " WHERE " + where),
                  binds)
        .toInt();
}

inline QString b64(const QString& s)
{
    return QString::fromLatin1(s.toUtf8().toBase64());
}

// One installation with a fresh appData.db per test, named after the test.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(
            inst.open(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".db"));
    }
    GlobalData& gd() { return *inst.gd; }
    Installation inst;
};

// Splits a history entry as the login dialog does: at ":", "@" and "/", then
// undoes the percent-encoding of each piece.
inline QStringList pieces(const QString& entry)
{
    QStringList out;
    for (const QString& p : entry.split(QRegularExpression(QStringLiteral("[:@/]"))))
        out << QUrl::fromPercentEncoding(p.toUtf8());
    return out;
}

} // namespace profiles_test
