import QtQuick
import com.zolt.ardundata 1.0
import "../component"
import ".."

// The search dialog: one tab per kind of search the server and the user's
// rights allow (timestamps, metadata, licence plates, logistics records). A
// tab's page is made the first time the tab is shown and kept, so what the
// user entered survives tab switches; the last tab used is kept in the user
// settings.
BaseDialog {
    id: dlg
    objectName: "metaDataSearchDialog"
    title: qsTr("Search")
    resizableWidth: false
    resizableHeight: false
    width: 520
    height: tabBar.y + tabBar.height + pageHeight

    readonly property var tabNames: ["bookmark", "metadata", "alpr", "vdMetadata"]
    readonly property var tabTypes: [QArdunSearchManager.Bookmark, QArdunSearchManager.MetaDataSearch,
                                     QArdunSearchManager.LicensePlateSearch, QArdunSearchManager.VdMetaDataSearch]
    function tabTitle(i) {
        switch (i) {
        case 0: return qsTr("Timestamp")
        case 1: return qsTr("Metadata")
        case 2: return qsTr("LPR")
        }
        return "Vendra揀貨資料"
    }
    property var tabVisible: [false, false, false, false]
    // Tabs whose page exists.
    property var created: [false, false, false, false]
    property int currentIndex: -1
    // The height of the page shown; the dialog fits it.
    property real pageHeight: 120
    function currentPage() {
        var l = currentIndex >= 0 ? pages.itemAt(currentIndex) : null
        return l ? l.item : null
    }
    // The first opening once the session's quick data is in may go to the
    // logistics tab.
    property bool openedSinceReady: false

    readonly property var rights: dataService ? dataService.accessright : null
    function localMulti() {
        var m = dataService.localMultiServerControl
        return !!m && m.isLocalMultiServer === true
    }
    function plainServer() {
        return dataService.isVodiz !== true && dataService.isFederate !== true && !localMulti()
    }
    function supported(service, fn, capability) {
        return dataService.isServiceSupported(service, fn, capability)
               || (localMulti() && dataService.isAnyAutonomyServiceSupported(service, fn, capability))
    }
    function logRight() {
        return !!rights && rights.hasAnyLogManagementRight() === true
    }
    function logisticsShown() {
        return logRight() && supported("vendra", "vendra", "logistics")
    }
    function updateTabVisibility() {
        var playback = !!rights && rights.hasAnyPlaybackRight === true
        var log = logRight()
        var plate = dataService.isFederate === true
                    ? dataService.isAnyAutonomyServiceSupported("license_plate_verifier", "license_plate_verifier", "query_metadata")
                    : supported("license_plate_verifier", "license_plate_verifier", "query_metadata")
        var shown = [playback && (supported("metadata", "Bookmark", "") || plainServer()),
                     log && (supported("metadata", "Generic", "") || plainServer()),
                     log && plate,
                     logisticsShown()]
        if (globalData.enableDebug === true)
            shown = [true, true, true, true]
        tabVisible = shown
        if (currentIndex >= 0 && !shown[currentIndex])
            showTab(firstVisible())
    }
    function firstVisible() {
        for (var i = 0; i < tabVisible.length; ++i)
            if (tabVisible[i])
                return i
        return -1
    }
    function showTab(i) {
        if (i < 0 || i >= tabNames.length) {
            currentIndex = -1
            return
        }
        if (!created[i]) {
            var c = created.slice()
            c[i] = true
            created = c
        }
        currentIndex = i
    }
    function resetPages() {
        for (var i = 0; i < pages.count; ++i) {
            var l = pages.itemAt(i)
            if (l && l.item && typeof l.item.reset === "function")
                l.item.reset(false)
        }
    }
    // Opens the dialog, on the tab named `tabName` when given ("bookmark",
    // "metadata", "alpr" or "vdMetadata").
    function openDialog(tabName) {
        updateTabVisibility()
        resetPages()
        var want = tabName ? tabNames.indexOf(String(tabName)) : -1
        if (want < 0 && !openedSinceReady && dataService.quickDataReady === true && logisticsShown())
            want = 3
        if (want < 0)
            want = setting.searchDialogTabIndex
        if (want < 0 || want >= tabNames.length || !tabVisible[want])
            want = firstVisible()
        if (dataService.quickDataReady === true)
            openedSinceReady = true
        showTab(want)
        showAtCenter()
    }

    onVisibleChanged: if (!visible && currentIndex >= 0) setting.searchDialogTabIndex = currentIndex
    Component.onCompleted: updateTabVisibility()
    Connections {
        target: dataService
        ignoreUnknownSignals: true
        function onQuickDataReadyChanged() {
            if (dataService.quickDataReady === true)
                dlg.updateTabVisibility()
            else
                dlg.openedSinceReady = false
        }
        function onAccessrightChanged() { dlg.updateTabVisibility() }
    }
    Connections {
        target: dlg.rights
        ignoreUnknownSignals: true
        function onHasAnyPlaybackRightChanged() { dlg.updateTabVisibility() }
        function onLogManagementRightChanged() { dlg.updateTabVisibility() }
    }
    Connections {
        target: setting
        ignoreUnknownSignals: true
        function onPreferLanguageChanged() { dlg.updateTabVisibility() }
    }
    onReturnKeyPressed: {
        var p = currentPage()
        if (p && typeof p.search === "function")
            p.search()
    }
    onEscapeKeyPressed: dlg.close()

    Row {
        id: tabBar
        objectName: "searchTabBar"
        x: 16
        y: dlg.dragStripHeight
        spacing: 4
        height: 34
        Repeater {
            model: dlg.tabNames.length
            PanelTextButton {
                required property int index
                objectName: "searchTab_" + dlg.tabNames[index]
                visible: dlg.tabVisible[index] === true
                text: dlg.tabTitle(index)
                primary: dlg.currentIndex === index
                minimumWidth: 80
                onClicked: dlg.showTab(index)
            }
        }
    }

    Repeater {
        id: pages
        model: dlg.tabNames.length
        Loader {
            required property int index
            objectName: "searchPageLoader_" + dlg.tabNames[index]
            x: 0
            y: tabBar.y + tabBar.height
            width: dlg.width
            active: dlg.created[index] === true
            visible: dlg.currentIndex === index
            sourceComponent: index < 3 ? searchPage : logisticsPage
            readonly property real pageHeight: item ? item.implicitHeight : 0
            onPageHeightChanged: if (visible) dlg.pageHeight = pageHeight
            onVisibleChanged: if (visible) dlg.pageHeight = pageHeight
        }
    }
    Component {
        id: searchPage
        MetaDataSearchPage {
            type: dlg.tabTypes[parent ? parent.index : 1]
            onAccept: dlg.close()
            onReject: dlg.close()
        }
    }
    Component {
        id: logisticsPage
        VdMetaDataSearchPage {
            onAccept: dlg.close()
            onReject: dlg.close()
        }
    }
}
