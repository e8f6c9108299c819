import QtQuick
import "component"

// The context menu of a view, camera, layout or e-map row of the side
// panels. Most rows only emit a signal the main window handles; camera
// settings, AI task, manual recording and the motion-event trigger call the
// data service themselves.
ZoltMenu {
    id: menu
    objectName: "main_itemContextMenu"
    minWidth: 325

    property string itemID: ""
    property string itemName: ""
    property string itemType: ""
    property bool isCamera: itemType === "camera"
    property bool isLocked: false
    property bool modified: false
    property bool isLocal: true
    readonly property var rights: dataService.accessright
    // Set by the caller while the grid is frozen: no view changes then.
    property bool gridFrozen: false
    property bool viewManagementRight: rights !== null && rights !== undefined && rights.viewManagementRight === true
                                       && !gridFrozen
    property bool emapManagementRight: rights !== null && rights !== undefined && rights.emapManagementRight === true
    property bool channelManagementRight: false
    property string createText: ""
    property string lastModifiedText: ""
    property bool supportCameraPage: false
    property bool manualRecInProgress: false
    property bool manualRecEnable: false
    property bool showManualRecordItem: false
    property bool isRemovedCh: false
    property bool isEmapEdit: false
    property bool showLocateItem: false
    property bool isShowInCameraTab: false
    property bool isFolderMode: false
    property string currentShowViewID: ""
    property int level: 0
    property int maxLevel: 1
    // The camera panel's menus for the two sub-menu rows, and whether its
    // folder model has folders (set by the caller).
    property Component moveToMenu: null
    property Component eventSettingsMenu: null
    property bool hasFolders: false
    property string modelText: {
        if (!isCamera)
            return ""
        var ch = dataService.getChannel(itemID)
        var info = ch ? ch.manufacturerInfo : null
        if (!info)
            return ""
        var text = [info.cameraBrandText, info.cameraModelText].filter(function (s) { return s && s.length > 0 }).join(" ")
        return text.length > 0 ? qsTr("Model") + " : " + text : ""
    }

    readonly property bool isView: itemType === "view"
    readonly property bool isEmap: itemType === "emap" || itemType === "emapTree"
    readonly property bool isLayout: itemType === "layout"
    readonly property bool guard: dataService.isGuard === true
    readonly property bool archiveEdition: dataService.isKeldrum === true
    readonly property bool isAdmin: rights !== null && rights !== undefined && (rights.isAdminRole === true || rights.isAdminGroup === true)

    signal save()
    signal saveAs()
    signal discard()
    signal lockView()
    signal unlockView()
    signal renameItem()
    signal removeItemWithoutAsk()
    signal removeItem()
    signal showExport()
    signal showTimeDivide()
    signal showCameraPage()
    signal locateTo()
    signal editEmap()
    signal resortView()
    signal addView()
    signal addFolder()
    signal deleteCamera(string channelID)

    onItemIDChanged: refresh()
    onItemTypeChanged: refresh()

    // "<time> [by <user>]" in the server's date format.
    function timeText(time, user) {
        if (!time || isNaN(time.getTime()))
            return ""
        var text = globalData.printTime(time, dataService.dateFormat + " hh:mm:ss")
        if (user && user.length > 0)
            text += " " + qsTr("by") + " " + user
        return text
    }

    function refresh() {
        channelManagementRight = rights ? rights.channelManagementRight === true : false
        createText = ""
        lastModifiedText = ""
        if (isView) {
            var view = dataService.getViewById(itemID)
            if (view) {
                createText = Qt.binding(function () { return view ? menu.timeText(view.createTime, view.createUser) : "" })
                lastModifiedText = Qt.binding(function () { return view ? menu.timeText(view.lastModifiedTime, view.lastModifiedUser) : "" })
            }
            manualRecInProgress = false; manualRecEnable = false; supportCameraPage = false; isRemovedCh = false
        } else if (isCamera) {
            var ch = dataService.getChannel(itemID)
            var status = ch ? ch.recordingStatus : null
            manualRecInProgress = status ? status.manualRecInProgress === true : false
            manualRecEnable = status ? status.manualRecEnable === true : false
            supportCameraPage = ch ? ch.isSupportCameraHomePage === true : false
            isRemovedCh = ch ? ch.isRemoved === true : false
            channelManagementRight = rights ? rights.getChannelManagementRightByChannelID(itemID) === true : false
        } else if (isEmap) {
            var emap = dataService.getEMapById(itemID)
            if (emap) {
                createText = menu.timeText(emap.createTime, emap.createUser)
                lastModifiedText = menu.timeText(emap.lastModifiedTime, emap.lastModifiedUser)
            }
            manualRecInProgress = false; manualRecEnable = false; supportCameraPage = false
        } else {
            manualRecInProgress = false; manualRecEnable = false; supportCameraPage = false
        }
        if (guard || (isCamera && dataService.isChanneelInVodiz(itemID)))
            showManualRecordItem = false
        else
            showManualRecordItem = isCamera && channelManagementRight && manualRecEnable
    }

    // The row of `key` and its index (-1 when none).
    function rowIndex(key) {
        for (var i = 0; i < items.length; ++i)
            if (items[i].key === key)
                return i
        return -1
    }
    function row(key) {
        var i = rowIndex(key)
        return i < 0 ? null : items[i]
    }

    items: [
        ZoltMenuItem { text: menu.itemName; enabled: false },
        ZoltMenuItem { text: menu.modelText; enabled: false; visible: menu.modelText.length > 0 },
        ZoltMenuItem {
            text: qsTr("Created time") + ":" + menu.createText
            enabled: false
            visible: (menu.isView && !menu.isLocal) || menu.isEmap
        },
        ZoltMenuItem {
            text: qsTr("Last modified time") + ":" + menu.lastModifiedText
            enabled: false
            visible: (menu.isView && !menu.isLocal) || menu.isEmap
        },
        ZoltMenuItem {
            readonly property bool asView: menu.isCamera || menu.isLayout
            key: asView ? "saveAsView" : "save"
            objectName: "main_itemContextMenu_item_" + key
            text: asView ? qsTr("Save as view") : qsTr("Save")
            visible: (menu.isCamera || menu.isLayout || menu.isView || menu.isEmap) && !menu.guard && menu.modified
            enabled: asView || (menu.isView && menu.modified && menu.viewManagementRight)
                     || (menu.isEmap && menu.modified && menu.emapManagementRight)
            onTriggered: asView ? menu.saveAs() : menu.save()
        },
        ZoltMenuItem {
            key: "openEmapEditor"
            objectName: "main_itemContextMenu_item_" + key
            text: qsTr("Open E-map Editor")
            visible: menu.itemType === "emap" && !menu.isEmapEdit && menu.emapManagementRight && menu.isLocal && !menu.guard
            onTriggered: menu.editEmap()
        },
        ZoltMenuItem {
            key: "saveAs"
            objectName: "main_itemContextMenu_item_" + key
            text: qsTr("Save as")
            visible: menu.isView && menu.viewManagementRight && !menu.isLocal && !menu.guard && !menu.isFolderMode
            onTriggered: menu.saveAs()
        },
        ZoltMenuItem {
            key: "discard"
            objectName: "main_itemContextMenu_item_" + key
            text: qsTr("Discard changes")
            visible: (menu.isView && menu.isLocal) || ((menu.isView || menu.isEmap) && menu.modified)
            enabled: menu.modified
            onTriggered: (menu.isView && menu.isLocal) ? menu.removeItemWithoutAsk() : menu.discard()
        },
        ZoltMenuItem {
            key: menu.isLocked ? "unlockView" : "lockView"
            objectName: "main_itemContextMenu_item_" + key
            text: menu.isLocked ? qsTr("Unlock view") : qsTr("Lock view")
            visible: menu.isView && menu.viewManagementRight && !menu.isLocal && !menu.guard && !menu.isFolderMode
            onTriggered: menu.isLocked ? menu.unlockView() : menu.lockView()
        },
        ZoltMenuItem {
            key: "rename"
            objectName: "main_itemContextMenu_item_" + key
            text: menu.isEmap ? qsTr("Rename e-map") : (menu.isFolderMode ? qsTr("Rename folder") : qsTr("Rename view"))
            visible: ((menu.isView && menu.viewManagementRight && !menu.isLocal) || (menu.isEmap && menu.emapManagementRight)) && !menu.guard
            enabled: !menu.isLocked
            onTriggered: menu.renameItem()
        },
        ZoltMenuItem {
            key: "addView"
            objectName: "main_itemContextMenu_item_" + key
            text: qsTr("Add new view")
            visible: menu.isView && menu.viewManagementRight && !menu.guard && menu.isFolderMode
            onTriggered: menu.addView()
        },
        ZoltMenuItem {
            key: "addFolder"
            objectName: "main_itemContextMenu_item_" + key
            text: qsTr("Add sub-folder")
            visible: menu.isView && menu.viewManagementRight && !menu.guard && menu.isFolderMode && menu.level < menu.maxLevel
            onTriggered: menu.addFolder()
        },
        ZoltMenuItem {
            key: "delete"
            objectName: "main_itemContextMenu_item_" + key
            text: menu.isEmap ? qsTr("Delete e-map") : (menu.isFolderMode ? qsTr("Delete folder") : qsTr("Delete view"))
            visible: ((menu.isView && !menu.isLocal && menu.viewManagementRight) || (menu.isEmap && menu.emapManagementRight)) && !menu.guard
            onTriggered: menu.removeItem()
        },
        ZoltMenuItem {
            key: "timeDividedPlayback"
            objectName: "main_itemContextMenu_item_" + key
            text: qsTr("Average time-Divided playback")
            visible: menu.isCamera && globalData.enableDebug === true
            onTriggered: menu.showTimeDivide()
        },
        ZoltMenuItem {
            key: "cameraHomePage"
            objectName: "main_itemContextMenu_item_" + key
            text: qsTr("Camera home page")
            visible: menu.isCamera && !menu.isRemovedCh && !menu.archiveEdition
            enabled: menu.supportCameraPage
            onTriggered: menu.showCameraPage()
        },
        ZoltMenuItem {
            key: "cameraSettings"
            objectName: "main_itemContextMenu_item_" + key
            text: qsTr("Camera settings")
            visible: menu.isCamera && !menu.isRemovedCh && !menu.archiveEdition && dataService.isFederate !== true
            onTriggered: dataService.editChannel(menu.itemID)
        },
        ZoltMenuItem {
            key: "aiTask"
            objectName: "main_itemContextMenu_item_" + key
            text: qsTr("AI task")
            visible: menu.isCamera && !menu.isRemovedCh && !menu.archiveEdition
                     && String(dataService.MerosModelName).indexOf("WFJ-") === 0
            onTriggered: dataService.editAITask(menu.itemID)
        },
        ZoltMenuItem {
            key: "locate"
            objectName: "main_itemContextMenu_item_" + key
            text: qsTr("Locate in list")
            visible: menu.showLocateItem
            onTriggered: menu.locateTo()
        },
        ZoltMenuItem { text: qsTr("Manual Recording"); enabled: false; visible: menu.showManualRecordItem },
        ZoltMenuItem {
            key: "enableManualRecording"
            objectName: "main_itemContextMenu_item_" + key
            text: qsTr("Enable Manual Recording")
            checkable: true
            checked: menu.manualRecInProgress
            visible: menu.showManualRecordItem
            onTriggered: {
                checked = Qt.binding(function () { return menu.manualRecInProgress })
                dataService.enableManualRecording(menu.itemID, true)
            }
        },
        ZoltMenuItem {
            key: "disableManualRecording"
            objectName: "main_itemContextMenu_item_" + key
            text: qsTr("Disable Manual Recording")
            checkable: true
            checked: !menu.manualRecInProgress
            visible: menu.showManualRecordItem
            onTriggered: {
                checked = Qt.binding(function () { return !menu.manualRecInProgress })
                dataService.enableManualRecording(menu.itemID, false)
            }
        },
        ZoltMenuItem {
            key: "autoArrange"
            objectName: "main_itemContextMenu_item_" + key
            text: qsTr("Auto arrange view")
            visible: menu.currentShowViewID !== "" && menu.currentShowViewID === menu.itemID
            onTriggered: menu.resortView()
        },
        ZoltMenuItem {
            key: "triggerMotionEvent"
            objectName: "main_itemContextMenu_item_" + key
            text: qsTr("Trigger motion event")
            visible: menu.isCamera && globalData.enableDebug === true
            onTriggered: dataService.addLog(menu.itemID, 0x20010001, Date.now(), 1)
        },
        ZoltMenuItem {
            key: "moveTo"
            objectName: "main_itemContextMenu_item_" + key
            text: qsTr("Move to")
            hasSubMenu: true
            subMenuComponent: menu.moveToMenu
            visible: menu.isCamera && !menu.isShowInCameraTab && menu.isFolderMode && menu.hasFolders
        },
        ZoltMenuItem {
            key: "deleteCamera"
            objectName: "main_itemContextMenu_item_" + key
            text: qsTr("Delete camera")
            visible: menu.isCamera && !menu.isRemovedCh && !menu.archiveEdition
            enabled: menu.channelManagementRight
            onTriggered: menu.deleteCamera(menu.itemID)
        },
        ZoltMenuItem {
            key: "eventSettings"
            objectName: "main_itemContextMenu_item_" + key
            text: qsTr("Event Settings")
            hasSubMenu: true
            subMenuComponent: menu.eventSettingsMenu
            visible: menu.isCamera && !menu.isRemovedCh && dataService.isFederate !== true && !menu.archiveEdition && menu.isAdmin
        }
    ]
}
