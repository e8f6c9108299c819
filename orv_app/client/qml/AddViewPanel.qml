import QtQuick
import QtQuick.Controls
import "layout.js" as Layouts

// The layout template popup: one button per default layout; a click makes a
// new view from that layout (loadDefaultLayout). It opens in "fewer" mode
// (the first eight picture layouts) and the toggle at the bottom shows them
// all with the grid sizes "4x4" … "9x9". A layout needs as many active
// cameras as it allows, unless allEnalbe is set.
Popup {
    id: root
    objectName: "addViewPanel"
    property bool allEnalbe: false
    property bool fewerMode: true
    property int activeCameraCount: 0
    property int allowLayoutCount: 0
    readonly property bool isNelvo: globalData.isNelvo() === true || globalData.enableDebug === true
    readonly property int buttonSize: 40
    readonly property int buttonGap: 10
    readonly property int edge: 15
    readonly property int perRow: isNelvo ? Math.max(1, Math.min(8, allowLayoutCount)) : 8
    readonly property bool showExpand: !isNelvo || allowLayoutCount > 8
    // Table positions of the buttons shown now.
    readonly property var buttons: {
        var out = []
        var pictures = fewerMode ? Layouts.fewerImageCount : Layouts.totalImageCount
        for (var i = 0; i < pictures; ++i)
            if (!isNelvo || Layouts.getCellCount(i) <= activeCameraCount)
                out.push(i)
        if (!fewerMode)
            for (var j = Layouts.totalImageCount; j < Layouts.totalImageCount + Layouts.totalNoImageCount; ++j)
                if (!isNelvo || Layouts.getCellCount(j) <= activeCameraCount)
                    out.push(j)
        return out
    }
    readonly property real fullHeight: isNelvo ? Math.ceil(allowLayoutCount / perRow) * 50 + 30 : 220

    signal loadDefaultLayout(int type)

    width: isNelvo ? (allowLayoutCount >= 8 ? 420 : 50 * allowLayoutCount + 30) : 420
    height: fewerMode ? 65 : fullHeight
    padding: 0
    modal: true
    dim: false
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    Behavior on height { NumberAnimation { duration: 200 } }
    transformOrigin: Item.TopLeft
    enter: Transition {
        ParallelAnimation {
            NumberAnimation { property: "scale"; from: 0.2; to: 1; duration: 200 }
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200 }
        }
    }

    function show() {
        activeCameraCount = dataService.getActiveChannelCount()
        allowLayoutCount = Layouts.getAlllowLayoutCountByCameraCount(activeCameraCount)
        fewerMode = true
        open()
    }
    Connections {
        target: dataService
        function onIsLoggedInChanged() {
            if (dataService.isLoggedIn !== true) {
                root.fewerMode = true
                root.close()
            }
        }
    }

    background: Rectangle { color: "#2b3035"; border.color: "#3a4047"; radius: 4 }
    contentItem: Item {
        clip: true
        Flow {
            id: flow
            x: root.edge
            y: root.edge
            width: root.perRow * root.buttonSize + (root.perRow - 1) * root.buttonGap
            spacing: root.buttonGap
            Repeater {
                model: root.buttons
                ToolButton {
                    readonly property int layoutIndex: modelData
                    objectName: "layoutButton_" + Layouts.getType(layoutIndex)
                    width: root.buttonSize
                    height: root.buttonSize
                    enabled: root.allEnalbe || root.activeCameraCount >= Layouts.getAllowCameraCount(layoutIndex)
                    text: Layouts.getSourceText(layoutIndex) !== "" ? Layouts.getSourceText(layoutIndex)
                                                                     : String(Layouts.getCellCount(layoutIndex))
                    ToolTip.text: Layouts.getName(layoutIndex)
                    ToolTip.visible: hovered
                    onClicked: {
                        root.close()
                        root.loadDefaultLayout(Layouts.getType(layoutIndex))
                    }
                }
            }
        }
        ToolButton {
            objectName: "layoutExpandBtn"
            visible: root.showExpand
            anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom }
            height: 14
            text: root.fewerMode ? "\u25be" : "\u25b4"
            onClicked: root.fewerMode = !root.fewerMode
        }
    }
}
