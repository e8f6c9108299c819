#include "automation/qautomationcatalogue.h"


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
                                     "search.event",
                                     "search.deep",
                                     "search.results",
                                     "search.export",
                                     "task.list",
                                     "task.status",
                                     "task.unfinishedCount",
                                     "ui.getActiveTab",
                                     "ui.getFaceSearchState",
                                     "eventRule.list",
                                     "eventRule.get",
                                     "schedule.list",
                                     "schedule.get"};
    return names.contains(method) || method.startsWith(QLatin1String("screenshot."));
}

// Builders of the content files, in catalogue order.
QList<MethodContract> buildCoreContracts();
QList<MethodContract> buildSearchContracts();
QList<MethodContract> buildDisplayContracts();
QList<MethodContract> buildPtzContracts();
QList<MethodContract> buildBookmarkEditContracts();
QList<MethodContract> buildMediaContracts();
QList<MethodContract> buildWindowContracts();
QList<MethodContract> buildEventRuleContracts();
QList<MethodContract> buildWizardContracts();
QList<MethodContract> buildScheduleContracts();
QList<MethodContract> buildUnavailableContracts();
QList<MethodContract> buildInputContracts();

QList<MethodContract> buildContractList()
{
    QList<MethodContract> list = buildCoreContracts();
    list.append(buildSearchContracts());
    list.append(buildDisplayContracts());
    list.append(buildPtzContracts());
    list.append(buildBookmarkEditContracts());
    list.append(buildMediaContracts());
    list.append(buildWindowContracts());
    list.append(buildEventRuleContracts());
    list.append(buildWizardContracts());
    list.append(buildScheduleContracts());
    list.append(buildUnavailableContracts());
    list.append(buildInputContracts());
    for (MethodContract& contract : list)
        appendPermissionErrors(contract);
    return list;
}

QHash<QString, MethodContract> buildContractMap()
{
    QHash<QString, MethodContract> map;
    for (const MethodContract& contract : buildContractList())
        map.insert(contract.name, contract);
    return map;
}

QSet<QString> sharedContractMethodNames()
{
    return {"bookmark.list",      "export.cancel",     "export.download",   "export.list",     "export.status",
            "load.dropLayout",    "playback.seek",     "playback.start",    "playback.stop",   "profile.logout",
            "screenshot.active",  "screenshot.channel", "screenshot.layout", "screenshot.window", "search.results",
            "task.remove",        "task.stop",         "ui.getActiveTab",   "ui.getFaceSearchState", "windows.list"};
}

QString permissionWording(int requiredRight)
{
    switch (requiredRight) {
    case 1:
        return QStringLiteral("live view permission for the target camera");
    case 2:
        return QStringLiteral("playback permission for the target camera");
    case 3:
        return QStringLiteral("PTZ permission for the target camera");
    case 4:
        return QStringLiteral("export permission for the target camera");
    case 5:
        return QStringLiteral("bookmark permission for the target camera");
    case 6:
        return QStringLiteral("access to the target view");
    case 7:
        return QStringLiteral("access to the target e-map");
    case 8:
        return QStringLiteral("log management permission");
    case 9:
        return QStringLiteral("camera management permission");
    case 10:
        return QStringLiteral("an administrator account");
    default:
        return QString();
    }
}

bool hasErrorCode(const MethodContract& contract, const QString& code)
{
    for (const DocError& error : contract.errors)
        if (error.code == code)
            return true;
    return false;
}

void appendPermissionErrors(MethodContract& contract)
{
    // Without parameters no parameter-dependent rule applies: the table kind.
    const int kind = QAutomationServer::methodPermission(contract.name, {}).requiredRight;
    if (kind == 0)
        return;
    if (!hasErrorCode(contract, QStringLiteral("PERMISSION_DENIED")))
        contract.errors.append({QStringLiteral("PERMISSION_DENIED"), 403,
                                QStringLiteral("The signed-in account does not have %1").arg(permissionWording(kind))});
    if (!hasErrorCode(contract, QStringLiteral("NOT_READY")))
        contract.errors.append({QStringLiteral("NOT_READY"), 503,
                                QStringLiteral("Account permissions have not finished loading; retry shortly")});
}

QJsonObject docFieldToJson(const DocField& field)
{
    return {{"name", field.name}, {"type", field.type}, {"description", field.description}};
}

QJsonObject docErrorToJson(const DocError& error)
{
    return {{"code", error.code}, {"statusHint", error.statusHint}, {"message", error.message}};
}

QJsonArray docFieldsToJson(const QList<DocField>& fields)
{
    QJsonArray out;
    for (const DocField& field : fields)
        out.append(docFieldToJson(field));
    return out;
}

