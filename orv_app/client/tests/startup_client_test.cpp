// The real OrvProClient under Xvfb: start, session lock against a second
// start, SIGTERM, shutdown order in the debug log; secrets the client really
// reads (launch URL, command line, the password it signs in with against the
// simulator and the session it gets) in no log, dump or settings file.
#include "SimulatorFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSslSocket>
#include <QCryptographicHash>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include "support/xvfbdisplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <sys/stat.h>

namespace {

const QString kLaunchUrl = QStringLiteral("orvpro://admin:S3cretSid7@127.0.0.1:1/?lang=en");
const QByteArray kSecrets[] = {"S3cretSid7", "CmdPass999"};

class ClientUnderXvfb : public testing::Test {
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

    QProcessEnvironment environment() const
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
        env.remove(QStringLiteral("ORVPROCLIENT_LOG_PATH"));
        return env;
    }

    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Every file below the client's home that holds one of secrets, in any
    // of the forms given; the number of files read through scanned.
    QStringList filesHolding(const QList<QByteArray>& secrets, int* scanned) const
    {
        QStringList hits;
        *scanned = 0;
        QDirIterator it(m_home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            ++*scanned;
            const QByteArray content = readAll(path);
            for (const QByteArray& secret : secrets) {
                if (content.contains(secret))
                    hits << path + QStringLiteral(" holds ") + QString::fromLatin1(secret);
            }
        }
        return hits;
    }

    QString logFolder() const { return m_home.path() + QStringLiteral("/data/ZOLT/OrvProClient/log"); }

    QStringList debugLogs() const
    {
        QStringList out;
        for (const QFileInfo& fi : QDir(logFolder()).entryInfoList({QStringLiteral("*.log")}, QDir::Files, QDir::Name))
            out << fi.absoluteFilePath();
        return out;
    }

    // Starts the simulator with one user of the given password and the
    // client signed in to it through a launch-URL file (the password in the
    // launch URL's credential), then waits for quick data. The scenario and
    // the launch file lie in `work`, outside the client's home.
    std::unique_ptr<orvsim::Simulator> startSignedIn(QProcess& client, const QByteArray& password,
                                                     const QTemporaryDir& work, const QStringList& extraArgs = {},
                                                     const QProcessEnvironment& extraEnv = {})
    {
        const QString scenario = work.filePath(QStringLiteral("scenario.json"));
        {
            const QJsonObject user{{"name", "nightshift"}, {"password", QString::fromLatin1(password)},
                                   {"rights", QJsonObject{{"admin", true}}}};
            const QJsonObject doc{{"base", "demo"},
                                  {"servers", QJsonArray{QJsonObject{{"name", "nvr1"}, {"users", QJsonArray{user}}}}}};
            QFile f(scenario);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QJsonDocument(doc).toJson());
        }
        std::unique_ptr<orvsim::Simulator> sim = orvsim::Simulator::start(scenario.toStdString());
        const QString launchFile = work.filePath(QStringLiteral("launch.url"));
        {
            QFile f(launchFile);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("orvpro://nightshift:%1@127.0.0.1:%2?CryptData=noData&hasPass=1")
                        .arg(QString::fromLatin1(password.toBase64()))
                        .arg(sim->httpPort())
                        .toUtf8());
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("SSL_CERT_FILE"), QString::fromStdString(sim->caFile()));
        env.insert(QStringLiteral("DISABLE_HANG_DETECT"), QStringLiteral("1"));
        env.insert(extraEnv);
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(clientPath(), QStringList{QStringLiteral("-launchurl-file=") + launchFile} + extraArgs);
        EXPECT_TRUE(client.waitForStarted(10000));
        QElapsedTimer t;
        t.start();
        bool ready = false;
        while (!ready && t.elapsed() < 120000 && client.state() == QProcess::Running) {
            client.waitForFinished(300);
            ready = logsContain("(after quickDataReady)");
        }
        EXPECT_TRUE(ready) << "no quick data; output:\n" << client.readAll().toStdString();
        if (!ready)
            return nullptr;
        return sim;
    }

    // Ends `client` with SIGTERM and checks that it ended normally; `log`
    // gets its debug log `logPath`. Returns the log's and the output's tails
    // for failure messages, so the step of a failing shutdown can be found
    // from the test's own output.
    std::string terminate(QProcess& client, const QString& logPath, QByteArray& log)
    {
        ::kill(pid_t(client.processId()), SIGTERM);
        EXPECT_TRUE(client.waitForFinished(60000)) << "the client did not end";
        log = readAll(logPath);
        const std::string tails = "log tail:\n" + log.right(6000).toStdString() + "\noutput tail:\n" +
                                  client.readAll().right(4000).toStdString();
        EXPECT_EQ(client.exitStatus(), QProcess::NormalExit) << tails;
        EXPECT_EQ(client.exitCode(), 0) << tails;
        return tails;
    }

    bool logsContain(const QByteArray& text) const
    {
        for (const QString& path : debugLogs()) {
            if (readAll(path).contains(text))
                return true;
        }
        return false;
    }

    QString clientPath() const
    {
        return QString::fromLocal8Bit(qgetenv("ORV_BINARY_DIR")) + QStringLiteral("/bin/OrvProClient");
    }

    QTemporaryDir m_home;
    orvtest::XvfbDisplay m_xvfb;
    QString m_display;
};

} // namespace

