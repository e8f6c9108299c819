import QtQuick

// The badge of one action icon on a video cell. It keeps its on-screen size
// whatever the cell's scale (counterScaleX/Y undo it), triggers the icon's
// request on a left click when that can be sent, and in an editable view can
// be dragged within the cell (after 5 screen pixels) or opened for editing
// (pencil chip, right click). In a locked view right clicks go through to the
// cell's menu.
Item {
    id: badge
    property var iconData: ({})
    property real counterScaleX: 1
    property real counterScaleY: 1
    property bool editable: false
    property bool busy: false
    property bool success: false
    property string errorText: ""
    property real badgeSize: 32
    property real pencilSize: 16
    signal triggerRequested()
    signal editRequested()
    signal moveCommitted(real x, real y)

    readonly property var knownIcons: ["switch", "door", "doorbell", "light", "alarm", "fan", "plug", "dazu"]
    readonly property string iconName: iconData && knownIcons.indexOf(iconData.icon) >= 0 ? iconData.icon : "dazu"
    readonly property string method: iconData && iconData.method ? String(iconData.method).toUpperCase() : "GET"
    readonly property bool methodSupported: ["GET", "POST", "PUT", "DELETE"].indexOf(method) >= 0
    readonly property bool urlUsable: urlIsUsable(iconData ? iconData.url : "")
    readonly property bool canTrigger: methodSupported && urlUsable && !busy
    // The hover hint: the name, then why the icon cannot be sent or what the
    // last request answered.
    readonly property string hint: {
        var parts = []
        if (iconData && iconData.name)
            parts.push(iconData.name)
        if (!methodSupported)
            parts.push(qsTr("Unsupported action"))
        else if (!urlUsable)
            parts.push(qsTr("No URL set"))
        else if (errorText !== "")
            parts.push(errorText)
        return parts.join("\n")
    }
    // "ok" or "fail" for a short while after a request ended.
    property string outcome: ""

    function urlIsUsable(url) {
        var u = url ? String(url).toLowerCase() : ""
        return u.indexOf("http://") === 0 || u.indexOf("https://") === 0 || (u.length > 1 && u.charAt(0) === "/")
    }

    width: badgeSize * counterScaleX
    height: badgeSize * counterScaleY

    onBusyChanged: {
        if (busy)
            return
        outcome = success ? "ok" : "fail"
        outcomeTimer.restart()
    }
    Timer { id: outcomeTimer; interval: 1500; onTriggered: badge.outcome = "" }

    Rectangle {
        id: disc
        objectName: "badgeDisc"
        anchors.fill: parent
        radius: width / 2
        color: badge.outcome === "ok" ? "#2E7D32"
             : badge.outcome === "fail" ? "#C62828"
             : (badge.iconData && /^#[0-9A-Fa-f]{6}$/.test(badge.iconData.bg_color || "") ? badge.iconData.bg_color : "#1E88E5")
        opacity: badge.canTrigger || badge.busy ? 1 : 0.6
        Text {
            anchors.centerIn: parent
            text: badge.iconName.charAt(0).toUpperCase()
            color: "white"
            font.pixelSize: parent.height * 0.5
            font.bold: true
        }
    }

    MouseArea {
        id: area
        objectName: "badgeArea"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: badge.editable ? (Qt.LeftButton | Qt.RightButton) : Qt.LeftButton
        cursorShape: badge.canTrigger ? Qt.PointingHandCursor : Qt.ArrowCursor
        property point pressScene
        property point pressPos
        property bool dragging: false

        onPressed: function(mouse) {
            pressScene = mapToItem(null, mouse.x, mouse.y)
            pressPos = Qt.point(badge.x, badge.y)
            dragging = false
        }
        onPositionChanged: function(mouse) {
            if (!badge.editable || !pressed || !(mouse.buttons & Qt.LeftButton))
                return
            var scene = mapToItem(null, mouse.x, mouse.y)
            if (!dragging && Math.abs(scene.x - pressScene.x) < 5 && Math.abs(scene.y - pressScene.y) < 5)
                return
            dragging = true
            var cell = badge.parent
            var p = cell.mapFromItem(null, scene.x, scene.y)
            var start = cell.mapFromItem(null, pressScene.x, pressScene.y)
            badge.x = Math.max(-badge.width / 2, Math.min(cell.width - badge.width / 2, pressPos.x + p.x - start.x))
            badge.y = Math.max(-badge.height / 2, Math.min(cell.height - badge.height / 2, pressPos.y + p.y - start.y))
        }
        onReleased: function(mouse) {
            if (dragging) {
                dragging = false
                var cell = badge.parent
                badge.moveCommitted(cell.width > 0 ? (badge.x + badge.width / 2) / cell.width : 0.5,
                                    cell.height > 0 ? (badge.y + badge.height / 2) / cell.height : 0.5)
                return
            }
            if (mouse.button === Qt.RightButton) {
                badge.editRequested()
                return
            }
            if (badge.canTrigger)
                badge.triggerRequested()
        }
    }

    Rectangle {
        id: pencil
        objectName: "pencilChip"
        visible: badge.editable && (area.containsMouse || pencilArea.containsMouse)
        width: badge.pencilSize * badge.counterScaleX
        height: badge.pencilSize * badge.counterScaleY
        x: parent.width - width / 2
        y: -height / 2
        radius: width / 2
        color: "#424242"
        Text { anchors.centerIn: parent; text: "\u270E"; color: "white"; font.pixelSize: parent.height * 0.7 }
        MouseArea {
            id: pencilArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: badge.editRequested()
        }
    }

    Rectangle {
        objectName: "hint"
        visible: area.containsMouse && badge.hint !== ""
        y: badge.height + 4
        width: hintText.implicitWidth + 8
        height: hintText.implicitHeight + 4
        color: "#CC000000"
        radius: 2
        Text { id: hintText; x: 4; y: 2; text: badge.hint; color: "white"; font.pixelSize: 12 }
    }
}
