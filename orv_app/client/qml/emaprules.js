.pragma library
.import com.zolt.ardundata 1.0 as Ardun

// Pure rules of the e-map tile and its icons: the event stem of a camera
// event (the flat alarm picture and the 3-D event model), the 3-D model of an
// icon, the AI-service choice kept per camera, the label place of a detection
// line, which drawn lines are kept, the service-type captions and the 3-D
// wheel step. No QML objects; the tile and the icon call these.

var C = Ardun.ZoltArdunChannel

// Icon types of the e-map object (QArdunEMapIcon::IconType).
var IconCamera = 0, IconEMap = 1, IconEmapTree = 2, IconView = 3

// The stems that have a 3-D event model ("evt_" + stem).
var modelStems = ["motion", "alarm", "cross", "audio", "tampering", "pir", "autotracking", "intrusion",
                  "temperature", "people_counting", "vehicle_license_plate", "abandoned_object", "miss_object",
                  "human", "vehicle", "departure", "wrong_way", "loitering"]

// Channels of the older server kind know the legacy values only; the others
// never use them.
function eventStem(alarmType, olderServer) {
    if (olderServer) {
        if (alarmType === C.LegacyMotion)
            return "motion"
        return "alarm" // the three legacy alarm inputs and anything else
    }
    switch (alarmType) {
    case C.Motion: return "motion"
    case C.Alarm: return "alarm"
    case C.Cross: case C.HumanCrossLine: return "cross"
    case C.Audio: return "audio"
    case C.Tampering: return "tampering"
    case C.Pir: return "pir"
    case C.Autotracking: return "autotracking"
    case C.Intrusion: case C.AreaIntrusion: return "intrusion"
    case C.TemperatureAbove: case C.TemperatureBelow: case C.TemperatureFire: return "temperature"
    case C.PeopleCountingEnterAbove: case C.PeopleCountingLeaveAbove: case C.PeopleCountingStayAbove:
    case C.PeopleCountingStayBelow: case C.HumanDensity: return "people_counting"
    case C.VehicleLicense: case C.VehicleLicenseAllow: case C.VehicleLicenseDeny: return "vehicle_license_plate"
    case C.AbandonedObject: return "abandoned_object"
    case C.MissObject: return "miss_object"
    case C.Human: return "human"
    case C.Vehicle: return "vehicle"
    case C.Departure: return "departure"
    case C.WrongWay: return "wrong_way"
    case C.Loitering: case C.HumanAreaStay: return "loitering"
    case C.Shock: return "shock"
    case C.TwoWheel: return "2wheeled"
    default: return "alarm" // Url among them
    }
}

function flatAlarmPicture(alarmType, olderServer) {
    return "../images/ic_emap_event_" + eventStem(alarmType, olderServer) + ".svg"
}

function inAlarm(activeEventId) {
    return activeEventId !== undefined && activeEventId !== null && activeEventId !== "" && activeEventId !== 0
           && Number(activeEventId) !== C.NoAlarm
}

// "evt_" + stem for the stems with a model, "evt_alarm" for the others, ""
// without an alarm.
function eventModelKey(activeEventId, olderServer) {
    if (!inAlarm(activeEventId))
        return ""
    const stem = eventStem(Number(activeEventId), olderServer)
    return "evt_" + (modelStems.indexOf(stem) >= 0 ? stem : "alarm")
}

// targetMapType: the map type of the e-map a link icon points at.
function modelKey(iconType, missing, fisheye, targetMapType) {
    if (missing)
        return "missing"
    switch (iconType) {
    case IconCamera: return fisheye ? "fisheye_camera" : "camera"
    case IconEMap: case IconEmapTree: return targetMapType === 1 ? "emap_osm" : "emap"
    case IconView: return "view"
    default: return "missing"
    }
}

// The subject of the AI service chosen for a camera; "" for none or for a
// text that cannot be read.
function selectedSubject(aiServiceJson) {
    if (!aiServiceJson)
        return ""
    try {
        const o = JSON.parse(aiServiceJson)
        return o && typeof o.selectedSubject === "string" ? o.selectedSubject : ""
    } catch (e) {
        return ""
    }
}
function aiServiceJson(subject) {
    return JSON.stringify({ version: 1, selectedSubject: subject || "" })
}

function clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, v)) }

