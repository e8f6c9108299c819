// Contracts of the methods that are listed but not built: bookmark.goto,
// search.export, task.add and task.run. Each only answers NOT_IMPLEMENTED.
#include "automation/qautomationcatalogue.h"

namespace {
const DocError kNotImplemented{"NOT_IMPLEMENTED", 501, "Not implemented in current bridge version"};
const QString kDoNotCall = QStringLiteral("Do not call: returns NOT_IMPLEMENTED.");

MethodContract unavailable(const char* name, const char* what, const QString& warning)
{
    MethodContract c;
    c.name = QString::fromLatin1(name);
    c.summary = QStringLiteral("[UNAVAILABLE] %1. Not implemented in the current build.").arg(QLatin1String(what));
    c.unavailable = true;
    c.errors = {kNotImplemented};
    c.warnings = {warning};
    return c;
}

MethodContract bookmarkGoto()
{
    return unavailable("bookmark.goto", "Navigate playback to a bookmark",
                       QStringLiteral("Do not call: returns NOT_IMPLEMENTED. Use playback.seek to a bookmark timestamp "
                                      "instead."));
}

MethodContract searchExport()
{
    MethodContract c = unavailable("search.export", "Export a search result snapshot", kDoNotCall);
    c.readOnly = true;
    return c;
}

MethodContract taskAdd()
{
    return unavailable("task.add", "Create a background task", kDoNotCall);
}

MethodContract taskRun()
{
    return unavailable("task.run", "Run a background task", kDoNotCall);
}
} // namespace

QList<MethodContract> buildUnavailableContracts()
{
    return {bookmarkGoto(), searchExport(), taskAdd(), taskRun()};
}
