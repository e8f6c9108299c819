/*
 * Writes log events to a file through log4cplus, replacing secrets in the message on the way, and
 * starts a new file once the write position passes maxFileSize. append measures the size before
 * and after the write. rollover closes the file and, when backups are kept, has rolloverFiles
 * shift the old ones up by one before the live file becomes number 1; then it reopens the file.
 * The stream out and the settings filename, maxBackupIndex and useLockFile come from the log4cplus
 * base classes.
 */
#include "core/logging/qrollingfileappender.h"

#include "core/logging/redaction.h"

#include <log4cplus/helpers/loglog.h>
#include <log4cplus/spi/loggingevent.h>

#include <cstdio>
#include <iostream>
#include <sys/stat.h>

namespace zolt {
namespace {

// A copy of one event with the masked message; lives for one append.
class RedactedLoggingEvent : public log4cplus::spi::InternalLoggingEvent {
public:
    RedactedLoggingEvent(const log4cplus::spi::InternalLoggingEvent& e, std::string masked)
        : log4cplus::spi::InternalLoggingEvent(e)
    {
        message = std::move(masked);
    }
};

} // namespace

std::string BackupFileName(const std::string& file, int n)
{
    const size_t sep = file.find_last_of("/\\");
    const size_t dot = file.find_last_of('.');
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep))
        return file.substr(0, dot) + "." + std::to_string(n) + file.substr(dot);
    return file + "." + std::to_string(n);
}

QRollingFileAppender::QRollingFileAppender(const log4cplus::helpers::Properties& properties)
    : log4cplus::RollingFileAppender(properties)
{
}

QRollingFileAppender::~QRollingFileAppender()
{
    // log4cplus expects the derived destructor to make this call: it closes the appender through
    // virtual functions, which no longer reach this class once the base destructor runs.
    destructorImpl();
}

void QRollingFileAppender::append(const log4cplus::spi::InternalLoggingEvent& event)
{
    // With a lock file, other processes may have lengthened the log, so tellp gives the true size
    // only after a seek to the end.
    if (useLockFile)
        out.seekp(0, std::ios_base::end);
    if (out.tellp() > maxFileSize)
        rollover();

    std::string masked;
    const std::string& msg = event.getMessage();
    if (RedactMessage(msg.data(), msg.size(), masked)) {
        RedactedLoggingEvent copy(event, std::move(masked));
        // Calling FileAppenderBase directly passes by the stock rolling append, which would roll
        // over with its own backup names.
        log4cplus::FileAppenderBase::append(copy);
    } else {
        log4cplus::FileAppenderBase::append(event);
    }

    if (out.tellp() > maxFileSize)
        rollover();
}

void QRollingFileAppender::rollover()
{
    log4cplus::helpers::LogLog& loglog = *log4cplus::helpers::LogLog::getLogLog();
    out.close();
    out.clear();

    if (useLockFile) {
        struct stat st {};
        if (::stat(filename.c_str(), &st) != 0 || st.st_size < maxFileSize) {
            // Another process rolled the file already.
            out.open(filename.c_str(), std::ios::out | std::ios::ate | std::ios::app);
            return;
        }
    }

    // With maxBackupIndex 0 nothing is renamed and the trunc below simply empties the file.
    if (maxBackupIndex > 0) {
        rolloverFiles();
        const std::string target = BackupFileName(filename, 1);
        std::remove(target.c_str());
        loglog.debug("Renaming file " + filename + " to " + target);
        // LogLog::error prefixes "log4cplus:ERROR " and stays silent in quiet mode.
        if (std::rename(filename.c_str(), target.c_str()) != 0)
            loglog.error("Failed to rename file " + filename + " to " + target);
    }
    out.open(filename.c_str(), std::ios::out | std::ios::trunc);
    if (!out.good())
        loglog.error("Failed to reopen file " + filename);
}

void QRollingFileAppender::rolloverFiles()
{
    log4cplus::helpers::LogLog& loglog = *log4cplus::helpers::LogLog::getLogLog();
    std::remove(BackupFileName(filename, maxBackupIndex).c_str());
    // Runs from the highest number down so that each target is free: with maxBackupIndex 3, backup
    // 3 is removed, 2 becomes 3 and 1 becomes 2. A gap in the numbers only makes one rename fail,
    // which is passed over.
    for (int n = maxBackupIndex - 1; n >= 1; --n) {
        const std::string from = BackupFileName(filename, n);
        const std::string to = BackupFileName(filename, n + 1);
        std::remove(to.c_str());
        if (std::rename(from.c_str(), to.c_str()) == 0)
            loglog.debug("Renamed backup " + from + " to " + to);
    }
}

} // namespace zolt
