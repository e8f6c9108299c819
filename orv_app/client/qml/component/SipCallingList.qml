import QtQuick

// The incoming intercom calls of dataService.sipInfo: one row per call with
// the calling camera's name ("Removed Channel" when it is gone or not
// viewable), a mute toggle for the ring and the accept button. The ring plays
// while any call rings unmuted. A calling camera that reports an error or a
// disconnection (channelDisconnected) marks its calls disconnected and says
// so.
Item {
    id: list
    objectName: "sipCallingList"

    property var sipInfo: typeof dataService !== "undefined" && dataService ? dataService.sipInfo : null
    // The ring: an object with play() and stop(); made here unless given.
    property var ringPlayer: null
    property int maxRows: 5
    property real rowHeight: 48
    property string message: ""

    readonly property var calls: sipInfo && sipInfo.sipInfoList ? sipInfo.sipInfoList : []
    // Call states of the SIP information.
    readonly property int statusCalling: 0
    readonly property int statusTalking: 1
    readonly property int statusMissing: 2

    property int _revision: 0
    readonly property bool ringing: {
        var r = _revision
        for (var i = 0; i < calls.length; ++i)
            if (calls[i] && calls[i].status === statusCalling && !calls[i].muteRing)
                return true
        return false
    }

    signal acceptSip(string notifyID, string channelID)

    implicitWidth: 320
    height: calls.length === 0 ? 55 : Math.min(calls.length, maxRows) * rowHeight

    function channelLabel(channelID) {
        var ch = typeof dataService !== "undefined" && dataService ? dataService.getChannel(channelID) : null
        var rights = ch ? dataService.accessright : null
        var right = rights && typeof rights.getArdunChannelRight === "function" ? rights.getArdunChannelRight(channelID) : undefined
        if (!ch || ch.isRemoved || right === null || (right && right.videoRight === false))
            return qsTr("Removed Channel")
        var name = String(ch.channelName || ch.displayName || "")
        if (setting.showChannelIndex === true && ch.channelIndex !== undefined)
            return (ch.channelIndex + 1) + ". " + name
        return name
    }

    function accept(index) {
        var c = calls[index]
        if (c && c.status === statusCalling)
            acceptSip(c.notifyID, c.channelID)
    }
    function toggleMute(index) {
        var c = calls[index]
        if (c)
            c.muteRing = !c.muteRing
        ++_revision
    }
    // The calling camera failed or dropped its connection.
    function channelDisconnected(channelID) {
        for (var i = 0; i < calls.length; ++i) {
            var c = calls[i]
            if (!c || String(c.channelID) !== String(channelID) || c.status !== statusCalling)
                continue
            sipInfo.callingChannelDisconnected(c.notifyID)
            var ch = dataService.getChannel(channelID)
            message = qsTr("The SIP call from Channel %1 has been disconnected unexpectedly.")
                      .arg(ch && ch.channelIndex !== undefined ? ch.channelIndex + 1 : channelID)
        }
        ++_revision
    }

    onRingingChanged: {
        if (!ringPlayer)
            return
        if (ringing)
            ringPlayer.play()
        else
            ringPlayer.stop()
    }
    Component.onCompleted: {
        if (!ringPlayer) {
            try {
                ringPlayer = Qt.createQmlObject('import com.zolt.soundeffect 1.0; '
                                                + 'ZoltSoundEffect { source: "qrc:/sip_ring.wav"; loops: ZoltSoundEffect.Infinite }',
                                                list, "sipRing")
            } catch (e) {
                console.warn("SipCallingList: no ring sound:", e.message || e)
            }
        }
        if (ringing && ringPlayer)
            ringPlayer.play()
    }
    Component.onDestruction: if (ringPlayer && ringing) ringPlayer.stop()

    Connections {
        target: list.sipInfo
        ignoreUnknownSignals: true
        function onSipInfoListChanged() { ++list._revision }
    }

    // The last disconnection notice, under the rows.
    ZoltText {
        objectName: "sipMessage"
        anchors { top: parent.bottom; left: parent.left; right: parent.right; margins: 4 }
        visible: list.message !== ""
        wrapMode: Text.WordWrap
        text: list.message
        color: "#FFA631"
        fontSize: 12
    }

    ListView {
        id: view
        anchors.fill: parent
        clip: true
        model: list.calls
        delegate: Item {
            id: row
            width: view.width
            height: list.rowHeight
            readonly property var call: modelData
            Connections {
                target: row.call
                ignoreUnknownSignals: true
                function onStatusChanged() { ++list._revision }
                function onMuteRingChanged() { ++list._revision }
            }
            ZoltText {
                objectName: "sipName_" + index
                x: 12
                width: parent.width - 120
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideRight
                text: list._revision >= 0 ? list.channelLabel(row.call.channelID) : ""
                color: row.call.status === list.statusMissing ? "#9aa0a6" : "white"
                fontSize: 13
            }
            Row {
                anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                spacing: 6
                GlyphButton {
                    objectName: "sipMute_" + index
                    glyph: row.call.muteRing ? "🔕" : "🔔"
                    tooltip: row.call.muteRing ? qsTr("Unmute") : qsTr("Mute")
                    onClicked: list.toggleMute(index)
                }
                GlyphButton {
                    objectName: "sipAccept_" + index
                    visible: row.call.status === list.statusCalling
                    glyph: "📞"
                    tooltip: qsTr("Answer")
                    onClicked: list.accept(index)
                }
            }
        }
    }
}
