import QtQuick

// Test double of the LAN discovery: counts the scans asked for; tests
// announce servers through nasObjectAdded.
QtObject {
    property int starts: 0
    property int stops: 0

    signal nasObjectAdded(var object)

    function reset() { starts = 0; stops = 0 }
    function startSearching() { ++starts }
    function stopSearching() { ++stops }
}
