import QtQuick
import QtTest
import com.zolt.soundeffect 1.0

// ZoltSoundEffect as the panels use it: its properties and their signals,
// a finite play that ends by itself, an endless one that plays until
// stopped, and a source it cannot read.
TestCase {
    id: testCase
    name: "ZoltSoundEffect"

    ZoltSoundEffect {
        id: effect
        source: toneUrl
    }
    SignalSpy {
        id: playingSpy
        target: effect
        signalName: "playingChanged"
    }
    SignalSpy {
        id: volumeSpy
        target: effect
        signalName: "volumeChanged"
    }

    function init() {
        effect.stop()
        tryCompare(effect, "playing", false)
        effect.loops = 1
        playingSpy.clear()
        volumeSpy.clear()
    }

    function test_properties() {
        compare(effect.loops, 1)
        compare(effect.volume, 1.0)
        compare(effect.playing, false)
        compare(ZoltSoundEffect.Infinite, -2)
        effect.volume = 0.25
        compare(effect.volume, 0.25)
        effect.volume = 0.25001 // below the step that counts
        effect.volume = 3
        compare(effect.volume, 1.0)
        compare(volumeSpy.count, 2)
    }

    function test_finitePlayEnds() {
        if (!pulseReady)
            skip("no PulseAudio server could be started")
        effect.loops = 2
        effect.play()
        compare(effect.playing, true)
        // Two plays of 0.3 s and a short silence, then the end by itself.
        tryCompare(effect, "playing", false, 5000)
        compare(playingSpy.count, 2)
    }

    function test_endlessPlaysUntilStopped() {
        if (!pulseReady)
            skip("no PulseAudio server could be started")
        effect.loops = ZoltSoundEffect.Infinite
        effect.play()
        compare(effect.playing, true)
        wait(1000) // past three plays of the clip
        compare(effect.playing, true)
        effect.stop()
        tryCompare(effect, "playing", false)
    }

    ZoltSoundEffect {
        id: missing
        source: toneUrl + ".missing"
    }

    function test_unreadableSourceEnds() {
        missing.play()
        tryCompare(missing, "playing", false, 3000)
    }
}
