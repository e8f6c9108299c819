import QtQuick
import "modelutil.js" as ModelUtil

// Filter field that slides in above a list. It offers the descriptions of the
// list's items (entries with `description` and `id`) as suggestions under the
// title "Tag", leaving out items the account may not see.
Item {
    id: bar
    property bool showFilter: false
    property bool showDropdownMenu: true
    property alias text: field.text
    property alias hintText: field.hintText
    property var model: []
    property string accessRightType: ""
    readonly property var suggestions: {
        var out = []
        var seen = {}
        var needle = field.text.toLowerCase()
        var n = ModelUtil.count(bar.model)
        for (var i = 0; i < n; ++i) {
            var d = ModelUtil.field(bar.model, i, "description", "")
            if (d === "" || seen[d] || !bar.mayShow(ModelUtil.field(bar.model, i, "id", "")))
                continue
            if (needle !== "" && d.toLowerCase().indexOf(needle) < 0)
                continue
            seen[d] = true
            out.push({ text: d })
        }
        return out
    }
    implicitWidth: 300
    height: showFilter ? 40 : 0
    clip: true
    Behavior on height { NumberAnimation { duration: 150 } }

    function mayShow(id) {
        var rights = dataService.accessright
        if (bar.accessRightType === "" || !rights)
            return true
        var check = bar.accessRightType === "view" ? rights.viewShowRight
                  : (bar.accessRightType === "emap" ? rights.emapShowRight : undefined)
        if (check === undefined)
            return true
        if (typeof check === "function")
            return check(id) === true
        return check[id] === true
    }

    function openSuggestions() {
        if (!bar.showDropdownMenu || bar.suggestions.length === 0) {
            menu.close()
            return
        }
        var p = field.mapToItem(null, 0, field.height)
        menu.x = p.x
        menu.y = p.y
        menu.popup()
        field.forceInputFocus()
    }

    PanelTextField {
        id: field
        x: 4; y: 4
        width: parent.width - 8
        height: 32
        hasClearBtn: true
        onTextEdited: bar.openSuggestions()
    }
    ComboBoxMenu {
        id: menu
        model: bar.suggestions
        width: field.width
        hasTitle: true
        titleString: qsTr("Tag")
        ownerHeight: field.height
        onTriggered: function (index) { field.text = bar.suggestions[index].text }
    }
    onShowFilterChanged: if (!showFilter) { menu.close(); field.text = "" }
}
