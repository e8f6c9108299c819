// The real client under Xvfb with Qt's AT-SPI bridge on, in a D-Bus session
// of its own: atspi/atspi_hit_test.py finds the main window on the
// accessibility bus and asks GetAccessibleAtPoint over its buttons and over
// nothing (the window's safe hit test), with the client still running after;
// atspi/window_restore_test.py runs the client three times with one home,
// signed in to the simulator, and checks that the window, its right panel and
// full screen open the way the run before left them;
// atspi/login_secret_test.py signs in through the login dialog's fields with a
// typed password, crashes the client and finds the password and the session
// in no file.
#include "SimulatorFixture.h"
#include "support/xvfbdisplay.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs script (with args) under dbus-run-session on a fresh Xvfb with a home
// of its own; the script's output, its exit code through *code (77: skip).
// Returns false (with a failure) when it could not run or did not end.
bool runUnderAtSpi(const QString& script, const QStringList& args, const QProcessEnvironment& extra,
                   std::string* out, int* code)
{
    const QString session = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    QTemporaryDir home;
    EXPECT_TRUE(home.isValid());
    orvtest::XvfbDisplay xvfb;
    const QString display = xvfb.start();
    EXPECT_FALSE(display.isEmpty()) << "needs Xvfb, which reported no display";
    if (display.isEmpty() || !home.isValid())
        return false;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/run"));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.remove(QStringLiteral("ORVPROCLIENT_LOG_PATH"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    env.insert(extra);
    QDir().mkpath(home.path() + QStringLiteral("/run"));

    const QString path = QString::fromLocal8Bit(qgetenv("ORV_SOURCE_DIR")) + QStringLiteral("/orv_app/client/tests/atspi/") + script;
    const QString client = QString::fromLocal8Bit(qgetenv("ORV_BINARY_DIR")) + QStringLiteral("/bin/OrvProClient");
    QStringList all{QStringLiteral("--"), QStringLiteral("/usr/bin/python3"), path, client};
    for (const QString& a : args)
        all << QString(a)
                   .replace(QStringLiteral("<data>"), home.path() + QStringLiteral("/data/ZOLT/OrvProClient"))
                   .replace(QStringLiteral("<home>"), home.path());
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    // The system's Python: pyatspi is a Debian package.
    run.start(session, all);
    EXPECT_TRUE(run.waitForStarted(10000));
    const bool ended = run.waitForFinished(900000);
    *out = run.readAll().toStdString();
    if (!ended) {
        run.kill();
        run.waitForFinished(10000);
    }
    EXPECT_TRUE(ended) << *out;
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << *out;
    *code = run.exitCode();
    return ended;
}

QString missingTools()
{
    if (!orvtest::XvfbDisplay::available())
        return QStringLiteral("needs Xvfb, which is not installed");
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty() ||
        !QFile::exists(QStringLiteral("/usr/libexec/at-spi-bus-launcher")))
        return QStringLiteral("dbus-run-session or at-spi2-core is not installed");
    return {};
}

} // namespace

TEST(ClientUnderAtSpi, HitTestsFindTheButtonsThatShow)
{
    if (const QString missing = missingTools(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    std::string out;
    int code = -1;
    ASSERT_TRUE(runUnderAtSpi(QStringLiteral("atspi_hit_test.py"), {}, {}, &out, &code));
    if (code == 77)
        GTEST_SKIP() << out;
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("found by hit test"), std::string::npos) << out;
}

// Real runs with one home: move, resize, leave maximised, show the right
// panel, close; the second run opens the same way, hides the panel and enters
// full screen from the top panel; the third opens full screen and leaves it
// with the control of the slid-in top panel.
TEST(ClientUnderAtSpi, WindowStateSurvivesARestart)
{
    if (const QString missing = missingTools(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    std::unique_ptr<orvsim::Simulator> sim = orvsim::Simulator::start("demo");
    const QString url = QStringLiteral("orvpro://admin:%1@127.0.0.1:%2?CryptData=noData&hasPass=1")
                            .arg(QString::fromLatin1(QByteArray("admin").toBase64()))
                            .arg(sim->httpPort());
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("SSL_CERT_FILE"), QString::fromStdString(sim->caFile()));
    std::string out;
    int code = -1;
    ASSERT_TRUE(runUnderAtSpi(QStringLiteral("window_restore_test.py"), {QStringLiteral("<data>"), url}, extra, &out,
                              &code));
    if (code == 77)
        GTEST_SKIP() << out;
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("window state restored"), std::string::npos) << out;
}

// The login dialog's fields as a user fills them: a password of a scenario
// user typed key by key, "Log in", quick data, then a crash with its dump.
TEST(ClientUnderAtSpi, TypedPasswordReachesNoFile)
{
    if (const QString missing = missingTools(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const QString user = QStringLiteral("nightshift"), password = QStringLiteral("Nightshift#Pw-7Qx!");
    QTemporaryDir work; // outside the client's home: the scenario holds the password
    ASSERT_TRUE(work.isValid());
    const QString scenario = work.filePath(QStringLiteral("scenario.json"));
    {
        const QJsonObject entry{{"name", user}, {"password", password}, {"rights", QJsonObject{{"admin", true}}}};
        const QJsonObject doc{{"base", "demo"},
                              {"servers", QJsonArray{QJsonObject{{"name", "nvr1"}, {"users", QJsonArray{entry}}}}}};
        QFile f(scenario);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(doc).toJson());
    }
    std::unique_ptr<orvsim::Simulator> sim = orvsim::Simulator::start(scenario.toStdString());
    std::string out;
    int code = -1;
    ASSERT_TRUE(runUnderAtSpi(QStringLiteral("login_secret_test.py"),
                              {QStringLiteral("<home>"), QString::number(sim->httpPort()),
                               QString::number(sim->controlPort()), user, password},
                              {}, &out, &code));
    if (code == 77)
        GTEST_SKIP() << out;
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("no secret in any file"), std::string::npos) << out;
}
