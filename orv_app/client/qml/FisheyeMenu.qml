import QtQuick
import com.zolt.video 1.0
import "component"

// The fisheye menu of a tile that shows an undewarped fisheye picture: the
// mount type, then either the camera's own (vendor) views or the rows that
// create dewarped children here, and the choice of dewarping method. The tile
// fills it through showMenu(tile) before each opening.
ZoltMenu {
    id: menu
    objectName: "fisheyeMenu"
    minWidth: 240

    property var owner: null
    property Item sourceItem: null
    property var tile: null

    property int supportedVendorDewarpMethod: 0
    property int currentDewarpMethod: 0
    property int mountType: 0
    property int fisheyeViewType: 0
    property int supportViewList: 0
    property bool hasPanorama: false
    property bool hasDualPanorama: false
    property bool hasQuadVCam: false
    readonly property var dewarper: tile ? tile.dewarper : null
    readonly property bool dewarped: !!dewarper && dewarper.dewarped

    // Vendor views when the camera dewarps by itself and offers views.
    readonly property bool enableViewOption: currentDewarpMethod !== ZoltPlayer.None_FT
                                             && currentDewarpMethod !== ZoltPlayer.Zolt_FT
                                             && supportViewList !== ZoltFisheyeDewarper.NONE
    readonly property bool frozen: !tile || tile.isFreezed === true
    readonly property bool positionLocked: !!tile && tile.isParentLockDrag === true
    readonly property bool canAct: !frozen
    readonly property bool canCreate: !frozen && !positionLocked
    readonly property bool ceilingOrTable: mountType === ZoltFisheyeDewarper.CEILING
                                           || mountType === ZoltFisheyeDewarper.TABLE
    readonly property bool ownRows: !enableViewOption
    function supports(view) { return (supportViewList & view) !== 0 }

    // Asks for the camera's own dewarping; the tile decides (it may have to
    // close the dewarped views first).
    signal requestVendorDewarp(int method)

    function showMenu(t) {
        tile = t
        const p = t ? t.player : null
        supportedVendorDewarpMethod = p ? p.supportedVendorDewarpMethod : 0
        currentDewarpMethod = p ? p.dewarpMethod : 0
        mountType = !t ? 0 : t.isWendixSS ? t.iMountType : (p ? p.mountType : 0)
        fisheyeViewType = t && t.dewarper ? t.dewarper.fisheyeViewType : 0
        supportViewList = t && t.dewarper ? t.dewarper.getSupportViewList(mountType) : 0
        hasPanorama = !!t && t.hasCreatedChildPanorama === true
        hasDualPanorama = !!t && t.hasCreatedDualChildPanorama === true
        hasQuadVCam = !!t && t.hasCreatedChildQuadVCam === true
        console.log("fisheye menu: method", currentDewarpMethod, "view type", fisheyeViewType,
                    "vendor method", supportedVendorDewarpMethod, "supported views", supportViewList,
                    "enableViewOption", enableViewOption)
        popup()
    }

    // A vendor view: the dewarper's view and state, the tile's view type and
    // PTZ panel, then the cell change.
    function chooseVendorView(view, on) {
        if (!tile || !dewarper)
            return
        dewarper.fisheyeViewType = view
        dewarper.dewarped = on
        fisheyeViewType = dewarper.fisheyeViewType
        tile.iFishEyeViewType = dewarper.fisheyeViewType
        tile.isShowPTZControl = on
        tile.layoutCellChanged()
    }

    readonly property string mountText: mountType === ZoltFisheyeDewarper.WALL ? qsTr("Wall mount")
                                      : mountType === ZoltFisheyeDewarper.CEILING ? qsTr("Ceiling mount")
                                      : mountType === ZoltFisheyeDewarper.TABLE ? qsTr("Table mount") : ""
    readonly property string mountIcon: mountType === ZoltFisheyeDewarper.WALL ? "qrc:/images/ic_mount_wall.svg"
                                      : mountType === ZoltFisheyeDewarper.CEILING ? "qrc:/images/ic_mount_ceiling.svg"
                                      : mountType === ZoltFisheyeDewarper.TABLE ? "qrc:/images/ic_mount_table.svg" : ""

    items: [
        ZoltMenuItem { key: "mountHeading"; text: qsTr("Mounting Type"); enabled: false },
        ZoltMenuItem { key: "mountType"; text: menu.mountText; enabled: false; visible: menu.mountText !== ""
                       hasButton: true; buttonIconSrc: menu.mountIcon },

        ZoltMenuItem { key: "viewHeading"; text: qsTr("View Types"); enabled: false; visible: menu.enableViewOption },
        ZoltMenuItem {
            key: "viewOriginal"; text: qsTr("Original"); visible: menu.enableViewOption; enabled: menu.canAct
            hasCheckbox: true; checked: !menu.dewarped
            onTriggered: menu.chooseVendorView(ZoltFisheyeDewarper.NONE, false)
        },
        ZoltMenuItem {
            key: "viewRegion"; text: qsTr("Region"); enabled: menu.canAct
            visible: menu.enableViewOption && menu.supports(ZoltFisheyeDewarper.VCAM)
            hasCheckbox: true; checked: menu.dewarped && menu.fisheyeViewType === ZoltFisheyeDewarper.VCAM
            onTriggered: menu.chooseVendorView(ZoltFisheyeDewarper.VCAM, true)
        },
        ZoltMenuItem {
            key: "viewPanorama"; text: qsTr("Panorama"); enabled: menu.canAct
            visible: menu.enableViewOption && menu.supports(ZoltFisheyeDewarper.FULL_PANORAMA_WIDE)
            hasCheckbox: true; checked: menu.dewarped && menu.fisheyeViewType === ZoltFisheyeDewarper.FULL_PANORAMA_WIDE
            onTriggered: menu.chooseVendorView(ZoltFisheyeDewarper.FULL_PANORAMA_WIDE, true)
        },
        ZoltMenuItem {
            key: "viewDualPanorama"; enabled: menu.canAct
            text: menu.currentDewarpMethod === ZoltPlayer.Immervision_FT && menu.mountType === ZoltFisheyeDewarper.WALL
                  ? qsTr("Panorama") : qsTr("Dual panorama")
            visible: menu.enableViewOption && menu.supports(ZoltFisheyeDewarper.DUAL_PANORAMA)
            hasCheckbox: true; checked: menu.dewarped && menu.fisheyeViewType === ZoltFisheyeDewarper.DUAL_PANORAMA
            onTriggered: menu.chooseVendorView(ZoltFisheyeDewarper.DUAL_PANORAMA, true)
        },
        ZoltMenuItem {
            key: "viewQuad"; text: qsTr("Quad"); enabled: menu.canAct
            visible: menu.enableViewOption && menu.supports(ZoltFisheyeDewarper.QUADVCAM) && menu.mountType !== 0
            hasCheckbox: true; checked: menu.dewarped && menu.fisheyeViewType === ZoltFisheyeDewarper.QUADVCAM
            onTriggered: menu.chooseVendorView(ZoltFisheyeDewarper.QUADVCAM, true)
        },

        ZoltMenuItem { key: "singleHeading"; text: qsTr("Single frame"); enabled: false; visible: menu.ownRows },
        ZoltMenuItem {
            key: "createRegion"; text: qsTr("Create region dewarp"); visible: menu.ownRows; enabled: menu.canCreate
            onTriggered: menu.tile.createRegionDewarp()
        },
        ZoltMenuItem {
            key: "createPanorama"; visible: menu.ownRows; enabled: menu.canCreate && !menu.hasPanorama
            text: menu.hasPanorama ? qsTr("Enable panorama dewarp") : qsTr("Create panorama dewarp")
            hasButton: menu.hasPanorama; buttonIconSrc: "qrc:/images/ic_goto_view.svg"
            onTriggered: menu.tile.createPanoramaDewarp(ZoltFisheyeDewarper.FULL_PANORAMA_WIDE)
            onButtonClicked: { menu.closeAll(); menu.tile.activateDewarpedChild(ZoltFisheyeDewarper.FULL_PANORAMA_WIDE) }
        },
        ZoltMenuItem {
            key: "createDualPanorama"; visible: menu.ownRows && menu.ceilingOrTable
            enabled: menu.canCreate && !menu.hasDualPanorama
            text: menu.hasDualPanorama ? qsTr("Enable dual panorama dewarp") : qsTr("Create dual panorama dewarp")
            hasButton: menu.hasDualPanorama; buttonIconSrc: "qrc:/images/ic_goto_view.svg"
            onTriggered: menu.tile.createPanoramaDewarp(ZoltFisheyeDewarper.DUAL_PANORAMA)
            onButtonClicked: { menu.closeAll(); menu.tile.activateDewarpedChild(ZoltFisheyeDewarper.DUAL_PANORAMA) }
        },
        ZoltMenuItem {
            key: "createQuad"; visible: menu.ownRows; enabled: menu.canCreate && !menu.hasQuadVCam
            text: menu.hasQuadVCam ? qsTr("Enable quad dewarp") : qsTr("Create quad dewarp")
            hasButton: menu.hasQuadVCam; buttonIconSrc: "qrc:/images/ic_goto_view.svg"
            onTriggered: menu.tile.createPanoramaDewarp(ZoltFisheyeDewarper.QUADVCAM)
            onButtonClicked: { menu.closeAll(); menu.tile.activateDewarpedChild(ZoltFisheyeDewarper.QUADVCAM) }
        },
        ZoltMenuItem { key: "quickHeading"; text: qsTr("Quick dewarped view setup"); enabled: false; visible: menu.ownRows },
        ZoltMenuItem {
            key: "create2Regions"; text: qsTr("Create %1 dewarped regions").arg(2); visible: menu.ownRows
            enabled: menu.canCreate; onTriggered: menu.tile.createRegionDewarps(2)
        },
        ZoltMenuItem {
            key: "create3Regions"; text: qsTr("Create %1 dewarped regions").arg(3); visible: menu.ownRows
            enabled: menu.canCreate; onTriggered: menu.tile.createRegionDewarps(3)
        },
        ZoltMenuItem {
            key: "create4Regions"; text: qsTr("Create %1 dewarped regions").arg(4); visible: menu.ownRows
            enabled: menu.canCreate; onTriggered: menu.tile.createRegionDewarps(4)
        },
        ZoltMenuItem {
            key: "create1P2R"; text: qsTr("Create 1P2R"); visible: menu.ownRows && !menu.hasPanorama
            enabled: menu.canCreate
            onTriggered: {
                menu.tile.createPanoramaDewarp(ZoltFisheyeDewarper.FULL_PANORAMA_WIDE)
                menu.tile.createRegionDewarps(2)
            }
        },

        ZoltMenuItem { key: "methodHeading"; text: qsTr("Dewarp Method"); enabled: false
                       visible: menu.supportedVendorDewarpMethod !== ZoltPlayer.None_FT },
        ZoltMenuItem {
            key: "zdewarp"; text: qsTr("Zdewarp"); enabled: menu.canAct
            visible: menu.supportedVendorDewarpMethod !== ZoltPlayer.None_FT && !!menu.tile
                     && menu.tile.isSupportedFisheye === true
            hasCheckbox: true; checked: menu.currentDewarpMethod === ZoltPlayer.Zolt_FT
            // Unticking goes back to the camera's own dewarping.
            onTriggered: {
                if (menu.currentDewarpMethod !== ZoltPlayer.Zolt_FT)
                    menu.tile.switchToOwnDewarp()
                else
                    menu.requestVendorDewarp(menu.supportedVendorDewarpMethod)
            }
        }
    ]
}
