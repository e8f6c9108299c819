import QtQuick

// One entry of a ZoltMenu: a command (type 0) or a sub-menu (type 1) made by
// subMenuComponent when first shown; showCallback, when set, runs before the
// sub-menu opens.
QtObject {
    property int type: hasSubMenu ? 1 : 0
    property string text: ""
    property bool enabled: true
    property bool visible: true
    property bool checkable: false
    property bool checked: false
    property string tooltipText: ""
    property string key: ""
    property bool hasSubMenu: false
    property Component subMenuComponent: null
    property var showCallback: null
    property bool hasCheckbox: false
    property bool hasButton: false
    property string buttonIconSrc: ""
    signal triggered()
    signal buttonClicked()
}
