// Suspend/resume broadcasts over a private D-Bus daemon standing in for the
// system bus, with a fake logind emitting PrepareForSleep.
#include "power/powerbroadcast.h"
#include "privatebus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

class PrivateBus : public orvtest::PrivateBusTest {
protected:
    // Path, interface and member are the same for every caller, so the sending connection is all
    // that tells logind from the impostor. A true start announces the suspend, false the resume.
    static void emitPrepareForSleep(QDBusConnection& bus, bool start)
    {
        QDBusMessage m = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                    QStringLiteral("org.freedesktop.login1.Manager"),
                                                    QStringLiteral("PrepareForSleep"));
        m << start;
        ASSERT_TRUE(bus.send(m));
    }
};

} // namespace

TEST_F(PrivateBus, SuspendAndResumeFromLogindOnly)
{
    QDBusConnection listenerBus = connect(QStringLiteral("listener"));
    QDBusConnection logind = connect(QStringLiteral("logind"));
    QDBusConnection impostor = connect(QStringLiteral("impostor"));
    ASSERT_TRUE(listenerBus.isConnected() && logind.isConnected() && impostor.isConnected());
    // Only this connection owns the well-known name; the impostor has just the unique name the bus
    // gave it.
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));

    orv::platform::PowerBroadcastSource source(listenerBus);
    ASSERT_TRUE(source.start());
    // Attached before the first signal is sent, so no event can be missed.
    QSignalSpy spy(&source, &orv::platform::PowerBroadcastSource::powerEvent);

    // A client that does not own the logind name is not believed.
    emitPrepareForSleep(impostor, true);
    emitPrepareForSleep(logind, true);
    ASSERT_TRUE(spy.wait(5000));
    emitPrepareForSleep(logind, false);
    QElapsedTimer t;
    t.start();
    // Each wait ends at the next event or after 200 ms; the size is checked again every time, and
    // about 5 s is the limit overall.
    while (spy.size() < 2 && t.elapsed() < 5000)
        spy.wait(200);
    spy.wait(300); // let a stray impostor event arrive if it were accepted
    // An accepted impostor signal would make this three. The values alone would not show it first,
    // since it also announces a suspend.
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy.at(0).at(0).toUInt(), quint32(orv::platform::kPowerSuspend));
    EXPECT_EQ(spy.at(1).at(0).toUInt(), quint32(orv::platform::kPowerResumeSuspend));
}

TEST(PowerBroadcastSource, DisconnectedBusNeverListens)
{
    // No connection was opened under this name, so the object is disconnected and the test needs
    // no daemon.
    orv::platform::PowerBroadcastSource source(QDBusConnection(QStringLiteral("not-connected")));
    EXPECT_FALSE(source.start());
    EXPECT_FALSE(source.isListening());
}

int main(int argc, char** argv)
{
    // Must outlive the tests: the spy's waits and the D-Bus signal delivery depend on Qt's event
    // handling.
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
