import QtQuick
import "qrc:/CameraRequest.js" as Request

// Status tag of the NAS media viewer that server-side snapshots need: asks
// the server whether the viewer is activated and says "Powered by ..." or
// "... required." with a link to the NAS's application store page. An error
// reads like "not activated"; the host form decides whether to block.
Row {
    id: tag
    objectName: "cmvTag"
    spacing: 6

    property string autonomyId: ""
    property bool showSuspendedWhenDeactivated: false
    property bool hideRequiredMessage: false
    property int iconSize: 16
    // A server that never answers would hold the host form's Apply for the
    // whole opening; after this the tag reports an error instead.
    readonly property int statusTimeoutMs: 10000

    readonly property bool activated: _activated
    readonly property bool statusResolved: !loading
    readonly property string defaultAppName: "Kestrel Media Viewer"
    readonly property string defaultAppId: "KestrelMediaViewer"
    property string appName: defaultAppName
    property string appId: defaultAppId
    property bool loading: true
    property bool error: false
    property bool _activated: false

    function refreshStatus() {
        if (globalData.isMDX) {
            tag._activated = true
            tag.appName = tag.defaultAppName
            tag.appId = tag.defaultAppId
            tag.error = false
            tag.loading = false
            return
        }
        tag.loading = true
        tag.error = false
        var url = dataService.formatUrlWithAutonomyID(tag.autonomyId, "/apis/cmv_info.cgi", "act=status")
        dataService.writeNetworkLog("", "[SEND] GET " + dataService.maskUrlSecrets(url))
        Request.send(tag, timerComponent, "GET", url, undefined, tag.statusTimeoutMs, function(status, text, timedOut) {
            tag.settle(status, text, timedOut)
        })
    }

    function settle(status, text, timedOut) {
        tag.loading = false
        if (timedOut) {
            dataService.writeNetworkLog("", "[RECV] cmv_info.cgi timed out")
            console.warn("CmvTag: CMV status request timed out after", tag.statusTimeoutMs, "ms")
            tag._activated = false
            tag.error = true
            return
        }
        dataService.writeNetworkLog("", "[RECV] cmv_info.cgi " + status + " " + text.length + " bytes")
        if (status !== 200) {
            console.log("CmvTag: CMV status API not available (HTTP " + status + ")")
            tag._activated = false
            tag.error = true
            return
        }
        var reply
        try {
            reply = JSON.parse(text)
        } catch (e) {
            console.warn("CmvTag: Failed to parse CMV status response:", e)
            tag._activated = false
            tag.error = true
            return
        }
        if (reply && reply.success === true) {
            tag._activated = reply.cmv_activated === true
            tag.appName = reply.display_name ? String(reply.display_name) : tag.defaultAppName
            tag.appId = reply.zpkg_name ? String(reply.zpkg_name) : tag.defaultAppId
        } else {
            tag._activated = false
        }
    }

    // The NAS's application store page for the viewer: the NAS is the login
    // server's origin without the product path.
    function storePageUrl() {
        var base = String(dataService.url)
        var suffix = "/" + dataService.apiPrefix
        if (dataService.apiPrefix !== "" && base.endsWith(suffix))
            base = base.substring(0, base.length - suffix.length)
        return base + "/cgi-bin/main.html?s=" + encodeURIComponent(dataService.sid) + "&a=" + encodeURIComponent(tag.appId)
    }

    function escaped(text) {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }

    Component.onCompleted: refreshStatus()

    Component {
        id: timerComponent
        Timer { repeat: false }
    }

    Image {
        objectName: "cmvIcon"
        anchors.verticalCenter: parent.verticalCenter
        width: tag.iconSize
        height: tag.iconSize
        sourceSize: Qt.size(tag.iconSize, tag.iconSize)
        source: tag.activated ? "qrc:/images/ic_cmv_activated.svg" : "qrc:/images/ic_cmv_required.svg"
    }
    Text {
        objectName: "suspendedText"
        anchors.verticalCenter: parent.verticalCenter
        visible: tag.statusResolved && !tag.activated && tag.showSuspendedWhenDeactivated
        color: "#e5484d"
        font.pixelSize: 12 + setting.fontOffset
        text: qsTr("Suspended.")
    }
    Text {
        objectName: "statusText"
        anchors.verticalCenter: parent.verticalCenter
        readonly property bool requiredShown: tag.statusResolved && !tag.activated && !tag.hideRequiredMessage
        visible: tag.activated || requiredShown
        color: "#c0c6cc"
        linkColor: "#1c8ae7"
        font.pixelSize: 12 + setting.fontOffset
        textFormat: tag.activated ? Text.PlainText : Text.StyledText
        text: tag.activated ? qsTr("Powered by %1.").arg(tag.appName)
                            : qsTr("%1 required.").arg("<a href=\"store\">" + tag.escaped(tag.appName) + "</a>")
        onLinkActivated: Qt.openUrlExternally(tag.storePageUrl())
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.NoButton
            cursorShape: parent.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
        }
    }
}
