// The event log requests a simulator server received (its "/event-log"
// control group), oldest first: method, query, body, content type and
// authorization of each, for the event tab programs; the alarm panel's
// stand-in main frame.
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

// The panel in a stand-in main frame: the fixed filters and one user filter
// (motion only), the filter editor, the event tab and the notification rule
// recorded.
inline const char* kPanelScene = R"(
import QtQuick
import QtQuick.Window
import "qrc:/quickfilter.js" as QuickFilter
Window {
    id: frame
    width: 400; height: 600; visible: true
    property var mainFrameQuickFilterListModel: QuickFilter.filterList([JSON.stringify({ filterID: "77",
        filterName: "Mine", items: { "20010001": { "all": { "display": true } } } })], 10)
    property var edited: []
    property var eventTabs: []
    property var rule: ({ display: true, sound: "alert_2", alertView: false })
    function openQuickFilterEditor(f) { edited = edited.concat([f.filterID]) }
    function updateQuickFilterList() {}
    function getRuleForEvent(id, channelID) { return rule }
    function createEventTab(f) { eventTabs = eventTabs.concat([f ? f.filterID : ""]) }
    property int settingsOpened: 0
    function openEventSettings() { ++settingsOpened }
    property alias panel: panel
    AlarmPanel { id: panel; mainFrame: frame; anchors.fill: parent }
}
)";

