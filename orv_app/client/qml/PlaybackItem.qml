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
    signal windowClicked(int guid)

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
    MouseArea {
        anchors.fill: parent
        onClicked: tile.windowClicked(tile.guid)
    }
    // Many slices of one recording play side by side: none of them is heard
    // (the engine decodes audio from create() on unless told otherwise).
    Component.onCompleted: {
        player.create()
        player.audioEnabled = false
        player.play()
    }
}
