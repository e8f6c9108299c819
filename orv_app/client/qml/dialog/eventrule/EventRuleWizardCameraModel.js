.pragma library
// The rule editor's camera tree: rows of a ListModel in display order, each
// server header followed by its cameras, each camera by its ports. Every
// function works on the model it is given and keeps nothing between calls.
//
// Row fields: depth (0 header, 1 camera or digital entry, 2 port), nodeType,
// isServer, checked, guid, channelId, serverName, channelName, displayName,
// cameraCount, disabled, manual, parentGuid, selectionMode, metadata (JSON
// text), cameraWebUiSupport.

// Digital entries without ports get one port that repeats them, so that the
// selection is always made on port rows, as for alarm inputs and outputs.
var _selfPortTypes = ["digital_input", "digital_output", "relay_output"]

// One row; every row has every field, so that the ListModel's roles are the
// same whatever the first row is. Written out in full: trees of tens of
// thousands of rows are built here.
function _row(depth, nodeType, guid, serverName, text, disabled, manual, parentGuid, selectionMode, metadata,
              webUi) {
    return { depth: depth, nodeType: nodeType, isServer: false, checked: false, guid: guid, channelId: guid,
             serverName: serverName, channelName: text, displayName: text, cameraCount: 0, disabled: disabled,
             manual: manual, parentGuid: parentGuid, selectionMode: selectionMode, metadata: metadata,
             cameraWebUiSupport: webUi }
}

function _header(serverName, cameraCount) {
    return { depth: 0, nodeType: "server", isServer: true, checked: false, guid: "", channelId: "",
             serverName: serverName, channelName: serverName, displayName: serverName, cameraCount: cameraCount,
             disabled: false, manual: false, parentGuid: "", selectionMode: "checkbox", metadata: "{}",
             cameraWebUiSupport: false }
}

function _metadataText(metadata) {
    if (metadata === undefined || metadata === null)
        return "{}"
    try {
        var text = JSON.stringify(metadata)
        return text === undefined ? "{}" : text
    } catch (e) {
        return "{}"
    }
}

function _serverNameOf(channel, localText) {
    return channel && channel.serverAliasName ? String(channel.serverAliasName) : localText
}

function _channels(dataService) {
    var out = []
    var cameras = dataService.cameraModel
    var n = cameras.rowCount()
    for (var i = 0; i < n; ++i) {
        var c = cameras.data(i)
        if (c && !c.isRemoved)
            out.push(c)
    }
    return out
}

// Groups in order of first appearance: [{ name, items: [...] }].
function _grouped(items, nameOf) {
    var groups = []
    var at = {}
    for (var i = 0; i < items.length; ++i) {
        var name = nameOf(items[i])
        if (!at.hasOwnProperty(name)) {
            at[name] = groups.length
            groups.push({ name: name, items: [] })
        }
        groups[at[name]].items.push(items[i])
    }
    return groups
}

function _buildServerOnly(dataService, model, qsTr) {
    var local = qsTr("Local")
    var groups = _grouped(_channels(dataService), function(c) { return _serverNameOf(c, local) })
    var rows = []
    for (var g = 0; g < groups.length; ++g)
        rows.push(_header(groups[g].name, 0))
    if (rows.length)
        model.append(rows)
    return rows
}

function _buildAllCameras(dataService, model, qsTr) {
    var local = qsTr("Local")
    var groups = _grouped(_channels(dataService), function(c) { return _serverNameOf(c, local) })
    var rows = []
    for (var g = 0; g < groups.length; ++g) {
        rows.push(_header(groups[g].name, groups[g].items.length))
        for (var i = 0; i < groups[g].items.length; ++i) {
            var c = groups[g].items[i]
            rows.push(_row(1, "camera", String(c.channelID), groups[g].name, (c.channelIndex + 1) + ". " + c.channelName,
                           false, false, "", "checkbox", "{}", c.cameraWebUiSupport === true))
        }
    }
    if (rows.length)
        model.append(rows)
    return rows
}

