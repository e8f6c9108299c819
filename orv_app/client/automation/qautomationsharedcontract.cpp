// Contracts made by rules from a method's name, for the methods without a
// builder of their own.
#include "automation/qautomationcatalogue.h"

namespace {
// One table for the whole process, built on the first call and handed out by reference, so callers
// must not expect to change it. Keys are exact method names; a name without an entry falls back to
// the generated sentence in buildSharedContract.
const QHash<QString, QString>& sharedContractSummaries()
{
    static const QHash<QString, QString> summaries{
        {"export.status", "Query export progress by taskId (the taskId returned by export.start, or from export.list)."},
        {"export.download", "Resolve a finished export by taskId (from export.start / export.list)."},
        {"export.cancel", "Cancel a running export by taskId (from export.start / export.list)."},
        {"export.list", "List export tasks; use to find a taskId for export.status/cancel/download."},
        {"task.status", "Query a background task by taskId (from task.list)."},
        {"task.stop", "Stop a background task by taskId (from task.list)."},
        {"task.remove", "Remove a background task by taskId (from task.list)."},
        {"bookmark.list", "List bookmarks, optionally filtered by channelId (from cameras.list) and a time range."},
        {"search.results", "Page results of the currently active search session; run "
                           "search.event/face/licensePlate/bookmark first, then pass its searchType."},
        {"profile.logout",
         "Log out a profile; target via targetProfileGuid (from profile.list) or targetIp; omit to log out the "
         "current profile. nextProfileGUID names a profile to sign in once the logout is done. The call is "
         "asynchronous: it answers with sessionState \"loggingOut\" once the logout has started; poll state until "
         "runtime.isLoggedIn is false to confirm completion."},
        {"playback.seek",
         "Seek playback on a tile: pass timestampMs to jump to a time, or frame=next|prev to step one frame; target "
         "via guid (windows.list) or channelId (cameras.list)."},
        {"playback.start", "Start live or recorded playback on a tile (mode=live|playback); target via guid "
                           "(windows.list) or channelId (cameras.list)."},
        {"playback.stop", "Stop playback on a tile; target via guid (windows.list) or channelId (cameras.list)."},
        {"load.dropLayout", "Apply a drag-and-drop layout by its layout id (same id space as load.layout)."},
    };
    return summaries;
}
} // namespace

