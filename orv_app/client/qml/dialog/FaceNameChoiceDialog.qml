import QtQuick
import QtQuick.Window
import "../component"
import "qrc:/facesearch.js" as FaceSearch

// "Select a Name": the person names a face name search found, all ticked.
// In the old flow "Search" hands the ticked names to the face search
// control's queryBySelectedNameList and "Cancel" (or closing the window)
// calls its userCancelSearch; in the new flow the owner takes `chosen` or
// `rejected` itself.
BaseDialog {
    id: dlg
    property var faceControl: null
    property bool oldFlow: true
    property var names: []
    property var ticked: []
    readonly property int tickCount: ticked.filter(function(t) { return t }).length
    readonly property int rowHeight: 32
    property bool _answered: false
    signal chosen(var nameList)
    signal rejected()

    title: qsTr("Select a Name")
    width: 460
    height: dragStripHeight + 110 + rowHeight * FaceSearch.nameChoiceRows(names.length, rowHeight,
                                                                          Screen.desktopAvailableHeight) + 80

    // Opens the choice over `nameList`, every name ticked.
    function choose(nameList) {
        names = nameList.slice()
        ticked = nameList.map(function() { return true })
        _answered = false
        show()
    }
    function toggle(i) {
        var t = ticked.slice()
        t[i] = !t[i]
        ticked = t
    }
    function tickedNames() {
        return names.filter(function(n, i) { return ticked[i] })
    }
    function search() {
        if (tickCount < 1)
            return
        var list = tickedNames()
        _answered = true
        close()
        if (oldFlow && faceControl)
            faceControl.queryBySelectedNameList(list)
        chosen(list)
    }
    function cancel() {
        _answered = true
        close()
        if (oldFlow && faceControl)
            faceControl.userCancelSearch()
        rejected()
    }
    onReturnKeyPressed: search()
    onEscapeKeyPressed: cancel()
    // Closing the window by other means cancels the search too.
    onVisibleChanged: if (!visible && !_answered) cancel()

    Column {
        x: 24
        y: dlg.dragStripHeight
        width: dlg.width - 48
        spacing: 8
        ZoltText {
            objectName: "countText"
            width: parent.width
            wrapMode: Text.Wrap
            fontSize: 13
            text: qsTr("%1 results meet your search criteria. Select the results you want to see.").arg(dlg.names.length)
        }
        ZoltText {
            objectName: "limitText"
            width: parent.width
            wrapMode: Text.Wrap
            fontSize: 12
            color: "#9aa0a6"
            text: qsTr("The server returns up to %1 matching names. If the name you want is not listed, enter a more specific keyword and search again.").arg(10)
        }
        ListView {
            objectName: "nameList"
            width: parent.width
            height: dlg.rowHeight * FaceSearch.nameChoiceRows(dlg.names.length, dlg.rowHeight,
                                                             Screen.desktopAvailableHeight)
            clip: true
            model: dlg.names
            delegate: FigmaCheckBox {
                objectName: "name_" + index
                width: ListView.view.width
                height: dlg.rowHeight
                text: modelData
                autoCheckUpdated: false
                checked: dlg.ticked[index] === true
                onClicked: dlg.toggle(index)
            }
        }
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        spacing: 10
        DialogButton { objectName: "nameSearchButton"; primary: true; text: qsTr("Search"); enabled: dlg.tickCount > 0; onClicked: dlg.search() }
        DialogButton { objectName: "cancelButton"; text: qsTr("Cancel"); onClicked: dlg.cancel() }
    }
}
