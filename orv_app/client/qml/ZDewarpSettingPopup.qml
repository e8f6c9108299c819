import QtQuick
import QtQuick.Controls
import com.zolt.video 1.0
import com.zolt.ardundata 1.0
import "component"

// The lens settings of one fisheye stream on its recording server, as the
// client's own dewarping uses them: the fisheye circle's ellipse, the wall
// mount's maximum latitude, and for ceiling and table mounts the excluded
// centre and the start pan. A live snapshot shows the values drawn over it and
// a panorama is computed here from it; Apply saves on the server.
BaseModalPopup {
    id: root
    objectName: "zDewarpSettingPopup"
    popupWidth: 800
    popupHeight: 581
    popupTitle: qsTr("ZDewarp Setting")
    hasOverlay: true
    resizableWidth: false
    resizableHeight: false

    // ---- inputs ----
    property string channelGUID: ""
    property int streamId: 0
    property int mountType: 2 // 1 wall, 2 ceiling, 3 table
    property string autonomyGUID: ""
    signal closeNotify()

    // ---- edited values, as loaded, and the server's defaults ----
    property real xRadiusRatio: 0.5
    property real yRadiusRatio: 0.5
    property real latitude: 60.0
    property real excludedRadiusRatio: 0.2
    property real panValue: 0
    property real loadedXRadiusRatio: 0.5
    property real loadedYRadiusRatio: 0.5
    property real loadedLatitude: 60.0
    property real loadedExcludedRadiusRatio: 0.2
    property real loadedPanValue: 0
    property real defaultXRadiusRatio: 0.5
    property real defaultYRadiusRatio: 0.5
    property real defaultLatitude: 60.0
    property real defaultExcludedRadiusRatio: 0.2
    property real defaultPanValue: 0
    property bool fixedRatioChecked: false
    property string previewImageUrl: ""
    property string panoramaPreviewUrl: ""
    property string sourceImageUrl: ""
    property bool previewError: false
    property bool panoramaLoading: false
    property int previewRetryCount: 0
    property int panoramaRetryCount: 0
    readonly property int maxRetryCount: 1
    readonly property int requestTimeout: 90000
    // true while server values are applied (no preview for each)
    property bool applyingServerValues: false
    readonly property bool isWall: mountType === 1

    readonly property bool isModified: Math.abs(xRadiusRatio - loadedXRadiusRatio) > 0.001
                                       || Math.abs(yRadiusRatio - loadedYRadiusRatio) > 0.001
                                       || Math.abs(excludedRadiusRatio - loadedExcludedRadiusRatio) > 0.001
                                       || Math.abs(latitude - loadedLatitude) > 0.001
                                       || panValue !== loadedPanValue

    // ---- the server and its credentials ----
    // The query form each server takes: a recording server the session id
    // ("sid"), a Daros system and a server behind a Center their token form.
    function server() {
        if (autonomyGUID === "") {
            const daros = globalData.isDaros === true
            return { base: String(dataService.url), sid: String(dataService.sid),
                     auth: daros ? "zsauth_type=3&zsauth_token=" + encodeURIComponent(String(dataService.sid))
                                 : "sid=" + encodeURIComponent(String(dataService.sid)) }
        }
        const a = dataService.getAutonomy(autonomyGUID)
        if (!a)
            return null
        const sid = String(a.sid())
        // a server managed by a Center takes only the token form
        const centralized = a.type === QArdunAutonomy.ORVProCentralized
                            || a.type === QArdunAutonomy.ORVVodizCentralized
                            || a.type === QArdunAutonomy.ORVSurveillanceCentralized
        return { base: String(a.url()), sid: sid,
                 auth: centralized ? "zsauth_type=1&zsauth_token=" + encodeURIComponent(sid)
                                   : "sid=" + encodeURIComponent(sid) }
    }
    function apiUrl(srv, act) {
        return srv.base + "/apis/fisheye.cgi?" + srv.auth + "&act=" + act + "&stream_id=" + streamId
    }
    function snapshotUrl(srv) {
        return srv.base + "/apis/getliveimage.cgi?cache_img=yes&default_img=no&" + srv.auth + "&origin=1&guid="
               + encodeURIComponent(channelGUID) + "&stream_id=" + streamId
    }
    // where the request lines go (the data service's network log)
    property var logSink: dataService
    function log(text) { logSink.writeNetworkLog("", text) }

    Component { id: timeoutTimer; Timer { interval: root.requestTimeout; repeat: false } }
    // POST of a form body; done(kind, xhr) with kind "done", "timeout" or "error".
    function post(url, act, body, done) {
        log("[SEND] " + dataService.maskUrlSecrets(url))
        const xhr = new XMLHttpRequest()
        const timer = timeoutTimer.createObject(root)
        let finished = false
        const finish = function(kind) {
            if (finished)
                return
            finished = true
            timer.stop()
            timer.destroy()
            log("[RECV] " + act + "\n" + (kind === "timeout" ? "time-out" : xhr.responseText))
            done(kind, xhr)
        }
        timer.triggered.connect(function() {
            finish("timeout")
            xhr.abort()
        })
        xhr.onreadystatechange = function() {
            if (xhr.readyState === XMLHttpRequest.DONE)
                finish(xhr.status === 0 ? "error" : "done")
        }
        xhr.open("POST", url)
        xhr.setRequestHeader("Content-Type", "application/x-www-form-urlencoded")
        xhr.send(body)
        timer.start()
    }
    function parseReply(xhr) {
        try {
            return JSON.parse(xhr.responseText)
        } catch (e) {
            return null
        }
    }

    // ---- reading, saving ----
    function readSettings() {
        const srv = server()
        if (!srv) {
            console.log("query get_dewarp_setting error")
            finishLoading()
            return
        }
        post(apiUrl(srv, "get_dewarp_setting"), "get_dewarp_setting", "guid=" + encodeURIComponent(channelGUID),
             function(kind, xhr) {
            root.finishLoading()
            if (kind === "timeout") {
                console.log("query get_dewarp_setting timeout")
                return
            }
            const reply = kind === "done" ? root.parseReply(xhr) : null
            if (kind !== "done" || xhr.status !== 200) {
                console.log("query get_dewarp_setting error", xhr.status)
                return
            }
            if (!reply || reply.success !== true || !reply.data) {
                console.log("query get_dewarp_setting fail in dewarp popup", xhr.responseText)
                return
            }
            root.applyServerValues(reply.data)
            xPainting.requestPaint()
            panoramaPainting.requestPaint()
            root.loadSnapshot()
        })
    }
    function number(v, fallback) {
        const n = Number(v)
        return v === undefined || v === null || isNaN(n) ? fallback : n
    }
    function applyServerValues(d) {
        applyingServerValues = true
        xRadiusRatio = loadedXRadiusRatio = number(d.radius_x, xRadiusRatio)
        yRadiusRatio = loadedYRadiusRatio = number(d.radius_y, yRadiusRatio)
        latitude = loadedLatitude = number(d.latitude, latitude)
        excludedRadiusRatio = loadedExcludedRadiusRatio = number(d.radius_ratio, excludedRadiusRatio)
        panValue = loadedPanValue = number(d.pan, panValue)
        defaultXRadiusRatio = number(d.def_radius_x, xRadiusRatio)
        defaultYRadiusRatio = number(d.def_radius_y, yRadiusRatio)
        defaultLatitude = number(d.def_latitude, latitude)
        defaultExcludedRadiusRatio = number(d.def_radius_ratio, excludedRadiusRatio)
        defaultPanValue = number(d.def_pan, panValue)
        applyingServerValues = false
    }
    function apply() {
        if (!isModified || overlayVisible)
            return
        const srv = server()
        if (!srv) {
            console.log("set_dewarp error")
            return
        }
        startLoading()
        const body = "guid=%1&radius_x=%2&radius_y=%3&latitude=%4&radius_ratio=%5&pan=%6"
            .arg(encodeURIComponent(channelGUID)).arg(xRadiusRatio).arg(yRadiusRatio).arg(latitude)
            .arg(excludedRadiusRatio).arg(Math.round(panValue))
        post(apiUrl(srv, "set_dewarp"), "set_dewarp", body, function(kind, xhr) {
            if (kind === "timeout") {
                console.log("set_dewarp timeout")
            } else if (kind !== "done") {
                console.log("set_dewarp error")
            } else {
                const reply = root.parseReply(xhr)
                if (xhr.status === 200 && reply && reply.success === true) {
                    root.closeNotify()
                    return
                }
                console.log("set_dewarp fail:", xhr.responseText)
            }
            root.finishLoading()
        })
    }

    // ---- snapshot and panorama ----
    ZoltDewarpPreview {
        id: preview
        onOriginalImageReady: function(path) { root.previewImageUrl = root.fileUrl(path) }
        onPreviewReady: function(path) {
            root.panoramaLoading = false
            root.panoramaPreviewUrl = root.fileUrl(path)
        }
        onPreviewError: function(reason) {
            console.log("dewarp preview failed:", reason)
            root.panoramaLoading = false
            root.previewError = true
        }
    }
    property alias preview: preview
    function fileUrl(path) {
        const p = String(path)
        return p.indexOf("file:") === 0 || p === "" ? p : "file://" + p
    }
    function loadSnapshot() {
        previewError = false
        const srv = server()
        sourceImageUrl = srv ? snapshotUrl(srv) : ""
        generatePanorama()
    }
    function generatePanorama() {
        if (sourceImageUrl === "")
            return
        panoramaLoading = true
        preview.generatePanorama(sourceImageUrl, mountType, xRadiusRatio, yRadiusRatio, latitude, excludedRadiusRatio)
    }
    Timer {
        id: previewTimer
        objectName: "previewTimer"
        interval: 500
        repeat: false
        onTriggered: root.generatePanorama()
    }
    // An operator's change of a lens value: one panorama after the edits settle.
    function valueEdited() {
        if (!applyingServerValues)
            previewTimer.restart()
    }
    function setXRadius(v) {
        xRadiusRatio = v
        if (fixedRatioChecked)
            yRadiusRatio = v
        xPainting.requestPaint()
        panoramaPainting.requestPaint()
        valueEdited()
    }
    function setYRadius(v) {
        yRadiusRatio = v
        if (fixedRatioChecked)
            xRadiusRatio = v
        xPainting.requestPaint()
        panoramaPainting.requestPaint()
        valueEdited()
    }
    function setFixedRatio(on) {
        fixedRatioChecked = on
        if (on && yRadiusRatio !== xRadiusRatio)
            setYRadius(xRadiusRatio)
    }
    function setLatitude(v) { latitude = v; panoramaPainting.requestPaint(); valueEdited() }
    function setExcludedRatio(v) { excludedRadiusRatio = v; panoramaPainting.requestPaint(); valueEdited() }
    function setPan(v) { panValue = v }

    onVisibleChanged: {
        if (visible) {
            previewRetryCount = 0
            panoramaRetryCount = 0
            startLoading()
            readSettings()
        } else {
            previewError = false
            previewImageUrl = ""
            panoramaPreviewUrl = ""
            sourceImageUrl = ""
        }
    }
    onCloseRequested: closeNotify()

    // ---- a slider with its label, value and one-step buttons ----
    component LensSlider: Row {
        id: lens
        property string label: ""
        property real from: 0
        property real to: 1
        property real stepSize: 0.01
        property real value: 0
        property bool rounded: false
        signal edited(real value)
        spacing: 8
        height: 28
        function nudge(steps) {
            const v = Math.max(from, Math.min(to, Math.round((value + steps * stepSize) / stepSize) * stepSize))
            if (v !== value)
                edited(Number(v.toFixed(4)))
        }
        Text {
            width: 170
            anchors.verticalCenter: parent.verticalCenter
            text: lens.label
            color: "#e6e6e6"
            font.pixelSize: 13 + setting.fontOffset
            elide: Text.ElideRight
        }
        GlyphButton {
            objectName: lens.objectName + "_minus"
            anchors.verticalCenter: parent.verticalCenter
            width: 22; height: 22
            glyph: "\u2212"
            enabled: lens.value > lens.from
            opacity: enabled ? 1 : 0.4
            onClicked: lens.nudge(-1)
        }
        Slider {
            id: slider
            objectName: lens.objectName + "_slider"
            width: 170
            anchors.verticalCenter: parent.verticalCenter
            from: lens.from; to: lens.to; stepSize: lens.stepSize
            snapMode: Slider.SnapAlways
            value: lens.value
            onMoved: lens.edited(Number(value.toFixed(4)))
        }
        GlyphButton {
            objectName: lens.objectName + "_plus"
            anchors.verticalCenter: parent.verticalCenter
            width: 22; height: 22
            glyph: "+"
            enabled: lens.value < lens.to
            opacity: enabled ? 1 : 0.4
            onClicked: lens.nudge(1)
        }
        Text {
            width: 44
            anchors.verticalCenter: parent.verticalCenter
            text: lens.rounded ? String(Math.round(lens.value)) : lens.value.toFixed(2)
            color: "#e6e6e6"
            font.pixelSize: 13 + setting.fontOffset
        }
    }

    // A snapshot with a drawing over it; the drawing follows the painted
    // picture.
    component Snapshot: Item {
        id: shot
        property alias image: img
        property alias painting: painting
        property var paintFn: null
        Rectangle { anchors.fill: parent; color: "#1b1e22" }
        Image {
            id: img
            anchors.fill: parent
            fillMode: Image.PreserveAspectFit
            cache: false
            asynchronous: true
            source: root.previewError ? "" : root.previewImageUrl
            onStatusChanged: root.imageStatus(img, false)
            onPaintedWidthChanged: painting.requestPaint()
            onPaintedHeightChanged: painting.requestPaint()
        }
        Canvas {
            id: painting
            anchors.fill: parent
            visible: img.status === Image.Ready
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                if (shot.paintFn && img.paintedWidth > 0)
                    shot.paintFn(ctx, img.paintedWidth, img.paintedHeight, width / 2, height / 2)
            }
        }
        Column {
            anchors.centerIn: parent
            visible: root.previewError
            spacing: 6
            Text { anchors.horizontalCenter: parent.horizontalCenter; color: "#e6e6e6"
                   text: qsTr("Camera disconnected / connection failed."); font.pixelSize: 13 + setting.fontOffset }
            Text { anchors.horizontalCenter: parent.horizontalCenter; color: "#a0a8b0"
                   text: qsTr("Press Reload to refresh after reconnection."); font.pixelSize: 12 + setting.fontOffset }
        }
    }
    function imageStatus(img, panorama) {
        if (img.status === Image.Ready) {
            if (panorama)
                panoramaRetryCount = 0
            else
                previewRetryCount = 0
            return
        }
        if (img.status !== Image.Error || !visible)
            return
        if (panorama && panoramaRetryCount < maxRetryCount) {
            ++panoramaRetryCount
            generatePanorama()
        } else if (!panorama && previewRetryCount < maxRetryCount) {
            ++previewRetryCount
            loadSnapshot()
        }
    }

    // ---- drawings ----
    function paintEllipse(ctx, pw, ph, cx, cy) {
        const rx = xRadiusRatio * pw, ry = yRadiusRatio * ph
        ctx.strokeStyle = "#FF0000"
        ctx.lineWidth = 1
        ctx.beginPath()
        ctx.ellipse(cx - rx, cy - ry, 2 * rx, 2 * ry)
        ctx.stroke()
    }
    function ellipsePath(ctx, cx, cy, rx, ry) {
        ctx.ellipse(cx - rx, cy - ry, 2 * rx, 2 * ry)
    }
    function paintPanoramaArea(ctx, pw, ph, cx, cy) {
        const rx = xRadiusRatio * pw, ry = yRadiusRatio * ph
        ctx.lineWidth = 1
        if (!isWall) {
            const ex = excludedRadiusRatio * rx, ey = excludedRadiusRatio * ry
            // the excluded centre cut out of the fill
            ctx.fillStyle = "rgba(255, 0, 0, 0.4)"
            ctx.fillRule = Qt.OddEvenFill
            ctx.beginPath()
            ellipsePath(ctx, cx, cy, rx, ry)
            ellipsePath(ctx, cx, cy, ex, ey)
            ctx.fill()
            ctx.strokeStyle = "#FF0000"
            ctx.beginPath(); ellipsePath(ctx, cx, cy, rx, ry); ctx.stroke()
            ctx.strokeStyle = "#4488FF"
            ctx.beginPath(); ellipsePath(ctx, cx, cy, ex, ey); ctx.stroke()
            return
        }
        const pts = latitudeCurve(cx, cy, rx, ry, latitude * Math.PI / 180)
        const L = latitude * Math.PI / 180
        // the band between the curves, two pixels wider than the ellipse,
        // clipped to the ellipse
        ctx.save()
        ctx.beginPath(); ellipsePath(ctx, cx, cy, rx, ry); ctx.clip()
        ctx.fillStyle = "rgba(255, 0, 0, 0.4)"
        ctx.beginPath()
        ctx.moveTo(pts[0].x - 2, pts[0].y)
        for (let i = 0; i < pts.length; ++i)
            ctx.lineTo(pts[i].x, pts[i].y)
        ctx.lineTo(pts[pts.length - 1].x + 2, pts[pts.length - 1].y)
        ctx.lineTo(pts[pts.length - 1].x + 2, 2 * cy - pts[pts.length - 1].y)
        for (let j = pts.length - 1; j >= 0; --j)
            ctx.lineTo(pts[j].x, 2 * cy - pts[j].y)
        ctx.lineTo(pts[0].x - 2, 2 * cy - pts[0].y)
        ctx.closePath()
        ctx.fill()
        ctx.restore()
        ctx.strokeStyle = "#FF0000"
        ctx.beginPath()
        for (let k = 0; k < pts.length; ++k)
            k === 0 ? ctx.moveTo(pts[k].x, pts[k].y) : ctx.lineTo(pts[k].x, pts[k].y)
        ctx.stroke()
        ctx.beginPath()
        for (let m = 0; m < pts.length; ++m)
            m === 0 ? ctx.moveTo(pts[m].x, 2 * cy - pts[m].y) : ctx.lineTo(pts[m].x, 2 * cy - pts[m].y)
        ctx.stroke()
        // the ellipse's arcs from -L to +L and from pi - L to pi + L
        const arcs = [[-L, L], [Math.PI - L, Math.PI + L]]
        for (let a = 0; a < arcs.length; ++a) {
            ctx.beginPath()
            for (let s = 0; s <= 30; ++s) {
                const t = arcs[a][0] + (arcs[a][1] - arcs[a][0]) * s / 30
                const x = cx + rx * Math.cos(t), y = cy - ry * Math.sin(t)
                s === 0 ? ctx.moveTo(x, y) : ctx.lineTo(x, y)
            }
            ctx.stroke()
        }
    }
    // The upper circle of latitude L on an equidistant 180-degree fisheye.
    function latitudeCurve(cx, cy, rx, ry, L) {
        const n = 60
        const out = []
        for (let i = 0; i <= n; ++i) {
            const alpha = -Math.PI / 2 + i * Math.PI / n
            const theta = Math.acos(Math.max(-1, Math.min(1, Math.cos(L) * Math.cos(alpha))))
            const rho = theta / (Math.PI / 2)
            const f = Math.sin(theta) <= 0.0001 ? 1 / (Math.PI / 2) : rho / Math.sin(theta)
            out.push(Qt.point(cx + f * Math.cos(L) * Math.sin(alpha) * rx, cy - f * Math.sin(L) * ry))
        }
        return out
    }

    // ---- layout ----
    TabBar {
        id: tabs
        objectName: "dewarpTabs"
        x: 20; y: 4
        width: parent.width - 40
        TabButton { objectName: "dewarpedAreaTab"; text: qsTr("Dewarped Area") }
        TabButton { objectName: "panoramaAreaTab"; text: qsTr("Panorama Area") }
    }
    Item {
        id: dewarpedPage
        objectName: "dewarpedAreaPage"
        visible: tabs.currentIndex === 0
        x: 20; y: tabs.y + tabs.height + 12
        width: parent.width - 40
        height: parent.height - y - 60
        Column {
            id: dewarpedControls
            width: 440
            spacing: 14
            PanelCheckBox {
                objectName: "fixedRatioCheck"
                text: qsTr("Fixed Ratio")
                autoCheckUpdated: false
                checked: root.fixedRatioChecked
                onClicked: root.setFixedRatio(!root.fixedRatioChecked)
            }
            LensSlider {
                objectName: "xRadiusSlider"
                label: qsTr("X radius ratio :")
                from: 0.01; to: 1.0; stepSize: 0.01
                value: root.xRadiusRatio
                onEdited: (v) => root.setXRadius(v)
            }
            LensSlider {
                objectName: "yRadiusSlider"
                label: qsTr("Y radius ratio :")
                from: 0.01; to: 1.0; stepSize: 0.01
                value: root.yRadiusRatio
                onEdited: (v) => root.setYRadius(v)
            }
        }
        Snapshot {
            id: dewarpedShot
            objectName: "dewarpedSnapshot"
            anchors { top: dewarpedControls.bottom; topMargin: 14; bottom: parent.bottom; left: parent.left }
            width: height * 4 / 3
            paintFn: root.paintEllipse
        }
        PanelTextButton {
            objectName: "reloadDewarpedButton"
            anchors { left: dewarpedShot.right; leftMargin: 10; bottom: dewarpedShot.bottom }
            text: qsTr("Reload")
            tooltip: qsTr("Reload preview image")
            onClicked: root.loadSnapshot()
        }
    }
    Item {
        id: panoramaPage
        objectName: "panoramaAreaPage"
        visible: tabs.currentIndex === 1
        x: 20; y: tabs.y + tabs.height + 12
        width: parent.width - 40
        height: parent.height - y - 60
        Column {
            id: panoramaControls
            width: parent.width
            spacing: 14
            LensSlider {
                objectName: "latitudeSlider"
                visible: root.isWall
                label: qsTr("Maximum latitude :")
                from: 10; to: 90; stepSize: 1; rounded: true
                value: root.latitude
                onEdited: (v) => root.setLatitude(v)
            }
            LensSlider {
                objectName: "excludedRatioSlider"
                visible: !root.isWall
                label: qsTr("Excluded radius ratio :")
                from: 0.0; to: 0.8; stepSize: 0.01
                value: root.excludedRadiusRatio
                onEdited: (v) => root.setExcludedRatio(v)
            }
            LensSlider {
                objectName: "panSlider"
                visible: !root.isWall
                label: qsTr("Pan Value :")
                from: 0; to: 360; stepSize: 1; rounded: true
                value: root.panValue
                onEdited: (v) => root.setPan(v)
            }
        }
        Text {
            id: originalLabel
            anchors { top: panoramaControls.bottom; topMargin: 12 }
            text: qsTr("Original :")
            color: "#e6e6e6"
            font.pixelSize: 13 + setting.fontOffset
        }
        Snapshot {
            id: panoramaShot
            objectName: "panoramaSnapshot"
            anchors { top: originalLabel.bottom; topMargin: 6; bottom: reloadPanorama.top; bottomMargin: 6
                      left: parent.left }
            width: (parent.width - 20) / 2
            paintFn: root.paintPanoramaArea
        }
        PanelTextButton {
            id: reloadPanorama
            objectName: "reloadPanoramaButton"
            anchors { left: parent.left; bottom: parent.bottom }
            text: qsTr("Reload")
            tooltip: qsTr("Reload preview image")
            onClicked: root.loadSnapshot()
        }
        Text {
            id: previewLabel
            x: panoramaShot.width + 20
            anchors { top: panoramaControls.bottom; topMargin: 12 }
            text: qsTr("Preview :")
            color: "#e6e6e6"
            font.pixelSize: 13 + setting.fontOffset
        }
        Item {
            objectName: "panoramaPreview"
            x: previewLabel.x
            anchors { top: previewLabel.bottom; topMargin: 6; bottom: panoramaShot.bottom }
            width: parent.width - x
            Rectangle { anchors.fill: parent; color: "#1b1e22" }
            Image {
                id: panoramaImage
                objectName: "panoramaImage"
                anchors.fill: parent
                fillMode: Image.PreserveAspectFit
                cache: false
                asynchronous: true
                source: root.panoramaPreviewUrl
                onStatusChanged: root.imageStatus(panoramaImage, true)
            }
            BusyIndicator {
                objectName: "panoramaBusy"
                anchors.centerIn: parent
                running: root.panoramaLoading
                visible: running
            }
            Column {
                objectName: "panoramaMessage"
                anchors.centerIn: parent
                visible: !root.panoramaLoading && panoramaImage.status !== Image.Ready
                spacing: 6
                Repeater {
                    model: root.previewError
                           ? [qsTr("Preview not available"), qsTr("Camera disconnected."),
                              qsTr("Press Reload on the left to refresh.")]
                           : [qsTr("Panorama preview"), qsTr("not available")]
                    Text { anchors.horizontalCenter: parent.horizontalCenter; text: modelData
                           color: index === 0 ? "#e6e6e6" : "#a0a8b0"; font.pixelSize: 12 + setting.fontOffset }
                }
            }
        }
    }
    property alias currentTab: tabs.currentIndex
    readonly property bool previewPending: previewTimer.running
    // the two drawings, repainted on radius changes
    readonly property var xPainting: dewarpedShot.painting
    readonly property var panoramaPainting: panoramaShot.painting

    Row {
        anchors { right: parent.right; rightMargin: 20; bottom: parent.bottom; bottomMargin: 16 }
        spacing: 10
        PanelTextButton {
            objectName: "applyButton"
            text: qsTr("Apply")
            primary: true
            enabled: root.isModified && !root.overlayVisible
            opacity: enabled ? 1 : 0.5
            onClicked: root.apply()
        }
        PanelTextButton {
            objectName: "cancelButton"
            text: qsTr("Cancel")
            onClicked: root.closeNotify()
        }
    }
}
