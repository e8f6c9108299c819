// Log masking and the agent's TLS identity.
#include "agentsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSslKey>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(AgentMaskSecrets, Table)
{
    const struct {
        const char* in;
        const char* out;
    } rows[] = {
        {R"({"Sid":"abc","x":"1"})", R"({"Sid":"***","x":"1"})"},
        {R"({"sid" : "abc"})", R"({"sid":"***"})"},
        {R"({"automationSecret":"s3","RefreshToken":"r","CryptData":"c","access_token":"a"})",
         R"({"automationSecret":"***","RefreshToken":"***","CryptData":"***","access_token":"***"})"},
        {"orvpro://admin:S1d@10.0.0.5:80?CMS=0&CryptData=a%2B&RefreshToken=tok&ClientID=c",
         "orvpro://admin:***@10.0.0.5:80?CMS=0&CryptData=***&RefreshToken=***&ClientID=c"},
        {"GET /x?sid=abc&act=logout refresh_token=zz", "GET /x?sid=***&act=logout refresh_token=***"},
        {"noSid=abc", "noSid=abc"}, // a word boundary is needed before the name
        {"plain text", "plain text"},
        {"https://host:443/path", "https://host:443/path"}, // a port is no password
    };
    for (const auto& r : rows)
        EXPECT_EQ(maskSecrets(QString::fromUtf8(r.in)).toStdString(), r.out) << r.in;
    EXPECT_EQ(maskSid(QString()), QStringLiteral("(empty)"));
    EXPECT_EQ(maskSid(QStringLiteral("abcdefg")), QStringLiteral("abcd***"));
    EXPECT_EQ(maskSid(QStringLiteral("ab")), QStringLiteral("ab***"));
}

TEST(AgentTls, MadeOnceWithPassPhraseAndKeptPrivate)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    AgentSettings s;
    s.certificateFile = dir.filePath(QStringLiteral("data/cert.pem"));
    s.keyFile = dir.filePath(QStringLiteral("cfg/key.pem"));
    s.passPhraseFile = dir.filePath(QStringLiteral("pass"));
    {
        QFile p(s.passPhraseFile);
        ASSERT_TRUE(p.open(QIODevice::WriteOnly));
        p.write("hunter2\n");
    }
    QString error;
    const QSslConfiguration made = agentServerTlsConfiguration(s, &error);
    ASSERT_FALSE(made.isNull()) << error.toStdString();
    EXPECT_EQ(QFileInfo(s.keyFile).permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    const QStringList sans = made.localCertificate().subjectAlternativeNames().values(QSsl::DnsEntry);
    EXPECT_TRUE(sans.contains(QStringLiteral("localhost")));
    EXPECT_TRUE(made.localCertificate()
                    .subjectAlternativeNames()
                    .values(QSsl::IpAddressEntry)
                    .contains(QStringLiteral("127.0.0.1")));
    QFile key(s.keyFile);
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    EXPECT_TRUE(key.readAll().contains("ENCRYPTED"));

    // A second start reuses the files.
    const QSslConfiguration again = agentServerTlsConfiguration(s, &error);
    ASSERT_FALSE(again.isNull());
    EXPECT_EQ(again.localCertificate(), made.localCertificate());

    // A wrong pass phrase is an error, not a server without a key.
    {
        QFile p(s.passPhraseFile);
        ASSERT_TRUE(p.open(QIODevice::WriteOnly | QIODevice::Truncate));
        p.write("wrong");
    }
    EXPECT_TRUE(agentServerTlsConfiguration(s, &error).isNull());
    EXPECT_FALSE(error.isEmpty());
}

// The servers the operator signed in to, read from the client's history as
// the client writes it: every history scheme that names its transport gives
// the page origin of that server; free slots, Centers and network devices
// (whose entries name no transport) give none.
TEST(AgentKnownServers, HistorySchemesGiveTheirServersOrigins)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("knownTest"));
        db.setDatabaseName(dir.filePath(QStringLiteral("appData.db")));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE connectionHistory (host TEXT, user TEXT, pwd TEXT, "
                                          "time INTEGER, alias TEXT, hostName TEXT)")));
        for (const char* host : {"http://10.0.0.5:8080", "https://NVR.example:443", "vodiz://10.0.0.6:80",
                                 "elites://10.0.0.7:8443", "cms://10.0.0.8:80", "zudav://10.0.0.9:80", ""}) {
            q.prepare(QStringLiteral("INSERT INTO connectionHistory (host, user, time) VALUES (?, 'YQ==', 5)"));
            q.addBindValue(QString::fromLatin1(host));
            ASSERT_TRUE(q.exec());
        }
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO connectionHistory (time) VALUES (1)")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("knownTest"));
    const QSet<QString> known = knownServerOrigins(dir.path());
    EXPECT_EQ(known, (QSet<QString>{QStringLiteral("http://10.0.0.5:8080"), QStringLiteral("https://nvr.example:443"),
                                    QStringLiteral("http://10.0.0.6:80"), QStringLiteral("https://10.0.0.7:8443")}));
}
