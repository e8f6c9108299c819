import QtQuick

// Menu built from ZoltMenuItem and ZoltMenuSeparator objects. Triggering an
// item emits the item's own triggered() and the menu's triggered(item); a
// checkable item toggles first.
ZoltPopupItem {
    id: menu
    property list<QtObject> items
    property real minWidth: 100
    property real maxWidth: 500
    property bool isSubMenu: false
    property int currentIndex: -1
    property real rowHeight: 30
    property int fontSize: 14
    property var openSubMenu: null

    signal triggered(var item)

    width: Math.min(maxWidth, Math.max(minWidth, measure.widest + 64))
    height: column.implicitHeight + 4

    FontMetrics { id: metric; font.pixelSize: menu.fontSize + setting.fontOffset }
    QtObject {
        id: measure
        property real widest: {
            var w = 0
            for (var i = 0; i < menu.items.length; ++i)
                if (menu.items[i].text !== undefined)
                    w = Math.max(w, metric.advanceWidth(menu.items[i].text))
            return w
        }
    }

    function activate(i) {
        var it = menu.items[i]
        if (!it || it.type === 2 || !it.enabled || !it.visible)
            return
        menu.currentIndex = i
        if (it.type === 1) {
            showSub(i)
            return
        }
        if (it.checkable)
            it.checked = !it.checked
        menu.closeAll()
        it.triggered()
        menu.triggered(it)
    }

    function showSub(i) {
        var it = menu.items[i]
        if (!it.subMenuComponent)
            return
        if (typeof it.showCallback === "function")
            it.showCallback()
        if (menu.openSubMenu)
            menu.openSubMenu.close()
        var row = rows.itemAt(i)
        var sub = it.subMenuComponent.createObject(menu, { isSubMenu: true, closeOnOutsideClick: false })
        if (!sub)
            return
        var p = row.mapToItem(null, row.width + 2, 0)
        sub.x = p.x
        sub.y = p.y
        sub.triggered.connect(function (item) { menu.closeAll(); menu.triggered(item) })
        menu.openSubMenu = sub
        sub.popup()
    }

    function closeAll() {
        if (menu.openSubMenu) {
            menu.openSubMenu.close()
            menu.openSubMenu.destroy()
            menu.openSubMenu = null
        }
        menu.close()
    }

    onVisibleChanged: if (!visible && openSubMenu) { openSubMenu.close(); openSubMenu.destroy(); openSubMenu = null }

    Rectangle { anchors.fill: parent; color: "#2b3036"; border.color: "#4a525b"; radius: 2 }
    Column {
        id: column
        x: 2; y: 2
        width: parent.width - 4
        Repeater {
            id: rows
            model: menu.everOpened ? menu.items.length : 0
            delegate: Item {
                id: row
                readonly property var it: menu.items[index]
                width: column.width
                visible: it.visible
                height: !it.visible ? 0 : (it.type === 2 ? 9 : menu.rowHeight)
                Rectangle {
                    visible: row.it.type === 2
                    anchors.centerIn: parent
                    width: parent.width - 12
                    height: 1
                    color: "#4a525b"
                }
                Rectangle {
                    visible: row.it.type !== 2
                    anchors.fill: parent
                    color: rowArea.containsMouse && row.it.enabled ? "#3a4149" : "transparent"
                    PanelCheckBox {
                        id: check
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        visible: row.it.hasCheckbox === true
                        autoCheckUpdated: false
                        enabled: false
                        opacity: 1
                        checked: row.it.checked === true
                    }
                    Text {
                        x: check.visible ? 32 : 12
                        width: parent.width - x - 36
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.it.text !== undefined ? row.it.text : ""
                        elide: Text.ElideRight
                        color: row.it.enabled ? "#e6e6e6" : "#6b737b"
                        font.pixelSize: menu.fontSize + setting.fontOffset
                    }
                    Text {
                        visible: row.it.type === 1
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: "\u203A"
                        color: "#c0c6cc"
                        font.pixelSize: menu.fontSize + setting.fontOffset
                    }
                    Text {
                        visible: row.it.checkable === true && row.it.checked === true && row.it.hasCheckbox !== true
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: "\u2713"
                        color: "#1c8ae7"
                        font.pixelSize: menu.fontSize + setting.fontOffset
                    }
                    TooltipArea {
                        id: rowArea
                        anchors.fill: parent
                        tooltip: row.it.tooltipText !== undefined ? row.it.tooltipText : ""
                        acceptedButtons: Qt.LeftButton
                        onClicked: menu.activate(index)
                        onEntered: if (row.it.type === 1 && row.it.enabled) menu.showSub(index)
                    }
                    TransparentButton {
                        visible: row.it.hasButton === true
                        anchors.right: parent.right
                        anchors.rightMargin: 4
                        anchors.verticalCenter: parent.verticalCenter
                        width: 22; height: 22
                        iconSource: row.it.buttonIconSrc !== undefined ? row.it.buttonIconSrc : ""
                        onClicked: row.it.buttonClicked()
                    }
                }
            }
        }
    }
}
