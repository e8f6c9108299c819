import QtQuick
import QtQuick.Window
import com.zolt.ptz 1.0
import com.zolt.ardundata 1.0
import "component"

// The live PTZ pad of the timeline area for the grid's active tile: eight
// arrows on a circle around a zoom disc, focus, home, auto focus, auto
// cruising and the preset menu, through the pad's own PTZ controller. PTZ
// keyboards reach it through the USB manager while its window is active.
Item {
    id: pad
    width: 250
    height: 120

    property var activeItem: null
    readonly property bool isVideoItem: !!activeItem && activeItem.player !== undefined
    property var chAccessRight: null
    property bool supportPTZ: false
    property bool isFishEye: false
    property bool supportPreset: false
    property bool autoCruisingAvaiable: false
    property bool autoCruisingActived: false
    property var qUsbManager: globalData.usbManager
    readonly property alias controller: ptz
    readonly property alias presetMenu: presetMenu

    // The arrow states: diagonals need both axes on a stepped camera, or the
    // second kind of continuous move.
    property bool upDownOn: false
    property bool leftRightOn: false
    property bool diagonalOn: false

    function field(name, fallback) {
        return activeItem && activeItem[name] !== undefined ? activeItem[name] : fallback
    }

    ZoltPtzControler {
        id: ptz
        chID: pad.isVideoItem ? pad.field("channelID", "") : ""
        fishEyeBrandType: pad.field("fisheyeDewarpMethod", ZoltPtzControler.NotSupport)
        fishEyeViewType: pad.field("iFishEyeViewType", ZoltPtzControler.NONE)
        fishEyeMontType: pad.field("iMountType", ZoltPtzControler.NONE_MOUNT)
        onPtzCapabilityChanged: pad.refresh()
        onFisheyePtzCommand: (type, pressed) => {
            if (pad.activeItem && typeof pad.activeItem.recvFisheyePTZCommand === "function")
                pad.activeItem.recvFisheyePTZCommand(type, pressed)
        }
    }

    function resetArrows() {
        upDownOn = ptz.tilt
        leftRightOn = ptz.pan
        diagonalOn = (ptz.tilt && ptz.pan && !ptz.isContinuousPTZ) || ptz.isContinuousXPTZ
    }

    function refresh() {
        var right = ptz.chID !== "" && dataService.accessright ? dataService.accessright.getArdunChannelRight(ptz.chID) : null
        var channel = ptz.chID !== "" ? dataService.getChannel(ptz.chID) : null
        chAccessRight = right
        if (!right || !channel) {
            supportPTZ = false
            isFishEye = false
        } else {
            isFishEye = pad.field("isSupportedFisheye", false) === true
            supportPTZ = right.videoRight && ((right.ptzRight && channel.cameraType === ZoltArdunChannel.PTZCamera) || isFishEye)
        }
        resetArrows()
        var info = channel ? channel.ptzInfo : null
        supportPreset = !!info && (info.ptzCapability & 16) !== 0
        var tour = channel ? channel.autoCruisingInfo : null
        autoCruisingAvaiable = supportPTZ && !!info && info.ptzPresetNameList.length > 0 && !!tour
                && tour.autoCruisingPreset.length > 0
        autoCruisingActived = autoCruisingAvaiable && tour.enable
    }

    onActiveItemChanged: refresh()
    Connections {
        target: pad.chAccessRight
        ignoreUnknownSignals: true
        function onPtzRightChanged() { pad.refresh() }
        function onVideoRightChanged() { pad.refresh() }
    }
    // PTZ keyboards: only the panel of the active window acts on them.
    Connections {
        target: pad.qUsbManager
        ignoreUnknownSignals: true
        enabled: pad.Window.window !== null && pad.Window.window.active
        function onSendCmd(command, pressed) {
            if (ptz.chID !== "")
                ptz.doPTZCommand(command, pressed)
        }
        function onSendPresetCmd(index) {
            if (ptz.chID !== "")
                dataService.ptzGoToPreset(ptz.chID, index)
        }
    }

    component CommandButton: PTZTransparentButton {
        property int command: 0
        property bool capable: true
        width: 24
        height: 24
        enabled: pad.supportPTZ && capable
        onPressedChanged: ptz.doPTZCommand(command, pressed)
    }

    Item {
        id: disc
        width: 100
        height: 100
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        readonly property var arrows: [
            [ZoltPtzControler.PTZUpBtn, "up"], [ZoltPtzControler.PTZUpRightBtn, "upRight"],
            [ZoltPtzControler.PTZRightBtn, "right"], [ZoltPtzControler.PTZDownRightBtn, "downRight"],
            [ZoltPtzControler.PTZDownBtn, "down"], [ZoltPtzControler.PTZDownLeftBtn, "downLeft"],
            [ZoltPtzControler.PTZLeftBtn, "left"], [ZoltPtzControler.PTZUpLeftBtn, "upLeft"]]
        Repeater {
            model: 8
            CommandButton {
                readonly property real angle: index * Math.PI / 4
                objectName: "livePtz_" + disc.arrows[index][1]
                command: disc.arrows[index][0]
                capable: index % 2 === 1 ? pad.diagonalOn : (index % 4 === 0 ? pad.upDownOn : pad.leftRightOn)
                x: disc.width / 2 + 38 * Math.sin(angle) - width / 2
                y: disc.height / 2 - 38 * Math.cos(angle) - height / 2
                iconSource: "../images/ic_up_PTZ_control_cell.svg"
                rotation: index * 45
            }
        }
        CommandButton {
            objectName: "livePtz_zoomIn"
            command: ZoltPtzControler.PTZZoomInBtn
            capable: ptz.zoom
            width: 40; height: 20
            x: disc.width / 2 - width / 2; y: disc.height / 2 - height
            iconSource: "../images/ic_zoom_in_PTZ_control_cell.svg"
        }
        CommandButton {
            objectName: "livePtz_zoomOut"
            command: ZoltPtzControler.PTZZoomOutBtn
            capable: ptz.zoom
            width: 40; height: 20
            x: disc.width / 2 - width / 2; y: disc.height / 2
            iconSource: "../images/ic_zoom_out_PTZ_control_cell.svg"
        }
    }

    Grid {
        x: 125
        anchors.verticalCenter: parent.verticalCenter
        columns: 3
        spacing: 6
        CommandButton {
            objectName: "livePtz_focusNear"
            tooltip: qsTr("Focus in")
            command: ZoltPtzControler.PTZFocusNearBtn
            capable: ptz.focus
            iconSource: "../images/ic_focus_near_PTZ_control_cell.svg"
        }
        CommandButton {
            objectName: "livePtz_home"
            tooltip: qsTr("Home (main preset position)")
            command: ZoltPtzControler.PTZFocusHomeBtn
            capable: ptz.homePos
            iconSource: "../images/ic_up_PTZ_control_cell.svg"
        }
        CommandButton {
            objectName: "livePtz_focusFar"
            tooltip: qsTr("Focus out")
            command: ZoltPtzControler.PTZFocusFarBtn
            capable: ptz.focus
            iconSource: "../images/ic_focus_far_PTZ_control_cell.svg"
        }
        PTZTransparentButton {
            objectName: "livePtz_autoCruising"
            width: 24; height: 24
            tooltip: pad.autoCruisingActived ? qsTr("Disable auto cruising") : qsTr("Enable auto cruising")
            enabled: pad.supportPTZ && pad.autoCruisingAvaiable
            containsActive: pad.autoCruisingActived
            onClicked: dataService.ptzEnableAutoCruising(ptz.chID, !pad.autoCruisingActived)
        }
        // A single command: only the press is sent.
        PTZTransparentButton {
            objectName: "livePtz_autoFocus"
            width: 24; height: 24
            tooltip: qsTr("Auto focus")
            enabled: pad.supportPTZ && ptz.autoFocus
            onClicked: ptz.doPTZCommand(ZoltPtzControler.PTZAutoFocusBtn, true)
        }
        PTZTransparentButton {
            id: presetButton
            objectName: "livePtz_preset"
            width: 24; height: 24
            tooltip: qsTr("Preset point")
            enabled: pad.supportPreset
            onClicked: pad.openPresetMenu()
        }
    }

    // The preset rows, a separator, then the refresh row.
    function presetEntries() {
        var channel = ptz.chID !== "" ? dataService.getChannel(ptz.chID) : null
        var names = channel && channel.ptzInfo ? channel.ptzInfo.ptzPresetNameList : []
        var rows = []
        for (var i = 0; i < names.length; ++i)
            rows.push({ text: names[i], action: "preset", actionArg: i })
        if (rows.length === 0)
            rows.push({ text: qsTr("No preset points"), enabled: false })
        rows.push({ separator: true })
        rows.push({ text: qsTr("Refresh Preset Position Settings"), action: "refresh" })
        return rows
    }
    property var presetMenuEntries: []
    function openPresetMenu() {
        for (var k = 0; k < presetMenu.items.length; ++k)
            presetMenu.items[k].destroy()
        presetMenuEntries = presetEntries()
        var items = []
        for (var i = 0; i < presetMenuEntries.length; ++i) {
            var e = presetMenuEntries[i]
            items.push(e.separator ? presetSeparator.createObject(presetMenu)
                                   : presetRow.createObject(presetMenu, { text: e.text, enabled: e.enabled !== false,
                                                                          key: String(i) }))
        }
        presetMenu.items = items
        presetMenu.ownerItem = presetButton
        presetMenu.opensUpward = true
        presetMenu.popup()
    }
    function runPresetEntry(entry) {
        if (entry.action === "preset")
            dataService.ptzGoToPreset(ptz.chID, entry.actionArg)
        else if (entry.action === "refresh")
            dataService.queryPtzData()
    }

    Component { id: presetRow; ZoltMenuItem {} }
    Component { id: presetSeparator; ZoltMenuSeparator {} }
    ZoltMenu {
        id: presetMenu
        onTriggered: (item) => pad.runPresetEntry(pad.presetMenuEntries[Number(item.key)])
    }
}
