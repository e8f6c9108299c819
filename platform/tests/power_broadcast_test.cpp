// Suspend/resume broadcasts over a private D-Bus daemon standing in for the
// system bus, with a fake logind emitting PrepareForSleep.
#include "power/powerbroadcast.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

class PrivateBus : public testing::Test {
protected:
    void SetUp() override
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        m_daemon.start(daemon,
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        ASSERT_TRUE(m_daemon.waitForStarted(5000));
        QByteArray address;
        QElapsedTimer t;
        t.start();
        while (!address.contains('\n') && t.elapsed() < 10000) {
            m_daemon.waitForReadyRead(200);
            address += m_daemon.readAllStandardOutput();
        }
        ASSERT_TRUE(address.contains('\n'));
        m_address = QString::fromLatin1(address.trimmed());
    }
    void TearDown() override
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("listener"));
        QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
        QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
    QDBusConnection connect(const QString& name) { return QDBusConnection::connectToBus(m_address, name); }

    static void emitPrepareForSleep(QDBusConnection& bus, bool start)
    {
        QDBusMessage m = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                    QStringLiteral("org.freedesktop.login1.Manager"),
                                                    QStringLiteral("PrepareForSleep"));
        m << start;
        ASSERT_TRUE(bus.send(m));
    }

    QProcess m_daemon;
    QString m_address;
};

} // namespace

TEST_F(PrivateBus, SuspendAndResumeFromLogindOnly)
{
    QDBusConnection listenerBus = connect(QStringLiteral("listener"));
    QDBusConnection logind = connect(QStringLiteral("logind"));
    QDBusConnection impostor = connect(QStringLiteral("impostor"));
    ASSERT_TRUE(listenerBus.isConnected() && logind.isConnected() && impostor.isConnected());
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));

    orv::platform::PowerBroadcastSource source(listenerBus);
    ASSERT_TRUE(source.start());
    QSignalSpy spy(&source, &orv::platform::PowerBroadcastSource::powerEvent);

    // A client that does not own the logind name is not believed.
    emitPrepareForSleep(impostor, true);
    emitPrepareForSleep(logind, true);
    ASSERT_TRUE(spy.wait(5000));
    emitPrepareForSleep(logind, false);
    QElapsedTimer t;
    t.start();
    while (spy.size() < 2 && t.elapsed() < 5000)
        spy.wait(200);
    spy.wait(300); // let a stray impostor event arrive if it were accepted
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy.at(0).at(0).toUInt(), quint32(orv::platform::kPowerSuspend));
    EXPECT_EQ(spy.at(1).at(0).toUInt(), quint32(orv::platform::kPowerResumeSuspend));
}

TEST(PowerBroadcastSource, DisconnectedBusNeverListens)
{
    orv::platform::PowerBroadcastSource source(QDBusConnection(QStringLiteral("not-connected")));
    EXPECT_FALSE(source.start());
    EXPECT_FALSE(source.isListening());
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
