// The event log requests a simulator server received (its "/event-log"
// control group), oldest first: method, query, body, content type and
// authorization of each, for the event tab programs.
#pragma once

#include "SimulatorFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

inline QJsonArray eventLogRequests(const orvsim::Simulator& sim, const char* server = "nvr1")
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(sim.control("GET", "/event-log")))
        .object()
        .value(QLatin1String(server))
        .toObject()
        .value("requests")
        .toArray();
}
