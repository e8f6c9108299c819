import QtQuick
import QtQuick.Controls
import "../component"
import ".."

// Adds a web-page tile (no target) or edits one: address, title, zoom step,
// display only, audio, retries and the page's extra request headers (at most
// 20 rows; names are HTTP tokens, values are typed hidden). OK writes the
// values into the target tile, headers before the reload so the first
// request carries them, or emits createNewWeb.
BaseDialog {
    id: dlg
    property var targetItem: null
    property string url: ""
    property bool isCustomizeTitle: false
    property real zoomFactor: 1.0
    property int retryCount: 0
    property bool displayOnly: true
    property bool mute: true
    property int zoomAryIdx: 6
    readonly property var zoomAry: [0.25, 0.5, 0.6, 0.75, 0.8, 0.9, 1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0, 5.0]
    readonly property int advancedMaxRows: 20
    readonly property int advancedMaxVisibleRows: 5
    readonly property int advancedRowHeight: 32
    readonly property var headerNameRegex: /^[A-Za-z0-9!#$%&'*+\-.^_`|~]+$/
    property bool loadingDone: true
    property alias headerModel: headerRows

    signal createNewWeb(string url, bool isCustomizeTitle, string customizeTitle, real zoomFactor, bool displayOnly,
                        bool mute, int retryCount, bool scaleByRealSize, string customHeaders)

    title: targetItem ? qsTr("Edit Web Page Viewer") : qsTr("Add web page viewer")
    width: 870 + 10 * setting.fontOffset
    height: 540 + 5 * setting.fontOffset
            + (headerRows.count > 0 ? 20 + advancedRowHeight * Math.min(headerRows.count, advancedMaxVisibleRows) + 8 : 0)
    resizableHeight: false

    ListModel { id: headerRows }

    function rowInvalid(name, value) {
        if (name === "" && value === "")
            return false
        const n = name.trim()
        return n === "" || !headerNameRegex.test(n)
    }
    readonly property bool anyRowInvalid: {
        for (let i = 0; i < headerRows.count; ++i) {
            const r = headerRows.get(i)
            if (rowInvalid(r.name, r.value))
                return true
        }
        return false
    }
    readonly property bool okEnabled: loadingDone && urlField.text.trim() !== ""
                                      && !(customizeSwitch.checked && titleField.text.trim() === "")
                                      && !anyRowInvalid

    // Rows from a tile's JSON text: at most 20, objects only; a parse error
    // logs the error and the text's length, never the text.
    function readHeaderRows(text) {
        headerRows.clear()
        if (!text || text.trim() === "")
            return
        let list = null
        try {
            list = JSON.parse(text)
        } catch (e) {
            console.log("WebEditorDialog: failed to parse customHeaders JSON:", e, text.length)
            return
        }
        if (!Array.isArray(list))
            return
        for (let i = 0; i < list.length && i < advancedMaxRows; ++i) {
            const e = list[i]
            if (e === null || typeof e !== "object" || Array.isArray(e))
                continue
            headerRows.append({name: e.name === undefined ? "" : String(e.name),
                               value: e.value === undefined ? "" : String(e.value)})
        }
    }
    function serializeHeaderRows() {
        const out = []
        for (let i = 0; i < headerRows.count; ++i) {
            const r = headerRows.get(i)
            const n = r.name.trim()
            if (n !== "")
                out.push({name: n, value: r.value})
        }
        return out.length === 0 ? "" : JSON.stringify(out)
    }
    function addHeaderRow() {
        if (headerRows.count >= advancedMaxRows)
            return
        headerRows.append({name: "", value: ""})
        Qt.callLater(function() {
            const row = headerList.itemAtIndex(headerRows.count - 1)
            if (row)
                row.focusName()
        })
    }

    function showDialog(target) {
        targetItem = target || null
        if (targetItem) {
            urlField.text = targetItem.url.toString()
            customizeSwitch.checked = targetItem.isCustomizeTitle
            titleField.text = targetItem.isCustomizeTitle ? targetItem.customizeTitle : ""
            zoomAryIdx = targetItem.getZoomAryIdx(targetItem.zoomFactor)
            retryCount = targetItem.retryCount
            displayOnly = targetItem.displayOnly
            mute = targetItem.mute
            readHeaderRows(targetItem.customHeaders)
        } else {
            urlField.text = ""
            titleField.text = ""
            customizeSwitch.checked = false
            zoomAryIdx = 6
            retryCount = 0
            displayOnly = true
            mute = true
            headerRows.clear()
        }
        show()
    }

    function accept() {
        if (!okEnabled)
            return
        if (zoomAryIdx < 0 || zoomAryIdx >= zoomAry.length) {
            console.log("web zomm array error!!!")
            return
        }
        zoomFactor = zoomAry[zoomAryIdx]
        let address = urlField.text.trim()
        if (!address.startsWith("http"))
            address = "http://" + address
        const headers = serializeHeaderRows()
        if (targetItem) {
            const same = targetItem.url.toString() === address
            targetItem.customHeaders = headers
            targetItem.url = address
            targetItem.isCustomizeTitle = customizeSwitch.checked
            if (customizeSwitch.checked)
                targetItem.customizeTitle = titleField.text
            targetItem.zoomFactor = zoomFactor
            targetItem.displayOnly = displayOnly
            targetItem.mute = mute
            targetItem.retryCount = retryCount
            targetItem.reload(same)
            targetItem.layoutCellChanged()
        } else {
            createNewWeb(address, customizeSwitch.checked, titleField.text, zoomFactor, displayOnly, mute, retryCount,
                         false, headers)
        }
        urlField.saveData()
        titleField.saveData()
        close()
    }

    onReturnKeyPressed: accept()
    onEscapeKeyPressed: close()

    Column {
        x: 24
        y: dlg.dragStripHeight
        width: dlg.width - 48
        spacing: 10

        Row {
            spacing: 6
            Text {
                color: "white"
                text: qsTr("Display the web page in the view layout.")
            }
            Text {
                objectName: "webEditorEngineInfo"
                readonly property string version: typeof webPagePolicy !== "undefined" ? webPagePolicy.chromiumVersion() : ""
                color: "#a0a6ac"
                text: "\u24d8"
                ToolTip.visible: engineInfoArea.containsMouse
                ToolTip.text: version !== "" ? qsTr("This feature is powered by Chromium (version %1).").arg(version)
                                             : qsTr("This feature is powered by Chromium.")
                MouseArea { id: engineInfoArea; anchors.fill: parent; hoverEnabled: true }
            }
        }
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            color: "#a0a6ac"
            text: qsTr("Some websites may not be fully compatible. If a page cannot be opened or rendered correctly, please open it in a desktop web browser on your PC instead.")
        }
        Text { color: "white"; text: qsTr("Web page URL") }
        HistoryTextField {
            id: urlField
            objectName: "webEditorUrl"
            recordID: "webViewUrl"
            width: parent.width
            hintText: qsTr("Enter url link")
        }
        Row {
            spacing: 12
            Text { color: "white"; text: qsTr("Title Name") }
            Switch {
                id: customizeSwitch
                objectName: "webEditorCustomize"
                text: checked ? qsTr("Customize") : qsTr("Original")
            }
        }
        HistoryTextField {
            id: titleField
            objectName: "webEditorTitle"
            recordID: "webTitleName"
            width: parent.width
            visible: customizeSwitch.checked
        }
        Row {
            spacing: 8
            Text { color: "white"; text: qsTr("Zoom") }
            Button {
                objectName: "webEditorZoomOut"
                text: "-"
                enabled: dlg.zoomAryIdx > 0
                onClicked: dlg.zoomAryIdx -= 1
            }
            TextField {
                objectName: "webEditorZoom"
                readOnly: true
                width: 80
                text: Math.round(dlg.zoomAry[Math.max(0, Math.min(dlg.zoomAryIdx, dlg.zoomAry.length - 1))] * 100) + " %"
            }
            Button {
                objectName: "webEditorZoomIn"
                text: "+"
                enabled: dlg.zoomAryIdx < dlg.zoomAry.length - 1
                onClicked: dlg.zoomAryIdx += 1
            }
        }
        Row {
            spacing: 8
            Text { color: "white"; text: qsTr("Display Only") }
            RadioButton { text: qsTr("Yes"); checked: dlg.displayOnly; onClicked: dlg.displayOnly = true }
            RadioButton { text: qsTr("No"); checked: !dlg.displayOnly; onClicked: dlg.displayOnly = false }
            Text { color: "white"; text: qsTr("Audio") }
            RadioButton { text: qsTr("On"); checked: !dlg.mute; onClicked: dlg.mute = false }
            RadioButton { text: qsTr("Mute"); checked: dlg.mute; onClicked: dlg.mute = true }
        }
        Row {
            spacing: 8
            Text { color: "white"; text: qsTr("Retries when connection fails") }
            Button { text: "-"; enabled: dlg.retryCount > 0; onClicked: dlg.retryCount -= 1 }
            Text {
                objectName: "webEditorRetries"
                color: "white"
                text: dlg.retryCount === 0 ? qsTr("No retries") : String(dlg.retryCount)
            }
            Button { text: "+"; enabled: dlg.retryCount < 3; onClicked: dlg.retryCount += 1 }
        }
        Row {
            spacing: 8
            Text { color: "white"; text: qsTr("Custom headers") }
            Text {
                color: "#a0a6ac"
                text: "\u24d8"
                ToolTip.visible: infoArea.containsMouse
                ToolTip.text: qsTr("Header names follow HTTP conventions (letters, digits, and !#$%&'*+-.^_`|~). Values must not contain newlines.")
                MouseArea { id: infoArea; anchors.fill: parent; hoverEnabled: true }
            }
            Button {
                objectName: "webEditorAddHeader"
                text: qsTr("Add header")
                enabled: headerRows.count < dlg.advancedMaxRows
                ToolTip.visible: !enabled && hovered
                ToolTip.text: qsTr("Maximum %1 headers per page.").arg(dlg.advancedMaxRows)
                onClicked: dlg.addHeaderRow()
            }
        }
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            color: "#a0a6ac"
            text: qsTr("Sent with every request to this page. Use for site-specific authentication tokens or other required headers.")
        }
        Row {
            visible: headerRows.count > 0
            spacing: 8
            Text { width: 240; color: "#a0a6ac"; text: qsTr("Name") }
            Text { color: "#a0a6ac"; text: qsTr("Value") }
        }
        ListView {
            id: headerList
            objectName: "webEditorHeaderList"
            width: parent.width
            height: dlg.advancedRowHeight * Math.min(headerRows.count, dlg.advancedMaxVisibleRows)
            clip: true
            model: headerRows
            delegate: Row {
                id: rowItem
                spacing: 8
                height: dlg.advancedRowHeight
                function focusName() { nameField.forceActiveFocus() }
                TextField {
                    id: nameField
                    width: 240
                    height: dlg.advancedRowHeight - 4
                    placeholderText: qsTr("e.g. Authorization")
                    text: model.name
                    onTextEdited: headerRows.setProperty(index, "name", text)
                    background: Rectangle {
                        color: "#1d1f22"
                        border.color: dlg.rowInvalid(model.name, model.value) ? "red" : "#555555"
                    }
                }
                TextField {
                    id: valueField
                    width: 360
                    height: dlg.advancedRowHeight - 4
                    placeholderText: qsTr("Header value")
                    echoMode: showValue.checked ? TextInput.Normal : TextInput.Password
                    text: model.value
                    onTextEdited: headerRows.setProperty(index, "value", text.replace(/[\r\n]/g, ""))
                }
                Button {
                    id: showValue
                    checkable: true
                    text: checked ? "\u25c9" : "\u25ce"
                    ToolTip.visible: hovered
                    ToolTip.text: checked ? qsTr("Hide value") : qsTr("Show value")
                }
                Button {
                    text: "\u2715"
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Remove header")
                    onClicked: headerRows.remove(index)
                }
            }
        }
        Text {
            objectName: "webEditorInvalidHint"
            visible: dlg.anyRowInvalid
            color: "red"
            text: qsTr("Fix the highlighted header rows before saving.")
        }
        Row {
            spacing: 12
            Button {
                objectName: "webEditorOk"
                text: qsTr("OK")
                enabled: dlg.okEnabled
                onClicked: dlg.accept()
            }
            Button {
                text: qsTr("Cancel")
                onClicked: dlg.close()
            }
        }
    }
}
