import QtQuick
import "modelutil.js" as ModelUtil

// Row of colour swatches led by an "All" swatch (index -1).
Row {
    id: grid
    spacing: 6
    property var model: []
    property int currentIndex: -1
    property real swatchSize: 22
    property string allText: qsTr("All")
    signal activated(int index)

    function choose(i) { grid.currentIndex = i; grid.activated(i) }

    Rectangle {
        objectName: "allSwatch"
        width: Math.max(grid.swatchSize, allLabel.implicitWidth + 8)
        height: grid.swatchSize
        radius: 3
        color: "#3a4149"
        border.width: grid.currentIndex === -1 ? 2 : 1
        border.color: grid.currentIndex === -1 ? "#ffffff" : "#4a525b"
        Text { id: allLabel; anchors.centerIn: parent; text: grid.allText; color: "#ffffff"; font.pixelSize: 11 + setting.fontOffset }
        MouseArea { anchors.fill: parent; onClicked: grid.choose(-1) }
    }
    Repeater {
        model: ModelUtil.count(grid.model)
        Rectangle {
            objectName: "swatch" + index
            width: grid.swatchSize
            height: grid.swatchSize
            radius: 3
            color: ModelUtil.field(grid.model, index, "colorCode", "#000000")
            border.width: grid.currentIndex === index ? 2 : 1
            border.color: grid.currentIndex === index ? "#ffffff" : "#4a525b"
            TooltipArea {
                anchors.fill: parent
                tooltip: ModelUtil.textAt(grid.model, index)
                acceptedButtons: Qt.LeftButton
                onClicked: grid.choose(index)
            }
        }
    }
}
