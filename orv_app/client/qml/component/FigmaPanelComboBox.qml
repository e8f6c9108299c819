import QtQuick
import "modelutil.js" as ModelUtil

// Drop-down list of the flat control family; its list may end in a footer row.
Item {
    id: box
    implicitWidth: 200
    implicitHeight: 34

    property var model: []
    property int currentIndex: 0
    readonly property string currentText: ModelUtil.textAt(model, currentIndex)
    property bool autoUpdate: true
    property var clickHandler: null
    property real dropDownMaxHeight: 200
    property real popupTopGap: 0
    property int fontSize: 14
    property bool hasError: false
    property string footerText: ""
    property alias menu: listMenu
    readonly property bool popupVisible: listMenu.visible

    signal activated(int index)
    signal currentIndexChangeing(int newIndex, int oldIndex)
    signal footerActivated()

    Accessible.role: Accessible.ComboBox
    Accessible.name: currentText

    function openMenu() {
        if (!box.enabled)
            return
        var p = box.mapToItem(null, 0, box.height)
        listMenu.x = p.x
        listMenu.y = p.y + box.popupTopGap
        listMenu.currentIndex = box.currentIndex
        listMenu.popup()
    }

    function choose(index) {
        box.currentIndexChangeing(index, box.currentIndex)
        if (typeof box.clickHandler === "function")
            box.clickHandler(index)
        if (box.autoUpdate)
            box.currentIndex = index
        box.activated(index)
    }

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: "transparent"
        border.color: box.hasError ? "#e5484d" : (listMenu.visible ? "#1c8ae7" : (boxArea.containsMouse ? "#bdbdbd" : "#908F8F"))
        opacity: box.enabled ? 1 : 0.5
    }
    Text {
        x: 12
        width: parent.width - 40
        anchors.verticalCenter: parent.verticalCenter
        text: box.currentText
        color: "#f2f2f2"
        elide: Text.ElideRight
        font.pixelSize: box.fontSize + setting.fontOffset
    }
    Text {
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: listMenu.visible ? "\u25B4" : "\u25BE"
        color: "#c0c6cc"
        font.pixelSize: 12 + setting.fontOffset
    }
    MouseArea {
        id: boxArea
        anchors.fill: parent
        hoverEnabled: true
        onClicked: listMenu.visible ? listMenu.close() : box.openMenu()
    }

    FigmaComboBoxMenu {
        id: listMenu
        model: box.model
        width: Math.max(box.width, minWidth)
        maxHeight: box.dropDownMaxHeight
        fontSize: box.fontSize
        ownerHeight: box.height
        hasDropmenuCheck: true
        bottomItem: box.footerText !== ""
        footerText: box.footerText
        onTriggered: function (index) { box.choose(index) }
        onFooterActivated: box.footerActivated()
    }
}
