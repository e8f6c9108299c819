// The simulator's control API spoken in JSON, for tests that drive it with
// Qt's JSON objects: the body written compactly (none when empty), the reply
// parsed; and the live-log notice a recording server pushes with its camera
// events, as the control API's POST /notices takes it.
#pragma once

#include "SimulatorFixture.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <string>

namespace orvtest {

// One request of the control API; the reply's document (null when the reply
// is not JSON). Throws, as Simulator::control does, when the simulator
// refuses the request.
inline QJsonDocument simControlJson(const orvsim::Simulator& sim, const std::string& method, const std::string& path,
                                    const QJsonObject& body = {})
{
    const std::string text =
        sim.control(method, path,
                    body.isEmpty() ? std::string() : QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
    return QJsonDocument::fromJson(QByteArray::fromStdString(text));
}

// One camera event as the server's live-log notice lists it: a point event
// of `channelId` at `dateTimeMs` (milliseconds since the epoch).
inline QJsonObject liveLogEvent(int eventId, const QString& channelId, const QString& arg, qint64 dateTimeMs)
{
    return QJsonObject{{"event_id", eventId},
                       {"channel_guid", channelId},
                       {"args", QJsonArray{arg}},
                       {"date_time", QString::number(dateTimeMs)},
                       {"level", 1},
                       {"nas_ip", "127.0.0.1"},
                       {"nas_name", "nvr1"},
                       {"source_ip", "127.0.0.1"},
                       {"source_name", ""},
                       {"user", ""},
                       {"is_point_event", true},
                       {"is_start_event", false}};
}

// The live-log notice (type 15) of server "nvr1" carrying `events`.
inline QJsonObject liveLogNotice(const QJsonArray& events, const QString& commandId)
{
    return QJsonObject{{"server", "nvr1"},
                       {"type", 15},
                       {"action", 0},
                       {"command_id", commandId},
                       {"body", QJsonObject{{"realtime_event", QJsonObject{{"log_list", events}}}}}};
}

} // namespace orvtest
