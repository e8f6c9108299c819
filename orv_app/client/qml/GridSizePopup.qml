import QtQuick
import QtQuick.Controls

// Grid-size chooser of "Customize": the pointer marks a width × height block
// of cells from the top-left corner and a click takes it (sizeChosen).
Popup {
    id: root
    objectName: "gridSizePopup"
    property int maxColumns: 8
    property int maxRows: 8
    property int hoverColumns: 0
    property int hoverRows: 0
    readonly property int cell: 22
    signal sizeChosen(int width, int height)

    padding: 10
    modal: true
    dim: false
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    onOpened: { hoverColumns = 0; hoverRows = 0 }
    function choose(w, h) {
        if (w < 1 || h < 1)
            return
        close()
        sizeChosen(w, h)
    }
    background: Rectangle { color: "#2b3035"; border.color: "#3a4047"; radius: 4 }
    contentItem: Column {
        spacing: 6
        Grid {
            columns: root.maxColumns
            spacing: 2
            Repeater {
                model: root.maxColumns * root.maxRows
                Rectangle {
                    readonly property int col: index % root.maxColumns + 1
                    readonly property int row: Math.floor(index / root.maxColumns) + 1
                    objectName: "gridSizeCell_" + col + "x" + row
                    width: root.cell; height: root.cell
                    color: col <= root.hoverColumns && row <= root.hoverRows ? "#0096ff" : "#3a4047"
                    MouseArea {
                        anchors.fill: parent
                        hoverEnabled: true
                        onContainsMouseChanged: if (containsMouse) { root.hoverColumns = col; root.hoverRows = row }
                        onClicked: root.choose(col, row)
                    }
                }
            }
        }
        Text {
            text: root.hoverColumns > 0 ? root.hoverColumns + " x " + root.hoverRows : ""
            color: "white"
        }
    }
}
