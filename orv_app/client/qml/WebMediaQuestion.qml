import QtQuick
import QtQuick.Controls
import QtWebEngine

// The feature permissions of a web view: media capture (audio, video or
// both) only for the page's own origin, asked of the operator once per origin
// and session (the answer, kept by webPagePolicy, holds for every view);
// every other feature is denied.
Popup {
    id: question
    property var view: null
    property url pageUrl
    property string origin: ""
    // Requests waiting for the operator's answer.
    property var pending: []

    function isMedia(feature) {
        return feature === WebEngineView.MediaAudioCapture || feature === WebEngineView.MediaVideoCapture
               || feature === WebEngineView.MediaAudioVideoCapture
    }
    function request(securityOrigin, feature) {
        if (!isMedia(feature) || !webPagePolicy.sameOrigin(securityOrigin, pageUrl)) {
            view.grantFeaturePermission(securityOrigin, feature, false)
            return
        }
        const known = webPagePolicy.mediaCaptureAnswer(securityOrigin)
        if (known >= 0) {
            view.grantFeaturePermission(securityOrigin, feature, known === 1)
            return
        }
        pending.push({origin: securityOrigin, feature: feature})
        origin = securityOrigin.toString()
        open()
    }
    function answer(allowed) {
        if (pending.length === 0)
            return
        webPagePolicy.setMediaCaptureAnswer(pending[0].origin, allowed)
        const waiting = pending
        pending = []
        for (const r of waiting)
            view.grantFeaturePermission(r.origin, r.feature, webPagePolicy.mediaCaptureAnswer(r.origin) === 1)
        close()
    }

    anchors.centerIn: parent
    modal: true
    closePolicy: Popup.NoAutoClose
    onClosed: if (pending.length > 0) answer(false)
    background: Rectangle { color: "#2a2d31"; border.color: "#555555" }
    Column {
        spacing: 8
        Text {
            width: 280
            wrapMode: Text.Wrap
            color: "white"
            text: qsTr("%1 wants to use your camera and microphone.").arg(question.origin)
        }
        Row {
            spacing: 8
            Button {
                objectName: "webMediaAllow"
                text: qsTr("Allow")
                onClicked: question.answer(true)
            }
            Button {
                objectName: "webMediaDeny"
                text: qsTr("Deny")
                onClicked: question.answer(false)
            }
        }
    }
}
