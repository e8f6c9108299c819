import QtQuick
import QtQuick.Window

// Shell of the in-window modal popups: a title strip that drags it, close and
// back buttons, edge resizing, and a loading overlay. It is centred on its host
// window each time it becomes visible. Its size stays within
// [design size, host window - 40]; a size the user dragged is remembered per
// axis and re-applied within the bounds when the host window changes.
Item {
    id: popup
    visible: false
    z: 5000

    property real popupWidth: 550
    property real popupHeight: 400
    property string popupTitle: ""
    property bool hasBackButton: false
    property bool hasOverlay: false
    property bool overlayVisible: false
    property string loadingText: qsTr("Checking")
    property bool resizableWidth: !globalData.isZOLTMachine
    property bool resizableHeight: !globalData.isZOLTMachine
    property real userWidth: -1
    property real userHeight: -1
    property int spinnerFrame: 0
    readonly property real extraWidth: width - popupWidth
    readonly property real extraHeight: height - popupHeight
    readonly property real titleHeight: 60
    default property alias content: contentArea.data
    property alias contentItem: contentArea

    readonly property var hostWindow: popup.Window.window
    readonly property real hostWidth: hostWindow ? hostWindow.width : (parent && parent.parent ? parent.parent.width : 0)
    readonly property real hostHeight: hostWindow ? hostWindow.height : (parent && parent.parent ? parent.parent.height : 0)
    readonly property real maxW: Math.max(1, hostWidth - 40)
    readonly property real maxH: Math.max(1, hostHeight - 40)
    readonly property real minW: Math.min(popupWidth, maxW)
    readonly property real minH: Math.min(popupHeight, maxH)

    signal closeRequested()
    signal backRequested()

    function boundedWidth() {
        var w = popup.resizableWidth && popup.userWidth > 0 ? popup.userWidth : popup.popupWidth
        return Math.max(popup.minW, Math.min(popup.maxW, w))
    }
    function boundedHeight() {
        var h = popup.resizableHeight && popup.userHeight > 0 ? popup.userHeight : popup.popupHeight
        return Math.max(popup.minH, Math.min(popup.maxH, h))
    }
    function bindSize() {
        popup.width = Qt.binding(boundedWidth)
        popup.height = Qt.binding(boundedHeight)
    }

    function centerPopup() {
        if (!popup.parent)
            return
        if (popup.hostWindow) {
            var p = popup.parent.mapFromItem(null, (popup.hostWidth - popup.width) / 2, (popup.hostHeight - popup.height) / 2)
            popup.x = Math.round(p.x)
            popup.y = Math.round(p.y)
        } else if (popup.parent.parent) {
            var gp = popup.parent.parent
            var q = popup.parent.mapFromItem(gp, (gp.width - popup.width) / 2, (gp.height - popup.height) / 2)
            popup.x = Math.round(q.x)
            popup.y = Math.round(q.y)
        }
    }

    function startLoading() { popup.overlayVisible = popup.hasOverlay }
    function finishLoading() { popup.overlayVisible = false }

    Component.onCompleted: bindSize()
    onVisibleChanged: if (visible) centerPopup()

    Rectangle {
        anchors.fill: parent
        color: "#262a2f"
        border.color: "#4a525b"
        radius: 4
    }

    WindowTitleBar {
        id: titleBar
        objectName: "titleBar"
        width: parent.width
        height: popup.titleHeight
        title: popup.popupTitle
        dragTarget: popup
        onClose: popup.closeRequested()
    }
    TransparentTextButton {
        objectName: "backButton"
        visible: popup.hasBackButton
        x: 8
        anchors.verticalCenter: titleBar.verticalCenter
        width: 28; height: 28
        text: "\u2039"
        tooltip: qsTr("Back")
        onClicked: popup.backRequested()
    }

    Item {
        id: contentArea
        y: popup.titleHeight
        width: parent.width
        height: parent.height - popup.titleHeight
    }

    ResizeArea {
        id: resizer
        resizeTarget: popup
        resizeMargins: 4
        resizableWidth: popup.resizableWidth
        resizableHeight: popup.resizableHeight
        minWidth: popup.minW
        maxWidth: popup.maxW
        minHeight: popup.minH
        maxHeight: popup.maxH
        onResized: {
            if (popup.resizableWidth)
                popup.userWidth = popup.width
            if (popup.resizableHeight)
                popup.userHeight = popup.height
            popup.bindSize()
        }
    }

    Rectangle {
        objectName: "loadingOverlay"
        anchors.fill: parent
        visible: popup.overlayVisible
        color: "#b3000000"
        radius: 4
        MouseArea { anchors.fill: parent; hoverEnabled: true; preventStealing: true }
        Column {
            anchors.centerIn: parent
            spacing: 10
            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 40; height: 40
                source: popup.overlayVisible ? "../images/loading_" + (popup.spinnerFrame + 1) + ".svg" : ""
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: popup.loadingText
                color: "#ffffff"
                font.pixelSize: 14 + setting.fontOffset
            }
        }
        Timer {
            interval: 100
            repeat: true
            running: parent.visible
            onTriggered: popup.spinnerFrame = (popup.spinnerFrame + 1) % 7
        }
    }
}
