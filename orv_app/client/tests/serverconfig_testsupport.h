// What the server-configuration test programs share: the simulator's
// configuration request log read back, queued replies, and a wait for a
// signal spy.
#pragma once

#include "SimulatorFixture.h"
#include "clienttestsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QString>

#include <string>

namespace cfgtest {

// The requests `server` recorded in a control group ("/config-rest",
// "/event-rules", "/camera-config"), oldest first; only those of `path` when
// it is given.
inline QJsonArray recorded(const orvsim::Simulator& sim, const char* server, const QString& path = QString(),
                           const char* group = "/config-rest")
{
    const QJsonObject all = QJsonDocument::fromJson(QByteArray::fromStdString(sim.control("GET", group))).object();
    const QJsonArray requests = all.value(QLatin1String(server)).toObject().value("requests").toArray();
    if (path.isEmpty())
        return requests;
    QJsonArray out;
    for (const QJsonValue& v : requests)
        if (v.toObject().value("path").toString() == path)
            out.append(v);
    return out;
}

// Queues one reply of `server` for the next request of `path`.
inline void queueReply(const orvsim::Simulator& sim, const char* server, const QString& path, const QJsonValue& body,
                       int status = 200)
{
    const QJsonObject reply{{"path", path}, {"status", status}, {"body", body}};
    const QJsonObject request{{"server", QString::fromLatin1(server)}, {"replies", QJsonArray{reply}}};
    sim.control("POST", "/config-rest", QJsonDocument(request).toJson(QJsonDocument::Compact).toStdString());
}

inline bool waitForCount(QSignalSpy& spy, int n, int ms = 15000)
{
    return orvtest::waitFor([&] { return spy.count() >= n; }, ms);
}

} // namespace cfgtest
