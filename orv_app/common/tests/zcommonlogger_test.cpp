// The common logger: the level guard callers use, the line format, and lines
// emitted from several threads written to the debug log on the logger's
// thread, each thread's lines in order.
#include "QLogFile.h"
#include "zcommonlogger.h"

#include <spdlog/spdlog.h>

#include <QCoreApplication>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

QMutex g_mutex;
QStringList g_lines; // guarded by g_mutex

void capture(QtMsgType, const QMessageLogContext&, const QString& text)
{
    QMutexLocker lock(&g_mutex);
    g_lines << text;
}

QStringList waitForLines(int count)
{
    for (int i = 0; i < 500; ++i) {
        {
            QMutexLocker lock(&g_mutex);
            if (g_lines.size() >= count)
                return std::exchange(g_lines, {});
        }
        QThread::msleep(10);
    }
    QMutexLocker lock(&g_mutex);
    return std::exchange(g_lines, {});
}

class LoggerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char a0[] = "zcommonlogger_test";
        static char* argv[] = {a0, nullptr};
        static QCoreApplication app(argc, argv);
        qInstallMessageHandler(capture);
    }
    void TearDown() override { Zcommon::Logger::instance()->setEnabledLevels(Zcommon::Logger::Error); }
};

TEST_F(LoggerTest, LevelGuard)
{
    using L = Zcommon::Logger;
    L* logger = L::instance();
    EXPECT_EQ(logger->enabledLevels(), L::LogLevels(L::Error));
    struct Case {
        L::LogLevels levels;
        L::LogLevel asked;
        bool enabled;
    } cases[] = {
        {L::Error, L::Debug, false}, {L::Error, L::Error, true},      {L::Debug | L::Error, L::Debug, true},
        {L::All, L::Trace, true},    {L::NoLevel, L::NoLevel, false}, {L::Info, L::Warning, false},
    };
    for (const Case& c : cases) {
        logger->setEnabledLevels(c.levels);
        EXPECT_EQ(logger->isEnabled(c.asked), c.enabled) << int(c.levels) << " asked " << int(c.asked);
    }
}

TEST_F(LoggerTest, LineFormatAndNullFormat)
{
    Zcommon::Logger* logger = Zcommon::Logger::instance();
    logger->printMessage(Zcommon::Logger::Debug, nullptr);
    logger->printMessage(Zcommon::Logger::Warning, "socket %d bound to %s", 7, "0.0.0.0:8097");
    const QStringList lines = waitForLines(2);
    ASSERT_EQ(lines.size(), 2);
    // qDebug shows the line as a quoted string.
    EXPECT_TRUE(QRegularExpression(R"(^"\[\d\d:\d\d:\d\d\] \[Debug\] "$)").match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(QRegularExpression(R"(^"\[\d\d:\d\d:\d\d\] \[Warning\] socket 7 bound to 0\.0\.0\.0:8097"$)")
                    .match(lines[1])
                    .hasMatch())
        << lines[1].toStdString();
}

TEST_F(LoggerTest, LinesFromSeveralThreadsReachTheDebugLogInOrderFromOneThread)
{
    constexpr int kThreads = 4, kLines = 300;
    QTemporaryDir tmp;
    qunsetenv("ORVPROCLIENT_LOG_PATH");
    {
        QLogFile log;
        ASSERT_TRUE(log.init(tmp.path() + QStringLiteral("/log")));
        const QString path = QLogFile::currentDebugLogPath();
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < kLines; ++i)
                    Zcommon::Logger::instance()->printMessage(Zcommon::Logger::Info, "thread %d line %d", t, i);
            });
        }
        for (auto& th : threads)
            th.join();
        // The logger's last line; a warning afterwards flushes the file.
        Zcommon::Logger::instance()->printMessage(Zcommon::Logger::Info, "last");
        QByteArray text;
        for (int i = 0; i < 500 && !text.contains("[Info] last"); ++i) {
            QThread::msleep(10);
            QLogFile::debugLog()->flush();
            QFile f(path);
            text = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }
        // "[D][date time][thread] text"
        static const QRegularExpression re(
            QStringLiteral(R"re(^\[D\]\[[^\]]+\]\[(\d+)\] "\[\d\d:\d\d:\d\d\] \[Info\] thread (\d) line (\d+)"\r?$)re"));
        std::vector<int> next(kThreads, 0);
        QSet<QString> writers;
        for (const QByteArray& raw : text.split('\n')) {
            const QRegularExpressionMatch m = re.match(QString::fromUtf8(raw));
            if (!m.hasMatch())
                continue;
            writers.insert(m.captured(1));
            const int t = m.captured(2).toInt();
            EXPECT_EQ(m.captured(3).toInt(), next[t]++) << "thread " << t;
        }
        for (int t = 0; t < kThreads; ++t)
            EXPECT_EQ(next[t], kLines) << "thread " << t;
        EXPECT_EQ(writers.size(), 1) << "written on the logger's thread only";
    }
    qInstallMessageHandler(capture);
}

} // namespace
