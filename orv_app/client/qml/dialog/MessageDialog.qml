import QtQuick

// A message with a title and a row of buttons; reports the clicked button.
BaseDialog {
    id: dlg
    property string text: ""
    property var buttons: ["Ok"]
    signal buttonClicked(string name)
    width: 480
    height: Math.max(180, body.implicitHeight + 110)

    Text {
        objectName: "dialogTitle"
        anchors { left: parent.left; top: parent.top; margins: 16 }
        text: dlg.title
        color: "white"
        font.bold: true
        font.pixelSize: setting.fontOffset + 15
    }
    Text {
        id: body
        objectName: "dialogText"
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16; topMargin: 48 }
        text: dlg.text
        wrapMode: Text.Wrap
        color: "#e0e0e0"
        font.pixelSize: setting.fontOffset + 13
    }
    Row {
        anchors { right: parent.right; bottom: parent.bottom; margins: 16 }
        spacing: 8
        Repeater {
            model: dlg.buttons
            delegate: Rectangle {
                objectName: "dialogButton_" + modelData
                width: 88; height: 30; radius: 2
                color: ma.pressed ? "#5c86b8" : "#749bca"
                Text { anchors.centerIn: parent; text: qsTr(modelData); color: "white"
                       font.pixelSize: setting.fontOffset + 13 }
                MouseArea { id: ma; anchors.fill: parent
                            onClicked: { dlg.close(); dlg.buttonClicked(modelData) } }
            }
        }
    }
}
