import QtQuick
import QtTest
import "qrc:/component"

// The server-type badge: colour per type, gray for others, hidden when empty.
TestCase {
    id: tc
    name: "ServerTypeBadge"
    when: windowShown

    Item { id: stage; width: 400; height: 300 }
    function init() { stage.parent = tc.parent }

    Component { id: badgeComponent; ServerTypeBadge {} }

    function test_colours_data() {
        return [
            { tag: "ORV Pro", type: "ORV Pro", colour: "#da3f8d" },
            { tag: "ORV Vodiz", type: "ORV Vodiz", colour: "#27d28e" },
            { tag: "ORV Surveillance", type: "ORV Surveillance", colour: "#ff7070" },
            { tag: "ORV Center", type: "ORV Center", colour: "#ffa631" },
            { tag: "ORV Keldrum", type: "ORV Keldrum", colour: "#bb5ef4" },
            { tag: "KLX", type: "KLX", colour: "#ff7070" },
            { tag: "KPD", type: "KPD", colour: "#ff7070" },
            { tag: "other", type: "Group", colour: "#808080" },
            { tag: "case matters", type: "orv pro", colour: "#808080" }
        ]
    }
    function test_colours(d) {
        var b = createTemporaryObject(badgeComponent, stage, { serverType: d.type })
        compare(String(b.border.color), d.colour)
        compare(String(b.typeColor), d.colour)
        verify(b.visible)
        verify(b.width > 0)
    }

    function test_hiddenWhenEmpty() {
        var b = createTemporaryObject(badgeComponent, stage, { serverType: "" })
        verify(!b.visible)
        b.serverType = "ORV Pro"
        verify(b.visible)
    }
}
