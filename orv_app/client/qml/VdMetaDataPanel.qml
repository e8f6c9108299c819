import QtQuick
import com.zolt.ardundata 1.0
import com.zolt.timeline 1.0
import "component"
import "qrc:/resultpanel.js" as ResultPanel

// The right-hand result panel of the logistics-box search: the picking
// records newest first, each with a recorded thumbnail of its channel at the
// picking time, playback, export and a detail box of the record's fields
// under the server's column names. A record's thumbnail dragged onto the
// video grid opens a playback cell that keeps the record for its snapshots.
Rectangle {
    id: panel
    objectName: "vdMetaDataPanel"
    readonly property int minimumWidth: 150
    readonly property int maximumWidth: 1200
    property int preferredWidth: 300
    width: Math.max(minimumWidth, Math.min(maximumWidth, preferredWidth))
    color: "#2b3035"
    clip: true

    property int eventPlaybackCount: 0
    property int maxEventPlaybackCount: 8
    signal openVdChannelPlayback(string channelID, var seekms, var vdData)
    signal showExportPopup(string channelID, var targetTime)
    signal toggleMetadDataSearch(string tabName)

    readonly property var manager: dataService ? dataService.searchManager : null
    readonly property var control: manager ? manager.vdMetaDataControl : null
    readonly property var resultModel: control ? control.metaDataModel : null
    readonly property int status: control ? control.searchStatus : QArdunSearchBaseControl.NotStart
    readonly property bool searching: status === QArdunSearchBaseControl.Searching
    readonly property int totalCount: control ? control.smartSearchTotalCount : 0

    // The thirteen fields of the detail box and the clipboard, in the order
    // the snapshot draws them.
    readonly property var fieldKeys: ["goods_id", "itf_no", "pack_barcode", "ean_no", "branch_id", "branch_name",
                                      "picking_time", "staff_id", "staff_name", "zudav_name", "goods_name",
                                      "goods_num", "logisbox_no"]
    function label(key) {
        return control ? control.getColumnName(control.currentAutonomyGUID, key) : "Unknown"
    }
    function fieldRows(item) {
        var out = []
        for (var i = 0; item && i < fieldKeys.length; ++i)
            out.push({ label: label(fieldKeys[i]), value: String(item[fieldKeys[i]]) })
        return out
    }
    function titleOf(item) { return item ? item.zudav_name + "-" + item.goods_name : "" }
    function clipboardText(item) {
        var lines = [item.zudav_name + " " + item.picking_time]
        var rows = fieldRows(item)
        for (var i = 0; i < rows.length; ++i)
            lines.push(rows[i].label + " " + rows[i].value)
        return lines.join("\n")
    }
    function copyResult(item) {
        if (item)
            globalData.textToClipboard(clipboardText(item))
    }
    function channelName(chID) {
        var ch = dataService.getChannel(chID)
        return ch ? ch.channelName : "Unknow Channel"
    }

    // The model's items by picking time, newest first: each arrival is
    // inserted at its place.
    property var results: []
    function insertSorted(list, item) {
        var at = 0
        while (at < list.length && list[at].picking_time_utc >= item.picking_time_utc)
            ++at
        list.splice(at, 0, item)
    }
    function rebuild() {
        var out = []
        for (var i = 0; resultModel && i < resultModel.rowCount(); ++i) {
            var item = resultModel.data(i)
            if (item)
                insertSorted(out, item)
        }
        results = out
    }
    onResultModelChanged: rebuild()
    Component.onCompleted: rebuild()
    Connections {
        target: panel.resultModel
        function onRowsInserted() { Qt.callLater(panel.rebuild) }
        function onRowsRemoved() { Qt.callLater(panel.rebuild) }
        function onModelReset() { Qt.callLater(panel.rebuild) }
    }

    // ---- texts ----
    readonly property bool infoShown: searching || results.length === 0
    function infoTitle(dots) {
        if (status === QArdunSearchBaseControl.Searching)
            return qsTr("Searching") + ".".repeat(dots)
        if (status === QArdunSearchBaseControl.NotStart)
            return qsTr("Search")
        return qsTr("No available data.")
    }
    function infoText() {
        if (status === QArdunSearchBaseControl.Finished)
            return qsTr("Try other keywords.")
        if (status === QArdunSearchBaseControl.Timeout)
            return qsTr("This search will take a long time to complete. Please make your search criteria more precise.")
        return qsTr("Click the search button to search the database.")
    }

    function openPlayback(item) {
        if (item && eventPlaybackCount < maxEventPlaybackCount)
            openVdChannelPlayback(item.channelID, item.picking_time_utc - 5000, item)
    }
    property var menuItem: null
    function moreEntries(item) {
        return item && ResultPanel.hasExportRight(item.channelID) ? [{ key: "export", text: qsTr("Export Recordings") }] : []
    }
    function openMore(item, target) {
        menuItem = item
        ResultPanel.openMenu(moreMenu, moreEntries(item), target)
    }
    function runMore(key) {
        if (key === "export" && menuItem)
            showExportPopup(menuItem.channelID, menuItem.picking_time_utc)
    }
    property var detailItem: null
    property bool detailPinned: false
    function showDetail(item) { detailItem = item }

    ZoltSnapshotControl { id: snapshotControl }
    Component.onDestruction: snapshotControl.releaseData()

    Column {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 8 }
        spacing: 6
        Item {
            width: parent.width
            height: 28
            ZoltText {
                objectName: "vdPanelTitle"
                anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                text: "Vendra揀貨記錄搜尋"
                fontSize: 15
            }
            PanelTextButton {
                objectName: "vdPanelSearchButton"
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                text: qsTr("Search")
                minimumWidth: 50
                fontSize: 12
                onClicked: panel.toggleMetadDataSearch("vdMetadata")
            }
        }
        Item {
            objectName: "vdResultBar"
            width: parent.width
            height: 32
            visible: panel.status === QArdunSearchBaseControl.Finished || panel.status === QArdunSearchBaseControl.Timeout
            ZoltText {
                objectName: "vdTotalText"
                anchors { left: parent.left; right: buttons.left; verticalCenter: parent.verticalCenter; rightMargin: 4 }
                elide: Text.ElideRight
                wrapMode: Text.NoWrap
                text: panel.status === QArdunSearchBaseControl.Timeout
                      ? qsTr("This search will take a long time. Try specifying more search criteria to narrow the scope of your search.")
                      : "站台數: %1".arg(panel.totalCount)
                fontSize: 12
            }
            Row {
                id: buttons
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                spacing: 4
                PanelTextButton {
                    objectName: "vdRefreshButton"
                    text: qsTr("Refresh")
                    minimumWidth: 50
                    fontSize: 12
                    onClicked: if (panel.control) panel.control.requeryMetaData()
                }
                PanelTextButton {
                    objectName: "vdClearAllButton"
                    text: qsTr("Clear all")
                    minimumWidth: 50
                    fontSize: 12
                    visible: panel.totalCount > 0
                    onClicked: if (panel.control) panel.control.removeAllSearchResult()
                }
            }
        }
    }

    Column {
        id: info
        objectName: "vdInfoArea"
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
        Item {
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
        ZoltText { objectName: "vdInfoTitle"; width: parent.width; horizontalAlignment: Text.AlignHCenter
                   text: panel.infoTitle(info.dots); fontSize: 14 }
        ZoltText { objectName: "vdInfoText"; width: parent.width; horizontalAlignment: Text.AlignHCenter
                   wrapMode: Text.Wrap; color: "#a0a7ae"; text: panel.infoText(); fontSize: 12 }
    }

    ListView {
        id: list
        objectName: "vdResultList"
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom; margins: 8 }
        clip: true
        visible: panel.results.length > 0
        model: panel.results
        boundsBehavior: Flickable.StopAtBounds
        onAtYEndChanged: if (atYEnd && count > 0 && panel.control) panel.control.queryNextMetaData()
        delegate: Item {
            id: cell
            objectName: "vdResult_" + modelData.guid
            required property var modelData
            width: ListView.view.width
            height: 96
            property string thumbnailPath: ""
            property bool noRecordings: false
            // What a drop on the video grid reads (key "vdMetaData").
            readonly property string channelID: modelData.channelID
            readonly property date picking_time_utc: new Date(modelData.picking_time_utc)
            readonly property var vdData: modelData
            function onSnapshotSuccess(chID, time, path) {
                if (chID === modelData.channelID && Number(time) === modelData.picking_time_utc)
                    thumbnailPath = "file://" + path
            }
            function onSnapshotFail(chID, time, code) {
                if (chID === modelData.channelID && Number(time) === modelData.picking_time_utc)
                    noRecordings = true
            }
            Component.onCompleted: snapshotControl.requestThumbnailWithTarget(modelData.channelID, modelData.picking_time_utc, cell)
            Component.onDestruction: if (snapshotControl) snapshotControl.cancelRequestThumbnail(modelData.channelID, modelData.picking_time_utc)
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
                    objectName: "vdResultPicture"
                    anchors { left: parent.left; top: parent.top; bottom: parent.bottom; margins: 6 }
                    width: height * 16 / 9
                    color: "black"
                    Drag.keys: ["vdMetaData"]
                    Drag.source: cell
                    Drag.dragType: Drag.Automatic
                    Drag.active: pictureDrag.drag.active
                    Image { anchors.fill: parent; fillMode: Image.PreserveAspectFit; asynchronous: true; cache: false
                            source: cell.thumbnailPath }
                    ZoltText { objectName: "vdNoRecordings"; anchors.centerIn: parent; visible: cell.noRecordings
                               text: qsTr("No Recordings"); fontSize: 11; color: "#a0a7ae" }
                    MouseArea { id: pictureDrag; anchors.fill: parent; drag.target: picture
                                onDoubleClicked: panel.copyResult(cell.modelData) }
                }
                Column {
                    anchors { left: picture.right; right: tools.left; verticalCenter: parent.verticalCenter; leftMargin: 8; rightMargin: 4 }
                    spacing: 2
                    ZoltText {
                        objectName: "vdResultTitle"
                        width: parent.width
                        elide: Text.ElideRight
                        text: panel.titleOf(cell.modelData)
                        fontSize: 13
                        font.underline: titleArea.containsMouse
                        MouseArea { id: titleArea; anchors.fill: parent; hoverEnabled: true
                                    onClicked: panel.showDetail(cell.modelData)
                                    onDoubleClicked: panel.copyResult(cell.modelData) }
                    }
                    ZoltText { width: parent.width; elide: Text.ElideRight; text: cell.modelData.picking_time; fontSize: 11; color: "#a0a7ae" }
                }
                Column {
                    id: tools
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter; rightMargin: 6 }
                    spacing: 4
                    PanelTextButton {
                        objectName: "vdPlayback"
                        text: "\u25B6"
                        minimumWidth: 28
                        fontSize: 11
                        enabled: panel.eventPlaybackCount < panel.maxEventPlaybackCount
                        onClicked: panel.openPlayback(cell.modelData)
                    }
                    PanelTextButton {
                        id: moreButton
                        objectName: "vdMore"
                        text: "\u22EF"
                        minimumWidth: 28
                        fontSize: 11
                        visible: ResultPanel.hasExportRight(cell.modelData.channelID)
                        onClicked: panel.openMore(cell.modelData, moreButton)
                    }
                }
            }
        }
    }

    ListMenu {
        id: moreMenu
        objectName: "vdMoreMenu"
        onTriggered: function (index) {
            var entry = moreMenu.model[index]
            if (entry)
                panel.runMore(entry.key)
        }
    }

    Rectangle {
        id: detail
        objectName: "vdDetailBox"
        visible: panel.detailItem !== null
        anchors.fill: parent
        color: "#cc1f2327"
        z: 10
        MouseArea { anchors.fill: parent; onClicked: if (!panel.detailPinned) panel.detailItem = null }
        Rectangle {
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 12 }
            height: detailColumn.implicitHeight + 24
            color: "#262a2f"
            border.color: "#4a525b"
            MouseArea { anchors.fill: parent }
            Column {
                id: detailColumn
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
                spacing: 4
                readonly property var item: panel.detailItem
                Row {
                    width: parent.width
                    ZoltText { objectName: "vdDetailTitle"; width: parent.width - pin.width; elide: Text.ElideRight; fontSize: 14
                               text: detailColumn.item ? detailColumn.item.zudav_name : "" }
                    PanelTextButton { id: pin; objectName: "vdDetailPin"; text: "\uD83D\uDCCC"; minimumWidth: 28
                                      primary: panel.detailPinned; onClicked: panel.detailPinned = !panel.detailPinned }
                }
                ZoltText { objectName: "vdDetailTime"; fontSize: 12; text: detailColumn.item ? detailColumn.item.picking_time : "" }
                ZoltText { objectName: "vdDetailChannel"; fontSize: 12
                           text: detailColumn.item ? panel.channelName(detailColumn.item.channelID) : "" }
                Row {
                    ZoltText { width: 140; fontSize: 12; color: "#a0a7ae"; text: "欄位" }
                    ZoltText { fontSize: 12; color: "#a0a7ae"; text: "資料" }
                }
                Repeater {
                    objectName: "vdDetailRows"
                    model: panel.fieldRows(detailColumn.item)
                    Row {
                        required property var modelData
                        ZoltText { width: 140; fontSize: 12; elide: Text.ElideRight; text: modelData.label }
                        ZoltText { fontSize: 12; text: modelData.value }
                    }
                }
                PanelTextButton {
                    anchors.right: parent.right
                    text: qsTr("OK")
                    onClicked: { panel.detailPinned = false; panel.detailItem = null }
                }
            }
        }
    }
}
