import QtQuick
import QtQuick.Window
import "../component"

// "Search by Image": a frozen frame of a camera, the people the camera's AI
// service detects in it as boxes, and the one the operator picks handed to
// the people search (the AI service, the image id and the box as fractions
// of the picture). A single person is chosen at once. The snapshot is a
// temporary file the dialog removes when it closes.
BaseDialog {
    id: dlg
    objectName: "searchByImageDialog"
    // The camera's AI service (detectImageHumanQml, imageDetectCompleted,
    // removeTempImage) and the frame it is asked about.
    property var aiService: null
    property string imagePath: ""
    property string channelID: ""
    // "detecting", "failed", "empty", "ready" or "unsupported".
    property string phase: ""
    property string errorText: ""
    property string imageId: ""
    property var boxes: []
    property int chosen: -1
    property int requestId: 0
    signal searchRequested(var aiService, string imageId, var position)

    title: qsTr("Search by Image")
    width: 720
    height: 560

    readonly property string statusText: {
        switch (phase) {
        case "unsupported": return qsTr("Search by Image is not supported on this server.")
        case "detecting": return qsTr("Detecting people in the image...")
        case "failed": return qsTr("Detection failed. %1").arg(errorText)
        case "empty": return qsTr("No person detected. Try another frame.")
        case "ready": return chosen < 0 ? qsTr("Select a target to search.") : ""
        }
        return ""
    }

    function supported() {
        return !!aiService && typeof dataService.isServiceSupportedByChannelID === "function"
            && dataService.isServiceSupportedByChannelID(channelID !== "" ? channelID : aiService.channelID,
                                                         "open_ai", "cmd", "bypass_cmd_v2")
    }
    // Opens the dialog over the frame at `path` and detects its people.
    function openFor(service, path, chID) {
        aiService = service
        imagePath = path
        channelID = chID || (service ? String(service.channelID || "") : "")
        show()
        detect()
    }
    function detect() {
        boxes = []
        chosen = -1
        imageId = ""
        if (!supported()) {
            phase = "unsupported"
            return false
        }
        phase = "detecting"
        aiService.detectImageHumanQml(++requestId, imagePath)
        return true
    }
    function detected(id, answerImageId, results, errorMessage) {
        if (id !== requestId || phase !== "detecting")
            return
        if (errorMessage && errorMessage !== "") {
            phase = "failed"
            errorText = errorMessage
            return
        }
        var list = []
        for (var i = 0; i < (results || []).length; ++i) {
            var r = results[i].rect
            if (r)
                list.push({type: results[i].type, x: r.x, y: r.y, w: r.width, h: r.height})
        }
        imageId = answerImageId
        boxes = list
        phase = list.length === 0 ? "empty" : "ready"
        chosen = list.length === 1 ? 0 : -1
    }
    Connections {
        target: dlg.aiService
        ignoreUnknownSignals: true
        function onImageDetectCompleted(requestId, imageId, results, errorMessage) {
            dlg.detected(requestId, imageId, results, errorMessage)
        }
    }
    function search() {
        if (phase !== "ready" || chosen < 0)
            return false
        var b = boxes[chosen]
        searchRequested(aiService, imageId, {x: b.x, y: b.y, w: b.w, h: b.h})
        dismiss()
        return true
    }
    // Closes the dialog and removes its snapshot; an answer still on its
    // way is no longer wanted.
    function dismiss() {
        ++requestId
        if (aiService && imagePath !== "" && typeof aiService.removeTempImage === "function")
            aiService.removeTempImage(imagePath)
        imagePath = ""
        close()
    }
    onEscapeKeyPressed: dismiss()
    onVisibleChanged: if (!visible && imagePath !== "") dismiss()

    Item {
        id: picture
        objectName: "snapshotArea"
        x: 24
        y: dlg.dragStripHeight
        width: dlg.width - 48
        height: dlg.height - y - 110
        Image {
            id: frame
            anchors.fill: parent
            fillMode: Image.PreserveAspectFit
            cache: false
            source: dlg.imagePath !== "" ? "file://" + dlg.imagePath : ""
        }
        Repeater {
            model: dlg.boxes
            delegate: Rectangle {
                objectName: "personBox_" + index
                readonly property real pw: frame.paintedWidth
                readonly property real ph: frame.paintedHeight
                x: (frame.width - pw) / 2 + modelData.x * pw
                y: (frame.height - ph) / 2 + modelData.y * ph
                width: modelData.w * pw
                height: modelData.h * ph
                color: "transparent"
                border.width: 2
                border.color: index === dlg.chosen ? "#2f9bff" : "#e0e0e0"
                MouseArea { anchors.fill: parent; onClicked: dlg.chosen = index }
            }
        }
    }
    ZoltText {
        objectName: "statusText"
        x: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 70
        width: dlg.width - 48
        wrapMode: Text.Wrap
        fontSize: 13
        text: dlg.statusText
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        spacing: 10
        DialogButton {
            objectName: "imageSearchButton"
            primary: true
            text: qsTr("Search")
            enabled: dlg.phase === "ready" && dlg.chosen >= 0
            onClicked: dlg.search()
        }
        DialogButton {
            objectName: "retryButton"
            text: qsTr("Retry")
            enabled: dlg.phase === "failed" || dlg.phase === "empty" || dlg.phase === "ready"
            onClicked: dlg.detect()
        }
        DialogButton { objectName: "closeButton"; text: qsTr("Close"); onClicked: dlg.dismiss() }
    }
}
