import QtQuick
import QtQuick.Controls

// The signed-in user's popup of the top panel: user name, logout, rights,
// the server addresses of multi-server mode, home page, server QR code and
// the login profile's members.
Popup {
    id: root
    property string userName: ""
    property var permissions: []
    property var serverAddresses: []
    property var profileMembers: []
    property string homePage: ""
    property string loginAddress: ""
    // A Daros device signed in to its own server shows the machine's address.
    property bool darosOwnServer: false
    property string localMachineAddress: ""
    // Connected through the relay: the login host is not the local host but
    // the connection address is 127.0.0.1.
    property bool viaRelay: false
    property int windowHeight: parent ? parent.height : 720
    signal logoutRequested()

    // The pairing QR code, offered while the setting enableServerQrCode is
    // on: the members of the current local multi-server profile in that
    // mode, else the server of the current login. Worked out again whenever
    // the popup opens (the session may have changed since); empty: no code.
    readonly property bool qrCodeEnabled: setting.enableServerQrCode === true
    property string qrCodeText: ""
    function pairingText() {
        if (!qrCodeEnabled)
            return ""
        const multi = dataService.localMultiServerControl
        if (multi && multi.isLocalMultiServer === true)
            return serverQrCodeHelper.buildMultiServerUrl(
                        globalData.loadLoginProfileMemberList(dataService.loginProfileGUID, "DESC"))
        return serverQrCodeHelper.buildCurrentServerUrl()
    }
    onAboutToShow: qrCodeText = pairingText()
    onQrCodeEnabledChanged: if (opened) qrCodeText = pairingText()

    readonly property string shownAddress: darosOwnServer ? localMachineAddress
                                                          : (viaRelay ? "Tethra" : loginAddress)

    padding: 12
    width: 320
    height: Math.min(implicitHeight, windowHeight / 2)
    background: Rectangle { color: "#33393f"; border.color: "#4a5057" }
    contentItem: Flickable {
        clip: true
        contentHeight: column.implicitHeight
        implicitHeight: column.implicitHeight
        Column {
            id: column
            width: parent.width
            spacing: 6
            Text { objectName: "infoUserName"; text: root.userName; color: "white"; font.bold: true
                   font.pixelSize: setting.fontOffset + 14 }
            Text { objectName: "infoAddress"; text: root.shownAddress; color: "#c0c4c8"
                   font.pixelSize: setting.fontOffset + 12 }
            Repeater { model: root.serverAddresses
                       delegate: Text { text: modelData; color: "#c0c4c8"; font.pixelSize: setting.fontOffset + 12 } }
            Repeater { model: root.permissions
                       delegate: Text { text: modelData; color: "#8a9096"; font.pixelSize: setting.fontOffset + 12 } }
            Repeater { model: root.profileMembers
                       delegate: Text { text: modelData; color: "#c0c4c8"; font.pixelSize: setting.fontOffset + 12 } }
            Text { visible: root.homePage !== ""; text: root.homePage; color: "#749bca"
                   font.pixelSize: setting.fontOffset + 12 }
            Text { visible: qrCode.visible; text: qsTr("Server QR code"); color: "#c0c4c8"
                   font.pixelSize: setting.fontOffset + 12 }
            Image {
                id: qrCode
                objectName: "infoQrCode"
                visible: root.qrCodeText !== ""
                width: 200
                height: 200
                sourceSize: Qt.size(200, 200)
                // Whole pixels per module, never resampled: the picture is
                // drawn as the provider made it.
                fillMode: Image.Pad
                smooth: false
                source: visible ? "image://qProvider/qrcode/" + encodeURIComponent(root.qrCodeText) : ""
            }
            Button { objectName: "infoLogout"; text: qsTr("Logout")
                     onClicked: { root.close(); root.logoutRequested() } }
        }
    }
}
