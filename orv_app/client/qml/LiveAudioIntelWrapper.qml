import QtQuick
import com.zolt.video 1.0

// The audio side of one live tile, loaded by the tile only where the build
// has the audio-intelligence type: the tile binds its player, its focus and
// its subtitle switch; `voiceActive` drives the tile's voice badge.
Item {
    id: wrapper
    property var zplayer: null
    property bool videoActived: false
    property bool subtitlesEnabled: false
    readonly property bool voiceActive: controller.voiceActive
    readonly property alias controller: controller

    LiveAudioIntelController {
        id: controller
        objectName: "liveAudioIntel"
        codec: wrapper.zplayer
        focused: wrapper.videoActived
        subtitlesOn: wrapper.videoActived && wrapper.subtitlesEnabled
        // Tapped whenever any audio feature is on, so that switching the
        // subtitles on finds the speech already buffered.
        enabled: setting.enableAudioIntel === true
                 && (setting.enableSoundDetection === true || setting.enableAudioStt === true
                     || setting.enableAudioSed === true)
                 && !!wrapper.zplayer && wrapper.zplayer.playState !== ZoltPlayer.Stop
        waveformEnabled: setting.enableAudioIntel === true && setting.enableSoundDetection === true
    }
}
