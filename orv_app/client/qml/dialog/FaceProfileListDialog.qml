import QtQuick
import "../component"
import "faceprofile.js" as FaceProfile

// "Add this person to an existing profile": the profiles of the dialog's
// face service, 30 a page, newest first, filtered by name or key a second
// after the last keystroke; Apply hands the chosen profile to the host.
BaseDialog {
    id: dlg
    objectName: "faceProfileListDialog"
    title: qsTr("Add this person to an existing profile")
    width: 520
    height: 560

    property var aiService: null
    readonly property int pageSize: 30
    property int page: 1
    property int pageCount: 1
    property var profiles: []
    property int chosen: -1
    property string filterText: ""
    property int filterField: 0 // 0 name, 1 key
    property int requests: 0 // for tests: list requests sent

    signal addToProfile(var profile)

    onVisibleChanged: if (visible) { page = 1; chosen = -1; reload() }

    function command() {
        var filter = ""
        if (filterText !== "")
            filter = "&filter=%1&filter_field=%2".arg(FaceProfile.encode(filterText)).arg(filterField === 1 ? "key" : "name")
        return "/face/profiles?limit=%1&page=%2&sort_field=update_time&direction=DESC%3".arg(pageSize).arg(page).arg(filter)
    }
    function reload() {
        if (!aiService)
            return
        ++requests
        const asked = command()
        FaceProfile.post(dataService, aiService.channelID, aiService.subject, asked, "GET", {}, function (ok, reply) {
            if (asked !== dlg.command())
                return // a newer page or filter was asked meanwhile
            profiles = ok ? (reply.profiles || []) : []
            pageCount = Math.max(1, Math.ceil(Number(ok ? reply.total || 0 : 0) / pageSize))
            chosen = -1
        })
    }
    function setFilter(text) {
        filterText = text
        debounce.restart()
    }
    Timer {
        id: debounce
        objectName: "filterDebounce"
        interval: 1000
        onTriggered: { dlg.page = 1; dlg.reload() }
    }
    function goToPage(n) {
        if (n < 1 || n > pageCount || n === page)
            return
        page = n
        reload()
    }
    function apply() {
        if (chosen < 0 || chosen >= profiles.length)
            return
        const p = profiles[chosen]
        close()
        addToProfile(p)
    }

    Column {
        x: 24
        y: dlg.dragStripHeight
        width: dlg.width - 48
        spacing: 8
        Row {
            spacing: 8
            PanelComboBox {
                objectName: "filterFieldBox"
                width: 130
                model: [qsTr("Name"), qsTr("Profile Key")]
                currentIndex: dlg.filterField
                onActivated: function (index) {
                    dlg.filterField = index
                    if (dlg.filterText !== "")
                        debounce.restart()
                }
            }
            PanelTextField {
                objectName: "filterField"
                width: dlg.width - 48 - 138
                onTextEdited: dlg.setFilter(text)
            }
        }
        ListView {
            id: list
            objectName: "profileList"
            width: parent.width
            height: dlg.height - dlg.dragStripHeight - 140
            clip: true
            model: dlg.profiles
            delegate: Rectangle {
                width: list.width
                height: 56
                color: index === dlg.chosen ? "#3a4a5a" : "transparent"
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    Image {
                        width: 48; height: 48
                        fillMode: Image.PreserveAspectFit
                        source: modelData.faces && modelData.faces.length > 0 && dlg.aiService
                                ? FaceProfile.photoUrl(dataService, dlg.aiService.channelID, dlg.aiService.subject,
                                                       String(modelData.profile_id), String(modelData.faces[0].face_id))
                                : ""
                    }
                    Column {
                        ZoltText { text: String(modelData.name || ""); color: "white" }
                        ZoltText { text: String(modelData.key || ""); color: "#9aa0a6"; fontSize: 12 }
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: dlg.chosen = index
                }
            }
        }
        Row {
            spacing: 8
            PanelTextButton { objectName: "previousPage"; text: "<"; enabled: dlg.page > 1; onClicked: dlg.goToPage(dlg.page - 1) }
            ZoltText { objectName: "pageText"; text: dlg.page + " / " + dlg.pageCount; color: "white" }
            PanelTextButton { objectName: "nextPage"; text: ">"; enabled: dlg.page < dlg.pageCount; onClicked: dlg.goToPage(dlg.page + 1) }
        }
    }
    Row {
        anchors { right: parent.right; rightMargin: 24; bottom: parent.bottom; bottomMargin: 24 }
        spacing: 10
        DialogButton {
            objectName: "applyButton"
            primary: true
            width: 100
            text: qsTr("Apply")
            enabled: dlg.chosen >= 0
            onClicked: dlg.apply()
        }
        DialogButton {
            objectName: "cancelButton"
            width: 100
            text: qsTr("Cancel")
            onClicked: dlg.close()
        }
    }
}
