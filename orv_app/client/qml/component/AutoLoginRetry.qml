import QtQuick

// Retry budget of the automatic login: 10 retries per cycle, spaced
// 5, 10, 20 and then 30 seconds apart. The owner compares targetKey with its
// current target before acting on due().
QtObject {
    id: retry
    readonly property int budget: 10
    property string targetKey: ""
    property int attempt: 0
    property bool active: false
    readonly property bool pending: timer.running
    property int lastDelaySeconds: 0
    // Length of one second of the schedule, in ms.
    property int secondMs: 1000

    signal due()

    property Timer timer: Timer {
        id: timer
        repeat: false
        onTriggered: retry.due()
    }

    function delayFor(n) { return Math.min(5 * Math.pow(2, n - 1), 30) }

    function begin(key) {
        timer.stop()
        retry.targetKey = key
        retry.attempt = 0
        retry.active = true
    }

    function retry(reason) {
        if (!retry.active)
            return false
        if (retry.attempt >= retry.budget) {
            globalData.clientLog("[AutoLoginRetry] gave up after " + retry.attempt
                                 + " retries, last reason: " + reason)
            retry.stop(reason)
            return false
        }
        retry.attempt += 1
        retry.lastDelaySeconds = delayFor(retry.attempt)
        timer.interval = retry.lastDelaySeconds * retry.secondMs
        timer.restart()
        return true
    }

    function stop(reason) {
        timer.stop()
        retry.active = false
    }
}
