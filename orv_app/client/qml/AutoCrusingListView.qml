import QtQuick
import "component"

// The tour rows of the auto-cruising dialog: preset name and dwell interval.
// The snapshot column stays hidden; each row still carries its `check`
// value, which is sent as the snapshot flag.
Item {
    id: view
    width: 330
    height: 200

    property alias listViewSelectedIdx: list.currentIndex
    readonly property int listViewCount: rows.count

    function clear() { rows.clear() }
    function appendItem(obj) { rows.append(obj) }
    function removeItem(index) {
        if (index >= 0 && index < rows.count)
            rows.remove(index)
    }
    function getItem(index) { return rows.get(index) }
    function setItem(index, obj) {
        if (index >= 0 && index < rows.count)
            rows.set(index, obj)
    }
    function setSelectedBarToEnd() { list.currentIndex = rows.count - 1 }

    ListModel { id: rows }

    Rectangle { anchors.fill: parent; color: "#1f2327"; border.color: "#4a525b" }
    Row {
        id: header
        x: 8
        height: 28
        Text { width: 200; height: parent.height; verticalAlignment: Text.AlignVCenter; text: qsTr("Preset point"); color: "#8d969e" }
        Text { width: 100; height: parent.height; verticalAlignment: Text.AlignVCenter; text: qsTr("Interval"); color: "#8d969e" }
        Text { visible: false; text: qsTr("Snapshot") }
    }
    ListView {
        id: list
        objectName: "autoCruisingList"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: rows
        currentIndex: -1
        delegate: Rectangle {
            width: list.width
            height: 28
            color: ListView.isCurrentItem ? "#1c8ae7" : "transparent"
            Row {
                x: 8
                height: parent.height
                Text { width: 200; height: parent.height; verticalAlignment: Text.AlignVCenter; text: model.name; color: "#e6e6e6"; elide: Text.ElideRight }
                Text { width: 100; height: parent.height; verticalAlignment: Text.AlignVCenter; text: model.interval; color: "#e6e6e6" }
                PanelCheckBox { visible: false; checked: model.check }
            }
            MouseArea { anchors.fill: parent; onClicked: list.currentIndex = index }
        }
    }
}
