import QtQuick
import QtQuick.Window
import QtQuick.VirtualKeyboard

// The on-screen keyboard of a client running on the storage server's own
// display: a frameless tool window that never takes the focus, stays on top
// and sits centred on the bottom edge of its parent window. Only popup()
// opens it; a keyboard the input method opens by itself is hidden again.
Window {
    id: tool
    objectName: "inputTool"
    width: 800
    height: 307
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus | Qt.WindowStaysOnTopHint
    modality: Qt.NonModal
    color: "#1e2227"
    title: qsTr("Keyboard")

    property var parentWindow: null
    // True while popup() opens the window, then the window's visibility
    // (whose change reaches QML after the window itself changed).
    readonly property bool aboutToShow: opening || shown
    property bool opening: false
    property bool shown: false
    onVisibleChanged: (arg) => {
        shown = arg
        // The panel lives in this window: closed, the keyboard is gone too.
        if (!arg && Qt.inputMethod.visible)
            Qt.inputMethod.hide()
    }
    readonly property alias inputPanel: panel

    function popup() {
        opening = true
        Qt.inputMethod.show()
        panel.parent = tool.contentItem
        panel.width = tool.width
        if (parentWindow) {
            tool.x = parentWindow.x + Math.round((parentWindow.width - tool.width) / 2)
            tool.y = parentWindow.y + parentWindow.height - tool.height
        }
        tool.show()
        opening = false
    }

    InputPanel {
        id: panel
        width: tool.width
        anchors.bottom: parent ? parent.bottom : undefined
    }

    // A new focus item in the parent window: the keyboard comes back for it.
    Connections {
        target: tool.parentWindow
        ignoreUnknownSignals: true
        enabled: tool.visible
        function onActiveFocusItemChanged() {
            tool.close()
            reopen.restart()
        }
    }
    Timer {
        id: reopen
        interval: 10
        onTriggered: tool.popup()
    }

    Connections {
        target: Qt.inputMethod
        function onVisibleChanged() {
            if (Qt.inputMethod.visible && !tool.aboutToShow)
                Qt.inputMethod.hide()
            else if (!Qt.inputMethod.visible)
                tool.close()
        }
    }
}
