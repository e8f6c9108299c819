.pragma library

// Pure list functions of the rule list page: which model rows are shown and
// in what order, the sort cycle of the two sortable headers, the selection
// rules, and the names of a rule's event sources and action targets. No
// state is kept here; the page passes everything in.

var ASCENDING = 0   // Qt.AscendingOrder
var DESCENDING = 1  // Qt.DescendingOrder

// A camera GUID is 32 characters; an alarm input or output id carries the
// port number after it.
function cameraIdOf(id) {
    return String(id === undefined || id === null ? "" : id).substring(0, 32)
}

// Whether an id is that camera's or one of its ports' (the camera GUID
// followed by the port number). A server's GUIDs have 32 characters, so this
// is the first 32 characters compared; GUIDs of another length compare by
// their own length.
function idOfCamera(id, cameraGuid) {
    var s = String(id === undefined || id === null ? "" : id)
    var g = String(cameraGuid === undefined || cameraGuid === null ? "" : cameraGuid)
    return g !== "" && s.substring(0, g.length) === g
}

// Whether the rule uses any of the selected cameras; no selection passes all.
function passesCameraFilter(rule, selectedCameraGuids) {
    if (!selectedCameraGuids || selectedCameraGuids.length === 0)
        return true
    var ids = rule && typeof rule.cameraGuids === "function" ? rule.cameraGuids() : []
    if (!ids)
        return false
    for (var i = 0; i < ids.length; ++i) {
        for (var k = 0; k < selectedCameraGuids.length; ++k) {
            if (idOfCamera(ids[i], selectedCameraGuids[k]))
                return true
        }
    }
    return false
}

function normalisedSearch(text) {
    return String(text === undefined || text === null ? "" : text).trim().toLowerCase()
}

// Whether the rule's name holds the search text (trimmed, any case).
function passesSearch(rule, searchText) {
    var needle = normalisedSearch(searchText)
    if (needle === "")
        return true
    var name = rule && rule.name !== undefined && rule.name !== null ? String(rule.name) : ""
    return name.toLowerCase().indexOf(needle) >= 0
}

// Milliseconds of a rule's last trigger time, or NaN when it never triggered
// (no time, an invalid one, or the epoch start the server sends for never).
function triggerMillis(rule) {
    var t = rule ? rule.lastTriggerTime : null
    if (t === undefined || t === null || t === "")
        return NaN
    var ms = (t instanceof Date) ? t.getTime() : new Date(t).getTime()
    if (isNaN(ms) || ms === 0)
        return NaN
    return ms
}

function compareNames(a, b) {
    var x = String(a.name === undefined || a.name === null ? "" : a.name).toLowerCase()
    var y = String(b.name === undefined || b.name === null ? "" : b.name).toLowerCase()
    return x < y ? -1 : (x > y ? 1 : 0)
}

// Rows without a time go last in both directions; the direction turns only
// the comparison of two valid times.
function compareLastDetected(a, b, order) {
    var x = triggerMillis(a), y = triggerMillis(b)
    var xv = !isNaN(x), yv = !isNaN(y)
    if (!xv && !yv)
        return 0
    if (!xv)
        return 1
    if (!yv)
        return -1
    var c = x < y ? -1 : (x > y ? 1 : 0)
    return order === DESCENDING ? -c : c
}

// The model rows shown, filtered and sorted. `model` gives `count` and
// `getRuleAt(row)`. The sort is stable: equal rows keep the model's order.
function computeFilteredIndices(model, selectedCameraGuids, searchText, sortColumn, sortOrder) {
    var rows = []
    var rules = []
    var n = model ? (model.count !== undefined ? model.count : model.rowCount()) : 0
    for (var i = 0; i < n; ++i) {
        var rule = model.getRuleAt(i)
        if (!rule)
            continue
        if (passesCameraFilter(rule, selectedCameraGuids) && passesSearch(rule, searchText)) {
            rows.push(i)
            rules.push(rule)
        }
    }
    if (rows.length < 2 || (sortColumn !== "name" && sortColumn !== "lastDetected"))
        return rows
    var keyed = []
    for (var k = 0; k < rows.length; ++k)
        keyed.push({ row: rows[k], rule: rules[k], name: rules[k].name, lastTriggerTime: rules[k].lastTriggerTime })
    keyed.sort(function (a, b) {
        var c = 0
        if (sortColumn === "name") {
            c = compareNames(a, b)
            if (sortOrder === DESCENDING)
                c = -c
        } else {
            c = compareLastDetected(a, b, sortOrder)
        }
        return c !== 0 ? c : a.row - b.row
    })
    var out = []
    for (var m = 0; m < keyed.length; ++m)
        out.push(keyed[m].row)
    return out
}

