import QtQuick
import com.zolt.emap 1.0

// The people markers of a HumanMarkerModel over the flat e-map picture. Each
// marker keeps its on-screen size while the picture zooms (the parent's scale
// and the picture item's vertical scale and aspect correction are undone),
// fades with its row's opacity and reports a click with its camera.
Item {
    id: overlay
    property var model: null
    property real emapYScale: 1
    property real emapRatio: 1
    property var toPixelX: function(nx, ny) { return nx * overlay.width }
    property var toPixelY: function(ny, nx) { return ny * overlay.height }

    signal markerClicked(string channelID)

    visible: model !== null && model !== undefined
    readonly property real parentScale: parent && parent.scale > 0 ? parent.scale : 1

    Repeater {
        model: overlay.visible ? overlay.model : null
        delegate: Item {
            id: marker
            objectName: "humanMarker_" + model.markerId
            readonly property int side: setting.emapIconSize
            readonly property bool face: model.markerType === HumanMarkerModel.FaceMarker
            width: side
            height: side
            x: overlay.toPixelX(model.mapX, model.mapY) - side / 2
            y: overlay.toPixelY(model.mapY, model.mapX) - side / 2
            opacity: model.opacity
            visible: model.opacity > 0
            transform: Scale {
                origin.x: marker.width / 2
                origin.y: marker.height / 2
                xScale: 1 / overlay.parentScale / overlay.emapYScale * overlay.emapRatio
                yScale: 1 / overlay.parentScale / overlay.emapYScale
            }
            Rectangle {
                id: disc
                anchors.fill: parent
                radius: width / 2
                color: "#1565C0"
                Image {
                    objectName: "humanMarkerIcon"
                    anchors.fill: parent
                    anchors.margins: 4
                    source: marker.face ? "../images/ic_ai_face_detection.svg" : "../images/ic_tab_human.svg"
                    sourceSize: Qt.size(48, 48)
                    fillMode: Image.PreserveAspectFit
                }
            }
            Text {
                objectName: "humanMarkerName"
                visible: marker.face && text !== ""
                text: model.name ? model.name : ""
                anchors.top: disc.bottom
                anchors.topMargin: 2
                anchors.horizontalCenter: disc.horizontalCenter
                color: "white"
                style: Text.Outline
                styleColor: "black"
                font.pixelSize: setting.fontOffset + 10
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: overlay.markerClicked(model.channelID)
            }
        }
    }
}
