import QtQuick
import "component"

// A schedule cannot be deleted: the cameras ("camera" mode) or the rules
// ("rule" mode) that use it, as relation items {item_type, rule_name}.
BaseModalPopup {
    id: popup
    objectName: "scheduleRulePopup"
    popupTitle: qsTr("Error")
    popupWidth: 620
    popupHeight: 420
    property var scheduleUsedRuleList: []
    property string displayMode: "rule"
    readonly property string message: displayMode === "camera"
        ? qsTr("The schedule you want to delete is being used by other cameras.") + "\n"
          + qsTr("Please change the schedule setting of the following cameras to other schedule before deleting this schedule.")
        : qsTr("The schedule you want to delete is being used by other rules.") + "\n"
          + qsTr("Please change the schedule setting of the following rules to other schedule before deleting this schedule.")
    signal closeNotify()
    onCloseRequested: closeNotify()

    function typeText(item) { return item && item.item_type === "camera" ? qsTr("Camera") : qsTr("Event Rules") }

    // The page behind does not scroll under the popup.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        onWheel: function (wheel) { wheel.accepted = true }
    }
    Text {
        id: text
        objectName: "scheduleRuleText"
        x: 24
        y: 8
        width: parent.width - 48
        wrapMode: Text.Wrap
        text: popup.message
        color: "#e6e6e6"
        font.pixelSize: 14 + setting.fontOffset
    }
    Rectangle {
        id: frame
        x: 24
        y: text.y + text.height + 12
        width: parent.width - 48
        height: parent.height - y - 70
        color: "#1f2327"
        border.color: "#45494d"
        Row {
            x: 8
            height: 30
            Text { width: frame.width * 0.3; height: 30; verticalAlignment: Text.AlignVCenter; text: qsTr("Type"); color: "#bdbdbd"; font.pixelSize: 13 + setting.fontOffset }
            Text { height: 30; verticalAlignment: Text.AlignVCenter; text: qsTr("Name"); color: "#bdbdbd"; font.pixelSize: 13 + setting.fontOffset }
        }
        ListView {
            objectName: "scheduleRuleRows"
            y: 30
            width: parent.width
            height: parent.height - 30
            clip: true
            model: popup.scheduleUsedRuleList
            delegate: Row {
                x: 8
                height: 28
                readonly property string typeText: popup.typeText(modelData)
                readonly property string nameText: modelData && modelData.rule_name !== undefined ? String(modelData.rule_name) : ""
                Text { width: frame.width * 0.3; height: 28; verticalAlignment: Text.AlignVCenter; text: parent.typeText; color: "#e6e6e6"; font.pixelSize: 13 + setting.fontOffset }
                Text { width: frame.width * 0.7 - 16; height: 28; verticalAlignment: Text.AlignVCenter; elide: Text.ElideRight; text: parent.nameText; color: "#e6e6e6"; font.pixelSize: 13 + setting.fontOffset }
            }
        }
    }
    FigmaButton {
        objectName: "scheduleRuleOk"
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        text: qsTr("Ok")
        onClicked: popup.closeNotify()
    }
}
