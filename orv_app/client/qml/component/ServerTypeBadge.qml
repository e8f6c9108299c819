import QtQuick

// The server-type badge of the server lists: the type's name outlined and
// written in the type's colour; hidden for an empty type.
Rectangle {
    id: badge
    property string serverType: ""
    property int fontSize: 11 + (typeof setting !== "undefined" && setting ? setting.fontOffset : 0)
    readonly property color typeColor: colorOf(serverType)

    function colorOf(type) {
        switch (type) {
        case "ORV Pro": return "#DA3F8D"
        case "ORV Vodiz": return "#27D28E"
        case "ORV Surveillance": return "#FF7070"
        case "ORV Center": return "#FFA631"
        case "ORV Keldrum": return "#BB5EF4"
        case "KLX": return "#FF7070"
        case "KPD": return "#FF7070"
        default: return "gray"
        }
    }

    visible: serverType !== ""
    implicitWidth: label.implicitWidth + 10
    implicitHeight: label.implicitHeight + 4
    radius: 3
    color: "transparent"
    border.width: 1
    border.color: typeColor

    Text {
        id: label
        anchors.centerIn: parent
        text: badge.serverType
        color: badge.typeColor
        font.pixelSize: badge.fontSize
    }
}
