import QtQuick 2.12
import "component"

// A cell of a drop template: empty until the operator drops one camera or
// one e-map on it, which the tile then hosts.
BaseItem {
    id: dropItem
    itemType: "DropItem"
    baseColor: "#33393F"
    property string channelID: ""
    property string emapID: ""
    property int streamId: 0
    property bool keepAspectRatio: false
    property int cameraSource: 1
    property bool autoSelectStreamEnabled: true
    property string activeAiServiceSubject: ""
    property bool showFaceList: false
    property bool showMetaDataOSD: true
    property string actionIcons: ""
    property string versatilePropRaw: ""
    property var liveStream: null
    property var emap: null
    property var player: liveStream ? liveStream.player : null
    property var channelData: liveStream ? liveStream.channelData : null
    property var emapData: null
    property var syncCtrl: null
    property bool videoRight: liveStream ? liveStream.videoRight : false
    property string cameraName: liveStream && liveStream.cameraName !== "" ? liveStream.cameraName : "Camera"
    property string statusText: qsTr("Drag and drop a Camera or E-Map here.")
    property Item gridView: null
    signal droppedChannel()
    signal clearDropItem()
    signal syncAction(string funcName, real param)
    signal requestEditEMap(string id)
    signal showViewConfigMenu(int x, int y)

    function createLiveItem(id) {
        console.log("drop in drop template channelID:", id)
        cleanup()
        channelID = id
        emapID = ""
        const stream = liveComponent.createObject(dropItem, {
            x: dropItem.resizeMargins, y: dropItem.resizeMargins,
            width: dropItem.width - 2 * dropItem.resizeMargins, height: dropItem.height - 2 * dropItem.resizeMargins,
            guid: dropItem.guid, channelID: id, z: -1, editMode: true
        })
        if (!stream) {
            console.log("create live stream fail in drop template")
            return
        }
        stream.syncAction.connect(dropItem.syncAction)
        stream.showViewConfigMenu.connect(dropItem.showViewConfigMenu)
        stream.closeWindow.connect(function() { stream.state = "delete" })
        liveStream = stream
        statusText = ""
        stream.start()
    }
    function createEmapItem(id) {
        console.log("drop in drop template emapID:", id)
        cleanup()
        channelID = ""
        emapID = id
        console.log("create emap fail in drop template")
    }
    function cleanup() {
        if (liveStream) {
            liveStream.releasePlayer()
            liveStream.destroy()
            liveStream = null
        }
        emap = null
        emapData = null
        statusText = qsTr("Drag and drop a Camera or E-Map here.")
    }
    onStateChanged: if (state === "delete") cleanup()

    Component {
        id: liveComponent
        LiveStreamItem {}
    }
    Text {
        objectName: "dropStatusText"
        anchors.centerIn: parent
        text: dropItem.statusText
        color: "#dddddd"
        font.bold: true
        font.pixelSize: 26 + setting.fontOffset
        scale: Math.min(1, dropItem.width * 0.9 / Math.max(1, implicitWidth))
    }
    DropArea {
        anchors.fill: parent
        keys: ["channel", "emap", "event", "emapTree", "vdMetaData", "aiService"]
        onDropped: function(drop) {
            const source = drop.source
            if (!source)
                return
            if (drop.keys.indexOf("channel") >= 0 || drop.keys.indexOf("aiService") >= 0) {
                const items = source.dragItems || []
                if (items.length > 1) {
                    console.log("drop multi items in drop temp items:", items.length)
                    return
                }
                const id = items.length === 1 ? items[0].channelID : source.channelID
                if (!id)
                    return
                dropItem.createLiveItem(id)
                dropItem.droppedChannel()
                dropItem.windowClicked(dropItem.guid)
            } else if (drop.keys.indexOf("emap") >= 0 || drop.keys.indexOf("emapTree") >= 0) {
                dropItem.windowClicked(dropItem.guid)
                dropItem.createEmapItem(source.emapId)
            }
        }
    }
}
