import QtQuick
import com.zolt.video 1.0
import "component"

// The cruising menu of a dewarped fisheye child: the speed of the virtual
// cruise, its direction (not for a wall mount, which sweeps back and forth),
// and the way back to a hidden original picture.
ZoltMenu {
    id: menu
    objectName: "fisheyeRegionMenu"
    minWidth: 220

    property var owner: null
    property Item sourceItem: null
    property var tile: null
    property int crusingSpeed: 0
    property int crusingDirection: 0
    property bool isWall: false
    property bool showOriginalItem: false
    readonly property var dewarper: tile ? tile.dewarper : null

    function showMenu(t) {
        tile = t
        crusingSpeed = dewarper ? dewarper.crusingSpeed : 0
        crusingDirection = dewarper ? dewarper.crusingDirection : 0
        isWall = !!t && t.iMountType === ZoltFisheyeDewarper.WALL
        const parentTile = t && t.gridView && t.parentCellGUID !== "" ? t.gridView.getVideoItem(t.parentCellGUID) : null
        showOriginalItem = !!parentTile && parentTile.isHideOriginalFisheye === true
        popup()
    }
    function setSpeed(speed) {
        crusingSpeed = speed
        if (dewarper)
            dewarper.crusingSpeed = speed
    }
    function setDirection(direction) {
        crusingDirection = direction
        if (dewarper)
            dewarper.crusingDirection = direction
    }

    items: [
        ZoltMenuItem { key: "cruisingHeading"; text: qsTr("Virtual cruising"); enabled: false },
        ZoltMenuItem { key: "speedOff"; text: qsTr("Off"); hasCheckbox: true
                       checked: menu.crusingSpeed === ZoltFisheyeDewarper.Off
                       onTriggered: menu.setSpeed(ZoltFisheyeDewarper.Off) },
        ZoltMenuItem { key: "speedFastest"; text: qsTr("Fastest"); hasCheckbox: true
                       checked: menu.crusingSpeed === ZoltFisheyeDewarper.Fastest
                       onTriggered: menu.setSpeed(ZoltFisheyeDewarper.Fastest) },
        ZoltMenuItem { key: "speedFaster"; text: qsTr("Faster"); hasCheckbox: true
                       checked: menu.crusingSpeed === ZoltFisheyeDewarper.Faster
                       onTriggered: menu.setSpeed(ZoltFisheyeDewarper.Faster) },
        ZoltMenuItem { key: "speedMedium"; text: qsTr("Medium"); hasCheckbox: true
                       checked: menu.crusingSpeed === ZoltFisheyeDewarper.Medium
                       onTriggered: menu.setSpeed(ZoltFisheyeDewarper.Medium) },
        ZoltMenuItem { key: "speedSlower"; text: qsTr("Slower"); hasCheckbox: true
                       checked: menu.crusingSpeed === ZoltFisheyeDewarper.Slower
                       onTriggered: menu.setSpeed(ZoltFisheyeDewarper.Slower) },
        ZoltMenuItem { key: "speedSlowest"; text: qsTr("Slowest"); hasCheckbox: true
                       checked: menu.crusingSpeed === ZoltFisheyeDewarper.Slowest
                       onTriggered: menu.setSpeed(ZoltFisheyeDewarper.Slowest) },
        ZoltMenuSeparator { visible: !menu.isWall },
        ZoltMenuItem { key: "directionHeading"; text: qsTr("Cruising direction"); enabled: false; visible: !menu.isWall },
        ZoltMenuItem { key: "clockwise"; text: qsTr("Clockwise"); visible: !menu.isWall; hasCheckbox: true
                       checked: menu.crusingDirection === ZoltFisheyeDewarper.Clockwise
                       onTriggered: menu.setDirection(ZoltFisheyeDewarper.Clockwise) },
        ZoltMenuItem { key: "counterclockwise"; text: qsTr("Counterclockwise"); visible: !menu.isWall; hasCheckbox: true
                       checked: menu.crusingDirection === ZoltFisheyeDewarper.Counterclockwise
                       onTriggered: menu.setDirection(ZoltFisheyeDewarper.Counterclockwise) },
        ZoltMenuSeparator { visible: menu.showOriginalItem },
        ZoltMenuItem { key: "viewOriginal"; text: qsTr("View original"); visible: menu.showOriginalItem
                       onTriggered: menu.tile.showOriginalFisheye(menu.tile.parentCellGUID) }
    ]
}
