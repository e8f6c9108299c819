// What the bookmark and the metadata result panels share: their items in
// time order, the time text, the camera rights that gate playback
// and export, the "More" menu's opening and actions, and a thumbnail answer
// matched to its result. Imported per document (no .pragma): it reads the
// engine's `dataService` and `globalData`. The texts stay in the documents,
// under their own translation contexts.

// The model's items by time, newest first, whatever their order there.
function newestFirst(model) {
    var out = []
    if (model) {
        for (var i = 0; i < model.rowCount(); ++i) {
            var item = model.data(i)
            if (item)
                out.push(item)
        }
    }
    out.sort(function(a, b) { return b.timestamp - a.timestamp })
    return out
}

function timeText(ms) {
    return globalData.printTime(new Date(ms), "%1 hh:mm:ss".arg(dataService.dateFormat))
}

function channelRights(chID) {
    return dataService.accessright ? dataService.accessright.getArdunChannelRight(chID) : null
}
function hasPlaybackRight(chID) {
    var r = channelRights(chID)
    return !!r && r.videoRight === true && r.playbackRight === true
}
// Export needs its own right where the server has one, else playback.
function hasExportRight(chID) {
    var r = channelRights(chID)
    if (!r)
        return false
    return r.supportExportRight === true ? r.exportRight === true : hasPlaybackRight(chID)
}

// Opens `menu` under `target` with `entries`; nothing when there are none.
function openMenu(menu, entries, target) {
    menu.model = entries
    if (entries.length === 0)
        return false
    var p = target.mapToItem(null, 0, target.height)
    menu.x = p.x
    menu.y = p.y
    menu.popup()
    return true
}

// A "More" entry run on `item`: the panel's signals and its control.
function runMore(panel, control, key, item) {
    if (!item)
        return
    if (key === "export") {
        // A period from the result's time, as long as one the timeline
        // marks without an end.
        panel.exportRecordings(item.channelID, item.timestamp, item.timestamp + 600000)
    } else if (key === "delete") {
        if (control)
            control.removeMetaData(item.guid, item.channelID)
    } else if (key === "timestamp") {
        panel.addTimestamp(item.channelID, item.timestamp)
    }
}

// Whether a snapshot answer (channel, time) is the one of `item`.
function isPictureOf(item, chID, time) {
    return !!item && chID === item.channelID && Number(time) === item.timestamp
}
