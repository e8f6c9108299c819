import QtQuick
import "modelutil.js" as ModelUtil

// Context menu of rows. An entry has `text` and may have `enabled` (false
// greys it), `isSwitch` with `checked` (a switch row), and `subModel` (an
// array of entries shown as a sub-menu, either stacked in place of the list
// with a back row, or beside it).
ZoltPopupItem {
    id: menu
    property var model: []
    property bool hasTitle: false
    property string titleText: ""
    property real rowHeight: 28
    property real minWidth: 30
    property real maxWidth: 500
    property bool stackSubMenu: false
    property bool hidePopupIfTriggered: true
    property int fontSize: 14
    property int subMenuIndex: -1
    readonly property var shownModel: stackSubMenu && subMenuIndex >= 0 ? ModelUtil.field(model, subMenuIndex, "subModel", []) : model
    readonly property int shownCount: ModelUtil.count(shownModel)
    readonly property bool inStackedSubMenu: stackSubMenu && subMenuIndex >= 0

    signal triggered(int index)
    signal subMenuTriggered(int parentIndex, int index)
    signal submenuEntered()

    width: Math.min(maxWidth, Math.max(minWidth, measure.widest + 56))
    height: (hasTitle && !inStackedSubMenu ? rowHeight : 0) + (inStackedSubMenu ? rowHeight : 0) + shownCount * rowHeight + 4

    onAboutToShow: subMenuIndex = -1
    onAboutToHide: subMenuIndex = -1

    FontMetrics { id: metric; font.pixelSize: menu.fontSize + setting.fontOffset }
    QtObject {
        id: measure
        property real widest: {
            var w = metric.advanceWidth(menu.titleText)
            for (var i = 0; i < menu.shownCount; ++i)
                w = Math.max(w, metric.advanceWidth(ModelUtil.textAt(menu.shownModel, i)))
            return w
        }
    }

    function activate(i) {
        if (ModelUtil.field(menu.shownModel, i, "enabled", true) === false)
            return
        if (menu.inStackedSubMenu) {
            var parentIndex = menu.subMenuIndex
            if (menu.hidePopupIfTriggered)
                menu.close()
            menu.subMenuTriggered(parentIndex, i)
            return
        }
        if (ModelUtil.count(ModelUtil.field(menu.model, i, "subModel", [])) > 0) {
            menu.subMenuIndex = i
            menu.submenuEntered()
            return
        }
        if (ModelUtil.field(menu.model, i, "isSwitch", false)) {
            var e = ModelUtil.get(menu.model, i)
            if (Array.isArray(menu.model))
                e.checked = !e.checked
            else if (typeof menu.model.setProperty === "function")
                menu.model.setProperty(i, "checked", !e.checked)
            menu.triggered(i)
            return
        }
        if (menu.hidePopupIfTriggered)
            menu.close()
        menu.triggered(i)
    }

    Rectangle { anchors.fill: parent; color: "#2b3036"; border.color: "#4a525b"; radius: 2 }
    Column {
        id: column
        x: 2; y: 2
        width: parent.width - 4
        Text {
            visible: menu.hasTitle && !menu.inStackedSubMenu
            height: visible ? menu.rowHeight : 0
            x: 10
            verticalAlignment: Text.AlignVCenter
            text: menu.titleText
            color: "#8d969e"
            font.pixelSize: menu.fontSize - 2 + setting.fontOffset
        }
        Rectangle {
            objectName: "backRow"
            visible: menu.inStackedSubMenu
            width: column.width
            height: visible ? menu.rowHeight : 0
            color: backArea.containsMouse ? "#3a4149" : "transparent"
            Text {
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                text: "\u2039 " + ModelUtil.textAt(menu.model, menu.subMenuIndex)
                color: "#e6e6e6"
                font.pixelSize: menu.fontSize + setting.fontOffset
            }
            MouseArea { id: backArea; anchors.fill: parent; hoverEnabled: true; onClicked: menu.subMenuIndex = -1 }
        }
        Repeater {
            model: menu.everOpened ? menu.shownCount : 0
            delegate: Rectangle {
                width: column.width
                height: menu.rowHeight
                readonly property bool rowEnabled: ModelUtil.field(menu.shownModel, index, "enabled", true) !== false
                readonly property bool hasSub: !menu.inStackedSubMenu && ModelUtil.count(ModelUtil.field(menu.model, index, "subModel", [])) > 0
                color: rowArea.containsMouse && rowEnabled ? "#3a4149" : "transparent"
                Text {
                    x: 10
                    width: parent.width - 50
                    anchors.verticalCenter: parent.verticalCenter
                    text: ModelUtil.textAt(menu.shownModel, index)
                    elide: Text.ElideRight
                    color: parent.rowEnabled ? "#e6e6e6" : "#6b737b"
                    font.pixelSize: menu.fontSize + setting.fontOffset
                }
                Text {
                    visible: parent.hasSub
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\u203A"
                    color: "#c0c6cc"
                    font.pixelSize: menu.fontSize + setting.fontOffset
                }
                FigmaSwitchButton {
                    visible: ModelUtil.field(menu.shownModel, index, "isSwitch", false) === true
                    enabled: false
                    opacity: 1
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 30; height: 16
                    checked: ModelUtil.field(menu.shownModel, index, "checked", false) === true
                }
                MouseArea {
                    id: rowArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: menu.activate(index)
                    onEntered: if (!menu.stackSubMenu && parent.hasSub) { menu.subMenuIndex = index; besideMenu.openAt(parent) }
                }
            }
        }
    }
    // Sub-menu shown beside the list (when not stacked); loaded by URL since a
    // document cannot contain itself.
    Loader {
        id: besideLoader
        active: !menu.stackSubMenu && menu.everOpened
        source: "ListMenu.qml"
        onLoaded: {
            item.closeOnOutsideClick = false
            item.hidePopupIfTriggered = Qt.binding(function () { return menu.hidePopupIfTriggered })
            item.model = Qt.binding(function () {
                return menu.subMenuIndex >= 0 ? ModelUtil.field(menu.model, menu.subMenuIndex, "subModel", []) : []
            })
            item.triggered.connect(function (index) {
                var pi = menu.subMenuIndex
                menu.close()
                menu.subMenuTriggered(pi, index)
            })
        }
    }
    QtObject {
        id: besideMenu
        function openAt(row) {
            var sub = besideLoader.item
            if (!sub)
                return
            var p = row.mapToItem(null, row.width + 2, 0)
            sub.x = p.x
            sub.y = p.y
            sub.popup()
            menu.submenuEntered()
        }
        function close() { if (besideLoader.item) besideLoader.item.close() }
    }
    onVisibleChanged: if (!visible) besideMenu.close()
}
