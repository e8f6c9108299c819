import QtQuick
import QtQuick.Controls

// The usage-analytics consent prompt. It stands above the login dialog inside
// the main window (sign-in never waits for it) and records the first answer
// only: "Join" consents; "Not Now", the close button, Return, Enter and Esc
// decline. The keyboard never gives consent. On the maker's surveillance
// appliance nobody may be there to answer: the prompt goes away by itself
// after 30 s shown, unanswered, and is asked again at the next start.
Item {
    id: root
    objectName: "helpUsImproveDialog"

    // The appliance's self-dismissal and its timing (tests shorten them).
    property bool autoDismiss: globalData.isKLX === true
    property int tickMs: 1000
    property int dismissAfterMs: 30000
    property int countedMs: 0
    property bool answered: false
    // The window area it is kept in (its parent unless set).
    property Item area: parent
    signal closed()

    width: 520
    height: 340
    z: 7000
    focus: true

    function clamp() {
        var p = root.area
        // A minimised, hidden or still unsized window keeps the last place.
        if (!p || p.width <= 0 || p.height <= 0 || (root.Window.window && !root.Window.window.visible))
            return
        root.x = Math.max(0, Math.min(root.x, p.width - root.width))
        root.y = Math.max(0, Math.min(root.y, p.height - root.height))
    }
    function centre() {
        if (root.area) {
            root.x = (root.area.width - root.width) / 2
            root.y = (root.area.height - root.height) / 2
        }
        clamp()
    }
    function answer(join) {
        if (root.answered)
            return
        root.answered = true
        setting.analyticsOptIn = join
        setting.analyticsPromptShown = true
        console.log("[HelpUsImprove] answered:", join ? "Join" : "Not Now")
        close()
    }
    function close() {
        stallTimer.stop()
        root.visible = false
        root.closed()
    }

    onAreaChanged: centre()
    Component.onCompleted: {
        centre()
        forceActiveFocus()
        if (autoDismiss)
            stallTimer.start()
    }
    Connections {
        target: root.area
        function onWidthChanged() { root.clamp() }
        function onHeightChanged() { root.clamp() }
    }

    Keys.onReturnPressed: answer(false)
    Keys.onEnterPressed: answer(false)
    Keys.onEscapePressed: answer(false)

    Timer {
        id: stallTimer
        interval: root.tickMs
        repeat: true
        property double last: 0
        onRunningChanged: if (running) last = Date.now()
        onTriggered: {
            var now = Date.now()
            var gap = now - last
            last = now
            var cap = 2 * root.tickMs
            if (gap > cap) {
                console.log("[HelpUsImprove] UI stalled", gap, "ms while the prompt was shown, counted as", cap, "ms")
                gap = cap
            }
            root.countedMs += gap
            if (root.countedMs >= root.dismissAfterMs && !root.answered) {
                console.log("[HelpUsImprove] no answer on KLX, dismissed until next launch")
                root.close()
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        color: "#1a1a1a"
        border.color: "#3a3a3a"
    }
    // Dragging by the title area, kept inside the window.
    MouseArea {
        id: dragArea
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 56
        drag.target: root
        drag.minimumX: 0
        drag.minimumY: 0
        drag.maximumX: root.area ? Math.max(0, root.area.width - root.width) : 0
        drag.maximumY: root.area ? Math.max(0, root.area.height - root.height) : 0
    }
    Text {
        id: title
        objectName: "helpUsImproveTitle"
        x: 24; y: 20
        text: qsTr("Help Us Improve")
        color: "white"
        font.pixelSize: 20
        font.bold: true
    }
    Button {
        objectName: "helpUsImproveClose"
        anchors { right: parent.right; top: parent.top; margins: 8 }
        width: 32; height: 32
        flat: true
        text: "\u2715"
        focusPolicy: Qt.NoFocus
        onClicked: root.answer(false)
    }
    Text {
        id: body
        objectName: "helpUsImproveText"
        anchors { left: parent.left; right: parent.right; top: title.bottom; margins: 24 }
        wrapMode: Text.WordWrap
        color: "#d0d0d0"
        font.pixelSize: 14
        text: qsTr("Share how you use %1 and help us improve your experience! %1 only collects information on your usage and not your personal data. All usage data will be handled according to our Privacy Policy.").arg(globalData.clientName)
    }
    Text {
        objectName: "helpUsImprovePrivacyLink"
        anchors { left: parent.left; top: body.bottom; leftMargin: 24; topMargin: 12 }
        text: "<a href=\"privacy\">" + qsTr("Privacy Policy") + "</a>"
        textFormat: Text.RichText
        linkColor: "#4da3ff"
        font.pixelSize: 14
        onLinkActivated: dataService.openUrl(setting.privacyPolicyUrl)
    }
    Row {
        anchors { right: parent.right; bottom: parent.bottom; margins: 24 }
        spacing: 12
        Button {
            objectName: "helpUsImproveNotNow"
            text: qsTr("Not Now")
            width: 120
            focusPolicy: Qt.NoFocus
            onClicked: root.answer(false)
        }
        Button {
            objectName: "helpUsImproveJoin"
            text: qsTr("Join")
            width: 120
            focusPolicy: Qt.NoFocus
            onClicked: root.answer(true)
        }
    }
}
