import QtQuick

// One bookmark marker on the timeline bar; its container places it and shows
// it where the user holds the bookmark right.
Image {
    property string channelID: ""
    property date bookmarkTime
    property string name: ""
    property string guid: ""
    property string description: ""
    width: 11
    height: 22
    source: "../images/ic_keyframe_time.svg"
    sourceSize: Qt.size(11, 22)
}
