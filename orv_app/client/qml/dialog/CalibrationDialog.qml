import QtQuick
import QtQuick.Controls
import com.zolt.ardundata 1.0
import com.zolt.emap 1.0
import com.zolt.video 1.0
import "../component"

// "AI Detection Mapping Setup": the operator pairs points of a camera's live
// picture with points of the e-map picture until the homography maps the
// camera onto the map, tests it by clicking the picture, and stores the
// document in the e-map's camera icon (reaching the server only when the
// e-map's icons are saved). Opening always starts from the stored document;
// Cancel and Esc drop what changed since.
Item {
    id: root
    objectName: "calibrationDialog"
    anchors.fill: parent
    visible: false
    z: 200

    property var emapData: null
    property string channelID: ""
    property string emapSource: ""
    readonly property string cameraName: {
        if (channelID === "")
            return ""
        const ch = dataService.getChannel(channelID)
        return ch ? ch.displayName : channelID
    }
    readonly property string emapName: emapData ? emapData.name : ""
    property bool waitingForMapClick: false
    property real pendingImageX: 0
    property real pendingImageY: 0
    readonly property bool testMode: homography.isValid && !waitingForMapClick
    property var testImagePoint: null
    property var testMapPoint: null
    property string statusMessage: defaultText()

    // What the bottom line shows: the controller's error while nothing valid
    // is held, else the status with its accuracy word.
    readonly property string accuracyText: !homography.isValid ? ""
        : homography.reprojectionError < 0.01 ? qsTr("Accuracy: Excellent")
        : homography.reprojectionError < 0.05 ? qsTr("Accuracy: Fair — consider adjusting points")
        : qsTr("Accuracy: Poor — please adjust points")
    readonly property bool showsError: homography.errorMessage !== "" && !homography.isValid
    readonly property string shownStatus: showsError ? homography.errorMessage
        : homography.isValid ? statusMessage + "  " + accuracyText : statusMessage
    readonly property color shownStatusColor: showsError ? "#ef5350"
        : !homography.isValid ? "#85beff"
        : homography.reprojectionError < 0.01 ? "#4caf50"
        : homography.reprojectionError < 0.05 ? "#ffb74d" : "#ef5350"

    signal closed()
    signal calibrationSaved()

    HomographyController { id: homography }
    property alias controller: homography

    function defaultText() { return qsTr("Click on camera image, then click the same point on eMap. Need 4+ pairs.") }
    function readyText() {
        return qsTr("Mapping ready (%1 pairs). Click camera image to test projection.").arg(homography.pointCount)
    }
    function clearTestPoints() {
        testImagePoint = null
        testMapPoint = null
    }
    function fitPanel() {
        panel.width = panel.maxWidth
        panel.height = panel.maxHeight
        panel.x = Math.round((root.width - panel.width) / 2)
        panel.y = Math.round((root.height - panel.height) / 2)
    }

    function show() {
        clearTestPoints()
        waitingForMapClick = false
        statusMessage = defaultText()
        fitPanel()
        if (root.width <= 0 || root.height <= 0)
            Qt.callLater(fitPanel)
        visible = true
        root.forceActiveFocus()
        loadExistingCalibration()
    }
    function doClose() {
        visible = false
        closed()
    }
    // The first camera icon of this channel is the one that holds the
    // document; later icons of the same camera are not read.
    function loadExistingCalibration() {
        homography.reset()
        if (!emapData || channelID === "")
            return
        const icons = emapData.icons
        for (let i = 0; i < icons.length; ++i) {
            const icon = icons[i]
            if (icon.type !== ZoltArdunEMapIcon.Camera || icon.channelID !== channelID)
                continue
            const json = icon.getCalibrationJSON()
            if (json !== "") {
                homography.deserialize(json)
                if (homography.isValid)
                    statusMessage = readyText()
            }
            return
        }
    }
    function saveCalibration() {
        if (emapData && channelID !== "")
            emapData.setCalibrationJSON(channelID, homography.serialize())
    }

    function cameraClicked(nx, ny) {
        if (testMode) {
            const projected = homography.testProjection(Qt.point(nx, ny))
            testImagePoint = { x: nx, y: ny }
            testMapPoint = { x: projected.x, y: projected.y }
            statusMessage = qsTr("Test: Image (%1, %2) → Map (%3, %4)")
                .arg(nx.toFixed(3)).arg(ny.toFixed(3)).arg(projected.x.toFixed(3)).arg(projected.y.toFixed(3))
            return
        }
        pendingImageX = nx
        pendingImageY = ny
        waitingForMapClick = true
        statusMessage = qsTr("Now click the corresponding point on the eMap.")
    }
    // (px, py) in the map area; the picture is drawn fitted and centred, so
    // the letterbox beside it is no part of the map.
    function mapClicked(px, py) {
        if (!waitingForMapClick)
            return
        const dw = mapImage.paintedWidth, dh = mapImage.paintedHeight
        const ox = (mapArea.width - dw) / 2, oy = (mapArea.height - dh) / 2
        if (dw <= 0 || dh <= 0 || px < ox || py < oy || px > ox + dw || py > oy + dh) {
            statusMessage = qsTr("Click inside the E-Map image.")
            return
        }
        homography.addPointPair(Qt.point(pendingImageX, pendingImageY), Qt.point((px - ox) / dw, (py - oy) / dh))
        waitingForMapClick = false
        if (homography.pointCount < 4) {
            statusMessage = qsTr("Point %1 added. Need %2 more.").arg(homography.pointCount).arg(4 - homography.pointCount)
            return
        }
        clearTestPoints()
        statusMessage = homography.compute() ? readyText() : qsTr("Computation failed — adjust points and retry.")
    }
    function undo() {
        homography.undoLastPoint()
        clearTestPoints()
        statusMessage = homography.pointCount >= 4 ? readyText()
            : qsTr("Point removed. Need %1 more.").arg(4 - homography.pointCount)
    }
    function clearAll() {
        homography.reset()
        waitingForMapClick = false
        clearTestPoints()
        statusMessage = defaultText()
    }

    Keys.onEscapePressed: function(event) {
        if (root.visible) {
            event.accepted = true
            root.doClose()
        }
    }

    // Swallows clicks and wheel turns meant for what lies below.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: function(wheel) { wheel.accepted = true }
    }

    Rectangle {
        id: panel
        objectName: "calibrationPanel"
        readonly property real maxWidth: Math.max(0, Math.min(1100, root.width - 40))
        readonly property real maxHeight: Math.max(0, Math.min(700, root.height - 40))
        readonly property real minWidth: Math.min(800, maxWidth)
        readonly property real minHeight: Math.min(500, maxHeight)
        readonly property bool movable: !globalData.isDaros
        color: "#454B52"
        border.color: "#749bca"
        border.width: 1

        Item {
            id: titleBar
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: 40
            Text {
                objectName: "calibrationTitle"
                anchors { fill: parent; leftMargin: 12; rightMargin: 12 }
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                color: "white"
                font.pixelSize: setting.fontOffset + 16
                text: qsTr("AI Detection Mapping Setup") + " - " + root.cameraName + " / " + root.emapName
            }
            MouseArea {
                anchors.fill: parent
                enabled: panel.movable
                drag.target: panel
                drag.minimumX: 0
                drag.minimumY: 0
                drag.maximumX: Math.max(0, root.width - panel.width)
                drag.maximumY: Math.max(0, root.height - panel.height)
            }
        }

        Item {
            id: body
            anchors { left: parent.left; right: parent.right; top: titleBar.bottom; bottom: editRow.top; margins: 8 }

            // Left half: the camera's live picture.
            Item {
                id: cameraHalf
                anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
                width: (parent.width - 8) / 2
                Text {
                    id: cameraLabel
                    text: qsTr("Camera") + ": " + root.cameraName
                    color: "white"
                    elide: Text.ElideRight
                    width: parent.width
                    font.pixelSize: setting.fontOffset + 14
                }
                Item {
                    id: cameraArea
                    anchors { left: parent.left; right: parent.right; top: cameraLabel.bottom; bottom: parent.bottom; topMargin: 6 }
                    Item {
                        id: cameraPicture
                        objectName: "calibrationCameraPicture"
                        readonly property real aspect: preview.imageWidth > 0 && preview.imageHeight > 0
                                                       ? preview.imageWidth / preview.imageHeight : 16 / 9
                        width: Math.min(cameraArea.width, cameraArea.height * aspect)
                        height: width / aspect
                        anchors.centerIn: parent
                        Rectangle { anchors.fill: parent; color: "black" }
                        ZoltLivePreview {
                            id: preview
                            anchors.fill: parent
                            channelId: root.channelID
                            visible: root.visible
                            onVisibleChanged: if (visible) downloadSnapshot()
                            Component.onDestruction: deregisterClient()
                        }
                        Rectangle {
                            anchors.fill: parent
                            visible: !preview.ready
                            color: "#2a3036"
                            Text {
                                anchors.centerIn: parent
                                text: qsTr("Loading...")
                                color: "#c0c0c0"
                                font.pixelSize: setting.fontOffset + 14
                            }
                        }
                        MouseArea {
                            objectName: "calibrationCameraArea"
                            anchors.fill: parent
                            enabled: !root.waitingForMapClick
                            cursorShape: Qt.CrossCursor
                            onClicked: function(mouse) { root.cameraClicked(mouse.x / width, mouse.y / height) }
                        }
                        Repeater {
                            model: homography.imagePoints
                            delegate: PointRing {
                                objectName: "calibrationImagePoint" + (index + 1)
                                size: 10
                                ringColor: "#00ff00"
                                number: index + 1
                                x: modelData.x * cameraPicture.width - size / 2
                                y: modelData.y * cameraPicture.height - size / 2
                            }
                        }
                        PointRing {
                            objectName: "calibrationPendingPoint"
                            visible: root.waitingForMapClick
                            size: 12
                            ringColor: "#ffff00"
                            x: root.pendingImageX * cameraPicture.width - size / 2
                            y: root.pendingImageY * cameraPicture.height - size / 2
                            SequentialAnimation on opacity {
                                running: root.waitingForMapClick && root.visible
                                loops: Animation.Infinite
                                NumberAnimation { from: 1; to: 0.3; duration: 500 }
                                NumberAnimation { from: 0.3; to: 1; duration: 500 }
                            }
                        }
                        TestDot {
                            objectName: "calibrationTestSource"
                            visible: root.testImagePoint !== null
                            size: 14
                            dotColor: "#00e5ff"
                            label: "src"
                            x: (root.testImagePoint ? root.testImagePoint.x : 0) * cameraPicture.width - size / 2
                            y: (root.testImagePoint ? root.testImagePoint.y : 0) * cameraPicture.height - size / 2
                        }
                    }
                }
            }

            // Right half: the e-map picture.
            Item {
                id: mapHalf
                anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
                width: (parent.width - 8) / 2
                Text {
                    id: mapLabel
                    text: qsTr("E-map")
                    color: "white"
                    font.pixelSize: setting.fontOffset + 14
                }
                Item {
                    id: mapArea
                    objectName: "calibrationMapArea"
                    anchors { left: parent.left; right: parent.right; top: mapLabel.bottom; bottom: parent.bottom; topMargin: 6 }
                    readonly property real offsetX: (width - mapImage.paintedWidth) / 2
                    readonly property real offsetY: (height - mapImage.paintedHeight) / 2
                    Image {
                        id: mapImage
                        objectName: "calibrationMapImage"
                        anchors.fill: parent
                        asynchronous: true
                        fillMode: Image.PreserveAspectFit
                        source: root.emapSource === "" ? ""
                              : (root.emapSource.startsWith("/") ? "file://" : "file:///") + root.emapSource
                    }
                    Rectangle {
                        anchors.fill: parent
                        visible: root.waitingForMapClick
                        color: "#18ffff00"
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            anchors.top: parent.top
                            anchors.topMargin: 8
                            text: qsTr("Click here to place the corresponding point")
                            color: "#ffff00"
                            font.pixelSize: setting.fontOffset + 14
                            SequentialAnimation on opacity {
                                running: root.waitingForMapClick && root.visible
                                loops: Animation.Infinite
                                NumberAnimation { from: 1; to: 0.3; duration: 600 }
                                NumberAnimation { from: 0.3; to: 1; duration: 600 }
                            }
                        }
                    }
                    MouseArea {
                        objectName: "calibrationMapMouse"
                        anchors.fill: parent
                        enabled: root.waitingForMapClick
                        cursorShape: Qt.CrossCursor
                        onClicked: function(mouse) { root.mapClicked(mouse.x, mouse.y) }
                    }
                    Repeater {
                        model: homography.mapPoints
                        delegate: PointRing {
                            objectName: "calibrationMapPoint" + (index + 1)
                            size: 10
                            ringColor: "#ff6600"
                            number: index + 1
                            x: mapArea.offsetX + modelData.x * mapImage.paintedWidth - size / 2
                            y: mapArea.offsetY + modelData.y * mapImage.paintedHeight - size / 2
                        }
                    }
                    TestDot {
                        objectName: "calibrationTestProjection"
                        visible: root.testMapPoint !== null
                        size: 16
                        dotColor: "#ff1744"
                        label: "proj"
                        x: mapArea.offsetX + (root.testMapPoint ? root.testMapPoint.x : 0) * mapImage.paintedWidth - size / 2
                        y: mapArea.offsetY + (root.testMapPoint ? root.testMapPoint.y : 0) * mapImage.paintedHeight - size / 2
                        SequentialAnimation on scale {
                            running: root.testMapPoint !== null && root.visible
                            loops: Animation.Infinite
                            NumberAnimation { from: 1; to: 1.3; duration: 400 }
                            NumberAnimation { from: 1.3; to: 1; duration: 400 }
                        }
                    }
                }
            }
        }

        Item {
            id: editRow
            anchors { left: parent.left; right: parent.right; bottom: bottomBar.top; bottomMargin: 8 }
            height: 32
            DialogButton {
                objectName: "calibrationUndo"
                anchors { right: parent.horizontalCenter; rightMargin: 4 }
                width: panel.width / 4
                text: "\u21BA " + qsTr("Undo")
                enabled: homography.pointCount > 0 && !root.waitingForMapClick
                onClicked: root.undo()
            }
            DialogButton {
                objectName: "calibrationClear"
                anchors { left: parent.horizontalCenter; leftMargin: 4 }
                width: panel.width / 4
                text: "\u{1F5D1} " + qsTr("Clear")
                enabled: homography.pointCount > 0
                onClicked: root.clearAll()
            }
        }

        Item {
            id: bottomBar
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 8 }
            height: 44
            Text {
                objectName: "calibrationStatus"
                anchors { left: parent.left; right: okButton.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                text: root.shownStatus
                color: root.shownStatusColor
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: setting.fontOffset + 13
            }
            DialogButton {
                id: okButton
                objectName: "calibrationOk"
                anchors { right: cancelButton.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                width: 100
                primary: true
                text: qsTr("OK")
                enabled: homography.isValid
                onClicked: {
                    root.saveCalibration()
                    root.calibrationSaved()
                    root.doClose()
                }
            }
            DialogButton {
                id: cancelButton
                objectName: "calibrationCancel"
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                width: 100
                text: qsTr("Cancel")
                onClicked: root.doClose()
            }
        }

        // Edges that resize the panel within the window (not on the device's
        // own display, where the dialog stays where it opened).
        Repeater {
            model: panel.movable ? ["left", "right", "top", "bottom"] : []
            delegate: MouseArea {
                readonly property bool horizontal: modelData === "left" || modelData === "right"
                x: modelData === "right" ? panel.width - 4 : 0
                y: modelData === "bottom" ? panel.height - 4 : 0
                width: horizontal ? 4 : panel.width
                height: horizontal ? panel.height : 4
                cursorShape: horizontal ? Qt.SizeHorCursor : Qt.SizeVerCursor
                property point start
                onPressed: function(mouse) { start = mapToItem(root, mouse.x, mouse.y) }
                onPositionChanged: function(mouse) {
                    const p = mapToItem(root, mouse.x, mouse.y)
                    const dx = p.x - start.x, dy = p.y - start.y
                    if (modelData === "right") {
                        panel.width = Math.max(panel.minWidth, Math.min(root.width - panel.x, panel.width + dx))
                    } else if (modelData === "bottom") {
                        panel.height = Math.max(panel.minHeight, Math.min(root.height - panel.y, panel.height + dy))
                    } else if (modelData === "left") {
                        const w = Math.max(panel.minWidth, Math.min(panel.x + panel.width, panel.width - dx))
                        panel.x += panel.width - w
                        panel.width = w
                    } else {
                        const h = Math.max(panel.minHeight, Math.min(panel.y + panel.height, panel.height - dy))
                        panel.y += panel.height - h
                        panel.height = h
                    }
                    start = p
                }
            }
        }
    }

    component PointRing: Item {
        property real size: 10
        property color ringColor: "white"
        property int number: 0
        width: size
        height: size
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.color: parent.ringColor
            border.width: 2
        }
        Text {
            visible: parent.number > 0
            anchors.left: parent.right
            anchors.bottom: parent.top
            text: parent.number
            color: parent.ringColor
            font.pixelSize: setting.fontOffset + 11
        }
    }
    component TestDot: Item {
        property real size: 14
        property color dotColor: "white"
        property string label: ""
        width: size
        height: size
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: parent.dotColor
            border.color: "white"
            border.width: 2
        }
        Text {
            objectName: "testDotLabel"
            anchors.left: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 2
            text: parent.label
            color: parent.dotColor
            font.pixelSize: setting.fontOffset + 11
        }
    }
}
