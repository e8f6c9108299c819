import QtQuick
import QtQuick.Window

// Asks which deployment of the maker's cloud services (global or China) the
// account sign-in uses, once or every time by the operator's choice. Works on
// copies of setting.zidRegion and setting.showRegionSelectionDialog; only
// Confirm stores them (and emits accepted). No close button: Cancel leaves the
// settings as they were.
FocusScope {
    id: popup
    objectName: "zidRegionPopup"
    visible: false
    z: 6000

    property string region: setting.zidRegion
    property bool showAgain: setting.showRegionSelectionDialog
    readonly property bool regionKnown: region !== "unknown"
    // "Do not show this message again."
    readonly property bool doNotShowChecked: regionKnown && !showAgain
    readonly property string message: qsTr("In compliance with regional Internet service regulations, ZOLT configures services according to your region. Please provide your region information to ensure better connection quality.")
    readonly property int messageLineCount: messageText.lineCount
    readonly property var hostWindow: popup.Window.window

    width: Math.min(450, Math.max(1, (hostWindow ? hostWindow.width : 490) - 40))
    height: 256 + 21 * Math.max(0, messageLineCount - 2)

    signal accepted()

    function open() {
        region = setting.zidRegion
        showAgain = setting.showRegionSelectionDialog
        visible = true
        centre()
        forceActiveFocus()
    }
    function centre() {
        if (!parent)
            return
        var w = hostWindow ? hostWindow.width : parent.width
        var h = hostWindow ? hostWindow.height : parent.height
        var p = parent.mapFromItem(null, (w - width) / 2, (h - height) / 2)
        x = Math.round(p.x)
        y = Math.round(p.y)
    }
    function toggleDoNotShow() {
        if (regionKnown)
            showAgain = !showAgain
    }
    function confirm() {
        if (!regionKnown)
            return
        setting.zidRegion = region
        setting.showRegionSelectionDialog = showAgain
        visible = false
        accepted()
    }
    function cancel() {
        region = setting.zidRegion
        showAgain = setting.showRegionSelectionDialog
        visible = false
    }

    onWidthChanged: if (visible) centre()
    onHeightChanged: if (visible) centre()
    onVisibleChanged: globalData.showBgOverlay = visible
    Keys.onEscapePressed: cancel()

    Rectangle { anchors.fill: parent; color: "#262a2f"; border.color: "#4a525b"; radius: 4 }
    MouseArea { anchors.fill: parent }

    Column {
        x: 24
        y: 20
        width: parent.width - 48
        spacing: 14
        ZoltText {
            objectName: "regionTitle"
            text: qsTr("Notification")
            fontSize: 18
            color: "white"
        }
        Text {
            id: messageText
            objectName: "regionMessage"
            width: parent.width
            text: popup.message
            wrapMode: Text.Wrap
            color: "#e6e6e6"
            font.pixelSize: 14 + setting.fontOffset
            lineHeight: 21
            lineHeightMode: Text.FixedHeight
        }
        Row {
            spacing: 24
            PanelRadioButton {
                objectName: "regionGlobal"
                text: qsTr("Global")
                autoUpdate: false
                checked: popup.region === "Global"
                onClicked: popup.region = "Global"
            }
            PanelRadioButton {
                objectName: "regionChina"
                text: qsTr("China")
                autoUpdate: false
                checked: popup.region === "China"
                onClicked: popup.region = "China"
            }
        }
        PanelCheckBox {
            objectName: "regionDoNotShow"
            text: qsTr("Do not show this message again.")
            enabled: popup.regionKnown
            autoCheckUpdated: false
            checked: popup.doNotShowChecked
            onClicked: popup.toggleDoNotShow()
        }
    }
    Row {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        spacing: 10
        PanelTextButton {
            objectName: "regionCancel"
            text: qsTr("Cancel")
            onClicked: popup.cancel()
        }
        PanelTextButton {
            objectName: "regionConfirm"
            text: qsTr("Confirm")
            primary: true
            enabled: popup.regionKnown
            onClicked: popup.confirm()
        }
    }
}
