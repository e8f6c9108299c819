import QtQuick

// Three lists for hour (00-23), minute and second (00-59).
Row {
    id: edit
    spacing: 4
    property int hour: 0
    property int minute: 0
    property int second: 0
    property real boxWidth: 64
    property int fontSize: 14

    function twoDigits(n) { return (n < 10 ? "0" : "") + n }
    function range(n) { var a = []; for (var i = 0; i < n; ++i) a.push({ text: twoDigits(i) }); return a }
    readonly property var hours: range(24)
    readonly property var sixty: range(60)

    PanelComboBox {
        objectName: "hourBox"
        width: edit.boxWidth
        model: edit.hours
        currentIndex: edit.hour
        fontSize: edit.fontSize
        onActivated: function (i) { edit.hour = i }
    }
    Text { text: ":"; color: "#e6e6e6"; anchors.verticalCenter: parent.verticalCenter; font.pixelSize: edit.fontSize + setting.fontOffset }
    PanelComboBox {
        objectName: "minuteBox"
        width: edit.boxWidth
        model: edit.sixty
        currentIndex: edit.minute
        fontSize: edit.fontSize
        onActivated: function (i) { edit.minute = i }
    }
    Text { text: ":"; color: "#e6e6e6"; anchors.verticalCenter: parent.verticalCenter; font.pixelSize: edit.fontSize + setting.fontOffset }
    PanelComboBox {
        objectName: "secondBox"
        width: edit.boxWidth
        model: edit.sixty
        currentIndex: edit.second
        fontSize: edit.fontSize
        onActivated: function (i) { edit.second = i }
    }
}