// The sort after a click on `column`'s header: a new column starts ascending;
// the same column goes ascending, descending, then back to model order.
function nextSort(sortColumn, sortOrder, column) {
    if (sortColumn !== column)
        return { column: column, order: ASCENDING }
    if (sortOrder === ASCENDING)
        return { column: column, order: DESCENDING }
    return { column: "", order: ASCENDING }
}

// What follows a header's title: " ↑" or " ↓" on the sorted column.
function sortMark(column, sortColumn, sortOrder) {
    if (column !== sortColumn || column === "")
        return ""
    return sortOrder === DESCENDING ? " \u2193" : " \u2191"
}

// A rule may be ticked (and deleted) unless another application made it.
function canSelectRule(rule, appId) {
    var source = rule && rule.sourceApp ? String(rule.sourceApp) : ""
    var app = appId ? String(appId) : ""
    return source === "" || app === "" || source === app
}

// The first rule of `ruleIds` that another application made, or null.
function foreignRule(model, ruleIds, appId) {
    for (var i = 0; i < ruleIds.length; ++i) {
        var rule = model ? model.getRuleById(ruleIds[i]) : null
        if (rule && !canSelectRule(rule, appId))
            return rule
    }
    return null
}

// The ids of the visible rows that may be ticked.
function selectableVisibleIds(model, filteredIndices, appId) {
    var ids = []
    for (var i = 0; i < filteredIndices.length; ++i) {
        var rule = model.getRuleAt(filteredIndices[i])
        if (rule && canSelectRule(rule, appId))
            ids.push(rule.ruleId)
    }
    return ids
}

// Whether every visible row that may be ticked is ticked; false when there
// is none. Rows of another application cannot be ticked, so they do not keep
// the header box from showing all.
function allVisibleSelected(model, filteredIndices, selectedRuleIds, appId) {
    if (!filteredIndices || filteredIndices.length === 0)
        return false
    var ids = selectableVisibleIds(model, filteredIndices, appId)
    if (ids.length === 0)
        return false
    for (var i = 0; i < ids.length; ++i) {
        if (selectedRuleIds.indexOf(ids[i]) < 0)
            return false
    }
    return true
}

// The selection after a click on the header box: every visible row that may
// be ticked is ticked, or unticked when all were.
function toggleAllVisible(model, filteredIndices, selectedRuleIds, appId) {
    var ids = selectableVisibleIds(model, filteredIndices, appId)
    if (allVisibleSelected(model, filteredIndices, selectedRuleIds, appId))
        return selectedRuleIds.filter(function (id) { return ids.indexOf(id) < 0 })
    var out = selectedRuleIds.slice()
    for (var i = 0; i < ids.length; ++i) {
        if (out.indexOf(ids[i]) < 0)
            out.push(ids[i])
    }
    return out
}

function toggleRule(selectedRuleIds, ruleId) {
    var i = selectedRuleIds.indexOf(ruleId)
    var out = selectedRuleIds.slice()
    if (i >= 0)
        out.splice(i, 1)
    else
        out.push(ruleId)
    return out
}

// Channel id to shown name, from the camera model's rows (`rowCount()`,
// `data(row)` giving the channel object).
function channelNames(cameraModel) {
    var names = {}
    if (!cameraModel || typeof cameraModel.rowCount !== "function")
        return names
    var n = cameraModel.rowCount()
    for (var i = 0; i < n; ++i) {
        var ch = cameraModel.data(i)
        if (!ch || !ch.channelID)
            continue
        var name = ch.displayName ? String(ch.displayName) : (ch.channelName ? String(ch.channelName) : "")
        if (name !== "" && names[ch.channelID] === undefined)
            names[ch.channelID] = name
    }
    return names
}

// The camera name of an id, or undefined: the id itself, else its first 32
// characters (a port of a camera).
function _lookup(id, names) {
    if (!names)
        return undefined
    if (names[id] !== undefined)
        return names[id]
    return names[cameraIdOf(id)]
}

// The name of an id: its camera's name, else the id itself; "" for none.
function nameOfId(id, names) {
    var raw = id === undefined || id === null ? "" : String(id)
    if (raw === "")
        return ""
    var n = _lookup(raw, names)
    return n !== undefined ? n : raw
}

