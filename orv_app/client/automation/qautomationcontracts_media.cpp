// Contracts of the playback methods with builders of their own:
// playback.timeRange and playback.speed (the other playback and the
// screenshot methods have contracts by rule).
#include "automation/qautomationcatalogue.h"

namespace {
// Describes a query that answers at once from cached data. Much of the text serves one
// distinction, an empty answer that is final against one that is provisional, so the wording of
// coverage, pending and the notes has to change together.
MethodContract playbackTimeRange()
{
    MethodContract c;
    c.name = QStringLiteral("playback.timeRange");
    c.summary = QStringLiteral("List the recorded intervals available for a tile inside a time window. Use before "
                               "playback.seek to check a target timestamp is actually recorded.");
    c.readOnly = true;
    // Both types are accepted for a timestamp. A value such as 1776830400000 is far beyond the
    // 32-bit range, so it has to be carried as a 64-bit integer or a double; a double still holds
    // it exactly.
    c.required = {{"startTime", "number|string", "Window start, Unix milliseconds. There is no default: omitting it is an error."},
                  {"endTime", "number|string", "Window end, Unix milliseconds. Must be later than startTime."}};
    // guid and channelId exclude each other: giving both is INVALID_ARGUMENT, giving none falls
    // back to the active tile, and if no tile is active the answer is ACTIVE_TARGET_NOT_FOUND.
    c.optional = {{"guid", "string", "Target tile guid (windows.list). Omit both selectors to use the active tile."},
                  {"channelId", "string", "Target channel id (cameras.list)."},
                  {"timeoutMs", "number",
                   "Accepted for compatibility and ignored: this method never blocks. It answers from the "
                   "recorded-interval data the client already holds."}};
    // range is an outer span and hides gaps. Intervals 10 to 20 and 30 to 45 give the range 10 to
    // 45, although nothing is recorded at 25, so a seek target has to be checked against
    // intervals. For an empty result, a window inside coverage gives pending false, and one that
    // reaches past its end gives pending true.
    c.response = {
        {"window", "object", "The window actually queried: {startTime, endTime} in Unix milliseconds."},
        {"range", "object|null", "Earliest start and latest end across the returned intervals, or null when none matched."},
        {"intervals", "array",
         "Recorded intervals: {startTime, endTime, type, isSpare}. type is normal or alarm; edge appears only if the "
         "server reports an edge recording."},
        {"intervalCount", "number", "Number of intervals returned."},
        {"coverage", "object|null",
         "The span the client currently keeps recorded intervals for: {startTime, endTime} in Unix milliseconds, or "
         "null before the first fetch. A window inside it is answered from cache; one reaching outside it is what sets "
         "pending."},
        {"pending", "boolean",
         "True when nothing was found AND the window reaches outside coverage: the answer is not final, a refresh has "
         "just been requested, so call again shortly. False means the answer is final, so an empty intervals array "
         "with pending=false is a real \"nothing was recorded here\", not a missing fetch. A window outside coverage "
         "that genuinely holds no recording keeps reporting pending=true, because the client has no record of having "
         "fetched it; compare window against coverage to see this."}};
    // The 404 entries separate three situations: a guid that matches no tile, no selector with no
    // active tile, and a channel that is not a known camera. The 503 entry concerns the client's
    // own state, not the arguments.
    c.errors = {{"INVALID_ARGUMENT", 400,
                 "Both selectors given, startTime or endTime missing, a non-positive timestamp, or endTime not later "
                 "than startTime"},
                {"TILE_NOT_FOUND", 404, "No tile matches the guid"},
                {"ACTIVE_TARGET_NOT_FOUND", 404, "No selector given and no tile is active"},
                {"CHANNEL_NOT_FOUND", 404, "The resolved channelId is not a known camera"},
                {"NOT_READY", 503, "The data service is not available yet"}};
    c.preconditions = {{"window-required", "startTime and endTime are both required; endTime must be later. No default window."}};
    // States in words what readOnly sets as a flag above; a change that makes the method touch the
    // tile or the tab has to revise both.
    c.invariants = {{"read-only", "Does not activate the target tile or change the visible tab, unlike playback.*."}};
    c.notes = {QStringLiteral("Answers only for the window queried, and only from data the client already holds -- it "
                              "never blocks. startTime and endTime are required and there is no default window, so "
                              "the caller picks one (the client keeps roughly yesterday through tomorrow cached -- "
                              "see coverage in the response); an empty intervals array with pending=false means "
                              "nothing was recorded in THAT window; with pending=true it means the window was not "
                              "cached and a refresh was just requested, so call again shortly."),
               QStringLiteral("Timestamps are Unix milliseconds throughout, matching playback.seek's timestampMs.")};
    // The sample window is 1776916800000 - 1776830400000 = 86400000 ms, exactly 24 hours, and its
    // end is later than its start as the contract demands. The first sample names no selector and
    // so uses the active tile; the second selects by channelId.
    c.examples = {{"Recordings on the active tile over a chosen window",
                   "{\"method\":\"playback.timeRange\",\"params\":{\"startTime\":1776830400000,\"endTime\":1776916800000}}"},
                  {"Recordings for one camera in an explicit window",
                   "{\"method\":\"playback.timeRange\",\"params\":{\"channelId\":\"<32-hex>\",\"startTime\":"
                   "1776830400000,\"endTime\":1776916800000}}"}};
    return c;
}

// Describes a call that changes state, with two results a caller may not expect: the applied speed
// can differ from the requested one, and in synchronised playback other tiles change too. Both are
// reported through state, which is why the response text insists on reading it back.
MethodContract playbackSpeed()
{
    MethodContract c;
    c.name = QStringLiteral("playback.speed");
    c.summary = QStringLiteral("Set playback speed for a tile, 0.1x to 32x (1=normal, 2=2x, 0.5=half). Target via guid "
                               "or channelId.");
    // Two different treatments meet here: a value inside the range but off the step is rounded and
    // accepted, while a value outside the range, such as 40, is refused with INVALID_SPEED and not
    // pulled back to 32.
    c.required = {{"value", "number",
                   "Playback speed multiplier, 0.1 to 32. Values are snapped to a 0.1 step, so 1.05 is applied as 1.1."}};
    // guid is the exact selector, as one channel may be shown in several tiles. With the same
    // camera open twice, channelId ends in AMBIGUOUS_CHANNEL and the caller has to repeat the call
    // with a guid.
    c.optional = {{"guid", "string", "Target tile guid."}, {"channelId", "string", "Target channel id."}};
    c.response = {{"status", "string", "Operation status."},
                  {"target", "object", "The tile acted on: {guid, channelId, itemType}."},
                  {"state", "object",
                   "Playback state after the call: {streamMode, playState, timestampMs, speed, sync}. Read state.speed "
                   "back rather than assuming that the request was applied verbatim, since a value off the 0.1 step is "
                   "snapped and the player lowers the rate on its own when the tile cannot sustain the requested "
                   "speed; state.sync true means the tile is in synchronised playback and the speed was applied to "
                   "every tile in the sync group, not only this one."}};
    // The two 409 entries need different reactions: PLAYBACK_MODE_REQUIRED is cured by a seek on
    // the same tile, AMBIGUOUS_CHANNEL by choosing another selector. Sending the same request
    // again helps with neither.
    c.errors = {{"INVALID_ARGUMENT", 400, "Missing or non-numeric value"},
                {"INVALID_SPEED", 400, "value outside 0.1 to 32"},
                {"PLAYBACK_MODE_REQUIRED", 409,
                 "the tile is live; speed applies to playback only, so call playback.seek with a recorded timestampMs "
                 "first (playback.play/start alone stays live)"},
                {"TILE_NOT_FOUND", 404, "No tile matches the guid or channelId"},
                {"AMBIGUOUS_CHANNEL", 409, "Several tiles display that channelId; target by guid instead"},
                {"ACTIVE_TARGET_NOT_FOUND", 404, "No selector given and no tile is active"},
                {"ACTIVE_TARGET_NOT_READY", 503, "The target tile has no player yet"},
                {"PLAYBACK_ACTION_FAILED", 500,
                 "The player rejected the speed change; the usual cause is missing playback rights on the channel"}};
    // The slider positions are listed to explain the limits, not as the set of legal values: 3 is
    // on the 0.1 step and within the range, so it is valid although the slider has no such
    // position.
    c.notes = {QStringLiteral("The range mirrors the playback panel's speed slider (0.1, 0.2, 0.5, 1, 2, 4, 8, 16, 32); "
                              "automation is deliberately no stricter than clicking it. Asking for a speed outside the "
                              "range is refused rather than clamped, so a caller can tell the request was invalid "
                              "instead of silently getting a different speed."),
               QStringLiteral("Speed applies to playback only. A freshly loaded tile is live, so seek it to a recorded "
                              "timestamp before setting a speed, or the call returns PLAYBACK_MODE_REQUIRED."),
               QStringLiteral("On a tile in synchronised playback the speed is applied to the whole sync group, "
                              "matching what the playback panel's slider does. Target any one tile of the group and "
                              "read state.sync in the response to confirm which happened.")};
    // The order in the first sample matters: on a live tile, sending playback.speed before
    // playback.seek would return PLAYBACK_MODE_REQUIRED.
    c.examples = {{"Enter playback, then set 4x on the active tile",
                   "{\"method\":\"playback.seek\",\"params\":{\"timestampMs\":1776830400000}} then "
                   "{\"method\":\"playback.speed\",\"params\":{\"value\":4}}"},
                  {"Half speed on one camera, reading back what was applied",
                   "{\"method\":\"playback.speed\",\"params\":{\"channelId\":\"<32-hex>\",\"value\":0.5}} -> "
                   "result.state.speed is the speed in effect"}};
    return c;
}
} // namespace

QList<MethodContract> buildMediaContracts()
{
    // The list holds just the methods with a hand-written builder. A builder added above without
    // an entry here would have no effect.
    return {playbackTimeRange(), playbackSpeed()};
}
