import QtQuick
import QtQuick.Window

// Shared behaviour of the client's in-window popups (menus, drop-down lists,
// tooltips, notices): while shown the item lives in the window's content item,
// above everything else, and goes back to its owner when closed. Callers set
// x and y in window coordinates (usually the owner's bottom-left corner)
// before popup().
Item {
    id: popupItem
    visible: false
    z: 10000

    property bool expandTowardBottom: true
    property bool expandTowardLeft: false
    // Height of the control the popup opens from; an upward popup moves up by
    // its own height plus this one.
    property real ownerHeight: ownerItem ? ownerItem.height : 0
    property bool closeOnOutsideClick: true
    // Menus flip and anchor themselves near the window edges; tooltips and
    // notices are placed by their own rules.
    property bool autoPlace: true
    property bool animateOpen: true
    property bool opened: false
    property bool everOpened: false
    property bool opensUpward: false
    property bool anchoredRight: false
    property real openScale: 1.0
    property Item ownerItem: null
    property var _catcher: null

    signal aboutToShow()
    signal aboutToHide()

    transform: Scale {
        origin.x: popupItem.anchoredRight ? popupItem.width : 0
        origin.y: popupItem.opensUpward ? popupItem.height : 0
        yScale: popupItem.openScale
    }

    NumberAnimation {
        id: openAnimation
        target: popupItem
        property: "openScale"
        from: 0
        to: 1
        duration: 100
        easing.type: Easing.OutQuad
    }

    function hostItem() {
        var p = popupItem.opened ? popupItem.ownerItem : popupItem.parent
        if (!p)
            return null
        var w = p.Window.window
        return w ? w.contentItem : null
    }

    function popup() {
        var host = hostItem()
        if (!popupItem.opened)
            popupItem.ownerItem = popupItem.parent
        popupItem.everOpened = true
        popupItem.aboutToShow()
        if (host && popupItem.parent !== host)
            popupItem.parent = host
        popupItem.anchoredRight = false
        popupItem.opensUpward = false
        if (host && popupItem.autoPlace) {
            if (popupItem.expandTowardLeft)
                popupItem.x -= popupItem.width
            else if (popupItem.x + popupItem.width > host.width - 50)
                popupItem.anchoredRight = true
            if (!popupItem.expandTowardBottom || popupItem.y + popupItem.height > host.height - 20) {
                popupItem.y -= popupItem.height + popupItem.ownerHeight
                popupItem.opensUpward = true
            }
        }
        if (host && popupItem.closeOnOutsideClick)
            makeCatcher(host)
        popupItem.opened = true
        popupItem.visible = true
        if (popupItem.animateOpen)
            openAnimation.restart()
        else
            popupItem.openScale = 1
    }

    function makeCatcher(host) {
        removeCatcher()
        var c = Qt.createComponent("PopupCatcher.qml")
        _catcher = c.createObject(host, { z: popupItem.z - 1, popup: popupItem })
        if (_catcher)
            _catcher.dismissed.connect(popupItem.close)
    }

    function removeCatcher() {
        if (_catcher) {
            _catcher.parent = null
            _catcher.destroy()
            _catcher = null
        }
    }

    function close() {
        if (!popupItem.opened && !popupItem.visible)
            return
        popupItem.aboutToHide()
        openAnimation.stop()
        popupItem.visible = false
        removeCatcher()
        if (popupItem.ownerItem && popupItem.parent !== popupItem.ownerItem)
            popupItem.parent = popupItem.ownerItem
        popupItem.opened = false
    }

    Component.onDestruction: removeCatcher()
}
