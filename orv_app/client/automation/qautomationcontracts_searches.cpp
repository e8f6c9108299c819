// Contracts of the searches answered by the data operations (search.event)
// and of export.start, which the catalogue lists among them.
// Each documents the fields the operation answers and every error it gives.
#include "automation/qautomationcatalogue.h"

namespace {
// Appended or used as is by the timeout fields of the searches here, except search.humanTasks,
// whose limit counts per service. The budget is refused, not shortened, when out of range: 30000
// passes, 30001 and 0 do not. The number is also repeated in the humanCount and humanTasks texts,
// so change them together.
const char* const kWaitBudget = "Optional wait budget in milliseconds, 1..30000 (default 30000). Values above 30000 "
                                "are rejected: the automation transport aborts at that deadline.";

MethodContract searchEvent()
{
    MethodContract c;
    c.name = QStringLiteral("search.event");
    c.summary = QStringLiteral("Find what events happened (motion, recording, alarms, system events) within a time "
                               "range. Use category=surveillance for camera events, system for client events.");
    c.readOnly = true;
    // The unit matters because a range in seconds is still a valid number: 1776297600 read as
    // milliseconds lies about 20 days after the Unix epoch, far from the moment meant. category is
    // required too, but a bad one is reported under INVALID_PARAMS, not with the time errors.
    c.required = {{"startTime", "number", "Range start, Unix timestamp in milliseconds."},
                  {"endTime", "number", "Range end, Unix timestamp in milliseconds."},
                  {"category", "string", "Event category: surveillance or system."}};
    // filter is accepted only as {}, so it cannot narrow a search; keyword and channelID do that.
    // Both are echoed in appliedFilter, the second under the key channelId.
    c.optional = {{"keyword", "string", "Text filter applied to event content."},
                  {"channelID", "string", "Filter by channel GUID."},
                  {"limit", "number", "Maximum number of results."},
                  {"offset", "number", "Pagination offset."},
                  {"filter", "object", "Reserved; must be an empty object {} in current runtime."},
                  {"timeout", "number", kWaitBudget}};
    // count is the size of this page and total the matches on the server, so paging runs until
    // offset plus count reaches total. With total 120 and limit 50, offsets 0 and 50 give full
    // pages and offset 100 gives the last 20. Advance by the limit answered rather than the one
    // sent, since the limit used is at most 500.
    c.response = {{"items", "array",
                   "Matched event entries (eventId, subType, content, timestamp, channelId, channelName, args as the "
                   "server gives them)."},
                  {"count", "number", "Number of entries in items."},
                  {"offset", "number", "The offset used."},
                  {"limit", "number", "The limit used (at most 500)."},
                  {"total", "number", "Total matches on the server."},
                  {"appliedFilter", "object",
                   "Echo of category, mode=rest-api-logs, filterType, filterValue, keyword and channelId."}};
    // Three codes share status 400, so the code and not the status tells them apart: an absent
    // time, a bad time or paging value, and a bad category, filter or eventType. The two 502 codes
    // separate a log that could not be read from an answer that could not be parsed.
    c.errors = {{"MISSING_PARAMETER", 400, "startTime or endTime is missing or blank"},
                {"INVALID_ARGUMENT", 400, "Invalid startTime, endTime, range, timeout, offset or limit"},
                {"INVALID_PARAMS", 400, "Invalid or rejected event search argument (category, filter, eventType)"},
                {"CHANNEL_NOT_FOUND", 404, "No camera found with the specified channelID"},
                {"NETWORK_ERROR", 502, "The server's event log could not be read (its HTTP status when it answered)"},
                {"INVALID_RESPONSE", 502, "The server's answer was no JSON object"}};
    // eventType is named although no parameter list has it, because a caller who sends it gets
    // INVALID_PARAMS instead of having it ignored.
    c.warnings = {"category is required and determines which event ids are queried.",
                  "filter is reserved and must be an empty object {}.",
                  "eventType is rejected in the current runtime contract."};
    // A full JSON-RPC request whose range is 3600000 ms, one hour. It sends filter as {}, the one
    // value the contract accepts; an example with anything inside it would be rejected.
    c.examples = {{"Minimal event search (category only)",
                   "{\"jsonrpc\":\"2.0\",\"id\":\"search-event-min\",\"method\":\"search.event\",\"params\":{"
                   "\"startTime\":1776297600000,\"endTime\":1776301200000,\"category\":\"surveillance\","
                   "\"filter\":{}}}"}};
    return c;
}
// export.start documents both routes: the client export's file path and
// options, and the server export's destination members.
MethodContract exportStart()
{
    MethodContract c;
    c.name = QStringLiteral("export.start");
    // Describes the client route, which is what a call with only the required fields gets. The
    // server route is described through the optional fields, the warnings and the server-related
    // errors, so a change to that route has to be made in those places.
    c.summary = QStringLiteral("Start a client-side recording export to a local file.");
    // This list holds for the client route. On the server route exportPath is not read and its
    // place is taken by dest with filePrefix, which is why those two stand under optional with the
    // condition in their text.
    c.required = {{"channelID", "string", "Source channel: the cameraId from cameras.list (channelID is the same id)."},
                  {"startTime", "number", "Export start, positive Unix timestamp milliseconds."},
                  {"endTime", "number", "Export end, positive Unix timestamp milliseconds."},
                  {"exportPath", "string", "Full output FILE path (not a directory)."}};
    // The kind of recording has one name per route: playbackType for the client export,
    // recordingType for the server export. Both take the same values and default to all, so keep
    // their wording alike when a value is added.
    c.optional = {{"streamType", "number", "Stream number (default 255: the server's choice)."},
                  {"format", "string", "mp4 (default), avi or auto."},
                  {"resolution", "string", "original/auto (default), 1080p, 720p, 480p, 360p, 240p or 144p."},
                  {"watermark", "boolean", "Burn in the watermark (default false)."},
                  {"audio", "boolean", "Keep the audio (default true)."},
                  {"playbackType", "string", "Recordings to export: all (default), event/alarm or regular/normal."},
                  {"dest", "string", "Server-side export: the server's destination; exportPath is then not read."},
                  {"filePrefix", "string", "Server-side export: the file-name prefix (required with dest)."},
                  {"recordingType", "string", "Server-side export: all (default), event/alarm or regular/normal."},
                  {"source", "string", "\"server\" selects the server-side export."},
                  {"exportByServer", "boolean", "true selects the server-side export."}};
    // The task is found by matching new tasks against the request, so two similar exports started
    // close together can both match. The answer then names the latest created and adds warning; a
    // caller that sees it should check the taskID before acting on that task.
    c.response = {{"taskID", "string", "Created export task identifier."},
                  {"channelID", "string", "The requested channel, trimmed."},
                  {"warning", "string", "Only when more than one new task matched; the latest created is named."}};
    // EXPORT_CREATE_FAILED does not prove that nothing was started, so repeating the call at once
    // can leave two exports; look at export.list first. The 30-second minimum is checked on the
    // range: endTime minus startTime of 29999 ms is too short, 30000 ms is enough.
    c.errors = {{"MISSING_PARAMETER", 400, "channelID, startTime, endTime, exportPath, dest or filePrefix is missing"},
                {"INVALID_ARGUMENT", 400,
                 "Invalid output path, timestamp, streamType, format, resolution, watermark, audio, playbackType or "
                 "recordingType"},
                {"EXPORT_RANGE_TOO_SHORT", 400, "Export duration is below the 30-second minimum"},
                {"CHANNEL_NOT_FOUND", 404, "No camera found with the specified channelID"},
                {"UI_NOT_READY", 503, "The main window, its timeline panel or its export control is not available"},
                {"EXPORT_CREATE_FAILED", 500,
                 "No new export task matched the request; one may exist all the same, check export.list"},
                {"EXPORT_SERVER_FAILED", 502,
                 "Server rejected the export; includes the server's own limits such as the 4-hour maximum duration "
                 "and the 20-task maximum"},
                {"INVALID_RESPONSE", 502, "The server's answer carried no task identifier or was no JSON object"},
                {"NETWORK_ERROR", 502, "The server could not be reached (its HTTP status when it answered)"},
                {"NOT_AUTHENTICATED", 401, "No open session to send the server-side export with"}};
    // The limits differ by route. A five-hour range is allowed for a client export, while on the
    // server route it passes the 4-hour cap and comes back as EXPORT_SERVER_FAILED with the
    // server's limits in the message.
    c.warnings = {"channelID is the cameraId from cameras.list (the same 32-hex id), not a separate value.",
                  "exportPath must be a full output file path, not a directory.",
                  "Server-side export uses dest + filePrefix instead of exportPath; do not mix the two.",
                  "startTime/endTime must be positive Unix timestamp milliseconds.",
                  "Export duration must be at least 30 seconds, matching the export UI.",
                  "There is no client-side maximum duration. Server-side export is capped by the server at 4 hours "
                  "and 20 concurrent tasks; exceeding either returns EXPORT_SERVER_FAILED."};
    // The range is 600000 ms, ten minutes, well over the 30-second minimum. exportPath names a
    // file with its extension, and no format is sent, so the mp4 default agrees with the name.
    c.examples = {{"Valid client-side export",
                   "{\"jsonrpc\":\"2.0\",\"id\":\"export-start-ok\",\"method\":\"export.start\",\"params\":{"
                   "\"channelID\":\"<channel-guid>\",\"startTime\":1776830400000,\"endTime\":1776831000000,"
                   "\"exportPath\":\"/tmp/export.mp4\"}}"}};
    return c;
}

// search.deep: the appearance half of the routing rule whose identity half
// stands in search.face's contract.
MethodContract searchDeep()
{
    MethodContract c;
    c.name = QStringLiteral("search.deep");
    c.summary = QStringLiteral(
        "Deep search for people by how they LOOK \u2014 a natural-language question (e.g. \"a person in a red jacket\") "
        "or attribute filters (clothing, color, accessories, bag, hat), across cameras with human-detection AI. Use it "
        "for appearance descriptions or vague requests with no named identity. To find a KNOWN person by name or id, a "
        "stranger, or a specific identity's day and time, use search.face instead. It resolves each camera's AI subject "
        "for you: supply question OR attributes, plus an optional camera and time scope. Available only on servers "
        "with the deep-search AI capability; otherwise it answers NO_AI_SUBJECT.");
    // Marked read-only although the first page also opens or raises a tab in the UI, as the
    // warnings say; the flag does not promise that the screen stays unchanged.
    c.readOnly = true;
    // required is left unset because neither question nor attributes is required alone: exactly
    // one must be given, and the rule is carried by their texts, the first warning and
    // INVALID_PARAMS. Leaving out both channel fields searches the capable cameras, whereas naming
    // a scope that turns out empty is an error, so a caller must not send an empty channelIDs to
    // mean everything.
    c.optional = {{"question", "string", "Natural-language query. Supply this OR attributes, never both."},
                  {"attributes", "array", "Attribute filter values. Supply this OR question, never both."},
                  {"channelID", "string", "Limit to one camera (alias channelId). Same 32-hex id as cameras.list."},
                  {"channelIDs", "array", "Limit to several cameras. Omit channelID/channelIDs to search all capable cameras."},
                  {"startTime", "number", "Range start, Unix ms."},
                  {"endTime", "number", "Range end, Unix ms."},
                  {"offset", "number", "Pagination offset (default 0)."},
                  {"limit", "number", "Page size (default 50, max 500)."},
                  {"timeout", "number", kWaitBudget}};
    // truncated and partial report different losses. truncated means matches were found but cut at
    // the server's cap; partial means part of the range was not scanned because the timeout ran
    // out, so total is a lower figure than a full scan might give. A caller should not read an
    // empty page with partial true as proof that nobody was there.
    c.response = {{"items", "array",
                   "Matched detections. Each item: channelId (camera 32-hex id), subject (resolved AI subject), timestamp "
                   "(detected time, Unix ms), score (similarity 0..1 in question mode, -1 in attribute mode), position "
                   "({x,y,w,h} normalized bbox), resultId (frame id), thumbPath (server thumbnail path)."},
                  {"count", "number", "Items in this page."},
                  {"offset", "number", "Echoed pagination offset."},
                  {"limit", "number", "Echoed page size."},
                  {"total", "number", "Total matches across all pages."},
                  {"truncated", "boolean", "true when the server hit its result cap and cut the result set short."},
                  {"partial", "boolean",
                   "true when the scan did not cover the full requested range (the timeout budget cancelled it "
                   "server-side); total counts only what was scanned."},
                  {"appliedQuery", "object", "Echo: mode (question|attributes), channelIds, startTime, endTime."}};
    // The two capability errors are told apart by how far the lookup got: NO_AI_SUBJECT when no
    // camera in scope has a subject, DEEP_SEARCH_NOT_SUPPORTED when a subject exists but the
    // wanted mode is not enabled, or when the client's switch is off. As the check follows the
    // mode, a question can be refused on cameras where attributes would work.
    c.errors = {{"NOT_READY", 503, "Data service is not available / runtime not ready"},
                {"INVALID_PARAMS", 400,
                 "Missing or both of question/attributes, OR an explicitly named channel scope that is empty/unknown"},
                {"NO_AI_SUBJECT", 400, "No camera in scope has a deep-search AI subject"},
                {"DEEP_SEARCH_NOT_SUPPORTED", 400,
                 "Deep Search is disabled on this client (experimental feature switch is off), OR in-scope cameras have "
                 "an AI subject but the deep-search capability for the requested mode (question->semantics, "
                 "attributes->conditions) is not enabled"},
                {"SEARCH_TIMEOUT", 504, "Deep search timed out"},
                {"AI_SERVICE_ERROR", 502, "AI service / CGI request failed"}};
    // The same choice is described in search.face's notes from the other side. Edit both together,
    // above all the case of a stranger described by clothing, which goes to search.deep; if the
    // two disagree, a caller may be sent back and forth between the methods.
    c.notes = {QStringLiteral(
                   "Choosing deep vs face: use search.deep when the request describes HOW someone LOOKS (clothing, color, "
                   "accessories, bag, hat) or is vague with no named identity. Use search.face when the request names WHO "
                   "\u2014 a person name/id, \"stranger\"/unregistered person, or a specific identity's day/time. "
                   "search.face cannot find people by appearance."),
               QStringLiteral("Any appearance description (color, clothing, accessories) routes here, even for a "
                              "\"stranger\": \"a stranger in a red shirt\" is a search.deep query, not search.face. Only "
                              "use search.face for a bare stranger/identity with no appearance description."),
               QStringLiteral("If this server has no deep-search AI capability it returns NO_AI_SUBJECT; fall back to "
                              "search.face for identity queries, or tell the user deep search is unavailable on this "
                              "server.")};
    // score and position hold marker values that look like data. A score of -1 means no similarity
    // was computed, so sorting or filtering by a threshold such as 0.5 would drop attribute
    // results entirely. A box of zeros means the whole frame matched and must not be drawn.
    c.warnings = {"Supply exactly one of question or attributes.",
                  "Resolve camera names to ids via cameras.list before scoping; channelID is the same 32-hex id.",
                  "Paginate with offset/limit. The first page (offset=0) opens/raises the Deep Search tab in the UI; "
                  "later pages do not.",
                  "score is -1 in attribute mode (no similarity).",
                  "position {0,0,0,0} means the match is frame-level with no bounding box (question mode); do not render "
                  "it as a box. Attribute mode returns real per-object boxes."};
    // Sends question and no attributes, which satisfies the rule of exactly one. Without a channel
    // the search covers the capable cameras, and without offset it starts at 0, so running it also
    // brings the tab forward.
    c.examples = {{"Question-mode deep search",
                   "{\"jsonrpc\":\"2.0\",\"id\":\"deep-1\",\"method\":\"search.deep\",\"params\":{\"question\":\"person "
                   "in a red jacket\",\"startTime\":1776297600000,\"endTime\":1776301200000}}"}};
    return c;
}


// search.humanTasks and search.humanCount: the agent lists the counting
// services and their counters first, then asks one counter's counts. Both
// read "timeout" (documented under that name) for their requests.
// The errors both people-counting methods open with.
QList<DocError> humanCountingErrors()
{
    // Returned by value, so each caller appends its own errors to a separate list and cannot alter
    // the other's. HUMAN_NOT_SUPPORTED concerns the server as a whole; trying another subject or
    // counter does not help.
    return {{"NOT_READY", 503, "Data service is not available / runtime not ready"},
            {"HUMAN_NOT_SUPPORTED", 400,
             "Human counting is not installed/enabled on this server \u2014 install the ORV Human app"}};
}

MethodContract searchHumanTasks()
{
    MethodContract c;
    c.name = QStringLiteral("search.humanTasks");
    c.summary = QStringLiteral("List all available human-counting AI services and their counter tasks. No parameters "
                               "required. Call this first to discover which services and settingIDs to pass to "
                               "search.humanCount.");
    c.readOnly = true;
    // Counts per service, so it is not a budget for the whole call as in the other searches. That
    // is why kWaitBudget is not used in this text.
    c.optional = {{"timeout", "number", "Request timeout per service in ms (default 30000)."}};
    // Two channelId values occur in one entry: the service's own is the route to pass on, the one
    // inside tasks[] is the source camera. Passing the inner one to search.humanCount would name
    // the wrong channel. total counts services, so two services with five counters between them
    // give 2.
    c.response = {{"services", "array",
                   "Available AI services. Each entry: subject, channelId (CGI route for this service \u2014 pass to "
                   "search.humanCount), provider (display name), type (service category), tasks[] (each: settingID, "
                   "type, name, channelId). tasks[] is scoped to the service's category: only counters whose task type "
                   "matches the service type are listed, on accessible source channels, so a CrossLineCounting service "
                   "lists crossline counters and an AreaDensity service lists areadensity counters. tasks[].channelId "
                   "is the source camera the counter belongs to; it is informational and NOT the routing channelId. "
                   "settingID is the unique key for search.humanCount."},
                  {"total", "number", "Number of services returned."},
                  {"warning", "string", "Present when one or more services could not be reached; results may be "
                                        "incomplete."}};
    // Assigned first and extended by the next statement. With the order reversed, this assignment
    // would throw away the errors added for this method.
    c.errors = humanCountingErrors();
    // NO_AI_SUBJECT means the app is present but no counter is set up on cameras the account can
    // reach, which is a matter of configuration or rights. A service that fails is
    // AI_SERVICE_ERROR, while an answer that lacks only some services succeeds and carries
    // warning.
    c.errors += {{"NO_AI_SUBJECT", 400, "Human counting is installed but no counter task is configured on accessible "
                                        "cameras"},
                 {"AI_SERVICE_ERROR", 502, "AI service / CGI request failed (per service)"}};
    // The service type and the task type are spelled differently for the same thing:
    // CrossLineCounting on the service, crossline on its tasks. Comparing them directly finds no
    // match.
    c.warnings = {"Pass subject + channelId from a services[] entry to search.humanCount \u2014 treat channelId as "
                  "opaque routing info.",
                  "task type values are lowercase: crossline, areadensity, areastay."};
    // Sends an empty params object, since the method needs nothing. The subject, channelId and
    // settingID it brings back fill the placeholders in search.humanCount's example.
    c.examples = {{QStringLiteral("List all human-counting services and their tasks"),
                   QStringLiteral("{\"jsonrpc\":\"2.0\",\"id\":\"ht-1\",\"method\":\"search.humanTasks\","
                                  "\"params\":{}}")}};
    return c;
}

MethodContract searchHumanCount()
{
    MethodContract c;
    c.name = QStringLiteral("search.humanCount");
    c.summary = QStringLiteral("Get people-counting / human-flow statistics for a specific AI service and counter. "
                               "Take subject + channelId from search.humanTasks, and settingID for the desired "
                               "counter. Returns interval buckets the same way the Human counting panel does.");
    c.readOnly = true;
    // subject and channelId belong together and must come from one services[] entry; mixing the
    // subject of one service with the route of another asks the wrong place. Unlike the other
    // searches, the channel here is spelled channelId first and channelID is the alias.
    c.required = {{"subject", "string", "AI service subject from search.humanTasks services[].subject."},
                  {"channelId", "string", "Routing channel from search.humanTasks services[].channelId (alias "
                                          "channelID). Treat as opaque."},
                  {"startTime", "number", "Range start, Unix timestamp in milliseconds."},
                  {"endTime", "number", "Range end, Unix timestamp in milliseconds."}};
    // One budget covers two requests made in turn: if finding the counter takes 12000 of the
    // default 30000 ms, 18000 are left for the counts. kWaitBudget is turned into a QString before
    // it is appended because two plain C strings cannot be joined with +. settingID stays optional
    // because a service with a single counter needs no choice, and it wins over taskName when both
    // are sent.
    c.optional = {{"settingID", "string", "Select a specific counter by settingID (from search.humanTasks "
                                          "tasks[].settingID). Required when the service has multiple counters."},
                  {"taskName", "string", "Select a counter by name (case-insensitive). Ignored when settingID is given."},
                  {"interval", "string", "Bucket scale: hour|day|week|month|quarter|year (default day)."},
                  {"timeout", "number",
                   "Request timeout in ms (default 30000), shared by the counter lookup and the count request. "
                   + QString::fromUtf8(kWaitBudget)}};
    // total is the number of buckets, not of people: three daily buckets of 40, 55 and 60 give 3,
    // and the caller has to add up totalObject to get 155. inbound and outbound exist for
    // crossline counters only, so code reading them must first look at counter.type.
    c.response = {{"counter", "object", "Resolved counter: settingID, type (crossline|areadensity|areastay), name, "
                                        "channelId."},
                  {"items", "array", "Interval buckets. Each item: timestamp (bucket start), totalObject (count); "
                                     "crossline counters also include inbound and outbound."},
                  {"total", "number", "Number of interval buckets returned."},
                  {"appliedQuery", "object", "Echo: subject, settingID, type, startTime, endTime, interval."}};
    // As in searchHumanTasks, the shared errors have to be set before the others are added.
    c.errors = humanCountingErrors();
    // A selector that matches nothing is INVALID_PARAMS, whereas no selector with several counters
    // to choose from is AMBIGUOUS_COUNTER. The first calls for correcting the id or name, the
    // second for adding one. A subject without counters gives NO_AI_SUBJECT whatever is sent.
    c.errors += {{"INVALID_PARAMS", 400,
                  "Missing subject/channelId/startTime/endTime, bad interval, or settingID/taskName matches no counter"},
                 {"NO_AI_SUBJECT", 400, "No counter task configured for this subject"},
                 {"AMBIGUOUS_COUNTER", 400, "Multiple counters available; specify settingID or taskName"},
                 {"AI_SERVICE_ERROR", 502, "AI service / CGI request failed"}};
    // totalObject is filled from a different source field for each counter type, so callers read
    // one name for the three types. A new counter type needs its source field stated here as well.
    c.warnings = {"subject and channelId must come from search.humanTasks \u2014 do not guess or construct them.",
                  "When a service has multiple counters, settingID is required (AMBIGUOUS_COUNTER otherwise).",
                  "startTime/endTime are Unix ms; the report is bucketed by interval (date-based scale).",
                  "The first request for a subject opens/raises the Human counting panel; repeating the same subject "
                  "does not reload it.",
                  "totalObject is summary for crossline, total_object for areastay, count for areadensity."};
    // The range is 86400000 ms, exactly one day, to suit the interval. The values in angle
    // brackets stand for what search.humanTasks returned and cannot be sent as they are.
    c.examples = {{QStringLiteral("Daily people count for a specific service and counter"),
                   QStringLiteral("{\"jsonrpc\":\"2.0\",\"id\":\"hc-1\",\"method\":\"search.humanCount\","
                                  "\"params\":{\"subject\":\"<subject>\",\"channelId\":\"<32-hex>\","
                                  "\"settingID\":\"<id>\",\"startTime\":1776297600000,\"endTime\":1776384000000,"
                                  "\"interval\":\"day\"}}")}};
    return c;
}

// search.bookmark documents the page its operation answers (items, count,
// offset, limit and the server's total).
MethodContract searchBookmark()
{
    MethodContract c;
    c.name = QStringLiteral("search.bookmark");
    c.summary = QStringLiteral("Find saved bookmarks within a time range. Use to locate manually flagged moments by "
                               "keyword or time.");
    c.readOnly = true;
    // Only the range is required. The camera filter may be left out, and the search is then
    // bounded by the account's viewing rights and not by the cameras that exist, so two accounts
    // can get different totals for one range.
    c.required = {{"startTime", "number", "Range start, Unix timestamp in milliseconds."},
                  {"endTime", "number", "Range end, Unix timestamp in milliseconds."}};
    c.optional = {{"keyword", "string", "Filter bookmarks by text."},
                  {"channelID", "string",
                   "Filter by channel GUID (alias channelId). Omit to search every camera the account may view."},
                  {"offset", "number", "Pagination offset (default 0)."},
                  {"limit", "number", "Pagination size (default 50, max 500)."},
                  {"timeout", "number", kWaitBudget}};
    // Pages by offset and limit like search.event: with total 70 and the default limit of 50,
    // offset 50 returns the remaining 20. Entries spell the camera as channelID here, where
    // search.event, search.face and search.deep use channelId, so shared reading code must handle
    // both.
    c.response = {{"items", "array",
                   "Matched bookmark entries (id, guid, channelID, timestamp, timeText, deviceName, deviceType, "
                   "content, description)."},
                  {"count", "number", "Number of entries in items."},
                  {"offset", "number", "The offset used."},
                  {"limit", "number", "The limit used (at most 500)."},
                  {"total", "number", "Total matches for the query, as the server reported them."}};
    // NOT_READY has two causes, the search backend and the lack of a viewable camera so far; both
    // may pass, so the call can be repeated later. CHANNEL_NOT_FOUND concerns the id that was sent
    // and will not change by waiting.
    c.errors = {{"MISSING_PARAMETER", 400, "startTime or endTime is missing or blank"},
                {"INVALID_ARGUMENT", 400, "Invalid search argument combination"},
                {"CHANNEL_NOT_FOUND", 404, "No camera found with the specified channelID"},
                {"NOT_READY", 503, "Bookmark search backend or a viewable camera is not available yet"},
                {"SEARCH_TIMEOUT", 504, "The search did not complete before the timeout"}};
    return c;
}

// search.licensePlate documents the page its operation answers; the plate
// parameter's name, the fetch-size bound on offset and the range rule are
// its warnings.
MethodContract searchLicensePlate()
{
    MethodContract c;
    c.name = QStringLiteral("search.licensePlate");
    c.summary = QStringLiteral("Find when a vehicle license plate was seen within a time range. Use to answer \"when "
                               "did plate <number> appear?\".");
    c.readOnly = true;
    // The comparison is strict: startTime 1776297600000 with the same endTime is rejected, while
    // an endTime one millisecond later passes. To look at a single moment, widen the range on
    // purpose.
    c.required = {{"startTime", "number", "Range start, Unix timestamp in milliseconds. Must be strictly earlier than endTime."},
                  {"endTime", "number",
                   "Range end, Unix timestamp in milliseconds. Must be strictly later than startTime; an equal pair is "
                   "rejected, not treated as a point query."}};
    // offset selects within the rows fetched by this one call, not within the server's matches.
    // With 99 rows fetched, offset 90 and limit 50 give at most 9 items, from positions 90 to 98,
    // and offset 99 gives none even if total is 250. With the smaller fetch of 20 rows, offset 20
    // is already empty. The usual loop over offset until total is reached would therefore never
    // finish here.
    c.optional = {{"plateNumber", "string",
                   "Filter by plate number substring (alias: plate). Matching is substring, so \"335CW\" also matches "
                   "\"335CWW\" and \"Z335CW\"."},
                  {"channelID", "string", "Filter by channel GUID."},
                  {"offset", "number",
                   "Pagination offset within the rows this call fetched (default 0). It does NOT index into total: one "
                   "call fetches at most 99 rows, or 20 when connected through ORV Center, so an offset at or beyond "
                   "that returns an empty items array. Use search.results to fetch the next page."},
                  {"limit", "number",
                   "Pagination size (default 50, max 500). Values above the 99-row fetch size cannot return more than "
                   "99 items from a single call."},
                  {"timeout", "number", kWaitBudget}};
    // An empty items with a total above zero is a normal answer when offset lies past the fetched
    // rows, so it must not be taken as no match. Paging on means search.results with searchType
    // license-plate.
    c.response = {{"items", "array", "Matched license-plate entries."},
                  {"count", "number", "Number of entries in items."},
                  {"offset", "number", "The offset used."},
                  {"limit", "number", "The limit used (at most 500)."},
                  {"total", "number",
                   "Total matches the server holds for the query. This is a match count, not a count of what offset "
                   "can reach in this response: it is normal for total to exceed count. Do not treat total as the "
                   "number of rows that offset can index."}};
    // An equal start and end comes under INVALID_ARGUMENT, not MISSING_PARAMETER, because both
    // values are present. The timeout has its own code, so a slow search is not confused with one
    // that found nothing.
    c.errors = {{"MISSING_PARAMETER", 400, "startTime or endTime is missing or blank"},
                {"INVALID_ARGUMENT", 400, "Invalid search argument combination"},
                {"CHANNEL_NOT_FOUND", 404, "No camera found with the specified channelID"},
                {"NOT_READY", 503, "License plate search controller is not available"},
                {"SEARCH_TIMEOUT", 504, "The search did not complete before the timeout"}};
    // These repeat the limits where callers go wrong without getting an error: an offset too far
    // and an empty plateNumber both succeed, the first with no rows and the second with every
    // plate in the range. Code that builds plateNumber from user input should check for an empty
    // value first.
    c.warnings = {
        QStringLiteral("The plate filter param is plateNumber (alias: plate), not licensePlate."),
        QStringLiteral("Paginate with offset/limit, not page (unlike search.face which uses page)."),
        QStringLiteral("total is the server's match count and routinely exceeds count. To read beyond the first page "
                       "call search.results with searchType=license-plate; do not raise offset past the rows already "
                       "fetched, which only returns an empty items array."),
        QStringLiteral("startTime must be strictly earlier than endTime. An equal pair is rejected with "
                       "INVALID_ARGUMENT and no query is issued; this search cannot express a point query."),
        QStringLiteral("An empty plateNumber means no plate filter, so it returns every plate in the range rather "
                       "than nothing.")};
    // Sends no plateNumber, so it asks for every plate in that hour. The two times are 3600000 ms
    // apart and satisfy the strict order.
    c.examples = {{QStringLiteral("Minimal license-plate search"),
                   QStringLiteral("{\"jsonrpc\":\"2.0\",\"id\":\"search-lp-min\",\"method\":\"search.licensePlate\","
                                  "\"params\":{\"startTime\":1776297600000,\"endTime\":1776301200000}}")}};
    return c;
}
// The face searches: search.face holds the identity half of the routing
// rule whose appearance half stands in search.deep's contract; each
// documents what its operation answers.
MethodContract searchFace()
{
    MethodContract c;
    c.name = QStringLiteral("search.face");
    c.summary = QStringLiteral(
        "Find when a KNOWN or registered person appeared on camera within a time range, by IDENTITY (name, person "
        "id, stranger / stranger id) and/or a specific day/time. Use personName to answer \"when did <name> "
        "appear?\"; leave it out to list all face events. Do NOT use this method for appearance descriptions "
        "(clothing, color, accessories): face search cannot match them, use search.deep for those.");
    // The flag concerns data: page 1 still switches the UI to the Face Search tab, so a background
    // caller sees a visible effect despite readOnly.
    c.readOnly = true;
    c.required = {{"startTime", "number", "Range start, Unix timestamp in milliseconds."},
                  {"endTime", "number", "Range end, Unix timestamp in milliseconds."}};
    // Paging is by page number and not by offset, and there is no limit to set. Rows 41 to 60 of
    // the result are page 3. Fetching several pages in the background should account for page 1,
    // which is the one that also moves the UI.
    c.optional = {{"page", "number", "1-based page; page=1 syncs UI, page>1 is data-only."},
                  {"sortOrder", "string", "Sort by timestamp: ASC or DESC (default DESC)."},
                  {"personName", "string", "Filter by person name."},
                  {"personID", "string", "Filter by person id."},
                  {"channelID", "string", "Filter by channel GUID."},
                  {"isStranger", "boolean", "Filter for unregistered faces."},
                  {"timeout", "number", kWaitBudget}};
    // pageSize is answered although it is fixed, so a caller can work out positions without
    // writing 20 into its own code. Keep sortOrder the same from page to page: with a different
    // order, page 2 no longer continues page 1.
    c.response = {{"items", "array",
                   "Matched face event entries (timestamp, channelId, channelName, personName, personId, faceId, "
                   "strangerId, strangerNum, similarity, gender, age, faceThumbnail and sceneThumbnail as the server "
                   "gives them)."},
                  {"count", "number", "Number of entries in items."},
                  {"page", "number", "The page answered."},
                  {"pageSize", "number", "Always 20."},
                  {"totalPages", "number", "Pages of 20 that total fills."},
                  {"total", "number", "Total matches for the query."},
                  {"sortOrder", "string", "The order used, ASC or DESC."}};
    // A page that is too high has its own code, INVALID_PARAMETER, beside the general
    // INVALID_ARGUMENT: page 1000000 is accepted, 1000001 is not. The last three codes tell how
    // far the request got: no usable contact, an answer that was not a JSON object, or an error
    // code from the search itself.
    c.errors = {{"MISSING_PARAMETER", 400, "startTime or endTime is missing or blank"},
                {"INVALID_ARGUMENT", 400, "Invalid search argument combination"},
                {"INVALID_PARAMETER", 400, "page exceeds 1000000"},
                {"CHANNEL_NOT_FOUND", 404, "No camera found with the specified channelID"},
                {"NETWORK_ERROR", 502, "The server could not be reached (its HTTP status when it answered)"},
                {"INVALID_RESPONSE", 502, "The server's answer was no JSON object"},
                {"API_ERROR", 500, "The face search API answered an error code"}};
    // personID must be copied from the personId of an earlier result item; a profileID from
    // search.faceProfiles looks similar but names something else. The two notes on strangers
    // mirror those of search.deep: isStranger serves a bare request for unregistered faces, and
    // any description of looks sends the request to the other method.
    c.notes = {QStringLiteral("To find a person by name, pass personName directly (e.g. personName=\"Anna\"). There is "
                              "no need to call search.faceProfiles first: search.face resolves the name itself."),
               QStringLiteral("personID is the person_key from a prior search.face result item's personId field, not "
                              "the profileID returned by search.faceProfiles (those are different identifiers)."),
               QStringLiteral("Choosing face vs deep: use search.face when the request names WHO \u2014 a person name "
                              "or id, \"stranger\"/unregistered person (isStranger), a stranger id, or a specific "
                              "day/time of an identity. Use search.deep when the request describes HOW someone LOOKS "
                              "(clothing, color, accessories, bag, hat) or is otherwise vague with no identity. Face "
                              "matches identity only and cannot find people by appearance."),
               QStringLiteral("\"stranger\" alone (no description) is a face query (isStranger=true). But a stranger "
                              "described by APPEARANCE (color, clothing, accessories \u2014 e.g. \"a stranger in a red "
                              "shirt\") must use search.deep: face has no way to match those attributes.")};
    c.warnings = {QStringLiteral("pageSize is fixed at 20 and is not configurable."),
                  QStringLiteral("page=1 switches the UI to the Face Search tab; use page>1 for data-only batch "
                                 "retrieval.")};
    // Asks for page 1 in the default order with both values written out. Because of that page
    // number, sending it brings the Face Search tab forward.
    c.examples = {{QStringLiteral("Minimal face search"),
                   QStringLiteral("{\"jsonrpc\":\"2.0\",\"id\":\"search-face-min\",\"method\":\"search.face\",\"params\":{"
                                  "\"startTime\":1776297600000,\"endTime\":1776301200000,\"page\":1,\"sortOrder\":"
                                  "\"DESC\"}}")}};
    return c;
}

MethodContract searchFaceByPhoto()
{
    MethodContract c;
    c.name = QStringLiteral("search.faceByPhoto");
    c.summary = QStringLiteral("Find when a person matching an uploaded photo appeared within a time range. Use when "
                               "you have a reference image instead of a known name.");
    c.readOnly = true;
    // photoPath is a path on the machine where the client runs, so a caller elsewhere has to place
    // the file there first. Existence, readability and size each have their own error below.
    c.required = {{"startTime", "number", "Range start, Unix timestamp in milliseconds."},
                  {"endTime", "number", "Range end, Unix timestamp in milliseconds."},
                  {"photoPath", "string", "Local file path to the reference image (must exist, <=10MB)."}};
    c.optional = {{"channelID", "string", "Filter by channel GUID."},
                  {"offset", "number", "Pagination offset (default 0)."},
                  {"limit", "number", "Pagination size (default 50, max 500)."},
                  {"timeout", "number", kWaitBudget}};
    // Paged by offset and limit, not by page as in search.face, and the keys differ as well:
    // userName and strangerID here, personName and strangerId there. Results of the two methods
    // cannot be read by the same code without mapping the names.
    c.response = {{"items", "array",
                   "Matched face entries for the photo (id, guid, channelID, timestamp, timeText, userName, userKey, "
                   "providerID, strangerID, resultID, confidence, registered, description)."},
                  {"count", "number", "Number of entries in items."},
                  {"offset", "number", "The offset used."},
                  {"limit", "number", "The limit used (at most 500)."},
                  {"total", "number", "Total matches for the query."}};
    // Four codes can concern the photo file: FILE_NOT_FOUND, PERMISSION_DENIED, PAYLOAD_TOO_LARGE
    // and MISSING_PARAMETER when no path was sent. Since PERMISSION_DENIED also covers the
    // account's right, the message has to be read to know which one to change. SEARCH_FAILED means
    // the search did not start, SEARCH_TIMEOUT that it started and did not end in time.
    c.errors = {{"MISSING_PARAMETER", 400, "Missing required parameter: photoPath"},
                {"FILE_NOT_FOUND", 404, "photoPath does not exist"},
                // One code for two causes: the account right and an unreadable photo.
                {"PERMISSION_DENIED", 403,
                 "The signed-in account does not have log management permission, or photoPath is not readable"},
                {"PAYLOAD_TOO_LARGE", 400, "photoPath size exceeds 10MB"},
                {"INVALID_ARGUMENT", 400, "Invalid startTime, endTime, range, timeout, offset or limit"},
                {"CHANNEL_NOT_FOUND", 404, "No camera found with the specified channelID"},
                {"NOT_READY", 503, "Face search controller is not available"},
                {"SEARCH_FAILED", 500, "Failed to start face-by-photo search"},
                {"SEARCH_TIMEOUT", 504, "The search did not complete before the timeout"}};
    c.warnings = {QStringLiteral("The required param is photoPath (a local file path), not 'photo' or base64.")};
    return c;
}

MethodContract searchFaceProfiles()
{
    MethodContract c;
    c.name = QStringLiteral("search.faceProfiles");
    c.summary = QStringLiteral("List the registered face identities a face service knows. Use to enumerate enrolled "
                               "people; NOT required before search.face (which takes personName directly).");
    c.readOnly = true;
    // subjectName is compared as a whole but without regard to case: "front" finds "Front" and not
    // "Front desk". This differs from plateNumber in search.licensePlate, where part of the text
    // is enough.
    c.optional = {{"subjectName", "string", "Filter profiles by subject name (case-insensitive exact match)."},
                  {"channelID", "string", "Filter by channel GUID."},
                  {"timeout", "number", kWaitBudget}};
    // There is no offset or limit, so this is not a paged list. Compare the two service counts to
    // judge whether it is complete: with 3 matched and 2 successful the call still succeeds, but
    // profiles held by the third service are absent.
    c.response = {{"items", "array",
                   "Registered face-profile entries (source, channelID, subjectName, profileName, profileKey, "
                   "profileID, groupID, groupName, providerID, type, description, score, photoGuid)."},
                  {"count", "number", "Total profiles matched."},
                  {"matchedServiceCount", "number", "Face services that matched the filters."},
                  {"successfulServiceCount", "number", "Of those, the services that answered."}};
    // The two service errors mark the ends of those counts: no service matched the filters, or
    // services matched and none gave a valid response. The first calls for other filters or a
    // configured service, the second may pass by itself.
    c.errors = {{"INVALID_ARGUMENT", 400, "Invalid search argument combination"},
                {"NOT_READY", 503, "Face search controller is not available"},
                {"FACE_SERVICE_NOT_FOUND", 404, "No available face service for requested target"},
                {"FACE_SERVICE_UNAVAILABLE", 503, "Face service matched but returned no valid response"}};
    // Repeats from this side what search.face's notes say about personID and profileID. Keep both
    // in step, since mixing up the two ids is possible from either method.
    c.notes = {QStringLiteral("This is NOT a prerequisite for search.face. To find when a named person appeared, call "
                              "search.face with personName directly; do not resolve an id here first."),
               QStringLiteral("The profileID returned here is a face-service profile id and is NOT the personID "
                              "accepted by search.face (search.face personID = person_key from its own results).")};
    c.warnings = {QStringLiteral("The name filter param is subjectName (not keyword); it is a case-insensitive exact "
                                 "match."),
                  QStringLiteral("Requires a configured face service; returns FACE_SERVICE_NOT_FOUND if none matches "
                                 "the target.")};
    return c;
}
} // namespace

// Order here is the order of the returned list and differs from the order of definition above. A
// contract is returned only if it is named here, and export.start is among them although it starts
// a task and sets no readOnly. The functions share no changing state, so entries can be moved
// without affecting one another.
QList<MethodContract> buildSearchContracts()
{
    return {searchFace(),       searchEvent(),         exportStart(),         searchLicensePlate(), searchDeep(),
            searchHumanTasks(), searchHumanCount(),    searchFaceByPhoto(),   searchFaceProfiles(), searchBookmark()};
}
