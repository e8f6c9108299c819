import QtQuick
import QtQuick.Controls

// Attachment grid: 4 × 2 cells of files, then one add cell while there is room.
Item {
    id: grid
    property int maxFileCount: 8
    property int fileCount: 0
    property alias model: files
    signal addRequested()

    ListModel { id: files }

    function recount() {
        var n = 0
        for (var i = 0; i < files.count; ++i)
            if (files.get(i).isFile) ++n
        fileCount = n
    }
    function dropAddCells() {
        for (var i = files.count - 1; i >= 0; --i)
            if (!files.get(i).isFile) files.remove(i)
    }
    function addCellIfRoom() {
        var n = 0
        for (var i = 0; i < files.count; ++i) if (files.get(i).isFile) ++n
        if (n > 0 && n < maxFileCount)
            files.append({ isFile: false, overMaxSize: false, fileSize: 0, name: "", info: "", fullPath: "" })
    }
    function appendFile(record) {
        dropAddCells()
        files.append(record)
        addCellIfRoom()
        recount()
    }
    function removeFile(index) {
        files.remove(index)
        dropAddCells()
        addCellIfRoom()
        recount()
    }

    Rectangle { anchors.fill: parent; color: "#33393f"; border.color: "#2a2e33" }

    Grid {
        columns: 4
        Repeater {
            model: files
            delegate: Item {
                width: grid.width / 4; height: grid.height / 2
                Rectangle {
                    anchors.fill: parent; anchors.margins: 3
                    color: model.isFile ? "#5b6067" : "transparent"
                    visible: model.isFile
                    Column {
                        anchors { left: parent.left; right: removeButton.left; verticalCenter: parent.verticalCenter; leftMargin: 6 }
                        Text { width: parent.width; text: model.name; color: "white"; elide: Text.ElideRight; font.pixelSize: 12 }
                        Text { width: parent.width; text: model.info; color: model.overMaxSize ? "red" : "#c8ccd0"; elide: Text.ElideRight; font.pixelSize: 12 }
                    }
                    AssistpanelTransparentButton {
                        id: removeButton
                        objectName: "removeFile" + index
                        anchors { right: parent.right; top: parent.top; margins: 2 }
                        width: 14; height: 14
                        source: "qrc:/images/ic_close_cell.svg"
                        onClicked: grid.removeFile(index)
                    }
                }
                AssistpanelPanelTextButton {
                    visible: !model.isFile
                    anchors.centerIn: parent
                    width: 40; text: "+"
                    onClicked: grid.addRequested()
                }
            }
        }
    }
    // The empty grid: "+" at the top left and a hint.
    Row {
        visible: files.count === 0
        x: 6; y: 6; spacing: 10
        AssistpanelPanelTextButton { objectName: "emptyAddButton"; width: 40; text: "+"; onClicked: grid.addRequested() }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Upload a screenshot or file that helps illustrate the issue.")
            color: "#c8ccd0"; font.pixelSize: 12
        }
    }
}
