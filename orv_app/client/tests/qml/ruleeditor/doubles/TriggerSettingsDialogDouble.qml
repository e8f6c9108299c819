import QtQuick

// Stands in for the trigger settings dialog (masked and action time).
Item {
    property int maskedTime: 10
    property int actionTime: 10
    property int shown: 0
    signal applied(int newMaskedTime, int newActionTime)
    function showAtCenter() { ++shown; visible = true }
    function close() { visible = false }
}
