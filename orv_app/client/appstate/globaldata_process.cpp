// Restart, relaunch and further instances. The relaunch with a filtered
// command line is not built yet: these report it and leave the process as it is,
// except terminateApp, which asks the event loop to end.

#include "globaldata.h"

#include <QCoreApplication>
#include <QDebug>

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
    qWarning() << "terminateApp: immediate termination not built; quitting the event loop";
    QCoreApplication::quit();
}
