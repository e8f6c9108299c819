#pragma once
// What GlobalData's restart operations need of the data service and the
// session lock, which live in libraries linked after the application state;
// start-up fills them in once both exist.

#include <QString>
#include <QStringList>

#include <functional>

struct ClientRelaunchHooks {
    std::function<bool()> isLoggedIn;
    // The launch URL that logs the new process in to the same server.
    std::function<QString()> clientRestoreParam;
    // The argument list with the secrets of URLs masked, for the log.
    std::function<QStringList(const QStringList&)> maskArguments;
    // The session lock is given up just before the new process starts (it
    // takes the same lock) and taken back when the start fails.
    std::function<void()> releaseSessionLock;
    std::function<void()> retakeSessionLock;
    // Ends this process's event loop; empty: QCoreApplication::quit.
    std::function<void()> quit;
    // The program to start; empty: this program.
    QString programPath;
};

void setClientRelaunchHooks(ClientRelaunchHooks hooks);

// The arguments (program path removed) a new process gets: the relaunch
// column (restartApp and its two variants) or that of restoreApp and
// launchApp. An inherited "-launchurl-file=" is always dropped: the file is
// read once and gone.
QStringList restartArguments(const QStringList& arguments, bool relaunchColumn, bool withoutRenderOverride);

// Writes a launch URL to a new file readable by this user only in the data
// folder, for "-launchurl-file=" (the new process reads it once and removes
// it). Empty when the file cannot be written.
QString writeLaunchUrlFile(const QString& url);