TEST_F(ClientUnderXvfb, StartsLocksAndShutsDownInOrder)
{
    QProcess client;
    client.setProcessEnvironment(environment());
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(clientPath(), {kLaunchUrl, QStringLiteral("-password=") + QString::fromLatin1(kSecrets[1])});
    ASSERT_TRUE(client.waitForStarted(10000));

    QString firstLog;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 90000 && client.state() == QProcess::Running) {
        const QStringList logs = debugLogs();
        if (!logs.isEmpty() && readAll(logs.first()).contains("QML loaded take")) {
            firstLog = logs.first();
            break;
        }
        client.waitForFinished(200);
    }
    ASSERT_FALSE(firstLog.isEmpty()) << "no main document loaded; output:\n" << client.readAll().toStdString();

    // Log files are named by the second of their start.
    QThread::sleep(1);
    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(clientPath(), {kLaunchUrl});
    ASSERT_TRUE(second.waitForFinished(90000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    const QStringList logs = debugLogs();
    ASSERT_EQ(logs.size(), 2);
    EXPECT_FALSE(readAll(logs.last()).contains("QML loaded take")) << "second client loaded its window";
    EXPECT_EQ(client.state(), QProcess::Running);
    // Usage analytics starts 3 s after the window loaded; it is stopped at
    // exit only once started.
    for (int i = 0; i < 200 && !readAll(firstLog).contains("[ZapAnalytics] Initialized"); ++i)
        QThread::msleep(100);

    QByteArray log;
    terminate(client, firstLog, log);

    const char* order[] = {"global data initialized",
                           "context property initialized",
                           "QML loaded take",
                           "[ZapAnalytics] Uninited",
                           "data service shut down",
                           "exit app",
                           "save vol",
                           "audio thread release finished",
                           "localDB closed",
                           "media toolkit released",
                           "high priority thread quit"}; // the last line before the log file closes
    qsizetype at = -1;
    for (const char* line : order) {
        const qsizetype next = log.indexOf(line, at + 1);
        EXPECT_GT(next, at) << "missing or out of order: " << line;
        if (next > at)
            at = next;
    }

    int scanned = 0;
    const QStringList hits = filesHolding({kSecrets[0], kSecrets[1]}, &scanned);
    EXPECT_TRUE(hits.isEmpty()) << hits.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(scanned, 3); // two debug logs and a history log
}

// A signed-in client's shutdown releases its session box, which hands its
// agent to a release of its own; that release is held here (a preloaded
// helper) so that it is certainly still running when the shutdown goes on.
// It ends before libcurl's cleanup and the log file go: its line is in the
// log between the data service's end and the log file's last line.
TEST_F(ClientUnderXvfb, ShutdownJoinsTheSessionsReleasesBeforeTheLogCloses)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString hold = QString::fromLocal8Bit(qgetenv("ORV_BINARY_DIR")) + QStringLiteral("/bin/liborv_holdrelease.so");
    ASSERT_TRUE(QFileInfo::exists(hold)) << hold.toStdString();
    QProcessEnvironment env;
    env.insert(QStringLiteral("LD_PRELOAD"), hold);
    env.insert(QStringLiteral("ORV_TEST_HOLD_RELEASE_MS"), QStringLiteral("1500"));
    // An AddressSanitizer build wants its runtime first among the libraries.
    const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("verify_asan_link_order=0"));
    QProcess client;
    std::unique_ptr<orvsim::Simulator> sim = startSignedIn(client, "Release#Pw-31", work, {}, env);
    ASSERT_TRUE(sim);
    const QString firstLog = debugLogs().value(0);

    QByteArray log;
    const std::string tails = terminate(client, firstLog, log);
    const qsizetype shutDown = log.indexOf("data service shut down");
    const qsizetype released = log.indexOf("ardunagent release done.", shutDown);
    const qsizetype last = log.indexOf("high priority thread quit", shutDown);
    ASSERT_GE(shutDown, 0) << tails;
    ASSERT_GT(last, shutDown) << tails;
    EXPECT_GT(released, shutDown) << "the agent's release ran past the log file's end\n" << tails;
    EXPECT_LT(released, last) << tails;
}

