import QtQuick

// Shown in the central area when nothing is loaded there.
Column {
    id: root
    property bool hasCameras: false
    property bool hasViews: false
    spacing: 8
    Image { anchors.horizontalCenter: parent.horizontalCenter; source: "qrc:/images/empty_view.svg" }
    Text {
        objectName: "emptyTitle"
        anchors.horizontalCenter: parent.horizontalCenter
        color: "#c0c4c8"
        font.pixelSize: setting.fontOffset + 16
        text: !root.hasCameras ? qsTr("There are no camera items.") : qsTr("There are no available views.")
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        horizontalAlignment: Text.AlignHCenter
        color: "#8a9096"
        font.pixelSize: setting.fontOffset + 13
        text: !root.hasCameras ? qsTr("Click + to add a camera to the camera list to start viewing.")
                               : qsTr("You can add a view item or drag a camera item to the view to start viewing.")
                                 + "\n" + qsTr("You can add a layout by dragging and dropping multiple cameras and e-maps to the view.")
    }
}
