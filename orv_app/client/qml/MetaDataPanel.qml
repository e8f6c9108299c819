import QtQuick
import com.zolt.ardundata 1.0
import com.zolt.timeline 1.0
import "component"
import "qrc:/resultpanel.js" as ResultPanel

// The right-hand result panel of a bookmark, metadata or licence-plate
// search: the control's results newest first, each with a recorded
// thumbnail of its camera at its time, a detail box, event playback and the
// export / timestamp actions the user's rights allow. The host hands the
// panel's requests on to the screens that do them.
Rectangle {
    id: panel
    objectName: "metaDataPanel"
    // A QArdunSearchManager.SearchType: Bookmark, LicensePlateSearch or
    // another (metadata).
    property int type: QArdunSearchManager.MetaDataSearch
    readonly property int minimumWidth: 150
    readonly property int maximumWidth: 1200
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
    // Opens the search dialog on the tab named ("bookmark", "metadata", "alpr").
    signal toggleMetadDataSearch(string tabName)

    readonly property bool isBookmark: type === QArdunSearchManager.Bookmark
    readonly property bool isPlate: type === QArdunSearchManager.LicensePlateSearch
    readonly property string searchTabName: isBookmark ? "bookmark" : isPlate ? "alpr" : "metadata"
    readonly property string keyPrefix: isBookmark ? "bookmark" : isPlate ? "alpr" : "meta"
    readonly property var manager: dataService ? dataService.searchManager : null
    readonly property var control: !manager ? null
                                   : isBookmark ? manager.bookmarkControl
                                   : isPlate ? manager.licensePlateControl : manager.metaDataControl
    readonly property var resultModel: control ? control.metaDataModel : null
    readonly property int status: control ? control.searchStatus : QArdunSearchBaseControl.NotStart
    readonly property bool searching: status === QArdunSearchBaseControl.Searching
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

    // ---- texts ----
    readonly property bool infoShown: searching || (results.length === 0
                                                    && (status === QArdunSearchBaseControl.NotStart
                                                        || status === QArdunSearchBaseControl.Finished
                                                        || status === QArdunSearchBaseControl.Timeout))
    readonly property string notStartTitle: isBookmark ? qsTr("No available data.") : qsTr("Search")
    readonly property string notStartText: isBookmark ? qsTr("Click the timestamp button in the time navigator to add timestamps.")
                                                      : qsTr("Click the search button to search the database.")
    function infoTitle(dots) {
        if (status === QArdunSearchBaseControl.Searching)
            return qsTr("Searching") + ".".repeat(dots)
        if (status === QArdunSearchBaseControl.NotStart)
            return notStartTitle
        return qsTr("No available data.")
    }
    function infoText() {
        if (status === QArdunSearchBaseControl.Finished)
            return qsTr("Try other keywords.")
        if (status === QArdunSearchBaseControl.Timeout)
            return qsTr("This search will take a long time to complete. Please make your search criteria more precise.")
        return notStartText
    }
    function timeText(ms) { return ResultPanel.timeText(ms) }
    function typeText(deviceType) {
        if (deviceType === "GENERIC")
            return qsTr("Metadata URL")
        if (deviceType === "BOOKMARK")
            return qsTr("Timestamp")
        if (deviceType === "ALPR")
            return qsTr("LPR")
        return qsTr("Unknow")
    }
    function titleOf(item) {
        return (isBookmark || isPlate) ? item.content : item.deviceName
    }
    function contentOf(item) {
        return (isBookmark || isPlate) ? item.description : item.content
    }
    function cameraText(chID) {
        var ch = dataService.getChannel(chID)
        if (!ch)
            return ""
        var out = ""
        if (centerLogin && ch.serverAliasName)
            out += ch.serverAliasName + " - "
        if (setting.showChannelIndex === true)
            out += (ch.channelIndex + 1) + ". "
        return out + ch.channelName
    }
    function sourceOf(item) {
        return isBookmark ? item.deviceName : cameraText(item.channelID)
    }

    // ---- rights and actions ----
    function hasPlaybackRight(chID) { return ResultPanel.hasPlaybackRight(chID) }
    function hasExportRight(chID) { return ResultPanel.hasExportRight(chID) }
    // The "More" menu's entries for one result, by the user's rights.
    function moreEntries(item) {
        var out = []
        if (!item || !hasExportRight(item.channelID))
            return out
        out.push({ key: "export", text: qsTr("Export Recordings") })
        if (item.deviceType === "BOOKMARK") {
            if (isAdmin && !isPlate)
                out.push({ key: "delete", text: qsTr("Delete Timestamp") })
        } else if (isBookmark && !centerLogin) {
            out.push({ key: "timestamp", text: qsTr("Timestamp") })
        }
        return out
    }
    function copyResult(item) {
        if (item)
            globalData.textToClipboard(titleOf(item) + "\n" + timeText(item.timestamp) + "\n" + contentOf(item))
    }
    function refresh() {
        if (control)
            control.requeryMetaData()
    }
    function clearAll() {
        if (control)
            control.removeAllSearchResult()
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
    // The detail box of one result.
    property var detailItem: null
    function showDetail(item) { detailItem = item }

    // Thumbnails of the results; their files go with the panel.
    ZoltSnapshotControl { id: snapshotControl }
    Component.onDestruction: snapshotControl.releaseData()

    // ---- header and result bar ----
    Column {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 8 }
        spacing: 6
        Item {
            width: parent.width
            height: 28
            ZoltText {
                objectName: panel.keyPrefix + "PanelTitle"
                anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                text: panel.isBookmark ? qsTr("Timestamp Search") : panel.isPlate ? qsTr("License Plate Search")
                                                                                  : qsTr("Metadata search")
                fontSize: 15
            }
            PanelTextButton {
                objectName: panel.keyPrefix + "PanelSearchButton"
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                text: qsTr("Search")
                minimumWidth: 50
                fontSize: 12
                onClicked: panel.toggleMetadDataSearch(panel.searchTabName)
            }
        }
        Item {
            objectName: panel.keyPrefix + "ResultBar"
            width: parent.width
            height: 32
            visible: panel.status === QArdunSearchBaseControl.Finished || panel.status === QArdunSearchBaseControl.Timeout
            ZoltText {
                objectName: panel.keyPrefix + "TotalText"
                anchors { left: parent.left; right: buttons.left; verticalCenter: parent.verticalCenter; rightMargin: 4 }
                elide: Text.ElideRight
                wrapMode: Text.NoWrap
                text: panel.status === QArdunSearchBaseControl.Timeout
                      ? qsTr("This search will take a long time. Try specifying more search criteria to narrow the scope of your search.")
                      : qsTr("Total results: %1").arg(panel.totalCount)
                fontSize: 12
            }
            Row {
                id: buttons
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                spacing: 4
                PanelTextButton {
                    objectName: panel.keyPrefix + "RefreshButton"
                    text: qsTr("Refresh")
                    minimumWidth: 50
                    fontSize: 12
                    visible: !panel.searching
                    onClicked: panel.refresh()
                }
                PanelTextButton {
                    objectName: panel.keyPrefix + "ClearButton"
                    text: qsTr("Clear all")
                    minimumWidth: 50
                    fontSize: 12
                    visible: panel.totalCount > 0
                    onClicked: panel.clearAll()
                }
            }
        }
    }

    // ---- no results / searching ----
    Column {
        id: info
        objectName: panel.keyPrefix + "InfoArea"
        anchors { left: parent.left; right: parent.right; top: header.bottom; margins: 16; topMargin: 40 }
        spacing: 8
        visible: panel.infoShown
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
            objectName: panel.keyPrefix + "SearchingIcon"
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
            objectName: panel.keyPrefix + "InfoTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: panel.infoTitle(info.dots)
            fontSize: 14
        }
        ZoltText {
            objectName: panel.keyPrefix + "InfoText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: "#a0a7ae"
            text: panel.infoText()
            fontSize: 12
        }
    }

    // ---- results: one to three columns by width ----
    GridView {
        id: grid
        objectName: panel.keyPrefix + "ResultList"
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom; margins: 8 }
        clip: true
        visible: panel.results.length > 0
        readonly property int columns: width >= 3 * 300 ? 3 : width >= 2 * 300 ? 2 : 1
        cellWidth: Math.floor(width / columns)
        cellHeight: 96
        model: panel.results
        boundsBehavior: Flickable.StopAtBounds
        // The end of the list asks for the next page.
        onAtYEndChanged: if (atYEnd && count > 0 && panel.control) panel.control.queryNextMetaData()
        delegate: Item {
            id: cell
            objectName: panel.keyPrefix + "Result_" + modelData.guid
            required property var modelData
            width: GridView.view.cellWidth
            height: GridView.view.cellHeight
            property string thumbnailPath: ""
            property bool noRecordings: false
            readonly property string titleText: panel.titleOf(modelData)
            readonly property string cameraLabel: panel.cameraText(modelData.channelID)
            readonly property string timeLabel: panel.timeText(modelData.timestamp)
            // What a drop on a video cell reads (key "event").
            readonly property string channelID: modelData.channelID
            readonly property date eventTime: new Date(modelData.timestamp)
            function requestPicture() {
                thumbnailPath = ""
                noRecordings = false
                snapshotControl.requestThumbnailWithTarget(modelData.channelID, modelData.timestamp, cell)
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
            Component.onDestruction: if (snapshotControl) snapshotControl.cancelRequestThumbnail(modelData.channelID, modelData.timestamp)
            Connections {
                target: cell.modelData
                function onTimetextChanged() { Qt.callLater(panel.rebuild) }
            }
            Rectangle {
                anchors { fill: parent; margins: 3 }
                color: rowArea.containsMouse ? "#3a4148" : "#32383e"
                radius: 2
                MouseArea {
                    id: rowArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onDoubleClicked: panel.copyResult(cell.modelData)
                }
                Rectangle {
                    id: picture
                    anchors { left: parent.left; top: parent.top; bottom: parent.bottom; margins: 6 }
                    width: height * 16 / 9
                    color: "black"
                    Drag.keys: ["event"]
                    Drag.source: cell
                    Drag.dragType: Drag.Automatic
                    Drag.active: pictureDrag.drag.active
                    Image {
                        anchors.fill: parent
                        fillMode: Image.PreserveAspectFit
                        asynchronous: true
                        cache: false
                        source: cell.thumbnailPath
                    }
                    ZoltText {
                        objectName: panel.keyPrefix + "NoRecordings"
                        anchors.centerIn: parent
                        visible: cell.noRecordings
                        text: qsTr("No Recordings")
                        fontSize: 11
                        color: "#a0a7ae"
                    }
                    MouseArea {
                        id: pictureDrag
                        anchors.fill: parent
                        drag.target: picture
                        onDoubleClicked: panel.copyResult(cell.modelData)
                    }
                }
                Column {
                    anchors { left: picture.right; right: tools.left; verticalCenter: parent.verticalCenter; leftMargin: 8; rightMargin: 4 }
                    spacing: 2
                    ZoltText {
                        objectName: panel.keyPrefix + "ResultTitle"
                        width: parent.width
                        elide: Text.ElideRight
                        text: cell.titleText
                        fontSize: 13
                        font.underline: titleArea.containsMouse
                        MouseArea {
                            id: titleArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: panel.showDetail(cell.modelData)
                            onDoubleClicked: panel.copyResult(cell.modelData)
                        }
                    }
                    ZoltText { objectName: panel.keyPrefix + "ResultCamera"; width: parent.width; elide: Text.ElideRight; text: cell.cameraLabel; fontSize: 11; color: "#a0a7ae" }
                    ZoltText { objectName: panel.keyPrefix + "ResultTime"; width: parent.width; elide: Text.ElideRight; text: cell.timeLabel; fontSize: 11; color: "#a0a7ae" }
                    ZoltText {
                        objectName: panel.keyPrefix + "ResultDescription"
                        width: parent.width
                        visible: panel.isBookmark && cell.modelData.description !== ""
                        text: cell.modelData.description
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        fontSize: 11
                        color: "#a0a7ae"
                    }
                }
                Column {
                    id: tools
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter; rightMargin: 6 }
                    spacing: 4
                    PanelTextButton {
                        objectName: panel.keyPrefix + "EventPlayback"
                        text: "\u25B6"
                        minimumWidth: 28
                        fontSize: 11
                        enabled: panel.eventPlaybackCount < panel.maxEventPlaybackCount
                        tooltip: enabled ? qsTr("Event playback")
                                         : qsTr("Reached the maximum number of Event playback: %1").arg(panel.maxEventPlaybackCount)
                        onClicked: panel.openEventPlayback(cell.modelData)
                    }
                    PanelTextButton {
                        id: moreButton
                        objectName: panel.keyPrefix + "More"
                        text: "\u22EF"
                        minimumWidth: 28
                        fontSize: 11
                        tooltip: qsTr("More")
                        visible: panel.hasExportRight(cell.modelData.channelID)
                        onClicked: panel.openMore(cell.modelData, moreButton)
                    }
                }
            }
        }
    }

    ListMenu {
        id: moreMenu
        objectName: panel.keyPrefix + "MoreMenu"
        onTriggered: function (index) {
            var entry = moreMenu.model[index]
            if (entry)
                panel.runMore(entry.key)
        }
    }

    // ---- detail box ----
    Rectangle {
        id: detail
        objectName: panel.keyPrefix + "DetailBox"
        visible: panel.detailItem !== null
        anchors.fill: parent
        color: "#cc1f2327"
        z: 10
        MouseArea { anchors.fill: parent; onClicked: panel.detailItem = null }
        Rectangle {
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 12 }
            height: detailColumn.implicitHeight + 24
            color: "#262a2f"
            border.color: "#4a525b"
            MouseArea { anchors.fill: parent }
            Column {
                id: detailColumn
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
                spacing: 6
                readonly property var item: panel.detailItem
                ZoltText { objectName: panel.keyPrefix + "DetailTitle"; width: parent.width; wrapMode: Text.Wrap; fontSize: 14
                           text: detailColumn.item ? panel.titleOf(detailColumn.item) : "" }
                ZoltText { objectName: panel.keyPrefix + "DetailTime"; width: parent.width; fontSize: 12
                           text: detailColumn.item ? panel.timeText(detailColumn.item.timestamp) : "" }
                ZoltText { objectName: panel.keyPrefix + "DetailType"; width: parent.width; fontSize: 12
                           text: detailColumn.item ? panel.typeText(detailColumn.item.deviceType) : "" }
                ZoltText { objectName: panel.keyPrefix + "DetailSource"; width: parent.width; wrapMode: Text.Wrap; fontSize: 12
                           text: detailColumn.item ? panel.sourceOf(detailColumn.item) : "" }
                ZoltText { objectName: panel.keyPrefix + "DetailContent"; width: parent.width; wrapMode: Text.Wrap; fontSize: 12
                           text: detailColumn.item ? panel.contentOf(detailColumn.item) : "" }
                PanelTextButton {
                    anchors.right: parent.right
                    text: qsTr("OK")
                    onClicked: panel.detailItem = null
                }
            }
        }
    }
}