TEST_F(ClientUnderXvfb, SmokeModePlainStartAndInterrupt)
{
    QProcess client;
    client.setProcessEnvironment(environment());
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(clientPath(), {QStringLiteral("-smoke"), QStringLiteral("-swrender")});
    ASSERT_TRUE(client.waitForStarted(10000));
    QString logPath;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 90000 && client.state() == QProcess::Running) {
        const QStringList logs = debugLogs();
        if (!logs.isEmpty() && readAll(logs.first()).contains("QML loaded take")) {
            logPath = logs.first();
            break;
        }
        client.waitForFinished(200);
    }
    ASSERT_FALSE(logPath.isEmpty()) << client.readAll().toStdString();
    // Past the analytics start delay: smoke mode never starts it.
    QThread::msleep(3500);
    ::kill(pid_t(client.processId()), SIGINT);
    ASSERT_TRUE(client.waitForFinished(60000));
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 0);

    const QByteArray log = readAll(logPath);
    EXPECT_TRUE(log.contains("Login Type: OS"));
    EXPECT_TRUE(log.contains("Using software render"));
    // The settings' one-time consent resolution is the only analytics line.
    for (const QByteArray& line : log.split('\n')) {
        if (line.contains("[ZapAnalytics]")) {
            EXPECT_TRUE(line.contains("analyticsOptIn not stored")) << line.toStdString();
        }
    }
    EXPECT_TRUE(log.contains("exit app"));
    // Without a launch URL no session lock file (a Base64 name, no dot) is
    // made in the data folder.
    const QDir data(m_home.path() + QStringLiteral("/data/ZOLT/OrvProClient"));
    for (const QString& name : data.entryList(QDir::Files | QDir::Hidden))
        EXPECT_TRUE(name.contains(QLatin1Char('.'))) << name.toStdString();
}

