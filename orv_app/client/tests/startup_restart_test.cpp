// Restart, relaunch and further instances with real processes: the test
// program itself, started again, records its arguments, its scale-factor
// environment, the launch URL file it was handed and whether it could take
// the session lock, then ends.
#include "appstate/globaldata.h"
#include "appstate/relaunchhooks.h"
#include "appstate_testsupport.h"
#include "startup/zoltlockfile.h"
#include "support/launchprobe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kSessionId[] = "0a1b2c3d-restart";

// Runs before main in every process of this program: a started copy writes
// what it got and ends at once.
const bool kProbe = [] {
    const char* out = std::getenv("ORV_RESTART_PROBE");
    if (!out)
        return false;
    std::ofstream o(std::string(out) + ".tmp");
    orvtest::recordLaunchArguments(o);
    if (const char* folder = std::getenv("ORV_RESTART_LOCK_FOLDER")) {
        ZoltLockFile lock(QString::fromLatin1(kSessionId), QString::fromLocal8Bit(folder));
        o << "LOCK " << (lock.acquire(100) ? "taken" : "refused") << "\n";
    }
    const char* scale = std::getenv("QT_SCREEN_SCALE_FACTORS");
    o << "SCALE " << (scale ? scale : "<unset>") << "\n";
    o.close();
    std::rename((std::string(out) + ".tmp").c_str(), out);
    std::_Exit(0);
}();

QTemporaryDir* g_home = nullptr;
ZoltLockFile* g_lock = nullptr;
int g_quits = 0;
QStringList g_lockSteps;
bool g_loggedIn = false;
const QString kRestoreUrl = QStringLiteral("orvpros://alice:c2VjcmV0@10.0.0.5:443?&CryptData=abc&lang=en");

class RestartEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_home = new QTemporaryDir;
        // The copy that checks terminateApp lives in the parent's folder,
        // which the parent removes.
        appstate_test::usePrivateHome(qEnvironmentVariableIsSet("ORV_TERMINATE_PROBE")
                                          ? qEnvironmentVariable("ORV_TERMINATE_HOME")
                                          : g_home->path());
        static int argc = 10;
        static char a0[] = "startup_restart_test", a1[] = "-render=opengl", a2[] = "-debug",
                    a3[] = "orvpro://bob:pw@nas:8080", a4[] = "-skipautologin", a5[] = "-lang=de",
                    a6[] = "duvra://local", a7[] = "-launchurl-file=/gone/launch.txt", a8[] = "-screen=HDMI-1",
                    a9[] = "-nologfile";
        static char* argv[] = {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, nullptr};
        new QGuiApplication(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
        QCoreApplication::setApplicationName(QStringLiteral("OrvProClient"));
        GlobalData::instance();
        // A second copy started to check the end at once: the cache folder
        // of this instance exists now and must stay.
        if (qEnvironmentVariableIsSet("ORV_TERMINATE_PROBE")) {
            QFile out(qEnvironmentVariable("ORV_TERMINATE_PROBE"));
            out.open(QIODevice::WriteOnly);
            out.write(QFile::encodeName(GlobalData::instance()->cacheDirPath()));
            out.close();
            GlobalData::instance()->terminateApp();
        }
        // The session lock a client started with a launch URL holds.
        g_lock = new ZoltLockFile(QString::fromLatin1(kSessionId), GlobalData::instance()->dataDirPath());
        if (!g_lock->acquire(100))
            qFatal("session lock not taken");
    }
};

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new RestartEnvironment);

void installHooks(const QString& program = QString())
{
    ClientRelaunchHooks hooks;
    hooks.isLoggedIn = [] { return g_loggedIn; };
    hooks.clientRestoreParam = [] { return kRestoreUrl; };
    // As start-up wires them to the session lock.
    hooks.releaseSessionLock = [] {
        g_lockSteps << "release";
        g_lock->release();
    };
    hooks.retakeSessionLock = [] {
        g_lockSteps << "retake";
        g_lock->acquire(100);
    };
    hooks.quit = [] { ++g_quits; };
    hooks.programPath = program;
    setClientRelaunchHooks(hooks);
}

