import QtQuick
import "component"

// One AI service under an unfolded camera row of the camera panel: its name,
// an on/off switch (the panel sends the command; the switch follows the
// service's `enabled`, which changes only once the server accepts it) and a
// menu button opening the panel's AI task menu. A double click loads the
// camera with that service on the live grid.
Rectangle {
    id: row
    property var service: null
    property var panel: null
    objectName: service ? "cameraAiServiceRow_" + service.subject : ""
    height: 30
    color: area.containsMouse ? "#4c555f" : "transparent"

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onDoubleClicked: if (row.service) row.panel.loadChannelWithAiService(row.service.channelID, row.service.subject)
    }
    Text {
        anchors { left: parent.left; leftMargin: 28; right: toggle.left; rightMargin: 6; verticalCenter: parent.verticalCenter }
        text: row.service ? (row.service.name !== "" ? row.service.name : row.service.type) : ""
        color: row.service && row.service.enabled ? "white" : "#a0a6ad"
        elide: Text.ElideRight
        font.pixelSize: 12 + setting.fontOffset
    }
    FigmaSwitchButton {
        id: toggle
        objectName: "cameraAiServiceSwitch"
        anchors { right: menuButton.left; rightMargin: 6; verticalCenter: parent.verticalCenter }
        checked: row.service ? row.service.enabled : false
        onClicked: {
            var svc = row.service
            checked = Qt.binding(function() { return svc ? svc.enabled : false })
            if (svc)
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
