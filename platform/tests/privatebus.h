#pragma once
// A private D-Bus daemon for the tests that stand in for a system service:
// started with --session on a fresh address, killed with the object.

#include <QByteArray>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace orvtest {

class PrivateBusDaemon {
public:
    ~PrivateBusDaemon() { stop(); }
    // False when dbus-daemon is not installed (`installed()` then false too)
    // or did not tell its address within 10 s.
    bool start()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        m_installed = !daemon.isEmpty();
        if (!m_installed)
            return false;
        m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!m_daemon.waitForStarted(5000))
            return false;
        QByteArray address;
        QElapsedTimer t;
        t.start();
        while (!address.contains('\n') && t.elapsed() < 10000) {
            m_daemon.waitForReadyRead(200);
            address += m_daemon.readAllStandardOutput();
        }
        m_address = QString::fromLatin1(address.trimmed());
        return address.contains('\n');
    }
    void stop()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
    bool installed() const { return m_installed; }
    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
    bool m_installed = true;
};

// A test fixture with its own daemon: skipped where dbus-daemon is not
// installed; every connection made through `connect` is closed afterwards.
class PrivateBusTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!m_bus.start()) {
            if (!m_bus.installed())
                GTEST_SKIP() << "dbus-daemon is not installed";
            FAIL() << "the private bus did not start";
        }
        m_address = m_bus.address();
    }
    void TearDown() override
    {
        for (const QString& name : m_connections)
            QDBusConnection::disconnectFromBus(name);
        m_bus.stop();
    }
    QDBusConnection connect(const QString& name)
    {
        m_connections << name;
        return QDBusConnection::connectToBus(m_address, name);
    }

    PrivateBusDaemon m_bus;
    QString m_address;

private:
    QStringList m_connections;
};

} // namespace orvtest
