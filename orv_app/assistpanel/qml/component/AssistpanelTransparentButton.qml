import QtQuick
import QtQuick.Controls

// An icon button with a tooltip.
AbstractButton {
    id: b
    property url source
    property string tooltip
    width: 20; height: 20
    contentItem: Image { source: b.source; sourceSize: Qt.size(b.width, b.height) }
    ToolTip.visible: hovered && tooltip.length > 0
    ToolTip.delay: 1000
    ToolTip.text: tooltip
}
