#pragma once
// The documentation catalogue: one machine-readable contract per automation
// method, its two JSON forms, and the tables the server derives from it (the
// read-only flags of the request log, the members that may carry lists).
// Contracts are literals rebuilt on every call; only the derived tables stay.

#include "automation/qautomationcontract.h"
#include "automation/qautomationserver.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

// True for the methods that change nothing (a test on the name).
bool isReadOnlyMethod(const QString& method);

// The catalogue contracts in their fixed order, each with its permission errors.
QList<MethodContract> buildContractList();
QHash<QString, MethodContract> buildContractMap();
// Methods documented by rules rather than by a builder of their own.
QSet<QString> sharedContractMethodNames();
MethodContract buildSharedContract(const QString& method);

// Adds PERMISSION_DENIED and NOT_READY for a method that needs an account
// right, unless its builder listed them already.
void appendPermissionErrors(MethodContract& contract);
bool hasErrorCode(const MethodContract& contract, const QString& code);
QString permissionWording(int requiredRight);

// The full form (docs.method); an empty filter keeps every section.
QJsonObject contractToJson(const MethodContract& contract, const QSet<QString>& sections);
// The short form (docs.index); `fromCatalogue` labels it "rich", else "auto".
QJsonObject contractIndexEntry(const MethodContract& contract, bool fromCatalogue);
QJsonObject docFieldToJson(const DocField& field);
QJsonObject docErrorToJson(const DocError& error);
QJsonArray docFieldsToJson(const QList<DocField>& fields);
QJsonArray docClausesToJson(const QList<DocClause>& clauses);
QJsonArray docStringsToJson(const QStringList& texts);
QJsonArray docExamplesToJson(const QList<DocExample>& examples);

// Derived tables, built once on first use.
const QMap<QString, bool>& readOnlyFlagMap();
// "method" U+001F "member" for every request field whose type names an array.
const QSet<QString>& listParameterKeySet();
void collectListParameterKeys(const QString& method, const QList<DocField>& fields, QSet<QString>& keys);
// Whether `field` of `method` may carry a list of two or more values.
bool contractDeclaresList(const QString& method, const QString& field);

// docs.* results. `dispatched` holds the names of the server's method table.
QJsonObject buildDocsIndex(const QSet<QString>& dispatched, const QString& docsVersion);
bool buildDocsMethod(const QSet<QString>& dispatched, const QJsonObject& params, QJsonObject& data,
                     QAutomationServer::ErrorPayload& error);
QJsonObject buildDocsGuide(const QString& docsVersion);
