.pragma library

// Rules of the smart-search popup that need no screen: the search kinds a
// server offers, the task parameters sent to createTask, the start check,
// the version hint and the error texts. The popup and its tests call them.

var APP_NAME = "ORV Smart Search"
var GRID_ROWS = 10
var GRID_COLUMNS = 10
var MIN_DURATION_MS = 30000

// In the popup's order; the index is the value sent as the search type.
var KINDS = [
    { value: 0, label: "Motion detection_v2", functions: [], detection: "foreground_detection" },
    { value: 1, label: "Missing objects", functions: ["MissingDetection"], detection: "missing_detection" },
    { value: 2, label: "Foreign objects", functions: ["ForeignDetection"], detection: "foreign_detection" },
    { value: 3, label: "Camera occlusion", functions: ["TamperingDetection"], detection: "tampering_detection" },
    { value: 4, label: "Human search", functions: ["SmartHumanDetection", "SmartAreaIntrusion"],
      detection: "smart_human_detection" },
    { value: 5, label: "Vehicle search", functions: ["VehicleDetection"], detection: "vehicle_detection" }
]

var SKIP_LABELS = ["None", "1", "2", "3", "5", "10", "20"]
var SKIP_VALUES = [1, 2, 3, 4, 6, 11, 21]
var SENSITIVITY_LABELS = ["Ultra low", "Low", "Medium_v2", "High", "Ultra high"]
var SENSITIVITY_VALUES = [1, 3, 5, 7, 10]
var DEFAULT_SENSITIVITY = 2
var COLORS = [
    { label: "Red", value: "#FF0000" }, { label: "Orange", value: "#FFA500" },
    { label: "Yellow", value: "#FFFF00" }, { label: "Green", value: "#00FF00" },
    { label: "Cyan", value: "#00FFFF" }, { label: "Blue", value: "#0000FF" },
    { label: "Purple", value: "#AA00FF" }, { label: "Black", value: "#000000" },
    { label: "Gray", value: "#808080" }, { label: "White", value: "#FFFFFF" }
]
// Duration choices: 0 is "Specify end time", the others hours from the start.
var DURATION_HOURS = [0, 1, 2, 3, 4, 8, 12, 24]
var VEHICLES = ["car", "motorcycle", "bus", "truck", "bicycle"]
var ADVANCED = {
    thr_match: { min: 1, max: 20, value: 10 },
    thr_heuris: { min: 0, max: 255, value: 122 },
    thr_illum: { min: 0, max: 255, value: 122 },
    thr_area_trig: { min: 1, max: 100, value: 48 }
}

// The `main_function` names of the service's `functions` text, or
// `previous` when the text is no JSON array.
function parseFunctions(text, previous) {
    var list
    try {
        list = JSON.parse(text)
    } catch (e) {
        return previous
    }
    if (!Array.isArray(list))
        return previous
    var out = []
    for (var i = 0; i < list.length; ++i)
        if (list[i] && typeof list[i].main_function === "string")
            out.push(list[i].main_function)
    return out
}

// The kind values shown for these function names.
function shownKinds(functionNames, debug) {
    var names = functionNames || []
    var out = []
    for (var i = 0; i < KINDS.length; ++i) {
        var k = KINDS[i]
        var shown = k.functions.length === 0
        for (var j = 0; !shown && j < k.functions.length; ++j)
            shown = names.indexOf(k.functions[j]) >= 0
        if (!shown && k.value === 5 && debug && names.length > 0)
            shown = true
        if (shown)
            out.push(k.value)
    }
    return out
}

// Whether Start may be pressed for this period and channel.
function startEnabled(startMs, endMs, channelID) {
    return startMs < endMs && !!channelID && endMs - startMs >= MIN_DURATION_MS
}

// The first three dot-separated components, compared as numbers (a part
// that is no number counts as 0, as a missing one does).
function versionNewer(latest, current) {
    var a = String(latest || "").split(".")
    var b = String(current || "").split(".")
    for (var i = 0; i < 3; ++i) {
        var x = parseInt(a[i] || "0", 10)
        var y = parseInt(b[i] || "0", 10)
        x = isNaN(x) ? 0 : x
        y = isNaN(y) ? 0 : y
        if (x !== y)
            return x > y
    }
    return false
}

