import QtQuick
import QtQuick.Controls
import "component"

// One AI service under an unfolded camera row of the camera panel: an icon by
// the service's type, its name, an on/off switch (the panel sends the command;
// the switch follows the service's `enabled`, which changes only once the
// server accepts it) and a menu button opening the panel's AI task menu. The
// camera's own line-crossing analytics has a fixed label and no switch. A
// double click loads the camera with that service on the live grid; an
// enabled entry can be dragged onto a live tile (key "aiService").
Rectangle {
    id: row
    property var service: null
    property var panel: null
    // How long the switch stays locked after a click, waiting for the server.
    property int switchLockMs: 5000
    readonly property bool cameraIva: !!service && service.type === "CrossLineDetection"
    readonly property bool switchLocked: lockTimer.running
    objectName: service ? "cameraAiServiceRow_" + service.subject : ""
    height: 30
    color: area.containsMouse ? "#4c555f" : "transparent"

    // The picture of a service type; PeopleCounting draws as a line when it counts across a line.
    function iconFor(type, isArea) {
        switch (type) {
        case "CrossLineDetection":
        case "CrossLineCounting":
            return "qrc:/images/ic_ai_line_crossing.svg"
        case "PeopleCounting":
            return isArea ? "qrc:/images/ic_ai_line_crossing.svg" : "qrc:/images/ic_ai_density.svg"
        case "AreaDensity":
            return "qrc:/images/ic_ai_density.svg"
        case "AreaIntrusion":
            return "qrc:/images/ic_ai_intrusion.svg"
        case "AreaStay":
            return "qrc:/images/ic_ai_area_stay.svg"
        case "FaceRecognition":
            return "qrc:/images/ic_ai_face.svg"
        }
        return "qrc:/images/ic_ai_line_crossing.svg"
    }
    function labelFor(svc) {
        if (!svc)
            return ""
        if (svc.type === "CrossLineDetection")
            return qsTr("Camera IVA - Cross Line Detection")
        return svc.name !== "" ? svc.name : svc.type
    }
    // The switch cannot act on a task the server disabled for its package, nor on an unknown task that is off.
    function switchUsable(svc) {
        if (!svc)
            return false
        return svc.taskStatus !== "zpkg_disable" && !(svc.taskStatus === "unknown" && !svc.enabled)
    }
    function unsupportedText(svc) {
        if (!svc)
            return ""
        return svc.minClientVersion !== ""
            ? qsTr("Requires %1 %2 or later. Some features may not display correctly.").arg(Qt.application.name).arg(svc.minClientVersion)
            : qsTr("Requires a newer %1. Some features may not display correctly.").arg(Qt.application.name)
    }
    function statusText(svc) {
        return svc ? qsTr("Provider: %1\nStatus: %2").arg(svc.provider).arg(svc.taskStatus) : ""
    }

    Timer { id: lockTimer; interval: row.switchLockMs }

    // The grid's drop areas read `dragItems` (the camera) and `subject` of the source.
    Item {
        id: dragProxy
        objectName: "cameraAiServiceDragProxy"
        width: 20; height: 20
        property var dragItems: row.service ? [dataService.getChannel(row.service.channelID)] : []
        property string subject: row.service ? row.service.subject : ""
        Drag.active: false
        Drag.keys: ["aiService"]
        Drag.hotSpot: Qt.point(0, 0)
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        preventStealing: true
        property point pressAt
        property bool dragging: false
        onPressed: function(mouse) { pressAt = Qt.point(mouse.x, mouse.y); dragProxy.x = mouse.x; dragProxy.y = mouse.y }
        onPositionChanged: function(mouse) {
            if (!pressed)
                return
            dragProxy.x = mouse.x + 2; dragProxy.y = mouse.y + 2
            if (!dragging && row.service && row.service.enabled
                    && Math.abs(mouse.x - pressAt.x) + Math.abs(mouse.y - pressAt.y) > 8) {
                dragging = true
                dragProxy.Drag.active = true
            }
        }
        onReleased: function(mouse) {
            dragProxy.x = mouse.x; dragProxy.y = mouse.y
            if (dragging) {
                dragProxy.Drag.drop()
                dragProxy.Drag.active = false
                dragging = false
            }
        }
        onCanceled: { dragProxy.Drag.active = false; dragging = false }
        onDoubleClicked: if (row.service) row.panel.loadChannelWithAiService(row.service.channelID, row.service.subject)
        ToolTip.visible: containsMouse && !dragging && !!row.service
        ToolTip.delay: 800
        ToolTip.text: row.statusText(row.service)
    }
    Image {
        id: icon
        objectName: "cameraAiServiceIcon"
        anchors { left: parent.left; leftMargin: 28; verticalCenter: parent.verticalCenter }
        width: 16; height: 16
        sourceSize: Qt.size(16, 16)
        source: row.service ? row.iconFor(row.service.type, row.service.isArea) : ""
    }
    Text {
        objectName: "cameraAiServiceLabel"
        anchors { left: icon.right; leftMargin: 6; right: warning.left; rightMargin: 4; verticalCenter: parent.verticalCenter }
        text: row.labelFor(row.service)
        color: row.service && row.service.enabled ? "white" : "#a0a6ad"
        elide: Text.ElideRight
        font.pixelSize: 12 + setting.fontOffset
    }
    Image {
        id: warning
        objectName: "cameraAiServiceUnsupported"
        visible: !!row.service && row.service.unsupported === true
        anchors { right: row.cameraIva ? menuButton.left : toggle.left; rightMargin: 6; verticalCenter: parent.verticalCenter }
        width: visible ? 14 : 0; height: 14
        sourceSize: Qt.size(14, 14)
        source: "qrc:/images/ic_warning.svg"
        readonly property string tip: row.unsupportedText(row.service)
        MouseArea {
            id: warningArea
            anchors.fill: parent
            hoverEnabled: true
            ToolTip.visible: containsMouse
            ToolTip.text: warning.tip
        }
    }
    FigmaSwitchButton {
        id: toggle
        objectName: "cameraAiServiceSwitch"
        visible: !row.cameraIva
        anchors { right: menuButton.left; rightMargin: 6; verticalCenter: parent.verticalCenter }
        enabled: !row.switchLocked && row.switchUsable(row.service)
        checked: row.service ? row.service.enabled : false
        onClicked: {
            var svc = row.service
            checked = Qt.binding(function() { return svc ? svc.enabled : false })
            if (!svc || !enabled)
                return
            lockTimer.restart()
            row.panel.toggleAiTask(svc, !svc.enabled)
        }
    }
    Text {
        id: menuButton
        objectName: "cameraAiServiceMenuButton"
        anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
        text: "\u22ef"
        color: menuArea.containsMouse ? "white" : "#c0c6cc"
        font.pixelSize: 14 + setting.fontOffset
        MouseArea {
            id: menuArea
            anchors.fill: parent
            anchors.margins: -4
            hoverEnabled: true
            onClicked: if (row.service) row.panel.aiTaskMenu.openMenu(row.service, row.service.sameMachine === true)
        }
    }
}
