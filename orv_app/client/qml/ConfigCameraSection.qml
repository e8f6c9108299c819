import QtQuick
import QtQuick.Controls

// A titled block of the camera settings page that folds and unfolds by its
// title row; its children go into the content column.
Column {
    id: section
    property string title: ""
    property bool expanded: true
    default property alias content: body.data
    width: parent ? parent.width : 600
    spacing: 6

    Rectangle {
        objectName: "sectionHeader"
        width: section.width
        height: 30
        color: "#2b3138"
        Text {
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            color: "#ffffff"
            font.pixelSize: 14 + setting.fontOffset
            font.bold: true
            text: section.title
        }
        Text {
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            color: "#c0c6cc"
            text: section.expanded ? "\u25B4" : "\u25BE"
        }
        MouseArea {
            anchors.fill: parent
            onClicked: section.expanded = !section.expanded
        }
    }
    Column {
        id: body
        visible: section.expanded
        width: section.width
        leftPadding: 8
        spacing: 6
    }
}
