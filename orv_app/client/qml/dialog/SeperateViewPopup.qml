import QtQuick
import QtQuick.Controls

// Creates a new view with a reference grid of the given width and height
// (at most 20 by 20). Opened from a button: it moves to the window's content
// item beside the button, a click anywhere else closes it, and closing gives
// it back to its previous parent.
Rectangle {
    id: popupRoot
    property var oldParent: null
    property var sourceButton: null
    property point startPos: Qt.point(0, 0)
    property bool expandTowardBottom: true
    property var clickGrabber: null
    readonly property int maxSize: 20
    readonly property int widthValue: parseInt(widthField.text, 10) || 0
    readonly property int heightValue: parseInt(heightField.text, 10) || 0
    readonly property bool showErrorMsg: widthValue > maxSize || heightValue > maxSize
    readonly property bool addEnabled: widthValue > 0 && heightValue > 0 && !showErrorMsg
    readonly property bool animated: typeof globalData === "undefined" || globalData.isWFJ !== true
    signal seprateViewSize(int width, int height)

    width: 300
    height: content.implicitHeight + 24
    visible: false
    color: "#2a2d31"
    border.color: "#555555"
    radius: 4
    transformOrigin: Item.Top
    transform: Scale { id: unfold; origin.y: 0; yScale: 1 }

    function windowContent() {
        let p = parent
        while (p && p.parent)
            p = p.parent
        return p
    }
    function adjustX(root, x) {
        // Towards the left when the right edge would come closer than 50 px.
        if (x + width > root.width - 50)
            return Math.max(0, x - width + (sourceButton ? sourceButton.width : 0))
        return x
    }
    function adjustY(root, y) {
        const below = sourceButton ? y + sourceButton.height : y
        if (!expandTowardBottom || below + height > root.height - 20)
            return Math.max(10, y - height)
        return below
    }
    function popup() {
        if (visible)
            return
        const root = windowContent()
        if (!root)
            return
        oldParent = parent
        const at = sourceButton ? sourceButton.mapToItem(root, 0, 0) : mapToItem(root, 0, 0)
        startPos = Qt.point(at.x, at.y)
        parent = root
        x = adjustX(root, at.x)
        y = adjustY(root, at.y)
        clickGrabber = grabberComponent.createObject(root)
        z = 10001
        widthField.text = "20"
        heightField.text = "20"
        visible = true
        if (animated) {
            unfold.yScale = 0
            openAnimation.restart()
        } else {
            unfold.yScale = 1
        }
    }
    function close() {
        if (!visible)
            return
        if (animated)
            closeAnimation.restart()
        else
            doClose()
    }
    function doClose() {
        visible = false
        if (clickGrabber) {
            clickGrabber.destroy()
            clickGrabber = null
        }
        if (oldParent)
            parent = oldParent
    }

    NumberAnimation { id: openAnimation; target: unfold; property: "yScale"; from: 0; to: 1; duration: 100; easing.type: Easing.OutQuad }
    SequentialAnimation {
        id: closeAnimation
        NumberAnimation { target: unfold; property: "yScale"; to: 0; duration: 100; easing.type: Easing.OutQuad }
        ScriptAction { script: popupRoot.doClose() }
    }
    Component {
        id: grabberComponent
        MouseArea {
            anchors.fill: parent
            z: 10000
            onPressed: popupRoot.close()
        }
    }

    Column {
        id: content
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 8
        Row {
            spacing: 6
            Text { color: "white"; text: qsTr("Width"); width: 60 }
            TextField {
                id: widthField
                objectName: "separateWidth"
                width: 60
                maximumLength: 2
                validator: IntValidator { bottom: 1; top: 99 }
                text: "20"
            }
            Text { color: "white"; text: qsTr("Height") }
            TextField {
                id: heightField
                objectName: "separateHeight"
                width: 60
                maximumLength: 2
                validator: IntValidator { bottom: 1; top: 99 }
                text: "20"
            }
            Text {
                color: "#a0a6ac"
                text: "\u24d8"
                ToolTip.visible: infoArea.containsMouse
                ToolTip.text: qsTr("The system generates a reference grid based on your specified width and height. The grid automatically adjusts when camera units are added or removed to maintain an optimal editing interface.")
                MouseArea { id: infoArea; anchors.fill: parent; hoverEnabled: true }
            }
        }
        Text {
            objectName: "separateMaxMessage"
            visible: popupRoot.showErrorMsg
            width: parent.width
            wrapMode: Text.Wrap
            color: "#ff5a5a"
            text: qsTr("The number has reached the maximum amount allowed.") + " " + popupRoot.maxSize
        }
        Button {
            objectName: "separateAdd"
            text: qsTr("Add new view")
            enabled: popupRoot.addEnabled
            onClicked: {
                popupRoot.seprateViewSize(popupRoot.widthValue, popupRoot.heightValue)
                popupRoot.close()
            }
        }
    }
}