function hexCode(code) {
    var n = Number(code)
    if (n < 0)
        n = n >>> 0
    return "0x" + n.toString(16).toUpperCase()
}

// "message (0x…)": the server's text, or the general one without it.
function errorText(message, code, fallback) {
    return (message ? message : fallback) + " (" + hexCode(code) + ")"
}

// Codes after which the application counts as not set up.
function makesUnavailable(code, httpStatus) {
    var n = Number(code)
    return httpStatus === 404 || (n >= 0xC4000105 && n <= 0xC4000108)
}

// The ticked cells of a 100-element list of booleans, as [column, row].
function cellsOf(grid) {
    var out = []
    for (var i = 0; grid && i < grid.length; ++i)
        if (grid[i])
            out.push([i % GRID_COLUMNS, Math.floor(i / GRID_COLUMNS)])
    return out
}

// What Start checks before anything is sent: "" or the refusal's kind
// ("setup", "region", "vehicle").
function refusal(s, ctx) {
    if (!ctx.center && !ctx.available)
        return "setup"
    if (cellsOf(s.grid).length === 0 && s.kind !== 3)
        return "region"
    if (s.kind === 5) {
        var any = false
        for (var i = 0; i < VEHICLES.length; ++i)
            any = any || !!s.vehicle[VEHICLES[i]]
        if (!any)
            return "vehicle"
    }
    return ""
}

// The createTask parameters of the popup's state `s` ({kind, startMs,
// endMs, grid, skip, sensitivity, human, vehicle, advanced}) in the context
// `ctx` ({user, channelID, kinds, processor, fisheye, advanced: whether
// the advanced settings are shown}).
function buildParams(s, ctx) {
    var p = {
        user: ctx.user,
        channel_id: ctx.channelID,
        stream_id: 255,
        roi: { type: "grid", row_num: GRID_ROWS, column_num: GRID_COLUMNS, items: cellsOf(s.grid) },
        start_time: s.startMs,
        end_time: s.endMs,
        skipped_key_frame: SKIP_VALUES[s.skip],
        sensitivity: SENSITIVITY_VALUES[s.sensitivity]
    }
    var kinds = ctx.kinds.indexOf(0) >= 0 ? ctx.kinds : [0].concat(ctx.kinds)
    for (var i = 0; i < kinds.length; ++i) {
        var k = KINDS[kinds[i]]
        p[k.detection] = { enabled: k.value === s.kind }
    }
    if (s.kind === 4 && p.smart_human_detection) {
        p.smart_human_detection.upper_body = {
            color: s.human.colorOn ? [COLORS[s.human.color].value] : [],
            text: !!s.human.text
        }
    }
    if (s.kind === 5 && p.vehicle_detection) {
        var v = {}
        for (var j = 0; j < VEHICLES.length; ++j)
            v[VEHICLES[j]] = { enabled: !!s.vehicle[VEHICLES[j]] }
        // 0 is "All": any colour.
        v.car.color = s.vehicle.carColor > 0 ? [COLORS[s.vehicle.carColor - 1].value] : []
        p.vehicle_detection.vehicle = v
    }
    if (ctx.advanced) {
        for (var key in ADVANCED)
            p[key] = s.advanced[key]
    }
    if (ctx.processor)
        p.processor = ctx.processor
    if (ctx.fisheye)
        p.fisheye_info = ctx.fisheye
    return p
}

// The popup's remembered settings for one channel, fresh.
function defaultState() {
    var grid = []
    for (var i = 0; i < GRID_ROWS * GRID_COLUMNS; ++i)
        grid.push(false)
    var advanced = {}
    for (var key in ADVANCED)
        advanced[key] = ADVANCED[key].value
    return {
        kind: 0, startMs: 0, endMs: 0, duration: 0, grid: grid, skip: 0, sensitivity: DEFAULT_SENSITIVITY,
        human: { colorOn: false, color: 0, text: false },
        vehicle: { car: false, carColor: 0, motorcycle: false, bus: false, truck: false, bicycle: false },
        advancedShown: false, advanced: advanced
    }
}

// A deep copy of a state (what is remembered must not follow later edits).
function copyState(s) {
    return JSON.parse(JSON.stringify(s))
}
