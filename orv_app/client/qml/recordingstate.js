.pragma library
// A tile's recording state by the name of its status picture, as the camera
// tile and the drop-template cell both draw it.

// failoverRemoved: a failover removed the channel; offline: the channel is
// removed or its standby server has not taken it over; status: the channel's
// recording status (null without one); scheduleCounts: an enabled schedule
// shows as recording (a server that is not of the product line).
function iconName(failoverRemoved, offline, status, scheduleCounts) {
    if (failoverRemoved)
        return "ic_record_ban"
    if (offline || !status)
        return "ic_record_off"
    if (status.alarmRecInProgress === true || status.scheduleRecInProgress === true
            || (scheduleCounts && status.scheduleRecEnable === true))
        return "ic_record_on"
    if (status.hasError === true)
        return "ic_record_error"
    return "ic_record_off"
}
