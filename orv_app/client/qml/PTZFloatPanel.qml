import QtQuick
import com.zolt.ptz 1.0
import "component"

// The on-tile PTZ panel: direction, zoom and focus buttons and a close button,
// each press and release going to the panel's own PTZ controller. Hiding the
// panel sends the close command, which in server mode stops a move still
// running and lets the controller's worker go.
Item {
    id: panel
    width: 150
    height: 120

    property real btnSize: 25
    property string channelID: ""
    property int fisheyeBrandType: ZoltPtzControler.NotSupport
    property int fisheyeViewType: ZoltPtzControler.NONE
    property int fishEyeMontType: ZoltPtzControler.NONE_MOUNT
    readonly property alias controller: ptz

    signal sendPressedCloseBtn()
    signal sendFisheyeCommand(int iPtzType, bool bPressed)

    ZoltPtzControler {
        id: ptz
        chID: panel.channelID
        fishEyeBrandType: panel.fisheyeBrandType
        fishEyeViewType: panel.fisheyeViewType
        fishEyeMontType: panel.fishEyeMontType
        onFisheyePtzCommand: (type, pressed) => panel.sendFisheyeCommand(type, pressed)
    }

    onVisibleChanged: {
        if (!visible)
            ptz.doPTZCommand(ZoltPtzControler.PTZCloseBtn, focusFarBtn.pressed)
    }

    component CommandButton: PTZTransparentButton {
        property int command: 0
        width: panel.btnSize
        height: panel.btnSize
        onPressedChanged: ptz.doPTZCommand(command, pressed)
    }

    CommandButton {
        objectName: "ptzFloat_up"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 4
        command: ZoltPtzControler.PTZUpBtn
        enabled: ptz.tilt
        iconSource: "../images/ic_up_PTZ_control_cell.svg"
    }
    CommandButton {
        objectName: "ptzFloat_left"
        x: panel.width / 2 - 35 - width / 2
        y: 4 + panel.btnSize
        command: ZoltPtzControler.PTZLeftBtn
        enabled: ptz.pan
        iconSource: "../images/ic_left_PTZ_control_cell.svg"
    }
    CommandButton {
        objectName: "ptzFloat_right"
        x: panel.width / 2 + 35 - width / 2
        y: 4 + panel.btnSize
        command: ZoltPtzControler.PTZRightBtn
        enabled: ptz.pan
        iconSource: "../images/ic_right_PTZ_control_cell.svg"
    }
    CommandButton {
        objectName: "ptzFloat_down"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 4 + 2 * panel.btnSize
        command: ZoltPtzControler.PTZDownBtn
        enabled: ptz.tilt
        iconSource: "../images/ic_down_PTZ_control_cell.svg"
    }

    Rectangle {
        id: bottomBar
        anchors.bottom: parent.bottom
        width: parent.width
        height: 40
        color: "#7f28292c"
        border.color: "#7fcccccc"

        Row {
            anchors.centerIn: parent
            spacing: 2
            CommandButton {
                objectName: "ptzFloat_zoomIn"
                command: ZoltPtzControler.PTZZoomInBtn
                enabled: ptz.zoom
                iconSource: "../images/ic_zoom_in_PTZ_control_cell.svg"
            }
            CommandButton {
                objectName: "ptzFloat_zoomOut"
                command: ZoltPtzControler.PTZZoomOutBtn
                enabled: ptz.zoom
                iconSource: "../images/ic_zoom_out_PTZ_control_cell.svg"
            }
            Rectangle { width: 1; height: panel.btnSize; color: "#7fcccccc" }
            CommandButton {
                objectName: "ptzFloat_focusNear"
                command: ZoltPtzControler.PTZFocusNearBtn
                enabled: ptz.focus
                iconSource: "../images/ic_focus_near_PTZ_control_cell.svg"
            }
            CommandButton {
                id: focusFarBtn
                objectName: "ptzFloat_focusFar"
                command: ZoltPtzControler.PTZFocusFarBtn
                enabled: ptz.focus
                iconSource: "../images/ic_focus_far_PTZ_control_cell.svg"
            }
            Rectangle { width: 1; height: panel.btnSize; color: "#7fcccccc" }
            PTZTransparentButton {
                objectName: "ptzFloat_close"
                width: panel.btnSize
                height: panel.btnSize
                iconSource: "../images/ic_close_cell.svg"
                onClicked: panel.sendPressedCloseBtn()
            }
        }
    }
}
