import QtQuick

// Icon button of the older family, with a face.
TransparentButton {
    id: btn
    property int fontSize: 14
    property string text: ""
    Rectangle {
        z: -1
        anchors.fill: parent
        radius: 2
        color: "#323941"
        border.color: "#4a525b"
    }
}
