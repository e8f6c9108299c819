import QtQuick
import "modelutil.js" as ModelUtil

// The member list of a login profile: one row per member server (its alias,
// else its name, else the device's cloud name, else its address) with the
// server-type badge, at most maximumHeight high, and a close button.
ZoltPopupItem {
    id: popup
    objectName: "loginProfileMemberListPopup"
    width: 320
    height: Math.min(maximumHeight, column.implicitHeight)

    property var profileServerMemeberListModel: []
    property real maximumHeight: 277

    function labelOf(index) {
        var m = ModelUtil.get(profileServerMemeberListModel, index) || {}
        return String(m.serverAliasName || m.serverName || m.cloudDeviceName || m.ip || "")
    }

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: "#2b2f34"
        border.color: "#3c4046"
    }

    Column {
        id: column
        width: popup.width
        topPadding: 8
        bottomPadding: 8
        Item {
            width: popup.width
            height: 28
            ZoltText { x: 12; anchors.verticalCenter: parent.verticalCenter; text: qsTr("Servers"); fontSize: 13 }
            GlyphButton {
                objectName: "memberListClose"
                anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                glyph: "✕"
                tooltip: qsTr("Close")
                onClicked: popup.close()
            }
        }
        ListView {
            id: list
            objectName: "memberRows"
            width: popup.width
            height: Math.min(contentHeight, popup.maximumHeight - 44)
            clip: true
            model: ModelUtil.count(popup.profileServerMemeberListModel)
            delegate: Item {
                width: list.width
                height: 32
                ZoltText {
                    x: 12
                    width: parent.width - 130
                    anchors.verticalCenter: parent.verticalCenter
                    elide: Text.ElideRight
                    text: popup.labelOf(index)
                }
                ServerTypeBadge {
                    anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                    serverType: String(ModelUtil.field(popup.profileServerMemeberListModel, index, "serverType", ""))
                }
            }
        }
    }
}
