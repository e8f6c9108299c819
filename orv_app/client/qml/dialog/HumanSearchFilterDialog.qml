import QtQuick
import "../component"
import ".."
import "qrc:/humansearch.js" as HumanSearch

// The attribute conditions of the people search: one choice per group
// ("All" or one value); "Search" sets `selectedFilterValues` (the values in
// group order) and emits `apply`.
BaseDialog {
    id: dlg
    objectName: "humanSearchFilterDialog"
    title: qsTr("Filter")
    width: 520
    height: 620
    resizableWidth: false
    resizableHeight: false

    property var selectedFilterValues: []
    // Group key -> the value chosen ("" for "All").
    property var chosen: ({})
    signal apply()

    readonly property bool anyChosen: HumanSearch.attributesOf(chosen).length > 0
    function choose(group, value) {
        var c = Object.assign({}, chosen)
        c[group] = value
        chosen = c
    }
    function clear() { chosen = {} }
    function valueText(v) {
        if (HumanSearch.ageTexts[v] !== undefined)
            return HumanSearch.ageTexts[v]
        return v
    }
    function groupText(key) {
        switch (key) {
        case "gender": return qsTr("Gender")
        case "age": return qsTr("Age")
        case "upperClothing": return qsTr("Upper Clothing")
        case "sleeve": return qsTr("Sleeve")
        case "upperColor": return qsTr("Upper Color")
        case "upperPattern": return qsTr("Upper Pattern")
        case "lowerClothing": return qsTr("Lower Clothing")
        case "lowerColor": return qsTr("Lower Color")
        case "lowerPattern": return qsTr("Lower Pattern")
        case "hairStyle": return qsTr("Hair Style")
        case "hairColor": return qsTr("Hair Color")
        case "hat": return qsTr("Hat")
        case "bag": return qsTr("Bag")
        case "shoes": return qsTr("Shoes")
        }
        return key
    }
    function search() {
        if (!anyChosen)
            return
        selectedFilterValues = HumanSearch.attributesOf(chosen)
        apply()
        close()
    }
    onReturnKeyPressed: search()
    onEscapeKeyPressed: close()

    Flickable {
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: buttons.top; margins: 16 }
        contentHeight: groups.implicitHeight
        clip: true
        Column {
            id: groups
            width: parent.width
            spacing: 6
            Repeater {
                model: HumanSearch.attributeGroups
                Row {
                    required property var modelData
                    spacing: 8
                    ZoltText { text: dlg.groupText(modelData.key); width: 140; fontSize: 13; anchors.verticalCenter: parent.verticalCenter }
                    PanelComboBox {
                        objectName: "humanFilter_" + parent.modelData.key
                        width: 300
                        autoUpdate: false
                        model: [{ text: qsTr("All"), value: "" }].concat(parent.modelData.values.map(function (v) {
                            return { text: dlg.valueText(v), value: v } }))
                        currentIndex: Math.max(0, parent.modelData.values.indexOf(dlg.chosen[parent.modelData.key] || "") + 1)
                        onActivated: function (index) { dlg.choose(parent.modelData.key, index > 0 ? parent.modelData.values[index - 1] : "") }
                    }
                }
            }
        }
    }
    Row {
        id: buttons
        anchors { right: parent.right; bottom: parent.bottom; margins: 16 }
        spacing: 8
        PanelTextButton { objectName: "humanFilterClear"; text: qsTr("Clear"); onClicked: dlg.clear() }
        PanelTextButton { objectName: "humanFilterCancel"; text: qsTr("Cancel"); onClicked: dlg.close() }
        PanelTextButton {
            objectName: "humanFilterSearch"
            primary: true
            text: qsTr("Search")
            enabled: dlg.anyChosen
            onClicked: dlg.search()
        }
    }
}
