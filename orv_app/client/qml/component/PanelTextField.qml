import QtQuick
import QtQuick.Controls

// Single-line text field of the client. Every change of the text is cleaned
// (an input the validator refuses is emptied, only the first line is kept,
// characters matching skipPattern are dropped); the text is written back only
// when cleaning changed it, so a binding of `text` to a model value survives
// clean values.
FocusScope {
    id: field
    implicitWidth: 200
    implicitHeight: 32

    property alias text: input.text
    property string hintText: ""
    property alias echoMode: input.echoMode
    property alias validator: input.validator
    property alias maximumLength: input.maximumLength
    property var skipPattern: null
    property alias readOnly: input.readOnly
    property bool hasClearBtn: false
    property bool hasEyeBtn: false
    // A field whose text is secret (a password field, with its reveal button
    // or shown hidden): automation reports it masked, revealed or not.
    readonly property bool automationMaskedField: hasEyeBtn || input.echoMode !== TextInput.Normal
    property bool hasAdditionalBtn: false
    property real additionalBtnWidth: 28
    property string iconSource: ""
    property bool userFocus: true
    property int fontSize: 14
    property alias horizontalAlignment: input.horizontalAlignment
    property alias textInput: input
    property color textColor: "#e6e6e6"
    property color borderColor: "#4a525b"
    property color focusBorderColor: "#1c8ae7"
    property color fillColor: "#1f2327"
    property color hintColor: "#6b737b"
    property bool passwordVisible: false
    // Masked fields never report their text to the automation interface.
    readonly property bool automationMasked: hasEyeBtn || echoMode === TextInput.Password
                                             || echoMode === TextInput.PasswordEchoOnEdit
    readonly property bool hintVisible: input.text.length === 0 && !input.activeFocus
    readonly property bool clearBtnVisible: hasClearBtn && input.text.length > 0 && !readOnly
    readonly property bool keyboardBtnVisible: globalData.virtualKeyboard !== null
                                               && globalData.virtualKeyboard !== undefined
                                               && !globalData.virtualKeyboard.visible
                                               && input.activeFocus
    readonly property bool textOverflows: input.echoMode === TextInput.Normal && input.contentWidth > input.width
    property alias additionalBtn: additionalSlot

    signal accepted()
    signal cleared()
    signal textEdited()

    Accessible.role: Accessible.EditableText
    Accessible.passwordEdit: automationMasked
    Accessible.name: automationMasked ? "" : input.text

    function getActiveFocus() { return input.activeFocus }
    function selectAll() { input.selectAll() }
    function forceInputFocus() { input.forceActiveFocus() }

    property bool _acceptedThisPass: false
    property bool _cleaning: false

    // Whether the validator refuses the text outright (an unfinished but
    // possible input is not refused). A probe field with the same validator
    // takes the text through insert(), which drops refused text.
    function validatorRefuses(t) {
        if (!input.validator || t.length === 0)
            return false
        probe.validator = input.validator
        probe.text = ""
        probe.insert(0, t)
        return probe.text !== t
    }

    function cleanText(t) {
        if (validatorRefuses(t))
            return ""
        var brk = t.search(/[\r\n\u2028\u2029]/)
        if (brk >= 0)
            t = t.substring(0, brk)
        if (field.skipPattern) {
            var re = field.skipPattern instanceof RegExp
                    ? new RegExp(field.skipPattern.source, field.skipPattern.flags.indexOf("g") >= 0 ? field.skipPattern.flags : field.skipPattern.flags + "g")
                    : new RegExp(String(field.skipPattern), "g")
            t = t.replace(re, "")
        }
        return t
    }

    function tryAccept() {
        if (field._acceptedThisPass)
            return
        if (input.validator && !input.acceptableInput)
            return
        field._acceptedThisPass = true
        Qt.callLater(function () { field._acceptedThisPass = false })
        field.accepted()
    }

    function clear() {
        input.text = ""
        field.cleared()
    }

    TextInput {
        id: probe
        visible: false
    }

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 2
        color: field.fillColor
        border.color: input.activeFocus && !field.readOnly ? field.focusBorderColor : field.borderColor
        opacity: field.enabled ? 1 : 0.5
    }

    Image {
        id: leadIcon
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        source: field.iconSource
        visible: field.iconSource !== ""
        width: visible ? 16 : 0
        height: 16
    }

    TextInput {
        id: input
        objectName: "textInput"
        readonly property bool automationMaskedField: field.automationMaskedField
        x: leadIcon.visible ? leadIcon.x + leadIcon.width + 6 : 8
        width: buttons.x - x - 4
        anchors.verticalCenter: parent.verticalCenter
        clip: true
        color: field.textColor
        selectionColor: "#1c8ae7"
        selectByMouse: true
        passwordCharacter: "*"
        echoMode: TextInput.Normal
        font.pixelSize: field.fontSize + setting.fontOffset
        focus: true
        activeFocusOnPress: field.userFocus

        onTextChanged: {
            if (field._cleaning)
                return
            var cleaned = field.cleanText(text)
            if (cleaned !== text) {
                field._cleaning = true
                text = cleaned
                field._cleaning = false
            }
        }
        onTextEdited: field.textEdited()
        Keys.onReturnPressed: function (event) { field.handleReturn(event) }
        Keys.onEnterPressed: function (event) { field.handleReturn(event) }
    }

    function handleReturn(event) {
        // A Return that ends an input-method composition on macOS is the input
        // method's, not an accept.
        if (globalData.isMacOS && input.inputMethodComposing) {
            event.accepted = false
            return
        }
        field.tryAccept()
    }

    Text {
        id: hint
        anchors.fill: input
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: input.horizontalAlignment
        text: field.hintText
        color: field.hintColor
        elide: Text.ElideRight
        visible: field.hintVisible
        font.pixelSize: field.fontSize + setting.fontOffset
    }

    Row {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        GlyphButton {
            id: keyboardBtn
            objectName: "keyboardButton"
            visible: field.keyboardBtnVisible
            glyph: "\u2328"
            onClicked: {
                var kb = globalData.virtualKeyboard
                if (kb && typeof kb.open === "function")
                    kb.open()
                else if (kb)
                    kb.visible = true
            }
        }
        GlyphButton {
            id: clearBtn
            objectName: "clearButton"
            visible: field.clearBtnVisible
            glyph: "\u2715"
            onClicked: field.clear()
        }
        GlyphButton {
            id: eyeBtn
            objectName: "eyeButton"
            visible: field.hasEyeBtn
            glyph: field.passwordVisible ? "\u25C9" : "\u25CE"
            onClicked: {
                field.passwordVisible = !field.passwordVisible
                input.echoMode = field.passwordVisible ? TextInput.Normal : TextInput.Password
            }
        }
        Item {
            id: additionalSlot
            visible: field.hasAdditionalBtn
            width: visible ? field.additionalBtnWidth : 0
            height: field.height
        }
    }

    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered && field.textOverflows
    ToolTip.delay: 1000
    ToolTip.text: input.text
}
