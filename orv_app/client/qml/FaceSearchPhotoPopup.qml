import QtQuick
import QtQuick.Controls

// The search photo beside a face search: shown 250 ms after the pointer
// enters its anchor, closed 250 ms after the pointer left both the anchor and
// the pop-up. The control's search photo when it has one, else an empty
// profile picture; a stacked look for a photo search of several persons.
Popup {
    id: root
    property var faceControl: null
    // The owner's hover state of the anchor.
    property bool anchorHovered: false
    readonly property bool hasPhoto: !!faceControl && faceControl.hasFaceSearchPhoto
    readonly property bool stacked: !!faceControl && faceControl.faceSerachType === 2 && faceControl.resultPersonCount > 1
    readonly property string photoUrl: hasPhoto ? "image://qProvider/faceSearchPhoto" : ""

    // The control's photo changed under the same address: read it again.
    function reload() {
        searchPhoto.source = ""
        searchPhoto.source = Qt.binding(function() { return root.photoUrl })
    }

    width: 140
    height: 140
    padding: 6
    closePolicy: Popup.CloseOnEscape

    onAnchorHoveredChanged: {
        if (anchorHovered) {
            closeTimer.stop()
            openTimer.restart()
        } else {
            openTimer.stop()
            closeTimer.restart()
        }
    }
    Timer { id: openTimer; objectName: "openTimer"; interval: 250; onTriggered: root.open() }
    Timer {
        id: closeTimer
        objectName: "closeTimer"
        interval: 250
        onTriggered: if (!root.anchorHovered && !popupHover.hovered) root.close()
    }
    Connections {
        target: root.faceControl
        ignoreUnknownSignals: true
        function onResultPhotoDownloaded() { root.reload() }
    }

    contentItem: Item {
        HoverHandler {
            id: popupHover
            onHoveredChanged: if (!hovered) closeTimer.restart(); else closeTimer.stop()
        }
        Rectangle {
            objectName: "stackShadow"
            visible: root.stacked
            x: 6
            y: -6
            width: parent.width
            height: parent.height
            color: "#3a3f45"
            radius: 4
        }
        Rectangle {
            anchors.fill: parent
            color: "#262a2f"
            radius: 4
            Image {
                id: searchPhoto
                objectName: "searchPhoto"
                anchors.fill: parent
                anchors.margins: 2
                fillMode: Image.PreserveAspectFit
                cache: false
                source: root.photoUrl
            }
            Text {
                objectName: "emptyProfile"
                visible: !root.hasPhoto
                anchors.centerIn: parent
                text: "\u263A"
                color: "#6b7178"
                font.pixelSize: 48
            }
        }
    }
}
