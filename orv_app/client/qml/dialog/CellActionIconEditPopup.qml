import QtQuick
import QtQuick.Controls
import "../component"

// Edits one action icon of a video cell: glyph, colour, name and the HTTP
// request a click sends (method, URL, headers, and for POST and PUT the
// content type and body), with a "Test" that sends the request once. It works
// on a copy of the record; "Ok" hands back that copy with the edited keys,
// keys this client does not know untouched. An icon whose method this client
// does not know keeps its whole action: only glyph and colour change.
BaseDialog {
    id: dlg
    objectName: "cellActionIconEditPopup"

    readonly property var glyphs: ["switch", "door", "doorbell", "light", "alarm", "fan", "plug", "dazu"]
    readonly property var colors: ["#616161", "#E53935", "#FB8C00", "#FDD835", "#43A047", "#1E88E5", "#8E24AA", "#263238"]
    readonly property var methods: ["GET", "POST", "PUT", "DELETE"]
    readonly property var contentTypes: ["application/json", "application/x-www-form-urlencoded", "text/plain"]
    readonly property int maxHeaders: 8
    readonly property int maxVisibleHeaders: 3
    readonly property int headerRowHeight: 32
    readonly property var headerNameRegex: /^[A-Za-z0-9!#$%&'*+\-.^_`|~]+$/
    readonly property string testGuid: "cellactionicon-test"

    property string channelId: ""
    property bool isNew: false
    property var record: ({})
    property string glyph: "dazu"
    property string badgeColor: "#1E88E5"
    property string method: "GET"
    property string contentType: contentTypes[0]
    property bool testing: false
    property string testResult: ""
    property alias nameText: nameField.text
    property alias urlText: urlField.text
    property alias bodyText: bodyField.text
    property alias headerModel: headerRows

    readonly property bool methodKnown: methods.indexOf(method) >= 0
    readonly property bool hasBody: method === "POST" || method === "PUT"
    readonly property bool urlValid: urlIsValid(urlField.text)
    readonly property bool urlInError: urlField.text !== "" && !urlValid
    // Rows are shown, and so count, only with a method this client knows.
    readonly property bool anyHeaderInError: {
        if (!methodKnown)
            return false
        for (var i = 0; i < headerRows.count; ++i) {
            var r = headerRows.get(i)
            if (headerRowInError(r.name, r.value))
                return true
        }
        return false
    }
    readonly property bool testEnabled: methodKnown && urlValid && !anyHeaderInError && !testing
    readonly property bool okEnabled: (urlField.text === "" || urlValid) && !anyHeaderInError

    signal applied(var icon)
    signal removed()
    signal canceledNew()

    title: isNew ? qsTr("Add Action Icon") : qsTr("Edit Action Icon")
    width: 480
    height: form.y + form.implicitHeight + 24
    resizableWidth: false
    resizableHeight: false

    ListModel { id: headerRows }

    function urlIsValid(url) {
        var u = String(url || "").toLowerCase()
        var prefixes = ["http://", "https://", "/"]
        for (var i = 0; i < prefixes.length; ++i)
            if (u.indexOf(prefixes[i]) === 0 && u.length > prefixes[i].length)
                return true
        return false
    }
    function headerRowInError(name, value) {
        if (name === "" && value === "")
            return false
        var n = name.trim()
        return n === "" || !headerNameRegex.test(n)
    }
    function headersOut() {
        var out = []
        for (var i = 0; i < headerRows.count; ++i) {
            var r = headerRows.get(i)
            var n = r.name.trim()
            if (n !== "")
                out.push({ name: n, value: r.value })
        }
        return out
    }

    function openFor(icon, asNew) {
        record = JSON.parse(JSON.stringify(icon || {}))
        isNew = asNew === true
        glyph = glyphs.indexOf(record.icon) >= 0 ? record.icon : "dazu"
        badgeColor = /^#[0-9A-Fa-f]{6}$/.test(record.bg_color || "") ? record.bg_color : "#1E88E5"
        method = record.method ? String(record.method).toUpperCase() : "GET"
        contentType = contentTypes.indexOf(record.content_type) >= 0 ? record.content_type : contentTypes[0]
        nameField.text = record.name ? String(record.name) : ""
        urlField.text = record.url ? String(record.url) : ""
        bodyField.text = record.body ? String(record.body) : ""
        headerRows.clear()
        var list = Array.isArray(record.headers) ? record.headers : []
        for (var i = 0; i < list.length && i < maxHeaders; ++i) {
            var h = list[i]
            if (h !== null && typeof h === "object")
                headerRows.append({ name: h.name === undefined ? "" : String(h.name),
                                    value: h.value === undefined ? "" : String(h.value) })
        }
        testing = false
        testResult = ""
        showAtCenter()
    }

    function buildIcon() {
        var icon = JSON.parse(JSON.stringify(record))
        icon.icon = glyph
        icon.bg_color = badgeColor
        icon.url = urlField.text
        if (nameField.text !== "")
            icon.name = nameField.text
        else
            delete icon.name
        if (methodKnown) {
            icon.method = method
            var headers = headersOut()
            if (headers.length > 0)
                icon.headers = headers
            else
                delete icon.headers
            if (hasBody) {
                icon.content_type = contentType
                icon.body = bodyField.text
            } else {
                delete icon.content_type
                delete icon.body
            }
        }
        return icon
    }

    function test() {
        if (!testEnabled)
            return
        testing = true
        testResult = qsTr("Testing...")
        var headers = headersOut()
        dataService.triggerActionIconRequest(testGuid, channelId, method, urlField.text,
                                             hasBody ? contentType : "", hasBody ? bodyField.text : "",
                                             headers.length > 0 ? JSON.stringify(headers) : "")
    }
    function accept() {
        if (!okEnabled)
            return
        applied(buildIcon())
        close()
    }
    function cancel() {
        if (isNew)
            canceledNew()
        close()
    }
    function remove() {
        removed()
        close()
    }

    onReturnKeyPressed: accept()
    onEscapeKeyPressed: cancel()

    Connections {
        target: dlg.visible ? dataService : null
        function onActionIconRequestFinished(guid, success, httpStatus, error) {
            if (guid !== dlg.testGuid)
                return
            dlg.testing = false
            dlg.testResult = success ? "HTTP " + httpStatus : error
        }
    }

    component SectionText: Text { color: "white"; font.pixelSize: 13 + setting.fontOffset }
    component Hint: Text { color: "#a0a6ac"; font.pixelSize: 12 + setting.fontOffset; wrapMode: Text.Wrap }

    Column {
        id: form
        x: 24
        y: dlg.dragStripHeight
        width: dlg.width - 48
        spacing: 10

        Row {
            spacing: 12
            CellActionIcon {
                objectName: "editPreview"
                iconData: ({ icon: dlg.glyph, bg_color: dlg.badgeColor, url: "/" })
                anchors.verticalCenter: parent.verticalCenter
            }
            Column {
                spacing: 6
                Row {
                    spacing: 4
                    Repeater {
                        model: dlg.glyphs
                        Button {
                            objectName: "glyph_" + modelData
                            width: 40
                            height: 32
                            checkable: true
                            checked: dlg.glyph === modelData
                            text: modelData.charAt(0).toUpperCase()
                            ToolTip.visible: hovered
                            ToolTip.text: modelData
                            onClicked: dlg.glyph = modelData
                        }
                    }
                }
                Row {
                    spacing: 4
                    Repeater {
                        model: dlg.colors
                        Rectangle {
                            objectName: "color_" + modelData
                            width: 24
                            height: 24
                            radius: 12
                            color: modelData
                            border.width: dlg.badgeColor.toUpperCase() === modelData ? 2 : 0
                            border.color: "white"
                            MouseArea { anchors.fill: parent; onClicked: dlg.badgeColor = modelData }
                        }
                    }
                }
            }
        }

        TextField {
            id: nameField
            objectName: "nameField"
            width: parent.width
            placeholderText: qsTr("Name (optional)")
            maximumLength: 32
        }

        SectionText { text: qsTr("Action (HTTP request)"); font.bold: true }

        Hint {
            objectName: "unsupportedNote"
            width: parent.width
            visible: !dlg.methodKnown
            text: qsTr("Unsupported action (created by a newer version). The action is kept as is; only the icon and color can be changed.")
        }

        Column {
            objectName: "actionSection"
            width: parent.width
            spacing: 10
            visible: dlg.methodKnown

            Row {
                spacing: 8
                width: parent.width
                ComboBox {
                    id: methodBox
                    objectName: "methodBox"
                    width: 100
                    model: dlg.methods
                    currentIndex: Math.max(0, dlg.methods.indexOf(dlg.method))
                    onActivated: function(i) { dlg.method = dlg.methods[i] }
                }
                TextField {
                    id: urlField
                    objectName: "urlField"
                    width: parent.width - methodBox.width - testButton.width - 16
                    placeholderText: qsTr("http(s):// or /path")
                    maximumLength: 512
                    background: Rectangle {
                        color: "#1d1f22"
                        border.color: dlg.urlInError ? "red" : "#555555"
                    }
                }
                Button {
                    id: testButton
                    objectName: "testButton"
                    text: qsTr("Test")
                    enabled: dlg.testEnabled
                    onClicked: dlg.test()
                }
            }
            Hint {
                objectName: "urlHint"
                width: parent.width
                visible: dlg.urlInError
                color: "red"
                text: qsTr("Enter an http(s):// URL, or a path starting with / to call this camera's server")
            }
            Hint {
                objectName: "testResult"
                width: parent.width
                visible: dlg.testResult !== ""
                text: dlg.testResult
            }

            Row {
                spacing: 8
                SectionText { text: qsTr("Request headers"); anchors.verticalCenter: parent.verticalCenter }
                Button {
                    objectName: "addHeaderButton"
                    text: qsTr("Add header")
                    visible: headerRows.count < dlg.maxHeaders
                    onClicked: {
                        headerRows.append({ name: "", value: "" })
                        headerList.positionViewAtEnd()
                    }
                }
            }
            ListView {
                id: headerList
                objectName: "headerList"
                width: parent.width
                height: dlg.headerRowHeight * Math.min(headerRows.count, dlg.maxVisibleHeaders)
                clip: true
                model: headerRows
                ScrollBar.vertical: ScrollBar {}
                delegate: Row {
                    objectName: "headerRow_" + index
                    spacing: 4
                    height: dlg.headerRowHeight
                    TextField {
                        objectName: "headerName"
                        width: 150
                        height: dlg.headerRowHeight - 4
                        placeholderText: qsTr("e.g. Authorization")
                        text: model.name
                        onTextEdited: headerRows.setProperty(index, "name", text)
                        background: Rectangle {
                            color: "#1d1f22"
                            border.color: dlg.headerRowInError(model.name, model.value) ? "red" : "#555555"
                        }
                    }
                    TextField {
                        objectName: "headerValue"
                        width: 170
                        height: dlg.headerRowHeight - 4
                        placeholderText: qsTr("Header value")
                        echoMode: showValue.checked ? TextInput.Normal : TextInput.Password
                        text: model.value
                        onTextEdited: headerRows.setProperty(index, "value", text)
                    }
                    Button {
                        id: showValue
                        objectName: "showValue"
                        width: 32
                        checkable: true
                        text: checked ? "\u25c9" : "\u25ce"
                        ToolTip.visible: hovered
                        ToolTip.text: checked ? qsTr("Hide value") : qsTr("Show value")
                    }
                    Button {
                        objectName: "removeHeader"
                        width: 32
                        text: "\u2715"
                        ToolTip.visible: hovered
                        ToolTip.text: qsTr("Remove header")
                        onClicked: headerRows.remove(index)
                    }
                }
            }

            ComboBox {
                objectName: "contentTypeBox"
                width: parent.width
                visible: dlg.hasBody
                model: dlg.contentTypes
                currentIndex: Math.max(0, dlg.contentTypes.indexOf(dlg.contentType))
                onActivated: function(i) { dlg.contentType = dlg.contentTypes[i] }
            }
            TextArea {
                id: bodyField
                objectName: "bodyField"
                width: parent.width
                height: visible ? 64 : 0
                visible: dlg.hasBody
                wrapMode: TextEdit.Wrap
                placeholderText: qsTr("Request body")
                onTextChanged: if (length > 1024) remove(1024, length)
                background: Rectangle { color: "#1d1f22"; border.color: "#555555" }
            }
        }

        Row {
            spacing: 12
            layoutDirection: Qt.RightToLeft
            width: parent.width
            Button {
                objectName: "okButton"
                text: qsTr("Ok")
                enabled: dlg.okEnabled
                onClicked: dlg.accept()
            }
            Button {
                objectName: "cancelButton"
                text: qsTr("Cancel")
                onClicked: dlg.cancel()
            }
            Button {
                objectName: "removeButton"
                text: qsTr("Remove")
                visible: !dlg.isNew
                onClicked: dlg.remove()
            }
        }
    }
}
