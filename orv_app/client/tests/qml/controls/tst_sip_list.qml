import QtQuick
import QtTest
import "qrc:/component"

// The intercom call list over a SIP information object that behaves as the
// session's: names with and without the index, "Removed Channel" for a gone
// or unviewable camera, height rules, the ring following calling and muted
// calls, accept, and a calling camera's disconnection.
TestCase {
    id: tc
    name: "SipCallingList"
    when: windowShown

    Item { id: stage; width: 600; height: 400 }

    Component {
        id: callComponent
        QtObject {
            property string channelID: ""
            property string notifyID: ""
            property int status: 0
            property bool muteRing: false
        }
    }
    Component {
        id: sipComponent
        QtObject {
            property var sipInfoList: []
            property var disconnected: []
            function callingChannelDisconnected(id) {
                disconnected.push(id)
                for (var i = 0; i < sipInfoList.length; ++i)
                    if (sipInfoList[i].notifyID === id && sipInfoList[i].status === 0)
                        sipInfoList[i].status = 2
            }
        }
    }
    Component {
        id: ringComponent
        QtObject {
            property bool playing: false
            property int plays: 0
            function play() { playing = true; ++plays }
            function stop() { playing = false }
        }
    }
    Component { id: listComponent; SipCallingList { width: 400 } }
    SignalSpy { id: accepted; signalName: "acceptSip" }

    property var sip: null
    property var ring: null
    function init() {
        stage.parent = tc.parent
        dataService.reset()
        setting.reset()
        dataService.channels = ({ "c1": { channelName: "Door", channelIndex: 0 },
                                  "c2": { channelName: "Gate", channelIndex: 4 },
                                  "c3": { channelName: "Old", channelIndex: 7, isRemoved: true },
                                  "c4": { channelName: "Secret", channelIndex: 8 } })
        dataService.accessright = ({ viewShowRight: function () { return true },
                                     getArdunChannelRight: function (id) {
                                         return id === "c4" ? { videoRight: false } : { videoRight: true } } })
        sip = createTemporaryObject(sipComponent, tc)
        ring = createTemporaryObject(ringComponent, tc)
        dataService.sipInfo = sip
    }
    function call(channel, id, status) {
        return createTemporaryObject(callComponent, tc, { channelID: channel, notifyID: id, status: status || 0 })
    }
    function make() {
        var l = createTemporaryObject(listComponent, stage, { ringPlayer: ring })
        accepted.target = l
        accepted.clear()
        return l
    }

    function test_namesAndHeight() {
        var l = make()
        compare(l.height, 55)
        sip.sipInfoList = [call("c1", "n1"), call("c2", "n2"), call("c3", "n3"), call("c4", "n4"), call("c9", "n9")]
        compare(l.height, 5 * l.rowHeight)
        compare(l.channelLabel("c1"), "Door")
        setting.showChannelIndex = true
        compare(l.channelLabel("c2"), "5. Gate")
        compare(l.channelLabel("c3"), "Removed Channel")
        compare(l.channelLabel("c4"), "Removed Channel")
        compare(l.channelLabel("c9"), "Removed Channel")
        var six = sip.sipInfoList.slice()
        six.push(call("c1", "n6"))
        sip.sipInfoList = six
        compare(l.height, 5 * l.rowHeight) // at most five rows shown
        waitForRendering(l)
        compare(findChild(l, "sipName_1").text, "5. Gate")
    }

    function test_ringAndAccept() {
        var l = make()
        verify(!ring.playing)
        var a = call("c1", "n1"), b = call("c2", "n2", 1)
        sip.sipInfoList = [a, b]
        verify(ring.playing)
        waitForRendering(l)
        mouseClick(findChild(l, "sipMute_0"))
        verify(a.muteRing)
        verify(!ring.playing) // the only ringing call is muted
        a.muteRing = false
        verify(ring.playing)
        verify(!findChild(l, "sipAccept_1").visible) // already talking
        mouseClick(findChild(l, "sipAccept_0"))
        compare(accepted.count, 1)
        compare(accepted.signalArguments[0][0], "n1")
        compare(accepted.signalArguments[0][1], "c1")
        a.status = 1
        verify(!ring.playing)
    }

    function test_disconnection() {
        var l = make()
        var a = call("c2", "n1"), b = call("c1", "n2")
        sip.sipInfoList = [a, b]
        verify(ring.playing)
        l.channelDisconnected("c2")
        compare(sip.disconnected, ["n1"])
        compare(a.status, 2)
        compare(l.message, "The SIP call from Channel 5 has been disconnected unexpectedly.")
        verify(ring.playing) // the other call still rings
        l.channelDisconnected("c1")
        verify(!ring.playing)
        l.channelDisconnected("c1") // already marked: not again
        compare(sip.disconnected, ["n1", "n2"])
    }
}