// The client signs in by itself with the password of a launch URL (the login
// fields it fills from it) against the simulator, reaches quick data, and is
// then made to crash: neither the password in any of its forms nor the
// session the server issued reaches a log, the crash dump (all-thread stacks
// when gdb is installed) or a settings file.
TEST_F(ClientUnderXvfb, SignedInClientLogsAndDumpsNoSecret)
{
    const QByteArray password = "Nightshift#Pw-7Qx!";
    QTemporaryDir work; // outside the client's home: the scenario and the launch file hold the password
    ASSERT_TRUE(work.isValid());
    QProcess client;
    std::unique_ptr<orvsim::Simulator> sim = startSignedIn(client, password, work);
    ASSERT_TRUE(sim);
    QElapsedTimer t;
    t.start();

    QByteArray sid;
    const QJsonArray sessions =
        QJsonDocument::fromJson(QByteArray::fromStdString(sim->control("GET", "/sessions"))).array();
    for (const QJsonValue& s : sessions) {
        if (s.toObject().value(QLatin1String("user")).toString() == QLatin1String("nightshift"))
            sid = s.toObject().value(QLatin1String("credential")).toString().toLatin1();
    }
    ASSERT_FALSE(sid.isEmpty()) << "the simulator issued no session to the client";

    // A reply of the server's agent the client logs: an error notice whose
    // text carries a camera's credentials the way devices report them (in an
    // address, as a key and value, as a JSON member). The marker beside them
    // shows that the client received and logged it.
    const QByteArray agentSecret = "CamPw-Zr8!q", agentToken = "tok3nXv9Lm2Qa7", marker = "AgentReplyMk42";
    const QString errorText = QStringLiteral("%1 camera 2 refused rtsp://camadmin:%2@10.1.2.3/live password=%2 "
                                             "{\"token\":\"%3\"}")
                                  .arg(QString::fromLatin1(marker), QString::fromLatin1(agentSecret),
                                       QString::fromLatin1(agentToken));
    const QJsonObject error{{"error_code", -500}, {"error_message", errorText}, {"command_id", "planted-1"}};
    const QJsonObject notice{{"server", "nvr1"}, {"type", -1}, {"command_id", "planted-1"},
                             {"body", QJsonObject{{"error", error}}}};
    const QJsonObject sent = QJsonDocument::fromJson(QByteArray::fromStdString(sim->control(
                                                         "POST", "/notices", QJsonDocument(notice).toJson().toStdString())))
                                 .object();
    ASSERT_EQ(sent.value(QLatin1String("sent")).toInt(), 1) << "the client's notification socket is not connected";
    bool logged = false;
    for (t.restart(); !logged && t.elapsed() < 60000 && client.state() == QProcess::Running;) {
        client.waitForFinished(300);
        logged = logsContain(marker);
    }
    ASSERT_TRUE(logged) << "the planted agent reply reached no log";

    // A crash after sign-in: the handler writes its dump, then the process ends
    // by the signal.
    ::kill(pid_t(client.processId()), SIGABRT);
    ASSERT_TRUE(client.waitForFinished(180000)) << "the crashed client did not end";
    const QStringList dumps =
        QDir(m_home.path() + QStringLiteral("/data/ZOLT/OrvProClient/Dmp")).entryList({QStringLiteral("*_crash.dmp")});
    ASSERT_EQ(dumps.size(), 1) << "no crash dump; output:\n" << client.readAll().right(4000).toStdString();
    EXPECT_TRUE(logsContain("Catch exception")) << "the crash was not logged";

    int scanned = 0;
    const QList<QByteArray> forms = {password,    password.toBase64(),    password.toPercentEncoding(), sid,
                                     agentSecret, agentSecret.toBase64(), agentToken};
    const QStringList hits = filesHolding(forms, &scanned);
    EXPECT_TRUE(hits.isEmpty()) << hits.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(scanned, 3) << "a debug log, the dump and the settings at least";
}

