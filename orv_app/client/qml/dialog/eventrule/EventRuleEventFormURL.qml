import QtQuick
import "qrc:/component"

// Form of the Event URL event: the operator names an event source and gets a
// token and the trigger addresses an outside system calls to raise the event.
// The server proposes a token with every answer; an edited event keeps its
// saved token until the operator asks for a new one with Refresh.
Item {
    id: form
    objectName: "eventRuleEventFormURL"
    implicitWidth: 560
    implicitHeight: column.implicitHeight

    property string sourceName: ""
    property string token: ""
    // The address information of the last successful answer, or null.
    property var urlInfo: null
    // Index into addressKinds; -1 until the first answer enables a kind.
    property int addressKind: -1
    property bool loading: true
    property bool refreshing: false

    readonly property int tokenMinLength: 8
    readonly property int tokenMaxLength: 32
    readonly property var addressKinds: [
        { key: "lan", text: qsTr("LAN IP") },
        { key: "wan", text: qsTr("WAN IP") },
        { key: "zoltcloud", text: qsTr("myZOLTCloud") }
    ]
    property var kindEnabled: [false, false, false]

    readonly property string nameError: validateName(sourceName)
    readonly property string tokenError: validateToken(token)
    readonly property bool isFormValid: nameError === "" && tokenError === ""
    readonly property var triggerAddresses: buildAddresses(urlInfo, addressKind, token, sourceName)

    signal formDataChanged()

    function getFormData() {
        return { externalEventName: form.sourceName, externalEventToken: form.token }
    }

    function setFormData(obj) {
        var o = obj || {}
        form.sourceName = o.externalEventName === undefined || o.externalEventName === null ? "" : String(o.externalEventName)
        form.token = o.externalEventToken === undefined || o.externalEventToken === null ? "" : String(o.externalEventToken)
    }

    function validateName(name) {
        if (name.length === 0)
            return qsTr("The value cannot be empty.")
        if (/["\/\\:;|=,+*?<>`'&%]/.test(name))
            return qsTr("Contains invalid characters")
        if (name.charAt(0) === " " || name.charAt(name.length - 1) === " ")
            return qsTr("Leading and trailing spaces are not allowed")
        return ""
    }

    function validateToken(t) {
        if (t.length === 0)
            return qsTr("The value cannot be empty.")
        if (t.length < form.tokenMinLength || t.length > form.tokenMaxLength)
            return qsTr("Token length must be 8-32 characters")
        if (!/^[A-Za-z0-9]+$/.test(t))
            return qsTr("Token must be alphanumeric")
        return ""
    }

    function hostsOf(info, key) {
        if (!info)
            return []
        if (key === "lan") {
            var list = info.local_ip_list
            var out = []
            if (list && list.length !== undefined)
                for (var i = 0; i < list.length; ++i)
                    if (String(list[i]) !== "")
                        out.push(String(list[i]))
            return out
        }
        var host = key === "wan" ? info.external_ip : info.ddns_hn
        return host ? [String(host)] : []
    }

    function buildAddresses(info, kind, tok, name) {
        if (!info || tok === "" || kind < 0 || kind >= addressKinds.length)
            return []
        var tls = Number(info.forceSSL) === 1
        var port = tls ? info.sslPort : info.port
        var prefix = dataService.apiPrefix !== "" ? dataService.apiPrefix : "orvpro"
        var tail = ":" + port + "/" + prefix + "/apis/logical_input.cgi?token=" + encodeURIComponent(tok)
                   + "&name=" + encodeURIComponent(name)
        var hosts = hostsOf(info, addressKinds[kind].key)
        var out = []
        for (var i = 0; i < hosts.length; ++i)
            out.push((tls ? "https" : "http") + "://" + dataService.formatHostForUrl(hosts[i]) + tail)
        return out
    }

    function firstEnabledKind(enabled) {
        for (var i = 0; i < enabled.length; ++i)
            if (enabled[i])
                return i
        return -1
    }

    function refresh() {
        form.refreshing = true
        dataService.fetchEventUrlInfo()
    }

    Connections {
        target: dataService
        function onEventUrlInfoFetched(success, info, errorMessage) {
            var answersRefresh = form.refreshing
            var first = form.loading
            form.loading = false
            form.refreshing = false
            if (!success)
                return
            form.urlInfo = info
            if ((answersRefresh || form.token === "") && info.token !== undefined && String(info.token) !== "") {
                var adopted = String(info.token)
                if (adopted === form.token)
                    form.formDataChanged()
                form.token = adopted
            }
            var enabled = []
            for (var i = 0; i < form.addressKinds.length; ++i)
                enabled.push(form.hostsOf(info, form.addressKinds[i].key).length > 0)
            form.kindEnabled = enabled
            if (first || form.addressKind < 0 || !enabled[form.addressKind])
                form.addressKind = form.firstEnabledKind(enabled)
        }
    }

    onSourceNameChanged: formDataChanged()
    onTokenChanged: formDataChanged()
    // One turn later, so that the wizard's setFormData of an edited event
    // runs before the answer can replace an empty token.
    Component.onCompleted: Qt.callLater(function() { dataService.fetchEventUrlInfo() })

    Column {
        id: column
        width: parent.width
        spacing: 10

        Text {
            objectName: "description"
            width: parent.width
            wrapMode: Text.Wrap
            color: "#c0c6cc"
            font.pixelSize: 13 + setting.fontOffset
            text: qsTr("An event URL is generated for each event source. You can use the event URL with a third-party interface to trigger %1. To easily differentiate events, use a unique source name for each event.")
                  .arg(dataService.appName !== "" ? dataService.appName : "ORV Surveillance")
        }

        Text {
            color: "#f2f2f2"
            font.pixelSize: 14 + setting.fontOffset
            text: qsTr("Event source name") + ":"
        }
        FigmaTextField {
            id: nameField
            objectName: "sourceNameField"
            width: parent.width
            height: 32
            text: form.sourceName
            hasError: form.nameError !== ""
            onTextChanged: form.sourceName = text
        }
        Text {
            objectName: "nameMessage"
            visible: text !== ""
            color: "#e5484d"
            font.pixelSize: 12 + setting.fontOffset
            text: form.nameError
        }
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            color: "#8a9199"
            font.pixelSize: 12 + setting.fontOffset
            text: qsTr("Note: To easily differentiate events, use unique source names.")
        }

        Text {
            objectName: "loadingText"
            visible: form.loading
            color: "#c0c6cc"
            font.pixelSize: 13 + setting.fontOffset
            text: qsTr("Loading...")
        }

        Column {
            objectName: "urlSection"
            visible: !form.loading
            width: parent.width
            spacing: 10

            Text {
                color: "#f2f2f2"
                font.pixelSize: 14 + setting.fontOffset
                text: qsTr("Event URL") + ":"
            }
            FigmaPanelComboBox {
                id: kindBox
                objectName: "addressKindBox"
                width: 220
                autoUpdate: false
                model: {
                    var rows = []
                    for (var i = 0; i < form.addressKinds.length; ++i)
                        rows.push({ text: form.addressKinds[i].text, enabled: form.kindEnabled[i] })
                    return rows
                }
                currentIndex: Math.max(0, form.addressKind)
                onActivated: function(index) {
                    if (form.kindEnabled[index])
                        form.addressKind = index
                }
            }

            Text {
                color: "#f2f2f2"
                font.pixelSize: 14 + setting.fontOffset
                text: qsTr("Token") + ":"
            }
            Row {
                spacing: 8
                FigmaTextField {
                    id: tokenField
                    objectName: "tokenField"
                    width: 300
                    height: 32
                    maximumLength: form.tokenMaxLength
                    text: form.token
                    hasError: form.tokenError !== ""
                    onTextChanged: form.token = text
                }
                FigmaButton {
                    objectName: "refreshButton"
                    text: qsTr("Refresh")
                    enabled: !form.refreshing
                    onClicked: form.refresh()
                }
                FigmaButton {
                    objectName: "copyTokenButton"
                    text: qsTr("Copy to Clipboard")
                    onClicked: globalData.textToClipboard(form.token)
                }
            }
            Text {
                objectName: "tokenMessage"
                visible: text !== ""
                color: "#e5484d"
                font.pixelSize: 12 + setting.fontOffset
                text: form.tokenError
            }

            Repeater {
                objectName: "addressList"
                model: form.triggerAddresses
                delegate: Row {
                    required property string modelData
                    spacing: 8
                    width: column.width
                    Text {
                        width: parent.width - copyAddress.width - 8
                        anchors.verticalCenter: parent.verticalCenter
                        wrapMode: Text.WrapAnywhere
                        color: "#c0c6cc"
                        font.pixelSize: 12 + setting.fontOffset
                        text: modelData
                    }
                    FigmaButton {
                        id: copyAddress
                        text: qsTr("Copy to Clipboard")
                        onClicked: globalData.textToClipboard(modelData)
                    }
                }
            }
        }
    }
}
