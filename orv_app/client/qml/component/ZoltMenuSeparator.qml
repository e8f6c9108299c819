import QtQuick

// Separator line of a ZoltMenu (type 2).
QtObject {
    property int type: 2
    property bool visible: true
    property bool enabled: false
}
