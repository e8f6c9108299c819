import QtQuick
import QtTest
import "qrc:/component"

// The account-device picker: its state texts, the sign-in offer, the
// "Shared" / "Organization" labels, filter and header sort (with the order
// index), records handed on with the account's tokens, greyed rows.
TestCase {
    id: tc
    name: "ZidDeviceList"
    when: windowShown

    Item { id: stage; width: 800; height: 500 }
    function init() { stage.parent = tc.parent }

    Component { id: listComponent; ZidDeviceList { anchors.fill: parent } }
    SignalSpy { id: clicked; signalName: "itemClicked" }
    SignalSpy { id: signIn; signalName: "signInRequested" }
    ListModel { id: liveModel }

    function device(name, ip, type, category) {
        return { serverName: name, ip: ip, port: 80, securePort: 443, useSSL: true, serverType: type,
                 deviceID: "dev-" + name, cloudDeviceName: "cloud-" + name, userID: "u1",
                 userEmail: "a@example.com", accessToken: "at", refreshToken: "rt",
                 zidLoginEnabled: true, deviceCategory: category }
    }
    readonly property var devices: [device("beta", "10.0.0.2", "ORV Pro", "organization"),
                                    device("alpha", "10.0.0.9", "ORV Center", "sharedToMe"),
                                    device("gamma", "10.0.0.1", "ORV Pro", "myDevice")]

    function make(props) {
        var l = createTemporaryObject(listComponent, stage, props)
        clicked.target = l; clicked.clear()
        signIn.target = l; signIn.clear()
        return l
    }
    function names(l) {
        var out = []
        for (var i = 0; i < l.rows.count; ++i)
            out.push(l.rows.get(i).record.serverName)
        return out
    }

    function test_states_data() {
        return [
            { tag: "loading", props: { isLoading: true, hasLoggedInAccounts: true }, text: "Loading...", signIn: false },
            { tag: "no account", props: { hasLoggedInAccounts: false, deviceDelegateModel: [] },
              text: "Sign in with your ZOLT account to access your registered devices", signIn: true },
            { tag: "no devices", props: { hasLoggedInAccounts: true, deviceDelegateModel: [] },
              text: "No surveillance systems found", signIn: false },
            { tag: "nothing matches", props: { hasLoggedInAccounts: true, searchText: "zzz" },
              text: "No servers match your search", signIn: false },
            { tag: "no account, a search text", props: { hasLoggedInAccounts: false, searchText: "zzz" },
              text: "No servers match your search", signIn: false },
            { tag: "rows", props: { hasLoggedInAccounts: true }, text: "", signIn: false }
        ]
    }
    function test_states(d) {
        var p = d.props
        if (p.deviceDelegateModel === undefined)
            p.deviceDelegateModel = devices
        var l = make(p)
        compare(l.stateText, d.text)
        var button = findChild(l, "zidSignIn")
        compare(button.visible, d.signIn)
        if (d.signIn) {
            mouseClick(button)
            compare(signIn.count, 1)
        }
    }

    function test_sortFilterAndBadges() {
        var l = make({ hasLoggedInAccounts: true, deviceDelegateModel: devices })
        compare(names(l), ["alpha", "beta", "gamma"])
        compare(l.sortOrderIndex, 0)
        compare(l.rows.get(0).badge, "Shared")
        compare(l.rows.get(1).badge, "Organization")
        compare(l.rows.get(2).badge, "")
        l.sortBy(0)
        compare(names(l), ["gamma", "beta", "alpha"])
        compare(l.sortOrderIndex, 1)
        l.sortBy(1)
        compare(names(l), ["gamma", "beta", "alpha"]) // 10.0.0.1, .2, .9
        compare(l.sortOrderIndex, 2)
        l.sortBy(2)
        compare(l.rows.get(0).record.serverType, "ORV Center")
        compare(l.sortOrderIndex, 4)
        l.searchText = "CLOUD-g"
        compare(names(l), ["gamma"])
        l.searchText = "10.0.0.9"
        compare(names(l), ["alpha"])

        var fixed = make({ hasLoggedInAccounts: true, deviceDelegateModel: devices, sortable: false })
        fixed.sortBy(0)
        compare(names(fixed), ["beta", "alpha", "gamma"]) // as delivered
    }

    function test_clickAndAdded() {
        var l = make({ hasLoggedInAccounts: true, deviceDelegateModel: devices,
                       alreadyAddedFn: function (ip, port, sp, ssl, type) { return ip === "10.0.0.2" } })
        l.activate(1) // beta: already added
        compare(clicked.count, 0)
        l.activate(0) // alpha, source index 1
        compare(clicked.count, 1)
        compare(clicked.signalArguments[0][0], 1)
        var r = clicked.signalArguments[0][1]
        compare(r.category, "ZIDDevice")
        compare(r.deviceID, "dev-alpha")
        compare(r.accessToken, "at")
        compare(r.refreshToken, "rt")
        compare(r.zidLoginEnabled, true)
        compare(r.useSSL, true)
        compare(r.port, "80")
    }

    function test_listModelFollowsChanges() {
        liveModel.clear()
        var l = make({ hasLoggedInAccounts: true, deviceDelegateModel: liveModel })
        compare(l.stateText, "No surveillance systems found")
        liveModel.append(device("delta", "10.0.0.4", "ORV Pro", "myDevice"))
        compare(names(l), ["delta"])
        liveModel.setProperty(0, "serverName", "epsilon")
        compare(names(l), ["epsilon"])
        liveModel.clear()
        compare(l.rows.count, 0)
    }
}
