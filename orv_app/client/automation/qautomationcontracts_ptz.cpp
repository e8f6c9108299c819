// Contracts of the PTZ methods: ptz.move, ptz.zoom, ptz.focus, ptz.preset,
// ptz.patrol, ptz.position and ptz.stop. The camera is the cameraId of
// cameras.list; zoom and focus take direction tokens, presets a 1-based index
// or a name, positioning a point of a fixed 640x480 frame.
#include "automation/qautomationcatalogue.h"

namespace {
// A plain character array, so that cameraId() can use it as the common start of each channelId
// description. It ends with a full stop, which lets a further sentence follow after one space.
const char kCameraIdText[] = "PTZ camera id; the cameraId from cameras.list (cameraId is accepted as an alias).";

// Starts each PTZ contract with its name and summary; the caller fills in the remaining lists. The
// text arrives as a pointer, and QStringLiteral accepts literals only, hence the conversion at run
// time with fromUtf8, which also copies the text into the QString.
MethodContract ptzContract(const char* name, const char* summary)
{
    MethodContract c;
    c.name = QString::fromUtf8(name);
    c.summary = QString::fromUtf8(summary);
    return c;
}

// Builds the camera field that all seven PTZ contracts put first in required. The documented field
// name is channelId, although the value is what cameras.list calls cameraId. The optional argument
// adds a condition of the single method, as ptzFocus() and ptzPosition() do for the needed
// capability.
DocField cameraId(const char* more = nullptr)
{
    QString text = QString::fromUtf8(kCameraIdText);
    // Without this test a plain cameraId() would still append the separating space and leave the
    // description with a trailing blank.
    if (more)
        text += QLatin1Char(' ') + QString::fromUtf8(more);
    return {QStringLiteral("channelId"), QStringLiteral("string"), text};
}

// What ptz.move, ptz.zoom, ptz.patrol and ptz.stop answer.
QList<DocField> acceptedResponse()
{
    // The outer braces are the list, the inner ones its single field. ptzFocus(), ptzPreset() and
    // ptzPosition() do not use this helper, since they return more fields and word the promise of
    // accepted differently.
    return {{"accepted", "boolean",
             "True when the command was handed to the camera; not a promise that the camera finished moving."}};
}

// Describes relative movement by direction word. The warnings steer callers away from two mix-ups:
// passing channelIndex for the camera id, and passing coordinates, which belong to ptz.position.
MethodContract ptzMove()
{
    MethodContract c = ptzContract("ptz.move", "Pan/tilt a PTZ camera in a direction. channelId from cameras.list; "
                                               "direction is up/down/left/right/upleft/upright/downleft/downright.");
    c.required = {cameraId(), {"direction", "string", "Movement direction."}};
    // speed is checked but not sent on, so 1 and 5 move the camera alike. The field that controls
    // how far one call goes is holdMs.
    c.optional = {{"speed", "number",
                   "Movement speed. Validated as 1-5, but it has NO effect: the move command sent to the camera "
                   "carries no speed."},
                  {"holdMs", "number", "How long to move, in milliseconds."}};
    c.response = acceptedResponse();
    c.errors = {{"INVALID_ARGUMENT", 400, "Missing channelId or direction"}};
    c.warnings = {QStringLiteral("channelId is the cameraId from cameras.list (cameraId is accepted as an alias); it is "
                                 "NOT channelIndex. Do not pass the numeric channelIndex."),
                  QStringLiteral("direction is an enum (up/down/left/right/diagonals); not coordinates like pan/x/angle."),
                  QStringLiteral("This method cannot go to a coordinate: panPos/tiltPos/zoomPos are not accepted here "
                                 "and direction=goto-pos is rejected. Use ptz.position instead.")};
    return c;
}

// Describes a two-way switch, not a scale. The outward tokens are a closed set and whatever falls
// outside it zooms in, so a misspelt token is not reported as an error but moves the camera the
// other way.
MethodContract ptzZoom()
{
    MethodContract c = ptzContract("ptz.zoom", "Zoom a PTZ camera in or out. channelId from cameras.list; value is a "
                                               "direction token: 'out'/'-1' = zoom out, anything else = zoom in.");
    // The type is string on purpose, as the value is compared as a token: "-1" zooms out, yet "-5"
    // matches no outward token and zooms in. A reader who takes it for a signed amount gets the
    // wrong direction.
    c.required = {cameraId(),
                  {"value", "string",
                   "Zoom direction token: 'out' (or 'zoomout'/'-1') zooms out; otherwise zooms in. Not a numeric "
                   "magnitude."}};
    c.optional = {{"speed", "number",
                   "Zoom speed. Validated as 1-5, but it has NO effect: the zoom command sent to the camera carries no "
                   "speed."},
                  {"holdMs", "number", "Duration in milliseconds."}};
    c.response = acceptedResponse();
    c.errors = {{"INVALID_ARGUMENT", 400, "Missing channelId or value"}};
    c.warnings = {QStringLiteral("value is a direction token, not a number. Only 'out'/'zoomout'/'-1' zoom out; any "
                                 "other value (including 5 or -5) zooms IN.")};
    return c;
}

// Describes a short, self-ending motor run in one of two directions. Since an unknown value still
// succeeds and the focus position cannot be read, the contract leans on two checks by the caller:
// the returned action for the direction, and a new screenshot for the result.
MethodContract ptzFocus()
{
    MethodContract c = ptzContract(
        "ptz.focus", "Nudge a PTZ camera's focus one step nearer or further away. value picks the DIRECTION only: "
                     "\"near\" (= \"in\") pulls focus toward objects close to the camera, \"far\" (= \"out\") pushes "
                     "it toward distant objects. channelId comes from cameras.list.");
    // Several spellings lead to two results: "out" and "-1" both resolve to focusfar, "in" and "1"
    // to focusnear. A value such as "7" is in neither list and resolves to focusnear, the fallback
    // named in the warnings.
    c.required = {cameraId("The camera must report ptzCapabilities.focus = true, or the call returns PTZ_NOT_SUPPORTED."),
                  {"value", "string",
                   "Focus direction. Focus FAR, to sharpen subjects distant from the camera, is \"far\", \"out\", "
                   "\"focusfar\", \"focusout\" or \"-1\"; focus NEAR, to sharpen subjects close to the camera, is "
                   "\"near\", \"in\", \"focusnear\", \"focusin\" or \"1\". \"in\" and \"near\" are the same direction, "
                   "as are \"out\" and \"far\". This is a direction, NOT a distance or a step count."}};
    // The two numbers are treated differently. holdMs is clamped silently, so 50 runs as 100, 800
    // runs as 500 and an omitted value as 300; speed outside 1-5 is refused with INVALID_SPEED
    // although a valid one changes nothing.
    c.optional = {{"speed", "number",
                   "Accepted for API symmetry and validated as 1-5, but it has NO effect: the focus command sent to "
                   "the camera carries no speed. Omit it."},
                  {"holdMs", "number",
                   "How long the focus motor runs, in milliseconds. Clamped to 100-500 without an error; default 300 "
                   "when omitted. To focus further, call again rather than asking for a longer hold."}};
    // action and holdMs report what was applied, not what was sent: a request with value "out" and
    // holdMs 800 comes back with action "focusfar" and holdMs 500.
    c.response = {{"accepted", "boolean",
                   "True when the command was handed to the camera. Focus is a motor nudge, so this is not a promise "
                   "that the image became sharp."},
                  {"channelId", "string", "Camera the command was sent to."},
                  {"action", "string",
                   "The resolved internal direction, \"focusnear\" or \"focusfar\". Read this back to confirm the "
                   "direction was understood the way you meant it."},
                  {"mode", "string", "\"bounded\" -- focus runs for holdMs then stops on its own."},
                  {"holdMs", "number", "The hold actually applied after clamping."}};
    // Only some of these are worth a retry. PTZ_BUSY clears once the running operation ends, while
    // PTZ_NOT_SUPPORTED describes the camera itself and stays the same for any value. A missing id
    // is reported here as INVALID_CHANNEL_ID, where ptz.move and ptz.zoom list INVALID_ARGUMENT
    // for it.
    c.errors = {{"INVALID_SPEED", 400, "speed given outside 1-5"},
                {"INVALID_CHANNEL_ID", 400, "channelId is missing or not a 32-hex camera id"},
                {"CHANNEL_NOT_FOUND", 404, "No camera with that channelId"},
                {"PTZ_NOT_SUPPORTED", 400,
                 "The camera has no focus capability. Check ptzCapabilities.focus in cameras.list first; retrying or "
                 "changing value will not help."},
                {"PTZ_BUSY", 409,
                 "Another PTZ operation is still running on this camera. Wait for its holdMs to elapse and retry."},
                {"PTZ_COMMAND_FAILED", 500, "The camera rejected or failed the command"}};
    c.preconditions = {{"focus-capability", "The target camera reports ptzCapabilities.focus = true in cameras.list."},
                       {"one-ptz-at-a-time",
                        "No other PTZ command is in flight for the same channelId, or the call returns PTZ_BUSY."}};
    // The first rule rests on the clamp of holdMs: with at most 500 ms per call, the motor cannot
    // be left running. Raising that limit or adding a continuous mode would break the promise that
    // no ptz.stop is needed.
    c.invariants = {{"bounded-motion", "Focus always stops by itself after the clamped holdMs; there is no ptz.stop "
                                       "needed and no way to leave the motor running."},
                    {"direction-vocabulary", "\"in\" is NEAR and \"out\" is FAR, matching the client's own Focus in / "
                                             "Focus out buttons."}};
    c.warnings = {
        QStringLiteral("value is a DIRECTION, never a magnitude. Sending a number other than 1 or -1 does not focus by "
                       "that amount: any unrecognized value focuses NEAR and still returns success. Check the "
                       "response's \"action\" field to see which direction was actually applied."),
        QStringLiteral("One call is one small nudge. To focus further, issue several calls and re-check the image "
                       "between them; raising holdMs above 500 is clamped and raising speed does nothing."),
        QStringLiteral("There is no absolute focus position and no way to read the current focus. Focus can only be "
                       "moved relatively, so verify visually with screenshot.channel rather than by computing a "
                       "target.")};
    c.examples = {{"Focus on something far away (a distant building)",
                   "{\"method\":\"ptz.focus\",\"params\":{\"channelId\":\"<32-hex>\",\"value\":\"far\"}}"},
                  {"Focus on something close to the camera",
                   "{\"method\":\"ptz.focus\",\"params\":{\"channelId\":\"<32-hex>\",\"value\":\"near\"}}"},
                  {"A longer single nudge toward far (hold clamped to 500 ms)",
                   "{\"method\":\"ptz.focus\",\"params\":{\"channelId\":\"<32-hex>\",\"value\":\"out\",\"holdMs\":500}}"}};
    return c;
}

// Describes a jump to a stored position. The target can be given by number or by name, and a
// target that does not exist is an error; no nearby or default preset is chosen in its place.
MethodContract ptzPreset()
{
    MethodContract c = ptzContract("ptz.preset", "Go to a PTZ preset. channelId from cameras.list; action is "
                                                 "goto/set/del (only goto is supported in the current build).");
    c.required = {cameraId(), {"action", "string", "Preset action: goto/set/del."}};
    // Each field is optional by itself, but one target has to be given, or the call fails with
    // INVALID_ARGUMENT. The number is the index member of an entry in the presets array, not the
    // entry's place in that array: if the first entry is {index 4, name "Gate"}, the number to
    // pass is 4, or the name "gate", as case is ignored.
    c.optional = {{"index", "number", "Target preset index (1-based), taken from the cameras.list presets array."},
                  {"presetId", "number",
                   "Alias of index; the same 1-based number. It is a number, not a name -- pass a name as presetName."},
                  {"presetName", "string",
                   "Target preset by name, matched case-insensitively against the names in the cameras.list presets "
                   "array. A name that matches nothing is rejected with PRESET_NOT_FOUND, never silently swapped for "
                   "another preset."}};
    // index and name come back together whichever of them was sent, so a caller who selected by
    // name can confirm the number and the other way round.
    c.response = {{"accepted", "boolean",
                   "The command was validated and dispatched. It does NOT mean the camera has finished moving; the "
                   "underlying command reports no completion."},
                  {"index", "number", "The 1-based preset index acted on."},
                  {"name", "string", "The name of the preset acted on."},
                  {"channelId", "string", "The camera acted on."},
                  {"action", "string", "The normalized action performed."}};
    // The action is judged at two levels: "remove" is not a known word and gives INVALID_ACTION
    // with 400, while "set" is known but not implemented and gives 501. For the number, 0 fails as
    // INVALID_INDEX, and a well-formed index that the camera lacks fails as PRESET_NOT_FOUND.
    c.errors = {{"INVALID_ARGUMENT", 400,
                 "Missing channelId or action; no preset target given (neither index nor presetName); or a "
                 "non-numeric index/presetId"},
                {"INVALID_ACTION", 400, "Preset action must be 'goto', 'set', or 'del'"},
                {"INVALID_INDEX", 400, "Preset index must be >= 1"},
                {"INVALID_CHANNEL_ID", 400, "channelId is not a 32-character hex string"},
                {"CHANNEL_NOT_FOUND", 404, "No camera with the specified channelId"},
                {"PRESET_NOT_FOUND", 404, "No such preset on this camera; check the cameras.list presets array"},
                {"PTZ_NOT_SUPPORTED", 400, "This camera has no preset capability"},
                {"PRESET_ACTION_NOT_SUPPORTED", 501, "Only 'goto' is implemented"},
                {"NOT_READY", 503, "PTZ capabilities have not loaded yet; retry"}};
    c.warnings = {QStringLiteral("action is an enum: goto/set/del (NOT 'remove'), not a preset name."),
                  QStringLiteral("Only 'goto' is implemented in the current build; 'set'/'del' return "
                                 "not-yet-supported."),
                  QStringLiteral("Do not guess index. Read the target camera's presets array from cameras.list first: "
                                 "it lists every preset the camera actually has as {index, name}, and index is the "
                                 "1-based value this method expects."),
                  QStringLiteral("index and presetId are numbers; presetName is the string. Passing a preset's name as "
                                 "presetId is rejected, not resolved.")};
    return c;
}

// Describes an on/off switch for the camera's single patrol. Index 1 and index 4 both pass the
// check and start the same patrol, so the field must not be taken as a choice of route.
MethodContract ptzPatrol()
{
    MethodContract c = ptzContract("ptz.patrol", "Start or stop a PTZ patrol/cruise. channelId from cameras.list; action "
                                                 "is start/stop.");
    c.required = {cameraId(), {"action", "string", "Patrol action: start/stop."}};
    c.optional = {{"index", "number",
                   "Patrol route index. Validated as 1 or more, but it has NO effect: the camera has one patrol, which "
                   "start switches on and stop off."}};
    c.response = acceptedResponse();
    c.errors = {{"INVALID_ARGUMENT", 400, "Missing channelId or action"}};
    return c;
}

// Describes centring on a point of the picture. The frame has a fixed size, so a caller has to
// scale each axis by itself: the point (960, 270) of a 1920x1080 screenshot becomes x = 960 * 640
// / 1920 = 320 and y = 270 * 480 / 1080 = 120. One common factor for both axes would be wrong
// whenever the picture is not 4:3.
MethodContract ptzPosition()
{
    MethodContract c = ptzContract(
        "ptz.position", "Point a PTZ camera at one spot of its video frame -- the same \"click somewhere in the picture "
                        "and the camera centres on it\" gesture the client offers. x/y are coordinates in a fixed "
                        "640x480 frame, NOT pan/tilt angles and NOT screen pixels. channelId comes from cameras.list.");
    // Both ends of each range are valid: x 640 is the right edge and is accepted, 641 gives
    // INVALID_POSITION. Beware of the aliases: row stands for the horizontal value and col for the
    // vertical one, the reverse of the usual matrix reading.
    c.required = {cameraId("The camera must report both pan and tilt in ptzCapabilities, or the call returns "
                           "PTZ_NOT_SUPPORTED."),
                  {"x", "number", "Horizontal target, 0 (left edge) to 640 (right edge) of the frame. Accepted aliases: "
                                  "row, panPos."},
                  {"y", "number", "Vertical target, 0 (top edge) to 480 (bottom edge) of the frame. Accepted aliases: "
                                  "col, tiltPos."}};
    c.optional = {{"actionType", "number",
                   "Accepted for compatibility with orv_ctrl --ptz-action-type and has NO effect: the server command "
                   "has a single positioning mode. Omit it."}};
    // The frame size is returned with the applied point, so a caller can turn it back into a share
    // of the picture: x 160 with frameWidth 640 is a quarter of the width.
    c.response = {{"accepted", "boolean",
                   "True when the command was handed to the camera. Positioning is fire-and-forget, so this is not a "
                   "promise that the camera finished moving."},
                  {"channelId", "string", "Camera the command was sent to."},
                  {"x", "number", "The horizontal target actually applied."},
                  {"y", "number", "The vertical target actually applied."},
                  {"frameWidth", "number", "Width of the coordinate space x was read in (640)."},
                  {"frameHeight", "number", "Height of the coordinate space y was read in (480)."}};
    // NOT_READY and PTZ_NOT_SUPPORTED have to stay separate. The first says the capabilities are
    // still unknown and a retry makes sense; the second says they are known and pan or tilt is
    // absent. Merging them would make callers give up on cameras that are merely still loading.
    c.errors = {{"INVALID_ARGUMENT", 400, "x or y missing, or not a number"},
                {"INVALID_POSITION", 400,
                 "x outside 0-640 or y outside 0-480. Scale into the frame; do not send angles or window pixels."},
                {"INVALID_CHANNEL_ID", 400, "channelId is missing or not a 32-hex camera id"},
                {"CHANNEL_NOT_FOUND", 404, "No camera with that channelId"},
                {"NOT_READY", 503,
                 "PTZ capabilities have not arrived yet for this camera. Retry; this is not a statement that the "
                 "camera lacks PTZ."},
                {"PTZ_NOT_SUPPORTED", 400,
                 "The camera lacks pan or tilt capability. Check ptzCapabilities in cameras.list first; retrying will "
                 "not help."}};
    c.preconditions = {{"pan-and-tilt-capability",
                        "The target camera reports both pan and tilt in cameras.list ptzCapabilities."}};
    // Both rules matter for repeated calls. (320, 240) is already the centre, so it asks for no
    // change of view, whereas sending (160, 120) twice aims at two different places, because the
    // second point is read in the view left by the first call.
    c.invariants = {{"fixed-frame-coordinates", "x/y are always read in a 640x480 space regardless of the camera's real "
                                                "resolution or the client window size."},
                    {"centre-on-point", "The camera moves so the given point becomes the centre of the view; the point "
                                        "is a target to look at, not an amount to move by."}};
    c.warnings = {
        QStringLiteral("x/y are NOT pan/tilt angles or absolute encoder positions. There is no way to read the camera's "
                       "current position back, so a coordinate cannot be computed from where it is pointing now -- pick "
                       "the point from a screenshot.channel image instead."),
        QStringLiteral("The point is relative to the CURRENT view: after this call the camera has moved, so the same "
                       "x/y no longer means the same place in the world. Re-take a screenshot before the next call."),
        QStringLiteral("Positioning is fire-and-forget: accepted=true only means the command was sent. Verify with "
                       "screenshot.channel rather than trusting the envelope."),
        QStringLiteral("For repeatable, named positions use ptz.preset. This method has no memory."),
        QStringLiteral("ptz.move cannot do this: it takes a direction enum, and direction=goto-pos is rejected.")};
    // (160, 120) is a quarter of each side, the middle of the upper-left quarter. In the alias
    // sample, row 480 is 480/640 and col 360 is 360/480, three quarters of each side, so it aims
    // into the lower-right quarter; swapping the two would aim elsewhere.
    c.examples = {{"Centre the camera on the middle of the frame",
                   "{\"method\":\"ptz.position\",\"params\":{\"channelId\":\"<32-hex>\",\"x\":320,\"y\":240}}"},
                  {"Look at something in the upper-left quarter of the picture",
                   "{\"method\":\"ptz.position\",\"params\":{\"channelId\":\"<32-hex>\",\"x\":160,\"y\":120}}"},
                  {"Same call in the row/col spelling the test cases use",
                   "{\"method\":\"ptz.position\",\"params\":{\"channelId\":\"<32-hex>\",\"row\":480,\"col\":360}}"}};
    return c;
}

// Needs nothing but the camera, as no field says which kind of movement to end. It matters for
// ptz.move and similar commands; a focus nudge ends by itself.
MethodContract ptzStop()
{
    MethodContract c = ptzContract("ptz.stop", "Stop ongoing PTZ movement on a camera. channelId from cameras.list.");
    c.required = {cameraId()};
    c.response = acceptedResponse();
    c.errors = {{"INVALID_ARGUMENT", 400, "Missing channelId"}};
    return c;
}
} // namespace

QList<MethodContract> buildPtzContracts()
{
    // Each entry calls a builder that makes a fresh contract, so the lists returned by two calls
    // do not depend on each other. A further PTZ method needs its builder above and its entry
    // here.
    return {ptzMove(), ptzZoom(), ptzFocus(), ptzPreset(), ptzPatrol(), ptzPosition(), ptzStop()};
}
