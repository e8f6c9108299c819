import QtQuick
import QtQuick.Controls
import "modelutil.js" as ModelUtil

// The list popup of the combo boxes: rows of text (optionally with an icon and
// a sub-text), an optional title and footer row, in one or more columns.
// Rows are made on the first popup() only.
ZoltPopupItem {
    id: menu

    property var model: []
    property int currentIndex: -1
    property real minWidth: 100
    property real maxWidth: 600
    property real maxHeight: 200
    property real itemHeight: 30
    property int columns: 1
    property bool hasDropmenuCheck: false
    property bool hasTitle: false
    property string titleString: ""
    property bool hasSubText: false
    property bool bottomItem: false
    property string footerText: ""
    property int fontSize: 14
    property color backgroundColor: "#2b3036"
    property color hoverColor: "#3a4149"
    property color textColor: "#e6e6e6"
    property color selectedColor: "#1c8ae7"
    property int highlightedIndex: -1
    readonly property int rowCount: ModelUtil.count(model)
    readonly property real titleHeight: hasTitle ? itemHeight : 0
    readonly property real footerHeight: bottomItem ? itemHeight : 0
    readonly property int rowsPerColumn: Math.ceil(rowCount / Math.max(1, columns))

    signal triggered(int index)
    signal footerActivated()

    width: Math.max(minWidth, Math.min(maxWidth, (measure.widest + 40 + (hasDropmenuCheck ? 20 : 0)) * Math.max(1, columns)))
    height: Math.min(maxHeight, titleHeight + footerHeight + rowsPerColumn * itemHeight) + 2

    function refreshItemAt(index) {
        if (everOpened && index >= 0 && index < rowCount)
            grid.model = Qt.binding(function () { return menu.everOpened ? menu.model : null })
    }

    function refreshModel(index) {
        grid.model = null
        grid.model = Qt.binding(function () { return menu.everOpened ? menu.model : null })
        if (index !== undefined)
            menu.currentIndex = index
    }

    function trigger(index) {
        if (index < 0 || index >= rowCount)
            return
        if (ModelUtil.field(menu.model, index, "enabled", true) === false)
            return
        menu.close()
        menu.triggered(index)
    }

    onAboutToShow: highlightedIndex = currentIndex
    onOpenedChanged: if (opened) keyScope.forceActiveFocus()

    // Widest entry text, so that the list is wide enough without eliding.
    FontMetrics { id: metric; font.pixelSize: menu.fontSize + setting.fontOffset }
    QtObject {
        id: measure
        property real widest: {
            var w = 0
            var n = menu.rowCount
            for (var i = 0; i < n && i < 500; ++i)
                w = Math.max(w, metric.advanceWidth(ModelUtil.textAt(menu.model, i)))
            return w
        }
    }

    FocusScope {
        id: keyScope
        anchors.fill: parent
        Keys.onUpPressed: menu.highlightedIndex = Math.max(0, menu.highlightedIndex - 1)
        Keys.onDownPressed: menu.highlightedIndex = Math.min(menu.rowCount - 1, menu.highlightedIndex + 1)
        Keys.onReturnPressed: menu.trigger(menu.highlightedIndex)
        Keys.onEnterPressed: menu.trigger(menu.highlightedIndex)
        Keys.onEscapePressed: menu.close()

        Rectangle {
            anchors.fill: parent
            color: menu.backgroundColor
            border.color: "#4a525b"
            radius: 2
        }

        Text {
            id: title
            visible: menu.hasTitle
            x: 10
            height: menu.titleHeight
            verticalAlignment: Text.AlignVCenter
            text: menu.titleString
            color: "#8d969e"
            font.pixelSize: menu.fontSize - 2 + setting.fontOffset
        }

        GridView {
            id: grid
            objectName: "menuRows"
            x: 1
            y: 1 + menu.titleHeight
            width: parent.width - 2
            height: parent.height - 2 - menu.titleHeight - menu.footerHeight
            clip: true
            cellWidth: width / Math.max(1, menu.columns)
            cellHeight: menu.itemHeight
            flow: GridView.FlowTopToBottom
            boundsBehavior: Flickable.StopAtBounds
            model: menu.everOpened ? menu.model : null
            ScrollBar.vertical: ScrollBar { policy: grid.contentHeight > grid.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
            delegate: Rectangle {
                id: row
                width: grid.cellWidth
                height: menu.itemHeight
                readonly property bool rowEnabled: ModelUtil.field(menu.model, index, "enabled", true) !== false
                color: rowArea.containsMouse || index === menu.highlightedIndex ? menu.hoverColor : "transparent"
                Image {
                    id: rowIcon
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    source: ModelUtil.field(menu.model, index, "iconSource", "")
                    visible: source != ""
                    width: visible ? 16 : 0
                    height: 16
                    fillMode: Image.PreserveAspectFit
                }
                Text {
                    x: rowIcon.x + rowIcon.width + (rowIcon.visible ? 6 : 2)
                    width: parent.width - x - (menu.hasDropmenuCheck ? 26 : 8)
                    anchors.verticalCenter: parent.verticalCenter
                    text: ModelUtil.textAt(menu.model, index)
                    elide: Text.ElideRight
                    color: !row.rowEnabled ? "#6b737b"
                           : (index === menu.currentIndex && !menu.hasDropmenuCheck ? menu.selectedColor : menu.textColor)
                    font.pixelSize: menu.fontSize + setting.fontOffset
                }
                Text {
                    visible: menu.hasSubText
                    anchors.right: parent.right
                    anchors.rightMargin: menu.hasDropmenuCheck ? 26 : 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: ModelUtil.field(menu.model, index, "subText", "")
                    color: "#8d969e"
                    font.pixelSize: menu.fontSize - 2 + setting.fontOffset
                }
                Text {
                    visible: menu.hasDropmenuCheck && index === menu.currentIndex
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\u2713"
                    color: menu.selectedColor
                    font.pixelSize: menu.fontSize + setting.fontOffset
                }
                MouseArea {
                    id: rowArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: menu.trigger(index)
                }
            }
        }

        Rectangle {
            visible: menu.bottomItem
            y: parent.height - menu.footerHeight - 1
            x: 1
            width: parent.width - 2
            height: menu.footerHeight
            color: footerArea.containsMouse ? menu.hoverColor : "transparent"
            Text {
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                text: menu.footerText
                color: menu.selectedColor
                font.pixelSize: menu.fontSize + setting.fontOffset
            }
            MouseArea {
                id: footerArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: { menu.close(); menu.footerActivated() }
            }
        }
    }
}
