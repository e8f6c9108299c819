// The simulator's control API spoken in JSON, for tests that drive it with
// Qt's JSON objects: the body written compactly (none when empty), the reply
// parsed.
#pragma once

#include "SimulatorFixture.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>

namespace orvtest {

// One request of the control API; the reply's document (null when the reply
// is not JSON). Throws, as Simulator::control does, when the simulator
// refuses the request.
inline QJsonDocument simControlJson(const orvsim::Simulator& sim, const std::string& method, const std::string& path,
                                    const QJsonObject& body = {})
{
    const std::string text = sim.control(
        method, path, body.isEmpty() ? std::string() : QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
    return QJsonDocument::fromJson(QByteArray::fromStdString(text));
}

} // namespace orvtest
