import QtQuick
import "component"

// The popup of a camera's "Event Settings" row (CameraEventSettings.qml holds
// the rows and does the work): one switch per event type, the link to the
// camera's web page where the camera needs configuring there, "Customize",
// or the native rules with Edit and Delete and "Add Rule". While the first
// rule list for the camera is awaited it shows a busy indicator and takes no
// clicks.
ZoltPopupItem {
    id: menu
    objectName: "camera_eventSettingsMenu"
    property var settings: null
    property bool isSubMenu: false
    property real rowHeight: 30
    property int fontSize: 14
    signal triggered(var item)

    width: 280
    height: column.implicitHeight + 4

    onAboutToShow: if (settings) settings.submenuOpen = true
    onAboutToHide: if (settings) settings.submenuOpen = false
    Component.onDestruction: if (settings && visible) settings.submenuOpen = false

    function done(key) {
        menu.close()
        menu.triggered({ key: key })
    }
    // Whether row `kind` is shown: without the rule list only "Customize".
    function shows(kind) { return settings.showRows || kind === "customize" }

    Rectangle { anchors.fill: parent; color: "#2b3036"; border.color: "#4a525b"; radius: 2 }
    Column {
        id: column
        x: 2; y: 2
        width: parent.width - 4
        enabled: !menu.settings.busy
        Item {
            objectName: "eventSettingsBusy"
            width: column.width
            visible: menu.settings.busy
            height: visible ? menu.rowHeight : 0
            BusyIndicatorDots { anchors.centerIn: parent; running: parent.visible }
        }
        Repeater {
            model: menu.settings ? menu.settings.rows : null
            delegate: Rectangle {
                id: row
                objectName: model.kind === "switch" ? "eventSettingsRow_" + model.eventId
                                                      + (model.alarmInput >= 0 ? "_" + model.alarmInput : "")
                                                    : "eventSettingsRow_" + model.kind
                                                      + (model.kind === "native" ? "_" + model.ruleGUID : "")
                width: column.width
                visible: menu.shows(model.kind)
                height: visible ? menu.rowHeight : 0
                color: rowArea.containsMouse && model.kind !== "switch" ? "#3a4149" : "transparent"
                readonly property bool isOn: model.isActivated
                readonly property bool pending: model.pending
                Text {
                    x: 12
                    width: parent.width - x - (model.kind === "switch" ? 84 : 24)
                    anchors.verticalCenter: parent.verticalCenter
                    text: model.suffixText !== "" ? model.text + " " + model.suffixText : model.text
                    elide: Text.ElideRight
                    color: "#e6e6e6"
                    font.pixelSize: menu.fontSize + setting.fontOffset
                }
                TooltipArea {
                    id: rowArea
                    anchors.fill: parent
                    acceptedButtons: model.kind === "switch" ? Qt.NoButton : Qt.LeftButton
                    onClicked: {
                        if (model.kind === "customize") {
                            menu.settings.customize()
                            menu.done("customize")
                        } else if (model.kind === "addRule") {
                            menu.settings.addRule()
                            menu.done("addRule")
                        } else if (model.kind === "native") {
                            nativeMenu.ruleID = model.ruleGUID
                            var p = row.mapToItem(null, row.width + 2, 0)
                            nativeMenu.x = p.x
                            nativeMenu.y = p.y
                            nativeMenu.popup()
                        }
                    }
                }
                Text {
                    visible: model.kind === "native"
                    anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    text: "\u203A"
                    color: "#c0c6cc"
                    font.pixelSize: menu.fontSize + setting.fontOffset
                }
                Text {
                    objectName: "eventSettingsLink"
                    visible: model.kind === "switch" && model.link
                    anchors { right: toggleKnob.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    text: "\u2197"
                    color: linkArea.containsMouse ? "white" : "#c0c6cc"
                    font.pixelSize: menu.fontSize + 2 + setting.fontOffset
                    TooltipArea {
                        id: linkArea
                        anchors.fill: parent
                        anchors.margins: -4
                        acceptedButtons: Qt.LeftButton
                        tooltip: model.linkTooltip
                        onClicked: menu.settings.openLink(index)
                    }
                }
                // The switch shows the server's state only; a click asks for the change.
                Rectangle {
                    id: toggleKnob
                    objectName: "eventSettingsSwitch"
                    visible: model.kind === "switch"
                    anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
                    width: 36; height: 18; radius: 9
                    opacity: row.pending ? 0.5 : 1
                    color: row.isOn ? "#1c8ae7" : "#5a626b"
                    Rectangle {
                        width: 14; height: 14; radius: 7
                        y: 2
                        x: row.isOn ? parent.width - width - 2 : 2
                        color: "white"
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: !row.pending
                        onClicked: menu.settings.toggle(index)
                    }
                }
            }
        }
    }
    ZoltMenu {
        id: nativeMenu
        objectName: "camera_eventRuleMenu"
        isSubMenu: true
        closeOnOutsideClick: false
        property string ruleID: ""
        items: [
            ZoltMenuItem { key: "edit"; text: qsTr("Edit")
                           onTriggered: { menu.settings.editNative(nativeMenu.ruleID); menu.done("edit") } },
            ZoltMenuItem { key: "delete"; text: qsTr("Delete")
                           onTriggered: { menu.settings.askDeleteNative(nativeMenu.ruleID); menu.done("delete") } }
        ]
    }
}
