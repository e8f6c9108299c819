.pragma library
// Rules of the camera panel's flat list, kept apart from the document so
// that they read as a whole: which group a camera falls in, the order of
// shown cameras, and the texts and icons of a row.

// "forbidden" (no live right), "hidden" (filtered out) or "shown".
function classify(ch, ctx) {
    if (!ch)
        return "forbidden"
    if (ctx.rights) {
        var right = ctx.rights.getArdunChannelRight(ch.channelID)
        if (!right || right.videoRight !== true)
            return "forbidden"
    }
    if (ch.isRemoved === true && !ctx.displayRemoved)
        return "hidden"
    if (ctx.localMulti) {
        if (ctx.serverGuid !== "" && ch.federationID !== ctx.serverGuid && ch.parentFederationID !== ctx.serverGuid)
            return "hidden"
    } else if (ctx.keldrum) {
        if (ctx.serverName !== "" && String(ch.channelName).indexOf(ctx.serverName) !== 0)
            return "hidden"
    } else if (ctx.serverName !== "" && ch.serverAliasName !== ctx.serverName) {
        return "hidden"
    }
    if (ctx.notInView || ctx.notInEmap) {
        var unplaced = (ctx.notInView && !ctx.viewPlaced[ch.channelID])
                || (ctx.notInEmap && !ctx.emapPlaced[ch.channelID])
        if (!unplaced)
            return "hidden"
    }
    if (ctx.search !== "" && String(ch.displayName).toLowerCase().indexOf(ctx.search) < 0)
        return "hidden"
    return "shown"
}

// Negative when a sorts before b.
function compare(a, b, ctx) {
    if (!a || !b)
        return (a ? 0 : 1) - (b ? 0 : 1)
    if (ctx.removedOnBottom && (a.isRemoved === true) !== (b.isRemoved === true))
        return a.isRemoved === true ? 1 : -1
    if (ctx.multiServer && a.federationID !== b.federationID) {
        var sa = String(a.serverAliasName).toLowerCase(), sb = String(b.serverAliasName).toLowerCase()
        if (sa !== sb)
            return (sa < sb ? -1 : 1) * (ctx.sortOrder === 2 ? -1 : 1)
    }
    switch (ctx.sortOrder) {
    case 0: return a.channelIndex - b.channelIndex
    case 1: return b.channelIndex - a.channelIndex
    case 2:
    case 3: {
        var na = String(a.channelName).toLowerCase(), nb = String(b.channelName).toLowerCase()
        var c = na < nb ? -1 : na > nb ? 1 : 0
        return ctx.sortOrder === 2 ? -c : c
    }
    default: return a.channelID < b.channelID ? -1 : a.channelID > b.channelID ? 1 : 0
    }
}

// The first position in `sorted` whose camera compares greater than `ch`:
// equal cameras go after the ones already there.
function insertionPoint(sorted, ch, ctx) {
    var lo = 0, hi = sorted.length
    while (lo < hi) {
        var mid = (lo + hi) >> 1
        if (compare(sorted[mid], ch, ctx) > 0)
            hi = mid
        else
            lo = mid + 1
    }
    return lo
}

// The text of a camera row.
function rowText(ch, opts) {
    if (!ch)
        return ""
    var text = ""
    if (opts.multiServer)
        text += ch.serverAliasName + " - "
    if (opts.showIndex)
        text += (ch.channelIndex + 1) + ". "
    if (opts.standby)
        text += "(" + qsTr("Standby") + ")"
    if (ch.isFailoverRemovedCh === true) {
        var id = String(ch.channelID)
        var at = id.indexOf("_")
        text += qsTr("Failover Channel") + "(" + (at >= 0 ? id.substring(at + 1) : id) + ")"
    } else if (ch.isRemoved === true && !opts.keldrum) {
        text += qsTr("Recording") + " - " + qsTr("Channel") + " " + (ch.channelIndex + 1) + " (" + qsTr("Playback Only") + ")"
    } else {
        text += ch.channelName
    }
    return text
}

var kIcons = {
    archive: "qrc:/images/camera/archive.svg",
    removed: "qrc:/images/camera/removed.svg",
    ptz: "qrc:/images/camera/ptz.svg",
    fisheye: "qrc:/images/camera/fisheye.svg",
    omni: "qrc:/images/camera/omni.svg",
    camera: "qrc:/images/camera/camera.svg"
}

function cameraIcon(ch, keldrum, guard, guardTakeOver) {
    if (keldrum)
        return kIcons.archive
    if (!ch)
        return kIcons.camera
    if (ch.isRemoved === true || (guard && !guardTakeOver))
        return kIcons.removed
    switch (ch.cameraType) {
    case 1: return kIcons.ptz
    case 2: return kIcons.fisheye
    case 3: return kIcons.omni
    default: return kIcons.camera
    }
}

var kFaceOrHumanTypes = ["FaceRecognition", "HumanDetection", "PeopleCounting", "CrossLineCounting", "AreaDensity",
                         "AreaIntrusion", "AreaStay"]

function hasFaceOrHumanAiService(ch) {
    var services = ch && ch.aiServices ? ch.aiServices : []
    for (var i = 0; i < services.length; ++i)
        if (services[i] && kFaceOrHumanTypes.indexOf(String(services[i].type)) >= 0)
            return true
    return false
}

// Whether hovering a camera row asks for its live preview.
function mayPreview(ch, keldrum, guard, guardTakeOver) {
    if (!ch || ch.isORV === true || keldrum)
        return false
    if (guard)
        return guardTakeOver && ch.isRemoved !== true
    return ch.isRemoved !== true && ch.isFailoverRemovedCh !== true
}