// Under the usual umask 022 every folder the client keeps below its data
// folder is 0700 and every file 0600: the database with its WAL and
// shared-memory files, the logs, the traffic dumps of -networklog and what an
// older run left there with wider modes, the engine's log and the e-map
// pictures; after the client ends as well.
TEST_F(ClientUnderXvfb, DataFolderIsOwnerOnlyWhateverTheUmask)
{
    const QString dataDir = m_home.path() + QStringLiteral("/data/ZOLT/OrvProClient");
    ASSERT_TRUE(QDir().mkpath(dataDir + QStringLiteral("/log/ArdunDmp")));
    const QStringList older = {dataDir + QStringLiteral("/log/orvproclient_20200101_000000.log"),
                               dataDir + QStringLiteral("/log/ArdunDmp/http_20200101_000000.txt")};
    for (const QString& path : older) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("an older run");
    }
    for (const QString& path : QStringList{dataDir, dataDir + "/log", dataDir + "/log/ArdunDmp"} + older)
        ::chmod(QFile::encodeName(path).constData(), QFileInfo(path).isDir() ? 0755 : 0644);

    const mode_t oldMask = ::umask(022); // the client inherits it
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    QProcess client;
    std::unique_ptr<orvsim::Simulator> sim =
        startSignedIn(client, "Umask#Pw-22", work, {QStringLiteral("-networklog")});
    ::umask(oldMask);
    ASSERT_TRUE(sim);

    // Entries below the data folder whose mode is not owner-only.
    const auto wideEntries = [&dataDir](QStringList* files) {
        QStringList wide;
        QDirIterator it(dataDir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        QStringList all{dataDir};
        while (it.hasNext())
            all << it.next();
        for (const QString& path : all) {
            struct stat st {};
            if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || S_ISLNK(st.st_mode))
                continue;
            const mode_t wanted = S_ISDIR(st.st_mode) ? 0700 : 0600;
            if ((st.st_mode & 07777) != wanted)
                wide << QStringLiteral("%1 %2").arg(QString::number(st.st_mode & 07777, 8), path);
            if (S_ISREG(st.st_mode))
                *files << QDir(dataDir).relativeFilePath(path);
        }
        return wide;
    };
    // The traffic dumps are written as the session runs.
    QStringList files;
    QElapsedTimer t;
    for (t.start(); t.elapsed() < 30000; QThread::msleep(200)) {
        files.clear();
        wideEntries(&files);
        if (files.filter(QRegularExpression(QStringLiteral("^log/ArdunDmp/http_(?!2020)"))).size() > 0)
            break;
    }
    QStringList wide = wideEntries(&files);
    EXPECT_TRUE(wide.isEmpty()) << "while running:\n" << wide.join(QLatin1Char('\n')).toStdString();
    for (const char* expected : {"appData.db", "appData.db-wal", "appData.db-shm"})
        EXPECT_TRUE(files.contains(QLatin1String(expected))) << expected << " missing: " << files.join(' ').toStdString();
    EXPECT_GE(files.filter(QRegularExpression(QStringLiteral("^log/orvproclient_.*\\.log$"))).size(), 2);
    EXPECT_GE(files.filter(QRegularExpression(QStringLiteral("^log/ArdunDmp/"))).size(), 2);

    ::kill(pid_t(client.processId()), SIGTERM);
    ASSERT_TRUE(client.waitForFinished(60000));
    files.clear();
    wide = wideEntries(&files);
    EXPECT_TRUE(wide.isEmpty()) << "after the end:\n" << wide.join(QLatin1Char('\n')).toStdString();
}

namespace {
// A loopback listener that is no recording server: it accepts and closes at
// once, or first sends bytes that are no HTTP. Runs on a thread of its own
// (the test thread blocks in QProcess waits) and stops with the object.
class NotAServer {
public:
    explicit NotAServer(QByteArray greeting) : m_greeting(std::move(greeting))
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_fd, 16) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd p{m_fd, POLLIN, 0};
                if (::poll(&p, 1, 100) <= 0)
                    continue;
                const int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0)
                    continue;
                ++m_accepted;
                if (!m_greeting.isEmpty())
                    (void)::send(c, m_greeting.constData(), size_t(m_greeting.size()), MSG_NOSIGNAL);
                ::close(c);
            }
        });
    }
    ~NotAServer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int port() const { return m_port; }
    int accepted() const { return m_accepted; }

private:
    QByteArray m_greeting;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
};

QByteArray noise(int size)
{
    QByteArray out(size, '\0');
    quint32 x = 0x9E3779B9u;
    for (char& c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x & 0xFF);
    }
    return out;
}

// SHA-256 of the certificate a TLS port shows, in hexadecimal.
QString certificateFingerprint(int port)
{
    QSslSocket socket;
    socket.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), quint16(port));
    if (!socket.waitForEncrypted(10000))
        return {};
    return QString::fromLatin1(socket.peerCertificate().digest(QCryptographicHash::Sha256).toHex());
}
} // namespace

