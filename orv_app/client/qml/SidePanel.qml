import QtQuick

// Side panel: view list, e-map list, camera list and camera preview.
Rectangle {
    id: root
    color: "#2b3035"
    // Resizable by its right edge between its narrowest and 400 pixels.
    readonly property real minimumWidth: 220 + 2 * setting.fontOffset
    readonly property real maximumWidth: 400
    property real preferredWidth: 260
    width: Math.min(maximumWidth, Math.max(minimumWidth, preferredWidth))
    function resizeTo(w) { preferredWidth = Math.min(maximumWidth, Math.max(minimumWidth, w)) }
    property bool keldrumOnly: false
    property real viewsHeight: 250
    property real emapsHeight: 200
    property alias cameraList: cameraPanel
    property alias viewList: viewPanel
    property alias emapPanel: emapPanel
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
        FolderViewList { id: viewPanel; objectName: "viewList"; width: parent.width; height: root.viewsHeight
                         visible: !root.keldrumOnly && dataService.isKeldrum !== true
                         maxHeight: Math.max(minHeight, root.height - root.emapsHeight - 100)
                         onResizeRequested: function(h) { root.viewsHeight = h }
                         onStopOtherSequentialModes: cameraPanel.sequentialModeRunning = false }
        EMapList { id: emapPanel; objectName: "emapList"; width: parent.width; height: root.emapsHeight
                   visible: !root.keldrumOnly }
        CameraList { id: cameraPanel; width: parent.width
                     height: Math.max(0, root.height - root.viewsHeight - root.emapsHeight)
                     onLoadChannel: function(id) { root.loadChannel(id) }
                     onStopOtherSequentialModes: viewPanel.disableSequentialMode() }
    }
    MouseArea {
        objectName: "resizeHandle"
        anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
        width: 5
        cursorShape: Qt.SizeHorCursor
        property real pressX: 0
        property real startWidth: 0
        onPressed: function(mouse) { pressX = mapToItem(null, mouse.x, 0).x; startWidth = root.width }
        onPositionChanged: function(mouse) {
            if (pressed)
                root.resizeTo(startWidth + mapToItem(null, mouse.x, 0).x - pressX)
        }
    }
}
