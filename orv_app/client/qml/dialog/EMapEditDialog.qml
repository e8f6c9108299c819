import QtQuick
import "../component"

// "Add e-map": an image e-map (file, name, tag, aspect ratio and, in debug
// mode, the geolocation of three corners) or an OpenStreetMap e-map (name and
// tag). Every showing starts from an empty image e-map.
BaseDialog {
    id: dlg
    // The OpenStreetMap choice (the embedded browser and the setting).
    property bool osmAvailable: false
    property int mapType: 0
    property alias name: nameField.text
    property alias path: fileField.text
    property alias tag: tagField.text
    property alias keepRatio: keepRatioBox.checked
    property alias geolocation: geoBox.checked
    readonly property bool geolocationShown: globalData.enableDebug === true && mapType === 0
    // Corner points as (longitude, latitude).
    readonly property point ltPoint: Qt.point(Number(ltLon.text), Number(ltLat.text))
    readonly property point rtPoint: Qt.point(Number(rtLon.text), Number(rtLat.text))
    readonly property point lbPoint: Qt.point(Number(lbLon.text), Number(lbLat.text))
    readonly property bool okEnabled: nameField.text.trim() !== "" && (mapType === 1 || fileField.text !== "")
    readonly property var nameSkip: /[\/|\\:?<>*"']/g
    readonly property var tagSkip: /[\/|\\:?<>*"',]/g
    signal accept()
    signal reject()

    title: qsTr("Add e-map")
    width: 600
    height: dragStripHeight + rows.implicitHeight + 24 + 32 + 24
    resizableHeight: false

    // The file name between the last "/" and the last ".".
    function baseName(p) {
        const s = String(p)
        const slash = s.lastIndexOf("/")
        const dot = s.lastIndexOf(".")
        return s.substring(slash + 1, dot > slash ? dot : s.length)
    }
    function choosePath(p) {
        if (!p)
            return
        fileField.text = p
        if (nameField.text === "")
            nameField.text = baseName(p)
    }
    function selectFile() {
        choosePath(globalData.getOpenFileName(qsTr("Select an image file"), globalData.documentDirPath,
                                              qsTr("Image files (*.jpg *.jpeg *.png *.svg)")))
    }
    function tryAccept() {
        if (!okEnabled)
            return
        close()
        accept()
    }
    function doReject() { close(); reject() }
    onReturnKeyPressed: tryAccept()
    onEscapeKeyPressed: doReject()
    // Shows the dialog emptied (an image e-map, aspect ratio kept).
    function showEmpty() {
        reset()
        showAtCenter()
    }
    onVisibleChanged: if (visible) reset()
    function reset() {
        mapType = 0
        nameField.text = ""
        fileField.text = ""
        tagField.text = ""
        keepRatioBox.checked = true
        geoBox.checked = false
        const geo = [ltLat, ltLon, rtLat, rtLon, lbLat, lbLon]
        for (let i = 0; i < geo.length; ++i)
            geo[i].text = ""
    }

    Column {
        id: rows
        x: 24
        y: dlg.dragStripHeight
        width: dlg.width - 48
        spacing: 8
        Rectangle {
            objectName: "mapTypeSwitch"
            visible: dlg.osmAvailable
            width: 240; height: 28; radius: 4
            color: "#1f2327"
            Row {
                anchors.fill: parent
                Repeater {
                    model: [qsTr("Image"), qsTr("OpenStreetMap")]
                    Rectangle {
                        required property int index
                        required property string modelData
                        width: 120; height: 28; radius: 4
                        color: dlg.mapType === index ? "#1c8ae7" : "transparent"
                        ZoltText { anchors.centerIn: parent; text: parent.modelData; fontSize: 13 }
                    }
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: function(m) { dlg.mapType = m.x < width / 2 ? 0 : 1 }
            }
        }
        ZoltText { text: qsTr("File"); visible: dlg.mapType === 0; fontSize: 13 }
        Row {
            visible: dlg.mapType === 0
            spacing: 6
            PanelTextField { id: fileField; objectName: "fileField"; width: rows.width - 38 }
            DialogButton {
                objectName: "selectFileButton"
                width: 32
                text: "\u2026"
                onClicked: dlg.selectFile()
            }
        }
        ZoltText { text: qsTr("Name"); fontSize: 13 }
        PanelTextField { id: nameField; objectName: "nameField"; width: rows.width; maximumLength: 64
                         skipPattern: dlg.nameSkip; onAccepted: dlg.tryAccept() }
        ZoltText { text: qsTr("Tag"); fontSize: 13 }
        PanelTextField { id: tagField; objectName: "tagField"; width: rows.width; maximumLength: 64
                         skipPattern: dlg.tagSkip; onAccepted: dlg.tryAccept() }
        PanelCheckBox { id: keepRatioBox; objectName: "keepRatioBox"; visible: dlg.mapType === 0
                        text: qsTr("Keep aspect ratio"); checked: true }
        PanelCheckBox { id: geoBox; objectName: "geolocationBox"; visible: dlg.geolocationShown
                        text: qsTr("Geolocation") + "(" + qsTr("Optional") + ")" }
        Grid {
            objectName: "geolocationFrame"
            visible: dlg.geolocationShown && geoBox.checked
            columns: 3
            spacing: 6
            ZoltText { text: ""; width: 110 }
            ZoltText { text: qsTr("Latitude"); fontSize: 13; width: 200 }
            ZoltText { text: qsTr("Longitude"); fontSize: 13; width: 200 }
            ZoltText { text: qsTr("Left Top"); fontSize: 13; width: 110 }
            PanelTextField { id: ltLat; objectName: "ltLat"; width: 200; validator: latitude }
            PanelTextField { id: ltLon; objectName: "ltLon"; width: 200; validator: longitude }
            ZoltText { text: qsTr("Right Top"); fontSize: 13; width: 110 }
            PanelTextField { id: rtLat; objectName: "rtLat"; width: 200; validator: latitude }
            PanelTextField { id: rtLon; objectName: "rtLon"; width: 200; validator: longitude }
            ZoltText { text: qsTr("Left Bottom"); fontSize: 13; width: 110 }
            PanelTextField { id: lbLat; objectName: "lbLat"; width: 200; validator: latitude }
            PanelTextField { id: lbLon; objectName: "lbLon"; width: 200; validator: longitude }
        }
    }
    DoubleValidator { id: latitude; bottom: -90; top: 90; notation: DoubleValidator.StandardNotation }
    DoubleValidator { id: longitude; bottom: -180; top: 180; notation: DoubleValidator.StandardNotation }
    Row {
        anchors { right: parent.right; rightMargin: 24; bottom: parent.bottom; bottomMargin: 24 }
        spacing: 10
        DialogButton { objectName: "okButton"; primary: true; text: qsTr("OK"); enabled: dlg.okEnabled; onClicked: dlg.tryAccept() }
        DialogButton { objectName: "cancelButton"; text: qsTr("Cancel"); onClicked: dlg.doReject() }
    }
}
