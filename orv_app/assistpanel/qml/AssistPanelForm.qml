import QtQuick
import QtQuick.Controls
import com.zolt.AssistPanelControl 1.0
import "component"
import "dialog"

// The report form: name, e-mail, problem areas, message, attachments, and
// the hand-over to the controller. Talks only to `global` and `control`.
Rectangle {
    id: form
    objectName: "assistPanelForm"
    color: "#454B52"
    border.color: "#749bca"
    border.width: 1

    signal closeRequested()
    signal dragged(real dx, real dy)

    property int maxFileCount: 8
    property int maxFileSize: 5120
    property int maxTotalFileSize: 10240
    property int currentFileCount: fileGrid.fileCount
    property bool uploadResult: false
    property alias control: control
    property alias nameField: nameField
    property alias emailField: emailField
    property alias messageField: messageField
    property alias otherBox: otherBox
    property alias otherField: otherField
    property alias liveBox: liveBox
    property alias playbackBox: playbackBox
    property alias viewBox: viewBox
    property alias timelineBox: timelineBox
    property alias emapBox: emapBox
    property alias fileGrid: fileGrid
    property alias nameError: nameError
    property alias emailError: emailError
    property alias categoryError: categoryError
    property alias messageError: messageError
    property alias logDialog: logDialog
    property alias messageDialog: messageDialog
    property alias multiMessageDialog: multiMessageDialog
    property alias waitingDialog: waitingDialog
    readonly property string limitsNote: qsTr("You can upload up to 8 attachments. Each file must be less than 5MB and the total file size must not exceed 10MB.")

    AssistPanelControl {
        id: control
        maxFileCount: form.maxFileCount
        maxFileSize: form.maxFileSize
        currentFileCount: form.currentFileCount
        onAddFileToFileGrid: (record) => fileGrid.appendFile(record)
        onNotifyStatus: (status, progress) => form.onStatus(status, progress)
    }

    Component.onCompleted: {
        nameField.text = global.userName
        emailField.text = global.mail
    }

    function onStatus(status, progress) {
        if (status === AssistPanelControl.Done) {
            uploadResult = true
            waitingDialog.close()
            messageDialog.show(qsTr("Ticket Generated"), qsTr("You ticket has been successfully generated."))
        } else if (status === AssistPanelControl.UserCancel) {
            waitingDialog.close()
        } else if (status >= AssistPanelControl.ParamError && status <= AssistPanelControl.FileUploadFail) {
            waitingDialog.close()
            multiMessageDialog.show(qsTr("Information"), qsTr("Unable to Send Ticket"),
                                    qsTr("The ticket was not sent because of internet connection or other issues. Please try again."))
        }
    }

    function showError(label, text) { label.text = text; label.visible = true }

    // Checks the form; true when it may be submitted.
    function checkForm() {
        var ok = true
        if (emailField.text.length === 0) { showError(emailError, qsTr("Required")); ok = false }
        else if (!global.checkEmailFormat(emailField.text)) { showError(emailError, qsTr("Wrong format")); ok = false }
        else emailError.visible = false
        if (nameField.text.length === 0) { showError(nameError, qsTr("Required")); ok = false } else nameError.visible = false
        if (messageField.text.length === 0) { showError(messageError, qsTr("Required")); ok = false } else messageError.visible = false
        var anyBox = liveBox.checked || playbackBox.checked || viewBox.checked || timelineBox.checked || emapBox.checked || otherBox.checked
        if (!anyBox || (otherBox.checked && otherField.text.length === 0)) { showError(categoryError, qsTr("Required")); ok = false }
        else categoryError.visible = false
        return ok
    }

    // Hands the listed files to the controller; false when a limit blocks it.
    function handOverAttachments() {
        control.clearUserFilesStack()
        for (var i = 0; i < fileGrid.model.count && i < currentFileCount; ++i) {
            var e = fileGrid.model.get(i)
            if (!e.isFile) continue
            if (e.overMaxSize) {
                messageDialog.show(qsTr("Alarm"), qsTr("An attachment is too large to upload. Each file must be less than 5MB."))
                return false
            }
            control.appendUserFiles(e.fullPath, e.fileSize)
        }
        if (control.totalFileSize > maxTotalFileSize) {
            messageDialog.show(qsTr("Alarm"), qsTr("You could not upload the size of uploading file that over 10MB."))
            return false
        }
        return true
    }

    function submit() {
        if (!checkForm() || !handOverAttachments())
            return
        logDialog.open()
    }

    function sendWithLogs(withLogs) {
        waitingDialog.show(qsTr("AssistPanel is submitting the ticket. Do not close this window."))
        control.setUserData(nameField.text, emailField.text, "", messageField.text, viewBox.checked, false,
                            emapBox.checked, liveBox.checked, playbackBox.checked, timelineBox.checked,
                            false, false, false, otherBox.checked, otherField.text, withLogs)
    }

    function platformTag() {
        return Qt.platform.os === "windows" ? "[Windows]" : (Qt.platform.os === "osx" ? "[Mac]" : "[Linux]")
    }

    function proposedLogZip() {
        return global.downloadDirPath + "//" + platformTag() + "ClientLog_" + global.appVersion + "_" +
               global.buildDate.replace(/\//g, "") + ".zip"
    }

    AssistpanelWindowTitleBar {
        id: titleBar
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 1 }
        onCloseClicked: form.closeRequested()
        onDragged: (dx, dy) => form.dragged(dx, dy)
    }

    Column {
        id: body
        anchors { left: parent.left; right: parent.right; top: titleBar.bottom; margins: 20 }
        spacing: 8

        Text {
            visible: global.startUpByAgent
            objectName: "endedUnexpectedly"
            text: qsTr("%1 has ended unexpectedly.").arg(global.clientName)
            color: "red"; font.pixelSize: 14; font.family: global.fontFamily
        }
        Text {
            text: qsTr("Use the form below to submit a help request. We will reply to you via email.")
            color: "white"; font.pixelSize: 14; font.family: global.fontFamily
        }
        FormRow {
            label: qsTr("Name") + "*"
            errorLabel: nameError
            AssistpanelPanelTextField { id: nameField; width: 500; maximumLength: 64 }
        }
        FormRow {
            label: qsTr("Email") + "*"
            errorLabel: emailError
            AssistpanelPanelTextField { id: emailField; width: 500; maximumLength: 254 }
        }
        FormRow {
            label: qsTr("Category") + "*"
            errorLabel: categoryError
            Column {
                spacing: 4
                Row {
                    AssistpanelPanelCheckBox { id: liveBox; width: 120; text: qsTr("Live") }
                    AssistpanelPanelCheckBox { id: playbackBox; width: 120; text: qsTr("Playback") }
                    AssistpanelPanelCheckBox { id: viewBox; width: 120; text: qsTr("View") }
                    AssistpanelPanelCheckBox { id: timelineBox; width: 120; text: qsTr("Timeline") }
                    AssistpanelPanelCheckBox { id: emapBox; width: 120; text: qsTr("E-map") }
                }
                Row {
                    spacing: 4
                    AssistpanelPanelCheckBox { id: otherBox; width: 24 }
                    AssistpanelPanelTextField { id: otherField; width: 595; maximumLength: 100; enabled: otherBox.checked }
                }
            }
        }
        FormRow {
            label: qsTr("Message") + "*"
            errorLabel: messageError
            AssistpanelPanelTextEdit { id: messageField; width: 720; height: 100; maximumLength: 1024 }
        }
        FormRow {
            label: qsTr("Attachments")
            AssistpanelPanelAddFileGrid {
                id: fileGrid
                width: 720; height: 100
                maxFileCount: form.maxFileCount
                onAddRequested: {
                    var files = global.getOpenFileNamesList(qsTr("Choose files"), global.documentDirPath, "files (*.*)")
                    if (files.length > 0 && control.addNewFile(files) === AssistPanelControl.OverMaxFileCount)
                        messageDialog.show(qsTr("Alarm"), form.limitsNote)
                }
            }
        }
        Text {
            x: 128
            text: form.limitsNote
            color: "#7bace5"; font.pixelSize: 12; font.family: global.fontFamily
        }
    }

    // The error texts live in the rows; declared here so tests and functions reach them.
    Text { id: nameError; visible: false; color: "red"; font.pixelSize: 12 }
    Text { id: emailError; visible: false; color: "red"; font.pixelSize: 12 }
    Text { id: categoryError; visible: false; color: "red"; font.pixelSize: 12 }
    Text { id: messageError; visible: false; color: "red"; font.pixelSize: 12 }

    AssistpanelPanelTextButton {
        objectName: "getLogsButton"
        anchors { left: parent.left; bottom: parent.bottom; margins: 20 }
        width: 225; text: qsTr("Get Client Logs")
        onClicked: {
            var path = global.getSaveFileName(qsTr("Select a destination folder"), form.proposedLogZip(), "*.zip")
            if (path.length > 0)
                control.zipLogFiles(path)
        }
    }
    Row {
        anchors { right: parent.right; bottom: parent.bottom; margins: 20 }
        spacing: 10
        AssistpanelPanelTextButton { objectName: "submitButton"; width: 100; text: qsTr("Submit"); onClicked: form.submit() }
        AssistpanelPanelTextButton { objectName: "cancelButton"; width: 100; text: qsTr("Cancel"); onClicked: form.closeRequested() }
    }

    AssistpanelCheckUploadLogDialog { id: logDialog; onSubmitted: (withLogs) => form.sendWithLogs(withLogs) }
    AssistpanelMessageDialog {
        id: messageDialog
        onAccepted: { close(); if (form.uploadResult) form.closeRequested() }
    }
    AssistpanelMultiMessageDialog { id: multiMessageDialog }
    AssistpanelWaitingDialog { id: waitingDialog; onCancelClicked: control.cancelUpload() }
}
