import QtQuick
import "../component"
import "faceprofile.js" as FaceProfile

// One face profile: shown, created or edited; also the detail of one
// detected face. It loads the profile and the groups of its face service
// itself; saving goes to the host (saveRequested), which runs the
// multi-store operation through the controller or the single-store request.
// With the multi-server setting on and a session over several stores, the
// store selector shows under the fields and Save reads "Save (n)".
BaseDialog {
    id: dlg
    objectName: "faceProfileDialog"
    title: isEdit ? (profileId === "" ? qsTr("Create Profile") : qsTr("Edit Profile")) : qsTr("Profile")
    width: 560
    height: Math.min(760, dragStripHeight + content.implicitHeight + 96)

    // The operation controller of the host, kept across dialogs.
    property var controller: null
    // The face service (subject, channelID, name, provider, face cache,
    // photo upload) the dialog works with.
    property var aiService: null
    readonly property string channelId: aiService ? String(aiService.channelID) : ""
    readonly property string subject: aiService ? String(aiService.subject) : ""
    property string profileId: ""
    // A detection this dialog shows or registers: resultId, strangerId,
    // strangerNum, score, age, gender, emotion, mask, time (ms), provider.
    property var detection: null
    property bool isEdit: false
    property bool canManage: true
    // The stranger of the detection went into a profile already.
    property bool strangerConsumed: false

    // The fields.
    property string profileName: ""
    property string profileKey: ""
    property string groupId: ""
    property string description: ""
    property var faces: []
    property var groups: []
    property var profile: null
    property string errorText: ""
    property bool loading: false

    readonly property bool multiServerSetting: !!setting && !!setting.enableFaceProfileMultiServer
    readonly property bool multiStoreActive: isEdit && !!controller && !!controller.multiStore
    property int _rev: 0
    readonly property int selectedCount: _rev >= 0 && controller && controller.targets ? controller.targets.selectedCount : 0
    readonly property string saveText: multiStoreActive ? qsTr("Save") + " (%1)".arg(selectedCount) : qsTr("Save")
    readonly property bool saveEnabled: _rev >= 0 && (multiStoreActive ? !!controller.canApply : true)
    readonly property string dismissText: _rev >= 0 && controller && controller.applied ? qsTr("Close") : qsTr("Cancel")
    readonly property string unregisteredStranger: detection && detection.strangerId && !strangerConsumed
                                                   ? String(detection.strangerId) : ""
    property string _signature: ""
    property bool _applying: false // fields being filled by the dialog itself

    signal saveRequested(string name, string key, string groupId, string description, var profile, string strangerId)

    Connections {
        target: dlg.controller
        ignoreUnknownSignals: true
        function onStateChanged() { ++dlg._rev }
        function onInitiatingCrudSucceeded(mode, response) { dlg.strangerConsumed = true }
    }
    Connections {
        target: dlg.controller ? dlg.controller.targets : null
        ignoreUnknownSignals: true
        function onCountsChanged() { ++dlg._rev }
    }
    Connections {
        target: dlg.aiService
        ignoreUnknownSignals: true
        function onUploadImageSuccessed(response) { dlg._uploaded(response) }
        function onUploadImageFailed(response) {
            dlg.errorText = qsTr("This photo does not meet the requirements. It may lack a clear human face or contain multiple faces. Choose a valid photo and then try again.")
            dlg._pendingPhoto = ""
        }
    }

    onVisibleChanged: if (visible) { load(); discover() }
    onIsEditChanged: discover()

    // ---- discovery of the stores ----
    function discover() {
        if (!controller || !isEdit || !visible)
            return
        if (!multiServerSetting) {
            controller.clearSession()
            _signature = ""
            return
        }
        var sig
        if (profileId === "")
            sig = "add|" + subject
        else if (profileKey !== "" && profile)
            sig = "edit|" + subject + "|" + profileKey
        else
            return // the profile with its key has not loaded yet
        if (sig === _signature)
            return
        _signature = sig
        if (profileId === "")
            controller.beginDiscovery("add", channelId, subject, "", "")
        else
            controller.beginDiscovery("edit", channelId, subject, profileKey, profileId)
    }
    // The operator changed something: a finished edit can be saved again.
    function touched() {
        if (_applying)
            return
        errorText = ""
        if (multiStoreActive && controller.mode === "edit")
            controller.prepareReapply()
    }

    // ---- loading ----
    function load() {
        if (!aiService)
            return
        loadGroups()
        if (profileId === "" || profile)
            return
        loading = true
        FaceProfile.post(dataService, channelId, subject,
                         "/face/profiles/" + FaceProfile.encode(profileId) + "/info?from=non_mobile&task_type=live",
                         "GET", {}, function (ok, reply) {
            loading = false
            if (!ok || Number(reply.error_code || 0) !== 0 || !reply.profile) {
                errorText = qsTr("An unexpected error has occurred.")
                return
            }
            applyProfile(reply.profile, reply)
        })
    }
    function applyProfile(p, info) {
        _applying = true
        var copy = {}
        for (var k in p)
            copy[k] = p[k]
        copy.faces = FaceProfile.serverFaces(p.faces)
        profile = copy
        profileName = String(p.name || "")
        profileKey = String(p.key || "")
        description = String(p.description || "")
        if (p.group && p.group.group_id !== undefined)
            groupId = String(p.group.group_id)
        faces = copy.faces
        detectedCount = info && info.count !== undefined ? Number(info.count) : 0
        // The earliest "first" and latest "last" over the profile's tasks
        // (seconds).
        var first = 0, last = 0
        const tasks = info && info.tasks ? info.tasks : []
        for (var i = 0; i < tasks.length; ++i) {
            const f = Number(tasks[i].first || 0), l = Number(tasks[i].last || 0)
            if (f > 0 && (first === 0 || f < first))
                first = f
            if (l > last)
                last = l
        }
        firstDetected = first * 1000
        lastDetected = last * 1000
        _applying = false
        discover()
    }
    property int detectedCount: 0
    property double firstDetected: 0
    property double lastDetected: 0
    function loadGroups() {
        FaceProfile.post(dataService, channelId, subject, "/face/groups?from=non_mobile", "GET", {},
                         function (ok, reply) {
            if (!ok)
                return
            groups = reply.data || []
            if (groupId === "") {
                for (var i = 0; i < groups.length; ++i) {
                    if (groups[i]["default"]) {
                        _applying = true
                        groupId = String(groups[i].group_id)
                        _applying = false
                        break
                    }
                }
            }
        })
    }
    function groupName(id) {
        for (var i = 0; i < groups.length; ++i)
            if (String(groups[i].group_id) === String(id))
                return String(groups[i].group_name || "")
        return profile && profile.group ? String(profile.group.group_name || "") : ""
    }

    // ---- photos ----
    property string _pendingPhoto: ""
    // A photo the operator chose: checked, then uploaded to this service.
    function addPhotoFile(path) {
        errorText = ""
        if (!FaceProfile.imageSuffixAccepted(path)) {
            errorText = qsTr("This photo does not meet the requirements. It may lack a clear human face or contain multiple faces. Choose a valid photo and then try again.")
            return
        }
        _pendingPhoto = String(path)
        probe.source = ""
        probe.source = "file://" + _pendingPhoto
    }
    Image {
        id: probe
        visible: false
        asynchronous: true
        onStatusChanged: {
            if (status === Image.Ready) {
                if (!FaceProfile.ratioAccepted(sourceSize.width, sourceSize.height)) {
                    dlg.errorText = qsTr("Invalid image ratio. Upload the image with a length/width ratio of 1:1 to 2:1.")
                    dlg._pendingPhoto = ""
                    return
                }
                dlg.aiService.uploadImage(dlg._pendingPhoto)
            } else if (status === Image.Error) {
                dlg.errorText = qsTr("This photo does not meet the requirements. It may lack a clear human face or contain multiple faces. Choose a valid photo and then try again.")
                dlg._pendingPhoto = ""
            }
        }
    }
    function _uploaded(response) {
        var reply = null
        try {
            reply = JSON.parse(response)
        } catch (e) {
            reply = null
        }
        var path = _pendingPhoto
        _pendingPhoto = ""
        if (!reply || Number(reply.error_code || 0) !== 0 || !reply.faces || reply.faces.length === 0 || path === "") {
            errorText = qsTr("This photo does not meet the requirements. It may lack a clear human face or contain multiple faces. Choose a valid photo and then try again.")
            return
        }
        var first = reply.faces[0]
        var pos = first.face_postion || {}
        // The only faces with a local path: files chosen in this dialog.
        var face = { face_id: String(first.face_id), source: "local", x: pos.x, y: pos.y, w: pos.w, h: pos.h,
                     local_path: path }
        faces = faces.concat([face])
        touched()
    }
    function removePhoto(index) {
        var list = faces.slice()
        list.splice(index, 1)
        faces = list
        touched()
    }
    function photoSource(face) {
        if (face.local_path)
            return "file://" + face.local_path
        return FaceProfile.photoUrl(dataService, channelId, subject, profileId, String(face.face_id))
    }

    // ---- saving ----
    function save() {
        if (profileName.trim() === "" || profileKey.trim() === "") {
            errorText = qsTr("The required fields cannot be empty.")
            return false
        }
        if (!saveEnabled)
            return false
        var p = {}
        for (var k in (profile || {}))
            p[k] = profile[k]
        p.faces = faces
        saveRequested(profileName, profileKey, groupId, description, p, unregisteredStranger)
        return true
    }

    // ---- what it shows of a detection ----
    function confidenceText(score) { return Math.round(Number(score) * 100) + "%" }
    function genderText(g) { return g === "male" ? qsTr("Male") : g === "female" ? qsTr("Female") : String(g || "--") }
    function maskText(m) { return m === undefined || m === null || Number(m) === -1 ? "--" : (Number(m) ? qsTr("Yes") : qsTr("No")) }
    function cameraName() {
        const channel = dataService && channelId !== "" ? dataService.getChannel(channelId) : null
        return channel ? String(channel.displayName) : "--"
    }
    function timeText(ms) {
        return Number(ms) > 0 ? globalData.printTime(new Date(Number(ms)), dataService.dateFormat + " hh:mm:ss") : "--"
    }
    function orDash(t) { return t === undefined || t === null || String(t) === "" ? "--" : String(t) }

    Column {
        id: content
        x: 24
        y: dlg.dragStripHeight
        width: dlg.width - 48
        spacing: 10

        // A detection: its crop and figures.
        Row {
            visible: !!dlg.detection
            spacing: 12
            Image {
                objectName: "detectionCrop"
                width: 96; height: 96
                fillMode: Image.PreserveAspectFit
                source: dlg.detection && dlg.aiService && dlg.detection.resultId
                        ? "file://" + dlg.aiService.getFaceCacheDirPath() + "/%1.jpg".arg(dlg.detection.resultId) : ""
            }
            Column {
                spacing: 4
                ZoltText {
                    visible: !!dlg.detection && !!dlg.detection.strangerId
                    text: qsTr("Unregistered") + (dlg.detection && dlg.detection.strangerNum ? " " + dlg.detection.strangerNum : "")
                    color: "white"
                }
                ZoltText { text: qsTr("Confidence") + ": " + (dlg.detection ? dlg.confidenceText(dlg.detection.score || 0) : "--"); color: "#9aa0a6" }
                ZoltText { text: qsTr("Age") + ": " + FaceProfile.ageText(dlg.detection ? dlg.detection.age : 0); color: "#9aa0a6" }
                ZoltText { text: qsTr("Gender") + ": " + dlg.genderText(dlg.detection ? dlg.detection.gender : ""); color: "#9aa0a6" }
                ZoltText { text: qsTr("Mask") + ": " + dlg.maskText(dlg.detection ? dlg.detection.mask : undefined); color: "#9aa0a6" }
                ZoltText { text: qsTr("Emotion") + ": " + (dlg.detection && dlg.detection.emotion ? qsTranslate("FaceSearchPanel", String(dlg.detection.emotion)) : "--"); color: "#9aa0a6" }
                ZoltText { text: qsTr("Task") + ": " + (dlg.aiService ? dlg.aiService.name : "--"); color: "#9aa0a6" }
                ZoltText { text: qsTr("Camera") + ": " + dlg.cameraName(); color: "#9aa0a6" }
                ZoltText { text: qsTr("Time") + ": " + dlg.timeText(dlg.detection ? dlg.detection.time : 0); color: "#9aa0a6" }
                ZoltText { text: qsTr("Event Source") + ": " + dlg.orDash(dlg.detection ? dlg.detection.provider : (dlg.aiService ? dlg.aiService.provider : "")); color: "#9aa0a6" }
            }
        }

        // Not editing: the profile.
        Column {
            visible: !dlg.isEdit && dlg.profileId !== ""
            spacing: 4
            ZoltText { objectName: "viewName"; text: dlg.orDash(dlg.profileName); color: "white"; fontSize: 16 }
            ZoltText { text: qsTr("Profile Key") + ": " + dlg.orDash(dlg.profileKey); color: "#9aa0a6" }
            ZoltText { text: qsTr("Group") + ": " + dlg.orDash(dlg.groupName(dlg.groupId)); color: "#9aa0a6" }
            ZoltText { text: qsTr("Description") + ": " + dlg.orDash(dlg.description); color: "#9aa0a6" }
            Column {
                // Opened for the profile alone, not for a detection.
                visible: !dlg.detection
                spacing: 4
                ZoltText { text: qsTr("Created time") + ": " + dlg.timeText(dlg.profile ? Number(dlg.profile.create_time || 0) * 1000 : 0); color: "#9aa0a6" }
                ZoltText { text: qsTr("First detected:") + " " + dlg.timeText(dlg.firstDetected); color: "#9aa0a6" }
                ZoltText { text: qsTr("Last detected:") + " " + dlg.timeText(dlg.lastDetected); color: "#9aa0a6" }
                ZoltText { text: qsTr("Detected %1 times").arg(dlg.detectedCount); color: "#9aa0a6" }
            }
        }
        PanelTextButton {
            objectName: "editButton"
            visible: !dlg.isEdit && dlg.canManage && (dlg.profileId !== "" || !!dlg.detection)
            text: qsTr("Edit")
            onClicked: dlg.isEdit = true
        }

        // Editing.
        Column {
            visible: dlg.isEdit
            width: parent.width
            spacing: 8
            ZoltText { text: qsTr("Name"); color: "#9aa0a6" }
            PanelTextField {
                objectName: "nameField"
                width: parent.width
                maximumLength: 32
                text: dlg.profileName
                onTextChanged: if (text !== dlg.profileName) { dlg.profileName = text; dlg.touched() }
            }
            ZoltText { text: qsTr("Profile Key"); color: "#9aa0a6" }
            PanelTextField {
                objectName: "keyField"
                width: parent.width
                text: dlg.profileKey
                onTextChanged: if (text !== dlg.profileKey) { dlg.profileKey = text; dlg.touched() }
            }
            ZoltText { text: qsTr("Group"); color: "#9aa0a6" }
            PanelComboBox {
                objectName: "groupBox"
                width: parent.width
                model: dlg.groups.map(function (g) { return String(g.group_name || g.group_id) })
                currentIndex: Math.max(0, dlg.groups.findIndex(function (g) { return String(g.group_id) === dlg.groupId }))
                onActivated: function (index) {
                    dlg.groupId = String(dlg.groups[index].group_id)
                    dlg.touched()
                }
            }
            ZoltText {
                objectName: "groupHint"
                visible: dlg.multiStoreActive
                width: parent.width
                wrapMode: Text.WordWrap
                text: dlg.controller && dlg.controller.mode === "add"
                      ? qsTr("Applied to this server only. Other servers use their own default group.")
                      : qsTr("Applied to this server only. Other servers keep their current group.")
                color: "#9aa0a6"
                fontSize: 12
            }
            ZoltText { text: qsTr("Description"); color: "#9aa0a6" }
            PanelTextField {
                objectName: "descriptionField"
                width: parent.width
                text: dlg.description
                onTextChanged: if (text !== dlg.description) { dlg.description = text; dlg.touched() }
            }
            Flow {
                width: parent.width
                spacing: 6
                Repeater {
                    model: dlg.faces
                    delegate: Item {
                        width: 64; height: 64
                        Image {
                            anchors.fill: parent
                            fillMode: Image.PreserveAspectFit
                            source: dlg.photoSource(modelData)
                        }
                        MouseArea {
                            objectName: "removePhoto_" + index
                            anchors { right: parent.right; top: parent.top }
                            width: 16; height: 16
                            onClicked: dlg.removePhoto(index)
                        }
                    }
                }
            }
            FaceProfileServerSelector {
                objectName: "profileSelector"
                visible: dlg.multiStoreActive
                width: parent.width
                controller: dlg.controller
                title: dlg.controller && dlg.controller.mode === "add"
                       ? qsTr("Create this profile on the following servers")
                       : qsTr("Edit this profile on the following servers")
            }
        }
        ZoltText {
            objectName: "errorText"
            visible: dlg.errorText !== ""
            width: parent.width
            wrapMode: Text.WordWrap
            text: dlg.errorText
            color: "#FF7070"
        }
    }
    Row {
        anchors { right: parent.right; rightMargin: 24; bottom: parent.bottom; bottomMargin: 24 }
        spacing: 10
        DialogButton {
            objectName: "saveButton"
            visible: dlg.isEdit
            primary: true
            width: 110
            text: dlg.saveText
            enabled: dlg.saveEnabled
            onClicked: dlg.save()
        }
        DialogButton {
            objectName: "dismissButton"
            width: 110
            text: dlg.dismissText
            onClicked: dlg.close()
        }
    }
}
