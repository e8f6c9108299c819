// The demo scenario with NATS on its first server, written into a folder for
// the simulator; `adjust` may change that server's entry further.
#pragma once

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <functional>

namespace orvtest {

// The path of the written scenario; empty when it could not be written.
inline QString writeNatsScenario(const QString& dir, const std::function<void(QJsonObject&)>& adjust = {})
{
    QFile demo(qEnvironmentVariable("ORV_SOURCE_DIR") + "/simulator/scenarios/demo.json");
    if (!demo.open(QIODevice::ReadOnly))
        return {};
    QJsonObject scenario = QJsonDocument::fromJson(demo.readAll()).object();
    QJsonArray servers = scenario["servers"].toArray();
    QJsonObject first = servers[0].toObject();
    first["nats"] = QJsonObject{};
    if (adjust)
        adjust(first);
    servers[0] = first;
    scenario["servers"] = servers;
    const QString path = dir + "/nats.json";
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(scenario).toJson()) <= 0)
        return {};
    return path;
}

} // namespace orvtest
