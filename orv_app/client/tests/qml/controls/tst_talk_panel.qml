import QtQuick
import QtTest
import "qrc:/component"

// The two-way talk panel: one owner at a time, the channel's audio right
// watched (missing or lost closes), the owner's state codes and their
// texts, the level meter capped with its peak, hold-to-talk with noise
// suppression and click-to-toggle without.
TestCase {
    id: tc
    name: "TwoWayTalkPanel"
    when: windowShown

    Item { id: stage; width: 800; height: 600 }

    Component {
        id: rightComponent
        QtObject { property bool audioRight: true }
    }
    Component {
        id: ownerComponent
        QtObject {
            property var transmits: []
            property int closes: 0
            function onTwoWayAudioTransmit(transmit, suppressNoise) { transmits.push([transmit, suppressNoise]) }
            function onVideoItemCloseTalking() { ++closes }
        }
    }
    Component { id: panelComponent; TwoWayTalkPanel { } }

    property var rights: ({})
    function init() {
        stage.parent = tc.parent
        dataService.reset()
        setting.reset()
        rights = ({ "1": createTemporaryObject(rightComponent, tc), "2": createTemporaryObject(rightComponent, tc) })
        dataService.accessright = ({ viewShowRight: function () { return true },
                                     getArdunChannelRight: function (id) { return tc.rights[id] || null } })
    }
    function make() { return createTemporaryObject(panelComponent, stage) }
    function owner() { return createTemporaryObject(ownerComponent, tc) }

    function test_states_data() {
        return [
            { tag: "camera side connecting", success: true, code: 0, text: "Camera connecting...", talk: false },
            { tag: "connected", success: true, code: 1, text: "Connected", talk: true },
            { tag: "camera input busy", success: false, code: -10001, text: "Camera audio input has been occupied.", talk: false },
            { tag: "microphone denied", success: false, code: -20001,
              text: "Microphone access is denied. Allow it in System Settings > Privacy & Security > Microphone.", talk: false },
            { tag: "other failure", success: false, code: -1, text: "Failed to initialize audio input.", talk: false }
        ]
    }
    function test_states(d) {
        var p = make(), o = owner(), stranger = owner()
        p.open(o, "1")
        verify(p.visible)
        compare(p.statusText, "Connecting...")
        p.applyState(stranger, true, 1) // not the owner: ignored
        compare(p.statusText, "Connecting...")
        p.applyState(o, d.success, d.code)
        compare(p.statusText, d.text)
        compare(p.canTalk, d.talk)
    }

    function test_rightsAndOwners() {
        var p = make(), a = owner(), b = owner()
        p.open(a, "3") // no right object
        verify(!p.visible)
        compare(a.closes, 1)
        p.open(a, "1")
        verify(p.visible)
        p.open(b, "2") // the previous owner's session ends
        compare(a.closes, 2)
        compare(p.owner, b)
        rights["2"].audioRight = false
        verify(!p.visible)
        compare(p.statusText, "Wait for release audio data...")
        compare(b.closes, 1)
        compare(p.owner, null)
        rights["1"].audioRight = false
        p.open(a, "1") // a right without audio
        verify(!p.visible)

        rights["1"].audioRight = true
        p.open(b, "1")
        p.ownerGone(b) // the cell went away: nobody is told
        verify(!p.visible)
        compare(b.closes, 1)
    }

    function test_levelMeter() {
        var p = make(), o = owner()
        p.open(o, "1")
        p.applyVolume(o, 40)
        compare(p.level, 40)
        p.applyVolume(o, 250)
        compare(p.level, 100)
        p.applyVolume(o, 10)
        compare(p.level, 10)
        compare(p.peakLevel, 100)
    }

    function test_talkModes() {
        var p = make(), o = owner()
        p.open(o, "1")
        p.pressTalk()
        compare(o.transmits.length, 0) // not connected yet
        p.applyState(o, true, 1)
        waitForRendering(p)
        var button = findChild(p, "talkButton")
        mousePress(button)
        compare(o.transmits, [[true, true]])
        mouseRelease(button)
        compare(o.transmits, [[true, true], [false, true]])

        setting.walkieTalkieMode = 1
        o.transmits = []
        mouseClick(button)
        compare(o.transmits, [[true, false]])
        verify(p.talking)
        mouseClick(button)
        compare(o.transmits, [[true, false], [false, false]])
        mouseClick(button)
        p.requestClose() // closing while talking stops the transmission first
        compare(o.transmits[o.transmits.length - 1], [false, false])
        compare(o.closes, 1)
    }
}
