import QtQuick
import QtTest
import "qrc:/component"

// The action-icon badge: which icons can be sent and why not, clicks, the
// editor request, dragging within the cell and the outcome colours.
TestCase {
    id: tc
    name: "CellActionIcon"
    when: windowShown
    width: 400
    height: 300

    Item { id: stage; width: tc.width; height: tc.height }
    function init() { stage.parent = tc.parent }

    Component {
        id: iconComponent
        CellActionIcon { x: 100; y: 100 }
    }
    SignalSpy { id: triggerSpy; signalName: "triggerRequested" }
    SignalSpy { id: editSpy; signalName: "editRequested" }
    SignalSpy { id: moveSpy; signalName: "moveCommitted" }

    function make(data, props) {
        var p = props || {}
        p.iconData = data
        var b = createTemporaryObject(iconComponent, stage, p)
        triggerSpy.clear(); editSpy.clear(); moveSpy.clear()
        triggerSpy.target = b; editSpy.target = b; moveSpy.target = b
        return b
    }

    function test_rules_data() {
        return [
            { tag: "GET http", method: "GET", url: "http://10.0.0.9/relay", can: true, why: "" },
            { tag: "post lower case, HTTPS upper", method: "post", url: "HTTPS://h/x", can: true, why: "" },
            { tag: "path on the camera's server", method: "DELETE", url: "/cgi/relay", can: true, why: "" },
            { tag: "no method means GET", method: undefined, url: "/a", can: true, why: "" },
            { tag: "PATCH", method: "PATCH", url: "http://h/", can: false, why: "Unsupported action" },
            { tag: "other scheme", method: "GET", url: "ftp://h/x", can: false, why: "No URL set" },
            { tag: "a slash alone", method: "GET", url: "/", can: false, why: "No URL set" },
            { tag: "empty URL", method: "PUT", url: "", can: false, why: "No URL set" }
        ]
    }
    function test_rules(d) {
        var data = { guid: "g", name: "Gate", icon: "door", url: d.url }
        if (d.method !== undefined)
            data.method = d.method
        var b = make(data)
        compare(b.canTrigger, d.can)
        compare(b.hint, d.why === "" ? "Gate" : "Gate\n" + d.why)
        mouseClick(b)
        compare(triggerSpy.count, d.can ? 1 : 0)
    }

    function test_iconBusyAndOutcome() {
        var b = make({ guid: "g", icon: "teapot", url: "/x", bg_color: "#112233" })
        compare(b.iconName, "dazu")
        var disc = findChild(b, "badgeDisc")
        compare(String(disc.color), "#112233")
        b.busy = true
        verify(!b.canTrigger)
        mouseClick(b)
        compare(triggerSpy.count, 0)
        b.success = true
        b.busy = false
        compare(String(disc.color), "#2e7d32")
        b.busy = true
        b.success = false
        b.errorText = "HTTP 500"
        b.busy = false
        compare(String(disc.color), "#c62828")
        compare(b.hint, "HTTP 500")
        tryCompare(b, "outcome", "", 3000)
        compare(String(disc.color), "#112233")
    }

    function test_editAndDrag() {
        var locked = make({ guid: "g", icon: "fan", url: "/x" }, { editable: false })
        mouseClick(locked, 10, 10, Qt.RightButton)
        compare(editSpy.count, 0)
        // A drag in a locked view does not move the badge.
        mouseDrag(locked, 16, 16, 40, 0)
        compare(locked.x, 100)
        compare(moveSpy.count, 0)

        var b = make({ guid: "g", icon: "fan", url: "/x" }, { editable: true })
        mouseClick(b, 10, 10, Qt.RightButton)
        compare(editSpy.count, 1)
        // Under 5 pixels it stays a click.
        mousePress(b, 16, 16)
        mouseMove(b, 19, 18)
        mouseRelease(b, 19, 18)
        compare(moveSpy.count, 0)
        compare(triggerSpy.count, 1)
        // A drag of 84 pixels to the right: the centre at (200, 116) of 400 by 300.
        // (Moves in the stage's coordinates: the badge moves under the pointer.)
        mousePress(b, 16, 16)
        mouseMove(stage, 130, 116)
        mouseMove(stage, 160, 116)
        mouseMove(stage, 200, 116)
        mouseRelease(stage, 200, 116)
        compare(moveSpy.count, 1)
        fuzzyCompare(moveSpy.signalArguments[0][0], 200 / 400, 0.01)
        fuzzyCompare(moveSpy.signalArguments[0][1], 116 / 300, 0.01)
        compare(triggerSpy.count, 1)
    }
}
