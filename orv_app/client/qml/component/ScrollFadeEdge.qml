import QtQuick

// Overlay for a scroll view: the top and bottom fades grow with the distance
// to that edge, and a bouncing chevron points where more content lies. It
// takes no input.
Item {
    id: fade
    property Flickable flickable: null
    property color fadeColor: "#262a2f"
    property real fadeHeight: 32
    property real rightInset: 0
    readonly property real distanceTop: flickable ? Math.max(0, flickable.contentY - flickable.originY) : 0
    readonly property real distanceBottom: flickable ? Math.max(0, flickable.contentHeight - flickable.height - (flickable.contentY - flickable.originY)) : 0
    readonly property real topOpacity: Math.min(1, distanceTop / fadeHeight)
    readonly property real bottomOpacity: Math.min(1, distanceBottom / fadeHeight)
    property real bounce: 0
    enabled: false
    anchors.fill: flickable
    anchors.rightMargin: rightInset

    Rectangle {
        objectName: "topFade"
        width: parent.width
        height: fade.fadeHeight
        opacity: fade.topOpacity
        visible: opacity > 0
        gradient: Gradient {
            GradientStop { position: 0; color: fade.fadeColor }
            GradientStop { position: 1; color: "transparent" }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 2 - fade.bounce
            text: "\u2303"
            color: "#c0c6cc"
            font.pixelSize: 14
        }
    }
    Rectangle {
        objectName: "bottomFade"
        width: parent.width
        y: parent.height - height
        height: fade.fadeHeight
        opacity: fade.bottomOpacity
        visible: opacity > 0
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: fade.fadeColor }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            y: parent.height - height - 2 + fade.bounce
            text: "\u2304"
            color: "#c0c6cc"
            font.pixelSize: 14
        }
    }
    SequentialAnimation on bounce {
        running: fade.visible && (fade.topOpacity > 0 || fade.bottomOpacity > 0)
        loops: Animation.Infinite
        NumberAnimation { from: 0; to: 3; duration: 700; easing.type: Easing.InOutQuad }
        NumberAnimation { from: 3; to: 0; duration: 700; easing.type: Easing.InOutQuad }
        PauseAnimation { duration: 400 }
    }
}
