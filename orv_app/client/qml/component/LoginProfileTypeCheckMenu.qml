import QtQuick

// The server-type filter of the login-profile list: six types, each checked
// unless the setting loginProfileHiddenServerTypes names it. "Apply" stores
// the unchecked keys (joined by commas) and emits apply(); "Reset" checks
// every type again; "All" checks all when some are unchecked, else clears all.
// Keys in the setting that name no type match nothing and are dropped at the
// next Apply.
ZoltPopupItem {
    id: menu
    objectName: "loginProfileTypeCheckMenu"
    width: 220
    height: column.implicitHeight + 16

    readonly property var typeKeys: ["orvSurveillance", "orvPro", "orvVodiz", "orvCenter", "zuzAvoruru", "group"]
    readonly property var typeNames: [qsTr("ORV Surveillance"), qsTr("ORV Pro"), qsTr("ORV Vodiz"),
                                      qsTr("ORV Center"), qsTr("ORV Keldrum"), qsTr("Group")]
    // One flag per type, in display order.
    property var checks: [true, true, true, true, true, true]
    // The display names of the checked types.
    readonly property var checkedTypeNames: {
        var out = []
        for (var i = 0; i < typeKeys.length; ++i)
            if (checks[i])
                out.push(typeNames[i])
        return out
    }
    readonly property bool allChecked: checkedTypeNames.length === typeKeys.length

    signal apply()

    function _hiddenKeys() {
        var text = String(setting.loginProfileHiddenServerTypes || "")
        return text === "" ? [] : text.split(",")
    }
    // Check states from the stored setting.
    function load() {
        var hidden = _hiddenKeys()
        var c = []
        for (var i = 0; i < typeKeys.length; ++i)
            c.push(hidden.indexOf(typeKeys[i]) < 0)
        checks = c
    }
    function setChecked(index, on) {
        var c = checks.slice()
        c[index] = on
        checks = c
    }
    function toggleAll() {
        var on = !allChecked
        checks = typeKeys.map(function () { return on })
    }
    function resetChecks() {
        checks = typeKeys.map(function () { return true })
    }
    function applyChecks() {
        var hidden = []
        for (var i = 0; i < typeKeys.length; ++i)
            if (!checks[i])
                hidden.push(typeKeys[i])
        setting.loginProfileHiddenServerTypes = hidden.join(",")
        apply()
        close()
    }

    onAboutToShow: load()
    Component.onCompleted: load()

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: "#2b2f34"
        border.color: "#3c4046"
    }

    Column {
        id: column
        x: 8; y: 8
        width: menu.width - 16
        spacing: 4
        FigmaCheckBox {
            objectName: "typeAll"
            text: qsTr("All")
            checked: menu.allChecked
            indeterminate: !menu.allChecked && menu.checkedTypeNames.length > 0
            autoCheckUpdated: false
            onClicked: menu.toggleAll()
        }
        Repeater {
            model: menu.typeKeys.length
            delegate: FigmaCheckBox {
                objectName: "type_" + menu.typeKeys[index]
                text: menu.typeNames[index]
                checked: menu.checks[index]
                autoCheckUpdated: false
                onClicked: menu.setChecked(index, !menu.checks[index])
            }
        }
        Row {
            spacing: 8
            FigmaButton { objectName: "typeReset"; text: qsTr("Reset"); onClicked: menu.resetChecks() }
            FigmaButton { objectName: "typeApply"; text: qsTr("Apply"); onClicked: menu.applyChecks() }
        }
    }
}
