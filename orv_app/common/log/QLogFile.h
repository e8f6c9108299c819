#pragma once
// The client's two rotating log files over spdlog:
//  - the debug log ("<base>_<yyyyMMdd_hhmmss>.log" in the log folder), fed by the
//    process-wide Qt message handler from every thread;
//  - the user history log ("<base>_<yyyyMMdd_hhmmss>.txt" in "history" beside the
//    folder given to init), fed by GlobalData::clientLog through userLog().
// Every line is redacted (LogRedaction.h) before it reaches a sink. Old files are
// deleted by file count and byte budget on Qt's global thread pool, at start and
// then at most every six hours.
//
// One instance per process is expected (GlobalData owns it). Until init()
// succeeds, and again once the instance is destroyed, Qt messages go to Qt's
// default handler.

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <string_view>

namespace spdlog {
class logger;
}

class QLogFile : public QObject {
    Q_OBJECT
public:
    // Result of activeLogInfo().
    struct ActiveLogInfo {
        // 0 = active file found, 1 = folder unknown or missing,
        // 2 = folder not readable, 3 = no debug log file in the folder.
        int status = 3;
        QString file;       // absolute path of the active debug log (status 0)
        QString dir;        // absolute, cleaned folder path (empty when unknown)
        QString resolvedBy; // always "active-name-mtime-lexicographical"
    };

    explicit QLogFile(QObject* parent = nullptr);
    // Reinstalls Qt's default handler, drops both loggers and shuts spdlog down
    // (flusher stopped, files closed, shared asynchronous pool released).
    ~QLogFile() override;

    // Opens both logs under `folder` (or under $ORVPROCLIENT_LOG_PATH), starts the
    // start-up clean-up and installs logHandler. False when a log file cannot be
    // opened; the warning "qlogfile init failed: <reason>" then goes to the
    // previous handler and nothing is installed.
    bool init(const QString& folder);

    // The Qt message handler: redacts the message and writes it to the debug log.
    static void logHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

    // Which debug log file is being written now; callable from any thread.
    static ActiveLogInfo activeLogInfo();

    // Folder override used by the automation log method: while `active`, the
    // active-log lookup looks in `path` instead of the log folder.
    static void setAutomationLogDirOverride(bool active, const QString& path);

    // The text one log line carries: `redacted` up to its first NUL, without
    // the line breaks it ends in. The sinks end every line with "\r\n"
    // themselves, so a message such as "Joystick not found.\n" must not bring
    // its own break along (it would leave an empty, malformed line behind).
    static std::string_view lineText(const QByteArray& redacted);

    // The history logger, or null while no log file exists. Callers write lines
    // already passed through redactForLog and lineText, at level info.
    static std::shared_ptr<spdlog::logger> userLog();
    // The debug logger, or null while no log file exists.
    static std::shared_ptr<spdlog::logger> debugLog();

    // Full path of the current debug log / history file; empty without log files.
    static QString currentDebugLogPath();
    static QString currentHistoryLogPath();

    // Base name of the log files: the executable's file name, lower-cased, spaces
    // and a final ".exe" removed.
    static QString baseName();

    // Budgets and limits in effect (after the environment overrides).
    int maxDebugLogCount() const { return m_maxLogCount; }
    std::uint64_t dumpBudget() const { return m_dumpBudget; }
    std::uint64_t logBudget() const { return m_logBudget; }
    QString logFolder() const { return m_logFolder; }
    QString historyFolder() const { return m_historyFolder; }

private:
    int m_maxLogCount = 30;
    std::uint64_t m_dumpBudget = 209715200ULL;
    std::uint64_t m_logBudget = 104857600ULL;
    QString m_logFolder;
    QString m_historyFolder;
};
