import QtQuick
import QtTest
import "qrc:/component"

// Placement and closing of the drop-down lists and menus, which live in the
// window's content item while shown.
TestCase {
    id: tc
    name: "Popups"
    when: windowShown
    width: 800
    height: 600

    Item { id: stage; width: tc.width; height: tc.height }

    Component {
        id: boxComponent
        PanelComboBox {
            width: 160
            height: 30
            model: [{ text: "One" }, { text: "Two" }, { text: "Three" }, { text: "Four" }]
        }
    }
    SignalSpy { id: activatedSpy; signalName: "activated" }
    SignalSpy { id: changingSpy; signalName: "currentIndexChangeing" }

    function init() {
        globalData.reset(); setting.reset()
        stage.parent = tc.parent
    }

    function makeBox(x, y, props) {
        var b = createTemporaryObject(boxComponent, stage, props || {})
        b.x = x
        b.y = y
        return b
    }

    function contentItem() { return stage.parent }

    function test_placement_data() {
        // The list is 160 wide and 4 x 30 + 2 high; the window is 800 x 600.
        return [
            { tag: "room below", x: 20, y: 20, up: false, right: false, listY: 50 },
            { tag: "near bottom opens upward", x: 20, y: 520, up: true, right: false, listY: 520 - 122 },
            { tag: "near right edge keeps position", x: 600, y: 20, up: false, right: true, listY: 50 },
            { tag: "bottom-right corner", x: 600, y: 520, up: true, right: true, listY: 520 - 122 }
        ]
    }
    function test_placement(d) {
        var b = makeBox(d.x, d.y)
        b.openMenu()
        var m = b.menu
        verify(m.visible)
        compare(m.parent, contentItem(), "moved into the window's content item")
        compare(m.opensUpward, d.up)
        compare(m.anchoredRight, d.right)
        compare(m.x, d.x, "keeps its position")
        compare(m.y, d.listY)
        m.close()
        compare(m.parent, b, "back with its owner")
    }

    function test_expandTowardFlags() {
        var b = makeBox(300, 20)
        b.menu.expandTowardLeft = true
        b.menu.expandTowardBottom = false
        b.openMenu()
        compare(b.menu.x, 300 - b.menu.width)
        verify(b.menu.opensUpward)
        b.menu.close()
    }

    function catcherCount() {
        var n = 0
        var kids = contentItem().children
        for (var i = 0; i < kids.length; ++i) {
            if (kids[i].dismissed !== undefined)
                ++n
        }
        return n
    }

    function test_outsideClickClosesAndIsConsumed() {
        var b = makeBox(20, 20)
        var other = createTemporaryQmlObject(
            "import QtQuick; MouseArea { x: 500; y: 400; width: 100; height: 100; property int clicks: 0; onClicked: ++clicks }", stage)
        b.openMenu()
        compare(catcherCount(), 1)
        mouseClick(other, 50, 50)
        verify(!b.menu.visible)
        compare(other.clicks, 0, "the click outside went to the catcher only")
        compare(catcherCount(), 0)
        b.openMenu()
        mouseClick(other, 50, 50, Qt.RightButton)
        verify(!b.menu.visible, "right click closes too")
        b.openMenu()
        mouseWheel(other, 50, 50, 0, -120)
        verify(!b.menu.visible, "wheel closes too")
    }

    function test_rowsMadeOnFirstPopup() {
        var b = makeBox(20, 20)
        var rows = findChild(b.menu, "menuRows")
        compare(rows.count, 0)
        b.openMenu()
        compare(rows.count, 4)
        b.menu.close()
    }

    function test_choiceUpdatesBox_data() {
        return [
            { tag: "auto update", auto: true, index: 2 },
            { tag: "owner decides", auto: false, index: 0 }
        ]
    }
    function test_choiceUpdatesBox(d) {
        var b = makeBox(20, 20, { autoUpdate: d.auto })
        activatedSpy.target = b; activatedSpy.clear()
        changingSpy.target = b; changingSpy.clear()
        b.openMenu()
        var rows = findChild(b.menu, "menuRows")
        tryCompare(b.menu, "openScale", 1)
        mouseClick(rows, 20, 2 * 30 + 15)
        verify(!b.menu.visible)
        compare(activatedSpy.count, 1)
        compare(activatedSpy.signalArguments[0][0], 2)
        compare(changingSpy.signalArguments[0][0], 2)
        compare(changingSpy.signalArguments[0][1], 0)
        compare(b.currentIndex, d.index)
    }

    function test_keyboardInList() {
        var b = makeBox(20, 20)
        activatedSpy.target = b; activatedSpy.clear()
        b.openMenu()
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Return)
        compare(activatedSpy.count, 1)
        compare(b.currentIndex, 1)
        b.openMenu()
        keyClick(Qt.Key_Escape)
        verify(!b.menu.visible)
        compare(activatedSpy.count, 1)
    }

    function test_destroyedWhileShownRemovesCatcher() {
        var b = createTemporaryObject(boxComponent, stage)
        b.openMenu()
        compare(catcherCount(), 1)
        b.destroy()
        tryVerify(function () { return catcherCount() === 0 }, 1000)
    }

    Component {
        id: editBoxComponent
        PanelComboEditBox {
            width: 200
            height: 30
            model: [{ text: "Lobby" }, { text: "Loading dock" }, { text: "Parking" }]
        }
    }

    function test_editBoxFilterAndRevert_data() {
        return [
            { tag: "empty reverts", allowEmpty: false, text: "", index: 2, current: "Parking" },
            { tag: "empty allowed", allowEmpty: true, text: "", index: -1, current: "" },
            { tag: "entry text selects it", allowEmpty: false, text: "Lobby", index: 0, current: "Lobby" },
            { tag: "free text", allowEmpty: false, text: "Gate", index: -1, current: "Gate" }
        ]
    }
    function test_editBoxFilterAndRevert(d) {
        var b = createTemporaryObject(editBoxComponent, stage, { allowEmptyClear: d.allowEmpty })
        b.setText("Parking")
        compare(b.currentIndex, 2)
        b.text = d.text
        b.checkValue()
        compare(b.currentIndex, d.index)
        compare(b.currentText, d.current)
        compare(b.text, d.current)
    }

    function test_editBoxFilters() {
        var b = createTemporaryObject(editBoxComponent, stage)
        b.text = "lo"
        compare(b.resetData(false), 2)
        compare(b.filteredModel[1].text, "Loading dock")
        compare(b.resetData(true), 3)
    }

    Component {
        id: multiComponent
        MultiComboBox {
            width: 200
            model: [{ text: "A", checked: true }, { text: "B", checked: false }, { text: "C", checked: false }]
        }
    }

    function test_multiComboCheckAll() {
        var b = createTemporaryObject(multiComponent, stage)
        compare(b.checkNum, 1)
        b.openMenu()
        var menu = b.menu
        verify(menu.checkIndeterminate, "half state while some are checked")
        menu.toggleCheckAll()
        compare(b.checkNum, 3)
        verify(menu.checkAll)
        verify(!menu.checkIndeterminate)
        menu.toggleCheckAll()
        compare(b.checkNum, 0)
        menu.toggleRow(1)
        compare(b.checkNum, 1)
        compare(b.currentText, "B")
        menu.close()
    }

    Component {
        id: listMenuComponent
        ListMenu {
            model: [{ text: "Open" }, { text: "Disabled", enabled: false },
                    { text: "More", subModel: [{ text: "Sub 1" }, { text: "Sub 2" }] },
                    { text: "Switch", isSwitch: true, checked: false }]
        }
    }
    SignalSpy { id: triggeredSpy; signalName: "triggered" }
    SignalSpy { id: subSpy; signalName: "subMenuTriggered" }

    function test_listMenuRows() {
        var m = createTemporaryObject(listMenuComponent, stage, { stackSubMenu: true })
        triggeredSpy.target = m; triggeredSpy.clear()
        subSpy.target = m; subSpy.clear()
        m.popup()
        m.activate(1)
        compare(triggeredSpy.count, 0, "disabled row does nothing")
        verify(m.visible)
        m.activate(3)
        compare(triggeredSpy.count, 1)
        verify(m.visible, "a switch row keeps the menu open")
        compare(m.model[3].checked, true)
        m.activate(2)
        verify(m.inStackedSubMenu)
        compare(m.shownCount, 2)
        m.activate(1)
        compare(subSpy.count, 1)
        compare(subSpy.signalArguments[0][0], 2)
        compare(subSpy.signalArguments[0][1], 1)
        verify(!m.visible)
        m.popup()
        m.activate(0)
        compare(triggeredSpy.count, 2)
        verify(!m.visible)
    }

    Component {
        id: zoltMenuComponent
        ZoltMenu {
            id: zm
            property int firstTriggers: 0
            items: [
                ZoltMenuItem { text: "First"; onTriggered: zm.firstTriggers++ },
                ZoltMenuSeparator {},
                ZoltMenuItem { text: "Check"; checkable: true },
                ZoltMenuItem { text: "Off"; enabled: false }
            ]
        }
    }

    function test_zoltMenuItems() {
        var m = createTemporaryObject(zoltMenuComponent, stage)
        triggeredSpy.target = m; triggeredSpy.clear()
        m.popup()
        m.activate(1)
        m.activate(3)
        compare(triggeredSpy.count, 0, "separator and disabled item do nothing")
        m.activate(0)
        compare(m.firstTriggers, 1)
        compare(triggeredSpy.count, 1)
        verify(!m.visible)
        m.popup()
        m.activate(2)
        verify(m.items[2].checked)
        compare(triggeredSpy.signalArguments[1][0], m.items[2])
    }
}
