import QtQuick

// Stands in for the all-events timing dialog: its input, its result signal,
// and how often it was shown.
Item {
    property int simultaneousTime: 10
    property int shown: 0
    signal applied(int newValue)
    function showAtCenter() { ++shown; visible = true }
    function close() { visible = false }
}
