import QtQuick

// Mouse area that owns a tooltip. The tooltip is made on the first hover only,
// so screens full of buttons carry no tooltip objects until they are needed.
// One made while the mouse already rests on the area waits for a real move.
MouseArea {
    id: area
    property string tooltip: ""
    property int delay: 1000
    property bool tooltipWanted: false
    readonly property var tooltipItem: tipLoader.item
    // When the area last became visible, in ms since the epoch.
    property real shownAt: 0
    hoverEnabled: true
    acceptedButtons: Qt.NoButton

    function ensureTooltip() {
        area.tooltipWanted = true
        return tipLoader.item
    }

    Component.onCompleted: if (visible) shownAt = Date.now()
    onVisibleChanged: if (visible) shownAt = Date.now()
    onContainsMouseChanged: if (containsMouse && tooltip !== "") tooltipWanted = true

    Loader {
        id: tipLoader
        active: area.tooltip !== "" && area.tooltipWanted
        sourceComponent: ZoltTooltip {
            tooltipArea: area
            tooltip: area.tooltip
            delay: area.delay
        }
    }
}