// Rebuilds the tree for one type: the server-only tree for server-source
// types; the cameras of the first capability key that lists any; for a key
// that lists none, nothing yet (three-level types before the capabilities
// arrived), the server headers (capabilities loaded) or all cameras.
// Returns the rows appended, as plain objects in row order (their check
// marks are not followed afterwards).
function buildCameraSelectionModel(dataService, model, capType, selectionMode, capabilityReady, isCapabilityTreeType,
                                   qsTr, sourceType) {
    model.clear()
    if (!dataService || !dataService.cameraModel)
        return []
    if (sourceType === "server")
        return _buildServerOnly(dataService, model, qsTr)
    if (capType) {
        var keys = String(capType).split(",")
        for (var i = 0; i < keys.length; ++i) {
            var key = keys[i].trim()
            if (key === "")
                continue
            var nodes = dataService.getCamerasByCapability(key)
            if (nodes && nodes.length > 0)
                return setCapabilityData(dataService, model, nodes, selectionMode, qsTr)
        }
        if (isCapabilityTreeType && !capabilityReady)
            return []
        if (capabilityReady)
            return _buildServerOnly(dataService, model, qsTr)
    }
    return _buildAllCameras(dataService, model, qsTr)
}

// Clears the model and fills it from capability nodes (already in channel
// order), grouped by server in order of first appearance; returns the rows
// appended, as buildCameraSelectionModel does.
function setCapabilityData(dataService, model, nodes, selectionMode, qsTr) {
    model.clear()
    if (!nodes || !nodes.length)
        return []
    var local = qsTr("Local")
    var entries = []
    for (var i = 0; i < nodes.length; ++i) {
        var node = nodes[i]
        var guid = String(node.guid || "")
        var channel = dataService ? dataService.getChannel(guid) : null
        var text = node.name ? String(node.name)
                   : (channel ? (channel.channelIndex + 1) + ". " + channel.channelName : guid)
        entries.push({ node: node, guid: guid, channel: channel, text: text,
                       server: _serverNameOf(channel, local) })
    }
    var groups = _grouped(entries, function(e) { return e.server })
    var rows = []
    for (var g = 0; g < groups.length; ++g) {
        rows.push(_header(groups[g].name, groups[g].items.length))
        for (var j = 0; j < groups[g].items.length; ++j) {
            var e = groups[g].items[j]
            var n = e.node
            var ports = n.children && n.children.length ? n.children : []
            if (!ports.length && _selfPortTypes.indexOf(String(n.type)) >= 0)
                ports = [n]
            rows.push(_row(1, String(n.type || "camera"), e.guid, groups[g].name, e.text, n.disabled === true,
                           n.manual === true, "", ports.length ? "checkbox" : (selectionMode || "checkbox"),
                           _metadataText(n.metadata), !!(e.channel && e.channel.cameraWebUiSupport)))
            for (var p = 0; p < ports.length; ++p) {
                var port = ports[p]
                rows.push(_row(2, port.type ? String(port.type) : "sub_node", String(port.guid || ""), groups[g].name,
                               String(port.name || ""), port.disabled === true, port.manual === true, e.guid,
                               "checkbox", _metadataText(port.metadata), false))
            }
        }
    }
    model.append(rows)
    return rows
}

// The checked rows' guids in row order, once each; a camera that has ports
// is stood for by them.
function getSelectedGuids(model) {
    var out = []
    var seen = {}
    var n = model.count
    for (var i = 0; i < n; ++i) {
        var r = model.get(i)
        if (r.isServer || !r.checked || !r.guid)
            continue
        if (r.depth === 1 && i + 1 < n && model.get(i + 1).depth === 2)
            continue
        if (seen.hasOwnProperty(r.guid))
            continue
        seen[r.guid] = true
        out.push(r.guid)
    }
    return out
}

function toggleServerCameras(model, serverName, checked) {
    for (var i = 0; i < model.count; ++i) {
        var r = model.get(i)
        if (!r.isServer && !r.disabled && r.serverName === serverName && r.checked !== checked)
            model.setProperty(i, "checked", checked)
    }
}

function updateServerCheckState(model, serverName) {
    var header = -1
    var cameras = 0
    var all = true
    for (var i = 0; i < model.count; ++i) {
        var r = model.get(i)
        if (r.serverName !== serverName)
            continue
        if (r.isServer) {
            if (header < 0)
                header = i
        } else if (r.depth === 1 && !r.disabled) {
            ++cameras
            if (!r.checked)
                all = false
        }
    }
    if (header < 0)
        return
    var checked = cameras > 0 && all
    if (model.get(header).checked !== checked)
        model.setProperty(header, "checked", checked)
}

function toggleCameraChildren(model, cameraIndex, checked) {
    for (var i = cameraIndex + 1; i < model.count; ++i) {
        var r = model.get(i)
        if (r.depth === 0 || r.depth === 1)
            break
        if (!r.disabled && r.checked !== checked)
            model.setProperty(i, "checked", checked)
    }
}

