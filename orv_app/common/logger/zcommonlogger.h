#pragma once
// A small process-wide logger: callers test its enabled levels, format a
// level-tagged line from any thread, and the line is written to the Qt debug
// stream (and so the debug log) from the logger's own thread, in order.

#include <QObject>
#include <QString>
#include <QThread>

namespace Zcommon {

class Logger : public QObject {
    Q_OBJECT
public:
    enum LogLevel {
        NoLevel = 0,
        Trace = 1,
        Performance = 2,
        Debug = 4,
        Info = 8,
        Warning = 16,
        Error = 32,
        All = 63,
    };
    Q_ENUM(LogLevel)
    Q_DECLARE_FLAGS(LogLevels, LogLevel)
    Q_FLAG(LogLevels)

    static Logger* instance();
    ~Logger() override;

    LogLevels enabledLevels() const { return m_levels; }
    // True when a caller may log at `level`.
    bool isEnabled(LogLevel level) const { return m_levels != NoLevel && m_levels.testFlag(level); }
    // Tests only: nothing in the client changes the levels.
    void setEnabledLevels(LogLevels levels) { m_levels = levels; }

    // "[HH:mm:ss] [Level] " and the printf-style expansion of format (nothing
    // for a null format); the caller has tested the level.
    void printMessage(LogLevel level, const char* format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(3, 4);

signals:
    void updateLog(const QString& log);

public slots:
    void processLog(const QString& log);

private:
    Logger();

    LogLevels m_levels = Error;
    QString m_timeFormat = QStringLiteral("HH:mm:ss");
    QThread m_thread;
};

} // namespace Zcommon

Q_DECLARE_OPERATORS_FOR_FLAGS(Zcommon::Logger::LogLevels)
