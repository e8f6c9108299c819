import QtQuick
import "component"

// The cameras that use a schedule: one row per camera, a check mark per use.
// `eventKey` names the rows' event flag ("event" in the camera pages,
// "eventRecording" in the rule wizard).
Item {
    id: table
    property var rows: []
    property string eventKey: "event"
    property string eventTitle: qsTr("Event recording")
    readonly property var titles: [qsTr("Channel"), qsTr("Continuous recording"), qsTr("Edge Recording"),
                                   qsTr("Auto snapshot"), eventTitle]
    readonly property real firstWidth: width * 0.32
    readonly property real otherWidth: (width - firstWidth) / 4

    function columnX(i) { return i === 0 ? 0 : firstWidth + (i - 1) * otherWidth }
    function columnWidth(i) { return i === 0 ? firstWidth : otherWidth }

    Rectangle { anchors.fill: parent; color: "#1f2327"; border.color: "#45494d" }
    Repeater {
        model: table.titles.length
        Text {
            x: table.columnX(index) + 8
            width: table.columnWidth(index) - 16
            height: 30
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            text: table.titles[index]
            color: "#bdbdbd"
            font.pixelSize: 13 + setting.fontOffset
        }
    }
    ListView {
        objectName: "usageRows"
        y: 30
        width: parent.width
        height: parent.height - 30
        clip: true
        model: table.rows
        delegate: Item {
            width: ListView.view.width
            height: 28
            // An array gives its rows as modelData, a list model as roles.
            readonly property var row: model.modelData !== undefined ? model.modelData : model
            readonly property var marks: [row.normal, row.edge, row.snapshot, row[table.eventKey]]
            Text {
                x: 8
                width: table.firstWidth - 16
                height: parent.height
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                text: row.channelName
                color: "#e6e6e6"
                font.pixelSize: 13 + setting.fontOffset
            }
            Repeater {
                model: 4
                Text {
                    x: table.columnX(index + 1) + 8
                    height: 28
                    verticalAlignment: Text.AlignVCenter
                    text: marks[index] ? "\u2713" : ""
                    color: "#1c8ae7"
                    font.pixelSize: 14 + setting.fontOffset
                }
            }
        }
    }
}
