import QtQuick
import com.zolt.video 1.0

// A playback tile: one channel's recording from startTimeMs to endTimeMs in
// its own player. A click makes it the window's active tile.
Item {
    id: tile
    objectName: "playbackItem_" + guid
    property string channelID: ""
    property real startTimeMs: 0
    property real endTimeMs: 0
    property bool noCreateAnimation: false
    property int guid: -1
    property bool videoActived: false
    readonly property alias player: player
    property bool showTitle: true
    signal windowClicked(int guid)

    // The span as "hh:mm:ss - hh:mm:ss".
    readonly property string title: globalData.printTime(new Date(startTimeMs), "hh:mm:ss") + " - "
                                    + globalData.printTime(new Date(endTimeMs), "hh:mm:ss")
    // What the stream shows instead of a picture.
    property bool ended: false
    readonly property string stateText: {
        if (player.hasVideo && !ended)
            return ""
        if (ended && !player.hasVideo)
            return qsTr("No Recordings")
        switch (player.connectState) {
        case ZoltPlayer.Connecting: return qsTr("Connecting")
        case ZoltPlayer.Disconnected: return qsTr("Disconnected")
        case ZoltPlayer.Error:
            return player.errorReason === ZoltPlayer.ErrorReasonConnectionTimeout ? qsTr("Connection timeout") : qsTr("Error")
        default: return ""
        }
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
        border.width: tile.videoActived ? 2 : 1
        border.color: tile.videoActived ? "orange" : "#3b3d42"
    }
    ZoltVideoSurface {
        id: surface
        anchors.fill: parent
        anchors.margins: 2
        channelID: tile.channelID
        fillMode: ZoltVideoSurface.KeepAspectRatio
    }
    ZoltPlayer {
        id: player
        useSSL: dataService.useSSL
        ip: dataService.ip
        port: dataService.port
        username: dataService.username
        password: dataService.password
        channelID: tile.channelID
        streamMode: ZoltPlayer.Playback
        startTimeMs: tile.startTimeMs
        output: surface
        accessright: true
    }
    Connections {
        target: player
        function onEndOfStream() { tile.ended = true }
        function onHasVideoChanged() { if (player.hasVideo) tile.ended = false }
    }
    Text {
        objectName: "playbackItemTitle"
        visible: tile.showTitle
        anchors { left: parent.left; top: parent.top; margins: 6 }
        text: tile.title
        color: "white"
        font.pixelSize: 12 + setting.fontOffset
    }
    Text {
        objectName: "playbackItemState"
        anchors.centerIn: parent
        visible: text !== ""
        text: tile.stateText
        color: "#c0c6cc"
        font.pixelSize: 13 + setting.fontOffset
    }
    MouseArea {
        anchors.fill: parent
        onClicked: tile.windowClicked(tile.guid)
    }
    // Many slices of one recording play side by side: none of them is heard
    // (the engine decodes audio from create() on unless told otherwise).
    // The engine player goes with the tile (a second release does nothing).
    Component.onDestruction: player.release()
    Component.onCompleted: {
        player.create()
        player.audioEnabled = false
        player.play()
    }
}
