import QtQuick
import QtQuick.Controls

// Multi-line text edit with a hint text and an optional maximum length
// (maxTextLength -1 for none); characters matching skipPattern are dropped.
Item {
    id: edit
    implicitWidth: 300
    implicitHeight: 100
    property alias text: area.text
    property string hintText: ""
    property int maxTextLength: -1
    property var skipPattern: null
    property alias readOnly: area.readOnly
    property int fontSize: 14
    property alias textArea: area
    property bool _cleaning: false

    function clearText() { area.text = "" }

    function cleaned(t) {
        if (edit.skipPattern) {
            var p = edit.skipPattern
            var re = p instanceof RegExp ? new RegExp(p.source, p.flags.indexOf("g") >= 0 ? p.flags : p.flags + "g")
                                         : new RegExp(String(p), "g")
            t = t.replace(re, "")
        }
        if (edit.maxTextLength >= 0 && t.length > edit.maxTextLength)
            t = t.substring(0, edit.maxTextLength)
        return t
    }

    Rectangle {
        anchors.fill: parent
        radius: 2
        color: "#1f2327"
        border.color: area.activeFocus && !edit.readOnly ? "#1c8ae7" : "#4a525b"
    }
    ScrollView {
        id: scroller
        anchors.fill: parent
        anchors.margins: 1
        TextArea {
            id: area
            objectName: "textArea"
            wrapMode: TextEdit.Wrap
            color: "#e6e6e6"
            selectByMouse: true
            placeholderText: edit.hintText
            placeholderTextColor: "#6b737b"
            background: null
            font.pixelSize: edit.fontSize + setting.fontOffset
            onTextChanged: {
                if (edit._cleaning)
                    return
                var c = edit.cleaned(text)
                if (c !== text) {
                    var pos = Math.min(cursorPosition, c.length)
                    edit._cleaning = true
                    text = c
                    edit._cleaning = false
                    cursorPosition = pos
                }
            }
        }
    }
}
