import QtQuick
import com.zolt.ardundata 1.0
import "dialog"
import "component"
import "dialog/faceprofile.js" as FaceProfile

// The right panel's face-profile flows: one operation controller for the
// panel's whole life (an operation goes on when its dialog closes), the
// profile dialog, the delete confirmation with its store selector, adding a
// stranger to an existing profile, and the completion message. With the
// multi-server setting off, or a session of one store, every flow sends the
// single-store request itself.
Item {
    id: host
    objectName: "faceProfileHost"

    readonly property alias controller: ctl
    readonly property alias profileDialog: profileDlg
    readonly property alias deleteDialog: deleteDlg
    readonly property alias listDialog: listDlg
    readonly property alias completionMessage: doneMessage
    readonly property bool multiServerSetting: !!setting && !!setting.enableFaceProfileMultiServer

    // The rest of the panel: a stranger became a registered profile; the
    // face results should be read again.
    signal strangerRegistered(string strangerId, string profileId)
    signal faceResultsChanged()
    // A single-store request's result, for the panel's notices.
    signal singleStoreDone(string mode, bool ok, var reply)

    FaceProfileOperationController {
        id: ctl
        objectName: "faceProfileController"
        onInitiatingCrudSucceeded: function (mode, response) {
            const stranger = host._pendingStranger
            if (stranger !== "")
                host.strangerRegistered(stranger, String(response.profile_id || profileDlg.profileId))
            host._pendingStranger = ""
        }
        onOperationCompleted: function (mode, succeeded, failed, visible) {
            if (succeeded > 0)
                host.faceResultsChanged()
            const dialogOpen = mode === "delete" ? deleteDlg.visible : profileDlg.visible
            if (!dialogOpen || !visible) {
                var text = qsTr("Succeeded: %1").arg(succeeded)
                if (failed > 0)
                    text += " / " + qsTr("Failed: %1").arg(failed)
                doneMessage.text = text
                doneMessage.showAtCenter()
            }
        }
    }
    property string _pendingStranger: ""

    // ---- the profile dialog ----
    // params: aiService, profileId, detection, isEdit, canManage
    function openProfile(params) {
        profileDlg.close()
        profileDlg.profile = null
        profileDlg.faces = []
        profileDlg.groups = []
        profileDlg.profileName = params.name || ""
        profileDlg.profileKey = ""
        profileDlg.groupId = ""
        profileDlg.description = ""
        profileDlg.errorText = ""
        profileDlg.strangerConsumed = false
        profileDlg.aiService = params.aiService
        profileDlg.profileId = params.profileId || ""
        profileDlg.detection = params.detection || null
        profileDlg.canManage = params.canManage !== false
        profileDlg.isEdit = !!params.isEdit
        if (!multiServerSetting)
            ctl.clearSession()
        profileDlg.showAtCenter()
    }
    FaceProfileDialog {
        id: profileDlg
        controller: ctl
        onSaveRequested: function (name, key, groupId, description, profile, strangerId) {
            host.save(name, key, groupId, description, profile, strangerId)
        }
    }
    function snapshotOf(name, key, groupId, description, profile, strangerId) {
        const detection = profileDlg.detection
        const resultId = strangerId !== "" && detection && detection.resultId ? String(detection.resultId) : ""
        const cache = resultId !== "" && profileDlg.aiService ? profileDlg.aiService.getFaceCacheDirPath() : ""
        return { name: name, key: key, description: description, groupId: groupId,
                 photos: (profile && profile.faces) || [], strangerId: strangerId, resultId: resultId,
                 strangerImagePath: cache !== "" ? cache + "/%1.jpg".arg(resultId) : "" }
    }
    function save(name, key, groupId, description, profile, strangerId) {
        const snapshot = snapshotOf(name, key, groupId, description, profile, strangerId)
        _pendingStranger = strangerId
        if (multiServerSetting && ctl.multiStore && ctl.canApply && (ctl.mode === "add" || ctl.mode === "edit")
                && ctl.applyOperation(snapshot))
            return
        saveSingleStore(snapshot, profileDlg.profileId)
    }
    // The profile's own store only: create or update with the dialog's
    // faces and the stranger by id.
    function saveSingleStore(snapshot, profileId) {
        const service = profileDlg.aiService
        var faces = []
        for (var i = 0; i < snapshot.photos.length; ++i) {
            const p = snapshot.photos[i]
            var f = { source: p.source, face_id: p.face_id }
            if (p.x !== undefined && p.y !== undefined && p.w !== undefined && p.h !== undefined) {
                f.x = p.x; f.y = p.y; f.w = p.w; f.h = p.h
            }
            if (p.key_face !== undefined)
                f.key_face = !!p.key_face
            faces.push(f)
        }
        if (snapshot.strangerId !== "") {
            var s = { stranger_id: snapshot.strangerId, source: "database" }
            if (snapshot.resultId !== "")
                s.result_id = snapshot.resultId
            faces.push(s)
        }
        const body = { name: snapshot.name, key: snapshot.key, description: snapshot.description,
                       group_id: snapshot.groupId, faces: faces }
        const editing = profileId !== ""
        const cmd = editing ? "/face/profiles/" + FaceProfile.encode(profileId) + "?from=non_mobile&"
                            : "/face/profiles?from=non_mobile&"
        const mode = editing ? "edit" : "add"
        FaceProfile.post(dataService, service.channelID, service.subject, cmd, editing ? "PATCH" : "POST", body,
                         function (ok, reply) {
            const good = ok && Number(reply.error_code || 0) === 0
            if (good) {
                profileDlg.strangerConsumed = true
                if (snapshot.strangerId !== "")
                    host.strangerRegistered(snapshot.strangerId, String(reply.profile_id || profileId))
                host.faceResultsChanged()
                profileDlg.close()
            } else {
                profileDlg.errorText = reply.error_message ? String(reply.error_message)
                                                           : qsTr("An unexpected error has occurred.")
            }
            host.singleStoreDone(mode, good, reply)
        })
    }

    // ---- deleting ----
    property var _deleteTarget: null
    // params: aiService, profileId, profileKey
    function openDelete(params) {
        _deleteTarget = params
        if (multiServerSetting)
            ctl.beginDiscovery("delete", String(params.aiService.channelID), String(params.aiService.subject),
                               params.profileKey || "", params.profileId || "")
        else
            ctl.clearSession()
        deleteDlg.showAtCenter()
    }
    ConfirmDialog {
        id: deleteDlg
        objectName: "faceProfileDeleteDialog"
        property int _rev: 0
        readonly property bool multi: _rev >= 0 && host.multiServerSetting && ctl.multiStore
        title: qsTr("Delete Profile")
        description: qsTr("Are you sure you want to delete this profile?")
        okBtnEnabled: _rev >= 0 && (multi ? ctl.canApply : true)
        closeOnAccept: !multi
        cancelBtnText: _rev >= 0 && ctl.applied ? qsTr("Close") : qsTr("Cancel")
        extraContent: Component {
            FaceProfileServerSelector {
                objectName: "deleteSelector"
                visible: deleteDlg.multi
                width: 400
                controller: ctl
                title: qsTr("Delete this profile from the following servers")
            }
        }
        Connections {
            target: ctl
            function onStateChanged() { ++deleteDlg._rev }
        }
        Connections {
            target: ctl.targets
            function onCountsChanged() { ++deleteDlg._rev }
        }
        onAccept: {
            if (multi && ctl.mode === "delete") {
                ctl.applyDelete()
                return
            }
            host.deleteSingleStore(host._deleteTarget)
        }
    }
    function deleteSingleStore(params) {
        if (!params || !params.aiService)
            return
        FaceProfile.post(dataService, params.aiService.channelID, params.aiService.subject,
                         "/face/profiles/" + FaceProfile.encode(params.profileId) + "?from=non_mobile", "DELETE", {},
                         function (ok, reply) {
            const good = ok && Number(reply.error_code || 0) === 0
            if (good)
                host.faceResultsChanged()
            host.singleStoreDone("delete", good, reply)
        })
    }

    // ---- a stranger added to an existing profile ----
    // params: aiService, detection
    function openAddToProfile(params) {
        listDlg.aiService = params.aiService
        listDlg.detection = params.detection
        listDlg.showAtCenter()
    }
    FaceProfileListDialog {
        id: listDlg
        property var detection: null
        onAddToProfile: function (profile) {
            if (host.multiServerSetting && dataService.getFaceProfileStores().length > 1) {
                // Through the profile dialog, so that the stores are chosen.
                host.openProfile({ aiService: listDlg.aiService, profileId: String(profile.profile_id),
                                   detection: listDlg.detection, isEdit: true })
                return
            }
            host.addStrangerAtOnce(listDlg.aiService, profile, listDlg.detection)
        }
    }
    function addStrangerAtOnce(service, profile, detection) {
        const faces = FaceProfile.serverFaces(profile.faces)
        const snapshot = { name: String(profile.name || ""), key: String(profile.key || ""),
                           description: String(profile.description || ""),
                           groupId: profile.group ? String(profile.group.group_id) : "", photos: faces,
                           strangerId: detection && detection.strangerId ? String(detection.strangerId) : "",
                           resultId: detection && detection.resultId ? String(detection.resultId) : "" }
        profileDlg.aiService = service
        saveSingleStore(snapshot, String(profile.profile_id))
    }

    MessageDialog {
        id: doneMessage
        objectName: "faceProfileDoneMessage"
        title: qsTr("Profile")
    }
}
