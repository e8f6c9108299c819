import QtQuick
import "qrc:/component"
import "EventRuleTypes.js" as Types
import "EventRuleWizardCameraModel.js" as CameraModel
import "EventRuleWizardDisplayFormatter.js" as Formatter

// The rule wizard's popup that adds or edits one event or one action: name,
// type, the protective-equipment choice, the source or target cameras in a
// tree of servers, cameras and ports, the type's own form, and per-camera
// inline settings. The wizard sets the inputs, rebuilds the tree (type,
// PPE, refresh, capabilities) and reads the result when Apply is pressed.
BaseModalPopup {
    id: selector
    objectName: "eventRuleWizardCameraSelector"
    popupWidth: 760
    popupHeight: 640
    popupTitle: mode === "action" ? qsTr("Add Action") : qsTr("Add Event")
    hasBackButton: true

    // ---- inputs, set by the wizard ----
    property string mode: "event"
    property var eventTypes: []
    property var actionTypes: []
    property bool capabilityReady: false
    property int selectedEventTypeIndex: 0
    property int selectedActionTypeIndex: 0
    property string nameText: ""
    property string searchText: ""
    property var urlConfigList: []
    property string urlCurrentActionId: ""
    // Saved form parameters of the edited entry, handed to its form once.
    property var handOver: null

    readonly property var currentTypes: mode === "action" ? actionTypes : eventTypes
    readonly property int currentTypeIndex: mode === "action" ? selectedActionTypeIndex : selectedEventTypeIndex
    readonly property var currentType: currentTypes && currentTypeIndex >= 0 && currentTypeIndex < currentTypes.length
                                       ? currentTypes[currentTypeIndex] : null
    readonly property string currentKey: currentType ? String(currentType.key) : ""
    readonly property bool isActionMode: mode === "action"
    property bool showCameraTree: currentType ? currentType.showCameraTips !== false : false
    property bool isAlarmInputType: !isActionMode && currentKey === "alarmInput"
    property bool isAlarmOutputType: isActionMode && currentKey === "alarmOutput"
    property bool isThreeLevelTreeType: currentKey !== "" && Types.requiresCapabilityTree(currentKey, isActionMode)
    readonly property bool isServerSource: !isActionMode && Types.isServerSourceType(currentType)
    readonly property bool isCameraControl: isActionMode && currentKey === "cameraControl"

    // ---- state of its own ----
    // 0 none, 1 no hard hat, 2 no high-visibility vest.
    property int ppeValue: 0
    property bool presetSupport: false
    property var presetPoints: []
    property string cameraLanAddress: ""
    // Raised after every change of the tree or its checks: what reads the
    // rows (chips, Apply, the rows' check marks) reads it too.
    property int selectionCounter: 0
    // Raised on every rebuild: what the capability cache decides (greyed
    // types, the PPE row) is asked again then.
    property int treeRevision: 0
    property alias cameraModel: treeModel

    // ---- the form of the current type, through the wizard's form host ----
    // Switched off and on by the wizard so that every opening gets a fresh
    // form object.
    property bool formsReady: false
    property string snapshotActPath: dataService && dataService.eventRuleModel
                                     ? dataService.eventRuleModel.snapshotActPath : ""
    readonly property var item: forms.item
    readonly property string currentFormPath: currentKey === "" ? ""
        : (isActionMode ? Types.getActionFormComponentPath(currentKey) : Types.getEventFormComponentPath(currentKey))

    signal typeIndexChanged(int newIndex)
    signal selectionApplied()
    signal refreshRequested()
    signal ppeSelectionChanged()

    // ---- tree operations, on the selector's own model ----
    // The tree library names servers without an alias through this
    // document's qsTr; marked here so that the text lands in its context.
    readonly property string localServerText: QT_TR_NOOP("Local")
    function treeSelectionMode() {
        return isCameraControl ? "radio" : "checkbox"
    }
    function buildCameraSelectionModel(capType, capabilityReady, sourceType) {
        treeRebuilt(CameraModel.buildCameraSelectionModel(dataService, treeModel, capType, treeSelectionMode(),
                                                          capabilityReady, isThreeLevelTreeType, qsTr, sourceType))
    }
    function setCapabilityData(nodes) {
        treeRebuilt(CameraModel.setCapabilityData(dataService, treeModel, nodes, treeSelectionMode(), qsTr))
    }
    // `rows`: what the build appended, kept for the search (texts and
    // depths do not change until the next build).
    function treeRebuilt(rows) {
        searchRows = rows
        treeRevision++
        refreshShownRows()
        selectionChangedHere()
    }
    function getSelectedGuids() { return CameraModel.getSelectedGuids(treeModel) }
    function toggleServerCameras(serverName, checked) {
        CameraModel.toggleServerCameras(treeModel, serverName, checked)
        selectionChangedHere()
    }
    function updateServerCheckState(serverName) {
        CameraModel.updateServerCheckState(treeModel, serverName)
        selectionChangedHere()
    }
    function toggleCameraChildren(cameraIndex, checked) {
        CameraModel.toggleCameraChildren(treeModel, cameraIndex, checked)
        selectionChangedHere()
    }
    function updateCameraCheckState(childIndex) {
        CameraModel.updateCameraCheckState(treeModel, childIndex)
        selectionChangedHere()
    }
    function preSelectCameras(channelIds) {
        CameraModel.preSelectCameras(treeModel, channelIds)
        selectionChangedHere()
    }
    function selectSingleCamera(channelId) {
        CameraModel.selectSingleCamera(treeModel, channelId)
        selectionChangedHere()
    }

    function selectionChangedHere() {
        refreshSelectionSummary()
        selectionCounter++
        updateCameraControlInfo()
    }

    // What the chips, Apply and the note read of the tree, in one walk after
    // each change (a tree may hold tens of thousands of rows).
    property var chips: []
    property bool hasCheckedHeader: false
    property bool hasCheckedRow: false
    property bool anyManualCamera: false
    function refreshSelectionSummary() {
        var out = []
        var header = false
        var row = false
        var manual = false
        var cameraText = ""
        var n = treeModel.count
        for (var i = 0; i < n; ++i) {
            var r = treeModel.get(i)
            if (r.depth === 1) {
                cameraText = r.displayName
                if (r.manual)
                    manual = true
            }
            if (!r.checked)
                continue
            if (r.isServer) {
                header = true
                continue
            }
            row = true
            if (r.depth === 2) {
                var label = isAlarmInputType ? Formatter.formatAlarmInputDisplay(dataService, r.guid, "")
                          : isAlarmOutputType ? Formatter.formatAlarmOutputDisplay(dataService, r.guid, "")
                          : cameraText + " - " + r.displayName
                out.push({ row: i, text: label })
            } else if (!(i + 1 < n && treeModel.get(i + 1).depth === 2)) {
                out.push({ row: i, text: r.displayName })
            }
        }
        chips = out
        hasCheckedHeader = header
        hasCheckedRow = row
        anyManualCamera = manual
    }

    // The first checked camera's address and presets go to the camera
    // control form; nothing for any other type.
    function updateCameraControlInfo() {
        var lan = ""
        var support = false
        var presets = []
        // Read here rather than through isCameraControl, whose binding may
        // not have followed a type change yet.
        if (mode === "action" && currentKey === "cameraControl") {
            for (var i = 0; i < treeModel.count; ++i) {
                var r = treeModel.get(i)
                if (r.depth !== 1 || !r.checked)
                    continue
                var channel = dataService.getChannel(r.channelId)
                if (channel && channel.networkSettingInfo)
                    lan = String(channel.networkSettingInfo.lanAddr || "")
                var meta = {}
                try { meta = JSON.parse(r.metadata) } catch (e) { meta = {} }
                support = meta.supportPresetPoints === true
                presets = support && meta.presetPoints ? meta.presetPoints : []
                break
            }
        }
        cameraLanAddress = lan
        presetSupport = support
        presetPoints = presets
    }
    onCurrentKeyChanged: updateCameraControlInfo()

    // ---- check handling ----
    function rowClicked(index) {
        if (index < 0 || index >= treeModel.count)
            return
        var r = treeModel.get(index)
        if (r.disabled)
            return
        if (r.isServer) {
            if (isCameraControl)
                return
            var on = !r.checked
            treeModel.setProperty(index, "checked", on)
            CameraModel.toggleServerCameras(treeModel, r.serverName, on)
        } else if (r.selectionMode === "radio") {
            if (r.depth !== 1)
                return
            CameraModel.selectSingleCamera(treeModel, r.channelId)
        } else if (r.depth === 1) {
            var camera = !r.checked
            treeModel.setProperty(index, "checked", camera)
            CameraModel.toggleCameraChildren(treeModel, index, camera)
            CameraModel.updateServerCheckState(treeModel, r.serverName)
        } else {
            treeModel.setProperty(index, "checked", !r.checked)
            CameraModel.updateCameraCheckState(treeModel, index)
            CameraModel.updateServerCheckState(treeModel, r.serverName)
        }
        selectionChangedHere()
    }

    // ---- the type list ----
    function typeDisabled(entry) {
        if (!capabilityReady)
            return false
        var cap = Types.getCapabilityForType(String(entry.key), isActionMode)
        return cap !== "" && !dataService.hasCapabilityCamera(cap)
    }
    readonly property var typeRows: {
        treeRevision
        var rows = []
        var last = null
        for (var i = 0; i < currentTypes.length; ++i) {
            var t = currentTypes[i]
            if (i === 0 || t.group !== last)
                rows.push({ isGroup: true, text: String(t.group), index: -1, enabled: false })
            last = t.group
            rows.push({ isGroup: false, text: String(t.name), index: i, enabled: !typeDisabled(t) })
        }
        return rows
    }
    function chooseType(index) {
        if (index < 0 || index >= currentTypes.length || typeDisabled(currentTypes[index]))
            return
        typeList.visible = false
        typeIndexChanged(index)
    }

    // ---- PPE ----
    readonly property bool ppeVisible: {
        treeRevision
        return !isActionMode && currentKey !== "" && Types.eventTypeSupportsPpe(currentKey) && capabilityReady
               && dataService.hasCapabilityCamera(Types.getPpeCapabilityFieldList(currentKey))
    }
    function choosePpe(value) {
        if (value === ppeValue)
            return
        ppeValue = value
        ppeSelectionChanged()
    }

    // ---- chips ----
    readonly property bool chipsVisible: showCameraTree && !isCameraControl && !isServerSource
    function removeChip(index) {
        var r = treeModel.get(index)
        treeModel.setProperty(index, "checked", false)
        if (r.depth === 1)
            CameraModel.toggleCameraChildren(treeModel, index, false)
        else
            CameraModel.updateCameraCheckState(treeModel, index)
        CameraModel.updateServerCheckState(treeModel, r.serverName)
        selectionChangedHere()
    }

    // ---- search ----
    property var searchRows: []
    property var shownRows: []
    function refreshShownRows() {
        var flags = CameraModel.searchVisibility(searchRows, searchText)
        var rows = []
        for (var i = 0; i < flags.length; ++i)
            if (flags[i])
                rows.push(i)
        shownRows = rows
    }
    onSearchTextChanged: refreshShownRows()

    // ---- Apply ----
    readonly property bool typeHasForm: currentFormPath !== ""
    readonly property bool applyEnabled: {
        if (!currentType)
            return false
        if (typeHasForm) {
            if (!item)
                return false
            if (item.isFormValid !== undefined && !item.isFormValid)
                return false
        }
        if (!showCameraTree)
            return true
        if (currentType.applyDisabled === true)
            return false
        return isServerSource ? hasCheckedHeader : hasCheckedRow
    }
    function apply() {
        if (!applyEnabled)
            return
        if (item && typeof item.canApply === "function" && !item.canApply())
            return
        selectionApplied()
    }

    // The platform named in the web page shortcut's tooltip.
    function platformName() {
        if (dataService.apiPrefix === "dirododa")
            return "ORV Vodiz"
        if (dataService.apiPrefix === "orvsurveillance")
            return "ORV Surveillance"
        return "ORV Pro"
    }
    function openCameraPage(channelId, proxy) {
        var address = proxy ? dataService.getCameraProxyUrl(channelId) : dataService.getCameraDirectUrl(channelId)
        if (address !== "")
            dataService.openUrl(address)
    }

    onCloseRequested: typeList.visible = false
    onBackRequested: closeRequested()
    onVisibleChanged: if (!visible) typeList.visible = false

    ListModel { id: treeModel }

    // A click outside the popup closes it.
    Rectangle {
        parent: selector.parent
        anchors.fill: parent
        z: selector.z - 1
        visible: selector.visible
        color: "#66000000"
        MouseArea {
            anchors.fill: parent
            onClicked: selector.closeRequested()
        }
    }

    Item {
        id: body
        anchors.fill: parent
        anchors.margins: 20

        Column {
            id: head
            width: parent.width
            spacing: 10

            Row {
                spacing: 10
                Text {
                    width: 120
                    anchors.verticalCenter: parent.verticalCenter
                    color: "#f2f2f2"
                    font.pixelSize: 14 + setting.fontOffset
                    text: qsTr("Name:")
                }
                FigmaTextField {
                    objectName: "nameField"
                    width: body.width - 130
                    height: 32
                    text: selector.nameText
                    onTextChanged: selector.nameText = text
                }
            }
            Row {
                spacing: 10
                Text {
                    width: 120
                    anchors.verticalCenter: parent.verticalCenter
                    color: "#f2f2f2"
                    font.pixelSize: 14 + setting.fontOffset
                    text: qsTr("Type:")
                }
                Rectangle {
                    id: typeField
                    objectName: "typeField"
                    width: body.width - 130
                    height: 32
                    radius: 4
                    color: "transparent"
                    border.color: typeList.visible ? "#1c8ae7" : "#908F8F"
                    Text {
                        x: 12
                        width: parent.width - 40
                        anchors.verticalCenter: parent.verticalCenter
                        elide: Text.ElideRight
                        color: "#f2f2f2"
                        font.pixelSize: 14 + setting.fontOffset
                        text: selector.currentType ? String(selector.currentType.name) : ""
                    }
                    Text {
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        color: "#c0c6cc"
                        text: typeList.visible ? "\u25B4" : "\u25BE"
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            var p = typeField.mapToItem(typeList.parent, 0, typeField.height + 2)
                            typeList.x = p.x
                            typeList.y = p.y
                            typeList.visible = !typeList.visible
                        }
                    }
                }
            }
            Row {
                objectName: "ppeRow"
                visible: selector.ppeVisible
                spacing: 10
                Text {
                    width: 120
                    anchors.verticalCenter: parent.verticalCenter
                    wrapMode: Text.Wrap
                    color: "#f2f2f2"
                    font.pixelSize: 14 + setting.fontOffset
                    text: qsTr("Personal Protection Equipment (PPE)") + ":"
                    TooltipArea {
                        anchors.fill: parent
                        tooltip: qsTr("Select a PPE for which to trigger an event when detecting anyone not wearing the PPE in the detection zone.")
                    }
                }
                FigmaPanelComboBox {
                    objectName: "ppeBox"
                    width: 240
                    autoUpdate: false
                    model: [{ text: qsTr("None") }, { text: qsTr("No hard hat") }, { text: qsTr("No high vis vest") }]
                    currentIndex: selector.ppeValue
                    onActivated: function(index) { selector.choosePpe(index) }
                }
            }
            Row {
                objectName: "chipRow"
                visible: selector.chipsVisible
                spacing: 10
                Text {
                    width: 120
                    color: "#f2f2f2"
                    font.pixelSize: 14 + setting.fontOffset
                    text: selector.isActionMode ? qsTr("Target camera:") : qsTr("Source camera:")
                }
                Flow {
                    width: body.width - 130
                    spacing: 6
                    Repeater {
                        objectName: "chips"
                        model: selector.chips
                        delegate: Rectangle {
                            required property var modelData
                            height: 24
                            width: chipText.implicitWidth + 34
                            radius: 12
                            color: "#33404a"
                            Text {
                                id: chipText
                                x: 10
                                anchors.verticalCenter: parent.verticalCenter
                                color: "#e6e6e6"
                                font.pixelSize: 12 + setting.fontOffset
                                text: modelData.text
                            }
                            Text {
                                anchors.right: parent.right
                                anchors.rightMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                color: "#c0c6cc"
                                text: "\u2715"
                                MouseArea {
                                    anchors.fill: parent
                                    anchors.margins: -4
                                    onClicked: selector.removeChip(modelData.row)
                                }
                            }
                        }
                    }
                }
            }
            Row {
                objectName: "sourceRow"
                visible: selector.showCameraTree && !selector.isServerSource
                spacing: 10
                Text {
                    width: 120
                    anchors.verticalCenter: parent.verticalCenter
                    color: "#f2f2f2"
                    font.pixelSize: 14 + setting.fontOffset
                    text: selector.isCameraControl ? qsTr("Target")
                          : (selector.isActionMode ? qsTr("Target") : qsTr("Source"))
                    Text {
                        anchors.left: parent.left
                        anchors.leftMargin: parent.implicitWidth + 6
                        anchors.verticalCenter: parent.verticalCenter
                        color: "#8a9199"
                        text: "\u24D8"
                        TooltipArea {
                            anchors.fill: parent
                            tooltip: qsTr("See the steps below if you cannot find an camera previously added in Camera Settings.")
                                     + "\n" + qsTr("1. Check the camera connection and status.")
                                     + "\n" + qsTr("2. For more information, see \"%1\".").arg(qsTr("Camera Compatibility"))
                                     + "\n" + qsTr("3. Click %1").arg("\u21BB")
                        }
                    }
                }
                FigmaTextField {
                    objectName: "searchField"
                    width: body.width - 130 - refreshButton.width - 10
                    height: 32
                    hintText: qsTr("Search camera name")
                    text: selector.searchText
                    onTextChanged: selector.searchText = text
                }
                FigmaButton {
                    id: refreshButton
                    objectName: "refreshButton"
                    text: qsTr("Refresh")
                    onClicked: selector.refreshRequested()
                }
            }
        }

        Rectangle {
            id: treeFrame
            objectName: "treeFrame"
            visible: selector.showCameraTree
            anchors.top: head.bottom
            anchors.topMargin: 10
            anchors.bottom: forms.top
            anchors.bottomMargin: 6
            width: parent.width
            color: "transparent"
            border.color: "#4a525b"
            radius: 4

            ListView {
                id: treeView
                objectName: "treeView"
                anchors.fill: parent
                anchors.margins: 4
                clip: true
                model: selector.shownRows
                delegate: Item {
                    id: rowItem
                    required property int modelData
                    readonly property var row: { selector.selectionCounter; return treeModel.get(modelData) }
                    readonly property bool isCameraRow: row && row.depth === 1 && row.nodeType === "camera"
                    width: treeView.width
                    height: 32
                    opacity: row && row.disabled ? 0.5 : 1

                    Row {
                        x: 8 + (rowItem.row ? rowItem.row.depth : 0) * 22
                        height: parent.height
                        spacing: 8
                        Loader {
                            anchors.verticalCenter: parent.verticalCenter
                            sourceComponent: rowItem.row && rowItem.row.selectionMode === "radio" ? radioMark : checkMark
                            property bool checked: rowItem.row ? rowItem.row.checked : false
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            color: "#e6e6e6"
                            font.pixelSize: 13 + setting.fontOffset
                            font.bold: rowItem.row ? rowItem.row.isServer : false
                            text: rowItem.row ? rowItem.row.displayName + (rowItem.row.manual ? " \u2699" : "") : ""
                        }
                        Loader {
                            objectName: "nodeExtension"
                            anchors.verticalCenter: parent.verticalCenter
                            readonly property string path: selector.isActionMode && rowItem.isCameraRow
                                                           ? Types.getNodeExtensionComponentPath(selector.currentKey) : ""
                            active: path !== ""
                            source: active ? "qrc:/dialog/" + path : ""
                            onLoaded: {
                                var channelId = rowItem.row.channelId
                                var autonomy = dataService.getAutonomyByChannelID(channelId)
                                item.autonomyId = autonomy ? String(autonomy.guid) : ""
                                item.displayText = rowItem.row.displayName
                                item.channelId = channelId
                            }
                        }
                        TransparentButton {
                            objectName: "webPageButton"
                            visible: !selector.isActionMode && rowItem.isCameraRow && rowItem.row.cameraWebUiSupport
                            width: 24
                            height: 24
                            anchors.verticalCenter: parent.verticalCenter
                            iconSource: "qrc:/images/ic_rule_camera_web.svg"
                            overlayColor: rowItem.row && rowItem.row.manual ? "#66f5a623" : "transparent"
                            tooltip: rowItem.row && rowItem.row.manual
                                     ? qsTr("Event supported. Enable this event type on the camera webpage with your preferred connection method to allow %1 to trigger events.").arg(selector.platformName())
                                     : qsTr("Event enabled. For detailed configurations, open the camera webpage with your preferred connection method.")
                            onClicked: {
                                webMenu.channelId = rowItem.row.channelId
                                var p = mapToItem(null, 0, height)
                                webMenu.x = p.x
                                webMenu.y = p.y
                                webMenu.popup()
                            }
                        }
                    }
                    MouseArea {
                        x: 0
                        width: 40 + (rowItem.row ? rowItem.row.depth : 0) * 22 + 200
                        height: parent.height
                        onClicked: selector.rowClicked(rowItem.modelData)
                    }
                }
            }
        }

        Text {
            id: noteText
            objectName: "treeNote"
            anchors.bottom: buttons.top
            anchors.bottomMargin: 10
            width: parent.width
            wrapMode: Text.Wrap
            color: "#8a9199"
            font.pixelSize: 12 + setting.fontOffset
            visible: text !== ""
            text: {
                if (selector.isActionMode || !selector.showCameraTree)
                    return ""
                if (selector.currentKey === "alarmInput")
                    return qsTr("Note: To configure Alarm Input, go to %1%2%3 > Event > Alarm Settings.").arg("").arg(qsTr("Camera Settings")).arg("")
                if (selector.anyManualCamera)
                    return qsTr("Note: Cameras marked with %1 require manual settings in the camera interface to enable.").arg("\u2699")
                return ""
            }
        }

        // The type's own form: under the tree, or in its place.
        EventRuleWizardSelectorForms {
            id: forms
            objectName: "selectorForms"
            anchors.top: selector.showCameraTree ? undefined : head.bottom
            anchors.topMargin: 10
            anchors.bottom: selector.showCameraTree ? noteText.top : undefined
            anchors.bottomMargin: 6
            width: parent.width
            height: selector.showCameraTree ? implicitHeight : Math.max(implicitHeight, buttons.y - y - 10)
            formsReady: selector.formsReady
            mode: selector.mode
            eventTypeKey: selector.isActionMode ? "" : selector.currentKey
            actionTypeKey: selector.isActionMode ? selector.currentKey : ""
            handOver: selector.handOver
            urlConfigList: selector.urlConfigList
            urlCurrentActionId: selector.urlCurrentActionId
            cameraPresetSupport: selector.presetSupport
            cameraPresetOptions: selector.presetPoints
            cameraAddress: selector.cameraLanAddress
            snapshotActPath: selector.snapshotActPath
        }

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            spacing: 10
            FigmaButton {
                objectName: "cancelButton"
                text: qsTr("Cancel")
                onClicked: selector.closeRequested()
            }
            FigmaButton {
                objectName: "applyButton"
                text: qsTr("Apply")
                enabled: selector.applyEnabled
                onClicked: selector.apply()
            }
        }
    }

    // The type list, with a group title before each group; types whose
    // capability no camera has are greyed and cannot be chosen.
    Rectangle {
        id: typeList
        objectName: "typeList"
        visible: false
        z: 10
        width: typeField.width
        height: Math.min(360, typeColumn.implicitHeight + 8)
        color: "#2d3238"
        border.color: "#4a525b"
        radius: 4
        Flickable {
            anchors.fill: parent
            anchors.margins: 4
            clip: true
            contentHeight: typeColumn.implicitHeight
            Column {
                id: typeColumn
                width: parent.width
                Repeater {
                    model: selector.typeRows
                    delegate: Rectangle {
                        required property var modelData
                        width: typeColumn.width
                        height: 28
                        color: !modelData.isGroup && typeArea.containsMouse && modelData.enabled ? "#3a4047" : "transparent"
                        Text {
                            x: modelData.isGroup ? 8 : 20
                            anchors.verticalCenter: parent.verticalCenter
                            color: modelData.isGroup ? "#8a9199" : (modelData.enabled ? "#e6e6e6" : "#5f666d")
                            font.pixelSize: (modelData.isGroup ? 12 : 13) + setting.fontOffset
                            font.bold: modelData.isGroup
                            text: modelData.text
                        }
                        MouseArea {
                            id: typeArea
                            anchors.fill: parent
                            enabled: !modelData.isGroup
                            hoverEnabled: true
                            cursorShape: modelData.enabled ? Qt.PointingHandCursor : Qt.ForbiddenCursor
                            onClicked: selector.chooseType(modelData.index)
                        }
                    }
                }
            }
        }
    }

    ListMenu {
        id: webMenu
        property string channelId: ""
        hasTitle: true
        titleText: qsTr("Open camera interface")
        model: [{ text: qsTr("Web Browser") }, { text: qsTr("Reverse Proxy") }]
        onTriggered: function(index) { selector.openCameraPage(webMenu.channelId, index === 1) }
    }

    Component {
        id: checkMark
        Rectangle {
            width: 16
            height: 16
            radius: 2
            color: parent && parent.checked ? "#1c8ae7" : "transparent"
            border.color: parent && parent.checked ? "#1c8ae7" : "#908F8F"
            Text {
                anchors.centerIn: parent
                visible: parent.parent && parent.parent.checked
                color: "white"
                font.pixelSize: 12
                text: "\u2713"
            }
        }
    }
    Component {
        id: radioMark
        Rectangle {
            width: 16
            height: 16
            radius: 8
            color: "transparent"
            border.color: parent && parent.checked ? "#1c8ae7" : "#908F8F"
            Rectangle {
                anchors.centerIn: parent
                width: 8
                height: 8
                radius: 4
                color: "#1c8ae7"
                visible: parent.parent && parent.parent.checked
            }
        }
    }
}
