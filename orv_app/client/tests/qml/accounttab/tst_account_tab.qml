import QtQuick
import QtTest
import "qrc:/component"

// The account screens on the real sign-in manager and the simulator's
// account service: the region popup's rules and size, the browser sign-in's
// messages, one row per (device, server type) with the Center row locked to
// TLS, the category badges and the account count, the loading watchdog and
// sign-out on the real database.
TestCase {
    id: tc
    name: "ZidAccountTab"
    when: windowShown

    Item { id: stage; width: 800; height: 500 }
    Component { id: tabComponent; ZidAccountTab { anchors.fill: parent } }
    SignalSpy { id: finished; target: oauthManager; signalName: "zidAccountsLoadingFinished" }
    SignalSpy { id: clicked; signalName: "itemClicked" }
    SignalSpy { id: regionAccepted; signalName: "accepted" }

    function init() {
        stage.parent = tc.parent
        tc.Window.window.width = 900
        tc.Window.window.height = 600
        accountSetup.reset()
        setting.zidRegion = "Global"
        setting.showRegionSelectionDialog = false
        finished.clear()
    }

    function make(props) {
        var t = createTemporaryObject(tabComponent, stage, props || {})
        clicked.target = t
        clicked.clear()
        return t
    }
    function rowsOf(t) {
        var out = []
        for (var i = 0; i < t.deviceModel.count; ++i) {
            var r = t.deviceModel.get(i)
            out.push(r.deviceID + "/" + r.serverType)
        }
        return out.sort()
    }
    function signIn(t) {
        t.startSignIn()
        tryVerify(function () { return t.messageBox.visible }, 30000, "a sign-in message")
    }
    function waitLoaded(t) {
        tryVerify(function () { return !t.loading }, 30000)
        tryVerify(function () { return finished.count > 0 }, 30000)
    }

    function test_regionPopupRules() {
        setting.zidRegion = "unknown"
        setting.showRegionSelectionDialog = true
        var t = make()
        var popup = t.regionPopup
        regionAccepted.target = popup
        regionAccepted.clear()
        var opened = accountSetup.browserOpened()
        t.startSignIn()
        verify(popup.visible)
        verify(!findChild(popup, "regionConfirm").enabled, "Confirm waits for a region")
        verify(!findChild(popup, "regionDoNotShow").enabled, "the box waits for a region")
        compare(popup.width, 450)
        compare(popup.height, 256 + 21 * Math.max(0, popup.messageLineCount - 2))
        verify(popup.messageLineCount >= 2)

        // Cancelled: nothing starts, nothing is stored.
        mouseClick(findChild(popup, "regionChina"))
        compare(popup.region, "China")
        mouseClick(findChild(popup, "regionCancel"))
        verify(!popup.visible)
        compare(setting.zidRegion, "unknown")
        compare(setting.showRegionSelectionDialog, true)
        compare(regionAccepted.count, 0)
        compare(accountSetup.browserOpened(), opened)
        verify(!t.manualSignIn)

        // Shown again: the copies come from the settings afresh.
        t.startSignIn()
        compare(popup.region, "unknown")
        mouseClick(findChild(popup, "regionGlobal"))
        verify(findChild(popup, "regionConfirm").enabled)
        verify(!findChild(popup, "regionDoNotShow").checked)
        mouseClick(findChild(popup, "regionDoNotShow"))
        verify(findChild(popup, "regionDoNotShow").checked)
        compare(setting.showRegionSelectionDialog, true, "only Confirm stores")
        mouseClick(findChild(popup, "regionConfirm"))
        verify(!popup.visible)
        compare(regionAccepted.count, 1)
        compare(setting.zidRegion, "Global")
        compare(setting.showRegionSelectionDialog, false)
        // Confirm goes on with the sign-in.
        verify(t.manualSignIn)
        verify(t.waitingDialog.visible)
        tryVerify(function () { return accountSetup.browserOpened() === opened + 1 }, 5000)
        tryVerify(function () { return t.messageBox.visible }, 30000)

        // A region chosen and the box ticked: no question next time.
        t.messageBox.close()
        t.startSignIn()
        verify(!popup.visible)
        verify(t.waitingDialog.visible)
        tryVerify(function () { return t.messageBox.visible }, 30000)
    }

    function test_regionPopupNarrowWindow() {
        var w = tc.Window.window
        w.width = 400
        var t = make()
        tryCompare(t.regionPopup, "width", 360)
        w.width = 900
        tryCompare(t.regionPopup, "width", 450)
    }

    function test_signInMessagesAndRows() {
        var t = make({ shown: true })
        waitLoaded(t)
        compare(t.deviceList.stateText, "Sign in with your ZOLT account to access your registered devices")
        signIn(t)
        verify(!t.waitingDialog.visible, "closed when the tokens arrived")
        compare(t.messageBox.title, "Successfully signed in")
        compare(t.messageBox.description, "Your ZOLT account devices are now available in the ZOLT account tab.")
        // Hall runs Pro and Center; the shared list names Hall's Pro again:
        // one row per (device, type).
        compare(rowsOf(t), ["dev-hall/ORV Center", "dev-hall/ORV Pro", "dev-lobby/ORV Surveillance"])
        compare(t.accountModel.count, 1)
        compare(t.accountModel.get(0).userEmail, "op@example.com")
        compare(t.accountModel.get(0).userID, "zid-op")
        verify(!t.accountModel.get(0).isLoading)

        // The Center row: TLS on and locked, in the row and in the record.
        var list = t.deviceList
        var center = -1
        for (var i = 0; i < list.rows.count; ++i)
            if (list.rows.get(i).record.serverType === "ORV Center")
                center = i
        verify(center >= 0)
        list.activate(center)
        compare(clicked.count, 1)
        var rec = clicked.signalArguments[0][1]
        compare(rec.useSSL, true)
        compare(rec.forceSSL, true)
        compare(rec.deviceID, "dev-hall")
        compare(rec.port, "8080")
        compare(rec.securePort, "8443")
        compare(rec.cloudDeviceName, "Hall Cloud")
        compare(rec.category, "ZIDDevice")
        verify(rec.accessToken !== "")
        for (var j = 0; j < list.rows.count; ++j)
            if (list.rows.get(j).record.serverType === "ORV Pro")
                compare(list.rows.get(j).record.forceSSL, false)

        // The same account again.
        t.messageBox.close()
        signIn(t)
        compare(t.messageBox.title, "Already signed in")
        compare(t.messageBox.description, "This ZOLT account (op@example.com) is already signed in.")
        compare(t.accountModel.count, 1)
        compare(rowsOf(t).length, 3)
    }

    function test_signInWithoutDevices() {
        accountSetup.signInAs("zid-empty")
        var t = make({ shown: true })
        waitLoaded(t)
        signIn(t)
        compare(t.messageBox.title, "Successfully signed in")
        compare(t.messageBox.description, "No surveillance systems found on this ZOLT account.")
        compare(t.deviceList.stateText, "No surveillance systems found")
    }

    function test_badgesAndAccountPopup() {
        verify(accountSetup.storeAccount("zid-op", "op@example.com"))
        var t = make({ shown: true })
        waitLoaded(t)
        var icon = findChild(t, "zidAccountIcon")
        verify(icon.visible)
        verify(!findChild(t, "zidAccountBadge").visible, "one account: no count")
        var rows = t.deviceList.rows
        var badges = {}
        for (var i = 0; i < rows.count; ++i)
            badges[rows.get(i).record.deviceID + "/" + rows.get(i).record.serverType] = rows.get(i).badge
        compare(badges["dev-hall/ORV Pro"], "", "owned: no badge, though the shared list has it too")
        compare(badges["dev-hall/ORV Center"], "")
        compare(badges["dev-lobby/ORV Surveillance"], "Shared")

        verify(accountSetup.storeAccount("zid-two", "two@example.com"))
        finished.clear()
        mouseClick(findChild(t, "zidRefresh"))
        verify(t.loading)
        waitLoaded(t)
        compare(t.accountModel.count, 2)
        verify(findChild(t, "zidAccountBadge").visible)
        compare(rowsOf(t), ["dev-hall/ORV Center", "dev-hall/ORV Pro", "dev-lobby/ORV Surveillance", "dev-t/ORV Pro"])

        mouseClick(icon)
        tryVerify(function () { return t.accountPopupOpen })
        verify(findChild(t, "zidAccountPopup").width === 300)
        verify(findChild(t, "zidAccountPopup").height <= 300)
        // A click outside closes it.
        mouseClick(stage, 20, 450)
        tryVerify(function () { return !t.accountPopupOpen })
    }

    // The device the server form shows, seen again: its login capability,
    // token and cloud name go to the form, unless it is a Center. Refresh
    // drops a selection of this tab.
    function test_formDeviceAndSelection() {
        verify(accountSetup.storeAccount("zid-op", "op@example.com"))
        var t = make({ formRecord: { deviceID: "dev-hall", serverType: "ORV Pro" } })
        var updates = createTemporaryObject(spyComponent, tc, { target: t, signalName: "formDeviceUpdated" })
        var cleared = createTemporaryObject(spyComponent, tc, { target: t, signalName: "selectionCleared" })
        t.shown = true
        waitLoaded(t)
        // Hall twice in the owned list (Pro, Center) and once in the shared one.
        compare(updates.count, 3)
        var f = updates.signalArguments[0][0]
        compare(f.zidLoginEnabled, true)
        compare(f.cloudDeviceName, "Hall Cloud")
        verify(f.accessToken !== "")
        compare(updates.signalArguments[2][0].zidLoginEnabled, false, "the shared entry has no login")

        t.formRecord = { deviceID: "dev-hall", serverType: "ORV Center" }
        updates.clear()
        finished.clear()
        t.refresh()
        compare(cleared.count, 0, "nothing was selected")
        waitLoaded(t)
        compare(updates.count, 0)

        t.deviceList.activate(0)
        compare(t.selectedIndex, 0)
        finished.clear()
        t.refresh()
        compare(cleared.count, 1)
        compare(t.selectedIndex, -1)
        waitLoaded(t)
    }

    // The watchdog ends a stuck load; Refresh meanwhile empties both lists
    // and starts nothing new.
    function test_loadingWatchdog() {
        verify(accountSetup.storeAccount("zid-op", "op@example.com"))
        accountSetup.stallTokens(3)
        var t = make({ watchdogMs: 400 })
        var tokensBefore = accountSetup.requestsTo("/zid/oauth/token")
        t.shown = true
        verify(t.loading)
        tryVerify(function () { return !t.loading }, 2500, "the watchdog ends the loading state")
        compare(finished.count, 0, "the pass still runs")
        // An account row arrives only after the stalled refresh; none yet,
        // so Refresh is off. Give it one and refresh during the pass.
        t.accountModel.append({ userEmail: "op@example.com", userID: "zid-op", isLoading: true })
        t.deviceModel.append({ deviceID: "x", serverType: "ORV Pro", userEmail: "op@example.com" })
        t.refresh()
        verify(t.loading)
        compare(t.accountModel.count, 0)
        compare(t.deviceModel.count, 0)
        tryVerify(function () { return finished.count === 1 }, 15000)
        verify(!t.loading)
        compare(accountSetup.requestsTo("/zid/oauth/token"), tokensBefore + 1, "one pass, one refresh")
        compare(rowsOf(t), ["dev-hall/ORV Center", "dev-hall/ORV Pro", "dev-lobby/ORV Surveillance"])
    }

    function member(profile, guid, ip, userID, email) {
        return globalData.writeServerToLoginProfile(profile, guid, ip, "80", "443", false, "admin", "pw",
                                                    "srv-" + guid, "Linux", "ORV Pro", "", "", "", "", "",
                                                    userID === "" ? "" : "dev-" + guid, "", userID, email)
    }
    function profileNames() {
        var out = []
        var list = globalData.loadLoginProfileList("DESC")
        for (var i = 0; i < list.length; ++i)
            out.push(list[i].profileName)
        return out.sort()
    }
    function memberGuids(name) {
        var list = globalData.loadLoginProfileList("DESC")
        for (var i = 0; i < list.length; ++i)
            if (list[i].profileName === name) {
                var out = []
                var ms = globalData.loadLoginProfileMemberList(list[i].profileGUID)
                for (var j = 0; j < ms.length; ++j)
                    out.push(ms[j].memberGUID)
                return out.sort()
            }
        return null
    }

    // Sign-out takes the account's members out of every login profile and
    // deletes the profiles it empties; others stay, also servers added by
    // hand in the same profile.
    function test_signOutOnTheDatabase() {
        verify(accountSetup.storeAccount("zid-op", "op@example.com"))
        verify(accountSetup.storeAccount("zid-two", "two@example.com"))
        var mixed = "{11111111-0000-0000-0000-000000000001}"
        var only = "{11111111-0000-0000-0000-000000000002}"
        var other = "{11111111-0000-0000-0000-000000000003}"
        verify(globalData.updateLoginProfile(mixed, "Mixed", true))
        verify(member(mixed, "m-op", "10.0.0.1", "zid-op", "op@example.com"))
        verify(member(mixed, "m-hand", "10.0.0.2", "", ""))
        verify(globalData.updateLoginProfile(only, "OnlyOp", true))
        verify(member(only, "o-op1", "10.0.0.3", "zid-op", "op@example.com"))
        verify(member(only, "o-op2", "10.0.0.4", "zid-op", "op@example.com"))
        verify(globalData.updateLoginProfile(other, "Other", false))
        verify(member(other, "t-two", "10.0.0.5", "zid-two", "two@example.com"))

        var t = make({ shown: true })
        var changed = createTemporaryObject(spyComponent, tc, { target: t, signalName: "profilesChanged" })
        waitLoaded(t)
        compare(t.accountModel.count, 2)
        t.askSignOut("op@example.com")
        verify(t.signOutBox.visible)
        compare(t.signOutBox.title, "Sign Out")
        compare(t.signOutBox.description, "Are you sure you want to sign out of ZOLT account (op@example.com)?\n\n"
                + "All connection profiles and group memberships that were imported via this account will be removed from this client.")
        mouseClick(findChild(t.signOutBox, "okButton"))
        compare(changed.count, 1)

        compare(profileNames(), ["Mixed", "Other"])
        compare(memberGuids("Mixed"), ["m-hand"])
        compare(memberGuids("Other"), ["t-two"])
        var accounts = globalData.getZIDAccountsHistory("")
        compare(accounts.length, 1)
        verify(accounts[0].indexOf("zid-two:") === 0)
        var devices = globalData.getZIDDevicesHistory("")
        for (var i = 0; i < devices.length; ++i)
            verify(devices[i].indexOf("zid-op:") !== 0, devices[i])
        compare(t.accountModel.count, 1)
        compare(rowsOf(t), ["dev-t/ORV Pro"])
        for (var p = 0; p < 3; ++p)
            globalData.removeLoginProfileAndMembers([mixed, only, other][p])
    }

    // An account listed before its user id is known signs out without
    // taking the servers added by hand (they carry no user id) with it.
    function test_signOutWithoutUserId() {
        var guid = "{11111111-0000-0000-0000-000000000004}"
        verify(globalData.updateLoginProfile(guid, "ByHand", true))
        verify(member(guid, "h-1", "10.0.0.6", "", ""))
        var t = make()
        t.accountModel.append({ userEmail: "early@example.com", userID: "", isLoading: true })
        t.signOut("early@example.com")
        compare(t.accountModel.count, 0)
        compare(memberGuids("ByHand"), ["h-1"])
        globalData.removeLoginProfileAndMembers(guid)
    }

    // Cancel keeps everything.
    function test_signOutCancelled() {
        verify(accountSetup.storeAccount("zid-op", "op@example.com"))
        var t = make({ shown: true })
        waitLoaded(t)
        t.askSignOut("op@example.com")
        mouseClick(findChild(t.signOutBox, "cancelButton"))
        compare(t.accountModel.count, 1)
        compare(globalData.getZIDAccountsHistory("").length, 1)
    }

    // Hiding the popup empties the lists and forgets the manual sign-in.
    function test_hidingClears() {
        verify(accountSetup.storeAccount("zid-op", "op@example.com"))
        var t = make({ shown: true })
        waitLoaded(t)
        verify(t.deviceModel.count > 0)
        t.shown = false
        compare(t.deviceModel.count, 0)
        compare(t.accountModel.count, 0)
        verify(!t.manualSignIn)
    }

    Component { id: spyComponent; SignalSpy {} }
}
