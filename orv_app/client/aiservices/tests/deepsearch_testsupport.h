// What the deep-search test programs share: the simulator's deep-search
// control and the commands its job engines received.
#pragma once

#include "SimulatorFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace orvtest {

inline QJsonObject deepSearchControl(orvsim::Simulator& sim, const char* method, const QJsonObject& body = {})
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(sim.control(
                                       method, "/ai/deepsearch", QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString())))
        .object();
}

// The job commands received, in order: {"server", "subject", "cmd", "method",
// "body", "command" (create, poll, fetch, cancel, delete, list), "at" (s)}.
inline QJsonArray deepSearchReceived(orvsim::Simulator& sim)
{
    return deepSearchControl(sim, "GET")["received"].toArray();
}

// The command kinds received, in order.
inline QStringList deepSearchCommands(orvsim::Simulator& sim)
{
    QStringList out;
    for (const QJsonValue& v : deepSearchReceived(sim))
        out << v["command"].toString();
    return out;
}

// The job ids each engine ("server|subject") still keeps.
inline QJsonObject deepSearchJobsLeft(orvsim::Simulator& sim)
{
    return deepSearchControl(sim, "GET")["jobs"].toObject();
}

} // namespace orvtest
