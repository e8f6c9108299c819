import QtQuick
import QtTest
import "qrc:/component"

// The login-profile type filter: check states from the stored hidden keys,
// Apply writes the unchecked keys (unknown stored keys drop out), Reset and All.
TestCase {
    id: tc
    name: "LoginProfileTypeCheckMenu"
    when: windowShown

    Item { id: stage; width: 600; height: 500 }
    function init() {
        stage.parent = tc.parent
        setting.reset()
    }

    Component { id: menuComponent; LoginProfileTypeCheckMenu {} }
    SignalSpy { id: applied; signalName: "apply" }

    function make(hidden) {
        setting.loginProfileHiddenServerTypes = hidden
        var m = createTemporaryObject(menuComponent, stage, { animateOpen: false })
        applied.target = m
        applied.clear()
        m.popup()
        return m
    }

    function test_loadAndApply_data() {
        return [
            { tag: "nothing hidden", hidden: "", uncheck: [], stored: "", names: 6 },
            { tag: "two hidden", hidden: "orvCenter,group", uncheck: [], stored: "orvCenter,group", names: 4 },
            { tag: "unknown key dropped", hidden: "orvPro,oldType", uncheck: [], stored: "orvPro", names: 5 },
            { tag: "uncheck one more", hidden: "orvPro", uncheck: [4], stored: "orvPro,zuzAvoruru", names: 4 }
        ]
    }
    function test_loadAndApply(d) {
        var m = make(d.hidden)
        compare(m.checkedTypeNames.length, d.names + d.uncheck.length)
        for (var i = 0; i < d.uncheck.length; ++i)
            m.setChecked(d.uncheck[i], false)
        compare(m.checkedTypeNames.length, d.names)
        mouseClick(findChild(m, "typeApply"))
        compare(applied.count, 1)
        compare(setting.loginProfileHiddenServerTypes, d.stored)
        verify(!m.visible)
    }

    function test_rowsResetAndAll() {
        var m = make("orvVodiz")
        var vodiz = findChild(m, "type_orvVodiz")
        verify(!vodiz.checked)
        compare(m.checkedTypeNames.indexOf("ORV Vodiz"), -1)
        mouseClick(vodiz)
        verify(vodiz.checked)
        verify(m.allChecked)
        // All: with every type checked it clears them, then checks them again.
        var all = findChild(m, "typeAll")
        mouseClick(all)
        compare(m.checkedTypeNames.length, 0)
        mouseClick(all)
        verify(m.allChecked)
        m.setChecked(0, false)
        m.setChecked(5, false)
        mouseClick(all)
        verify(m.allChecked)
        m.setChecked(1, false)
        mouseClick(findChild(m, "typeReset"))
        verify(m.allChecked)
        compare(applied.count, 0)
        compare(setting.loginProfileHiddenServerTypes, "orvVodiz") // nothing stored before Apply
        // Opening again reads the stored setting afresh.
        m.close()
        m.popup()
        verify(!findChild(m, "type_orvVodiz").checked)
    }
}
