import QtQuick
import QtQuick.Window
import "qrc:/compat"
import zolt.sealverify 1.0

// The verification window: a list of files with a verdict per file.
Window {
    id: root
    width: 750
    height: 300
    visible: true
    title: qsTr("Seal Verify")
    color: "#33393f"

    property int currentRow: -1
    // A queued verification is filling the rows.
    property bool verifying: false
    property int verifyNext: 0
    property int verifyCount: 0
    property alias fileModel: fileModel
    property alias fileDialog: fileDialog
    property var videoWindow: null

    SealVerify { id: wmp }

    ListModel { id: fileModel }

    function addUrls(urls) {
        for (var i = 0; i < urls.length; ++i) {
            console.log("Add: " + urls[i])
            var path = wmp.toLocalFile(urls[i])
            if (path === "")
                continue
            fileModel.append({ "filename": path.substring(path.lastIndexOf("/") + 1), "result": "",
                               "filepath": path })
        }
    }

    function removeSelected() {
        if (currentRow < 0 || currentRow >= fileModel.count)
            return
        fileModel.remove(currentRow)
        if (currentRow >= fileModel.count)
            currentRow = fileModel.count - 1
    }

    // Each row's result arrives off the GUI thread's way, in list order; the
    // list is not changed meanwhile except by adding.
    function verifyAll() {
        if (verifying || fileModel.count === 0)
            return
        var paths = []
        for (var i = 0; i < fileModel.count; ++i)
            paths.push(fileModel.get(i).filepath)
        verifyNext = 0
        verifyCount = paths.length
        verifying = true
        wmp.proofAsync(paths)
    }

    Connections {
        target: wmp
        function onProofFinished(path, passed) {
            if (root.verifyNext < fileModel.count)
                fileModel.setProperty(root.verifyNext, "result", passed ? qsTr("Passed") : qsTr("Failed"))
            root.verifyNext += 1
            if (root.verifyNext >= root.verifyCount)
                root.verifying = false
        }
    }

    function playSelected() {
        if (currentRow < 0 || currentRow >= fileModel.count || !videoWindow)
            return
        videoWindow.hide()
        videoWindow.filePath = fileModel.get(currentRow).filepath
        videoWindow.x = videoWindow.width / 2
        videoWindow.y = videoWindow.height / 2
        videoWindow.show()
    }

    Component.onCompleted: {
        var component = Qt.createComponent("qrc:/VideoWindow.qml")
        if (component.status === Component.Ready)
            videoWindow = component.createObject(root, { "visible": false })
        else
            console.warn("playback window not available:", component.errorString())
    }

    Row {
        id: header
        y: 10
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.width - 20
        height: 30
        Repeater {
            model: [qsTr("Filename"), qsTr("Result")]
            Rectangle {
                width: index === 0 ? 500 : header.width - 500
                height: header.height
                color: "#4D545C"
                border.color: "#252525"
                border.width: 1
                Text {
                    objectName: index === 0 ? "headerFilename" : "headerResult"
                    anchors.centerIn: parent
                    text: modelData
                    color: "white"
                    font.bold: true
                }
            }
        }
    }

    ListView {
        id: list
        objectName: "fileList"
        anchors.top: header.bottom
        anchors.bottom: buttons.top
        anchors.bottomMargin: 5
        anchors.horizontalCenter: parent.horizontalCenter
        width: header.width
        clip: true
        model: fileModel
        delegate: Rectangle {
            width: list.width
            height: 25
            color: index === root.currentRow ? "#3179CB" : (index % 2 === 0 ? "#454B52" : "#3F454C")
            Text {
                x: 5
                width: 495
                anchors.verticalCenter: parent.verticalCenter
                text: model.filename
                color: "white"
                elide: Text.ElideRight
            }
            Text {
                x: 500
                anchors.verticalCenter: parent.verticalCenter
                text: model.result
                color: "white"
            }
            MouseArea {
                anchors.fill: parent
                onClicked: root.currentRow = index
                onDoubleClicked: {
                    root.currentRow = index
                    root.playSelected()
                }
            }
        }
        DropArea {
            anchors.fill: parent
            onDropped: function(drop) {
                if (drop.hasUrls)
                    root.addUrls(drop.urls)
            }
        }
    }

    Row {
        id: buttons
        x: 10
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        spacing: 20
        WMButton {
            objectName: "addButton"
            text: qsTr("Add")
            onClicked: fileDialog.open()
        }
        WMButton {
            objectName: "removeButton"
            text: qsTr("Remove")
            enabled: !root.verifying
            onClicked: root.removeSelected()
        }
        WMButton {
            objectName: "verifyButton"
            text: qsTr("Verify")
            enabled: !root.verifying
            onClicked: root.verifyAll()
        }
        WMButton {
            objectName: "playButton"
            text: qsTr("Play")
            onClicked: root.playSelected()
        }
    }

    ZoltFileDialog {
        id: fileDialog
        objectName: "fileDialog"
        title: qsTr("Open file")
        nameFilters: [qsTr("Video files (*.avi *.ovx *.mp4)"), qsTr("All files (*)")]
        multiSelect: true
        onFilesAccepted: function(urls) { root.addUrls(urls) }
    }
}
