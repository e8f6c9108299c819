import QtQuick
import QtQuick.Controls
import QtQuick.Window

// The "ZOLT account" tab of the add-servers popup: signs the maker's cloud
// accounts in (region question first when needed) and out, loads their
// devices through oauthManager and lists them, one row per device and server
// type, in a ZidDeviceList. A click hands the host (index, server record).
//
// The host binds `shown` to its own visibility (showing loads every stored
// account; hiding empties both lists), hides the tab button while `available`
// is false, passes the record its server form shows as `formRecord`, and
// reacts to formDeviceUpdated (a fresh login capability, token or cloud name
// of that device), selectionCleared (Refresh dropped this tab's selection:
// the form is to be cleared) and profilesChanged (a sign-out removed login
// profile rows: reload the login screen's list).
Item {
    id: tab
    objectName: "zidAccountTab"

    readonly property string title: qsTr("ZOLT account")
    readonly property bool available: !!globalData.isZIDEnabled && typeof oauthManager !== "undefined"
                                      && oauthManager !== null
    property bool shown: false
    property string searchText: ""
    property var alreadyAddedFn: function (ip, port, securePort, useSSL, serverType) { return false }
    property int selectedIndex: -1
    property bool showSelectionVisual: false
    // The server form's record (deviceID, serverType) or null.
    property var formRecord: null
    // The longest a background load may keep the loading state, in ms.
    property int watchdogMs: 15000

    readonly property bool loading: _loading
    readonly property bool manualSignIn: _manualSignIn
    readonly property bool accountPopupOpen: accountPopup.opened
    readonly property alias accountModel: accounts
    readonly property alias deviceModel: devices
    readonly property alias deviceList: list
    readonly property alias regionPopup: region
    readonly property alias waitingDialog: waiting
    readonly property alias messageBox: message
    readonly property alias signOutBox: signOutConfirm

    signal itemClicked(int index, var record)
    signal formDeviceUpdated(var fields)
    signal selectionCleared()
    signal profilesChanged()

    property bool _loading: false
    property bool _manualSignIn: false
    property string _signOutEmail: ""

    function _setLoading() {
        _loading = true
        watchdog.interval = watchdogMs
        watchdog.restart()
    }
    function _endLoading() {
        _loading = false
        watchdog.stop()
    }
    function _accountIndex(email) {
        for (var i = 0; i < accounts.count; ++i)
            if (accounts.get(i).userEmail === email)
                return i
        return -1
    }
    function _clearAll() {
        accounts.clear()
        devices.clear()
    }

    // "Add Account" and the list's sign-in offer.
    function startSignIn() {
        if (!available)
            return
        if (setting.showRegionSelectionDialog || setting.zidRegion === "unknown") {
            region.open()
            return
        }
        _beginSignIn()
    }
    function _beginSignIn() {
        _manualSignIn = true
        waiting.open()
        oauthManager.zidLogin()
    }

    // Loads every stored account's devices (a pass already running makes
    // the manager's call a no-op).
    function load() {
        if (!available)
            return
        _setLoading()
        oauthManager.loadAllZidAccounts()
    }
    // "Refresh": only with a signed-in account.
    function refresh() {
        if (!available || accounts.count === 0)
            return
        if (selectedIndex >= 0) {
            selectedIndex = -1
            selectionCleared()
        }
        _setLoading()
        _clearAll()
        oauthManager.loadAllZidAccounts()
    }

    function askSignOut(email) {
        _signOutEmail = email
        signOutConfirm.description = qsTr("Are you sure you want to sign out of ZOLT account (%1)?").arg(email)
            + "\n\n" + qsTr("All connection profiles and group memberships that were imported via this account will be removed from this client.")
        signOutConfirm.show()
    }

    // Removes what the account brought: its members of the login profiles
    // (newest profile first; a profile left without members goes too), its
    // account and device rows, its rows here. Nothing goes to the cloud.
    function signOut(email) {
        var ai = _accountIndex(email)
        if (ai < 0)
            return
        var userID = accounts.get(ai).userID
        // Servers added by hand carry no user id: an account whose id is not
        // known yet must not take them with it.
        if (userID !== "") {
            var profiles = globalData.loadLoginProfileList("DESC")
            for (var p = 0; p < profiles.length; ++p) {
                var guid = profiles[p].profileGUID
                var members = globalData.loadLoginProfileMemberList(guid)
                var removed = 0
                for (var m = 0; m < members.length; ++m) {
                    if (members[m].userID === userID && globalData.removeServerMemberFromLoginProfile(guid, members[m].memberGUID))
                        ++removed
                }
                if (removed > 0 && removed === members.length) {
                    console.log("[ZidAccountTab] sign-out removes the emptied login profile", profiles[p].profileName)
                    globalData.removeLoginProfileAndMembers(guid)
                }
            }
            globalData.removeZIDAccountHistory(userID)
            globalData.removeZIDDevicesConnectionHistory(userID)
        }
        for (var d = devices.count - 1; d >= 0; --d)
            if (devices.get(d).userEmail === email)
                devices.remove(d)
        accounts.remove(ai)
        if (accounts.count === 0)
            accountPopup.close()
        profilesChanged()
    }

    function _showMessage(title, text) {
        message.title = title
        message.description = text
        message.show()
    }

    onShownChanged: {
        if (shown) {
            load()
        } else {
            _clearAll()
            _manualSignIn = false
            accountPopup.close()
        }
    }
    Component.onCompleted: if (shown) load()

    ListModel { id: accounts }
    ListModel { id: devices }

    Timer {
        id: watchdog
        repeat: false
        onTriggered: tab._loading = false
    }

    Connections {
        target: tab.available ? oauthManager : null
        ignoreUnknownSignals: true
        function onAccessTokenReady() { waiting.close() }
        function onZidAccountSigningIn(userEmail, userID) {
            var i = tab._accountIndex(userEmail)
            if (i >= 0) {
                if (accounts.get(i).userID === "")
                    accounts.setProperty(i, "userID", userID)
            } else {
                accounts.append({ userEmail: userEmail, userID: userID, isLoading: true })
            }
        }
        function onNewZidDeviceAdded(userID, userEmail, accessToken, refreshToken, deviceID, cloudDeviceName,
                                     serverHostName, lanPort, lanSecurePort, serverType, deviceCategory,
                                     zidLoginEnabled) {
            var form = tab.formRecord
            if (deviceID !== "" && form && form.deviceID === deviceID && form.serverType !== "ORV Center") {
                var fields = { zidLoginEnabled: zidLoginEnabled }
                if (accessToken !== "")
                    fields.accessToken = accessToken
                if (cloudDeviceName !== "")
                    fields.cloudDeviceName = cloudDeviceName
                tab.formDeviceUpdated(fields)
            }
            for (var i = 0; i < devices.count; ++i) {
                var r = devices.get(i)
                if (r.deviceID === deviceID && r.serverType === serverType) {
                    console.log("[ZidAccountTab] skipped a duplicate device row:", deviceID, serverType)
                    return
                }
            }
            var center = serverType === "ORV Center"
            devices.append({ serverName: serverHostName, ip: serverHostName, port: lanPort,
                             securePort: lanSecurePort, useSSL: center, forceSSL: center, serverType: serverType,
                             userID: userID, userEmail: userEmail, accessToken: accessToken,
                             refreshToken: refreshToken, deviceID: deviceID, cloudDeviceName: cloudDeviceName,
                             deviceCategory: deviceCategory, zidLoginEnabled: zidLoginEnabled })
        }
        function onZidDevicesAddedSucceed(userEmail) {
            var userID = ""
            for (var d = 0; d < devices.count; ++d)
                if (devices.get(d).userEmail === userEmail) {
                    userID = devices.get(d).userID
                    break
                }
            var i = tab._accountIndex(userEmail)
            var wasLoaded = false
            if (i >= 0) {
                wasLoaded = !accounts.get(i).isLoading
                accounts.setProperty(i, "isLoading", false)
                if (userID !== "")
                    accounts.setProperty(i, "userID", userID)
            } else {
                accounts.append({ userEmail: userEmail, userID: userID, isLoading: false })
            }
            if (!tab._manualSignIn)
                return
            tab._manualSignIn = false
            if (wasLoaded)
                tab._showMessage(qsTr("Already signed in"),
                                 qsTr("This ZOLT account (%1) is already signed in.").arg(userEmail))
            else if (devices.count === 0)
                tab._showMessage(qsTr("Successfully signed in"), qsTr("No surveillance systems found on this ZOLT account."))
            else
                tab._showMessage(qsTr("Successfully signed in"),
                                 qsTr("Your ZOLT account devices are now available in the ZOLT account tab."))
        }
        function onZidAccountsLoadingFinished() { tab._endLoading() }
    }

    Row {
        id: header
        objectName: "zidHeader"
        anchors.right: parent.right
        height: 36
        spacing: 10
        PanelTextButton {
            objectName: "zidRefresh"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Refresh")
            enabled: accounts.count > 0
            onClicked: tab.refresh()
        }
        PanelTextButton {
            objectName: "zidAddAccount"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Add Account")
            onClicked: tab.startSignIn()
        }
        Item {
            id: accountIcon
            objectName: "zidAccountIcon"
            anchors.verticalCenter: parent.verticalCenter
            visible: accounts.count > 0
            width: 32
            height: 32
            readonly property bool badgeShown: accounts.count >= 2
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: "#3a4149"
                border.color: accountArea.containsMouse ? "#1c8ae7" : "#4a525b"
                ZoltText { anchors.centerIn: parent; text: "@"; color: "white" }
            }
            Rectangle {
                objectName: "zidAccountBadge"
                visible: accountIcon.badgeShown
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: -4
                width: Math.max(16, badgeText.implicitWidth + 6)
                height: 16
                radius: 8
                color: "#1c8ae7"
                ZoltText { id: badgeText; anchors.centerIn: parent; text: accounts.count; fontSize: 10; color: "white" }
            }
            MouseArea {
                id: accountArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: accountPopup.opened ? accountPopup.close() : accountPopup.open()
            }
        }
    }

    ZidDeviceList {
        id: list
        anchors.top: header.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        deviceDelegateModel: devices
        hasLoggedInAccounts: accounts.count > 0
        isLoading: tab._loading
        searchText: tab.searchText
        alreadyAddedFn: tab.alreadyAddedFn
        selectedIndex: tab.selectedIndex
        showSelectionVisual: tab.showSelectionVisual
        secondColumnTitle: qsTr("Cloud Device Name")
        onSignInRequested: tab.startSignIn()
        onItemClicked: function (index, record) {
            tab.selectedIndex = index
            tab.itemClicked(index, record)
        }
    }

    Popup {
        id: accountPopup
        objectName: "zidAccountPopup"
        parent: accountIcon
        x: accountIcon.width - width
        y: accountIcon.height + 4
        width: 300
        height: Math.min(300, popupColumn.implicitHeight + 16)
        padding: 8
        closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
        background: Rectangle { color: "#262a2f"; border.color: "#4a525b"; radius: 4 }
        Column {
            id: popupColumn
            width: parent.width
            spacing: 6
            ZoltText { text: qsTr("Signed in accounts"); color: "white" }
            ListView {
                objectName: "zidAccountRows"
                width: parent.width
                height: Math.min(contentHeight, 300 - 16 - 30)
                clip: true
                model: accounts
                delegate: Item {
                    width: ListView.view.width
                    height: 36
                    Rectangle {
                        id: avatar
                        width: 24; height: 24; radius: 12
                        anchors.verticalCenter: parent.verticalCenter
                        color: "#4a525b"
                        ZoltText { anchors.centerIn: parent; text: model.userEmail.charAt(0).toUpperCase(); color: "white" }
                    }
                    ZoltText {
                        x: avatar.width + 8
                        width: parent.width - x - 36
                        anchors.verticalCenter: parent.verticalCenter
                        text: model.userEmail
                        elide: Text.ElideRight
                        color: "#e6e6e6"
                        TooltipArea { anchors.fill: parent; tooltip: model.userEmail }
                    }
                    LoadingIcon {
                        objectName: "zidAccountBusy"
                        visible: model.isLoading
                        width: 20; height: 20
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        TooltipArea { anchors.fill: parent; tooltip: qsTr("Signing in...") }
                    }
                    PanelTextButton {
                        objectName: "zidSignOut"
                        visible: !model.isLoading
                        minimumWidth: 28
                        text: "\u23FB"
                        tooltip: qsTr("Sign out")
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        onClicked: tab.askSignOut(model.userEmail)
                    }
                }
            }
        }
    }

    ZidRegionPopup {
        id: region
        onAccepted: tab._beginSignIn()
    }

    // "Please wait." while the browser sign-in runs; it closes when the
    // tokens arrive, or by the operator.
    FocusScope {
        id: waiting
        objectName: "zidWaiting"
        visible: false
        z: 6000
        width: 360
        height: 120
        function open() {
            visible = true
            var w = Window.window
            var p = tab.mapFromItem(null, ((w ? w.width : tab.width) - width) / 2,
                                    ((w ? w.height : tab.height) - height) / 2)
            x = Math.round(p.x)
            y = Math.round(p.y)
        }
        function close() { visible = false }
        onVisibleChanged: globalData.showBgOverlay = visible
        Rectangle { anchors.fill: parent; color: "#262a2f"; border.color: "#4a525b"; radius: 4 }
        MouseArea { anchors.fill: parent }
        WindowTitleBar {
            id: waitingTitle
            width: parent.width
            height: 44
            title: qsTr("Please wait.")
            onClose: waiting.close()
        }
        LoadingIcon {
            width: 32; height: 32
            anchors.horizontalCenter: parent.horizontalCenter
            y: waitingTitle.height + 12
        }
    }

    ConfirmPopup {
        id: message
        objectName: "zidMessage"
        cancelBtnText: ""
    }
    ConfirmPopup {
        id: signOutConfirm
        objectName: "zidSignOutConfirm"
        title: qsTr("Sign Out")
        okBtnText: qsTr("Sign Out")
        cancelBtnText: qsTr("Cancel")
        onAccept: tab.signOut(tab._signOutEmail)
    }
}
