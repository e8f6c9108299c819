#pragma once
// A request's params as ordered (key, value text) pairs: the form the display
// and data operations read. An array member gives one pair per element.

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QAutomationParams {
public:
    // One pair per member in key order; values as text (strings as they are,
    // numbers in shortest decimal form, booleans as "true"/"false", anything
    // else as "").
    static QAutomationParams fromJson(const QJsonObject& params);
    // A typed search's params: fromJson, then for the alias "metadata" every
    // "filter" pair replaced by one of the raw value's text (an object or an
    // array as compact JSON, so the event search sees and refuses a filter it
    // does not support; null or absent adds nothing); then every "searchType"
    // and "type" pair replaced by "searchType" = alias.
    static QAutomationParams forTypedSearch(const QString& alias, const QJsonObject& params);

    // The first value under `key`, or `fallback` when there is none.
    QString value(const QString& key, const QString& fallback = QString()) const;
    // Every value under `key`, in order.
    QStringList values(const QString& key) const;
    // Whether some pair has `key`, whatever its value.
    bool contains(const QString& key) const;
    // Appends a pair; an earlier pair with the same key still wins in value().
    void insert(const QString& key, const QString& value) { m_pairs.append({key, value}); }
    // Removes every pair with `key`.
    void remove(const QString& key);
    const QList<QPair<QString, QString>>& pairs() const { return m_pairs; }

private:
    QList<QPair<QString, QString>> m_pairs;
};
