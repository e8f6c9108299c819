import QtQuick

// A menu of the session's servers (dataService.autonomyList, kept in step);
// choosing one emits selected(server guid).
ZoltPopupItem {
    id: menu
    objectName: "serverSelectMenu"
    width: 260
    height: column.implicitHeight + 12

    readonly property alias servers: model

    signal selected(string guid)

    function choose(index) {
        if (index < 0 || index >= model.count)
            return
        selected(model.get(index).guid)
        close()
    }

    ServerListSync { id: model; checkNew: false }

    Rectangle { anchors.fill: parent; radius: 6; color: "#2b2f34"; border.color: "#3c4046" }
    Column {
        id: column
        y: 6
        width: menu.width
        Repeater {
            model: model
            delegate: Item {
                width: menu.width
                height: 30
                ZoltText {
                    x: 12
                    width: parent.width - 24
                    anchors.verticalCenter: parent.verticalCenter
                    elide: Text.ElideRight
                    text: model.name + " (" + model.ip + ")"
                }
                MouseArea { anchors.fill: parent; onClicked: menu.choose(index) }
            }
        }
    }
}
