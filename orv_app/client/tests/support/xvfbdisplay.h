// A private Xvfb for tests that start the real client: a free display number
// chosen by the server itself (-displayfd), no TCP listener, and no reset,
// since the client probes the screens with a first X connection and closes
// it, and a resetting server would refuse the next one.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace orvtest {

class XvfbDisplay {
public:
    ~XvfbDisplay() { stop(); }

    static bool available() { return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(); }

    // Starts the server and waits (bounded) for its display number; empty on failure.
    QString start()
    {
        m_process.start(QStandardPaths::findExecutable(QStringLiteral("Xvfb")),
                        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp"), QStringLiteral("-noreset")});
        if (!m_process.waitForStarted(5000))
            return {};
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains('\n') && t.elapsed() < 15000) {
            m_process.waitForReadyRead(500);
            out += m_process.readAllStandardOutput();
        }
        if (!out.contains('\n'))
            return {};
        return QStringLiteral(":") + QString::fromLatin1(out.trimmed());
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }

private:
    QProcess m_process;
};

} // namespace orvtest
