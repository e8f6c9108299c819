import QtQuick
import QtQuick.Controls

// Multi-line input of the flat family. Return makes a new line unless
// blockReturn is set; maxLength 0 means no limit.
Item {
    id: box
    implicitWidth: 300
    implicitHeight: 96
    property alias text: area.text
    property alias placeholderText: area.placeholderText
    property int maxLength: 0
    property bool hasError: false
    property alias readOnly: area.readOnly
    property bool blockReturn: false
    property int fontSize: 14
    property alias textArea: area
    property bool _cleaning: false
    signal edited(string text)

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: "transparent"
        border.color: box.hasError ? "#e5484d" : (area.activeFocus && !box.readOnly ? "#1c8ae7" : "#908F8F")
    }
    ScrollView {
        anchors.fill: parent
        anchors.margins: 1
        TextArea {
            id: area
            objectName: "textArea"
            wrapMode: TextEdit.Wrap
            color: "#f2f2f2"
            placeholderTextColor: "#8c8c8c"
            selectByMouse: true
            background: null
            font.pixelSize: box.fontSize + setting.fontOffset
            Keys.onPressed: function (event) {
                if (box.blockReturn && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter))
                    event.accepted = true
            }
            onTextChanged: {
                if (box._cleaning)
                    return
                if (box.maxLength > 0 && text.length > box.maxLength) {
                    var pos = Math.min(cursorPosition, box.maxLength)
                    box._cleaning = true
                    text = text.substring(0, box.maxLength)
                    box._cleaning = false
                    cursorPosition = pos
                }
                if (activeFocus)
                    box.edited(text)
            }
        }
    }
}
