.pragma library
// What the main frame shows first after a login, and the all-camera views it
// offers when a user has cameras but no view. Pure functions over plain
// values so that the frame, the tests and later the grid share one rule.

// Layout of the first all-camera view for a number of cameras (at most 16).
function allCameraLayout(count) {
    if (count <= 1) return "0_0"
    if (count === 2) return "1_0"
    if (count <= 4) return "7_0"
    if (count <= 6) return "13_0"
    if (count <= 8) return "14_0"
    if (count === 9) return "19_0"
    if (count <= 12) return "21_0"
    return "22_0"
}

// The views that hold every camera: the first with up to 16 cameras in the
// best-fitting layout, every further 16 in a 4 x 4 page of their own.
// nameFormat: the translated "All Cameras %1" text.
function allCameraViews(cameraIds, firstName, nameFormat) {
    var views = []
    var ids = cameraIds || []
    for (var page = 0; page * 16 < ids.length; ++page) {
        var cameras = ids.slice(page * 16, page * 16 + 16)
        if (page === 0)
            views.push({ name: firstName || "All Cameras", layout: allCameraLayout(cameras.length), cameras: cameras })
        else
            views.push({ name: String(nameFormat || "All Cameras %1").replace("%1", String(page + 1)),
                         layout: "22_" + page, cameras: cameras })
    }
    return views
}

// Sequential mode in a restore text: the frame writes "1" or "0"; texts of
// older releases carry "true" or a boolean.
function isSequential(value) {
    return value === true || value === "1" || value === "true" || value === 1
}

function parseRestoreState(text) {
    if (!text)
        return null
    var raw = String(text).trim()
    if (raw.charAt(0) !== "{")
        raw = "{" + raw + "}"  // the frame hands over the members without braces
    try {
        var state = JSON.parse(raw)
        if (!state || typeof state !== "object" || !state.type)
            return null
        return state
    } catch (e) {
        return null
    }
}

// env: defaultOpenItem, activeCameraIds (array), restoreState (text), isCenter,
// relaunched, defaultChannelId ("" when none), lastMainViewID, lastMainCameraID,
// hideCreateAllCameraViewPrompt, viewCount, and the callbacks canSeeView(id),
// emapExists(id), cameraExists(id), hasVideoRight(id), firstVisibleView()
// (an id or "").
// Returns { kind, id, sequential, layoutType, clearRestoreState } where kind is
// "sequence", "view", "camera", "emap", "emapTree", "layout",
// "offerAllCameraViews" or "empty".
function chooseFirstContent(env) {
    var active = env.activeCameraIds || []
    var plan = null
    var clearRestore = false

    if (env.defaultOpenItem === 1) {
        if (active.length > 0)
            plan = { kind: "sequence", layoutType: active.length >= 6 ? 7 : 0, cameras: active }
    } else {
        var state = parseRestoreState(env.restoreState)
        if (state) {
            clearRestore = !env.relaunched
            var seq = isSequential(state.sequ) && !env.isCenter
            var id = state.id === undefined ? "" : String(state.id)
            if (state.type === "view") {
                if (env.canSeeView(id))
                    plan = { kind: "view", id: id, sequential: seq }
                else {
                    var first = env.firstVisibleView()
                    if (first)
                        plan = { kind: "view", id: first, sequential: false }
                }
            } else if (state.type === "emap" || state.type === "emapTree") {
                if (env.emapExists(id))
                    plan = { kind: state.type, id: id }
            } else if (state.type === "camera") {
                if (env.cameraExists(id))
                    plan = { kind: "camera", id: id, sequential: seq }
            } else if (state.type === "layout") {
                plan = { kind: "layout", id: id, sequential: seq, layoutType: parseInt(id.split("_")[0], 10) || 0 }
            }
        } else if (env.defaultChannelId && env.cameraExists(env.defaultChannelId)) {
            plan = { kind: "camera", id: env.defaultChannelId }
        }
    }

    if (!plan)
        plan = fallback(env, active)
    plan.clearRestoreState = clearRestore
    return plan
}

function fallback(env, active) {
    if (env.lastMainViewID && env.canSeeView(env.lastMainViewID))
        return { kind: "view", id: env.lastMainViewID }
    if (env.lastMainCameraID && env.cameraExists(env.lastMainCameraID) && env.hasVideoRight(env.lastMainCameraID))
        return { kind: "camera", id: env.lastMainCameraID }
    var first = env.firstVisibleView()
    if (first)
        return { kind: "view", id: first }
    if (active.length > 1 && (env.viewCount || 0) === 0 && !env.hideCreateAllCameraViewPrompt)
        return { kind: "offerAllCameraViews", cameras: active }
    return { kind: "empty" }
}