// A launch URL to a server that refuses to be one: an untrusted certificate
// (the simulator's own, without its authority), a connection closed at once,
// random bytes instead of an HTTP answer, and HTTP answers of something else
// (404 to everything, 200 with bytes that mean nothing). Each start ends on the login
// page with its reason within 20 s of the window loading, never on an empty
// main screen.
TEST_F(ClientUnderXvfb, RefusedSignInsShowTheirReasonOnTheLoginPage)
{
    std::unique_ptr<orvsim::Simulator> sim = orvsim::Simulator::start("demo");
    ASSERT_TRUE(sim);
    const QString fingerprint = certificateFingerprint(sim->httpsPort());
    ASSERT_FALSE(fingerprint.isEmpty()) << "the simulator's TLS port showed no certificate";
    NotAServer closing{QByteArray()}, garbage{noise(8192)};
    ASSERT_GT(closing.port(), 0);
    ASSERT_GT(garbage.port(), 0);

    const QString notRecording = QStringLiteral("The server did not answer as a recording server.");
    const QString simulated = QStringLiteral("orvpro://admin:RefusedSid4@127.0.0.1:%1").arg(sim->httpPort());
    const struct {
        const char* what;
        QString url;
        QString shown;
        const char* fault; // on every path of the simulator while the case runs
    } cases[] = {
        {"untrusted certificate", QStringLiteral("orvpros://admin:RefusedSid1@127.0.0.1:%1").arg(sim->httpsPort()),
         QStringLiteral("The server's certificate is not trusted. SHA-256: %1").arg(fingerprint), nullptr},
        {"closed connection", QStringLiteral("orvpro://admin:RefusedSid2@127.0.0.1:%1").arg(closing.port()),
         notRecording, nullptr},
        {"random bytes", QStringLiteral("orvpro://admin:RefusedSid3@127.0.0.1:%1").arg(garbage.port()), notRecording,
         nullptr},
        {"HTTP 404", simulated, notRecording, R"({"kind":"status","status":404,"body":"Not Found"})"},
        {"200 with noise", simulated, notRecording,
         R"({"kind":"status","status":200,"body":"\u0007k\u0019Z#q\u0001<<~"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim->control("DELETE", "/faults");
        if (c.fault)
            sim->control("POST", "/faults", c.fault);
        const QStringList before = debugLogs();
        QProcess client;
        client.setProcessEnvironment(environment()); // no authority for the simulator's certificate
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(clientPath(), {c.url});
        ASSERT_TRUE(client.waitForStarted(10000));
        QString log;
        QElapsedTimer t;
        qint64 loadedAt = -1;
        QByteArray text;
        for (t.start(); t.elapsed() < 120000 && client.state() == QProcess::Running; client.waitForFinished(200)) {
            const QStringList now = debugLogs();
            for (const QString& path : now) {
                if (!before.contains(path))
                    log = path;
            }
            if (log.isEmpty())
                continue;
            text = readAll(log);
            if (loadedAt < 0 && text.contains("QML loaded take"))
                loadedAt = t.elapsed();
            if (loadedAt >= 0 && (text.contains("[Login] login page shown:") || t.elapsed() - loadedAt > 20000))
                break;
        }
        ASSERT_GE(loadedAt, 0) << "the window never loaded; output:\n" << client.readAll().toStdString();
        const qint64 shownAfter = t.elapsed() - loadedAt;
        const QByteArray line = "[Login] login page shown: " + c.shown.toUtf8();
        EXPECT_TRUE(text.contains(line)) << "expected: " << line.toStdString() << "\nlog tail:\n"
                                         << text.right(3000).toStdString();
        EXPECT_LE(shownAfter, 20000) << "the reason came after " << shownAfter << " ms";
        EXPECT_FALSE(text.contains("(page not loaded)"));
        ::kill(pid_t(client.processId()), SIGTERM);
        ASSERT_TRUE(client.waitForFinished(60000));
    }
    EXPECT_GE(closing.accepted(), 1);
    EXPECT_GE(garbage.accepted(), 1);
}
