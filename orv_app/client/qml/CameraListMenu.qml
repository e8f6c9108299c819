import QtQuick
import "component"

// The menu behind a camera's "More" button in the camera tab, in its table
// and in its cards. It only decides which rows show and which are enabled,
// and either calls the data service or asks the tab through a signal. Each
// row's state is computed when the menu opens (refresh).
ZoltMenu {
    id: menu
    objectName: "cameraListMenu"
    minWidth: 260

    // ---- set by the tab before it pops the menu up ----
    property string channelID: ""
    property bool isShowInCameraTab: true
    property bool isListmodeInCameraTab: true
    property bool isFolderMode: false
    property bool hostChannelManagementRight: false
    // The camera panel's folder model has folders ("Move to").
    property bool hasFolders: false
    // The view tabs of the window hosting the tab, and how many it allows.
    property int viewTabCount: 0
    property int maxViewTabCount: 1
    property var hostMainFrame: null

    // ---- refreshed from the channel when the menu opens ----
    property bool hasWebPage: false
    property bool isRemoved: false
    property string brandModelText: ""

    readonly property var rights: dataService.accessright
    readonly property bool debug: globalData.enableDebug === true
    readonly property bool archiveServer: dataService.isKeldrum === true
    readonly property bool centerServer: dataService.isFederate === true
    readonly property bool localMulti: !!dataService.localMultiServerControl
                                       && dataService.localMultiServerControl.isLocalMultiServer === true
    readonly property bool managementOrLocalMulti: (!!rights && rights.channelManagementRight === true) || localMulti
    readonly property bool isAdmin: !!rights && (rights.isAdminGroup === true || rights.isAdminRole === true)

    signal showTimeDivideDialog()
    signal showCameraWebpage(string channelID)
    signal showInputDialog(string channelID, string type)
    signal showCameraGroupEditor(string channelID)
    signal showAboutCamera(string channelID)
    signal deleteCamera(string channelID)
    signal watchInView(string channelID)

    function tr(text) { return qsTranslate("CameraListMenu", text) }

    function refresh() {
        var ch = dataService.getChannel(channelID)
        hasWebPage = ch ? ch.isSupportCameraHomePage === true : false
        isRemoved = ch ? ch.isRemoved === true : false
        var info = ch ? ch.manufacturerInfo : null
        brandModelText = info && typeof info.getBrandModelText === "function" ? String(info.getBrandModelText()) : ""
    }
    // Pops the menu up for a camera at (x, y) in window coordinates.
    function popupFor(id, x, y) {
        channelID = id
        refresh()
        menu.x = x
        menu.y = y
        popup()
    }
    function row(key) {
        for (var i = 0; i < items.length; ++i)
            if (items[i].key === key)
                return items[i]
        return null
    }

    // The debug actions (texts not translated).
    property Component debugMenu: Component {
        ZoltMenu {
            objectName: "cameraListMenu_debug"
            minWidth: 260
            items: [
                ZoltMenuItem {
                    key: "dumpRecordingInfo"; text: "Dump recording info"
                    onTriggered: dataService.dumpRecordingList(menu.channelID)
                },
                ZoltMenuItem {
                    key: "startMotionEvent"; text: "Start a motion event"
                    onTriggered: dataService.addLog(menu.channelID, 0x20010001, Date.now(), 1)
                },
                ZoltMenuItem {
                    key: "startSpecifiedEvent"; text: "Start a specified event"
                    onTriggered: menu.showInputDialog(menu.channelID, "event")
                },
                ZoltMenuItem {
                    key: "cameraProperty"; text: "Camera property"
                    onTriggered: menu.printCameraProperty()
                },
                ZoltMenuItem {
                    key: "addMetaData"; text: "Add meta data"
                    onTriggered: menu.showInputDialog(menu.channelID, "metadata")
                },
                ZoltMenuItem {
                    key: "addBookmarkByAll"; text: "Add bookmark by notify all"
                    onTriggered: dataService.testAddBookmarkByAll(menu.channelID, new Date(), "testSource", "testDevice")
                },
                ZoltMenuItem {
                    key: "addBookmarkBySignal"; text: "Add bookmark by notify signal"
                    onTriggered: dataService.testAddBookmark(menu.channelID, new Date(), "testSource", "testDevice")
                }
            ]
        }
    }

    function printCameraProperty() {
        var ch = dataService.getChannel(channelID)
        if (!ch)
            return
        var server = dataService.getAutonomyByChannelID(channelID)
        var info = ch.manufacturerInfo
        console.log("[CameraListMenu] federationID:", ch.federationID, "federationGUID:", ch.federationGUID,
                    "server:", ch.serverAliasName, "server federateID:", server ? server.federateID : "",
                    "brand:", info ? info.cameraBrandText : "", "model:", info ? info.cameraModelText : "")
        var streams = ch.streamInfos || []
        for (var i = 0; i < streams.length; ++i)
            if (streams[i])
                console.log("[CameraListMenu] stream", streams[i].streamId, "connection:",
                            ch.recordingStatus ? ch.recordingStatus.connectionStatus : "none")
    }

    items: [
        ZoltMenuItem {
            key: "timeDividedPlayback"
            objectName: "cameraListMenu_item_" + key
            text: menu.tr("Average time-divided playback")
            visible: menu.debug
            onTriggered: menu.showTimeDivideDialog()
        },
        ZoltMenuItem {
            key: "brandModel"
            objectName: "cameraListMenu_item_" + key
            text: menu.brandModelText
            visible: !menu.archiveServer
            enabled: false
        },
        ZoltMenuItem {
            key: "cameraHomePage"
            objectName: "cameraListMenu_item_" + key
            text: menu.tr("Camera home page")
            visible: globalData.isZOLTMachine !== true && !menu.archiveServer
            enabled: menu.hasWebPage
            onTriggered: menu.showCameraWebpage(menu.channelID)
        },
        ZoltMenuItem {
            key: "cameraSettings"
            objectName: "cameraListMenu_item_" + key
            text: menu.tr("Camera settings")
            visible: menu.hostChannelManagementRight && !menu.centerServer && !menu.archiveServer
            enabled: !menu.isRemoved
            onTriggered: dataService.editChannel(menu.channelID)
        },
        ZoltMenuItem {
            key: "debugOptions"
            objectName: "cameraListMenu_item_" + key
            text: menu.tr("Debug options")
            visible: menu.debug
            hasSubMenu: true
            subMenuComponent: menu.debugMenu
        },
        ZoltMenuItem {
            key: "moveTo"
            objectName: "cameraListMenu_item_" + key
            text: menu.tr("Move to")
            visible: menu.isFolderMode && menu.hasFolders
            onTriggered: menu.showCameraGroupEditor(menu.channelID)
        },
        ZoltMenuItem {
            key: "aboutCamera"
            objectName: "cameraListMenu_item_" + key
            text: menu.tr("About camera")
            visible: !menu.isListmodeInCameraTab && menu.managementOrLocalMulti
            onTriggered: menu.showAboutCamera(menu.channelID)
        },
        ZoltMenuItem {
            key: "watchInView"
            objectName: "cameraListMenu_item_" + key
            text: menu.tr("Watch in View")
            visible: menu.managementOrLocalMulti
            enabled: menu.viewTabCount < menu.maxViewTabCount
            onTriggered: menu.watchInView(menu.channelID)
        },
        ZoltMenuItem {
            key: "delete"
            objectName: "cameraListMenu_item_" + key
            text: menu.tr("Delete")
            visible: !menu.centerServer && !menu.archiveServer && menu.isAdmin
            enabled: menu.isAdmin
            onTriggered: menu.deleteCamera(menu.channelID)
        }
    ]
}
