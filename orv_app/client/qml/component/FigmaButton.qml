import QtQuick

// Outlined text button of the flat family, optionally with icons on either
// side; isRounded makes it a pill.
Item {
    id: btn
    property string text: ""
    property string tooltip: ""
    property int fontSize: 14
    property real horizontalPadding: 22
    property real verticalPadding: 7
    property real maxWidth: 200
    property bool isRounded: false
    property string leftIconSource: ""
    property string rightIconSource: ""
    property real iconSize: 16
    readonly property bool hovered: area.containsMouse
    readonly property bool pressed: area.pressed
    readonly property color faceColor: !btn.enabled ? "transparent"
                                       : (area.pressed ? "#33FFFFFF" : (area.containsMouse ? "#1AFFFFFF" : "transparent"))
    readonly property color borderColor: btn.enabled ? "#908F8F" : "#FF595959"
    implicitWidth: Math.min(maxWidth, row.implicitWidth + 2 * horizontalPadding)
    implicitHeight: row.implicitHeight + 2 * verticalPadding
    signal clicked()
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (btn.enabled) btn.clicked()
    Rectangle {
        objectName: "face"
        anchors.fill: parent
        radius: btn.isRounded ? height / 2 : 4
        color: btn.faceColor
        border.color: btn.borderColor
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Image {
            source: btn.leftIconSource
            visible: btn.leftIconSource !== ""
            width: btn.iconSize; height: btn.iconSize
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            id: label
            text: btn.text
            width: Math.min(implicitWidth, btn.maxWidth - 2 * btn.horizontalPadding)
            elide: Text.ElideRight
            color: btn.enabled ? "#f2f2f2" : "#595959"
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: btn.fontSize + setting.fontOffset
        }
        Image {
            source: btn.rightIconSource
            visible: btn.rightIconSource !== ""
            width: btn.iconSize; height: btn.iconSize
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    TooltipArea {
        id: area
        anchors.fill: parent
        tooltip: btn.tooltip
        acceptedButtons: Qt.LeftButton
        onClicked: btn.clicked()
    }
}
