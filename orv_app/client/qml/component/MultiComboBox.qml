import QtQuick
import "modelutil.js" as ModelUtil

// Multi-select drop-down; the box shows how many entries are checked.
Item {
    id: box
    implicitWidth: 200
    implicitHeight: 32
    property var model: []
    property real dropDownMaxHeight: 200
    property int fontSize: 14
    property bool searchEnabled: false
    property string checkAllText: qsTr("All")
    property int revision: 0
    readonly property int checkNum: {
        revision
        var n = 0
        var c = ModelUtil.count(model)
        for (var i = 0; i < c; ++i)
            if (ModelUtil.field(model, i, "checked", false) === true) ++n
        return n
    }
    readonly property string currentText: {
        revision
        var names = []
        var c = ModelUtil.count(model)
        for (var i = 0; i < c; ++i)
            if (ModelUtil.field(model, i, "checked", false) === true) names.push(ModelUtil.textAt(model, i))
        return names.join(", ")
    }
    readonly property bool popupVisible: listMenu.visible
    property alias menu: listMenu

    signal checkedChanged(int index, bool checked)

    onModelChanged: revision++

    function openMenu() {
        var p = box.mapToItem(null, 0, box.height)
        listMenu.x = p.x
        listMenu.y = p.y + listMenu.popupGap
        listMenu.popup()
    }

    Rectangle {
        anchors.fill: parent
        radius: 2
        color: "#1f2327"
        border.color: listMenu.visible ? "#1c8ae7" : "#4a525b"
    }
    Text {
        x: 8
        width: parent.width - 60
        anchors.verticalCenter: parent.verticalCenter
        text: box.currentText
        elide: Text.ElideRight
        color: "#e6e6e6"
        font.pixelSize: box.fontSize + setting.fontOffset
    }
    Rectangle {
        objectName: "countBadge"
        anchors.right: arrow.left
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(20, count.implicitWidth + 8)
        height: 18
        radius: 9
        color: "#1c8ae7"
        visible: box.checkNum > 0
        Text {
            id: count
            anchors.centerIn: parent
            text: box.checkNum
            color: "#ffffff"
            font.pixelSize: 11 + setting.fontOffset
        }
    }
    Text {
        id: arrow
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: "\u25BE"
        color: "#c0c6cc"
        font.pixelSize: 12 + setting.fontOffset
    }
    MouseArea {
        anchors.fill: parent
        onClicked: listMenu.visible ? listMenu.close() : box.openMenu()
    }
    MultiComboBoxMenu {
        id: listMenu
        model: box.model
        width: Math.max(box.width, minWidth)
        maxHeight: box.dropDownMaxHeight
        ownerHeight: box.height
        searchEnabled: box.searchEnabled
        checkAllText: box.checkAllText
        onCheckedChanged: function (index, checked) { box.revision++; box.checkedChanged(index, checked) }
    }
}
