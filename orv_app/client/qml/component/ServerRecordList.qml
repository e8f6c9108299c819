import QtQuick

// The list part of the server pickers: sortable column headers, one row per
// server record (text columns, then the type badge) greyed out when the host
// already has it, and the empty texts. The picker owns the rows and the sort.
Item {
    id: view

    // ListModel of { record, added } (and optionally badge, a row label).
    property var model: null
    // Header titles; the last column shows the record's type badge.
    property var titles: []
    // Record fields of the text columns, one fewer than the titles.
    property var fields: []
    property int sortColumn: -1
    property bool sortAsc: true
    property bool empty: true
    property string emptyTitle: ""
    property string emptyHint: ""
    property alias listView: list

    signal headerClicked(int column)
    signal rowClicked(int index)

    Row {
        id: header
        width: parent.width
        height: 32
        Repeater {
            model: view.titles
            delegate: Item {
                width: header.width / view.titles.length
                height: header.height
                ZoltText {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 8
                    text: modelData + (view.sortColumn === index ? (view.sortAsc ? " ▲" : " ▼") : "")
                    color: "#9aa0a6"
                    fontSize: 12
                }
                MouseArea { anchors.fill: parent; onClicked: view.headerClicked(index) }
            }
        }
    }

    ListView {
        id: list
        anchors { top: header.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        clip: true
        model: view.model
        delegate: Item {
            width: list.width
            height: 44
            opacity: model.added ? 0.4 : 1.0
            Row {
                anchors.verticalCenter: parent.verticalCenter
                Repeater {
                    model: view.fields
                    delegate: ZoltText {
                        width: list.width / view.titles.length
                        leftPadding: 8
                        elide: Text.ElideRight
                        text: String(record[modelData] || "")
                        color: "white"
                        fontSize: 13
                    }
                }
                Item {
                    width: list.width / view.titles.length
                    height: 20
                    Row {
                        x: 8
                        spacing: 6
                        ServerTypeBadge { serverType: record.serverType }
                        // A picker's own row label (the account list's
                        // "Shared" / "Organization"), when it gives one.
                        ZoltText {
                            visible: text !== ""
                            text: model.badge || ""
                            color: "#9aa0a6"
                            fontSize: 11
                        }
                    }
                }
            }
            MouseArea { anchors.fill: parent; onClicked: view.rowClicked(index) }
        }
    }

    Column {
        objectName: "emptyText"
        anchors.centerIn: list
        visible: view.empty
        spacing: 6
        ZoltText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: view.emptyTitle
            color: "white"
            fontSize: 14
        }
        ZoltText {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: text !== ""
            text: view.emptyHint
            color: "#9aa0a6"
            fontSize: 12
        }
    }
}
