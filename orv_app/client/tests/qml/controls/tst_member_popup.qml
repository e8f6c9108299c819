import QtQuick
import QtTest
import "qrc:/component"

// The login profile's member list: one row per member with the name it goes
// by and its type badge, capped height, closed by its button.
TestCase {
    id: tc
    name: "LoginProfileMemberListPopup"
    when: windowShown

    Item { id: stage; width: 600; height: 600 }
    function init() { stage.parent = tc.parent }

    Component { id: popupComponent; LoginProfileMemberListPopup { animateOpen: false } }

    function test_rowsAndClose() {
        var members = [{ serverAliasName: "Lobby NAS", serverName: "nas1", serverType: "ORV Pro" },
                       { serverName: "nas2", serverType: "ORV Center" },
                       { cloudDeviceName: "Cloud box", serverType: "ORV Vodiz" },
                       { ip: "10.0.0.4", serverType: "" }]
        var p = createTemporaryObject(popupComponent, stage, { profileServerMemeberListModel: members })
        p.popup()
        verify(p.visible)
        compare([0, 1, 2, 3].map(p.labelOf), ["Lobby NAS", "nas2", "Cloud box", "10.0.0.4"])
        compare(findChild(p, "memberRows").count, 4)
        verify(p.height <= p.maximumHeight)
        mouseClick(findChild(p, "memberListClose"))
        verify(!p.visible)
    }

    function test_manyMembersStayWithinTheMaximumHeight() {
        var members = []
        for (var i = 0; i < 40; ++i)
            members.push({ serverName: "nas" + i, serverType: "ORV Pro" })
        var p = createTemporaryObject(popupComponent, stage, { profileServerMemeberListModel: members })
        p.popup()
        compare(p.maximumHeight, 277)
        verify(p.height <= 277)
        verify(p.height > 100)
    }
}
