// The real OrvProClient under Xvfb, started with a launch URL in a private
// launch-URL file, signs in to the simulator's demo server and reaches its
// quick data: once with a session id the test obtained from the simulator,
// once with the password (hasPass=1), for which the client signs in itself.
// The file is gone afterwards and neither secret reaches a log.
#include "SimulatorFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include "support/xvfbdisplay.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class ClientLaunchFile : public orvsim::SimulatorTest {
protected:
    void SetUp() override
    {
        if (!orvtest::XvfbDisplay::available())
            GTEST_SKIP() << "needs Xvfb, which is not installed";
        ASSERT_TRUE(m_home.isValid());
        m_display = m_xvfb.start();
        ASSERT_FALSE(m_display.isEmpty()) << "needs Xvfb, which reported no display";
    }

    void TearDown() override { m_xvfb.stop(); }

    QString writeLaunchFile(const QString& url)
    {
        const QString path = m_home.filePath(QStringLiteral("launch.url"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(url.toUtf8());
        f.close();
        ::chmod(QFile::encodeName(path).constData(), 0600);
        return path;
    }

    QByteArray logs() const
    {
        QByteArray all;
        const QString folder = m_home.path() + QStringLiteral("/data/ZOLT/OrvProClient/log");
        for (const QFileInfo& fi : QDir(folder).entryInfoList({QStringLiteral("*.log")}, QDir::Files)) {
            QFile f(fi.absoluteFilePath());
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll();
        }
        return all;
    }

    // Starts the client with the file, waits (bounded) for its quick data,
    // then ends it with SIGTERM. The client's own output on failure.
    // `userForm`: a log text that holds the secret's bytes as the user's
    // name, not as the secret (the demo's admin signs in with "admin", and
    // the history migration logs the user's stored Base64 form).
    void runUntilQuickData(const QString& launchFile, const QByteArray& secret, const QByteArray& userForm = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString h = m_home.path();
        env.insert(QStringLiteral("HOME"), h);
        env.insert(QStringLiteral("XDG_DATA_HOME"), h + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), h + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), h + QStringLiteral("/cache"));
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
        env.insert(QStringLiteral("SSL_CERT_FILE"), QString::fromStdString(sim().caFile()));
        env.insert(QStringLiteral("DISABLE_HANG_DETECT"), QStringLiteral("1"));
        env.remove(QStringLiteral("ORVPROCLIENT_LOG_PATH"));
        QProcess client;
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(QString::fromLocal8Bit(qgetenv("ORV_BINARY_DIR")) + QStringLiteral("/bin/OrvProClient"),
                     {QStringLiteral("-launchurl-file=") + launchFile});
        ASSERT_TRUE(client.waitForStarted(10000));
        QElapsedTimer t;
        t.start();
        bool ready = false;
        while (!ready && t.elapsed() < 90000 && client.state() == QProcess::Running) {
            client.waitForFinished(300);
            ready = logs().contains("(after quickDataReady)");
        }
        const QByteArray output = client.readAll();
        EXPECT_TRUE(ready) << "no quick data; output:\n" << output.toStdString();
        EXPECT_FALSE(QFileInfo::exists(launchFile)) << "the launch-URL file was left on disk";
        if (client.state() == QProcess::Running) {
            client.terminate();
            EXPECT_TRUE(client.waitForFinished(30000));
            EXPECT_EQ(client.exitCode(), 0);
        }
        QByteArray all = logs();
        if (!userForm.isEmpty())
            all.replace(userForm, QByteArray());
        EXPECT_FALSE(all.contains(secret)) << "a secret reached the log";
    }

    QTemporaryDir m_home;
    orvtest::XvfbDisplay m_xvfb;
    QString m_display;
};

} // namespace

TEST_F(ClientLaunchFile, SessionIdFromTheSimulatorReachesQuickData)
{
    const std::string sid = orvsim::adminSessionId(sim().httpPort());
    ASSERT_FALSE(sid.empty());
    const QString url =
        QStringLiteral("orvpro://admin:%1@127.0.0.1:%2").arg(QString::fromStdString(sid)).arg(sim().httpPort());
    runUntilQuickData(writeLaunchFile(url), QByteArray::fromStdString(sid));
}

TEST_F(ClientLaunchFile, PasswordSignsInByItselfAndReachesQuickData)
{
    const QByteArray passwordB64 = QByteArray("admin").toBase64();
    const QString url = QStringLiteral("orvpro://admin:%1@127.0.0.1:%2?CryptData=noData&hasPass=1")
                            .arg(QString::fromLatin1(passwordB64))
                            .arg(sim().httpPort());
    runUntilQuickData(writeLaunchFile(url), passwordB64, "user: " + passwordB64 + " decodedUser: admin");
}
