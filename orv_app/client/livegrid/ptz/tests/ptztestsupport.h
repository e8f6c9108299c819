// What the PTZ test programs share: camera ids by name and the simulator's
// view of what the cameras received.
#pragma once

#include "SimulatorFixture.h"
#include "dataservice/zoltdataservice.h"
#include "serverobjects/qardunchannel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <ostream>

// Readable failure messages for the motion lists.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace ptztest {

inline QString idOf(const QString& name)
{
    for (QArdunChannel* ch : ZoltDataService::instance()->channelTable())
        if (ch->channelName() == name)
            return ch->channelID();
    return {};
}

// "action direction" (or "action") per event the camera of `channelId` got
// (every camera's when empty), from the simulator's motion log.
inline QStringList motion(const orvsim::Simulator& sim, const QString& channelId)
{
    QStringList out;
    const QJsonObject all =
        QJsonDocument::fromJson(QByteArray::fromStdString(sim.control("GET", "/agent-ops"))).object().value("motion").toObject();
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (!channelId.isEmpty() && it.key() != channelId)
            continue;
        for (const QJsonValue& e : it.value().toObject().value("events").toArray()) {
            const QJsonObject o = e.toObject();
            const QString dir = o.value("direction").toString();
            out << (dir.isEmpty() ? o.value("action").toString() : o.value("action").toString() + " " + dir);
        }
    }
    return out;
}

// Requests the simulator received whose path contains `part`.
inline int requestsTo(const orvsim::Simulator& sim, const QString& part)
{
    const auto list = QJsonDocument::fromJson(QByteArray::fromStdString(sim.control("GET", "/requests"))).array();
    int n = 0;
    for (const QJsonValue& r : list)
        n += r.toObject().value("path").toString().contains(part) ? 1 : 0;
    return n;
}

} // namespace ptztest