// What the started copy recorded.
QStringList probeLines(const QString& path)
{
    if (!QTest::qWaitFor([&] { return QFile::exists(path); }, 15000))
        return {QStringLiteral("<no probe>")};
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList launchFilesLeft()
{
    return QDir(GlobalData::instance()->dataDirPath()).entryList({QStringLiteral("launchurl-*")}, QDir::Files);
}

TEST(Restart, CommandLineFilterAndEnvironmentPerOperation)
{
    const QString render = "ARG -render=opengl", debug = "ARG -debug", screen = "ARG -screen=HDMI-1",
                  nolog = "ARG -nologfile";
    struct Case {
        const char* name;
        bool loggedIn;
        std::function<void()> run;
        QStringList expected;
        bool quits;
        bool releasesLock;
    } cases[] = {
        {"restartApp, logged out", false, [] { GlobalData::instance()->restartApp(); },
         {render, debug, screen, nolog, "SCALE <unset>"}, true, true},
        {"restartAppWithoutRenderOverride, logged in", true,
         [] { GlobalData::instance()->restartAppWithoutRenderOverride(); },
         {debug, screen, nolog, "ARG -launchurl-file=*", "FILE " + kRestoreUrl, "MODE 600", "SCALE <unset>"}, true,
         true},
        {"skip auto-login once, logged out", false,
         [] { GlobalData::instance()->restartAppWithoutRenderOverrideAndSkipAutoLogin(); },
         {debug, screen, nolog, "ARG -skipautologin", "SCALE <unset>"}, true, true},
        {"skip auto-login is not asked while logged in", true,
         [] { GlobalData::instance()->restartAppWithoutRenderOverrideAndSkipAutoLogin(); },
         {debug, screen, nolog, "ARG -launchurl-file=*", "FILE " + kRestoreUrl, "MODE 600", "SCALE <unset>"}, true,
         true},
        {"restoreApp keeps the one-shot switches and appends its argument", false,
         [] { GlobalData::instance()->restoreApp(QStringLiteral("-startview=3")); },
         {render, debug, "ARG -skipautologin", "ARG duvra://local", screen, nolog, "ARG -startview=3", "SCALE 1.0"},
         true, true},
        {"restoreApp hands a launch URL over in its file", false,
         [] { GlobalData::instance()->restoreApp(kRestoreUrl); },
         {render, debug, "ARG -skipautologin", "ARG duvra://local", screen, nolog, "ARG -launchurl-file=*",
          "FILE " + kRestoreUrl, "MODE 600", "SCALE 1.0"},
         true, true},
        {"launchApp leaves this client running", true, [] { GlobalData::instance()->launchApp(); },
         {render, debug, "ARG -skipautologin", "ARG duvra://local", screen, nolog, "SCALE 1.0"}, false, false},
    };
    installHooks();
    qputenv("ORV_RESTART_LOCK_FOLDER", QFile::encodeName(GlobalData::instance()->dataDirPath()));
    int n = 0;
    for (const Case& c : cases) {
        const QString probe = g_home->filePath(QStringLiteral("probe%1.txt").arg(n++));
        qputenv("ORV_RESTART_PROBE", QFile::encodeName(probe));
        qputenv("QT_SCREEN_SCALE_FACTORS", "2");
        g_loggedIn = c.loggedIn;
        g_quits = 0;
        g_lockSteps.clear();
        c.run();
        QStringList lines = probeLines(probe);
        for (QString& line : lines) {
            if (line.startsWith("ARG -launchurl-file=" + GlobalData::instance()->dataDirPath() + "/launchurl-"))
                line = "ARG -launchurl-file=*";
        }
        // The new process finds the lock free exactly when this one gave it up.
        QStringList expected = c.expected;
        expected.insert(expected.size() - 1, c.releasesLock ? "LOCK taken" : "LOCK refused");
        EXPECT_EQ(lines, expected) << c.name << "\n" << lines.join('\n').toStdString();
        EXPECT_EQ(g_quits, c.quits ? 1 : 0) << c.name;
        EXPECT_EQ(g_lockSteps, c.releasesLock ? QStringList{"release"} : QStringList{}) << c.name;
        EXPECT_TRUE(launchFilesLeft().isEmpty()) << c.name << ": the new process removed it";
        // This process did not end in the test: it takes the lock back.
        if (c.releasesLock) {
            ASSERT_TRUE(g_lock->acquire(2000)) << c.name;
        }
    }
    qunsetenv("ORV_RESTART_PROBE");
    qunsetenv("ORV_RESTART_LOCK_FOLDER");
}

TEST(Restart, FailedStartKeepsTheClientAndItsLock)
{
    installHooks(g_home->filePath(QStringLiteral("no-such-program")));
    g_loggedIn = true;
    g_quits = 0;
    g_lockSteps.clear();
    GlobalData::instance()->restartAppWithoutRenderOverride();
    EXPECT_EQ(g_quits, 0);
    EXPECT_EQ(g_lockSteps, (QStringList{"release", "retake"}));
    {
        // Taken back: a second client of the same session is still refused.
        ZoltLockFile other(QString::fromLatin1(kSessionId), GlobalData::instance()->dataDirPath());
        EXPECT_FALSE(other.acquire(100));
    }
    EXPECT_TRUE(launchFilesLeft().isEmpty()) << "the unused restore URL file is removed";
    g_quits = 0;
    GlobalData::instance()->restoreApp(QStringLiteral("-x"));
    EXPECT_EQ(g_quits, 0);
    installHooks();
}

TEST(Restart, TerminateEndsAtOnceWithCodeZeroAndLeavesTheCacheFolder)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString record = g_home->filePath(QStringLiteral("terminate.txt"));
    env.remove(QStringLiteral("ORV_RESTART_PROBE"));
    env.insert(QStringLiteral("ORV_TERMINATE_PROBE"), record);
    env.insert(QStringLiteral("ORV_TERMINATE_HOME"), g_home->filePath(QStringLiteral("terminated")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_TRUE(child.readAllStandardError().contains("stop app (terminateApp)"));
    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString cache = QFile::decodeName(f.readAll());
    ASSERT_FALSE(cache.isEmpty());
    EXPECT_TRUE(QFileInfo(cache).isDir()) << cache.toStdString();
    EXPECT_TRUE(QFileInfo::exists(cache + QStringLiteral("/.lock")));
}

} // namespace
