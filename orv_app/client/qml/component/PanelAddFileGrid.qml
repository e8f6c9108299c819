import QtQuick

// Grid of attached files with an add tile, up to maxFileCount files. The add
// tile asks the owner to choose a file (chooseFile); the owner appends it.
Item {
    id: grid
    implicitWidth: 420
    implicitHeight: flow.implicitHeight + hint.implicitHeight + 8
    property int maxFileCount: 5
    readonly property int currentFileCount: files.count
    property bool readOnly: false
    property real tileSize: 72
    signal chooseFile()

    function appendItem(entry) {
        if (files.count >= grid.maxFileCount)
            return false
        files.append({ name: entry.name !== undefined ? String(entry.name) : "",
                       path: entry.path !== undefined ? String(entry.path) : "",
                       size: entry.size !== undefined ? Number(entry.size) : 0 })
        return true
    }
    function clearListModel() { files.clear() }
    function getItem(index) { return index >= 0 && index < files.count ? files.get(index) : null }
    function removeItem(index) { if (index >= 0 && index < files.count) files.remove(index) }

    ListModel { id: files }

    Flow {
        id: flow
        width: parent.width
        spacing: 8
        Repeater {
            model: files
            Rectangle {
                width: grid.tileSize; height: grid.tileSize
                radius: 4
                color: "#323941"
                border.color: "#4a525b"
                Text {
                    anchors.fill: parent
                    anchors.margins: 4
                    text: model.name
                    wrapMode: Text.WrapAnywhere
                    elide: Text.ElideRight
                    color: "#e6e6e6"
                    font.pixelSize: 11 + setting.fontOffset
                }
                GlyphButton {
                    visible: !grid.readOnly
                    anchors.right: parent.right
                    anchors.top: parent.top
                    glyph: "\u2715"
                    onClicked: grid.removeItem(index)
                }
            }
        }
        Rectangle {
            objectName: "addTile"
            visible: !grid.readOnly && files.count < grid.maxFileCount
            width: grid.tileSize; height: grid.tileSize
            radius: 4
            color: addArea.containsMouse ? "#3a4149" : "transparent"
            border.color: "#908F8F"
            Text { anchors.centerIn: parent; text: "+"; color: "#e6e6e6"; font.pixelSize: 24 + setting.fontOffset }
            MouseArea { id: addArea; anchors.fill: parent; hoverEnabled: true; onClicked: grid.chooseFile() }
        }
    }
    Text {
        id: hint
        y: flow.y + flow.height + 8
        width: parent.width
        wrapMode: Text.Wrap
        text: qsTr("Upload a screenshot or file that helps illustrate the issue.")
        color: "#8d969e"
        font.pixelSize: 12 + setting.fontOffset
    }
}
