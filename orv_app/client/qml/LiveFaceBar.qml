import QtQuick
import "qrc:/component"
import "qrc:/facesearch.js" as FaceSearch

// The live face bar under a video cell with a face task: one entry per face
// the task recognises, newest last. A start event updates the entry of the
// same registered profile or tracking number (so a stranger registered
// meanwhile becomes that person) and moves it to the end; an end event
// removes the profile's entry; entries not seen for a minute go (checked
// every 5 s); the bar holds as many as its width allows. Pictures come from
// the service's face cache once it reports them downloaded.
Item {
    id: bar
    objectName: "liveFaceBar"
    property var aiService: null
    property real cellScale: 1
    property real aspectRatio: 1
    property var clock: function() { return Date.now() }
    property int sweepIntervalMs: 5000
    property var entries: []
    property var downloaded: ({})
    readonly property int capacity: FaceSearch.faceBarCapacity(width, cellScale, aspectRatio > 0 ? aspectRatio : 1)
    // "More" of an entry: the profile menu (registered) or the unregistered
    // one of the right panel of the frame that holds the bar.
    signal moreRequested(var entry)
    function rightPanel() {
        var frame = null
        for (var p = bar.parent; p && !frame; p = p.parent)
            if (p.humanSearchLoader !== undefined)
                frame = p
        var stack = frame ? [frame] : []
        while (stack.length > 0) {
            var item = stack.pop()
            if (item.objectName === "rightPanel" && typeof item.showLiveFaceMenu === "function")
                return item
            for (var i = 0; i < item.children.length; ++i)
                stack.push(item.children[i])
        }
        return null
    }
    function more(entry, anchor) {
        moreRequested(entry)
        var panel = rightPanel()
        return !!panel && panel.showLiveFaceMenu(entry, aiService, anchor || bar)
    }

    onAiServiceChanged: {
        entries = []
        downloaded = ({})
    }
    onCapacityChanged: if (entries.length > capacity) entries = entries.slice(entries.length - capacity)
    function start(isRegistered, profileID, profileName, profileKey, resultID, score, json) {
        var det = FaceSearch.liveDetection(aiService ? aiService.subject : "", aiService ? aiService.channelID : "",
                                           isRegistered, profileID, profileName, profileKey, resultID, score, clock(),
                                           json)
        entries = FaceSearch.faceBarStart(entries.slice(), det, capacity)
    }
    function pictureOf(entry) {
        if (!aiService || !entry.resultId || !downloaded[entry.resultId] || typeof aiService.getFaceCacheDirPath !== "function")
            return ""
        var dir = aiService.getFaceCacheDirPath()
        return dir !== "" ? "file://" + dir + "/" + entry.resultId + ".jpg" : ""
    }
    Connections {
        target: bar.aiService
        ignoreUnknownSignals: true
        function onRecognizedFaceDetectStart(isRegistered, profileID, profileName, profileKey, resultID, score, box,
                                             time, json) {
            bar.start(isRegistered, profileID, profileName, profileKey, resultID, score, json)
        }
        function onRecognizedFaceDetectEnd(profileID, resultID, time) {
            bar.entries = FaceSearch.faceBarEnd(bar.entries, profileID)
        }
        function onFaceImageDownloaded(resultID) {
            var d = Object.assign({}, bar.downloaded)
            d[resultID] = true
            bar.downloaded = d
        }
    }
    Timer {
        objectName: "faceBarSweep"
        interval: bar.sweepIntervalMs
        repeat: true
        running: bar.entries.length > 0
        onTriggered: bar.entries = FaceSearch.faceBarSweep(bar.entries, bar.clock())
    }

    ZoltText {
        objectName: "noFaceText"
        anchors.centerIn: parent
        visible: bar.entries.length === 0
        fontSize: 13
        text: qsTr("No face detected")
    }
    Row {
        anchors.fill: parent
        anchors.margins: 4
        spacing: 4
        Repeater {
            model: bar.entries
            delegate: Column {
                width: (bar.width - 8) / Math.max(1, bar.capacity) - 4
                spacing: 2
                Image {
                    width: parent.width
                    height: bar.height - 40
                    fillMode: Image.PreserveAspectFit
                    source: bar.pictureOf(modelData)
                }
                ZoltText {
                    width: parent.width
                    elide: Text.ElideRight
                    fontSize: 12
                    text: modelData.registered ? (modelData.name || modelData.key) : qsTr("Unregistered")
                }
                ZoltText {
                    objectName: "faceBarMore"
                    fontSize: 11
                    text: qsTr("More")
                    MouseArea { anchors.fill: parent; onClicked: bar.more(modelData, parent) }
                }
            }
        }
    }
}
