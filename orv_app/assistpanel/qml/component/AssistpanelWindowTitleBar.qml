import QtQuick

// Title bar: drag to move the window, close button.
Rectangle {
    id: bar
    height: 30
    color: "#2E3135"
    signal closeClicked()
    signal dragged(real dx, real dy)
    Text { anchors.centerIn: parent; text: "AssistPanel"; color: "white"; font.pixelSize: 14 }
    MouseArea {
        anchors.fill: parent
        property point last
        onPressed: (m) => last = Qt.point(m.x, m.y)
        onPositionChanged: (m) => bar.dragged(m.x - last.x, m.y - last.y)
    }
    AssistpanelTransparentButton {
        objectName: "titleCloseButton"
        anchors { right: parent.right; verticalCenter: parent.verticalCenter; rightMargin: 6 }
        source: "qrc:/images/ic_close_cell.svg"
        tooltip: qsTr("Close")
        onClicked: bar.closeClicked()
    }
}
