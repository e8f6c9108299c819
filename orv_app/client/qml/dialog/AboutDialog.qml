import QtQuick
import "../component"

// About box: an item in the main window's content, centred on it when shown.
// It raises the shared background overlay only when no one else had raised
// it, and lowers it only in that case.
FocusScope {
    id: about
    visible: false
    z: 6500
    width: 480 + 25 * setting.fontOffset
    height: column.implicitHeight + 48
    readonly property real labelWidth: 200 + 20 * setting.fontOffset

    property string newVersion: ""
    property string newVersionUrl: ""
    property string websiteUrl: "https://www.zolt.com"
    property bool _raisedOverlay: false
    readonly property bool loggedIn: dataService.isLoggedIn === true
    readonly property bool localMultiServer: dataService.localMultiServerControl !== undefined
                                             && dataService.localMultiServerControl !== null
                                             && dataService.localMultiServerControl.isLocalMultiServer === true
    readonly property bool ownDisplay: dataService.isLocalHost === true && globalData.isDaros

    function text(v) { return v === undefined || v === null ? "" : String(v) }
    function joined(a, b) { return (text(a) + " " + text(b)).trim() }

    function show() {
        if (!about.visible) {
            about._raisedOverlay = !globalData.showBgOverlay
            if (about._raisedOverlay)
                globalData.showBgOverlay = true
        }
        about.visible = true
        centre()
        about.forceActiveFocus()
    }
    function close() {
        if (!about.visible)
            return
        about.visible = false
        if (about._raisedOverlay)
            globalData.showBgOverlay = false
        about._raisedOverlay = false
        for (var i = 0; i < rows.count; ++i) {
            var r = rows.itemAt(i)
            if (r)
                r.deselect()
        }
    }
    function centre() {
        var p = about.parent
        if (!p)
            return
        about.x = Math.round((p.width - about.width) / 2)
        about.y = Math.round((p.height - about.height) / 2)
    }

    // label, value, shown
    readonly property var rowModel: [
        { label: qsTr("Client version"), value: joined(globalData.appVersion, globalData.buildDate), shown: true, key: "client" },
        { label: qsTr("Surveillance system"), value: text(dataService.appName), shown: loggedIn && !localMultiServer, key: "system" },
        { label: qsTr("Surveillance system version"), value: joined(dataService.serverVersion, dataService.serverBuildDate), shown: loggedIn && !localMultiServer, key: "systemVersion" },
        { label: qsTr("Server version"), value: joined(dataService.nasVersion, dataService.nasBuildDate), shown: loggedIn && !localMultiServer && dataService.isKLX !== true, key: "server" },
        { label: qsTr("Daros firmware version"), value: text(dataService.firmwareVersion), shown: loggedIn && ownDisplay, key: "firmware" },
        { label: qsTr("Duvra Station version"), value: text(globalData.getDuvraVersion()), shown: globalData.isDuvra === true, key: "duvra" },
        { label: qsTr("GPU"), value: text(globalData.graphicCardModel), shown: true, key: "gpu" }
    ]

    Keys.onEscapePressed: about.close()
    onVisibleChanged: if (visible) centre()

    Rectangle { anchors.fill: parent; color: "#262a2f"; border.color: "#4a525b"; radius: 6 }
    MouseArea { anchors.fill: parent }

    Column {
        id: column
        x: 24; y: 16
        width: about.width - 48
        spacing: 10
        Item {
            width: parent.width
            height: 40
            ZoltText { anchors.verticalCenter: parent.verticalCenter; text: qsTr("About"); fontSize: 18; font.bold: true }
            TransparentTextButton {
                objectName: "closeButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 28; height: 28
                text: "\u2715"
                tooltip: qsTr("Close")
                onClicked: about.close()
            }
        }
        Repeater {
            id: rows
            model: about.rowModel
            delegate: Row {
                objectName: "row_" + modelData.key
                visible: modelData.shown && !(modelData.key === "client" && about.ownDisplay)
                width: column.width
                function deselect() { value.deselect() }
                ZoltText { width: about.labelWidth; text: modelData.label; color: "#8d969e"; wrapMode: Text.Wrap }
                SelectableText { id: value; objectName: "value_" + modelData.key; width: column.width - about.labelWidth; text: modelData.value }
            }
        }
        Row {
            objectName: "versionRow"
            visible: !about.ownDisplay
            x: about.labelWidth
            spacing: 6
            ZoltText {
                objectName: "newVersionLink"
                visible: about.newVersion !== ""
                text: qsTr("Newer version available")
                font.underline: true
                color: "#1c8ae7"
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: dataService.openUrl(about.newVersionUrl) }
            }
            ZoltText {
                visible: about.newVersion !== ""
                text: "\u24D8"
                TooltipArea { anchors.fill: parent; tooltip: qsTr("Version %1 is available for download.").arg(about.newVersion) }
            }
            ZoltText {
                objectName: "upToDateText"
                visible: about.newVersion === ""
                text: "(" + qsTr("Your software is up to date.") + ")"
            }
        }
        ZoltText {
            objectName: "debugModeText"
            visible: dataService.debugMode === true
            text: qsTr("Debug mode")
            color: "#e5484d"
            font.bold: true
        }
        ZoltText {
            objectName: "websiteLink"
            text: about.websiteUrl
            font.underline: true
            color: "#1c8ae7"
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: dataService.openUrl(globalData.enableDebug ? "file://" + globalData.dataDirPath : about.websiteUrl)
            }
        }
    }
}
