import QtQuick
import QtQuick.Controls
import "qrc:/component"

// "Select a search target.": the face search control's selected profiles
// with their similarity, name and photo, all ticked at first. "Apply" (with
// at least one tick) hands the ticked profile keys to the owner; "Cancel"
// restores the ticks last applied. Rebuilt when the control reports its
// selection updated; a photo arriving later is reloaded.
Popup {
    id: root
    property var faceControl: null
    // {key, name, similarity, photoGuid, photoTick}
    property var rows: []
    property var ticked: []
    property var appliedKeys: []
    readonly property int tickCount: ticked.filter(function(t) { return t }).length
    signal applied(var keys)

    width: 320
    padding: 12
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    function photoKnown(guid) {
        return !!faceControl && (faceControl.isResultRegisteredPhotoExist(guid) || faceControl.isProfileExist(guid))
    }
    function rebuild() {
        var out = []
        var list = faceControl ? faceControl.facesearchSelectedProfileList : []
        for (var i = 0; i < list.length; ++i) {
            var p = list[i]
            out.push({key: p.profileKey, name: p.profileName, similarity: Math.round(p.score * 100),
                      photoGuid: p.photoGuid, photoTick: 0})
        }
        rows = out
        ticked = out.map(function() { return true })
        appliedKeys = out.map(function(r) { return r.key })
    }
    function toggle(i) {
        var t = ticked.slice()
        t[i] = !t[i]
        ticked = t
    }
    function toggleAll() {
        var all = tickCount < rows.length
        ticked = rows.map(function() { return all })
    }
    function apply() {
        if (tickCount < 1)
            return
        appliedKeys = rows.filter(function(r, i) { return ticked[i] }).map(function(r) { return r.key })
        close()
        applied(appliedKeys)
    }
    function cancel() {
        ticked = rows.map(function(r) { return appliedKeys.indexOf(r.key) >= 0 })
        close()
    }
    function photoArrived(id) {
        var out = rows.slice()
        var changed = false
        for (var i = 0; i < out.length; ++i) {
            if (out[i].photoGuid === id) {
                out[i] = Object.assign({}, out[i], {photoTick: out[i].photoTick + 1})
                changed = true
            }
        }
        if (changed)
            rows = out
    }

    Connections {
        target: root.faceControl
        ignoreUnknownSignals: true
        function onFaceSearchSelectedProfileListUpdateFinished() { root.rebuild() }
        function onResultPhotoDownloaded(photoID) { root.photoArrived(photoID) }
    }

    contentItem: Column {
        spacing: 8
        ZoltText { text: qsTr("Select a search target."); fontSize: 14 }
        PanelCheckBox {
            objectName: "allBox"
            autoCheckUpdated: false
            text: qsTr("All") + " " + qsTr("(%1 Selected)").arg(root.tickCount)
            checked: root.rows.length > 0 && root.tickCount === root.rows.length
            onClicked: root.toggleAll()
        }
        ListView {
            objectName: "targetList"
            width: parent.width
            height: Math.min(5, Math.max(1, root.rows.length)) * 48
            clip: true
            model: root.rows
            delegate: Row {
                objectName: "target_" + index
                spacing: 8
                height: 48
                PanelCheckBox {
                    anchors.verticalCenter: parent.verticalCenter
                    autoCheckUpdated: false
                    checked: root.ticked[index] === true
                    onClicked: root.toggle(index)
                }
                Image {
                    objectName: "photo"
                    width: 40
                    height: 40
                    fillMode: Image.PreserveAspectCrop
                    cache: false
                    // A photo that arrives later rebuilds the rows, and so this image.
                    source: root.photoKnown(modelData.photoGuid) ? "image://qProvider/" + modelData.photoGuid : ""
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    ZoltText { text: modelData.name; fontSize: 13 }
                    ZoltText { objectName: "similarity"; text: modelData.similarity + "%"; fontSize: 12; color: "#9aa0a6" }
                }
            }
        }
        Row {
            spacing: 8
            PanelTextButton { objectName: "applyButton"; text: qsTr("Apply"); enabled: root.tickCount > 0; onClicked: root.apply() }
            PanelTextButton { objectName: "cancelButton"; text: qsTr("Cancel"); onClicked: root.cancel() }
        }
    }
}
