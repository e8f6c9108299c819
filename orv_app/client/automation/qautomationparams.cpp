/*
 * Flattens a JSON params object into a list of text pairs and looks values up in it by linear
 * scan. fromJson fills the list through scalarText; forTypedSearch starts from that list and
 * rewrites a few keys from the raw JSON, because flattening loses nested structure. Lookups take
 * the first match, so a replacement has to remove the old pairs before it inserts.
 */
#include "automation/qautomationparams.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>
#include <cmath>

namespace {
QString scalarText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        // Whole numbers in plain digits (ids), others in the shortest form that
        // reads back the same number: 5 -> "5", 2.5 -> "2.5".
        const double number = value.toDouble();
        // Below 9.0e15 a whole double is exact and fits qint64; a larger one such as 1e16 takes
        // the last line of this case and reads "1e+16".
        if (std::trunc(number) == number && std::fabs(number) < 9.0e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString();
    }
}
} // namespace

QAutomationParams QAutomationParams::fromJson(const QJsonObject& params)
{
    QAutomationParams out;
    for (auto it = params.begin(); it != params.end(); ++it) {
        // An empty array adds no pair, so contains() is false for its key, while null adds an
        // empty text and makes it true. [5, "a"] under "id" gives ("id", "5") and ("id", "a").
        if (it.value().isArray()) {
            for (const QJsonValue& element : it.value().toArray())
                out.m_pairs.append({it.key(), element.isArray() ? QString() : scalarText(element)});
        } else {
            out.m_pairs.append({it.key(), scalarText(it.value())});
        }
    }
    return out;
}

QAutomationParams QAutomationParams::forTypedSearch(const QString& alias, const QJsonObject& params)
{
    QAutomationParams out = fromJson(params);
    if (alias == QLatin1String("metadata") && params.contains(QLatin1String("filter"))) {
        const QJsonValue filter = params.value(QLatin1String("filter"));
        out.remove(QStringLiteral("filter"));
        // Built from the raw value, since fromJson has already reduced an object to "" and split
        // an array into its elements.
        if (filter.isObject())
            out.insert(QStringLiteral("filter"), QString::fromUtf8(QJsonDocument(filter.toObject()).toJson(QJsonDocument::Compact)));
        else if (filter.isArray())
            out.insert(QStringLiteral("filter"), QString::fromUtf8(QJsonDocument(filter.toArray()).toJson(QJsonDocument::Compact)));
        else if (!filter.isNull() && !filter.isUndefined())
            out.insert(QStringLiteral("filter"), scalarText(filter));
    }
    out.remove(QStringLiteral("searchType"));
    out.remove(QStringLiteral("type"));
    out.insert(QStringLiteral("searchType"), alias);
    return out;
}

QString QAutomationParams::value(const QString& key, const QString& fallback) const
{
    // A pair with empty text counts as found: a null member gives "", not the fallback.
    for (const auto& pair : m_pairs)
        if (pair.first == key)
            return pair.second;
    return fallback;
}

QStringList QAutomationParams::values(const QString& key) const
{
    QStringList out;
    for (const auto& pair : m_pairs)
        if (pair.first == key)
            out.append(pair.second);
    return out;
}

bool QAutomationParams::contains(const QString& key) const
{
    for (const auto& pair : m_pairs)
        if (pair.first == key)
            return true;
    return false;
}

void QAutomationParams::remove(const QString& key)
{
    m_pairs.removeIf([&key](const QPair<QString, QString>& pair) { return pair.first == key; });
}
