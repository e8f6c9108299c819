// Restart, relaunch and further instances. The relaunch with a filtered
// command line is not built yet: those report it and leave the process as it
// is. terminateApp ends the process at once.

#include "globaldata.h"

#include <QCoreApplication>
#include <QDebug>

#include <cstdio>
#include <unistd.h>

void GlobalData::restartApp()
{
    qWarning() << "restartApp not built; the client keeps running";
}

void GlobalData::restartAppWithoutRenderOverride()
{
    qWarning() << "restartAppWithoutRenderOverride not built; the client keeps running";
}

void GlobalData::restartAppWithoutRenderOverrideAndSkipAutoLogin()
{
    qWarning() << "restartAppWithoutRenderOverrideAndSkipAutoLogin not built; the client keeps running";
}

void GlobalData::restoreApp(const QString&)
{
    qWarning() << "restoreApp not built; the client keeps running";
}

void GlobalData::launchApp()
{
    qWarning() << "launchApp not built";
}

void GlobalData::terminateApp()
{
    terminateApp(0);
}

void GlobalData::terminateApp(int exitCode)
{
    // Ends the process at once, from any thread, without a shutdown step: the
    // caller may be the hang watchdog while the GUI thread is frozen, so the
    // event loop cannot be asked to end. The critical line is written through
    // at once by the log; stdio buffers are flushed by hand.
    qCritical() << "stop app (terminateApp)";
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(exitCode);
}
