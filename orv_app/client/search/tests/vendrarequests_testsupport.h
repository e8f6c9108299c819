// What the logistics-box search programs read back from the simulator: the
// requests its servers received at the logistics path, oldest first.
#pragma once

#include "SimulatorFixture.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

namespace orvtest {

// Every request record (method, query, server, ...).
inline QJsonArray logisticsRequests(orvsim::Simulator& sim)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(
                                       sim.control("GET", "/requests?path=/orvproprojects/vendralogis/metadata")))
        .array();
}

// The query keys of the searches (not the column requests).
inline QList<QJsonObject> logisticsSearches(orvsim::Simulator& sim)
{
    QList<QJsonObject> out;
    for (const QJsonValue& v : logisticsRequests(sim)) {
        const QJsonObject q = v.toObject().value("query").toObject();
        if (!q.contains("act"))
            out << q;
    }
    return out;
}

// How many column requests ("act=getdisplayname") came.
inline int logisticsColumnRequests(orvsim::Simulator& sim)
{
    int n = 0;
    for (const QJsonValue& v : logisticsRequests(sim))
        n += v.toObject().value("query").toObject().value("act").toString() == QLatin1String("getdisplayname");
    return n;
}

} // namespace orvtest
