import QtQuick
import QtTest
import "qrc:/"

// The report form offscreen with the real controller and GlobalData.
Item {
    id: root
    width: 900; height: 560

    AssistPanelForm { id: form; anchors.fill: parent }

    TestCase {
        name: "AssistPanelForm"
        when: windowShown

        function init() {
            form.nameField.text = "Ann"
            form.emailField.text = "ann@example.com"
            form.messageField.text = "It froze"
            form.liveBox.checked = true
            form.otherBox.checked = false
            form.otherField.text = ""
            while (form.fileGrid.model.count > 0) form.fileGrid.removeFile(0)
            form.messageDialog.close(); form.multiMessageDialog.close(); form.logDialog.close(); form.waitingDialog.close()
        }

        function test_checks_data() {
            return [
                { tag: "complete", change: function() {}, ok: true, label: null, text: "" },
                { tag: "no email", change: function() { form.emailField.text = "" }, ok: false, label: "emailError", text: "Required" },
                { tag: "bad email", change: function() { form.emailField.text = "ann@example" }, ok: false, label: "emailError", text: "Wrong format" },
                { tag: "no name", change: function() { form.nameField.text = "" }, ok: false, label: "nameError", text: "Required" },
                { tag: "no message", change: function() { form.messageField.text = "" }, ok: false, label: "messageError", text: "Required" },
                { tag: "no category", change: function() { form.liveBox.checked = false }, ok: false, label: "categoryError", text: "Required" },
                { tag: "other without text", change: function() { form.liveBox.checked = false; form.otherBox.checked = true }, ok: false, label: "categoryError", text: "Required" },
                { tag: "other with text", change: function() { form.liveBox.checked = false; form.otherBox.checked = true; form.otherField.text = "Login" }, ok: true, label: null, text: "" },
            ]
        }
        function test_checks(data) {
            data.change()
            compare(form.checkForm(), data.ok)
            if (data.label) {
                compare(form[data.label].visible, true)
                compare(form[data.label].text, data.text)
            } else {
                verify(!form.emailError.visible && !form.nameError.visible && !form.categoryError.visible && !form.messageError.visible)
            }
        }

        function test_message_is_capped() {
            form.messageField.text = "x".repeat(1100)
            compare(form.messageField.text.length, 1024)
        }

        function test_grid_cells() {
            var files = []
            for (var i = 0; i < 10; ++i) files.push("/nonexistent/file" + i + ".txt")
            // Ten picked files into an empty grid: eight are added.
            compare(form.control.addNewFile(files), 1)
            compare(form.fileGrid.fileCount, 8)
            compare(form.fileGrid.model.count, 8) // no add cell when full
            form.fileGrid.removeFile(3)
            compare(form.fileGrid.fileCount, 7)
            compare(form.fileGrid.model.count, 8)
            compare(form.fileGrid.model.get(7).isFile, false) // one add cell at the end
            while (form.fileGrid.fileCount > 1) form.fileGrid.removeFile(0)
            compare(form.fileGrid.model.count, 2)
            form.fileGrid.removeFile(0)
            compare(form.fileGrid.model.count, 0) // empty grid with its hint
        }

        function test_oversize_and_total_block_submit() {
            form.fileGrid.appendFile({ name: "big.bin", info: "File size not supported", overMaxSize: true,
                                       fullPath: "/tmp/big.bin", fileSize: 6000, isFile: true })
            form.submit()
            verify(form.messageDialog.opened)
            compare(form.messageDialog.title, "Alarm")
            verify(!form.logDialog.opened)
            form.messageDialog.close()
            form.fileGrid.removeFile(0)
            for (var i = 0; i < 3; ++i)
                form.fileGrid.appendFile({ name: "f" + i, info: "4000 KB", overMaxSize: false,
                                           fullPath: "/tmp/f" + i, fileSize: 4000, isFile: true })
            form.submit()
            compare(form.messageDialog.text, "You could not upload the size of uploading file that over 10MB.")
            verify(!form.logDialog.opened)
        }

        function test_log_question_then_waiting() {
            form.submit()
            tryVerify(function() { return form.logDialog.opened })
            var submit = findChild(form.logDialog.contentItem, "logDialogSubmit")
            verify(submit !== null)
            compare(submit.enabled, false)
            form.logDialog.withoutLogs.checked = true
            compare(submit.enabled, true)
        }

        function test_statuses() {
            form.waitingDialog.show("busy")
            form.onStatus(5, 40)
            verify(form.waitingDialog.opened)
            form.onStatus(17, 100)
            verify(!form.waitingDialog.opened)
            verify(form.multiMessageDialog.opened)
            compare(form.multiMessageDialog.text, "Unable to Send Ticket")
            compare(form.uploadResult, false)
            form.multiMessageDialog.close()
            form.onStatus(9, 100)
            compare(form.uploadResult, true)
            compare(form.messageDialog.title, "Ticket Generated")
            compare(form.messageDialog.text, "You ticket has been successfully generated.")
            form.uploadResult = false
        }

        function test_log_zip_name() {
            verify(form.proposedLogZip().endsWith("//[Linux]ClientLog_2.9.0.1770_20261105.zip"))
        }
    }
}
