import QtQuick
import "../component"

// "Who is the search target?": the faces a face-search image matched, each
// with its similarity, name and group, or "Unregistered"; either registered
// or unregistered candidates can be chosen, not both. OK hands the names of
// the registered and the ids of the unregistered ones to the host (or, in
// the older flow, the chosen keys to the control); closing stops the search.
BaseDialog {
    id: dlg
    objectName: "faceSearchTargetDialog"
    title: qsTr("Who is the search target?")
    width: 520
    height: 520

    // The face-search control; the search manager's by default.
    property var control: dataService && dataService.searchManager ? dataService.searchManager.faceSearchControl : null
    // Hand the chosen keys to the control instead of emitting them.
    property bool keysToControl: false
    property var candidates: []
    property var checkedIndexes: []
    property bool _accepted: false

    signal targetsChosen(var names, var strangerIds)

    function unregistered(c) { return String(c.type) === "unregistered" }
    function refresh() {
        var list = []
        const all = control ? control.facesearchProfileList : []
        for (var i = 0; i < all.length; ++i)
            list.push(all[i])
        candidates = list
        checkedIndexes = []
    }
    // The kind already chosen: "" none, "registered" or "unregistered".
    readonly property string chosenKind: checkedIndexes.length === 0 ? ""
                                         : unregistered(candidates[checkedIndexes[0]]) ? "unregistered" : "registered"
    function canCheck(index) {
        const kind = unregistered(candidates[index]) ? "unregistered" : "registered"
        return chosenKind === "" || chosenKind === kind
    }
    function toggle(index) {
        var list = checkedIndexes.slice()
        const at = list.indexOf(index)
        if (at >= 0)
            list.splice(at, 1)
        else if (canCheck(index))
            list.push(index)
        checkedIndexes = list
    }
    function accept() {
        var names = [], ids = []
        for (var i = 0; i < checkedIndexes.length; ++i) {
            const c = candidates[checkedIndexes[i]]
            if (unregistered(c))
                ids.push(String(c.profileID))
            else
                names.push(String(c.profileName))
        }
        _accepted = true
        if (keysToControl && control) {
            for (var j = 0; j < checkedIndexes.length; ++j)
                control.appendSelectedProfileList(String(candidates[checkedIndexes[j]].profileKey))
            control.querySelectedProfileList()
            control.selectedProfileListUpdateFinished()
        }
        close()
        targetsChosen(names, ids)
    }
    onVisibleChanged: {
        if (visible) {
            _accepted = false
            refresh()
        } else if (!_accepted && control) {
            control.userCancelSearch()
        }
    }
    Connections {
        target: dlg.control
        ignoreUnknownSignals: true
        function onFoundProfile() { dlg.refresh() }
        function onFaceSearchProfileListChanged() { dlg.refresh() }
    }

    ListView {
        id: list
        objectName: "candidateList"
        x: 24
        y: dlg.dragStripHeight
        width: dlg.width - 48
        height: dlg.height - dlg.dragStripHeight - 90
        clip: true
        model: dlg.candidates
        delegate: Item {
            width: list.width
            height: 64
            FigmaCheckBox {
                objectName: "candidate_" + index
                anchors.verticalCenter: parent.verticalCenter
                autoCheckUpdated: false
                checked: dlg.checkedIndexes.indexOf(index) >= 0
                checkable: checked || dlg.canCheck(index)
                opacity: checkable ? 1 : 0.4
                text: ""
                onClicked: dlg.toggle(index)
            }
            Image {
                x: 36
                width: 56; height: 56
                anchors.verticalCenter: parent.verticalCenter
                fillMode: Image.PreserveAspectFit
                source: "image://qProvider/" + modelData.photoGuid
            }
            Column {
                x: 100
                anchors.verticalCenter: parent.verticalCenter
                ZoltText { text: Math.round(Number(modelData.score) * 100) + "%"; color: "#27D28E" }
                ZoltText {
                    text: dlg.unregistered(modelData) ? qsTr("Unregistered") + " " + String(modelData.profileName)
                                                      : String(modelData.profileName)
                    color: "white"
                }
                ZoltText {
                    visible: !dlg.unregistered(modelData)
                    text: String(modelData.groupName)
                    color: "#9aa0a6"
                    fontSize: 12
                }
            }
        }
    }
    Row {
        anchors { right: parent.right; rightMargin: 24; bottom: parent.bottom; bottomMargin: 24 }
        spacing: 10
        DialogButton {
            objectName: "okButton"
            primary: true
            width: 100
            text: qsTr("OK")
            enabled: dlg.checkedIndexes.length > 0
            onClicked: dlg.accept()
        }
        DialogButton {
            objectName: "cancelButton"
            width: 100
            text: qsTr("Cancel")
            onClicked: dlg.close()
        }
    }
}
