import QtQuick
import QtQuick.Controls
import "../layout.js" as Layouts

// The sequential (tour) mode's popup: how long each page stays (a preset or
// a custom number of seconds) and which default layout the pages use. It
// grows out of its button, a click outside closes it, and a custom interval
// still valid when it closes is committed.
Rectangle {
    id: popupRoot
    objectName: "sequentialLayoutPopup"
    property int btnWidth: 40
    property int chCount: -1
    property bool fewerLayout: setting.sequentialLayoutListCollapsed
    property bool allEnalbe: false
    property int collapsedHeight: 180
    property int moreHieght: 315
    property int allowLayoutCount: 0
    property bool isHovered: hover.hovered
    property bool customMode: false
    property int customMinSecs: 3
    property int customMaxSecs: 999
    property bool editingInterval: customField.activeFocus
    property var clickGrabber: null
    property int presetIndex: 0
    property var imageLayouts: []
    property var textLayouts: []
    readonly property bool closing: closeAnimation.running
    readonly property var presets: [
        { text: qsTr("3 secs"), ms: 3000 },
        { text: qsTr("5 secs"), ms: 5000 },
        { text: qsTr("10 secs"), ms: 10000 },
        { text: qsTr("15 secs"), ms: 15000 },
        { text: qsTr("30 secs"), ms: 30000 },
        { text: qsTr("45 secs"), ms: 45000 },
        { text: qsTr("60 secs"), ms: 60000 },
        { text: qsTr("120 secs"), ms: 120000 },
        { text: qsTr("150 secs"), ms: 150000 }]
    readonly property bool customValid: customField.text !== "" && customFieldSecs() >= customMinSecs
                                        && customFieldSecs() <= customMaxSecs
    readonly property int visibleButtonCount: {
        let n = 0
        for (const i of imageLayouts.concat(textLayouts))
            if (allEnalbe || Layouts.isLayoutValid(i, chCount))
                ++n
        return n
    }
    signal loadDefaultLayout(int type)
    signal chagneSeqentialTimeInterval(var interval)
    signal hoverExited()

    visible: false
    color: "#2a2d31"
    border.color: "#555555"
    radius: 4
    opacity: 0
    scale: 0.01
    transformOrigin: Item.Top
    height: collapsedHeight
    width: allowLayoutCount >= 8 ? Math.max(420, intervalRow.width + 30)
                                 : Math.max(allowLayoutCount * 50 + 30, intervalRow.width + 30, 280)

    // The camera count is read on the first open after a login.
    Connections {
        target: dataService
        ignoreUnknownSignals: true
        function onIsLoggedInChanged() {
            if (!dataService.isLoggedIn)
                popupRoot.chCount = -1
        }
    }

    function windowContent() {
        let p = parent
        while (p && p.parent)
            p = p.parent
        return p
    }
    function fillLayouts() {
        Layouts.setFewerMode(fewerLayout)
        const images = []
        for (let i = 0; i < Layouts.getImageCount(); ++i)
            images.push(i)
        const texts = []
        for (let j = 0; j < Layouts.getNoImageCount(); ++j)
            texts.push(Layouts.getTotalImageCount() + j)
        imageLayouts = images
        textLayouts = texts
    }
    function resetMoreHeight() {
        const rows = Math.ceil(visibleButtonCount / 8)
        moreHieght = rows > 1 ? rows * 50 + 137 : 200
    }
    function popup() {
        if (visible && !closing)
            return
        closeAnimation.stop()
        setInterval(setting.sequentialInterval)
        if (chCount < 0)
            chCount = dataService.getActiveChannelCount()
        allowLayoutCount = Layouts.getAlllowLayoutCountByCameraCount(chCount)
        fillLayouts()
        resetMoreHeight()
        height = fewerLayout ? collapsedHeight : moreHieght
        const root = windowContent()
        if (root && !clickGrabber)
            clickGrabber = grabberComponent.createObject(root)
        z = 10001
        visible = true
        openAnimation.restart()
    }
    function close() {
        if (!visible || closing)
            return
        openAnimation.stop()
        closeAnimation.restart()
    }
    function finishClose() {
        applyCustomInterval()
        visible = false
        if (clickGrabber) {
            clickGrabber.destroy()
            clickGrabber = null
        }
    }
    function nearestPreset(ms) {
        let nearest = 0
        for (let i = 0; i < presets.length; ++i) {
            if (presets[i].ms === ms)
                return i
            if (Math.abs(presets[i].ms - ms) < Math.abs(presets[nearest].ms - ms))
                nearest = i
        }
        return nearest
    }
    function setInterval(ms) {
        const secs = Math.round(ms / 1000)
        customField.text = String(Math.min(customMaxSecs, Math.max(customMinSecs, secs)))
        presetIndex = nearestPreset(ms)
        customMode = presets[presetIndex].ms !== ms
    }
    function customFieldSecs() {
        return parseInt(customField.text, 10) || 0
    }
    // Commits the custom field when it holds a valid value other than the
    // interval in use.
    function applyCustomInterval() {
        if (!customMode || !customValid)
            return
        const ms = customFieldSecs() * 1000
        if (ms !== setting.sequentialInterval)
            chagneSeqentialTimeInterval(ms)
    }
    function choosePreset(index) {
        customMode = false
        presetIndex = index
        if (presets[index].ms !== setting.sequentialInterval)
            chagneSeqentialTimeInterval(presets[index].ms)
    }
    function chooseCustom() {
        customMode = true
        applyCustomInterval()
    }
    function toggleFewer() {
        setting.sequentialLayoutListCollapsed = !fewerLayout
        fillLayouts()
        resetMoreHeight()
        heightAnimation.to = fewerLayout ? collapsedHeight : moreHieght
        heightAnimation.restart()
    }
    function layoutClicked(value) {
        close()
        loadDefaultLayout(value)
    }

    HoverHandler {
        id: hover
        onHoveredChanged: if (!hovered) popupRoot.hoverExited()
    }
    ParallelAnimation {
        id: openAnimation
        NumberAnimation { target: popupRoot; property: "scale"; from: 0.01; to: 1; duration: 200; easing.type: Easing.OutQuad }
        NumberAnimation { target: popupRoot; property: "opacity"; from: 0; to: 1; duration: 200; easing.type: Easing.OutQuad }
    }
    SequentialAnimation {
        id: closeAnimation
        ParallelAnimation {
            NumberAnimation { target: popupRoot; property: "scale"; to: 0.01; duration: 200; easing.type: Easing.OutQuad }
            NumberAnimation { target: popupRoot; property: "opacity"; to: 0; duration: 200; easing.type: Easing.OutQuad }
        }
        ScriptAction { script: popupRoot.finishClose() }
    }
    NumberAnimation { id: heightAnimation; target: popupRoot; property: "height"; duration: 200 }
    Component {
        id: grabberComponent
        MouseArea {
            anchors.fill: parent
            z: 10000
            onPressed: popupRoot.close()
        }
    }

    Column {
        id: content
        x: 15
        y: 12
        spacing: 8
        Row {
            id: intervalRow
            spacing: 6
            Text { color: "white"; text: qsTr("Interval") + ":"; anchors.verticalCenter: parent.verticalCenter }
            RadioButton {
                objectName: "sequentialPresetRadio"
                checked: !popupRoot.customMode
                opacity: popupRoot.customMode ? 0.5 : 1
                onClicked: popupRoot.choosePreset(popupRoot.presetIndex)
            }
            ComboBox {
                id: presetBox
                objectName: "sequentialPresetBox"
                width: 120
                opacity: popupRoot.customMode ? 0.5 : 1
                model: popupRoot.presets.map(p => p.text)
                currentIndex: popupRoot.presetIndex
                onActivated: function(index) {
                    popupRoot.choosePreset(index)
                    popupRoot.close()
                }
                popup.onAboutToShow: if (popupRoot.customMode) popupRoot.choosePreset(popupRoot.presetIndex)
            }
        }
        Row {
            spacing: 6
            RadioButton {
                objectName: "sequentialCustomRadio"
                text: qsTr("Custom") + ":"
                checked: popupRoot.customMode
                opacity: popupRoot.customMode ? 1 : 0.5
                onClicked: popupRoot.chooseCustom()
            }
            TextField {
                id: customField
                objectName: "sequentialCustomField"
                width: 60
                maximumLength: 3
                opacity: popupRoot.customMode ? 1 : 0.5
                validator: IntValidator { bottom: 1; top: 999 }
                onTextEdited: popupRoot.customMode = true
                onActiveFocusChanged: if (!activeFocus) popupRoot.applyCustomInterval()
                onAccepted: {
                    popupRoot.customMode = true
                    popupRoot.applyCustomInterval()
                    popupRoot.close()
                }
                Rectangle {
                    objectName: "sequentialCustomInvalid"
                    anchors.fill: parent
                    color: "transparent"
                    border.color: "#ff5a5a"
                    visible: !popupRoot.customValid
                }
            }
            Text {
                color: "white"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("secs (%1 - %2)").arg(popupRoot.customMinSecs).arg(popupRoot.customMaxSecs)
            }
        }
        Grid {
            id: layoutGrid
            objectName: "sequentialLayoutGrid"
            columns: 8
            spacing: 10
            Repeater {
                model: popupRoot.imageLayouts
                delegate: Button {
                    objectName: "sequentialLayout" + modelData
                    width: popupRoot.btnWidth
                    height: popupRoot.btnWidth
                    visible: popupRoot.allEnalbe || Layouts.isLayoutValid(modelData, popupRoot.chCount)
                    enabled: Layouts.getAllowCameraCount(modelData) <= popupRoot.chCount
                    icon.source: "../images/" + Layouts.getSource(modelData)
                    ToolTip.text: Layouts.getName(modelData)
                    ToolTip.visible: hovered
                    onClicked: popupRoot.layoutClicked(Layouts.getType(modelData))
                }
            }
            Repeater {
                model: popupRoot.textLayouts
                delegate: Button {
                    objectName: "sequentialLayout" + modelData
                    width: popupRoot.btnWidth
                    height: popupRoot.btnWidth
                    visible: popupRoot.allEnalbe || Layouts.isLayoutValid(modelData, popupRoot.chCount)
                    enabled: Layouts.getAllowCameraCount(modelData) <= popupRoot.chCount
                    text: Layouts.getSourceText(modelData)
                    onClicked: popupRoot.layoutClicked(modelData)
                }
            }
        }
    }
    Button {
        objectName: "sequentialCollapse"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        visible: Layouts.hasExpandableLayouts(popupRoot.chCount)
        text: popupRoot.fewerLayout ? "\u25bc" : "\u25b2"
        onClicked: popupRoot.toggleFewer()
    }
}
