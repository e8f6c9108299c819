// The server's change notice of one bookmark, as a recording server pushes
// it after an add, an edit or a removal (the simulator's notice socket sends
// what the test posts to its control API).
#pragma once

#include "SimulatorFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace orvtest {

// `record`: the bookmark's metadata object; its "retrive": 0 added,
// 2 changed, 1 removed.
inline void pushBookmarkNotice(const orvsim::Simulator& sim, const QJsonObject& record)
{
    const QJsonObject notice{
        {"type", 6},
        {"action", 6000},
        {"body", QJsonObject{{"user_added_resource",
                              QJsonObject{{"metadata", QJsonObject{{"metadata_list", QJsonArray{record}}, {"count", 1}}}}}}}};
    sim.control("POST", "/notices", QJsonDocument(notice).toJson(QJsonDocument::Compact).toStdString());
}

} // namespace orvtest
