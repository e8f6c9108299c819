import QtQuick
import QtQuick.Window
import com.zolt.ardundata 1.0
import "component"
import "dialog"

// The tile's PTZ menu: click-and-go, the PTZ panel switch, the preset
// positions and auto cruising. The entries are rebuilt at every opening and
// attached only while the menu is shown.
ListMenu {
    id: ptzMenu

    property var topLevelWindow: null
    property var videoItemObj: null
    property var entries: []

    readonly property var actions: ({
        "clickGo": function () { ptzMenu.videoItemObj.isEnableClickGo = !ptzMenu.videoItemObj.isEnableClickGo },
        "ptzControl": function () { ptzMenu.videoItemObj.isShowPTZControl = !ptzMenu.videoItemObj.isShowPTZControl },
        "preset": function (arg) { dataService.ptzGoToPreset(ptzMenu.videoItemObj.channelID, parseInt(arg)) },
        "cruisingConfigure": function () { cruisingDialog.showDialog(ptzMenu.videoItemObj) },
        "cruisingDisable": function () { dataService.ptzEnableAutoCruising(ptzMenu.videoItemObj.channelID, false) },
        "cruisingEnable": function () { dataService.ptzEnableAutoCruising(ptzMenu.videoItemObj.channelID, true) }
    })

    model: visible ? entries : []

    AutoCrusingConfigDialog {
        id: cruisingDialog
        objectName: "autoCruisingDialog"
        topLevelWindow: ptzMenu.topLevelWindow
    }

    function run(entry) {
        if (!entry || !entry.action || !actions[entry.action])
            return
        if (entry.actionArg !== undefined)
            actions[entry.action](entry.actionArg)
        else
            actions[entry.action]()
    }
    onTriggered: (i) => run(entries[i])
    onSubMenuTriggered: (p, i) => run(entries[p].subModel[i])

    // The entries for the tile, or null when the menu must not open (no PTZ
    // right, channel or PTZ information).
    function buildEntries(tile) {
        var id = tile ? tile.channelID : ""
        var right = id !== "" && dataService.accessright ? dataService.accessright.getArdunChannelRight(id) : null
        var channel = id !== "" ? dataService.getChannel(id) : null
        if (!right || !channel || !right.ptzRight || !channel.ptzInfo)
            return null
        var info = channel.ptzInfo
        var list = []
        if ((info.ptzCapability & ZoltArdunPTZIngfo.PTZ_CAPABILITY_SET_POS) !== 0)
            list.push({ key: "clickGo", text: qsTr("Click and go"), action: "clickGo", isSwitch: true,
                        checked: tile.isEnableClickGo === true })
        if (info.ptzSupport)
            list.push({ key: "ptzControl", text: qsTr("PTZ controls"), action: "ptzControl", isSwitch: true,
                        checked: tile.isShowPTZControl === true })
        var names = info.ptzPresetNameList
        var presets = []
        for (var i = 0; i < names.length; ++i)
            presets.push({ text: names[i], action: "preset", actionArg: String(i) })
        if (presets.length === 0)
            presets.push({ text: qsTr("No preset points"), enabled: false })
        list.push({ key: "preset", text: qsTr("Preset point"), subModel: presets })
        var tour = channel.autoCruisingInfo
        if (names.length > 0 && tour) {
            list.push({ key: "cruising", text: qsTr("Auto cruising"), subModel: [
                { text: qsTr("Configure"), action: "cruisingConfigure" },
                { text: tour.enable ? qsTr("Disable") : qsTr("Enable"),
                  action: tour.enable ? "cruisingDisable" : "cruisingEnable",
                  enabled: tour.autoCruisingPreset.length > 0 }] })
        }
        return list
    }

    function showMenu(VideoItemObj) {
        var list = buildEntries(VideoItemObj)
        if (list === null)
            return false
        videoItemObj = VideoItemObj
        entries = list
        popup()
        return true
    }
}
