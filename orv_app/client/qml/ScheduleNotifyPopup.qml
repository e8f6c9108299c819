import QtQuick
import "component"

// A schedule cannot be deleted: the cameras that record with it.
BaseModalPopup {
    id: popup
    objectName: "scheduleNotifyPopup"
    popupTitle: qsTr("Error")
    popupWidth: 720
    popupHeight: 420
    property var scheduleRecordingListModel: []
    readonly property string message: qsTr("The schedule you want to delete is being used by other cameras.") + "\n"
        + qsTr("Please change the schedule setting of the following cameras to other schedule before deleting this schedule.")
    signal closeNotify()
    onCloseRequested: closeNotify()

    Text {
        id: text
        objectName: "scheduleNotifyText"
        x: 24
        y: 8
        width: parent.width - 48
        wrapMode: Text.Wrap
        text: popup.message
        color: "#e6e6e6"
        font.pixelSize: 14 + setting.fontOffset
    }
    ScheduleUsageTable {
        objectName: "scheduleNotifyTable"
        x: 24
        y: text.y + text.height + 12
        width: parent.width - 48
        height: parent.height - y - 70
        rows: popup.scheduleRecordingListModel
        eventKey: "event"
    }
    FigmaButton {
        objectName: "scheduleNotifyOk"
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        text: qsTr("Ok")
        onClicked: popup.closeNotify()
    }
}