// Starts from defaults that fit a plain method, then lets at most one branch of the chain adjust
// them. Branches that assign a list replace the default; those that append keep it, so check which
// form is used before adding a parameter or response member. A name that matches no branch keeps
// the two default response members and gets no parameters here.
MethodContract buildSharedContract(const QString& method)
{
    MethodContract c;
    c.name = method;
    c.readOnly = isReadOnlyMethod(method);
    // True for the one name profile.login and false for every other method that comes through
    // here.
    c.trustRequired = method == QLatin1String("profile.login");
    // The default answer, status and apiVersion. The screenshot and seek branches append to it,
    // while windows.list and profile.logout assign a new list and so have to name apiVersion
    // again.
    c.response = {{"status", "string", "Operation status."}, {"apiVersion", "string", "Automation API version."}};
    // Without a table entry the summary is made from the name, with dots and hyphens turned into
    // spaces: windows.list gives "Runtime automation method for windows list." The name is copied
    // first because QString::replace changes the string it is called on, and c.name must keep the
    // dots.
    c.summary = sharedContractSummaries().value(
        method, QStringLiteral("Runtime automation method for %1.")
                    .arg(QString(method).replace(QLatin1Char('.'), QLatin1Char(' ')).replace(QLatin1Char('-'), QLatin1Char(' '))));

    // Shared by the screenshot methods only; declared ahead of the chain so that the branch can
    // append the two after any channelId.
    const DocField format{"format", "string", "Response mode: file or base64."};
    const DocField outputDir{"outputDir", "string", "Absolute output directory for file mode."};
    if (method == QLatin1String("windows.list")) {
        // The tile list answers `success`, as the activations do.
        c.response = {{"success", "boolean", "Operation status."}, {"apiVersion", "string", "Automation API version."}};
    } else if (method == QLatin1String("load.dropLayout")) {
        // Listed as required, so a caller has to send both halves of the id even though the page
        // half has no effect for this method.
        c.required = {{"id", "string",
                       "Layout id, <type>_<page> (same id space as load.layout). Only <type> is read here -- a drop "
                       "layout starts empty, so there is nothing to page through and <page> is required by the format "
                       "but ignored."}};
        // Two different failures: 400 is for an id that does not have the <type>_<page> form, 404
        // for a well-formed id whose type is unknown.
        c.errors = {{"LAYOUT_INVALID", 400, "Layout format invalid"},
                    {"LAYOUT_NOT_FOUND", 404, "No layout with that <type>"}};
    } else if (method == QLatin1String("profile.logout")) {
        // The members the logout operation reads.
        c.optional = {{"targetIp", "string", "Server address of the profile to log out."},
                      {"targetProfileGuid", "string", "Target profile GUID from profile.list."},
                      {"nextProfileGUID", "string", "Profile GUID (from profile.list) to sign in after the logout."}};
        // Repeats the two default members because this assignment discards them, then adds the two
        // that tell the caller the logout has only started.
        c.response = {{"status", "string", "Operation status."},
                      {"apiVersion", "string", "Automation API version."},
                      {"operation", "string", "\"profile.logout\"."},
                      {"sessionState", "string", "\"loggingOut\": the logout has started."}};
        // TARGET_MISMATCH stands here twice on purpose of the list's form: rows are not keyed by
        // code, so one code can carry a separate message for targetIp and for targetProfileGuid.
        c.errors = {{"TARGET_MISMATCH", 409, "Requested targetIp does not match current active server context"},
                    {"TARGET_MISMATCH", 409, "Requested targetProfileGuid does not match current active profile context"},
                    {"SESSION_NOT_FOUND", 404, "No active session found"}};
    } else if (method.startsWith(QLatin1String("screenshot."))) {
        // Only screenshot.channel takes channelId and can answer with items. Any other name with
        // the screenshot. prefix gets just format and outputDir.
        if (method == QLatin1String("screenshot.channel")) {
            c.optional.append({"channelId", "string|array",
                               "Target channel id from cameras.list, or an array of them for a batch capture. One "
                               "window grab serves the whole array."});
            // Appended rather than assigned, so status and apiVersion stay documented for batch
            // and single captures alike.
            c.response.append({"items", "array",
                               "Batch results only (channelId array of 2+), one entry per requested channelId in "
                               "request order. A single channelId answers flat instead, with no items field."});
        }
        // These come after channelId, which gives screenshot.channel the order channelId, format,
        // outputDir.
        c.optional.append(format);
        c.optional.append(outputDir);
    } else if (method.startsWith(QLatin1String("playback."))) {
        // Base selectors for every playback. method, both optional. The assignment has to come
        // before the appends below, which would otherwise be lost; playback.seek ends up with
        // guid, channelId, timestampMs and frame.
        c.optional = {{"guid", "string", "Target tile guid."}, {"channelId", "string", "Target channel id."}};
        if (method == QLatin1String("playback.seek")) {
            c.optional.append({"timestampMs", "number|string",
                               "Seek timestamp in milliseconds. Mutually exclusive with frame."});
            // Neither frame nor timestampMs can be marked required, since a call carries exactly
            // one of them. The rule is told in the descriptions and in the INVALID_ARGUMENT row
            // below.
            c.optional.append({"frame", "string",
                               "Step one frame instead of seeking: \"next\" or \"prev\". Requires playback mode and is "
                               "mutually exclusive with timestampMs."});
            // Set for playback.seek alone; the other playback methods get no error rows from this
            // branch.
            c.errors = {
                {"INVALID_ARGUMENT", 400,
                 "frame is not \"next\" or \"prev\", frame is not a string, frame is empty, frame is combined with "
                 "timestampMs, or neither was given"},
                {"PLAYBACK_MODE_REQUIRED", 409,
                 "frame stepping was asked for while the tile is live; seek to a recorded timestampMs first, since "
                 "playback.play/start alone stays live"},
                {"TILE_NOT_FOUND", 404, "No tile matches the guid or channelId"},
                {"AMBIGUOUS_CHANNEL", 409, "Several tiles display that channelId; target by guid instead"},
                {"ACTIVE_TARGET_NOT_FOUND", 404, "No selector given and no tile is active"},
                {"PLAYBACK_ACTION_FAILED", 500, "The player rejected the seek or the frame step"}};
            // With the defaults kept, a seek documents four members: status, apiVersion, target
            // and state.
            c.response.append({"target", "object", "The tile acted on: {guid, channelId, itemType}."});
            c.response.append(
                {"state", "object",
                 "Playback state after the call: {streamMode, playState, timestampMs, speed, sync}. streamMode is "
                 "live or playback; timestampMs is in Unix milliseconds; sync is true when the tile is in synchronised "
                 "playback, in which case the command was applied to every tile of the sync group and this block "
                 "describes the active one."});
        } else if (method == QLatin1String("playback.start")) {
            // The aliases are recorded on the contract of playback.start only. The test compares
            // the exact name, so passing an alias as the method would yield just the two
            // selectors.
            c.aliases = {QStringLiteral("playback.live"), QStringLiteral("playback.play")};
            c.optional.append({"mode", "string", "Playback mode such as live/playback."});
        }
    } else if (method == QLatin1String("export.status") || method == QLatin1String("export.download") ||
               method == QLatin1String("export.cancel") || method == QLatin1String("task.status") ||
               method == QLatin1String("task.stop") || method == QLatin1String("task.remove")) {
        // The prefix decides where the caller is told to find the id: export.cancel reads "Task
        // identifier (from export.start / export.list)." and task.stop reads "Task identifier
        // (from task.list)."
        const QString source = method.startsWith(QLatin1String("export.")) ? QStringLiteral("export.start / export.list")
                                                                            : QStringLiteral("task.list");
        c.required = {{"taskId", "string", QStringLiteral("Task identifier (from %1).").arg(source)}};
        c.optional.clear();
    } else if (method == QLatin1String("bookmark.list")) {
        // No filter is required, so a call without parameters is a valid request for the list.
        c.optional = {{"startTime", "string", "Query start time."},
                      {"endTime", "string", "Query end time."},
                      {"channelId", "string", "Optional channel filter."}};
    } else if (method == QLatin1String("search.results")) {
        // The type has to be named because the results belong to a search started earlier by
        // another method; offset and limit only choose the page.
        c.required = {{"searchType", "string",
                       "Required active search session type, for example event, face, licensePlate, or bookmark."}};
        c.optional = {{"offset", "number", "Pagination offset."}, {"limit", "number", "Pagination size."}};
    }
    // Kept after the chain because several branches assign c.errors as a whole, which would wipe
    // out rows added earlier. It also needs c.name, set at the top, to be in place.
    appendPermissionErrors(c);
    return c;
}
