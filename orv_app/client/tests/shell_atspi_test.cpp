// The real client under Xvfb with Qt's AT-SPI bridge on, in a D-Bus session
// of its own: atspi/atspi_hit_test.py finds the main window on the
// accessibility bus and asks GetAccessibleAtPoint over its buttons and over
// nothing (the window's safe hit test), with the client still running after.
#include "support/xvfbdisplay.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ClientUnderAtSpi, HitTestsFindTheButtonsThatShow)
{
    if (!orvtest::XvfbDisplay::available())
        GTEST_SKIP() << "Xvfb is not installed";
    const QString session = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    if (session.isEmpty() || !QFile::exists(QStringLiteral("/usr/libexec/at-spi-bus-launcher")))
        GTEST_SKIP() << "dbus-run-session or at-spi2-core is not installed";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    orvtest::XvfbDisplay xvfb;
    const QString display = xvfb.start();
    ASSERT_FALSE(display.isEmpty()) << "Xvfb reported no display";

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
    QDir().mkpath(home.path() + QStringLiteral("/run"));

    const QString script =
        QString::fromLocal8Bit(qgetenv("ORV_SOURCE_DIR")) + QStringLiteral("/orv_app/client/tests/atspi/atspi_hit_test.py");
    const QString client = QString::fromLocal8Bit(qgetenv("ORV_BINARY_DIR")) + QStringLiteral("/bin/OrvProClient");
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    // The system's Python: pyatspi is a Debian package.
    run.start(session, {QStringLiteral("--"), QStringLiteral("/usr/bin/python3"), script, client});
    ASSERT_TRUE(run.waitForStarted(10000));
    const bool ended = run.waitForFinished(330000);
    const std::string out = run.readAll().toStdString();
    if (!ended) {
        run.kill();
        run.waitForFinished(10000);
    }
    ASSERT_TRUE(ended) << out;
    if (run.exitCode() == 77)
        GTEST_SKIP() << out;
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << out;
    EXPECT_EQ(run.exitCode(), 0) << out;
    EXPECT_NE(out.find("found by hit test"), std::string::npos) << out;
}
