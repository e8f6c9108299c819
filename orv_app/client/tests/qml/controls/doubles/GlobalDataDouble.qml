import QtQuick

// Test double of the application-state object: the members the controls and
// dialogs use, with the platform answers of a Linux desktop, and a record of
// the calls the tests check.
QtObject {
    property bool isZOLTMachine: false
    property bool isDaros: false
    property bool isKPD: false
    property bool isMacOS: false
    property bool supportMultiTask: true
    property bool enableDebug: false
    property string appVersion: "2.1.0"
    property string buildDate: "20261105"
    property string clientName: "ORV Client"
    property string graphicCardModel: "Test GPU"
    property string dataDirPath: "/tmp/orv-data"
    property var modalDialog: null
    property bool showBgOverlay: false
    property var virtualKeyboard: null
    // The removable-disk list a test installs (usbMountList(), unmountUsb(),
    // folderExists(), usbDiskChanged, unmountFinished).
    property var usbManager: null
    property real audioVolume: 0.7
    property real rememberedVolume: -1

    // Screens as available rectangles, left to right.
    property var screens: [Qt.rect(0, 0, 1920, 1080)]
    property point mousePos: Qt.point(0, 0)
    property var overlayLog: []
    property var geometryCalls: []
    property int nativeResizableCalls: 0

    // Stored login profiles (newest first) and their members by profile GUID.
    property var loginProfiles: []
    property var loginProfileMembers: ({})
    property var migrationPeerProfiles: []

    signal logoutCloseCheckNotify()

    // Saved accounts as the store lists them (entries joined by ":"), and the
    // orders asked for.
    property bool isZIDEnabled: false
    property var zidAccounts: []
    property var zidAccountOrders: []
    function getZIDAccountsHistory(order) {
        zidAccountOrders.push(order)
        return zidAccounts.slice()
    }

    function loadLoginProfileList(order) {
        return order === "ASC" ? loginProfiles.slice().reverse() : loginProfiles.slice()
    }
    function loadLoginProfileMemberList(guid, order) {
        var list = (loginProfileMembers[guid] || []).slice()
        return order === "ASC" ? list.reverse() : list
    }
    function isMigrationPeerProfile(guid) { return migrationPeerProfiles.indexOf(guid) >= 0 }

    onShowBgOverlayChanged: overlayLog.push(showBgOverlay)

    function reset() {
        isZOLTMachine = false; isDaros = false; isKPD = false; isMacOS = false
        enableDebug = false
        modalDialog = null; showBgOverlay = false; virtualKeyboard = null; usbManager = null
        dataDirPath = "/tmp/orv-data"
        audioVolume = 0.7; rememberedVolume = -1
        screens = [Qt.rect(0, 0, 1920, 1080)]
        mousePos = Qt.point(0, 0)
        overlayLog = []; geometryCalls = []; nativeResizableCalls = 0
        loginProfiles = []; loginProfileMembers = ({}); migrationPeerProfiles = []
        isZIDEnabled = false; zidAccounts = []; zidAccountOrders = []
    }

    // Times in the process's own zone (the real object uses the display zone).
    function printTime(date, format) { return Qt.formatDateTime(date, format) }
    function getTime(y, M, d, h, m, s) { return new Date(y, M, d, h, m, s) }
    function globalMousePos() { return mousePos }

    function screenIndexAt(x, y) {
        for (var i = 0; i < screens.length; ++i) {
            var s = screens[i]
            if (x >= s.x && x < s.x + s.width && y >= s.y && y < s.y + s.height)
                return i
        }
        return 0
    }

    function getCurrentScreenIndex(rect) {
        return screenIndexAt(rect.x + rect.width / 2, rect.y + rect.height / 2)
    }

    function getPrimaryScreenGeometry(rect, full) {
        return screens[getCurrentScreenIndex(rect)]
    }

    function getScreenGeometry(index, full) {
        return screens[index === undefined ? 0 : Math.max(0, Math.min(index, screens.length - 1))]
    }

    function setWindowGeometry(window, rect) {
        if (!window)
            return
        geometryCalls.push(rect)
        // as the native call does: the window's own size bindings stay
        window.setGeometry(rect.x, rect.y, rect.width, rect.height)
    }

    function setNativeWindowResizable(window, resizable) { ++nativeResizableCalls }

    function toggleAudioEnable() {
        if (audioVolume > 0.001) {
            rememberedVolume = audioVolume
            audioVolume = 0
        } else {
            audioVolume = rememberedVolume < 0 ? 1.0 : rememberedVolume
        }
    }

    function getDuvraVersion() { return "" }
    function queryXrandr() { return "" }
    function clientLog(text) { console.log(text) }
}
