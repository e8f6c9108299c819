import QtQuick
import "component"

// The action icons of one video cell, laid over its picture. The cell's
// `actionIcons` text (a JSON array of icon records) is the only source of
// truth: the layer parses it for display and hands every change back as a
// whole new list through `commit`, which the cell writes and saves with its
// view. Records keep keys this client does not know. A click on a badge sends
// the icon's HTTP request through the data service; the badge shows the
// answer for a while.
Item {
    id: iconLayer
    objectName: "cellActionIconLayer"

    property string sourceJson: ""
    property bool editable: false
    property string channelId: ""
    // The inverse of the cell's content scale, so badges keep their size on
    // screen.
    property real counterScaleX: 1
    property real counterScaleY: 1
    // The top-level window the editor belongs to.
    property var dialogWindow: null
    readonly property int maxIcons: 12
    readonly property var icons: parseIcons(sourceJson)

    property string busyIconGuid: ""
    property string errorIconGuid: ""
    property string errorText: ""
    property string successIconGuid: ""

    // The guid whose editor is open.
    property string editingGuid: ""
    property alias editor: editorLoader.item

    signal commit(string json)

    function parseIcons(json) {
        if (!json || json === "")
            return []
        var list
        try {
            list = JSON.parse(json)
        } catch (e) {
            console.log("CellActionIconLayer: failed to parse action icons:", e)
            return []
        }
        if (!Array.isArray(list))
            return []
        var out = []
        for (var i = 0; i < list.length; ++i) {
            var e = list[i]
            if (e !== null && typeof e === "object" && !Array.isArray(e)
                    && typeof e.x === "number" && typeof e.y === "number"
                    && e.x >= 0 && e.x <= 1 && e.y >= 0 && e.y <= 1) {
                out.push(e)
            } else {
                // Only the guid: the entry may hold header values.
                var guid = e !== null && typeof e === "object" && typeof e.guid === "string" && e.guid !== ""
                           ? e.guid : "<no guid>"
                console.log("CellActionIconLayer: dropped malformed icon entry", guid)
            }
        }
        return out
    }

    function copyOf(icon) {
        return JSON.parse(JSON.stringify(icon))
    }
    function commitList(list) {
        commit(JSON.stringify(list))
    }
    function iconByGuid(guid) {
        for (var i = 0; i < icons.length; ++i)
            if (icons[i].guid === guid)
                return icons[i]
        return null
    }

    function addIconAt(pos) {
        if (icons.length >= maxIcons)
            return
        var nx = 0.5, ny = 0.5
        if (pos !== undefined && pos !== null && pos.x >= 0 && width > 0 && height > 0) {
            nx = Math.max(0, Math.min(1, pos.x / width))
            ny = Math.max(0, Math.min(1, pos.y / height))
        }
        var icon = { guid: globalData.createGUID(), icon: "dazu", bg_color: "#1E88E5", url: "", method: "GET",
                     x: nx, y: ny }
        var list = icons.map(copyOf)
        list.push(icon)
        commitList(list)
        openEditor(icon.guid, true)
    }
    function updateIcon(guid, icon) {
        var list = icons.map(copyOf)
        for (var i = 0; i < list.length; ++i) {
            if (list[i].guid === guid) {
                list[i] = copyOf(icon)
                commitList(list)
                return
            }
        }
    }
    function moveIcon(guid, nx, ny) {
        var icon = iconByGuid(guid)
        if (!icon)
            return
        var moved = copyOf(icon)
        moved.x = Math.max(0, Math.min(1, nx))
        moved.y = Math.max(0, Math.min(1, ny))
        updateIcon(guid, moved)
    }
    function removeIcon(guid) {
        commitList(icons.filter(function(i) { return i.guid !== guid }).map(copyOf))
    }

    function openEditor(guid, isNew) {
        if (!editable)
            return
        var icon = iconByGuid(guid)
        if (!icon)
            return
        editorLoader.active = true
        if (!editorLoader.item)
            return
        editingGuid = guid
        editorLoader.item.topLevelWindow = dialogWindow
        editorLoader.item.channelId = channelId
        editorLoader.item.openFor(icon, isNew === true)
    }

    function triggerIcon(icon) {
        if (!icon)
            return
        busyIconGuid = icon.guid
        errorIconGuid = ""
        errorText = ""
        var method = icon.method ? String(icon.method).toUpperCase() : "GET"
        var headers = Array.isArray(icon.headers) && icon.headers.length > 0 ? JSON.stringify(icon.headers) : ""
        dataService.triggerActionIconRequest(icon.guid, channelId, method, icon.url || "",
                                             icon.content_type || "", icon.body || "", headers)
    }

    Connections {
        target: iconLayer.busyIconGuid !== "" ? dataService : null
        function onActionIconRequestFinished(guid, success, httpStatus, error) {
            // The outcome is set before the busy mark goes, so the badge
            // reads it when it stops being busy.
            if (iconLayer.iconByGuid(guid)) {
                if (success) {
                    iconLayer.successIconGuid = guid
                    successTimer.restart()
                } else {
                    iconLayer.errorIconGuid = guid
                    iconLayer.errorText = qsTr("Failed to trigger") + ": " + error
                    errorTimer.restart()
                }
            }
            if (guid === iconLayer.busyIconGuid)
                iconLayer.busyIconGuid = ""
        }
    }
    Timer { id: successTimer; interval: 1500; onTriggered: iconLayer.successIconGuid = "" }
    Timer {
        id: errorTimer
        interval: 4000
        onTriggered: { iconLayer.errorIconGuid = ""; iconLayer.errorText = "" }
    }

    Repeater {
        id: badges
        model: iconLayer.icons
        CellActionIcon {
            objectName: "actionIcon_" + modelData.guid
            iconData: modelData
            counterScaleX: iconLayer.counterScaleX
            counterScaleY: iconLayer.counterScaleY
            editable: iconLayer.editable
            busy: modelData.guid === iconLayer.busyIconGuid
            success: modelData.guid === iconLayer.successIconGuid
            errorText: modelData.guid === iconLayer.errorIconGuid ? iconLayer.errorText : ""
            x: modelData.x * iconLayer.width - width / 2
            y: modelData.y * iconLayer.height - height / 2
            onTriggerRequested: iconLayer.triggerIcon(modelData)
            onEditRequested: iconLayer.openEditor(modelData.guid, false)
            onMoveCommitted: function(nx, ny) { iconLayer.moveIcon(modelData.guid, nx, ny) }
        }
    }

    // Made on first use and kept.
    Loader {
        id: editorLoader
        active: false
        source: "dialog/CellActionIconEditPopup.qml"
    }
    Connections {
        target: editorLoader.item
        function onApplied(icon) { iconLayer.updateIcon(iconLayer.editingGuid, icon) }
        function onRemoved() { iconLayer.removeIcon(iconLayer.editingGuid) }
        function onCanceledNew() { iconLayer.removeIcon(iconLayer.editingGuid) }
    }
}