// The label of a line or area: the midpoint of its first two points moved
// 0.06 along their normal, kept within 0..0.9 of the image.
function labelPosition(p0, p1) {
    const angle = Math.atan2(p1.y - p0.y, p1.x - p0.x)
    const mx = (p0.x + p1.x) / 2, my = (p0.y + p1.y) / 2
    return { x: clamp(mx + Math.sin(angle) * 0.06, 0, 0.9), y: clamp(my - Math.cos(angle) * 0.06, 0, 0.9) }
}
// The "In" and "Out" labels of a line: 0.03 to either side of its first
// segment's midpoint.
function directionLabels(p0, p1) {
    const angle = Math.atan2(p1.y - p0.y, p1.x - p0.x)
    const mx = (p0.x + p1.x) / 2, my = (p0.y + p1.y) / 2
    const dx = Math.sin(angle) * 0.03, dy = -Math.cos(angle) * 0.03
    return { inPos: { x: mx + dx, y: my + dy }, outPos: { x: mx - dx, y: my - dy } }
}
// A finished line needs 2 points, an area 3.
function keepsDrawnLine(line) {
    return !!line && !!line.pos && line.pos.length >= (line.isArea ? 3 : 2)
}
function lineColor(isArea) { return isArea ? "#00A5FF" : "#FFA500" }

function serviceTypeText(type) {
    switch (type) {
    case "CrossLineDetection": return qsTr("Cross Line Detection")
    case "PeopleCounting": return qsTr("People Counting")
    case "CrossLineCounting": return qsTr("Cross-line Counting")
    case "AreaDensity": return qsTr("Area Density")
    case "FaceRecognition": return qsTr("Face Recognition")
    case "AreaIntrusion": return qsTr("Area Intrusion")
    case "AreaStay": return qsTr("Area Stay")
    case "HumanDetection": return qsTr("Human Detection")
    default: return type
    }
}

// The 3-D zoom of one wheel turn: away from the user closes in.
function wheelZoomFactor(deltaY) { return deltaY > 0 ? 0.9 : 1.1 }

// ---- moving cameras on a geo-referenced picture ----
// Geographic points are {x: longitude, y: latitude} in degrees (as the e-map
// keeps its corners and a channel its geo-location).

var kEarthRadiusMm = 6371000000

function toRad(d) { return d * Math.PI / 180 }

// Great-circle distance in millimetres.
function greatCircle(a, b) {
    const dLat = toRad(b.y - a.y), dLon = toRad(b.x - a.x)
    const h = Math.sin(dLat / 2) * Math.sin(dLat / 2)
              + Math.cos(toRad(a.y)) * Math.cos(toRad(b.y)) * Math.sin(dLon / 2) * Math.sin(dLon / 2)
    return 2 * kEarthRadiusMm * Math.asin(Math.min(1, Math.sqrt(h)))
}
// Triangle area from its three side lengths.
function heronArea(a, b, c) {
    const s = (a + b + c) / 2
    return Math.sqrt(Math.max(0, s * (s - a) * (s - b) * (s - c)))
}
// Initial great-circle bearing from a to b, 0..360 (0 north, clockwise).
function bearing(a, b) {
    const la = toRad(a.y), lb = toRad(b.y), dLon = toRad(b.x - a.x)
    const y = Math.sin(dLon) * Math.cos(lb)
    const x = Math.cos(la) * Math.sin(lb) - Math.sin(la) * Math.cos(lb) * Math.cos(dLon)
    return (Math.atan2(y, x) * 180 / Math.PI + 360) % 360
}
function isGeoReferenced(lt, rt) {
    return !!lt && !!rt && (lt.x !== rt.x || lt.y !== rt.y)
}
// Which side of the edge from o through e the point p lies on, compared with
// the side of the reference point r: 1 the same side (or on the edge), -1
// the other. A local east/north plane about o is exact enough for a sign.
function sameSide(o, e, r, p) {
    const k = Math.cos(toRad(o.y))
    const ex = (e.x - o.x) * k, ey = e.y - o.y
    const cross = function(q) { return ex * (q.y - o.y) - ey * (q.x - o.x) * k }
    const cr = cross(r), cp = cross(p)
    return cr * cp < 0 ? -1 : 1
}
// The picture fractions of a geographic point: its distances to the left and
// top edges (triangle areas by Heron's formula over great-circle sides) over
// the edge lengths. The triangle areas carry no sign, so the side of each
// edge is taken from the plane's cross product: a camera beyond the left or
// top edge lands on that edge instead of mirrored inside the picture.
// Clamped to 0..1 as an icon drag is.
function geoToRatio(p, lt, rt, lb) {
    const top = greatCircle(lt, rt), left = greatCircle(lt, lb)
    if (top <= 0 || left <= 0)
        return { x: -1, y: -1 }
    const pl = greatCircle(p, lt)
    const x = 2 * heronArea(pl, greatCircle(p, lb), left) / (left * top) * sameSide(lt, lb, rt, p)
    const y = 2 * heronArea(pl, greatCircle(p, rt), top) / (top * left) * sameSide(lt, rt, lb, p)
    return { x: clamp(x, 0, 1), y: clamp(y, 0, 1) }
}
// A camera's icon rotation from its compass direction and the picture's
// bearing (top-left towards top-right).
function cameraRotation(direction, lt, rt) {
    return direction - bearing(lt, rt)
}
