import QtQuick
import "../component"

// "Sequential Mode Settings": which views the tour shows, in which order,
// how long each stays, and whether it runs. Views are ticked in the view tree
// (left; only views the operator may show and that are saved on the server)
// and moved into the tour list (right), which keeps its own order. Save needs
// no list or at least two views; it stores the list in the data service and
// the settings and tells the opener the interval and whether to run.
BaseDialog {
    id: dlg
    objectName: "sequentialViewPopup"
    property bool isSequentailOn: false
    property bool startChecked: false
    property bool customMode: false
    property int presetIndex: 0
    property string customText: "3"
    readonly property int minSeconds: 3
    readonly property int maxSeconds: 999
    readonly property var presets: [
        { text: qsTranslate("SequentialViewPopup", "3 secs"), ms: 3000 },
        { text: qsTranslate("SequentialViewPopup", "5 secs"), ms: 5000 },
        { text: qsTranslate("SequentialViewPopup", "10 secs"), ms: 10000 },
        { text: qsTranslate("SequentialViewPopup", "15 secs"), ms: 15000 },
        { text: qsTranslate("SequentialViewPopup", "30 secs"), ms: 30000 },
        { text: qsTranslate("SequentialViewPopup", "45 secs"), ms: 45000 },
        { text: qsTranslate("SequentialViewPopup", "60 secs"), ms: 60000 },
        { text: qsTranslate("SequentialViewPopup", "120 secs"), ms: 120000 },
        { text: qsTranslate("SequentialViewPopup", "150 secs"), ms: 150000 }]
    readonly property bool customValid: /^[0-9]{1,3}$/.test(customText)
                                        && Number(customText) >= minSeconds && Number(customText) <= maxSeconds
    readonly property bool saveEnabled: !customMode || customValid
    // Ticked tree views (id -> true) and the ids in the tour list.
    property var ticked: ({})
    property int tickedCount: 0
    property var inList: ({})
    property int selectableCount: 0
    property bool closing: false
    readonly property var viewModel: closing ? null : dataService.sortedViewModel
    // 0 none, 1 part, 2 all.
    readonly property int headerState: tickedCount === 0 ? 0
                                       : (tickedCount >= selectableCount && selectableCount >= 1 ? 2 : 1)

    signal chagneSeqentialTimeInterval(int interval)
    signal startSequential()
    signal stopSequential()

    title: qsTr("Sequential Mode Settings")
    width: 700 + 8 * setting.fontOffset
    height: dragStripHeight + 540
    minimumWidth: 700 + 8 * setting.fontOffset
    minimumHeight: dragStripHeight + 540

    ListModel { id: tourModel }

    // ---- interval ----
    function applyInterval(ms) {
        var secs = Math.round(ms / 1000)
        customText = String(Math.min(maxSeconds, Math.max(minSeconds, secs)))
        var nearest = 0
        for (var i = 0; i < presets.length; ++i) {
            if (presets[i].ms === ms) {
                customMode = false
                presetIndex = i
                return
            }
            if (Math.abs(presets[i].ms - ms) < Math.abs(presets[nearest].ms - ms))
                nearest = i
        }
        customMode = true
        presetIndex = nearest
    }
    function chosenInterval() { return customMode ? Number(customText) * 1000 : presets[presetIndex].ms }

    // ---- tree ----
    function view(id) { return dataService.getViewById(id) }
    function mayShow(id) { return !!dataService.accessright && dataService.accessright.viewShowRight(id) }
    function selectable(id) {
        var v = view(id)
        return !!v && !v.isFolder && !v.isLocal && mayShow(id) && !inList[id]
    }
    function recount() {
        var n = 0, t = 0
        var m = dataService.sortedViewModel
        var fresh = {}
        for (var r = 0; r < m.count; ++r) {
            var id = m.getViewIDAt(r)
            if (!selectable(id))
                continue
            ++n
            if (ticked[id]) {
                fresh[id] = true
                ++t
            }
        }
        ticked = fresh
        tickedCount = t
        selectableCount = n
    }
    function setTicked(id, on) {
        var copy = Object.assign({}, ticked)
        if (on && selectable(id))
            copy[id] = true
        else
            delete copy[id]
        ticked = copy
        recount()
    }
    function tickAll(on) {
        var copy = {}
        var m = dataService.sortedViewModel
        if (on)
            for (var r = 0; r < m.count; ++r)
                if (selectable(m.getViewIDAt(r)))
                    copy[m.getViewIDAt(r)] = true
        ticked = copy
        recount()
    }
    function headerClicked() { tickAll(headerState === 1 ? true : headerState === 0) }
    function rebuildInList() {
        recountSelection()
        var s = {}
        for (var i = 0; i < tourModel.count; ++i)
            s[tourModel.get(i).viewID] = true
        inList = s
        recount()
    }
    function addToList(id) {
        var v = view(id)
        if (!v || v.isFolder || v.isLocal || inList[id])
            return
        tourModel.append({ viewID: id, viewName: v.viewName, isLocal: v.isLocal, checked: false })
        var s = Object.assign({}, inList)
        s[id] = true
        inList = s
    }
    function moveRight() {
        var m = dataService.sortedViewModel
        for (var r = 0; r < m.count; ++r) {
            var id = m.getViewIDAt(r)
            if (ticked[id])
                addToList(id)
        }
        ticked = ({})
        rebuildInList()
    }
    function moveLeft() {
        for (var i = tourModel.count - 1; i >= 0; --i)
            if (tourModel.get(i).checked)
                tourModel.remove(i)
        rebuildInList()
    }
    function moveSelected(step) {
        for (var i = 0; i < tourModel.count; ++i) {
            if (!tourModel.get(i).checked)
                continue
            var to = i + step
            if (to >= 0 && to < tourModel.count)
                tourModel.move(i, to, 1)
            return
        }
    }
    function tourIds() {
        var ids = []
        for (var i = 0; i < tourModel.count; ++i)
            ids.push(tourModel.get(i).viewID)
        return ids
    }
    // Rows whose view is gone or became a folder leave the list.
    function pruneList() {
        for (var i = tourModel.count - 1; i >= 0; --i) {
            var v = view(tourModel.get(i).viewID)
            if (!v || v.isFolder)
                tourModel.remove(i)
        }
        rebuildInList()
    }
    function fillList() {
        tourModel.clear()
        var ids = dataService.sequentialViewList
        for (var i = 0; i < ids.length; ++i) {
            var v = view(ids[i])
            if (v && !v.isFolder)
                tourModel.append({ viewID: ids[i], viewName: v.viewName, isLocal: v.isLocal, checked: false })
        }
        rebuildInList()
    }
    function save() {
        if (tourModel.count === 1) {
            notice.showAtCenter()
            return
        }
        var ids = tourIds()
        dataService.setupSequentialViewList(ids)
        setting.updateSequentialViewList(ids)
        dlg.chagneSeqentialTimeInterval(chosenInterval())
        if (startChecked)
            dlg.startSequential()
        else
            dlg.stopSequential()
        finish()
    }
    function finish() {
        closing = true
        dlg.close()
    }
    onVisibleChanged: {
        if (!visible)
            return
        closing = false
        startChecked = isSequentailOn
        applyInterval(setting.sequentialInterval)
        dataService.sortedViewModel.expandAll()
        ticked = ({})
        fillList()
    }
    onEscapeKeyPressed: finish()
    Connections {
        target: dlg.visible ? dataService : null
        function onViewModelChanged() {
            dataService.sortedViewModel.expandAll()
            dlg.ticked = ({})
            dlg.pruneList()
        }
    }

    readonly property real extraWidth: width - minimumWidth
    // ---- layout ----
    Column {
        id: treePanel
        x: 24
        y: dlg.dragStripHeight
        width: 290 + 4 * setting.fontOffset + dlg.extraWidth / 2
        spacing: 8
        ZoltText { text: qsTr("Select views that you want to display sequentially."); width: parent.width
                   wrapMode: Text.Wrap; fontSize: 12 }
        Row {
            spacing: 6
            PanelCheckBox {
                objectName: "headerCheckBox"
                autoCheckUpdated: false
                enabled: treeView.count > 0
                checked: dlg.headerState === 2
                indeterminate: dlg.headerState === 1
                onClicked: dlg.headerClicked()
            }
            ZoltText { text: qsTr("View List") }
        }
        ListView {
            id: treeView
            objectName: "sequentialTreeView"
            width: parent.width
            height: dlg.height - dlg.dragStripHeight - 200
            clip: true
            model: dlg.viewModel
            delegate: Item {
                id: treeRow
                readonly property string viewID: model.viewID !== undefined ? model.viewID : ""
                readonly property bool isFolder: model.isFolder === true
                readonly property bool shown: isFolder || (dlg.mayShow(viewID) && model.isLocal !== true)
                width: treeView.width
                height: shown ? 28 : 0
                visible: shown
                PanelCheckBox {
                    objectName: "treeCheck_" + treeRow.viewID
                    x: 4 + (model.level !== undefined ? model.level : 0) * 15
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !treeRow.isFolder
                    autoCheckUpdated: false
                    enabled: !dlg.inList[treeRow.viewID]
                    checked: !!dlg.ticked[treeRow.viewID] || !!dlg.inList[treeRow.viewID]
                    onClicked: dlg.setTicked(treeRow.viewID, !dlg.ticked[treeRow.viewID])
                }
                Image {
                    x: 4 + (model.level !== undefined ? model.level : 0) * 15
                    anchors.verticalCenter: parent.verticalCenter
                    visible: treeRow.isFolder
                    width: 16; height: 16
                    source: model.isExpanded === true ? "../images/ic_folder_open.svg" : "../images/ic_folder_cell.svg"
                }
                ZoltText {
                    x: 28 + (model.level !== undefined ? model.level : 0) * 15
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - x
                    elide: Text.ElideRight
                    text: model.viewName !== undefined ? model.viewName : ""
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        if (treeRow.isFolder) {
                            if (model.hasChildren === true)
                                dlg.viewModel.toggleFolderExpand(treeRow.viewID)
                        } else if (!dlg.inList[treeRow.viewID]) {
                            dlg.setTicked(treeRow.viewID, !dlg.ticked[treeRow.viewID])
                        }
                    }
                    onDoubleClicked: {
                        if (treeRow.isFolder)
                            return
                        dlg.addToList(treeRow.viewID)
                        dlg.setTicked(treeRow.viewID, false)
                    }
                }
            }
        }
    }
    Column {
        id: moveButtons
        anchors { left: treePanel.right; leftMargin: 12 }
        y: dlg.dragStripHeight + 160
        spacing: 12
        DialogButton { objectName: "moveRightButton"; width: 40; text: ">"; enabled: dlg.tickedCount > 0
                       onClicked: dlg.moveRight() }
        DialogButton { objectName: "moveLeftButton"; width: 40; text: "<"; enabled: dlg.selectedCount > 0
                       onClicked: dlg.moveLeft() }
    }
    function toggleRow(i, ctrl) {
        for (var k = 0; k < tourModel.count; ++k)
            if (k === i)
                tourModel.setProperty(k, "checked", ctrl ? !tourModel.get(k).checked : true)
            else if (!ctrl)
                tourModel.setProperty(k, "checked", false)
        recountSelection()
    }
    // Selected rows of the tour list.
    property int selectedCount: 0
    function recountSelection() {
        var n = 0
        for (var j = 0; j < tourModel.count; ++j)
            if (tourModel.get(j).checked) ++n
        selectedCount = n
    }
    Column {
        id: listPanel
        anchors { left: moveButtons.right; leftMargin: 12; right: parent.right; rightMargin: 24 }
        y: dlg.dragStripHeight
        spacing: 8
        Row {
            spacing: 6
            ZoltText { text: qsTr("Sequential Mode List") }
            DialogButton { objectName: "upButton"; width: 32; text: "\u25b2"; onClicked: dlg.moveSelected(-1) }
            DialogButton { objectName: "downButton"; width: 32; text: "\u25bc"; onClicked: dlg.moveSelected(1) }
        }
        ListView {
            id: tourView
            objectName: "sequentialListView"
            width: parent.width
            height: treeView.height + 26
            clip: true
            model: dlg.closing ? null : tourModel
            delegate: Rectangle {
                width: tourView.width
                height: 28
                color: model.checked ? "#50FFFFFF" : "transparent"
                ZoltText { x: 6; anchors.verticalCenter: parent.verticalCenter; text: model.viewName }
                MouseArea {
                    anchors.fill: parent
                    onClicked: function (mouse) { dlg.toggleRow(index, mouse.modifiers & Qt.ControlModifier) }
                    onDoubleClicked: { tourModel.remove(index); dlg.rebuildInList() }
                }
            }
        }
    }
    // ---- interval and start ----
    Column {
        anchors { left: parent.left; leftMargin: 24; bottom: buttons.top; bottomMargin: 12 }
        spacing: 8
        Row {
            spacing: 8
            PanelRadioButton { objectName: "presetRadio"; checked: !dlg.customMode; text: qsTr("Interval")
                               onClicked: dlg.customMode = false }
            PanelComboBox {
                objectName: "presetBox"
                width: 120
                model: dlg.presets
                currentIndex: dlg.presetIndex
                onActivated: function (i) { dlg.presetIndex = i; dlg.customMode = false }
            }
        }
        Row {
            spacing: 8
            PanelRadioButton { objectName: "customRadio"; checked: dlg.customMode
                               text: qsTranslate("SequentialViewPopup", "Custom:"); onClicked: dlg.customMode = true }
            PanelTextField {
                objectName: "customField"
                width: 60
                maximumLength: 3
                text: dlg.customText
                borderColor: dlg.customMode && !dlg.customValid ? "#e5484d" : "#4a525b"
                onTextChanged: dlg.customText = text
                onActiveFocusChanged: if (activeFocus) dlg.customMode = true
            }
            ZoltText { text: qsTr("secs (%1 - %2)").arg(dlg.minSeconds).arg(dlg.maxSeconds)
                       anchors.verticalCenter: parent.verticalCenter }
        }
        PanelCheckBox { objectName: "startCheckBox"; text: qsTr("Start sequential mode"); checked: dlg.startChecked
                        onClicked: dlg.startChecked = !dlg.startChecked; autoCheckUpdated: false }
    }
    Row {
        id: buttons
        anchors { right: parent.right; rightMargin: 24; bottom: parent.bottom; bottomMargin: 24 }
        spacing: 10
        DialogButton { objectName: "saveButton"; primary: true; text: qsTr("Save"); enabled: dlg.saveEnabled
                       onClicked: dlg.save() }
        DialogButton { objectName: "cancelButton"; text: qsTr("Cancel"); onClicked: dlg.finish() }
    }
    MessageDialog {
        id: notice
        objectName: "sequentialNotice"
        title: qsTr("Notice")
        text: qsTr("The sequential list requires at least 2 views.")
        topLevelWindow: dlg
    }
}
