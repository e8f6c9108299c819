import QtQuick

// The marker of the chosen sub-view over a quad view: one of four framed
// quarters (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right); a click
// on the tile chooses the quarter under the point.
Item {
    id: area
    objectName: "quadArea"
    property int selectedIndex: 0
    property color frameColor: "#1c8ae7"
    property real margin: 1
    property real aspectRatio: 1

    function getMouseClickEvent(px, py) {
        selectedIndex = (px > width / 2 ? 1 : 0) + (py > height / 2 ? 2 : 0)
    }

    Repeater {
        model: 4
        delegate: Rectangle {
            readonly property real mx: area.margin * area.aspectRatio
            objectName: "quadAreaCell" + index
            x: (index % 2 === 0 ? 0 : area.width / 2) + mx
            y: (index < 2 ? 0 : area.height / 2) + area.margin
            width: area.width / 2 - 2 * mx
            height: area.height / 2 - 2 * area.margin
            color: "transparent"
            border.color: area.frameColor
            border.width: 3
            visible: index === area.selectedIndex
        }
    }
}
