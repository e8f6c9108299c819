import QtQuick
import "../../component"

// Title strip of the rule editor's windows: an optional back arrow, the
// title, and a close button. Dragging the strip moves `dragTarget` (the
// frameless window it heads) by the mouse movement.
Rectangle {
    id: bar
    objectName: "eventRuleHeaderBar"
    property string title: ""
    property bool showBack: false
    property var dragTarget: null
    signal backClicked()
    signal closeClicked()

    implicitHeight: 48
    color: "#1f2327"

    MouseArea {
        id: dragArea
        objectName: "headerDragArea"
        anchors.fill: parent
        property point pressPoint: Qt.point(0, 0)
        onPressed: function (mouse) { pressPoint = mapToGlobal(mouse.x, mouse.y) }
        onPositionChanged: function (mouse) {
            if (!pressed || !bar.dragTarget)
                return
            var now = mapToGlobal(mouse.x, mouse.y)
            bar.dragTarget.x += now.x - pressPoint.x
            bar.dragTarget.y += now.y - pressPoint.y
            pressPoint = now
        }
    }
    GlyphButton {
        id: backButton
        objectName: "headerBackButton"
        visible: bar.showBack
        anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
        glyph: "\u2190"
        tooltip: qsTr("Back")
        onClicked: bar.backClicked()
    }
    ZoltText {
        objectName: "headerTitle"
        anchors {
            left: bar.showBack ? backButton.right : parent.left
            leftMargin: bar.showBack ? 8 : 20
            right: closeButton.left; rightMargin: 8
            verticalCenter: parent.verticalCenter
        }
        text: bar.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        fontSize: 16
        font.bold: true
        color: "#ffffff"
    }
    GlyphButton {
        id: closeButton
        objectName: "headerCloseButton"
        anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
        glyph: "\u00d7"
        tooltip: qsTr("Close")
        onClicked: bar.closeClicked()
    }
}
