import QtQuick
import "qrc:/component"
import "EventRuleEmailCheck.js" as Check

// The mail form's receivers: one address per row, 1 to 5 rows. `text` is the
// list as the server keeps it (trimmed non-empty rows joined by ","); rows
// are loaded from it with load().
Column {
    id: list
    objectName: "emailReceiverList"
    property var rows: [""]
    readonly property int maxRows: Check.maxReceiverRows
    readonly property string text: Check.receiverText(rows)
    readonly property bool valid: Check.receiversValid(rows)
    signal edited()
    spacing: 4

    function load(receiverText) { list.rows = Check.receiverRows(receiverText) }
    function setRow(i, value) {
        var r = list.rows.slice()
        r[i] = value
        list.rows = r
        list.edited()
    }
    function addAfter(i) {
        if (list.rows.length >= list.maxRows)
            return
        var r = list.rows.slice()
        r.splice(i + 1, 0, "")
        list.rows = r
        list.edited()
    }
    function remove(i) {
        var r = list.rows.slice()
        if (r.length === 1)
            r[0] = ""
        else
            r.splice(i, 1)
        list.rows = r
        list.edited()
    }

    Repeater {
        model: list.rows.length
        delegate: Column {
            width: list.width
            spacing: 2
            readonly property string value: list.rows[index] === undefined ? "" : list.rows[index]
            readonly property bool bad: value.trim() !== "" && !Check.isReceiver(value)
            Text {
                visible: index === 0
                text: qsTr("Receiver") + ":"
                color: "#c0c6cc"
                font.pixelSize: 13 + setting.fontOffset
            }
            Row {
                spacing: 4
                FigmaTextField {
                    objectName: "receiverField" + index
                    width: list.width - 2 * 34 - 8; height: 34
                    hintText: qsTr("Receiver")
                    text: value
                    hasError: bad
                    onTextChanged: if (text !== value) list.setRow(index, text)
                }
                GlyphButton {
                    objectName: "addReceiverButton" + index
                    width: 34; height: 34
                    glyph: "+"
                    enabled: list.rows.length < list.maxRows
                    opacity: enabled ? 1 : 0.4
                    onClicked: list.addAfter(index)
                }
                GlyphButton {
                    objectName: "removeReceiverButton" + index
                    width: 34; height: 34
                    glyph: "\u2212"
                    onClicked: list.remove(index)
                }
            }
            Text {
                visible: bad
                text: qsTr("Please enter a valid email address.")
                color: "#e5484d"
                font.pixelSize: 12 + setting.fontOffset
            }
        }
    }
}