// The camera of a port row: the nearest earlier camera row, -1 when a header
// comes first.
function _cameraOf(model, childIndex) {
    for (var i = childIndex - 1; i >= 0; --i) {
        var d = model.get(i).depth
        if (d === 1)
            return i
        if (d === 0)
            return -1
    }
    return -1
}

// A camera is checked when every port that can be picked is, and it has at
// least one: a camera whose ports are all disabled never looks selected.
function _updateCamera(model, cameraIndex) {
    var ports = 0
    var all = true
    for (var i = cameraIndex + 1; i < model.count; ++i) {
        var r = model.get(i)
        if (r.depth !== 2)
            break
        if (r.disabled)
            continue
        ++ports
        if (!r.checked)
            all = false
    }
    var checked = ports > 0 && all
    if (model.get(cameraIndex).checked !== checked)
        model.setProperty(cameraIndex, "checked", checked)
}

function updateCameraCheckState(model, childIndex) {
    var camera = _cameraOf(model, childIndex)
    if (camera >= 0)
        _updateCamera(model, camera)
}

// Every header at once, in one walk (a Center login may list many servers).
function _updateAllHeaders(model) {
    var state = {}
    var headers = []
    for (var i = 0; i < model.count; ++i) {
        var r = model.get(i)
        if (!state.hasOwnProperty(r.serverName))
            state[r.serverName] = { cameras: 0, all: true }
        if (r.isServer) {
            headers.push(i)
        } else if (r.depth === 1 && !r.disabled) {
            state[r.serverName].cameras++
            if (!r.checked)
                state[r.serverName].all = false
        }
    }
    for (var h = 0; h < headers.length; ++h) {
        var s = state[model.get(headers[h]).serverName]
        var checked = s.cameras > 0 && s.all
        if (model.get(headers[h]).checked !== checked)
            model.setProperty(headers[h], "checked", checked)
    }
}

// Checks exactly the rows whose channel id is listed, then settles the
// cameras that have ports and every header from what lies under them.
function preSelectCameras(model, channelIds) {
    var wanted = {}
    var list = channelIds || []
    for (var k = 0; k < list.length; ++k)
        wanted[String(list[k])] = true
    for (var i = 0; i < model.count; ++i) {
        var r = model.get(i)
        if (r.isServer)
            continue
        var checked = wanted.hasOwnProperty(r.channelId)
        if (r.checked !== checked)
            model.setProperty(i, "checked", checked)
    }
    for (var j = 0; j < model.count; ++j)
        if (model.get(j).depth === 1 && j + 1 < model.count && model.get(j + 1).depth === 2)
            _updateCamera(model, j)
    _updateAllHeaders(model)
}

// Radio selection: that camera alone, every other row unchecked.
function selectSingleCamera(model, channelId) {
    for (var i = 0; i < model.count; ++i) {
        var r = model.get(i)
        if (r.isServer)
            continue
        var checked = r.depth === 1 && !r.disabled && r.channelId === channelId
        if (r.checked !== checked)
            model.setProperty(i, "checked", checked)
    }
    _updateAllHeaders(model)
}

// Which rows the search shows, one flag per row (case-insensitive substring
// of the displayed text): a header when anything under it matches, a camera
// when it or a port matches, a port when it or its camera matches. Empty
// text shows everything. `model` may also be the rows a build returned,
// which are read without a call per row.
function searchVisibility(model, searchText) {
    var plain = Array.isArray(model)
    var n = plain ? model.length : model.count
    var out = new Array(n)
    var needle = String(searchText || "").toLowerCase()
    if (needle === "") {
        for (var a = 0; a < n; ++a)
            out[a] = true
        return out
    }
    var header = -1
    var camera = -1
    var cameraMatches = false
    for (var i = 0; i < n; ++i) {
        var r = plain ? model[i] : model.get(i)
        var hit = String(r.displayName).toLowerCase().indexOf(needle) >= 0
        out[i] = false
        if (r.depth === 0) {
            header = i
            camera = -1
        } else if (r.depth === 1) {
            camera = i
            cameraMatches = hit
            if (hit) {
                out[i] = true
                if (header >= 0)
                    out[header] = true
            }
        } else {
            if (hit || (camera >= 0 && cameraMatches)) {
                out[i] = true
                if (camera >= 0)
                    out[camera] = true
                if (header >= 0)
                    out[header] = true
            }
        }
    }
    return out
}
