#include "automation/qautomationcatalogue.h"

#include <QSet>

bool isReadOnlyMethod(const QString& method)
{
    static const QSet<QString> names{"health",
                                     "self",
                                     "state",
                                     "log",
                                     "docs.index",
                                     "docs.method",
                                     "windows.list",
                                     "cameras.list",
                                     "views.list",
                                     "emaps.list",
                                     "profile.list",
                                     "profile.current",
                                     "export.status",
                                     "export.download",
                                     "export.list",
                                     "bookmark.list",
                                     "search.results",
                                     "search.export",
                                     "task.list",
                                     "task.status",
                                     "task.unfinishedCount",
                                     "ui.getActiveTab",
                                     "ui.getFaceSearchState"};
    return names.contains(method) || method.startsWith(QLatin1String("screenshot."));
}
