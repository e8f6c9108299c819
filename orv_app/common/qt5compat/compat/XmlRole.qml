import QtQml
import QtQml.XmlListModel

// Older XML list role: the XPath-like `query` is turned into the element or
// attribute name the newer role reads. "@id" reads an attribute; "a/b/string()"
// reads the element at a/b; a bracketed index ("item[1]/name") is dropped.
XmlListModelRole {
    id: role
    property string query: ""
    property bool isKey: false

    function stripValueFunction(q) { return q.replace(/\/(string|number)\(\)$/, "") }

    function applyQuery(q) {
        if (q.indexOf("@") === 0) {
            role.attributeName = stripValueFunction(q.substring(1))
            return
        }
        role.elementName = stripValueFunction(q).replace(/\[[^\]]*\]/, "")
    }

    onQueryChanged: applyQuery(query)
    Component.onCompleted: if (query !== "") applyQuery(query)
}
