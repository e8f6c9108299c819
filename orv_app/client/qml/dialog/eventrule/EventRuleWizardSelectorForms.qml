import QtQuick
import "EventRuleTypes.js" as Types

// The form of the type being added or edited in the selector: one loader for
// event forms, one for action forms. The host switches `formsReady` off and
// on again for every opening, so each opening gets fresh form objects; the
// form owns its field values until the wizard reads `item` at Apply.
Item {
    id: host

    property bool formsReady: false
    property string mode: ""              // "event" or "action"
    property string eventTypeKey: ""
    property string actionTypeKey: ""
    // One-shot hand-over of an edited entry's saved form values, or null.
    property var handOver: null
    property var urlConfigList: []
    property string urlCurrentActionId: ""
    // The selected camera's preset support, preset options and address.
    property bool cameraPresetSupport: false
    property var cameraPresetOptions: []
    property string cameraAddress: ""
    property string snapshotActPath: ""

    readonly property var item: mode === "event" ? eventLoader.item : mode === "action" ? actionLoader.item : null
    implicitHeight: item ? item.implicitHeight : 0

    function formUrl(path) { return path ? Qt.resolvedUrl("../" + path) : "" }
    readonly property string eventFormPath: Types.getEventFormComponentPath(eventTypeKey)
    readonly property string actionFormPath: Types.getActionFormComponentPath(actionTypeKey)

    // The selected camera's metadata under the camera-control form's names;
    // its address is kept by the form, never taken as the typed URL path.
    function cameraFields() {
        return { presetSupported: host.cameraPresetSupport, presetOptions: host.cameraPresetOptions,
                 cameraIP: host.cameraAddress }
    }
    function setIfPresent(target, name, value) {
        if (target && name in target)
            target[name] = value
    }

    Loader {
        id: eventLoader
        objectName: "eventFormLoader"
        width: parent.width
        active: host.formsReady && host.mode === "event" && host.eventFormPath !== ""
        source: active ? host.formUrl(host.eventFormPath) : ""
        onLoaded: {
            if (host.handOver && typeof item.setFormData === "function")
                item.setFormData(host.handOver)
        }
    }
    Loader {
        id: actionLoader
        objectName: "actionFormLoader"
        width: parent.width
        active: host.formsReady && host.mode === "action" && host.actionFormPath !== ""
        source: active ? host.formUrl(host.actionFormPath) : ""
        onLoaded: {
            host.setIfPresent(item, "urlConfigList", host.urlConfigList)
            host.setIfPresent(item, "currentActionId", host.urlCurrentActionId)
            host.setIfPresent(item, "cameraAddress", host.cameraAddress)
            if (typeof item.setFormData !== "function")
                return
            var key = host.actionTypeKey
            if (host.handOver) {
                var data = host.handOver
                if (key === "cameraControl") {
                    data = Object.assign({}, host.handOver, host.cameraFields())
                    data.presetPoint = host.handOver.presetPoint
                }
                item.setFormData(data)
            } else if (key === "cameraControl") {
                item.setFormData(Object.assign({ presetPoint: "" }, host.cameraFields()))
            } else if (key === "takeSnapshot") {
                item.setFormData({ folderPath: host.snapshotActPath !== "" ? host.snapshotActPath
                                                                           : "/ORVSurveillanceSys/TakeSnapshot" })
            }
        }
    }
    // Only the URL action's form takes the target list; testing the form for
    // the property inside `when` read it and looped.
    Binding { target: actionLoader.item; property: "urlConfigList"; value: host.urlConfigList; when: actionLoader.item !== null && host.actionTypeKey === "url" }
    Binding { target: actionLoader.item; property: "currentActionId"; value: host.urlCurrentActionId; when: actionLoader.item !== null && host.actionTypeKey === "url" }

    // A camera-control form keeps its preset when the selected camera changes
    // and gets that camera's metadata.
    function refreshCameraForm() {
        var form = actionLoader.item
        if (!form || host.actionTypeKey !== "cameraControl" || typeof form.setFormData !== "function")
            return
        var current = typeof form.getFormData === "function" ? form.getFormData() : {}
        // The saved preset stands in only while the form reports neither a
        // preset nor a typed path (a camera whose presets had not arrived);
        // a path the operator typed keeps URL mode.
        var reported = current && (current.presetPoint || current.url)
        var preset = reported ? current.presetPoint : (host.handOver ? host.handOver.presetPoint : "")
        form.setFormData(Object.assign({}, current, host.cameraFields(), { presetPoint: preset || "" }))
    }
    onCameraPresetSupportChanged: refreshCameraForm()
    onCameraPresetOptionsChanged: refreshCameraForm()
    onCameraAddressChanged: refreshCameraForm()
}
