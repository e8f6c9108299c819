import QtQuick
import "../component"

// Time spent collecting the logs, counted while shown and reset when hidden.
BaseDialog {
    id: dlg
    property int elapsedSecs: 0
    property int tickMs: 1000
    function two(n) { return (n < 10 ? "0" : "") + n }
    readonly property string elapsedText: qsTr("Elapsed time:") + " " + two(Math.floor(elapsedSecs / 3600)) + " " + qsTr("Hour(s)")
                                          + " " + two(Math.floor(elapsedSecs / 60) % 60) + " " + qsTr("Minute(s)")
                                          + " " + two(elapsedSecs % 60) + " " + qsTr("Second(s)")
    signal reject()

    title: qsTr("Get logs")
    resizableWidth: false
    resizableHeight: false
    width: 600
    height: 220

    onVisibleChanged: {
        if (visible) {
            ticker.restart()
        } else {
            ticker.stop()
            elapsedSecs = 0
        }
    }
    Connections {
        target: globalData
        function onLogoutCloseCheckNotify() { dlg.hide() }
    }
    Timer { id: ticker; interval: dlg.tickMs; repeat: true; onTriggered: dlg.elapsedSecs += 1 }

    ZoltText {
        objectName: "elapsedText"
        x: 24
        y: dlg.dragStripHeight + 10
        text: dlg.elapsedText
    }
    DialogButton {
        objectName: "cancelButton"
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        text: qsTr("Cancel")
        onClicked: { dlg.reject(); dlg.close() }
    }
}
