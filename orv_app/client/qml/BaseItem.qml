import QtQuick 2.12

// The common base of every tile of the live grid: scaling model, frame,
// edge-resize cursor, create / resize / close animations, the delete states,
// and the signals through which the grid learns of clicks, drags, resizes
// and removal.
MouseArea {
    id: baseItem
    property string itemType: "BaseItem"
    property string guid: ""
    property real scaledWidth: width
    property real scaledHeight: height
    property real ratio: scaleTransform.yScale / (scaleTransform.xScale === 0 ? 1 : scaleTransform.xScale)
    property real xScale: 1
    property real yScale: 1
    property real yScaleRatio: 1 / (yScale === 0 ? 1 : yScale)
    property real xScaleRatio: yScaleRatio * ratio
    property real borderWidth: (videoActived ? 2 : 1) * yScaleRatio
    property real paddingWidth: (videoActived ? 1 : 2) * yScaleRatio
    property real resizeMargins: borderWidth + paddingWidth
    property bool videoActived: false
    property bool resizeEnabled: true
    property bool isExclusive: false
    property color activecolor: "#FFD200"
    property color backgroundcolor: "#555555"
    property color framecolor: videoActived ? activecolor : backgroundcolor
    property color alarmColor: "transparent"
    property color baseColor: "#28292c"
    property alias createAnimation: createAnim
    property alias resizeAnimation: resizeAnim
    property alias closeAnimation: closeAnim
    property bool noCreateAnimation: true
    property bool isParentLockDrag: false
    property bool showToolbar: false
    property bool forceHideToolbar: false
    property bool isInLocalView: false
    property bool signalConnected: false
    property bool isManual: false
    property bool viewManagementRight: baseItem.readViewManagementRight()

    signal removeWindow(string id, bool manualRemoved)
    signal windowPositionChanged(string id, bool bIsLButtonDown, int x, int y)
    signal windowDragActived(string id)
    signal windowDroped(string id, int x, int y)
    signal windowClicked(string id)
    signal windowDoubleClicked(string id)
    signal windowResize(string id, int x, int y, bool bLeft, bool bTop, bool bRight, bool bBottom)
    signal windowEntered(string id)
    signal windowCreated()

    width: 640
    height: 480
    acceptedButtons: Qt.LeftButton
    hoverEnabled: true
    propagateComposedEvents: true
    transform: Scale {
        id: scaleTransform
        xScale: baseItem.width > 0 ? baseItem.scaledWidth / baseItem.width : 1
        yScale: baseItem.height > 0 ? baseItem.scaledHeight / baseItem.height : 1
    }

    function readViewManagementRight() {
        const rights = typeof dataService !== "undefined" && dataService ? dataService.accessright : null
        return rights && rights.viewManagementRight !== undefined ? rights.viewManagementRight === true : true
    }

    onIsParentLockDragChanged: resizeEnabled = !isParentLockDrag

    function afterSetParent() {
        if (!noCreateAnimation)
            simpleCreateAnim.start()
        if (parent && parent.objectName === "gridAndVideoItemsGroup")
            yScale = Qt.binding(function() { return (parent ? parent.targetScale : 1) * scaleTransform.yScale })
    }

    // Which edges the pointer is on; `zone` is the width of the edge band.
    function edgesAt(px, py, zone) {
        return {
            left: px >= 0 && px <= zone * ratio,
            right: !(px >= 0 && px <= zone * ratio) && px >= width - zone * ratio && px <= width,
            top: py >= 0 && py <= zone,
            bottom: !(py >= 0 && py <= zone) && py >= height - zone && py <= height
        }
    }
    function resizeCursorAt(px, py) {
        if (!resizeEnabled || !viewManagementRight)
            return Qt.ArrowCursor
        const e = edgesAt(px, py, 2 * 2 * resizeMargins)
        if ((e.left && e.top) || (e.right && e.bottom))
            return Qt.SizeFDiagCursor
        if ((e.left && e.bottom) || (e.right && e.top))
            return Qt.SizeBDiagCursor
        if (e.left || e.right)
            return Qt.SizeHorCursor
        if (e.top || e.bottom)
            return Qt.SizeVerCursor
        return Qt.ArrowCursor
    }
    onPositionChanged: function(mouse) {
        cursorShape = resizeCursorAt(mouse.x, mouse.y)
        mouse.accepted = false
    }
    onPressed: function(mouse) {
        if (resizeEnabled && cursorShape !== Qt.ArrowCursor && viewManagementRight) {
            const e = edgesAt(mouse.x, mouse.y, 2 * resizeMargins)
            windowResize(guid, mouse.x, mouse.y, e.left, e.top, e.right, e.bottom)
            return
        }
        mouse.accepted = false
    }
    onWheel: function(wheel) {
        cursorShape = Qt.ArrowCursor
        wheel.accepted = false
    }

    Behavior on opacity { NumberAnimation { duration: 100 } }

    // Frame behind the content.
    Rectangle {
        id: frame
        z: -10
        x: baseItem.paddingWidth * baseItem.ratio
        y: baseItem.paddingWidth
        width: baseItem.width - 2 * baseItem.paddingWidth * baseItem.ratio
        height: baseItem.height - 2 * baseItem.paddingWidth
        color: baseItem.framecolor
        Rectangle { anchors.fill: parent; color: baseItem.alarmColor }
        Rectangle {
            x: baseItem.borderWidth * baseItem.ratio
            y: baseItem.borderWidth
            width: parent.width - 2 * baseItem.borderWidth * baseItem.ratio
            height: parent.height - 2 * baseItem.borderWidth
            color: baseItem.baseColor
        }
    }

    SequentialAnimation {
        id: simpleCreateAnim
        NumberAnimation { target: baseItem; property: "scale"; from: 0; to: 1; duration: 200 }
        ScriptAction { script: baseItem.windowCreated() }
    }
    ParallelAnimation {
        id: createAnim
        property real targetX: 0
        property real targetY: 0
        property int duration: 100
        onStarted: baseItem.visible = true
        onStopped: baseItem.windowCreated()
        NumberAnimation { target: baseItem; property: "x"; to: createAnim.targetX; duration: createAnim.duration }
        NumberAnimation { target: baseItem; property: "y"; to: createAnim.targetY; duration: createAnim.duration }
        NumberAnimation { target: baseItem; property: "scale"; from: 0; to: 1; duration: createAnim.duration }
    }
    ParallelAnimation {
        id: resizeAnim
        property real targetX: 0
        property real targetY: 0
        property real targetWidth: 0
        property real targetHeight: 0
        property real targetZ: baseItem.z
        property int duration: 100
        onStopped: baseItem.z = targetZ
        NumberAnimation { target: baseItem; property: "x"; to: resizeAnim.targetX; duration: resizeAnim.duration }
        NumberAnimation { target: baseItem; property: "y"; to: resizeAnim.targetY; duration: resizeAnim.duration }
        NumberAnimation { target: baseItem; property: "scaledWidth"; to: resizeAnim.targetWidth; duration: resizeAnim.duration }
        NumberAnimation { target: baseItem; property: "scaledHeight"; to: resizeAnim.targetHeight; duration: resizeAnim.duration }
    }
    SequentialAnimation {
        id: closeAnim
        // The grid shortens it for the children of a closing parent; each
        // close starts from the usual length again.
        property int duration: 200
        NumberAnimation { target: baseItem; property: "scale"; to: 0; duration: closeAnim.duration }
        ScriptAction {
            script: {
                baseItem.isManual = true
                closeAnim.duration = 200
                baseItem.state = "delete"
            }
        }
    }

    states: [
        State {
            name: "manualDelete"
            StateChangeScript { script: closeAnim.start() }
        },
        State {
            name: "delete"
            PropertyChanges { target: baseItem; visible: false; yScale: baseItem.yScale }
            StateChangeScript {
                script: {
                    if (typeof baseItem.releasePlayer === "function")
                        baseItem.releasePlayer()
                    else
                        baseItem.parent = null
                    const manual = baseItem.isManual
                    baseItem.isManual = false
                    baseItem.removeWindow(baseItem.guid, manual)
                }
            }
        },
        State {
            name: "animating"
            when: simpleCreateAnim.running || createAnim.running || resizeAnim.running
        }
    ]
}
