// What the SealVerify test programs share: the Qt messages they read back
// (captured while a fixture is installed) and the start of a program that
// reaches the engine through libzplayer.so.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace svtest {

// Every Qt message while installed; the previous handler comes back after.
class LogCapture {
public:
    LogCapture() { m_previous = qInstallMessageHandler(&LogCapture::handler); clear(); }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    static QString text()
    {
        QMutexLocker lock(&mutex());
        return lines().join(QLatin1Char('\n'));
    }
    static void clear()
    {
        QMutexLocker lock(&mutex());
        lines().clear();
    }

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        QMutexLocker lock(&mutex());
        lines() << message;
    }
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    QtMessageHandler m_previous = nullptr;
};

// A test program's main: the engine's log in a folder of its own, the
// application object, then `run` (which runs the tests and gives the exit code).
inline int testMain(int argc, char** argv, const std::function<int()>& run)
{
    QTemporaryDir logs;
    qputenv("LIBZPLAYER_LOG_PATH", logs.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return run();
}

} // namespace svtest
