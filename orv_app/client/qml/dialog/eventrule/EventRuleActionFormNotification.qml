import QtQuick
import "qrc:/component"

// Form of the push-notification action: a message of at most 64 characters
// and the server accounts whose paired mobile devices receive it. The form
// asks the server for the accounts and the devices on every opening.
Item {
    id: form
    objectName: "eventRuleActionFormNotification"
    implicitWidth: 760
    implicitHeight: column.implicitHeight

    property var initialData: null
    property string message: ""
    property string users: ""
    property var deviceMap: ({})
    property bool _usersLoading: false
    property string _usersError: ""
    property bool _pushNotSupported: false
    readonly property int maxMessageLength: 64

    readonly property var chosenNames: splitNames(users)
    readonly property bool isFormValid: message.trim() !== "" && chosenNames.length > 0

    signal formDataChanged()

    function splitNames(text) {
        var out = []
        var parts = String(text).split(",")
        for (var i = 0; i < parts.length; ++i)
            if (parts[i].trim() !== "")
                out.push(parts[i].trim())
        return out
    }
    function getFormData() { return { message: form.message, users: form.users } }
    function setFormData(obj) {
        var o = obj || {}
        form.message = o.message === undefined || o.message === null ? "" : String(o.message).substring(0, form.maxMessageLength)
        form.users = o.users === undefined || o.users === null ? "" : String(o.users)
        checkSavedUsers()
    }
    function checkSavedUsers() {
        var names = form.chosenNames
        for (var i = 0; i < userModel.count; ++i)
            userModel.setProperty(i, "checked", names.indexOf(userModel.get(i).userName) >= 0)
    }
    function refresh() {
        form._usersLoading = true
        form._usersError = ""
        form._pushNotSupported = false
        form.deviceMap = {}
        dataService.fetchNotificationUsers()
        dataService.fetchPushNotificationDevices()
    }
    function rebuildUsers() {
        var names = []
        for (var i = 0; i < userModel.count; ++i)
            if (userModel.get(i).checked)
                names.push(userModel.get(i).userName)
        form.users = names.join(",")
        form.formDataChanged()
    }

    ListModel { id: userModel }

    Connections {
        target: dataService
        function onNotificationUsersReady(success, list, errorMessage) {
            form._usersLoading = false
            if (!success) {
                form._usersError = errorMessage !== "" ? errorMessage : "Failed to load users"
                form._pushNotSupported = true
                return
            }
            userModel.clear()
            for (var i = 0; i < list.length; ++i)
                userModel.append({ userName: String(list[i].name), userType: Number(list[i].type) || 0, checked: false })
            form.checkSavedUsers()
        }
        function onPushNotificationDevicesFetched(success, devices, errorMessage) {
            if (!success)
                return
            var map = {}
            for (var i = 0; i < devices.length; ++i) {
                var id = devices[i].receiver_user_id
                if (id === undefined || id === null || String(id) === "")
                    continue
                map[String(id)] = (map[String(id)] || 0) + 1
            }
            form.deviceMap = map
        }
    }

    Component.onCompleted: {
        if (initialData)
            setFormData(initialData)
        refresh()
    }

    Column {
        id: column
        width: parent.width
        spacing: 10
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            color: "#e6e6e6"
            font.pixelSize: 13 + setting.fontOffset
            text: qsTr("Specify the message that will be sent to the mobile devices of the selected users when the event occurs.")
        }
        Text {
            objectName: "pushNotSupportedNote"
            width: parent.width
            wrapMode: Text.Wrap
            visible: form._pushNotSupported
            color: "#f5a524"
            font.pixelSize: 13 + setting.fontOffset
            text: qsTr("Unable to send push notification to your mobile device. Make sure you have enabled the myZOLTcloud application or all devices are connected to the local network.")
        }
        Row {
            width: parent.width
            spacing: 24
            Column {
                width: (parent.width - 24) / 2
                spacing: 6
                Text {
                    objectName: "usersTitle"
                    text: qsTr("Users") + " (" + form.chosenNames.length + ")"
                    color: "#f2f2f2"
                    font.pixelSize: 14 + setting.fontOffset
                }
                FigmaTextArea {
                    id: messageArea
                    objectName: "pushMessageArea"
                    width: parent.width; height: 100
                    maxLength: form.maxMessageLength
                    readOnly: form._pushNotSupported
                    hasError: form.message.trim() === ""
                    placeholderText: qsTr("Specify the push notification message.") + "\n"
                                     + qsTr("The message must not exceed 64 characters.")
                    text: form.message
                    onTextChanged: if (text !== form.message) { form.message = text; form.formDataChanged() }
                }
                Text {
                    objectName: "messageError"
                    visible: form.message.trim() === ""
                    text: qsTr("The value cannot be empty.")
                    color: "#e5484d"
                    font.pixelSize: 12 + setting.fontOffset
                }
            }
            EventRuleActionFormNotificationUserTable {
                id: userTable
                width: (parent.width - 24) / 2
                userModel: userModel
                isLoading: form._usersLoading
                isDisabled: form._pushNotSupported
                deviceMap: form.deviceMap
                onRefreshRequested: form.refresh()
                onSelectionChanged: form.rebuildUsers()
            }
        }
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            color: "#c0c6cc"
            font.pixelSize: 12 + setting.fontOffset
            text: qsTr("Note:") + " 1. " + qsTr("Install the ORV Client on your mobile device.") + " "
                  + qsTr("Sign in to ORV Client from your mobile device to enable push notification.") + "\n"
                  + "2. " + qsTr("To see the list of paired devices, go to Surveillance System > Notification > Push.")
        }
    }
}
