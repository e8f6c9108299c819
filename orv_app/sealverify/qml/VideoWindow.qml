import QtQuick
import QtQuick.Controls
import QtQuick.Window
import zolt.fileplayer 1.0

// The playback window: the file's video, its time stamp, a timeline and the
// skip and play buttons.
Window {
    id: root
    width: 1024
    height: 650
    title: qsTr("File Playback")
    color: "#33393f"

    property string filePath: ""
    property string fontFamily: "Segoe UI Symbol"
    property bool keepAspectRatio: false
    property alias player: player
    readonly property bool timeShown: player.currentTime.getTime() > 0

    // The locale's short date with four-digit years and two-digit months and
    // days, then the time to the millisecond.
    function localStamp(ms) {
        var format = Qt.locale().dateFormat(Locale.ShortFormat)
        format = format.replace(/y+/gi, "yyyy").replace(/M+/g, "MM").replace(/d+/g, "dd")
        return Qt.formatDateTime(new Date(ms), format + " hh:mm:ss.zzz")
    }

    WMPlayer {
        id: player
        filePath: root.filePath
        output: videoOutput
        streamMode: WMPlayer.Playback
    }

    onVisibleChanged: {
        if (!visible)
            return
        player.startTimeMs = 0
        player.release()
        player.create()
        player.play()
    }

    Rectangle {
        id: videoArea
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: slider.top
        anchors.bottomMargin: 5
        color: "black"

        WMVideoOutput {
            id: videoOutput
            objectName: "videoOutput"
            anchors.fill: parent
            fillMode: root.keepAspectRatio ? WMVideoOutput.KeepAspectRatio : WMVideoOutput.Stretch
        }

        Text {
            objectName: "timeStamp"
            x: 10
            y: 10
            visible: root.timeShown
            color: "#bbdaff"
            style: Text.Outline
            font.family: "Arial"
            font.bold: true
            font.pixelSize: 16
            text: root.localStamp(player.currentTime.getTime())
        }
    }

    Slider {
        id: slider
        objectName: "timeline"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: buttonRow.top
        width: root.width - 40
        height: 20
        from: 0
        to: player.duration
        stepSize: 1
        enabled: positionText.visible
        onPressedChanged: if (!pressed) player.seek(value)

        background: Rectangle {
            x: slider.leftPadding
            y: slider.topPadding + slider.availableHeight / 2 - height / 2
            width: slider.availableWidth
            height: 4
            radius: 2
            color: "#c0c0c0"
            Rectangle {
                width: slider.visualPosition * parent.width
                height: parent.height
                radius: 2
                color: "#4a90d9"
            }
        }
        handle: Rectangle {
            x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
            y: slider.topPadding + slider.availableHeight / 2 - height / 2
            width: 14
            height: 14
            radius: 7
            color: slider.pressed ? "#3a7bc8" : "#4a90d9"
            border.color: "#2a5a9a"
        }

        Connections {
            target: player
            function onCurrentTimeChanged() {
                if (!slider.pressed)
                    slider.value = player.currentTime.getTime() - player.startTimeMs
            }
        }

        MouseArea {
            id: hover
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.NoButton
        }
    }

    Rectangle {
        id: tip
        objectName: "hoverTip"
        visible: hover.containsMouse && !slider.pressed && positionText.visible
        width: Math.min(tipText.implicitWidth, 330) + 20
        height: tipText.height + 10
        x: Math.max(0, Math.min(root.width - width, slider.x + hover.mouseX - width / 2))
        y: slider.y - 8 - height
        Text {
            id: tipText
            x: 10
            y: 5
            width: 330
            wrapMode: Text.Wrap
            font.family: root.fontFamily
            font.pixelSize: 14
            color: "#2f2f2f"
            text: root.localStamp(hover.mouseX / slider.width * player.duration + player.startTimeMs)
        }
    }

    Item {
        id: buttonRow
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 40

        Text {
            id: positionText
            objectName: "positionText"
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            visible: root.timeShown
            color: "white"
            font.pixelSize: 14
            text: root.localStamp(slider.value + player.startTimeMs)
        }

        Row {
            anchors.centerIn: parent
            spacing: 10
            Button {
                objectName: "backButton"
                width: 50
                height: 25
                font.family: root.fontFamily
                font.pixelSize: 16
                text: "\u23EA"
                onClicked: player.seek(Math.max(0, player.currentTime.getTime() - player.startTimeMs - 10000))
            }
            Button {
                objectName: "playPauseButton"
                width: 50
                height: 25
                font.family: root.fontFamily
                font.pixelSize: 16
                text: player.playState === WMPlayer.Paused ? "\u23F5" : "\u23F8"
                onClicked: {
                    if (player.playState === WMPlayer.Paused)
                        player.play()
                    else
                        player.pause()
                }
            }
            Button {
                objectName: "forwardButton"
                width: 50
                height: 25
                font.family: root.fontFamily
                font.pixelSize: 16
                text: "\u23E9"
                onClicked: player.seek(Math.min(player.duration,
                                                player.currentTime.getTime() - player.startTimeMs + 10000))
            }
        }
    }
}
