import QtQuick
import QtQuick.Window

// Splash window: shown while the main window loads, closed once it exists.
Window {
    id: splash
    objectName: "splashWindow"
    width: 422
    height: 115
    color: "#749bca"
    flags: Qt.FramelessWindowHint
    title: globalData.clientName
    property double startTime: Date.now()

    Row {
        anchors.centerIn: parent
        spacing: 16
        Image {
            objectName: "splashHeader"
            source: "qrc:/images/splash_header.svg"
            sourceSize: Qt.size(48, 48)
            anchors.verticalCenter: parent.verticalCenter
        }
        Column {
            spacing: 4
            Text {
                objectName: "splashTitle"
                text: globalData.clientName
                color: "white"
                font.bold: true
                font.pixelSize: setting.fontOffset + 26
            }
            Row {
                spacing: 8
                BusyIndicatorDots {
                    objectName: "splashLoading"
                    running: splash.visible
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: qsTr("Loading...")
                    color: "white"
                    font.pixelSize: setting.fontOffset + 16
                }
            }
        }
    }

    Loader {
        id: mainLoader
        asynchronous: !globalData.isZOLTMachine
        onLoaded: {
            item.beforeCreated.connect(function() {
                item.defaultScreenIndex = globalData.getCurrentScreenIndex(Qt.rect(splash.x, splash.y,
                                                                                    splash.width, splash.height))
            })
            item.created.connect(function() {
                splash.close()
                console.log("Main window loaded take", Date.now() - splash.startTime)
                if (globalData.isKLX)
                    globalData.launchCompton()
            })
            item.init()
        }
    }

    Component.onCompleted: {
        if (globalData.preferScreen > 0 && globalData.preferScreen < Qt.application.screens.length)
            splash.screen = Qt.application.screens[globalData.preferScreen]
        splash.flags = splash.flags | Qt.WindowStaysOnTopHint
        splash.flags = splash.flags & ~Qt.WindowStaysOnTopHint
        if (!globalData.isZOLTMachine)
            splash.show()
        Qt.callLater(function() { globalData.setNativeWindowResizable(splash, false) })
        mainLoader.source = "qrc:/MainWindow.qml"
    }
}
