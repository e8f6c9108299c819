import QtQuick

// Side panel: view list, camera list, e-map list and camera preview.
Rectangle {
    id: root
    color: "#2b3035"
    width: Math.min(400, Math.max(220 + 2 * setting.fontOffset, 260))
    property bool keldrumOnly: false
    property real viewsHeight: 250
    property real emapsHeight: 200
    property alias cameraList: cameraPanel
    // A camera the operator double-clicked in the camera panel.
    signal loadChannel(string channelID)

    function resetHeights(quickDataReady) {
        if (keldrumOnly) {
            viewsHeight = 0; emapsHeight = 0
        } else if (quickDataReady) {
            viewsHeight = height * 0.25; emapsHeight = height * 0.25
        } else {
            viewsHeight = 250; emapsHeight = 200
        }
    }

    Column {
        anchors.fill: parent
        Rectangle { objectName: "viewList"; width: parent.width; height: root.viewsHeight; color: "transparent"
                    visible: !root.keldrumOnly; border.color: "#3a4047" }
        Rectangle { objectName: "emapList"; width: parent.width; height: root.emapsHeight; color: "transparent"
                    visible: !root.keldrumOnly; border.color: "#3a4047" }
        CameraList { id: cameraPanel; width: parent.width
                     height: Math.max(0, root.height - root.viewsHeight - root.emapsHeight)
                     onLoadChannel: function(id) { root.loadChannel(id) } }
    }
}
