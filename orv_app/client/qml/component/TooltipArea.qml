import QtQuick

// Mouse area that owns a tooltip, made only once a text is set.
MouseArea {
    id: area
    property string tooltip: ""
    property int delay: 1000
    readonly property var tooltipItem: tipLoader.item
    hoverEnabled: true
    acceptedButtons: Qt.NoButton
    Loader {
        id: tipLoader
        active: area.tooltip !== ""
        sourceComponent: ZoltTooltip {
            tooltipArea: area
            tooltip: area.tooltip
            delay: area.delay
        }
    }
}
