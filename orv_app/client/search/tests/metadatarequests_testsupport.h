// What the search programs read back from the simulator: the "input" of
// every metadata search (notice type 6, action 6000) it was asked.
#pragma once

#include "SimulatorFixture.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

namespace orvtest {

// Oldest first, from the simulator's notice log.
inline QList<QJsonObject> metaDataSearchInputs(orvsim::Simulator& sim)
{
    QList<QJsonObject> out;
    const QJsonArray lines = QJsonDocument::fromJson(QByteArray::fromStdString(sim.control("GET", "/notice-requests"))).array();
    for (const QJsonValue& line : lines) {
        const QJsonObject reason = QJsonDocument::fromJson(line.toObject().value("text").toString().toUtf8())
                                       .object()["server"]
                                       .toObject()["notice_reason"]
                                       .toObject();
        if (reason["type"].toInt() == 6 && reason["action"].toInt() == 6000)
            out.append(reason["input"].toObject());
    }
    return out;
}

} // namespace orvtest
