import QtQuick
import QtQuick.Controls

CheckBox {
    focusPolicy: Qt.TabFocus | Qt.ClickFocus
    font.pixelSize: 14
    contentItem: Text {
        leftPadding: parent.indicator.width + 4
        text: parent.text; color: "white"; font: parent.font; verticalAlignment: Text.AlignVCenter
    }
}
