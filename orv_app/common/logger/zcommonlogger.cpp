/*
 * Turns a level and printf-style arguments into one text line on the calling thread, then hands it
 * through a queued signal to a dedicated thread that writes it to qDebug. The signal's event queue
 * is the only link between the two sides.
 */
#include "zcommonlogger.h"

#include <QDebug>
#include <QMetaEnum>
#include <QTime>

#include <cstdarg>

namespace Zcommon {

Logger* Logger::instance()
{
    static Logger logger;
    return &logger;
}

Logger::Logger()
{
    m_thread.setObjectName(QStringLiteral("CommonLogger"));
    qRegisterMetaType<Logger::LogLevel>("Zcommon::Logger::LogLevel");
    qRegisterMetaType<Logger::LogLevels>("Zcommon::Logger::LogLevels");
    moveToThread(&m_thread);
    connect(this, &Logger::updateLog, this, &Logger::processLog, Qt::QueuedConnection);
    m_thread.start(QThread::InheritPriority);
}

Logger::~Logger()
{
    // quit ends the event loop and wait blocks until the thread is gone, because destroying a
    // running QThread aborts the program.
    m_thread.quit();
    m_thread.wait();
}

void Logger::printMessage(LogLevel level, const char* format, ...)
{
    const char* key = QMetaEnum::fromType<LogLevel>().valueToKey(level);
    const QString prefix = QStringLiteral("[%1] [%2] ")
                               .arg(QTime::currentTime().toString(m_timeFormat), QString::fromLatin1(key ? key : ""));
    QString message;
    if (format) {
        va_list args;
        va_start(args, format);
        message = QString::vasprintf(format, args);
        va_end(args);
    }
    emit updateLog(prefix + message);
}

void Logger::processLog(const QString& log)
{
    if (log.isEmpty())
        return;
    qDebug() << log;
}

} // namespace Zcommon
