// What the simulator says it received, for the data-service tests that check
// the requests a change sends and put faults on them.
#pragma once

#include "SimulatorFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <string>

namespace orvtest {

// "METHOD rest" of each request the simulator received whose path holds
// `resource`, rest being the path after it without the query.
inline QStringList requestsTo(orvsim::Simulator& sim, const QString& resource)
{
    QStringList out;
    const QJsonArray all = QJsonDocument::fromJson(QByteArray::fromStdString(sim.control("GET", "/requests"))).array();
    for (const QJsonValue& v : all) {
        const QJsonObject o = v.toObject();
        const QString path = o.value("path").toString();
        const qsizetype at = path.indexOf(resource);
        if (at >= 0)
            out << o.value("method").toString() + QLatin1Char(' ') +
                       path.mid(at + resource.size()).section(QLatin1Char('?'), 0, 0);
    }
    return out;
}

// The first server's path of `resource` on the simulator, where the faults of
// a case apply.
inline std::string serverPath(orvsim::Simulator& sim, const char* resource)
{
    const QJsonObject status =
        QJsonDocument::fromJson(QByteArray::fromStdString(sim.control("GET", "/status"))).object();
    return status["servers"].toArray().first().toObject()["prefix"].toString().toStdString() + resource;
}

} // namespace orvtest
