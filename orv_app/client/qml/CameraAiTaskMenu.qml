import QtQuick
import QtQuick.Controls
import "dialog"

// The AI tasks of a camera row: the switch and delete commands sent to the
// camera server's AI command interface, the task menu and, for face
// recognition on the server's own machine, the submenu of the task's
// events. A task's switch follows the server's answer: only an accepted
// command (status 200, error_code 0) changes `enabled`; a refusal leaves it
// and says so.
Item {
    id: root
    readonly property var humanTypes: ["PeopleCounting", "CrossLineCounting", "AreaDensity", "HumanDetection",
                                       "AreaIntrusion", "AreaStay"]
    readonly property string commandPath: "/open_ai/orv_ai_cgi/iva/cmd"
    // The service the menu is open for.
    property var service: null
    property bool sameMachine: false
    readonly property string type: service ? service.type : ""
    readonly property bool humanCounting: ["PeopleCounting", "CrossLineCounting", "AreaDensity", "AreaStay"].indexOf(type) >= 0
    readonly property bool areaIntrusion: type === "HumanDetection" || type === "AreaIntrusion"
    readonly property bool areaStay: type === "AreaStay"
    readonly property bool faceRecognition: type === "FaceRecognition"
    property var faceEvents: []

    // What the hosting panel and window open.
    signal openHumanStatistics(string subject, string provider)
    signal openFaceTab(var service, int page)
    signal editFaceTask(string channelID, string taskID)
    signal editHumanTask(string channelID, string taskID, string kind)
    signal editFaceEvent(string channelID, string taskID, string eventID)

    // The envelope of a command, or null for a type without commands.
    function envelope(svc, kind, enabled) {
        var face = svc.type === "FaceRecognition"
        if (!face && humanTypes.indexOf(svc.type) < 0) {
            console.log("unknown type", svc.type)
            return null
        }
        var e = { subject_name: svc.subject }
        if (kind === "delete") {
            e.cmd = (face ? "/stream_tasks/%1?from=non_mobile" : "/v2/tasks/%1?from=non_mobile").arg(svc.taskID)
            e.method = "DELETE"
            e.body = {}
        } else if (face) {
            e.cmd = "/stream_tasks/%1/status?from=non_mobile".arg(svc.taskID)
            e.method = "POST"
            e.body = { status: enabled ? "enable" : "disable" }
        } else {
            e.cmd = "/v2/tasks/%1/enabled?from=non_mobile".arg(svc.taskID)
            e.method = "PATCH"
            e.body = { enabled: enabled }
        }
        return e
    }
    function announceChange(svc) {
        var ch = dataService.getChannel(svc.channelID)
        if (ch)
            ch.aiServicesChanged(svc.subject, true)
    }
    // Sends a command; `accepted` runs only when the server takes it.
    function sendCommand(svc, kind, enabled, accepted) {
        var e = envelope(svc, kind, enabled)
        if (!e)
            return false
        var label = kind === "delete" ? "delete task" : "enable task"
        var body = JSON.stringify(e)
        var channelID = svc.channelID
        var name = svc.name !== "" ? svc.name : svc.type
        dataService.writeNetworkLogByChannelID(channelID, "[SEND] %1 %2\r".arg(commandPath).arg(label) + body)
        var xhr = new XMLHttpRequest()
        xhr.onreadystatechange = function() {
            if (xhr.readyState !== XMLHttpRequest.DONE)
                return
            var reply = null
            if (xhr.status === 200 && xhr.responseText !== "") {
                dataService.writeNetworkLogByChannelID(channelID, "[RECV] %1 %2 \r".arg(commandPath).arg(label) + xhr.responseText)
                try { reply = JSON.parse(xhr.responseText) } catch (err) { reply = null }
            } else {
                dataService.writeNetworkLogByChannelID(channelID, "[RECV] %1 %2 error ".arg(commandPath).arg(label) + xhr.status)
            }
            var what = kind === "delete" ? "delete task" : enabled ? "enable task" : "disable task"
            if (reply && Number(reply.error_code) === 0) {
                console.log(what + " success")
                accepted()
            } else {
                console.log(what + " failed", reply ? reply.error_code : xhr.status)
                errorBox.description = kind === "delete"
                        ? qsTr("The AI task \"%1\" could not be deleted.").arg(name)
                        : enabled ? qsTr("The AI task \"%1\" could not be switched on.").arg(name)
                                  : qsTr("The AI task \"%1\" could not be switched off.").arg(name)
                errorBox.showAtCenter()
            }
        }
        xhr.open("POST", dataService.formatUrlWithChannelID(channelID, commandPath, ""))
        xhr.setRequestHeader("Content-Type", "application/json;charset=UTF-8")
        xhr.send(body)
        return true
    }
    function toggleAiTask(svc, enabled) {
        if (!svc)
            return
        sendCommand(svc, "switch", enabled, function() {
            svc.enabled = enabled
            root.announceChange(svc)
        })
    }
    function deleteAiTask(svc) {
        if (!svc)
            return
        sendCommand(svc, "delete", false, function() {
            svc.enabled = false
            root.announceChange(svc)
        })
    }

    // ---- menu ----
    function openMenu(svc, same) {
        service = svc
        sameMachine = same
        faceEvents = []
        if (same && svc && svc.type === "FaceRecognition")
            fetchFaceEvents()
        taskMenu.popup()
    }
    function editTask() {
        var ch = service.channelID, task = service.taskID
        if (faceRecognition)
            root.editFaceTask(ch, task)
        else if (areaIntrusion)
            root.editHumanTask(ch, task, "AreaIntrusion")
        else if (areaStay)
            root.editHumanTask(ch, task, "AreaStay")
        else if (type === "AreaDensity")
            root.editHumanTask(ch, task, "AreaDensity")
        else if (type === "PeopleCounting" || type === "CrossLineCounting")
            root.editHumanTask(ch, task, "CrossLineCounting")
        else
            dataService.editAITask(ch)
    }
    Menu {
        id: taskMenu
        objectName: "camera_aiTaskMenu"
        Accessible.name: "camera_aiTaskMenu"
        onClosed: Qt.callLater(function() { root.faceEvents = [] })
        MenuItem { objectName: "camera_aiTaskMenu_item_statistics"; property string key: "statistics"
                   text: qsTr("Statistics"); visible: root.humanCounting; height: visible ? implicitHeight : 0
                   onTriggered: root.openHumanStatistics(root.service.subject, root.service.provider) }
        MenuItem { objectName: "camera_aiTaskMenu_item_live"; property string key: "live"
                   text: qsTr("Live"); visible: root.faceRecognition; height: visible ? implicitHeight : 0
                   onTriggered: root.openFaceTab(root.service, 0) }
        MenuItem { objectName: "camera_aiTaskMenu_item_profile"; property string key: "profile"
                   text: qsTr("Profile"); visible: root.faceRecognition; height: visible ? implicitHeight : 0
                   onTriggered: root.openFaceTab(root.service, 1) }
        MenuItem { objectName: "camera_aiTaskMenu_item_edit"; property string key: "edit"
                   text: qsTr("Edit")
                   visible: root.sameMachine && (root.faceRecognition || root.areaIntrusion || root.humanCounting || root.areaStay)
                   height: visible ? implicitHeight : 0
                   onTriggered: root.editTask() }
        MenuItem { objectName: "camera_aiTaskMenu_item_delete"; property string key: "delete"
                   text: qsTr("Delete")
                   onTriggered: { deleteQuestion.target = root.service; deleteQuestion.showAtCenter() } }
        Menu {
            id: eventMenu
            objectName: "camera_aiEventMenu"
            title: qsTr("Event")
            enabled: root.sameMachine && root.faceRecognition
            MenuItem { objectName: "camera_aiEventMenu_item_add"; property string key: "add"; text: qsTr("Add")
                       onTriggered: root.editFaceEvent(root.service.channelID, root.service.taskID, "") }
            Repeater {
                model: root.faceEvents
                Menu {
                    objectName: "camera_aiEventMenu_item_" + modelData.event_id
                    property string key: String(modelData.event_id)
                    title: modelData.name
                    MenuItem { text: qsTr("Edit")
                               onTriggered: root.editFaceEvent(root.service.channelID, root.service.taskID, String(modelData.event_id)) }
                    MenuItem { text: qsTr("Delete")
                               onTriggered: { eventDeleteQuestion.eventID = String(modelData.event_id)
                                              eventDeleteQuestion.taskID = root.service.taskID
                                              eventDeleteQuestion.channelID = root.service.channelID
                                              eventDeleteQuestion.showAtCenter() } }
                }
            }
        }
    }

    // ---- face events ----
    function serverOf(channelID) { return dataService.getAutonomyByChannelID(channelID) }
    function fetchFaceEvents() {
        var svc = service
        var server = serverOf(svc.channelID)
        if (!server)
            return
        var channelID = svc.channelID
        dataService.writeNetworkLogByChannelID(channelID, "[SEND] face event list\r")
        var xhr = new XMLHttpRequest()
        xhr.onreadystatechange = function() {
            if (xhr.readyState !== XMLHttpRequest.DONE)
                return
            dataService.writeNetworkLogByChannelID(channelID, "[RECV] face event list\r" + xhr.status + ", " + xhr.statusText
                                                   + ", responseText:" + xhr.responseText)
            if (xhr.status !== 200 || root.service !== svc)
                return
            try {
                var reply = JSON.parse(xhr.responseText)
                root.faceEvents = Array.isArray(reply.events) ? reply.events : []
            } catch (err) {
                root.faceEvents = []
            }
        }
        xhr.open("GET", "%1/orvfaceinsight/apis/stream_tasks/%2/events?sid=%3".arg(server.urlWoPrefix())
                 .arg(encodeURIComponent(svc.taskID)).arg(encodeURIComponent(server.sid())))
        xhr.send()
    }
    function deleteFaceEvent(channelID, taskID, eventID) {
        var server = serverOf(channelID)
        if (!server)
            return
        dataService.writeNetworkLogByChannelID(channelID, "[SEND] face delete event %1 %2\r".arg(taskID).arg(eventID))
        var xhr = new XMLHttpRequest()
        xhr.onreadystatechange = function() {
            if (xhr.readyState !== XMLHttpRequest.DONE)
                return
            if (xhr.status === 200)
                dataService.writeNetworkLogByChannelID(channelID, "[RECV] face delete event \r" + xhr.responseText)
            else
                dataService.writeNetworkLogByChannelID(channelID, "[RECV] face delete event error " + xhr.status)
        }
        xhr.open("DELETE", "%1/orvfaceinsight/apis/stream_tasks/%2/events/%3?from=non_mobile".arg(server.urlWoPrefix())
                 .arg(encodeURIComponent(taskID)).arg(encodeURIComponent(eventID)))
        xhr.setRequestHeader("Authorization", "Bearer " + server.sid())
        xhr.send()
    }

    // ---- dialogs ----
    ConfirmDialog {
        id: deleteQuestion
        objectName: "aiTaskDeleteQuestion"
        property var target: null
        title: qsTr("Confirm")
        description: qsTr("Do you want to delete this task?")
        okBtnText: qsTr("Yes")
        cancelBtnText: qsTr("No")
        onAccept: root.deleteAiTask(target)
    }
    ConfirmDialog {
        id: eventDeleteQuestion
        objectName: "aiEventDeleteQuestion"
        property string channelID: ""
        property string taskID: ""
        property string eventID: ""
        title: qsTr("Confirm")
        description: qsTr("Do you want to delete this event?")
        okBtnText: qsTr("Yes")
        cancelBtnText: qsTr("No")
        onAccept: root.deleteFaceEvent(channelID, taskID, eventID)
    }
    InfoDialog {
        id: errorBox
        objectName: "aiTaskErrorBox"
        title: qsTr("Error")
    }
}
