import QtQuick
import QtQuick.Window
import "qrc:/storagehealth.js" as StorageHealth

// Top panel: application icon, active item name, clock, buttons and window controls.
Rectangle {
    id: root
    property bool isPrimaryWindow: true
    property var frame: null
    readonly property bool showButtons: width >= 1200
    readonly property bool showWindowControls: !globalData.isMacOS && globalData.supportMultiTask && !globalData.isKLX
    height: 40
    color: "#262b30"

    // ---- Storage-health warnings ----
    // Fingerprints of the issues of the last round; a warning shows again only
    // for an issue that is new since then and not snoozed today.
    property var rememberedHealthIssues: []
    property var shownHealthGroups: []
    // The dialog itself belongs to the server dashboard; it connects here.
    signal storageWarningRequested(var groups)

    // ctx: the issue context of StorageHealth.currentIssues; by default the
    // data service's, once it reports server health.
    function checkStorageWarnings(ctx) {
        const c = ctx !== undefined ? ctx : dataService.storageHealthContext
        if (!c)
            return false
        const groups = StorageHealth.currentIssues(c, qsTr)
        const d = StorageHealth.decide(groups, rememberedHealthIssues, setting.snoozedHddWarnings,
                                       StorageHealth.dayText(new Date()))
        rememberedHealthIssues = d.remembered
        if (!d.show)
            return false
        shownHealthGroups = d.groups
        storageWarningRequested(d.groups)
        return true
    }
    // "Ignore" in the warning dialog: snooze every shown issue for today.
    function ignoreStorageWarnings() {
        setting.saveSnoozedHddWarnings(StorageHealth.snooze(shownHealthGroups, setting.snoozedHddWarnings,
                                                            StorageHealth.dayText(new Date())))
        shownHealthGroups = []
    }
    Connections {
        target: dataService
        ignoreUnknownSignals: true
        function onServerStatusChanged() { root.checkStorageWarnings() }
        function onServerListChanged() { root.checkStorageWarnings() }
        function onLiveEventReceived(eventId) {
            if (StorageHealth.isHealthEvent(eventId) && dataService.refreshHealthIssues)
                dataService.refreshHealthIssues()
        }
    }

    Row {
        anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
        spacing: 8
        Image { source: "qrc:/images/app_icon.svg"; sourceSize: Qt.size(24, 24) }
        Text {
            objectName: "clockText"
            color: "white"
            font.pixelSize: setting.fontOffset + 13
            text: Qt.formatTime(new Date(), "hh:mm:ss")
            Timer { interval: 1000; running: true; repeat: true
                    onTriggered: parent.text = Qt.formatTime(new Date(), "hh:mm:ss") }
        }
    }
    Text {
        objectName: "acceleratorLoad"
        anchors { right: parent.right; rightMargin: 120; verticalCenter: parent.verticalCenter }
        color: "#c0c4c8"
        font.pixelSize: setting.fontOffset + 12
        readonly property var load: root.Window.window && root.Window.window.acceleratorLoad
                                    ? root.Window.window.acceleratorLoad : ({})
        text: Object.keys(load).map(function(k) { return load[k] }).join("  ")
        visible: setting.enableSolen && text !== ""
    }
    Row {
        objectName: "windowControls"
        visible: root.showWindowControls
        anchors { right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
        spacing: 2
        Repeater {
            model: [{ key: "min", label: "\u2013" }, { key: "max", label: "\u25a1" }, { key: "close", label: "\u00d7" }]
            delegate: Rectangle {
                width: 32; height: 28
                color: ma.containsMouse ? "#454b52" : "transparent"
                visible: modelData.key !== "close" || !globalData.isKLX
                Text { anchors.centerIn: parent; text: modelData.label; color: "white"; font.pixelSize: 16 }
                MouseArea {
                    id: ma
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: {
                        const w = root.Window.window
                        if (!w)
                            return
                        if (modelData.key === "min") w.showMinimized()
                        else if (modelData.key === "max") w.visibility === Window.Maximized ? w.showNormal() : w.showMaximized()
                        else w.close()
                    }
                }
            }
        }
    }
}
