import QtQuick
import "modelutil.js" as ModelUtil

// The camera filter of the event-rule screens: the host's camera list (name
// and a check flag per row) narrowed by the search text, a box that checks or
// clears every camera shown, and a box per camera. Checks are written back to
// the host's model and reported by index in that model.
Item {
    id: filter
    objectName: "eventRuleCameraFilter"

    property var model: null
    property string searchText: ""
    // Indexes into the host's model of the cameras shown.
    property var visibleIndexes: []

    signal itemCheckedChanged(int index, bool checked)
    signal itemCheckAllChanged()

    function _checked(i) { return !!ModelUtil.field(model, i, "checked", false) }
    function _set(i, on) {
        if (model && typeof model.setProperty === "function")
            model.setProperty(i, "checked", on)
        else {
            var e = ModelUtil.get(model, i)
            if (e)
                e.checked = on
        }
    }

    // Shown rows from the host's model and the search text.
    function refreshAll() {
        var needle = searchText.toLowerCase()
        var out = []
        for (var i = 0; i < ModelUtil.count(model); ++i) {
            var name = String(ModelUtil.field(model, i, "name", ""))
            if (needle === "" || name.toLowerCase().indexOf(needle) >= 0)
                out.push(i)
        }
        visibleIndexes = out
    }
    function visibleCheckedCount() {
        var n = 0
        for (var i = 0; i < visibleIndexes.length; ++i)
            if (_checked(visibleIndexes[i]))
                ++n
        return n
    }
    function visibleUncheckedCount() { return visibleIndexes.length - visibleCheckedCount() }

    function toggle(index) {
        var on = !_checked(index)
        _set(index, on)
        itemCheckedChanged(index, on)
        _changed()
    }
    // Everything shown checked: clear it; otherwise check it all.
    function toggleAll() {
        var on = visibleUncheckedCount() > 0
        for (var i = 0; i < visibleIndexes.length; ++i)
            _set(visibleIndexes[i], on)
        itemCheckAllChanged()
        _changed()
    }

    property int _revision: 0
    function _changed() { ++_revision }

    onModelChanged: refreshAll()
    onSearchTextChanged: refreshAll()
    Component.onCompleted: refreshAll()

    FigmaCheckBox {
        id: all
        objectName: "checkAll"
        text: qsTr("All")
        autoCheckUpdated: false
        checked: filter._revision >= 0 && filter.visibleIndexes.length > 0 && filter.visibleUncheckedCount() === 0
        indeterminate: filter._revision >= 0 && filter.visibleCheckedCount() > 0 && filter.visibleUncheckedCount() > 0
        onClicked: filter.toggleAll()
    }
    ListView {
        id: list
        objectName: "cameraRows"
        anchors { top: all.bottom; topMargin: 4; left: parent.left; right: parent.right; bottom: parent.bottom }
        clip: true
        model: filter.visibleIndexes
        delegate: FigmaCheckBox {
            width: list.width
            text: String(ModelUtil.field(filter.model, modelData, "name", ""))
            autoCheckUpdated: false
            checked: filter._revision >= 0 && filter._checked(modelData)
            onClicked: filter.toggle(modelData)
        }
    }
}
