#pragma once
// Shared bits of the application-state tests.

#include <QCoreApplication>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

namespace appstate_test {

// The helper program built beside the tests.
inline QString helperPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/appstate_test_helper");
}

// A QCoreApplication for the whole test program (SQL drivers are plugins).
class CoreAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char arg0[] = "appstate_test";
        static char* argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance())
            m_app = new QCoreApplication(argc, argv);
    }
    void TearDown() override
    {
        delete m_app;
        m_app = nullptr;
    }

private:
    QCoreApplication* m_app = nullptr;
};

} // namespace appstate_test

#include <QMutex>
#include <QStringList>

#include <utility>

namespace appstate_test {

// Points HOME and the XDG folders into `home` so GlobalData's folders, cache
// and database are the test's own.
inline void usePrivateHome(const QString& home)
{
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + "/data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home + "/cache").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + "/config").toLocal8Bit());
}

// Every Qt message of the process, from any thread, in arrival order.
class LogCapture {
public:
    static void install() { qInstallMessageHandler(&LogCapture::handle); }
    static QStringList take()
    {
        QMutexLocker lock(&mutex());
        return std::exchange(lines(), {});
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        QMutexLocker lock(&mutex());
        lines() << text;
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
};

} // namespace appstate_test
