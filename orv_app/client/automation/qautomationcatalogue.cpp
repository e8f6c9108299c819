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

QList<MethodContract> buildContractList()
{
    return {};
}

bool contractDeclaresList(const QString& method, const QString& field)
{
    // Built once: the contracts are literals and never change.
    static const QSet<QString> pairs = [] {
        QSet<QString> out;
        for (const MethodContract& contract : buildContractList())
            for (const QList<DocField>* fields : {&contract.required, &contract.optional})
                for (const DocField& f : *fields)
                    if (f.type.contains(QLatin1String("array")))
                        out.insert(contract.name + QLatin1Char('\n') + f.name);
        return out;
    }();
    return pairs.contains(method + QLatin1Char('\n') + field);
}
