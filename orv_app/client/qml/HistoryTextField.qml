import QtQuick
import "component"

// Text field that offers what was typed before (kept per recordID in the user
// settings), followed by fixed bottom entries. While a bottom entry is chosen
// the field is read-only: it is a choice, not typed text.
PanelTextField {
    id: field
    width: 410
    height: 40

    property string recordID: ""
    property bool showDropdownMenu: false
    property real dropDownMaxHeight: 100
    property bool expandTowardBottom: true
    property var bottomTextList: []
    property var model: []
    property bool bottomSelected: false
    property alias historyMenu: historyMenu

    readOnly: bottomSelected

    function resetData() {
        var list = []
        if (field.recordID !== "") {
            var history = setting.getHistoryTextRecord(field.recordID)
            for (var i = 0; i < history.length; ++i)
                list.push({ text: String(history[i]), isBottomText: false })
        }
        for (var j = 0; j < field.bottomTextList.length; ++j)
            list.push({ text: String(field.bottomTextList[j]), isBottomText: true })
        field.model = list
    }

    function saveData() {
        if (field.recordID === "" || field.bottomSelected)
            return
        setting.appendHistoryTextRecord(field.recordID, field.text)
    }

    function closeMenu() { historyMenu.close() }

    function openMenu() {
        if (!field.showDropdownMenu || field.model.length === 0) {
            historyMenu.close()
            return
        }
        var p = field.mapToItem(null, 0, field.height)
        historyMenu.x = p.x
        historyMenu.y = p.y
        historyMenu.popup()
    }

    onTextChanged: {
        if (text === "") {
            field.bottomSelected = false
            historyMenu.close()
        }
    }
    onBottomTextListChanged: resetData()
    onRecordIDChanged: resetData()
    Component.onCompleted: resetData()

    Connections {
        target: setting
        ignoreUnknownSignals: true
        function onHistoryTextRecordChanged(id) { if (id === field.recordID) field.resetData() }
    }

    // Sees the press first and passes it on to the text input.
    MouseArea {
        anchors.fill: parent
        onPressed: function (mouse) {
            field.forceInputFocus()
            field.openMenu()
            mouse.accepted = false
        }
    }

    ComboBoxMenu {
        id: historyMenu
        model: field.model
        width: field.width
        maxHeight: field.dropDownMaxHeight
        expandTowardBottom: field.expandTowardBottom
        ownerHeight: field.height
        onTriggered: function (index) {
            var e = field.model[index]
            field.bottomSelected = e.isBottomText
            field.text = e.text
        }
    }
}
