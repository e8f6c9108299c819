import QtQuick
import QtQuick.Controls
import "qrc:/component"

// Password input of the action forms: bullets by default; while it holds
// text, a button at its right end shows or hides the text. Callers read and
// write only `text`.
FigmaTextField {
    id: field
    property bool revealed: false
    echoMode: revealed ? TextInput.Normal : TextInput.Password
    hasAdditionalBtn: text.length > 0
    onTextChanged: if (text.length === 0) revealed = false

    GlyphButton {
        id: revealButton
        objectName: "revealButton"
        parent: field.additionalBtn
        anchors.centerIn: parent
        visible: field.text.length > 0
        glyph: field.revealed ? "\u25C9" : "\u25CE"
        tooltip: field.revealed ? qsTr("Hide password") : qsTr("Show password")
        onClicked: field.revealed = !field.revealed
        HoverHandler { id: revealHover }
        ToolTip.visible: revealHover.hovered
        ToolTip.text: tooltip
    }
}
