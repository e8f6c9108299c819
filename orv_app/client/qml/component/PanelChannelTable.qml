import QtQuick

// Check-box table of cameras: the host's camera entries (name, id), checked
// with the row or the header box; blocks of checked cameras move up and down.
CheckTableBase {
    objectName: "panelChannelTable"
    columns: [{ title: qsTr("Name"), field: "name" }]
}
