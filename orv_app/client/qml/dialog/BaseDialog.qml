import QtQuick
import QtQuick.Window
import "../component"
import "../component/keyboard.js" as Keyboard

// Base of the client's dialogs: a frameless top-level window that is not modal
// for the window system. The client keeps at most one modal dialog on screen
// (globalData.modalDialog) and raises the shared background overlay behind it
// (globalData.showBgOverlay). Showing puts the dialog in front of its parent
// with a short stay-on-top pulse, so it is not lost behind a full-screen main
// window; only its own edge handles resize it, within bounds taken from its
// natural size and the screen.
Window {
    id: dlg

    property var topLevelWindow: null
    property bool isModalDialog: true
    property var modalChild: null
    property bool forceUpdate: false
    property bool resizableWidth: true
    property bool resizableHeight: true
    property bool resizableOnLocalDisplay: false
    property int titleFontSize: 18
    property color backgroundColor: "#262a2f"
    readonly property real dragStripHeight: title !== "" ? titleText.y + titleText.height + 12 : 40
    readonly property bool userResizableWidth: resizableWidth && (!globalData.isZOLTMachine || resizableOnLocalDisplay)
    readonly property bool userResizableHeight: resizableHeight && (!globalData.isZOLTMachine || resizableOnLocalDisplay)
    property alias dragEnabled: dragStrip.enabled
    // The subclass's content goes into a focus scope that receives the keys.
    default property alias content: body.data
    property alias body: body

    signal returnKeyPressed()
    signal escapeKeyPressed()
    property alias resizeHandles: handles

    // Natural size: the size while hidden. Design size: the size to go back to
    // when the screen's scale changes.
    property size naturalSize
    property size designSize
    property real lastDevicePixelRatio: Screen.devicePixelRatio
    // True between the handling of a show and of the following hide (the
    // window's visibility signals arrive after show() and hide() return).
    property bool dialogShown: false
    property bool _showingAtCenter: false
    property bool _keptOnTop: false
    property bool _inited: false

    modality: Qt.NonModal
    flags: ((globalData.isZOLTMachine || globalData.isMacOS) ? Qt.Dialog : Qt.Widget)
           | Qt.FramelessWindowHint | Qt.WindowMinimizeButtonHint
    transientParent: topLevelWindow
    color: backgroundColor

    // Subclasses re-create their size bindings here after the base had to set
    // the size directly.
    function _rebindSize() {}

    function log() {
        var parts = []
        for (var i = 0; i < arguments.length; ++i)
            parts.push(String(arguments[i]))
        console.log(parts.join(" "))
    }

    function screenRect() {
        return globalData.getPrimaryScreenGeometry(Qt.rect(dlg.x, dlg.y, Math.max(1, dlg.width), Math.max(1, dlg.height)), false)
    }

    function centrePosition() {
        var p = dlg.topLevelWindow
        if (p)
            return Qt.point(Math.round(p.x + (p.width - dlg.width) / 2), Math.round(p.y + (p.height - dlg.height) / 2))
        var s = screenRect()
        return Qt.point(Math.round(s.x + (s.width - dlg.width) / 2), Math.round(s.y + (s.height - dlg.height) / 2))
    }

    function alignDialog() {
        var c = centrePosition()
        dlg.x = c.x
        dlg.y = c.y
    }

    function parentStaysOnTop() {
        var p = dlg.topLevelWindow
        return p ? (p.flags & Qt.WindowStaysOnTopHint) !== 0 : false
    }

    function pulseOnTop() {
        dlg.flags = dlg.flags | Qt.WindowStaysOnTopHint
        dlg.requestActivate()
        dlg.raise()
        if (parentStaysOnTop())
            dlg._keptOnTop = true
        else
            dlg.flags = dlg.flags & ~Qt.WindowStaysOnTopHint
    }

    function showAtCenter() {
        if (dlg.visible && dlg.dialogShown) {
            dlg.alignDialog()
            dlg.pulseOnTop()
            return
        }
        // The show is handled when the window reports itself visible; the
        // flag tells that handling to centre instead of moving to the corner.
        dlg._showingAtCenter = true
        dlg.show()
        dlg.alignDialog()
    }

    function resyncContent() {
        globalData.setNativeWindowResizable(dlg, false)
        var c = dlg.contentItem
        if (c && (c.width !== dlg.width || c.height !== dlg.height)) {
            log("[BaseDialog] content", c.width + "x" + c.height, "out of step with window",
                dlg.width + "x" + dlg.height, "- resynced")
            c.width = dlg.width
            c.height = dlg.height
        }
    }

    function applyModalRule() {
        if (!dlg.isModalDialog)
            return
        var other = globalData.modalDialog
        if (other && other !== dlg && other.visible && other.modalChild !== dlg)
            other.close()
        globalData.showBgOverlay = true
        globalData.modalDialog = dlg
        log("[BaseDialog] bgOverlay", true, dlg)
    }

    function releaseModal() {
        if (!dlg.isModalDialog || globalData.modalDialog !== dlg)
            return
        globalData.showBgOverlay = false
        globalData.modalDialog = null
        log("[BaseDialog] bgOverlay", false, dlg)
    }

    function onShown() {
        if (dlg._showingAtCenter) {
            dlg._showingAtCenter = false
            dlg.alignDialog()
        } else {
            var p = dlg.topLevelWindow
            if (p) {
                dlg.x = p.x
                dlg.y = p.y
            } else {
                dlg.alignDialog()
            }
        }
        dlg.pulseOnTop()
        dlg.resyncContent()
        dlg.applyModalRule()
        dlg.modalChild = null
        body.forceActiveFocus()
        dlg.dialogShown = true
    }

    function onHidden() {
        if (dlg._keptOnTop) {
            dlg.flags = dlg.flags & ~Qt.WindowStaysOnTopHint
            dlg._keptOnTop = false
        }
        Keyboard.closeVirtualKeyboard(globalData.virtualKeyboard)
        dlg.releaseModal()
        dlg.modalChild = null
        dlg.dialogShown = false
    }

    onVisibleChanged: {
        if (dlg.forceUpdate)
            return
        if (dlg.visible)
            onShown()
        else
            onHidden()
    }
    onActiveChanged: if (dlg.active && !dlg.forceUpdate) dlg.resyncContent()

    onWidthChanged: if (!dlg.visible) dlg.naturalSize = Qt.size(dlg.width, dlg.height)
    onHeightChanged: if (!dlg.visible) dlg.naturalSize = Qt.size(dlg.width, dlg.height)
    Component.onCompleted: {
        dlg.naturalSize = Qt.size(dlg.width, dlg.height)
        dlg.designSize = Qt.size(dlg.width, dlg.height)
        dlg._inited = true
    }

    // Bounds of a user resize: explicit limits when set, otherwise the natural
    // size and the screen.
    readonly property real boundMinWidth: minimumWidth > 0 ? minimumWidth : naturalSize.width
    readonly property real boundMinHeight: minimumHeight > 0 ? minimumHeight : naturalSize.height
    readonly property real boundMaxWidth: Math.max(boundMinWidth, maximumWidth < 16777215 ? maximumWidth : screenRect().width)
    readonly property real boundMaxHeight: Math.max(boundMinHeight, maximumHeight < 16777215 ? maximumHeight : screenRect().height)

    // A change of the screen's scale puts the dialog back to its design size
    // (clamped to the screen) unless an edge is being dragged.
    readonly property real currentDevicePixelRatio: Screen.devicePixelRatio
    onCurrentDevicePixelRatioChanged: dlg.devicePixelRatioChanged(currentDevicePixelRatio)

    function devicePixelRatioChanged(ratio) {
        if (Math.abs(ratio - dlg.lastDevicePixelRatio) < 0.01)
            return
        dlg.lastDevicePixelRatio = ratio
        if (!dlg.visible || handles.resizing)
            return
        var s = screenRect()
        dlg.width = Math.min(dlg.designSize.width, s.width)
        dlg.height = Math.min(dlg.designSize.height, s.height)
        Qt.callLater(function () {
            dlg._rebindSize()
            var p = dlg.topLevelWindow
            if (p && globalData.getCurrentScreenIndex(Qt.rect(dlg.x, dlg.y, dlg.width, dlg.height))
                    === globalData.getCurrentScreenIndex(Qt.rect(p.x, p.y, p.width, p.height)))
                dlg.alignDialog()
        })
    }

    // On a device's own display the dialog follows its parent around.
    Connections {
        target: (globalData.isDaros || globalData.isKPD) ? dlg.topLevelWindow : null
        ignoreUnknownSignals: true
        function onXChanged() { Qt.callLater(dlg.alignDialog) }
        function onYChanged() { Qt.callLater(dlg.alignDialog) }
        function onWidthChanged() { Qt.callLater(dlg.alignDialog) }
        function onHeightChanged() { Qt.callLater(dlg.alignDialog) }
    }

    Rectangle {
        anchors.fill: parent
        color: dlg.backgroundColor
        border.color: "#4a525b"
    }

    MouseArea {
        id: dragStrip
        objectName: "dragStrip"
        width: parent.width
        height: dlg.dragStripHeight
        property point pressPoint: Qt.point(0, 0)
        onPressed: function (mouse) { pressPoint = Qt.point(mouse.x, mouse.y) }
        onPositionChanged: function (mouse) {
            if (!pressed)
                return
            dlg.x += Math.round((mouse.x - pressPoint.x) / 2)
            dlg.y += Math.round((mouse.y - pressPoint.y) / 2)
        }
    }

    Text {
        id: titleText
        objectName: "dialogTitle"
        x: 24
        y: 20
        width: parent.width - 48
        visible: dlg.title !== ""
        height: visible ? implicitHeight : 0
        text: dlg.title
        elide: Text.ElideRight
        color: "#ffffff"
        font.bold: true
        font.pixelSize: dlg.titleFontSize + setting.fontOffset
    }

    FocusScope {
        id: body
        objectName: "dialogBody"
        anchors.fill: parent
        focus: true
        Keys.onPressed: function (event) {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true
                dlg.returnKeyPressed()
            } else if (event.key === Qt.Key_Escape) {
                event.accepted = true
                dlg.escapeKeyPressed()
            }
        }
    }

    WindowResizeHandles {
        id: handles
        z: 1000
        target: dlg
        resizableWidth: dlg.userResizableWidth
        resizableHeight: dlg.userResizableHeight
        minWidth: dlg.boundMinWidth
        minHeight: dlg.boundMinHeight
        maxWidth: dlg.boundMaxWidth
        maxHeight: dlg.boundMaxHeight
        onResized: dlg.designSize = Qt.size(dlg.width, dlg.height)
    }
}