QJsonArray docClausesToJson(const QList<DocClause>& clauses)
{
    QJsonArray out;
    for (const DocClause& clause : clauses)
        out.append(QJsonObject{{"id", clause.id}, {"description", clause.description}});
    return out;
}

QJsonArray docStringsToJson(const QStringList& texts)
{
    return QJsonArray::fromStringList(texts);
}

QJsonArray docExamplesToJson(const QList<DocExample>& examples)
{
    QJsonArray out;
    for (const DocExample& example : examples)
        out.append(QJsonObject{{"title", example.title}, {"requestJson", example.requestJson}});
    return out;
}

QJsonObject contractToJson(const MethodContract& contract, const QSet<QString>& sections)
{
    auto wanted = [&sections](const char* key) { return sections.isEmpty() || sections.contains(QLatin1String(key)); };
    QJsonObject out{{"name", contract.name},
                    {"summary", contract.summary},
                    {"readOnly", contract.readOnly},
                    {"trustRequired", contract.trustRequired},
                    {"deprecated", contract.deprecated},
                    {"unavailable", contract.unavailable},
                    {"aliases", docStringsToJson(contract.aliases)}};
    if (wanted("request"))
        out.insert("request", QJsonObject{{"required", docFieldsToJson(contract.required)},
                                          {"optional", docFieldsToJson(contract.optional)}});
    if (wanted("response"))
        out.insert("response", QJsonObject{{"success", QJsonObject{{"fields", docFieldsToJson(contract.response)}}}});
    if (wanted("errors")) {
        QJsonArray errors;
        for (const DocError& error : contract.errors)
            errors.append(docErrorToJson(error));
        out.insert("errors", errors);
    }
    if (wanted("notes") && !contract.notes.isEmpty())
        out.insert("notes", docStringsToJson(contract.notes));
    if (wanted("warnings") && !contract.warnings.isEmpty())
        out.insert("warnings", docStringsToJson(contract.warnings));
    if (wanted("examples") && !contract.examples.isEmpty())
        out.insert("examples", docExamplesToJson(contract.examples));
    // Only the two trust-related methods publish their rules.
    if (contract.name == QLatin1String("profile.login") || contract.name == QLatin1String("trust.handshake"))
        out.insert("contracts", QJsonObject{{"preconditions", docClausesToJson(contract.preconditions)},
                                            {"invariants", docClausesToJson(contract.invariants)}});
    return out;
}

QJsonObject contractIndexEntry(const MethodContract& contract, bool fromCatalogue)
{
    QJsonObject out{{"name", contract.name},
                    {"summary", contract.summary},
                    {"readOnly", contract.readOnly},
                    {"trustRequired", contract.trustRequired},
                    {"documented", fromCatalogue ? QStringLiteral("rich") : QStringLiteral("auto")}};
    if (contract.deprecated)
        out.insert("deprecated", true);
    if (contract.unavailable)
        out.insert("unavailable", true);
    if (!contract.aliases.isEmpty())
        out.insert("aliases", docStringsToJson(contract.aliases));
    return out;
}

const QMap<QString, bool>& readOnlyFlagMap()
{
    static const QMap<QString, bool> map = [] {
        QMap<QString, bool> out;
        for (const MethodContract& contract : buildContractMap())
            out.insert(contract.name, contract.readOnly);
        for (const QString& name : sharedContractMethodNames())
            if (!out.contains(name))
                out.insert(name, isReadOnlyMethod(name));
        return out;
    }();
    return map;
}

void collectListParameterKeys(const QString& method, const QList<DocField>& fields, QSet<QString>& keys)
{
    for (const DocField& field : fields)
        if (field.type.contains(QLatin1String("array"), Qt::CaseInsensitive))
            keys.insert(method + QChar(0x1F) + field.name);
}

const QSet<QString>& listParameterKeySet()
{
    static const QSet<QString> keys = [] {
        QSet<QString> out;
        for (const MethodContract& contract : buildContractList()) {
            collectListParameterKeys(contract.name, contract.required, out);
            collectListParameterKeys(contract.name, contract.optional, out);
        }
        for (const QString& name : sharedContractMethodNames()) {
            const MethodContract contract = buildSharedContract(name);
            collectListParameterKeys(name, contract.required, out);
            collectListParameterKeys(name, contract.optional, out);
        }
        return out;
    }();
    return keys;
}

bool contractDeclaresList(const QString& method, const QString& field)
{
    return listParameterKeySet().contains(method + QChar(0x1F) + field);
}
