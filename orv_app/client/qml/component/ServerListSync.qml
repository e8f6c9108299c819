import QtQuick

// Keeps a ListModel of { guid, name, ip, checked } in step with
// dataService.autonomyList: new servers are added (checked by default),
// vanished ones removed, the others keep their check; names and addresses
// missing show "Unknown".
ListModel {
    id: servers

    property bool checkNew: true

    function _text(v) {
        var t = v === undefined || v === null ? "" : String(v)
        return t === "" ? qsTr("Unknown") : t
    }
    function sync() {
        var list = dataService.autonomyList || []
        var seen = {}
        for (var i = 0; i < list.length; ++i) {
            var a = list[i]
            if (!a)
                continue
            var guid = String(a.guid)
            seen[guid] = true
            var at = -1
            for (var j = 0; j < count; ++j)
                if (get(j).guid === guid)
                    at = j
            if (at < 0)
                append({ guid: guid, name: _text(a.name), ip: _text(a.ip), checked: checkNew })
            else {
                setProperty(at, "name", _text(a.name))
                setProperty(at, "ip", _text(a.ip))
            }
        }
        for (var k = count - 1; k >= 0; --k)
            if (!seen[get(k).guid])
                remove(k)
    }

    property Connections _watch: Connections {
        target: dataService
        ignoreUnknownSignals: true
        function onAutonomyListChanged() { servers.sync() }
    }
    Component.onCompleted: sync()
}
