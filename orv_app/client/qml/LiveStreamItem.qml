import QtQuick 2.12
import com.zolt.video 1.0

// A bare live stream of one camera: its player and the surface that shows
// it. The drop-template tile hosts one; the sequential and separate view
// popups that also use it are not built yet.
BaseItem {
    id: liveStream
    itemType: "LiveStreamItem"
    property string channelID: ""
    property int streamId: 0
    property bool editMode: false
    property var player: null
    property alias surface: streamSurface
    property string cameraName: channelData ? channelData.channelName : ""
    property var channelData: null
    property bool videoRight: channelData !== null
    signal syncAction(string funcName, real param)
    signal closeWindow()

    function lookupChannel(id) {
        if (id === "")
            return null
        let p = parent
        while (p && typeof p.getChannel !== "function")
            p = p.parent
        if (p)
            return p.getChannel(id)
        return typeof dataService.getChannel === "function" ? dataService.getChannel(id) : null
    }
    function start() {
        channelData = lookupChannel(channelID)
        if (player || channelID === "")
            return
        player = playerComponent.createObject(liveStream, {
            useSSL: dataService.useSSL, ip: dataService.ip, port: dataService.port,
            username: dataService.username, channelID: channelID, streamId: streamId
        })
        player.accessright = Qt.binding(function() { return liveStream.videoRight })
        player.output = streamSurface
        player.create()
    }
    function releasePlayer() {
        if (!player)
            return
        const p = player
        player = null
        p.release()
        p.output = null
        p.detachAndDeleteLater(3000)
    }
    Component.onDestruction: releasePlayer()
    Component {
        id: playerComponent
        ZoltPlayer {}
    }
    ZoltVideoSurface {
        id: streamSurface
        objectName: "liveStreamSurface"
        anchors.fill: parent
        channelID: liveStream.channelID
        visible: hasVideo
    }
}
