import QtQuick
import QtTest

// The verification window: adding (several URLs, a web link, a folder),
// removing and the selection rules, verifying, playback, the translations.
TestCase {
    id: test
    name: "VerificationWindow"
    when: windowShown

    property var window: null
    property var disabledWhileVerifying: []

    Connections {
        id: verifyWatch
        target: null
        ignoreUnknownSignals: true
        function onVerifyingChanged() {
            if (test.window.verifying)
                test.disabledWhileVerifying = [test.child("verifyButton").enabled, test.child("removeButton").enabled]
        }
    }

    function init() {
        var component = Qt.createComponent("qrc:/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        window = component.createObject(null)
        verify(window !== null)
        waitForRendering(window.contentItem)
    }
    function cleanup() {
        verifyWatch.target = null
        fixture.useLanguage("")
        window.destroy()
        window = null
    }
    function child(name) {
        var found = findChild(window.contentItem, name)
        verify(found !== null, name)
        return found
    }
    function url(name) { return "file://" + fixture.folder + "/" + name }
    function rows() {
        var out = []
        for (var i = 0; i < window.fileModel.count; ++i) {
            var row = window.fileModel.get(i)
            out.push([row.filename, row.result, row.filepath])
        }
        return out
    }

    function test_add_skips_web_links_and_keeps_order() {
        window.addUrls([url("one.mp4"), "https://example.com/two.mp4", url("three.avi"), url("sub"),
                        url("one.mp4"), url("five.ovx")])
        compare(rows(), [["one.mp4", "", fixture.folder + "/one.mp4"],
                         ["three.avi", "", fixture.folder + "/three.avi"],
                         ["sub", "", fixture.folder + "/sub"],
                         ["one.mp4", "", fixture.folder + "/one.mp4"],
                         ["five.ovx", "", fixture.folder + "/five.ovx"]])
        compare(window.currentRow, -1)
    }

    function test_remove_and_selection() {
        window.addUrls([url("a.mp4"), url("b.mp4"), url("c.mp4")])
        var remove = child("removeButton")
        mouseClick(remove)
        compare(window.fileModel.count, 3, "no selection: nothing removed")
        var list = child("fileList")
        // The rows exist once the list has laid them out.
        waitForRendering(list)
        // A click on the second row selects it.
        mouseClick(list, 20, 25 + 12)
        compare(window.currentRow, 1)
        mouseClick(remove)
        compare(rows().map(function(r) { return r[0] }), ["a.mp4", "c.mp4"])
        compare(window.currentRow, 1, "the row below moved up into the selection")
        mouseClick(remove)
        compare(window.currentRow, 0, "removing the last row selects the one above")
        mouseClick(remove)
        compare(window.fileModel.count, 0)
        compare(window.currentRow, -1)
        mouseClick(remove)
        compare(window.fileModel.count, 0)
    }

    function test_verify_fills_rows_in_order() {
        var verifyButton = child("verifyButton")
        // An empty list: nothing starts.
        mouseClick(verifyButton)
        verify(!window.verifying)
        verify(fixture.makePictures())
        window.addUrls([url("marked.jpg"), url("still.jpg"), url("missing.mp4"), "file://" + fixture.folder,
                        url("marked.jpg")])
        disabledWhileVerifying = []
        verifyWatch.target = window
        mouseClick(verifyButton)
        tryCompare(window, "verifying", false, 30000)
        compare(disabledWhileVerifying, [false, false])
        verify(verifyButton.enabled)
        compare(rows().map(function(r) { return r[1] }), ["Passed", "Failed", "Failed", "Failed", "Passed"])
        // A second run overwrites the results with the same verdicts.
        window.fileModel.setProperty(0, "result", "stale")
        mouseClick(verifyButton)
        tryCompare(window, "verifying", false, 30000)
        compare(window.fileModel.get(0).result, "Passed")
    }

    function test_play_opens_the_selected_file() {
        if (window.videoWindow === null)
            skip("the playback window needs the video output item")
        window.addUrls([url("a.mp4"), url("b.mp4")])
        window.playSelected()
        verify(!window.videoWindow.visible, "no selection: nothing opens")
        window.currentRow = 1
        window.playSelected()
        compare(window.videoWindow.filePath, fixture.folder + "/b.mp4")
        verify(window.videoWindow.visible)
        compare(window.videoWindow.x, window.videoWindow.width / 2)
        window.videoWindow.hide()
    }

    function test_translations_data() {
        return [
            { tag: "de", texts: ["Hinzufügen", "Entfernen", "Überprüfen", "Wiedergabe", "Dateiname", "Ergebnis"],
              dialog: "Datei öffnen", filter: "Videodateien (*.avi *.ovx *.mp4)", failed: "Fehlgeschlagen" },
            { tag: "zh_CN", texts: ["添加", "移除", "验证", "播放", "文件名", "结果"],
              dialog: "打开文件", filter: "视频文件 (*.avi *.ovx *.mp4)", failed: "失败" },
            { tag: "fa", texts: ["Add", "Remove", "Verify", "Play", "Filename", "Result"],
              dialog: "Open file", filter: "Video files (*.avi *.ovx *.mp4)", failed: "Failed" },
        ]
    }
    function test_translations(data) {
        verify(fixture.useLanguage(data.tag))
        compare([child("addButton").text, child("removeButton").text, child("verifyButton").text,
                 child("playButton").text], data.texts.slice(0, 4))
        verify(findChild(window.contentItem, "headerFilename").text === data.texts[4])
        verify(findChild(window.contentItem, "headerResult").text === data.texts[5])
        var dialog = window.fileDialog
        compare(dialog.title, data.dialog)
        compare(dialog.nameFilters[0], data.filter)
        compare(dialog.nameFilters[1], "All files (*)")
        compare(qsTranslate("main", "Failed"), data.failed)
        compare(qsTranslate("main", "Passed"), "Passed")
        compare(window.title, "Seal Verify")
    }

    // The playback window on a real clip: pictures reach the video item, the
    // time stamp, timeline and position show, and closing the window while
    // the engine delivers ends cleanly. Offscreen the scene graph is not
    // OpenGL: the item holds the pictures and draws nothing.
    function test_playback_window_plays_and_is_destroyed_while_playing() {
        var clip = fixture.makeClip()
        verify(clip !== "")
        var component = Qt.createComponent("qrc:/VideoWindow.qml")
        compare(component.status, Component.Ready, component.errorString())
        var playback = component.createObject(null, { "filePath": clip })
        var player = playback.player
        playback.show()
        tryVerify(function() { return player.currentTime.getTime() > 400 }, 15000)
        compare(player.running, true)
        compare(player.streamMode, 1)
        verify(Math.abs(player.duration - 3000) < 150, player.duration)
        compare(player.resolutionString, "320x240")
        compare(player.videoType, "H.264")
        var output = findChild(playback.contentItem, "videoOutput")
        tryVerify(function() { return output.hasVideo }, 5000)
        verify(findChild(playback.contentItem, "timeStamp").visible)
        verify(findChild(playback.contentItem, "positionText").visible)
        compare(findChild(playback.contentItem, "timeline").to, player.duration)
        compare(findChild(playback.contentItem, "playPauseButton").text, "\u23F8")
        player.pause()
        compare(findChild(playback.contentItem, "playPauseButton").text, "\u23F5")
        player.play()
        wait(300)
        playback.destroy()
        wait(500)
    }
}
