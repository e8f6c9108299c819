import QtQuick
import "../../component"
import "EventRuleTypes.js" as Types

// The events or the actions of an expanded rule row: name, type (icon and
// name) and the sources or targets in a name-list cell.
Column {
    id: table
    property var headers: []
    property var rows: []
    spacing: 0
    Row {
        height: 28
        Repeater {
            model: table.headers
            delegate: ZoltText {
                width: table.width / 3
                height: 28
                verticalAlignment: Text.AlignVCenter
                text: modelData
                textFormat: Text.PlainText
                fontSize: 12
                color: "#a0a6ac"
            }
        }
    }
    Repeater {
        model: table.rows
        delegate: Rectangle {
            objectName: "detailRow" + index
            width: table.width
            height: 30
            color: index % 2 ? "#2b3035" : "#262b30"
            ZoltText {
                objectName: "detailName"
                x: 0
                width: table.width / 3 - 8
                anchors.verticalCenter: parent.verticalCenter
                text: modelData.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                fontSize: 13
            }
            Row {
                x: table.width / 3
                width: table.width / 3 - 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Image { source: Types.getTypeIcon(modelData.typeKey); sourceSize: Qt.size(16, 16); width: 16; height: 16 }
                ZoltText {
                    objectName: "detailType"
                    width: parent.width - 20
                    text: modelData.type
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    fontSize: 13
                }
            }
            EventRuleCameraListCell {
                objectName: "detailNames"
                x: 2 * table.width / 3
                width: table.width / 3 - 4
                anchors.verticalCenter: parent.verticalCenter
                names: modelData.names
            }
        }
    }
}
