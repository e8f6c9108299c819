import QtQuick
import com.zolt.timeline 1.0
import "component"
import "qrc:/resultpanel.js" as ResultPanel

// "Timestamp Search": the results of the search manager's bookmark control,
// newest first, each with a recorded thumbnail of its camera and time. The
// host hands the panel's requests (event playback, export, a new timestamp)
// on to the screens that do them.
Rectangle {
    id: panel
    objectName: "bookmarkPanel"
    readonly property int minimumWidth: 150
    readonly property int maximumWidth: 400
    property int preferredWidth: 300
    width: Math.max(minimumWidth, Math.min(maximumWidth, preferredWidth))
    color: "#2b3035"
    clip: true

    // Event playback tabs the host holds now and at most.
    property int eventPlaybackCount: 0
    property int maxEventPlaybackCount: 8
    signal eventPlayback(string channelID, var timeMs)
    signal exportRecordings(string channelID, var startMs, var endMs)
    signal addTimestamp(string channelID, var timeMs)

    readonly property var manager: dataService ? dataService.searchManager : null
    readonly property var control: manager ? manager.bookmarkControl : null
    readonly property var resultModel: control ? control.metaDataModel : null
    // 0 not started, 1 searching, 2 timed out, 3 finished.
    readonly property int status: control ? control.searchStatus : 0
    readonly property bool searching: status === 1
    readonly property int totalCount: control ? control.smartSearchTotalCount : 0
    readonly property bool isAdmin: !!dataService.accessright && (dataService.accessright.isAdminGroup === true
                                                                    || dataService.accessright.isAdminRole === true)
    readonly property bool centerLogin: dataService.isFederate === true

    // The model's items by time, newest first, whatever their order there.
    property var results: []
    function rebuild() { results = ResultPanel.newestFirst(panel.resultModel) }
    onResultModelChanged: rebuild()
    Component.onCompleted: rebuild()
    Connections {
        target: panel.resultModel
        function onRowsInserted() { Qt.callLater(panel.rebuild) }
        function onRowsRemoved() { Qt.callLater(panel.rebuild) }
        function onModelReset() { Qt.callLater(panel.rebuild) }
    }

    function timeText(ms) { return ResultPanel.timeText(ms) }
    function typeText(deviceType) {
        if (deviceType === "BOOKMARK")
            return qsTr("Timestamp")
        if (deviceType === "GENERIC")
            return qsTr("Metadata URL")
        return qsTr("Unknow")
    }
    function hasPlaybackRight(chID) { return ResultPanel.hasPlaybackRight(chID) }
    function hasExportRight(chID) { return ResultPanel.hasExportRight(chID) }
    // The "More" menu's entries for one result, by the user's rights.
    function moreEntries(item) {
        var out = []
        if (!item || !hasPlaybackRight(item.channelID))
            return out
        if (hasExportRight(item.channelID))
            out.push({ key: "export", text: qsTr("Export Recordings") })
        if (item.deviceType === "BOOKMARK") {
            if (isAdmin)
                out.push({ key: "delete", text: qsTr("Delete Timestamp") })
        } else if (!centerLogin) {
            out.push({ key: "timestamp", text: qsTr("Timestamp") })
        }
        return out
    }
    function copyResult(item) {
        if (item)
            globalData.textToClipboard(item.content + "\n" + timeText(item.timestamp) + "\n" + item.description)
    }
    function refresh() {
        if (control)
            control.requeryMetaData()
    }
    function clearAll() {
        if (control)
            control.removeAllSearchResult()
    }
    // A quick search for every bookmark.
    function searchAll() {
        if (!control || searching)
            return
        if (manager)
            manager.searchType = 3 // Bookmark
        control.queryLatestBookmarkInMetaData()
    }
    function openEventPlayback(item) {
        if (item && eventPlaybackCount < maxEventPlaybackCount)
            eventPlayback(item.channelID, item.timestamp - 5000)
    }
    property var menuItem: null
    function openMore(item, target) {
        menuItem = item
        ResultPanel.openMenu(moreMenu, moreEntries(item), target)
    }
    function runMore(key) { ResultPanel.runMore(panel, control, key, menuItem) }

    // A search without an answer for a minute is shown as timed out (a page
    // that comes later still fills the list); otherwise nothing could start
    // another search.
    property int searchTimeoutMs: 60000
    Timer {
        id: searchTimeout
        interval: panel.searchTimeoutMs
        running: panel.searching
        onTriggered: if (panel.control && panel.control.searchStatus === 1) panel.control.searchStatus = 2
    }

    // Thumbnails of the results; their files go with the panel.
    ZoltSnapshotControl { id: snapshotControl }
    Component.onDestruction: snapshotControl.releaseData()

    // ---- header and result bar ----
    Column {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 8 }
        spacing: 6
        ZoltText { objectName: "bookmarkPanelTitle"; text: qsTr("Timestamp Search"); fontSize: 15 }
        Item {
            objectName: "bookmarkResultBar"
            width: parent.width
            height: 32
            ZoltText {
                objectName: "bookmarkTotalText"
                visible: panel.status === 2 || panel.status === 3 || panel.results.length > 0
                anchors { left: parent.left; right: buttons.left; verticalCenter: parent.verticalCenter; rightMargin: 4 }
                elide: Text.ElideRight
                wrapMode: Text.NoWrap
                text: panel.status === 2
                      ? qsTr("This search will take a long time. Try specifying more search criteria to narrow the scope of your search.")
                      : qsTr("Total results: %1").arg(panel.totalCount)
                fontSize: 12
            }
            Row {
                id: buttons
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                spacing: 4
                PanelTextButton {
                    objectName: "bookmarkRefreshButton"
                    text: qsTr("Refresh")
                    minimumWidth: 50
                    fontSize: 12
                    visible: panel.results.length > 0 && !panel.searching
                    onClicked: panel.refresh()
                }
                PanelTextButton {
                    objectName: "bookmarkClearButton"
                    text: qsTr("Clear all")
                    minimumWidth: 50
                    fontSize: 12
                    visible: panel.results.length > 0
                    onClicked: panel.clearAll()
                }
                PanelTextButton {
                    objectName: "bookmarkSearchAllButton"
                    text: qsTr("Timestamp")
                    minimumWidth: 50
                    fontSize: 12
                    visible: panel.results.length === 0
                    enabled: !panel.searching
                    onClicked: panel.searchAll()
                }
            }
        }
    }

    // ---- no results / searching ----
    Column {
        id: info
        objectName: "bookmarkInfoArea"
        anchors { left: parent.left; right: parent.right; top: header.bottom; margins: 16; topMargin: 40 }
        spacing: 8
        visible: panel.searching || panel.results.length === 0
        property int dots: 1
        property int frame: 0
        Timer {
            interval: 1000
            repeat: true
            running: panel.searching && info.visible
            onRunningChanged: if (running) info.dots = 1
            onTriggered: info.dots = info.dots % 3 + 1
        }
        // The searching picture: four frames, one every 200 ms.
        Item {
            objectName: "bookmarkSearchingIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 24
            height: 24
            visible: panel.searching
            Repeater {
                model: 4
                Rectangle {
                    width: 6; height: 6; radius: 3
                    x: (index % 2) * 12 + 3
                    y: Math.floor(index / 2) * 12 + 3
                    color: "#1c8ae7"
                    opacity: [0, 1, 3, 2][index] === info.frame ? 1 : 0.3
                }
            }
            Timer {
                interval: 200
                repeat: true
                running: panel.searching && info.visible
                onTriggered: info.frame = (info.frame + 1) % 4
            }
        }
        ZoltText {
            objectName: "bookmarkInfoTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: panel.searching ? qsTr("Searching") + ".".repeat(info.dots) : qsTr("No available data.")
            fontSize: 14
        }
        ZoltText {
            objectName: "bookmarkInfoText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: "#a0a7ae"
            text: panel.status === 3 ? qsTr("Try other keywords.")
                  : panel.status === 2 ? qsTr("This search will take a long time to complete. Please make your search criteria more precise.")
                  : qsTr("Click the timestamp button in the time navigator to add timestamps.")
            fontSize: 12
        }
    }

    // ---- results ----
    ListView {
        id: list
        objectName: "bookmarkResultList"
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom; margins: 8 }
        clip: true
        spacing: 6
        visible: panel.results.length > 0
        model: panel.results
        boundsBehavior: Flickable.StopAtBounds
        // The end of the list asks for the next page.
        onAtYEndChanged: if (atYEnd && count > 0 && panel.control) panel.control.queryNextMetaData()
        delegate: Rectangle {
            id: row
            objectName: "bookmarkResult_" + modelData.guid
            required property var modelData
            width: ListView.view.width
            height: 84
            color: rowArea.containsMouse ? "#3a4148" : "#32383e"
            radius: 2
            property string thumbnailPath: ""
            property bool noRecordings: false
            readonly property string nameText: modelData.content
            readonly property string typeLabel: panel.typeText(modelData.deviceType)
            readonly property string timeLabel: panel.timeText(modelData.timestamp)
            function requestPicture() {
                thumbnailPath = ""
                noRecordings = false
                snapshotControl.requestThumbnailWithTarget(modelData.channelID, modelData.timestamp, row)
            }
            function onSnapshotSuccess(chID, time, path) {
                if (ResultPanel.isPictureOf(modelData, chID, time))
                    thumbnailPath = "file://" + path
            }
            function onSnapshotFail(chID, time, code) {
                if (ResultPanel.isPictureOf(modelData, chID, time))
                    noRecordings = true
            }
            Component.onCompleted: requestPicture()
            // The panel's control may already be gone when the whole panel goes.
            Component.onDestruction: if (snapshotControl) snapshotControl.cancelRequestThumbnail(modelData.channelID, modelData.timestamp)
            Connections {
                target: row.modelData
                function onTimestampChanged() { Qt.callLater(panel.rebuild) }
            }
            MouseArea {
                id: rowArea
                anchors.fill: parent
                hoverEnabled: true
                onDoubleClicked: panel.copyResult(row.modelData)
            }
            Rectangle {
                id: picture
                anchors { left: parent.left; top: parent.top; bottom: parent.bottom; margins: 6 }
                width: height * 16 / 9
                color: "black"
                Image {
                    anchors.fill: parent
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                    cache: false
                    source: row.thumbnailPath
                }
                ZoltText {
                    objectName: "bookmarkNoRecordings"
                    anchors.centerIn: parent
                    visible: row.noRecordings
                    text: qsTr("No Recordings")
                    fontSize: 11
                    color: "#a0a7ae"
                }
            }
            Column {
                anchors { left: picture.right; right: tools.left; verticalCenter: parent.verticalCenter; leftMargin: 8; rightMargin: 4 }
                spacing: 2
                ZoltText { objectName: "bookmarkResultName"; width: parent.width; elide: Text.ElideRight; text: row.nameText; fontSize: 13 }
                ZoltText { objectName: "bookmarkResultType"; width: parent.width; elide: Text.ElideRight; text: row.typeLabel; fontSize: 11; color: "#a0a7ae" }
                ZoltText { objectName: "bookmarkResultTime"; width: parent.width; elide: Text.ElideRight; text: row.timeLabel; fontSize: 11; color: "#a0a7ae" }
            }
            Column {
                id: tools
                anchors { right: parent.right; verticalCenter: parent.verticalCenter; rightMargin: 6 }
                spacing: 4
                PanelTextButton {
                    objectName: "bookmarkEventPlayback"
                    text: "\u25B6"
                    minimumWidth: 28
                    fontSize: 11
                    enabled: panel.eventPlaybackCount < panel.maxEventPlaybackCount
                    tooltip: enabled ? qsTr("Event playback")
                                     : qsTr("Reached the maximum number of Event playback: %1").arg(panel.maxEventPlaybackCount)
                    onClicked: panel.openEventPlayback(row.modelData)
                }
                PanelTextButton {
                    id: moreButton
                    objectName: "bookmarkMore"
                    text: "\u22EF"
                    minimumWidth: 28
                    fontSize: 11
                    tooltip: qsTr("More")
                    visible: panel.hasPlaybackRight(row.modelData.channelID)
                    onClicked: panel.openMore(row.modelData, moreButton)
                }
            }
        }
    }

    ListMenu {
        id: moreMenu
        objectName: "bookmarkMoreMenu"
        onTriggered: function(index) {
            var entry = moreMenu.model[index]
            if (entry)
                panel.runMore(entry.key)
        }
    }
}
