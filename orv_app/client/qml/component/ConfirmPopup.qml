import QtQuick
import QtQuick.Window
import "keyboard.js" as Keyboard

// In-window confirmation box (not a separate window). OK (and Return or Enter
// unless disableKeyboard) hides it, emits accept() and runs acceptHandler;
// Cancel and Esc hide it and emit reject(). As a modal box it raises the shared
// background overlay while shown.
FocusScope {
    id: box
    visible: false
    z: 6000
    width: 400
    height: column.implicitHeight + 40

    property string title: ""
    property string description: ""
    property string okBtnText: qsTr("OK")
    property string cancelBtnText: qsTr("Cancel")
    property bool isModalDialog: true
    property bool disableKeyboard: false
    property var acceptHandler: null
    property var topLevelWindow: null
    property int fontSize: 14
    property color okColor: "#1c8ae7"
    readonly property bool dragEnabled: !globalData.isZOLTMachine

    signal accept()
    signal reject()

    function show() {
        box.visible = true
        centre()
        box.forceActiveFocus()
    }
    function close() { box.visible = false }

    function centre() {
        if (!box.parent)
            return
        var win = box.topLevelWindow ? box.topLevelWindow : box.Window.window
        var w = win ? win.width : box.parent.width
        var h = win ? win.height : box.parent.height
        var p = box.parent.mapFromItem(null, (w - box.width) / 2, (h - box.height) / 2)
        box.x = Math.round(p.x)
        box.y = Math.round(p.y)
    }

    // Keeps the box inside its window when the window shrinks.
    function keepInside() {
        var win = box.Window.window
        if (!win || !box.visible || !box.parent)
            return
        var tl = box.parent.mapToItem(null, box.x, box.y)
        var nx = Math.max(0, Math.min(tl.x, win.width - box.width))
        var ny = Math.max(0, Math.min(tl.y, win.height - box.height))
        if (nx !== tl.x || ny !== tl.y) {
            var local = box.parent.mapFromItem(null, nx, ny)
            box.x = local.x
            box.y = local.y
        }
    }
    Connections {
        target: box.Window.window
        ignoreUnknownSignals: true
        function onWidthChanged() { box.keepInside() }
        function onHeightChanged() { box.keepInside() }
    }

    function doAccept() {
        box.visible = false
        box.accept()
        if (typeof box.acceptHandler === "function")
            box.acceptHandler()
    }
    function doReject() {
        box.visible = false
        box.reject()
    }

    onVisibleChanged: {
        if (box.isModalDialog)
            globalData.showBgOverlay = box.visible
        if (!box.visible)
            Keyboard.closeVirtualKeyboard(globalData.virtualKeyboard)
    }

    Keys.onReturnPressed: if (!box.disableKeyboard) box.doAccept()
    Keys.onEnterPressed: if (!box.disableKeyboard) box.doAccept()
    Keys.onEscapePressed: box.doReject()

    Rectangle { anchors.fill: parent; color: "#262a2f"; border.color: "#4a525b"; radius: 4 }
    MouseArea { anchors.fill: parent }

    WindowTitleBar {
        id: titleBar
        width: parent.width
        height: 44
        title: box.title
        dragTarget: box.dragEnabled ? box : null
        onClose: box.doReject()
    }
    Column {
        id: column
        y: titleBar.height
        x: 20
        width: parent.width - 40
        spacing: 20
        Text {
            objectName: "description"
            width: parent.width
            text: box.description
            wrapMode: Text.Wrap
            color: "#e6e6e6"
            font.pixelSize: box.fontSize + setting.fontOffset
        }
        Row {
            anchors.right: parent.right
            spacing: 10
            PanelTextButton {
                objectName: "cancelButton"
                text: box.cancelBtnText
                visible: box.cancelBtnText !== ""
                onClicked: box.doReject()
            }
            PanelTextButton {
                objectName: "okButton"
                text: box.okBtnText
                primary: true
                onClicked: box.doAccept()
            }
        }
    }
}
