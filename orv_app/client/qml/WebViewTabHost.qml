import QtQuick

// The main window's tabs of the recording server's own web pages: the event
// settings and AI task pages the camera menus ask for. One tab per kind of
// page; asking again brings that tab forward with the new address. Each tab
// is made when it is opened and goes when it is closed (by its tab button or
// by its page). The frame shows the tab named by activeKey and follows
// opened and closed in its tab row.
Item {
    id: host

    property string activeKey: ""
    readonly property alias count: pages.count
    signal opened(string key, string title)
    signal closed(string key)
    // "Edit Event" with the native event rules switched on: the frame's
    // rule wizard answers for that camera instead of a web page.
    signal nativeRuleRequested(string channelID)

    ListModel { id: pages }

    // The server's surveillance pages, signed in with the session: the
    // address the client also opens them at in the browser program.
    function serverPageUrl() {
        var extra = ""
        if (dataService.darosTokenType && dataService.darosTokenType !== "")
            extra = "&token_type=" + encodeURIComponent(dataService.darosTokenType)
        return dataService.url + "/main.html?s=" + encodeURIComponent(dataService.sid) + extra
    }
    function indexOf(key) {
        for (var i = 0; i < pages.count; ++i)
            if (pages.get(i).key === key)
                return i
        return -1
    }
    function open(key, title, url) {
        var i = indexOf(key)
        if (i >= 0)
            pages.setProperty(i, "url", url)
        else
            pages.append({ key: key, title: title, url: url })
        opened(key, title)
    }
    function close(key) {
        var i = indexOf(key)
        if (i < 0)
            return
        pages.remove(i)
        closed(key)
    }
    // The tab document of an open tab, or null.
    function tabOf(key) {
        for (var i = 0; i < tabs.count; ++i) {
            var loader = tabs.itemAt(i)
            if (loader && loader.key === key)
                return loader.item
        }
        return null
    }

    Connections {
        target: dataService
        enabled: host.enabled
        function onEditEvent(channelID) {
            if (dataService.isFederate === true)
                return
            if (setting.enableNativeEventRule === true) {
                host.nativeRuleRequested(channelID)
                return
            }
            host.open("webEventTab", qsTr("Edit Event"), host.serverPageUrl())
        }
        function onEditAITask(channelID) {
            host.open("webAITaskTab", qsTr("AI Task"), host.serverPageUrl())
        }
    }

    Repeater {
        id: tabs
        model: pages
        delegate: Loader {
            objectName: "webViewTab_" + model.key
            readonly property string key: model.key
            anchors.fill: parent
            visible: host.activeKey === key
            source: "qrc:/WebViewTab.qml"
            onLoaded: {
                item.url = Qt.binding(function() { return model.url })
                // The page asks from inside the web channel's call: the tab
                // goes once that call has returned.
                item.close.connect(function() { Qt.callLater(host.close, key) })
            }
        }
    }
}