function namesOfIds(ids, names) {
    var out = []
    if (!ids)
        return out
    for (var i = 0; i < ids.length; ++i) {
        var n = nameOfId(ids[i], names)
        if (n !== "")
            out.push(n)
    }
    return out
}

// Whether an id names a camera the model knows.
function resolves(id, names) {
    return !!id && _lookup(String(id), names) !== undefined
}

// Names shown for an event's sources: the cameras of its ids; when none
// resolves, the external event name; else, for an event whose source is the
// server, the server's name.
function eventSourceNames(detail, names, isServerSource, serverName) {
    var ids = detail && detail.sourceIds ? detail.sourceIds : []
    var anyResolved = false
    for (var i = 0; i < ids.length; ++i) {
        if (resolves(ids[i], names)) {
            anyResolved = true
            break
        }
    }
    if (anyResolved)
        return namesOfIds(ids, names)
    var external = detail && detail.externalEventName ? String(detail.externalEventName) : ""
    if (external !== "")
        return [external]
    if (isServerSource)
        return [serverName]
    return namesOfIds(ids, names)
}

// Names shown for an action's targets: its target text split at commas; for
// an Action URL the configuration names; else the cameras of its ids.
function actionTargetNames(detail, names, urlConfigMap) {
    var text = detail && detail.targetText ? String(detail.targetText) : ""
    if (text !== "")
        return text.split(/,\s*/).filter(function (t) { return t !== "" })
    var ids = detail && detail.targetIds ? detail.targetIds : []
    if (detail && detail.typeKey === "url") {
        var out = []
        for (var i = 0; i < ids.length; ++i) {
            var raw = ids[i] === undefined || ids[i] === null ? "" : String(ids[i])
            if (raw === "")
                continue
            var key = cameraIdOf(raw)
            out.push(urlConfigMap && urlConfigMap[key] !== undefined ? urlConfigMap[key] : raw)
        }
        return out
    }
    return namesOfIds(ids, names)
}

// The server's shown name: the first server's name, the login host, "Server".
function serverDisplayName(autonomyList, hostname, fallback) {
    var first = autonomyList && autonomyList.length > 0 ? autonomyList[0] : null
    if (first && first.serverName)
        return String(first.serverName)
    if (hostname)
        return String(hostname)
    return fallback
}

// Custom action URL GUID to configuration name (the GUID when unnamed);
// null when the payload is not a list.
function urlConfigMapOf(configs) {
    if (configs === null || configs === undefined || typeof configs.length !== "number" || typeof configs === "string")
        return null
    var map = {}
    for (var i = 0; i < configs.length; ++i) {
        var c = configs[i]
        if (!c || !c.GUID)
            continue
        map[String(c.GUID)] = c.name ? String(c.name) : String(c.GUID)
    }
    return map
}

// Trimmed names without empties and repeats, first occurrence kept.
function distinctNames(names) {
    var out = []
    if (!names)
        return out
    for (var i = 0; i < names.length; ++i) {
        var n = names[i] === undefined || names[i] === null ? "" : String(names[i]).trim()
        if (n !== "" && out.indexOf(n) < 0)
            out.push(n)
    }
    return out
}

// How many leading names a cell of `width` shows. `measure(text)` gives a
// text's width. All fit: all. Otherwise as many as fit beside ", +<total>",
// at least one, at most `maxShow` (0 = no cap).
function namesShown(names, width, maxShow, measure) {
    var total = names.length
    if (total === 0)
        return 0
    var room = width - 2
    if (measure(names.join(", ")) <= room)
        return total
    var reserve = measure(", +" + total)
    var shown = 0
    for (var i = 1; i <= total; ++i) {
        if (maxShow > 0 && i > maxShow)
            break
        if (measure(names.slice(0, i).join(", ")) + reserve <= room)
            shown = i
        else
            break
    }
    return Math.max(1, shown)
}

// The camera filter's "all" entry over the entries its search leaves
// visible: ticks them all when any is unticked, else unticks them.
// `visible(i)` tells whether entry i is visible. Returns the new checks.
function toggleAllCameras(entries, visible) {
    var anyUnticked = false
    for (var i = 0; i < entries.length; ++i) {
        if (visible(i) && !entries[i].checked) {
            anyUnticked = true
            break
        }
    }
    var out = []
    for (var k = 0; k < entries.length; ++k)
        out.push(visible(k) ? anyUnticked : !!entries[k].checked)
    return out
}
