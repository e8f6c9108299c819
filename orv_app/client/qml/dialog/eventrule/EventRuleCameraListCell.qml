import QtQuick
import QtQuick.Controls
import "../../component"
import "EventRuleDialogLogic.js" as Logic

// A list of names in one table cell: as many leading names as fit, then a
// "+N" link to the rest. Hovering shows all names after 400 ms when some are
// hidden; the link opens a small list of every name. Names are plain text.
Item {
    id: cell
    objectName: "eventRuleCameraListCell"
    property var names: []
    property int maxShow: 0
    property int fontSize: 13
    property color textColor: "#e6e6e6"

    readonly property var distinct: Logic.distinctNames(names)
    readonly property int shownCount: Logic.namesShown(distinct, width, maxShow, measure)
    readonly property int hiddenCount: distinct.length - shownCount
    readonly property string allText: distinct.join(", ")
    readonly property alias tooltipShown: tip.visible
    readonly property alias listShown: listPopup.visible

    implicitHeight: 24
    clip: true

    FontMetrics { id: metrics; font: shownText.font }
    function measure(text) { return metrics.advanceWidth(text) }

    ZoltText {
        id: shownText
        objectName: "cellShownText"
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, cell.width - (more.visible ? more.implicitWidth + 4 : 0))
        fontSize: cell.fontSize
        color: cell.textColor
        textFormat: Text.PlainText
        elide: Text.ElideRight
        text: cell.distinct.slice(0, cell.shownCount).join(", ") + (cell.hiddenCount > 0 ? "," : "")
    }
    ZoltText {
        id: more
        objectName: "cellMoreLink"
        visible: cell.hiddenCount > 0
        anchors { left: shownText.right; leftMargin: 4; verticalCenter: parent.verticalCenter }
        fontSize: cell.fontSize
        color: "#1c8ae7"
        font.underline: moreArea.containsMouse
        textFormat: Text.PlainText
        text: "+" + cell.hiddenCount
        MouseArea {
            id: moreArea
            anchors.fill: parent
            anchors.margins: -2
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: { tipTimer.stop(); tip.close(); listPopup.open() }
        }
    }
    // Hover only: presses elsewhere in the cell go on to the row below.
    HoverHandler {
        id: hover
        onHoveredChanged: {
            if (hovered && cell.hiddenCount > 0)
                tipTimer.restart()
            else {
                tipTimer.stop()
                tip.close()
            }
        }
    }
    Timer {
        id: tipTimer
        interval: 400
        onTriggered: if (hover.hovered && cell.hiddenCount > 0 && !listPopup.visible) tip.open()
    }
    Popup {
        id: tip
        objectName: "cellTooltip"
        y: -implicitHeight - 4
        padding: 6
        closePolicy: Popup.NoAutoClose
        background: Rectangle { color: "#f0f0f0"; radius: 2; border.color: "#b0b0b0" }
        contentItem: Text {
            objectName: "cellTooltipText"
            width: Math.min(implicitWidth, 360)
            text: cell.allText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "#202020"
            font.pixelSize: 12 + setting.fontOffset
        }
    }
    Popup {
        id: listPopup
        objectName: "cellNamesPopup"
        y: cell.height
        padding: 8
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        focus: true
        background: Rectangle { color: "#2b3035"; radius: 4; border.color: "#4a525b" }
        contentItem: ListView {
            objectName: "cellNamesList"
            implicitWidth: 220
            implicitHeight: Math.min(contentHeight, 240)
            clip: true
            model: cell.distinct
            delegate: Text {
                width: ListView.view ? ListView.view.width : 200
                height: 22
                verticalAlignment: Text.AlignVCenter
                text: modelData
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "#e6e6e6"
                font.pixelSize: 13 + setting.fontOffset
            }
        }
    }
}
