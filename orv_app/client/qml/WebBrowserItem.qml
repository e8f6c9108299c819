import QtQuick
import QtQuick.Controls
import QtWebEngine
import "component"

// A web-page tile of the live grid: the page in an embedded web view with
// its request headers, zoom steps, retries after a failed load, a caption
// with the tile's buttons and menu. A failing certificate is accepted only
// when the operator pinned it for the page's own host and port; media
// capture is asked of the operator once per origin and session.
BaseItem {
    id: webItem
    itemType: "WebBrowserItem"
    property alias url: webView.url
    property bool isCustomizeTitle: false
    property string customizeTitle: ""
    property real zoomFactor: 1.0
    property bool mute: true
    property int retryCount: 0
    property int currentFailCount: 0
    property bool keepAspectRatio: true
    property bool displayOnly: true
    property alias currentTitle: captionTitle.text
    property bool scaleByRealSize: false
    property int zoomAryIdx: 0
    readonly property var zoomAry: [0.25, 0.5, 0.6, 0.75, 0.8, 0.9, 1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0, 5.0]
    property bool offTheRecord: false
    property string customHeaders: ""
    property bool zoomFollows: true
    property alias webView: webView

    signal layoutCellChanged()
    signal callWebEditorDialg(var item)

    readonly property real captionHeight: Math.min(35 * yScaleRatio, height / 2)
    readonly property bool toolbarShown: showToolbar && !forceHideToolbar

    function applyCustomHeaders() {
        const u = url.toString()
        if (u === "" || typeof webHeaderInterceptor === "undefined")
            return
        webHeaderInterceptor.setHeaders(u, customHeaders)
    }
    onUrlChanged: applyCustomHeaders()
    onCustomHeadersChanged: applyCustomHeaders()
    Component.onCompleted: {
        applyCustomHeaders()
        resetWebViewRatio()
    }
    Component.onDestruction: {
        const u = url.toString()
        if (u !== "" && typeof webHeaderInterceptor !== "undefined")
            webHeaderInterceptor.clearHeaders(u)
    }

    function getZoomAryIdx(factor) {
        for (let i = 0; i < zoomAry.length; ++i)
            if (zoomAry[i] >= factor - 1e-9)
                return i
        return 0
    }
    function stepZoom(up) {
        const i = getZoomAryIdx(zoomFactor)
        const next = up ? Math.min(i + 1, zoomAry.length - 1) : Math.max(i - 1, 0)
        zoomFactor = zoomAry[next]
        zoomAryIdx = next
        zoomHint.text = Math.round(zoomFactor * 100) + "%"
        zoomHint.visible = true
        zoomHintTimer.restart()
        layoutCellChanged()
    }
    function reload(sameUrl) {
        currentFailCount = 0
        if (sameUrl)
            webView.reload()
    }
    // Called by the grid when it pools the removed tile: its page's headers
    // go as they would with the tile (the grid registers them again on reuse).
    function cleanup() {
        const u = url.toString()
        if (u !== "" && typeof webHeaderInterceptor !== "undefined")
            webHeaderInterceptor.clearHeaders(u)
        webView.audioMuted = true
        if (isExclusive)
            windowDoubleClicked(guid)
        pooled = true
        webView.stop()
        freezeTimer.restart()
    }
    // True while the grid keeps the tile in its pool (from `cleanup` until
    // the grid takes it back): its page is hidden and, once its view is idle,
    // frozen (no scripts, timers or loads) until reuse. It is not discarded:
    // the engine crashes on discarding a view, at once, while a load of it is
    // under way, or later when the view goes. Its load is stopped and settles
    // before the view is frozen.
    property bool pooled: false
    function freezeWhenIdle() {
        if (!pooled)
            return
        if (webView.loading) {
            freezeTimer.restart()
            return
        }
        webView.lifecycleState = WebEngineView.LifecycleState.Frozen
    }
    Timer {
        id: freezeTimer
        interval: 50
        onTriggered: webItem.freezeWhenIdle()
    }
    function updateMuted() {
        const volume = typeof globalData !== "undefined" && globalData.audioVolume !== undefined ? globalData.audioVolume : 1
        webView.audioMuted = mute || volume < 0.01 || !videoActived
    }
    onMuteChanged: updateMuted()
    onVideoActivedChanged: updateMuted()

    function resetWebViewRatio() {
        // A tile on its way out has lost its page first (the grid deletes the
        // page before the tile); a layout call still queued finds none.
        if (!webView)
            return
        const top = (typeof setting !== "undefined" && setting.alwaysShowToolbar) ? captionHeight : 0
        const areaW = Math.max(0, width - 2 * resizeMargins)
        const areaH = Math.max(0, height - 2 * resizeMargins - top)
        let sx = 1, sy = 1
        if (keepAspectRatio) {
            sx = Math.min(ratio, 1)
            sy = Math.min(1 / (ratio === 0 ? 1 : ratio), 1)
        }
        let w = areaW, h = areaH
        if (scaleByRealSize) {
            w = areaW * yScale
            h = areaH * yScale
            sx /= (yScale === 0 ? 1 : yScale)
            sy /= (yScale === 0 ? 1 : yScale)
        }
        webView.width = w
        webView.height = h
        viewScale.xScale = sx
        viewScale.yScale = sy
        webView.x = resizeMargins + Math.max(0, (areaW - w * sx) / 2)
        webView.y = resizeMargins + top + Math.max(0, (areaH - h * sy) / 2)
    }
    onRatioChanged: resetWebViewRatio()
    onKeepAspectRatioChanged: resetWebViewRatio()
    onScaleByRealSizeChanged: resetWebViewRatio()
    onWidthChanged: resetWebViewRatio()
    onHeightChanged: resetWebViewRatio()
    onZoomFactorChanged: Qt.callLater(resetWebViewRatio)
    Connections {
        target: typeof setting !== "undefined" ? setting : null
        ignoreUnknownSignals: true
        function onAlwaysShowToolbarChanged() { webItem.resetWebViewRatio() }
    }
    Connections {
        target: webItem.resizeAnimation
        function onStopped() { webItem.resetWebViewRatio() }
    }
    Connections {
        target: typeof dataService !== "undefined" ? dataService : null
        ignoreUnknownSignals: true
        function onIsLoggedInChanged() {
            if (!dataService.isLoggedIn)
                webView.profile.clearHttpCache()
        }
    }
    Connections {
        target: typeof oauthManager !== "undefined" ? oauthManager : null
        ignoreUnknownSignals: true
        function onAccessTokenReady() {
            if (globalData.isZIDEnabled)
                webView.profile.clearHttpCache()
        }
    }

    // A removed or pooled tile hides its page; one in use shows it, active
    // again when it was frozen in the pool.
    function showPage() {
        // The tile's own deletion may change its state after its page went.
        if (!webView)
            return
        const gone = pooled || state === "manualDelete" || state === "delete"
        webView.visible = !gone
        if (!gone && webView.lifecycleState !== WebEngineView.LifecycleState.Active)
            webView.lifecycleState = WebEngineView.LifecycleState.Active
    }
    onStateChanged: showPage()
    onPooledChanged: showPage()

    Rectangle {
        anchors.fill: parent
        color: webItem.baseColor
        border.width: webItem.borderWidth
        border.color: webItem.framecolor
    }

    WebEngineProfile {
        id: privateProfile
        offTheRecord: true
    }

    WebEngineView {
        id: webView
        objectName: "webItemView"
        profile: webItem.offTheRecord ? privateProfile : WebEngine.defaultProfile
        transform: Scale { id: viewScale }
        zoomFactor: webItem.zoomFollows ? webItem.zoomFactor : zoomFactor
        enabled: !webItem.displayOnly
        settings.javascriptCanOpenWindows: false
        settings.screenCaptureEnabled: true
        onLoadProgressChanged: {
            webItem.zoomFollows = loadProgress >= 100
            if (loadProgress >= 100)
                webItem.updateMuted()
        }
        onLoadingChanged: function(request) {
            if (request.status === WebEngineView.LoadStartedStatus) {
                loadingCover.visible = true
                loadingCoverTimer.restart()
                return
            }
            loadingCover.visible = false
            if (request.status !== WebEngineView.LoadFailedStatus)
                return
            webItem.currentFailCount += 1
            console.log("web item load error. errorCode:", request.errorCode, request.errorString, request.errorDomain,
                        webItem.currentFailCount, webItem.retryCount, request.url)
            if (webItem.currentFailCount <= webItem.retryCount)
                retryTimer.restart()
        }
        onCertificateError: function(error) {
            webPagePolicy.answerCertificateError(error, webItem.url)
        }
        onFeaturePermissionRequested: function(securityOrigin, feature) {
            mediaQuestion.request(securityOrigin, feature)
        }
        onActiveFocusChanged: if (activeFocus) webItem.windowClicked(webItem.guid)
    }

    Timer {
        id: retryTimer
        interval: 5000
        onTriggered: {
            console.log("web item retry start. url:", webItem.url)
            webView.reload()
        }
    }

    // Covers the page while it loads, 10 s at most.
    Rectangle {
        id: loadingCover
        objectName: "webItemLoading"
        anchors.fill: webView
        color: "#cc000000"
        visible: false
        Text {
            anchors.centerIn: parent
            text: qsTr("Connecting")
            color: "white"
        }
        Timer {
            id: loadingCoverTimer
            interval: 10000
            onTriggered: loadingCover.visible = false
        }
    }

    // Hovering and clicks over the page (the view itself takes no pointer
    // input while the tile is display only).
    MouseArea {
        anchors.fill: webView
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        propagateComposedEvents: true
        cursorShape: webItem.displayOnly ? Qt.ForbiddenCursor : Qt.ArrowCursor
        onEntered: {
            webItem.z = 1
            webItem.windowEntered(webItem.guid)
        }
        onExited: webItem.z = 0
        onPressed: function(mouse) {
            webItem.windowClicked(webItem.guid)
            mouse.accepted = webItem.displayOnly
        }
        onDoubleClicked: webItem.windowDoubleClicked(webItem.guid)
    }

    Text {
        id: zoomHint
        objectName: "webItemZoomHint"
        anchors.right: parent.right
        anchors.top: caption.bottom
        anchors.margins: 6
        visible: false
        color: "white"
        font.pixelSize: 14 + setting.fontOffset
        Timer {
            id: zoomHintTimer
            interval: 3000
            onTriggered: zoomHint.visible = false
        }
    }

    Rectangle {
        id: caption
        objectName: "webItemCaption"
        x: webItem.resizeMargins
        y: webItem.resizeMargins
        width: webItem.width - 2 * webItem.resizeMargins
        height: webItem.captionHeight
        color: "#cc1d1f22"
        opacity: webItem.toolbarShown ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 300 } }
        Text {
            id: captionTitle
            objectName: "webItemTitle"
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - buttons.width - 16
            elide: Text.ElideRight
            color: typeof setting !== "undefined" && setting.osdColor ? setting.osdColor : "white"
            font.family: typeof globalData !== "undefined" ? globalData.fontFamily : ""
            font.pixelSize: 14 + setting.fontOffset
            text: webItem.isCustomizeTitle ? webItem.customizeTitle : webView.title
        }
        MouseArea {
            anchors.fill: parent
            property point pressedAt
            onPressed: function(mouse) {
                pressedAt = Qt.point(mouse.x, mouse.y)
                webItem.windowClicked(webItem.guid)
            }
            onPositionChanged: function(mouse) {
                if (webItem.isParentLockDrag || !pressed)
                    return
                webItem.windowPositionChanged(webItem.guid, true, mouse.x - pressedAt.x, mouse.y - pressedAt.y)
            }
            onReleased: function(mouse) {
                if (!webItem.isParentLockDrag)
                    webItem.windowDroped(webItem.guid, mouse.x, mouse.y)
            }
            onDoubleClicked: webItem.windowDoubleClicked(webItem.guid)
        }
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            GlyphButton {
                objectName: "webItemReload"
                glyph: "\u21bb"
                tooltip: qsTr("Reload")
                onClicked: webView.reloadAndBypassCache()
            }
            GlyphButton {
                objectName: "webItemZoomOut"
                glyph: "-"
                tooltip: qsTr("Zoom out")
                enabled: webItem.zoomFactor > webItem.zoomAry[0]
                opacity: enabled ? 1 : 0.4
                onClicked: webItem.stepZoom(false)
            }
            GlyphButton {
                objectName: "webItemZoomIn"
                glyph: "+"
                tooltip: qsTr("Zoom in")
                enabled: webItem.zoomFactor < webItem.zoomAry[webItem.zoomAry.length - 1]
                opacity: enabled ? 1 : 0.4
                onClicked: webItem.stepZoom(true)
            }
            GlyphButton {
                id: moreButton
                objectName: "webItemMore"
                glyph: "\u22ef"
                tooltip: qsTr("More")
                onClicked: webMenu.popup(moreButton, 0, moreButton.height)
            }
            GlyphButton {
                objectName: "webItemExclusive"
                glyph: webItem.isExclusive ? "\u2752" : "\u25a1"
                tooltip: webItem.isExclusive ? qsTr("Restore window size") : qsTr("Maximize")
                onClicked: webItem.windowDoubleClicked(webItem.guid)
            }
            GlyphButton {
                objectName: "webItemClose"
                glyph: "\u2715"
                tooltip: qsTr("Close")
                visible: !webItem.isParentLockDrag && (webItem.viewManagementRight || webItem.isInLocalView)
                onClicked: webItem.state = "manualDelete"
            }
        }
    }

    Menu {
        id: webMenu
        objectName: "webItemMenu"
        MenuItem {
            objectName: "webItemMenuAudio"
            text: qsTr("Audio")
            checkable: true
            checked: !webItem.mute
            onTriggered: { webItem.mute = !webItem.mute; webItem.layoutCellChanged() }
        }
        MenuItem {
            objectName: "webItemMenuDisplayOnly"
            text: qsTr("Display only")
            checkable: true
            checked: webItem.displayOnly
            onTriggered: { webItem.displayOnly = !webItem.displayOnly; webItem.layoutCellChanged() }
        }
        MenuItem {
            objectName: "webItemMenuEdit"
            text: qsTr("Edit")
            onTriggered: webItem.callWebEditorDialg(webItem)
        }
        MenuItem {
            text: qsTr("Open in external browser")
            onTriggered: dataService.openUrl(webItem.url)
        }
        MenuItem {
            text: qsTr("Scale by real size")
            visible: globalData.enableDebug
            height: visible ? implicitHeight : 0
            onTriggered: { webItem.scaleByRealSize = !webItem.scaleByRealSize; webItem.layoutCellChanged() }
        }
        MenuItem {
            text: qsTr("Keep aspect ratio")
            visible: globalData.enableDebug
            height: visible ? implicitHeight : 0
            onTriggered: {
                webItem.keepAspectRatio = !webItem.keepAspectRatio
                Qt.callLater(webItem.resetWebViewRatio)
                webItem.layoutCellChanged()
            }
        }
        MenuItem {
            text: "resetWebViewRatio"
            visible: globalData.enableDebug
            height: visible ? implicitHeight : 0
            onTriggered: webItem.resetWebViewRatio()
        }
        MenuItem {
            text: qsTr("Recover Zoom factor")
            visible: globalData.enableDebug
            height: visible ? implicitHeight : 0
            onTriggered: { webItem.zoomFactor = 1; webItem.layoutCellChanged() }
        }
    }

    WebMediaQuestion {
        id: mediaQuestion
        objectName: "webItemMediaQuestion"
        view: webView
        pageUrl: webItem.url
    }
}
