import QtQuick
import "../layout.js" as Layout

// The sequential-tour button: starts or stops the tour, whose timer fires at
// once and then every interval (setting.sequentialInterval, in ms; the menu
// offers 3 to 150 seconds). In view mode each step loads the next view of
// dataService.sequentialViewList that still exists, and the tour stops with a
// message when none does; in layout mode each step loads the next page of the
// chosen layout type, wrapping to page 0.
Item {
    id: button
    objectName: "sequentialButton"
    width: 40
    height: 40

    property bool isLayout: false
    property int layoutType: -1
    property bool checked: false
    property var topLevelWindow: null
    readonly property var intervalChoices: [3, 5, 10, 15, 30, 45, 60, 120, 150]
    // What the last stop said, when it stopped by itself.
    property string message: ""
    property int page: 0
    property int _viewPos: -1

    signal loadSequentialView(string viewId, string nextViewId)
    signal loadSequentialLayout(int layoutType, int page)
    signal showLayoutPanelAtPos(point position)

    function start() {
        message = ""
        _viewPos = -1
        page = -1
        checked = true
        timer.interval = Math.max(1000, setting.sequentialInterval || 10000)
        timer.restart()
        step() // at once, then every interval
    }
    function stop() {
        timer.stop()
        checked = false
    }
    function toggle() {
        if (checked)
            stop()
        else
            start()
    }
    function setIntervalSeconds(secs) {
        setting.sequentialInterval = secs * 1000
        timer.interval = secs * 1000
    }

    function _existing(ids) {
        return ids.filter(function (id) { return !!dataService.getViewById(id) })
    }
    function step() {
        if (!checked)
            return
        if (isLayout) {
            var index = Layout.getIndexByType(layoutType)
            var cells = Layout.getCellCount(index)
            if (cells <= 0) {
                message = qsTr("No layout chosen")
                stop()
                return
            }
            var pages = Math.max(1, Math.ceil(dataService.getActiveChannelCount() / cells))
            page = page + 1 >= pages ? 0 : page + 1
            loadSequentialLayout(layoutType, page)
            return
        }
        dataService.verifySequentialViewList()
        var views = _existing(dataService.sequentialViewList || [])
        if (views.length === 0) {
            message = qsTr("No view can be found for the sequential mode.")
            stop()
            return
        }
        _viewPos = _viewPos + 1 >= views.length ? 0 : _viewPos + 1
        loadSequentialView(views[_viewPos], views[(_viewPos + 1) % views.length])
    }

    Timer { id: timer; repeat: true; onTriggered: button.step() }

    GlyphButton {
        objectName: "sequentialToggle"
        anchors.fill: parent
        glyph: button.checked ? "■" : "▶"
        tooltip: button.checked ? qsTr("Stop sequential mode") : qsTr("Start sequential mode")
        onClicked: button.toggle()
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: function (mouse) {
            if (button.isLayout)
                button.showLayoutPanelAtPos(button.mapToItem(null, mouse.x, mouse.y))
            else
                intervalMenu.visible = !intervalMenu.visible
        }
    }
    Column {
        id: intervalMenu
        objectName: "sequentialIntervals"
        visible: false
        y: button.height
        Repeater {
            model: button.intervalChoices
            delegate: ZoltText {
                objectName: "interval_" + modelData
                text: modelData + " " + qsTr("secs")
                color: setting.sequentialInterval === modelData * 1000 ? "#1c8ae7" : "#e6e6e6"
                MouseArea {
                    anchors.fill: parent
                    onClicked: { button.setIntervalSeconds(modelData); intervalMenu.visible = false }
                }
            }
        }
    }
}
