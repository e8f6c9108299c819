// docs.index, docs.method and docs.guide results over the catalogue.
#include "automation/qautomationcatalogue.h"

#include <algorithm>

namespace {
// Takes the set by value, so the caller's set stays as it was. dispatch() answers the handshake
// outside its table, hence the name is added here; adding it twice has no effect.
QSet<QString> withHandshakeMethod(QSet<QString> names)
{
    names.insert(QStringLiteral("trust.handshake"));
    return names;
}

// Maps each alias to its method's name, from the catalogue first and then from the shared
// contracts of dispatched methods the catalogue lacks.
QHash<QString, QString> buildAliasMap(const QHash<QString, MethodContract>& catalogue, const QSet<QString>& dispatched)
{
    QHash<QString, QString> aliases;
    for (const MethodContract& contract : catalogue)
        for (const QString& alias : contract.aliases)
            aliases.insert(alias, contract.name);
    // These inserts come second, so a shared contract replaces a catalogue entry for the same
    // alias. Within one source the hash order decides, so aliases should be unique.
    for (const QString& name : dispatched)
        if (!catalogue.contains(name))
            for (const QString& alias : buildSharedContract(name).aliases)
                aliases.insert(alias, name);
    return aliases;
}

// A missing or non-array fields member gives an empty set, the same as an empty list. Elements
// that are not strings are skipped, and " name " is stored as "name".
QSet<QString> parseSectionFilter(const QJsonObject& params)
{
    QSet<QString> sections;
    const QJsonValue fields = params.value(QLatin1String("fields"));
    if (!fields.isArray())
        return sections;
    for (const QJsonValue& field : fields.toArray())
        if (field.isString())
            sections.insert(field.toString().trimmed());
    return sections;
}

// Returns false without touching out when the name cannot be answered, so callers may test the
// result alone.
bool lookupContractJson(const QString& requested, const QHash<QString, MethodContract>& catalogue,
                        const QSet<QString>& shared, const QSet<QString>& dispatched,
                        const QHash<QString, QString>& aliases, const QSet<QString>& sections, QJsonObject& out)
{
    QString name = requested.trimmed();
    if (name.isEmpty())
        return false;
    // An alias is answered with its method's contract, also when the alias is
    // dispatched as a method of its own without a contract.
    const bool documented = catalogue.contains(name) || shared.contains(name);
    // A name both dispatched and documented stands for itself. Otherwise the alias is followed one
    // step only: if x has no contract and is an alias of y, y's contract is returned.
    if ((!dispatched.contains(name) || !documented) && aliases.contains(name))
        name = aliases.value(name);
    // Tests the name after alias resolution, so a documented method that this server does not
    // dispatch is still reported as not found.
    if (!dispatched.contains(name))
        return false;
    if (catalogue.contains(name))
        out = contractToJson(catalogue.value(name), sections);
    else if (shared.contains(name))
        out = contractToJson(buildSharedContract(name), sections);
    else
        return false;
    return true;
}

QJsonObject docsEnvelope(const QJsonObject& data)
{
    return {{"ok", true}, {"code", "DOCS_OK"}, {"data", data}};
}
} // namespace

QJsonObject buildDocsIndex(const QSet<QString>& dispatched, const QString& docsVersion)
{
    const QHash<QString, MethodContract> catalogue = buildContractMap();
    const QSet<QString> shared = sharedContractMethodNames();
    QStringList names = withHandshakeMethod(dispatched).values();
    std::sort(names.begin(), names.end()); // by UTF-16 code units: capitals first
    QJsonArray methods;
    for (const QString& name : std::as_const(names)) {
        // The flag passed to contractIndexEntry tells a catalogue contract from a shared one. A
        // dispatched name with neither is left out of the index.
        if (catalogue.contains(name))
            methods.append(contractIndexEntry(catalogue.value(name), true));
        else if (shared.contains(name))
            methods.append(contractIndexEntry(buildSharedContract(name), false));
    }
    return docsEnvelope({{"docsVersion", docsVersion}, {"methods", methods}});
}

// Fills data without the envelope that buildDocsIndex adds. False means that error is set; for an
// array of names the result is true even if none was found, since misses are reported per entry.
bool buildDocsMethod(const QSet<QString>& dispatched, const QJsonObject& params, QJsonObject& data,
                     QAutomationServer::ErrorPayload& error)
{
    data = QJsonObject();
    error = {QString(), QString(), 500};
    const QJsonValue names = params.value(QLatin1String("names"));
    const QJsonValue name = params.value(QLatin1String("name"));
    // An array in names takes precedence when both members are sent; a names member of another
    // type is ignored if name is a string.
    if (!names.isArray() && !name.isString()) {
        error = {QStringLiteral("DOCS_INVALID_ARGUMENT"),
                 QStringLiteral("docs.method requires string param 'name' or array param 'names'"), 400};
        return false;
    }
    const QHash<QString, MethodContract> catalogue = buildContractMap();
    const QSet<QString> shared = sharedContractMethodNames();
    const QSet<QString> available = withHandshakeMethod(dispatched);
    const QHash<QString, QString> aliases = buildAliasMap(catalogue, available);
    const QSet<QString> sections = parseSectionFilter(params);

    if (!names.isArray()) {
        const QString single = name.toString().trimmed();
        if (single.isEmpty()) {
            error = {QStringLiteral("DOCS_INVALID_ARGUMENT"), QStringLiteral("docs.method requires non-empty param 'name'"),
                     400};
            return false;
        }
        if (!lookupContractJson(single, catalogue, shared, available, aliases, sections, data)) {
            error = {QStringLiteral("DOCS_METHOD_NOT_FOUND"), QStringLiteral("Requested method is not available"), 404};
            return false;
        }
        return true;
    }
    // Gives one entry per element in the order sent, duplicates included, so clients can match by
    // position. An empty array gives empty results.
    QJsonArray results;
    for (const QJsonValue& element : names.toArray()) {
        const QString sent = element.isString() ? element.toString() : QString();
        QJsonObject entry;
        if (!sent.trimmed().isEmpty() &&
            lookupContractJson(sent, catalogue, shared, available, aliases, sections, entry)) {
            entry.insert("ok", true);
        } else {
            // Echoes the name as sent, untrimmed, so the client recognises its own text; an
            // element that was not a string appears as an empty name.
            entry = {{"name", sent}, {"ok", false}, {"code", "DOCS_METHOD_NOT_FOUND"}};
        }
        results.append(entry);
    }
    data = {{"results", results}};
    return true;
}
