import QtQuick
import "modelutil.js" as ModelUtil

// Drop-down list of the older control family. The box shows the current entry;
// a click opens its list under it. With autoUpdate the box changes its own
// index on a choice, otherwise the owner decides (clickHandler or activated).
Item {
    id: box
    implicitWidth: 200
    implicitHeight: 32

    property var model: []
    property int currentIndex: 0
    readonly property string currentText: ModelUtil.textAt(model, currentIndex)
    property bool autoUpdate: true
    property var clickHandler: null
    property real dropDownMaxHeight: 200
    property real popupTopGap: 0
    property int fontSize: 14
    property string hintText: ""
    property alias menu: listMenu
    property alias hovered: boxArea.containsMouse
    readonly property bool popupVisible: listMenu.visible
    property color borderColor: "#4a525b"
    property color fillColor: "#1f2327"
    property Component menuComponent: null

    signal activated(int index)
    signal currentIndexChangeing(int newIndex, int oldIndex)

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
        var old = box.currentIndex
        box.currentIndexChangeing(index, old)
        if (typeof box.clickHandler === "function")
            box.clickHandler(index)
        if (box.autoUpdate)
            box.currentIndex = index
        box.activated(index)
    }

    Rectangle {
        anchors.fill: parent
        radius: 2
        color: box.fillColor
        border.color: listMenu.visible || boxArea.containsMouse ? "#1c8ae7" : box.borderColor
        opacity: box.enabled ? 1 : 0.5
    }
    Image {
        id: currentIcon
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        source: ModelUtil.field(box.model, box.currentIndex, "iconSource", "")
        visible: source != ""
        width: visible ? 16 : 0
        height: 16
    }
    Text {
        x: currentIcon.x + currentIcon.width + (currentIcon.visible ? 6 : 2)
        width: parent.width - x - 24
        anchors.verticalCenter: parent.verticalCenter
        text: box.currentText !== "" ? box.currentText : box.hintText
        color: box.currentText !== "" ? "#e6e6e6" : "#6b737b"
        elide: Text.ElideRight
        font.pixelSize: box.fontSize + setting.fontOffset
    }
    Text {
        anchors.right: parent.right
        anchors.rightMargin: 8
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

    ComboBoxMenu {
        id: listMenu
        model: box.model
        width: Math.max(box.width, minWidth)
        maxHeight: box.dropDownMaxHeight
        fontSize: box.fontSize
        ownerHeight: box.height
        onTriggered: function (index) { box.choose(index) }
    }
}
