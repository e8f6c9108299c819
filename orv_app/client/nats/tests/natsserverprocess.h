#pragma once
// A real nats-server for tests: started from a configuration text on ports
// the server picks itself on 127.0.0.1 (read back from its log), so two test
// programs never race for a port. Stopped with the object. Started with
// fork and exec (ChildProcess), so that the thread checker keeps seeing the
// test's own thread.

#include "childprocess.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <memory>

namespace orvtest {

class NatsServerProcess {
public:
    // `config` may use "{{DIR}}" for the server's own folder. Returns false
    // when the server did not report ready within `ms`.
    bool start(const QString& config, int ms = 15000)
    {
        m_configPath = m_dir.path() + QStringLiteral("/nats.conf");
        m_logPath = m_dir.path() + QStringLiteral("/nats.log");
        writeConfig(config);
        m_process = std::make_unique<ChildProcess>();
        if (!m_process->start(QStringLiteral("nats-server"), {QStringLiteral("-c"), m_configPath},
                              QProcessEnvironment::systemEnvironment(), m_logPath, true))
            return false;
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            m_log = readLog();
            if (m_log.contains("Server is ready")) {
                static const QRegularExpression client(QStringLiteral("client connections on [^:\\s]+:(\\d+)"));
                static const QRegularExpression ws(QStringLiteral("websocket clients on wss?://[^:\\s]+:(\\d+)"));
                const QString text = QString::fromUtf8(m_log);
                m_port = client.match(text).captured(1).toUShort();
                m_wsPort = ws.match(text).captured(1).toUShort();
                return m_port != 0;
            }
            if (!m_process->running())
                return false;
            QThread::msleep(20);
        }
        return false;
    }
    // Rewrites the configuration and makes the server read it again.
    bool reload(const QString& config)
    {
        writeConfig(config);
        const qsizetype seenBefore = readLog().size();
        m_process->sendSignal(SIGHUP);
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            if (readLog().mid(seenBefore).contains("Reloaded server configuration"))
                return true;
            QThread::msleep(20);
        }
        return false;
    }
    void stop()
    {
        if (!m_process)
            return;
        m_process->stop(5000);
        m_process.reset();
    }
    ~NatsServerProcess() { stop(); }

    quint16 port() const { return m_port; }
    quint16 wsPort() const { return m_wsPort; }
    QString dir() const { return m_dir.path(); }
    // The server's log up to its start.
    QByteArray log() const { return m_log; }

private:
    void writeConfig(QString config)
    {
        config.replace(QStringLiteral("{{DIR}}"), m_dir.path());
        QFile f(m_configPath);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(config.toUtf8());
    }
    QByteArray readLog() const
    {
        QFile f(m_logPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    QString m_configPath;
    QString m_logPath;
    std::unique_ptr<ChildProcess> m_process;
    QByteArray m_log;
    quint16 m_port = 0;
    quint16 m_wsPort = 0;
};

// Test certificates of the simulator's authority (CA, leaf for 127.0.0.1 and
// localhost, its key) made in `dir`; false when they could not be made.
inline bool makeSimulatorCertificates(const QString& dir, QString* ca, QString* cert, QString* key)
{
    const QString src = qEnvironmentVariable("ORV_SOURCE_DIR");
    const QString listing = dir + QStringLiteral("/certificates.txt");
    if (!ChildProcess::run(QStringLiteral("python3"),
                           {QStringLiteral("-c"),
                            QStringLiteral("import sys; sys.path.insert(0, sys.argv[1]); "
                                           "from orvsim.tls import make_certificates; "
                                           "print('\\n'.join(make_certificates(sys.argv[2])))"),
                            src + QStringLiteral("/simulator"), dir},
                           60000, QProcessEnvironment::systemEnvironment(), listing))
        return false;
    QFile out(listing);
    if (!out.open(QIODevice::ReadOnly))
        return false;
    const QStringList lines = QString::fromUtf8(out.readAll()).trimmed().split(QLatin1Char('\n'));
    if (lines.size() != 3)
        return false;
    *ca = lines[0];
    *cert = lines[1];
    *key = lines[2];
    return true;
}

} // namespace orvtest
