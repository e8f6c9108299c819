import QtQuick
import QtTest
import "qrc:/dialog/eventrule/EventRuleWizardCameraModel.js" as CameraModel

// The rule editor's camera tree over a stand-in data service: which tree each
// type gets, the check rules between headers, cameras and ports, the radio
// selection, pre-selection and the search that keeps parents visible.
TestCase {
    id: test
    name: "EventRuleWizardCameraModel"

    ListModel { id: model }

    readonly property string camA: "AAAAAAAAAAAAAAAAAAAAAAAAAAAA0000"
    readonly property string camB: "BBBBBBBBBBBBBBBBBBBBBBBBBBBB0001"
    readonly property string camC: "CCCCCCCCCCCCCCCCCCCCCCCCCCCC0002"
    readonly property string camGone: "DDDDDDDDDDDDDDDDDDDDDDDDDDDD0003"

    function tr(text) { return "tr:" + text }

    // Lobby and Gate on "Main", Yard on no named server, one removed camera.
    function channels() {
        return [
            { channelID: camA, channelName: "Lobby", channelIndex: 0, serverAliasName: "Main", isRemoved: false,
              cameraWebUiSupport: true },
            { channelID: camB, channelName: "Gate", channelIndex: 1, serverAliasName: "Main", isRemoved: false,
              cameraWebUiSupport: false },
            { channelID: camC, channelName: "Yard", channelIndex: 2, serverAliasName: "", isRemoved: false,
              cameraWebUiSupport: false },
            { channelID: camGone, channelName: "Old", channelIndex: 3, serverAliasName: "Main", isRemoved: true,
              cameraWebUiSupport: false }
        ]
    }

    function cameraNode(guid, name, children, extra) {
        var n = { guid: guid, name: name, type: "camera", disabled: false, manual: false, metadata: {},
                  children: children || [] }
        for (var k in extra)
            n[k] = extra[k]
        return n
    }
    function portNode(guid, name, type, extra) {
        var n = { guid: guid, name: name, type: type, disabled: false, manual: false, metadata: {}, children: [] }
        for (var k in extra)
            n[k] = extra[k]
        return n
    }

    // A data service with `caps` (key -> nodes); `asked` lists the keys looked up.
    function service(caps) {
        var list = channels()
        var byId = {}
        for (var i = 0; i < list.length; ++i)
            byId[list[i].channelID] = list[i]
        var s = {
            asked: [],
            cameraModel: { rowCount: function() { return list.length }, data: function(i) { return list[i] } },
            getChannel: function(id) { return byId.hasOwnProperty(id) ? byId[id] : null },
            getCamerasByCapability: function(key) {
                s.asked.push(key)
                return caps && caps.hasOwnProperty(key) ? caps[key] : []
            }
        }
        return s
    }

    // One line per row: depth, type, text, server, mode, count or parent.
    function rows() {
        var out = []
        for (var i = 0; i < model.count; ++i) {
            var r = model.get(i)
            var line = r.depth + " " + r.nodeType + " " + r.displayName + " @" + r.serverName
            if (r.depth === 0)
                line += " #" + r.cameraCount
            else if (r.depth === 1)
                line += " " + r.selectionMode
            else
                line += " <" + r.parentGuid.substring(0, 4)
            out.push(line)
        }
        return out
    }
    function checks() {
        var out = ""
        for (var i = 0; i < model.count; ++i)
            out += model.get(i).checked ? "x" : "."
        return out
    }
    function setChecks(pattern) {
        for (var i = 0; i < pattern.length; ++i)
            model.setProperty(i, "checked", pattern.charAt(i) === "x")
    }

    function alarmOutputs() {
        return { alarm_output: [
            cameraNode(camA, "Lobby", [portNode(camA + "0", "Alarm Output 1", "alarm_output", { metadata: { outputType: 1, index: 0 } }),
                                       portNode(camA + "1", "Alarm Output 2", "alarm_output", { metadata: { outputType: 0, index: 1 } })]),
            cameraNode(camB, "Gate", [portNode(camB + "0", "Alarm Output 1", "alarm_output", { disabled: true })]),
            cameraNode(camC, "Yard", [portNode(camC + "0", "Alarm Output 1", "alarm_output")])
        ] }
    }

    function test_trees_data() {
        var motion = { camera_motion: [cameraNode(camA, "Lobby", [], { manual: true }), cameraNode(camC, "")] }
        return [
            { tag: "all cameras when no key is given", caps: {}, capType: "", ready: true, tree: false,
              mode: "checkbox", source: "camera", asked: [],
              rows: ["0 server Main @Main #2", "1 camera 1. Lobby @Main checkbox", "1 camera 2. Gate @Main checkbox",
                     "0 server tr:Local @tr:Local #1", "1 camera 3. Yard @tr:Local checkbox"] },
            { tag: "server-source types: headers only", caps: motion, capType: "camera_motion", ready: true, tree: false,
              mode: "checkbox", source: "server", asked: [],
              rows: ["0 server Main @Main #0", "0 server tr:Local @tr:Local #0"] },
            { tag: "the first key that lists cameras", caps: motion, capType: " camera_motion , orv_motion",
              ready: true, tree: false, mode: "checkbox", source: "camera", asked: ["camera_motion"],
              rows: ["0 server Main @Main #1", "1 camera Lobby @Main checkbox", "0 server tr:Local @tr:Local #1",
                     "1 camera 3. Yard @tr:Local checkbox"] },
            { tag: "a later key when the first lists none", caps: { iva_b: [cameraNode(camB, "Gate")] },
              capType: "iva_a,,iva_b", ready: true, tree: false, mode: "checkbox", source: "camera",
              asked: ["iva_a", "iva_b"], rows: ["0 server Main @Main #1", "1 camera Gate @Main checkbox"] },
            { tag: "three-level type before the capabilities: empty", caps: {}, capType: "alarm_input", ready: false,
              tree: true, mode: "checkbox", source: "camera", asked: ["alarm_input"], rows: [] },
            { tag: "key without cameras once loaded: headers", caps: {}, capType: "iva_crossline", ready: true,
              tree: false, mode: "checkbox", source: "camera", asked: ["iva_crossline"],
              rows: ["0 server Main @Main #0", "0 server tr:Local @tr:Local #0"] },
            { tag: "other key before the capabilities: all cameras", caps: {}, capType: "iva_crossline", ready: false,
              tree: false, mode: "checkbox", source: "camera", asked: ["iva_crossline"],
              rows: ["0 server Main @Main #2", "1 camera 1. Lobby @Main checkbox", "1 camera 2. Gate @Main checkbox",
                     "0 server tr:Local @tr:Local #1", "1 camera 3. Yard @tr:Local checkbox"] },
            { tag: "alarm outputs: cameras with their ports", caps: alarmOutputs(), capType: "alarm_output", ready: true,
              tree: true, mode: "checkbox", source: "camera", asked: ["alarm_output"],
              rows: ["0 server Main @Main #2", "1 camera Lobby @Main checkbox", "2 alarm_output Alarm Output 1 @Main <AAAA",
                     "2 alarm_output Alarm Output 2 @Main <AAAA", "1 camera Gate @Main checkbox",
                     "2 alarm_output Alarm Output 1 @Main <BBBB", "0 server tr:Local @tr:Local #1",
                     "1 camera Yard @tr:Local checkbox", "2 alarm_output Alarm Output 1 @tr:Local <CCCC"] },
            { tag: "radio cameras without ports", caps: { cameraControl: [cameraNode(camA, "Lobby"), cameraNode(camB, "Gate")] },
              capType: "cameraControl", ready: true, tree: false, mode: "radio", source: "camera", asked: ["cameraControl"],
              rows: ["0 server Main @Main #2", "1 camera Lobby @Main radio", "1 camera Gate @Main radio"] },
            { tag: "digital entries repeat themselves as their port",
              caps: { digital_output: [portNode("digital_output_0", "Digital Output 1", "digital_output", { metadata: { index: 0 } }),
                                       portNode("nobody", "", "camera")] },
              capType: "digital_output", ready: true, tree: true, mode: "checkbox", source: "camera", asked: ["digital_output"],
              rows: ["0 server tr:Local @tr:Local #2", "1 digital_output Digital Output 1 @tr:Local checkbox",
                     "2 digital_output Digital Output 1 @tr:Local <digi", "1 camera nobody @tr:Local checkbox"] }
        ]
    }

    function test_trees(data) {
        var s = service(data.caps)
        CameraModel.buildCameraSelectionModel(s, model, "", "checkbox", true, false, tr, "camera")
        s.asked = []
        var built = CameraModel.buildCameraSelectionModel(s, model, data.capType, data.mode, data.ready, data.tree, tr,
                                                          data.source)
        compare(rows(), data.rows)
        compare(s.asked, data.asked)
        compare(built.length, model.count, "the build returns the rows it appended")
        for (var i = 0; i < built.length; ++i)
            compare(built[i].displayName + built[i].depth, model.get(i).displayName + model.get(i).depth)
    }

    function test_rowFields() {
        CameraModel.buildCameraSelectionModel(service(alarmOutputs()), model, "alarm_output", "checkbox", true, true, tr,
                                              "camera")
        var camera = model.get(1)
        compare([camera.guid, camera.channelId, camera.parentGuid, camera.cameraWebUiSupport, camera.isServer],
                [camA, camA, "", true, false])
        var port = model.get(2)
        compare([port.guid, port.channelId, port.channelName, JSON.parse(port.metadata).outputType, port.cameraWebUiSupport],
                [camA + "0", camA + "0", "Alarm Output 1", 1, false])
        compare(model.get(5).disabled, true)
        compare(model.get(0).metadata, "{}")
        CameraModel.buildCameraSelectionModel(null, model, "", "checkbox", true, false, tr, "camera")
        compare(model.count, 0, "no data service: an empty tree")
    }

    function test_checks() {
        CameraModel.setCapabilityData(service({}), model, alarmOutputs().alarm_output, "checkbox", tr)
        // Rows: 0 Main, 1 Lobby, 2-3 its ports, 4 Gate, 5 its disabled port,
        // 6 Local, 7 Yard, 8 its port.
        CameraModel.toggleServerCameras(model, "Main", true)
        compare(checks(), ".xxxx....", "the disabled port and the header are left alone")
        CameraModel.updateServerCheckState(model, "Main")
        compare(checks(), "xxxxx....")
        CameraModel.toggleCameraChildren(model, 1, false)
        compare(checks(), "xx..x....", "a camera's ports only, up to the next camera")
        model.setProperty(2, "checked", true)
        CameraModel.updateCameraCheckState(model, 2)
        compare(checks(), "x.x.x....", "one port of two: the camera is not all checked")
        model.setProperty(1, "checked", false)
        model.setProperty(3, "checked", true)
        CameraModel.updateCameraCheckState(model, 3)
        compare(checks(), "xxxxx....")
        CameraModel.updateCameraCheckState(model, 5)
        compare(checks(), "xxxx.....", "a camera whose only port is disabled is not checked through it")
        CameraModel.updateServerCheckState(model, "Main")
        compare(checks(), ".xxx.....")
        CameraModel.updateServerCheckState(model, "nobody")
        compare(checks(), ".xxx.....")
        // The selection: the ports stand for their camera.
        compare(CameraModel.getSelectedGuids(model), [camA + "0", camA + "1"])
        setChecks("xx..x..xx")
        compare(CameraModel.getSelectedGuids(model), [camC + "0"], "checked cameras followed by ports count not")
    }

    function test_selectionWithoutPorts() {
        CameraModel.setCapabilityData(service({}), model,
                                      [cameraNode(camA, "Lobby"), cameraNode(camB, "Gate"), cameraNode(camA, "Lobby again")],
                                      "checkbox", tr)
        setChecks("xxxx")
        compare(CameraModel.getSelectedGuids(model), [camA, camB], "headers skipped, each guid once")
        CameraModel.updateCameraCheckState(model, 1)
        compare(checks(), "xxxx", "a camera row is no port: nothing to settle")
    }

    function test_radioSelection() {
        var spare = "EEEEEEEEEEEEEEEEEEEEEEEEEEEE0009"
        var nodes = alarmOutputs().alarm_output
        nodes.push(cameraNode(spare, "Spare", [], { disabled: true }))
        CameraModel.setCapabilityData(service({}), model, nodes, "radio", tr)
        // 0 Main, 1 Lobby, 2-3, 4 Gate, 5, 6 Local, 7 Yard, 8, 9 Spare.
        compare(model.get(9).selectionMode, "radio")
        setChecks(".xxxxx.xxx")
        CameraModel.selectSingleCamera(model, camC)
        compare(checks(), "......xx..", "ports and disabled rows unchecked too; Local's only camera: header checked")
        CameraModel.selectSingleCamera(model, spare)
        compare(checks(), "..........", "a disabled camera cannot be picked")
        CameraModel.selectSingleCamera(model, camA + "0")
        compare(checks(), "..........", "a port is no camera")
    }

    function test_preSelection() {
        CameraModel.setCapabilityData(service({}), model, alarmOutputs().alarm_output, "checkbox", tr)
        setChecks("x...x....")
        CameraModel.preSelectCameras(model, [camA + "0", camA + "1", camC])
        compare(checks(), ".xxx.....", "the ports listed settle Lobby; Yard, listed, follows its unlisted port; Gate was dropped")
        CameraModel.preSelectCameras(model, [camC + "0", camB])
        compare(checks(), "......xxx", "a listed camera with ports follows its ports (Gate's is unlisted)")
        CameraModel.buildCameraSelectionModel(service({}), model, "", "checkbox", true, false, tr, "camera")
        CameraModel.preSelectCameras(model, [camA, camB])
        compare(checks(), "xxx..", "cameras without ports; Main complete")
        CameraModel.preSelectCameras(model, [])
        compare(checks(), ".....")
    }

    function test_search_data() {
        return [
            { tag: "empty text shows all", text: "", shown: "xxxxxxxxx" },
            { tag: "a port name keeps its camera and header", text: "output 2", shown: "xx.x....." },
            { tag: "a camera name shows its ports", text: "YARD", shown: "......xxx" },
            { tag: "every port of one kind", text: "alarm output 1", shown: "xxx.xxxxx" },
            { tag: "a header's own name shows nothing", text: "main", shown: "........." },
            { tag: "nothing", text: "zzz", shown: "........." }
        ]
    }

    function flagText(flags) {
        var shown = ""
        for (var i = 0; i < flags.length; ++i)
            shown += flags[i] ? "x" : "."
        return shown
    }

    function test_search(data) {
        var built = CameraModel.setCapabilityData(service({}), model, alarmOutputs().alarm_output, "checkbox", tr)
        setChecks("x.x......")
        compare(flagText(CameraModel.searchVisibility(model, data.text)), data.shown)
        compare(flagText(CameraModel.searchVisibility(built, data.text)), data.shown, "the rows the build returned")
        compare(checks(), "x.x......", "the search keeps the checks")
    }

    function test_headerTickReachesHiddenRows() {
        CameraModel.setCapabilityData(service({}), model, alarmOutputs().alarm_output, "checkbox", tr)
        CameraModel.searchVisibility(model, "output 2")
        CameraModel.toggleServerCameras(model, "Main", true)
        compare(checks(), ".xxxx....", "Gate is hidden by the search and ticked all the same")
    }
}
