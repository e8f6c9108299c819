import QtQuick
import "modelutil.js" as ModelUtil

// Multi-select list popup: an "All" row that checks or clears every entry (half
// state while some are checked) and an optional search field that filters the
// rows. Entries carry a `checked` flag that the menu updates in place.
ZoltPopupItem {
    id: menu
    property var model: []
    property bool checkable: true
    property bool checkAll: false
    property bool checkIndeterminate: false
    property string checkAllText: qsTr("All")
    property bool searchEnabled: false
    property string searchText: ""
    property real popupGap: 0
    property real itemHeight: 30
    property real maxHeight: 260
    property real minWidth: 100
    property int fontSize: 14
    property int revision: 0
    readonly property int rowCount: ModelUtil.count(model)
    readonly property var visibleRows: {
        revision
        var out = []
        var needle = searchText.toLowerCase()
        for (var i = 0; i < rowCount; ++i) {
            if (needle === "" || ModelUtil.textAt(model, i).toLowerCase().indexOf(needle) >= 0)
                out.push(i)
        }
        return out
    }

    signal triggered(int index)
    signal checkedChanged(int index, bool checked)

    width: Math.max(minWidth, 200)
    height: Math.min(maxHeight, (searchEnabled ? 36 : 0) + (visibleRows.length + 1) * itemHeight + 4)

    function isChecked(i) { return ModelUtil.field(model, i, "checked", false) === true }

    function setChecked(i, on) {
        if (Array.isArray(model))
            model[i].checked = on
        else if (model && typeof model.setProperty === "function")
            model.setProperty(i, "checked", on)
        revision++
    }

    function updateAllState() {
        var n = 0
        for (var i = 0; i < rowCount; ++i)
            if (isChecked(i)) ++n
        checkAll = rowCount > 0 && n === rowCount
        checkIndeterminate = n > 0 && n < rowCount
    }

    function toggleCheckAll() {
        var on = !checkAll
        for (var i = 0; i < rowCount; ++i) {
            if (isChecked(i) !== on) {
                setChecked(i, on)
                checkedChanged(i, on)
            }
        }
        updateAllState()
    }

    function toggleRow(i) {
        if (checkable) {
            var on = !isChecked(i)
            setChecked(i, on)
            checkedChanged(i, on)
            updateAllState()
        }
        triggered(i)
    }

    onModelChanged: { revision++; updateAllState() }
    onAboutToShow: updateAllState()

    Rectangle { anchors.fill: parent; color: "#2b3036"; border.color: "#4a525b"; radius: 2 }
    PanelTextField {
        id: search
        visible: menu.searchEnabled
        x: 4; y: 4
        width: parent.width - 8
        height: visible ? 28 : 0
        hintText: qsTr("Search")
        hasClearBtn: true
        onTextChanged: menu.searchText = text
    }
    ListView {
        id: rows
        objectName: "menuRows"
        x: 2
        y: menu.searchEnabled ? 36 : 2
        width: parent.width - 4
        height: parent.height - y - 2
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: menu.everOpened ? menu.visibleRows.length + 1 : 0
        delegate: Rectangle {
            width: rows.width
            height: menu.itemHeight
            readonly property bool allRow: index === 0
            readonly property int entry: allRow ? -1 : menu.visibleRows[index - 1]
            color: rowArea.containsMouse ? "#3a4149" : "transparent"
            PanelCheckBox {
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                visible: menu.checkable
                autoCheckUpdated: false
                enabled: false
                opacity: 1
                checked: { menu.revision; return parent.allRow ? menu.checkAll : menu.isChecked(parent.entry) }
                indeterminate: parent.allRow && menu.checkIndeterminate
            }
            Text {
                x: menu.checkable ? 32 : 10
                width: parent.width - x - 8
                anchors.verticalCenter: parent.verticalCenter
                text: parent.allRow ? menu.checkAllText : ModelUtil.textAt(menu.model, parent.entry)
                elide: Text.ElideRight
                color: "#e6e6e6"
                font.pixelSize: menu.fontSize + setting.fontOffset
            }
            MouseArea {
                id: rowArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: parent.allRow ? menu.toggleCheckAll() : menu.toggleRow(parent.entry)
            }
        }
    }
}
