import QtQuick
import QtTest
import com.zolt.ardundata 1.0
import "qrc:/emaprules.js" as Rules

// The e-map tile's rules as tables: the event stem of every alarm type for
// both server kinds with its flat picture and 3-D model, the icons' 3-D
// models, the AI-service choice, line labels and which drawn lines stay.
TestCase {
    name: "EmapRules"

    function test_event_stems_data() {
        const C = ZoltArdunChannel
        return [
            { tag: "Motion", type: C.Motion, older: false, stem: "motion", model: "evt_motion" },
            { tag: "Alarm", type: C.Alarm, older: false, stem: "alarm", model: "evt_alarm" },
            { tag: "Cross", type: C.Cross, older: false, stem: "cross", model: "evt_cross" },
            { tag: "HumanCrossLine", type: C.HumanCrossLine, older: false, stem: "cross", model: "evt_cross" },
            { tag: "Audio", type: C.Audio, older: false, stem: "audio", model: "evt_audio" },
            { tag: "Tampering", type: C.Tampering, older: false, stem: "tampering", model: "evt_tampering" },
            { tag: "Pir", type: C.Pir, older: false, stem: "pir", model: "evt_pir" },
            { tag: "Autotracking", type: C.Autotracking, older: false, stem: "autotracking", model: "evt_autotracking" },
            { tag: "Intrusion", type: C.Intrusion, older: false, stem: "intrusion", model: "evt_intrusion" },
            { tag: "AreaIntrusion", type: C.AreaIntrusion, older: false, stem: "intrusion", model: "evt_intrusion" },
            { tag: "TemperatureAbove", type: C.TemperatureAbove, older: false, stem: "temperature", model: "evt_temperature" },
            { tag: "TemperatureBelow", type: C.TemperatureBelow, older: false, stem: "temperature", model: "evt_temperature" },
            { tag: "TemperatureFire", type: C.TemperatureFire, older: false, stem: "temperature", model: "evt_temperature" },
            { tag: "PeopleCountingEnterAbove", type: C.PeopleCountingEnterAbove, older: false, stem: "people_counting", model: "evt_people_counting" },
            { tag: "PeopleCountingLeaveAbove", type: C.PeopleCountingLeaveAbove, older: false, stem: "people_counting", model: "evt_people_counting" },
            { tag: "PeopleCountingStayAbove", type: C.PeopleCountingStayAbove, older: false, stem: "people_counting", model: "evt_people_counting" },
            { tag: "PeopleCountingStayBelow", type: C.PeopleCountingStayBelow, older: false, stem: "people_counting", model: "evt_people_counting" },
            { tag: "HumanDensity", type: C.HumanDensity, older: false, stem: "people_counting", model: "evt_people_counting" },
            { tag: "VehicleLicense", type: C.VehicleLicense, older: false, stem: "vehicle_license_plate", model: "evt_vehicle_license_plate" },
            { tag: "VehicleLicenseAllow", type: C.VehicleLicenseAllow, older: false, stem: "vehicle_license_plate", model: "evt_vehicle_license_plate" },
            { tag: "VehicleLicenseDeny", type: C.VehicleLicenseDeny, older: false, stem: "vehicle_license_plate", model: "evt_vehicle_license_plate" },
            { tag: "AbandonedObject", type: C.AbandonedObject, older: false, stem: "abandoned_object", model: "evt_abandoned_object" },
            { tag: "MissObject", type: C.MissObject, older: false, stem: "miss_object", model: "evt_miss_object" },
            { tag: "Human", type: C.Human, older: false, stem: "human", model: "evt_human" },
            { tag: "Vehicle", type: C.Vehicle, older: false, stem: "vehicle", model: "evt_vehicle" },
            { tag: "Departure", type: C.Departure, older: false, stem: "departure", model: "evt_departure" },
            { tag: "WrongWay", type: C.WrongWay, older: false, stem: "wrong_way", model: "evt_wrong_way" },
            { tag: "Loitering", type: C.Loitering, older: false, stem: "loitering", model: "evt_loitering" },
            { tag: "HumanAreaStay", type: C.HumanAreaStay, older: false, stem: "loitering", model: "evt_loitering" },
            // A flat picture of their own, no 3-D model.
            { tag: "Shock", type: C.Shock, older: false, stem: "shock", model: "evt_alarm" },
            { tag: "TwoWheel", type: C.TwoWheel, older: false, stem: "2wheeled", model: "evt_alarm" },
            { tag: "Url", type: C.Url, older: false, stem: "alarm", model: "evt_alarm" },
            // The legacy values belong to the older servers only.
            { tag: "LegacyMotion on a newer server", type: C.LegacyMotion, older: false, stem: "alarm", model: "evt_alarm" },
            { tag: "LegacyMotion", type: C.LegacyMotion, older: true, stem: "motion", model: "evt_motion" },
            { tag: "LegacyAlarmType1", type: C.LegacyAlarmType1, older: true, stem: "alarm", model: "evt_alarm" },
            { tag: "LegacyAlarmType2", type: C.LegacyAlarmType2, older: true, stem: "alarm", model: "evt_alarm" },
            { tag: "LegacyAlarmType3", type: C.LegacyAlarmType3, older: true, stem: "alarm", model: "evt_alarm" },
            { tag: "Motion on an older server", type: C.Motion, older: true, stem: "alarm", model: "evt_alarm" },
        ]
    }
    function test_event_stems(row) {
        compare(Rules.eventStem(row.type, row.older), row.stem)
        compare(Rules.flatAlarmPicture(row.type, row.older), "../images/ic_emap_event_" + row.stem + ".svg")
        compare(Rules.eventModelKey(row.type, row.older), row.model)
    }
    function test_no_alarm_has_no_event_model() {
        compare(Rules.eventModelKey(ZoltArdunChannel.NoAlarm, false), "")
        compare(Rules.eventModelKey("", false), "")
        compare(Rules.eventModelKey(undefined, true), "")
        verify(!Rules.inAlarm(0))
        verify(Rules.inAlarm(ZoltArdunChannel.Motion))
    }

    function test_model_keys_data() {
        return [
            { tag: "camera", type: 0, missing: false, fisheye: false, target: 0, key: "camera" },
            { tag: "fisheye camera", type: 0, missing: false, fisheye: true, target: 0, key: "fisheye_camera" },
            { tag: "missing camera", type: 0, missing: true, fisheye: true, target: 0, key: "missing" },
            { tag: "e-map", type: 1, missing: false, fisheye: false, target: 0, key: "emap" },
            { tag: "OpenStreetMap e-map", type: 1, missing: false, fisheye: false, target: 1, key: "emap_osm" },
            { tag: "tree node to OpenStreetMap", type: 2, missing: false, fisheye: false, target: 1, key: "emap_osm" },
            { tag: "missing tree node", type: 2, missing: true, fisheye: false, target: 1, key: "missing" },
            { tag: "view", type: 3, missing: false, fisheye: false, target: 0, key: "view" },
            { tag: "web page", type: 4, missing: false, fisheye: false, target: 0, key: "missing" },
        ]
    }
    function test_model_keys(row) {
        compare(Rules.modelKey(row.type, row.missing, row.fisheye, row.target), row.key)
    }

    function test_selected_subject_data() {
        return [
            { tag: "chosen", json: '{"version":1,"selectedSubject":"ai.cam1.human"}', subject: "ai.cam1.human" },
            { tag: "none chosen", json: '{"version":1,"selectedSubject":""}', subject: "" },
            { tag: "empty text", json: "", subject: "" },
            { tag: "unreadable", json: "{version", subject: "" },
            { tag: "not a string", json: '{"selectedSubject":5}', subject: "" },
            { tag: "not an object", json: "null", subject: "" },
        ]
    }
    function test_selected_subject(row) {
        compare(Rules.selectedSubject(row.json), row.subject)
    }
    function test_ai_service_document_round_trip() {
        const doc = JSON.parse(Rules.aiServiceJson("ai.cam2.face"))
        compare(doc.version, 1)
        compare(doc.selectedSubject, "ai.cam2.face")
        compare(Rules.selectedSubject(Rules.aiServiceJson("")), "")
    }

    function test_label_position_data() {
        return [
            { tag: "rightwards: above", p0: { x: 0.2, y: 0.5 }, p1: { x: 0.4, y: 0.5 }, x: 0.3, y: 0.44 },
            { tag: "downwards: to the right", p0: { x: 0.5, y: 0.2 }, p1: { x: 0.5, y: 0.4 }, x: 0.56, y: 0.3 },
            { tag: "leftwards: below", p0: { x: 0.4, y: 0.5 }, p1: { x: 0.2, y: 0.5 }, x: 0.3, y: 0.56 },
            { tag: "clamped to 0.9", p0: { x: 0.9, y: 0.99 }, p1: { x: 0.98, y: 0.99 }, x: 0.9, y: 0.9 },
            { tag: "clamped to 0", p0: { x: 0.0, y: 0.0 }, p1: { x: 0.0, y: -0.02 }, x: 0.0, y: 0.0 },
        ]
    }
    function test_label_position(row) {
        const p = Rules.labelPosition(row.p0, row.p1)
        fuzzyCompare(p.x, row.x, 1e-9)
        fuzzyCompare(p.y, row.y, 1e-9)
    }
    function test_direction_labels_either_side() {
        const l = Rules.directionLabels({ x: 0.2, y: 0.5 }, { x: 0.4, y: 0.5 })
        fuzzyCompare(l.inPos.x, 0.3, 1e-9)
        fuzzyCompare(l.inPos.y, 0.47, 1e-9)
        fuzzyCompare(l.outPos.y, 0.53, 1e-9)
    }

    function test_drawn_lines_kept_data() {
        const pt = { x: 0.1, y: 0.1 }
        return [
            { tag: "line of 2", line: { isArea: false, pos: [pt, pt] }, kept: true },
            { tag: "line of 1", line: { isArea: false, pos: [pt] }, kept: false },
            { tag: "area of 2 (one left click and the ending right click)", line: { isArea: true, pos: [pt, pt] }, kept: false },
            { tag: "area of 3", line: { isArea: true, pos: [pt, pt, pt] }, kept: true },
            { tag: "nothing drawn", line: null, kept: false },
        ]
    }
    function test_drawn_lines_kept(row) {
        compare(Rules.keepsDrawnLine(row.line), row.kept)
    }
    function test_colours_captions_and_wheel() {
        compare(Rules.lineColor(true), "#00A5FF")
        compare(Rules.lineColor(false), "#FFA500")
        compare(Rules.serviceTypeText("CrossLineCounting"), "Cross-line Counting")
        compare(Rules.serviceTypeText("AreaStay"), "Area Stay")
        compare(Rules.serviceTypeText("HumanDetection"), "Human Detection")
        compare(Rules.serviceTypeText("SomethingNew"), "SomethingNew")
        compare(Rules.wheelZoomFactor(120), 0.9)
        compare(Rules.wheelZoomFactor(-120), 1.1)
    }

    // A north-up picture about 1 km wide, and one turned so that its top edge
    // runs north (its left edge east).
    readonly property var northUp: ({ lt: { x: 121.0, y: 25.0 }, rt: { x: 121.01, y: 25.0 }, lb: { x: 121.0, y: 24.99 } })
    readonly property var turned: ({ lt: { x: 121.0, y: 25.0 }, rt: { x: 121.0, y: 25.01 }, lb: { x: 121.01, y: 25.0 } })
    function test_moving_camera_positions_data() {
        return [
            { tag: "centre", map: northUp, p: { x: 121.005, y: 24.995 }, x: 0.5, y: 0.5 },
            { tag: "top-right corner", map: northUp, p: { x: 121.01, y: 25.0 }, x: 1, y: 0 },
            { tag: "bottom-left corner", map: northUp, p: { x: 121.0, y: 24.99 }, x: 0, y: 1 },
            // Beyond an edge: on that edge, not mirrored inside.
            { tag: "west of the left edge", map: northUp, p: { x: 120.998, y: 24.995 }, x: 0, y: 0.5 },
            { tag: "north of the top edge", map: northUp, p: { x: 121.003, y: 25.002 }, x: 0.3, y: 0 },
            { tag: "beyond top-left", map: northUp, p: { x: 120.997, y: 25.003 }, x: 0, y: 0 },
            { tag: "east of the right edge", map: northUp, p: { x: 121.013, y: 24.993 }, x: 1, y: 0.7 },
            { tag: "turned: inside", map: turned, p: { x: 121.002, y: 25.007 }, x: 0.7, y: 0.2 },
            { tag: "turned: beyond its top edge (west)", map: turned, p: { x: 120.996, y: 25.005 }, x: 0.5, y: 0 },
            { tag: "turned: beyond its left edge (south)", map: turned, p: { x: 121.004, y: 24.996 }, x: 0, y: 0.4 },
        ]
    }
    function test_moving_camera_positions(row) {
        const r = Rules.geoToRatio(row.p, row.map.lt, row.map.rt, row.map.lb)
        fuzzyCompare(r.x, row.x, 0.01)
        fuzzyCompare(r.y, row.y, 0.01)
    }
    function test_geo_reference_and_rotation() {
        verify(Rules.isGeoReferenced(northUp.lt, northUp.rt))
        verify(!Rules.isGeoReferenced(northUp.lt, { x: 121.0, y: 25.0 }))
        compare(Rules.geoToRatio({ x: 1, y: 1 }, northUp.lt, northUp.lt, northUp.lb).x, -1)
        fuzzyCompare(Rules.bearing(northUp.lt, northUp.rt), 90, 0.01)
        fuzzyCompare(Rules.bearing(turned.lt, turned.rt), 0, 1e-9)
        fuzzyCompare(Rules.cameraRotation(135, northUp.lt, northUp.rt), 45, 0.01)
        // 1 degree of latitude on the 6371 km sphere, in millimetres.
        fuzzyCompare(Rules.greatCircle({ x: 0, y: 0 }, { x: 0, y: 1 }), 6371000000 * Math.PI / 180, 1)
    }
}
