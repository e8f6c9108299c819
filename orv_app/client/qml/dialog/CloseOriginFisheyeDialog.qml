import QtQuick
import "../component"

// Asked when a fisheye tile that still has dewarped views is closed: close
// only the original picture (the views stay) or everything.
BaseDialog {
    id: dlg
    objectName: "closeOriginFisheyeDialog"
    title: qsTr("Close Fisheye Window")
    width: 550
    height: 211
    minimumWidth: 550; maximumWidth: 550
    minimumHeight: 211; maximumHeight: 211
    resizableWidth: false
    resizableHeight: false

    property bool closeAll: false
    // accept(true): the original and its dewarped views close.
    signal accept(bool closeAll)
    signal reject()

    function open() {
        closeAll = false
        showAtCenter()
    }
    function doAccept() {
        const all = closeAll
        accept(all)
        close()
    }
    function doReject() {
        reject()
        close()
    }
    onReturnKeyPressed: doAccept()
    onEscapeKeyPressed: doReject()

    Row {
        x: 24
        y: dlg.dragStripHeight
        spacing: 16
        Image {
            source: "../images/ic_warning.svg"
            width: 40; height: 40
            sourceSize: Qt.size(40, 40)
        }
        Column {
            spacing: 10
            Text {
                objectName: "closeFisheyeText"
                text: qsTr("Do you want to close fisheye images?")
                color: "#e6e6e6"
                font.pixelSize: 14 + setting.fontOffset
            }
            PanelRadioButton {
                objectName: "closeOriginalRadio"
                text: qsTr("Close original image")
                autoUpdate: false
                checked: !dlg.closeAll
                onClicked: dlg.closeAll = false
            }
            PanelRadioButton {
                objectName: "closeAllRadio"
                text: qsTr("Close original and dewarped images")
                autoUpdate: false
                checked: dlg.closeAll
                onClicked: dlg.closeAll = true
            }
        }
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        spacing: 10
        height: 32
        DialogButton {
            objectName: "okButton"
            width: 100
            primary: true
            text: qsTr("Ok")
            onClicked: dlg.doAccept()
        }
        DialogButton {
            objectName: "cancelButton"
            width: 100
            text: qsTr("Cancel")
            onClicked: dlg.doReject()
        }
    }
}
