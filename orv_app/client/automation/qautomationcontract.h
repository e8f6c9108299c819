#pragma once
// The machine-readable contract of one automation method: what it reads, what
// it answers, its errors, rules and examples. Plain values; lists keep the
// order their builder gives, which is the order of the JSON arrays.

#include <QString>
#include <QStringList>
#include <QList>

struct DocField {
    QString name;
    QString type; // "string", "number", "boolean", "object", "array", ...
    QString description;
};

struct DocError {
    QString code; // upper snake case, e.g. "INVALID_ARGUMENT"
    qint32 statusHint = 0;
    QString message;
};

struct DocClause {
    QString id; // "P1", "I1", ...
    QString description;
};

struct DocExample {
    QString title;
    QString requestJson;
};

struct MethodContract {
    QString name;
    QString summary;
    bool readOnly = false;
    bool trustRequired = false;
    bool deprecated = false;
    bool unavailable = false;
    QStringList aliases;
    QList<DocField> required;
    QList<DocField> optional;
    QList<DocField> response;
    QList<DocError> errors;
    QList<DocClause> preconditions;
    QList<DocClause> invariants;
    QStringList notes;
    QStringList warnings;
    QList<DocExample> examples;
};
