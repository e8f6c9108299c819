import QtQuick

// Button with a separate drop-down part on its right.
Item {
    id: btn
    property string text: ""
    property string tooltip: ""
    property int fontSize: 14
    property real dropdownWidth: 30
    implicitWidth: label.implicitWidth + 44 + dropdownWidth
    implicitHeight: 34
    signal clicked()
    signal menuClicked()
    Accessible.role: Accessible.Button
    Accessible.name: text
    Rectangle {
        anchors.fill: parent
        radius: 4
        color: "transparent"
        border.color: btn.enabled ? "#908F8F" : "#FF595959"
    }
    Rectangle {
        objectName: "mainPart"
        width: parent.width - btn.dropdownWidth
        height: parent.height
        radius: 4
        color: mainArea.pressed ? "#33FFFFFF" : (mainArea.containsMouse ? "#1AFFFFFF" : "transparent")
        Text {
            id: label
            anchors.centerIn: parent
            text: btn.text
            color: btn.enabled ? "#f2f2f2" : "#595959"
            font.pixelSize: btn.fontSize + setting.fontOffset
        }
        TooltipArea {
            id: mainArea
            anchors.fill: parent
            tooltip: btn.tooltip
            acceptedButtons: Qt.LeftButton
            onClicked: btn.clicked()
        }
    }
    Rectangle {
        objectName: "dropdownPart"
        x: parent.width - btn.dropdownWidth
        width: btn.dropdownWidth
        height: parent.height
        radius: 4
        color: menuArea.pressed ? "#33FFFFFF" : (menuArea.containsMouse ? "#1AFFFFFF" : "transparent")
        Rectangle { width: 1; height: parent.height; color: "#908F8F" }
        Text {
            anchors.centerIn: parent
            text: "\u25BE"
            color: "#f2f2f2"
            font.pixelSize: 12 + setting.fontOffset
        }
        MouseArea {
            id: menuArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: btn.menuClicked()
        }
    }
}
