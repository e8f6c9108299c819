import QtQuick
import "modelutil.js" as ModelUtil

// Editable combo box: a text field whose list shows the entries containing
// the typed text (filterMode). When the field loses focus the text is checked:
// an entry's text selects that entry; an emptied field reverts to the previous
// value unless allowEmptyClear makes empty a valid choice.
Item {
    id: box
    implicitWidth: 200
    implicitHeight: 32

    property var model: []
    property var outsideModel: null
    property bool filterMode: true
    property bool allowEmptyClear: false
    property int currentIndex: -1
    property string currentText: ""
    property alias text: field.text
    property alias hintText: field.hintText
    property alias validator: field.validator
    property alias maximumLength: field.maximumLength
    property real dropDownMaxHeight: 200
    property int fontSize: 14
    property var filteredModel: []
    readonly property var sourceModel: outsideModel !== null && outsideModel !== undefined ? outsideModel : model
    readonly property bool popupVisible: listMenu.visible
    property bool _settingText: false

    signal activated(int index)
    signal accepted()

    function indexOfText(value) {
        var n = ModelUtil.count(box.sourceModel)
        for (var i = 0; i < n; ++i) {
            if (ModelUtil.textAt(box.sourceModel, i) === value)
                return i
        }
        return -1
    }

    function setTextAndIndex(text, index) {
        box._settingText = true
        field.text = text
        box._settingText = false
        box.currentText = text
        box.currentIndex = index
    }

    function setText(value) { setTextAndIndex(value, indexOfText(value)) }

    function resetData(showAllItem) {
        var out = []
        var n = ModelUtil.count(box.sourceModel)
        var needle = field.text.toLowerCase()
        for (var i = 0; i < n; ++i) {
            var t = ModelUtil.textAt(box.sourceModel, i)
            if (showAllItem || !box.filterMode || needle === "" || t.toLowerCase().indexOf(needle) >= 0)
                out.push({ text: t, sourceIndex: i })
        }
        box.filteredModel = out
        return out.length
    }

    function checkValue() {
        if (field.text === "") {
            if (box.allowEmptyClear) {
                box.currentIndex = -1
                box.currentText = ""
            } else {
                setTextAndIndex(box.currentText, box.currentIndex)
            }
            return
        }
        box.currentText = field.text
        box.currentIndex = indexOfText(field.text)
    }

    function openList(showAll) {
        if (resetData(showAll) === 0) {
            listMenu.close()
            return
        }
        var p = box.mapToItem(null, 0, box.height)
        listMenu.x = p.x
        listMenu.y = p.y
        listMenu.popup()
        field.forceInputFocus()
    }

    PanelTextField {
        id: field
        anchors.fill: parent
        fontSize: box.fontSize
        onTextEdited: if (!box._settingText) box.openList(false)
        onAccepted: { box.checkValue(); listMenu.close(); box.accepted() }
        onActiveFocusChanged: if (!activeFocus && !listMenu.visible) box.checkValue()
    }
    MouseArea {
        width: 24
        height: parent.height
        anchors.right: parent.right
        onClicked: listMenu.visible ? listMenu.close() : box.openList(true)
        Text {
            anchors.centerIn: parent
            text: "\u25BE"
            color: "#c0c6cc"
            font.pixelSize: 12 + setting.fontOffset
        }
    }
    ComboBoxMenu {
        id: listMenu
        model: box.filteredModel
        width: Math.max(box.width, minWidth)
        maxHeight: box.dropDownMaxHeight
        fontSize: box.fontSize
        ownerHeight: box.height
        onTriggered: function (index) {
            var e = box.filteredModel[index]
            box.setTextAndIndex(e.text, e.sourceIndex)
            box.activated(e.sourceIndex)
        }
        onVisibleChanged: if (!visible && !field.getActiveFocus()) box.checkValue()
    }
}
