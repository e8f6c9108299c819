// Log masking and the agent's TLS identity.
#include "agentsupport.h"

#include <QFile>
#include <QFileInfo>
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
